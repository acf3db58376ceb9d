// Trees: the row model, declaring rows and the layout pass that gives boxes only to the rows near
// the view. See trees.h; the looks and glide are in trees_draw.cpp, keyboard and focus in
// trees_keys.cpp, dragging in trees_drag.cpp.
//
// Layout of the content column, top to bottom: per row in declaration order a spacer for the
// empty space and skipped rows before it (when there is any), then the row's outer box when the
// row is built; a last spacer down to the content height. A row is built when it lies within
// one margin (max(visible extent, window height)) of the visible part, or when input still needs
// it (pressed, focused, dragged, landed, renaming, the entry row, a layer's saved focus).
#include "vuzar/widgets/trees.h"

#include <algorithm>
#include <cmath>

#include "base/fatal.h"
#include "vuzar/platform/platform.h"
#include "vuzar/text/font.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/buttons.h"
#include "vuzar/widgets/rows.h"
#include "vuzar/widgets/text_fields.h"
#include "vuzar/widgets/tooltips.h"

namespace vuzar {

namespace {

constexpr float INDENT = 14;

widget_kind_t tree_kind() {
    widget_kind_t k;
    k.name = "tree";
    k.input_begin = tree_input_begin;
    k.input_end = tree_input_end;
    k.layout_end = tree_layout_end;
    k.event = tree_event;
    k.holds_input = p_tree_holds_input;
    k.gone = tree_gone;
    k.memory_size = sizeof(void*);
    return k;
}

widget_kind_t tree_row_kind() {
    widget_kind_t k;
    k.name = "tree row";
    k.menu_key = true;
    k.draw = draw_tree_row;
    k.stays_in = tree_row_stays_in;
    k.frame_key = tree_row_key;
    k.fill_seen = tree_row_fill_seen;
    k.text_ink = tree_row_text_ink;
    k.mouse = row_mouse;
    k.key = row_key;
    return k;
}

widget_stays_t stays_nowhere(const widget_record_t&) {
    return {false, false, 0};
}

widget_kind_t tree_overlay_kind() {
    widget_kind_t k;
    k.name = "tree overlay";
    k.draw = draw_tree_overlay;
    k.stays_in = stays_nowhere;
    k.frame_key = tree_overlay_frame_key;
    k.fill_seen = tree_overlay_fill_seen;
    return k;
}

// The innermost open tree widget, which must belong to this tree state.
bool p_open_tree_is(ui_t& ui, const tree_state_t& tree) {
    if (ui.widgets.open.empty()) return false;
    const widget_record_t& top = ui.widgets.records[ui.widgets.open.back().record];
    return top.kind == &TREE_KIND && top.config.data == &tree;
}

// Whether the id is the focus that an open layer gives back when it closes.
bool p_saved_focus(const ui_t& ui, id_t id) {
    for (const layer_t& layer : ui.input.layers) {
        if (layer.saved_focus == id) return true;
    }
    return false;
}

}  // namespace

const widget_kind_t TREE_KIND = tree_kind();
const widget_kind_t TREE_ROW_KIND = tree_row_kind();
const widget_kind_t TREE_OVERLAY_KIND = tree_overlay_kind();

tree_row_options_t tree_default_options() {
    tree_row_options_t o;
    o.enabled = true;
    o.focusable = true;
    o.takes_children = true;
    o.takes_siblings = true;
    o.content_align_y = 2;
    o.form = tree_row_form_t::HEADING;
    return o;
}

id_t p_tree_column_id(id_t tree) {
    return p_index_id(tree, 20, 1);
}
id_t p_tree_overlay_id(id_t tree) {
    return p_index_id(tree, 22, 1);
}
id_t p_tree_spacer_id(id_t tree, int64_t k) {
    return p_index_id(p_index_id(tree, 23, 1), k, 1);
}
id_t p_tree_outer_id(id_t row) {
    return p_index_id(row, 0, 1);
}
id_t p_tree_arrow_id(id_t row) {
    return p_index_id(row, 3, 1);
}
id_t p_tree_rename_id(id_t row) {
    return p_index_id(row, 4, 1);
}

// ---- Row states ------------------------------------------------------------------------------

namespace {

uint64_t expansion_stamps = 0;  // the last value given to a tree's expansions (UI thread)

void expansion_changed(tree_state_t& tree) {
    tree.expansions = ++expansion_stamps;
}

}  // namespace

tree_row_state_t* tree_state(tree_state_t& tree, id_t id, bool expanded) {
    auto [at, made] = tree.row_states.try_emplace(id);
    if (made && expanded) {
        at->second.expanded = true;
        expansion_changed(tree);
    }
    return &at->second;
}

bool tree_expanded(const tree_state_t& tree, id_t id, bool fallback) {
    auto at = tree.row_states.find(id);
    return at == tree.row_states.end() ? fallback : at->second.expanded;
}

void tree_set_expanded(tree_state_t& tree, id_t id, bool expanded) {
    tree_row_state_t& state = *tree_state(tree, id, expanded);
    if (state.expanded != expanded) expansion_changed(tree);
    state.expanded = expanded;
}

namespace {

// Sets the row's expanded and reports the change to the tree id, with the given modifiers or,
// without them, the routed event's.
void expand_reported(tree_state_t& tree, ui_t& ui, id_t id, bool expanded, const uint8_t* modifiers) {
    if (tree_expanded(tree, id, false) == expanded) return;
    tree_set_expanded(tree, id, expanded);
    report_t r;
    r.id = tree.id;
    r.code = report_code::EXPANDED;
    r.value = expanded ? 1 : 0;
    r.item = id;
    if (modifiers != nullptr) {
        report(ui.input, r, *modifiers, true);
    } else {
        report(ui, r, true);
    }
}

}  // namespace

void tree_expand(tree_state_t& tree, ui_t& ui, id_t id, bool expanded, uint8_t modifiers) {
    expand_reported(tree, ui, id, expanded, &modifiers);
}

void tree_expand(tree_state_t& tree, ui_t& ui, id_t id, bool expanded) {
    expand_reported(tree, ui, id, expanded, nullptr);
}

int64_t p_tree_row_index(const tree_state_t& tree, id_t id) {
    auto& index = const_cast<boxel_id_table_t&>(tree.row_index);  // the lookup only reads
    const boxel_id_entry_t* entry = boxel_id_find(index, id);
    if (entry == nullptr || entry->frame != index.frame) return -1;
    if (entry->value < 0 || entry->value >= static_cast<int64_t>(tree.rows.size())) return -1;
    return entry->value;
}

tree_row_record_t* p_tree_row(tree_state_t& tree, id_t id) {
    int64_t i = p_tree_row_index(tree, id);
    return i < 0 ? nullptr : &tree.rows[static_cast<size_t>(i)];
}

const tree_row_record_t* p_tree_row(const tree_state_t& tree, id_t id) {
    int64_t i = p_tree_row_index(tree, id);
    return i < 0 ? nullptr : &tree.rows[static_cast<size_t>(i)];
}

id_t p_tree_parent(const tree_state_t& tree, id_t id) {
    const tree_row_record_t* r = p_tree_row(tree, id);
    return r == nullptr ? 0 : r->parent;
}

// ---- Declaring -------------------------------------------------------------------------------

void tree_begin(ui_t& ui, id_t id, tree_state_t& tree, boxel_sizing_t width, boxel_sizing_t height, float row_height) {
    if (p_widget_open(ui, TREE_KIND)) base::fatal("Trees cannot nest");
    for (const widget_record_t& r : ui.widgets.records) {
        if (r.kind == &TREE_KIND && r.config.data == &tree)
            base::fatal("A tree state can be built only once per frame");
    }
    const input_t& input = ui.input;
    if (tree.drag_row != 0 && input.buttons_held == 0 && input.drop.dragged != tree.drag_row) {
        tree_drag_clear(tree, ui);
    }

    tree.id = id;
    tree.rows.clear();
    tree.folders.clear();
    tree.depth_tails.clear();
    tree.row_index.frame += 1;
    tree.content_height = 0;
    tree.pending_gap = 0;
    tree.row_count = 0;
    tree.skips.clear();

    const float scale = ui_scale();
    const float rows = row_height > 0 ? row_height * scale : 12 * scale + font_ui(false)->line_height;
    tree.metrics_changed = scale != tree.scale || rows != tree.row_height;
    tree.scale = scale;
    tree.row_height = rows;

    const scroll_t& s = tree.scroll;
    const float h = height.kind == boxel_sizing_kind_t::FIXED ? height.min : s.rect.h;
    rect_t seen = rect_overlap({s.rect.x, s.rect.y, s.rect.w, h}, s.fixed_clip);
    tree.visible_extent = seen.w > 0 && seen.h > 0 ? seen.y + seen.h - s.rect.y : h;

    if (tree.landed_row != 0 && (tree.now - tree.landed_at) / 1.4 >= 1) tree.landed_row = 0;
    tree.now = frame_time();
    tree.dt = static_cast<float>(std::clamp(tree.now - tree.last_time, 0.0, 0.1));
    tree.last_time = tree.now;

    scroll_decl_t area;
    area.width = width;
    area.height = height;
    area.list_scrollbar = true;
    scroll_begin(ui, id, tree.scroll, area);

    box_decl_t column;
    column.direction = boxel_direction_t::TOP_TO_BOTTOM;
    column.width = boxel_grow();
    column.padding = {8, 8, 0, 0};
    widget_config_t config;
    config.data = &tree;
    void* memory = widget_begin(ui, TREE_KIND, p_tree_column_id(id), box_layout(column), config);
    widget_rebind(ui, TREE_KIND, memory, &tree);
    widget_push(ui);
}

bool tree_row(ui_t& ui, tree_state_t& tree, id_t id, std::string_view label, std::string_view icon, bool folder,
              bool current, const tree_row_options_t& options) {
    const widget_record_t& top = p_widget_top(ui, TREE_KIND);
    if (id == 0 || top.config.data != &tree) base::fatal("Row outside its tree");
    if (p_tree_row_index(tree, id) >= 0) base::fatal("Duplicate tree row id");
    tree_row_state_t& state = *tree_state(tree, id, options.expanded_at_first);

    const int64_t index = static_cast<int64_t>(tree.rows.size());
    tree_row_record_t& r = tree.rows.emplace_back();
    r.id = id;
    r.label = label;
    r.icon = icon;
    r.options = options;
    r.folder = folder;
    r.current = current;
    r.open = folder && state.expanded;
    r.state = &state;
    r.depth = static_cast<int64_t>(tree.folders.size());
    r.y = tree.content_height;
    r.place = tree.row_count++;
    r.subtree_end = index + 1;
    if (!tree.folders.empty()) {
        const tree_row_record_t& parent = tree.rows[static_cast<size_t>(tree.folders.back())];
        r.parent = parent.id;
        r.carried = options.carried || parent.carried || parent.id == tree.drag_row;
    } else {
        r.carried = options.carried;
    }
    const size_t depth = static_cast<size_t>(r.depth);
    if (tree.depth_tails.size() <= depth) tree.depth_tails.resize(depth + 1, 0);
    r.previous = tree.depth_tails[depth];
    tree.depth_tails[depth] = id;

    boxel_id_add(tree.row_index, id, index);
    tree.content_height += tree.row_height;
    if (r.open) {
        tree.folders.push_back(index);
        if (tree.depth_tails.size() <= depth + 1) tree.depth_tails.resize(depth + 2, 0);
        tree.depth_tails[depth + 1] = 0;
    }
    return r.open;
}

void tree_header(ui_t& ui, tree_state_t& tree, id_t id, std::string_view label) {
    tree_row(ui, tree, id, label, {}, false, false, tree_default_options());
}

void tree_folder_end(ui_t& ui, tree_state_t& tree) {
    if (!p_open_tree_is(ui, tree) || tree.folders.empty()) base::fatal("tree_folder_end without its tree_row");
    const int64_t at = tree.folders.back();
    tree.folders.pop_back();
    tree.rows[static_cast<size_t>(at)].subtree_end = static_cast<int64_t>(tree.rows.size());
}

void tree_gap(ui_t& ui, tree_state_t& tree, float height) {
    if (!p_open_tree_is(ui, tree)) base::fatal("Gap outside its tree");
    if (height < 0) base::fatal("Negative tree gap");
    tree.content_height += height * tree.scale;
}

// ---- Declaring only the rows near the view ---------------------------------------------------

int64_t p_tree_far_rows(const tree_state_t& tree, int64_t count) {
    const float h = tree.row_height;
    if (count <= 0 || !(h > 0) || !std::isfinite(tree.content_height)) return 0;
    const double y0 = tree.content_height;
    int64_t first = count;
    // The first of the rows whose top lies in [from, to], when it is before first.
    auto window = [&](double from, double to) {
        const double k = std::max(0.0, std::ceil((from - y0) / h));
        if (k >= static_cast<double>(first) || y0 + k * h > to) return;
        first = static_cast<int64_t>(k);
    };
    // tree_build_row's test, a row wider on both sides so rounding never skips a row it builds.
    const float position = std::isfinite(tree.scroll.position[1]) ? tree.scroll.position[1] : 0;
    const double top = -static_cast<double>(position);
    const double margin = std::max(tree.visible_extent, static_cast<float>(platform_window().height));
    if (!(margin > 0)) return 0;  // no view nor window measured yet: any row may show
    window(top - margin - 2 * h, top + tree.visible_extent + margin + h);
    const double around = static_cast<double>(p_tree_page_rows(tree.visible_extent, h) + 2) * h;
    for (float kept : tree.kept_tops) window(kept - around, kept + around);
    return first;
}

bool p_tree_near(const tree_state_t& tree, int64_t count) {
    return p_tree_far_rows(tree, count) < count;
}

void tree_skip(ui_t& ui, tree_state_t& tree, int64_t count) {
    if (!p_open_tree_is(ui, tree)) base::fatal("Skip outside its tree");
    if (count < 0) base::fatal("Negative tree skip");
    if (count == 0) return;
    tree.skips.push_back({tree.row_count, count, tree.content_height});
    tree.row_count += count;
    tree.content_height += static_cast<float>(count) * tree.row_height;
    const size_t depth = tree.folders.size();
    if (tree.depth_tails.size() <= depth) tree.depth_tails.resize(depth + 1, 0);
    tree.depth_tails[depth] = TREE_SKIPPED_ROW;
}

void p_tree_needed_ids(const ui_t& ui, const tree_state_t& tree, std::vector<id_t>& out) {
    out.clear();
    out.insert(out.end(), {ui.input.press_id, ui.input.focus_id, tree.drag_row, tree.landed_row, tree.entry_row});
    for (const layer_t& layer : ui.input.layers) out.push_back(layer.saved_focus);
}

int64_t tree_skip_far(ui_t& ui, tree_state_t& tree, int64_t count) {
    const int64_t far = p_tree_far_rows(tree, count);
    tree_skip(ui, tree, far);
    return far;
}

int64_t p_tree_index_at_place(const tree_state_t& tree, int64_t place) {
    auto at = std::lower_bound(tree.rows.begin(), tree.rows.end(), place,
                               [](const tree_row_record_t& r, int64_t p) { return r.place < p; });
    return at != tree.rows.end() && at->place == place ? at - tree.rows.begin() : -1;
}

float p_tree_place_top(const tree_state_t& tree, int64_t place) {
    if (place < 0 || place >= tree.row_count) return -1;
    const int64_t i = p_tree_index_at_place(tree, place);
    if (i >= 0) return tree.rows[static_cast<size_t>(i)].y;
    auto run = std::upper_bound(tree.skips.begin(), tree.skips.end(), place,
                                [](int64_t p, const tree_skip_t& s) { return p < s.place; });
    if (run == tree.skips.begin()) return -1;
    --run;
    if (place >= run->place + run->count) return -1;
    return run->y + static_cast<float>(place - run->place) * tree.row_height;
}

// ---- Layout pass -----------------------------------------------------------------------------

void tree_end(ui_t& ui, tree_state_t& tree) {
    if (!p_open_tree_is(ui, tree) || !tree.folders.empty()) {
        base::fatal("tree_end with a folder open: a tree_folder_end is missing");
    }
    if (tree.drag_row != 0) tree.content_height += 0.5f * tree.row_height;
    tree_move_end(ui, tree);
    tree_focus_settle(ui, tree);

    const float limit = std::max(std::ceil(tree.content_height - tree.visible_extent), 0.0f);
    float& position = tree.scroll.position[1];
    const float declared_at = position;
    position = std::isfinite(position) ? std::clamp(position, -limit, 0.0f) : 0.0f;
    // The host chose its rows for the position before the clamp: when the clamp moved the view
    // over skipped rows, the next build declares them.
    if (position != declared_at && !tree.skips.empty()) request_redraw();
    int64_t area = p_box_of(ui, tree.id);
    if (area >= 0) ui.layout.boxes[static_cast<size_t>(area)].scroll_offset[1] = std::ceil(position - 0.5f);

    tree.pending_gap = 0;
    tree.spacer_count = 0;
    tree.built_count = 0;
    tree.kept_tops.clear();
    float end = 0;
    for (size_t i = 0; i < tree.rows.size(); ++i) {
        tree.pending_gap += tree.rows[i].y - end;
        tree_build_row(ui, tree, static_cast<int64_t>(i));
        end = tree.rows[i].y + tree.row_height;
    }
    tree.pending_gap += tree.content_height - end;
    tree_flush_gap(ui, tree);

    widget_pop(ui, TREE_KIND);
    boxel_box_end(ui.layout);
    boxel_id_end(tree.row_index);

    widget_config_t config;
    config.data = &tree;
    overlay(ui, p_tree_overlay_id(tree.id), tree.id, TREE_OVERLAY_KIND, config);
    scroll_end(ui);
}

void tree_flush_gap(ui_t& ui, tree_state_t& tree) {
    if (tree.pending_gap == 0) return;
    boxel_box_config_t spacer;
    spacer.width = boxel_grow();
    spacer.height = boxel_fixed(tree.pending_gap);
    boxel_box_begin(ui.layout, p_tree_spacer_id(tree.id, tree.spacer_count), spacer);
    boxel_box_end(ui.layout);
    tree.pending_gap = 0;
    tree.spacer_count += 1;
}

void tree_build_row(ui_t& ui, tree_state_t& tree, int64_t i) {
    tree_row_record_t& r = tree.rows[static_cast<size_t>(i)];
    tree_row_state_t& state = *r.state;
    const float s = tree.scale;
    const float y = r.y;
    const float indent = static_cast<float>(r.depth) * INDENT * s;
    const input_t& input = ui.input;
    const bool renaming = r.options.rename != nullptr;

    bool built = renaming || r.id == input.press_id || r.id == tree.drag_row || r.id == tree.landed_row ||
                 r.id == input.focus_id || r.id == tree.entry_row || p_saved_focus(ui, r.id);
    if (built) tree.kept_tops.push_back(y);
    if (!built) {
        const float top = -tree.scroll.position[1];
        const float margin = std::max(tree.visible_extent, static_cast<float>(platform_window().height));
        built = !(y + tree.row_height < top - margin || y > top + tree.visible_extent + margin);
    }
    if (!built) {
        r.offset = 0;
        r.shown_indent = indent;
        r.built = false;
        tree.pending_gap += tree.row_height;
        return;
    }
    const bool keyboard_focus = r.id == input.focus_id && input.keyboard_focus;
    if (tree_glide(tree, r, state, y, indent, keyboard_focus)) request_redraw();
    r.built = true;
    tree.built_count += 1;
    tree_flush_gap(ui, tree);

    box_decl_t outer;
    outer.width = boxel_grow();
    outer.height = boxel_fixed(tree.row_height);
    box_begin(ui, p_tree_outer_id(r.id), outer);

    const id_t column = p_tree_column_id(tree.id);
    box_decl_t row;
    row.width = boxel_grow();
    row.height = boxel_fixed(tree.row_height);
    widget_config_t config;
    config.data = &tree;
    config.part = i;
    config.font = font_ui(false);
    if (r.options.selectable) {
        control_t c;
        c.script_name = std::string(r.options.name);
        c.enabled = r.options.enabled && !renaming;
        c.focusable = r.options.focusable;
        c.focus_on_press = true;
        c.selected = r.current;
        c.focus_group = column;
        c.tab_stop = r.id == tree.entry_row;
        c.hover = true;
        c.draggable = r.options.draggable && !renaming;
        c.drag_threshold = 4;
        c.press_report_modifiers = r.current && r.options.form == tree_row_form_t::ITEM;
        c.buttons = BUTTON_LEFT | BUTTON_RIGHT;
        widget_begin(ui, TREE_ROW_KIND, r.id, box_layout(row), config, c);
    } else {
        widget_begin(ui, TREE_ROW_KIND, r.id, box_layout(row), config);
    }
    const bool lifted = r.id == tree.landed_row && std::fabs(r.offset) > 0.5f;
    const int16_t z = static_cast<int16_t>(boxel_p_open_float_z(ui.layout) + (lifted ? 1 : 0));
    boxel_float_config_t f;
    f.attach_to_parent = true;
    f.clip = true;
    f.offset = {0, r.offset};
    f.z = z;
    boxel_float(ui.layout, f);

    if (!r.options.tooltip.empty()) {
        tooltip_t t;
        t.id = r.id;
        t.layer = ui.layer;
        t.text = r.options.tooltip;
        t.runs = r.options.tooltip_runs;
        t.max_width = 320;
        t.delay = 0.5;
        tooltip_add(ui, t);
    }

    if (r.folder && !renaming) {
        box_decl_t arrow;
        arrow.width = boxel_fixed(17 * s);
        arrow.height = boxel_grow();
        box_begin(ui, p_tree_arrow_id(r.id), arrow);
        boxel_float_config_t af;
        af.attach_to_parent = true;
        af.clip = true;
        af.offset = {r.shown_indent, 0};
        af.z = z;
        boxel_float(ui.layout, af);
        build_control(ui, click_box_control(p_tree_arrow_id(r.id), ui.layer, &BUTTON_KIND, r.options.enabled, false,
                                            part_name(r.options.name, "arrow")));
        box_end(ui);
    }

    boxel_box_t& box = ui.layout.boxes[static_cast<size_t>(ui.layout.open.back())];
    const tree_row_options_t& o = r.options;
    if (renaming) {
        box.config.padding = {r.shown_indent + 34 * s, 3 * s, 1.5f * s, 1.5f * s};
        box.config.align_y = boxel_align_t::CENTRE;
        font_t* font = font_ui(false);
        control_t field = text_field_control();
        field.focus_group = column;
        field.tab_stop = true;
        const float height = (12 * s + font->line_height - 3 * s) / s;
        text_field_base(ui, TEXT_FIELD_KIND, p_tree_rename_id(r.id), *o.rename, false, boxel_fit(), font, {}, o.enabled,
                        0, {}, boxel_grow(), height, {}, {}, false, -1, false, false, true, color_t{0, 0, 0, -1}, false,
                        {}, false, o.rename_name, field, false, {}, {});
    } else if (o.build != nullptr) {
        float left = o.form == tree_row_form_t::HEADING ? 5 * s
                     : o.form == tree_row_form_t::PLAIN ? r.shown_indent + 4 * s
                                                        : r.shown_indent + 41 * s;
        box.config.padding = {left + o.content_padding[0] * s, 6 * s + o.content_padding[1] * s,
                              o.content_padding[2] * s, o.content_padding[3] * s};
        box.config.gap = o.content_gap * s;
        box.config.align_x = static_cast<boxel_align_t>(o.content_align_x);
        box.config.align_y = static_cast<boxel_align_t>(o.content_align_y);
        o.build(ui, r.id, o.user);
    }
    boxel_box_end(ui.layout);
    box_end(ui);
}

}  // namespace vuzar
