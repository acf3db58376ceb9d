// The widgets' side of drawing a frame, without a display: the ids of widgets and their parts,
// the frame key's appenders, the draw walk's clip pushes and pops and the place of owed focus
// rings in the drawing order, the seen blocks, and each widget's part of the frame key over
// random scenes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "text_fonts.h"
#include "theme_colours.h"
#include "vuzar/draw/draw_list.h"
#include "vuzar/draw/frame_key.h"
#include "vuzar/draw/sheet.h"
#include "vuzar/platform/platform.h"
#include "vuzar/text/font.h"
#include "vuzar/text/text_run.h"
#include "vuzar/theme/theme.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/looks.h"
#include "vuzar/widgets/pictures.h"

using namespace vuzar;

namespace widget_draw_test {

// ---- Ids -------------------------------------------------------------------------------------

TEST(WidgetIds, TextAndPartIds) {
    EXPECT_EQ(p_id(""), 1u);
    EXPECT_EQ(p_id("a"), 3392050243u);
    EXPECT_EQ(p_id("\x80"), 3273477672u);  // a high byte adds a negative number
    EXPECT_EQ(p_id("vuzar_app"), 2001877125u);
    EXPECT_EQ(app_box_id(), 2001877125u);
    // Index and part number add up: (0, 12) and (11, 1) name the same part.
    EXPECT_EQ(p_index_id(app_box_id(), 0, 12), 2719358828u);
    EXPECT_EQ(p_index_id(app_box_id(), 11, 1), 2719358828u);
    EXPECT_NE(p_index_id(app_box_id(), 0, 13), 2719358828u);
}

// ---- key_put ---------------------------------------------------------------------------------

std::vector<uint8_t> bytes_of(std::initializer_list<int> list) {
    std::vector<uint8_t> out;
    for (int b : list) out.push_back(static_cast<uint8_t>(b));
    return out;
}

TEST(KeyPut, LayoutOfEachValueType) {
    font_t font;
    font.id = 0x0102;
    text_run_t run;
    run.start = 1;
    run.count = 2;
    run.style.color = {1, 0, 0, 1};
    run.style.tone = text_tone_t::DIM;
    run.style.font_style = 3;
    run.style.flags = 4;
    struct case_t {
        const char* what;
        std::function<void(key_bytes_t&)> put;
        std::vector<uint8_t> bytes;  // empty: check only the size
        size_t size;
    };
    const case_t cases[] = {
        {"u32", [](key_bytes_t& k) { key_put(k, uint32_t{0x01020304}); }, bytes_of({4, 3, 2, 1}), 4},
        {"s64", [](key_bytes_t& k) { key_put(k, int64_t{-2}); }, bytes_of({0xfe, 255, 255, 255, 255, 255, 255, 255}),
         8},
        {"bool", [](key_bytes_t& k) { key_put(k, true); }, bytes_of({1}), 1},
        {"byte enum", [](key_bytes_t& k) { key_put(k, text_tone_t::HINT); }, bytes_of({3}), 1},
        {"byte pair", [](key_bytes_t& k) { key_put(k, uint8_t{1}, uint8_t{0}); }, bytes_of({1, 0}), 2},
        {"two-byte string", [](key_bytes_t& k) { key_put(k, "hi"); }, bytes_of({2, 0, 0, 0, 0, 0, 0, 0, 'h', 'i'}), 10},
        {"no font", [](key_bytes_t& k) { key_put(k, static_cast<const font_t*>(nullptr)); },
         bytes_of({0, 0, 0, 0, 0, 0, 0, 0}), 8},
        {"font id", [&](key_bytes_t& k) { key_put(k, &font); }, bytes_of({2, 1, 0, 0, 0, 0, 0, 0}), 8},
        {"no runs", [](key_bytes_t& k) { key_put(k, std::span<const text_run_t>()); },
         bytes_of({0, 0, 0, 0, 0, 0, 0, 0}), 8},
        {"one run", [&](key_bytes_t& k) { key_put(k, std::span<const text_run_t>(&run, 1)); }, {}, 8 + 8 + 8 + 16 + 3},
        {"colour", [](key_bytes_t& k) { key_put(k, color_t{}); }, {}, 16},
        {"look", [](key_bytes_t& k) { key_put(k, look_t{}); }, {}, 64},
        {"theme colours", [](key_bytes_t& k) { key_put(k, theme_colors_t{}); }, {}, 54 * 16},
        {"theme style", [](key_bytes_t& k) { key_put(k, theme_style_t{}); }, {}, 4 + 3 + 4 + 1 + 4 + 1},
        {"array of floats",
         [](key_bytes_t& k) {
             const float f[2] = {1, 2};
             key_put_array(k, std::span<const float>(f));
         },
         {},
         8 + 8},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        key_bytes_t key = {9};  // appends after what is there
        c.put(key);
        ASSERT_EQ(key.size(), 1 + c.size);
        EXPECT_EQ(key[0], 9);
        if (!c.bytes.empty()) {
            EXPECT_EQ(std::vector<uint8_t>(key.begin() + 1, key.end()), c.bytes);
        }
    }
}

// ---- A scene of logging kinds ----------------------------------------------------------------

std::vector<std::string>& log() {
    static std::vector<std::string> lines;
    return lines;
}

// Each draw logs the widget's text and the clip in force; a focus ring shows up in the log as
// the vertices drawn since the last entry. Flag 1 owes a focus ring around the widget.
size_t vertices_logged = 0;

std::string clip_text() {
    const auto& clips = draw_list().clips;
    if (clips.empty()) return "";
    const rect_t r = clips.back();
    char buf[80];
    std::snprintf(buf, sizeof buf, " %zu[%g %g %g %g]", clips.size(), r.x, r.y, r.w, r.h);
    return buf;
}

void note(const std::string& what) {
    if (draw_list().vertices.size() != vertices_logged) log().push_back("ring");
    log().push_back(what + clip_text());
    vertices_logged = draw_list().vertices.size();
}

void marker_draw(ui_t& ui, widget_record_t& r, rect_t rect) {
    note(std::string(r.config.text));
    if (r.config.flags & 1) draw_focus_ring(ui, r, rect, 0);
}
void marker_draw_after(ui_t&, widget_record_t& r, rect_t) {
    note("/" + std::string(r.config.text));
}

widget_kind_t marker_kind(bool after) {
    widget_kind_t k;
    k.name = after ? "container" : "marker";
    k.draw = marker_draw;
    if (after) k.draw_after = marker_draw_after;
    k.stays_in = stays_in_box;
    k.frame_key = frame_key_plain;
    return k;
}
const widget_kind_t MARKER = marker_kind(false);
const widget_kind_t CONTAINER = marker_kind(true);

boxel_box_config_t fixed(float w, float h, boxel_direction_t direction = boxel_direction_t::LEFT_TO_RIGHT) {
    boxel_box_config_t c;
    c.width = boxel_fixed(w);
    c.height = boxel_fixed(h);
    c.direction = direction;
    return c;
}

// Texts and runs that records point at, kept for the whole test (records hold views).
std::string_view kept_text(std::string text) {
    static std::deque<std::string> texts;
    return texts.emplace_back(std::move(text));
}
std::span<const text_run_t> kept_runs(std::vector<text_run_t> runs) {
    static std::deque<std::vector<text_run_t>> kept;
    return kept.emplace_back(std::move(runs));
}

widget_config_t text(std::string t, uint64_t flags = 0, uint8_t draw_order = 0) {
    widget_config_t c;
    c.text = kept_text(std::move(t));
    c.flags = flags;
    c.draw_order = draw_order;
    return c;
}

class WidgetDraw : public testing::Test {
  protected:
    std::unique_ptr<ui_t> owned = std::make_unique<ui_t>();
    ui_t& ui = *owned;

    void SetUp() override {
        platform_window().width = 400;
        platform_window().height = 300;
        platform_window().scale = 1;
        set_ui_zoom(1);
        theme_reset();
        theme_copy_for_frame();
        font_flush_sheet();
        log().clear();
    }
    void TearDown() override {
        clip_stack_empty();
        draw_list_empty();
        ui_destroy(ui);
    }
    void build(const std::function<void()>& body) {
        build_begin(ui, 400, 300);
        body();
        build_end(ui);
    }
    void walk() {
        draw_list_empty();
        clip_stack_empty();
        vertices_logged = 0;
        log().clear();
        widgets_fill_seen(ui);
        draw_walk(ui);
    }
    void leaf(const widget_kind_t& kind, const char* name, widget_config_t config, bool control = false) {
        if (control) {
            control_t c;
            c.focusable = true;
            widget_begin(ui, kind, p_id(name), fixed(20, 20), config, c);
        } else {
            widget_begin(ui, kind, p_id(name), fixed(20, 20), config);
        }
        boxel_box_end(ui.layout);
    }
    // A scrolling column holding a row of three buttons (the middle one with an owned label)
    // and a sibling; then two floating cards, the first clipping and holding a button.
    void scene() {
        boxel_box_config_t col = fixed(200, 200, boxel_direction_t::TOP_TO_BOTTOM);
        col.scroll_y = true;
        widget_begin(ui, CONTAINER, p_id("col"), col, text("col"));
        widget_begin(ui, CONTAINER, p_id("row"), fixed(100, 40), text("row"));
        leaf(MARKER, "b1", text("b1", 1), true);
        control_t c;
        c.focusable = true;
        widget_begin(ui, MARKER, p_id("b2"), fixed(30, 30), text("b2", 1), c);
        widget_config_t label = text("l2");
        label.owner = p_id("b2");
        label.owner_kind = &MARKER;
        leaf(MARKER, "l2", label);
        boxel_box_end(ui.layout);
        leaf(MARKER, "b3", text("b3", 1), true);
        boxel_box_end(ui.layout);  // row
        leaf(MARKER, "sib", text("sib"));
        boxel_box_end(ui.layout);  // col

        widget_begin(ui, CONTAINER, p_id("card"), fixed(50, 50), text("card", 0, 1));
        ui.layout.boxes[ui.layout.open.back()].clips = true;
        boxel_float_config_t f;
        f.offset = {300, 10};
        f.z = 1;
        boxel_float(ui.layout, f);
        leaf(MARKER, "fb", text("fb", 1), true);
        boxel_box_end(ui.layout);

        widget_begin(ui, MARKER, p_id("top"), fixed(10, 10), text("top"));
        f.offset = {300, 100};
        f.z = 2;
        boxel_float(ui.layout, f);
        boxel_box_end(ui.layout);
    }
};

TEST_F(WidgetDraw, WalkPushesClipsAndDrawsOwedRingsAfterTheOwnersSubtree) {
    // The column clips on y only: its clip takes the window's whole width. The card is drawn
    // inside its own clip (draw order 1). A ring comes after the row's last button and before
    // the row's next sibling, or on leaving a floating card's subtree.
    const std::vector<std::string> common_head = {
        "col",
        "row 1[0 0 400 200]",
        "b1 1[0 0 400 200]",
        "b2 1[0 0 400 200]",
        "l2 1[0 0 400 200]",
        "b3 1[0 0 400 200]",
        "/row 1[0 0 400 200]",
    };
    struct case_t {
        const char* what;
        const char* focused;
        bool keyboard;
        std::vector<std::string> tail;
    };
    const case_t cases[] = {
        {"no focus",
         "",
         true,
         {"sib 1[0 0 400 200]", "/col 1[0 0 400 200]", "card 1[300 10 50 50]", "fb 1[300 10 50 50]",
          "/card 1[300 10 50 50]", "top"}},
        {"mouse mode hides rings",
         "b2",
         false,
         {"sib 1[0 0 400 200]", "/col 1[0 0 400 200]", "card 1[300 10 50 50]", "fb 1[300 10 50 50]",
          "/card 1[300 10 50 50]", "top"}},
        {"row button",
         "b2",
         true,
         {"ring", "sib 1[0 0 400 200]", "/col 1[0 0 400 200]", "card 1[300 10 50 50]", "fb 1[300 10 50 50]",
          "/card 1[300 10 50 50]", "top"}},
        {"floating card's button",
         "fb",
         true,
         {"sib 1[0 0 400 200]", "/col 1[0 0 400 200]", "card 1[300 10 50 50]", "fb 1[300 10 50 50]",
          "/card 1[300 10 50 50]", "ring", "top"}},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        build([&] { scene(); });
        ui.input.focus_id = *c.focused ? p_id(c.focused) : 0;
        ui.input.keyboard_focus = c.keyboard;
        build([&] { scene(); });
        walk();
        std::vector<std::string> expected = common_head;
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(log(), expected);
        EXPECT_TRUE(draw_list().clips.empty());
    }
}

TEST_F(WidgetDraw, RingIsGrownAndClippedToTheControlsClip) {
    build([&] { scene(); });
    ui.input.focus_id = p_id("b2");
    ui.input.keyboard_focus = true;
    build([&] { scene(); });
    widgets_fill_seen(ui);
    const widget_record_t* b2 = p_widget(ui, p_id("b2"));
    ASSERT_NE(b2, nullptr);
    EXPECT_TRUE(b2->seen.focus_ring.shown);
    EXPECT_EQ(b2->seen.focus_ring.box, ui.layout.boxes[b2->box].parent);
    // The owned label shares its owner's state.
    const widget_record_t* l2 = p_widget(ui, p_id("l2"));
    EXPECT_EQ(l2->seen.control_state, b2->seen.control_state);
    EXPECT_TRUE(b2->seen.control_state & CONTROL_FOCUSED);

    platform_window().scale = 1.5f;
    const rect_t rect{10, 20, 30, 40};
    struct case_t {
        const char* what;
        focus_ring_t ring;
        bool owed;
    };
    const case_t cases[] = {
        {"inside the clip", {true, {0, 0, 400, 300}, 3}, true},
        {"partly visible", {true, {35, 50, 100, 100}, 3}, true},
        {"scrolled wholly out", {true, {40, 0, 100, 100}, 3}, false},
        {"not shown", {false, {0, 0, 400, 300}, 3}, false},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        ui.widgets.ring_debt = {};
        owe_focus_ring(ui, c.ring, rect, 2);
        const focus_ring_debt_t& d = ui.widgets.ring_debt;
        EXPECT_EQ(d.owed, c.owed);
        if (!c.owed) continue;
        EXPECT_EQ(d.owing_box, 3);
        EXPECT_FLOAT_EQ(d.ring.x, 10 - 4.5f);
        EXPECT_FLOAT_EQ(d.ring.w, 30 + 9);
        EXPECT_FLOAT_EQ(d.radius, 2 + 4.5f);
        EXPECT_EQ(d.ring_clip.x, c.ring.clip.x);
    }
}

// A kind whose fill_seen keeps its part 2 (its first child) and its liveness with the mouse.
widget_kind_t parts_kind() {
    widget_kind_t k = marker_kind(false);
    k.name = "parts";
    k.fill_seen = [](ui_t& ui, widget_record_t& r, rect_t) {
        if (seen_part(ui, r, 2, p_index_id(r.id, 0, 1))) r.seen.seen_flags |= 1;
        seen_live(ui, r, true);
    };
    return k;
}
const widget_kind_t PARTS = parts_kind();

TEST_F(WidgetDraw, SeenPartsAndLiveness) {
    struct case_t {
        const char* what;
        bool child;
        bool layer_over;
        uint8_t parts_seen;
        uint32_t flags;
    };
    const case_t cases[] = {
        {"part laid out, top layer", true, false, 4, 1 | SEEN_LIVE},
        {"no such part", false, false, 0, SEEN_LIVE},
        {"a layer over it", true, true, 4, 1},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        const id_t id = p_id("parted");
        build([&] {
            widget_begin(ui, PARTS, id, fixed(40, 20), {});
            if (c.child) {
                boxel_box_begin(ui.layout, p_index_id(id, 0, 1), fixed(10, 10));
                boxel_box_end(ui.layout);
            }
            boxel_box_end(ui.layout);
        });
        if (c.layer_over) ui.input.layers.push_back(layer_t{p_id("dialog")});
        ui.input.mouse_x = 7;
        ui.input.mouse_y = 9;
        widgets_fill_seen(ui);
        ui.input.layers.clear();
        const widget_record_t* r = p_widget(ui, id);
        EXPECT_EQ(r->seen.parts_seen, c.parts_seen);
        EXPECT_EQ(r->seen.seen_flags, c.flags);
        EXPECT_EQ(r->seen.mouse_x, 7);
        if (c.child) {
            EXPECT_EQ(r->seen.parts[2].w, 10);
        }
    }
}

TEST(WidgetStays, AClippingWidgetStaysInsideUnlessItIsACanvas) {
    widget_record_t r;
    r.config.clip = true;
    r.kind = &MARKER;
    EXPECT_TRUE(widget_stays_in(r).x && widget_stays_in(r).y);
    r.kind = &CANVAS_KIND;
    EXPECT_FALSE(widget_stays_in(r).x || widget_stays_in(r).y);
}

TEST(WidgetDrawFatal, LabelBeforeItsOwnerStops) {
    EXPECT_DEATH(
        {
            ui_t ui;
            build_begin(ui, 100, 100);
            widget_config_t label;
            label.owner = p_id("late");
            label.owner_kind = &CONTAINER;
            widget_begin(ui, MARKER, p_id("label"), fixed(10, 10), label);
            boxel_box_end(ui.layout);
            widget_begin(ui, CONTAINER, p_id("late"), fixed(10, 10), {});
            boxel_box_end(ui.layout);
            build_end(ui);
            widgets_fill_seen(ui);
        },
        "a label owned by container has no record before it");
}

// ---- The widgets' frame key ------------------------------------------------------------------

bool unkeyable(const widget_record_t&, key_bytes_t&) {
    return false;
}
widget_kind_t unkeyable_kind() {
    widget_kind_t k = marker_kind(false);
    k.name = "unkeyable";
    k.frame_key = unkeyable;
    return k;
}
const widget_kind_t UNKEYABLE = unkeyable_kind();
const widget_kind_t SILENT{"silent"};  // draws nothing

// The widgets' share of the frame key: their count, then each widget's part.
bool widgets_key(ui_t& ui, key_bytes_t& key) {
    key.clear();
    key_put(key, static_cast<int64_t>(ui.widgets.records.size()));
    for (widget_record_t& r : ui.widgets.records) {
        if (!widget_frame_key(ui, key, r)) return false;
    }
    return true;
}

// A random scene: nested boxes of drawing and silent widgets with random configurations.
struct random_scene_t {
    std::vector<widget_config_t> configs;
    std::vector<int> depth_change;  // per widget: -1 closes before it, 0 sibling, 1 child
    std::vector<bool> drawing;

    explicit random_scene_t(uint32_t seed) {
        std::mt19937 rng(seed);
        int n = 5 + static_cast<int>(rng() % 30);
        for (int i = 0; i < n; ++i) {
            widget_config_t c;
            const char letter = static_cast<char>('a' + rng() % 26);  // first: argument order is the compiler's
            c.text = kept_text(std::string(rng() % 20, letter));
            c.flags = rng() % 4 == 0 ? rng() : 0;
            c.number = static_cast<float>(rng() % 7);
            c.part = rng() % 5;
            c.color = {static_cast<float>(rng() % 3) / 2, 0.5f, 0, 1};
            c.clip = rng() % 5 == 0;
            c.draw_order = static_cast<uint8_t>(rng() % 2);
            if (rng() % 3 == 0) c.runs = kept_runs({text_run_t{0, 1, {}}});
            configs.push_back(std::move(c));
            depth_change.push_back(static_cast<int>(rng() % 3) - 1);
            drawing.push_back(rng() % 4 != 0);
        }
    }
    void build(ui_t& ui) const {
        int open = 0;
        for (size_t i = 0; i < configs.size(); ++i) {
            if (depth_change[i] < 0 && open > 0) {
                boxel_box_end(ui.layout);
                --open;
            }
            if (depth_change[i] <= 0 && open > 0) {
                boxel_box_end(ui.layout);
                --open;
            }
            boxel_box_config_t box;
            box.width = boxel_fit(5, 5);
            box.height = boxel_fit(5, 5);
            widget_begin(ui, drawing[i] ? MARKER : SILENT, p_index_id(7, static_cast<int64_t>(i), 1), box, configs[i]);
            ++open;
        }
        while (open-- > 0) boxel_box_end(ui.layout);
    }
};

TEST_F(WidgetDraw, FrameKeyOverRandomScenes) {
    using mutate_t = std::function<void(widget_config_t&)>;
    const std::pair<const char*, mutate_t> mutations[] = {
        {"text", [](widget_config_t& c) { c.text = kept_text(std::string(c.text) + "x"); }},
        {"flags", [](widget_config_t& c) { c.flags ^= 8; }},
        {"number", [](widget_config_t& c) { c.number += 0.5f; }},
        {"part", [](widget_config_t& c) { c.part += 1; }},
        {"colour", [](widget_config_t& c) { c.color.b = 0.25f; }},
        {"clip", [](widget_config_t& c) { c.clip = !c.clip; }},
        {"alt letter", [](widget_config_t& c) { c.alt_letter = 'q'; }},
        {"letter spacing", [](widget_config_t& c) { c.letter_spacing = 1; }},
        {"look", [](widget_config_t& c) { c.look.radii[2] = 3; }},
        {"runs",
         [](widget_config_t& c) {
             std::vector<text_run_t> runs(c.runs.begin(), c.runs.end());
             runs.push_back(text_run_t{2, 1, {}});
             c.runs = kept_runs(std::move(runs));
         }},
        {"run style", [](widget_config_t& c) { c.style.tone = text_tone_t::STRONG; }},
        {"owner kind", [](widget_config_t& c) { c.owner_kind = &SILENT; }},
    };
    key_bytes_t first, second;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        random_scene_t scene(seed);
        build([&] { scene.build(ui); });
        widgets_fill_seen(ui);
        ASSERT_TRUE(widgets_key(ui, first));
        build([&] { scene.build(ui); });
        widgets_fill_seen(ui);
        ASSERT_TRUE(widgets_key(ui, second));
        EXPECT_EQ(first, second) << "an unchanged rebuild keys the same";

        size_t target = seed % scene.configs.size();
        for (const auto& [what, mutate] : mutations) {
            SCOPED_TRACE(what);
            random_scene_t changed = scene;
            mutate(changed.configs[target]);
            build([&] { changed.build(ui); });
            widgets_fill_seen(ui);
            ASSERT_TRUE(widgets_key(ui, second));
            EXPECT_NE(first, second);
        }
        // The seen block is keyed for drawing widgets: the mouse over a control changes it.
        build([&] { scene.build(ui); });
        widgets_fill_seen(ui);
        for (widget_record_t& r : ui.widgets.records) {
            if (r.kind == &MARKER) r.seen.control_state ^= CONTROL_HOVERED;
        }
        ASSERT_TRUE(widgets_key(ui, second));
        bool any_drawing = std::count(scene.drawing.begin(), scene.drawing.end(), true) > 0;
        EXPECT_EQ(first != second, any_drawing);
    }
    // One widget of a kind that can't be keyed makes the key unusable.
    random_scene_t scene(3);
    build([&] {
        scene.build(ui);
        leaf(UNKEYABLE, "odd", {});
    });
    widgets_fill_seen(ui);
    EXPECT_FALSE(widgets_key(ui, first));
}

// ---- Control looks ---------------------------------------------------------------------------

using theme_colours::drawn_colours;
using theme_colours::use_distinct_theme;

TEST_F(WidgetDraw, LooksDrawTheirThemeColours) {
    text_fonts::set_up();
    use_distinct_theme();
    const rect_t r{10, 10, 80, 24};
    widget_record_t rest, hovered;
    hovered.seen.control_state = CONTROL_HOVERED;
    auto field_box = [&](const widget_record_t& record, bool placeholder, bool enabled, bool framed) {
        return [&, placeholder, enabled, framed] {
            draw_field_box(ui, record, {10, 10, 160, 28}, "ab", {}, placeholder, enabled, false, framed,
                           font_ui(false));
        };
    };
    struct case_t {
        const char* what;
        std::function<void()> draw;
        std::vector<std::string> colours;
    };
    const case_t cases[] = {
        {"own field", [&] { draw_field(r, true, false, FIELD_OWN, -1, false); }, {"field_bg", "control_border"}},
        {"inherited value",
         [&] { draw_field(r, true, false, FIELD_INHERITED, -1, false); },
         {"field_bg", "control_border_inherited"}},
        {"overridden value",
         [&] { draw_field(r, true, false, FIELD_OVERRIDDEN, -1, false); },
         {"field_bg", "control_border_overridden"}},
        {"focused field", [&] { draw_field(r, true, true, FIELD_INHERITED, -1, false); }, {"field_bg", "accent"}},
        {"disabled field, on",
         [&] { draw_field(r, false, true, FIELD_OWN, -1, true); },
         {"field_bg_disabled", "on_border_disabled"}},
        {"disabled field",
         [&] { draw_field(r, false, false, FIELD_OVERRIDDEN, -1, false); },
         {"field_bg_disabled", "control_border_disabled"}},
        {"chosen control", [&] { draw_control_state(r, 4, true, true, true, false); }, {"selected_bg"}},
        {"hovered solid control", [&] { draw_control_state(r, 4, true, false, true, true); }, {"control_bg_hover"}},
        {"hovered flat control", [&] { draw_control_state(r, 4, true, false, true, false); }, {"control_bg"}},
        {"solid control at rest", [&] { draw_control_state(r, 4, true, false, false, true); }, {"control_bg"}},
        {"flat control at rest", [&] { draw_control_state(r, 4, true, false, false, false); }, {}},
        {"disabled flat control", [&] { draw_control_state(r, 4, false, false, true, false); }, {}},
        {"disabled solid control",
         [&] { draw_control_state(r, 4, false, false, false, true); },
         {"field_bg_disabled", "control_border_disabled"}},
        {"disabled chosen control",
         [&] { draw_control_state(r, 4, false, true, false, false); },
         {"field_bg_disabled", "on_border_disabled"}},
        {"drop box at strength 0", [&] { draw_drop_box(r, 4, 0); }, {}},
        {"drop box at strength 1", [&] { draw_drop_box(r, 4, 1); }, {"drop_box_bg", "drop_marker"}},
        {"override mark", [&] { draw_override_mark(10, 20, false); }, {"override_mark"}},
        {"drag chip",
         [&] {
             draw_drag_chip({5, 5}, "", "", "", {});
         },
         {"shadow", "card_bg", "card_border"}},
        {"field box with a placeholder",
         field_box(rest, true, true, true),
         {"field_bg", "control_border", "text_muted", "text_dim"}},
        {"disabled field box",
         field_box(rest, false, false, true),
         {"field_bg_disabled", "control_border_disabled", "text_disabled"}},
        {"unframed value at rest", field_box(rest, false, true, false), {"text_dim"}},
        {"unframed value hovered", field_box(hovered, false, true, false), {"text", "text_dim"}},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        draw_list_empty();
        c.draw();
        EXPECT_EQ(drawn_colours(), c.colours);
    }
    // The drop box's colours keep the theme's alpha at strength 1 and scale it below.
    draw_list_empty();
    draw_drop_box(r, 4, 0.5f);
    EXPECT_FLOAT_EQ(draw_list().vertices.front().color.a, 0.5f);
}

TEST_F(WidgetDraw, LookSizes) {
    text_fonts::set_up();
    platform_window().scale = 1.5f;
    auto vertices = [](const std::function<void()>& draw) {
        draw_list_empty();
        draw();
        std::vector<float> out;
        for (const draw_vertex_t& v : draw_list().vertices) out.insert(out.end(), {v.position[0], v.position[1]});
        return out;
    };
    const rect_t r{10, 10, 80, 24};
    // A negative radius is the default 7 px; 0 gives square corners.
    auto field = [&](float radius) { return vertices([&] { draw_field(r, true, false, FIELD_OWN, radius, false); }); };
    EXPECT_EQ(field(-1), field(7 * 1.5f));
    EXPECT_NE(field(0), field(7 * 1.5f));

    // An override mark slot that is not shown still takes its 12 px.
    for (bool shown : {false, true}) {
        build([&] { override_mark_slot(ui, p_id("mark"), boxel_fixed(20), shown, shown, 0, "mark"); });
        EXPECT_EQ(boxel_p_box(ui.layout, p_id("mark"))->final_size[0], 18);
        EXPECT_EQ(p_control(ui.input, p_id("mark")) != nullptr, shown);
    }

    // A chip without icon or count is its label with 12 px on each side.
    font_t* small = font_small(false);
    ASSERT_NE(small, nullptr);
    rect_t chip = draw_drag_chip({100, 50}, "Users", "", "", {});
    const float label = text_measure(small, "Users", {}, 0, 0, TEXT_NO_LIMIT);
    EXPECT_GT(label, 5 * 1.5f);  // the whole label, not a measure cut short at once
    EXPECT_FLOAT_EQ(chip.w, 24 * 1.5f + label);
    EXPECT_FLOAT_EQ(chip.h, 30 * 1.5f);
    EXPECT_FLOAT_EQ(chip.x, 100 + 8 * 1.5f);
    rect_t with_all = draw_drag_chip({100, 50}, "Users", "override", "3", {});
    EXPECT_GT(with_all.w, chip.w + (14 + 8 + 8 - 2) * 1.5f);
}

}  // namespace
