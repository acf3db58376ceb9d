// The lexing cache's ranges: choosing the range that serves a window, serving it, the lexing
// loop with its budget stops, the waiting chunks after an edit, eviction, and the public calls
// that hand out tokens. Checkpoints, marks, the end state and edits are in cache_marks.cpp.
//
// Index
//   1. Chunk runs: moving chunks between a window and its waiting run
//   2. Choosing a range: span, fit, best_range, eviction, drop_covered
//   3. Anchors
//   4. Scanning one chunk and the lexing loop
//   5. Serving a window
//   6. Public calls and the invariant check
#include "viveverezo/cache.h"

#include <algorithm>

#include "base/fatal.h"
#include "viveverezo/cache_internal.h"

namespace viveverezo {

using namespace detail;

namespace {

// =============================================================================================
// 1. Chunk runs
// =============================================================================================

void append_state(std::vector<uint8_t>& to, const uint8_t* state, int64_t size) {
    to.insert(to.end(), state, state + size);
}

void clear_chunks(lighter_chunks_t& run) {
    run.chunks.clear();
    run.states.clear();
    run.tokens.clear();
    run.marks.clear();
}

const uint8_t* last_state(const lighter_cache_t& cache, const lighter_chunks_t& run) {
    return run.states.data() + ((int64_t)run.chunks.size() - 1) * cache.scanner.state_size;
}

// Copies the state of the window's last chunk into the working state, drops the chunk and
// returns its start.
int64_t take_last(lighter_cache_t& cache, lighter_range_t& range) {
    const uint8_t* state = last_state(cache, range.window);
    std::copy(state, state + cache.scanner.state_size, cache.state.begin());
    int64_t start = range.window.chunks.back().start;
    drop_last(cache, range);
    return start;
}

// Whether waiting chunks still lie ahead of `position` out of step with the working state.
// Chunks the lexer has passed are dropped.
bool still_waiting(lighter_cache_t& cache, lighter_range_t& range, int64_t position) {
    while (!range.after.chunks.empty()) {
        int64_t start = head_start(range);
        if (start > position) return true;
        if (start == position) return !same_state(cache, cache.state.data(), last_state(cache, range.after));
        drop_after_head(cache, range);
    }
    return false;
}

// Moves the nearest waiting chunk back into the window; its marks are registered again, and a
// checkpoint waiting to be confirmed at its start in the same state is landed on.
void take_after(lighter_cache_t& cache, lighter_range_t& range, std::string_view text) {
    pull_after(cache, range);
    const lighter_chunk_t& chunk = range.window.chunks.back();
    std::span<const lighter_mark_t> marks(range.window.marks.data() + range.window.marks.size() - chunk.marks,
                                          (size_t)chunk.marks);
    put_marks(cache, chunk.start, range.window_to, marks);
    int64_t v = cache.verified;
    if (v < (int64_t)cache.checkpoints.size() && cache.checkpoints[v].offset == chunk.start &&
        same_state(cache, last_state(cache, range.window), checkpoint_state(cache, v)))
        land(cache, text, v);
}

// Drops the waiting chunks that start past trim_past, farthest first, and re-bases the rest.
void trim_after(lighter_cache_t& cache, lighter_range_t& range) {
    lighter_chunks_t& run = range.after;
    size_t k = 0;
    while (k < run.chunks.size() && range.after_end - run.chunks[k].start > range.trim_past) k++;
    if (k == 0) return;
    int64_t new_end = range.after_end - run.chunks[k - 1].start;
    int64_t tokens = 0, marks = 0;
    for (size_t i = 0; i < k; i++) {
        tokens += run.chunks[i].tokens;
        marks += run.chunks[i].marks;
    }
    run.chunks.erase(run.chunks.begin(), run.chunks.begin() + (int64_t)k);
    run.states.erase(run.states.begin(), run.states.begin() + (int64_t)k * cache.scanner.state_size);
    run.tokens.erase(run.tokens.begin(), run.tokens.begin() + tokens);
    run.marks.erase(run.marks.begin(), run.marks.begin() + marks);
    int64_t delta = range.after_end - new_end;
    for (lighter_chunk_t& chunk : run.chunks) chunk.start -= delta;
    for (lexer_token_t& token : run.tokens) token.start -= delta;
    for (lighter_mark_t& mark : run.marks) mark.offset -= delta;
    range.after_end = new_end;
}

// =============================================================================================
// 2. Choosing a range
// =============================================================================================

struct span_t {
    int64_t first = 0;
    int64_t end = 0;
};

span_t span(const lighter_range_t& range) {
    span_t out;
    out.first = !range.window.chunks.empty()  ? range.window.chunks.front().start
                : !range.after.chunks.empty() ? head_start(range)
                                              : range.window_to;
    out.end = !range.after.chunks.empty() ? range.after_end : range.window_to;
    return out;
}

bool asked_overlap(const lighter_range_t& range, int64_t from, int64_t to) {
    return from <= range.asked_to && to >= range.asked_from;
}

bool anchor_holds(const lighter_cache_t& cache, const lighter_range_t& range) {
    if (range.anchor < 0 || cache.verified == 0) return false;
    int64_t c = verified_at(cache, range.anchor);
    if (cache.checkpoints[c].offset != range.anchor) return false;
    if ((int64_t)range.anchor_state.size() != cache.scanner.state_size) return false;
    return same_state(cache, range.anchor_state.data(), checkpoint_state(cache, c));
}

// 4 covers the window, 3 covers it once its stale last chunk is re-lexed, 2 was asked for an
// overlapping window, 1 starts inside the window and was asked for an overlapping one, 0 no use.
int fit(const lighter_cache_t& cache, const lighter_range_t& range, int64_t from, int64_t to) {
    span_t s = span(range);
    bool overlap = asked_overlap(range, from, to);
    if (from < s.first || from > s.end) return overlap && from < s.first && s.first <= to ? 1 : 0;
    if (!range.window.chunks.empty() || anchor_holds(cache, range)) {
        if (range.stale && to > range.window.chunks.back().start) return 3;
        if (to <= s.end) return 4;
    }
    return overlap ? 2 : 0;
}

int64_t best_range(const lighter_cache_t& cache, int64_t from, int64_t to, int least) {
    int64_t best = -1;
    int best_score = least - 1;
    for (size_t i = 0; i < cache.ranges.size(); i++) {
        int score = fit(cache, cache.ranges[i], from, to);
        if (score > best_score) {
            best = (int64_t)i;
            best_score = score;
        }
    }
    return best;
}

void remove_range(lighter_cache_t& cache, int64_t index) {
    cache.ranges.erase(cache.ranges.begin() + index);
}

// Evicts one range. Normally the least recently asked; but when the request was evicted before
// and that memory is older than every live range, the most recently asked goes instead.
void drop_one(lighter_cache_t& cache, int64_t from, int64_t to) {
    int64_t oldest = 0, newest = 0;
    for (size_t i = 1; i < cache.ranges.size(); i++) {
        if (cache.ranges[i].asked < cache.ranges[oldest].asked) oldest = (int64_t)i;
        if (cache.ranges[i].asked > cache.ranges[newest].asked) newest = (int64_t)i;
    }
    int64_t record = -1;
    for (size_t i = 0; i < cache.dropped.size(); i++) {
        const lighter_dropped_t& d = cache.dropped[i];
        if (d.first <= to && d.end >= from && (record < 0 || d.asked > cache.dropped[record].asked))
            record = (int64_t)i;
    }
    int64_t victim = oldest;
    if (record >= 0) {
        if (cache.ranges[oldest].asked >= cache.dropped[record].asked) victim = newest;
        cache.dropped.erase(cache.dropped.begin() + record);
    }
    size_t most = cache.ranges_most < 2 ? 1 : (size_t)cache.ranges_most;
    if (cache.dropped.size() >= most) cache.dropped.erase(cache.dropped.begin());
    span_t s = span(cache.ranges[victim]);
    cache.dropped.push_back({s.first, s.end, cache.ranges[victim].asked});
    remove_range(cache, victim);
}

// Removes the ranges lying inside the served range's span (or the range itself when it holds
// no chunks). Returns the served range's index afterwards, -1 when it went.
int64_t drop_covered(lighter_cache_t& cache, int64_t index) {
    if (!holds_chunks(cache.ranges[index])) {
        remove_range(cache, index);
        return -1;
    }
    span_t s = span(cache.ranges[index]);
    for (int64_t i = 0; i < (int64_t)cache.ranges.size();) {
        span_t o = span(cache.ranges[i]);
        if (i != index && o.first >= s.first && o.end <= s.end) {
            remove_range(cache, i);
            if (i < index) index--;
        } else {
            i++;
        }
    }
    return index;
}

// =============================================================================================
// 3. Anchors: the checkpoint a window was lexed from, so its waiting chunks can be trusted
// again when that checkpoint is still verified with the same state.
// =============================================================================================

void set_anchor(lighter_cache_t& cache, lighter_range_t& range) {
    base::fatal_if(range.window.chunks.empty(), "An anchor needs a window with chunks");
    int64_t c = verified_at(cache, range.window.chunks.front().start);
    range.anchor = cache.checkpoints[c].offset;
    const uint8_t* state = checkpoint_state(cache, c);
    range.anchor_state.assign(state, state + cache.scanner.state_size);
}

// =============================================================================================
// 4. The lexing loop
// =============================================================================================

// Lexes the range's window towards [from, to). resume: continue at the stale last chunk;
// otherwise the window is empty and lexing starts at the verified checkpoint before from.
bool lex(lighter_cache_t& cache, lighter_range_t& range, std::string_view text, int64_t from, int64_t to,
         int64_t budget, bool resume) {
    const int64_t n = (int64_t)text.size();
    const int64_t size = cache.scanner.state_size;
    first_checkpoint(cache);
    int64_t position = 0, cp = 0;
    if (resume) {
        position = take_last(cache, range);
        cp = verified_at(cache, position);
    } else {
        base::fatal_if(!range.window.chunks.empty(), "Lexing from a checkpoint needs an empty window");
        cp = verified_at(cache, from);
        position = cache.checkpoints[cp].offset;
        std::copy(checkpoint_state(cache, cp), checkpoint_state(cache, cp) + size, cache.state.begin());
    }
    range.stale = false;
    bool keep = resume;
    int64_t first_kept = -1;
    bool waiting = !range.after.chunks.empty() && still_waiting(cache, range, position);
    for (;;) {
        // In step with the waiting run (or allowed to take it over): reuse its chunks.
        if (!waiting && !range.after.chunks.empty()) {
            while (!range.after.chunks.empty() && (range.window.chunks.empty() || range.window_to < to))
                take_after(cache, range, text);
            if (range.window_to >= to) return true;
            // The last chunk taken may have been cut by the old text's end: it is scanned again.
            // With the budget spent that scan is left to the next call (the same resume point
            // a stop leaves), so a call never scans more than two chunks past its budget.
            if (budget != 0 && cache.scanned_bytes >= budget) {
                empty_last(range);
                range.stale = true;
                return false;
            }
            position = take_last(cache, range);
            cp = verified_at(cache, position);
            keep = true;
        }
        if (position >= n) break;
        const int64_t start = position;
        append_state(range.window.states, cache.state.data(), size);
        const int64_t end = scan_chunk(cache, text, position);
        position = end;
        const bool discarded = end < from && !keep;
        if (discarded) {
            range.window.states.resize(range.window.states.size() - (size_t)size);
        } else {
            if (first_kept < 0) first_kept = start;
            range.window.chunks.push_back({start, (int32_t)cache.chunk.size(), (int32_t)cache.chunk_marks.size()});
            for (lexer_token_t token : cache.chunk) {
                token.start += start;
                range.window.tokens.push_back(token);
            }
            range.window.marks.insert(range.window.marks.end(), cache.chunk_marks.begin(), cache.chunk_marks.end());
            range.window_to = position;
            keep = true;
        }
        bool raised = false;
        if (end < n) {
            int64_t before = cache.verified;
            position = pass_chunk_end(cache, text, cp, end, from, keep);
            raised = cache.verified > before;
        }
        bool check_budget = true;
        if (waiting) {
            waiting = still_waiting(cache, range, position);
            // Waiting chunks lexed from a checkpoint that is confirmed again can be taken over.
            if (waiting && raised && range.window.chunks.empty() && from >= head_start(range) &&
                anchor_holds(cache, range))
                waiting = false;
            else if (waiting && budget == 0)
                continue;
        }
        if (!waiting) {
            if (!range.after.chunks.empty() && (range.window.chunks.empty() || range.window_to < to)) continue;
            if (position >= to) return true;
            if (budget == 0) check_budget = false;
        }
        if (!check_budget || end >= n || cache.scanned_bytes < budget) continue;
        // The budget is spent.
        if (discarded) {
            save_checkpoint(cache, text, cp, position);  // the next call restarts here
            return false;
        }
        if (range.window.chunks.back().start > first_kept) {
            empty_last(range);
            range.stale = true;
            return false;
        }
        // A call that stops keeps at least one complete chunk of its own.
    }
    if (waiting) {
        clear_chunks(range.after);
        range.after_end = 0;
    }
    return true;
}

// =============================================================================================
// 5. Serving a window
// =============================================================================================

bool serve(lighter_cache_t& cache, lighter_range_t& range, std::string_view text, int64_t from, int64_t to,
           int64_t budget) {
    int64_t lex_from = from;
    if (holds_chunks(range)) {
        bool overlap = asked_overlap(range, from, to);
        if (overlap) lex_from = std::min(from, range.asked_from);
        if (from < span(range).first)
            range.trim_past = (overlap ? std::max(range.asked_to, to) : to) + cache.checkpoint_bytes;
    }
    range.asked = cache.asks++;
    range.asked_from = from;
    range.asked_to = to;
    bool done = true;
    bool lexed = false;
    if (range.window.chunks.empty() && !range.after.chunks.empty() && anchor_holds(cache, range))
        take_after(cache, range, text);
    if (!range.window.chunks.empty() && from >= range.window.chunks.front().start) {
        if (range.stale) {
            if (to > range.window.chunks.back().start) done = lex(cache, range, text, from, to, budget, true);
            lexed = true;
        } else {
            while (range.window_to < to && !range.after.chunks.empty()) take_after(cache, range, text);
            lexed = to <= range.window_to;
        }
    }
    if (!lexed) {
        wait_all(cache, range);
        done = lex(cache, range, text, lex_from, to, budget, false);
    }
    if (!range.window.chunks.empty()) set_anchor(cache, range);
    if (done && range.trim_past >= 0 && !range.window.chunks.empty() && !range.stale) {
        trim_after(cache, range);
        range.trim_past = -1;
    }
    return done;
}

std::span<const lexer_token_t> tokens_of(const lighter_range_t& range, int64_t from, int64_t to) {
    if (from >= to) return {};
    const std::vector<lexer_token_t>& tokens = range.window.tokens;
    auto first = std::partition_point(tokens.begin(), tokens.end(),
                                      [&](const lexer_token_t& t) { return t.start + t.count <= from; });
    auto last = std::partition_point(first, tokens.end(), [&](const lexer_token_t& t) { return t.start < to; });
    return {tokens.data() + (first - tokens.begin()), (size_t)(last - first)};
}

void clamp_window(int64_t n, int64_t& from, int64_t& to) {
    from = std::clamp<int64_t>(from, 0, n);
    to = std::clamp<int64_t>(to, from, n);
}

lighter_tokens_t serve_and_view(lighter_cache_t& cache, int64_t index, std::string_view text, int64_t from, int64_t to,
                                int64_t budget) {
    lighter_tokens_t out;
    out.done = serve(cache, cache.ranges[index], text, from, to, budget);
    index = drop_covered(cache, index);
    if (index >= 0) out.tokens = tokens_of(cache.ranges[index], from, to);
    return out;
}

}  // namespace

// =============================================================================================
// Shared with cache_marks.cpp
// =============================================================================================

namespace detail {

void prologue(lighter_cache_t& cache, const lighter_scanner_t& scanner, std::string_view text) {
    base::fatal_if(scanner.scan == nullptr || scanner.state_size < 0, "The lexing cache needs a complete scanner");
    if (!(scanner == cache.scanner)) {
        lighter_cache_reset(cache);
        cache.scanner = scanner;
    }
    base::fatal_if(cache.text_count != -1 && cache.text_count != (int64_t)text.size(),
                   "the text changed without lighter_cache_edit");
    cache.text_count = (int64_t)text.size();
    cache.scanned_bytes = 0;
    cache.scanned_chunks = 0;
}

int64_t scan_chunk(lighter_cache_t& cache, std::string_view text, int64_t at) {
    int64_t consumed =
        lighter_scan(cache.scanner, text.substr((size_t)at), cache.state, cache.chunk, cache.chunk_marks);
    cache.scanned_bytes += consumed;
    cache.scanned_chunks += 1;
    int64_t end = at + consumed;
    for (lighter_mark_t& mark : cache.chunk_marks) mark.offset += at;
    put_marks(cache, at, end, cache.chunk_marks);
    if (end == (int64_t)text.size()) hold_end(cache);
    return end;
}

// Moves the last chunk of one run onto the end of the other with its state, tokens and marks
// (last first), each offset x becoming base - x: the same map turns absolute offsets into
// distances back from after_end and back again.
lighter_chunk_t move_last_chunk(lighter_cache_t& cache, lighter_chunks_t& from, lighter_chunks_t& to, int64_t base) {
    const int64_t size = cache.scanner.state_size;
    const lighter_chunk_t chunk = from.chunks.back();
    to.chunks.push_back({base - chunk.start, chunk.tokens, chunk.marks});
    to.states.insert(to.states.end(), from.states.end() - size, from.states.end());
    from.states.resize(from.states.size() - (size_t)size);
    for (int32_t i = 0; i < chunk.tokens; i++) {
        lexer_token_t token = from.tokens.back();
        from.tokens.pop_back();
        token.start = base - token.start;
        to.tokens.push_back(token);
    }
    for (int32_t i = 0; i < chunk.marks; i++) {
        lighter_mark_t mark = from.marks.back();
        from.marks.pop_back();
        mark.offset = base - mark.offset;
        to.marks.push_back(mark);
    }
    from.chunks.pop_back();
    return chunk;
}

void push_after(lighter_cache_t& cache, lighter_range_t& range) {
    if (range.after.chunks.empty()) range.after_end = range.window_to;
    range.window_to = move_last_chunk(cache, range.window, range.after, range.after_end).start;
}

void pull_after(lighter_cache_t& cache, lighter_range_t& range) {
    move_last_chunk(cache, range.after, range.window, range.after_end);
    range.window_to = range.after.chunks.empty() ? range.after_end : head_start(range);
}

// Removes a run's last chunk with its state, tokens and marks; returns it.
lighter_chunk_t pop_chunk(lighter_cache_t& cache, lighter_chunks_t& run) {
    const lighter_chunk_t chunk = run.chunks.back();
    run.tokens.resize(run.tokens.size() - (size_t)chunk.tokens);
    run.marks.resize(run.marks.size() - (size_t)chunk.marks);
    run.states.resize(run.states.size() - (size_t)cache.scanner.state_size);
    run.chunks.pop_back();
    return chunk;
}

void drop_last(lighter_cache_t& cache, lighter_range_t& range) {
    range.window_to = pop_chunk(cache, range.window).start;
}

void drop_after_head(lighter_cache_t& cache, lighter_range_t& range) {
    pop_chunk(cache, range.after);
}

void empty_last(lighter_range_t& range) {
    lighter_chunk_t& chunk = range.window.chunks.back();
    range.window.tokens.resize(range.window.tokens.size() - (size_t)chunk.tokens);
    range.window.marks.resize(range.window.marks.size() - (size_t)chunk.marks);
    chunk.tokens = 0;
    chunk.marks = 0;
}

void wait_all(lighter_cache_t& cache, lighter_range_t& range) {
    if (range.stale) {
        clear_chunks(range.after);
        drop_last(cache, range);
        range.stale = false;
    }
    while (!range.window.chunks.empty()) push_after(cache, range);
}

}  // namespace detail

// =============================================================================================
// 6. Public calls
// =============================================================================================

lighter_tokens_t lighter_cache_tokens(lighter_cache_t& cache, const lighter_scanner_t& scanner, std::string_view text,
                                      int64_t from, int64_t to, int64_t budget) {
    prologue(cache, scanner, text);
    clamp_window((int64_t)text.size(), from, to);
    int64_t index = best_range(cache, from, to, 1);
    if (index < 0) {
        if ((int64_t)cache.ranges.size() >= std::max<int64_t>(cache.ranges_most, 1)) drop_one(cache, from, to);
        cache.ranges.emplace_back();
        index = (int64_t)cache.ranges.size() - 1;
    }
    return serve_and_view(cache, index, text, from, to, budget);
}

lighter_tokens_t lighter_cache_held_tokens(lighter_cache_t& cache, const lighter_scanner_t& scanner,
                                           std::string_view text, int64_t from, int64_t to) {
    if (!(scanner == cache.scanner) || cache.text_count < 0) return {{}, false};
    base::fatal_if(cache.text_count != (int64_t)text.size(), "the text changed without lighter_cache_edit");
    clamp_window((int64_t)text.size(), from, to);
    int64_t index = best_range(cache, from, to, 3);
    if (index < 0) return {{}, false};
    cache.scanned_bytes = 0;
    cache.scanned_chunks = 0;
    lighter_tokens_t out = serve_and_view(cache, index, text, from, to, 0);
    out.done = true;
    return out;
}

void lighter_cache_reset(lighter_cache_t& cache) {
    cache.checkpoints.clear();
    cache.states.clear();
    cache.verified = 0;
    cache.ranges.clear();
    cache.dropped.clear();
    cache.marks.clear();
    cache.marks_gap = 0;
    cache.marks_after = 0;
    cache.marks_to = 0;
    cache.end_held = false;
    cache.text_count = -1;
}

void lighter_cache_destroy(lighter_cache_t& cache) {
    cache = lighter_cache_t{};
}

namespace {

void check_run(const lighter_cache_t& cache, const lighter_chunks_t& run, bool waiting, int64_t base_end) {
    int64_t tokens = 0, marks = 0;
    for (size_t i = 0; i < run.chunks.size(); i++) {
        const lighter_chunk_t& c = run.chunks[i];
        base::fatal_if(c.tokens < 0 || c.marks < 0, "lighter cache: a chunk has a negative count");
        if (i > 0) base::fatal_if(c.start <= run.chunks[i - 1].start, "lighter cache: chunks of a run do not ascend");
        tokens += c.tokens;
        marks += c.marks;
    }
    base::fatal_if(tokens != (int64_t)run.tokens.size() || marks != (int64_t)run.marks.size(),
                   "lighter cache: chunk counts do not add up to the run's tokens and marks");
    base::fatal_if((int64_t)run.states.size() != (int64_t)run.chunks.size() * cache.scanner.state_size,
                   "lighter cache: a run does not hold one state per chunk");
    if (waiting && !run.chunks.empty())
        base::fatal_if(run.chunks.front().start <= 0 || run.chunks.back().start > base_end,
                       "lighter cache: waiting chunks lie outside the waiting run");
}

}  // namespace

void lighter_cache_check(const lighter_cache_t& cache) {
    const int64_t size = cache.scanner.state_size;
    const auto& cps = cache.checkpoints;
    // 1. Checkpoints.
    if (!cps.empty()) {
        base::fatal_if(cps[0].offset != 0, "lighter cache: checkpoint 0 is not at offset 0");
        for (int64_t i = 0; i < size; i++)
            base::fatal_if(cache.states[(size_t)i] != 0, "lighter cache: checkpoint 0 has a state that is not zero");
        for (size_t i = 1; i < cps.size(); i++)
            base::fatal_if(cps[i].offset <= cps[i - 1].offset, "lighter cache: checkpoints do not ascend");
        base::fatal_if(cps.back().offset > cache.text_count, "lighter cache: a checkpoint lies past the text");
    }
    base::fatal_if((int64_t)cache.states.size() != (int64_t)cps.size() * size,
                   "lighter cache: checkpoint states do not match the checkpoints");
    // 2. The verified prefix.
    base::fatal_if(cache.verified < (cps.empty() ? 0 : 1) || cache.verified > (int64_t)cps.size(),
                   "lighter cache: the verified count is out of bounds");
    // 3 and 4. Ranges.
    for (const lighter_range_t& range : cache.ranges) {
        base::fatal_if(!holds_chunks(range), "lighter cache: a range holds no chunks");
        check_run(cache, range.window, false, 0);
        check_run(cache, range.after, true, range.after_end);
        const auto& w = range.window;
        if (!w.chunks.empty()) {
            // An edit can delete all of a stale last chunk, which then ends where it starts.
            base::fatal_if(
                range.stale ? w.chunks.back().start > range.window_to : w.chunks.back().start >= range.window_to,
                "lighter cache: the window does not end after its last chunk");
            base::fatal_if(range.window_to > cache.text_count, "lighter cache: a window runs past the text");
            if (range.stale)
                base::fatal_if(w.chunks.back().tokens != 0 || w.chunks.back().marks != 0,
                               "lighter cache: a stale last chunk still holds tokens or marks");
            size_t t = 0, m = 0;
            for (size_t i = 0; i < w.chunks.size(); i++) {
                int64_t end = i + 1 < w.chunks.size() ? w.chunks[i + 1].start : range.window_to;
                for (int32_t k = 0; k < w.chunks[i].tokens; k++, t++)
                    base::fatal_if(w.tokens[t].start < w.chunks[i].start ||
                                       w.tokens[t].start + w.tokens[t].count > end ||
                                       (t > 0 && w.tokens[t].start < w.tokens[t - 1].start + w.tokens[t - 1].count),
                                   "lighter cache: a window token lies outside its chunk");
                for (int32_t k = 0; k < w.chunks[i].marks; k++, m++)
                    base::fatal_if(w.marks[m].offset < w.chunks[i].start || w.marks[m].offset >= end,
                                   "lighter cache: a window mark lies outside its chunk");
            }
        } else {
            base::fatal_if(range.stale, "lighter cache: an empty window is stale");
        }
        if (!range.after.chunks.empty()) {
            base::fatal_if(range.after_end > cache.text_count, "lighter cache: waiting chunks run past the text");
            if (!w.chunks.empty())
                base::fatal_if(head_start(range) < range.window_to, "lighter cache: waiting chunks overlap the window");
        }
    }
    // 5. Marks.
    base::fatal_if(
        cache.marks_gap < 0 || cache.marks_gap > cache.marks_after || cache.marks_after > (int64_t)cache.marks.size(),
        "lighter cache: the marks gap is out of bounds");
    base::fatal_if(cache.marks_to < 0 || (cache.text_count >= 0 && cache.marks_to > cache.text_count),
                   "lighter cache: marks are known past the text");
    int64_t count = marks_count(cache);
    for (int64_t i = 1; i < count; i++)
        base::fatal_if(logical_mark(cache, i).offset < logical_mark(cache, i - 1).offset,
                       "lighter cache: marks do not ascend");
    if (count > 0)
        base::fatal_if(logical_mark(cache, 0).offset < 0 ||
                           logical_mark(cache, count - 1).offset >= std::max<int64_t>(cache.text_count, 1),
                       "lighter cache: a mark lies outside the text");
    // 6. The end state.
    if (cache.end_held)
        base::fatal_if((int64_t)cache.end_state.size() != size, "lighter cache: the end state has the wrong size");
}

}  // namespace viveverezo
