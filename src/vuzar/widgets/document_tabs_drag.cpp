// Dragging and renaming document tabs. See document_tabs.h.
//
// A movable tab dragged along its row shows a chip at the pointer and a bar where it would land:
// before the first built tab whose middle lies right of the pointer, else after the last one. The
// strip scrolls near its ends. A release reports 14 with the index to move before, unless the tab
// would stay where it is (its own index or the one after it). Leaving the top layer, the tab no
// longer being built or the button coming up elsewhere end the drag without a report.
//
// While its owner passes an edit, a tab is a text field over it; the row reports how renaming
// ended, once per input pass: Enter 11 and Escape 13 (the focus back on the tab), Tab or a press
// on another control 12 (the focus moves on; the press still lands), and 12 in every pass that ends
// with the field not focused while the owner keeps passing the edit.
#include <algorithm>

#include "vuzar/draw/draw_list.h"
#include "vuzar/input/key_lookup.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/document_tabs.h"
#include "vuzar/widgets/looks.h"
#include "vuzar/widgets/text_fields.h"

namespace vuzar {

namespace {

widget_stays_t stays_nowhere(const widget_record_t&) {
    return {false, false, 0};
}

widget_kind_t overlay_kind() {
    widget_kind_t k;
    k.name = "document tab row overlay";
    k.draw = draw_doc_tabs_overlay;
    k.stays_in = stays_nowhere;
    k.frame_key = doc_tabs_overlay_frame_key;
    k.fill_seen = doc_tabs_overlay_fill_seen;
    return k;
}

doc_tabs_memory_t& memory_of(widget_record_t& record) {
    return *static_cast<doc_tabs_memory_t*>(record.memory);
}

const doc_tab_built_t* p_built(const doc_tabs_memory_t& m, id_t id) {
    if (id == 0) return nullptr;
    for (const doc_tab_built_t& b : m.built) {
        if (b.id == id) return &b;
    }
    return nullptr;
}

id_t p_rename_id(id_t tab) {
    return p_part_id(tab, doc_tab_part::RENAME);
}

void report_rename(ui_t& ui, const doc_tabs_memory_t& m, id_t tab, int64_t code) {
    report_t r;
    r.id = m.id;
    r.code = code;
    r.item = tab;
    report(ui, r, true);
}

}  // namespace

const widget_kind_t DOC_TABS_OVERLAY_KIND = overlay_kind();

bool p_doc_tabs_live(const ui_t& ui, const widget_record_t& record) {
    return record.layer == p_top_layer(ui.input);
}

// ---- Dragging --------------------------------------------------------------------------------

void doc_tabs_drag_clear(doc_tabs_memory_t& m) {
    m.drag = 0;
    m.drop_index = -1;
    m.drop_marker = {};
}

void doc_tabs_target(ui_t& ui, doc_tabs_memory_t& m, float x, float y) {
    m.drop_index = -1;
    m.drop_marker = {};
    const int64_t strip_at = p_box_of(ui, p_part_id(m.id, doc_tabs_part::STRIP));
    if (strip_at < 0) return;
    const boxel_box_t& strip_box = ui.layout.boxes[static_cast<size_t>(strip_at)];
    const rect_t strip = p_box_rect(strip_box);
    if (!(strip.w > 0 && strip.h > 0) || !p_point_in(strip, x, y) || !p_point_in(strip_box.clip, x, y)) return;

    int64_t dragged = -1;
    int64_t landing = -1;
    float landing_left = 0;
    int64_t after_last = -1;
    rect_t last;
    for (const doc_tab_built_t& b : m.built) {
        if (b.id == m.drag) dragged = b.index;
        const int64_t at = b.index >= 0 ? p_box_of(ui, b.id) : -1;
        if (at < 0) continue;
        const rect_t r = p_box_rect(ui.layout.boxes[static_cast<size_t>(at)]);
        if (landing < 0 && x < r.x + r.w / 2) {
            landing = b.index;
            landing_left = r.x;
        }
        last = r;
        after_last = b.index + 1;
    }
    const int64_t d = landing >= 0 ? landing : after_last;
    if (dragged < 0 || d < 0 || d == dragged || d == dragged + 1) return;
    m.drop_index = d;
    const float s = ui_scale();
    const float w = 3 * s;
    const float centre = landing >= 0 ? landing_left : last.x + last.w;
    float left = centre - w / 2;
    left = std::min(left, strip.x + strip.w - w);
    left = std::max(left, strip.x);
    m.drop_marker = {left, strip.y, w, strip.h};
}

void doc_tabs_drag_input(ui_t& ui, widget_record_t& record, doc_tabs_memory_t& m) {
    input_t& input = ui.input;
    if (!p_doc_tabs_live(ui, record)) {
        doc_tabs_drag_clear(m);
        return;
    }
    id_t o = input.drag_id != 0 ? input.drag_id : input.drop.dragged;
    const doc_tab_built_t* entry = p_built(m, o);
    if (entry == nullptr) {
        if (m.drag != 0) doc_tabs_drag_clear(m);
        return;
    }
    if (entry->movable) {
        m.drag = o;
    } else {
        o = m.drag;
    }
    if (o == 0) return;
    if (input.buttons_held == 0 && input.drop.dragged != o) {
        doc_tabs_drag_clear(m);
        return;
    }
    if (input.drop.dragged == m.drag) {
        doc_tabs_target(ui, m, input.drop.x, input.drop.y);
        if (m.drop_index >= 0) {
            report_t r;
            r.id = m.id;
            r.code = report_code::DROPPED;
            r.value = m.drop_index;
            r.item = m.drag;
            report(input, r, input.drop.modifiers, true);
        }
        doc_tabs_drag_clear(m);
        request_redraw();
        return;
    }
    doc_tabs_target(ui, m, input.mouse_x, input.mouse_y);
    drag_scroll(ui, m.scroll);
}

void doc_tabs_drag_layout_end(ui_t& ui, widget_record_t& record, doc_tabs_memory_t& m) {
    if (m.drag == 0) return;
    if (p_doc_tabs_live(ui, record) && p_built(m, m.drag) != nullptr) {
        doc_tabs_target(ui, m, ui.input.mouse_x, ui.input.mouse_y);
    } else {
        doc_tabs_drag_clear(m);
    }
}

// ---- The overlay -----------------------------------------------------------------------------

void doc_tabs_overlay_fill_seen(ui_t& ui, widget_record_t& record, rect_t) {
    const auto& m = *static_cast<const doc_tabs_memory_t*>(record.config.data);
    seen_live(ui, record, m.drag != 0);
}

bool doc_tabs_overlay_frame_key(const widget_record_t& record, key_bytes_t&) {
    return static_cast<const doc_tabs_memory_t*>(record.config.data)->drag == 0;
}

void draw_doc_tabs_overlay(ui_t&, widget_record_t& record, rect_t) {
    const auto& m = *static_cast<const doc_tabs_memory_t*>(record.config.data);
    if (m.drag == 0 || (record.seen.seen_flags & SEEN_LIVE) == 0) return;
    if (m.drop_index >= 0) draw_rect(snap_rect(m.drop_marker), frame_colors().drop_marker);
    const doc_tab_built_t* b = p_built(m, m.drag);
    if (b != nullptr) draw_drag_chip({record.seen.mouse_x, record.seen.mouse_y}, b->title, b->icon, {}, {});
}

// ---- Renaming --------------------------------------------------------------------------------

void doc_tab_rename_field(ui_t& ui, id_t id, int64_t index, const doc_tab_decl_t& decl, float w, float full,
                          doc_tabs_memory_t* row) {
    const uint64_t flags = (decl.open ? doc_tab_flags::OPEN : 0) | (decl.enabled ? doc_tab_flags::ENABLED : 0);
    doc_tab_box_begin(ui, id, decl, w, full, {2, 2, 0, 0}, 0, flags, row, false);

    font_t* font = decl.font != nullptr ? decl.font : font_ui(false);
    text_field_base(ui, TEXT_FIELD_KIND, p_rename_id(id), *decl.rename, false, boxel_fit(), font, {}, decl.enabled, 0,
                    {}, boxel_grow(), decl.height - 4, {}, {}, false, -1, false, false, true, color_t{0, 0, 0, -1},
                    false, {}, false, part_name(decl.script_name, "rename"), text_field_control(), false, {}, {});

    if (decl.open) doc_tab_float_part(ui, DOC_TAB_UNDERLINE_KIND, p_part_id(id, doc_tab_part::UNDERLINE), {});
    if (row != nullptr && index > 0) {
        widget_config_t divider;
        divider.part = static_cast<int64_t>(row->built.size()) - 1;
        divider.data = row;
        doc_tab_float_part(ui, DOC_TAB_DIVIDER_KIND, p_part_id(id, doc_tab_part::DIVIDER), divider);
    }
    boxel_box_end(ui.layout);
}

bool p_doc_tabs_holds_input(ui_t& ui, widget_record_t& record) {
    if (!p_doc_tabs_live(ui, record)) return false;
    const doc_tabs_memory_t& m = memory_of(record);
    for (const doc_tab_built_t& b : m.built) {
        if (b.renaming && b.id != m.rename_reported && ui.input.focus_id == p_rename_id(b.id)) return true;
    }
    return false;
}

bool doc_tabs_event(ui_t& ui, widget_record_t& record, const platform_event_t& event, double) {
    input_t& input = ui.input;
    const bool button = p_is_button(event);
    const bool press = button && event.key_pressed;
    const uint8_t bit = button ? p_button_bit(event.key) : 0;
    const bool key =
        !button && event.kind == platform_event_kind_t::KEYBOARD && event.key_pressed && ui.key_match.actions != 0;
    if (press && bit == BUTTON_RIGHT && input.buttons_held != 0 && (input.buttons_held & ~BUTTON_RIGHT) != 0) {
        return false;
    }
    if (!press && !key) return false;
    if (!p_doc_tabs_live(ui, record)) return false;
    doc_tabs_memory_t& m = memory_of(record);
    for (const doc_tab_built_t& b : m.built) {
        const id_t field = p_rename_id(b.id);
        if (!b.renaming || b.id == m.rename_reported || input.focus_id != field) continue;
        if (key && p_key(ui, key_action::CANCEL, KEY_EXTRAS_ANY)) {
            report_rename(ui, m, b.id, report_code::RENAME_CANCELLED);
            m.rename_reported = b.id;
            focus(ui, b.id, true);
            return true;
        }
        if (key && p_key(ui, key_action::ACTIVATE, KEY_EXTRAS_ANY)) {
            if (event.repeat) return true;
            report_rename(ui, m, b.id, report_code::RENAME_ACCEPTED);
            m.rename_reported = b.id;
            focus(ui, b.id, true);
            return true;
        }
        if (key && (p_key(ui, key_action::FOCUS_NEXT, KEY_EXTRAS_ANY) ||
                    p_key(ui, key_action::FOCUS_PREVIOUS, KEY_EXTRAS_ANY))) {
            report_rename(ui, m, b.id, report_code::RENAME_LEFT);
            m.rename_reported = b.id;
            return false;
        }
        if (press && (bit == BUTTON_LEFT || bit == BUTTON_RIGHT) && p_mouse_target(input, false, 0) != field) {
            report_rename(ui, m, b.id, report_code::RENAME_LEFT);
            m.rename_reported = b.id;
            focus(ui, 0, false);
            return false;
        }
    }
    return false;
}

void doc_tabs_rename_left(ui_t& ui, doc_tabs_memory_t& m) {
    for (const doc_tab_built_t& b : m.built) {
        if (!b.renaming || b.id == m.rename_reported || ui.input.focus_id == p_rename_id(b.id)) continue;
        report_t r;
        r.id = m.id;
        r.code = report_code::RENAME_LEFT;
        r.item = b.id;
        report(ui.input, r, ui.input.modifiers, true);
        m.rename_reported = b.id;
    }
}

}  // namespace vuzar
