// The MariaDB and MySQL catalog batch (see mariadb_catalog.h). Every text reads
// information_schema for the listed databases, which stand in the texts as string literals.
//
// The column texts: the full column type stands as the data type, so the length, precision,
// scale and underlying type columns are empty; the extra definition is INVISIBLE for a column
// SELECT * leaves out, the DEFAULT clause (the engine row's expression: MariaDB and MySQL report
// defaults differently), an ON UPDATE clause and the COMMENT clause, joined by blanks: all of it
// is written back when a change restates the column. Keys are the primary key and the unique
// indexes; indexes are the plain ascending non-unique B-tree indexes over whole columns (no
// prefix lengths, no expressions, not hidden where the server can hide them), which the model can
// hold. Every CONCAT of something that may be NULL stands under an IF: under ORACLE in the
// session's sql_mode, CONCAT passes over a NULL rather than giving NULL.
#include "zevod/engines/mariadb/mariadb_catalog.h"

#include "base/message.h"
#include "zevod/dialect.h"

namespace zevod {

catalog_batch_t mariadb_catalog_queries(engine_t engine, std::span<const std::string> schemas,
                                        server_version_t version) {
    const engine_info_t& e = ENGINES[engine];
    // The databases as a list of literals; none gives a list that matches nothing.
    std::string in;
    for (const std::string& schema : schemas) {
        if (!in.empty()) in += ", ";
        in += quote_string(engine, schema);
    }
    if (in.empty()) in = "NULL";
    // A name compared and sorted by its bytes, as the server tells names apart where case counts.
    auto bytes = [](std::string_view name) { return base::message("CAST(% AS BINARY)", name); };

    catalog_batch_t b;
    // A partitioned table's method and expressions from its first partition, asked only of
    // tables the server says are partitioned (a lookup by name opens that table alone). Whether
    // the table's engine takes transactions: 0 only for an engine the server says doesn't (the
    // list of those is read once, not per table); an engine it doesn't list counts as one that does.
    // The table's default collation, which a column typed with no set or collation takes.
    b.tables_sql = base::message(
        "SELECT t.TABLE_SCHEMA, t.TABLE_NAME, COALESCE(t.TABLE_ROWS, -1), IF(t.CREATE_OPTIONS LIKE '%%partitioned%%', "
        "(SELECT CONCAT_WS(' ', p.PARTITION_METHOD, IF(p.PARTITION_EXPRESSION IS NULL, NULL, CONCAT('(', "
        "p.PARTITION_EXPRESSION, ')')), p.SUBPARTITION_METHOD, IF(p.SUBPARTITION_EXPRESSION IS NULL, NULL, CONCAT('(', "
        "p.SUBPARTITION_EXPRESSION, ')'))) FROM information_schema.PARTITIONS p WHERE p.TABLE_SCHEMA = "
        "t.TABLE_SCHEMA AND p.TABLE_NAME = t.TABLE_NAME AND %2 = %3 ORDER BY p.PARTITION_ORDINAL_POSITION LIMIT 1), "
        "''), IF(t.ENGINE IN (SELECT e.ENGINE FROM information_schema.ENGINES e WHERE e.TRANSACTIONS = 'NO'), 0, 1), "
        "COALESCE(t.TABLE_COLLATION, '') FROM information_schema.TABLES t WHERE t.TABLE_SCHEMA IN (%1) AND "
        "t.TABLE_TYPE IN ('BASE TABLE', 'SYSTEM VERSIONED') ORDER BY t.TABLE_SCHEMA, t.TABLE_NAME",
        in, bytes("p.TABLE_NAME"), bytes("t.TABLE_NAME"));
    b.columns_sql = base::message(
        "SELECT TABLE_SCHEMA, TABLE_NAME, COLUMN_NAME, COLUMN_TYPE, '', '', '', IF(IS_NULLABLE = 'YES', 1, 0), "
        "IF(LOCATE('auto_increment', EXTRA) > 0, 1, 0), '', CONCAT_WS(' ', IF(LOCATE('INVISIBLE', EXTRA) > 0, "
        "'INVISIBLE', NULL), IF(GENERATION_EXPRESSION IS NULL OR "
        "GENERATION_EXPRESSION = '', %2, NULL), IF(LOCATE('on update ', EXTRA) > 0, SUBSTRING(EXTRA, LOCATE('on "
        "update ', EXTRA)), NULL), IF(COLUMN_COMMENT = '', NULL, CONCAT('COMMENT ', QUOTE(COLUMN_COMMENT)))), "
        "COALESCE(COLLATION_NAME, ''), '', 0, IF(GENERATION_EXPRESSION IS NULL OR GENERATION_EXPRESSION = '', '', "
        "CONCAT('AS (', %3, ') ', IF(LOCATE('STORED', EXTRA) > 0 OR LOCATE('PERSISTENT', EXTRA) > 0, 'STORED', "
        "'VIRTUAL'))) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA IN (%1) ORDER BY TABLE_SCHEMA, TABLE_NAME, "
        "ORDINAL_POSITION",
        in, e.column_default_expression, e.generation_expression);
    // Each key part with its key's part count: the counts come from one grouped pass joined to
    // the parts, never from a subquery per row (which opens every table again for each part).
    // information_schema compares names ignoring case, but two tables (or databases) whose names
    // differ only in case are two, each with its own keys: they are grouped, joined and sorted by
    // their bytes.
    b.keys_sql = base::message(
        "SELECT s.TABLE_SCHEMA, s.TABLE_NAME, s.COLUMN_NAME, IF(s.INDEX_NAME = 'PRIMARY', 1, 0), k.PARTS, "
        "s.INDEX_NAME, s.SEQ_IN_INDEX FROM information_schema.STATISTICS s JOIN (SELECT %2 AS SCHEMA_BYTES, %3 AS "
        "TABLE_BYTES, INDEX_NAME, COUNT(*) AS PARTS FROM information_schema.STATISTICS WHERE TABLE_SCHEMA IN (%1) "
        "AND NON_UNIQUE = 0 GROUP BY SCHEMA_BYTES, TABLE_BYTES, INDEX_NAME) k ON k.SCHEMA_BYTES = %4 AND "
        "k.TABLE_BYTES = %5 AND k.INDEX_NAME = s.INDEX_NAME WHERE s.TABLE_SCHEMA IN (%1) AND s.NON_UNIQUE = 0 "
        "ORDER BY %4, %5, s.INDEX_NAME, s.SEQ_IN_INDEX",
        in, bytes("TABLE_SCHEMA"), bytes("TABLE_NAME"), bytes("s.TABLE_SCHEMA"), bytes("s.TABLE_NAME"));
    // The constraints' rules come from one pass kept apart (DISTINCT keeps the server from
    // merging it into the join, which scanned REFERENTIAL_CONSTRAINTS again per key column).
    b.foreign_keys_sql = base::message(
        "SELECT t.TABLE_SCHEMA, t.TABLE_NAME, t.COLUMN_NAME, '', t.REFERENCED_TABLE_NAME, t.REFERENCED_COLUMN_NAME, "
        "t.CONSTRAINT_NAME, c.DELETE_RULE, c.UPDATE_RULE FROM information_schema.KEY_COLUMN_USAGE t JOIN (SELECT "
        "DISTINCT CONSTRAINT_SCHEMA, CONSTRAINT_NAME, TABLE_NAME, DELETE_RULE, UPDATE_RULE FROM "
        "information_schema.REFERENTIAL_CONSTRAINTS WHERE CONSTRAINT_SCHEMA IN (%1)) c ON c.CONSTRAINT_SCHEMA = "
        "t.TABLE_SCHEMA AND c.CONSTRAINT_NAME = t.CONSTRAINT_NAME%2 WHERE t.TABLE_SCHEMA IN (%1) AND "
        "t.REFERENCED_TABLE_NAME IS NOT NULL ORDER BY %3, %4, t.CONSTRAINT_NAME, t.ORDINAL_POSITION",
        in, e.constraint_join_condition, bytes("t.TABLE_SCHEMA"), bytes("t.TABLE_NAME"));
    // The third to fifth cells: whether this session's sql_mode has the server write names in
    // double quotes, and functions qualified by their schema, in the texts it gives back (types,
    // defaults, generated columns, CHECKs, partitioning), and whether the session reads strings
    // without backslash escapes, which those texts hold all the same.
    b.name_case_sql =
        "SELECT IF(@@lower_case_table_names = 0, 1, 0), 0, IF(FIND_IN_SET('ANSI_QUOTES', @@SESSION.sql_mode), 1, 0), "
        "IF(FIND_IN_SET('ORACLE', @@SESSION.sql_mode), 1, 0), IF(FIND_IN_SET('NO_BACKSLASH_ESCAPES', "
        "@@SESSION.sql_mode), 1, 0)";
    b.functions_sql = base::message(
        "SELECT ROUTINE_SCHEMA, ROUTINE_NAME FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA IN (%1) AND "
        "ROUTINE_TYPE = 'FUNCTION' ORDER BY ROUTINE_SCHEMA, ROUTINE_NAME",
        in);
    // An index the model can't hold: a prefix length, an expression, a descending part, or hidden.
    std::string unheld = "x.SUB_PART IS NOT NULL OR x.COLUMN_NAME IS NULL OR x.COLLATION = 'D'";
    if (p_version_at_least(version, e.hidden_index_from) && !e.hidden_index_condition.empty())
        unheld += " OR x." + std::string(e.hidden_index_condition);
    // As for the keys: one grouped pass gives each index its part count and whether any part is
    // one the model can't hold.
    b.indexes_sql = base::message(
        "SELECT s.TABLE_SCHEMA, s.TABLE_NAME, s.COLUMN_NAME, s.INDEX_NAME, s.SEQ_IN_INDEX, k.PARTS FROM "
        "information_schema.STATISTICS s JOIN (SELECT %3 AS SCHEMA_BYTES, %4 AS TABLE_BYTES, x.INDEX_NAME, COUNT(*) "
        "AS PARTS, MAX(CASE WHEN %2 THEN 1 ELSE 0 END) AS UNHELD FROM information_schema.STATISTICS x WHERE "
        "x.TABLE_SCHEMA IN (%1) AND x.NON_UNIQUE = 1 GROUP BY SCHEMA_BYTES, TABLE_BYTES, x.INDEX_NAME) k ON "
        "k.SCHEMA_BYTES = %5 AND k.TABLE_BYTES = %6 AND k.INDEX_NAME = s.INDEX_NAME WHERE s.TABLE_SCHEMA IN (%1) AND "
        "s.NON_UNIQUE = 1 AND s.INDEX_TYPE = 'BTREE' AND k.UNHELD = 0 ORDER BY %5, %6, s.INDEX_NAME, s.SEQ_IN_INDEX",
        in, "(" + unheld + ")", bytes("x.TABLE_SCHEMA"), bytes("x.TABLE_NAME"), bytes("s.TABLE_SCHEMA"),
        bytes("s.TABLE_NAME"));
    // CHECKs where the server tells a column's own from a table's: the former is named after its
    // column when made (a later RENAME COLUMN keeps the old name; such a one is read as the
    // table's, since its column can't be told).
    if (p_version_at_least(version, e.check_levels_from))
        b.checks_sql = base::message(
            "SELECT CONSTRAINT_SCHEMA, TABLE_NAME, IF(LEVEL = 'Column', CONSTRAINT_NAME, ''), CONSTRAINT_NAME, "
            "CHECK_CLAUSE FROM information_schema.CHECK_CONSTRAINTS WHERE CONSTRAINT_SCHEMA IN (%1) ORDER BY %2, %3, "
            "CONSTRAINT_NAME",
            in, bytes("CONSTRAINT_SCHEMA"), bytes("TABLE_NAME"));
    return b;
}

}  // namespace zevod
