// The letter sheet's packer on the CPU: where pictures land, new rows, flushing a full sheet,
// the changed-row range and the build-start flush threshold. Nothing here draws, so a flush
// never needs a snapshot texture.
#include "vuzar/draw/sheet.h"

#include <gtest/gtest.h>

#include <vector>

#include "vuzar/draw/draw_list.h"

using namespace vuzar;

namespace sheet_test {

// The sheet is process state: this must run before anything packs (tests run in file order).
TEST(Sheet, ResendBeforeTheSheetExistsDoesNothing) {
    ASSERT_FALSE(font_sheet().pixels);
    font_sheet_resend();
    EXPECT_FALSE(font_sheet_has_dirty());
    EXPECT_FALSE(font_sheet_wants_flush());
    // The first packing then marks rows 0 to 2 and the picture's rows (and the row below) changed.
    sheet_place_t at = font_alloc_sheet_rect(4, 6);
    EXPECT_EQ(at.x, 2);
    EXPECT_EQ(at.y, 0);
    sheet_rows_t rows = font_sheet_take_dirty();
    EXPECT_EQ(rows.first, 0);
    EXPECT_EQ(rows.end, 7);
    EXPECT_FALSE(font_sheet_has_dirty());
}

class SheetTest : public testing::Test {
  protected:
    void SetUp() override {
        draw_list_empty();
        font_ensure_sheet();
        font_clear_sheet();
        font_sheet_take_dirty();
    }
    const sheet_t& sheet() { return font_sheet(); }
    const uint8_t* pixel(int64_t x, int64_t y) { return sheet().pixels.get() + y * SHEET_ROW_BYTES + x * 4; }
};

TEST_F(SheetTest, ClearLeavesTheWhiteBlockAndPacksBesideIt) {
    font_clear_sheet();
    EXPECT_EQ(sheet().used_rows, 3);
    EXPECT_EQ(sheet().dirty_first, 0);
    EXPECT_EQ(sheet().dirty_end, 3);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            for (int c = 0; c < 4; ++c) EXPECT_EQ(pixel(x, y)[c], 255);
    EXPECT_EQ(pixel(2, 0)[3], 0);
    EXPECT_EQ(pixel(0, 2)[3], 0);

    sheet_place_t a = font_alloc_sheet_rect(10, 12);
    sheet_place_t b = font_alloc_sheet_rect(5, 5);
    EXPECT_EQ(a.x, 2);
    EXPECT_EQ(a.y, 0);
    EXPECT_EQ(b.x, 13);  // one empty column after the first picture
    EXPECT_EQ(b.y, 0);
    EXPECT_EQ(sheet().row_height, 12);
    EXPECT_EQ(sheet().used_rows, 13);  // the picture's rows and the empty row below
}

TEST_F(SheetTest, APictureThatWouldPassTheRightEdgeStartsANewRow) {
    font_alloc_sheet_rect(10, 12);
    font_alloc_sheet_rect(2000, 3);                     // cursor 13 + 2001 = 2014 still fits
    sheet_place_t next = font_alloc_sheet_rect(40, 4);  // 2014 + 41 > 2048
    EXPECT_EQ(next.x, 0);
    EXPECT_EQ(next.y, 13);  // row top 0 + row height 12 + 1
    EXPECT_EQ(sheet().row_height, 4);
    // A picture that exactly reaches column 2048 still fits its row.
    sheet_place_t edge = font_alloc_sheet_rect(2048 - 41 - 1, 2);
    EXPECT_EQ(edge.x, 41);
    EXPECT_EQ(edge.y, 13);
}

TEST_F(SheetTest, AFullSheetIsFlushedAndPackingGoesOn) {
    std::vector<uint8_t> green(4 * 4 * 4, 0);
    for (size_t i = 0; i < green.size(); i += 4) green[i + 1] = green[i + 3] = 255;
    font_add_image(green.data(), 4, 4);
    font_alloc_sheet_rect(2044, 1000);  // a new row at 5
    EXPECT_EQ(sheet().row_top, 5);
    font_sheet_take_dirty();
    // Rows needed 5 + 1000 + 1 + 1100 + 1 > 2048: the sheet is flushed, the picture goes first.
    sheet_place_t at = font_alloc_sheet_rect(1000, 1100);
    EXPECT_EQ(at.x, 2);
    EXPECT_EQ(at.y, 0);
    EXPECT_EQ(pixel(0, 0)[0], 255);     // the white block is back
    EXPECT_EQ(pixel(2, 0)[1], 0);       // the old picture's pixels are gone
    EXPECT_EQ(sheet().dirty_first, 0);  // and the new rows go up
    EXPECT_EQ(sheet().dirty_end, 1101);
}

TEST_F(SheetTest, LargestPicture) {
    sheet_place_t at = font_alloc_sheet_rect(2044, 2044);
    EXPECT_EQ(at.x, 2);
    EXPECT_EQ(at.y, 0);
    EXPECT_DEATH(font_alloc_sheet_rect(2045, 1), "vuzar: a single letter or image is larger than the letter sheet.");
    EXPECT_DEATH(font_alloc_sheet_rect(1, 2045), "vuzar: a single letter or image is larger than the letter sheet.");
}

TEST_F(SheetTest, AddImageCopiesItsRowsAndGivesItsTextureRectangle) {
    uint8_t picture[3 * 2 * 4];
    for (int i = 0; i < 24; ++i) picture[i] = static_cast<uint8_t>(i + 1);
    sheet_uv_t uv = font_add_image(picture, 3, 2);
    EXPECT_EQ(uv.u0, 2.0f / 2048);
    EXPECT_EQ(uv.v0, 0.0f);
    EXPECT_EQ(uv.u1, 5.0f / 2048);
    EXPECT_EQ(uv.v1, 2.0f / 2048);
    EXPECT_EQ(pixel(2, 0)[0], 1);
    EXPECT_EQ(pixel(4, 0)[3], 12);
    EXPECT_EQ(pixel(2, 1)[0], 13);
    EXPECT_EQ(pixel(4, 1)[3], 24);
    EXPECT_EQ(pixel(5, 0)[3], 0);  // the empty column
    EXPECT_EQ(pixel(2, 2)[3], 0);  // the empty row
}

TEST_F(SheetTest, ChangedRowsMergeIntoOneBand) {
    font_mark_changed(100, 11);
    font_mark_changed(500, 11);
    sheet_rows_t rows = font_sheet_take_dirty();
    EXPECT_EQ(rows.first, 100);
    EXPECT_EQ(rows.end, 511);
    EXPECT_EQ(rows.pixels, sheet().pixels.get());
    EXPECT_FALSE(font_sheet_has_dirty());

    // A new context gets every used row, and a pending band is widened to them.
    font_alloc_sheet_rect(10, 20);
    font_sheet_take_dirty();
    font_sheet_resend();
    EXPECT_EQ(sheet().dirty_first, 0);
    EXPECT_EQ(sheet().dirty_end, 21);
    font_mark_changed(300, 10);
    font_sheet_resend();
    EXPECT_EQ(sheet().dirty_first, 0);
    EXPECT_EQ(sheet().dirty_end, 310);
    EXPECT_DEATH(font_mark_changed(2040, 9), "vuzar: rows outside the letter sheet were marked changed.");
    EXPECT_DEATH(font_mark_changed(-1, 2), "vuzar: rows outside the letter sheet were marked changed.");
}

TEST_F(SheetTest, BuildStartFlushBeginsBelowThreeQuarters) {
    // A row of height h moves the next row's top to h + 1.
    for (int64_t h : {1535, 1536}) {
        font_clear_sheet();
        font_alloc_sheet_rect(10, h);
        font_alloc_sheet_rect(2044, 1);
        EXPECT_EQ(sheet().row_top, h + 1);
        EXPECT_EQ(font_sheet_wants_flush(), h + 1 > 1536) << h;
    }
}

}  // namespace
