// The schema comparison judged by the servers: a random schema A is made on a fresh database of
// PostgreSQL, MariaDB and SQLite and read back; B is A after random edits (table and column
// renames with swaps, added, dropped and widened columns, NULL changes, indexes and unique keys
// on and off, new tables with forward references, removed tables others point at, foreign keys
// added and re-pointed). The statements of compare_schemas run as one script; the catalog read
// back must hold B, and comparing it with B again must give no statement.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>

#include "base/message.h"
#include "schema_random_edits.h"
#include "schema_server_support.h"
#include "zevod/ddl_parse.h"
#include "zevod/schema_check.h"
#include "zevod/schema_compare.h"
#include "zevod/schema_ddl.h"
#include "zevod/schema_match.h"
#include "zevod/schema_rows.h"
#include "zevod/schema_tables.h"
#include "zevod/sql_text.h"

using namespace zevod;
using schema_server::edited_t;
using schema_server::random_edits;
using schema_server::random_t;

namespace schema_compare_server_test {

constexpr name_case_t LOOSE = {false, false};

// What the schema's tables are on the engine, by table, for comparing with a catalog read.
std::map<std::string, std::string> intended(const schema_t& schema, engine_t engine) {
    return schema_server::table_facts(tables_from_schema(schema, engine, {}), engine, {}, true,
                                      schema.name_case.tables_exact);
}

// "{p}" in a schema text: the database's table prefix (the schema part on PostgreSQL).
std::string with_prefix(std::string_view text, const std::string& prefix) {
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        if (text.substr(i, 3) == "{p}") {
            out += prefix;
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Tables made beside the random ones whose keys the schema text leaves as the server has them
// (on MariaDB), and what became of the changes over them.
struct shapes_t {
    std::vector<std::string> made;  // statements, "{p}" for the table prefix
    int64_t refused = 0;            // plans refused before their first statement
    int64_t ran = 0;
};

// The foreign keys of every table whose keys stay as the server has them, by name (the server's
// names are unique in a database), with their number of columns.
std::map<std::string, int64_t> unheld_keys(std::span<const table_t> live) {
    std::map<std::string, int64_t> out;
    for (const table_t& t : live)
        if (t.foreign_keys_unheld)
            for (const column_t& c : t.columns)
                if (c.foreign_key) out[c.foreign_key_name]++;
    return out;
}

// SQLite with rows: every table gets one row of ones (foreign keys are not checked while they go
// in, and ones point at ones), tables are made again, and the first table another one points at
// holds a CHECK the schema text can't hold, so that its remake is declined.
struct sqlite_rows_t {
    bool on = false;
    int64_t declined = 0;  // notes of tables left as they are or not made, over the rounds
};

// The statement with ", CHECK (1 = 1)" before its last ")".
std::string with_check(std::string statement) {
    size_t close = statement.rfind(')');
    if (close != std::string::npos) statement.insert(close, ", CHECK (1 = 1)");
    return statement;
}

void compare_on(engine_t engine, uint64_t seed, int64_t count, sqlite_rows_t* rows = nullptr,
                shapes_t* shapes = nullptr) {
    schema_server::fresh_database_t db(engine, "ddlc");
    server_version_t version = p_parse_server_version(db.server_version).version;

    // A, made and read back.
    schema_t made = parse_schema(schema_server::random_schema_text(engine, db.prefix, count, seed, version), LOOSE);
    constraint_names_t registry = make_constraint_names(engine, LOOSE);
    registry.server_version = version;
    std::vector<std::string> unmade;
    std::vector<std::string> statements = schema_server::create_statements(made, registry, unmade);
    if (rows) {
        int64_t target = -1;
        for (const schema_table_t& t : made.tables)
            for (const schema_column_t& c : t.columns)
                if (target < 0 && c.referenced_table_index >= 0 && &made.tables[(size_t)c.referenced_table_index] != &t)
                    target = c.referenced_table_index;
        if (target >= 0) statements[(size_t)target] = with_check(statements[(size_t)target]);
        for (const schema_table_t& t : made.tables) {
            std::string ones;
            for (size_t k = 0; k < t.columns.size(); k++) ones += k ? ", 1" : "1";
            statements.push_back(base::message("INSERT INTO % VALUES (%);", catalog_table_name(engine, t.name), ones));
        }
    }
    if (shapes)
        for (const std::string& sql : shapes->made) statements.push_back(with_prefix(sql, db.prefix));
    ASSERT_TRUE(db.run(statements));
    name_case_t name_case;
    std::vector<table_t> live = db.tables(&name_case);
    schema_t saved = parse_schema(schema_from_tables(live, engine, name_case), name_case);
    for (const schema_problem_t& p : saved.problems) ASSERT_TRUE(p.is_warning) << p.message;

    for (uint64_t round = 0; round < 3; round++) {
        SCOPED_TRACE(round);
        std::vector<bool> keys_apart;
        for (const schema_table_t& t : saved.tables) {
            const table_t* l = p_find_live_table(live, t.name, name_case);
            keys_apart.push_back(l && l->foreign_keys_unheld);
        }
        edited_t b = random_edits(saved, engine, seed * 10 + round, rows != nullptr, keys_apart, shapes != nullptr);
        schema_t edited = parse_schema(b.text, name_case);
        for (const schema_problem_t& p : edited.problems) ASSERT_TRUE(p.is_warning) << p.message << "\n" << b.text;
        for (const schema_problem_t& p : schema_engine_problems(edited, engine, db.server_version))
            ADD_FAILURE() << p.message;

        schema_changes_t changes = compare_schemas(saved, edited, engine, live, b.renames, db.server_version);
        std::string script;
        for (const std::string& s : changes.statements) script += s + "\n";
        if (rows) {
            // Declined tables stay as they are; what must hold is that nothing else relies on
            // them as edited, now or in the change offered after the run, and no row is lost.
            for (const std::string& note : changes.notes)
                rows->declined +=
                    note.find("left as it is") != std::string::npos || note.find("is not made") != std::string::npos;
            schema_match_t match = match_schemas(saved, edited, b.renames);
            std::vector<std::string> counts;
            for (const schema_table_t& t : saved.tables) {
                std::vector<std::vector<std::string>> n =
                    db.rows("SELECT count(*) FROM " + catalog_table_name(engine, t.name));
                counts.push_back(n.empty() ? "" : n[0][0]);
            }
            ASSERT_TRUE(db.run(changes.statements)) << script;
            ASSERT_TRUE(db.run({"PRAGMA foreign_key_check;"})) << script;
            live = db.tables(&name_case);
            for (size_t t = 0; t < edited.tables.size(); t++) {
                if (!p_find_live_table(live, edited.tables[t].name, name_case)) continue;
                std::vector<std::vector<std::string>> n =
                    db.rows("SELECT count(*) FROM " + catalog_table_name(engine, edited.tables[t].name));
                if (match.table_in_first[t] >= 0 && !n.empty()) {
                    EXPECT_EQ(n[0][0], counts[(size_t)match.table_in_first[t]]) << edited.tables[t].name;
                }
            }
            saved = parse_schema(schema_from_tables(live, engine, name_case), name_case);
            schema_changes_t again = compare_schemas(saved, edited, engine, live, {}, db.server_version);
            std::string offered;
            for (const std::string& s : again.statements) offered += s + "\n";
            ASSERT_TRUE(db.run(again.statements)) << offered;
            ASSERT_TRUE(db.run({"PRAGMA foreign_key_check;"})) << script << "\nthen\n" << offered;
            live = db.tables(&name_case);
            saved = parse_schema(schema_from_tables(live, engine, name_case), name_case);
            if (::testing::Test::HasFailure()) return;
            continue;
        }
        EXPECT_EQ(changes.notes, std::vector<std::string>{});
        // A plan the server would refuse part way runs no statement; run anyway, the server
        // stops at that statement, and the database is left half changed.
        plan_refusal_t refusal = plan_refusal(engine, live, changes.statements, name_case, db.server_version);
        if (refusal.statement >= 0) {
            ASSERT_NE(shapes, nullptr) << refusal.reason << "\n" << script;
            shapes->refused++;
            reply_t r =
                worker_test::run_one(db.worker, worker_test::make(request_kind_t::SCRIPT, db.next_id++, script));
            EXPECT_FALSE(r.ok) << refusal.reason << "\n" << script;
            std::string refused = changes.statements[(size_t)refusal.statement];
            if (refused.ends_with(';')) refused.pop_back();
            EXPECT_EQ(r.failed_statement, refused) << refusal.reason << "\n" << r.error << "\n" << script;
            // In the server's words, up to the names it qualifies with the database.
            std::string words = refusal.reason.substr(0, refusal.reason.find(" constraint '"));
            EXPECT_NE((r.result.error + r.error).find(words), std::string::npos) << refusal.reason << "\n"
                                                                                 << r.result.error << r.error;
            return;
        }
        std::map<std::string, int64_t> kept_keys = unheld_keys(live);
        ASSERT_TRUE(db.run(changes.statements)) << script;
        if (shapes) shapes->ran++;

        live = db.tables(&name_case);
        std::map<std::string, std::string> want = intended(edited, engine);
        std::map<std::string, std::string> got = schema_server::table_facts(
            live, engine, tables_from_schema(edited, engine, {}), true, name_case.tables_exact);
        // The keys the schema text leaves out stand as they were.
        EXPECT_EQ(unheld_keys(live), kept_keys) << script;
        EXPECT_EQ(got.size(), want.size());
        for (const auto& [name, facts] : want) EXPECT_EQ(got[name], facts) << name << "\n" << script;

        saved = parse_schema(schema_from_tables(live, engine, name_case), name_case);
        schema_changes_t again = compare_schemas(saved, edited, engine, live, {}, db.server_version);
        EXPECT_EQ(again.statements, std::vector<std::string>{});
        if (::testing::Test::HasFailure()) return;
    }
}

// A made, B applied over it: the statements run, the catalog holds B, and B compared with the
// read-back gives no statement.
void pair_on(engine_t engine, std::string_view a_text, std::string_view b_text,
             const std::vector<schema_rename_t>& renames) {
    SCOPED_TRACE(std::string(ENGINES[engine].key) + "\n" + std::string(b_text));
    schema_server::fresh_database_t db(engine, "ddlp");
    server_version_t version = p_parse_server_version(db.server_version).version;
    schema_t made = parse_schema(with_prefix(a_text, db.prefix), LOOSE);
    ASSERT_TRUE(made.problems.empty()) << made.problems[0].message;
    constraint_names_t registry = make_constraint_names(engine, LOOSE);
    registry.server_version = version;
    std::vector<std::string> unmade;
    ASSERT_TRUE(db.run(schema_server::create_statements(made, registry, unmade)));
    name_case_t name_case;
    std::vector<table_t> live = db.tables(&name_case);
    schema_t saved = parse_schema(schema_from_tables(live, engine, name_case), name_case);
    schema_t edited = parse_schema(with_prefix(b_text, db.prefix), name_case);
    ASSERT_TRUE(edited.problems.empty()) << edited.problems[0].message;
    std::vector<schema_rename_t> prefixed;
    for (const schema_rename_t& r : renames)
        prefixed.push_back({with_prefix(r.table_name, db.prefix), with_prefix(r.old_name, db.prefix),
                            with_prefix(r.new_name, db.prefix)});
    for (const schema_problem_t& p : schema_change_problems(saved, edited, engine, prefixed))
        EXPECT_TRUE(p.is_warning) << p.message;

    // Notes say what an engine can't make (SQLite numbers only a key); the catalog check below
    // holds either way.
    schema_changes_t changes = compare_schemas(saved, edited, engine, live, prefixed, db.server_version);
    std::string script;
    for (const std::string& s : changes.statements) script += s + "\n";
    ASSERT_TRUE(db.run(changes.statements)) << script;
    live = db.tables(&name_case);
    std::map<std::string, std::string> want = intended(edited, engine);
    std::map<std::string, std::string> got =
        schema_server::table_facts(live, engine, tables_from_schema(edited, engine, {}));
    EXPECT_EQ(got.size(), want.size()) << script;
    for (const auto& [name, facts] : want) EXPECT_EQ(got[name], facts) << name << "\n" << script;
    saved = parse_schema(schema_from_tables(live, engine, name_case), name_case);
    EXPECT_EQ(compare_schemas(saved, edited, engine, live, {}, db.server_version).statements,
              std::vector<std::string>{})
        << script;
}

// Statement orders the random edits found faults in, each as a small schema pair.
TEST(SchemaCompareServer, OrderFaultsAsSchemaPairs) {
    using enum engine_t;
    struct case_t {
        const char* name;
        std::vector<engine_t> engines;
        const char* a;
        const char* b;
        std::vector<schema_rename_t> renames;
    } cases[] = {
        {"a dropped table still points at a key that is retyped",
         {MARIADB, POSTGRES, SQLITE},
         "{p}p\n  id\n  code int unique\n{p}c\n  id\n  p_code -> {p}p.code\n",
         "{p}p\n  id\n  code bigint unique\n",
         {}},
        {"a dropped table still points at a key that is retyped and renamed",
         {MARIADB, POSTGRES, SQLITE},
         "{p}p\n  id\n  code int unique\n{p}c\n  id\n  p_code -> {p}p.code\n",
         "{p}p\n  id\n  code2 bigint unique\n",
         {{"{p}p", "code", "code2"}}},
        {"a kept table's new foreign key to a table made later in a cycle",
         {MARIADB, POSTGRES, SQLITE},
         "{p}a\n  id\n  x int null\n",
         "{p}a\n  id\n  x int null\n  n_id null -> {p}n\n{p}n\n  id\n  a_id null -> {p}a\n",
         {}},
        {"a kept table's new foreign key to a key renamed later in a cycle",
         {MARIADB, POSTGRES, SQLITE},
         "{p}a\n  id\n  x int null\n{p}b\n  id\n  c1 int null unique\n  c2 int null unique\n  a_id null -> {p}a\n",
         "{p}a\n  id\n  x int null\n  b_c null -> {p}b.c2\n{p}b\n  id\n  c2 int null unique\n  c1 int null unique\n"
         "  a_id null -> {p}a\n",
         {{"{p}b", "c1", "c2"}, {"{p}b", "c2", "c1"}}},
        {"the primary key moves from a numbered id to another column",
         {MARIADB, POSTGRES, SQLITE},
         "{p}t\n  id\n  other int\n",
         "{p}t\n  id int\n  other int pk\n",
         {}},
        {"a table replaced by one of the same name: the numbered id goes, the key moves",
         {MARIADB, POSTGRES, SQLITE},
         "{p}t\n  id\n  other int\n",
         "{p}t\n  other int pk\n  x int null\n",
         {}},
        {"a table replaced by one of the same name: a numbered id comes, the key moves to it",
         {MARIADB, POSTGRES, SQLITE},
         "{p}t\n  other int pk\n  x int null\n",
         "{p}t\n  other int\n  id\n",
         {}},
        {"the primary key moves from another column to a numbered id",
         {MARIADB, POSTGRES, SQLITE},
         "{p}t\n  id int\n  other int pk\n",
         "{p}t\n  id\n  other int\n",
         {}},
        {"a numbered id stays in the key but no longer begins it",
         {MARIADB},
         "{p}t\n  id\n  label int\n",
         "{p}t\n  id int\n  label int\n  pk (label, id)\n",
         {}},
        {"the key gives way to a new numbered id, with other new columns",
         {MARIADB},
         "{p}t\n  code int pk\n  x int null\n",
         "{p}t\n  id int pk\n  added int null\n  code int\n  x int null\n  more vc(20) null unique\n",
         {}},
        {"the key column gives way to a new numbered id and a new column",
         {MARIADB},
         "{p}t\n  code int pk\n",
         "{p}t\n  id int pk\n  added int null\n",
         {}},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        for (engine_t engine : c.engines) pair_on(engine, c.a, c.b, c.renames);
    }
}

// Keys the catalog holds in ways the model found hard, each as a small schema pair.
TEST(SchemaCompareServer, CatalogKeysAsSchemaPairs) {
    using enum engine_t;
    // Two foreign keys from one table to the same key of several columns stay two keys.
    const char* warehouses =
        "{p}wh\n  a int\n  b int\n  pk (a, b)\n"
        "{p}ship\n  id\n  from_a int -> {p}wh.a\n  from_b int -> {p}wh.b\n  to_a int -> {p}wh.a\n"
        "  to_b int -> {p}wh.b\n";
    std::string moved = std::string(warehouses) + "  note vc(20) null\n";
    for (engine_t engine : {MARIADB, POSTGRES, SQLITE}) pair_on(engine, warehouses, moved, {});
}

// A column in two foreign keys (order_line.sku in a key of two columns to stock and in a key to
// product) is more than the model holds: the table's foreign keys stay out of the schema text, no
// statement of an unrelated change touches them, no key warning comes before or after the run,
// and the tab's note names the table once.
TEST(SchemaCompareServer, ColumnInTwoForeignKeys) {
    using enum engine_t;
    for (engine_t engine : {MARIADB, POSTGRES, SQLITE}) {
        SCOPED_TRACE(ENGINES[engine].key);
        schema_server::fresh_database_t db(engine, "ddl2fk");
        const std::string& p = db.prefix;
        std::string fk_on = engine == SQLITE ? "PRAGMA foreign_keys = ON; " : "";
        ASSERT_TRUE(db.run(
            {"CREATE TABLE " + p +
                 "stock (warehouse_code int NOT NULL, sku int NOT NULL, "
                 "PRIMARY KEY (warehouse_code, sku));",
             "CREATE TABLE " + p + "product (sku int PRIMARY KEY, name varchar(20) NULL);",
             "CREATE TABLE " + p +
                 "order_line (id int PRIMARY KEY, warehouse_code int NOT NULL, "
                 "sku int NOT NULL, qty int NULL, FOREIGN KEY (warehouse_code, sku) REFERENCES " +
                 p + "stock (warehouse_code, sku), FOREIGN KEY (sku) REFERENCES " + p + "product (sku));",
             "INSERT INTO " + p + "stock VALUES (1, 10), (1, 11);", "INSERT INTO " + p + "product VALUES (10, 'a');",
             "INSERT INTO " + p + "order_line VALUES (1, 1, 10, 5);"}));
        name_case_t name_case;
        std::vector<table_t> live = db.tables(&name_case);
        std::string text = schema_from_tables(live, engine, name_case);
        schema_t saved = parse_schema(text, name_case);
        EXPECT_EQ(saved.problems.size(), 0u) << saved.problems[0].message << "\n" << text;
        EXPECT_EQ(schema_engine_problems(saved, engine, db.server_version).size(), 0u) << text;
        std::vector<schema_problem_t> notes = unheld_foreign_key_notes(saved, live);
        ASSERT_EQ(notes.size(), 1u) << text;
        EXPECT_EQ(notes[0].message,
                  p + "order_line has a column in two foreign keys, which the diagram can't show: its "
                      "foreign keys stay as the server has them, and are changed as typed SQL");

        // Unrelated changes: a column on the table itself and one on a table it points at.
        std::string edited_text;
        std::string_view rest = text;
        std::string table;
        while (!rest.empty()) {
            std::string_view line = rest.substr(0, rest.find('\n') + 1);
            rest.remove_prefix(line.size());
            if (!line.starts_with(' ') && !line.starts_with('\n')) table = std::string(line.substr(0, line.size() - 1));
            edited_text += line;
            std::string_view next = rest.substr(0, rest.find('\n'));
            if ((table == p + "order_line" || table == p + "product") && line.starts_with(' ') &&
                !next.starts_with(' '))
                edited_text += "  note vc(20) null\n";
        }
        schema_t edited = parse_schema(edited_text, name_case);
        ASSERT_EQ(edited.problems.size(), 0u) << edited.problems[0].message << "\n" << edited_text;
        EXPECT_EQ(schema_change_problems(saved, edited, engine, {}).size(), 0u);
        schema_changes_t changes = compare_schemas(saved, edited, engine, live, {}, db.server_version);
        std::string script;
        for (const std::string& s : changes.statements) script += s + "\n";
        EXPECT_EQ(changes.statements.size(), 2u) << script;
        EXPECT_EQ(script.find("FOREIGN"), std::string::npos) << script;
        EXPECT_EQ(script.find("REFERENCES"), std::string::npos) << script;
        ASSERT_TRUE(db.run(changes.statements)) << script;

        // Both keys hold on the server, and the check after the run finds nothing left to do.
        live = db.tables(&name_case);
        auto inserts = [&](std::string_view values) {
            std::string sql = fk_on + "INSERT INTO " + p + "order_line VALUES (" + std::string(values) + ");";
            return worker_test::run_one(db.worker, worker_test::make(request_kind_t::SCRIPT, db.next_id++, sql)).ok;
        };
        EXPECT_FALSE(inserts("2, 2, 10, 1, NULL"));  // no such stock
        EXPECT_FALSE(inserts("3, 1, 11, 1, NULL"));  // no such product
        EXPECT_TRUE(inserts("4, 1, 10, 1, NULL"));
        schema_t read_back = parse_schema(schema_from_tables(live, engine, name_case), name_case);
        EXPECT_EQ(read_back.problems.size(), 0u) << read_back.problems[0].message;
        EXPECT_EQ(compare_schemas(read_back, edited, engine, live, {}, db.server_version).statements,
                  std::vector<std::string>{})
            << script;

        // SQLite makes the table again for a NOT NULL, from a text without its foreign keys: it is
        // left as it is, with a note.
        if (engine != SQLITE) continue;
        std::string strict_text = schema_from_tables(live, engine, name_case);
        size_t qty = strict_text.find("  qty");
        ASSERT_NE(qty, std::string::npos) << strict_text;
        strict_text.erase(strict_text.find(" null", qty), 5);
        changes = compare_schemas(read_back, parse_schema(strict_text, name_case), engine, live, {}, db.server_version);
        EXPECT_EQ(changes.statements, std::vector<std::string>{});
        ASSERT_EQ(changes.notes.size(), 1u);
        EXPECT_NE(changes.notes[0].find("its foreign keys, a column of which is in two of them"), std::string::npos)
            << changes.notes[0];
    }
}

// Two foreign keys to one key of two columns whose columns interleave (ship.x_a, y_a, y_b, x_b):
// the schema text pairs arrows in column order, so it can't carry these keys. The table is held as
// one with a column in two keys is: its keys stay as the server has them, the tab notes it once,
// and each change around it runs, reads back as edited and leaves both keys pairing as made.
TEST(SchemaCompareServer, InterleavedForeignKeysStayAsTheServerPairsThem) {
    using enum engine_t;
    for (engine_t engine : {MARIADB, POSTGRES, SQLITE}) {
        SCOPED_TRACE(ENGINES[engine].key);
        schema_server::fresh_database_t db(engine, "ddlilv");
        const std::string& p = db.prefix;
        ASSERT_TRUE(db.run({"CREATE TABLE " + p + "wh (a INT NOT NULL, b VARCHAR(20) NOT NULL, PRIMARY KEY (a, b));",
                            "CREATE TABLE " + p +
                                "ship (id INT NOT NULL PRIMARY KEY, x_a INT NULL, y_a INT NULL, y_b VARCHAR(20) NULL, "
                                "x_b VARCHAR(20) NULL, CONSTRAINT fk_x FOREIGN KEY (x_a, x_b) REFERENCES " +
                                p + "wh (a, b), CONSTRAINT fk_y FOREIGN KEY (y_a, y_b) REFERENCES " + p + "wh (a, b));",
                            "INSERT INTO " + p + "wh VALUES (1, 'one'), (2, 'two');"}));
        name_case_t name_case;
        std::vector<table_t> live = db.tables(&name_case);
        std::string text = schema_from_tables(live, engine, name_case);
        schema_t saved = parse_schema(text, name_case);
        EXPECT_EQ(saved.problems.size(), 0u) << text;
        std::vector<schema_problem_t> notes = unheld_foreign_key_notes(saved, live);
        ASSERT_EQ(notes.size(), 1u) << text;
        EXPECT_EQ(notes[0].message,
                  p + "ship has foreign keys whose columns the diagram can't pair as the server "
                      "does: its foreign keys stay as the server has them, and are changed as typed SQL");

        // x = (x_a, x_b) and y = (y_a, y_b) must stand; paired in column order, (x_a, y_b) and
        // (y_a, x_b), the first row would go in and the second not.
        int64_t id = 0;
        auto keys_pair_as_made = [&] {
            std::string fk_on = engine == SQLITE ? "PRAGMA foreign_keys = ON; " : "";
            auto inserts = [&](std::string_view values) {
                std::string sql = fk_on + "INSERT INTO " + p + "ship (id, x_a, y_a, y_b, x_b) VALUES (" +
                                  std::to_string(++id) + ", " + std::string(values) + ");";
                return worker_test::run_one(db.worker, worker_test::make(request_kind_t::SCRIPT, db.next_id++, sql)).ok;
            };
            EXPECT_FALSE(inserts("1, 2, 'one', 'two'"));
            EXPECT_TRUE(inserts("1, 2, 'two', 'one'"));
        };
        keys_pair_as_made();

        struct step_t {
            const char* name;
            std::string from, to;
            bool declined_on_sqlite;  // SQLite makes the table again, which would lose the keys
            // MariaDB refuses to retype a column that a foreign key the model leaves out names.
            bool on_mariadb;
        } steps[] = {
            {"the key's text column widens", "  b vc(20)\n", "  b vc(40)\n", false, false},
            {"a column of one key becomes NOT NULL", "  x_a int null\n", "  x_a int\n", true, true},
            {"a new column", "  x_b vc(20) null\n", "  x_b vc(20) null\n  note vc(20) null\n", false, true},
        };
        for (const step_t& step : steps) {
            SCOPED_TRACE(step.name);
            if (engine == MARIADB && !step.on_mariadb) continue;
            size_t at = text.find(step.from);
            ASSERT_NE(at, std::string::npos) << text;
            std::string edited_text = text.substr(0, at) + step.to + text.substr(at + step.from.size());
            schema_t edited = parse_schema(edited_text, name_case);
            ASSERT_EQ(edited.problems.size(), 0u) << edited.problems[0].message;
            schema_changes_t changes = compare_schemas(saved, edited, engine, live, {}, db.server_version);
            std::string script;
            for (const std::string& s : changes.statements) script += s + "\n";
            EXPECT_EQ(script.find("FOREIGN"), std::string::npos) << script;
            ASSERT_TRUE(db.run(changes.statements)) << script;
            live = db.tables(&name_case);
            text = schema_from_tables(live, engine, name_case);
            saved = parse_schema(text, name_case);
            if (engine == SQLITE && step.declined_on_sqlite) {
                EXPECT_EQ(changes.statements, std::vector<std::string>{});
                ASSERT_EQ(changes.notes.size(), 1u);
                EXPECT_NE(changes.notes[0].find("its foreign keys, whose columns the diagram can't pair"),
                          std::string::npos)
                    << changes.notes[0];
            } else {
                EXPECT_EQ(compare_schemas(saved, edited, engine, live, {}, db.server_version).statements,
                          std::vector<std::string>{})
                    << script;
            }
            keys_pair_as_made();
            if (::testing::Test::HasFailure()) return;
        }
    }
}

// SQLite: a table whose change is declined (its remake would lose a CHECK) is left as it is, and
// no other table's statements rely on its renames or keys as edited: afterwards every table
// takes an INSERT with foreign keys checked, and the comparison asks nothing further.
TEST(SchemaCompareServer, SqliteDeclinedTableSteersNothing) {
    struct case_t {
        const char* name;
        const char* edited;
        std::vector<schema_rename_t> renames;
        const char* inserts;
    } cases[] = {
        {"the dependent's action changes while its target key is renamed",
         "p\n  id\n  code2 int unique\n  note text\nc\n  id\n  p_code int -> p.code2 on delete restrict\n",
         {{"p", "code", "code2"}},
         "INSERT INTO p VALUES (2, 20, 'b'); INSERT INTO c VALUES (2, 20);"},
        {"the key and another column swap names",
         "p\n  code int pk\n  id int\n  note text\nc\n  id\n  p_code int -> p.code on delete restrict\n",
         {{"p", "id", "swap"}, {"p", "code", "id"}, {"p", "swap", "code"}},
         "INSERT INTO p VALUES (2, 20, 'b'); INSERT INTO c VALUES (2, 20);"},
        {"a new table points at the renamed key",
         "p\n  id\n  code2 int unique\n  note text\nc\n  id\n  p_code int -> p.code2\n"
         "n\n  id\n  p_code int null -> p.code2\nm\n  id\n  n_id null -> n\n",
         {{"p", "code", "code2"}},
         "INSERT INTO p VALUES (2, 20, 'b'); INSERT INTO c VALUES (2, 20);"},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        schema_server::fresh_database_t db(engine_t::SQLITE, "ddld");
        ASSERT_TRUE(
            db.run({"CREATE TABLE p (id INTEGER PRIMARY KEY, code int NOT NULL UNIQUE, "
                    "note TEXT NULL CHECK (length(note) <= 40));",
                    "CREATE TABLE c (id INTEGER PRIMARY KEY, p_code int NOT NULL REFERENCES p(code));",
                    "INSERT INTO p VALUES (1, 10, 'a');", "INSERT INTO c VALUES (1, 10);"}));
        name_case_t name_case;
        std::vector<table_t> live = db.tables(&name_case);
        schema_t saved = parse_schema(schema_from_tables(live, engine_t::SQLITE, name_case), name_case);
        schema_t edited = parse_schema(c.edited, name_case);
        ASSERT_TRUE(edited.problems.empty()) << edited.problems[0].message;
        schema_changes_t changes = compare_schemas(saved, edited, engine_t::SQLITE, live, c.renames, db.server_version);
        std::string script;
        for (const std::string& s : changes.statements) script += s + "\n";
        ASSERT_TRUE(db.run(changes.statements)) << script;
        EXPECT_FALSE(changes.notes.empty());
        // Then the change the tab offers after the run, compared without the renames.
        live = db.tables(&name_case);
        saved = parse_schema(schema_from_tables(live, engine_t::SQLITE, name_case), name_case);
        changes = compare_schemas(saved, edited, engine_t::SQLITE, live, {}, db.server_version);
        for (const std::string& s : changes.statements) script += s + "\n";
        ASSERT_TRUE(db.run(changes.statements)) << script;
        EXPECT_TRUE(db.run({"PRAGMA foreign_keys = ON;", c.inserts, "PRAGMA foreign_key_check;"})) << script;
    }
}

// A schema pair over rows: the change runs, the comparison after it asks for no statement, and
// the keys as they then stand refuse a wrong row and take a right one.
struct rows_case_t {
    const char* name;
    std::vector<std::string> made;  // the tables and their rows
    const char* edited;
    std::vector<schema_rename_t> renames;
    const char* wrong;  // a row a key refuses
    const char* right;  // a row the keys take
};

void rows_case_on(engine_t engine, const rows_case_t& c) {
    SCOPED_TRACE(c.name);
    schema_server::fresh_database_t db(engine, "ddlr");
    ASSERT_TRUE(db.run(c.made));
    name_case_t name_case;
    std::vector<table_t> live = db.tables(&name_case);
    schema_t saved = parse_schema(schema_from_tables(live, engine, name_case), name_case);
    schema_t edited = parse_schema(c.edited, name_case);
    ASSERT_TRUE(edited.problems.empty()) << edited.problems[0].message;
    schema_changes_t changes = compare_schemas(saved, edited, engine, live, c.renames, db.server_version);
    std::string script;
    for (const std::string& s : changes.statements) script += s + "\n";
    ASSERT_TRUE(db.run(changes.statements)) << script;
    live = db.tables(&name_case);
    saved = parse_schema(schema_from_tables(live, engine, name_case), name_case);
    EXPECT_EQ(compare_schemas(saved, edited, engine, live, {}, db.server_version).statements,
              std::vector<std::string>{})
        << script;
    std::string keys_on = engine == engine_t::SQLITE ? "PRAGMA foreign_keys = ON;\n" : "";
    reply_t wrong =
        worker_test::run_one(db.worker, worker_test::make(request_kind_t::SCRIPT, db.next_id++, keys_on + c.wrong));
    EXPECT_FALSE(wrong.ok) << c.wrong << "\n" << script;
    EXPECT_TRUE(db.run({keys_on + c.right})) << script;
}

// SQLite: a table whose remake is declined keeps its keys as they stand, and what points at it
// follows them: an arrow to the table alone stays on the key it keeps (its dependent is left as
// it is with it), and a new table's key of several columns is written in the kept key's order.
TEST(SchemaCompareServer, SqliteDeclinedTableKeepsItsKeys) {
    const std::string t1 =
        "CREATE TABLE t1 (id INTEGER PRIMARY KEY, code int NOT NULL UNIQUE, "
        "note TEXT NULL CHECK (length(note) <= 40));";
    const std::string t2 =
        "CREATE TABLE t2 (id INTEGER PRIMARY KEY, t1_id int NOT NULL REFERENCES t1(id), "
        "label TEXT NULL);";
    const std::string t1_rows = "INSERT INTO t1 VALUES (1, 10, 'a'), (2, 20, 'b');";
    const rows_case_t cases[] = {
        {"the key moves to the unique column, the dependent has rows",
         {t1, t2, t1_rows, "INSERT INTO t2 VALUES (1, 2, 'x');"},
         "t1\n  id int\n  code int pk\n  note text null\nt2\n  id\n  t1_id -> t1\n  label text null\n",
         {},
         "INSERT INTO t2 VALUES (2, 10, 'y');",
         "INSERT INTO t2 VALUES (3, 1, 'y');"},
        {"the key's and the unique column's names swap, the dependent is empty",
         {t1, t2, t1_rows},
         "t1\n  code int pk\n  id int unique\n  note text null\nt2\n  id\n  t1_id -> t1\n  label text null\n",
         {},
         "INSERT INTO t2 VALUES (2, 10, 'y');",
         "INSERT INTO t2 VALUES (3, 1, 'y');"},
        {"a new table points at the reordered key of several columns",
         {"CREATE TABLE t7 (part_a int NOT NULL, part_b varchar(20) NOT NULL, "
          "note TEXT NULL CHECK (length(note) <= 40), PRIMARY KEY (part_a, part_b));",
          "INSERT INTO t7 VALUES (1, 'x', 'a');"},
         "t7\n  part_a int\n  part_b vc(20)\n  note text null\n  pk (part_b, part_a)\n"
         "t8\n  id\n  a int -> t7.part_a\n  b vc(20) -> t7.part_b\n",
         {},
         "INSERT INTO t8 VALUES (1, 1, 'y');",
         "INSERT INTO t8 VALUES (1, 1, 'x');"},
    };
    for (const rows_case_t& c : cases) rows_case_on(engine_t::SQLITE, c);
}

// MariaDB: a numbered column stands only as a key, and a move names only columns that stand.
TEST(SchemaCompareServer, MariadbNumberedKeysOnRows) {
    const rows_case_t cases[] = {
        {"a key of two columns gives way to a new numbered id while a column moves",
         {"CREATE TABLE t (part_a INT NOT NULL, part_b VARCHAR(20) NOT NULL, name_2 DECIMAL(12,4) NULL, "
          "amount_3 DECIMAL(12,4) NOT NULL, PRIMARY KEY (part_a, part_b));",
          "INSERT INTO t VALUES (1, 'x', NULL, 1), (2, 'x', 2, 2);"},
         "t\n  id\n  part_b vc(20)\n  name_2 decimal(12,4) null\n  amount_3 decimal(12,4)\n  part_a int\n",
         {},
         "INSERT INTO t (id, part_b, amount_3, part_a) VALUES (1, 'y', 3, 3);",
         "INSERT INTO t (part_b, amount_3, part_a) VALUES ('x', 3, 1);"},
        {"the numbered id and another column swap names, then the table is one of that name",
         {"CREATE TABLE t (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, created INT NOT NULL, "
          "label VARCHAR(20) NULL);",
          "INSERT INTO t (created, label) VALUES (1700000000, 'a'), (1700000100, 'b');"},
         "t\n  id\n  label vc(20) null\n",
         {{"t", "id", "swap"}, {"t", "created", "id"}, {"t", "swap", "created"}},
         "INSERT INTO t (id, label) VALUES (1700000000, 'c');",
         "INSERT INTO t (label) VALUES ('c');"},
        {"the numbered id and a text column swap names, and the key goes on the new id, retyped",
         {"CREATE TABLE t (id BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY, created MEDIUMTEXT NOT NULL, "
          "label VARCHAR(20) NULL);",
          "INSERT INTO t (id, created, label) VALUES (1, '10', 'a'), (2, '20', 'b');"},
         "t\n  created bigint\n  id int pk\n  label vc(20) null\n  note vc(20) null\n",
         {{"t", "id", "swap"}, {"t", "created", "id"}, {"t", "swap", "created"}},
         "INSERT INTO t (created, id, label) VALUES (3, 10, 'c');",
         "INSERT INTO t (created, id, label) VALUES (3, 30, 'c');"},
    };
    for (const rows_case_t& c : cases) rows_case_on(engine_t::MARIADB, c);
}

// MariaDB: tables whose names differ only in case (T and t) are two, each with its own foreign
// keys to p's key of two columns. Widening the key's column changes every column that points at
// it, with each key dropped and made again around it; afterwards each key still pairs as made.
TEST(SchemaCompareServer, MariadbTablesWhoseNamesDifferInCase) {
    const rows_case_t widened = {
        "p.b widened under T's two keys and t's one",
        {"CREATE TABLE p (a INT NOT NULL, b VARCHAR(20) NOT NULL, PRIMARY KEY (a, b));",
         "CREATE TABLE T (id INT PRIMARY KEY, pa INT, pb VARCHAR(20), qa INT, qb VARCHAR(20), CONSTRAINT fk_a "
         "FOREIGN KEY (pa, pb) REFERENCES p (a, b), CONSTRAINT fk_c FOREIGN KEY (qa, qb) REFERENCES p (a, b));",
         "CREATE TABLE t (id INT PRIMARY KEY, ra INT, rb VARCHAR(20), CONSTRAINT fk_b FOREIGN KEY (ra, rb) "
         "REFERENCES p (a, b));",
         "INSERT INTO p VALUES (1, 'one'), (2, 'two');", "INSERT INTO T VALUES (1, 1, 'one', 2, 'two');",
         "INSERT INTO t VALUES (1, 2, 'two');"},
        "p\n  a int\n  b vc(40)\n  pk (a, b)\n"
        "T\n  id int pk\n  pa null -> p.a\n  pb null -> p.b\n  qa null -> p.a\n  qb null -> p.b\n"
        "t\n  id int pk\n  ra null -> p.a\n  rb null -> p.b\n",
        {},
        "INSERT INTO t VALUES (2, 1, 'two');",
        // Taken only with T's keys paired as made: (pa, qb) would be (1, 'twenty-five characters ok').
        "INSERT INTO p VALUES (3, 'twenty-five characters ok'); INSERT INTO T VALUES (2, 1, 'one', 3, "
        "'twenty-five characters ok'); INSERT INTO t VALUES (3, 3, 'twenty-five characters ok');"};
    rows_case_on(engine_t::MARIADB, widened);
}

// MariaDB restates a column whole in MODIFY and CHANGE: what the statement leaves out is gone.
// Each column of c is retyped, renamed or moved (FIRST, AFTER) and keeps the parts of its
// definition the schema text doesn't hold: its own CHECK (renamed with it, and refusing what it
// refused), INVISIBLE, COMMENT, ON UPDATE, character set and collation, the generation clause.
TEST(SchemaCompareServer, MariadbRestatedColumnsKeepTheirDefinition) {
    schema_server::fresh_database_t db(engine_t::MARIADB, "ddlkeep");
    ASSERT_TRUE(
        db.run({"CREATE TABLE c (id INT PRIMARY KEY, p INT NULL CHECK (p > 0), h INT NULL INVISIBLE "
                "COMMENT 'hidden one', u TIMESTAMP NULL DEFAULT NULL ON UPDATE CURRENT_TIMESTAMP, s "
                "VARCHAR(10) CHARACTER SET latin1 COLLATE latin1_bin NULL, g INT AS (p * 2) VIRTUAL, k INT "
                "NULL COMMENT 'ten' CHECK (k < 10)) DEFAULT CHARSET=utf8mb4;",
                "INSERT INTO c (id, p, h, s, k) VALUES (1, 5, 7, 'x', 3);"}));
    name_case_t name_case;
    std::vector<table_t> live = db.tables(&name_case);
    std::string text = schema_from_tables(live, engine_t::MARIADB, name_case);
    schema_t saved = parse_schema(text, name_case);
    schema_t edited = parse_schema(
        "c\n  s vc(20) null\n  id int pk\n  k2 int null\n  p bigint null\n  h bigint null\n  u2 timestamp null\n"
        "  g bigint null\n",
        name_case);
    ASSERT_TRUE(edited.problems.empty()) << edited.problems[0].message;
    std::vector<schema_rename_t> renames = {{"c", "u", "u2"}, {"c", "k", "k2"}};
    schema_changes_t changes = compare_schemas(saved, edited, engine_t::MARIADB, live, renames, db.server_version);
    std::string script;
    for (const std::string& s : changes.statements) script += s + "\n";
    ASSERT_TRUE(db.run(changes.statements)) << text << "\n" << script;

    using rows_t = std::vector<std::vector<std::string>>;
    EXPECT_EQ(db.rows("SELECT COLUMN_NAME, COLUMN_TYPE, EXTRA, COLUMN_COMMENT, COALESCE(COLLATION_NAME, ''), "
                      "COALESCE(GENERATION_EXPRESSION, '') FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = "
                      "DATABASE() AND TABLE_NAME = 'c' ORDER BY ORDINAL_POSITION"),
              (rows_t{{"s", "varchar(20)", "", "", "latin1_bin", ""},
                      {"id", "int(11)", "", "", "", ""},
                      {"k2", "int(11)", "", "ten", "", ""},
                      {"p", "bigint(20)", "", "", "", ""},
                      {"h", "bigint(20)", "INVISIBLE", "hidden one", "", ""},
                      {"u2", "timestamp", "on update current_timestamp()", "", "", ""},
                      {"g", "bigint(20)", "VIRTUAL GENERATED", "", "", "`p` * 2"}}))
        << script;
    EXPECT_EQ(db.rows("SELECT CONSTRAINT_NAME, LEVEL, CHECK_CLAUSE FROM information_schema.CHECK_CONSTRAINTS WHERE "
                      "CONSTRAINT_SCHEMA = DATABASE() AND TABLE_NAME = 'c' ORDER BY CONSTRAINT_NAME"),
              (rows_t{{"k2", "Column", "`k2` < 10"}, {"p", "Column", "`p` > 0"}}))
        << script;
    // The CHECKs still refuse; the invisible column stays out of SELECT *; ON UPDATE still sets u2.
    for (const char* refused : {"INSERT INTO c (id, p) VALUES (2, -5)", "INSERT INTO c (id, k2) VALUES (3, 20)"}) {
        reply_t r = worker_test::run_one(db.worker, worker_test::make(request_kind_t::SCRIPT, db.next_id++, refused));
        EXPECT_FALSE(r.ok) << refused << "\n" << script;
    }
    ASSERT_TRUE(db.run({"UPDATE c SET p = 6;"}));
    EXPECT_EQ(db.rows("SELECT * FROM c"), (rows_t{{"x", "1", "3", "6", db.rows("SELECT u2 FROM c")[0][0], "12"}}));
    EXPECT_NE(db.rows("SELECT u2 FROM c")[0][0], "NULL");
    EXPECT_EQ(db.rows("SELECT h FROM c"), (rows_t{{"7"}}));

    // Read back, the catalog holds the same, and nothing is left to change.
    live = db.tables(&name_case);
    saved = parse_schema(schema_from_tables(live, engine_t::MARIADB, name_case), name_case);
    EXPECT_EQ(compare_schemas(saved, edited, engine_t::MARIADB, live, {}, db.server_version).statements,
              std::vector<std::string>{})
        << script;
}

// MariaDB names the index it makes for a foreign key without a name after the key's column, and
// keeps that name when the column is renamed: the rename takes the index along, so that it stays
// the key's own (no index line of the user's to offer dropping, which would drop and re-make the
// key), and the key still holds. A key re-pointed while its column is renamed goes with its index
// first: nothing is left to take along.
TEST(SchemaCompareServer, MariadbForeignKeyIndexFollowsItsColumn) {
    schema_server::fresh_database_t db(engine_t::MARIADB, "ddlfkix");
    ASSERT_TRUE(db.run({"CREATE TABLE p (id INT PRIMARY KEY);", "CREATE TABLE q (id INT PRIMARY KEY);",
                        "CREATE TABLE c (id INT PRIMARY KEY, pid INT NULL, qid INT NULL, FOREIGN KEY (pid) "
                        "REFERENCES p (id), FOREIGN KEY (qid) REFERENCES p (id));",
                        "INSERT INTO p VALUES (1);", "INSERT INTO q VALUES (1);", "INSERT INTO c VALUES (1, 1, 1);"}));
    name_case_t name_case;
    std::vector<table_t> live = db.tables(&name_case);
    std::string text = schema_from_tables(live, engine_t::MARIADB, name_case);
    schema_t saved = parse_schema(text, name_case);
    std::string renamed = text;
    size_t at = renamed.find("  pid ");
    ASSERT_NE(at, std::string::npos) << text;
    renamed.replace(at, 6, "  parent_id ");
    at = renamed.find("  qid ");
    ASSERT_NE(at, std::string::npos) << text;
    renamed.replace(at, renamed.find('\n', at) - at, "  q_id null -> q");
    schema_t edited = parse_schema(renamed, name_case);
    ASSERT_TRUE(edited.problems.empty()) << edited.problems[0].message;
    std::vector<schema_rename_t> renames = {{"c", "pid", "parent_id"}, {"c", "qid", "q_id"}};
    schema_changes_t changes = compare_schemas(saved, edited, engine_t::MARIADB, live, renames, db.server_version);
    std::string script;
    for (const std::string& s : changes.statements) script += s + "\n";
    ASSERT_TRUE(db.run(changes.statements)) << script;

    live = db.tables(&name_case);
    const table_t* c = p_find_live_table(live, "c", name_case);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->indexes.size(), 0u) << script;
    EXPECT_EQ(p_find_live_column(*c, "parent_id", name_case)->foreign_key_index, "parent_id") << script;
    EXPECT_EQ(p_find_live_column(*c, "q_id", name_case)->references, "q.id") << script;
    saved = parse_schema(schema_from_tables(live, engine_t::MARIADB, name_case), name_case);
    EXPECT_EQ(compare_schemas(saved, edited, engine_t::MARIADB, live, {}, db.server_version).statements,
              std::vector<std::string>{})
        << script;
    reply_t r = worker_test::run_one(
        db.worker, worker_test::make(request_kind_t::SCRIPT, db.next_id++, "INSERT INTO c VALUES (2, 9, 1)"));
    EXPECT_FALSE(r.ok) << "the key still holds";
}

// PostgreSQL drops an index with any column it uses, in its key, an expression or its predicate.
// The model holds none of these indexes, so no statement says so: the change says it before the
// run, and the server did drop them.
TEST(SchemaCompareServer, PostgresIndexesDroppedWithTheirColumns) {
    schema_server::fresh_database_t db(engine_t::POSTGRES, "ddlixdrop");
    const std::string& p = db.prefix;
    ASSERT_TRUE(db.run({"CREATE TABLE " + p + "t (id int PRIMARY KEY, a int NULL, b int NULL, c text NULL);",
                        "CREATE UNIQUE INDEX uq_a_part ON " + p + "t (a) WHERE b > 0;",
                        "CREATE INDEX ix_lower ON " + p + "t (lower(c));", "CREATE INDEX ix_a ON " + p + "t (a);"}));
    name_case_t name_case;
    std::vector<table_t> live = db.tables(&name_case);
    schema_t saved = parse_schema(schema_from_tables(live, engine_t::POSTGRES, name_case), name_case);
    schema_t edited = parse_schema(p + "t\n  id int pk\n  a int null index\n", name_case);
    ASSERT_TRUE(edited.problems.empty()) << edited.problems[0].message;
    std::vector<std::string> notes;
    for (const schema_problem_t& n : keys_dropped_with_columns(saved, edited, engine_t::POSTGRES, live, {})) {
        EXPECT_TRUE(n.is_warning);
        notes.push_back(n.message);
    }
    const std::string t = p + "t";
    EXPECT_EQ(notes, (std::vector<std::string>{"Dropping b of " + t +
                                                   " drops its index uq_a_part too: the server drops an index with its "
                                                   "column",
                                               "Dropping c of " + t +
                                                   " drops its index ix_lower too: the server drops an index with its "
                                                   "column"}));
    schema_changes_t changes = compare_schemas(saved, edited, engine_t::POSTGRES, live, {}, db.server_version);
    std::string script;
    for (const std::string& s : changes.statements) script += s + "\n";
    ASSERT_TRUE(db.run(changes.statements)) << script;
    EXPECT_EQ(db.rows("SELECT indexname FROM pg_indexes WHERE schemaname = '" + db.name +
                      "' AND tablename = 't' ORDER BY indexname"),
              (std::vector<std::vector<std::string>>{{"ix_a"}, {"t_pkey"}}))
        << script;
}

// MariaDB fills a new NOT NULL column of a table with rows with one value, which a unique column
// refuses: warned of before the run, as the other engines' NOT NULL columns are.
TEST(SchemaCompareServer, MariadbNewUniqueColumnOnRows) {
    schema_server::fresh_database_t db(engine_t::MARIADB, "ddlfill");
    ASSERT_TRUE(db.run(
        {"CREATE TABLE t (id int PRIMARY KEY, name varchar(20) NULL);", "INSERT INTO t VALUES (1, 'a'), (2, 'b');"}));
    name_case_t name_case;
    std::vector<table_t> live = db.tables(&name_case);
    schema_t saved = parse_schema(schema_from_tables(live, engine_t::MARIADB, name_case), name_case);
    schema_t edited = parse_schema("t\n  id int pk\n  name vc(20) null\n  code int unique\n", name_case);
    std::vector<schema_problem_t> problems = schema_change_problems(saved, edited, engine_t::MARIADB, {});
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_TRUE(problems[0].is_warning);
    EXPECT_EQ(problems[0].message,
              "New column t.code is NOT NULL: it needs a default value, or the table must be empty");
    // The server agrees.
    schema_changes_t changes = compare_schemas(saved, edited, engine_t::MARIADB, live, {}, db.server_version);
    std::string script;
    for (const std::string& s : changes.statements) script += s + "\n";
    reply_t r = worker_test::run_one(db.worker, worker_test::make(request_kind_t::SCRIPT, db.next_id++, script));
    EXPECT_FALSE(r.ok) << script;
}

// A PostgreSQL enum column is a type name of the user's own, which the engine takes: the schema
// text's "Unknown type" stands aside, and the table changes like any other.
TEST(SchemaCompareServer, PostgresEnumColumn) {
    schema_server::fresh_database_t db(engine_t::POSTGRES, "ddlenum");
    const std::string& p = db.prefix;
    ASSERT_TRUE(db.run({"CREATE TYPE " + p + "product_status AS ENUM ('new', 'sold');",
                        "CREATE TABLE " + p + "product (id int PRIMARY KEY, status " + p + "product_status NOT NULL);",
                        "INSERT INTO " + p + "product VALUES (1, 'new');"}));
    name_case_t name_case;
    std::vector<table_t> live = db.tables(&name_case);
    std::string text = schema_from_tables(live, engine_t::POSTGRES, name_case);
    schema_t saved = parse_schema(text, name_case);
    for (const schema_problem_t& problem : saved.problems)
        EXPECT_TRUE(p_engine_user_type(saved, problem, engine_t::POSTGRES, db.server_version)) << problem.message;
    EXPECT_EQ(schema_engine_problems(saved, engine_t::POSTGRES, db.server_version).size(), 0u) << text;

    schema_t edited = parse_schema(text + "  note vc(20) null\n", name_case);
    schema_changes_t changes = compare_schemas(saved, edited, engine_t::POSTGRES, live, {}, db.server_version);
    std::string script;
    for (const std::string& s : changes.statements) script += s + "\n";
    ASSERT_TRUE(db.run(changes.statements)) << script;
    live = db.tables(&name_case);
    saved = parse_schema(schema_from_tables(live, engine_t::POSTGRES, name_case), name_case);
    EXPECT_EQ(compare_schemas(saved, edited, engine_t::POSTGRES, live, {}, db.server_version).statements,
              std::vector<std::string>{})
        << script;
}

// PostgreSQL type names the server reads only in quotes ("order", "my mood"), from every entry
// point: typed SQL keeps them quoted (its model needs no change after the run, and no type is
// taken for unknown), and a bare word of the schema text is written as the server reads it
// (order is "order"). The types' schema is not on the catalog's search path, so each is named
// with it. Each new column takes a right value and refuses a wrong one.
TEST(SchemaCompareServer, PostgresQuotedTypeNamesFromEveryEntryPoint) {
    schema_server::fresh_database_t db(engine_t::POSTGRES, "ddlqnames");
    const std::string& p = db.prefix;
    ASSERT_TRUE(db.run({"CREATE TYPE " + p + "\"order\" AS ENUM ('a', 'b');",
                        "CREATE TYPE " + p + "\"my mood\" AS ENUM ('ok', 'sad');",
                        "CREATE TABLE " + p + "t (id int PRIMARY KEY, m " + p + "\"my mood\" NULL);"}));
    name_case_t name_case;
    std::vector<table_t> live = db.tables(&name_case);
    schema_t saved = parse_schema(schema_from_tables(live, engine_t::POSTGRES, name_case), name_case);

    const std::vector<std::string> typed = {"ALTER TABLE " + p + "t ADD COLUMN sortierung " + p + "\"order\" NULL;",
                                            "ALTER TABLE " + p + "t ADD COLUMN stimmung " + p + "\"my mood\" NULL;"};
    applied_schema_sql_t applied =
        apply_schema_sql(saved, typed[0] + "\n" + typed[1] + "\n", engine_t::POSTGRES, live, {});
    for (const schema_problem_t& problem : applied.problems) EXPECT_TRUE(problem.is_warning) << problem.message;
    EXPECT_EQ(schema_engine_problems(applied.schema, engine_t::POSTGRES, db.server_version).size(), 0u);
    ASSERT_TRUE(db.run(typed));
    live = db.tables(&name_case);
    std::string text = schema_from_tables(live, engine_t::POSTGRES, name_case);
    saved = parse_schema(text, name_case);
    EXPECT_EQ(compare_schemas(saved, applied.schema, engine_t::POSTGRES, live, {}, db.server_version).statements,
              std::vector<std::string>{})
        << text;

    schema_t edited = parse_schema(text + "  o2 " + p + "order null\n", name_case);
    EXPECT_EQ(schema_engine_problems(edited, engine_t::POSTGRES, db.server_version).size(), 0u);
    schema_changes_t changes = compare_schemas(saved, edited, engine_t::POSTGRES, live, {}, db.server_version);
    EXPECT_EQ(changes.statements,
              std::vector<std::string>{"ALTER TABLE " + p + "t ADD COLUMN o2 " + p + "\"order\" NULL;"});
    ASSERT_TRUE(db.run(changes.statements));
    EXPECT_TRUE(db.run({"INSERT INTO " + p + "t VALUES (1, 'ok', 'a', 'sad', 'b');"}));
    reply_t wrong = worker_test::run_one(
        db.worker,
        worker_test::make(request_kind_t::SCRIPT, db.next_id++, "INSERT INTO " + p + "t (id, o2) VALUES (2, 'ok')"));
    EXPECT_FALSE(wrong.ok);
    live = db.tables(&name_case);
    saved = parse_schema(schema_from_tables(live, engine_t::POSTGRES, name_case), name_case);
    EXPECT_EQ(compare_schemas(saved, edited, engine_t::POSTGRES, live, {}, db.server_version).statements,
              std::vector<std::string>{});
}

// A user type in a schema the search path doesn't reach reads back with its schema, as the server
// names it: the column needs no change after the read, and a new column of it is made.
TEST(SchemaCompareServer, PostgresTypeOfAnotherSchemaKeepsItsSchema) {
    schema_server::fresh_database_t db(engine_t::POSTGRES, "ddlkind");
    const std::string& p = db.prefix;
    ASSERT_TRUE(db.run(
        {"CREATE TYPE " + p + "\"Kind\" AS ENUM ('x', 'y');",
         "CREATE TABLE " + p + "t (id int PRIMARY KEY, k " + p + "\"Kind\" NOT NULL, ks " + p + "\"Kind\"[] NULL);"}));
    name_case_t name_case;
    std::vector<table_t> live = db.tables(&name_case);
    std::string text = schema_from_tables(live, engine_t::POSTGRES, name_case);
    EXPECT_NE(text.find("\n  k " + p + "\"Kind\"\n  ks " + p + "\"Kind\"[] null\n"), std::string::npos) << text;
    schema_t saved = parse_schema(text, name_case);
    EXPECT_EQ(compare_schemas(saved, saved, engine_t::POSTGRES, live, {}, db.server_version).statements,
              std::vector<std::string>{});
    schema_t edited = parse_schema(text + "  k2 " + p + "\"Kind\" null\n", name_case);
    schema_changes_t changes = compare_schemas(saved, edited, engine_t::POSTGRES, live, {}, db.server_version);
    std::string script;
    for (const std::string& s : changes.statements) script += s + "\n";
    ASSERT_TRUE(db.run(changes.statements)) << script;
    EXPECT_TRUE(db.run({"INSERT INTO " + p + "t VALUES (1, 'x', NULL, 'y');"}));
    live = db.tables(&name_case);
    saved = parse_schema(schema_from_tables(live, engine_t::POSTGRES, name_case), name_case);
    EXPECT_EQ(compare_schemas(saved, edited, engine_t::POSTGRES, live, {}, db.server_version).statements,
              std::vector<std::string>{})
        << script;
}

// A user type whose name needs quotes ("Mood") keeps its case: read as the server spells it, in a
// column and in an array, written quoted in a new column, and compared as itself afterwards.
TEST(SchemaCompareServer, PostgresQuotedTypeNameKeepsItsCase) {
    schema_server::fresh_database_t db(engine_t::POSTGRES, "ddlqtype");
    const std::string& p = db.prefix;
    ASSERT_TRUE(db.run({"SET search_path TO " + db.name + ", public;", "CREATE TYPE \"Mood\" AS ENUM ('ok', 'sad');",
                        "CREATE TABLE " + p + "t (id int PRIMARY KEY, m \"Mood\" NOT NULL, ms \"Mood\"[] NULL);",
                        "INSERT INTO " + p + "t VALUES (1, 'ok', NULL);"}));
    name_case_t name_case;
    std::vector<table_t> live = db.tables(&name_case);
    std::string text = schema_from_tables(live, engine_t::POSTGRES, name_case);
    // The catalog is read on a session whose search path doesn't reach the test's schema.
    EXPECT_NE(text.find("\n  m " + p + "\"Mood\"\n  ms " + p + "\"Mood\"[] null\n"), std::string::npos) << text;
    schema_t saved = parse_schema(text, name_case);
    for (const schema_problem_t& problem : saved.problems)
        EXPECT_TRUE(p_engine_user_type(saved, problem, engine_t::POSTGRES, db.server_version)) << problem.message;
    EXPECT_EQ(schema_engine_problems(saved, engine_t::POSTGRES, db.server_version).size(), 0u) << text;

    schema_t edited = parse_schema(text + "  m2 " + p + "\"Mood\" null\n", name_case);
    schema_changes_t changes = compare_schemas(saved, edited, engine_t::POSTGRES, live, {}, db.server_version);
    std::string script;
    for (const std::string& s : changes.statements) script += s + "\n";
    ASSERT_TRUE(db.run(changes.statements)) << script;
    EXPECT_TRUE(db.run({"INSERT INTO " + p + "t VALUES (2, 'sad', NULL, 'ok');"}));
    live = db.tables(&name_case);
    saved = parse_schema(schema_from_tables(live, engine_t::POSTGRES, name_case), name_case);
    EXPECT_EQ(compare_schemas(saved, edited, engine_t::POSTGRES, live, {}, db.server_version).statements,
              std::vector<std::string>{})
        << script;
}

// User types whose names need quotes: capitals, reserved words, blanks, quotes, dots, leading
// digits (and, bare, plain lower-case and non-ASCII names). Each is read as the server spells it,
// in a column and in an array, through the schema text without a problem, written so that the
// server takes a new column of it, and compared as itself afterwards; the new columns take a
// value of the enum and refuse another. The names, then random ones (fixed seeds).
// `spelt`: each name as the schema text must write it; empty: bare or quoted, as long as it reads
// back as the user's type.
void type_names_round_trip(const std::vector<std::string>& names, const std::vector<std::string>& spelt = {}) {
    schema_server::fresh_database_t db(engine_t::POSTGRES, "ddlqtype");
    const std::string& p = db.prefix;
    std::vector<std::string> made = {"SET search_path TO " + db.name + ", public;"};
    std::string table = "CREATE TABLE " + p + "t (id int PRIMARY KEY";
    for (size_t i = 0; i < names.size(); i++) {
        std::string type = quote_name(engine_t::POSTGRES, names[i]);
        made.push_back("CREATE TYPE " + p + type + " AS ENUM ('ok', 'sad');");
        table += base::message(", c% % NOT NULL, a% %[] NULL", i, type, i, type);
    }
    made.push_back(table + ");");
    ASSERT_TRUE(db.run(made));
    name_case_t name_case;
    std::vector<table_t> live = db.tables(&name_case);
    std::string text = schema_from_tables(live, engine_t::POSTGRES, name_case);
    schema_t saved = parse_schema(text, name_case);
    ASSERT_EQ(saved.tables.size(), 1u) << text;
    ASSERT_EQ(saved.tables[0].columns.size(), 1 + 2 * names.size()) << text;
    std::vector<std::string> types;
    for (size_t i = 0; i < names.size(); i++) {
        // The catalog is read on a session whose search path doesn't reach the test's schema.
        std::string type = saved.tables[0].columns[1 + 2 * i].written_type;
        if (!spelt.empty())
            EXPECT_EQ(type, p + spelt[i]) << names[i];
        else if (type != p + names[i])
            EXPECT_EQ(type, p + quote_name(engine_t::POSTGRES, names[i])) << names[i];
        EXPECT_EQ(saved.tables[0].columns[2 + 2 * i].written_type, type + "[]") << names[i] << "\n" << text;
        types.push_back(type);
    }
    for (const schema_problem_t& problem : saved.problems)
        EXPECT_TRUE(p_engine_user_type(saved, problem, engine_t::POSTGRES, db.server_version)) << problem.message;
    for (const schema_problem_t& problem : schema_engine_problems(saved, engine_t::POSTGRES, db.server_version))
        ADD_FAILURE() << problem.message << "\n" << text;

    std::string added;
    for (size_t i = 0; i < names.size(); i++) added += base::message("  n% % null\n", i, types[i]);
    schema_t edited = parse_schema(text + added, name_case);
    schema_changes_t changes = compare_schemas(saved, edited, engine_t::POSTGRES, live, {}, db.server_version);
    std::string script;
    for (const std::string& s : changes.statements) script += s + "\n";
    ASSERT_TRUE(db.run(changes.statements)) << script;
    std::string row = "INSERT INTO " + p + "t (id";
    std::string values = ") VALUES (1";
    for (size_t i = 0; i < names.size(); i++) {
        row += base::message(", c%, n%", i, i);
        values += ", 'ok', 'sad'";
    }
    EXPECT_TRUE(db.run({row + values + ");"}));
    reply_t wrong = worker_test::run_one(
        db.worker, worker_test::make(request_kind_t::SCRIPT, db.next_id++,
                                     "INSERT INTO " + p + "t (id, c0, n0) VALUES (2, 'ok', 'glad');"));
    EXPECT_FALSE(wrong.ok);
    live = db.tables(&name_case);
    saved = parse_schema(schema_from_tables(live, engine_t::POSTGRES, name_case), name_case);
    EXPECT_EQ(schema_text(saved), schema_text(edited)) << script;
    EXPECT_EQ(compare_schemas(saved, edited, engine_t::POSTGRES, live, {}, db.server_version).statements,
              std::vector<std::string>{})
        << script;
}

TEST(SchemaCompareServer, PostgresTypeNamesKeepTheirSpelling) {
    struct case_t {
        std::string name, spelt;
    } cases[] = {
        {"Mood", "\"Mood\""},       {"order", "\"order\""},            // reserved
        {"my mood", "\"my mood\""},                                    // a blank
        {"a\"b", "\"a\"\"b\""},                                        // a quote
        {"2nd", "\"2nd\""},                                            // a leading digit
        {"mood", "mood"},           {"na\xc3\xafve", "na\xc3\xafve"},  // a plain name beyond ASCII
        {"int", "\"int\""},                                            // a keyword only where a type stands
        {"between", "\"between\""}, {"tinyint", "\"tinyint\""},        // a type the schema text knows, not the server
        {"vc", "\"vc\""},           {"pk", "\"pk\""},                  // flags of the schema text
        {"index", "\"index\""},
    };
    std::vector<std::string> names, spelt;
    for (const case_t& c : cases) {
        names.push_back(c.name);
        spelt.push_back(c.spelt);
    }
    type_names_round_trip(names, spelt);
}

TEST(SchemaCompareServer, PostgresRandomTypeNamesRoundTrip) {
    const std::vector<std::string> pieces = {
        "my mood", "q\"t",   "Mixed",  "a.b",   "x$",      "plain", "1st",  "na\xc3\xafve", "\xe6\x97\xa5\xe6\x9c\xac",
        "[br]",    "semi;c", "tab\tb", "#hash", "o'k",     "UPPER", "f(1)", "\xc3\x84rger", "-> x",
        "pk",      "index",  "vc",     "int",   "national"};
    std::vector<std::string> words;
    for (std::string_view word : ENGINES[engine_t::POSTGRES].reserved_words) {
        words.push_back(lowercase_text(word));
        words.push_back(std::string(word));
    }
    for (uint64_t seed : {1u, 2u, 3u}) {
        random_t r{seed};
        std::vector<std::string> names;
        while (names.size() < 16) {
            std::string name;
            for (int64_t part = 1 + r.below(3); part > 0; part--)
                name += (name.empty() ? "" : r.pick(std::vector<std::string>{"", " ", "_"})) +
                        r.pick(r.chance(40) ? words : pieces);
            if (name.size() > 60 || std::find(names.begin(), names.end(), name) != names.end()) continue;
            names.push_back(name);
        }
        std::string shown;
        for (const std::string& n : names) shown += quote_name(engine_t::POSTGRES, n) + " ";
        SCOPED_TRACE(base::message("seed %: %", seed, shown));
        type_names_round_trip(names);
        if (::testing::Test::HasFailure()) return;
    }
}

// Text columns without a length hold text of any length: varchar and bpchar alone read back as
// such (not as the model's varchar(128) or char(1)), so the saved schema compares equal to the
// table, and a change elsewhere in the table is checked and applied over values far longer than
// 128 characters, which keep their bytes and their types.
TEST(SchemaCompareServer, PostgresTextWithoutALength) {
    schema_server::fresh_database_t db(engine_t::POSTGRES, "ddlnolen");
    const std::string& p = db.prefix;
    std::string long_text(300, 'x');
    ASSERT_TRUE(db.run({"CREATE TABLE " + p +
                            "t (id int PRIMARY KEY, a varchar, b character varying NOT NULL, c bpchar, d char, "
                            "e int, g text);",
                        base::message("INSERT INTO %1t VALUES (1, '%2', '%2y', '%2 ', 'q', 1, '%2'), (2, 'ab', 'cd', "
                                      "'ef', NULL, 2, 'gh');",
                                      p, long_text)}));
    name_case_t name_case;
    std::vector<table_t> live = db.tables(&name_case);
    std::string text = schema_from_tables(live, engine_t::POSTGRES, name_case);
    schema_t saved = parse_schema(text, name_case);
    ASSERT_EQ(saved.tables.size(), 1u) << text;
    ASSERT_EQ(saved.tables[0].columns.size(), 7u) << text;
    EXPECT_EQ(saved.tables[0].columns[1].written_type, "text") << text;
    EXPECT_EQ(saved.tables[0].columns[2].written_type, "text") << text;
    EXPECT_EQ(saved.tables[0].columns[3].written_type, "bpchar") << text;
    EXPECT_EQ(compare_schemas(saved, parse_schema(text, name_case), engine_t::POSTGRES, live, {}, db.server_version)
                  .statements,
              std::vector<std::string>{});

    std::string values =
        "SELECT id, a, b, c::text, d, e, pg_typeof(a)::text, pg_typeof(b)::text, pg_typeof(c)::text "
        "FROM " +
        p + "t ORDER BY id";
    std::vector<std::vector<std::string>> before = db.rows(values);
    std::string edited_text = text;
    size_t e = edited_text.find("  e int null");
    ASSERT_NE(e, std::string::npos) << text;
    edited_text.replace(e, 12, "  e bigint null");
    schema_t edited = parse_schema(edited_text, name_case);
    schema_server::typed_checks_answer_t answer = schema_server::ask_checks_before(
        db, schema_row_checks(engine_t::POSTGRES, saved, edited, {}, db.server_version), {});
    EXPECT_FALSE(answer.refused) << answer.reason;
    schema_changes_t changes = compare_schemas(saved, edited, engine_t::POSTGRES, live, {}, db.server_version);
    std::string script;
    for (const std::string& s : changes.statements) script += s + "\n";
    EXPECT_EQ(changes.statements.size(), 1u) << script;
    ASSERT_TRUE(db.run(changes.statements)) << script;
    EXPECT_EQ(db.rows(values), before) << script;
    live = db.tables(&name_case);
    schema_t read_back = parse_schema(schema_from_tables(live, engine_t::POSTGRES, name_case), name_case);
    EXPECT_EQ(schema_text(read_back), schema_text(edited));
    EXPECT_EQ(compare_schemas(read_back, edited, engine_t::POSTGRES, live, {}, db.server_version).statements,
              std::vector<std::string>{});

    // Typed statements, checked inside their own run: a text typed as varchar alone keeps its
    // values, and the model they leave is what the catalog reads back.
    std::vector<std::string> typed = {"ALTER TABLE " + p +
                                      "t ALTER COLUMN e TYPE int, ALTER COLUMN a SET NOT NULL, ALTER COLUMN c SET "
                                      "NOT NULL, ALTER COLUMN g TYPE varchar;"};
    answer = schema_server::ask_typed_checks(db, typed);
    EXPECT_FALSE(answer.refused) << answer.reason;
    applied_schema_sql_t applied = apply_schema_sql(read_back, typed[0], engine_t::POSTGRES, live, {});
    ASSERT_TRUE(db.run(typed));
    live = db.tables(&name_case);
    read_back = parse_schema(schema_from_tables(live, engine_t::POSTGRES, name_case), name_case);
    EXPECT_EQ(compare_schemas(read_back, applied.schema, engine_t::POSTGRES, live, {}, db.server_version).statements,
              std::vector<std::string>{});
}

// A type change PostgreSQL has no cast for is a problem before anything runs.
TEST(SchemaCompareServer, PostgresTypeChangeWithoutACast) {
    schema_server::fresh_database_t db(engine_t::POSTGRES, "ddlcast");
    const std::string& p = db.prefix;
    ASSERT_TRUE(db.run({"CREATE TABLE " + p + "t (id int PRIMARY KEY, flag boolean NULL);"}));
    name_case_t name_case;
    std::vector<table_t> live = db.tables(&name_case);
    schema_t saved = parse_schema(schema_from_tables(live, engine_t::POSTGRES, name_case), name_case);
    schema_t edited = parse_schema(p + "t\n  id int pk\n  flag bigint null\n", name_case);
    std::vector<schema_problem_t> problems = schema_change_problems(saved, edited, engine_t::POSTGRES, {});
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_FALSE(problems[0].is_warning);
    // The server agrees: the change fails even on the empty table.
    schema_changes_t changes = compare_schemas(saved, edited, engine_t::POSTGRES, live, {}, db.server_version);
    ASSERT_FALSE(changes.statements.empty());
    std::string script;
    for (const std::string& s : changes.statements) script += s + "\n";
    reply_t r = worker_test::run_one(db.worker, worker_test::make(request_kind_t::SCRIPT, db.next_id++, script));
    EXPECT_FALSE(r.ok) << script;
}

// One seed per engine in CI; VORNEL_SCHEMA_ROUND_TRIPS=n runs n seeds from the first.
void round_trips_on(engine_t engine, uint64_t first_seed) {
    int64_t seeds = 1;
    if (const char* wanted = std::getenv("VORNEL_SCHEMA_ROUND_TRIPS")) seeds = std::max<int64_t>(1, std::atoll(wanted));
    for (int64_t i = 0; i < seeds && !::testing::Test::HasFailure(); i++) {
        SCOPED_TRACE("seed " + std::to_string(first_seed + (uint64_t)i * 7919));
        compare_on(engine, first_seed + (uint64_t)i * 7919, 40);
    }
}

TEST(SchemaCompareServer, RandomEditsOnPostgres) {
    round_trips_on(engine_t::POSTGRES, 23001);
}
TEST(SchemaCompareServer, RandomEditsOnMariadb) {
    round_trips_on(engine_t::MARIADB, 23002);
}
// MariaDB: a key column widened while a table whose foreign keys stay as the server has them
// points at it, beside an ordinary table pointing at it too. The plan can't drop and make again
// keys the schema text doesn't hold, so the server would refuse its retype after the ordinary
// table's key had gone: the change is refused before its first statement, and the keys hold.
TEST(SchemaCompareServer, MariadbRetypeUnderKeysLeftAsTheServerHasThem) {
    struct case_t {
        const char* name;
        std::vector<std::string> made;
        const char* from;
        const char* to;
        const char* reason;
        const char* wrong;  // a row the standing keys refuse
        const char* right;
    } cases[] = {
        {"crossed keys",
         {"CREATE TABLE wh (a INT NOT NULL, b VARCHAR(20) NOT NULL, PRIMARY KEY (a, b));",
          "CREATE TABLE ship (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, x_a INT NULL, y_a INT NULL, "
          "y_b VARCHAR(20) NULL, x_b VARCHAR(20) NULL, CONSTRAINT fk_x FOREIGN KEY (x_a, x_b) REFERENCES wh (a, b), "
          "CONSTRAINT fk_y FOREIGN KEY (y_a, y_b) REFERENCES wh (a, b));",
          "CREATE TABLE stock (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, wa INT NULL, wb VARCHAR(20) NULL, "
          "CONSTRAINT fk_stock FOREIGN KEY (wa, wb) REFERENCES wh (a, b));",
          "INSERT INTO wh VALUES (1, 'one'), (2, 'two');", "INSERT INTO ship VALUES (1, 1, 2, 'two', 'one');",
          "INSERT INTO stock VALUES (1, 2, 'two');"},
         "wh\n  a int\n  b vc(20)\n",
         "wh\n  a int\n  b vc(40)\n",
         "Cannot change column 'b': used in a foreign key constraint 'fk_y' of table 'ship'",
         "INSERT INTO stock VALUES (2, 1, 'two');",
         "INSERT INTO stock VALUES (3, 1, 'one');"},
        {"a column in two keys",
         {"CREATE TABLE stock (warehouse_code INT NOT NULL, sku INT NOT NULL, PRIMARY KEY (warehouse_code, sku));",
          "CREATE TABLE product (sku INT PRIMARY KEY, name VARCHAR(20) NULL);",
          "CREATE TABLE order_line (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, warehouse_code INT NOT NULL, "
          "sku INT NOT NULL, CONSTRAINT fk_line_stock FOREIGN KEY (warehouse_code, sku) REFERENCES stock "
          "(warehouse_code, sku), CONSTRAINT fk_line_product FOREIGN KEY (sku) REFERENCES product (sku));",
          "CREATE TABLE pick (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, wc INT NULL, sku INT NULL, "
          "CONSTRAINT fk_pick FOREIGN KEY (wc, sku) REFERENCES stock (warehouse_code, sku));",
          "INSERT INTO stock VALUES (1, 10), (1, 11);", "INSERT INTO product VALUES (10, 'a');",
          "INSERT INTO order_line VALUES (1, 1, 10);", "INSERT INTO pick VALUES (1, 1, 11);"},
         "stock\n  warehouse_code int\n  sku int\n",
         "stock\n  warehouse_code int\n  sku bigint\n",
         "Cannot change column 'sku': used in a foreign key constraint 'fk_line_stock' of table 'order_line'",
         "INSERT INTO pick VALUES (2, 2, 10);",
         "INSERT INTO pick VALUES (3, 1, 10);"},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        schema_server::fresh_database_t db(engine_t::MARIADB, "ddlunheld");
        ASSERT_TRUE(db.run(c.made));
        name_case_t name_case;
        std::vector<table_t> live = db.tables(&name_case);
        std::string text = schema_from_tables(live, engine_t::MARIADB, name_case);
        size_t at = text.find(c.from);
        ASSERT_NE(at, std::string::npos) << text;
        schema_t saved = parse_schema(text, name_case);
        schema_t edited = parse_schema(text.replace(at, strlen(c.from), c.to), name_case);
        ASSERT_TRUE(edited.problems.empty()) << edited.problems[0].message;
        schema_changes_t changes = compare_schemas(saved, edited, engine_t::MARIADB, live, {}, db.server_version);
        std::string script;
        for (const std::string& s : changes.statements) script += s + "\n";
        plan_refusal_t refusal =
            plan_refusal(engine_t::MARIADB, live, changes.statements, name_case, db.server_version);
        ASSERT_GT(refusal.statement, 0) << script;
        EXPECT_EQ(refusal.reason, c.reason) << script;

        // Nothing ran: the keys hold.
        reply_t wrong =
            worker_test::run_one(db.worker, worker_test::make(request_kind_t::SCRIPT, db.next_id++, c.wrong));
        EXPECT_FALSE(wrong.ok);
        EXPECT_TRUE(db.run({c.right}));
        // The server agrees: run anyway, it stops there, with the statements before it done.
        reply_t r = worker_test::run_one(db.worker, worker_test::make(request_kind_t::SCRIPT, db.next_id++, script));
        EXPECT_FALSE(r.ok);
        std::string refused = changes.statements[(size_t)refusal.statement];
        refused.pop_back();
        EXPECT_EQ(r.failed_statement, refused) << script;
        EXPECT_NE((r.result.error + r.error).find("Cannot change column '"), std::string::npos) << r.result.error;
    }
}

// Ten seeds of random tables beside the shapes on MariaDB: some rounds run, some are refused.
void rounds_with_shapes(shapes_t& shapes, uint64_t first_seed) {
    for (uint64_t seed = first_seed; seed < first_seed + 10 && !::testing::Test::HasFailure(); seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        compare_on(engine_t::MARIADB, seed, 6, nullptr, &shapes);
    }
    EXPECT_GT(shapes.ran, 0);
    EXPECT_GT(shapes.refused, 0);
}

// Beside the random tables, the shapes whose changes MariaDB refused part way: tables whose names
// differ only in case, foreign keys whose columns cross, a column in two foreign keys, each with an
// ordinary key to the same target, and a numbered id beside a text column. Every round either
// runs whole and reads back as edited, or is refused before its first statement (and the server,
// made to run it, stops at the statement named).
TEST(SchemaCompareServer, RandomEditsOnMariadbKeyShapes) {
    shapes_t shapes;
    shapes.made = {
        "CREATE TABLE {p}aa_p (a INT NOT NULL, b VARCHAR(20) NOT NULL, PRIMARY KEY (a, b));",
        "CREATE TABLE {p}aa_T (id INT AUTO_INCREMENT PRIMARY KEY, pa INT, pb VARCHAR(20), qa INT, qb VARCHAR(20), "
        "CONSTRAINT fk_a FOREIGN KEY (pa, pb) REFERENCES {p}aa_p (a, b), "
        "CONSTRAINT fk_c FOREIGN KEY (qa, qb) REFERENCES {p}aa_p (a, b));",
        "CREATE TABLE {p}aa_t (id INT AUTO_INCREMENT PRIMARY KEY, ra INT, rb VARCHAR(20), "
        "CONSTRAINT fk_b FOREIGN KEY (ra, rb) REFERENCES {p}aa_p (a, b));",
        "CREATE TABLE {p}ab_wh (a INT NOT NULL, b VARCHAR(20) NOT NULL, PRIMARY KEY (a, b));",
        "CREATE TABLE {p}ab_ship (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, x_a INT NULL, y_a INT NULL, y_b "
        "VARCHAR(20) NULL, "
        "x_b VARCHAR(20) NULL, CONSTRAINT fk_x FOREIGN KEY (x_a, x_b) REFERENCES {p}ab_wh (a, b), "
        "CONSTRAINT fk_y FOREIGN KEY (y_a, y_b) REFERENCES {p}ab_wh (a, b));",
        "CREATE TABLE {p}ab_stock (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, wa INT NULL, wb VARCHAR(20) NULL, "
        "CONSTRAINT fk_stock FOREIGN KEY (wa, wb) REFERENCES {p}ab_wh (a, b));",
        "CREATE TABLE {p}ac_stock (warehouse_code INT NOT NULL, sku INT NOT NULL, PRIMARY KEY (warehouse_code, sku));",
        "CREATE TABLE {p}ac_product (sku INT PRIMARY KEY, name VARCHAR(20) NULL);",
        "CREATE TABLE {p}ac_order_line (id INT AUTO_INCREMENT PRIMARY KEY, warehouse_code INT NOT NULL, sku INT NOT "
        "NULL, "
        "qty INT NULL, CONSTRAINT fk_line_stock FOREIGN KEY (warehouse_code, sku) REFERENCES {p}ac_stock "
        "(warehouse_code, sku), "
        "CONSTRAINT fk_line_product FOREIGN KEY (sku) REFERENCES {p}ac_product (sku));",
        "CREATE TABLE {p}ac_pick (id INT AUTO_INCREMENT PRIMARY KEY, wc INT NULL, sku INT NULL, "
        "CONSTRAINT fk_pick FOREIGN KEY (wc, sku) REFERENCES {p}ac_stock (warehouse_code, sku));",
        "CREATE TABLE {p}ad_swap (id BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY, created MEDIUMTEXT NOT NULL, "
        "label VARCHAR(20) NULL);",
        "INSERT INTO {p}aa_p VALUES (1, 'one'), (2, 'two');",
        "INSERT INTO {p}aa_T VALUES (1, 1, 'one', 2, 'two');",
        "INSERT INTO {p}aa_t VALUES (1, 2, 'two');",
        "INSERT INTO {p}ab_wh VALUES (1, 'one'), (2, 'two');",
        "INSERT INTO {p}ab_ship VALUES (1, 1, 2, 'two', 'one');",
        "INSERT INTO {p}ab_stock VALUES (1, 2, 'two');",
        "INSERT INTO {p}ac_stock VALUES (1, 10), (1, 11);",
        "INSERT INTO {p}ac_product VALUES (10, 'a');",
        "INSERT INTO {p}ac_order_line VALUES (1, 1, 10, 5);",
        "INSERT INTO {p}ac_pick VALUES (1, 1, 11);",
        "INSERT INTO {p}ad_swap (created, label) VALUES ('10', 'a'), ('20', 'b');",
    };
    rounds_with_shapes(shapes, 23100);
}

// Beside the random tables, tables with what the plan check reads from the server: CHECKs (a
// column's and a table's), generated columns, partitioned tables and a unique key over a text
// column. Every round runs whole and
// reads back as edited, or is refused before its first statement (and the server, made to run
// it, stops at the statement named).
TEST(SchemaCompareServer, RandomEditsOnMariadbServerShapes) {
    shapes_t shapes;
    shapes.made = {
        "CREATE TABLE {p}ae_ck (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, a INT NULL, b INT NULL, "
        "c INT NULL CHECK (c > a), CONSTRAINT ck_ab CHECK (b > a));",
        "CREATE TABLE {p}af_gc (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, a INT NULL, b INT NULL, s INT AS (a + b) "
        "VIRTUAL);",
        "CREATE TABLE {p}ag_pt (id INT NOT NULL, k INT NOT NULL, v INT NULL, PRIMARY KEY (id, k)) "
        "PARTITION BY HASH (k) PARTITIONS 2;",
        "CREATE TABLE {p}ah_pn (k INT NOT NULL, v INT NULL) PARTITION BY HASH (k) PARTITIONS 2;",
        "CREATE TABLE {p}ai_tx (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, body TEXT NULL, UNIQUE KEY ub (body));",
        "INSERT INTO {p}ae_ck VALUES (1, 1, 2, 3);",
        "INSERT INTO {p}af_gc (id, a, b) VALUES (1, 1, 2);",
        "INSERT INTO {p}ag_pt VALUES (1, 1, 1), (2, 2, 2);",
        "INSERT INTO {p}ah_pn VALUES (1, 1), (2, 2);",
        "INSERT INTO {p}ai_tx VALUES (1, 'x'), (2, 'y');",
    };
    rounds_with_shapes(shapes, 23200);
}

// Typed plans on MariaDB made of random units of the statements the refusal check must judge:
// character sets and collations of key columns (MODIFY, CONVERT TO), a parent's unique and
// primary key and a foreign key's own index dropped (declared or made with the key), columns a
// CHECK or a generated column uses, a partitioned table's keys and foreign keys, text keys with and
// without prefix lengths, and tables made LIKE another or from a query, each with statements
// after it. Each plan runs on a scratch database: a plan the check refuses stops on the server at
// the same statement, in the same words; one it lets through runs whole.
TEST(SchemaCompareServer, TypedPlansOnMariadbAgreeWithTheServer) {
    const std::vector<std::string> made = {
        "CREATE TABLE kp (id INT NOT NULL PRIMARY KEY, p_code VARCHAR(20) NOT NULL, note VARCHAR(20) NULL, "
        "UNIQUE KEY uq_code (p_code)) CHARSET latin1;",
        "CREATE TABLE kc (id INT NOT NULL PRIMARY KEY, p_code VARCHAR(20) NULL, p_id INT NULL, "
        "CONSTRAINT fk_code FOREIGN KEY (p_code) REFERENCES kp (p_code), KEY fk_y (p_id), "
        "CONSTRAINT fk_y FOREIGN KEY (p_id) REFERENCES kp (id)) CHARSET latin1;",
        "CREATE TABLE ck (id INT NOT NULL PRIMARY KEY, a INT NULL, b INT NULL, c INT NULL CHECK (c > a), "
        "CONSTRAINT ck_ab CHECK (b > a), CONSTRAINT ck_b CHECK (b > 0));",
        "CREATE TABLE gc (id INT NOT NULL PRIMARY KEY, a INT NULL, b INT NULL, s INT AS (a + b) VIRTUAL, "
        "t INT AS (b * 2) STORED);",
        "CREATE TABLE pt (id INT NOT NULL, k INT NOT NULL, v INT NULL, PRIMARY KEY (id, k)) PARTITION BY HASH (k) "
        "PARTITIONS 2;",
        "CREATE TABLE tx (id INT NOT NULL PRIMARY KEY, body TEXT NULL, t MEDIUMTEXT NOT NULL);",
        "INSERT INTO kp VALUES (1, 'a', 'n'), (2, 'b', NULL);",
        "INSERT INTO kc VALUES (1, 'a', 1), (2, 'b', 2);",
        "INSERT INTO ck VALUES (1, 1, 2, 3);",
        "INSERT INTO gc (id, a, b) VALUES (1, 1, 2);",
        "INSERT INTO pt VALUES (1, 1, 1), (2, 2, 2);",
        "INSERT INTO tx VALUES (1, 'x', 'y');",
    };
    const std::vector<std::vector<std::string>> units = {
        {"ALTER TABLE kp MODIFY COLUMN p_code VARCHAR(20) CHARACTER SET utf8mb4 NOT NULL;"},
        {"ALTER TABLE kc CONVERT TO CHARACTER SET utf8mb4;"},
        {"ALTER TABLE kp MODIFY COLUMN p_code VARCHAR(20) COLLATE latin1_bin NOT NULL;"},
        {"ALTER TABLE kp MODIFY COLUMN note VARCHAR(30) CHARACTER SET utf8mb4 NULL;"},
        {"ALTER TABLE kp DROP INDEX uq_code;"},
        {"ALTER TABLE kc DROP INDEX fk_y;"},
        {"DROP INDEX fk_code ON kc;"},
        {"ALTER TABLE kc DROP FOREIGN KEY fk_code;"},
        {"ALTER TABLE kc DROP FOREIGN KEY fk_y;"},
        {"ALTER TABLE kp DROP PRIMARY KEY;"},
        {"ALTER TABLE kc MODIFY COLUMN p_id INT NULL;"},
        {"ALTER TABLE ck DROP COLUMN b;"},
        {"ALTER TABLE ck DROP COLUMN a;"},
        {"ALTER TABLE ck DROP CONSTRAINT ck_ab;"},
        {"ALTER TABLE ck DROP COLUMN c;"},
        {"ALTER TABLE ck MODIFY COLUMN b BIGINT NULL;"},
        {"ALTER TABLE gc DROP COLUMN b;"},
        {"ALTER TABLE gc DROP COLUMN s;"},
        {"ALTER TABLE gc MODIFY COLUMN a BIGINT NULL;"},
        {"ALTER TABLE pt DROP PRIMARY KEY, ADD PRIMARY KEY (id);"},
        {"ALTER TABLE pt ADD UNIQUE KEY uv (v);"},
        {"ALTER TABLE pt ADD UNIQUE KEY uvk (v, k);"},
        {"ALTER TABLE pt ADD INDEX iv (v);"},
        {"ALTER TABLE pt ADD COLUMN pid INT NULL, ADD CONSTRAINT fk_pt FOREIGN KEY (pid) REFERENCES kp (id);"},
        {"ALTER TABLE kc ADD COLUMN pt_id INT NULL, ADD CONSTRAINT fk_to_pt FOREIGN KEY (pt_id) REFERENCES pt (id);"},
        {"ALTER TABLE tx ADD UNIQUE KEY ub (body);"},
        {"ALTER TABLE tx ADD UNIQUE KEY ub2 (t(100));"},
        {"ALTER TABLE tx ADD INDEX ib (body);"},
        {"ALTER TABLE tx ADD INDEX ibt (id, body);"},
        {"ALTER TABLE tx DROP PRIMARY KEY, ADD PRIMARY KEY (t(20));"},
        {"CREATE TABLE tx_like LIKE tx;", "ALTER TABLE tx_like ADD COLUMN x INT NULL;",
         "ALTER TABLE tx_like DROP PRIMARY KEY, ADD PRIMARY KEY (body);"},
        {"CREATE TABLE kp_copy AS SELECT id, p_code FROM kp;", "ALTER TABLE kp_copy ADD PRIMARY KEY (id);"},
    };
    std::mt19937 random(114);
    int64_t refused = 0, ran = 0;
    for (int64_t round = 0; round < 24 && !::testing::Test::HasFailure(); round++) {
        std::vector<size_t> order(units.size());
        for (size_t i = 0; i < order.size(); i++) order[i] = i;
        std::shuffle(order.begin(), order.end(), random);
        order.resize(2 + random() % 6);
        std::vector<std::string> plan;
        for (size_t u : order) plan.insert(plan.end(), units[u].begin(), units[u].end());
        std::string script;
        for (const std::string& statement : plan) script += statement + "\n";
        SCOPED_TRACE(script);

        schema_server::fresh_database_t db(engine_t::MARIADB, "ddltyped");
        ASSERT_TRUE(db.run(made));
        name_case_t name_case;
        std::vector<table_t> live = db.tables(&name_case);
        plan_refusal_t refusal = plan_refusal(engine_t::MARIADB, live, plan, name_case, db.server_version);
        reply_t r = worker_test::run_one(db.worker, worker_test::make(request_kind_t::SCRIPT, db.next_id++, script));
        if (refusal.statement < 0) {
            EXPECT_TRUE(r.ok) << r.result.error << r.error << "\nfailed: " << r.failed_statement;
            ran++;
            continue;
        }
        refused++;
        EXPECT_FALSE(r.ok) << refusal.reason;
        std::string at = plan[(size_t)refusal.statement];
        if (at.ends_with(';')) at.pop_back();
        EXPECT_EQ(r.failed_statement, at) << refusal.reason << "\n" << r.result.error << r.error;
        std::string words = refusal.reason.substr(0, refusal.reason.find(" constraint '"));
        EXPECT_NE((r.result.error + r.error).find(words), std::string::npos) << refusal.reason << "\n"
                                                                             << r.result.error << r.error;
    }
    EXPECT_GT(refused, 0);
    EXPECT_GT(ran, 0);
}

TEST(SchemaCompareServer, RandomEditsOnSqlite) {
    round_trips_on(engine_t::SQLITE, 23003);
}
// With rows, remakes and a table whose remake is declined (the seed has two such notes);
// VORNEL_SCHEMA_ROUND_TRIPS=n runs n seeds from it.
TEST(SchemaCompareServer, RandomEditsWithRowsOnSqlite) {
    int64_t seeds = 1;
    if (const char* wanted = std::getenv("VORNEL_SCHEMA_ROUND_TRIPS")) seeds = std::max<int64_t>(1, std::atoll(wanted));
    sqlite_rows_t rows{true};
    for (int64_t i = 0; i < seeds && !::testing::Test::HasFailure(); i++) {
        uint64_t seed = 46761 + (uint64_t)i * 7919;
        SCOPED_TRACE("seed " + std::to_string(seed));
        compare_on(engine_t::SQLITE, seed, 12, &rows);
    }
    EXPECT_GT(rows.declined, 0);
}

}  // namespace schema_compare_server_test
