// The text of a clipboard answer, put together from what the selection's owner sends: one
// property value, or the chunks of an incremental transfer. Bytes in, text out, no display: the
// X11 read (clipboard_x11.cpp) feeds it, and so can a fuzz target. The size bound is here, so
// that an owner that sends without end costs at most that much memory.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vuzar {

// The largest text a clipboard read takes, in the bytes the owner sends; a larger one is refused.
inline constexpr size_t CLIPBOARD_MOST_BYTES = size_t(32) << 20;

// One answer under way.
struct clipboard_incoming_t {
    bool latin1 = false;  // STRING (Latin-1); otherwise UTF8_STRING, taken as it comes
    std::string bytes;    // what came so far
    bool too_large = false;
};

// Adds a piece of the answer. False, with the bytes dropped and too_large set, when the whole
// would pass CLIPBOARD_MOST_BYTES.
bool clipboard_add(clipboard_incoming_t& incoming, std::string_view piece);

// The answer's text, UTF-8; empty once it was too large.
std::string clipboard_text(clipboard_incoming_t&& incoming);

}  // namespace vuzar
