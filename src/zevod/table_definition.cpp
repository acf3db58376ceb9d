// Table definitions (see table_definition.h): the dispatch to the engines' readers and the
// shared row format.
#include "zevod/table_definition.h"

#include <charconv>

#include "zevod/dialect.h"
#include "zevod/engines/mariadb/mariadb_definitions.h"
#include "zevod/engines/mssql/mssql_definitions.h"
#include "zevod/engines/postgres/postgres_definitions.h"
#include "zevod/engines/sqlite/sqlite_definitions.h"
#include "zevod/session.h"

namespace zevod {

table_definitions_t read_table_definitions(connection_t& connection, std::string_view database,
                                           std::span<const std::string> table_names) {
    switch (ENGINES[connection.engine].protocol) {
        case protocol_t::MARIADB:
            return mariadb_read_table_definitions(connection, database, table_names);
        case protocol_t::POSTGRES:
            return postgres_read_table_definitions(connection, database, table_names);
        case protocol_t::MSSQL:
            return mssql_read_table_definitions(connection, database, table_names);
        case protocol_t::SQLITE:
            return sqlite_read_table_definitions(connection, database, table_names);
    }
    return {};
}

namespace {

std::string_view cell_text(const result_t& result, int64_t row, int64_t column, bool& is_null) {
    cell_value_t value = read_result_cell(result, row, column);
    is_null = value.is_null;
    return value.is_null ? std::string_view() : value.text;
}

bool p_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

definition_text_t definition_of_rows(const result_t& result, int64_t first, int64_t end, int64_t definition_column,
                                     int64_t error_column) {
    definition_text_t out;
    for (int64_t row = first; row < end; row++) {
        bool is_null = false;
        if (error_column >= 0) {
            std::string_view error = cell_text(result, row, error_column, is_null);
            if (!is_null && !error.empty()) return {{}, std::string(error)};
        }
        std::string_view text = cell_text(result, row, definition_column, is_null);
        while (!text.empty() && p_blank(text.back())) text.remove_suffix(1);
        if (is_null || text.empty()) return {{}, "The table definition is unavailable. Check metadata permissions."};
        out.sql += text;
        if (text.back() != ';') out.sql += ';';
        out.sql += "\n\n";
    }
    return out;
}

table_definitions_t table_definitions_from_rows(engine_t engine, const result_t& result,
                                                std::span<const std::string> requested) {
    table_definitions_t out;
    if (result.kind == result_kind_t::ERROR) {
        out.error = result.error;
        return out;
    }
    int64_t target = result_column_index(result, "Target");
    int64_t schema = result_column_index(result, "Schema");
    int64_t table = result_column_index(result, "Table");
    int64_t definition = result_column_index(result, "Definition");
    int64_t error = result_column_index(result, "Error");
    if (result.kind != result_kind_t::ROWS || target < 0 || schema < 0 || table < 0 || definition < 0) {
        out.error = "The server did not return table definitions.";
        return out;
    }
    bool is_null = false;
    if (result.row_count > 0 && cell_text(result, 0, target, is_null) == "-1") {
        // A reader that marks a failure without saying why still fails the request.
        out.error = error >= 0 ? std::string(cell_text(result, 0, error, is_null)) : std::string();
        if (out.error.empty()) out.error = "The server did not return table definitions.";
        return out;
    }
    for (const std::string& name : requested) add_definition(out.definitions, name, {}, DEFINITION_NOT_FOUND);
    for (int64_t row = 0; row < result.row_count;) {
        std::string_view group = cell_text(result, row, target, is_null);
        int64_t end = row + 1;
        while (end < result.row_count && cell_text(result, end, target, is_null) == group) end++;
        definition_text_t text = definition_of_rows(result, row, end, definition, error);
        if (!requested.empty()) {
            int64_t place = -1;
            auto [p, ec] = std::from_chars(group.data(), group.data() + group.size(), place);
            if (ec == std::errc() && p == group.data() + group.size() && place >= 0 &&
                place < (int64_t)requested.size()) {
                out.definitions[(size_t)place].sql = std::move(text.sql);
                out.definitions[(size_t)place].error = std::move(text.error);
            }
        } else {
            std::string name = schema_table_name(engine, cell_text(result, row, schema, is_null),
                                                 cell_text(result, row, table, is_null));
            add_definition(out.definitions, name, text.sql, text.error);
        }
        row = end;
    }
    return out;
}

table_definitions_t query_table_definitions(connection_t& connection, std::string_view sql,
                                            std::span<const std::string> requested) {
    result_t result = query(connection, sql, 0, nullptr, nullptr, 0);
    table_definitions_t out = table_definitions_from_rows(connection.engine, result, requested);
    free_result(result);
    return out;
}

void add_definition(std::vector<table_definition_t>& definitions, std::string_view table, std::string_view sql,
                    std::string_view error) {
    definitions.push_back({std::string(table), std::string(sql), std::string(error)});
}

void free_table_definitions(std::vector<table_definition_t>& definitions) {
    definitions.clear();
    definitions.shrink_to_fit();
}

}  // namespace zevod
