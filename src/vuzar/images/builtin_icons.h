// The UI kit's own line icons: 87 named SVG bodies in a 14 x 14 view box, wrapped in one fixed
// root element (no fill, a stroke of width 1.2 in the current colour) when one is asked for.
//
// Callers: the icon registry (icons.cpp), which turns a built-in text into an icon of base size
// 24 on the first request for its name. Any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vuzar {

struct builtin_icon_t {
    std::string_view name;
    std::string_view body;  // the elements inside the root
};

inline constexpr int64_t BUILTIN_ICON_COUNT = 87;

// The root element every body is put into, at its one "%".
inline constexpr std::string_view BUILTIN_ICON_TEMPLATE =
    "<svg viewBox='0 0 14 14' fill='none' stroke='currentColor' stroke-width='1.2' stroke-linecap='round' "
    "stroke-linejoin='round'>%</svg>";

// The complete SVG text of the built-in icon of that name (exact bytes), or empty.
std::string icon_builtin_source(std::string_view name);

// The table, for listing the built-in icons.
const builtin_icon_t* builtin_icons();

}  // namespace vuzar
