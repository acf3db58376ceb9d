// Connected sources, their databases and table lists, and the reply dispatch. See sources.h.
#include "app/sources.h"

#include <algorithm>

#include "app/activity.h"
#include "app/app_side_replies.h"
#include "app/connection_store.h"
#include "app/definitions.h"
#include "app/problems.h"
#include "app/queries.h"
#include "app/tabs.h"
#include "base/message.h"
#include "vuzar/app/app_log.h"
#include "vuzar/ui.h"
#include "zevod/dialect.h"
#include "zevod/dialect_catalog.h"
#include "zevod/tls.h"

namespace vornel {

std::function<bool(connection_session_t& connection, zevod::reply_t& reply)> take_schema_review_reply_hook;
std::function<bool(connection_session_t& connection, zevod::reply_t& reply)> take_table_info_reply_hook;

using zevod::engine_t;
using zevod::ENGINES;
using zevod::reply_t;
using zevod::request_kind_t;

std::vector<std::unique_ptr<connection_session_t>> connection_sessions;
int64_t tables_version_counter = 0;
int64_t table_reads_counter = 0;
query_pane_hooks_t query_pane_hooks;

namespace {

constexpr std::string_view ENGINE_VALUE_NAMES[] = {"MARIADB", "MYSQL", "POSTGRES", "MSSQL", "SQLITE"};

void show_problem(problem_t kind, std::string_view subject, std::string_view message) {
    show_notification(message, true, problem_id(kind, subject));
}

// Connection work: no tab, on the connection's worker (catalog reads reach its catalog worker).
activity_record_t* submit_connection_request(connection_session_t& connection, request_kind_t kind,
                                             std::string_view sql, std::string_view database, std::string_view tab_id,
                                             std::string_view label, bool background) {
    activity_request_t request;
    request.database = database;
    return submit_activity(connection.worker, connection_origin(connection), kind, sql, 0, request, tab_id, label,
                           background, false, activity_target_t::CONNECTION);
}

bool is_catalog_kind(request_kind_t kind) {
    return kind == request_kind_t::LIST_DATABASES || kind == request_kind_t::LOAD_TABLES ||
           kind == request_kind_t::LOAD_DEFINITIONS;
}

bool contains(const std::vector<std::string>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

//============================================================================================
// Connections
//============================================================================================

activity_origin_t connection_origin(const connection_session_t& connection) {
    activity_origin_t origin;
    origin.connection_id = connection.id;
    origin.connection_name = connection.name;
    origin.place = connection_place(connection.engine, connection.target);
    origin.sql_rules = connection.sql_rules;
    return origin;
}

connection_session_t* find_connection(std::string_view id) {
    for (auto& c : connection_sessions)
        if (c->id == id) return c.get();
    return nullptr;
}

connection_session_t& add_connection(std::string_view name, engine_t engine, std::string_view host, int64_t port,
                                     std::string_view user, std::string_view password, bool prod, bool ro, bool tls,
                                     std::string_view id) {
    auto connection = std::make_unique<connection_session_t>();
    connection->id = id.empty() ? new_id("c") : std::string(id);
    connection->name = std::string(name);
    connection->engine = engine;
    connection->target.host = std::string(host);
    connection->target.port = port;
    connection->target.user = std::string(user);
    connection->target.password = std::string(password);
    connection->target.tls = tls;
    connection->prod = prod;
    connection->ro = ro;
    connection->sql_rules = ENGINES[engine].rules;
    connection->color = static_cast<int64_t>(connection_sessions.size() % 4);
    connection_sessions.push_back(std::move(connection));
    return *connection_sessions.back();
}

void connect_to_server(connection_session_t& connection) {
    if (connection.state == connection_state_t::CONNECTING || connection.state == connection_state_t::CONNECTED) return;
    if (!connection.worker.started) set_worker_login(connection.worker, connection, connection.login_database);
    std::string login;
    if (ENGINES[connection.engine].second_connection)
        login =
            connection.target.windows_auth ? " as the Windows user" : base::message(" as %", connection.target.user);
    vuzar::app_log("Connecting to %1 (%2 at %3%4)", connection.name,
                   ENGINE_VALUE_NAMES[static_cast<size_t>(connection.engine)],
                   connection_place(connection.engine, connection.target), login);
    connection.state = connection_state_t::CONNECTING;
    connection.error.clear();
    connection.link_check_request = 0;
    submit_connection_request(connection, request_kind_t::CONNECT, {}, {}, {}, {}, false);
    submit_connection_request(connection, request_kind_t::LIST_DATABASES, {}, {}, {}, {}, true);
    connection.name_case_known = false;
    connection.name_case_request = 0;
    if (ENGINES[connection.engine].reads_name_case) {
        zevod::catalog_batch_t batch = zevod::catalog_queries(connection.engine, {}, zevod::VERSION_ALWAYS);
        activity_record_t* record = submit_connection_request(connection, request_kind_t::QUERY, batch.name_case_sql,
                                                              {}, {}, NAME_CASE_LABEL, true);
        connection.name_case_request = record->request_id;
    }
}

void disconnect_from_server(connection_session_t& connection) {
    stop_connection_queries(connection, "Disconnected before the operation finished.");
    note_connection_pooled(connection, false);
    if (connection.worker.started)
        submit_connection_request(connection, request_kind_t::DISCONNECT, {}, {}, {}, {}, false);
    connection.state = connection_state_t::OFF;
    clear_database_cache(connection);
}

void reconnect_to_server(connection_session_t& connection) {
    connection_state_t was = connection.state;
    stop_connection_queries(connection, "The connection's settings changed while this ran.");
    note_connection_pooled(connection, false);
    // A stopped worker is not started: the next connect loads the changed login.
    zevod::stop_worker(connection.worker);
    connection.link_check_request = 0;  // stopped with the worker, unanswered
    connection.state = connection_state_t::OFF;
    clear_database_cache(connection);
    if (was != connection_state_t::OFF) connect_to_server(connection);
}

void remove_connection(connection_session_t& connection) {
    auto at = std::find_if(connection_sessions.begin(), connection_sessions.end(),
                           [&](const auto& c) { return c.get() == &connection; });
    if (at == connection_sessions.end()) return;
    stop_connection_queries(connection, "The connection was removed.");
    note_connection_pooled(connection, false);
    std::string id = connection.id;
    // Last to first, so the indices still to visit stay valid.
    for (int64_t i = static_cast<int64_t>(open_tabs.size()) - 1; i >= 0; i--) {
        const tab_t& tab = open_tabs[static_cast<size_t>(i)];
        if (tab.document.kind == tab_kind_t::SCHEMA && tab.source == id) close_tab(i);
    }
    // Closing tabs may not touch the list, but find the record again rather than trust `at`.
    at = std::find_if(connection_sessions.begin(), connection_sessions.end(),
                      [&](const auto& c) { return c.get() == &connection; });
    std::unique_ptr<connection_session_t> record = std::move(*at);
    connection_sessions.erase(at);
    forget_table_cache(id);
    free_connection_session(std::move(record));
}

void free_connection_session(std::unique_ptr<connection_session_t> connection) {
    if (!connection) return;
    zevod::free_worker(connection->worker);
    clear_database_cache(*connection);
    connection.reset();
}

std::string link_login_database(const connection_session_t& connection) {
    if (ENGINES[connection.engine].protocol == zevod::protocol_t::MARIADB) return {};
    return connection.login_database;
}

void set_worker_login(zevod::worker_t& worker, const connection_session_t& connection, std::string_view database) {
    worker.engine = connection.engine;
    worker.target = zevod::copy_connection_target(connection.target);
    worker.read_only = connection.ro || connection.prod;
    worker.database = std::string(database);
    worker.app_name = "Vornel";
}

std::string connection_place(engine_t engine, const zevod::connection_target_t& target) {
    if (ENGINES[engine].second_connection) return base::message("%:%", target.host, target.port);
    return target.path;
}

void note_connection_pooled(connection_session_t& connection, bool pooled) {
    connection.pooled = pooled;
    if (pooled && (connection.ro || connection.prod)) {
        show_problem(problem_t::GUARD, connection.id,
                     base::message("% is reached through a connection pooler: the server's own refusal of writes "
                                   "can't be relied on there, so % goes by %'s reading of each statement alone.",
                                   connection.name, connection.ro ? "Read-only" : "Production's question", "Vornel"));
        return;
    }
    problem_close(problem_t::GUARD, connection.id);
}

bool take_name_case_reply(connection_session_t& connection, const reply_t& reply) {
    if (connection.name_case_request == 0 || connection.name_case_request != reply.request_id) return false;
    connection.name_case_request = 0;
    const zevod::result_t& r = reply.result;
    if (reply.ok && r.kind != zevod::result_kind_t::ERROR && r.row_count == 1) {
        connection.name_case.tables_exact = zevod::read_result_cell(r, 0, 0).text == "1";
        connection.name_case.columns_exact = zevod::read_result_cell(r, 0, 1).text == "1";
        connection.name_case_known = true;
    }
    return true;
}

std::vector<std::string> connection_unapplied_tabs(std::string_view connection_id) {
    std::vector<std::string> names;
    for (tab_t& tab : open_tabs)
        if (tab.document.kind == tab_kind_t::SCHEMA && tab.source == connection_id && tab_has_changes(tab))
            names.push_back(tab.name);
    return names;
}

//============================================================================================
// Databases and table lists
//============================================================================================

bool p_connection_shows_database(const connection_session_t& connection, std::string_view name) {
    if (connection.chose_databases) return contains(connection.databases, name);
    for (std::string_view system : ENGINES[connection.engine].system_databases)
        if (system == name) return false;
    return true;
}

void set_visible_databases(connection_session_t& connection, const std::vector<std::string>& names) {
    connection.databases = names;
    connection.chose_databases = true;
    update_visible_databases(connection);
}

void update_visible_databases(connection_session_t& connection) {
    std::vector<connection_database_t> old = std::move(connection.catalog);
    std::vector<connection_database_t> fresh;
    for (const std::string& name : connection.server_databases) {
        if (!p_connection_shows_database(connection, name)) continue;
        bool repeated = false;
        for (const connection_database_t& d : fresh) repeated = repeated || d.name == name;
        if (repeated) continue;
        auto kept =
            std::find_if(old.begin(), old.end(), [&](const connection_database_t& d) { return d.name == name; });
        if (kept != old.end()) {
            fresh.push_back(std::move(*kept));
            old.erase(kept);
        } else {
            connection_database_t d;
            d.name = name;
            fresh.push_back(std::move(d));
        }
    }
    connection.catalog = std::move(fresh);
    load_table_cache({connection.id, connection.catalog}, [](std::string_view line) { vuzar::app_log("%", line); });
}

void list_login_database_only(connection_session_t& connection) {
    if (ENGINES[connection.engine].database_binding == 2) return;
    std::vector<std::string> names;
    if (!connection.login_database.empty()) names.push_back(connection.login_database);
    set_visible_databases(connection, names);
}

void follow_login_database(connection_session_t& connection, std::string_view previous) {
    const std::string& now = connection.login_database;
    if (now == previous) return;
    bool only_previous = connection.databases.size() == 1 && connection.databases[0] == previous;
    bool empty_for_none = previous.empty() && connection.databases.empty();
    bool stands_alone = connection.chose_databases && !only_previous && !empty_for_none;
    if (stands_alone) {
        if (now.empty() || contains(connection.databases, now)) return;
        std::vector<std::string> names = connection.databases;
        names.push_back(now);
        set_visible_databases(connection, names);
        return;
    }
    list_login_database_only(connection);
}

void refresh_database_list(connection_session_t& connection) {
    if (connection.state != connection_state_t::CONNECTED) return;
    submit_connection_request(connection, request_kind_t::LIST_DATABASES, {}, {}, {}, {}, false);
}

void check_connection_link(connection_session_t& connection, bool tab_connected) {
    if (!connection.worker.started || connection.link_check_request != 0) return;
    // A LOST connection comes back only through a reply that is no structure read, and the
    // connection's worker sends no statements of its own but the name-case read: it connects
    // again, as Data sources' Connect does.
    if (connection.state == connection_state_t::LOST) {
        if (tab_connected) connect_to_server(connection);
        return;
    }
    if (connection.state != connection_state_t::CONNECTED || tab_connected != connection.link_dropped) return;
    // The read Refresh makes: it also brings the database list up to date.
    activity_record_t* record =
        submit_connection_request(connection, request_kind_t::LIST_DATABASES, {}, {}, {}, {}, true);
    connection.link_check_request = record ? record->request_id : 0;
}

void refresh_connection(connection_session_t& connection) {
    if (connection.state != connection_state_t::CONNECTED) return;
    for (connection_database_t& d : connection.catalog) {
        d.stale = true;
        d.read_failed = false;
    }
    refresh_database_list(connection);
}

connection_database_t* find_catalog_database(connection_session_t& connection, std::string_view name) {
    for (connection_database_t& d : connection.catalog)
        if (d.name == name) return &d;
    return nullptr;
}

void refresh_database(connection_session_t& connection, std::string_view database) {
    if (connection.state != connection_state_t::CONNECTED) return;
    connection_database_t* d = find_catalog_database(connection, database);
    if (!d) return;
    // A read already out may have started before what the refresh is for (a schema change that
    // just ended): a fresh one follows it.
    if (d->reading) {
        d->read_again = true;
        return;
    }
    d->read_failed = false;
    d->stale = false;
    d->reading = true;
    d->read_out = ++table_reads_counter;
    submit_connection_request(connection, request_kind_t::LOAD_TABLES, {}, d->name, {}, {}, false);
}

void request_table_list(connection_session_t& connection, connection_database_t* database, std::string_view tab_id) {
    if (!database || connection.state != connection_state_t::CONNECTED) return;
    if (database->reading || database->read_failed || (database->tables_read && !database->stale)) return;
    database->stale = false;
    database->reading = true;
    database->read_out = ++table_reads_counter;
    submit_connection_request(connection, request_kind_t::LOAD_TABLES, {}, database->name, tab_id, {}, true);
}

void mark_tables_changed(connection_session_t* connection, std::string_view database) {
    if (!connection) return;
    if (connection_database_t* d = find_catalog_database(*connection, database)) d->stale = true;
}

void replace_tables(connection_database_t& database, std::vector<zevod::table_t>& tables, zevod::name_case_t name_case,
                    const std::vector<std::string>& bare_schemas, const std::vector<std::string>& functions) {
    database.name_case = name_case;
    database.bare_schemas = bare_schemas;
    database.functions = functions;
    database.tables = std::move(tables);
    tables.clear();
    database.tables_read = true;
    database.tables_version = ++tables_version_counter;
}

void clear_database_cache(connection_session_t& connection) {
    connection.server_databases.clear();
    connection.catalog.clear();
}

zevod::name_case_t p_database_name_case(const connection_session_t* connection, const connection_database_t* database,
                                        engine_t engine) {
    if (database && database->tables_read) return database->name_case;
    if (connection && connection->name_case_known) return connection->name_case;
    return ENGINES[engine].name_case;
}

std::string bare_table_name(engine_t engine, const connection_database_t* database, std::string_view name) {
    if (!database) return {};
    auto search = [&](std::string_view schema) -> std::string {
        std::string key = zevod::schema_table_name(engine, schema, name);
        for (const zevod::table_t& t : database->tables)
            if (t.name == key) return t.name;
        for (const zevod::table_t& t : database->tables)
            if (zevod::p_same_table_name(database->name_case, t.name, key)) return t.name;
        return {};
    };
    if (database->bare_schemas.empty()) return search({});
    for (const std::string& schema : database->bare_schemas) {
        std::string found = search(schema);
        if (!found.empty()) return found;
    }
    return {};
}

const std::vector<std::string>& stored_functions(const connection_session_t* connection, std::string_view database) {
    static const std::vector<std::string> none;
    if (!connection) return none;
    for (const connection_database_t& d : connection->catalog)
        if (d.name == database) return d.functions;
    return none;
}

activity_worker_t activity_worker(std::string_view connection_id, activity_target_t target, std::string_view tab_id) {
    activity_worker_t found;
    connection_session_t* connection = find_connection(connection_id);
    if (!connection) return found;
    found.connection_found = true;
    switch (target) {
        case activity_target_t::CONNECTION:
            found.worker = &connection->worker;
            break;
        case activity_target_t::CATALOG:
            found.worker =
                connection->worker.catalog_worker ? connection->worker.catalog_worker.get() : &connection->worker;
            break;
        case activity_target_t::TAB:
            if (query_session_t* session = find_query_session(tab_id)) found.worker = &session->worker;
            break;
        case activity_target_t::NONE:
            break;
    }
    return found;
}

//============================================================================================
// Reply dispatch
//============================================================================================

namespace {

void connect_succeeded(connection_session_t& connection, reply_t& reply) {
    connection.state = connection_state_t::CONNECTED;
    connection.target.create_file = false;
    problem_close(problem_t::CONNECTION, connection.id);
    if (reply.engine != connection.engine) {
        vuzar::app_log("% is a % server, not %", connection.name, ENGINES[reply.engine].display_name,
                       ENGINES[connection.engine].display_name);
        connection.engine = reply.engine;
        save_connections(true);
    }
    connection.sql_rules = reply.sql_rules;
    connection.server_version = std::move(reply.server_version);
    reply.server_version.clear();
    vuzar::app_log("Connected to % (%)", connection.name, connection.server_version);
    note_connection_pooled(connection, reply.pooled);
    open_waiting_tab_links(connection, true);
    load_empty_definitions(connection);
}

void connect_failed(connection_session_t& connection, const reply_t& reply) {
    connection.state = connection_state_t::OFF;
    connection.error = reply.error;
    std::string_view suffix = zevod::p_fingerprint_in_error(reply.error).empty()
                                  ? ""
                                  : ". Edit the connection and test it to trust the certificate.";
    show_problem(problem_t::CONNECTION, connection.id,
                 base::message("%: %", connection.name, reply.error + std::string(suffix)));
    open_waiting_tab_links(connection, false);
}

void take_database_list(connection_session_t& connection, reply_t& reply) {
    if (!reply.ok) {
        if (connection.state == connection_state_t::CONNECTED)
            show_problem(problem_t::STRUCTURE, connection.id, base::message("%: %", connection.name, reply.error));
        return;
    }
    connection.server_databases = std::move(reply.databases);
    reply.databases.clear();
    update_visible_databases(connection);
    problem_close(problem_t::STRUCTURE, connection.id);
}

void take_table_list(connection_session_t& connection, reply_t& reply) {
    std::string subject = base::message("%/%", connection.id, reply.database);
    connection_database_t* d = find_catalog_database(connection, reply.database);
    if (d) {
        d->reading = false;
        d->read_failed = !reply.ok;
        if (reply.ok) {
            d->list_read = d->read_out;
            if (d->from_cache) {
                int64_t changed = p_count_changed_tables(d->tables, reply.tables);
                if (changed > 0)
                    show_notification(
                        base::message("%: % table% changed since %", d->name, changed, changed == 1 ? "" : "s",
                                      format_cache_age(d->read_time, saved_time_now())),
                        false, 0);
            }
            replace_tables(*d, reply.tables, reply.name_case, reply.bare_schemas, reply.functions);
            d->from_cache = false;
            d->read_time = saved_time_now();
            problem_close(problem_t::TABLES, subject);
            problem_close(problem_t::STRUCTURE, connection.id);
            store_status_t saved = save_table_cache({connection.id, connection.catalog});
            if (saved.ok)
                problem_close(problem_t::TABLE_CACHE, connection.id);
            else
                show_problem(problem_t::TABLE_CACHE, connection.id,
                             base::message("Could not cache the table list: %", saved.error));
        }
    }
    if (!reply.ok && connection.state == connection_state_t::CONNECTED)
        show_problem(problem_t::TABLES, subject,
                     reply.database.empty() ? base::message("%: %", connection.name, reply.error)
                                            : base::message("% · %: %", connection.name, reply.database, reply.error));
    if (d && d->read_again) {
        d->read_again = false;
        refresh_database(connection, d->name);
    }
}

// Moves the connection's state by what the reply says of its worker's connection. False: the
// reply is only to be freed.
bool follow_connection_health(connection_session_t& connection, const reply_t& reply) {
    bool catalog = is_catalog_kind(reply.kind);
    if (!reply.connected && connection.state == connection_state_t::CONNECTED) {
        if (reply.kind == request_kind_t::DISCONNECT) return false;
        if (catalog) {
            connection.link_dropped = true;
            show_problem(problem_t::STRUCTURE, connection.id,
                         base::message("Lost the connection reading the structure of %. Refresh reads it again.",
                                       connection.name));
        } else {
            connection.state = connection_state_t::LOST;
            clear_database_cache(connection);
            show_problem(problem_t::CONNECTION, connection.id,
                         base::message("Lost the connection to %. Connect again from Data sources.", connection.name));
        }
    } else if (reply.connected && !catalog && connection.state == connection_state_t::LOST) {
        connection.state = connection_state_t::CONNECTED;
        problem_close(problem_t::CONNECTION, connection.id);
        vuzar::app_log("The connection to % works again", connection.name);
        refresh_database_list(connection);
    }
    if (reply.connected) connection.link_dropped = false;
    return true;
}

void dispatch_connection_reply(connection_session_t& connection, reply_t& reply, bool current) {
    switch (reply.kind) {
        case request_kind_t::CONNECT:
            if (!current) break;
            if (reply.ok)
                connect_succeeded(connection, reply);
            else
                connect_failed(connection, reply);
            break;
        case request_kind_t::LIST_DATABASES:
            take_database_list(connection, reply);
            break;
        case request_kind_t::LOAD_TABLES:
            take_table_list(connection, reply);
            break;
        case request_kind_t::QUERY:
        case request_kind_t::SCRIPT:
            if (current && reply.connected) connection.sql_rules = reply.sql_rules;
            if (take_name_case_reply(connection, reply) || take_table_definition_reply(connection, reply)) break;
            if (take_schema_review_reply_hook && take_schema_review_reply_hook(connection, reply)) break;
            if (take_table_info_reply_hook && take_table_info_reply_hook(connection, reply)) break;
            take_query_reply(connection, reply);
            break;
        case request_kind_t::END_SESSION:
            take_query_reply(connection, reply);
            break;
        case request_kind_t::LOAD_DEFINITIONS:
            take_table_definition_reply(connection, reply);
            break;
        case request_kind_t::DISCONNECT:
            break;
    }
}

}  // namespace

void take_connection_reply(connection_session_t& connection, reply_t& reply, int64_t version) {
    vuzar::request_frame_at(vuzar::time_now());
    complete_activity_reply(connection.id, reply);
    if (reply.request_id == connection.link_check_request) connection.link_check_request = 0;
    bool current = reply.connection_version == version;
    if (!current || follow_connection_health(connection, reply)) dispatch_connection_reply(connection, reply, current);
}

bool process_database_replies() {
    zevod::cancel_failures_t cancels = zevod::take_cancel_failures();
    bool busy = cancels.pending;
    if (!cancels.failures.empty()) vuzar::request_frame_at(vuzar::time_now());
    for (const std::string& failure : cancels.failures)
        show_problem(problem_t::CANCEL, {}, base::message("Cancel failed: %", failure));

    // A reply may add or drop sessions elsewhere; walk by index.
    for (size_t i = 0; i < connection_sessions.size(); i++) {
        connection_session_t& connection = *connection_sessions[i];
        if (!connection.worker.started) continue;
        int64_t version = zevod::connection_version(connection.worker);
        // Asked before the take as well as after: a request that ends between the two leaves its
        // reply unread and the worker idle, and this frame would count as idle though the reply
        // has yet to be taken.
        if (zevod::worker_busy(connection.worker).busy) busy = true;
        std::vector<reply_t> replies = zevod::take_replies(connection.worker);
        for (reply_t& reply : replies) {
            take_connection_reply(connection, reply, version);
            zevod::free_reply(reply);
        }
        if (!replies.empty()) busy = true;
        zevod::update_activity_watch(connection.worker, long_running_request_id(connection));
        if (zevod::worker_busy(connection.worker).busy) busy = true;
    }
    if (process_tab_links()) busy = true;
    // After the tabs' replies too: a tab's statement that changed tables (a schema tab's apply
    // runs on its own session) has its tabs' lists read again in the same frame, so that no apply
    // starts on a list already known to be behind.
    for (size_t i = 0; i < connection_sessions.size(); i++) {
        connection_session_t& connection = *connection_sessions[i];
        if (!connection.worker.started) continue;
        for (const tab_t& tab : open_tabs)
            if (tab.source == connection.id && !tab.database.empty())
                request_table_list(connection, find_catalog_database(connection, tab.database), tab.id);
        if (zevod::worker_busy(connection.worker).busy) busy = true;
    }
    update_activity_records();
    if (busy) vuzar::request_frame_at(vuzar::time_now() + 0.25);
    return busy;
}

void wake_for_replies(void*) {
    vuzar::request_frame_from_thread();
}

}  // namespace vornel
