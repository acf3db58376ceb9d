// Transactions, XA and statement effects per engine: the texts made for ending branches and
// sessions and for switching databases, the server refusals and version rules, the held-branch
// bookkeeping after batches (with results made here; the real servers judge it in the server
// test), implicit commits and which statements may have effects.
#include "zevod/dialect_transactions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "zevod/engines/postgres/postgres_xa.h"

using namespace zevod;
using enum engine_t;

namespace dialect_transactions_test {

const sql_rules_t& rules_of(engine_t engine) {
    return ENGINES[engine].rules;
}

result_t ok_result() {
    result_t r;
    r.kind = result_kind_t::OK;
    return r;
}

result_t error_result(int64_t code, std::string_view state) {
    result_t r;
    set_result_error(r, code, "refused");
    r.error_state = state;
    return r;
}

// n OK results, then the given last one.
std::vector<result_t> results_of(int n, result_t last) {
    std::vector<result_t> out;
    for (int i = 0; i < n; i++) out.push_back(ok_result());
    out.push_back(std::move(last));
    return out;
}

std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// The normalised MariaDB xid of a plain one-byte-per-letter gtrid.
std::string xid(std::string_view gtrid) {
    static const char* hex = "0123456789ABCDEF";
    std::string out = "X'";
    for (unsigned char c : gtrid) {
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out + "',X'',1";
}

// A batch with its results, the held ids before it and those expected after it.
struct held_case_t {
    const char* name;
    std::vector<std::string> held;
    const char* batch;
    std::vector<result_t> results;
    std::vector<std::string> expected;
    bool saw_xa;
};

TEST(XaTexts, EndSqlTakesTheIdAsGiven) {
    EXPECT_EQ(xa_end_sql(MARIADB, "", true), "");
    EXPECT_EQ(xa_end_sql(MARIADB, xid("a"), false), "XA ROLLBACK X'61',X'',1");
    EXPECT_EQ(xa_end_sql(MYSQL, xid("a"), true), "XA COMMIT X'61',X'',1");
    EXPECT_EQ(xa_end_sql(POSTGRES, "'g''1'", true), "COMMIT PREPARED 'g''1'");
    EXPECT_EQ(xa_end_sql(POSTGRES, "'g'", false), "ROLLBACK PREPARED 'g'");
    EXPECT_EQ(xa_end_sql(MSSQL, "'g'", true), "");
    EXPECT_EQ(xa_end_sql(SQLITE, "'g'", false), "");
}

TEST(XaTexts, PreparedHeldSqlJoinsTheLiterals) {
    const std::vector<std::string> two = {"'a'", "'b''c'"};
    EXPECT_EQ(prepared_held_sql(POSTGRES, two),
              "SELECT gid FROM pg_catalog.pg_prepared_xacts WHERE gid IN ('a', 'b''c') AND owner = current_user AND "
              "database = current_database()");
    EXPECT_EQ(prepared_held_sql(MARIADB, two), "");
    for (engine_t e : {MARIADB, MYSQL, POSTGRES, MSSQL, SQLITE}) EXPECT_EQ(prepared_held_sql(e, {}), "");
}

TEST(SessionTexts, EndSessionAndUseDatabase) {
    EXPECT_EQ(end_session_sql(MARIADB, 42, "1700000000 u@h"), "KILL 42");
    EXPECT_EQ(end_session_sql(MYSQL, 7, ""), "KILL 7");
    const std::string pg = end_session_sql(POSTGRES, 42, "1700000000.25' OR '1");
    EXPECT_NE(pg.find("a.pid = 42"), std::string::npos) << pg;
    EXPECT_NE(pg.find("THEN -1"), std::string::npos) << pg;
    EXPECT_NE(pg.find("<> '1700000000.25'' OR ''1'"), std::string::npos) << pg;  // the start stays one literal
    const std::string ms = end_session_sql(MSSQL, 51, "2024-01-02 03:04:05.678");
    EXPECT_NE(ms.find("KILL 51;"), std::string::npos) << ms;
    EXPECT_NE(ms.find("= N'2024-01-02 03:04:05.678'"), std::string::npos) << ms;
    EXPECT_EQ(end_session_sql(SQLITE, 1, "x"), "");

    EXPECT_EQ(use_database_sql(MARIADB, "a`b"), "USE `a``b`");
    EXPECT_EQ(use_database_sql(MYSQL, "plain"), "USE `plain`");
    EXPECT_EQ(use_database_sql(MSSQL, "x]y"), "USE [x]]y]");
    EXPECT_EQ(use_database_sql(POSTGRES, "x"), "");
    EXPECT_EQ(use_database_sql(SQLITE, "main"), "");
}

TEST(ServerRefusals, MatchBySqlstateElseByNumber) {
    struct case_t {
        engine_t engine;
        result_t result;
        bool unknown_xid;
        bool refused_write;
    };
    result_t rows;  // a new result is ROWS
    const case_t cases[] = {
        {POSTGRES, error_result(0, "42704"), true, false},
        {POSTGRES, error_result(1397, "XAE04"), false, false},  // PostgreSQL compares only the SQLSTATE
        {POSTGRES, error_result(0, "25006"), false, true},
        {MARIADB, error_result(1397, "XAE04"), true, false},
        {MYSQL, error_result(1397, ""), true, false},
        {MARIADB, error_result(0, "42704"), false, false},  // MariaDB compares only the number
        {MARIADB, error_result(1792, "25006"), false, true},
        {MSSQL, error_result(1397, "42704"), false, false},
        {SQLITE, error_result(1792, "25006"), false, false},
        {POSTGRES, ok_result(), false, false},
        {MARIADB, rows, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(p_xa_unknown_xid(c.engine, c.result), c.unknown_xid)
            << ENGINES[c.engine].key << " " << c.result.error_code << " " << c.result.error_state;
        EXPECT_EQ(p_refused_as_write(c.engine, c.result), c.refused_write)
            << ENGINES[c.engine].key << " " << c.result.error_code << " " << c.result.error_state;
    }
}

TEST(VersionRules, PreparedBranchesAndSessions) {
    struct case_t {
        engine_t engine;
        const char* version;
        bool outlives;
        bool stays;
    };
    const case_t cases[] = {
        {MARIADB, "10.4.30-MariaDB", false, true},
        {MARIADB, "10.5.0-MariaDB", true, true},
        {MYSQL, "8.0.28", true, true},
        {MYSQL, "8.0.29", true, false},
        {MYSQL, "9.1.0", true, false},
        {POSTGRES, "15.4", true, false},
        {MARIADB, "unknown", true, true},  // no digit: both rules hold
        {POSTGRES, "", true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(p_xa_outlives_session(c.engine, c.version), c.outlives) << c.version;
        EXPECT_EQ(p_session_stays_in_prepared_branch(c.engine, c.version), c.stays) << c.version;
    }
}

TEST(XaPreparedAfter, MariadbFollowsOnlyStatementsThatRan) {
    result_t not_kept = ok_result();
    not_kept.results_not_kept.count = 3;  // four statements ran; one result kept
    std::vector<held_case_t> cases;
    cases.push_back({"prepare adds",
                     {},
                     "XA START 'a'; INSERT INTO t VALUES (1); XA END 'a'; XA PREPARE 'a'",
                     results_of(3, ok_result()),
                     {xid("a")},
                     true});
    cases.push_back({"prepare of a held id adds nothing",
                     {xid("a")},
                     "XA PREPARE 'a'",
                     results_of(0, ok_result()),
                     {xid("a")},
                     true});
    cases.push_back({"commit removes, other ids stay",
                     {xid("a"), xid("b"), xid("c")},
                     "XA COMMIT 'a'",
                     results_of(0, ok_result()),
                     {xid("b"), xid("c")},
                     true});
    cases.push_back({"spellings of one id are one branch",
                     {xid("a")},
                     "xa rollback X'61', '', 1",
                     results_of(0, ok_result()),
                     {},
                     true});
    cases.push_back({"a failed prepare adds nothing",
                     {},
                     "XA END 'a'; XA PREPARE 'a'",
                     results_of(1, error_result(1399, "XAE07")),
                     {},
                     true});
    cases.push_back({"a commit the server does not know removes",
                     {xid("a")},
                     "XA COMMIT 'a'",
                     results_of(0, error_result(1397, "XAE04")),
                     {},
                     true});
    cases.push_back({"a commit refused otherwise keeps the branch and stops",
                     {xid("a"), xid("b")},
                     "XA COMMIT 'a'; XA COMMIT 'b'",
                     results_of(0, error_result(1399, "XAE07")),
                     {xid("a"), xid("b")},
                     true});
    cases.push_back({"statements after the failed one did not run",
                     {},
                     "SELECT 1/0; XA PREPARE 'a'",
                     results_of(0, error_result(1365, "22012")),
                     {},
                     false});
    cases.push_back({"statements beyond the results did not run",
                     {},
                     "XA PREPARE 'a'; XA PREPARE 'b'",
                     results_of(0, ok_result()),
                     {xid("a")},
                     true});
    cases.push_back({"results not kept count as statements that ran",
                     {},
                     "SELECT 1; SELECT 2; SELECT 3; XA PREPARE 'a'",
                     {not_kept},
                     {xid("a")},
                     true});
    cases.push_back({"CALL stops the reading",
                     {},
                     "XA PREPARE 'a'; CALL p(); XA PREPARE 'b'",
                     results_of(4, ok_result()),
                     {xid("a")},
                     true});
    cases.push_back({"no results, no change", {xid("a")}, "XA COMMIT 'a'", {}, {xid("a")}, false});
    cases.push_back({"no XA", {xid("a")}, "SELECT 1", results_of(0, ok_result()), {xid("a")}, false});
    cases.push_back({"XA RECOVER is seen", {}, "XA RECOVER", results_of(0, ok_result()), {}, true});
    for (const auto& c : cases) {
        for (engine_t engine : {MARIADB, MYSQL}) {
            const xa_held_t got = xa_prepared_after(engine, c.held, c.batch, rules_of(engine), c.results);
            EXPECT_EQ(sorted(got.held), sorted(c.expected)) << c.name;
            EXPECT_EQ(got.saw_xa, c.saw_xa) << c.name;
        }
    }
}

TEST(XaPreparedAfter, PostgresWeighsErrorsOfTheWholeBatch) {
    std::vector<held_case_t> cases;
    cases.push_back({"prepare adds",
                     {},
                     "BEGIN; INSERT INTO t VALUES (1); PREPARE TRANSACTION 'g'",
                     results_of(2, ok_result()),
                     {"'g'"},
                     true});
    cases.push_back({"spellings of one gid are one transaction",
                     {"'g''1'"},
                     "PREPARE TRANSACTION $$g'1$$",
                     results_of(0, ok_result()),
                     {"'g''1'"},
                     true});
    cases.push_back({"a gid in use adds nothing",
                     {},
                     "BEGIN; PREPARE TRANSACTION 'g'",
                     results_of(1, error_result(0, "42710")),
                     {},
                     true});
    cases.push_back(
        {"commit removes", {"'g'", "'h'"}, "COMMIT PREPARED 'g'", results_of(0, ok_result()), {"'h'"}, true});
    cases.push_back({"rollback of an unknown gid, alone, removes",
                     {"'g'"},
                     "ROLLBACK PREPARED 'g'",
                     results_of(0, error_result(0, "42704")),
                     {},
                     true});
    cases.push_back({"an unknown gid in a longer batch keeps it",
                     {"'g'"},
                     "SELECT 1; COMMIT PREPARED 'g'",
                     results_of(1, error_result(0, "42704")),
                     {"'g'"},
                     true});
    cases.push_back({"another error keeps it",
                     {"'g'"},
                     "COMMIT PREPARED 'g'",
                     results_of(0, error_result(0, "55000")),
                     {"'g'"},
                     true});
    cases.push_back({"commit without a literal removes nothing",
                     {"'g'"},
                     "COMMIT PREPARED g",
                     results_of(0, ok_result()),
                     {"'g'"},
                     true});
    cases.push_back({"no prepared statements",
                     {"'g'"},
                     "COMMIT; PREPARE p AS SELECT 1",
                     results_of(1, ok_result()),
                     {"'g'"},
                     false});
    for (const auto& c : cases) {
        const xa_held_t got = xa_prepared_after(POSTGRES, c.held, c.batch, rules_of(POSTGRES), c.results);
        EXPECT_EQ(sorted(got.held), sorted(c.expected)) << c.name;
        EXPECT_EQ(got.saw_xa, c.saw_xa) << c.name;
    }
}

TEST(XaPreparedAfter, OtherEnginesHoldNothingNew) {
    const std::vector<std::string> held = {"'x'"};
    for (engine_t e : {MSSQL, SQLITE}) {
        const xa_held_t got =
            xa_prepared_after(e, held, "COMMIT PREPARED 'x'", rules_of(e), results_of(0, ok_result()));
        EXPECT_EQ(got.held, held);
        EXPECT_FALSE(got.saw_xa);
    }
}

TEST(StatementEffects, CommitsImplicitlyOnlyOnMariadb) {
    EXPECT_TRUE(commits_implicitly(MARIADB, "CREATE TABLE t (a int)", rules_of(MARIADB), false));
    EXPECT_TRUE(commits_implicitly(MYSQL, "lock tables t read", rules_of(MYSQL), false));
    EXPECT_FALSE(commits_implicitly(MARIADB, "INSERT INTO t VALUES (1)", rules_of(MARIADB), true));
    EXPECT_TRUE(commits_implicitly(MARIADB, "SET autocommit = @x", rules_of(MARIADB), true));
    EXPECT_FALSE(commits_implicitly(MARIADB, "SET autocommit = @x", rules_of(MARIADB), false));
    for (engine_t e : {POSTGRES, MSSQL, SQLITE})
        EXPECT_FALSE(commits_implicitly(e, "CREATE TABLE t (a int)", rules_of(e), true));
}

// Which statements of a plan can't go inside its transaction, named by their leading words; the
// server test holds each named one against the server itself.
TEST(StatementEffects, StatementsOutsideATransaction) {
    struct case_t {
        engine_t engine;
        std::vector<std::string> statements;
        std::vector<std::string> named;  // "index:what"
    };
    const case_t cases[] = {
        {POSTGRES,
         {"ALTER TABLE t ADD c int;", "create index concurrently ix on t (c);"},
         {"1:CREATE INDEX CONCURRENTLY"}},
        {POSTGRES, {"CREATE UNIQUE INDEX CONCURRENTLY ix ON t (c);"}, {"0:CREATE UNIQUE INDEX CONCURRENTLY"}},
        {POSTGRES, {"CREATE INDEX ix ON t (c);", "DROP INDEX ix;", "CREATE INDEX \"concurrently\" ON t (c);"}, {}},
        {POSTGRES,
         {"DROP INDEX CONCURRENTLY ix;", "VACUUM t;", "vacuum;", "ALTER SYSTEM SET work_mem = '8MB';"},
         {"0:DROP INDEX CONCURRENTLY", "1:VACUUM", "2:VACUUM", "3:ALTER SYSTEM"}},
        {POSTGRES,
         {"CREATE DATABASE d;", "DROP DATABASE d;", "CLUSTER;", "CLUSTER t USING ix;"},
         {"0:CREATE DATABASE", "1:DROP DATABASE", "2:CLUSTER"}},
        {POSTGRES,
         {"REINDEX TABLE CONCURRENTLY t;", "REINDEX TABLE t;", "REINDEX DATABASE d;"},
         {"0:REINDEX CONCURRENTLY", "2:REINDEX DATABASE"}},
        // A new enum value is refused only where a later statement of the transaction uses it.
        {POSTGRES, {"ALTER TYPE mood ADD VALUE 'meh';", "ALTER TABLE t ADD m mood;"}, {}},
        {POSTGRES,
         {"ALTER TYPE mood ADD VALUE IF NOT EXISTS 'meh';", "UPDATE t SET m = 'meh';"},
         {"0:ALTER TYPE ADD VALUE"}},
        {SQLITE,
         {"ALTER TABLE t ADD c int;", "VACUUM;", "ATTACH 'x.db' AS x;", "PRAGMA journal_mode = WAL;"},
         {"1:VACUUM", "2:ATTACH", "3:PRAGMA journal_mode"}},
        // The foreign-key setting is run around the transaction when it comes first or last only.
        {SQLITE, {"PRAGMA foreign_keys = OFF;", "DROP TABLE t;", "PRAGMA foreign_keys = ON;"}, {}},
        {SQLITE,
         {"ALTER TABLE t ADD c int;", "PRAGMA foreign_keys = OFF;", "DROP TABLE t;"},
         {"1:PRAGMA foreign_keys"}},
        // Every spelling SQLite takes is known, a value it reads by no rule too; a read is not.
        {SQLITE,
         {"PRAGMA \"main\".journal_mode = WAL;", "PRAGMA main.foreign_keys = OFF;", "PRAGMA foreign_keys(0);",
          "PRAGMA 'foreign_keys' = 'off';", "PRAGMA [foreign_keys] = banana;", "PRAGMA foreign_keys;",
          "PRAGMA `journal_mode`;", "DROP TABLE t;"},
         {"0:PRAGMA journal_mode", "1:PRAGMA foreign_keys", "2:PRAGMA foreign_keys", "3:PRAGMA foreign_keys",
          "4:PRAGMA foreign_keys", "6:PRAGMA journal_mode"}},
        {MSSQL,
         {"ALTER TABLE t ADD c int;", "ALTER DATABASE d SET RECOVERY SIMPLE;", "BACKUP DATABASE d TO DISK = 'x';"},
         {"1:ALTER DATABASE", "2:BACKUP"}},
        // MariaDB's DDL commits by itself: there is no transaction to be outside of.
        {MARIADB, {"ALTER TABLE t ADD c int;", "CREATE DATABASE d;"}, {}},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.statements.front());
        std::vector<std::string> named;
        for (const outside_transaction_t& o :
             outside_transaction_statements(c.engine, c.statements, rules_of(c.engine)))
            named.push_back(std::to_string(o.statement) + ":" + o.what);
        EXPECT_EQ(named, c.named);
    }
    EXPECT_FALSE(p_transactional_ddl(MARIADB));
    EXPECT_FALSE(p_transactional_ddl(MYSQL));
    for (engine_t e : {POSTGRES, MSSQL, SQLITE}) EXPECT_TRUE(p_transactional_ddl(e));
}

// PostgreSQL's statements are read as its grammar takes them: keywords are bare words in any
// case, quoted names are names (never keywords), option lists are options, strings are compared
// by value. Each plan is run in order as one transaction; "" names nothing. The server test holds
// the same forms against the server itself.
TEST(StatementEffects, PostgresStatementsOutsideATransactionInAnySpelling) {
    struct case_t {
        std::vector<std::string> statements;
        std::string named;  // "index:what" of the one statement named, or ""
    };
    const std::string DETACH = "0:ALTER TABLE DETACH PARTITION CONCURRENTLY";
    const std::string REINDEX = "0:REINDEX CONCURRENTLY";
    const std::string MOVE = "0:ALTER DATABASE SET TABLESPACE";
    const std::string ENUM = "0:ALTER TYPE ADD VALUE";
    const case_t cases[] = {
        // Detaching a partition concurrently, wherever the names are quoted or qualified.
        {{"ALTER TABLE m DETACH PARTITION m2 CONCURRENTLY"}, DETACH},
        {{"alter table if exists \"public\".\"m\" detach partition public.\"m2\" concurrently;"}, DETACH},
        {{"ALTER TABLE ONLY m /* now */ DETACH\n PARTITION U&\"m\\0032\" CONCURRENTLY"}, DETACH},
        {{"ALTER TABLE m DETACH PARTITION m2"}, ""},
        {{"ALTER TABLE m DETACH PARTITION m2 FINALIZE"}, ""},
        {{"ALTER TABLE m DETACH PARTITION \"concurrently\""}, ""},
        // REINDEX: CONCURRENTLY after the kind or as an option, in any form the option takes.
        {{"REINDEX (VERBOSE) TABLE CONCURRENTLY t"}, REINDEX},
        {{"REINDEX (CONCURRENTLY) TABLE t"}, REINDEX},
        {{"reindex ( verbose , concurrently true ) index ix"}, REINDEX},
        {{"REINDEX (CONCURRENTLY 'on', TABLESPACE pg_default) TABLE t"}, REINDEX},
        {{"REINDEX (\"concurrently\" 1) TABLE \"T\""}, REINDEX},
        {{"REINDEX (CONCURRENTLY false) TABLE t"}, ""},
        // The option's value as the server reads a boolean: integers by value, words in any case.
        {{"REINDEX (concurrently 00) INDEX ix_a"}, ""},
        {{"REINDEX (CONCURRENTLY -0) INDEX ix_a"}, ""},
        {{"REINDEX (CONCURRENTLY = 000) INDEX ix_a"}, ""},
        {{"REINDEX (CONCURRENTLY 'Off') INDEX ix_a"}, ""},
        {{"REINDEX (CONCURRENTLY \"false\") INDEX ix_a"}, ""},
        {{"REINDEX (CONCURRENTLY 001) INDEX ix_a"}, REINDEX},
        {{"REINDEX (CONCURRENTLY +1) INDEX ix_a"}, REINDEX},
        {{"REINDEX (CONCURRENTLY ON) INDEX ix_a"}, REINDEX},
        {{"REINDEX (VERBOSE, CONCURRENTLY OFF) TABLE t"}, ""},
        {{"REINDEX (VERBOSE) TABLE \"concurrently\""}, ""},
        {{"REINDEX TABLE t"}, ""},
        {{"REINDEX (VERBOSE) SCHEMA public"}, "0:REINDEX SCHEMA"},
        {{"REINDEX SYSTEM d"}, "0:REINDEX SYSTEM"},
        // Moving a database: the name may be quoted; a setting named like it is no move.
        {{"ALTER DATABASE \"d\" SET TABLESPACE x"}, MOVE},
        {{"alter database U&\"\\0064\" set tablespace \"x\""}, MOVE},
        {{"ALTER DATABASE d SET search_path TO x"}, ""},
        {{"ALTER DATABASE \"tablespace\" RENAME TO x"}, ""},
        // A new enum value used later in the transaction, in any string form.
        {{"ALTER TYPE mood ADD VALUE 'v'", "INSERT INTO t VALUES (E'v')"}, ENUM},
        {{"ALTER TYPE mood ADD VALUE 'v'", "INSERT INTO t VALUES (U&'\\0076')"}, ENUM},
        {{"ALTER TYPE mood ADD VALUE 'v'", "INSERT INTO t VALUES (U&'!0076' UESCAPE '!')"}, ENUM},
        {{"ALTER TYPE mood ADD VALUE 'v'", "INSERT INTO t VALUES ($$v$$)"}, ENUM},
        {{"ALTER TYPE mood ADD VALUE 'v'", "UPDATE t SET m = $q$v$q$::mood"}, ENUM},
        {{"ALTER TYPE \"public\".\"mood\" ADD VALUE IF NOT EXISTS E'\\x76' BEFORE 'w'", "SELECT 'v'::mood"}, ENUM},
        {{"ALTER TYPE mood ADD VALUE $$it's$$", "INSERT INTO t VALUES ('it''s')"}, ENUM},
        // A string this reading can't tell may be the value.
        {{"ALTER TYPE mood ADD VALUE 'v'", "INSERT INTO t VALUES (E'\\u0076')"}, ENUM},
        {{"ALTER TYPE mood ADD VALUE 'v'", "INSERT INTO t VALUES ('w', U&'\\0077')"}, ""},
        {{"ALTER TYPE mood ADD VALUE 'v'", "ALTER TABLE t ADD m mood"}, ""},
        {{"INSERT INTO t VALUES ('v')", "ALTER TYPE mood ADD VALUE 'v'"}, ""},
        {{"ALTER TYPE mood RENAME VALUE 'w' TO 'v'", "INSERT INTO t VALUES ('v')"}, ""},
        // Session and prepared-transaction statements.
        {{"DISCARD ALL"}, "0:DISCARD ALL"},
        {{"discard  all;"}, "0:DISCARD ALL"},
        {{"DISCARD PLANS"}, ""},
        {{"COMMIT PREPARED 'g'"}, "0:COMMIT PREPARED"},
        {{"rollback prepared $$g$$"}, "0:ROLLBACK PREPARED"},
        // CLUSTER of a named table runs in a transaction; without one it can't.
        {{"CLUSTER \"t\" USING ix"}, ""},
        {{"CLUSTER VERBOSE t USING ix"}, ""},
        {{"CLUSTER (VERBOSE) \"t\""}, ""},
        {{"CLUSTER ix ON t"}, ""},
        {{"CLUSTER"}, "0:CLUSTER"},
        {{"cluster verbose;"}, "0:CLUSTER"},
        {{"/* first */ VACUUM (ANALYZE) t"}, "0:VACUUM"},
        {{"ANALYZE t"}, ""},
        // A subscription makes a replication slot unless told not to.
        {{"CREATE SUBSCRIPTION s CONNECTION 'dbname=d' PUBLICATION p"}, "0:CREATE SUBSCRIPTION"},
        {{"CREATE SUBSCRIPTION s CONNECTION 'dbname=d' PUBLICATION p WITH (connect = false)"}, ""},
        {{"CREATE SUBSCRIPTION s CONNECTION 'dbname=d' PUBLICATION p WITH (create_slot = 'off')"}, ""},
        {{"ALTER SUBSCRIPTION s REFRESH PUBLICATION"}, "0:ALTER SUBSCRIPTION REFRESH"},
        {{"ALTER SUBSCRIPTION s ADD PUBLICATION p"}, "0:ALTER SUBSCRIPTION ADD PUBLICATION"},
        {{"ALTER SUBSCRIPTION s SET PUBLICATION p WITH (refresh = false)"}, ""},
        {{"ALTER SUBSCRIPTION s ENABLE"}, ""},
        // Quoted keywords are names.
        {{"\"VACUUM\""}, ""},
        {{"CREATE INDEX \"CONCURRENTLY\" ON t (c)"}, ""},
        {{"CREATE DATABASE \"d\" TEMPLATE template0"}, "0:CREATE DATABASE"},
        {{"DROP TABLESPACE IF EXISTS x"}, "0:DROP TABLESPACE"},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.statements.back());
        std::string named;
        for (const outside_transaction_t& o :
             outside_transaction_statements(POSTGRES, c.statements, rules_of(POSTGRES)))
            named += (named.empty() ? "" : " ") + std::to_string(o.statement) + ":" + o.what;
        EXPECT_EQ(named, c.named);
    }
}

TEST(StatementEffects, RefusedInsideATransaction) {
    const sql_rules_t rules = rules_of(POSTGRES);
    EXPECT_TRUE(p_refused_in_transaction(POSTGRES, error_result(0, "25001"), "VACUUM", rules));
    EXPECT_TRUE(p_refused_in_transaction(POSTGRES, error_result(0, "55P04"), "INSERT INTO t VALUES ('v')", rules));
    EXPECT_FALSE(p_refused_in_transaction(POSTGRES, error_result(0, "42P01"), "VACUUM", rules));
    EXPECT_FALSE(p_refused_in_transaction(POSTGRES, ok_result(), "VACUUM", rules));
    for (engine_t e : {MARIADB, MSSQL, SQLITE})
        EXPECT_FALSE(p_refused_in_transaction(e, error_result(0, "25001"), "VACUUM", rules_of(e)));
    // The server refuses a SET of the transaction's characteristics after its first query with the
    // same code; run alone it would set nothing, so it is no statement to run outside.
    const std::pair<std::string, bool> statements[] = {
        {"SET TRANSACTION ISOLATION LEVEL SERIALIZABLE", false},
        {"set local transaction read write", false},
        {"SET SESSION TRANSACTION DEFERRABLE", false},
        {"SET TRANSACTION SNAPSHOT '00000003-0000001B-1'", false},
        {"SET transaction_isolation = 'serializable'", false},
        {"set LOCAL \"transaction_read_only\" TO off", false},
        {"SET SESSION CHARACTERISTICS AS TRANSACTION ISOLATION LEVEL SERIALIZABLE", true},
        {"SET \"TRANSACTION\" = 1", true},
        {"ALTER DATABASE d SET TABLESPACE x", true},
    };
    for (const auto& [statement, refused] : statements)
        EXPECT_EQ(p_refused_in_transaction(POSTGRES, error_result(0, "25001"), statement, rules), refused) << statement;
}

TEST(StatementEffects, CallsStoredFunction) {
    struct case_t {
        engine_t engine;
        const char* sql;
        std::vector<std::string> functions;
        bool calls;
    };
    const case_t cases[] = {
        {MARIADB, "SELECT f(1)", {"F"}, true},
        {MARIADB, "SELECT f(1)", {"g"}, false},
        {MARIADB, "SELECT ff(1)", {"f"}, false},
        {MARIADB, "SELECT db.f(1)", {}, true},
        {MARIADB, "SELECT COUNT(*) FROM t", {}, false},
        {MARIADB, "SELECT COUNT(*) FROM t", {"count"}, true},
        {MARIADB, "SELECT `my f`(1)", {"MY F"}, true},
        {MARIADB, "SELECT 'f(1)' -- f(2)", {"f"}, false},
        {MARIADB, "SELECT f (1)", {"f"}, true},  // blanks between the name and "(" are no matter
        {MARIADB, "SELECT f", {"f"}, false},
        {POSTGRES, "SELECT \"F\"(1)", {"f"}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(calls_stored_function(c.sql, rules_of(c.engine), c.functions), c.calls) << c.sql;
}

TEST(StatementEffects, MayHaveEffects) {
    struct case_t {
        engine_t engine;
        const char* sql;
        bool effects;
    };
    const std::vector<std::string> functions = {"bump"};
    const case_t cases[] = {
        {MARIADB, "INSERT INTO t VALUES (1)", true},
        {SQLITE, "INSERT INTO t VALUES (1)", true},
        {MARIADB, "SELECT * FROM t", false},
        {MARIADB, "SELECT bump(1)", true},
        {MARIADB, "SELECT count(*) FROM t", false},
        {MARIADB, "SELECT * FROM t FOR UPDATE", true},
        {MARIADB, "EXPLAIN SELECT bump(1)", false},
        {MARIADB, "EXPLAIN SELECT * FROM t", false},
        {MARIADB, "EXPLAIN ANALYZE SELECT * FROM t", true},  // ANALYZE is a write word
        {MSSQL, "SELECT dbo.bump(1)", false},
        {SQLITE, "SELECT bump(1)", false},
        {POSTGRES, "SELECT a, b FROM t WHERE a IN (1, 2) AND b = ANY (ARRAY[1]) ORDER BY (a)", false},
        {POSTGRES, "SELECT CAST(a AS numeric(10, 2)), coalesce(a, 0), 'x'::varchar(3) FROM t", false},
        {POSTGRES, "WITH c AS (SELECT 1) SELECT * FROM c WHERE EXISTS (SELECT 1)", false},
        {POSTGRES, "SELECT count(*) FROM t", true},  // any function may write
        {POSTGRES, "SELECT nextval('s')", true},
        {POSTGRES, "SELECT \"f\"(1)", true},
        {POSTGRES, "SELECT * FROM t FOR SHARE", true},
        {POSTGRES, "SELECT * FROM t FOR KEY SHARE", true},
        {POSTGRES, "SELECT * FROM t FOR NO KEY UPDATE", true},
        {POSTGRES, "SELECT 'count(1)' AS \"for share\"", false},
        {POSTGRES, "EXPLAIN SELECT count(*) FROM t", false},
        {POSTGRES, "EXPLAIN (FORMAT JSON) SELECT 1", false},
        {POSTGRES, "SHOW search_path", false},
        {POSTGRES, "DELETE FROM t", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(may_have_effects(c.engine, c.sql, rules_of(c.engine), functions), c.effects)
            << ENGINES[c.engine].key << ": " << c.sql;
    EXPECT_TRUE(reads_without_effects("SELECT 1", rules_of(POSTGRES)));
    EXPECT_FALSE(reads_without_effects("UPDATE t SET a = 1", rules_of(POSTGRES)));
}

}  // namespace dialect_transactions_test
