// The command palette: a popup, prompted by ":", in which the user types part of a command's
// name, label or alias and runs the command with Enter or a click. It lists every shown command
// of the registry, ranks the matches (alias equal, name equal, name prefix, name or label
// containing the text; registry order within each), shows each command's name, alias, label and
// keys, puts a disabled command's reason in place of its keys when highlighted or hovered, and
// queues the picked command on the registry's run queue. It is the popup form of the filter list
// (filter_list.h) in a card of kind "command line".
//
// The application opens it from its command's run operation (command_line_open) and builds it
// once a frame after the window's own build (command_line), which draws nothing unless the
// palette is the top layer.
//
// Ids: the palette has one fixed id (COMMAND_LINE_ID); its popup layer and card are part 0, the
// filter field part 1 (the filter list's parts). The row of command c has the list-row id of the
// palette's id and c (the command's index, not the row's place), and c as its control's value,
// so that a press on a row names its command. Rows are named "command_line/row/N" by place.
//
// The state lives in ui_t (command_line_t); UI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "vuzar/widgets/filter_list.h"

namespace vuzar {

struct command_line_t {
    filter_list_t filter_list;    // its highlight may be -1: no row highlighted
    std::vector<int32_t> rows;    // registry indexes of the listed commands, in shown order
    int64_t shown_count = 0;      // registered commands shown now: the footer's denominator
    std::vector<uint8_t> listed;  // per command: already in rows (kept between filterings)
};

// The palette's id.
id_t p_command_line_id();

// The palette's popup is the top layer.
bool p_command_line_open(const ui_t& ui);
// Opens the palette (nothing when it is on top already): an empty filter, nothing highlighted.
void command_line_open(ui_t& ui);
// Builds the palette while it is the top layer: font null for the UI font, width in UI units.
void command_line(ui_t& ui, font_t* font, float width);
// Rebuilds the rows from the filter text and keeps the highlight on the same command while the
// text is unchanged. Four passes over the shown commands, each appending the commands it matches
// that are not listed yet (ASCII letters without case; the text as typed, not trimmed):
//   0  the alias equals the text (every shown command when the text is empty; counts them)
//   1  the name equals it      2  the name begins with it      3  the name or label contains it
void command_line_filter(ui_t& ui);
// Runs a listed command: false when it is not listed, out of scope or disabled; else closes the
// palette, queues the command with its own data and asks for a frame.
bool command_line_pick(ui_t& ui, int32_t command);
// Releases the filter's edit and the rows (the registry's teardown).
void command_line_destroy(ui_t& ui);

// The kind's slots.
bool command_line_event(ui_t& ui, widget_record_t& record, const platform_event_t& event, double time);
void command_line_input_end(ui_t& ui, widget_record_t& record);
bool p_command_line_holds_input(ui_t& ui, widget_record_t& record);

extern const widget_kind_t COMMAND_LINE_KIND;

}  // namespace vuzar
