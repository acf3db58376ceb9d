// A measure procedure for layout and editing tests that need no font: every character is 7
// pixels wide plus the letter spacing (a "W" is 14, so breaks are not only byte counts), a line
// 10 high. It counts its calls so that tests can tell what the cache measured again.
#pragma once

#include <string_view>

#include "vuzar/boxel/text_cache.h"

namespace measure_stub {

inline int64_t& calls() {
    static int64_t n = 0;
    return n;
}
inline int64_t& bytes() {
    static int64_t n = 0;
    return n;
}

inline vuzar::text_size_t measure(std::string_view text, vuzar::font_t*, const vuzar::text_options_t& options) {
    calls() += 1;
    bytes() += (int64_t)text.size();
    float w = 0;
    for (int64_t at = 0; at < (int64_t)text.size();) {
        vuzar::boxel_character_t c = vuzar::decode_character(text, at);
        w += (c.code == 'W' ? 14.0f : 7.0f) + options.letter_spacing;
        at = c.next;
    }
    return {w, 10};
}

// A stand-in font identity: the cache compares fonts by address only.
inline vuzar::font_t* font(int n) {
    static char fonts[4];
    return reinterpret_cast<vuzar::font_t*>(&fonts[n]);
}

}  // namespace measure_stub
