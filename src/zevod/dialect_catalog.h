// The catalog batch: the nine SQL texts that read one connection's tables, columns, keys,
// foreign keys, name case, stored functions, indexes, (MariaDB) CHECK constraints and (SQLite)
// stored CREATE texts, in that order. The catalog reader runs the first seven joined by ";" (then
// ";" and each of the last two that is not empty) as one batch and reads the result sets back in
// the same order; connecting a source runs the name-case text alone where the engine reads its
// name case from the server.
//
// The texts are the engines' own (engines/*/..._catalog.h); catalog_queries picks the engine's
// builder by a switch on its protocol. Called on worker threads; pure functions of their
// arguments and ENGINES.
#pragma once

#include <span>
#include <string>

#include "zevod/engine.h"

namespace zevod {

// Each text is one statement without a final semicolon, or empty. What each result set holds, by
// column position (flags are "1" or "0"):
//   tables       schema, table, row estimate (-1 when unknown); MariaDB and MySQL also how the
//                table is partitioned (table_t::partitioning) and whether its engine takes
//                transactions (table_t::transactional)
//   columns      schema, table, column, data type, character length, numeric precision, numeric
//                scale, nullable, auto-increment, underlying type name, extra definition (DEFAULT,
//                further attributes, COMMENT), collation, default constraint name, covered by an
//                index the model does not hold, generated clause; where the engine has user
//                types in schemas, the schema of the column's type when the search path doesn't
//                reach it (else empty)
//   keys         schema, table, column, primary key, key column count, key name, place (from 1);
//                where the engine tells the forms apart also not-null-filtered unique index and
//                plain unique index
//   foreign keys schema, table, column, referenced schema, referenced table, referenced column,
//                constraint name, delete rule, update rule
//   name case    one row: table names compare exactly, column names compare exactly
//   functions    schema, function name
//   indexes      schema, table, column, index name, place (from 1), index column count; where
//                the engine lists indexes the model can't hold too, whether the model holds it
//                (such an index gives one row per column it uses)
//   checks       schema, table, column (the column whose own CHECK it is; empty for a table's),
//                constraint name, expression
//   definitions  schema, table, stored SQL text, whether it is the table's own CREATE TABLE
// Rows come sorted by schema and table, columns in table order.
struct catalog_batch_t {
    std::string tables_sql;
    std::string columns_sql;
    std::string keys_sql;
    std::string foreign_keys_sql;
    std::string name_case_sql;
    std::string functions_sql;
    std::string indexes_sql;
    std::string checks_sql;
    std::string definitions_sql;
};

// The batch for the listed databases (MariaDB, MySQL) or attached schemas (SQLite); PostgreSQL and
// SQL Server read every schema of the connected database and ignore `schemas` and `version`.
catalog_batch_t catalog_queries(engine_t engine, std::span<const std::string> schemas, server_version_t version);

}  // namespace zevod
