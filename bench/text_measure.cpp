// Measuring a 10,000-line text line by line, as an editor or a results grid measures its rows:
// plain lines in Geist (the per-letter walk), in Geist Mono (the monospace fast path for lines
// over 63 bytes), lines with a bold run (the styled walk), and shortening each line to a
// column width. Letters are cached after the first pass. Fonts come from assets/fonts under
// VORNEL_SOURCE_DIR, else the current folder. Reports bytes per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "vuzar/text/font.h"
#include "vuzar/text/font_files.h"
#include "vuzar/text/shorten.h"
#include "vuzar/text/text_run.h"

using namespace vuzar;

namespace {

struct corpus_t {
    std::vector<std::string> lines;
    int64_t bytes = 0;
};

const corpus_t& corpus() {
    static const corpus_t c = [] {
        // An absolute folder: a relative font path is not the app's own file and would be
        // dropped, and the fallback font measured in its place.
        const char* source = std::getenv("VORNEL_SOURCE_DIR");
        std::filesystem::path fonts = std::filesystem::absolute(std::string(source ? source : ".") + "/assets/fonts");
        if (!std::filesystem::exists(fonts / "Geist-Regular.ttf") ||
            !std::filesystem::exists(fonts / "GeistMono-Regular.ttf")) {
            std::fprintf(stderr, "text_measure: no Geist fonts in %s: set VORNEL_SOURCE_DIR\n", fonts.c_str());
            std::exit(1);
        }
        font_register_app_families(fonts.string());
        corpus_t out;
        const char* words[] = {"SELECT",
                               "customer_id,",
                               "SUM(total)",
                               "FROM",
                               "orders",
                               "WHERE",
                               "created_at",
                               ">=",
                               "'2024-01-01'",
                               "GROUP",
                               "BY",
                               "1;",
                               "-- r\xC3\xA9sum\xC3\xA9",
                               "\xE2\x80\x94"};
        uint32_t seed = 12345;
        for (int i = 0; i < 10000; ++i) {
            std::string line;
            int n = 4 + static_cast<int>((seed = seed * 1103515245 + 12345) >> 16) % 14;
            for (int k = 0; k < n; ++k) {
                line += words[((seed = seed * 1103515245 + 12345) >> 16) % 14];
                line += ' ';
            }
            out.bytes += static_cast<int64_t>(line.size());
            out.lines.push_back(std::move(line));
        }
        return out;
    }();
    return c;
}

// The font of the family, or the run fails: a fallback face must never be measured in its place.
font_t* named_font(benchmark::State& state, const char* family) {
    font_t* font = font_get(family, 13, 0, font_kind_t::UI);
    std::string wanted = std::string(family) == "Geist" ? "/Geist-Regular.ttf" : "/GeistMono-Regular.ttf";
    if (!font || !font->source_path.ends_with(wanted))
        state.SkipWithError(("not the named font: " + (font ? font->source_path : std::string("none"))).c_str());
    return font;
}

void measure_lines(benchmark::State& state, const char* family) {
    const corpus_t& c = corpus();
    font_t* font = named_font(state, family);
    for (auto _ : state) {
        float total = 0;
        for (const std::string& line : c.lines) total += font_measure(font, line, 0, 0);
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(state.iterations() * c.bytes);
}

void plain_geist(benchmark::State& state) {
    measure_lines(state, "Geist");
}
void plain_geist_mono(benchmark::State& state) {
    measure_lines(state, "Geist Mono");
}

void styled_geist(benchmark::State& state) {
    const corpus_t& c = corpus();
    font_t* font = named_font(state, "Geist");
    std::vector<text_run_t> runs = {{0, 6, {{}, text_tone_t::NORMAL, 1, 0}}};  // the first word bold
    for (auto _ : state) {
        float total = 0;
        for (const std::string& line : c.lines) total += text_measure(font, line, runs, 0, 0, TEXT_NO_LIMIT);
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(state.iterations() * c.bytes);
}

void shorten_to_column(benchmark::State& state) {
    const corpus_t& c = corpus();
    font_t* font = named_font(state, "Geist");
    for (auto _ : state) {
        size_t kept = 0;
        for (const std::string& line : c.lines) kept += shorten_text(font, line, 160, 0, {}).text().size();
        benchmark::DoNotOptimize(kept);
    }
    state.SetBytesProcessed(state.iterations() * c.bytes);
}

}  // namespace

BENCHMARK(plain_geist)->Unit(benchmark::kMillisecond);
BENCHMARK(plain_geist_mono)->Unit(benchmark::kMillisecond);
BENCHMARK(styled_geist)->Unit(benchmark::kMillisecond);
BENCHMARK(shorten_to_column)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
