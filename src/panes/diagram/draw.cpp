// Drawing the diagram: background, dots, arrows, shared arrow pieces and table boxes.
//
//   draw_diagram ........ the canvas's draw operation, and its frame key
//   dots ................ the 30-unit snapping grid
//   tables .............. one box: shadow, body, header, rows, footer, border
//   key symbols ......... the ten shapes that tell a table's keys apart
#include "panes/diagram/draw.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/colors.h"
#include "app/settings.h"
#include "app/tabs.h"
#include "panes/diagram/draw_arrows.h"
#include "panes/shared/theme.h"
#include "vuzar/draw/draw_list.h"
#include "vuzar/draw/shapes.h"
#include "vuzar/input/input.h"
#include "vuzar/text/draw_text.h"
#include "vuzar/text/font.h"
#include "vuzar/text/text_run.h"
#include "vuzar/theme/theme.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"

namespace vornel {

namespace {

using vuzar::color_t;
using vuzar::rect_t;

color_t with_alpha(color_t c, float a) {
    c.a = a;
    return c;
}

color_t faded(color_t c, float f) {
    c.a *= f;
    return c;
}

color_t change_color(schema_change_t change) {
    const vornel_colors_t& c = vornel_colors();
    switch (change) {
        case schema_change_t::ADDED:
            return c.added;
        case schema_change_t::REMOVED:
            return c.removed;
        default:
            return c.changed;
    }
}

color_t change_tint(schema_change_t change) {
    const vornel_colors_t& c = vornel_colors();
    switch (change) {
        case schema_change_t::ADDED:
            return c.added_tint;
        case schema_change_t::REMOVED:
            return c.removed_tint;
        default:
            return c.changed_tint;
    }
}

std::string_view change_mark(schema_change_t change) {
    switch (change) {
        case schema_change_t::REMOVED:
            return "\xe2\x88\x92";  // minus sign
        case schema_change_t::ADDED:
            return "+";
        default:
            return "~";
    }
}

bool added_or_removed(schema_change_t change) {
    return change == schema_change_t::ADDED || change == schema_change_t::REMOVED;
}

void fill(rect_t r, color_t c) {
    vuzar::draw_rect(vuzar::snap_rect(r), c);
}

bool misses_area(const vuzar::rect_t& area, float top, float bottom) {
    return top > area.y + area.h || bottom < area.y;
}

// Text placed on a middle line by its top.
float text_on(vuzar::font_t* font, std::string_view text, float x, float middle, color_t ink,
              vuzar::text_runs_t runs = {}) {
    return vuzar::draw_text_at(font, text, x, middle - font->line_height / 2, ink, 0, 0, runs, 0, 0, {});
}

float width_of(vuzar::font_t* font, std::string_view text) {
    return vuzar::font_measure(font, text, 0, 0);
}

struct table_fonts_t {
    vuzar::font_t* header;
    vuzar::font_t* mark;
    vuzar::font_t* name;
    vuzar::font_t* bold_name;
    vuzar::font_t* key;
    vuzar::font_t* flags;
    vuzar::font_t* type;
};

table_fonts_t table_fonts(float zoom) {
    return {app_font(13.5f * zoom, vuzar::FONT_SEMIBOLD),
            code_font(12 * zoom, vuzar::FONT_SEMIBOLD),
            app_font(13 * zoom, 0),
            app_font(13 * zoom, vuzar::FONT_SEMIBOLD),
            code_font(9.5f * zoom, vuzar::FONT_SEMIBOLD),
            code_font(10.5f * zoom, 0),
            code_font(11.5f * zoom, 0)};
}

}  // namespace

std::vector<vuzar::text_run_t> struck(std::string_view text) {
    vuzar::text_run_t run;
    run.start = 0;
    run.count = int64_t(text.size());
    run.style.flags = vuzar::TEXT_STRIKE;
    return {run};
}

// ---- draw_diagram -----------------------------------------------------------------------------

void draw_diagram(vuzar::ui_t& ui, vuzar::id_t id, vuzar::rect_t rect, void* data) {
    const diagram_draw_t& record = *static_cast<const diagram_draw_t*>(data);
    const diagram_state_t& state = diagram_state(*record.tab);
    const vornel_colors_t& colors = vornel_colors();
    const float u = vuzar::ui_scale();
    const float s = u * state.zoom;
    fill(rect, colors.canvas);
    draw_diagram_dots(state, rect, u);
    // Plain arrows lie under the shared pieces, highlighted ones over them and over each other.
    auto highlighted = [&](size_t i) {
        const diagram_arrow_t& a = state.edges[i];
        return (state.hovered_box >= 0 && (state.hovered_box == a.from_box || state.hovered_box == a.to_box)) ||
               int64_t(i) == state.hovered_arrow;
    };
    for (size_t i = 0; i < state.edges.size(); i++)
        if (!highlighted(i)) draw_diagram_arrow(state, state.edges[i], false);
    for (const shared_arrow_segment_t& b : state.bundles) {
        float t = float(b.count) * 1.4f * s;
        float left = state.area.x + state.pan_x + std::min(b.x1, b.x2) * s;
        float top = state.area.y + state.pan_y + std::min(b.y1, b.y2) * s;
        rect_t r = b.y1 != b.y2 ? rect_t{left - t / 2, top, t, std::fabs(b.y2 - b.y1) * s}
                                : rect_t{left, top - t / 2, std::fabs(b.x2 - b.x1) * s, t};
        fill(r, b.hue != -1.0f ? key_color(b.hue) : colors.edge);
    }
    for (size_t i = 0; i < state.edges.size(); i++)
        if (highlighted(i)) draw_diagram_arrow(state, state.edges[i], true);
    for (size_t i = 0; i < state.boxes.size(); i++)
        draw_diagram_table(ui, id, state, *record.schema, *record.saved, state.boxes[i], int64_t(i),
                           settings.diagram_filled, u);
}

bool diagram_key(vuzar::ui_t& ui, vuzar::id_t, void* data, vuzar::key_bytes_t& key) {
    const diagram_draw_t& record = *static_cast<const diagram_draw_t*>(data);
    const diagram_state_t& state = diagram_state(*record.tab);
    vuzar::key_put(key, state.measurements);
    vuzar::key_put(key, state.placements);
    vuzar::key_put(key, state.zoom);
    vuzar::key_put(key, state.pan_x);
    vuzar::key_put(key, state.pan_y);
    vuzar::key_put(key, state.area);
    vuzar::key_put(key, vuzar::ui_scale());
    vuzar::key_put(key, settings.diagram_filled);
    vuzar::key_put(key, state.hovered_box);
    vuzar::key_put(key, state.hovered_arrow);
    // Row and footer hover follow the mouse inside the hovered box.
    if (state.hovered_box >= 0) {
        vuzar::key_put(key, ui.input.mouse_x);
        vuzar::key_put(key, ui.input.mouse_y);
    }
    vuzar::key_put(key, !state.drag_name.empty());
    vuzar::key_put(key, state.panning);
    return true;
}

// ---- Dots -------------------------------------------------------------------------------------

void draw_diagram_dots(const diagram_state_t& state, vuzar::rect_t rect, float u) {
    const float d = 30 * u * state.zoom;
    if (d < 6) return;  // denser than one dot per 6 pixels: a grey haze, not a grid
    const float q = std::max(u, 1.0f);
    const float px = state.pan_x - std::floor(state.pan_x / d) * d;
    const float py = state.pan_y - std::floor(state.pan_y / d) * d;
    const color_t dot = vornel_colors().dot;
    for (float y = rect.y + py; y < rect.y + rect.h; y += d)
        for (float x = rect.x + px; x < rect.x + rect.w; x += d) fill({x, y, q, q}, dot);
}

// ---- Tables -----------------------------------------------------------------------------------

void draw_diagram_table(vuzar::ui_t& ui, vuzar::id_t id, const diagram_state_t& state, const zevod::schema_t& schema,
                        const zevod::schema_t& saved, const diagram_box_t& box, int64_t box_index, bool filled,
                        float u) {
    if (box.table_index >= int64_t(schema.tables.size()) || box.saved_index >= int64_t(saved.tables.size())) return;
    const vornel_colors_t& colors = vornel_colors();
    const vuzar::theme_colors_t& theme = vuzar::frame_colors();
    const rect_t& area = state.area;
    const float s = u * state.zoom;
    const float bx = area.x + state.pan_x + box.x * s, by = area.y + state.pan_y + box.y * s;
    const float bw = box.width * s, bh = box.height * s;
    if (!(by <= area.y + area.h && area.y <= by + bh && area.x <= bx + bw && bx <= area.x + area.w)) return;

    const bool removed = box.change == schema_change_t::REMOVED;
    const float f = removed ? 0.8f : 1.0f;
    const float lw = std::max(1.0f, std::min(state.zoom, 1.25f) * u);
    const float m = box.marked ? 14 * s : 0, inset = 12 * s, tx = bx + inset + m;
    const float radius = 9 * s;
    const rect_t rect{bx, by, bw, bh};
    const color_t tint = box.change == schema_change_t::ADDED ? colors.added_tint
                         : removed                            ? colors.removed_tint
                                                              : color_t{0, 0, 0, 0};
    const bool tinted = tint.a > 0;
    const color_t heading = filled ? theme.accent : colors.table_heading;
    const color_t heading_text = filled                                ? colors.accent_text
                                 : box.change == schema_change_t::SAME ? colors.table_name
                                                                       : change_color(box.change);
    const color_t divider = filled ? theme.accent : removed ? colors.removed : colors.box_border;
    const color_t border = state.hovered_box == box_index ? theme.accent : divider;
    const table_fonts_t fonts = table_fonts(state.zoom);

    // Shadow: spread and offset follow the UI scale, not the zoom.
    for (int k = 1; k <= 8; k++) {
        float g = float(k) * u;
        vuzar::draw_rounded_rect({bx - g, by - g + 4 * u, bw + 2 * g, bh + 2 * g}, radius + g,
                                 with_alpha(theme.shadow, theme.shadow.a * 0.125f * f));
    }
    vuzar::draw_rounded_rect(rect, radius, faded(colors.table_background, f));
    if (tinted) vuzar::draw_rounded_rect(rect, radius, tint);

    // Header band: the box's rounded rect clipped to the band keeps only its rounded top.
    vuzar::push_clip({bx, by, bw, 40 * s}, true);
    vuzar::draw_rounded_rect(rect, radius, faded(heading, f));
    if (!filled && tinted) vuzar::draw_rounded_rect(rect, radius, tint);
    if (filled && box.change != schema_change_t::SAME)
        vuzar::draw_rounded_rect(rect, radius, with_alpha(change_color(box.change), 0.55f * f));
    if (!filled && removed) vuzar::draw_rounded_rect(rect, radius, with_alpha(colors.removed, 0.22f * f));
    vuzar::pop_clip();
    fill({bx, by + 40 * s, bw, lw}, faded(divider, f));

    if (box.change != schema_change_t::SAME) {
        std::string_view mark = change_mark(box.change);
        color_t c = filled ? heading_text : change_color(box.change);
        vuzar::draw_text_at(fonts.mark, mark, bx + inset + (m - width_of(fonts.mark, mark)) / 2,
                            by + (40 * s - fonts.mark->line_height) / 2, faded(c, f), 0, 0, {}, 0, 0, {});
    }

    // Title.
    const rect_t title{bx + inset + m, by, bw - 2 * inset - m, 40 * s};
    if (!box.old_name.empty()) {
        vuzar::text_style_t old;
        old.flags = vuzar::TEXT_STRIKE;
        if (filled)
            old.color = with_alpha(heading_text, 0.6f);
        else
            old.tone = vuzar::text_tone_t::HINT;
        vuzar::text_style_t plain;
        vuzar::text_piece_t pieces[] = {{box.name, plain}, {" ", plain}, {box.old_name, old}};
        vuzar::text_joined_t joined = vuzar::text_join(pieces);
        vuzar::draw_text_in_rect(fonts.header, joined.text, title, faded(heading_text, f),
                                 vuzar::text_overflow_t::ELLIPSIS, vuzar::text_align_t::LEFT, 0, joined.runs, 0, {});
    } else if (removed) {
        std::vector<vuzar::text_run_t> runs = struck(box.name);
        vuzar::draw_text_in_rect(fonts.header, box.name, title, with_alpha(heading_text, heading_text.a * 0.8f),
                                 vuzar::text_overflow_t::ELLIPSIS, vuzar::text_align_t::LEFT, 0, runs, 0, {});
    } else {
        vuzar::draw_text_in_rect(fonts.header, box.name, title, heading_text, vuzar::text_overflow_t::ELLIPSIS,
                                 vuzar::text_align_t::LEFT, 0, {}, 0, {});
    }

    // Footer geometry, needed first for the hover of its lines.
    const float fy = by + (BOX_HEADER + BOX_ROW * float(std::max<size_t>(box.rows.size(), 1)) + BOX_ROWS_END) * s;
    auto key_rect = [&](const diagram_key_t& key) {
        return rect_t{bx + lw, fy + (3 + 22 * float(key.first_line)) * s, bw - 2 * lw,
                      22 * float(key.lines.size()) * s};
    };
    const bool hover_inside = state.hovered_box == box_index && state.drag_name.empty() && !state.panning;
    int64_t hovered_key = -1;
    if (hover_inside)
        for (size_t j = 0; j < box.keys.size(); j++)
            if (vuzar::p_hovered_in(ui, id, key_rect(box.keys[j]))) hovered_key = int64_t(j);
    const diagram_arrow_t* hovered_arrow = nullptr;
    if (state.hovered_arrow >= 0 && size_t(state.hovered_arrow) < state.edges.size() &&
        state.edges[size_t(state.hovered_arrow)].from_box == box_index)
        hovered_arrow = &state.edges[size_t(state.hovered_arrow)];

    const float name_x = tx + (float(box.dot_slots) * 9 + 28) * s;
    const float right = bx + bw - inset;
    for (size_t n = 0; n < box.rows.size(); n++) {
        const diagram_column_t& row = box.rows[n];
        const rect_t r{bx + lw, by + (44 + 30 * float(n)) * s, bw - 2 * lw, 30 * s};
        if (misses_area(area, r.y, r.y + r.h)) continue;
        const float ym = r.y + 15 * s;
        const bool row_removed = row.change == schema_change_t::REMOVED;
        const bool broken = row.broken_reference && !row_removed;
        bool lit = false;
        if (hovered_arrow) {
            lit = hovered_arrow->from_row == int64_t(n) ||
                  std::find(hovered_arrow->from_rows.begin(), hovered_arrow->from_rows.end(), int64_t(n)) !=
                      hovered_arrow->from_rows.end();
        }
        if (row.foreign_line >= 0 && row.foreign_line == hovered_key) lit = true;
        if (hover_inside && vuzar::p_hovered_in(ui, id, r)) lit = true;
        for (int64_t j = 0; j < row.key_count && hovered_key >= 0; j++)
            if (box.row_keys[size_t(row.first_key + j)] == hovered_key) lit = true;
        if (lit) fill(r, faded(colors.row_hover, f));
        if (!tinted && row.change != schema_change_t::SAME) fill(r, change_tint(row.change));
        if (row.change != schema_change_t::SAME) {
            std::string_view mark = change_mark(row.change);
            vuzar::draw_text_at(fonts.mark, mark, bx + inset + (m - width_of(fonts.mark, mark)) / 2,
                                r.y + (30 * s - fonts.mark->line_height) / 2, faded(change_color(row.change), f), 0, 0,
                                {}, 0, 0, {});
        }
        // The row's own colour for its key mark and symbols.
        auto row_key_color = [&](color_t otherwise) {
            if (broken) return theme.danger;
            if (added_or_removed(row.change)) return change_color(row.change);
            if (row.key_changed || row.reference_changed) return colors.changed;
            return otherwise;
        };
        if (!row.key.empty()) {
            std::vector<vuzar::text_run_t> runs = row_removed ? struck(row.key) : std::vector<vuzar::text_run_t>{};
            text_on(fonts.key, row.key, tx, ym, faded(row_key_color(key_color(row.hue)), f), runs);
        }
        for (int64_t j = 0; j < row.key_count; j++) {
            int64_t k = box.row_keys[size_t(row.first_key + j)];
            const diagram_key_t& key = box.keys[size_t(k)];
            color_t c =
                row_key_color(key.change != schema_change_t::SAME ? change_color(key.change) : key_color(key.hue));
            draw_key_symbol(k % 10, tx + (float(box.dot_slots - row.key_count + j) * 9 + 24) * s, ym, s, faded(c, f));
        }
        color_t name_color = broken                         ? theme.danger
                             : added_or_removed(row.change) ? change_color(row.change)
                                                            : colors.column_name;
        vuzar::font_t* name_font = row.bold ? fonts.bold_name : fonts.name;
        if (!row.old_name.empty()) {
            vuzar::text_style_t plain, old;
            old.flags = vuzar::TEXT_STRIKE;
            old.tone = vuzar::text_tone_t::DIM;
            vuzar::text_piece_t pieces[] = {{row.name, plain}, {" ", plain}, {row.old_name, old}};
            vuzar::text_joined_t joined = vuzar::text_join(pieces);
            text_on(name_font, joined.text, name_x, ym, faded(name_color, f), joined.runs);
        } else {
            std::vector<vuzar::text_run_t> runs = row_removed ? struck(row.name) : std::vector<vuzar::text_run_t>{};
            text_on(name_font, row.name, name_x, ym, faded(name_color, f), runs);
        }
        const float type_width = width_of(fonts.type, row.type_name);
        color_t type_color = added_or_removed(row.change) ? change_color(row.change)
                             : row.type_changed           ? colors.changed
                                                          : colors.type_name;
        std::vector<vuzar::text_run_t> type_runs =
            row_removed ? struck(row.type_name) : std::vector<vuzar::text_run_t>{};
        text_on(fonts.type, row.type_name, right - type_width, ym, faded(type_color, f), type_runs);
        if (!row.flags.empty()) {
            color_t flags_color = added_or_removed(row.change) ? change_color(row.change)
                                  : row.flags_changed          ? colors.changed
                                                               : colors.schema_flag;
            std::vector<vuzar::text_run_t> runs = row_removed ? struck(row.flags) : std::vector<vuzar::text_run_t>{};
            text_on(fonts.flags, row.flags, right - type_width - 6 * s - width_of(fonts.flags, row.flags), ym,
                    faded(flags_color, f), runs);
        }
    }

    if (!box.keys.empty()) {
        fill({bx, fy, bw, lw}, faded(removed ? colors.removed : colors.box_border, f));
        float label_width = 0;
        for (const diagram_key_t& key : box.keys)
            label_width = std::max(label_width, width_of(fonts.flags, std::string(key_kind_label(key.kind)) + " "));
        for (size_t j = 0; j < box.keys.size(); j++) {
            const diagram_key_t& key = box.keys[j];
            const rect_t r = key_rect(key);
            if (misses_area(area, r.y, r.y + r.h)) continue;
            const float ym = r.y + 11 * s;
            const bool key_removed = key.change == schema_change_t::REMOVED;
            if (int64_t(j) == hovered_key) fill(r, faded(colors.row_hover, f));
            if (!tinted && key.change != schema_change_t::SAME) fill(r, change_tint(key.change));
            color_t c = key.kind == key_kind_t::INDEX ? colors.schema_flag : key_color(key.hue);
            if (key.change != schema_change_t::SAME) {
                std::string_view mark = change_mark(key.change);
                c = change_color(key.change);
                vuzar::draw_text_at(fonts.mark, mark, bx + inset + (m - width_of(fonts.mark, mark)) / 2,
                                    r.y + (22 * s - fonts.mark->line_height) / 2, faded(c, f), 0, 0, {}, 0, 0, {});
            }
            const float label_x = key.kind == key_kind_t::FOREIGN ? tx : name_x;
            if (key.kind == key_kind_t::PRIMARY || key.kind == key_kind_t::UNIQUE)
                draw_key_symbol(int64_t(j) % 10, tx + (float(box.dot_slots - 1) * 9 + 24) * s, ym, s, faded(c, f));
            std::string_view label = key_kind_label(key.kind);
            std::vector<vuzar::text_run_t> label_runs = key_removed ? struck(label) : std::vector<vuzar::text_run_t>{};
            text_on(fonts.flags, label, label_x, ym, faded(c, f), label_runs);
            color_t line_color = key.change == schema_change_t::SAME ? colors.type_name : change_color(key.change);
            for (size_t k = 0; k < key.lines.size(); k++) {
                std::vector<vuzar::text_run_t> runs =
                    key_removed ? struck(key.lines[k]) : std::vector<vuzar::text_run_t>{};
                text_on(fonts.type, key.lines[k], label_x + label_width, ym + 22 * float(k) * s, faded(line_color, f),
                        runs);
            }
        }
    }

    vuzar::draw_rounded_border(rect, radius, faded(border, f), lw);
}

// ---- Key symbols ------------------------------------------------------------------------------

void draw_key_symbol(int64_t shape, float x, float y, float size, vuzar::color_t color) {
    auto at = [&](float dx, float dy) { return vuzar::point_t{x + dx * size, y + dy * size}; };
    auto tri = [&](vuzar::point_t a, vuzar::point_t b, vuzar::point_t c) { vuzar::draw_triangle(a, b, c, color); };
    switch (shape) {
        case 0:
            vuzar::draw_circle(x, y, 3.2f * size, color);
            break;
        case 1:
            fill({x - 2.8f * size, y - 2.8f * size, 5.6f * size, 5.6f * size}, color);
            break;
        case 2:
            tri(at(0, -3.6f), at(3.4f, 2.6f), at(-3.4f, 2.6f));
            break;
        case 3:
            tri(at(0, -3.8f), at(3.8f, 0), at(-3.8f, 0));
            tri(at(-3.8f, 0), at(3.8f, 0), at(0, 3.8f));
            break;
        case 4:
            vuzar::draw_rounded_border({x - 3.4f * size, y - 3.4f * size, 6.8f * size, 6.8f * size}, 3.4f * size, color,
                                       1.6f * size);
            break;
        case 5:
            vuzar::draw_rect_border({x - 3 * size, y - 3 * size, 6 * size, 6 * size}, color, 1.5f * size);
            break;
        case 6:
            tri(at(0, 3.6f), at(-3.4f, -2.6f), at(3.4f, -2.6f));
            break;
        case 7:
            fill({x - 1 * size, y - 3.6f * size, 2 * size, 7.2f * size}, color);
            fill({x - 3.6f * size, y - 1 * size, 2.6f * size, 2 * size}, color);
            fill({x + 1 * size, y - 1 * size, 2.6f * size, 2 * size}, color);
            break;
        case 8: {
            const float dirs[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
            for (int i = 0; i < 4; i++) {
                const float* p = dirs[i];
                const float* q = dirs[(i + 1) % 4];
                tri(at(3.8f * p[0], 3.8f * p[1]), at(3.8f * q[0], 3.8f * q[1]), at(1.9f * q[0], 1.9f * q[1]));
                tri(at(3.8f * p[0], 3.8f * p[1]), at(1.9f * q[0], 1.9f * q[1]), at(1.9f * p[0], 1.9f * p[1]));
            }
            break;
        }
        case 9: {
            const float star[10][2] = {{0, -3.8f}, {1.1f, -1.3f}, {3.7f, -1.2f}, {1.7f, 0.5f},   {2.3f, 3.1f},
                                       {0, 1.7f},  {-2.3f, 3.1f}, {-1.7f, 0.5f}, {-3.7f, -1.2f}, {-1.1f, -1.3f}};
            for (int i = 0; i < 10; i++) {
                const float* a = star[i];
                const float* b = star[(i + 1) % 10];
                tri(at(0, 0), at(a[0], a[1]), at(b[0], b[1]));
            }
            break;
        }
        default:
            break;
    }
}

}  // namespace vornel
