// DDL statement builders and constraint names (see dialect_ddl.h for who calls what).
//
// Index:
//   1. Statements from the ENGINES templates
//   2. Changing a column in place
//   3. Constraint names
#include "zevod/dialect_ddl.h"

#include <algorithm>

#include "base/ascii.h"
#include "base/fatal.h"
#include "base/message.h"
#include "zevod/engines/mariadb/mariadb_ddl.h"
#include "zevod/engines/mssql/mssql_ddl.h"
#include "zevod/engines/postgres/postgres_ddl.h"

namespace zevod {

// =============================================================================================
// 1. Statements from the ENGINES templates
// =============================================================================================

std::string create_database_sql(engine_t engine, std::string_view database) {
    const engine_info_t& e = ENGINES[engine];
    if (e.create_database_sql.empty()) return {};
    return base::message(e.create_database_sql, sql_name(engine, database));
}

std::string rename_table_sql(engine_t engine, std::string_view old_table, std::string_view new_table) {
    // The new name's table part; a one-part name text is read (unescaped) like a two-part one.
    table_name_t split = split_table_name(new_table);
    std::string bare = split.ok ? split.table : std::string(new_table);
    return base::message(ENGINES[engine].rename_table_sql, catalog_table_name(engine, old_table),
                         catalog_table_name(engine, new_table), sql_name(engine, bare),
                         quote_string(engine, quote_table_name(engine, old_table)), quote_string(engine, bare));
}

rename_column_t rename_column_sql(engine_t engine, std::string_view table, std::string_view old_column,
                                  std::string_view new_column, std::string_view definition) {
    const engine_info_t& e = ENGINES[engine];
    std::string old_reference = base::message("%.%", quote_table_name(engine, table), quote_name(engine, old_column));
    return {base::message(e.rename_column_sql, catalog_table_name(engine, table), sql_name(engine, old_column),
                          sql_name(engine, new_column), definition, quote_string(engine, old_reference),
                          quote_string(engine, new_column)),
            e.restates_collation};
}

std::string drop_constraint_sql(engine_t engine, constraint_kind_t kind, std::string_view table,
                                std::string_view name) {
    const engine_info_t& e = ENGINES[engine];
    std::string_view pattern;
    switch (kind) {
        case constraint_kind_t::PRIMARY:
            pattern = e.drop_primary_key_sql;
            break;
        case constraint_kind_t::UNIQUE:
            pattern = e.drop_unique_key_sql;
            break;
        case constraint_kind_t::FOREIGN:
            pattern = e.drop_foreign_key_sql;
            break;
        case constraint_kind_t::INDEX:
            pattern = e.drop_index_sql;
            break;
    }
    if (pattern.empty()) return {};
    // DROP INDEX on PostgreSQL and SQLite names the index with its schema (%3).
    table_name_t parts = split_definition_table(engine, table);
    std::string constraint = constraint_sql_name(engine, name);
    std::string qualified =
        parts.schema.empty() ? constraint : base::message("%.%", sql_name(engine, parts.schema), constraint);
    return base::message(pattern, catalog_table_name(engine, table), constraint, qualified);
}

std::string constraint_sql_name(engine_t engine, std::string_view name) {
    if (ENGINES[engine].rules.folds_bare_names && base::ascii_lower_copy(name) != name) return quote_name(engine, name);
    return sql_name(engine, name);
}

std::string identity_start_sql(engine_t engine, std::string_view table, std::string_view column) {
    const engine_info_t& e = ENGINES[engine];
    if (e.identity_restart_sql.empty()) return {};
    std::string table_sql = catalog_table_name(engine, table);
    return base::message(e.identity_restart_sql, quote_string(engine, table_sql), quote_string(engine, column),
                         sql_name(engine, column), table_sql);
}

// =============================================================================================
// 2. Changing a column in place
// =============================================================================================

std::string change_column_sql(engine_t engine, std::string_view table_sql, std::string_view column_sql,
                              std::string_view type, bool nullable, std::string_view definition,
                              const old_column_t& old, bool type_unchanged) {
    switch (ENGINES[engine].protocol) {
        case protocol_t::MARIADB:
            return mariadb_change_column_sql(table_sql, column_sql, definition);
        case protocol_t::POSTGRES:
            return postgres_change_column_sql(table_sql, column_sql, type, old.written_type, nullable, type_unchanged);
        case protocol_t::MSSQL:
            return mssql_change_column_sql(table_sql, column_sql, type, nullable, old, type_unchanged);
        case protocol_t::SQLITE:
            break;
    }
    base::fatal(base::message("% changes a column only by making its table again", ENGINES[engine].display_name));
}

// =============================================================================================
// 3. Constraint names
// =============================================================================================

namespace {

std::string_view kind_noun(constraint_kind_t kind) {
    switch (kind) {
        case constraint_kind_t::PRIMARY:
            return "primary key";
        case constraint_kind_t::UNIQUE:
            return "unique key";
        case constraint_kind_t::FOREIGN:
            return "foreign key";
        case constraint_kind_t::INDEX:
            return "index";
    }
    base::fatal("A constraint kind outside constraint_kind_t was used.");
}

void check_clash_number(int64_t n) {
    if (n < 0) base::fatal("A constraint name was asked for with a negative clash number.");
}

bool p_has_kind(std::span<const constraint_kind_t> kinds, constraint_kind_t kind) {
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

}  // namespace

bool p_engine_names_constraint(engine_t engine, constraint_kind_t kind) {
    return p_has_kind(ENGINES[engine].named_constraint_kinds, kind);
}

bool p_leaves_constraint_name(engine_t engine, constraint_kind_t kind) {
    return p_has_kind(ENGINES[engine].kept_constraint_name_kinds, kind);
}

std::string given_constraint_name(constraint_kind_t kind, std::string_view table, std::span<const std::string> columns,
                                  int64_t n, name_limit_t limit) {
    check_clash_number(n);
    std::string stem;
    if (kind == constraint_kind_t::PRIMARY) {
        stem = base::message("PK_%", table);
    } else {
        std::string joined;
        for (size_t i = 0; i < columns.size(); i++) {
            if (i > 0) joined += '_';
            joined += columns[i];
        }
        std::string_view prefix = kind == constraint_kind_t::UNIQUE    ? "UQ"
                                  : kind == constraint_kind_t::FOREIGN ? "FK"
                                                                       : "IX";
        stem = base::message("%1_%2_%3", prefix, table, joined);
    }
    std::string suffix = n > 0 ? base::message("_%", n + 1) : std::string();
    return limited_name(stem, suffix, limit);
}

std::string engine_constraint_name(engine_t engine, constraint_kind_t kind, std::string_view table,
                                   std::span<const std::string> columns, int64_t n) {
    const engine_info_t& e = ENGINES[engine];
    check_clash_number(n);
    if (!p_engine_names_constraint(engine, kind))
        base::fatal(base::message("% names no % made without a name", e.display_name, kind_noun(kind)));
    std::string bare = unqualified_name(table);
    switch (e.protocol) {
        case protocol_t::MARIADB:
            return mariadb_constraint_name(kind, columns, n, engine_name_limit(engine));
        case protocol_t::POSTGRES:
            return postgres_constraint_name(kind, bare, columns, n, e.name_limit);
        case protocol_t::MSSQL:
        case protocol_t::SQLITE:
            break;
    }
    return {};
}

std::string default_constraint_name(engine_t engine, constraint_kind_t kind, std::string_view table,
                                    std::span<const std::string> columns, int64_t n) {
    if (p_leaves_constraint_name(engine, kind)) return engine_constraint_name(engine, kind, table, columns, n);
    return given_constraint_name(kind, unqualified_name(table), columns, n, engine_name_limit(engine));
}

}  // namespace zevod
