// A build of 200 scroll areas, each with its bars, allocates nothing once the build's arrays and
// the bars' widget memory have grown (three warm-up builds).
#include <gtest/gtest.h>

#include <array>

#include "kit_frames.h"
#include "support/counting_new.h"
#include "vuzar/widgets/scroll.h"

using namespace vuzar;

namespace scroll_alloc_test {

TEST(ScrollAlloc, TwoHundredAreasAllocateNothingAfterWarmUp) {
    kit_test::kit_frames_t k;
    static std::array<scroll_t, 200> areas;  // stable storage, as the owners keep them
    k.body = [&] {
        for (size_t i = 0; i < areas.size(); ++i) {
            scroll_decl_t decl;
            decl.width = boxel_fixed(100);
            decl.height = boxel_fixed(20);
            decl.horizontal = i % 2 == 0;
            decl.list_scrollbar = i % 2 == 1;
            scroll_begin(k.ui, id_mix(p_id("area"), static_cast<int64_t>(i)), areas[i], decl);
            boxel_box_config_t content;
            content.width = boxel_fixed(150);
            content.height = boxel_fixed(60);
            boxel_box_begin(k.ui.layout, id_mix(p_id("content"), static_cast<int64_t>(i)), content);
            boxel_box_end(k.ui.layout);
            scroll_end(k.ui);
        }
    };
    for (int warm = 0; warm < 3; ++warm) k.build();
    counting_new::allocations = 0;
    counting_new::counting = true;
    k.build();
    counting_new::counting = false;
    EXPECT_EQ(counting_new::allocations.load(), 0);
    EXPECT_EQ(k.ui.scroll_areas.size(), areas.size());
}

}  // namespace
