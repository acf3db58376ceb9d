// App popups and the popup layer: toggling, opening above or below the anchor, sizing, closing
// when the owner stops building, the memory lookup, the background press, the opener query and
// the misuse sentences.
#include "vuzar/widgets/popups.h"

#include <gtest/gtest.h>

#include "kit_frames.h"
#include "support/fatal_sentence.h"
#include "vuzar/widgets/buttons.h"
#include "vuzar/widgets/plain_dialogs.h"

using namespace vuzar;

namespace popups_test {

// An opener button at a place, and its app popup with a content box while it is open.
struct PopupFrames : kit_test::kit_frames_t {
    rect_t opener_rect{100, 100, 80, 24};
    float popup_width = 0;
    float content_w = 150;
    float content_h = 60;
    bool built = true;
    bool opener_clicked = false;
    const id_t opener = p_id("opener");
    const id_t popup = p_id("popup");

    PopupFrames() {
        body = [this] {
            box_at_decl_t at;
            at.rect = opener_rect;
            box_at_begin(ui, p_id("opener box"), at);
            vuzar::button(ui, opener, "Open", true, false, false, nullptr, 0, 24, false, false, {}, true, "opener");
            opener_clicked = p_popup_opener_clicked(ui, *record_of(opener), true);
            box_at_end(ui);
            if (p_clicked(ui.input, opener)) popup_toggle(ui, popup, opener);
            if (built && p_popup_root(ui, POPUP_KIND) != nullptr) {
                popup_begin(ui, popup_width, 0, 0);
                box_decl_t d;
                d.width = boxel_fixed(content_w);
                d.height = boxel_fixed(content_h);
                box_begin(ui, p_id("content"), d);
                box_end(ui);
                popup_end(ui);
            }
        };
    }
    const widget_record_t* record_of(id_t id) {
        for (const widget_record_t& r : ui.widgets.records) {
            if (r.id == id) return &r;
        }
        return nullptr;
    }
    rect_t popup_rect() {
        const boxel_box_t* b = boxel_p_box(ui.layout, popup);
        return b ? p_box_rect(*b) : rect_t{-1, -1, -1, -1};
    }
    void click_opener() { click(opener_rect.x + 10, opener_rect.y + 10); }
};

TEST(Popups, TheOpenerTogglesItsPopup) {
    PopupFrames f;
    f.frame();
    f.click_opener();
    EXPECT_EQ(p_popup(f.ui.input), f.popup);
    EXPECT_EQ(boxel_p_box(f.ui.layout, f.popup)->float_config.z, APP_POPUP_Z);
    // A second click on the opener closes it (the press outside the popup closes it first, and
    // the opener does not reopen it in the same frame).
    f.click_opener();
    EXPECT_EQ(p_popup(f.ui.input), 0u);
    popup_toggle(f.ui, f.popup, f.opener);
    EXPECT_EQ(p_popup(f.ui.input), f.popup);
    popup_toggle(f.ui, f.popup, f.opener);
    EXPECT_EQ(p_popup(f.ui.input), 0u);
    // Another popup opening closes the first.
    popup_toggle(f.ui, f.popup, f.opener);
    popup_toggle(f.ui, p_id("other"), f.opener);
    ASSERT_EQ(f.ui.input.layers.size(), 1u);
    EXPECT_EQ(p_popup(f.ui.input), p_id("other"));
}

TEST(Popups, OpensBelowOrAboveItsOpenerAndFitsTheRoom) {
    struct {
        const char* what;
        rect_t opener;
        float width;
        float content_w;
        rect_t want;
    } cases[] = {
        {"room below", {100, 100, 80, 24}, 0, 150, {100, 128, 150, 60}},
        {"low in the window: above", {100, 400, 80, 24}, 0, 150, {100, 336, 150, 60}},
        {"equal rooms: below", {100, 228, 80, 24}, 0, 150, {100, 256, 150, 60}},
        {"a fixed width", {100, 100, 80, 24}, 200, 150, {100, 128, 200, 60}},
        {"wider than the room: the room", {100, 100, 80, 24}, 900, 150, {8, 128, 624, 60}},
        {"content wider than the room", {100, 100, 80, 24}, 0, 900, {8, 128, 624, 60}},
    };
    for (const auto& c : cases) {
        PopupFrames f;
        f.opener_rect = c.opener;
        f.popup_width = c.width;
        f.content_w = c.content_w;
        f.frame();
        popup_toggle(f.ui, f.popup, f.opener);
        f.frame();
        rect_t r = f.popup_rect();
        EXPECT_EQ(r.x, c.want.x) << c.what;
        EXPECT_EQ(r.y, c.want.y) << c.what;
        EXPECT_EQ(r.w, c.want.w) << c.what;
        EXPECT_EQ(r.h, c.want.h) << c.what;
    }
}

TEST(Popups, ClosesWhenItsOwnerStopsBuildingItAndGivesTheFocusBack) {
    PopupFrames f;
    f.frame();
    focus(f.ui, f.opener, true);
    popup_toggle(f.ui, f.popup, f.opener);
    EXPECT_EQ(f.ui.input.focus_id, 0u);
    f.frame();
    EXPECT_EQ(p_popup(f.ui.input), f.popup);
    f.built = false;
    f.frame();
    EXPECT_EQ(p_popup(f.ui.input), 0u);
    EXPECT_EQ(f.ui.input.focus_id, f.opener);
}

TEST(Popups, TheRootIsTheOpenPopupsOwnMemoryOfItsKind) {
    PopupFrames f;
    f.frame();
    EXPECT_EQ(p_popup_root(f.ui, POPUP_KIND), nullptr);
    popup_toggle(f.ui, f.popup, f.opener);
    auto* state = static_cast<popup_state_t*>(p_popup_root(f.ui, POPUP_KIND));
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->anchor, f.opener);
    EXPECT_EQ(p_popup_root(f.ui, FLOATING_CARD_KIND), nullptr);
    popup_enter(f.ui, p_id("menu"), 7, nullptr);
    EXPECT_EQ(p_popup_root(f.ui, POPUP_KIND), nullptr);
    EXPECT_EQ(f.ui.input.layers.back().value, 7u);
}

TEST(Popups, APressOnTheBackgroundIsThePopupsOwnAndTheOpenerStaysQuiet) {
    PopupFrames f;
    f.content_h = 200;
    f.frame();
    popup_toggle(f.ui, f.popup, f.opener);
    f.frame();
    f.button(true, 110, 200);
    f.frame();
    EXPECT_TRUE(p_clicked(f.ui.input, f.popup));
    EXPECT_EQ(p_popup(f.ui.input), f.popup);
    f.button(false, 110, 200);
    f.frame();
    EXPECT_FALSE(f.opener_clicked);
    // With the popup closed, a click on the opener is the opener's.
    popup_close(f.ui);
    f.frame();
    f.button(true, 110, 110);
    f.frame();
    EXPECT_TRUE(f.opener_clicked);
}

TEST(Popups, MisuseStopsWithItsSentence) {
    struct {
        std::string sentence;
        void (*run)(PopupFrames& f);
    } misuses[] = {
        {"popup " + std::to_string(p_id("menu")) + " is already open below the top",
         [](PopupFrames& f) {
             layer_open(f.ui, p_id("menu"));
             layer_open(f.ui, p_id("dialog"));
             popup_enter(f.ui, p_id("menu"), 0, nullptr);
         }},
        {"An app popup needs an anchor box (0 is none: a card at a point or rectangle is a floating card)",
         [](PopupFrames& f) { popup_toggle(f.ui, f.popup, 0); }},
        {"Build an app popup only while it is the open one (popup_toggle)",
         [](PopupFrames& f) {
             f.body = [&f] { popup_begin(f.ui, 0, 0, 0); };
             f.frame();
         }},
        {"Popup anchor must be built first",
         [](PopupFrames& f) {
             popup_toggle(f.ui, f.popup, p_id("never built"));
             f.body = [&f] { popup_begin(f.ui, 0, 0, 0); };
             f.frame();
         }},
    };
    for (const auto& m : misuses) {
        SCOPED_TRACE(m.sentence);
        EXPECT_DEATH(
            {
                auto* f = new PopupFrames;
                m.run(*f);
            },
            "^fatal: " + test_support::literal(m.sentence) + "\n$");
    }
}

}  // namespace
