// Misuse of the layout engine stops the program with these exact sentences.
#include <gtest/gtest.h>

#include <string>

#include "boxel_trees.h"
#include "support/fatal_sentence.h"

using namespace boxel_test;

namespace boxel_fatal_test {

using test_support::literal;

void small_leaf(boxel_t& b, box_id id) {
    leaf(b, id, vuzar::boxel_fixed(5), vuzar::boxel_fixed(5));
}

struct misuse_t {
    const char* sentence;
    void (*run)();
};

const misuse_t MISUSES[] = {
    {"two boxes share id 7",
     [] {
         boxel_t b;
         vuzar::boxel_begin(b, 100, 100);
         small_leaf(b, 7);
         small_leaf(b, 7);
     }},
    {"Zero ID is reserved for the root",
     [] {
         boxel_t b;
         vuzar::boxel_begin(b, 100, 100);
         small_leaf(b, 0);
     }},
    {"box_begin/box_end don't match: one box_end too many",
     [] {  // the root closed early passes unnoticed until the pass ends
         boxel_t b;
         vuzar::boxel_begin(b, 100, 100);
         close(b);
         vuzar::boxel_end(b);
     }},
    {"box_begin/box_end don't match: one box_end too many",
     [] {  // a second one too many stops at once
         boxel_t b;
         vuzar::boxel_begin(b, 100, 100);
         close(b);
         close(b);
     }},
    {"box_begin/box_end don't match: the root was ended early, then id 5 begun outside it",
     [] {
         boxel_t b;
         vuzar::boxel_begin(b, 100, 100);
         close(b);
         open(b, 5, {});
         vuzar::boxel_end(b);
     }},
    {"box_begin/box_end don't match: 2 box(es) left open, the innermost id 3",
     [] {
         boxel_t b;
         vuzar::boxel_begin(b, 100, 100);
         open(b, 2, {});
         open(b, 3, {});
         vuzar::boxel_end(b);
     }},
    {"Wrap rows run left to right and do not scroll",
     [] {
         boxel_t b;
         vuzar::boxel_begin(b, 100, 100);
         boxel_box_config_t c;
         c.wrap = true;
         c.direction = vuzar::boxel_direction_t::TOP_TO_BOTTOM;
         open(b, 1, c);
         close(b);
     }},
    {"Wrap rows run left to right and do not scroll",
     [] {
         boxel_t b;
         vuzar::boxel_begin(b, 100, 100);
         boxel_box_config_t c;
         c.wrap = true;
         c.scroll_x = true;
         open(b, 1, c);
         close(b);
     }},
    {"Sizing a box not yet opened",
     [] {
         boxel_t b;
         vuzar::boxel_begin(b, 100, 100);
         vuzar::boxel_set_least(b, 4, {1, 1});
     }},
    {"Sizing a box still open",
     [] {
         boxel_t b;
         vuzar::boxel_begin(b, 100, 100);
         open(b, 4, {});
         vuzar::boxel_set_least(b, 4, {1, 1});
     }},
    {"Sizing a box after its parent closed",
     [] {
         boxel_t b;
         vuzar::boxel_begin(b, 100, 100);
         open(b, 1, {});
         small_leaf(b, 2);
         close(b);
         vuzar::boxel_set_least(b, 2, {1, 1});
     }},
    {"Floating parent must be declared first",
     [] {
         boxel_t b;
         vuzar::boxel_begin(b, 100, 100);
         open(b, 1, {});
         vuzar::boxel_float_config_t f;
         f.attach = 2;
         vuzar::boxel_float(b, f);
         close(b);
         small_leaf(b, 2);
     }},
    {"A text box needs the text wrapper: boxel_t::wrap_words is not set",
     [] {
         boxel_t b;
         vuzar::boxel_begin(b, 100, 100);
         text(b, 1, "abc", vuzar::text_wrap_t::WORDS);
         vuzar::boxel_end(b);
     }},
};

TEST(BoxelFatal, MisuseStopsWithItsSentence) {
    for (const misuse_t& misuse : MISUSES) {
        SCOPED_TRACE(misuse.sentence);
        EXPECT_DEATH(misuse.run(), "^fatal: " + literal(misuse.sentence) + "\n$");
    }
}

TEST(BoxelFatal, FloatingTheRootStopsWithoutText) {
    EXPECT_DEATH(
        {
            boxel_t b;
            vuzar::boxel_begin(b, 100, 100);
            vuzar::boxel_float(b, {});
        },
        "^fatal: \n$");
}

TEST(BoxelFatal, SetLeastOnAPendingBoxIsAllowed) {
    boxel_t b;
    vuzar::boxel_begin(b, 100, 100);
    open(b, 1, {});
    leaf(b, 2, vuzar::boxel_fit(0, 50), vuzar::boxel_percent(0.5f, 3));
    vuzar::boxel_set_least(b, 2, {80, 9});
    EXPECT_EQ(box(b, 2).reported_least, (vuzar::boxel_size2_t{50, 3}));  // clamped; PERCENT untouched
    EXPECT_EQ(box(b, 2).least, (vuzar::boxel_size2_t{0, 3}));
    close(b);
    EXPECT_EQ(vuzar::boxel_p_least(b, 1), (vuzar::boxel_size2_t{50, 3}));
}

}  // namespace
