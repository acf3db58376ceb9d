// A change of a column's type checked against what the server itself does. Each round makes a
// column of one type from the engine's type list holding values drawn from the types' edges, asks
// the row checks about a change to another type, and then runs the change: the check refuses
// exactly when the server refuses the change or stores a value that doesn't come back as it was.
// The oracle is the server's own run and its own conversion back, compared value by value here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "base/message.h"
#include "schema_server_support.h"
#include "zevod/engines/postgres/postgres_ddl.h"
#include "zevod/schema_compare.h"
#include "zevod/schema_rows.h"
#include "zevod/schema_text.h"

using namespace zevod;

namespace schema_convert_server_test {

struct engine_pool_t {
    engine_t engine;
    std::vector<std::string> types;   // as a schema text line writes them
    std::vector<std::string> values;  // SQL literals; the ones the old type refuses are left out
};

// clang-format off
const engine_pool_t MARIADB_POOL = {
    engine_t::MARIADB,
    {"tinyint", "tinyint unsigned", "smallint", "mediumint", "int", "int unsigned", "bigint", "bigint unsigned",
     "decimal(5,1)", "decimal(20,6)", "float", "double", "boolean", "bit(4)", "bit(8)", "char(3)", "vc(5)", "vc(40)",
     "text", "varbinary(8)", "binary(4)", "date", "time", "time(3)", "datetime", "datetime(6)", "timestamp", "year",
     "enum('a','b','ABC')", "enum('a')", "set('a','b')"},
    {"0", "1", "-1", "5", "127", "128", "-129", "255", "256", "16777217", "2147483647", "2147483648", "-2147483649",
     "9223372036854775807", "1.5", "-1.125", "0.1", "1.123456789012345", "1e300", "3.5e38", "'02'", "' -7 '", "'x'",
     "''", "'a'", "'A'", "'ABC'", "'abc'", "'a '", "'a,b'", "'2024-03-01 12:34:56'", "'2024-03-01'",
     "'1960-05-05 10:00:00'", "'2024-01-02 junk'", "'12:34:56'", "'12:34:56.789'", "'2020-01-01 10:00:00.5'",
     "'1969-12-31 23:59:59.999999'", "'9999-12-31'", "'1000-01-01 00:00:00'", "'2038-01-19 03:14:08'",
     "'abcdefghijk'", "'1.0e3'", "2024"},
};
const engine_pool_t POSTGRES_POOL = {
    engine_t::POSTGRES,
    {"smallint", "int", "bigint", "decimal(5,1)", "decimal", "real", "double precision", "boolean", "char(3)",
     "vc(5)", "text", "date", "time", "time(0)", "timetz", "timestamp", "timestamp(0)", "timestamp(3)",
     "timestamptz", "interval", "bit(4)", "varbit(8)"},
    {"0", "1", "-1", "5", "32767", "32768", "16777217", "2147483647", "2147483648", "1.5", "-1.125", "0.1",
     "1.123456789012345", "1e300", "'NaN'", "'Infinity'", "'02'", "' -7 '", "'x'", "''", "'a'", "'A'", "'abc'",
     "'a '", "'true'", "'t'", "'2024-03-01 12:34:56'", "'2024-03-01'", "'1960-05-05 10:00:00'",
     "'2024-01-02 junk'", "'12:34:56'", "'12:34:56.789'", "'2020-01-01 10:00:00.5'", "'1969-12-31 23:59:59.999999'",
     "'1 day'", "'1010'", "'10101'", "'abcdefghijk'"},
};
const engine_pool_t SQLITE_POOL = {
    engine_t::SQLITE,
    {"integer", "real", "text", "numeric", "blob", "vc(5)", "boolean", "date", "decimal(5,1)"},
    {"0", "1", "-1", "1.0", "1.5", "0.1", "1e300", "9007199254740993", "9223372036854775807",
     "'9223372036854775808'", "'02'", "' 7'", "'x'", "''", "'1.0'", "'1.5'", "'1e3'", "'2024-03-01'", "X'00ff'",
     "'0.10000000000000000001'"},
};
// clang-format on

// One request outside the fixture's failure checks: the server may refuse it.
reply_t try_run(schema_server::fresh_database_t& db, request_kind_t kind, std::string sql) {
    return worker_test::run_one(db.worker, worker_test::make(kind, db.next_id++, std::move(sql)));
}

std::vector<std::string> column_text(schema_server::fresh_database_t& db, std::string_view table,
                                     std::string_view column = "v") {
    std::string as_text = db.engine == engine_t::MARIADB    ? base::message("CAST(% AS CHAR)", column)
                          : db.engine == engine_t::POSTGRES ? base::message("%::text", column)
                                                            : "CASE typeof(v) WHEN 'blob' THEN hex(v) WHEN 'real' THEN "
                                                              "printf('%.17g', v) ELSE CAST(v AS TEXT) END";
    std::vector<std::string> out;
    for (const std::vector<std::string>& row :
         db.rows(base::message("SELECT %, id FROM % ORDER BY id", as_text, table)))
        out.push_back(row[0]);
    return out;
}

// The number a text writes, or nothing where it isn't one.
bool read_number(std::string_view text, long double& out) {
    std::string s(text);
    char* end = nullptr;
    out = std::strtold(s.c_str(), &end);
    if (end == s.c_str()) return false;
    while (*end == ' ') end++;
    return *end == 0 && s.find_first_not_of(" \t") != std::string::npos;
}

// A value kept: the same text back, or the same number (a text '02' now the number 2).
bool same_value(std::string_view before, std::string_view back, std::string_view now) {
    if (before == back) return true;
    long double a = 0, b = 0;
    if (!read_number(before, a) || !read_number(now, b) || a != b) return false;
    // A number the long double reads the same from two texts still differs if the texts' digits
    // do: only plain numbers of 18 digits or fewer are trusted this way.
    auto digits = [](std::string_view t) {
        int64_t n = 0;
        for (char c : t) n += c >= '0' && c <= '9';
        return n;
    };
    return digits(before) <= 18;
}

// The first value the conversion didn't keep, as "'old' became 'new'"; empty when every value
// came through (NULL stays NULL).
std::string first_change(const std::vector<std::string>& before, const std::vector<std::string>& back,
                         const std::vector<std::string>& now) {
    for (size_t i = 0; i < before.size() && i < now.size(); i++) {
        if (before[i] == "NULL" && now[i] == "NULL") continue;
        if (now[i] == "NULL" || !same_value(before[i], back[i], now[i]))
            return base::message("'%' became '%'", before[i], now[i]);
    }
    return {};
}

struct round_t {
    std::string from, to;
    std::vector<std::string> values;
};

void run_rounds(const engine_pool_t& pool, uint32_t seed, int rounds) {
    engine_t engine = pool.engine;
    schema_server::fresh_database_t db(engine, "convert");
    std::mt19937 random(seed);
    auto pick = [&](size_t n) { return (size_t)std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    int refused = 0, kept = 0;
    for (int r = 0; r < rounds; r++) {
        round_t round{pool.types[pick(pool.types.size())], pool.types[pick(pool.types.size())], {}};
        while (round.to == round.from) round.to = pool.types[pick(pool.types.size())];
        for (int i = 0; i < 5; i++) round.values.push_back(pool.values[pick(pool.values.size())]);
        std::string values;
        for (const std::string& v : round.values) values += v + " ";
        SCOPED_TRACE(base::message("round %: % -> %, values %", r, round.from, round.to, values));
        std::string table = base::message("%c%", db.prefix, r);
        // The old type as the server writes it, through a schema text of its own.
        name_case_t name_case;
        std::string sql_type = round.from.starts_with("vc(") ? "varchar" + round.from.substr(2) : round.from;
        reply_t created = try_run(db, request_kind_t::QUERY,
                                  base::message("CREATE TABLE % (id int PRIMARY KEY, v %)", table, sql_type));
        ASSERT_TRUE(created.ok) << created.error << created.result.error;
        int64_t id = 1;
        for (const std::string& v : round.values)
            try_run(db, request_kind_t::QUERY, base::message("INSERT INTO % VALUES (%, %)", table, id++, v));
        std::vector<std::string> before = column_text(db, table);

        std::vector<table_t> live = db.tables(&name_case);
        std::string text = schema_from_tables(live, engine, name_case);
        schema_t saved = parse_schema(text, name_case);
        size_t at = text.find(table + "\n");
        ASSERT_NE(at, std::string::npos) << text;
        at = text.find("\n  v ", at);
        size_t end = text.find('\n', at + 1);
        std::string edited_text = text;
        edited_text.replace(at + 1, end - at - 1, base::message("  v % null", round.to));
        schema_t edited = parse_schema(edited_text, name_case);

        // The check, as the apply runs it.
        int64_t misfits = 0;
        std::string example;
        for (const row_check_t& check : schema_row_checks(engine, saved, edited, {})) {
            if (check.table != table || check.column != "v") continue;
            std::vector<std::string> setup = check.copy;
            setup.insert(setup.end(), check.setup.begin(), check.setup.end());
            for (const std::string& s : setup) {
                reply_t made = try_run(db, request_kind_t::QUERY, s);
                ASSERT_TRUE(made.ok) << s << ": " << made.error << made.result.error;
            }
            std::vector<std::vector<std::string>> found = db.rows(check.sql);
            ASSERT_EQ(found.size(), 1u) << check.sql;
            misfits += found[0][0] == "NULL" ? 0 : std::atoll(found[0][0].c_str());
            example = found[0][1];
            for (const std::string& s : check.after) EXPECT_TRUE(try_run(db, request_kind_t::QUERY, s).ok) << s;
        }

        // The oracle: the change itself, then its values converted back by the server.
        schema_changes_t plan = compare_schemas(saved, edited, engine, live, {}, db.server_version);
        std::string script;
        for (const std::string& s : plan.statements) script += s + "\n";
        reply_t ran = try_run(db, request_kind_t::SCRIPT, script);
        if (!ran.ok) {
            // A change the server refuses over no rows at all is refused by its structure, not by
            // the rows: the rehearsal's and the transaction's concern, not these checks'.
            try_run(db, request_kind_t::QUERY, base::message("DELETE FROM %", table));
            if (!try_run(db, request_kind_t::SCRIPT, script).ok) {
                try_run(db, request_kind_t::QUERY, base::message("DROP TABLE %", table));
                continue;
            }
        }
        bool server_kept = ran.ok;
        std::string changed;
        if (ran.ok) {
            std::vector<std::string> now = column_text(db, table);
            // Back to the old type by the server's own conversion.
            std::string back_sql, back_type;
            for (const schema_table_t& t : saved.tables)
                if (t.name == table)
                    for (const schema_column_t& c : t.columns)
                        if (c.name == "v") back_type = written_type(engine, c.resolved_type, {}).written;
            if (engine == engine_t::MARIADB)
                back_sql =
                    base::message("SET STATEMENT sql_mode='' FOR ALTER TABLE % MODIFY v % NULL", table, back_type);
            else if (engine == engine_t::POSTGRES)
                back_sql = base::message("ALTER TABLE % ALTER COLUMN v TYPE % USING v::%", table, back_type, back_type);
            std::vector<std::string> back = now;
            if (!back_sql.empty()) {
                reply_t b = try_run(db, request_kind_t::QUERY, back_sql);
                if (b.ok)
                    back = column_text(db, table);
                else
                    back.assign(now.size(), "\x01");  // nothing came back
            }
            changed = first_change(before, back, now);
            if (!changed.empty()) server_kept = false;
        }
        if (server_kept) {
            kept++;
            EXPECT_EQ(misfits, 0) << "refused a change the server makes keeping every value, such as '" << example
                                  << "'";
        } else {
            refused++;
            EXPECT_GT(misfits, 0) << "passed a change the server "
                                  << (ran.ok ? "made changing a value: " + changed : "refused: " + ran.result.error);
        }
        try_run(db, request_kind_t::QUERY, base::message("DROP TABLE %", table));
    }
    // The seeds give both outcomes, or the property proves little.
    EXPECT_GT(refused, 0);
    EXPECT_GT(kept, 0);
}

// Typed plans reaching a column's values through their own statements: a column renamed, an
// UPDATE before, a column added with a DEFAULT, a typed USING, a new key over the retyped column,
// NOT NULL after an UPDATE, a CHECK over a renamed column; on MariaDB also an UPDATE after an
// ALTER, a CHECK over a column the plan adds, a CHECK beside a change of type in one ALTER, which
// the checks can't follow and the apply tries on copies with the rows. The checks are asked as
// the apply asks them (a replay on PostgreSQL); the oracle is the same plan run by the server:
// refused exactly when the server refuses it over these rows or a value doesn't come back, and
// the checks themselves leave every value as it was.
enum class form_t : uint8_t {
    RENAMED,
    UPDATED,
    ADDED,
    USING,
    KEYED,
    NOT_NULL,
    CHECKED,
    UPDATED_AFTER,
    CHECK_ADDED,
    CHECK_BESIDE
};
constexpr form_t FORMS[] = {form_t::RENAMED, form_t::UPDATED,  form_t::ADDED,  form_t::USING,
                            form_t::KEYED,   form_t::NOT_NULL, form_t::CHECKED};
constexpr form_t MARIADB_FORMS[] = {form_t::RENAMED,       form_t::UPDATED,     form_t::ADDED,
                                    form_t::KEYED,         form_t::NOT_NULL,    form_t::CHECKED,
                                    form_t::UPDATED_AFTER, form_t::CHECK_ADDED, form_t::CHECK_BESIDE};

std::string sql_type_of(std::string_view type) {
    return type.starts_with("vc(") ? "varchar" + std::string(type.substr(2)) : std::string(type);
}

void run_typed_rounds(const engine_pool_t& pool, uint32_t seed, int rounds) {
    engine_t engine = pool.engine;
    bool postgres = engine == engine_t::POSTGRES;
    schema_server::fresh_database_t db(engine, "typedconvert");
    std::string parent = db.prefix + "parent";
    ASSERT_TRUE(db.run({base::message("CREATE TABLE % (id int PRIMARY KEY);", parent),
                        base::message("INSERT INTO % VALUES (0), (1), (2), (5), (127);", parent)}));
    std::mt19937 random(seed);
    auto pick = [&](size_t n) { return (size_t)std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    int refused = 0, kept = 0;
    for (int r = 0; r < rounds; r++) {
        form_t form = postgres ? FORMS[pick(std::size(FORMS))] : MARIADB_FORMS[pick(std::size(MARIADB_FORMS))];
        std::string from = pool.types[pick(pool.types.size())], to = pool.types[pick(pool.types.size())];
        if (form == form_t::KEYED) to = "int";
        std::vector<std::string> values;
        for (int i = 0; i < 5; i++) values.push_back(pool.values[pick(pool.values.size())]);
        std::string u = pool.values[pick(pool.values.size())];
        std::string table = base::message("%t%", db.prefix, r), bare = base::message("t%", r);
        std::string listed;
        for (const std::string& v : values) listed += v + " ";
        SCOPED_TRACE(base::message("round %: form %, % -> %, values %, u %", r, (int)form, from, to, listed, u));
        std::string create = base::message("CREATE TABLE % (id int PRIMARY KEY, v %)", table, sql_type_of(from));
        ASSERT_TRUE(try_run(db, request_kind_t::QUERY, create).ok);
        auto fill = [&] {
            int64_t id = 1;
            for (const std::string& v : values)
                try_run(db, request_kind_t::QUERY, base::message("INSERT INTO % VALUES (%, %)", table, id++, v));
        };
        fill();
        auto retype = [&](std::string_view column, std::string_view type, std::string_view using_text) {
            if (!postgres) return base::message("ALTER TABLE % MODIFY % % NULL;", table, column, sql_type_of(type));
            // Where no assignment converts, the user writes the cast a plan writes.
            std::string cast = base::message("%::%", column, sql_type_of(type));
            if (using_text.empty() && !p_postgres_assigns(sql_type_of(from), sql_type_of(type))) using_text = cast;
            return base::message("ALTER TABLE %1 ALTER COLUMN %2 TYPE %3%4;", table, column, sql_type_of(type),
                                 using_text.empty() ? "" : " USING " + std::string(using_text));
        };
        std::string column = "v", update = base::message("UPDATE % SET v = % WHERE id = 1;", table, u);
        std::vector<std::string> plan;
        switch (form) {
            case form_t::RENAMED:
                column = "w";
                plan = {base::message("ALTER TABLE % RENAME COLUMN v TO w;", table), retype("w", to, "")};
                break;
            case form_t::UPDATED:
                plan = {update, retype("v", to, "")};
                break;
            case form_t::ADDED:
                plan = {base::message("ALTER TABLE % ADD COLUMN z int NOT NULL DEFAULT 0;", table),
                        retype("v", to, "")};
                break;
            case form_t::USING:
                plan = {retype("v", to, "(v)")};
                break;
            case form_t::KEYED:
                plan = {retype("v", to, ""),
                        base::message("ALTER TABLE % ADD CONSTRAINT %_v FOREIGN KEY (v) REFERENCES % (id);", table,
                                      bare, parent)};
                break;
            case form_t::NOT_NULL:
                to = from;
                plan = {base::message("UPDATE % SET v = % WHERE v IS NULL;", table, u),
                        postgres ? base::message("ALTER TABLE % ALTER COLUMN v SET NOT NULL;", table)
                                 : base::message("ALTER TABLE % MODIFY v % NOT NULL;", table, sql_type_of(from))};
                break;
            case form_t::CHECKED:
                to = from;
                column = "w";
                plan = {base::message("ALTER TABLE % RENAME COLUMN v TO w;", table),
                        base::message("ALTER TABLE % ADD CONSTRAINT %_w CHECK (w <> %);", table, bare, u)};
                break;
            case form_t::UPDATED_AFTER:
                plan = {base::message("ALTER TABLE % ADD COLUMN q int NULL;", table), update, retype("v", to, "")};
                break;
            case form_t::CHECK_ADDED:
                to = from;
                plan = {base::message("ALTER TABLE % ADD COLUMN z int NOT NULL DEFAULT 5;", table),
                        base::message("ALTER TABLE % ADD CONSTRAINT %_z CHECK (z > 0 AND v <> %);", table, bare, u)};
                break;
            case form_t::CHECK_BESIDE:
                plan = {base::message("ALTER TABLE % ADD COLUMN q int NULL;", table),
                        base::message("ALTER TABLE % MODIFY v % NULL, ADD CONSTRAINT %_v CHECK (v <> %);", table,
                                      sql_type_of(to), bare, u)};
                break;
        }
        // The values the plan means to keep: those its UPDATE leaves.
        std::vector<std::string> before = column_text(db, table);
        if (form == form_t::UPDATED || form == form_t::NOT_NULL || form == form_t::UPDATED_AFTER) {
            try_run(db, request_kind_t::QUERY, "BEGIN");
            bool updated = try_run(db, request_kind_t::QUERY, form == form_t::UPDATED_AFTER ? update : plan[0]).ok;
            if (!updated) {  // the UPDATE alone is refused: nothing of the plan's change is asked
                try_run(db, request_kind_t::QUERY, "ROLLBACK");
                try_run(db, request_kind_t::QUERY, base::message("DROP TABLE %", table));
                continue;
            }
            std::vector<std::string> now = column_text(db, table);
            try_run(db, request_kind_t::QUERY, "ROLLBACK");
            if (form == form_t::UPDATED || form == form_t::UPDATED_AFTER) before = now;
        }
        std::vector<std::string> as_made = column_text(db, table);

        schema_server::typed_checks_answer_t answer = schema_server::ask_typed_checks(db, plan);
        EXPECT_EQ(column_text(db, table), as_made) << "the checks changed a value";

        std::string script;
        for (const std::string& s : plan) script += s + "\n";
        reply_t ran = try_run(db, request_kind_t::SCRIPT, script);
        if (!ran.ok) {
            // A plan the server refuses over no rows at all is refused by its structure: the
            // rehearsal's and the transaction's concern, not the rows'.
            try_run(db, request_kind_t::QUERY, base::message("DROP TABLE %", table));
            try_run(db, request_kind_t::QUERY, create);
            bool structural = !try_run(db, request_kind_t::SCRIPT, script).ok;
            try_run(db, request_kind_t::QUERY, base::message("DROP TABLE %", table));
            if (structural) continue;
        }
        bool server_kept = ran.ok;
        std::string changed;
        if (ran.ok) {
            std::vector<std::string> now = column_text(db, table, column);
            std::vector<std::string> back = now;
            if (from != to) {
                reply_t b =
                    try_run(db, request_kind_t::QUERY,
                            postgres ? base::message("ALTER TABLE % ALTER COLUMN % TYPE % USING %::%", table, column,
                                                     sql_type_of(from), column, sql_type_of(from))
                                     : base::message("SET STATEMENT sql_mode='' FOR %", retype(column, from, "")));
                back = b.ok ? column_text(db, table, column) : std::vector<std::string>(now.size(), "\x01");
            }
            changed = first_change(before, back, now);
            if (!changed.empty()) server_kept = false;
            try_run(db, request_kind_t::QUERY, base::message("DROP TABLE %", table));
        }
        if (server_kept) {
            kept++;
            EXPECT_FALSE(answer.refused) << "refused a plan the server runs keeping every value: " << answer.reason;
        } else {
            refused++;
            EXPECT_TRUE(answer.refused) << "passed a plan the server "
                                        << (ran.ok ? "ran changing a value: " + changed
                                                   : "refused: " + ran.result.error);
        }
    }
    EXPECT_GT(refused, 0);
    EXPECT_GT(kept, 0);
}

TEST(SchemaConvertServer, MariadbChangesOfTypeRefusedExactlyWhenTheServerChangesAValue) {
    run_rounds(MARIADB_POOL, 20261217, 20);
}

TEST(SchemaConvertServer, PostgresChangesOfTypeRefusedExactlyWhenTheServerChangesAValue) {
    run_rounds(POSTGRES_POOL, 7, 30);
}

TEST(SchemaConvertServer, MariadbTypedPlansRefusedExactlyWhenTheServerRefusesOrChangesAValue) {
    run_typed_rounds(MARIADB_POOL, 20261218, 48);
}

TEST(SchemaConvertServer, PostgresTypedPlansRefusedExactlyWhenTheServerRefusesOrChangesAValue) {
    run_typed_rounds(POSTGRES_POOL, 11, 40);
}

TEST(SchemaConvertServer, SqliteChangesOfTypeRefusedExactlyWhenTheCopyChangesAValue) {
    run_rounds(SQLITE_POOL, 20261217, 25);
}

}  // namespace schema_convert_server_test
