// Running a UI script: one step per frame at the start of the frame's input, the wait for a busy
// application, the run's own pointer, keys, clipboard and dialog answers, and the end of the run
// with its lines and exit codes. See script_run.h.
//
// Sections: 1 state, exits, log   2 the frame's step   3 running a step   4 the end of the run
// 5 what the rest of the kit asks of the run.
#include "vuzar/input/script_run.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "base/clock.h"
#include "base/message.h"
#include "base/utf8.h"
#include "vuzar/images/image.h"

namespace vuzar {

// ---- 1. State, exits, log ----------------------------------------------------------------------

script_state_t& script_run() {
    static script_state_t state;
    return state;
}

void script_exit(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}

void script_log(std::string_view line) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
    std::fflush(stderr);
}

void script_fail(int64_t line, std::string_view message) {
    script_log(base::message("vuzar script: line %: %", line, message));
    ++script_run().failures;
}

namespace {

// The modifier keys, by modifier bit.
struct modifier_key_t {
    uint8_t bit;
    uint32_t key;
};
constexpr modifier_key_t MODIFIER_KEYS[] = {
    {SCRIPT_SHIFT, KEY_SHIFT},
    {SCRIPT_CTRL, KEY_CTRL},
    {SCRIPT_ALT, KEY_ALT},
    {SCRIPT_CMD, KEY_META},
};

// The modifier slots: one per mouse button, one for the key being pressed.
constexpr size_t KEY_SLOT = 3;
size_t button_slot(int32_t button) {
    switch (button) {
        case KEY_MOUSE_RIGHT:
            return 1;
        case KEY_MOUSE_MIDDLE:
            return 2;
        default:
            return 0;
    }
}

// Seconds on the real clock since the first call; the busy wait is measured in real time.
double real_seconds() {
    static const int64_t start = base::monotonic_ns();
    return static_cast<double>(base::monotonic_ns() - start) / 1e9 + 1e-9;
}

// Held modifier keys show as down in the key-state table; no event is posted for them.
void apply_modifiers() {
    script_state_t& state = script_run();
    uint8_t wanted = 0;
    for (uint8_t slot : state.modifier_slots) wanted |= slot;
    uint8_t* keys = platform_key_states();
    for (const modifier_key_t& m : MODIFIER_KEYS) {
        uint8_t& key = keys[m.key];
        if ((wanted & m.bit) && !(key & KEY_STATE_DOWN)) {
            key |= KEY_STATE_DOWN | KEY_STATE_BEGAN;
        } else if (!(wanted & m.bit) && (key & KEY_STATE_DOWN)) {
            key = static_cast<uint8_t>((key & ~KEY_STATE_DOWN) | KEY_STATE_ENDED);
        }
    }
}

// A keyboard event with the modifiers as the key states hold them now.
platform_event_t keyboard_event(uint32_t key, bool pressed) {
    const uint8_t* keys = platform_key_states();
    platform_event_t event;
    event.kind = platform_event_kind_t::KEYBOARD;
    event.key = key;
    event.key_pressed = pressed;
    event.shift = (keys[KEY_SHIFT] & KEY_STATE_DOWN) != 0;
    event.ctrl = (keys[KEY_CTRL] & KEY_STATE_DOWN) != 0;
    event.alt = (keys[KEY_ALT] & KEY_STATE_DOWN) != 0;
    event.meta = (keys[KEY_META] & KEY_STATE_DOWN) != 0;
    return event;
}

void post_text(uint32_t character) {
    platform_event_t event;
    event.kind = platform_event_kind_t::TEXT;
    event.character = character;
    platform_add_event(event);
}

// One frame of a glide: eased in and out.
void glide_frame() {
    script_state_t& state = script_run();
    script_glide_t& g = state.glide;
    ++g.frame;
    float t = static_cast<float>(g.frame) / static_cast<float>(g.frames);
    float s = t * t * (3 - 2 * t);
    state.pointer_x = g.start_x + (g.end_x - g.start_x) * s;
    state.pointer_y = g.start_y + (g.end_y - g.start_y) * s;
}

// The next step that would be taken, skipping the failed command's; size when none is left.
int64_t next_step() {
    const script_state_t& state = script_run();
    int64_t k = state.next;
    int64_t count = static_cast<int64_t>(state.steps.size());
    while (k < count && state.steps[static_cast<size_t>(k)].command == state.failed_command) ++k;
    return k;
}

void run_step(const script_step_t& step);

}  // namespace

// ---- 2. The frame's step -----------------------------------------------------------------------

namespace {

bool app_idle() {
    return !script_run().app_busy && image_reads_outstanding() == 0;
}

// Whether step k goes on with the command of the step taken last.
bool continues_command(int64_t k) {
    const script_state_t& state = script_run();
    return state.last_taken >= 0 && k < static_cast<int64_t>(state.steps.size()) &&
           state.steps[static_cast<size_t>(state.last_taken)].command == state.steps[static_cast<size_t>(k)].command;
}

}  // namespace

bool script_hold_for_app() {
    script_state_t& state = script_run();
    int64_t k = next_step();
    if (k >= static_cast<int64_t>(state.steps.size()) || !state.started || state.holds_off || app_idle() ||
        continues_command(k)) {
        state.busy_since = 0;
        return false;
    }
    double now = real_seconds();
    if (state.busy_since == 0) state.busy_since = now;
    if (now - state.busy_since < state.busy_max) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return true;
    }
    script_fail(state.steps[static_cast<size_t>(k)].line,
                base::message("the app was still busy after % s; the run holds no more.", double(state.busy_max)));
    state.holds_off = true;
    state.busy_since = 0;
    return false;
}

void script_frame_begin(bool input_held) {
    script_state_t& state = script_run();
    // The run's key states replace whatever the platform holds; then the pump's per-frame reset.
    std::copy(state.keys.begin(), state.keys.end(), platform_key_states());
    platform_pump_begin();

    bool hold = input_held || script_hold_for_app();
    // The steps of one command never wait for a busy app, but its time does not pass for them
    // either: a run that a key's press started sees no time pass on the key's release.
    bool clock_stands = hold || (state.started && !state.holds_off && !app_idle() && continues_command(next_step()));
    if (!clock_stands) state.clock += 1.0 / 60.0;
    state.film_frame_due = !state.film_path.empty() && !hold;

    state.noting ^= 1;
    script_drawn_now().records.clear();
    script_drawn_now().names.clear();
    script_drawn_now().texts.clear();
    state.gestures.clear();
    state.screenshot.clear();
    state.labels.clear();  // the coming build records its own

    if (!state.started) {
        state.started = true;
    } else if (hold) {
        return;
    } else if (state.glide.frame < state.glide.frames) {
        glide_frame();
    } else {
        int64_t k = next_step();
        if (k >= static_cast<int64_t>(state.steps.size())) {
            state.next = k;
            script_finish("");
        } else {
            state.last_taken = k;
            state.next = k + 1;
            const script_step_t& step = state.steps[static_cast<size_t>(k)];
            state.clock += step.wait;
            run_step(step);
        }
    }
    std::copy(platform_key_states(), platform_key_states() + KEY_STATE_COUNT, state.keys.begin());
}

void script_move_mouse(float x, float y, bool smooth) {
    script_state_t& state = script_run();
    float d = std::hypot(x - state.pointer_x, y - state.pointer_y);
    if (!state.film_path.empty() && smooth && d >= 1) {
        double duration = std::clamp(static_cast<double>(d) / 1700.0, 0.35, 0.9);
        int64_t frames = std::max<int64_t>(1, static_cast<int64_t>(duration * 60 + 0.5));
        state.glide = {state.pointer_x, state.pointer_y, x, y, 0, frames};
        glide_frame();
        return;
    }
    state.pointer_x = x;
    state.pointer_y = y;
}

// ---- 3. Running a step -------------------------------------------------------------------------

namespace {

void run_step(const script_step_t& step) {
    script_state_t& state = script_run();
    using K = script_step_kind_t;
    switch (step.kind) {
        case K::NOTHING:
            break;
        case K::MOVE: {
            if (step.name.empty()) {
                script_move_mouse(step.x, step.y, step.smooth);
                break;
            }
            script_found_t found = script_find_control(step.name);
            if (!found.found) {
                // The rest of the command (a click's press and release) is skipped.
                script_fail(step.line, base::message("nothing drawn with id \"%\".", step.name));
                state.failed_command = step.command;
                break;
            }
            script_move_mouse(found.x, found.y, step.smooth);
            break;
        }
        case K::DOWN: {
            state.modifier_slots[button_slot(step.key)] |= step.modifiers;
            apply_modifiers();
            platform_add_event(keyboard_event(static_cast<uint32_t>(step.key), true));
            if (step.key == static_cast<int32_t>(KEY_MOUSE_LEFT)) state.last_left_press = state.clock;
            break;
        }
        case K::UP: {
            size_t slot = button_slot(step.key);
            if (step.modifiers != 0) {
                state.modifier_slots[slot] |= step.modifiers;
                apply_modifiers();
            }
            platform_add_event(keyboard_event(static_cast<uint32_t>(step.key), false));
            if (step.release_modifiers) {
                state.modifier_slots[slot] = 0;
                apply_modifiers();
            }
            break;
        }
        case K::KEY_DOWN: {
            state.modifier_slots[KEY_SLOT] = step.modifiers;
            apply_modifiers();
            bool shift = (platform_key_states()[KEY_SHIFT] & KEY_STATE_DOWN) != 0;
            script_key_t key = script_p_key(step.text, shift);
            state.steps[static_cast<size_t>(state.last_taken)].character = key.character;
            platform_event_t event = keyboard_event(static_cast<uint32_t>(step.key), true);
            event.repeat = step.repeat;
            platform_add_event(event);
            if (key.character != 0) post_text(static_cast<uint32_t>(key.character));
            break;
        }
        case K::KEY_UP:
            platform_add_event(keyboard_event(static_cast<uint32_t>(step.key), false));
            state.modifier_slots[KEY_SLOT] = 0;
            apply_modifiers();
            break;
        case K::TYPE:
            for (size_t at = 0; at < step.text.size();) {
                base::utf8_decoded_t c = base::utf8_decode(step.text, at);
                post_text(c.code);
                at += c.size;
            }
            break;
        case K::SCROLL: {
            gesture_t g;
            g.kind = GESTURE_SCROLL;
            g.x = state.pointer_x;
            g.y = state.pointer_y;
            g.dx = step.x;
            g.dy = step.y;
            g.time = state.clock;
            state.gestures.push_back(g);
            break;
        }
        case K::GESTURE: {
            gesture_t g = step.gesture;
            g.x = state.pointer_x;
            g.y = state.pointer_y;
            g.time = state.clock;
            state.gestures.push_back(g);
            break;
        }
        case K::SCREENSHOT:
            state.screenshot = step.text;
            break;
        case K::EXPECT:
            script_expect(step);
            break;
        case K::IDS:
            script_print_ids(step.line);
            break;
        case K::DIALOG_ANSWER:
            state.dialog_answer = step.text;
            state.answer_pending = true;
            break;
        case K::DRAG_FILES:
            script_move_mouse(step.x, step.y, false);
            platform_file_drag_at(step.x, step.y, step.paths);
            break;
        case K::DROP_FILES:
            script_move_mouse(step.x, step.y, false);
            platform_file_dropped_at(step.x, step.y);
            platform_add_drop(step.paths);
            break;
        case K::CLIPBOARD_HTML:
            state.clipboard_html = step.text;
            ++state.clipboard_changes;
            break;
        case K::WINDOW_FOCUS:
            state.window_focus_off = step.text == "off";
            break;
        case K::CONTROL:
            script_control(step);
            break;
    }
}

}  // namespace

// ---- 4. The end of the run ---------------------------------------------------------------------

void script_release_modifiers() {
    script_run().modifier_slots = {};
    apply_modifiers();
}

void script_finish(std::string_view prefix) {
    script_state_t& state = script_run();
    script_release_modifiers();
    if (!state.finished) script_end_film();
    // "%%" would be a literal percent sign in a message: the prefix goes in by hand.
    if (state.failures > 0) {
        script_log("vuzar script: " + std::string(prefix) +
                   base::message("% failure(s), % check(s) passed.", state.failures, state.checks_passed));
        script_exit(1);
    }
    if (!state.finished) {
        std::string done =
            "vuzar script: done, " + std::string(prefix) +
            base::message("% screenshot(s), % check(s) passed.\n", state.screenshots_written, state.checks_passed);
        std::fputs(done.c_str(), stdout);
        std::fflush(stdout);
    }
    state.finished = true;
}

void script_app_quit() {
    script_state_t& state = script_run();
    if (!state.running || state.finished) return;
    int64_t command = state.last_taken >= 0 ? state.steps[static_cast<size_t>(state.last_taken)].command : 0;
    int64_t never_ran = 0;
    int64_t first_line = 0;
    for (size_t k = static_cast<size_t>(state.next); k < state.steps.size(); ++k) {
        if (state.steps[k].command == command) continue;
        command = state.steps[k].command;
        if (never_ran == 0) first_line = state.steps[k].line;
        ++never_ran;
    }
    if (never_ran > 0) {
        script_fail(first_line, base::message("the app quit before this line: % command(s) never ran.", never_ran));
    }
    std::string prefix = state.last_taken >= 0 ? base::message("the app quit at line %, ",
                                                               state.steps[static_cast<size_t>(state.last_taken)].line)
                                               : std::string("the app quit before any line ran, ");
    script_finish(prefix);
}

// ---- 5. What the rest of the kit asks of the run -------------------------------------------------

void script_set_clipboard(std::string_view text) {
    script_state_t& state = script_run();
    state.clipboard = std::string(text);
    state.clipboard_html.clear();
    ++state.clipboard_changes;
}

script_answer_t script_dialog_answer() {
    script_state_t& state = script_run();
    if (!state.answer_pending) return {};
    state.answer_pending = false;
    script_answer_t answer{std::move(state.dialog_answer), false};
    state.dialog_answer.clear();
    answer.ok = !answer.path.empty();
    return answer;
}

bool script_wants_picture() {
    script_state_t& state = script_run();
    // The film ends with the run: a frame drawn after the end is no film frame.
    bool film_frame = state.film_frame_due && !state.finished;
    if (!state.running || (state.screenshot.empty() && !film_frame)) return false;
    state.picture.clear();
    return true;
}

}  // namespace vuzar
