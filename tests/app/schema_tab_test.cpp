// The schema tab records and their history: the table by tab id, renames before names, snapshots
// round-tripping awkward models and renames (and dropping damaged rename lines), undo and redo,
// discard, and the session keys through the real workspace save and load.
#include "app/schema_tab.h"

#include <gtest/gtest.h>

#include <random>

#include "app/activity.h"
#include "tabs_fixture.h"
#include "zevod/dialect.h"
#include "zevod/schema_resolve.h"
#include "zevod/schema_text.h"

using namespace vornel;
using zevod::schema_rename_t;
using zevod::schema_t;

namespace schema_tab_test {

constexpr zevod::name_case_t LOOSE = {false, false};

class schema_tab_test : public vornel_test::tabs_data_test {
  protected:
    void SetUp() override {
        tabs_data_test::SetUp();
        use_schema_tab_hooks();
    }
    void TearDown() override {
        forget_all();
        schema_diagram_hooks = schema_diagram_hooks_t{};
        tabs_data_test::TearDown();
    }
    static void forget_all() {
        for (tab_t& t : open_tabs) forget_schema_tab(t.id);
        for (tab_t& t : closed_tabs) forget_schema_tab(t.id);
    }
    // A schema tab with no connection, its baseline `baseline`, restored from it.
    static tab_t& schema_tab(std::string_view baseline = {}) {
        tab_t tab;
        tab.id = new_id("s");
        tab.document.kind = tab_kind_t::SCHEMA;
        tab.name = "shop";
        set_document_baseline(tab.document, baseline, file_stamp_t{});
        open_tabs.push_back(std::move(tab));
        active_tab = (int64_t)open_tabs.size() - 1;
        restore_schema(open_tabs.back(), baseline);
        return open_tabs.back();
    }
    // Makes the model the text and records it as one step.
    static void step(tab_t& tab, const std::string& text) {
        schema_tab_state(tab.id).schema = zevod::parse_schema(text, LOOSE);
        record_schema_change(tab, false);
    }
    static std::string table_step(int64_t i) { return "t" + std::to_string(i) + "\n  a\n"; }
    // session.cfg without its "next-id" line, which every load raises by the tabs it makes.
    std::string saved_session() {
        EXPECT_TRUE(save_open_tabs().ok);
        std::string text = vornel_test::contents(at("session.cfg"));
        size_t at_id = text.find("next-id: ");
        if (at_id != std::string::npos) text.erase(at_id, text.find('\n', at_id) + 1 - at_id);
        return text;
    }
    static void restart() {
        forget_all();
        open_tabs.clear();
        closed_tabs.clear();
        ASSERT_EQ(schema_tab_count(), 0);
        workspace_load_t loaded = load_open_tabs();
        ASSERT_EQ(loaded.message, "");
    }
};

// ---- The record and its table ------------------------------------------------------------------

TEST_F(schema_tab_test, records_are_made_once_by_id_and_forgotten_with_their_diagram) {
    int forgotten = 0;
    schema_diagram_hooks.forget_diagram = [&](std::string_view id) {
        if (id == "s-9") forgotten++;
    };
    forget_schema_tab("s-9");
    EXPECT_EQ(forgotten, 0) << "no record, the diagram is left alone";

    schema_tab_t& fresh = schema_tab_state("s-9");
    EXPECT_EQ(fresh.tab_id, "s-9");
    EXPECT_TRUE(fresh.changes_need_refresh);
    EXPECT_EQ(fresh.version, 0);
    EXPECT_TRUE(fresh.history.empty());
    EXPECT_EQ(fresh.history_index, 0);
    for (int64_t v :
         {fresh.waiting_for_tables_version, fresh.sql_version, fresh.sql_editor_version, fresh.sql_made_version,
          fresh.typing_step, fresh.baseline_tables_version, fresh.create_tables_version})
        EXPECT_EQ(v, -1);
    EXPECT_EQ(fresh.view, schema_view_t::DIAGRAM);
    EXPECT_EQ(&schema_tab_state("s-9"), &fresh);
    EXPECT_EQ(&tab_schema("s-9"), &fresh.schema);

    fresh.version = 7;
    schema_tab_state("s-10");  // another record does not move the first
    EXPECT_EQ(schema_tab_state("s-9").version, 7);
    forget_schema_tab("s-9");
    EXPECT_EQ(forgotten, 1);
    EXPECT_EQ(find_schema_tab("s-9"), nullptr);
    EXPECT_EQ(schema_tab_state("s-9").version, 0);
    forget_schema_tab("s-9");
    forget_schema_tab("s-10");
    EXPECT_EQ(schema_tab_count(), 0);
    EXPECT_EQ(diagram_zoom("s-9"), 1.0f);
}

TEST_F(schema_tab_test, forgetting_a_tab_interrupts_its_running_definition_read_only) {
    free_activity();
    activity_origin_t origin;
    origin.connection_id = "c-1";
    activity_record_t* running = record_activity(origin, "s-1", "shop", "Read definitions · 2 tables", "", -5,
                                                 zevod::request_kind_t::QUERY, true, false, activity_target_t::NONE);
    activity_record_t* done = record_activity(origin, "s-2", "shop", "Read definitions · 1 table", "", -6,
                                              zevod::request_kind_t::QUERY, true, false, activity_target_t::NONE);
    finish_activity(done, activity_status_t::COMPLETED, "", 1, 1);
    schema_tab_state("s-1").create_activity_id = running->id;
    schema_tab_state("s-2").create_activity_id = done->id;
    forget_schema_tab("s-1");
    forget_schema_tab("s-2");
    EXPECT_EQ(running->status, activity_status_t::INTERRUPTED);
    EXPECT_EQ(running->error, "The tab closed while its definitions were read.");
    EXPECT_EQ(done->status, activity_status_t::COMPLETED);
    free_activity();
}

TEST(schema_tab, names_before_the_recorded_renames) {
    std::vector<schema_rename_t> renames = {
        {"", "A", "B"}, {"B", "m1", "mail"}, {"B", "m2", "mail"}, {"C", "x", "y"}, {"", "Z", "B"}};
    struct case_t {
        std::string_view table, column, old_table, old_column;
    } cases[] = {
        {"B", "mail", "A", "m2"},  // the later of two renames ending at the same name
        {"B", "other", "A", "other"}, {"C", "y", "C", "x"}, {"b", "mail", "b", "mail"},  // byte for byte
        {"D", "d", "D", "d"},
    };
    for (const case_t& c : cases) {
        auto [table, column] = p_original_column_name(renames, c.table, c.column);
        EXPECT_EQ(table, c.old_table) << c.table << "." << c.column;
        EXPECT_EQ(column, c.old_column) << c.table << "." << c.column;
    }
    EXPECT_EQ(p_original_column_name({}, "t", "c"), (std::pair<std::string, std::string>{"t", "c"}));
}

TEST_F(schema_tab_test, saved_schema_and_problem_counts) {
    tab_t& tab = schema_tab("t\n  a\n");
    schema_tab_t& state = schema_tab_state(tab.id);
    EXPECT_FALSE(state.changed);
    int64_t saved = state.saved_version;
    set_saved_schema(state, "t\n  a\n", LOOSE);
    EXPECT_FALSE(state.changed);
    EXPECT_EQ(state.saved_version, saved + 1);
    set_saved_schema(state, "t\n  b\n", LOOSE);
    EXPECT_TRUE(state.changed);

    state.schema = zevod::parse_schema("t\n  a\n  a\n", LOOSE);
    state.engine_problems = {{0, "e", false}, {0, "w", true}};
    EXPECT_EQ(p_model_error_count(state), p_error_count(state.schema.problems) + 1);
    EXPECT_GE(p_error_count(state.schema.problems), 1);
    int64_t problems_version = state.sql_problems_version;
    set_sql_problems(state, {{3, "x", false}});
    EXPECT_EQ(state.sql_problems_version, problems_version + 1);
    note_applied_statements(state, std::vector<std::string>{"a;", "b;"});
    EXPECT_EQ(state.applied, (std::vector<std::string>{"a;", "b;"}));
    EXPECT_EQ(state.applied_ran, 0);
}

// ---- Snapshots -----------------------------------------------------------------------------------

const std::string_view AWKWARD[] = {"a",   "users", "x y", "q\"uote", "back\\slash", "nl\nx", "cr\rx",
                                    "ünï", "-",     "- a", "t\tab",   "#rename",     "$d",    "e\x01",
                                    "Id",  "a.b",   "(p)", "sp ace",  "1st",         "mail",  "email"};
const std::string_view TYPES[] = {"", "int", "varchar(20)", "decimal(10, 2)", "text", "vc", "datetime(6)"};

std::string pick(std::mt19937_64& rng, int n) {
    std::string name(AWKWARD[rng() % std::size(AWKWARD)]);
    if (rng() % 3 == 0) name += std::to_string(n);
    return name;
}

schema_t random_model(std::mt19937_64& rng) {
    schema_t s;
    int tables = (int)(rng() % 5);
    for (int t = 0; t < tables; t++) {
        zevod::schema_table_t table;
        table.name = zevod::table_name_text("", pick(rng, t));
        if (zevod::p_find_schema_table(s, table.name) >= 0) continue;
        int columns = (int)(rng() % 5);
        for (int k = 0; k < columns; k++) {
            zevod::schema_column_t c;
            c.name = pick(rng, k);
            if (zevod::p_find_schema_column(table, c.name, LOOSE) >= 0) continue;
            c.written_type = TYPES[rng() % std::size(TYPES)];
            c.nullable = rng() % 3 == 0;
            table.columns.push_back(std::move(c));
        }
        s.tables.push_back(std::move(table));
    }
    zevod::resolve_schema(s);
    return s;
}

TEST(schema_snapshot, round_trips_awkward_models_and_renames) {
    std::mt19937_64 rng(54);
    for (int round = 0; round < 500; round++) {
        schema_t model = random_model(rng);
        std::vector<schema_rename_t> renames;
        int count = (int)(rng() % 4);
        for (int i = 0; i < count; i++)
            renames.push_back({rng() % 2 ? std::string() : pick(rng, i), pick(rng, i), pick(rng, i + 1)});
        std::string snapshot = schema_snapshot(model, renames);
        std::string text = zevod::schema_text(model);
        if (renames.empty()) {
            EXPECT_EQ(snapshot, text);
        }

        schema_snapshot_t read = parse_schema_snapshot(snapshot, LOOSE);
        ASSERT_EQ(zevod::schema_text(read.schema), zevod::schema_text(zevod::parse_schema(text, LOOSE)))
            << "round " << round << "\n"
            << snapshot;
        ASSERT_EQ(read.renames.size(), renames.size()) << "round " << round << "\n" << snapshot;
        for (size_t i = 0; i < renames.size(); i++) {
            EXPECT_EQ(read.renames[i].table_name, renames[i].table_name) << snapshot;
            EXPECT_EQ(read.renames[i].old_name, renames[i].old_name) << snapshot;
            EXPECT_EQ(read.renames[i].new_name, renames[i].new_name) << snapshot;
        }
        // Restoring is idempotent: the snapshot of a restored model is the snapshot read.
        std::string again = schema_snapshot(read.schema, read.renames);
        schema_snapshot_t reread = parse_schema_snapshot(again, LOOSE);
        EXPECT_EQ(schema_snapshot(reread.schema, reread.renames), again) << "round " << round;
    }
}

TEST(schema_snapshot, damaged_rename_lines_are_dropped_and_the_rest_restored) {
    std::string snapshot =
        "users\n"
        "  email\n"
        "#rename - members users\n"
        "#rename users\n"                     // two names: no old and new
        "#rename - a b c\n"                   // four names
        "#rename users mail email\r\n"        // CR before LF spoils the last name
        "#rename users \"open mail\n"         // an open quote
        "#rename users \"a b\" \"\\\\c\"\n";  // quoted names with a backslash
    schema_snapshot_t read = parse_schema_snapshot(snapshot, LOOSE);
    ASSERT_EQ(read.renames.size(), 2u);
    EXPECT_EQ(read.renames[0].table_name, "");
    EXPECT_EQ(read.renames[0].old_name, "members");
    EXPECT_EQ(read.renames[0].new_name, "users");
    EXPECT_EQ(read.renames[1].table_name, "users");
    EXPECT_EQ(read.renames[1].old_name, "a b");
    EXPECT_EQ(read.renames[1].new_name, "\\c");
    ASSERT_EQ(read.schema.tables.size(), 1u);
    EXPECT_EQ(zevod::schema_text(read.schema), "users\n  email\n");
    // A table really named "-" is written quoted and read back as that table.
    std::string dash = schema_snapshot(read.schema, std::vector<schema_rename_t>{{"-", "a", "b"}});
    EXPECT_NE(dash.find("#rename \"-\" a b\n"), std::string::npos);
    EXPECT_EQ(parse_schema_snapshot(dash, LOOSE).renames.at(0).table_name, "-");
}

// ---- History -------------------------------------------------------------------------------------

TEST_F(schema_tab_test, undo_redo_and_a_new_step_cut_the_redo_steps) {
    tab_t& tab = schema_tab(table_step(0));
    schema_tab_t& state = schema_tab_state(tab.id);
    ASSERT_EQ(state.history.size(), 1u);
    EXPECT_FALSE(can_change_schema_history(tab, -1));
    int64_t version = state.version;
    change_schema_history(tab, -1);
    EXPECT_EQ(state.version, version) << "nothing below the first step";

    for (int i = 1; i <= 3; i++) step(tab, table_step(i));
    ASSERT_EQ(state.history.size(), 4u);
    EXPECT_EQ(state.history_index, 3);
    EXPECT_TRUE(state.changed);
    change_schema_history(tab, -1);
    change_schema_history(tab, -1);
    EXPECT_EQ(state.history_index, 1);
    EXPECT_EQ(state.serialized_schema, table_step(1));
    EXPECT_TRUE(can_change_schema_history(tab, 1));
    step(tab, table_step(9));
    EXPECT_EQ(state.history, (std::vector<std::string>{table_step(0), table_step(1), table_step(9)}));
    EXPECT_EQ(state.history_index, 2);
    EXPECT_FALSE(can_change_schema_history(tab, 1));

    // Waiting for the tables after an apply holds undo and redo back.
    state.waiting_for_tables_version = 4;
    EXPECT_FALSE(can_change_schema_history(tab, -1));
    change_schema_history(tab, -1);
    EXPECT_EQ(state.history_index, 2);
    state.waiting_for_tables_version = -1;

    // Discarding is a step of its own, also with nothing to discard, and undoable.
    state.apply_unread = true;
    state.unread_reason = "The changes ran, but the connection closed after: refresh the database to see them";
    discard_schema_changes(tab);
    EXPECT_EQ(state.serialized_schema, table_step(0));
    EXPECT_FALSE(state.changed);
    EXPECT_FALSE(state.apply_unread);
    EXPECT_EQ(state.unread_reason, "");
    discard_schema_changes(tab);
    EXPECT_EQ(state.history.size(), 5u);
    change_schema_history(tab, -2);
    EXPECT_EQ(state.serialized_schema, table_step(9));
    EXPECT_TRUE(state.changed);
}

TEST_F(schema_tab_test, a_restore_sets_the_derived_members) {
    tab_t& tab = schema_tab(table_step(0));
    schema_tab_t& state = schema_tab_state(tab.id);
    state.typing_step = 0;
    state.changes_need_refresh = false;
    state.rebase_problems = {{0, "r", true}};
    state.sql_problems = {{2, "s", false}};
    int64_t version = state.version, saved = state.saved_version, problems = state.sql_problems_version;
    restore_schema_snapshot(state, "t0\n  a\n  b\n#rename t0 x b\n", LOOSE);
    EXPECT_EQ(state.version, version + 1);
    EXPECT_EQ(state.saved_version, saved);
    EXPECT_TRUE(state.changed);
    EXPECT_TRUE(state.changes_need_refresh);
    EXPECT_EQ(state.typing_step, -1);
    EXPECT_TRUE(state.sql_problems.empty());
    EXPECT_TRUE(state.rebase_problems.empty());
    EXPECT_EQ(state.sql_problems_version, problems + 1);
    EXPECT_EQ(state.serialized_schema, "t0\n  a\n  b\n");
    ASSERT_EQ(state.renames.size(), 1u);
    EXPECT_EQ(tab_text(tab), "t0\n  a\n  b\n");
    EXPECT_EQ(tab_hooks.schema_snapshot(tab), "t0\n  a\n  b\n#rename t0 x b\n");
    EXPECT_TRUE(tab_has_changes(tab));
}

// ---- Session keys --------------------------------------------------------------------------------

TEST_F(schema_tab_test, the_session_keeps_the_newest_steps_and_the_one_shown) {
    struct case_t {
        int64_t shown, first, index;
    } cases[] = {{240, 50, 190}, {10, 10, 0}, {249, 50, 199}};
    for (const case_t& c : cases) {
        forget_all();
        open_tabs.clear();
        tab_t& tab = schema_tab(table_step(0));
        for (int64_t i = 1; i < 250; i++) step(tab, table_step(i));
        change_schema_history(tab, c.shown - 249);
        std::string first = saved_session();
        restart();
        ASSERT_EQ(open_tabs.size(), 1u);
        const schema_tab_t& state = schema_tab_state(open_tabs[0].id);
        ASSERT_EQ((int64_t)state.history.size(), 250 - c.first) << c.shown;
        EXPECT_EQ(state.history.front(), table_step(c.first));
        EXPECT_EQ(state.history_index, c.index);
        EXPECT_EQ(state.serialized_schema, table_step(c.shown)) << "the model is the saved text";
        EXPECT_TRUE(state.restored);
    }
}

TEST_F(schema_tab_test, save_load_save_is_byte_identical) {
    for (bool current_sql : {false, true}) {
        SCOPED_TRACE(current_sql ? "with current ALTER SQL" : "without ALTER SQL");
        forget_all();
        open_tabs.clear();
        tab_t& tab = schema_tab("users\n  mail\n");
        step(tab, "users\n  mail\n  name\n");
        schema_tab_t& state = schema_tab_state(tab.id);
        state.schema.tables[0].columns[0].name = "email";
        zevod::add_schema_rename(state.renames, "users", "mail", "email");
        record_schema_change(tab, false);
        step(tab, "users\n  email\n  name\n  age int\n");
        change_schema_history(tab, -1);
        state.view = schema_view_t::ALTER;
        if (current_sql) {
            tab_hooks.set_editor_text(tab_sql_editor_id(tab), "ALTER TABLE users ADD COLUMN x int;\n");
            state.sql_version = state.version;
            state.sql_engine = zevod::engine_t::POSTGRES;
            state.typing_step = 2;
        }
        std::string first = saved_session();
        EXPECT_NE(first.find("schema-view: Alter\n"), std::string::npos);
        EXPECT_EQ(first.find("schema-sql") != std::string::npos, current_sql);
        restart();
        ASSERT_EQ(open_tabs.size(), 1u);
        const schema_tab_t& loaded = schema_tab_state(open_tabs[0].id);
        EXPECT_EQ(loaded.view, schema_view_t::ALTER);
        EXPECT_EQ(loaded.history_index, 2);
        EXPECT_EQ(loaded.renames.size(), 1u);
        EXPECT_TRUE(loaded.changed);
        EXPECT_EQ(loaded.sql_read_now, current_sql);
        if (current_sql) {
            EXPECT_EQ(loaded.sql_version, loaded.version);
            EXPECT_EQ(loaded.sql_engine, zevod::engine_t::POSTGRES);
            EXPECT_EQ(loaded.typing_step, 2);
            EXPECT_EQ(tab_hooks.editor_text(tab_sql_editor_id(open_tabs[0])), "ALTER TABLE users ADD COLUMN x int;\n");
        }
        EXPECT_EQ(saved_session(), first);
    }
}

}  // namespace schema_tab_test
