// The shared working pieces of the diagram's layout and routing: bounds-checked array views into
// the thread's arena, the one stable sort every ordering goes through, compact per-key lists,
// and the small searches and keys the layout and routing read sorted arrays with.
//
// Everything here works on plain records in base's per-thread arena (base/arena.h). Callers take
// a mark before a piece of work and set the arena back after it; the sort gives its own scratch
// back before it returns, so sorting inside the layout's loops never piles up storage. UI thread
// (or whichever thread owns the arena); nothing is kept between calls.
//
// Sections:
//   views and arrays     view_t, new_array, copy_array
//   records              keyed_t, box_size_t, lists_t
//   stable_sort          runs of 8 sorted by insertion, then left-first bottom-up merges
//   make_lists           a counting sort of values into per-key lists; list_of
//   helpers              floor_div, name_before, root_of, the binary searches and keys
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <type_traits>

#include "base/arena.h"
#include "base/fatal.h"

namespace vornel {

// ---------------------------------------------------------------------------------------------
// Views and arrays
// ---------------------------------------------------------------------------------------------

[[noreturn]] void layout_index_failure();

// A count and the first of count contiguous records. Indexing is checked: an index outside the
// array is a programmer error and stops the program.
template <typename T>
struct view_t {
    int64_t count = 0;
    T* data = nullptr;

    view_t() = default;
    view_t(int64_t n, T* first) : count(n), data(first) {}
    // Spans and views convert both ways, so code written against std::span meets these arrays.
    template <typename U>
    requires std::is_convertible_v<U (*)[], T (*)[]> view_t(std::span<U> s)
        : count(int64_t(s.size())), data(s.data()) {}
    operator std::span<T>() const { return {data, size_t(count)}; }

    T& operator[](int64_t i) const {
        if (uint64_t(i) >= uint64_t(count)) layout_index_failure();
        return data[i];
    }
    T* begin() const { return data; }
    T* end() const { return data + count; }
    bool empty() const { return count == 0; }
    // Elements [from, from + n).
    view_t part(int64_t from, int64_t n) const {
        if (from < 0 || n < 0 || from > count || n > count - from) layout_index_failure();
        return {n, data + from};
    }
    operator view_t<const T>() const requires(!std::is_const_v<T>) { return {count, data}; }
};

// n value-initialised records in the thread's arena (their defaults: -1 index fields and so on).
template <typename T>
view_t<T> new_array(int64_t n) {
    if (n < 0) layout_index_failure();
    std::span<T> s = base::arena_new_array<T>(base::frame_arena(), size_t(n));
    return {n, s.data()};
}

// n records in the thread's arena, left uninitialised: for scratch that is written before read.
template <typename T>
view_t<T> new_raw_array(int64_t n) {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "the arena holds plain records only");
    if (n < 0) layout_index_failure();
    if (n == 0) return {};
    void* at = base::arena_alloc(base::frame_arena(), size_t(n) * sizeof(T), alignof(T) < 16 ? alignof(T) : 16);
    return {n, static_cast<T*>(at)};
}

// A copy of items in the thread's arena.
template <typename T>
view_t<std::remove_const_t<T>> copy_array(view_t<T> items) {
    view_t<std::remove_const_t<T>> out = new_raw_array<std::remove_const_t<T>>(items.count);
    if (items.count > 0) std::memcpy(out.data, items.data, size_t(items.count) * sizeof(T));
    return out;
}

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

// A key and the thing it stands for (as a rule an index). Sorted by key, ascending.
struct keyed_t {
    int64_t key = 0;
    int64_t item = -1;
};

inline bool keyed_before(const keyed_t& a, const keyed_t& b) {
    return a.key < b.key;
}

inline bool s64_before(int64_t a, int64_t b) {
    return a < b;
}

// The size of one box as the layout sees it, whole diagram units.
struct box_size_t {
    int64_t width = 0;
    int64_t height = 0;
};

// Items grouped by a key 0 .. n-1: the list of key j is items[offsets[j] .. offsets[j+1]), in
// the order the items were given.
template <typename T>
struct lists_t {
    view_t<int64_t> offsets;  // n + 1 entries, offsets[0] = 0, offsets[n] = items.count
    view_t<T> items;
};

// ---------------------------------------------------------------------------------------------
// stable_sort
// ---------------------------------------------------------------------------------------------

// Reorders items so that no element stands after one it is before; equal elements keep their
// input order. before(a, b) must be a strict order. Runs of 8 are sorted by insertion, then
// merged bottom-up, the left run's element first on ties. Up to 8 elements allocate nothing;
// more take one scratch array from the arena, given back before returning.
template <typename T, typename Before>
void stable_sort(view_t<T> items, Before before) {
    static_assert(std::is_trivially_copyable_v<T>, "sorted records are moved whole, by value");
    const int64_t n = items.count;
    if (n < 1) return;
    T* a = items.data;
    for (int64_t run = 0; run < n; run += 8) {
        int64_t run_end = run + 8 < n ? run + 8 : n;
        for (int64_t i = run + 1; i < run_end; ++i) {
            T x = a[i];
            int64_t j = i;
            while (j > run && before(x, a[j - 1])) {
                a[j] = a[j - 1];
                --j;
            }
            a[j] = x;
        }
    }
    if (n <= 8) return;
    base::arena_t& arena = base::frame_arena();
    base::arena_scope_t scope(arena);
    T* source = a;
    T* dest = new_raw_array<T>(n).data;
    for (int64_t w = 8; w < n; w *= 2) {
        for (int64_t lo = 0; lo < n; lo += 2 * w) {
            int64_t mid = lo + w < n ? lo + w : n;
            int64_t hi = lo + 2 * w < n ? lo + 2 * w : n;
            int64_t l = lo, r = mid, o = lo;
            while (l < mid && r < hi) {
                if (before(source[r], source[l]))
                    dest[o++] = source[r++];
                else
                    dest[o++] = source[l++];
            }
            while (l < mid) dest[o++] = source[l++];
            while (r < hi) dest[o++] = source[r++];
        }
        T* t = source;
        source = dest;
        dest = t;
    }
    if (source != a) std::memcpy(static_cast<void*>(a), source, size_t(n) * sizeof(T));
}

template <typename T, typename Before>
void stable_sort(std::span<T> items, Before before) {
    stable_sort(view_t<T>(items), before);
}

// ---------------------------------------------------------------------------------------------
// make_lists
// ---------------------------------------------------------------------------------------------

// Groups values by their keys (key i belongs to value i, every key in 0 .. n-1) into compact
// lists in the arena: a counting sort, each list keeping its values' input order.
template <typename T>
lists_t<std::remove_const_t<T>> make_lists(int64_t n, view_t<const int64_t> keys, view_t<T> values) {
    using V = std::remove_const_t<T>;
    if (n < 0 || values.count < keys.count) layout_index_failure();
    lists_t<V> lists;
    lists.offsets = new_array<int64_t>(n + 1);
    lists.items = new_raw_array<V>(keys.count);
    for (int64_t i = 0; i < keys.count; ++i) {
        int64_t k = keys[i];
        if (k < 0 || k >= n) layout_index_failure();
        lists.offsets[k + 1] += 1;
    }
    for (int64_t i = 0; i < n; ++i) lists.offsets[i + 1] += lists.offsets[i];
    base::arena_scope_t scope(base::frame_arena());
    view_t<int64_t> cursor = copy_array(lists.offsets.part(0, n));
    for (int64_t i = 0; i < keys.count; ++i) {
        int64_t k = keys[i];
        lists.items[cursor[k]] = values[i];
        cursor[k] += 1;
    }
    return lists;
}

template <typename T>
lists_t<std::remove_const_t<T>> make_lists(int64_t n, std::span<const int64_t> keys, std::span<T> values) {
    return make_lists(n, view_t<const int64_t>(keys), view_t<T>(values));
}

// The list of key j.
template <typename T>
view_t<T> list_of(const lists_t<T>& lists, int64_t j) {
    if (j < 0 || j + 1 >= lists.offsets.count) layout_index_failure();
    int64_t from = lists.offsets[j];
    return lists.items.part(from, lists.offsets[j + 1] - from);
}

// ---------------------------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------------------------

// Whole-number division rounding down, negative values too (b > 0).
inline int64_t floor_div(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Names compare byte for byte as unsigned values; a proper prefix comes first.
inline bool name_before(std::string_view a, std::string_view b) {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}

// The root of x's set: parents are followed until an element that is its own parent.
inline int64_t root_of(view_t<const int64_t> parents, int64_t x) {
    while (parents[x] != x) x = parents[x];
    return x;
}

// Over values sorted descending: the first index whose value is <= a; the last index when every
// value is larger; 0 for no values.
inline int64_t first_at_most(view_t<const int64_t> values, int64_t a) {
    int64_t lo = 0, hi = values.count - 1;
    while (lo < hi) {
        int64_t mid = floor_div(lo + hi, 2);
        if (a < values[mid])
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// Over values sorted ascending: the first index whose value is >= a; the last index when every
// value is smaller; 0 for no values.
inline int64_t index_at_least(view_t<const int64_t> values, int64_t a) {
    int64_t lo = 0, hi = values.count - 1;
    while (lo < hi) {
        int64_t mid = floor_div(lo + hi, 2);
        if (values[mid] < a)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// Over records sorted ascending by key(record): the first index whose key is >= a, count when none.
template <typename T, typename Key>
int64_t lower_bound_by(view_t<T> values, int64_t a, Key key) {
    int64_t lo = 0, hi = values.count;
    while (lo < hi) {
        int64_t mid = lo + (hi - lo) / 2;
        if (key(values[mid]) < a)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

inline int64_t lower_bound(view_t<const int64_t> values, int64_t a) {
    return lower_bound_by(values, a, [](int64_t v) { return v; });
}

// Over values sorted ascending: the first index whose value is > a, count when none.
inline int64_t upper_bound(view_t<const int64_t> values, int64_t a) {
    int64_t lo = 0, hi = values.count;
    while (lo < hi) {
        int64_t mid = lo + (hi - lo) / 2;
        if (a < values[mid])
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

// Where an edge end attaches in a column: its node's position, then the part within the node.
template <typename End>
int64_t attach_key(view_t<const int64_t> position, const End& e) {
    return position[e.node] * 4096 + e.part;
}

// Numbers the nodes of one column top to bottom into position: adjacent lane nodes (numbers
// >= table_count) of one lane share a number.
inline void number_column(view_t<const int64_t> order, view_t<const int64_t> column_starts, int64_t table_count,
                          view_t<const int64_t> node_lane, int64_t column, view_t<int64_t> position) {
    int64_t p = -1;
    for (int64_t i = column_starts[column]; i < column_starts[column + 1]; ++i) {
        int64_t node = order[i];
        bool same_lane = i > column_starts[column] && node >= table_count && order[i - 1] >= table_count &&
                         node_lane[node] == node_lane[order[i - 1]];
        if (!same_lane) ++p;
        position[node] = p;
    }
}

// A key that orders y values per owner, owners never meeting while |y| < 2^31.
inline int64_t level_key(int64_t owner, int64_t y) {
    return owner * (int64_t(1) << 32) + y + (int64_t(1) << 31);
}

// The number of values strictly between lo and hi.
inline int64_t count_between(view_t<const int64_t> values, int64_t lo, int64_t hi) {
    int64_t n = 0;
    for (int64_t v : values) n += (lo < v && v < hi) ? 1 : 0;
    return n;
}

// A free cell (0) takes the owner; a cell of another owner becomes shared (-1).
inline void mark_owner(view_t<int32_t> cells, int64_t cell, int32_t owner) {
    int32_t& c = cells[cell];
    if (c == 0)
        c = owner;
    else if (c != owner)
        c = -1;
}

}  // namespace vornel
