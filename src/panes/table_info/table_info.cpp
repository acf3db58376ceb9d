// The Table info dialog (see table_info.h).
//
// Index: state and texts / requests and replies / input / layout / seams.
#include "panes/table_info/table_info.h"

#include <algorithm>
#include <utility>

#include "app/activity.h"
#include "app/app_side_replies.h"
#include "app/command_hooks.h"
#include "app/problems.h"
#include "app/queries.h"
#include "app/sources.h"
#include "app/startup.h"
#include "base/arena.h"
#include "base/message.h"
#include "panes/shell/shell.h"
#include "panes/sources/source_commands.h"
#include "panes/sources/sources.h"
#include "vuzar/input/commands.h"
#include "vuzar/input/input.h"
#include "vuzar/platform/platform.h"
#include "vuzar/text/font.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/buttons.h"
#include "vuzar/widgets/choice_bars.h"
#include "vuzar/widgets/labels.h"
#include "vuzar/widgets/lists.h"
#include "vuzar/widgets/plain_dialogs.h"
#include "vuzar/widgets/rows.h"
#include "zevod/catalog_read.h"
#include "zevod/worker.h"

namespace vornel {

table_info_t table_info_state;

namespace {

using zevod::result_kind_t;

constexpr std::string_view SECTION_NAMES[TABLE_INFO_SECTIONS] = {"Columns", "Indexes", "Constraints"};
constexpr float ROW_HEIGHT = 34;

vuzar::id_t dialog_id() {
    return vuzar::p_id("table_info");
}
vuzar::id_t section_bar_id() {
    return vuzar::p_id("table_info/section");
}
vuzar::id_t list_id() {
    return vuzar::p_id("table_info/list");
}
vuzar::id_t refresh_id() {
    return vuzar::p_id("table_info/refresh");
}
vuzar::id_t copy_id() {
    return vuzar::p_id("table_info/copy");
}
vuzar::id_t done_id() {
    return vuzar::p_id("table_info/done");
}

bool p_pending(const table_info_t& state, int64_t section) {
    return state.request_ids[section] != 0;
}

bool p_any_pending(const table_info_t& state) {
    for (int64_t s = 0; s < TABLE_INFO_SECTIONS; s++)
        if (p_pending(state, s)) return true;
    return false;
}

bool p_connected(const connection_session_t* connection) {
    return connection != nullptr && connection->state == connection_state_t::CONNECTED;
}

void reset_scroll(vuzar::scroll_t& scroll) {
    scroll = vuzar::scroll_t{};
}

}  // namespace

std::string_view table_info_section_name(int64_t section) {
    return section >= 0 && section < TABLE_INFO_SECTIONS ? SECTION_NAMES[section] : std::string_view();
}

std::string table_info_copy_text(const zevod::result_t& result, int64_t row) {
    std::string text;
    for (size_t c = 0; c < result.columns.size(); c++) {
        const zevod::cell_value_t cell = zevod::read_result_cell(result, row, static_cast<int64_t>(c));
        text += base::message("%: %\n", result.columns[c].name, cell.is_null ? std::string_view("NULL") : cell.text);
    }
    return text;
}

std::string table_info_row_label(const zevod::result_t& result, int64_t row) {
    if (result.columns.empty()) return {};
    const std::string_view first = zevod::read_result_cell(result, row, 0).text;
    const int64_t column = zevod::result_column_index(result, "Column");
    if (column >= 0) {
        const std::string_view about = zevod::read_result_cell(result, row, column).text;
        if (!about.empty() && about != first) return base::message("% · %", first, about);
    }
    return std::string(first);
}

void table_info_destroy(table_info_t& state) {
    state.connection_id.clear();
    state.connection_id.shrink_to_fit();
    state.database.clear();
    state.database.shrink_to_fit();
    state.table.clear();
    state.table.shrink_to_fit();
    for (int64_t s = 0; s < TABLE_INFO_SECTIONS; s++) {
        state.request_ids[s] = 0;
        zevod::free_result(state.results[s]);
    }
}

//============================================================================================
// Requests and replies
//============================================================================================

void open_table_info(std::string_view connection_id, std::string_view database, std::string_view table) {
    open_table_info(app_ui(), connection_id, database, table);
}

void open_table_info(vuzar::ui_t& ui, std::string_view connection_id, std::string_view database,
                     std::string_view table) {
    table_info_t& state = table_info_state;
    table_info_destroy(state);
    state.connection_id = std::string(connection_id);
    state.database = std::string(database);
    state.table = std::string(table);
    state.section = static_cast<int64_t>(table_info_section_t::COLUMNS);
    std::fill(std::begin(state.selected_rows), std::end(state.selected_rows), 0);
    reset_scroll(state.list_scroll);
    reset_scroll(state.details_scroll);
    refresh_table_info();
    vuzar::dialog_open(ui, dialog_id(), state.dialog, 0);
}

void refresh_table_info() {
    table_info_t& state = table_info_state;
    connection_session_t* connection = find_connection(state.connection_id);
    for (int64_t s = 0; s < TABLE_INFO_SECTIONS; s++) {
        state.selected_rows[s] = 0;
        state.request_ids[s] = 0;
        zevod::free_result(state.results[s]);
    }
    reset_scroll(state.list_scroll);
    reset_scroll(state.details_scroll);
    if (!p_connected(connection)) {
        for (zevod::result_t& result : state.results) zevod::set_result_error(result, 0, TABLE_INFO_NOT_CONNECTED);
        return;
    }
    state.version = zevod::connection_version(connection->worker);
    submit_activity(connection->worker, connection_origin(*connection), zevod::request_kind_t::LIST_DATABASES, {}, 0,
                    {}, {}, {}, true, false, activity_target_t::CONNECTION);
    activity_request_t request;
    request.database = state.database;
    for (int64_t s = 0; s < TABLE_INFO_SECTIONS; s++) {
        state.request_ids[s] = next_app_request_id();
        const std::string sql = zevod::table_info_sql(connection->engine, state.database, state.table, s);
        const std::string label = base::message("Table info · % · %", state.table, table_info_section_name(s));
        submit_activity(connection->worker, connection_origin(*connection), zevod::request_kind_t::QUERY, sql,
                        state.request_ids[s], request, {}, label, false, false, activity_target_t::CATALOG);
    }
}

bool take_table_info_reply(const connection_session_t& connection, zevod::reply_t& reply) {
    if (reply.request_id >= 0) return false;
    table_info_t& state = table_info_state;
    if (connection.id != state.connection_id || reply.connection_version != state.version) return true;
    int64_t section = -1;
    for (int64_t s = 0; s < TABLE_INFO_SECTIONS; s++)
        if (state.request_ids[s] == reply.request_id) section = s;
    if (section < 0) return true;

    state.request_ids[section] = 0;
    zevod::free_result(state.results[section]);
    if (!reply.ok && reply.result.kind != result_kind_t::ERROR) {
        const zevod::result_t& failed = reporting_result(reply);
        const int64_t code = failed.error_code;
        // A copy: the failed result may be the main one, which set_result_error rewrites.
        const std::string text = failed.kind == result_kind_t::ERROR ? failed.error : reply.error;
        zevod::set_result_error(reply.result, code, text);
    }
    state.results[section] = std::move(reply.result);
    reply.result = zevod::result_t{};
    return true;
}

//============================================================================================
// Input
//============================================================================================

void notice_table_info_connection() {
    table_info_t& state = table_info_state;
    const connection_session_t* connection = find_connection(state.connection_id);
    const bool same = p_connected(connection) && zevod::connection_version(connection->worker) == state.version;
    if (same) return;
    for (int64_t s = 0; s < TABLE_INFO_SECTIONS; s++) {
        if (!p_pending(state, s)) continue;
        state.request_ids[s] = 0;
        zevod::free_result(state.results[s]);
        zevod::set_result_error(state.results[s], 0, TABLE_INFO_CONNECTION_CHANGED);
    }
}

namespace {

void close_table_info(vuzar::ui_t& ui, table_info_t& state) {
    vuzar::plain_dialog_close(ui, dialog_id());
    table_info_destroy(state);
}

}  // namespace

void update_table_info(vuzar::ui_t& ui) {
    if (!vuzar::p_dialog_open(ui, dialog_id())) return;
    table_info_t& state = table_info_state;
    notice_table_info_connection();

    const vuzar::input_t& input = ui.input;
    if (vuzar::p_clicked(input, done_id()) || vuzar::p_report(input, dialog_id(), vuzar::report_code::CLOSED)) {
        close_table_info(ui, state);
        return;
    }
    if (vuzar::p_clicked(input, refresh_id())) refresh_table_info();
    if (const vuzar::report_t* r = vuzar::p_report(input, section_bar_id(), vuzar::report_code::PICKED)) {
        state.section = std::clamp<int64_t>(r->value, 0, TABLE_INFO_SECTIONS - 1);
        reset_scroll(state.list_scroll);
        reset_scroll(state.details_scroll);
    }
    const zevod::result_t& result = state.results[state.section];
    const int64_t row = vuzar::p_list_selected(input, list_id(), result.row_count, true);
    if (row >= 0) {
        state.selected_rows[state.section] = row;
        reset_scroll(state.details_scroll);
    }
    if (vuzar::p_clicked(input, copy_id()) && result.row_count != 0) {
        const int64_t picked = std::clamp<int64_t>(state.selected_rows[state.section], 0, result.row_count - 1);
        vuzar::clipboard_set(table_info_copy_text(result, picked));
        show_notification("Copied table info", false, 0);
    }
}

//============================================================================================
// Layout
//============================================================================================

namespace {

void dim_text(vuzar::ui_t& ui, std::string_view id, std::string_view text) {
    vuzar::text_decl_t t;
    t.style.tone = vuzar::text_tone_t::DIM;
    t.width = vuzar::boxel_grow();
    t.fit = vuzar::text_fit_t::LAYOUT;
    t.script_name = id;
    vuzar::label(ui, vuzar::p_id(id), text, t);
}

void body_message(vuzar::ui_t& ui, std::string_view text, bool danger) {
    vuzar::text_decl_t t;
    if (danger) t.style.color = vuzar::frame_colors().danger;
    t.width = vuzar::boxel_grow();
    t.fit = vuzar::text_fit_t::LAYOUT;
    t.options.wrap = vuzar::text_wrap_t::WORDS;
    t.script_name = "table_info/message";
    vuzar::label(ui, vuzar::p_id("table_info/message"), text, t);
}

void build_section_list(vuzar::ui_t& ui, table_info_t& state, const zevod::result_t& result, bool wide) {
    const float s = vuzar::ui_scale();
    const vuzar::boxel_sizing_t width = wide ? vuzar::boxel_fixed(260 * s) : vuzar::boxel_grow();
    const vuzar::boxel_sizing_t height = wide ? vuzar::boxel_grow() : vuzar::boxel_fixed(120 * s);
    const vuzar::list_range_t range = vuzar::list_begin(ui, list_id(), state.list_scroll, result.row_count, ROW_HEIGHT,
                                                        width, height, {}, false, false, "table_info/list");
    const int64_t selected = state.selected_rows[state.section];
    for (int64_t r = range.first; r <= range.last; r++) {
        const vuzar::id_t id = vuzar::p_list_row_id(list_id(), r);
        vuzar::row_decl_t d;
        d.selected = r == selected;
        d.height = vuzar::boxel_fixed(vuzar::row_height_px(ui, ROW_HEIGHT));
        d.width = vuzar::boxel_grow();
        d.padding = {8, 8, 0, 0};
        d.align_y = vuzar::boxel_align_t::CENTRE;
        d.part_name = base::arena_text(base::message("table_info/item/%", r));
        d.value = r;
        vuzar::row_base(ui, id, d);
        vuzar::text_decl_t t;
        t.width = vuzar::boxel_grow();
        t.options.wrap = vuzar::text_wrap_t::NONE;
        t.script_name = base::arena_text(base::message("table_info/item/%/text", r));
        vuzar::text_build(ui, vuzar::p_part_id(id, 1), base::arena_text(table_info_row_label(result, r)), t);
        vuzar::row_end(ui);
    }
    vuzar::list_end(ui);
}

void build_details(vuzar::ui_t& ui, table_info_t& state, const zevod::result_t& result) {
    vuzar::scroll_decl_t area;
    area.width = vuzar::boxel_grow();
    area.height = vuzar::boxel_grow();
    vuzar::scroll_begin(ui, vuzar::p_id("table_info/details"), state.details_scroll, area);
    vuzar::font_t* font = vuzar::font_ui(false);
    vuzar::form_begin(ui, state.details_form, vuzar::p_id("table_info/form"), font, false, vuzar::boxel_grow(),
                      vuzar::boxel_fit(), 0);
    const int64_t row = std::clamp<int64_t>(state.selected_rows[state.section], 0, result.row_count - 1);
    for (size_t c = 0; c < result.columns.size(); c++) {
        const zevod::cell_value_t cell = zevod::read_result_cell(result, row, static_cast<int64_t>(c));
        const std::string field = base::message("table_info/value/%", c);
        vuzar::form_any_row_begin(ui, state.details_form, vuzar::p_id(base::message("table_info/field/%", c)),
                                  result.columns[c].name, {}, state.details_form.row_height);
        vuzar::text_decl_t value;
        value.font = font;
        value.fit = vuzar::text_fit_t::LAYOUT;
        value.options.wrap = vuzar::text_wrap_t::ANYWHERE;
        value.width = vuzar::boxel_grow();
        value.style.tone = cell.is_null ? vuzar::text_tone_t::DIM : vuzar::text_tone_t::NORMAL;
        value.script_name = field;
        const std::string_view shown = cell.is_null        ? std::string_view("—")
                                       : cell.text.empty() ? std::string_view("(empty)")
                                                           : cell.text;
        vuzar::label(ui, vuzar::p_id(field), shown, value);
        vuzar::form_row_end(ui, state.details_form);
    }
    vuzar::form_end(ui, state.details_form);
    vuzar::scroll_end(ui);
}

void footer_button(vuzar::ui_t& ui, vuzar::id_t id, std::string_view label, bool enabled, std::string_view name) {
    vuzar::button_decl_t b;
    b.enabled = enabled;
    b.part_name = name;
    b.control = vuzar::button_control(true);
    vuzar::button_base(ui, id, label, b);
}

}  // namespace

void build_table_info(vuzar::ui_t& ui) {
    table_info_t& state = table_info_state;
    const float s = vuzar::ui_scale();
    vuzar::dialog_options_t options;
    options.width = 920;
    options.max_height = 640;
    options.closable = true;
    options.escape_closes = true;
    options.name = "table_info";
    if (!vuzar::dialog_begin(ui, dialog_id(), state.dialog, base::message("Table info · %", state.table), options).open)
        return;
    const connection_session_t* connection = find_connection(state.connection_id);
    const bool connected = p_connected(connection);

    vuzar::dialog_body_begin(ui, 12, 16);
    dim_text(
        ui, "table_info/subtitle",
        base::message("% · %", connection ? std::string_view(connection->name) : "Connection removed", state.database));
    vuzar::choice_bar(ui, section_bar_id(), SECTION_NAMES, state.section, true, false, true, "table_info/section");

    const bool wide = static_cast<float>(vuzar::platform_window().width) >= 680 * s;
    vuzar::box_decl_t body;
    body.direction = wide ? vuzar::boxel_direction_t::LEFT_TO_RIGHT : vuzar::boxel_direction_t::TOP_TO_BOTTOM;
    body.width = vuzar::boxel_grow();
    body.height = vuzar::boxel_fixed((wide ? 360 : 420) * s);
    body.gap = 16;
    vuzar::box_begin(ui, vuzar::p_id("table_info/body"), body);
    const zevod::result_t& result = state.results[state.section];
    if (p_pending(state, state.section)) {
        body_message(ui, "Loading…", false);
    } else if (result.kind == result_kind_t::ERROR) {
        body_message(ui, result.error, true);
    } else if (result.row_count > 0) {
        build_section_list(ui, state, result, wide);
        build_details(ui, state, result);
    } else {
        body_message(ui,
                     state.section == static_cast<int64_t>(table_info_section_t::COLUMNS)
                         ? "No columns found. The table may have been removed or may not be visible to this account."
                         : "None found for this table.",
                     false);
    }
    vuzar::box_end(ui);
    if (!connected) dim_text(ui, "table_info/disconnected", "Disconnected · reconnect to refresh this information");
    vuzar::dialog_body_end(ui);

    vuzar::dialog_footer_begin(ui);
    vuzar::box_decl_t row;
    row.width = vuzar::boxel_grow();
    row.gap = 8;
    vuzar::box_begin(ui, vuzar::p_id("table_info/buttons"), row);
    const bool pending = p_pending(state, state.section);
    footer_button(ui, refresh_id(), "Refresh", connected && !p_any_pending(state), "table_info/refresh");
    footer_button(ui, copy_id(), "Copy details", !pending && result.kind == result_kind_t::ROWS && result.row_count > 0,
                  "table_info/copy");
    vuzar::spacer(ui, vuzar::p_id("table_info/space"));
    footer_button(ui, done_id(), "Close", true, "table_info/done");
    vuzar::box_end(ui);
    vuzar::dialog_footer_end(ui);
    vuzar::dialog_end(ui);
}

//============================================================================================
// Seams
//============================================================================================

namespace {

void run_table_info(const vuzar::command_args_t&) {
    const source_menu_target_t t = source_menu_target;
    open_table_info(t.connection, t.database, t.table);
}

}  // namespace

void use_table_info() {
    window_hooks.update_table_info = [](vuzar::ui_t& ui) { update_table_info(ui); };
    window_hooks.build_table_info = [](vuzar::ui_t& ui) { build_table_info(ui); };
    take_table_info_reply_hook = [](connection_session_t& connection, zevod::reply_t& reply) {
        return take_table_info_reply(connection, reply);
    };
    // The pane's menu lists only registered commands: this one registers with the pane's own.
    command_hooks.register_source_commands = [sources = command_hooks.register_source_commands](vuzar::ui_t& ui) {
        if (sources) sources(ui);
        vuzar::command_config_t c;
        c.name = "sources.table-info";
        c.label = "Table Info…";
        c.icon = "info";
        c.shown = source_menu_shown;
        c.run = run_table_info;
        vuzar::command(ui, c);
    };
}

}  // namespace vornel
