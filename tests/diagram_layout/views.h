// Views of test vectors for the layout's array interfaces, and a fixture that sets the frame
// arena back after every test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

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

struct ArenaTest : ::testing::Test {
    base::arena_scope_t scope{base::frame_arena()};
};

}  // namespace layout_test
