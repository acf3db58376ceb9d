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
#include <string>
#include <vector>

#include "vuzar/boxel/core.h"
#include "vuzar/boxel/ids.h"
#include "vuzar/input/input.h"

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
    uint32_t color = 0;
    std::string text;
};

struct widget_record_t {
    id_t id = 0;  // also its layout box's id
    const widget_kind_t* kind = nullptr;
    void* memory = nullptr;
    id_t layer = 0;
    uint64_t layers_version = 0;
    int64_t box = 0;
    widget_config_t config;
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

// The widget layer's group of ui_t.
struct widgets_t {
    bool building = false;
    std::vector<widget_record_t> records;  // this build's (the last build's once it ended)
    std::vector<int64_t> index;            // box index -> record index, -1 for none
    bool indexed = false;                  // index holds the last build's
    std::vector<widget_open_t> open;
    std::vector<widget_lender_t> lenders;
    uint32_t passes = 0;
    std::vector<control_t> controls;  // the controls declared in this build, in order
    bool culling = true;              // widgets outside the clip are not drawn
    size_t layers_at_begin = 0;       // input layers open when the build began
    // Widget memory.
    boxel_id_table_t memory_ids;  // id -> entry index; its frame is the memory frame
    std::vector<widget_memory_entry_t> memory;
};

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

// ---- Passes (passes.cpp) ---------------------------------------------------------------------

void widgets_input_begin(ui_t& ui);
void widgets_watch(ui_t& ui, const platform_event_t& event, double time);
// Offers an event to the widgets with an event slot, holding and topmost first.
bool widgets_event(ui_t& ui, const platform_event_t& event, double time);
void widgets_input_end(ui_t& ui);
bool widgets_place(ui_t& ui, boxel_t& declared);
void widgets_layout_end(ui_t& ui, bool late);

// ---- Drawing a widget (draw_walk.cpp) --------------------------------------------------------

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
