// The letter sheet: one 2048 x 2048 RGBA picture in memory, mirrored in one GPU texture, into
// which letters, colour emoji, icons and corner pictures are packed, with a 2x2 white block at
// its top-left corner that every solid fill samples. A shelf packer places pictures left to
// right in rows and never frees single pictures: a full sheet is cleared as a whole and every
// holder of a place packs again. Only the rows that changed go to the GPU, once per frame.
//
// Callers: the letter rasterisers (font_alloc_sheet_rect, then font_mark_changed), icons and
// corner pictures (font_add_image), the build start (the three-quarter flush), window_open
// (font_sheet_resend) and submit (font_sheet_take_dirty). UI thread only.
#pragma once

#include <cstdint>
#include <memory>

namespace vuzar {

inline constexpr int64_t SHEET_SIZE = 2048;
inline constexpr int64_t SHEET_ROW_BYTES = SHEET_SIZE * 4;

// Module state: one sheet per process, never freed.
struct sheet_t {
    struct free_bytes {
        void operator()(uint8_t* p) const;
    };
    std::unique_ptr<uint8_t[], free_bytes> pixels;  // RGBA rows top-down; absent until first use
    int64_t cursor_x = 0;                           // where the next picture starts in the current row
    int64_t row_top = 0;                            // the first pixel row of the current row
    int64_t row_height = 0;                         // the tallest picture in the current row
    int64_t used_rows = 0;                          // rows zeroed since the last clear; rows below may hold old pixels
    int64_t dirty_first = 0;                        // rows [dirty_first, dirty_end) changed since the last upload;
    int64_t dirty_end = 0;                          // empty when first >= end
};

const sheet_t& font_sheet();

struct sheet_place_t {
    int64_t x = 0;
    int64_t y = 0;
};

struct sheet_uv_t {
    float u0 = 0;
    float v0 = 0;
    float u1 = 0;
    float v1 = 0;
};

// Allocates the pixels on first use, then clears the sheet.
void font_ensure_sheet();
// The layout after a clear: rows 0 to 2 zeroed and changed, the white block, cursor at (2, 0).
void font_clear_sheet();
// Packs a w by h rectangle (each side at most 2044) and returns its place; a full sheet is
// flushed first. The rectangle and the empty row below it are zero when this returns.
sheet_place_t font_alloc_sheet_rect(int64_t w, int64_t h);
// Packs a picture (RGBA, rows top-down, w * 4 bytes a row), copies it in, marks its rows
// changed and returns its texture rectangle.
sheet_uv_t font_add_image(const uint8_t* rgba, int64_t w, int64_t h);
// Zeroes rows from the used rows up to n and marks them changed.
void font_clean_rows(int64_t n);
// Widens the changed range by rows [first, first + count).
void font_mark_changed(int64_t first, int64_t count);
// Clears the sheet, keeping what this frame already drew right through a snapshot, and makes
// every holder of a place forget it.
void font_flush_sheet();
// Marks every used row changed, for a new GPU texture that holds no copy yet.
void font_sheet_resend();

// True when the sheet exists and its current row starts below three quarters of it: the build
// start then flushes before anything of the frame is packed.
bool font_sheet_wants_flush();
// True when rows wait for upload.
bool font_sheet_has_dirty();

// The changed rows, taken for one upload: the range resets to empty. pixels is null and the
// range empty when nothing changed.
struct sheet_rows_t {
    const uint8_t* pixels = nullptr;
    int64_t first = 0;
    int64_t end = 0;
};
sheet_rows_t font_sheet_take_dirty();

}  // namespace vuzar
