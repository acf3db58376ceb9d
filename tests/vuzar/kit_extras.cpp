// The kit host's scene of the kit's extras, the controls the application does not build, with
// small builders of their own: sliders ("slider/0", "slider/1") and a progress bar, a number
// field from 0 to 100 ("number"), a colour square ("square") and hue strip ("hue") over one colour
// shown in a swatch, and fold rows at three widths ("fold/wide", "fold/narrow", "fold/partial")
// whose items are named "fold/<row>/<i>" and whose more buttons "fold/<row>/more". A more button
// opens a menu of its row's hidden items ("fold/<row>/menu/<k>"). The report line shows the
// slider values, the colour's hex text and the number. Activating the swatch opens its picker in
// a popup (the square and hue strip, "picker/hex" and the number fields "picker/R" ...
// "picker/K") that edits the same colour; "picked" shows the swatch's newest report, or the fold
// item last pressed (by its row or its menu).
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "base/message.h"
#include "kit_scenes.h"
#include "vuzar/text/font.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/buttons.h"
#include "vuzar/widgets/color_picker.h"
#include "vuzar/widgets/fold_rows.h"
#include "vuzar/widgets/labels.h"
#include "vuzar/widgets/menus.h"
#include "vuzar/widgets/number_field.h"
#include "vuzar/widgets/pictures.h"
#include "vuzar/widgets/popups.h"
#include "vuzar/widgets/sliders.h"
#include "vuzar/widgets/splitters.h"
#include "vuzar/widgets/text_fields.h"

namespace vuzar {

namespace {

id_t id_of(std::string_view name) {
    return p_id(name, 0);
}

void row_begin(ui_t& ui, std::string_view name) {
    box_decl_t d;
    d.gap = 16;
    d.align_y = boxel_align_t::CENTRE;
    box_begin(ui, id_of(name), d);
}

// ---- Sliders ---------------------------------------------------------------------------------

widget_kind_t slider_kind() {
    widget_kind_t k = drawing_kind("slider", draw_slider);
    k.mouse = slider_mouse;
    k.key = slider_key;
    k.memory_size = sizeof(slider_memory_t);
    k.memory_init = [](void* memory) { new (memory) slider_memory_t{}; };
    return k;
}
const widget_kind_t SLIDER_KIND = slider_kind();
const widget_kind_t PROGRESS_KIND = drawing_kind("progress", draw_progress);

void slider(ui_t& ui, std::string_view name, float* value) {
    const float s = ui_scale();
    box_decl_t box;
    box.width = boxel_fixed(160 * s);
    box.height = boxel_fixed(20 * s);
    widget_config_t config;
    config.number = *value;
    control_t control = button_control(true);
    control.script_name = std::string(name);
    control.kept_actions = key_action::MOVE_LEFT | key_action::MOVE_RIGHT;
    auto* memory =
        static_cast<slider_memory_t*>(widget_begin(ui, SLIDER_KIND, id_of(name), box_layout(box), config, control));
    memory->bound.id = id_of(name);
    memory->bound.value = value;
    memory->bound.high = 1;
    memory->bound.step = 0.01f;
    boxel_box_end(ui.layout);
}

// ---- The colour square and hue strip -----------------------------------------------------------

// The hue strip's own dragging, a slider over the hue.
widget_kind_t hue_drag_kind() {
    widget_kind_t k;
    k.name = "hue drag";
    k.mouse = slider_mouse;
    k.key = slider_key;
    return k;
}
const widget_kind_t HUE_DRAG_KIND = hue_drag_kind();

// The square and the hue strip over a picker state, named "<prefix>square" and "<prefix>hue".
void colour_controls(ui_t& ui, color_picker_state_t& state, slider_memory_t& hue_drag, id_t square_id, id_t hue_id,
                     std::string_view prefix) {
    const float s = ui_scale();
    box_decl_t square;
    square.width = boxel_fixed(160 * s);
    square.height = boxel_fixed(100 * s);
    widget_config_t config;
    config.data = &state;
    control_t control = button_control(true);
    control.script_name = std::string(prefix) + "square";
    control.kept_actions = key_action::MOVE_LEFT | key_action::MOVE_RIGHT | key_action::MOVE_UP | key_action::MOVE_DOWN;
    auto* memory = static_cast<color_square_memory_t*>(
        widget_begin(ui, COLOR_SQUARE_KIND, square_id, box_layout(square), config, control));
    memory->slider.bound.id = square_id;
    memory->slider.bound.value = &state.hsv.s;
    memory->slider.bound.high = 1;
    memory->slider.bound.step = 0.05f;
    memory->y = &state.hsv.v;
    boxel_box_end(ui.layout);

    box_decl_t hue;
    hue.width = boxel_fixed(160 * s);
    hue.height = boxel_fixed(14 * s);
    hue_drag.bound.id = hue_id;
    hue_drag.bound.value = &state.hsv.h;
    hue_drag.bound.high = 1;
    hue_drag.bound.step = 0.01f;
    control_t drag = button_control(true);
    drag.script_name = std::string(prefix) + "hue";
    drag.kind = &HUE_DRAG_KIND;
    drag.memory = &hue_drag;
    widget_begin(ui, COLOR_HUE_KIND, hue_id, box_layout(hue), config, drag);
    boxel_box_end(ui.layout);
}

// The picker's popup beside its swatch: the square and hue strip, the hex field and the seven
// number fields ("picker/hex", "picker/R" ... "picker/K"). A field not being edited shows the
// colour: its float, and the float the picker last read, are set from it.
void colour_popup(ui_t& ui, id_t swatch, color_picker_state_t& state, slider_memory_t& hue_drag) {
    const float s = ui_scale();
    const color_t rgb = p_color_picker_rgb(state);
    const cmyk_t cmyk = state.as_cmyk ? state.cmyk : p_rgb_to_cmyk(rgb);
    const float channels[] = {rgb.r * 255,  rgb.g * 255,  rgb.b * 255, cmyk.c * 100,
                              cmyk.m * 100, cmyk.y * 100, cmyk.k * 100};
    static const char* const NAMES[] = {"R", "G", "B", "C", "M", "Y", "K"};
    popup_begin(ui, 0, 10, 8);
    colour_controls(ui, state, hue_drag, color_part_id(swatch, color_part_t::SQUARE),
                    color_part_id(swatch, color_part_t::HUE), "picker/");
    static const indent_rules_t no_rules;
    text_field(ui, color_part_id(swatch, color_part_t::HEX), state.hex, false, {}, nullptr, {}, true, 0, "",
               boxel_fixed(160 * s), 0, "", "", false, -1, false, false, true, color_t{0, 0, 0, -1}, false, {}, false,
               false, no_rules, {}, "picker/hex");
    for (int group = 0; group < 2; ++group) {
        row_begin(ui, group == 0 ? "picker rgb" : "picker cmyk");
        for (size_t i = group == 0 ? 0 : 3; i < (group == 0 ? 3u : 7u); ++i) {
            const auto part =
                static_cast<color_part_t>(static_cast<int64_t>(color_part_t::R) + static_cast<int64_t>(i));
            const id_t id = color_part_id(swatch, part);
            if (!p_focused(ui.input, id)) state.values[i] = state.previous[i] = std::floor(channels[i] + 0.5f);
            number_field_decl_t d;
            d.high = group == 0 ? 255 : 100;
            d.decimals = 0;
            d.width = boxel_fixed(44 * s);
            const std::string name = std::string("picker/") + NAMES[i];
            d.name = name;
            number_field(ui, id, state.numbers[i], &state.values[i], d);
        }
        box_end(ui);
    }
    popup_end(ui);
}

// ---- Fold rows -------------------------------------------------------------------------------

const widget_kind_t FOLD_ROW_KIND = [] {
    widget_kind_t k;
    k.name = "fold row";
    k.place = fold_row_place;
    k.layout_end = fold_row_layout_end;
    k.input_end = fold_row_input_end;
    return k;
}();

const widget_kind_t FOLD_BUTTON_KIND = [] {
    widget_kind_t k = press_kind("fold button", draw_fold_button);
    k.fill_seen = fold_button_fill_seen;
    return k;
}();

struct fold_scene_row_t {
    const char* name;
    float width;
    fold_row_t row;
};

struct fold_item_decl_t {
    const char* label;
    const char* icon;  // empty: a separator
};
constexpr fold_item_decl_t FOLD_ITEMS[] = {
    {"Check", "check"}, {"Search", "search"}, {"", ""}, {"Copy", "copy"}, {"Lock", "lock"}};

void fold_row(ui_t& ui, fold_scene_row_t& scene) {
    const float s = ui_scale();
    font_t* font = font_ui(false);
    fold_row_t& row = scene.row;
    const id_t id = id_of(base::message("fold/%", scene.name));
    row.count = static_cast<int64_t>(std::size(FOLD_ITEMS));
    row.gap = 4 * s;
    row.more_width = 30 * s;
    widget_config_t config;
    config.data = &row;
    config.flags = fold_flags::SETTLE_KEYS;
    box_decl_t box;
    box.width = boxel_fixed(scene.width * s);
    box.height = boxel_fixed(30 * s);
    box.align_y = boxel_align_t::CENTRE;
    widget_begin(ui, FOLD_ROW_KIND, id, box_layout(box), config);
    auto fixed_box = [&](id_t box_id, float width) {
        box_decl_t d;
        d.width = boxel_fixed(width);
        d.height = boxel_grow();
        box_begin(ui, box_id, d);
        box_end(ui);
    };
    for (int64_t i = 0; i < row.count; ++i) {
        const fold_item_decl_t& decl = FOLD_ITEMS[i];
        fold_item_t& item = row.items[static_cast<size_t>(i)];
        item.id = id_of(base::message("fold/%/%", scene.name, i));
        item.separator = decl.icon[0] == 0;
        fixed_box(p_part_id(id, 1000 + i), i == 0 ? 0 : row.gap);
        if (item.separator) {
            item.wide_width = item.narrow_width = 9 * s;
            box_decl_t d;
            d.width = boxel_fixed(item.wide_width);
            d.height = boxel_grow();
            d.align_x = boxel_align_t::CENTRE;
            d.align_y = boxel_align_t::CENTRE;
            box_begin(ui, item.id, d);
            ui.layout.boxes[static_cast<size_t>(ui.layout.open.back())].clips = true;
            upright_divider(ui, p_part_id(item.id, 2), 18);
            box_end(ui);
            continue;
        }
        item.label_width = text_measure(font, decl.label, {}, 0, 0, TEXT_NO_LIMIT);
        item.narrow_width = 30 * s;
        item.wide_width = 8 * s + 16 * s + 6 * s + item.label_width + 10 * s;
        widget_config_t button;
        button.text = decl.label;
        button.font = font;
        box_decl_t d;
        d.width = boxel_fixed(item.wide_width);
        d.height = boxel_fixed(28 * s);
        d.gap = 6;
        d.align_x = boxel_align_t::CENTRE;
        d.align_y = boxel_align_t::CENTRE;
        control_t control = button_control(true);
        control.script_name = base::message("fold/%/%", scene.name, i);
        widget_begin(ui, FOLD_BUTTON_KIND, item.id, box_layout(d), button, control);
        ui.layout.boxes[static_cast<size_t>(ui.layout.open.back())].clips = true;  // a hidden item shows nothing
        icon_box_colored(ui, p_part_id(item.id, 2), decl.icon, 16, frame_colors().text);
        fixed_box(p_part_id(item.id, 1), item.label_width);
        boxel_box_end(ui.layout);
    }
    fixed_box(p_part_id(id, 1), 0);
    box_decl_t more_box;
    more_box.width = boxel_fixed(0);
    more_box.height = boxel_grow();
    box_begin(ui, p_part_id(id, 2), more_box);
    ui.layout.boxes[static_cast<size_t>(ui.layout.open.back())].clips = true;  // nothing while nothing is hidden
    widget_config_t more;
    more.flags = fold_flags::PILL;
    more.text = "\u2026";
    more.font = font;
    box_decl_t d;
    // Shown while the last decision hid something; a changed decision asks for another frame.
    const bool more_shown = std::min(row.shown, row.count) < row.count;
    d.width = boxel_fixed(more_shown ? row.more_width : 0);
    d.height = boxel_fixed(28 * s);
    d.align_x = boxel_align_t::CENTRE;
    d.align_y = boxel_align_t::CENTRE;
    control_t control = button_control(true);
    control.script_name = base::message("fold/%/more", scene.name);
    widget_begin(ui, FOLD_BUTTON_KIND, p_part_id(id, 0), box_layout(d), more, control);
    fixed_box(p_part_id(p_part_id(id, 0), 1), more_shown ? text_measure(font, "\u2026", {}, 0, 0, TEXT_NO_LIMIT) : 0);
    boxel_box_end(ui.layout);
    box_end(ui);
    boxel_box_end(ui.layout);
    row.wide_drawn = row.wide;
    row.shown_drawn = std::min(row.shown, row.count);

    // The more menu: the hidden items by their labels, numbered 1..n.
    std::vector<menu_item_t> entries;
    row.menu_count = 0;
    for (int64_t i = row.shown_drawn; i < row.count; ++i) {
        const fold_item_t& item = row.items[static_cast<size_t>(i)];
        if (item.separator) continue;
        row.menu_ids[static_cast<size_t>(row.menu_count++)] = item.id;
        menu_item_t entry;
        entry.number = static_cast<uint32_t>(row.menu_count);
        entry.label = FOLD_ITEMS[i].label;
        entry.icon = FOLD_ITEMS[i].icon;
        entries.push_back(std::move(entry));
    }
    fold_row_menu(ui, id, row, entries, font, base::message("fold/%/menu", scene.name));
}

// ---- The scene -------------------------------------------------------------------------------

void scene_kit_extras(ui_t& ui, kit_context_t& context) {
    static std::array<float, 2> values = {0.3f, 1.0f};
    static color_picker_state_t colour = [] {
        color_picker_state_t c;
        c.hsv = {0.58f, 0.7f, 0.8f};
        return c;
    }();
    static slider_memory_t hue_drag;
    static float opacity = 80;
    static number_field_t opacity_field;
    static std::array<fold_scene_row_t, 3> folds = {{{"wide", 420, {}}, {"narrow", 220, {}}, {"partial", 120, {}}}};
    static slider_memory_t popup_hue_drag;
    static std::string picked;  // the swatch's newest report: "16 <colour>" or "17 <changed> <colour>"

    // The swatch's picker edits the same colour as the square and hue strip beside it.
    const id_t swatch_id = id_of("swatch");
    if (const report_t* r = p_report(ui.input, swatch_id, report_code::VALUE_CHANGED)) {
        picked = base::message("16 %", r->text);
        parsed_color_result_t parsed = color_p_parse(r->text);
        if (parsed.ok) colour.hsv = p_rgb_to_hsv(parsed.parsed.color, colour.hsv.h);
    }
    if (const report_t* r = p_report(ui.input, swatch_id, report_code::PICKER_CLOSED)) {
        picked = base::message("17 % %", r->value, r->text);
    }

    context.report = base::message("%/% % %", static_cast<int64_t>(values[0] * 100 + 0.5f),
                                   static_cast<int64_t>(values[1] * 100 + 0.5f),
                                   color_hex_text(p_color_picker_rgb(colour)), number_to_text(opacity, -1));
    box_decl_t column;
    column.direction = boxel_direction_t::TOP_TO_BOTTOM;
    column.width = boxel_grow();
    column.height = boxel_grow();
    column.gap = 14;
    column.padding = {24, 24, 20, 20};
    box_begin(ui, id_of("extras"), column, frame_colors().window_bg);

    row_begin(ui, "sliders");
    slider(ui, "slider/0", &values[0]);
    slider(ui, "slider/1", &values[1]);
    box_decl_t bar;
    bar.width = boxel_fixed(120 * ui_scale());
    bar.height = boxel_fixed(8 * ui_scale());
    widget_config_t progress;
    progress.number = values[0];
    widget_begin(ui, PROGRESS_KIND, id_of("progress"), box_layout(bar), progress);
    boxel_box_end(ui.layout);
    box_end(ui);

    row_begin(ui, "numbers");
    label(ui, id_of("opacity"), "Opacity");
    number_field_decl_t number;
    number.low = 0;
    number.high = 100;
    number.step = 5;
    number.width = boxel_fixed(80 * ui_scale());
    number.name = "number";
    number_field(ui, id_of("number"), opacity_field, &opacity, number);
    box_end(ui);

    row_begin(ui, "colour");
    box_decl_t picker;
    picker.direction = boxel_direction_t::TOP_TO_BOTTOM;
    picker.gap = 8;
    box_begin(ui, id_of("picker"), picker);
    colour_controls(ui, colour, hue_drag, id_of("square"), id_of("hue"), "");
    box_end(ui);
    box_decl_t swatch;
    swatch.width = boxel_fixed(40 * ui_scale());
    swatch.height = boxel_fixed(28 * ui_scale());
    control_t swatch_control = button_control(true);
    swatch_control.script_name = "swatch";
    auto* shown =
        static_cast<swatch_memory_t*>(widget_begin(ui, SWATCH_KIND, swatch_id, box_layout(swatch), {}, swatch_control));
    shown->color = p_color_picker_rgb(colour);
    boxel_box_end(ui.layout);
    text_decl_t picked_text;
    picked_text.script_name = "picked";
    label(ui, id_of("picked"), picked, picked_text);
    box_end(ui);

    for (fold_scene_row_t& row : folds) {
        for (int64_t i = 0; i < row.row.count; ++i) {
            if (p_clicked(ui.input, row.row.items[static_cast<size_t>(i)].id)) {
                picked = base::message("pressed fold/%/%", row.name, i);
            }
        }
        fold_row(ui, row);
    }
    kit_report_line(ui, context);
    box_end(ui);
    if (p_color_picker_open(ui, swatch_id)) colour_popup(ui, swatch_id, *shown->state, popup_hue_drag);
}

kit_scene_registrar_t kit_extras_scene("kit-extras", scene_kit_extras);
// The same scene for the colour picker's script, in a window with room for its popup.
kit_scene_registrar_t colour_picker_scene("colour-picker", scene_kit_extras);
// And for the fold rows' more menus.
kit_scene_registrar_t fold_menu_scene("fold-menu", scene_kit_extras);

}  // namespace

}  // namespace vuzar
