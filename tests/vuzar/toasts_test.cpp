// Toasts on a fake clock: how long they stay, which replace which, hover and focus keeping them,
// the focus handed back, Escape, closing by key or action, and the misuse sentences.
#include <gtest/gtest.h>

#include "kit_frames.h"
#include "support/fatal_sentence.h"
#include "vuzar/input/script_run.h"
#include "vuzar/widgets/plain_dialogs.h"
#include "vuzar/widgets/toast.h"

using namespace vuzar;

namespace toasts_test {

// Frames whose UI clock is the script's, set to the frames' own time.
struct ToastFrames : kit_test::kit_frames_t {
    ToastFrames() {
        script_run().running = true;
        script_run().clock = now;
    }
    ~ToastFrames() { script_run().running = false; }
    void at(double t) {
        script_run().clock = t;
        frame(t - now);
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const toast_t& t : ui.toasts) out.push_back(t.text);
        return out;
    }
};

const toast_action_t UNDO[] = {{"Undo", p_id("undo")}};

TEST(Toasts, TimeByKindAndLength) {
    const std::string twelve = "one two three four five six seven eight nine ten eleven twelve";
    struct {
        std::string text;
        double time;
        bool flagged;
        bool action;
        double want;
    } cases[] = {
        {"Saved", 0, false, false, 4},
        {"Saved", 0, false, true, 8},
        {"Lost", 0, true, false, 10},
        {twelve, 0, true, false, 10},
        {twelve + " thirteen", 0, true, false, 10.3},
        {twelve + " a b c d e f g h", 0, false, false, 6.4},
        {"   \t\n ", 0, false, false, 4},
        {"", 0, true, true, 10},
        {twelve + "\x01x y", 0, false, false, 4.3},  // a control byte joins its word
        {"Saved", 2.5, true, false, 2.5},
    };
    for (const auto& c : cases) {
        ToastFrames f;
        toast(f.ui, c.text,
              {.time = c.time,
               .actions = c.action ? std::span(UNDO) : std::span<const toast_action_t>(),
               .flagged = c.flagged});
        ASSERT_EQ(f.ui.toasts.size(), 1u);
        EXPECT_NEAR(f.ui.toasts[0].time, c.want, 1e-9) << c.text;
        EXPECT_NEAR(f.ui.toasts[0].expires, f.now + c.want, 1e-9) << c.text;
    }
}

TEST(Toasts, WhichToastsANewOneReplaces) {
    struct shown_t {
        const char* text;
        bool flagged;
        bool action;
        id_t key;
    };
    struct {
        const char* what;
        std::vector<shown_t> shown;
        std::vector<std::string> left;
        std::vector<uint32_t> numbers;
    } cases[] = {
        {"same text: one toast, the first number, newest place",
         {{"A", true, false, 0}, {"B", true, false, 0}, {"A", true, false, 0}},
         {"B", "A"},
         {2, 1}},
        {"plain replaces plain", {{"A", false, false, 0}, {"B", false, false, 0}}, {"B"}, {2}},
        {"plain keeps sticky",
         {{"A", true, false, 0}, {"B", false, true, 0}, {"C", false, false, 0}},
         {"A", "B", "C"},
         {1, 2, 3}},
        {"sticky keeps plain", {{"A", false, false, 0}, {"B", true, false, 0}}, {"A", "B"}, {1, 2}},
        {"same key, new text",
         {{"A", true, false, 9}, {"B", true, false, 0}, {"A2", true, false, 9}},
         {"B", "A2"},
         {2, 1}},
        {"text and key taken from two: the oldest number",
         {{"A", true, false, 0}, {"B", true, false, 9}, {"A", true, false, 9}},
         {"A"},
         {1}},
    };
    for (const auto& c : cases) {
        ToastFrames f;
        for (const shown_t& s : c.shown) {
            toast(f.ui, s.text,
                  {.actions = s.action ? std::span(UNDO) : std::span<const toast_action_t>(),
                   .flagged = s.flagged,
                   .key = s.key});
        }
        EXPECT_EQ(f.texts(), c.left) << c.what;
        std::vector<uint32_t> numbers;
        for (const toast_t& t : f.ui.toasts) numbers.push_back(t.id);
        EXPECT_EQ(numbers, c.numbers) << c.what;
    }
}

TEST(Toasts, GoWhenTheirTimeIsUpUnlessHoveredOrFocused) {
    ToastFrames f;
    const double start = f.now;
    toast(f.ui, "Plain");
    toast(f.ui, "Flagged", {.flagged = true});
    f.at(start + 0.1);
    EXPECT_NEAR(p_wake_deadline(), start + 4, 1e-9);
    const boxel_id_entry_t* column = boxel_id_find(f.ui.layout.ids, p_toast_column_id());
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(boxel_p_box(f.ui.layout, p_toast_column_id())->float_config.z, TOAST_COLUMN_Z);
    const rect_t r = column->rect;
    f.mouse = {r.x + 5, r.y + 5};  // over the column: every clock restarts each frame
    f.at(start + 1);
    f.at(start + 20);
    EXPECT_EQ(f.texts(), (std::vector<std::string>{"Plain", "Flagged"}));
    f.mouse = {600, 20};  // away: the clocks run from the last hovered frame
    f.at(start + 23.9);
    EXPECT_EQ(f.ui.toasts.size(), 2u);
    f.at(start + 24.1);
    EXPECT_EQ(f.texts(), (std::vector<std::string>{"Flagged"}));
    // The focus on a toast's close button keeps it.
    focus(f.ui, p_toast_close_id(f.ui.toasts[0].id), true);
    f.at(start + 60);
    EXPECT_EQ(f.ui.toasts.size(), 1u);
    focus(f.ui, 0, false);
    f.at(start + 69);
    EXPECT_EQ(f.ui.toasts.size(), 1u);
    f.at(start + 70.6);
    EXPECT_TRUE(f.ui.toasts.empty());
    EXPECT_EQ(f.ui.toast_scroll.position[1], 0);
}

TEST(Toasts, TheFocusGoesBackOnlyWhileItHasNotMoved) {
    for (bool moved : {false, true}) {
        ToastFrames f;
        const id_t field = p_id("field");
        f.body = [&] {
            box_begin(f.ui, field);
            mouse_box_options_t o;
            o.buttons = BUTTON_LEFT;
            o.focusable = true;
            build_control(f.ui, mouse_box_control(field, 0, o));
            box_end(f.ui);
        };
        f.frame();
        focus(f.ui, field, true);
        toast(f.ui, "Disk full", {.flagged = true});
        f.frame();
        f.frame();
        const id_t close = p_toast_close_id(f.ui.toasts[0].id);
        focus(f.ui, close, true);
        f.frame();
        toast_forget(f.ui, 0);
        if (moved) focus(f.ui, p_id("elsewhere"), true);
        f.frame();
        EXPECT_EQ(f.ui.input.focus_id, moved ? 0u : field) << moved;  // "elsewhere" was never built
    }
}

TEST(Toasts, EscapeClosesTheNewestStickyToastOnlyWithNoLayerOpen) {
    ToastFrames f;
    f.frame();
    toast(f.ui, "Flagged", {.flagged = true});
    toast(f.ui, "With action", {.actions = UNDO});
    toast(f.ui, "Plain");
    f.frame();
    layer_open(f.ui, p_id("menu"));
    EXPECT_FALSE(toast_escape(f.ui));
    layer_close(f.ui);
    f.key(KEY_ESCAPE);
    f.frame();
    EXPECT_EQ(f.texts(), (std::vector<std::string>{"Flagged", "Plain"}));
    // With the focus elsewhere, only a toast holding it answers.
    focus(f.ui, p_id("elsewhere"), true);
    EXPECT_FALSE(toast_escape(f.ui));
    focus(f.ui, p_toast_close_id(f.ui.toasts[0].id), true);
    EXPECT_TRUE(toast_escape(f.ui));
    EXPECT_EQ(f.texts(), (std::vector<std::string>{"Plain"}));
    focus(f.ui, 0, false);
    EXPECT_FALSE(toast_escape(f.ui));
}

TEST(Toasts, AClickOnAnActionReportsAndCloses) {
    ToastFrames f;
    f.frame();
    toast(f.ui, "Row deleted", {.actions = UNDO});
    f.frame();
    f.frame();
    const control_t* undo = p_control(f.ui.input, p_id("undo"));
    ASSERT_NE(undo, nullptr);
    f.click(undo->rect.x + 3, undo->rect.y + 3);
    EXPECT_TRUE(f.ui.toasts.empty());
}

TEST(Toasts, ClosingByKeyOrActionId) {
    ToastFrames f;
    toast(f.ui, "A", {.flagged = true, .key = 5});
    toast(f.ui, "B", {.actions = UNDO});
    toast(f.ui, "C", {.flagged = true, .key = 5 + 1});
    toast_close(f.ui, 0);
    EXPECT_EQ(f.ui.toasts.size(), 3u);
    toast_close(f.ui, p_id("undo"));
    toast_close(f.ui, 5);
    EXPECT_EQ(f.texts(), (std::vector<std::string>{"C"}));
}

TEST(Toasts, MisuseStopsWithItsSentence) {
    struct {
        const char* sentence;
        void (*run)(ui_t& ui);
    } misuses[] = {
        {"A toast's action needs a label and an id to report its click under",
         [](ui_t& ui) {
             const toast_action_t unnamed[] = {{"", p_id("x")}};
             toast(ui, "text", {.actions = unnamed});
         }},
        {"A toast's action needs a label and an id to report its click under",
         [](ui_t& ui) {
             const toast_action_t no_id[] = {{"Undo", 0}};
             toast(ui, "text", {.actions = no_id});
         }},
        {"A toast's time is 0, its kind's and its length's, or more",
         [](ui_t& ui) { toast(ui, "text", {.time = -1}); }},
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
