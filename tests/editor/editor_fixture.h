// What the editor tests share: a face-less font whose letters have fixed, varied advances in
// quarter pixels (sums stay exact, so measures compare bit for bit), a UI clock and a monotonic
// clock the tests step, and a fresh editor per test.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "editor/layout.h"
#include "editor/marks.h"
#include "editor/module.h"
#include "editor/text.h"
#include "vuzar/text/font.h"

namespace editor_test {

// The advance of a code point in the test font.
inline float advance_of(uint32_t cp) {
    if (cp == '\t') return 22;
    if (cp < 128) return 4.0f + (float)((cp * 7) % 9) * 0.75f;
    return 9.5f + (float)(cp % 5) * 0.25f;
}

inline vuzar::font_t* test_font() {
    static std::unique_ptr<vuzar::font_t> font = [] {
        std::unique_ptr<vuzar::font_t> f = vuzar::font_new_builtin(13);
        auto letter = [](uint32_t cp) {
            auto l = std::make_unique<vuzar::font_letter_t>();
            l->move_right = advance_of(cp);
            return l;
        };
        for (uint32_t cp = 0; cp < 128; cp++) f->ascii_letters[cp * 4] = letter(cp);
        for (uint32_t cp : {0xE9u, 0xE8u, 0xFCu, 0x4E2Du, 0xFFFDu, 0x1F600u, 0x23CEu}) f->letters[cp * 4] = letter(cp);
        return f;
    }();
    return font.get();
}

inline double& clock_now() {
    static double t = 1000;
    return t;
}
inline int64_t& monotonic_now() {
    static int64_t t = 0;
    return t;
}

// Installs the stepped clocks; each test starts with a fresh editor under its own id.
struct editor_fixture_t {
    std::string id;
    explicit editor_fixture_t(std::string name) : id(std::move(name)) {
        vornel::editor_clock = [] { return clock_now(); };
        vornel::editor_monotonic_ns = [] { return monotonic_now(); };
        vornel::forget_editor(id);
    }
    ~editor_fixture_t() { vornel::forget_editor(id); }
    vornel::editor_t& e() { return vornel::editor_state(id); }
};

// A layout from scratch of the editor's text.
inline vornel::editor_t fresh_layout(std::string_view text, vuzar::font_t* font, float width) {
    vornel::editor_t f;
    f.text.assign(text);
    vornel::rebuild_editor_lines(f);
    vornel::layout_editor_rows(f, font, width);
    return f;
}

// The width of bytes in the test font, summed in double.
inline double direct_width(std::string_view text) {
    double w = 0;
    for (int64_t at = 0; at < (int64_t)text.size();) {
        vuzar::boxel_character_t c = vuzar::decode_character(text, at);
        w += advance_of(c.code);
        at = c.next;
    }
    return w;
}

// A text with the caret "|" and the anchor "^" marked in it (the anchor is the caret when absent).
struct marked_t {
    std::string text;
    int64_t cursor = 0, anchor = 0;
};

inline marked_t unmark(std::string_view s) {
    marked_t m;
    int64_t anchor = -1;
    for (char c : s) {
        if (c == '|') {
            m.cursor = (int64_t)m.text.size();
        } else if (c == '^') {
            anchor = (int64_t)m.text.size();
        } else {
            m.text += c;
        }
    }
    m.anchor = anchor < 0 ? m.cursor : anchor;
    return m;
}

inline std::string mark(const vornel::editor_t& e) {
    std::string out;
    for (int64_t i = 0; i <= (int64_t)e.text.size(); i++) {
        if (i == e.anchor && e.anchor != e.cursor) out += '^';
        if (i == e.cursor) out += '|';
        if (i < (int64_t)e.text.size()) out += e.text[(size_t)i];
    }
    return out;
}

}  // namespace editor_test
