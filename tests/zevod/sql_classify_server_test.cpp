// Real servers judge the classifiers:
//   - MariaDB: for each statement of a corpus run after "BEGIN; INSERT ...;", whether the server
//     committed the transaction by itself (the row it inserted survives a ROLLBACK) agrees with
//     mariadb_commits_implicitly;
//   - read-only sessions (MariaDB SET SESSION TRANSACTION READ ONLY, PostgreSQL
//     default_transaction_read_only): no statement that is_read_query accepts is refused as a write;
//   - XA and prepared-transaction ids: two spellings name the same branch on the server exactly
//     when their normalised texts are equal, and the re-quoted PostgreSQL id commits the
//     transaction that the original spelling prepared;
//   - respellings (sql_respell.h): what the server parses as written, it parses respelled, so the
//     respelling differential asks the classifiers only of SQL the server takes.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <span>
#include <string>

#include "sql_respell.h"
#include "support/servers.h"
#include "zevod/engines/mariadb/mariadb_text.h"
#include "zevod/engines/postgres/postgres_text.h"
#include "zevod/sql_classify.h"
#include "zevod/sql_stream.h"

using namespace zevod;

namespace sql_classify_server_test {

// The engine and lexical rules of the test MariaDB session, as the engine would set them.
struct mariadb_session_t {
    engine_t engine = engine_t::MARIADB;
    sql_rules_t rules;
};

mariadb_session_t mariadb_session(const test::server_login_t& login) {
    mariadb_session_t s;
    auto version = test::mariadb(login, "SELECT VERSION();\n");
    EXPECT_TRUE(version.ok) << version.error;
    if (!version.ok) return s;
    std::string text = version.rows.at(0).at(0);
    s.engine = p_engine_of_version(protocol_t::MARIADB, text);
    s.rules = ENGINES[s.engine].rules;
    server_version_t v = p_parse_server_version(text).version;
    s.rules.versioned_server = (int32_t)(v.major * 10000 + v.minor * 100 + v.patch);
    return s;
}

struct commit_case_t {
    std::string statement;
    std::string setup;           // run before BEGIN
    bool over_reported = false;  // the function says it commits; in this situation the server doesn't
};

TEST(ImplicitCommits, AgreeWithMariadb) {
    auto login = test::mariadb_login();
    mariadb_session_t session = mariadb_session(login);

    const commit_case_t cases[] = {
        {"CREATE TABLE classify_t2 (a int)", ""},
        {"CREATE TABLE IF NOT EXISTS classify_t (a int)", ""},
        {"ALTER TABLE classify_t ADD b int", ""},
        {"DROP TABLE classify_t", ""},
        {"DROP TABLE IF EXISTS classify_absent", ""},
        {"TRUNCATE TABLE classify_t", ""},
        {"RENAME TABLE classify_t TO classify_t3", ""},
        {"CREATE INDEX classify_i ON classify_t (a)", ""},
        {"CREATE VIEW classify_v AS SELECT 1", ""},
        {"CREATE PROCEDURE classify_p() SELECT 1", ""},
        {"GRANT SELECT ON classify_t TO 'classify_u'@'localhost'", ""},
        {"SET PASSWORD FOR 'classify_u'@'localhost' = PASSWORD('classify-pw')", ""},
        {"LOCK TABLES classify_t WRITE", ""},
        {"START TRANSACTION", ""},
        {"BEGIN", ""},
        {"BEGIN NOT ATOMIC SELECT 1; END", ""},
        {"ANALYZE TABLE classify_t", ""},
        {"ANALYZE SELECT 1", ""},
        {"ANALYZE FORMAT=JSON SELECT 1", ""},
        {"CHECK TABLE classify_t", ""},
        {"OPTIMIZE TABLE classify_t", ""},
        {"REPAIR TABLE classify_t", ""},
        {"FLUSH STATUS", ""},
        {"RESET QUERY CACHE", ""},
        {"/*!40101 TRUNCATE classify_t */", ""},
        {"(SELECT 1)", ""},
        {"INSERT INTO classify_t VALUES (2)", ""},
        {"UPDATE classify_t SET a = 3", ""},
        {"DELETE FROM classify_t", ""},
        {"SAVEPOINT s", ""},
        {"DO 1", ""},
        {"SHOW TABLES", ""},
        {"SET @x = 1", ""},
        {"SET NAMES utf8mb4", ""},
        // autocommit switched on commits; off, or a user variable of that name, doesn't.
        {"SET autocommit = 1", "SET autocommit = 0"},
        {"SET @@session.autocommit = 'ON'", "SET autocommit = 0"},
        {"SET @x = 1, autocommit = DEFAULT", "SET autocommit = 0"},
        {"SET SESSION autocommit = 1", "SET autocommit = 0"},
        {"SET autocommit = 0", ""},
        {"SET @autocommit = 1", "SET autocommit = 0"},
        // GLOBAL holds for the later assignments of the statement (this one sets the global
        // value to what it already is).
        {"SET GLOBAL net_read_timeout = @@global.net_read_timeout, autocommit = 1", "SET autocommit = 0"},
        {"SET STATEMENT max_statement_time = 100 FOR CREATE TABLE classify_t2 (a int)", ""},
        {"SET STATEMENT max_statement_time = 100 FOR SELECT 1", ""},
        // Where the function errs on the safe side of "may have committed".
        {"SET autocommit = 1", "", true},  // already on: nothing to switch
        {"CREATE TEMPORARY TABLE classify_tmp (a int)", "", true},
        {"UNLOCK TABLES", "", true},  // no tables were locked
    };

    // A row inserted into classify_mark before the statement outlives the ROLLBACK after it
    // exactly when the statement committed (@@in_transaction can't tell: BEGIN commits and opens
    // a new transaction).
    const std::string reset =
        "DROP TABLE IF EXISTS classify_t, classify_t2, classify_t3; DROP VIEW IF EXISTS classify_v;\n"
        "DROP PROCEDURE IF EXISTS classify_p; DROP TEMPORARY TABLE IF EXISTS classify_tmp;\n"
        "CREATE TABLE classify_t (a int) ENGINE=InnoDB; TRUNCATE classify_mark;\n";
    std::string script =
        "DROP USER IF EXISTS 'classify_u'@'localhost'; CREATE USER 'classify_u'@'localhost';\n"
        "DROP TABLE IF EXISTS classify_mark; CREATE TABLE classify_mark (a int) ENGINE=InnoDB;\n";
    for (const commit_case_t& c : cases) {
        script += reset;
        if (!c.setup.empty()) script += c.setup + ";\n";
        // The statement goes between DELIMITER lines so that a compound statement stays whole.
        script += "BEGIN; INSERT INTO classify_mark VALUES (1);\nDELIMITER $$\n" + c.statement +
                  "$$\nDELIMITER ;\nROLLBACK; UNLOCK TABLES; SET autocommit = 1;\n"
                  "SELECT 'classify-mark', COUNT(*) FROM classify_mark;\n";
    }
    script += reset + "DROP TABLE classify_t, classify_mark; DROP USER 'classify_u'@'localhost';\n";

    auto run = test::mariadb(login, script);
    ASSERT_TRUE(run.ok) << run.error;
    std::vector<bool> committed;
    for (const auto& row : run.rows)
        if (row.size() == 2 && row[0] == "classify-mark") committed.push_back(row[1] == "1");
    ASSERT_EQ(committed.size(), std::size(cases));

    for (size_t i = 0; i < committed.size(); i++) {
        const commit_case_t& c = cases[i];
        bool says = mariadb_commits_implicitly(session.engine, c.statement, session.rules, true);
        if (c.over_reported) {
            EXPECT_TRUE(says && !committed[i]) << c.statement << ": server committed " << committed[i];
        } else {
            EXPECT_EQ(says, committed[i]) << c.statement << " (after " << c.setup << ")";
        }
    }
}

// A statement refused as a write by a read-only session: MariaDB's and PostgreSQL's SQLSTATE 25006.
bool refused_as_write(const test::oracle_result_t& run) {
    return !run.ok && run.error.find("25006") != std::string::npos;
}

// Runs each statement in a read-only session (`run_read_only`): none that the session refuses as
// a write may be a read query. `writes` of them are writes the session must refuse, so that a
// session that refuses nothing can't pass.
void expect_reads_not_refused(const std::function<test::oracle_result_t(const std::string&)>& run_read_only,
                              const sql_rules_t& rules, std::span<const std::string> statements, int writes) {
    int refused = 0;
    for (const std::string& statement : statements) {
        auto run = run_read_only(statement);
        if (!refused_as_write(run)) continue;
        refused++;
        EXPECT_FALSE(is_read_query(statement, rules)) << statement << ": " << run.error;
    }
    EXPECT_GE(refused, writes) << "the read-only session refused fewer writes than expected";
}

const char* const READ_ONLY_SETUP =
    "CREATE TABLE IF NOT EXISTS classify_ro (a int); CREATE SEQUENCE IF NOT EXISTS classify_seq;\n";
const char* const READ_ONLY_CLEANUP = "DROP TABLE classify_ro; DROP SEQUENCE classify_seq;\n";

TEST(ReadQueries, NotRefusedByReadOnlyMariadb) {
    auto login = test::mariadb_login();
    mariadb_session_t session = mariadb_session(login);
    auto setup = test::mariadb(login, READ_ONLY_SETUP);
    ASSERT_TRUE(setup.ok) << setup.error;
    const std::string statements[] = {
        "SELECT * FROM classify_ro",
        "(SELECT a FROM classify_ro) UNION (SELECT 2)",
        "WITH x AS (SELECT 1 AS a) SELECT a FROM x",
        "SHOW TABLES",
        "SHOW VARIABLES LIKE 'autocommit'",
        "DESCRIBE classify_ro",
        "DESC classify_ro",
        "EXPLAIN SELECT * FROM classify_ro",
        "VALUES (1), (2)",
        "USE " + login.database,
        "HELP 'nothing'",
        "SELECT @update := 1",
        "SELECT 'DELETE FROM classify_ro' -- UPDATE",
        "SELECT LASTVAL(classify_seq)",
        "SELECT * FROM classify_ro FOR UPDATE",
        "SELECT * FROM classify_ro LOCK IN SHARE MODE",
        "SELECT NEXTVAL(classify_seq)",
        "SELECT NEXT VALUE FOR classify_seq",
        "SELECT SETVAL(classify_seq, 10)",
        "INSERT INTO classify_ro VALUES (1)",
        "UPDATE classify_ro SET a = 1",
    };
    expect_reads_not_refused(
        [&](const std::string& statement) {
            return test::mariadb(login, "SET SESSION TRANSACTION READ ONLY;\n" + statement + ";\n");
        },
        session.rules, statements, 6);
    test::mariadb(login, READ_ONLY_CLEANUP);
}

TEST(ReadQueries, NotRefusedByReadOnlyPostgres) {
    auto login = test::postgres_login();
    auto setup = test::psql(login, READ_ONLY_SETUP);
    ASSERT_TRUE(setup.ok) << setup.error;
    const std::string statements[] = {
        "SELECT * FROM classify_ro",
        "(SELECT a FROM classify_ro) UNION (SELECT 2)",
        "WITH x AS (SELECT 1 AS a) SELECT a FROM x",
        "SHOW search_path",
        "EXPLAIN SELECT * FROM classify_ro",
        "VALUES (1), (2)",
        "TABLE classify_ro",
        "SELECT $$DELETE FROM classify_ro$$ -- UPDATE",
        "SELECT pg_advisory_lock(1), pg_advisory_unlock(1)",
        "SELECT current_setting('search_path')",
        "SELECT * FROM classify_ro FOR UPDATE",
        "SELECT * FROM classify_ro FOR SHARE",
        "SELECT * FROM classify_ro FOR KEY SHARE",
        "SELECT * FROM classify_ro FOR NO KEY UPDATE",
        "SELECT nextval('classify_seq')",
        "SELECT setval('classify_seq', 10)",
        "WITH d AS (DELETE FROM classify_ro RETURNING *) SELECT * FROM d",
        "EXPLAIN ANALYZE INSERT INTO classify_ro VALUES (1)",
        "INSERT INTO classify_ro VALUES (1)",
        "CREATE TABLE classify_other (a int)",
    };
    expect_reads_not_refused(
        [&](const std::string& statement) {
            return test::psql(login,
                              "SET default_transaction_read_only = on;\n\\set VERBOSITY verbose\n" + statement + ";\n");
        },
        ENGINES[engine_t::POSTGRES].rules, statements, 10);
    test::psql(login, READ_ONLY_CLEANUP);
}

TEST(XaIds, SameBranchExactlyWhenMariadbSaysSo) {
    auto login = test::mariadb_login();
    mariadb_session_t session = mariadb_session(login);
    struct pair_t {
        std::string started, ended;
    };
    // Not here: ids that differ only in formatID. This server finds the branch by gtrid and bqual
    // alone, and an XA COMMIT of a prepared branch with another formatID rolls it back; the texts
    // keep formatID so that the id committed is the id prepared.
    const pair_t pairs[] = {
        {"'a','b',3", "X'61',X'62',3"},
        {"'a'", "'a','',1"},
        {"'a'", "0x61"},
        {"\"a\"", "'a'"},
        {"'it''s'", "'it\\'s'"},
        {"'a','b',3", "'a','b',0x3"},
        {"'a'", "'A'"},
        {"'a','b'", "'ab'"},
        {"'ab'", "'a','b'"},
    };
    for (const pair_t& p : pairs) {
        xa_statement_t start = mariadb_xa_statement("XA START " + p.started, session.rules);
        xa_statement_t end = mariadb_xa_statement("XA END " + p.ended, session.rules);
        ASSERT_FALSE(start.xid.empty() || end.xid.empty()) << p.started << " / " << p.ended;
        bool same = start.xid == end.xid;
        auto run =
            test::mariadb(login, "XA START " + p.started + "; XA END " + p.ended + "; XA ROLLBACK " + p.ended + ";\n");
        EXPECT_EQ(run.ok, same) << p.started << " / " << p.ended << ": " << run.error;
        if (!same) {
            EXPECT_NE(run.error.find("1397"), std::string::npos) << run.error;  // XAER_NOTA
        }
    }
}

TEST(XaIds, RequotedPostgresIdsCommitThePreparedTransaction) {
    auto login = test::postgres_login();
    sql_rules_t rules = ENGINES[engine_t::POSTGRES].rules;  // standard_conforming_strings is on
    const std::string spellings[] = {
        "'classify a''b'", "$$classify a'b 2$$", "E'classify a\\'b 3'", "'classify back\\slash'", "E'classify tab\\t'",
    };
    for (const std::string& spelling : spellings) {
        xa_statement_t prepared = postgres_xa_statement("PREPARE TRANSACTION " + spelling, rules);
        ASSERT_EQ(prepared.kind, xa_statement_kind_t::PREPARE) << spelling;
        xa_statement_t committed = postgres_xa_statement("COMMIT PREPARED " + prepared.xid, rules);
        EXPECT_EQ(committed.xid, prepared.xid) << spelling;
        auto run =
            test::psql(login, "BEGIN; PREPARE TRANSACTION " + spelling + ";\nCOMMIT PREPARED " + prepared.xid + ";\n");
        EXPECT_TRUE(run.ok) << spelling << " committed as " << prepared.xid << ": " << run.error;
    }
    // Nothing of ours stays prepared, whatever failed above.
    auto left = test::psql(login,
                           "SELECT format('ROLLBACK PREPARED %L', gid) FROM pg_prepared_xacts "
                           "WHERE gid LIKE 'classify%' \\gexec\n"
                           "SELECT count(*) FROM pg_prepared_xacts WHERE gid LIKE 'classify%';\n");
    ASSERT_TRUE(left.ok) << left.error;
    EXPECT_EQ(left.rows.back().at(0), "0");
}

namespace {

// What the server's parser says of the statement: 0 taken (whatever else failed), 1 a syntax
// error, 2 not judged this way. MariaDB prepares it, so nothing runs; PostgreSQL prepares a
// query, and runs a SET inside a transaction it rolls back.
constexpr std::string_view POSTGRES_PREPARED[] = {"SELECT", "INSERT", "UPDATE", "DELETE", "VALUES"};

// PostgreSQL can judge the statement: a query it prepares or a SET.
bool postgres_judges(std::string_view text) {
    const std::string_view first = first_sql_word(text, ENGINES[engine_t::POSTGRES].rules);
    return p_one_of_ignore_case(first, POSTGRES_PREPARED) || p_equal_ignore_case(first, "SET");
}

int server_syntax(engine_t engine, const test::server_login_t& login, const std::string& text) {
    if (ENGINES[engine].protocol == protocol_t::MARIADB) {
        std::string quoted;
        for (char c : text) {
            if (c == '\\' || c == '\'') quoted += c == '\'' ? '\'' : '\\';
            quoted += c;
        }
        auto run = test::mariadb(login, "PREPARE classify_s FROM '" + quoted + "';\nDEALLOCATE PREPARE classify_s;\n");
        if (run.ok) return 0;
        if (run.error.find("ERROR 1064") != std::string::npos) return 1;
        return run.error.find("ERROR 1295") != std::string::npos ? 2 : 0;
    }
    const std::string_view first = first_sql_word(text, ENGINES[engine].rules);
    std::string script;
    if (p_one_of_ignore_case(first, POSTGRES_PREPARED))
        script = "PREPARE classify_s AS " + text + "\n;\n";
    else if (p_equal_ignore_case(first, "SET"))
        script = "BEGIN;\n" + text + "\n;\nROLLBACK;\n";
    else
        return 2;
    auto run = test::psql(login, script);
    if (run.ok) return 0;
    return run.error.find("syntax error") != std::string::npos ? 1 : 0;
}

}  // namespace

// The respeller's spellings are SQL the servers take: whatever MariaDB and PostgreSQL parse as
// written they parse respelled (single statements, a sample: each asks the server once).
TEST(Respelling, ServersParseWhatTheyParsedBefore) {
    struct server_t {
        engine_t engine;
        test::server_login_t login;
    };
    const server_t servers[] = {{engine_t::MARIADB, test::mariadb_login()},
                                {engine_t::POSTGRES, test::postgres_login()}};
    const std::vector<test::respell::pool_statement_t> pool = test::respell::respelling_pool();
    test::respell::respeller_t r{std::mt19937_64(test::respell::env_number("VORNEL_RESPELL_SEED", 20261217))};
    const uint64_t rounds = test::respell::env_number("VORNEL_RESPELL_SERVER_ROUNDS", 30);
    for (const server_t& server : servers) {
        std::vector<std::string> originals;
        for (const auto& p : pool) {
            const auto& rules = ENGINES[server.engine].rules;
            const bool one = split_sql(p.text, rules, true).size() == 1 && p.text.find(';') == std::string::npos;
            const bool judged = server.engine != engine_t::POSTGRES || postgres_judges(p.text);
            if (p.engine == server.engine && one && judged) originals.push_back(p.text);
        }
        ASSERT_GT(originals.size(), 20u);
        // The oracle sees a syntax error where there is one.
        ASSERT_EQ(server_syntax(server.engine, server.login, "SELECT 1 FROM FROM"), 1);
        std::map<std::string, int> parsed;  // the server's word on each original, asked once
        int failures = 0;
        uint64_t checked = 0;
        for (uint64_t round = 0; round < rounds && failures < 10; round++) {
            const std::string& original = originals[r.below(originals.size())];
            const test::respell::respelling_t respelled = test::respell::respell(r, server.engine, original);
            auto [known, fresh] = parsed.try_emplace(original);
            if (fresh) known->second = server_syntax(server.engine, server.login, original);
            if (known->second != 0) continue;
            checked++;
            if (server_syntax(server.engine, server.login, respelled.text) != 1) continue;
            failures++;
            ADD_FAILURE() << ENGINES[server.engine].key << " round " << round << "\n  original:  " << original
                          << "\n  respelled: " << respelled.text;
        }
        EXPECT_GT(checked, rounds / 3) << ENGINES[server.engine].key;
    }
}

}  // namespace sql_classify_server_test
