// The frame's temporary storage: copies that stay put until the reset, alignment, a warm arena
// that makes no more chunks frame after frame, allocations larger than a chunk, and storage that
// is unreadable once reset in the sanitized build.
#include "base/arena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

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

#if defined(__SANITIZE_ADDRESS__)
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
