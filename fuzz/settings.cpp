// Fuzz target for settings.cfg. Any text is read into a fresh record; then the record's text,
// read into another fresh record, writes the same text again (what is taken is kept as read),
// and every number taken is finite.
#include "app/settings.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace vornel;

static void check(bool condition) {
    if (!condition) std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    settings_t first;
    read_settings_text(first, std::string_view((const char*)data, size));
    for (float f : {first.pane_width, first.activity_height, first.ui_zoom, first.results_split})
        check(std::isfinite(f));
    check(first.recent.size() <= RECENT_FILES_LIMIT);
    std::string text = settings_text(first, first.ui_zoom);

    settings_t second;
    read_settings_text(second, text);
    check(settings_text(second, second.ui_zoom) == text);
    return 0;
}
