// Toasts: short message cards in a column at the bottom-left corner of the window that go away
// by themselves after a time, or when the user closes one, clicks one of its action buttons or
// presses Escape. The application shows its problems and notices this way; a problem's toast
// carries the problem's id as its key, so the same problem replaces its toast and the toast can
// be closed when the problem clears.
//
// A toast that is flagged (a warning) or has an action is sticky: only a plain toast is replaced
// by another plain one, and only sticky toasts answer Escape and take the keyboard focus.
//
// Toasts live in ui_t, not in widget memory. The frame calls toast_input_begin at the start of
// its input, toast_escape with an Escape nothing took while no layer is open, toast_input_end at
// the end of its input, toast_build from build_end after the application's boxes and before the
// tooltips, and toasts_destroy from ui_destroy. UI thread only: other threads post work that the
// UI thread turns into toast calls.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vuzar/boxel/ids.h"
#include "vuzar/text/text_types.h"

namespace vuzar {

struct ui_t;
struct input_t;

// An action button of a toast: its click is reported under id.
struct toast_action_t {
    std::string label;
    id_t id = 0;
};

// What a caller shows; fill with designated initialisers.
struct toast_options_t {
    double time = 0;  // seconds; 0: by its kind and its length
    std::span<const text_run_t> runs = {};
    std::span<const toast_action_t> actions = {};
    bool flagged = false;  // a warning: drawn in the danger colour, shown longest
    id_t key = 0;          // a new toast of the same key replaces this one; 0 none
};

// One shown toast; the UI owns it and every string in it.
struct toast_t {
    uint32_t id = 0;  // its number; its card's id comes from it
    id_t key = 0;
    std::string text;
    std::vector<text_run_t> runs;
    std::vector<toast_action_t> actions;
    bool flagged = false;
    double time = 0;     // seconds it stays once its clock (re)starts
    double expires = 0;  // the time_now at which it goes
};

// Shows a toast, replacing toasts of the same text or key, and a plain one when it is plain.
// Stops with "A toast's action needs a label and an id to report its click under" and "A
// toast's time is 0, its kind's and its length's, or more".
void toast(ui_t& ui, std::string_view text, const toast_options_t& options = {});
// Closes the oldest toast whose key or one of whose action ids is id; 0 closes nothing.
void toast_close(ui_t& ui, id_t id);
// Removes the toast at index.
void toast_forget(ui_t& ui, size_t index);
// Forgets every toast, newest first.
void toasts_destroy(ui_t& ui);

// How long a toast stays when its time is 0: 10 s flagged, 8 s with an action, else 4 s, plus
// 0.3 s for every word past the twelfth.
double p_toast_time(std::string_view text, bool flagged, bool has_action);
// Whether the focus is on the toast's close button or one of its actions.
bool p_toast_focused(const input_t& input, const toast_t& toast);
// The id of a toast's card and of its close button.
id_t p_toast_card_id(uint32_t number);
id_t p_toast_close_id(uint32_t number);
// The id of the toast column's scroll area.
id_t p_toast_column_id();

void toast_input_begin(ui_t& ui);
void toast_input_end(ui_t& ui);
bool toast_escape(ui_t& ui);
void toast_build(ui_t& ui);

}  // namespace vuzar
