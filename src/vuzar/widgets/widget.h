// The widget model: the record each builder leaves behind in a build, the open-widget and
// lender stacks of a build, the widget memory kept by id from build to build, and the build
// cycle that opens and closes every frame's declarations (build_begin, build_end).
//
// Callers: the frame loop calls build_begin and build_end around its window build; every
// control and container builder calls widget_begin (and widget_push/widget_pop for
// containers); the passes (widgets/passes.cpp) walk the records of the last build.
// UI thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vuzar/boxel/core.h"
#include "vuzar/boxel/ids.h"
#include "vuzar/draw/frame_key.h"
#include "vuzar/draw/shapes.h"
#include "vuzar/input/input.h"
#include "vuzar/text/lines.h"
#include "vuzar/text/text_types.h"
#include "vuzar/widgets/scroll.h"
#include "vuzar/widgets/widget_texts.h"

namespace vuzar {

// The configuration a builder fills; members a kind does not use stay zero.
struct widget_config_t {
    uint8_t draw_order = 0;  // 0: drawn as the walk enters the box, outside its clip; 1: inside
    id_t owner = 0;          // the widget whose label or icon this is, or whose ink it borrows
    const widget_kind_t* owner_kind = nullptr;
    uint64_t flags = 0;  // each kind defines its own
    void* data = nullptr;
    bool clip = false;  // drawing is clipped to the box
    float number = 0;
    int64_t part = 0;
    color_t color;
    std::string_view text;                // frame storage (base/arena.h) or a literal: read only
    std::span<const text_run_t> runs;     // while the frame is built and drawn, never by input
    std::span<const boxel_mark_t> marks;  // x-position marks of a long one-line label
    text_style_t style;
    int32_t alt_letter = 0;
    font_t* font = nullptr;
    float letter_spacing = 0;
    look_t look;
};

// A widget's keyboard focus ring: shown, the focused control's clip, and the box that owes the
// ring (the parent of the control's box; -1 when none).
struct focus_ring_t {
    bool shown = false;
    rect_t clip;
    int64_t box = -1;
};

// seen_flags bits.
inline constexpr uint32_t SEEN_LIVE = 4;  // the widget is in the top layer

// What a widget shows this frame, rewritten before every drawn frame (widgets_fill_seen).
struct widget_seen_t {
    uint8_t control_state = 0;  // p_control_state of its control (its owner's for a label)
    focus_ring_t focus_ring;
    text_lines_t lines;  // of a layout-text label
    rect_t parts[4];     // part rects stored by seen_part
    uint8_t parts_seen = 0;
    uint32_t seen_flags = 0;
    // Copied from the owner's configuration for a label that belongs to another widget.
    uint64_t owner_flags = 0;
    color_t owner_color;
    void* owner_data = nullptr;
    int64_t owner_part = 0;
    float mouse_x = 0;  // the mouse point, when a fill_seen slot asked for it
    float mouse_y = 0;
};

struct widget_record_t {
    id_t id = 0;  // also its layout box's id
    const widget_kind_t* kind = nullptr;
    void* memory = nullptr;
    id_t layer = 0;
    uint64_t layers_version = 0;
    int64_t box = 0;
    widget_config_t config;
    widget_seen_t seen;
};

struct widget_memory_entry_t {
    const widget_kind_t* kind = nullptr;
    id_t id = 0;
    void* memory = nullptr;  // null marks a free entry
    bool opened = false;     // opened by widget_memory_open this memory frame, not yet claimed
};

struct widget_open_t {
    int64_t record = 0;
    int64_t controls = 0;  // controls added to the build before it opened
    int64_t gestures = 0;  // gesture boxes added before it opened
};

struct widget_lender_t {
    int64_t box = 0;
    id_t id = 0;
    const widget_kind_t* kind = nullptr;
};

// Pass bits: a pass whose bit is clear does nothing.
inline constexpr uint32_t PASS_INPUT_BEGIN = 1;
inline constexpr uint32_t PASS_EVENT = 2;
inline constexpr uint32_t PASS_INPUT_END = 4;
inline constexpr uint32_t PASS_LAYOUT_END = 8;
inline constexpr uint32_t PASS_PLACE = 16;
inline constexpr uint32_t PASS_WATCH = 32;

// A list whose elements outlive clear(): the next build overwrites them in place, so strings and
// arrays inside keep their storage and a steady UI allocates nothing per build.
template <typename T>
class kept_list_t {
  public:
    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    T& operator[](size_t i) { return items_[i]; }
    const T& operator[](size_t i) const { return items_[i]; }
    T& back() { return items_[count_ - 1]; }
    T* begin() { return items_.data(); }
    T* end() { return items_.data() + count_; }
    const T* begin() const { return items_.data(); }
    const T* end() const { return items_.data() + count_; }
    void clear() { count_ = 0; }
    // The next element: one a former build used (the caller overwrites every member), or new.
    T& next() {
        if (count_ == items_.size()) items_.emplace_back();
        return items_[count_++];
    }

  private:
    std::vector<T> items_;
    size_t count_ = 0;
};

// A focus ring owed by a drawing widget, drawn by the walk once it leaves the owing box.
struct focus_ring_debt_t {
    bool owed = false;
    bool armed = false;
    int64_t owing_box = -1;
    rect_t ring;
    float radius = 0;
    rect_t ring_clip;
};

// Per room-keeping scroll area, during one layout settling.
struct settle_area_t {
    scroll_t* scroll = nullptr;
    int64_t box = -1;
    int64_t header = -1;
    bool room = false;   // room is reserved in this settling
    bool exact = false;  // ... decided before the first solve
    bar_room_saved_t saved;
};

// The layout settling's storage, kept from build to build so that settling allocates nothing
// once it has grown.
struct settle_scratch_t {
    std::vector<boxel_box_t> declared;  // the declared boxes, which placing and bar room change
    std::vector<int64_t> pending;
    size_t children = 0;
    std::vector<settle_area_t> areas;
    int64_t solves = 0;  // how many times the last settling solved
};

// The widget layer's group of ui_t.
struct widgets_t {
    bool building = false;
    kept_list_t<widget_record_t> records;  // this build's (the last build's once it ended)
    std::vector<int64_t> index;            // box index -> record index, -1 for none
    bool indexed = false;                  // index holds the last build's
    std::vector<widget_open_t> open;
    std::vector<widget_lender_t> lenders;
    uint32_t passes = 0;
    std::vector<control_t> controls;                    // the controls declared in this build, in order
    std::vector<int64_t> by_walk;                       // build end: walk position -> control
    bool culling = true;                                // widgets outside the clip are not drawn
    std::vector<std::pair<id_t, float>> width_answers;  // laid_out_width's answers in this build
    bool caret_shown = false;                           // cleared by every build end; set by a text field's layout end
    settle_scratch_t settle;
    // Widget memory.
    boxel_id_table_t memory_ids;  // id -> entry index; its frame is the memory frame
    std::vector<widget_memory_entry_t> memory;
    // The tooltips registered in the build, and the tooltip state across frames.
    widget_texts_t texts;
    // Drawing.
    focus_ring_debt_t ring_debt;
    std::vector<uint8_t> walk_pushes;  // per entered box of the draw walk: which clips it pushed
};

// The id of an unnamed part of a widget: a number under its parent's id (labels' inner parts use
// part 1 with index 0).
id_t p_index_id(id_t parent, int64_t index, int64_t part);

// The id of the app box every build opens under the layout root.
id_t app_box_id();

// ---- Records ---------------------------------------------------------------------------------

// Opens the widget's layout box, records the widget and answers its memory (null for kinds
// that keep none). The builder closes the box with boxel_box_end after its children.
void* widget_begin(ui_t& ui, const widget_kind_t& kind, id_t id, const boxel_box_config_t& box,
                   const widget_config_t& config);
// The same, then adds a control for the id: the control's kind and memory are the widget's
// unless the declaration names its own.
void* widget_begin(ui_t& ui, const widget_kind_t& kind, id_t id, const boxel_box_config_t& box,
                   const widget_config_t& config, const control_t& control);
// Appends a record for the box at box_index; answers the widget's memory.
void* widget_record(ui_t& ui, const widget_kind_t& kind, id_t id, int64_t box_index, const widget_config_t& config);
// The record of the last build's widget on the box of that id; null during a build until the
// layout is solved, and for boxes without a widget.
widget_record_t* p_widget(ui_t& ui, id_t id);
widget_record_t* p_widget_of_box(ui_t& ui, int64_t box_index);
bool p_widget_open(const ui_t& ui, const widget_kind_t& kind);
// The index of the box of that id in the current layout frame, or -1.
int64_t p_box_of(const ui_t& ui, id_t id);
// A box's laid-out rect.
rect_t p_box_rect(const boxel_box_t& box);
void widget_push(ui_t& ui);
widget_record_t& p_widget_top(ui_t& ui, const widget_kind_t& kind);
widget_open_t widget_pop(ui_t& ui, const widget_kind_t& kind);
void widgets_index(ui_t& ui);

// ---- Memory ----------------------------------------------------------------------------------

void* widget_memory_open(ui_t& ui, const widget_kind_t& kind, id_t id);
void* widget_memory_take(ui_t& ui, const widget_kind_t& kind, id_t id, bool opened);
void* p_widget_memory(ui_t& ui, const widget_kind_t& kind, id_t id);
// For a kind whose memory begins with a pointer to the caller's object it serves: binding it to
// another object resets the memory (gone, destroy, zero, init) unless a widget of the kind in
// this build still serves the old object.
void widget_rebind(ui_t& ui, const widget_kind_t& kind, void* memory, void* object);
// Frees the memory of every widget not built in this build, after its kind's gone slot.
void widget_memory_sweep(ui_t& ui);
// Frees all widget memory without gone calls (UI teardown).
void widget_memory_destroy_all(ui_t& ui);

// ---- The build cycle -------------------------------------------------------------------------

// Starts a build for a window of that size: empties the build's lists, advances the memory
// frame and opens the app box.
void build_begin(ui_t& ui, float width, float height);
// Ends it: checks that everything opened was closed, solves the layout, hands the controls to
// the input layer, runs the layout-end passes and frees the memory of widgets not built.
void build_end(ui_t& ui);
// Adds a control to the build being made.
void build_control(ui_t& ui, const control_t& control);
// The width the box of the id had in the last completed layout; 0 when the id is unknown. The
// answer is kept, and a build whose layout gives the id another width asks for another frame.
float laid_out_width(ui_t& ui, id_t id);

// Frame parts that the build cycle builds and that their own layers fill in: the in-window menu
// bar (before the app box), the toast stack and the shown tooltip (after it).
void menu_bar(ui_t& ui);
void toast_build(ui_t& ui);
void tooltip_build(ui_t& ui);

// ---- Layout settling (layout.cpp) ------------------------------------------------------------

// Solves the declared layout, solving again from the declarations while room-keeping scroll
// areas gain or give back their scrollbar's room or placing widgets move boxes, within a budget
// of passes; hands each area its room for the next frame.
void layout_settle(ui_t& ui);
// The box of the id in boxes (the live boxes, or the declared copy a place slot gets) when the
// id was built in this layout frame; else null.
boxel_box_t* built_box(const boxel_t& layout, std::vector<boxel_box_t>& boxes, id_t id);
boxel_box_t* header_of(const boxel_t& layout, std::vector<boxel_box_t>& boxes, const scroll_t& scroll);
// After a placing widget changed widths in the declared boxes: recomputes the least width of the
// id's box and its ancestors, stopping at a floating box, a FIXED or PERCENT width, or a box that
// scrolls vertically. The id must have been built.
void built_refit_widths(const boxel_t& layout, std::vector<boxel_box_t>& boxes, id_t id);

// ---- Passes (passes.cpp) ---------------------------------------------------------------------

void widgets_input_begin(ui_t& ui);
void widgets_watch(ui_t& ui, const platform_event_t& event, double time);
// Offers an event to the widgets with an event slot, holding and topmost first.
bool widgets_event(ui_t& ui, const platform_event_t& event, double time);
void widgets_input_end(ui_t& ui);
bool widgets_place(ui_t& ui, std::vector<boxel_box_t>& declared);
void widgets_layout_end(ui_t& ui, bool late);

// ---- Seen state and the frame key (seen.cpp) -------------------------------------------------

// Before drawing: every drawing widget's seen block is reset and filled (its control's state,
// or its owner's for a label that belongs to another widget; its focus ring; its kind's own
// fill_seen). Stops with "a label owned by % has no record before it".
void widgets_fill_seen(ui_t& ui);
// Stores the laid-out rect of the part id's box as part 0..3 of the seen block; false when that
// box was not laid out this frame.
bool seen_part(ui_t& ui, widget_record_t& record, int32_t part, id_t part_id);
// Marks the widget live when its layer is the top layer; with take_mouse also keeps the mouse.
void seen_live(ui_t& ui, widget_record_t& record, bool take_mouse);
// Appends the record's visible state to the frame key: its configuration, and for a kind that
// draws its seen block and the kind's own frame_key. False: the frame cannot be keyed.
bool widget_frame_key(ui_t& ui, key_bytes_t& key, widget_record_t& record);

// The shared slots of most drawing kinds: stays inside on both axes without an outset; adds
// nothing to the key.
widget_stays_t stays_in_box(const widget_record_t& record);
bool frame_key_plain(const widget_record_t& record, key_bytes_t& key);
// A drawing kind with those shared slots; callers add the slots of their own.
widget_kind_t drawing_kind(std::string_view name, void (*draw)(ui_t&, widget_record_t&, rect_t));

// ---- Drawing a widget (draw_walk.cpp) --------------------------------------------------------

// Fills the draw list from the last build's widgets, walking the layout's boxes in drawing
// order with their clips, and draws an owed focus ring after the subtree that owes it.
void draw_walk(ui_t& ui);
// During the walk with a ring owed: draws it once the walk has left the owing box's subtree.
void focus_walk_step(ui_t& ui, int64_t box_index);
void draw_owed_focus_ring(ui_t& ui);

// Where the widget's drawing stays: inside on both axes when it clips, else as its kind says.
widget_stays_t widget_stays_in(const widget_record_t& record);
// The clip in force (the window without one); with whole, clamped to the window.
rect_t clip_bounds(const ui_t& ui, bool whole);
// Whether a widget at rect lies wholly outside the clip, with a tolerance of one pixel.
bool clip_hides(const ui_t& ui, rect_t rect, float outset, widget_stays_t stays, bool whole);
// Calls the kind's draw (or draw_after) unless culled; answers whether it was drawn.
bool draw_widget_at(ui_t& ui, widget_record_t& record, rect_t rect);
bool draw_widget_end(ui_t& ui, widget_record_t& record, rect_t rect);

}  // namespace vuzar
