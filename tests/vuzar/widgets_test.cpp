// The widget model and build cycle without a display: widget memory kept by id across builds
// and freed (after gone) by the first build that skips the widget, the balance checks of
// build_end and the model's misuse sentences, the passes' order and event offering, reports
// reaching their owner in the next build, focus and presses settled against a new build, and
// culling of widgets outside the clip.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/arena.h"
#include "key_fixture.h"
#include "vuzar/draw/draw_list.h"
#include "vuzar/input/frame_input.h"
#include "vuzar/platform/platform.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/plain_dialogs.h"

using namespace vuzar;

namespace widgets_test {

std::vector<std::string>& log() {
    static std::vector<std::string> lines;
    return lines;
}

// Input slots never read a record's text (it lives in the frame's storage, gone before the
// input passes): the tests name their widgets through data.
std::string name_of(const widget_record_t& r) {
    return *static_cast<const std::string*>(r.config.data);
}

const std::string* interned(const std::string& text) {
    static std::deque<std::string> names;
    for (const std::string& n : names) {
        if (n == text) return &n;
    }
    return &names.emplace_back(text);
}

struct counter_t {
    int32_t value;
    int32_t initialized;
};
void counter_init(void* m) {
    static_cast<counter_t*>(m)->initialized += 1;
}
void counter_destroy(void*) {
    log().push_back("destroy");
}
void counter_gone(ui_t&, void* m) {
    log().push_back("gone " + std::to_string(static_cast<counter_t*>(m)->value));
}

widget_kind_t counter_kind() {
    widget_kind_t k;
    k.name = "counter";
    k.memory_size = sizeof(counter_t);
    k.memory_init = counter_init;
    k.memory_destroy = counter_destroy;
    k.gone = counter_gone;
    return k;
}
const widget_kind_t COUNTER = counter_kind();
const widget_kind_t PLAIN{"plain"};

widget_kind_t other_memory_kind() {
    widget_kind_t k;
    k.name = "other";
    k.memory_size = 8;
    return k;
}
const widget_kind_t OTHER = other_memory_kind();

widget_kind_t drawing_kind() {
    widget_kind_t k;
    k.name = "painter";
    k.draw = [](ui_t&, widget_record_t&, rect_t) {};
    return k;
}
const widget_kind_t PAINTER = drawing_kind();

// A kind that logs every pass slot by the widget's text.
bool holds(ui_t&, widget_record_t& r) {
    return r.config.flags & 1;
}
bool consume(ui_t& ui, widget_record_t& r, const platform_event_t&, double) {
    log().push_back("event " + name_of(r));
    if (r.config.flags & 2) {
        report_t rep;
        rep.id = r.id;
        rep.code = report_code::ACTIVATED;
        report(ui.input, rep, 0, false);
        return true;
    }
    return false;
}
widget_kind_t passes_kind(bool late) {
    widget_kind_t k;
    k.name = late ? "late" : "early";
    k.input_begin = [](ui_t&, widget_record_t& r) { log().push_back("input_begin " + name_of(r)); };
    k.input_end = [](ui_t&, widget_record_t& r) { log().push_back("input_end " + name_of(r)); };
    k.layout_end = [](ui_t&, widget_record_t& r) { log().push_back("layout_end " + name_of(r)); };
    k.layout_end_late = late;
    k.watch = [](ui_t&, widget_record_t& r, const platform_event_t&, double) {
        log().push_back("watch " + name_of(r));
    };
    k.event = consume;
    k.holds_input = holds;
    return k;
}
const widget_kind_t LATE = passes_kind(true);
const widget_kind_t EARLY = passes_kind(false);

boxel_box_config_t sized(float w = 20, float h = 20) {
    boxel_box_config_t c;
    c.width = boxel_fit(w, w);
    c.height = boxel_fit(h, h);
    return c;
}

widget_config_t named(std::string text, uint64_t flags = 0) {
    widget_config_t c;
    c.text = base::arena_text(text);
    c.data = const_cast<std::string*>(interned(text));
    c.flags = flags;
    return c;
}

class Widgets : public testing::Test {
  protected:
    std::unique_ptr<ui_t> owned = std::make_unique<ui_t>();
    ui_t& ui = *owned;

    void SetUp() override { log().clear(); }
    void TearDown() override { ui_destroy(ui); }

    void build(const std::function<void()>& body) {
        build_begin(ui, 400, 300);
        body();
        build_end(ui);
    }
    counter_t* counter(id_t id) {
        auto* m = static_cast<counter_t*>(widget_begin(ui, COUNTER, id, sized(), {}));
        boxel_box_end(ui.layout);
        return m;
    }
    void leaf(const widget_kind_t& kind, id_t id, widget_config_t config = {}) {
        widget_begin(ui, kind, id, sized(), config);
        boxel_box_end(ui.layout);
    }
};

TEST_F(Widgets, MemoryLivesWhileBuiltAndIsFreedByTheFirstBuildWithoutIt) {
    build([&] { counter(p_id("a"))->value = 5; });
    counter_t* kept = nullptr;
    build([&] {
        kept = counter(p_id("a"));
        counter(p_id("b"))->value = 9;
    });
    EXPECT_EQ(kept->value, 5);
    EXPECT_EQ(kept->initialized, 1);
    EXPECT_TRUE(log().empty());

    build([&] { counter(p_id("b")); });  // "a" is skipped: gone, then freed
    EXPECT_EQ(log(), (std::vector<std::string>{"gone 5", "destroy"}));
    EXPECT_EQ(p_widget_memory(ui, COUNTER, p_id("a")), nullptr);

    counter_t* fresh = nullptr;
    build([&] {
        counter(p_id("b"));
        fresh = counter(p_id("a"));
    });
    EXPECT_EQ(fresh->value, 0);
    EXPECT_EQ(fresh->initialized, 1);
    EXPECT_EQ(p_widget_memory(ui, OTHER, p_id("a")), nullptr);  // another kind's id answers null

    log().clear();
    widget_memory_destroy_all(ui);  // teardown frees without gone
    EXPECT_EQ(log(), (std::vector<std::string>{"destroy", "destroy"}));
}

TEST_F(Widgets, ContainerOpensMemoryAndItsRecordClaimsIt) {
    build([&] {
        void* opened = widget_memory_open(ui, COUNTER, p_id("dialog"));
        EXPECT_EQ(counter(p_id("dialog")), opened);
    });
    EXPECT_TRUE(log().empty());
}

TEST_F(Widgets, WidgetLookupAnswersOnlyAfterTheLayout) {
    build([&] {
        leaf(PLAIN, p_id("x"), named("x"));
        EXPECT_EQ(p_widget(ui, p_id("x")), nullptr);
        EXPECT_EQ(p_widget_of_box(ui, ui.layout.boxes.size() - 1)->id, p_id("x"));
    });
    widget_record_t* r = p_widget(ui, p_id("x"));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->config.text, "x");
    EXPECT_EQ(p_widget(ui, app_box_id()), nullptr);  // a box without a widget
}

TEST_F(Widgets, OpenWidgetStack) {
    build([&] {
        widget_begin(ui, PLAIN, p_id("outer"), sized(100, 100), {});
        widget_push(ui);
        EXPECT_TRUE(p_widget_open(ui, PLAIN));
        EXPECT_FALSE(p_widget_open(ui, COUNTER));
        leaf(PLAIN, p_id("inner"));
        EXPECT_EQ(p_widget_top(ui, PLAIN).id, p_id("outer"));
        boxel_box_end(ui.layout);
        widget_pop(ui, PLAIN);
    });
}

// Each misuse stops with its sentence.
struct misuse_t {
    std::string sentence;
    std::function<void(ui_t&)> run;
};

void leaf_of(ui_t& ui, const widget_kind_t& kind, id_t id) {
    widget_begin(ui, kind, id, sized(), {});
    boxel_box_end(ui.layout);
}

TEST(WidgetsFatal, MisuseStopsWithItsSentence) {
    const misuse_t misuses[] = {
        {"a layer is still open: a dialog_end, popup_end or layer_close is missing",
         [](ui_t& ui) {
             build_begin(ui, 100, 100);
             layer_push(ui, p_id("dialog"));
             build_end(ui);
         }},
        {"a plain is still open: its end is missing",
         [](ui_t& ui) {
             build_begin(ui, 100, 100);
             widget_begin(ui, PLAIN, p_id("c"), sized(), {});
             widget_push(ui);
             boxel_box_end(ui.layout);
             build_end(ui);
         }},
        {"an app layout box is still open: its end is missing",
         [](ui_t& ui) {
             build_begin(ui, 100, 100);
             widget_begin(ui, PLAIN, p_id("c"), sized(), {});
             build_end(ui);
         }},
        {"counter outside its begin",
         [](ui_t& ui) {
             build_begin(ui, 100, 100);
             widget_pop(ui, COUNTER);
         }},
        {"counter outside its begin (a plain is open)",
         [](ui_t& ui) {
             build_begin(ui, 100, 100);
             widget_begin(ui, PLAIN, p_id("c"), sized(), {});
             widget_push(ui);
             widget_pop(ui, COUNTER);
         }},
        {"plain keeps no memory", [](ui_t& ui) { widget_memory_open(ui, PLAIN, p_id("c")); }},
        {"widget id reused for another kind: other was counter",
         [](ui_t& ui) {
             build_begin(ui, 100, 100);
             leaf_of(ui, COUNTER, p_id("c"));
             widget_memory_take(ui, OTHER, p_id("c"), false);
         }},
        {"two boxes share id " + std::to_string(p_id("m")),
         [](ui_t& ui) {
             build_begin(ui, 100, 100);
             widget_memory_open(ui, COUNTER, p_id("m"));
             widget_memory_take(ui, COUNTER, p_id("m"), false);
             widget_memory_take(ui, COUNTER, p_id("m"), false);
         }},
        {"widget kind painter draws but lacks stays_in or frame_key",
         [](ui_t& ui) {
             build_begin(ui, 100, 100);
             leaf_of(ui, PAINTER, p_id("p"));
         }},
        {"two controls in one box " + std::to_string(p_id("b")) + ": an id used twice?",
         [](ui_t& ui) {
             build_begin(ui, 100, 100);
             control_t c;
             widget_begin(ui, PLAIN, p_id("b"), sized(), {}, c);
             boxel_box_end(ui.layout);
             c.id = p_id("b");
             build_control(ui, c);
             build_end(ui);
         }},
        {"control " + std::to_string(p_id("nowhere")) +
             " has no box: it was added outside the build, or its box was never begun",
         [](ui_t& ui) {
             build_begin(ui, 100, 100);
             control_t c;
             c.id = p_id("nowhere");
             build_control(ui, c);
             build_end(ui);
         }},
    };
    for (const misuse_t& misuse : misuses) {
        SCOPED_TRACE(misuse.sentence);
        EXPECT_DEATH(
            {
                ui_t* ui = new ui_t;
                misuse.run(*ui);
            },
            "^fatal: " + key_test::literal(misuse.sentence) + "\n$");
    }
}

class Passes : public Widgets {
  protected:
    // Later siblings are drawn later; flags: 1 holds input, 2 consumes (and reports).
    void build_three(uint64_t a, uint64_t b, uint64_t c) {
        build([&] {
            leaf(LATE, p_id("a"), named("a", a));
            leaf(EARLY, p_id("b"), named("b", b));
            leaf(LATE, p_id("c"), named("c", c));
        });
    }
    platform_event_t key() {
        platform_event_t e;
        e.kind = platform_event_kind_t::KEYBOARD;
        e.key_pressed = true;
        e.key = 'Q';
        return e;
    }
};

TEST_F(Passes, LayoutEndRunsLateKindsFirstThenTheRest) {
    build_three(0, 0, 0);
    EXPECT_EQ(log(), (std::vector<std::string>{"layout_end a", "layout_end c", "layout_end b"}));
}

TEST_F(Passes, EventsGoToHoldersThenTopmostAndStopWhenConsumed) {
    struct case_t {
        uint64_t a, b, c;
        std::vector<std::string> seen;
        bool consumed;
    };
    const case_t cases[] = {
        {0, 0, 0, {"event c", "event b", "event a"}, false},
        {1, 0, 0, {"event a", "event c", "event b"}, false},
        {0, 2, 0, {"event c", "event b"}, true},
        {1, 0, 1, {"event c", "event a", "event b"}, false},
    };
    for (const case_t& c : cases) {
        build_three(c.a, c.b, c.c);
        log().clear();
        EXPECT_EQ(widgets_event(ui, key(), 0), c.consumed);
        EXPECT_EQ(log(), c.seen);
    }
}

TEST_F(Passes, FrameOrderAndReportsReachTheOwnerInTheNextBuild) {
    build_three(0, 2, 0);
    log().clear();
    input_begin(ui);
    event_result_t result = input_event(ui, key(), 0);
    input_end(ui);
    EXPECT_TRUE(result.offered);
    EXPECT_EQ(log(),
              (std::vector<std::string>{"input_begin a", "input_begin b", "input_begin c", "watch a", "watch b",
                                        "watch c", "event c", "event b", "input_end a", "input_end b", "input_end c"}));
    bool seen = false;
    build([&] {
        seen = p_report(ui.input, p_id("b"), report_code::ACTIVATED) != nullptr;
        leaf(PLAIN, p_id("b"));
    });
    EXPECT_TRUE(seen);
}

TEST_F(Passes, PassesWithoutSlotsInTheBuildDoNothing) {
    build([&] { leaf(PLAIN, p_id("x")); });
    EXPECT_EQ(ui.widgets.passes, 0u);
    EXPECT_FALSE(widgets_event(ui, key(), 0));
}

TEST_F(Widgets, ControlsComeInPaintOrderAndFocusLeavesAControlNotBuiltAgain) {
    auto two = [&](bool with_first) {
        build([&] {
            control_t c;
            c.focusable = true;
            if (with_first) {
                widget_begin(ui, PLAIN, p_id("first"), sized(), {}, c);
                boxel_box_end(ui.layout);
            }
            widget_begin(ui, PLAIN, p_id("second"), sized(), {}, c);
            boxel_box_end(ui.layout);
        });
    };
    two(true);
    ASSERT_EQ(ui.input.controls.size(), 2u);
    EXPECT_EQ(ui.input.controls[0].id, p_id("first"));
    EXPECT_EQ(ui.input.controls[0].kind, &PLAIN);
    EXPECT_GT(ui.input.controls[1].walk_order, ui.input.controls[0].walk_order);
    EXPECT_EQ(ui.input.controls[1].rect.x, 20);

    ui.input.focus_id = p_id("first");
    uint64_t session = ui.input.focus_session;
    two(true);
    EXPECT_EQ(ui.input.focus_id, p_id("first"));
    two(false);
    EXPECT_EQ(ui.input.focus_id, 0u);
    EXPECT_NE(ui.input.focus_session, session);
}

widget_kind_t press_kind(bool grabs) {
    widget_kind_t k;
    k.name = grabs ? "grabber" : "holder";
    k.grabs = grabs;
    k.mouse = [](ui_t&, const control_t&, const mouse_event_t&) { return true; };
    return k;
}
const widget_kind_t GRABBER = press_kind(true);
const widget_kind_t HOLDER = press_kind(false);

// A press session held over a rebuild, built at scale 1.5 and zoom 1.3, where every control's
// declared outsets and drag distance come out multiplied by 1.95.
TEST_F(Widgets, PressSessionMeetsTheNewBuild) {
    struct case_t {
        const char* what;
        const widget_kind_t* kind;  // null: not built again
        uint8_t buttons;            // the control's buttons
        bool enabled;
        uint8_t grab;  // the session: grab buttons, held buttons, dragging
        uint8_t held;
        bool dragging;
        uint8_t held_after;
        bool id_after;
        size_t owed;  // releases owed to the grabbing control
    };
    const uint8_t L = BUTTON_LEFT, R = BUTTON_RIGHT;
    const case_t cases[] = {
        {"grab on a built grabbing control goes on", &GRABBER, L, true, L, L, false, L, true, 0},
        {"grab whose control is gone", nullptr, L, true, L, L | R, false, 0, false, 1},
        {"grab on a control taking no button", &GRABBER, 0, true, L, L, false, 0, false, 1},
        {"grab on a disabled control", &GRABBER, L, false, L, L, false, 0, false, 1},
        {"grab whose kind no longer grabs", &HOLDER, L, true, L, L, false, 0, false, 1},
        {"held press on a built control waits for its release", &HOLDER, L, true, 0, L, false, L, true, 0},
        {"disabled holder keeps the press too", &HOLDER, L, false, 0, L, false, L, true, 0},
        {"gone control without a drag keeps the buttons", nullptr, L, true, 0, L | R, false, L | R, false, 0},
        {"gone control during a drag loses the left press", nullptr, L, true, 0, L | R, true, R, false, 0},
        {"no press held, control built", &HOLDER, L, true, 0, 0, false, 0, true, 0},
        {"no press held, control gone", nullptr, L, true, 0, 0, false, 0, false, 0},
    };
    platform_window().scale = 1.5f;
    set_ui_zoom(1.3f);
    const id_t id = p_id("pressed");
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        auto once = [&](const widget_kind_t* kind, uint8_t buttons, bool enabled) {
            build([&] {
                if (kind == nullptr) return;
                control_t control;
                control.buttons = buttons;
                control.enabled = enabled;
                control.outset_x = 3.5f;
                control.outset_y = 2;
                widget_begin(ui, *kind, id, sized(), {}, control);
                boxel_box_end(ui.layout);
            });
        };
        once(&GRABBER, L, true);
        ui.input.press_id = id;
        ui.input.grab_buttons = c.grab;
        ui.input.press_buttons = c.held;
        ui.input.drag_id = c.dragging ? id : 0;
        once(c.kind, c.buttons, c.enabled);
        EXPECT_EQ(ui.input.press_buttons, c.held_after);
        EXPECT_EQ(ui.input.press_id, c.id_after ? id : 0);
        EXPECT_EQ(ui.input.owed_releases.size(), c.owed);
        if (c.kind != nullptr) {
            const control_t* built = p_control(ui.input, id);
            ASSERT_NE(built, nullptr);
            EXPECT_FLOAT_EQ(built->outset_x, 3.5f * 1.95f);
            EXPECT_FLOAT_EQ(built->outset_y, 2 * 1.95f);
            EXPECT_FLOAT_EQ(built->drag_threshold, 4 * 1.95f);
        }
        press_clear(ui.input);
        ui.input.press_buttons = 0;
        ui.input.owed_releases.clear();
    }
    platform_window().scale = 1;
    set_ui_zoom(1);
}

TEST(WidgetIds, EmptyTextIsOne) {
    EXPECT_EQ(p_id("", 0), 1u);
}

widget_kind_t box_kind(bool stays) {
    widget_kind_t k;
    k.name = stays ? "boxed" : "loose";
    k.draw = [](ui_t&, widget_record_t&, rect_t) { log().push_back("draw"); };
    k.stays_in =
        stays ? +[](const widget_record_t&) { return widget_stays_t{true, true, 0}; } : +[](const widget_record_t&) {
            return widget_stays_t{false, false, 0};
        };
    k.frame_key = frame_key_plain;
    return k;
}
const widget_kind_t BOXED = box_kind(true);
const widget_kind_t LOOSE = box_kind(false);

TEST_F(Widgets, WidgetsWhollyOutsideTheClipAreNotDrawn) {
    struct case_t {
        const char* what;
        const widget_kind_t* kind;
        rect_t rect;
        bool drawn;
    };
    const case_t cases[] = {
        {"partly out of the clip", &BOXED, {90, 10, 20, 20}, true},
        {"one pixel past the edge", &BOXED, {101, 10, 20, 20}, true},
        {"wholly outside", &BOXED, {150, 10, 20, 20}, false},
        {"above the clip", &BOXED, {10, -40, 20, 20}, false},
        {"stays on neither axis", &LOOSE, {500, 500, 20, 20}, true},
    };
    build([&] {});
    push_clip({0, 0, 100, 100}, false);
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        log().clear();
        widget_record_t r;
        r.kind = c.kind;
        EXPECT_EQ(draw_widget_at(ui, r, c.rect), c.drawn);
        EXPECT_EQ(log().size(), c.drawn ? 1u : 0u);
    }
    ui.widgets.culling = false;
    widget_record_t r;
    r.kind = &BOXED;
    EXPECT_TRUE(draw_widget_at(ui, r, {500, 500, 20, 20}));
    pop_clip();
}

struct bound_t {
    void* object;
    int32_t value;
};
widget_kind_t bound_kind() {
    widget_kind_t k;
    k.name = "bound";
    k.memory_size = sizeof(bound_t);
    k.gone = [](ui_t&, void*) { log().push_back("gone"); };
    return k;
}
const widget_kind_t BOUND = bound_kind();

TEST_F(Widgets, RebindingToAnotherObjectResetsUnlessTheOldOneIsStillServed) {
    int first = 0, second = 0;
    for (bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "old object still served" : "old object dropped");
        log().clear();
        bound_t* m = nullptr;
        build([&] {
            m = static_cast<bound_t*>(widget_begin(ui, BOUND, p_id("t"), sized(), {}));
            boxel_box_end(ui.layout);
            widget_rebind(ui, BOUND, m, &first);
            m->value = 3;
        });
        build([&] {
            if (shared) {
                widget_config_t other;
                other.data = &first;
                widget_begin(ui, BOUND, p_id("other"), sized(), other);
                boxel_box_end(ui.layout);
            }
            m = static_cast<bound_t*>(widget_begin(ui, BOUND, p_id("t"), sized(), {}));
            boxel_box_end(ui.layout);
            widget_rebind(ui, BOUND, m, &second);
        });
        EXPECT_EQ(m->object, &second);
        EXPECT_EQ(m->value, shared ? 3 : 0);
        EXPECT_EQ(log().size(), shared ? 0u : 1u);
        build([&] {});
    }
}

// ---- Layout settling -------------------------------------------------------------------------

// A placing kind that moves something in every pass, as a document tab row may.
bool always_moves(ui_t&, widget_record_t&, std::vector<boxel_box_t>&) {
    return true;
}
widget_kind_t placing_kind() {
    widget_kind_t k;
    k.name = "document tab row";
    k.place = always_moves;
    k.place_flag = true;
    return k;
}
const widget_kind_t PLACING = placing_kind();

struct area_case_t {
    float content;   // content height in an area 100 high
    bool held;       // room kept from the last frame
    float position;  // vertical position before the build
};

TEST_F(Widgets, SettlingSolvesAgainUntilScrollAreasAndPlacingWidgetsAreContent) {
    struct case_t {
        const char* what;
        std::vector<area_case_t> areas;
        bool placing;
        int64_t solves;
        bool room;  // the first area's room afterwards
        float offset;
        float position;
    };
    const case_t cases[] = {
        {"nothing to settle", {}, false, 1, false, 0, 0},
        {"content that fits", {{80, false, 0}}, false, 1, false, 0, 0},
        {"overflow gains room at once", {{300, false, 0}}, false, 2, true, 0, 0},
        {"held room decided exactly, now fits: given back in the first pass", {{80, true, 0}}, false, 2, false, 0, 0},
        {"held room still needed", {{300, true, 0}}, false, 1, true, 0, 0},
        {"a fractional position is declared as a whole pixel", {{300, true, -10.5f}}, false, 2, true, -11, -10.5f},
        {"a position past the end is clamped", {{300, true, -500}}, false, 2, true, -200, -200},
        {"content that fits goes back to 0", {{80, false, -30}}, false, 1, false, 0, 0},
        {"three areas and a tab row: at most 3 + 2 + 2 + 1 solves",
         {{300, false, 0}, {80, true, 0}, {300, true, 0}},
         true,
         8,
         true,
         0,
         0},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<scroll_t> scrolls(c.areas.size());
        build([&] {
            for (size_t i = 0; i < c.areas.size(); ++i) {
                scroll_t& s = scrolls[i];
                s.id = p_index_id(p_id("area"), static_cast<int64_t>(i), 1);
                s.keep_scrollbar_room = true;
                s.scrollbar_room = c.areas[i].held;
                s.position[1] = c.areas[i].position;
                s.axes[1] = true;
                s.header = p_index_id(p_id("header"), static_cast<int64_t>(i), 1);
                boxel_box_begin(ui.layout, s.header, sized(100, 10));
                boxel_box_end(ui.layout);
                boxel_box_config_t box = sized(100, 100);
                box.direction = boxel_direction_t::TOP_TO_BOTTOM;
                box.scroll_y = true;
                boxel_box_begin(ui.layout, s.id, box);
                ui.layout.boxes[ui.layout.open.back()].clips = true;
                ui.scroll_areas.push_back(&s);
                boxel_box_config_t content;
                content.width = boxel_grow();
                content.height = boxel_fixed(c.areas[i].content);
                boxel_box_begin(ui.layout, p_index_id(s.id, 0, 1), content);
                boxel_box_end(ui.layout);
                boxel_box_end(ui.layout);
            }
            if (c.placing) leaf(PLACING, p_id("tabs"));
        });
        EXPECT_EQ(ui.widgets.settle.solves, c.solves);
        if (c.areas.empty()) continue;
        const scroll_t& s = scrolls[0];
        EXPECT_EQ(s.scrollbar_room, c.room);
        const boxel_box_t* area = boxel_p_box(ui.layout, s.id);
        const boxel_box_t* header = boxel_p_box(ui.layout, s.header);
        const boxel_box_t* content = boxel_p_box(ui.layout, p_index_id(s.id, 0, 1));
        EXPECT_EQ(area->config.padding.right, c.room ? 10 : 0);
        EXPECT_EQ(header->config.padding.right, c.room ? 10 : 0);
        EXPECT_EQ(content->final_size[0], c.room ? 90 : 100);
        EXPECT_EQ(area->scroll_offset[1], c.offset);
        EXPECT_EQ(s.laid_out_offset[1], c.offset);
        EXPECT_EQ(s.position[1], c.position);
    }
}

TEST_F(Widgets, RefittingWidthsClimbsUntilAFloatingFixedOrPercentBox) {
    enum class row_t { FIT, FIXED, PERCENT, FLOATING };
    struct case_t {
        const char* what;
        row_t row;
        bool row_refit;
    };
    const case_t cases[] = {
        {"growing row", row_t::FIT, true},
        {"fixed width", row_t::FIXED, false},
        {"percent width", row_t::PERCENT, false},
        {"floating row", row_t::FLOATING, false},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        build([&] {
            boxel_box_config_t row;
            row.padding.left = row.padding.right = 2;
            row.gap = 3;
            if (c.row == row_t::FIXED) row.width = boxel_fixed(200);
            if (c.row == row_t::PERCENT) row.width = boxel_percent(0.5f);
            boxel_box_begin(ui.layout, p_id("row"), row);
            if (c.row == row_t::FLOATING) boxel_float(ui.layout, {});
            boxel_box_begin(ui.layout, p_id("a"), {});
            boxel_box_begin(ui.layout, p_id("a child"), sized(30, 10));
            boxel_box_end(ui.layout);
            boxel_box_end(ui.layout);
            boxel_box_begin(ui.layout, p_id("b"), sized(20, 10));
            boxel_box_end(ui.layout);
            boxel_box_end(ui.layout);
        });
        std::vector<boxel_box_t>& boxes = ui.layout.boxes;
        boxel_box_t* row = built_box(ui.layout, boxes, p_id("row"));
        const float row_before = row->least[0];
        built_box(ui.layout, boxes, p_id("a child"))->least[0] = 40;
        built_refit_widths(ui.layout, boxes, p_id("a"));
        EXPECT_EQ(built_box(ui.layout, boxes, p_id("a"))->least[0], 40);
        EXPECT_EQ(row->least[0], c.row_refit ? 2 + 40 + 3 + 20 + 2 : row_before);
        if (c.row_refit) {
            EXPECT_EQ(built_box(ui.layout, boxes, app_box_id())->least[0], 67);
        }
    }
}

TEST_F(Widgets, AWidthThatTheLayoutChangedAsksForAnotherFrame) {
    struct case_t {
        const char* what;
        float width;
        bool redraw;
    };
    const case_t cases[] = {{"same width", 50, false}, {"new width", 70, true}, {"settled again", 70, false}};
    auto box = [&](float width) {
        boxel_box_begin(ui.layout, p_id("measured"), sized(width, 10));
        boxel_box_end(ui.layout);
    };
    build([&] { box(50); });
    EXPECT_EQ(laid_out_width(ui, p_id("unknown")), 0);
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        frame_requests_reset();
        float answered = 0;
        build([&] {
            answered = laid_out_width(ui, p_id("measured"));
            box(c.width);
        });
        EXPECT_EQ(p_redraw_requested(), c.redraw);
        EXPECT_EQ(laid_out_width(ui, p_id("measured")), c.width);
        EXPECT_NE(answered, 0);
    }
}

}  // namespace widgets_test
