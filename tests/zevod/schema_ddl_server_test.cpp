// CREATE TABLE texts judged by the fixture's MariaDB and PostgreSQL and by SQLite: schemas with
// awkward names (blanks, every quote character, UTF-8, reserved words, mixed case, names at the
// length limit), keys of several columns, twins of the primary key, nullable unique columns,
// indexes and foreign keys of every kind are created in order with their deferred and index
// statements; every statement must run, and the server must hold exactly the column lists and
// the constraint and index names the registry took or expected it to give.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "schema_server_support.h"
#include "support/servers.h"
#include "zevod/dialect.h"
#include "zevod/schema_check.h"
#include "zevod/schema_ddl.h"
#include "zevod/schema_tables.h"
#include "zevod/schema_text.h"

using namespace zevod;

namespace schema_ddl_server_test {

constexpr name_case_t LOOSE = {false, false};

// A long table name: the constraint names the server gives it are cut to the limit.
const std::string LONG_TABLE = std::string(60, 'l');

std::string schema_text_for(std::string_view prefix) {
    std::string p(prefix);
    return p + "customers\n  id\n  email vc(100) unique\n  \"Full Name\" vc(80) null\n  note text null\n\n" + p +
           "\"Order Items\"\n  id\n  \"select\" vc(20) unique\n  \"na\xc3\xafve \"\"q\"\" `b` [c] 'd'\" int null "
           "index\n"
           "  qty int\n  customer -> " +
           p +
           "customers on delete cascade on update restrict\n"
           "  parent null -> " +
           p +
           "\"Order Items\" on delete set null\n"
           "  product null -> " +
           p + "Products\n  unique (qty, \"select\")\n  index (qty, customer)\n\n" + p +
           "Products\n  code vc(20) pk\n  \"Group\" int\n  unique (code)\n  unique (\"Group\", code)\n\n" + p +
           "pairs\n  a int\n  b int\n  c int null\n  pk (a, b)\n  unique (b, a)\n  index (c)\n\n" + p +
           "refs\n  id\n  a -> " + p + "pairs.a\n  b -> " + p + "pairs.b\n\n" + p + LONG_TABLE +
           "\n  id\n  the_first_column_with_a_long_name int unique\n"
           "  the_second_column_with_a_long_name int unique\n";
}

struct plan_t {
    std::vector<std::string> statements;
    std::vector<std::string> unmade;
    schema_t schema;
    constraint_names_t registry;
};

plan_t plan_for(engine_t engine, std::string_view prefix, const std::vector<table_t>& live = {}) {
    plan_t plan;
    plan.schema = parse_schema(schema_text_for(prefix), LOOSE);
    for (const schema_problem_t& p : plan.schema.problems) EXPECT_TRUE(p.is_warning) << p.line << " " << p.message;
    EXPECT_TRUE(schema_engine_problems(plan.schema, engine, "").empty());
    plan.registry = constraint_names_of_tables(engine, LOOSE, live);
    plan.registry.refused_cascades = refused_cascades(plan.schema.tables, engine);
    std::vector<std::string> deferred, indexes;
    std::vector<bool> present(plan.schema.tables.size(), false);
    for (size_t t = 0; t < plan.schema.tables.size(); t++) {
        present[t] = true;
        plan.statements.push_back(schema_create_table_sql(plan.schema.tables, (int64_t)t, present, deferred, indexes,
                                                          plan.registry, plan.unmade, "", {}, {}, nullptr, {}));
    }
    plan.statements.insert(plan.statements.end(), deferred.begin(), deferred.end());
    plan.statements.insert(plan.statements.end(), indexes.begin(), indexes.end());
    return plan;
}

template <typename Run>
void run_each(const plan_t& plan, Run run) {
    for (const std::string& sql : plan.statements) {
        test::oracle_result_t r = run(sql);
        EXPECT_TRUE(r.ok) << sql << "\n" << r.error;
    }
}

std::set<std::string> registry_names(const plan_t& plan) {
    std::set<std::string> out;
    for (const constraint_name_entry_t& e : plan.registry.names) out.insert(e.name);
    return out;
}

std::set<std::string> cells(const test::rows_t& rows) {
    std::set<std::string> out;
    for (const std::vector<std::string>& r : rows)
        if (!r.empty()) out.insert(r[0]);
    return out;
}

// "table: a b" per table, in column order, from rows of (table, column).
std::set<std::string> column_lists(const test::rows_t& rows) {
    std::vector<std::string> out;
    std::string table;
    for (const std::vector<std::string>& r : rows) {
        if (r.size() < 2) continue;
        if (out.empty() || r[0] != table) out.push_back(r[0] + ":");
        table = r[0];
        out.back() += " " + r[1];
    }
    return {out.begin(), out.end()};
}

std::set<std::string> schema_column_lists(const schema_t& schema, bool bare) {
    std::vector<std::string> out;
    for (const schema_table_t& t : schema.tables) {
        std::string name = bare ? split_table_name(t.name).table : t.name;
        out.push_back(name + ":");
        for (const schema_column_t& c : t.columns) out.back() += " " + c.name;
    }
    return {out.begin(), out.end()};
}

TEST(SchemaDdlServer, PostgresRunsEveryStatementAndKeepsTheNames) {
    test::server_login_t l = test::postgres_login();
    ASSERT_TRUE(test::psql(l, "DROP SCHEMA IF EXISTS ddlg CASCADE; CREATE SCHEMA ddlg;").ok);
    // A name the server would give is taken already: the clause must name the next one.
    ASSERT_TRUE(test::psql(l, "CREATE TABLE ddlg.taken (x int CONSTRAINT customers_email_key UNIQUE);").ok);
    std::vector<table_t> live(1);
    live[0].name = "ddlg.taken";
    live[0].unique_keys.push_back({"customers_email_key", {"x"}});
    plan_t plan = plan_for(engine_t::POSTGRES, "ddlg.", live);
    EXPECT_TRUE(plan.unmade.empty()) << plan.unmade[0];
    run_each(plan, [&](const std::string& sql) { return test::psql(l, sql); });

    test::oracle_result_t names = test::psql(
        l,
        "SELECT conname FROM pg_constraint c JOIN pg_namespace n ON n.oid = c.connamespace WHERE nspname = 'ddlg' "
        "AND contype IN ('p', 'u', 'f') UNION SELECT indexname FROM pg_indexes WHERE schemaname = 'ddlg';");
    ASSERT_TRUE(names.ok) << names.error;
    EXPECT_EQ(cells(names.rows), registry_names(plan));
    EXPECT_TRUE(registry_names(plan).count("customers_email_key1"));

    test::oracle_result_t columns =
        test::psql(l,
                   "SELECT table_name, column_name FROM information_schema.columns WHERE table_schema = 'ddlg' "
                   "AND table_name <> 'taken' ORDER BY table_name, ordinal_position;");
    ASSERT_TRUE(columns.ok) << columns.error;
    EXPECT_EQ(column_lists(columns.rows), schema_column_lists(plan.schema, true));
}

TEST(SchemaDdlServer, MariadbRunsEveryStatementAndKeepsTheNames) {
    test::server_login_t l = test::mariadb_login();
    plan_t plan = plan_for(engine_t::MARIADB, "");
    EXPECT_TRUE(plan.unmade.empty()) << plan.unmade[0];
    std::string script = "DROP DATABASE IF EXISTS ddlg; CREATE DATABASE ddlg; USE ddlg;\n";
    for (const std::string& sql : plan.statements) script += sql + "\n";
    test::oracle_result_t made = test::mariadb(l, script);
    ASSERT_TRUE(made.ok) << made.error << "\n" << script;

    // MariaDB names a foreign key's own index after the key.
    test::oracle_result_t names = test::mariadb(
        l,
        "SELECT constraint_name FROM information_schema.table_constraints WHERE constraint_schema = 'ddlg' "
        "UNION SELECT index_name FROM information_schema.statistics WHERE table_schema = 'ddlg';");
    ASSERT_TRUE(names.ok) << names.error;
    std::set<std::string> expected = registry_names(plan);
    expected.insert("PRIMARY");
    EXPECT_EQ(cells(names.rows), expected);

    test::oracle_result_t columns =
        test::mariadb(l,
                      "SELECT table_name, column_name FROM information_schema.columns WHERE table_schema = 'ddlg' "
                      "ORDER BY table_name, ordinal_position;");
    ASSERT_TRUE(columns.ok) << columns.error;
    EXPECT_EQ(column_lists(columns.rows), schema_column_lists(plan.schema, true));
}

TEST(SchemaDdlServer, SqliteRunsEveryStatement) {
    std::string file = ::testing::TempDir() + "schema_ddl_server_test.db";
    std::remove(file.c_str());
    plan_t plan = plan_for(engine_t::SQLITE, "");
    EXPECT_TRUE(plan.unmade.empty()) << plan.unmade[0];
    run_each(plan, [&](const std::string& sql) { return test::sqlite3(file, "PRAGMA foreign_keys = ON;\n" + sql); });
    test::oracle_result_t names = test::sqlite3(
        file, "SELECT name FROM sqlite_master WHERE type = 'index' AND name NOT LIKE 'sqlite_autoindex_%';");
    ASSERT_TRUE(names.ok) << names.error;
    // Indexes made apart carry the names taken for them.
    for (const std::string& name : cells(names.rows)) EXPECT_TRUE(registry_names(plan).count(name)) << name;
    std::remove(file.c_str());
}

// A random schema of `count` tables made on a fresh database of the engine: each CREATE TABLE in
// schema order (forward references deferred), then the deferred and the index statements, as one
// script. The catalog read back must hold the intended tables exactly, and exactly the constraint
// and index names the registry took or expected the server to give.
void made_as_intended(engine_t engine, uint64_t seed, int64_t count) {
    schema_server::fresh_database_t db(engine, "ddlr");
    server_version_t version = p_parse_server_version(db.server_version).version;
    std::string text = schema_server::random_schema_text(engine, db.prefix, count, seed, version);
    schema_t schema = parse_schema(text, LOOSE);
    for (const schema_problem_t& p : schema.problems) ASSERT_TRUE(p.is_warning) << p.line << " " << p.message;
    for (const schema_problem_t& p : schema_engine_problems(schema, engine, db.server_version))
        ADD_FAILURE() << p.line << " " << p.message;

    constraint_names_t registry = make_constraint_names(engine, LOOSE);
    registry.server_version = version;
    registry.refused_cascades = refused_cascades(schema.tables, engine);
    std::vector<std::string> unmade;
    std::vector<std::string> statements = schema_server::create_statements(schema, registry, unmade);
    EXPECT_EQ(unmade, std::vector<std::string>{});
    ASSERT_TRUE(db.run(statements)) << text;

    name_case_t name_case;
    std::vector<table_t> read = db.tables(&name_case);
    std::vector<table_t> intended = tables_from_schema(schema, engine, {});
    std::map<std::string, std::string> want = schema_server::table_facts(intended, engine);
    std::map<std::string, std::string> got = schema_server::table_facts(read, engine, intended);
    EXPECT_EQ(got.size(), want.size());
    for (const auto& [name, facts] : want) EXPECT_EQ(got[name], facts) << name;

    std::set<std::string> names = registry_names(plan_t{{}, {}, {}, registry});
    if (engine == engine_t::MARIADB) names.insert("PRIMARY");
    std::vector<std::string> held = schema_server::constraint_names_in(read);
    EXPECT_EQ(std::set<std::string>(held.begin(), held.end()), names);
}

TEST(SchemaDdlServer, RandomSchemasOnPostgres) {
    made_as_intended(engine_t::POSTGRES, 22001, 200);
}
TEST(SchemaDdlServer, RandomSchemasOnMariadb) {
    made_as_intended(engine_t::MARIADB, 22002, 200);
}
TEST(SchemaDdlServer, RandomSchemasOnSqlite) {
    made_as_intended(engine_t::SQLITE, 22003, 200);
}

}  // namespace schema_ddl_server_test
