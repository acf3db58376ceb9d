// Letters as quads of the letter sheet, decorations and the visible band of long marked texts;
// see draw_text.h.
#include "vuzar/text/draw_text.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/fatal.h"
#include "base/utf8.h"
#include "vuzar/draw/draw_list.h"
#include "vuzar/platform/platform.h"
#include "vuzar/theme/theme.h"
#include "vuzar/theme/theme_mode.h"

namespace vuzar {

void (*drawn_letter_hook)(std::string_view text, int64_t at, rect_t rect) = nullptr;

namespace {

// One open decoration: strike-through or underline, from its start x in its first ink.
struct decoration_t {
    bool open = false;
    float start_x = 0;
    float y = 0;
    color_t ink;
    int64_t run = -1;
};

void close_decoration(decoration_t& d, float end_x, float thickness) {
    if (!d.open) return;
    d.open = false;
    rect_t r = snap_rect({d.start_x, d.y, end_x - d.start_x, thickness});
    emit_quad(r, WHITE_POINT, WHITE_POINT, WHITE_POINT, WHITE_POINT, d.ink, d.ink, d.ink, d.ink, 0);
}

}  // namespace

color_t style_ink(const text_style_t& style, color_t ink, uint8_t state) {
    const theme_colors_t& inks = frame_colors();
    color_t own = (style.flags & TEXT_MATCH) ? inks.accent : style.color;
    if (own.a > 0) {
        if (state == 0 || state == 1) return own;
        if (state == 3) {
            color_t to = inks.text_disabled;
            return {own.r + (to.r - own.r) * 0.5f, own.g + (to.g - own.g) * 0.5f, own.b + (to.b - own.b) * 0.5f,
                    own.a + (to.a - own.a) * 0.5f};
        }
        return ink;
    }
    if (state == 0) {
        switch (style.tone) {
            case text_tone_t::STRONG:
                return inks.text_strong;
            case text_tone_t::DIM:
                return inks.text_dim;
            case text_tone_t::HINT:
                return inks.text_hint;
            case text_tone_t::NORMAL:
                return ink;
        }
    }
    if (state == 1 && (style.tone == text_tone_t::DIM || style.tone == text_tone_t::HINT)) return inks.text_dim;
    return ink;
}

float draw_text_at(font_t* font, std::string_view text, float x, float y, color_t ink, float spacing, float space_extra,
                   text_runs_t runs, int64_t run_offset, uint8_t ink_state, std::span<const boxel_mark_t> marks) {
    const float B = y + font->baseline;
    float pen = x, w = 0, stop = std::numeric_limits<float>::max();
    size_t first = 0;
    const bool long_marked = !marks.empty() && text.size() >= 1025;
    double xd = 0;
    if (long_marked) {
        base::fatal_if(space_extra != 0, "marked text takes no space_extra: the marks don't hold it");
        const window_state_t& window = platform_window();
        const std::vector<rect_t>& clips = draw_list().clips;
        float L = 0, V = static_cast<float>(window.width);
        if (!clips.empty()) {
            const rect_t& c = clips.back();
            L = std::max(c.x, 0.0f);
            V = std::max(0.0f, std::min(static_cast<float>(window.width), c.x + c.w) - L);
        }
        // The marks index the full text, of which text is the slice at run_offset.
        const int64_t d = run_offset;
        std::string_view full(text.data() - d, static_cast<size_t>(d) + text.size());
        xd = text_marked_x(font, full, runs, spacing, marks, d);
        if (marks.size() >= 2) {
            auto after =
                std::partition_point(marks.begin(), marks.end(), [d](const boxel_mark_t& m) { return m.at <= d; });
            const boxel_mark_t* chosen = nullptr;
            for (auto it = after; it != marks.end() && it->at < d + static_cast<int64_t>(text.size()); ++it) {
                if (x + static_cast<float>(it->x - xd) > L - font->line_height) break;
                chosen = &*it;
            }
            if (chosen) {
                first = static_cast<size_t>(chosen->at - d);
                pen = x + static_cast<float>(chosen->x - xd);
                w = static_cast<float>(chosen->x - xd);
            }
        }
        stop = L + V + font->line_height;
    }
    const window_state_t& window = platform_window();
    const float px = window.display_scale * ui_zoom();
    const float strike_y = std::floor(B - 0.3f * font->baseline + 0.5f);
    const float underline_y = B + px;
    const float thickness = std::max(1.0f, px);
    decoration_t strike, underline;
    int64_t index = text_first_run(runs, run_offset + static_cast<int64_t>(first));
    for (size_t at = first; at < text.size();) {
        if (pen > stop) {
            std::string_view full(text.data() - run_offset, static_cast<size_t>(run_offset) + text.size());
            w = static_cast<float>(
                text_marked_x(font, full, runs, spacing, marks, run_offset + static_cast<int64_t>(text.size())) - xd);
            break;
        }
        base::utf8_decoded_t d = base::utf8_decode(text, at);
        text_letter_font_t lf = text_letter_font(font, runs, index, run_offset + static_cast<int64_t>(at));
        color_t letter_ink = lf.run >= 0 ? style_ink(runs[lf.run].style, ink, ink_state) : ink;
        text_flags_t flags = lf.run >= 0 ? runs[lf.run].style.flags : 0;
        if (strike.open && (!(flags & TEXT_STRIKE) || strike.run != lf.run)) close_decoration(strike, pen, thickness);
        if (underline.open && (!(flags & TEXT_UNDERLINE) || underline.run != lf.run))
            close_decoration(underline, pen, thickness);
        const uint32_t code = font_presented(d.code, text, at + d.size);
        font_letter_t* letter = font_letter(lf.font, code, 0);
        const float advance = letter->move_right;
        if (letter->w > 0 && letter->h > 0) {
            float fx = std::floor(pen);
            auto phase = static_cast<int64_t>((pen - fx) * 4 + 0.5f);
            const font_letter_t* drawn = letter;
            if (phase == 4)
                fx += 1;
            else if (phase > 0)
                drawn = font_letter(lf.font, code, phase);
            if (drawn->w > 0 && drawn->h > 0) {
                float top = std::floor(B - drawn->offset_y + 0.5f);
                color_t c = drawn->colored ? color_t{1, 1, 1, letter_ink.a} : letter_ink;
                const rect_t quad{fx + drawn->offset_x, top, drawn->w, drawn->h};
                const size_t before = drawn_letter_hook ? draw_list().vertices.size() : 0;
                emit_quad(quad, drawn->u0, drawn->v0, drawn->u1, drawn->v1, c, c, c, c, 0);
                if (drawn_letter_hook && draw_list().vertices.size() > before)
                    drawn_letter_hook(text, static_cast<int64_t>(at), quad);
            }
        }
        if ((flags & TEXT_STRIKE) && !strike.open) strike = {true, pen, strike_y, letter_ink, lf.run};
        if ((flags & TEXT_UNDERLINE) && !underline.open) underline = {true, pen, underline_y, letter_ink, lf.run};
        float a = advance + spacing;
        if (d.code == ' ') a += space_extra;
        pen += a;
        w += a;
        at += d.size;
    }
    close_decoration(strike, pen, thickness);
    close_decoration(underline, pen, thickness);
    return w;
}

float draw_text_in_rect(font_t* font, std::string_view text, rect_t rect, color_t ink, text_overflow_t overflow,
                        text_align_t align, float spacing, text_runs_t runs, uint8_t ink_state,
                        std::span<const boxel_mark_t> marks) {
    base::fatal_if(overflow == text_overflow_t::WRAP,
                   "draw_text_in_rect draws one line; wrapped text is draw_text_wrapped's");
    text_shown_t shown = text_shown_runs(font, text, rect.w, overflow, spacing, runs);
    std::string_view s = shown.text();
    if (s.empty()) return 0;
    std::span<const boxel_mark_t> used = shown.cut ? std::span<const boxel_mark_t>() : marks;
    float x = rect.x;
    if (align != text_align_t::LEFT) {
        float W = !used.empty() ? static_cast<float>(text_marked_x(font, s, shown.runs(), spacing, used,
                                                                   static_cast<int64_t>(s.size())))
                                : text_measure(font, s, shown.runs(), spacing, 0, TEXT_NO_LIMIT);
        x = rect.x + (rect.w - W) * (align == text_align_t::CENTRE ? 0.5f : 1.0f);
    }
    float y = rect.y + (rect.h - font->line_height) * 0.5f;
    if (overflow == text_overflow_t::CLIP) push_clip(rect, true);
    float width = draw_text_at(font, s, x, y, ink, spacing, 0, shown.runs(), 0, ink_state, used);
    if (overflow == text_overflow_t::CLIP) pop_clip();
    return width;
}

}  // namespace vuzar
