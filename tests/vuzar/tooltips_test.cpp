// Tooltips without a display, on a fake clock: when a card shows (0.5 s after the latest move,
// hover start or release), what hides it, the wake-up deadline, whole texts of shortened labels,
// records replacing each other, and where the card goes beside its box.
#include "vuzar/widgets/tooltips.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "key_fixture.h"
#include "text_fonts.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/cards.h"
#include "vuzar/widgets/labels.h"

using namespace vuzar;

namespace tooltips_test {

class Tooltips : public testing::Test {
  protected:
    std::unique_ptr<ui_t> owned = std::make_unique<ui_t>();
    ui_t& ui = *owned;
    float width = 400;
    float height = 300;
    std::function<void()> scene;

    void SetUp() override {
        text_fonts::set_up();
        theme_copy_for_frame();
    }
    void build() {
        build_begin(ui, width, height);
        scene();
        build_end(ui);
    }
    // One frame: an input pass at time t with the mouse at (x, y), then a build.
    void frame(double t, float x, float y, uint8_t buttons = 0) {
        frame_requests_reset();
        ui.input.mouse_x = x;
        ui.input.mouse_y = y;
        ui.input.buttons_held = buttons;
        ui.hovered = p_mouse_target(ui.input, true, 0);
        tooltip_input_end(ui, t);
        build();
    }
    id_t shown() const { return ui.widgets.texts.tooltip.shown; }
    const boxel_box_t* card(id_t of) { return boxel_p_box(ui.layout, p_part_id(of, 12)); }
    rect_t rect_of(const boxel_box_t& b) { return {b.position[0], b.position[1], b.final_size[0], b.final_size[1]}; }

    // A fixed box at (x, y) of w by h inside the window, with a tooltip unless text is empty.
    void tipped_box(std::string_view name, rect_t r, std::string_view text, rect_t beside = {}) {
        box_at_decl_t at;
        at.rect = r;
        box_at_begin(ui, p_id(name), at);
        box_at_end(ui);
        if (beside.w > 0) {
            tooltip_beside(ui, p_id(name), text, beside);
        } else if (!text.empty()) {
            tooltip(ui, p_id(name), text);
        }
    }
};

TEST_F(Tooltips, ACardShowsHalfASecondAfterTheMouseRests) {
    const id_t tip = p_id("tip");
    scene = [&] { tipped_box("tip", {100, 100, 80, 30}, "Saves the file"); };
    build();
    struct step_t {
        double t;
        float x, y;
        uint8_t buttons;
        id_t shown;
        double deadline;  // 0: none expected
    } steps[] = {
        {10.0, 120, 110, 0, 0, 10.5},   // enters: move and hover start
        {10.3, 125, 110, 0, 0, 10.8},   // a move inside restarts the wait
        {10.79, 125, 110, 0, 0, 10.8},  // not yet
        {10.8, 125, 110, 0, tip, 0},    // shown
        {10.9, 130, 112, 0, tip, 0},    // moving over the same box keeps it
        {11.0, 130, 112, 1, 0, 0},      // a press hides it
        {11.2, 131, 112, 1, 0, 0},      // still held
        {11.4, 131, 112, 0, 0, 11.9},   // released: 0.5 s from the release
        {11.89, 131, 112, 0, 0, 11.9},  //
        {11.9, 131, 112, 0, tip, 0},    //
        {12.0, 300, 250, 0, 0, 0},      // left the box
    };
    for (const step_t& s : steps) {
        frame(s.t, s.x, s.y, s.buttons);
        EXPECT_EQ(shown(), s.shown) << "at " << s.t;
        if (s.deadline > 0) {
            EXPECT_DOUBLE_EQ(p_wake_deadline(), s.deadline) << "at " << s.t;
        }
        EXPECT_EQ(card(tip) != nullptr, s.shown != 0) << "at " << s.t;
    }
}

TEST_F(Tooltips, AShortenedLabelShowsItsWholeTextUntilItFits) {
    const std::string text = "A label far too long for its row";
    float row = 60;
    scene = [&] {
        box_decl_t d;
        d.width = boxel_fixed(row);
        box_begin(ui, p_id("row"), d);
        text_decl_t grow;
        grow.width = boxel_grow();
        label(ui, p_id("long_label"), text, grow);
        box_end(ui);
    };
    build();
    const boxel_box_t* l = boxel_p_box(ui.layout, p_id("long_label"));
    float x = l->position[0] + 10, y = l->position[1] + 5;
    frame(1.0, x, y);  // the label's rect from the last frame registers its whole text
    frame(1.2, x, y);  // its control exists now
    frame(1.5, x, y);
    EXPECT_EQ(shown(), 0u);
    frame(1.7, x, y);
    ASSERT_EQ(shown(), p_id("long_label"));
    const widget_record_t* inner = p_widget(ui, p_part_id(p_id("long_label"), 13));
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->config.text, text);
    EXPECT_NE(inner->config.flags & label_flags::LAYOUT, 0u);

    // Widened: one build lays the label out wide, the next registers nothing, and the input
    // after it finds no tooltip to show.
    row = 500;
    frame(2.0, x, y);
    frame(2.1, x, y);
    EXPECT_TRUE(ui.widgets.texts.tooltips.empty());
    frame(2.2, x, y);
    EXPECT_EQ(shown(), 0u);
}

TEST_F(Tooltips, CallerRecordsReplaceWholeTextsButNotEachOther) {
    scene = [&] {
        box_decl_t d;
        d.width = boxel_fixed(40);
        box_begin(ui, p_id("row"), d);
        text_decl_t grow;
        grow.width = boxel_grow();
        label(ui, p_id("name"), "A very long name indeed", grow);
        tooltip(ui, p_id("name"), "The caller's own words");
        box_end(ui);
    };
    build();
    const boxel_box_t* l = boxel_p_box(ui.layout, p_id("name"));
    frame(1, l->position[0] + 2, l->position[1] + 2);
    ASSERT_EQ(ui.widgets.texts.tooltips.size(), 1u);
    EXPECT_FALSE(ui.widgets.texts.tooltips[0].whole_text);
    EXPECT_EQ(ui.widgets.texts.tooltips[0].text, "The caller's own words");

    EXPECT_DEATH(
        {
            ui_t* u = new ui_t;
            build_begin(*u, 100, 100);
            tooltip(*u, p_id("x"), "one");
            tooltip(*u, p_id("x"), "two");
        },
        "^fatal: Duplicate tooltip\n$");
    EXPECT_DEATH(
        {
            ui_t* u = new ui_t;
            build_begin(*u, 100, 100);
            tooltip(*u, p_id("never built"), "text");
            u->widgets.texts.tooltip.shown = p_id("never built");
            build_end(*u);
        },
        "^fatal: Tooltip requires a box built this frame\n$");
}

TEST_F(Tooltips, TheCardGoesWhereThereIsRoom) {
    const float g = 6, m = 8;
    struct case_t {
        const char* name;
        rect_t box;
        float mouse_x;
        rect_t beside;
        const char* where;
        bool at_mouse;  // the card starts at the mouse
    } cases[] = {
        {"bottom", {100, 260, 80, 30}, 120, {}, "above", false},
        {"middle", {100, 135, 80, 30}, 120, {}, "below", false},  // equal rooms
        {"wide, mouse at its end", {10, 20, 380, 30}, 385, {}, "below", false},
        {"wide, mouse inside", {10, 20, 380, 30}, 150, {}, "below", true},
        {"beside right", {100, 100, 50, 20}, 110, {100, 100, 50, 20}, "right", false},
        {"beside left", {300, 100, 50, 20}, 310, {300, 100, 90, 20}, "left", false},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        const id_t id = p_id(c.name);
        scene = [&] { tipped_box(c.name, c.box, "Some helpful words", c.beside); };
        ui.widgets.texts.tooltip = {};
        build();
        float y = c.box.y + 5;
        frame(1, c.mouse_x, y);
        frame(2, c.mouse_x, y);
        ASSERT_EQ(shown(), id);
        const boxel_box_t* b = card(id);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->float_config.z, 300);
        rect_t r = rect_of(*b);
        std::string where = c.where;
        if (where == "above") {
            EXPECT_FLOAT_EQ(r.y + r.h, c.box.y - g);
        } else if (where == "below") {
            EXPECT_FLOAT_EQ(r.y, c.box.y + c.box.h + g);
        } else if (where == "right") {
            EXPECT_FLOAT_EQ(r.x, c.beside.x + c.beside.w + g);
        } else {
            EXPECT_FLOAT_EQ(r.x + r.w, c.beside.x - g);
        }
        if (where == "above" || where == "below") {
            // Within the box's span, or at its left edge when the card is wider.
            EXPECT_GE(r.x, c.box.x);
            EXPECT_LE(r.x + r.w, std::max(c.box.x + c.box.w, c.box.x + r.w));
            if (c.at_mouse) {
                EXPECT_FLOAT_EQ(r.x, c.mouse_x);
            }
        } else {
            EXPECT_FLOAT_EQ(r.y + r.h / 2, c.box.y + c.box.h / 2);
        }
        EXPECT_GE(r.x, m);
        EXPECT_LE(r.x + r.w, width - m);
        const widget_record_t* look = p_widget(ui, p_part_id(id, 12));
        ASSERT_NE(look, nullptr);
        EXPECT_EQ(look->config.look.radii[0], 7);
        EXPECT_EQ(look->config.look.widths[0], 1);
    }
}

TEST_F(Tooltips, ATooltipInALowerLayerNeverShows) {
    scene = [&] {
        tipped_box("under", {100, 100, 80, 30}, "");
        tooltip_t t;
        t.id = p_id("under");
        t.layer = 0;
        t.text = "Hidden below";
        tooltip_add(ui, t);
    };
    layer_open(ui, p_id("dialog"));
    build();
    frame(1, 110, 110);
    frame(2, 110, 110);
    EXPECT_EQ(shown(), 0u);
}

TEST(CardSide, TheLargerRoomWinsAndTiesGoAfter) {
    ui_t ui;
    ui.layout.window = {0, 0, 400, 300};
    struct {
        rect_t anchor;
        bool vertical;
        int64_t side;
        float width, height;
    } cases[] = {
        {{100, 250, 50, 20}, true, card_side_v::ABOVE, 384, 236},  // above: 250 - 6 - 8
        {{100, 137, 50, 26}, true, card_side_v::BELOW, 384, 123},  // equal rooms: 300 - 8 - 169
        {{10, 100, 50, 20}, false, card_side_v::RIGHT, 326, 284},  // 400 - 8 - 66
        {{350, 100, 40, 20}, false, card_side_v::LEFT, 336, 284},  // 350 - 6 - 8
        {{0, -50, 10, 400}, true, card_side_v::BELOW, 384, 0},     // no room either way
    };
    for (const auto& c : cases) {
        card_room_t r = card_side(ui, c.anchor, c.vertical, 6, 8, {});
        EXPECT_EQ(r.side, c.side) << c.anchor.x << "," << c.anchor.y;
        EXPECT_FLOAT_EQ(r.width, c.width) << c.anchor.x << "," << c.anchor.y;
        EXPECT_FLOAT_EQ(r.height, c.height) << c.anchor.x << "," << c.anchor.y;
    }
    card_room_t bounded = card_side(ui, {100, 100, 50, 20}, true, 6, 8, {0, 0, 200, 200});
    EXPECT_FLOAT_EQ(bounded.width, 184);
    EXPECT_FLOAT_EQ(bounded.height, 86);  // above: 100 - 6 - 8
}

TEST(CardAnchor, AnIdMustBeBegunInThisBuildWhenAsked) {
    ui_t ui;
    build_begin(ui, 200, 200);
    box_at_decl_t at;
    at.rect = {10, 20, 30, 40};
    box_at_begin(ui, p_id("anchor"), at);
    box_at_end(ui);
    build_end(ui);
    build_begin(ui, 200, 200);
    EXPECT_FALSE(p_card_anchor_box(ui, {p_id("anchor"), {}}, true).found);
    card_anchor_box_t last = p_card_anchor_box(ui, {p_id("anchor"), {}}, false);
    EXPECT_TRUE(last.found);
    EXPECT_EQ(last.rect.x, 10);
    EXPECT_EQ(last.rect.h, 40);
    card_anchor_box_t fixed = p_card_anchor_box(ui, {0, {1, 2, 3, 4}}, true);
    EXPECT_TRUE(fixed.found);
    EXPECT_EQ(fixed.rect.w, 3);
    build_end(ui);
}

}  // namespace
