// Shortening with "…", shortening around a match, least widths and caret positions; see shorten.h.
#include "vuzar/text/shorten.h"

#include <algorithm>
#include <cmath>

#include "base/utf8.h"

namespace vuzar {

namespace {

text_shown_t whole(std::string_view text, text_runs_t runs) {
    text_shown_t shown;
    shown.original = text;
    shown.caller_runs = runs;
    return shown;
}

float ellipsis_width(font_t* font, float spacing) {
    return font_measure(font, TEXT_ELLIPSIS, spacing, 0);
}

}  // namespace

text_shown_t shorten_text(font_t* font, std::string_view text, float width, float spacing, text_runs_t runs) {
    text_shown_t shown = whole(text, runs);
    float room = width - ellipsis_width(font, spacing);
    int64_t index = text_first_run(runs, 0);
    font_t* previous = font;
    float sum = 0;
    size_t keep = 0;
    for (size_t at = 0; at < text.size();) {
        base::utf8_decoded_t d = base::utf8_decode(text, at);
        font_t* f = text_letter_font(font, runs, index, static_cast<int64_t>(at)).font;
        if (f != previous) {
            room = width - ellipsis_width(f, spacing);
            previous = f;
        }
        sum += font_letter(f, font_presented(d.code, text, at + d.size), 0)->move_right + spacing;
        at += d.size;
        if (sum > width) {
            shown.cut = true;
            shown.cut_text.assign(text.substr(0, keep));
            shown.cut_text += TEXT_ELLIPSIS;
            return shown;
        }
        if (sum <= room) keep = at;
    }
    return shown;
}

text_shown_t text_shown(font_t* font, std::string_view text, float width, text_overflow_t overflow, float spacing,
                        text_runs_t runs) {
    switch (overflow) {
        case text_overflow_t::MATCH_ELLIPSIS:
            return shorten_around_match(font, text, width, spacing, runs);
        case text_overflow_t::ELLIPSIS:
        case text_overflow_t::ELLIPSIS_OR_EMPTY: {
            text_shown_t shown = shorten_text(font, text, width, spacing, runs);
            if (overflow == text_overflow_t::ELLIPSIS_OR_EMPTY && shown.cut && shown.cut_text == TEXT_ELLIPSIS)
                shown.cut_text.clear();
            return shown;
        }
        case text_overflow_t::CLIP:
        case text_overflow_t::SHOW_ALL:
        case text_overflow_t::WRAP:
            break;
    }
    return whole(text, runs);
}

text_shown_t text_shown_runs(font_t* font, std::string_view text, float width, text_overflow_t overflow, float spacing,
                             text_runs_t runs) {
    if (overflow == text_overflow_t::MATCH_ELLIPSIS) return shorten_around_match(font, text, width, spacing, runs);
    text_shown_t shown = text_shown(font, text, width, overflow, spacing, runs);
    if (shown.cut && !shown.cut_text.empty() && !runs.empty()) {
        shown.cut_runs = text_runs_shortened(runs, static_cast<int64_t>(shown.cut_text.size()) - 3, 3);
        shown.own_runs = true;
    }
    return shown;
}

std::vector<text_run_t> text_runs_shortened(text_runs_t runs, int64_t keep, int64_t tail) {
    std::vector<text_run_t> out;
    for (const text_run_t& r : runs) {
        if (r.start >= keep) break;
        out.push_back({r.start, std::min(r.start + r.count, keep) - r.start, r.style});
    }
    if (!out.empty() && out.back().start + out.back().count == keep) out.push_back({keep, tail, out.back().style});
    return out;
}

text_shown_t shorten_around_match(font_t* font, std::string_view text, float width, float spacing, text_runs_t runs) {
    text_shown_t shown = text_shown_runs(font, text, width, text_overflow_t::ELLIPSIS, spacing, runs);
    const text_run_t* match = nullptr;
    for (const text_run_t& r : runs)
        if (r.style.flags & TEXT_MATCH) {
            match = &r;
            break;
        }
    if (!match || !shown.cut || static_cast<int64_t>(shown.cut_text.size()) - 3 >= match->start + match->count)
        return shown;
    const auto n = static_cast<int64_t>(text.size());
    int64_t s = match->start, e = std::min(match->start + match->count, n);
    float E = ellipsis_width(font, spacing);
    float M = text_measure(font, text.substr(static_cast<size_t>(s), static_cast<size_t>(e - s)), runs, spacing, s,
                           TEXT_NO_LIMIT);
    float C = width - M - E;
    if (e < n) C -= E;
    int64_t D = s;
    if (C > 0) {
        float A = text_measure(font, text.substr(static_cast<size_t>(e)), runs, spacing, e, TEXT_NO_LIMIT);
        float budget = std::max(C / 2, C - A);
        float sum = 0;
        while (D > 0) {
            int64_t p = text_p_character_start(text, D - 1);
            float w = text_measure(font, text.substr(static_cast<size_t>(p), static_cast<size_t>(D - p)), runs, spacing,
                                   p, TEXT_NO_LIMIT);
            if (sum + w > budget) break;
            sum += w;
            D = p;
        }
    }
    if (D == 0) return shown;
    std::vector<text_run_t> tail_runs;
    for (const text_run_t& r : runs) {
        if (r.start + r.count <= D) continue;
        int64_t start = std::max(r.start, D);
        tail_runs.push_back({start - D, r.start + r.count - start, r.style});
    }
    float tail_ellipsis = ellipsis_width(text_font_at(font, runs, D), spacing);
    text_shown_t tail = text_shown_runs(font, text.substr(static_cast<size_t>(D)), width - tail_ellipsis,
                                        text_overflow_t::ELLIPSIS, spacing, tail_runs);
    std::string_view tail_text = tail.text();
    if (tail.cut && tail_text == TEXT_ELLIPSIS) tail_text = {};
    text_shown_t out = whole(text, runs);
    out.cut = true;
    out.cut_text.assign(TEXT_ELLIPSIS);
    out.cut_text += tail_text;
    out.own_runs = true;
    int64_t holder = text_first_run(runs, D);
    if (holder < static_cast<int64_t>(runs.size()) && runs[holder].start <= D)
        out.cut_runs.push_back({0, 3, runs[holder].style});
    if (!tail_text.empty())
        for (const text_run_t& r : tail.runs()) out.cut_runs.push_back({r.start + 3, r.count, r.style});
    return out;
}

float shorten_text_min_width(font_t* font, std::string_view text, text_runs_t runs, float spacing) {
    size_t n = 0;
    for (int i = 0; i < 3 && n < text.size(); ++i) n += base::utf8_decode(text, n).size;
    font_t* f = n == 0 ? font : text_font_at(font, runs, static_cast<int64_t>(n) - 1);
    float v = text_measure(font, text.substr(0, n), runs, spacing, 0, TEXT_NO_LIMIT) + ellipsis_width(f, spacing);
    return std::min(v, text_measure(font, text, runs, spacing, 0, v));
}

text_x_estimate_t text_marked_x_estimate(font_t* font, std::string_view text, float spacing,
                                         std::span<const boxel_mark_t> marks, int64_t byte) {
    byte = std::clamp<int64_t>(byte, 0, static_cast<int64_t>(text.size()));
    if (!marks.empty()) {
        const boxel_mark_t& last = marks.back();
        if (last.at >= byte) return {text_marked_x(font, text, {}, spacing, marks, byte), true};
        double step = std::max(font_ascii_widest(font) + spacing, 0.0f);
        return {last.x + static_cast<double>(byte - last.at) * step, false};
    }
    if (text.size() >= 1025) {
        double step = std::max(font_ascii_widest(font) + spacing, 0.0f);
        return {static_cast<double>(byte) * step, false};
    }
    return {font_measure(font, text.substr(0, static_cast<size_t>(byte)), spacing, 0), true};
}

text_byte_hit_t text_byte_at_x(font_t* font, std::string_view text, float spacing, std::span<const boxel_mark_t> marks,
                               int64_t from, int64_t to, double target, uint32_t substitute) {
    double sum = 0;
    int64_t limit = to;
    if (!marks.empty()) {
        double hx = text_marked_x(font, text, {}, spacing, marks, from);
        limit = std::min(to, marks.back().at);
        auto by_x =
            std::partition_point(marks.begin(), marks.end(), [&](const boxel_mark_t& m) { return m.x <= target + hx; });
        int64_t reach = std::max<int64_t>(limit - 1, 0);
        auto by_at =
            std::partition_point(marks.begin(), marks.end(), [&](const boxel_mark_t& m) { return m.at <= reach; });
        int64_t ix = by_x - marks.begin() - 1, ia = by_at - marks.begin() - 1;
        int64_t pick = std::min(ix, ia);
        if (pick >= 0 && marks[static_cast<size_t>(pick)].at > from) {
            from = marks[static_cast<size_t>(pick)].at;
            sum = marks[static_cast<size_t>(pick)].x - hx;
        }
    }
    while (from < limit) {
        base::utf8_decoded_t d = base::utf8_decode(text, static_cast<size_t>(from));
        uint32_t cp = substitute ? substitute : font_presented(d.code, text, static_cast<size_t>(from) + d.size);
        float a = font_letter(font, cp, 0)->move_right + spacing;
        float half = from + d.size == to ? (a - spacing) / 2 : a / 2;
        if (target < sum + half) return {from, sum, true};
        from += d.size;
        sum += a;
    }
    return {limit, sum, false};
}

text_byte_estimate_t text_marked_at_x_estimate(font_t* font, std::string_view text, float spacing,
                                               std::span<const boxel_mark_t> marks, double target) {
    const auto n = static_cast<int64_t>(text.size());
    int64_t to = (n > 1024 && marks.empty()) ? 0 : n;
    text_byte_hit_t hit = text_byte_at_x(font, text, spacing, marks, 0, to, target, 0);
    if (hit.inside) return {hit.byte, true};
    if (hit.byte == n) return {n, true};
    int64_t at = marks.empty() ? 0 : marks.back().at;
    double x = marks.empty() ? 0 : marks.back().x;
    float step = font_ascii_widest(font) + spacing;
    if (step <= 0) return {hit.byte, false};
    double k = std::clamp((target - x) / step + 0.5, 0.0, static_cast<double>(n - at));
    return {text_p_character_start(text, at + static_cast<int64_t>(k)), false};
}

}  // namespace vuzar
