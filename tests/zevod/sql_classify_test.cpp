// Statement classification as tables of cases: reads, schema changes, first words and comments,
// variables, same statements, rules that lex alike, and settings.
#include "zevod/sql_classify.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/message.h"
#include "sql_respell.h"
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

// PostgreSQL runs these built-ins even in a read-only transaction, so they are known by name in
// every spelling the server takes: bare in any case, quoted, schema-qualified, and U&"…" with
// its Unicode escapes (four or six digits, the escape character changed with UESCAPE).
TEST(IsReadQuery, PostgresWritingBuiltinsInEverySpelling) {
    const std::pair<std::string, bool> cases[] = {
        {"SELECT lo_unlink(16400)", false},
        {"SELECT LO_UNLINK(16400)", false},
        {"SELECT \"lo_unlink\"(16400)", false},
        {"SELECT pg_catalog.lo_unlink(16400)", false},
        {"SELECT \"pg_catalog\" . \"lo_unlink\" (16400)", false},
        {"SELECT U&\"lo_\\0075nlink\"(16400)", false},
        {"SELECT u&\"lo_\\+000075nlink\"(16400)", false},
        {"SELECT U&\"\\0073et_config\"('default_transaction_read_only', 'off', false)", false},
        {"SELECT U&\"\\006eextval\"('s')", false},
        {"SELECT U&\"!0073et_config\" UESCAPE '!'('a', 'b', false)", false},
        {"SELECT U&\"!0073et_config\" /* c */ uescape E'!' ('a', 'b', false)", false},
        {"SELECT U&\"\\0073et\\005fconfig\"('a', 'b', false)", false},
        {"SELECT lo_from_bytea(0, 'x'), lo_create(0), lo_creat(-1), lo_import('/tmp/f')", false},
        {"SELECT lo_put(1, 0, 'x')", false},
        {"SELECT lowrite(0, 'x')", false},
        {"SELECT lo_truncate(0, 1)", false},
        {"SELECT pg_create_physical_replication_slot('s')", false},
        {"SELECT pg_drop_replication_slot('s')", false},
        {"SELECT pg_replication_origin_create('o')", false},
        {"SELECT pg_stat_reset()", false},
        {"SELECT pg_stat_reset_shared('bgwriter')", false},
        {"SELECT pg_import_system_collations('public')", false},
        {"SELECT brin_summarize_new_values('ix')", false},
        {"SELECT pg_notify('c', 'x')", false},
        // lo_open writes where its mode asks for writing (INV_WRITE) or can't be told.
        {"SELECT lo_open(1, 131072)", false},
        {"SELECT lo_open(1, 393216)", false},
        {"SELECT lo_open(1, x'20000'::int)", false},
        {"SELECT loread(lo_open(1, 262144), 10)", true},
        {"SELECT lo_get(1), loread(0, 10)", true},
        // Names that only look alike: another name, a string, a U& name of something else.
        {"SELECT \"LO_UNLINK\"(1)", true},
        {"SELECT 'lo_unlink(1)'", true},
        {"SELECT U&\"\\0073et\"(1)", true},
        {"SELECT U & \"set_config\" FROM t", true},
    };
    for (const auto& [text, read] : cases) EXPECT_EQ(is_read_query(text, rules_of(POSTGRES)), read) << text;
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
        {"SET STATEMENT sql_mode='', sql_notes=0 FOR CREATE TEMPORARY TABLE t (n int NULL) ENGINE=MyISAM SELECT a AS n "
         "FROM u",
         NONE},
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
// The statements of sql_respell.h, joined now and then into a two-statement text, are respelled
// at random; every classifier must answer as it does for the original. VORNEL_RESPELL_ROUNDS and
// VORNEL_RESPELL_SEED override the round count and the seed.
namespace sql_classify_test {
namespace {

using test::respell::env_number;
using test::respell::pool_statement_t;
using test::respell::respell;
using test::respell::respeller_t;
using test::respell::respelling_pool;
using test::respell::respelling_t;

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
