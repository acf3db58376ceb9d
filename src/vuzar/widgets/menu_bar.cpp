// The menu bar; see menu_bar.h.
//
// Sizes (px × scale; lh is the UI font's line height):
//   title       20 + its text, 12 + lh high
//   bar         total = 12 + the titles; 12 + lh + 1 high, + 9 when total passes the window's
//               width (room for the sideways scrollbar)
// While a bar menu is open and the bar builds it, the titles that can open are built in the
// menu's layer, so that moving onto another title switches menus and a click on the open title
// closes it.
#include "vuzar/widgets/menu_bar.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <new>
#include <vector>

#include "base/fatal.h"
#include "base/message.h"
#include "vuzar/input/frame_input.h"
#include "vuzar/input/menus.h"
#include "vuzar/text/font.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/buttons.h"
#include "vuzar/widgets/labels.h"
#include "vuzar/widgets/looks.h"
#include "vuzar/widgets/plain_dialogs.h"
#include "vuzar/widgets/right_click.h"

namespace vuzar {

namespace {

constexpr int64_t SCROLL_PART = 1;
constexpr int64_t ROW_PART = 2;
constexpr int64_t TITLE_PART = 3;

void memory_init(void* memory) {
    new (memory) menu_bar_state_t();
}

widget_kind_t menu_bar_kind() {
    widget_kind_t k = drawing_kind("menu bar", draw_box_fill);
    k.draw_after = draw_box_border;
    k.input_end = menu_bar_input_end;
    k.event = menu_bar_event;
    k.memory_size = sizeof(menu_bar_state_t);
    k.memory_init = memory_init;
    return k;
}

widget_kind_t menu_title_kind() {
    widget_kind_t k = press_kind("menu title", draw_menu_title);
    k.draw_text = menu_title_text;
    return k;
}

uint8_t letter_key(char letter) {
    const auto c = static_cast<unsigned char>(letter);
    if (std::isalpha(c)) return static_cast<uint8_t>(std::tolower(c));
    if (std::isdigit(c)) return c;
    return 0;
}

int64_t title_index(const menu_bar_state_t& state, id_t id) {
    for (int64_t i = 0; i < state.count; i++) {
        if (state.titles[i] == id) return i;
    }
    return -1;
}

}  // namespace

const widget_kind_t MENU_BAR_KIND = menu_bar_kind();
const widget_kind_t MENU_TITLE_KIND = menu_title_kind();

id_t p_menu_bar_id() {
    return p_id("menu bar", 0);
}

int64_t p_menu_bar_owner(const menu_bar_state_t& state, const ui_t& ui) {
    if (p_popup(ui.input) == 0) return -1;
    const layer_t& top = ui.input.layers.back();
    if (top.id != p_menu_popup_id(top.value)) return -1;
    return title_index(state, top.value);
}

bool p_menu_bar_live(const menu_bar_state_t& state, const ui_t& ui, const widget_record_t& record) {
    if (p_menu_bar_owner(state, ui) < 0) return record.layer == p_top_layer(ui.input);
    return record.layer == p_popup_layer(ui.input);
}

void menu_title(ui_t& ui, id_t id, std::string_view text, bool enabled, bool open, font_t* font, std::string_view name,
                int32_t underline) {
    const float s = ui_scale();
    box_decl_t box;
    box.height = boxel_fixed(12 * s + font->line_height);
    box.padding = {10, 10, 0, 0};
    box.align_x = boxel_align_t::CENTRE;
    box.align_y = boxel_align_t::CENTRE;
    control_t control = button_control(false);
    control.focus_on_press = false;
    control.enabled = enabled;
    control.selected = open;
    control.script_name = std::string(name);
    widget_begin(ui, MENU_TITLE_KIND, id, box_layout(box), {}, control);
    text_decl_t t;
    t.font = font;
    t.options.wrap = text_wrap_t::NONE;
    t.fit = text_fit_t::LAYOUT;
    t.width = boxel_fit();
    t.alt_letter = underline;
    text_owned(ui, MENU_TITLE_KIND, id, 1, p_part_id(id, 1), theme_label_case(text), t);
    boxel_box_end(ui.layout);
}

void menu_bar(ui_t& ui) {
    const command_registry_t& registry = ui.commands;
    // The bar menus, in registry order.
    int32_t menus[MENU_BAR_MAX];
    int64_t count = 0;
    for (size_t i = 0; i < registry.menus.size(); i++) {
        const menu_t& m = registry.menus[i];
        if (m.parent >= 0 || !m.bar || !command_menu_shown(ui, static_cast<int32_t>(i))) continue;
        if (count == MENU_BAR_MAX) base::fatal(base::message("A menu bar holds at most % menus", MENU_BAR_MAX));
        menus[count++] = static_cast<int32_t>(i);
    }
    if (count == 0) return;

    const float s = ui_scale();
    font_t* font = font_ui(false);
    const float lh = font->line_height;
    const float window = ui.layout.window.w;
    float widths[MENU_BAR_MAX];
    float total = 12 * s;
    for (int64_t i = 0; i < count; i++) {
        const std::string shown = theme_label_case(registry.menus[static_cast<size_t>(menus[i])].title);
        widths[i] = 20 * s + font_measure(font, shown, 0, 0);
        total += widths[i];
    }
    const bool overflows = total > window;
    const float strip = 12 * s + lh + (overflows ? 9 * s : 0);

    const theme_colors_t& colors = frame_colors();
    const id_t bar = p_menu_bar_id();
    box_decl_t box;
    box.width = boxel_grow();
    box.height = boxel_fixed(strip + 1);
    auto& state = *static_cast<menu_bar_state_t*>(widget_begin(ui, MENU_BAR_KIND, bar, box_layout(box), {}));
    set_look(ui, look_of(colors.header_bar_bg, colors.divider, {}, {0, 0, 0, 1}));

    state.count = count;
    for (int64_t i = 0; i < count; i++) {
        const auto index = menus[i];
        const menu_t& m = registry.menus[static_cast<size_t>(index)];
        state.titles[i] = p_index_id(bar, index, TITLE_PART);
        state.menus[i] = static_cast<uint32_t>(index);
        state.enabled[i] = (!m.rows.empty() || m.choices != nullptr) && command_menu_enabled(ui, index);
        state.keys[i] = letter_key(m.letter);
    }
    const int64_t open = p_menu_bar_owner(state, ui);
    const bool builds_menu = open >= 0 && p_menu_building_layer(ui);
    menu_state_t* menu = open >= 0 ? p_open_menu(ui) : nullptr;
    const bool underlines = p_key_held(KEY_ALT) || (menu != nullptr && menu->keyboard_cues);

    if (builds_menu && state.scrolled_to != state.titles[open]) {
        float from = 6 * s;
        for (int64_t i = 0; i < open; i++) from += widths[i];
        scroll_to_show_range(state.scroll, from, from + widths[open], 0, 0, window, false);
        state.scrolled_to = state.titles[open];
    }
    if (open < 0) state.scrolled_to = 0;
    const float most = overflows ? std::ceil(total - window) : 0;
    state.scroll.position[0] = std::clamp(state.scroll.position[0], -most, 0.0f);

    const id_t popup = p_popup(ui.input);
    if (builds_menu) layer_push(ui, popup);
    scroll_decl_t area;
    area.width = boxel_grow();
    area.height = boxel_fixed(strip);
    area.horizontal = true;
    area.vertical = false;
    scroll_begin(ui, p_part_id(bar, SCROLL_PART), state.scroll, area);
    if (builds_menu) layer_pop(ui);
    box_decl_t row;
    row.width = boxel_fixed(total);
    row.height = boxel_fixed(12 * s + lh);
    row.padding = {6, 6, 0, 0};
    box_begin(ui, p_part_id(bar, ROW_PART), row);
    for (int64_t i = 0; i < count; i++) {
        const menu_t& m = registry.menus[static_cast<size_t>(menus[i])];
        const bool in_menu_layer = builds_menu && state.enabled[i];
        if (in_menu_layer) layer_push(ui, popup);
        std::string name = m.path;
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        const auto underline = static_cast<int32_t>(underlines && m.mnemonic >= 0 ? m.mnemonic + 1 : 0);
        menu_title(ui, state.titles[i], m.title, state.enabled[i], p_menu_open(ui, state.titles[i]), font, name,
                   underline);
        if (in_menu_layer) layer_pop(ui);
    }
    box_end(ui);
    scroll_end(ui);
    boxel_box_end(ui.layout);
    boxel_set_least(ui.layout, bar, {total, strip + 1});

    if (builds_menu) {
        std::vector<choice_value_t> choices;
        const std::vector<menu_item_t> items = command_menu_items(ui, menus[open], choices);
        menu_build(ui, items, font, 140, choices);
    }
}

bool menu_bar_event(ui_t& ui, widget_record_t& record, const platform_event_t& event, double) {
    if (event.kind != platform_event_kind_t::KEYBOARD || !event.key_pressed || p_is_button(event)) return false;
    if (!event.alt || event.shift || event.ctrl || event.meta) return false;
    auto& state = *static_cast<menu_bar_state_t*>(record.memory);
    if (!p_menu_bar_live(state, ui, record)) return false;
    uint32_t key = event.key;
    if (key >= 'A' && key <= 'Z') key = key - 'A' + 'a';
    if (!((key >= 'a' && key <= 'z') || (key >= '0' && key <= '9'))) return false;
    for (int64_t i = 0; i < state.count; i++) {
        if (state.enabled[i] && state.keys[i] == key) {
            // The menu opens at the end of the input, and the keys after this one are its own.
            if (input_act_at_end(ui)) state.open_request = i + 1;
            return true;
        }
    }
    return false;
}

void menu_bar_input_end(ui_t& ui, widget_record_t& record) {
    auto& state = *static_cast<menu_bar_state_t*>(record.memory);
    input_t& input = ui.input;
    const int64_t open = p_menu_bar_owner(state, ui);
    if (open < 0 || state.hover_count != input.layer_changes) state.hover_title = 0;
    const int64_t request = state.open_request;
    state.open_request = 0;
    if (!p_menu_bar_live(state, ui, record)) return;

    if (open >= 0 && !state.enabled[open]) {
        layer_close(ui);
        state.hover_title = 0;
        request_redraw();
        return;
    }
    if (request > 0 && request <= state.count && state.enabled[request - 1]) {
        const int64_t i = request - 1;
        if (i != open) right_click_menu_open(ui, state.titles[i], state.titles[i]);
        if (menu_state_t* menu = p_open_menu(ui)) {
            menu->keyboard_cues = true;
            menu->columns[0].highlight_first = true;
        }
        state.hover_title = 0;
        request_redraw();
        return;
    }
    // Clicks, in order: another title becomes the target; the open one closes, unless it opened
    // by hovering just now (the click that usually follows the move keeps it).
    int64_t target = open;
    bool clicked = false, hovered = false;
    for (const report_t& r : p_reports(input)) {
        if (r.code != report_code::ACTIVATED) continue;
        const int64_t i = title_index(state, r.id);
        if (i < 0 || !state.enabled[i]) continue;
        clicked = true;
        if (i != target || state.hover_title == state.titles[i]) {
            target = i;
            state.hover_title = 0;
        } else {
            target = -1;
        }
    }
    if (!clicked && open >= 0 && (input.mouse_x != input.end_mouse_x || input.mouse_y != input.end_mouse_y)) {
        const int64_t i = title_index(state, p_mouse_target(input, false, 0));
        if (i >= 0 && i != open && state.enabled[i]) {
            target = i;
            hovered = true;
        }
    }
    if (target == open) return;
    state.hover_title = 0;
    if (target < 0) {
        layer_close(ui);
    } else {
        right_click_menu_open(ui, state.titles[target], state.titles[target]);
        if (hovered) {
            state.hover_title = state.titles[target];
            state.hover_count = input.layer_changes;
        }
    }
    request_redraw();
}

void draw_menu_title(ui_t&, widget_record_t& record, rect_t rect) {
    const uint8_t state = record.seen.control_state;
    draw_control_state(rect, 0, (state & CONTROL_ENABLED) != 0, (state & CONTROL_SELECTED) != 0,
                       (state & CONTROL_PRESSED) != 0, false);
}

void menu_title_text(ui_t& ui, widget_record_t& label, rect_t rect) {
    const uint8_t state = label.seen.control_state;
    const theme_colors_t& c = frame_colors();
    if ((state & CONTROL_ENABLED) == 0) {
        draw_label_text(ui, label, rect, c.text_disabled, 4);
    } else if (state & CONTROL_SELECTED) {
        draw_label_text(ui, label, rect, c.selected_text, 2);
    } else {
        draw_label_text(ui, label, rect, c.text, 0);
    }
}

}  // namespace vuzar
