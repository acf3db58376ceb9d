// The SQLite engine's library layer (sqlite_run.cpp): opening a file with the engine's busy,
// progress and transaction callbacks, and the statement loop that turns a text into result sets.
// Called only by the adapter in sqlite.cpp, on the thread that owns the connection.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "zevod/engines/sqlite/sqlite.h"

namespace zevod {

// Opens `path` into sqlite.database (closed first when open). Gives ok, else the error text in
// sqlite.common.error and a null handle.
bool connect_sqlite(sqlite_t& sqlite, std::string_view path, bool create_file);
// Closes the handle when open.
void close_sqlite(sqlite_t& sqlite);
// Runs the statements of `sql` into `current` while query_state is RUNNING (see sqlite.h).
void run_sqlite_text(sqlite_t& sqlite, std::string_view sql, result_t& current, std::vector<result_t>* more,
                     int64_t result_limit);

}  // namespace zevod
