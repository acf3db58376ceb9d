// The shared schema-tab fixture itself: SQLite's own shell loads it whole (16 tables, rows in
// every one, a UNIQUE over the customers' names refused), and the DDL reader reads each engine's
// text to the same 16 tables without an error.
#include <gtest/gtest.h>
#include <unistd.h>

#include "support/schema_fixture.h"
#include "support/servers.h"
#include "zevod/ddl_parse.h"

using test::schema_fixture_engine_t;

TEST(schema_fixture, sqlite_loads_it_whole) {
    char path[] = "/tmp/vornel-fixture-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    test::oracle_result_t made = test::sqlite3(path, test::schema_fixture_sql(schema_fixture_engine_t::SQLITE));
    ASSERT_TRUE(made.ok) << made.error;
    test::oracle_result_t tables =
        test::sqlite3(path, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    ASSERT_EQ(tables.rows.size(), test::SCHEMA_FIXTURE_TABLES.size());
    for (size_t i = 0; i < tables.rows.size(); i++) {
        EXPECT_EQ(tables.rows[i].at(0), test::SCHEMA_FIXTURE_TABLES[i]);
        test::oracle_result_t rows = test::sqlite3(path, "SELECT count(*) FROM " + tables.rows[i].at(0));
        EXPECT_NE(rows.rows.at(0).at(0), "0") << tables.rows[i].at(0);
    }
    EXPECT_EQ(test::sqlite3(path, "PRAGMA foreign_key_check").rows.size(), 0u);
    EXPECT_FALSE(test::sqlite3(path, "CREATE UNIQUE INDEX customers_name ON customers (name)").ok);
    unlink(path);
}

TEST(schema_fixture, the_ddl_reader_reads_every_engines_text) {
    struct case_t {
        schema_fixture_engine_t fixture;
        zevod::engine_t engine;
    } cases[] = {{schema_fixture_engine_t::MARIADB, zevod::engine_t::MARIADB},
                 {schema_fixture_engine_t::POSTGRES, zevod::engine_t::POSTGRES},
                 {schema_fixture_engine_t::SQLITE, zevod::engine_t::SQLITE}};
    for (const case_t& c : cases) {
        zevod::parsed_tables_t read =
            zevod::parse_sql_tables(test::schema_fixture_sql(c.fixture), c.engine, zevod::name_case_t{});
        EXPECT_EQ(read.tables.size(), 16u) << (int)c.engine;
        for (const zevod::schema_problem_t& p : read.problems)
            EXPECT_TRUE(p.is_warning) << (int)c.engine << ": " << p.line << " " << p.message;
    }
}
