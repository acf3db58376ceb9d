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
#include <string>
#include <vector>

#include "base/message.h"
#include "kit_scenes.h"
#include "vuzar/text/font.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/basic.h"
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

kit_scene_registrar_t toggles_scene("toggles", scene_toggles);
kit_scene_registrar_t rows_scene("rows", scene_rows);
kit_scene_registrar_t biglist_scene("biglist", scene_biglist);

}  // namespace

}  // namespace vuzar
