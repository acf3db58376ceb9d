// The frame's temporary storage: copies that stay put until the reset, alignment, a warm arena
// that makes no more chunks frame after frame, allocations larger than a chunk, and storage that
// is unreadable once reset in the sanitized build.
#include "base/arena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace arena_test {

struct pair_t {
    int64_t a;
    double b;
};

TEST(Arena, CopiesStayUntilTheResetAndAWarmArenaMakesNoChunks) {
    base::arena_t arena;
    size_t warm = 0;
    for (int frame = 0; frame < 4; ++frame) {
        std::vector<void*> blocks;
        for (size_t size : {1u, 3u, 8u, 100u, 5000u, 70000u, 7u}) {
            for (size_t align : {1u, 2u, 8u, 16u}) {
                void* p = base::arena_alloc(arena, size, align);
                EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % align, 0u) << size << " " << align;
                std::memset(p, frame + 1, size);
                blocks.push_back(p);
            }
        }
        // Nothing written later overlapped an earlier block.
        for (void* p : blocks) EXPECT_EQ(*static_cast<unsigned char*>(p), frame + 1);
        if (frame == 1) warm = arena.chunk_allocations;
        if (frame > 1) {
            EXPECT_EQ(arena.chunk_allocations, warm);
        }
        base::arena_reset(arena);
    }
}

TEST(Arena, TextsAndArraysAreCopies) {
    std::string text = "caption";
    std::string_view copy = base::arena_text(text);
    text[0] = 'X';
    EXPECT_EQ(copy, "caption");
    EXPECT_TRUE(base::arena_text("").empty());
    std::vector<pair_t> items = {{1, 2.5}, {3, 4.5}};
    std::span<const pair_t> kept = base::arena_array<pair_t>(items);
    items[0].a = 99;
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].a, 1);
    EXPECT_EQ(kept[1].b, 4.5);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(kept.data()) % alignof(pair_t), 0u);
    base::arena_reset(base::frame_arena());
}

TEST(Arena, SettingBackToAMarkGivesItsStorageAgain) {
    base::arena_t arena;
    base::arena_alloc(arena, 10, 1);
    // Marks across chunk boundaries: work that spills into new chunks is given back whole, and
    // the same work after the set-back lands on the same addresses without new chunks.
    for (size_t big : {100u, 70000u, 200000u}) {
        base::arena_mark_t mark = base::arena_mark(arena);
        void* first = base::arena_alloc(arena, big, 8);
        {
            base::arena_scope_t inner(arena);
            base::arena_alloc(arena, 90000, 16);
        }
        void* again = base::arena_alloc(arena, 90000, 16);
        size_t chunks = arena.chunk_allocations;
        base::arena_set_back(arena, mark);
        EXPECT_EQ(base::arena_alloc(arena, big, 8), first) << big;
        EXPECT_EQ(base::arena_alloc(arena, 90000, 16), again) << big;
        EXPECT_EQ(arena.chunk_allocations, chunks) << big;
        base::arena_set_back(arena, mark);
    }
    std::span<pair_t> zeroed = base::arena_new_array<pair_t>(arena, 3);
    ASSERT_EQ(zeroed.size(), 3u);
    for (const pair_t& p : zeroed) EXPECT_TRUE(p.a == 0 && p.b == 0.0);
    EXPECT_TRUE(base::arena_new_array<pair_t>(arena, 0).empty());
}

TEST(ArenaDeathTest, AMarkAheadOfTheArenaIsRefused) {
    base::arena_t arena;
    base::arena_alloc(arena, 64, 8);
    base::arena_mark_t ahead = base::arena_mark(arena);
    base::arena_reset(arena);
    EXPECT_DEATH(base::arena_set_back(arena, ahead), "arena_set_back was given a mark ahead of the arena.");
}

#if defined(__SANITIZE_ADDRESS__)
TEST(Arena, StorageAfterAMarkIsPoisonedOnceSetBack) {
    base::arena_t arena;
    base::arena_mark_t mark = base::arena_mark(arena);
    char* kept = static_cast<char*>(base::arena_alloc(arena, 16, 1));
    base::arena_set_back(arena, mark);
    EXPECT_DEATH(
        {
            volatile char c = kept[0];
            (void)c;
        },
        "use-after-poison");
}

TEST(Arena, ResetStorageIsPoisoned) {
    std::string_view kept = base::arena_text("gone next frame");
    EXPECT_DEATH(
        {
            base::arena_reset(base::frame_arena());
            volatile char c = kept[0];
            (void)c;
        },
        "use-after-poison");
}
#endif

}  // namespace
