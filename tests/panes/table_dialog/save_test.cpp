// Saving the table form: a table opened and saved without an edit leaves the schema text as it
// was (the shared fixture and random awkward schemas, under both name cases), the refusals in
// their order, what a save writes (implicit and renamed keys, kept resolved types, names with a
// schema part) and the renames it carries into other tables and records.
#include <functional>
#include <memory>

#include "app/sources.h"
#include "base/message.h"
#include "table_form_fixture.h"
#include "vuzar/ui.h"
#include "zevod/schema_server_support.h"

using namespace vornel;
using table_dialog_test::EXACT;
using table_dialog_test::LOOSE;
using table_dialog_test::table_form_test;

namespace save_test {

class table_save_test : public table_form_test {
  protected:
    vuzar::ui_t ui;

    // The tab's model from the text, as the tab's one road of changes makes it.
    schema_tab_t& load(std::string_view text) {
        schema_tab_t& state = schema_tab_state(tab.id);
        state.renames.clear();
        restore_schema_snapshot(state, text, tab_name_case(tab));
        state.history.clear();
        record_schema_change(tab, false);
        return state;
    }
    // Opens the named table (empty: a new one) of the tab's model.
    void open_table(std::string_view table) {
        ASSERT_TRUE(fill_table_form(tab, tab_schema(tab.id), table, false, 0, 0)) << table;
    }
    std::string text() { return zevod::schema_text(tab_schema(tab.id)); }
    // The saved table's line and its columns' lines in the tab's text.
    std::string table_text(std::string_view name) {
        const zevod::schema_t& schema = tab_schema(tab.id);
        const int64_t i = zevod::p_find_schema_table(schema, name);
        if (i < 0) return "(none)";
        zevod::schema_t one;
        one.name_case = schema.name_case;
        one.tables.push_back(schema.tables[i]);
        return zevod::schema_text(one);
    }
};

// Opens and saves every table of the tab's model; each save must pass, record no rename and
// leave the text as it was.
void expect_identity(table_save_test& test, tab_t& tab, vuzar::ui_t& ui, std::string_view what) {
    const schema_tab_t& state = schema_tab_state(tab.id);
    const std::string before = zevod::schema_text(state.schema);
    std::vector<std::string> names;
    for (const zevod::schema_table_t& t : state.schema.tables) names.push_back(t.name);
    for (const std::string& name : names) {
        ASSERT_TRUE(fill_table_form(tab, tab_schema(tab.id), name, false, 0, 0)) << what << " " << name;
        save_table_form(ui, tab);
        ASSERT_EQ(table_form.error, "") << what << " " << name << "\n" << before;
        ASSERT_EQ(table_form.original_name, "") << "the dialog stays open: " << what << " " << name << "\n" << before;
        ASSERT_EQ(zevod::schema_text(state.schema), before) << what << " " << name;
        ASSERT_TRUE(state.renames.empty()) << what << " " << name;
    }
    (void)test;
}

// =============================================================================================
// Open, then save: nothing changes
// =============================================================================================

TEST_F(table_save_test, every_fixture_table_saves_back_unchanged) {
    for (zevod::name_case_t name_case : {LOOSE, EXACT}) {
        connect(zevod::engine_t::SQLITE, "", name_case);
        load(table_dialog_test::fixture_schema_text());
        ASSERT_GE(tab_schema(tab.id).tables.size(), 16u);
        expect_identity(*this, tab, ui, name_case.tables_exact ? "exact" : "loose");
    }
}

TEST_F(table_save_test, random_schemas_save_back_unchanged) {
    struct engine_case_t {
        zevod::engine_t engine;
        zevod::server_version_t version;
        std::string_view prefix;
    } engines[] = {{zevod::engine_t::MARIADB, {11, 4, 0}, ""},
                   {zevod::engine_t::POSTGRES, {16, 2, 0}, "sales."},
                   {zevod::engine_t::SQLITE, {3, 45, 0}, ""},
                   {zevod::engine_t::MSSQL, {16, 0, 0}, "dbo."},
                   {zevod::engine_t::MYSQL, {8, 4, 0}, ""}};
    int64_t texts = 0;
    for (uint64_t seed = 1; seed <= 100; seed++)
        for (const engine_case_t& e : engines) {
            const std::string made =
                schema_server::random_schema_text(e.engine, e.prefix, 2 + (int64_t)(seed % 4), 5800 + seed, e.version);
            texts++;
            for (zevod::name_case_t name_case : {LOOSE, EXACT}) {
                connect(e.engine, "", name_case);
                load(made);
                expect_identity(*this, tab, ui,
                                base::message("seed % on % (%)", seed, zevod::ENGINES[e.engine].key,
                                              name_case.tables_exact ? "exact" : "loose"));
                if (HasFailure()) return;
            }
        }
    EXPECT_EQ(texts, 500);
}

// =============================================================================================
// Refusals, in the order the checks run
// =============================================================================================

TEST_F(table_save_test, the_first_failing_check_decides_and_the_model_stays) {
    // c's foreign key points at a's unique column code. Every case holds its own fault and one of
    // a later check, so a check run out of order shows.
    const std::string base = "a\n  id\n  code unique\n  note\nc\n  id\n  a_code -> a.code\n";
    auto named = [](std::string_view name, std::string_view type) {
        column_form_t& r = add_column_form(table_form, name);
        r.type = type;
        return &r;
    };
    struct case_t {
        std::string_view what;
        std::function<void()> edit;
        std::string_view error;
        table_dialog_tab_t shown = table_dialog_tab_t::COLUMNS;
    } cases[] = {
        {"blank name",
         [&] {
             table_form.name = " \t";
             named("note", "");
         },
         "The table needs a name."},
        {"another table's name in another case",
         [&] {
             table_form.name = "C";
             named("", "int");
         },
         "There is already a table named c."},
        {"a pair without its own column",
         [&] {
             const int64_t k = add_foreign_key();
             table_form.foreign_keys[k].target_table = "c";
             table_form.foreign_keys[k].target_columns = {{0, -1, "id"}, {0, -1, "a_code"}};
             table_form.foreign_keys[k].columns = {table_form.columns[0].id, -1};
             named("", "int");
         },
         "", table_dialog_tab_t::COMBINED},
        {"a type without a name",
         [&] {
             named(" ", "int");
             named("note", "");
         },
         "A column needs a name."},
        {"a reference without a name",
         [&] {
             named("", "")->referenced_table = "c";
             named("code", "#");
         },
         "A column needs a name."},
        {"two names equal but for case", [&] { named("Note", "x#y"); }, "There are two columns named Note."},
        {"an arrow in a type",
         [&] {
             named("x", "int -> c");
             named("y", "int\nnull");
         },
         "A type can't hold # or ->."},
        {"a hash in a type", [&] { named("x", "int # no"); }, "A type can't hold # or ->."},
        {"a line break in a type",
         [&] {
             named("x", "int\nnull");
             table_form.columns[1].unique = false;
         },
         "A type can't hold a line break."},
        {"a control byte in a type", [&] { named("x", "in\x01t"); }, "A type can't hold a line break."},
        {"only blank rows",
         [&] {
             for (column_form_t& r : table_form.columns) r.name = "  ";
         },
         "A table needs at least one column."},
        {"unique taken off a key another table points at", [&] { table_form.columns[1].unique = false; },
         "c's foreign key (a_code) points at a (code): keep that key, or change c first."},
        {"the column another table points at removed", [&] { remove_column_form(1); },
         "c's foreign key (a_code) points at a (code): keep that key, or change c first."},
    };
    for (const case_t& c : cases) {
        connect(zevod::engine_t::MARIADB, "", LOOSE);
        schema_tab_t& state = load(base);
        const std::string before = text();
        const size_t steps = state.history.size();
        open_table("a");
        table_form.error = "an older refusal";
        c.edit();
        save_table_form(ui, tab);
        EXPECT_EQ(table_form.error, c.error) << c.what;
        EXPECT_EQ(table_form.tab, c.shown) << c.what;
        EXPECT_EQ(table_form.original_name, "a") << "the dialog stays open: " << c.what;
        EXPECT_EQ(text(), before) << c.what;
        EXPECT_EQ(state.history.size(), steps) << c.what;
        EXPECT_TRUE(state.renames.empty()) << c.what;
    }
}

TEST_F(table_save_test, names_equal_but_for_case_pass_where_names_compare_exactly) {
    connect(zevod::engine_t::POSTGRES, "", EXACT);
    load("t\n  id\n  Name\n");
    open_table("t");
    add_column_form(table_form, "name");
    save_table_form(ui, tab);
    EXPECT_EQ(table_form.error, "");
    EXPECT_EQ(text(), "t\n  id\n  Name\n  name\n");
}

TEST_F(table_save_test, a_save_does_nothing_while_the_sql_holds_typing) {
    connect(zevod::engine_t::MARIADB, "", LOOSE);
    schema_tab_t& state = load("t\n  id\n");
    open_table("t");
    table_form.name = "";
    table_form.error = "an older refusal";
    state.pending_typed = true;
    save_table_form(ui, tab);
    EXPECT_EQ(table_form.error, "an older refusal");
    EXPECT_EQ(table_form.original_name, "t");
    state.pending_typed = false;
}

// =============================================================================================
// What a save writes
// =============================================================================================

TEST_F(table_save_test, the_starter_rows_make_an_implicit_id_key) {
    connect(zevod::engine_t::MARIADB, "", LOOSE);
    schema_tab_t& state = load("a\n  id\n");
    open_table("");
    table_form.name = " t ";
    save_table_form(ui, tab);
    ASSERT_EQ(table_form.error, "");
    EXPECT_EQ(text(), "a\n  id\n\nt\n  Id\n");
    const zevod::schema_column_t& id = state.schema.tables.at(1).columns.at(0);
    EXPECT_EQ(id.written_type, "");
    EXPECT_FALSE(id.explicit_primary_key);
    EXPECT_FALSE(id.nullable);
    EXPECT_TRUE(id.primary_key) << "the schema takes it as the implicit key";
    EXPECT_TRUE(state.renames.empty());
    EXPECT_EQ(state.history.size(), 2u) << "one step more";
}

TEST_F(table_save_test, a_renamed_id_keeps_the_key_written_on_it) {
    connect(zevod::engine_t::MARIADB, "", LOOSE);
    schema_tab_t& state = load("t\n  id\n  x\n");
    open_table("t");
    row("id").name = "user_id";
    save_table_form(ui, tab);
    ASSERT_EQ(table_form.error, "");
    // The id's default type would not come back under the new name, so it is written.
    EXPECT_EQ(text(), "t\n  user_id int pk\n  x\n");
    ASSERT_EQ(state.renames.size(), 1u);
    EXPECT_EQ(state.renames[0].table_name, "t");
    EXPECT_EQ(state.renames[0].old_name, "id");
    EXPECT_EQ(state.renames[0].new_name, "user_id");
}

TEST_F(table_save_test, a_resolved_type_is_kept_once_nothing_would_make_it_again) {
    connect(zevod::engine_t::MARIADB, "", LOOSE);
    load("o\n  id\n  code vc(20) unique\nt\n  id\n  r -> o.code\n  plain\n");
    open_table("t");
    EXPECT_EQ(row("r").implied_type, "vc(20)");
    EXPECT_EQ(row("plain").implied_type, "vc") << "the shorthand every typeless column resolves to";
    take_reference(row("r"));
    save_table_form(ui, tab);
    ASSERT_EQ(table_form.error, "");
    EXPECT_EQ(table_text("t"), "t\n  id\n  r vc(20)\n  plain\n");
}

TEST_F(table_save_test, a_schema_part_is_kept_only_where_the_engine_has_schemas) {
    struct case_t {
        zevod::engine_t engine;
        std::string_view typed;
        std::string_view stored;
    } cases[] = {
        {zevod::engine_t::POSTGRES, "sales.orders", "sales.orders"},
        {zevod::engine_t::SQLITE, "sales.orders", "\"sales.orders\""},
        {zevod::engine_t::MARIADB, "sales.orders", "\"sales.orders\""},
        {zevod::engine_t::MSSQL, "\"my sales\".orders", "\"my sales\".orders"},
        {zevod::engine_t::SQLITE, "order lines", "\"order lines\""},
        {zevod::engine_t::POSTGRES, "a.b.c", "\"a.b.c\""},
    };
    for (const case_t& c : cases) {
        connect(c.engine, "", LOOSE);
        load("");
        open_table("");
        table_form.name = c.typed;
        save_table_form(ui, tab);
        ASSERT_EQ(table_form.error, "") << c.typed;
        ASSERT_EQ(tab_schema(tab.id).tables.size(), 1u) << c.typed;
        EXPECT_EQ(tab_schema(tab.id).tables[0].name, c.stored) << zevod::ENGINES[c.engine].key << " " << c.typed;
    }
    EXPECT_EQ(typed_table_name(true, ""), "");
    EXPECT_EQ(zevod::split_table_name(typed_table_name(true, "sales.orders")).schema, "sales");
}

TEST_F(table_save_test, renames_reach_other_tables_and_are_recorded_table_first) {
    connect(zevod::engine_t::MARIADB, "", LOOSE);
    schema_tab_t& state = load("a\n  id\n  mail unique\nc\n  id\n  a_id -> a\n  a_mail -> a.mail\n");
    open_table("a");
    table_form.name = "b";
    row("mail").name = " email ";
    save_table_form(ui, tab);
    ASSERT_EQ(table_form.error, "");
    EXPECT_EQ(text(), "b\n  id\n  email unique\n\nc\n  id\n  a_id -> b\n  a_mail -> b.email\n");
    ASSERT_EQ(state.renames.size(), 2u);
    EXPECT_EQ(state.renames[0].table_name, "");
    EXPECT_EQ(state.renames[0].old_name, "a");
    EXPECT_EQ(state.renames[0].new_name, "b");
    EXPECT_EQ(state.renames[1].table_name, "b");
    EXPECT_EQ(state.renames[1].old_name, "mail");
    EXPECT_EQ(state.renames[1].new_name, "email");

    // One history step: undo brings back the names and the references.
    ASSERT_TRUE(can_change_schema_history(tab, -1));
    change_schema_history(tab, -1);
    EXPECT_EQ(text(), "a\n  id\n  mail unique\n\nc\n  id\n  a_id -> a\n  a_mail -> a.mail\n");
}

TEST_F(table_save_test, a_self_reference_follows_the_table_and_column_renames) {
    connect(zevod::engine_t::MARIADB, "", LOOSE);
    load("t\n  id\n  code unique\n  parent -> t.code\n");
    open_table("t");
    table_form.name = "u";
    row("code").name = "tag";
    save_table_form(ui, tab);
    ASSERT_EQ(table_form.error, "");
    EXPECT_EQ(text(), "u\n  id\n  tag unique\n  parent -> u.tag\n");
}

TEST_F(table_save_test, a_renamed_or_kept_key_under_a_foreign_key_passes) {
    const std::string base = "a\n  id\n  code unique\nc\n  id\n  a_code -> a.code\n";
    struct case_t {
        std::string_view what;
        std::function<void()> edit;
        std::string_view text;
    } cases[] = {
        {"kept", [] {}, "a\n  id\n  code unique\n\nc\n  id\n  a_code -> a.code\n"},
        {"renamed", [&] { row("code").name = "tag"; }, "a\n  id\n  tag unique\n\nc\n  id\n  a_code -> a.tag\n"},
        {"moved into a unique key with the id",
         [&] {
             row("code").unique = false;
             const int64_t k = add_combined_row(combined_kind_t::UNIQUE);
             pick_combined_column(k, 0);
             pick_combined_column(k, 0);
         },
         ""},
    };
    for (const case_t& c : cases) {
        connect(zevod::engine_t::MARIADB, "", LOOSE);
        load(base);
        open_table("a");
        c.edit();
        save_table_form(ui, tab);
        if (!c.text.empty()) {
            EXPECT_EQ(table_form.error, "") << c.what;
            EXPECT_EQ(text(), c.text) << c.what;
        } else {
            EXPECT_EQ(table_form.error,
                      "c's foreign key (a_code) points at a (code): keep that key, or change c first.")
                << "a wider key is not the key it points at: " << c.what;
        }
    }
}

TEST_F(table_save_test, a_placed_new_table_goes_to_its_diagram_point) {
    std::vector<std::string> placed;
    schema_diagram_hooks.place_new_table = [&](std::string_view tab_id, std::string_view table, float x, float y) {
        placed.push_back(base::message("% % % %", tab_id, table, (int64_t)x, (int64_t)y));
    };
    connect(zevod::engine_t::MARIADB, "", LOOSE);
    load("a\n  id\n");
    ASSERT_TRUE(fill_table_form(tab, tab_schema(tab.id), "", true, 120, -40));
    table_form.name = "order lines";
    save_table_form(ui, tab);
    ASSERT_TRUE(fill_table_form(tab, tab_schema(tab.id), "a", false, 0, 0));
    save_table_form(ui, tab);
    schema_diagram_hooks.place_new_table = nullptr;
    EXPECT_EQ(placed, std::vector<std::string>{"s-1 \"order lines\" 120 -40"});
}

}  // namespace save_test
