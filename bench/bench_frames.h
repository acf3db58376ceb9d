// What the frame benchmarks share. Frames are driven as the program's frame loop drives them:
// the tests' kit frames route the pump's events (keys, text, clicks, wheel turns) through the
// frame input at a 60 Hz frame clock, on which glides and other moving looks step. What a frame
// showed is read from the letters its drawing put in the draw list (the text drawing's letter
// hook): a measured frame counts as shown only when it drew the effect of its input, and only
// shown frames are timed; the others are counted in unshown_frames, never among the fast ones.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.h"
#include "vuzar/draw/draw_list.h"
#include "vuzar/kit_frames.h"
#include "vuzar/platform/platform.h"
#include "vuzar/text/draw_text.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/widget.h"

namespace bench_frames {

// Kit frames over a window of the given size at scale 1 (an offscreen target keeps its own).
inline void size_window(kit_test::kit_frames_t& frames, float width, float height) {
    frames.width = width;
    frames.height = height;
    vuzar::platform_window().width = static_cast<int>(width);
    vuzar::platform_window().height = static_cast<int>(height);
}

// A letter typed as the platform gives it: a text event in the pump.
inline void type(uint32_t character) {
    vuzar::platform_event_t event;
    event.kind = vuzar::platform_event_kind_t::TEXT;
    event.character = character;
    vuzar::platform_add_event(event);
}

// ---- What a frame drew ---------------------------------------------------------------------

// The letters drawn by one drawing call, in order, with the spaces between them: the source
// bytes they came from (only compared, never read once the call is over) and their copy.
struct drawn_run_t {
    const char* source = nullptr;
    int64_t first = 0, end = 0;  // offsets in the call's text
    size_t copy_start = 0;       // in drawn_t::letters
    vuzar::rect_t bounds;
};

struct drawn_t {
    std::vector<drawn_run_t> runs;
    std::string letters;

    // Whether a drawn run holds the text (as drawn: a shortened label shows only its start).
    bool shows(std::string_view text) const {
        for (size_t i = 0; i < runs.size(); i++) {
            const size_t end = i + 1 < runs.size() ? runs[i + 1].copy_start : letters.size();
            const std::string_view run(letters.data() + runs[i].copy_start, end - runs[i].copy_start);
            if (run.find(text) != std::string_view::npos) return true;
        }
        return false;
    }
    // Whether a drawn run is the text, whole.
    bool has_run(std::string_view text) const {
        for (size_t i = 0; i < runs.size(); i++) {
            const size_t end = i + 1 < runs.size() ? runs[i + 1].copy_start : letters.size();
            if (std::string_view(letters.data() + runs[i].copy_start, end - runs[i].copy_start) == text) return true;
        }
        return false;
    }
    // Whether the byte at p (in a text the caller keeps) was drawn as a letter or within a run.
    bool drew_byte(const char* p) const {
        for (const drawn_run_t& r : runs)
            if (p >= r.source + r.first && p < r.source + r.end) return true;
        return false;
    }
};

// Whether two frames drew different letters, or the same ones in other places.
inline bool drew_otherwise(const drawn_t& a, const drawn_t& b) {
    if (a.letters != b.letters || a.runs.size() != b.runs.size()) return true;
    for (size_t i = 0; i < a.runs.size(); i++) {
        const vuzar::rect_t &r = a.runs[i].bounds, &q = b.runs[i].bounds;
        if (r.x != q.x || r.y != q.y || r.w != q.w || r.h != q.h) return true;
    }
    return false;
}

inline drawn_t& drawn() {
    static drawn_t d;
    return d;
}

inline void note_letter(std::string_view text, int64_t at, vuzar::rect_t rect) {
    drawn_t& d = drawn();
    const int64_t size = base::utf8_decode(text, static_cast<size_t>(at)).size;
    if (!d.runs.empty() && d.runs.back().source == text.data() && d.runs.back().end <= at) {
        drawn_run_t& r = d.runs.back();
        d.letters.append(text.substr(static_cast<size_t>(r.end), static_cast<size_t>(at + size - r.end)));
        r.end = at + size;
        const float right = std::max(r.bounds.x + r.bounds.w, rect.x + rect.w);
        const float bottom = std::max(r.bounds.y + r.bounds.h, rect.y + rect.h);
        r.bounds.x = std::min(r.bounds.x, rect.x);
        r.bounds.y = std::min(r.bounds.y, rect.y);
        r.bounds.w = right - r.bounds.x;
        r.bounds.h = bottom - r.bounds.y;
        return;
    }
    d.runs.push_back({text.data(), at, at + size, d.letters.size(), rect});
    d.letters.append(text.substr(static_cast<size_t>(at), static_cast<size_t>(size)));
}

// Notes the letters drawn from here on, forgetting those before.
inline void watch_letters() {
    drawn().runs.clear();
    drawn().letters.clear();
    vuzar::drawn_letter_hook = note_letter;
}

// For a frame that is built but not drawn: the draw walk of its build into the draw list, noting
// its letters (outside the frame's time: the benchmark measures the build).
inline const drawn_t& walk_letters(vuzar::ui_t& ui) {
    watch_letters();
    vuzar::widgets_fill_seen(ui);
    vuzar::draw_list_empty();
    vuzar::clip_stack_empty();
    vuzar::draw_walk(ui);
    vuzar::draw_list_empty();
    vuzar::clip_stack_empty();
    vuzar::drawn_letter_hook = nullptr;
    return drawn();
}

// ---- Timing shown frames -------------------------------------------------------------------

using clock_type = std::chrono::steady_clock;

inline double micros(clock_type::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

// The measured frames: the times of those that showed their input; the others only counted.
struct shown_frames_t {
    std::vector<double> times;
    int64_t frames = 0, unshown = 0;

    void add(bool shown, double us) {
        frames++;
        if (shown)
            times.push_back(us);
        else
            unshown++;
    }
    // shown_frames and unshown_frames (shares of the measured frames) and the shown frames'
    // mean, p50 and p99 in microseconds; an error when no frame showed its input.
    void report(benchmark::State& state) {
        if (frames == 0) return;
        state.counters["shown_frames"] = static_cast<double>(frames - unshown) / static_cast<double>(frames);
        state.counters["unshown_frames"] = static_cast<double>(unshown) / static_cast<double>(frames);
        if (times.empty()) return state.SkipWithError("no measured frame showed its input");
        std::vector<double> sorted = times;
        std::sort(sorted.begin(), sorted.end());
        double sum = 0;
        for (double t : sorted) sum += t;
        state.counters["shown_mean_us"] = sum / static_cast<double>(sorted.size());
        state.counters["shown_p50_us"] = sorted[sorted.size() / 2];
        state.counters["shown_p99_us"] = sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)];
    }
};

}  // namespace bench_frames
