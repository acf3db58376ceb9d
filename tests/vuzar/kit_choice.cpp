// The kit host's scenes of choice bars, tabs, tags, forms, steppers and key fields.
//
// Scene "settings-form": a form with override marks: a heading, the Theme row that switches the
// theme ("settings/theme", with a second theme "Square" registered by the scene), the Mode row
// that switches the theme's mode ("settings/mode/0" to "settings/mode/2"), a Results choice bar ("mode/0" to
// "mode/2"), a plain tab strip with a badge and an override mark ("view/…"), a pill strip
// ("density/…"), tags, an idle-time stepper ("idle/-", "idle/+"), an overridden row
// ("port/override_mark"), a row not available yet, a note, and the report line.
// Scene "shortcuts": a shortcut editor's form of key fields ("k/save", "k/open", "k/close",
// "k/find") under headings, one overridden; a captured chord is kept as the field's shortcut and
// the report line shows "16 <field> <key string>".
#include <string>

#include "base/message.h"
#include "kit_scenes.h"
#include "vuzar/text/font.h"
#include "vuzar/theme/theme.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/appearance.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/buttons.h"
#include "vuzar/widgets/choice_bars.h"
#include "vuzar/widgets/form.h"
#include "vuzar/widgets/key_field.h"
#include "vuzar/widgets/labels.h"
#include "vuzar/widgets/tabs.h"

namespace vuzar {

namespace {

id_t id_of(std::string_view name) {
    return p_id(name, 0);
}

void scene_column_begin(ui_t& ui, std::string_view name) {
    box_decl_t d;
    d.direction = boxel_direction_t::TOP_TO_BOTTOM;
    d.width = boxel_grow();
    d.height = boxel_grow();
    d.gap = 12;
    d.padding = {16, 16, 16, 16};
    box_begin(ui, id_of(name), d, frame_colors().window_bg);
}

// ---- Settings form ---------------------------------------------------------------------------

struct settings_t {
    form_t form;
    int64_t mode = 0;
    int64_t view = 0;
    int64_t density = 1;
    int64_t idle = 30;
};

void scene_settings_form(ui_t& ui, kit_context_t& context) {
    static settings_t s;
    // A second theme to pick: the first with square corners.
    if (theme_names().size() == 1 && theme_active() != nullptr) {
        theme_t square = *theme_active();
        square.name = "Square";
        square.style.corner_scale = 0;
        theme_register(std::move(square));
    }
    kit_note_report(ui, context);
    const id_t mode = id_of("mode");
    const id_t view = id_of("view");
    const id_t density = id_of("density");
    if (const report_t* r = p_report(ui.input, mode, report_code::PICKED)) s.mode = r->value;
    if (const report_t* r = p_report(ui.input, view, report_code::PICKED)) s.view = r->value;
    if (const report_t* r = p_report(ui.input, density, report_code::PICKED)) s.density = r->value;

    scene_column_begin(ui, "settings");
    form_t& f = s.form;
    form_begin(ui, f, id_of("settings-form"), nullptr, true, boxel_grow(), boxel_fit(), 120);
    form_heading(ui, f, id_of("appearance"), "Appearance");

    appearance_rows(ui, f, id_of("appearance-rows"), nullptr, boxel_fit(), "settings");
    form_row_begin(ui, f, id_of("mode-row"), "Results");
    const std::string_view modes[] = {"Grid", "Text", "Record"};
    const std::string_view mode_tips[] = {"One row a line", "", ""};
    choice_bar(ui, mode, modes, s.mode, true, false, true, "mode", nullptr, 0, mode_tips);
    form_row_end(ui, f);

    form_row_begin(ui, f, id_of("view-row"), "View");
    const std::string_view views[] = {"Columns", "Combined", "Keys"};
    const std::string_view badges[] = {"", "3"};
    const bool marks[] = {false, false, true};
    tab_strip(ui, view, views, s.view, badges, marks, TAB_STYLE_PLAIN, {}, true, 28, "view");
    form_row_end(ui, f);

    form_row_begin(ui, f, id_of("density-row"), "Density");
    const std::string_view densities[] = {"Compact", "Cosy", "Roomy"};
    tab_strip(ui, density, densities, s.density, {}, {}, TAB_STYLE_PILL, {}, true, 28, "density");
    form_row_end(ui, f);

    form_row_begin(ui, f, id_of("engines-row"), "Engines");
    tag(ui, id_of("pg"), "PostgreSQL", {0.2f, 0.4f, 0.75f, 1}, true);
    tag(ui, id_of("maria"), "MariaDB", {0.8f, 0.45f, 0.1f, 1}, false);
    tag(ui, id_of("lite"), "SQLite", {0.3f, 0.6f, 0.3f, 1}, false, nullptr, false);
    tag(ui, id_of("plain"), "plain", {}, false);
    form_row_end(ui, f);

    form_row_begin(ui, f, id_of("idle-row"), "Close idle tab connections after");
    stepper(ui, id_of("idle"), &s.idle, 0, 1440, true, 110, 0, nullptr, "idle");
    label(ui, id_of("minutes"), "minutes");
    form_row_end(ui, f);

    form_row_t port;
    port.overridden = true;
    port.part_base = "port";
    form_row_begin(ui, f, id_of("port-row"), "Port", port);
    label(ui, id_of("port-value"), "5433");
    form_row_end(ui, f);

    form_row_t proxy;
    proxy.coming_soon = true;
    form_row_begin(ui, f, id_of("proxy-row"), "Proxy", proxy);
    button(ui, id_of("proxy"), "Configure", false, false, false, nullptr, 0, 0, false, false, "", true, "proxy");
    form_row_end(ui, f);

    form_note(ui, f, id_of("note"), "Changes to the idle time apply to tabs opened from now on.");
    form_end(ui, f);
    kit_report_line(ui, context);
    box_end(ui);
}

// ---- Shortcuts -------------------------------------------------------------------------------

struct shortcut_t {
    const char* label;
    const char* name;  // the field's script name
    std::string keys;
    bool overridden;
};

void scene_shortcuts(ui_t& ui, kit_context_t& context) {
    static form_t form;
    static shortcut_t file[] = {
        {"Save", "k/save", "cmd S", false},
        {"Open", "k/open", "cmd O", false},
        {"Close tab", "k/close", "cmd W or cmd F4", true},
    };
    static shortcut_t edit[] = {{"Find", "k/find", "", false}};
    for (auto* group : {static_cast<shortcut_t*>(file), static_cast<shortcut_t*>(edit)}) {
        const size_t count = group == file ? std::size(file) : std::size(edit);
        for (size_t i = 0; i < count; ++i) {
            shortcut_t& s = group[i];
            if (const report_t* r = p_report(ui.input, id_of(s.name), report_code::VALUE_CHANGED)) {
                s.keys = r->text;
                context.report =
                    r->text.empty() ? base::message("16 %", s.name) : base::message("16 % %", s.name, r->text);
            }
        }
    }

    scene_column_begin(ui, "shortcuts");
    form_begin(ui, form, id_of("shortcuts-form"), nullptr, true, boxel_grow(), boxel_fit(), 100);
    auto rows = [&](std::string_view heading, shortcut_t* group, size_t count) {
        form_heading(ui, form, id_of(heading), heading);
        for (size_t i = 0; i < count; ++i) {
            shortcut_t& s = group[i];
            form_row_t row;
            row.overridden = s.overridden;
            row.part_base = s.name;
            form_row_begin(ui, form, id_of(base::message("row %", s.name)), s.label, row);
            key_field(ui, id_of(s.name), s.keys, true, "None", nullptr, boxel_fixed(220 * ui_scale()), 0, s.name);
            form_row_end(ui, form);
        }
    };
    rows("File", file, std::size(file));
    rows("Edit", edit, std::size(edit));
    form_end(ui, form);
    kit_report_line(ui, context);
    box_end(ui);
}

kit_scene_registrar_t settings_form_scene("settings-form", scene_settings_form);
kit_scene_registrar_t shortcuts_scene("shortcuts", scene_shortcuts);

}  // namespace

}  // namespace vuzar
