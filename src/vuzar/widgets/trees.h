// Trees: a vertically scrolling column of rows that the owner declares anew in every build, in
// display order, between tree_begin and tree_end. A folder row says whether it is open; the
// owner then declares its children and closes it with tree_folder_end. What survives from frame
// to frame lives in the caller's tree_state_t: the scroll area, one tree_row_state_t per row id
// (open or not, where the row is drawn while it glides), the row drag and the focus memory.
// Everything else about a row comes again each frame in its tree_row_options_t.
//
// Rows are only recorded while declared. tree_end lays them out in one pass and gives boxes only
// to the rows near the visible part (and the few that input still needs); every run of other
// rows becomes one spacer box, so a tree of a million rows costs a few dozen boxes per frame.
// A host with many rows need not even declare them all: it asks p_tree_far_rows (or
// p_tree_near for a block such as a folder with its children) and gives the runs that no
// frame of this build can show as counts with tree_skip. Skipped rows keep their place in the
// content height, the scrollbar and the keyboard's row count; a key move that lands among
// them focuses its row in the next build, once the host has declared the rows around it.
//
// The tree reports to its owner under the tree id: 10 a folder opened (value 1) or closed (0),
// 11/12/13 a rename accepted, left or cancelled, 14 a row dropped (value the drop position,
// item the dragged row, other the target row), 18 rename asked; the row id is the report's item.
// A row's own presses report under the row id: 4 pressed (also a selecting keyboard move), 5
// clicked again, 6 right press, 7 right press on its arrow (before its 6).
//
// Texts and runs in the options are views: they must stay valid until the frame is drawn (frame
// storage or the caller's own). The input passes read only ids of the last build's rows.
//
// Callers: the sources pane and the kit host build trees; the widget passes call the slots.
// UI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vuzar/boxel/core.h"
#include "vuzar/boxel/ids.h"
#include "vuzar/draw/draw_list.h"
#include "vuzar/draw/rect.h"
#include "vuzar/draw/shapes.h"
#include "vuzar/text/text_types.h"
#include "vuzar/widgets/scroll.h"
#include "vuzar/widgets/widget.h"

namespace vuzar {

struct edit_t;

enum class tree_row_form_t : int64_t {
    ITEM = 0,     // arrow and icon; label 41 from the indent
    PLAIN = 1,    // no arrow nor icon; label 4 from the indent
    HEADING = 2,  // no arrow nor icon; label 5 from the row's left edge at every depth, in the hint ink
};

// Where a dragged row goes relative to the target row.
enum class tree_drop_t : int64_t {
    NONE = 0,
    BEFORE = 1,  // just before it, as its sibling
    INTO = 2,    // as its first child
    AFTER = 3,   // just after it and its subtree, as its sibling
};

// Kept per row id for as long as the tree state lives.
struct tree_row_state_t {
    bool expanded = false;
    float shown_y = 0;       // the drawn top in content pixels, gliding to the row's place
    float shown_indent = 0;  // the drawn indent, gliding to depth × 14 × scale
    double last_built = -1;  // time of the last build that gave the row boxes; -1 never
};

using tree_build_proc_t = void (*)(ui_t& ui, id_t row, void* user);
using tree_draw_proc_t = void (*)(void* user, rect_t rect);

// A row's look and behaviour, passed again every frame. A caller that fills its own starts from
// these zero values; tree_default_options gives those of tree_header.
struct tree_row_options_t {
    bool enabled = false;         // false: no presses, no focus, no drops; drawn disabled
    bool selectable = false;      // registers a control; without it only the arrow is live
    bool focusable = false;       // the row's control takes the focus
    bool draggable = false;       // the row can be dragged
    bool takes_children = false;  // a dragged row can drop into it
    bool drop_target = false;     // the row takes drops at all
    bool takes_siblings = false;  // a dragged row can drop before or after it
    bool expanded_at_first = false;
    bool accent = false;   // accent icon ink and the lightly selected back
    bool carried = false;  // moves with the dragged row
    int64_t inside_count = 0;
    int64_t items_count = 0;
    edit_t* rename = nullptr;  // while set, the row shows a rename field over this edit
    std::string_view name;     // the row control's script name; its arrow is "name/arrow"
    std::string_view rename_name;
    text_style_t label_style;
    std::span<const text_run_t> label_runs;
    color_t icon_color;  // alpha 0: the default ink
    std::string_view detail;
    std::span<const text_run_t> detail_runs;
    float detail_width = 0;  // pixels; 0: measured
    std::string_view tooltip;
    std::span<const text_run_t> tooltip_runs;
    const look_t* look = nullptr;            // replaces the row back
    tree_draw_proc_t draw = nullptr;         // drawn over the row after its own drawing
    tree_build_proc_t build = nullptr;       // builds the row's content instead of label, icon and detail
    std::array<float, 4> content_padding{};  // UI units: left, right, top, bottom
    float content_gap = 0;                   // UI units
    int64_t content_align_x = 0;
    int64_t content_align_y = 0;
    void* user = nullptr;
    tree_row_form_t form = tree_row_form_t::ITEM;
};

// The options of tree_header: enabled, focusable, takes children and siblings, content centred
// vertically, form HEADING.
tree_row_options_t tree_default_options();

// One row declared this frame.
struct tree_row_record_t {
    id_t id = 0;
    id_t parent = 0;    // the innermost open folder; 0 at depth 0
    id_t previous = 0;  // the row before it at the same depth under the same parent; 0 first
    std::string_view label;
    std::string_view icon;
    tree_row_options_t options;
    bool folder = false;
    bool current = false;
    bool open = false;     // folder and expanded
    bool carried = false;  // options.carried, or the parent is carried or dragged
    int64_t depth = 0;
    int64_t subtree_end = 0;  // index after the row's last descendant
    float y = 0;              // top in content pixels
    float shown_indent = 0;   // drawn indent this frame
    float offset = 0;         // shown_y - y this frame; 0 when not built
    rect_t rect;              // laid out (a skipped row's stands in the column)
    rect_t visible_rect;
    bool built = false;
    tree_row_state_t* state = nullptr;  // its row state, found once per build
    int64_t place = 0;                  // index among all rows of the build, skipped ones counted
};

// `previous` of a row declared right after a skipped run at its depth: some row not declared.
inline constexpr id_t TREE_SKIPPED_ROW = ~id_t{0};

// A run of rows that the host left out (tree_skip).
struct tree_skip_t {
    int64_t place = 0;  // the place of its first row
    int64_t count = 0;
    float y = 0;  // the top of its first row
};

// A key move whose row lies among skipped rows: it ends in the next build.
struct tree_move_t {
    id_t from = 0;      // the focused row the move started from; 0 none
    int64_t place = 0;  // the place the move reached
    int64_t step = 1;   // the way it scans for a movable row first
    uint8_t modifiers = 0;
    bool selects = false;  // the move reports code 4 for the row it lands on
};

struct tree_spring_t {
    id_t id = 0;
    double left_at = 0;  // when the pointer left its span; 0 while inside
};

// The caller's state of one tree; a default-constructed one is a valid start. It is read by the
// next frame's input, so it must stay valid (and in place) until that input has ended.
struct tree_state_t {
    scroll_t scroll;
    std::unordered_map<id_t, tree_row_state_t> row_states;  // never shrinks; references stay valid
    std::vector<tree_row_record_t> rows;                    // this build's, in order
    boxel_id_table_t row_index;                             // row id -> index; this build's only
    std::vector<int64_t> folders;                           // open folders being declared, innermost last
    std::vector<id_t> depth_tails;
    std::vector<tree_spring_t> spring_folders;
    id_t id = 0;
    float content_height = 0;
    float pending_gap = 0;
    float row_height = 0;
    float scale = 0;
    float visible_extent = 0;
    double now = 0;
    double last_time = 0;
    double drag_clock = 0;
    float dt = 0;
    id_t drag_row = 0;
    id_t target_row = 0;
    id_t hover_row = 0;
    id_t landed_row = 0;
    tree_drop_t drop = tree_drop_t::NONE;
    double hover_start = 0;
    double landed_at = 0;
    double hover_progress = -1;
    id_t expand_now_row = 0;
    bool metrics_changed = false;
    float marker_x = 0;
    float marker_y = 0;
    id_t rename_reported = 0;
    int64_t spacer_count = 0;
    id_t focus_row = 0;
    std::vector<id_t> focus_ancestors;  // nearest first
    id_t entry_row = 0;
    int64_t built_count = 0;         // rows given boxes in the last tree_end
    int64_t row_count = 0;           // rows declared or skipped so far in this build
    std::vector<tree_skip_t> skips;  // this build's skipped runs, in order
    std::vector<float> kept_tops;    // tops of the rows input needed in the last build
    tree_move_t move;                // a key move waiting for its row to be declared
    // Takes a new value, unique in the process, whenever a row's expanded changes through the
    // operations below (0 while no row was ever opened), so a host can keep what it derives
    // from the open rows for as long as it stays the same.
    uint64_t expansions = 0;
};

// ---- Declaring -------------------------------------------------------------------------------

// Opens the tree: its scroll area under id, sized by the sizings; a row height above 0 is in UI
// units, else the default (12 × scale + the UI font's line height). Stops with "Trees cannot
// nest" or "A tree state can be built only once per frame".
void tree_begin(ui_t& ui, id_t id, tree_state_t& tree, boxel_sizing_t width, boxel_sizing_t height, float row_height);
// Declares the next row; answers whether it is an open folder, whose children the caller then
// declares before tree_folder_end. Stops with "Row outside its tree" or "Duplicate tree row id".
bool tree_row(ui_t& ui, tree_state_t& tree, id_t id, std::string_view label, std::string_view icon, bool folder,
              bool current, const tree_row_options_t& options);
// A message row: not a folder, not current, the default options.
void tree_header(ui_t& ui, tree_state_t& tree, id_t id, std::string_view label);
// Stops with "tree_folder_end without its tree_row" when no folder is open.
void tree_folder_end(ui_t& ui, tree_state_t& tree);
// Empty space of height UI units before the next row. Stops with "Gap outside its tree" or
// "Negative tree gap".
void tree_gap(ui_t& ui, tree_state_t& tree, float height);
// Lays the rows out and closes the tree. Stops with "tree_end with a folder open: a
// tree_folder_end is missing".
void tree_end(ui_t& ui, tree_state_t& tree);

// ---- Declaring only the rows near the view ---------------------------------------------------
//
// Of the next count rows (from the current place, one row height each, no gap between them), how
// many at the front no frame of this build can give boxes: rows outside one margin of the visible
// part (as tree_build_row judges it, with a row to spare) and away from the rows that input
// needed in the last build (the pressed, focused, dragged, landed, renaming and entry rows and a
// layer's saved focus, each with a page and a row around it). count when none may.
int64_t p_tree_far_rows(const tree_state_t& tree, int64_t count);
// Whether any of the next count rows may need boxes: false means the host may skip them all.
bool p_tree_near(const tree_state_t& tree, int64_t count);
// Stands for count rows that the host leaves out here, at the depth of the next row: they take
// their height and their places but make no record, no row state and no boxes. The host must
// still declare every current row, every row in rename and every row whose id input names (its
// rows around the view and the kept rows come with p_tree_far_rows). Stops with "Skip outside its
// tree" or "Negative tree skip".
void tree_skip(ui_t& ui, tree_state_t& tree, int64_t count);
// The ids of the rows that input needs now and tree_end builds wherever they are, for a host
// that finds rows by id before it skips them: the pressed and focused controls, the dragged,
// landed and entry rows and the layers' saved focus (some may be no row of this tree, or 0).
// Finding them keeps such a row declared when rows inserted above it moved it far from where
// p_tree_far_rows expects it.
void p_tree_needed_ids(const ui_t& ui, const tree_state_t& tree, std::vector<id_t>& out);
// tree_skip of the rows p_tree_far_rows (count) finds at the front; answers how many. A host's
// loop over a run of rows: i += that when above 0, else declare row i and go on.
int64_t tree_skip_far(ui_t& ui, tree_state_t& tree, int64_t count);
// The index of the row declared at that place, or -1 when the place is skipped or out of range.
int64_t p_tree_index_at_place(const tree_state_t& tree, int64_t place);
// The top of the row at that place in this build, declared or skipped; -1 out of range.
float p_tree_place_top(const tree_state_t& tree, int64_t place);

// ---- Row states ------------------------------------------------------------------------------

// The row's state, made with expanded when the id has none. Change its expanded through
// tree_set_expanded or tree_expand, which count the change in tree.expansions.
tree_row_state_t* tree_state(tree_state_t& tree, id_t id, bool expanded);
// The row's expanded, or fallback when it has no state (none is made).
bool tree_expanded(const tree_state_t& tree, id_t id, bool fallback);
void tree_set_expanded(tree_state_t& tree, id_t id, bool expanded);
// Opens or closes a folder and reports code 10 (lasting) when that changes it.
void tree_expand(tree_state_t& tree, ui_t& ui, id_t id, bool expanded, uint8_t modifiers);
// The same with the modifiers of the routed event.
void tree_expand(tree_state_t& tree, ui_t& ui, id_t id, bool expanded);
// The row declared under id in the current build of the tree, or null.
tree_row_record_t* p_tree_row(tree_state_t& tree, id_t id);
const tree_row_record_t* p_tree_row(const tree_state_t& tree, id_t id);
int64_t p_tree_row_index(const tree_state_t& tree, id_t id);  // -1 when not declared
id_t p_tree_parent(const tree_state_t& tree, id_t id);

// ---- Layout pass -----------------------------------------------------------------------------

void tree_build_row(ui_t& ui, tree_state_t& tree, int64_t i);
void tree_flush_gap(ui_t& ui, tree_state_t& tree);
// Ids of the tree's parts.
id_t p_tree_column_id(id_t tree);
id_t p_tree_overlay_id(id_t tree);
id_t p_tree_spacer_id(id_t tree, int64_t k);
id_t p_tree_outer_id(id_t row);
id_t p_tree_arrow_id(id_t row);
id_t p_tree_rename_id(id_t row);

// ---- Glide and looks -------------------------------------------------------------------------

// One glide step of a built row toward (y, indent); keyboard_focus: the row holds the focus and
// it came by keyboard. Writes the state's shown place and last_built and the row's offset and
// shown indent; answers whether the row still moves (another frame is wanted).
bool tree_glide(const tree_state_t& tree, tree_row_record_t& row, tree_row_state_t& state, float y, float indent,
                bool keyboard_focus);
// The landed highlight's strength, elapsed seconds after a drop: two pulses fading out by 1.4 s.
float p_tree_landed_alpha(double elapsed);

struct tree_row_boxes_t {
    rect_t row, arrow, icon, label, detail;
};
tree_row_boxes_t tree_boxes(const tree_state_t& tree, const tree_row_record_t& row, rect_t rect);
bool p_joined(const tree_state_t& tree, int64_t i, int64_t j);
struct tree_joins_t {
    bool above = false;
    bool below = false;
};
tree_joins_t p_tree_row_joins(const tree_state_t& tree, int64_t i);
struct tree_ink_t {
    color_t color;
    uint8_t state = 0;
};
tree_ink_t p_tree_row_ink(const tree_state_t& tree, const tree_row_record_t& row);

void draw_tree_row(ui_t& ui, widget_record_t& record, rect_t rect);
void tree_row_fill_seen(ui_t& ui, widget_record_t& record, rect_t rect);
void tree_row_text_ink(ui_t& ui, const widget_record_t& label, color_t& color, uint8_t& state);
widget_stays_t tree_row_stays_in(const widget_record_t& record);
bool tree_row_key(const widget_record_t& record, key_bytes_t& key);

// ---- Keyboard, focus and rename --------------------------------------------------------------

void tree_input_begin(ui_t& ui, widget_record_t& record);
bool tree_event(ui_t& ui, widget_record_t& record, const platform_event_t& event, double time);
bool tree_key(ui_t& ui, tree_state_t& tree, const platform_event_t& event);
void tree_input_end(ui_t& ui, widget_record_t& record);
bool p_tree_holds_input(ui_t& ui, widget_record_t& record);
void tree_focus_settle(ui_t& ui, tree_state_t& tree);
// Ends a key move that reached skipped rows in the last input (tree.move), now that the host has
// declared the rows around its place; called by tree_end before tree_focus_settle.
void tree_move_end(ui_t& ui, tree_state_t& tree);
id_t tree_entry(const tree_state_t& tree, const ui_t& ui);
bool tree_movable(const tree_state_t& tree, const tree_row_record_t& row);
// The first movable row from index going by step (+1 or -1); -1 when none or index < 0.
int64_t tree_scan(const tree_state_t& tree, int64_t index, int64_t step);
int64_t p_tree_page_rows(float visible_extent, float row_height);

// ---- Dragging --------------------------------------------------------------------------------

void tree_drag_clear(tree_state_t& tree, ui_t& ui);
void tree_target(ui_t& ui, tree_state_t& tree, double time, bool live, id_t target, point_t point);
void tree_target_take(tree_state_t& tree, const tree_row_record_t& dragged, const tree_row_record_t& row,
                      tree_drop_t position);
void tree_drag_step(ui_t& ui, tree_state_t& tree);
void tree_layout_end(ui_t& ui, widget_record_t& record);
void tree_gone(ui_t& ui, void* memory);
void draw_tree_overlay(ui_t& ui, widget_record_t& record, rect_t rect);
void tree_overlay_fill_seen(ui_t& ui, widget_record_t& record, rect_t rect);
bool tree_overlay_frame_key(const widget_record_t& record, key_bytes_t& key);
// The count text of the drag chip: "% items", "% inside" or empty.
std::string p_tree_chip_count(const tree_row_record_t& row);

extern const widget_kind_t TREE_KIND;
extern const widget_kind_t TREE_ROW_KIND;
extern const widget_kind_t TREE_OVERLAY_KIND;

}  // namespace vuzar
