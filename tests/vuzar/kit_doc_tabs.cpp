// Scene "doc_tabs": two document tab rows. The first holds 40 query tabs that overflow the window,
// with icons, an unsaved one and the open one's underline; a click opens a tab and its close
// button removes it. The second holds five result tabs that can be dragged and renamed: the owner
// moves a dropped tab, starts renaming on a double click (focusing the field) and takes the new
// title on Enter. The report line shows the newest report as "code name value", with "docs" and
// "results" for the rows' own.
#include <algorithm>
#include <string>
#include <vector>

#include "base/arena.h"
#include "base/message.h"
#include "kit_scenes.h"
#include "vuzar/edit/edit.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/document_tabs.h"

namespace vuzar {

namespace {

struct kit_tab_t {
    id_t id = 0;
    std::string title;
};

struct doc_tabs_scene_t {
    bool started = false;
    std::vector<kit_tab_t> docs;
    int64_t open_doc = 3;
    std::vector<kit_tab_t> results;
    int64_t open_result = 0;
    id_t renaming = 0;
    edit_t rename;
    int64_t next = 0;
};

void note_report(ui_t& ui, kit_context_t& context, id_t docs, id_t results) {
    reports_view_t reports = p_reports(ui.input);
    for (int64_t i = reports.count - 1; i >= 0; --i) {
        const report_t& r = reports.data[i];
        if (r.code == report_code::FOCUS_LOST) continue;
        const control_t* control = p_control(ui.input, r.id);
        const std::string name = r.id == docs                                          ? std::string("docs")
                                 : r.id == results                                     ? std::string("results")
                                 : control != nullptr && !control->script_name.empty() ? control->script_name
                                                                                       : std::to_string(r.id);
        context.report = base::message("% % %", r.code, name, r.value);
        return;
    }
}

int64_t index_of(const std::vector<kit_tab_t>& tabs, id_t id) {
    for (size_t i = 0; i < tabs.size(); ++i) {
        if (tabs[i].id == id) return static_cast<int64_t>(i);
    }
    return -1;
}

// The owner's side of the reports: opening, closing, moving and renaming.
void take_reports(ui_t& ui, doc_tabs_scene_t& s, id_t docs_id, id_t results_id) {
    const input_t& input = ui.input;
    for (size_t i = 0; i < s.docs.size(); ++i) {
        if (p_clicked(input, s.docs[i].id)) s.open_doc = static_cast<int64_t>(i);
    }
    for (size_t i = 0; i < s.docs.size(); ++i) {
        if (!p_clicked(input, p_part_id(s.docs[i].id, doc_tab_part::CLOSE))) continue;
        s.docs.erase(s.docs.begin() + static_cast<std::ptrdiff_t>(i));
        s.open_doc = std::min<int64_t>(s.open_doc, static_cast<int64_t>(s.docs.size()) - 1);
        break;
    }
    for (size_t i = 0; i < s.results.size(); ++i) {
        if (p_clicked(input, s.results[i].id)) s.open_result = static_cast<int64_t>(i);
    }
    if (const report_t* drop = p_report(input, results_id, report_code::DROPPED)) {
        const int64_t from = index_of(s.results, drop->item);
        if (from >= 0) {
            const id_t open = s.results[static_cast<size_t>(s.open_result)].id;
            kit_tab_t moved = s.results[static_cast<size_t>(from)];
            int64_t to = drop->value > from ? drop->value - 1 : drop->value;
            s.results.erase(s.results.begin() + from);
            s.results.insert(s.results.begin() + to, moved);
            s.open_result = index_of(s.results, open);
        }
    }
    if (const report_t* asked = p_report(input, results_id, report_code::RENAME_ASKED)) {
        const int64_t at = index_of(s.results, asked->item);
        if (at >= 0) {
            s.renaming = asked->item;
            edit_set_text(s.rename, s.results[static_cast<size_t>(at)].title);
            focus(ui, p_part_id(s.renaming, doc_tab_part::RENAME), false);
        }
    }
    if (s.renaming != 0) {
        if (p_report(input, results_id, report_code::RENAME_ACCEPTED) != nullptr) {
            const int64_t at = index_of(s.results, s.renaming);
            if (at >= 0) s.results[static_cast<size_t>(at)].title = s.rename.bytes;
            s.renaming = 0;
        } else if (p_report(input, results_id, report_code::RENAME_LEFT) != nullptr ||
                   p_report(input, results_id, report_code::RENAME_CANCELLED) != nullptr) {
            s.renaming = 0;
        }
    }
    (void)docs_id;
}

void scene_doc_tabs(ui_t& ui, kit_context_t& context) {
    static doc_tabs_scene_t s;
    const id_t docs_id = p_id("kit_docs");
    const id_t results_id = p_id("kit_results");
    if (!s.started) {
        s.started = true;
        for (int i = 1; i <= 40; ++i) {
            s.docs.push_back({p_id("doc", i), base::message("Query %", i)});
        }
        for (const char* title : {"Result 1", "Result 2", "Messages", "Plan", "Result 5"}) {
            s.results.push_back({p_id(title), title});
        }
    }
    take_reports(ui, s, docs_id, results_id);
    note_report(ui, context, docs_id, results_id);

    kit_column_begin(ui, "doc_tabs", 12);
    std::vector<id_t> ids;
    for (const kit_tab_t& t : s.docs) ids.push_back(t.id);
    for (int64_t i : doc_tabs_begin(ui, docs_id, ids, s.open_doc, boxel_fit(), "docs")) {
        const kit_tab_t& t = s.docs[static_cast<size_t>(i)];
        doc_tab_decl_t d;
        d.title = t.title;
        d.open = i == s.open_doc;
        d.has_changes = i == 1;
        d.script_name = base::arena_text(base::message("doc%", i + 1));
        d.icon = i % 3 == 2 ? "document" : "";
        d.min_width = 130;
        d.max_width = 300;
        doc_tab(ui, t.id, d);
    }
    doc_tabs_end(ui);

    ids.clear();
    for (const kit_tab_t& t : s.results) ids.push_back(t.id);
    for (int64_t i : doc_tabs_begin(ui, results_id, ids, s.open_result, boxel_fit(), "results")) {
        const kit_tab_t& t = s.results[static_cast<size_t>(i)];
        doc_tab_decl_t d;
        d.title = t.title;
        d.open = i == s.open_result;
        d.height = 28;
        d.closable = false;
        d.movable = true;
        d.renamable = true;
        d.rename = t.id == s.renaming ? &s.rename : nullptr;
        d.script_name = base::arena_text(base::message("result%", i + 1));
        doc_tab(ui, t.id, d);
    }
    doc_tabs_end(ui);
    kit_report_line(ui, context);
    box_end(ui);
}

const kit_scene_registrar_t doc_tabs_scene("doc_tabs", scene_doc_tabs);

}  // namespace

}  // namespace vuzar
