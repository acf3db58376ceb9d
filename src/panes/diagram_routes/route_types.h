// Working records shared by the arrow routing: box rectangles in whole units and a list that
// grows inside the thread's arena. Like every working array of the routing they live in base's
// per-thread arena and go away when the routing call sets the arena back to its mark.
#pragma once

#include <cstdint>
#include <cstring>

#include "panes/diagram_layout/sort.h"

namespace vornel {

// A box in whole diagram units: x, y its top-left corner (y grows downwards), w, h its size.
struct box_rect_t {
    int64_t x = 0;
    int64_t y = 0;
    int64_t w = 0;
    int64_t h = 0;
};

// A list in the thread's arena that doubles its storage when full. The old storage stays in the
// arena until the caller's mark is set back, so a list that grows costs at most twice its size.
template <typename T>
struct arena_list_t {
    view_t<T> store;
    int64_t count = 0;

    void push(const T& item) {
        if (count == store.count) {
            view_t<T> bigger = new_raw_array<T>(store.count < 8 ? 16 : store.count * 2);
            if (count > 0) std::memcpy(static_cast<void*>(bigger.data), store.data, size_t(count) * sizeof(T));
            store = bigger;
        }
        store.data[count++] = item;
    }
    T& operator[](int64_t i) const {
        if (uint64_t(i) >= uint64_t(count)) layout_index_failure();
        return store.data[i];
    }
    view_t<T> view() const { return {count, store.data}; }
    void clear() { count = 0; }
    // Room for n items without growing (a list whose size is known before it fills).
    void reserve(int64_t n) {
        if (n <= store.count) return;
        view_t<T> bigger = new_raw_array<T>(n);
        if (count > 0) std::memcpy(static_cast<void*>(bigger.data), store.data, size_t(count) * sizeof(T));
        store = bigger;
    }
    // Inserts item before position at, moving the later items up by one.
    void insert(int64_t at, const T& item) {
        if (at < 0 || at > count) layout_index_failure();
        push(item);
        for (int64_t i = count - 1; i > at; --i) store.data[i] = store.data[i - 1];
        store.data[at] = item;
    }
    T& back() const { return (*this)[count - 1]; }
    void pop() {
        if (count == 0) layout_index_failure();
        --count;
    }
};

}  // namespace vornel
