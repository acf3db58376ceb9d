// A schema tab's editing without a server: the merged problem list and its places, why applying is
// refused (every reason, in order), what counts as destroying data, the editor lists kept per
// tab, and typed SQL in the ALTER editor on the script clock: the 0.3 s wait, a read at once,
// undo split between the editor and the history, and dropping the typed edits.
#include "panes/schema_tab/editing.h"

#include <gtest/gtest.h>

#include "app/activity.h"
#include "app/queries.h"
#include "app/sources.h"
#include "editor/module.h"
#include "panes/schema_tab/refresh.h"
#include "panes/shared/editing.h"
#include "vuzar/input/script_run.h"
#include "vuzar/ui.h"
#include "zevod/schema_text.h"

using namespace vornel;
using zevod::engine_t;

namespace editing_test {

constexpr zevod::name_case_t LOOSE = {false, false};

class SchemaEditing : public ::testing::Test {
  protected:
    void SetUp() override {
        connection_sessions.clear();
        reset_tab_hooks();
        use_editor_hooks();
        use_schema_tab_hooks();
        connection = &add_connection("Shop", engine_t::MARIADB, "db", 3306, "u", "", false, false, false, "c-1");
        connection->state = connection_state_t::CONNECTED;
        tab_t t;
        t.id = "s-edit";
        t.document.kind = tab_kind_t::SCHEMA;
        t.source = "c-1";
        t.database = "shop";
        t.name = "shop";
        t.seeded = true;
        open_tabs.push_back(std::move(t));
        active_tab = 0;
    }
    void TearDown() override {
        vuzar::script_run().running = false;
        for (tab_t& t : open_tabs) {
            forget_schema_tab(t.id);
            forget_schema_editor_lists(t.id);
            forget_query(t.id);
            forget_editor(tab_sql_editor_id(t));
        }
        open_tabs.clear();
        active_tab = -1;
        connection_sessions.clear();
        reset_tab_hooks();
    }
    connection_session_t* connection = nullptr;
    static tab_t& tab() { return open_tabs[0]; }
    static schema_tab_t& state() { return schema_tab_state("s-edit"); }
    static std::string sql_id() { return tab_sql_editor_id(tab()); }

    // The tab seeded with the saved schema `saved`, its ALTER view shown and current.
    static void seed(std::string_view saved) {
        tab().document.baseline = saved;
        restore_schema(tab(), saved);
        state().view = schema_view_t::ALTER;
        refresh_schema_tab(state(), tab());
        refresh_schema_sql(tab(), state());
    }
    // One model edit as the table dialog makes it: the edited text as one history step.
    static void edit_to(std::string_view text) {
        state().schema = zevod::parse_schema(text, LOOSE);
        record_schema_change(tab(), false);
        refresh_schema_tab(state(), tab());
        refresh_schema_sql(tab(), state());
    }
    // A key in the ALTER editor at the script clock's time, as the frame stamps it.
    static void type(std::string_view text) {
        replace_editor_text(sql_id(), text);
        state().sql_edited_at = vuzar::time_now();
    }
    static void clock(double t) {
        vuzar::script_run().running = true;
        vuzar::script_run().clock = t;
    }
    // One frame of the ALTER view after its editor input.
    static void frame() {
        read_typed_schema_sql(tab(), state(), true);
        refresh_schema_tab(state(), tab());
        refresh_schema_sql(tab(), state());
    }
};

zevod::schema_problem_t problem(int64_t line, std::string message, bool warning,
                                zevod::schema_problem_kind_t kind = zevod::schema_problem_kind_t::OTHER,
                                int64_t table = -1, int64_t column = -1) {
    return {line, std::move(message), warning, kind, table, column};
}

TEST_F(SchemaEditing, problems_come_run_first_then_errors_then_warnings_with_their_places) {
    schema_tab_t& s = state();
    // Lines of the schema text: t 1, a 2, b 3, key line 4; u 6, x 7.
    const std::string names[] = {"a", "b"};
    s.schema = zevod::parse_schema("t\n  a\n  b\n  " + zevod::key_line_text("unique", names) + "\n\nu\n  x\n", LOOSE);
    ASSERT_TRUE(s.schema.problems.empty()) << s.schema.problems[0].message;
    ASSERT_EQ(s.schema.tables[1].line, 6);
    s.run_error = "Duplicate entry";
    s.run_error_line = 3;
    s.sql_problems = {problem(2, "sql error", false), problem(5, "sql warning", true),
                      problem(0, "sql nowhere", false)};
    s.rebase_problems = {problem(0, "rebase warning", true)};
    s.schema.problems = {problem(3, "model type warning", true, zevod::schema_problem_kind_t::TYPE, 0, 1),
                         problem(7, "model type error", false, zevod::schema_problem_kind_t::TYPE, 1, 0),
                         problem(4, "model key", false), problem(0, "model before the tables", true)};
    s.engine_problems = {problem(3, "engine type", true, zevod::schema_problem_kind_t::TYPE, 0, 1),
                         problem(7, "engine type too", false, zevod::schema_problem_kind_t::TYPE, 1, 0)};
    s.retyped = {problem(7, "retyped", true)};
    s.pending_unmade = {"not made"};

    struct row_t {
        std::string_view message;
        bool warning;
        schema_problem_source_t source;
        std::string_view place;
    } rows[] = {
        {"Duplicate entry", false, schema_problem_source_t::RUN, "Alter line 3"},
        {"sql error", false, schema_problem_source_t::SQL, "Alter line 2"},
        {"sql nowhere", false, schema_problem_source_t::SQL, "Alter"},
        {"model type error", false, schema_problem_source_t::MODEL, "u.x"},
        {"model key", false, schema_problem_source_t::MODEL, "Table t"},
        {"engine type too", false, schema_problem_source_t::ENGINE, "u.x"},
        {"sql warning", true, schema_problem_source_t::SQL, "Alter line 5"},
        {"rebase warning", true, schema_problem_source_t::REBASE, "Alter"},
        // The model's type warning on t.b goes: the engine says it in its own words.
        {"model before the tables", true, schema_problem_source_t::MODEL, ""},
        {"engine type", true, schema_problem_source_t::ENGINE, "t.b"},
        {"retyped", true, schema_problem_source_t::RETYPED, "u.x"},
        {"not made", true, schema_problem_source_t::UNMADE, "Alter"},
    };
    std::vector<schema_tab_problem_t> list = schema_problems(s);
    ASSERT_EQ(list.size(), std::size(rows));
    for (size_t i = 0; i < list.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list[i].message, rows[i].message);
        EXPECT_EQ(list[i].is_warning, rows[i].warning);
        EXPECT_EQ(list[i].source, rows[i].source);
        EXPECT_EQ(schema_problem_place(tab(), list[i]), rows[i].place);
    }
    // A new database names its SQL view Create.
    tab().new_database = true;
    EXPECT_EQ(schema_problem_place(tab(), list[0]), "Create line 3");
    EXPECT_EQ(schema_problem_place(tab(), list[2]), "Create");
}

TEST_F(SchemaEditing, going_to_a_problem_shows_its_line_or_its_table) {
    seed("t\n  a\n");
    std::string revealed;
    schema_diagram_hooks.reveal_table = [&](std::string_view, std::string_view table) { revealed = table; };
    vuzar::ui_t ui;
    schema_tab_problem_t on_table;
    on_table.source = schema_problem_source_t::MODEL;
    on_table.table = "t";
    on_table.column = "a";
    go_to_schema_problem(ui, tab(), state(), on_table);
    EXPECT_EQ(state().view, schema_view_t::DIAGRAM);
    EXPECT_EQ(revealed, "t");

    schema_tab_problem_t nowhere;
    nowhere.source = schema_problem_source_t::MODEL;
    go_to_schema_problem(ui, tab(), state(), nowhere);
    EXPECT_EQ(state().view, schema_view_t::DIAGRAM) << "no place: nothing beyond reading";

    schema_tab_problem_t sql;
    sql.source = schema_problem_source_t::SQL;
    go_to_schema_problem(ui, tab(), state(), sql);
    EXPECT_EQ(state().view, schema_view_t::ALTER);
    schema_diagram_hooks = {};
}

TEST_F(SchemaEditing, applying_is_refused_for_the_first_reason_that_holds) {
    seed("t\n  a\n");
    edit_to("t\n  a\n  b\n");
    ASSERT_FALSE(state().pending_statements.empty());
    schema_tab_t& s = state();
    tab_t& t = tab();
    struct step_t {
        std::function<void()> make;
        std::string reason;
    } steps[] = {
        // Undone in reverse: each step's reason holds once the steps before it are undone.
        {[&] { query_session(t.id).running = true; }, "Applying…"},
        {[&] { t.source = "gone"; }, "The tab's connection is gone"},
        {[&] { connection->ro = true; }, "Read-only connection"},
        {[&] { connection->state = connection_state_t::OFF; }, "Not connected to Shop"},
        {[&] { s.pending_statements.clear(); }, "Nothing to apply"},
        {[&] { s.sql_problems = {problem(3, "bad word", false)}; }, "Line 3 has an error: bad word"},
        {[&] { s.engine_problems = {problem(0, "too long", false)}; }, "too long"},
        {[&] { s.waiting_for_tables_version = 0; }, "Waiting for the tables to load"},
    };
    std::vector<std::string> saved = s.pending_statements;
    // Last first: the reasons further down show only with the ones above them cleared.
    for (size_t i = std::size(steps); i-- > 0;) steps[i].make();
    for (size_t i = 0; i < std::size(steps); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(schema_apply_blocked(t, find_connection(t.source), s), steps[i].reason);
        switch (i) {
            case 0:
                query_session(t.id).running = false;
                break;
            case 1:
                t.source = "c-1";
                break;
            case 2:
                connection->ro = false;
                break;
            case 3:
                connection->state = connection_state_t::CONNECTED;
                break;
            case 4:
                s.pending_statements = saved;
                break;
            case 5:
                s.sql_problems.clear();
                break;
            case 6:
                s.engine_problems.clear();
                break;
            case 7:
                s.waiting_for_tables_version = -1;
                break;
        }
    }
    // Last: what the tables say (not read here).
    EXPECT_EQ(schema_apply_blocked(t, connection, s), "The database's tables are not read yet");
    // Warnings and the last run's error never refuse.
    s.sql_problems = {problem(2, "just a note", true)};
    s.run_error = "Duplicate entry";
    EXPECT_EQ(schema_apply_blocked(t, connection, s), "The database's tables are not read yet");

    // A new database: its own reasons, and allowed without a table list.
    t.new_database = true;
    t.new_database_name = " \t ";
    EXPECT_EQ(schema_apply_blocked(t, connection, s), "Name the database");
    t.new_database_name = " shop2 ";
    zevod::schema_t kept = s.schema;
    s.schema.tables.clear();
    EXPECT_EQ(schema_apply_blocked(t, connection, s), "Add tables to create the database");
    s.schema = kept;
    EXPECT_EQ(schema_apply_blocked(t, connection, s), "");
    EXPECT_TRUE(can_apply_schema(t, connection, s));
    std::vector<std::string> run = schema_apply_statements(t, *connection, s);
    ASSERT_EQ(run.size(), s.pending_statements.size() + 1);
    EXPECT_EQ(run[0].rfind("CREATE DATABASE", 0), 0u) << run[0];
    EXPECT_NE(run[0].find("shop2"), std::string::npos);
    t.source = "gone";
    EXPECT_EQ(schema_apply_blocked(t, nullptr, s), "Pick the server under Create on…");
}

TEST_F(SchemaEditing, what_counts_as_destroying_data) {
    const std::string saved = "t\n  a\n  b\n\nu\n  x\n";
    // drops: the review says the change drops tables or columns; rows: it says that typed
    // statements delete or change rows. Neither for a typed line the diagram can't show.
    struct case_t {
        std::string_view name;
        std::string model;
        std::vector<zevod::schema_rename_t> renames;
        std::vector<std::string> statements;
        bool typed_warning;
        bool drops;
        bool rows;
    } cases[] = {
        {"nothing", saved, {}, {"ALTER TABLE t ADD c int;"}, false, false, false},
        {"a renamed column", "t\n  a\n  b2\n\nu\n  x\n", {{"t", "b", "b2"}}, {}, false, false, false},
        {"a renamed table", "t\n  a\n  b\n\nv\n  x\n", {{"", "u", "v"}}, {}, false, false, false},
        {"a column gone", "t\n  a\n\nu\n  x\n", {}, {}, false, true, false},
        {"a table gone", "t\n  a\n  b\n", {}, {}, false, true, false},
        {"drop table in any case", saved, {}, {"  \n drop table u;"}, false, true, false},
        {"drop column on one line", saved, {}, {"ALTER TABLE t DROP COLUMN b;"}, false, true, false},
        {"drop column after a line break", saved, {}, {"ALTER TABLE t\nDROP COLUMN b;"}, false, true, false},
        {"delete", saved, {}, {"delete from t;"}, true, true, true},
        {"truncate", saved, {}, {"TRUNCATE t;"}, true, true, true},
        {"update", saved, {}, {" Update t set a = 1;"}, true, false, true},
        {"delete with a where", saved, {}, {"DELETE FROM t WHERE a = 1;"}, true, false, true},
        {"drop index", saved, {}, {"DROP INDEX i ON t;"}, false, false, false},
        {"drop key clauses", saved, {}, {"ALTER TABLE t DROP CONSTRAINT k, DROP FOREIGN KEY f;"}, false, false, false},
        {"drop view", saved, {}, {"DROP VIEW v;"}, false, false, false},
        {"drop database", saved, {}, {"DROP DATABASE d;"}, false, true, false},
        {"a statement the reader only warned about", saved, {}, {"GRANT SELECT ON t TO x;"}, true, false, false},
        {"an added check the diagram can't show",
         saved,
         {},
         {"ALTER TABLE t ADD CONSTRAINT ck_x CHECK (a < 100000);"},
         true,
         false,
         false},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        schema_tab_t s;
        s.saved_schema = zevod::parse_schema(saved, LOOSE);
        s.schema = zevod::parse_schema(c.model, LOOSE);
        s.renames = c.renames;
        s.pending_statements = c.statements;
        s.pending_typed = c.typed_warning;
        if (c.typed_warning) s.sql_problems = {problem(1, "runs as typed", true)};
        EXPECT_EQ(changes_drop_data(s), c.drops);
        EXPECT_EQ(changes_rows(s), c.rows);
    }
}

// A typed plan of one statement on the engine, over a table t that stays as it was loaded.
void set_typed_statement(schema_tab_t& s, zevod::engine_t engine, std::string_view sql) {
    s.engine = engine;
    s.saved_schema = zevod::parse_schema("t\n  a\n", LOOSE);
    s.schema = s.saved_schema;
    s.pending_statements = {std::string(sql)};
    s.pending_typed = true;
}

// The review's warning that data goes, from what each statement does on its engine: typed
// statements the model doesn't follow (partitions, rows) included; words in a comment, a string
// or a name, and drops that keep the rows, not.
TEST_F(SchemaEditing, the_review_says_data_goes_by_what_each_statement_does) {
    using zevod::engine_t;
    constexpr engine_t MY = engine_t::MARIADB, PG = engine_t::POSTGRES, LITE = engine_t::SQLITE, MS = engine_t::MSSQL;
    struct case_t {
        engine_t engine;
        std::string_view sql;
        bool drops;
    } cases[] = {
        {MY, "ALTER TABLE orders DROP PARTITION p2023;", true},
        {MY, "ALTER TABLE t TRUNCATE PARTITION p2024", true},
        {MY, "alter table `orders` drop partition if exists p1, p2", true},
        {MY, "ALTER TABLE t TRUNCATE PARTITION ALL", true},
        {MY, "DROP TABLE orders", true},
        {MY, "DROP TEMPORARY TABLE IF EXISTS scratch", true},
        {MY, "ALTER TABLE t DROP COLUMN note", true},
        {MY, "ALTER TABLE t DROP note", true},
        {MY, "ALTER TABLE t ADD x int,\n  DROP `note`", true},
        {MY, "ALTER TABLE t DROP SYSTEM VERSIONING", true},
        {MY, "DROP DATABASE shop", true},
        {MY, "DROP SCHEMA IF EXISTS shop", true},
        {MY, "TRUNCATE TABLE t", true},
        {MY, "TRUNCATE t", true},
        {MY, "DELETE FROM t", true},
        {MY, "delete from t order by id limit 10", true},
        {MY, "DELETE FROM t WHERE id IN (SELECT id FROM u)", false},
        {MY, "ALTER TABLE t DROP INDEX i, DROP FOREIGN KEY f, DROP PRIMARY KEY, DROP CHECK c", false},
        {MY, "ALTER TABLE t ALTER note DROP DEFAULT", false},
        {MY, "ALTER TABLE orders REORGANIZE PARTITION p0 INTO (PARTITION p0 VALUES LESS THAN (10))", false},
        {MY, "ALTER TABLE orders REMOVE PARTITIONING", false},
        {MY, "-- DROP TABLE orders\nALTER TABLE t ADD x int", false},
        {MY, "/* TRUNCATE t */ CREATE TABLE u (id int)", false},
        {MY, "ALTER TABLE t ADD x varchar(20) DEFAULT 'DROP TABLE t'", false},
        {MY, "ALTER TABLE t COMMENT 'drop column x'", false},
        {MY, "CREATE TABLE `drop table t` (id int)", false},
        {MY, "CREATE PROCEDURE p() BEGIN DELETE FROM t; DROP TABLE t; END", false},
        {MY, "DROP VIEW v", false},
        {MY, "DROP INDEX i ON t", false},
        {MY, "UPDATE t SET a = 1", false},
        {PG, "DROP TABLE public.orders_2023;", true},
        {PG, "DROP TABLE IF EXISTS orders_2023 CASCADE", true},
        {PG, "ALTER TABLE t DROP COLUMN IF EXISTS note", true},
        {PG, "ALTER TABLE ONLY t DROP \"Note\"", true},
        {PG, "DROP SCHEMA archive CASCADE", true},
        {PG, "DROP OWNED BY app", true},
        {PG, "TRUNCATE orders_2023, orders_2024", true},
        {PG, "DELETE FROM t USING u", true},
        {PG, "WITH gone AS (DELETE FROM t RETURNING *) SELECT count(*) FROM gone", true},
        {PG, "WITH old AS (SELECT id FROM t WHERE a < 0) DELETE FROM t WHERE id IN (SELECT id FROM old)", false},
        {PG, "ALTER TABLE orders DETACH PARTITION orders_2023 CONCURRENTLY", false},
        {PG, "ALTER TABLE orders ATTACH PARTITION orders_2025 FOR VALUES FROM (1) TO (2)", false},
        {PG, "ALTER TABLE t ALTER COLUMN a DROP NOT NULL, ALTER COLUMN b DROP DEFAULT", false},
        {PG, "ALTER TABLE t DROP CONSTRAINT k, ALTER c DROP IDENTITY IF EXISTS", false},
        {PG, "CREATE FUNCTION f() RETURNS void AS $$ DELETE FROM t; DROP TABLE t $$ LANGUAGE sql", false},
        {PG, "SELECT 'DROP TABLE t'", false},
        {PG, "DROP MATERIALIZED VIEW totals", false},
        {LITE, "DROP TABLE t", true},
        {LITE, "ALTER TABLE t DROP COLUMN note", true},
        {LITE, "ALTER TABLE t DROP note", true},
        {LITE, "DELETE FROM t", true},
        {LITE, "DELETE FROM t WHERE rowid > 10", false},
        {LITE, "ALTER TABLE t RENAME COLUMN a TO drop_me", false},
        {LITE, "CREATE TRIGGER tr AFTER INSERT ON t BEGIN DELETE FROM u; END", false},
        {MS, "DROP TABLE dbo.orders", true},
        {MS, "ALTER TABLE t DROP COLUMN a, b", true},
        {MS, "TRUNCATE TABLE t WITH (PARTITIONS (2 TO 4))", true},
        {MS, "IF OBJECT_ID('t') IS NOT NULL DROP TABLE t", true},
        {MS, "ALTER TABLE t ADD x int\nDROP TABLE u", true},
        {MS, "DELETE TOP (10) FROM t", true},
        {MS, "ALTER TABLE t DROP CONSTRAINT k, c2", false},
        {MS, "ALTER TABLE t DROP ck_note", false},
        {MS, "ALTER TABLE t ALTER COLUMN a int NOT NULL\nDROP VIEW v", false},
        {MS, "CREATE PROCEDURE p AS BEGIN SELECT 1; DELETE FROM t; END", false},
        {MS, "EXEC sp_rename 't.drop', 'kept', 'COLUMN'", false},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.sql);
        schema_tab_t s;
        set_typed_statement(s, c.engine, c.sql);
        EXPECT_EQ(changes_drop_data(s), c.drops) << zevod::ENGINES[c.engine].display_name;
    }
}

// The review's line that rows change, from what each typed statement does on its engine: every
// statement that updates, deletes or replaces rows however it begins (a comment, a parenthesis, a
// WITH), never a word in a comment, a string, a name or a body that runs later.
TEST_F(SchemaEditing, the_review_says_rows_change_by_what_each_statement_does) {
    using zevod::engine_t;
    constexpr engine_t MY = engine_t::MARIADB, PG = engine_t::POSTGRES, LITE = engine_t::SQLITE, MS = engine_t::MSSQL;
    zevod::sql_rules_t no_backslash = zevod::ENGINES[MY].rules;
    no_backslash.backslash_escapes = false;
    struct case_t {
        engine_t engine;
        std::string_view sql;
        bool rows;
        const zevod::sql_rules_t* rules = nullptr;
    } cases[] = {
        {MY, "UPDATE t SET a = 1 WHERE a IS NULL", true},
        {MY, "/* fill */ update t set a = 1", true},
        {MY, "# fill\nDELETE FROM t WHERE a < 0", true},
        {MY, "INSERT INTO t (id, a) VALUES (1, 2) ON DUPLICATE KEY UPDATE a = VALUES(a)", true},
        {MY, "REPLACE INTO t (id, a) VALUES (1, 2)", true},
        {MY, "TRUNCATE TABLE t", true},
        {MY, "INSERT INTO t (id, a) VALUES (1, 2)", false},
        {MY, "INSERT INTO t SELECT id, a FROM u WHERE a = REPLACE(b, 'x', '') FOR UPDATE", false},
        {MY, "-- UPDATE t SET a = 1\nALTER TABLE t ADD x int", false},
        {MY, "ALTER TABLE t ADD x varchar(20) DEFAULT 'DELETE FROM t'", false},
        {MY, "CREATE TRIGGER tr BEFORE INSERT ON t FOR EACH ROW UPDATE u SET n = n + 1", false},
        {MY, "CREATE PROCEDURE p() BEGIN UPDATE t SET a = 1; DELETE FROM t; END", false},
        {MY, "ALTER TABLE t COMMENT 'x\\'; UPDATE t SET a = 1 -- '", true, &no_backslash},
        {MY, "ALTER TABLE t COMMENT 'x\\'; UPDATE t SET a = 1 -- '", false},
        {PG, "WITH old AS (SELECT id FROM t WHERE a < 0) UPDATE t SET a = 0 FROM old WHERE t.id = old.id", true},
        {PG, "WITH RECURSIVE r AS (SELECT 1) DELETE FROM t WHERE id IN (SELECT * FROM r)", true},
        {PG, "WITH gone AS (DELETE FROM t WHERE a < 0 RETURNING *) SELECT count(*) FROM gone", true},
        {PG, "INSERT INTO t VALUES (1, 2) ON CONFLICT (id) DO UPDATE SET a = excluded.a", true},
        {PG, "MERGE INTO t USING u ON t.id = u.id WHEN MATCHED THEN UPDATE SET a = u.a", true},
        {PG, "INSERT INTO t VALUES (1, 2) ON CONFLICT DO NOTHING", false},
        {PG, "WITH x AS (SELECT id FROM t) SELECT * FROM x FOR UPDATE", false},
        {PG, "CREATE FUNCTION f() RETURNS void AS $$ UPDATE t SET a = 1 $$ LANGUAGE sql", false},
        {PG, "SELECT $$DELETE FROM t$$, \"update\"", false},
        {LITE, "INSERT OR REPLACE INTO t VALUES (1, 2)", true},
        {LITE, "REPLACE INTO t VALUES (1, 2)", true},
        {LITE, "INSERT INTO t VALUES (1, 2) ON CONFLICT (id) DO UPDATE SET a = 2", true},
        {LITE, "WITH x AS (SELECT 1) DELETE FROM t WHERE a IN x", true},
        {LITE, "CREATE TRIGGER tr AFTER INSERT ON \"t\" BEGIN UPDATE u SET n = 1; END", false},
        {LITE, "INSERT INTO t VALUES (1, 'UPDATE')", false},
        {MS, "MERGE t USING u ON t.id = u.id WHEN MATCHED THEN DELETE;", true},
        {MS, "UPDATE t SET a = 1", true},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.sql);
        schema_tab_t s;
        set_typed_statement(s, c.engine, c.sql);
        EXPECT_EQ(changes_rows(s, c.rules), c.rows) << zevod::ENGINES[c.engine].display_name;
    }
}

TEST_F(SchemaEditing, editor_lists_are_rebuilt_only_when_a_version_moves) {
    schema_tab_t& s = state();
    s.saved_schema = zevod::parse_schema("Orders\n  id\n\ngone\n  id\n\nshared\n  id\n", LOOSE);
    s.schema = zevod::parse_schema("shared\n  id\n\norders\n  id\n\nnew\n  id\n", LOOSE);
    s.sql_problems = {problem(2, "bad", false), problem(4, "hmm", true)};
    s.pending_unmade = {"one", "two"};
    int64_t builds = schema_editor_lists_builds;
    schema_editor_lists_t* lists = schema_editor_lists(tab(), s);
    EXPECT_EQ(lists->tables, (std::vector<std::string>{"shared", "orders", "new", "Orders", "gone"}));
    ASSERT_EQ(lists->problems.size(), 3u);
    EXPECT_EQ(lists->problems[0].line, 2);
    EXPECT_FALSE(lists->problems[0].warning);
    EXPECT_EQ(lists->problems[2].line, 1);
    EXPECT_EQ(lists->problems[2].message, "one · two");
    EXPECT_TRUE(lists->problems[2].warning);
    EXPECT_EQ(schema_editor_lists_builds, builds + 1);
    EXPECT_EQ(schema_editor_lists(tab(), s), lists);
    EXPECT_EQ(schema_editor_lists_builds, builds + 1) << "nothing moved";
    for (int64_t* version : {&s.version, &s.saved_version, &s.sql_problems_version, &s.pending_version}) {
        (*version)++;
        schema_editor_lists(tab(), s);
        EXPECT_EQ(schema_editor_lists_builds, ++builds + 1);
    }
    s.sql_problems.clear();
    s.pending_unmade.clear();
    s.pending_version++;
    EXPECT_TRUE(schema_editor_lists(tab(), s)->problems.empty());

    // The options: CREATE gets nothing, ALTER the lists; locked connections give a read-only editor.
    s.view = schema_view_t::CREATE;
    editor_options_t create = schema_editor_options(tab(), s);
    EXPECT_EQ(create.script_name, "schema_create");
    EXPECT_TRUE(create.read_only);
    EXPECT_TRUE(create.tables.empty());
    EXPECT_EQ(create.suggest, nullptr);
    s.view = schema_view_t::ALTER;
    editor_options_t alter = schema_editor_options(tab(), s);
    EXPECT_EQ(alter.script_name, "schema_sql");
    EXPECT_FALSE(alter.read_only);
    EXPECT_EQ(alter.tables.size(), 5u);
    ASSERT_NE(alter.suggest_data, nullptr);
    EXPECT_EQ(static_cast<suggest_source_t*>(alter.suggest_data)->tables.size(), 5u);
    tab().source = "locked";
    editor_options_t none = schema_editor_options(tab(), s);
    EXPECT_TRUE(none.read_only);
    EXPECT_TRUE(static_cast<suggest_source_t*>(none.suggest_data)->tables.empty());
}

TEST_F(SchemaEditing, typed_sql_is_read_three_tenths_after_the_last_key) {
    clock(100);
    seed("t\n  a\n");
    EXPECT_EQ(editor_text(sql_id()), "");
    int64_t made = editor_version(sql_id());
    EXPECT_EQ(state().sql_made_version, made);
    EXPECT_FALSE(schema_sql_typed(tab(), state()));

    type("ALTER TABLE t ADD b int;");
    frame();
    EXPECT_EQ(state().history.size(), 1u) << "not read at once";
    clock(100.29);
    frame();
    EXPECT_EQ(state().history.size(), 1u) << "not read at t + 0.29";
    EXPECT_LE(vuzar::p_wake_deadline(), 100.3 + 1e-9) << "a frame is asked for at t + 0.3";
    clock(100.3);
    frame();
    ASSERT_EQ(state().history.size(), 2u) << "read at t + 0.30 without further input";
    EXPECT_NE(state().serialized_schema.find("b"), std::string::npos) << state().serialized_schema;
    EXPECT_TRUE(schema_sql_typed(tab(), state()));
    EXPECT_EQ(editor_text(sql_id()), "ALTER TABLE t ADD b int;") << "typed text stays";

    // A view switch reads at once.
    type("ALTER TABLE t ADD b int;\nALTER TABLE t ADD c int;");
    read_typed_schema_sql(tab(), state(), false);
    state().view = schema_view_t::DIAGRAM;
    EXPECT_NE(state().serialized_schema.find("  c"), std::string::npos) << state().serialized_schema;
    EXPECT_EQ(state().history.size(), 2u) << "one run of typing stays one step";
}

TEST_F(SchemaEditing, typed_transaction_statements_are_errors_at_their_line) {
    clock(10);
    seed("t\n  a\n");
    type("ALTER TABLE t ADD b int;\n\n-- why\nBEGIN;\nSET autocommit = 0;\nXA START 'x';");
    read_typed_schema_sql(tab(), state(), false);
    refresh_schema_tab(state(), tab());
    std::vector<int64_t> lines;
    for (const zevod::schema_problem_t& p : state().sql_problems)
        if (p.message == "Transaction statements can't be applied from the schema tab") lines.push_back(p.line);
    EXPECT_EQ(lines, (std::vector<int64_t>{4, 5, 6}));
    EXPECT_EQ(schema_apply_blocked(tab(), connection, state()),
              "Line 4 has an error: Transaction statements can't be applied from the schema tab");

    // The database changes underneath: the typed text is read again over the new tables, and the
    // same check runs there.
    connection_database_t& shop = connection->catalog.emplace_back();
    shop.name = "shop";
    shop.tables_read = true;
    shop.tables_version = 1;
    for (const char* name : {"t", "u"}) {
        zevod::table_t& table = shop.tables.emplace_back();
        table.name = name;
        zevod::column_t& a = table.columns.emplace_back();
        a.name = "a";
        a.type_name = "int";
        a.nullable = true;
    }
    take_schema_tables(state(), tab());
    refresh_schema_tab(state(), tab());
    ASSERT_NE(state().saved_schema.tables.size(), 1u) << "the new tables were taken";
    lines.clear();
    for (const zevod::schema_problem_t& p : state().sql_problems)
        if (p.message == "Transaction statements can't be applied from the schema tab") lines.push_back(p.line);
    EXPECT_EQ(lines, (std::vector<int64_t>{4, 5, 6}));
    EXPECT_EQ(schema_apply_blocked(tab(), connection, state()),
              "Line 4 has an error: Transaction statements can't be applied from the schema tab");
}

TEST_F(SchemaEditing, undo_goes_to_the_editor_while_typed_and_undo_my_sql_edits_cuts_the_history) {
    clock(50);
    seed("t\n  a\n");
    edit_to("t\n  a\n  b\n");
    ASSERT_EQ(state().history.size(), 2u);
    // Generated SQL: undo goes to the history.
    EXPECT_TRUE(can_change_schema_step(tab(), -1).allowed);
    EXPECT_FALSE(schema_sql_undoes(tab(), state(), -1)) << "a fresh text has no editor undo";

    std::string made = std::string(editor_text(sql_id()));
    type(made + "\n\nALTER TABLE t ADD c int;");
    read_typed_schema_sql(tab(), state(), false);
    refresh_schema_tab(state(), tab());
    ASSERT_EQ(state().history.size(), 3u);
    int64_t typed_step = state().typing_step;
    EXPECT_EQ(typed_step, 2);
    EXPECT_TRUE(schema_sql_typed(tab(), state()));

    // The editor undoes; the model follows on the next frame without the wait.
    EXPECT_TRUE(schema_sql_undoes(tab(), state(), -1));
    change_schema_step(tab(), -1);
    EXPECT_EQ(editor_text(sql_id()), made);
    EXPECT_TRUE(state().sql_read_now);
    frame();
    EXPECT_EQ(state().serialized_schema.find("  c"), std::string::npos) << state().serialized_schema;

    // Redo in the editor, then nothing left there: the history refuses while typed.
    change_schema_step(tab(), 0);
    frame();
    EXPECT_NE(state().serialized_schema.find("  c"), std::string::npos);
    while (editor_can_undo(sql_id())) undo_editor(sql_id());
    type(made + "\n\nALTER TABLE t ADD d int;");
    frame();
    clock(51);
    frame();
    ASSERT_TRUE(schema_sql_typed(tab(), state()));
    // Take the editor's own undo steps away: a fresh text with the same typed content.
    std::string typed = std::string(editor_text(sql_id()));
    set_editor_text(sql_id(), typed);
    state().sql_editor_version = editor_version(sql_id());
    rule_answer_t refused = can_change_schema_step(tab(), -1);
    EXPECT_FALSE(refused.allowed);
    EXPECT_EQ(refused.reason, SQL_EDITED_REASON);

    // Undo my SQL edits: back to the step before the typed one, the generated SQL shown.
    int64_t k = state().typing_step;
    ASSERT_GT(k, 0);
    undo_sql_edits(tab());
    EXPECT_EQ(state().history_index, k - 1);
    EXPECT_EQ((int64_t)state().history.size(), k);
    EXPECT_FALSE(schema_sql_typed(tab(), state()));
    EXPECT_EQ(editor_text(sql_id()), state().pending_sql);
    // The editor's undo brings the typed text back, read at once.
    ASSERT_TRUE(schema_sql_undoes(tab(), state(), -1));
    change_schema_step(tab(), -1);
    EXPECT_EQ(editor_text(sql_id()), typed);
    frame();
    EXPECT_NE(state().serialized_schema.find("  d"), std::string::npos) << state().serialized_schema;
    EXPECT_TRUE(schema_sql_typed(tab(), state()));
}

TEST_F(SchemaEditing, a_tab_without_a_connection_shows_the_placeholder_once) {
    tab().source = "nowhere";
    restore_schema(tab(), "t\n  a\n");
    state().view = schema_view_t::ALTER;
    refresh_schema_sql(tab(), state());
    EXPECT_EQ(editor_text(sql_id()), SCHEMA_SQL_PLACEHOLDER);
    EXPECT_EQ(state().sql_version, -2);
    int64_t v = editor_version(sql_id());
    refresh_schema_sql(tab(), state());
    EXPECT_EQ(editor_version(sql_id()), v) << "written once";
    EXPECT_TRUE(schema_sql_shown(tab()));
}

TEST_F(SchemaEditing, the_create_view_asks_nothing_for_a_database_without_tables) {
    connection_database_t& shop = connection->catalog.emplace_back();
    shop.name = "shop";
    shop.tables_read = true;
    shop.tables_version = 3;
    state().view = schema_view_t::CREATE;
    EXPECT_TRUE(schema_create_shown(tab()));
    std::string id = schema_create_editor_id(tab());
    set_editor_text(id, "old");
    size_t records = activity_records.size();
    refresh_schema_create(tab(), state());
    EXPECT_EQ(editor_text(id), "");
    EXPECT_EQ(state().create_tables_version, 3);
    EXPECT_EQ(activity_records.size(), records) << "no request";
    // Not read yet: the editor keeps what it shows.
    shop.tables_read = false;
    shop.tables_version = 4;
    set_editor_text(id, "kept");
    refresh_schema_create(tab(), state());
    EXPECT_EQ(editor_text(id), "kept");
    forget_editor(id);
    tab().new_database = true;
    EXPECT_FALSE(schema_create_shown(tab())) << "a new database's CREATE view is its own SQL";
}

}  // namespace editing_test
