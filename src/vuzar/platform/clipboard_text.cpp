// Clipboard answers put together under a size bound; see clipboard_text.h.
#include "vuzar/platform/clipboard_text.h"

#include <algorithm>
#include <cstring>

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

clipboard_property_t clipboard_property(clipboard_xid_t type, int format, unsigned long items, unsigned long after,
                                        std::string_view data, size_t most) {
    clipboard_property_t taken;
    taken.ok = type != 0;
    taken.type = type;
    taken.format = format;
    taken.too_large = after > 0 || (format == 8 && items > most);
    if (format == 8 && !taken.too_large) taken.bytes = data.substr(0, items);
    if (format == 32 && items > 0 && data.size() >= sizeof(unsigned long)) {
        unsigned long item = 0;
        std::memcpy(&item, data.data(), sizeof item);
        taken.first = item;
    }
    return taken;
}

size_t clipboard_answer_room(const clipboard_answer_t& answer) {
    return CLIPBOARD_MOST_BYTES - std::min(answer.incoming.bytes.size(), CLIPBOARD_MOST_BYTES);
}

namespace {

bool is_text(const clipboard_property_t& p, clipboard_xid_t target) {
    return p.type == target && p.format == 8;
}

}  // namespace

clipboard_step_t clipboard_answer_take(clipboard_answer_t& answer, const clipboard_property_t& value) {
    if (!answer.chunks) {
        if (value.ok && value.type == answer.incr) {
            if (value.first > CLIPBOARD_MOST_BYTES) return clipboard_step_t::TOO_LARGE;
            // Taking the INCR property told the owner to send the first chunk.
            answer.chunks = true;
            return clipboard_step_t::MORE;
        }
        if (value.too_large) return clipboard_step_t::TOO_LARGE;
        if (!is_text(value, answer.target)) return clipboard_step_t::REFUSED;
        if (!clipboard_add(answer.incoming, value.bytes)) return clipboard_step_t::TOO_LARGE;
        return clipboard_step_t::TEXT;
    }
    // A notice may find the property gone: the owner's writing of the INCR property itself
    // brought one, and a chunk taken early leaves its own notice behind.
    if (!value.ok) return clipboard_step_t::MORE;
    if (value.too_large) return clipboard_step_t::TOO_LARGE;
    if (!is_text(value, answer.target)) return clipboard_step_t::REFUSED;
    if (value.bytes.empty()) return clipboard_step_t::TEXT;
    if (!clipboard_add(answer.incoming, value.bytes)) return clipboard_step_t::TOO_LARGE;
    return clipboard_step_t::MORE;
}

bool clipboard_event_awaited(const clipboard_event_t& awaited, const clipboard_event_t& event) {
    if (event.kind != awaited.kind || event.window != awaited.window) return false;
    if (awaited.kind == clipboard_event_kind_t::SELECTION_NOTIFY) {
        if (event.selection != awaited.selection || event.target != awaited.target) return false;
        if (event.time == awaited.time) return event.property == awaited.property || event.property == 0;
        return event.time == 0 && event.property == awaited.property;
    }
    return awaited.kind == clipboard_event_kind_t::PROPERTY_NOTIFY && event.property == awaited.property &&
           event.new_value;
}

}  // namespace vuzar
