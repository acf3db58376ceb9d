// The box tree and its layout pass, sizing and distribution along an axis, and wrap rows.
// Called by the controls' build (boxel_begin .. boxel_end) on the UI thread.
//
// Index of this file
//   [SECTION] Opening and closing boxes, least sizes
//   [SECTION] The layout pass (boxel_end)
//   [SECTION] Sizing along an axis
//   [SECTION] Distribution and balancing
//   [SECTION] Wrap rows
#include "vuzar/boxel/core.h"

#include <algorithm>
#include <cmath>

#include "base/fatal.h"
#include "base/message.h"

namespace vuzar {

using kind_t = boxel_sizing_kind_t;

static inline float clampf(float v, float lo, float hi) {
    return std::min(std::max(v, lo), hi);
}

// Natural size along an axis from a sizing, as boxes close and roots are sized:
//   PERCENT  its min, whatever the content
//   other    the content, raised to floor, held to [min, max]
static inline float sized(const boxel_sizing_t& s, float natural) {
    return s.kind == kind_t::PERCENT ? s.min : clampf(std::max(natural, s.floor), s.min, s.max);
}

// A zero width follows the height through the aspect, or else a zero height the width.
static inline void apply_aspect(boxel_box_t& box) {
    if (box.aspect == 0) return;
    if (box.size[0] == 0 && box.size[1] != 0) {
        box.size[0] = box.aspect * box.size[1];
    } else if (box.size[0] != 0 && box.size[1] == 0) {
        box.size[1] = box.size[0] / box.aspect;
    }
}

bool boxel_p_resizable(const boxel_box_t& box, int axis) {
    kind_t kind = boxel_sizing(box.config, axis).kind;
    if (kind != kind_t::FIT && kind != kind_t::GROW) return false;
    return !(box.is_text &&
             (box.text.options.wrap == text_wrap_t::NEWLINES || box.text.options.wrap == text_wrap_t::NONE));
}

//==== [SECTION] Opening and closing boxes, least sizes ========================================

void boxel_begin(boxel_t& b, float width, float height) {
    b.window = {0, 0, width, height};
    b.ids.frame += 1;
    b.boxes.clear();
    b.roots.clear();
    b.walk.clear();
    boxel_text_drop_unused(b);
    b.lines.clear();
    b.children.clear();
    b.pending.clear();
    b.open.clear();

    boxel_box_config_t root;
    root.width = boxel_fixed(width);
    root.height = boxel_fixed(height);
    boxel_box_begin(b, 0, root);
    b.roots.push_back({0, 0, 0, 0});
}

void boxel_box_begin(boxel_t& b, id_t id, const boxel_box_config_t& config) {
    if (id == 0 && !b.boxes.empty()) base::fatal("Zero ID is reserved for the root");
    int64_t index = (int64_t)b.boxes.size();
    int64_t entry = boxel_id_add(b.ids, id, index) - b.ids.entries.data();

    int64_t parent = b.open.empty() ? -1 : b.open.back();
    id_t clip_id = 0;
    if (parent >= 0) {
        const boxel_box_t& p = b.boxes[parent];
        clip_id = (p.clips || p.config.scroll_x || p.config.scroll_y) ? p.id : p.clip_id;
    }
    b.open.push_back(index);
    boxel_box_t& box = b.boxes.emplace_back();
    box.id = id;
    box.config = config;
    box.clip_id = clip_id;
    box.parent = parent;
    box.id_entry = entry;
}

// Least sizes from children, both kinds in one pass over them: the main axis sums them with
// the gaps, the cross axis takes the largest; a scrolling axis keeps only its padding, and a
// wrap box needs only its widest child.
struct least_pair_t {
    boxel_size2_t least;
    boxel_size2_t reported;
};

static least_pair_t children_least(const boxel_t& b, const boxel_box_config_t& config, const int64_t* children,
                                   int64_t count) {
    int m = (int)config.direction;
    int c = 1 - m;
    boxel_size2_t p = {boxel_padding_along(config, 0), boxel_padding_along(config, 1)};
    bool scroll_m = boxel_scrolls(config, m);
    bool scroll_c = boxel_scrolls(config, c);
    least_pair_t r{};
    r.least[m] = r.reported[m] = p[m];
    for (int64_t i = 0; i < count; ++i) {
        const boxel_box_t& child = b.boxes[children[i]];
        if (config.wrap) {
            r.least[0] = std::max(r.least[0], child.least[0] + p[0]);
            r.reported[0] = std::max(r.reported[0], child.reported_least[0] + p[0]);
            continue;
        }
        if (!scroll_m) {
            r.least[m] += child.least[m];
            r.reported[m] += child.reported_least[m];
        }
        if (!scroll_c) {
            r.least[c] = std::max(r.least[c], child.least[c] + p[c]);
            r.reported[c] = std::max(r.reported[c], child.reported_least[c] + p[c]);
        }
    }
    if (!scroll_m && !config.wrap && count >= 2) {
        r.least[m] += config.gap * (float)(count - 1);
        r.reported[m] += config.gap * (float)(count - 1);
    }
    return r;
}

boxel_size2_t boxel_p_children_least(const boxel_t& b, const boxel_box_config_t& config, const int64_t* children,
                                     int64_t count, bool reported) {
    least_pair_t r = children_least(b, config, children, count);
    return reported ? r.reported : r.least;
}

void boxel_box_end(boxel_t& b) {
    if (b.open.empty()) base::fatal("box_begin/box_end don't match: one box_end too many");
    int64_t index = b.open.back();
    boxel_box_t& box = b.boxes[index];
    boxel_box_config_t& config = box.config;
    if (config.wrap && (config.direction == boxel_direction_t::TOP_TO_BOTTOM || config.scroll_x || config.scroll_y)) {
        base::fatal("Wrap rows run left to right and do not scroll");
    }

    int64_t count = box.children_count;
    size_t first_pending = b.pending.size() - (size_t)count;
    const int64_t* kids = b.pending.data() + first_pending;
    box.children_start = (int64_t)b.children.size();
    least_pair_t least = children_least(b, config, kids, count);
    box.least = least.least;
    box.reported_least = least.reported;

    // Natural size: the children along the main axis, the widest across. A box without
    // children has no cross-axis padding in its natural size.
    int m = (int)config.direction;
    int c = 1 - m;
    float pad_c = boxel_padding_along(config, c);
    box.size[m] = boxel_padding_along(config, m);
    box.size[c] = 0;
    for (int64_t i = 0; i < count; ++i) {
        const boxel_box_t& child = b.boxes[kids[i]];
        box.size[m] += child.size[m];
        box.size[c] = std::max(box.size[c], child.size[c] + pad_c);
        b.children.push_back(kids[i]);
    }
    if (count >= 2) box.size[m] += config.gap * (float)(count - 1);
    b.pending.resize(first_pending);

    for (int axis = 0; axis < 2; ++axis) {
        boxel_sizing_t& s = boxel_sizing(config, axis);
        if (s.max <= 0) s.max = BOXEL_LARGEST;
        box.size[axis] = sized(s, box.size[axis]);
        box.least[axis] = clampf(box.least[axis], s.min, s.max);
        box.reported_least[axis] = clampf(box.reported_least[axis], s.min, s.max);
    }
    apply_aspect(box);

    b.open.pop_back();
    if (index != 0 && !box.floating && !b.open.empty()) {
        b.boxes[b.open.back()].children_count += 1;
        b.pending.push_back(index);
    }
}

boxel_box_t* boxel_closed_box(boxel_t& b, id_t id) {
    boxel_id_entry_t* entry = boxel_id_find(b.ids, id);
    if (!entry || entry->frame != b.ids.frame) base::fatal("Sizing a box not yet opened");
    int64_t index = entry->value;
    if (std::find(b.open.begin(), b.open.end(), index) != b.open.end()) base::fatal("Sizing a box still open");
    boxel_box_t& box = b.boxes[index];
    if (index != 0 && !box.floating && std::find(b.pending.rbegin(), b.pending.rend(), index) == b.pending.rend()) {
        base::fatal("Sizing a box after its parent closed");
    }
    return &box;
}

void boxel_set_least(boxel_t& b, id_t id, boxel_size2_t least) {
    boxel_box_t& box = *boxel_closed_box(b, id);
    for (int axis = 0; axis < 2; ++axis) {
        const boxel_sizing_t& s = boxel_sizing(box.config, axis);
        if (s.kind != kind_t::PERCENT) box.reported_least[axis] = clampf(least[axis], s.min, s.max);
    }
}

boxel_size2_t boxel_p_least(const boxel_t& b, int64_t index) {
    const boxel_box_t& box = b.boxes[index];
    auto on_open = std::find(b.open.begin(), b.open.end(), index);
    if (on_open == b.open.end()) {
        return boxel_p_children_least(b, box.config, b.children.data() + box.children_start, box.children_count, true);
    }
    // Still open: only the innermost box has all its children waiting on `pending`.
    if (index != b.open.back()) base::fatal("Sizing a box still open");
    const int64_t* kids = b.pending.data() + b.pending.size() - (size_t)box.children_count;
    return boxel_p_children_least(b, box.config, kids, box.children_count, true);
}

void boxel_destroy(boxel_t& b) {
    boxel_id_destroy(b.ids);
    boxel_text_clear(b);
    boxel_wrap_words_t wrap_words = b.wrap_words;
    int64_t carry_from = b.carry_from;
    b = boxel_t{};
    b.wrap_words = wrap_words;
    b.carry_from = carry_from;
}

//==== [SECTION] The layout pass (boxel_end) ===================================================

// Heights from children, for a box whose children already have theirs:
//   wrap           rows as tall as line_height and their tallest child; least heights raised
//   TOP_TO_BOTTOM  padding + the children's heights + gaps
//   LEFT_TO_RIGHT  at least each child's height + padding
// PERCENT keeps its min; the others are raised to floor and held to [min, max].
static void height_from_children(boxel_t& b, int64_t index) {
    boxel_box_t& box = b.boxes[index];
    const boxel_box_config_t& config = box.config;
    const boxel_sizing_t& s = config.height;
    float pad = boxel_padding_along(config, 1);
    const int64_t* kids = b.children.data() + box.children_start;
    if (config.wrap) {
        float content = pad;
        for (int64_t r = 0; r < box.wrap_count; ++r) {
            boxel_wrap_line_t& row = b.wrap_lines[box.wrap_first + r];
            float height = config.line_height;
            for (int64_t k = 0; k < row.count; ++k) {
                height = std::max(height, b.boxes[b.children[row.first + k]].size[1]);
            }
            row.height = height;
            content += height;
        }
        if (box.wrap_count >= 2) content += config.row_gap * (float)(box.wrap_count - 1);
        box.size[1] = sized(s, content);
        boxel_raise_least_height(b, index, boxel_p_wrap_least_height(b, index, false), false);
        boxel_raise_least_height(b, index, boxel_p_wrap_least_height(b, index, true), true);
    } else if (config.direction == boxel_direction_t::TOP_TO_BOTTOM) {
        float content = pad;
        for (int64_t i = 0; i < box.children_count; ++i) content += b.boxes[kids[i]].size[1];
        if (box.children_count >= 2) content += config.gap * (float)(box.children_count - 1);
        box.size[1] = sized(s, content);
    } else {
        for (int64_t i = 0; i < box.children_count; ++i) {
            float child = b.boxes[kids[i]].size[1];
            box.size[1] =
                s.kind == kind_t::PERCENT ? s.min : clampf(std::max({box.size[1], child + pad, s.floor}), s.min, s.max);
        }
    }
}

// Places the children of a box that does not wrap, and queues them to place theirs.
static void position_children(boxel_t& b, int64_t index) {
    boxel_box_t& box = b.boxes[index];
    const boxel_box_config_t& config = box.config;
    int m = (int)config.direction;
    int c = 1 - m;
    const int64_t* kids = b.children.data() + box.children_start;
    int64_t count = box.children_count;

    float extent = 0;
    float across = 0;
    for (int64_t i = 0; i < count; ++i) {
        extent += b.boxes[kids[i]].size[m];
        across = std::max(across, b.boxes[kids[i]].size[c]);
    }
    if (count >= 2) extent += config.gap * (float)(count - 1);
    box.content_size[m] = extent + boxel_padding_along(config, m);
    box.content_size[c] = across + boxel_padding_along(config, c);

    boxel_align_t align_m = m == 0 ? config.align_x : config.align_y;
    boxel_align_t align_c = c == 0 ? config.align_x : config.align_y;
    float free = std::max(0.0f, box.size[m] - boxel_padding_along(config, m) - extent);
    float cursor = boxel_padding_lead(config, m);
    if (align_m == boxel_align_t::END) cursor += free;
    if (align_m == boxel_align_t::CENTRE) cursor += free * 0.5f;
    float inner_c = box.size[c] - boxel_padding_along(config, c);
    float lead_c = boxel_padding_lead(config, c);
    bool scrolls = config.scroll_x || config.scroll_y;

    for (int64_t i = 0; i < count; ++i) {
        boxel_box_t& child = b.boxes[kids[i]];
        float offset = 0;
        if (align_c == boxel_align_t::END) offset = inner_c - child.size[c];
        if (align_c == boxel_align_t::CENTRE) offset = (inner_c - child.size[c]) * 0.5f;
        child.position[m] = box.position[m] + cursor;
        child.position[c] = box.position[c] + lead_c + offset;
        if (scrolls) {
            child.position[0] += box.scroll_offset[0];
            child.position[1] += box.scroll_offset[1];
        }
        cursor += child.size[m] + config.gap;
        b.queue.push_back(kids[i]);
    }
}

// Stable insertion sort of the roots; `after` tells whether l belongs after r. The roots are
// few and usually in order already.
template <typename after_t>
static void sort_roots(boxel_t& b, after_t after) {
    for (size_t i = 1; i < b.roots.size(); ++i) {
        boxel_root_t root = b.roots[i];
        size_t j = i;
        for (; j > 0 && after(b.roots[j - 1], root); --j) b.roots[j] = b.roots[j - 1];
        b.roots[j] = root;
    }
}

void boxel_end(boxel_t& b) {
    // 1. Balance.
    if (b.open.empty()) base::fatal("box_begin/box_end don't match: one box_end too many");
    if (b.open.front() != 0) {
        base::fatal(base::message("box_begin/box_end don't match: the root was ended early, then id % begun outside it",
                                  b.boxes[b.open.front()].id));
    }
    if (b.open.size() > 1) {
        base::fatal(base::message("box_begin/box_end don't match: % box(es) left open, the innermost id %",
                                  b.open.size() - 1, b.boxes[b.open.back()].id));
    }

    // 2. Close the root.
    b.wrap_lines.clear();
    boxel_box_end(b);

    // 3. Widths. Roots are sized in the order they were declared, so that a floating box
    // attached to an earlier one finds it sized, and a rerun on a restored build (whose roots
    // are already in z order) sizes exactly as the first run did.
    sort_roots(b, [](const boxel_root_t& l, const boxel_root_t& r) { return l.declared > r.declared; });
    boxel_size_roots(b, 0);

    // 4. Texts wrap to their widths and take their heights from their lines.
    if (b.wrap_words) b.wrap_words(b);

    // 5 and 6 in one sweep (each touches only the box and, for 6, its ancestors, which come
    // earlier): heights from aspects; then heights from measure procedures, after which the
    // box is fixed at that height.
    for (int64_t i = 0; i < (int64_t)b.boxes.size(); ++i) {
        boxel_box_t& box = b.boxes[i];
        if (box.is_text && !b.wrap_words)
            base::fatal("A text box needs the text wrapper: boxel_t::wrap_words is not set");
        if (!box.floating && box.aspect != 0) {
            box.size[1] = box.size[0] / box.aspect;
            box.config.height.max = box.size[1];
        }
        if (box.measure) {
            float h = box.measure(box.size[0], box.measure_data);
            if (!(h > 0)) h = 0;
            box.size[1] = h;
            boxel_raise_least_height(b, i, h, false);
            boxel_raise_least_height(b, i, h, true);
            box.config.height = boxel_fixed(h);
        }
    }

    // 7. Heights from children, children before parents.
    for (int64_t i = (int64_t)b.boxes.size() - 1; i >= 0; --i) {
        if (b.boxes[i].children_count > 0) height_from_children(b, i);
    }

    // 8. Heights.
    boxel_size_roots(b, 1);

    // 9 to 11. Roots in z order (stable), each placed and then its descendants breadth-first.
    // A box's children take their widths from their aspects (9) just before they are placed,
    // which is the first time anything reads them; each box's rect goes to its id entry (11)
    // when its own turn comes, its position and final size then being settled.
    sort_roots(b, [](const boxel_root_t& l, const boxel_root_t& r) { return l.z > r.z; });
    if (b.boxes[0].aspect != 0) b.boxes[0].size[0] = b.boxes[0].aspect * b.boxes[0].size[1];
    for (int64_t r = 0; r < (int64_t)b.roots.size(); ++r) {
        boxel_position_root(b, r);
        b.queue.clear();
        b.queue.push_back(b.roots[r].box);
        for (size_t q = 0; q < b.queue.size(); ++q) {
            int64_t index = b.queue[q];
            boxel_box_t& box = b.boxes[index];
            box.final_size = box.size;
            b.ids.entries[box.id_entry].rect = {box.position[0], box.position[1], box.size[0], box.size[1]};
            const int64_t* kids = b.children.data() + box.children_start;
            for (int64_t i = 0; i < box.children_count; ++i) {
                boxel_box_t& child = b.boxes[kids[i]];
                if (child.aspect != 0) child.size[0] = child.aspect * child.size[1];
            }
            if (box.config.wrap) {
                boxel_position_wrap(b, index);
            } else {
                position_children(b, index);
            }
        }
    }

    // 12, 13.
    boxel_id_end(b.ids);
    boxel_walk(b);
}

//==== [SECTION] Sizing along an axis ==========================================================

// For a box P, with u its padding along the axis:
//   main axis, PERCENT child with a min, no wrap  -> boxel_share_fractions, then distribute
//   other PERCENT children                        -> percent x (P's size - padding [- gaps])
//   x of a wrap box                               -> rows (boxel_wrap_lines)
//   main axis                                     -> free space distributed (grow or shrink)
//   y of a wrap box                               -> each resizable child fits its row
//   cross axis                                    -> each resizable child fits P's inner size
void boxel_size_axis(boxel_t& b, int axis, int64_t root) {
    b.queue.clear();
    b.queue.push_back(root);
    for (size_t q = 0; q < b.queue.size(); ++q) {
        int64_t index = b.queue[q];
        boxel_box_t& box = b.boxes[index];
        const boxel_box_config_t& config = box.config;
        bool main = (int)config.direction == axis;
        bool wraps = config.wrap;
        float u = boxel_padding_along(config, axis);
        const int64_t* kids = b.children.data() + box.children_start;
        int64_t count = box.children_count;

        b.resizable.clear();
        float o = 0;
        float used = u;
        float minimums = 0;
        int64_t grow = 0;
        for (int64_t i = 0; i < count; ++i) {
            const boxel_box_t& child = b.boxes[kids[i]];
            if (child.children_count > 0) b.queue.push_back(kids[i]);
            if (boxel_p_resizable(child, axis)) b.resizable.push_back(kids[i]);
            if (main) {
                const boxel_sizing_t& s = boxel_sizing(child.config, axis);
                if (s.kind == kind_t::GROW) grow += 1;
                if (s.kind == kind_t::PERCENT) {
                    minimums += s.min;
                } else {
                    o += child.size[axis];
                }
                if (i > 0) {
                    o += config.gap;
                    used += config.gap;
                }
            } else {
                o = std::max(o, child.size[axis]);
            }
        }

        bool scrolls = boxel_scrolls(config, axis) && !config.shrink_before_scroll;
        if (main && minimums > 0 && !wraps) {
            o += boxel_share_fractions(b, index, axis, box.size[axis] - used, minimums, scrolls);
        } else {
            float h = box.size[axis] - (wraps ? u : used);
            for (int64_t i = 0; i < count; ++i) {
                boxel_box_t& child = b.boxes[kids[i]];
                const boxel_sizing_t& s = boxel_sizing(child.config, axis);
                if (s.kind != kind_t::PERCENT) continue;
                float v = s.percent * h;
                if (s.min > 0) v = std::max(v, std::min(s.min, h));
                child.size[axis] = v;
                if (main) o += v;
                apply_aspect(child);
            }
            if (axis == 0 && wraps) {
                boxel_wrap_lines(b, index, box.size[0] - u);
                continue;
            }
        }

        if (main && !wraps) {
            boxel_distribute(b, axis, box.size[axis] - u - o, grow, scrolls);
        } else if (wraps) {
            for (int64_t r = 0; r < box.wrap_count; ++r) {
                const boxel_wrap_line_t& row = b.wrap_lines[box.wrap_first + r];
                for (int64_t k = 0; k < row.count; ++k) {
                    boxel_box_t& child = b.boxes[b.children[row.first + k]];
                    if (boxel_p_resizable(child, axis)) boxel_fit_across(child, axis, row.height);
                }
            }
        } else {
            float available = box.size[axis] - u;
            if (boxel_scrolls(config, axis)) available = std::max(available, o);
            for (int64_t child : b.resizable) boxel_fit_across(b.boxes[child], axis, available);
        }
    }
}

// PERCENT children of P along its main axis when one of them has a minimum. h is the space
// left after padding and gaps, s the sum of the minimums. The space they may take (t) is all
// they ask when P scrolls without limit, else what the other children leave at their least:
//   t < s          nothing fits even the minimums: shares in proportion to the minimums
//   t < asked      a common scale q of every share, the minimums held where they bind
//   otherwise      every child its share (raised to its minimum)
float boxel_share_fractions(boxel_t& b, int64_t index, int axis, float h, float s, bool unlimited) {
    const boxel_box_t& box = b.boxes[index];
    const int64_t* kids = b.children.data() + box.children_start;
    int64_t count = box.children_count;

    float total = 0;
    float used = 0;
    for (int64_t i = 0; i < count; ++i) {
        const boxel_box_t& child = b.boxes[kids[i]];
        const boxel_sizing_t& sizing = boxel_sizing(child.config, axis);
        if (sizing.kind == kind_t::PERCENT) {
            total += std::max(h * sizing.percent, sizing.min);
        } else {
            used += boxel_p_resizable(child, axis) ? child.least[axis] : child.size[axis];
        }
    }
    float t = unlimited ? total : std::max(0.0f, std::min(h - used, total));

    float q = 1;
    if (t >= s && t < total) {
        // The scale only falls, and each fall holds at least one more child at its minimum,
        // so this ends within count + 1 rounds.
        for (;;) {
            float held = 0;
            float shares = 0;
            for (int64_t i = 0; i < count; ++i) {
                const boxel_sizing_t& sizing = boxel_sizing(b.boxes[kids[i]].config, axis);
                if (sizing.kind != kind_t::PERCENT) continue;
                if (sizing.min > q * h * sizing.percent) {
                    held += sizing.min;
                } else {
                    shares += h * sizing.percent;
                }
            }
            float next = shares == 0 ? 0 : (t - held) / shares;
            if (!(next < q)) break;
            q = next;
        }
    }

    float given = 0;
    for (int64_t i = 0; i < count; ++i) {
        boxel_box_t& child = b.boxes[kids[i]];
        const boxel_sizing_t& sizing = boxel_sizing(child.config, axis);
        if (sizing.kind != kind_t::PERCENT) continue;
        float v;
        if (t < s) {
            v = t * sizing.min / s;
        } else if (t < total) {
            v = std::max(sizing.min, q * h * sizing.percent);
        } else {
            v = std::max(sizing.min, h * sizing.percent);
        }
        child.size[axis] = v;
        apply_aspect(child);
        given += child.size[axis];
    }
    return given;
}

// A GROW child first takes the space (up to its max); every child then keeps its size when it
// fits and is cut to the space otherwise, never below its least size.
void boxel_fit_across(boxel_box_t& child, int axis, float available) {
    const boxel_sizing_t& s = boxel_sizing(child.config, axis);
    if (s.kind == kind_t::GROW) child.size[axis] = std::min(available, s.max);
    child.size[axis] = std::max(child.least[axis], std::min(child.size[axis], available));
}

//==== [SECTION] Distribution and balancing ====================================================

void boxel_distribute(boxel_t& b, int axis, float x, int64_t grow, bool scrolls) {
    if (scrolls && x < 0) return;  // the content overflows into the scroll range
    if (x > 0 && grow == 0) return;
    std::vector<int64_t>& resizable = b.resizable;

    if (x > 0) {
        for (size_t i = 0; i < resizable.size();) {
            if (boxel_sizing(b.boxes[resizable[i]].config, axis).kind != kind_t::GROW) {
                resizable[i] = resizable.back();
                resizable.pop_back();
            } else {
                ++i;
            }
        }
        if (std::fabs(x) > BOXEL_EPSILON && !resizable.empty()) boxel_distribute_resizable(b, axis, x, true, false);
        return;
    }

    bool shrink_first = false;
    if (axis == 0) {
        for (int64_t child : resizable) shrink_first = shrink_first || b.boxes[child].config.shrink_first;
    }
    if (shrink_first) {
        // Those that shrink first give up width down to their floors, then the others down to
        // their least widths, then the first ones again down to theirs.
        b.shrink_order.clear();
        for (int64_t child : resizable) {
            if (b.boxes[child].config.shrink_first) b.shrink_order.push_back(child);
        }
        int64_t k = (int64_t)b.shrink_order.size();
        for (int64_t child : resizable) {
            if (!b.boxes[child].config.shrink_first) b.shrink_order.push_back(child);
        }
        int64_t n = (int64_t)b.shrink_order.size();
        float excess = boxel_shrink_step(b, axis, x, 0, k, true);
        excess = boxel_shrink_step(b, axis, excess, k, n, false);
        boxel_shrink_step(b, axis, excess, 0, k, false);
        return;
    }
    if (std::fabs(x) > BOXEL_EPSILON && !resizable.empty()) boxel_distribute_resizable(b, axis, x, false, false);
}

float boxel_shrink_step(boxel_t& b, int axis, float x, int64_t from, int64_t to, bool first_stage) {
    b.resizable.clear();
    float before = 0;
    for (int64_t i = from; i < to; ++i) {
        const boxel_box_t& box = b.boxes[b.shrink_order[i]];
        before += box.size[axis];
        if (first_stage && !(box.size[axis] > std::max(box.least[axis], box.config.shrink_floor) + BOXEL_EPSILON)) {
            continue;
        }
        b.resizable.push_back(b.shrink_order[i]);
    }
    if (std::fabs(x) > BOXEL_EPSILON && !b.resizable.empty()) {
        boxel_distribute_resizable(b, axis, x, false, first_stage);
    }
    float after = 0;
    for (int64_t i = from; i < to; ++i) after += b.boxes[b.shrink_order[i]].size[axis];
    return x + (before - after);
}

// Balancing works on shrinking terms: growing negates sizes, limits and the amount, which is
// exact in floating point, so one routine serves both directions. A step:
//   L = the largest size, S = the largest size more than 0.01 below L (if any), n = boxes left
//   step = max(S - L, a / n), or a / n when there is no S        (both negative)
//   every box within 0.01 of L moves by the step, in list order; one that reaches its limit is
//   set to it and leaves. a loses each move (the step, or the way to the limit).
// The boxes within 0.01 of L are "the group".
static inline void balance_move(boxel_resize_pair_t& pair, float step, float& a) {
    float moved = pair.size + step;
    if (moved <= pair.limit) {
        a -= pair.limit - pair.size;
        pair.size = pair.limit;
        pair.left = true;
    } else {
        a -= step;
        pair.size = moved;
    }
}

// Below `carry_from` participants: every step rescans all pairs for L and S.
static void balance_rescan(std::vector<boxel_resize_pair_t>& pairs, float a) {
    int64_t left = (int64_t)pairs.size();
    while (left > 0 && std::fabs(a) > BOXEL_EPSILON) {
        float largest = -BOXEL_LARGEST;
        for (const auto& p : pairs) {
            if (!p.left) largest = std::max(largest, p.size);
        }
        bool has_next = false;
        float next = 0;
        for (const auto& p : pairs) {
            if (p.left || !(largest - p.size > BOXEL_EPSILON)) continue;
            if (!has_next || p.size > next) next = p.size;
            has_next = true;
        }
        float share = a / (float)left;
        float step = has_next ? std::max(next - largest, share) : share;
        for (auto& p : pairs) {
            if (p.left || largest - p.size > BOXEL_EPSILON) continue;
            balance_move(p, step, a);
            if (p.left) left -= 1;
        }
    }
}

// From `carry_from` participants: the group is kept from step to step in list order, and the
// others sorted by size, so L and S come from the group and the top of the rest. Only the group
// is visited; the result is the same as rescanning.
static void balance_carried(boxel_t& b, float a) {
    std::vector<boxel_resize_pair_t>& pairs = b.resize_pairs;
    std::vector<int64_t>& rest = b.resize_rest;  // ascending size: the largest at the back
    std::vector<int64_t>& group = b.resize_group;
    std::vector<int64_t>& joined = b.resize_joined;
    auto smaller = [&pairs](int64_t l, int64_t r) {
        return pairs[l].size < pairs[r].size || (pairs[l].size == pairs[r].size && l < r);
    };
    rest.clear();
    for (int64_t i = 0; i < (int64_t)pairs.size(); ++i) rest.push_back(i);
    std::sort(rest.begin(), rest.end(), smaller);
    group.clear();

    while (!(group.empty() && rest.empty()) && std::fabs(a) > BOXEL_EPSILON) {
        int64_t left = (int64_t)(group.size() + rest.size());
        float largest = rest.empty() ? -BOXEL_LARGEST : pairs[rest.back()].size;
        for (int64_t g : group) largest = std::max(largest, pairs[g].size);

        // Members that fell more than 0.01 below L (a rounding at the edge) go back to the rest.
        size_t kept = 0;
        for (int64_t g : group) {
            if (largest - pairs[g].size > BOXEL_EPSILON) {
                rest.insert(std::lower_bound(rest.begin(), rest.end(), g, smaller), g);
            } else {
                group[kept++] = g;
            }
        }
        group.resize(kept);

        // Those of the rest within 0.01 of L join, merged into list order from the back.
        joined.clear();
        while (!rest.empty() && !(largest - pairs[rest.back()].size > BOXEL_EPSILON)) {
            joined.push_back(rest.back());
            rest.pop_back();
        }
        if (!joined.empty()) {
            std::sort(joined.begin(), joined.end());
            size_t g = group.size();
            size_t j = joined.size();
            group.resize(g + j);
            for (size_t out = g + j; j > 0;) {
                if (g > 0 && group[g - 1] > joined[j - 1]) {
                    group[--out] = group[--g];
                } else {
                    group[--out] = joined[--j];
                }
            }
        }

        float share = a / (float)left;
        float step = rest.empty() ? share : std::max(pairs[rest.back()].size - largest, share);
        kept = 0;
        for (int64_t g : group) {
            balance_move(pairs[g], step, a);
            if (!pairs[g].left) group[kept++] = g;
        }
        group.resize(kept);
    }
}

void boxel_distribute_resizable(boxel_t& b, int axis, float amount, bool growing, bool first_stage) {
    std::vector<boxel_resize_pair_t>& pairs = b.resize_pairs;
    size_t n = b.resizable.size();
    pairs.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const boxel_box_t& box = b.boxes[b.resizable[i]];
        if (growing) {
            pairs[i] = {-box.size[axis], -boxel_sizing(box.config, axis).max, false};
        } else {
            float limit = first_stage ? std::max(box.least[axis], box.config.shrink_floor) : box.least[axis];
            pairs[i] = {box.size[axis], limit, false};
        }
    }
    float a = growing ? -amount : amount;
    if ((int64_t)n < b.carry_from) {
        balance_rescan(pairs, a);
    } else {
        balance_carried(b, a);
    }
    for (size_t i = 0; i < n; ++i) {
        b.boxes[b.resizable[i]].size[axis] = growing ? -pairs[i].size : pairs[i].size;
    }
}

//==== [SECTION] Wrap rows =====================================================================

// A row takes children while its breaking width (children counted at their least width when
// they ask for wrap_by_least) plus the gap and the next child still fits; it always takes one.
// Then the row's GROW children share its spare space, or its resizable children shrink.
void boxel_wrap_lines(boxel_t& b, int64_t index, float x) {
    b.boxes[index].wrap_first = (int64_t)b.wrap_lines.size();
    b.boxes[index].wrap_count = 0;
    const boxel_box_t& box = b.boxes[index];
    float gap = box.config.gap;
    int64_t start = box.children_start;
    int64_t count = box.children_count;
    auto breaking = [&](int64_t i) {
        const boxel_box_t& child = b.boxes[b.children[start + i]];
        return child.config.wrap_by_least ? child.least[0] : child.size[0];
    };

    int64_t i = 0;
    while (i < count) {
        float natural = b.boxes[b.children[start + i]].size[0];
        float breaking_width = breaking(i);
        int64_t j = i + 1;
        while (j < count && breaking_width + gap + breaking(j) <= x + BOXEL_EPSILON) {
            natural += gap + b.boxes[b.children[start + j]].size[0];
            breaking_width += gap + breaking(j);
            ++j;
        }
        b.resizable.clear();
        int64_t grow = 0;
        for (int64_t k = i; k < j; ++k) {
            int64_t child = b.children[start + k];
            if (boxel_p_resizable(b.boxes[child], 0)) b.resizable.push_back(child);
            if (b.boxes[child].config.width.kind == kind_t::GROW) grow += 1;
        }
        boxel_distribute(b, 0, x - natural, grow, false);
        b.wrap_lines.push_back({start + i, j - i, 0});
        b.boxes[index].wrap_count += 1;
        i = j;
    }
}

float boxel_p_wrap_least_height(const boxel_t& b, int64_t index, bool reported) {
    const boxel_box_t& box = b.boxes[index];
    const boxel_box_config_t& config = box.config;
    float h = boxel_padding_along(config, 1);
    if (box.wrap_count >= 2) h += config.row_gap * (float)(box.wrap_count - 1);
    for (int64_t r = 0; r < box.wrap_count; ++r) {
        const boxel_wrap_line_t& row = b.wrap_lines[box.wrap_first + r];
        float tallest = config.line_height;
        for (int64_t k = 0; k < row.count; ++k) {
            const boxel_box_t& child = b.boxes[b.children[row.first + k]];
            tallest = std::max(tallest, reported ? child.reported_least[1] : child.least[1]);
        }
        h += tallest;
    }
    return clampf(h, config.height.min, config.height.max);
}

// The new least height of a parent: its old one plus the increase when it stacks its children
// vertically, else at least the child's plus its vertical padding.
void boxel_raise_least_height(boxel_t& b, int64_t index, float height, bool reported) {
    auto least = [reported](boxel_box_t& box) -> float& { return reported ? box.reported_least[1] : box.least[1]; };
    boxel_box_t* box = &b.boxes[index];
    float d = height - least(*box);
    least(*box) = height;
    while (d > 0 && !box->floating && box->parent >= 0) {
        boxel_box_t& parent = b.boxes[box->parent];
        const boxel_box_config_t& config = parent.config;
        if (config.scroll_y) break;
        float old = least(parent);
        float raised = config.direction == boxel_direction_t::TOP_TO_BOTTOM && !config.wrap
                           ? old + d
                           : std::max(old, least(*box) + boxel_padding_along(config, 1));
        raised = clampf(raised, config.height.min, config.height.max);
        least(parent) = raised;
        d = raised - old;
        box = &parent;
    }
}

void boxel_position_wrap(boxel_t& b, int64_t index) {
    boxel_box_t& box = b.boxes[index];
    const boxel_box_config_t& config = box.config;
    float inner = box.size[0] - boxel_padding_along(config, 0);
    float cursor_y = config.padding.top;
    float widest = 0;
    for (int64_t r = 0; r < box.wrap_count; ++r) {
        const boxel_wrap_line_t& row = b.wrap_lines[box.wrap_first + r];
        float width = 0;
        for (int64_t k = 0; k < row.count; ++k) width += b.boxes[b.children[row.first + k]].size[0];
        if (row.count >= 2) width += config.gap * (float)(row.count - 1);
        widest = std::max(widest, width);
        float free = 0;
        if (config.align_x == boxel_align_t::END) free = inner - width;
        if (config.align_x == boxel_align_t::CENTRE) free = (inner - width) * 0.5f;
        float cursor_x = config.padding.left + std::max(0.0f, free);
        for (int64_t k = 0; k < row.count; ++k) {
            int64_t c = b.children[row.first + k];
            boxel_box_t& child = b.boxes[c];
            float offset = 0;
            if (config.align_y == boxel_align_t::END) offset = row.height - child.size[1];
            if (config.align_y == boxel_align_t::CENTRE) offset = (row.height - child.size[1]) * 0.5f;
            child.position[0] = box.position[0] + cursor_x;
            child.position[1] = box.position[1] + cursor_y + offset;
            b.queue.push_back(c);
            cursor_x += child.size[0] + config.gap;
        }
        cursor_y += row.height + config.row_gap;
    }
    box.content_size[1] = (box.wrap_count > 0 ? cursor_y - config.row_gap : cursor_y) + config.padding.bottom;
    box.content_size[0] = widest + boxel_padding_along(config, 0);
}

}  // namespace vuzar
