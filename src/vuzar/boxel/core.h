// The box layout engine. Every frame the controls rebuild the whole tree of boxes between
// boxel_begin and boxel_end: each control opens a box (boxel_box_begin), declares how it is
// sized (fit its content, grow into free space, a percentage of its parent, or fixed), opens
// its children and closes it (boxel_box_end), which computes its natural and least sizes at
// once. boxel_end then solves the tree: widths, text wrapping and heights, positions, the id
// rectangles and the drawing walk. All boxes of a pass live in one flat array, parents before
// children; every array is reused from pass to pass, so a stable UI allocates nothing per frame.
//
// Called by the controls' build and settling pass on the UI thread; pure computation, no window.
//
// Calling order per frame:
//   boxel_begin(b, w, h);
//     boxel_box_begin(b, id, config); [boxel_float(b, ...);] ... boxel_box_end(b);   (nested)
//   boxel_end(b);
//   ... read boxel_p_box(b, id)->position / final_size, b.walk ...
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include "vuzar/boxel/floating.h"
#include "vuzar/boxel/ids.h"
#include "vuzar/boxel/text_cache.h"
#include "vuzar/boxel/walk.h"
#include "vuzar/text/text_types.h"

namespace vuzar {

constexpr float BOXEL_LARGEST = std::numeric_limits<float>::max();

// Free space of at most this many pixels is not distributed, sizes closer than this count as
// equal, and balancing stops when less than this is left.
constexpr float BOXEL_EPSILON = 0.01f;

//==== Declarations ============================================================================

enum class boxel_sizing_kind_t : uint8_t {
    FIT = 0,      // as large as the content
    GROW = 1,     // a share of the parent's free main-axis space; fills the parent's cross axis
    PERCENT = 2,  // a fraction of the parent's inner size
    FIXED = 3,    // its minimum, which equals its maximum
};

struct boxel_sizing_t {
    boxel_sizing_kind_t kind = boxel_sizing_kind_t::FIT;
    float min = 0;
    float max = BOXEL_LARGEST;  // 0 or less reads as unbounded once the box is closed
    float percent = 0;          // PERCENT only
    float floor = 0;            // other kinds: lower bound on the natural size before min/max
};

inline boxel_sizing_t boxel_fit(float min = 0, float max = BOXEL_LARGEST) {
    return {boxel_sizing_kind_t::FIT, min, max, 0, 0};
}
inline boxel_sizing_t boxel_grow(float min = 0, float max = BOXEL_LARGEST) {
    return {boxel_sizing_kind_t::GROW, min, max, 0, 0};
}
// A fraction of the parent's inner size, never below `least` while the space allows it.
inline boxel_sizing_t boxel_percent(float fraction, float least = 0) {
    return {boxel_sizing_kind_t::PERCENT, least, BOXEL_LARGEST, fraction, 0};
}
inline boxel_sizing_t boxel_fixed(float size) {
    return {boxel_sizing_kind_t::FIXED, size, size, 0, 0};
}

enum class boxel_direction_t : uint8_t { LEFT_TO_RIGHT = 0, TOP_TO_BOTTOM = 1 };
enum class boxel_align_t : uint8_t { START = 0, END = 1, CENTRE = 2 };

struct boxel_padding_t {
    float left = 0;
    float right = 0;
    float top = 0;
    float bottom = 0;
};

// What the opener declares for a box.
struct boxel_box_config_t {
    boxel_sizing_t width;
    boxel_sizing_t height;
    boxel_padding_t padding;
    float gap = 0;  // between neighbouring children along the main axis
    boxel_direction_t direction = boxel_direction_t::LEFT_TO_RIGHT;
    boxel_align_t align_x = boxel_align_t::START;
    boxel_align_t align_y = boxel_align_t::START;
    bool scroll_x = false;  // content may exceed the box along x and moves by scroll_offset
    bool scroll_y = false;
    bool wrap = false;  // children in rows that wrap; left to right only, never scrolling
    float row_gap = 0;
    float line_height = 0;       // least height of a wrap row
    bool wrap_by_least = false;  // as a wrap box's child, rows are broken at its least width
    bool shrink_first = false;   // gives up width before its siblings, down to shrink_floor
    float shrink_floor = 0;
    bool shrink_before_scroll = false;  // a scrolling box still shrinks its children first
};

// A box's height for its final width (an editor's lines, a grid's rows).
using boxel_measure_t = float (*)(float width, void* data);

using boxel_size2_t = std::array<float, 2>;

struct boxel_box_t {
    id_t id = 0;
    boxel_box_config_t config;
    float aspect = 0;         // width / height, 0 for none; written by the opener after begin
    id_t clip_id = 0;         // the nearest enclosing box that clips (0: the root)
    bool clips = false;       // clips its children on both axes (scroll areas, dialogs, cards)
    bool scrolled_x = false;  // a scroll state moves the content along x
    bool scrolled_y = false;
    int64_t walk_index = 0;  // 1-based place in the walk, 0 if not walked
    rect_t clip;             // seen through: the enclosing clips along their axes
    rect_t child_clip;       // clip narrowed by this box along its clip axes
    rect_t visible;          // child_clip as the walk left it
    rect_t reach;            // child_clip not narrowed along enclosing scroll axes
    boxel_size2_t size{};    // natural size after boxel_box_end, final size after boxel_end
    boxel_size2_t least{};
    boxel_size2_t reported_least{};  // like least but from children's reported_least
    int64_t children_start = 0;
    int64_t children_count = 0;  // non-floating children only
    int64_t wrap_first = 0;
    int64_t wrap_count = 0;
    boxel_size2_t position{};  // top-left corner in window pixels after boxel_end
    boxel_size2_t final_size{};
    bool floating = false;
    boxel_float_config_t float_config;
    boxel_size2_t scroll_offset{};  // added to children's positions when the box scrolls
    boxel_size2_t content_size{};   // the children's extent plus padding
    bool is_text = false;
    boxel_text_t text;
    int64_t parent = -1;
    bool width_sensitive = false;
    boxel_measure_t measure = nullptr;
    void* measure_data = nullptr;
    int64_t id_entry = 0;  // index of the box's entry in boxel_t::ids, for its rect
};

struct boxel_root_t {
    int64_t box = 0;
    id_t attach = 0;  // the box a floating box is attached to, 0 for the root
    int16_t z = 0;
    int64_t declared = 0;  // place among the roots as declared; roots are sized in this order
};

struct boxel_wrap_line_t {
    int64_t first = 0;  // position in boxel_t::children of the row's first child
    int64_t count = 0;  // at least 1
    float height = 0;
};

// One participant of a balancing step: its size and its limit, both as the shrinking step
// sees them (a growing step negates them), and whether it has left at its limit.
struct boxel_resize_pair_t {
    float size = 0;
    float limit = 0;
    bool left = false;
};

// Wraps the pass's text boxes to their final widths and sets their heights from their lines.
// The text measure cache installs it; boxel_end stops when a pass holds text boxes without it.
using boxel_wrap_words_t = void (*)(boxel_t& boxel);

struct boxel_t {
    rect_t window;                    // (0, 0, width, height) of boxel_begin
    boxel_id_table_t ids;             // box id -> box index; its frame counts passes
    std::vector<boxel_box_t> boxes;   // index 0 is the root; parents before children
    std::vector<boxel_root_t> roots;  // the root, then floating boxes as declared
    std::vector<int64_t> children;    // each closed box's children together, in order
    std::vector<int64_t> pending;     // closed boxes whose parent is still open
    std::vector<int64_t> open;        // the stack of open boxes

    // Scratch of sizing, placing and balancing.
    std::vector<int64_t> queue;
    std::vector<int64_t> resizable;
    std::vector<int64_t> shrink_order;
    std::vector<boxel_resize_pair_t> resize_pairs;
    std::vector<int64_t> resize_rest;   // carried form: non-moving participants by size
    std::vector<int64_t> resize_group;  // carried form: the moving participants in list order
    std::vector<int64_t> resize_joined;

    std::vector<boxel_wrap_line_t> wrap_lines;
    std::vector<boxel_walk_item_t> walk;
    std::vector<boxel_walk_frame_t> walk_stack;

    // Balancing with this many participants or more carries the extreme size and the gap to
    // the next from step to step instead of rescanning; both forms give the same sizes.
    int64_t carry_from = 64;

    boxel_wrap_words_t wrap_words = nullptr;

    // The text measure cache (text_cache.h). ids.frame is the layout frame it ages entries by.
    std::vector<boxel_word_t> words;
    std::vector<int64_t> free_words;
    std::vector<int64_t> text_buckets;
    std::vector<boxel_text_cache_entry_t> text_entries;
    std::vector<int64_t> free_text_entries;
    std::vector<boxel_line_t> lines;  // wrapped lines of every text box of this pass
};

//==== The pass ================================================================================

// Starts a pass for a window of that size; the root (id 0, fixed to the window) is open.
void boxel_begin(boxel_t& boxel, float width, float height);

// Opens a box under the innermost open box. Stops with "Zero ID is reserved for the root" or
// "two boxes share id %".
void boxel_box_begin(boxel_t& boxel, id_t id, const boxel_box_config_t& config);

// Closes the innermost open box and computes its natural and least sizes.
void boxel_box_end(boxel_t& boxel);

// Replaces a just-closed box's reported least size on each axis that is not PERCENT, clamped
// to the axis's min and max. The box's parent must still be open.
void boxel_set_least(boxel_t& boxel, id_t id, boxel_size2_t least);

// The box of an id closed in this pass whose parent is still open (or the root, or floating).
boxel_box_t* boxel_closed_box(boxel_t& boxel, id_t id);

// The least size of a closed box as its children's reported least sizes give it (unclamped by
// the box's own sizing: the root's is the least size of the whole interface).
boxel_size2_t boxel_p_least(const boxel_t& boxel, int64_t box);

// The least size a box with this config and these children has; `reported` sums the
// children's reported_least, else their least.
boxel_size2_t boxel_p_children_least(const boxel_t& boxel, const boxel_box_config_t& config, const int64_t* children,
                                     int64_t count, bool reported);

// Checks that boxes are balanced and solves the pass. The settling pass may solve the same
// build again: restore `boxes` and `pending` as they were before the first call (closing the
// root takes its children off `pending`, so keep its contents, not only its length), cut
// `children` back to its length then, leave only the root on `open`, and call it again; the
// result is the same, bit for bit.
void boxel_end(boxel_t& boxel);

// Frees every array and zeroes the id table.
void boxel_destroy(boxel_t& boxel);

//==== Sizing and distribution (called by boxel_end and the root sizing) =======================

// Sizes the subtree of a root along one axis, breadth-first.
void boxel_size_axis(boxel_t& boxel, int axis, int64_t root);

// Sizes the PERCENT children of `box` along its main axis when one of them has a minimum;
// `free` is the space left after padding and gaps. Gives the total handed out.
float boxel_share_fractions(boxel_t& boxel, int64_t box, int axis, float free, float minimums, bool unlimited);

// Fits one child to the space across its parent.
void boxel_fit_across(boxel_box_t& child, int axis, float available);

// Grows or shrinks the boxes of `resizable` by `free` along the axis; `grow_children` counts
// the GROW ones.
void boxel_distribute(boxel_t& boxel, int axis, float free, int64_t grow_children, bool scrolls);

// One shrinking stage over shrink_order[from, to); gives the excess left.
float boxel_shrink_step(boxel_t& boxel, int axis, float excess, int64_t from, int64_t to, bool first_stage);

// Balances `amount` over the boxes of `resizable`, by the rescanning or the carried form.
void boxel_distribute_resizable(boxel_t& boxel, int axis, float amount, bool growing, bool first_stage);

//==== Wrap rows ===============================================================================

// Breaks a wrap box's children into rows within `inner_width` and sizes each row along x.
void boxel_wrap_lines(boxel_t& boxel, int64_t box, float inner_width);

// The least height of a wrap box from its rows.
float boxel_p_wrap_least_height(const boxel_t& boxel, int64_t box, bool reported);

// Sets a box's least (or reported least) height and carries an increase up to its ancestors,
// stopping at a floating box or a parent that scrolls vertically.
void boxel_raise_least_height(boxel_t& boxel, int64_t box, float height, bool reported);

// Places a wrap box's children row by row.
void boxel_position_wrap(boxel_t& boxel, int64_t box);

//==== Small helpers ===========================================================================

inline const boxel_sizing_t& boxel_sizing(const boxel_box_config_t& config, int axis) {
    return axis == 0 ? config.width : config.height;
}
inline boxel_sizing_t& boxel_sizing(boxel_box_config_t& config, int axis) {
    return axis == 0 ? config.width : config.height;
}
inline float boxel_padding_along(const boxel_box_config_t& config, int axis) {
    return axis == 0 ? config.padding.left + config.padding.right : config.padding.top + config.padding.bottom;
}
inline float boxel_padding_lead(const boxel_box_config_t& config, int axis) {
    return axis == 0 ? config.padding.left : config.padding.top;
}
inline bool boxel_scrolls(const boxel_box_config_t& config, int axis) {
    return axis == 0 ? config.scroll_x : config.scroll_y;
}

// Whether a child takes part in distribution along an axis: FIT or GROW, and not a text box
// that keeps its measured width (wrap NEWLINES or NONE).
bool boxel_p_resizable(const boxel_box_t& box, int axis);

}  // namespace vuzar
