// Fallback fonts: the face that draws a code point a font's own face lacks. First a fixed,
// ordered list of system font files, then any installed face whose character map covers the
// code point, found through per-face coverage bitmaps of 256-code-point blocks. Every answer,
// misses included, is cached per code point for the process. Fallbacks have styled variants so
// bold or italic text in a fallback script uses the family's bold or italic face.
//
// Callers: font_resolve_letter (letters.cpp). UI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "vuzar/text/font.h"

namespace vuzar {

struct font_fallback_slot_t {
    ft_face_t face = nullptr;
    std::string path;
    int64_t face_index = 0;
    bool tried = false;
};

struct font_fallback_t {
    std::string path;
    int64_t face_index = 0;
    ft_face_t face = nullptr;  // null until opened, or when it did not open
    bool opened = false;       // opening is tried once
    std::string bold_path;     // serves SEMIBOLD and BOLD for fixed entries
    int64_t bold_face_index = 0;
    std::string family;  // installed family of a fallback the installed search found
    bool bitmap_only = false;
    std::array<font_fallback_slot_t, 7> styled;  // style indices 1..7
};

// The fixed list: files of the system font folder, tried in this order.
struct font_fixed_fallback_t {
    const char* path;
    const char* bold_path;  // "" for none
};
const std::vector<font_fixed_fallback_t>& font_fixed_fallbacks();
// Replaces the fixed list before its first use (tests use their own files).
void font_set_fixed_fallbacks(std::vector<font_fixed_fallback_t> list);
// Keeps the process to the application's own fonts: the installed-font search looks only into
// the folder the application's families were registered from, and the fixed list keeps only the
// files every set-up installs (DejaVu Sans and Noto Color Emoji). A UI script run and the tests
// call it before the first text, so that a font more or less on the machine changes no picture
// and no measurement. Without registered families the search looks nowhere.
void font_keep_to_own_fonts();

std::vector<font_fallback_t>& font_fallbacks();
void font_list_fallbacks();
// The fallback position that draws the code point, or -1. For a character in emoji presentation
// the colour faces of the list come first, whatever their place in it; without one that draws
// it, the plain order decides.
int32_t font_fallback_source(uint32_t code_point, bool emoji = false);
ft_face_t font_open_fallback(const std::string& path, int64_t face_index);
bool font_face_draws(ft_face_t face, uint32_t glyph);
int32_t font_search_installed(uint32_t code_point);
void font_cover_installed();

struct font_styled_face_t {
    ft_face_t face = nullptr;
    std::string path;
    int64_t face_index = 0;
};
font_styled_face_t font_fallback_styled(font_fallback_t& fallback, font_style_t style, uint32_t code_point);

}  // namespace vuzar
