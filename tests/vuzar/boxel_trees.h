// Helpers of the layout tests: short ways to declare boxes, a stand-in for the text wrapper,
// a seeded generator of random trees, and a copy of a built pass that can be restored and
// solved again (as the controls' settling pass does).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "vuzar/boxel/core.h"

namespace boxel_test {

using vuzar::boxel_box_config_t;
using vuzar::boxel_box_t;
using vuzar::boxel_sizing_t;
using vuzar::boxel_t;
using box_id = vuzar::id_t;

inline boxel_box_config_t config(boxel_sizing_t width, boxel_sizing_t height) {
    boxel_box_config_t c;
    c.width = width;
    c.height = height;
    return c;
}

inline void open(boxel_t& b, box_id id, const boxel_box_config_t& c) {
    vuzar::boxel_box_begin(b, id, c);
}
inline void close(boxel_t& b) {
    vuzar::boxel_box_end(b);
}

inline void leaf(boxel_t& b, box_id id, boxel_sizing_t width, boxel_sizing_t height) {
    open(b, id, config(width, height));
    close(b);
}

inline boxel_box_t& box(boxel_t& b, box_id id) {
    boxel_box_t* found = vuzar::boxel_p_box(b, id);
    if (!found) std::abort();
    return *found;
}

// A text box as the text measure cache will open it: a childless box whose natural size is
// 7 pixels per byte by one line of 10, and whose least width is 21 (three letters).
constexpr float TEXT_LETTER = 7;
constexpr float TEXT_LINE = 10;

inline void text(boxel_t& b, box_id id, std::string_view bytes, vuzar::text_wrap_t wrap) {
    leaf(b, id, vuzar::boxel_fit(), vuzar::boxel_fit());
    boxel_box_t& t = b.boxes.back();
    t.is_text = true;
    t.text.text = bytes;
    t.text.options.wrap = wrap;
    float natural = TEXT_LETTER * (float)bytes.size();
    t.size = {natural, TEXT_LINE};
    t.least = t.reported_least = {std::min(natural, 3 * TEXT_LETTER), TEXT_LINE};
}

// The stand-in wrapper: a text that wraps and is wider than its box takes as many lines as
// its width needs.
inline void wrap_words(boxel_t& b) {
    for (boxel_box_t& t : b.boxes) {
        if (!t.is_text) continue;
        float natural = TEXT_LETTER * (float)t.text.text.size();
        bool wraps =
            t.text.options.wrap == vuzar::text_wrap_t::WORDS || t.text.options.wrap == vuzar::text_wrap_t::ANYWHERE;
        float lines = wraps && natural > t.size[0] && t.size[0] > 0 ? std::ceil(natural / t.size[0]) : 1;
        t.size[1] = lines * TEXT_LINE;
    }
}

// Deterministic on every machine (no standard distributions).
struct rng_t {
    uint64_t state;
    explicit rng_t(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint64_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    int64_t below(int64_t n) { return (int64_t)(next() % (uint64_t)n); }
    bool chance(int percent) { return below(100) < percent; }
    float between(float lo, float hi) { return lo + (hi - lo) * (float)(next() >> 40) / (float)(1ull << 24); }
};

inline float measure_height(float width, void* data) {
    return (float)(intptr_t)data * 100.0f / std::max(width, 1.0f) + 3.0f;
}

// Builds one random pass of up to `limit` boxes under the root (already begun by the caller).
struct tree_maker_t {
    boxel_t& b;
    rng_t rng;
    int64_t limit;
    int64_t made = 0;
    std::vector<box_id> declared;
    // Opens a text box; the stand-in by default, the real text cache where a test asks for it.
    void (*make_text)(boxel_t&, box_id, std::string_view, vuzar::text_wrap_t) = text;

    // The draws are named before each call, last argument first: the order of a call's arguments
    // is the compiler's to choose, and a seed must give the same trees under every compiler.
    boxel_sizing_t sizing() {
        switch (rng.below(6)) {
            case 0:
            case 1: {
                const float max = rng.chance(15) ? rng.between(20, 200) : 0;
                const float min = rng.chance(20) ? rng.between(0, 40) : 0;
                return vuzar::boxel_fit(min, max);
            }
            case 2: {
                const float max = rng.chance(20) ? rng.between(30, 300) : 0;
                const float min = rng.chance(20) ? rng.between(0, 40) : 0;
                return vuzar::boxel_grow(min, max);
            }
            case 3: {
                const float max = rng.chance(40) ? rng.between(0, 120) : 0;
                return vuzar::boxel_percent(rng.between(0.05f, 0.8f), max);
            }
            default: {
                boxel_sizing_t s = vuzar::boxel_fixed(rng.between(0, 150));
                if (rng.chance(10)) s.floor = rng.between(0, 60);
                return s;
            }
        }
    }

    void make(int depth) {
        box_id id = (box_id)(++made);
        const boxel_sizing_t height = sizing();
        boxel_box_config_t c = config(sizing(), height);
        if (rng.chance(50)) c.padding = {rng.between(0, 8), rng.between(0, 8), rng.between(0, 8), rng.between(0, 8)};
        if (rng.chance(50)) c.gap = rng.between(0, 6);
        c.direction =
            rng.chance(50) ? vuzar::boxel_direction_t::TOP_TO_BOTTOM : vuzar::boxel_direction_t::LEFT_TO_RIGHT;
        c.align_x = (vuzar::boxel_align_t)rng.below(3);
        c.align_y = (vuzar::boxel_align_t)rng.below(3);
        if (rng.chance(8)) c.scroll_x = true;
        if (rng.chance(8)) c.scroll_y = true;
        if (rng.chance(8)) c.shrink_before_scroll = true;
        if (rng.chance(10)) {
            c.shrink_first = true;
            c.shrink_floor = rng.between(0, 80);
        }
        if (rng.chance(6) && !c.scroll_x && !c.scroll_y) {
            c.wrap = true;
            c.direction = vuzar::boxel_direction_t::LEFT_TO_RIGHT;
            c.row_gap = rng.between(0, 5);
            c.line_height = rng.chance(50) ? rng.between(0, 20) : 0;
        }
        if (rng.chance(15)) c.wrap_by_least = true;
        open(b, id, c);
        boxel_box_t& opened = b.boxes.back();
        opened.clips = rng.chance(10);
        opened.scrolled_x = c.scroll_x && rng.chance(70);
        opened.scrolled_y = c.scroll_y && rng.chance(70);
        if (c.scroll_x) opened.scroll_offset[0] = -rng.between(0, 50);
        if (c.scroll_y) opened.scroll_offset[1] = -rng.between(0, 50);
        if (rng.chance(4)) opened.aspect = rng.between(0.5f, 3);
        if (rng.chance(4)) {
            opened.measure = measure_height;
            opened.measure_data = (void*)(intptr_t)(1 + rng.below(50));
        }
        if (depth > 0 && rng.chance(6)) {
            vuzar::boxel_float_config_t f;
            f.attach_to_parent = rng.chance(50);
            f.attach = declared[(size_t)rng.below((int64_t)declared.size())];
            f.clip = rng.chance(50);
            f.clip_to_visible = rng.chance(30);
            f.parent_point = (vuzar::boxel_attach_point_t)rng.below(9);
            f.own_point = (vuzar::boxel_attach_point_t)rng.below(9);
            f.offset = {rng.between(-20, 20), rng.between(-20, 20)};
            f.z = (int16_t)(rng.below(5) - 1);
            f.keep_on_screen = rng.chance(40);
            f.margin = rng.between(0, 10);
            vuzar::boxel_float(b, f);
        }
        declared.push_back(id);

        int64_t children = 0;
        if (depth < 7) children = rng.chance(10) ? rng.below(60) : rng.below(5);
        for (int64_t i = 0; i < children && made < limit; ++i) {
            if (rng.chance(12)) {
                static const char LETTERS[] = "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz";
                made += 1;
                make_text(b, (box_id)made, std::string_view(LETTERS, (size_t)rng.below(40)),
                          (vuzar::text_wrap_t)rng.below(4));
                declared.push_back((box_id)made);
            } else {
                make(depth + 1);
            }
        }
        close(b);
    }
};

// Builds a random pass (not yet ended) in `b` from `seed`.
inline void random_pass(boxel_t& b, uint64_t seed, int64_t limit,
                        void (*make_text)(boxel_t&, box_id, std::string_view, vuzar::text_wrap_t) = nullptr) {
    rng_t rng(seed);
    float width = rng.between(100, 1200);
    float height = rng.between(100, 900);
    if (!make_text) b.wrap_words = wrap_words;
    vuzar::boxel_begin(b, width, height);
    tree_maker_t maker{b, rng, limit, 0, {}};
    if (make_text) maker.make_text = make_text;
    maker.declared.push_back(0);
    while (maker.made < limit && maker.rng.chance(85)) maker.make(0);
}

// What a pass looks like before boxel_end, to solve it again.
struct built_t {
    std::vector<boxel_box_t> boxes;
    std::vector<int64_t> children;
    std::vector<int64_t> pending;
};

inline built_t keep_built(const boxel_t& b) {
    return {b.boxes, b.children, b.pending};
}

inline void restore_built(boxel_t& b, const built_t& built) {
    b.boxes = built.boxes;
    b.children = built.children;
    b.pending = built.pending;
    b.open.assign(1, 0);
}

// Bitwise equality of everything a pass computes for a box.
inline bool same_results(const boxel_box_t& x, const boxel_box_t& y) {
    auto same = [](const auto& l, const auto& r) { return std::memcmp(&l, &r, sizeof l) == 0; };
    return same(x.size, y.size) && same(x.least, y.least) && same(x.reported_least, y.reported_least) &&
           same(x.position, y.position) && same(x.final_size, y.final_size) && same(x.content_size, y.content_size) &&
           same(x.clip, y.clip) && same(x.child_clip, y.child_clip) && same(x.visible, y.visible) &&
           same(x.reach, y.reach) && x.walk_index == y.walk_index && x.wrap_first == y.wrap_first &&
           x.wrap_count == y.wrap_count;
}

}  // namespace boxel_test
