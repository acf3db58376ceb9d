// Dialogs; see dialogs.h.
//
// Index: opening and closing - building (dialog_begin, body, footer, dialog_end) - the slots of
// the kinds (title drag, placing after layout, Esc, the close button, seen parts) - drawing.
#include "vuzar/widgets/dialogs.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "base/arena.h"
#include "base/fatal.h"
#include "vuzar/input/key_lookup.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/buttons.h"
#include "vuzar/widgets/labels.h"
#include "vuzar/widgets/plain_dialogs.h"
#include "vuzar/widgets/text_fields.h"

namespace vuzar {

namespace {

// The configuration flags of a dialog widget.
constexpr uint64_t FLAG_CLOSABLE = 1;
constexpr uint64_t FLAG_ESCAPE = 2;  // Esc reports closed (closable too)
constexpr uint64_t FLAG_DIVIDER = 4;

constexpr float MARGIN = 8;  // kept from the content area's edges, UI units
constexpr float RADIUS = 14;

// The memory of kind "dialog title".
struct title_memory_t {
    dialog_t* dialog = nullptr;
    float drag_start[2] = {0, 0};
};

dialog_revert_draft_t revert_draft = nullptr;

id_t part(id_t dialog, int64_t n) {
    return p_part_id(dialog, n);
}

dialog_state_t& state_of(void* memory) {
    return *static_cast<dialog_state_t*>(memory);
}

widget_stays_t stays_out(const widget_record_t&) {
    // The shadow and the outline reach past the box.
    return {false, false, 0};
}

void draw_dialog(ui_t& ui, widget_record_t& record, rect_t rect);
void draw_dialog_outline(ui_t& ui, widget_record_t& record, rect_t rect);
void dialog_fill_seen(ui_t& ui, widget_record_t& record, rect_t rect);
void dialog_input_end(ui_t& ui, widget_record_t& record);
void dialog_layout_end(ui_t& ui, widget_record_t& record);
bool dialog_event(ui_t& ui, widget_record_t& record, const platform_event_t& event, double time);
bool dialog_title_mouse(ui_t& ui, const control_t& control, const mouse_event_t& event);

widget_kind_t dialog_kind() {
    widget_kind_t k = drawing_kind("dialog", draw_dialog);
    k.stays_in = stays_out;
    k.fill_seen = dialog_fill_seen;
    k.input_end = dialog_input_end;
    k.layout_end = dialog_layout_end;
    k.event = dialog_event;
    k.memory_size = sizeof(dialog_state_t);
    return k;
}
widget_kind_t outline_kind() {
    widget_kind_t k = drawing_kind("dialog outline", draw_dialog_outline);
    k.stays_in = stays_out;
    return k;
}
widget_kind_t title_kind() {
    widget_kind_t k;
    k.name = "dialog title";
    k.grabs = true;
    k.mouse = dialog_title_mouse;
    k.memory_size = sizeof(title_memory_t);
    return k;
}

}  // namespace

const widget_kind_t DIALOG_KIND = dialog_kind();
const widget_kind_t DIALOG_OUTLINE_KIND = outline_kind();
const widget_kind_t DIALOG_TITLE_KIND = title_kind();

void dialog_set_revert_draft(dialog_revert_draft_t revert) {
    revert_draft = revert;
}

// ---- Opening and closing ---------------------------------------------------------------------

void dialog_open(ui_t& ui, id_t id, dialog_t& dialog, id_t focus_id) {
    if (!p_dialog_open(ui, id)) dialog.scroll.position = {0, 0};
    layer_open(ui, id);
    request_redraw();
    ui.input.layers.back().is_message_box = false;
    dialog.id = id;
    dialog_state_t& state = state_of(widget_memory_open(ui, DIALOG_KIND, id));
    state.built = false;
    state.height = 0;
    if (focus_id != 0) focus(ui, focus_id, false);
}

bool p_dialog_open(const ui_t& ui, id_t id) {
    if (id == 0) return false;
    const std::vector<layer_t>& layers = ui.input.layers;
    return std::any_of(layers.begin(), layers.end(), [&](const layer_t& l) { return l.id == id; });
}

void dialog_close(ui_t& ui, dialog_t& dialog) {
    plain_dialog_close(ui, dialog.id);
}

// ---- Building --------------------------------------------------------------------------------

dialog_begun_t dialog_begin(ui_t& ui, id_t id, dialog_t& dialog, std::string_view title,
                            const dialog_options_t& options) {
    if (!p_dialog_open(ui, id)) return {};
    if (dialog.id != id) base::fatal("The dialog_t belongs to another id");
    const theme_colors_t& colors = frame_colors();
    const theme_style_t& style = frame_style();
    const float s = ui_scale();
    const float m = MARGIN * s;
    layer_begin(ui, id, part(id, dialog_part::BACKDROP), colors.backdrop);

    const rect_t area = p_content_area(ui);
    const float W = ui.layout.window.w;
    const float L = area.h;
    const float width = std::clamp(options.width * s, 0.0f, std::max(0.0f, W - 2 * m));
    float largest = std::max(0.0f, L - 2 * m);
    if (options.max_height > 0) largest = std::min(largest, options.max_height * s);
    const float least = std::min(options.min_height * s, largest);

    widget_config_t config;
    config.data = &dialog;
    config.flags = (options.closable ? FLAG_CLOSABLE : 0) |
                   (options.closable && options.escape_closes ? FLAG_ESCAPE : 0) | (options.divider ? FLAG_DIVIDER : 0);
    boxel_box_config_t box;
    box.direction = boxel_direction_t::TOP_TO_BOTTOM;
    box.width = boxel_fixed(width);
    box.height = boxel_fit(least, largest);
    dialog_state_t& state = state_of(widget_begin(ui, DIALOG_KIND, id, box, config));
    const bool first = !state.built;
    state.built = true;

    boxel_float_config_t f;
    f.z = p_layer_z(ui, id);
    f.keep_on_screen = true;
    f.margin = m;
    if (state.height == 0 || state.window_width != W || state.window_height != L) {
        f.own_point = boxel_attach_point_t::CENTRE_CENTRE;
        f.offset = {W / 2 + dialog.offset[0], area.y + L / 2 + dialog.offset[1]};
    } else {
        f.own_point = boxel_attach_point_t::CENTRE_TOP;
        f.offset = {W / 2 + dialog.offset[0], area.y + (L - state.height) / 2 + dialog.offset[1]};
    }
    boxel_float(ui.layout, f);
    ui.layout.boxes[ui.layout.open.back()].clips = true;
    widget_push(ui);

    // The title bar: dragging it moves the dialog.
    const bool tinted = style.title_bar_tinted;
    box_decl_t bar;
    bar.width = boxel_grow();
    bar.height = boxel_fixed(style.title_bar_height * s);
    bar.padding = {20, 6, 0, 0};
    bar.align_y = boxel_align_t::CENTRE;
    control_t grip;
    grip.script_name = std::string(part_name(options.name, "title"));
    grip.buttons = BUTTON_LEFT;
    grip.hover = true;
    const id_t bar_id = part(id, dialog_part::TITLE_BAR);
    auto* title_memory =
        static_cast<title_memory_t*>(widget_begin(ui, DIALOG_TITLE_KIND, bar_id, box_layout(bar), {}, grip));
    title_memory->dialog = &dialog;

    box_decl_t row;
    row.width = boxel_grow();
    row.height = boxel_grow();
    row.gap = 12;
    row.align_y = boxel_align_t::CENTRE;
    box_begin(ui, part(id, dialog_part::TITLE_ROW), row);
    ui.layout.boxes[ui.layout.open.back()].clips = true;
    text_decl_t t;
    t.font = options.font != nullptr ? options.font : font_ui(true);
    t.style.color = tinted ? colors.title_bar_text : colors.text_strong;
    t.options.wrap = text_wrap_t::NONE;
    t.script_name = part_name(options.name, "title text");
    const std::string shown = style.caps ? theme_label_case(title) : std::string(title);
    label(ui, part(id, dialog_part::TITLE), base::arena_text(shown), t);
    if (!options.subtitle.empty()) {
        text_decl_t sub;
        sub.font = font_small(false);
        sub.options.wrap = text_wrap_t::NONE;
        sub.style.tone = text_tone_t::DIM;
        label(ui, part(id, dialog_part::SUBTITLE), options.subtitle, sub);
    }
    box_end(ui);
    if (options.closable) {
        icon_button_base(ui, part(id, dialog_part::CLOSE), "close", "x",
                         tinted ? colors.title_bar_text : colors.text_dim, false, true, false, 28, nullptr,
                         part_name(options.name, "close"), button_control(false));
    }
    boxel_box_end(ui.layout);
    return {true, first};
}

void dialog_body_begin(ui_t& ui, float gap, float padding, bool scrolls, bool sideways) {
    widget_record_t& dialog = p_widget_top(ui, DIALOG_KIND);
    dialog_t& d = *static_cast<dialog_t*>(dialog.config.data);
    scroll_decl_t body;
    body.width = boxel_grow();
    body.height = boxel_grow();
    body.gap = gap;
    body.padding = {padding, padding, (dialog.config.flags & FLAG_DIVIDER) ? padding : 0, padding};
    body.vertical = scrolls;
    body.horizontal = sideways;
    body.bar_room_below = sideways;
    scroll_begin(ui, part(dialog.id, dialog_part::BODY), d.scroll, body);
}

void dialog_body_end(ui_t& ui) {
    scroll_end(ui);
}

void dialog_footer_begin(ui_t& ui) {
    widget_record_t& dialog = p_widget_top(ui, DIALOG_KIND);
    box_decl_t footer;
    footer.direction = boxel_direction_t::TOP_TO_BOTTOM;
    footer.width = boxel_grow();
    footer.gap = 8;
    footer.padding = {20, 20, 12, 16};
    footer.align_x = boxel_align_t::END;
    box_begin(ui, part(dialog.id, dialog_part::FOOTER), footer);
    if (dialog.config.flags & FLAG_DIVIDER) {
        const float w = ui_scale();
        set_look(ui, look_of({}, frame_colors().divider, {}, {0, 0, w, 0}));
    }
}

void dialog_footer_end(ui_t& ui) {
    box_end(ui);
}

void dialog_end(ui_t& ui) {
    widget_record_t& dialog = p_widget_top(ui, DIALOG_KIND);
    const id_t id = dialog.id;
    boxel_box_config_t over;
    over.width = boxel_grow();
    over.height = boxel_grow();
    widget_begin(ui, DIALOG_OUTLINE_KIND, part(id, dialog_part::OUTLINE), over, {});
    boxel_float_config_t f;
    f.attach_to_parent = true;
    f.z = p_layer_z(ui, id);
    boxel_float(ui.layout, f);
    boxel_box_end(ui.layout);
    widget_pop(ui, DIALOG_KIND);
    plain_dialog_end(ui);
}

// ---- The kinds' slots ------------------------------------------------------------------------

namespace {

bool dialog_title_mouse(ui_t& ui, const control_t& control, const mouse_event_t& event) {
    if (event.kind == MOUSE_CANCEL) return false;
    if (event.kind == MOUSE_MOVE && event.held == 0) return false;
    const bool over = p_point_in(control.rect, event.x, event.y);
    if ((event.kind == MOUSE_PRESS || event.kind == MOUSE_RELEASE) && !over) return false;
    auto& memory = *static_cast<title_memory_t*>(control.memory);
    if (memory.dialog == nullptr) return false;
    dialog_t& dialog = *memory.dialog;
    const input_t& input = ui.input;
    float travel[2] = {0, 0};
    if (input.moved) {
        travel[0] = event.x - input.press_x;
        travel[1] = event.y - input.press_y;
    }
    if (event.kind == MOUSE_PRESS) {
        memory.drag_start[0] = dialog.offset[0] - travel[0];
        memory.drag_start[1] = dialog.offset[1] - travel[1];
    }
    const boxel_id_entry_t* box = boxel_id_find(ui.layout.ids, dialog.id);
    const void* kept = p_widget_memory(ui, DIALOG_KIND, dialog.id);
    if (box == nullptr || kept == nullptr) return true;
    const dialog_state_t& state = *static_cast<const dialog_state_t*>(kept);
    const float m = MARGIN * ui_scale();
    const rect_t area = p_content_area(ui);
    const float W = ui.layout.window.w;
    const float L = area.h;
    const float w = box->rect.w;
    const float h = box->rect.h;
    const float centred_x = (W - w) / 2;
    float left = centred_x + memory.drag_start[0] + travel[0];
    left = std::max(m, std::min(left, W - m - w));
    float top = (L - state.height) / 2 + memory.drag_start[1] + travel[1];
    top = std::max(m, std::min(top, L - m - h));
    const float x = left - centred_x;
    const float y = top - (L - state.height) / 2;
    if (x != dialog.offset[0] || y != dialog.offset[1]) {
        dialog.offset[0] = x;
        dialog.offset[1] = y;
        request_redraw();
    }
    return true;
}

void dialog_layout_end(ui_t& ui, widget_record_t& record) {
    dialog_state_t& state = state_of(record.memory);
    dialog_t& dialog = *static_cast<dialog_t*>(record.config.data);
    const boxel_box_t& box = ui.layout.boxes[static_cast<size_t>(record.box)];
    const rect_t area = p_content_area(ui);
    const float W = ui.layout.window.w;
    const float L = area.h;
    const float w = box.final_size[0];
    if (state.height == 0 || state.window_width != W || state.window_height != L) {
        state.height = box.final_size[1];
        state.window_width = W;
        state.window_height = L;
    }
    // A dialog the layout pushed back inside the window keeps its real place for the next drag.
    const float x = box.position[0];
    const float y = box.position[1];
    if (std::fabs(x - (dialog.offset[0] + (W - w) / 2)) > 0.5f) dialog.offset[0] = x - (W - w) / 2;
    if (std::fabs((y - area.y) - (dialog.offset[1] + (L - state.height) / 2)) > 0.5f) {
        dialog.offset[1] = y - area.y - (L - state.height) / 2;
    }
}

bool dialog_event(ui_t& ui, widget_record_t& record, const platform_event_t& event, double) {
    if (event.kind != platform_event_kind_t::KEYBOARD || p_is_button(event) || !event.key_pressed) return false;
    if (!(record.config.flags & FLAG_ESCAPE) || p_top_layer(ui.input) != record.id) return false;
    if (!p_key(ui, key_action::CANCEL, KEY_EXTRAS_ANY)) return false;
    if (revert_draft != nullptr ? revert_draft(ui) : focus_revert_draft(ui)) {
        focus(ui, 0, false);
    } else {
        report_t r;
        r.id = record.id;
        r.code = report_code::CLOSED;
        report(ui, r, true);
    }
    request_redraw();
    key_take(ui, event, record.id);
    return true;
}

void dialog_input_end(ui_t& ui, widget_record_t& record) {
    if (!(record.config.flags & FLAG_CLOSABLE) || p_top_layer(ui.input) != record.id) return;
    if (!p_clicked(ui.input, part(record.id, dialog_part::CLOSE))) return;
    report_t r;
    r.id = record.id;
    r.code = report_code::CLOSED;
    report(ui, r, true);
    request_redraw();
}

// Seen parts: 0 title bar, 1 title text, 2 subtitle, 3 close button.
void dialog_fill_seen(ui_t& ui, widget_record_t& record, rect_t) {
    seen_part(ui, record, 0, part(record.id, dialog_part::TITLE_BAR));
    seen_part(ui, record, 1, part(record.id, dialog_part::TITLE));
    seen_part(ui, record, 2, part(record.id, dialog_part::SUBTITLE));
    seen_part(ui, record, 3, part(record.id, dialog_part::CLOSE));
}

// ---- Drawing ---------------------------------------------------------------------------------

bool p_seen(const widget_record_t& record, int part_index) {
    return (record.seen.parts_seen & (1u << part_index)) != 0;
}

void draw_dialog(ui_t&, widget_record_t& record, rect_t rect) {
    const theme_colors_t& colors = frame_colors();
    const theme_style_t& style = frame_style();
    const float s = ui_scale();
    const float radius = RADIUS * s;
    if (style.soft_shadow) {
        for (int i = 1; i <= 8; ++i) {
            const float u = 12 * s * static_cast<float>(i) / 8;
            draw_rounded_rect({rect.x - u, rect.y - u + 8 * s, rect.w + 2 * u, rect.h + 2 * u}, radius + u,
                              colors.shadow);
        }
    }
    draw_rounded_rect(rect, radius, colors.card_bg);
    if (!p_seen(record, 0)) return;
    const rect_t bar = record.seen.parts[0];
    const bool tinted = style.title_bar_tinted;
    if (tinted) {
        draw_rounded_rect(bar, radius, colors.title_bar_bg);
        draw_rounded_rect({bar.x, bar.y + bar.h / 2, bar.w, bar.h / 2}, 0, colors.title_bar_bg);
    }
    if (record.config.flags & FLAG_DIVIDER) {
        draw_rounded_rect({bar.x, bar.y + bar.h - s, bar.w, s}, 0, colors.divider);
    }
    if (style.title_bar_stripes) {
        float left = bar.x + 20 * s;
        if (p_seen(record, 1)) left = std::max(left, record.seen.parts[1].x + record.seen.parts[1].w);
        if (p_seen(record, 2)) left = std::max(left, record.seen.parts[2].x + record.seen.parts[2].w);
        float right = p_seen(record, 3) ? record.seen.parts[3].x : bar.x + bar.w - 6 * s;
        right -= 12 * s;
        const float width = std::min(90 * s, right - (left + 12 * s));
        if (width > 0) {
            draw_stripes({right - width, bar.y + 0.3f * bar.h, width, 0.4f * bar.h},
                         tinted ? colors.title_bar_text : colors.text_strong, 4 * s);
        }
    }
}

void draw_dialog_outline(ui_t&, widget_record_t&, rect_t rect) {
    draw_rounded_border(rect, RADIUS * ui_scale(), frame_colors().card_border, ui_scale());
}

}  // namespace

}  // namespace vuzar
