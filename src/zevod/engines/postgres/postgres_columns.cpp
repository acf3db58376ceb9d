// Column type texts and column origins of the PostgreSQL engine (see postgres_columns.h).
#include "zevod/engines/postgres/postgres_columns.h"

#include "base/message.h"
#include "zevod/connection.h"
#include "zevod/engines/postgres/postgres_protocol.h"

namespace zevod {

std::string postgres_column_type_name(std::string_view data_type, std::string_view length, std::string_view precision,
                                      std::string_view scale, std::string_view underlying) {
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
    for (const sized_t& row : BY_LENGTH)
        if (data_type == row.data_type)
            return length.empty() ? std::string(row.name) : base::message("%(%)", row.name, length);
    for (const sized_t& row : RENAMED)
        if (data_type == row.data_type) return std::string(row.name);
    if (data_type == "numeric") {
        if (precision.empty()) return "decimal";
        return base::message("decimal(%,%)", precision, scale.empty() ? std::string_view("0") : scale);
    }
    if (data_type == "ARRAY" && underlying.size() > 1 && underlying[0] == '_')
        return base::message("%[]", underlying.substr(1));
    if (data_type == "USER-DEFINED" && !underlying.empty()) return std::string(underlying);
    return std::string(data_type);
}

void postgres_resolve_column_origins(connection_t& connection, result_t& result) {
    // The pairs are numbers this engine read off the wire and writes itself.
    std::string pairs;
    for (const result_column_t& column : result.columns) {
        if (column.source_table_id == 0 || column.source_column_id <= 0) continue;
        if (!pairs.empty()) pairs += ", ";
        pairs += base::message("(%, %)", column.source_table_id, column.source_column_id);
    }
    if (pairs.empty()) return;
    std::string sql = base::message(
        "SELECT c.oid, a.attnum, c.relname, a.attname FROM pg_catalog.pg_attribute a "
        "JOIN pg_catalog.pg_class c ON c.oid = a.attrelid WHERE (a.attrelid::int8, a.attnum::int8) IN (%)",
        pairs);
    result_t names = run_postgres_query(connection.postgres, sql, false, 0, nullptr, nullptr, 0);
    if (names.kind != result_kind_t::ROWS || names.columns.size() != 4) return;
    for (int64_t row = 0; row < names.row_count; row++) {
        std::string_view oid = read_result_cell(names, row, 0).text;
        std::string_view number = read_result_cell(names, row, 1).text;
        for (result_column_t& column : result.columns) {
            if (column.source_table_id == 0 || oid != base::message("%", column.source_table_id) ||
                number != base::message("%", column.source_column_id))
                continue;
            column.source_table = std::string(read_result_cell(names, row, 2).text);
            column.source_column = std::string(read_result_cell(names, row, 3).text);
        }
    }
}

}  // namespace zevod
