// Labels without a display: the ink of every style in every ink state, ink lent by an enclosing
// control (and not through a floating box, nor after the lender closed), what each fit shows
// and sizes, the access letter's underline, text_owned's misuse sentences, long texts through
// the text cache, and texts that do not outlive their frame.
#include "vuzar/widgets/labels.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/arena.h"
#include "key_fixture.h"
#include "text_fonts.h"
#include "vuzar/draw/draw_list.h"
#include "vuzar/platform/platform.h"
#include "vuzar/text/draw_text.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/pictures.h"

using namespace vuzar;

namespace labels_test {

bool same(color_t a, color_t b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

const color_t LENT_INK{0.2f, 0.4f, 0.6f, 1};

// A control kind that lends its ink (selected) to the labels and icons inside it.
void lend(ui_t&, const widget_record_t&, color_t& color, uint8_t& state) {
    color = LENT_INK;
    state = ink_state::SELECTED;
}
const widget_kind_t LENDER = [] {
    widget_kind_t k;
    k.name = "lender";
    k.text_ink = lend;
    return k;
}();
// A control that draws its captions itself.
const widget_kind_t CAPTIONED = [] {
    widget_kind_t k;
    k.name = "captioned";
    k.draw = [](ui_t&, widget_record_t&, rect_t) {};
    k.draw_text = [](ui_t&, widget_record_t&, rect_t) {};
    k.stays_in = stays_in_box;
    k.frame_key = frame_key_plain;
    return k;
}();
const widget_kind_t UNCAPTIONED = [] {
    widget_kind_t k;
    k.name = "plain control";
    k.draw = [](ui_t&, widget_record_t&, rect_t) {};
    k.stays_in = stays_in_box;
    k.frame_key = frame_key_plain;
    return k;
}();

class Labels : public testing::Test {
  protected:
    std::unique_ptr<ui_t> owned = std::make_unique<ui_t>();
    ui_t& ui = *owned;
    font_t* font = nullptr;

    void SetUp() override {
        text_fonts::set_up();
        theme_copy_for_frame();
        font = font_ui(false);
    }
    void build(const std::function<void()>& body, float w = 600, float h = 400) {
        build_begin(ui, w, h);
        body();
        build_end(ui);
    }
    const widget_record_t& record(std::string_view name) {
        const widget_record_t* r = p_widget(ui, p_id(name));
        EXPECT_NE(r, nullptr) << name;
        return *r;
    }
    const boxel_box_t& box(std::string_view name) { return *boxel_p_box(ui.layout, p_id(name)); }
    // A row of a fixed width holding one label.
    void in_row(float width, const std::function<void()>& body) {
        box_decl_t row;
        row.width = boxel_fixed(width);
        box_begin(ui, p_id(std::string("row") + std::to_string(rows++)), row);
        body();
        box_end(ui);
    }
    int rows = 0;
};

// The ink rules written out: a colour of its own (the accent for MATCH) wins in states 0 and 1,
// is dimmed halfway to text_disabled in 3 and dropped in 2 and 4; without one the tone picks a
// theme ink in state 0, DIM and HINT read text_dim in state 1, everything else takes the ink.
color_t rule_ink(const text_style_t& style, color_t ink, uint8_t state, const theme_colors_t& t) {
    color_t own = (style.flags & TEXT_MATCH) ? t.accent : style.color;
    if (own.a > 0) {
        if (state <= 1) return own;
        if (state == 3) {
            auto mid = [](float a, float b) { return a + (b - a) * 0.5f; };
            return {mid(own.r, t.text_disabled.r), mid(own.g, t.text_disabled.g), mid(own.b, t.text_disabled.b),
                    mid(own.a, t.text_disabled.a)};
        }
        return ink;
    }
    bool dim_or_hint = style.tone == text_tone_t::DIM || style.tone == text_tone_t::HINT;
    if (state == 1) return dim_or_hint ? t.text_dim : ink;
    if (state != 0) return ink;
    switch (style.tone) {
        case text_tone_t::STRONG:
            return t.text_strong;
        case text_tone_t::DIM:
            return t.text_dim;
        case text_tone_t::HINT:
            return t.text_hint;
        default:
            return ink;
    }
}

TEST_F(Labels, EveryStyleTakesItsInkInEveryState) {
    const theme_colors_t& t = frame_colors();
    const color_t ink{0.5f, 0.25f, 0.125f, 1};
    const color_t colours[] = {{}, {1, 0, 0, 1}};
    const text_tone_t tones[] = {text_tone_t::NORMAL, text_tone_t::DIM, text_tone_t::HINT, text_tone_t::STRONG};
    int checked = 0;
    for (uint8_t state = 0; state <= 4; ++state) {
        for (color_t colour : colours) {
            for (text_tone_t tone : tones) {
                for (text_flags_t flags : {text_flags_t(0), TEXT_MATCH}) {
                    text_style_t style{colour, tone, 0, flags};
                    EXPECT_TRUE(same(style_ink(style, ink, state), rule_ink(style, ink, state, t)))
                        << "state " << int(state) << " colour " << colour.a << " tone " << int(tone) << " flags "
                        << int(flags);
                    ++checked;
                }
            }
        }
    }
    EXPECT_EQ(checked, 80);
}

TEST_F(Labels, LendersInkTheLabelsInsideThemButNotThroughAFloatingBox) {
    build([&] {
        widget_begin(ui, LENDER, p_id("row"), {}, {});
        label(ui, p_id("inside"), "Name");
        icon_box(ui, p_id("icon"), "check", 16);
        icon_box_colored(ui, p_id("own icon"), "check", 16, {1, 0, 0, 1});
        box_begin(ui, p_id("popup"));
        boxel_float(ui.layout, {});
        label(ui, p_id("in popup"), "Name");
        box_end(ui);
        label(ui, p_id("after popup"), "Name");
        boxel_box_end(ui.layout);
        label(ui, p_id("after row"), "Name");
    });
    struct {
        const char* name;
        bool lent;
    } cases[] = {{"inside", true},    {"icon", true},        {"own icon", false},
                 {"in popup", false}, {"after popup", true}, {"after row", false}};
    for (const auto& c : cases) {
        const widget_record_t& r = record(c.name);
        EXPECT_EQ((r.config.flags & label_flags::LENT) != 0, c.lent) << c.name;
        EXPECT_EQ(r.config.owner, c.lent ? p_id("row") : 0) << c.name;
        ink_t ink = plain_ink(ui, r, c.lent, false);
        EXPECT_TRUE(same(ink.color, c.lent ? LENT_INK : frame_colors().text)) << c.name;
        EXPECT_EQ(ink.state, c.lent ? ink_state::SELECTED : ink_state::PLAIN) << c.name;
    }
    // The closed row's entry was dropped when the label after it asked.
    EXPECT_TRUE(ui.widgets.lenders.empty());
    ink_t disabled = plain_ink(ui, record("inside"), true, true);
    EXPECT_TRUE(same(disabled.color, frame_colors().text_disabled));
    EXPECT_EQ(disabled.state, ink_state::DISABLED);
}

TEST_F(Labels, EachFitShowsAndSizesItsOwnWay) {
    const std::string text = "Connection settings for production";
    const float whole = text_measure(font, text, {}, 0, 0, TEXT_NO_LIMIT);
    const float narrow = font_measure(font, "Conn", 0, 0) + font_measure(font, "\xE2\x80\xA6", 0, 0) + 1;
    const float tiny = 2;
    std::vector<text_run_t> match = {{23, 10, {{}, text_tone_t::NORMAL, 0, TEXT_MATCH}}};
    struct {
        const char* name;
        text_fit_t fit;
        float row;
        std::string shown;
        bool shortens;
    } cases[] = {
        {"shorten", text_fit_t::SHORTEN, narrow, "Conn\xE2\x80\xA6", true},
        {"shorten wide", text_fit_t::SHORTEN, whole + 20, text, true},
        {"nothing", text_fit_t::SHORTEN_OR_NOTHING, tiny, "", true},
        {"clip", text_fit_t::CLIP, narrow, text, false},
        {"whole", text_fit_t::WHOLE, narrow, text, false},
    };
    build([&] {
        for (const auto& c : cases) {
            in_row(c.row, [&] {
                text_decl_t d;
                d.fit = c.fit;
                d.width = boxel_grow();
                label(ui, p_id(c.name), text, d);
            });
        }
        in_row(whole / 2, [&] {
            text_decl_t d;
            d.fit = text_fit_t::AROUND_MATCH;
            d.width = boxel_grow();
            d.runs = match;
            label(ui, p_id("around"), text, d);
        });
    });
    for (const auto& c : cases) {
        const widget_record_t& r = record(c.name);
        EXPECT_EQ((r.config.flags & label_flags::SHORTENS) != 0, c.shortens) << c.name;
        EXPECT_EQ(std::string(label_shown(r, box(c.name).final_size[0]).text()), c.shown) << c.name;
        EXPECT_EQ(box(c.name).final_size[1], font->line_height) << c.name;
    }
    EXPECT_TRUE(record("clip").config.clip);
    EXPECT_FALSE(record("whole").config.clip);
    // Shortening never goes below three letters and the ellipsis; a clipped or whole label may.
    EXPECT_FLOAT_EQ(box("shorten").least[0], shorten_text_min_width(font, text, {}, 0));
    EXPECT_EQ(box("whole").least[0], 0);
    std::string around(label_shown(record("around"), box("around").final_size[0]).text());
    EXPECT_NE(around.find("production"), std::string::npos) << around;
    EXPECT_EQ(around.rfind("\xE2\x80\xA6", 0), 0u) << around;
}

TEST_F(Labels, ALabelInAWrapRowOrClippedScrollsInsideItsBox) {
    const std::string text = "A rather long caption";
    const float whole = text_measure(font, text, {}, 0, 0, TEXT_NO_LIMIT);
    build([&] {
        wrap_row_begin(ui, p_id("wrap"), {});
        label(ui, p_id("wrapped"), text);
        wrap_row_end(ui);
        text_decl_t d;
        d.clip = true;
        label(ui, p_id("clipped"), text, d);
        label(ui, p_id("plain"), text);
    });
    for (const char* name : {"wrapped", "clipped"}) {
        const boxel_box_t& b = box(name);
        EXPECT_TRUE(b.config.scroll_x) << name;
        EXPECT_TRUE(b.clips) << name;
        const boxel_box_t* child = boxel_p_box(ui.layout, p_part_id(p_id(name), 1));
        ASSERT_NE(child, nullptr) << name;
        EXPECT_EQ(child->config.width.kind, boxel_sizing_kind_t::FIXED);
        EXPECT_FLOAT_EQ(child->config.width.min, whole);
        EXPECT_FLOAT_EQ(b.final_size[0], whole) << name;
    }
    EXPECT_FALSE(box("plain").config.scroll_x);
    EXPECT_EQ(boxel_p_box(ui.layout, p_part_id(p_id("plain"), 1)), nullptr);
}

// Vertices a label adds to the draw list when drawn into a rect.
size_t drawn_vertices(ui_t& ui, const widget_record_t& r, rect_t rect) {
    draw_list_empty();
    widget_record_t copy = r;
    draw_label(ui, copy, rect);
    return draw_list().vertices.size();
}

TEST_F(Labels, TheAccessLetterIsUnderlinedExceptAroundAMatch) {
    platform_window().width = 800;
    platform_window().height = 600;
    std::vector<text_run_t> match = {{0, 4, {{}, text_tone_t::NORMAL, 0, TEXT_MATCH}}};
    build([&] {
        for (int alt : {0, 1, 2}) {
            text_decl_t d;
            d.alt_letter = alt;
            d.options.align = text_align_t::CENTRE;
            label(ui, p_id("centre" + std::to_string(alt)), "Open", d);
            d.fit = text_fit_t::AROUND_MATCH;
            d.runs = match;
            label(ui, p_id("match" + std::to_string(alt)), "Open", d);
        }
        text_decl_t outside;
        outside.alt_letter = 9;
        label(ui, p_id("outside"), "Open", outside);
    });
    const rect_t rect{10, 10, 200, 30};
    size_t plain = drawn_vertices(ui, record("centre0"), rect);
    size_t underlined = drawn_vertices(ui, record("centre1"), rect);
    EXPECT_GT(underlined, plain);
    EXPECT_EQ(drawn_vertices(ui, record("centre2"), rect), underlined);
    EXPECT_EQ(drawn_vertices(ui, record("outside"), rect), plain);
    size_t match_plain = drawn_vertices(ui, record("match0"), rect);
    EXPECT_EQ(drawn_vertices(ui, record("match1"), rect), match_plain);

    // The centred underline starts at the centred first letter.
    draw_list_empty();
    widget_record_t r = record("centre1");
    draw_label(ui, r, rect);
    const std::vector<draw_vertex_t>& v = draw_list().vertices;
    float drawn = text_measure(font, "Open", {}, 0, 0, TEXT_NO_LIMIT);
    // Vertices are in clip space: x pixels = (x + 1) / 2 * window width.
    float left = v.back().position[0];
    for (size_t i = v.size() - 6; i < v.size(); ++i) left = std::min(left, v[i].position[0]);
    EXPECT_FLOAT_EQ((left + 1) / 2 * 800, std::floor(rect.x + (rect.w - drawn) / 2 + 0.5f));
    draw_list_empty();
}

TEST_F(Labels, OwnedLabelsMustSitInTheirOwnersOpenBox) {
    build([&] {
        widget_begin(ui, CAPTIONED, p_id("button"), {}, {});
        text_owned(ui, CAPTIONED, p_id("button"), 3, p_id("caption"), "OK", {});
        boxel_box_end(ui.layout);
    });
    const widget_record_t& caption = record("caption");
    EXPECT_EQ(caption.config.owner, p_id("button"));
    EXPECT_EQ(caption.config.owner_kind, &CAPTIONED);
    EXPECT_EQ(caption.config.part, 3);
    EXPECT_EQ(caption.config.flags & label_flags::LENT, 0u);

    struct misuse_t {
        std::string sentence;
        std::function<void(ui_t&)> run;
    } misuses[] = {
        {"plain control owns no labels",
         [](ui_t& u) { text_owned(u, UNCAPTIONED, p_id("x"), 0, p_id("caption"), "OK", {}); }},
        {"a label owned by captioned built outside its begin",
         [](ui_t& u) {
             widget_begin(u, CAPTIONED, p_id("button"), {}, {});
             boxel_box_end(u.layout);
             text_owned(u, CAPTIONED, p_id("button"), 0, p_id("caption"), "OK", {});
         }},
        {"a label owned by captioned names a box as its owner",
         [](ui_t& u) {
             widget_begin(u, CAPTIONED, p_id("button"), {}, {});
             box_begin(u, p_id("inner"));
             text_owned(u, CAPTIONED, p_id("button"), 0, p_id("caption"), "OK", {});
         }},
        {"a label owned by captioned names a plain control as its owner",
         [](ui_t& u) {
             widget_begin(u, CAPTIONED, p_id("button"), {}, {});
             widget_begin(u, UNCAPTIONED, p_id("inner"), {}, {});
             text_owned(u, CAPTIONED, p_id("button"), 0, p_id("caption"), "OK", {});
         }},
    };
    for (const misuse_t& m : misuses) {
        EXPECT_DEATH(
            {
                ui_t* u = new ui_t;
                build_begin(*u, 100, 100);
                m.run(*u);
            },
            "^fatal: " + key_test::literal(m.sentence) + "\n$");
    }
}

// Whether the layout's text cache holds an entry for the text.
bool cached(const ui_t& ui, std::string_view text) {
    for (const boxel_text_cache_entry_t& e : ui.layout.text_entries) {
        if (e.last_used != 0 && e.text == text) return true;
    }
    return false;
}

TEST_F(Labels, LongOneLineTextsGoThroughTheTextCache) {
    const std::string long_text(2000, 'x');
    const std::string short_text(1000, 'y');
    const std::string long_shortened(2000, 'z');
    text_decl_t whole;
    whole.fit = text_fit_t::WHOLE;
    build([&] {
        label(ui, p_id("long"), long_text, whole);
        label(ui, p_id("short"), short_text, whole);
        label(ui, p_id("shortened"), long_shortened);
    });
    EXPECT_TRUE(cached(ui, long_text));
    EXPECT_FALSE(record("long").config.marks.empty());
    EXPECT_FALSE(cached(ui, short_text));
    EXPECT_TRUE(record("short").config.marks.empty());
    EXPECT_FALSE(cached(ui, long_shortened));
    // Measured from the marks or letter by letter, a text is as wide.
    EXPECT_FLOAT_EQ(box("long").config.width.floor, text_measure(font, long_text, {}, 0, 0, TEXT_NO_LIMIT));
}

TEST_F(Labels, LayoutTextsWrapInTheirBoxAndKeepTheirLines) {
    text_decl_t d;
    d.fit = text_fit_t::LAYOUT;
    build([&] {
        box_decl_t column;
        column.width = boxel_fixed(120);
        column.direction = boxel_direction_t::TOP_TO_BOTTOM;
        box_begin(ui, p_id("column"), column);
        label(ui, p_id("para"), "The quick brown fox jumps over the lazy dog again and again", d);
        box_end(ui);
    });
    widget_record_t& r = *p_widget(ui, p_id("para"));
    EXPECT_EQ(r.config.draw_order, 1);
    EXPECT_NE(r.config.flags & label_flags::LAYOUT, 0u);
    label_fill_seen(ui, r, {});
    EXPECT_GT(r.seen.lines.lines.size(), 1u);
    widget_stays_t stays = p_label_confined(r);
    EXPECT_TRUE(stays.x && stays.y);
    EXPECT_EQ(stays.outset, r.seen.lines.line_height);
}

TEST_F(Labels, TextsAreTheFramesOwnCopies) {
    std::string text = "changing";
    build([&] { label(ui, p_id("copy"), text); });
    text[0] = 'X';
    EXPECT_EQ(record("copy").config.text, "changing");
#if defined(__SANITIZE_ADDRESS__)
    // The next frame's input passes find last frame's texts gone.
    std::string_view kept = record("copy").config.text;
    EXPECT_DEATH(
        {
            base::arena_reset(base::frame_arena());
            volatile char c = kept[0];
            (void)c;
        },
        "use-after-poison");
#endif
}

}  // namespace
