// The kit host's scenes of toggles, checkboxes, rows and lists.
//
// Scene "toggles": switches "t/wifi" and "t/sync" and two disabled ones (off, on); checkboxes
// "c/remember" and "c/signed" and two disabled ones; the report line. Every enabled control
// starts off, so that the first Tab goes to the first of them (it would go to the first one that
// is on); Space then flips "t/wifi".
// Scene "rows": a focusable list "files" whose rows 1 to 3 are one joined selection, row 4 the
// current one and rows 5 and 6 dimmed (one selected), beside a second list "recent" with one
// selected row, and settings sidebar rows with and without subtitles and details. With the focus
// elsewhere both lists show their selections as outlines; a click in "files" gives it the fill.
// Scene "biglist": a focusable list "big" of a million rows 20 high ("big/row/N"); a click on a
// row picks it and the report line shows "2 big N".
// Scene "completion": a typing box "editor" owns a caret list "completion" of the keywords that
// begin with what was typed, under the caret; Down and Enter pick one ("2 completion N" on the
// report line, as the owner reads it from the key event the list took), Escape or a press
// outside closes the list (code 19).
#include <string>
#include <vector>

#include "base/message.h"
#include "kit_scenes.h"
#include "vuzar/text/font.h"
#include "vuzar/text/text_run.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/caret_list.h"
#include "vuzar/widgets/labels.h"
#include "vuzar/widgets/lists.h"
#include "vuzar/widgets/rows.h"
#include "vuzar/widgets/toggles.h"

namespace vuzar {

namespace {

id_t id_of(std::string_view name) {
    return p_id(name, 0);
}

// ---- Toggles ---------------------------------------------------------------------------------

struct toggles_t {
    bool wifi = false;
    bool sync = false;
    bool off = false;
    bool on = true;
    bool remember = false;
    bool signed_in = false;
};

void scene_toggles(ui_t& ui, kit_context_t& context) {
    static toggles_t s;  // the bools live from build to build, as the toggles need
    kit_note_report(ui, context);
    kit_column_begin(ui, "toggles", 12);
    toggle(ui, id_of("wifi"), "Wi-Fi", &s.wifi, true, nullptr, true, "t/wifi");
    toggle(ui, id_of("sync"), "Sync settings", &s.sync, true, nullptr, true, "t/sync");
    toggle(ui, id_of("t-off"), "Disabled", &s.off, false, nullptr, true, "t/off");
    toggle(ui, id_of("t-on"), "Disabled and on", &s.on, false, nullptr, true, "t/on");
    checkbox(ui, id_of("remember"), "Remember me", &s.remember, true, nullptr, true, "c/remember");
    checkbox(ui, id_of("signed"), "Keep me signed in", &s.signed_in, true, nullptr, true, "c/signed");
    checkbox(ui, id_of("c-off"), "Disabled", &s.off, false, nullptr, true, "c/off");
    checkbox(ui, id_of("c-on"), "Disabled and checked", &s.on, false, nullptr, true, "c/on");
    kit_report_line(ui, context);
    box_end(ui);
}

// ---- Rows ------------------------------------------------------------------------------------

struct rows_t {
    scroll_t files;
    scroll_t recent;
};

// One list row of a label; dimmed rows carry a coloured run that blends halfway.
void list_row(ui_t& ui, id_t list, std::string_view base, int64_t r, std::string_view text, bool selected,
              row_decl_t d) {
    d.selected = selected;
    d.height = boxel_fixed(row_height_px(ui, 0));
    d.width = boxel_grow();
    d.align_y = boxel_align_t::CENTRE;
    d.padding = {4, 4, 0, 0};
    d.part_name = part_name(base, "row/%", r);
    d.value = r;
    row_base(ui, p_list_row_id(list, r), d);
    text_run_t run;
    run.count = 4;
    run.style.color = frame_colors().accent;
    text_run_t runs[] = {run};
    text_decl_t t;
    t.width = boxel_grow();
    t.height = boxel_grow();
    if (d.dimmed) t.runs = runs;
    label(ui, p_child_id(p_list_row_id(list, r), 1), text, t);
    row_end(ui);
}

void scene_rows(ui_t& ui, kit_context_t& context) {
    static rows_t s;
    kit_note_report(ui, context);
    kit_column_begin(ui, "rows", 12);
    box_decl_t lists;
    lists.gap = 16;
    lists.width = boxel_grow();
    box_begin(ui, id_of("row-lists"), lists);

    const id_t files = id_of("files");
    const char* names[] = {"schema.sql", "users.sql", "orders.sql", "items.sql", "Old notes", "Old draft", "readme"};
    list_range_t range = list_begin(ui, files, s.files, 7, 0, boxel_fixed(220), boxel_fit(), {}, true, false, "files");
    for (int64_t r = range.first; r <= range.last; ++r) {
        row_decl_t d;
        d.joined_above = r == 2 || r == 3;
        d.joined_below = r == 1 || r == 2;
        d.current = r == 4;
        d.dimmed = r == 5 || r == 6;
        list_row(ui, files, "files", r, names[r], (r >= 1 && r <= 3) || r == 6, d);
    }
    list_end(ui);

    const id_t recent = id_of("recent");
    const char* recents[] = {"Yesterday", "Last week", "Last month"};
    range = list_begin(ui, recent, s.recent, 3, 0, boxel_fixed(160), boxel_fit(), {}, true, false, "recent");
    for (int64_t r = range.first; r <= range.last; ++r) list_row(ui, recent, "recent", r, recents[r], r == 1, {});
    list_end(ui);

    box_decl_t sidebar;
    sidebar.direction = boxel_direction_t::TOP_TO_BOTTOM;
    sidebar.width = boxel_fixed(180);
    box_begin(ui, id_of("sidebar"), sidebar);
    subtitle_row_t general;
    general.title = "General";
    general.detail = "F2";
    general.part_name = "side/general";
    sidebar_row(ui, id_of("side-general"), general);
    subtitle_row_t fonts;
    fonts.title = "Fonts";
    fonts.subtitle = "Editor and grid";
    fonts.selected = true;
    fonts.indent = 1;
    fonts.part_name = "side/fonts";
    sidebar_row(ui, id_of("side-fonts"), fonts);
    subtitle_row_t keys;
    keys.title = "Shortcuts";
    keys.subtitle = "Not changed";
    keys.dimmed = true;
    keys.override_mark = true;
    keys.part_name = "side/keys";
    sidebar_row(ui, id_of("side-keys"), keys);
    box_end(ui);

    box_end(ui);
    kit_report_line(ui, context);
    box_end(ui);
}

// ---- A big list ------------------------------------------------------------------------------

void scene_biglist(ui_t& ui, kit_context_t& context) {
    static scroll_t scroll;
    constexpr int64_t COUNT = 1000000;
    const id_t big = id_of("big");
    list_pick_clicked(ui.input, big, COUNT);
    kit_note_report(ui, context);
    kit_column_begin(ui, "biglist", 12);
    list_range_t range = list_begin(ui, big, scroll, COUNT, 20, boxel_grow(), boxel_grow(), {}, true, false, "big");
    for (int64_t r = range.first; r <= range.last; ++r) {
        list_pick_row_begin(ui, big, r, false, boxel_fixed(20 * ui_scale()), "big", 8, {4, 4, 0, 0}, true);
        label(ui, p_child_id(p_list_row_id(big, r), 1), base::message("Row %", r));
        row_end(ui);
    }
    list_end(ui);
    kit_report_line(ui, context);
    box_end(ui);
}

// ---- Completion ------------------------------------------------------------------------------

struct completion_t {
    std::string text;
    bool open = false;
    std::vector<std::string_view> shown;
};

constexpr std::string_view KEYWORDS[] = {"schema", "select", "sequence", "session", "set", "show", "sum"};

void scene_completion(ui_t& ui, kit_context_t& context) {
    static completion_t s;
    const id_t editor = id_of("editor");
    const id_t list = id_of("completion");
    kit_note_report(ui, context);
    if (p_report(ui.input, list, report_code::CLOSED) != nullptr) s.open = false;
    // The word being typed: after the last space.
    auto word_start = [&] {
        const size_t space = s.text.rfind(' ');
        return space == std::string::npos ? 0 : space + 1;
    };
    auto pick = [&](int64_t row) {
        if (row >= 0 && row < static_cast<int64_t>(s.shown.size())) {
            s.text = s.text.substr(0, word_start()) + std::string(s.shown[row]);
        }
        s.open = false;
    };
    if (const report_t* r = p_report(ui.input, list, report_code::PICKED)) pick(r->value);
    // The owner's keys: typed text, and the outcomes of the keys the list took.
    for (const key_event_t& e : ui.key_events) {
        if (e.target == list && e.outcome_code != 0) {
            context.report = base::message("% completion %", e.outcome_code, e.outcome_value);
            if (e.outcome_code == report_code::PICKED) pick(e.outcome_value);
            s.open = false;
        } else if (e.focus == editor && !e.ran && e.event.kind == platform_event_kind_t::TEXT) {
            s.text += static_cast<char>(e.event.character);
            s.open = true;
            caret_list_restart(ui, list);
        }
    }
    s.shown.clear();
    const std::string_view typed = std::string_view(s.text).substr(word_start());
    for (std::string_view word : KEYWORDS) {
        if (!typed.empty() && word.starts_with(typed) && word != typed) s.shown.push_back(word);
    }

    kit_column_begin(ui, "completion-scene", 12);
    font_t* font = font_ui(false);
    const float scale = ui_scale();
    box_decl_t field;
    field.width = boxel_fixed(400 * scale);
    field.height = boxel_fixed(28 * scale);
    field.padding = {8, 8, 0, 0};
    field.align_y = boxel_align_t::CENTRE;
    box_begin(ui, editor, field);
    const float radius = 7 * scale;
    set_look(ui, look_of(frame_colors().field_bg, frame_colors().control_border, {radius, radius, radius, radius},
                         {1, 1, 1, 1}));
    mouse_box_options_t typing;
    typing.buttons = BUTTON_LEFT;
    typing.focusable = true;
    typing.keeps_tab = true;
    typing.typing = true;
    typing.script_name = "editor";
    build_control(ui, mouse_box_control(editor, p_top_layer(ui.input), typing));
    text_decl_t t;
    t.script_name = "editor/text";
    label(ui, p_child_id(editor, 1), s.text, t);
    box_end(ui);
    kit_report_line(ui, context);
    box_end(ui);

    if (s.open && !s.shown.empty()) {
        // The caret: after the text, as high as the field, which lies 16 from the window's corner.
        const float caret_x = (16 + 8) * scale + text_measure(font, s.text, {}, 0, 0, TEXT_NO_LIMIT);
        const rect_t caret{caret_x, 16 * scale, 0, 28 * scale};
        caret_list_options_t options;
        options.owner = editor;
        options.width = 320;
        options.text_offset = text_measure(font, "W", {}, 0, 0, TEXT_NO_LIMIT) / scale + 20;
        options.padding = 4;
        options.name = "completion";
        const int64_t count = static_cast<int64_t>(s.shown.size());
        if (caret_list_begin(ui, list, caret, count, options)) {
            for (int64_t r = 0; r < count; ++r) {
                caret_list_row_begin(ui, r, 0, 8, {});
                text_decl_t word;
                word.width = boxel_grow();
                word.height = boxel_grow();
                label(ui, p_child_id(p_list_row_id(list, r), 1), s.shown[r], word);
                text_decl_t kind;
                kind.style.tone = text_tone_t::DIM;
                label(ui, p_child_id(p_list_row_id(list, r), 2), "keyword", kind);
                caret_list_row_end(ui);
            }
        }
        caret_list_end(ui);
    }
}

kit_scene_registrar_t toggles_scene("toggles", scene_toggles);
kit_scene_registrar_t rows_scene("rows", scene_rows);
kit_scene_registrar_t biglist_scene("biglist", scene_biglist);
kit_scene_registrar_t completion_scene("completion", scene_completion);

}  // namespace

}  // namespace vuzar
