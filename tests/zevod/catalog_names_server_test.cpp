// Names that aren't UTF-8, read from the catalog and sent back, judged by the servers: a SQLite
// file and a PostgreSQL database that checks no encoding (SQL_ASCII) hold tables and columns named
// in Latin-1 beside decoys named by their shown forms (the hex a cell would show, the \xNN
// escape). The catalog keeps every name apart with its own bytes, and fixed-seed schema changes
// (a NULL rule flipped, which SQLite makes by remaking the table) land on exactly the table and
// column meant, every value kept byte for byte, or are refused where the session has no exact
// form for the name.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <map>

#include "base/message.h"
#include "base/utf8.h"
#include "schema_server_support.h"
#include "zevod/connection.h"
#include "zevod/name_bytes.h"
#include "zevod/schema_compare.h"

using namespace zevod;
using schema_server::random_t;

namespace catalog_names_server_test {

// Latin-1 names, and decoys spelled as their shown forms.
const std::string LATIN_TABLE = "t\xE9";
const std::string LATIN_COLUMN = "caf\xE9";
const std::string ESCAPED_TABLE = "t\\xE9";     // the table's shown escape, as ASCII
const std::string ESCAPED_COLUMN = "caf\\xE9";  // the column's shown escape, as ASCII
const std::string HEX_TABLE = "0x74e9";         // the table as a hex cell showed it
const std::string HEX_COLUMN = "0x636166e9";    // the column as a hex cell showed it

// Each table's columns, by the table's own bytes, with their NULL rules.
using shape_t = std::map<std::string, std::map<std::string, bool>>;

shape_t shape_of(const std::vector<table_t>& tables, std::string_view prefix) {
    shape_t out;
    for (const table_t& t : tables) {
        table_name_t split = split_table_name(t.name);
        EXPECT_TRUE(split.ok) << t.name;
        EXPECT_TRUE(t.name.starts_with(prefix)) << t.name;
        std::map<std::string, bool>& columns = out[split.table];
        for (const column_t& c : t.columns) {
            EXPECT_FALSE(columns.contains(c.name)) << "two columns read as one: " << name_text(c.name);
            columns[c.name] = c.nullable;
        }
    }
    return out;
}

// The place of the schema's table whose own name is `table`; -1 when none is.
int64_t table_named(const schema_t& schema, std::string_view table) {
    for (size_t i = 0; i < schema.tables.size(); i++)
        if (split_table_name(schema.tables[i].name).table == table) return (int64_t)i;
    return -1;
}

// Fixed-seed rounds: a table and one of its columns (not the key) at random, its NULL rule
// flipped in the schema as read, the comparison's statements run, and the catalog read back. Every
// other table and column keeps its rule; `rows` (a query over every table giving each value's
// bytes) gives the same before and after. Where `refused` says the table's name or the column's
// has no exact form, nothing changes and the run says why.
using rows_t = std::vector<std::vector<std::string>>;
void flip_rounds(schema_server::fresh_database_t& db, uint64_t seed, int rounds, const std::string& rows_sql,
                 const std::function<bool(const std::string& table, const std::string& column)>& refused,
                 int64_t& refusals) {
    random_t r{seed};
    auto rows = [&] { return db.rows(rows_sql); };
    name_case_t name_case;
    std::vector<table_t> live = db.tables(&name_case);
    shape_t expected = shape_of(live, db.prefix);
    const rows_t values = rows();
    int64_t ran = 0;
    for (int round = 0; round < rounds; round++) {
        schema_t saved = parse_schema(schema_from_tables(live, db.engine, name_case), name_case);
        ASSERT_TRUE(saved.problems.empty()) << saved.problems[0].message;
        schema_t edited = saved;
        auto t = std::next(expected.begin(), r.below((int64_t)expected.size()));
        std::vector<std::string> columns;
        for (const auto& [name, nullable] : t->second)
            if (name != "id") columns.push_back(name);
        const std::string& column = r.pick(columns);
        int64_t ti = table_named(edited, t->first);
        ASSERT_GE(ti, 0) << name_text(t->first);
        int64_t found = -1;
        for (size_t k = 0; k < edited.tables[ti].columns.size(); k++)
            if (edited.tables[ti].columns[k].name == column) found = (int64_t)k;
        ASSERT_GE(found, 0) << name_text(column);
        edited.tables[ti].columns[found].nullable = !edited.tables[ti].columns[found].nullable;
        SCOPED_TRACE(base::message("round %: % of %", (int64_t)round, name_text(column), name_text(t->first)));

        schema_changes_t changes = compare_schemas(saved, edited, db.engine, live, {}, db.server_version);
        ASSERT_FALSE(changes.statements.empty());
        std::string script;
        for (const std::string& s : changes.statements) script += s + "\n";
        reply_t run = worker_test::run_one(db.worker, worker_test::make(request_kind_t::SCRIPT, db.next_id++, script));
        if (refused(t->first, column)) {
            EXPECT_FALSE(run.ok);
            EXPECT_NE(run.result.error.find(SQL_NOT_UTF8_ERROR), std::string::npos) << run.result.error;
            refusals++;
        } else {
            EXPECT_TRUE(run.ok) << run.result.error << run.error << "\n" << script;
            t->second[column] = !t->second[column];
            ran++;
        }
        live = db.tables(&name_case);
        EXPECT_EQ(shape_of(live, db.prefix), expected);
        EXPECT_EQ(rows(), values);
    }
    EXPECT_GT(ran, 0);
}

// SQLite keeps any bytes as a name: every change runs, the table with a Latin-1 column remade with
// every value kept.
TEST(CatalogNamesServer, SqliteNamesKeepTheirBytesBesideDecoys) {
    schema_server::fresh_database_t db(engine_t::SQLITE, "latin_names");
    auto q = [](const std::string& name) { return "\"" + name + "\""; };
    ASSERT_TRUE(db.run({
        "CREATE TABLE " + q(LATIN_TABLE) + " (id INTEGER PRIMARY KEY, " + q(LATIN_COLUMN) + " TEXT, " +
            q(ESCAPED_COLUMN) + " TEXT NOT NULL, " + q(HEX_COLUMN) + " TEXT);",
        "CREATE TABLE " + q(ESCAPED_TABLE) + " (id INTEGER PRIMARY KEY, " + q(LATIN_COLUMN) + " TEXT, " +
            q(ESCAPED_COLUMN) + " TEXT);",
        "CREATE TABLE " + q(HEX_TABLE) + " (id INTEGER PRIMARY KEY, " + q(HEX_COLUMN) + " TEXT NOT NULL);",
        "INSERT INTO " + q(LATIN_TABLE) + " VALUES (1, CAST(X'6BE9' AS TEXT), 'escaped', '0x6be9');",
        "INSERT INTO " + q(ESCAPED_TABLE) + " VALUES (1, 'decoy-latin', 'decoy-escaped');",
        "INSERT INTO " + q(HEX_TABLE) + " VALUES (1, 'decoy-hex');",
    }));

    // The catalog: three tables, each with its own columns, named by their own bytes.
    std::vector<table_t> tables = db.tables();
    shape_t shape = shape_of(tables, "");
    ASSERT_EQ(shape.size(), 3u);
    EXPECT_EQ(shape[LATIN_TABLE],
              (std::map<std::string, bool>{
                  {"id", false}, {LATIN_COLUMN, true}, {ESCAPED_COLUMN, false}, {HEX_COLUMN, true}}));
    EXPECT_EQ(shape[ESCAPED_TABLE],
              (std::map<std::string, bool>{{"id", false}, {LATIN_COLUMN, true}, {ESCAPED_COLUMN, true}}));
    EXPECT_EQ(shape[HEX_TABLE], (std::map<std::string, bool>{{"id", false}, {HEX_COLUMN, false}}));
    // The name texts the tree shows stay UTF-8 and apart.
    for (const table_t& t : tables) EXPECT_TRUE(base::utf8_valid(t.name)) << t.name;

    const std::string rows_sql = "SELECT hex(" + q(LATIN_COLUMN) + ") || '|' || hex(" + q(ESCAPED_COLUMN) +
                                 ") || '|' || hex(" + q(HEX_COLUMN) + ") FROM " + q(LATIN_TABLE) +
                                 " UNION ALL SELECT hex(" + q(LATIN_COLUMN) + ") || '|' || hex(" + q(ESCAPED_COLUMN) +
                                 ") FROM " + q(ESCAPED_TABLE) + " UNION ALL SELECT hex(" + q(HEX_COLUMN) + ") FROM " +
                                 q(HEX_TABLE) + " ORDER BY 1";
    ASSERT_EQ(db.rows(rows_sql).size(), 3u);
    int64_t refusals = 0;
    flip_rounds(
        db, 12203, 8, rows_sql, [](const std::string&, const std::string&) { return false; }, refusals);
    EXPECT_EQ(refusals, 0);
}

// PostgreSQL in a SQL_ASCII database: the catalog reads (a Latin-1 name made the whole catalog
// fail), shows the names escaped, and the database can be queried; a change that would name a
// Latin-1 table or column is refused unsent, since the UTF-8 session has no exact form for it,
// while changes to the decoys land on them alone.
TEST(CatalogNamesServer, PostgresSqlAsciiDatabaseReadsAndRefusesWhatItCantName) {
    test::server_login_t login = test::postgres_login();
    const std::string database = "latin_names_" + std::to_string(getpid());
    ASSERT_TRUE(test::psql(login, "DROP DATABASE IF EXISTS " + database + "; CREATE DATABASE " + database +
                                      " ENCODING 'SQL_ASCII' TEMPLATE template0 LC_COLLATE 'C' LC_CTYPE 'C';")
                    .ok);
    struct dropped_t {
        test::server_login_t login;
        std::string database;
        ~dropped_t() { test::psql(login, "DROP DATABASE IF EXISTS " + database + ";"); }
    } dropped{login, database};
    test::server_login_t in = login;
    in.database = database;
    auto q = [](const std::string& name) { return "\"" + name + "\""; };
    ASSERT_TRUE(test::psql(in, "SET client_encoding TO 'SQL_ASCII'; CREATE TABLE " + q(LATIN_TABLE) +
                                   " (id int PRIMARY KEY, " + q(LATIN_COLUMN) + " text, " + q(ESCAPED_COLUMN) +
                                   " text NOT NULL); CREATE TABLE " + q(ESCAPED_TABLE) + " (id int PRIMARY KEY, " +
                                   q(LATIN_COLUMN) + " text, " + q(ESCAPED_COLUMN) + " text); CREATE TABLE " +
                                   q(HEX_TABLE) + " (id int PRIMARY KEY, " + q(HEX_COLUMN) +
                                   " text NOT NULL); INSERT INTO " + q(LATIN_TABLE) +
                                   " VALUES (1, 'k', 'escaped'); INSERT INTO " + q(ESCAPED_TABLE) +
                                   " VALUES (1, 'decoy-latin', 'decoy-escaped'); INSERT INTO " + q(HEX_TABLE) +
                                   " VALUES (1, 'decoy-hex');")
                    .ok);

    schema_server::fresh_database_t db(engine_t::POSTGRES, "latin_names", database);
    std::vector<table_t> tables = db.tables();
    shape_t shape = shape_of(tables, "");
    ASSERT_EQ(shape.size(), 3u);
    EXPECT_EQ(shape[LATIN_TABLE],
              (std::map<std::string, bool>{{"id", false}, {LATIN_COLUMN, true}, {ESCAPED_COLUMN, false}}));
    EXPECT_EQ(shape[ESCAPED_TABLE],
              (std::map<std::string, bool>{{"id", false}, {LATIN_COLUMN, true}, {ESCAPED_COLUMN, true}}));
    EXPECT_EQ(shape[HEX_TABLE], (std::map<std::string, bool>{{"id", false}, {HEX_COLUMN, false}}));
    for (const table_t& t : tables) EXPECT_TRUE(base::utf8_valid(t.name)) << t.name;

    const std::string rows_sql = "SELECT " + q(ESCAPED_COLUMN) + " FROM " + q(ESCAPED_TABLE) + " UNION ALL SELECT " +
                                 q(HEX_COLUMN) + " FROM " + q(HEX_TABLE) + " ORDER BY 1";
    EXPECT_EQ(db.rows(rows_sql), (rows_t{{"decoy-escaped"}, {"decoy-hex"}}));
    int64_t refusals = 0;
    flip_rounds(
        db, 12205, 8, rows_sql,
        [](const std::string& table, const std::string& column) {
            return !base::utf8_valid(table) || !base::utf8_valid(column);
        },
        refusals);
    EXPECT_GT(refusals, 0);
}

}  // namespace catalog_names_server_test
