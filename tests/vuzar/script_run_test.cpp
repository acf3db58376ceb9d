// UI script runs without a window: one step per frame with the run's clock, pointer, buttons,
// keys and modifiers; failed moves skipping their command; the busy hold; the end of the run
// with its lines and exit codes; and the notes and checks that steps read.
#include "vuzar/input/script_run.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "key_fixture.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"

using namespace vuzar;

namespace script_run_test {

// A fresh run of a script text; no step runs until the frames below.
void run(std::string_view text, bool film = false) {
    script_run() = script_state_t{};
    std::fill(platform_key_states(), platform_key_states() + KEY_STATE_COUNT, 0);
    script_state_t& state = script_run();
    state.running = true;
    if (film) state.film_path = "unused.mp4";
    ASSERT_EQ(script_parse_text("t.vuzar", text), 0);
}

// One frame's input; the things named in `drawn` are noted as drawn by this frame.
struct drawn_t {
    std::string_view name;
    rect_t rect;
};
void frame(std::initializer_list<drawn_t> drawn = {}) {
    script_frame_begin();
    for (const drawn_t& d : drawn) script_note_control(d.name, d.rect, {0, 0, 1000, 1000}, false, true);
}

bool down(uint32_t key) {
    return (platform_key_states()[key] & KEY_STATE_DOWN) != 0;
}

// This frame's keyboard events as "+168 s" (press of 168 with shift) and text events as "'a'".
std::string events() {
    std::string out;
    for (const platform_event_t& e : platform_pump_state().events) {
        if (!out.empty()) out += " ";
        if (e.kind == platform_event_kind_t::TEXT) {
            out += "'" + std::string(1, static_cast<char>(e.character)) + "'";
            continue;
        }
        if (e.kind == platform_event_kind_t::DROPPED_FILES) {
            out += "drop";
            continue;
        }
        out += (e.key_pressed ? "+" : "-") + std::to_string(e.key);
        if (e.shift || e.ctrl || e.alt || e.meta || e.repeat) out += " ";
        if (e.shift) out += "s";
        if (e.ctrl) out += "c";
        if (e.alt) out += "a";
        if (e.meta) out += "m";
        if (e.repeat) out += "r";
    }
    return out;
}

TEST(ScriptRun, AClickMovesOnTheSecondFrameAndPressesOnTheThird) {
    run("click 10 20\ndouble_click 30 40\n");
    const script_state_t& s = script_run();
    frame();
    EXPECT_EQ(events(), "");
    EXPECT_NEAR(s.clock, 1.0 / 60, 1e-12);
    frame();
    EXPECT_EQ(s.pointer_x, 10);
    EXPECT_EQ(s.pointer_y, 20);
    EXPECT_NEAR(s.clock, 2.0 / 60 + 0.4, 1e-12);  // the pause before the press
    EXPECT_EQ(events(), "");
    frame();
    EXPECT_EQ(events(), "+168");
    EXPECT_TRUE(down(KEY_MOUSE_LEFT));
    EXPECT_EQ(s.last_left_press, s.clock);
    frame();
    EXPECT_EQ(events(), "-168");
    EXPECT_FALSE(down(KEY_MOUSE_LEFT));

    // double_click: press, release, press, release on four frames, the presses 2/60 s apart.
    frame();
    std::vector<double> presses;
    std::string seen;
    for (int k = 0; k < 4; ++k) {
        frame();
        seen += events() + ";";
        if (events() == "+168") presses.push_back(s.clock);
    }
    EXPECT_EQ(seen, "+168;-168;+168;-168;");
    ASSERT_EQ(presses.size(), 2u);
    EXPECT_NEAR(presses[1] - presses[0], 2.0 / 60, 1e-12);
    EXPECT_FALSE(s.finished);
    testing::internal::CaptureStdout();
    frame();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "vuzar script: done, 0 screenshot(s), 0 check(s) passed.\n");
    EXPECT_TRUE(s.finished);
    testing::internal::CaptureStdout();
    frame();  // the frames after the end say nothing more
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(ScriptRun, ModifiersHoldForTheirButtonOrKeyAndShowInEveryEvent) {
    run("click 5 5 shift+ctrl\nkey Ctrl+Shift+Tab\nkey shift+a repeat\ndown 1 1 alt\nkey b\nup 1 1\n");
    frame();
    frame();  // move
    frame();
    EXPECT_EQ(events(), "+168 sc");
    EXPECT_TRUE(down(KEY_SHIFT));
    EXPECT_TRUE(down(KEY_CTRL));
    frame();
    EXPECT_EQ(events(), "-168 sc");  // let go after the release
    EXPECT_FALSE(down(KEY_SHIFT));
    EXPECT_FALSE(down(KEY_CTRL));
    frame();
    EXPECT_EQ(events(), "+9 sc");
    frame();
    EXPECT_EQ(events(), "-9 sc");
    EXPECT_FALSE(down(KEY_CTRL));
    frame();
    EXPECT_EQ(events(), "+65 s 'A'");  // shift types the capital
    frame();
    EXPECT_EQ(events(), "+65 sr 'A'");
    frame();
    EXPECT_EQ(events(), "-65 s");
    frame();  // move
    frame();
    EXPECT_EQ(events(), "+168 a");
    frame();
    EXPECT_EQ(events(), "+66 a 'b'");  // the button's alt is still held
    frame();
    EXPECT_EQ(events(), "-66 a");
    EXPECT_TRUE(down(KEY_ALT));
    frame();  // move
    frame();
    EXPECT_EQ(events(), "-168 a");  // alt goes after the release
    EXPECT_FALSE(down(KEY_ALT));
}

TEST(ScriptRun, AMoveToAnUndrawnNameFailsOnceAndSkipsItsCommand) {
    run("click id nowhere\nclick id ok\n");
    testing::internal::CaptureStderr();
    frame({{"ok", {100, 50, 20, 10}}});
    frame({{"ok", {100, 50, 20, 10}}});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "vuzar script: line 1: nothing drawn with id \"nowhere\".\n");
    EXPECT_EQ(script_run().failures, 1);
    frame({{"ok", {100, 50, 20, 10}}});  // the next line's move, to the middle of ok
    EXPECT_EQ(events(), "");
    EXPECT_EQ(script_run().pointer_x, 110);
    EXPECT_EQ(script_run().pointer_y, 55);
    frame();
    EXPECT_EQ(events(), "+168");
}

TEST(ScriptRun, ABusyAppHoldsTheNextCommandUntilBusyMaxThenNeverAgain) {
    run("busy_max 0.05\nwait 0\nwait 0\nwait 0\n");
    script_state_t& s = script_run();
    s.app_busy = true;
    frame();  // the first frame takes no step and never holds
    testing::internal::CaptureStderr();
    int held = 0;
    while (s.last_taken < 0) {
        double clock = s.clock;
        frame();
        if (s.last_taken < 0) {
            EXPECT_EQ(s.clock, clock);  // holding keeps the clock still
            ++held;
        }
    }
    EXPECT_GT(held, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "vuzar script: line 2: the app was still busy after 0.05 s; the run holds no more.\n");
    frame();
    EXPECT_EQ(s.last_taken, 1);  // never waits again
    s.holds_off = false;
    s.app_busy = false;
    frame();
    EXPECT_EQ(s.last_taken, 2);  // an idle app never holds
}

TEST(ScriptRun, ACommandsLaterStepsNeverWaitButTheClockStandsWhileTheAppIsBusy) {
    // A key press that starts work: the release goes on at once, on a clock that stands still,
    // so work measured on the run's clock takes no time until the app is idle again.
    run("key ctrl+enter\nwait 0\n");
    script_state_t& s = script_run();
    frame();
    frame();
    EXPECT_EQ(s.last_taken, 0);  // the press
    double pressed_at = s.clock;
    s.app_busy = true;
    frame();
    EXPECT_EQ(s.last_taken, 1);  // the release, not held
    EXPECT_EQ(events(), "-13 c");
    EXPECT_EQ(s.clock, pressed_at);
    frame();
    frame();
    EXPECT_EQ(s.last_taken, 1);  // the next command waits
    EXPECT_EQ(s.clock, pressed_at);
    s.app_busy = false;
    frame();
    EXPECT_EQ(s.last_taken, 2);
    EXPECT_NEAR(s.clock, pressed_at + 1.0 / 60, 1e-12);
}

TEST(ScriptRun, FilmGlidesEaseThePointerOverFrames) {
    run("move 850 0\nmove 851 0\n", true);
    const script_state_t& s = script_run();
    frame();
    frame();  // 850 px: 0.5 s, 30 frames; the first is taken at once
    EXPECT_EQ(s.glide.frames, 30);
    EXPECT_FLOAT_EQ(s.pointer_x, 850 * (1.0f / 30) * (1.0f / 30) * (3 - 2.0f / 30));
    for (int k = 2; k <= 30; ++k) frame();
    EXPECT_EQ(s.pointer_x, 850);
    EXPECT_EQ(s.last_taken, 0);
    frame();  // one pixel: still a glide of the shortest length
    EXPECT_EQ(s.glide.frames, 21);
}

TEST(ScriptRun, PicturesAreWantedForScreenshotsAndFilmFramesUntilTheEnd) {
    run("screenshot one\n");
    frame();
    EXPECT_FALSE(script_wants_picture());
    frame();
    EXPECT_TRUE(script_wants_picture());
    testing::internal::CaptureStdout();
    frame();
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(script_wants_picture());
    run("", true);
    frame();
    EXPECT_TRUE(script_wants_picture());  // every film frame, the first one too
    testing::internal::CaptureStdout();
    frame();
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(script_run().finished);
    EXPECT_FALSE(script_wants_picture());  // the film ended with the run
}

TEST(ScriptRun, DialogAnswersClipboardFocusDropsAndGestures) {
    run("dialog_answer \"/tmp/a b.sql\"\ndialog_answer \"\"\nclipboard_html \"<i>\"\nwindow_focus off\n"
        "drop_files 7 8 a \"b c\"\nscroll 0 -48\ngesture pinch 0.5 began\n");
    script_state_t& s = script_run();
    EXPECT_FALSE(script_dialog_answer().ok);  // nothing pending: cancelled
    frame();
    frame();
    script_answer_t answer = script_dialog_answer();
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.path, "/tmp/a b.sql");
    EXPECT_FALSE(script_dialog_answer().ok);  // taken once
    frame();
    EXPECT_FALSE(script_dialog_answer().ok);  // an empty answer cancels
    script_set_clipboard("copied");
    frame();
    EXPECT_EQ(s.clipboard, "copied");
    EXPECT_EQ(s.clipboard_html, "<i>");
    EXPECT_EQ(s.clipboard_changes, 2);
    frame();
    EXPECT_TRUE(s.window_focus_off);
    frame();
    EXPECT_EQ(events(), "drop");
    EXPECT_EQ(platform_dropped_files(), (std::vector<std::vector<std::string>>{{"a", "b c"}}));
    EXPECT_EQ(s.pointer_x, 7);
    frame();
    ASSERT_EQ(s.gestures.size(), 1u);
    EXPECT_EQ(s.gestures[0].dy, -48);
    EXPECT_EQ(s.gestures[0].x, 7);
    EXPECT_EQ(s.gestures[0].time, s.clock);
    frame();
    ASSERT_EQ(s.gestures.size(), 1u);
    EXPECT_EQ(s.gestures[0].kind, GESTURE_PINCH);
    EXPECT_EQ(s.gestures[0].amount, 0.5f);
    EXPECT_EQ(s.gestures[0].phase, GESTURE_BEGAN);
}

// A control line asks the process that started the run and waits for its answer: "ok" passes
// once the thing is done, another answer fails the line with it, and so do no answer within
// busy_max and a run started without a control socket.
TEST(ScriptRun, AControlLineWaitsForTheStartersAnswer) {
    run("busy_max 0.2\ncontrol \"stop\"\ncontrol \"fly\"\ncontrol \"hang\"\n");
    script_state_t& s = script_run();
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    s.control_fd = fds[0];
    std::vector<std::string> asked;
    std::atomic<bool> stopped{false};
    std::thread starter([&] {
        std::string pending;
        char buffer[64];
        for (ssize_t n; (n = recv(fds[1], buffer, sizeof buffer, 0)) > 0;) {
            pending.append(buffer, static_cast<size_t>(n));
            for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
                asked.push_back(pending.substr(0, end));
                if (asked.back() == "stop") stopped = true;
                const char* answer = asked.back() == "stop" ? "ok\n" : asked.back() == "fly" ? "can't fly\n" : "";
                (void)!send(fds[1], answer, std::strlen(answer), MSG_NOSIGNAL);
            }
        }
    });
    testing::internal::CaptureStderr();
    frame();
    frame();
    EXPECT_TRUE(stopped) << "the step went on before the starter was done";
    EXPECT_EQ(s.failures, 0);
    frame();
    frame();  // gives up after busy_max
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "vuzar script: line 3: the controller did not do \"fly\": can't fly\n"
              "vuzar script: line 4: the controller did not do \"hang\": no answer within 0.2 s.\n");
    EXPECT_EQ(s.failures, 2);
    shutdown(fds[0], SHUT_RDWR);
    starter.join();
    close(fds[0]), close(fds[1]);
    EXPECT_EQ(asked, (std::vector<std::string>{"stop", "fly", "hang"}));

    run("control \"stop\"\n");
    testing::internal::CaptureStderr();
    frame();
    frame();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "vuzar script: line 1: no controller: the run was started without VUZAR_CONTROL_FD.\n");
}

TEST(ScriptRun, AFailedRunEndsWithItsCountsAndExitCodeOne) {
    run("expect focus \"a\"\nexpect focus \"\"\nexpect layer \"x\"\nexpect popup \"\"\nexpect clipboard \"\"\n");
    auto whole_run = [] {
        for (int k = 0; k < 10; ++k) frame();
    };
    EXPECT_EXIT(whole_run(), testing::ExitedWithCode(1),
                "^" +
                    key_test::literal("vuzar script: line 1: expected focus \"a\", got \"\".\n"
                                      "vuzar script: line 3: expected layer \"x\", got \"\".\n"
                                      "vuzar script: 2 failure(s), 3 check(s) passed.\n") +
                    "$");
}

TEST(ScriptRun, TheAppQuittingEarlyFailsForTheCommandsLeft) {
    const char* text = "wait 0\n\nclick 1 1\nwait 0\n# c\nwait 0\nwait 0\n";
    run(text);
    auto quit_after = [](int frames) {
        for (int k = 0; k < frames; ++k) frame();
        script_app_quit();
    };
    // Frames: 1 none, 2 line 1, 3-5 line 3 (move, down, up), 6 line 4; lines 6 and 7 never run.
    EXPECT_EXIT(quit_after(6), testing::ExitedWithCode(1),
                "^" +
                    key_test::literal("vuzar script: line 6: the app quit before this line: 2 command(s) never "
                                      "ran.\nvuzar script: the app quit at line 4, 1 failure(s), 0 check(s) "
                                      "passed.\n") +
                    "$");
    // In the middle of a click, the click's own remaining steps are no command left.
    run(text);
    EXPECT_EXIT(quit_after(4), testing::ExitedWithCode(1),
                "^" +
                    key_test::literal("vuzar script: line 4: the app quit before this line: 3 command(s) never "
                                      "ran.\nvuzar script: the app quit at line 3, 1 failure(s), 0 check(s) "
                                      "passed.\n") +
                    "$");
    run(text);
    testing::internal::CaptureStdout();
    for (int k = 0; k < 9; ++k) frame();  // the end
    script_app_quit();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "vuzar script: done, 0 screenshot(s), 0 check(s) passed.\n");
    run("");
    testing::internal::CaptureStdout();
    script_app_quit();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "vuzar script: done, the app quit before any line ran, 0 screenshot(s), 0 check(s) passed.\n");
}

// ---- Notes and checks ---------------------------------------------------------------------------

TEST(ScriptNotes, ClippedThingsShowTheirVisiblePartAndLookupsFindTheLatest) {
    run("");
    script_note_control("half", {90.4f, 10, 20, 10}, {0, 0, 100, 100}, true, false);
    script_note_control("gone", {200, 10, 20, 10}, {0, 0, 100, 100}, false, true);
    script_note_text("ok", {0, 0, 10, 10}, {0, 0, 100, 100}, "label");
    script_note_control("ok", {40, 40, 10, 10}, {0, 0, 100, 100}, false, true);
    script_frame_begin();  // the notes become the last frame's
    const script_drawn_list_t& last = script_drawn_last();
    ASSERT_EQ(last.records.size(), 3u);
    const script_drawn_t& half = last.records[0];
    EXPECT_EQ(half.x, 90);  // snapped to whole pixels, then cut by the clip
    EXPECT_EQ(half.w, 10);
    EXPECT_FALSE(half.whole);
    EXPECT_TRUE(last.records[1].is_text);
    EXPECT_TRUE(last.records[2].whole);
    script_found_t found = script_find_control("ok");
    EXPECT_TRUE(found.found);
    EXPECT_EQ(found.x, 45);
    EXPECT_EQ(found.y, 45);
    EXPECT_FALSE(script_find_control("gone").found);
    EXPECT_TRUE(script_drawn_now().records.empty());

    testing::internal::CaptureStdout();
    script_print_ids(12);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "vuzar script: line 12: ids drawn last frame:\n    95 15 \"half\"\n    5 5 \"ok\"\n    45 45 \"ok\"\n");
}

TEST(ScriptNotes, EveryCheckPassesOrSaysWhy) {
    run("");
    script_state_t& s = script_run();
    script_note_control("sel", {0, 0, 10, 10}, {0, 0, 100, 100}, true, true);
    script_note_control("grey", {0, 0, 10, 10}, {0, 0, 100, 100}, false, false);
    script_note_control("cut", {95, 0, 10, 8}, {0, 0, 100, 100}, false, true);
    script_note_text("chip", {0, 20, 10, 10}, {0, 0, 100, 100}, "3");
    script_set_checked_state("sel", "", "layer", "Saved");
    s.least_width = 900;
    s.least_height = 600;
    script_frame_begin();

    struct case_t {
        std::string_view line;
        std::string_view failure;  // empty: passes
    };
    const case_t cases[] = {
        {"expect focus sel", ""},
        {"expect focus other", "expected focus \"other\", got \"sel\"."},
        {"expect popup \"\"", ""},
        {"expect layer layer", ""},
        {"expect toast Saved", ""},
        {"expect revealed \"\"", ""},
        {"expect opened x", "expected opened \"x\", got \"\"."},
        {"expect on sel", ""},
        {"expect off sel", "expected \"sel\" off, it is on."},
        {"expect enabled grey", "expected \"grey\" enabled, it is disabled."},
        {"expect disabled grey", ""},
        {"expect on chip", "\"chip\" is a tag's or label's text, not a control."},
        {"expect on nothing", "nothing drawn with id \"nothing\"."},
        {"expect whole sel", ""},
        {"expect whole cut", "\"cut\" is cut: 5 by 8 of it shows."},
        {"expect text chip 3", ""},
        {"expect text chip 4", "expected \"chip\" to read \"4\", it reads \"3\"."},
        {"expect text sel 3", "\"sel\" has no text: it is a control or a gesture box, not a tag or a label."},
        {"expect text none 3", "nothing drawn with id \"none\"."},
        {"expect least_at_most 900 600", ""},
        {"expect least_at_most 899.5 600", "expected the least size at most 899.5 by 600, it is 900 by 600."},
    };
    for (const case_t& c : cases) {
        s.steps.clear();
        ASSERT_EQ(script_parse_line(script_tokens(c.line).tokens), "") << c.line;
        int64_t passed = s.checks_passed;
        testing::internal::CaptureStderr();
        script_expect(s.steps.back());
        std::string logged = testing::internal::GetCapturedStderr();
        if (c.failure.empty()) {
            EXPECT_EQ(logged, "") << c.line;
            EXPECT_EQ(s.checks_passed, passed + 1) << c.line;
        } else {
            EXPECT_EQ(logged, "vuzar script: line 0: " + std::string(c.failure) + "\n") << c.line;
            EXPECT_EQ(s.checks_passed, passed) << c.line;
        }
    }
}

TEST(ScriptNotes, TheFrameEndNotesControlsGestureBoxesFocusAndLayers) {
    run("");
    ui_t ui;
    control_t named;
    named.id = 7;
    named.script_name = "run";
    named.rect = {10, 10, 20, 20};
    named.clip = {0, 0, 100, 100};
    named.selected = true;
    control_t unnamed;
    unnamed.id = 12345;
    unnamed.rect = {40, 40, 10, 10};
    unnamed.clip = {0, 0, 100, 100};
    ui.input.controls = {named, unnamed};
    ui.input.focus_id = 12345;
    gesture_box_t box;
    box.script_name = "run";
    box.rect = {0, 0, 5, 5};
    box.clip = {0, 0, 100, 100};
    ui.gesture_boxes = {box};
    ui.input.layers.push_back(layer_t{.id = 9, .popup = true});
    ui.least_width = 300;
    ui.least_height = 200;
    // Labelled texts: noted in their laid-out box unless the box lies wholly beside its clip.
    boxel_box_t shown_box, beside_box;
    shown_box.position = {60, 70};
    shown_box.final_size = {30, 12};
    shown_box.clip = {0, 0, 100, 100};
    beside_box.position = {100, 0};
    beside_box.final_size = {30, 12};
    beside_box.clip = {0, 0, 100, 100};
    ui.layout.boxes = {boxel_box_t{}, shown_box, beside_box};
    script_label(1, "chip", "3 rows", nullptr, text_overflow_t::CLIP);
    script_label(2, "beside", "x", nullptr, text_overflow_t::CLIP);
    script_frame_end(ui, false);
    script_frame_begin();
    const script_state_t& s = script_run();
    EXPECT_EQ(s.focus, "12345");  // a control without a name goes by its id
    EXPECT_EQ(s.popup, "popup");
    EXPECT_EQ(s.layer, "layer");
    EXPECT_EQ(s.least_width, 300 / (platform_window().display_scale * ui_zoom()));
    const script_drawn_list_t& last = script_drawn_last();
    ASSERT_EQ(last.records.size(), 4u);
    EXPECT_TRUE(last.records[0].is_text);
    EXPECT_EQ(last.texts, "3 rows");
    EXPECT_EQ(script_find_control("chip").x, 75);
    EXPECT_EQ(script_find_control("run").x, 2.5f);  // the gesture box, noted last, wins
    EXPECT_TRUE(script_run().labels.empty());
    // A label named like a control noted after it is warned about, once per run.
    script_label(1, "run", "3 rows", nullptr, text_overflow_t::CLIP);
    testing::internal::CaptureStderr();
    script_frame_end(ui, false);
    script_frame_begin();
    script_label(1, "run", "3 rows", nullptr, text_overflow_t::CLIP);
    script_frame_end(ui, false);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "vuzar: the script name \"run\" is on a tag's or label's text and on something else this frame; give "
              "each its own.\n");
}

}  // namespace script_run_test
