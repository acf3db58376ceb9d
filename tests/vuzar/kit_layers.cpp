// The kit host's scenes of layers: dialogs and message boxes, floating cards, app popups and
// toasts.
//
// Scene "dialogs": buttons "open", "message" and "danger" open a dialog "demo" (a body with a
// text field "name" holding "orders", a "grow" button that adds 100 px of content, a footer with
// OK and Cancel), a message box "mb" with discard, cancel and accept, and a danger box "drop".
// The owner closes the dialog when it reports closed (19) or a pick; "where" shows the dialog's
// laid-out "x y w h", "report" the newest report or answer, "typed" the field's text. Scene
// "dialogs_styled" is the same under a theme with a soft shadow and a tinted, striped title bar
// in capitals.
// Scene "cards": anchors at every edge of the window with cards that flip or shrink; a press
// outside them shows "15" and the cards that reported it.
// Scene "popups": openers "high" (its popup opens below) and "low" (above).
// Scene "toasts": buttons "plain", "flagged" and "action" show toasts; "Undo" reports.
#include <string>

#include "base/message.h"
#include "kit_scenes.h"
#include "vuzar/theme/theme.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/buttons.h"
#include "vuzar/widgets/cards.h"
#include "vuzar/widgets/labels.h"
#include "vuzar/widgets/message_boxes.h"
#include "vuzar/widgets/plain_dialogs.h"
#include "vuzar/widgets/popups.h"
#include "vuzar/widgets/text_fields.h"
#include "vuzar/widgets/toast.h"

namespace vuzar {

namespace {

id_t id_of(std::string_view name) {
    return p_id(name, 0);
}

void row_begin(ui_t& ui, std::string_view name) {
    box_decl_t d;
    d.gap = 10;
    box_begin(ui, id_of(name), d);
}

// A button that never takes the focus, named as its label.
bool kit_button(ui_t& ui, std::string_view name, std::string_view label) {
    button(ui, id_of(name), label, true, false, false, nullptr, 0, 0, false, false, {}, false, name);
    return p_clicked(ui.input, id_of(name));
}

void text_line(ui_t& ui, std::string_view name, std::string_view text) {
    text_decl_t t;
    t.script_name = name;
    t.width = boxel_fixed(400 * ui_scale());
    label(ui, id_of(name), text, t);
}

// ---- Dialogs ---------------------------------------------------------------------------------

struct dialogs_scene_t {
    dialog_t demo;
    edit_t name;
    dialog_t mb;
    dialog_t danger;
    bool grown = false;
    std::string report;
};

std::string_view dialog_name(id_t id) {
    if (id == id_of("demo")) return "demo";
    if (id == id_of("mb")) return "mb";
    if (id == id_of("drop")) return "drop";
    return {};
}

void note_dialog_reports(ui_t& ui, dialogs_scene_t& s) {
    for (const report_t& r : p_reports(ui.input)) {
        std::string_view name = dialog_name(r.id);
        if (!name.empty()) s.report = base::message("% % %", r.code, name, r.value);
    }
    static const char* const ANSWERS[] = {"none", "accept", "cancel", "discard"};
    for (const char* box : {"mb", "drop"}) {
        message_box_answer_t a = p_message_box_answer(ui, id_of(box));
        if (a != message_box_answer_t::NONE) s.report = base::message("answer % %", box, ANSWERS[static_cast<int>(a)]);
    }
}

void scene_dialogs(ui_t& ui, kit_context_t&) {
    static dialogs_scene_t s;
    static bool filled = false;
    if (!filled) {
        filled = true;
        edit_set_text(s.name, "orders");
    }
    const id_t demo = id_of("demo");
    // The owner's update: it decides on the dialog's reports.
    note_dialog_reports(ui, s);
    if (p_report(ui.input, demo, report_code::CLOSED) || p_report(ui.input, demo, report_code::PICKED)) {
        dialog_close(ui, s.demo);
    }

    kit_column_begin(ui, "dialogs", 10);
    row_begin(ui, "openers");
    if (kit_button(ui, "open", "Open dialog")) dialog_open(ui, demo, s.demo, 0);
    if (kit_button(ui, "message", "Message box")) message_box_open(ui, id_of("mb"), s.mb);
    if (kit_button(ui, "danger", "Danger box")) message_box_open(ui, id_of("drop"), s.danger);
    box_end(ui);
    const boxel_id_entry_t* placed = boxel_id_find(ui.layout.ids, demo);
    const rect_t r = placed != nullptr && p_dialog_open(ui, demo) ? placed->rect : rect_t{};
    text_line(ui, "where", base::message("% % % %", r.x, r.y, r.w, r.h));
    text_line(ui, "report", s.report);
    text_line(ui, "typed", s.name.bytes);
    box_end(ui);

    dialog_options_t o;
    o.width = 380;
    o.subtitle = "subtitle";
    o.closable = true;
    o.escape_closes = true;
    o.divider = true;
    o.name = "demo";
    if (dialog_begin(ui, demo, s.demo, "Dialog title", o).open) {
        dialog_body_begin(ui, 10, 20);
        text_decl_t t;
        t.fit = text_fit_t::LAYOUT;
        t.width = boxel_grow();
        label(ui, id_of("demo text"), "A dialog floats over a dimmed window; drag its title bar to move it.", t);
        static const indent_rules_t no_rules;
        text_field(ui, id_of("name"), s.name, false, {}, nullptr, {}, true, 0, "", boxel_grow(), 0, "Table", "", false,
                   -1, false, false, true, color_t{0, 0, 0, -1}, false, {}, false, false, no_rules, {}, "name");
        if (kit_button(ui, "grow", s.grown ? "Shrink" : "Grow")) s.grown = !s.grown;
        if (s.grown) {
            box_decl_t more;
            more.width = boxel_grow();
            more.height = boxel_fixed(100 * ui_scale());
            box_begin(ui, id_of("more"), more, frame_colors().control_bg);
            box_end(ui);
        }
        dialog_body_end(ui);
        dialog_footer_begin(ui);
        const std::string_view labels[] = {"OK", "Cancel"};
        dialog_buttons(ui, demo, labels, {}, {}, "demo", {}, false, false);
        dialog_footer_end(ui);
        dialog_end(ui);
    }

    message_box_options_t mb;
    mb.message = "Save the changes to query 3 before closing it?";
    mb.detail = "Unsaved changes are lost.";
    mb.accept = "Save";
    mb.cancel = "Cancel";
    mb.discard = "Don't save";
    dialog_options_t mbo;
    mbo.width = 420;
    mbo.closable = true;
    mbo.escape_closes = true;
    mbo.name = "mb";
    message_box(ui, id_of("mb"), s.mb, "Unsaved changes", mb, mbo);

    message_box_options_t dz;
    dz.message = "Drop the table \"orders\"? This can't be undone.";
    dz.accept = "Drop";
    dz.cancel = "Cancel";
    dz.danger = true;
    mbo.name = "drop";
    message_box(ui, id_of("drop"), s.danger, "Drop table", dz, mbo);
}

void scene_dialogs_styled(ui_t& ui, kit_context_t& context) {
    static bool registered = false;
    if (!registered && theme_active() != nullptr) {
        // The active theme's colours and fonts with the dialog's every look switch on.
        registered = true;
        theme_t styled = *theme_active();
        styled.name = "Styled";
        styled.style.caps = true;
        styled.style.soft_shadow = true;
        styled.style.title_bar_stripes = true;
        styled.style.title_bar_tinted = true;
        styled.style.title_bar_height = 48;
        theme_register(std::move(styled));
        theme_use("Styled");
        theme_copy_for_frame();
    }
    scene_dialogs(ui, context);
}

// ---- Cards -----------------------------------------------------------------------------------

struct card_case_t {
    const char* name;
    rect_t anchor;  // in window pixels at scale 1; negative x or y from the far edge
    int64_t side;
    uint8_t align;
    float w, h;  // the content
};

// clang-format off
//  name            anchor                   side  align  content
constexpr card_case_t CARDS[] = {
    {"top-left",     {12, 12, 90, 24},        3,    0,     120, 50},   // above: flips below
    {"top-right",    {-102, 12, 90, 24},      4,    1,     140, 50},   // below, far edges at the right
    {"bottom-left",  {12, -36, 90, 24},       4,    0,     120, 50},   // below: flips above
    {"right",        {-40, 150, 28, 24},      2,    0,     100, 60},   // right: flips left
    {"shrunk",       {250, 170, 90, 24},      4,    2,     110, 400},  // neither room: shrinks
};
// clang-format on

void scene_cards(ui_t& ui, kit_context_t& context) {
    std::string outside;
    for (const card_case_t& c : CARDS) {
        if (p_pressed_outside(ui.input, id_of(base::message("card %", c.name)))) outside += std::string(" ") + c.name;
    }
    if (!outside.empty()) context.report = "15" + outside;

    kit_column_begin(ui, "cards", 10);
    const float s = ui_scale();
    box_at_decl_t line;
    line.rect = {120 * s, ui.layout.window.h - 30 * s, 400 * s, 20 * s};
    box_at_begin(ui, id_of("report line"), line);
    text_line(ui, "report", context.report);
    box_at_end(ui);
    const rect_t window = ui.layout.window;
    for (const card_case_t& c : CARDS) {
        rect_t a{c.anchor.x * s, c.anchor.y * s, c.anchor.w * s, c.anchor.h * s};
        if (a.x < 0) a.x += window.w;
        if (a.y < 0) a.y += window.h;
        const id_t anchor = id_of(base::message("anchor %", c.name));
        box_at_decl_t at;
        at.rect = a;
        box_at_begin(ui, anchor, at);
        set_look(ui, look_of(frame_colors().accent, {}, {4 * s, 4 * s, 4 * s, 4 * s}));
        box_at_end(ui);
        card_options_t o;
        o.side = c.side;
        o.align = c.align;
        o.gap = 4;
        o.padding = 8;
        const std::string name = base::message("card %", c.name);
        o.name = name;
        card_opened_t card = card_open_on(ui, id_of(o.name), {anchor, {}}, o, FLOATING_CARD_KIND);
        if (card.memory == nullptr) continue;
        box_decl_t content;
        content.width = boxel_fixed(c.w * s);
        content.height = boxel_fixed(c.h * s);
        box_begin(ui, id_of(base::message("content %", c.name)), content);
        text_decl_t t;
        t.width = boxel_grow();
        label(ui, id_of(base::message("text %", c.name)), c.name, t);
        box_end(ui);
        card_close(ui, FLOATING_CARD_KIND);
    }
    box_end(ui);
}

// ---- Popups ----------------------------------------------------------------------------------

void opener(ui_t& ui, std::string_view name, rect_t at_rect) {
    const float s = ui_scale();
    box_at_decl_t at;
    at.rect = {at_rect.x * s, at_rect.y * s, 0, 0};
    box_at_begin(ui, id_of(base::message("% box", name)), at);
    if (kit_button(ui, name, name)) popup_toggle(ui, id_of(base::message("% popup", name)), id_of(name));
    box_at_end(ui);
}

void scene_popups(ui_t& ui, kit_context_t&) {
    kit_column_begin(ui, "popups", 10);
    const float h = ui.layout.window.h / ui_scale();
    opener(ui, "high", {40, 20, 0, 0});
    opener(ui, "low", {240, h - 60, 0, 0});
    box_end(ui);
    if (p_popup_root(ui, POPUP_KIND) != nullptr) {
        popup_begin(ui, 200, 8, 4);
        for (int i = 0; i < 4; ++i) label(ui, p_child_id(id_of("popup row"), i), base::message("Popup row %", i + 1));
        popup_end(ui);
    }
}

// ---- Toasts ----------------------------------------------------------------------------------

void scene_toasts(ui_t& ui, kit_context_t& context) {
    static const toast_action_t UNDO[] = {{"Undo", p_id("undo", 0)}};
    if (p_clicked(ui.input, UNDO[0].id)) context.report = "undo";
    kit_column_begin(ui, "toasts", 10);
    row_begin(ui, "makers");
    if (kit_button(ui, "plain", "Plain")) toast(ui, "Saved the query to disk");
    if (kit_button(ui, "flagged", "Flagged")) {
        toast(ui, "The connection to the server was lost; reconnecting", {.flagged = true});
    }
    if (kit_button(ui, "action", "With action")) toast(ui, "Deleted 3 rows", {.actions = UNDO});
    box_end(ui);
    text_line(ui, "report", context.report);
    box_end(ui);
}

const kit_scene_registrar_t REGISTER_DIALOGS("dialogs", scene_dialogs);
const kit_scene_registrar_t REGISTER_DIALOGS_STYLED("dialogs_styled", scene_dialogs_styled);
const kit_scene_registrar_t REGISTER_CARDS("cards", scene_cards);
const kit_scene_registrar_t REGISTER_POPUPS("popups", scene_popups);
const kit_scene_registrar_t REGISTER_TOASTS("toasts", scene_toasts);

}  // namespace

}  // namespace vuzar
