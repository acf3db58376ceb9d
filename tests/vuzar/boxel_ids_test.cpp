// The layout's id table against a plain hash map over random frames: ids added, renewed and
// dropped, rects kept on renewal, entries reused, chains and load as the table promises.
#include <gtest/gtest.h>

#include <unordered_map>
#include <unordered_set>

#include "boxel_trees.h"

using boxel_test::box_id;
using boxel_test::rng_t;

namespace boxel_ids_test {

struct model_entry_t {
    int64_t value;
    uint64_t frame;
    vuzar::rect_t rect;
};

// Every live entry sits in the chain of its bucket exactly once; free entries are cleared and
// listed once; the load stays below one.
void check_structure(const vuzar::boxel_id_table_t& t) {
    size_t live = 0;
    std::vector<int> seen(t.entries.size(), 0);
    for (size_t bucket = 0; bucket < t.buckets.size(); ++bucket) {
        for (int64_t i = t.buckets[bucket]; i >= 0; i = t.entries[(size_t)i].next) {
            ASSERT_LT((size_t)i, t.entries.size());
            ASSERT_EQ(seen[(size_t)i]++, 0) << "entry in two chains, or a loop";
            ASSERT_NE(t.entries[(size_t)i].frame, 0u);
            ASSERT_EQ(t.entries[(size_t)i].id % (uint32_t)t.buckets.size(), bucket);
            live += 1;
        }
    }
    for (int64_t i : t.free) {
        ASSERT_EQ(seen[(size_t)i]++, 0) << "free entry linked or listed twice";
        ASSERT_EQ(t.entries[(size_t)i].frame, 0u);
        ASSERT_EQ(t.entries[(size_t)i].id, 0u);
    }
    ASSERT_EQ(live + t.free.size(), t.entries.size());
    if (!t.buckets.empty()) {
        ASSERT_LT(live, t.buckets.size());
    }
}

TEST(BoxelIds, TableFollowsAMapModel) {
    for (uint64_t seed = 1; seed <= 40; ++seed) {
        rng_t rng(seed);
        vuzar::boxel_id_table_t table;
        std::unordered_map<box_id, model_entry_t> model;
        // A small id space makes renewals and reuse common; the colliding multiples of 64 make
        // long chains before the table grows.
        box_id space = (box_id)(20 + rng.below(600));
        for (int frame = 1; frame <= 60; ++frame) {
            table.frame = (uint64_t)frame;
            std::unordered_set<box_id> added;
            int64_t adds = rng.below((int64_t)space);
            for (int64_t k = 0; k < adds; ++k) {
                box_id id = rng.chance(20) ? (box_id)(64 * (1 + rng.below(40))) : (box_id)(1 + rng.below(space));
                if (!added.insert(id).second) continue;
                int64_t value = rng.below(1000000);
                vuzar::boxel_id_entry_t* entry = vuzar::boxel_id_add(table, id, value);
                auto found = model.find(id);
                if (found != model.end()) {
                    EXPECT_EQ(entry->rect.x, found->second.rect.x) << "the rect is kept on renewal";
                    EXPECT_EQ(entry->rect.h, found->second.rect.h);
                } else {
                    EXPECT_EQ(entry->rect.w, 0);
                }
                vuzar::rect_t rect = found != model.end() && rng.chance(50)
                                         ? found->second.rect
                                         : vuzar::rect_t{(float)value, 1, 2, (float)frame};
                entry->rect = rect;
                model[id] = {value, (uint64_t)frame, rect};
            }
            ASSERT_NO_FATAL_FAILURE(check_structure(table));
            for (const auto& [id, m] : model) {
                vuzar::boxel_id_entry_t* entry = vuzar::boxel_id_find(table, id);
                ASSERT_NE(entry, nullptr);
                EXPECT_EQ(entry->value, m.value);
                EXPECT_EQ(entry->frame, m.frame);
            }

            std::vector<int64_t> free_before = table.free;
            vuzar::boxel_id_end(table);
            for (auto it = model.begin(); it != model.end();) {
                it = it->second.frame == (uint64_t)frame ? std::next(it) : model.erase(it);
            }
            ASSERT_NO_FATAL_FAILURE(check_structure(table));
            EXPECT_EQ(table.entries.size() - table.free.size(), model.size());
            for (box_id id = 1; id <= space; ++id) {
                EXPECT_EQ(vuzar::boxel_id_find(table, id) != nullptr, model.count(id) == 1) << "id " << id;
            }
            // Freed entries are reused last-freed first.
            if (table.free.size() > free_before.size()) {
                int64_t last_freed = table.free.back();
                table.frame = (uint64_t)frame + 1;
                box_id fresh = space + 1000;
                int64_t taken = vuzar::boxel_id_add(table, fresh, 0) - table.entries.data();
                EXPECT_EQ(taken, last_freed);
                // Drop it again so the model stays exact: it was not seen in frame + 1's adds.
                table.frame = (uint64_t)frame;
                vuzar::boxel_id_end(table);
                EXPECT_EQ(vuzar::boxel_id_find(table, fresh), nullptr);
            }
        }
        vuzar::boxel_id_destroy(table);
        EXPECT_TRUE(table.buckets.empty() && table.entries.empty() && table.free.empty());
    }
}

}  // namespace
