// A steady menu allocates nothing per frame: four columns of 500 rows open side by side (each
// column the submenu of the first row of the one before), and after a few warm-up frames the
// frames that build it, move the highlight by the mouse, scroll a column by keys and by the
// wheel, and close and open it again make no heap allocation. Only the rows near each column's
// view are built as widgets. This program replaces the global operator new and delete to count
// them, so it stands alone.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "menu_frames.h"
#include "support/counting_new.h"
#include "text_fonts.h"
#include "vuzar/draw/frame_key.h"

using counting_new::allocations;
using counting_new::counting;

using namespace vuzar;

namespace menus_alloc_test {

constexpr uint32_t ROWS = 500;

// Column c holds rows numbered c * ROWS + 1 .. (c + 1) * ROWS; the first row opens column c + 1.
std::vector<menu_item_t> column_items(uint32_t column) {
    std::vector<menu_item_t> rows;
    for (uint32_t r = 1; r <= ROWS; r++) {
        menu_item_t row =
            menu_test::item(column * ROWS + r, "Row " + std::to_string(r) + " of column " + std::to_string(column));
        row.shortcut = r % 7 == 0 ? "Ctrl+Shift+F" + std::to_string(r % 12 + 1) : "";
        row.checked = r % 5 == 0;
        row.detail = r % 3 == 0 ? "detail" : "";
        row.divider = r % 50 == 0;
        rows.push_back(std::move(row));
    }
    if (column + 1 < MENU_COLUMNS_MAX) rows[0].submenu = column_items(column + 1);
    return rows;
}

int64_t built_rows(const ui_t& ui) {
    int64_t n = 0;
    for (const widget_record_t& record : ui.widgets.records) {
        if (record.kind == &MENU_ROW_KIND && (record.config.flags & menu_row_flags::CELL) == 0) n++;
    }
    return n;
}

struct AllocFrames : menu_test::menu_frames_t {
    key_bytes_t frame_key;

    AllocFrames() {
        width = 1280;
        height = 800;
        platform_window().width = 1280;
        platform_window().height = 800;
        items = column_items(0);
    }

    // A frame as the window makes it: input, build, the widgets' seen state and the frame key.
    void whole_frame() {
        frame();
        widgets_fill_seen(ui);
        frame_key.clear();
        for (widget_record_t& record : ui.widgets.records) widget_frame_key(ui, frame_key, record);
    }
    // A step counted once warm: the events it queues and the frame that takes them.
    int64_t counted(const std::function<void()>& step) {
        allocations = 0;
        counting = true;
        step();
        whole_frame();
        counting = false;
        return allocations;
    }
    // Opens the menu by keys (down to the first row, then Right three times): four columns.
    void open_four() {
        menu_open(ui, opener, menu_mode_v::COMMANDS, {opener, {}});
        whole_frame();
        key(KEY_DOWN);
        whole_frame();
        for (int c = 1; c < MENU_COLUMNS_MAX; c++) {
            key(KEY_RIGHT);
            whole_frame();
        }
    }
    mouse_point_t row_point(int64_t c, int64_t row) { return centre(c, row); }
    void wheel(int32_t delta) {
        platform_event_t e;
        e.kind = platform_event_kind_t::WHEEL;
        e.wheel_delta = delta;
        e.wheel_notch = WHEEL_NOTCH;
        platform_add_event(e);
    }
};

TEST(MenusAlloc, FourColumnsOfFiveHundredRowsAllocateNothingOnceWarm) {
    text_fonts::set_up();
    theme_copy_for_frame();
    AllocFrames f;
    f.whole_frame();
    f.open_four();
    ASSERT_TRUE(p_menu_open(f.ui, f.opener));
    ASSERT_EQ(f.state().columns_open, MENU_COLUMNS_MAX);
    for (int64_t c = 0; c < MENU_COLUMNS_MAX; c++) ASSERT_EQ(f.column(c).rows.size(), ROWS) << c;

    // The steps a user makes with an open menu, each run twice to warm up and then counted.
    const rect_t deepest = f.column(3).rect;
    const std::pair<const char*, std::function<void()>> steps[] = {
        {"an idle frame", [] {}},
        {"hovering a row of the deepest column", [&] { f.mouse = f.row_point(3, 4); }},
        {"hovering the next row", [&] { f.mouse = f.row_point(3, 5); }},
        {"page down in the deepest column", [&] { f.key(KEY_PAGE_DOWN); }},
        {"down by a row", [&] { f.key(KEY_DOWN); }},
        {"the wheel over the deepest column",
         [&] {
             f.mouse = {deepest.x + deepest.w / 2, deepest.y + deepest.h / 2};
             f.wheel(-WHEEL_NOTCH);
         }},
        {"end of the column", [&] { f.key(KEY_END); }},
        {"home again", [&] { f.key(KEY_HOME); }},
    };
    for (const auto& [what, step] : steps) {
        SCOPED_TRACE(what);
        for (int warm = 0; warm < 3; warm++) {
            step();
            f.whole_frame();
        }
        EXPECT_EQ(f.counted(step), 0);
        EXPECT_EQ(f.counted([] {}), 0) << "the frame after";
        ASSERT_EQ(f.state().columns_open, MENU_COLUMNS_MAX);
    }

    // Only the rows in view are widgets: a column of 800 px shows about 30 of its 500.
    const int64_t built = built_rows(f.ui);
    EXPECT_GT(built, 4 * 10);
    EXPECT_LT(built, 4 * 40);

    // Closing frees the popup's memory and opening makes it afresh, so the columns' arrays grow
    // again in the frames after opening; then it is steady once more. Closing it by keys is free
    // once the first closing has grown the event arrays to four Escapes.
    for (int round = 0; round < 3; round++) {
        SCOPED_TRACE(round);
        const int64_t closing = f.counted([&] {
            for (int k = 0; k < MENU_COLUMNS_MAX; k++) f.key(KEY_ESCAPE);
        });
        if (round > 0) {
            EXPECT_EQ(closing, 0) << "closing";
        }
        ASSERT_FALSE(p_menu_open(f.ui, f.opener));
        // The Escapes after the one that closed the menu come in the next frame, as if typed then.
        f.whole_frame();
        f.open_four();
        for (int warm = 0; warm < 3; warm++) f.whole_frame();
        EXPECT_EQ(f.counted([] {}), 0);
        EXPECT_EQ(f.counted([&] { f.key(KEY_PAGE_DOWN); }), 0);
        ASSERT_EQ(f.state().columns_open, MENU_COLUMNS_MAX);
    }
}

}  // namespace
