// MariaDB and MySQL DDL that differs from the other engines: changing a column in place and the
// names the server gives keys made without one.
//
// Called by the engine-neutral DDL builders (dialect_ddl), which switch on the protocol. Pure
// functions: any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "zevod/dialect.h"
#include "zevod/engine.h"

namespace zevod {

// "ALTER TABLE % MODIFY COLUMN % %;": the table and column already as SQL, then the column's
// whole new definition (MODIFY restates everything the column keeps).
std::string mariadb_change_column_sql(std::string_view table_sql, std::string_view column_sql,
                                      std::string_view definition);

// The name the server gives a key made without one: "PRIMARY" for the primary key; for a unique
// key its first column's name, then that name with "_2", "_3"... for clash n = 1, 2... (clipped to
// the limit). Other kinds, and a unique key without columns, are programmer errors.
std::string mariadb_constraint_name(constraint_kind_t kind, std::span<const std::string> columns, int64_t n,
                                    name_limit_t limit);

}  // namespace zevod
