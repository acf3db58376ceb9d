// The catalog batch of MariaDB and MySQL: information_schema read for the listed databases.
//
// Called through catalog_queries (dialect_catalog.h) on worker threads. A pure function.
#pragma once

#include <span>
#include <string>

#include "zevod/dialect_catalog.h"
#include "zevod/engine.h"

namespace zevod {

// The eight texts for the databases `schemas` on a server of `version`; the engine's row and the
// version choose MariaDB's or MySQL's column expressions. No definitions text.
catalog_batch_t mariadb_catalog_queries(engine_t engine, std::span<const std::string> schemas,
                                        server_version_t version);

}  // namespace zevod
