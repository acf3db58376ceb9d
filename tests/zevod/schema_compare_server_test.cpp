// The schema comparison judged by the servers: a random schema A is made on a fresh database of
// PostgreSQL, MariaDB and SQLite and read back; B is A after random edits (table and column
// renames with swaps, added, dropped and widened columns, NULL changes, indexes and unique keys
// on and off, new tables with forward references, removed tables others point at, foreign keys
// added and re-pointed). The statements of compare_schemas run as one script; the catalog read
// back must hold B, and comparing it with B again must give no statement.
#include <gtest/gtest.h>

#include "schema_random_edits.h"
#include "schema_server_support.h"
#include "zevod/schema_check.h"
#include "zevod/schema_compare.h"
#include "zevod/schema_ddl.h"
#include "zevod/schema_tables.h"

using namespace zevod;
using schema_server::edited_t;
using schema_server::random_edits;
using schema_server::random_t;

namespace {

constexpr name_case_t LOOSE = {false, false};

// What the schema's tables are on the engine, by table, for comparing with a catalog read.
std::map<std::string, std::string> intended(const schema_t& schema, engine_t engine) {
    return schema_server::table_facts(tables_from_schema(schema, engine, {}), engine);
}

void compare_on(engine_t engine, uint64_t seed, int64_t count) {
    schema_server::fresh_database_t db(engine, "ddlc");
    server_version_t version = p_parse_server_version(db.server_version).version;

    // A, made and read back.
    schema_t made = parse_schema(schema_server::random_schema_text(engine, db.prefix, count, seed, version), LOOSE);
    constraint_names_t registry = make_constraint_names(engine, LOOSE);
    registry.server_version = version;
    std::vector<std::string> unmade;
    std::vector<std::string> statements = schema_server::create_statements(made, registry, unmade);
    ASSERT_TRUE(db.run(statements));
    name_case_t name_case;
    std::vector<table_t> live = db.tables(&name_case);
    schema_t saved = parse_schema(schema_from_tables(live, engine, name_case), name_case);
    for (const schema_problem_t& p : saved.problems) ASSERT_TRUE(p.is_warning) << p.message;

    for (uint64_t round = 0; round < 3; round++) {
        SCOPED_TRACE(round);
        edited_t b = random_edits(saved, engine, seed * 10 + round);
        schema_t edited = parse_schema(b.text, name_case);
        for (const schema_problem_t& p : edited.problems) ASSERT_TRUE(p.is_warning) << p.message << "\n" << b.text;
        for (const schema_problem_t& p : schema_engine_problems(edited, engine, db.server_version))
            ADD_FAILURE() << p.message;

        schema_changes_t changes = compare_schemas(saved, edited, engine, live, b.renames, db.server_version);
        EXPECT_EQ(changes.notes, std::vector<std::string>{});
        std::string script;
        for (const std::string& s : changes.statements) script += s + "\n";
        ASSERT_TRUE(db.run(changes.statements)) << script;

        live = db.tables(&name_case);
        std::map<std::string, std::string> want = intended(edited, engine);
        std::map<std::string, std::string> got =
            schema_server::table_facts(live, engine, tables_from_schema(edited, engine, {}));
        EXPECT_EQ(got.size(), want.size());
        for (const auto& [name, facts] : want) EXPECT_EQ(got[name], facts) << name << "\n" << script;

        saved = parse_schema(schema_from_tables(live, engine, name_case), name_case);
        schema_changes_t again = compare_schemas(saved, edited, engine, live, {}, db.server_version);
        EXPECT_EQ(again.statements, std::vector<std::string>{});
        if (::testing::Test::HasFailure()) return;
    }
}

}  // namespace

TEST(SchemaCompareServer, RandomEditsOnPostgres) {
    compare_on(engine_t::POSTGRES, 23001, 40);
}
TEST(SchemaCompareServer, RandomEditsOnMariadb) {
    compare_on(engine_t::MARIADB, 23002, 40);
}
TEST(SchemaCompareServer, RandomEditsOnSqlite) {
    compare_on(engine_t::SQLITE, 23003, 40);
}
