// The SQLite catalog batch (see sqlite_catalog.h). Each text is a union of one part per schema,
// wrapped so that one ORDER BY sorts the whole: the parts name their columns c0, c1, ... and carry
// sort keys o0 (the schema's place in the list) and o1, o2 (the pragma's own order). Column details
// the pragmas don't give (auto-increment, generated clauses) are read later from the CREATE texts
// of the eighth set.
#include "zevod/engines/sqlite/sqlite_catalog.h"

#include "base/message.h"
#include "zevod/dialect.h"

namespace zevod {
namespace {

// The user tables among the rows `t` of a schema's sqlite_schema.
constexpr std::string_view USER_TABLES = "t.type = 'table' AND t.name NOT LIKE 'sqlite\\_%%' ESCAPE '\\'";

// The union of `part` filled per schema (%1 its literal, %2 its name, %3 its place), giving the
// columns c0 .. c<columns - 1> sorted by `order`; with no schemas, a query of no rows.
std::string per_schema(engine_t engine, std::span<const std::string> schemas, std::string_view part, int columns,
                       std::string_view order) {
    std::string select;
    for (int i = 0; i < columns; i++) select += base::message(i ? ", c%1" : "c%1", i);
    if (schemas.empty()) {
        std::string none;
        for (int i = 0; i < columns; i++) none += i ? ", NULL" : "NULL";
        return "SELECT " + none + " WHERE 0";
    }
    std::string parts;
    for (size_t i = 0; i < schemas.size(); i++) {
        if (i) parts += " UNION ALL ";
        parts += base::message(part, quote_string(engine, schemas[i]), quote_name(engine, schemas[i]), (int64_t)i);
    }
    return base::message("SELECT % FROM (%) ORDER BY %", select, parts, order);
}

// A part's text with %4 standing for the user-table condition; the placeholders of per_schema stay.
std::string pattern(std::string_view text) {
    return base::message(text, "%1", "%2", "%3", USER_TABLES);
}

}  // namespace

catalog_batch_t sqlite_catalog_queries(engine_t engine, std::span<const std::string> schemas) {
    catalog_batch_t b;
    b.tables_sql = per_schema(
        engine, schemas, pattern("SELECT %1 AS c0, t.name AS c1, -1 AS c2, %3 AS o0 FROM %2.sqlite_schema t WHERE %4"),
        3, "o0, c1");
    b.columns_sql = per_schema(
        engine, schemas,
        pattern("SELECT %1 AS c0, t.name AS c1, x.name AS c2, x.type AS c3, '' AS c4, '' AS c5, '' AS c6, CASE WHEN "
                "x.\"notnull\" = 0 THEN 1 ELSE 0 END AS c7, 0 AS c8, '' AS c9, CASE WHEN x.dflt_value IS NULL THEN "
                "'' ELSE 'DEFAULT ' || x.dflt_value END AS c10, '' AS c11, '' AS c12, 0 AS c13, '' AS c14, %3 AS o0, "
                "x.cid AS o1 FROM %2.sqlite_schema t JOIN pragma_table_xinfo(t.name, %1) x WHERE %4 AND x.hidden <> 1"),
        15, "o0, c1, o1");
    b.keys_sql = per_schema(
        engine, schemas,
        pattern("SELECT %1 AS c0, t.name AS c1, x.name AS c2, 1 AS c3, (SELECT count(*) FROM pragma_table_info(t.name, "
                "%1) WHERE pk > 0) AS c4, '' AS c5, x.pk AS c6, %3 AS o0 FROM %2.sqlite_schema t JOIN "
                "pragma_table_info(t.name, %1) x WHERE %4 AND x.pk > 0 UNION ALL SELECT %1, t.name, ii.name, 0, "
                "(SELECT count(*) FROM pragma_index_info(il.name, %1)), il.name, ii.seqno + 1, %3 FROM "
                "%2.sqlite_schema t JOIN pragma_index_list(t.name, %1) il JOIN pragma_index_info(il.name, %1) ii "
                "WHERE %4 AND il.\"unique\" = 1 AND "
                "il.origin <> 'pk' AND il.partial = 0"),
        7, "o0, c1, c5, c6");
    b.foreign_keys_sql = per_schema(
        engine, schemas,
        pattern("SELECT %1 AS c0, t.name AS c1, f.\"from\" AS c2, '' AS c3, f.\"table\" AS c4, COALESCE(f.\"to\", "
                "(SELECT p.name FROM pragma_table_info(f.\"table\", %1) p WHERE p.pk = f.seq + 1)) AS c5, '' AS c6, "
                "f.on_delete AS c7, f.on_update AS c8, f.id AS c9, %3 AS o0, f.seq AS o2 FROM %2.sqlite_schema t "
                "JOIN pragma_foreign_key_list(t.name, %1) f WHERE %4"),
        10, "o0, c1, c9, o2");
    b.name_case_sql = "SELECT 0, 0";
    b.functions_sql = "SELECT '', '' WHERE 0";
    b.indexes_sql = per_schema(
        engine, schemas,
        pattern("SELECT %1 AS c0, t.name AS c1, ii.name AS c2, il.name AS c3, ii.seqno + 1 AS c4, (SELECT count(*) "
                "FROM pragma_index_info(il.name, %1)) AS c5, %3 AS o0 FROM %2.sqlite_schema t JOIN "
                "pragma_index_list(t.name, %1) il JOIN pragma_index_info(il.name, %1) ii WHERE %4 AND "
                "il.\"unique\" = 0 AND il.partial = 0 AND "
                "il.origin = 'c' AND NOT EXISTS (SELECT 1 FROM pragma_index_xinfo(il.name, %1) k WHERE k.key = 1 AND "
                "(k.cid < 0 OR k.desc = 1))"),
        6, "o0, c1, c3, c4");
    b.definitions_sql = per_schema(
        engine, schemas,
        // Its own "%%" must reach per_schema unread, so it is not a pattern().
        std::string_view(
            "SELECT %1 AS c0, t.tbl_name AS c1, t.sql AS c2, CASE WHEN t.type = 'table' THEN 1 ELSE 0 END AS c3, "
            "%3 AS o0, t.rowid AS o1 FROM %2.sqlite_schema t WHERE t.type IN ('table', 'index', 'trigger') AND "
            "t.sql IS NOT NULL AND t.tbl_name NOT LIKE 'sqlite\\_%%' ESCAPE '\\'"),
        4, "o0, c1, o1");
    return b;
}

}  // namespace zevod
