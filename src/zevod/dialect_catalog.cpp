// The catalog batch per engine (see dialect_catalog.h): a switch on the protocol into the
// engines' builders.
#include "zevod/dialect_catalog.h"

#include "zevod/engines/mariadb/mariadb_catalog.h"
#include "zevod/engines/mssql/mssql_catalog.h"
#include "zevod/engines/postgres/postgres_catalog.h"
#include "zevod/engines/sqlite/sqlite_catalog.h"

namespace zevod {

catalog_batch_t catalog_queries(engine_t engine, std::span<const std::string> schemas, server_version_t version) {
    switch (ENGINES[engine].protocol) {
        case protocol_t::MARIADB:
            return mariadb_catalog_queries(engine, schemas, version);
        case protocol_t::POSTGRES:
            return postgres_catalog_queries();
        case protocol_t::MSSQL:
            return mssql_catalog_queries();
        case protocol_t::SQLITE:
            return sqlite_catalog_queries(engine, schemas);
    }
    base::fatal("An engine row names no known protocol.");
}

}  // namespace zevod
