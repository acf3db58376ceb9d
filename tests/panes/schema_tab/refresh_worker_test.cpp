// The pending change remade off the frame by the refresh worker: what the tab shows once it has
// caught up is what the refresh inside the frame showed, for generated edits of every kind over
// live tables (the plan check included) and for SQL typed in the ALTER view (read into the model
// on the worker, its undo steps and problems included); a remake overtaken by a newer edit is
// dropped; and Apply acts on the plan of the model as it is, never on one still being remade.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <thread>

#include "../../../bench/schema_gen.h"
#include "app/sources.h"
#include "app/startup.h"
#include "editor/module.h"
#include "panes/query_actions.h"
#include "panes/schema_tab/editing.h"
#include "panes/schema_tab/refresh.h"
#include "zevod/schema_tables.h"
#include "zevod/schema_text.h"

using namespace vornel;

namespace refresh_worker_test {

constexpr zevod::engine_t ENGINE = zevod::engine_t::MARIADB;

struct shown_t {
    std::vector<std::string> statements, unmade, left_as_is, problems;
    std::string sql;
    bool typed = false;
    int64_t broken = 0;
    bool operator==(const shown_t&) const = default;
};

std::vector<std::string> messages(const std::vector<zevod::schema_problem_t>& problems) {
    std::vector<std::string> out;
    for (const zevod::schema_problem_t& p : problems)
        out.push_back(std::to_string(p.line) + (p.is_warning ? " w " : " e ") + p.message);
    return out;
}

shown_t shown(const schema_tab_t& state) {
    shown_t s{state.pending_statements, state.pending_unmade, state.pending_left_as_is, {},
              state.pending_sql,        state.pending_typed,  state.pending_broken};
    for (const auto* list : {&state.engine_problems, &state.change_problems, &state.retyped})
        for (std::string& m : messages(*list)) s.problems.push_back(std::move(m));
    return s;
}

class schema_refresh_worker_test : public ::testing::Test {
  protected:
    void SetUp() override {
        auto c = std::make_unique<connection_session_t>();
        c->id = "c-worker";
        c->name = "worker";
        c->engine = ENGINE;
        c->state = connection_state_t::CONNECTED;
        c->sql_rules = zevod::ENGINES[ENGINE].rules;
        connection = c.get();
        connection_sessions.push_back(std::move(c));
        inline_columns = schema_refresh_inline_columns;
    }
    void TearDown() override {
        schema_refresh_inline_columns = inline_columns;
        for (const tab_t& t : tabs) {
            forget_schema_tab(t.id);
            forget_query(t.id);
            forget_editor(tab_sql_editor_id(t));
        }
        reset_tab_hooks();
        connection_sessions.clear();
        production_prompt = {};
        reset_app_hooks();
    }
    // A tab of the database "shop", whose live tables are the saved schema's; its model and
    // renames as given, its table list already taken.
    tab_t& open_tab(std::string id, const zevod::schema_t& saved, const zevod::schema_t& model,
                    const std::vector<zevod::schema_rename_t>& renames) {
        if (connection->catalog.empty()) {
            connection_database_t& database = connection->catalog.emplace_back();
            database.name = "shop";
            database.tables = zevod::tables_from_schema(saved, ENGINE, {});
            database.tables_read = true;
            database.tables_version = 1;
            database.name_case = zevod::engine_name_case(ENGINE);
        }
        tab_t& tab = tabs.emplace_back();
        tab.id = std::move(id);
        tab.document.kind = tab_kind_t::SCHEMA;
        tab.source = connection->id;
        tab.database = "shop";
        tab.seeded = true;
        schema_tab_t& state = schema_tab_state(tab.id);
        state.saved_schema = saved;
        state.schema = model;
        state.renames = renames;
        state.baseline_tables_version = 1;
        return tab;
    }
    // Frames until the worker's answer is in (at most 20 s, however loaded the machine).
    static void catch_up(schema_tab_t& state, tab_t& tab) {
        for (int i = 0; i < 20000 && state.refresh_generation >= 0; i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            refresh_schema_tab_in_frame(state, tab);
        }
        ASSERT_LT(state.refresh_generation, 0) << "the worker never answered";
    }
    std::deque<tab_t> tabs;
    connection_session_t* connection = nullptr;
    int64_t inline_columns = 0;
};

struct edited_t {
    zevod::schema_t saved, model;
    std::vector<zevod::schema_rename_t> renames;
};

edited_t generated_edit(uint64_t seed, int64_t tables, int64_t edits) {
    edited_t e;
    zevod::name_case_t name_case = zevod::engine_name_case(ENGINE);
    std::vector<schema_gen::gen_table_t> generated = schema_gen::random_tables(seed, tables);
    e.saved = zevod::parse_schema(schema_gen::schema_text_of(generated), name_case);
    schema_gen::edit_tables(generated, edits, seed * 31 + 7, e.renames);
    e.model = zevod::parse_schema(schema_gen::schema_text_of(generated), name_case);
    return e;
}

TEST_F(schema_refresh_worker_test, the_worker_shows_what_the_frame_showed) {
    for (uint64_t seed = 1; seed <= 6; seed++) {
        SCOPED_TRACE(seed);
        // Ten edits a seed: every kind of edit the generator makes, on distinct tables.
        edited_t e = generated_edit(seed, 24, 10);
        schema_refresh_inline_columns = inline_columns;
        tab_t& in_frame = open_tab("s-frame-" + std::to_string(seed), e.saved, e.model, e.renames);
        refresh_schema_tab(schema_tab_state(in_frame.id), in_frame);
        const shown_t expected = shown(schema_tab_state(in_frame.id));
        ASSERT_FALSE(expected.statements.empty());

        schema_refresh_inline_columns = 0;
        tab_t& off = open_tab("s-worker-" + std::to_string(seed), e.saved, e.model, e.renames);
        schema_tab_t& state = schema_tab_state(off.id);
        refresh_schema_tab_in_frame(state, off);
        if (state.refresh_generation >= 0) {
            EXPECT_EQ(state.pending_version, 0) << "nothing is shown before the answer";
            EXPECT_TRUE(state.pending_statements.empty());
        }
        catch_up(state, off);
        EXPECT_EQ(state.pending_version, 1);
        EXPECT_EQ(shown(state), expected);
        EXPECT_EQ(state.checked.refusal, schema_tab_state(in_frame.id).checked.refusal);
        EXPECT_EQ(state.checked.statements, schema_tab_state(in_frame.id).checked.statements);
    }
}

TEST_F(schema_refresh_worker_test, a_remake_overtaken_by_an_edit_is_dropped) {
    edited_t first = generated_edit(11, 24, 10);
    edited_t second = generated_edit(12, 24, 10);
    // The second model over the first saved schema: what the tab must end with.
    tab_t& in_frame = open_tab("s-frame", first.saved, second.model, {});
    refresh_schema_tab(schema_tab_state(in_frame.id), in_frame);
    const shown_t expected = shown(schema_tab_state(in_frame.id));

    schema_refresh_inline_columns = 0;
    tab_t& off = open_tab("s-worker", first.saved, first.model, first.renames);
    schema_tab_t& state = schema_tab_state(off.id);
    refresh_schema_tab_in_frame(state, off);
    int64_t overtaken = state.refresh_generation;
    state.schema = second.model;
    state.renames.clear();
    state.version++;
    state.changes_need_refresh = true;
    refresh_schema_tab_in_frame(state, off);
    EXPECT_NE(state.refresh_generation, overtaken);
    catch_up(state, off);
    EXPECT_EQ(shown(state), expected);
    EXPECT_EQ(state.pending_version, 1) << "the overtaken answer was never shown";
}

TEST_F(schema_refresh_worker_test, apply_waits_for_the_plan_of_the_model_as_it_is) {
    // A production connection parks the run behind its question: what would run is kept there.
    connection->prod = true;
    app_hooks.message_box_open = [](vuzar::ui_t&, std::string_view, const app_box_t&) {};
    edited_t e = generated_edit(21, 24, 0);
    zevod::schema_t added = e.saved;
    tab_t& tab = open_tab("s-apply", e.saved, added, {});
    schema_tab_t& state = schema_tab_state(tab.id);
    auto add_column = [&](std::string_view name) {
        zevod::schema_column_t& c = state.schema.tables[3].columns.emplace_back();
        c.name = name;
        c.written_type = "int";
        c.nullable = true;
        record_schema_change(tab, false);
    };
    add_column("first_added");
    refresh_schema_tab(state, tab);
    ASSERT_EQ(state.pending_statements.size(), 1u);
    const std::string stale = state.pending_sql;

    // An edit whose plan is still being remade when Apply is pressed.
    schema_refresh_inline_columns = 0;
    add_column("second_added");
    refresh_schema_tab_in_frame(state, tab);
    apply_schema_changes(tab, state);
    EXPECT_LT(state.refresh_generation, 0);
    EXPECT_NE(state.pending_sql, stale);
    EXPECT_NE(state.pending_sql.find("second_added"), std::string::npos) << state.pending_sql;
    // The production question comes before anything of the apply is sent: the plan it asks for
    // is the one the yes runs.
    EXPECT_TRUE(production_prompt.schema_plan);
    EXPECT_EQ(production_prompt.statements, state.pending_statements);

    // The review opens on the plan of the model as it is too: its refresh waits for the remake.
    add_column("third_added");
    refresh_schema_tab_in_frame(state, tab);
    refresh_schema_tab(state, tab);
    EXPECT_LT(state.refresh_generation, 0);
    EXPECT_NE(state.pending_sql.find("third_added"), std::string::npos) << state.pending_sql;
}

// What the ALTER view's reading of typed SQL leaves in the tab, beside the plan.
struct typed_shown_t {
    shown_t plan;
    std::string model;
    std::vector<std::string> history, sql_problems;
    int64_t history_index = 0, typing_step = 0;
    bool read = false;  // the text's version was taken
    bool operator==(const typed_shown_t&) const = default;
};

typed_shown_t typed_shown(const tab_t& tab) {
    const schema_tab_t& state = schema_tab_state(tab.id);
    return {shown(state),
            state.serialized_schema,
            state.history,
            messages(state.sql_problems),
            state.history_index,
            state.typing_step,
            state.sql_editor_version == editor_version(tab_sql_editor_id(tab))};
}

// Typed into the tab's ALTER view, its pause after the last key over: the frame's reading.
void type(tab_t& tab, std::string_view text) {
    schema_tab_t& state = schema_tab_state(tab.id);
    set_editor_text(tab_sql_editor_id(tab), text);
    state.sql_edited_at = 0;
    read_typed_schema_sql(tab, state, true);
}

// A tab shown in the ALTER view with a history of one step, its text made from its plan.
tab_t& in_alter_view(tab_t& tab) {
    schema_tab_t& state = schema_tab_state(tab.id);
    state.view = schema_view_t::ALTER;
    record_schema_change(tab, false);
    refresh_schema_tab(state, tab);
    refresh_schema_sql(tab, state);
    return tab;
}

TEST_F(schema_refresh_worker_test, typed_sql_read_on_the_worker_shows_what_the_frame_showed) {
    use_editor_hooks();
    for (uint64_t seed = 1; seed <= 3; seed++) {
        SCOPED_TRACE(seed);
        edited_t e = generated_edit(seed + 40, 24, 10);
        schema_refresh_inline_columns = inline_columns;
        tab_t& made = open_tab("s-made-" + std::to_string(seed), e.saved, e.model, e.renames);
        refresh_schema_tab(schema_tab_state(made.id), made);
        const std::string edit_sql = schema_tab_state(made.id).pending_sql;
        ASSERT_FALSE(edit_sql.empty());
        // The edits typed; a transaction statement after them (an error at its line); a statement
        // naming no table (an error that keeps the model); a table added; then nothing, typed back
        // to the model before the typing.
        const std::string texts[] = {
            edit_sql,
            edit_sql + "\n\nSTART TRANSACTION;",
            edit_sql + "\n\nALTER TABLE no_such_table ADD COLUMN x int;",
            edit_sql + "\n\nCREATE TABLE typed_here (id int PRIMARY KEY, note varchar(20));",
            "",
        };
        tab_t& in_frame = in_alter_view(open_tab("s-frame-" + std::to_string(seed), e.saved, e.saved, {}));
        std::vector<typed_shown_t> expected;
        for (const std::string& text : texts) {
            type(in_frame, text);
            refresh_schema_tab_in_frame(schema_tab_state(in_frame.id), in_frame);
            expected.push_back(typed_shown(in_frame));
            ASSERT_TRUE(expected.back().read);
        }
        EXPECT_NE(expected[0].model, expected[4].model);
        EXPECT_NE(expected[1].sql_problems, expected[0].sql_problems);
        EXPECT_EQ(expected[2].model, expected[1].model) << "an unknown table keeps the model";
        EXPECT_EQ(expected[3].history.size(), 2u) << "one run of typing is one undo step";
        EXPECT_EQ(expected[4].history.size(), 1u) << "typed back: the typing's step goes";

        schema_refresh_inline_columns = 0;
        tab_t& off = in_alter_view(open_tab("s-off-" + std::to_string(seed), e.saved, e.saved, {}));
        schema_tab_t& state = schema_tab_state(off.id);
        for (size_t i = 0; i < std::size(texts); i++) {
            SCOPED_TRACE(i);
            const int64_t version = state.version, pending = state.pending_version;
            type(off, texts[i]);
            EXPECT_GE(state.refresh_generation, 0) << "read off the frame";
            EXPECT_EQ(state.version, version) << "the model waits for the reading";
            EXPECT_EQ(state.pending_version, pending);
            catch_up(state, off);
            EXPECT_EQ(typed_shown(off), expected[i]);
        }
    }
}

TEST_F(schema_refresh_worker_test, apply_waits_for_typed_sql_being_read) {
    use_editor_hooks();
    connection->prod = true;
    app_hooks.message_box_open = [](vuzar::ui_t&, std::string_view, const app_box_t&) {};
    edited_t e = generated_edit(51, 24, 0);
    schema_refresh_inline_columns = 0;
    tab_t& tab = in_alter_view(open_tab("s-typed-apply", e.saved, e.saved, {}));
    schema_tab_t& state = schema_tab_state(tab.id);
    const std::string table = state.schema.tables[2].name;
    type(tab, "ALTER TABLE " + table + " ADD COLUMN typed_first int;");
    catch_up(state, tab);
    ASSERT_EQ(state.pending_statements.size(), 1u) << state.pending_sql;

    // Typed again, and Apply pressed while the worker still reads it.
    type(tab, "ALTER TABLE " + table + " ADD COLUMN typed_first int;\n\nALTER TABLE " + table +
                  " ADD COLUMN typed_second int;");
    ASSERT_GE(state.refresh_generation, 0);
    apply_schema_changes(tab, state);
    EXPECT_LT(state.refresh_generation, 0);
    EXPECT_EQ(state.sql_editor_version, editor_version(tab_sql_editor_id(tab))) << "the text was taken";
    ASSERT_EQ(state.pending_statements.size(), 2u) << state.pending_sql;
    EXPECT_NE(state.pending_sql.find("typed_second"), std::string::npos) << state.pending_sql;
    EXPECT_EQ(production_prompt.statements, state.pending_statements) << "the run is of the plan read";
    production_prompt = {};

    // What reads the text at once (the review, a switch of view) waits for it too.
    forget_query(tab.id);
    state.rehearsal = {};
    type(tab, "ALTER TABLE " + table + " ADD COLUMN typed_third int;");
    ASSERT_GE(state.refresh_generation, 0);
    read_typed_schema_sql(tab, state, false);
    EXPECT_LT(state.refresh_generation, 0);
    EXPECT_NE(state.pending_sql.find("typed_third"), std::string::npos) << state.pending_sql;
    EXPECT_EQ(state.pending_sql.find("typed_second"), std::string::npos) << state.pending_sql;
}

// The session's NO_BACKSLASH_ESCAPES reads `'x\'` as a whole string, in the frame and on the
// worker alike: the table gets its second column, the COMMIT after it is a transaction statement
// at its line, and the plan holds two statements. Under the engine's default rules the string
// runs to the end, and none of that is there.
TEST_F(schema_refresh_worker_test, typed_sql_is_read_under_the_sessions_string_rules) {
    use_editor_hooks();
    const std::string text = "CREATE TABLE n (id int PRIMARY KEY COMMENT 'x\\', b int);\nCOMMIT; -- '\n";
    zevod::sql_rules_t no_backslash = zevod::ENGINES[ENGINE].rules;
    no_backslash.backslash_escapes = false;
    edited_t e = generated_edit(7, 2, 0);
    for (bool escapes : {false, true}) {
        SCOPED_TRACE(escapes);
        connection->sql_rules = escapes ? zevod::ENGINES[ENGINE].rules : no_backslash;
        std::string suffix = escapes ? "-escapes" : "-plain";
        schema_refresh_inline_columns = inline_columns;
        tab_t& in_frame = in_alter_view(open_tab("s-rules-frame" + suffix, e.saved, e.saved, {}));
        type(in_frame, text);
        refresh_schema_tab_in_frame(schema_tab_state(in_frame.id), in_frame);
        typed_shown_t frame = typed_shown(in_frame);
        const zevod::schema_t& schema = schema_tab_state(in_frame.id).schema;
        const zevod::schema_table_t* n = nullptr;
        for (const zevod::schema_table_t& t : schema.tables)
            if (t.name == "n") n = &t;
        const bool transaction_at_2 = std::any_of(frame.sql_problems.begin(), frame.sql_problems.end(),
                                                  [](const std::string& m) { return m.starts_with("2 e "); });
        if (escapes) {
            EXPECT_FALSE(n && n->columns.size() == 2);
            EXPECT_FALSE(transaction_at_2);
        } else {
            ASSERT_NE(n, nullptr);
            EXPECT_EQ(n->columns.size(), 2u);
            EXPECT_TRUE(transaction_at_2) << testing::PrintToString(frame.sql_problems);
            EXPECT_EQ(frame.plan.statements.size(), 2u);
        }

        schema_refresh_inline_columns = 0;
        tab_t& off = in_alter_view(open_tab("s-rules-off" + suffix, e.saved, e.saved, {}));
        type(off, text);
        catch_up(schema_tab_state(off.id), off);
        EXPECT_EQ(typed_shown(off), frame) << "the worker reads as the frame does";
    }
}

}  // namespace refresh_worker_test
