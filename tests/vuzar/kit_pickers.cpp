// The kit host's scenes of the command palette and the pickers.
//
// Scene "palette": a few registered commands, among them "view.command-line" on ": or ; or
// shift cmd P" (character strokes, which a typing box keeps for itself), "counter.add" (alias
// "add") that counts up the label "counter", and "run.remote", disabled with a reason; a text
// field "note" in which ":" and ";" type themselves, its text echoed in "note/echo"; the report
// line. The palette is built after
// the scene, as the application builds it after its window.
//
// Scene "pickers": a column type picker "type" (headings "Numbers", "Text" and "Dates", typed text
// allowed as "Use “%”", rows 30 high) whose pick becomes its chosen text, shown in the label
// "chosen"; a reference picker "reference" without typed text; an in-place filter list "tables"
// of table names. Picks show in the report line as "2 type N", "2 reference N", "2 tables N".
#include <string>
#include <vector>

#include "base/ascii.h"
#include "base/message.h"
#include "kit_scenes.h"
#include "vuzar/input/commands.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/command_line.h"
#include "vuzar/widgets/filter_list.h"
#include "vuzar/widgets/labels.h"
#include "vuzar/widgets/rows.h"
#include "vuzar/widgets/search_picker.h"
#include "vuzar/widgets/text_fields.h"

namespace vuzar {

namespace {

// ---- Palette ---------------------------------------------------------------------------------

struct palette_scene_t {
    bool registered = false;
    int64_t counter = 0;
    edit_t note;
};

palette_scene_t& palette_scene() {
    static palette_scene_t s;
    return s;
}

bool never(const command_args_t&) {
    return false;
}

std::string not_connected(const command_args_t&) {
    return "Connect to a server first";
}

void register_palette_commands(ui_t& ui) {
    auto open = [](const command_args_t& args) { command_line_open(*args.ui); };
    auto count = [](const command_args_t&) { ++palette_scene().counter; };
    auto nothing = [](const command_args_t&) {};
    command(ui, {.name = "view.command-line", .label = "&Command Line…", .keys = ": or ; or shift cmd P", .run = open});
    command(ui, {.name = "edit.copy", .label = "&Copy", .keys = "ctrl C", .run = nothing});
    command(ui, {.name = "edit.copy-all", .label = "Copy all rows", .run = nothing});
    command(ui, {.name = "file.copy-path", .label = "Copy file path", .keys = "shift ctrl C", .run = nothing});
    command(ui, {.name = "counter.add", .label = "Add one", .alias = "add", .run = count});
    command(ui, {.name = "run.remote",
                 .label = "Run on the server",
                 .keys = "ctrl R",
                 .enabled = never,
                 .reason = not_connected,
                 .run = nothing});
    command(ui, {.name = "view.zoom-in", .label = "Zoom in", .keys = "ctrl =", .run = nothing});
}

void scene_palette(ui_t& ui, kit_context_t& context) {
    palette_scene_t& s = palette_scene();
    if (!s.registered) {
        register_palette_commands(ui);
        s.registered = true;
    }
    kit_note_report(ui, context);
    kit_column_begin(ui, "palette", 12);
    static const indent_rules_t no_rules;
    text_field(ui, p_id("note", 0), s.note, false, {}, nullptr, {}, true, 0, "Type here", boxel_fixed(280 * ui_scale()),
               0, "", "", false, -1, false, false, true, color_t{0, 0, 0, -1}, false, {}, false, false, no_rules, {},
               "note");
    text_decl_t echo;
    echo.script_name = "note/echo";
    label(ui, p_id("note-echo", 0), s.note.bytes, echo);
    text_decl_t t;
    t.script_name = "counter";
    label(ui, p_id("counter", 0), base::message("%", s.counter), t);
    kit_report_line(ui, context);
    box_end(ui);
    command_line(ui, nullptr, 520);
}

kit_scene_registrar_t palette_registrar("palette", scene_palette);

// ---- Pickers ---------------------------------------------------------------------------------

search_picker_item_t picker_item(std::string_view text, std::string_view detail, bool header = false,
                                 bool divider = false) {
    search_picker_item_t i;
    i.text = text;
    i.detail = detail;
    i.header = header;
    i.divider = divider;
    return i;
}

struct pickers_scene_t {
    std::string type = "int";
    std::string reference;
    std::vector<search_picker_item_t> types = {
        picker_item("Numbers", "", true),         picker_item("int", "4 bytes"),
        picker_item("bigint", "8 bytes"),         picker_item("decimal(10,2)", "exact"),
        picker_item("Text", "", true, true),      picker_item("varchar(255)", "variable"),
        picker_item("text", "any length"),        picker_item("char(1)", "fixed"),
        picker_item("Dates", "", true, true),     picker_item("date", "day"),
        picker_item("datetime", "to the second"),
    };
    std::vector<search_picker_item_t> references = {picker_item("orders.id", ""), picker_item("users.id", ""),
                                                    picker_item("items.order_id", "")};
    filter_list_t tables;
    std::vector<std::string_view> shown;
};

constexpr std::string_view TABLES[] = {"orders", "order_items", "users", "user_roles", "items", "invoices", "audit"};

void scene_pickers(ui_t& ui, kit_context_t& context) {
    static pickers_scene_t s;
    const id_t type = p_id("type", 0);
    const id_t reference = p_id("reference", 0);
    const id_t tables = p_id("tables", 0);
    kit_note_report(ui, context);
    // A pick's report line, whatever the focus reported after it.
    if (const report_t* r = p_report(ui.input, type, report_code::PICKED)) {
        s.type = r->text;
        context.report = base::message("2 type %", r->value);
    }
    if (const report_t* r = p_report(ui.input, reference, report_code::PICKED)) {
        s.reference = r->text;
        context.report = base::message("2 reference %", r->value);
    }
    if (const report_t* r = p_report(ui.input, tables, report_code::PICKED)) {
        context.report = base::message("2 tables %", r->value);
    }

    kit_column_begin(ui, "pickers", 12);
    box_decl_t line;
    line.gap = 12;
    line.align_y = boxel_align_t::CENTRE;
    box_begin(ui, p_id("pickers-line", 0), line);
    search_picker(ui, type, s.type, s.types, true, "No type", "Use “%”", true, "No such type", false, nullptr,
                  boxel_fixed(130 * ui_scale()), 30, "type");
    search_picker(ui, reference, s.reference, s.references, true, "No reference", "", false, "No such table or column",
                  false, nullptr, boxel_fixed(180 * ui_scale()), 30, "reference");
    text_decl_t chosen;
    chosen.script_name = "chosen";
    label(ui, p_id("chosen", 0), s.type, chosen);
    box_end(ui);

    s.shown.clear();
    for (std::string_view t : TABLES) {
        if (base::p_find_ignore_case(t, s.tables.filter.bytes) != std::string_view::npos) s.shown.push_back(t);
    }
    const int64_t count = static_cast<int64_t>(s.shown.size());
    const list_range_t range =
        filter_list_begin(ui, tables, s.tables, count, 0, "Table name", nullptr, boxel_fixed(280 * ui_scale()),
                          boxel_fixed(200 * ui_scale()), "tables", true);
    for (int64_t r = range.first; r <= range.last; ++r) {
        list_pick_row_begin(ui, tables, r, r == s.tables.highlight, boxel_fixed(p_list_row_px(0)), "tables", 8,
                            {4, 4, 0, 0}, true);
        const std::vector<text_run_t> runs = text_match_runs(s.shown[r], s.tables.filter.bytes, {});
        text_decl_t t;
        t.runs = runs;
        label(ui, p_child_id(p_list_row_id(tables, r), 1), s.shown[r], t);
        row_end(ui);
    }
    filter_list_end(ui);
    kit_report_line(ui, context);
    box_end(ui);
}

kit_scene_registrar_t pickers_registrar("pickers", scene_pickers);

}  // namespace

}  // namespace vuzar
