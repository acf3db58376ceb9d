// What cache.cpp (ranges, serving, lexing) and cache_marks.cpp (checkpoints, marks, the end
// state, edits) share. Everything here runs inside one public call of cache.h.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "viveverezo/cache.h"

namespace viveverezo::detail {

// ---- checkpoints and states (cache_marks.cpp) ----

inline uint8_t* checkpoint_state(lighter_cache_t& cache, int64_t index) {
    return cache.states.data() + index * cache.scanner.state_size;
}
inline const uint8_t* checkpoint_state(const lighter_cache_t& cache, int64_t index) {
    return cache.states.data() + index * cache.scanner.state_size;
}
inline bool same_state(const lighter_cache_t& cache, const uint8_t* a, const uint8_t* b) {
    return cache.scanner.state_size == 0 || std::memcmp(a, b, (size_t)cache.scanner.state_size) == 0;
}
inline bool end_known(const lighter_cache_t& cache) {
    return cache.end_held && cache.verified == (int64_t)cache.checkpoints.size();
}

// The last of the first `verified` checkpoints at or before offset; 0 when none is.
int64_t verified_at(const lighter_cache_t& cache, int64_t offset);
// Sets checkpoint i's edited flag; i equal to the count un-holds the end state instead.
void flag_checkpoint(lighter_cache_t& cache, int64_t index);
void first_checkpoint(lighter_cache_t& cache);
void save_checkpoint(lighter_cache_t& cache, std::string_view text, int64_t& cp, int64_t position);
int64_t pass_chunk_end(lighter_cache_t& cache, std::string_view text, int64_t& cp, int64_t end, int64_t from,
                       bool keep);
void land(lighter_cache_t& cache, std::string_view text, int64_t index);
void hold_end(lighter_cache_t& cache);

// ---- marks (cache_marks.cpp) ----

int64_t marks_count(const lighter_cache_t& cache);
lighter_mark_t logical_mark(const lighter_cache_t& cache, int64_t index);
int64_t first_mark_from(const lighter_cache_t& cache, int64_t offset);
void put_marks(lighter_cache_t& cache, int64_t from, int64_t to, std::span<const lighter_mark_t> marks);
void edit_range(lighter_cache_t& cache, lighter_range_t& range, int64_t at, int64_t removed, int64_t inserted);

// ---- ranges (cache.cpp) ----

// The public calls' common start: adopts the scanner, checks the text length, zeroes counters.
void prologue(lighter_cache_t& cache, const lighter_scanner_t& scanner, std::string_view text);
// Scans one chunk at `at` with the working state; registers its marks; returns its end.
int64_t scan_chunk(lighter_cache_t& cache, std::string_view text, int64_t at);
inline bool holds_chunks(const lighter_range_t& range) {
    return !range.window.chunks.empty() || !range.after.chunks.empty();
}
inline int64_t head_start(const lighter_range_t& range) {
    return range.after_end - range.after.chunks.back().start;
}
void wait_all(lighter_cache_t& cache, lighter_range_t& range);
void push_after(lighter_cache_t& cache, lighter_range_t& range);
void pull_after(lighter_cache_t& cache, lighter_range_t& range);
void drop_last(lighter_cache_t& cache, lighter_range_t& range);
void drop_after_head(lighter_cache_t& cache, lighter_range_t& range);
void empty_last(lighter_range_t& range);

}  // namespace viveverezo::detail
