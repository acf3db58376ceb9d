// Where the platform layer's warnings go (a clipboard owner that never answered, see
// clipboard_x11.h): standard error by default; app_log_start sends them to the application's log.
// Set on the UI thread before other threads log; written from the UI thread.
#pragma once

#include <string_view>

namespace vuzar {

// A null log means standard error again. Tests capture the lines.
using platform_log_t = void (*)(std::string_view line);
void platform_set_log(platform_log_t log);

// Writes one warning line where platform_set_log said.
void platform_log_line(std::string_view line);

}  // namespace vuzar
