// Saving and loading the workspace: session.cfg, the tab text files and their clean-up.
#include "app/workspace.h"

#include <algorithm>

#include "app/files.h"
#include "app/problems.h"
#include "app/store_platform.h"
#include "app/workspace_writer.h"
#include "base/fatal.h"
#include "base/message.h"

namespace vornel {

workspace_hooks_t workspace_hooks;
std::vector<std::string> text_files_written;
std::vector<std::string> expanded_rows_read;
bool session_unreadable = false;

namespace {

std::string_view kind_word(tab_kind_t kind) {
    switch (kind) {
        case tab_kind_t::QUERY:
            return "query";
        case tab_kind_t::DEFINITION:
            return "definition";
        case tab_kind_t::SCHEMA:
            return "schema";
    }
    return "query";
}

std::string number_text(int64_t n) {
    return base::message("%", n);
}

// Splits at blanks; every part must be a whole number.
bool read_numbers(std::string_view value, std::vector<int64_t>& numbers) {
    numbers.clear();
    size_t i = 0;
    while (i < value.size()) {
        if (value[i] == ' ') {
            i++;
            continue;
        }
        size_t end = value.find(' ', i);
        if (end == std::string_view::npos) end = value.size();
        std::string_view part = value.substr(i, end - i);
        saved_integer_t n = p_parse_saved_integer(part);
        if (!n.parsed || !n.rest.empty()) return false;
        numbers.push_back(n.value);
        i = end;
    }
    return true;
}

bool read_number(std::string_view value, int64_t& number) {
    saved_integer_t n = p_parse_saved_integer(value);
    if (!n.parsed) return false;
    number = n.value;
    return true;
}

}  // namespace

std::string_view engine_key(zevod::engine_t engine) {
    return zevod::ENGINES[engine].key;
}

bool engine_of_key(std::string_view key, zevod::engine_t& engine) {
    for (int e = 0; e < zevod::ENGINE_COUNT; e++) {
        if (zevod::ENGINES[(zevod::engine_t)e].key == key) {
            engine = (zevod::engine_t)e;
            return true;
        }
    }
    return false;
}

bool p_tab_id_valid(std::string_view id) {
    if (id.empty()) return false;
    for (char c : id) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

// ---- Saving ----------------------------------------------------------------------------------
//
// The UI thread builds session.cfg's text and hands the writer only what it must write: a tab
// file whose content changed since it was written (or since a write of it was handed over),
// as a snapshot of the editor's text or history. An unchanged 50 MB script thus costs a stat
// of its file, and a changed one the copy of the chunks its edits touched.

namespace {

// What the UI thread remembers of the jobs on their way: the newest one's number, and the tab
// files they listed (an earlier save's files that this one drops are deleted after it).
uint64_t newest_handed = 0;
std::vector<std::string> listed_on_the_way;

tab_file_t& file_of(tab_t& tab, tab_file_kind_t kind) {
    switch (kind) {
        case tab_file_kind_t::TEXT:
            return tab.text_file;
        case tab_file_kind_t::BASELINE:
            return tab.baseline_file;
        case tab_file_kind_t::UNDO:
            return tab.undo_file;
    }
    return tab.text_file;
}

// The file holds this content already, or will once the write on its way is done.
bool file_current(const tab_file_t& file, const file_content_t& content, const std::string& path) {
    if (content == file.on_its_way) return true;
    return content == file.held && file.stamp.exists && same_stamp(file.stamp, file_stamp(path));
}

struct session_build_t {
    std::string& b;
    workspace_job_t& job;
    std::string tabs_dir;
};

// Lists the tab file in session.cfg under `key`; hands the writer a write of it unless it is
// current, and only then has `fill` take its bytes (or steps) for the writer.
template <typename fill_t>
void list_tab_file(session_build_t& s, tab_t& tab, tab_file_kind_t kind, std::string_view key,
                   std::string_view extension, const file_content_t& content, fill_t fill) {
    std::string name = tab.id + std::string(extension);
    tab_file_t& held = file_of(tab, kind);
    if (!file_current(held, content, p_join_path(s.tabs_dir, name))) {
        workspace_file_t file;
        file.name = name;
        file.tab_id = tab.id;
        file.tab_name = tab.name;
        file.kind = kind;
        file.content = content;
        fill(file);
        s.job.files.push_back(std::move(file));
        held.on_its_way = content;
    }
    append_saved_text(s.b, key, name);
    s.job.listed.push_back(std::move(name));
}

// A query or definition tab's baseline: inline, or in its own file when large.
void append_baseline(session_build_t& s, tab_t& tab) {
    const document_t& doc = tab.document;
    if (doc.baseline.size() < TAB_FILE_BYTES) {
        append_saved_text(s.b, "baseline", doc.baseline);
        return;
    }
    list_tab_file(s, tab, tab_file_kind_t::BASELINE, "baseline-file", ".base", {doc.baseline_version, 0, 0},
                  [&](workspace_file_t& file) { file.bytes = chunked_copy(doc.baseline); });
}

// The undo group of the tab's SQL editor: the newest UNDO_STEPS_KEPT steps, inline, or in the
// tab's undo file when their bytes are many.
void append_undo_group(session_build_t& s, tab_t& tab) {
    if (!tab_hooks.editor_history) return;
    std::string id = tab_sql_editor_id(tab);
    if (tab_hooks.editor_exists && !tab_hooks.editor_exists(id)) return;
    // The editor module's steps are looked at in place; a copy is made only for their file.
    editor_history_t copy;
    std::span<const undo_step_t> steps;
    int64_t index = 0;
    if (tab_hooks.editor_history_view) {
        editor_history_view_t view = tab_hooks.editor_history_view(id);
        steps = view.steps;
        index = view.index;
    } else {
        copy = tab_hooks.editor_history(id);
        steps = copy.steps;
        index = copy.undo_index;
    }
    if (steps.empty()) return;
    size_t first = steps.size() > (size_t)UNDO_STEPS_KEPT ? steps.size() - (size_t)UNDO_STEPS_KEPT : 0;
    int64_t kept_index = std::max<int64_t>(0, index - (int64_t)first);
    size_t bytes = 0;
    for (size_t i = first; i < steps.size(); i++)
        bytes += steps[i].change.removed.size() + steps[i].change.inserted.size();
    if (bytes < TAB_FILE_BYTES) {
        append_undo_index(s.b, kept_index);
        for (size_t i = first; i < steps.size(); i++) append_undo_step(s.b, steps[i]);
        return;
    }
    // The version alone would do for the editor module; the count and index catch a history
    // set without an edit.
    int64_t version = tab_hooks.editor_version ? tab_hooks.editor_version(id) : 0;
    list_tab_file(s, tab, tab_file_kind_t::UNDO, "undo-file", ".undo", {version, (int64_t)steps.size(), index},
                  [&](workspace_file_t& file) {
                      // The editor's snapshot shares the steps an earlier save copied.
                      history_snapshot_t shared;
                      if (tab_hooks.editor_history_snapshot) shared = tab_hooks.editor_history_snapshot(id);
                      if (shared.steps.size() != steps.size())
                          for (const undo_step_t& step : steps) shared.steps.push_back(shared_step(step));
                      file.undo.assign(shared.steps.begin() + (ptrdiff_t)first, shared.steps.end());
                      file.undo_index = kept_index;
                  });
}

// Builds the job; false with the outcome when there is nothing to write.
bool build_open_tabs_job(workspace_job_t& job, store_status_t& outcome) {
    std::string dir = settings_dir();
    if (dir.empty()) {
        outcome = {true, {}};
        return false;
    }
    if (session_unreadable) {
        outcome = {open_tabs.empty(),
                   base::message("%/% could not be read when % started and is left as it is, so the open tabs are "
                                 "not kept. Save their texts to files.",
                                 dir, SESSION_FILE, "Vornel")};
        return false;
    }
    job.dir = dir;
    std::string& b = job.session;
    append_saved_field(b, "active", number_text(active_tab));
    append_saved_field(b, "next-id", number_text(id_counter));
    if (workspace_hooks.expanded_source_rows) {
        std::vector<std::string> rows = workspace_hooks.expanded_source_rows();
        // A row of what this run never loaded (a locked vault's connections, a database list
        // not read) is kept as it was read: the tree had no say in it.
        for (const std::string& row : expanded_rows_read) {
            const bool loaded = workspace_hooks.source_row_loaded && workspace_hooks.source_row_loaded(row);
            if (!loaded && std::find(rows.begin(), rows.end(), row) == rows.end()) rows.push_back(row);
        }
        for (const std::string& row : rows) append_saved_text(b, "expanded", row);
    }

    session_build_t s{b, job, p_join_path(dir, TABS_FOLDER)};
    for (tab_t& tab : open_tabs) {
        // Ids name files in the tabs folder; only the id counter and the checked load make them.
        base::fatal_if(!p_tab_id_valid(tab.id), "save_open_tabs: an open tab has an id that cannot name a file.");
        const document_t& doc = tab.document;
        b += "[tab]\n";
        append_saved_text(b, "id", tab.id);
        append_saved_field(b, "kind", kind_word(doc.kind));
        append_saved_text(b, "name", tab.name);
        if (!doc.path.empty()) append_saved_text(b, "path", doc.path);
        if (!tab.source.empty()) append_saved_text(b, "source", tab.source);
        // The name too: a restored tab shows it until the vault is unlocked.
        if (!tab.source.empty() && !tab_source_name(tab).empty() && tab_source_name(tab) != tab.source)
            append_saved_text(b, "source-name", tab_source_name(tab));
        if (!tab.database.empty()) append_saved_text(b, "database", tab.database);
        if (doc.kind == tab_kind_t::DEFINITION) {
            append_saved_text(b, "origin-source", doc.origin_source);
            append_saved_text(b, "origin-database", doc.origin_database);
            append_saved_text(b, "origin-table", doc.origin_table);
            append_saved_field(b, "origin-engine", engine_key(doc.origin_engine));
        }
        if (tab.new_database) append_saved_text(b, "new", tab.new_database_name);
        if (tab.seeded) append_saved_field(b, "seeded", "on");
        if (workspace_hooks.save_diagram) workspace_hooks.save_diagram(b, tab);

        bool undo_group = true;
        if (doc.kind == tab_kind_t::SCHEMA) {
            std::string snapshot = tab_hooks.schema_snapshot ? tab_hooks.schema_snapshot(tab) : std::string();
            if (doc.baseline != snapshot) append_saved_text(b, "baseline", doc.baseline);
            append_saved_text(b, "text", snapshot);
            undo_group = workspace_hooks.save_schema_state && workspace_hooks.save_schema_state(b, tab);
        } else {
            bool write_file = true;
            if (doc.kind == tab_kind_t::QUERY && !doc.path.empty()) {
                if (doc.file_missing) {
                    write_file = tab_has_changes(tab);
                } else if (baseline_on_disk(doc)) {
                    append_saved_field(
                        b, "on-disk",
                        base::message("% % %", doc.stamp.size, doc.stamp.modified_low, doc.stamp.modified_high));
                    write_file = tab_has_changes(tab);
                } else {
                    append_baseline(s, tab);
                }
            } else if (doc.kind == tab_kind_t::QUERY) {
                if (tab_has_changes(tab)) append_baseline(s, tab);
            }
            if (write_file)
                list_tab_file(s, tab, tab_file_kind_t::TEXT, "text-file", ".sql", {tab_editor_version(tab), 0, 0},
                              [&](workspace_file_t& file) {
                                  if (tab_hooks.editor_text_snapshot)
                                      file.bytes = tab_hooks.editor_text_snapshot(tab_editor_id(tab));
                                  else
                                      file.bytes = chunked_copy(tab_text(tab));
                              });
        }
        if (undo_group) append_undo_group(s, tab);
    }

    job.previously_listed = text_files_written;
    for (const std::string& name : listed_on_the_way)
        if (std::find(job.previously_listed.begin(), job.previously_listed.end(), name) == job.previously_listed.end())
            job.previously_listed.push_back(name);
    return true;
}

// Takes what the writer finished into the tabs; true with the newest save's outcome once the
// newest handed save is among them.
bool take_finished(store_status_t& outcome) {
    bool newest = false;
    for (workspace_done_t& done : take_workspace_done()) {
        for (const workspace_file_done_t& f : done.files) {
            // A tab closed meanwhile learns it too: a reopened tab must not count on a write
            // whose file a later save removed.
            tab_t* tab = nullptr;
            for (std::vector<tab_t>* list : {&open_tabs, &closed_tabs})
                for (tab_t& t : *list)
                    if (t.id == f.tab_id) tab = &t;
            if (!tab) continue;
            tab_file_t& file = file_of(*tab, f.kind);
            if (f.written) {
                file.held = f.content;
                file.stamp = f.stamp;
            }
            if (file.on_its_way == f.content) file.on_its_way = file_content_t{};
        }
        if (done.session_written) text_files_written = std::move(done.listed);
        if (done.number == newest_handed) {
            newest = true;
            outcome = std::move(done.status);
            listed_on_the_way.clear();
        }
    }
    return newest;
}

}  // namespace

bool open_tabs_save_warm() {
    if (!tab_hooks.editor_stale_bytes) return true;
    int64_t wanted = 0;
    for (const tab_t& tab : open_tabs) {
        if (tab.document.kind == tab_kind_t::SCHEMA) continue;
        // Only the editors whose files the save writes again copy anything.
        const int64_t version = tab_editor_version(tab);
        if (version != tab.text_file.held.version && version != tab.text_file.on_its_way.version)
            wanted += tab_hooks.editor_stale_bytes(tab_editor_id(tab));
        // A large baseline not on disk goes to a file of its own, copied when it is new.
        const document_t& doc = tab.document;
        const bool baseline_file = doc.kind == tab_kind_t::QUERY && doc.baseline.size() >= TAB_FILE_BYTES &&
                                   (doc.path.empty() || (!doc.file_missing && !baseline_on_disk(doc)));
        if (baseline_file && doc.baseline_version != tab.baseline_file.held.version &&
            doc.baseline_version != tab.baseline_file.on_its_way.version)
            wanted += (int64_t)doc.baseline.size();
        const std::string sql = tab_sql_editor_id(tab);
        if (sql != tab_editor_id(tab) && tab_hooks.editor_version) {
            const int64_t sql_version = tab_hooks.editor_version(sql);
            if (sql_version != tab.undo_file.held.version && sql_version != tab.undo_file.on_its_way.version)
                wanted += tab_hooks.editor_stale_bytes(sql);
        }
    }
    // A few MB copied into fresh memory stay well within a frame.
    if (wanted < WARM_NEEDED_BYTES || warm_chunk_bytes() >= wanted) return true;
    warm_workspace_chunks(wanted);
    return false;
}

bool request_open_tabs_save(store_status_t& outcome) {
    workspace_job_t job;
    const bool built = build_open_tabs_job(job, outcome);
    trim_warm_chunks();
    if (!built) return false;
    for (const std::string& name : job.listed)
        if (std::find(listed_on_the_way.begin(), listed_on_the_way.end(), name) == listed_on_the_way.end())
            listed_on_the_way.push_back(name);
    newest_handed = hand_workspace_job(std::move(job));
    return true;
}

bool open_tabs_save_finished(store_status_t& outcome) {
    return take_finished(outcome);
}

store_status_t save_open_tabs() {
    store_status_t outcome;
    if (!request_open_tabs_save(outcome)) return outcome;
    wait_workspace_writer();
    take_finished(outcome);
    return outcome;
}

// ---- Loading ---------------------------------------------------------------------------------

namespace {

// Reads a key of the undo group into `history`; false when the key is none of them. A damaged
// blob sets `damaged`.
bool read_undo_key(std::string_view key, std::string_view value, std::string_view text, size_t& position,
                   editor_history_t& history, bool& damaged) {
    if (key == "undo-index") {
        int64_t number = 0;
        if (read_number(value, number)) history.undo_index = number;
    } else if (key == "undo") {
        std::vector<int64_t> parts;
        if (read_numbers(value, parts) && parts.size() == 5) {
            undo_step_t step;
            step.change.at = parts[0];
            step.cursor_before = parts[1];
            step.anchor_before = parts[2];
            step.cursor_after = parts[3];
            step.anchor_after = parts[4];
            history.steps.push_back(std::move(step));
        }
    } else if (key == "undo-removed" || key == "undo-inserted") {
        saved_blob_t b = read_saved_blob(text, position, value);
        if (!b.ok) {
            damaged = true;
        } else if (!history.steps.empty()) {
            undo_step_t& step = history.steps.back();
            (key == "undo-removed" ? step.change.removed : step.change.inserted).assign(b.bytes);
        }
    } else {
        return false;
    }
    return true;
}

// An undo file's history; none when it is damaged (the history is lost, never the text).
editor_history_t read_undo_bytes(std::string_view text) {
    editor_history_t history;
    bool damaged = false;
    size_t position = 0;
    while (position < text.size() && !damaged) {
        saved_line_t line = p_read_saved_line(text, position);
        position = line.next;
        size_t colon = line.line.find(':');
        if (colon == std::string_view::npos) continue;
        read_undo_key(line.line.substr(0, colon), p_trim_saved(line.line.substr(colon + 1)), text, position, history,
                      damaged);
    }
    return damaged ? editor_history_t{} : history;
}

struct tab_reading_t {
    std::string text;
    bool text_read = false;
    bool baseline_given = false;
    bool on_disk_read = false;
    file_stamp_t on_disk;
    std::string text_file_path;
    std::string baseline_file_path;
    std::string undo_file_path;
    bool origin_engine_read = false;
    bool origin_engine_known = false;
    zevod::engine_t origin_engine = zevod::engine_t::MARIADB;
    std::string origin_engine_text;
    bool sql_engine_read = false;
    bool sql_engine_known = false;
    std::string sql_engine_text;
    schema_restore_t schema;
    editor_history_t history;
};

enum class finish_t { KEPT, LEFT_OUT };

finish_t finish_tab(tab_reading_t& r, std::vector<std::string>& problems) {
    tab_t& tab = open_tabs.back();
    document_t& doc = tab.document;
    if (doc.kind == tab_kind_t::DEFINITION && !r.origin_engine_known) {
        problems.push_back(
            r.origin_engine_read
                ? base::message("The tab % was not opened: its table is on an engine Vornel doesn't know (%)", tab.name,
                                r.origin_engine_text)
                : base::message("The tab % was not opened: it names no engine", tab.name));
        free_tab(tab);
        open_tabs.pop_back();
        return finish_t::LEFT_OUT;
    }
    if (doc.kind == tab_kind_t::SCHEMA && r.schema.sql_read && !r.sql_engine_known) {
        problems.push_back(
            r.sql_engine_read
                ? base::message("The tab % was not opened: its SQL is for an engine Vornel doesn't know (%)", tab.name,
                                r.sql_engine_text)
                : base::message("The tab % was not opened: its SQL names no engine", tab.name));
        free_tab(tab);
        open_tabs.pop_back();
        return finish_t::LEFT_OUT;
    }
    if (doc.kind == tab_kind_t::DEFINITION) doc.origin_engine = r.origin_engine;
    if (!r.baseline_given) {
        if (doc.kind == tab_kind_t::QUERY && !doc.path.empty()) {
            std::string error = read_tab_baseline(tab, r.text_read, r.on_disk);
            if (!error.empty()) problems.push_back(error);
        } else {
            set_document_baseline(doc, r.text_read ? std::string_view(r.text) : std::string_view(), file_stamp_t{});
        }
    }
    if (!r.text_read) r.text = doc.baseline;
    if (doc.kind != tab_kind_t::SCHEMA) {
        std::string id = tab_editor_id(tab);
        if (tab_hooks.set_editor_text) tab_hooks.set_editor_text(id, r.text);
        if (!r.history.steps.empty() && tab_hooks.set_editor_history) tab_hooks.set_editor_history(id, r.history);
        // What was read is on disk already: the next save writes none of it again.
        if (!r.text_file_path.empty())
            tab.text_file = {{tab_editor_version(tab), 0, 0}, file_stamp(r.text_file_path), {}};
        if (!r.baseline_file_path.empty())
            tab.baseline_file = {{doc.baseline_version, 0, 0}, file_stamp(r.baseline_file_path), {}};
        if (!r.undo_file_path.empty() && tab_hooks.editor_version) {
            std::string sql_id = tab_sql_editor_id(tab);
            tab.undo_file = {{tab_hooks.editor_version(sql_id), (int64_t)r.history.steps.size(), r.history.undo_index},
                             file_stamp(r.undo_file_path),
                             {}};
        }
    } else {
        if (tab_hooks.restore_schema) tab_hooks.restore_schema(tab, r.text);
        r.schema.history = std::move(r.history);
        if (workspace_hooks.restore_schema_state) {
            workspace_hooks.restore_schema_state(tab, r.schema);
        } else if (r.schema.sql_read && tab_hooks.set_editor_text) {
            // Without a schema module the ALTER SQL text is still kept in its editor.
            tab_hooks.set_editor_text(tab_sql_editor_id(tab), r.schema.sql);
        }
    }
    return finish_t::KEPT;
}

void drop_tabs_after(size_t count) {
    while (open_tabs.size() > count) {
        free_tab(open_tabs.back());
        open_tabs.pop_back();
    }
}

}  // namespace

workspace_load_t load_open_tabs() {
    std::string dir = settings_dir();
    if (dir.empty()) return {};
    text_files_written.clear();
    expanded_rows_read.clear();
    std::string tabs_dir = p_join_path(dir, TABS_FOLDER);
    for (const std::string& path : files_in(tabs_dir)) {
        std::string_view name = p_file_name(path);
        size_t dot = name.rfind('.');
        claim_id(dot == std::string_view::npos ? name : name.substr(0, dot));
    }

    std::string session_path = p_join_path(dir, SESSION_FILE);
    saved_read_t read = read_state_file(session_path, SESSION_READ_LIMIT, true);
    session_unreadable = read.read_failed;
    if (!read.ok) {
        if (read.read_failed) return {read.error, true};
        return {read.error, false};
    }

    std::string_view text = read.bytes;
    size_t tabs_before = open_tabs.size();
    std::vector<std::string> problems;
    std::vector<std::string> names;
    int64_t saved_active = -1;
    bool in_tab = false;
    bool damaged = false;
    tab_reading_t r;

    auto finish = [&] {
        if (in_tab) finish_tab(r, problems);
        in_tab = false;
    };
    auto abandon = [&](const std::string& error) -> workspace_load_t {
        drop_tabs_after(tabs_before);
        session_unreadable = true;
        text_files_written.clear();
        return {error, true};
    };

    size_t position = 0;
    while (position < text.size() && !damaged) {
        saved_line_t line = p_read_saved_line(text, position);
        position = line.next;
        if (line.line.empty()) continue;
        if (line.line == "[tab]") {
            finish();
            tab_t tab;
            tab.id = new_id("t");
            open_tabs.push_back(std::move(tab));
            r = tab_reading_t{};
            in_tab = true;
            continue;
        }
        size_t colon = line.line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view key = line.line.substr(0, colon);
        std::string_view value = p_trim_saved(line.line.substr(colon + 1));

        auto blob = [&](std::string_view& bytes) {
            saved_blob_t b = read_saved_blob(text, position, value);
            if (!b.ok) damaged = true;
            bytes = b.bytes;
            return b.ok;
        };
        std::string_view bytes;
        int64_t number = 0;

        if (key == "next-id") {
            if (read_number(value, number) && number > id_counter) id_counter = number;
            continue;
        }
        if (key == "active") {
            if (read_number(value, number)) saved_active = number;
            continue;
        }
        if (key == "expanded") {
            if (!blob(bytes)) continue;
            expanded_rows_read.emplace_back(bytes);
            if (workspace_hooks.expand_source_row) workspace_hooks.expand_source_row(bytes);
            continue;
        }
        if (!in_tab) continue;
        tab_t& tab = open_tabs.back();
        document_t& doc = tab.document;

        if (key == "id") {
            if (blob(bytes) && p_tab_id_valid(bytes) && open_tab_index(bytes) < 0) {
                tab.id.assign(bytes);
                claim_id(bytes);
            }
        } else if (key == "kind") {
            doc.kind = value == "definition" ? tab_kind_t::DEFINITION
                       : value == "schema"   ? tab_kind_t::SCHEMA
                                             : tab_kind_t::QUERY;
        } else if (key == "name") {
            if (blob(bytes)) tab.name.assign(bytes);
        } else if (key == "path") {
            if (blob(bytes)) doc.path.assign(bytes);
        } else if (key == "source") {
            if (blob(bytes)) tab.source.assign(bytes);
        } else if (key == "source-name") {
            if (blob(bytes)) tab.source_name.assign(bytes);
        } else if (key == "database") {
            if (blob(bytes)) tab.database.assign(bytes);
        } else if (key == "origin-source") {
            if (blob(bytes)) doc.origin_source.assign(bytes);
        } else if (key == "origin-database") {
            if (blob(bytes)) doc.origin_database.assign(bytes);
        } else if (key == "origin-table") {
            if (blob(bytes)) doc.origin_table.assign(bytes);
        } else if (key == "origin-engine") {
            r.origin_engine_read = true;
            r.origin_engine_text.assign(value);
            r.origin_engine_known = engine_of_key(value, r.origin_engine);
        } else if (key == "new") {
            if (blob(bytes)) {
                tab.new_database = true;
                tab.new_database_name.assign(bytes);
            }
        } else if (key == "seeded") {
            tab.seeded = value == "on";
        } else if (key == "box" || key == "dropped_box" || key == "view") {
            if (workspace_hooks.load_diagram && !workspace_hooks.load_diagram(tab, key, value, text, position))
                damaged = true;
        } else if (key == "baseline") {
            if (blob(bytes)) {
                set_document_baseline(doc, bytes, file_stamp_t{});
                r.baseline_given = true;
            }
        } else if (key == "text") {
            if (blob(bytes)) {
                r.text.assign(bytes);
                r.text_read = true;
            }
        } else if (key == "on-disk") {
            std::vector<int64_t> parts;
            if (read_numbers(value, parts) && parts.size() == 3) {
                r.on_disk = {true, parts[0], (uint64_t)parts[1], parts[2]};
                r.on_disk_read = true;
            }
        } else if (key == "text-file" || key == "baseline-file" || key == "undo-file") {
            if (!blob(bytes)) continue;
            std::string name(p_file_name(bytes));
            names.push_back(name);
            std::string path = p_join_path(tabs_dir, name);
            saved_read_t file;  // a name that names no file reads as a missing file
            if (!name.empty() && name != "." && name != "..") file = read_saved_file(path, TAB_TEXT_READ_LIMIT);
            if (key == "undo-file") {
                // A lost undo history is no loss of the user's text: nothing to report.
                if (file.ok) {
                    r.history = read_undo_bytes(file.bytes);
                    r.undo_file_path = path;
                }
            } else if (file.ok && key == "baseline-file") {
                set_document_baseline(doc, file.bytes, file_stamp_t{});
                r.baseline_given = true;
                r.baseline_file_path = path;
            } else if (file.ok) {
                r.text = std::move(file.bytes);
                r.text_read = true;
                r.text_file_path = path;
            } else if (file.read_failed) {
                return abandon(file.error);
            } else {
                problems.push_back(file.error.empty() ? base::message("% is gone", path) : file.error);
            }
        } else if (key == "schema-sql") {
            if (blob(bytes)) {
                r.schema.sql.assign(bytes);
                r.schema.sql_read = true;
            }
        } else if (key == "schema-sql-made") {
            r.schema.sql_made = value == "on";
        } else if (key == "schema-sql-engine") {
            r.sql_engine_read = true;
            r.sql_engine_text.assign(value);
            r.sql_engine_known = engine_of_key(value, r.schema.sql_engine);
        } else if (key == "schema-undo-index") {
            if (read_number(value, number)) r.schema.undo_index = number;
        } else if (key == "schema-typing-step") {
            if (read_number(value, number)) r.schema.typing_step = number;
        } else if (key == "schema-view") {
            if (value == "Diagram" || value == "Create" || value == "Alter") r.schema.view.assign(value);
        } else if (key == "schema-undo") {
            if (blob(bytes)) r.schema.snapshots.emplace_back(bytes);
        } else if (read_undo_key(key, value, text, position, r.history, damaged)) {
        }
    }

    if (damaged) {
        drop_tabs_after(tabs_before);
        std::string moved = set_aside_saved_file(session_path);
        if (moved.empty()) return {base::message("% is damaged: no tab was read from it", session_path), false};
        return {
            base::message("% is damaged: no tab was read from it; it was moved to %", session_path, p_file_name(moved)),
            false};
    }
    finish();
    text_files_written = std::move(names);
    int64_t count = (int64_t)open_tabs.size();
    active_tab = saved_active >= 0 && saved_active < count ? saved_active : count - 1;
    std::string message;
    for (size_t i = 0; i < problems.size(); i++) {
        if (i) message += '\n';
        message += problems[i];
    }
    return {message, false};
}

}  // namespace vornel
