// Dropdowns; see dropdown.h.
//
// Sizes (px × scale; lh is the line height of the dropdown's font):
//   height         the given height, else lh + 12
//   fitted width   the widest of the placeholder, every item (14 per indent step + its label)
//                  and every measure text, + 0.85 lh (the chevron) + 2 × 10, + 10 when framed;
//                  within the sizing's min and max
//   growing width  at least 60 when its min is 0
#include "vuzar/widgets/dropdown.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/arena.h"
#include "base/fatal.h"
#include "vuzar/text/font.h"
#include "vuzar/text/text_run.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/buttons.h"
#include "vuzar/widgets/looks.h"
#include "vuzar/widgets/popups.h"

namespace vuzar {

namespace {

widget_kind_t dropdown_kind() {
    widget_kind_t k = press_kind("dropdown", draw_dropdown);
    k.fill_seen = dropdown_fill_seen;
    k.input_end = dropdown_input_end;
    return k;
}

float fitted_width(std::span<const menu_item_t> items, const dropdown_decl_t& d, font_t* font) {
    const float s = ui_scale();
    float widest = font_measure(font, d.placeholder, 0, 0);
    for (const menu_item_t& item : items) {
        widest = std::max(widest, 14 * s * static_cast<float>(item.indent) +
                                      text_measure(font, item.label, item.label_runs, 0, 0, TEXT_NO_LIMIT));
    }
    for (std::string_view text : d.measure_texts) widest = std::max(widest, font_measure(font, text, 0, 0));
    // Whole pixels: a text exactly as wide as its room would be shortened once snapped.
    const float w = std::ceil(widest + 0.85f * font->line_height + 20 * s + (d.framed ? 10 * s : 0));
    return std::clamp(w, d.width.min, std::max(d.width.min, d.width.max));
}

}  // namespace

const widget_kind_t DROPDOWN_KIND = dropdown_kind();

void dropdown_items(ui_t& ui, id_t id, std::span<const menu_item_t> items, int64_t current, const dropdown_decl_t& d) {
    const float s = ui_scale();
    font_t* font = d.font != nullptr ? d.font : font_ui(false);
    boxel_sizing_t width = d.width;
    if (width.kind == boxel_sizing_kind_t::GROW && width.min == 0) width.min = 60 * s;
    if (width.kind == boxel_sizing_kind_t::FIT) width = boxel_fixed(fitted_width(items, d, font));

    const auto count = static_cast<int64_t>(items.size());
    const bool placeholder = current < 0 || current >= count || items[static_cast<size_t>(current)].heading;
    const bool usable = d.enabled && count > 0;
    widget_config_t config;
    config.font = font;
    if (placeholder) {
        config.text = base::arena_text(d.placeholder);
    } else {
        const menu_item_t& shown = items[static_cast<size_t>(current)];
        config.text = base::arena_text(shown.label);
        config.runs = base::arena_array(shown.label_runs);
    }
    config.flags = (usable ? dropdown_flags::USABLE : 0) | (placeholder ? dropdown_flags::PLACEHOLDER : 0) |
                   (d.framed ? 0 : dropdown_flags::FRAMELESS) | (d.flag ? dropdown_flags::FLAG : 0);
    box_decl_t box;
    box.width = width;
    box.height = boxel_fixed(d.height > 0 ? d.height * s : font->line_height + 12 * s);
    control_t control = button_control(true);
    control.enabled = usable;
    control.script_name = std::string(d.name);
    widget_begin(ui, DROPDOWN_KIND, id, box_layout(box), config, control);
    boxel_box_end(ui.layout);

    if (!d.enabled || !p_menu_open(ui, id) || !p_menu_building_layer(ui)) return;
    for (const menu_item_t& item : items) {
        if (!item.submenu.empty() || !item.tiles.empty()) base::fatal("a dropdown's items have no submenu or tiles");
    }
    menu_column(ui, 0, items, font, d.name, placeholder ? -1 : current);
}

void dropdown(ui_t& ui, id_t id, std::span<const std::string_view> texts, int64_t current,
              const dropdown_decl_t& decl) {
    // Kept from call to call: the strings keep their storage, so a steady dropdown allocates
    // nothing. Each call uses them before the next one refills them.
    static thread_local std::vector<menu_item_t> items;
    if (items.size() < texts.size()) items.resize(texts.size());
    for (size_t i = 0; i < texts.size(); i++) {
        menu_item_t& item = items[i];
        item.number = 0;
        item.label.assign(texts[i]);
        item.mnemonic = -1;
        item.enabled = true;
    }
    dropdown_items(ui, id, std::span<const menu_item_t>(items.data(), texts.size()), current, decl);
}

void dropdown_input_end(ui_t& ui, widget_record_t& record) {
    const bool usable = (record.config.flags & dropdown_flags::USABLE) != 0;
    if (p_popup_opener_clicked(ui, record, usable)) menu_open(ui, record.id, menu_mode_v::DROPDOWN, {record.id, {}});
}

void dropdown_fill_seen(ui_t& ui, widget_record_t& record, rect_t) {
    if (p_menu_open(ui, record.id)) record.seen.seen_flags |= SEEN_DROPDOWN_OPEN;
}

void draw_dropdown(ui_t& ui, widget_record_t& record, rect_t rect) {
    const uint64_t flags = record.config.flags;
    const bool open = (record.seen.seen_flags & SEEN_DROPDOWN_OPEN) != 0;
    const bool focused = (record.seen.control_state & CONTROL_FOCUSED) != 0;
    draw_field_box(ui, record, rect, record.config.text, record.config.runs, (flags & dropdown_flags::PLACEHOLDER) != 0,
                   (flags & dropdown_flags::USABLE) != 0, open || focused, (flags & dropdown_flags::FRAMELESS) == 0,
                   record.config.font);
}

}  // namespace vuzar
