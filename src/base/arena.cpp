// The frame's temporary storage; see arena.h.
#include "base/arena.h"

#include <algorithm>

#include "base/fatal.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define ARENA_POISON(at, size) ASAN_POISON_MEMORY_REGION(at, size)
#define ARENA_UNPOISON(at, size) ASAN_UNPOISON_MEMORY_REGION(at, size)
#else
#define ARENA_POISON(at, size) ((void)(at), (void)(size))
#define ARENA_UNPOISON(at, size) ((void)(at), (void)(size))
#endif

namespace base {

namespace {

constexpr size_t CHUNK_LEAST = 64 * 1024;

}  // namespace

arena_t& frame_arena() {
    static thread_local arena_t arena;
    return arena;
}

void* arena_alloc(arena_t& arena, size_t size, size_t align) {
    fatal_if(align == 0 || align > 16 || (align & (align - 1)) != 0,
             "arena_alloc takes a power-of-two alignment up to 16.");
    if (size == 0) size = 1;
    // Move on through the kept chunks until one has room; make a new one only past the last.
    while (arena.chunk < arena.chunks.size()) {
        arena_t::chunk_t& c = arena.chunks[arena.chunk];
        size_t at = (arena.used + align - 1) & ~(align - 1);
        if (at + size <= c.size) {
            arena.used = at + size;
            std::byte* p = c.bytes.get() + at;
            ARENA_UNPOISON(p, size);
            return p;
        }
        ++arena.chunk;
        arena.used = 0;
    }
    size_t chunk_size = std::max(CHUNK_LEAST, size + 16);
    arena_t::chunk_t& c = arena.chunks.emplace_back();
    // operator new[] aligns to at least 16 bytes.
    c.bytes = std::make_unique<std::byte[]>(chunk_size);
    c.size = chunk_size;
    ++arena.chunk_allocations;
    ARENA_POISON(c.bytes.get(), chunk_size);
    arena.chunk = arena.chunks.size() - 1;
    arena.used = size;
    ARENA_UNPOISON(c.bytes.get(), size);
    return c.bytes.get();
}

void arena_reset(arena_t& arena) {
    for (arena_t::chunk_t& c : arena.chunks) ARENA_POISON(c.bytes.get(), c.size);
    arena.chunk = 0;
    arena.used = 0;
}

arena_mark_t arena_mark(const arena_t& arena) {
    return {arena.chunk, arena.used};
}

void arena_set_back(arena_t& arena, arena_mark_t mark) {
    fatal_if(mark.chunk > arena.chunk || (mark.chunk == arena.chunk && mark.used > arena.used),
             "arena_set_back was given a mark ahead of the arena.");
    if (mark.chunk < arena.chunks.size()) {
        arena_t::chunk_t& c = arena.chunks[mark.chunk];
        ARENA_POISON(c.bytes.get() + mark.used, c.size - mark.used);
    }
    for (size_t k = mark.chunk + 1; k <= arena.chunk && k < arena.chunks.size(); ++k)
        ARENA_POISON(arena.chunks[k].bytes.get(), arena.chunks[k].size);
    arena.chunk = mark.chunk;
    arena.used = mark.used;
}

std::string_view arena_text(std::string_view text) {
    if (text.empty()) return {};
    void* at = arena_alloc(frame_arena(), text.size(), 1);
    std::memcpy(at, text.data(), text.size());
    return {static_cast<const char*>(at), text.size()};
}

}  // namespace base
