// The Activity pane: its state, the record filter, the row texts and heights, and the pane's
// update and build. The status bar is in status_bar.cpp. See activity.h.
//
// Index:
//   State .......... activity_pane, the ids update and build share
//   Texts .......... previews, labels, the result text, the time, the record context
//   Filter ......... p_activity_listed, activity_connections
//   Update ......... update_activity
//   Build .......... build_activity, activity_row_height, build_activity_row
#include "panes/activity/activity.h"

#include <algorithm>
#include <cfloat>
#include <ctime>

#include "app/activity.h"
#include "app/cache.h"
#include "app/connection_store.h"
#include "app/settings.h"
#include "app/sources.h"
#include "app/tabs.h"
#include "base/message.h"
#include "vuzar/input/input.h"
#include "vuzar/text/font.h"
#include "vuzar/text/lines.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/buttons.h"
#include "vuzar/widgets/choice_bars.h"
#include "vuzar/widgets/dropdown.h"
#include "vuzar/widgets/labels.h"
#include "vuzar/widgets/lists.h"
#include "vuzar/widgets/rows.h"
#include "vuzar/widgets/splitters.h"
#include "vuzar/widgets/toggles.h"
#include "vuzar/widgets/tooltips.h"

namespace vornel {

//============================================================================================
// State
//============================================================================================

activity_pane_t activity_pane;

void reset_activity_pane() {
    activity_pane = {};
}

namespace activity_ids {
// Shared by update and build (and the status bar's clicks, read by update_activity).
vuzar::id_t status_box() {
    return vuzar::p_id("status/activity");
}
vuzar::id_t dismiss() {
    return vuzar::p_id("status/dismiss");
}
vuzar::id_t close() {
    return vuzar::p_id("activity/close");
}
vuzar::id_t scope() {
    return vuzar::p_id("activity/scope");
}
vuzar::id_t connection() {
    return vuzar::p_id("activity/connection");
}
vuzar::id_t list() {
    return vuzar::p_id("activity/list");
}
// A row's id follows its record, not its place in the list.
vuzar::id_t row(int64_t record_id) {
    return vuzar::id_mix(vuzar::p_id("activity/row"), record_id);
}
}  // namespace activity_ids

namespace {

constexpr float TIME_WIDTH = 60;
constexpr float ROW_PAD_X = 8;
constexpr float ROW_PAD_Y = 4;
constexpr float ROW_LEAST = 28;
constexpr float ROW_BAR_ROOM = 12;
constexpr int64_t PREVIEW_BYTES = 512;

const tab_t* active_open_tab() {
    if (active_tab < 0 || active_tab >= static_cast<int64_t>(open_tabs.size())) return nullptr;
    return &open_tabs[static_cast<size_t>(active_tab)];
}

bool p_expanded(int64_t id) {
    const std::vector<int64_t>& ids = activity_pane.expanded_ids;
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

vuzar::scroll_t& row_scroll(int64_t id) {
    std::unique_ptr<vuzar::scroll_t>& slot = activity_pane.row_scrolls[id];
    if (!slot) slot = std::make_unique<vuzar::scroll_t>();
    return *slot;
}

// A record's start is kept on the saved-time wall clock; the calendar wants Unix seconds.
std::tm local_time(int64_t wall) {
    const std::time_t t = static_cast<std::time_t>(wall + SAVED_TIME_EPOCH_UNIX);
    std::tm local{};
    localtime_r(&t, &local);
    return local;
}

// The one-line width and the lines' height of a text measured with no width limit.
vuzar::text_size_t measure_lines(vuzar::ui_t& ui, vuzar::font_t* font, std::string_view text) {
    vuzar::text_options_t options;
    options.wrap = vuzar::text_wrap_t::NEWLINES;
    return vuzar::measure_text_wrapped(ui.layout, font, text, FLT_MAX, options);
}

}  // namespace

//============================================================================================
// Texts
//============================================================================================

std::string activity_preview(std::string_view text, bool whole) {
    if (whole) return std::string(text);
    const int64_t limit = std::min<int64_t>(static_cast<int64_t>(text.size()), PREVIEW_BYTES);
    int64_t cut = limit;
    int64_t feeds = 0;
    for (int64_t i = 0; i < limit; i++) {
        if (text[static_cast<size_t>(i)] != '\n') continue;
        if (++feeds == 3) {
            cut = i;
            break;
        }
    }
    if (cut >= static_cast<int64_t>(text.size())) return std::string(text);
    return cut_text(text, cut, "\n…");
}

std::string activity_entry_text(const activity_record_t& record, bool expanded) {
    return activity_preview(record.sql.empty() ? record.action : record.sql, expanded);
}

vuzar::font_t* activity_entry_font(const activity_record_t& record) {
    if (!record.sql.empty()) return vuzar::font_mono_small(false);
    return vuzar::font_variant(vuzar::font_small(false), vuzar::FONT_ITALIC, false);
}

std::string_view activity_state_label(const activity_record_t& record) {
    if (!p_activity_finished(record.status) && record.cancel_requested) return "Cancelling";
    return activity_status_label(record.status);
}

std::string activity_result_text(const activity_record_t& record, double now) {
    double ms = p_activity_finished(record.status) ? record.elapsed_ms : (now - record.started_at) * 1000;
    if (!(ms > 0)) ms = 0;
    std::string text = base::message("% · % ms", activity_state_label(record), static_cast<int64_t>(ms));
    const bool counted = record.kind == zevod::request_kind_t::QUERY || record.kind == zevod::request_kind_t::SCRIPT;
    if (record.status == activity_status_t::COMPLETED && counted && record.rows != -1)
        text = base::message("% · % row%", text, record.rows, record.rows == 1 ? "" : "s");
    return text;
}

std::string activity_time_text(const activity_record_t& record) {
    const std::tm t = local_time(record.started_wall);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

std::string activity_record_context(const activity_record_t& record) {
    return base::message(
        "% · % · % · %", record.connection_name, record.place, record.database,
        record.tab_name.empty() ? std::string_view("Connection activity") : std::string_view(record.tab_name));
}

//============================================================================================
// Filter
//============================================================================================

bool p_activity_listed(const activity_record_t& record, const tab_t* active) {
    if (record.background && !activity_pane.show_background) return false;
    switch (activity_pane.scope) {
        case activity_scope_t::THIS_TAB:
            return active != nullptr && !active->id.empty() && active->id == record.tab_id;
        case activity_scope_t::THIS_CONNECTION:
            return !activity_pane.scope_connection.empty() && activity_pane.scope_connection == record.connection_id;
        case activity_scope_t::ALL_CONNECTIONS:
            return true;
    }
    return false;
}

activity_connections_t activity_connections() {
    activity_connections_t choices;
    for (const std::unique_ptr<connection_session_t>& connection : connection_sessions) {
        choices.ids.push_back(connection->id);
        choices.labels.push_back(
            base::message("% · %", connection->name, connection_place(connection->engine, connection->target)));
    }
    for (auto it = activity_records.rbegin(); it != activity_records.rend(); ++it) {
        const activity_record_t& record = **it;
        if (std::find(choices.ids.begin(), choices.ids.end(), record.connection_id) != choices.ids.end()) continue;
        choices.ids.push_back(record.connection_id);
        choices.labels.push_back(base::message("% · % (removed)", record.connection_name, record.place));
    }
    return choices;
}

//============================================================================================
// Update
//============================================================================================

namespace {

// Every record has its row scroll and no scroll outlives its record; only when the list moved.
void sync_row_scrolls() {
    const int64_t count = static_cast<int64_t>(activity_records.size());
    if (next_activity_id == activity_pane.synced_next_id && count == activity_pane.synced_count) return;
    std::unordered_map<int64_t, std::unique_ptr<vuzar::scroll_t>> kept;
    for (const std::unique_ptr<activity_record_t>& record : activity_records) {
        auto found = activity_pane.row_scrolls.find(record->id);
        kept[record->id] =
            found != activity_pane.row_scrolls.end() ? std::move(found->second) : std::make_unique<vuzar::scroll_t>();
    }
    activity_pane.row_scrolls = std::move(kept);
    activity_pane.synced_next_id = next_activity_id;
    activity_pane.synced_count = count;
}

}  // namespace

void update_activity(vuzar::ui_t& ui) {
    const vuzar::input_t& input = ui.input;
    if (vuzar::p_clicked(input, activity_ids::status_box())) settings.activity = !settings.activity;
    if (active_tab >= 0 && active_tab < static_cast<int64_t>(open_tabs.size()) &&
        vuzar::p_clicked(input, activity_ids::dismiss())) {
        tab_t& tab = open_tabs[static_cast<size_t>(active_tab)];
        tab.seen_activity_id = tab.activity_id;
    }
    if (!settings.activity) return;

    sync_row_scrolls();
    if (vuzar::p_clicked(input, activity_ids::close())) settings.activity = false;

    if (const vuzar::report_t* pick = vuzar::p_report(input, activity_ids::scope(), 2)) {
        const int64_t v = pick->value;
        activity_pane.scope = static_cast<activity_scope_t>(v < 1 ? 0 : std::min<int64_t>(v, 2));
        activity_pane.list_scroll.position = {0, 0};
        if (v == 1) {
            const tab_t* tab = active_open_tab();
            const connection_session_t* connection = tab ? tab_connection(*tab) : nullptr;
            std::string id =
                connection ? connection->id
                : tab      ? (tab->document.kind == tab_kind_t::DEFINITION ? tab->document.origin_source : tab->source)
                           : std::string();
            if (id.empty()) {
                activity_connections_t choices = activity_connections();
                if (!choices.ids.empty()) id = choices.ids.front();
            }
            activity_pane.scope_connection = id;
        }
    }
    if (const vuzar::report_t* pick = vuzar::p_report(input, activity_ids::connection(), 2)) {
        activity_connections_t choices = activity_connections();
        if (pick->value >= 0 && pick->value < static_cast<int64_t>(choices.ids.size())) {
            activity_pane.scope_connection = choices.ids[static_cast<size_t>(pick->value)];
            activity_pane.list_scroll.position = {0, 0};
        }
    }
    for (const std::unique_ptr<activity_record_t>& record : activity_records) {
        if (!vuzar::p_report(input, activity_ids::row(record->id), 4)) continue;
        std::vector<int64_t>& ids = activity_pane.expanded_ids;
        auto found = std::find(ids.begin(), ids.end(), record->id);
        if (found != ids.end())
            ids.erase(found);
        else
            ids.push_back(record->id);
    }
}

//============================================================================================
// Build
//============================================================================================

float activity_row_height(vuzar::ui_t& ui, const activity_record_t& record, float width) {
    const float s = vuzar::ui_scale();
    const bool expanded = p_expanded(record.id);
    const float result_width =
        vuzar::font_measure(vuzar::font_smallest(false), activity_result_text(record, vuzar::time_now()), 0, 0);
    const float text_width = std::max(1.0f, width - TIME_WIDTH * s - 2 * ROW_PAD_X * s - result_width);
    const vuzar::text_size_t entry =
        measure_lines(ui, activity_entry_font(record), activity_entry_text(record, expanded));
    float height = ROW_PAD_Y * 2 * s + entry.height;
    float widest = entry.width;
    if (!record.error.empty()) {
        const vuzar::text_size_t error =
            measure_lines(ui, vuzar::font_mono_small(false), activity_preview(record.error, expanded));
        height += 3 * s + error.height;
        widest = std::max(widest, error.width);
    }
    if (text_width < widest) height += ROW_BAR_ROOM * s;
    return std::max(ROW_LEAST * s, height);
}

void build_activity_row(vuzar::ui_t& ui, const activity_record_t& record, float height) {
    const float s = vuzar::ui_scale();
    const bool expanded = p_expanded(record.id);
    const vuzar::id_t id = activity_ids::row(record.id);
    vuzar::row_decl_t decl;
    decl.selected = expanded;
    decl.width = vuzar::boxel_grow();
    decl.padding = {ROW_PAD_X, ROW_PAD_X, ROW_PAD_Y, ROW_PAD_Y};
    decl.gap = 8;
    const std::string name = base::message("activity/%", record.id);
    decl.part_name = name;
    vuzar::row_begin(ui, id, vuzar::boxel_fixed(height), decl);

    // Time.
    const std::string time = activity_time_text(record);
    vuzar::text_decl_t t;
    t.font = vuzar::font_smallest(false);
    t.options.wrap = vuzar::text_wrap_t::NONE;
    t.style.tone = vuzar::text_tone_t::HINT;
    t.fit = vuzar::text_fit_t::CLIP;
    t.width = vuzar::boxel_fixed(TIME_WIDTH * s);
    t.height = vuzar::boxel_fixed(t.font->line_height);
    vuzar::label(ui, vuzar::p_child_id(id, 1), time, t);

    // The texts, scrolling sideways when wider than their column.
    vuzar::scroll_decl_t area;
    area.width = vuzar::boxel_grow();
    area.height = vuzar::boxel_fixed(std::max(0.0f, height - 8 * s));
    area.horizontal = true;
    area.vertical = false;
    area.gap = 3;
    vuzar::scroll_begin(ui, vuzar::p_child_id(id, 2), row_scroll(record.id), area);
    vuzar::text_decl_t entry;
    entry.font = activity_entry_font(record);
    entry.options.wrap = vuzar::text_wrap_t::NEWLINES;
    entry.fit = vuzar::text_fit_t::LAYOUT;
    entry.width = vuzar::boxel_fit();
    vuzar::label(ui, vuzar::p_child_id(id, 3), activity_entry_text(record, expanded), entry);
    if (!record.error.empty()) {
        vuzar::text_decl_t error = entry;
        error.font = vuzar::font_mono_small(false);
        error.style.color = vuzar::frame_colors().danger;
        vuzar::label(ui, vuzar::p_child_id(id, 4), activity_preview(record.error, expanded), error);
    }
    vuzar::scroll_end(ui);

    // State, time and rows.
    vuzar::text_decl_t result = vuzar::one_line_text(vuzar::font_smallest(false));
    result.height = vuzar::boxel_fit();
    const bool failed = record.status == activity_status_t::FAILED || record.status == activity_status_t::INTERRUPTED;
    if (failed)
        result.style.color = vuzar::frame_colors().danger;
    else
        result.style.tone = vuzar::text_tone_t::DIM;
    vuzar::label(ui, vuzar::p_child_id(id, 5), activity_result_text(record, vuzar::time_now()), result);

    const std::tm day = local_time(record.started_wall);
    char date[32];
    std::snprintf(date, sizeof date, "%d-%02d-%02d", day.tm_year + 1900, day.tm_mon + 1, day.tm_mday);
    const std::string tip = base::message("% % · %\nClick to % details", date, time, activity_record_context(record),
                                          expanded ? "hide" : "show");
    vuzar::tooltip(ui, id, tip, 320);
    vuzar::row_end(ui);
}

namespace {

void build_activity_header(vuzar::ui_t& ui) {
    vuzar::box_decl_t header;
    header.width = vuzar::boxel_grow();
    header.padding = {6, 6, 6, 6};
    header.gap = 8;
    header.align_y = vuzar::boxel_align_t::CENTRE;
    vuzar::box_begin(ui, vuzar::p_id("activity/header"), header);

    vuzar::wrap_row_decl_t wrap;
    wrap.width = vuzar::boxel_grow();
    wrap.item_gap = 8;
    wrap.line_gap = 4;
    wrap.align_y = vuzar::boxel_align_t::CENTRE;
    vuzar::wrap_row_begin(ui, vuzar::p_id("activity/header_row"), wrap);
    const std::string_view scopes[] = {"This tab", "This connection", "All connections"};
    vuzar::choice_bar(ui, activity_ids::scope(), scopes, static_cast<int64_t>(activity_pane.scope), true, false, true,
                      "activity_scope", vuzar::font_small(false), 24);
    if (activity_pane.scope == activity_scope_t::THIS_CONNECTION) {
        const activity_connections_t choices = activity_connections();
        int64_t chosen = -1;
        for (size_t i = 0; i < choices.ids.size(); i++)
            if (choices.ids[i] == activity_pane.scope_connection) chosen = static_cast<int64_t>(i);
        std::vector<std::string_view> labels(choices.labels.begin(), choices.labels.end());
        vuzar::dropdown_decl_t decl;
        decl.placeholder = "Choose a connection";
        decl.font = vuzar::font_small(false);
        decl.width = vuzar::boxel_fixed(190 * vuzar::ui_scale());
        decl.height = 24;
        decl.name = "activity_connection";
        vuzar::dropdown(ui, activity_ids::connection(), labels, chosen, decl);
    }
    vuzar::toggle(ui, vuzar::p_id("activity/reads"), "Background reads", &activity_pane.show_background, true,
                  vuzar::font_small(false), true, "activity_reads");
    vuzar::wrap_row_end(ui);

    vuzar::icon_button(ui, activity_ids::close(), "close", "×", true, false, 20, nullptr, false, "activity_close");
    vuzar::tooltip(ui, activity_ids::close(), "Hide Activity", 320);
    vuzar::box_end(ui);
}

// The width rows get: the list's visible width in the last layout, less its bar's room and 24.
float activity_row_width() {
    const vuzar::scroll_t& scroll = activity_pane.list_scroll;
    const vuzar::rect_t overlap = vuzar::rect_overlap(scroll.rect, scroll.fixed_clip);
    float width = overlap.w > 0 && overlap.h > 0 ? overlap.x + overlap.w - scroll.rect.x : scroll.rect.w;
    if (scroll.scrollbar_room) {
        const float bar = vuzar::frame_style().scrollbar_width;
        width -= bar > 0 ? bar : 10;
    }
    return std::max(1.0f, width - 24 * vuzar::ui_scale());
}

}  // namespace

void build_activity(vuzar::ui_t& ui) {
    if (!settings.activity) return;
    const float s = vuzar::ui_scale();

    // The pane lies below the divider: dragging up makes it taller, in unscaled units.
    vuzar::splitter(ui, vuzar::p_id("activity/split"), &settings.activity_height, 100, 600, true, true, 0,
                    "activity_split");

    vuzar::box_decl_t pane;
    pane.direction = vuzar::boxel_direction_t::TOP_TO_BOTTOM;
    pane.width = vuzar::boxel_grow();
    pane.height = vuzar::boxel_fixed(settings.activity_height * s);
    vuzar::box_begin(ui, vuzar::p_id("activity/pane"), pane, vuzar::frame_colors().panel_bg);
    build_activity_header(ui);

    const tab_t* tab = active_open_tab();
    std::vector<const activity_record_t*> rows;
    for (auto it = activity_records.rbegin(); it != activity_records.rend(); ++it)
        if (p_activity_listed(**it, tab)) rows.push_back(it->get());

    const float width = activity_row_width();
    std::vector<float> tops(rows.size() + 1, 0);
    for (size_t i = 0; i < rows.size(); i++) tops[i + 1] = tops[i] + activity_row_height(ui, *rows[i], width);

    const vuzar::list_range_t range =
        vuzar::list_begin(ui, activity_ids::list(), activity_pane.list_scroll, static_cast<int64_t>(rows.size()), 0,
                          vuzar::boxel_grow(), vuzar::boxel_grow(), tops, false, false, "activity_list");
    for (int64_t r = range.first; r <= range.last; r++) {
        const size_t i = static_cast<size_t>(r);
        build_activity_row(ui, *rows[i], tops[i + 1] - tops[i]);
    }
    if (rows.empty()) {
        const std::string_view message = activity_pane.scope == activity_scope_t::THIS_TAB && tab == nullptr
                                             ? "Open a tab or choose All connections to see activity."
                                         : activity_pane.show_background
                                             ? "No activity yet."
                                             : "No activity yet. Background reads are hidden.";
        vuzar::text_decl_t t;
        t.font = vuzar::font_small(false);
        t.style.tone = vuzar::text_tone_t::HINT;
        t.script_name = "activity_empty";
        t.width = vuzar::boxel_grow();
        t.fit = vuzar::text_fit_t::LAYOUT;
        vuzar::box_decl_t pad;
        pad.width = vuzar::boxel_grow();
        pad.padding = {12, 12, 8, 8};
        vuzar::box_begin(ui, vuzar::p_id("activity/empty_box"), pad);
        vuzar::label(ui, vuzar::p_id("activity/empty"), message, t);
        vuzar::box_end(ui);
    }
    vuzar::list_end(ui);
    vuzar::box_end(ui);
}

}  // namespace vornel
