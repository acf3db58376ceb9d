// Catalog reading on SQLite files through the worker's LOAD_TABLES and LOAD_DEFINITIONS: keys,
// named unique constraints beside unique indexes, foreign keys, indexes, generated columns,
// collations and awkward names read into the catalog model; definitions read back and parsed
// again into the same model; an empty database. Also the definitions row format and SQL Server's
// column type texts, as data, and random MariaDB catalogs read the same from their rows in any order.
#include "zevod/catalog_read.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <tuple>

#include "zevod/ddl_parse.h"
#include "zevod/engines/mssql/mssql_definitions.h"
#include "zevod/schema_text.h"
#include "zevod/worker.h"
#include "zevod/worker_requests.h"

using namespace zevod;
using worker_test::make;
using worker_test::run_one;
namespace fs = std::filesystem;

namespace catalog_read_test {

struct sqlite_file_t {
    std::string path;
    sqlite_file_t() {
        char pattern[] = "/tmp/catalog_read_test_XXXXXX";
        int fd = mkstemp(pattern);
        close(fd);
        path = pattern;
        fs::remove(path);
    }
    ~sqlite_file_t() { fs::remove(path); }
};

void login(worker_t& worker, const sqlite_file_t& file) {
    worker.engine = engine_t::SQLITE;
    worker.target.path = file.path;
    worker.target.create_file = true;
}

const column_t* column_named(const table_t& table, std::string_view name) {
    for (const column_t& c : table.columns)
        if (c.name == name) return &c;
    return nullptr;
}

const table_t* table_named(const std::vector<table_t>& tables, std::string_view name) {
    for (const table_t& t : tables)
        if (t.name == name) return &t;
    return nullptr;
}

// What both readings of a table must agree on, as one text. SQLite's catalog calls primary-key
// columns nullable where the server would store NULL in them; the parser holds them NOT NULL.
std::string facts(const table_t& t) {
    std::string out = t.name + " pk=" + t.primary_key_name + "\n";
    for (const column_t& c : t.columns)
        out += "  " + c.name + " " + c.text_type + (c.nullable && !c.primary_key ? " null" : "") +
               (c.primary_key ? " pk" : "") + (c.unique ? " unique:" + c.unique_constraint_name : "") +
               (c.foreign_key ? " -> " + c.references + " " + c.foreign_key_name : "") +
               (c.collation.empty() ? "" : " collate " + c.collation) + (c.generated.empty() ? "" : " " + c.generated) +
               "\n";
    for (const unique_key_t& k : t.unique_keys) {
        out += "  unique " + k.name + " (";
        for (const std::string& n : k.columns) out += n + ",";
        out += ")\n";
    }
    for (const unique_key_t& k : t.indexes) {
        out += "  index " + k.name + " (";
        for (const std::string& n : k.columns) out += n + ",";
        out += ")\n";
    }
    return out;
}

const char* const SCHEMA =
    "CREATE TABLE region (id INTEGER PRIMARY KEY AUTOINCREMENT, code TEXT NOT NULL COLLATE NOCASE UNIQUE, zone TEXT);"
    "CREATE TABLE item (id INTEGER PRIMARY KEY, code TEXT NOT NULL, region INT NOT NULL,"
    "  label TEXT COLLATE NOCASE, twice INT GENERATED ALWAYS AS (id * 2) STORED,"
    "  CONSTRAINT uq_code UNIQUE (code, region),"
    "  CONSTRAINT fk_region FOREIGN KEY (region) REFERENCES region (id) ON DELETE CASCADE);"
    "CREATE UNIQUE INDEX ix_code ON item (region, code);"
    "CREATE INDEX ix_label ON item (label);"
    "CREATE TRIGGER item_touch AFTER UPDATE ON item BEGIN SELECT 1; END;"
    "CREATE TABLE \"odd \"\"name\" (\"a b\" INT, \"c.d\" INT, PRIMARY KEY (\"c.d\", \"a b\"));";

TEST(CatalogRead, SqliteTablesThroughTheWorker) {
    sqlite_file_t file;
    worker_t worker;
    login(worker, file);
    ASSERT_TRUE(run_one(worker, make(request_kind_t::CONNECT, 1)).ok);

    // An empty database: no tables, the name case set.
    reply_t empty = run_one(worker, make(request_kind_t::LOAD_TABLES, 2));
    ASSERT_TRUE(empty.ok) << empty.error;
    EXPECT_TRUE(empty.tables.empty());
    EXPECT_FALSE(empty.name_case.tables_exact);

    // A batch the engine refuses: its error reaches the reply, no tables.
    request_t unknown = make(request_kind_t::LOAD_TABLES, 20);
    unknown.database = "not_attached";
    reply_t refused = run_one(worker, unknown);
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.error.find("not_attached"), std::string::npos) << refused.error;
    EXPECT_TRUE(refused.tables.empty());

    ASSERT_TRUE(run_one(worker, make(request_kind_t::SCRIPT, 3, SCHEMA)).ok);
    reply_t loaded = run_one(worker, make(request_kind_t::LOAD_TABLES, 4));
    ASSERT_TRUE(loaded.ok) << loaded.error;
    ASSERT_EQ(loaded.tables.size(), 3u);
    EXPECT_EQ(loaded.tables[0].name, "item");  // by name
    EXPECT_EQ(loaded.tables[1].name, "\"odd \"\"name\"");

    const table_t* item = table_named(loaded.tables, "item");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->row_count, -1);
    ASSERT_EQ(item->columns.size(), 5u);
    EXPECT_TRUE(column_named(*item, "id")->primary_key);
    EXPECT_EQ(column_named(*item, "id")->text_type, "int");
    EXPECT_EQ(column_named(*item, "label")->collation, "NOCASE");
    EXPECT_NE(column_named(*item, "twice")->generated.find("id * 2"), std::string::npos);
    const column_t* region = column_named(*item, "region");
    EXPECT_TRUE(region->foreign_key);
    EXPECT_EQ(region->references, "region.id");
    EXPECT_EQ(region->foreign_key_name, "fk_region");
    EXPECT_EQ(region->on_delete, reference_action_t::CASCADE);
    // The constraint's automatic index takes the constraint's name and comes first; the index
    // made by CREATE UNIQUE INDEX keeps its own.
    ASSERT_EQ(item->unique_keys.size(), 2u);
    EXPECT_EQ(item->unique_keys[0].name, "uq_code");
    EXPECT_EQ(item->unique_keys[0].columns, (std::vector<std::string>{"code", "region"}));
    EXPECT_EQ(item->unique_keys[1].name, "ix_code");
    ASSERT_EQ(item->indexes.size(), 1u);
    EXPECT_EQ(item->indexes[0].name, "ix_label");
    EXPECT_NE(item->definition.find("CREATE TABLE item"), std::string::npos);
    EXPECT_EQ(item->remade_with.size(), 3u);  // two indexes and the trigger

    const table_t* odd = table_named(loaded.tables, "\"odd \"\"name\"");
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(column_named(*odd, "a b")->key_place, 2);
    EXPECT_EQ(column_named(*odd, "c.d")->key_place, 1);
    const table_t* regions = table_named(loaded.tables, "region");
    EXPECT_TRUE(column_named(*regions, "code")->unique);
    // Numbering is known only from the CREATE text.
    EXPECT_TRUE(column_named(*regions, "id")->auto_increment);
    EXPECT_FALSE(column_named(*item, "id")->auto_increment);

    // Definitions read back parse into the same tables.
    reply_t all = run_one(worker, make(request_kind_t::LOAD_DEFINITIONS, 5));
    ASSERT_TRUE(all.ok) << all.error;
    ASSERT_EQ(all.definitions.size(), 3u);
    EXPECT_EQ(all.definitions[0].table, "item");  // by name
    std::string text;
    for (const table_definition_t& d : all.definitions) {
        EXPECT_TRUE(d.error.empty()) << d.error;
        text += d.sql;
    }
    EXPECT_NE(all.definitions[0].sql.find(";\n\nCREATE UNIQUE INDEX ix_code"), std::string::npos);
    parsed_tables_t parsed = parse_sql_tables(text, engine_t::SQLITE, loaded.name_case);
    ASSERT_EQ(parsed.tables.size(), 3u);
    for (const table_t& t : loaded.tables) {
        const table_t* p = table_named(parsed.tables, t.name);
        ASSERT_NE(p, nullptr) << t.name;
        EXPECT_EQ(facts(*p), facts(t));
    }

    // Named tables: in the order asked, a missing one says so, names compare as SQLite does.
    request_t some = make(request_kind_t::LOAD_DEFINITIONS, 6);
    some.table_names = {"nothing", "REGION", "\"odd \"\"name\""};
    reply_t named = run_one(worker, some);
    ASSERT_TRUE(named.ok) << named.error;
    ASSERT_EQ(named.definitions.size(), 3u);
    EXPECT_EQ(named.definitions[0].error, DEFINITION_NOT_FOUND);
    EXPECT_EQ(named.definitions[1].table, "REGION");
    EXPECT_EQ(named.definitions[1].sql.rfind("CREATE TABLE region", 0), 0u) << named.definitions[1].sql;
    EXPECT_TRUE(named.definitions[2].error.empty());

    // The table-info sections run and name their rows first.
    for (int64_t section = 0; section < 3; section++) {
        reply_t info = run_one(worker, make(request_kind_t::QUERY, 10 + section,
                                            table_info_sql(engine_t::SQLITE, "main", "item", section)));
        ASSERT_EQ(info.result.kind, result_kind_t::ROWS) << info.result.error;
        EXPECT_GT(info.result.row_count, 0);
    }
}

result_t rows_of(std::vector<std::string> columns, std::vector<std::vector<const char*>> rows) {
    result_t r;
    for (const std::string& name : columns) {
        result_column_t column;
        column.name = name;
        r.columns.push_back(column);
    }
    for (const auto& row : rows) {
        append_result_row(r);
        for (const char* cell : row)
            if (cell)
                append_result_cell(r, cell);
            else
                append_null_cell(r);
        r.row_count++;
    }
    return r;
}

TEST(CatalogRead, DefinitionsRowFormat) {
    const std::vector<std::string> FULL = {"Target", "Schema", "Table", "Definition", "Error"};
    const std::vector<std::string> NAMES = {"a", "b"};
    const char* UNAVAILABLE = "The table definition is unavailable. Check metadata permissions.";
    struct case_t {
        const char* what;
        std::vector<std::string> columns;
        std::vector<std::vector<const char*>> rows;
        std::vector<std::string> requested;
        std::vector<std::string> sql, errors;  // per definition
        std::string error;
    };
    const case_t cases[] = {
        {"rows for the second only",
         FULL,
         {{"1", "s", "b", "CREATE TABLE b (x int)", nullptr}},
         NAMES,
         {"", "CREATE TABLE b (x int);\n\n"},
         {std::string(DEFINITION_NOT_FOUND), ""},
         ""},
        {"statements joined, trailing blanks trimmed, one semicolon, leading lines kept",
         FULL,
         {{"0", "s", "a", "\n\nCREATE TABLE a (x int);\n", nullptr},
          {"0", "s", "a", "CREATE INDEX i ON a (x) \t", nullptr}},
         {"a"},
         {"\n\nCREATE TABLE a (x int);\n\nCREATE INDEX i ON a (x);\n\n"},
         {""},
         ""},
        {"an error on a later row wins",
         FULL,
         {{"0", "s", "a", "CREATE TABLE a (x int)", nullptr}, {"0", "s", "a", "CREATE INDEX i ON a (x)", "denied"}},
         {"a"},
         {""},
         {"denied"},
         ""},
        {"a blank definition", FULL, {{"0", "s", "a", " \r\n", nullptr}}, {"a"}, {""}, {UNAVAILABLE}, ""},
        {"no Error column",
         {"Definition", "Table", "Schema", "Target"},
         {{"CREATE TABLE a (x int)", "a", "s", "0"}},
         {"a"},
         {"CREATE TABLE a (x int);\n\n"},
         {""},
         ""},
        {"a Target out of range is dropped",
         FULL,
         {{"7", "s", "z", "CREATE TABLE z (x int)", nullptr}},
         {"a"},
         {""},
         {std::string(DEFINITION_NOT_FOUND)},
         ""},
        {"the request failed",
         FULL,
         {{"-1", nullptr, nullptr, nullptr, "wrong database"}},
         {"a"},
         {},
         {},
         "wrong database"},
        {"no Definition column",
         {"Target", "Schema", "Table"},
         {},
         {"a"},
         {},
         {},
         "The server did not return table definitions."},
        {"no names: one per table, named with its schema",
         FULL,
         {{"0", "public", "a", "CREATE TABLE a (x int)", nullptr},
          {"1", "sales", "b", "CREATE TABLE b (x int)", nullptr}},
         {},
         {"CREATE TABLE a (x int);\n\n", "CREATE TABLE b (x int);\n\n"},
         {"", ""},
         ""},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        result_t result = rows_of(c.columns, c.rows);
        table_definitions_t read = table_definitions_from_rows(engine_t::POSTGRES, result, c.requested);
        EXPECT_EQ(read.error, c.error);
        ASSERT_EQ(read.definitions.size(), c.sql.size());
        for (size_t i = 0; i < c.sql.size(); i++) {
            EXPECT_EQ(read.definitions[i].sql, c.sql[i]);
            EXPECT_EQ(read.definitions[i].error, c.errors[i]);
        }
        if (c.requested.empty() && read.definitions.size() == 2) {
            EXPECT_EQ(read.definitions[1].table, "sales.b");
        }
    }
    result_t failed;
    set_result_error(failed, 1146, "Table 'x' doesn't exist");
    EXPECT_EQ(table_definitions_from_rows(engine_t::POSTGRES, failed, NAMES).error, "Table 'x' doesn't exist");
}

TEST(CatalogRead, SqlServerColumnTypes) {
    struct case_t {
        const char *type, *length, *precision, *scale, *text;
    } const cases[] = {
        {"nvarchar", "40", "0", "0", "nvarchar(20)"},
        {"nvarchar", "-1", "0", "0", "nvarchar(max)"},
        {"varbinary", "-1", "0", "0", "varbinary(max)"},
        {"char", "10", "0", "0", "char(10)"},
        {"decimal", "9", "10", "2", "decimal(10,2)"},
        {"datetime2", "8", "27", "3", "datetime2(3)"},
        {"int", "4", "10", "0", "int"},
        {"varchar", "junk", "0", "0", "varchar"},
    };
    for (const case_t& c : cases) {
        EXPECT_EQ(mssql_column_type_name(c.type, c.length, c.precision, c.scale), c.text);
        EXPECT_EQ(column_type_name(engine_t::MSSQL, c.type, c.length, c.precision, c.scale, ""), c.text);
    }
    EXPECT_EQ(column_type_name(engine_t::MARIADB, "int(10) unsigned", "", "", "", ""), "int(10) unsigned");
}

TEST(CatalogRead, SqliteKeysReadAsTheSchemaHoldsThem) {
    sqlite_file_t file;
    worker_t worker;
    login(worker, file);
    // Common shapes: the rowid key, a key over two columns declared without NOT NULL, a table
    // pointing at t, and unique keys made by CREATE UNIQUE INDEX over one and two columns.
    reply_t made = run_one(worker, make(request_kind_t::SCRIPT, 1,
                                        "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT);\n"
                                        "CREATE TABLE u (a TEXT, b INT, PRIMARY KEY (a, b));\n"
                                        "CREATE TABLE c (id INTEGER PRIMARY KEY, t_id INT REFERENCES t (id), code TEXT,"
                                        " x INT, y INT);\n"
                                        "CREATE UNIQUE INDEX ux ON c (code);\n"
                                        "CREATE UNIQUE INDEX uxy ON c (x, y);\n"));
    ASSERT_TRUE(made.ok) << made.result.error;
    reply_t loaded = run_one(worker, make(request_kind_t::LOAD_TABLES, 2));
    ASSERT_TRUE(loaded.ok) << loaded.error;
    for (const table_t& t : loaded.tables)
        for (const column_t& c : t.columns) EXPECT_FALSE(c.primary_key && c.nullable) << t.name << "." << c.name;

    std::string text = schema_from_tables(loaded.tables, engine_t::SQLITE, loaded.name_case);
    schema_t schema = parse_schema(text, loaded.name_case);
    for (const schema_problem_t& p : schema.problems) ADD_FAILURE() << p.line << " " << p.message << "\n" << text;
    EXPECT_NE(text.find("t\n  id\n  name text null\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  pk (a, b)\n"), std::string::npos) << text;

    // Typed DROP INDEX removes keys that CREATE UNIQUE INDEX made, as it does on the file.
    const std::string drops = "DROP INDEX ux;\nDROP INDEX uxy;\n";
    applied_schema_sql_t applied = apply_schema_sql(schema, drops, engine_t::SQLITE, loaded.tables, {});
    for (const schema_problem_t& p : applied.problems) ADD_FAILURE() << p.line << " " << p.message;
    reply_t dropped = run_one(worker, make(request_kind_t::SCRIPT, 3, drops));
    ASSERT_TRUE(dropped.ok) << dropped.result.error;
    reply_t after = run_one(worker, make(request_kind_t::LOAD_TABLES, 4));
    ASSERT_TRUE(after.ok) << after.error;
    EXPECT_EQ(schema_text(applied.schema), schema_from_tables(after.tables, engine_t::SQLITE, after.name_case));
    EXPECT_EQ(schema_text(applied.schema).find("unique"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Rows in any order
// ---------------------------------------------------------------------------------------------

// One row of a catalog set with what the server sorts it by: its table, its key or index, its
// place in it (its ordinal for a column).
struct sorted_row_t {
    std::vector<std::string> cells;
    std::string table, group;
    int64_t place = 0;
};

result_t rows_of(size_t width, const std::vector<sorted_row_t>& rows) {
    std::vector<std::string> columns;
    for (size_t i = 0; i < width; i++) columns.push_back("c" + std::to_string(i));
    std::vector<std::vector<const char*>> cells;
    for (const sorted_row_t& row : rows) {
        cells.emplace_back();
        for (const std::string& cell : row.cells) cells.back().push_back(cell.c_str());
    }
    return rows_of(columns, cells);
}

// A MariaDB database as the catalog batch brings it, its rows in the order the server's ORDER BY
// gives when it compares names by their bytes.
struct mariadb_catalog_t {
    std::vector<std::string> tables;
    std::vector<sorted_row_t> columns, keys, foreign_keys, indexes;
};

std::string lower(std::string s) {
    for (char& c : s) c = (char)std::tolower((unsigned char)c);
    return s;
}

enum class row_order_t { BYTES, CASE_BLIND, SHUFFLED };

// The catalog's tables as read from its rows in the given order. CASE_BLIND is the order of a
// case-blind collation, which mixes the rows of tables whose names differ only in case; SHUFFLED
// is any order at all, except that a table's columns keep their order (it is the table's).
std::vector<table_t> read_in_order(const mariadb_catalog_t& catalog, row_order_t order, std::mt19937_64& random) {
    auto arranged = [&](std::vector<sorted_row_t> rows, bool keep_places) {
        if (order == row_order_t::CASE_BLIND) {
            std::stable_sort(rows.begin(), rows.end(), [](const sorted_row_t& a, const sorted_row_t& b) {
                return std::make_tuple(lower(a.table), a.group, a.place) <
                       std::make_tuple(lower(b.table), b.group, b.place);
            });
        } else if (order == row_order_t::SHUFFLED) {
            for (size_t i = rows.size(); i > 1; i--) std::swap(rows[i - 1], rows[(size_t)(random() % i)]);
            if (keep_places) {
                // Each table's rows go back into the spots its rows took, in their own order.
                std::map<std::string, std::vector<size_t>> spots;
                for (size_t i = 0; i < rows.size(); i++) spots[rows[i].table].push_back(i);
                std::vector<sorted_row_t> placed = rows;
                for (auto& [table, at] : spots) {
                    std::vector<sorted_row_t> own;
                    for (size_t i : at) own.push_back(rows[i]);
                    std::sort(own.begin(), own.end(),
                              [](const sorted_row_t& a, const sorted_row_t& b) { return a.place < b.place; });
                    for (size_t k = 0; k < at.size(); k++) placed[at[k]] = own[k];
                }
                rows = std::move(placed);
            }
        }
        return rows;
    };
    std::vector<sorted_row_t> tables;
    for (const std::string& name : catalog.tables) tables.push_back({{"shop", name, "0"}, name, "", 0});
    std::vector<result_t> sets;
    sets.push_back(rows_of(3, tables));
    sets.push_back(rows_of(15, arranged(catalog.columns, true)));
    sets.push_back(rows_of(7, arranged(catalog.keys, false)));
    sets.push_back(rows_of(9, arranged(catalog.foreign_keys, false)));
    sets.push_back(rows_of(2, {{{"1", "0"}, "", "", 0}}));
    sets.push_back(rows_of(2, {}));
    sets.push_back(rows_of(6, arranged(catalog.indexes, false)));
    reply_t reply;
    reply_t* replies[] = {&reply};
    const std::string schemas[] = {"shop"};
    EXPECT_TRUE(read_catalog_sets(engine_t::MARIADB, schemas, sets, 7, replies)) << reply.error;
    for (result_t& set : sets) free_result(set);
    return reply.tables;
}

// What the order of rows must not change, per table: whether its foreign keys are held and why,
// its keys, and (where held) each column's foreign key.
std::string marking(const table_t& t) {
    std::string out = t.name + (t.foreign_keys_unheld ? " unheld" : "") + (t.foreign_keys_unpaired ? " unpaired" : "");
    out += "\n  pk";
    for (int64_t k : primary_key_order(t)) out += " " + t.columns[(size_t)k].name;
    out += "\n";
    std::vector<std::string> keys;
    for (const column_t& c : t.columns) {
        if (c.unique) keys.push_back("unique " + c.unique_constraint_name + " (" + c.name + ")");
        if (c.foreign_key && !t.foreign_keys_unheld)
            out += "  " + c.name + " -> " + c.references + " " + c.foreign_key_name + "\n";
    }
    for (const auto* list : {&t.unique_keys, &t.indexes})
        for (const unique_key_t& k : *list) {
            std::string line = (list == &t.indexes ? "index " : "unique ") + k.name + " (";
            for (const std::string& n : k.columns) line += n + ",";
            keys.push_back(line + ")");
        }
    std::sort(keys.begin(), keys.end());
    for (const std::string& k : keys) out += "  " + k + "\n";
    return out;
}

std::string markings(const std::vector<table_t>& tables) {
    std::vector<std::string> each;
    for (const table_t& t : tables) each.push_back(marking(t));
    std::sort(each.begin(), each.end());
    std::string out;
    for (const std::string& m : each) out += m;
    return out;
}

// A random catalog (fixed seed): tables named among twins that differ only in case, keys of one
// to three columns in any place order, unique keys of one and two columns, indexes, and foreign
// keys of one and several columns to those keys (self references, two to one key, columns in any
// order, now and then a column in two keys), each key named as on its own table only.
mariadb_catalog_t random_catalog(uint64_t seed) {
    std::mt19937_64 random(seed);
    auto below = [&](size_t n) { return (size_t)(random() % n); };
    std::vector<std::string> pool = {"p", "P", "t", "T", "ship", "Ship", "SHIP", "wh", "Wh"};
    for (size_t i = pool.size(); i > 1; i--) std::swap(pool[i - 1], pool[below(i)]);
    mariadb_catalog_t c;
    c.tables.assign(pool.begin(), pool.begin() + 3 + (ptrdiff_t)below(5));
    std::sort(c.tables.begin(), c.tables.end());
    struct key_t {
        std::string name;
        std::vector<std::string> columns;
    };
    std::map<std::string, std::vector<key_t>> targets;  // the keys each table can be pointed at by
    std::map<std::string, size_t> widths;
    for (const std::string& t : c.tables) {
        size_t width = 4 + below(6);
        widths[t] = width;
        auto column = [](size_t k) { return "c" + std::to_string(k); };
        for (size_t k = 0; k < width; k++)
            c.columns.push_back(
                {{"shop", t, column(k), "int", "", "", "", "1", "0", "", "", "", "", "0", ""}, t, "", (int64_t)k + 1});
        std::vector<size_t> order(width);
        for (size_t k = 0; k < width; k++) order[k] = k;
        for (size_t i = width; i > 1; i--) std::swap(order[i - 1], order[below(i)]);
        auto key_rows = [&](const std::string& name, std::vector<size_t> columns, bool primary) {
            key_t key{name, {}};
            for (size_t place = 0; place < columns.size(); place++) {
                key.columns.push_back(column(columns[place]));
                c.keys.push_back({{"shop", t, column(columns[place]), primary ? "1" : "0",
                                   std::to_string(columns.size()), name, std::to_string(place + 1)},
                                  t,
                                  name,
                                  (int64_t)place + 1});
            }
            targets[t].push_back(std::move(key));
        };
        key_rows("PRIMARY", std::vector<size_t>(order.begin(), order.begin() + 1 + (ptrdiff_t)below(3)), true);
        if (below(2)) key_rows("u2", {order[width - 1 - below(2)], order[width - 3]}, false);
        if (below(3) == 0) key_rows("u1", {order[width - 1]}, false);
        if (below(3) == 0)
            for (size_t place = 0; place < 2; place++)
                c.indexes.push_back({{"shop", t, column(order[place + 1]), "ix", std::to_string(place + 1), "2"},
                                     t,
                                     "ix",
                                     (int64_t)place + 1});
    }
    const char* actions[] = {"RESTRICT", "CASCADE", "SET NULL", "NO ACTION"};
    for (const std::string& t : c.tables) {
        size_t width = widths[t];
        std::vector<size_t> free(width);
        for (size_t k = 0; k < width; k++) free[k] = k;
        for (size_t i = width; i > 1; i--) std::swap(free[i - 1], free[below(i)]);
        size_t count = below(4);
        for (size_t n = 0; n < count; n++) {
            const std::string& to = c.tables[below(c.tables.size())];
            const key_t& key = targets[to][below(targets[to].size())];
            std::string name = "k" + std::to_string(n + 1), on_delete = actions[below(4)],
                        on_update = actions[below(4)];
            std::vector<size_t> taken;
            for (size_t place = 0; place < key.columns.size(); place++) {
                // Mostly a column no other key uses; now and then one again (a column in two keys).
                size_t from = free.empty() || below(10) == 0 ? below(width) : free.back();
                while (std::find(taken.begin(), taken.end(), from) != taken.end()) from = (from + 1) % width;
                taken.push_back(from);
                std::erase(free, from);
                c.foreign_keys.push_back(
                    {{"shop", t, "c" + std::to_string(from), "", to, key.columns[place], name, on_delete, on_update},
                     t,
                     name,
                     (int64_t)place + 1});
            }
        }
    }
    return c;
}

// The catalog reader groups the rows of the key and foreign-key sets by table and by key, not by
// where they stand: random catalogs with tables whose names differ only in case read the same
// from rows in byte order, in the order of a case-blind collation and shuffled. The issue's shape
// (T and t each with keys of two columns to p) holds every key; keys whose columns interleave are
// still found, in any order.
TEST(CatalogRead, RowOrderChangesNothing) {
    std::mt19937_64 shuffle(7);
    int64_t unpaired = 0, unheld = 0;
    for (uint64_t seed = 1; seed <= 120; seed++) {
        SCOPED_TRACE(seed);
        mariadb_catalog_t c = random_catalog(seed);
        std::string sorted = markings(read_in_order(c, row_order_t::BYTES, shuffle));
        EXPECT_EQ(markings(read_in_order(c, row_order_t::CASE_BLIND, shuffle)), sorted);
        for (int round = 0; round < 2; round++)
            EXPECT_EQ(markings(read_in_order(c, row_order_t::SHUFFLED, shuffle)), sorted);
        for (const table_t& t : read_in_order(c, row_order_t::BYTES, shuffle)) {
            unpaired += t.foreign_keys_unpaired;
            unheld += t.foreign_keys_unheld;
        }
        if (::testing::Test::HasFailure()) return;
    }
    // The catalogs hold every kind: tables held, unheld and unpaired.
    EXPECT_GT(unpaired, 10);
    EXPECT_GT(unheld, unpaired + 10);

    auto fk = [](const char* table, const char* column, const char* target, const char* to, const char* name) {
        return sorted_row_t{{"shop", table, column, "", target, to, name, "RESTRICT", "RESTRICT"}, table, name, 0};
    };
    auto pk = [](const char* table, const char* column, const char* parts, const char* place) {
        return sorted_row_t{{"shop", table, column, "1", parts, "PRIMARY", place}, table, "PRIMARY", 0};
    };
    auto columns = [](const char* table, std::vector<const char*> names) {
        std::vector<sorted_row_t> rows;
        for (const char* n : names)
            rows.push_back({{"shop", table, n, "int", "", "", "", "1", "0", "", "", "", "", "0", ""},
                            table,
                            "",
                            (int64_t)rows.size() + 1});
        return rows;
    };
    mariadb_catalog_t twins;
    twins.tables = {"T", "p", "t"};
    for (auto rows :
         {columns("T", {"id", "pa", "pb", "qa", "qb"}), columns("p", {"a", "b"}), columns("t", {"id", "ra", "rb"})})
        twins.columns.insert(twins.columns.end(), rows.begin(), rows.end());
    twins.keys = {pk("T", "id", "1", "1"), pk("p", "a", "2", "1"), pk("p", "b", "2", "2"), pk("t", "id", "1", "1")};
    twins.foreign_keys = {fk("T", "pa", "p", "a", "fk_a"), fk("T", "pb", "p", "b", "fk_a"),
                          fk("T", "qa", "p", "a", "fk_c"), fk("T", "qb", "p", "b", "fk_c"),
                          fk("t", "ra", "p", "a", "fk_b"), fk("t", "rb", "p", "b", "fk_b")};
    mariadb_catalog_t crossed;
    crossed.tables = {"ship", "wh"};
    for (auto rows : {columns("ship", {"id", "x_a", "y_a", "y_b", "x_b"}), columns("wh", {"a", "b"})})
        crossed.columns.insert(crossed.columns.end(), rows.begin(), rows.end());
    crossed.keys = {pk("ship", "id", "1", "1"), pk("wh", "a", "2", "1"), pk("wh", "b", "2", "2")};
    crossed.foreign_keys = {fk("ship", "x_a", "wh", "a", "fk_x"), fk("ship", "x_b", "wh", "b", "fk_x"),
                            fk("ship", "y_a", "wh", "a", "fk_y"), fk("ship", "y_b", "wh", "b", "fk_y")};
    for (row_order_t order : {row_order_t::BYTES, row_order_t::CASE_BLIND, row_order_t::SHUFFLED}) {
        for (const table_t& t : read_in_order(twins, order, shuffle)) EXPECT_FALSE(t.foreign_keys_unheld) << t.name;
        for (const table_t& t : read_in_order(crossed, order, shuffle))
            EXPECT_EQ(t.foreign_keys_unpaired, t.name == "ship") << t.name;
    }
}

// The server's texts respelled as the session reads them: names out of double quotes, ORACLE's
// schema off the functions it qualifies, strings without backslash escapes; nothing inside a
// string or after another qualifier is touched.
TEST(CatalogRead, ServerTextsSpelledAsTheSessionReadsThem) {
    struct case_t {
        server_spelling_t spelling;
        std::string_view written, read;
    };
    const case_t cases[] = {
        {{}, R"("a" <> 'it\'s')", R"("a" <> 'it\'s')"},
        {{true, false, false}, R"("a""b" <> 'x"y' AND "c" = '\\')", R"(`a"b` <> 'x"y' AND `c` = '\\')"},
        {{true, true, false},
         R"(mariadb_schema.concat("a",'mariadb_schema.concat') <> x.mariadb_schema.f())",
         R"(concat(`a`,'mariadb_schema.concat') <> x.mariadb_schema.f())"},
        {{false, false, true},
         R"(`a` <> 'it\'s' AND `b` = 'a\\b\n' OR 'plain''s' = `c`)",
         "`a` <> 'it''s' AND `b` = 'a\\b\n' OR 'plain''s' = `c`"},
        {{true, false, true}, R"('\\' <> "v")", R"('\' <> `v`)"},
    };
    for (const case_t& c : cases) EXPECT_EQ(plain_server_sql(engine_t::MARIADB, c.written, c.spelling), c.read);
}

}  // namespace catalog_read_test
