// The results area of a query tab: the band of result tabs, status, Load more, filter and Export,
// and below it the body for the shown result (the grid, a statement's summary, an error box, a
// centred line while running, or the hint before anything ran). Its input is taken by
// update_query_pane in the next frame; see query_pane.h.
#include <cmath>
#include <cstdio>
#include <string>

#include "app/activity.h"
#include "app/colors.h"
#include "app/queries.h"
#include "app/sources.h"
#include "app/tabs.h"
#include "base/arena.h"
#include "base/message.h"
#include "panes/query_actions.h"
#include "panes/shared/grid.h"
#include "panes/shared/query_pane.h"
#include "panes/shared/results.h"
#include "vuzar/text/font.h"
#include "vuzar/theme/theme.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/bands.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/buttons.h"
#include "vuzar/widgets/document_tabs.h"
#include "vuzar/widgets/labels.h"
#include "vuzar/widgets/pictures.h"
#include "vuzar/widgets/scroll.h"
#include "vuzar/widgets/text_fields.h"
#include "vuzar/widgets/tooltips.h"
#include "zevod/result.h"

namespace vornel {

// ---- Result tab labels ---------------------------------------------------------------------------

std::string result_tab_label(const query_session_t& session, int64_t index) {
    const query_result_t& r = session.results[static_cast<size_t>(index)];
    if (r.result.kind == zevod::result_kind_t::ERROR) return r.cancelled ? "Cancelled" : "Error";
    if (r.statement_count >= 2) return base::message("% statements", r.statement_count);
    // Numbered by what ran: a tab that stands for several statements counts them all.
    int64_t number = 1;
    for (int64_t i = 0; i < index; i++) number += session.results[static_cast<size_t>(i)].statement_count;
    if (r.result.kind == zevod::result_kind_t::OK) return base::message("Result %", number);
    return base::message("Result % (%)", number, r.result.row_count);
}

// ---- Times -----------------------------------------------------------------------------------

std::string format_milliseconds(double ms) {
    if (ms < 1) return "<1 ms";
    // Half up: printf would round 12.5 to the even 12.
    const double whole = std::floor(ms + 0.5);
    if (ms < 1000) return base::message("% ms", static_cast<int64_t>(whole));
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", ms / 1000);
    std::string seconds = text;
    if (seconds.size() > 2 && seconds.compare(seconds.size() - 2, 2, ".0") == 0) seconds.resize(seconds.size() - 2);
    return base::message("% s", seconds);
}

std::string format_elapsed_time(double seconds) {
    const int64_t n = static_cast<int64_t>(seconds);
    if (n < 60) return base::message("% s", n);
    char text[48];
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(n / 60), static_cast<long long>(n % 60));
    return text;
}

namespace {

vuzar::font_t* band_font() {
    return vuzar::font_ramp_styled(vuzar::font_theme_ui_spec(), 0.93f, vuzar::FONT_MEDIUM);
}

vuzar::font_t* ui_semibold() {
    return vuzar::font_ramp_styled(vuzar::font_theme_ui_spec(), 1, vuzar::FONT_SEMIBOLD);
}

vuzar::text_decl_t wrapped(vuzar::font_t* font) {
    vuzar::text_decl_t t;
    t.font = font;
    t.fit = vuzar::text_fit_t::LAYOUT;
    t.options.wrap = vuzar::text_wrap_t::WORDS;
    t.width = vuzar::boxel_grow();
    return t;
}

// One line taking the free width, shortened with the whole text as its tooltip.
void shrinking_line(vuzar::ui_t& ui, std::string_view id, std::string_view text, vuzar::font_t* font,
                    vuzar::text_tone_t tone, vuzar::text_align_t align, std::string_view script_name) {
    vuzar::text_decl_t t;
    t.font = font;
    t.options.wrap = vuzar::text_wrap_t::NONE;
    t.options.align = align;
    t.style.tone = tone;
    t.fit = vuzar::text_fit_t::SHORTEN;
    t.width = vuzar::boxel_grow();
    t.height = vuzar::boxel_fixed(font->line_height);
    t.script_name = script_name;
    vuzar::text_build(ui, vuzar::p_id(id), text, t);
}

void build_result_tabs(vuzar::ui_t& ui, query_session_t& session) {
    const int64_t count = result_tab_count(session);
    if (count == 0) {
        vuzar::text_decl_t t =
            vuzar::one_line_text(vuzar::font_ramp_styled(vuzar::font_theme_ui_spec(), 0.93f, vuzar::FONT_SEMIBOLD));
        t.style.tone = vuzar::text_tone_t::DIM;
        t.height = vuzar::boxel_fit();
        vuzar::label(ui, vuzar::p_id("qpane/results_title"), "Results", t);
        return;
    }
    const std::span<const vuzar::id_t> ids = result_tab_ids(count);
    const int64_t open = session.active_result < count ? session.active_result : -1;
    const std::span<const int64_t> built =
        vuzar::doc_tabs_begin(ui, vuzar::p_id("qpane/result_tabs"), ids, open, vuzar::boxel_fit(), "result_tabs");
    for (int64_t index : built) {
        vuzar::doc_tab_decl_t d;
        std::string label, name;
        if (index >= static_cast<int64_t>(session.results.size())) {
            label = base::message("+%", session.results_not_kept);
            name = "result_tabs/not_kept";
        } else {
            label = result_tab_label(session, index);
            name = base::message("result_tabs/%", index);
        }
        // The row reads its tabs' texts after this build: they live in the frame's storage.
        d.title = base::arena_text(label);
        d.open = index == session.active_result;
        d.font = band_font();
        d.closable = false;
        d.script_name = base::arena_text(name);
        vuzar::doc_tab(ui, ids[static_cast<size_t>(index)], d);
    }
    vuzar::doc_tabs_end(ui);
}

struct status_t {
    std::string text;
    bool load_more = false;
};

status_t result_status(query_session_t& session, const query_result_t* current) {
    status_t status;
    if (session.running) {
        status.text = base::message("Running · %", format_elapsed_time(vuzar::time_now() - session.started_at));
        return status;
    }
    if (current == nullptr) return status;
    const zevod::result_t& r = current->result;
    if (r.kind == zevod::result_kind_t::OK) {
        status.text = format_milliseconds(current->elapsed_ms);
    } else if (r.kind == zevod::result_kind_t::ROWS) {
        const int64_t n = r.row_count;
        const bool filtered = !current->filter.empty();
        const int64_t shown = filtered ? static_cast<int64_t>(current->visible_rows.size()) : n;
        std::string rows =
            filtered ? base::message("% of % rows", shown, n) : base::message("% row%", n, n == 1 ? "" : "s");
        // A filter counts only the rows at hand: it says so when the server holds more.
        if (r.has_more_rows) {
            rows = filtered ? base::message("% of the first % rows", shown, n) : base::message("First % rows", n);
            status.load_more = can_load_more_rows(session, *current);
        } else if (n < r.rows_received) {
            rows = filtered ? base::message("% of the first % of % rows", shown, n, r.rows_received)
                            : base::message("% of % rows", n, r.rows_received);
            status.load_more = can_load_more_rows(session, *current);
        }
        // A sort orders only the rows at hand: over a result not all loaded it says so, so that
        // its top row is never taken for the result's first.
        if (current->sort_column >= 0 && (r.has_more_rows || n < r.rows_received)) {
            const std::string sorted = filtered ? base::message("Sorted % of the % loaded rows", shown, n)
                                                : base::message("Sorted the % loaded rows", n);
            rows = r.has_more_rows ? base::message("% only", sorted) : base::message("% of %", sorted, r.rows_received);
        }
        status.text = base::message("% · %", rows, format_milliseconds(current->elapsed_ms));
        if (const std::string_view word = result_arranging_word(*current); !word.empty())
            status.text = base::message("% · %", word, status.text);
        if (r.rows_uncounted)
            status.text = base::message("% · the batch changed rows the server didn't count", status.text);
    }
    if (!status.text.empty() && !r.notices.empty())
        status.text = base::message("% · %", status.text, notice_line(r.notices));
    return status;
}

// Why Load more can't run now; empty when it can.
std::string_view load_more_refusal(const query_session_t& session) {
    const connection_session_t* connection = find_connection(session.connection_id);
    const bool own_link = session.link == tab_link_t::OPEN && session.link_connection_id == session.connection_id;
    if (connection == nullptr || (connection->state != connection_state_t::CONNECTED && !own_link))
        return "Not connected";
    if (tab_in_ending(session.tab_id)) return "Waiting for the transaction to end";
    return {};
}

void build_load_more(vuzar::ui_t& ui, const query_session_t& session) {
    const std::string_view refusal = load_more_refusal(session);
    const vuzar::id_t id = vuzar::p_id("qpane/load_more");
    vuzar::button_decl_t b;
    b.enabled = refusal.empty();
    b.font = band_font();
    b.height = 28;
    b.part_name = "load_more";
    b.control = vuzar::button_control(false);
    vuzar::button_base(ui, id, "Load more", b);
    vuzar::tooltip(ui, id, refusal.empty() ? base::message("Fetch % more rows", 500) : std::string(refusal), 320);
}

void build_filter_field(vuzar::ui_t& ui, const tab_t& tab, query_session_t& session, query_result_t& result) {
    const std::string owner = result_filter_id(tab, session);
    if (result_filter_owner != owner || result.filter != result_filter_applied) {
        result_filter_owner = owner;
        result_filter_applied = result.filter;
        vuzar::edit_set_text(result_filter_edit, result.filter);
    }
    static const vuzar::indent_rules_t no_rules;
    const vuzar::color_t theme_ink{0, 0, 0, -1};
    vuzar::text_field(ui, vuzar::p_id("qpane/filter"), result_filter_edit, false, {}, band_font(), {}, true, 0,
                      "Filter rows", vuzar::boxel_grow(90 * vuzar::ui_scale(), 200 * vuzar::ui_scale()), 28, "", "",
                      false, -1, false, false, true, theme_ink, false, {}, false, false, no_rules, {}, "filter");
}

void build_export_button(vuzar::ui_t& ui, const query_session_t& session, const query_result_t* current) {
    const bool enabled = current != nullptr && current->result.kind == zevod::result_kind_t::ROWS && !session.running &&
                         !current->visible_rows.empty();
    const vuzar::id_t id = vuzar::p_id("qpane/export");
    vuzar::button_decl_t b;
    b.enabled = enabled;
    b.font = band_font();
    b.height = 28;
    b.icon = "export";
    b.part_name = "export";
    b.control = vuzar::button_control(false);
    vuzar::button_base(ui, id, "Export", b);
    vuzar::tooltip(ui, id, "Export the rows shown as CSV, TSV or JSON", 320);
}

}  // namespace

// ---- The bodies ------------------------------------------------------------------------------

void build_centered_query_message(vuzar::ui_t& ui, std::string_view text) {
    query_content_begin(ui, 0);
    shrinking_line(ui, "qpane/message", text, vuzar::font_ui(false), vuzar::text_tone_t::DIM,
                   vuzar::text_align_t::CENTRE, "query_message");
    vuzar::box_end(ui);
}

void build_empty_query_hint(vuzar::ui_t& ui) {
    query_content_begin(ui, 10);
    vuzar::label(ui, vuzar::p_id("qpane/hint"), "Run a query to see results", vuzar::one_line_text(ui_semibold()));
    vuzar::box_decl_t row;
    row.gap = 6;
    row.align_y = vuzar::boxel_align_t::CENTRE;
    vuzar::box_begin(ui, vuzar::p_id("qpane/hint_keys"), row);
    const vuzar::color_t none{};
    vuzar::tag(ui, vuzar::p_id("qpane/hint_ctrl"), "Ctrl", none, false, vuzar::font_smaller(false));
    vuzar::tag(ui, vuzar::p_id("qpane/hint_enter"), "Enter", none, false, vuzar::font_smaller(false));
    vuzar::text_decl_t t = vuzar::one_line_text(vuzar::font_small(false));
    t.style.tone = vuzar::text_tone_t::DIM;
    vuzar::label(ui, vuzar::p_id("qpane/hint_text"), "runs the statement at the caret, or the selection", t);
    vuzar::box_end(ui);
    vuzar::box_end(ui);
}

std::string query_message_headline(const query_result_t& result) {
    const zevod::result_t& r = result.result;
    const std::string rows = base::message("% row% affected%", r.affected_rows, r.affected_rows == 1 ? "" : "s",
                                           r.rows_uncounted ? ", and more the server didn't count" : "");
    if (result.statement_count < 2) {
        if (!r.message.empty()) return r.message;
        if (r.count_unknown) return "Done: the server didn't say how many rows";
        return rows;
    }
    std::string headline = base::message("% statements ran", result.statement_count);
    if (r.count_unknown) {
        if (r.rows_uncounted) headline = base::message("% · the server didn't say how many rows", headline);
    } else if (r.affected_rows != 0 || r.rows_uncounted) {
        headline = base::message("% · %", headline, rows);
    }
    if (r.warning_count != 0)
        headline = base::message("% · % warning%", headline, r.warning_count, r.warning_count == 1 ? "" : "s");
    return headline;
}

std::string statement_line(std::string_view sql) {
    const size_t feed = sql.find('\n');
    std::string_view line = sql.substr(0, feed);
    if (line.ends_with('\r')) line.remove_suffix(1);
    std::string shown = cut_text(line, 200, "…");
    if (shown.size() == line.size() && feed != std::string_view::npos) shown += "…";
    return shown;
}

void build_query_message(vuzar::ui_t& ui, query_result_t& result) {
    vuzar::scroll_decl_t area;
    area.width = vuzar::boxel_grow();
    area.height = vuzar::boxel_grow();
    area.padding = {16, 16, 16, 16};
    area.gap = 8;
    vuzar::scroll_begin(ui, vuzar::p_id("qpane/content"), result.scroll, area);
    vuzar::box_decl_t row;
    row.width = vuzar::boxel_grow();
    row.gap = 8;
    vuzar::box_begin(ui, vuzar::p_id("qpane/message_row"), row);
    vuzar::font_t* headline_font = ui_semibold();
    vuzar::icon_box_colored(ui, vuzar::p_id("qpane/message_icon"), "check",
                            headline_font->line_height / vuzar::ui_scale(), vornel_colors().ok);
    vuzar::text_decl_t headline = wrapped(headline_font);
    headline.script_name = "query_message";
    vuzar::label(ui, vuzar::p_id("qpane/message"), query_message_headline(result), headline);
    vuzar::box_end(ui);
    if (!result.result.notices.empty()) {
        vuzar::text_decl_t t = wrapped(vuzar::font_mono_small(false));
        t.style.tone = vuzar::text_tone_t::DIM;
        vuzar::label(ui, vuzar::p_id("qpane/notices"), result.result.notices, t);
    }
    vuzar::text_decl_t sql = wrapped(vuzar::font_mono_small(false));
    sql.style.tone = vuzar::text_tone_t::HINT;
    vuzar::label(ui, vuzar::p_id("qpane/sql"), statement_line(result.sql), sql);
    vuzar::scroll_end(ui);
}

void build_query_error(vuzar::ui_t& ui, query_result_t& result) {
    vuzar::scroll_decl_t area;
    area.width = vuzar::boxel_grow();
    area.height = vuzar::boxel_grow();
    area.padding = {14, 14, 14, 14};
    vuzar::scroll_begin(ui, vuzar::p_id("qpane/content"), result.scroll, area);
    const float s = vuzar::ui_scale();
    // A run the user cancelled did what was asked: it gets the neutral ink, not the alarm.
    const vuzar::color_t ink = result.cancelled ? vuzar::frame_colors().text_dim : vuzar::frame_colors().danger;
    vuzar::box_decl_t box;
    box.direction = vuzar::boxel_direction_t::TOP_TO_BOTTOM;
    box.width = vuzar::boxel_grow();
    box.gap = 6;
    box.padding = {14, 14, 12, 12};
    vuzar::box_begin(ui, vuzar::p_id("qpane/error"), box);
    vuzar::set_look(ui, vuzar::look_of({ink.r, ink.g, ink.b, ink.a * 0.09f}, {ink.r, ink.g, ink.b, ink.a * 0.35f},
                                       {9 * s, 9 * s, 9 * s, 9 * s}, {1 * s, 1 * s, 1 * s, 1 * s}));
    vuzar::text_decl_t title = wrapped(ui_semibold());
    title.style.color = ink;
    vuzar::label(ui, vuzar::p_id("qpane/error_title"), result.cancelled ? "Cancelled" : "Query failed", title);
    vuzar::text_decl_t error = wrapped(vuzar::font_mono_small(false));
    error.script_name = "query_error";
    vuzar::label(ui, vuzar::p_id("qpane/error_text"), result.result.error, error);
    if (!result.sql.empty()) {
        vuzar::text_decl_t sql = wrapped(vuzar::font_mono_small(false));
        sql.style.tone = vuzar::text_tone_t::HINT;
        vuzar::label(ui, vuzar::p_id("qpane/error_sql"), statement_line(result.sql), sql);
    }
    vuzar::box_end(ui);
    vuzar::scroll_end(ui);
}

// ---- The results area ------------------------------------------------------------------------

void build_query_results(vuzar::ui_t& ui, tab_t& tab, query_session_t& session) {
    vuzar::box_decl_t all;
    all.direction = vuzar::boxel_direction_t::TOP_TO_BOTTOM;
    all.width = vuzar::boxel_grow();
    all.height = vuzar::boxel_grow();
    vuzar::box_begin(ui, vuzar::p_id("qpane/results"), all);
    vuzar::set_look(ui, vuzar::look_of(vornel_colors().canvas));

    clamp_active_result(session);
    query_result_t* current = current_result(session);
    vuzar::band_decl_t band;
    band.height = 40;
    band.gap = 8;
    band.align_y = vuzar::boxel_align_t::CENTRE;
    band.padding = {12, 10, 0, 0};
    band.fill = vuzar::frame_colors().panel_bg;
    band.bottom_line = true;
    vuzar::band_begin(ui, vuzar::p_id("qpane/results_band"), band);
    build_result_tabs(ui, session);
    const status_t status = result_status(session, current);
    if (status.text.empty()) {
        vuzar::spacer(ui, vuzar::p_id("qpane/meta"));
    } else {
        shrinking_line(ui, "qpane/meta", status.text, vuzar::font_small(false), vuzar::text_tone_t::DIM,
                       vuzar::text_align_t::RIGHT, "meta");
    }
    if (status.load_more && !session.running) build_load_more(ui, session);
    if (current != nullptr && current->result.kind == zevod::result_kind_t::ROWS && current->result.row_count > 0)
        build_filter_field(ui, tab, session, *current);
    build_export_button(ui, session, current);
    vuzar::band_end(ui);

    if (session.running) {
        build_centered_query_message(ui, base::message("%…", query_status(session)));
    } else if (current == nullptr && session.results_not_kept != 0) {
        build_centered_query_message(ui, results_not_kept_text(session));
    } else if (current == nullptr) {
        build_empty_query_hint(ui);
    } else if (current->result.kind == zevod::result_kind_t::OK) {
        build_query_message(ui, *current);
    } else if (current->result.kind == zevod::result_kind_t::ERROR) {
        build_query_error(ui, *current);
    } else if (current->result.row_count > 0) {
        build_grid(ui, result_grid_id(tab, session), *current, session);
    } else {
        build_centered_query_message(ui, "Query returned no rows");
    }
    vuzar::box_end(ui);
}

void use_results_area() {
    use_result_arranging();
    use_results_grid();
    query_pane_parts.build_results = build_query_results;
}

}  // namespace vornel
