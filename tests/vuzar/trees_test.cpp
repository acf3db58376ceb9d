// Trees without a display: the misuse sentences, the row model of a fixed nesting, building only
// the rows near the view at 10 000 and 100 000 rows, a host that skips the far rows (the same
// boxes, key moves and folders across skipped rows, a clamped view), the glide and the landed
// pulse, the keyboard through whole frames, the arrow and a focused child of a closed folder,
// and dragging (the drop splits, the refused places, spring folders on the input clock, Escape,
// a tree that stops being built, the chip's count).
#include "vuzar/widgets/trees.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "kit_frames.h"
#include "text_fonts.h"
#include "vuzar/draw/draw_list.h"
#include "vuzar/edit/edit.h"
#include "vuzar/input/key_lookup.h"
#include "vuzar/text/font.h"
#include "vuzar/theme/theme.h"
#include "vuzar/widgets/basic.h"

using namespace vuzar;

namespace trees_test {

constexpr float ROW = 24;  // row height at scale 1

// One row of a declared nesting: its name, depth and kind.
struct node_t {
    const char* name;
    int64_t depth = 0;
    bool folder = false;
    bool selectable = true;
    bool open_at_first = false;
    bool current = false;
    bool draggable = false;
    bool takes_children = true;
    float gap_before = 0;
};

tree_row_options_t item_options(const node_t& n) {
    tree_row_options_t o;
    o.enabled = true;
    o.selectable = n.selectable;
    o.focusable = true;
    o.draggable = n.draggable;
    o.takes_children = n.takes_children;
    o.takes_siblings = true;
    o.drop_target = true;
    o.expanded_at_first = n.open_at_first;
    o.name = n.name;
    o.form = n.selectable ? tree_row_form_t::ITEM : tree_row_form_t::HEADING;
    return o;
}

// Declares the nodes in order, skipping the children of closed folders.
void declare(ui_t& ui, tree_state_t& tree, const std::vector<node_t>& nodes) {
    int64_t open = 0;
    int64_t skip_below = -1;
    for (const node_t& n : nodes) {
        if (skip_below >= 0 && n.depth > skip_below) continue;
        skip_below = -1;
        while (open > n.depth) {
            tree_folder_end(ui, tree);
            --open;
        }
        if (n.gap_before > 0) tree_gap(ui, tree, n.gap_before);
        if (tree_row(ui, tree, p_id(n.name), n.name, n.folder ? "folder" : "", n.folder, n.current, item_options(n))) {
            ++open;
        } else if (n.folder) {
            skip_below = n.depth;
        }
    }
    while (open-- > 0) tree_folder_end(ui, tree);
}

// A tree 300 wide and `height` high in a 640 x 480 window at scale 1, declared by `rows`.
struct tree_host_t {
    kit_test::kit_frames_t k;
    ui_t& ui = k.ui;
    tree_state_t tree;
    float height = 200;
    bool built = true;
    std::function<void()> rows = [] {};
    const id_t id = p_id("tree");

    tree_host_t() {
        text_fonts::set_up();
        theme_reset();
        theme_copy_for_frame();
        k.body = [this] {
            if (!built) return;
            tree_begin(ui, id, tree, boxel_fixed(300), boxel_fixed(height), ROW);
            rows();
            tree_end(ui, tree);
        };
    }
    void nodes(std::vector<node_t> list) {
        rows = [this, list] { declare(ui, tree, list); };
    }
    const tree_row_record_t& row(const char* name) {
        const tree_row_record_t* r = p_tree_row(tree, p_id(name));
        EXPECT_NE(r, nullptr) << name;
        static const tree_row_record_t none;
        return r != nullptr ? *r : none;
    }
    // A point at fraction f of the row's height, 40 px in.
    point_t at(const char* name, float f) {
        const tree_row_record_t& r = row(name);
        return {r.rect.x + 40, r.rect.y + f * r.rect.h};
    }
    // This frame's reports as "code name value" (the item's or id's name among the names).
    std::vector<std::string> reports(const std::vector<const char*>& names) const {
        std::vector<std::string> out;
        for (const report_t& r : p_reports(ui.input)) {
            if (r.code == report_code::FOCUS_LOST) continue;  // the input layer's own
            std::string who = r.id == id ? "tree" : "?";
            for (const char* n : names) {
                if (r.id == p_id(n)) who = n;
            }
            std::string item;
            for (const char* n : names) {
                if (r.item != 0 && r.item == p_id(n)) item = std::string(" ") + n;
            }
            out.push_back(std::to_string(r.code) + " " + who + item + " " + std::to_string(r.value));
        }
        return out;
    }
};

// ---- Misuse ------------------------------------------------------------------------------------

TEST(Trees, MisuseStopsWithItsSentence) {
    struct misuse_t {
        std::string sentence;
        std::function<void(ui_t&, tree_state_t&, tree_state_t&)> run;
    };
    const id_t t = p_id("t");
    const misuse_t misuses[] = {
        {"Trees cannot nest",
         [&](ui_t& ui, tree_state_t& a, tree_state_t& b) {
             tree_begin(ui, t, a, boxel_grow(), boxel_grow(), ROW);
             tree_begin(ui, p_id("u"), b, boxel_grow(), boxel_grow(), ROW);
         }},
        {"A tree state can be built only once per frame",
         [&](ui_t& ui, tree_state_t& a, tree_state_t&) {
             tree_begin(ui, t, a, boxel_grow(), boxel_grow(), ROW);
             tree_end(ui, a);
             tree_begin(ui, p_id("u"), a, boxel_grow(), boxel_grow(), ROW);
         }},
        {"Row outside its tree",
         [&](ui_t& ui, tree_state_t& a, tree_state_t&) {
             tree_begin(ui, t, a, boxel_grow(), boxel_grow(), ROW);
             tree_row(ui, a, 0, "zero", "", false, false, {});
         }},
        {"Row outside its tree",
         [&](ui_t& ui, tree_state_t& a, tree_state_t& b) {
             tree_begin(ui, t, a, boxel_grow(), boxel_grow(), ROW);
             tree_row(ui, b, p_id("r"), "other state", "", false, false, {});
         }},
        {"Duplicate tree row id",
         [&](ui_t& ui, tree_state_t& a, tree_state_t&) {
             tree_begin(ui, t, a, boxel_grow(), boxel_grow(), ROW);
             tree_row(ui, a, p_id("r"), "r", "", false, false, {});
             tree_row(ui, a, p_id("r"), "r again", "", false, false, {});
         }},
        {"tree_folder_end without its tree_row",
         [&](ui_t& ui, tree_state_t& a, tree_state_t&) {
             tree_begin(ui, t, a, boxel_grow(), boxel_grow(), ROW);
             tree_row(ui, a, p_id("closed"), "closed", "", true, false, {});
             tree_folder_end(ui, a);
         }},
        {"Gap outside its tree",
         [&](ui_t& ui, tree_state_t& a, tree_state_t& b) {
             tree_begin(ui, t, a, boxel_grow(), boxel_grow(), ROW);
             tree_gap(ui, b, 4);
         }},
        {"Negative tree gap",
         [&](ui_t& ui, tree_state_t& a, tree_state_t&) {
             tree_begin(ui, t, a, boxel_grow(), boxel_grow(), ROW);
             tree_gap(ui, a, -1);
         }},
        {"tree_end with a folder open: a tree_folder_end is missing",
         [&](ui_t& ui, tree_state_t& a, tree_state_t&) {
             tree_begin(ui, t, a, boxel_grow(), boxel_grow(), ROW);
             tree_row_options_t open;
             open.expanded_at_first = true;
             tree_row(ui, a, p_id("open"), "open", "", true, false, open);
             tree_end(ui, a);
         }},
    };
    for (const misuse_t& m : misuses) {
        SCOPED_TRACE(m.sentence);
        EXPECT_DEATH(
            {
                kit_test::kit_frames_t k;
                tree_state_t a;
                tree_state_t b;
                build_begin(k.ui, 640, 480);
                m.run(k.ui, a, b);
            },
            "^fatal: " + key_test::literal(m.sentence) + "\n$");
    }
}

// ---- The row model -----------------------------------------------------------------------------

TEST(Trees, DeclarationsGiveEachRowItsPlaceAndFamily) {
    tree_host_t h;
    h.nodes({
        {"A", 0, true, true, true},
        {"A1", 1},
        {"A2", 1, true, true, true},
        {"A2a", 2},
        {"A3", 1},
        {"B", 0, false, true, false, false, false, true, 6},
        {"C", 0, true},
        {"C1", 1},
    });
    h.k.build();
    struct want_t {
        const char* name;
        float y;
        int64_t depth;
        const char* parent;
        const char* previous;
        const char* subtree_last;  // the row whose index ends the subtree
        bool open;
    };
    const want_t wants[] = {
        {"A", 0, 0, "", "", "A3", true},       {"A1", 24, 1, "A", "", "A1", false},
        {"A2", 48, 1, "A", "A1", "A2a", true}, {"A2a", 72, 2, "A2", "", "A2a", false},
        {"A3", 96, 1, "A", "A2", "A3", false}, {"B", 126, 0, "", "A", "B", false},
        {"C", 150, 0, "", "B", "C", false},
    };
    ASSERT_EQ(h.tree.rows.size(), std::size(wants));  // C1 is not declared under a closed C
    for (const want_t& w : wants) {
        SCOPED_TRACE(w.name);
        const tree_row_record_t& r = h.row(w.name);
        EXPECT_FLOAT_EQ(r.y, w.y);
        EXPECT_EQ(r.depth, w.depth);
        EXPECT_EQ(r.parent, *w.parent ? p_id(w.parent) : 0u);
        EXPECT_EQ(p_tree_parent(h.tree, r.id), r.parent);
        EXPECT_EQ(r.previous, *w.previous ? p_id(w.previous) : 0u);
        EXPECT_EQ(r.subtree_end, p_tree_row_index(h.tree, p_id(w.subtree_last)) + 1);
        EXPECT_EQ(r.open, w.open);
    }
    EXPECT_FLOAT_EQ(h.tree.content_height, 7 * ROW + 6);

    // Closing a folder that opened at first keeps it closed although the options still ask.
    h.k.frame();
    tree_expand(h.tree, h.ui, p_id("A"), false, 0);
    h.k.build();
    EXPECT_FALSE(h.row("A").open);
    EXPECT_EQ(p_tree_row(h.tree, p_id("A1")), nullptr);
    // Rows of an earlier build no longer answer.
    EXPECT_EQ(p_tree_parent(h.tree, p_id("A2a")), 0u);

    // tree_expanded reads without making a state; tree_state makes one.
    const size_t states = h.tree.row_states.size();
    EXPECT_TRUE(tree_expanded(h.tree, p_id("new"), true));
    EXPECT_EQ(h.tree.row_states.size(), states);
    const tree_row_state_t* made = tree_state(h.tree, p_id("new"), true);
    EXPECT_TRUE(made->expanded);
    EXPECT_EQ(made->last_built, -1);
    EXPECT_EQ(h.tree.row_states.size(), states + 1);
}

TEST(Trees, ExpandReportsOnlyAChange) {
    tree_host_t h;
    h.nodes({{"F", 0, true}, {"F1", 1}});
    h.k.build();
    h.k.frame();
    h.ui.input.in_passes = true;
    tree_expand(h.tree, h.ui, p_id("F"), false, 0);  // already closed
    EXPECT_TRUE(h.reports({"F"}).empty());
    tree_expand(h.tree, h.ui, p_id("F"), true, MODIFIER_SHIFT);
    ASSERT_EQ(h.reports({"F"}), std::vector<std::string>{"10 tree F 1"});
    EXPECT_TRUE(h.ui.input.reports.back().lasting);
    EXPECT_EQ(h.ui.input.reports.back().modifiers, MODIFIER_SHIFT);
    h.ui.input.in_passes = false;
}

// ---- Building near the view ----------------------------------------------------------------------

// `count` flat rows named by number, all declared with the same options.
void flat_rows(ui_t& ui, tree_state_t& tree, int64_t count) {
    tree_row_options_t o;
    o.enabled = o.selectable = o.focusable = true;
    for (int64_t i = 0; i < count; ++i) tree_row(ui, tree, id_mix(p_id("row"), i), "row", "", false, false, o);
}

TEST(Trees, OnlyRowsNearTheViewAreBuilt) {
    for (int64_t count : {10000, 100000}) {
        SCOPED_TRACE(count);
        tree_host_t h;
        h.rows = [&] { flat_rows(h.ui, h.tree, count); };
        h.k.build();
        const float content = static_cast<float>(count) * ROW;
        h.tree.scroll.position[1] = -std::floor(content / 2);
        const id_t far = id_mix(p_id("row"), 3);  // near the top, far from the view
        h.k.frame();
        focus(h.ui, far, true);
        h.k.build();

        const float view = h.height;
        const float margin = std::max(view, 480.0f);
        const int64_t near = static_cast<int64_t>(std::ceil((view + 2 * margin) / ROW)) + 2;
        EXPECT_LE(h.tree.built_count, near + 1);  // the focused one besides
        EXPECT_GE(h.tree.built_count, near - 2);
        EXPECT_LE(h.tree.spacer_count, h.tree.built_count + 2);
        EXPECT_FLOAT_EQ(h.tree.content_height, content);
        EXPECT_FLOAT_EQ(h.tree.scroll.content_size[1], content);
        EXPECT_TRUE(p_tree_row(h.tree, far)->built);
        EXPECT_NE(p_control(h.ui.input, far), nullptr);
        // A row in the middle of the view is built, one a screen further than the margin is not.
        const int64_t middle = count / 2;
        EXPECT_TRUE(h.tree.rows[static_cast<size_t>(middle)].built);
        EXPECT_FALSE(h.tree.rows[static_cast<size_t>(middle + 2 * near)].built);
    }
}

// ---- Skipping the rows far from the view -------------------------------------------------------

id_t numbered(int64_t i) {
    return id_mix(p_id("row"), i);
}

// `count` flat rows as flat_rows names them, rows from `plain` on not selectable (message rows).
// With skip the host declares only the rows that p_tree_far_rows leaves and gives the others as
// counts, the way a host of a big tree does.
void numbered_rows(ui_t& ui, tree_state_t& tree, int64_t count, bool skip, int64_t plain = -1) {
    tree_row_options_t o;
    o.enabled = o.focusable = true;
    for (int64_t i = 0; i < count;) {
        if (const int64_t far = skip ? tree_skip_far(ui, tree, count - i) : 0) {
            i += far;
            continue;
        }
        o.selectable = plain < 0 || i < plain;
        tree_row(ui, tree, numbered(i), "row", "", false, false, o);
        ++i;
    }
}

struct built_row_t {
    id_t id;
    float y;
    rect_t rect;
    bool operator==(const built_row_t& o) const {
        return id == o.id && y == o.y && rect.x == o.rect.x && rect.y == o.rect.y && rect.w == o.rect.w &&
               rect.h == o.rect.h;
    }
};

std::vector<built_row_t> built_rows(const tree_state_t& tree) {
    std::vector<built_row_t> out;
    for (const tree_row_record_t& r : tree.rows) {
        if (r.built) out.push_back({r.id, r.y, r.rect});
    }
    return out;
}

TEST(Trees, SkippedRowsLayOutAsDeclaredOnes) {
    // The same 20 000 rows, declared all or only near the view, scrolled to the middle with a
    // focused row near the top: the same rows get the same boxes over the same content height.
    const int64_t count = 20000;
    tree_host_t all, skip;
    all.rows = [&] { numbered_rows(all.ui, all.tree, count, false); };
    skip.rows = [&] { numbered_rows(skip.ui, skip.tree, count, true); };
    for (tree_host_t* h : {&all, &skip}) {
        h->k.build();
        h->tree.scroll.position[1] = -std::floor(count * ROW / 2);
        h->k.frame();
        focus(h->ui, numbered(3), true);
        h->k.build();
        h->k.build();
    }
    EXPECT_LT(skip.tree.rows.size(), 200u);
    EXPECT_EQ(skip.tree.row_count, count);
    EXPECT_FLOAT_EQ(skip.tree.content_height, all.tree.content_height);
    EXPECT_FLOAT_EQ(skip.tree.scroll.content_size[1], all.tree.scroll.content_size[1]);
    EXPECT_EQ(skip.tree.spacer_count, all.tree.spacer_count);
    EXPECT_EQ(built_rows(skip.tree), built_rows(all.tree));
    EXPECT_TRUE(p_tree_row(skip.tree, numbered(3))->built);
    // A skipped place has the top its row has when declared.
    EXPECT_EQ(p_tree_index_at_place(skip.tree, 15000), -1);
    EXPECT_FLOAT_EQ(p_tree_place_top(skip.tree, 15000), p_tree_row(all.tree, numbered(15000))->y);
    EXPECT_EQ(p_tree_place_top(skip.tree, count), -1);
}

TEST(Trees, KeysMoveAcrossSkippedRows) {
    // 10 000 rows, the last five message rows; the view of 100 px starts at `view` (a row
    // number); the key goes to the focused row `from`.
    struct key_case_t {
        const char* name;
        int64_t view;
        int64_t from;
        uint32_t key;
        uint8_t modifiers;
        int64_t to;
        bool reported;
    };
    const key_case_t cases[] = {
        {"down from a row scrolled far out of view", 5000, 100, KEY_DOWN, 0, 101, true},
        {"up from a row scrolled far out of view", 5000, 100, KEY_UP, 0, 99, true},
        {"page down from a row far out of view", 5000, 100, KEY_PAGE_DOWN, 0, 104, true},
        {"end: the last movable row, among skipped rows", 0, 2, KEY_END, 0, 9994, true},
        {"ctrl+end moves without selecting", 0, 2, KEY_END, MOD_CTRL, 9994, false},
        {"home from the middle", 5000, 5001, KEY_HOME, 0, 0, true},
        {"up on the first row stays", 5000, 0, KEY_UP, 0, 0, false},
        {"down onto the message rows stays", 0, 9994, KEY_DOWN, 0, 9994, false},
    };
    for (const key_case_t& c : cases) {
        SCOPED_TRACE(c.name);
        tree_host_t h;
        h.height = 100;
        h.rows = [&] { numbered_rows(h.ui, h.tree, 10000, true, 9995); };
        h.tree.scroll.position[1] = -static_cast<float>(c.from) * ROW;
        h.k.build();
        h.k.frame();
        focus_member(h.ui, numbered(c.from), p_tree_column_id(h.id), true);
        h.k.build();
        h.tree.scroll.position[1] = -static_cast<float>(c.view) * ROW;
        h.k.frame();
        ASSERT_EQ(h.ui.input.focus_id, numbered(c.from));  // kept while far from the view
        ASSERT_NE(p_tree_row(h.tree, numbered(c.from)), nullptr);

        h.k.key(c.key, c.modifiers);
        std::vector<id_t> pressed;
        for (int frame = 0; frame < 3; ++frame) {
            h.k.frame();
            for (const report_t& r : p_reports(h.ui.input)) {
                if (r.code == report_code::ROW_PRESSED) pressed.push_back(r.id);
            }
        }
        EXPECT_EQ(h.ui.input.focus_id, numbered(c.to));
        EXPECT_EQ(pressed, c.reported ? std::vector<id_t>{numbered(c.to)} : std::vector<id_t>{});
        // The focused row is built and in view.
        const tree_row_record_t* to = p_tree_row(h.tree, numbered(c.to));
        ASSERT_NE(to, nullptr);
        EXPECT_TRUE(to->built);
        EXPECT_GE(to->y, -h.tree.scroll.position[1]);
        EXPECT_LE(to->y + ROW, -h.tree.scroll.position[1] + h.height);
    }
}

TEST(Trees, AFolderOfSkippedChildrenOpensClosesAndIsWalkedByKeys) {
    // F holds 10 000 children, declared near the view only; "after" follows it.
    tree_host_t h;
    h.height = 100;
    h.rows = [&] {
        tree_row_options_t o;
        o.enabled = o.selectable = o.focusable = true;
        if (tree_row(h.ui, h.tree, p_id("F"), "F", "folder", true, false, o)) {
            for (int64_t i = 0; i < 10000;) {
                if (const int64_t far = tree_skip_far(h.ui, h.tree, 10000 - i)) {
                    i += far;
                    continue;
                }
                tree_row(h.ui, h.tree, numbered(i), "row", "", false, false, o);
                ++i;
            }
            tree_folder_end(h.ui, h.tree);
        }
        tree_row(h.ui, h.tree, p_id("after"), "after", "", false, false, o);
    };
    h.k.build();
    h.k.frame();
    focus_member(h.ui, p_id("F"), p_tree_column_id(h.id), true);
    h.k.build();
    struct step_t {
        uint32_t key;
        id_t focus;
        bool open;
    };
    const step_t steps[] = {
        {KEY_RIGHT, p_id("F"), true},     {KEY_RIGHT, numbered(0), true}, {KEY_END, p_id("after"), true},
        {KEY_UP, numbered(9999), true},   {KEY_LEFT, p_id("F"), true},    {KEY_LEFT, p_id("F"), false},
        {KEY_DOWN, p_id("after"), false},
    };
    for (const step_t& step : steps) {
        h.k.key(step.key);
        for (int frame = 0; frame < 3; ++frame) h.k.frame();
        EXPECT_EQ(h.ui.input.focus_id, step.focus) << step.key;
        EXPECT_EQ(tree_expanded(h.tree, p_id("F"), false), step.open) << step.key;
        EXPECT_FLOAT_EQ(h.tree.content_height, (step.open ? 10002 : 2) * ROW) << step.key;
        const tree_row_record_t* r = p_tree_row(h.tree, step.focus);
        ASSERT_NE(r, nullptr);
        EXPECT_TRUE(r->built);
        EXPECT_LT(h.tree.rows.size(), 100u);
    }
}

TEST(Trees, AViewClampedOverSkippedRowsGetsItsRowsInTheNextBuild) {
    // Scrolled to the end of 10 000 rows, the host drops to 1 000: the clamp moves the view over
    // rows it skipped for the old place, and the next build declares and builds them.
    int64_t count = 10000;
    tree_host_t h;
    h.rows = [&] { numbered_rows(h.ui, h.tree, count, true); };
    h.k.build();
    h.tree.scroll.position[1] = -1e9f;
    h.k.frame();
    count = 1000;
    h.k.frame();
    h.k.frame();
    const float top = -h.tree.scroll.position[1];
    EXPECT_FLOAT_EQ(top, 1000 * ROW - h.height);
    const int64_t first = static_cast<int64_t>(top / ROW);
    for (int64_t i : {first, first + 4, int64_t{999}}) {
        const tree_row_record_t* r = p_tree_row(h.tree, numbered(i));
        ASSERT_NE(r, nullptr) << i;
        EXPECT_TRUE(r->built) << i;
    }
}

TEST(Trees, ScrollPositionClampsAndMovesByWholePixels) {
    tree_host_t h;
    int64_t count = 3;
    h.rows = [&] { flat_rows(h.ui, h.tree, count); };
    h.k.build();
    h.tree.scroll.position[1] = -50;
    h.k.build();
    EXPECT_EQ(h.tree.scroll.position[1], 0);  // the content is shorter than the view

    count = 100;
    h.k.build();
    h.tree.scroll.position[1] = -10.5f;
    h.k.build();
    const boxel_box_t* area = boxel_p_box(h.ui.layout, h.id);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->scroll_offset[1], -11);
}

TEST(Trees, GapsBecomeSpacers) {
    tree_host_t h;
    h.rows = [&] { tree_gap(h.ui, h.tree, 10); };
    h.k.build();
    EXPECT_EQ(h.tree.spacer_count, 1);
    const boxel_box_t* spacer = boxel_p_box(h.ui.layout, p_tree_spacer_id(h.id, 0));
    ASSERT_NE(spacer, nullptr);
    EXPECT_FLOAT_EQ(spacer->final_size[1], 10);

    h.nodes({{"a"}, {"b", 0, false, true, false, false, false, true, 6}});
    h.k.build();
    EXPECT_EQ(h.tree.spacer_count, 1);
    EXPECT_FLOAT_EQ(boxel_p_box(h.ui.layout, p_tree_spacer_id(h.id, 0))->final_size[1], 6);
    EXPECT_FLOAT_EQ(h.row("b").rect.y - h.row("a").rect.y, ROW + 6);
}

// ---- Glide and pulse -----------------------------------------------------------------------------

TEST(Trees, GlideStepsAndSnaps) {
    struct glide_case_t {
        const char* name;
        float from;           // shown_y before the step; target 100
        double built_ago;     // since last_built; negative: never built
        bool landed = false;  // the row is the one just dropped
        bool metrics_changed = false;
        bool dragging = false;
        bool keyboard_focus = false;
        bool renaming = false;
        float want;
        bool moving;
    };
    const glide_case_t cases[] = {
        {"a quarter of the way at 60 fps", 0, 1.0 / 60, false, false, false, false, false, 25, true},
        {"the landed row at rate 12", 0, 1.0 / 60, true, false, false, false, false, 20, true},
        {"within half a pixel snaps", 99.6f, 1.0 / 60, false, false, false, false, false, 100, false},
        {"changed metrics snap", 0, 1.0 / 60, false, true, false, false, false, 100, false},
        {"skipped for a second snaps", 0, 1.0, false, false, false, false, false, 100, false},
        {"skipped for a tenth glides", 0, 0.1, false, false, false, false, false, 25, true},
        {"never built snaps", 0, -1, false, false, false, false, false, 100, false},
        {"nothing glides during a drag", 0, 1.0 / 60, false, false, true, false, false, 100, false},
        {"keyboard focus snaps", 0, 1.0 / 60, false, false, false, true, false, 100, false},
        {"a renaming row snaps", 0, 1.0 / 60, false, false, false, false, true, 100, false},
    };
    edit_t* some_edit = reinterpret_cast<edit_t*>(0x10);
    for (const glide_case_t& c : cases) {
        SCOPED_TRACE(c.name);
        tree_state_t tree;
        tree.now = 50;
        tree.dt = 1.0f / 60;
        tree.metrics_changed = c.metrics_changed;
        tree.drag_row = c.dragging ? p_id("other") : 0;
        tree_row_record_t row;
        row.id = p_id("row");
        row.options.rename = c.renaming ? some_edit : nullptr;
        tree.landed_row = c.landed ? row.id : 0;
        tree_row_state_t state;
        state.shown_y = c.from;
        state.shown_indent = 14;
        state.last_built = c.built_ago < 0 ? -1 : tree.now - c.built_ago;
        const bool moving = tree_glide(tree, row, state, 100, 14, c.keyboard_focus);
        EXPECT_NEAR(state.shown_y, c.want, 1e-3);
        EXPECT_EQ(moving, c.moving);
        EXPECT_NEAR(row.offset, c.want - 100, 1e-3);
        EXPECT_EQ(state.last_built, tree.now);
    }
}

// A row moved by a row added above it glides on the clock of the frames' input: how far it got,
// and so where it is hit, depends on the frames' times, not on how fast they were built.
TEST(Trees, ARowGlidesOnTheFramesClock) {
    tree_host_t h;
    h.nodes({{"A"}, {"C"}});
    h.k.frame();
    h.k.frame();
    h.nodes({{"A"}, {"B"}, {"C"}});
    h.k.frame(1.0 / 60);  // a quarter of the way at rate 15
    EXPECT_NEAR(h.row("C").offset, -0.75f * ROW, 1e-3);
    h.k.frame(0.1);
    EXPECT_EQ(h.row("C").offset, 0);
}

TEST(Trees, LandedPulseFadesOutInTwoPulses) {
    struct pulse_case_t {
        double at;
        float want;
        float within;
    } cases[] = {
        {0, 0, 1e-6f}, {0.31, 0.59f, 0.01f}, {0.7, 0, 1e-6f}, {0.95, 0.08f, 0.01f}, {1.4, 0, 0}, {3, 0, 0}, {-1, 0, 0},
    };
    for (const pulse_case_t& c : cases) EXPECT_NEAR(p_tree_landed_alpha(c.at), c.want, c.within) << c.at;
}

TEST(Trees, PageRows) {
    EXPECT_EQ(p_tree_page_rows(100, 24), 4);
    EXPECT_EQ(p_tree_page_rows(30, 24), 1);
    EXPECT_EQ(p_tree_page_rows(96, 24), 4);  // exactly four rows, despite rounding
    EXPECT_EQ(p_tree_page_rows(100, 0), 1);
    EXPECT_EQ(p_tree_page_rows(NAN, 24), 1);
    EXPECT_EQ(p_tree_page_rows(INFINITY, 24), 1);
}

// ---- Keyboard ------------------------------------------------------------------------------------

// h (a message row), F (folder: f1, f2), a, b, m (message row), c.
const std::vector<node_t> KEY_NODES = {
    {"h", 0, false, false}, {"F", 0, true}, {"f1", 1}, {"f2", 1}, {"a"}, {"b"}, {"m", 0, false, false}, {"c"},
};

TEST(Trees, KeysMoveOpenAndClose) {
    struct key_case_t {
        const char* name;
        bool f_open;
        const char* from;
        uint32_t key;
        uint8_t modifiers;
        const char* focus;  // afterwards
        std::vector<std::string> reports;
        bool f_open_after;
        bool repeat = false;
    };
    const key_case_t cases[] = {
        {"down", false, "F", KEY_DOWN, 0, "a", {"4 a 0"}, false},
        {"down skips a message row", false, "b", KEY_DOWN, 0, "c", {"4 c 0"}, false},
        {"down on the last row stays", false, "c", KEY_DOWN, 0, "c", {}, false},
        {"up never lands on a message row", false, "F", KEY_UP, 0, "F", {}, false},
        {"home: the first movable row", false, "c", KEY_HOME, 0, "F", {"4 F 0"}, false},
        {"end: the last movable row", false, "F", KEY_END, 0, "c", {"4 c 0"}, false},
        {"page down by four rows", false, "F", KEY_PAGE_DOWN, 0, "c", {"4 c 0"}, false},
        {"ctrl+down moves without selecting", false, "F", KEY_DOWN, MOD_CTRL, "a", {}, false},
        {"shift+down selects", false, "F", KEY_DOWN, MOD_SHIFT, "a", {"4 a 0"}, false},
        {"ctrl+shift+down selects", false, "F", KEY_DOWN, MOD_CTRL | MOD_SHIFT, "a", {"4 a 0"}, false},
        {"alt+down is not the tree's", false, "F", KEY_DOWN, MOD_ALT, "F", {}, false},
        {"right opens a closed folder", false, "F", KEY_RIGHT, 0, "F", {"10 tree F 1"}, true},
        {"right enters an open folder", true, "F", KEY_RIGHT, 0, "f1", {"4 f1 0"}, true},
        {"right on a leaf does nothing", false, "a", KEY_RIGHT, 0, "a", {}, false},
        {"left goes to the parent", true, "f2", KEY_LEFT, 0, "F", {"4 F 0"}, true},
        {"left closes an open folder", true, "F", KEY_LEFT, 0, "F", {"10 tree F 0"}, false},
        {"F2 asks for a rename", false, "a", KEY_F1 + 1, 0, "a", {"18 tree a 0"}, false},
        {"a held F2 asks once", false, "a", KEY_F1 + 1, 0, "a", {}, false, true},
        {"shift+F2 is not taken", false, "a", KEY_F1 + 1, MOD_SHIFT, "a", {}, false},
    };
    for (const key_case_t& c : cases) {
        SCOPED_TRACE(c.name);
        tree_host_t h;
        h.nodes(KEY_NODES);
        tree_set_expanded(h.tree, p_id("F"), c.f_open);
        h.height = 100;
        h.k.build();
        h.k.frame();
        focus_member(h.ui, p_id(c.from), p_tree_column_id(h.id), true);
        h.k.build();
        h.k.key(c.key, c.modifiers, c.repeat);
        h.k.frame();
        EXPECT_EQ(h.ui.input.focus_id, p_id(c.focus));
        EXPECT_EQ(h.reports({"F", "f1", "f2", "a", "b", "c"}), c.reports);
        EXPECT_EQ(tree_expanded(h.tree, p_id("F"), false), c.f_open_after);
    }
}

TEST(Trees, TheFocusedRowScrollsIntoView) {
    tree_host_t h;
    h.rows = [&] { flat_rows(h.ui, h.tree, 100); };
    h.height = 100;
    h.k.build();
    h.k.frame();
    focus_member(h.ui, id_mix(p_id("row"), 0), p_tree_column_id(h.id), true);
    h.k.build();
    for (int i = 0; i < 6; ++i) {
        h.k.key(KEY_DOWN);
        h.k.frame();
    }
    const tree_row_record_t* r = p_tree_row(h.tree, id_mix(p_id("row"), 6));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(h.ui.input.focus_id, r->id);
    // Row 6 ends at 168; with the 8 px margin the view of 100 starts at 76.
    EXPECT_FLOAT_EQ(h.tree.scroll.position[1], -76);
}

TEST(Trees, TheArrowTogglesAndAFocusedChildPassesTheFocusUp) {
    tree_host_t h;
    h.nodes(KEY_NODES);
    tree_set_expanded(h.tree, p_id("F"), true);
    h.k.build();
    h.k.frame();
    focus_member(h.ui, p_id("f2"), p_tree_column_id(h.id), true);
    h.k.build();
    const control_t* arrow = p_control(h.ui.input, p_tree_arrow_id(p_id("F")));
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(arrow->script_name, "F/arrow");
    h.k.click(arrow->rect.x + 5, arrow->rect.y + 5);
    // The press report and the collapse land in one frame; the focus went to the folder in the
    // build that followed it.
    EXPECT_FALSE(tree_expanded(h.tree, p_id("F"), true));
    EXPECT_EQ(p_tree_row(h.tree, p_id("f2")), nullptr);
    EXPECT_EQ(h.ui.input.focus_id, p_id("F"));
    EXPECT_EQ(h.tree.entry_row, p_id("F"));

    // A right press on the arrow is a right press on the row.
    arrow = p_control(h.ui.input, p_tree_arrow_id(p_id("F")));
    h.k.button(true, arrow->rect.x + 5, arrow->rect.y + 5, KEY_MOUSE_RIGHT);
    h.k.frame();
    EXPECT_EQ(h.reports({"F"}), (std::vector<std::string>{"7 F 0", "6 F 0"}));
    h.k.button(false, arrow->rect.x + 5, arrow->rect.y + 5, KEY_MOUSE_RIGHT);
    h.k.frame();
}

TEST(Trees, TabEntersOnTheCurrentRow) {
    tree_host_t h;
    std::vector<node_t> nodes = KEY_NODES;
    nodes[5].current = true;  // b
    h.nodes(nodes);
    h.k.build();
    EXPECT_EQ(h.tree.entry_row, p_id("b"));
    const control_t* b = p_control(h.ui.input, p_id("b"));
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->tab_stop);
    EXPECT_FALSE(p_control(h.ui.input, p_id("a"))->tab_stop);
    h.k.key(KEY_TAB);
    h.k.frame();
    EXPECT_EQ(h.ui.input.focus_id, p_id("b"));
}

// ---- Dragging ------------------------------------------------------------------------------------

// A (folder, open: a1, a2), B (folder, closed: b1), C (takes siblings only), D (draggable), E
// (draggable folder, open: e1 (folder, open: e1x)).
std::vector<node_t> drag_nodes() {
    return {
        {"A", 0, true, true, true},
        {"a1", 1, false, true, false, false, true},
        {"a2", 1, false, true, false, false, true},
        {"B", 0, true},
        {"b1", 1},
        {"C", 0, false, true, false, false, false, false},
        {"D", 0, false, true, false, false, true},
        {"E", 0, true, true, true, false, true},
        {"e1", 1, true, true, true},
        {"e1x", 2},
    };
}

TEST(Trees, DropPlacesUnderThePointer) {
    struct target_case_t {
        const char* name;
        const char* dragged;
        const char* over;
        float f;
        const char* want_row;  // "" none
        tree_drop_t want;
    };
    const target_case_t cases[] = {
        {"upper quarter: before", "D", "B", 0.24f, "B", tree_drop_t::BEFORE},
        {"from a quarter: into", "D", "B", 0.25f, "B", tree_drop_t::INTO},
        {"to three quarters: into", "D", "B", 0.75f, "B", tree_drop_t::INTO},
        {"lower quarter: after", "D", "B", 0.76f, "B", tree_drop_t::AFTER},
        {"an open folder's lower quarter: into", "D", "A", 0.9f, "A", tree_drop_t::INTO},
        {"siblings only: before below half", "D", "C", 0.49f, "C", tree_drop_t::BEFORE},
        {"siblings only: after from half", "a1", "C", 0.5f, "C", tree_drop_t::AFTER},
        {"after its previous sibling: refused", "D", "C", 0.9f, "", tree_drop_t::NONE},
        {"before its next sibling: refused", "a1", "a2", 0.1f, "", tree_drop_t::NONE},
        {"into its parent as first child: refused", "a1", "A", 0.5f, "", tree_drop_t::NONE},
        {"into its parent from further down: taken", "a2", "A", 0.5f, "A", tree_drop_t::INTO},
        {"onto its own descendant: nothing", "E", "e1x", 0.5f, "", tree_drop_t::NONE},
        {"onto itself: nothing", "D", "D", 0.5f, "", tree_drop_t::NONE},
    };
    for (const target_case_t& c : cases) {
        SCOPED_TRACE(c.name);
        tree_host_t h;
        h.height = 400;
        h.nodes(drag_nodes());
        h.k.build();
        h.tree.drag_row = p_id(c.dragged);
        tree_target(h.ui, h.tree, 100, false, p_id(c.over), h.at(c.over, c.f));
        EXPECT_EQ(h.tree.target_row, *c.want_row ? p_id(c.want_row) : 0u);
        EXPECT_EQ(h.tree.drop, c.want);
        h.tree.drag_row = 0;
    }
}

TEST(Trees, BelowTheLastRowDropsAfterTheLastTopLevelRow) {
    tree_host_t h;
    h.height = 400;
    h.nodes(drag_nodes());
    h.k.build();
    h.tree.drag_row = p_id("D");
    const tree_row_record_t& last = h.tree.rows.back();
    const point_t below{last.rect.x + 40, last.rect.y + last.rect.h + 30};
    tree_target(h.ui, h.tree, 100, false, 0, below);
    EXPECT_EQ(h.tree.target_row, p_id("E"));
    EXPECT_EQ(h.tree.drop, tree_drop_t::AFTER);
    EXPECT_FLOAT_EQ(h.tree.marker_y, last.rect.y + last.rect.h);  // the bottom of E's subtree
    EXPECT_FLOAT_EQ(h.tree.marker_x, 24.5f + h.row("E").rect.x);

    // Dragging the last top-level row itself: nothing.
    h.tree.drag_row = p_id("E");
    tree_target(h.ui, h.tree, 100, false, 0, below);
    EXPECT_EQ(h.tree.target_row, 0u);
}

// Drags D by real frames on the input clock: press, move past the threshold, then to a point.
struct drag_run_t {
    tree_host_t h;
    drag_run_t() {
        h.height = 400;
        h.nodes(drag_nodes());
        h.k.build();
        h.k.frame();
        const point_t d = h.at("D", 0.5f);
        h.k.button(true, d.x, d.y);
        h.k.frame();
        h.k.move(d.x, d.y - 10);
    }
    void move_to(const char* row, float f, double seconds = 1.0 / 60) {
        const point_t p = h.at(row, f);
        h.k.move(p.x, p.y, seconds);
    }
};

TEST(Trees, RestingOnAClosedFolderSpringsItOpen) {
    drag_run_t run;
    tree_host_t& h = run.h;
    ASSERT_EQ(h.tree.drag_row, p_id("D"));
    run.move_to("B", 0.5f);
    const double start = h.k.now;
    EXPECT_EQ(h.tree.hover_row, p_id("B"));
    EXPECT_LT(h.tree.hover_progress, 0);
    run.move_to("B", 0.5f, 0.44);
    EXPECT_LT(h.tree.hover_progress, 0);  // no blink before 0.45 s
    run.move_to("B", 0.5f, 0.06);
    EXPECT_GE(h.tree.hover_progress, 0);  // blinking
    EXPECT_FALSE(tree_expanded(h.tree, p_id("B"), false));
    run.move_to("B", 0.5f, start + 1.04 - h.k.now);
    EXPECT_FALSE(tree_expanded(h.tree, p_id("B"), false));
    run.move_to("B", 0.5f, 0.02);
    EXPECT_TRUE(tree_expanded(h.tree, p_id("B"), false));
    EXPECT_EQ(h.reports({"B"}), std::vector<std::string>{"10 tree B 1"});
    ASSERT_EQ(h.tree.spring_folders.size(), 1u);

    // Above the folder for 0.6 s: it closes again, with a wake-up at 0.601 s meanwhile.
    frame_requests_reset();
    run.move_to("A", 0.1f);
    const double left = h.k.now;
    EXPECT_NEAR(p_wake_deadline(), left + 0.601, 1e-6);
    run.move_to("A", 0.1f, 0.59);
    EXPECT_TRUE(tree_expanded(h.tree, p_id("B"), false));
    run.move_to("A", 0.1f, 0.02);
    EXPECT_FALSE(tree_expanded(h.tree, p_id("B"), false));
    EXPECT_EQ(h.reports({"B"}), std::vector<std::string>{"10 tree B 0"});
    EXPECT_TRUE(h.tree.spring_folders.empty());
}

TEST(Trees, ActivateOpensTheFolderUnderTheDragAtOnce) {
    drag_run_t run;
    tree_host_t& h = run.h;
    run.move_to("B", 0.5f);
    h.k.key(KEY_ENTER);
    h.k.frame();
    EXPECT_TRUE(tree_expanded(h.tree, p_id("B"), false));
}

TEST(Trees, DroppingReportsAndKeepsTheReceivingFolderOpen) {
    drag_run_t run;
    tree_host_t& h = run.h;
    run.move_to("B", 0.5f);
    run.move_to("B", 0.5f, 1.1);
    ASSERT_TRUE(tree_expanded(h.tree, p_id("B"), false));
    const point_t p = h.at("b1", 0.5f);
    h.k.move(p.x, p.y);
    h.k.button(false, p.x, p.y);
    h.k.frame();
    EXPECT_EQ(h.reports({"D", "b1"}), std::vector<std::string>{"14 tree D 2"});
    const report_t* drop = p_report(h.ui.input, h.id, report_code::DROPPED);
    ASSERT_NE(drop, nullptr);
    EXPECT_EQ(drop->other, p_id("b1"));
    EXPECT_TRUE(drop->lasting);
    EXPECT_TRUE(tree_expanded(h.tree, p_id("B"), false));
    EXPECT_EQ(h.tree.drag_row, 0u);
    EXPECT_EQ(h.tree.landed_row, p_id("D"));
}

TEST(Trees, EscapeEndsTheDragWithoutAReportAndClosesSpringFolders) {
    drag_run_t run;
    tree_host_t& h = run.h;
    run.move_to("B", 0.5f);
    run.move_to("B", 0.5f, 1.1);
    ASSERT_TRUE(tree_expanded(h.tree, p_id("B"), false));
    h.k.key(KEY_ESCAPE);
    h.k.frame();
    EXPECT_EQ(h.tree.drag_row, 0u);
    EXPECT_FALSE(tree_expanded(h.tree, p_id("B"), false));
    EXPECT_EQ(p_report(h.ui.input, h.id, report_code::DROPPED), nullptr);
    const point_t p = h.at("C", 0.5f);
    h.k.button(false, p.x, p.y);
    h.k.frame();
    EXPECT_EQ(p_report(h.ui.input, h.id, report_code::DROPPED), nullptr);
}

TEST(Trees, ATreeNoLongerBuiltMidDragCancelsThePress) {
    drag_run_t run;
    tree_host_t& h = run.h;
    ASSERT_NE(h.ui.input.drag_id, 0u);
    h.built = false;
    h.k.frame();
    EXPECT_EQ(h.ui.input.drag_id, 0u);
    EXPECT_EQ(h.ui.input.press_id, 0u);
    EXPECT_EQ(h.tree.drag_row, 0u);
}

TEST(Trees, ChipCountTexts) {
    tree_row_record_t r;
    EXPECT_EQ(p_tree_chip_count(r), "");
    r.options.items_count = 3;
    EXPECT_EQ(p_tree_chip_count(r), "3 items");
    r.options.items_count = 1;
    r.options.inside_count = 12;
    EXPECT_EQ(p_tree_chip_count(r), "12 inside");
}

TEST(Trees, TheMarkerStaysOffTheScrollbarAndOnlyItsDotShowsOutOfView) {
    tree_host_t h;
    h.height = 100;
    h.rows = [&] { flat_rows(h.ui, h.tree, 30); };
    h.k.build();
    h.k.build();
    widget_record_t* overlay = p_widget(h.ui, p_tree_overlay_id(h.id));
    ASSERT_NE(overlay, nullptr);
    const scroll_t& area = h.tree.scroll;
    ASSERT_GT(area.content_size[1], area.rect.h);  // the bar shows
    const float right = area.rect.x + area.rect.w - 16 - p_bar_width();
    // The drawn x extent, in window pixels, of what the overlay draws.
    auto drawn_x = [&](float marker_y) {
        h.tree.drag_row = p_id("not declared");  // no chip
        h.tree.target_row = id_mix(p_id("row"), 1);
        h.tree.drop = tree_drop_t::AFTER;
        h.tree.marker_x = area.rect.x + 40;
        h.tree.marker_y = marker_y;
        overlay->seen.seen_flags |= SEEN_LIVE;
        draw_list_empty();
        draw_tree_overlay(h.ui, *overlay, area.rect);
        float lo = 1e9f, hi = -1e9f;
        for (const draw_vertex_t& v : draw_list().vertices) {
            const float x = (v.position[0] + 1) * 0.5f * h.k.width;
            lo = std::min(lo, x);
            hi = std::max(hi, x);
        }
        h.tree.drag_row = 0;
        draw_list_empty();
        return std::pair{lo, hi};
    };
    auto [line_lo, line_hi] = drawn_x(area.clip.y + 30);
    EXPECT_LE(line_hi, right + 0.5f);
    EXPECT_GT(line_hi, right - 1.5f);  // the line runs up to the bar
    EXPECT_NEAR(line_lo, area.rect.x + 40 - 4, 1);
    auto [dot_lo, dot_hi] = drawn_x(area.clip.y + area.clip.h + 50);
    EXPECT_NEAR(dot_lo, area.rect.x + 40 - 4, 1);  // the dot alone
    EXPECT_NEAR(dot_hi, area.rect.x + 40 + 4, 1);
}

// ---- Rename ----------------------------------------------------------------------------------------

TEST(Trees, ARenameFieldReportsHowItEnded) {
    enum class end_t { ESCAPE, ENTER, HELD_ENTER, TAB, CLICK_ELSEWHERE, FOCUS_ELSEWHERE };
    struct rename_case_t {
        const char* name;
        end_t how;
        std::vector<std::string> reports;  // of the frame that ended it, the tree's
        const char* focus;                 // afterwards; "" none, "?" anything but the field
    };
    const rename_case_t cases[] = {
        {"Escape cancels and focuses the row", end_t::ESCAPE, {"13 tree a 0"}, "a"},
        {"Enter accepts and focuses the row", end_t::ENTER, {"11 tree a 0"}, "a"},
        {"a held Enter accepts once", end_t::HELD_ENTER, {"11 tree a 0"}, "a"},
        {"Tab leaves and the focus moves on", end_t::TAB, {"12 tree a 0"}, "?"},
        {"a click elsewhere leaves and lands", end_t::CLICK_ELSEWHERE, {"12 tree a 0", "4 b 0"}, "b"},
        {"a focus moved otherwise leaves", end_t::FOCUS_ELSEWHERE, {"12 tree a 0"}, "b"},
    };
    for (const rename_case_t& c : cases) {
        SCOPED_TRACE(c.name);
        tree_host_t h;
        edit_t edit;
        edit_set_text(edit, "a");
        bool renaming = true;
        std::vector<std::string> ended;
        h.rows = [&] {
            for (int64_t code :
                 {report_code::RENAME_ACCEPTED, report_code::RENAME_LEFT, report_code::RENAME_CANCELLED}) {
                if (p_report(h.ui.input, h.id, code) != nullptr) renaming = false;
            }
            tree_row_options_t a = item_options({"a"});
            a.rename = renaming ? &edit : nullptr;
            a.rename_name = "rename";
            tree_row(h.ui, h.tree, p_id("a"), "a", "", false, false, a);
            tree_row(h.ui, h.tree, p_id("b"), "b", "", false, false, item_options({"b"}));
        };
        h.k.build();
        ASSERT_NE(p_control(h.ui.input, p_tree_rename_id(p_id("a"))), nullptr);
        EXPECT_EQ(p_control(h.ui.input, p_tree_rename_id(p_id("a")))->script_name, "rename");
        EXPECT_EQ(h.tree.entry_row, 0u);  // the field is the tree's tab stop
        const boxel_box_t* field = boxel_p_box(h.ui.layout, p_tree_rename_id(p_id("a")));
        ASSERT_NE(field, nullptr);
        EXPECT_FLOAT_EQ(field->position[0], h.row("a").rect.x + 34);
        EXPECT_FLOAT_EQ(field->final_size[1], 12 + font_ui(false)->line_height - 3);
        // The owner focuses the field with the build that shows it; an unfocused field leaves.
        focus(h.ui, p_tree_rename_id(p_id("a")), true);
        const point_t b = h.at("b", 0.5f);
        switch (c.how) {
            case end_t::ESCAPE:
                h.k.key(KEY_ESCAPE);
                break;
            case end_t::ENTER:
            case end_t::HELD_ENTER:
                h.k.key(KEY_ENTER);
                break;
            case end_t::TAB:
                h.k.key(KEY_TAB);
                break;
            case end_t::CLICK_ELSEWHERE:
                h.k.button(true, b.x, b.y);
                break;
            case end_t::FOCUS_ELSEWHERE:
                focus(h.ui, p_id("b"), false);
                break;
        }
        h.k.frame();
        EXPECT_EQ(h.reports({"a", "b"}), c.reports);
        if (std::string(c.focus) == "?") {
            EXPECT_NE(h.ui.input.focus_id, p_tree_rename_id(p_id("a")));
        } else {
            EXPECT_EQ(h.ui.input.focus_id, *c.focus ? p_id(c.focus) : 0u);
        }
        if (c.how == end_t::HELD_ENTER) {
            h.k.key(KEY_ENTER, 0, true);
            h.k.frame();
            EXPECT_TRUE(h.reports({"a", "b"}).empty());
        }
        h.k.frame();
        EXPECT_TRUE(h.reports({"a", "b"}).empty());
        EXPECT_FALSE(renaming);
        edit_destroy(edit);
    }
}

}  // namespace trees_test
