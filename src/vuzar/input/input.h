// The input state: the controls of the last completed build with their id lookup, the keyboard
// focus with its sessions, the layer stack, the reports that controls leave for their owners,
// the press session with click counting, drags and the grab clock, and mouse boxes.
//
// Callers: the build end fills the controls and calls controls_lookup_build; widgets and
// containers call focus, layer_open, layer_close, report and the predicates while they build;
// frame input and dispatch use them while they route events; panes read reports and mouse boxes.
// UI thread only. Widget kinds reach the input layer only through the slots of widget_kind_t.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vuzar/boxel/ids.h"
#include "vuzar/draw/frame_key.h"
#include "vuzar/draw/rect.h"
#include "vuzar/input/file_drop.h"
#include "vuzar/input/gestures.h"
#include "vuzar/input/key_lookup.h"
#include "vuzar/theme/color.h"

namespace vuzar {

struct ui_t;
struct boxel_t;
struct boxel_box_t;
struct control_t;
struct mouse_event_t;
struct widget_record_t;

// Where a widget's drawing stays: inside its box along x, along y, grown by the outset.
struct widget_stays_t {
    bool x = true;
    bool y = true;
    float outset = 0;
};

// What the input layer asks of a widget kind. A slot left empty means the kind has none. The
// widget layer fills these for its kinds; the input layer's own kinds are mouse boxes and click
// boxes.
struct widget_kind_t {
    std::string_view name;
    bool grabs = false;        // a press keeps the mouse however it moves, with every button
    bool menu_key = false;     // takes the menu key itself
    bool see_through = false;  // does not stop a press of a button it does not take
    // Receives the pressed control's mouse events; says whether it took the event.
    bool (*mouse)(ui_t& ui, const control_t& control, const mouse_event_t& event) = nullptr;
    // Receives keys and text while its control has the focus; says whether it took the event.
    bool (*key)(ui_t& ui, const control_t& control, const platform_event_t& event) = nullptr;
    // Told of focus changes: 0 left, 1 by mouse or program, 2 by keyboard, 3 again by keyboard.
    void (*focus)(ui_t& ui, const control_t& control, int32_t reason) = nullptr;

    // The widget layer's slots (widgets/widget.h); the passes skip empty ones.
    void (*draw)(ui_t& ui, widget_record_t& record, rect_t rect) = nullptr;
    void (*draw_after)(ui_t& ui, widget_record_t& record, rect_t rect) = nullptr;
    void (*draw_text)(ui_t& ui, widget_record_t& label, rect_t rect) = nullptr;
    widget_stays_t (*stays_in)(const widget_record_t& record) = nullptr;
    // Adds the kind's own visible state to the frame key; false: the frame cannot be keyed.
    bool (*frame_key)(const widget_record_t& record, key_bytes_t& key) = nullptr;
    void (*fill_seen)(ui_t& ui, widget_record_t& record, rect_t rect) = nullptr;
    // Lends ink to the labels built inside; a kind with it is pushed on the lender stack.
    void (*text_ink)(ui_t& ui, const widget_record_t& label, color_t& color, uint8_t& state) = nullptr;
    void (*input_begin)(ui_t& ui, widget_record_t& record) = nullptr;
    void (*input_end)(ui_t& ui, widget_record_t& record) = nullptr;
    void (*layout_end)(ui_t& ui, widget_record_t& record) = nullptr;
    bool layout_end_late = false;  // true: runs before the scroll areas settle their scrollbars
    bool (*event)(ui_t& ui, widget_record_t& record, const platform_event_t& event, double time) = nullptr;
    bool (*holds_input)(ui_t& ui, widget_record_t& record) = nullptr;
    void (*watch)(ui_t& ui, widget_record_t& record, const platform_event_t& event, double time) = nullptr;
    // Adjusts the declared layout after a solve; true makes the layout solve again.
    bool (*place)(ui_t& ui, widget_record_t& record, std::vector<boxel_box_t>& declared) = nullptr;
    bool place_flag = false;
    int64_t memory_size = 0;  // bytes of memory kept per id; 0 keeps none
    void (*memory_init)(void* memory) = nullptr;
    void (*memory_destroy)(void* memory) = nullptr;
    // A widget of the kind was not built in a build; its memory is freed next.
    void (*gone)(ui_t& ui, void* memory) = nullptr;
};

// Mouse-button bits and modifier bits used throughout the input layer.
inline constexpr uint8_t BUTTON_LEFT = 1;
inline constexpr uint8_t BUTTON_RIGHT = 2;
inline constexpr uint8_t BUTTON_MIDDLE = 4;
inline constexpr uint8_t BUTTONS_ALL = 7;
inline constexpr uint8_t MODIFIER_SHIFT = 1;
inline constexpr uint8_t MODIFIER_CTRL = 2;
inline constexpr uint8_t MODIFIER_ALT = 4;
inline constexpr uint8_t MODIFIER_CMD = 8;

// Whether a platform event is a mouse button, and the button's bit.
inline bool p_is_button(const platform_event_t& event) {
    return event.kind == platform_event_kind_t::KEYBOARD && event.key >= KEY_MOUSE_LEFT && event.key <= KEY_MOUSE_RIGHT;
}
inline uint8_t p_button_bit(uint32_t key) {
    return key == KEY_MOUSE_LEFT ? BUTTON_LEFT : key == KEY_MOUSE_RIGHT ? BUTTON_RIGHT : BUTTON_MIDDLE;
}

inline constexpr float NO_REACH = std::numeric_limits<float>::max();

// One interactive box of a build. The fields marked (build end) are filled once the layout is
// solved.
struct control_t {
    std::string script_name;
    id_t id = 0;
    id_t layer = 0;  // the layer it was built in; 0 for the base
    const widget_kind_t* kind = nullptr;
    void* memory = nullptr;
    bool enabled = true;
    bool focusable = false;
    bool focus_on_press = false;
    bool focus_inside = false;
    bool selected = false;
    bool tab_first = false;
    int64_t walk_order = 0;  // (build end)
    id_t focus_group = 0;
    bool tab_stop = true;
    int64_t focus_order = 0;  // (build end)
    rect_t hover_rect;        // (build end)
    float outset_x = 0;
    float outset_y = 0;
    int16_t z = 0;  // (build end)
    float reach = NO_REACH;
    bool hover = false;
    bool draggable = false;
    float drag_threshold = 4;
    bool press_report_modifiers = false;
    id_t second_id = 0;  // an activation also reports value under this id (code 2) first
    int64_t value = 0;
    bool typing = false;
    bool keeps_opener_focus = false;  // under a popup, keys still come back to the popup's opener
    key_action_t kept_actions = 0;
    uint8_t buttons = 0;
    rect_t rect;                  // (build end)
    rect_t clip;                  // (build end)
    int64_t ancestors_first = 0;  // (build end) its run in ancestor_ids: parent first, up to
    int64_t ancestors_count = 0;  // and including its layer's root box
};

struct layer_t {
    id_t id = 0;
    id_t saved_focus = 0;
    id_t owner = 0;  // a popup's opener
    uint64_t saved_session = 0;
    bool saved_keyboard = false;
    bool popup = false;
    uint32_t value = 0;           // a popup's value from its opener
    bool is_message_box = false;  // closes itself once answered
    void* memory = nullptr;
};

// Report codes; the panes compare these numbers.
namespace report_code {
inline constexpr int64_t ACTIVATED = 1;
inline constexpr int64_t PICKED = 2;
inline constexpr int64_t SLID = 3;
inline constexpr int64_t ROW_PRESSED = 4;
inline constexpr int64_t ROW_DOUBLE_CLICKED = 5;
inline constexpr int64_t MENU_REQUESTED = 6;
inline constexpr int64_t RIGHT_PRESSED = 7;
inline constexpr int64_t SUBMITTED = 8;
inline constexpr int64_t FOCUS_LOST = 9;
inline constexpr int64_t EXPANDED = 10;
inline constexpr int64_t RENAME_ACCEPTED = 11;
inline constexpr int64_t RENAME_LEFT = 12;
inline constexpr int64_t RENAME_CANCELLED = 13;
inline constexpr int64_t DROPPED = 14;
inline constexpr int64_t PRESSED_OUTSIDE = 15;
inline constexpr int64_t VALUE_CHANGED = 16;
inline constexpr int64_t PICKER_CLOSED = 17;
inline constexpr int64_t RENAME_ASKED = 18;
inline constexpr int64_t CLOSED = 19;
}  // namespace report_code

struct report_t {
    id_t id = 0;
    id_t item = 0;
    id_t other = 0;  // a second subject: a drop's target
    int64_t code = 0;
    int64_t value = 0;
    uint8_t modifiers = 0;  // filled by report
    std::string text;       // the report's own copy
    bool lasting = false;   // survives a layer opening or closing during the passes
    float mouse_x = 0;
    float mouse_y = 0;
};

// Mouse event kinds.
inline constexpr int64_t MOUSE_PRESS = 0;
inline constexpr int64_t MOUSE_RELEASE = 1;
inline constexpr int64_t MOUSE_CANCEL = 2;
inline constexpr int64_t MOUSE_MOVE = 3;

struct mouse_event_t {
    id_t id = 0;
    int64_t kind = MOUSE_PRESS;
    uint8_t button = 0;
    uint8_t held = 0;  // press and move: all the session's buttons; release and cancel: the others
    float x = 0;
    float y = 0;
    float local_x = 0;
    float local_y = 0;
    int64_t click_count = 0;
    bool moved = false;
    bool clicked = false;
    bool shift = false, ctrl = false, alt = false, cmd = false;
};

struct drop_t {
    id_t dragged = 0;
    id_t target = 0;
    float x = 0;
    float y = 0;
    double time = 0;
    uint8_t modifiers = 0;
};

struct owed_release_t {
    id_t id = 0;
    uint8_t buttons = 0;
};

// The input layer's state, a member of ui_t. The key table and this frame's key events live in
// ui_t beside it.
struct input_t {
    double event_time = 0;
    uint8_t event_button = 0;
    boxel_id_table_t control_ids;  // id -> index in controls, this build's only (reused, so no allocation)
    uint64_t lookup_generation = 0;
    std::vector<report_t> reports;
    int64_t reports_delivered = 0;
    std::vector<mouse_event_t> mouse_events;
    std::vector<gesture_t> gestures;
    uint64_t layer_changes = 0;
    std::vector<layer_t> layers;  // bottom first
    uint8_t buttons_held = 0;
    uint8_t buttons_stale = 0;
    double stale_since[3] = {0, 0, 0};
    double grab_time = 0;
    float grab_step = 0;
    bool grab_clock_stopped = false;
    bool grab_press_new = false;      // a press session opened since the grab clock last ran
    std::vector<control_t> controls;  // the last completed build's, in walk order
    std::vector<id_t> ancestor_ids;
    id_t focus_reported = 0;
    id_t focus_restored = 0;
    id_t focus_id = 0;
    uint64_t focus_session = 0;
    uint64_t focus_sessions = 0;
    id_t group_focus = 0;
    id_t group_member = 0;
    id_t focus_shown = 0;
    uint64_t input_frame = 0;
    bool in_passes = false;
    bool keyboard_focus = false;
    float mouse_x = 0;
    float mouse_y = 0;
    float end_mouse_x = 0;
    float end_mouse_y = 0;
    float popup_mouse_x = 0;
    float popup_mouse_y = 0;
    // The press session.
    id_t press_id = 0;
    uint8_t grab_buttons = 0;
    uint8_t press_buttons = 0;
    float press_x = 0;
    float press_y = 0;
    uint8_t press_modifiers = 0;
    bool moved = false;
    bool left_source = false;
    id_t drag_id = 0;
    bool keep_press_modifiers = false;
    drop_t drop;
    std::vector<owed_release_t> owed_releases;
    uint8_t modifiers = 0;
    uint8_t repeat = 0;
    uint8_t dropped_buttons = 0;  // buttons whose press happened outside the window, kept across pumps
    // The click chain.
    id_t last_click_id = 0;
    int64_t click_count = 0;
    double last_click_time = 0;
    float last_click_x = 0;
    float last_click_y = 0;
    float click_distance = 6;
    double double_click_time = 0.5;
    // Files dropped in this frame's pump, and the files dragged over the window.
    std::vector<file_drop_t> dropped_files;
    file_hover_t file_hover;
};

// ---- Controls --------------------------------------------------------------------------------

// The control of the last build with that id, or none.
const control_t* p_control(const input_t& input, id_t id);
// Rebuilds the id lookup over controls; ids no longer there are dropped.
void controls_lookup_build(input_t& input);

// ---- Focus -----------------------------------------------------------------------------------

void focus(ui_t& ui, id_t id, bool by_keyboard);
void focus_member(ui_t& ui, id_t id, id_t group, bool by_keyboard);
void focus_leave(ui_t& ui);
void focus_report_lost(input_t& input);

// ---- Layers ----------------------------------------------------------------------------------

void layer_open(ui_t& ui, id_t id);
void layer_close(ui_t& ui);

id_t p_top_layer(const input_t& input);
id_t p_popup(const input_t& input);
id_t p_popup_layer(const input_t& input);
void* p_popup_memory(const input_t& input);
id_t p_popup_owner(const input_t& input);
bool p_layer_on_top(const input_t& input, id_t layer, uint64_t layer_changes);
id_t p_layer_focus(const input_t& input, id_t layer);
bool p_focus_suspended(const input_t& input, id_t id);
bool p_can_take_input(const input_t& input, const control_t& control);
bool p_control_shown(const input_t& input, const control_t& control);
bool p_focused(const input_t& input, id_t id);
int64_t p_depth_within(const input_t& input, id_t control, id_t box);
int64_t p_focus_depth_within(const input_t& input, id_t box);
id_t p_focus_inside_of(const input_t& input, const control_t& control);
key_target_t p_key_target(const input_t& input);

// ---- Key events ------------------------------------------------------------------------------

// Records a keyboard or text event (not a mouse button) as this frame's current key event.
void key_record(ui_t& ui, const platform_event_t& event, bool taken, id_t target);
void key_take(ui_t& ui, const platform_event_t& event, id_t target);

// The key lookup's view of the input layer.
class input_keys_t final : public key_input_t {
  public:
    explicit input_keys_t(const input_t& input) : input_(input) {}
    key_target_t key_target() const override;
    int64_t depth_within(id_t control, id_t owner) const override;
    bool repeat() const override;
    uint8_t modifiers() const override;
    int64_t layer_changes() const override;

  private:
    const input_t& input_;
};

// ---- Reports ---------------------------------------------------------------------------------

void report(input_t& input, const report_t& record, uint8_t modifiers, bool lasting);
// The same with the modifiers of the routed event: the press's own when its control keeps them,
// else the held ones without those the matched key binding used.
void report(ui_t& ui, const report_t& record, bool lasting);
void reports_keep_lasting(input_t& input);
// Frees the reports delivered to the previous frame and moves the rest to the front.
void reports_drop_delivered(input_t& input);

// The reports visible now: all of them during the passes, else the delivered ones.
struct reports_view_t {
    const report_t* data = nullptr;
    int64_t count = 0;
    const report_t* begin() const { return data; }
    const report_t* end() const { return data + count; }
};
reports_view_t p_reports(const input_t& input);
// The latest visible report with that id and code, or none.
const report_t* p_report(const input_t& input, id_t id, int64_t code);
bool p_clicked(const input_t& input, id_t id);
bool p_submitted(const input_t& input, id_t id);
bool p_pressed_outside(const input_t& input, id_t id);

// ---- Presses and the mouse -------------------------------------------------------------------

// Counts clicks (for presses) and hands one mouse event to the pressed control's kind.
void press_mouse(ui_t& ui, int64_t kind, uint8_t button, double time, bool clicked);
void press_cancel(ui_t& ui, uint8_t buttons);
void input_mouse_move(ui_t& ui, float x, float y);
void grab_clock(input_t& input, double now);
void input_lost_releases(input_t& input);

mouse_event_t p_mouse_event(const input_t& input, id_t id, int64_t kind, uint8_t button, uint8_t held,
                            int64_t click_count, bool moved, bool clicked);
bool p_mouse_in(const input_t& input, const control_t& control);
// The control's rect grown by its outsets on each side (when it has a positive size).
rect_t p_hit_rect(const control_t& control);
// Whether the point lies in the rect, edges included; a rect without positive size holds none.
bool p_point_in(rect_t r, float x, float y);
// Ends the press session (no events).
void press_clear(input_t& input);
struct drag_offset_t {
    bool has = false;
    float offset = 0;
};
drag_offset_t p_drag_offset(input_t& input, const mouse_event_t& event, int32_t axis);

// ---- Dispatch -------------------------------------------------------------------------------

// Routes one event that no widget took: presses and releases to the control under the mouse,
// navigation keys to the focus order, the menu key, and other keys and text to the focused
// control's kind. Says whether the event was taken.
bool dispatch(ui_t& ui, const platform_event_t& event, double time);
// The control under the mouse in the top layer; hover asks for the hover rules, buttons filters
// by the buttons a control takes (0: any).
id_t p_mouse_target(const input_t& input, bool hover, uint8_t buttons);
const control_t* p_menu_key_target(const input_t& input, const control_t& focused);
void menu_key_report(ui_t& ui, const control_t& control);

// ---- Mouse boxes and click boxes -------------------------------------------------------------

struct mouse_box_options_t {
    uint8_t buttons = 0;
    bool enabled = true;
    bool focusable = false;
    bool keeps_tab = false;
    bool typing = false;
    bool tab_first = false;
    float drag_threshold = 4;
    std::string_view script_name;
};

extern const widget_kind_t MOUSE_BOX_KIND;

// The control templates of a mouse box and a click box, for the build being made at the given
// layer. (The button kind belongs to the widget layer, which passes it in.)
control_t mouse_box_control(id_t id, id_t layer, const mouse_box_options_t& options);
control_t click_box_control(id_t id, id_t layer, const widget_kind_t* button_kind, bool enabled, bool focusable,
                            std::string_view script_name);

struct mouse_box_state_t {
    bool exists = false;
    bool pressed = false;
    bool moved = false;
    uint8_t grab_buttons = 0;
    uint8_t press_buttons = 0;
    rect_t rect;
    float x = 0, y = 0;
    float local_x = 0, local_y = 0;
    float press_x = 0, press_y = 0;
};
mouse_box_state_t p_mouse_box_state(const input_t& input, id_t id);

// ---- Hover and control state -----------------------------------------------------------------

bool p_hovered(const ui_t& ui, id_t id);
bool p_hovered_in(const ui_t& ui, id_t id, rect_t rect);
bool p_hovered_within(const ui_t& ui, id_t box);

// Bits of p_control_state, for drawing.
inline constexpr uint8_t CONTROL_EXISTS = 1;
inline constexpr uint8_t CONTROL_HOVERED = 2;
inline constexpr uint8_t CONTROL_PRESSED = 4;
inline constexpr uint8_t CONTROL_FOCUSED = 8;
inline constexpr uint8_t CONTROL_ENABLED = 16;
inline constexpr uint8_t CONTROL_SELECTED = 32;
inline constexpr uint8_t CONTROL_FOCUSABLE = 64;
inline constexpr uint8_t CONTROL_TAKES_INPUT = 128;
uint8_t p_control_state(const ui_t& ui, id_t id);

// Frees everything the input state holds.
void input_destroy(input_t& input);

}  // namespace vuzar
