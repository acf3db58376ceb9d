// Scenes "tree" and "treedrag". "tree" is a tree the size of a sources pane (about 2 000 rows):
// a heading, four connections (db2 open with forty open tables of 48 columns each), columns
// with their types as details, two adjacent current rows, a click selecting a row. "treedrag" is
// a small tree whose rows can be dragged; the owner moves a dropped row to its new place. The
// report line shows the newest report as "code name value", with "tree" for the tree's own.
#include <algorithm>
#include <string>
#include <vector>

#include "base/arena.h"
#include "base/message.h"
#include "kit_scenes.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/trees.h"

namespace vuzar {

namespace {

// The newest report but the input layer's focus-lost ones, naming the tree's own "tree".
void note_tree_report(ui_t& ui, kit_context_t& context, id_t tree) {
    reports_view_t reports = p_reports(ui.input);
    for (int64_t i = reports.count - 1; i >= 0; --i) {
        const report_t& r = reports.data[i];
        if (r.code == report_code::FOCUS_LOST) continue;
        const control_t* control = p_control(ui.input, r.id);
        const std::string name = r.id == tree                                          ? std::string("tree")
                                 : control != nullptr && !control->script_name.empty() ? control->script_name
                                                                                       : std::to_string(r.id);
        context.report = base::message("% % %", r.code, name, r.value);
        return;
    }
}

tree_row_options_t row_options(std::string_view name, tree_row_form_t form) {
    tree_row_options_t o;
    o.enabled = o.selectable = o.focusable = true;
    o.drop_target = o.takes_siblings = true;
    o.name = name;
    o.form = form;
    return o;
}

// ---- "tree" ------------------------------------------------------------------------------------

struct sources_t {
    tree_state_t tree;
    std::vector<id_t> current;  // the selected rows
    bool started = false;
};

void scene_tree(ui_t& ui, kit_context_t& context) {
    static sources_t s;
    const id_t tree_id = p_id("kit_tree");
    if (!s.started) {
        s.started = true;
        s.current = {p_id("db2/t1/c2"), p_id("db2/t1/c3")};
    }
    note_tree_report(ui, context, tree_id);
    for (const report_t& r : p_reports(ui.input)) {
        if (r.code == report_code::ROW_PRESSED && p_tree_row(s.tree, r.id) != nullptr) s.current = {r.id};
    }
    auto current = [&](id_t id) { return std::find(s.current.begin(), s.current.end(), id) != s.current.end(); };

    box_decl_t pane;
    pane.direction = boxel_direction_t::TOP_TO_BOTTOM;
    pane.width = boxel_grow();
    pane.height = boxel_grow();
    box_begin(ui, p_id("tree_pane"), pane);
    tree_begin(ui, tree_id, s.tree, boxel_fixed(300 * ui_scale()), boxel_grow(), 0);
    tree_gap(ui, s.tree, 4);
    tree_header(ui, s.tree, p_id("heading"), "Connections");
    static const char* const TYPES[] = {"int", "varchar(64)", "datetime", "decimal(10,2)"};
    for (int db = 1; db <= 4; ++db) {
        const std::string_view db_name = base::arena_text(base::message("db%", db));
        tree_row_options_t o = row_options(db_name, tree_row_form_t::ITEM);
        o.detail = db == 2 ? "40 tables" : "";
        o.expanded_at_first = db == 2;
        const id_t db_id = p_id(db_name);
        if (!tree_row(ui, s.tree, db_id, db_name, "connect", true, current(db_id), o)) continue;
        const int tables = db == 2 ? 40 : 3;
        for (int t = 1; t <= tables; ++t) {
            const std::string_view t_name = base::arena_text(base::message("%/t%", db_name, t));
            tree_row_options_t to = row_options(t_name, tree_row_form_t::ITEM);
            to.expanded_at_first = db == 2;
            const id_t t_id = p_id(t_name);
            const std::string_view label = base::arena_text(base::message("table_%", t));
            if (!tree_row(ui, s.tree, t_id, label, "grid", true, current(t_id), to)) continue;
            for (int c = 1; c <= 48; ++c) {
                const std::string_view c_name = base::arena_text(base::message("%/c%", t_name, c));
                tree_row_options_t co = row_options(c_name, tree_row_form_t::ITEM);
                co.detail = TYPES[c % 4];
                const id_t c_id = p_id(c_name);
                tree_row(ui, s.tree, c_id, base::arena_text(base::message("column_%", c)), "", false, current(c_id),
                         co);
            }
            tree_folder_end(ui, s.tree);
        }
        tree_folder_end(ui, s.tree);
    }
    tree_header(ui, s.tree, p_id("footer"), "Saved connections load on start");
    tree_end(ui, s.tree);
    kit_report_line(ui, context);
    box_end(ui);
}

// ---- "treedrag" --------------------------------------------------------------------------------

struct drag_node_t {
    std::string name;
    int64_t depth = 0;
    bool folder = false;
};

struct drag_scene_t {
    tree_state_t tree;
    std::vector<drag_node_t> nodes{
        {"Queries", 0, true}, {"daily", 1, false},  {"weekly", 1, false}, {"Reports", 0, true}, {"sales", 1, false},
        {"stock", 1, false},  {"Archive", 0, true}, {"2024", 1, false},   {"notes", 0, false},  {"todo", 0, false},
    };

    // The index after node i's subtree.
    size_t subtree_end(size_t i) const {
        size_t j = i + 1;
        while (j < nodes.size() && nodes[j].depth > nodes[i].depth) ++j;
        return j;
    }
    size_t find(id_t id) const {
        for (size_t i = 0; i < nodes.size(); ++i) {
            if (p_id(nodes[i].name) == id) return i;
        }
        return nodes.size();
    }
    // Moves the dragged node with its subtree before, into or after the target.
    void move(id_t dragged, id_t target, tree_drop_t drop) {
        size_t d = find(dragged);
        if (d == nodes.size() || find(target) == nodes.size()) return;
        std::vector<drag_node_t> block(nodes.begin() + static_cast<std::ptrdiff_t>(d),
                                       nodes.begin() + static_cast<std::ptrdiff_t>(subtree_end(d)));
        nodes.erase(nodes.begin() + static_cast<std::ptrdiff_t>(d),
                    nodes.begin() + static_cast<std::ptrdiff_t>(subtree_end(d)));
        const size_t t = find(target);
        size_t at = drop == tree_drop_t::BEFORE ? t : drop == tree_drop_t::INTO ? t + 1 : subtree_end(t);
        const int64_t depth = nodes[t].depth + (drop == tree_drop_t::INTO ? 1 : 0);
        const int64_t shift = depth - block.front().depth;
        for (drag_node_t& n : block) n.depth += shift;
        nodes.insert(nodes.begin() + static_cast<std::ptrdiff_t>(at), block.begin(), block.end());
    }
};

void scene_treedrag(ui_t& ui, kit_context_t& context) {
    static drag_scene_t s;
    const id_t tree_id = p_id("kit_treedrag");
    note_tree_report(ui, context, tree_id);
    if (const report_t* r = p_report(ui.input, tree_id, report_code::DROPPED)) {
        s.move(r->item, r->other, static_cast<tree_drop_t>(r->value));
    }

    box_decl_t pane;
    pane.direction = boxel_direction_t::TOP_TO_BOTTOM;
    pane.width = boxel_grow();
    pane.height = boxel_grow();
    box_begin(ui, p_id("treedrag_pane"), pane);
    tree_begin(ui, tree_id, s.tree, boxel_fixed(300 * ui_scale()), boxel_grow(), 0);
    tree_gap(ui, s.tree, 4);
    int64_t open = 0;
    int64_t skip_below = -1;
    for (size_t i = 0; i < s.nodes.size(); ++i) {
        const drag_node_t& n = s.nodes[i];
        if (skip_below >= 0 && n.depth > skip_below) continue;
        skip_below = -1;
        for (; open > n.depth; --open) tree_folder_end(ui, s.tree);
        tree_row_options_t o = row_options(n.name, tree_row_form_t::ITEM);
        o.draggable = true;
        o.takes_children = n.folder;
        o.inside_count = n.folder ? static_cast<int64_t>(s.subtree_end(i) - i - 1) : 0;
        if (tree_row(ui, s.tree, p_id(n.name), n.name, n.folder ? "folder" : "document", n.folder, false, o)) {
            ++open;
        } else if (n.folder) {
            skip_below = n.depth;
        }
    }
    for (; open > 0; --open) tree_folder_end(ui, s.tree);
    tree_end(ui, s.tree);
    kit_report_line(ui, context);
    box_end(ui);
}

kit_scene_registrar_t tree_scene("tree", scene_tree);
kit_scene_registrar_t treedrag_scene("treedrag", scene_treedrag);

}  // namespace

}  // namespace vuzar
