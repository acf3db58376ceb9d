// Run lookup, run keys, building runs and measuring one line; see text_run.h.
#include "vuzar/text/text_run.h"

#include <algorithm>

#include "base/ascii.h"
#include "base/fatal.h"
#include "base/message.h"
#include "base/utf8.h"

namespace vuzar {

namespace {

constexpr const char* OUT_OF_ORDER = "text runs overlap or are out of order";

bool same_style(const text_style_t& a, const text_style_t& b) {
    return a.color.r == b.color.r && a.color.g == b.color.g && a.color.b == b.color.b && a.color.a == b.color.a &&
           a.tone == b.tone && a.font_style == b.font_style && a.flags == b.flags;
}

}  // namespace

bool text_p_style_changes_font(const text_style_t& style) {
    return style.font_style != 0 || (style.flags & (TEXT_MONO | TEXT_MATCH));
}

font_t* text_run_font(font_t* font, const text_style_t& style) {
    auto bits = static_cast<font_style_t>(style.font_style | ((style.flags & TEXT_MATCH) ? FONT_BOLD : 0));
    bool mono = style.flags & TEXT_MONO;
    if (bits == 0 && !mono) return font;
    return font_variant(font, bits, mono);
}

int64_t text_first_run(text_runs_t runs, int64_t byte) {
    auto it = std::partition_point(runs.begin(), runs.end(),
                                   [byte](const text_run_t& r) { return r.start + r.count <= byte; });
    return it - runs.begin();
}

int64_t text_run_step(text_runs_t runs, int64_t& index, int64_t byte) {
    const auto n = static_cast<int64_t>(runs.size());
    while (index < n && runs[index].start + runs[index].count <= byte) {
        if (index + 1 < n) base::fatal_if(runs[index + 1].start < runs[index].start + runs[index].count, OUT_OF_ORDER);
        ++index;
    }
    if (index < n && runs[index].start <= byte) {
        if (index + 1 < n) base::fatal_if(runs[index + 1].start < runs[index].start + runs[index].count, OUT_OF_ORDER);
        return index;
    }
    return -1;
}

text_letter_font_t text_letter_font(font_t* font, text_runs_t runs, int64_t& index, int64_t byte) {
    int64_t run = text_run_step(runs, index, byte);
    return {run, run < 0 ? font : text_run_font(font, runs[run].style)};
}

font_t* text_font_at(font_t* font, text_runs_t runs, int64_t byte) {
    int64_t index = text_first_run(runs, byte);
    return text_letter_font(font, runs, index, byte).font;
}

uint64_t text_runs_key(font_t* font, text_runs_t runs) {
    constexpr uint64_t P = 0x100000001b3ull;
    uint64_t h = 0xcbf29ce484222325ull;
    bool any = false;
    for (const text_run_t& r : runs) {
        if (!text_p_style_changes_font(r.style)) continue;
        font_t* f = text_run_font(font, r.style);
        if (f == font) continue;
        any = true;
        h = (((h ^ static_cast<uint64_t>(r.start)) * P ^ static_cast<uint64_t>(r.count)) * P ^ f->id) * P;
    }
    if (!any) return 0;
    return h == 0 ? 1 : h;
}

bool p_text_runs_same(text_runs_t a, text_runs_t b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].start != b[i].start || a[i].count != b[i].count || !same_style(a[i].style, b[i].style)) return false;
    return true;
}

text_joined_t text_join(std::span<const text_piece_t> pieces) {
    text_joined_t out;
    for (const text_piece_t& p : pieces) {
        const text_style_t& s = p.style;
        if (s.color.a > 0 || s.tone != text_tone_t::NORMAL || s.font_style != 0 || s.flags != 0)
            out.runs.push_back({static_cast<int64_t>(out.text.size()), static_cast<int64_t>(p.text.size()), s});
        out.text += p.text;
    }
    return out;
}

std::vector<text_run_t> text_runs_overlay(text_runs_t runs, std::span<const text_range_t> ranges, text_flags_t flags) {
    if (ranges.empty()) return {runs.begin(), runs.end()};
    std::vector<int64_t> cuts;
    for (const text_run_t& r : runs) cuts.insert(cuts.end(), {r.start, r.start + r.count});
    for (const text_range_t& r : ranges) cuts.insert(cuts.end(), {r.start, r.start + r.count});
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    std::vector<text_run_t> out;
    size_t ri = 0, gi = 0;
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        int64_t b = cuts[i], e = cuts[i + 1];
        while (ri < runs.size() && runs[ri].start + runs[ri].count <= b) ++ri;
        while (gi < ranges.size() && ranges[gi].start + ranges[gi].count <= b) ++gi;
        bool in_run = ri < runs.size() && runs[ri].start <= b;
        bool in_range = gi < ranges.size() && ranges[gi].start <= b;
        if (!in_run && !in_range) continue;
        text_style_t style = in_run ? runs[ri].style : text_style_t{};
        if (in_range) style.flags = static_cast<text_flags_t>(style.flags | flags);
        if (!out.empty() && out.back().start + out.back().count == b && same_style(out.back().style, style))
            out.back().count += e - b;
        else
            out.push_back({b, e - b, style});
    }
    return out;
}

std::vector<text_run_t> text_match_runs(std::string_view text, std::string_view search, text_runs_t runs) {
    if (search.empty()) return {runs.begin(), runs.end()};
    size_t at = base::p_find_ignore_case(text, search);
    if (at == std::string_view::npos) return {runs.begin(), runs.end()};
    text_range_t range{static_cast<int64_t>(at), static_cast<int64_t>(search.size())};
    return text_runs_overlay(runs, std::span<const text_range_t>(&range, 1), TEXT_MATCH);
}

float text_measure(font_t* font, std::string_view text, text_runs_t runs, float spacing, int64_t offset, float limit) {
    if (limit == TEXT_NO_LIMIT && text_runs_key(font, runs) == 0) return font_measure(font, text, spacing, 0);
    int64_t index = text_first_run(runs, offset);
    float pull = std::min(spacing, 0.0f);
    float sum = 0;
    const auto n = static_cast<int64_t>(text.size());
    for (int64_t at = 0; at < n;) {
        base::utf8_decoded_t d = base::utf8_decode(text, static_cast<size_t>(at));
        font_t* f = text_letter_font(font, runs, index, offset + at).font;
        sum += font_letter(f, font_presented(d.code, text, static_cast<size_t>(at) + d.size), 0)->move_right + spacing;
        at += d.size;
        if (sum + static_cast<float>(n - at) * pull >= limit) break;
    }
    return sum;
}

text_size_t measure_text(std::string_view text, font_t* font, const text_options_t& options) {
    const text_measure_data_t* data = options.measure_data;
    if (data && !text.empty() && text.data() >= data->text.data() &&
        text.data() + text.size() <= data->text.data() + data->text.size()) {
        int64_t offset = text.data() - data->text.data();
        return {text_measure(font, text, data->runs, options.letter_spacing, offset, TEXT_NO_LIMIT), font->line_height};
    }
    return {font_measure(font, text, options.letter_spacing, 0), font->line_height};
}

float text_x_of(font_t* font, std::string_view text, text_runs_t runs, int64_t byte, float spacing, int64_t offset) {
    byte = std::clamp<int64_t>(byte, 0, static_cast<int64_t>(text.size()));
    return text_measure(font, text.substr(0, static_cast<size_t>(byte)), runs, spacing, offset, TEXT_NO_LIMIT);
}

double text_marked_x(font_t* font, std::string_view text, text_runs_t runs, float spacing,
                     std::span<const boxel_mark_t> marks, int64_t byte) {
    // The sentences are made only on failure: this runs for every long line every frame.
    if (marks.empty()) base::fatal(base::message("count = %", 0));
    size_t m = 0;
    if (marks.size() >= 2) {
        auto it =
            std::partition_point(marks.begin(), marks.end(), [byte](const boxel_mark_t& k) { return k.at <= byte; });
        m = it == marks.begin() ? 0 : static_cast<size_t>(it - marks.begin() - 1);
    }
    const boxel_mark_t& mark = marks[m];
    if (byte < mark.at || byte > static_cast<int64_t>(text.size())) base::fatal(base::message("index = %", byte));
    std::string_view part = text.substr(static_cast<size_t>(mark.at), static_cast<size_t>(byte - mark.at));
    return mark.x + text_measure(font, part, runs, spacing, mark.at, TEXT_NO_LIMIT);
}

void string_set_copy(std::string& dst, std::string_view src) {
    if (dst == src) return;
    dst.assign(src);
}

}  // namespace vuzar
