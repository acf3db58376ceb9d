// A database of a connection's catalog for the pane tests: its table names, and whether its table
// list was read.
#pragma once

#include <vector>

#include "app/sources.h"

namespace pane_test {

inline vornel::connection_database_t database(const char* name, std::vector<const char*> tables, bool read = true) {
    vornel::connection_database_t d;
    d.name = name;
    d.tables_read = read;
    for (const char* t : tables) {
        zevod::table_t table;
        table.name = t;
        d.tables.push_back(table);
    }
    return d;
}

}  // namespace pane_test
