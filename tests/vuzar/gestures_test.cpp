// Gesture routing over hand-made gesture boxes: the latest box in the walk under the point
// wins, a gesture with phases keeps its target as the mouse moves, and a layer opening cuts the
// rest of a gesture off.
#include <gtest/gtest.h>

#include <memory>

#include "vuzar/ui.h"

using namespace vuzar;

namespace gestures_test {

class Gestures : public testing::Test {
  protected:
    std::unique_ptr<ui_t> owned = std::make_unique<ui_t>();
    ui_t& ui = *owned;

    void SetUp() override {
        add(1, {0, 0, 400, 400}, 1);
        add(2, {100, 100, 100, 100}, 5);       // inside box 1, later in the walk
        add(3, {300, 0, 100, 100}, 9, false);  // takes pinches only
    }
    void TearDown() override { ui_destroy(ui); }

    void add(id_t id, rect_t rect, int64_t walk, bool scroll = true) {
        gesture_box_t box;
        box.id = id;
        box.takes_scroll = scroll;
        box.takes_pinch = !scroll;
        box.rect = rect;
        box.clip = {0, 0, 1000, 1000};
        box.walk_order = walk;
        ui.gesture_boxes.push_back(box);
    }
    id_t route(float x, float y, uint8_t phase = 0, int64_t kind = GESTURE_SCROLL) {
        gesture_t g;
        g.kind = kind;
        g.x = x;
        g.y = y;
        g.dy = 48;
        g.phase = phase;
        input_gesture(ui, g);
        return ui.input.gestures.back().target;
    }
};

TEST_F(Gestures, WheelEventsGoToTheLatestBoxUnderThePointThatTakesThem) {
    struct {
        float x, y;
        id_t target;
    } cases[] = {{150, 150, 2}, {50, 50, 1}, {350, 50, 1}, {600, 600, 0}};
    for (auto c : cases) EXPECT_EQ(route(c.x, c.y), c.target) << c.x << "," << c.y;
    EXPECT_EQ(route(350, 50, 0, GESTURE_PINCH), 3u);
    EXPECT_EQ(ui.input.gestures.size(), 5u);  // every gesture is kept, with or without a target
}

TEST_F(Gestures, AGestureWithPhasesKeepsItsTargetUntilItsMomentumEnds) {
    EXPECT_EQ(route(150, 150, GESTURE_BEGAN), 2u);
    EXPECT_EQ(route(50, 50, GESTURE_CHANGED), 2u);
    gesture_t last;
    last.x = 50;
    last.y = 50;
    last.momentum = GESTURE_ENDED;
    input_gesture(ui, last);
    EXPECT_EQ(ui.input.gestures.back().target, 2u);
    EXPECT_EQ(route(50, 50, GESTURE_CHANGED), 1u);  // a new course
}

TEST_F(Gestures, ALayerOpeningCutsTheRestOfAGestureOff) {
    EXPECT_EQ(route(150, 150, GESTURE_BEGAN), 2u);
    layer_open(ui, 40);
    EXPECT_EQ(route(150, 150, GESTURE_CHANGED), 0u);
    EXPECT_EQ(ui.input.gestures.back().layer, 40u);
}

TEST(GestureKinds, AKindAbovePinchIsAProgrammingError) {
    auto ui = std::make_unique<ui_t>();
    gesture_t g;
    g.kind = 2;
    EXPECT_DEATH(input_gesture(*ui, g), "gesture kind 2");
}

}  // namespace
