// Saving query files and the file-conflict box; see query_files.h.
#include "app/query_files.h"

#include "app/document.h"
#include "app/problems.h"
#include "app/settings.h"
#include "app/startup.h"
#include "app/store.h"
#include "app/tabs.h"
#include "base/message.h"
#include "vuzar/platform/file_dialog.h"

namespace vornel {

std::string file_conflict_tab;

namespace {

constexpr std::string_view SQL_EXTENSIONS[] = {"sql"};
const vuzar::file_filter_t SQL_FILTER{"SQL", SQL_EXTENSIONS};

// The folder part of a path, empty when it has none.
std::string_view folder_of(std::string_view path) {
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

std::string save_dialog(std::string_view title, std::string_view folder, std::string_view name) {
    vuzar::file_dialog_result_t r =
        vuzar::file_dialog_run(vuzar::file_dialog_kind_t::SAVE_FILE, title, folder, name, SQL_FILTER, "Save");
    return r.ok ? r.path : std::string();
}

// Writes a query file crash-safely (not private, a read-only file stays refused) and reports
// the outcome as a toast: the WRITE problem of the path, or "Saved <file name>".
bool write_query_file(const std::string& path, std::string_view text) {
    store_status_t s = write_saved_file(path, text, false, false);
    if (!s.ok) {
        show_notification(s.error, true, problem_id(problem_t::WRITE, path));
        return false;
    }
    problem_close(problem_t::WRITE, path);
    return true;
}

void saved(const std::string& path) {
    add_recent_file(settings, path);
    show_notification(base::message("Saved %", p_file_name(path)), false, 0);
}

app_box_t conflict_box() {
    const tab_t* tab = open_tab_with_id(file_conflict_tab);
    std::string name = tab ? tab->name : std::string("The file");
    bool missing = tab && tab->document.file_missing;
    app_box_t box;
    box.title = "The file changed";
    box.message = missing
                      ? base::message("% is on disk again, and % never read it: your text wasn't made from the file's.",
                                      name, "Vornel")
                      : base::message("% changed on disk since % read or saved it.", name, "Vornel");
    box.detail =
        "Save as keeps both texts. Reload shows the file's text instead of yours (Undo brings yours back). "
        "Overwrite replaces the file's text with yours.";
    box.accept = "Save as…";
    box.cancel = "Reload";
    // The file came back after missing and the tab is empty: nothing of the user's to write.
    if (!missing || !tab_text(*tab).empty()) {
        box.discard = "Overwrite";
        box.discard_dangerous = true;
    }
    return box;
}

}  // namespace

bool file_holds(const std::string& path, std::string_view text) {
    saved_read_t read = read_saved_file(path, QUERY_FILE_READ_LIMIT);
    return read.ok && read.bytes == text;
}

bool save_tab_file(tab_t& tab) {
    if (tab.document.kind != tab_kind_t::QUERY) return false;
    if (tab.document.path.empty()) return save_tab_as(tab);
    const document_t& d = tab.document;
    file_stamp_t fresh = file_stamp(d.path);
    bool write = !fresh.exists || same_stamp(d.stamp, fresh);
    // Only the time changed: the file still holds exactly what the tab last read or wrote.
    if (!write && d.stamp.exists && file_holds(d.path, d.baseline)) write = true;
    if (!write) {
        file_conflict_tab = tab.id;
        app_hooks.message_box_open(app_ui(), FILE_CONFLICT_BOX_ID, conflict_box());
        return false;
    }
    return write_tab_file(tab, d.path);
}

bool save_tab_as(tab_t& tab) {
    if (tab.document.kind != tab_kind_t::QUERY) return false;
    std::string name = tab.name.ends_with(".sql") ? tab.name : base::message("%.sql", tab.name);
    std::string path = save_dialog("Save the query as", folder_of(tab.document.path), name);
    if (path.empty() || !write_tab_file(tab, path)) return false;
    tab.document.path = path;
    tab.name.assign(p_file_name(path));
    return true;
}

bool write_tab_file(tab_t& tab, const std::string& path) {
    std::string text = tab_text(tab);
    if (!write_query_file(path, text)) return false;
    set_document_baseline(tab.document, text, file_stamp(path));
    saved(path);
    return true;
}

void build_file_conflict_prompt() {
    if (file_conflict_tab.empty()) return;
    app_hooks.message_box(app_ui(), FILE_CONFLICT_BOX_ID, conflict_box());
}

void update_file_conflict_prompt() {
    if (file_conflict_tab.empty()) return;
    box_answer_t answer = app_hooks.message_box_answer(app_ui(), FILE_CONFLICT_BOX_ID);
    if (answer == box_answer_t::NONE) return;
    tab_t* tab = open_tab_with_id(file_conflict_tab);
    file_conflict_tab.clear();
    if (!tab) return;
    switch (answer) {
        case box_answer_t::DISCARD:
            if (tab->document.file_missing && tab_text(*tab).empty()) return;
            write_tab_file(*tab, tab->document.path);
            return;
        case box_answer_t::CANCEL: {
            std::string error = read_tab_file(*tab, false);
            if (!error.empty()) {
                show_notification(error, true, problem_id(problem_t::READ, tab->document.path));
                return;
            }
            problem_close(problem_t::READ, tab->document.path);
            show_notification(base::message("Read % again", tab->name), false, 0);
            return;
        }
        case box_answer_t::ACCEPT:
            save_tab_as(*tab);
            return;
        case box_answer_t::NONE:
            return;
    }
}

bool save_definition_copy(tab_t& tab) {
    if (tab.document.kind != tab_kind_t::DEFINITION || tab.document.baseline.empty()) return false;
    std::string path =
        save_dialog("Save a copy of the definition", {}, base::message("%.sql", tab.document.origin_table));
    return !path.empty() && write_definition_copy(tab, path);
}

bool write_definition_copy(tab_t& tab, const std::string& path) {
    if (tab.document.kind != tab_kind_t::DEFINITION || tab.document.baseline.empty()) return false;
    if (!write_query_file(path, tab.document.baseline)) return false;
    saved(path);
    return true;
}

}  // namespace vornel
