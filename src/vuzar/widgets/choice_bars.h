// Choice bars and steppers.
//
// A choice bar is a segmented control: a row (or column) of cells, one per text, one of them
// marked as chosen. The bar keeps nothing: its owner passes the chosen index every build and
// adopts a new one from the code 2 report under the bar's id (value = the cell index), which a
// click, the activate key or an arrow key on a cell sends before the cell's own code 1. Tab
// strips (tabs.h) share the cells' ids and the arrow-key movement (cell_group_event).
//
// A stepper edits a whole number between two bounds with a minus button, the number and a plus
// button. Unlike other controls it writes the caller's variable itself: the build clamps it and
// the frame's presses step it at the end of the input.
//
// Callers: dialogs and panes build both every frame; the input layer calls the kinds' slots.
// UI thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "vuzar/widgets/labels.h"
#include "vuzar/widgets/widget.h"

namespace vuzar {

// The id of cell index of the bar (or strip) parent: its child id. A negative index is fatal.
id_t p_choice_cell_id(id_t parent, int64_t index);

// One bar of cells. The chosen index marks no cell when outside the texts; the first cell is then
// the group's tab stop. Height in UI units, 0 or less for the font's line height + 12; font null
// for the UI font. Tooltips and alternates may be shorter than the texts; an alternate is another
// text a cell may show, whose width the cell keeps.
void choice_bar(ui_t& ui, id_t id, std::span<const std::string_view> texts, int64_t chosen, bool enabled, bool vertical,
                bool takes_focus, std::string_view part_base, font_t* font = nullptr, float height = 0,
                std::span<const std::string_view> tooltips = {}, std::span<const std::string_view> alternates = {});

// The control of cell index of a group (a bar or a strip) of count cells: it reports its index
// under the group's id, is on when chosen, and is the group's tab stop when chosen, or when it
// is the first and no cell is chosen. Named base/index.
control_t cell_control(id_t group, int64_t index, int64_t count, int64_t chosen, bool enabled, bool takes_focus,
                       std::string_view part_base);

// The event slot of every group of cells (choice bars and tab strips; the record's config.part
// holds the cell count): an arrow key on a focused cell activates and focuses the next or
// previous cell, wrapping at both ends whatever the group's direction.
bool cell_group_event(ui_t& ui, widget_record_t& record, const platform_event_t& event, double time);

// The cell kind's slots.
void draw_choice_cell(ui_t& ui, widget_record_t& record, rect_t rect);
void choice_cell_text(ui_t& ui, widget_record_t& label, rect_t rect);
// A cell's text ink for its control state: disabled, chosen or at rest.
ink_t p_choice_cell_ink(uint8_t control_state);

extern const widget_kind_t CHOICE_BAR_KIND;
extern const widget_kind_t CHOICE_CELL_KIND;

// ---- Stepper ---------------------------------------------------------------------------------

// What a stepper keeps from its build for the input that follows.
struct stepper_memory_t {
    int64_t* value = nullptr;  // the caller's variable
    int64_t shown = 0;         // its value at the build, clamped
    int64_t low = 0;
    int64_t high = 0;
};

// [−] value [+]: width in UI units, height in UI units (0 or less: the font's line height + 12).
// The value must stay valid until the next frame's input has ended; minimum above maximum or a
// null value is fatal. The buttons are named base/- and base/+.
void stepper(ui_t& ui, id_t id, int64_t* value, int64_t low, int64_t high, bool enabled, float width, float height = 0,
             font_t* font = nullptr, std::string_view part_base = {});
// The kind's input-end slot: this frame's presses of the two buttons, one step each, clamped.
void stepper_input_end(ui_t& ui, widget_record_t& record);

extern const widget_kind_t STEPPER_KIND;

}  // namespace vuzar
