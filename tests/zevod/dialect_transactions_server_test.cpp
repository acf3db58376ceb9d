// The real servers judge the transaction bookkeeping: after each of a series of batches (failing
// ones among them) the held list that xa_prepared_after keeps must equal what XA RECOVER
// (MariaDB) or pg_prepared_xacts (PostgreSQL) shows; an EXPLAIN ANALYZE form that
// explain_runs_effects calls harmless must leave a table's rows alone, and one it flags must
// really change them.
//
// Until our own network engines stand, the batches go through the servers' command-line clients,
// one statement per line, stopping at the first error as a batch does; the results the bookkeeping
// reads are made from what the client reports (which statements ran, the failing one's error
// number and SQLSTATE).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "support/servers.h"
#include "zevod/dialect.h"
#include "zevod/dialect_explain.h"
#include "zevod/dialect_transactions.h"

using namespace zevod;
using enum engine_t;

namespace dialect_transactions_server_test {

// A tag that keeps this run's ids and tables apart from other tests on the shared servers.
std::string run_tag() {
    return "v" + std::to_string(getpid());
}

std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

std::string hex_upper(std::string_view bytes) {
    std::string out;
    for (char c : bytes) {
        out += "0123456789ABCDEF"[(uint8_t)c >> 4];
        out += "0123456789ABCDEF"[(uint8_t)c & 15];
    }
    return out;
}

// The batch's results as our engines report them: one per statement that ran, the last an ERROR
// when the client stopped at an error (reported on line `line`, from 1, with code and SQLSTATE).
struct client_error_t {
    bool failed = false;
    int64_t line = 0;
    int64_t code = 0;
    std::string state;
};

std::vector<result_t> results_of(size_t statements, const client_error_t& error) {
    std::vector<result_t> out;
    const size_t ran = error.failed ? (size_t)error.line : statements;
    for (size_t i = 0; i < ran; i++) {
        result_t r;
        r.kind = result_kind_t::OK;
        if (error.failed && i + 1 == ran) {
            set_result_error(r, error.code, "refused");
            r.error_state = error.state;
        }
        out.push_back(std::move(r));
    }
    return out;
}

// "ERROR 1397 (XAE04) at line 3: XAER_NOTA: Unknown XID"
client_error_t mariadb_error(const test::oracle_result_t& r) {
    client_error_t e;
    if (r.ok) return e;
    char state[16] = {};
    long code = 0, line = 0;
    const size_t at = r.error.find("ERROR ");
    if (at != std::string::npos &&
        std::sscanf(r.error.c_str() + at, "ERROR %ld (%15[^)]) at line %ld", &code, state, &line) == 3) {
        e = {true, line, code, state};
    } else {
        ADD_FAILURE() << "unreadable client error: " << r.error;
    }
    return e;
}

// psql reading its standard input names no line: each statement is followed by an echoed marker,
// so the markers count the statements that ran. With verbose errors the error reads
// "ERROR:  42710: transaction identifier ... is already in use".
std::string postgres_input(const std::vector<std::string>& statements) {
    std::string out = "\\set VERBOSITY verbose\n";
    for (const auto& s : statements) out += s + ";\n\\echo @ran\n";
    return out;
}

client_error_t postgres_error(const test::oracle_result_t& r) {
    client_error_t e;
    if (r.ok) return e;
    int64_t ran = 0;
    for (const auto& row : r.rows) ran += row.size() == 1 && row[0] == "@ran";
    char state[16] = {};
    const size_t at = r.error.find("ERROR:  ");
    if (at != std::string::npos && std::sscanf(r.error.c_str() + at, "ERROR:  %5[0-9A-Z]", state) == 1)
        return {true, ran + 1, 0, state};
    ADD_FAILURE() << "unreadable client error: " << r.error;
    return e;
}

std::string joined(const std::vector<std::string>& statements) {
    std::string out;
    for (const auto& s : statements) out += s + ";\n";
    return out;
}

// ---------------------------------------------------------------------------------------------
// MariaDB: XA branches
// ---------------------------------------------------------------------------------------------

// The prepared branches whose gtrid starts with `prefix`, in the normalised xid form.
std::vector<std::string> mariadb_recovered(const test::server_login_t& login, const std::string& prefix) {
    auto r = test::mariadb(login, "XA RECOVER;\n");
    EXPECT_TRUE(r.ok) << r.error;
    std::vector<std::string> out;
    for (const auto& row : r.rows) {
        if (row.size() != 4) continue;
        const size_t gtrid_length = std::stoul(row[1]), bqual_length = std::stoul(row[2]);
        const std::string& data = row[3];
        if (data.compare(0, prefix.size(), prefix) != 0 || data.size() != gtrid_length + bqual_length) continue;
        out.push_back("X'" + hex_upper(data.substr(0, gtrid_length)) + "',X'" + hex_upper(data.substr(gtrid_length)) +
                      "'," + row[0]);
    }
    return out;
}

void mariadb_roll_back_all(const test::server_login_t& login, const std::string& prefix) {
    for (const std::string& xid : mariadb_recovered(login, prefix))
        test::mariadb(login, xa_end_sql(MARIADB, xid, false) + ";\n");
}

TEST(XaHeldList, MariadbMatchesXaRecover) {
    const auto login = test::mariadb_login();
    const std::string tag = run_tag(), table = "xa_" + tag;
    const sql_rules_t& rules = ENGINES[MARIADB].rules;
    ASSERT_TRUE(test::mariadb(login, "CREATE TABLE " + table + " (a INT) ENGINE=InnoDB;\n").ok);
    auto branch = [&](std::string name) { return "'" + tag + name + "'"; };
    auto write = "INSERT INTO " + table + " VALUES (1)";

    struct batch_t {
        const char* what;
        std::vector<std::string> statements;
    };
    const batch_t batches[] = {
        {"prepare a", {"XA START " + branch("a"), write, "XA END " + branch("a"), "XA PREPARE " + branch("a")}},
        {"prepare b with a bqual and format",
         {"XA START " + branch("b") + ",'q',7", write, "XA END " + branch("b") + ",'q',7",
          "XA PREPARE " + branch("b") + ",'q',7"}},
        {"start a branch that is prepared (refused)", {"XA START " + branch("a"), write}},
        {"prepare a branch still active (refused)", {"XA START " + branch("c"), write, "XA PREPARE " + branch("c")}},
        {"commit a", {"XA COMMIT " + branch("a")}},
        {"commit a again: unknown", {"XA COMMIT " + branch("a")}},
        {"roll back an id never prepared", {"XA ROLLBACK " + branch("zz")}},
        {"prepare d, then a failing statement",
         {"XA START " + branch("d"), write, "XA END " + branch("d"), "XA PREPARE " + branch("d"),
          "SELECT * FROM no_such_table_" + tag}},
        {"a failure before the prepare",
         {"XA START " + branch("e"), "SELECT * FROM no_such_table_" + tag, "XA END " + branch("e"),
          "XA PREPARE " + branch("e")}},
        {"roll back b written another way, then fail",
         {"SELECT 1", "XA ROLLBACK X'" + hex_upper(tag + "b") + "', _latin1 'q', 7", "SELECT * FROM no_such_" + tag}},
        {"commit d in one phase (refused: it is prepared)", {"XA COMMIT " + branch("d") + " ONE PHASE"}},
        {"roll back d", {"XA ROLLBACK " + branch("d")}},
    };
    std::vector<std::string> held;
    for (const auto& batch : batches) {
        const auto r = test::mariadb(login, joined(batch.statements));
        const auto results = results_of(batch.statements.size(), mariadb_error(r));
        std::string text = joined(batch.statements);
        const xa_held_t after = xa_prepared_after(MARIADB, held, text, rules, results);
        held = after.held;
        EXPECT_TRUE(after.saw_xa) << batch.what;
        EXPECT_EQ(sorted(held), sorted(mariadb_recovered(login, tag))) << batch.what << "\n" << r.error;
    }
    mariadb_roll_back_all(login, tag);
    test::mariadb(login, "DROP TABLE " + table + ";\n");
}

// ---------------------------------------------------------------------------------------------
// PostgreSQL: prepared transactions
// ---------------------------------------------------------------------------------------------

// The prepared transactions of this database whose gid starts with `prefix`, as literals.
std::vector<std::string> postgres_prepared(const test::server_login_t& login, const std::string& prefix) {
    auto r = test::psql(login, "SELECT gid FROM pg_prepared_xacts WHERE gid LIKE '" + prefix + "%';\n");
    EXPECT_TRUE(r.ok) << r.error;
    std::vector<std::string> out;
    for (const auto& row : r.rows) out.push_back(quote_string(POSTGRES, row[0]));
    return out;
}

void postgres_roll_back_all(const test::server_login_t& login, const std::string& prefix) {
    for (const std::string& gid : postgres_prepared(login, prefix))
        test::psql(login, xa_end_sql(POSTGRES, gid, false) + ";\n");
}

TEST(XaHeldList, PostgresMatchesPgPreparedXacts) {
    const auto login = test::postgres_login();
    const std::string tag = run_tag(), table = "xa_" + tag;
    const std::string other = "o" + tag;  // another session's transactions, never in our list
    const sql_rules_t& rules = ENGINES[POSTGRES].rules;
    ASSERT_TRUE(test::psql(login, "CREATE TABLE " + table + " (a int);\n").ok);
    auto gid = [&](std::string name) { return "'" + tag + name + "'"; };
    const std::string write = "INSERT INTO " + table + " VALUES (1)";

    struct batch_t {
        const char* what;
        std::vector<std::string> statements;
        bool exact;          // false: the list may name a gid that was never prepared until the server is asked
        std::string before;  // run first by another session
    };
    const batch_t batches[] = {
        {"prepare g1", {"BEGIN", write, "PREPARE TRANSACTION " + gid("g1")}, true, ""},
        {"prepare g2, written with dollars", {"BEGIN", write, "PREPARE TRANSACTION $x$" + tag + "g2$x$"}, true, ""},
        {"a duplicate id", {"BEGIN", write, "PREPARE TRANSACTION " + gid("g1")}, true, ""},
        {"an id another session holds", {"BEGIN", write, "PREPARE TRANSACTION '" + other + "'"}, true, ""},
        {"commit g1", {"COMMIT PREPARED " + gid("g1")}, true, ""},
        {"an unknown id", {"ROLLBACK PREPARED " + gid("g1")}, true, ""},
        {"g2 ended by another session first", {"COMMIT PREPARED " + gid("g2")}, true, "COMMIT PREPARED " + gid("g2")},
        {"prepare outside a transaction block (nothing is prepared)", {"PREPARE TRANSACTION " + gid("g4")}, false, ""},
        {"a failure before the prepare", {"BEGIN", "SELECT 1/0", "PREPARE TRANSACTION " + gid("g5")}, false, ""},
        {"prepare g6", {"BEGIN", write, "PREPARE TRANSACTION " + gid("g6")}, true, ""},
        {"roll back g6", {"ROLLBACK PREPARED " + gid("g6")}, true, ""},
    };
    // Another session's transaction, prepared before the series.
    ASSERT_TRUE(test::psql(login, "BEGIN;\n" + write + ";\nPREPARE TRANSACTION '" + other + "';\n").ok);

    std::vector<std::string> held;
    for (const auto& batch : batches) {
        if (!batch.before.empty()) {
            ASSERT_TRUE(test::psql(login, batch.before + ";\n").ok);
        }
        const auto r = test::psql(login, postgres_input(batch.statements));
        const auto results = results_of(batch.statements.size(), postgres_error(r));
        const xa_held_t after = xa_prepared_after(POSTGRES, held, joined(batch.statements), rules, results);
        EXPECT_TRUE(after.saw_xa) << batch.what;
        const auto server = sorted(postgres_prepared(login, tag));
        if (batch.exact) {
            EXPECT_EQ(sorted(after.held), server) << batch.what << "\n" << r.error;
        }

        // The worker asks which held ids still exist; that answer is the server's list.
        held.clear();
        const std::string ask = prepared_held_sql(POSTGRES, after.held);
        if (!ask.empty()) {
            const auto exist = test::psql(login, ask + ";\n");
            ASSERT_TRUE(exist.ok) << exist.error;
            for (const auto& row : exist.rows) held.push_back(quote_string(POSTGRES, row[0]));
        }
        for (const auto& id : server)
            EXPECT_NE(std::find(after.held.begin(), after.held.end(), id), after.held.end())
                << batch.what << ": the list lost " << id;
        EXPECT_EQ(sorted(held), server) << batch.what;
    }
    postgres_roll_back_all(login, tag);
    postgres_roll_back_all(login, other);
    test::psql(login, "DROP TABLE " + table + ";\n");
}

// ---------------------------------------------------------------------------------------------
// EXPLAIN ANALYZE on PostgreSQL
// ---------------------------------------------------------------------------------------------

TEST(ExplainRunsEffects, PostgresAnalyzeReallyDeletes) {
    const auto login = test::postgres_login();
    const std::string table = "explain_" + run_tag();
    ASSERT_TRUE(test::psql(login, "CREATE TABLE " + table + " AS SELECT generate_series(1, 3) AS a;\n").ok);
    const std::string del = "DELETE FROM " + table;
    struct case_t {
        std::string statement;
        bool runs_effects;
    };
    const case_t cases[] = {
        {"ANALYZE " + del, true},
        {"ANALYZE VERBOSE " + del, true},
        {"(ANALYZE, COSTS OFF) " + del, true},
        {"(ANALYZE true, FORMAT JSON) " + del + " WHERE a > 0", true},
        {"(COSTS OFF) " + del, false},
        {del, false},
        {"ANALYZE SELECT * FROM " + table, false},
        {"VERBOSE " + del, false},
    };
    const std::vector<std::string> no_functions;
    for (const auto& c : cases) {
        const std::vector<std::string_view> one = {c.statement};
        ASSERT_EQ(explain_refusal(POSTGRES, one, ENGINES[POSTGRES].rules), "");
        const bool flagged = explain_runs_effects(POSTGRES, one, ENGINES[POSTGRES].rules, no_functions);
        EXPECT_EQ(flagged, c.runs_effects) << c.statement;
        const explain_texts_t texts = explain_sql(POSTGRES, one);
        ASSERT_EQ(texts.statements.size(), 1u);
        const auto r = test::psql(
            login, "BEGIN;\n" + texts.statements[0] + ";\nSELECT 'rows', count(*) FROM " + table + ";\nROLLBACK;\n");
        ASSERT_TRUE(r.ok) << c.statement << ": " << r.error;
        std::string count;
        for (const auto& row : r.rows)
            if (row.size() == 2 && row[0] == "rows") count = row[1];
        EXPECT_EQ(count, flagged ? "0" : "3") << texts.statements[0];
    }
    test::psql(login, "DROP TABLE " + table + ";\n");
}

// ---------------------------------------------------------------------------------------------
// PostgreSQL: statements that can't run inside a transaction block
// ---------------------------------------------------------------------------------------------

// Each plan runs inside BEGIN … ROLLBACK: the server refuses it (25001, or 55P04 for a new enum
// value used in the same transaction) exactly where outside_transaction_statements names a
// statement, and for 25001 at the statement named. The forms marked as the server's call are
// ones no text can tell (the table is partitioned): named nowhere, refused by the server, which
// the schema tab then takes as its reason to offer running one statement at a time.
TEST(OutsideTransaction, PostgresRefusesExactlyWhatIsNamed) {
    const auto login = test::postgres_login();
    const std::string tag = run_tag();
    auto n = [&](std::string name) { return name + "_" + tag; };
    const std::string m = n("m"), m2 = n("m2"), t = n("t"), ix = n("ix"), mood = n("mood"), e = n("e"), d = n("d"),
                      x = n("x");
    auto cleanup = [&] {
        test::psql(login, "DROP TABLE IF EXISTS " + m + ", " + t + ", " + e + ";\nDROP TYPE IF EXISTS " + mood +
                              ";\nDROP DATABASE IF EXISTS " + d + ";\nDROP TABLESPACE IF EXISTS " + x + ";\n");
    };
    cleanup();
    const auto made = test::psql(
        login, "CREATE TABLE " + m + " (a int) PARTITION BY RANGE (a);\nCREATE TABLE " + m2 + " PARTITION OF " + m +
                   " FOR VALUES FROM (0) TO (10);\nCREATE INDEX " + n("mix") + " ON " + m + " (a);\nCREATE TABLE " + t +
                   " (a int);\nCREATE INDEX " + ix + " ON " + t + " (a);\nCREATE TYPE " + mood +
                   " AS ENUM ('w');\nCREATE TABLE " + e + " (v " + mood + ");\nCREATE DATABASE " + d +
                   ";\nSET allow_in_place_tablespaces = on;\nCREATE TABLESPACE " + x + " LOCATION '';\n");
    ASSERT_TRUE(made.ok) << made.error;

    struct case_t {
        std::vector<std::string> statements;
        bool server_call = false;  // refused though nothing is named
    };
    const std::string add = "ALTER TYPE " + mood + " ADD VALUE 'v'", insert = "INSERT INTO " + e + " VALUES ";
    const case_t cases[] = {
        {{"ALTER TABLE " + m + " DETACH PARTITION " + m2 + " CONCURRENTLY"}},
        {{"ALTER TABLE \"" + m + "\" DETACH PARTITION public.\"" + m2 + "\" CONCURRENTLY"}},
        {{"ALTER TABLE " + m + " DETACH PARTITION " + m2}},
        {{"REINDEX (VERBOSE) TABLE CONCURRENTLY " + t}},
        {{"REINDEX (CONCURRENTLY) TABLE " + t}},
        {{"REINDEX (VERBOSE, CONCURRENTLY true) TABLE \"" + t + "\""}},
        {{"REINDEX (CONCURRENTLY 'off') TABLE " + t}},
        {{"REINDEX (concurrently 00) INDEX " + ix}},
        {{"REINDEX (CONCURRENTLY -0) INDEX " + ix}},
        {{"REINDEX (CONCURRENTLY 001) INDEX " + ix}},
        {{"REINDEX (VERBOSE) TABLE " + t}},
        {{"REINDEX SCHEMA public"}},
        {{"ALTER DATABASE \"" + d + "\" SET TABLESPACE " + x}},
        {{"ALTER DATABASE " + d + " SET search_path TO public"}},
        {{add, insert + "(E'v')"}},
        {{add, insert + "(U&'\\0076')"}},
        {{add, insert + "($$v$$)"}},
        {{add, "SELECT 'v'::" + mood}},
        {{add, insert + "('w')"}},
        {{"DISCARD ALL"}},
        {{"DISCARD PLANS"}},
        {{"COMMIT PREPARED '" + tag + "none'"}},
        {{"ROLLBACK PREPARED '" + tag + "none'"}},
        {{"CLUSTER \"" + t + "\" USING " + ix}},
        {{"CLUSTER VERBOSE"}},
        {{"VACUUM (ANALYZE) " + t}},
        {{"ANALYZE " + t}},
        {{"CREATE INDEX CONCURRENTLY ON " + t + " (a)"}},
        {{"CREATE INDEX \"concurrently\" ON " + t + " (a)"}},
        {{"DROP INDEX CONCURRENTLY " + ix}},
        {{"CLUSTER " + m + " USING " + n("mix")}, true},
        {{"REINDEX TABLE " + m}, true},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.statements.back());
        const std::vector<outside_transaction_t> named =
            outside_transaction_statements(POSTGRES, c.statements, ENGINES[POSTGRES].rules);
        std::vector<std::string> block = {"BEGIN"};
        block.insert(block.end(), c.statements.begin(), c.statements.end());
        block.push_back("ROLLBACK");
        const auto r = test::psql(login, postgres_input(block));
        const client_error_t error = postgres_error(r);
        const bool refused = error.failed && (error.state == "25001" || error.state == "55P04");
        EXPECT_TRUE(!error.failed || refused) << r.error;
        EXPECT_EQ(refused, !named.empty() || c.server_call) << r.error;
        if (c.server_call) EXPECT_TRUE(named.empty()) << named[0].what;
        // The statement refused is the one named (the enum value's statement is refused at its use).
        if (refused && !named.empty() && error.state == "25001")
            EXPECT_EQ(error.line - 2, named[0].statement) << r.error;
    }
    // A SET TRANSACTION after the transaction's first query is refused with the same code, but it
    // would set nothing run alone: no statement to run outside the transaction.
    for (const std::string set :
         {"SET TRANSACTION ISOLATION LEVEL SERIALIZABLE", "SET transaction_isolation = 'serializable'"}) {
        const auto r = test::psql(login, postgres_input({"BEGIN", "SELECT 1", set, "ROLLBACK"}));
        const client_error_t error = postgres_error(r);
        EXPECT_EQ(error.state, "25001") << r.error;
        result_t refusal;
        set_result_error(refusal, error.code, "refused");
        refusal.error_state = error.state;
        EXPECT_FALSE(p_refused_in_transaction(POSTGRES, refusal, set, ENGINES[POSTGRES].rules)) << set;
    }
    cleanup();
}

}  // namespace dialect_transactions_server_test
