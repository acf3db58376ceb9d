// The Table info dialog in real frames on the offscreen target, fed replies by hand: which
// replies it takes and which settle a section, a failed reply's text, a connection that drops
// while sections wait (and a late reply after that), not connected at opening, the copy of a row
// with its toast, and the list beside the details in a wide window and above them in a narrow one.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/problems.h"
#include "app/query_frames.h"
#include "app/sources.h"
#include "panes/pane_frames.h"
#include "panes/table_info/table_info.h"
#include "vuzar/draw/frame_draw.h"
#include "vuzar/input/input.h"
#include "vuzar/platform/platform.h"
#include "vuzar/widgets/dialogs.h"
#include "vuzar/widgets/lists.h"
#include "zevod/worker.h"

namespace table_info_ui_test {

using namespace vornel;
using names_t = std::vector<std::string>;

// A result of named columns and rows of cells; nullptr is a NULL.
zevod::result_t rows_result(const names_t& columns, const std::vector<std::vector<const char*>>& rows) {
    zevod::result_t r;
    for (const std::string& name : columns) {
        zevod::result_column_t c;
        c.name = name;
        r.columns.push_back(c);
    }
    for (const auto& row : rows) {
        zevod::append_result_row(r);
        for (const char* cell : row) {
            if (cell)
                zevod::append_result_cell(r, cell);
            else
                zevod::append_null_cell(r);
        }
        r.row_count++;
    }
    return r;
}

class TableInfo : public pane_test::frames_fixture_t {
  protected:
    connection_session_t* connection = nullptr;

    void SetUp() override {
        frames_fixture_t::SetUp();
        window_size(1000, 640);
        auto c = std::make_unique<connection_session_t>();
        c->id = "c-1";
        c->name = "Shop";
        c->state = connection_state_t::CONNECTED;
        connection = c.get();
        connection_sessions.push_back(std::move(c));
        k.update = [this] { update_table_info(ui); };
        k.body = [this] { column([this] { build_table_info(ui); }); };
        query_frames::shown();
    }
    void TearDown() override {
        if (vuzar::p_dialog_open(ui, vuzar::p_id("table_info"))) vuzar::dialog_close(ui, table_info_state.dialog);
        table_info_destroy(table_info_state);
        connection_sessions.clear();
        query_frames::shown();
    }

    // The dialog open on orders with its three queries sent (as ids -11, -12, -13).
    void open_waiting() {
        table_info_t& s = table_info_state;
        table_info_destroy(s);
        s.connection_id = "c-1";
        s.database = "shop";
        s.table = "orders";
        s.version = zevod::connection_version(connection->worker);
        s.section = 0;
        for (int64_t i = 0; i < TABLE_INFO_SECTIONS; i++) {
            s.request_ids[i] = -11 - i;
            s.selected_rows[i] = 0;
        }
        vuzar::dialog_open(ui, vuzar::p_id("table_info"), s.dialog, 0);
    }
    zevod::reply_t reply(int64_t request_id, zevod::result_t result) {
        zevod::reply_t r;
        r.kind = zevod::request_kind_t::QUERY;
        r.request_id = request_id;
        r.connection_version = table_info_state.version;
        r.ok = true;
        r.connected = true;
        r.result = std::move(result);
        return r;
    }
    // The Columns section settled with two columns' rows.
    void settle_columns() {
        zevod::reply_t r =
            reply(-11, rows_result({"Name", "Type", "Default", "Comment"},
                                   {{"id", "int", "0", "The key"}, {"note", "varchar(20)", nullptr, ""}}));
        ASSERT_TRUE(take_table_info_reply(*connection, r));
        zevod::free_reply(r);
    }
    void frame() {
        k.frame();
        vuzar::frame_draw(ui);
    }
    const vuzar::rect_t* rect(vuzar::id_t id) {
        const auto* box = vuzar::boxel_p_box(ui.layout, id);
        static vuzar::rect_t r;
        if (box == nullptr) return nullptr;
        r = vuzar::p_box_rect(*box);
        return &r;
    }
    void click(vuzar::id_t id) {
        const vuzar::rect_t* r = rect(id);
        ASSERT_NE(r, nullptr);
        k.click(r->x + r->w / 2, r->y + r->h / 2);
        vuzar::frame_draw(ui);
    }
    static names_t errors() {
        names_t texts;
        for (const zevod::result_t& r : table_info_state.results)
            texts.push_back(r.kind == zevod::result_kind_t::ERROR ? r.error : "(rows)");
        return texts;
    }
    bool enabled(std::string_view id) {
        const vuzar::control_t* c = vuzar::p_control(ui.input, vuzar::p_id(id));
        return c != nullptr && c->enabled;
    }
};

TEST_F(TableInfo, TakesEveryAppSideReplyAndSettlesOnlyItsOwn) {
    struct case_t {
        const char* what;
        const char* connection_id;
        int64_t request_id;
        int64_t version_step;  // from the dialog's version
        bool taken;
        int64_t settles;  // the section, or -1
    };
    const case_t cases[] = {
        {"a query tab's", "c-1", 5, 0, false, -1},
        {"another connection's", "c-2", -12, 0, true, -1},
        {"an older connection's", "c-1", -12, -1, true, -1},
        {"one not waited for", "c-1", -99, 0, true, -1},
        {"its own", "c-1", -12, 0, true, 1},
    };
    for (const case_t& c : cases) {
        open_waiting();
        connection_session_t other;
        other.id = c.connection_id;
        zevod::reply_t r = reply(c.request_id, rows_result({"Name"}, {{"orders_pkey"}}));
        r.connection_version += c.version_step;
        EXPECT_EQ(take_table_info_reply(other, r), c.taken) << c.what;
        for (int64_t s = 0; s < TABLE_INFO_SECTIONS; s++) {
            EXPECT_EQ(table_info_state.request_ids[s] == 0, s == c.settles) << c.what << " section " << s;
            EXPECT_EQ(table_info_state.results[s].row_count, s == c.settles ? 1 : 0) << c.what << " section " << s;
        }
        // A settled section owns the rows; the reply keeps an empty result to free.
        EXPECT_EQ(r.result.row_count, c.settles >= 0 ? 0 : 1) << c.what;
        zevod::free_reply(r);
    }
}

TEST_F(TableInfo, AFailedReplyShowsTheServersText) {
    struct case_t {
        const char* what;
        bool main_failed;      // the main result is the server's ERROR
        bool further_failed;   // a further result is
        const char* expected;  // the section's error text
        int64_t code;
    };
    const case_t cases[] = {
        {"the main result failed", true, false, "Table 'shop.orders' doesn't exist", 1146},
        {"a further result failed", false, true, "permission denied for table orders", 42501},
        {"no result says why", false, false, "Lost the connection", 0},
    };
    for (const case_t& c : cases) {
        open_waiting();
        zevod::reply_t r = reply(-13, {});
        r.ok = false;
        r.error = "Lost the connection";
        if (c.main_failed) zevod::set_result_error(r.result, 1146, "Table 'shop.orders' doesn't exist");
        if (c.further_failed) {
            r.more_results.emplace_back();
            zevod::set_result_error(r.more_results.back(), 42501, "permission denied for table orders");
        }
        ASSERT_TRUE(take_table_info_reply(*connection, r));
        const zevod::result_t& shown = table_info_state.results[2];
        EXPECT_EQ(shown.kind, zevod::result_kind_t::ERROR) << c.what;
        EXPECT_EQ(shown.error, c.expected) << c.what;
        EXPECT_EQ(shown.error_code, c.code) << c.what;
        zevod::free_reply(r);
    }
}

TEST_F(TableInfo, ADroppedConnectionSettlesWaitingSectionsAndLateRepliesChangeNothing) {
    open_waiting();
    settle_columns();
    frame();
    EXPECT_FALSE(enabled("table_info/refresh")) << "two sections still wait";
    EXPECT_EQ(rect(vuzar::p_id("table_info/disconnected")), nullptr);

    connection->state = connection_state_t::OFF;
    frame();
    EXPECT_EQ(errors(), (names_t{"(rows)", std::string(TABLE_INFO_CONNECTION_CHANGED),
                                 std::string(TABLE_INFO_CONNECTION_CHANGED)}));
    EXPECT_NE(rect(vuzar::p_id("table_info/disconnected")), nullptr);
    EXPECT_FALSE(enabled("table_info/refresh"));

    // The same connection back, and the old queries' answers after all.
    connection->state = connection_state_t::CONNECTED;
    for (int64_t id : {-12, -13}) {
        zevod::reply_t late = reply(id, rows_result({"Name"}, {{"late"}}));
        EXPECT_TRUE(take_table_info_reply(*connection, late));
        zevod::free_reply(late);
    }
    frame();
    EXPECT_EQ(errors(), (names_t{"(rows)", std::string(TABLE_INFO_CONNECTION_CHANGED),
                                 std::string(TABLE_INFO_CONNECTION_CHANGED)}));
    EXPECT_TRUE(enabled("table_info/refresh"));
}

TEST_F(TableInfo, NotConnectedAtOpening) {
    connection->state = connection_state_t::OFF;
    open_table_info(ui, "c-1", "shop", "orders");
    EXPECT_EQ(errors(), names_t(3, std::string(TABLE_INFO_NOT_CONNECTED)));
    frame();
    EXPECT_NE(rect(vuzar::p_id("table_info/message")), nullptr);
    EXPECT_FALSE(enabled("table_info/refresh"));
    EXPECT_FALSE(enabled("table_info/copy"));
    click(vuzar::p_id("table_info/done"));
    EXPECT_FALSE(vuzar::p_dialog_open(ui, vuzar::p_id("table_info")));
    EXPECT_TRUE(table_info_state.connection_id.empty());
}

TEST_F(TableInfo, CopiesThePickedRowWithNullWrittenOut) {
    EXPECT_EQ(table_info_copy_text(rows_result({"Name", "Default", "Comment"}, {{"note", nullptr, ""}}), 0),
              "Name: note\nDefault: NULL\nComment: \n");
    EXPECT_EQ(table_info_row_label(rows_result({"Name", "Column"}, {{"PRIMARY", "id"}}), 0), "PRIMARY · id");
    EXPECT_EQ(table_info_row_label(rows_result({"Name", "Column"}, {{"email", "email"}}), 0), "email");
    EXPECT_EQ(table_info_row_label(rows_result({"Name", "Column"}, {{"orders_chk", nullptr}}), 0), "orders_chk");

    open_waiting();
    settle_columns();
    frame();
    frame();
    click(vuzar::p_list_row_id(vuzar::p_id("table_info/list"), 1));
    EXPECT_EQ(table_info_state.selected_rows[0], 1);
    vuzar::clipboard_set("before");
    click(vuzar::p_id("table_info/copy"));
    EXPECT_EQ(vuzar::clipboard_get(), "Name: note\nType: varchar(20)\nDefault: NULL\nComment: \n");
    EXPECT_EQ(query_frames::shown(), names_t{"Copied table info"});
}

TEST_F(TableInfo, ANarrowWindowStacksTheListAboveTheDetails) {
    for (int32_t width : {1000, 600}) {
        window_size(width, 640);
        open_waiting();
        settle_columns();
        for (int i = 0; i < 3; i++) frame();
        window_png("TABLE_INFO_PNG", "table_info_" + std::to_string(width));
        const vuzar::rect_t* list = rect(vuzar::p_id("table_info/list"));
        ASSERT_NE(list, nullptr);
        const vuzar::rect_t l = *list;
        const vuzar::rect_t* details = rect(vuzar::p_id("table_info/details"));
        ASSERT_NE(details, nullptr);
        if (width >= 680) {
            EXPECT_LE(l.x + l.w, details->x);
            EXPECT_EQ(l.y, details->y);
            EXPECT_EQ(l.w, 260);
        } else {
            EXPECT_LE(l.y + l.h, details->y);
            EXPECT_EQ(l.x, details->x);
            EXPECT_EQ(l.h, 120);
        }
    }
}

}  // namespace table_info_ui_test
