// Big blocks: storage of many megabytes that grows without being copied, taken from the system's
// pages directly rather than from the heap. Growing moves the block's pages to a new address when
// it must, never its bytes, so a growing block is never held twice and its old pages are not
// touched again. A block is made of whole 2 MiB pages and asks the system to back them with huge
// pages: one page fault per 2 MiB written instead of one per 4 KiB, and reading the block back
// misses the address cache far less. Pages past what was ever written cost nothing until they
// are. Used by the network engines' byte buffers, whose largest are a fetched result's cell bytes.
#pragma once

#include <cstddef>

namespace base {

// Storage of at least this many bytes is worth a big block: below it the heap serves better.
inline constexpr size_t BIG_BLOCK = size_t{2} << 20;

// The bytes a block asked for `bytes` really holds: a whole number of BIG_BLOCK pages.
size_t big_block_size(size_t bytes);

// A block of big_block_size(bytes) bytes, or null when the system has no room for it. Its pages
// read as zero until written.
void* new_big_block(size_t bytes);

// Grows a block of `bytes` (as new_big_block or grow_big_block gave it) to big_block_size(more)
// bytes, keeping all of its bytes; the block may move. Null when the system has no room, and the
// block is then as it was.
void* grow_big_block(void* block, size_t bytes, size_t more);

// Gives a block of `bytes` back to the system. A null block is nothing to free.
void free_big_block(void* block, size_t bytes);

}  // namespace base
