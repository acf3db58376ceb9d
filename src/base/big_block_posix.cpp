// Big blocks (see big_block.h) as anonymous private mappings grown by mremap(2), which moves page
// table entries instead of copying bytes. The huge-page advice covers the whole mapping, so the
// mapping stays one piece that mremap can move (advice on part of it would split it) and keeps
// the advice wherever it moves.
#include <sys/mman.h>

#include "base/big_block.h"

#if !defined(__linux__) || !defined(MREMAP_MAYMOVE) || !defined(MADV_HUGEPAGE)
#error "big blocks need mremap(MREMAP_MAYMOVE) and MADV_HUGEPAGE; give this platform its own big_block file"
#endif

namespace base {

size_t big_block_size(size_t bytes) {
    return (bytes + BIG_BLOCK - 1) / BIG_BLOCK * BIG_BLOCK;
}

void* new_big_block(size_t bytes) {
    const size_t size = big_block_size(bytes);
    void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return nullptr;
    (void)madvise(block, size, MADV_HUGEPAGE);  // a hint: refused, the block is the same
    return block;
}

void* grow_big_block(void* block, size_t bytes, size_t more) {
    void* grown = mremap(block, big_block_size(bytes), big_block_size(more), MREMAP_MAYMOVE);
    return grown == MAP_FAILED ? nullptr : grown;
}

void free_big_block(void* block, size_t bytes) {
    if (block) (void)munmap(block, big_block_size(bytes));
}

}  // namespace base
