// Documents: stamps, baselines and reading a tab's file into its baseline.
#include "app/document.h"

#include "app/command_hooks.h"
#include "app/commands.h"
#include "app/connection_store.h"
#include "app/document_platform.h"
#include "app/problems.h"
#include "app/settings.h"
#include "app/sources.h"
#include "app/store.h"
#include "app/store_platform.h"
#include "app/tabs.h"
#include "base/message.h"
#include "vuzar/platform/file_dialog.h"

namespace vornel {

bool same_stamp(const file_stamp_t& a, const file_stamp_t& b) {
    return a.exists && b.exists && a.size == b.size && a.modified_low == b.modified_low &&
           a.modified_high == b.modified_high;
}

file_stamp_t file_stamp(const std::string& path) {
    return file_stamp_platform(path);
}

void set_document_baseline(document_t& document, std::string_view text, const file_stamp_t& stamp) {
    static int64_t baselines_set = 0;
    document.baseline.assign(text);
    document.baseline_version = ++baselines_set;
    document.stamp = stamp;
    document.file_missing = false;
    document.changes_version = -1;
}

bool baseline_on_disk(const document_t& document) {
    if (document.path.empty() || !document.stamp.exists) return false;
    return same_stamp(document.stamp, file_stamp(document.path));
}

void free_document(document_t& document) {
    document = document_t{};
}

std::string read_tab_baseline(tab_t& tab, bool check, const file_stamp_t& expected) {
    document_t& document = tab.document;
    file_stamp_t fresh = file_stamp(document.path);
    saved_read_t read = read_saved_file(document.path, QUERY_FILE_READ_LIMIT);
    if (!read.ok) {
        document.file_missing = true;
        return read.error.empty() ? base::message("% is gone", document.path) : read.error;
    }
    file_stamp_t stamp = fresh;
    if (check && !same_stamp(fresh, expected)) stamp = file_stamp_t{};
    set_document_baseline(document, read.bytes, stamp);
    return {};
}

bool open_file_path(const std::string& path) {
    zevod::file_engine_t engine = zevod::engine_for_file(path);
    if (engine.ok) return open_database_file(engine.engine, path);
    for (size_t i = 0; i < open_tabs.size(); i++) {
        const document_t& d = open_tabs[i].document;
        if (d.kind == tab_kind_t::QUERY && !d.path.empty() && (d.path == path || same_file(d.path, path))) {
            active_tab = (int64_t)i;
            return true;
        }
    }
    file_stamp_t stamp = file_stamp(path);
    saved_read_t read = read_saved_file(path, QUERY_FILE_READ_LIMIT);
    if (!read.ok) {
        std::string message = read.error.empty() ? base::message("Could not read %", path) : read.error;
        show_notification(message, true, problem_id(problem_t::READ, path));
        return false;
    }
    problem_close(problem_t::READ, path);
    auto [source, database] = current_connection();
    new_query_tab(source, database, read.bytes);
    tab_t& tab = open_tabs.back();
    tab.name.assign(p_file_name(path));
    tab.document.path = path;
    tab.document.stamp = stamp;
    add_recent_file(settings, path);
    return true;
}

void open_file_dialog() {
    // "sql", then the file extensions of the SQLite engine.
    static constexpr std::string_view EXTENSIONS[] = {"sql", "db", "sqlite", "sqlite3"};
    static const vuzar::file_filter_t FILTER{"SQL and database files", EXTENSIONS};
    vuzar::file_dialog_result_t r = vuzar::file_dialog_run(vuzar::file_dialog_kind_t::OPEN_FILE,
                                                           "Open a query or a database file", {}, {}, FILTER, "Open");
    if (r.ok && !r.path.empty()) open_file_path(r.path);
}

bool open_database_file(zevod::engine_t engine, const std::string& path) {
    connection_session_t* connection = nullptr;
    for (const auto& c : connection_sessions) {
        if (c->engine == engine && !c->target.path.empty() && same_file(c->target.path, path)) {
            connection = c.get();
            break;
        }
    }
    if (!connection) {
        connection = &add_connection(p_file_name(path), engine, "", 0, "", "", false, false, false, "");
        connection->target.path = path;
        list_login_database_only(*connection);
        save_connections(true);
    }
    settings.pane = true;
    if (command_hooks.expand_source_row) command_hooks.expand_source_row(base::message("src#%", connection->id));
    connect_to_server(*connection);
    add_recent_file(settings, path);
    return true;
}

std::string read_tab_file(tab_t& tab, bool keep_text) {
    std::string error = read_tab_baseline(tab, keep_text, file_stamp_t{});
    if (!keep_text && error.empty()) {
        std::string id = tab_editor_id(tab);
        if (tab_hooks.replace_editor_text)
            tab_hooks.replace_editor_text(id, tab.document.baseline);
        else if (tab_hooks.set_editor_text)
            tab_hooks.set_editor_text(id, tab.document.baseline);
    }
    return error;
}

void read_missing_files() {
    for (size_t i = 0; i < open_tabs.size(); i++) {
        tab_t& tab = open_tabs[i];
        if (!tab.document.file_missing) continue;
        if (!file_stamp(tab.document.path).exists) continue;
        std::string error = read_tab_file(tab, tab_has_changes(tab));
        if (!error.empty()) continue;
        problem_close(problem_t::READ, tab.document.path);
        show_notification(base::message("Read % again", tab.name), false, 0);
    }
}

}  // namespace vornel
