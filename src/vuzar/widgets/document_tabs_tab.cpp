// One document tab: its measure, its boxes (icon, caption, the end spot with the close button or
// the unsaved dot, the open tab's underline, the divider before it), its looks and its mouse slot.
// See document_tabs.h.
//
// With c the close size (the font's line height × 0.6 / 0.55) and N = c + 26 units, a tab is laid
// out as 14 units of padding, the icon and 6 units when there is one, the caption, and N - 14 units
// at the right: 6 before the end spot, the spot (c square) and 6 after it. So a tab of caption
// width t and no icon is t + N wide at rest.
#include <algorithm>
#include <cmath>

#include "base/fatal.h"
#include "vuzar/draw/draw_list.h"
#include "vuzar/draw/shapes.h"
#include "vuzar/text/font.h"
#include "vuzar/text/shorten.h"
#include "vuzar/text/text_run.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/buttons.h"
#include "vuzar/widgets/document_tabs.h"
#include "vuzar/widgets/labels.h"
#include "vuzar/widgets/looks.h"
#include "vuzar/widgets/pictures.h"

namespace vuzar {

namespace {

constexpr uint64_t TAB_OPEN = doc_tab_flags::OPEN;
constexpr uint64_t TAB_DOT = doc_tab_flags::DOT;
constexpr uint64_t TAB_ENABLED = doc_tab_flags::ENABLED;
// Seen flags of a tab and a divider.
constexpr uint32_t SEEN_HOVERED = 1u << 8;
constexpr uint32_t SEEN_HIDDEN = 1u << 9;

constexpr float LEFT_PADDING = 14;

widget_kind_t tab_kind() {
    widget_kind_t k = drawing_kind("doc tab", draw_doc_tab);
    k.menu_key = true;
    k.draw_text = doc_tab_text;
    k.fill_seen = doc_tab_fill_seen;
    k.mouse = doc_tab_mouse;
    k.key = button_key;
    return k;
}

widget_kind_t divider_kind() {
    widget_kind_t k = drawing_kind("doc tab divider", draw_doc_tab_divider);
    k.fill_seen = doc_tab_divider_fill_seen;
    return k;
}

float close_size(font_t* font) {
    return font->line_height * 0.6f / 0.55f;
}

font_t* font_or_ui(font_t* font) {
    return font != nullptr ? font : font_ui(false);
}

// The tab's chrome beside the caption, UI units: N, plus the icon and its gap.
float chrome(font_t* font, float icon) {
    const float n = close_size(font) / ui_scale() + 20 + 6;
    return icon > 0 ? n + icon + 6 : n;
}

doc_tabs_memory_t* row_memory(ui_t& ui) {
    if (ui.widgets.open.empty()) return nullptr;
    widget_record_t& top = ui.widgets.records[static_cast<size_t>(ui.widgets.open.back().record)];
    return top.kind == &DOC_TABS_KIND ? static_cast<doc_tabs_memory_t*>(top.memory) : nullptr;
}

}  // namespace

const widget_kind_t DOC_TAB_KIND = tab_kind();
const widget_kind_t DOC_TAB_DIVIDER_KIND = divider_kind();
const widget_kind_t DOC_TAB_UNDERLINE_KIND = drawing_kind("doc tab underline", draw_doc_tab_underline);

// ---- Measure ---------------------------------------------------------------------------------

float doc_tab_min_width(font_t* font, std::string_view title, float extra, text_runs_t runs) {
    font = font_or_ui(font);
    return shorten_text_min_width(font, title, runs, 0) / ui_scale() + chrome(font, extra);
}

doc_tab_measure_t p_doc_tab_measure(const doc_tab_decl_t& decl) {
    font_t* font = font_or_ui(decl.font);
    const float s = ui_scale();
    const float k = decl.icon.empty() ? 0 : decl.icon_size;
    const float side = chrome(font, k);
    doc_tab_measure_t m;
    m.measured = true;
    if (decl.width > 0) {
        m.full = decl.width * s;
    } else {
        m.full = text_measure(font, decl.title, decl.runs, 0, 0, BOXEL_LARGEST) + side * s;
        if (decl.min_width > 0) m.full = std::max(m.full, decl.min_width * s);
        if (decl.max_width > 0) m.full = std::min(m.full, decl.max_width * s);
    }
    const float shortest = side + shorten_text_min_width(font, decl.title, decl.runs, 0) / s;
    const float floor = decl.width > 0 ? 0 : decl.min_width;
    m.least = std::min(m.full, std::max(shortest, floor) * s);
    m.max = decl.width <= 0 && decl.max_width > 0 ? decl.max_width * s : 0;
    return m;
}

// ---- Building --------------------------------------------------------------------------------

void doc_tab_float_part(ui_t& ui, const widget_kind_t& kind, id_t id, const widget_config_t& config) {
    box_decl_t d;
    d.width = boxel_grow();
    d.height = boxel_grow();
    const int16_t z = boxel_p_open_float_z(ui.layout);
    widget_begin(ui, kind, id, box_layout(d), config);
    boxel_float_config_t f;
    f.attach_to_parent = true;
    f.clip = true;
    f.z = z;
    boxel_float(ui.layout, f);
    boxel_box_end(ui.layout);
}

void doc_tab_box_begin(ui_t& ui, id_t id, const doc_tab_decl_t& decl, float w, float full, boxel_padding_t padding,
                       float gap, uint64_t flags, doc_tabs_memory_t* row, bool draggable) {
    box_decl_t box;
    box.width = boxel_grow(w, full);
    box.width.floor = full;
    box.height = boxel_fixed(decl.height * ui_scale());
    box.gap = gap;
    box.padding = padding;
    box.align_y = boxel_align_t::CENTRE;
    widget_config_t config;
    config.flags = flags;
    config.text = decl.title;
    config.data = row;
    control_t control;
    control.script_name = std::string(decl.script_name);
    control.memory = row;
    control.enabled = decl.enabled;
    control.focusable = true;
    control.focus_on_press = true;
    control.hover = true;
    control.draggable = draggable;
    control.drag_threshold = 4;
    control.buttons = BUTTON_LEFT | BUTTON_MIDDLE;
    widget_begin(ui, DOC_TAB_KIND, id, box_layout(box), config, control);
}

void doc_tab(ui_t& ui, id_t id, const doc_tab_decl_t& decl) {
    doc_tabs_memory_t* row = row_memory(ui);
    if (row == nullptr && (decl.renamable || decl.rename != nullptr)) {
        base::fatal("A renamable document tab needs its row (doc_tabs_begin)");
    }
    const doc_tab_measure_t measure = p_doc_tab_measure(decl);
    int64_t index = -1;
    float target = 0;
    if (row != nullptr) {
        if (row->next_wanted >= static_cast<int64_t>(row->wanted.size())) {
            base::fatal("A row builds only the tabs its doc_tabs_begin returned");
        }
        index = row->wanted[static_cast<size_t>(row->next_wanted)];
        if (row->ids[static_cast<size_t>(index)] != id) {
            base::fatal("A row's tab is built under the id its doc_tabs_begin was given for it");
        }
        if (decl.open != (index == row->open_index))
            base::fatal("A row's open tab is the one its doc_tabs_begin was given");
        row->next_wanted += 1;
        doc_tabs_gap(ui, *row, index, p_part_id(id, doc_tab_part::GAP));

        doc_tab_measure_t& kept = row->measures[static_cast<size_t>(index)];
        if (!kept.measured) row->unmeasured -= 1;
        if (!kept.measured || kept.least != measure.least || kept.full != measure.full || kept.max != measure.max) {
            kept = measure;
            row->measured = false;
            row->replace = true;
        }
        doc_tab_built_t& b = row->built.emplace_back();
        b.id = id;
        b.index = index;
        b.title.assign(decl.title);
        b.icon.assign(decl.icon);
        b.movable = decl.movable && decl.rename == nullptr;
        b.renamable = decl.renamable;
        b.renaming = decl.rename != nullptr;
        if (decl.open) row->open_built_id = id;
        target = row->target;
    }
    const float w = p_doc_tab_width(measure, target);
    const float full = std::max(w, measure.full);
    if (decl.rename != nullptr) {
        doc_tab_rename_field(ui, id, index, decl, w, full, row);
        return;
    }

    const float s = ui_scale();
    font_t* font = font_or_ui(decl.font);
    const float c = close_size(font);
    const theme_colors_t& colors = frame_colors();
    const id_t close = p_part_id(id, doc_tab_part::CLOSE);
    const bool close_shown = decl.closable && (!decl.has_changes || p_hovered(ui, close) ||
                                               (ui.input.focus_id == close && ui.input.keyboard_focus));
    const bool dot = decl.has_changes && decl.closable && !close_shown;

    const uint64_t flags = (decl.open ? TAB_OPEN : 0) | (dot ? TAB_DOT : 0) | (decl.enabled ? TAB_ENABLED : 0);
    doc_tab_box_begin(ui, id, decl, w, full, {LEFT_PADDING, c / s + 12, 0, 0}, 6, flags, row, decl.movable);

    if (!decl.icon.empty()) {
        const color_t ink = !decl.enabled               ? colors.text_disabled
                            : decl.icon_color.a <= 0.0f ? colors.text_dim
                                                        : decl.icon_color;
        icon_box_colored(ui, p_part_id(id, doc_tab_part::ICON), decl.icon, decl.icon_size, ink);
    }
    text_decl_t caption;
    caption.font = font;
    caption.options.wrap = text_wrap_t::NONE;
    caption.fit = text_fit_t::SHORTEN;
    caption.width = boxel_grow();
    caption.height = boxel_fixed(font->line_height);
    caption.runs = decl.runs;
    text_owned(ui, DOC_TAB_KIND, id, 0, p_part_id(id, doc_tab_part::TITLE), decl.title, caption);

    // The end spot: c square, its right-middle 6 units left of the tab's.
    box_decl_t spot;
    spot.width = boxel_fixed(c);
    spot.height = boxel_fixed(c);
    const int16_t z = boxel_p_open_float_z(ui.layout);
    box_begin(ui, p_part_id(id, doc_tab_part::END_SPOT), spot);
    boxel_float_config_t f;
    f.attach_to_parent = true;
    f.clip = true;
    f.parent_point = boxel_attach_point_t::RIGHT_CENTRE;
    f.own_point = boxel_attach_point_t::RIGHT_CENTRE;
    f.offset = {-6 * s, 0};
    f.z = z;
    boxel_float(ui.layout, f);
    const std::string_view close_name = part_name(decl.script_name, "close");
    if (close_shown) {
        icon_button_base(ui, close, "close", "x", decl.enabled ? colors.text_dim : colors.text_disabled, false,
                         decl.enabled, false, c / s, nullptr, close_name, button_control(true));
    } else if (decl.closable) {
        box_decl_t empty;
        empty.width = boxel_fixed(c);
        empty.height = boxel_fixed(c);
        box_begin(ui, close, empty);
        build_control(ui,
                      click_box_control(close, ui.layer, &BUTTON_KIND, decl.enabled, false, close_name));
        box_end(ui);
    }
    box_end(ui);

    if (decl.open) doc_tab_float_part(ui, DOC_TAB_UNDERLINE_KIND, p_part_id(id, doc_tab_part::UNDERLINE), {});
    if (row != nullptr && index > 0) {
        widget_config_t divider;
        divider.part = static_cast<int64_t>(row->built.size()) - 1;
        divider.data = row;
        doc_tab_float_part(ui, DOC_TAB_DIVIDER_KIND, p_part_id(id, doc_tab_part::DIVIDER), divider);
    }
    boxel_box_end(ui.layout);
}

// ---- Input -----------------------------------------------------------------------------------

bool doc_tab_mouse(ui_t& ui, const control_t& control, const mouse_event_t& event) {
    if (event.kind == MOUSE_PRESS && event.button == BUTTON_MIDDLE) {
        report_t r;
        r.id = control.id;
        r.code = report_code::MENU_REQUESTED;
        report(ui, r, false);
        return true;
    }
    const auto* row = static_cast<const doc_tabs_memory_t*>(control.memory);
    if (event.kind == MOUSE_PRESS && event.click_count == 2 && control.enabled && row != nullptr &&
        control.layer == p_top_layer(ui.input)) {
        for (const doc_tab_built_t& b : row->built) {
            if (b.id != control.id || !b.renamable) continue;
            report_t r;
            r.id = row->id;
            r.code = report_code::RENAME_ASKED;
            r.item = control.id;
            report(ui, r, false);
            return true;
        }
    }
    return button_mouse(ui, control, event);
}

// ---- Seen state and drawing ------------------------------------------------------------------

bool p_doc_tab_hover(const ui_t& ui, id_t tab, bool enabled, id_t layer) {
    const input_t& input = ui.input;
    if (!enabled || layer != p_top_layer(input) || input.keyboard_focus) return false;
    const id_t close = p_part_id(tab, doc_tab_part::CLOSE);
    if (ui.hovered != tab && ui.hovered != close) return false;
    if (input.press_buttons != 0 && input.press_id != tab && input.press_id != close) return false;
    return true;
}

void doc_tab_fill_seen(ui_t& ui, widget_record_t& record, rect_t) {
    const control_t* control = p_control(ui.input, record.id);
    if (control != nullptr && p_doc_tab_hover(ui, record.id, control->enabled, control->layer)) {
        record.seen.seen_flags |= SEEN_HOVERED;
    }
    if ((record.config.flags & TAB_DOT) != 0 &&
        !seen_part(ui, record, 0, p_part_id(record.id, doc_tab_part::END_SPOT))) {
        base::fatal("an unsaved tab without its end spot");
    }
}

void draw_doc_tab(ui_t& ui, widget_record_t& record, rect_t rect) {
    const float s = ui_scale();
    const theme_colors_t& c = frame_colors();
    const bool open = (record.config.flags & TAB_OPEN) != 0;
    if ((record.seen.seen_flags & SEEN_HOVERED) != 0 && !open) draw_rounded_rect(rect, 7 * s, c.control_bg_hover);
    if ((record.config.flags & TAB_DOT) != 0 && (record.seen.parts_seen & 1) != 0) {
        const rect_t spot = record.seen.parts[0];
        draw_circle(spot.x + spot.w / 2, spot.y + spot.h / 2, 3 * s, c.accent_warm);
    }
    const rect_t ring = open ? rect_t{rect.x, rect.y, rect.w, std::max(0.0f, rect.h - 3 * s)} : rect;
    draw_focus_ring(ui, record, ring, 7 * s);
}

void doc_tab_text(ui_t& ui, widget_record_t& label, rect_t rect) {
    const theme_colors_t& c = frame_colors();
    const uint64_t flags = label.seen.owner_flags;
    const widget_record_t* tab = p_widget(ui, label.config.owner);
    const bool hovered = tab != nullptr && (tab->seen.seen_flags & SEEN_HOVERED) != 0;
    ink_t ink{c.text_hint, ink_state::PLAIN};
    if ((flags & TAB_ENABLED) == 0) {
        ink = {c.text_disabled, ink_state::DISABLED};
    } else if ((flags & TAB_OPEN) != 0) {
        ink.color = c.text;
    } else if (hovered) {
        ink.color = c.text_dim;
    }
    draw_label_text(ui, label, rect, ink.color, ink.state);
}

void draw_doc_tab_underline(ui_t&, widget_record_t&, rect_t rect) {
    const float s = ui_scale();
    draw_rect(snap_rect({rect.x, rect.y + rect.h - s, rect.w, s}), frame_colors().accent);
}

void doc_tab_divider_fill_seen(ui_t& ui, widget_record_t& record, rect_t) {
    const auto* row = static_cast<const doc_tabs_memory_t*>(record.config.data);
    const int64_t k = record.config.part;
    if (row == nullptr || k < 0 || k >= static_cast<int64_t>(row->built.size())) return;
    auto lit = [&](id_t tab) {
        const control_t* control = p_control(ui.input, tab);
        if (control != nullptr && p_doc_tab_hover(ui, tab, control->enabled, control->layer)) return true;
        return p_focus_ring(ui, tab).shown;
    };
    const doc_tab_built_t& tab = row->built[static_cast<size_t>(k)];
    bool hidden = lit(tab.id);
    if (!hidden && k > 0) {
        const doc_tab_built_t& before = row->built[static_cast<size_t>(k - 1)];
        hidden = before.index == tab.index - 1 && lit(before.id);
    }
    if (hidden) record.seen.seen_flags |= SEEN_HIDDEN;
}

void draw_doc_tab_divider(ui_t&, widget_record_t& record, rect_t rect) {
    if ((record.seen.seen_flags & SEEN_HIDDEN) != 0) return;
    const float s = ui_scale();
    const float h = std::round(rect.h / 2);
    draw_rect({std::floor(rect.x), rect.y + (rect.h - h) / 2, s, h}, frame_colors().divider);
}

}  // namespace vuzar
