// Fuzz target for theme files. The kit's theme state needs no window: each input starts from
// the state at process start with the application's colour record registered, as the program
// does before loading its themes. For any text:
//   - a file that names no theme is refused whole; one that does registers and is used;
//   - every colour of the used theme, the kit's and the application's, is finite, and the
//     style's numbers and the font size are finite.
#include "vuzar/theme/theme.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "app/colors.h"

using namespace vuzar;

static void check(bool condition) {
    if (!condition) std::abort();
}

static void check_colors(const color_t* colors, size_t count) {
    for (size_t i = 0; i < count; i++)
        for (float f : {colors[i].r, colors[i].g, colors[i].b, colors[i].a}) check(std::isfinite(f));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    theme_reset();
    vornel::register_vornel_colors();
    theme_parse_t parsed = theme_parse(std::string_view((const char*)data, size));
    if (!parsed.ok) {
        check(parsed.theme.name.empty() && !parsed.problems.empty());
        theme_reset();
        return 0;
    }
    theme_t theme = parsed.theme;
    check(std::isfinite(theme.ui_size) && std::isfinite(theme.style.corner_scale) &&
          std::isfinite(theme.style.scrollbar_width) && std::isfinite(theme.style.title_bar_height));
    theme_register(std::move(parsed.theme));
    check(theme_active() != nullptr && theme_active_name() == theme.name);
    const theme_t* active = theme_active();
    check_colors(&active->dark.window_bg, sizeof(theme_colors_t) / sizeof(color_t));
    check_colors(&active->light.window_bg, sizeof(theme_colors_t) / sizeof(color_t));
    for (const auto* record : {&active->app_dark, &active->app_light}) {
        check(record->size() == sizeof(vornel::vornel_colors_t));
        color_t colors[sizeof(vornel::vornel_colors_t) / sizeof(color_t)];
        std::memcpy(colors, record->data(), sizeof colors);
        check_colors(colors, sizeof colors / sizeof colors[0]);
    }
    theme_colors_t used = theme_colors();
    check_colors(&used.window_bg, sizeof(theme_colors_t) / sizeof(color_t));
    theme_reset();
    return 0;
}
