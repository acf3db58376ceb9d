// Toasts; see toast.h.
//
// Index: showing and closing (toast, toast_close, toast_forget, toasts_destroy) - the frame's
// hooks (toast_input_begin, toast_input_end, toast_escape) - the column (toast_build).
#include "vuzar/widgets/toast.h"

#include <algorithm>
#include <cfloat>

#include "base/fatal.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/buttons.h"
#include "vuzar/widgets/cards.h"
#include "vuzar/widgets/labels.h"
#include "vuzar/widgets/plain_dialogs.h"

namespace vuzar {

namespace {

// A card's parts under its id.
constexpr int64_t PART_MESSAGE = 0;
constexpr int64_t PART_CLOSE = 1;
constexpr int64_t PART_TOP_ROW = 2;
constexpr int64_t PART_ACTIONS = 3;
constexpr int64_t PART_SPACER = 4;

id_t toast_parent_id() {
    static const id_t id = p_id("vuzar_toasts");
    return id;
}

bool p_sticky(bool flagged, size_t actions) {
    return flagged || actions > 0;
}
bool p_sticky(const toast_t& t) {
    return p_sticky(t.flagged, t.actions.size());
}

bool p_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

int64_t word_count(std::string_view text) {
    int64_t words = 0;
    bool in_word = false;
    for (char c : text) {
        if (p_blank(c)) {
            in_word = false;
        } else if (!in_word) {
            in_word = true;
            ++words;
        }
    }
    return words;
}

widget_kind_t toast_kind() {
    widget_kind_t k = drawing_kind("toast", draw_box_fill);
    k.draw_after = draw_box_border;
    return k;
}

const widget_kind_t TOAST_KIND = toast_kind();

}  // namespace

id_t p_toast_card_id(uint32_t number) {
    return p_child_id(toast_parent_id(), number);
}
id_t p_toast_close_id(uint32_t number) {
    return p_part_id(p_toast_card_id(number), PART_CLOSE);
}
id_t p_toast_column_id() {
    static const id_t id = p_id("vuzar_toast_column");
    return id;
}

double p_toast_time(std::string_view text, bool flagged, bool has_action) {
    double base = flagged ? 10 : has_action ? 8 : 4;
    return base + 0.3 * static_cast<double>(std::max<int64_t>(0, word_count(text) - 12));
}

bool p_toast_focused(const input_t& input, const toast_t& t) {
    if (input.focus_id == 0) return false;
    if (input.focus_id == p_toast_close_id(t.id)) return true;
    return std::any_of(t.actions.begin(), t.actions.end(),
                       [&](const toast_action_t& a) { return a.id == input.focus_id; });
}

// ---- Showing and closing ---------------------------------------------------------------------

void toast(ui_t& ui, std::string_view text, const toast_options_t& options) {
    for (const toast_action_t& a : options.actions) {
        if (a.label.empty() || a.id == 0)
            base::fatal("A toast's action needs a label and an id to report its click under");
    }
    if (!(options.time >= 0)) base::fatal("A toast's time is 0, its kind's and its length's, or more");
    // The text may be an old toast's that is about to go.
    std::string owned(text);
    text = owned;
    const bool sticky = p_sticky(options.flagged, options.actions.size());
    uint32_t number = 0;
    for (size_t i = ui.toasts.size(); i-- > 0;) {
        const toast_t& old = ui.toasts[i];
        bool take = old.text == text || (options.key != 0 && old.key == options.key);
        if (take) {
            number = old.id;  // walking to the oldest, the oldest taken number wins
            toast_forget(ui, i);
        } else if (!sticky && !p_sticky(old)) {
            toast_forget(ui, i);
        }
    }
    if (number == 0) number = ++ui.toast_counter;
    toast_t t;
    t.id = number;
    t.key = options.key;
    t.text = std::move(owned);
    t.runs.assign(options.runs.begin(), options.runs.end());
    t.actions.assign(options.actions.begin(), options.actions.end());
    t.flagged = options.flagged;
    t.time = options.time > 0 ? options.time : p_toast_time(t.text, options.flagged, !options.actions.empty());
    t.expires = time_now() + t.time;
    ui.toasts.push_back(std::move(t));
    ui.toast_to_show = number;
    request_redraw();
}

void toast_close(ui_t& ui, id_t id) {
    if (id == 0) return;
    for (size_t i = 0; i < ui.toasts.size(); ++i) {
        const toast_t& t = ui.toasts[i];
        bool match = t.key == id || std::any_of(t.actions.begin(), t.actions.end(),
                                                [&](const toast_action_t& a) { return a.id == id; });
        if (match) {
            toast_forget(ui, i);
            request_redraw();
            return;
        }
    }
}

void toast_forget(ui_t& ui, size_t index) {
    base::fatal_if(index >= ui.toasts.size(), "toast_forget: no toast at that index");
    const toast_t& t = ui.toasts[index];
    if (p_toast_focused(ui.input, t)) ui.toast_focus_lost = ui.input.focus_id;
    if (ui.toast_to_show == t.id) ui.toast_to_show = 0;
    ui.toasts.erase(ui.toasts.begin() + static_cast<std::ptrdiff_t>(index));
    if (ui.toasts.empty()) ui.toast_scroll = scroll_t{};
}

void toasts_destroy(ui_t& ui) {
    while (!ui.toasts.empty()) toast_forget(ui, ui.toasts.size() - 1);
    ui.toasts = {};
    ui.toast_counter = 0;
    ui.toast_to_show = 0;
    ui.toast_focus_before = 0;
    ui.toast_focus_lost = 0;
}

// ---- The frame's hooks -----------------------------------------------------------------------

void toast_input_begin(ui_t& ui) {
    input_t& input = ui.input;
    boxel_id_table_t& ids = ui.layout.ids;
    if (ui.toast_to_show != 0) {
        const boxel_id_entry_t* card = boxel_id_find(ids, p_toast_card_id(ui.toast_to_show));
        if (card != nullptr && card->frame == ids.frame) {
            scroll_to_show_box(ui.toast_scroll, card->rect, 0, false);
            ui.toast_to_show = 0;
        }
    }
    bool hover = false;
    if (const boxel_id_entry_t* column = boxel_id_find(ids, p_toast_column_id());
        column != nullptr && column->frame == ids.frame) {
        hover = p_point_in(column->rect, input.mouse_x, input.mouse_y);
    }
    const double now = time_now();
    bool any_focused = false;
    for (size_t i = ui.toasts.size(); i-- > 0;) {
        toast_t& t = ui.toasts[i];
        const bool focused = p_toast_focused(input, t);
        any_focused = any_focused || focused;
        if (focused || hover) t.expires = now + t.time;
        if (now >= t.expires) {
            toast_forget(ui, i);
            request_redraw();
        } else {
            request_frame_at(t.expires);
        }
    }
    if (!any_focused && (ui.toast_focus_lost == 0 || input.focus_id != ui.toast_focus_lost)) {
        ui.toast_focus_before = input.focus_id;
    }
}

void toast_input_end(ui_t& ui) {
    for (size_t i = ui.toasts.size(); i-- > 0;) {
        const toast_t& t = ui.toasts[i];
        bool clicked = p_clicked(ui.input, p_toast_close_id(t.id)) ||
                       std::any_of(t.actions.begin(), t.actions.end(),
                                   [&](const toast_action_t& a) { return p_clicked(ui.input, a.id); });
        if (clicked) {
            toast_forget(ui, i);
            request_redraw();
        }
    }
}

bool toast_escape(ui_t& ui) {
    if (!ui.input.layers.empty() || ui.toasts.empty()) return false;
    const bool anything_focused = ui.input.focus_id != 0;
    for (size_t i = ui.toasts.size(); i-- > 0;) {
        const toast_t& t = ui.toasts[i];
        if (!p_sticky(t)) continue;
        if (anything_focused && !p_toast_focused(ui.input, t)) continue;
        toast_forget(ui, i);
        request_redraw();
        return true;
    }
    return false;
}

// ---- The column ------------------------------------------------------------------------------

namespace {

void toast_card(ui_t& ui, const toast_t& t, float width) {
    const theme_colors_t& colors = frame_colors();
    const id_t card = p_toast_card_id(t.id);
    const bool sticky = p_sticky(t);

    box_decl_t d;
    d.direction = boxel_direction_t::TOP_TO_BOTTOM;
    d.width = boxel_fixed(width);
    d.gap = 8;
    d.padding = {10, 10, 10, 10};
    mouse_box_options_t mouse;
    mouse.buttons = BUTTONS_ALL;
    widget_begin(ui, TOAST_KIND, card, box_layout(d), {}, mouse_box_control(card, ui.layer, mouse));
    card_set_look(ui);

    box_decl_t row;
    row.width = boxel_grow();
    row.gap = 8;
    box_begin(ui, p_part_id(card, PART_TOP_ROW), row);
    font_t* font = font_small(false);
    text_decl_t text;
    text.font = font;
    text.fit = text_fit_t::LAYOUT;
    text.options.wrap = text_wrap_t::WORDS;
    text.width = boxel_grow();
    text.runs = t.runs;
    if (t.flagged) text.style.color = colors.danger;
    label(ui, p_part_id(card, PART_MESSAGE), t.text, text);
    spacer(ui, p_part_id(card, PART_SPACER));
    const float size = font->line_height / ui_scale();
    icon_button_base(ui, p_toast_close_id(t.id), "close", "x", colors.text_dim, false, true, false, size, font,
                     part_name("toast", "close"), button_control(sticky));
    box_end(ui);

    if (!t.actions.empty()) {
        wrap_row_decl_t actions;
        actions.width = boxel_grow();
        actions.item_gap = 8;
        actions.line_gap = 4;
        wrap_row_begin(ui, p_part_id(card, PART_ACTIONS), actions);
        for (const toast_action_t& a : t.actions) {
            button_decl_t b;
            b.part_name = part_name("toast", a.label);
            b.control = button_control(true);
            button_base(ui, a.id, a.label, b);
        }
        wrap_row_end(ui);
    }
    boxel_box_end(ui.layout);
}

}  // namespace

void toast_build(ui_t& ui) {
    input_t& input = ui.input;
    if (ui.toast_focus_lost != 0) {
        bool held = std::any_of(ui.toasts.begin(), ui.toasts.end(),
                                [&](const toast_t& t) { return p_toast_focused(input, t); });
        if (!held && input.focus_id == ui.toast_focus_lost) focus(ui, ui.toast_focus_before, input.keyboard_focus);
        ui.toast_focus_lost = 0;
    }
    if (ui.toasts.empty()) return;

    const float s = ui_scale();
    const rect_t window = ui.layout.window;
    const float width = std::max(FLT_MIN, std::min(320 * s, window.w - 16 * s));
    const window_state_t& screen = platform_window();
    const float available = window.h - std::min(window.h, screen.top_insets[0] + screen.top_insets[1]);

    // The toasts belong to the newest layer that is not a popup: usable above an open dialog,
    // while an open menu stays above them.
    id_t layer = 0;
    for (size_t i = input.layers.size(); i-- > 0;) {
        if (!input.layers[i].popup) {
            layer = input.layers[i].id;
            break;
        }
    }
    layer_push(ui, layer);
    scroll_decl_t column;
    column.width = boxel_fit(0, width);
    column.height = boxel_fit(0, std::max(FLT_MIN, available / 2));
    column.gap = 8;
    column.list_scrollbar = true;
    scroll_begin(ui, p_toast_column_id(), ui.toast_scroll, column);
    boxel_float_config_t f;
    f.parent_point = boxel_attach_point_t::LEFT_BOTTOM;
    f.own_point = boxel_attach_point_t::LEFT_BOTTOM;
    f.offset = {12 * s, -48 * s};
    f.keep_on_screen = true;
    f.margin = 8 * s;
    f.z = TOAST_COLUMN_Z;
    boxel_float(ui.layout, f);
    if (ui.toast_to_show != 0) request_redraw();
    for (const toast_t& t : ui.toasts) toast_card(ui, t, width);
    scroll_end(ui);
    layer_pop(ui);
}

}  // namespace vuzar
