// The kit host's scenes of boxes, labels, tooltips and pictures; see kit_controls.h.
//
// Scene "boxes": looks with even and uneven radii and borders, a header band and a tinted band
// with rules, upright dividers between boxes, a wrap row of chips, a box floating at an offset
// ("box_at") and a translucent overlay over a box.
// Scene "labels": tones, coloured, bold, mono and matched runs, a label inside a control that
// lends its ink, a disabled one, access letters, a paragraph wrapped in its column, and the
// three shortening fits in narrow rows ("short_label", "nothing_label", "match_label").
// Scene "tooltip": a shortened label "long_label" that shows its whole text when the mouse
// rests on it, and a box "tipped" with a tooltip of its own.
// Scene "pictures": icons in the text colour, in colours of their own, mirrored and disabled,
// an image contained and covering, status dots and a canvas that draws a gradient.
#include "kit_controls.h"
#include "kit_scenes.h"

#include <string>

#include "vuzar/draw/draw_list.h"
#include "vuzar/draw/shapes.h"
#include "vuzar/images/image.h"
#include "vuzar/text/font.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/bands.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/labels.h"
#include "vuzar/widgets/pictures.h"
#include "vuzar/widgets/tooltips.h"

namespace vuzar {

namespace {

id_t id_of(std::string_view name) {
    return p_id(name, 0);
}

box_decl_t fixed(float w, float h) {
    box_decl_t d;
    d.width = boxel_fixed(w * ui_scale());
    d.height = boxel_fixed(h * ui_scale());
    return d;
}

void column_begin(ui_t& ui, std::string_view name, float gap) {
    kit_column_begin(ui, name, gap);
}

void row_begin(ui_t& ui, std::string_view name, float gap = 12) {
    box_decl_t d;
    d.width = boxel_grow();
    d.gap = gap;
    d.align_y = boxel_align_t::CENTRE;
    box_begin(ui, id_of(name), d);
}

// A box of a fixed size with a look.
void looked_box(ui_t& ui, std::string_view name, float w, float h, const look_t& look) {
    box_begin(ui, id_of(name), fixed(w, h));
    set_look(ui, look);
    box_end(ui);
}

// ---- Boxes -----------------------------------------------------------------------------------

void scene_boxes(ui_t& ui) {
    const theme_colors_t& c = frame_colors();
    column_begin(ui, "boxes", 12);

    row_begin(ui, "looks");
    looked_box(ui, "even", 90, 50, look_of(c.control_bg, c.control_border, {10, 10, 10, 10}, {2, 2, 2, 2}));
    looked_box(ui, "uneven", 90, 50, look_of(c.selected_bg, c.text_strong, {0, 16, 16, 0}, {1, 2, 3, 4}));
    looked_box(ui, "border only", 90, 50, look_of({}, c.danger, {4, 4, 4, 4}, {2, 2, 2, 2}));
    looked_box(ui, "fill only", 90, 50, look_of(c.accent, {}, {25, 0, 0, 25}));
    box_end(ui);

    band_decl_t header;
    header.top_line = true;
    header.bottom_line = true;
    header.padding = {10, 10, 0, 0};
    header.align_y = boxel_align_t::CENTRE;
    band_begin(ui, id_of("header band"), header);
    label(ui, id_of("band label"), "Header band");
    band_end(ui);
    band_decl_t tinted;
    tinted.height = 20;
    tinted.fill = color_with_alpha(c.accent, 0.25f);
    tinted.bottom_line = true;
    band_begin(ui, id_of("tinted band"), tinted);
    band_end(ui);

    row_begin(ui, "dividers", 8);
    for (int i = 0; i < 4; ++i) {
        if (i > 0) upright_divider(ui, p_child_id(id_of("rule"), i), 24);
        looked_box(ui, part_name("cell", i), 40, 24, look_of(c.control_bg));
    }
    spacer(ui, id_of("spacer"));
    looked_box(ui, "far end", 40, 24, look_of(c.selected_bg));
    box_end(ui);

    row_begin(ui, "floats", 24);
    wrap_row_decl_t wrap;
    wrap.width = boxel_fixed(200 * ui_scale());
    wrap.item_gap = 6;
    wrap.line_gap = 6;
    wrap_row_begin(ui, id_of("chips"), wrap);
    const float widths[] = {50, 30, 70, 40, 60, 35, 45};
    for (int i = 0; i < 7; ++i) {
        looked_box(ui, part_name("chip", i), widths[i], 18,
                   look_of(c.control_bg, c.control_border, {9, 9, 9, 9}, {1, 1, 1, 1}));
    }
    wrap_row_end(ui);

    box_begin(ui, id_of("holder"), fixed(140, 80));
    set_look(ui, look_of(c.panel_bg, c.divider, {6, 6, 6, 6}, {1, 1, 1, 1}));
    box_at_decl_t at;
    at.rect = {20, 10, 60, 0};
    at.padding = {4, 4, 4, 4};
    box_at_begin(ui, id_of("box_at"), at);
    set_look(ui, look_of(c.accent, {}, {4, 4, 4, 4}));
    looked_box(ui, "inside box_at", 30, 20, look_of(c.card_bg));
    box_at_end(ui);
    box_end(ui);

    looked_box(ui, "covered", 100, 60, look_of(c.control_bg, c.control_border, {}, {1, 1, 1, 1}));
    widget_config_t cover;
    cover.draw_order = 1;
    cover.look = look_of(color_with_alpha(c.danger, 0.4f), c.danger, {8, 8, 8, 8}, {2, 2, 2, 2});
    overlay(ui, id_of("overlay"), id_of("covered"), BOX_KIND, cover);
    box_end(ui);

    box_end(ui);
}

// ---- Labels ----------------------------------------------------------------------------------

const color_t LENT{1, 1, 1, 1};
const widget_kind_t INK_LENDER = [] {
    widget_kind_t k;
    k.name = "kit lender";
    k.draw = draw_box_fill;
    k.draw_after = draw_box_border;
    k.stays_in = stays_in_box;
    k.frame_key = frame_key_plain;
    k.text_ink = [](ui_t&, const widget_record_t&, color_t& color, uint8_t& state) {
        color = LENT;
        state = ink_state::SELECTED;
    };
    return k;
}();

text_decl_t styled(text_style_t style) {
    text_decl_t d;
    d.style = style;
    return d;
}

void narrow(ui_t& ui, std::string_view name, float width, std::string_view text, text_decl_t d) {
    box_begin(ui, id_of(std::string(name) + " row"), fixed(width, 20));
    d.width = boxel_grow();
    d.script_name = name;
    label(ui, id_of(name), text, d);
    box_end(ui);
}

void scene_labels(ui_t& ui) {
    const theme_colors_t& c = frame_colors();
    column_begin(ui, "labels", 8);

    row_begin(ui, "tones");
    label(ui, id_of("normal"), "Normal");
    label(ui, id_of("strong"), "Strong", styled({{}, text_tone_t::STRONG, 0, 0}));
    label(ui, id_of("dim"), "Dim", styled({{}, text_tone_t::DIM, 0, 0}));
    label(ui, id_of("hint"), "Hint", styled({{}, text_tone_t::HINT, 0, 0}));
    label(ui, id_of("coloured"), "Danger", styled({c.danger, text_tone_t::NORMAL, 0, 0}));
    text_decl_t off;
    off.enabled = false;
    label(ui, id_of("disabled"), "Disabled", off);
    box_end(ui);

    static const text_run_t runs[] = {
        {0, 4, {{}, text_tone_t::NORMAL, FONT_BOLD, 0}},
        {5, 4, {{}, text_tone_t::NORMAL, 0, TEXT_MONO}},
        {10, 5, {{}, text_tone_t::NORMAL, 0, TEXT_MATCH}},
        {16, 6, {{}, text_tone_t::DIM, FONT_ITALIC, TEXT_UNDERLINE}},
        {23, 6, {c.accent, text_tone_t::NORMAL, 0, TEXT_STRIKE}},
    };
    text_decl_t with_runs;
    with_runs.runs = runs;
    label(ui, id_of("runs"), "Bold mono match italic struck", with_runs);

    box_decl_t lender_box;
    lender_box.padding = {8, 8, 4, 4};
    lender_box.gap = 8;
    widget_config_t lender;
    lender.look = look_of(c.selected_bg, {}, {6, 6, 6, 6});
    widget_begin(ui, INK_LENDER, id_of("lender"), box_layout(lender_box), lender);
    label(ui, id_of("lent"), "Lent ink");
    label(ui, id_of("lent hint"), "keeps its tone", styled({{}, text_tone_t::HINT, 0, 0}));
    label(ui, id_of("lent colour"), "own colour", styled({c.danger, text_tone_t::NORMAL, 0, 0}));
    box_end(ui);

    row_begin(ui, "access letters", 16);
    for (int i = 0; i < 3; ++i) {
        text_decl_t d;
        d.alt_letter = i == 0 ? 1 : i == 1 ? 3 : 5;
        d.options.align = i == 0 ? text_align_t::LEFT : i == 1 ? text_align_t::CENTRE : text_align_t::RIGHT;
        d.width = boxel_fixed(110 * ui_scale());
        box_begin(ui, p_child_id(id_of("access"), i), fixed(110, 22));
        set_look(ui, look_of(c.panel_bg));
        label(ui, p_child_id(id_of("access label"), i), i == 0 ? "File" : i == 1 ? "Options" : "Window", d);
        box_end(ui);
    }
    box_end(ui);

    box_decl_t para_column = fixed(300, 0);
    para_column.height = boxel_fit();
    box_begin(ui, id_of("paragraph column"), para_column);
    text_decl_t para;
    para.fit = text_fit_t::LAYOUT;
    para.alt_letter = 42;
    label(ui, id_of("paragraph"),
          "A paragraph is laid out by the layout's text boxes: it wraps at word boundaries within its column "
          "and grows as tall as its lines.",
          para);
    box_end(ui);

    row_begin(ui, "fits", 16);
    narrow(ui, "short_label", 90, "Connection settings for production", {});
    text_decl_t nothing;
    nothing.fit = text_fit_t::SHORTEN_OR_NOTHING;
    narrow(ui, "nothing_label", 6, "Hidden", nothing);
    static const text_run_t match[] = {{27, 10, {{}, text_tone_t::NORMAL, 0, TEXT_MATCH}}};
    text_decl_t around;
    around.fit = text_fit_t::AROUND_MATCH;
    around.runs = match;
    narrow(ui, "match_label", 120, "The rows of the table named customers_2024", around);
    text_decl_t clip;
    clip.fit = text_fit_t::CLIP;
    narrow(ui, "clip_label", 70, "Clipped at its box", clip);
    box_end(ui);

    box_end(ui);
}

// ---- Tooltip ---------------------------------------------------------------------------------

void scene_tooltip(ui_t& ui) {
    const theme_colors_t& c = frame_colors();
    column_begin(ui, "tooltip", 16);
    box_begin(ui, id_of("long row"), fixed(120, 22));
    text_decl_t d;
    d.width = boxel_grow();
    d.script_name = "long_label";
    label(ui, id_of("long_label"), "A label far too long for the room it has", d);
    box_end(ui);

    box_begin(ui, id_of("tipped"), fixed(140, 40));
    set_look(ui, look_of(c.control_bg, c.control_border, {6, 6, 6, 6}, {1, 1, 1, 1}));
    tooltip(ui, id_of("tipped"), "Boxes carry tooltips of their own, wrapped at their width");
    box_end(ui);
    box_end(ui);
}

// ---- Pictures --------------------------------------------------------------------------------

void paint_gradient(ui_t&, id_t, rect_t rect, void*) {
    const theme_colors_t& c = frame_colors();
    draw_gradient_rect(rect, c.accent, c.danger, c.selected_bg, c.card_bg);
    draw_circle(rect.x + rect.w / 2, rect.y + rect.h / 2, rect.h / 4, c.text);
}

void scene_pictures(ui_t& ui, const std::string& source) {
    const theme_colors_t& c = frame_colors();
    column_begin(ui, "pictures", 16);

    row_begin(ui, "icons");
    icon_box(ui, id_of("check"), "check", 16);
    icon_box(ui, id_of("chevron"), "chevron", 24);
    icon_box(ui, id_of("mirrored"), "chevron", 24, {}, true);
    icon_box(ui, id_of("disabled icon"), "search", 24, {c.danger, text_tone_t::NORMAL, 0, 0}, false, false);
    icon_box_colored(ui, id_of("coloured icon"), "override", 24, c.accent);
    box_end(ui);

    row_begin(ui, "images");
    const image_t* picture = image_get(source + "/tests/fixtures/ui/kit/images/quadrants.png");
    image(ui, id_of("contained"), picture, 80, 80, image_fit_t::CONTAIN);
    image(ui, id_of("covering"), picture, 80, 80, image_fit_t::COVER);
    image(ui, id_of("wide cover"), picture, 160, 40, image_fit_t::COVER);
    box_end(ui);

    row_begin(ui, "dots", 10);
    status_dot(ui, id_of("dot ok"), {0.2f, 0.7f, 0.3f, 1}, 10);
    status_dot(ui, id_of("dot busy"), {0.95f, 0.65f, 0.1f, 1}, 10);
    status_dot(ui, id_of("dot failed"), c.danger, 14);
    box_end(ui);

    canvas_decl_t d;
    d.width = boxel_fixed(200 * ui_scale());
    d.height = boxel_fixed(50 * ui_scale());
    d.clip = true;
    canvas(ui, id_of("canvas"), paint_gradient, nullptr, d);

    box_end(ui);
}

}  // namespace

bool kit_controls_scene(ui_t& ui, std::string_view scene, const std::string& source) {
    if (scene == "boxes") {
        scene_boxes(ui);
    } else if (scene == "labels") {
        scene_labels(ui);
    } else if (scene == "tooltip") {
        scene_tooltip(ui);
    } else if (scene == "pictures") {
        scene_pictures(ui, source);
    } else {
        return false;
    }
    return true;
}

bool p_kit_controls_scene(std::string_view scene) {
    return scene == "boxes" || scene == "labels" || scene == "tooltip" || scene == "pictures";
}

}  // namespace vuzar
