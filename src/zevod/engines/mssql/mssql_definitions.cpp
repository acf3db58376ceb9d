// SQL Server's side of catalog reading (see mssql_definitions.h).
#include "zevod/engines/mssql/mssql_definitions.h"

#include <charconv>

#include "base/ascii.h"
#include "base/message.h"
#include "zevod/connection.h"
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

//============================================================================================
// Table definitions
//============================================================================================
// SQL Server keeps no CREATE TABLE text, so the statement is assembled from the catalog views:
// the columns with their types, collations other than the database's, identity, computed
// expressions, NULL or NOT NULL and named defaults; then the primary key, unique, foreign-key and
// check constraints; then, as rows of their own, the indexes no constraint owns and the triggers.
// The names asked for travel as parameters of sp_executesql, never inside the statement. These
// texts follow the documented catalog views but have not yet run against a real server: only the
// scripted TDS peer of the tests has answered them.

namespace {

// %1 the wanted tables (target, schema, name). The text is the statement sp_executesql runs with
// @database and the @s<n>, @t<n> pairs. Names from the catalog carry its collation and literals
// the database's; every text column is put in the database's so the branches of a UNION agree.
constexpr std::string_view DEFINITIONS_SQL =
    "WITH wanted(target, sname, tname) AS (%1), t AS (SELECT w.target, s.name AS sname, o.name AS tname, "
    "o.object_id FROM wanted w JOIN sys.schemas s ON s.name = w.sname JOIN sys.tables o ON o.schema_id = "
    "s.schema_id AND o.name = w.tname), d AS ("
    // The CREATE TABLE: columns, then constraints.
    "SELECT t.target, t.sname, t.tname, 0 AS part, 0 AS seq, CAST(N'CREATE TABLE ' + QUOTENAME(t.sname) + N'.' + "
    "QUOTENAME(t.tname) + N' (' + NCHAR(10) + (SELECT STRING_AGG(CAST(N'    ' + QUOTENAME(c.name) + N' ' + CASE "
    "WHEN cc.definition IS NOT NULL THEN N'AS ' + cc.definition + CASE WHEN cc.is_persisted = 1 THEN N' PERSISTED' "
    "ELSE N'' END ELSE CASE WHEN ty.is_user_defined = 1 THEN QUOTENAME(SCHEMA_NAME(ty.schema_id)) + N'.' + "
    "QUOTENAME(ty.name) ELSE ty.name END + CASE WHEN ty.is_user_defined = 1 THEN N'' WHEN ty.name IN (N'varchar', "
    "N'char', N'varbinary', N'binary') THEN N'(' + CASE WHEN c.max_length = -1 THEN N'max' ELSE CAST(c.max_length AS "
    "nvarchar(11)) END + N')' WHEN ty.name IN (N'nvarchar', N'nchar') THEN N'(' + CASE WHEN c.max_length = -1 THEN "
    "N'max' ELSE CAST(c.max_length / 2 AS nvarchar(11)) END + N')' WHEN ty.name IN (N'decimal', N'numeric') THEN "
    "N'(' + CAST(c.precision AS nvarchar(11)) + N',' + CAST(c.scale AS nvarchar(11)) + N')' WHEN ty.name IN "
    "(N'datetime2', N'time', N'datetimeoffset') THEN N'(' + CAST(c.scale AS nvarchar(11)) + N')' ELSE N'' END + "
    "CASE WHEN c.collation_name IS NOT NULL AND c.collation_name <> CAST(DATABASEPROPERTYEX(DB_NAME(), "
    "'Collation') AS sysname) THEN N' COLLATE ' + c.collation_name ELSE N'' END + CASE WHEN c.is_identity = 1 THEN "
    "N' IDENTITY(' + CAST(ic.seed_value AS nvarchar(40)) + N',' + CAST(ic.increment_value AS nvarchar(40)) + N')' "
    "ELSE N'' END + CASE WHEN c.is_nullable = 1 THEN N' NULL' ELSE N' NOT NULL' END + CASE WHEN dc.definition IS "
    "NOT NULL THEN N' CONSTRAINT ' + QUOTENAME(dc.name) + N' DEFAULT ' + dc.definition ELSE N'' END END AS "
    "nvarchar(max)), N',' + NCHAR(10)) WITHIN GROUP (ORDER BY c.column_id) FROM sys.columns c JOIN sys.types ty ON "
    "ty.user_type_id = c.user_type_id LEFT JOIN sys.computed_columns cc ON cc.object_id = c.object_id AND "
    "cc.column_id = c.column_id LEFT JOIN sys.identity_columns ic ON ic.object_id = c.object_id AND ic.column_id = "
    "c.column_id LEFT JOIN sys.default_constraints dc ON dc.object_id = c.default_object_id WHERE c.object_id = "
    "t.object_id) + ISNULL((SELECT STRING_AGG(CAST(N',' + NCHAR(10) + N'    CONSTRAINT ' + QUOTENAME(k.name) + CASE "
    "WHEN k.type = 'PK' THEN N' PRIMARY KEY ' ELSE N' UNIQUE ' END + i.type_desc + N' (' + (SELECT "
    "STRING_AGG(CAST(QUOTENAME(kc.name) + CASE WHEN x.is_descending_key = 1 THEN N' DESC' ELSE N' ASC' END AS "
    "nvarchar(max)), N', ') WITHIN GROUP (ORDER BY x.key_ordinal) FROM sys.index_columns x JOIN sys.columns kc ON "
    "kc.object_id = x.object_id AND kc.column_id = x.column_id WHERE x.object_id = i.object_id AND x.index_id = "
    "i.index_id AND x.key_ordinal > 0) + N')' AS nvarchar(max)), N'') WITHIN GROUP (ORDER BY CASE WHEN k.type = "
    "'PK' THEN 0 ELSE 1 END, k.name) FROM sys.key_constraints k JOIN sys.indexes i ON i.object_id = "
    "k.parent_object_id AND i.index_id = k.unique_index_id WHERE k.parent_object_id = t.object_id), N'') + "
    "ISNULL((SELECT STRING_AGG(CAST(N',' + NCHAR(10) + N'    CONSTRAINT ' + QUOTENAME(f.name) + N' FOREIGN KEY (' + "
    "(SELECT STRING_AGG(CAST(QUOTENAME(pc.name) AS nvarchar(max)), N', ') WITHIN GROUP (ORDER BY "
    "fc.constraint_column_id) FROM sys.foreign_key_columns fc JOIN sys.columns pc ON pc.object_id = "
    "fc.parent_object_id AND pc.column_id = fc.parent_column_id WHERE fc.constraint_object_id = f.object_id) + N') "
    "REFERENCES ' + QUOTENAME(OBJECT_SCHEMA_NAME(f.referenced_object_id)) + N'.' + "
    "QUOTENAME(OBJECT_NAME(f.referenced_object_id)) + N' (' + (SELECT STRING_AGG(CAST(QUOTENAME(rc.name) AS "
    "nvarchar(max)), N', ') WITHIN GROUP (ORDER BY fc.constraint_column_id) FROM sys.foreign_key_columns fc JOIN "
    "sys.columns rc ON rc.object_id = fc.referenced_object_id AND rc.column_id = fc.referenced_column_id WHERE "
    "fc.constraint_object_id = f.object_id) + N')' + CASE f.delete_referential_action WHEN 1 THEN N' ON DELETE "
    "CASCADE' WHEN 2 THEN N' ON DELETE SET NULL' WHEN 3 THEN N' ON DELETE SET DEFAULT' ELSE N'' END + CASE "
    "f.update_referential_action WHEN 1 THEN N' ON UPDATE CASCADE' WHEN 2 THEN N' ON UPDATE SET NULL' WHEN 3 THEN "
    "N' ON UPDATE SET DEFAULT' ELSE N'' END AS nvarchar(max)), N'') WITHIN GROUP (ORDER BY f.name) FROM "
    "sys.foreign_keys f WHERE f.parent_object_id = t.object_id), N'') + ISNULL((SELECT STRING_AGG(CAST(N',' + "
    "NCHAR(10) + N'    CONSTRAINT ' + QUOTENAME(ch.name) + N' CHECK ' + ch.definition AS nvarchar(max)), N'') WITHIN "
    "GROUP (ORDER BY ch.name) FROM sys.check_constraints ch WHERE ch.parent_object_id = t.object_id), N'') + "
    "NCHAR(10) + N')' AS nvarchar(max)) COLLATE DATABASE_DEFAULT AS def FROM t UNION ALL "
    // Indexes no constraint owns (the row and column stores a CREATE INDEX can write back).
    "SELECT t.target, t.sname, t.tname, 1, i.index_id, CAST(N'CREATE ' + CASE WHEN i.is_unique = 1 THEN N'UNIQUE ' "
    "ELSE N'' END + i.type_desc + N' INDEX ' + QUOTENAME(i.name) + N' ON ' + QUOTENAME(t.sname) + N'.' + "
    "QUOTENAME(t.tname) + N' (' + (SELECT STRING_AGG(CAST(QUOTENAME(kc.name) + CASE WHEN x.is_descending_key = 1 "
    "THEN N' DESC' ELSE N' ASC' END AS nvarchar(max)), N', ') WITHIN GROUP (ORDER BY x.key_ordinal) FROM "
    "sys.index_columns x JOIN sys.columns kc ON kc.object_id = x.object_id AND kc.column_id = x.column_id WHERE "
    "x.object_id = i.object_id AND x.index_id = i.index_id AND x.key_ordinal > 0) + N')' + ISNULL(N' INCLUDE (' + "
    "(SELECT STRING_AGG(CAST(QUOTENAME(kc.name) AS nvarchar(max)), N', ') WITHIN GROUP (ORDER BY x.index_column_id) "
    "FROM sys.index_columns x JOIN sys.columns kc ON kc.object_id = x.object_id AND kc.column_id = x.column_id WHERE "
    "x.object_id = i.object_id AND x.index_id = i.index_id AND x.is_included_column = 1) + N')', N'') + ISNULL(N' "
    "WHERE ' + i.filter_definition, N'') AS nvarchar(max)) COLLATE DATABASE_DEFAULT FROM t JOIN sys.indexes i ON "
    "i.object_id = t.object_id WHERE i.type IN (1, 2) AND i.is_primary_key = 0 AND i.is_unique_constraint = 0 "
    "UNION ALL "
    // Triggers, as the server keeps their text.
    "SELECT t.target, t.sname, t.tname, 2, tr.object_id, CAST(OBJECT_DEFINITION(tr.object_id) AS nvarchar(max)) "
    "COLLATE DATABASE_DEFAULT FROM t JOIN sys.triggers tr ON tr.parent_id = t.object_id) "
    "SELECT [Target], [Schema], [Table], [Definition], [Error] FROM (SELECT target AS [Target], sname COLLATE "
    "DATABASE_DEFAULT AS [Schema], tname COLLATE DATABASE_DEFAULT AS [Table], def AS [Definition], CAST(NULL AS "
    "nvarchar(max)) AS [Error], part, seq FROM d WHERE DB_NAME() = @database UNION ALL SELECT -1, NULL, NULL, NULL, "
    "N'The connection is on database ' + DB_NAME() + N', not on ' + @database + N'.', 0, 0 WHERE DB_NAME() <> "
    "@database) x ORDER BY [Target], part, seq";

// Every user table, numbered in schema and name order.
constexpr std::string_view ALL_TABLES_SQL =
    "SELECT CAST(ROW_NUMBER() OVER (ORDER BY s.name, o.name) - 1 AS int), s.name, o.name FROM sys.tables o JOIN "
    "sys.schemas s ON s.schema_id = o.schema_id WHERE o.is_ms_shipped = 0";

}  // namespace

std::string mssql_table_definitions_sql(engine_t engine, std::string_view database,
                                        std::span<const std::string> table_names) {
    std::string wanted, declared = "@database nvarchar(max)";
    std::string values = "@database = " + quote_string(engine, database);
    if (table_names.empty()) wanted = std::string(ALL_TABLES_SQL);
    for (size_t i = 0; i < table_names.size(); i++) {
        table_name_t name = split_definition_table(engine, table_names[i]);
        wanted += base::message("%1SELECT %2, @s%2, @t%2", i ? " UNION ALL " : "", (int64_t)i);
        declared += base::message(", @s%1 nvarchar(max), @t%1 nvarchar(max)", (int64_t)i);
        values += base::message(", @s%1 = %2, @t%1 = %3", (int64_t)i, quote_string(engine, name.schema),
                                quote_string(engine, name.table));
    }
    std::string statement = base::message(DEFINITIONS_SQL, wanted);
    return base::message("EXEC sp_executesql %, %, %", quote_string(engine, statement), quote_string(engine, declared),
                         values);
}

table_definitions_t mssql_read_table_definitions(connection_t& connection, std::string_view database,
                                                 std::span<const std::string> table_names) {
    // A read of the catalog: raw_query, so following the session doesn't take the dynamic SQL
    // for state of the session's own.
    result_t result = raw_query(connection, mssql_table_definitions_sql(connection.engine, database, table_names), 0,
                                nullptr, nullptr, 0);
    table_definitions_t out = table_definitions_from_rows(connection.engine, result, table_names);
    free_result(result);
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
