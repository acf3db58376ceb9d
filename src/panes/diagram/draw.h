// Drawing one frame of a tab's diagram on its canvas: the background with the snapping dots,
// the arrows and their shared pieces, and every table box with its header, rows, key symbols, footer lines,
// change marks and hover highlights. Reads the diagram state; changes nothing. UI thread only,
// while the frame is drawn.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "panes/diagram/state.h"
#include "vuzar/boxel/ids.h"
#include "vuzar/draw/frame_key.h"
#include "vuzar/text/text_types.h"
#include "vuzar/theme/color.h"
#include "zevod/schema.h"

namespace vuzar {
struct ui_t;
}

namespace vornel {

struct tab_t;

// The canvas's record for one frame (in the frame's temporary storage).
struct diagram_draw_t {
    const tab_t* tab = nullptr;
    const zevod::schema_t* schema = nullptr;
    int64_t version = 0;
    const zevod::schema_t* saved = nullptr;
};

// The canvas's draw operation.
void draw_diagram(vuzar::ui_t& ui, vuzar::id_t id, vuzar::rect_t rect, void* data);
// The canvas's frame key: everything the drawing reads besides the rect, scale, theme and fonts.
bool diagram_key(vuzar::ui_t& ui, vuzar::id_t id, void* data, vuzar::key_bytes_t& key);

void draw_diagram_dots(const diagram_state_t& state, vuzar::rect_t rect, float u);
void draw_diagram_table(vuzar::ui_t& ui, vuzar::id_t id, const diagram_state_t& state, const zevod::schema_t& schema,
                        const zevod::schema_t& saved, const diagram_box_t& box, int64_t box_index, bool filled,
                        float u);
// One run over the whole text with the strike flag and no colour of its own.
std::vector<vuzar::text_run_t> struck(std::string_view text);
// Key symbol `shape` (0..9; others draw nothing) centred on (x, y) pixels, lengths times size.
void draw_key_symbol(int64_t shape, float x, float y, float size, vuzar::color_t color);

}  // namespace vornel
