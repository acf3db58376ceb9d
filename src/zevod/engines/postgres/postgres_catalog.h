// The catalog batch of PostgreSQL: pg_catalog and information_schema read for every schema of the
// connected database but the system ones.
//
// Called through catalog_queries (dialect_catalog.h) on worker threads. A pure function.
#pragma once

#include <string_view>
#include <vector>

#include "zevod/dialect_catalog.h"

namespace zevod {

struct connection_t;
struct result_t;

// The connection's database checks no encoding (server_encoding SQL_ASCII): its names may hold any
// bytes, which the server refuses to send a UTF-8 session unless they are UTF-8.
bool postgres_p_sql_ascii(const connection_t& connection);

// The name of a result column the catalog sends as the hex of the database's bytes.
inline constexpr std::string_view POSTGRES_CATALOG_HEX = "vornel_hex";

// The eight texts; keys carry the two index-form columns (constraints 0 and 0, unique indexes the
// model can hold 0 and 1); name case both exact; no functions and no definitions.
// `names_as_bytes`: names and texts that may hold them come as the hex of the bytes the database
// holds (columns named POSTGRES_CATALOG_HEX), for a SQL_ASCII database, whose names may be in
// any encoding and which refuses to send a UTF-8 session what isn't UTF-8.
catalog_batch_t postgres_catalog_queries(bool names_as_bytes = false);

// The sets' POSTGRES_CATALOG_HEX cells replaced by the bytes their hex spells.
void postgres_catalog_bytes_from_hex(std::vector<result_t>& sets);

}  // namespace zevod
