// The schema tab's header row and its status line; see screen.h.
#include <algorithm>
#include <array>
#include <string>

#include "app/cache.h"
#include "app/queries.h"
#include "app/sources.h"
#include "base/arena.h"
#include "base/message.h"
#include "panes/schema_tab/editing.h"
#include "panes/schema_tab/screen.h"
#include "panes/shared/query_pane.h"
#include "panes/shared/theme.h"
#include "panes/shell/looks.h"
#include "panes/sources/sources.h"
#include "vuzar/text/text_run.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/buttons.h"
#include "vuzar/widgets/choice_bars.h"
#include "vuzar/widgets/dropdown.h"
#include "vuzar/widgets/labels.h"
#include "vuzar/widgets/pictures.h"
#include "vuzar/widgets/popups.h"
#include "vuzar/widgets/text_fields.h"
#include "vuzar/widgets/tooltips.h"

namespace vornel {

vuzar::edit_t database_name_edit;
std::string database_name_tab;

namespace {

vuzar::font_t* header_font() {
    return app_font(13, vuzar::FONT_MEDIUM);
}

bool applying(const tab_t& tab) {
    const query_session_t* session = find_query_session(tab.id);
    return session != nullptr && session->running;
}

struct problem_counts_t {
    int64_t errors = 0;
    int64_t warnings = 0;
};

problem_counts_t count_problems(std::span<const schema_tab_problem_t> problems) {
    problem_counts_t counts;
    for (const schema_tab_problem_t& p : problems) (p.is_warning ? counts.warnings : counts.errors)++;
    return counts;
}

schema_status_t plain_status(std::string text, vuzar::text_tone_t tone) {
    schema_status_t status;
    status.text = std::move(text);
    status.style.tone = tone;
    return status;
}

// The "Create on…" rows: every saved connection, usable only where a database can be made.
struct server_choices_t {
    std::vector<vuzar::menu_item_t> items;
    int64_t chosen = -1;
};

server_choices_t server_choices(const tab_t& tab) {
    server_choices_t out;
    for (size_t i = 0; i < connection_sessions.size(); i++) {
        const connection_session_t& c = *connection_sessions[i];
        vuzar::menu_item_t item;
        item.label = c.name;
        if (c.ro) item.detail = "read-only";
        item.enabled = can_create_database(&c);
        out.items.push_back(std::move(item));
        if (out.chosen < 0 && c.id == tab.source) out.chosen = (int64_t)i;
    }
    return out;
}

void build_new_database_fields(vuzar::ui_t& ui, const tab_t& tab) {
    static const vuzar::indent_rules_t no_rules;
    const float s = vuzar::ui_scale();
    vuzar::text_field_base(ui, vuzar::TEXT_FIELD_KIND, vuzar::p_id("schematab/name"), database_name_edit, false, {},
                           header_font(), {}, true, 0, "database name", vuzar::boxel_fixed(200 * s), 30, {}, {}, false,
                           -1, false, false, true, vuzar::color_t{0, 0, 0, -1}, false, {}, false, "database_name",
                           vuzar::text_field_control(), false, no_rules, {});
    const server_choices_t choices = server_choices(tab);
    vuzar::dropdown_decl_t decl;
    decl.placeholder = "Create on…";
    decl.font = header_font();
    decl.width = vuzar::boxel_fixed(180 * s);
    decl.height = 30;
    decl.name = "new_source";
    vuzar::dropdown_items(ui, vuzar::p_id("schematab/new_source"), choices.items, choices.chosen, decl);
}

void build_connection_label(vuzar::ui_t& ui, const tab_t& tab) {
    const styled_text_t label = connection_label(tab_source_name(tab), tab.database);
    const vuzar::id_t box = vuzar::p_id("schematab/label");
    vuzar::box_decl_t decl;
    decl.width = vuzar::boxel_fixed(220 * vuzar::ui_scale());
    decl.height = vuzar::boxel_fit();
    decl.padding = {10, 10, 0, 0};
    decl.align_y = vuzar::boxel_align_t::CENTRE;
    vuzar::box_begin(ui, box, decl);
    vuzar::text_decl_t text;
    text.font = header_font();
    text.options.wrap = vuzar::text_wrap_t::NONE;
    text.fit = vuzar::text_fit_t::SHORTEN;
    text.width = vuzar::boxel_grow();
    text.height = vuzar::boxel_fixed(text.font->line_height);
    text.runs = label.runs;
    text.script_name = "schema_label";
    vuzar::text_build(ui, vuzar::p_id("schematab/label/text"), label.text, text);
    vuzar::box_end(ui);
    vuzar::tooltip(ui, box, label.text, 320, label.runs);
}

void build_guard_tags(vuzar::ui_t& ui, const connection_session_t& connection) {
    const vuzar::theme_colors_t& colors = vuzar::frame_colors();
    vuzar::font_t* font = vuzar::font_variant(vuzar::font_mono_smallest(false), vuzar::FONT_SEMIBOLD, true);
    if (connection.prod) vuzar::tag(ui, vuzar::p_id("schematab/prod"), "PROD", colors.danger, false, font);
    if (connection.ro) vuzar::tag(ui, vuzar::p_id("schematab/ro"), "READ-ONLY", colors.text_dim, false, font);
}

// The status label, or with problems the button that opens their list, fitted to the room the
// last layout gave it.
void build_status(vuzar::ui_t& ui, const tab_t& tab, const schema_tab_t& state) {
    const float s = vuzar::ui_scale();
    vuzar::font_t* font = vuzar::font_small(false);
    const schema_status_t full = schema_status(tab, state, vuzar::TEXT_NO_LIMIT, nullptr);
    const std::vector<schema_tab_problem_t> problems = schema_problems(state);
    vuzar::text_decl_t text;
    text.font = font;
    text.options.wrap = vuzar::text_wrap_t::NONE;
    text.fit = vuzar::text_fit_t::SHORTEN;
    text.height = vuzar::boxel_fixed(font->line_height);
    text.script_name = "schema_status";
    if (problems.empty()) {
        const vuzar::id_t label = vuzar::p_id("schematab/status_text");
        text.style = full.style;
        text.runs = full.runs;
        text.width = vuzar::boxel_grow(200 * s);
        vuzar::text_build(ui, label, full.text, text);
        vuzar::tooltip(ui, label, full.text, 320, full.runs);
        return;
    }

    const vuzar::id_t container = vuzar::p_id("schematab/status_box");
    const float room = vuzar::laid_out_width(ui, container);
    // A box laid out for the first time asks for no second frame by itself: ask, so the status
    // fits its real width at once instead of at the next input.
    if (room <= 0) vuzar::request_frame_at(vuzar::time_now());
    const schema_status_t fitted = schema_status(tab, state, room - 36 * s, font);
    const schema_status_t shortest = schema_status(tab, state, 0, font);
    const float shortest_width = vuzar::text_measure(font, shortest.text, shortest.runs, 0, 0, vuzar::TEXT_NO_LIMIT);
    const float fitted_width = vuzar::text_measure(font, fitted.text, fitted.runs, 0, 0, vuzar::TEXT_NO_LIMIT);

    vuzar::box_decl_t outer;
    outer.width = vuzar::boxel_grow(std::max(200 * s, shortest_width + 36 * s));
    outer.height = vuzar::boxel_fit();
    outer.align_y = vuzar::boxel_align_t::CENTRE;
    vuzar::box_begin(ui, container, outer);

    const vuzar::id_t button = vuzar::p_id("schematab/status");
    vuzar::box_decl_t inner;
    inner.width = vuzar::boxel_grow(0, fitted_width + 36 * s);
    inner.height = vuzar::boxel_fixed(30 * s);
    inner.padding = {8, 8, 0, 0};
    inner.gap = 6;
    inner.align_y = vuzar::boxel_align_t::CENTRE;
    vuzar::box_begin(ui, button, inner);
    const bool open = vuzar::p_top_layer(ui.input) == vuzar::p_id(SCHEMA_PROBLEMS_POPUP_ID);
    if (open || vuzar::p_hovered(ui, button))
        vuzar::set_look(ui, vuzar::look_of(vuzar::frame_colors().control_bg, {}, {7 * s, 7 * s, 7 * s, 7 * s}));
    text.style = fitted.style;
    text.runs = fitted.runs;
    text.width = vuzar::boxel_grow();
    vuzar::text_build(ui, vuzar::p_id("schematab/status_text"), fitted.text, text);
    vuzar::icon_box(ui, vuzar::p_id("schematab/status_chevron"), "chevron-down", 14);
    vuzar::build_control(
        ui, vuzar::click_box_control(button, ui.layer, &vuzar::BUTTON_KIND, true, false, "schema_problems"));
    vuzar::box_end(ui);
    vuzar::box_end(ui);
    vuzar::tooltip(ui, button, full.text, 320, full.runs);
}

}  // namespace

schema_status_t p_schema_counts_status(int64_t changes, int64_t errors, int64_t warnings, int64_t form) {
    const vuzar::theme_colors_t& colors = vuzar::frame_colors();
    const std::string change_text =
        base::message("% %change%", changes, form == 0 ? "pending " : "", changes == 1 ? "" : "s");
    const std::string error_text = base::message("% error%", errors, errors == 1 ? "" : "s");
    const std::string warning_text = base::message("% warning%", warnings, warnings == 1 ? "" : "s");
    if (errors == 0 && warnings == 0) form = std::min<int64_t>(form, 1);
    std::vector<vuzar::text_piece_t> pieces;
    auto add = [&](std::string_view text, vuzar::text_style_t style) {
        if (!pieces.empty()) pieces.push_back({" · ", {}});
        pieces.push_back({text, style});
    };
    if (changes != 0 && form < 2) add(change_text, {});
    vuzar::text_style_t danger, warning;
    danger.color = colors.danger;
    warning.color = colors.warning;
    if (errors > 0) add(error_text, danger);
    if (warnings > 0) add(warning_text, warning);
    vuzar::text_joined_t joined = vuzar::text_join(pieces);
    schema_status_t status;
    status.text = std::move(joined.text);
    status.runs = std::move(joined.runs);
    return status;
}

schema_status_t schema_status(const tab_t& tab, const schema_tab_t& state, float limit, vuzar::font_t* font) {
    if (const query_session_t* session = find_query_session(tab.id); session != nullptr && session->running) {
        const std::string line = query_status(*session);
        if (state.apply_stage == apply_stage_t::REHEARSING) {
            // The run works in a scratch database whose name means nothing to the user.
            std::string what = "Trying the changes on copies of their tables";
            if (!line.empty() && line.find(zevod::REHEARSAL_PREFIX) == std::string::npos)
                what = base::message("% · %", what, line);
            return plain_status(base::message("Applying · %…", what), vuzar::text_tone_t::DIM);
        }
        return plain_status(line.empty() ? std::string("Applying…") : base::message("Applying · %…", line),
                            vuzar::text_tone_t::DIM);
    }
    if (!state.unread_reason.empty()) {
        schema_status_t status = plain_status(state.unread_reason, vuzar::text_tone_t::NORMAL);
        status.style.color = vuzar::frame_colors().danger;
        return status;
    }
    const problem_counts_t counts = count_problems(schema_problems(state));
    const int64_t changes = (int64_t)state.pending_statements.size() - state.pending_broken;
    if (counts.errors > 0 || counts.warnings > 0 || changes != 0) {
        const int64_t last = counts.errors > 0 || counts.warnings > 0 ? 2 : 1;
        if (limit == vuzar::TEXT_NO_LIMIT) return p_schema_counts_status(changes, counts.errors, counts.warnings, 0);
        for (int64_t form = 0; form < last; form++) {
            schema_status_t status = p_schema_counts_status(changes, counts.errors, counts.warnings, form);
            if (vuzar::text_measure(font, status.text, status.runs, 0, 0, vuzar::TEXT_NO_LIMIT) <= limit) return status;
        }
        return p_schema_counts_status(changes, counts.errors, counts.warnings, last);
    }
    if (tab.new_database) return plain_status("Add tables to create the database", vuzar::text_tone_t::DIM);
    if (!tab.seeded) return plain_status("Loading…", vuzar::text_tone_t::DIM);
    const connection_database_t* database = tab_database(tab);
    if (database != nullptr && database->reading) return plain_status("Checking…", vuzar::text_tone_t::DIM);
    if (database != nullptr && database->read_time != 0)
        return plain_status(
            base::message("No pending changes · loaded %", format_cache_age(database->read_time, saved_time_now())),
            vuzar::text_tone_t::DIM);
    return plain_status("No pending changes", vuzar::text_tone_t::DIM);
}

void build_schema_header(vuzar::ui_t& ui, tab_t& tab, const connection_session_t* connection, schema_tab_t& state) {
    toolbar_begin(ui, "schematab/header");
    if (tab.new_database) {
        build_new_database_fields(ui, tab);
    } else {
        build_connection_label(ui, tab);
    }
    if (connection != nullptr) {
        source_dot(ui, vuzar::p_id("schematab/dot"), *connection, "schema_dot");
        build_guard_tags(ui, *connection);
    }
    if (!tab.new_database) build_refresh_button(ui, tab);

    static constexpr std::array<std::string_view, 3> VIEWS = {"Diagram", "Create", "Alter"};
    const std::span<const std::string_view> views(VIEWS.data(), tab.new_database ? 2 : 3);
    vuzar::choice_bar(ui, vuzar::p_id("schematab/view"), views, (int64_t)state.view, true, false, true, "schema_view",
                      header_font(), 30);

    build_status(ui, tab, state);

    const bool busy = applying(tab);
    if (!state.pending_statements.empty() && !tab.new_database)
        query_pane_button(ui, "schematab/discard", "Discard", {}, false, !busy, {});
    if (busy) {
        query_pane_button(ui, "schematab/cancel", "Cancel", "Stop applying: what already ran stays", false, true,
                          "stop");
    } else {
        const std::string reason = schema_apply_blocked(tab, connection, state);
        query_pane_button(
            ui, "schematab/apply", tab.new_database ? "Create database" : "Apply changes",
            reason.empty() ? std::string_view("Review the SQL before applying changes") : std::string_view(reason),
            true, reason.empty(), {});
    }
    vuzar::box_end(ui);
}

}  // namespace vornel
