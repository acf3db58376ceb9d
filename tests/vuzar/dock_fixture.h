// A plain build of a dock for tests and the kit host (no dock ships with the program): each
// side's columns with their groups, a tab strip of the group's visible panels (tabs that keep
// the press while it drags) above the active panel's empty body, the dock's widget on the whole
// area and its overlay above it.
#pragma once

#include <string>

#include "base/arena.h"
#include "vuzar/draw/shapes.h"
#include "vuzar/text/draw_text.h"
#include "vuzar/text/font.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/dock.h"
#include "vuzar/widgets/looks.h"

namespace dock_test {

using namespace vuzar;

// A tab keeps its press and release events where the dock reads them, as a mouse box does.
inline bool tab_mouse(ui_t& ui, const control_t& control, const mouse_event_t& event) {
    if (event.kind == MOUSE_MOVE) return false;
    ui.input.mouse_events.push_back(event);
    if (event.kind == MOUSE_RELEASE && event.clicked) {
        report_t activated;
        activated.id = control.id;
        activated.code = report_code::ACTIVATED;
        report(ui, activated, false);
    }
    return true;
}

inline void draw_tab(ui_t&, widget_record_t& record, rect_t rect) {
    const bool active = (record.config.flags & 1) != 0;
    draw_rect(rect, active ? frame_colors().control_bg : frame_colors().panel_bg);
    draw_text_in_rect(font_ui(false), record.config.text, rect, frame_colors().text, text_overflow_t::ELLIPSIS,
                      text_align_t::CENTRE, 0, {}, 0, {});
}

inline const widget_kind_t TAB_KIND = [] {
    widget_kind_t k;
    k.name = "dock test tab";
    k.grabs = true;
    k.mouse = tab_mouse;
    k.draw = draw_tab;
    k.stays_in = stays_in_box;
    k.frame_key = frame_key_plain;
    return k;
}();

inline void build_slot(ui_t& ui, dock_t& dock, int side, int64_t lane, int64_t index) {
    const dock_slot_t& slot = dock.sides[side][static_cast<size_t>(lane)].slots[static_cast<size_t>(index)];
    box_decl_t group;
    group.direction = boxel_direction_t::TOP_TO_BOTTOM;
    group.width = boxel_grow();
    group.height = boxel_grow();
    box_begin(ui, p_dock_slot_id(dock.id, side, lane, index), group, frame_colors().panel_bg);
    set_look(ui, look_of(frame_colors().panel_bg, frame_colors().divider, {}, {1, 1, 1, 1}));
    box_decl_t strip;
    strip.width = boxel_grow();
    strip.height = boxel_fixed(26 * platform_window().scale);
    strip.gap = 2;
    box_begin(ui, p_dock_strip_id(dock.id, side, lane, index), strip, frame_colors().header_bar_bg);
    for (int64_t panel : slot.panels) {
        if (!p_dock_panel_visible(dock, panel)) continue;
        const dock_panel_t& p = dock.panels[static_cast<size_t>(panel)];
        const id_t id = p_dock_tab_id(dock.id, p.name);
        widget_config_t config;
        config.text = base::arena_text(p.title);
        config.flags = slot.active == panel ? 1 : 0;
        control_t control = click_box_control(id, 0, &TAB_KIND, true, false, p.name);
        boxel_box_config_t box;
        box.width = boxel_fixed(70 * platform_window().scale);
        box.height = boxel_grow();
        widget_begin(ui, TAB_KIND, id, box, config, control);
        boxel_box_end(ui.layout);
    }
    box_end(ui);
    box_end(ui);
}

inline void build_lane(ui_t& ui, dock_t& dock, int side, int64_t index) {
    const dock_lane_t& lane = dock.sides[side][static_cast<size_t>(index)];
    if (!p_dock_lane_visible(dock, lane)) return;
    box_decl_t column;
    column.direction = boxel_direction_t::TOP_TO_BOTTOM;
    column.width = boxel_fixed(lane.size * platform_window().scale);
    column.height = boxel_grow();
    column.gap = 4;
    box_begin(ui, p_dock_lane_id(dock.id, side, index), column);
    for (size_t g = 0; g < lane.slots.size(); ++g) {
        if (p_dock_slot_visible(dock, lane.slots[g])) build_slot(ui, dock, side, index, static_cast<int64_t>(g));
    }
    box_end(ui);
}

// The dock filling the open box; every panel is shown.
inline void build_dock(ui_t& ui, dock_t& dock) {
    for (dock_panel_t& panel : dock.panels) panel.shown = true;
    widget_config_t config;
    config.data = &dock;
    boxel_box_config_t area;
    area.width = boxel_grow();
    area.height = boxel_grow();
    area.gap = 4;
    widget_begin(ui, DOCK_KIND, dock.id, area, config);
    for (int side = 0; side < 2; ++side) {
        for (size_t l = 0; l < dock.sides[side].size(); ++l) build_lane(ui, dock, side, static_cast<int64_t>(l));
        if (side == 0) spacer(ui, id_mix(dock.id, 30));
    }
    boxel_box_end(ui.layout);
    dock.built_rect = dock.rect;
    overlay(ui, id_mix(dock.id, 31), dock.id, DOCK_OVERLAY_KIND, config);
}

// Panels named p0, p1, ... titled "Panel 0", ...; columns of groups as given, on side 0 unless
// in `right`.
inline dock_t make_dock(int64_t panels) {
    dock_t dock;
    dock.id = p_id("dock");
    for (int64_t i = 0; i < panels; ++i) {
        dock_panel_t p;
        p.name = "p" + std::to_string(i);
        p.title = "Panel " + std::to_string(i);
        p.lane_size = 160;
        p.on = true;
        p.shown = true;
        dock.panels.push_back(p);
    }
    return dock;
}

}  // namespace dock_test
