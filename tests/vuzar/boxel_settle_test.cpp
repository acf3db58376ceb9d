// The layout's settling hooks: width-sensitive marks, whether a scrollbar's room is exact, and
// the scroll clamp.
#include <gtest/gtest.h>

#include "boxel_trees.h"
#include "text_measure_stub.h"
#include "vuzar/boxel/core.h"
#include "vuzar/boxel/settle.h"

using namespace vuzar;
using boxel_test::close;
using boxel_test::config;
using boxel_test::open;

namespace boxel_settle_test {

const boxel_box_t& box(boxel_t& b, id_t id) {
    return *boxel_p_box(b, id);
}

TEST(Settle, AWrappingTextMarksItsAncestorsOnly) {
    boxel_t b;
    text_options_t words;
    text_options_t plain;
    plain.wrap = text_wrap_t::NONE;
    boxel_begin(b, 500, 500);
    open(b, 1, config(boxel_fit(), boxel_fit()));
    open(b, 2, config(boxel_fit(), boxel_fit()));
    open(b, 3, config(boxel_fit(), boxel_fit()));
    boxel_text(b, 4, "wraps at words", nullptr, measure_stub::measure, words);
    close(b);
    close(b);
    boxel_text(b, 5, "stays on one line", nullptr, measure_stub::measure, plain);
    close(b);
    open(b, 6, config(boxel_fit(), boxel_fit()));
    close(b);
    boxel_mark_width_sensitive(b);
    for (id_t id : {0u, 1u, 2u, 3u, 4u}) EXPECT_TRUE(box(b, id).width_sensitive) << id;
    for (id_t id : {5u, 6u}) EXPECT_FALSE(box(b, id).width_sensitive) << id;
    boxel_destroy(b);
}

TEST(Settle, AFloatingBoxMarksItsTargetOnlyWhenSizedFromIt) {
    for (bool grow : {false, true}) {
        boxel_t b;
        boxel_begin(b, 500, 500);
        open(b, 1, config(boxel_fit(), boxel_fit()));
        open(b, 2, config(grow ? boxel_grow() : boxel_fit(), boxel_fit()));
        boxel_float_config_t f;
        f.attach = 1;
        boxel_float(b, f);
        boxel_text(b, 3, "a tooltip that wraps", nullptr, measure_stub::measure, text_options_t{});
        close(b);
        close(b);
        boxel_mark_width_sensitive(b);
        EXPECT_TRUE(box(b, 2).width_sensitive);
        EXPECT_EQ(box(b, 1).width_sensitive, grow);
        EXPECT_EQ(box(b, 0).width_sensitive, grow);
        boxel_destroy(b);
    }
}

TEST(Settle, AScrollbarBesideWrappingTextIsNotExact) {
    for (boxel_direction_t direction : {boxel_direction_t::LEFT_TO_RIGHT, boxel_direction_t::TOP_TO_BOTTOM}) {
        boxel_t b;
        boxel_begin(b, 500, 500);
        boxel_box_config_t row = config(boxel_grow(), boxel_grow());
        row.direction = direction;
        open(b, 1, row);
        boxel_box_config_t area = config(boxel_grow(), boxel_grow());
        area.scroll_y = true;
        open(b, 2, area);
        open(b, 3, config(boxel_fixed(40), boxel_fixed(900)));
        close(b);
        close(b);
        boxel_text(b, 4, "a wrapping note beside it", nullptr, measure_stub::measure, text_options_t{});
        close(b);
        boxel_mark_width_sensitive(b);
        int64_t scroll = boxel_p_box(b, 2) - b.boxes.data();
        EXPECT_EQ(boxel_p_scrollbar_room_exact(b, scroll), direction == boxel_direction_t::TOP_TO_BOTTOM);
        boxel_destroy(b);
    }
}

TEST(Settle, ScrollAreasUnderTheRootAskTheirPendingSiblings) {
    boxel_t b;
    boxel_begin(b, 500, 500);
    boxel_box_config_t area = config(boxel_grow(), boxel_grow());
    area.scroll_y = true;
    open(b, 1, area);
    close(b);
    boxel_text(b, 2, "a wrapping note beside it", nullptr, measure_stub::measure, text_options_t{});
    boxel_mark_width_sensitive(b);
    EXPECT_FALSE(boxel_p_scrollbar_room_exact(b, 1));
    boxel_end(b);
    boxel_destroy(b);
}

TEST(Settle, ClampedScroll) {
    EXPECT_EQ(boxel_p_clamped_scroll(-80, 100.2f, 50), -51);
    EXPECT_EQ(boxel_p_clamped_scroll(-20, 100.2f, 50), -20);
    EXPECT_EQ(boxel_p_clamped_scroll(12, 100.2f, 50), 0);
    EXPECT_EQ(boxel_p_clamped_scroll(-5, 30, 50), 0);
}

}  // namespace
