// Writing one script screenshot of a 1280 by 860 point window at scale 2 (2560 by 1720 pixels):
// the settings screenshots use (compression level 1, no row filter) against the PNG writer's
// defaults (level 8, filters chosen per row). Reports the time per picture and its bytes.
#include <benchmark/benchmark.h>
#include <stb/stb_image_write.h>

#include <cstdint>
#include <vector>

namespace {

constexpr int WIDTH = 2560;
constexpr int HEIGHT = 1720;

// A picture shaped like an interface: flat panels, a header, rows of letter-like strokes and a
// few soft gradients, so the encoder meets what screenshots hold rather than noise.
std::vector<uint8_t> interface_picture() {
    std::vector<uint8_t> p(static_cast<size_t>(WIDTH) * HEIGHT * 4);
    for (int y = 0; y < HEIGHT; ++y) {
        for (int x = 0; x < WIDTH; ++x) {
            uint8_t* px = &p[(static_cast<size_t>(y) * WIDTH + x) * 4];
            uint8_t r = 246, g = 246, b = 248;
            if (y < 80) r = g = b = static_cast<uint8_t>(232 - y / 8);  // header with a gradient
            if (x < 520 && y >= 80) r = 238, g = 239, b = 242;          // side panel
            bool row = ((y - 80) % 44) > 14 && ((y - 80) % 44) < 34;    // a line of text
            bool letter = (x / 3 + y / 5) % 7 < 3 && (x % 19) < 14;     // strokes of letters
            if (y >= 80 && row && letter && (x % 900) < 700) r = g = b = 40;
            if (x > 1800 && x < 2400 && y > 300 && y < 700) {  // a picture with a gradient
                r = static_cast<uint8_t>(x / 10), g = static_cast<uint8_t>(y / 7), b = 180;
            }
            px[0] = r;
            px[1] = g;
            px[2] = b;
            px[3] = 255;
        }
    }
    return p;
}

void count_bytes(void* context, void*, int size) {
    *static_cast<int64_t*>(context) += size;
}

void write_png(benchmark::State& state, int level, int filter) {
    std::vector<uint8_t> picture = interface_picture();
    stbi_write_png_compression_level = level;
    stbi_write_force_png_filter = filter;
    int64_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        stbi_write_png_to_func(count_bytes, &bytes, WIDTH, HEIGHT, 4, picture.data(), WIDTH * 4);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.SetItemsProcessed(state.iterations());
}

void screenshot_settings(benchmark::State& state) {
    write_png(state, 1, 0);
}
BENCHMARK(screenshot_settings)->Unit(benchmark::kMillisecond);

void writer_defaults(benchmark::State& state) {
    write_png(state, 8, -1);
}
BENCHMARK(writer_defaults)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
