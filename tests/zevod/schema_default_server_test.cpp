// A change of a column's type over a column with a DEFAULT, planned by the schema model as the
// table dialog's save plans it, against the real server: each round makes a column of a type the
// engine's pool holds with a default the server takes for it, asks the model's checks about a
// change to another type of the pool, and runs the plan unless they refuse. The plan runs, or is
// refused by the checks before the run; the server never refuses it over the column's own
// default, and a run that went through keeps a default on the column.
#include <gtest/gtest.h>

#include "base/message.h"
#include "schema_server_support.h"
#include "zevod/schema_compare.h"
#include "zevod/schema_rows.h"
#include "zevod/schema_text.h"

using namespace zevod;

namespace schema_default_server_test {

struct default_pool_t {
    engine_t engine;
    std::vector<std::string> types;     // as a schema text line writes them ("vc(5)" is varchar(5))
    std::vector<std::string> defaults;  // SQL default expressions; the ones a type refuses are drawn again
};

// clang-format off
const default_pool_t POSTGRES_DEFAULTS = {
    engine_t::POSTGRES,
    {"smallint", "int", "bigint", "decimal(5,1)", "real", "double precision", "boolean", "char(3)", "vc(5)", "text",
     "date", "timestamp", "timestamptz", "time", "interval", "bit(4)", "varbit(8)", "bytea"},
    {"0", "1", "5", "-1", "300", "70000", "1.5", "'abc'", "''", "'t'", "'true'", "'7'", "'2024-03-01'",
     "'12:34:56'", "'1 day'", "'1010'", "B'1010'", "now()", "CURRENT_DATE", "'\\x41'"},
};
const default_pool_t MARIADB_DEFAULTS = {
    engine_t::MARIADB,
    {"tinyint", "int", "bigint unsigned", "decimal(5,1)", "float", "double", "bit(8)", "char(3)", "vc(5)", "text",
     "varbinary(8)", "date", "datetime", "timestamp", "time", "year", "enum('a','b')"},
    {"0", "1", "5", "-1", "300", "1.5", "'abc'", "''", "'a'", "'7'", "'2024-03-01'", "'12:34:56'",
     "current_timestamp()", "b'101'", "255", "'2024-03-01 10:00:00'"},
};
// clang-format on

std::string sql_type(std::string_view type) {
    return type.starts_with("vc(") ? "varchar" + std::string(type.substr(2)) : std::string(type);
}

// The column's default as the catalog writes it, "NULL" where it has none.
std::string default_of(schema_server::fresh_database_t& db, std::string_view table) {
    std::string sql =
        db.engine == engine_t::POSTGRES
            ? base::message(
                  "SELECT COALESCE(pg_get_expr(d.adbin, d.adrelid), 'NULL') FROM pg_attribute a LEFT JOIN "
                  "pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum WHERE a.attrelid = "
                  "'%'::regclass AND a.attname = 'v'",
                  table)
            : base::message(
                  "SELECT COALESCE(COLUMN_DEFAULT, 'NULL') FROM information_schema.COLUMNS WHERE "
                  "TABLE_SCHEMA = DATABASE() AND TABLE_NAME = '%' AND COLUMN_NAME = 'v'",
                  table);
    std::vector<std::vector<std::string>> rows = db.rows(sql);
    return rows.empty() ? std::string("NULL") : rows[0][0];
}

void run_rounds(const default_pool_t& pool, uint64_t seed, int rounds) {
    schema_server::fresh_database_t db(pool.engine, "retypedefault");
    schema_server::random_t r{seed};
    int ran = 0, refused = 0;
    for (int round = 0; round < rounds; round++) {
        std::string table = base::message("%d%", db.prefix, round);
        std::string from, value, to;
        bool made = false;
        // A type and a default the server takes together.
        for (int tries = 0; tries < 20 && !made; tries++) {
            from = r.pick(pool.types);
            value = r.pick(pool.defaults);
            std::string create =
                base::message("CREATE TABLE % (id int PRIMARY KEY, v % DEFAULT %)", table, sql_type(from), value);
            made = worker_test::run_one(db.worker, worker_test::make(request_kind_t::QUERY, db.next_id++, create)).ok;
        }
        ASSERT_TRUE(made);
        do to = r.pick(pool.types);
        while (to == from);
        SCOPED_TRACE(base::message("round %: % DEFAULT % -> %", round, from, value, to));
        ASSERT_TRUE(db.run({base::message("INSERT INTO % (id, v) VALUES (1, NULL);", table)}));

        name_case_t name_case;
        std::vector<table_t> live = db.tables(&name_case);
        std::string text = schema_from_tables(live, db.engine, name_case);
        schema_t saved = parse_schema(text, name_case);
        size_t at = text.find("\n  v ", text.find(table + "\n"));
        ASSERT_NE(at, std::string::npos) << text;
        text.replace(at + 1, text.find('\n', at + 1) - at - 1, "  v " + to + " null");
        schema_t edited = parse_schema(text, name_case);
        schema_changes_t plan = compare_schemas(saved, edited, db.engine, live, {}, db.server_version);
        std::vector<row_check_t> checks = schema_row_checks(db.engine, saved, edited, {}, db.server_version);
        schema_server::typed_checks_answer_t answer = schema_server::ask_checks_before(db, checks, {});
        if (answer.refused) {
            refused++;
            continue;
        }
        std::string script;
        for (const std::string& s : plan.statements) script += s + "\n";
        reply_t run = worker_test::run_one(db.worker, worker_test::make(request_kind_t::SCRIPT, db.next_id++, script));
        std::string error = base::ascii_lower_copy(run.error + run.result.error);
        EXPECT_TRUE(run.ok || error.find("default") == std::string::npos)
            << "the server refused the plan over its default: " << error << "\n"
            << script;
        if (!run.ok) continue;
        ran++;
        // The default came across, in the new type.
        EXPECT_NE(default_of(db, table), "NULL") << script;
    }
    // Both ends of the property are reached.
    EXPECT_GT(ran, 0);
    EXPECT_GT(refused, 0);
}

TEST(SchemaDefaultServer, ChangesOfTypeCarryTheDefaultOrAreRefusedBeforeTheRun) {
    run_rounds(POSTGRES_DEFAULTS, schema_server::property_seed(20261217), schema_server::property_rounds(30));
    run_rounds(MARIADB_DEFAULTS, schema_server::property_seed(20261218), schema_server::property_rounds(30));
}

// The case the table dialog met: an int with an integer default made boolean keeps its default as
// the boolean it converts to, and a default no cast leads from refuses the change naming it.
TEST(SchemaDefaultServer, PostgresIntDefaultToBoolean) {
    schema_server::fresh_database_t db(engine_t::POSTGRES, "retypebool");
    ASSERT_TRUE(
        db.run({base::message("CREATE TABLE %t (id int PRIMARY KEY, v int DEFAULT 0, w int DEFAULT 5);", db.prefix),
                base::message("INSERT INTO %t VALUES (1, 1, 2);", db.prefix)}));
    name_case_t name_case;
    std::vector<table_t> live = db.tables(&name_case);
    std::string text = schema_from_tables(live, db.engine, name_case);
    schema_t saved = parse_schema(text, name_case);
    struct {
        std::string v, w, refusal;
    } cases[] = {
        {"  v bool null", "  w int null", ""},
        {"  v int null", "  w date null", "The default 5 of " + db.prefix + "t.w doesn't convert to date"},
    };
    for (const auto& c : cases) {
        std::string edited_text = text;
        for (const std::string& line : {c.v, c.w}) {
            size_t at = edited_text.find("\n" + line.substr(0, 4));
            edited_text.replace(at + 1, edited_text.find('\n', at + 1) - at - 1, line);
        }
        schema_t edited = parse_schema(edited_text, name_case);
        schema_server::typed_checks_answer_t answer = schema_server::ask_checks_before(
            db, schema_row_checks(db.engine, saved, edited, {}, db.server_version), {});
        if (!c.refusal.empty()) {
            EXPECT_NE(answer.reason.find(c.refusal), std::string::npos) << answer.reason;
            continue;
        }
        EXPECT_FALSE(answer.refused) << answer.reason;
        ASSERT_TRUE(db.run(compare_schemas(saved, edited, db.engine, live, {}, db.server_version).statements));
        EXPECT_EQ(db.rows(base::message("INSERT INTO %t (id) VALUES (2) RETURNING v::text", db.prefix)),
                  (std::vector<std::vector<std::string>>{{"false"}}));
    }
}

}  // namespace schema_default_server_test
