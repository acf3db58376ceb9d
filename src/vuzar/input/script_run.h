// The UI script harness: a script file named by VUZAR_SCRIPT drives the whole interface in place
// of a user. It is read once when the window opens (script_init); each frame's input then takes
// at most one of its steps (script_frame_begin); after each drawn frame the harness notes what
// was drawn under script names, makes the checks and writes screenshots and film frames
// (script_frame_end).
//
// Files: script_parse.cpp reads the script into steps and settings; script_run.cpp runs the
// steps frame by frame and ends the run; script_notes.cpp notes what each frame drew and makes
// the checks; script_images.cpp writes screenshots, compares them with references and paints the
// film's pointer; script_film_posix.cpp feeds the film encoder.
//
// The platform, drawing, theme and input code of the kit read this state directly (the clock,
// the scale, the pointer, the clipboard, the theme). Everything here belongs to the UI thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vuzar/draw/rect.h"
#include "vuzar/input/gestures.h"
#include "vuzar/platform/platform.h"
#include "vuzar/text/shorten.h"

namespace vuzar {

struct ui_t;
struct font_t;

// ---- Steps ------------------------------------------------------------------------------------

// What one step does; a command of the script becomes one or more steps.
enum class script_step_kind_t : uint8_t {
    NOTHING = 0,
    MOVE = 1,
    DOWN = 2,  // a button press
    UP = 3,    // a button release
    KEY_DOWN = 4,
    KEY_UP = 5,
    TYPE = 6,
    SCROLL = 7,
    GESTURE = 8,
    SCREENSHOT = 9,
    EXPECT = 10,
    IDS = 11,
    DIALOG_ANSWER = 12,
    DRAG_FILES = 13,
    DROP_FILES = 14,
    CLIPBOARD_HTML = 15,
    WINDOW_FOCUS = 16,
    CONTROL = 17,  // asks the process that started the run to do the text, and waits for its answer
};

// The checks of `expect`, by the word after it.
enum class script_expect_t : uint8_t {
    FOCUS = 0,
    POPUP = 1,
    LAYER = 2,
    CLIPBOARD = 3,
    ON = 4,
    OFF = 5,
    ENABLED = 6,
    DISABLED = 7,
    TOAST = 8,
    REVEALED = 9,
    OPENED = 10,
    TEXT = 11,
    WHOLE = 12,
    LEAST_AT_MOST = 13,
};

// The words of script_expect_t, by value; messages turn a value back into its word.
inline constexpr std::array<std::string_view, 14> SCRIPT_EXPECT_WORDS = {
    "focus",    "popup", "layer",    "clipboard", "on",   "off",   "enabled",
    "disabled", "toast", "revealed", "opened",    "text", "whole", "least_at_most"};

// Modifier bits of scripts: shift 1, ctrl 2, alt 4, cmd 8. In scripts "cmd" is the meta key, so
// these are the key layer's MOD_* bits as they are.
inline constexpr uint8_t SCRIPT_SHIFT = 1;
inline constexpr uint8_t SCRIPT_CTRL = 2;
inline constexpr uint8_t SCRIPT_ALT = 4;
inline constexpr uint8_t SCRIPT_CMD = 8;

struct script_step_t {
    script_step_kind_t kind = script_step_kind_t::NOTHING;
    float x = 0;  // pointer steps: window pixels; least_at_most: design pixels
    float y = 0;
    int32_t key = 0;  // platform key code; mouse buttons 168 left, 169 middle, 170 right
    uint8_t modifiers = 0;
    bool release_modifiers = false;  // a button-up step lets its button's modifiers go after it
    gesture_t gesture;               // GESTURE: kind, dx, dy, amount, precision, phase, momentum
    int32_t character = 0;           // filled when a key step runs
    bool repeat = false;             // a key-down step that repeats
    std::string text;                // typed text, key name, screenshot name, expected value...
    std::vector<std::string> paths;  // drag_files and drop_files
    std::string name;                // the target's script name; the name `expect text` reads
    script_expect_t expect = script_expect_t::FOCUS;
    double wait = 0;      // seconds the run's clock jumps when the step runs
    int64_t line = 0;     // the script line it comes from
    int64_t command = 0;  // the ordinal of that line among the command lines, from 1
    bool smooth = false;  // a move that glides in a film run
};

// ---- Notes of drawn frames ----------------------------------------------------------------------

// One thing drawn under a script name in a frame; name and text point into the list's bytes.
struct script_drawn_t {
    int64_t name_start = 0;
    int64_t name_length = 0;
    float x = 0, y = 0, w = 0, h = 0;  // its visible part, window pixels
    bool whole = false;                // the visible part is the whole of it
    bool on = false;                   // the control is the selected one of its set
    bool enabled = false;
    bool is_text = false;  // a tag's or label's text
    int64_t text_start = 0;
    int64_t text_length = 0;
};

// The notes of one frame: the records in noting order and the bytes they point into.
struct script_drawn_list_t {
    std::vector<script_drawn_t> records;
    std::string names;
    std::string texts;
};

// A text built under a script name (a tag's or label's text): its layout box, and how it is cut
// to that box's width.
struct script_label_t {
    int64_t box = -1;
    std::string name;
    std::string text;
    font_t* font = nullptr;
    text_overflow_t overflow = text_overflow_t::ELLIPSIS;
};

// ---- The state ------------------------------------------------------------------------------------

// The script's title bar, in points (times the script's scale when used). kind 1: shown.
struct script_title_bar_t {
    int32_t kind = 0;
    float height = 0;
    float leading = 0;
    float trailing = 0;
    float buttons = 0;  // the part of the top row left to the platform's window buttons
};

// A pointer glide of a film run, in progress while frame < frames.
struct script_glide_t {
    float start_x = 0, start_y = 0;
    float end_x = 0, end_y = 0;
    int64_t frame = 0;
    int64_t frames = 0;
};

// The film encoder: a child process reading raw frames on a pipe.
struct script_film_t {
    int64_t pid = 0;     // 0: not started
    int fd = -1;         // the write end of its standard input
    uint32_t width = 0;  // the first frame's size
    uint32_t height = 0;
    int64_t frames = 0;  // frames written
};

// The harness's one state record. Plain data, so a test can reset it by assigning a fresh one.
struct script_state_t {
    // Run settings, set while the script is read.
    int64_t screen_width = 0;  // points; the size the window opener asked for until `size`
    int64_t screen_height = 0;
    float scale = 2.0f;  // pixels per point
    bool in_window_menu_bar = false;
    bool builtin_file_picker = false;
    script_title_bar_t title_bar;
    bool light_theme = true;  // what the "system" theme choice means in the run
    // Seconds the run waits for a busy application at most: generous, since a checked build on a
    // loaded machine can take many times its usual time, and a passing run never waits it out.
    float busy_max = 120.0f;
    std::string screenshots;     // VUZAR_SCREENSHOTS
    std::string references;      // VUZAR_REFERENCES
    std::string film_path;       // VUZAR_RECORD
    bool killed_at_end = false;  // VORNEL_KILLED_AT_END, for the application's quit

    bool running = false;  // script mode: on for the whole life of the process once set
    std::string path;      // the script's path, for messages
    std::string text;      // the script, kept for the life of the process

    std::vector<script_step_t> steps;
    int64_t next = 0;         // index of the next step to take
    int64_t last_taken = -1;  // index of the last step taken; -1 before the first
    bool started = false;     // the first frame passed (it takes no step)
    double clock = 0;         // the run's time in seconds
    bool film_frame_due = false;
    float pointer_x = 0;  // the run's mouse, window pixels
    float pointer_y = 0;
    script_glide_t glide;
    double last_left_press = 0;                   // clock time of the last left press; 0 none
    std::array<uint8_t, KEY_STATE_COUNT> keys{};  // the run's copy of the key-state table
    // Modifiers held for the left, right and middle button and for the key being pressed.
    std::array<uint8_t, 4> modifier_slots{};
    std::vector<gesture_t> gestures;  // posted this frame
    std::string screenshot;           // the name of a screenshot due at the end of this frame

    std::vector<script_label_t> labels;  // the labelled texts of this frame's build

    // Notes: drawn[noting] is the frame being noted, the other one the last drawn frame's.
    script_drawn_list_t drawn[2];
    int noting = 0;

    int64_t line = 0;              // while the script is read: the current line
    int64_t command = 0;           // while the script is read: the current command ordinal
    int64_t failed_command = -1;   // the command whose remaining steps are skipped
    std::vector<uint8_t> picture;  // the frame's pixels when a screenshot or film frame is due

    // Observed values and the run's clipboard.
    std::string focus, popup, layer, toast;
    std::string clipboard, clipboard_html;
    std::string revealed, opened;  // nothing sets these: checks of them pass only for ""
    int64_t clipboard_changes = 0;
    std::string dialog_answer;
    bool answer_pending = false;
    bool window_focus_off = false;
    // The socket on which `control` asks the process that started the run (VUZAR_CONTROL_FD); -1
    // when it named none.
    int control_fd = -1;

    int64_t screenshots_written = 0;
    int64_t checks_passed = 0;
    int64_t failures = 0;
    bool finished = false;

    bool app_busy = false;   // written by the application every frame
    double busy_since = 0;   // real time when the current wait for a busy app began; 0 none
    bool holds_off = false;  // a busy wait ran out: the run never waits again
    bool duplicate_warned = false;
    // Rectangles (design pixels: x, y, width, height) painted over in every screenshot before it
    // is written and compared: parts that change from run to run, such as a clock time.
    std::vector<std::array<float, 4>> masks;
    float least_width = 0;  // the interface's least size, design pixels, of the last drawn frame
    float least_height = 0;

    script_film_t film;
};

// Kept for the readers that know the state by its first name.
using script_run_t = script_state_t;

// The one state of the process (UI thread only).
script_state_t& script_run();

// ---- Reading the script ----------------------------------------------------------------------------

// Called by the window opener before it makes the window, with the size it would use. Without
// VUZAR_SCRIPT it does nothing. Otherwise it reads the script and switches script mode on; an
// unreadable script or any refused line ends the process with exit code 1 (every refused line is
// logged first), before any window exists.
void script_init(int64_t width, int64_t height);

// An environment variable; empty when unset.
std::string script_env(std::string_view name);

struct script_tokens_t {
    std::vector<std::string> tokens;  // quoted tokens already unescaped
    bool unclosed = false;            // a quote was left open
};
// The tokens of one line: split at white space, quoted tokens kept whole, a comment cut off.
script_tokens_t script_tokens(std::string_view line);

// Turns \" into " and \\ into \ ; any other backslash stays.
std::string script_unescape(std::string_view text);

// Reads every line of a script into the state's steps and settings, logging each refused line as
// "vuzar script: path:line: message". Gives the number of refused lines.
int64_t script_parse_text(std::string_view path, std::string_view text);

// One line's tokens: adds its steps or changes settings. Empty on success, else the message.
std::string script_parse_line(const std::vector<std::string>& tokens);

// Stamps the current line and command ordinal and appends the step; in a film run a step with a
// wait is preceded by one empty step per sixtieth of a second instead.
void script_add_step(script_step_t step);

struct script_modifier_t {
    uint8_t modifiers = 0;
    bool ok = false;
};
// Modifier names joined by "+" (shift, ctrl, alt, cmd, any letter case).
script_modifier_t script_p_modifier(std::string_view text);

struct script_key_t {
    int32_t key = 0;
    int32_t character = 0;  // what the key types; 0 for none
    bool ok = false;
};
// A key of a stroke: a single printable character or a key name.
script_key_t script_p_key(std::string_view name, bool shift);

// ---- Running ------------------------------------------------------------------------------------

// Flushes standard output and standard error and ends the process at once. Exits from inside a
// frame go this way: static destructors must not run with the GL context and threads alive.
[[noreturn]] void script_exit(int code);

// Logs an error line of the harness (standard error, flushed).
void script_log(std::string_view line);

// The start of every frame's input in script mode, in place of the platform's wait: restores the
// run's key states, moves the clock on and takes at most one step. With input held from the last
// frame (input_held) it takes none: a step's events are all routed before the next step.
void script_frame_begin(bool input_held = false);

// Whether this frame must wait for a busy application instead of taking a step. The clock
// stands still on such a frame, and also on a busy frame that takes the next step of the
// command under way (which never waits).
bool script_hold_for_app();

// Moves the run's pointer: a smooth move glides over several frames in a film run.
void script_move_mouse(float x, float y, bool smooth);

// Logs "vuzar script: line %: %" and counts a failure; the run goes on.
void script_fail(int64_t line, std::string_view message);

// Ends the run: the film ends, a run with failures ends the process with exit code 1, else the
// done line is printed once. Called every frame after the end; only the first call counts.
void script_finish(std::string_view prefix);

// The application ends its UI: a run that is not finished fails for the commands that never ran.
void script_app_quit();

// Lets every modifier the run holds go.
void script_release_modifiers();

// The run's clipboard takes the text (the system clipboard is never touched).
void script_set_clipboard(std::string_view text);

struct script_answer_t {
    std::string path;
    bool ok = false;  // false: the dialog is cancelled
};
// The answer to a file dialog: the pending answer, taken once.
script_answer_t script_dialog_answer();

// Whether this frame's picture is wanted (a screenshot or a film frame is due); when it is, the
// picture buffer is emptied and frame drawing reads the frame into it (RGBA, rows top first).
// Always false outside a script run.
bool script_wants_picture();

// ---- Notes and checks ---------------------------------------------------------------------------

// After every drawn frame in script mode: notes what the frame drew under script names, keeps
// the checked values, then writes the due screenshot and film frame when the picture was taken.
// Does nothing outside a script run.
void script_frame_end(ui_t& ui, bool picture);

// Records a text that the build draws under a script name, in its layout box; the frame's end
// notes it as shown at the box's laid-out width. Nothing outside script mode.
void script_label(int64_t box, std::string_view name, std::string_view text, font_t* font, text_overflow_t overflow);

// Notes one control (or gesture box) drawn under a name with the part of it its clip lets show;
// nothing when none shows.
void script_note_control(std::string_view name, rect_t rect, rect_t clip, bool on, bool enabled);
// Notes a labelled text the same way, with the text as shown.
void script_note_text(std::string_view name, rect_t rect, rect_t clip, std::string_view shown);

// The notes of the last drawn frame, and the one being noted.
script_drawn_list_t& script_drawn_last();
script_drawn_list_t& script_drawn_now();

struct script_found_t {
    bool found = false;
    float x = 0;  // the centre of its visible part
    float y = 0;
};
// The last record of that name in the last drawn frame.
script_found_t script_find_control(std::string_view name);

// Copies the observed values into the state.
void script_set_checked_state(std::string_view focus, std::string_view popup, std::string_view layer,
                              std::string_view toast);

// Runs an EXPECT step against the last drawn frame's notes and the observed values.
void script_expect(const script_step_t& step);

// Prints the names drawn in the last frame (the IDS step).
void script_print_ids(int64_t line);

// ---- Screenshots, references, film -------------------------------------------------------------

// The paths of a screenshot and of its reference and difference images.
std::string script_screenshot_path(std::string_view name);
std::string script_reference_path(std::string_view name);
std::string script_diff_path(std::string_view screenshot_path);

// Writes the due screenshot from the picture buffer (width by height pixels, RGBA rows top
// first) and compares it with its reference when references are on.
void script_write_screenshot(int64_t width, int64_t height);

// Compares the picture with the reference of the screenshot's name: a missing reference is
// written, another size fails, differing pixels fail with a difference image.
void script_compare_reference(std::string_view name, std::string_view path, int64_t width, int64_t height);

// The difference image of two same-sized RGBA pictures: differing pixels red, the others the
// picture faded towards white. Gives the count of differing pixels.
int64_t script_diff_image(const uint8_t* picture, const uint8_t* reference, int64_t width, int64_t height,
                          std::vector<uint8_t>& diff);

// Writes an 8-bit RGBA PNG at compression level 1 without row filters; false on failure.
bool script_write_png(const std::string& path, const uint8_t* pixels, int64_t width, int64_t height);

// Paints the pointer (and, around a recent left press, the press ring) into a film frame.
void script_draw_pointer(uint8_t* pixels, int64_t width, int64_t height);
// Blends one colour into one pixel; outside the picture nothing is written.
void script_blend(uint8_t* pixels, int64_t width, int64_t height, int64_t x, int64_t y, float red, float green,
                  float blue, float alpha);

// Feeds the picture to the film encoder, starting it on the first frame.
void script_write_film_frame(int64_t width, int64_t height);
// Ends the film: closes the encoder's input and waits for it.
void script_end_film();

// The socket that VUZAR_CONTROL_FD names; -1 when unset or no number.
int script_control_fd();
// The `control` step: sends its text as one line on the control socket and waits, at most
// busy_max seconds, for the one-line answer. Anything but "ok", or no answer, fails the step.
void script_control(const script_step_t& step);
// Script mode ignores broken pipes: a dead encoder fails a write instead of ending the process.
void script_ignore_broken_pipes();

}  // namespace vuzar
