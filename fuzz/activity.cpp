// Fuzz target for activity.cfg. Any text loads into the activity list; the list's file text,
// loaded again, gives the same text (nothing taken is changed or lost by a second round).
#include "app/activity.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace vornel;

static void check(bool condition) {
    if (!condition) std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    load_activity_text(std::string_view((const char*)data, size));
    std::string text = activity_file_text();
    load_activity_text(text);
    check(activity_file_text() == text);
    free_activity();
    return 0;
}
