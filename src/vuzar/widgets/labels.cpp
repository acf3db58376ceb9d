// Labels: building (text_build, label, text_owned), ink lending, drawing and the label kind's
// slots; see labels.h.
//
// How a label's box is sized, by fit:
//   LAYOUT                    a text box of the layout (boxel_text): wrapped, sized by its lines
//   clip argument, or a       a horizontal clip container: FIT width that scrolls on x (no least
//   shortening label in a     width from its content) with one child as wide as the whole text,
//   wrap row                  so a wrap row breaks its lines by the label's natural width
//   others                    natural width the measured text, least width the sizing's min
//                             (the shortening minimum for SHORTEN and AROUND_MATCH)
// The height is at least the line height unless the sizing is FIXED or PERCENT.
// Texts over 1024 bytes that are clipped or drawn whole go through the layout's text cache and
// its x-position marks, so neither measuring nor drawing walks every letter each frame.
#include "vuzar/widgets/labels.h"

#include <algorithm>

#include "base/arena.h"
#include "base/fatal.h"
#include "base/message.h"
#include "vuzar/boxel/wrap.h"
#include "vuzar/draw/draw_list.h"
#include "vuzar/input/script_run.h"
#include "vuzar/text/draw_text.h"
#include "vuzar/text/lines.h"
#include "vuzar/text/shorten.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/tooltips.h"

namespace vuzar {

namespace {

constexpr size_t LONG_TEXT = 1024;

bool p_shortens(text_fit_t fit) {
    return fit == text_fit_t::SHORTEN || fit == text_fit_t::SHORTEN_OR_NOTHING || fit == text_fit_t::AROUND_MATCH;
}

bool p_runs_change_font(text_runs_t runs) {
    for (const text_run_t& run : runs) {
        if (text_p_style_changes_font(run.style)) return true;
    }
    return false;
}

// A sizing applied to a box that is already closed, as boxel_box_end would have applied it.
void resize_closed(boxel_box_t& box, int axis, const boxel_sizing_t& sizing) {
    boxel_sizing(box.config, axis) = sizing;
    if (sizing.kind == boxel_sizing_kind_t::PERCENT) return;
    float max = sizing.max > 0 ? sizing.max : BOXEL_LARGEST;
    boxel_sizing(box.config, axis).max = max;
    box.size[axis] = std::clamp(std::max(box.size[axis], sizing.floor), sizing.min, std::max(sizing.min, max));
    box.least[axis] = std::clamp(box.least[axis], sizing.min, std::max(sizing.min, max));
    box.reported_least[axis] = std::clamp(box.reported_least[axis], sizing.min, std::max(sizing.min, max));
}

// A one-line label is at least as tall as its line unless its height is FIXED or PERCENT.
boxel_sizing_t line_height_sizing(boxel_sizing_t height, float line_height) {
    if (height.kind == boxel_sizing_kind_t::FIT || height.kind == boxel_sizing_kind_t::GROW) {
        height.floor = std::max(height.floor, line_height);
        float max = height.max > 0 ? height.max : BOXEL_LARGEST;
        height.min = std::max(height.min, std::min(line_height, max));
    }
    return height;
}

// A text built under a script name: the UI script harness notes it as shown after drawing.
void note_name(std::string_view script_name, int64_t box, const widget_config_t& c, text_fit_t fit) {
    if (script_name.empty()) return;
    text_overflow_t overflow = p_shortens(fit) ? static_cast<text_overflow_t>(fit) : text_overflow_t::SHOW_ALL;
    script_label(box, script_name, c.text, c.font, overflow);
}

// The ink a lender kind gives the label.
ink_t lender_ink(ui_t& ui, const widget_record_t& record) {
    ink_t ink{frame_colors().text, ink_state::PLAIN};
    if (record.config.owner_kind != nullptr && record.config.owner_kind->text_ink != nullptr) {
        record.config.owner_kind->text_ink(ui, record, ink.color, ink.state);
    }
    return ink;
}

}  // namespace

// ---- Lending ---------------------------------------------------------------------------------

text_lender_t text_lender(ui_t& ui) {
    std::vector<widget_lender_t>& lenders = ui.widgets.lenders;
    const std::vector<int64_t>& open = ui.layout.open;
    while (!lenders.empty()) {
        const widget_lender_t& top = lenders.back();
        auto at = std::find(open.begin(), open.end(), top.box);
        if (at == open.end()) {
            lenders.pop_back();  // its box closed
            continue;
        }
        // A floating box opened inside the lender (a popup, a card) lends nothing of it.
        for (auto above = at + 1; above != open.end(); ++above) {
            if (ui.layout.boxes[*above].floating) return {};
        }
        return {top.id, top.kind};
    }
    return {};
}

// ---- Building --------------------------------------------------------------------------------

void text_build(ui_t& ui, id_t id, std::string_view text_in, const text_decl_t& d) {
    boxel_t& layout = ui.layout;
    if (layout.open.empty()) base::fatal("A label needs an open box: build it between build_begin and build_end");
    font_t* font = d.font != nullptr ? d.font : font_ui(false);
    const text_fit_t fit = d.fit;

    widget_config_t c;
    c.text = base::arena_text(text_in);
    c.runs = base::arena_array(d.runs);
    c.style = d.style;
    c.alt_letter = d.alt_letter;
    c.font = font;
    c.letter_spacing = d.options.letter_spacing;
    c.part = d.part;
    c.flags = d.flags;
    c.clip = d.clip || fit == text_fit_t::CLIP;
    const std::string_view text = c.text;

    // 1. Owner, or the ink of an enclosing lender.
    if (d.owner != 0) {
        c.owner = d.owner;
        c.owner_kind = d.owner_kind;
    } else {
        text_lender_t lender = text_lender(ui);
        if (lender.id != 0) {
            c.owner = lender.id;
            c.owner_kind = lender.kind;
            c.flags |= label_flags::LENT;
        }
    }

    // 2, 3. Through the text cache; styled runs that change the font key the cache apart.
    const bool cached = fit == text_fit_t::LAYOUT ||
                        (text.size() > LONG_TEXT && (fit == text_fit_t::CLIP || fit == text_fit_t::WHOLE || d.clip));
    text_options_t options = d.options;
    if (cached && p_runs_change_font(c.runs)) {
        auto* data = static_cast<text_measure_data_t*>(
            base::arena_alloc(base::frame_arena(), sizeof(text_measure_data_t), alignof(text_measure_data_t)));
        *data = {c.runs, text};
        options.measure_data = data;
        options.measure_key = text_runs_key(font, c.runs);
    }

    // 4. Layout text.
    if (fit == text_fit_t::LAYOUT) {
        boxel_text(layout, id, text, font, measure_text, options);
        int64_t index = static_cast<int64_t>(layout.boxes.size()) - 1;
        resize_closed(layout.boxes[index], 0, d.width);
        c.flags |= label_flags::LAYOUT;
        c.draw_order = 1;
        widget_record(ui, LABEL_KIND, id, index, c);
        note_name(d.script_name, index, c, fit);
        return;
    }

    // 5. Flags of one-line fits.
    if (p_shortens(fit)) c.flags |= label_flags::SHORTENS;
    if (fit == text_fit_t::SHORTEN_OR_NOTHING) c.flags |= label_flags::SHORTEN_OR_NOTHING;
    if (fit == text_fit_t::AROUND_MATCH) c.flags |= label_flags::AROUND_MATCH;
    if (options.align == text_align_t::CENTRE) c.flags |= label_flags::CENTRE;
    if (options.align == text_align_t::RIGHT) c.flags |= label_flags::RIGHT;

    // 6. Width.
    boxel_sizing_t width = d.clip ? boxel_fit() : d.width;
    const bool in_wrap_row = !d.clip && p_shortens(fit) && width.kind != boxel_sizing_kind_t::FIXED &&
                             layout.boxes[layout.open.back()].config.wrap;

    // 7. The shortening minimum: three letters and "…", or the whole text when narrower.
    if ((fit == text_fit_t::SHORTEN || fit == text_fit_t::AROUND_MATCH) && !d.clip &&
        (width.kind == boxel_sizing_kind_t::FIT || width.kind == boxel_sizing_kind_t::GROW)) {
        width.min = std::max(width.min, shorten_text_min_width(font, text, c.runs, c.letter_spacing));
        if (width.max > 0 && width.max < width.min) width.max = width.min;
    }

    // 8. A shortened label offers its whole text as a tooltip under the mouse.
    if (p_shortens(fit)) label_whole_text(ui, id, text, font, fit, c.letter_spacing, c.runs);

    // 9. Long texts measure from the cache's x-position marks.
    float text_width = 0;
    if (cached) {
        boxel_text_cache_entry_t* entry = boxel_text_entry(layout, text, font, measure_text, options);
        int64_t entry_index = entry - layout.text_entries.data();
        boxel_text_t part = boxel_p_text_part(layout, entry_index, text, font, measure_text, options);
        c.marks = base::arena_array(boxel_text_marks(*entry, part, font, measure_text, options));
        text_width = c.marks.empty() ? text_measure(font, text, c.runs, c.letter_spacing, 0, TEXT_NO_LIMIT)
                                     : static_cast<float>(text_marked_x(font, text, c.runs, c.letter_spacing, c.marks,
                                                                        static_cast<int64_t>(text.size())));
    } else {
        text_width = text_measure(font, text, c.runs, c.letter_spacing, 0, TEXT_NO_LIMIT);
    }
    const float line_height = options.line_height > 0 ? options.line_height : font->line_height;

    // 10. The label's box.
    const bool container = d.clip || in_wrap_row;
    box_decl_t decl;
    decl.width = width;
    decl.height = line_height_sizing(d.height, line_height);
    if (!container) decl.width.floor = std::max(decl.width.floor, text_width);
    boxel_box_config_t config = box_layout(decl);
    config.scroll_x = container;
    widget_begin(ui, LABEL_KIND, id, config, c);
    int64_t index = layout.open.back();
    note_name(d.script_name, index, c, fit);

    // 11. A clip container's one child carries the whole text's width.
    if (container) {
        layout.boxes[index].clips = true;
        boxel_box_config_t child;
        child.width = boxel_fixed(text_width);
        child.height = decl.height;
        boxel_box_begin(layout, p_part_id(id, 1), child);
        boxel_box_end(layout);
    }
    // 12.
    boxel_box_end(layout);
}

void label(ui_t& ui, id_t id, std::string_view text, const text_decl_t& decl) {
    text_decl_t d = decl;
    if (d.font == nullptr) d.font = font_ui(false);
    if (d.fit == text_fit_t::LAYOUT) d.width = boxel_fit();
    if (!d.enabled) d.flags |= label_flags::DISABLED;
    d.part = 0;
    d.owner = 0;
    d.owner_kind = nullptr;
    text_build(ui, id, text, d);
}

void text_owned(ui_t& ui, const widget_kind_t& owner_kind, id_t owner, int64_t part, id_t id, std::string_view text,
                const text_decl_t& decl) {
    if (owner_kind.draw_text == nullptr) base::fatal(base::message("% owns no labels", owner_kind.name));
    boxel_t& layout = ui.layout;
    boxel_id_entry_t* entry = boxel_id_find(layout.ids, owner);
    bool open = entry != nullptr && entry->frame == layout.ids.frame &&
                std::find(layout.open.begin(), layout.open.end(), entry->value) != layout.open.end();
    if (!open) base::fatal(base::message("a label owned by % built outside its begin", owner_kind.name));
    const widget_record_t* found = p_widget_of_box(ui, layout.open.back());
    if (found == nullptr || found->kind != &owner_kind) {
        std::string_view other = found != nullptr ? found->kind->name : std::string_view("box");
        base::fatal(base::message("a label owned by % names a % as its owner", owner_kind.name, other));
    }
    text_decl_t d = decl;
    d.style = text_style_t{};
    d.owner = owner;
    d.owner_kind = &owner_kind;
    d.part = part;
    text_build(ui, id, text, d);
}

// ---- Ink -------------------------------------------------------------------------------------

ink_t plain_ink(ui_t& ui, const widget_record_t& record, bool lent, bool disabled) {
    if (disabled) return {frame_colors().text_disabled, ink_state::DISABLED};
    if (lent) return lender_ink(ui, record);
    return {frame_colors().text, ink_state::PLAIN};
}

color_t alt_letter_ink(const widget_record_t& record, int64_t index, color_t ink, uint8_t state) {
    text_runs_t runs = record.config.runs;
    auto it = std::upper_bound(runs.begin(), runs.end(), index,
                               [](int64_t at, const text_run_t& run) { return at < run.start; });
    if (it != runs.begin()) {
        const text_run_t& run = *(it - 1);
        if (index < run.start + run.count) return style_ink(run.style, ink, state);
    }
    return ink;
}

void draw_alt_letter(font_t* font, std::string_view text, int64_t index, float x, float y, float letter_spacing,
                     color_t color, text_runs_t runs, int64_t run_offset) {
    if (index < 0 || index >= static_cast<int64_t>(text.size())) return;
    const float s = ui_scale();
    float left = text_x_of(font, text, runs, index, letter_spacing, run_offset);
    int64_t next = boxel_p_next_character(text, index);
    float right = text_x_of(font, text, runs, next, letter_spacing, run_offset);
    rect_t line{x + left, y + font->baseline + s, right - left, std::max(1.0f, s)};
    draw_rounded_rect(snap_rect(line), 0, color);
}

// ---- Drawing ---------------------------------------------------------------------------------

namespace {

text_overflow_t p_overflow(uint64_t flags) {
    if (!(flags & label_flags::SHORTENS)) return text_overflow_t::SHOW_ALL;
    if (flags & label_flags::AROUND_MATCH) return text_overflow_t::MATCH_ELLIPSIS;
    if (flags & label_flags::SHORTEN_OR_NOTHING) return text_overflow_t::ELLIPSIS_OR_EMPTY;
    return text_overflow_t::ELLIPSIS;
}

}  // namespace

text_shown_t label_shown(const widget_record_t& record, float width) {
    const widget_config_t& c = record.config;
    return text_shown(c.font != nullptr ? c.font : font_ui(false), c.text, width, p_overflow(c.flags), c.letter_spacing,
                      c.runs);
}

void draw_label_text(ui_t& ui, const widget_record_t& record, rect_t rect, color_t ink, uint8_t state) {
    const widget_config_t& c = record.config;
    font_t* font = c.font != nullptr ? c.font : font_ui(false);
    const int64_t index = c.alt_letter - 1;
    if (c.flags & label_flags::LAYOUT) {
        const text_lines_t& lines = record.seen.lines;
        draw_text_lines(font, c.text, lines, ink, clip_bounds(ui, true), true, c.runs, state);
        if (c.alt_letter <= 0) return;
        float y = lines.top;
        for (size_t i = 0; i < lines.lines.size(); ++i, y += lines.line_height) {
            const boxel_line_t& line = lines.lines[i];
            if (index < line.start || index >= line.start + line.length) continue;
            text_line_place_t place = p_text_line(lines, static_cast<int64_t>(i), y, clip_bounds(ui, true));
            int64_t end = std::min(line.start + line.length, static_cast<int64_t>(c.text.size()));
            std::string_view bytes =
                c.text.substr(static_cast<size_t>(line.start), static_cast<size_t>(end - line.start));
            draw_alt_letter(font, bytes, index - line.start, place.rect.x, y, lines.letter_spacing,
                            alt_letter_ink(record, index, ink, state), c.runs, line.start);
            return;
        }
        return;
    }
    if (!(rect.h > 0)) return;
    text_overflow_t mode = p_overflow(c.flags);
    text_align_t align = (c.flags & label_flags::CENTRE)  ? text_align_t::CENTRE
                         : (c.flags & label_flags::RIGHT) ? text_align_t::RIGHT
                                                          : text_align_t::LEFT;
    float drawn = draw_text_in_rect(font, c.text, rect, ink, mode, align, c.letter_spacing, c.runs, state, c.marks);
    if (c.alt_letter <= 0 || !(drawn > 0) || (c.flags & label_flags::AROUND_MATCH)) return;
    if (index >= static_cast<int64_t>(c.text.size())) return;
    float offset = align == text_align_t::RIGHT    ? rect.w - drawn
                   : align == text_align_t::CENTRE ? (rect.w - drawn) / 2
                                                   : 0;
    draw_alt_letter(font, c.text, index, rect.x + offset, rect.y + (rect.h - font->line_height) / 2, c.letter_spacing,
                    alt_letter_ink(record, index, ink, state), c.runs, 0);
}

void draw_label(ui_t& ui, widget_record_t& record, rect_t rect) {
    const widget_config_t& c = record.config;
    bool lent = (c.flags & label_flags::LENT) != 0;
    if (c.owner != 0 && !lent) {
        // A caption of a control that draws its labels itself.
        c.owner_kind->draw_text(ui, record, rect);
        return;
    }
    ink_t ink = plain_ink(ui, record, lent, (c.flags & label_flags::DISABLED) != 0);
    draw_label_text(ui, record, rect, style_ink(c.style, ink.color, ink.state), ink.state);
}

void label_fill_seen(ui_t& ui, widget_record_t& record, rect_t) {
    if (record.config.flags & label_flags::LAYOUT) record.seen.lines = p_text_lines(ui.layout, record.box);
}

widget_stays_t p_label_confined(const widget_record_t& record) {
    if (record.config.flags & label_flags::LAYOUT) return {true, true, p_text_reach(record.seen.lines)};
    const font_t* font = record.config.font;
    return {false, true, font != nullptr ? font->line_height : 0};
}

namespace {

widget_kind_t label_kind() {
    widget_kind_t k;
    k.name = "label";
    k.draw = draw_label;
    k.stays_in = p_label_confined;
    k.frame_key = frame_key_plain;
    k.fill_seen = label_fill_seen;
    return k;
}

}  // namespace

const widget_kind_t LABEL_KIND = label_kind();

}  // namespace vuzar
