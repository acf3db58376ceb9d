// The catalog batch of SQLite: sqlite_schema and the pragma table functions read for each
// attached database listed.
//
// Called through catalog_queries (dialect_catalog.h) on worker threads. A pure function.
#pragma once

#include <span>
#include <string>

#include "zevod/dialect_catalog.h"
#include "zevod/engine.h"

namespace zevod {

// The eight texts for the schemas (attached database names) `schemas`: one part per schema joined
// by UNION ALL, column 0 the schema's name; row estimates -1; name case neither exact; no
// functions; the eighth text reads the stored CREATE TABLE, CREATE INDEX and CREATE TRIGGER texts.
catalog_batch_t sqlite_catalog_queries(engine_t engine, std::span<const std::string> schemas);

}  // namespace zevod
