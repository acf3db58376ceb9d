// Catalog reading against the fixture's MariaDB and PostgreSQL: a small schema with keys, unique
// keys, foreign keys across databases and schemas, indexes, generated columns and awkward names
// read through the worker's LOAD_TABLES and compared with what information_schema says; the
// CREATE texts of LOAD_DEFINITIONS parsed again into the same model; the indexes MariaDB makes
// for foreign keys folded into those keys; an empty database; a table the account can't see; tables
// whose names differ only in case.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/message.h"
#include "support/server_target.h"
#include "support/servers.h"
#include "zevod/catalog_read.h"
#include "zevod/connection.h"
#include "zevod/ddl_parse.h"
#include "zevod/dialect.h"
#include "zevod/schema_compare.h"
#include "zevod/schema_text.h"
#include "zevod/session.h"
#include "zevod/sql_text.h"
#include "zevod/worker.h"
#include "zevod/worker_requests.h"

using namespace zevod;
using worker_test::collect;
using worker_test::make;
using worker_test::run_one;

namespace catalog_read_server_test {

void login(worker_t& worker, engine_t engine, const test::server_login_t& l) {
    worker.engine = engine;
    worker.target.host = l.host;
    worker.target.port = l.port;
    worker.target.user = l.user;
    worker.target.password = l.password;
    worker.database = l.database;
    worker.app_name = "catalog test";
}

// The worker connected to MariaDB as `l` (request 1) and the database's tables (request 2).
reply_t connect_and_load(worker_t& worker, const test::server_login_t& l, std::string_view database) {
    login(worker, engine_t::MARIADB, l);
    reply_t connected = run_one(worker, make(request_kind_t::CONNECT, 1));
    if (!connected.ok) return connected;
    request_t load = make(request_kind_t::LOAD_TABLES, 2);
    load.database = std::string(database);
    return run_one(worker, load);
}

const table_t* table_named(const std::vector<table_t>& tables, std::string_view name) {
    for (const table_t& t : tables)
        if (t.name == name) return &t;
    return nullptr;
}

const column_t* column_named(const table_t& table, std::string_view name) {
    for (const column_t& c : table.columns)
        if (c.name == name) return &c;
    return nullptr;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : ",") + p;
    return out;
}

// What a catalog read and a parse of the same table's CREATE text must agree on.
std::string facts(const table_t& t) {
    std::string out = t.name + "\n";
    for (const column_t& c : t.columns)
        out += "  " + c.name + " " + c.text_type + (c.nullable ? " null" : "") +
               (c.primary_key ? " pk" + std::to_string(c.key_place) : "") +
               (c.unique ? " unique " + c.unique_constraint_name : "") +
               (c.foreign_key ? " -> " + c.references + " " + c.foreign_key_name : "") +
               (c.foreign_key_index.empty() ? "" : " fk index " + c.foreign_key_index) + "\n";
    for (const unique_key_t& k : t.unique_keys) out += "  unique " + k.name + " (" + joined(k.columns) + ")\n";
    for (const unique_key_t& k : t.indexes) out += "  index " + k.name + " (" + joined(k.columns) + ")\n";
    return out;
}

// "table.column type null|not null" for every column of the model's tables.
std::set<std::string> column_facts(const std::vector<table_t>& tables, std::string_view prefix) {
    std::set<std::string> out;
    for (const table_t& t : tables) {
        if (t.name.rfind(prefix, 0) != 0) continue;
        for (const column_t& c : t.columns) out.insert(t.name + "." + c.name + (c.nullable ? " null" : " not null"));
    }
    return out;
}

// The same from information_schema rows of (schema, table, column, is_nullable).
std::set<std::string> oracle_facts(engine_t engine, const test::rows_t& rows) {
    std::set<std::string> out;
    for (const std::vector<std::string>& r : rows)
        if (r.size() >= 4)
            out.insert(schema_table_name(engine, ENGINES[engine].has_schemas ? r[0] : "", r[1]) + "." + r[2] +
                       (r[3] == "YES" ? " null" : " not null"));
    return out;
}

const char* const MARIADB_SCHEMA =
    "DROP DATABASE IF EXISTS catr_a; DROP DATABASE IF EXISTS catr_b; DROP DATABASE IF EXISTS catr_empty;"
    "CREATE DATABASE catr_a; CREATE DATABASE catr_b; CREATE DATABASE catr_empty;"
    "CREATE TABLE catr_b.parent (id int PRIMARY KEY, code varchar(10) NOT NULL, UNIQUE KEY uq_code (code));"
    "CREATE TABLE catr_a.customers (id int AUTO_INCREMENT PRIMARY KEY, email varchar(100) NOT NULL UNIQUE,"
    "  first varchar(20), last varchar(20), full_name varchar(41) AS (concat(first, ' ', last)) VIRTUAL,"
    "  UNIQUE KEY uq_name (first, last));"
    "CREATE TABLE catr_a.orders (id int PRIMARY KEY, customer_id int NOT NULL, parent_id int, created date,"
    "  flag tinyint(1) NOT NULL DEFAULT 0, KEY ix_created (created, id),"
    "  FOREIGN KEY (customer_id) REFERENCES catr_a.customers (id) ON DELETE CASCADE,"
    "  CONSTRAINT fk_parent FOREIGN KEY (parent_id) REFERENCES catr_b.parent (id) ON UPDATE SET NULL);"
    "CREATE TABLE catr_a.`odd ``name` (`a b` int NOT NULL, `c.d` int NOT NULL, PRIMARY KEY (`c.d`, `a b`));"
    "CREATE TABLE catr_a.secret (x int);"
    "DROP USER IF EXISTS 'catr_limited'@'%'; DROP USER IF EXISTS 'catr_limited'@'localhost';"
    "CREATE USER 'catr_limited'@'%' IDENTIFIED BY 'limited-pw';"
    "CREATE USER 'catr_limited'@'localhost' IDENTIFIED BY 'limited-pw';"
    "GRANT SELECT ON catr_a.customers TO 'catr_limited'@'%'; GRANT SELECT ON catr_a.customers TO "
    "'catr_limited'@'localhost';";

TEST(CatalogReadServer, MariadbTablesKeysAndDefinitions) {
    test::server_login_t l = test::mariadb_login();
    test::oracle_result_t made = test::mariadb(l, MARIADB_SCHEMA);
    ASSERT_TRUE(made.ok) << made.error;

    worker_t worker;
    login(worker, engine_t::MARIADB, l);
    ASSERT_TRUE(run_one(worker, make(request_kind_t::CONNECT, 1)).ok);
    // Three loads queued together are read in one batch, one reply each.
    for (int64_t id = 2; id <= 4; id++) {
        request_t r = make(request_kind_t::LOAD_TABLES, id);
        r.database = id == 2 ? "catr_a" : id == 3 ? "catr_b" : "catr_empty";
        submit_request(worker, r);
    }
    std::vector<reply_t> replies = collect(worker, 3);
    ASSERT_EQ(replies.size(), 3u);
    for (const reply_t& r : replies) ASSERT_TRUE(r.ok) << r.error;
    const std::vector<table_t>& a = replies[0].tables;
    EXPECT_EQ(replies[0].database, "catr_a");
    EXPECT_EQ(replies[1].tables.size(), 1u);
    EXPECT_TRUE(replies[2].tables.empty());  // the empty database
    EXPECT_FALSE(replies[0].name_case.columns_exact);
    ASSERT_EQ(a.size(), 4u);

    const table_t* orders = table_named(a, "orders");
    ASSERT_NE(orders, nullptr);
    EXPECT_GE(orders->row_count, 0);
    const column_t* customer = column_named(*orders, "customer_id");
    EXPECT_EQ(customer->references, "customers.id");
    EXPECT_EQ(customer->foreign_key_name, "orders_ibfk_1");
    EXPECT_EQ(customer->on_delete, reference_action_t::CASCADE);
    const column_t* parent = column_named(*orders, "parent_id");
    EXPECT_EQ(parent->references, "parent.id");  // no database on MariaDB
    EXPECT_EQ(parent->on_update, reference_action_t::SET_NULL);
    // The indexes the server made for the foreign keys sit on their lead columns.
    EXPECT_EQ(customer->foreign_key_index, "customer_id");
    EXPECT_EQ(parent->foreign_key_index, "fk_parent");
    ASSERT_EQ(orders->indexes.size(), 1u);
    EXPECT_EQ(orders->indexes[0].name, "ix_created");
    EXPECT_EQ(orders->indexes[0].columns, (std::vector<std::string>{"created", "id"}));
    EXPECT_EQ(column_named(*orders, "flag")->text_type, "bool");
    EXPECT_NE(column_named(*orders, "flag")->extra_definition.find("DEFAULT 0"), std::string::npos);

    const table_t* customers = table_named(a, "customers");
    EXPECT_TRUE(column_named(*customers, "id")->auto_increment);
    EXPECT_TRUE(column_named(*customers, "email")->unique);
    EXPECT_FALSE(column_named(*customers, "full_name")->generated.empty());
    ASSERT_EQ(customers->unique_keys.size(), 1u);
    EXPECT_EQ(customers->unique_keys[0].name, "uq_name");
    EXPECT_EQ(customers->primary_key_name, "PRIMARY");

    const table_t* odd = table_named(a, "\"odd `name\"");
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(column_named(*odd, "c.d")->key_place, 1);
    EXPECT_EQ(column_named(*odd, "a b")->key_place, 2);

    EXPECT_EQ(
        column_facts(a, ""),
        oracle_facts(engine_t::MARIADB, test::mariadb(l,
                                                      "SELECT table_schema, table_name, column_name, is_nullable FROM "
                                                      "information_schema.columns WHERE table_schema = 'catr_a'")
                                            .rows));

    // The CREATE texts parse into the same tables.
    request_t defs = make(request_kind_t::LOAD_DEFINITIONS, 5);
    defs.database = "catr_a";
    reply_t read = run_one(worker, defs);
    ASSERT_TRUE(read.ok) << read.error;
    ASSERT_EQ(read.definitions.size(), 4u);
    std::string text;
    for (const table_definition_t& d : read.definitions) {
        EXPECT_TRUE(d.error.empty()) << d.table << ": " << d.error;
        text += d.sql;
    }
    parsed_tables_t parsed = parse_sql_tables(text, engine_t::MARIADB, replies[0].name_case);
    ASSERT_EQ(parsed.tables.size(), 4u);
    for (const table_t& t : a) {
        const table_t* p = table_named(parsed.tables, t.name);
        ASSERT_NE(p, nullptr) << t.name;
        EXPECT_EQ(facts(*p), facts(t));
    }

    // The table-info sections run.
    for (int64_t section = 0; section < 3; section++) {
        request_t q =
            make(request_kind_t::QUERY, 10 + section, table_info_sql(engine_t::MARIADB, "catr_a", "orders", section));
        reply_t info = run_one(worker, q);
        ASSERT_EQ(info.result.kind, result_kind_t::ROWS) << info.result.error;
        EXPECT_GT(info.result.row_count, 0);
    }
}

TEST(CatalogReadServer, MariadbTableTheAccountCannotSee) {
    test::server_login_t l = test::mariadb_login();
    ASSERT_TRUE(test::mariadb(l, MARIADB_SCHEMA).ok);
    test::server_login_t limited = l;
    limited.user = "catr_limited";
    limited.password = "limited-pw";
    limited.database = "catr_a";
    worker_t worker;
    reply_t tables = connect_and_load(worker, limited, "catr_a");
    ASSERT_TRUE(tables.ok) << tables.error;
    ASSERT_EQ(tables.tables.size(), 1u);
    EXPECT_EQ(tables.tables[0].name, "customers");

    // The hidden table gets the server's refusal; the tables after it are still read.
    request_t defs = make(request_kind_t::LOAD_DEFINITIONS, 3);
    defs.database = "catr_a";
    defs.table_names = {"secret", "customers", "missing", "customers"};
    reply_t read = run_one(worker, defs);
    ASSERT_TRUE(read.ok) << read.error;
    ASSERT_EQ(read.definitions.size(), 4u);
    EXPECT_FALSE(read.definitions[0].error.empty());
    EXPECT_TRUE(read.definitions[0].sql.empty());
    EXPECT_EQ(read.definitions[1].sql.rfind("CREATE TABLE `customers`", 0), 0u) << read.definitions[1].sql;
    EXPECT_FALSE(read.definitions[2].error.empty());
    EXPECT_EQ(read.definitions[3].sql, read.definitions[1].sql);
}

// Tables whose names differ only in case are two tables where the server tells them apart
// (lower_case_table_names=0, the test server's): each keeps its own keys, indexes and foreign
// keys, though information_schema compares and sorts their names ignoring case.
TEST(CatalogReadServer, MariadbTablesWhoseNamesDifferInCase) {
    test::server_login_t l = test::mariadb_login();
    test::oracle_result_t made = test::mariadb(
        l,
        "SELECT @@lower_case_table_names; DROP DATABASE IF EXISTS catr_case; CREATE DATABASE catr_case; USE catr_case;"
        "CREATE TABLE p (a INT NOT NULL, b VARCHAR(20) NOT NULL, PRIMARY KEY (a, b));"
        "CREATE TABLE T (id INT PRIMARY KEY, pa INT, pb VARCHAR(20), qa INT, qb VARCHAR(20), u INT, v INT,"
        "  CONSTRAINT fk_a FOREIGN KEY (pa, pb) REFERENCES p (a, b),"
        "  CONSTRAINT fk_c FOREIGN KEY (qa, qb) REFERENCES p (a, b) ON DELETE CASCADE,"
        "  UNIQUE KEY uq (u), UNIQUE KEY uv (v, u), KEY ix (v, id));"
        "CREATE TABLE t (id INT PRIMARY KEY, ra INT, rb VARCHAR(20), u INT, v INT,"
        "  CONSTRAINT fk_b FOREIGN KEY (ra, rb) REFERENCES p (a, b),"
        "  UNIQUE KEY uq (u), UNIQUE KEY uv (u, v), KEY ix (v));");
    ASSERT_TRUE(made.ok) << made.error;
    ASSERT_EQ(made.rows, (test::rows_t{{"0"}}));  // the fixture's server tells the names apart

    worker_t worker;
    reply_t tables = connect_and_load(worker, l, "catr_case");
    ASSERT_TRUE(tables.ok) << tables.error;
    ASSERT_EQ(tables.tables.size(), 3u);
    EXPECT_TRUE(tables.name_case.tables_exact);
    for (const table_t& t : tables.tables) EXPECT_FALSE(t.foreign_keys_unheld) << t.name;

    request_t defs = make(request_kind_t::LOAD_DEFINITIONS, 3);
    defs.database = "catr_case";
    reply_t read = run_one(worker, defs);
    ASSERT_TRUE(read.ok) << read.error;
    std::string text;
    for (const table_definition_t& d : read.definitions) text += d.sql;
    parsed_tables_t parsed = parse_sql_tables(text, engine_t::MARIADB, tables.name_case);
    ASSERT_EQ(parsed.tables.size(), 3u) << text;
    for (const table_t& t : tables.tables) {
        const table_t* p = table_named(parsed.tables, t.name);
        ASSERT_NE(p, nullptr) << t.name;
        EXPECT_EQ(facts(t), facts(*p));
    }

    // The table-info pane's keys of t are t's alone.
    reply_t info =
        run_one(worker, make(request_kind_t::QUERY, 4, table_info_sql(engine_t::MARIADB, "catr_case", "t", 2)));
    ASSERT_EQ(info.result.kind, result_kind_t::ROWS) << info.result.error;
    std::vector<std::string> keys;
    for (int64_t row = 0; row < info.result.row_count; row++)
        keys.push_back(std::string(read_result_cell(info.result, row, 0).text) + " " +
                       std::string(read_result_cell(info.result, row, 2).text));
    EXPECT_EQ(keys, (std::vector<std::string>{"PRIMARY id", "fk_b ra", "fk_b rb", "uq u", "uv u", "uv v"}));
}

// MariaDB names an unnamed CHECK CONSTRAINT_1 in every table and a column's own after its column.
// The catalog reads each table's CHECKs as its own (a column's own on the column, with INVISIBLE
// among the column's further attributes), and the table-info pane's constraints of c_one are
// c_one's alone. A column renamed by RENAME COLUMN keeps its CHECK's old name: that one is the
// column's that its expression names alone, else the table's.
TEST(CatalogReadServer, MariadbChecksStayWithTheirTables) {
    test::server_login_t l = test::mariadb_login();
    test::oracle_result_t made = test::mariadb(
        l,
        "DROP DATABASE IF EXISTS catr_checks; CREATE DATABASE catr_checks; USE catr_checks;"
        "CREATE TABLE c_one (id INT PRIMARY KEY, price INT CHECK (price > 0), h INT INVISIBLE, CHECK (id > 0));"
        "CREATE TABLE c_two (id INT PRIMARY KEY, price INT CHECK (price < 100), q INT CHECK (q <> 5), s INT CHECK "
        "(s > id), CHECK (id < 1000), CONSTRAINT named CHECK (price <> 50));"
        "ALTER TABLE c_two RENAME COLUMN q TO r, RENAME COLUMN s TO s2;");
    ASSERT_TRUE(made.ok) << made.error;

    worker_t worker;
    reply_t tables = connect_and_load(worker, l, "catr_checks");
    ASSERT_TRUE(tables.ok) << tables.error;
    ASSERT_EQ(tables.tables.size(), 2u);
    auto checks_of = [](const table_t& t) {
        std::vector<std::string> out;
        for (const column_t& c : t.columns)
            if (!c.check.empty()) out.push_back(c.name + ": " + c.check);
        for (const check_t& c : t.checks) out.push_back(c.name + " (table): " + c.clause);
        return out;
    };
    const table_t* one = table_named(tables.tables, "c_one");
    const table_t* two = table_named(tables.tables, "c_two");
    ASSERT_TRUE(one && two);
    EXPECT_EQ(checks_of(*one), (std::vector<std::string>{"price: `price` > 0", "CONSTRAINT_1 (table): `id` > 0"}));
    EXPECT_EQ(checks_of(*two),
              (std::vector<std::string>{"price: `price` < 100", "r: `r` <> 5", "CONSTRAINT_1 (table): `id` < 1000",
                                        "named (table): `price` <> 50", "s (table): `s2` > `id`"}));
    EXPECT_EQ(column_named(*one, "h")->extra_definition, "INVISIBLE");

    reply_t info =
        run_one(worker, make(request_kind_t::QUERY, 3, table_info_sql(engine_t::MARIADB, "catr_checks", "c_one", 2)));
    ASSERT_EQ(info.result.kind, result_kind_t::ROWS) << info.result.error;
    std::vector<std::string> checks;
    for (int64_t row = 0; row < info.result.row_count; row++)
        if (read_result_cell(info.result, row, 1).text == "CHECK")
            checks.push_back(std::string(read_result_cell(info.result, row, 0).text) + " " +
                             std::string(read_result_cell(info.result, row, 9).text));
    EXPECT_EQ(checks, (std::vector<std::string>{"CONSTRAINT_1 `id` > 0", "price `price` > 0"}));
    test::mariadb(l, "DROP DATABASE catr_checks;");
}

// The catalog of `database` as a session of its own in it reads it, its sql_mode set to `mode`
// as its connection could start it; the session is left open in `c`.
void read_in_mode(connection_t& c, const test::server_login_t& l, const std::string& database, std::string_view mode,
                  reply_t& read) {
    connect_status_t status = connect(c, engine_t::MARIADB, test::connection_target_of(l), database, "", nullptr);
    ASSERT_TRUE(status.ok) << status.error;
    result_t set = query(c, base::message("SET SESSION sql_mode = '%'", mode), 0, nullptr, nullptr, 0);
    ASSERT_NE(set.kind, result_kind_t::ERROR) << set.error;
    free_result(set);
    reply_t* replies[1] = {&read};
    ASSERT_TRUE(read_catalog(c, std::span<const std::string>(&database, 1), replies)) << read.error;
}

// A string literal as the server reads it without NO_BACKSLASH_ESCAPES.
std::string escaped_literal(std::string_view value) {
    std::string out = "'";
    for (char c : value) out += c == '\\' ? std::string("\\\\") : c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

// The values of the string literals and the names (unquoted) of a text the catalog holds, read
// with the session's rules: what a later reader of the model takes from it.
std::vector<std::string> read_back(std::string_view text, const sql_rules_t& rules) {
    sql_code_tokens_t tokens = sql_code_tokens(text, rules);
    std::vector<std::string> out;
    for (size_t i = 0; i < tokens.texts.size(); i++)
        if (tokens.kinds[i] == sql_token_kind_t::STRING)
            out.push_back("'" + sql_string_bytes(tokens.texts[i], rules).bytes);
        else if (tokens.kinds[i] == sql_token_kind_t::NAME)
            out.push_back("`" + unquote_sql_name(tokens.texts[i], tokens.kinds[i]));
    return out;
}

// Random tables whose defaults, comments, CHECKs, generated columns and ENUMs hold quotes,
// backslashes and double quotes, under names that hold them too, created once and read by the
// catalog in sessions under each sql_mode that changes how the server writes or reads SQL: read
// by the session's rules, every session's model says the same (sessions that read strings alike
// have the same texts), its texts read back to the values the tables were made with, and the
// session itself reads each of their strings as the program does.
TEST(CatalogReadServer, MariadbCatalogTheSameUnderEverySqlMode) {
    test::server_login_t l = test::mariadb_login();
    std::mt19937 random(1411);
    const std::string_view pieces[] = {"a", "'", "\\", "\"", "`", "x y", "\\'", "''", "\\\\", "%_", "\\n", "é"};
    auto text = [&] {
        std::string out;
        for (int n = (int)(random() % 5); n > 0; n--) out += pieces[random() % std::size(pieces)];
        return out;
    };
    const std::string_view name_pieces[] = {"c", "a b", "q\"d", "b`t", "x'y", "\\"};
    struct expected_t {
        std::string table, column;
        std::vector<std::string> extra, check_read, generated_read, enum_values;
    };
    std::vector<expected_t> expected;
    std::string sql = "DROP DATABASE IF EXISTS catr_modes; CREATE DATABASE catr_modes; USE catr_modes;";
    for (int t = 0; t < 3; t++) {
        std::string table = "t\"`' " + std::to_string(t), columns, renames;
        std::vector<std::string> names;
        for (int c = 0; c < 4; c++) {
            std::string name = std::string(name_pieces[random() % std::size(name_pieces)]) + std::to_string(c);
            names.push_back(name);
            std::string value = text(), comment = text(), refused = "z" + text();
            columns += base::message("%1 varchar(60) DEFAULT %2%3 CHECK (%4 <> %1), ",
                                     quote_name(engine_t::MARIADB, name), escaped_literal(value),
                                     comment.empty() ? std::string() : " COMMENT " + escaped_literal(comment),
                                     escaped_literal(refused));
            expected_t& e = expected.emplace_back();
            e.table = schema_table_name(engine_t::MARIADB, "catr_modes", table);
            e.column = name;
            e.extra = {"'" + value};
            if (!comment.empty()) e.extra.push_back("'" + comment);
            e.check_read = {"'" + refused, "`" + name};  // a string before the name, which a misread hides
        }
        // A column renamed after its CHECK was made: the CHECK keeps the old name and is placed by
        // the one column its expression names.
        std::string renamed = names[3] + "r";
        renames = base::message("ALTER TABLE % RENAME COLUMN % TO %;", quote_name(engine_t::MARIADB, table),
                                quote_name(engine_t::MARIADB, names[3]), quote_name(engine_t::MARIADB, renamed));
        expected.back().column = renamed;
        expected.back().check_read[1] = "`" + renamed;
        // Upper case after a value ending in a backslash: a type read under the wrong string rules
        // takes the next value for words and lowers its case.
        std::string joined = text(), first = "P" + text() + "\\", second = "Q" + text() + "R";
        expected_t& g = expected.emplace_back();
        g.table = schema_table_name(engine_t::MARIADB, "catr_modes", table);
        g.column = "g";
        g.generated_read = {"`" + names[0], "'" + joined};
        expected_t& e = expected.emplace_back();
        e.table = schema_table_name(engine_t::MARIADB, "catr_modes", table);
        e.column = "e";
        e.extra = {"'" + first};
        e.enum_values = {"'" + first, "'" + second};
        sql += base::message(
            "CREATE TABLE % (%g varchar(200) AS (concat(%, %)) VIRTUAL, e enum(%, %) DEFAULT %, CONSTRAINT % CHECK "
            "(concat(%, %) <> %)); %",
            quote_name(engine_t::MARIADB, table), columns, quote_name(engine_t::MARIADB, names[0]),
            escaped_literal(joined), escaped_literal(first), escaped_literal(second), escaped_literal(first),
            quote_name(engine_t::MARIADB, "k\"'`" + std::to_string(t)), quote_name(engine_t::MARIADB, names[1]),
            quote_name(engine_t::MARIADB, names[2]), escaped_literal(text()), renames);
    }
    // Partitioning: the server writes its expression too. A column with no default has none.
    sql +=
        "CREATE TABLE parts (`i d` int, n varchar(9) NOT NULL, CHECK (n <> 'a\\\\b\"')) PARTITION BY RANGE (`i d` + 1) "
        "(PARTITION p0 VALUES LESS THAN (10), PARTITION p1 VALUES LESS THAN MAXVALUE);";
    test::oracle_result_t made = test::mariadb(l, sql);
    ASSERT_TRUE(made.ok) << made.error << "\n" << sql;

    // Everything of the model that holds server-written SQL, as texts or as what `rules` read in them.
    auto model = [](const std::vector<table_t>& tables, const sql_rules_t* rules) {
        auto sql = [&](const std::string& text) {
            if (!rules) return text;
            std::string out;
            for (const std::string& part : read_back(text, *rules)) out += part + " ";
            return out;
        };
        std::string out;
        for (const table_t& t : tables) {
            out += t.name + " " + sql(t.partitioning) + "\n";
            for (const column_t& c : t.columns)
                out += "  " + c.name + " " + sql(c.type_name) + " | " + sql(c.extra_definition) + " | " +
                       sql(c.generated) + " | " + sql(c.check) + " | " + sql(c.text_type) + "\n";
            for (const check_t& c : t.checks) out += "  check " + c.name + ": " + sql(c.clause) + "\n";
        }
        return out;
    };
    const std::string_view modes[] = {"",     "ANSI_QUOTES", "NO_BACKSLASH_ESCAPES", "ANSI_QUOTES,NO_BACKSLASH_ESCAPES",
                                      "ANSI", "ORACLE"};
    std::string first_model, texts[2];
    for (std::string_view mode : modes) {
        SCOPED_TRACE(std::string("sql_mode ") + std::string(mode));
        connection_t c;
        reply_t read;
        read_in_mode(c, l, "catr_modes", mode, read);
        if (HasFatalFailure()) return;
        const sql_rules_t rules = p_session_sql_rules(c);
        ASSERT_EQ(read.tables.size(), 4u);
        std::string now = model(read.tables, &rules);
        if (first_model.empty()) first_model = now;
        EXPECT_EQ(now, first_model);
        std::string& same_strings = texts[rules.backslash_escapes ? 0 : 1];
        if (same_strings.empty()) same_strings = model(read.tables, nullptr);
        EXPECT_EQ(model(read.tables, nullptr), same_strings);

        // The session reads every string of the model's texts as the program does.
        std::string select;
        std::vector<std::string> values;
        for (const table_t& t : read.tables)
            for (const column_t& col : t.columns)
                for (const std::string* text : {&col.type_name, &col.extra_definition, &col.generated, &col.check}) {
                    sql_code_tokens_t tokens = sql_code_tokens(*text, rules);
                    for (size_t i = 0; i < tokens.texts.size(); i++)
                        if (tokens.kinds[i] == sql_token_kind_t::STRING) {
                            select += (select.empty() ? "SELECT HEX(" : ", HEX(") + std::string(tokens.texts[i]) + ")";
                            std::string hex;
                            for (unsigned char b : sql_string_bytes(tokens.texts[i], rules).bytes) {
                                hex += "0123456789ABCDEF"[b >> 4];
                                hex += "0123456789ABCDEF"[b & 15];
                            }
                            values.push_back(hex);
                        }
                }
        result_t server = query(c, select, 0, nullptr, nullptr, 0);
        ASSERT_EQ(server.kind, result_kind_t::ROWS) << server.error << "\n" << select;
        ASSERT_EQ(server.columns.size(), values.size());
        for (size_t i = 0; i < values.size(); i++)
            EXPECT_EQ(read_result_cell(server, 0, (int64_t)i).text, values[i]) << i;
        free_result(server);
        free_connection(c);
        for (const expected_t& e : expected) {
            const table_t* table = table_named(read.tables, e.table);
            ASSERT_NE(table, nullptr) << e.table;
            const column_t* column = column_named(*table, e.column);
            ASSERT_NE(column, nullptr) << e.table << "." << e.column;
            std::vector<std::string> extra;
            for (std::string& value : read_back(column->extra_definition, rules))
                if (value[0] == '\'') extra.push_back(std::move(value));
            EXPECT_EQ(extra, e.extra) << column->extra_definition;
            EXPECT_EQ(read_back(column->check, rules), e.check_read) << column->check;
            EXPECT_EQ(read_back(column->generated, rules), e.generated_read) << column->generated;
            if (e.column == "e") {
                EXPECT_EQ(read_back(column->type_name, rules), e.enum_values) << column->type_name;
                EXPECT_EQ(read_back(column->text_type, rules), e.enum_values) << column->text_type;
            }
        }
        for (const table_t& t : read.tables) EXPECT_EQ(t.checks.size(), 1u) << t.name;
        const table_t* parts = table_named(read.tables, "parts");
        ASSERT_NE(parts, nullptr);
        EXPECT_EQ(parts->partitioning, "RANGE (`i d` + 1)");
        EXPECT_EQ(column_named(*parts, "n")->extra_definition, "");
        EXPECT_EQ(read_back(parts->checks[0].clause, rules), (std::vector<std::string>{"`n", "'a\\b\""}));
    }
    test::mariadb(l, "DROP DATABASE catr_modes;");
}

// A session under NO_BACKSLASH_ESCAPES reads the server's own texts otherwise than the server
// wrote them: a plan that renames and retypes a column, made from the catalog that session read,
// keeps the column's default, comment and CHECK as they were, the CHECK naming the new name.
TEST(CatalogReadServer, MariadbRestatedColumnKeepsItsStringsUnderNoBackslashEscapes) {
    test::server_login_t l = test::mariadb_login();
    test::oracle_result_t made = test::mariadb(
        l,
        "DROP DATABASE IF EXISTS catr_nbe; CREATE DATABASE catr_nbe; CREATE TABLE catr_nbe.keep (id int PRIMARY "
        "KEY, v varchar(20) DEFAULT 'a\\\\b''' COMMENT 'c\\\\d''e' CHECK ('x\\\\' <> v));");
    ASSERT_TRUE(made.ok) << made.error;
    const std::string column_sql =
        "SELECT COLUMN_TYPE, COLUMN_DEFAULT, COLUMN_COMMENT FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = "
        "'catr_nbe' AND COLUMN_NAME <> 'id'; SELECT CHECK_CLAUSE FROM information_schema.CHECK_CONSTRAINTS WHERE "
        "CONSTRAINT_SCHEMA = 'catr_nbe';";
    test::oracle_result_t before = test::mariadb(l, column_sql);
    ASSERT_TRUE(before.ok && before.rows.size() == 2) << before.error;

    connection_t c;
    reply_t read;
    read_in_mode(c, l, "catr_nbe", "NO_BACKSLASH_ESCAPES", read);
    if (HasFatalFailure()) return;
    schema_t saved = parse_schema(schema_from_tables(read.tables, engine_t::MARIADB, read.name_case), read.name_case);
    schema_t edited = parse_schema("keep\n  id int pk\n  w vc(30) null\n", read.name_case);
    const schema_rename_t renames[] = {{"keep", "v", "w"}};
    std::string version = p_connection_common(c).server_version;
    schema_changes_t plan = compare_schemas(saved, edited, engine_t::MARIADB, read.tables, renames, version);
    ASSERT_FALSE(plan.statements.empty());
    for (const std::string& statement : plan.statements) {
        result_t r = query(c, statement, 0, nullptr, nullptr, 0);
        EXPECT_NE(r.kind, result_kind_t::ERROR) << statement << "\n" << r.error;
        free_result(r);
    }
    free_connection(c);

    test::oracle_result_t after = test::mariadb(l, column_sql);
    ASSERT_TRUE(after.ok && after.rows.size() == 2) << after.error;
    EXPECT_EQ(after.rows[0][0], "varchar(30)");
    after.rows[0][0] = before.rows[0][0];
    std::string check = before.rows[1][0];
    ASSERT_NE(check.find("`v`"), std::string::npos) << check;
    check.replace(check.find("`v`"), 3, "`w`");
    EXPECT_EQ(after.rows[1][0], check);
    after.rows[1][0] = before.rows[1][0];
    EXPECT_EQ(after.rows, before.rows) << plan.statements[0];
    test::mariadb(l, "DROP DATABASE catr_nbe;");
}

TEST(CatalogReadServer, PostgresTablesKeysAndDefinitions) {
    test::server_login_t l = test::postgres_login();
    test::oracle_result_t made =
        test::psql(l,
                   "DROP SCHEMA IF EXISTS catr_sales CASCADE; DROP TABLE IF EXISTS catr_customers CASCADE;"
                   "CREATE SCHEMA catr_sales;"
                   "CREATE TABLE catr_customers (id serial PRIMARY KEY, email text NOT NULL UNIQUE, first varchar(20),"
                   "  last varchar(20), full_name text GENERATED ALWAYS AS (first || ' ' || last) STORED,"
                   "  CONSTRAINT catr_uq_name UNIQUE (first, last));"
                   "CREATE TABLE catr_sales.orders (id int NOT NULL, line int NOT NULL, customer_id int"
                   "  REFERENCES catr_customers (id) ON DELETE CASCADE, note varchar(20) COLLATE \"C\","
                   "  \"Odd Name\" numeric(10,2), at timestamp(3) with time zone, span interval(3), spell interval,"
                   "  PRIMARY KEY (id, line));"
                   "CREATE INDEX catr_orders_note ON catr_sales.orders (note, \"Odd Name\");"
                   "CREATE UNIQUE INDEX catr_orders_customer ON catr_sales.orders (customer_id, line);");
    ASSERT_TRUE(made.ok) << made.error;

    worker_t worker;
    login(worker, engine_t::POSTGRES, l);
    ASSERT_TRUE(run_one(worker, make(request_kind_t::CONNECT, 1)).ok);
    request_t load = make(request_kind_t::LOAD_TABLES, 2);
    load.database = l.database;
    reply_t tables = run_one(worker, load);
    ASSERT_TRUE(tables.ok) << tables.error;
    EXPECT_TRUE(tables.name_case.tables_exact);
    EXPECT_NE(std::find(tables.bare_schemas.begin(), tables.bare_schemas.end(), "public"), tables.bare_schemas.end());

    const table_t* customers = table_named(tables.tables, "catr_customers");
    const table_t* orders = table_named(tables.tables, "catr_sales.orders");
    ASSERT_NE(customers, nullptr);
    ASSERT_NE(orders, nullptr);
    EXPECT_EQ(column_named(*customers, "id")->text_type, "int");
    EXPECT_FALSE(column_named(*customers, "full_name")->generated.empty());
    EXPECT_EQ(column_named(*customers, "email")->unique_constraint_name, "catr_customers_email_key");
    ASSERT_EQ(customers->unique_keys.size(), 1u);
    EXPECT_EQ(customers->unique_keys[0].name, "catr_uq_name");
    EXPECT_FALSE(customers->unique_keys[0].plain_index);
    const column_t* customer = column_named(*orders, "customer_id");
    EXPECT_EQ(customer->references, "catr_customers.id");
    EXPECT_EQ(customer->on_delete, reference_action_t::CASCADE);
    EXPECT_EQ(column_named(*orders, "Odd Name")->text_type, "decimal(10,2)");
    EXPECT_EQ(column_named(*orders, "at")->text_type, "timestamptz(3)");
    // An interval's precision read back, so a plan doesn't see a change where there is none.
    EXPECT_EQ(column_named(*orders, "span")->text_type, "interval(3)");
    EXPECT_EQ(column_named(*orders, "spell")->text_type, "interval");
    ASSERT_EQ(orders->indexes.size(), 1u);
    EXPECT_EQ(orders->indexes[0].columns, (std::vector<std::string>{"note", "Odd Name"}));
    ASSERT_EQ(orders->unique_keys.size(), 1u);
    EXPECT_TRUE(orders->unique_keys[0].plain_index);

    std::vector<table_t> mine;
    for (const table_t& t : tables.tables)
        if (t.name == "catr_customers" || t.name == "catr_sales.orders") mine.push_back(t);
    EXPECT_EQ(
        column_facts(mine, ""),
        oracle_facts(
            engine_t::POSTGRES,
            test::psql(l,
                       "SELECT table_schema, table_name, column_name, is_nullable FROM information_schema.columns "
                       "WHERE table_name = 'catr_customers' OR table_schema = 'catr_sales' ORDER BY 1")
                .rows));

    // The assembled CREATE texts parse into the same tables.
    request_t defs = make(request_kind_t::LOAD_DEFINITIONS, 3);
    defs.database = l.database;
    defs.table_names = {"catr_customers", "catr_sales.orders", "catr_sales.nothing"};
    reply_t read = run_one(worker, defs);
    ASSERT_TRUE(read.ok) << read.error;
    ASSERT_EQ(read.definitions.size(), 3u);
    EXPECT_EQ(read.definitions[2].error, DEFINITION_NOT_FOUND);
    std::string text = read.definitions[0].sql + read.definitions[1].sql;
    parsed_tables_t parsed = parse_sql_tables(text, engine_t::POSTGRES, tables.name_case);
    for (const schema_problem_t& p : parsed.problems)
        if (!p.is_warning) ADD_FAILURE() << p.line << ": " << p.message << "\n" << text;
    for (const table_t& t : mine) {
        const table_t* p = table_named(parsed.tables, t.name);
        ASSERT_NE(p, nullptr) << t.name << "\n" << text;
        EXPECT_EQ(facts(*p), facts(t)) << text;
    }

    for (int64_t section = 0; section < 3; section++) {
        request_t q = make(request_kind_t::QUERY, 10 + section,
                           table_info_sql(engine_t::POSTGRES, l.database, "catr_sales.orders", section));
        reply_t info = run_one(worker, q);
        ASSERT_EQ(info.result.kind, result_kind_t::ROWS) << info.result.error;
        EXPECT_GT(info.result.row_count, 0);
    }
}

}  // namespace catalog_read_server_test
