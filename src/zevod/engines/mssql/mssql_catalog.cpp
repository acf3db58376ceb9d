// The SQL Server catalog batch (see mssql_catalog.h). The model holds the primary key, unique
// constraints, unique indexes without a filter or filtered to "key column IS NOT NULL" for every
// key column (the form a unique key over nullable columns takes), and plain nonclustered indexes;
// every index over plain ascending key columns without included columns. A column covered by any
// other index is flagged, because such an index blocks changing or dropping the column.
#include "zevod/engines/mssql/mssql_catalog.h"

#include <string>

namespace zevod {
namespace {

// The index `i` has only ascending key columns and no included ones.
const std::string PLAIN_PARTS =
    "NOT EXISTS (SELECT 1 FROM sys.index_columns p WHERE p.object_id = i.object_id AND p.index_id = i.index_id AND "
    "(p.is_descending_key = 1 OR p.is_included_column = 1))";

// The unique index `i` is filtered to exactly "[key] IS NOT NULL" for each key column, as stored.
const std::string NOT_NULL_FILTER =
    "i.filter_definition = (SELECT '(' + STRING_AGG(CAST(QUOTENAME(fc.name) + ' IS NOT NULL' AS nvarchar(max)), "
    "' AND ') WITHIN GROUP (ORDER BY f.key_ordinal) + ')' FROM sys.index_columns f JOIN sys.columns fc ON "
    "fc.object_id = f.object_id AND fc.column_id = f.column_id WHERE f.object_id = i.object_id AND f.index_id = "
    "i.index_id AND f.key_ordinal > 0)";

// The index `i` is one the model holds (as a key or as an index).
const std::string HELD_INDEX = "(i.is_primary_key = 1 OR i.is_unique_constraint = 1 OR (i.type IN (1, 2) AND " +
                               PLAIN_PARTS + " AND ((i.is_unique = 1 AND (i.has_filter = 0 OR " + NOT_NULL_FILTER +
                               ")) OR (i.is_unique = 0 AND i.type = 2 AND i.has_filter = 0))))";

}  // namespace

catalog_batch_t mssql_catalog_queries() {
    catalog_batch_t b;
    b.tables_sql =
        "SELECT s.name, t.name, COALESCE((SELECT SUM(p.rows) FROM sys.partitions p WHERE p.object_id = t.object_id "
        "AND p.index_id IN (0, 1)), -1) FROM sys.tables t JOIN sys.schemas s ON s.schema_id = t.schema_id WHERE "
        "t.is_ms_shipped = 0 ORDER BY s.name, t.name";
    b.columns_sql =
        "SELECT s.name, t.name, c.name, ty.name, CAST(c.max_length AS varchar(11)), CAST(c.precision AS "
        "varchar(11)), CAST(c.scale AS varchar(11)), CASE WHEN c.is_nullable = 1 THEN 1 ELSE 0 END, CASE WHEN "
        "c.is_identity = 1 THEN 1 ELSE 0 END, '', COALESCE('DEFAULT ' + d.definition, ''), "
        "COALESCE(c.collation_name, ''), COALESCE(d.name, ''), CASE WHEN EXISTS (SELECT 1 FROM sys.index_columns ic "
        "JOIN sys.indexes i ON i.object_id = ic.object_id AND i.index_id = ic.index_id WHERE ic.object_id = "
        "c.object_id AND ic.column_id = c.column_id AND NOT " +
        HELD_INDEX +
        ") THEN 1 ELSE 0 END, CASE WHEN cc.definition IS NULL THEN '' ELSE 'AS ' + cc.definition + CASE WHEN "
        "cc.is_persisted = 1 THEN ' PERSISTED' ELSE '' END END FROM sys.columns c JOIN sys.tables t ON t.object_id = "
        "c.object_id JOIN sys.schemas s ON s.schema_id = t.schema_id JOIN sys.types ty ON ty.user_type_id = "
        "c.user_type_id LEFT JOIN sys.default_constraints d ON d.object_id = c.default_object_id LEFT JOIN "
        "sys.computed_columns cc ON cc.object_id = c.object_id AND cc.column_id = c.column_id WHERE t.is_ms_shipped "
        "= 0 ORDER BY s.name, t.name, c.column_id";
    b.keys_sql =
        "SELECT s.name, t.name, c.name, CASE WHEN i.is_primary_key = 1 THEN 1 ELSE 0 END, (SELECT COUNT(*) FROM "
        "sys.index_columns k WHERE k.object_id = i.object_id AND k.index_id = i.index_id AND k.key_ordinal > 0), "
        "i.name, ic.key_ordinal, CASE WHEN i.is_primary_key = 0 AND i.is_unique_constraint = 0 AND i.has_filter = 1 "
        "THEN 1 ELSE 0 END, CASE WHEN i.is_primary_key = 0 AND i.is_unique_constraint = 0 AND i.has_filter = 0 THEN "
        "1 ELSE 0 END FROM sys.indexes i JOIN sys.index_columns ic ON ic.object_id = i.object_id AND ic.index_id = "
        "i.index_id JOIN sys.columns c ON c.object_id = ic.object_id AND c.column_id = ic.column_id JOIN sys.tables t "
        "ON t.object_id = i.object_id JOIN sys.schemas s ON s.schema_id = t.schema_id WHERE t.is_ms_shipped = 0 AND "
        "i.is_unique = 1 AND ic.key_ordinal > 0 AND " +
        HELD_INDEX + " ORDER BY s.name, t.name, i.name, ic.key_ordinal";
    b.foreign_keys_sql =
        "SELECT s.name, t.name, c.name, rs.name, rt.name, rc.name, fk.name, fk.delete_referential_action_desc, "
        "fk.update_referential_action_desc FROM sys.foreign_keys fk JOIN sys.foreign_key_columns fkc ON "
        "fkc.constraint_object_id = fk.object_id JOIN sys.tables t ON t.object_id = fk.parent_object_id JOIN "
        "sys.schemas s ON s.schema_id = t.schema_id JOIN sys.columns c ON c.object_id = fkc.parent_object_id AND "
        "c.column_id = fkc.parent_column_id JOIN sys.tables rt ON rt.object_id = fk.referenced_object_id JOIN "
        "sys.schemas rs ON rs.schema_id = rt.schema_id JOIN sys.columns rc ON rc.object_id = "
        "fkc.referenced_object_id AND rc.column_id = fkc.referenced_column_id WHERE t.is_ms_shipped = 0 ORDER BY "
        "s.name, t.name, fk.name, fkc.constraint_column_id";
    // Bit 1 of a collation's comparison style: case is ignored.
    b.name_case_sql =
        "SELECT CASE WHEN CAST(COLLATIONPROPERTY(c.collation_name, 'ComparisonStyle') AS int) & 1 = 0 THEN 1 ELSE 0 "
        "END, CASE WHEN CAST(COLLATIONPROPERTY(c.collation_name, 'ComparisonStyle') AS int) & 1 = 0 THEN 1 ELSE 0 "
        "END FROM sys.all_columns c WHERE c.object_id = OBJECT_ID('sys.objects') AND c.name = 'name'";
    b.functions_sql = "SELECT '', '' WHERE 1 = 0";
    b.indexes_sql =
        "SELECT s.name, t.name, c.name, i.name, ic.key_ordinal, (SELECT COUNT(*) FROM sys.index_columns k WHERE "
        "k.object_id = i.object_id AND k.index_id = i.index_id AND k.key_ordinal > 0) FROM sys.indexes i JOIN "
        "sys.index_columns ic ON ic.object_id = i.object_id AND ic.index_id = i.index_id JOIN sys.columns c ON "
        "c.object_id = ic.object_id AND c.column_id = ic.column_id JOIN sys.tables t ON t.object_id = i.object_id "
        "JOIN sys.schemas s ON s.schema_id = t.schema_id WHERE t.is_ms_shipped = 0 AND i.is_unique = 0 AND "
        "ic.key_ordinal > 0 AND " +
        HELD_INDEX + " ORDER BY s.name, t.name, i.name, ic.key_ordinal";
    return b;
}

}  // namespace zevod
