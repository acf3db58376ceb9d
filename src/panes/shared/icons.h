// The pane icons that the UI kit does not build in: SVG files in the icons folder of the assets.
// UI thread only.
#pragma once

#include <array>
#include <string_view>

namespace vornel {

inline constexpr std::array<std::string_view, 15> PANE_ICON_NAMES = {
    "schema",         "database",         "table",     "tab-sql",  "tab-schema", "new-schema",
    "add-connection", "choose-databases", "run-all",   "bulk-run", "explain",    "select-rows",
    "select-row",     "select-column",    "row-detail"};

inline constexpr int64_t PANE_ICON_SIZE = 48;

// Registers every pane icon from "<folder>/<name>.svg"; an icon that does not load is reported
// on the standard output ("icon <name> did not load") and the others still register.
void register_icons(std::string_view folder);

}  // namespace vornel
