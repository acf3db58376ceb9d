// A steady UI allocates nothing per frame on the widgets' side: after a few warm-up frames,
// building the same 10,000 widgets (1,000 of them keeping memory, some with controls), filling
// their seen state and making their part of the frame key makes no heap allocation. This
// program replaces the global operator new and delete to count them, so it stands alone.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "support/counting_new.h"
#include "vuzar/draw/frame_key.h"
#include "vuzar/ui.h"

using counting_new::allocations;
using counting_new::counting;

using namespace vuzar;

namespace widgets_alloc_test {

struct kept_t {
    int64_t builds = 0;
};

widget_kind_t kind(bool keeps) {
    widget_kind_t k;
    k.name = keeps ? "keeper" : "plain";
    k.draw = [](ui_t&, widget_record_t&, rect_t) {};
    k.stays_in = stays_in_box;
    k.frame_key = frame_key_plain;
    if (keeps) k.memory_size = sizeof(kept_t);
    return k;
}
const widget_kind_t PLAIN = kind(false);
const widget_kind_t KEEPER = kind(true);

// 100 rows of 100 widgets; every tenth keeps memory and every fiftieth has a control.
void build(ui_t& ui, const std::vector<widget_config_t>& configs) {
    build_begin(ui, 1280, 800);
    boxel_box_config_t column;
    column.direction = boxel_direction_t::TOP_TO_BOTTOM;
    boxel_box_begin(ui.layout, 1, column);
    for (int64_t row = 0; row < 100; ++row) {
        id_t row_id = p_index_id(1, row, 1);
        boxel_box_begin(ui.layout, row_id, {});
        for (int64_t i = 0; i < 100; ++i) {
            id_t id = p_index_id(row_id, i, 1);
            boxel_box_config_t box;
            box.width = boxel_fixed(10);
            box.height = boxel_fixed(8);
            const widget_kind_t& k = i % 10 == 0 ? KEEPER : PLAIN;
            const widget_config_t& config = configs[static_cast<size_t>(i)];
            if (i % 50 == 1) {
                control_t control;
                control.focusable = true;
                widget_begin(ui, k, id, box, config, control);
            } else {
                void* memory = widget_begin(ui, k, id, box, config);
                if (memory != nullptr) static_cast<kept_t*>(memory)->builds += 1;
            }
            boxel_box_end(ui.layout);
        }
        boxel_box_end(ui.layout);
    }
    boxel_box_end(ui.layout);
    build_end(ui);
}

TEST(WidgetsAlloc, SteadyFramesAllocateNothing) {
    auto owned = std::make_unique<ui_t>();
    ui_t& ui = *owned;
    std::vector<widget_config_t> configs(100);
    static const text_run_t run{0, 2, {}};
    for (size_t i = 0; i < configs.size(); ++i) {
        configs[i].text = "cell";  // as a label's text
        configs[i].flags = i;
        configs[i].runs = {&run, 1};  // and a label's runs
    }
    key_bytes_t key;
    for (int frame = 0; frame < 6; ++frame) {
        counting = frame >= 3;
        allocations = 0;
        build(ui, configs);
        widgets_fill_seen(ui);
        key.clear();
        key_put(key, static_cast<int64_t>(ui.widgets.records.size()));
        for (widget_record_t& record : ui.widgets.records) ASSERT_TRUE(widget_frame_key(ui, key, record));
        counting = false;
        ASSERT_EQ(ui.widgets.records.size(), 10000u);
        if (frame >= 3) {
            EXPECT_EQ(allocations, 0) << "frame " << frame;
        }
    }
    EXPECT_EQ(ui.widgets.memory.size(), 1000u);
    ui_destroy(ui);
}

}  // namespace
