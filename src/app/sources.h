// Connected sources: the saved connections as the running program knows them (state, server
// version, name rules, the connection's own worker with its catalog worker), their databases and
// table lists, and the once-a-frame pass that takes every worker's replies and applies them to the
// connections, the activity history and the tabs.
//
// Threads: the records belong to the UI thread. Workers only see the copies `set_worker_login`
// and `submit_request` make; `wake_for_replies` is the one function here that runs on a worker.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/cache.h"
#include "zevod/catalog.h"
#include "zevod/engine.h"
#include "zevod/result.h"
#include "zevod/worker.h"

namespace vornel {

enum class connection_state_t : uint8_t { OFF = 0, CONNECTING = 1, CONNECTED = 2, LOST = 3 };

struct connection_session_t {
    std::string id;
    std::string name;
    zevod::engine_t engine = zevod::engine_t::SQLITE;  // corrected to the engine found at connect
    zevod::connection_target_t target;
    int64_t color = 0;  // slot 0..3
    bool prod = false;
    bool ro = false;
    bool pooled = false;  // from the last CONNECT reply
    std::string login_database;
    std::vector<std::string> databases;  // the chosen ones, in force with chose_databases
    bool chose_databases = false;
    connection_state_t state = connection_state_t::OFF;
    // The last reply of its worker found the server gone while the state stayed CONNECTED (a
    // structure read keeps the tree): the dot says it is lost until a reply finds it again.
    bool link_dropped = false;
    // The request by which its worker checks its own link for a tab's news (check_connection_link);
    // 0 while none is out.
    int64_t link_check_request = 0;
    std::string server_version;
    std::string error;  // of the last failed connect
    std::vector<std::string> server_databases;
    std::vector<connection_database_t> catalog;  // the visible databases, in server order
    zevod::worker_t worker;
    zevod::sql_rules_t sql_rules;
    zevod::name_case_t name_case;
    bool name_case_known = false;
    int64_t name_case_request = 0;
};

// In the order of the saved connections; new ones are appended.
extern std::vector<std::unique_ptr<connection_session_t>> connection_sessions;

// The connection with that id (byte for byte, first in list order), or null.
connection_session_t* find_connection(std::string_view id);

// A new OFF connection appended to the list; an empty id takes a new "c" id.
connection_session_t& add_connection(std::string_view name, zevod::engine_t engine, std::string_view host, int64_t port,
                                     std::string_view user, std::string_view password, bool prod, bool ro, bool tls,
                                     std::string_view id);
// Connects (CONNECT, LIST_DATABASES and, where the server decides, the name-case query); nothing
// when already connecting or connected.
void connect_to_server(connection_session_t& connection);
// Stops every tab's work on the connection, then closes it: state OFF, its lists forgotten.
void disconnect_from_server(connection_session_t& connection);
// After the connection's settings changed: stops its work and its worker (the next connect logs
// in with the new settings), and connects again unless it was OFF.
void reconnect_to_server(connection_session_t& connection);
// Stops its work, closes its schema tabs (query tabs stay), deletes its table cache and frees
// the record. Nothing when it is not in the list.
void remove_connection(connection_session_t& connection);
// Stops the worker and frees the record; the caller removes it from the list first.
void free_connection_session(std::unique_ptr<connection_session_t> connection);
// Empty for MariaDB and MySQL (their database is chosen per statement), else the login database.
std::string link_login_database(const connection_session_t& connection);
void set_worker_login(zevod::worker_t& worker, const connection_session_t& connection, std::string_view database);
// "host:port" for a server, the file path for a file engine.
std::string connection_place(zevod::engine_t engine, const zevod::connection_target_t& target);
// Where connection work goes, for its activity records: the connection's id, name, place and rules.
struct activity_origin_t;
activity_origin_t connection_origin(const connection_session_t& connection);
void note_connection_pooled(connection_session_t& connection, bool pooled);
bool take_name_case_reply(connection_session_t& connection, const zevod::reply_t& reply);
// The names of the open schema tabs on that connection with changes not applied, in tab order.
std::vector<std::string> connection_unapplied_tabs(std::string_view connection_id);

// ---- Databases and table lists ------------------------------------------------------------

bool p_connection_shows_database(const connection_session_t& connection, std::string_view name);
void set_visible_databases(connection_session_t& connection, const std::vector<std::string>& names);
void update_visible_databases(connection_session_t& connection);
void list_login_database_only(connection_session_t& connection);
void follow_login_database(connection_session_t& connection, std::string_view previous);
void refresh_database_list(connection_session_t& connection);
void refresh_connection(connection_session_t& connection);
// A tab's own session of the connection found the server gone (tab_connected false) or there
// (true). When the connection's dot says otherwise, its own worker checks its link with a
// background request, and that reply moves the dot as every reply of the connection does.
void check_connection_link(connection_session_t& connection, bool tab_connected);
void refresh_database(connection_session_t& connection, std::string_view database);
// The automatic, background read of a database's table list (nothing unless it is due).
void request_table_list(connection_session_t& connection, connection_database_t* database, std::string_view tab_id);
void mark_tables_changed(connection_session_t* connection, std::string_view database);
void replace_tables(connection_database_t& database, std::vector<zevod::table_t>& tables, zevod::name_case_t name_case,
                    const std::vector<std::string>& bare_schemas, const std::vector<std::string>& functions);
void clear_database_cache(connection_session_t& connection);
connection_database_t* find_catalog_database(connection_session_t& connection, std::string_view name);
extern int64_t tables_version_counter;
// Table list reads sent, over all connections and databases: a read numbered above a value taken
// at some moment was sent after it.
extern int64_t table_reads_counter;

// How names compare in a database: its read list's rule, else the server's, else the engine's.
zevod::name_case_t p_database_name_case(const connection_session_t* connection, const connection_database_t* database,
                                        zevod::engine_t engine);
// The name of the catalog table that `name` means in that database; empty when none.
std::string bare_table_name(zevod::engine_t engine, const connection_database_t* database, std::string_view name);
// The routine names of the database's read list; empty when unknown.
const std::vector<std::string>& stored_functions(const connection_session_t* connection, std::string_view database);

// A record's connection and worker as they stand now (the activity history's lookup).
struct activity_worker_t;
enum class activity_target_t : uint8_t;
activity_worker_t activity_worker(std::string_view connection_id, activity_target_t target, std::string_view tab_id);

// ---- Reply dispatch ----------------------------------------------------------------------

// Once a frame before the panes are built: every started connection's replies, the tabs' table
// lists, every tab link, the activity records. Gives whether work is under way (then the next
// frame comes within 0.25 s).
bool process_database_replies();
// Applies one reply of the connection's worker (`version`: the worker's connection version when
// its replies were taken): its activity record, the connection's health, then its kind's handler.
// The caller frees the reply.
void take_connection_reply(connection_session_t& connection, zevod::reply_t& reply, int64_t version);
// The reply-posted hook of every worker (worker thread): asks the UI thread for a frame.
void wake_for_replies(void* data);

// ---- What the main window provides ------------------------------------------------------

struct query_session_t;
struct query_result_t;

// The services of the main window's panes the query road calls. Empty members keep the defaults:
// no transaction ending under way, nothing taken, rows in arrival order, no column widths.
struct query_pane_hooks_t {
    std::function<bool(std::string_view tab_id)> ending_under_way;
    std::function<bool(std::string_view tab_id)> ending_step_out;
    std::function<bool(std::string_view tab_id)> ending_commits;  // the ending the tab takes part in commits
    std::function<bool(query_session_t& session, zevod::reply_t& reply)> take_ending_reply;
    std::function<bool(query_session_t& session)> cancel_ending_step;
    std::function<void(std::string_view tab_id)> leave_ending;
    std::function<void(query_session_t& session, std::string_view database, const std::vector<std::string>& statements,
                       bool bulk_run, bool explain_run)>
        ask_production_refused;
    std::function<void(query_result_t& result)> arrange_result_rows;
    std::function<void(query_result_t& result)> measure_result_columns;
};
extern query_pane_hooks_t query_pane_hooks;

}  // namespace vornel
