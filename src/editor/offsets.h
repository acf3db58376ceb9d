// An ascending array of offsets (line starts, display row starts, first rows of lines) that an
// edit shifts from some index on. Shifting every later entry at once would cost the whole array
// on each keystroke of a large text; instead the shift waits: the entries from `from_` on still
// lack `delta_`, and the next shift moves that boundary to its own index, adding or taking back
// the waiting delta only over the entries in between. Typing at one place thus touches none of
// the entries after it, and a jump elsewhere costs the entries between the two places once.
//
// Reading an entry adds the waiting delta when it lies at or after the boundary. UI thread only,
// like the editor that owns it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

namespace vornel {

class shifted_offsets_t {
  public:
    shifted_offsets_t() = default;
    shifted_offsets_t(std::initializer_list<int64_t> values) : stored_(values) {}

    size_t size() const { return stored_.size(); }
    bool empty() const { return stored_.empty(); }
    int64_t operator[](size_t i) const { return stored_[i] + ((int64_t)i >= from_ ? delta_ : 0); }
    int64_t back() const { return (*this)[stored_.size() - 1]; }

    // Takes the values as they are, with nothing waiting.
    void assign(std::vector<int64_t> values) {
        stored_ = std::move(values);
        from_ = 0;
        delta_ = 0;
    }
    void clear() { assign({}); }
    // Empties the array and hands over its storage, to be filled and given back by assign: a
    // fresh array of megabytes would be paged in again.
    std::vector<int64_t> release() {
        std::vector<int64_t> out = std::move(stored_);
        clear();
        out.clear();
        return out;
    }
    void push_back(int64_t value) { stored_.push_back(value - delta_); }

    // Adds d to every entry from index on.
    void add_from(int64_t index, int64_t d) {
        move_boundary(index);
        delta_ += d;
    }

    // Puts the values in place of the entries from .. to, moving the later entries once.
    void replace(int64_t from, int64_t to, std::span<const int64_t> values) {
        const int64_t count = (int64_t)values.size(), old = to - from;
        int64_t bias = 0;
        if (from_ >= to) {
            from_ += count - old;
        } else {
            from_ = std::min(from_, from);
            bias = delta_;
        }
        if (count > old)
            stored_.insert(stored_.begin() + to, (size_t)(count - old), 0);
        else if (count < old)
            stored_.erase(stored_.begin() + from + count, stored_.begin() + to);
        for (int64_t i = 0; i < count; i++) stored_[(size_t)(from + i)] = values[(size_t)i] - bias;
    }

    // The entries from .. to as they are, for reading them in bulk.
    std::span<const int64_t> exact(int64_t from, int64_t to) {
        if (from_ < to && delta_ != 0) move_boundary(to);
        return {stored_.data() + from, (size_t)(to - from)};
    }

    // The first index in lo .. hi whose entry is greater than the value; hi when none is.
    int64_t upper_bound(int64_t lo, int64_t hi, int64_t value) const {
        while (lo < hi) {
            const int64_t mid = lo + (hi - lo) / 2;
            if ((*this)[(size_t)mid] <= value)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    }

    // Every entry, for comparing with an array made from scratch.
    std::vector<int64_t> values() const {
        std::vector<int64_t> out(stored_);
        for (size_t i = (size_t)from_; i < out.size(); i++) out[i] += delta_;
        return out;
    }

  private:
    void move_boundary(int64_t index) {
        if (delta_ != 0) {
            for (int64_t i = from_; i < index; i++) stored_[(size_t)i] += delta_;
            for (int64_t i = index; i < from_; i++) stored_[(size_t)i] -= delta_;
        }
        from_ = index;
    }

    std::vector<int64_t> stored_;
    int64_t from_ = 0;   // the entries from here on still lack delta_
    int64_t delta_ = 0;  // 0 ≤ from_ ≤ size
};

}  // namespace vornel
