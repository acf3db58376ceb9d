// Model edits of a schema tab: typed SQL through the real DDL reader as history steps (one run of
// typing one step, typed away, after an undo, with errors), a table taken out of a model, and the
// columns that the database changed behind the tab's back.
#include <gtest/gtest.h>

#include "app/schema_tab.h"
#include "tabs_fixture.h"
#include "zevod/schema_text.h"

using namespace vornel;
using zevod::engine_t;

namespace schema_edits_test {

constexpr zevod::name_case_t LOOSE = {false, false};

const std::string SAVED =
    "users\n"
    "  id\n"
    "  mail vc(100)\n"
    "\n"
    "orders\n"
    "  id\n"
    "  user_id -> users\n";

class schema_edits_test : public vornel_test::tabs_data_test {
  protected:
    void SetUp() override {
        tabs_data_test::SetUp();
        use_schema_tab_hooks();
        tab_t tab;
        tab.id = "s-1";
        tab.document.kind = tab_kind_t::SCHEMA;
        set_document_baseline(tab.document, SAVED, file_stamp_t{});
        open_tabs.push_back(std::move(tab));
        restore_schema(open_tabs[0], SAVED);
    }
    void TearDown() override {
        forget_schema_tab("s-1");
        tabs_data_test::TearDown();
    }
    static tab_t& tab() { return open_tabs[0]; }
    static schema_tab_t& state() { return schema_tab_state("s-1"); }
    static void read(std::string_view sql) { read_schema_sql(tab(), sql, engine_t::MARIADB, {}, {}); }
    static std::string model() { return state().serialized_schema; }
};

TEST_F(schema_edits_test, one_run_of_typing_is_one_step_and_typing_it_away_removes_it) {
    const std::vector<std::string> before = state().history;
    read("ALTER TABLE users ADD COLUMN age int;");
    EXPECT_TRUE(state().sql_problems.empty()) << state().sql_problems.at(0).message;
    ASSERT_EQ(state().history.size(), 2u);
    EXPECT_EQ(state().typing_step, 1);
    read("ALTER TABLE users ADD COLUMN age int;\nALTER TABLE users ADD COLUMN city vc(40);");
    read(
        "ALTER TABLE users ADD COLUMN age int;\nALTER TABLE users ADD COLUMN city vc(40);\n"
        "ALTER TABLE orders ADD COLUMN total int;");
    EXPECT_EQ(state().history.size(), 2u) << "three growing reads, one step";
    EXPECT_EQ(state().history_index, 1);
    EXPECT_EQ(state().typing_step, 1);
    EXPECT_NE(model().find("  city"), std::string::npos);
    EXPECT_NE(model().find("  total int"), std::string::npos);
    EXPECT_EQ(state().sql_version, state().version);

    // Typed away again: the history as before the typing.
    read("");
    EXPECT_EQ(state().history, before);
    EXPECT_EQ(state().history_index, 0);
    EXPECT_EQ(state().typing_step, -1);
    EXPECT_FALSE(state().changed);
}

TEST_F(schema_edits_test, a_read_after_an_undo_makes_a_new_step) {
    read("ALTER TABLE users ADD COLUMN age int;");
    change_schema_history(tab(), -1);
    EXPECT_EQ(state().history_index, 0);
    read("ALTER TABLE users ADD COLUMN city int;");
    ASSERT_EQ(state().history.size(), 2u) << "the redo step is cut";
    EXPECT_EQ(state().history_index, 1);
    EXPECT_NE(state().history[1].find("city"), std::string::npos);
    EXPECT_EQ(state().history[1].find("age"), std::string::npos);
}

TEST_F(schema_edits_test, sql_with_errors_keeps_the_model) {
    std::string shown = model();
    int64_t version = state().version;
    // A line the reader cannot read: its problem at its line.
    read("ALTER TABLE users ADD COLUMN age int;\nALTER TABLE nowhere ADD COLUMN x int;");
    EXPECT_EQ(model(), shown);
    EXPECT_EQ(state().version, version);
    ASSERT_FALSE(state().sql_problems.empty());
    EXPECT_EQ(state().sql_problems[0].line, 2);
    EXPECT_EQ(state().sql_version, state().version);

    // A foreign key between types the engine will not pair: the engine's message at line 0.
    read(
        "ALTER TABLE orders ADD COLUMN code datetime;\n"
        "ALTER TABLE orders ADD FOREIGN KEY (code) REFERENCES users (id);");
    EXPECT_EQ(model(), shown);
    ASSERT_FALSE(state().sql_problems.empty());
    for (const zevod::schema_problem_t& p : state().sql_problems) {
        EXPECT_EQ(p.line, 0) << p.message;
        EXPECT_FALSE(p.is_warning) << p.message;
    }
    EXPECT_EQ(state().sql_problems[0].message,
              "code is datetime but users.id is int: MariaDB needs a foreign key's columns of one type and sign, "
              "their sizes aside");
    EXPECT_EQ(state().history.size(), 1u);
}

TEST_F(schema_edits_test, a_typed_rename_ends_the_snapshot_with_its_line) {
    read("RENAME TABLE orders TO purchases;");
    ASSERT_TRUE(state().sql_problems.empty()) << state().sql_problems.at(0).message;
    ASSERT_EQ(state().history.size(), 2u);
    const std::string& snapshot = state().history[1];
    const std::string line = "#rename - orders purchases\n";
    ASSERT_GE(snapshot.size(), line.size());
    EXPECT_EQ(snapshot.substr(snapshot.size() - line.size()), line);
}

TEST(remove_schema_table, cuts_the_references_and_keeps_their_types) {
    zevod::schema_t schema = zevod::parse_schema(
        "users\n  id\n  code char(3) unique\n\norders\n  id\n  user_id -> users on delete cascade\n"
        "  code bigint -> users.code\n\nnotes\n  id\n",
        LOOSE);
    ASSERT_EQ(schema.tables.size(), 3u);
    remove_schema_table(schema, 0);
    ASSERT_EQ(schema.tables.size(), 2u);
    EXPECT_EQ(schema.tables[0].name, "orders");
    EXPECT_EQ(schema.tables[1].name, "notes");
    const zevod::schema_column_t& user = schema.tables[0].columns[1];
    EXPECT_EQ(user.written_type, "int") << "the type it had through the reference";
    EXPECT_TRUE(user.referenced_table.empty());
    EXPECT_EQ(user.on_delete, zevod::reference_action_t::NO_ACTION);
    const zevod::schema_column_t& code = schema.tables[0].columns[2];
    EXPECT_EQ(code.written_type, "bigint") << "a written type stays";
    EXPECT_TRUE(code.referenced_column.empty());
}

TEST(outside_column_changes, only_columns_the_tab_left_alone) {
    schema_tab_t state;
    zevod::schema_t previous = zevod::parse_schema("users\n  id\n  mail vc(100)\n  name vc\n  age int null\n", LOOSE);
    state.saved_schema = zevod::parse_schema("users\n  id\n  mail vc(200)\n  name text\n  age int\n", LOOSE);
    // The tab renamed mail to email and retyped name; age it left alone.
    state.schema = zevod::parse_schema("users\n  id\n  email vc(100)\n  name vc(10)\n  age int null\n", LOOSE);
    state.renames = {{"users", "mail", "email"}};
    std::vector<outside_column_change_t> changes = outside_column_changes(state, previous, LOOSE);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].table_name, "users");
    EXPECT_EQ(changes[0].column->name, "email");
    EXPECT_TRUE(changes[0].type_changed);
    EXPECT_FALSE(changes[0].nullable_changed);
    EXPECT_EQ(changes[0].saved_column->resolved_type, "vc(200)");
    EXPECT_EQ(changes[1].column->name, "age");
    EXPECT_FALSE(changes[1].type_changed);
    EXPECT_TRUE(changes[1].nullable_changed);
}

}  // namespace schema_edits_test
