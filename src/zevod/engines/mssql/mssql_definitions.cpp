// SQL Server's side of catalog reading (see mssql_definitions.h).
#include "zevod/engines/mssql/mssql_definitions.h"

#include <charconv>

#include "base/ascii.h"
#include "base/message.h"
#include "zevod/dialect.h"

namespace zevod {

namespace {

bool p_one_of(std::string_view type, std::initializer_list<std::string_view> types) {
    for (std::string_view t : types)
        if (base::p_equal_ignore_case(type, t)) return true;
    return false;
}

}  // namespace

std::string mssql_column_type_name(std::string_view type, std::string_view max_length, std::string_view precision,
                                   std::string_view scale) {
    std::string name(type);
    if (p_one_of(type, {"varchar", "char", "varbinary", "binary", "nvarchar", "nchar"})) {
        if (max_length == "-1") return name + "(max)";
        int64_t bytes = 0;
        auto [p, ec] = std::from_chars(max_length.data(), max_length.data() + max_length.size(), bytes);
        if (ec != std::errc() || p != max_length.data() + max_length.size()) return name;
        // nvarchar and nchar store two bytes per character.
        if (p_one_of(type, {"nvarchar", "nchar"})) bytes /= 2;
        return base::message("%(%)", name, bytes);
    }
    if (p_one_of(type, {"decimal", "numeric"})) return base::message("%(%,%)", name, precision, scale);
    if (p_one_of(type, {"datetime2", "time", "datetimeoffset"})) return base::message("%(%)", name, scale);
    return name;
}

table_definitions_t mssql_read_table_definitions(connection_t&, std::string_view, std::span<const std::string>) {
    table_definitions_t out;
    out.error = "Reading table definitions from SQL Server is not available yet.";
    return out;
}

namespace {

// %1 the table as a two-part name literal for OBJECT_ID.
constexpr std::string_view COLUMNS_SQL =
    "SELECT c.name AS [Name], ty.name AS [Type], c.max_length AS [Length (bytes)], c.precision AS [Precision], "
    "c.scale AS [Scale], CASE WHEN c.is_nullable = 1 THEN 'YES' ELSE 'NO' END AS [Nullable], d.definition AS "
    "[Default], CASE WHEN c.is_identity = 1 THEN 'YES' ELSE 'NO' END AS [Identity], cc.definition AS [Expression], "
    "c.collation_name AS [Collation] FROM sys.columns c JOIN sys.types ty ON ty.user_type_id = c.user_type_id LEFT "
    "JOIN sys.default_constraints d ON d.object_id = c.default_object_id LEFT JOIN sys.computed_columns cc ON "
    "cc.object_id = c.object_id AND cc.column_id = c.column_id WHERE c.object_id = OBJECT_ID(%1) ORDER BY "
    "c.column_id";

constexpr std::string_view INDEXES_SQL =
    "SELECT i.name AS [Name], i.type_desc AS [Type], CASE WHEN i.is_unique = 1 THEN 'YES' ELSE 'NO' END AS "
    "[Unique], CASE WHEN i.is_primary_key = 1 THEN 'YES' ELSE 'NO' END AS [Primary key], c.name AS [Column], "
    "ic.key_ordinal AS [Position], CASE WHEN ic.is_included_column = 1 THEN 'YES' ELSE 'NO' END AS [Included], CASE "
    "WHEN ic.is_descending_key = 1 THEN 'DESC' ELSE 'ASC' END AS [Order], i.filter_definition AS [Filter], CASE WHEN "
    "i.is_disabled = 1 THEN 'YES' ELSE 'NO' END AS [Disabled] FROM sys.indexes i JOIN sys.index_columns ic ON "
    "ic.object_id = i.object_id AND ic.index_id = i.index_id JOIN sys.columns c ON c.object_id = ic.object_id AND "
    "c.column_id = ic.column_id WHERE i.object_id = OBJECT_ID(%1) AND i.type > 0 ORDER BY i.is_primary_key DESC, "
    "i.name, ic.is_included_column, ic.key_ordinal, ic.index_column_id";

constexpr std::string_view CONSTRAINTS_SQL =
    "SELECT k.name AS [Name], k.type_desc AS [Type], c.name AS [Column], ic.key_ordinal AS [Position], NULL AS "
    "[Definition], NULL AS [Referenced table], NULL AS [Referenced column], NULL AS [On update], NULL AS [On delete], "
    "'NO' AS [Disabled] FROM sys.key_constraints k JOIN sys.index_columns ic ON ic.object_id = k.parent_object_id "
    "AND ic.index_id = k.unique_index_id JOIN sys.columns c ON c.object_id = ic.object_id AND c.column_id = "
    "ic.column_id WHERE k.parent_object_id = OBJECT_ID(%1) UNION ALL SELECT f.name, f.type_desc, c.name, "
    "fc.constraint_column_id, NULL, OBJECT_SCHEMA_NAME(f.referenced_object_id) + '.' + "
    "OBJECT_NAME(f.referenced_object_id), rc.name, f.update_referential_action_desc, "
    "f.delete_referential_action_desc, CASE WHEN f.is_disabled = 1 THEN 'YES' ELSE 'NO' END FROM sys.foreign_keys f "
    "JOIN sys.foreign_key_columns fc ON fc.constraint_object_id = f.object_id JOIN sys.columns c ON c.object_id = "
    "fc.parent_object_id AND c.column_id = fc.parent_column_id JOIN sys.columns rc ON rc.object_id = "
    "fc.referenced_object_id AND rc.column_id = fc.referenced_column_id WHERE f.parent_object_id = OBJECT_ID(%1) "
    "UNION ALL SELECT ch.name, ch.type_desc, c.name, NULL, ch.definition, NULL, NULL, NULL, NULL, CASE WHEN "
    "ch.is_disabled = 1 THEN 'YES' ELSE 'NO' END FROM sys.check_constraints ch LEFT JOIN sys.columns c ON "
    "c.object_id = ch.parent_object_id AND c.column_id = ch.parent_column_id WHERE ch.parent_object_id = "
    "OBJECT_ID(%1) UNION ALL SELECT d.name, d.type_desc, c.name, NULL, d.definition, NULL, NULL, NULL, NULL, 'NO' "
    "FROM sys.default_constraints d JOIN sys.columns c ON c.object_id = d.parent_object_id AND c.column_id = "
    "d.parent_column_id WHERE d.parent_object_id = OBJECT_ID(%1) ORDER BY [Type], [Name], [Position]";

}  // namespace

std::string mssql_table_info_sql(engine_t engine, std::string_view schema, std::string_view table, int64_t section) {
    std::string_view text = section == 0 ? COLUMNS_SQL : section == 1 ? INDEXES_SQL : CONSTRAINTS_SQL;
    std::string two_part = quote_name(engine, schema) + "." + quote_name(engine, table);
    return base::message(text, quote_string(engine, two_part));
}

}  // namespace zevod
