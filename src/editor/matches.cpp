// Find counting with checkpoints kept across edits.
#include "editor/matches.h"

#include <algorithm>

#include "vuzar/ui.h"
#include "zevod/sql_text.h"

namespace vornel {

match_answer_t editor_match_count(std::string_view id, std::string_view needle) {
    editor_t* e = find_editor(id);
    if (e == nullptr || needle.empty()) return {};
    match_count_t& c = e->matches;
    std::vector<match_checkpoint_t>& cp = c.checkpoints;
    if (needle != c.needle) {
        c.needle.assign(needle);
        cp.clear();
        c.right = 0;
    }
    if (cp.empty()) {
        cp.push_back({0, 0});
        c.right = 1;
    }
    const std::string_view text = e->text;
    const int64_t end = (int64_t)text.size(), length = (int64_t)needle.size();
    int64_t pos = cp[(size_t)c.right - 1].at, count = cp[(size_t)c.right - 1].before, last = pos;
    // A left-over checkpoint at the same place is verified by the next step instead.
    auto insert = [&](int64_t at) {
        last = at;
        if (c.right < (int64_t)cp.size() && cp[(size_t)c.right].at == at) return;
        cp.insert(cp.begin() + c.right, {at, count});
        c.right += 1;
    };
    if (pos != end || c.right != (int64_t)cp.size()) {
        int64_t budget = c.budget;
        do {
            const int64_t slice_end = std::min(end, pos + std::max<int64_t>(budget, 0));
            // A match starting inside the slice is found whole.
            const std::string_view cut = text.substr(0, (size_t)std::min(end, slice_end + length - 1));
            const int64_t m = zevod::p_find_ignore_case(cut, needle, pos);
            // Left-over checkpoints: the first one the scan passes without a match before it
            // corrects every count after it.
            bool joined = false;
            while (c.right < (int64_t)cp.size()) {
                match_checkpoint_t& k = cp[(size_t)c.right];
                if (k.at < pos) {
                    cp.erase(cp.begin() + c.right);
                    continue;
                }
                if ((m >= 0 ? m : slice_end) < k.at) break;
                const int64_t shift = count - k.before;
                for (size_t j = (size_t)c.right; j < cp.size(); j++) cp[j].before += shift;
                c.right = (int64_t)cp.size();
                pos = last = cp.back().at;
                count = cp.back().before;
                joined = true;
                break;
            }
            if (joined) continue;
            if (m < 0) {
                if (slice_end != cp[(size_t)c.right - 1].at) insert(slice_end);
                if (pos + std::max<int64_t>(budget, 0) < end) {
                    vuzar::request_redraw();
                    return {count, false};
                }
                budget -= slice_end - pos;
                pos = slice_end;
            } else {
                count += 1;
                const int64_t old = pos;
                pos = m + length;
                budget -= pos - old;
                if (pos - last >= c.checkpoint_bytes && pos != cp[(size_t)c.right - 1].at) insert(pos);
            }
        } while (pos < end || c.right < (int64_t)cp.size());
    }
    if (cp[(size_t)c.right - 1].at != end) insert(end);
    return {count, true};
}

void splice_match_checkpoints(match_count_t& counter, int64_t at, int64_t removed, int64_t inserted) {
    std::vector<match_checkpoint_t>& cp = counter.checkpoints;
    const int64_t delta = inserted - removed, cut = at + removed, length = (int64_t)counter.needle.size();
    // Verified checkpoints after the edit join the left-over ones only when no older left-over
    // checkpoints remain after it: those carry counts from before an earlier edit.
    const bool keep_verified_after = counter.right >= (int64_t)cp.size() || cp.back().at < cut;
    size_t kept = 0, out = 0;
    for (size_t i = 0; i < cp.size(); i++) {
        const match_checkpoint_t k = cp[i];
        const bool verified = (int64_t)i < counter.right;
        if (verified && (k.at == 0 || k.at + length - 1 <= at)) {
            cp[out++] = k;
            kept++;
        } else if (k.at >= cut && (!verified || keep_verified_after) && (out == 0 || k.at + delta > cp[out - 1].at)) {
            cp[out++] = {k.at + delta, k.before};
        }
    }
    cp.resize(out);
    counter.right = (int64_t)kept;
}

void free_match_count(match_count_t& counter) {
    counter.needle.clear();
    counter.needle.shrink_to_fit();
    counter.checkpoints.clear();
    counter.checkpoints.shrink_to_fit();
    counter.right = 0;
}

}  // namespace vornel
