// The catalog batch of PostgreSQL: pg_catalog and information_schema read for every schema of the
// connected database but the system ones.
//
// Called through catalog_queries (dialect_catalog.h) on worker threads. A pure function.
#pragma once

#include "zevod/dialect_catalog.h"

namespace zevod {

// The eight texts; keys carry the two index-form columns (constraints 0 and 0, unique indexes the
// model can hold 0 and 1); name case both exact; no functions and no definitions.
catalog_batch_t postgres_catalog_queries();

}  // namespace zevod
