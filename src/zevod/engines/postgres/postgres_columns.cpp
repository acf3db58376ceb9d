// Column type texts and column origins of the PostgreSQL engine (see postgres_columns.h).
#include "zevod/engines/postgres/postgres_columns.h"

#include <charconv>
#include <map>
#include <utility>

#include "base/message.h"
#include "zevod/connection.h"
#include "zevod/dialect.h"
#include "zevod/engines/postgres/postgres_protocol.h"
#include "zevod/schema.h"
#include "zevod/schema_text.h"
#include "zevod/sql_text.h"

namespace zevod {

namespace {

// Words PostgreSQL reads as its own syntax where a type stands, beyond its reserved words (its
// column-name keywords): a type of the user's by such a name is named only in quotes.
constexpr std::string_view TYPE_PLACE_KEYWORDS[] = {
    "BETWEEN",       "BIGINT",         "BIT",           "BOOLEAN",        "CHAR",
    "CHARACTER",     "COALESCE",       "DEC",           "DECIMAL",        "EXISTS",
    "EXTRACT",       "FLOAT",          "GREATEST",      "GROUPING",       "INOUT",
    "INT",           "INTEGER",        "INTERVAL",      "JSON",           "JSON_ARRAY",
    "JSON_ARRAYAGG", "JSON_EXISTS",    "JSON_OBJECT",   "JSON_OBJECTAGG", "JSON_QUERY",
    "JSON_SCALAR",   "JSON_SERIALIZE", "JSON_TABLE",    "JSON_VALUE",     "LEAST",
    "MERGE_ACTION",  "NATIONAL",       "NCHAR",         "NONE",           "NORMALIZE",
    "NULLIF",        "NUMERIC",        "OUT",           "OVERLAY",        "POSITION",
    "PRECISION",     "REAL",           "ROW",           "SETOF",          "SMALLINT",
    "SUBSTRING",     "TIME",           "TIMESTAMP",     "TREAT",          "TRIM",
    "VALUES",        "VARCHAR",        "XMLATTRIBUTES", "XMLCONCAT",      "XMLELEMENT",
    "XMLEXISTS",     "XMLFOREST",      "XMLNAMESPACES", "XMLPARSE",       "XMLPI",
    "XMLROOT",       "XMLSERIALIZE",   "XMLTABLE",
};

// The server's own types among those the type words name, by their catalog names. An array's
// element of such a name is the server's own: the server finds its own types first, so a user's
// type by that name is named only with its schema.
constexpr std::string_view CATALOG_TYPE_NAMES[] = {
    "BIT",  "BOOL", "BYTEA",     "CHAR",        "CIDR",   "DATE",    "FLOAT4", "FLOAT8",  "INET",  "INT2",
    "INT4", "INT8", "INTERVAL",  "JSON",        "JSONB",  "MACADDR", "MONEY",  "NUMERIC", "POINT", "POLYGON",
    "TEXT", "TIME", "TIMESTAMP", "TIMESTAMPTZ", "TIMETZ", "UUID",    "VARBIT", "VARCHAR", "XML",
};

}  // namespace

std::string postgres_type_name_sql(std::string_view name, bool user_type) {
    std::string sql = sql_name(engine_t::POSTGRES, name);
    if (sql != name || (!user_type && p_one_of_ignore_case(name, CATALOG_TYPE_NAMES))) return sql;
    if (p_one_of_ignore_case(name, TYPE_PLACE_KEYWORDS) || !p_schema_flag(name).empty() ||
        p_type_word(engine_t::POSTGRES, name))
        return quote_name(engine_t::POSTGRES, name);
    return sql;
}

std::string postgres_column_type_name(std::string_view data_type, std::string_view length, std::string_view precision,
                                      std::string_view scale, std::string_view underlying,
                                      std::string_view type_schema) {
    std::string schema = type_schema.empty() ? std::string() : sql_name(engine_t::POSTGRES, type_schema) + ".";
    // clang-format off
    struct sized_t { std::string_view data_type, name; };
    static constexpr sized_t BY_LENGTH[] = {
        // information_schema name   short name
        {"character varying",        "varchar"},
        {"character",                "char"},
        {"bit",                      "bit"},
        {"bit varying",              "varbit"},
    };
    static constexpr sized_t RENAMED[] = {
        {"timestamp without time zone", "timestamp"},
        {"timestamp with time zone",    "timestamptz"},
        {"time without time zone",      "time"},
        {"time with time zone",         "timetz"},
    };
    // clang-format on
    // A bpchar without a length holds text of any length, its blanks at the end not counting;
    // char alone is char(1), which the catalog reports with its length.
    if (length.empty() && data_type == "character") return "bpchar";
    for (const sized_t& row : BY_LENGTH)
        if (data_type == row.data_type)
            return length.empty() ? std::string(row.name) : base::message("%(%)", row.name, length);
    // A time or timestamp carries its precision in `precision` only where the column names one:
    // timestamp(0) keeps whole seconds, timestamp alone keeps six places.
    for (const sized_t& row : RENAMED)
        if (data_type == row.data_type)
            return precision.empty() ? std::string(row.name) : base::message("%(%)", row.name, precision);
    // An interval keeps the precision its column names: interval(3) holds milliseconds.
    if (data_type == "interval")
        return precision.empty() ? std::string("interval") : base::message("interval(%)", precision);
    if (data_type == "numeric") {
        if (precision.empty()) return "decimal";
        return base::message("decimal(%,%)", precision, scale.empty() ? std::string_view("0") : scale);
    }
    if (data_type == "ARRAY" && underlying.size() > 1 && underlying[0] == '_')
        return base::message("%1%2[]", schema, postgres_type_name_sql(underlying.substr(1), !schema.empty()));
    if (data_type == "USER-DEFINED" && !underlying.empty()) return schema + postgres_type_name_sql(underlying, true);
    return std::string(data_type);
}

void postgres_resolve_column_origins(connection_t& connection, std::span<result_t* const> results) {
    // Inside a failed transaction every statement fails; the reply can't name anything then.
    if (connection.postgres.transaction_status == 'E') return;
    std::map<std::pair<uint32_t, int16_t>, std::pair<std::string, std::string>> names;
    for (const result_t* result : results)
        for (const result_column_t& column : result->columns)
            if (column.source_table_id != 0 && column.source_column_id > 0)
                names[{column.source_table_id, column.source_column_id}];
    if (names.empty()) return;
    // The pairs are numbers this engine read off the wire and writes itself.
    std::string pairs;
    for (const auto& [key, name] : names)
        pairs += base::message("%(%, %)", pairs.empty() ? "" : ", ", key.first, key.second);
    std::string sql = base::message(
        "SELECT c.oid, a.attnum, n.nspname, c.relname, a.attname FROM pg_catalog.pg_attribute a "
        "JOIN pg_catalog.pg_class c ON c.oid = a.attrelid JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
        "WHERE (a.attrelid::int8, a.attnum::int8) IN (%)",
        pairs);
    result_t read = run_postgres_query(connection.postgres, sql, false, 0, nullptr, nullptr, 0);
    if (read.kind != result_kind_t::ROWS || read.columns.size() != 5) return;
    for (int64_t row = 0; row < read.row_count; row++) {
        uint32_t oid = 0;
        int16_t number = 0;
        std::string_view oid_text = read_result_cell(read, row, 0).text;
        std::string_view number_text = read_result_cell(read, row, 1).text;
        if (std::from_chars(oid_text.data(), oid_text.data() + oid_text.size(), oid).ec != std::errc() ||
            std::from_chars(number_text.data(), number_text.data() + number_text.size(), number).ec != std::errc())
            continue;
        auto found = names.find({oid, number});
        if (found == names.end()) continue;
        // A name that isn't UTF-8 (a SQL_ASCII database) comes as hex: the session, which speaks
        // UTF-8, can't name it back, so its column keeps no source rather than the hex's name.
        bool names_text = true;
        for (int64_t column = 2; column <= 4; column++)
            names_text = names_text && result_cell_form(read, row, column) == cell_form_t::TEXT;
        if (!names_text) continue;
        // Qualified always: a bare name would mean whatever table the search path finds first.
        found->second.first = table_name_text(read_result_cell(read, row, 2).text, read_result_cell(read, row, 3).text);
        found->second.second = std::string(read_result_cell(read, row, 4).text);
    }
    for (result_t* result : results)
        for (result_column_t& column : result->columns) {
            auto found = names.find({column.source_table_id, column.source_column_id});
            if (found == names.end() || found->second.first.empty()) continue;
            column.source_table = found->second.first;
            column.source_column = found->second.second;
        }
}

void postgres_resolve_column_origins(connection_t& connection, result_t& result) {
    result_t* one = &result;
    postgres_resolve_column_origins(connection, std::span<result_t* const>(&one, 1));
}

}  // namespace zevod
