// Properties of the layout pass over a thousand random trees (fixed seeds) of up to 200 boxes:
// the tree's order, GROW filling, children kept inside their parents, the two balancing forms,
// solving a restored copy again, and the walk.
#include <gtest/gtest.h>

#include <algorithm>

#include "boxel_trees.h"

using namespace boxel_test;
using vuzar::boxel_sizing_kind_t;

namespace boxel_property_test {

constexpr int TREES = 1000;
constexpr int64_t BOXES = 200;
constexpr float SLACK = 0.05f;  // balancing leaves up to 0.01, plus rounding

// How often the checks had something to check, so that the generator keeps them exercised.
struct checked_t {
    int64_t fills = 0;
    int64_t insides = 0;
    int64_t overflows = 0;
} checked;

std::string where(uint64_t seed, const boxel_box_t& box) {
    return "seed " + std::to_string(seed) + ", box " + std::to_string(box.id);
}

// What a child needs along an axis at the least: its least size if the layout may resize it,
// else the size it keeps.
float need(const boxel_box_t& child, int axis) {
    return vuzar::boxel_p_resizable(child, axis) ? child.least[axis] : child.size[axis];
}

bool has_aspect_inside(const boxel_t& b, const boxel_box_t& box) {
    if (box.aspect != 0) return true;
    for (int64_t i = 0; i < box.children_count; ++i) {
        if (b.boxes[b.children[box.children_start + i]].aspect != 0) return true;
    }
    return false;
}

// Checks one parent: along its main axis, GROW children fill it exactly unless a max binds or
// the least sizes overflow; along each axis it does not scroll, children stay in its inner
// rect unless their least sizes force them out.
void check_parent(uint64_t seed, const boxel_t& b, const boxel_box_t& p) {
    const vuzar::boxel_box_config_t& c = p.config;
    if (p.children_count == 0 || c.wrap || has_aspect_inside(b, p)) return;
    const int64_t* kids = b.children.data() + p.children_start;
    int m = (int)c.direction;
    float gaps = p.children_count >= 2 ? c.gap * (float)(p.children_count - 1) : 0;

    for (int axis = 0; axis < 2; ++axis) {
        if (vuzar::boxel_scrolls(c, axis)) continue;
        float lead = vuzar::boxel_padding_lead(c, axis);
        float inner = p.size[axis] - vuzar::boxel_padding_along(c, axis);
        if (axis == m) {
            float extent = gaps;
            float least = gaps;
            bool grows = false;
            bool max_binds = false;
            for (int64_t i = 0; i < p.children_count; ++i) {
                const boxel_box_t& child = b.boxes[kids[i]];
                extent += child.size[axis];
                least += need(child, axis);
                const boxel_sizing_t& s = vuzar::boxel_sizing(child.config, axis);
                if (s.kind == boxel_sizing_kind_t::GROW) {
                    grows = true;
                    max_binds = max_binds || child.size[axis] >= s.max - SLACK;
                }
            }
            if (least > inner + SLACK) {  // the least sizes force an overflow
                checked.overflows += 1;
                continue;
            }
            if (grows && !max_binds) {
                EXPECT_NEAR(extent, inner, SLACK) << where(seed, p) << " axis " << axis;
                checked.fills += 1;
            }
            checked.insides += 1;
            for (int64_t i = 0; i < p.children_count; ++i) {
                const boxel_box_t& child = b.boxes[kids[i]];
                EXPECT_GE(child.position[axis], p.position[axis] + lead - SLACK) << where(seed, child);
                EXPECT_LE(child.position[axis] + child.size[axis], p.position[axis] + lead + inner + SLACK)
                    << where(seed, child);
            }
        } else {
            for (int64_t i = 0; i < p.children_count; ++i) {
                const boxel_box_t& child = b.boxes[kids[i]];
                if (need(child, axis) > inner + SLACK) continue;
                EXPECT_GE(child.position[axis], p.position[axis] + lead - SLACK) << where(seed, child);
                EXPECT_LE(child.position[axis] + child.size[axis], p.position[axis] + lead + inner + SLACK)
                    << where(seed, child);
            }
        }
    }
}

// Two items per box; each root's range is one nested run of begins and ends in declaration
// order; the ranges follow the roots in stable z order.
void check_walk(uint64_t seed, const boxel_t& b, const std::vector<vuzar::boxel_root_t>& declared) {
    ASSERT_EQ(b.walk.size(), 2 * b.boxes.size()) << "seed " << seed;
    std::vector<vuzar::boxel_root_t> expected = declared;
    std::stable_sort(expected.begin(), expected.end(), [](const auto& l, const auto& r) { return l.z < r.z; });
    ASSERT_EQ(b.roots.size(), expected.size());
    for (size_t r = 0; r < expected.size(); ++r) EXPECT_EQ(b.roots[r].box, expected[r].box) << "seed " << seed;

    std::vector<int64_t> stack;
    size_t root = 0;
    int64_t begun = 0;
    for (const vuzar::boxel_walk_item_t& item : b.walk) {
        const boxel_box_t& box = b.boxes[item.box];
        if (item.end) {
            ASSERT_FALSE(stack.empty());
            ASSERT_EQ(stack.back(), item.box) << "seed " << seed;
            stack.pop_back();
            continue;
        }
        EXPECT_EQ(box.walk_index, ++begun);
        if (stack.empty()) {
            ASSERT_LT(root, expected.size());
            EXPECT_EQ(item.box, expected[root++].box) << "seed " << seed;
        } else {
            EXPECT_FALSE(box.floating);
            EXPECT_EQ(box.parent, stack.back()) << "seed " << seed;
        }
        stack.push_back(item.box);
    }
    EXPECT_TRUE(stack.empty());
    EXPECT_EQ(root, expected.size());
    // Within a parent's range its children begin in declaration order.
    for (const boxel_box_t& box : b.boxes) {
        for (int64_t i = 1; i < box.children_count; ++i) {
            EXPECT_LT(b.boxes[b.children[box.children_start + i - 1]].walk_index,
                      b.boxes[b.children[box.children_start + i]].walk_index);
        }
    }
}

void expect_same_pass(uint64_t seed, const boxel_t& x, const boxel_t& y, const char* what) {
    ASSERT_EQ(x.boxes.size(), y.boxes.size());
    for (size_t i = 0; i < x.boxes.size(); ++i) {
        ASSERT_TRUE(same_results(x.boxes[i], y.boxes[i])) << what << ", " << where(seed, x.boxes[i]);
    }
    ASSERT_EQ(x.walk.size(), y.walk.size());
    for (size_t i = 0; i < x.walk.size(); ++i) {
        ASSERT_EQ(x.walk[i].box, y.walk[i].box);
        ASSERT_EQ(x.walk[i].end, y.walk[i].end);
    }
}

TEST(BoxelProperties, RandomTrees) {
    int64_t largest = 0;
    for (uint64_t seed = 1; seed <= TREES; ++seed) {
        boxel_t b;
        random_pass(b, seed, BOXES);
        largest = std::max<int64_t>(largest, (int64_t)b.boxes.size());
        const built_t built = keep_built(b);
        const std::vector<vuzar::boxel_root_t> declared = b.roots;
        vuzar::boxel_end(b);

        // Parents come before their children, and every child knows its parent.
        for (size_t i = 1; i < b.boxes.size(); ++i) {
            const boxel_box_t& box = b.boxes[i];
            if (box.parent < 0) continue;
            ASSERT_LT(box.parent, (int64_t)i) << where(seed, box);
        }
        for (const boxel_box_t& box : b.boxes) {
            for (int64_t k = 0; k < box.children_count; ++k) {
                ASSERT_EQ(&b.boxes[b.boxes[b.children[box.children_start + k]].parent], &box);
            }
        }
        for (const boxel_box_t& box : b.boxes) {
            if (!box.floating) check_parent(seed, b, box);
            const vuzar::boxel_id_entry_t* entry = vuzar::boxel_id_find(b.ids, box.id);
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(entry->rect.w, box.final_size[0]);
        }
        check_walk(seed, b, declared);

        // The settling pass's rerun on a restored copy gives the same pass, bit for bit.
        boxel_t again = b;
        restore_built(again, built);
        vuzar::boxel_end(again);
        expect_same_pass(seed, b, again, "rerun");

        // Both balancing forms give the same sizes.
        boxel_t rescan = b;
        restore_built(rescan, built);
        rescan.carry_from = INT64_MAX;
        vuzar::boxel_end(rescan);
        boxel_t carried = b;
        restore_built(carried, built);
        carried.carry_from = 0;
        vuzar::boxel_end(carried);
        expect_same_pass(seed, rescan, carried, "balancing forms");

        if (HasFatalFailure()) return;
    }
    EXPECT_GT(largest, BOXES / 2);  // the generator does make large trees
    EXPECT_GT(checked.fills, 1000);
    EXPECT_GT(checked.insides, 5000);
}

// Balancing on its own, with many participants sharing sizes and limits, growing and
// shrinking: both forms agree bit for bit, and the amount is spent within 0.01 unless every
// box reached its limit.
TEST(BoxelProperties, BalancingFormsAgree) {
    for (uint64_t seed = 1; seed <= 300; ++seed) {
        rng_t rng(seed);
        int64_t n = 1 + rng.below(150);
        bool growing = rng.chance(50);
        float amount = (growing ? 1.0f : -1.0f) * rng.between(0.02f, 3000);
        boxel_t forms[2];
        std::vector<float> before;
        for (int f = 0; f < 2; ++f) {
            rng_t sizes(seed * 7);
            boxel_t& b = forms[f];
            b.carry_from = f == 0 ? INT64_MAX : 0;
            vuzar::boxel_begin(b, 100, 100);
            for (int64_t i = 0; i < n; ++i) {
                float size = (float)sizes.below(6) * 10 + (sizes.chance(30) ? sizes.between(0, 0.02f) : 0);
                boxel_sizing_t s = growing ? vuzar::boxel_grow(0, sizes.chance(30) ? size + sizes.between(0, 40) : 0)
                                           : vuzar::boxel_fit();
                leaf(b, (box_id)(i + 1), s, vuzar::boxel_fixed(1));
                b.boxes.back().size[0] = size;
                b.boxes.back().least[0] = sizes.chance(40) ? size * sizes.between(0, 1) : 0;
                b.resizable.push_back((int64_t)i + 1);
                if (f == 0) before.push_back(size);
            }
            vuzar::boxel_distribute_resizable(b, 0, amount, growing, false);
        }
        float spent = 0;
        bool all_limited = true;
        for (int64_t i = 1; i <= n; ++i) {
            const boxel_box_t& x = forms[0].boxes[(size_t)i];
            ASSERT_EQ(std::memcmp(&x.size[0], &forms[1].boxes[(size_t)i].size[0], sizeof(float)), 0)
                << "seed " << seed << " box " << i;
            float limit = growing ? x.config.width.max : x.least[0];
            all_limited = all_limited && x.size[0] == limit;
            spent += x.size[0] - before[(size_t)i - 1];
        }
        if (!all_limited) {
            EXPECT_NEAR(spent, amount, 0.011f + 1e-5f * std::fabs(amount)) << "seed " << seed;
        }
    }
}

}  // namespace
