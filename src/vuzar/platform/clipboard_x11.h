// The CLIPBOARD selection of the X display GLFW talks to, read with a deadline. GLFW's own read
// waits for the selection's owner without a limit, so an owner that never answers (frozen, busy,
// or gone in the middle of the request) would freeze the window for good; this read gives up on
// it instead. platform_glfw.cpp calls it from clipboard_set and clipboard_get; UI thread only.
// Kept apart so that Xlib's macros (None, Bool, Status...) stay out of the kit's headers.
#pragma once

#include <string>
#include <string_view>

namespace vuzar {

// How long the selection's owner has for each answer of a read: the conversion itself, and
// each chunk of an incremental transfer.
inline constexpr double CLIPBOARD_ANSWER_SECONDS = 2;
// How long a whole read may take, however busily the owner keeps sending.
inline constexpr double CLIPBOARD_READ_SECONDS = 10;

// Right after GLFW took the selection for `text`: keeps the text as GLFW keeps it (up to a
// first NUL) and, the first time, notes the window GLFW owns the selection with.
void platform_x11_clipboard_taken(std::string_view text);

// The selection's text, UTF-8. While GLFW's window owns the selection, the text this process
// set; otherwise the owner is asked for UTF8_STRING (STRING when it refuses that), incremental
// transfers included. Empty when there is no owner, when it offers no text, when it doesn't
// answer within CLIPBOARD_ANSWER_SECONDS, when the whole text doesn't come within
// CLIPBOARD_READ_SECONDS, and when it is larger than CLIPBOARD_MOST_BYTES (clipboard_text.h); all
// but the first are logged (platform_log_line). An answer counts only for the request it answers:
// a late one, to a read that gave up, is never taken for a later read's.
std::string platform_x11_clipboard_read();

}  // namespace vuzar
