// The layout engine's worked examples, one row each: ids and the id table, closing boxes,
// sizing and distribution, wrap rows, floating boxes and the walk.
#include <gtest/gtest.h>

#include "boxel_trees.h"

using namespace boxel_test;
using vuzar::boxel_fit;
using vuzar::boxel_fixed;
using vuzar::boxel_grow;
using vuzar::BOXEL_LARGEST;
using vuzar::boxel_percent;

namespace boxel_examples_test {

using dir_t = vuzar::boxel_direction_t;
using point_t = vuzar::boxel_attach_point_t;

boxel_sizing_t floored(boxel_sizing_t s, float floor) {
    s.floor = floor;
    return s;
}

// A container under the root with the given width and height, direction and gap.
boxel_box_config_t row(boxel_sizing_t width, boxel_sizing_t height = boxel_fit(), float gap = 0) {
    boxel_box_config_t c = config(width, height);
    c.gap = gap;
    return c;
}

void begin(boxel_t& b, float w = 800, float h = 600) {
    b.wrap_words = wrap_words;
    vuzar::boxel_begin(b, w, h);
}

float width_of(boxel_t& b, box_id id) {
    return box(b, id).final_size[0];
}

// The walk as (id, end) pairs.
std::vector<std::pair<box_id, bool>> walk_of(const boxel_t& b) {
    std::vector<std::pair<box_id, bool>> out;
    for (const auto& item : b.walk) out.push_back({b.boxes[item.box].id, item.end});
    return out;
}

struct example_t {
    const char* name;
    void (*run)();
};

const example_t EXAMPLES[] = {
    //---- ids and the id table
    {"the first add makes 64 buckets",
     [] {
         vuzar::boxel_id_table_t t;
         t.frame = 1;
         EXPECT_EQ(vuzar::boxel_id_find(t, 5), nullptr);
         vuzar::boxel_id_add(t, 5, 0);
         EXPECT_EQ(t.buckets.size(), 64u);
     }},
    {"the 64th live id grows the table to 128 buckets before it is linked",
     [] {
         vuzar::boxel_id_table_t t;
         t.frame = 1;
         for (box_id id = 1; id <= 63; ++id) vuzar::boxel_id_add(t, id * 1000, id);
         EXPECT_EQ(t.buckets.size(), 64u);
         vuzar::boxel_id_add(t, 64000, 64);
         EXPECT_EQ(t.buckets.size(), 128u);
         ASSERT_NE(vuzar::boxel_id_find(t, 64000), nullptr);
         EXPECT_EQ(vuzar::boxel_id_find(t, 64000)->value, 64);
     }},
    {"renewing an id keeps its entry and its rect",
     [] {
         vuzar::boxel_id_table_t t;
         t.frame = 1;
         vuzar::boxel_id_add(t, 9, 0);
         vuzar::boxel_id_entry_t* e = vuzar::boxel_id_add(t, 7, 1);
         int64_t index = e - t.entries.data();
         e->rect = {1, 2, 3, 4};
         vuzar::boxel_id_end(t);
         t.frame = 2;
         e = vuzar::boxel_id_add(t, 7, 5);
         EXPECT_EQ(e - t.entries.data(), index);
         EXPECT_EQ(e->value, 5);
         EXPECT_EQ(e->rect.w, 3);
     }},
    {"an id missing a frame is dropped and its entry is the first reused",
     [] {
         vuzar::boxel_id_table_t t;
         t.frame = 1;
         for (box_id id : {1u, 2u, 3u}) vuzar::boxel_id_add(t, id, id);
         int64_t two = vuzar::boxel_id_find(t, 2) - t.entries.data();
         vuzar::boxel_id_end(t);
         t.frame = 2;
         vuzar::boxel_id_add(t, 1, 1);
         vuzar::boxel_id_add(t, 3, 3);
         vuzar::boxel_id_end(t);
         EXPECT_EQ(vuzar::boxel_id_find(t, 2), nullptr);
         t.frame = 3;
         EXPECT_EQ(vuzar::boxel_id_add(t, 99, 0) - t.entries.data(), two);
     }},
    {"text ids: empty is 1, bytes from 0x80 hash as negative numbers",
     [] {
         EXPECT_EQ(vuzar::p_id(""), 1u);
         EXPECT_EQ(vuzar::p_id("a"), 0xca2e9443u);  // the classic one-at-a-time hash of "a", plus one
         EXPECT_EQ(vuzar::p_id("qpane/run"), 1642684829u);
         EXPECT_EQ(vuzar::p_id("\x80"), 3273477672u);
         EXPECT_EQ(vuzar::p_id("\xff\x01"), 3327725236u);
     }},
    {"mixing adds 48 + n without cutting n to a byte",
     [] {
         box_id parent = vuzar::p_id("qpane/run");
         EXPECT_EQ(vuzar::id_mix(parent, 0), vuzar::p_id("0", parent));
         EXPECT_EQ(vuzar::id_mix(parent, 0), 1787055977u);
         EXPECT_EQ(vuzar::id_mix(parent, 300), 4132398933u);
         EXPECT_EQ(vuzar::id_mix(vuzar::id_mix(parent, 0), 1), 3046822929u);
     }},

    //---- closing boxes
    {"a childless box with padding 10 has natural size (20, 0)",
     [] {
         boxel_t b;
         begin(b);
         boxel_box_config_t c;
         c.padding = {10, 10, 10, 10};
         open(b, 1, c);
         close(b);
         EXPECT_EQ(b.boxes[1].size, (vuzar::boxel_size2_t{20, 0}));
     }},
    {"three children of 10, 20, 30 with gap 5 make 70",
     [] {
         boxel_t b;
         begin(b);
         open(b, 1, row(boxel_fit(), boxel_fit(), 5));
         leaf(b, 2, boxel_fixed(10), boxel_fixed(5));
         leaf(b, 3, boxel_fixed(20), boxel_fixed(5));
         leaf(b, 4, boxel_fixed(30), boxel_fixed(5));
         close(b);
         EXPECT_EQ(b.boxes[1].size[0], 70);
     }},
    {"a scrolling axis gives only its padding to the least size",
     [] {
         boxel_t b;
         begin(b);
         boxel_box_config_t c = config(boxel_fit(), boxel_fit());
         c.direction = dir_t::TOP_TO_BOTTOM;
         c.scroll_y = true;
         c.padding = {0, 0, 3, 4};
         open(b, 1, c);
         leaf(b, 2, boxel_fixed(10), boxel_fixed(100));
         leaf(b, 3, boxel_fixed(10), boxel_fixed(200));
         close(b);
         EXPECT_EQ(b.boxes[1].least[1], 7);
         EXPECT_EQ(b.boxes[1].size[1], 307);

         c.direction = dir_t::LEFT_TO_RIGHT;
         open(b, 4, c);
         leaf(b, 5, boxel_fixed(10), boxel_fixed(100));
         close(b);
         EXPECT_EQ(box(b, 4).least[1], 0);
     }},
    {"a PERCENT box's natural size is its min",
     [] {
         boxel_t b;
         begin(b);
         open(b, 1, config(boxel_percent(0.5f, 30), boxel_fit()));
         leaf(b, 2, boxel_fixed(100), boxel_fixed(10));
         close(b);
         EXPECT_EQ(b.boxes[1].size[0], 30);
     }},
    {"max 0 reads as the largest float once closed",
     [] {
         boxel_t b;
         begin(b);
         leaf(b, 1, boxel_fit(0, 0), boxel_fit(0, -1));
         EXPECT_EQ(b.boxes[1].config.width.max, BOXEL_LARGEST);
         EXPECT_EQ(b.boxes[1].config.height.max, BOXEL_LARGEST);
     }},
    {"aspect 2 with children of width 100 and height 0 gives height 50",
     [] {
         boxel_t b;
         begin(b);
         open(b, 1, config(boxel_fit(), boxel_fit()));
         b.boxes.back().aspect = 2;
         leaf(b, 2, boxel_fixed(100), boxel_fixed(0));
         close(b);
         EXPECT_EQ(b.boxes[1].size, (vuzar::boxel_size2_t{100, 50}));
     }},

    //---- sizing and distribution
    {"GROW 10, 20, 30 with 90 free end at 50 each",
     [] {
         boxel_t b;
         begin(b);
         open(b, 1, row(boxel_fixed(150)));
         for (box_id i : {2u, 3u, 4u}) leaf(b, i, floored(boxel_grow(), 10.0f * (float)(i - 1)), boxel_fixed(5));
         close(b);
         vuzar::boxel_end(b);
         EXPECT_FLOAT_EQ(width_of(b, 2), 50);
         EXPECT_FLOAT_EQ(width_of(b, 3), 50);
         EXPECT_FLOAT_EQ(width_of(b, 4), 50);
     }},
    {"a GROW child stops at its max and the others share the rest",
     [] {
         boxel_t b;
         begin(b);
         open(b, 1, row(boxel_fixed(150)));
         leaf(b, 2, floored(boxel_grow(0, 15), 10), boxel_fixed(5));
         leaf(b, 3, floored(boxel_grow(), 20), boxel_fixed(5));
         leaf(b, 4, floored(boxel_grow(), 30), boxel_fixed(5));
         close(b);
         vuzar::boxel_end(b);
         EXPECT_FLOAT_EQ(width_of(b, 2), 15);
         EXPECT_FLOAT_EQ(width_of(b, 3), 67.5f);
         EXPECT_FLOAT_EQ(width_of(b, 4), 67.5f);
     }},
    {"shrinking 100, 60, 40 by 50 brings the largest down first",
     [] {
         boxel_t b;
         begin(b);
         open(b, 1, row(boxel_fixed(150)));
         leaf(b, 2, floored(boxel_fit(), 100), boxel_fixed(5));
         leaf(b, 3, floored(boxel_fit(), 60), boxel_fixed(5));
         leaf(b, 4, floored(boxel_fit(), 40), boxel_fixed(5));
         close(b);
         vuzar::boxel_end(b);
         EXPECT_NEAR(width_of(b, 2), 55, 0.01);
         EXPECT_NEAR(width_of(b, 3), 55, 0.01);
         EXPECT_EQ(width_of(b, 4), 40);
     }},
    {"a box scrolling along its main axis leaves its children at their natural sizes",
     [] {
         for (bool shrink_before_scroll : {false, true}) {
             boxel_t b;
             begin(b);
             boxel_box_config_t c = row(boxel_fixed(100));
             c.scroll_x = true;
             c.shrink_before_scroll = shrink_before_scroll;
             open(b, 1, c);
             leaf(b, 2, floored(boxel_fit(), 100), boxel_fixed(5));
             leaf(b, 3, floored(boxel_fit(), 100), boxel_fixed(5));
             close(b);
             vuzar::boxel_end(b);
             EXPECT_EQ(width_of(b, 2), shrink_before_scroll ? 50 : 100);
             EXPECT_EQ(width_of(b, 3), shrink_before_scroll ? 50 : 100);
         }
     }},
    {"free space of 0.005 changes nothing",
     [] {
         boxel_t b;
         begin(b);
         open(b, 1, row(boxel_fixed(60.005f)));
         leaf(b, 2, floored(boxel_grow(), 30), boxel_fixed(5));
         leaf(b, 3, floored(boxel_grow(), 30), boxel_fixed(5));
         close(b);
         vuzar::boxel_end(b);
         EXPECT_EQ(width_of(b, 2), 30);
         EXPECT_EQ(width_of(b, 3), 30);
     }},
    {"two 50 % children with minimums 80 and 0 in 100 get 80 and 20",
     [] {
         boxel_t b;
         begin(b);
         open(b, 1, row(boxel_fixed(100)));
         leaf(b, 2, boxel_percent(0.5f, 80), boxel_fixed(5));
         leaf(b, 3, boxel_percent(0.5f, 0), boxel_fixed(5));
         close(b);
         vuzar::boxel_end(b);
         EXPECT_FLOAT_EQ(width_of(b, 2), 80);
         EXPECT_FLOAT_EQ(width_of(b, 3), 20);
     }},
    {"PERCENT minimums beyond the space share it in proportion to the minimums",
     [] {
         boxel_t b;
         begin(b);
         open(b, 1, row(boxel_fixed(100)));
         leaf(b, 2, boxel_percent(0.5f, 100), boxel_fixed(5));
         leaf(b, 3, boxel_percent(0.5f, 50), boxel_fixed(5));
         close(b);
         vuzar::boxel_end(b);
         EXPECT_FLOAT_EQ(width_of(b, 2), 100.0f * 100 / 150);
         EXPECT_FLOAT_EQ(width_of(b, 3), 100.0f * 50 / 150);
     }},
    {"a shrink_first child gives up width down to its floor before any sibling shrinks",
     [] {
         boxel_t b;
         begin(b);
         open(b, 1, row(boxel_fixed(250)));
         boxel_box_config_t first = config(floored(boxel_fit(), 200), boxel_fixed(5));
         first.shrink_first = true;
         first.shrink_floor = 120;
         open(b, 2, first);
         close(b);
         leaf(b, 3, floored(boxel_fit(), 150), boxel_fixed(5));
         close(b);
         vuzar::boxel_end(b);
         EXPECT_NEAR(width_of(b, 2), 120, 0.01);
         EXPECT_NEAR(width_of(b, 3), 130, 0.01);
     }},
    {"a FIT child too wide across its parent is cut to the space, not below its least",
     [] {
         boxel_t b;
         begin(b);
         open(b, 1, row(boxel_fixed(100), boxel_fixed(50)));
         leaf(b, 2, boxel_fixed(10), floored(boxel_fit(), 80));
         leaf(b, 3, boxel_fixed(10), floored(boxel_fit(70), 80));
         close(b);
         vuzar::boxel_end(b);
         EXPECT_EQ(box(b, 2).final_size[1], 50);
         EXPECT_EQ(box(b, 3).final_size[1], 70);
     }},
    {"a text that does not wrap keeps its measured width; one that wraps shrinks",
     [] {
         boxel_t b;
         begin(b);
         open(b, 1, row(boxel_fixed(50)));
         text(b, 2, "twenty letters here.", vuzar::text_wrap_t::NONE);
         close(b);
         open(b, 3, row(boxel_fixed(50)));
         text(b, 4, "twenty letters here.", vuzar::text_wrap_t::WORDS);
         close(b);
         vuzar::boxel_end(b);
         EXPECT_EQ(width_of(b, 2), 140);
         EXPECT_EQ(width_of(b, 4), 50);
         EXPECT_EQ(box(b, 4).final_size[1], 3 * TEXT_LINE);
     }},

    //---- wrap rows
    {"rows break where the next child no longer fits, within 0.01",
     [] {
         for (float inner : {100.0f, 139.995f}) {
             boxel_t b;
             begin(b);
             boxel_box_config_t c = row(boxel_fixed(inner), boxel_fit(), 10);
             c.wrap = true;
             open(b, 1, c);
             for (box_id i : {2u, 3u, 4u}) leaf(b, i, boxel_fixed(40), boxel_fixed(10));
             close(b);
             vuzar::boxel_end(b);
             const boxel_box_t& w = box(b, 1);
             ASSERT_EQ(w.wrap_count, inner < 139 ? 2 : 1);
             EXPECT_EQ(b.wrap_lines[w.wrap_first].count, inner < 139 ? 2 : 3);
         }
     }},
    {"a child wider than the wrap box forms its own row and shrinks toward its least",
     [] {
         boxel_t b;
         begin(b);
         boxel_box_config_t c = row(boxel_fixed(100));
         c.wrap = true;
         open(b, 1, c);
         leaf(b, 2, boxel_fixed(30), boxel_fixed(10));
         leaf(b, 3, floored(boxel_fit(), 150), boxel_fixed(10));
         close(b);
         vuzar::boxel_end(b);
         EXPECT_EQ(box(b, 1).wrap_count, 2);
         EXPECT_NEAR(width_of(b, 3), 100, 0.01);
     }},
    {"rows of 20 and 30 with row gap 5 and padding 4 and 6 are 65 high",
     [] {
         boxel_t b;
         begin(b);
         boxel_box_config_t c = row(boxel_fixed(100));
         c.wrap = true;
         c.row_gap = 5;
         c.padding = {0, 0, 4, 6};
         open(b, 1, c);
         leaf(b, 2, boxel_fixed(60), boxel_fixed(20));
         leaf(b, 3, boxel_fixed(60), boxel_fixed(30));
         close(b);
         vuzar::boxel_end(b);
         EXPECT_EQ(box(b, 1).final_size[1], 65);
         EXPECT_EQ(box(b, 3).position[1], 4 + 20 + 5);
     }},
    {"a CENTRE row of 60 in 100 starts 20 after the padding; a wider row at the padding",
     [] {
         for (float child : {60.0f, 150.0f}) {
             boxel_t b;
             begin(b);
             boxel_box_config_t c = row(boxel_fixed(110));
             c.wrap = true;
             c.align_x = vuzar::boxel_align_t::CENTRE;
             c.padding.left = 10;
             open(b, 1, c);
             leaf(b, 2, boxel_fixed(child), boxel_fixed(10));
             close(b);
             vuzar::boxel_end(b);
             EXPECT_EQ(box(b, 2).position[0], child == 60 ? 30 : 10);
         }
     }},
    {"raising a least height carries up a column and stops at a vertical scroll",
     [] {
         for (bool scrolls : {false, true}) {
             boxel_t b;
             begin(b);
             boxel_box_config_t column = config(boxel_fit(), boxel_fit());
             column.direction = dir_t::TOP_TO_BOTTOM;
             column.scroll_y = scrolls;
             open(b, 1, column);
             column.scroll_y = false;
             open(b, 2, column);
             leaf(b, 3, boxel_fit(), floored(boxel_fit(), 10));
             leaf(b, 4, boxel_fixed(5), boxel_fixed(5));
             close(b);
             close(b);
             vuzar::boxel_end(b);
             int64_t outer = vuzar::boxel_p_box(b, 1) - b.boxes.data();
             int64_t leaf3 = vuzar::boxel_p_box(b, 3) - b.boxes.data();
             float before = b.boxes[outer].least[1];
             vuzar::boxel_raise_least_height(b, leaf3, 10, false);
             EXPECT_EQ(box(b, 2).least[1], 15);
             EXPECT_EQ(b.boxes[outer].least[1], scrolls ? before : before + 10);
         }
     }},

    //---- floating boxes
    {"a tooltip attached to its parent's left bottom sits right under its left edge",
     [] {
         boxel_t b;
         begin(b);
         leaf(b, 1, boxel_fixed(30), boxel_fixed(5));
         open(b, 2, config(boxel_fixed(100), boxel_fixed(20)));
         open(b, 3, config(boxel_fixed(50), boxel_fixed(10)));
         vuzar::boxel_float_config_t f;
         f.attach_to_parent = true;
         f.parent_point = point_t::LEFT_BOTTOM;
         f.own_point = point_t::LEFT_TOP;
         vuzar::boxel_float(b, f);
         close(b);
         close(b);
         vuzar::boxel_end(b);
         EXPECT_EQ(box(b, 3).position, (vuzar::boxel_size2_t{30, 20}));
         EXPECT_EQ(box(b, 2).children_count, 0);
     }},
    {"a dialog kept on screen is centred, 10 from the edges, its left edge winning",
     [] {
         for (float width : {200.0f, 900.0f}) {
             boxel_t b;
             begin(b, 800, 600);
             open(b, 1, config(boxel_fixed(width), boxel_fixed(100)));
             vuzar::boxel_float_config_t f;
             f.parent_point = f.own_point = point_t::CENTRE_TOP;
             f.keep_on_screen = true;
             f.margin = 10;
             vuzar::boxel_float(b, f);
             close(b);
             vuzar::boxel_end(b);
             EXPECT_EQ(box(b, 1).position, (vuzar::boxel_size2_t{width == 200 ? 300.0f : 10.0f, 10}));
         }
     }},
    {"equal z keeps declaration order; z -1 is placed and drawn before the tree",
     [] {
         boxel_t b;
         begin(b);
         for (box_id id : {1u, 2u, 3u}) {
             open(b, id, config(boxel_fixed(10), boxel_fixed(10)));
             vuzar::boxel_float_config_t f;
             f.z = id == 2 ? -1 : 0;
             vuzar::boxel_float(b, f);
             EXPECT_EQ(vuzar::boxel_p_open_float_z(b), f.z);
             close(b);
         }
         vuzar::boxel_end(b);
         std::vector<box_id> order;
         for (const auto& r : b.roots) order.push_back(b.boxes[r.box].id);
         EXPECT_EQ(order, (std::vector<box_id>{2, 0, 1, 3}));
         EXPECT_EQ(walk_of(b).front(), (std::pair<box_id, bool>{2, false}));
     }},
    {"a floating GROW box takes its target's size, PERCENT with a minimum at least that",
     [] {
         boxel_t b;
         begin(b);
         open(b, 1, config(boxel_fixed(300), boxel_fixed(200)));
         close(b);
         vuzar::boxel_float_config_t f;
         f.attach = 1;
         open(b, 2, config(boxel_grow(), boxel_grow()));
         vuzar::boxel_float(b, f);
         close(b);
         open(b, 3, config(boxel_grow(0, 250), boxel_grow()));
         vuzar::boxel_float(b, f);
         close(b);
         open(b, 4, config(boxel_percent(0.5f, 200), boxel_fixed(10)));
         vuzar::boxel_float(b, f);
         close(b);
         vuzar::boxel_end(b);
         EXPECT_EQ(box(b, 2).final_size, (vuzar::boxel_size2_t{300, 200}));
         EXPECT_EQ(box(b, 3).final_size, (vuzar::boxel_size2_t{250, 200}));
         EXPECT_EQ(width_of(b, 4), 200);
     }},
    {"a floating box's children are placed relative to it",
     [] {
         boxel_t b;
         begin(b);
         open(b, 1, config(boxel_fixed(40), boxel_fixed(40)));
         boxel_box_config_t c = config(boxel_fit(), boxel_fit());
         c.padding = {7, 0, 9, 0};
         open(b, 2, c);
         vuzar::boxel_float_config_t f;
         f.offset = {100, 200};
         vuzar::boxel_float(b, f);
         leaf(b, 3, boxel_fixed(5), boxel_fixed(5));
         close(b);
         close(b);
         vuzar::boxel_end(b);
         EXPECT_EQ(box(b, 3).position, (vuzar::boxel_size2_t{107, 209}));
     }},

    //---- the walk
    {"the root with two leaves walks root, a, a end, b, b end, root end",
     [] {
         boxel_t b;
         begin(b);
         leaf(b, 1, boxel_fixed(5), boxel_fixed(5));
         leaf(b, 2, boxel_fixed(5), boxel_fixed(5));
         vuzar::boxel_end(b);
         EXPECT_EQ(walk_of(b), (std::vector<std::pair<box_id, bool>>{
                                   {0, false}, {1, false}, {1, true}, {2, false}, {2, true}, {0, true}}));
         EXPECT_EQ(box(b, 2).walk_index, 3);
     }},
    {"a floating box declared inside a child comes after the whole tree",
     [] {
         boxel_t b;
         begin(b);
         open(b, 1, config(boxel_fixed(5), boxel_fixed(5)));
         open(b, 3, config(boxel_fixed(5), boxel_fixed(5)));
         vuzar::boxel_float(b, {});
         close(b);
         close(b);
         leaf(b, 2, boxel_fixed(5), boxel_fixed(5));
         vuzar::boxel_end(b);
         EXPECT_EQ(walk_of(b),
                   (std::vector<std::pair<box_id, bool>>{
                       {0, false}, {1, false}, {1, true}, {2, false}, {2, true}, {0, true}, {3, false}, {3, true}}));
     }},
    {"inside a vertical scroll area the clip is limited vertically, the reach is not",
     [] {
         boxel_t b;
         begin(b, 800, 600);
         boxel_box_config_t c = config(boxel_fixed(100), boxel_fixed(100));
         c.scroll_y = true;
         open(b, 1, c);
         b.boxes.back().scrolled_y = true;
         leaf(b, 2, boxel_fixed(100), boxel_fixed(300));
         close(b);
         vuzar::boxel_end(b);
         const boxel_box_t& inner = box(b, 2);
         EXPECT_EQ(inner.clip.y, 0);
         EXPECT_EQ(inner.clip.h, 100);
         EXPECT_EQ(inner.clip.w, 800);
         EXPECT_EQ(inner.reach.h, 2e30f);
     }},
    {"a clipping box's child outside it gets a zero, never negative, clip",
     [] {
         boxel_t b;
         begin(b);
         boxel_box_config_t c = config(boxel_fixed(50), boxel_fixed(50));
         c.padding.left = 60;
         open(b, 1, c);
         b.boxes.back().clips = true;
         open(b, 2, config(boxel_fixed(20), boxel_fixed(20)));
         b.boxes.back().clips = true;
         close(b);
         close(b);
         vuzar::boxel_end(b);
         EXPECT_EQ(box(b, 2).position[0], 60);
         EXPECT_EQ(box(b, 2).child_clip.w, 0);
         EXPECT_EQ(box(b, 2).child_clip.h, 20);
     }},
    {"a floating box with clip in a scrolled list: the list's rect, or its visible part",
     [] {
         for (bool to_visible : {false, true}) {
             boxel_t b;
             begin(b, 800, 600);
             open(b, 1, config(boxel_fixed(100), boxel_fixed(60)));
             b.boxes.back().clips = true;
             boxel_box_config_t list = config(boxel_fixed(200), boxel_fixed(100));
             list.scroll_y = true;
             open(b, 2, list);
             b.boxes.back().scrolled_y = true;
             open(b, 3, config(boxel_fixed(50), boxel_fixed(20)));
             open(b, 4, config(boxel_fixed(30), boxel_fixed(30)));
             vuzar::boxel_float_config_t f;
             f.attach_to_parent = true;
             f.clip = true;
             f.clip_to_visible = to_visible;
             vuzar::boxel_float(b, f);
             close(b);
             close(b);
             close(b);
             close(b);
             vuzar::boxel_end(b);
             const boxel_box_t& floating = box(b, 4);
             EXPECT_EQ(floating.clip_id, 2u);
             EXPECT_EQ(floating.clip.w, to_visible ? 100 : 200);
             EXPECT_EQ(floating.clip.h, to_visible ? 60 : 100);
             vuzar::boxel_float_clip_t fc = vuzar::boxel_p_float_clip(b, floating);
             EXPECT_EQ(fc.clip_box, &box(b, 2));
             EXPECT_EQ(fc.rect.w, to_visible ? 100 : 200);
         }
     }},
};

TEST(BoxelExamples, EveryWorkedExample) {
    for (const example_t& example : EXAMPLES) {
        SCOPED_TRACE(example.name);
        example.run();
    }
}

}  // namespace
