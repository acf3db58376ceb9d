// The kit host's scene of the kit's extras, the controls the application does not build, with
// small builders of their own: sliders ("slider/0", "slider/1") and a progress bar, a number
// field from 0 to 100 ("number"), a colour
// square ("square") and hue strip ("hue") over one colour shown in a swatch, and fold rows at
// three widths ("fold/wide", "fold/narrow", "fold/partial") whose items are named "fold/<row>/<i>"
// and whose more buttons "fold/<row>/more". The report line shows the slider values, the
// colour's hex text and the number.
#include <algorithm>
#include <array>
#include <string>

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
#include "vuzar/widgets/number_field.h"
#include "vuzar/widgets/pictures.h"
#include "vuzar/widgets/sliders.h"
#include "vuzar/widgets/splitters.h"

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

void colour_controls(ui_t& ui, color_picker_state_t& state, slider_memory_t& hue_drag) {
    const float s = ui_scale();
    box_decl_t square;
    square.width = boxel_fixed(160 * s);
    square.height = boxel_fixed(100 * s);
    widget_config_t config;
    config.data = &state;
    control_t control = button_control(true);
    control.script_name = "square";
    control.kept_actions = key_action::MOVE_LEFT | key_action::MOVE_RIGHT | key_action::MOVE_UP | key_action::MOVE_DOWN;
    auto* memory = static_cast<color_square_memory_t*>(
        widget_begin(ui, COLOR_SQUARE_KIND, id_of("square"), box_layout(square), config, control));
    memory->slider.bound.id = id_of("square");
    memory->slider.bound.value = &state.hsv.s;
    memory->slider.bound.high = 1;
    memory->slider.bound.step = 0.05f;
    memory->y = &state.hsv.v;
    boxel_box_end(ui.layout);

    box_decl_t hue;
    hue.width = boxel_fixed(160 * s);
    hue.height = boxel_fixed(14 * s);
    hue_drag.bound.id = id_of("hue");
    hue_drag.bound.value = &state.hsv.h;
    hue_drag.bound.high = 1;
    hue_drag.bound.step = 0.01f;
    control_t drag = button_control(true);
    drag.script_name = "hue";
    drag.kind = &HUE_DRAG_KIND;
    drag.memory = &hue_drag;
    widget_begin(ui, COLOR_HUE_KIND, id_of("hue"), box_layout(hue), config, drag);
    boxel_box_end(ui.layout);
}

// ---- Fold rows -------------------------------------------------------------------------------

const widget_kind_t FOLD_ROW_KIND = [] {
    widget_kind_t k;
    k.name = "fold row";
    k.place = fold_row_place;
    k.layout_end = fold_row_layout_end;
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
    colour_controls(ui, colour, hue_drag);
    box_end(ui);
    box_decl_t swatch;
    swatch.width = boxel_fixed(40 * ui_scale());
    swatch.height = boxel_fixed(28 * ui_scale());
    control_t swatch_control = button_control(true);
    swatch_control.script_name = "swatch";
    auto* shown = static_cast<swatch_memory_t*>(
        widget_begin(ui, SWATCH_KIND, id_of("swatch"), box_layout(swatch), {}, swatch_control));
    shown->color = p_color_picker_rgb(colour);
    boxel_box_end(ui.layout);
    box_end(ui);

    for (fold_scene_row_t& row : folds) fold_row(ui, row);
    kit_report_line(ui, context);
    box_end(ui);
}

kit_scene_registrar_t kit_extras_scene("kit-extras", scene_kit_extras);

}  // namespace

}  // namespace vuzar
