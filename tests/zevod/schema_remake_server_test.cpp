// The operations that keep a schema script valid statement by statement, judged
// by the servers: fixed-seed permutations of table names and of one table's
// column names (swaps, cycles, chains, a spare name already taken, names at the
// engine's limit with two-byte characters, case-only renames) run in
// rename_steps order on PostgreSQL, MariaDB and SQLite; columns placed with
// FIRST and AFTER on MariaDB; and a preserved column definition restated by
// MODIFY COLUMN.
#include <gtest/gtest.h>

#include "base/message.h"
#include "schema_server_support.h"
#include "zevod/dialect_ddl.h"
#include "zevod/schema_order.h"
#include "zevod/schema_remake.h"

using namespace zevod;
using enum engine_t;
using schema_server::fresh_database_t;
using schema_server::random_t;

namespace schema_remake_server_test {

using texts = std::vector<std::string>;

std::string cell_of(fresh_database_t& db, const std::string& sql) {
    std::vector<std::vector<std::string>> rows = db.rows(sql);
    return rows.empty() || rows[0].empty() ? "(none)" : rows[0][0];
}

// The name with its first letter after `from` in the other case.
std::string flip_first_case(std::string name, size_t from) {
    for (size_t i = from; i < name.size(); i++) {
        char& ch = name[i];
        if (ch >= 'a' && ch <= 'z') return ch = (char)(ch - 'a' + 'A'), name;
        if (ch >= 'A' && ch <= 'Z') return ch = (char)(ch - 'A' + 'a'), name;
    }
    return name;
}

// The wanted names of one round: round 0 swaps the first two names (a spare
// "_old" name is taken already), turns the next three round, renames one to a
// fresh name whose old name the next takes (a chain) and changes one name's
// letter case; later rounds shuffle and rename at random.
texts wanted_names(const texts& current, random_t& r, int round, const std::string& prefix) {
    texts wanted = current;
    size_t n = wanted.size();
    if (round == 0) {
        std::swap(wanted[0], wanted[1]);
        std::rotate(wanted.begin() + 2, wanted.begin() + 3, wanted.begin() + 5);
        wanted[5] = prefix + "fresh_" + std::to_string(round);
        wanted[6] = current[5];
        wanted[7] = flip_first_case(current[7], prefix.size());
        return wanted;
    }
    for (size_t i = n - 1; i > 0; i--) std::swap(wanted[i], wanted[(size_t)r.below((int64_t)i + 1)]);
    for (size_t i = 0; i < n; i++)
        if (r.chance(15)) wanted[i] = prefix + "fresh_" + std::to_string(round) + "_" + std::to_string(i);
    return wanted;
}

// The names used: a spare of the first already taken, mixed case, one at the
// engine's limit with a two-byte character.
texts start_names(engine_t engine) {
    texts names = {"alpha", "Beta", "gamma", "delta", "epsilon", "zeta", "eta", "Theta", "alpha_old"};
    names.push_back(schema_server::name_at_limit(engine, "lim"));
    return names;
}

void renames_on(engine_t engine) {
    SCOPED_TRACE(ENGINES[engine].key);
    fresh_database_t db(engine, "renames");
    random_t r{24100 + (uint64_t)engine};

    // Tables, each holding its own number.
    texts tables;
    for (const std::string& name : start_names(engine)) tables.push_back(db.prefix + name_text(name));
    std::vector<std::string> made;
    for (size_t i = 0; i < tables.size(); i++) {
        std::string t = catalog_table_name(engine, tables[i]);
        made.push_back("CREATE TABLE " + t + " (marker int);");
        made.push_back("INSERT INTO " + t + " VALUES (" + std::to_string(i) + ");");
    }
    // One table whose columns each hold their own number.
    texts columns = start_names(engine);
    std::string wide = db.prefix + "wide";
    std::string defs, values;
    for (size_t i = 0; i < columns.size(); i++) {
        defs += (i ? ", " : "") + sql_name(engine, columns[i]) + " int NULL";
        values += (i ? ", " : "") + std::to_string(i);
    }
    made.push_back("CREATE TABLE " + catalog_table_name(engine, wide) + " (" + defs + ");");
    made.push_back("INSERT INTO " + catalog_table_name(engine, wide) + " VALUES (" + values + ");");
    ASSERT_TRUE(db.run(made));
    name_case_t name_case;
    db.tables(&name_case);
    bool qualified = !db.prefix.empty();

    for (int round = 0; round < 4; round++) {
        SCOPED_TRACE(round);
        // A case-only table rename goes through a spare where table names ignore case.
        texts want_tables = wanted_names(tables, r, round, db.prefix);
        texts want_columns = wanted_names(columns, r, round, "");
        std::vector<std::string> statements;
        for (const rename_step_t& s :
             rename_steps(tables, want_tables, name_case.tables_exact, engine_name_limit(engine), qualified, true))
            statements.push_back(rename_table_sql(engine, s.from, s.to));
        for (const rename_step_t& s :
             rename_steps(columns, want_columns, name_case.columns_exact, engine_name_limit(engine), false))
            statements.push_back(rename_column_sql(engine, wide, s.from, s.to, "int NULL").sql);
        ASSERT_TRUE(db.run(statements));

        std::vector<table_t> live = db.tables();
        EXPECT_EQ(live.size(), tables.size() + 1);
        for (size_t i = 0; i < want_tables.size(); i++) {
            const table_t* t = p_find_live_table(live, want_tables[i], {true, true});
            ASSERT_NE(t, nullptr) << want_tables[i];
            EXPECT_EQ(cell_of(db, "SELECT marker FROM " + catalog_table_name(engine, want_tables[i])),
                      std::to_string(i))
                << want_tables[i];
        }
        const table_t* w = p_find_live_table(live, wide, {true, true});
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(w->columns.size(), want_columns.size());
        for (size_t i = 0; i < want_columns.size(); i++) {
            EXPECT_EQ(w->columns[i].name, want_columns[i]);
            EXPECT_EQ(cell_of(db, "SELECT " + sql_name(engine, want_columns[i]) + " FROM " +
                                      catalog_table_name(engine, wide)),
                      std::to_string(i))
                << want_columns[i];
        }
        tables = want_tables;
        columns = want_columns;
    }
}

TEST(SchemaRemakeServer, RenamesInStepOrderOnPostgres) {
    renames_on(POSTGRES);
}
TEST(SchemaRemakeServer, RenamesInStepOrderOnMariadb) {
    renames_on(MARIADB);
}
TEST(SchemaRemakeServer, RenamesInStepOrderOnSqlite) {
    renames_on(SQLITE);
}

TEST(SchemaRemakeServer, MariadbPlacesColumnsAndRestatesThem) {
    fresh_database_t db(MARIADB, "placed");
    ASSERT_TRUE(db.run({"CREATE TABLE t (a int NULL, b int NULL, c int NULL);", "INSERT INTO t VALUES (1, 2, 3);",
                        "CREATE TABLE p (id int PRIMARY KEY, name varchar(20) "
                        "COLLATE utf8mb4_bin NULL DEFAULT 'x' "
                        "COMMENT 'the name');",
                        "INSERT INTO p VALUES (1, 'one');"}));

    // The running order a, b, c placed as b, c, a.
    schema_t edited = parse_schema("t\n  b int null\n  c int null\n  a int null\n", {false, false});
    std::vector<std::string> running = {"a", "b", "c"};
    std::vector<std::string> statements;
    for (int64_t k = 0; k < 3; k++) {
        column_place_t place = place_column(MARIADB, running, edited.tables[0], k, false);
        if (place.moved)
            statements.push_back(base::message(ENGINES[MARIADB].modify_column_sql, "t",
                                               sql_name(MARIADB, edited.tables[0].columns[(size_t)k].name), "int NULL",
                                               place.clause));
    }
    EXPECT_EQ(statements, (texts{"ALTER TABLE t MODIFY COLUMN b int NULL FIRST;",
                                 "ALTER TABLE t MODIFY COLUMN c int NULL AFTER b;"}));
    EXPECT_EQ(running, (texts{"b", "c", "a"}));
    ASSERT_TRUE(db.run(statements));
    std::vector<table_t> live = db.tables();
    const table_t* t = p_find_live_table(live, "t", {true, true});
    ASSERT_NE(t, nullptr);
    texts order;
    for (const column_t& c : t->columns) order.push_back(c.name);
    EXPECT_EQ(order, (texts{"b", "c", "a"}));
    EXPECT_EQ(cell_of(db, "SELECT concat(a, b, c) FROM t"), "123");

    // A column made NOT NULL keeps its default, comment and collation in MODIFY
    // COLUMN.
    const table_t* p = p_find_live_table(live, "p", {true, true});
    ASSERT_NE(p, nullptr);
    const column_t* name = p_find_live_column(*p, "name", {true, true});
    ASSERT_NE(name, nullptr);
    schema_t named = parse_schema("p\n  id\n  name vc(20)\n", {false, false});
    constraint_names_t registry = make_constraint_names(MARIADB, {false, false});
    std::string definition = preserve_column_definition(named.tables[0].columns[1], name, registry, false, true, false);
    EXPECT_EQ(definition,
              "varchar(20) NOT NULL DEFAULT 'x' COMMENT 'the name' "
              "COLLATE utf8mb4_bin");
    ASSERT_TRUE(db.run({base::message(ENGINES[MARIADB].modify_column_sql, "p", "name", definition, "")}));
    EXPECT_EQ(cell_of(db,
                      "SELECT concat_ws('|', is_nullable, column_default, "
                      "column_comment, collation_name) FROM "
                      "information_schema.columns WHERE table_schema = "
                      "database() AND table_name = 'p' AND "
                      "column_name = 'name'"),
              "NO|'x'|the name|utf8mb4_bin");
    EXPECT_EQ(cell_of(db, "SELECT name FROM p"), "one");
}

}  // namespace schema_remake_server_test
