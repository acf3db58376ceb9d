// Find counting: how often the find bar's text occurs in an editor's text (ASCII letters without
// case, other bytes exactly, matches not overlapping), counted in slices of 256 KiB per call so
// that texts of many megabytes never block a frame. Checkpoints (the count before a position)
// survive edits: an edit costs a recount from the last checkpoint before it, and once the scan
// meets a checkpoint moved along by the edit, the counts after it are corrected at once instead
// of scanned again.
//
// UI thread only.
#pragma once

#include <cstdint>
#include <string_view>

#include "editor/module.h"

namespace vornel {

struct match_answer_t {
    int64_t count = 0;
    bool complete = true;  // false: the count up to the scanned position; another frame is asked for
};

// Counts a further slice. An empty needle or a missing editor answers 0, complete.
match_answer_t editor_match_count(std::string_view id, std::string_view needle);

// Keeps the checkpoints usable across the replacement of `removed` bytes at `at` by `inserted`.
void splice_match_checkpoints(match_count_t& counter, int64_t at, int64_t removed, int64_t inserted);

void free_match_count(match_count_t& counter);

}  // namespace vornel
