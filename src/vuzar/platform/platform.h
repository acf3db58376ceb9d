// The platform layer of the UI kit: the one window of the process with its size rules, the
// scales everything is drawn at, the clipboard, and the GL contexts the back end draws with.
// ui.cpp opens the window through it; the frame input reads sizes and scales every frame;
// draw/backends/gl.cpp asks it for contexts. The pure placement rules live in platform.cpp;
// platform_glfw.cpp is the GLFW implementation of everything that talks to the system.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vuzar/theme/color.h"

namespace vuzar {

// What came of opening a window or a context: ok, or an English sentence saying why not.
struct open_result_t {
    bool ok = false;
    std::string error;
};

// The part of the top row that the application's own title row must leave to the platform,
// in window pixels. All zero for a real window here: the system draws its own title bar.
struct title_bar_metrics_t {
    int32_t kind = 0;  // 1 when present
    float height = 0;
    float leading = 0;
    float trailing = 0;
    float buttons = 0;  // the part left to the platform's window buttons
};

// The window requests of the program's own title bar: move the window with the pointer while the
// left button is held; toggle maximised.
inline constexpr int32_t WINDOW_REQUEST_MOVE = 1;
inline constexpr int32_t WINDOW_REQUEST_MAXIMISE = 2;

// The mouse cursor a build asks for; the input layer resets it to ARROW every frame.
enum class cursor_kind_t : uint8_t { ARROW = 0, TEXT = 1, CROSS = 2, RESIZE_WE = 3, RESIZE_NS = 4, HAND = 5 };

// Module state of the platform layer: one window per process, UI thread only.
struct window_state_t {
    void* handle = nullptr;   // the native window; none offscreen and in a UI script run
    int32_t width = 0;        // client size in pixels; refreshed every frame from a window,
    int32_t height = 0;       // fixed for an offscreen target
    int32_t least_width = 0;  // the UI's least size rounded up; 0 means none
    int32_t least_height = 0;
    int32_t largest_width = 0;   // the largest client area that still fits the work area;
    int32_t largest_height = 0;  // 0 means unknown
    float display_scale = 1;
    float scale = 1;           // the scale in effect: every size is multiplied by it
    bool fixed_scale = false;  // set_scale pinned the scale in effect
    title_bar_metrics_t title_bar;
    float top_insets[2] = {0, 0};    // a simulated screen's two top insets (script runs); 0 for a window
    int64_t title_bar_argument = 0;  // as given to window_open
    color_t look_background;         // the window look last applied
    bool look_light = false;
    bool look_applied = false;
    uint64_t look_frame = 0;                      // the frame number at which it was applied
    cursor_kind_t cursor = cursor_kind_t::ARROW;  // the cursor last set on the window
    bool moving = false;                          // a title-bar move follows the pointer
    double move_pointer[2] = {0, 0};              // the pointer on the screen when the move began
    int32_t move_window[2] = {0, 0};              // the window's place then
};

window_state_t& platform_window();

// ---- Pure placement rules -------------------------------------------------------------------

// The work area of the screen: the desktop minus task bars and docks, in screen pixels.
struct work_area_t {
    int64_t left = 0;
    int64_t top = 0;
    int64_t right = 0;
    int64_t bottom = 0;
};

// A window's place: the outer window's top-left (x = -1 means the default place) and its
// client size.
struct window_place_t {
    int64_t x = 0;
    int64_t y = 0;
    int64_t width = 0;
    int64_t height = 0;
};

struct client_size_t {
    int32_t width = 0;
    int32_t height = 0;
};

// Pulls a requested client size and place onto the work area, given the size the window frame
// adds (frame_w, frame_h). The size is cut to what fits beside the frame, never below 1 by 1; a
// place off the work area is moved so the whole window shows; x or y of -1 stays -1.
window_place_t platform_p_fit(window_place_t requested, work_area_t work, int64_t frame_w, int64_t frame_h);

// The largest client area whose window, frame included, still fits the work area.
client_size_t platform_p_largest_client(work_area_t work, int64_t frame_w, int64_t frame_h);

// The least client size the user may drag the window to: the UI's least size, capped by the
// largest client area so a screen smaller than the interface still holds the window. has is
// false when the UI set no least size (both zero): the window is then not limited.
struct least_client_t {
    bool has = false;
    client_size_t size;
};
least_client_t platform_p_least_client(client_size_t least, client_size_t largest);

// ---- The window ------------------------------------------------------------------------------

// Fits the request onto the primary screen's work area (unchanged when it can't be read).
// frame_w and frame_h are what the window frame adds to the client size.
window_place_t platform_fit_on_screen(window_place_t requested, int64_t frame_w, int64_t frame_h);

// The body of window_open for a real window (or, in a UI script run, its offscreen target):
// makes the window with an OpenGL 3.2 core context, fitted to the screen, and shows it.
open_result_t platform_create_window(std::string_view title, int64_t width, int64_t height, int64_t x, int64_t y);

// Sets the least client size (rounded up) and recomputes the largest client size; the window
// then can't be dragged smaller than the least size unless the screen itself is smaller.
void platform_set_window_least_size(float least_width, float least_height);

// The client size of a window in pixels; 0, 0 when there is none or the system can't tell.
client_size_t platform_window_size(void* handle);

// The place to save in the settings: the outer window's top-left on the screen and the client
// size; (0, 0, window size) without a window.
window_place_t window_place_on_screen();

// Refreshes the display scale and the scale in effect (and, in a UI script run without a
// window, the title-bar metrics). Called at window creation, by set_scale and every frame.
void platform_refresh_display_metrics();

// A positive scale pins the scale in effect at that value; zero or less lets it follow the
// display scale again.
void set_scale(float scale);

// Records the theme's window background and light or dark mode for the window frame; a repeat
// with the same red, green, blue and light flag changes nothing. The system frame here keeps its
// own colours, so the look is only recorded.
void apply_window_look(color_t background, bool light);

// The clipboard's text, UTF-8. Setting can fail silently (the clipboard is then unchanged);
// reading gives empty text when there is none.
void clipboard_set(std::string_view text);
std::string clipboard_get();

// Performs the title bar's window request after the frame and takes it (sets it to 0): a move
// follows the pointer, on this and every later call, while the left button is held; a toggle
// maximises or restores the window. GLFW 3.3 has no system move, so the window is placed by the
// pointer's travel. Without a window the request is only taken.
void platform_window_request(int32_t& request);

// ---- Keys and input events -------------------------------------------------------------------

// Platform key codes. Printable keys go by the ASCII code of their unshifted character, letters in
// upper case (the key that types "=" and "+" is 43); the others are these. Everything above the
// platform layer speaks these codes only; platform_glfw.cpp turns GLFW's key numbers into them.
inline constexpr uint32_t KEY_BACKSPACE = 8;
inline constexpr uint32_t KEY_TAB = 9;
inline constexpr uint32_t KEY_ENTER = 13;
inline constexpr uint32_t KEY_ESCAPE = 27;
inline constexpr uint32_t KEY_SPACE = 32;
inline constexpr uint32_t KEY_DELETE = 127;
inline constexpr uint32_t KEY_UP = 128;
inline constexpr uint32_t KEY_DOWN = 129;
inline constexpr uint32_t KEY_LEFT = 130;
inline constexpr uint32_t KEY_RIGHT = 131;
inline constexpr uint32_t KEY_PAGE_UP = 132;
inline constexpr uint32_t KEY_PAGE_DOWN = 133;
inline constexpr uint32_t KEY_HOME = 134;
inline constexpr uint32_t KEY_END = 135;
inline constexpr uint32_t KEY_INSERT = 136;
inline constexpr uint32_t KEY_PAUSE = 137;
inline constexpr uint32_t KEY_SCROLL_LOCK = 138;
inline constexpr uint32_t KEY_ALT = 139;
inline constexpr uint32_t KEY_CTRL = 140;
inline constexpr uint32_t KEY_SHIFT = 141;
inline constexpr uint32_t KEY_META = 142;
inline constexpr uint32_t KEY_F1 = 143;  // F1..F24 are KEY_F1 + 0..23
inline constexpr uint32_t KEY_F24 = 166;
inline constexpr uint32_t KEY_PRINT_SCREEN = 167;
inline constexpr uint32_t KEY_MOUSE_LEFT = 168;
inline constexpr uint32_t KEY_MOUSE_MIDDLE = 169;
inline constexpr uint32_t KEY_MOUSE_RIGHT = 170;
// The key-state table has one entry per code 0..KEY_STATE_COUNT-1.
inline constexpr uint32_t KEY_STATE_COUNT = 308;

// Bits of a key-state entry.
inline constexpr uint8_t KEY_STATE_DOWN = 1;   // held down now
inline constexpr uint8_t KEY_STATE_BEGAN = 4;  // went down in this pump
inline constexpr uint8_t KEY_STATE_ENDED = 8;  // went up in this pump

// The kinds of platform events. A mouse button arrives as a KEYBOARD event with one of the
// KEY_MOUSE_* codes; WHEEL carries a wheel delta; QUIT is the system asking to close the window;
// DROPPED_FILES says files were dropped on the window (their paths: platform_dropped_files).
enum class platform_event_kind_t : uint8_t { NONE = 0, KEYBOARD = 1, TEXT = 2, WHEEL = 3, QUIT = 4, DROPPED_FILES = 5 };

// One event of a pump's event list.
struct platform_event_t {
    platform_event_kind_t kind = platform_event_kind_t::NONE;
    bool key_pressed = false;  // a first press or a repeat
    uint32_t key = 0;          // platform key code
    bool shift = false;        // the modifiers; a wheel's are those held as it turned
    bool ctrl = false;
    bool alt = false;
    bool meta = false;
    bool repeat = false;
    uint32_t character = 0;   // the typed code point of a text-input event
    int32_t wheel_delta = 0;  // WHEEL: the delta, positive away from the user
    int32_t wheel_notch = 0;  // WHEEL: the delta of one notch of a typical wheel
    int32_t drop = 0;         // DROPPED_FILES: its place in the pump's drops (platform_dropped_files)
};

// The key-state table (UI thread only); the frame input writes it, the key lookup reads it.
uint8_t* platform_key_states();

// The platform key code of a GLFW key number; 0 for keys the UI does not know.
uint32_t platform_key_from_glfw(int glfw_key);
// The platform key code of a GLFW mouse button number; 0 for buttons beyond the third.
uint32_t platform_key_from_glfw_button(int glfw_button);

// ---- Event pump and frame pacing -------------------------------------------------------------

// The typical wheel delta of one notch; one notch scrolls 48 pixels at scale 1 and zoom 1.
inline constexpr int32_t WHEEL_NOTCH = 120;

// The point and time of one mouse-button or wheel event of the current pump, noted as it arrives
// so that several clicks and wheel turns in one frame keep their own places and times.
struct button_stamp_t {
    int64_t event_index = 0;  // its position in the pump's event list
    int32_t button = 0;       // KEY_MOUSE_LEFT, KEY_MOUSE_MIDDLE or KEY_MOUSE_RIGHT; 0 for a wheel
    bool down = false;
    bool inside = false;  // the point lies in the client area
    float x = 0;          // client pixels
    float y = 0;
    double time = 0;                                              // time_now clock
    bool shift = false, ctrl = false, alt = false, meta = false;  // always false here
};

// Module state of the event pump (UI thread only).
struct pump_state_t {
    std::vector<platform_event_t> events;           // this pump's events, emptied at the start of each pump
    std::vector<button_stamp_t> stamps;             // this pump's button stamps
    std::vector<std::vector<std::string>> dropped;  // the paths of each DROPPED_FILES event, in order
    float last_mouse_x = 0;                         // read by platform_mouse, for the idle wait's move test
    float last_mouse_y = 0;
    bool pointer_seen = false;  // the system reported the pointer moving over the window in this pump
    double pointer_x = 0;       // where it last reported it, in window coordinates (not pixels)
    double pointer_y = 0;
    bool pointer_crossed = false;  // the pointer entered or left the window in this pump
    bool focused = false;          // the window has the keyboard focus, as the system last said
    bool close = false;            // the system asked to close the window; the frame input clears it
    bool exposed = false;          // the system lost some of the window's picture: the next frame presents all of it

    // A file drag over the window. The system's drop brings no drag-over, so only a UI script
    // fills this; a plain drop lands at the frame's mouse point.
    bool dragging = false;
    float drag_x = 0;  // window pixels
    float drag_y = 0;
    bool dropped_at_noted = false;  // the script dropped at (drop_x, drop_y)
    float drop_x = 0;
    float drop_y = 0;
    std::vector<std::string> dragged;  // the dragged paths
};

pump_state_t& platform_pump_state();

// Pumps once (just_pump), or waits and pumps until there is something to draw: an event, a
// change of the focus flag, the deadline (time_now clock) reached, a frame request from another
// thread, or the mouse moved by more than a pixel (or crossed the window's edge). The wait
// sleeps in the system until one of these happens: an idle window costs no wake-ups at all.
void platform_wait_and_pump(bool just_pump, double deadline);
// Ends a wait of the UI thread in platform_wait_and_pump; any thread, at any time. The frame
// request itself is request_frame_from_thread's flag, set before this is called.
void platform_wake_from_thread();
// How many times the idle wait came back from the system since the process started: each is a
// wake-up of the UI thread (a test's measure of an idle wait).
uint64_t platform_wait_wakes();
// Starts a new pump: empties the event list, the stamps and the drops and moves the key states
// on (the began and ended bits clear; keys that went up are no longer held); then takes every
// queued system event without waiting.
void platform_pump();
// The first half of platform_pump, without asking the system: a test's synthetic pump.
void platform_pump_begin();

// Appends an event to the pump's list, updating the key states for keyboard events (a press
// sets held and began, a release sets ended and clears held). A wheel event takes the modifiers
// held as it comes. The system's callbacks and tests feed events through here.
void platform_add_event(const platform_event_t& event);
// Notes the stamp of the button event just added at event_index (client pixels, time_now clock).
void platform_note_button(int64_t event_index, uint32_t button, bool down, float x, float y, double time);
// Notes where and when the wheel event just added at event_index turned.
void platform_note_wheel(int64_t event_index, float x, float y, double time);

// The mouse position in client pixels (0, 0 when it can't be read), kept as the last position.
struct mouse_point_t {
    float x = 0;
    float y = 0;
};
mouse_point_t platform_mouse();
// Buttons held now, read from the system: 1 left, 2 right, 4 middle.
uint8_t platform_buttons_down();
// Keyboard key codes (below KEY_MOUSE_LEFT) whose key state says held, in increasing order.
std::vector<uint32_t> platform_keys_down();
// The double-click interval in seconds.
double platform_click_interval();
// Whether the window has the keyboard focus; true without a window.
bool platform_has_focus();
// This pump's button stamps.
const std::vector<button_stamp_t>& platform_event_stamps();
// This pump's drops: the paths of each DROPPED_FILES event, indexed by the event's drop.
const std::vector<std::vector<std::string>>& platform_dropped_files();
// Appends a DROPPED_FILES event carrying these paths (the system's drop callback, scripts and
// tests).
void platform_add_drop(std::vector<std::string> paths);
// Takes every queued system event now and drops the input among them: what the user typed,
// clicked, scrolled or dropped on the window while a modal dialog of another program held the UI
// thread (the file dialogs call it as the dialog closes). The window's own events (its focus, its
// size, a close request) still count, and so do the key states, so a key released meanwhile is no
// longer held.
void platform_drop_queued_input();
// Takes out of this pump's lists the input events from event index `events` on (and their button
// stamps and drops, from drop index `drops` on): every event but a close request.
void platform_p_drop_input(pump_state_t& pump, size_t events, size_t drops);
// The system's id of the window (an X window), 0 when there is none: other programs' dialogs
// attach to it.
uint64_t platform_window_system_id();

// A file drag played by a UI script: it enters (or changes its files) at a point, moves, and
// is dropped at a point; the files then arrive as a DROPPED_FILES event of the pump.
void platform_file_drag_at(float x, float y, const std::vector<std::string>& paths);
void platform_file_drag_moved(float x, float y);
void platform_file_dropped_at(float x, float y);
// Forgets the dragged paths.
void file_drag_free_files();

// Whether the wait ends on a mouse move: more than one pixel on either axis.
bool platform_p_mouse_moved(mouse_point_t last, mouse_point_t now);
// The scroll distance of a wheel delta: 48 pixels per typical notch, times scale and zoom. A
// notch of 0 counts as the typical one.
float platform_p_wheel_pixels(int32_t delta, int32_t notch, float scale, float zoom);

// ---- Cursors ---------------------------------------------------------------------------------

// Shows the cursor over the window. The window keeps the shape it was given, so the system is
// asked only when the kind differs from the one last set; without a window nothing is shown.
void platform_set_cursor(cursor_kind_t kind);
// How many times the system was asked to change the cursor since the process started.
uint64_t platform_cursor_changes();

// ---- GL contexts, for the back end only -----------------------------------------------------

// A hidden, never shown window holding an OpenGL 3.2 core context without multisampling, made
// current; none when it can't be made. It lives until the process ends.
void* platform_gl_hidden_context();

// Makes the context of a window (or of a hidden context) current on the calling thread.
void platform_gl_make_current(void* handle);

// Presents the back buffer of a window.
void platform_gl_swap(void* handle);

}  // namespace vuzar
