// Huge pages for large buffers: a buffer of many megabytes written once and then read (an
// opened script's text, its line starts) takes a page fault per 4 KiB page on its first write,
// which on some systems costs more than the copy itself. Backed by 2 MiB pages it takes one per
// 2 MiB. Called by the editor's text store; the system may refuse, which costs nothing.
#pragma once

#include <cstddef>

namespace base {

// Buffers below this many bytes are left alone: the advice would not pay for its call.
inline constexpr size_t HUGE_PAGE_BUFFER = size_t{4} << 20;

// Asks the system to back the whole 2 MiB pages inside [data, data + bytes) with huge pages.
// Call it before the buffer is first written. A hint only: the bytes and their meaning are
// unchanged whatever the system answers.
void prefer_huge_pages(void* data, size_t bytes);

}  // namespace base
