// The text side of a schema tab's pending change: joining statements, telling two SQL texts apart,
// the line of a statement past its comments, broken statements, the retype warnings, the words of
// the outside-change warnings, and a refresh that runs only when something moved.
#include <gtest/gtest.h>

#include "panes/schema_tab/refresh.h"
#include "zevod/schema_text.h"

using namespace vornel;
using zevod::engine_t;

namespace pending_test {

constexpr zevod::name_case_t LOOSE = {false, false};
const zevod::sql_rules_t& MARIADB_RULES = zevod::ENGINES[engine_t::MARIADB].rules;

TEST(schema_pending, statements_join_with_the_engines_separator) {
    std::vector<std::string> three = {"CREATE TABLE a (x int);", "CREATE TABLE b (y int);", "DROP TABLE c;"};
    EXPECT_EQ(schema_statements_text(three, engine_t::MSSQL),
              "CREATE TABLE a (x int);\nGO\n\nCREATE TABLE b (y int);\nGO\n\nDROP TABLE c;");
    for (engine_t e : {engine_t::MARIADB, engine_t::MYSQL, engine_t::POSTGRES, engine_t::SQLITE})
        EXPECT_EQ(schema_statements_text(three, e),
                  "CREATE TABLE a (x int);\n\nCREATE TABLE b (y int);\n\nDROP TABLE c;");
    EXPECT_EQ(schema_statements_text({}, engine_t::MSSQL), "");
    EXPECT_EQ(schema_statements_text(std::vector<std::string>{"DROP TABLE c;"}, engine_t::MSSQL), "DROP TABLE c;");
}

TEST(schema_pending, same_statements_ignore_blanks_and_comments_but_not_letter_case) {
    const std::string made = "ALTER TABLE a ADD x int;\n\nALTER TABLE b ADD y int;";
    struct case_t {
        std::string_view typed;
        bool same;
    } cases[] = {
        {"ALTER TABLE a ADD x int;\n\nALTER TABLE b ADD y int;", true},
        {"-- mine\nALTER  TABLE a\n  ADD x int;   /* two */ ALTER TABLE b ADD y int;", true},
        {"alter TABLE a ADD x int;\n\nALTER TABLE b ADD y int;", false},
        {"ALTER TABLE a ADD x int;", false},
        {"ALTER TABLE a ADD x int;\n\nALTER TABLE b ADD z int;", false},
    };
    for (const case_t& c : cases)
        EXPECT_EQ(same_sql_statements(c.typed, made, engine_t::MARIADB, MARIADB_RULES), c.same) << c.typed;
    EXPECT_TRUE(same_sql_statements("", "-- nothing\n", engine_t::MARIADB, MARIADB_RULES));
}

TEST(schema_pending, statement_lines_and_broken_statements) {
    const std::string text =
        "-- first\n"                  // 1
        "ALTER TABLE a ADD x int;\n"  // 2
        "\n"                          // 3
        "-- note\n"                   // 4
        "/* more */\n"                // 5
        "ALTER TABLE b\n"             // 6
        "  ADD y int;\n"              // 7
        "ALTER TABLE c ADD z int;\n"  // 8
        "ALTER TABLE d\n"             // 9
        "  ADD w int;\n";             // 10
    EXPECT_EQ(statement_line(text, "ALTER TABLE a ADD x int", MARIADB_RULES), 2);
    EXPECT_EQ(statement_line(text, "alter table b add y int;", MARIADB_RULES), 6) << "past the comments";
    EXPECT_EQ(statement_line(text, "ALTER TABLE d ADD w int;", MARIADB_RULES), 9);
    EXPECT_EQ(statement_line(text, "ALTER TABLE e ADD v int;", MARIADB_RULES), 0);
    EXPECT_EQ(statement_line(text, "", MARIADB_RULES), 0);
    // A repeated statement: the copy after those before it.
    const std::string twice = "ALTER TABLE a ADD x int;\nALTER TABLE b ADD y int;\nALTER TABLE a ADD x int;\n";
    EXPECT_EQ(statement_line(twice, "ALTER TABLE a ADD x int;", MARIADB_RULES, 0), 1);
    EXPECT_EQ(statement_line(twice, "ALTER TABLE a ADD x int;", MARIADB_RULES, 1), 3);
    EXPECT_EQ(statement_line(twice, "ALTER TABLE a ADD x int;", MARIADB_RULES, 2), 0);

    auto error = [](int64_t line) { return zevod::schema_problem_t{line, "bad", false}; };
    // Two errors in the second statement, one in the fourth; a warning, a line 0 and one beyond count nothing.
    std::vector<zevod::schema_problem_t> problems = {error(6),       error(7), error(10),
                                                     {8, "w", true}, error(0), error(40)};
    EXPECT_EQ(broken_statement_count(text, MARIADB_RULES, problems), 2);
    EXPECT_EQ(broken_statement_count(text, MARIADB_RULES, {}), 0);

    // GO batches are pieces of their own on SQL Server.
    const std::string batches = "CREATE TABLE a (x int);\nGO\n\n-- b\nCREATE TABLE b (y int);\nGO\n";
    EXPECT_EQ(statement_line(batches, "CREATE TABLE b (y int)", zevod::ENGINES[engine_t::MSSQL].rules), 5);
}

// Under NO_BACKSLASH_ESCAPES a backslash ends a string: the statements split, compare and are
// found at their lines where the server ends them.
TEST(schema_pending, statements_split_under_the_sessions_string_rules) {
    zevod::sql_rules_t no_backslash = MARIADB_RULES;
    no_backslash.backslash_escapes = false;
    const std::string text = "ALTER TABLE t COMMENT 'x\\';\nALTER TABLE t ADD z int; -- '\n";
    const std::string made = "ALTER TABLE t COMMENT 'x\\';\n\nALTER TABLE t ADD z int;";
    auto error = [](int64_t line) { return zevod::schema_problem_t{line, "bad", false}; };
    std::vector<zevod::schema_problem_t> problems = {error(1), error(2)};
    struct case_t {
        const zevod::sql_rules_t* rules;
        int64_t line;
        int64_t broken;
        bool same;
    } cases[] = {{&no_backslash, 2, 2, true}, {&MARIADB_RULES, 0, 1, false}};
    for (const case_t& c : cases) {
        EXPECT_EQ(statement_line(text, "ALTER TABLE t ADD z int;", *c.rules), c.line);
        EXPECT_EQ(broken_statement_count(text, *c.rules, problems), c.broken);
        EXPECT_EQ(same_sql_statements(text, made, engine_t::MARIADB, *c.rules), c.same);
    }
}

TEST(schema_pending, piece_lines_walk_once_and_repeat_for_repeated_pieces) {
    std::string_view text = "a;\nb\nc;\n\nd;";
    std::vector<std::string_view> pieces = {text.substr(0, 2), text.substr(2, 6), text.substr(2, 6), text.substr(8, 3)};
    piece_lines_t lines = piece_lines(text, pieces);
    EXPECT_EQ(lines.first, (std::vector<int64_t>{1, 1, 1, 4}));
    EXPECT_EQ(lines.last, (std::vector<int64_t>{1, 4, 4, 5}));
}

TEST(schema_pending, retyped_foreign_key_columns) {
    schema_tab_t state;
    state.saved_schema = zevod::parse_schema(
        "users\n  id\n\norders\n  id\n  user_id -> users\n\nnotes\n  id\n  user_id -> users\n", LOOSE);
    // users.id becomes bigint: orders.user_id follows it through the reference, notes.user_id
    // was given a type of its own.
    state.schema = zevod::parse_schema(
        "users\n  id bigint\n\norders\n  id\n  user_id -> users\n\nnotes\n  id\n  user_id smallint -> users\n", LOOSE);
    std::vector<zevod::schema_problem_t> warnings = retyped_columns(state, engine_t::MARIADB);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].message, "user_id changes from int to bigint to fit users.id");
    EXPECT_EQ(warnings[0].line, state.schema.tables[1].columns[1].line);
    EXPECT_TRUE(warnings[0].is_warning);

    zevod::schema_t vc = zevod::parse_schema("t\n  code vc\n", LOOSE);
    EXPECT_EQ(retype_text(vc.tables[0].columns[0], "vc", "vc(40)", vc.tables[0], vc.tables[0].columns[0]),
              "code changes from varchar(128) to varchar(40) to fit t.code");
}

TEST(schema_pending, the_words_of_an_outside_change) {
    zevod::schema_column_t column;
    column.resolved_type = "vc(200)";
    column.nullable = true;
    outside_column_change_t change;
    change.type_changed = true;
    EXPECT_EQ(said(column, change), "vc(200)");
    change.nullable_changed = true;
    EXPECT_EQ(said(column, change), "vc(200) NULL");
    change.type_changed = false;
    column.nullable = false;
    EXPECT_EQ(said(column, change), "NOT NULL");
}

TEST(schema_pending, a_refresh_without_a_known_engine_makes_nothing_and_runs_once) {
    tab_t tab;
    tab.id = "s-pending";
    tab.document.kind = tab_kind_t::SCHEMA;
    schema_tab_t& state = schema_tab_state(tab.id);
    state.schema = zevod::parse_schema("t\n  a\n", LOOSE);
    refresh_schema_tab(state, tab);
    EXPECT_EQ(state.pending_version, 1);
    EXPECT_TRUE(state.pending_statements.empty());
    EXPECT_EQ(state.pending_sql, "");
    EXPECT_FALSE(state.changes_need_refresh);
    refresh_schema_tab(state, tab);
    EXPECT_EQ(state.pending_version, 1) << "nothing moved";
    state.changes_need_refresh = true;
    refresh_schema_tab(state, tab);
    EXPECT_EQ(state.pending_version, 2);
    forget_schema_tab(tab.id);
    forget_query(tab.id);
}

}  // namespace pending_test
