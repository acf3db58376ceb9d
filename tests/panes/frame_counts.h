// The frame drawing's counts that the panes' frame-key tests compare before and after a frame:
// frames the key skipped, draw walks and submits.
#pragma once

#include <cstdint>

#include "vuzar/draw/frame_draw.h"

namespace pane_test {

struct counts_t {
    uint64_t skips, walks, submits;
};
inline counts_t counts() {
    const vuzar::frame_draw_counts_t& c = vuzar::frame_draw_counts();
    return {c.key_skips, c.walks, c.submits};
}

}  // namespace pane_test
