// Tab strips; see tabs.h.
//
// A plain tab is padded 11 at the sides and 2 at the bottom, room for its 2 px underline; a pill
// is padded 10, with 2 between pills. A badge sits 5 after the title in the mono badge font.
#include "vuzar/widgets/tabs.h"

#include <string>

#include "base/fatal.h"
#include "vuzar/draw/draw_list.h"
#include "vuzar/images/icons.h"
#include "vuzar/text/font.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/buttons.h"
#include "vuzar/widgets/choice_bars.h"
#include "vuzar/widgets/labels.h"
#include "vuzar/widgets/looks.h"
#include "vuzar/widgets/tooltips.h"

namespace vuzar {

namespace {

widget_kind_t strip_kind() {
    widget_kind_t k = drawing_kind("tab strip", draw_tab_strip);
    k.event = cell_group_event;
    return k;
}

widget_kind_t pill_strip_kind() {
    widget_kind_t k;
    k.name = "pill tab strip";
    k.event = cell_group_event;
    return k;
}

widget_kind_t tab_kind() {
    widget_kind_t k = press_kind("tab", draw_tab);
    k.draw_text = tab_text;
    k.stays_in = tab_stays_in;
    k.fill_seen = tab_fill_seen;
    return k;
}

template <typename T>
const T* at_or_null(std::span<const T> items, int64_t i) {
    return i < static_cast<int64_t>(items.size()) ? &items[static_cast<size_t>(i)] : nullptr;
}

}  // namespace

const widget_kind_t TAB_STRIP_KIND = strip_kind();
const widget_kind_t PILL_TAB_STRIP_KIND = pill_strip_kind();
const widget_kind_t TAB_KIND = tab_kind();

void tab_strip(ui_t& ui, id_t id, std::span<const std::string_view> texts, int64_t chosen,
               std::span<const std::string_view> badges, std::span<const bool> overridden, int64_t style,
               std::span<const std::string_view> tooltips, bool enabled, float height, std::string_view part_base,
               std::span<const std::string_view> alternates) {
    const float s = ui_scale();
    const bool pill = style == TAB_STYLE_PILL;
    font_t* font = pill ? font_small(false) : font_ui(false);
    font_t* badge_font = font_badge();
    const int64_t count = static_cast<int64_t>(texts.size());

    box_decl_t strip;
    strip.height = boxel_fixed(height * s);
    strip.gap = pill ? 2 : 0;
    widget_config_t config;
    config.part = count;
    widget_begin(ui, pill ? PILL_TAB_STRIP_KIND : TAB_STRIP_KIND, id, box_layout(strip), config);

    const float side = pill ? 10 : 11;
    for (int64_t i = 0; i < count; ++i) {
        const id_t tab = p_choice_cell_id(id, i);
        const std::string shown = theme_label_case(texts[static_cast<size_t>(i)]);

        box_decl_t box;
        box.height = boxel_grow();
        box.gap = 5;
        box.padding = {side, side, 0, pill ? 0.0f : 2.0f};
        box.align_y = boxel_align_t::CENTRE;
        const std::string_view* alternate = at_or_null(alternates, i);
        if (alternate != nullptr && !alternate->empty()) {
            box.width = boxel_fit(widest_width(ui, font, shown, alternates, i) + 2 * side * s);
            box.align_x = boxel_align_t::CENTRE;
        }
        const bool* mark = at_or_null(overridden, i);
        widget_config_t tab_config;
        tab_config.flags = (pill ? tab_flags::PILL : 0) | (mark != nullptr && *mark ? tab_flags::OVERRIDDEN : 0);

        widget_begin(ui, TAB_KIND, tab, box_layout(box), tab_config,
                     cell_control(id, i, count, chosen, enabled, true, part_base));

        text_owned(ui, TAB_KIND, tab, 0, p_child_id(tab, 0), shown, one_line_text(font));

        const std::string_view* badge = at_or_null(badges, i);
        if (badge != nullptr && !badge->empty()) {
            box_decl_t holder;
            holder.height = boxel_fixed(font->line_height);
            holder.padding = {0, 0, 2, 0};
            holder.align_y = boxel_align_t::CENTRE;
            box_begin(ui, p_child_id(tab, 2), holder);
            // Owned by the tab from inside its holder box, which text_owned would refuse.
            text_decl_t b = one_line_text(badge_font);
            b.height = boxel_fit();
            b.owner = tab;
            b.owner_kind = &TAB_KIND;
            b.part = 1;
            text_build(ui, p_child_id(tab, 1), *badge, b);
            box_end(ui);
        }
        boxel_box_end(ui.layout);

        const std::string_view* tip = at_or_null(tooltips, i);
        if (tip != nullptr && !tip->empty()) tooltip(ui, tab, *tip, 320);
    }
    boxel_box_end(ui.layout);
}

// ---- Drawing ---------------------------------------------------------------------------------

void draw_tab_strip(ui_t&, widget_record_t&, rect_t rect) {
    draw_rect(snap_rect(p_bottom_line(rect)), frame_colors().divider);
}

void draw_tab(ui_t& ui, widget_record_t& record, rect_t rect) {
    const uint8_t state = record.seen.control_state;
    if ((state & CONTROL_EXISTS) == 0) return;
    const float s = ui_scale();
    const bool pill = (record.config.flags & tab_flags::PILL) != 0;
    const bool chosen = (state & CONTROL_SELECTED) != 0;
    const theme_colors_t& c = frame_colors();
    if (pill) {
        draw_control_state({rect.x, rect.y + 2 * s, rect.w, rect.h - 4 * s}, 7 * s, (state & CONTROL_ENABLED) != 0,
                           chosen, (state & CONTROL_HOVERED) != 0, false);
    } else if (chosen) {
        draw_rect(snap_rect({rect.x, rect.y + rect.h - 2 * s, rect.w, 2 * s}), c.accent);
    }
    if ((record.config.flags & tab_flags::OVERRIDDEN) != 0 && (record.seen.parts_seen & 1) != 0) {
        const rect_t title = record.seen.parts[0];
        draw_icon({title.x - 12 * s, title.y + title.h / 2 - 4 * s, 8 * s, 8 * s}, "override", c.override_mark, false);
    }
    draw_focus_ring(ui, record, rect, pill ? 7 * s : 0);
}

ink_t p_tab_ink(uint8_t state, bool pill, bool badge) {
    const theme_colors_t& c = frame_colors();
    if ((state & CONTROL_ENABLED) == 0) return {c.text_disabled, ink_state::DISABLED};
    if ((state & CONTROL_SELECTED) == 0) return {badge ? c.text_hint : c.text_dim, ink_state::PLAIN};
    if (pill) return {c.selected_text, ink_state::OWN_DROPPED};
    return {badge ? c.accent : c.text_strong, ink_state::PLAIN};
}

void tab_text(ui_t& ui, widget_record_t& label, rect_t rect) {
    const ink_t ink =
        p_tab_ink(label.seen.control_state, (label.seen.owner_flags & tab_flags::PILL) != 0, label.config.part == 1);
    draw_label_text(ui, label, rect, ink.color, ink.state);
}

void tab_fill_seen(ui_t& ui, widget_record_t& record, rect_t) {
    if (!seen_part(ui, record, 0, p_child_id(record.id, 0))) base::fatal("a tab without its label");
}

widget_stays_t tab_stays_in(const widget_record_t& record) {
    if ((record.config.flags & tab_flags::OVERRIDDEN) != 0) return {false, false, 0};
    return {true, true, 0};
}

}  // namespace vuzar
