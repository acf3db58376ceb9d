// The find and replace bar (see find.h). Next and Previous search the editor's text directly
// from the selection, so they never wait for the count; the count comes from the editor's
// incremental counter, which works through a large text a slice per frame and shows a running
// "%+ matches" until it is final.
#include "panes/shared/find.h"

#include <algorithm>

#include "app/command_hooks.h"
#include "app/problems.h"
#include "app/startup.h"
#include "app/tabs.h"
#include "base/message.h"
#include "editor/matches.h"
#include "editor/module.h"
#include "panes/shared/query_pane.h"
#include "vuzar/input/commands.h"
#include "vuzar/input/input.h"
#include "vuzar/text/font.h"
#include "vuzar/theme/theme.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/bands.h"
#include "vuzar/widgets/buttons.h"
#include "vuzar/widgets/labels.h"
#include "vuzar/widgets/text_fields.h"
#include "vuzar/widgets/tooltips.h"
#include "zevod/sql_text.h"

namespace vornel {

bool find_bar_open = false;
vuzar::edit_t find_text;
vuzar::edit_t replace_text;

namespace {

// Sizes in UI units.
constexpr float BAR_HEIGHT = 46;
constexpr float CONTROL_HEIGHT = 28;
constexpr float FIND_WIDTH = 240;
constexpr float REPLACE_WIDTH = 200;
constexpr float TIP_WIDTH = 320;

bool clicked(vuzar::ui_t& ui, std::string_view id) {
    return vuzar::p_clicked(ui.input, vuzar::p_id(id));
}

bool submitted(vuzar::ui_t& ui, std::string_view id) {
    return vuzar::p_report(ui.input, vuzar::p_id(id), vuzar::report_code::SUBMITTED) != nullptr;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && zevod::p_find_ignore_case(a, b, 0) == 0;
}

void field(vuzar::ui_t& ui, std::string_view id, vuzar::edit_t& edit, std::string_view placeholder, float width,
           std::string_view name) {
    static const vuzar::indent_rules_t no_rules;
    const vuzar::color_t theme_ink{0, 0, 0, -1};
    vuzar::text_field(ui, vuzar::p_id(id), edit, false, {}, vuzar::font_small(false), {}, true, 0, placeholder,
                      vuzar::boxel_fixed(width * vuzar::ui_scale()), CONTROL_HEIGHT, "", "", false, -1, false, false,
                      true, theme_ink, false, {}, false, false, no_rules, {}, name);
}

void bar_button(vuzar::ui_t& ui, std::string_view id, std::string_view label, std::string_view tip, bool enabled) {
    const vuzar::id_t button = vuzar::p_id(id);
    vuzar::button_decl_t decl;
    decl.enabled = enabled;
    decl.font = vuzar::font_small(false);
    decl.height = CONTROL_HEIGHT;
    decl.part_name = id.substr(id.rfind('/') + 1);
    decl.control = vuzar::button_control(false);
    vuzar::button_base(ui, button, label, decl);
    vuzar::tooltip(ui, button, tip, TIP_WIDTH);
}

}  // namespace

int64_t replace_every_match(std::string_view text, std::string_view needle, std::string_view replacement,
                            std::string& out) {
    out.clear();
    if (needle.empty()) {
        out.assign(text);
        return 0;
    }
    int64_t count = 0;
    int64_t from = 0;
    for (;;) {
        const int64_t at = zevod::p_find_ignore_case(text, needle, from);
        if (at < 0) break;
        out.append(text.substr((size_t)from, (size_t)(at - from)));
        out.append(replacement);
        from = at + (int64_t)needle.size();
        count++;
    }
    out.append(text.substr((size_t)from));
    return count;
}

std::string find_count_text(bool needle_empty, int64_t count, bool complete) {
    if (needle_empty) return {};
    if (!complete) return base::message("%+ matches", count);
    if (count == 0) return "No matches";
    if (count == 1) return "1 match";
    return base::message("% matches", count);
}

void open_find(vuzar::ui_t& ui, tab_t& tab) {
    const std::string_view selection = editor_selection(tab_editor_id(tab));
    if (!selection.empty() && selection.find('\n') == std::string_view::npos)
        vuzar::edit_set_text(find_text, selection);
    find_bar_open = true;
    // Escape has to reach the bar, which closes on it, instead of leaving the field.
    find_text.escape_keeps_focus = true;
    replace_text.escape_keeps_focus = true;
    vuzar::focus(ui, vuzar::p_id(FIND_FIELD_ID), true);
    vuzar::edit_set_caret(find_text, (int64_t)find_text.bytes.size(), 0);
    find_text.undo_joins = false;
}

void find_match(tab_t& tab, int64_t direction) {
    const std::string_view needle = find_text.bytes;
    if (needle.empty()) return;
    const std::string id = tab_editor_id(tab);
    const editor_t* editor = find_editor(id);
    if (editor == nullptr) return;
    const std::string_view text = editor->text;
    const int64_t start = std::min(editor->anchor, editor->cursor);
    const int64_t end = std::max(editor->anchor, editor->cursor);
    int64_t at = -1;
    if (direction > 0) {
        at = zevod::p_find_ignore_case(text, needle, end);
        if (at < 0) at = zevod::p_find_ignore_case(text, needle, 0);
    } else {
        at = zevod::p_find_last_ignore_case(text, needle, start);
        if (at < 0) at = zevod::p_find_last_ignore_case(text, needle, (int64_t)text.size());
    }
    if (at >= 0) select_editor_text(id, at, at + (int64_t)needle.size());
}

void replace_match(tab_t& tab, std::string_view editor_id) {
    const std::string_view needle = find_text.bytes;
    // A first press on a selection that is not a match only moves to the next match.
    if (!needle.empty() && equal_ignoring_case(editor_selection(editor_id), needle))
        insert_editor_text(editor_id, replace_text.bytes);
    find_match(tab, +1);
}

int64_t replace_all_matches(std::string_view editor_id) {
    std::string replaced;
    const int64_t count = replace_every_match(editor_text(editor_id), find_text.bytes, replace_text.bytes, replaced);
    if (count > 0) replace_editor_text(editor_id, replaced);
    show_notification(base::message("Replaced %", count), false, 0);
    return count;
}

void update_find(vuzar::ui_t& ui, tab_t& tab, std::string_view editor_id, bool replace_allowed) {
    if (submitted(ui, FIND_FIELD_ID) || clicked(ui, "find/next")) find_match(tab, +1);
    if (clicked(ui, "find/previous")) find_match(tab, -1);
    if (replace_allowed) {
        if (submitted(ui, REPLACE_FIELD_ID) || clicked(ui, "find/replace_one")) replace_match(tab, editor_id);
        if (clicked(ui, "find/replace_all") && !find_text.bytes.empty()) replace_all_matches(editor_id);
    }
    const bool in_bar = vuzar::p_focused(ui.input, vuzar::p_id(FIND_FIELD_ID)) ||
                        vuzar::p_focused(ui.input, vuzar::p_id(REPLACE_FIELD_ID));
    if (clicked(ui, FIND_CLOSE_ID) || (ui.escape_unused && in_bar)) {
        find_bar_open = false;
        vuzar::focus(ui, p_editor_text_id(editor_id), true);
    }
}

void build_find(vuzar::ui_t& ui, std::string_view editor_id, bool replace_allowed) {
    vuzar::band_decl_t band;
    band.height = BAR_HEIGHT;
    band.gap = 8;
    band.padding = {12, 10, 0, 0};
    band.align_y = vuzar::boxel_align_t::CENTRE;
    band.fill = {0, 0, 0, 0};
    band.bottom_line = true;
    vuzar::band_begin(ui, vuzar::p_id("find/bar"), band);

    const std::string_view needle = find_text.bytes;
    const match_answer_t count = editor_match_count(editor_id, needle);
    field(ui, FIND_FIELD_ID, find_text, "Find", FIND_WIDTH, "find");
    const bool steps = !needle.empty() && (count.count > 0 || !count.complete);
    bar_button(ui, "find/previous", "Previous", query_pane_tip(ui, "Previous match", "edit.find-previous"), steps);
    bar_button(ui, "find/next", "Next", query_pane_tip(ui, "Next match", "edit.find-next"), steps);

    vuzar::text_decl_t label = vuzar::one_line_text(vuzar::font_small(false));
    label.style.tone = vuzar::text_tone_t::DIM;
    label.height = vuzar::boxel_fit();
    label.script_name = "find_count";
    vuzar::label(ui, vuzar::p_id("find/count"), find_count_text(needle.empty(), count.count, count.complete), label);

    if (replace_allowed) {
        field(ui, REPLACE_FIELD_ID, replace_text, "Replace with", REPLACE_WIDTH, "replace");
        bar_button(ui, "find/replace_one", "Replace", "Replace this match and find the next", count.count > 0);
        bar_button(ui, "find/replace_all", "All", "Replace every match", count.count > 0);
    }
    vuzar::spacer(ui, vuzar::p_id("find/spacer"));

    const vuzar::id_t close = vuzar::p_id(FIND_CLOSE_ID);
    vuzar::icon_button_base(ui, close, "close", "x", vuzar::frame_colors().text_dim, false, true, false, CONTROL_HEIGHT,
                            vuzar::font_small(false), "find_close", vuzar::button_control(false));
    vuzar::tooltip(ui, close, "Close · Escape", TIP_WIDTH);
    vuzar::band_end(ui);
}

void use_find_bar() {
    command_hooks.open_find = [](tab_t* tab) {
        if (tab != nullptr) open_find(app_ui(), *tab);
    };
    command_hooks.find_bar_open = [] { return find_bar_open; };
    command_hooks.find_match = [](tab_t& tab, int64_t direction) { find_match(tab, direction); };
    query_pane_parts.update_find = [](vuzar::ui_t& ui, tab_t& tab, std::string_view editor_id, bool replacing) {
        update_find(ui, tab, editor_id, replacing);
    };
    query_pane_parts.build_find = [](vuzar::ui_t& ui, tab_t&, std::string_view editor_id, bool replacing) {
        build_find(ui, editor_id, replacing);
    };
}

}  // namespace vornel
