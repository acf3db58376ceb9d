// Dumps written by the servers' own dump tools in their common forms, opened as a user opens them
// and run into an empty database both ways the program runs a file (Bulk Run, the script request;
// Run All, the file prepared and cut, then each statement on its own), compared cell for cell and
// definition for definition with what the servers' own clients restore from the same file. The
// databases hold every column type of the engine with values picked at random, text in several
// character sets, binary values, NULLs, quoted odd names, triggers, views, routines, sequences,
// generated and identity columns. What the program doesn't run (a COPY FROM stdin block, text
// past ASCII after a dump's SET of another character set) is refused before anything is sent.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <future>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "support/server_target.h"
#include "support/servers.h"
#include "zevod/name_bytes.h"
#include "zevod/script_file.h"
#include "zevod/sql_stream.h"
#include "zevod/worker.h"
#include "zevod/worker_requests.h"

using namespace zevod;

namespace dump_restore_server_test {

// ---- Random content -----------------------------------------------------------------------------

const char* const TEXTS[] = {"plain",      "\u00fc\u20ac", "\U0001F600\u4e2d", "it's",     "back\\slash",
                             "two\nlines", "semi;colon",   "tab\there",        "caf\u00e9"};

struct values_t {
    std::mt19937 rng;
    explicit values_t(unsigned seed) : rng(seed) {}
    bool null() { return rng() % 4 == 0; }
    std::string text() { return TEXTS[rng() % (sizeof TEXTS / sizeof TEXTS[0])]; }
    // Bytes a dump must carry exactly: quotes, backslashes, NUL, line feeds, bytes that aren't UTF-8.
    std::string bytes() {
        static const unsigned char SPECIAL[] = {0, '\'', '\\', '"', '\n', '\r', 0x1a, 0xff, 0xc3, 0x80, 0xfe, ';'};
        std::string out;
        for (int n = (int)(rng() % 12); n > 0; n--)
            out += (char)(rng() % 2 ? SPECIAL[rng() % sizeof SPECIAL] : (unsigned char)(rng() % 256));
        return out;
    }
    std::string number() { return std::to_string((int)(rng() % 200000) - 100000) + "." + std::to_string(rng() % 1000); }
};

std::string hex(std::string_view bytes) {
    static const char HEX[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += HEX[c >> 4];
        out += HEX[c & 15];
    }
    return out;
}

// A string literal that reads the same with and without backslash escapes.
std::string quoted(std::string_view text, bool backslashes) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += '\'';
        if (c == '\\' && backslashes) out += '\\';
        out += c;
    }
    return out + "'";
}

// ---- Running a file as the program does ---------------------------------------------------------

void login(worker_t& worker, engine_t engine, const test::server_login_t& l) {
    worker.engine = engine;
    worker.target = test::connection_target_of(l);
    worker.database = l.database;
    worker.app_name = "dump restore test";
}

// Bulk Run: the whole file as one script request.
reply_t bulk_run(worker_t& worker, const std::string& dump) {
    return worker_test::run_one(worker, worker_test::make(request_kind_t::SCRIPT, 1, dump));
}

// Run All: the file prepared and cut as the query tab does, each statement sent on its own until
// one fails. Gives the first failure ("" when every statement ran).
std::string run_all(worker_t& worker, engine_t engine, const std::string& dump) {
    const sql_rules_t& rules = ENGINES[engine].rules;
    script_file_t file = prepare_script_file(engine, dump, rules);
    if (!file.ok) return file.refusal;
    int64_t id = 10;
    for (const script_statement_t& statement : cut_script(engine, file.text, rules, false)) {
        std::string text(statement.text);
        reply_t r = worker_test::run_one(worker, worker_test::make(request_kind_t::QUERY, id++, text));
        if (r.result.kind == result_kind_t::ERROR) return r.result.error + "\nin: " + text;
    }
    return "";
}

// ---- Snapshots, read through the servers' own clients ---------------------------------------------

test::server_login_t in(test::server_login_t l, const std::string& database) {
    l.database = database;
    return l;
}

// Definitions in one call of the client, then every table's rows in another.
std::string snapshot(test::oracle_result_t (*client)(const test::server_login_t&, std::string_view, bool),
                     const test::server_login_t& l, const std::string& definitions, const std::string& reads) {
    test::oracle_result_t d = client(l, definitions, false);
    EXPECT_TRUE(d.ok) << d.error;
    test::oracle_result_t r = client(l, reads, false);
    EXPECT_TRUE(r.ok) << r.error;
    std::string rows;
    for (const std::vector<std::string>& row : r.rows) rows += row[0] + ";\n";
    test::oracle_result_t cells = client(l, rows, false);
    EXPECT_TRUE(cells.ok) << cells.error;
    return d.out + "\n" + rows + cells.out;
}

std::string mariadb_snapshot(const test::server_login_t& l) {
    std::string sql;
    auto q = [&](const std::string& text) { sql += text + ";\n"; };
    q("SELECT table_name, table_type, table_collation, create_options, table_comment FROM information_schema.tables "
      "WHERE table_schema = DATABASE() ORDER BY 1");
    q("SELECT table_name, column_name, column_type, is_nullable, column_default, extra, character_set_name, "
      "collation_name, generation_expression FROM information_schema.columns WHERE table_schema = DATABASE() "
      "ORDER BY 1, ordinal_position");
    q("SELECT table_name, constraint_name, check_clause FROM information_schema.check_constraints WHERE "
      "constraint_schema = DATABASE() ORDER BY 1, 2");
    q("SELECT trigger_name, event_manipulation, event_object_table, action_timing, action_statement, sql_mode, "
      "character_set_client, collation_connection, database_collation FROM information_schema.triggers WHERE "
      "trigger_schema = DATABASE() ORDER BY 1");
    q("SELECT table_name, REPLACE(view_definition, DATABASE(), 'db'), check_option, is_updatable, "
      "character_set_client, collation_connection, algorithm FROM information_schema.views WHERE table_schema = "
      "DATABASE() ORDER BY 1");
    q("SELECT routine_name, routine_type, dtd_identifier, routine_definition, is_deterministic, sql_data_access, "
      "sql_mode, character_set_client, collation_connection, database_collation FROM information_schema.routines "
      "WHERE routine_schema = DATABASE() ORDER BY 1");
    q("SELECT specific_name, ordinal_position, parameter_mode, parameter_name, dtd_identifier FROM "
      "information_schema.parameters WHERE specific_schema = DATABASE() ORDER BY 1, 2");
    // Numbers as the server prints them, everything else as its bytes.
    return snapshot(
        test::mariadb, l, sql,
        "SELECT CONCAT('SELECT ', GROUP_CONCAT(IF(c.data_type IN ('float', 'double', 'decimal'), CONCAT('`', "
        "REPLACE(c.column_name, '`', '``'), '`'), CONCAT('HEX(`', REPLACE(c.column_name, '`', '``'), '`)')) ORDER BY "
        "c.ordinal_position), ' FROM `', REPLACE(c.table_name, '`', '``'), '` ORDER BY 1') FROM "
        "information_schema.columns c JOIN information_schema.tables t ON t.table_schema = c.table_schema AND "
        "t.table_name = c.table_name WHERE c.table_schema = DATABASE() AND t.table_type IN ('BASE TABLE', "
        "'SEQUENCE') GROUP BY c.table_name ORDER BY c.table_name");
}

std::string postgres_snapshot(const test::server_login_t& l) {
    std::string sql;
    auto q = [&](const std::string& text) { sql += text + ";\n"; };
    q("SELECT table_name, column_name, data_type, udt_name, domain_name, is_nullable, column_default, is_identity, "
      "identity_generation, identity_start, generation_expression FROM information_schema.columns WHERE "
      "table_schema = 'public' ORDER BY 1, ordinal_position");
    q("SELECT conrelid::regclass, conname, pg_get_constraintdef(oid) FROM pg_constraint WHERE connamespace = "
      "'public'::regnamespace ORDER BY 1, 2");
    q("SELECT t.typname, t.typtype, e.enumsortorder, e.enumlabel FROM pg_type t LEFT JOIN pg_enum e ON e.enumtypid "
      "= t.oid WHERE t.typnamespace = 'public'::regnamespace AND t.typtype IN ('e', 'd') ORDER BY 1, 3");
    q("SELECT tgname, pg_get_triggerdef(oid) FROM pg_trigger WHERE NOT tgisinternal ORDER BY 1");
    q("SELECT viewname, definition FROM pg_views WHERE schemaname = 'public' ORDER BY 1");
    q("SELECT matviewname, definition, ispopulated FROM pg_matviews WHERE schemaname = 'public' ORDER BY 1");
    q("SELECT indexname, indexdef FROM pg_indexes WHERE schemaname = 'public' ORDER BY 1");
    q("SELECT proname, pg_get_functiondef(oid) FROM pg_proc WHERE pronamespace = 'public'::regnamespace ORDER BY 1");
    q("SELECT c.relname, obj_description(c.oid, 'pg_class') FROM pg_class c WHERE c.relnamespace = "
      "'public'::regnamespace ORDER BY 1");
    q("SELECT lo_get(oid) FROM pg_largeobject_metadata ORDER BY 1");
    q("SELECT sequencename, start_value, increment_by, last_value FROM pg_sequences WHERE schemaname = 'public' "
      "ORDER BY 1");
    // Every table's rows, by psql's \gexec: one call of the client.
    sql +=
        ("SELECT format('SELECT t::text FROM %I t ORDER BY 1', relname) FROM pg_class WHERE relnamespace = "
         "'public'::regnamespace AND relkind IN ('r', 'm') ORDER BY 1 \\gexec\n");
    test::oracle_result_t r = test::psql(l, sql);
    EXPECT_TRUE(r.ok) << r.error;
    return r.out;
}

// One server's side of a case: its client, its snapshot and how it makes an empty database.
struct server_t {
    engine_t engine;
    test::server_login_t base;
    test::oracle_result_t (*client)(const test::server_login_t&, std::string_view, bool);
    std::string (*snapshot)(const test::server_login_t&);
    void (*recreate)(const test::server_login_t&, const std::string&);
    std::string by_client, by_bulk, by_all;
};

// The lines where two snapshots differ, each cut short: a snapshot holds long binary values.
std::string differences(const std::string& got, const std::string& want) {
    auto lines = [](const std::string& text) {
        std::vector<std::string> out;
        for (size_t at = 0; at <= text.size();) {
            size_t end = std::min(text.find('\n', at), text.size());
            out.push_back(text.substr(at, std::min<size_t>(end - at, 300)));
            at = end + 1;
        }
        return out;
    };
    std::vector<std::string> g = lines(got), w = lines(want);
    std::string out;
    for (size_t i = 0; i < std::max(g.size(), w.size()); i++) {
        std::string a = i < g.size() ? g[i] : "(none)", b = i < w.size() ? w[i] : "(none)";
        if (a != b) out += "line " + std::to_string(i + 1) + "\n  got:  " + a + "\n  want: " + b + "\n";
    }
    return out;
}

// How many tables the database holds, by the server's client.
std::string tables_in(const server_t& server, const test::server_login_t& at) {
    test::oracle_result_t tables =
        server.client(at,
                      server.engine == engine_t::POSTGRES
                          ? "SELECT count(*) FROM pg_class WHERE relnamespace = 'public'::regnamespace"
                          : "SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = DATABASE()",
                      false);
    return tables.rows.size() == 1 ? tables.rows[0][0] : tables.error;
}

// Restores `dump` with the server's client, by Bulk Run and by Run All, each into an empty
// database, and compares the three. Gives the Bulk Run's reply. The three run side by side, each
// into its database; a dump that makes its own database is run one way after another, from a
// session in `elsewhere`. A dump that Bulk Run can't take is refused by it before anything is sent,
// in words that start with `bulk_refusal`.
reply_t restore_and_compare(const server_t& s, const std::string& dump,
                            const std::optional<test::server_login_t>& elsewhere = std::nullopt,
                            const std::string& bulk_refusal = "") {
    auto session = [&](const std::string& db) { return elsewhere ? *elsewhere : in(s.base, db); };
    auto by_client = [&] {
        s.recreate(s.base, s.by_client);
        test::oracle_result_t restored = s.client(session(s.by_client), dump, false);
        EXPECT_TRUE(restored.ok) << restored.error;
        return s.snapshot(in(s.base, s.by_client));
    };
    reply_t bulk;
    auto by_bulk = [&] {
        s.recreate(s.base, s.by_bulk);
        worker_t worker;
        login(worker, s.engine, session(s.by_bulk));
        bulk = bulk_run(worker, dump);
        if (!bulk_refusal.empty()) {
            EXPECT_EQ(bulk.result.error.rfind(bulk_refusal, 0), 0u) << bulk.result.error;
            EXPECT_EQ(tables_in(s, in(s.base, s.by_bulk)), "0");
            return std::string();
        }
        EXPECT_TRUE(bulk.ok) << bulk.result.error << "\nfailed: " << bulk.failed_statement;
        return s.snapshot(in(s.base, s.by_bulk));
    };
    auto by_all = [&] {
        s.recreate(s.base, s.by_all);
        worker_t worker;
        login(worker, s.engine, session(s.by_all));
        EXPECT_EQ(run_all(worker, s.engine, dump), "");
        return s.snapshot(in(s.base, s.by_all));
    };
    std::string want, got_bulk, got_all;
    if (elsewhere) {
        want = by_client();
        got_bulk = by_bulk();
        got_all = by_all();
    } else {
        std::future<std::string> bulk_done = std::async(std::launch::async, by_bulk);
        std::future<std::string> all_done = std::async(std::launch::async, by_all);
        want = by_client();
        got_bulk = bulk_done.get();
        got_all = all_done.get();
    }
    std::string bulk_differs = differences(got_bulk, want), all_differs = differences(got_all, want);
    EXPECT_TRUE(bulk_differs.empty() || !bulk_refusal.empty()) << "Bulk Run restored otherwise:\n" << bulk_differs;
    EXPECT_TRUE(all_differs.empty()) << "Run All restored otherwise:\n" << all_differs;
    return bulk;
}

server_t server_named(engine_t engine, const test::server_login_t& base,
                      test::oracle_result_t (*client)(const test::server_login_t&, std::string_view, bool),
                      std::string (*snapshot)(const test::server_login_t&),
                      void (*recreate)(const test::server_login_t&, const std::string&)) {
    const std::string tag = std::to_string(getpid());
    return {engine, base, client, snapshot, recreate, "dump_cli_" + tag, "dump_bulk_" + tag, "dump_all_" + tag};
}

// The line of the file where `text` starts (it must be there), after a line feed it starts with.
std::string line_of(const std::string& file, const std::string& text) {
    size_t at = file.find(text);
    EXPECT_NE(at, std::string::npos) << text;
    if (at != std::string::npos && text[0] == '\n') at++;
    return std::to_string(1 + std::count(file.begin(), file.begin() + (long)std::min(at, file.size()), '\n'));
}

// A dump the program can't run as the client does is refused by Bulk Run and Run All before
// anything is sent: the refusal names `line`, starts with `why` and says what to do (`fix`).
void expect_refused(const server_t& server, const std::string& dump, const std::string& line, const std::string& why,
                    const std::string& fix) {
    const test::server_login_t at = in(server.base, server.by_bulk);
    server.recreate(server.base, server.by_bulk);
    {
        worker_t worker;
        login(worker, server.engine, at);
        reply_t r = bulk_run(worker, dump);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.result.error.rfind("Line " + line + ": " + why, 0), 0u) << r.result.error;
        EXPECT_NE(r.result.error.find(fix), std::string::npos) << r.result.error;
        EXPECT_EQ(run_all(worker, server.engine, dump).rfind("Line " + line + ": " + why, 0), 0u);
    }
    EXPECT_EQ(tables_in(server, at), "0");
}

// ---- MariaDB ------------------------------------------------------------------------------------

// Every column type the server has, each with the literals a generator picks from.
struct column_t {
    const char* name;
    const char* type;
    std::vector<std::string> values;
};

// A table of those columns after `first`, and a few rows of values picked from theirs or NULL.
std::string all_types(const std::string& table, const std::string& first, const std::vector<column_t>& columns,
                      values_t& v, const std::string& end) {
    std::string names;
    for (const column_t& c : columns) names += std::string(names.empty() ? "" : ", ") + c.name;
    std::string sql = "CREATE TABLE " + table + " (" + first;
    for (const column_t& c : columns) sql += std::string(", ") + c.name + " " + c.type;
    sql += end + ";\n";
    for (int row = 4 + (int)(v.rng() % 3); row > 0; row--) {
        std::string values;
        for (const column_t& c : columns)
            values += std::string(values.empty() ? "" : ", ") +
                      (v.null() ? std::string("NULL") : c.values[v.rng() % c.values.size()]);
        sql += "INSERT INTO " + table + " (" + names + ") VALUES (" + values + ");\n";
    }
    return sql;
}

const std::vector<column_t>& mariadb_columns() {
    static const std::vector<column_t> COLUMNS = {
        {"ti", "TINYINT", {"-128", "127", "0"}},
        {"tu", "TINYINT UNSIGNED", {"255", "0"}},
        {"si", "SMALLINT", {"-32768", "32767"}},
        {"su", "SMALLINT UNSIGNED", {"65535"}},
        {"mi", "MEDIUMINT", {"-8388608", "8388607"}},
        {"mu", "MEDIUMINT UNSIGNED", {"16777215"}},
        {"i", "INT", {"-2147483648", "2147483647"}},
        {"iu", "INT UNSIGNED", {"4294967295"}},
        {"bi", "BIGINT", {"-9223372036854775808", "9223372036854775807"}},
        {"bu", "BIGINT UNSIGNED", {"18446744073709551615", "0"}},
        {"dc", "DECIMAL(30,10)", {"-12345678901234567890.0123456789", "0.0000000001"}},
        {"fl", "FLOAT", {"3.40282e38", "-1.17549e-38", "0.1"}},
        {"db", "DOUBLE", {"1.7976931348623157e308", "-2.2250738585072014e-308", "0.1", "-0"}},
        {"bt", "BIT(10)", {"b'1111111111'", "b'0'", "b'1000100010'"}},
        {"dt", "DATE", {"'1000-01-01'", "'9999-12-31'"}},
        {"tm", "TIME(3)", {"'-838:59:59.000'", "'12:34:56.789'"}},
        {"dtm", "DATETIME(6)", {"'1000-01-01 00:00:00.000001'", "'9999-12-31 23:59:59.999999'"}},
        {"ts", "TIMESTAMP(6) NULL", {"'1970-01-02 00:00:00.5'", "'2038-01-19 03:14:07.999999'"}},
        {"yr", "YEAR", {"1901", "2155", "0"}},
        {"cl", "CHAR(5) CHARACTER SET latin1", {"'caf\u00e9'", "'\u00ff'", "''"}},
        {"vu", "VARCHAR(50) CHARACTER SET utf8mb4", {"'\U0001F600\u4e2d'", "'it''s'", "'a\\\\b'", "'\u00fc\\n\u20ac'"}},
        {"tl", "TEXT CHARACTER SET latin1", {"'\u00e0\u00e9\u00ee'", "'semi;colon'"}},
        {"tc", "TEXT CHARACTER SET cp1251", {"'\u0416\u0436'", "'\u20ac'"}},
        {"tb", "VARCHAR(20) CHARACTER SET binary", {"X'00ff27'", "'ok'"}},
        {"bn", "BINARY(4)", {"X'00'", "X'ff5c2700'"}},
        {"vb", "VARBINARY(40)", {"X'c380fe'", "X'0d0a1a'"}},
        {"bl", "BLOB", {"X'5c3b27'", "X''"}},
        {"lb", "LONGBLOB", {"REPEAT(X'00ff5c27', 5000)", "X'e28082'"}},
        {"en", "ENUM('a', 'b c', 'it''s', '\u00fc')", {"'a'", "'it''s'", "'\u00fc'"}},
        {"st", "SET('x', 'y z', '\u00e9')", {"'x,y z'", "''", "'\u00e9'"}},
        {"js", "JSON", {"'{\"k\": [1, \"\\\\u00fc\", null]}'", "'[]'"}},
        {"g", "GEOMETRY", {"ST_GeomFromText('POINT(1 2)')", "ST_GeomFromText('LINESTRING(0 0, 1.5 -2)')"}},
        {"ip", "INET6", {"'::1'", "'::ffff:192.0.2.1'", "'2001:db8::ff00:42:8329'"}},
        {"u", "UUID", {"'123e4567-e89b-12d3-a456-426614174000'"}},
        {"`we``ird \"col`", "VARCHAR(10)", {"'x'"}},
    };
    return COLUMNS;
}

std::string mariadb_source(unsigned seed) {
    values_t v(seed);
    // Made in utf8mb4, the set this program keeps its sessions in: stored code keeps the set it was
    // made in, which the dump names again before it.
    std::string sql =
        "SET NAMES utf8mb4;\n"
        "CREATE TABLE `odd \"name` (id INT AUTO_INCREMENT PRIMARY KEY, txt VARCHAR(100) CHARACTER SET utf8mb4, "
        "lat VARCHAR(40) CHARACTER SET latin1, bin BLOB, vb VARBINARY(40), num DECIMAL(12,3), f DOUBLE, d DATE, "
        "flag TINYINT(1), e ENUM('a', 'b c'), twice INT AS (id * 2) VIRTUAL, "
        "kept VARCHAR(110) AS (CONCAT(lat, '!')) STORED, CHECK (num IS NULL OR num > -1000000));\n"
        "CREATE TABLE log (n INT AUTO_INCREMENT PRIMARY KEY, what VARCHAR(200));\n"
        "CREATE SEQUENCE `seq ;x` START WITH 100 INCREMENT BY 3;\n"
        "DO NEXTVAL(`seq ;x`);\n"
        "CREATE TRIGGER `tr \"x` AFTER INSERT ON `odd \"name` FOR EACH ROW INSERT INTO log (what) VALUES "
        "(CONCAT('new;', NEW.id));\n"
        "DELIMITER //\n"
        "CREATE TRIGGER `tr;2` BEFORE UPDATE ON `odd \"name` FOR EACH ROW BEGIN\n"
        "  -- a comment; with a semicolon\n"
        "  IF NEW.txt = 'END;' THEN SET NEW.txt = 'end'; END IF;\n"
        "  INSERT INTO log (what) VALUES ('upd;');\n"
        "END//\n"
        "CREATE PROCEDURE p_count(OUT n INT) BEGIN SELECT COUNT(*) INTO n FROM log; END//\n"
        "CREATE FUNCTION `f \"x`(a INT) RETURNS VARCHAR(20) CHARSET utf8mb4 DETERMINISTIC\n"
        "BEGIN\n  DECLARE s VARCHAR(20) DEFAULT 'DELIMITER ;';\n  # a note;; with the dump's delimiter\n"
        "  /* and ;; here */ RETURN CONCAT(s, a, '\u00fc;;', \"\\\";;\");\nEND//\n"
        "DELIMITER ;\n"
        "CREATE VIEW `v \u00fc` AS SELECT id, txt FROM `odd \"name` WHERE flag = 1;\n"
        "CREATE VIEW `v``2` AS SELECT `f \"x`(id) AS called FROM `odd \"name` WITH CHECK OPTION;\n";
    for (int row = 3 + (int)(v.rng() % 3); row > 0; row--) {
        auto or_null = [&](std::string literal) { return v.null() ? std::string("NULL") : literal; };
        sql += "INSERT INTO `odd \"name` (txt, lat, bin, vb, num, f, d, flag, e) VALUES (" +
               or_null(quoted(v.text(), true)) + ", " + or_null(v.rng() % 2 ? "'caf\u00e9'" : "'plain'") + ", " +
               or_null("X'" + hex(v.bytes()) + "'") + ", " + or_null("X'" + hex(v.bytes()) + "'") + ", " +
               or_null(v.number()) + ", " + or_null(std::to_string((double)(v.rng() % 100000) / 7.0)) + ", " +
               or_null("'2024-0" + std::to_string(1 + v.rng() % 9) + "-1" + std::to_string(v.rng() % 10) + "'") + ", " +
               or_null(std::to_string(v.rng() % 2)) + ", " + or_null(v.rng() % 2 ? "'a'" : "'b c'") + ");\n";
    }
    sql += "UPDATE `odd \"name` SET txt = 'END;' WHERE id = 1;\n";
    sql += all_types("`all \"types`", "id INT AUTO_INCREMENT PRIMARY KEY", mariadb_columns(), v,
                     ") DEFAULT CHARSET latin1");
    return sql;
}

void recreate_mariadb(const test::server_login_t& l, const std::string& name) {
    test::oracle_result_t r = test::mariadb(
        l, "DROP DATABASE IF EXISTS `" + name + "`; CREATE DATABASE `" + name + "` CHARACTER SET utf8mb4");
    ASSERT_TRUE(r.ok) << r.error;
}

void drop_mariadb(const test::server_login_t& l, const std::string& name) {
    test::oracle_result_t r = test::mariadb(l, "DROP DATABASE IF EXISTS `" + name + "`");
    ASSERT_TRUE(r.ok) << r.error;
}

TEST(DumpRestore, MariadbDumpsRestoreAsTheClientRestoresThem) {
    const server_t server =
        server_named(engine_t::MARIADB, test::mariadb_login(), test::mariadb, mariadb_snapshot, recreate_mariadb);
    const std::string source = "dump_src_" + std::to_string(getpid());
    // The tool's common forms; the defaults write binary values as their raw bytes.
    const std::vector<std::vector<std::string>> forms = {
        {"--routines"}, {"--routines", "--triggers", "--skip-extended-insert"}, {"--compact", "--routines"}};
    for (unsigned seed : {3u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        recreate_mariadb(server.base, source);
        test::oracle_result_t made = test::mariadb(in(server.base, source), mariadb_source(seed));
        ASSERT_TRUE(made.ok) << made.error;
        for (const std::vector<std::string>& form : forms) {
            std::string named;
            for (const std::string& option : form) named += option + " ";
            SCOPED_TRACE(named);
            test::oracle_result_t dump = test::mariadb_dump(in(server.base, source), form);
            ASSERT_TRUE(dump.ok) << dump.error;
            // A compact dump leaves the session's sql_mode and character set as they are: it writes
            // the values of generated columns, which a strict mode refuses (the client fails it
            // too), and the client's own set here is utf8mb3, which stores a character past U+FFFF
            // as '?' (this program's sessions keep utf8mb4).
            if (form[0] == "--compact")
                dump.out = "SET NAMES utf8mb4;\nSET sql_mode = 'NO_AUTO_VALUE_ON_ZERO';\n" + dump.out;
            // Without --hex-blob the tool writes binary values as their raw bytes.
            EXPECT_FALSE(base::utf8_valid(dump.out));
            restore_and_compare(server, dump.out);
        }
        // --databases (here with binary values as hex): the dump makes its database and goes into it, so each restore
        // makes it again under its own name, from a session in another database.
        test::oracle_result_t dump =
            test::mariadb_dump(in(server.base, source), {"--routines", "--hex-blob", "--databases"});
        ASSERT_TRUE(dump.ok) << dump.error;
        EXPECT_TRUE(base::utf8_valid(dump.out));
        server_t own = server;
        own.recreate = drop_mariadb;
        own.by_client = own.by_bulk = own.by_all = source;
        restore_and_compare(own, dump.out, in(server.base, server.by_client));
    }
    // A dump in latin1: what follows its SET NAMES restores where it is ASCII, and is refused at
    // that line otherwise.
    const std::string ascii = "dump_ascii_" + std::to_string(getpid());
    recreate_mariadb(server.base, ascii);
    ASSERT_TRUE(
        test::mariadb(
            in(server.base, ascii),
            "SET NAMES utf8mb4;\nCREATE TABLE `t \"x` (id INT PRIMARY KEY, txt VARCHAR(20) CHARACTER SET latin1, u "
            "TEXT);\nINSERT INTO `t \"x` VALUES (1, 'plain; it''s', 'a\\\\b'), (2, NULL, '');\n"
            "CREATE VIEW v AS SELECT CONCAT(txt, '!') AS said FROM `t \"x`;")
            .ok);
    const std::vector<std::string> latin1 = {"--default-character-set=latin1", "--routines"};
    test::oracle_result_t plain = test::mariadb_dump(in(server.base, ascii), latin1);
    ASSERT_TRUE(plain.ok) << plain.error;
    std::string line = line_of(plain.out, "/*!40101 SET NAMES latin1 */;");
    reply_t bulk = restore_and_compare(server, plain.out);
    EXPECT_NE(bulk.result.notices.find("Line " + line + ": "), std::string::npos) << bulk.result.notices;
    test::oracle_result_t wide = test::mariadb_dump(in(server.base, source), latin1);
    ASSERT_TRUE(wide.ok) << wide.error;
    expect_refused(server, wide.out, line, "this SET makes the session read the text after it as latin1",
                   "--default-character-set=utf8mb4");

    // A routine made under NO_BACKSLASH_ESCAPES and ANSI_QUOTES, whose dump names that mode before
    // it and gives the saved one back after it: cut under the modes in force, it restores.
    ASSERT_TRUE(test::mariadb(in(server.base, ascii),
                              "SET NAMES utf8mb4;\n"
                              "SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES,ANSI_QUOTES');\n"
                              "DELIMITER //\nCREATE PROCEDURE \"p \"\"q\"() BEGIN SELECT 'C:\\' AS \"path;\", "
                              "\"it's\".id FROM \"t \"\"x\" AS \"it's\"; END//")
                    .ok);
    test::oracle_result_t modes = test::mariadb_dump(in(server.base, ascii), {"--routines"});
    ASSERT_TRUE(modes.ok) << modes.error;
    ASSERT_NE(modes.out.find("NO_BACKSLASH_ESCAPES"), std::string::npos);
    restore_and_compare(server, modes.out);
    for (const std::string& db : {source, ascii, server.by_client, server.by_bulk, server.by_all})
        (void)test::mariadb(server.base, "DROP DATABASE IF EXISTS `" + db + "`");
}

// Text a session can't carry, refused before it is sent, leaves the connection and its session as
// they were: the refusal says so, not that the connection was lost.
TEST(DumpRestore, ARefusedTextIsNoLostConnection) {
    worker_t worker;
    login(worker, engine_t::MARIADB, test::mariadb_login());
    ASSERT_TRUE(worker_test::run_one(worker, worker_test::make(request_kind_t::QUERY, 1, "SET @kept = 7")).ok);
    reply_t refused = worker_test::run_one(worker, worker_test::make(request_kind_t::QUERY, 2, "SELECT '\xff'"));
    EXPECT_EQ(refused.result.error, SQL_NOT_UTF8_ERROR);
    reply_t kept = worker_test::run_one(worker, worker_test::make(request_kind_t::QUERY, 3, "SELECT @kept"));
    ASSERT_EQ(kept.result.kind, result_kind_t::ROWS) << kept.result.error;
    EXPECT_EQ(read_result_cell(kept.result, 0, 0).text, "7");
}

// ---- PostgreSQL ---------------------------------------------------------------------------------

const std::vector<column_t>& postgres_columns() {
    static const std::vector<column_t> COLUMNS = {
        {"sm", "smallint", {"-32768", "32767"}},
        {"i", "integer", {"-2147483648", "0"}},
        {"bi", "bigint", {"9223372036854775807"}},
        {"num", "numeric", {"'NaN'", "-1.000000000000000000001", "12345678901234567890"}},
        {"r", "real", {"'NaN'", "'-Infinity'", "1.17549e-38", "-0"}},
        {"d", "double precision", {"'Infinity'", "0.1", "-2.2250738585072014e-308", "'-0'"}},
        {"b", "boolean", {"true", "false"}},
        {"by", "bytea", {"'\\x00ff5c27'", "'\\x'", "decode(repeat('00ff5c27', 3000), 'hex')"}},
        {"t", "text", {"'semi;colon'", "E'tab\\there\\\\'", "'\U0001F600\u4e2d'", "'$$it''s$$'", "'\\.'"}},
        {"vc", "varchar(10)", {"'caf\u00e9'", "''"}},
        {"ch", "char(3)", {"'a'", "'\u00fc\u00fc\u00fc'"}},
        {"arr", "text[]", {"'{a,\"b,c\",NULL,\"\\\\\\\"\"}'", "'{}'"}},
        {"arr2", "int[][]", {"'{{1,2},{3,NULL}}'"}},
        {"j", "json", {"'{\"b\": 1,  \"a\": [true, null]}'", "'\"\\\\u00fc\"'"}},
        {"jb", "jsonb", {"'{\"k\": \"it''s\"}'", "'[1.50, {}]'"}},
        {"u", "uuid", {"'123e4567-e89b-12d3-a456-426614174000'"}},
        {"iv", "interval", {"'1 year 2 mons -3 days 04:05:06.789'", "'-178000000 years'"}},
        {"ts", "timestamp", {"'infinity'", "'4713-01-01 00:00:00 BC'", "'2024-02-29 23:59:59.999999'"}},
        {"tz", "timestamptz", {"'2024-05-06 07:08:09.123+03'", "'-infinity'"}},
        {"dt", "date", {"'5874897-12-31'", "'2000-01-01'"}},
        {"tm", "time", {"'24:00:00'", "'00:00:00.000001'"}},
        {"tmz", "timetz", {"'12:00:00-11:30'"}},
        {"rng", "int4range", {"'[1,5)'", "'empty'", "'(,3]'"}},
        {"trng", "tstzrange", {"'[2024-01-01 00:00+00,infinity)'"}},
        {"m", "\"mood \"\"x\"", {"'it''s'", "'sad'"}},
        {"dom", "posint", {"7"}},
        {"ip", "inet", {"'192.0.2.1/24'", "'::1'"}},
        {"bits", "bit varying(8)", {"B'101'", "B''"}},
        {"pt", "point", {"'(1.5,-2)'"}},
        {"x", "xml", {"'<a b=\"c\">d;</a>'"}},
        {"tsv", "tsvector", {"'a:1 ''b c'':2'"}},
        {"\"we\"\"ird col\"", "text", {"'x'"}},
    };
    return COLUMNS;
}

std::string postgres_source(unsigned seed) {
    values_t v(seed);
    std::string sql =
        "CREATE SEQUENCE \"seq \"\"x\" START 5;\n"
        "SELECT nextval('\"seq \"\"x\"');\n"
        "CREATE TYPE \"mood \"\"x\" AS ENUM ('sad', 'ok', 'it''s');\n"
        "CREATE DOMAIN posint AS int CHECK (VALUE > 0);\n"
        "CREATE TABLE \"odd \"\"name\" (id int GENERATED ALWAYS AS IDENTITY PRIMARY KEY, txt text, bin bytea, "
        "num numeric(12,3), f double precision, d date, ts timestamptz, flag boolean, arr int[], j jsonb, "
        "s bigint DEFAULT nextval('\"seq \"\"x\"'), len int GENERATED ALWAYS AS (length(txt)) STORED, "
        "CHECK (num > -1000000));\n"
        "CREATE TABLE log (n serial PRIMARY KEY, what text);\n"
        "CREATE FUNCTION log_it() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN INSERT INTO log (what) VALUES "
        "('new;' || NEW.id); RETURN NEW; END$$;\n"
        "CREATE FUNCTION \"f \"\"x\"(a int, OUT b text) LANGUAGE sql IMMUTABLE AS $_$SELECT 'it''s $$;' || a$_$;\n"
        "CREATE PROCEDURE p_note(what text) LANGUAGE plpgsql AS $body$\nBEGIN\n  -- a comment; $$ inside\n"
        "  INSERT INTO log (what) VALUES (what || E';\\n');\nEND\n$body$;\n"
        "CREATE TRIGGER \"tr \"\"x\" AFTER INSERT ON \"odd \"\"name\" FOR EACH ROW EXECUTE FUNCTION log_it();\n"
        "CREATE VIEW \"v \u00fc\" AS SELECT id, txt, \"f \"\"x\"(id) AS called FROM \"odd \"\"name\" WHERE flag;\n"
        "CREATE MATERIALIZED VIEW mv AS SELECT count(*) AS n FROM log;\n"
        "CREATE INDEX \"ix;1\" ON \"odd \"\"name\" (lower(txt)) WHERE flag;\n"
        "COMMENT ON TABLE log IS 'it''s a log; \u00fc';\n"
        "CREATE PROCEDURE \"atomic;p\"(x text) LANGUAGE sql BEGIN ATOMIC\n  INSERT INTO log (what) VALUES (x || ';');\n"
        "  INSERT INTO log (what) VALUES (CASE WHEN x = 'end' THEN 'END;' ELSE 'begin' END);\nEND;\n"
        "CALL p_note('called');\n"
        "CALL \"atomic;p\"('end');\n";
    for (int row = 1 + (int)(v.rng() % 5); row > 0; row--) {
        auto or_null = [&](std::string literal) { return v.null() ? std::string("NULL") : literal; };
        sql += "INSERT INTO \"odd \"\"name\" (txt, bin, num, f, d, ts, flag, arr, j) VALUES (" +
               or_null(quoted(v.text(), false)) + ", " + or_null("'\\x" + hex(v.bytes()) + "'") + ", " +
               or_null(v.number()) + ", " + or_null(std::to_string((double)(v.rng() % 100000) / 7.0)) + ", " +
               or_null("'2024-0" + std::to_string(1 + v.rng() % 9) + "-1" + std::to_string(v.rng() % 10) + "'") + ", " +
               or_null("'2024-05-06 07:08:09.123+03'") + ", " + or_null(v.rng() % 2 ? "true" : "false") + ", " +
               or_null("'{1,NULL,3}'") + ", " + or_null("'{\"k\": " + std::to_string(v.rng() % 100) + "}'") + ");\n";
    }
    sql += all_types("\"all \"\"types\"", "id bigint GENERATED BY DEFAULT AS IDENTITY (START WITH 10) PRIMARY KEY",
                     postgres_columns(), v, ")");
    return sql + "REFRESH MATERIALIZED VIEW mv;\n";
}

// An empty public schema in the database, made once: a new database takes the server seconds.
void recreate_postgres(const test::server_login_t& l, const std::string& name) {
    // Large objects belong to no schema.
    if (test::psql(in(l, name),
                   "DROP SCHEMA public CASCADE;\nCREATE SCHEMA public;\n"
                   "SELECT lo_unlink(oid) FROM pg_largeobject_metadata;")
            .ok)
        return;
    test::oracle_result_t r = test::psql(l, "CREATE DATABASE \"" + name + "\" ENCODING 'UTF8' TEMPLATE template0;");
    ASSERT_TRUE(r.ok) << r.error;
}

// A dump in another encoding names it for what follows. ASCII reads the same in the UTF-8 this
// program's sessions speak, so such a dump restores; one with characters past ASCII is refused at
// that line, before anything is sent.
void restore_other_encoding(const server_t& server, const std::string& source) {
    const std::vector<std::string> latin1 = {"--inserts", "--encoding=LATIN1", "--table=log"};
    std::vector<std::string> ascii_only = latin1;
    ascii_only.push_back("--no-comments");  // the table's comment is past ASCII
    test::oracle_result_t ascii = test::pg_dump(in(server.base, source), ascii_only);
    ASSERT_TRUE(ascii.ok) << ascii.error;
    std::string line = line_of(ascii.out, "SET client_encoding = 'LATIN1';");
    reply_t bulk = restore_and_compare(server, ascii.out);
    EXPECT_NE(bulk.result.notices.find("Line " + line + ": "), std::string::npos) << bulk.result.notices;
    test::oracle_result_t wide = test::pg_dump(in(server.base, source), latin1);
    ASSERT_TRUE(wide.ok) << wide.error;
    expect_refused(server, wide.out, line, "this SET makes the session read the text after it as LATIN1",
                   "--encoding=UTF8");
}

TEST(DumpRestore, PostgresDumpsRestoreAsTheClientRestoresThem) {
    const server_t server =
        server_named(engine_t::POSTGRES, test::postgres_login(), test::psql, postgres_snapshot, recreate_postgres);
    const test::server_login_t& base = server.base;
    const std::string source = "dump_src_" + std::to_string(getpid());
    for (unsigned seed : {1u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        recreate_postgres(base, source);
        test::oracle_result_t made = test::psql(in(base, source), postgres_source(seed));
        ASSERT_TRUE(made.ok) << made.error;
        for (const char* option : {"--inserts"}) {
            SCOPED_TRACE(option);
            test::oracle_result_t dump = test::pg_dump(in(base, source), {option});
            ASSERT_TRUE(dump.ok) << dump.error;
            reply_t bulk = restore_and_compare(server, dump.out);
            EXPECT_NE(bulk.result.notices.find("\\restrict was passed over"), std::string::npos) << bulk.result.notices;
        }
        // A large object is written in a transaction of the dump's own, which Run All runs as it
        // stands; Bulk Run runs the whole file as one and refuses it.
        ASSERT_TRUE(test::psql(in(base, source), "SELECT lo_from_bytea(0, '\\x00ff5c27');").ok);
        test::oracle_result_t objects = test::pg_dump(in(base, source), {"--column-inserts", "--rows-per-insert=3"});
        ASSERT_TRUE(objects.ok) << objects.error;
        restore_and_compare(server, objects.out, std::nullopt,
                            "Line " + line_of(objects.out, "\nBEGIN;") +
                                ": a script runs as one transaction, so it can't hold a BEGIN of its own");
        // A plain dump's rows come in COPY ... FROM stdin blocks, which only psql sends.
        test::oracle_result_t plain = test::pg_dump(in(base, source), {});
        ASSERT_TRUE(plain.ok) << plain.error;
        expect_refused(server, plain.out, line_of(plain.out, "\nCOPY "), "this COPY reads its rows FROM stdin",
                       "--inserts");
    }
    restore_other_encoding(server, source);
    for (const std::string& db : {source, server.by_client, server.by_bulk, server.by_all})
        (void)test::psql(base, "DROP DATABASE IF EXISTS \"" + db + "\"");
}

// ---- SQLite -------------------------------------------------------------------------------------

// Values of every storage class in columns of every affinity, so each keeps or changes its class
// as the column has it.
const std::vector<column_t>& sqlite_columns() {
    static const std::vector<std::string> ANY = {"1",
                                                 "'1'",
                                                 "-0.0",
                                                 "1e300",
                                                 "9223372036854775807",
                                                 "'12.50'",
                                                 "X'00ff27'",
                                                 "'two\nlines\r'",
                                                 "'it''s \U0001F600'",
                                                 "char(0, 97)",
                                                 "''",
                                                 "X''"};
    static const std::vector<column_t> COLUMNS = {
        {"i", "INTEGER", ANY},      {"t", "TEXT", ANY}, {"b", "BLOB", ANY},        {"r", "REAL", ANY},
        {"n", "NUMERIC", ANY},      {"none", "", ANY},  {"vc", "VARCHAR(3)", ANY}, {"[sq]", "\"odd type\"", ANY},
        {"`we\"ird`", "DATE", ANY},
    };
    return COLUMNS;
}

std::string sqlite_source(unsigned seed) {
    values_t v(seed);
    std::string sql =
        "CREATE TABLE \"odd \"\"name\" (id INTEGER PRIMARY KEY AUTOINCREMENT, txt TEXT, bin BLOB, num REAL, i INT, "
        "[sq] TEXT, len INT GENERATED ALWAYS AS (length(txt)) VIRTUAL, up TEXT AS (upper(txt)) STORED, "
        "CHECK (i IS NULL OR i >= 0));\n"
        "CREATE TABLE [log] (n INTEGER PRIMARY KEY, what TEXT DEFAULT 'x;y');\n"
        "CREATE TABLE `k;v` (k TEXT PRIMARY KEY, v ANY) STRICT, WITHOUT ROWID;\n"
        "CREATE INDEX \"ix \"\"1\" ON \"odd \"\"name\" (lower(txt)) WHERE i > 0;\n"
        "CREATE TRIGGER \"tr \"\"x\" AFTER INSERT ON \"odd \"\"name\" BEGIN INSERT INTO log (what) VALUES ('new;' || "
        "NEW.id); END;\n"
        "CREATE TRIGGER [tr;2] BEFORE UPDATE OF txt ON `odd \"name` WHEN NEW.txt = 'END;' BEGIN\n"
        "  INSERT INTO log (what) VALUES (CASE WHEN OLD.txt IS NULL THEN 'was null;' ELSE 'END' END);\n"
        "  UPDATE `k;v` SET v = v + 1 WHERE k = 'updates';\nEND;\n"
        "CREATE VIEW \"v \u00fc\" AS SELECT id, txt FROM \"odd \"\"name\";\n"
        "CREATE TRIGGER \"v tr\" INSTEAD OF DELETE ON \"v \u00fc\" BEGIN DELETE FROM \"odd \"\"name\" WHERE id = "
        "OLD.id; END;\n"
        "CREATE VIRTUAL TABLE \"ft \"\"x\" USING fts5(body, note);\n"
        "INSERT INTO \"ft \"\"x\" VALUES ('semi;colon words', 'it''s'), ('caf\u00e9', NULL);\n"
        "INSERT INTO `k;v` VALUES ('updates', 0), ('blob', X'00'), ('real', 0.5);\n"
        "CREATE TABLE child (p INTEGER REFERENCES \"odd \"\"name\"(id) ON DELETE CASCADE, note TEXT COLLATE NOCASE);\n";
    for (int row = 1 + (int)(v.rng() % 5); row > 0; row--) {
        auto or_null = [&](std::string literal) { return v.null() ? std::string("NULL") : literal; };
        sql += "INSERT INTO \"odd \"\"name\" (txt, bin, num, i, sq) VALUES (" + or_null(quoted(v.text(), false)) +
               ", " + or_null("X'" + hex(v.bytes()) + "'") + ", " + or_null(v.number()) + ", " +
               or_null(std::to_string(v.rng() % 1000)) + ", " + or_null(quoted(v.text(), false)) + ");\n";
    }
    sql +=
        "UPDATE \"odd \"\"name\" SET txt = 'END;' WHERE id = 1;\n"
        "INSERT INTO child SELECT id, 'of ' || id FROM \"odd \"\"name\";\n";
    return sql + all_types("\"all \"\"types\"", "id INTEGER PRIMARY KEY", sqlite_columns(), v, ")") + "ANALYZE;\n";
}

// The schema, then every table's rows, each cell quoted as SQL (so its storage class shows).
std::string sqlite_snapshot(const std::string& path) {
    test::oracle_result_t reads = test::sqlite3(
        path,
        "SELECT 'SELECT ' || (SELECT group_concat('quote(\"' || replace(name, '\"', '\"\"') || '\")', ', ') FROM "
        "pragma_table_xinfo(m.name)) || ' FROM \"' || replace(m.name, '\"', '\"\"') || '\" ORDER BY 1, 2;' FROM "
        "sqlite_schema m WHERE m.type = 'table' ORDER BY m.name;\n");
    EXPECT_TRUE(reads.ok) << reads.error;
    test::oracle_result_t r =
        test::sqlite3(path, "SELECT type, name, tbl_name, sql FROM sqlite_schema ORDER BY type, name;\n" + reads.out);
    EXPECT_TRUE(r.ok) << r.error;
    return reads.out + r.out;
}

TEST(DumpRestore, SqliteDumpsRestoreAsTheShellRestoresThem) {
    std::string folder = std::filesystem::temp_directory_path() / ("dump_restore_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    for (unsigned seed = 1; seed <= 3; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::string source = folder + "/src.db", by_shell = folder + "/shell.db", by_bulk = folder + "/bulk.db",
                    by_all = folder + "/all.db";
        for (const std::string& f : {source, by_shell, by_bulk, by_all}) std::filesystem::remove(f);
        ASSERT_TRUE(test::sqlite3(source, sqlite_source(seed)).ok);
        test::oracle_result_t dump = test::sqlite3(source, ".dump\n");
        ASSERT_TRUE(dump.ok) << dump.error;
        ASSERT_TRUE(test::sqlite3(by_shell, dump.out).ok);
        std::string want = sqlite_snapshot(by_shell);
        {
            worker_t worker;
            worker.engine = engine_t::SQLITE;
            worker.target.path = by_bulk;
            worker.target.create_file = true;
            reply_t r = bulk_run(worker, dump.out);
            EXPECT_TRUE(r.ok) << r.result.error << "\nfailed: " << r.failed_statement;
        }
        EXPECT_EQ(sqlite_snapshot(by_bulk), want);
        {
            worker_t worker;
            worker.engine = engine_t::SQLITE;
            worker.target.path = by_all;
            worker.target.create_file = true;
            EXPECT_EQ(run_all(worker, engine_t::SQLITE, dump.out), "");
        }
        EXPECT_EQ(sqlite_snapshot(by_all), want);
    }
    std::filesystem::remove_all(folder);
}

}  // namespace dump_restore_server_test
