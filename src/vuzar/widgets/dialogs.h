// Dialogs: a modal box in a layer of its own over a dimming backdrop, centred on the window's
// content area, with a title bar (title, optional subtitle and close button; dragging it moves
// the dialog), a scrolling body and an optional footer of buttons. The caller owns a dialog_t per
// dialog and builds it every frame while it is open; the dialog reports code 19 (closed) on Esc
// or its close button, and its owner decides whether to close it.
//
// A frame of an open dialog is built in this order:
//   dialog_begin (backdrop, box, title bar) -- nothing else when it says the dialog is not open
//   dialog_body_begin ... content ... dialog_body_end
//   dialog_footer_begin ... buttons (dialog_buttons, message_boxes.h) ... dialog_footer_end
//   dialog_end (outline, end of the layer)
//
// Once placed, a dialog keeps its top edge while its content grows or shrinks; a window resize
// centres it again. Its offset from the centred place survives closing and reopening.
//
// Callers: message boxes, the app dialogs, the file browser and the panes' dialogs. UI thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "vuzar/widgets/scroll.h"
#include "vuzar/widgets/widget.h"

namespace vuzar {

// The caller's record of one dialog, zero at first; it outlives openings.
struct dialog_t {
    id_t id = 0;               // set by dialog_open
    float offset[2] = {0, 0};  // px from the centred place: dragged, corrected after layout
    scroll_t scroll;           // the body's; back at the top at every opening
};

// What dialog_begin is given every frame; lengths in UI units.
struct dialog_options_t {
    float width = 0;       // fixed, capped by the window
    float min_height = 0;  // least height
    float max_height = 0;  // 0: the content area's height less the margins
    std::string_view subtitle;
    bool closable = false;       // shows the close button
    bool escape_closes = false;  // Esc reports 19 (only with closable)
    font_t* font = nullptr;      // the title's; null: the bold UI font
    bool divider = false;        // lines between title bar, body and footer
    std::string_view name;       // script name; its parts are "name/title", "name/close", ...
};

// The memory of kind "dialog", reset by dialog_open.
struct dialog_state_t {
    bool built = false;       // built since it opened
    float height = 0;         // its height when it was placed
    float window_width = 0;   // the window width when it was placed
    float window_height = 0;  // the content area's height when it was placed
};

// Part numbers of a dialog's boxes under its id.
namespace dialog_part {
inline constexpr int64_t BACKDROP = 1;
inline constexpr int64_t TITLE_BAR = 2;
inline constexpr int64_t CLOSE = 3;
inline constexpr int64_t BODY = 4;
inline constexpr int64_t FOOTER = 5;
inline constexpr int64_t TITLE = 6;
inline constexpr int64_t SUBTITLE = 7;
inline constexpr int64_t TITLE_ROW = 8;
inline constexpr int64_t OUTLINE = 9;
}  // namespace dialog_part

// Opens the dialog's layer (a popup on top closes first), scrolls its body to the top when it
// was not open, forgets where it was placed and gives the focus to focus_id when not 0.
void dialog_open(ui_t& ui, id_t id, dialog_t& dialog, id_t focus_id);
bool p_dialog_open(const ui_t& ui, id_t id);
void dialog_close(ui_t& ui, dialog_t& dialog);

struct dialog_begun_t {
    bool open = false;   // false: nothing was built and nothing else may be
    bool first = false;  // the first frame it is built after an opening
};
// Stops with "The dialog_t belongs to another id".
dialog_begun_t dialog_begin(ui_t& ui, id_t id, dialog_t& dialog, std::string_view title,
                            const dialog_options_t& options);
// The body: a vertically scrolling area growing both ways; padding (UI units) left, right and
// bottom, and on top only with a divider; gap between its children.
// A body whose content scrolls itself (a list with its own scroll area) passes scrolls = false:
// the body then gives its content the room it has, instead of scrolling around it as well.
// sideways: the body scrolls sideways too, so rows wider than a narrow window stay whole.
void dialog_body_begin(ui_t& ui, float gap, float padding, bool scrolls = true, bool sideways = false);
void dialog_body_end(ui_t& ui);
// The footer: children right-aligned, a line on top with a divider.
void dialog_footer_begin(ui_t& ui);
void dialog_footer_end(ui_t& ui);
void dialog_end(ui_t& ui);

// Whether the focused field had a draft to revert; the dialog's Esc asks before it reports.
// Null (the default) asks focus_revert_draft; tests set a stand-in.
using dialog_revert_draft_t = bool (*)(ui_t& ui);
void dialog_set_revert_draft(dialog_revert_draft_t revert);

extern const widget_kind_t DIALOG_KIND;
extern const widget_kind_t DIALOG_OUTLINE_KIND;
extern const widget_kind_t DIALOG_TITLE_KIND;

}  // namespace vuzar
