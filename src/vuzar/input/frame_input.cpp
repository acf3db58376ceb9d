// Frame input: the wait, the snapshot, stamping the pump's events, lining the key and button
// states up with the platform, and the passes that route each event; see frame_input.h.
//
// Index: the frame (frame_input, window_focus_sync, frame_input_snapshot) - stamping and
// syncing (events_stamp, sync_keys, sync_buttons) - the passes (input_begin, input_route_event,
// input_event, input_finish, input_end). UI thread only.
#include "vuzar/input/frame_input.h"

#include <algorithm>
#include <cstdio>

#include "base/arena.h"
#include "base/reused_vector.h"
#include "vuzar/images/image.h"
#include "vuzar/input/script_run.h"
#include "vuzar/text/font.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"

namespace vuzar {

namespace {

constexpr uint8_t KEY_STATE_PRESSED = KEY_STATE_DOWN | KEY_STATE_BEGAN;  // what frame input writes for a press
constexpr double STALE_GRACE = 0.1;  // a button the platform no longer holds keeps its press this long

struct button_slot_t {
    uint32_t key;
    uint8_t bit;
    int32_t slot;
};
constexpr button_slot_t BUTTON_SLOTS[] = {
    {KEY_MOUSE_LEFT, BUTTON_LEFT, 0},
    {KEY_MOUSE_RIGHT, BUTTON_RIGHT, 1},
    {KEY_MOUSE_MIDDLE, BUTTON_MIDDLE, 2},
};

// A press is in progress and the platform holds none of its buttons any more.
bool press_all_stale(const input_t& input) {
    return input.press_buttons != 0 && (input.press_buttons & ~input.buttons_stale) == 0;
}

void sync_keys(ui_t& ui, const std::vector<platform_event_t>& events, const std::vector<uint32_t>& keys_down) {
    uint8_t* states = platform_key_states();
    for (uint32_t key = 0; key < KEY_MOUSE_LEFT; ++key) {
        if (!(states[key] & KEY_STATE_DOWN)) continue;
        if (std::find(keys_down.begin(), keys_down.end(), key) != keys_down.end()) continue;
        bool seen = std::any_of(events.begin(), events.end(), [key](const platform_event_t& e) {
            return e.kind == platform_event_kind_t::KEYBOARD && e.key == key;
        });
        if (seen) continue;
        // Released while the window was not looking.
        states[key] = 0;
        uint8_t bit = key == KEY_ALT     ? MODIFIER_ALT
                      : key == KEY_CTRL  ? MODIFIER_CTRL
                      : key == KEY_SHIFT ? MODIFIER_SHIFT
                      : key == KEY_META  ? MODIFIER_CMD
                                         : 0;
        ui.input.modifiers &= static_cast<uint8_t>(~bit);
    }
}

void sync_buttons(ui_t& ui, const button_slot_t& b, const std::vector<platform_event_t>& events, bool platform_holds,
                  double now) {
    input_t& input = ui.input;
    uint8_t& state = platform_key_states()[b.key];
    bool down = (state & KEY_STATE_DOWN) != 0;
    uint8_t clear = static_cast<uint8_t>(~b.bit);
    if (!(down && platform_holds)) input.buttons_held &= clear;
    bool seen = std::any_of(events.begin(), events.end(), [&](const platform_event_t& e) {
        return e.kind == platform_event_kind_t::KEYBOARD && e.key == b.key;
    });
    if (platform_holds || seen || !down) input.buttons_stale &= clear;
    if (down) {
        if (platform_holds) return;
        if (seen) {
            input.buttons_stale |= b.bit;
            input.stale_since[b.slot] = now;
        } else if (!(input.press_buttons & b.bit)) {
            input.buttons_stale &= clear;
        } else if ((input.buttons_stale & b.bit) && now - input.stale_since[b.slot] < STALE_GRACE) {
            // still within its grace
        } else if (input.buttons_stale & b.bit) {
            input.buttons_stale &= clear;
            state = KEY_STATE_ENDED;
            press_cancel(ui, b.bit);
        } else {
            input.buttons_stale |= b.bit;
            input.stale_since[b.slot] = now;
        }
    } else if (!seen) {
        press_cancel(ui, b.bit);
    }
}

// Marks the current key event taken: a pending sequence is dropped and the event counts as ran.
void mark_taken(ui_t& ui) {
    ui.key_table.pending = {};
    int64_t current = ui.key_table.current_key_event;
    if (current >= 0 && current < static_cast<int64_t>(ui.key_events.size())) {
        key_event_t& entry = ui.key_events[static_cast<size_t>(current)];
        entry.ran = true;
        entry.command = {};
    }
}

// A typing box's key named a command row for the application to run, and the application ran
// none of the frame's: said once per run, with the box's script name (or its id).
void warn_unrun_key_row(ui_t& ui) {
    if (ui.key_row_warned || ui.key_row_ran) return;
    for (const key_event_t& entry : ui.key_events) {
        if (entry.ran || entry.command.empty()) continue;
        const control_t* target = p_control(ui.input, entry.target);
        std::string name = target && !target->script_name.empty() ? target->script_name : std::to_string(entry.target);
        std::fprintf(stderr,
                     "vuzar: a key at typing box %s named the row \"%.*s\" on its key_events entry for the app to "
                     "run, and the app ran none of the batch's: add key_event_run_command(u,k) to the loop that "
                     "reads the box's keys.\n",
                     name.c_str(), static_cast<int>(entry.command.size()), entry.command.data());
        ui.key_row_warned = true;
        return;
    }
}

// What routing an event did that changes where the frame's later events go or what they do:
// the focus or a layer moved, or its effect is left to the end of the input (a queued command, a
// menu bar title asked for) or to the build (a report, a key naming a command for the
// application). Routing the later events now would send them where the focus was before.
struct route_marks_t {
    id_t focus = 0;
    uint64_t layer_changes = 0;
    size_t queue = 0, reports = 0, key_events = 0, drops = 0;

    explicit route_marks_t(const ui_t& ui)
        : focus(ui.input.focus_id),
          layer_changes(ui.input.layer_changes),
          queue(ui.commands.queue.size()),
          reports(ui.input.reports.size()),
          key_events(ui.key_events.size()),
          drops(ui.input.dropped_files.size()) {}

    bool moved(const ui_t& ui) const {
        if (ui.hold_rest || ui.input.focus_id != focus || ui.input.layer_changes != layer_changes ||
            ui.commands.queue.size() != queue) {
            return true;
        }
        const std::vector<report_t>& made = ui.input.reports;
        for (size_t j = reports; j < made.size(); ++j)
            if (made[j].code != report_code::FOCUS_LOST) return true;
        for (size_t j = key_events; j < ui.key_events.size(); ++j)
            if (!ui.key_events[j].ran && !ui.key_events[j].command.empty()) return true;
        return false;
    }
    // The event moved what the next build shows (a wheel turn that reached a scroll area or a
    // gesture box) or left the build something to open (a drop of files).
    bool shown_next(const ui_t& ui, const platform_event_t& event) const {
        if (event.kind == platform_event_kind_t::DROPPED_FILES) return ui.input.dropped_files.size() != drops;
        return event.kind == platform_event_kind_t::WHEEL && !ui.input.gestures.empty() &&
               ui.input.gestures.back().target != 0;
    }
    // The event left a key press or text for a typing box to read in the build.
    bool keys_for_build(const ui_t& ui) const {
        for (size_t j = key_events; j < ui.key_events.size(); ++j) {
            const key_event_t& entry = ui.key_events[j];
            if (entry.event.kind == platform_event_kind_t::KEYBOARD && !entry.event.key_pressed) continue;
            if (!entry.ran || entry.outcome_code != 0) return true;
        }
        return false;
    }
    // Routing it did nothing yet but queue commands, which can be taken back.
    bool only_queued(const ui_t& ui) const {
        return ui.commands.queue.size() > queue && ui.input.focus_id == focus &&
               ui.input.layer_changes == layer_changes;
    }
};

// Moves the events from `index` on into the held events, after any held so far. A drop takes
// its paths along: the next pump empties the list its index points into.
void hold_from(ui_t& ui, std::vector<platform_event_t>& events, std::vector<event_stamp_t>& stamps, size_t index) {
    if (index >= events.size()) return;
    const std::vector<std::vector<std::string>>& drops = platform_dropped_files();
    for (size_t j = index; j < events.size(); ++j) {
        held_event_t held{events[j], stamps[j].x, stamps[j].y, stamps[j].time, {}};
        const int32_t drop = events[j].drop;
        if (events[j].kind == platform_event_kind_t::DROPPED_FILES && drop >= 0 &&
            static_cast<size_t>(drop) < drops.size()) {
            held.paths = drops[static_cast<size_t>(drop)];
        }
        ui.held_events.push_back(std::move(held));
    }
    events.resize(index);
    stamps.resize(index);
    request_redraw();
}

// A press or release is among the events held for the next frame.
bool p_button_held(const ui_t& ui) {
    return std::any_of(ui.held_events.begin(), ui.held_events.end(),
                       [](const held_event_t& h) { return p_is_button(h.event); });
}

}  // namespace

void input_wait_a_frame(ui_t& ui) {
    ui.held_wait = true;
}

bool input_act_at_end(ui_t& ui) {
    if (ui.keys_for_build || !ui.input.mouse_events.empty()) {
        ui.hold_self = true;
        return false;
    }
    ui.hold_rest = true;
    return true;
}

// ---- The frame ------------------------------------------------------------------------------

void frame_input(ui_t& ui) {
    bool scripted = script_run().running;
    if (scripted) {
        // The script's step stands in for the system's events; a finished script closes.
        script_frame_begin(!ui.held_events.empty());
        if (script_run().finished) ui.close_requested = true;
    } else {
        platform_wait_and_pump(p_redraw_requested() || p_frame_requested(), p_wake_deadline());
        commands_os_menu_clicks(ui);
    }
    pump_state_t& pump = platform_pump_state();
    if (pump.close) {
        pump.close = false;
        ui.close_requested = true;
    }
    window_focus_sync(ui, scripted ? !script_run().window_focus_off : platform_has_focus());
    frame_input_snapshot(ui);
    mouse_point_t mouse = platform_mouse();
    ui.input.double_click_time = platform_click_interval();
    std::vector<button_stamp_t> notes = platform_event_stamps();
    uint8_t buttons = 0;
    if (scripted) {
        const uint8_t* states = platform_key_states();
        for (const button_slot_t& b : BUTTON_SLOTS) {
            if (states[b.key] & KEY_STATE_DOWN) buttons |= b.bit;
        }
    } else {
        buttons = platform_buttons_down();
    }
    std::vector<uint32_t> keys = platform_keys_down();
    double now = time_now();
    input_events(ui, pump.events, notes, buttons, keys, mouse, now);
    // The system's wheel turns were routed among the events; a script posts its gestures itself,
    // with a step of their own.
    if (scripted)
        for (const gesture_t& gesture : script_run().gestures) input_gesture(ui, gesture);
}

void window_focus_sync(ui_t& ui, bool focused) {
    if (!focused && ui.window_focused && p_popup(ui.input) != 0) layer_close(ui);
    if (focused && !ui.window_focused) count_focus_gain();
    ui.window_focused = focused;
}

void frame_input_snapshot(ui_t&) {
    frame_requests_reset();
    count_frame();
    image_take_reads();
    platform_refresh_display_metrics();
    window_state_t& window = platform_window();
    if (window.handle) {
        client_size_t size = platform_window_size(window.handle);
        window.width = size.width;
        window.height = size.height;
    }
    theme_copy_for_frame();
    font_ui(false);
    font_resolve_ramp();
}

// ---- Stamping and syncing -------------------------------------------------------------------

void events_stamp(ui_t& ui, std::vector<platform_event_t>& events, const std::vector<button_stamp_t>& notes,
                  mouse_point_t mouse, double now, std::vector<event_stamp_t>& stamps) {
    stamps.assign(events.size(), event_stamp_t{mouse.x, mouse.y, now, false});
    for (const button_stamp_t& note : notes) {
        if (note.event_index < 0 || note.event_index >= static_cast<int64_t>(events.size())) continue;
        platform_event_t& event = events[static_cast<size_t>(note.event_index)];
        if (event.kind == platform_event_kind_t::WHEEL) {
            if (note.button == 0) stamps[static_cast<size_t>(note.event_index)] = {note.x, note.y, note.time, false};
            continue;
        }
        if (event.kind != platform_event_kind_t::KEYBOARD || event.key != static_cast<uint32_t>(note.button) ||
            event.key_pressed != note.down) {
            continue;
        }
        stamps[static_cast<size_t>(note.event_index)] = {note.x, note.y, note.time, !note.inside};
        event.shift |= note.shift;
        event.ctrl |= note.ctrl;
        event.alt |= note.alt;
        event.meta |= note.meta;
    }
    // Presses outside the window go, and so do the releases that end them.
    uint8_t& dropped = ui.input.dropped_buttons;
    uint8_t removed = 0;
    size_t kept = 0;
    for (size_t i = 0; i < events.size(); ++i) {
        bool remove = false;
        if (p_is_button(events[i])) {
            uint8_t bit = p_button_bit(events[i].key);
            if (events[i].key_pressed) {
                if (stamps[i].outside) {
                    dropped |= bit;
                    removed |= bit;
                    remove = true;
                } else {
                    dropped &= static_cast<uint8_t>(~bit);
                }
            } else if (dropped & bit) {
                dropped &= static_cast<uint8_t>(~bit);
                removed |= bit;
                remove = true;
            }
        }
        if (remove) continue;
        events[kept] = events[i];
        stamps[kept] = stamps[i];
        ++kept;
    }
    events.resize(kept);
    stamps.resize(kept);
    uint8_t* states = platform_key_states();
    for (const button_slot_t& b : BUTTON_SLOTS) {
        if (!(removed & b.bit)) continue;
        states[b.key] = KEY_STATE_ENDED;
        for (const platform_event_t& event : events) {
            if (p_is_button(event) && event.key == b.key) {
                states[b.key] = event.key_pressed ? KEY_STATE_PRESSED : KEY_STATE_ENDED;
            }
        }
    }
}

void input_events(ui_t& ui, std::vector<platform_event_t>& events, const std::vector<button_stamp_t>& notes,
                  uint8_t buttons_down, const std::vector<uint32_t>& keys_down, mouse_point_t mouse, double now) {
    input_t& input = ui.input;
    // Kept between frames: a frame with events allocates nothing for their stamps.
    static thread_local base::reused_vector_t<event_stamp_t> kept;
    base::reused_use_t use(kept);
    std::vector<event_stamp_t>& stamps = use.items;
    events_stamp(ui, events, notes, mouse, now, stamps);
    // Events held back by the last frame happened before this frame's, where they were stamped.
    if (!ui.held_events.empty()) {
        const size_t n = ui.held_events.size();
        events.insert(events.begin(), n, platform_event_t{});
        stamps.insert(stamps.begin(), n, event_stamp_t{});
        std::vector<std::vector<std::string>>& drops = platform_pump_state().dropped;
        for (size_t j = 0; j < n; ++j) {
            held_event_t& h = ui.held_events[j];
            events[j] = h.event;
            stamps[j] = {h.x, h.y, h.time, false};
            if (h.event.kind == platform_event_kind_t::DROPPED_FILES) {
                // Its paths join this pump's drops, where routing reads them.
                events[j].drop = static_cast<int32_t>(drops.size());
                drops.push_back(std::move(h.paths));
            }
        }
        ui.held_events.clear();
    }
    // The first `early` events were held by the last build after routing had let them through:
    // their text was typed then and is never swallowed now. The swallowing state kept from the
    // last frame belongs after them, to the events the input held itself.
    const size_t early = ui.held_early;
    const bool swallow_after_early = ui.swallow_text;
    ui.held_early = 0;
    // Holds the events from `index` on, those of them the build held staying first.
    auto hold = [&](size_t index) {
        hold_from(ui, events, stamps, index);
        if (index < early) {
            ui.held_early = early - index;
            ui.swallow_text = swallow_after_early;
        }
    };
    const bool wait = ui.held_wait;
    ui.held_wait = false;
    sync_keys(ui, events, keys_down);
    for (const button_slot_t& b : BUTTON_SLOTS) sync_buttons(ui, b, events, (buttons_down & b.bit) != 0, now);
    // A frame after one whose build asked for it (input_wait_a_frame) routes no events: what that
    // build moved settles first in this frame's update, as when the held events came a frame later.
    if (wait) hold(0);
    const bool button_held = p_button_held(ui);

    // The first move, to the frame's point, only in a frame without clicks: a click and a wheel
    // turn take the pointer to their own point as they are routed. Were it moved to a click's
    // point now, a build before that click (when the events before it hold it for the next
    // frame) would show the hover there that the user never saw before pressing.
    if (std::none_of(events.begin(), events.end(), p_is_button) && !press_all_stale(input) && !button_held)
        input_mouse_move(ui, mouse.x, mouse.y);

    ui.frame_step = static_cast<float>(std::min(0.1, std::max(0.0, now - ui.last_frame_time)));
    scroll_areas_clamp(ui);
    ui.last_frame_time = now;
    frame_time_set(now);
    input.click_distance = 6 * platform_window().display_scale * ui_zoom();
    input_begin(ui);

    // Kept across frames: the text of a key pressed at the end of one frame may come in the next.
    bool& swallow_text = ui.swallow_text;
    if (early > 0) swallow_text = false;
    ui.keys_for_build = false;
    const size_t mouse_events_before = input.mouse_events.size();
    // The kind of the last event whose effect the next build shows (shown_next); NONE while none.
    platform_event_kind_t shown_by_build = platform_event_kind_t::NONE;
    for (size_t i = 0; i < events.size(); ++i) {
        const platform_event_kind_t kind = events[i].kind;
        const bool wheel = kind == platform_event_kind_t::WHEEL;
        // After a wheel turn that scrolled, or a drop, a click or key waits for the build that
        // shows the scrolled view or the opened file, so that it lands on what the user saw then.
        // Turns straight after a turn, and drops after a drop, go on together.
        if (shown_by_build != platform_event_kind_t::NONE && kind != shown_by_build) {
            hold(i);
            break;
        }
        // A button after keys that the build reads waits for the build that reads them: a press
        // acts in the passes (the focus) and the keys would then be read where it went. A wheel
        // turn scrolls at once, so it waits for the keys and clicks of this frame that the build
        // reads against the unscrolled view.
        // A new press after a click the build reads waits for it the same way: the press may move
        // the focus or the view that click acts in. Its own release goes on with the press. A drop
        // after such a click waits too: the build opens its file in a tab of its own, hiding the
        // view the click was for.
        const bool mice_for_build = input.mouse_events.size() > mouse_events_before;
        const bool drop = kind == platform_event_kind_t::DROPPED_FILES;
        const bool waits = ui.keys_for_build
                               ? p_is_button(events[i]) || drop || wheel
                               : mice_for_build && ((p_is_button(events[i]) && events[i].key_pressed) || wheel || drop);
        if (waits) {
            hold(i);
            break;
        }
        const route_marks_t marks(ui);
        const bool swallowing = swallow_text;
        ui.hold_rest = ui.hold_self = false;
        input_route_event(ui, events[i], stamps[i], swallow_text);
        // What acts at the end of the input (a queued command, a menu opening) takes the focus
        // from the keys and clicks the build has yet to read (a layer's opening drops them): after
        // those, it waits with the rest.
        const bool for_build = ui.keys_for_build || !ui.input.mouse_events.empty();
        if (ui.hold_self || (for_build && marks.only_queued(ui))) {
            ui.commands.queue.resize(std::min(ui.commands.queue.size(), marks.queue));
            ui.hold_rest = ui.hold_self = false;
            swallow_text = swallowing;
            hold(i);
            break;
        }
        const bool moved = marks.moved(ui);
        ui.hold_rest = false;
        if (i + 1 == early) swallow_text = swallow_after_early;
        if (moved) {
            // The text the platform made of this event's own key is swallowed, as routing would;
            // an input method's text after it is held with the rest and typed.
            size_t next = i + 1;
            if (swallow_text && next < events.size() && events[next].kind == platform_event_kind_t::TEXT) {
                ++next;
                swallow_text = false;
            }
            const auto first = static_cast<std::ptrdiff_t>(i + 1), last = static_cast<std::ptrdiff_t>(next);
            events.erase(events.begin() + first, events.begin() + last);
            stamps.erase(stamps.begin() + first, stamps.begin() + last);
            // Key releases alone change nothing where they land: they are routed now.
            const bool releases = std::all_of(events.begin() + first, events.end(), [](const platform_event_t& e) {
                return e.kind == platform_event_kind_t::KEYBOARD && !p_is_button(e) && !e.key_pressed;
            });
            if (!releases) {
                hold(i + 1);
                break;
            }
        }
        ui.keys_for_build = ui.keys_for_build || marks.keys_for_build(ui);
        if (marks.shown_next(ui, events[i])) shown_by_build = kind;
    }
    ui.keys_for_build = false;
    input_finish(ui, mouse, now);
}

// ---- The passes ------------------------------------------------------------------------------

void input_begin(ui_t& ui) {
    input_t& input = ui.input;
    warn_unrun_key_row(ui);
    ui.key_row_ran = false;
    reports_drop_delivered(input);
    input.input_frame += 1;
    input.drop = {};
    input.gestures.clear();
    input.mouse_events.clear();
    ui.key_events.clear();
    ui.key_table.current_key_event = -1;
    input.in_passes = true;
    ui.cursor = cursor_kind_t::ARROW;
    for (file_drop_t& drop : input.dropped_files) file_drop_free(drop);
    input.dropped_files.clear();
    focus_report_lost(input);
    input_lost_releases(input);
    // The input passes read the last build's records by id, never their texts.
    base::arena_reset(base::frame_arena());
    widgets_input_begin(ui);
    toast_input_begin(ui);
    ui.escape_unused = false;
}

void input_route_event(ui_t& ui, const platform_event_t& event, const event_stamp_t& stamp, bool& swallow_text) {
    if (event.kind == platform_event_kind_t::QUIT) {
        ui.close_requested = true;
        return;
    }
    if (p_is_button(event)) input_mouse_move(ui, stamp.x, stamp.y);
    // The platform sends a key's text straight after its press: only that text is swallowed, one
    // code point. Text after anything else (an input method's, after a click, a release or the
    // key's own text, while the key is still down) is typed.
    if (event.kind == platform_event_kind_t::TEXT) {
        if (swallow_text) {
            swallow_text = false;
            return;
        }
    } else {
        swallow_text = false;
    }
    if (event.kind == platform_event_kind_t::DROPPED_FILES) {
        const auto& drops = platform_dropped_files();
        if (event.drop >= 0 && static_cast<size_t>(event.drop) < drops.size()) {
            input_file_drop(ui, drops[static_cast<size_t>(event.drop)], stamp.x, stamp.y);
        }
        return;
    }
    if (event.kind == platform_event_kind_t::WHEEL) {
        input_mouse_move(ui, stamp.x, stamp.y);
        input_gesture(ui, platform_wheel_gesture(event, stamp.x, stamp.y, stamp.time));
        return;
    }
    event_result_t result = input_event(ui, event, stamp.time);
    if (event.kind == platform_event_kind_t::KEYBOARD && !p_is_button(event)) {
        // The text the platform makes of a shortcut or of a taken key is not typed; it comes
        // before the key's release. Keys that make no text (arrows, Backspace, Enter) have none to
        // swallow: an input method's text after them is typed.
        const bool makes_text = event.key >= KEY_SPACE && event.key < KEY_DELETE;
        swallow_text = event.key_pressed && makes_text &&
                       (event.ctrl || event.meta || event.alt || !result.offered || result.used);
    }
}

event_result_t input_event(ui_t& ui, const platform_event_t& event, double time) {
    input_t& input = ui.input;
    bool button = p_is_button(event);
    input.event_time = time;
    input.event_button = button ? p_button_bit(event.key) : 0;
    if (event.kind == platform_event_kind_t::KEYBOARD) {
        input.modifiers = static_cast<uint8_t>((event.shift ? MODIFIER_SHIFT : 0) | (event.ctrl ? MODIFIER_CTRL : 0) |
                                               (event.alt ? MODIFIER_ALT : 0) | (event.meta ? MODIFIER_CMD : 0));
        input.repeat = event.repeat ? 1 : 0;
    }
    if (button) {
        if (event.key_pressed) {
            input.buttons_held |= input.event_button;
        } else {
            input.buttons_held &= static_cast<uint8_t>(~input.event_button);
        }
        ui.last_button_time = time;
    }
    input_keys_t keys(input);
    ui.key_table.current_key_event = -1;
    keys_lookup(ui, keys, event, time);

    bool cancel =
        event.kind == platform_event_kind_t::KEYBOARD && !button && p_key(ui, key_action::CANCEL, KEY_EXTRAS_ANY);
    if (p_popup(input) != 0) {
        if (cancel) {
            layer_close(ui);
            mark_taken(ui);
            input.event_button = 0;
            return {};
        }
        if (button && event.key_pressed && p_mouse_target(input, false, 0) == 0) {
            layer_close(ui);
            if (input.event_button != BUTTON_RIGHT) {
                input.event_button = 0;
                return {};
            }
        }
    } else if (input.drag_id != 0 && cancel) {
        press_cancel(ui, BUTTON_LEFT);
        mark_taken(ui);
        input.event_button = 0;
        return {};
    }

    // Widgets see the event first; one that consumes it keeps it from the controls.
    widgets_watch(ui, event, time);
    bool taken = widgets_event(ui, event, time) || dispatch(ui, event, time);
    // A widget that took the key for a control of its own has recorded it already.
    if (ui.key_table.current_key_event < 0) key_record(ui, event, taken, 0);
    bool key_event =
        (event.kind == platform_event_kind_t::KEYBOARD && !button) || event.kind == platform_event_kind_t::TEXT;
    if (!key_event) {
        input.event_button = 0;
        return {true, taken};
    }
    bool used = keys_settle(ui, keys, taken, time);
    if (!used && p_key(ui, key_action::CANCEL, KEY_EXTRAS_ANY)) {
        if (toast_escape(ui)) {
            int64_t current = ui.key_table.current_key_event;
            if (current >= 0 && current < static_cast<int64_t>(ui.key_events.size())) {
                ui.key_events[static_cast<size_t>(current)].ran = true;
            }
            used = true;
        } else {
            ui.escape_unused = true;
        }
    }
    input.event_button = 0;
    return {true, used};
}

void input_finish(ui_t& ui, mouse_point_t mouse, double now) {
    input_t& input = ui.input;
    input.buttons_stale &= input.press_buttons;
    for (const button_slot_t& b : BUTTON_SLOTS) {
        if (input.buttons_stale & b.bit) request_frame_at(input.stale_since[b.slot] + STALE_GRACE + 0.001);
    }
    // With a press or release held for the next frame, the pointer stays where the events routed
    // left it: moving it on would drag from there before the held release.
    if (!press_all_stale(input) && !p_button_held(ui)) input_mouse_move(ui, mouse.x, mouse.y);
    grab_clock(input, now);
    ui.hovered = p_mouse_target(input, true, 0);
    input_file_hover(ui);
    input_end(ui);
}

void input_end(ui_t& ui) {
    input_t& input = ui.input;
    focus_report_lost(input);
    tooltip_input_end(ui);
    widgets_input_end(ui);
    focus_report_lost(input);  // the input-end slots may have moved the focus
    focus_scroll_to_show(ui);
    input.in_passes = false;
    input.reports_delivered = static_cast<int64_t>(input.reports.size());
    input.end_mouse_x = input.mouse_x;
    input.end_mouse_y = input.mouse_y;
    message_box_close_answered(ui);
    toast_input_end(ui);
    keys_refresh(ui);
    commands_run_queue(ui);
}

}  // namespace vuzar
