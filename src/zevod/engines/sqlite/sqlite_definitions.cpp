// SQLite's table definitions and table-info SQL (see sqlite_definitions.h). A table's rows come
// in the order its CREATE TABLE first, then its indexes and triggers as they were made.
#include "zevod/engines/sqlite/sqlite_definitions.h"

#include "base/message.h"
#include "zevod/dialect.h"

namespace zevod {

namespace {

// The rows of sqlite_schema that belong to the tables in `wanted` (columns target, name), in the
// definitions row format.
constexpr std::string_view DEFINITIONS_SQL =
    "WITH wanted(target, name) AS (%1) SELECT w.target AS \"Target\", %2 AS \"Schema\", s.tbl_name AS \"Table\", "
    "s.sql AS \"Definition\", NULL AS \"Error\" FROM wanted w JOIN %3.sqlite_schema s ON s.tbl_name = w.name "
    "COLLATE NOCASE AND s.type IN ('table', 'index', 'trigger') AND s.sql IS NOT NULL ORDER BY w.target, "
    "CASE WHEN s.type = 'table' THEN 0 ELSE 1 END, s.rowid";

// Every user table of the schema, numbered in name order.
constexpr std::string_view ALL_TABLES_SQL =
    "SELECT row_number() OVER (ORDER BY name) - 1, name FROM %1.sqlite_schema WHERE type = 'table' AND name NOT "
    "LIKE 'sqlite\\_%%' ESCAPE '\\'";

}  // namespace

table_definitions_t sqlite_read_table_definitions(connection_t& connection, std::string_view database,
                                                  std::span<const std::string> table_names) {
    engine_t engine = connection.engine;
    std::string schema = database.empty() ? std::string("main") : std::string(database);
    std::string wanted;
    if (table_names.empty()) {
        wanted = base::message(ALL_TABLES_SQL, quote_name(engine, schema));
    } else {
        for (size_t i = 0; i < table_names.size(); i++) {
            table_name_t name = split_definition_table(engine, table_names[i]);
            wanted += base::message(i ? ", (%, %)" : "VALUES (%, %)", (int64_t)i, quote_string(engine, name.table));
        }
    }
    std::string sql = base::message(DEFINITIONS_SQL, wanted, quote_string(engine, schema), quote_name(engine, schema));
    return query_table_definitions(connection, sql, table_names);
}

namespace {

constexpr std::string_view COLUMNS_SQL =
    "SELECT name AS \"Name\", type AS \"Type\", CASE WHEN \"notnull\" = 0 THEN 'YES' ELSE 'NO' END AS "
    "\"Nullable\", dflt_value AS \"Default\", pk AS \"Primary key\", CASE hidden WHEN 2 THEN 'VIRTUAL' WHEN 3 "
    "THEN 'STORED' ELSE '' END AS \"Generated\" FROM pragma_table_xinfo(%1, %2) WHERE hidden <> 1 ORDER BY cid";

constexpr std::string_view INDEXES_SQL =
    "SELECT il.name AS \"Name\", CASE il.origin WHEN 'pk' THEN 'PRIMARY KEY' WHEN 'u' THEN 'UNIQUE' ELSE 'INDEX' "
    "END AS \"Type\", CASE WHEN il.\"unique\" = 1 THEN 'YES' ELSE 'NO' END AS \"Unique\", ix.seqno + 1 AS "
    "\"Position\", ix.name AS \"Column\", CASE WHEN ix.\"desc\" = 1 THEN 'DESC' ELSE 'ASC' END AS \"Order\", "
    "ix.coll AS \"Collation\", CASE WHEN il.partial = 1 THEN 'YES' ELSE 'NO' END AS \"Partial\" FROM "
    "pragma_index_list(%1, %2) il JOIN pragma_index_xinfo(il.name, %2) ix WHERE ix.key = 1 ORDER BY il.seq DESC, "
    "ix.seqno";

constexpr std::string_view CONSTRAINTS_SQL =
    "SELECT \"Type\", \"Column\", \"Position\", \"Referenced table\", \"Referenced column\", \"On update\", \"On "
    "delete\" FROM (SELECT 0 AS o1, 0 AS o2, 'PRIMARY KEY' AS \"Type\", name AS \"Column\", pk AS \"Position\", NULL "
    "AS \"Referenced table\", NULL AS \"Referenced column\", NULL AS \"On update\", NULL AS \"On delete\" FROM "
    "pragma_table_info(%1, %2) WHERE pk > 0 UNION ALL SELECT 1, il.seq, 'UNIQUE', ix.name, ix.seqno + 1, NULL, "
    "NULL, NULL, NULL FROM pragma_index_list(%1, %2) il JOIN pragma_index_info(il.name, %2) ix WHERE il.origin = "
    "'u' UNION ALL SELECT 2, f.id, 'FOREIGN KEY', f.\"from\", f.seq + 1, f.\"table\", f.\"to\", f.on_update, "
    "f.on_delete FROM pragma_foreign_key_list(%1, %2) f) ORDER BY o1, o2, \"Position\"";

}  // namespace

std::string sqlite_table_info_sql(engine_t engine, std::string_view schema, std::string_view table, int64_t section) {
    std::string_view text = section == 0 ? COLUMNS_SQL : section == 1 ? INDEXES_SQL : CONSTRAINTS_SQL;
    return base::message(text, quote_string(engine, table), quote_string(engine, schema.empty() ? "main" : schema));
}

}  // namespace zevod
