// Message boxes: dialogs that ask one question (a message, an optional detail and one to three
// buttons: accept, cancel and discard). The owner opens one with message_box_open, builds it
// every frame with message_box and reads p_message_box_answer; the box closes itself at the end
// of the frame's input once it has an answer, so the owner reads the answer in that frame's
// update and the box is no longer built in that frame.
//
// The footer's buttons (dialog_buttons) serve every dialog's footer: on screen discard ...
// cancel, accept, with accept (index 0) rightmost; a pick reports code 2 with the button's index
// under the dialog's id.
//
// Callers: the start-up refusal, the panes' confirmations and notices, the app notices; the
// frame input calls message_box_close_answered. UI thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "vuzar/widgets/dialogs.h"

namespace vuzar {

struct message_box_options_t {
    std::string_view message;  // wrapped
    std::string_view detail;   // a second, dim paragraph; empty: none
    std::string_view accept = "OK";
    bool danger = false;       // a danger accept look, and the focus starts on cancel
    std::string_view cancel;   // empty: no cancel button
    std::string_view discard;  // empty: no discard button
    bool discard_danger = false;
    std::span<const std::string_view> tooltips;  // per button index
};

enum class message_box_answer_t : uint8_t { NONE = 0, ACCEPT = 1, CANCEL = 2, DISCARD = 3 };

// Opens a message box with the focus on its accept button.
void message_box_open(ui_t& ui, id_t id, dialog_t& dialog);
// Builds the box for this frame; false when it is not open. Stops with "A message box's discard
// needs a cancel" and "A message box's danger accept needs a cancel".
bool message_box(ui_t& ui, id_t id, dialog_t& dialog, std::string_view title, const message_box_options_t& options,
                 const dialog_options_t& dialog_options);
// This frame's answer: a pick (code 2) wins over closing (code 19, a cancel).
message_box_answer_t p_message_box_answer(const ui_t& ui, id_t id);
// At the end of a frame's input: closes the top layer when it is an answered message box.
void message_box_close_answered(ui_t& ui);

// A footer's buttons: labels in index order (accept first), a discard button at the far left
// with index labels.size(), enabled flags and tooltips by index (missing: enabled, none); name is
// the dialog's script name. Stops with "A dialog footer needs a button".
void dialog_buttons(ui_t& ui, id_t dialog, std::span<const std::string_view> labels, std::string_view discard,
                    std::span<const bool> enabled, std::string_view name, std::span<const std::string_view> tooltips,
                    bool discard_danger, bool danger);
// The id of footer button index of a dialog. Stops with "A dialog button's index is 0 or more".
id_t p_dialog_button_id(id_t dialog, int64_t index);

}  // namespace vuzar
