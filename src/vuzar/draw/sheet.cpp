// The letter sheet's shelf packer, its lazy row zeroing and its changed-row range; see sheet.h.
#include "vuzar/draw/sheet.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/fatal.h"
#include "vuzar/draw/draw_list.h"
#include "vuzar/draw/shapes.h"
#include "vuzar/images/icons.h"
#include "vuzar/text/font.h"

namespace vuzar {

namespace {

sheet_t sheet;

constexpr int64_t SHEET_BYTES = SHEET_SIZE * SHEET_ROW_BYTES;  // 16 MiB
// The largest picture side: a picture, its empty column and the white block's row must fit.
constexpr int64_t LARGEST_SIDE = SHEET_SIZE - 4;
constexpr const char* TOO_LARGE = "vuzar: a single letter or image is larger than the letter sheet.";
constexpr const char* OUTSIDE = "vuzar: rows outside the letter sheet were marked changed.";

// Whether a w by h picture fits the sheet from the current cursor.
bool fits(int64_t w, int64_t h) {
    int64_t span = w + 1;
    int64_t rows_needed =
        sheet.cursor_x + span <= SHEET_SIZE ? sheet.row_top + h + 1 : sheet.row_top + sheet.row_height + 1 + h + 1;
    return rows_needed <= SHEET_SIZE;
}

}  // namespace

void sheet_t::free_bytes::operator()(uint8_t* p) const {
    std::free(p);
}

const sheet_t& font_sheet() {
    return sheet;
}

void font_ensure_sheet() {
    if (sheet.pixels) return;
    // calloc: pages stay untouched until rows are zeroed or written, and no row ever holds
    // indeterminate bytes when a snapshot copies the whole sheet.
    sheet.pixels.reset(static_cast<uint8_t*>(std::calloc(SHEET_BYTES, 1)));
    base::fatal_if(!sheet.pixels, "vuzar: the letter sheet could not be allocated.");
    font_clear_sheet();
}

void font_clear_sheet() {
    sheet.used_rows = 0;
    font_clean_rows(3);
    uint8_t* p = sheet.pixels.get();
    std::memset(p, 255, 8);
    std::memset(p + SHEET_ROW_BYTES, 255, 8);
    sheet.cursor_x = 2;
    sheet.row_top = 0;
    sheet.row_height = 2;
}

sheet_place_t font_alloc_sheet_rect(int64_t w, int64_t h) {
    base::fatal_if(w > LARGEST_SIDE || h > LARGEST_SIDE, TOO_LARGE);
    font_ensure_sheet();
    if (!fits(w, h)) {
        font_flush_sheet();
        base::fatal_if(!fits(w, h), TOO_LARGE);
    }
    int64_t span = w + 1;
    if (sheet.cursor_x + span > SHEET_SIZE) {
        sheet.row_top += sheet.row_height + 1;
        sheet.row_height = 0;
        sheet.cursor_x = 0;
    }
    sheet_place_t place{sheet.cursor_x, sheet.row_top};
    sheet.cursor_x += span;
    sheet.row_height = std::max(sheet.row_height, h);
    font_clean_rows(place.y + h + 1);
    return place;
}

sheet_uv_t font_add_image(const uint8_t* rgba, int64_t w, int64_t h) {
    sheet_place_t at = font_alloc_sheet_rect(w, h);
    for (int64_t row = 0; row < h; ++row) {
        std::memcpy(sheet.pixels.get() + (at.y + row) * SHEET_ROW_BYTES + at.x * 4, rgba + row * w * 4,
                    static_cast<size_t>(w * 4));
    }
    font_mark_changed(at.y, h);
    constexpr float texel = 1.0f / 2048.0f;
    return {static_cast<float>(at.x) * texel, static_cast<float>(at.y) * texel, static_cast<float>(at.x + w) * texel,
            static_cast<float>(at.y + h) * texel};
}

void font_clean_rows(int64_t n) {
    base::fatal_if(n > SHEET_SIZE, OUTSIDE);
    if (sheet.used_rows >= n) return;
    std::memset(sheet.pixels.get() + sheet.used_rows * SHEET_ROW_BYTES, 0,
                static_cast<size_t>((n - sheet.used_rows) * SHEET_ROW_BYTES));
    font_mark_changed(sheet.used_rows, n - sheet.used_rows);
    sheet.used_rows = n;
}

void font_mark_changed(int64_t first, int64_t count) {
    int64_t end = first + count;
    // The band is uploaded straight from the pixels: rows outside them would be read past its end.
    base::fatal_if(first < 0 || count < 0 || end > SHEET_SIZE, OUTSIDE);
    if (sheet.dirty_first < sheet.dirty_end) {
        sheet.dirty_first = std::min(sheet.dirty_first, first);
        sheet.dirty_end = std::max(sheet.dirty_end, end);
    } else {
        sheet.dirty_first = first;
        sheet.dirty_end = end;
    }
}

void font_flush_sheet() {
    font_ensure_sheet();
    sheet_retiring(sheet.pixels.get());
    font_clear_sheet();
    // The caches that keep places in the sheet forget them here: corner pictures, every font's
    // letters and the icons.
    sheet_flushed();
    font_drop_all_letters();
    icon_sheet_flushed();
}

void font_sheet_resend() {
    if (!sheet.pixels) return;
    if (sheet.dirty_first < sheet.dirty_end) {
        sheet.dirty_first = 0;
        sheet.dirty_end = std::max(sheet.dirty_end, sheet.used_rows);
    } else {
        sheet.dirty_first = 0;
        sheet.dirty_end = sheet.used_rows;
    }
}

bool font_sheet_wants_flush() {
    return sheet.pixels && sheet.row_top > 1536;
}

bool font_sheet_has_dirty() {
    return sheet.dirty_first < sheet.dirty_end;
}

sheet_rows_t font_sheet_take_dirty() {
    if (!font_sheet_has_dirty()) return {};
    sheet_rows_t rows{sheet.pixels.get(), sheet.dirty_first, sheet.dirty_end};
    sheet.dirty_first = 0;
    sheet.dirty_end = 0;
    return rows;
}

}  // namespace vuzar
