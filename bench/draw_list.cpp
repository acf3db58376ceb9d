// The draw list's CPU work per frame: filling 10,000 snapped rects under a clip (a busy grid
// frame), and clipped triangles. Reports ns per primitive; lists are reused as in the frame loop.
#include "vuzar/draw/draw_list.h"

#include <benchmark/benchmark.h>

#include "vuzar/platform/platform.h"

using namespace vuzar;

namespace {

void prepare() {
    platform_window().width = 1920;
    platform_window().height = 1080;
    draw_list_empty();
    clip_stack_empty();
}

void rects_under_clip(benchmark::State& state) {
    prepare();
    constexpr color_t ink{0.2f, 0.3f, 0.4f, 1};
    for (auto _ : state) {
        draw_list_empty();
        push_clip({100, 100, 1600, 800}, false);
        for (int i = 0; i < 10000; ++i) {
            float x = static_cast<float>((i % 100) * 19) + 0.3f;
            float y = static_cast<float>((i / 100) * 11) + 0.6f;
            draw_rect({x, y, 18, 10}, ink);
        }
        pop_clip();
        benchmark::DoNotOptimize(draw_list().vertices.data());
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(rects_under_clip);

void triangles_under_clip(benchmark::State& state) {
    prepare();
    constexpr color_t ink{0.9f, 0.1f, 0.1f, 1};
    for (auto _ : state) {
        draw_list_empty();
        push_clip({100, 100, 1600, 800}, false);
        for (int i = 0; i < 10000; ++i) {
            float x = static_cast<float>((i % 100) * 19);
            float y = static_cast<float>((i / 100) * 11);
            draw_triangle({x, y}, {x + 18, y + 5}, {x, y + 10}, ink);
        }
        pop_clip();
        benchmark::DoNotOptimize(draw_list().vertices.data());
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(triangles_under_clip);

}  // namespace

BENCHMARK_MAIN();
