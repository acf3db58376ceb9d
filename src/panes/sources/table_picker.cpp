// "Go to table". See table_picker.h.
#include "panes/sources/table_picker.h"

#include <string>

#include "app/sources.h"
#include "app/startup.h"
#include "base/message.h"
#include "panes/shared/picker.h"
#include "panes/sources/sources.h"

namespace vornel {

void open_table_picker() {
    for (const auto& c : connection_sessions)
        for (connection_database_t& d : c->catalog) request_table_list(*c, &d, {});
    picker_t picker;
    picker.title = "Go to table";
    picker.placeholder = "Table name";
    picker.name = "goto";
    picker.kept_items = kept_table_picker_items;
    picker.pick = pick_table;
    open_picker(app_ui(), picker);
}

std::vector<table_location_t> table_picker_locations() {
    std::vector<table_location_t> out;
    for (const auto& c : connection_sessions)
        for (const connection_database_t& d : c->catalog)
            if (d.tables_read)
                for (const zevod::table_t& t : d.tables) out.push_back({c.get(), d.name, t.name});
    return out;
}

std::vector<picker_item_t> table_picker_items() {
    std::vector<picker_item_t> items;
    const std::vector<table_location_t> locations = table_picker_locations();
    items.reserve(locations.size());
    std::string detail;
    const char* detail_of = nullptr;  // the database name the detail was made for
    for (const table_location_t& l : locations) {
        // One detail per database, copied into each of its items.
        if (l.database.data() != detail_of) {
            detail = base::message("% · %", l.connection->name, l.database);
            detail_of = l.database.data();
        }
        items.push_back({std::string(l.table), detail});
    }
    return items;
}

namespace {

// What the kept items were made from: each connection with its name and each database's list.
struct items_source_t {
    const connection_session_t* connection;
    std::string name;
    const char* database;
    bool read;
    int64_t version;
    size_t tables;
    const void* buffer;  // a list replaced by another lives in another buffer
    bool operator==(const items_source_t&) const = default;
};

std::vector<items_source_t> items_sources() {
    std::vector<items_source_t> out;
    for (const auto& c : connection_sessions) {
        out.push_back({c.get(), c->name, nullptr, false, 0, 0, nullptr});
        for (const connection_database_t& d : c->catalog)
            out.push_back(
                {c.get(), {}, d.name.data(), d.tables_read, d.tables_version, d.tables.size(), d.tables.data()});
    }
    return out;
}

}  // namespace

const std::vector<picker_item_t>& kept_table_picker_items() {
    static std::vector<picker_item_t> kept;
    static std::vector<items_source_t> made_from;
    std::vector<items_source_t> now = items_sources();
    if (now != made_from || kept.empty()) {
        kept = table_picker_items();
        made_from = std::move(now);
    }
    return kept;
}

void pick_table(int64_t index) {
    const std::vector<table_location_t> locations = table_picker_locations();
    if (index < 0 || index >= static_cast<int64_t>(locations.size())) return;
    const table_location_t& l = locations[static_cast<size_t>(index)];
    // Copies: opening the tab may change the lists the views point into.
    const std::string database(l.database), table(l.table);
    open_table_query(*l.connection, database, table);
}

}  // namespace vornel
