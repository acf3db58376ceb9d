// Layers and plain dialogs: the drawing order of backdrops, content and cards as layers stack
// (with the toast column and an app popup), the current layer given back through nested begins
// and ends, closing dialogs under popups and in the wrong order, and the misuse sentences.
#include <gtest/gtest.h>

#include "kit_frames.h"
#include "support/fatal_sentence.h"
#include "vuzar/widgets/cards.h"
#include "vuzar/widgets/plain_dialogs.h"
#include "vuzar/widgets/popups.h"
#include "vuzar/widgets/toast.h"

using namespace vuzar;

namespace layers_test {

// Builds an open layer: backdrop, a content box at the layer's z, and a card inside it.
void build_layer(ui_t& ui, const char* name) {
    const id_t layer = p_id(name);
    layer_begin(ui, layer, p_part_id(layer, 1), {0, 0, 0, 0.5f});
    box_decl_t d;
    d.width = boxel_fixed(100);
    d.height = boxel_fixed(80);
    box_begin(ui, layer, d);
    boxel_float_config_t f;
    f.z = p_layer_z(ui, layer);
    boxel_float(ui.layout, f);
    card_options_t o;
    o.side = card_side_v::BELOW;
    const id_t card = p_part_id(layer, 2);
    if (card_open_on(ui, card, {0, {10, 10, 0, 0}}, o, FLOATING_CARD_KIND).memory != nullptr) {
        card_close(ui, FLOATING_CARD_KIND);
    }
    plain_dialog_end(ui);
}

int16_t z_of(ui_t& ui, id_t id) {
    const boxel_box_t* b = boxel_p_box(ui.layout, id);
    return b != nullptr ? b->float_config.z : -1;
}

// The z of everything that floats, in one table: a card of the window, two stacked dialogs
// (backdrop, content, a card of each), the toast column and an app popup over them all.
TEST(Layers, EachLayerDrawsAboveEveryBoxOfTheOnesBelow) {
    kit_test::kit_frames_t f;
    std::vector<const char*> open;
    const id_t popup = p_id("popup");
    const id_t anchor = p_id("anchor");
    f.body = [&] {
        card_options_t o;
        o.side = card_side_v::BELOW;
        if (card_open_on(f.ui, p_id("window card"), {0, {5, 5, 0, 0}}, o, FLOATING_CARD_KIND).memory) {
            card_close(f.ui, FLOATING_CARD_KIND);
        }
        box_at_decl_t at;
        at.rect = {300, 300, 80, 24};
        box_at_begin(f.ui, anchor, at);
        box_at_end(f.ui);
        for (const char* name : open) build_layer(f.ui, name);
        EXPECT_EQ(f.ui.layer, 0u);
        if (p_popup_root(f.ui, POPUP_KIND) != nullptr) {
            popup_begin(f.ui, 100, 0, 0);
            popup_end(f.ui);
        }
    };
    for (const char* name : {"first", "second"}) {
        plain_dialog_open(f.ui, p_id(name));
        open.push_back(name);
    }
    // Toasts expire by the real clock: an hour keeps this one up however slowly a loaded machine runs.
    toast(f.ui, "Saved", {.time = 3600});
    f.frame();
    popup_toggle(f.ui, popup, anchor);
    f.frame();
    const id_t first = p_id("first");
    const id_t second = p_id("second");
    const struct {
        const char* what;
        id_t id;
        int16_t z;
    } rows[] = {
        {"a card of the window", p_id("window card"), 50},
        {"first backdrop", p_part_id(first, 1), 100},
        {"first content", first, 101},
        {"first card", p_part_id(first, 2), 102},
        {"second backdrop", p_part_id(second, 1), 104},
        {"second content", second, 105},
        {"second card", p_part_id(second, 2), 106},
        {"toast column", p_toast_column_id(), 190},
        {"app popup", popup, 200},
    };
    for (const auto& r : rows) EXPECT_EQ(z_of(f.ui, r.id), r.z) << r.what;
    // A control of the lower layer takes no input while the upper one is on top.
    EXPECT_EQ(p_control(f.ui.input, p_part_id(first, 2))->layer, first);
}

TEST(Layers, NestedPushesGiveBackTheLayerBeforeThem) {
    kit_test::kit_frames_t f;
    f.body = [&] {
        layer_push(f.ui, p_id("dialog"));
        layer_push(f.ui, p_id("popup"));
        EXPECT_EQ(f.ui.layer, p_id("popup"));
        layer_pop(f.ui);
        EXPECT_EQ(f.ui.layer, p_id("dialog"));
        layer_pop(f.ui);
        EXPECT_EQ(f.ui.layer, 0u);
    };
    f.frame();
}

TEST(Layers, ClosingADialog) {
    struct {
        const char* what;
        std::vector<const char*> open;  // bottom first; a name starting with '~' is a popup
        const char* close;
        std::vector<const char*> left;
        bool redraw;
    } cases[] = {
        {"the top dialog", {"a", "b"}, "b", {"a"}, true},
        {"under a menu: the menu closes first", {"a", "~menu"}, "a", {}, true},
        {"a popup itself", {"a", "~menu"}, "~menu", {"a"}, true},
        {"an id never opened", {"a"}, "z", {"a"}, false},
        {"id 0", {"a"}, nullptr, {"a"}, false},
    };
    for (const auto& c : cases) {
        kit_test::kit_frames_t f;
        for (const char* name : c.open) {
            layer_open(f.ui, p_id(name));
            if (name[0] == '~') f.ui.input.layers.back().popup = true;
        }
        frame_requests_reset();
        plain_dialog_close(f.ui, c.close != nullptr ? p_id(c.close) : 0);
        ASSERT_EQ(f.ui.input.layers.size(), c.left.size()) << c.what;
        for (size_t i = 0; i < c.left.size(); ++i) EXPECT_EQ(f.ui.input.layers[i].id, p_id(c.left[i])) << c.what;
        EXPECT_EQ(p_redraw_requested(), c.redraw) << c.what;
    }
}

TEST(Layers, ContentAreaLiesBelowTheTopInsets) {
    kit_test::kit_frames_t f;
    f.build();
    platform_window().top_insets[0] = 20;
    platform_window().top_insets[1] = 10;
    EXPECT_EQ(p_content_area(f.ui).y, 30);
    EXPECT_EQ(p_content_area(f.ui).h, 450);
    platform_window().top_insets[0] = platform_window().top_insets[1] = 0;
    EXPECT_EQ(p_room_below(100, 30, 40).height, 0);
    EXPECT_EQ(p_room_below(-5, 80, 30).width, 0);
}

TEST(Layers, MisuseStopsWithItsSentence) {
    struct {
        const char* sentence;
        void (*run)(ui_t& ui);
    } misuses[] = {
        {"Layer must be open", [](ui_t& ui) { p_layer_z(ui, p_id("closed")); }},
        {"Close the dialog stacked above this one first",
         [](ui_t& ui) {
             layer_open(ui, p_id("lower"));
             layer_open(ui, p_id("upper"));
             plain_dialog_close(ui, p_id("lower"));
         }},
        {"a layer is still open: a dialog_end, popup_end or layer_close is missing",
         [](ui_t& ui) {
             build_begin(ui, 100, 100);
             layer_push(ui, p_id("dialog"));
             build_end(ui);
         }},
    };
    for (const auto& m : misuses) {
        SCOPED_TRACE(m.sentence);
        EXPECT_DEATH(
            {
                ui_t* ui = new ui_t;
                m.run(*ui);
            },
            "^fatal: " + test_support::literal(m.sentence) + "\n$");
    }
}

}  // namespace
