// Definition tabs and the CREATE-text reads behind them (see definitions.h).
#include "app/definitions.h"

#include "app/problems.h"
#include "app/queries.h"
#include "app/sources.h"
#include "app/tabs.h"
#include "base/message.h"

namespace vornel {

using zevod::reply_t;
using zevod::request_kind_t;

std::vector<table_definition_request_t> definition_requests;
definition_hooks_t definition_hooks;

namespace {

constexpr std::string_view LOAD_FAILED = "Could not load the definition";
constexpr std::string_view CONNECTION_CHANGED_CAUSE = "the connection changed.";

activity_origin_t tab_origin(const connection_session_t& connection, const tab_t& tab) {
    activity_origin_t origin = connection_origin(connection);
    origin.connection_version = zevod::connection_version(connection.worker);
    origin.tab_name = tab.name;
    return origin;
}

void submit_definitions(connection_session_t& connection, const table_definition_request_t& pending,
                        std::vector<std::string> tables) {
    zevod::request_t request;
    request.kind = request_kind_t::LOAD_DEFINITIONS;
    request.request_id = pending.request_id;
    request.database = pending.database;
    request.table_names = std::move(tables);
    zevod::submit_request(connection.worker, request);
}

// Frees the request at `index` and takes it out, keeping the others' order.
void drop_request(size_t index) {
    free_table_definition_request(definition_requests[index]);
    definition_requests.erase(definition_requests.begin() + (ptrdiff_t)index);
}

}  // namespace

bool is_same_table_definition(const document_t& a, const document_t& b) {
    return a.kind == tab_kind_t::DEFINITION && b.kind == tab_kind_t::DEFINITION && a.origin_source == b.origin_source &&
           a.origin_database == b.origin_database && a.origin_table == b.origin_table;
}

int64_t definition_tab_index(std::string_view connection_id, std::string_view database, std::string_view table) {
    document_t wanted;
    wanted.kind = tab_kind_t::DEFINITION;
    wanted.origin_source = connection_id;
    wanted.origin_database = database;
    wanted.origin_table = table;
    for (size_t i = 0; i < open_tabs.size(); i++)
        if (is_same_table_definition(open_tabs[i].document, wanted)) return (int64_t)i;
    return -1;
}

void open_table_definition(std::string_view connection_id, std::string_view database, std::string_view table) {
    int64_t index = definition_tab_index(connection_id, database, table);
    if (index >= 0) {
        active_tab = index;
        return;
    }
    const connection_session_t* connection = find_connection(connection_id);
    if (!connection || connection->state != connection_state_t::CONNECTED) return;
    tab_t tab;
    tab.document.kind = tab_kind_t::DEFINITION;
    tab.id = new_id("d");
    tab.name = base::message("% · Definition", table);
    tab.document.origin_source = connection_id;
    tab.document.origin_database = database;
    tab.document.origin_table = table;
    tab.document.origin_engine = connection->engine;
    if (tab_hooks.set_editor_text) tab_hooks.set_editor_text(tab_editor_id(tab), "");
    open_tabs.push_back(std::move(tab));
    active_tab = (int64_t)open_tabs.size() - 1;
    refresh_table_definition(open_tabs.back());
}

bool definition_pending(std::string_view tab_id) {
    for (const table_definition_request_t& request : definition_requests)
        if (request.tab_id == tab_id) return true;
    return false;
}

void refresh_table_definition(tab_t& tab) {
    if (tab.document.kind != tab_kind_t::DEFINITION || definition_pending(tab.id)) return;
    tab.seen_activity_id = tab.activity_id;
    connection_session_t* connection = find_connection(tab.document.origin_source);
    if (!connection || connection->state != connection_state_t::CONNECTED) {
        set_definition_error(tab, "Connect before refreshing the definition.", activity_status_t::FAILED);
        return;
    }
    table_definition_request_t request;
    request.tab_id = tab.id;
    request.connection_id = connection->id;
    request.database = tab.document.origin_database;
    request.table = tab.document.origin_table;
    request.connection_version = zevod::connection_version(connection->worker);
    request.request_id = next_app_request_id();
    definition_requests.push_back(request);
    // Every refresh also reads the connection's database list again.
    submit_activity(connection->worker, connection_origin(*connection), request_kind_t::LIST_DATABASES, {}, 0, {}, {},
                    {}, true, false, activity_target_t::CONNECTION);
    submit_definitions(*connection, request, {request.table});
    activity_record_t* record = record_activity(
        tab_origin(*connection, tab), tab.id, request.database, base::message("Show definition · %", request.table), {},
        request.request_id, request_kind_t::LOAD_DEFINITIONS, false, false, activity_target_t::CATALOG);
    tab.activity_id = record->id;
}

void load_empty_definitions(const connection_session_t& connection) {
    // A refresh appends nothing to open_tabs, so the walk stays valid.
    for (tab_t& tab : open_tabs)
        if (tab.document.kind == tab_kind_t::DEFINITION && tab.document.origin_source == connection.id &&
            tab.document.baseline.empty())
            refresh_table_definition(tab);
}

activity_record_t* request_create_definitions(tab_t& tab, connection_session_t& connection, std::string_view database,
                                              const std::vector<zevod::table_t>& tables, int64_t tables_version) {
    std::string label =
        base::message("Read definitions · % table%", (int64_t)tables.size(), tables.size() == 1 ? "" : "s");
    activity_record_t* record =
        record_activity(tab_origin(connection, tab), tab.id, database, label, {}, next_app_request_id(),
                        request_kind_t::QUERY, true, false, activity_target_t::CATALOG);
    std::vector<std::string> names;
    names.reserve(tables.size());
    for (const zevod::table_t& table : tables) names.push_back(table.name);
    table_definition_request_t request;
    request.tab_id = tab.id;
    request.connection_id = connection.id;
    request.database = database;
    request.connection_version = zevod::connection_version(connection.worker);
    request.request_id = next_app_request_id();
    request.for_schema = true;
    request.tables_version = tables_version;
    definition_requests.push_back(request);
    submit_definitions(connection, request, std::move(names));
    return record;
}

bool take_table_definition_reply(const connection_session_t& connection, reply_t& reply) {
    if (reply.request_id >= 0) return false;
    size_t index = 0;
    while (index < definition_requests.size() && !(definition_requests[index].connection_id == connection.id &&
                                                   definition_requests[index].request_id == reply.request_id))
        index++;
    if (index == definition_requests.size()) return false;
    table_definition_request_t& request = definition_requests[index];
    tab_t* tab = find_tab(request.tab_id);
    if (!tab) {
        drop_request(index);
        return true;
    }
    std::string error;
    activity_status_t status = activity_status_t::FAILED;
    bool changed = request.connection_version != reply.connection_version ||
                   request.connection_version != zevod::connection_version(connection.worker);
    if (changed) {
        error = CONNECTION_CHANGED_CAUSE;
        status = activity_status_t::INTERRUPTED;
    } else if (!reply.ok) {
        const zevod::result_t& decisive = zevod::p_reply_error_result(reply);
        error = decisive.error.empty() ? reply.error : decisive.error;
    }
    if (request.for_schema) {
        if (definition_hooks.take_schema_create_definitions)
            definition_hooks.take_schema_create_definitions(*tab, request.tables_version, reply.definitions, error,
                                                            changed);
        drop_request(index);
        return true;
    }
    if (error.empty())
        error =
            reply.definitions.size() == 1 ? reply.definitions[0].error : "the server did not return the definition.";
    if (error.empty()) {
        const std::string& sql = reply.definitions[0].sql;
        if (tab_hooks.set_editor_text) tab_hooks.set_editor_text(tab_editor_id(*tab), sql);
        set_document_baseline(tab->document, sql, file_stamp_t{});
        tab->document.origin_engine = connection.engine;
    } else {
        set_definition_error(*tab, base::message("%: %", LOAD_FAILED, error), status);
    }
    drop_request(index);
    return true;
}

void update_table_definitions() {
    for (size_t i = definition_requests.size(); i-- > 0;) {
        table_definition_request_t& request = definition_requests[i];
        const connection_session_t* connection = find_connection(request.connection_id);
        if (connection && connection->state == connection_state_t::CONNECTED &&
            zevod::connection_version(connection->worker) == request.connection_version)
            continue;
        if (tab_t* tab = find_tab(request.tab_id)) {
            if (request.for_schema) {
                std::vector<zevod::table_definition_t> none;
                if (definition_hooks.take_schema_create_definitions)
                    definition_hooks.take_schema_create_definitions(*tab, request.tables_version, none,
                                                                    CONNECTION_CHANGED_CAUSE, true);
            } else {
                set_definition_error(*tab, base::message("%: %", LOAD_FAILED, CONNECTION_CHANGED_CAUSE),
                                     activity_status_t::INTERRUPTED);
            }
        }
        drop_request(i);
    }
}

void set_definition_error(tab_t& tab, std::string_view message, activity_status_t status) {
    activity_record_t* record = nullptr;
    if (tab.activity_id != tab.seen_activity_id)
        for (auto& kept : activity_records)
            if (kept->id == tab.activity_id) record = kept.get();
    if (!record) {
        activity_origin_t origin;
        if (const connection_session_t* connection = find_connection(tab.document.origin_source)) {
            origin = tab_origin(*connection, tab);
        } else {
            origin.connection_id = tab.document.origin_source;
            origin.connection_name = "Removed connection";
            origin.tab_name = tab.name;
        }
        record =
            record_activity(origin, tab.id, tab.document.origin_database,
                            base::message("Show definition · %", tab.document.origin_table), {}, next_app_request_id(),
                            request_kind_t::QUERY, false, false, activity_target_t::CONNECTION);
        tab.activity_id = record->id;
    }
    finish_activity(record, status, message, 0, 0);
}

void open_definition_query(const tab_t& tab) {
    if (tab.document.kind != tab_kind_t::DEFINITION || tab.document.baseline.empty()) return;
    // Copies: the new tab is appended to the list the definition tab may live in.
    std::string source = tab.document.origin_source, database = tab.document.origin_database;
    std::string text = tab.document.baseline;
    new_query_tab(source, database, text);
}

tab_t* find_tab(std::string_view id) {
    for (std::vector<tab_t>* tabs : {&open_tabs, &closed_tabs})
        for (tab_t& tab : *tabs)
            if (tab.id == id) return &tab;
    return nullptr;
}

void free_table_definition_request(table_definition_request_t& request) {
    request = {};
}

}  // namespace vornel
