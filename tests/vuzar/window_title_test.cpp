// The window's own title bar without a display, with a caption like a script run's title bar
// (40 high, 70 left and 140 right kept for the platform): presses ask for a move, a double press
// released in place for a toggle, slower or farther presses and triple presses do not; a bar
// without its own caption takes no presses; the least height and the insets.
#include "vuzar/widgets/window_title.h"

#include <gtest/gtest.h>

#include "kit_fixture.h"
#include "vuzar/platform/platform.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/buttons.h"

using namespace vuzar;

namespace window_title_test {

struct title_host_t : kit_test::kit_fixture_t {
    const id_t bar = p_id("bar");
    const id_t button_id = p_id("bar-button");
    float height = 30;

    void SetUp() override {
        kit_fixture_t::SetUp();
        platform_window().title_bar = {1, 40, 70, 140, 0};
        k.body = [this] {
            box_decl_t column;
            column.direction = boxel_direction_t::TOP_TO_BOTTOM;
            column.width = boxel_grow();
            column.height = boxel_grow();
            box_begin(ui, p_id("column"), column);
            window_title_begin(ui, bar, height, 8, {4, 4, 0, 0}, boxel_align_t::START, boxel_align_t::CENTRE);
            button(ui, button_id, "Connect", true, false, false, nullptr, 0, 0, false, false, "", false, "connect");
            window_title_end(ui);
            box_end(ui);
        };
        k.build();
    }
    void TearDown() override {
        platform_window().title_bar = {};
        kit_fixture_t::TearDown();
    }
    // A press and release at x on the bar, after `pause` seconds; answers the requests of the
    // press and of the release.
    std::pair<int32_t, int32_t> click(float x, double pause = 1.0 / 60, float travel = 0) {
        const float y = 10;
        k.now += pause;
        k.button(true, x, y);
        k.frame();
        const int32_t pressed = ui.window_request;
        ui.window_request = 0;
        if (travel != 0) k.move(x + travel, y);
        k.button(false, x + travel, y);
        k.frame();
        const int32_t released = ui.window_request;
        ui.window_request = 0;
        return {pressed, released};
    }
};

using WindowTitle = title_host_t;

TEST_F(WindowTitle, PressesAskForMovesAndADoublePressInPlaceToggles) {
    using requests_t = std::pair<int32_t, int32_t>;
    EXPECT_EQ(click(300), requests_t(1, 0));
    EXPECT_EQ(click(302), requests_t(0, 2));  // the second press of a double: armed, then toggles
    EXPECT_EQ(click(302), requests_t(1, 0));  // a third quick press counts 3
    k.now += 1;
    EXPECT_EQ(click(300), requests_t(1, 0));
    EXPECT_EQ(click(300, 0.6), requests_t(1, 0));  // slower than the double-click time
    EXPECT_EQ(click(320), requests_t(1, 0));       // farther than the double-click distance
    k.now += 1;
    EXPECT_EQ(click(300), requests_t(1, 0));
    EXPECT_EQ(click(300, 1.0 / 60, 12), requests_t(0, 0));  // moved before the release
}

TEST_F(WindowTitle, APressOnAControlInsideTheBarIsNotTheBars) {
    const rect_t r = rect_of(button_id);
    k.button(true, r.x + r.w / 2, r.y + r.h / 2);
    k.frame();
    EXPECT_EQ(ui.window_request, 0);
    EXPECT_NE(p_report(ui.input, button_id, report_code::ACTIVATED), nullptr);
    k.button(false, r.x + r.w / 2, r.y + r.h / 2);
    k.frame();
    EXPECT_EQ(ui.window_request, 0);
}

TEST_F(WindowTitle, WithoutItsOwnCaptionTheBarTakesNoPresses) {
    platform_window().title_bar = {};
    k.build();
    EXPECT_EQ(p_control(ui.input, bar), nullptr);
    EXPECT_EQ(click(300), std::make_pair(0, 0));
    EXPECT_FLOAT_EQ(rect_of(bar).h, 30);
}

TEST_F(WindowTitle, TheCaptionSetsTheLeastHeightAndTheInsets) {
    EXPECT_FLOAT_EQ(rect_of(bar).h, 40);  // 30 asked, the caption is 40
    height = 50;
    k.build();
    EXPECT_FLOAT_EQ(rect_of(bar).h, 50);
    const rect_t b = rect_of(bar);
    EXPECT_FLOAT_EQ(rect_of(button_id).x, b.x + 70 + 4);
    const boxel_padding_t p = p_window_title_padding({4, 4, 2, 0}, platform_window().title_bar);
    EXPECT_FLOAT_EQ(p.left, 74);
    EXPECT_FLOAT_EQ(p.right, 144);
    EXPECT_FLOAT_EQ(p.top, 2);
}

TEST_F(WindowTitle, WithoutAWindowTheRequestIsOnlyTaken) {
    int32_t request = WINDOW_REQUEST_MAXIMISE;
    platform_window_request(request);
    EXPECT_EQ(request, 0);
    EXPECT_FALSE(platform_window().moving);
}

}  // namespace window_title_test
