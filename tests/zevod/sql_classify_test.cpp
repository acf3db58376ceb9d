// Statement classification as tables of cases: reads, schema changes, first words and comments,
// variables, same statements, rules that lex alike, and settings.
#include "zevod/sql_classify.h"

#include <gtest/gtest.h>

#include <string>

using namespace zevod;
using enum engine_t;

namespace sql_classify_test {

const sql_rules_t& rules_of(engine_t e) {
    return ENGINES[e].rules;
}

struct read_case_t {
    engine_t engine;
    std::string text;
    bool read;
};

TEST(IsReadQuery, Cases) {
    const read_case_t cases[] = {
        {MARIADB, "SELECT 1", true},
        {MARIADB, "  -- note\n/* c */ select * from t", true},
        {MARIADB, "((SELECT a FROM t) UNION (SELECT b FROM u))", true},
        {POSTGRES, "SHOW search_path", true},
        {MARIADB, "DESC t", true},
        {MARIADB, "USE db", true},
        {SQLITE, "VALUES (1), (2)", true},
        {MARIADB, "SELECT 'DELETE FROM t', `update` FROM t -- DROP", true},
        {POSTGRES, "SELECT $$ DROP TABLE t $$", true},
        {MARIADB, "", false},
        {MARIADB, "-- SELECT", false},
        {MARIADB, "INSERT INTO t SELECT 1", false},
        {MARIADB, "'SELECT'", false},
        // Row locks, INTO, a WITH that writes, EXPLAIN ANALYZE and writing functions.
        {MARIADB, "SELECT * FROM t FOR UPDATE", false},
        {MARIADB, "SELECT a INTO @x FROM t", false},
        {MARIADB, "SELECT * FROM t LOCK IN SHARE MODE", false},
        {POSTGRES, "SELECT * FROM t FOR SHARE", false},
        {POSTGRES, "SELECT * FROM t FOR KEY SHARE OF t", false},
        {POSTGRES, "WITH d AS (DELETE FROM t RETURNING *) SELECT * FROM d", false},
        {POSTGRES, "EXPLAIN ANALYZE SELECT 1", false},
        {POSTGRES, "SELECT pg_terminate_backend(42)", false},
        {POSTGRES, "SELECT PG_CANCEL_BACKEND(42)", false},
        {POSTGRES, "SELECT * FROM dblink_exec('x', 'y')", false},
        {POSTGRES, "SELECT set_config('a', 'b', false)", false},
        // A variable written after an at sign is no word where the engine has variable names.
        {MARIADB, "SELECT @update", true},
        {MARIADB, "SELECT @update := 1", true},
        {POSTGRES, "SELECT @update", false},
        {MSSQL, "SELECT @delete = 1", true},
        // Sequences: advancing or setting one is a write.
        {POSTGRES, "SELECT nextval('s')", false},
        {MARIADB, "SELECT SETVAL(s, 10)", false},
        {MSSQL, "SELECT NEXT VALUE FOR s", false},
        {MARIADB, "SELECT LASTVAL(s), next, value FROM t", true},
        // Every statement of the text counts.
        {MARIADB, "SELECT 1; DELETE FROM t", false},
        // Write pairs: the two words in a row (comments between them don't separate them).
        {MSSQL, "SELECT 1; DISABLE TRIGGER tr ON t", false},
        {MSSQL, "SELECT 1 ENABLE /* x */ TRIGGER", false},
        {MSSQL, "SELECT enable, [trigger] FROM t", true},
        {MSSQL, "SELECT enable, trigger FROM t", true},
        {MSSQL, "SELECT 1; END CONVERSATION @h", false},
        {MARIADB, "SELECT 1; DISABLE TRIGGER tr", true},
    };
    for (const read_case_t& c : cases)
        EXPECT_EQ(is_read_query(c.text, rules_of(c.engine)), c.read) << ENGINES[c.engine].key << ": " << c.text;
}

struct schema_case_t {
    std::string text;
    schema_change_t change;
    engine_t engine = MARIADB;
};

// The session's own temporary objects change nothing the table list shows; a name that only
// looks temporary on another engine, or a list with a lasting object in it, still does.
TEST(SchemaChange, Cases) {
    using enum schema_change_t;
    const schema_case_t cases[] = {
        {"create database x", DATABASES},
        {"DROP TABLE t", TABLES},
        {"SELECT 1; CREATE SCHEMA s", DATABASES},
        {"ALTER /* a comment */ DATABASE d CHARACTER SET utf8mb4", DATABASES},
        {"rename table a to b", TABLES},
        {"SELECT 1", NONE},
        {"SELECT create, database FROM t", NONE},
        {"CREATE TABLE t (a int); SELECT database()", TABLES},
        {"CREATE TABLE database (a int)", TABLES},
        {"CREATE OR REPLACE DATABASE d", TABLES},
        {"", NONE},
        {"CREATE TEMPORARY TABLE t SELECT 1 AS a", NONE},
        {"create or replace temporary table t (a int)", NONE},
        {"DROP TEMPORARY TABLE IF EXISTS a, b", NONE},
        {"SET STATEMENT sql_mode='' FOR ALTER TABLE t MODIFY n int", NONE},
        {"CREATE TEMPORARY TABLE t (a int); DROP TABLE u", TABLES},
        {"DROP TABLE IF EXISTS temp.t", TABLES},
        {"DROP TABLE pg_temp.t", TABLES},
        {"CREATE TEMP TABLE t (a int)", NONE, POSTGRES},
        {"CREATE GLOBAL TEMPORARY TABLE t (a int)", NONE, POSTGRES},
        {"CREATE FUNCTION pg_temp.f(a int) RETURNS int LANGUAGE sql AS 'SELECT 1, 2'", NONE, POSTGRES},
        {"DROP FUNCTION IF EXISTS pg_temp.f(int, text)", NONE, POSTGRES},
        {"DROP TABLE pg_temp.a, pg_temp.b CASCADE", NONE, POSTGRES},
        {"DROP TABLE pg_temp.a, public.b", TABLES, POSTGRES},
        {"DROP FUNCTION IF EXISTS public.f(int)", TABLES, POSTGRES},
        {"CREATE TABLE temp.t (a int)", TABLES, POSTGRES},
        {"CREATE TEMP TABLE temp.t (o, n int)", NONE, SQLITE},
        {"DROP TABLE IF EXISTS temp.t", NONE, SQLITE},
        {"DROP TABLE IF EXISTS main.t", TABLES, SQLITE},
        {"ALTER TABLE temp.t ADD COLUMN b", TABLES, SQLITE},
    };
    for (const schema_case_t& c : cases)
        EXPECT_EQ(schema_change(c.engine, c.text, rules_of(c.engine)), c.change)
            << ENGINES[c.engine].key << ": " << c.text;
}

TEST(FirstWords, SkipCommentsAndFirstWord) {
    const sql_rules_t& maria = rules_of(MARIADB);
    EXPECT_EQ(skip_sql_comments("  -- x\n /* y */ SELECT 1", maria), "SELECT 1");
    EXPECT_EQ(skip_sql_comments("# x\nSELECT 1", maria), "SELECT 1");
    EXPECT_EQ(skip_sql_comments("# x\nSELECT 1", rules_of(POSTGRES)), "# x\nSELECT 1");
    EXPECT_EQ(skip_sql_comments("/* a */ /*!40101 SET x = 1 */", maria), "/*!40101 SET x = 1 */");
    sql_rules_t mysql8 = rules_of(MYSQL);
    mysql8.versioned_server = 80036;
    EXPECT_EQ(skip_sql_comments("/*M!100100 SET x = 1 */", mysql8), "");
    EXPECT_EQ(skip_sql_comments("-- only a comment", maria), "");
    EXPECT_EQ(skip_sql_comments("", maria), "");

    EXPECT_EQ(first_sql_word("((  select 1))", maria), "select");
    EXPECT_EQ(first_sql_word("/* c */ ( -- d\n With x AS (SELECT 1) SELECT 2", maria), "With");
    EXPECT_EQ(first_sql_word("/*!40101 SET x = 1 */", maria), "SET");
    EXPECT_EQ(first_sql_word("'text'", maria), "");
    EXPECT_EQ(first_sql_word("`name` = 1", maria), "");
    EXPECT_EQ(first_sql_word("[", maria), "");
    EXPECT_EQ(first_sql_word("", maria), "");
}

TEST(FirstWords, VariableWords) {
    EXPECT_TRUE(p_is_variable_word("@a", 1, rules_of(MARIADB)));
    EXPECT_TRUE(p_is_variable_word("SELECT * FROM #t", 15, rules_of(MSSQL)));
    EXPECT_FALSE(p_is_variable_word("@a", 1, rules_of(POSTGRES)));
    EXPECT_FALSE(p_is_variable_word("a", 0, rules_of(MARIADB)));
    EXPECT_FALSE(p_is_variable_word(" a", 1, rules_of(MARIADB)));
}

TEST(SameStatement, CaseBlanksCommentsAndSemicolons) {
    const sql_rules_t& maria = rules_of(MARIADB);
    EXPECT_TRUE(same_statement("SELECT  a FROM t;", "select a /* x */ FROM\n T", maria));
    EXPECT_TRUE(same_statement("SELECT 1", "SELECT 1;;", maria));
    EXPECT_TRUE(same_statement("-- nothing", "/* nothing */;", maria));
    EXPECT_FALSE(same_statement("SELECT 1", "", maria));
    EXPECT_FALSE(same_statement("", "", maria));
    EXPECT_FALSE(same_statement("SELECT 1", "SELECT 1, 2", maria));
    EXPECT_FALSE(same_statement("SELECT 1; SELECT 2", "SELECT 1 SELECT 2", maria));
    EXPECT_FALSE(same_statement("SELECT a", "SELECT `a`", maria));
}

TEST(ReadsTheSame, RuleChangesThatMatter) {
    sql_rules_t escapes = rules_of(MARIADB);
    sql_rules_t plain = escapes;
    plain.backslash_escapes = false;
    EXPECT_TRUE(reads_the_same("SELECT 'ab', \"c\" -- x", escapes, plain));
    EXPECT_TRUE(reads_the_same("", escapes, plain));
    EXPECT_FALSE(reads_the_same("SELECT 'a\\'b' FROM t", escapes, plain));
    // Both read to the end, but one leaves the string open.
    EXPECT_FALSE(reads_the_same("SELECT 'a\\'", escapes, plain));

    sql_rules_t ansi = escapes;
    ansi.double_quote_strings = false;
    EXPECT_TRUE(reads_the_same("SELECT \"a\" FROM t", escapes, ansi));  // the same span, as a name
    EXPECT_FALSE(reads_the_same("SELECT \"a\\\"b\" FROM t", escapes, ansi));
}

TEST(SetsSetting, PragmaOffWords) {
    const sql_rules_t& lite = rules_of(SQLITE);
    const auto& off = ENGINES[SQLITE].off_words;
    const std::string_view pattern = "PRAGMA foreign_keys = %1";
    EXPECT_TRUE(sets_setting("pragma FOREIGN_KEYS=off", pattern, off, lite));
    EXPECT_TRUE(sets_setting("PRAGMA foreign_keys = 0;", pattern, off, lite));
    EXPECT_FALSE(sets_setting("PRAGMA foreign_keys = ON", pattern, off, lite));
    EXPECT_FALSE(sets_setting("PRAGMA foreign_keys = OFF", "", off, lite));
    EXPECT_FALSE(sets_setting("PRAGMA foreign_keys = OFF", pattern, {}, lite));
}

TEST(XaStatement, ByProtocol) {
    using enum xa_statement_kind_t;
    EXPECT_EQ(xa_statement(MYSQL, "XA START 'a'", rules_of(MYSQL)).kind, START);
    EXPECT_EQ(xa_statement(MARIADB, "XA START 'a'", rules_of(MARIADB)).xid, "X'61',X'',1");
    EXPECT_EQ(xa_statement(POSTGRES, "PREPARE TRANSACTION 'a'", rules_of(POSTGRES)).xid, "'a'");
    EXPECT_EQ(xa_statement(POSTGRES, "XA START 'a'", rules_of(POSTGRES)).kind, NONE);
    EXPECT_EQ(xa_statement(MSSQL, "XA START 'a'", rules_of(MSSQL)).kind, NONE);
    EXPECT_EQ(xa_statement(SQLITE, "PREPARE TRANSACTION 'a'", rules_of(SQLITE)).kind, NONE);
}

struct text_case_t {
    engine_t engine;
    std::string text;
    std::string word;
};

TEST(TransactionStatement, Cases) {
    const text_case_t cases[] = {
        // SQL Server batches: anywhere in the batch, unless it defines a routine or view.
        {MSSQL, "BEGIN TRY SELECT 1 END TRY BEGIN CATCH SELECT 2 END CATCH", ""},
        {MSSQL, "BEGIN SELECT 1 END", ""},
        {MSSQL, "BEGIN TRAN", "BEGIN"},
        {MSSQL, "begin distributed transaction", "begin"},
        {MSSQL, "SAVE TRANSACTION x", "SAVE"},
        {MSSQL, "IF @@TRANCOUNT > 0 COMMIT", "COMMIT"},
        {MSSQL, "UPDATE t SET a = 1; ROLLBACK TRANSACTION", "ROLLBACK"},
        {MSSQL, "CREATE PROCEDURE p AS BEGIN COMMIT END", ""},
        {MSSQL, "SELECT @commit = 1", ""},
        {MSSQL, "SELECT 'COMMIT' -- ROLLBACK", ""},
        // Other engines: the first word of a statement.
        {MARIADB, "BEGIN NOT ATOMIC SELECT 1; END", ""},
        {MARIADB, "start transaction", "start"},
        {MARIADB, "BEGIN WORK", "BEGIN"},
        {MARIADB, "SELECT 1; /* c */ COMMIT", "COMMIT"},
        {MARIADB, "SAVEPOINT s", "SAVEPOINT"},
        {MARIADB, "SELECT 1", ""},
        {MARIADB, "SELECT 'BEGIN'; UPDATE t SET commit = 1", ""},
        {MARIADB, "CREATE PROCEDURE p() BEGIN COMMIT; END", ""},
        {POSTGRES, "BEGIN ISOLATION LEVEL SERIALIZABLE", "BEGIN"},
        {POSTGRES, "abort", "abort"},
        {POSTGRES, "END", "END"},
        {POSTGRES, "DO $$ BEGIN COMMIT; END $$", ""},
        {SQLITE, "BEGIN IMMEDIATE", "BEGIN"},
        {SQLITE, "CREATE TRIGGER tr AFTER INSERT ON t BEGIN SELECT 1; END; END TRANSACTION", "END"},
        {SQLITE, "", ""},
    };
    for (const text_case_t& c : cases)
        EXPECT_EQ(transaction_statement(c.text, rules_of(c.engine)), c.word) << ENGINES[c.engine].key << ": " << c.text;
}

struct commit_case_t {
    engine_t engine;
    std::string text;
    bool may_commit;
};

TEST(MayCommit, Cases) {
    const commit_case_t cases[] = {
        {MARIADB, "SELECT 1", false},
        {MARIADB, "COMMIT", true},
        {MARIADB, "INSERT INTO t VALUES (1); CREATE TABLE u (a int)", true},
        {MARIADB, "CALL p()", true},
        {MARIADB, "EXECUTE stmt", true},
        {MARIADB, "SET autocommit = 1", true},
        {MARIADB, "SET autocommit = 0", false},
        {MARIADB, "XA PREPARE 'a'", true},
        {MARIADB, "XA COMMIT 'a'", true},
        {MARIADB, "XA END 'a'; XA ROLLBACK 'a'", false},
        {MARIADB, "CREATE PROCEDURE p() BEGIN COMMIT; END", true},  // CREATE itself commits
        {MARIADB, "BEGIN NOT ATOMIC INSERT INTO t VALUES (1); END", false},
        {MARIADB, "BEGIN NOT ATOMIC COMMIT; END", true},
        {MARIADB, "BEGIN NOT ATOMIC ALTER TABLE t ADD b int; END", true},
        {MARIADB, "SELECT 1 /*!; DROP TABLE t */", true},
        {MARIADB, "/* COMMIT */ SELECT 'COMMIT'", false},
        {MYSQL, "TRUNCATE t", true},
        {POSTGRES, "SELECT 1", false},
        {POSTGRES, "CREATE TABLE t (a int)", false},
        {POSTGRES, "COMMIT PREPARED 'x'", true},
        {POSTGRES, "PREPARE TRANSACTION 'x'", true},
        {POSTGRES, "ROLLBACK PREPARED 'x'", false},
        {POSTGRES, "ROLLBACK", false},
        {POSTGRES, "END", true},
        {POSTGRES, "DO $$ BEGIN COMMIT; END $$", true},
        {POSTGRES, "CREATE PROCEDURE p() LANGUAGE plpgsql AS $$ BEGIN COMMIT; END $$", false},
        {SQLITE, "RELEASE sp", true},
        {SQLITE, "CREATE TRIGGER tr AFTER INSERT ON t BEGIN DELETE FROM u; END", false},
        {SQLITE, "", false},
        {MSSQL, "SELECT 1\nGO\nIF @@TRANCOUNT > 0 COMMIT TRAN\nGO\n", true},
        {MSSQL, "EXEC sp_who", true},
        {MSSQL, "EXECUTE sp_executesql N'SELECT 1'", true},
        {MSSQL, "SELECT @commit = 1", false},
        {MSSQL, "SELECT a FROM #commit", false},
        {MSSQL, "CREATE PROCEDURE p AS BEGIN COMMIT END", false},
        {MSSQL, "SELECT 1\nGO\nCREATE PROCEDURE p AS BEGIN COMMIT END\nGO\n", false},
        {MSSQL, "SELECT 'COMMIT'", false},
    };
    for (const commit_case_t& c : cases)
        EXPECT_EQ(may_commit(c.engine, c.text, rules_of(c.engine)), c.may_commit)
            << ENGINES[c.engine].key << ": " << c.text;
}

}  // namespace sql_classify_test
