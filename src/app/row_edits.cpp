// Whether a result's rows may be edited. See row_edits.h.
#include "app/row_edits.h"

#include "base/ascii.h"
#include "base/message.h"
#include "zevod/dialect.h"
#include "zevod/session.h"

namespace vornel {

using zevod::engine_t;
using zevod::ENGINES;
using zevod::sql_table_reference_kind_t;

int64_t p_find_name(const std::vector<std::string>& names, std::string_view name, bool ignore_case) {
    for (size_t i = 0; i < names.size(); i++)
        if (names[i] == name) return (int64_t)i;
    if (!ignore_case) return -1;
    int64_t found = -1;
    for (size_t i = 0; i < names.size(); i++) {
        if (!base::p_equal_ignore_case(names[i], name)) continue;
        if (found >= 0) return -1;
        found = (int64_t)i;
    }
    return found;
}

bool is_single_precision(engine_t engine, std::string_view type_name) {
    std::string canonical = zevod::parse_column_type(type_name, engine);
    size_t end = canonical.find_first_of("( ");
    return std::string_view(canonical).substr(0, end) == "float";
}

bool reference_is_table(engine_t engine, zevod::name_case_t name_case, const zevod::sql_table_reference_t& reference,
                        std::string_view default_name, std::string_view schema_name, const zevod::table_t& table) {
    zevod::table_name_t name = zevod::split_definition_table(engine, table.name);
    if (ENGINES[engine].has_schemas)
        return zevod::p_reference_names_table(name_case, reference, ENGINES[engine].default_schema, name.schema,
                                              name.table);
    return zevod::p_reference_names_table(name_case, reference, default_name, schema_name, name.table);
}

std::string reference_table_name(engine_t engine, const zevod::sql_table_reference_t& reference) {
    return zevod::table_name_text(ENGINES[engine].has_schemas ? std::string_view(reference.schema) : "",
                                  reference.table);
}

result_origins_t result_column_origins(const query_result_t& result, engine_t engine, const zevod::sql_rules_t& rules) {
    result_origins_t out;
    const std::vector<zevod::result_column_t>& columns = result.result.columns;
    out.origins.resize(columns.size());
    std::string statement = result_statement(result, rules);
    if (statement.empty()) return out;
    if (ENGINES[engine].results_name_tables) {
        bool first = true;
        for (const zevod::result_column_t& c : columns) {
            if (c.source_table.empty()) continue;
            if (first) {
                out.table = c.source_table;
                out.alias = c.source_table_alias;
                first = false;
            } else if (c.source_table != out.table || c.source_table_alias != out.alias) {
                // more than one table, or one table read twice
                out.table.clear();
                out.alias.clear();
                return out;
            }
        }
        for (size_t i = 0; i < columns.size(); i++)
            if (!out.table.empty() && columns[i].source_table == out.table) out.origins[i] = columns[i].source_column;
        return out;
    }
    zevod::single_query_table_t single = zevod::single_query_table(statement, rules);
    if (!single.ok) return out;
    out.table = single.table;
    bool star = false;
    for (const std::string& name : single.columns) star = star || name == "*";
    for (size_t i = 0; i < columns.size(); i++) {
        bool named = star;
        for (const std::string& name : single.columns)
            named = named || base::p_equal_ignore_case(name, columns[i].name);
        if (named) out.origins[i] = columns[i].name;
    }
    return out;
}

catalog_name_t result_table_catalog_name(engine_t engine, const connection_database_t* database,
                                         std::string_view table_text, bool exact) {
    zevod::table_name_t name = zevod::split_table_name(table_text);
    if (!name.schema.empty() || ENGINES[engine].results_name_tables)
        return {zevod::schema_table_name(engine, name.schema, name.table), false};
    if (!database) return {};
    if (exact) return {bare_table_name(engine, database, name.table), false};
    catalog_name_t out;
    for (const zevod::table_t& table : database->tables) {
        if (!zevod::p_same_table_name(database->name_case, zevod::split_table_name(table.name).table, name.table))
            continue;
        if (!out.name.empty()) return {{}, true};
        out.name = table.name;
    }
    return out;
}

namespace {

const char* const NO_DATABASE =
    "The query ran in no database: pick one for the tab, or name the table's, to edit its rows.";

// Which references of the statement feed its rows, and whether each names the catalog table
// (steps that judge the statement's own reading of the table). Gives the refusal, or empty.
std::string check_references(engine_t engine, zevod::name_case_t name_case, const std::string& statement,
                             const zevod::sql_rules_t& rules, const query_result_t& result,
                             const connection_database_t& database, const zevod::table_t& catalog_table,
                             std::string_view alias) {
    std::vector<zevod::sql_table_reference_t> references = zevod::sql_table_references(statement, rules);
    std::vector<const zevod::sql_table_reference_t*> counted;
    for (const zevod::sql_table_reference_t& r : references) {
        if (!r.row_source) continue;
        switch (r.kind) {
            case sql_table_reference_kind_t::TABLE:
                counted.push_back(&r);
                break;
            case sql_table_reference_kind_t::VALUES:
                return base::message("The query reads rows from %, which isn't a table: rows can't be edited.",
                                     "a VALUES list");
            case sql_table_reference_kind_t::FUNCTION:
                return base::message("The query reads rows from %, which isn't a table: rows can't be edited.",
                                     base::message("%()", zevod::table_name_text(r.schema, r.table)));
            default:
                return base::message("The query reads rows from %, which isn't a table: rows can't be edited.",
                                     "a PIVOT");
        }
    }
    auto names_catalog_table = [&](const zevod::sql_table_reference_t& r, const zevod::table_t& table) {
        return reference_is_table(engine, name_case, r, result.database, database.name, table);
    };
    if (!alias.empty()) {
        for (const zevod::sql_table_reference_t* r : counted)
            if (zevod::p_same_table_name(name_case, r->alias, alias) && names_catalog_table(*r, catalog_table))
                return {};
        return base::message("The query doesn't read % as %: rows can't be edited.", catalog_table.name, alias);
    }
    std::string bare_name = zevod::split_definition_table(engine, catalog_table.name).table;
    bool found = false;
    bool any_bare = false;
    for (const zevod::sql_table_reference_t* r : counted) {
        bool hit = names_catalog_table(*r, catalog_table);
        bool bare = !hit && r->schema.empty() && ENGINES[engine].has_schemas &&
                    zevod::p_same_table_name(name_case, r->table, bare_name);
        if (hit || bare) {
            if (found) {
                if (bare || any_bare)
                    return base::message(
                        "The query may read % more than once, as a bare % may name it in the session's schema: "
                        "name the schema of each to edit rows.",
                        catalog_table.name, bare_name);
                return base::message("The query reads % more than once: rows can't be edited.",
                                     reference_table_name(engine, *r));
            }
            found = true;
            any_bare = bare;
            continue;
        }
        bool names_some_table = false;
        for (const zevod::table_t& table : database.tables)
            names_some_table = names_some_table || names_catalog_table(*r, table);
        if (!names_some_table)
            return base::message("The query reads %, which isn't a table in %: rows can't be edited.",
                                 reference_table_name(engine, *r), database.name);
    }
    return {};
}

}  // namespace

editable_table_t editable_result_table(query_session_t& session, const query_result_t& result) {
    editable_table_t out;
    auto refuse = [&](std::string reason) {
        out = {};
        out.reason = std::move(reason);
        return out;
    };
    connection_session_t* connection = find_connection(session.connection_id);
    if (!connection) return refuse("The connection is gone.");
    if (connection->ro) return refuse(base::message("%: rows can't be edited.", "Read-only connection"));
    if (connection->prod) return refuse("Production connection: rows can't be edited here.");
    if (result.session_state != 0 && result.session_id != session.session_id)
        return refuse(base::message(
            "The rows were read in a session that held %, which has ended: run the query again to edit them.",
            zevod::session_state_text(result.session_state)));
    engine_t engine = connection->engine;
    zevod::sql_rules_t rules = session_sql_rules(&session, *connection);
    std::string statement = result_statement(result, rules);
    if (statement.empty())
        return refuse("Rows can be edited in the results of SELECTs, not of a procedure or a batch that does more.");
    result_origins_t origins = result_column_origins(result, engine, rules);
    if (origins.table.empty()) return refuse("Rows can be edited when the columns come from one table, read once.");

    zevod::table_name_t split = zevod::split_table_name(origins.table);
    std::string database_name = !ENGINES[engine].has_schemas && !split.schema.empty() ? split.schema : result.database;
    std::vector<std::string> names;
    names.reserve(connection->catalog.size());
    for (const connection_database_t& d : connection->catalog) names.push_back(d.name);
    int64_t index = p_find_name(names, database_name, true);
    if (index < 0) {
        if (database_name.empty()) return refuse(NO_DATABASE);
        return refuse(base::message("% isn't one of the databases listed for %: choose it there to edit its rows.",
                                    database_name, connection->name));
    }
    connection_database_t& database = connection->catalog[(size_t)index];
    if (!database.tables_read) {
        request_table_list(*connection, &database, session.tab_id);
        if (database.reading) return refuse(base::message("Reading the tables of %…", database.name));
    }
    if (database_name.empty()) return refuse(NO_DATABASE);

    zevod::name_case_t name_case = p_database_name_case(connection, &database, engine);
    catalog_name_t catalog_name =
        result_table_catalog_name(engine, &database, origins.table, catalog_fits_result(&database, result));
    if (catalog_name.ambiguous)
        return refuse(base::message("There is a % in more than one schema: name its schema in the query to edit rows.",
                                    origins.table));
    std::vector<std::string> table_names;
    table_names.reserve(database.tables.size());
    for (const zevod::table_t& t : database.tables) table_names.push_back(t.name);
    int64_t table_index = p_find_name(table_names, catalog_name.name, !name_case.tables_exact);
    if (table_index < 0) return refuse(base::message("% isn't a table in %.", origins.table, database.name));
    const zevod::table_t& table = database.tables[(size_t)table_index];
    out.table = ENGINES[engine].has_schemas ? table.name : origins.table;

    std::string refused = check_references(engine, name_case, statement, rules, result, database, table, origins.alias);
    if (!refused.empty()) return refuse(std::move(refused));

    for (const zevod::column_t& column : table.columns) {
        if (!column.primary_key) continue;
        int64_t at = p_find_name(origins.origins, column.name, !name_case.columns_exact);
        if (at < 0) return refuse(base::message("Select the primary key (%) to edit rows.", column.name));
        if (is_single_precision(engine, result.result.columns[(size_t)at].type_name))
            return refuse(base::message(
                "% is a single-precision float key, which can't be matched exactly: rows can't be edited.",
                column.name));
        out.key_columns.push_back(at);
    }
    if (out.key_columns.empty())
        return refuse(base::message("% has no primary key: rows can't be edited.", table.name));
    out.origins = std::move(origins.origins);
    return out;
}

}  // namespace vornel
