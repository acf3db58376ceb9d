// The catalog batch of SQL Server: the sys catalog views of the connected database.
//
// Called through catalog_queries (dialect_catalog.h) on worker threads. A pure function.
#pragma once

#include "zevod/dialect_catalog.h"

namespace zevod {

// The eight texts: columns with their default constraint's name and whether an index the model
// does not hold covers them; keys with the two index-form columns (a unique index filtered to
// non-null key columns, a plain unique index); name case from the comparison style of the
// catalog's name collation; no functions and no definitions.
catalog_batch_t mssql_catalog_queries();

}  // namespace zevod
