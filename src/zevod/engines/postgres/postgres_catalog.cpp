// The PostgreSQL catalog batch (see postgres_catalog.h). Each text reads ordinary and partitioned
// tables (not partitions) of the user's schemas. Columns give the information-schema data type,
// its sizes and the underlying type name (with its schema where the search path doesn't reach it:
// the server's own rule for naming a type), from which the type text is built; identity and serial
// columns count as auto-increment. Indexes and unique indexes are those the model can hold: over
// plain columns, ascending, without a predicate, and (unique ones) not the index of a constraint.
// The other indexes follow among the indexes, flagged as not held, one row per column they use
// (in a key, an expression or the predicate; the server drops such an index with any of them).
// An interval's precision, where the column names one, comes as a time's does: the low 16 bits of
// its modifier, all ones where it names none. (Its fields, "day to second", have no place in the
// schema text's types and are not read.)
#include "zevod/engines/postgres/postgres_catalog.h"

#include "base/message.h"
#include "zevod/connection.h"
#include "zevod/result.h"

namespace zevod {
namespace {

// The user's schemas, for a namespace row `n`.
constexpr std::string_view USER_SCHEMAS =
    "n.nspname NOT IN ('pg_catalog', 'information_schema') AND n.nspname NOT LIKE 'pg\\_toast%' AND n.nspname NOT "
    "LIKE 'pg\\_temp\\_%'";

// The tables of the catalog, for a class row `c` and its namespace `n`.
constexpr std::string_view USER_TABLES = "c.relkind IN ('r', 'p') AND NOT c.relispartition";

// An index `i` the model can hold: plain columns only, every key part ascending, no predicate.
constexpr std::string_view HELD_INDEX =
    "i.indexprs IS NULL AND i.indpred IS NULL AND (SELECT bool_and(o = 0) "
    "FROM unnest(i.indoption::int2[]) o) AND (SELECT amname FROM pg_catalog.pg_am WHERE oid = ic.relam) = 'btree'";

// The text with each "{expression}" (a name or a text that may hold one) as the expression, or,
// with `as_bytes`, as the hex of the bytes the database holds, named POSTGRES_CATALOG_HEX.
std::string names_out(std::string_view text, bool as_bytes) {
    std::string out;
    out.reserve(text.size() * 2);
    for (size_t at = 0; at < text.size();) {
        size_t open = text.find('{', at);
        if (open == std::string_view::npos) {
            out.append(text.substr(at));
            break;
        }
        size_t close = text.find('}', open);
        out.append(text.substr(at, open - at));
        std::string_view expression = text.substr(open + 1, close - open - 1);
        if (as_bytes)
            out += base::message("pg_catalog.encode(pg_catalog.convert_to(%, 'SQL_ASCII'), 'hex') AS %", expression,
                                 POSTGRES_CATALOG_HEX);
        else
            out.append(expression);
        at = close + 1;
    }
    return out;
}

}  // namespace

catalog_batch_t postgres_catalog_queries(bool names_as_bytes) {
    catalog_batch_t b;
    b.tables_sql = names_out(
        base::message(
            "SELECT {n.nspname}, {c.relname}, CASE WHEN c.reltuples < 0 THEN -1 ELSE c.reltuples::bigint END FROM "
            "pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace WHERE %1 AND %2 ORDER BY "
            "1, 2",
            USER_SCHEMAS, USER_TABLES),
        names_as_bytes);
    b.columns_sql = names_out(
        base::message(
            "SELECT {col.table_schema}, {col.table_name}, {col.column_name}, {col.data_type}, "
            "COALESCE(col.character_maximum_length::text, ''), COALESCE(col.numeric_precision::text, CASE WHEN "
            "a.atttypmod >= 0 AND "
            "col.data_type LIKE 'time%%' THEN col.datetime_precision::text WHEN a.atttypmod >= 0 AND col.data_type = "
            "'interval' AND a.atttypmod & 65535 <> 65535 THEN (a.atttypmod & 65535)::text END, ''), "
            "COALESCE(col.numeric_scale::text, ''), CASE WHEN col.is_nullable = 'YES' THEN 1 ELSE 0 END, CASE WHEN "
            "col.is_identity = 'YES' OR col.column_default LIKE 'nextval(%%' THEN 1 ELSE 0 END, {col.udt_name}, '', "
            "'', '', "
            "0, {CASE WHEN col.is_generated = 'ALWAYS' THEN 'GENERATED ALWAYS AS (' || col.generation_expression || ') "
            "STORED' ELSE '' END}, {CASE WHEN col.data_type IN ('USER-DEFINED', 'ARRAY') AND NOT "
            "pg_catalog.pg_type_is_visible(a.atttypid) THEN col.udt_schema ELSE '' END} FROM "
            "information_schema.columns col "
            "JOIN pg_catalog.pg_namespace n ON n.nspname = col.table_schema JOIN pg_catalog.pg_class c ON "
            "c.relnamespace "
            "= n.oid AND c.relname = col.table_name JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid AND a.attname "
            "= "
            "col.column_name WHERE %1 AND %2 ORDER BY 1, 2, col.ordinal_position",
            USER_SCHEMAS, USER_TABLES),
        names_as_bytes);
    b.keys_sql = names_out(
        base::message(
            "SELECT {n.nspname}, {c.relname}, {a.attname}, CASE WHEN k.contype = 'p' THEN 1 ELSE 0 END, "
            "cardinality(k.conkey), {k.conname}, x.place, 0, 0 FROM pg_catalog.pg_constraint k JOIN "
            "pg_catalog.pg_class c "
            "ON c.oid = k.conrelid JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace CROSS JOIN LATERAL "
            "unnest(k.conkey) WITH ORDINALITY AS x(attnum, place) JOIN pg_catalog.pg_attribute a ON a.attrelid = "
            "k.conrelid AND a.attnum = x.attnum WHERE k.contype IN ('p', 'u') AND %1 AND %2 "
            "UNION ALL "
            "SELECT {n.nspname}, {c.relname}, {a.attname}, 0, i.indnkeyatts, {ic.relname}, x.place, 0, 1 FROM "
            "pg_catalog.pg_index i JOIN pg_catalog.pg_class ic ON ic.oid = i.indexrelid JOIN pg_catalog.pg_class c ON "
            "c.oid = i.indrelid JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace CROSS JOIN LATERAL "
            "unnest(i.indkey::int2[]) WITH ORDINALITY AS x(attnum, place) JOIN pg_catalog.pg_attribute a ON a.attrelid "
            "= "
            "i.indrelid AND a.attnum = x.attnum WHERE i.indisunique AND x.place <= i.indnkeyatts AND NOT EXISTS "
            "(SELECT 1 "
            "FROM pg_catalog.pg_constraint k WHERE k.conindid = i.indexrelid AND k.contype IN ('p', 'u', 'x')) AND %3 "
            "AND "
            "%1 AND %2 ORDER BY 1, 2, 6, 7",
            USER_SCHEMAS, USER_TABLES, HELD_INDEX),
        names_as_bytes);
    b.foreign_keys_sql = names_out(
        base::message(
            "SELECT {n.nspname}, {c.relname}, {a.attname}, {rn.nspname}, {rc.relname}, {ra.attname}, {k.conname}, "
            "k.confdeltype, "
            "k.confupdtype FROM pg_catalog.pg_constraint k JOIN pg_catalog.pg_class c ON c.oid = k.conrelid JOIN "
            "pg_catalog.pg_namespace n ON n.oid = c.relnamespace JOIN pg_catalog.pg_class rc ON rc.oid = k.confrelid "
            "JOIN pg_catalog.pg_namespace rn ON rn.oid = rc.relnamespace CROSS JOIN LATERAL unnest(k.conkey, "
            "k.confkey) "
            "WITH ORDINALITY AS x(attnum, refnum, place) JOIN pg_catalog.pg_attribute a ON a.attrelid = k.conrelid AND "
            "a.attnum = x.attnum JOIN pg_catalog.pg_attribute ra ON ra.attrelid = k.confrelid AND ra.attnum = x.refnum "
            "WHERE k.contype = 'f' AND %1 AND %2 ORDER BY 1, 2, 7, x.place",
            USER_SCHEMAS, USER_TABLES),
        names_as_bytes);
    b.name_case_sql = "SELECT 1, 1";
    b.functions_sql = "SELECT ''::text, ''::text WHERE false";
    b.indexes_sql = names_out(
        base::message(
            "SELECT {n.nspname}, {c.relname}, {a.attname}, {ic.relname}, x.place, i.indnkeyatts, 1 FROM "
            "pg_catalog.pg_index i "
            "JOIN pg_catalog.pg_class ic ON ic.oid = i.indexrelid JOIN pg_catalog.pg_class c ON c.oid = i.indrelid "
            "JOIN "
            "pg_catalog.pg_namespace n ON n.oid = c.relnamespace CROSS JOIN LATERAL unnest(i.indkey::int2[]) WITH "
            "ORDINALITY AS x(attnum, place) JOIN pg_catalog.pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = "
            "x.attnum WHERE NOT i.indisunique AND x.place <= i.indnkeyatts AND %3 AND %1 AND %2 "
            "UNION ALL "
            "SELECT {n.nspname}, {c.relname}, {a.attname}, {ic.relname}, a.attnum, 0, 0 FROM pg_catalog.pg_index i "
            "JOIN "
            "pg_catalog.pg_class ic ON ic.oid = i.indexrelid JOIN pg_catalog.pg_class c ON c.oid = i.indrelid JOIN "
            "pg_catalog.pg_namespace n ON n.oid = c.relnamespace JOIN pg_catalog.pg_attribute a ON a.attrelid = "
            "i.indrelid AND a.attnum > 0 AND NOT a.attisdropped AND (a.attnum = ANY (i.indkey::int2[]) OR EXISTS "
            "(SELECT 1 FROM pg_catalog.pg_depend d WHERE d.classid = 'pg_catalog.pg_class'::regclass AND d.objid = "
            "i.indexrelid AND d.refclassid = 'pg_catalog.pg_class'::regclass AND d.refobjid = i.indrelid AND "
            "d.refobjsubid = a.attnum)) WHERE NOT (%3) AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_constraint k WHERE "
            "k.conindid = i.indexrelid AND k.contype IN ('p', 'u')) AND %1 AND %2 ORDER BY 1, 2, 7 DESC, 4, 5",
            USER_SCHEMAS, USER_TABLES, HELD_INDEX),
        names_as_bytes);
    return b;
}

bool postgres_p_sql_ascii(const connection_t& connection) {
    const postgres_t& postgres = connection.postgres;
    auto found = postgres.setting_places.find(std::string_view("server_encoding"));
    return found != postgres.setting_places.end() && postgres.settings[found->second].value == "SQL_ASCII";
}

void postgres_catalog_bytes_from_hex(std::vector<result_t>& sets) {
    auto digit = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    for (result_t& set : sets)
        for (size_t column = 0; column < set.columns.size(); column++) {
            if (set.columns[column].name != POSTGRES_CATALOG_HEX) continue;
            for (int64_t row = 0; row < set.row_count; row++) {
                cell_value_t cell = read_result_cell(set, row, (int64_t)column);
                if (cell.is_null) continue;
                std::string bytes;
                bytes.reserve(cell.text.size() / 2);
                for (size_t i = 0; i + 1 < cell.text.size(); i += 2)
                    bytes += (char)(digit(cell.text[i]) * 16 + digit(cell.text[i + 1]));
                set_result_cell(set, row, (int64_t)column, bytes);
            }
        }
}

}  // namespace zevod
