// MariaDB's and MySQL's table definitions and table-info SQL (see mariadb_definitions.h).
//
// The SHOW CREATE TABLE statements of a request go to the server as one batch. The server stops a
// batch at its first failing statement (a table dropped meanwhile, one the account can't see), so
// the results are matched to the tables in order and the tables after a failure are sent again
// in a batch of their own; a request costs one exchange unless a table fails.
#include "zevod/engines/mariadb/mariadb_definitions.h"

#include "base/message.h"
#include "zevod/dialect.h"
#include "zevod/session.h"

namespace zevod {

definition_text_t show_create_table_text(const result_t& result) {
    if (result.kind == result_kind_t::ERROR) return {{}, result.error};
    int64_t column = result_column_index(result, "Create Table");
    if (column < 0) return {{}, "The server did not return a table definition."};
    if (result.row_count == 0) return {{}, std::string(DEFINITION_NOT_FOUND)};
    return definition_of_rows(result, 0, result.row_count, column, -1);
}

table_definitions_t mariadb_read_table_definitions(connection_t& connection, std::string_view database,
                                                   std::span<const std::string> table_names) {
    engine_t engine = connection.engine;
    table_definitions_t out;
    std::vector<std::string> names, tables;  // names as the definitions carry them; tables decoded
    if (table_names.empty()) {
        std::string sql = base::message(
            "SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = % AND TABLE_TYPE = 'BASE TABLE' "
            "ORDER BY TABLE_NAME",
            quote_string(engine, database));
        result_t listed = query(connection, sql, 0, nullptr, nullptr, 0);
        if (listed.kind == result_kind_t::ERROR) {
            out.error = listed.error;
            free_result(listed);
            return out;
        }
        for (int64_t row = 0; row < listed.row_count; row++) {
            cell_value_t cell = read_result_cell(listed, row, 0);
            if (cell.is_null) continue;
            tables.emplace_back(cell.text);
            names.push_back(schema_table_name(engine, database, cell.text));
        }
        free_result(listed);
    } else {
        for (const std::string& name : table_names) {
            names.push_back(name);
            tables.push_back(split_definition_table(engine, name).table);
        }
    }

    std::vector<definition_text_t> texts(tables.size());
    for (size_t next = 0; next < tables.size();) {
        std::string batch;
        for (size_t i = next; i < tables.size(); i++)
            batch +=
                base::message("SHOW CREATE TABLE %.%;", quote_name(engine, database), quote_name(engine, tables[i]));
        std::vector<result_t> results;
        result_t last = query(connection, batch, 0, nullptr, &results, 0);
        results.push_back(std::move(last));
        size_t answered = 0;
        bool failed = false;
        for (result_t& r : results) {
            if (next + answered >= tables.size()) break;
            texts[next + answered] = show_create_table_text(r);
            answered++;
            if (r.kind == result_kind_t::ERROR) {
                failed = true;
                break;
            }
        }
        for (result_t& r : results) free_result(r);
        // A lost connection answers nothing further: the rest keep that error.
        if (answered == 0 || (failed && !p_connection_is_open(connection))) {
            std::string why = answered ? texts[next + answered - 1].error : std::string(DEFINITION_NOT_FOUND);
            for (size_t i = next + answered; i < tables.size(); i++) texts[i] = {{}, why};
            break;
        }
        next += answered;
    }
    for (size_t i = 0; i < tables.size(); i++) add_definition(out.definitions, names[i], texts[i].sql, texts[i].error);
    return out;
}

namespace {

constexpr std::string_view COLUMNS_SQL =
    "SELECT COLUMN_NAME AS `Name`, COLUMN_TYPE AS `Type`, IS_NULLABLE AS `Nullable`, COLUMN_DEFAULT AS `Default`, "
    "COLUMN_KEY AS `Key`, EXTRA AS `Extra`, GENERATION_EXPRESSION AS `Expression`, COLLATION_NAME AS `Collation`, "
    "COLUMN_COMMENT AS `Comment` FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = %1 AND TABLE_NAME = %2 "
    "ORDER BY ORDINAL_POSITION";

constexpr std::string_view INDEXES_SQL =
    "SELECT INDEX_NAME AS `Name`, INDEX_TYPE AS `Type`, CASE WHEN NON_UNIQUE = 0 THEN 'YES' ELSE 'NO' END AS "
    "`Unique`, SEQ_IN_INDEX AS `Position`, COLUMN_NAME AS `Column`, SUB_PART AS `Prefix length`, CASE COLLATION "
    "WHEN 'A' THEN 'ASC' WHEN 'D' THEN 'DESC' ELSE '' END AS `Order`, INDEX_COMMENT AS `Comment` FROM "
    "information_schema.STATISTICS WHERE TABLE_SCHEMA = %1 AND TABLE_NAME = %2 ORDER BY INDEX_NAME <> 'PRIMARY', "
    "INDEX_NAME, SEQ_IN_INDEX";

// Constraint names (PRIMARY, a unique key's, MariaDB's CHECK names) repeat between tables, and
// information_schema compares table names ignoring case: a key's columns and a CHECK's expression
// are joined to it by the table name's bytes too (where the engine's CHECKs have a table), or a
// table would show the keys and CHECKs of another.
constexpr std::string_view CONSTRAINTS_SQL =
    "SELECT tc.CONSTRAINT_NAME AS `Name`, tc.CONSTRAINT_TYPE AS `Type`, k.COLUMN_NAME AS `Column`, "
    "k.ORDINAL_POSITION AS `Position`, k.REFERENCED_TABLE_SCHEMA AS `Referenced database`, k.REFERENCED_TABLE_NAME "
    "AS `Referenced table`, k.REFERENCED_COLUMN_NAME AS `Referenced column`, r.UPDATE_RULE AS `On update`, "
    "r.DELETE_RULE AS `On delete`, cc.CHECK_CLAUSE AS `Expression` FROM information_schema.TABLE_CONSTRAINTS tc "
    "LEFT JOIN information_schema.KEY_COLUMN_USAGE k ON k.CONSTRAINT_SCHEMA = tc.CONSTRAINT_SCHEMA AND "
    "k.CONSTRAINT_NAME = tc.CONSTRAINT_NAME AND k.TABLE_NAME = tc.TABLE_NAME AND CAST(k.TABLE_NAME AS BINARY) = "
    "CAST(tc.TABLE_NAME AS BINARY) LEFT JOIN "
    "information_schema.REFERENTIAL_CONSTRAINTS r ON r.CONSTRAINT_SCHEMA = tc.CONSTRAINT_SCHEMA AND "
    "r.CONSTRAINT_NAME = tc.CONSTRAINT_NAME AND r.TABLE_NAME = tc.TABLE_NAME LEFT JOIN "
    "information_schema.CHECK_CONSTRAINTS cc ON tc.CONSTRAINT_TYPE = 'CHECK' AND cc.CONSTRAINT_SCHEMA = "
    "tc.CONSTRAINT_SCHEMA AND cc.CONSTRAINT_NAME = tc.CONSTRAINT_NAME%3 WHERE tc.TABLE_SCHEMA = %1 AND "
    "tc.TABLE_NAME = %2 ORDER BY tc.CONSTRAINT_TYPE <> 'PRIMARY KEY', tc.CONSTRAINT_NAME, k.ORDINAL_POSITION";

}  // namespace

std::string mariadb_table_info_sql(engine_t engine, std::string_view schema, std::string_view table, int64_t section) {
    std::string_view text = section == 0 ? COLUMNS_SQL : section == 1 ? INDEXES_SQL : CONSTRAINTS_SQL;
    return base::message(text, quote_string(engine, schema), quote_string(engine, table),
                         ENGINES[engine].check_join_condition);
}

}  // namespace zevod
