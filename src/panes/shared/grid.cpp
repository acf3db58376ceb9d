// The results grid's build, drawing and frame key; see grid.h. Input and commands are in
// grid_input.cpp.
//
// Drawing order (later over earlier): the visible rows' cells, the header band at the top of the
// visible rectangle, the row-number gutter at its left, then the corner over both. Every fill is
// a solid rectangle snapped to whole pixels.
#include "panes/shared/grid.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <new>

#include "app/colors.h"
#include "app/queries.h"
#include "base/arena.h"
#include "panes/shared/grid_draw.h"
#include "panes/shared/results.h"
#include "panes/shared/theme.h"
#include "vuzar/draw/draw_list.h"
#include "vuzar/draw/frame_key.h"
#include "vuzar/draw/shapes.h"
#include "vuzar/input/input.h"
#include "vuzar/text/draw_text.h"
#include "vuzar/text/font.h"
#include "vuzar/theme/theme.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/pictures.h"
#include "vuzar/widgets/right_click.h"
#include "vuzar/widgets/scroll.h"
#include "vuzar/widgets/widget.h"
#include "zevod/result.h"

namespace vornel {

const std::string_view GRID_MENU_ROWS[10] = {
    "grid.copy", "grid.copy-headers", "grid.copy-csv",      "grid.copy-insert",
    "-",         "grid.select-row",   "grid.select-column", "grid.select-all",
    "-",         "grid.open-row",
};

vuzar::id_t p_grid_menu_id() {
    static const vuzar::id_t id = vuzar::p_id("grid/menu");
    return id;
}

grid_draw_counts_t grid_draw_counts;

namespace {

struct grid_fonts_t {
    vuzar::font_t* header;
    vuzar::font_t* type;
    vuzar::font_t* cell;
    vuzar::font_t* number;
};
grid_fonts_t grid_fonts() {
    return {app_font(12, vuzar::FONT_SEMIBOLD), code_font(10.5f, 0), code_font(12.5f, 0), code_font(11, 0)};
}

float measure(vuzar::font_t* font, std::string_view text) {
    return text.empty() ? 0 : vuzar::font_measure(font, text, 0, 0);
}

float draw_text(vuzar::font_t* font, std::string_view text, float x, float y, vuzar::color_t ink) {
    grid_draw_counts.texts++;
    return vuzar::draw_text_at(font, text, x, y, ink, 0, 0, {}, 0, 0, {});
}

std::string_view cell_text(const zevod::result_t& r, int64_t row, int64_t column, bool& is_null) {
    const zevod::cell_value_t cell = zevod::read_result_cell(r, row, column);
    is_null = cell.is_null;
    return cell.text;
}

// The frame's record for draw_grid and the key.
struct grid_draw_t {
    query_result_t* result;
    query_session_t* session;
    vuzar::scroll_t* scroll;
};

bool grid_key(vuzar::ui_t& ui, vuzar::id_t id, void* data, vuzar::key_bytes_t& key);

}  // namespace

// ---- Geometry --------------------------------------------------------------------------------

grid_view_t p_grid_view(const query_result_t& result, vuzar::rect_t canvas, vuzar::rect_t visible, float s) {
    grid_view_t v;
    v.canvas = canvas;
    v.visible = visible;
    v.s = s;
    v.rows = static_cast<int64_t>(result.visible_rows.size());
    v.width = GRID_GUTTER_WIDTH * s;
    for (float w : result.column_widths) v.width += w;
    v.first_row = std::max<int64_t>(
        0, static_cast<int64_t>((visible.y - canvas.y - GRID_HEADER_HEIGHT * s) / (GRID_ROW_HEIGHT * s)));
    v.last_row = std::min<int64_t>(
        v.rows - 1,
        static_cast<int64_t>((visible.y + visible.h - canvas.y - GRID_HEADER_HEIGHT * s) / (GRID_ROW_HEIGHT * s)) + 1);
    // The columns whose span meets the visible rectangle horizontally.
    float x = canvas.x + GRID_GUTTER_WIDTH * s;
    v.first_column = -1;
    v.last_column = -2;
    for (size_t c = 0; c < result.column_widths.size(); c++) {
        const float w = result.column_widths[c];
        if (x > visible.x + visible.w) break;
        if (x + w >= visible.x) {
            if (v.first_column < 0) {
                v.first_column = static_cast<int64_t>(c);
                v.first_column_x = x;
            }
            v.last_column = static_cast<int64_t>(c);
        }
        x += w;
    }
    return v;
}

grid_hover_t p_grid_hover(const vuzar::ui_t& ui, vuzar::id_t id, const query_result_t& result, const grid_view_t& v) {
    grid_hover_t hover;
    if (!vuzar::p_hovered(ui, id)) return hover;
    const float s = v.s;
    const float left = std::max(v.canvas.x, v.visible.x);
    const float right = std::min(v.canvas.x + v.width, v.visible.x + v.visible.w);
    const float header_bottom = v.visible.y + GRID_HEADER_HEIGHT * s;
    for (int64_t i = v.first_row; i <= v.last_row; i++) {
        const float y = v.canvas.y + GRID_HEADER_HEIGHT * s + GRID_ROW_HEIGHT * s * static_cast<float>(i);
        const float top = std::max(y, header_bottom);
        const float bottom = std::min(y + GRID_ROW_HEIGHT * s, v.visible.y + v.visible.h);
        if (vuzar::p_hovered_in(ui, id, {left, top, right - left, bottom - top})) {
            hover.row = i;
            break;
        }
    }
    float x = v.first_column_x;
    for (int64_t c = v.first_column; c >= 0 && c <= v.last_column; c++) {
        const float w = result.column_widths[static_cast<size_t>(c)];
        if (vuzar::p_hovered_in(ui, id, {x, v.visible.y, w, GRID_HEADER_HEIGHT * s})) {
            hover.header_column = c;
            break;
        }
        x += w;
    }
    return hover;
}

// ---- Build -----------------------------------------------------------------------------------

void build_grid(vuzar::ui_t& ui, std::string_view grid_id, query_result_t& result, query_session_t& session) {
    // Drawing needs a width per column; the early return makes this free on every other frame.
    measure_result_columns(result);
    const float s = vuzar::ui_scale();
    float width = GRID_GUTTER_WIDTH * s;
    for (float w : result.column_widths) width += w;
    const float height = GRID_HEADER_HEIGHT * s + GRID_ROW_HEIGHT * s * static_cast<float>(result.visible_rows.size());

    vuzar::scroll_decl_t area;
    area.width = vuzar::boxel_grow();
    area.height = vuzar::boxel_grow();
    area.horizontal = true;
    area.vertical = true;
    const vuzar::id_t id = vuzar::p_id(grid_id);
    vuzar::scroll_begin(ui, vuzar::id_mix(id, 1), result.scroll, area);

    void* at = base::arena_alloc(base::frame_arena(), sizeof(grid_draw_t), alignof(grid_draw_t));
    auto* record = new (at) grid_draw_t{&result, &session, &result.scroll};
    vuzar::canvas_decl_t decl;
    decl.width = vuzar::boxel_fixed(width);
    decl.height = vuzar::boxel_fixed(height);
    decl.key = grid_key;
    vuzar::canvas_begin(ui, id, draw_grid, record, decl);
    vuzar::mouse_box_options_t mouse;
    mouse.buttons = vuzar::BUTTON_LEFT | vuzar::BUTTON_RIGHT;
    mouse.focusable = true;
    mouse.script_name = "grid";
    // The layer being built: while the grid's menu is open the top layer is the menu's, and a
    // command picked from it runs after the menu closed, when it must find the grid focused.
    vuzar::build_control(ui, vuzar::mouse_box_control(id, ui.layer, mouse));
    vuzar::canvas_end(ui);
    vuzar::scroll_end(ui);

    const vuzar::id_t menu = p_grid_menu_id();
    if (vuzar::p_menu_open(ui, menu)) {
        vuzar::right_click_options_t options;
        options.min_width = static_cast<int32_t>(GRID_MENU_WIDTH);
        const std::vector<std::string_view> rows = grid_menu_rows(ui);
        vuzar::right_click_menu(ui, menu, rows, options);
    }
}

// ---- Drawing ---------------------------------------------------------------------------------

void draw_grid(vuzar::ui_t& ui, vuzar::id_t id, vuzar::rect_t rect, void* data) {
    const grid_draw_t& record = *static_cast<const grid_draw_t*>(data);
    const query_result_t& result = *record.result;
    const query_session_t& session = *record.session;
    const zevod::result_t& r = result.result;
    if (result.column_widths.size() != r.columns.size()) return;
    const float s = vuzar::ui_scale();
    const vuzar::rect_t V = record.scroll->rect;
    const grid_view_t v = p_grid_view(result, rect, V, s);
    const vuzar::theme_colors_t& colors = vuzar::frame_colors();
    const vornel_colors_t& app = vornel_colors();
    const grid_fonts_t fonts = grid_fonts();
    const float header = GRID_HEADER_HEIGHT * s, row_h = GRID_ROW_HEIGHT * s, gutter = GRID_GUTTER_WIDTH * s;
    const float inset = GRID_CELL_INSET * s, line = 1 * s;
    const grid_hover_t hover = p_grid_hover(ui, id, result, v);

    // 1. The selected rectangle.
    const selected_cells_t sel = selected_cells(session, result);
    const bool whole_rows = sel.ok && sel.first_column == 0 && sel.last_column == (int64_t)r.columns.size() - 1;

    // 2-3. The rows in view, and in them the columns in view.
    for (int64_t i = v.first_row; i <= v.last_row; i++) {
        const float y = rect.y + header + row_h * static_cast<float>(i);
        if (hover.row == i) vuzar::draw_rect({rect.x, y, v.width, row_h}, app.row_hover);
        const int64_t row = result.visible_rows[static_cast<size_t>(i)];
        float x = v.first_column_x;
        for (int64_t c = v.first_column; c >= 0 && c <= v.last_column; c++) {
            const float w = result.column_widths[static_cast<size_t>(c)];
            if (sel.ok && i >= sel.first_row && i <= sel.last_row && c >= sel.first_column && c <= sel.last_column)
                vuzar::draw_rect({x, y, w, row_h}, colors.text_selection);
            bool is_null = false;
            const std::string_view text = cell_text(r, row, c, is_null);
            if (is_null || !text.empty()) {
                grid_draw_counts.texts++;
                const bool number = r.columns[static_cast<size_t>(c)].value_kind == zevod::value_kind_t::NUMBER;
                vuzar::draw_text_in_rect(fonts.cell, is_null ? "NULL" : text, {x + inset, y, w - 2 * inset, row_h},
                                         is_null ? colors.text_hint : colors.text, vuzar::text_overflow_t::ELLIPSIS,
                                         number ? vuzar::text_align_t::RIGHT : vuzar::text_align_t::LEFT, 0, {}, 0, {});
            }
            vuzar::draw_rect({x + w - line, y, line, row_h}, colors.divider);
            if (i == session.cursor_row && c == session.cursor_column)
                vuzar::draw_rect_border({x + line, y + line, w - 2 * line, row_h - 2 * line}, colors.accent, 1.5f * s);
            x += w;
        }
        vuzar::draw_rect({rect.x, y + row_h - line, v.width, line}, colors.divider);
    }

    // 4-6. The header band, fixed at the top of the visible rectangle.
    const float band = std::max(v.width, V.x + V.w - rect.x);
    vuzar::draw_rect({rect.x, V.y, band, header}, colors.panel_bg);
    float x = v.first_column_x;
    for (int64_t c = v.first_column; c >= 0 && c <= v.last_column; c++) {
        const zevod::result_column_t& column = r.columns[static_cast<size_t>(c)];
        const float w = result.column_widths[static_cast<size_t>(c)];
        if (hover.header_column == c) vuzar::draw_rect({x, V.y, w, header}, colors.section_bg);
        std::string_view arrow;
        if (result.sort_column == c) arrow = result.sort_descending ? "↓" : "↑";
        const float name_w = measure(fonts.header, column.name), type_w = measure(fonts.type, column.type_name);
        const float arrow_w = arrow.empty() ? 0 : measure(fonts.header, arrow) + 6 * s;
        const float group = 6 * s + name_w + type_w + arrow_w;
        const bool number = column.value_kind == zevod::value_kind_t::NUMBER;
        const float name_x = group <= w - 2 * inset && number ? x + w - inset - group : x + inset;
        vuzar::push_clip({x, V.y, w - line, header}, true);
        const float centre = V.y + header / 2;
        draw_text(fonts.header, column.name, name_x, std::floor(centre - fonts.header->line_height / 2),
                  app.column_name);
        const float type_x = name_x + name_w + 6 * s;
        draw_text(fonts.type, column.type_name, type_x, std::floor(centre - fonts.type->line_height / 2),
                  app.type_name);
        if (!arrow.empty())
            draw_text(fonts.header, arrow, type_x + type_w + 6 * s, std::floor(centre - fonts.header->line_height / 2),
                      colors.accent);
        vuzar::pop_clip();
        vuzar::draw_rect({x + w - line, V.y, line, header}, colors.divider);
        x += w;
    }
    vuzar::draw_rect({rect.x, V.y + header - line, band, line}, colors.divider);

    // 7-9. The row-number gutter, fixed at the left of the visible rectangle.
    vuzar::draw_rect({V.x, V.y + header, gutter, V.h - header}, app.canvas);
    char digits[24];
    for (int64_t i = v.first_row; i <= v.last_row; i++) {
        const float y = rect.y + header + row_h * static_cast<float>(i);
        if (whole_rows && i >= sel.first_row && i <= sel.last_row)
            vuzar::draw_rect({V.x, y, gutter, row_h}, colors.text_selection);
        const auto end = std::to_chars(digits, digits + sizeof digits, i + 1).ptr;
        const std::string_view number(digits, static_cast<size_t>(end - digits));
        draw_text(fonts.number, number, V.x + gutter - 10 * s - measure(fonts.number, number),
                  std::floor(y + row_h / 2 - fonts.number->line_height / 2), colors.text_hint);
        vuzar::draw_rect({V.x, y + row_h - line, gutter, line}, colors.divider);
    }
    vuzar::draw_rect({V.x + gutter - line, V.y, line, V.h}, colors.divider);

    // 10. The corner over the header and the gutter.
    vuzar::draw_rect({V.x, V.y, gutter, header}, colors.panel_bg);
    draw_text(fonts.number, "#", V.x + gutter - 10 * s - measure(fonts.number, "#"),
              std::floor(V.y + header / 2 - fonts.number->line_height / 2), colors.text_hint);
    vuzar::draw_rect({V.x + gutter - line, V.y, line, header}, colors.divider);
    vuzar::draw_rect({V.x, V.y + header - line, gutter, line}, colors.divider);
}

// ---- The frame key ---------------------------------------------------------------------------

namespace {

// Everything draw_grid reads besides the canvas rect and the frame's scale, theme and fonts:
// which result (its arrangement's version) and how many rows, the cell bytes (an edit adds to them), the visible rows
// in view, widths, sort, selection, the visible rectangle, and the hovered row and header cell.
bool grid_key(vuzar::ui_t& ui, vuzar::id_t id, void* data, vuzar::key_bytes_t& key) {
    const grid_draw_t& record = *static_cast<const grid_draw_t*>(data);
    const query_result_t& result = *record.result;
    const query_session_t& session = *record.session;
    const vuzar::boxel_box_t* box = vuzar::boxel_p_box(ui.layout, id);
    if (box == nullptr) return false;
    const vuzar::rect_t rect = vuzar::p_box_rect(*box);
    const vuzar::rect_t V = record.scroll->rect;
    const grid_view_t v = p_grid_view(result, rect, V, vuzar::ui_scale());
    vuzar::key_put(key, result.view_version);
    vuzar::key_put(key, result.result.row_count);
    vuzar::key_put(key, static_cast<int64_t>(result.result.cell_bytes.count));
    vuzar::key_put(key, v.rows);
    vuzar::key_put(key, V);
    vuzar::key_put(key, rect);
    vuzar::key_put(key, v.first_row);
    vuzar::key_put(key, v.last_row);
    // The rows in view, by the result rows they show.
    for (int64_t i = v.first_row; i <= v.last_row; i++)
        vuzar::key_put(key, result.visible_rows[static_cast<size_t>(i)]);
    vuzar::key_put(key, static_cast<int64_t>(result.column_widths.size()));
    for (float w : result.column_widths) vuzar::key_put(key, w);
    vuzar::key_put(key, result.column_scale);
    vuzar::key_put(key, result.sort_column);
    vuzar::key_put(key, result.sort_descending);
    vuzar::key_put(key, session.anchor_row);
    vuzar::key_put(key, session.anchor_column);
    vuzar::key_put(key, session.cursor_row);
    vuzar::key_put(key, session.cursor_column);
    const grid_hover_t hover = p_grid_hover(ui, id, result, v);
    vuzar::key_put(key, hover.row);
    vuzar::key_put(key, hover.header_column);
    return true;
}

}  // namespace

}  // namespace vornel
