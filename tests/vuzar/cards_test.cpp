// Floating cards: place_card's edge cases as a table and its promises over random anchors,
// sizes and bounds; cards beside an anchor built in real frames (placing, following the anchor,
// a missing anchor, keys, presses outside) and the misuse sentences.
#include "vuzar/widgets/cards.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <random>

#include "kit_frames.h"
#include "support/fatal_sentence.h"
#include "vuzar/widgets/plain_dialogs.h"

namespace vuzar {

static bool operator==(rect_t a, rect_t b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

static std::ostream& operator<<(std::ostream& os, rect_t r) {
    return os << "(" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << ")";
}

}  // namespace vuzar

using namespace vuzar;

namespace cards_test {

TEST(PlaceCard, EdgeCases) {
    const rect_t bounds{0, 0, 400, 300};
    struct {
        const char* what;
        rect_t anchor;
        float w, h;
        int64_t side;
        uint8_t align;
        rect_t want;
    } cases[] = {
        {"below with room", {100, 50, 80, 20}, 120, 60, 4, 0, {100, 74, 120, 60}},
        {"below too tight: flips above", {100, 220, 80, 20}, 120, 100, 4, 0, {100, 116, 120, 100}},
        {"room on neither side: shrinks below on a tie", {100, 140, 80, 20}, 120, 200, 4, 0, {100, 164, 120, 128}},
        {"more room above: shrinks above", {100, 180, 80, 20}, 120, 200, 4, 0, {100, 8, 120, 168}},
        {"above shrinks above on a tie", {100, 140, 80, 20}, 120, 200, 3, 0, {100, 8, 120, 128}},
        {"right with room", {100, 50, 80, 20}, 60, 40, 2, 0, {184, 50, 60, 40}},
        {"left flips right", {20, 50, 80, 20}, 60, 40, 1, 0, {104, 50, 60, 40}},
        {"side 6 as side 1", {300, 50, 80, 20}, 60, 40, 6, 0, {236, 50, 60, 40}},
        {"wider than the bounds: narrowed", {100, 50, 80, 20}, 500, 40, 4, 0, {8, 74, 384, 40}},
        {"near the right edge with align 1: right edges together",
         {300, 50, 80, 20},
         150,
         40,
         4,
         1,
         {230, 74, 150, 40}},
        {"align 1 with room: start edges", {100, 50, 80, 20}, 150, 40, 4, 1, {100, 74, 150, 40}},
        {"align 2 centred", {100, 50, 80, 20}, 40, 40, 4, 2, {120, 74, 40, 40}},
        {"align 3 far edges", {100, 50, 80, 20}, 40, 40, 4, 3, {140, 74, 40, 40}},
        {"align 4 less the offset", {100, 50, 80, 20}, 40, 40, 4, 4, {90, 74, 40, 40}},
        {"right card clamped in", {340, 50, 40, 20}, 60, 40, 2, 0, {276, 50, 60, 40}},
        {"inside: from gap below the top, never taller", {100, 50, 80, 60}, 40, 100, 5, 0, {100, 54, 40, 56}},
        {"inside is not clamped into the bounds", {380, 290, 80, 60}, 40, 100, 5, 3, {420, 294, 40, 56}},
        {"inside, wider than the anchor: stays at its start", {100, 50, 80, 60}, 120, 10, 5, 3, {100, 54, 120, 10}},
        {"a point anchor", {200, 100, 0, 0}, 50, 30, 4, 2, {175, 104, 50, 30}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(place_card(c.anchor, c.w, c.h, c.side, 4, 8, c.align, bounds, 10), c.want) << c.what;
    }
}

// Over random anchors, sizes and bounds: inside the bounds less the margin, clear of the anchor
// when the chosen room holds the card, side 6 as side 1 and side 5 never clamped.
TEST(PlaceCard, RandomAnchorsKeepItsPromises) {
    std::mt19937 random(20261214);
    std::uniform_real_distribution<float> coordinate(-200, 1200);
    std::uniform_real_distribution<float> extent(0, 900);
    std::uniform_real_distribution<float> small(0, 24);
    const float tolerance = 1e-3f;
    for (int i = 0; i < 100000; ++i) {
        const rect_t bounds{coordinate(random), coordinate(random), extent(random) + 16, extent(random) + 16};
        const rect_t anchor{coordinate(random), coordinate(random), extent(random) / 3, extent(random) / 3};
        const float w = extent(random), h = extent(random);
        const float gap = small(random), margin = small(random) / 3;
        const uint8_t align = static_cast<uint8_t>(random() % 6);
        const float offset = small(random);
        SCOPED_TRACE(testing::Message() << "case " << i << " anchor " << anchor << " bounds " << bounds);
        for (int64_t side = 1; side <= 6; ++side) {
            const rect_t r = place_card(anchor, w, h, side, gap, margin, align, bounds, offset);
            if (side == 5) {
                ASSERT_EQ(r.y, anchor.y + gap);
                ASSERT_GE(r.x, anchor.x);
                ASSERT_LE(r.x, std::max(anchor.x, anchor.x + anchor.w - r.w));
                ASSERT_LE(r.h, std::max(0.0f, anchor.h - gap));
                continue;
            }
            if (side == 6) {
                ASSERT_EQ(r, place_card(anchor, w, h, 1, gap, margin, align, bounds, offset));
            }
            ASSERT_GE(r.x, bounds.x + margin - tolerance);
            ASSERT_GE(r.y, bounds.y + margin - tolerance);
            ASSERT_LE(r.x + r.w, bounds.x + bounds.w - margin + tolerance);
            ASSERT_LE(r.y + r.h, bounds.y + bounds.h - margin + tolerance);
            // Kept whole when a room along the axis holds it: then it stays clear of the anchor.
            const bool vertical = side == 3 || side == 4;
            const float size = vertical ? std::min(h, bounds.h - 2 * margin) : std::min(w, bounds.w - 2 * margin);
            const float a_start = vertical ? anchor.y : anchor.x;
            const float a_end = a_start + (vertical ? anchor.h : anchor.w);
            const float b_start = vertical ? bounds.y : bounds.x;
            const float b_end = b_start + (vertical ? bounds.h : bounds.w);
            const float after = b_end - margin - (a_end + gap);
            const float before = a_start - gap - (b_start + margin);
            if (size <= after || size <= before) {
                const float start = vertical ? r.y : r.x;
                const float end = start + (vertical ? r.h : r.w);
                ASSERT_NEAR(end - start, size, tolerance);
                ASSERT_TRUE(end <= a_start - gap + tolerance || start >= a_end + gap - tolerance)
                    << "side " << side << " card " << r;
            }
        }
    }
}

TEST(CardSide, TiesGoAfter) {
    ui_t ui;
    ui.layout.window = {0, 0, 400, 300};
    EXPECT_EQ(card_side(ui, {100, 140, 80, 20}, true, 4, 8, {}).side, card_side_v::BELOW);
    EXPECT_EQ(card_side(ui, {160, 100, 80, 20}, false, 4, 8, {}).side, card_side_v::RIGHT);
}

// A scene: an anchor box at a fixed place and a card of some content beside it.
struct CardFrames : kit_test::kit_frames_t {
    rect_t anchor_rect{100, 100, 80, 24};
    card_options_t options;
    float content_w = 120;
    float content_h = 60;
    bool with_card = true;
    bool anchor_built = true;
    card_anchor_t anchor{p_id("anchor"), {}};
    card_opened_t opened;
    const id_t card = p_id("card");

    CardFrames() {
        options.side = card_side_v::BELOW;
        options.gap = 4;
        body = [this] {
            if (anchor_built) {
                box_at_decl_t at;
                at.rect = anchor_rect;
                box_at_begin(ui, p_id("anchor"), at);
                box_at_end(ui);
            }
            if (!with_card) return;
            opened = card_open_on(ui, card, anchor, options, FLOATING_CARD_KIND);
            if (opened.memory == nullptr) return;
            box_decl_t d;
            d.width = boxel_fixed(content_w);
            d.height = boxel_fixed(content_h);
            box_begin(ui, p_id("content"), d);
            box_end(ui);
            card_close(ui, FLOATING_CARD_KIND);
        };
    }
    rect_t card_rect() {
        const boxel_box_t* b = boxel_p_box(ui.layout, card);
        return b ? p_box_rect(*b) : rect_t{-1, -1, -1, -1};
    }
};

TEST(CardOpenOn, PlacesBesideTheAnchorAndFollowsIt) {
    CardFrames f;
    f.frame();
    EXPECT_EQ(f.card_rect(), (rect_t{100, 128, 120, 60}));
    EXPECT_EQ(boxel_p_box(f.ui.layout, f.card)->float_config.z, WINDOW_CARD_Z);
    const card_state_t& state = *static_cast<card_state_t*>(f.opened.memory);
    EXPECT_EQ(state.card_rect, (rect_t{100, 128, 120, 60}));
    EXPECT_GT(state.laid_out, 0);

    f.anchor_rect = {100, 440, 80, 24};  // followed in the same frame's layout: no room below
    f.frame();
    EXPECT_EQ(f.card_rect(), (rect_t{100, 376, 120, 60}));

    f.content_w = 700;  // narrowed to the window less the margins
    f.frame();
    EXPECT_EQ(f.card_rect(), (rect_t{8, 376, 624, 60}));

    f.options.width = 90;  // a fixed width
    f.frame();
    EXPECT_EQ(f.card_rect().w, 90);
}

TEST(CardOpenOn, AnAnchorNotBuiltThisBuildBuildsNothing) {
    CardFrames f;
    f.frame();
    f.anchor_built = false;
    f.frame();
    EXPECT_EQ(f.opened.memory, nullptr);
    EXPECT_EQ(f.opened.room_width, 0);
    EXPECT_EQ(boxel_p_box(f.ui.layout, f.card), nullptr);
}

TEST(CardOpenOn, AFixedRectangleThatMovesAsksForAnotherFrame) {
    CardFrames f;
    f.anchor = {0, {200, 200, 0, 0}};
    f.frame();
    f.frame();
    frame_requests_reset();
    f.build();
    EXPECT_FALSE(p_redraw_requested());
    f.anchor.rect = {210, 200, 0, 0};
    f.build();
    EXPECT_TRUE(p_redraw_requested());
    EXPECT_EQ(f.card_rect(), (rect_t{210, 204, 120, 60}));
}

TEST(CardOpenOn, APressOutsideReportsOnceAndLasts) {
    CardFrames f;
    f.frame();
    struct {
        float x, y;
        bool outside;
    } presses[] = {{150, 150, false}, {100, 128, false}, {220, 188, false},
                   {99, 150, true},   {500, 400, true},  {150, 110, true}};
    for (const auto& p : presses) {
        f.button(true, p.x, p.y);
        f.frame();
        const report_t* r = p_report(f.ui.input, f.card, report_code::PRESSED_OUTSIDE);
        EXPECT_EQ(r != nullptr, p.outside) << p.x << ", " << p.y;
        if (r != nullptr) {
            EXPECT_TRUE(r->lasting);
        }
        f.button(false, p.x, p.y);
        f.frame();
    }
    // A part clipped away counts as outside.
    auto& state = *static_cast<card_state_t*>(f.opened.memory);
    state.visible_rect.h = 30;
    f.button(true, 150, 170);
    f.frame();
    EXPECT_TRUE(p_pressed_outside(f.ui.input, f.card));
}

TEST(CardOpenOn, TakesItsKeysWhileItsOwnerHasTheFocus) {
    CardFrames f;
    f.options.keys = key_action::MOVE_DOWN;
    struct {
        id_t owner;
        uint32_t key;
        bool taken;
    } cases[] = {{0, KEY_DOWN, true}, {0, KEY_UP, false}, {p_id("someone"), KEY_DOWN, false}};
    for (const auto& c : cases) {
        f.options.owner = c.owner;
        f.frame();
        f.key(c.key);
        f.frame();
        bool taken = false;
        for (const key_event_t& e : f.ui.key_events) {
            if (e.target == f.card && e.ran) taken = true;
        }
        EXPECT_EQ(taken, c.taken) << c.owner << " " << c.key;
    }
}

struct misuse_t {
    const char* sentence;
    void (*run)(CardFrames& f);
};

TEST(CardOpenOn, MisuseStopsWithItsSentence) {
    const misuse_t misuses[] = {
        {"A card needs a side", [](CardFrames& f) { f.options.side = 0; }},
        {"A floating card is already open: they do not nest",
         [](CardFrames& f) {
             f.body = [&f] {
                 f.with_card = true;
                 card_open_on(f.ui, f.card, {0, {10, 10, 0, 0}}, f.options, FLOATING_CARD_KIND);
                 card_open_on(f.ui, p_id("inner"), {0, {10, 10, 0, 0}}, f.options, FLOATING_CARD_KIND);
             };
         }},
        {"A floating card cannot be built in a popup",
         [](CardFrames& f) {
             layer_open(f.ui, p_id("menu"));
             f.ui.input.layers.back().popup = true;
             auto built = f.body;
             f.body = [&f, built] {
                 layer_push(f.ui, p_id("menu"));
                 built();
                 layer_pop(f.ui);
             };
         }},
        {"A floating card takes no typing unless card_options_t.typing: no text field or typing box inside it",
         [](CardFrames& f) {
             f.body = [&f] {
                 card_open_on(f.ui, f.card, {0, {10, 10, 0, 0}}, f.options, FLOATING_CARD_KIND);
                 mouse_box_options_t typing;
                 typing.buttons = BUTTON_LEFT;
                 typing.typing = true;
                 box_begin(f.ui, p_id("field"));
                 build_control(f.ui, mouse_box_control(p_id("field"), f.ui.layer, typing));
                 box_end(f.ui);
                 card_close(f.ui, FLOATING_CARD_KIND);
             };
         }},
    };
    for (const misuse_t& m : misuses) {
        SCOPED_TRACE(m.sentence);
        EXPECT_DEATH(
            {
                auto* f = new CardFrames;
                m.run(*f);
                f->frame();
            },
            "^fatal: " + test_support::literal(m.sentence) + "\n$");
    }
}

}  // namespace
