// The frame key's appenders. A frame key is a byte string summing up everything a picture
// depends on; two equal keys mean the picture would not change. Every value is appended as its
// raw little-endian bytes with no separators and no alignment; records are appended member by
// member (their padding bytes are not reliably zero), and variable-length data is preceded by
// its element count as an s64.
//
// Callers: the frame key of the frame drawing, the widget layer's widget_frame_key and the
// kinds' frame_key slots. UI thread only. The arrays are reused from frame to frame, so they
// stop growing after the first frames.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "vuzar/draw/rect.h"
#include "vuzar/theme/color.h"

namespace vuzar {

struct theme_colors_t;
struct theme_style_t;
struct look_t;
struct text_options_t;
struct text_style_t;
struct text_run_t;
struct font_t;

using key_bytes_t = std::vector<uint8_t>;

// Appends size raw bytes.
inline void key_put_bytes(key_bytes_t& key, const void* data, size_t size) {
    size_t at = key.size();
    key.resize(at + size);
    if (size > 0) std::memcpy(key.data() + at, data, size);
}

template <typename T>
concept key_scalar_t = std::is_arithmetic_v<T> ||(std::is_enum_v<T> && sizeof(T) == 1);

// Fixed-size scalars: u32, s32, f32 (4 bytes), s64, u64 (8 bytes), bool, bytes and one-byte
// enumerations and flag sets (1 byte).
template <key_scalar_t T>
inline void key_put(key_bytes_t& key, T value) {
    key_put_bytes(key, &value, sizeof value);
}
// A pair of bytes (a box's two clip bytes, a scroll area's axes).
inline void key_put(key_bytes_t& key, uint8_t first, uint8_t second) {
    uint8_t pair[2] = {first, second};
    key_put_bytes(key, pair, 2);
}

inline void key_put(key_bytes_t& key, color_t c) {
    float v[4] = {c.r, c.g, c.b, c.a};
    key_put_bytes(key, v, sizeof v);
}
inline void key_put(key_bytes_t& key, rect_t r) {
    float v[4] = {r.x, r.y, r.w, r.h};
    key_put_bytes(key, v, sizeof v);
}
void key_put(key_bytes_t& key, const theme_colors_t& colors);
void key_put(key_bytes_t& key, const theme_style_t& style);
void key_put(key_bytes_t& key, const look_t& look);
// The measure data pointer is left out: its runs are summed up by measure_key.
void key_put(key_bytes_t& key, const text_options_t& options);
// Colour, tone, font style, flags.
void key_put(key_bytes_t& key, const text_style_t& style);

// A string: its byte count (s64), then its bytes.
inline void key_put(key_bytes_t& key, std::string_view text) {
    key_put(key, static_cast<int64_t>(text.size()));
    key_put_bytes(key, text.data(), text.size());
}
// A string literal must not reach the scalar overloads as a pointer.
inline void key_put(key_bytes_t& key, const char* text) {
    key_put(key, std::string_view(text));
}
// A font: its id (u64); 0 for none.
void key_put(key_bytes_t& key, const font_t* font);
// Text runs: the count (s64); per run start, count (s64 each), colour, tone, font style and
// flags (a byte each).
void key_put(key_bytes_t& key, std::span<const text_run_t> runs);

// An array of records or scalars: the count (s64), then each element as key_put appends it.
template <typename T>
inline void key_put_array(key_bytes_t& key, std::span<const T> items) {
    key_put(key, static_cast<int64_t>(items.size()));
    if constexpr (std::is_arithmetic_v<T>) {
        key_put_bytes(key, items.data(), items.size_bytes());
    } else {
        for (const T& item : items) key_put(key, item);
    }
}

}  // namespace vuzar
