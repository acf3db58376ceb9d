// The kit host: the UI kit's own program for UI scripts. It opens its window through the kit
// (a script run draws offscreen), runs the real frame loop (frame input, the build, frame
// drawing) and builds the scene named by KIT_SCENE; the scripts in tests/fixtures/ui/kit drive
// it under the test display, check what it drew and compare its screenshots with references.
//
// Environment: KIT_SCENE (the scene; "core" when unset), KIT_VARIANT=moved (one box of the core
// scene lies 1 px to the right), KIT_BUSY (the host says it is busy every frame), and the
// harness's own variables. Scenes of later controls live in files of their own that register
// them (kit_scenes.h); those of boxes, labels, tooltips and pictures are in kit_controls.cpp. A
// scene's dark-theme script is named with "_dark" ("core_dark") and builds the same scene.
//
// Scene "core": fields with their three border sources and a disabled one, buttons in the control
// states (plain, chosen, disabled), an override mark, a mouse box "pad", the box "moved", a
// "quit" button that ends the program, and the text "report" showing the newest report as
// "code name value". Fields and buttons take the focus; the focused one shows the focus ring
// after Tab.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/arena.h"
#include "base/message.h"
#include "kit_controls.h"
#include "kit_scenes.h"
#include "vuzar/draw/frame_draw.h"
#include "vuzar/draw/shapes.h"
#include "vuzar/input/frame_input.h"
#include "vuzar/input/script_run.h"
#include "vuzar/text/draw_text.h"
#include "vuzar/text/font.h"
#include "vuzar/text/font_files.h"
#include "vuzar/theme/theme.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/buttons.h"
#include "vuzar/widgets/looks.h"
#include "vuzar/widgets/scroll.h"
#include "vuzar/widgets/splitters.h"
#include "vuzar/widgets/widget.h"

using namespace vuzar;

namespace {

// ---- The host's state --------------------------------------------------------------------------

struct host_t {
    std::string scene;
    bool moved = false;
    bool busy = false;
    std::string report;  // the newest report as "code name value"
    bool quit = false;
    // Scene "panes": the left pane's width and the list's scroll state.
    float split = 180;
    scroll_t list;
};

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

float s() {
    return platform_window().scale * ui_zoom();
}

// ---- The test kinds ---------------------------------------------------------------------------

// Config flags of the kit kinds.
constexpr uint64_t KIT_ENABLED = 1;
constexpr uint64_t KIT_ON = 2;

bool flag(const widget_record_t& record, uint64_t bit) {
    return (record.config.flags & bit) != 0;
}

// A field: the field look with its border source (config.part), focus ring when focused.
void draw_kit_field(ui_t& ui, widget_record_t& record, rect_t rect) {
    bool focused = p_focused(ui.input, record.id);
    draw_field(rect, flag(record, KIT_ENABLED), focused, static_cast<int32_t>(record.config.part), -1,
               flag(record, KIT_ON));
    draw_text_in_rect(font_ui(false), record.config.text, {rect.x + 10 * s(), rect.y, rect.w - 20 * s(), rect.h},
                      flag(record, KIT_ENABLED) ? frame_colors().text : frame_colors().text_disabled,
                      text_overflow_t::ELLIPSIS, text_align_t::LEFT, 0, {}, 0, {});
    draw_focus_ring(ui, record, rect, 7 * s());
}

// A button: the solid control state and its label, centred.
void draw_kit_button(ui_t& ui, widget_record_t& record, rect_t rect) {
    bool enabled = flag(record, KIT_ENABLED);
    draw_control_state(rect, 7 * s(), enabled, flag(record, KIT_ON), ui.hovered == record.id, true);
    color_t ink = !enabled ? frame_colors().text_disabled
                           : (flag(record, KIT_ON) ? frame_colors().selected_text : frame_colors().text);
    draw_text_in_rect(font_ui(false), record.config.text, rect, ink, text_overflow_t::ELLIPSIS, text_align_t::CENTRE, 0,
                      {}, 0, {});
    draw_focus_ring(ui, record, rect, 7 * s());
}

// A clicked button reports ACTIVATED with the press's click count.
bool kit_button_mouse(ui_t& ui, const control_t& control, const mouse_event_t& event) {
    if (event.kind == MOUSE_RELEASE && event.clicked) {
        report_t activated;
        activated.id = control.id;
        activated.code = report_code::ACTIVATED;
        activated.value = ui.input.click_count;  // 2 after the second press of a double click
        report(ui, activated, false);
    }
    return true;
}

// A plain box: a fill with a darker border, so that a shift shows on its edges.
void draw_kit_box(ui_t&, widget_record_t& record, rect_t rect) {
    draw_rect(rect, frame_colors().accent);
    draw_rect_border(rect, frame_colors().text_strong, 2 * s());
    (void)record;
}

// The text of a label.
void draw_kit_text(ui_t&, widget_record_t& record, rect_t rect) {
    draw_text_in_rect(font_ui(false), record.config.text, rect, frame_colors().text, text_overflow_t::ELLIPSIS,
                      text_align_t::LEFT, 0, {}, 0, {});
}

const widget_kind_t KIT_FIELD = [] {
    widget_kind_t k;
    k.name = "kit field";
    k.grabs = true;  // a press lasts from build to build until its release
    k.mouse = kit_button_mouse;
    k.draw = draw_kit_field;
    k.stays_in = stays_in_box;
    k.frame_key = frame_key_plain;
    return k;
}();
const widget_kind_t KIT_BUTTON = [] {
    widget_kind_t k;
    k.name = "kit button";
    k.grabs = true;  // a press lasts from build to build until its release
    k.mouse = kit_button_mouse;
    k.draw = draw_kit_button;
    k.stays_in = stays_in_box;
    k.frame_key = frame_key_plain;
    return k;
}();
const widget_kind_t KIT_BOX = [] {
    widget_kind_t k;
    k.name = "kit box";
    k.draw = draw_kit_box;
    k.stays_in = stays_in_box;
    k.frame_key = frame_key_plain;
    return k;
}();
const widget_kind_t KIT_TEXT = [] {
    widget_kind_t k;
    k.name = "kit text";
    k.draw = draw_kit_text;
    k.stays_in = stays_in_box;
    k.frame_key = frame_key_plain;
    return k;
}();

// A pane's plain background.
void draw_kit_pane(ui_t&, widget_record_t&, rect_t rect) {
    draw_rect(rect, frame_colors().header_bar_bg);
}
const widget_kind_t KIT_PANE = [] {
    widget_kind_t k;
    k.name = "kit pane";
    k.draw = draw_kit_pane;
    k.stays_in = stays_in_box;
    k.frame_key = frame_key_plain;
    return k;
}();

// ---- Building ---------------------------------------------------------------------------------

boxel_box_config_t fixed_box(float w, float h) {
    boxel_box_config_t box;
    box.width = boxel_fixed(w * s());
    box.height = boxel_fixed(h * s());
    return box;
}

void open_row(ui_t& ui, std::string_view name, float left_padding = 0) {
    boxel_box_config_t row;
    row.gap = 12 * s();
    row.padding.left = left_padding;
    row.align_y = boxel_align_t::CENTRE;
    boxel_box_begin(ui.layout, p_id(name, 0), row);
}

// A focusable control under a script name, drawn by its kind.
void control_widget(ui_t& ui, const widget_kind_t& kind, std::string_view name, float w, float h, bool enabled, bool on,
                    int64_t part, std::string_view text) {
    id_t id = p_id(name, 0);
    widget_config_t config;
    config.flags = (enabled ? KIT_ENABLED : 0) | (on ? KIT_ON : 0);
    config.part = part;
    config.text = base::arena_text(text);
    control_t control = click_box_control(id, 0, &kind, enabled, true, name);
    control.selected = on;
    widget_begin(ui, kind, id, fixed_box(w, h), config, control);
    boxel_box_end(ui.layout);
}

// A widget without a control; gives its layout box's index.
int64_t plain_widget(ui_t& ui, const widget_kind_t& kind, std::string_view name, float w, float h,
                     std::string_view text) {
    widget_config_t config;
    config.text = base::arena_text(text);
    widget_begin(ui, kind, p_id(name, 0), fixed_box(w, h), config);
    int64_t box = static_cast<int64_t>(ui.layout.boxes.size()) - 1;
    boxel_box_end(ui.layout);
    return box;
}

void note_report(ui_t& ui, host_t& host) {
    reports_view_t reports = p_reports(ui.input);
    if (reports.count == 0) return;
    const report_t& newest = reports.data[reports.count - 1];
    const control_t* control = p_control(ui.input, newest.id);
    std::string name = control && !control->script_name.empty() ? control->script_name : std::to_string(newest.id);
    host.report = base::message("% % %", newest.code, name, newest.value);
    if (name == "quit" && newest.code == report_code::ACTIVATED) host.quit = true;
}

void build_core(ui_t& ui, host_t& host) {
    note_report(ui, host);
    boxel_box_config_t column;
    column.direction = boxel_direction_t::TOP_TO_BOTTOM;
    column.padding = {16 * s(), 16 * s(), 16 * s(), 16 * s()};
    column.gap = 12 * s();
    boxel_box_begin(ui.layout, p_id("core", 0), column);

    open_row(ui, "fields");
    control_widget(ui, KIT_FIELD, "field-own", 110, 28, true, false, 0, "own");
    control_widget(ui, KIT_FIELD, "field-inherited", 110, 28, true, false, 1, "inherited");
    control_widget(ui, KIT_FIELD, "field-overridden", 110, 28, true, false, 2, "overridden");
    control_widget(ui, KIT_FIELD, "field-disabled", 110, 28, false, true, 0, "disabled");
    boxel_box_end(ui.layout);

    open_row(ui, "buttons");
    control_widget(ui, KIT_BUTTON, "plain", 90, 28, true, false, 0, "Plain");
    control_widget(ui, KIT_BUTTON, "chosen", 90, 28, true, true, 0, "Chosen");
    control_widget(ui, KIT_BUTTON, "off", 90, 28, false, false, 0, "Off");
    override_mark_slot(ui, p_id("mark", 0), boxel_fixed(28 * s()), true, true, 0, "mark");
    boxel_box_end(ui.layout);

    open_row(ui, "boxes", host.moved ? 1 : 0);
    {
        id_t pad = p_id("pad", 0);
        boxel_box_begin(ui.layout, pad, fixed_box(160, 48));
        mouse_box_options_t options;
        options.buttons = BUTTON_LEFT;
        options.script_name = "pad";
        build_control(ui, mouse_box_control(pad, 0, options));
        boxel_box_end(ui.layout);
    }
    {
        // A control without buttons, so that scripts find the box by its name.
        id_t moved = p_id("moved", 0);
        mouse_box_options_t options;
        options.script_name = "moved";
        widget_begin(ui, KIT_BOX, moved, fixed_box(60, 40), {}, mouse_box_control(moved, 0, options));
        boxel_box_end(ui.layout);
    }
    boxel_box_end(ui.layout);
    control_widget(ui, KIT_BUTTON, "quit", 90, 28, true, false, 0, "Quit");

    // The report line, a labelled text the scripts read.
    int64_t box = plain_widget(ui, KIT_TEXT, "report", 400, 20, host.report);
    script_label(box, "report", host.report, font_ui(false), text_overflow_t::ELLIPSIS);

    boxel_box_end(ui.layout);
}

// Scene "panes": a left pane and a long list side by side, with the splitter "split" between
// them (120 to 400 px) and the list in a scroll area "list" with its bar; the report line below.
void build_panes(ui_t& ui, host_t& host) {
    note_report(ui, host);
    boxel_box_config_t column;
    column.width = boxel_grow();
    column.height = boxel_grow();
    column.direction = boxel_direction_t::TOP_TO_BOTTOM;
    boxel_box_begin(ui.layout, p_id("panes", 0), column);
    boxel_box_config_t row;
    row.width = boxel_grow();
    row.height = boxel_grow();
    boxel_box_begin(ui.layout, p_id("panes-row", 0), row);
    boxel_box_config_t left;
    left.width = boxel_fixed(host.split * s());
    left.height = boxel_grow();
    widget_begin(ui, KIT_PANE, p_id("left", 0), left, {});
    boxel_box_end(ui.layout);
    splitter(ui, p_id("split", 0), &host.split, 120, 400, false, false, 0, "split");
    scroll_decl_t list;
    list.width = boxel_grow();
    list.height = boxel_grow();
    list.padding = {8, 8, 4, 4};
    scroll_begin(ui, p_id("list", 0), host.list, list);
    for (int64_t i = 0; i < 40; ++i) {
        std::string text = base::message("Row %", i + 1);
        plain_widget(ui, KIT_TEXT, base::message("row/%", i), 200, 24, text);
    }
    scroll_end(ui);
    boxel_box_end(ui.layout);
    int64_t box = plain_widget(ui, KIT_TEXT, "report", 400, 20, host.report);
    script_label(box, "report", host.report, font_ui(false), text_overflow_t::ELLIPSIS);
    boxel_box_end(ui.layout);
}

// Scene "buttons": text buttons at rest, primary, danger, on, disabled and with an icon; a fixed
// width and a growing one that shortens its label; icon buttons and toggles; links; the report
// line below.
void build_buttons(ui_t& ui, host_t& host) {
    note_report(ui, host);
    box_decl_t column;
    column.direction = boxel_direction_t::TOP_TO_BOTTOM;
    column.padding = {16, 16, 16, 16};
    column.gap = 12;
    column.width = boxel_grow();
    box_begin(ui, p_id("buttons", 0), column);
    box_decl_t row;
    row.gap = 8;
    row.align_y = boxel_align_t::CENTRE;
    box_begin(ui, p_id("buttons-row", 1), row);
    button(ui, p_id("save", 0), "Save", true, false, false, nullptr, 0, 0, true, false, "", true, "save");
    button(ui, p_id("cancel", 0), "Cancel", true, false, false, nullptr, 0, 0, false, false, "", true, "cancel");
    button(ui, p_id("drop", 0), "Drop", true, false, false, nullptr, 0, 0, false, true, "", true, "drop");
    button(ui, p_id("on", 0), "On", true, true, false, nullptr, 0, 0, false, false, "", true, "on", {}, "Disconnected");
    button(ui, p_id("off", 0), "Disabled", false, false, false, nullptr, 0, 0, true, false, "", true, "off");
    box_end(ui);
    box_begin(ui, p_id("buttons-row", 2), row);
    button(ui, p_id("connect", 0), "Connect", true, false, false, nullptr, 0, 30, false, false, "connect", true,
           "connect");
    button(ui, p_id("fixed", 0), "Fixed width", true, false, false, nullptr, 60, 28, false, false, "", true, "fixed");
    box_end(ui);
    box_decl_t grow_row = row;
    grow_row.width = boxel_fixed(160 * s());
    box_begin(ui, p_id("buttons-row", 3), grow_row);
    button(ui, p_id("grow", 0), "A growing button shortens its label", true, false, true, nullptr, 0, 0, false, false,
           "", true, "grow");
    box_end(ui);
    box_begin(ui, p_id("buttons-row", 4), row);
    icon_button(ui, p_id("copy", 0), "copy", "C", true, false, 28, nullptr, true, "copy");
    icon_button(ui, p_id("lock", 0), "lock", "L", true, true, 28, nullptr, true, "lock");
    icon_toggle(ui, p_id("bold", 0), "format-bold", "B", true, true, 28, nullptr, true, "bold");
    icon_toggle(ui, p_id("italic", 0), "format-italic", "I", false, true, 28, nullptr, true, "italic");
    icon_button(ui, p_id("text", 0), "", "Tx", true, false, 28, nullptr, true, "text");
    box_end(ui);
    box_begin(ui, p_id("buttons-row", 5), row);
    link(ui, p_id("more", 0), "More details", true, {}, nullptr, "more");
    link(ui, p_id("gone", 0), "Not available", false, {}, nullptr, "gone");
    box_end(ui);
    int64_t box = plain_widget(ui, KIT_TEXT, "report", 400, 20, host.report);
    script_label(box, "report", host.report, font_ui(false), text_overflow_t::ELLIPSIS);
    box_end(ui);
}

// The quit: in a script run with VORNEL_KILLED_AT_END the process ends at once with 0;
// otherwise the UI ends (a script run that is not finished fails there) and so does the process.
[[noreturn]] void quit(ui_t& ui) {
    if (script_run().running && script_run().killed_at_end) script_exit(0);
    ui_destroy(ui);
    script_exit(0);
}

}  // namespace

int main() {
    host_t host;
    host.scene = env("KIT_SCENE").empty() ? "core" : env("KIT_SCENE");
    host.moved = env("KIT_VARIANT") == "moved";
    host.busy = !env("KIT_BUSY").empty();
    // A scene's script may have a twin for the dark theme, named with "_dark".
    if (host.scene.ends_with("_dark")) host.scene.resize(host.scene.size() - 5);
    kit_scene_build_t registered = p_kit_scene(host.scene);
    if (host.scene != "core" && host.scene != "panes" && host.scene != "buttons" && !p_kit_controls_scene(host.scene) &&
        !registered) {
        std::fprintf(stderr, "kit host: no scene \"%s\"\n", host.scene.c_str());
        return 2;
    }
    std::string source = env("VORNEL_SOURCE_DIR").empty() ? "." : env("VORNEL_SOURCE_DIR");
    kit_context_t context;
    context.source = source;
    font_register_app_families(source + "/assets/fonts");
    theme_load_file(source + "/assets/themes/vornel.theme");

    static ui_t ui;  // lives to the end of the process: the exits skip static destructors
    open_result_t opened = window_open("Kit host", 640, 400, false, -1, -1, 1);
    if (!opened.ok) {
        std::fprintf(stderr, "kit host: %s\n", opened.error.c_str());
        return 1;
    }
    theme_set_mode_choice(0);
    for (;;) {
        frame_input(ui);
        if (ui.close_requested) quit(ui);
        script_run().app_busy = host.busy;
        const window_state_t& window = platform_window();
        build_begin(ui, static_cast<float>(window.width), static_cast<float>(window.height));
        if (host.scene == "core") {
            build_core(ui, host);
        } else if (host.scene == "panes") {
            build_panes(ui, host);
        } else if (host.scene == "buttons") {
            build_buttons(ui, host);
        } else if (registered) {
            registered(ui, context);
        } else {
            kit_controls_scene(ui, host.scene, source);
        }
        build_end(ui);
        frame_draw(ui);
        if (host.quit) quit(ui);  // "quit" was clicked: the frame that saw it is drawn first
    }
}
