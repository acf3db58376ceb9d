// Fuzz target for the SVG reader and rasteriser. The first byte picks the icon size (1 to 64
// pixels); the rest is the document. For any document the work and memory stay within the
// reader's bounds (libFuzzer's time and memory limits catch the rest), no index is made from a
// non-finite or out-of-range value (the sanitizers catch that), and the pixels have their size.
#include "vuzar/images/svg.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace vuzar;

static void check(bool condition) {
    if (!condition) std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    int64_t pixels = 1 + data[0] % 64;
    std::string_view text((const char*)data + 1, size - 1);
    svg_pixels_t out = svg_to_pixels(text, pixels);
    if (out.ok) {
        check(out.pixels.size() == (size_t)(pixels * pixels * 4));
        for (size_t i = 0; i < out.pixels.size(); i += 4)
            check(out.pixels[i] == 255 && out.pixels[i + 1] == 255 && out.pixels[i + 2] == 255);
    } else {
        check(out.pixels.empty());
    }
    return 0;
}
