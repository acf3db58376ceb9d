// Statement classification as tables of cases: reads, schema changes, first words and comments,
// variables, same statements, rules that lex alike, and settings.
#include "zevod/sql_classify.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/message.h"
#include "support/diagram_corpus.h"
#include "zevod/sql_stream.h"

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
        // A writing function called by its quoted name writes; the name quoted otherwise is another.
        {POSTGRES, "SELECT \"nextval\"('s')", false},
        {POSTGRES, "SELECT \"pg_catalog\".\"set_config\"('a', 'b', false)", false},
        {POSTGRES, "SELECT \"dblink_exec\"('x', 'y')", false},
        {POSTGRES, "SELECT \"NEXTVAL\"('s')", true},
        {POSTGRES, "SELECT \"nextval\" FROM t", true},
        {SQLITE, "SELECT \"DELETE\" FROM t", true},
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
        // The temporary schema named by its quoted name.
        {"DROP TABLE \"pg_temp\".\"a\", pg_temp.b", NONE, POSTGRES},
        {"CREATE TABLE \"PG_TEMP\".t (a int)", TABLES, POSTGRES},
        {"DROP TABLE IF EXISTS \"temp\".t", NONE, SQLITE},
        {"DROP TABLE [TEMP].[t]", NONE, SQLITE},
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
    // A quoted name is the name it names: as the bare word folds where bare names fold.
    EXPECT_TRUE(same_statement("SELECT a", "SELECT `a`", maria));
    EXPECT_TRUE(
        same_statement("PRAGMA legacy_alter_table = ON", "PRAGMA \"legacy_alter_table\" = on;", rules_of(SQLITE)));
    EXPECT_TRUE(same_statement("SELECT A FROM t", "SELECT \"a\" FROM \"t\"", rules_of(POSTGRES)));
    EXPECT_FALSE(same_statement("SELECT A FROM t", "SELECT \"A\" FROM t", rules_of(POSTGRES)));
    EXPECT_FALSE(same_statement("SELECT \"a\"", "SELECT \"A\"", rules_of(POSTGRES)));
    EXPECT_FALSE(same_statement("SELECT @a", "SELECT a", maria));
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
    EXPECT_TRUE(sets_setting("PRAGMA \"foreign_keys\" = OFF", pattern, off, lite));
    EXPECT_TRUE(sets_setting("PRAGMA [foreign_keys] = OFF", pattern, off, lite));
}

// A SET of the session's setting in any of its session forms; the global setting, a user
// variable and another setting are not it.
TEST(SetsSetting, SessionForms) {
    const std::string_view zero[] = {"0"};
    const std::string_view pattern = "SET autocommit = %1";
    struct set_case_t {
        std::string text;
        bool sets;
    };
    const set_case_t cases[] = {
        {"SET autocommit = 0", true},         {"SET `autocommit` = 0", true},
        {"set SESSION autocommit = 0", true}, {"SET LOCAL `autocommit` = 0", true},
        {"SET @@autocommit = 0", true},       {"SET @@session.`autocommit` = 0", true},
        {"SET @@LOCAL.autocommit=0;", true},  {"/*!40101 SET @@SESSION.autocommit = 0 */", true},
        {"SET GLOBAL autocommit = 0", false}, {"SET @@global.autocommit = 0", false},
        {"SET @autocommit = 0", false},       {"SET @`autocommit` = 0", false},
        {"SET @ @autocommit = 0", false},     {"SET autocommit = 1", false},
        {"SET `autocommit ` = 0", false},
    };
    for (const set_case_t& c : cases)
        EXPECT_EQ(sets_setting(c.text, pattern, zero, rules_of(MARIADB)), c.sets) << c.text;
    const std::string_view utf8[] = {"'UTF8'"};
    EXPECT_TRUE(
        sets_setting("SET SESSION \"client_encoding\" = 'UTF8'", "SET client_encoding = %1", utf8, rules_of(POSTGRES)));
    EXPECT_FALSE(
        sets_setting("SET LOCAL client_encoding = 'UTF8'", "SET client_encoding = %1", utf8, rules_of(POSTGRES)));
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
        {MARIADB, "BEGIN NOT ATOMIC SET @@session.`autocommit` = 1; END", true},
        {MARIADB, "BEGIN NOT ATOMIC SET @commit = 1; END", false},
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

// =============================================================================================
// Respelling differential: any spelling the server accepts classifies the same
// =============================================================================================
//
// Statements found in the project's tests (tests/fixtures/classify/statements.txt) and a few
// generated ones around what the classifiers decide, joined now and then into a two-statement
// text, are respelled at random: keyword case, blanks and newlines, comments between tokens,
// versioned comments around the statement's tail (MariaDB, MySQL), names quoted with the
// engine's quotes where the grammar takes a name, schema qualifiers on table names, and the
// session forms of SET. Every classifier must answer as it does for the original.
// std::mt19937_64, every range drawn as value % range. VORNEL_RESPELL_ROUNDS and
// VORNEL_RESPELL_SEED override the round count and the seed.
namespace sql_classify_test {
namespace {

using enum sql_token_kind_t;

struct pool_statement_t {
    engine_t engine;
    std::string text;
};

// Statements around what the classifiers decide: settings, temporary schemas, transaction
// words, XA ids, write words among names and strings.
const pool_statement_t GENERATED[] = {
    {MARIADB, "SET autocommit = 0"},
    {MARIADB, "SET autocommit = 1"},
    {MARIADB, "SET autocommit = ON"},
    {MARIADB, "SET GLOBAL autocommit = 1"},
    {MARIADB, "SET @autocommit = 1"},
    {MARIADB, "SET character_set_client = latin1"},
    {MARIADB, "SET collation_connection = utf8mb4_bin"},
    {MARIADB, "SET NAMES latin1"},
    {MARIADB, "SET sql_mode = '', autocommit = 1"},
    {MARIADB, "SELECT @@session.autocommit, @@autocommit"},
    {MARIADB, "CREATE TEMPORARY TABLE t (a int)"},
    {MARIADB, "DROP TEMPORARY TABLE IF EXISTS t, u"},
    {MARIADB, "CREATE TABLE shop.t (a int)"},
    {MARIADB, "CREATE DATABASE IF NOT EXISTS d"},
    {MARIADB, "XA START 'x', 'b', 7"},
    {MARIADB, "XA PREPARE 'x'"},
    {MARIADB, "XA COMMIT 'x' ONE PHASE"},
    {MARIADB, "XA ROLLBACK 'x'"},
    {MARIADB, "XA RECOVER"},
    {MARIADB, "START TRANSACTION READ ONLY"},
    {MARIADB, "SAVEPOINT s"},
    {MARIADB, "ROLLBACK TO SAVEPOINT s"},
    {MARIADB, "SELECT update_time, commit FROM t WHERE begin = 1"},
    {MARIADB, "SELECT * FROM t FOR UPDATE"},
    {MARIADB, "SELECT NEXT VALUE FOR s"},
    {MARIADB, "LOCK TABLES t WRITE"},
    {MYSQL, "SET autocommit = 1"},
    {MYSQL, "TRUNCATE TABLE t"},
    {POSTGRES, "SET search_path = public"},
    {POSTGRES, "SET client_encoding TO 'UTF8'"},
    {POSTGRES, "CREATE TEMP TABLE t (a int)"},
    {POSTGRES, "CREATE TABLE pg_temp.t (a int)"},
    {POSTGRES, "DROP TABLE pg_temp.a, pg_temp.b"},
    {POSTGRES, "DROP TABLE pg_temp.a, public.b"},
    {POSTGRES, "DROP FUNCTION IF EXISTS pg_temp.f(int)"},
    {POSTGRES, "PREPARE TRANSACTION 'x'"},
    {POSTGRES, "COMMIT PREPARED 'x'"},
    {POSTGRES, "ROLLBACK PREPARED 'x'"},
    {POSTGRES, "BEGIN ISOLATION LEVEL SERIALIZABLE"},
    {POSTGRES, "END"},
    {POSTGRES, "SELECT nextval('s'), t.a FROM t"},
    {POSTGRES, "SELECT * FROM t FOR SHARE"},
    {POSTGRES, "CREATE SCHEMA s"},
    {POSTGRES, "DO $$ BEGIN COMMIT; END $$"},
    {SQLITE, "PRAGMA foreign_keys = OFF"},
    {SQLITE, "PRAGMA foreign_keys = 1"},
    {SQLITE, "PRAGMA foreign_keys = no"},
    {SQLITE, "PRAGMA legacy_alter_table = ON"},
    {SQLITE, "PRAGMA journal_mode = WAL"},
    {SQLITE, "CREATE TEMP TABLE t (a)"},
    {SQLITE, "CREATE TABLE temp.t (a)"},
    {SQLITE, "DROP TABLE IF EXISTS temp.t"},
    {SQLITE, "DROP TABLE main.t"},
    {SQLITE, "BEGIN IMMEDIATE"},
    {SQLITE, "END TRANSACTION"},
    {SQLITE, "RELEASE sp"},
    {SQLITE, "INSERT INTO t VALUES (1)"},
    {MSSQL, "BEGIN TRAN"},
    {MSSQL, "SAVE TRANSACTION x"},
    {MSSQL, "IF @@TRANCOUNT > 0 COMMIT"},
    {MSSQL, "SELECT * FROM #t"},
    {MSSQL, "SELECT @commit = 1"},
    {MSSQL, "EXEC sp_who"},
    {MSSQL, "UPDATE t SET a = 1"},
    {MSSQL, "DROP TABLE IF EXISTS t"},
};

std::vector<pool_statement_t> respelling_pool() {
    std::vector<pool_statement_t> pool(std::begin(GENERATED), std::end(GENERATED));
    std::istringstream in(test::diagram_corpus_file("tests/fixtures/classify/statements.txt"));
    for (std::string line; std::getline(in, line);) {
        size_t tab = line.find('\t');
        if (line.empty() || line[0] == '#' || tab == std::string::npos) continue;
        // The respeller lexes under fixed rules; a text that switches backslash escapes lexes
        // otherwise after the switch.
        if (p_find_ignore_case(line, "standard_conforming_strings", 0) >= 0) continue;
        for (int e = 0; e < ENGINE_COUNT; e++)
            if (ENGINES[(engine_t)e].key == std::string_view(line).substr(0, tab))
                pool.push_back({(engine_t)e, line.substr(tab + 1)});
    }
    return pool;
}

// Words that are keywords somewhere in the pool without being in the highlighter's lists or the
// engines' reserved words: never quoted, and re-cased.
constexpr std::string_view MORE_KEYWORDS[] = {
    "IF",          "NOT",          "EXISTS",    "ONLY",        "LATERAL",      "NOWAIT",   "SKIP",      "OF",
    "DUAL",        "TEMPORARY",    "TEMP",      "UNLOGGED",    "LOW_PRIORITY", "IGNORE",   "DELAYED",   "HIGH_PRIORITY",
    "QUICK",       "CONCURRENTLY", "OUTFILE",   "DUMPFILE",    "STDIN",        "STDOUT",   "CURRENT",   "AUTHORIZATION",
    "STATISTICS",  "TABLES",       "SAVEPOINT", "TRANSACTION", "WORK",         "TRAN",     "NAMES",     "CHARACTER",
    "CHARSET",     "PASSWORD",     "ROLE",      "STATEMENT",   "GLOBAL",       "SESSION",  "LOCAL",     "DEFAULT",
    "PERSIST",     "PERSIST_ONLY", "TIME",      "CONSTRAINTS", "OR",           "REPLACE",  "LOCKED",    "WAIT",
    "SHARE",       "MODE",         "CASCADE",   "RESTRICT",    "PROGRAM",      "NEXT",     "VALUE",     "SEQUENCE",
    "START",       "SAVE",         "XA",        "PRAGMA",      "RELEASE",      "ABORT",    "PREPARE",   "PREPARED",
    "EXEC",        "EXECUTE",      "CALL",      "RENAME",      "GRANT",        "REVOKE",   "LOCK",      "UNLOCK",
    "VACUUM",      "ANALYZE",      "DO",        "IMMEDIATE",   "EXCLUSIVE",    "DEFERRED", "ISOLATION", "LEVEL",
    "READ",        "WRITE",        "ATOMIC",    "RECOVER",     "ONE",          "PHASE",    "TO",        "FOR",
    "DISTRIBUTED", "TRY",          "CATCH",     "PROCEDURE",   "FUNCTION",     "TRIGGER",  "SCHEMA",    "VERBOSE",
    "FULL",        "USING",        "RETURNS",   "LANGUAGE",    "DETACH",       "ATTACH",   "GO",        "PRINT",
    "UNION",       "CONVERSATION", "ENABLE",    "DISABLE",     "OUTPUT",       "INSTEAD",  "EACH",      "ROW",
    "AFTER",       "BEFORE",
};

bool is_keyword(engine_t engine, std::string_view word) {
    return p_is_sql_keyword(word) || p_is_sql_function(word) || p_is_sql_type(word) || is_reserved_word(engine, word) ||
           p_one_of_ignore_case(word, MORE_KEYWORDS);
}

// Words after which a name stands (a table, a database, a savepoint, a pragma, a setting).
constexpr std::string_view NAME_CONTEXTS[] = {"FROM",   "JOIN", "INTO", "UPDATE",    "TABLE",
                                              "PRAGMA", "USE",  "VIEW", "SAVEPOINT", "DATABASE"};
constexpr std::string_view TABLE_CONTEXTS[] = {"FROM", "JOIN", "INTO", "UPDATE", "TABLE"};
// Words after SET that name no setting of the session.
constexpr std::string_view SET_NOT_SETTINGS[] = {
    "NAMES",   "CHARACTER", "CHARSET", "TRANSACTION", "PASSWORD",     "ROLE", "STATEMENT",   "GLOBAL",
    "SESSION", "LOCAL",     "DEFAULT", "PERSIST",     "PERSIST_ONLY", "TIME", "CONSTRAINTS", "SCHEMA"};

struct token_t {
    std::string text;
    sql_token_kind_t kind = WORD;
    bool variable = false;
    std::string before;        // blanks and comments before it, as written
    bool keep_before = false;  // its separator stays as written (versioned comments, GO lines)
};

// The tokens of a text with the blanks and comments before each; empty when the text leaves a
// construct open.
bool lex_tokens(std::string_view text, const sql_rules_t& rules, std::vector<token_t>& out, std::string& tail) {
    sql_lex_state_t state{};
    std::string before;
    bool versioned = false;
    for (int64_t p = 0; p < (int64_t)text.size();) {
        const bool was_versioned = state.in_versioned_code;
        sql_token_t token = read_sql_token(text, p, rules, state, -1);
        std::string_view piece = text.substr(p, token.end - p);
        if (token.kind == SPACE || token.kind == COMMENT) {
            before += piece;
            versioned = versioned || was_versioned || state.in_versioned_code;
        } else {
            token_t t;
            t.text = piece;
            t.kind = token.kind;
            t.variable = rules.variable_names && p > 0 && (text[p - 1] == '@' || text[p - 1] == '#');
            t.before = std::move(before);
            t.keep_before = versioned || was_versioned;
            before.clear();
            versioned = false;
            out.push_back(std::move(t));
        }
        p = token.end;
    }
    tail = before;
    return state.open == sql_lex_open_t::NONE && !state.in_versioned_code;
}

struct respeller_t {
    std::mt19937_64 rng;
    uint64_t below(uint64_t n) { return rng() % n; }
    bool chance(uint64_t percent) { return below(100) < percent; }
};

std::string recase(respeller_t& r, std::string_view word) {
    switch (r.below(3)) {
        case 0:
            return base::ascii_upper_copy(word);
        case 1:
            return base::ascii_lower_copy(word);
        default: {
            std::string out(word);
            for (char& c : out) c = r.chance(50) ? base::ascii_upper(c) : base::ascii_lower(c);
            return out;
        }
    }
}

std::string quote(respeller_t& r, engine_t engine, std::string_view word) {
    switch (ENGINES[engine].protocol) {
        case protocol_t::MARIADB:
            return "`" + std::string(word) + "`";
        case protocol_t::POSTGRES:
            return "\"" + base::ascii_lower_copy(word) + "\"";  // the name a bare word folds to
        case protocol_t::MSSQL:
            return r.chance(50) ? "[" + std::string(word) + "]" : "\"" + std::string(word) + "\"";
        case protocol_t::SQLITE:
            switch (r.below(3)) {
                case 0:
                    return "\"" + std::string(word) + "\"";
                case 1:
                    return "`" + std::string(word) + "`";
                default:
                    return "[" + std::string(word) + "]";
            }
    }
    return std::string(word);
}

// Blanks, or a comment the engine has between blanks.
std::string separator(respeller_t& r, engine_t engine, bool comments, bool keep_line) {
    static constexpr std::string_view BLANKS[] = {" ", "  ", "\n", "\t", " \n\t "};
    std::string blank(BLANKS[r.below(std::size(BLANKS))]);
    if (keep_line && blank.find('\n') == std::string::npos) blank += '\n';
    if (!comments || r.chance(50)) return blank;
    const bool mariadb = ENGINES[engine].protocol == protocol_t::MARIADB;
    switch (r.below(mariadb ? 4 : 3)) {
        case 0:
            return blank + "/* COMMIT; 'DROP */" + blank;
        case 1:
            return " /**/ ";
        case 2:
            return " -- ROLLBACK; `x\n" + blank;
        default:
            return " # BEGIN; \"y\n" + blank;
    }
}

struct respelling_t {
    std::string text;
    bool same = true;  // the same statement: no qualifier or SET form added
};

respelling_t respell(respeller_t& r, engine_t engine, std::string_view original) {
    const sql_rules_t& rules = rules_of(engine);
    const protocol_t protocol = ENGINES[engine].protocol;
    std::vector<token_t> t;
    std::string tail;
    respelling_t out;
    if (!lex_tokens(original, rules, t, tail) || t.empty()) {
        out.text = original;
        return out;
    }
    const size_t n = t.size();
    auto word_is = [&](size_t i, std::string_view w) {
        return i < n && t[i].kind == WORD && !t[i].variable && p_equal_ignore_case(t[i].text, w);
    };
    auto punct_is = [&](size_t i, std::string_view p) { return i < n && t[i].kind == PUNCTUATION && t[i].text == p; };
    bool temporary = false, with = false, one_statement = true, comments = false;
    for (size_t i = 0; i < n; i++) {
        temporary = temporary || word_is(i, "TEMP") || word_is(i, "TEMPORARY");
        with = with || word_is(i, "WITH");
        one_statement = one_statement && (t[i].kind != SEMICOLON || i + 1 == n);
        comments = comments || t[i].before.find_first_of("-#/") != std::string::npos;
        // SQL Server's GO lines: the blanks around GO stay as written.
        if (protocol == protocol_t::MSSQL && word_is(i, "GO")) {
            t[i].keep_before = true;
            if (i + 1 < n) t[i + 1].keep_before = true;
        }
    }

    // The session forms of SET: "SET x = v" as "SET SESSION x = v", "SET @@session.x = v"...
    std::string set_form;
    if (word_is(0, "SET") && n > 3 && !t[1].variable && (t[1].kind == WORD || t[1].kind == NAME) &&
        !(t[1].kind == WORD && p_one_of_ignore_case(t[1].text, SET_NOT_SETTINGS)) && !punct_is(1, "@") &&
        (punct_is(2, "=") || (protocol == protocol_t::POSTGRES && word_is(2, "TO"))) && r.chance(40)) {
        static constexpr std::string_view MARIADB_FORMS[] = {"SESSION ",   "LOCAL ",     "@@",
                                                             "@@session.", "@@SESSION.", "@@local."};
        if (protocol == protocol_t::MARIADB) set_form = MARIADB_FORMS[r.below(std::size(MARIADB_FORMS))];
        if (protocol == protocol_t::POSTGRES) set_form = "SESSION ";
        out.same = set_form.empty();
    }

    // Qualifiers: on table names, where no temporary object or common table makes one wrong.
    std::string qualifier;
    if (!with && r.chance(30)) {
        switch (protocol) {
            case protocol_t::MARIADB:
                qualifier = "shop.";
                break;
            case protocol_t::POSTGRES:
                if (!temporary) qualifier = "public.";
                break;
            case protocol_t::SQLITE:
                if (!temporary) qualifier = "main.";
                break;
            case protocol_t::MSSQL:
                qualifier = "dbo.";
                break;
        }
    }

    // The statement's tail from token `versioned_from` in a versioned comment (MariaDB, MySQL):
    // the code is read as if the comment weren't there.
    size_t versioned_from = n + 1;
    if (protocol == protocol_t::MARIADB && one_statement && !comments && r.chance(25)) {
        size_t k = r.below(n);
        if (k == 0 || !t[k].before.empty()) versioned_from = k;
    }
    size_t code_end = n;  // the tokens a versioned comment may hold: a trailing semicolon stays out
    if (t[n - 1].kind == SEMICOLON) code_end--;
    if (versioned_from >= code_end) versioned_from = n + 1;

    for (size_t i = 0; i < n; i++) {
        token_t& k = t[i];
        const bool inside = i > versioned_from && i < code_end;
        const bool was_separated = !k.before.empty() || (i > 0 && punct_is(i - 1, ","));
        if (!k.keep_before && (was_separated || i == 0) && (i > 0 || r.chance(20))) {
            const bool line = k.before.find('\n') != std::string::npos && protocol == protocol_t::MSSQL;
            if (r.chance(70)) k.before = separator(r, engine, !inside, line);
        }
        if (k.kind != WORD || k.variable) continue;
        const bool keyword = is_keyword(engine, k.text);
        if (keyword) {
            if (r.chance(50)) k.text = recase(r, k.text);
            continue;
        }
        // A bare word that the grammar takes as a name: a part of a qualified name, a name after a
        // word that names one, or the setting a SET assigns.
        const bool call = punct_is(i + 1, "(");
        const bool qualified = punct_is(i + 1, ".") || punct_is(i - 1, ".");
        const bool after_context =
            i > 0 && t[i - 1].kind == WORD && !t[i - 1].variable && p_one_of_ignore_case(t[i - 1].text, NAME_CONTEXTS);
        const bool after_exists = word_is(i - 1, "EXISTS") && (word_is(i - 2, "IF") || word_is(i - 2, "NOT"));
        const bool setting = i > 0 &&
                             (word_is(i - 1, "SET") || word_is(i - 1, "SESSION") || word_is(i - 1, "GLOBAL")) &&
                             (punct_is(i + 1, "=") || (protocol == protocol_t::POSTGRES && word_is(i + 1, "TO")));
        const bool qualifies =
            !qualifier.empty() && !qualified && !call &&
            ((i > 0 && t[i - 1].kind == WORD && p_one_of_ignore_case(t[i - 1].text, TABLE_CONTEXTS)) || after_exists) &&
            !p_starts_with_ignore_case(k.text, "pg_") && !p_starts_with_ignore_case(k.text, "sqlite_") &&
            !p_starts_with_ignore_case(k.text, "sys");
        std::string name = k.text;
        // "@@`x`" without a scope is left out: not known to be taken.
        const bool bare_system_variable = i == 1 && set_form == "@@";
        if (!call && !bare_system_variable && (qualified || after_context || after_exists || setting) && r.chance(40))
            name = quote(r, engine, k.text);
        if (qualifies) {
            k.text = qualifier + name;
            out.same = false;
        } else {
            k.text = name;
        }
        if (i == 1 && !set_form.empty()) k.text = set_form + k.text;
    }

    for (size_t i = 0; i < n; i++) {
        if (i == versioned_from) {
            static constexpr std::string_view OPENERS[] = {"/*!", "/*!40101", "/*M!100100"};
            const size_t forms = engine == MYSQL ? 2 : 3;  // MySQL reads "/*M!" as a comment
            out.text += t[i].before.empty() ? " " : t[i].before;
            out.text += OPENERS[r.below(forms)];
            out.text += " ";
        } else {
            out.text += t[i].before;
        }
        out.text += t[i].text;
        if (i + 1 == code_end && versioned_from < n) out.text += " */";
    }
    out.text += tail;
    return out;
}

// What the classifiers say of a text, in a form to compare.
std::string classify(engine_t engine, std::string_view text) {
    const sql_rules_t& rules = rules_of(engine);
    const xa_statement_t xa = xa_statement(engine, text, rules);
    std::string out = base::message(
        "read %1, transaction %2, schema %3, commits %4, xa %5 %6, first %7, code %8, "
        "statements %9",
        is_read_query(text, rules) ? "yes" : "no", base::ascii_upper_copy(transaction_statement(text, rules)),
        (int)schema_change(engine, text, rules), may_commit(engine, text, rules) ? "yes" : "no", (int)xa.kind, xa.xid,
        base::ascii_upper_copy(first_sql_word(text, rules)), skip_sql_comments(text, rules).empty() ? "none" : "some",
        split_sql(text, rules, true).size());
    struct setting_t {
        std::string_view pattern;
        std::vector<std::string_view> values;
    };
    const setting_t settings[] = {
        {ENGINES[engine].foreign_keys_pragma_sql, {ENGINES[engine].off_words.begin(), ENGINES[engine].off_words.end()}},
        {ENGINES[engine].foreign_keys_pragma_sql, {ENGINES[engine].on_words.begin(), ENGINES[engine].on_words.end()}},
        {"SET autocommit = %1", {"0", "1", "ON", "OFF"}},
        {"SET character_set_client = %1", {"latin1"}},
        {"SET search_path = %1", {"public"}},
        {"PRAGMA journal_mode = %1", {"WAL"}},
    };
    for (const setting_t& s : settings) out += sets_setting(text, s.pattern, s.values, rules) ? ", sets" : ", -";
    for (std::string_view same : {ENGINES[engine].legacy_alter_on_sql, ENGINES[engine].legacy_alter_off_sql})
        out += same_statement(text, same, rules) ? ", same" : ", -";
    return out;
}

uint64_t env_number(const char* name, uint64_t fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::strtoull(value, nullptr, 10) : fallback;
}

}  // namespace

TEST(Respelling, EveryClassifierAnswersAsForTheOriginal) {
    const std::vector<pool_statement_t> pool = respelling_pool();
    ASSERT_GT(pool.size(), 400u) << "the fixture of statements is missing";
    const uint64_t rounds = env_number("VORNEL_RESPELL_ROUNDS", 10000);
    respeller_t r{std::mt19937_64(env_number("VORNEL_RESPELL_SEED", 20261217))};
    std::map<std::pair<engine_t, std::string>, std::string> originals;  // the classification of each original, once
    int failures = 0;
    for (uint64_t round = 0; round < rounds && failures < 20; round++) {
        const pool_statement_t& first = pool[r.below(pool.size())];
        std::string original = first.text;
        if (r.chance(20)) {  // a second statement of the same engine
            const pool_statement_t& second = pool[r.below(pool.size())];
            if (second.engine == first.engine && first.engine != MSSQL) original += "\n;\n" + second.text;
        }
        const respelling_t respelled = respell(r, first.engine, original);
        auto [known, fresh] = originals.try_emplace({first.engine, original});
        if (fresh) known->second = classify(first.engine, original);
        const std::string& expected = known->second;
        const std::string got = classify(first.engine, respelled.text);
        const bool same = !respelled.same || same_statement(original, respelled.text, rules_of(first.engine));
        if (expected != got || !same) {
            failures++;
            ADD_FAILURE() << ENGINES[first.engine].key << " (round " << round << ")\n  original:  " << original
                          << "\n  respelled: " << respelled.text << "\n  expected:  " << expected
                          << "\n  got:       " << got << (same ? "" : "\n  not the same statement");
        }
    }
}

namespace {

// Whether SQLite's parser takes every statement of the text up to the first that fails for
// another reason than its syntax (a missing table ends the check: what follows is not read).
bool sqlite_parses(sqlite3* db, const std::string& text) {
    const char* at = text.c_str();
    while (*at) {
        sqlite3_stmt* statement = nullptr;
        const char* tail = nullptr;
        const int rc = sqlite3_prepare_v2(db, at, -1, &statement, &tail);
        sqlite3_finalize(statement);
        if (rc != SQLITE_OK) {
            const std::string error = sqlite3_errmsg(db);
            return error.find("syntax error") == std::string::npos &&
                   error.find("unrecognized token") == std::string::npos &&
                   error.find("incomplete input") == std::string::npos;
        }
        if (!tail || tail == at) break;
        at = tail;
    }
    return true;
}

}  // namespace

// SQLite is the oracle that its respellings are SQL it takes: what it parses as written, it
// parses respelled (prepared only, in an empty in-memory database).
TEST(Respelling, SqliteParsesWhatItParsedBefore) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    std::vector<std::string> originals;
    for (const pool_statement_t& p : respelling_pool())
        if (p.engine == SQLITE && sqlite_parses(db, p.text)) originals.push_back(p.text);
    ASSERT_GT(originals.size(), 50u);
    respeller_t r{std::mt19937_64(env_number("VORNEL_RESPELL_SEED", 20261217))};
    const uint64_t rounds = env_number("VORNEL_RESPELL_ROUNDS", 10000) / 5;
    int failures = 0;
    for (uint64_t round = 0; round < rounds && failures < 20; round++) {
        const std::string& original = originals[r.below(originals.size())];
        const respelling_t respelled = respell(r, SQLITE, original);
        if (sqlite_parses(db, respelled.text)) continue;
        failures++;
        ADD_FAILURE() << "round " << round << "\n  original:  " << original << "\n  respelled: " << respelled.text
                      << "\n  " << sqlite3_errmsg(db);
    }
    sqlite3_close(db);
}

}  // namespace sql_classify_test
