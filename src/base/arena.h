// The frame's temporary storage: a per-thread arena that the UI's per-frame hot paths copy
// texts and small arrays into (label texts and runs, tooltip texts, part names), so a build
// allocates nothing on the heap once its chunks have grown to the frame's need. Everything in
// it lives until the next arena_reset, which the UI calls once per frame before the input
// passes; views into it must not outlive the frame. Under AddressSanitizer a reset poisons the
// whole arena, so a read of last frame's storage stops the test build at once.
//
// Callers: the UI thread's build (labels, tooltips, boxes); any thread may own its own arena,
// but the UI is the only user. Not for lasting data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

namespace base {

struct arena_t {
    struct chunk_t {
        std::unique_ptr<std::byte[]> bytes;
        size_t size = 0;
    };
    std::vector<chunk_t> chunks;   // kept across resets; a chunk is never freed before the arena
    size_t chunk = 0;              // the chunk being filled
    size_t used = 0;               // bytes used of it
    size_t chunk_allocations = 0;  // chunks made so far (a warm arena stops making them)
};

// The calling thread's arena.
arena_t& frame_arena();

// size bytes aligned to align (a power of two, at most 16), from the arena; never null.
void* arena_alloc(arena_t& arena, size_t size, size_t align);
// Forgets everything allocated; the chunks stay for the next frame (poisoned under ASan).
void arena_reset(arena_t& arena);

// Where the arena stands: everything allocated after a mark is given back by setting the arena
// back to it. Layout and routing take a mark before a piece of work and set back after it, so
// their working arrays never pile up over a frame.
struct arena_mark_t {
    size_t chunk = 0;
    size_t used = 0;
};

arena_mark_t arena_mark(const arena_t& arena);
// Forgets everything allocated after mark (poisoned under ASan). The mark must not lie ahead of
// the arena's position, nor behind a reset that came after it was taken.
void arena_set_back(arena_t& arena, arena_mark_t mark);

// Sets the arena back to where it stood when the scope began.
struct arena_scope_t {
    explicit arena_scope_t(arena_t& a) : arena(a), mark(arena_mark(a)) {}
    ~arena_scope_t() { arena_set_back(arena, mark); }
    arena_scope_t(const arena_scope_t&) = delete;
    arena_scope_t& operator=(const arena_scope_t&) = delete;
    arena_t& arena;
    arena_mark_t mark;
};

// n value-initialised plain records in the arena (an empty span for 0).
template <typename T>
std::span<T> arena_new_array(arena_t& arena, size_t n) {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "the arena holds plain records only");
    if (n == 0) return {};
    void* at = arena_alloc(arena, n * sizeof(T), alignof(T) < 16 ? alignof(T) : 16);
    T* items = static_cast<T*>(at);
    for (size_t i = 0; i < n; ++i) new (items + i) T{};
    return {items, n};
}

// A copy of the text in the frame's arena. An empty text gives an empty view.
std::string_view arena_text(std::string_view text);

// A copy of an array of plain records in the frame's arena.
template <typename T>
std::span<const T> arena_array(std::span<const T> items) {
    static_assert(std::is_trivially_copyable_v<T>, "the arena holds plain records only");
    if (items.empty()) return {};
    void* at = arena_alloc(frame_arena(), items.size_bytes(), alignof(T));
    std::memcpy(at, items.data(), items.size_bytes());
    return {static_cast<const T*>(at), items.size()};
}

}  // namespace base
