// The Activity pane and the status bar without a display: the row texts (previews, the result
// text), the row height rule, the record filter with its scopes and the connection choices, the
// record the status bar reports and what it says, and the caret's place.
#include "panes/activity/activity.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <memory>

#include "app/activity.h"
#include "app/settings.h"
#include "app/sources.h"
#include "app/tabs.h"
#include "vuzar/input/input.h"
#include "vuzar/text/font.h"
#include "vuzar/text/lines.h"
#include "vuzar/text_fonts.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"

using namespace vornel;

namespace activity_test {

struct ActivityPane : testing::Test {
    void SetUp() override {
        free_activity();
        reset_activity_pane();
        open_tabs.clear();
        active_tab = -1;
        connection_sessions.clear();
    }
    void TearDown() override {
        free_activity();
        reset_activity_pane();
        open_tabs.clear();
        active_tab = -1;
        connection_sessions.clear();
    }
    // A record appended as the newest, with a fresh id.
    activity_record_t& add(std::string_view tab, std::string_view connection, activity_status_t status,
                           std::string_view action = "Run query") {
        auto record = std::make_unique<activity_record_t>();
        record->id = next_activity_id++;
        record->tab_id = std::string(tab);
        record->connection_id = std::string(connection);
        record->connection_name = "Shop";
        record->place = "db:3306";
        record->database = "sales";
        record->action = std::string(action);
        record->status = status;
        record->kind = zevod::request_kind_t::QUERY;
        activity_records.push_back(std::move(record));
        return *activity_records.back();
    }
    tab_t& open(std::string_view id, tab_kind_t kind, std::string_view source) {
        tab_t tab;
        tab.id = std::string(id);
        tab.document.kind = kind;
        tab.source = std::string(source);
        if (kind == tab_kind_t::DEFINITION) tab.document.origin_source = std::string(source);
        open_tabs.push_back(tab);
        active_tab = static_cast<int64_t>(open_tabs.size()) - 1;
        return open_tabs.back();
    }
};

TEST(ActivityTexts, Previews) {
    const std::string long_line(2000, 'x');
    // 511 plain bytes then a 3-byte character that straddles the 512-byte limit.
    const std::string straddling = std::string(511, 'y') + "€" + std::string(100, 'z');
    struct row_t {
        std::string text;
        bool whole;
        std::string shown;
    } rows[] = {
        {"a\nb\nc\nd\ne", false, "a\nb\nc\n…"},
        {"a\nb\nc\nd\ne", true, "a\nb\nc\nd\ne"},
        {"a\nb\nc\n", false, "a\nb\nc\n…"},  // exactly three lines and a final line feed
        {"a\nb\nc", false, "a\nb\nc"},
        {"", false, ""},
        {long_line, false, std::string(512, 'x') + "\n…"},
        {straddling, false, std::string(511, 'y') + "\n…"},
        {std::string(512, 'q'), false, std::string(512, 'q')},
    };
    for (const row_t& r : rows) {
        SCOPED_TRACE(r.text.substr(0, 20));
        EXPECT_EQ(activity_preview(r.text, r.whole), r.shown);
    }
}

TEST(ActivityTexts, ResultTextStateLabelAndEntry) {
    struct row_t {
        activity_status_t status;
        zevod::request_kind_t kind;
        bool cancel;
        int64_t rows;
        double elapsed;
        double started;
        std::string text;
    } rows[] = {
        {activity_status_t::COMPLETED, zevod::request_kind_t::QUERY, false, 25, 40.9, 0, "Completed · 40 ms · 25 rows"},
        {activity_status_t::COMPLETED, zevod::request_kind_t::SCRIPT, false, 1, 3, 0, "Completed · 3 ms · 1 row"},
        {activity_status_t::COMPLETED, zevod::request_kind_t::QUERY, false, -1, 3, 0, "Completed · 3 ms"},
        {activity_status_t::COMPLETED, zevod::request_kind_t::LIST_DATABASES, false, 7, 3, 0, "Completed · 3 ms"},
        {activity_status_t::FAILED, zevod::request_kind_t::QUERY, false, 7, -5, 0, "Failed · 0 ms"},
        // Unfinished: measured from the start to now (10 s), the recorded elapsed time ignored.
        {activity_status_t::RUNNING, zevod::request_kind_t::QUERY, false, 0, 99, 9.75, "Running · 250 ms"},
        {activity_status_t::QUEUED, zevod::request_kind_t::QUERY, true, 0, 0, 9.5, "Cancelling · 500 ms"},
        {activity_status_t::CANCELLED, zevod::request_kind_t::QUERY, true, 0, 12, 0, "Cancelled · 12 ms"},
        {activity_status_t::RUNNING, zevod::request_kind_t::QUERY, false, 0, 0, 11, "Running · 0 ms"},
    };
    for (const row_t& r : rows) {
        SCOPED_TRACE(r.text);
        activity_record_t record;
        record.status = r.status;
        record.kind = r.kind;
        record.cancel_requested = r.cancel;
        record.rows = r.rows;
        record.elapsed_ms = r.elapsed;
        record.started_at = r.started;
        EXPECT_EQ(activity_result_text(record, 10.0), r.text);
    }
    activity_record_t connect;
    connect.action = "Connect";
    EXPECT_EQ(activity_entry_text(connect, false), "Connect");
    connect.sql = "SELECT 1";
    EXPECT_EQ(activity_entry_text(connect, false), "SELECT 1");
    connect.tab_name = "";
    connect.connection_name = "Shop";
    connect.place = "db:3306";
    connect.database = "sales";
    EXPECT_EQ(activity_record_context(connect), "Shop · db:3306 · sales · Connection activity");
    connect.tab_name = "orders.sql";
    EXPECT_EQ(activity_record_context(connect), "Shop · db:3306 · sales · orders.sql");
}

TEST(ActivityTexts, CaretPlace) {
    EXPECT_EQ(caret_position_text(3, 14, true), "Ln 3, Col 14");
    EXPECT_EQ(caret_position_text(1, 2048, false), "Ln 1, Col ~2048");
}

TEST_F(ActivityPane, RowHeightRule) {
    text_fonts::set_up();
    vuzar::theme_copy_for_frame();
    auto owned = std::make_unique<vuzar::ui_t>();
    vuzar::ui_t& ui = *owned;
    const float s = vuzar::ui_scale();
    vuzar::text_options_t lines;
    lines.wrap = vuzar::text_wrap_t::NEWLINES;
    auto measured = [&](vuzar::font_t* font, std::string_view text) {
        return vuzar::measure_text_wrapped(ui.layout, font, text, FLT_MAX, lines);
    };

    activity_record_t& short_one = add("t", "c", activity_status_t::COMPLETED, "Connect");
    // An action label alone: one italic line, never below 28.
    EXPECT_FLOAT_EQ(activity_row_height(ui, short_one, 800),
                    std::max(28 * s, 8 * s + measured(activity_entry_font(short_one), "Connect").height));

    activity_record_t& sql = add("t", "c", activity_status_t::FAILED);
    sql.sql = "SELECT 1\nFROM a\nWHERE b\nAND c\nAND d";
    sql.error = "near AND: syntax error";
    const vuzar::text_size_t entry = measured(vuzar::font_mono_small(false), activity_preview(sql.sql, false));
    const vuzar::text_size_t error = measured(vuzar::font_mono_small(false), sql.error);
    const float collapsed = 8 * s + entry.height + 3 * s + error.height;
    EXPECT_FLOAT_EQ(activity_row_height(ui, sql, 2000), std::max(28 * s, collapsed));
    // A row too narrow for its widest line keeps 12 units for its scroll bar.
    EXPECT_FLOAT_EQ(activity_row_height(ui, sql, 120), std::max(28 * s, collapsed + 12 * s));
    // Expanded: all five lines.
    activity_pane.expanded_ids.push_back(sql.id);
    const vuzar::text_size_t whole = measured(vuzar::font_mono_small(false), sql.sql);
    EXPECT_FLOAT_EQ(activity_row_height(ui, sql, 2000), 8 * s + whole.height + 3 * s + error.height);
    EXPECT_GT(whole.height, entry.height);
    vuzar::ui_destroy(ui);
}

TEST_F(ActivityPane, FilterByScopeAndBackground) {
    tab_t& tab = open("q-1", tab_kind_t::QUERY, "c-1");
    activity_record_t& mine = add("q-1", "c-1", activity_status_t::COMPLETED);
    activity_record_t& other = add("q-2", "c-2", activity_status_t::COMPLETED);
    activity_record_t& read = add("q-1", "c-1", activity_status_t::COMPLETED);
    read.background = true;

    struct row_t {
        activity_scope_t scope;
        std::string connection;
        bool background;
        bool with_tab;
        bool mine, other, read;
    } rows[] = {
        {activity_scope_t::THIS_TAB, "", false, true, true, false, false},
        {activity_scope_t::THIS_TAB, "", true, true, true, false, true},
        {activity_scope_t::THIS_TAB, "", true, false, false, false, false},
        {activity_scope_t::THIS_CONNECTION, "c-2", false, true, false, true, false},
        {activity_scope_t::THIS_CONNECTION, "", true, true, false, false, false},
        {activity_scope_t::ALL_CONNECTIONS, "", false, false, true, true, false},
        {activity_scope_t::ALL_CONNECTIONS, "", true, false, true, true, true},
    };
    for (const row_t& r : rows) {
        SCOPED_TRACE(static_cast<int>(r.scope) * 10 + r.background);
        activity_pane.scope = r.scope;
        activity_pane.scope_connection = r.connection;
        activity_pane.show_background = r.background;
        const tab_t* active = r.with_tab ? &tab : nullptr;
        EXPECT_EQ(p_activity_listed(mine, active), r.mine);
        EXPECT_EQ(p_activity_listed(other, active), r.other);
        EXPECT_EQ(p_activity_listed(read, active), r.read);
    }
}

TEST_F(ActivityPane, ConnectionChoicesAndScopePicks) {
    auto owned = std::make_unique<vuzar::ui_t>();
    vuzar::ui_t& ui = *owned;
    settings.activity = true;
    add("", "c-gone", activity_status_t::COMPLETED).connection_name = "Old";
    add("", "c-2", activity_status_t::COMPLETED);
    add_connection("Shop", zevod::engine_t::MARIADB, "db", 3306, "u", "", false, false, false, "c-2");
    add_connection("Books", zevod::engine_t::POSTGRES, "pg", 5432, "u", "", false, false, false, "c-3");

    activity_connections_t choices = activity_connections();
    EXPECT_EQ(choices.ids, (std::vector<std::string>{"c-2", "c-3", "c-gone"}));
    EXPECT_EQ(choices.labels,
              (std::vector<std::string>{"Shop · db:3306", "Books · pg:5432", "Old · db:3306 (removed)"}));

    auto pick = [&](std::string_view id, int64_t value, int64_t code) {
        vuzar::report_t r;
        r.id = vuzar::p_id(id);
        r.code = code;
        r.value = value;
        ui.input.reports.clear();
        vuzar::report(ui.input, r, 0, false);
        ui.input.reports_delivered = static_cast<int64_t>(ui.input.reports.size());
        update_activity(ui);
    };
    // "This connection" with no tab open picks the first saved connection.
    activity_pane.list_scroll.position = {0, -40};
    pick("activity/scope", 1, 2);
    EXPECT_EQ(activity_pane.scope, activity_scope_t::THIS_CONNECTION);
    EXPECT_EQ(activity_pane.scope_connection, "c-2");
    EXPECT_EQ(activity_pane.list_scroll.position[1], 0);
    // The dropdown picks by index; out of range changes nothing.
    pick("activity/connection", 2, 2);
    EXPECT_EQ(activity_pane.scope_connection, "c-gone");
    pick("activity/connection", 3, 2);
    EXPECT_EQ(activity_pane.scope_connection, "c-gone");
    // With a tab, the tab's connection; values past the end clamp to "All connections".
    open("q-1", tab_kind_t::QUERY, "c-3");
    pick("activity/scope", 1, 2);
    EXPECT_EQ(activity_pane.scope_connection, "c-3");
    pick("activity/scope", 7, 2);
    EXPECT_EQ(activity_pane.scope, activity_scope_t::ALL_CONNECTIONS);
    pick("activity/scope", -1, 2);
    EXPECT_EQ(activity_pane.scope, activity_scope_t::THIS_TAB);

    // Row presses expand and collapse by record id; every record has its row scroll.
    const int64_t first = activity_records[0]->id;
    const int64_t second = activity_records[1]->id;
    pick("activity/row", 0, 4);  // not a row id: nothing
    EXPECT_TRUE(activity_pane.expanded_ids.empty());
    auto press = [&](int64_t id) {
        vuzar::report_t r;
        r.id = vuzar::id_mix(vuzar::p_id("activity/row"), id);
        r.code = 4;
        ui.input.reports.clear();
        vuzar::report(ui.input, r, 0, false);
        ui.input.reports_delivered = static_cast<int64_t>(ui.input.reports.size());
        update_activity(ui);
    };
    press(first);
    press(second);
    press(first);
    EXPECT_EQ(activity_pane.expanded_ids, (std::vector<int64_t>{second}));
    EXPECT_EQ(activity_pane.row_scrolls.size(), 2u);
    activity_records.erase(activity_records.begin());
    press(second);
    EXPECT_EQ(activity_pane.row_scrolls.size(), 1u);
    EXPECT_TRUE(activity_pane.row_scrolls.count(second));

    // The status box flips the setting, also while the pane is hidden.
    pick("status/activity", 0, 1);
    EXPECT_FALSE(settings.activity);
    pick("status/activity", 0, 1);
    EXPECT_TRUE(settings.activity);
    pick("activity/close", 0, 1);
    EXPECT_FALSE(settings.activity);
    settings = {};
    vuzar::ui_destroy(ui);
}

TEST_F(ActivityPane, StatusRecordAndText) {
    add_connection("Shop", zevod::engine_t::MARIADB, "db", 3306, "u", "", false, false, false, "c-1");
    find_connection("c-1")->state = connection_state_t::CONNECTED;
    tab_t& tab = open("q-1", tab_kind_t::QUERY, "c-1");
    tab.database = "sales";

    // No request yet: the connection's state, its name and the tab's database.
    activity_status_look_t look = activity_status_look(&tab, 10);
    EXPECT_EQ(look.text, "Connected · Shop · sales");
    EXPECT_EQ(look.tone, status_tone_t::DIM);

    activity_record_t& loaded = add("q-1", "c-1", activity_status_t::COMPLETED);
    loaded.loaded = true;
    EXPECT_EQ(activity_status_record(&tab, 10), nullptr);

    activity_record_t& running = add("q-1", "c-1", activity_status_t::RUNNING);
    activity_record_t& newer = add("q-1", "c-1", activity_status_t::FAILED);
    // An older running request wins over a newer finished one.
    EXPECT_EQ(activity_status_record(&tab, 10), &running);
    EXPECT_EQ(activity_status_look(&tab, 10).text, "Run query · Running · Shop · sales");
    running.status = activity_status_t::COMPLETED;
    EXPECT_EQ(activity_status_record(&tab, 10), &newer);
    look = activity_status_look(&tab, 10);
    EXPECT_EQ(look.text, "Run query · Failed · Shop · sales");
    EXPECT_EQ(look.tone, status_tone_t::DANGER);
    newer.status = activity_status_t::COMPLETED;
    EXPECT_EQ(activity_status_look(&tab, 10).tone, status_tone_t::OK);

    // No tab: "Activity"; a tab whose connection is gone: "No connection".
    EXPECT_EQ(activity_status_look(nullptr, 10).text, "Activity");
    tab_t& orphan = open("q-9", tab_kind_t::QUERY, "c-gone");
    EXPECT_EQ(activity_status_look(&orphan, 10).text, "No connection");
}

TEST_F(ActivityPane, DefinitionTabsOwnRecord) {
    add_connection("Shop", zevod::engine_t::MARIADB, "db", 3306, "u", "", false, false, false, "c-1");
    tab_t& tab = open("d-1", tab_kind_t::DEFINITION, "c-1");
    tab.document.origin_database = "sales";
    activity_record_t& other = add("d-1", "c-1", activity_status_t::COMPLETED);
    activity_record_t& own = add("d-1", "c-1", activity_status_t::COMPLETED, "Read definition");
    own.loaded = true;  // kept from the last run: still this tab's own record
    own.finished_at = 20;
    tab.activity_id = own.id;
    (void)other;

    // Within 2.6 s of completing: "Definition loaded" and a frame asked for when it goes.
    activity_status_look_t look = activity_status_look(&tab, 21);
    EXPECT_EQ(activity_status_record(&tab, 21), &own);
    EXPECT_EQ(look.text, "Definition loaded");
    EXPECT_EQ(look.tone, status_tone_t::OK);
    EXPECT_DOUBLE_EQ(look.frame_at, 22.6);
    EXPECT_FALSE(look.dismiss);
    // Then the connection's state; the other record of the tab is never reported.
    look = activity_status_look(&tab, 22.6);
    EXPECT_EQ(activity_status_record(&tab, 22.6), nullptr);
    EXPECT_EQ(look.text, "Not connected · Shop · sales");
    EXPECT_EQ(look.frame_at, 0);

    // A failed read shows its error with the button until it is seen.
    own.status = activity_status_t::FAILED;
    own.error = "Table 'sales.x' doesn't exist";
    look = activity_status_look(&tab, 40);
    EXPECT_EQ(look.text, "Table 'sales.x' doesn't exist");
    EXPECT_EQ(look.tone, status_tone_t::DANGER);
    EXPECT_TRUE(look.dismiss);
    activity_pane.scope = activity_scope_t::ALL_CONNECTIONS;
    EXPECT_EQ(activity_status_look(&tab, 40).text, "Table 'sales.x' doesn't exist · Shop · sales");
    activity_pane.scope = activity_scope_t::THIS_TAB;
    tab.seen_activity_id = own.id;
    look = activity_status_look(&tab, 40);
    EXPECT_FALSE(look.dismiss);
    EXPECT_EQ(look.text, "Not connected · Shop · sales");
}

}  // namespace activity_test
