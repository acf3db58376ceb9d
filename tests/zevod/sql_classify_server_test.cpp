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

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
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

// What a read-only transaction can still change on the test server, as one line: large objects,
// replication slots and origins, statistics reset times, and the catalog of the test's schema
// (other tests share the database, so the rest of the catalog is theirs).
const char* const WRITABLE_STATE =
    "SELECT 'state', concat_ws('|',"
    " (SELECT string_agg(oid::text, ',' ORDER BY oid) FROM pg_largeobject_metadata),"
    " (SELECT md5(string_agg(loid || ':' || pageno || ':' || md5(data), ',' ORDER BY loid, pageno)) FROM "
    "pg_largeobject),"
    " (SELECT string_agg(slot_name || ':' || coalesce(restart_lsn::text, '-'), ',' ORDER BY slot_name)"
    "  FROM pg_replication_slots),"
    " (SELECT string_agg(roname, ',' ORDER BY roname) FROM pg_replication_origin),"
    " (SELECT string_agg(coalesce(remote_lsn::text, '-'), ',' ORDER BY local_id) FROM pg_replication_origin_status),"
    " (SELECT stats_reset FROM pg_stat_database WHERE datname = current_database()),"
    " (SELECT stats_reset FROM pg_stat_bgwriter), (SELECT stats_reset FROM pg_stat_archiver),"
    " (SELECT stats_reset FROM pg_stat_wal), (SELECT max(stats_reset) FROM pg_stat_slru),"
    " (SELECT max(stats_reset) FROM pg_stat_replication_slots),"
    " (SELECT count(*) FROM pg_collation WHERE collnamespace = 'classify_rw'::regnamespace),"
    " (SELECT count(*) FROM pg_class WHERE relnamespace = 'classify_rw'::regnamespace),"
    " (SELECT count(*) FROM pg_proc WHERE pronamespace = 'classify_rw'::regnamespace),"
    " (SELECT last_value FROM classify_rw.seq));\n";

// Values a generated argument of each type takes: the fixture's own objects among them, so that
// a call can reach the state it might change.
std::map<std::string, std::vector<std::string>> argument_values(const std::string& large_object) {
    const std::vector<std::string> integers = {"0", "1", "-1", "7", large_object, "pg_backend_pid()"};
    const std::vector<std::string> texts = {"''",         "'x'",           "'classify_rw_slot'", "'classify_rw_origin'",
                                            "'bgwriter'", "'classify_rw'", "'SELECT 1'",         "'postgresql.conf'"};
    return {
        {"integer", integers},
        {"bigint", integers},
        {"smallint", {"0", "1", "-1"}},
        {"oid", {"0", large_object, "1259"}},
        {"text", texts},
        {"name", texts},
        {"boolean", {"true", "false"}},
        {"bytea", {"''", "'abc'", "'\\x00ff'"}},
        {"regclass", {"'classify_rw.t'", "'classify_rw.brin'", "'classify_rw.gin'", "'classify_rw.seq'"}},
        {"regnamespace", {"'classify_rw'"}},
        {"double precision", {"0", "0.001", "-0.5"}},
        {"pg_lsn", {"'0/0'", "pg_current_wal_lsn()"}},
        {"xid", {"'1'"}},
        {"xid8", {"'1'"}},
        {"interval", {"'1 ms'"}},
        {"timestamp with time zone", {"'2000-01-01'"}},
        {"text[]", {"'{}'", "'{x}'"}},
        {"integer[]", {"'{1}'"}},
        {"oid[]", {"'{0}'"}},
        {"tsquery", {"'x'"}},
        {"tid", {"'(0,1)'"}},
    };
}

// The function's name in one of the spellings the server takes: bare, quoted, schema-qualified,
// or U&"…" with some of its characters escaped, with the default escape or one UESCAPE names.
std::string spell_function(const std::string& name, std::mt19937& random) {
    switch (random() % 5) {
        case 0:
            return name;
        case 1:
            return "\"" + name + "\"";
        case 2:
            return "pg_catalog." + name;
        default:
            break;
    }
    const bool own_escape = random() % 2 == 0;
    const char escape = own_escape ? '!' : '\\';
    std::string out = "U&\"";
    for (char c : name) {
        char escaped[16];
        switch (random() % 3) {
            case 0:
                out += c;
                continue;
            case 1:
                std::snprintf(escaped, sizeof escaped, "%c%04X", escape, (unsigned)(unsigned char)c);
                break;
            default:
                std::snprintf(escaped, sizeof escaped, "%c+%06X", escape, (unsigned)(unsigned char)c);
                break;
        }
        out += escaped;
    }
    return out + (own_escape ? "\" UESCAPE '!'" : "\"");
}

// The property: every built-in function the catalog marks volatile, called with generated
// arguments inside a read-only transaction, either is one the program names a write or changes
// nothing the server lets a read-only transaction change. Trigger and handler functions (a
// pseudo-type result other than void or record) are left out: they run only as what they serve.
TEST(ReadOnlyWrites, PostgresBuiltinsThatChangeStateAreWrites) {
    auto login = test::postgres_login();
    const char* const cleanup =
        "DROP SCHEMA IF EXISTS classify_rw CASCADE;\n"
        "SELECT pg_drop_replication_slot(slot_name) FROM pg_replication_slots WHERE slot_name LIKE 'classify_rw%';\n"
        "SELECT pg_replication_origin_drop(roname) FROM pg_replication_origin WHERE roname LIKE 'classify_rw%';\n"
        "SELECT lo_unlink(oid) FROM pg_largeobject_metadata;\n";
    auto setup = test::psql(login, std::string(cleanup) +
                                       "CREATE SCHEMA classify_rw; CREATE SEQUENCE classify_rw.seq;\n"
                                       "CREATE TABLE classify_rw.t (a int, v tsvector);\n"
                                       "CREATE INDEX brin ON classify_rw.t USING brin (a);\n"
                                       "CREATE INDEX gin ON classify_rw.t USING gin (v) WITH (fastupdate = on);\n"
                                       "INSERT INTO classify_rw.t SELECT g, 'x y' FROM generate_series(1, 200) g;\n"
                                       "SELECT pg_create_physical_replication_slot('classify_rw_slot', true);\n"
                                       "SELECT pg_replication_origin_create('classify_rw_origin');\n"
                                       "SELECT 'lo', lo_from_bytea(0, 'large'), lo_from_bytea(0, 'second');\n");
    ASSERT_TRUE(setup.ok) << setup.error;
    std::string large_object, second_object;
    for (const auto& row : setup.rows)
        if (row.size() == 3 && row[0] == "lo") large_object = row[1], second_object = row[2];
    ASSERT_FALSE(large_object.empty());

    auto functions = test::psql(login,
                                "SELECT p.proname, coalesce(string_agg(format_type(a.t, NULL), ',' ORDER BY a.n), '')"
                                " FROM pg_proc p LEFT JOIN unnest(p.proargtypes::oid[]) WITH ORDINALITY a(t, n) ON true"
                                " WHERE p.provolatile = 'v' AND p.pronamespace = 'pg_catalog'::regnamespace"
                                " AND p.prokind = 'f' AND (p.prorettype IN ('void'::regtype, 'record'::regtype) OR"
                                " (SELECT typtype FROM pg_type WHERE oid = p.prorettype) <> 'p')"
                                " GROUP BY p.oid, p.proname ORDER BY p.proname, p.oid;\n");
    ASSERT_TRUE(functions.ok) << functions.error;
    ASSERT_GT(functions.rows.size(), 100u);

    const sql_rules_t& rules = ENGINES[engine_t::POSTGRES].rules;
    const auto values = argument_values(large_object);
    std::mt19937 random(141);
    std::vector<std::string> calls;  // the read calls, in the order the script runs them
    size_t writes = 0;
    std::string script = "\\set ON_ERROR_STOP 0\n\\set VERBOSITY terse\n" + std::string(WRITABLE_STATE);
    for (const auto& row : functions.rows) {
        ASSERT_EQ(row.size(), 2u);
        std::vector<std::string> types;
        for (size_t at = 0; !row[1].empty() && at <= row[1].size();) {
            size_t comma = row[1].find(',', at);
            if (comma == std::string::npos) comma = row[1].size();
            types.push_back(row[1].substr(at, comma - at));
            at = comma + 1;
        }
        if (!std::all_of(types.begin(), types.end(), [&](const std::string& t) { return values.count(t) > 0; }))
            continue;
        for (int draw = 0; draw < 2; draw++) {
            std::string call = "SELECT " + spell_function(row[0], random) + "(";
            for (size_t k = 0; k < types.size(); k++) {
                const std::vector<std::string>& pool = values.at(types[k]);
                call += (k ? ", (" : "(") + pool[random() % pool.size()] + ")::" + types[k];
            }
            call += ")";
            // The program's verdict: a write is refused or asked about before it is sent.
            if (!is_read_query(call, rules)) {
                writes++;
                continue;
            }
            script += "BEGIN READ ONLY;\nSELECT 'called', count(*) FROM (" + call + ") c;\nCOMMIT;\n" + WRITABLE_STATE;
            calls.push_back(call);
        }
    }
    // The oracle sees a write: known writers run last change the state each time.
    const std::string known[] = {"SELECT lo_unlink(" + second_object + ")", "SELECT pg_stat_reset()",
                                 "SELECT pg_import_system_collations('classify_rw')",
                                 "SELECT pg_drop_replication_slot('classify_rw_slot')"};
    for (const std::string& call : known) {
        EXPECT_FALSE(is_read_query(call, rules)) << call;
        script += "BEGIN READ ONLY;\n" + call + ";\nCOMMIT;\n" + WRITABLE_STATE;
    }

    auto run = test::psql(login, script);
    ASSERT_TRUE(run.ok) << run.error;
    std::vector<std::string> states;
    size_t called = 0;
    for (const auto& row : run.rows) {
        if (row.size() == 2 && row[0] == "state") states.push_back(row[1]);
        if (row.size() == 2 && row[0] == "called") called++;
    }
    ASSERT_EQ(states.size(), calls.size() + std::size(known) + 1) << run.error;
    for (size_t i = 0; i < calls.size(); i++)
        EXPECT_EQ(states[i], states[i + 1]) << calls[i] << " changed what a read-only transaction can change";
    for (size_t i = 0; i < std::size(known); i++)
        EXPECT_NE(states[calls.size() + i], states[calls.size() + i + 1]) << known[i] << " changed nothing";
    // Not vacuous: many reads ran, and many calls were named writes.
    EXPECT_GT(called, 100u);
    EXPECT_GT(writes, 20u);
    test::psql(login, cleanup);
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
