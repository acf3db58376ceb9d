// The dock over random arrangements in real frames (fixed seeds): a drag through the real input
// either leaves the model exactly as it was or applies a drop after which every panel stands in
// one group, no group or column is empty and every group's active panel is one of its own; SIDE
// is offered only on a side without a visible panel. Also: pressing a tab without moving changes
// nothing, a lone panel's move empties its column away, and the misuse sentence.
#include "vuzar/widgets/dock.h"

#include <gtest/gtest.h>

#include <random>

#include "dock_fixture.h"
#include "kit_frames.h"
#include "support/fatal_sentence.h"

using namespace vuzar;

namespace dock_test {

struct DockFrames : kit_test::kit_frames_t {
    dock_t dock;
    explicit DockFrames(dock_t d) : dock(std::move(d)) {
        body = [this] { dock_test::build_dock(ui, dock); };
        build();
        build();  // the first build has no layout to read
    }
    rect_t rect_of(id_t id) {
        const boxel_box_t* b = boxel_p_box(ui.layout, id);
        return b ? p_box_rect(*b) : rect_t{-1, -1, -1, -1};
    }
    rect_t tab_rect(int64_t panel) { return rect_of(p_dock_tab_id(dock.id, dock.panels[panel].name)); }
    // Presses the panel's tab, drags to (x, y) over a few frames and releases there.
    void drag(int64_t panel, float x, float y) {
        rect_t tab = tab_rect(panel);
        float x0 = tab.x + tab.w / 2, y0 = tab.y + tab.h / 2;
        button(true, x0, y0);
        frame();
        for (int i = 1; i <= 3; ++i) move(x0 + (x - x0) * i / 3, y0 + (y - y0) * i / 3);
        button(false, x, y);
        frame();
    }
};

bool same_model(const dock_t& a, const dock_t& b) {
    if (a.changes != b.changes) return false;
    for (int side = 0; side < 2; ++side) {
        if (a.sides[side].size() != b.sides[side].size()) return false;
        for (size_t l = 0; l < a.sides[side].size(); ++l) {
            const dock_lane_t &la = a.sides[side][l], &lb = b.sides[side][l];
            if (la.size != lb.size || la.slots.size() != lb.slots.size()) return false;
            for (size_t g = 0; g < la.slots.size(); ++g) {
                const dock_slot_t &ga = la.slots[g], &gb = lb.slots[g];
                if (ga.panels != gb.panels || ga.active != gb.active || ga.size != gb.size) return false;
            }
        }
    }
    return true;
}

// Every panel in exactly one group, no empty group or column, every active in its group.
std::string broken(const dock_t& dock) {
    std::vector<int> seen(dock.panels.size(), 0);
    for (int side = 0; side < 2; ++side) {
        for (const dock_lane_t& lane : dock.sides[side]) {
            if (lane.slots.empty()) return "an empty column";
            for (const dock_slot_t& slot : lane.slots) {
                if (slot.panels.empty()) return "an empty group";
                if (std::find(slot.panels.begin(), slot.panels.end(), slot.active) == slot.panels.end())
                    return "an active panel outside its group";
                for (int64_t p : slot.panels) {
                    if (p < 0 || p >= static_cast<int64_t>(seen.size())) return "a panel index out of range";
                    ++seen[static_cast<size_t>(p)];
                }
            }
        }
    }
    for (int n : seen) {
        if (n != 1) return "a panel in no group or in two";
    }
    return {};
}

dock_t random_dock(std::mt19937& rng) {
    const int64_t count = 2 + static_cast<int64_t>(rng() % 6);
    dock_t dock = dock_test::make_dock(count);
    for (int64_t i = 0; i < count; ++i) {
        dock.panels[i].on = rng() % 6 != 0;
        int side = static_cast<int>(rng() % 2);
        std::vector<dock_lane_t>& lanes = dock.sides[side];
        size_t lane = rng() % (lanes.size() + 1);
        if (lane == lanes.size() || lanes.size() >= 2) {
            if (lanes.size() >= 2) lane = rng() % lanes.size();
        }
        if (lane == lanes.size()) lanes.push_back({{}, 120});
        std::vector<dock_slot_t>& slots = lanes[lane].slots;
        size_t slot = rng() % (slots.size() + 1);
        if (slots.size() >= 2) slot = rng() % slots.size();
        if (slot == slots.size()) slots.push_back({{}, i, 1});
        slots[slot].panels.push_back(i);
    }
    return dock;
}

TEST(Dock, RandomDragsKeepTheModelWhole) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        std::mt19937 rng(seed);
        DockFrames f(random_dock(rng));
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        for (int drag = 0; drag < 6; ++drag) {
            std::vector<int64_t> visible;
            for (int64_t i = 0; i < static_cast<int64_t>(f.dock.panels.size()); ++i)
                if (p_dock_panel_visible(f.dock, i)) visible.push_back(i);
            if (visible.empty()) break;
            const int64_t panel = visible[rng() % visible.size()];
            const float x = static_cast<float>(rng() % 640), y = static_cast<float>(rng() % 480);
            dock_target_t wanted = dock_target(f.ui, f.dock, panel, {x, y});
            if (wanted.kind == dock_drop_t::SIDE) {
                EXPECT_FALSE(p_dock_side_visible(f.dock, wanted.side ? 1 : 0));
            }
            const dock_t before = f.dock;
            f.drag(panel, x, y);
            EXPECT_EQ(f.dock.drag_panel, -1);
            if (wanted.kind == dock_drop_t::NONE) {
                EXPECT_TRUE(same_model(before, f.dock)) << "drag " << drag;
            } else {
                EXPECT_EQ(f.dock.changes, before.changes + 1) << "drag " << drag;
                EXPECT_EQ(broken(f.dock), "") << "drag " << drag << " kind " << static_cast<int>(wanted.kind);
                dock_place_t at = p_dock_place(f.dock, panel);
                EXPECT_EQ(at.side, wanted.side ? 1 : 0);
            }
            f.frame();
        }
    }
}

dock_t two_columns() {
    // Side 0: column 0 {p0, p1}; column 1 {p2}. Side 1 empty.
    dock_t dock = dock_test::make_dock(3);
    dock.sides[0].push_back({{{{0, 1}, 0, 1}}, 160});
    dock.sides[0].push_back({{{{2}, 2, 1}}, 160});
    return dock;
}

TEST(Dock, PressingATabWithoutMovingChangesNothing) {
    DockFrames f(two_columns());
    const dock_t before = f.dock;
    rect_t tab = f.tab_rect(1);
    f.click(tab.x + tab.w / 2, tab.y + tab.h / 2);
    // A click activates the tab (one change); the drop next to itself is refused.
    EXPECT_EQ(f.dock.changes, before.changes + 1);
    EXPECT_EQ(f.dock.sides[0][0].slots[0].active, 1);
    EXPECT_EQ(f.dock.sides[0][0].slots[0].panels, (std::vector<int64_t>{0, 1}));
    EXPECT_EQ(f.dock.drag_panel, -1);
}

TEST(Dock, NoOpTargetsOfALonePanel) {
    DockFrames f(two_columns());
    rect_t own = f.rect_of(p_dock_lane_id(f.dock.id, 0, 1));
    rect_t left = f.rect_of(p_dock_lane_id(f.dock.id, 0, 0));
    struct {
        const char* what;
        point_t at;
        dock_drop_t kind;
    } cases[] = {
        {"its own column's left fifth", {own.x + 2, own.y + own.h / 2}, dock_drop_t::NONE},
        {"the right fifth of the column before", {left.x + left.w - 2, left.y + left.h / 2}, dock_drop_t::NONE},
        {"the left fifth of the column before", {left.x + 2, left.y + left.h / 2}, dock_drop_t::BEFORE},
        {"the middle of another group", {left.x + left.w / 2, left.y + left.h / 2}, dock_drop_t::INTO},
        {"the empty right side's strip", {636, 300}, dock_drop_t::SIDE},
    };
    for (const auto& c : cases) EXPECT_EQ(dock_target(f.ui, f.dock, 2, c.at).kind, c.kind) << c.what;
}

TEST(Dock, MovingALonePanelRemovesItsColumn) {
    DockFrames f(two_columns());
    rect_t left = f.rect_of(p_dock_lane_id(f.dock.id, 0, 0));
    f.drag(2, left.x + left.w / 2, left.y + left.h / 2);
    ASSERT_EQ(f.dock.sides[0].size(), 1u);
    EXPECT_EQ(f.dock.sides[0][0].slots[0].panels, (std::vector<int64_t>{0, 1, 2}));
    EXPECT_EQ(f.dock.sides[0][0].slots[0].active, 2);
    // Onto the right side's edge strip: a new column there.
    f.drag(0, 636, 300);
    ASSERT_EQ(f.dock.sides[1].size(), 1u);
    EXPECT_EQ(f.dock.sides[1][0].slots[0].panels, (std::vector<int64_t>{0}));
    EXPECT_EQ(f.dock.sides[1][0].size, 160);
    EXPECT_EQ(broken(f.dock), "");
}

TEST(Dock, SetOnCountsChanges) {
    dock_t dock = two_columns();
    dock_set_on(dock, "p0", true, false);  // already on
    EXPECT_EQ(dock.changes, 0u);
    dock_set_on(dock, "p1", true, true);  // becomes active
    EXPECT_EQ(dock.changes, 1u);
    dock_set_on(dock, "p1", false, true);
    EXPECT_EQ(dock.changes, 2u);
    EXPECT_FALSE(dock.panels[1].on);
    dock_set_on(dock, "nobody", true, true);
    EXPECT_EQ(dock.changes, 2u);
    EXPECT_EQ(p_dock_panel_of_tab(dock, 0), -1);
    EXPECT_EQ(p_dock_panel_of_tab(dock, p_dock_tab_id(dock.id, "p2")), 2);
}

TEST(Dock, APanelWithoutAPlaceIsMisuse) {
    EXPECT_DEATH(
        {
            dock_t dock = dock_test::make_dock(2);
            dock.sides[0].push_back({{{{0}, 0, 1}}, 160});
            p_dock_place(dock, 1);
        },
        "^fatal: " + test_support::literal("Every registered panel has a place") + "\n$");
}

}  // namespace
