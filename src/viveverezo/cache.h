// The incremental lexing cache: colours a large, edited text a window at a time under a byte
// budget per call, without ever lexing the whole text at once. It drives a pluggable scanner
// (scanner.h) and keeps
//   - ranges: lexed windows as runs of chunks (tokens, marks, the scanner state at each chunk's
//     start), served again without scanning; chunks lying after an edit wait aside and are taken
//     back as soon as re-lexing arrives at one of them in the same state;
//   - checkpoints: offsets with saved scanner states, normally 16 KiB apart or more, so lexing
//     restarts near any offset;
//   - every mark reported, in one gap buffer over the whole text, with the extent over which
//     they are complete (the editor finds statements from them);
//   - the scanner state at the text's end once it is known.
// An edit (lighter_cache_edit) rescans nothing: it shifts offsets and drops or flags what it
// touched. A call that runs out of budget returns done = false with everything consistent; the
// next call continues.
//
// Callers: the editor (one cache per editor plus one per provisional stretch view). UI thread
// only; a cache has one owner and no locks. Views returned are valid until the next call on
// the same cache.
//
// Files: cache.cpp (records, public calls, ranges, serving and the lexing loop),
// cache_marks.cpp (checkpoints, marks, the end state, lexing for marks, edits),
// cache_internal.h (what the two share).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "viveverezo/scanner.h"

namespace viveverezo {

struct lighter_checkpoint_t {
    int64_t offset = 0;
    bool line_start = false;  // offset 0 or the byte before it is a line feed
    bool edited = false;      // must be reached again by lexing before anything behind it counts
};

struct lighter_chunk_t {
    int64_t start = 0;
    int32_t tokens = 0;  // how many of the run's tokens belong to it
    int32_t marks = 0;
};

// A run of consecutive chunks with the state at each chunk's start, their tokens and marks.
struct lighter_chunks_t {
    std::vector<lighter_chunk_t> chunks;
    std::vector<uint8_t> states;  // state_size bytes per chunk, in chunk order
    std::vector<lexer_token_t> tokens;
    std::vector<lighter_mark_t> marks;
};

// One lexed window. The waiting run `after` is a stack whose last chunk lies nearest to the
// window; its chunk starts, token starts and mark offsets are stored as distances back from
// after_end, and each chunk's tokens and marks in reverse order, so an edit before them moves
// them all by changing after_end alone.
struct lighter_range_t {
    lighter_chunks_t window;
    int64_t window_to = 0;  // end of the window's last chunk
    bool stale = false;     // the last chunk was emptied: lexing must resume at its start
    lighter_chunks_t after;
    int64_t after_end = 0;  // end of the farthest waiting chunk
    int64_t anchor = -1;    // verified checkpoint at or before the window when last served
    std::vector<uint8_t> anchor_state;
    int64_t asked = 0;  // the cache's asks counter at the last request served here
    int64_t asked_from = 0;
    int64_t asked_to = 0;
    int64_t trim_past = -1;  // waiting chunks starting past this go after the next complete serve
};

// An evicted range, remembered so that asking for it again evicts the right one.
struct lighter_dropped_t {
    int64_t first = 0;
    int64_t end = 0;
    int64_t asked = 0;
};

struct lighter_cache_t {
    lighter_scanner_t scanner;
    int64_t checkpoint_bytes = 16384;  // least spacing of checkpoints; slack kept past a request
    int64_t ranges_most = 64;          // ranges kept before one is evicted
    int64_t text_count = -1;           // length of the text described; -1 before the first call
    std::vector<lighter_checkpoint_t> checkpoints;
    std::vector<uint8_t> states;  // state_size bytes per checkpoint
    int64_t verified = 0;         // leading checkpoints whose states are right for the text
    std::vector<lighter_range_t> ranges;
    std::vector<lighter_dropped_t> dropped;  // oldest first
    int64_t asks = 0;
    // Gap buffer of all marks: [0, marks_gap) absolute and ascending; [marks_after, size) stored
    // as text_count - offset so they keep their place at the text's end across earlier edits.
    std::vector<lighter_mark_t> marks;
    int64_t marks_gap = 0;
    int64_t marks_after = 0;
    int64_t marks_to = 0;  // marks are complete and current on [0, marks_to)
    std::vector<uint8_t> end_state;
    bool end_held = false;
    std::vector<uint8_t> state;  // working scanner state
    std::vector<lexer_token_t> chunk;
    std::vector<lighter_mark_t> chunk_marks;
    int64_t scanned_bytes = 0;  // scanned since the start of the current public call
    int64_t scanned_chunks = 0;
};

struct lighter_tokens_t {
    std::span<const lexer_token_t> tokens;
    bool done = true;  // lighter_cache_held_tokens: the window was held
};

struct lighter_end_state_t {
    std::span<const uint8_t> state;
    bool ok = false;
};

// The tokens overlapping [from, to) (clamped into the text), lexing at most about `budget`
// bytes (0: no limit). done = false: the budget ran out and the tokens cover what is lexed.
lighter_tokens_t lighter_cache_tokens(lighter_cache_t& cache, const lighter_scanner_t& scanner, std::string_view text,
                                      int64_t from, int64_t to, int64_t budget);

// The tokens of [from, to) only when a range covers the window already (or needs only its stale
// last chunk re-lexed); done says whether it did. Otherwise nothing changes.
lighter_tokens_t lighter_cache_held_tokens(lighter_cache_t& cache, const lighter_scanner_t& scanner,
                                           std::string_view text, int64_t from, int64_t to);

// Fills `out` with the marks in [from, min(to, known_to)) and returns known_to (marks_to); with
// another scanner or before any text, empties `out` and returns 0. Scans nothing.
int64_t lighter_cache_marks(const lighter_cache_t& cache, const lighter_scanner_t& scanner, int64_t from, int64_t to,
                            std::vector<lighter_mark_t>& out);

// Lexes for marks only until they are known up to min(max(upto, 0), text length).
bool lighter_cache_advance(lighter_cache_t& cache, const lighter_scanner_t& scanner, std::string_view text,
                           int64_t upto, int64_t budget);

// Lexes until the scanner state at the text's end is known and returns a view of it.
lighter_end_state_t lighter_cache_end_state(lighter_cache_t& cache, const lighter_scanner_t& scanner,
                                            std::string_view text, int64_t budget);

// The owner replaced `removed` bytes at `at` by `inserted` bytes (offsets of the text before
// the change). Called after every change of the text; scans nothing.
void lighter_cache_edit(lighter_cache_t& cache, int64_t at, int64_t removed, int64_t inserted);

// Forgets everything lexed, keeping the scanner and the allocations.
void lighter_cache_reset(lighter_cache_t& cache);

// Frees everything and puts the record back to its initial values.
void lighter_cache_destroy(lighter_cache_t& cache);

// Asserts the invariants that hold between public calls (fatal with a sentence when one fails).
void lighter_cache_check(const lighter_cache_t& cache);

}  // namespace viveverezo
