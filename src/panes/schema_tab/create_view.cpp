// The CREATE view of a schema tab on an existing database: the server's own CREATE texts of its
// tables, read once per table list of the database (and again after a reconnect), shown
// read-only. One activity record per read; a read overtaken by a newer list is interrupted and
// its answer ignored.
#include "app/activity.h"
#include "app/definitions.h"
#include "app/sources.h"
#include "base/message.h"
#include "editor/module.h"
#include "panes/schema_tab/editing.h"

namespace vornel {

namespace {

activity_record_t* activity_with_id(int64_t id) {
    if (id == 0) return nullptr;
    for (const std::unique_ptr<activity_record_t>& r : activity_records)
        if (r->id == id) return r.get();
    return nullptr;
}

bool finished(const activity_record_t* record) {
    return !record || (uint8_t)record->status > (uint8_t)activity_status_t::RUNNING;
}

}  // namespace

bool schema_create_shown(const tab_t& tab) {
    if (tab.document.kind != tab_kind_t::SCHEMA || tab.new_database) return false;
    const schema_tab_t* state = find_schema_tab(tab.id);
    return state && state->view == schema_view_t::CREATE;
}

void refresh_schema_create(tab_t& tab, schema_tab_t& state) {
    connection_database_t* database = tab_database(tab);
    connection_session_t* connection = find_connection(tab.source);
    std::string id = schema_create_editor_id(tab);
    if (!connection || connection->state != connection_state_t::CONNECTED) {
        if (state.create_tables_version != -2) set_editor_text(id, SCHEMA_CREATE_DISCONNECTED);
        state.create_tables_version = -2;
        return;
    }
    if (!database || !database->tables_read) return;
    if (database->tables_version == state.create_tables_version) return;
    state.create_tables_version = database->tables_version;
    activity_record_t* running = activity_with_id(state.create_activity_id);
    if (!finished(running))
        finish_activity(running, activity_status_t::INTERRUPTED,
                        "The tables changed while their definitions were read: read again", 0, 0);
    set_editor_text(id, database->tables.empty() ? std::string_view() : SCHEMA_CREATE_READING);
    if (database->tables.empty()) return;
    activity_record_t* record =
        request_create_definitions(tab, *connection, database->name, database->tables, database->tables_version);
    state.create_activity_id = record ? record->id : 0;
}

void take_schema_create_definitions(tab_t& tab, int64_t tables_version,
                                    std::span<const zevod::table_definition_t> definitions, std::string_view error,
                                    bool interrupted) {
    schema_tab_t& state = schema_tab_state(tab.id);
    if (tables_version != state.create_tables_version) return;
    activity_record_t* record = activity_with_id(state.create_activity_id);
    bool done = finished(record);
    std::string id = schema_create_editor_id(tab);
    if (!error.empty()) {
        set_editor_text(id, base::message("-- Could not read the definitions: %\n", error));
        if (!done)
            finish_activity(record, interrupted ? activity_status_t::INTERRUPTED : activity_status_t::FAILED, error, 0,
                            0);
        return;
    }
    std::string text;
    int64_t failures = 0;
    for (const zevod::table_definition_t& d : definitions) {
        if (!d.error.empty()) {
            text += base::message("-- %: could not load the definition: %\n\n", d.table, d.error);
            failures++;
        } else {
            text += d.sql;
        }
    }
    set_editor_text(id, text);
    if (done) return;
    if (failures == 0)
        finish_activity(record, activity_status_t::COMPLETED, {}, (int64_t)definitions.size(), 0);
    else
        finish_activity(record, activity_status_t::FAILED,
                        base::message("% of % definitions could not be read", failures, (int64_t)definitions.size()), 0,
                        0);
}

}  // namespace vornel
