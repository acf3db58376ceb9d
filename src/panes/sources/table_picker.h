// "Go to table": the window's picker over every table read on any connection (text the table,
// detail "connection · database"); a pick opens a query tab selecting the table's first 100
// rows, which runs nothing until Run. Opening it asks for every table list not read yet, and
// lists arriving later join the rows on later frames.
//
// Callers: the command "file.goto-table" (command_hooks.open_table_picker). UI thread only.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "app/command_hooks.h"

namespace vornel {

struct connection_session_t;

struct table_location_t {
    const connection_session_t* connection = nullptr;
    std::string_view database;
    std::string_view table;
};

void open_table_picker();
// Every read table: connections in list order, their shown databases in order, their tables in
// order. Views into the connection list, valid until it changes.
std::vector<table_location_t> table_picker_locations();
std::vector<picker_item_t> table_picker_items();
// The same, made again only when a connection, its name, a database or a table list changed.
const std::vector<picker_item_t>& kept_table_picker_items();
void pick_table(int64_t index);

}  // namespace vornel
