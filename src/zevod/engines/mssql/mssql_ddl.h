// SQL Server DDL that differs from the other engines: changing a column in place.
//
// Called by the engine-neutral DDL builders (dialect_ddl), which switch on the protocol. Pure
// functions: any thread.
#pragma once

#include <string>
#include <string_view>

#include "zevod/dialect_ddl.h"

namespace zevod {

// "ALTER TABLE %1 ALTER COLUMN %2 %3%4 %5;": table and column already as SQL, the type, a
// COLLATE clause and NULL or NOT NULL. With `type_unchanged` the old type text is restated when
// known. A changed type keeps the old column's character form (a VARCHAR column stays VARCHAR
// where the new type says NVARCHAR; an NCHAR column keeps its N where it says CHAR), and a
// character type keeps the old column's collation, since ALTER COLUMN would otherwise reset it.
std::string mssql_change_column_sql(std::string_view table_sql, std::string_view column_sql, std::string_view type,
                                    bool nullable, const old_column_t& old, bool type_unchanged);

}  // namespace zevod
