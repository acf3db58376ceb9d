// Definition tabs: one table's CREATE text as the server describes it, read-only in a tab of its
// own, read with a LOAD_DEFINITIONS request on the connection's worker. The same request reads
// the CREATE texts of a schema tab's tables. Pending reads are kept in `definition_requests`
// until their reply is taken or their connection changes.
//
// Callers: the sources tree's definition command (open_table_definition), the document commands
// (refresh, open as query), the reply dispatch (take_table_definition_reply and, after a
// connect, load_empty_definitions), the frame update (update_table_definitions) and the schema
// tab's CREATE view (request_create_definitions). UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/activity.h"
#include "app/document.h"
#include "zevod/catalog.h"
#include "zevod/table_definition.h"
#include "zevod/worker.h"

namespace vornel {

struct tab_t;
struct connection_session_t;

// One pending CREATE-text read.
struct table_definition_request_t {
    std::string tab_id;         // the definition tab or schema tab that asked
    std::string connection_id;  // the connection asked
    std::string database;
    std::string table;  // a definition tab's table; empty for a schema tab
    int64_t request_id = 0;
    int64_t connection_version = 0;  // of the connection's worker when it was sent
    bool for_schema = false;
    int64_t tables_version = 0;  // a schema tab's table list the texts belong to; 0 otherwise
};

// In the order they were sent.
extern std::vector<table_definition_request_t> definition_requests;

// The schema tab takes the texts it asked for: when the version is the one it waits for, it
// fills its CREATE view with the texts or the error and ends its activity record. Empty until
// the schema tab fills it; the texts are then dropped.
struct definition_hooks_t {
    std::function<void(tab_t& tab, int64_t tables_version, std::vector<zevod::table_definition_t>& definitions,
                       std::string_view error, bool connection_changed)>
        take_schema_create_definitions;
};
extern definition_hooks_t definition_hooks;

// Focuses the table's definition tab, or makes one and reads its text (nothing when the
// connection is missing or not connected).
void open_table_definition(std::string_view connection_id, std::string_view database, std::string_view table);
// Index in open_tabs of the table's open definition tab, or -1.
int64_t definition_tab_index(std::string_view connection_id, std::string_view database, std::string_view table);
// Both are definition documents of the same connection, database and table (bytes compared).
bool is_same_table_definition(const document_t& a, const document_t& b);
// Reads a definition tab's text again; nothing while a read of it is pending or for other tabs.
void refresh_table_definition(tab_t& tab);
// A read of the tab's text is pending.
bool definition_pending(std::string_view tab_id);
// After the connection connected: reads its definition tabs that have no text yet.
void load_empty_definitions(const connection_session_t& connection);
// Reads the CREATE texts of a schema tab's tables; the schema tab ends the record it gets back.
activity_record_t* request_create_definitions(tab_t& tab, connection_session_t& connection, std::string_view database,
                                              const std::vector<zevod::table_t>& tables, int64_t tables_version);
// Takes the reply of a pending read; false for any other reply.
bool take_table_definition_reply(const connection_session_t& connection, zevod::reply_t& reply);
// Once a frame: drops the reads whose connection is gone, not connected or reconnected.
void update_table_definitions();
// Ends the tab's current activity record (or a new one) with the status and message.
void set_definition_error(tab_t& tab, std::string_view message, activity_status_t status);
// The definition's text as a new query tab on its connection and database.
void open_definition_query(const tab_t& tab);
// The open tab with that id, else the recently closed one, else null.
tab_t* find_tab(std::string_view id);
void free_table_definition_request(table_definition_request_t& request);

}  // namespace vornel
