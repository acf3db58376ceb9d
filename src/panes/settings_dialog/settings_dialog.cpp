// The Settings dialog's update and build. See settings_dialog.h.
#include "panes/settings_dialog/settings_dialog.h"

#include <string_view>

#include "app/problems.h"
#include "app/settings.h"
#include "base/message.h"
#include "vuzar/input/input.h"
#include "vuzar/input/key_table.h"
#include "vuzar/text/font.h"
#include "vuzar/theme/theme.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/appearance.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/choice_bars.h"
#include "vuzar/widgets/labels.h"
#include "vuzar/widgets/message_boxes.h"
#include "vuzar/widgets/plain_dialogs.h"
#include "vuzar/widgets/rows.h"
#include "vuzar/widgets/shortcuts.h"

namespace vornel {

vuzar::dialog_t settings_dialog;
vuzar::form_t settings_form;
settings_section_t settings_section = settings_section_t::APPEARANCE;
int64_t saved_idle_minutes = 0;

namespace {

constexpr std::string_view SECTION_TITLES[] = {"Appearance", "Keyboard shortcuts", "Connections"};

vuzar::id_t dialog_id() {
    return vuzar::p_id("settings");
}
vuzar::id_t section_id(int64_t index) {
    return vuzar::p_child_id(vuzar::p_id("settings/section"), index);
}
vuzar::id_t appearance_id() {
    return vuzar::p_id("settings/appearance");
}
vuzar::id_t shortcuts_id() {
    return vuzar::p_id("settings/shortcuts");
}
vuzar::id_t buttons_id() {
    return vuzar::p_id("settings/buttons");
}

// Writes settings.cfg; a failure stays in memory and says so in a flagged toast that the next
// successful save closes.
void save_now() {
    const store_status_t saved = save_settings(settings);
    if (saved.ok) {
        problem_close(problem_t::SETTINGS, "");
        return;
    }
    show_notification(base::message("Could not save the settings: %", saved.error), true,
                      problem_id(problem_t::SETTINGS, ""));
}

}  // namespace

void settings_dialog_open(vuzar::ui_t& ui) {
    saved_idle_minutes = settings.tab_idle_minutes;
    vuzar::dialog_open(ui, dialog_id(), settings_dialog, 0);
}

void update_settings_dialog(vuzar::ui_t& ui) {
    if (!vuzar::p_dialog_open(ui, dialog_id())) return;
    const vuzar::input_t& input = ui.input;
    for (int64_t i = 0; i < 3; i++)
        if (vuzar::p_report(input, section_id(i), 4)) settings_section = static_cast<settings_section_t>(i);

    const bool looks = vuzar::p_report(input, appearance_id(), 16) != nullptr;
    if (looks) {
        settings.theme = std::string(vuzar::theme_active_name());
        settings.mode = vuzar::theme_mode_choice();
    }
    bool save = looks;
    if (vuzar::p_report(input, shortcuts_id(), 16)) {
        settings_set_shortcuts(settings, vuzar::keys_overrides(ui, 0));
        saved_idle_minutes = settings.tab_idle_minutes;
        save = true;
    } else if (settings.tab_idle_minutes != saved_idle_minutes) {
        saved_idle_minutes = settings.tab_idle_minutes;
        save = true;
    }
    if (save) save_now();

    const bool done = vuzar::p_report(input, buttons_id(), 2) != nullptr ||
                      vuzar::p_clicked(input, vuzar::p_dialog_button_id(buttons_id(), 0));
    if (done || vuzar::p_report(input, dialog_id(), 19)) vuzar::plain_dialog_close(ui, dialog_id());
}

namespace {

void build_connections_section(vuzar::ui_t& ui, vuzar::font_t* font) {
    vuzar::form_begin(ui, settings_form, vuzar::p_id("settings/connections"), font, false, vuzar::boxel_grow(),
                      vuzar::boxel_fit(), 0);
    const vuzar::id_t row = vuzar::p_id("settings/idle_row");
    vuzar::form_row_begin(ui, settings_form, row, "Close idle tab connections after");
    vuzar::stepper(ui, vuzar::p_id("settings/idle"), &settings.tab_idle_minutes, 0, 1440, true, 110, 0, font, "idle");
    vuzar::text_decl_t minutes = vuzar::one_line_text(font);
    minutes.style.tone = vuzar::text_tone_t::HINT;
    vuzar::label(ui, vuzar::p_id("settings/idle_unit"), "minutes", minutes);
    vuzar::form_row_end(ui, settings_form);
    vuzar::form_note(ui, settings_form, vuzar::p_id("settings/idle_note"),
                     "0 = never. A query tab logs in at its first Run; a connection holding a transaction or running "
                     "a query is kept. The next Run connects again.");
    vuzar::form_end(ui, settings_form);
}

}  // namespace

void build_settings_dialog(vuzar::ui_t& ui) {
    vuzar::dialog_options_t options;
    options.width = 640;
    options.min_height = 520;
    options.max_height = 520;
    options.closable = true;
    options.escape_closes = true;
    options.name = "settings_dialog";
    if (!vuzar::dialog_begin(ui, dialog_id(), settings_dialog, "Settings", options).open) return;
    // The shortcuts page scrolls its own list; the sections are short enough to need no other.
    vuzar::dialog_body_begin(ui, 20, 12, false);

    if (settings_unreadable) {
        vuzar::text_decl_t note;
        note.font = vuzar::font_smaller(false);
        note.width = vuzar::boxel_grow();
        note.fit = vuzar::text_fit_t::LAYOUT;
        note.script_name = "settings/unread";
        vuzar::label(ui, vuzar::p_id("settings/unread"),
                     base::message("% could not be read when % started and is left as it is: what is changed here "
                                   "lasts until % closes.",
                                   "settings.cfg", "Vornel", "Vornel"),
                     note);
    }

    vuzar::box_decl_t columns;
    columns.width = vuzar::boxel_grow();
    columns.height = vuzar::boxel_grow();
    columns.gap = 12;
    vuzar::box_begin(ui, vuzar::p_id("settings/columns"), columns);

    vuzar::box_decl_t sidebar;
    sidebar.direction = vuzar::boxel_direction_t::TOP_TO_BOTTOM;
    sidebar.width = vuzar::boxel_fixed(170 * vuzar::ui_scale());
    sidebar.gap = 2;
    vuzar::box_begin(ui, vuzar::p_id("settings/sidebar"), sidebar);
    for (int64_t i = 0; i < 3; i++) {
        vuzar::subtitle_row_t row;
        row.title = SECTION_TITLES[i];
        row.selected = static_cast<int64_t>(settings_section) == i;
        const std::string name = base::message("settings/section/%", i);
        row.part_name = name;
        vuzar::sidebar_row(ui, section_id(i), row);
    }
    vuzar::box_end(ui);

    vuzar::box_decl_t content;
    content.direction = vuzar::boxel_direction_t::TOP_TO_BOTTOM;
    content.width = vuzar::boxel_grow();
    content.height = vuzar::boxel_grow();
    vuzar::box_begin(ui, vuzar::p_id("settings/content"), content);
    vuzar::font_t* font = vuzar::font_small(false);
    switch (settings_section) {
        case settings_section_t::APPEARANCE:
            vuzar::form_begin(ui, settings_form, vuzar::p_id("settings/form"), font, false, vuzar::boxel_grow(),
                              vuzar::boxel_fit(), 0);
            vuzar::appearance_rows(ui, settings_form, appearance_id(), font,
                                   vuzar::boxel_fixed(240 * vuzar::ui_scale()), "settings");
            vuzar::form_end(ui, settings_form);
            break;
        case settings_section_t::KEYBOARD_SHORTCUTS:
            vuzar::shortcuts_page(ui, shortcuts_id(), "shortcuts");
            break;
        case settings_section_t::CONNECTIONS:
            build_connections_section(ui, font);
            break;
    }
    vuzar::box_end(ui);
    vuzar::box_end(ui);

    vuzar::dialog_body_end(ui);
    vuzar::dialog_footer_begin(ui);
    const std::string_view done[] = {"Done"};
    vuzar::dialog_buttons(ui, buttons_id(), done, {}, {}, "settings", {}, false, false);
    vuzar::dialog_footer_end(ui);
    vuzar::dialog_end(ui);
}

}  // namespace vornel
