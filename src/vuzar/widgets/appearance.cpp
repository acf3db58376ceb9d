// The appearance rows' pieces; see appearance.h.
#include "vuzar/widgets/appearance.h"

#include <vector>

#include "vuzar/boxel/floating.h"
#include "vuzar/theme/theme.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/choice_bars.h"
#include "vuzar/widgets/dropdown.h"

namespace vuzar {

namespace {

widget_kind_t appearance_kind() {
    widget_kind_t k;
    k.name = "appearance rows";
    k.input_end = appearance_rows_input_end;
    return k;
}

}  // namespace

const widget_kind_t APPEARANCE_ROWS_KIND = appearance_kind();

std::span<const std::string> appearance_theme_names() {
    static std::vector<std::string> names;
    std::span<const std::string> registered = theme_names();
    if (registered.size() != names.size()) names.assign(registered.begin(), registered.end());
    return names;
}

int64_t p_appearance_theme_index() {
    const std::string_view active = theme_active_name();
    if (active.empty()) return -1;
    std::span<const std::string> names = appearance_theme_names();
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == active) return static_cast<int64_t>(i);
    }
    return -1;
}

void appearance_theme_row(ui_t& ui, form_t& form, id_t id, font_t* font, boxel_sizing_t width,
                          std::string_view part_base) {
    // Views of the cached names, kept so that a steady row allocates nothing.
    static thread_local std::vector<std::string_view> texts;
    std::span<const std::string> names = appearance_theme_names();
    texts.assign(names.begin(), names.end());
    form_row_begin(ui, form, p_child_id(id, 1), "Theme");
    dropdown_decl_t d;
    d.placeholder = APPEARANCE_NO_THEME;
    d.font = font;
    d.width = width;
    d.name = part_name(part_base, "theme");
    dropdown(ui, p_child_id(id, 2), texts, p_appearance_theme_index(), d);
    form_row_end(ui, form);
}

void appearance_rows(ui_t& ui, form_t& form, id_t id, font_t* font, boxel_sizing_t width, std::string_view part_base) {
    appearance_theme_row(ui, form, id, font, width, part_base);
    appearance_mode_row(ui, form, id, font, part_base);
}

void appearance_mode_row(ui_t& ui, form_t& form, id_t id, font_t* font, std::string_view part_base) {
    form_row_begin(ui, form, p_child_id(id, 3), "Mode");
    const std::string_view modes[] = {"System", "Light", "Dark"};
    choice_bar(ui, p_child_id(id, 4), modes, theme_mode_choice(), true, false, true, part_name(part_base, "mode"),
               font);
    // A widget that takes no room, there for its input-end slot.
    boxel_box_config_t box;
    box.width = boxel_fixed(0);
    box.height = boxel_fixed(0);
    widget_begin(ui, APPEARANCE_ROWS_KIND, id, box, {});
    boxel_float(ui.layout, {});
    boxel_box_end(ui.layout);
    form_row_end(ui, form);
}

void appearance_rows_input_end(ui_t& ui, widget_record_t& record) {
    bool changed = false;
    if (const report_t* theme = p_report(ui.input, p_child_id(record.id, 2), report_code::PICKED)) {
        std::span<const std::string> names = appearance_theme_names();
        if (theme->value >= 0 && theme->value < static_cast<int64_t>(names.size())) {
            const std::string& name = names[static_cast<size_t>(theme->value)];
            if (name != theme_active_name()) changed = theme_use(name);
        }
    }
    if (const report_t* mode = p_report(ui.input, p_child_id(record.id, 4), report_code::PICKED)) {
        if (mode->value >= 0 && mode->value <= MODE_DARK) {
            const bool differs = mode->value != theme_mode_choice();
            theme_set_mode_choice(static_cast<uint8_t>(mode->value));
            changed = changed || differs;
        }
    }
    if (!changed) return;
    report_t r;
    r.id = record.id;
    r.code = report_code::VALUE_CHANGED;
    report(ui.input, r, ui.input.modifiers, true);
}

}  // namespace vuzar
