// A change of a column's type checked against what the server itself does. Each round makes a
// column of one type from the engine's type list holding values drawn from the types' edges, asks
// the row checks about a change to another type, and then runs the change: the check refuses
// exactly when the server refuses the change or stores a value that doesn't come back as it was.
// The oracle is the server's own run and its own conversion back, compared value by value here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <span>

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
    std::vector<std::string> setup = {};
};

// clang-format off
const engine_pool_t MARIADB_POOL = {
    engine_t::MARIADB,
    {"tinyint", "tinyint unsigned", "smallint", "mediumint", "int", "int unsigned", "bigint", "bigint unsigned",
     "decimal(5,1)", "decimal(20,6)", "float", "double", "boolean", "bit(4)", "bit(8)", "char(3)", "vc(5)", "vc(40)",
     "text", "varbinary(8)", "binary(4)", "date", "time", "time(3)", "datetime", "datetime(6)", "timestamp", "year",
     "enum('a','b','ABC')", "enum('a')", "set('a','b')", "json", "serial"},
    {"0", "1", "-1", "5", "127", "128", "-129", "255", "256", "16777217", "2147483647", "2147483648", "-2147483649",
     "9223372036854775807", "1.5", "-1.125", "0.1", "1.123456789012345", "1e300", "3.5e38", "'02'", "' -7 '", "'x'",
     "''", "'a'", "'A'", "'ABC'", "'abc'", "'a '", "'a,b'", "'2024-03-01 12:34:56'", "'2024-03-01'",
     "'1960-05-05 10:00:00'", "'2024-01-02 junk'", "'12:34:56'", "'12:34:56.789'", "'2020-01-01 10:00:00.5'",
     "'1969-12-31 23:59:59.999999'", "'9999-12-31'", "'1000-01-01 00:00:00'", "'2038-01-19 03:14:08'",
     "'abcdefghijk'", "'1.0e3'", "2024", "'{\"a\": 1}'", "'[1, 2]'"},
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

// The wider pools: closer to every type the engine's catalog can report, and each type's edges.
// Statements in `setup` make the pool's own types (a "%." stands for the test's schema).
const engine_pool_t MARIADB_WIDE_POOL = {
    engine_t::MARIADB,
    {"tinyint", "tinyint unsigned", "smallint", "smallint unsigned", "mediumint", "mediumint unsigned", "int",
     "int unsigned", "bigint", "bigint unsigned", "decimal(10,0)", "decimal(65,30)", "decimal(5,1)", "float",
     "float(7,3)", "double", "double(10,2)", "boolean", "bit(1)", "bit(64)", "char(1)", "char(255)", "vc(5)",
     "varchar(20) character set latin1", "tinytext", "mediumtext", "longtext", "tinyblob", "blob", "longblob",
     "binary(3)", "varbinary(3)", "year", "time(6)", "datetime(3)", "timestamp(6)", "date", "json", "inet6", "uuid",
     "enum('a','b ','ABC')", "set('a','b','c')"},
    {"0", "-0.0", "1", "-1", "127", "-128", "255", "256", "32767", "-32769", "65535", "65536", "8388607", "-8388609",
     "16777215", "16777217", "2147483647", "4294967295", "4294967296", "9007199254740993", "-9223372036854775808",
     "18446744073709551615", "1e300", "1e-300", "3.4028235e38", "0.1", "0.125", "1.123456789012345",
     "99999.9999", "1234.5", "'é'", "'€'", "'e\xcc\x81'", "''", "' '", "'a'", "'A'", "'b'", "'b '", "'abc'",
     "'ABC'", "'a,b'", "'c,a'", "'1e3'", "' 7'", "'0x10'", "'1,5'", "'+5'", "'\xd9\xa1'", "'02'",
     "X'00'", "X'4100'", "X'ff00'", "X'616263'", "b'1'", "'0000-00-00'", "'0999-01-01'", "'1000-01-01'",
     "'2024-02-29'", "'2023-02-29'", "'1969-12-31 23:59:59.999999'", "'2020-01-01 10:00:00.123'",
     "'2020-01-01 10:00:00.1234565'", "'24:00:00'", "'838:59:59'", "'-838:59:59'", "'12:34:56.123456'",
     "'1970-01-01 00:00:01'", "'2038-01-19 03:14:07.999999'", "1901", "2155", "'::1'", "'1.2.3.4'",
     "'123e4567-e89b-12d3-a456-426614174000'", "'{\"a\":1}'", "'[1, 2]'", "REPEAT('x', 300)",
     "REPEAT('\xc3\xa9', 100)"},
};
const engine_pool_t POSTGRES_WIDE_POOL = {
    engine_t::POSTGRES,
    {"smallint", "int", "bigint", "numeric(3,0)", "numeric(10,5)", "decimal", "real", "double precision", "money",
     "boolean", "char(1)", "char(3)", "varchar", "vc(5)", "text", "bytea", "uuid", "json", "jsonb", "inet", "cidr",
     "macaddr", "int[]", "text[]", "date", "time(0)", "time", "timetz(0)", "timetz", "timestamp(0)", "timestamp(3)",
     "timestamp", "timestamptz", "interval", "interval second(0)", "bit(1)", "varbit(8)", "oid", "%.vpos",
     "%.vmood"},
    {"0", "1", "-1", "5", "-32769", "32768", "16777217", "2147483647", "2147483648", "4294967296",
     "9007199254740993", "1e300", "'-0'", "0.1", "1.123456789012345", "123.456", "999.5", "'NaN'", "'Infinity'",
     "'-Infinity'", "'$1.25'", "'02'", "' 7'", "'+5'", "'1e3'", "'0x10'", "'1,5'", "'\xd9\xa1'", "''", "' '",
     "'x'", "'a'", "'A'", "'a '", "'abc'", "'ABC'", "'t'", "'yes'", "'\\x00ff'", "'{1,2}'", "'{a,b}'",
     "'{\"a\": 1}'", "'{\"a\":1, \"a\":2}'", "'10.0.0.1/8'", "'10.0.0.0/8'", "'::1'",
     "'08:00:2b:01:02:03'", "'123e4567-e89b-12d3-a456-426614174000'", "'2024-02-29'", "'0099-01-01'",
     "'4713-01-01 BC'", "'infinity'", "'2024-03-01 12:34:56.5'", "'1969-12-31 23:59:59.999999'",
     "'24:00:00'", "'12:34:56.123456'", "'12:34:56+02'", "'1 day'", "'1.5 seconds'", "'1010'",
     "REPEAT('x', 300)"},
    {"CREATE DOMAIN %.vpos AS int CHECK (VALUE > 0)", "CREATE TYPE %.vmood AS ENUM ('a', 'b', 'ABC')"},
};
const engine_pool_t SQLITE_WIDE_POOL = {
    engine_t::SQLITE,
    {"int", "integer", "text", "blob", "real", "numeric", "", "varchar(5)", "datetime", "boolean", "decimal(5,1)",
     "double", "char(1)"},
    {"0", "-0.0", "1", "-1", "1.0", "1.5", "0.1", "1e300", "1e-300", "9007199254740993", "9223372036854775807",
     "-9223372036854775808", "'9223372036854775808'", "'02'", "' 7'", "'+5'", "'1e3'", "'0x10'", "'1,5'", "'x'",
     "''", "' '", "'1.0'", "'1.5'", "'2024-03-01'", "'2024-03-01 12:34:56'", "X''", "X'00ff'", "X'31'",
     "'0.10000000000000000001'", "'123456789012345678'", "'1.0000000000000001'", "hex(zeroblob(150))"},
};
// clang-format on

// The rounds and seed of a property: the test's own, or VORNEL_PROPERTY_ROUNDS and
// VORNEL_PROPERTY_SEED for a longer probe by hand.
int property_rounds(int fallback) {
    const char* text = std::getenv("VORNEL_PROPERTY_ROUNDS");
    return text && std::atoi(text) > 0 ? std::atoi(text) : fallback;
}
uint32_t property_seed(uint32_t fallback) {
    const char* text = std::getenv("VORNEL_PROPERTY_SEED");
    return text && *text ? (uint32_t)std::strtoul(text, nullptr, 10) : fallback;
}

// One request outside the fixture's failure checks: the server may refuse it.
reply_t try_run(schema_server::fresh_database_t& db, request_kind_t kind, std::string sql) {
    return worker_test::run_one(db.worker, worker_test::make(kind, db.next_id++, std::move(sql)));
}

// The way back converts the new values to the old type on the server; the round's own foreign
// keys, CHECKs and unique keys would stop it where they hold on the new type alone (a key whose
// parent has the new type, a CHECK against a value of it), which says nothing of the values. They
// go first, foreign keys before the indexes they stand on; the primary key on id stays.
void drop_own_constraints(schema_server::fresh_database_t& db, std::string_view table) {
    if (db.engine == engine_t::SQLITE) return;  // the copy of a remake is the oracle there
    bool postgres = db.engine == engine_t::POSTGRES;
    std::string sql = postgres
                          ? base::message(
                                "SELECT conname, contype FROM pg_constraint WHERE conrelid = '%'::regclass AND "
                                "contype IN ('f', 'c', 'u') ORDER BY contype <> 'f'",
                                table)
                          : base::message(
                                "SELECT CONSTRAINT_NAME, CONSTRAINT_TYPE FROM information_schema.TABLE_CONSTRAINTS "
                                "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = '%' AND CONSTRAINT_TYPE IN "
                                "('FOREIGN KEY', 'CHECK', 'UNIQUE') ORDER BY CONSTRAINT_TYPE <> 'FOREIGN KEY'",
                                table);
    for (const std::vector<std::string>& row : db.rows(sql)) {
        std::string_view kind = row[1];
        std::string drop = postgres                ? base::message("DROP CONSTRAINT \"%\"", row[0])
                           : kind == "FOREIGN KEY" ? base::message("DROP FOREIGN KEY `%`", row[0])
                           : kind == "UNIQUE"      ? base::message("DROP INDEX `%`", row[0])
                                                   : base::message("DROP CONSTRAINT `%`", row[0]);
        try_run(db, request_kind_t::QUERY, base::message("ALTER TABLE % %", table, drop));
    }
}

// A REAL's text on SQLite: the fewest digits that read back as it (its own text has 15).
constexpr std::string_view SQLITE_VALUE_TEXT =
    "CASE typeof(v) WHEN 'blob' THEN hex(v) WHEN 'real' THEN CASE WHEN CAST(printf('%!.15g', v) AS REAL) = v THEN "
    "printf('%!.15g', v) WHEN CAST(printf('%!.16g', v) AS REAL) = v THEN printf('%!.16g', v) ELSE printf('%!.17g', "
    "v) END ELSE CAST(v AS TEXT) END";

// A float column's text on MariaDB shows six digits: `exact` reads its value as a DOUBLE. Bytes
// that aren't UTF-8 (a BIT's 0x80, a BINARY's 0xff) would all read as '?': they read as their hex.
std::vector<std::string> column_text(schema_server::fresh_database_t& db, std::string_view table,
                                     std::string_view column = "v", bool exact = false) {
    std::string as_text = db.engine == engine_t::MARIADB
                              ? base::message(exact ? "CAST(CAST(%1 AS DOUBLE) AS CHAR)"
                                                    : "IF(CHARSET(%1) <> 'binary' OR CONVERT(CONVERT(CAST(%1 AS "
                                                      "BINARY) USING utf8mb4) USING binary) = CAST(%1 AS BINARY), "
                                                      "CAST(%1 AS CHAR), CONCAT('<bytes ', HEX(%1), '>'))",
                                              column)
                          : db.engine == engine_t::POSTGRES ? base::message("%::text", column)
                                                            : std::string(SQLITE_VALUE_TEXT);
    std::vector<std::string> out;
    for (const std::vector<std::string>& row :
         db.rows(base::message("SELECT %, id FROM % ORDER BY id", as_text, table)))
        out.push_back(row[0]);
    return out;
}

// A value's way back that gave nothing (the statement failed), or that warned: no text a value
// reads as (a BIT's 1 reads as "\x01").
constexpr std::string_view NOTHING_BACK = "\x01(nothing came back)";
constexpr std::string_view WARNED_BACK = "\x01(the way back warned)";

// The values of `column` converted back to the old type by `sql`, the server's own conversion;
// NOTHING_BACK where the statement failed; on MariaDB WARNED_BACK for a value whose way back
// warned, which sql_mode='' stores clipped or zeroed (a number 1 back to DATE is the zero date,
// which may well be the value it came from).
std::vector<std::string> way_back(schema_server::fresh_database_t& db, const std::string& sql, std::string_view table,
                                  std::string_view column, bool exact, size_t count) {
    if (!try_run(db, request_kind_t::QUERY, sql).ok) return std::vector<std::string>(count, std::string(NOTHING_BACK));
    std::vector<std::string> warned;
    if (db.engine == engine_t::MARIADB)
        for (const std::vector<std::string>& w : db.rows("SHOW WARNINGS"))
            if (w[0] != "Note") warned.push_back(w[2]);
    std::vector<std::string> back = column_text(db, table, column, exact);
    // The ALTER copies the rows in key order, the order read here.
    for (const std::string& message : warned) {
        size_t at = message.rfind(" at row ");
        size_t row = at == std::string::npos ? 0 : (size_t)std::atoll(message.c_str() + at + 8);
        if (row == 0) return std::vector<std::string>(count, std::string(WARNED_BACK));  // a warning of no one row
        if (row <= back.size()) back[row - 1] = WARNED_BACK;
    }
    return back;
}

// A float column on MariaDB, whose text shows six digits: read exactly (column_text).
bool is_float(std::string_view type) {
    return type.starts_with("float") || type.starts_with("double") || type == "real";
}

// The exact number a text writes, as its digits without the zeros at either end and the power of
// ten of its last digit ("-0012.50" is "-125e-1", any zero "0e0"); empty where the text isn't a
// plain decimal number (a BINARY's padding, hex, words). Compared as text, two numbers are equal
// exactly, however many digits they have: a long double would take two 20-digit numbers that
// differ in the last digit for one.
std::string exact_number(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) i++;
    bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) i++;
    std::string digits;
    int64_t power = 0;
    bool point = false, any = false;
    for (; i < text.size(); i++) {
        char c = text[i];
        if (c == '.' && !point) {
            point = true;
        } else if (c >= '0' && c <= '9') {
            any = true;
            digits += c;
            power -= point;
        } else {
            break;
        }
    }
    if (!any) return {};
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        i++;
        bool down = i < text.size() && text[i] == '-';
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) i++;
        int64_t e = 0;
        bool exponent = false;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; i++, exponent = true)
            e = std::min<int64_t>(e * 10 + (text[i] - '0'), 1000000);
        if (!exponent) return {};
        power += down ? -e : e;
    }
    while (i < text.size() && text[i] == ' ') i++;
    if (i != text.size()) return {};
    size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) return "0e0";
    size_t last = digits.find_last_not_of('0');
    power += (int64_t)(digits.size() - 1 - last);
    return base::message("%1%2e%3", negative ? "-" : "", digits.substr(first, last - first + 1), power);
}

// How many zero bytes end a value's text.
size_t trailing_zeros(std::string_view text) {
    size_t n = 0;
    while (n < text.size() && text[text.size() - 1 - n] == '\0') n++;
    return n;
}

// A value kept: the same text back, or the same number (a text '02' now the number 2). Where
// the way back warned, only the same number now: a BIT's bytes in a TEXT read the same, but the
// server can't read them back as the BIT.
bool same_value(std::string_view before, std::string_view back, std::string_view now) {
    if (before == back) return true;
    // Where nothing came back (no cast leads back), the same text now.
    if (back == NOTHING_BACK && before == now) return true;
    // The same number now, or back in the old type (a decimal 0.1 is money '$0.10', and 0.10 back).
    std::string number = exact_number(before);
    return !number.empty() && (number == exact_number(now) || number == exact_number(back));
}

// The first value the conversion didn't keep, as "'old' became 'new'"; empty when every value
// came through (NULL stays NULL). A value that a fixed-length BINARY (`to`) padded with zero bytes
// has changed, though the way back drops them again.
std::string first_change(const std::vector<std::string>& before, const std::vector<std::string>& back,
                         const std::vector<std::string>& now, std::string_view to) {
    bool pads = to.starts_with("binary");
    for (size_t i = 0; i < before.size() && i < now.size(); i++) {
        if (before[i] == "NULL" && now[i] == "NULL") continue;
        if (now[i] == "NULL" || !same_value(before[i], back[i], now[i]) ||
            (pads && trailing_zeros(now[i]) > trailing_zeros(before[i])))
            return base::message("'%' became '%'", before[i], now[i]);
    }
    return {};
}

// The model's checks of column v of `table` run as the apply runs them: the rows counted against
// the change, one example, and a check that fails its own query, which refuses as the apply
// refuses ("The rows could not be checked…").
struct model_answer_t {
    int64_t misfits = 0;
    std::string example, check_error;
};

model_answer_t ask_model_checks(schema_server::fresh_database_t& db, const schema_t& saved, const schema_t& edited,
                                std::string_view table) {
    model_answer_t answer;
    for (const row_check_t& check : schema_row_checks(db.engine, saved, edited, {}, db.server_version)) {
        if (check.table != table || check.column != "v") continue;
        std::vector<std::string> setup = check.copy;
        setup.insert(setup.end(), check.setup.begin(), check.setup.end());
        setup.push_back(check.sql);
        for (const std::string& s : setup) {
            reply_t made = try_run(db, request_kind_t::QUERY, s);
            if (!made.ok || made.result.kind == result_kind_t::ERROR) {
                answer.check_error = s + ": " + made.error + made.result.error;
                answer.misfits++;
                break;
            }
            if (&s != &setup.back()) continue;
            if (made.result.row_count != 1 || made.result.columns.size() < 2) {
                ADD_FAILURE() << "a check answered no row: " << s;
                continue;
            }
            cell_value_t count = read_result_cell(made.result, 0, 0);
            answer.misfits += count.is_null ? 0 : std::atoll(std::string(count.text).c_str());
            answer.example = std::string(read_result_cell(made.result, 0, 1).text);
        }
        for (const std::string& s : check.after) EXPECT_TRUE(try_run(db, request_kind_t::QUERY, s).ok) << s;
    }
    return answer;
}

// The schema text of the live tables, and the same text with `table`'s column v written as `line`.
struct model_edit_t {
    std::vector<table_t> live;
    schema_t saved, edited;
};

model_edit_t edit_column_v(schema_server::fresh_database_t& db, std::string_view table, std::string_view line) {
    model_edit_t out;
    name_case_t name_case;
    out.live = db.tables(&name_case);
    std::string text = schema_from_tables(out.live, db.engine, name_case);
    out.saved = parse_schema(text, name_case);
    size_t at = text.find(std::string(table) + "\n");
    EXPECT_NE(at, std::string::npos) << text;
    at = text.find("\n  v ", at);
    size_t end = text.find('\n', at + 1);
    text.replace(at + 1, end - at - 1, line);
    out.edited = parse_schema(text, name_case);
    return out;
}

struct round_t {
    std::string from, to;
    std::vector<std::string> values;
};

// A pool's text with its "%." standing for the test's schema ("" where there is none).
std::string in_schema(std::string_view text, std::string_view prefix) {
    std::string out(text);
    for (size_t at = out.find("%."); at != std::string::npos; at = out.find("%.", at + prefix.size()))
        out.replace(at, 2, prefix);
    return out;
}

// What a round of the model's plans changes beside the type: the plan then holds several
// changes of one table at once.
struct extras_t {
    bool not_null = false, unique = false, reference = false;
};

// MariaDB changes a few types by rewriting only the column's definition (double to double(10,2),
// float to float(7,3), on InnoDB, MyISAM and Aria alike), leaving each stored number as it was:
// every read then shows it rounded to the new digits, or past the new type's range, and the
// table's next copy (an ALTER that rebuilds it, a dump read back) rounds or clips it for good.
// So the values a change leaves are read as the table holds them once the server copied it.
void copy_as_rewritten(schema_server::fresh_database_t& db, std::string_view table) {
    if (db.engine != engine_t::MARIADB) return;
    std::string copy = base::message("SET STATEMENT sql_mode='' FOR ALTER TABLE % FORCE, ALGORITHM=COPY", table);
    reply_t copied = try_run(db, request_kind_t::QUERY, copy);
    EXPECT_TRUE(copied.ok) << copy << ": " << copied.error << copied.result.error;
}

// `fixed`, where given, are the rounds in place of random ones.
void run_rounds(const engine_pool_t& pool, uint32_t seed, int rounds, bool with_extras = false,
                std::span<const round_t> fixed = {}) {
    engine_t engine = pool.engine;
    schema_server::fresh_database_t db(engine, "convert");
    for (const std::string& s : pool.setup)
        ASSERT_TRUE(try_run(db, request_kind_t::QUERY, in_schema(s, db.prefix)).ok) << s;
    std::string parent = db.prefix + "parent";
    if (with_extras)
        ASSERT_TRUE(db.run({base::message("CREATE TABLE % (id int PRIMARY KEY);", parent),
                            base::message("INSERT INTO % VALUES (0), (1), (2), (5), (127);", parent)}));
    std::mt19937 random(seed);
    auto pick = [&](size_t n) { return (size_t)std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    int refused = 0, kept = 0, errored = 0;
    if (!fixed.empty()) rounds = (int)fixed.size();
    for (int r = 0; r < rounds; r++) {
        round_t round;
        if (!fixed.empty()) {
            round = fixed[(size_t)r];
        } else {
            round.from = in_schema(pool.types[pick(pool.types.size())], db.prefix);
            round.to = in_schema(pool.types[pick(pool.types.size())], db.prefix);
            while (round.to == round.from) round.to = in_schema(pool.types[pick(pool.types.size())], db.prefix);
            for (int i = 0; i < 5; i++) round.values.push_back(pool.values[pick(pool.values.size())]);
        }
        extras_t extras;
        if (with_extras) {
            extras.not_null = pick(3) == 0;
            extras.unique = pick(3) == 0;
            extras.reference = pick(3) == 0;
        }
        std::string values;
        for (const std::string& v : round.values) values += v + " ";
        SCOPED_TRACE(base::message("round %: % -> %, values %, not null %, unique %, reference %", r, round.from,
                                   round.to, values, extras.not_null, extras.unique, extras.reference));
        std::string table = base::message("%c%", db.prefix, r);
        // The old type as the server writes it, through a schema text of its own.
        std::string sql_type = round.from.starts_with("vc(") ? "varchar" + round.from.substr(2) : round.from;
        reply_t created = try_run(db, request_kind_t::QUERY,
                                  base::message("CREATE TABLE % (id int PRIMARY KEY, v %)", table, sql_type));
        ASSERT_TRUE(created.ok) << created.error << created.result.error;
        int64_t id = 1;
        for (const std::string& v : round.values)
            try_run(db, request_kind_t::QUERY, base::message("INSERT INTO % VALUES (%, %)", table, id++, v));
        bool exact_from = engine == engine_t::MARIADB && is_float(round.from);
        bool exact_to = engine == engine_t::MARIADB && is_float(round.to);
        std::vector<std::string> before = column_text(db, table, "v", exact_from);

        std::string line = base::message("  v %1%2", round.to, extras.not_null ? "" : " null");
        if (extras.unique) line += " unique";
        if (extras.reference) line += " -> " + parent;
        model_edit_t edit = edit_column_v(db, table, line);
        const std::vector<table_t>& live = edit.live;
        const schema_t &saved = edit.saved, &edited = edit.edited;

        // The check, as the apply runs it.
        model_answer_t answer = ask_model_checks(db, saved, edited, table);
        int64_t misfits = answer.misfits;
        const std::string &example = answer.example, &check_error = answer.check_error;

        // The oracle: the change itself, then its values converted back by the server.
        schema_changes_t plan = compare_schemas(saved, edited, engine, live, {}, db.server_version);
        std::string script;
        for (const std::string& s : plan.statements) script += s + "\n";
        reply_t ran = try_run(db, request_kind_t::SCRIPT, script);
        for (const std::string& s : plan.notes) script += "-- " + s + "\n";
        if (!ran.ok) {
            // A change the server refuses over no rows at all is refused by its structure, not by
            // the rows: the rehearsal's and the transaction's concern, not these checks'.
            try_run(db, request_kind_t::QUERY, base::message("DELETE FROM %", table));
            if (!try_run(db, request_kind_t::SCRIPT, script).ok) {
                try_run(db, request_kind_t::QUERY, base::message("DROP TABLE %", table));
                continue;
            }
        }
        errored += !check_error.empty();
        if (!check_error.empty()) std::printf("check failed: %s\n", check_error.substr(0, 300).c_str());
        bool server_kept = ran.ok;
        std::string changed;
        if (ran.ok) {
            copy_as_rewritten(db, table);
            std::vector<std::string> now = column_text(db, table, "v", exact_to);
            // Back to the old type by the server's own conversion, the type as this server writes it
            // (with no version, a UUID would be a CHAR(36), and a UUID in a BLOB is 16 bytes).
            std::string back_sql, back_type;
            for (const schema_table_t& t : saved.tables)
                if (t.name == table)
                    for (const schema_column_t& c : t.columns)
                        if (c.name == "v")
                            back_type =
                                written_type(engine, c.resolved_type, p_parse_server_version(db.server_version).version)
                                    .written;
            if (engine == engine_t::MARIADB)
                back_sql =
                    base::message("SET STATEMENT sql_mode='' FOR ALTER TABLE % MODIFY v % NULL", table, back_type);
            else if (engine == engine_t::POSTGRES)
                back_sql = base::message("ALTER TABLE % ALTER COLUMN v TYPE % USING v::%", table, back_type, back_type);
            std::vector<std::string> back = now;
            if (!back_sql.empty()) {
                drop_own_constraints(db, table);
                back = way_back(db, back_sql, table, "v", exact_from, now.size());
            }
            changed = first_change(before, back, now, round.to);
            if (!changed.empty()) server_kept = false;
        }
        if (server_kept) {
            kept++;
            EXPECT_EQ(misfits, 0) << "refused a change the server makes keeping every value, such as '" << example
                                  << "'" << check_error << "\nplan:\n"
                                  << script;
        } else {
            refused++;
            EXPECT_GT(misfits, 0) << "passed a change the server "
                                  << (ran.ok ? "made changing a value: " + changed : "refused: " + ran.result.error)
                                  << "\nplan:\n"
                                  << script;
        }
        try_run(db, request_kind_t::QUERY, base::message("DROP TABLE %", table));
    }
    std::printf("%d rounds: %d refused, %d kept, %d checks failed their own query\n", rounds, refused, kept, errored);
    // The seeds give both outcomes, or the property proves little.
    EXPECT_GT(refused, 0);
    EXPECT_GT(kept, 0);
}

// Typed plans reaching a column's values through their own statements: a column renamed, an
// UPDATE before, a column added with a DEFAULT, a typed USING, a new key over the retyped column,
// NOT NULL after an UPDATE, a CHECK over a renamed column; on MariaDB also an UPDATE after an
// ALTER, a CHECK over a column the plan adds, a CHECK beside a change of type in one ALTER, which
// the checks can't follow and the apply tries on copies with the rows. The checks are asked as
// the apply asks them (inside the plan's own run on PostgreSQL); the oracle is the same plan run
// by the server: refused exactly when the server refuses it over these rows or a value doesn't
// come back, and the checks themselves leave every value as it was.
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
    CHECK_BESIDE,
    CHANGED,
    TWO,
    DATA_TYPE
};
constexpr form_t FORMS[] = {form_t::RENAMED, form_t::UPDATED,  form_t::ADDED,  form_t::USING,
                            form_t::KEYED,   form_t::NOT_NULL, form_t::CHECKED};
constexpr form_t MARIADB_FORMS[] = {form_t::RENAMED,       form_t::UPDATED,     form_t::ADDED,
                                    form_t::KEYED,         form_t::NOT_NULL,    form_t::CHECKED,
                                    form_t::UPDATED_AFTER, form_t::CHECK_ADDED, form_t::CHECK_BESIDE};
// The wider pools' rounds add the engines' other spellings of a change of type: MariaDB's CHANGE
// (renamed and retyped at once), two columns retyped in one ALTER, PostgreSQL's SET DATA TYPE.
constexpr form_t WIDE_FORMS[] = {form_t::RENAMED,  form_t::UPDATED, form_t::ADDED,   form_t::USING, form_t::KEYED,
                                 form_t::NOT_NULL, form_t::CHECKED, form_t::CHANGED, form_t::TWO,   form_t::DATA_TYPE};

std::string sql_type_of(std::string_view type) {
    return type.starts_with("vc(") ? "varchar" + std::string(type.substr(2)) : std::string(type);
}

void run_typed_rounds(const engine_pool_t& pool, uint32_t seed, int rounds, bool wide = false) {
    engine_t engine = pool.engine;
    bool postgres = engine == engine_t::POSTGRES;
    schema_server::fresh_database_t db(engine, "typedconvert");
    for (const std::string& s : pool.setup)
        ASSERT_TRUE(try_run(db, request_kind_t::QUERY, in_schema(s, db.prefix)).ok) << s;
    std::span<const form_t> forms = wide       ? std::span<const form_t>(WIDE_FORMS)
                                    : postgres ? std::span<const form_t>(FORMS)
                                               : std::span<const form_t>(MARIADB_FORMS);
    std::string parent = db.prefix + "parent";
    ASSERT_TRUE(db.run({base::message("CREATE TABLE % (id int PRIMARY KEY);", parent),
                        base::message("INSERT INTO % VALUES (0), (1), (2), (5), (127);", parent)}));
    std::mt19937 random(seed);
    auto pick = [&](size_t n) { return (size_t)std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    int refused = 0, kept = 0;
    for (int r = 0; r < rounds; r++) {
        form_t form = forms[pick(forms.size())];
        while ((form == form_t::USING || form == form_t::DATA_TYPE) && !postgres) form = forms[pick(forms.size())];
        while (form == form_t::CHANGED && postgres) form = forms[pick(forms.size())];
        std::string from = in_schema(pool.types[pick(pool.types.size())], db.prefix),
                    to = in_schema(pool.types[pick(pool.types.size())], db.prefix);
        if (form == form_t::KEYED) to = "int";
        std::vector<std::string> values;
        for (int i = 0; i < 5; i++) values.push_back(pool.values[pick(pool.values.size())]);
        std::string u = pool.values[pick(pool.values.size())];
        std::string table = base::message("%t%", db.prefix, r), bare = base::message("t%", r);
        std::string listed;
        for (const std::string& v : values) listed += v + " ";
        SCOPED_TRACE(base::message("round %: form %, % -> %, values %, u %", r, (int)form, from, to, listed, u));
        bool two = form == form_t::TWO;  // a second column x holding the same values
        std::string create = base::message("CREATE TABLE %1 (id int PRIMARY KEY, v %2%3)", table, sql_type_of(from),
                                           two ? ", x " + sql_type_of(from) : "");
        ASSERT_TRUE(try_run(db, request_kind_t::QUERY, create).ok) << create;
        auto fill = [&] {
            int64_t id = 1;
            for (const std::string& v : values)
                try_run(db, request_kind_t::QUERY,
                        base::message("INSERT INTO %1 VALUES (%2, %3%4)", table, id++, v, two ? ", " + v : ""));
        };
        fill();
        auto retype = [&](std::string_view column, std::string_view type, std::string_view using_text) {
            // SERIAL is NOT NULL itself.
            if (!postgres)
                return base::message("ALTER TABLE %1 MODIFY %2 %3%4;", table, column, sql_type_of(type),
                                     type == "serial" ? "" : " NULL");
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
            // The wider forms.
            case form_t::CHANGED:
                column = "w";
                plan = {base::message("ALTER TABLE % CHANGE v w % NULL;", table, sql_type_of(to))};
                break;
            case form_t::TWO: {
                std::string v = retype("v", to, ""), x = retype("x", to, "");
                size_t clause = postgres ? x.find(" ALTER COLUMN") : x.find(" MODIFY");
                v.pop_back();
                plan = {v + "," + x.substr(clause)};
                break;
            }
            case form_t::DATA_TYPE: {
                plan = {retype("v", to, "")};
                size_t at = plan[0].find(" TYPE ");
                plan[0].replace(at, 6, " SET DATA TYPE ");
                break;
            }
        }
        // The values the plan means to keep: those its UPDATE leaves.
        bool exact_from = !postgres && is_float(from), exact_to = !postgres && is_float(to);
        std::vector<std::string> before = column_text(db, table, "v", exact_from);
        if (form == form_t::UPDATED || form == form_t::NOT_NULL || form == form_t::UPDATED_AFTER) {
            try_run(db, request_kind_t::QUERY, "BEGIN");
            bool updated = try_run(db, request_kind_t::QUERY, form == form_t::UPDATED_AFTER ? update : plan[0]).ok;
            if (!updated) {  // the UPDATE alone is refused: nothing of the plan's change is asked
                try_run(db, request_kind_t::QUERY, "ROLLBACK");
                try_run(db, request_kind_t::QUERY, base::message("DROP TABLE %", table));
                continue;
            }
            std::vector<std::string> now = column_text(db, table, "v", exact_from);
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
            drop_own_constraints(db, table);
            copy_as_rewritten(db, table);
            auto change_in = [&](std::string_view name) {
                std::vector<std::string> now = column_text(db, table, name, exact_to);
                std::vector<std::string> back = now;
                if (from != to)
                    back = way_back(db,
                                    postgres ? base::message("ALTER TABLE % ALTER COLUMN % TYPE % USING %::%", table,
                                                             name, sql_type_of(from), name, sql_type_of(from))
                                             : base::message("SET STATEMENT sql_mode='' FOR %", retype(name, from, "")),
                                    table, name, exact_from, now.size());
                return first_change(before, back, now, to);
            };
            changed = change_in(column);
            if (two && changed.empty()) changed = change_in("x");
            if (!changed.empty()) server_kept = false;
            try_run(db, request_kind_t::QUERY, base::message("DROP TABLE %", table));
        }
        if (server_kept) {
            kept++;
            EXPECT_FALSE(answer.refused) << "refused a plan the server runs keeping every value: " << answer.reason
                                         << "\nplan:\n"
                                         << script;
        } else {
            refused++;
            EXPECT_TRUE(answer.refused) << "passed a plan the server "
                                        << (ran.ok ? "ran changing a value: " + changed
                                                   : "refused: " + ran.result.error)
                                        << "\nplan:\n"
                                        << script;
        }
    }
    std::printf("%d rounds: %d refused, %d kept\n", rounds, refused, kept);
    EXPECT_GT(refused, 0);
    EXPECT_GT(kept, 0);
}

TEST(SchemaConvertServer, MariadbChangesOfTypeRefusedExactlyWhenTheServerChangesAValue) {
    run_rounds(MARIADB_POOL, property_seed(20261217), property_rounds(20));
}

TEST(SchemaConvertServer, PostgresChangesOfTypeRefusedExactlyWhenTheServerChangesAValue) {
    run_rounds(POSTGRES_POOL, property_seed(7), property_rounds(30));
}

TEST(SchemaConvertServer, MariadbTypedPlansRefusedExactlyWhenTheServerRefusesOrChangesAValue) {
    run_typed_rounds(MARIADB_POOL, property_seed(20261218), property_rounds(48));
}

TEST(SchemaConvertServer, PostgresTypedPlansRefusedExactlyWhenTheServerRefusesOrChangesAValue) {
    run_typed_rounds(POSTGRES_POOL, property_seed(11), property_rounds(40));
}

TEST(SchemaConvertServer, SqliteChangesOfTypeRefusedExactlyWhenTheCopyChangesAValue) {
    run_rounds(SQLITE_POOL, property_seed(20261217), property_rounds(25));
}

// A change MariaDB makes by rewriting only the column's definition, on each engine that does so:
// refused exactly where a value reads otherwise afterwards (copy_as_rewritten), whatever the
// server keeps stored.
TEST(SchemaConvertServer, MariadbChangesOfDefinitionOnlyRefusedWhereAValueReadsOtherwise) {
    const round_t rounds[] = {
        // from     to              values         refused
        {"double", "double(10,2)", {"1.23456"}},     // yes: reads 1.23
        {"double", "double(10,2)", {"4294967296"}},  // yes: past 99999999.99
        {"double", "double(10,2)", {"1.5", "-2"}},   // no
        {"float", "float(7,3)", {"1.23456"}},        // yes: reads 1.235
        {"float", "float(7,3)", {"1.5"}},            // no
        {"double(10,2)", "double", {"1.25"}},        // no
    };
    for (std::string_view engine : {"InnoDB", "MyISAM", "Aria"}) {
        SCOPED_TRACE(engine);
        engine_pool_t pool{engine_t::MARIADB, {}, {}, {base::message("SET default_storage_engine=%", engine)}};
        run_rounds(pool, 0, 0, false, rounds);
    }
}

// The wider pools, with model plans that also add NOT NULL, a unique key and a foreign key to the
// retyped column.
TEST(SchemaConvertServer, MariadbWidePoolRefusedExactlyWhenTheServerRefusesOrChangesAValue) {
    run_rounds(MARIADB_WIDE_POOL, property_seed(31), property_rounds(30), true);
}

TEST(SchemaConvertServer, PostgresWidePoolRefusedExactlyWhenTheServerRefusesOrChangesAValue) {
    run_rounds(POSTGRES_WIDE_POOL, property_seed(37), property_rounds(40), true);
}

TEST(SchemaConvertServer, MariadbWidePoolTypedPlansRefusedExactlyWhenTheServerRefusesOrChangesAValue) {
    run_typed_rounds(MARIADB_WIDE_POOL, property_seed(43), property_rounds(20), true);
}

TEST(SchemaConvertServer, PostgresWidePoolTypedPlansRefusedExactlyWhenTheServerRefusesOrChangesAValue) {
    run_typed_rounds(POSTGRES_WIDE_POOL, property_seed(47), property_rounds(40), true);
}

TEST(SchemaConvertServer, SqliteWidePoolRefusedExactlyWhenTheCopyChangesAValue) {
    run_rounds(SQLITE_WIDE_POOL, property_seed(41), property_rounds(40), true);
}

// SQLite's remake stores each value by the new column's affinity: a new unique key over a
// retyped column compares the values it will hold (text '0' and '-0.0' are both 0 in a NUMERIC
// column; REAL 1.0 and text '1.0' both '1.0' in a TEXT one). A new foreign key finds each value's
// parent as SQLite's own check does, by the parent key's affinity: a text '+5' or '1.0' has the
// parent 5 or 1, a blob X'31' none, whatever the child's kind; a standing key whose child is
// retyped is asked again.
TEST(SchemaConvertServer, SqliteNewKeysCompareTheValuesTheRemakeStores) {
    struct case_t {
        const char* from;
        const char* values;
        const char* line;
        bool refused;
    };
    const case_t cases[] = {
        {"text", "(1, '0'), (2, '-0.0')", "  v numeric null unique", true},
        {"", "(1, 1.0), (2, '1.0')", "  v text null unique", true},
        {"text", "(1, '0'), (2, '1')", "  v numeric null unique", false},
        {"int", "(1, 1), (2, X'31')", "  v varchar(5) null -> kp", true},
        {"real", "(1, 1.0), (2, '02')", "  v char(1) null -> kp", false},
        {"varchar(5)", "(1, '+5'), (2, '1.0')", "  v blob null -> kp", false},
        {"text", "(1, ' 5'), (2, 1)", "  v text null -> kp", false},
        {"text", "(1, '1.5')", "  v text null -> kp", true},
        // A standing key over a parent without affinity: text '1' retyped to 1 loses its parent,
        // 'a' keeps it.
        {"text REFERENCES kb (id)", "(1, '1')", "  v int null -> kb", true},
        {"text REFERENCES kb (id)", "(1, 'a')", "  v int null -> kb", false},
        // Zeros before a number's first digit are no digits a REAL could lose: the same number.
        {"text", "(1, '000000000000000000000000000001'), (2, '-000000000000000000000.5')", "  v numeric null", false},
        {"text", "(1, '000000000000000000000000000000'), (2, 7)", "  v integer null unique", false},
    };
    schema_server::fresh_database_t db(engine_t::SQLITE, "sqliteunique");
    ASSERT_TRUE(db.run({"CREATE TABLE kp (id int PRIMARY KEY);", "INSERT INTO kp VALUES (0), (1), (2), (5);",
                        "CREATE TABLE kb (id PRIMARY KEY);", "INSERT INTO kb VALUES ('1'), ('a');"}));
    int64_t n = 0;
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.values);
        std::string table = base::message("u%", n++);
        ASSERT_TRUE(db.run({base::message("CREATE TABLE % (id int PRIMARY KEY, v %);", table, c.from),
                            base::message("INSERT INTO % VALUES %;", table, c.values)}));
        model_edit_t edit = edit_column_v(db, table, c.line);
        model_answer_t answer = ask_model_checks(db, edit.saved, edit.edited, table);
        EXPECT_EQ(answer.misfits > 0, c.refused) << answer.example << answer.check_error;
        std::string script;
        for (const std::string& s :
             compare_schemas(edit.saved, edit.edited, engine_t::SQLITE, edit.live, {}, db.server_version).statements)
            script += s + "\n";
        EXPECT_EQ(try_run(db, request_kind_t::SCRIPT, script).ok, !c.refused);
    }
}

}  // namespace schema_convert_server_test
