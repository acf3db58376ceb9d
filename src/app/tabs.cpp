// Tabs: lists, lifecycle, accessors and the plain text keeper behind the editor seams.
#include "app/tabs.h"

#include <map>

#include "app/activity.h"
#include "app/command_hooks.h"
#include "app/connection_store.h"
#include "app/definitions.h"
#include "app/problems.h"
#include "app/queries.h"
#include "app/schema_tab.h"
#include "app/store.h"
#include "base/fatal.h"
#include "base/message.h"

namespace vornel {

std::vector<tab_t> open_tabs;
int64_t active_tab = -1;
std::vector<tab_t> closed_tabs;

namespace {

struct plain_editor_t {
    std::string text;
    int64_t version = 0;
};

std::map<std::string, plain_editor_t, std::less<>>& plain_editors() {
    static std::map<std::string, plain_editor_t, std::less<>> editors;
    return editors;
}

std::map<std::string, std::string, std::less<>>& plain_schemas() {
    static std::map<std::string, std::string, std::less<>> schemas;
    return schemas;
}

tab_hooks_t plain_hooks() {
    tab_hooks_t hooks;
    hooks.editor_exists = [](std::string_view id) { return plain_editors().count(id) > 0; };
    hooks.editor_version = [](std::string_view id) -> int64_t {
        auto it = plain_editors().find(id);
        return it == plain_editors().end() ? 0 : it->second.version;
    };
    hooks.editor_text = [](std::string_view id) -> std::string {
        auto it = plain_editors().find(id);
        return it == plain_editors().end() ? std::string() : it->second.text;
    };
    hooks.set_editor_text = [](std::string_view id, std::string_view text) {
        auto it = plain_editors().find(id);
        if (it == plain_editors().end()) it = plain_editors().emplace(std::string(id), plain_editor_t{}).first;
        it->second.text.assign(text);
        it->second.version++;
    };
    hooks.forget_editor = [](std::string_view id) {
        auto it = plain_editors().find(id);
        if (it != plain_editors().end()) plain_editors().erase(it);
    };
    hooks.restore_schema = [](tab_t& tab, std::string_view text) { plain_schemas()[tab.id].assign(text); };
    hooks.schema_snapshot = [](tab_t& tab) -> std::string {
        auto it = plain_schemas().find(tab.id);
        return it == plain_schemas().end() ? std::string() : it->second;
    };
    hooks.forget_schema_tab = [](tab_t& tab) {
        auto it = plain_schemas().find(tab.id);
        if (it != plain_schemas().end()) plain_schemas().erase(it);
    };
    hooks.query_running = [](tab_t& tab) {
        const query_session_t* session = find_query_session(tab.id);
        return session && session->running;
    };
    hooks.cancel_query = [](tab_t& tab) { vornel::cancel_query(tab.id); };
    hooks.forget_query = [](tab_t& tab) { vornel::forget_query(tab.id); };
    hooks.connection_exists = [](std::string_view id) { return find_connection(id) != nullptr; };
    hooks.can_create_database = [](std::string_view id) { return can_create_database(find_connection(id)); };
    return hooks;
}

void log_line(std::string_view line) {
    if (tab_hooks.app_log) tab_hooks.app_log(line);
}

bool ask(const std::function<bool(tab_t&)>& hook, tab_t& tab) {
    return hook && hook(tab);
}
bool ask(const std::function<bool(std::string_view)>& hook, std::string_view id) {
    return hook && hook(id);
}
void tell(const std::function<void(tab_t&)>& hook, tab_t& tab) {
    if (hook) hook(tab);
}

}  // namespace

tab_hooks_t tab_hooks = plain_hooks();

void reset_tab_hooks() {
    plain_editors().clear();
    plain_schemas().clear();
    tab_hooks = plain_hooks();
}

// ---- Lifecycle -------------------------------------------------------------------------------

void new_query_tab(std::string_view source, std::string_view database, std::string_view text) {
    tab_t tab;
    tab.id = new_id("q");
    tab.name = next_untitled_name();
    tab.source.assign(source);
    tab.database.assign(database);
    tab.document.kind = tab_kind_t::QUERY;
    if (tab_hooks.set_editor_text) tab_hooks.set_editor_text(tab_editor_id(tab), text);
    set_document_baseline(tab.document, text, file_stamp_t{});
    open_tabs.push_back(std::move(tab));
    active_tab = (int64_t)open_tabs.size() - 1;
    log_line(base::message("Opened query tab %", open_tabs.back().name));
}

void open_schema_tab(std::string_view source, std::string_view database) {
    for (size_t i = 0; i < open_tabs.size(); i++) {
        const tab_t& t = open_tabs[i];
        if (t.document.kind == tab_kind_t::SCHEMA && t.source == source && t.database == database) {
            active_tab = (int64_t)i;
            return;
        }
    }
    if (!ask(tab_hooks.connection_exists, source)) return;
    tab_t tab;
    tab.id = new_id("s");
    tab.document.kind = tab_kind_t::SCHEMA;
    tab.name.assign(database);
    tab.source.assign(source);
    tab.database.assign(database);
    open_tabs.push_back(std::move(tab));
    active_tab = (int64_t)open_tabs.size() - 1;
    log_line(base::message("Opened schema tab %", open_tabs.back().name));
}

void new_database_tab(std::string_view source) {
    tab_t tab;
    if (ask(tab_hooks.can_create_database, source)) tab.source.assign(source);
    tab.id = new_id("s");
    tab.document.kind = tab_kind_t::SCHEMA;
    tab.name = "new_database";
    tab.new_database = true;
    tab.new_database_name = "new_database";
    tab.seeded = true;
    if (tab_hooks.restore_schema) tab_hooks.restore_schema(tab, {});
    open_tabs.push_back(std::move(tab));
    active_tab = (int64_t)open_tabs.size() - 1;
}

void close_tab(int64_t index) {
    if (index < 0 || index >= (int64_t)open_tabs.size()) return;
    tab_t& tab = open_tabs[(size_t)index];
    log_line(base::message("Closed tab %", tab.name));
    if (ask(tab_hooks.query_running, tab)) tell(tab_hooks.cancel_query, tab);
    if (tab.document.kind == tab_kind_t::QUERY) tell(tab_hooks.forget_query, tab);
    for (problem_t kind : {problem_t::TAB_LINK, problem_t::CANCEL, problem_t::ENDING}) problem_close(kind, tab.id);
    if (closed_tabs.size() >= CLOSED_TABS_LIMIT) {
        free_tab(closed_tabs.front());
        closed_tabs.erase(closed_tabs.begin());
    }
    // `tab` is still valid: only closed_tabs changed.
    closed_tabs.push_back(std::move(tab));
    open_tabs.erase(open_tabs.begin() + index);
    int64_t count = (int64_t)open_tabs.size();
    if (active_tab >= count)
        active_tab = count - 1;
    else if (active_tab > index)
        active_tab--;
}

void reopen_closed_tab() {
    if (closed_tabs.empty()) return;
    tab_t& newest = closed_tabs.back();
    if (newest.document.kind == tab_kind_t::DEFINITION) {
        for (size_t i = 0; i < open_tabs.size(); i++) {
            if (is_same_table_definition(open_tabs[i].document, newest.document)) {
                active_tab = (int64_t)i;
                free_tab(newest);
                closed_tabs.pop_back();
                return;
            }
        }
    }
    open_tabs.push_back(std::move(newest));
    closed_tabs.pop_back();
    active_tab = (int64_t)open_tabs.size() - 1;
}

void free_tab(tab_t& tab) {
    if (tab_hooks.forget_editor) {
        tab_hooks.forget_editor(tab_sql_editor_id(tab));
        tab_hooks.forget_editor(schema_create_editor_id(tab));
        tab_hooks.forget_editor(schema_review_editor_id(tab));
    }
    tell(tab_hooks.forget_schema_editor_lists, tab);
    tell(tab_hooks.forget_schema_tab, tab);
    tell(tab_hooks.forget_query, tab);
    tab.id.clear();
    tab.name.clear();
    free_document(tab.document);
    tab.source.clear();
    tab.database.clear();
    tab.new_database_name.clear();
}

// ---- Accessors -------------------------------------------------------------------------------

std::string tab_sql_editor_id(const tab_t& tab) {
    return base::message("edit#%", tab.id);
}
std::string schema_create_editor_id(const tab_t& tab) {
    return base::message("create#%", tab.id);
}
std::string schema_review_editor_id(const tab_t& tab) {
    return base::message("review#%", tab.id);
}
std::string tab_editor_id(const tab_t& tab) {
    // The hook only reads the schema tab's state.
    if (tab.document.kind == tab_kind_t::SCHEMA && !tab.new_database && command_hooks.schema_view &&
        command_hooks.schema_view(const_cast<tab_t&>(tab)) == schema_view_t::CREATE)
        return schema_create_editor_id(tab);
    return tab_sql_editor_id(tab);
}

int64_t tab_editor_version(const tab_t& tab) {
    std::string id = tab_editor_id(tab);
    if (!tab_hooks.editor_version || (tab_hooks.editor_exists && !tab_hooks.editor_exists(id))) return 0;
    return tab_hooks.editor_version(id);
}

std::string tab_text(const tab_t& tab) {
    if (tab.document.kind == tab_kind_t::SCHEMA) {
        // A schema tab's own text is its model's schema text; the snapshot adds the renames.
        if (const schema_tab_t* state = find_schema_tab(tab.id)) return state->serialized_schema;
        return tab_hooks.schema_snapshot ? tab_hooks.schema_snapshot(const_cast<tab_t&>(tab)) : std::string();
    }
    return tab_hooks.editor_text ? tab_hooks.editor_text(tab_editor_id(tab)) : std::string();
}

bool tab_has_changes(tab_t& tab) {
    switch (tab.document.kind) {
        case tab_kind_t::QUERY: {
            int64_t version = tab_editor_version(tab);
            if (version == tab.document.changes_version) return tab.document.has_changes;
            // Compared in place where the editor allows: a 50 MB text is not copied for it.
            if (tab_hooks.editor_text_view)
                tab.document.has_changes = tab_hooks.editor_text_view(tab_editor_id(tab)) != tab.document.baseline;
            else
                tab.document.has_changes = tab_text(tab) != tab.document.baseline;
            tab.document.changes_version = version;
            return tab.document.has_changes;
        }
        case tab_kind_t::SCHEMA:
            return ask(tab_hooks.schema_has_changes, tab);
        case tab_kind_t::DEFINITION:
            break;
    }
    return false;
}

tab_engine_state_t tab_engine_state(const tab_t* tab) {
    if (!tab) return tab_engine_state_t::NONE;
    if (tab->document.kind == tab_kind_t::DEFINITION) return tab_engine_state_t::KNOWN;
    if (find_connection(tab->source)) return tab_engine_state_t::KNOWN;
    if (!tab->source.empty() && vault_exists && !connections_loaded) return tab_engine_state_t::LOCKED;
    return tab_engine_state_t::NONE;
}

zevod::engine_t tab_engine(const tab_t& tab) {
    if (tab.document.kind == tab_kind_t::DEFINITION) return tab.document.origin_engine;
    const connection_session_t* connection = find_connection(tab.source);
    if (!connection) base::fatal("tab_engine: the tab has no engine (tab_engine_state)");
    return connection->engine;
}

connection_session_t* tab_connection(const tab_t& tab) {
    bool definition = tab.document.kind == tab_kind_t::DEFINITION;
    return find_connection(definition ? tab.document.origin_source : tab.source);
}

const std::string& tab_database_name(const tab_t& tab) {
    return tab.document.kind == tab_kind_t::DEFINITION ? tab.document.origin_database : tab.database;
}

std::string_view tab_source_name(const tab_t& tab) {
    if (const connection_session_t* connection = find_connection(tab.source)) return connection->name;
    return tab.source_name.empty() ? std::string_view(tab.source) : std::string_view(tab.source_name);
}

std::string_view tab_server_version(const tab_t& tab) {
    const connection_session_t* connection = tab_connection(tab);
    return connection ? std::string_view(connection->server_version) : std::string_view();
}

connection_database_t* tab_database(const tab_t& tab) {
    connection_session_t* connection = tab_connection(tab);
    return connection ? find_catalog_database(*connection, tab_database_name(tab)) : nullptr;
}

zevod::name_case_t tab_name_case(const tab_t& tab) {
    if (tab_engine_state(&tab) != tab_engine_state_t::KNOWN) return {};
    return p_database_name_case(tab_connection(tab), tab_database(tab), tab_engine(tab));
}

zevod::sql_rules_t tab_sql_rules(const tab_t* tab) {
    if (tab && tab->document.kind != tab_kind_t::DEFINITION) {
        if (const connection_session_t* connection = find_connection(tab->source)) {
            if (tab->document.kind == tab_kind_t::SCHEMA && connection->state == connection_state_t::CONNECTED)
                return connection->sql_rules;
            return session_sql_rules(find_query_session(tab->id), *connection);
        }
    }
    if (tab_engine_state(tab) == tab_engine_state_t::KNOWN) return zevod::ENGINES[tab_engine(*tab)].rules;
    return zevod::sql_rules_t{};
}

bool can_create_database(const connection_session_t* connection) {
    return connection && !connection->ro && !zevod::ENGINES[connection->engine].create_database_sql.empty();
}

bool unseen_failure(const activity_record_t& record) {
    if (record.error.empty()) return false;
    for (const std::vector<tab_t>* list : {&open_tabs, &closed_tabs})
        for (const tab_t& tab : *list)
            if (tab.activity_id == record.id && tab.seen_activity_id != record.id) return true;
    return false;
}

std::string next_untitled_name() {
    constexpr std::string_view prefix = "Untitled-";
    int64_t n = 0;
    for (const tab_t& tab : open_tabs) {
        std::string_view name = tab.name;
        if (name.substr(0, prefix.size()) != prefix) continue;
        std::string_view rest = name.substr(prefix.size());
        if (rest.empty() || rest[0] < '0' || rest[0] > '9') continue;
        saved_integer_t number = p_parse_saved_integer(rest);
        if (number.parsed && number.value > n) n = number.value;
    }
    return base::message("Untitled-%", n + 1);
}

tab_t* current_tab() {
    if (active_tab < 0 || active_tab >= (int64_t)open_tabs.size()) return nullptr;
    return &open_tabs[(size_t)active_tab];
}

tab_t* open_tab_with_id(std::string_view id) {
    int64_t index = open_tab_index(id);
    return index < 0 ? nullptr : &open_tabs[(size_t)index];
}

int64_t open_tab_index(std::string_view id) {
    for (size_t i = 0; i < open_tabs.size(); i++)
        if (open_tabs[i].id == id) return (int64_t)i;
    return -1;
}

}  // namespace vornel
