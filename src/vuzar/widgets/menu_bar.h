// The menu bar: one row of titles across the top of the window, one per bar menu of the command
// registry, each opening its menu below itself. The build cycle builds it before everything
// else (menu_bar in widget.h), so the bar exists whenever the registry has bar menus. Titles
// open by a click, by Alt and the title's letter, and, while one bar menu is open, by moving the
// pointer onto another title; the bar scrolls sideways when its titles are wider than the window.
//
// Callers: the build cycle; the input passes call the kinds' slots. UI thread only.
#pragma once

#include <cstdint>

#include "vuzar/widgets/menus.h"

namespace vuzar {

inline constexpr int64_t MENU_BAR_MAX = 16;

// The bar's widget memory, refreshed by every build.
struct menu_bar_state_t {
    id_t titles[MENU_BAR_MAX] = {};
    uint32_t menus[MENU_BAR_MAX] = {};  // registry indexes
    bool enabled[MENU_BAR_MAX] = {};
    uint8_t keys[MENU_BAR_MAX] = {};  // mnemonic letter or digit, lower case; 0 for none
    int64_t count = 0;
    int64_t open_request = 0;  // title index + 1 asked for by Alt and a letter
    id_t hover_title = 0;      // the title whose menu opened by moving onto it
    uint64_t hover_count = 0;  // the input's count of layer changes when hover_title was set
    scroll_t scroll;
    id_t scrolled_to = 0;  // the title last scrolled into view; 0 with no bar menu open
};

// The id of the bar widget.
id_t p_menu_bar_id();
// One title.
void menu_title(ui_t& ui, id_t id, std::string_view text, bool enabled, bool open, font_t* font, std::string_view name,
                int32_t underline);
// The index of the title whose menu is open, or -1.
int64_t p_menu_bar_owner(const menu_bar_state_t& state, const ui_t& ui);
// Whether the bar takes keys and clicks: its layer is on top, or just below its open menu.
bool p_menu_bar_live(const menu_bar_state_t& state, const ui_t& ui, const widget_record_t& record);

// The kinds' slots.
bool menu_bar_event(ui_t& ui, widget_record_t& record, const platform_event_t& event, double time);
void menu_bar_input_end(ui_t& ui, widget_record_t& record);
void draw_menu_title(ui_t& ui, widget_record_t& record, rect_t rect);
void menu_title_text(ui_t& ui, widget_record_t& label, rect_t rect);

extern const widget_kind_t MENU_BAR_KIND;
extern const widget_kind_t MENU_TITLE_KIND;

}  // namespace vuzar
