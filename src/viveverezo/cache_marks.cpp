// The lexing cache's whole-text records: checkpoints (saved scanner states, confirmed again by
// lexing after an edit), the gap buffer of marks with the extent over which they are known, the
// state at the text's end, lexing for marks only, and what an edit does to every record.
//
// Two flags carry trust across edits. A checkpoint below `verified` has a state that follows
// from lexing the current text from 0. An `edited` checkpoint ends the stretch over which saved
// states and stored marks are trusted, until lexing arrives at it again in the same state.
//
// Index
//   1. Checkpoints
//   2. The marks gap buffer
//   3. Lexing for marks and the end state
//   4. Edits
#include <algorithm>

#include "base/fatal.h"
#include "viveverezo/cache.h"
#include "viveverezo/cache_internal.h"

namespace viveverezo {

using namespace detail;

namespace {

bool line_start_at(std::string_view text, int64_t offset) {
    return offset == 0 || (offset <= (int64_t)text.size() && text[(size_t)offset - 1] == '\n');
}

void copy_state(lighter_cache_t& cache, uint8_t* to, const uint8_t* from) {
    std::copy(from, from + cache.scanner.state_size, to);
}

void erase_checkpoints(lighter_cache_t& cache, int64_t first, int64_t last) {
    if (first >= last) return;
    const int64_t size = cache.scanner.state_size;
    cache.checkpoints.erase(cache.checkpoints.begin() + first, cache.checkpoints.begin() + last);
    cache.states.erase(cache.states.begin() + first * size, cache.states.begin() + last * size);
}

// The checkpoint from which marks still have to be lexed; raises marks_to over the stretch that
// confirmed checkpoints vouch for.
int64_t known_seat(lighter_cache_t& cache) {
    const auto& cps = cache.checkpoints;
    int64_t c = verified_at(cache, cache.marks_to);
    int64_t i = c + 1;
    while (i < cache.verified && !cps[i].edited) i++;
    cache.marks_to = std::max(cache.marks_to, cps[i - 1].offset);
    if (i == (int64_t)cps.size() && end_known(cache)) cache.marks_to = cache.text_count;
    return verified_at(cache, cache.marks_to);
}

void move_marks_gap(lighter_cache_t& cache, int64_t offset) {
    auto& marks = cache.marks;
    while (cache.marks_gap > 0 && marks[cache.marks_gap - 1].offset >= offset) {
        cache.marks_gap--;
        cache.marks_after--;
        marks[cache.marks_after] = marks[cache.marks_gap];
        marks[cache.marks_after].offset = cache.text_count - marks[cache.marks_after].offset;
    }
    while (cache.marks_after < (int64_t)marks.size() && cache.text_count - marks[cache.marks_after].offset < offset) {
        marks[cache.marks_gap] = marks[cache.marks_after];
        marks[cache.marks_gap].offset = cache.text_count - marks[cache.marks_gap].offset;
        cache.marks_gap++;
        cache.marks_after++;
    }
}

void add_mark(lighter_cache_t& cache, const lighter_mark_t& mark) {
    auto& marks = cache.marks;
    if (cache.marks_gap == cache.marks_after) {
        int64_t old = (int64_t)marks.size();
        int64_t grow = std::max<int64_t>(256, old / 4);
        marks.resize((size_t)(old + grow));
        std::move_backward(marks.begin() + cache.marks_after, marks.begin() + old, marks.end());
        cache.marks_after += grow;
    }
    marks[cache.marks_gap++] = mark;
}

bool done_for(const lighter_cache_t& cache, int64_t target, bool need_end) {
    return cache.marks_to >= target && (!need_end || end_known(cache));
}

// Lexes for marks (and, with need_end, the end state) only, keeping no tokens.
bool advance(lighter_cache_t& cache, const lighter_scanner_t& scanner, std::string_view text, int64_t upto,
             int64_t budget, bool need_end) {
    prologue(cache, scanner, text);
    const int64_t n = (int64_t)text.size();
    const int64_t target = std::min(std::max<int64_t>(upto, 0), n);
    if (done_for(cache, target, need_end)) return true;
    first_checkpoint(cache);
    int64_t cp = known_seat(cache);
    int64_t position = cache.checkpoints[cp].offset;
    copy_state(cache, cache.state.data(), checkpoint_state(cache, cp));
    while (position < n) {
        if (done_for(cache, target, need_end)) break;
        position = scan_chunk(cache, text, position);
        if (position >= n) break;
        position = pass_chunk_end(cache, text, cp, position, target, false);
        if (position == cache.checkpoints[cp].offset && cache.marks_to >= position) {
            // Landed on a confirmed checkpoint: skip what the marks already cover.
            int64_t q = known_seat(cache);
            if (q != cp) {
                cp = q;
                position = cache.checkpoints[q].offset;
                copy_state(cache, cache.state.data(), checkpoint_state(cache, q));
            }
        }
        if (budget != 0 && cache.scanned_bytes >= budget && !done_for(cache, target, need_end)) {
            save_checkpoint(cache, text, cp, position);  // the next call resumes here
            return false;
        }
    }
    if (position >= n && !end_known(cache)) hold_end(cache);
    return done_for(cache, target, need_end);
}

}  // namespace

// =============================================================================================
// 1. Checkpoints
// =============================================================================================

namespace detail {

int64_t verified_at(const lighter_cache_t& cache, int64_t offset) {
    auto first = cache.checkpoints.begin();
    auto last = first + cache.verified;
    auto it =
        std::upper_bound(first, last, offset, [](int64_t o, const lighter_checkpoint_t& c) { return o < c.offset; });
    return it == first ? 0 : (int64_t)(it - first) - 1;
}

void flag_checkpoint(lighter_cache_t& cache, int64_t index) {
    if (index < (int64_t)cache.checkpoints.size())
        cache.checkpoints[index].edited = true;
    else
        cache.end_held = false;
}

void first_checkpoint(lighter_cache_t& cache) {
    if (cache.checkpoints.empty()) {
        cache.checkpoints.push_back({0, true, false});
        cache.states.assign((size_t)cache.scanner.state_size, 0);
        cache.verified = 1;
    }
    cache.state.resize((size_t)cache.scanner.state_size);
}

// Saves the working state as a checkpoint at position (cp: the current checkpoint, at or before
// position; it becomes the saved one).
void save_checkpoint(lighter_cache_t& cache, std::string_view text, int64_t& cp, int64_t position) {
    auto& cps = cache.checkpoints;
    if (cps[cp].offset == position) return;
    const int64_t verified = cache.verified;
    const int64_t size = cache.scanner.state_size;
    cp += 1;
    bool inserted = false;
    if (cp >= (int64_t)cps.size() || cps[cp].offset != position) {
        cps.insert(cps.begin() + cp, {position, false, false});
        cache.states.insert(cache.states.begin() + cp * size, (size_t)size, 0);
        inserted = true;
    }
    copy_state(cache, checkpoint_state(cache, cp), cache.state.data());
    cps[cp].edited = false;
    cps[cp].line_start = line_start_at(text, position);
    if (cp < verified) {
        if (inserted) cache.verified += 1;  // inside the confirmed prefix
    } else {
        cache.verified = cp + 1;
        flag_checkpoint(cache, cp + 1);  // its state is not yet compared with the new one
    }
}

// The lexer reached checkpoint index in its saved state: everything up to the next edited
// checkpoint is trusted again.
void land(lighter_cache_t& cache, std::string_view text, int64_t index) {
    auto& cps = cache.checkpoints;
    cps[index].line_start = line_start_at(text, cps[index].offset);
    cps[index].edited = false;
    cache.verified = index + 1;
    while (cache.verified < (int64_t)cps.size() && !cps[cache.verified].edited) cache.verified++;
    if (cache.marks_to >= cps[index].offset) {
        cache.marks_to = std::max(cache.marks_to, cps[cache.verified - 1].offset);
        if (end_known(cache)) cache.marks_to = cache.text_count;
    }
}

// Bookkeeping at a chunk end before the text's end. With keep false (still before the window)
// landing on a confirmed checkpoint jumps ahead to the verified checkpoint at or before from.
int64_t pass_chunk_end(lighter_cache_t& cache, std::string_view text, int64_t& cp, int64_t end, int64_t from,
                       bool keep) {
    auto& cps = cache.checkpoints;
    while (cp + 1 < cache.verified && cps[cp + 1].offset <= end) cp++;
    if (cp + 1 < cache.verified) return end;  // inside the confirmed prefix
    int64_t j = cp + 1;
    while (j < (int64_t)cps.size() && cps[j].offset < end) j++;
    if (j > cp + 1) {
        // Passed inside the chunk: they can't be confirmed.
        erase_checkpoints(cache, cp + 1, j);
        flag_checkpoint(cache, cp + 1);
    }
    if (cp + 1 < (int64_t)cps.size() && cps[cp + 1].offset == end) {
        if (same_state(cache, cache.state.data(), checkpoint_state(cache, cp + 1))) {
            cp += 1;
            land(cache, text, cp);
            if (keep) return end;
            cp = verified_at(cache, from);
            copy_state(cache, cache.state.data(), checkpoint_state(cache, cp));
            return cps[cp].offset;
        }
        save_checkpoint(cache, text, cp, end);
        return end;
    }
    if (end - cps[cp].offset >= cache.checkpoint_bytes) save_checkpoint(cache, text, cp, end);
    return end;
}

void hold_end(lighter_cache_t& cache) {
    erase_checkpoints(cache, cache.verified, (int64_t)cache.checkpoints.size());
    cache.end_state = cache.state;
    cache.end_held = true;
}

// =============================================================================================
// 2. The marks gap buffer
// =============================================================================================

int64_t marks_count(const lighter_cache_t& cache) {
    return (int64_t)cache.marks.size() - (cache.marks_after - cache.marks_gap);
}

lighter_mark_t logical_mark(const lighter_cache_t& cache, int64_t index) {
    if (index < cache.marks_gap) return cache.marks[index];
    lighter_mark_t mark = cache.marks[index + cache.marks_after - cache.marks_gap];
    mark.offset = cache.text_count - mark.offset;
    return mark;
}

int64_t first_mark_from(const lighter_cache_t& cache, int64_t offset) {
    int64_t lo = 0, hi = marks_count(cache);
    while (lo < hi) {
        int64_t mid = lo + (hi - lo) / 2;
        if (logical_mark(cache, mid).offset < offset)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// Replaces the stored marks of [from, to) by those of a scan. When they differ, the checkpoints
// after from up to the first at or past to no longer vouch for what lies behind them.
void put_marks(lighter_cache_t& cache, int64_t from, int64_t to, std::span<const lighter_mark_t> marks) {
    if (cache.marks_to >= from) cache.marks_to = std::max(cache.marks_to, to);
    if (marks.empty() && marks_count(cache) == 0) return;
    move_marks_gap(cache, from);
    bool same = true;
    size_t removed = 0;
    while (cache.marks_after < (int64_t)cache.marks.size() &&
           cache.text_count - cache.marks[cache.marks_after].offset < to) {
        lighter_mark_t old = cache.marks[cache.marks_after];
        old.offset = cache.text_count - old.offset;
        if (removed >= marks.size() || !(old == marks[removed])) same = false;
        cache.marks_after++;
        removed++;
    }
    if (removed != marks.size()) same = false;
    for (const lighter_mark_t& mark : marks) add_mark(cache, mark);
    if (same) return;
    const auto& cps = cache.checkpoints;
    int64_t i = std::upper_bound(cps.begin(), cps.end(), from,
                                 [](int64_t o, const lighter_checkpoint_t& c) { return o < c.offset; }) -
                cps.begin();
    for (; i < (int64_t)cps.size(); i++) {
        flag_checkpoint(cache, i);
        if (cps[i].offset >= to) return;
    }
    flag_checkpoint(cache, i);
}

// =============================================================================================
// 4. Edits
// =============================================================================================

void edit_range(lighter_cache_t& cache, lighter_range_t& range, int64_t at, int64_t removed, int64_t inserted) {
    const int64_t end = !range.after.chunks.empty() ? range.after_end : range.window_to;
    if (at > end) return;
    const int64_t delta = inserted - removed;
    if (range.window.chunks.empty() || at < range.window.chunks.front().start) {
        // Before the window: all of it waits to be met again in step.
        wait_all(cache, range);
        if (range.anchor > at && range.anchor >= at + removed)
            range.anchor += delta;
        else
            range.anchor = -1;
    } else {
        if (!range.stale) {
            while (!range.after.chunks.empty() && head_start(range) <= at) pull_after(cache, range);
            while (range.window.chunks.back().start > at) push_after(cache, range);
            empty_last(range);
            range.stale = true;
        } else if (at < range.window.chunks.back().start) {
            while (range.window.chunks.back().start > at) drop_last(cache, range);
            empty_last(range);
        }
        if (range.window_to >= at) range.window_to = std::max(at + inserted, range.window_to + delta);
    }
    while (!range.after.chunks.empty() && head_start(range) < at + removed) drop_after_head(cache, range);
    if (!range.after.chunks.empty()) range.after_end += delta;
}

}  // namespace detail

// =============================================================================================
// 3. Public calls for marks and the end state
// =============================================================================================

int64_t lighter_cache_marks(const lighter_cache_t& cache, const lighter_scanner_t& scanner, int64_t from, int64_t to,
                            std::vector<lighter_mark_t>& out) {
    out.clear();
    if (!(scanner == cache.scanner) || cache.text_count < 0) return 0;
    const int64_t limit = std::min(to, cache.marks_to);
    const int64_t count = marks_count(cache);
    for (int64_t i = first_mark_from(cache, from); i < count; i++) {
        lighter_mark_t mark = logical_mark(cache, i);
        if (mark.offset >= limit) break;
        out.push_back(mark);
    }
    return cache.marks_to;
}

bool lighter_cache_advance(lighter_cache_t& cache, const lighter_scanner_t& scanner, std::string_view text,
                           int64_t upto, int64_t budget) {
    return advance(cache, scanner, text, upto, budget, false);
}

lighter_end_state_t lighter_cache_end_state(lighter_cache_t& cache, const lighter_scanner_t& scanner,
                                            std::string_view text, int64_t budget) {
    if (!advance(cache, scanner, text, (int64_t)text.size(), budget, true)) return {};
    return {std::span<const uint8_t>(cache.end_state.data(), cache.end_state.size()), true};
}

void lighter_cache_edit(lighter_cache_t& cache, int64_t at, int64_t removed, int64_t inserted) {
    base::fatal_if(at < 0 || removed < 0 || inserted < 0, "An edit has a negative offset or length");
    base::fatal_if(cache.text_count >= 0 && at + removed > cache.text_count, "an edit past the end of the text");
    const int64_t delta = inserted - removed;
    if (cache.text_count >= 0) {
        move_marks_gap(cache, at);
        while (cache.marks_after < (int64_t)cache.marks.size() &&
               cache.text_count - cache.marks[cache.marks_after].offset < at + removed)
            cache.marks_after++;
    }
    // Ranges: shift, drop or flag what the edit touched.
    int64_t floor = 0;
    auto moved = [&](int64_t value) { return value > at ? std::max(at + inserted, value + delta) : value; };
    for (size_t i = 0; i < cache.ranges.size();) {
        lighter_range_t& range = cache.ranges[i];
        edit_range(cache, range, at, removed, inserted);
        if (range.stale && !range.window.chunks.empty() && range.window.chunks.back().start <= at)
            floor = std::max(floor, range.window.chunks.back().start);
        if (!holds_chunks(range)) {
            cache.ranges.erase(cache.ranges.begin() + (int64_t)i);
            continue;
        }
        range.asked_from = moved(range.asked_from);
        range.asked_to = moved(range.asked_to);
        range.trim_past = moved(range.trim_past);
        i++;
    }
    for (lighter_dropped_t& d : cache.dropped) {
        d.first = moved(d.first);
        d.end = moved(d.end);
    }
    if (cache.text_count >= 0) cache.text_count += delta;
    // Checkpoints: those inside the removed stretch go; the first after the edit is flagged.
    // Checkpoint 0 never moves, and one exactly at the edit keeps its state.
    auto& cps = cache.checkpoints;
    int64_t bound = floor;
    if (!cps.empty()) {
        int64_t o = 1;
        while (o < (int64_t)cps.size() && cps[o].offset <= at) o++;
        int64_t j = o;
        while (j < (int64_t)cps.size() && cps[j].offset < at + removed) j++;
        erase_checkpoints(cache, o, j);
        for (int64_t k = o; k < (int64_t)cps.size(); k++) cps[k].offset += delta;
        // A deletion can bring the first checkpoint after it onto the one at the edit; the
        // earlier one keeps the right state.
        if (o < (int64_t)cps.size() && cps[o].offset == cps[o - 1].offset) erase_checkpoints(cache, o, o + 1);
        flag_checkpoint(cache, o);
        const int64_t v = cache.verified;
        cache.verified = std::min(v, o);
        if (v != 0) bound = std::max(floor, cps[verified_at(cache, at)].offset);
    }
    cache.marks_to = std::min(cache.marks_to, bound);
}

}  // namespace viveverezo
