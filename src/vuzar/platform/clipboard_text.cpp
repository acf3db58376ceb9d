// Clipboard answers put together under a size bound; see clipboard_text.h.
#include "vuzar/platform/clipboard_text.h"

#include "base/utf8.h"

namespace vuzar {

bool clipboard_add(clipboard_incoming_t& incoming, std::string_view piece) {
    if (incoming.too_large) return false;
    if (piece.size() > CLIPBOARD_MOST_BYTES - incoming.bytes.size()) {
        incoming.too_large = true;
        std::string().swap(incoming.bytes);
        return false;
    }
    incoming.bytes += piece;
    return true;
}

std::string clipboard_text(clipboard_incoming_t&& incoming) {
    if (incoming.too_large) return {};
    if (!incoming.latin1) return std::move(incoming.bytes);
    std::string utf8;
    utf8.reserve(incoming.bytes.size());
    // Latin-1 is U+0000..U+00FF.
    for (const char c : incoming.bytes) base::utf8_append(utf8, static_cast<unsigned char>(c));
    return utf8;
}

}  // namespace vuzar
