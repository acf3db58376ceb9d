// The table cache: per saved connection, a file in the "tables" folder of the data folder with
// the table lists last read from its databases, so the tree, completion and pickers have names
// at once after a start. Lists taken from it are marked stale and from the cache until the
// connection layer reads them live, compares (p_count_changed_tables), reports the age
// (format_cache_age) and saves again. An unreadable cache is dropped, never shown; damaged
// content is taken as far as it goes. UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/store.h"
#include "zevod/catalog.h"

namespace vornel {

// One database of a connection with its tables, as the connection layer keeps it.
struct connection_database_t {
    std::string name;
    std::vector<zevod::table_t> tables;
    bool tables_read = false;
    bool stale = false;
    bool reading = false;      // a table list read is out
    bool read_again = false;   // a refresh asked while a read was out: another read follows it
    int64_t read_out = 0;      // the number of the last read sent (table_reads_counter)
    int64_t list_read = 0;     // the number of the read the tables come from (0: none, or the cache)
    bool read_failed = false;  // automatic reads skip it until a refresh
    bool from_cache = false;
    int64_t tables_version = 0;  // rises with every list installed
    int64_t read_time = 0;       // whole seconds of the wall clock, from 1969-07-20 20:17:39 UTC
    zevod::name_case_t name_case;
    std::vector<std::string> bare_schemas;
    std::vector<std::string> functions;  // not cached
};

// The cache of one connection: its id and its databases in the connection's order.
struct cached_connection_t {
    std::string_view id;
    std::vector<connection_database_t>& databases;
};

inline constexpr std::string_view TABLES_FOLDER = "tables";

std::string table_cache_path(std::string_view data_folder, std::string_view connection_id);
store_status_t save_table_cache(const cached_connection_t& connection);
// `log` receives "Dropped the table cache: %" when the file could not be read (may be empty).
void load_table_cache(const cached_connection_t& connection, void (*log)(std::string_view line) = nullptr);
void forget_table_cache(std::string_view connection_id);
void drop_repeated_names(connection_database_t& database);
int64_t p_count_changed_tables(const std::vector<zevod::table_t>& cached, const std::vector<zevod::table_t>& fresh);
// "09:05" for a read on the day of `now` (local time), else "Mar 7".
std::string format_cache_age(int64_t read_time, int64_t now);

// Wall-clock seconds of the data files, from 1969-07-20 20:17:39 UTC, and back to Unix time.
inline constexpr int64_t SAVED_TIME_EPOCH_UNIX = -14182941;
int64_t saved_time_now();

}  // namespace vornel
