// Views of test vectors for the layout's array interfaces, and a fixture that sets the frame
// arena back after every test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "panes/diagram/records.h"
#include "panes/diagram_layout/sort.h"

namespace layout_test {

template <typename T>
vornel::view_t<T> view(std::vector<T>& v) {
    return {int64_t(v.size()), v.data()};
}

template <typename T>
vornel::view_t<const T> view(const std::vector<T>& v) {
    return {int64_t(v.size()), v.data()};
}

inline vornel::table_link_t link(int64_t from, int64_t to, int64_t from_y = 59, int64_t to_y = 59) {
    return {from, to, from_y, to_y};
}

// Boxes 200 wide of the given heights.
inline std::vector<vornel::box_size_t> boxes_of(const std::vector<int64_t>& heights) {
    std::vector<vornel::box_size_t> boxes;
    for (int64_t h : heights) boxes.push_back({200, h});
    return boxes;
}

struct ArenaTest : ::testing::Test {
    base::arena_scope_t scope{base::frame_arena()};
};

}  // namespace layout_test
