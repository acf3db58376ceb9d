// The dock: named panels arranged in columns at the two sides of an area, rearranged by dragging
// their tabs into another group (as a tab, or into its middle), above or below a group, into a
// new column before or after a column, or onto an empty side. This file holds the model, the
// placement and visibility queries, the drop-target search, the rule that refuses drops that
// would change nothing, the rearrangement, and the hooks of the dock's widget and its overlay
// that drive a drag.
//
// The owner keeps a dock_t across frames, registers its panels (each in some group before the
// first query), builds the dock's boxes with the ids below, points a widget of DOCK_KIND at the
// dock (config.data) on the dock's box and a widget of DOCK_OVERLAY_KIND above it, and watches
// `changes` to save the arrangement. Its tabs are controls that keep the press while it drags
// (a grabbing kind) and leave their press and release events in the frame's mouse events, as
// mouse boxes do. UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vuzar/boxel/ids.h"
#include "vuzar/draw/draw_list.h"
#include "vuzar/draw/rect.h"

namespace vuzar {

struct ui_t;
struct widget_kind_t;
struct widget_record_t;

struct dock_panel_t {
    std::string name;     // its identity, hashed into its tab id
    std::string title;    // on its tab and on the drag chip
    float lane_size = 0;  // a new column made for it starts this wide
    bool on = false;      // open
    bool shown = false;   // present this frame; visible when on and shown
};

// A group of tabs.
struct dock_slot_t {
    std::vector<int64_t> panels;  // panel indices in tab order
    int64_t active = -1;          // the selected tab's panel
    float size = 1;               // share of the column's height
};

// A column.
struct dock_lane_t {
    std::vector<dock_slot_t> slots;  // top to bottom
    float size = 0;
};

struct dock_place_t {
    uint8_t side = 0;
    int64_t lane = -1;
    int64_t slot = -1;
    int64_t index = -1;  // in the group's panels
};

enum class dock_drop_t : uint8_t { NONE = 0, INTO = 1, TAB = 2, ABOVE = 3, BELOW = 4, BEFORE = 5, AFTER = 6, SIDE = 7 };

struct dock_target_t {
    dock_drop_t kind = dock_drop_t::NONE;
    bool side = false;
    int64_t lane = -1;
    int64_t slot = -1;
    int64_t index = -1;  // TAB: the insertion index
    rect_t rect;         // the highlight
};

struct dock_t {
    uint64_t changes = 0;  // counts changes of the arrangement
    std::vector<dock_panel_t> panels;
    std::vector<dock_lane_t> sides[2];  // side 0 left, side 1 right; columns left to right
    int64_t drag_panel = -1;
    dock_target_t target;
    id_t id = 0;
    rect_t rect;        // from the last layout
    rect_t built_rect;  // the rect the dock was last built for
    bool laid_out = false;
};

// Where a panel is. Stops with "Every registered panel has a place" when it is in no group.
dock_place_t p_dock_place(const dock_t& dock, int64_t panel);

// Ids of the dock's parts, all derived from the dock's id.
id_t p_dock_tab_id(id_t dock_id, std::string_view name);
id_t p_dock_close_id(id_t dock_id, std::string_view name);
id_t p_dock_lane_id(id_t dock_id, int side, int64_t lane);
id_t p_dock_slot_id(id_t dock_id, int side, int64_t lane, int64_t slot);
id_t p_dock_strip_id(id_t dock_id, int side, int64_t lane, int64_t slot);
// The panel whose tab has the id; -1 for none and for 0.
int64_t p_dock_panel_of_tab(const dock_t& dock, id_t tab);

// Switches a panel on or off by name; activate makes an opened panel its group's active tab.
// A name no panel has changes nothing.
void dock_set_on(dock_t& dock, std::string_view name, bool on, bool activate);

bool p_dock_panel_visible(const dock_t& dock, int64_t panel);
bool p_dock_slot_visible(const dock_t& dock, const dock_slot_t& slot);
bool p_dock_lane_visible(const dock_t& dock, const dock_lane_t& lane);
bool p_dock_side_visible(const dock_t& dock, int side);

// The drop target for the panel at the point, from the laid-out boxes of the last build.
dock_target_t dock_target(ui_t& ui, const dock_t& dock, int64_t panel, point_t point);
// Whether dropping the panel on the target would leave the arrangement as it is.
bool p_dock_drop_is_noop(const dock_t& dock, int64_t panel, const dock_target_t& target);
// Moves the panel to the target; empty groups and columns go.
void dock_apply_drop(dock_t& dock, int64_t panel, const dock_target_t& target);
// No drag: drag_panel and the target's indices -1, the rest zero.
void dock_drag_clear(dock_t& dock);

// The dock widget's slots (config.data: the dock_t).
void dock_input_end(ui_t& ui, widget_record_t& record);
void dock_layout_end(ui_t& ui, widget_record_t& record);
void dock_gone(ui_t& ui, void* memory);
// The overlay widget's slots (config.data: the dock_t).
void dock_overlay_fill_seen(ui_t& ui, widget_record_t& record, rect_t rect);
void draw_dock_overlay(ui_t& ui, widget_record_t& record, rect_t rect);

extern const widget_kind_t DOCK_KIND;
extern const widget_kind_t DOCK_OVERLAY_KIND;

}  // namespace vuzar
