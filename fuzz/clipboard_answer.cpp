// Fuzz target for the X11 clipboard read's protocol: the property values an owner puts on our
// window as the server hands them back, an INCR transfer's chunks, and which events answer
// which request. No display: the read's logic is the pure part of clipboard_text.h, and here a
// stand-in server answers its fetches. The first byte chooses:
//   bit 0: STRING is asked for (Latin-1), else UTF8_STRING;
//   bit 1: events (below) instead of values.
// Values: the rest, split on 0x1E, is the values the owner puts on the property, one a fetch; a
// value's first byte gives its type (bits 0-1: none, the target, INCR, the other text target),
// its format (bits 2-3: 8, 16, 32, 0) and, with bit 4, a length past any fetch; the rest is its
// bytes as they go over the wire. The answer's text is exactly the bytes its text values
// brought, in order (Latin-1 as UTF-8); it ends on the first value unless that announced an
// INCR transfer, whose end is an empty chunk; anything else that is not text of the target
// refuses, and a value past the size bound is too large.
// Events: 7 bytes an event (kind, window, selection, target, time, property, new value), each
// tried against a SelectionNotify awaited by a read and against a new value of our property: a
// refusal or an answer naming a property other than ours counts only with the read's own time
// stamp, so a late answer to a read that gave up is never taken.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "support/fuzzed_sets.h"
#include "vuzar/platform/clipboard_text.h"

using namespace vuzar;

// Names the failed check's line before stopping, so a finding reads at once.
#define check(condition)   \
    ((condition) ? (void)0 \
                 : (std::fprintf(stderr, "check failed at line %d: %s\n", __LINE__, #condition), std::abort()))

namespace {

constexpr clipboard_xid_t STRING = 31, UTF8_STRING = 300, INCR = 301;
constexpr clipboard_xid_t WINDOW = 5, CLIPBOARD = 7, PROPERTY = 11, ABANDONED = 12, TIME = 1000;

// A value on the property, as the owner wrote it.
struct value_t {
    clipboard_xid_t type = 0;  // 0: no property
    int format = 8;
    bool endless = false;  // longer than any fetch reaches
    std::string_view wire;
};

// What XGetWindowProperty gives for a fetch of at most `most` bytes (and one 32-bit unit more):
// the items that fit, the bytes left after them, format 32 items widened to longs.
clipboard_property_t fetch(const value_t& v, size_t most) {
    if (v.type == 0) return clipboard_property(0, 0, 0, 0, {}, most);
    const size_t unit = v.format == 8 ? 1 : v.format == 16 ? 2 : v.format == 32 ? 4 : 0;
    if (unit == 0) return clipboard_property(v.type, v.format, 0, v.endless ? 1 : 0, {}, most);
    const size_t reach = (most / 4 + 1) * 4;
    const size_t items = std::min(v.wire.size(), reach) / unit;
    unsigned long after = v.wire.size() - items * unit + (v.endless ? 1u << 30 : 0);
    std::string data;
    for (size_t i = 0; i < items; ++i) {
        if (unit == 4) {
            uint32_t item = 0;
            std::memcpy(&item, v.wire.data() + 4 * i, 4);
            unsigned long wide = item;
            data.append(reinterpret_cast<const char*>(&wide), sizeof wide);
        } else if (unit == 2) {
            short item = 0;
            std::memcpy(&item, v.wire.data() + 2 * i, 2);
            data.append(reinterpret_cast<const char*>(&item), sizeof item);
        } else {
            data += v.wire[i];
        }
    }
    return clipboard_property(v.type, v.format, items, after, data, most);
}

std::string latin1_as_utf8(std::string_view bytes) {
    std::string text;
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            text += (char)c;
        } else {
            text += (char)(0xc0 | c >> 6);
            text += (char)(0x80 | (c & 0x3f));
        }
    }
    return text;
}

void values(bool latin1, std::string_view rest) {
    const clipboard_xid_t target = latin1 ? STRING : UTF8_STRING;
    clipboard_answer_t answer;
    answer.target = target;
    answer.incr = INCR;
    answer.incoming.latin1 = latin1;
    std::string brought;  // the bytes of the text values taken
    size_t taken = 0;
    clipboard_step_t step = clipboard_step_t::MORE;
    clipboard_property_t last;
    for (std::string_view part : split_fuzzed(rest, '\x1e')) {
        if (part.empty()) continue;
        const uint8_t head = part[0];
        value_t v;
        const clipboard_xid_t types[] = {0, target, INCR, latin1 ? UTF8_STRING : STRING};
        const int formats[] = {8, 16, 32, 0};
        v.type = types[head & 3];
        v.format = formats[(head >> 2) & 3];
        v.endless = head & 16;
        v.wire = part.substr(1);
        const bool chunks = answer.chunks;
        last = fetch(v, clipboard_answer_room(answer));
        check(last.ok == (v.type != 0));
        if (v.type != 0 && v.format == 8 && !v.endless) check(last.bytes == v.wire && !last.too_large);
        if (v.type != 0 && v.format == 32 && v.wire.size() >= 4) {
            uint32_t first = 0;
            std::memcpy(&first, v.wire.data(), 4);
            check(last.first == first);
        }
        if (last.type == target && last.format == 8) brought += last.bytes;
        step = clipboard_answer_take(answer, last);
        ++taken;
        // Only the first value can start a transfer; only a transfer takes more than one.
        if (!chunks) check(answer.chunks == (step == clipboard_step_t::MORE));
        if (step != clipboard_step_t::MORE) break;
    }
    switch (step) {
        case clipboard_step_t::TEXT: {
            check(last.type == target && last.format == 8 && !last.too_large);
            if (answer.chunks) check(last.bytes.empty());
            const std::string text = clipboard_text(std::move(answer.incoming));
            check(text == (latin1 ? latin1_as_utf8(brought) : brought));
            break;
        }
        case clipboard_step_t::REFUSED:
            check(!(last.type == target && last.format == 8) && !last.too_large);
            break;
        case clipboard_step_t::TOO_LARGE:
            check(last.too_large || (last.type == INCR && last.first > CLIPBOARD_MOST_BYTES));
            break;
        case clipboard_step_t::MORE:  // the owner stopped sending: the read gives up
            check(taken == 0 || answer.chunks);
            break;
    }
}

void events(std::string_view rest) {
    const clipboard_event_t answer = {
        clipboard_event_kind_t::SELECTION_NOTIFY, WINDOW, CLIPBOARD, UTF8_STRING, TIME, PROPERTY, false};
    const clipboard_event_t chunk = {clipboard_event_kind_t::PROPERTY_NOTIFY, WINDOW, 0, 0, 0, PROPERTY, true};
    for (size_t at = 0; at + 7 <= rest.size(); at += 7) {
        const auto b = [&](size_t i) { return (uint8_t)rest[at + i]; };
        clipboard_event_t e;
        e.kind = (clipboard_event_kind_t)(b(0) % 3);
        e.window = b(1) & 1 ? WINDOW : b(1);
        e.selection = b(2) & 1 ? CLIPBOARD : b(2);
        e.target = b(3) & 1 ? UTF8_STRING : b(3) & 2 ? STRING : b(3);
        const clipboard_xid_t times[] = {0, TIME, TIME - 1, b(4)};
        const clipboard_xid_t properties[] = {0, PROPERTY, ABANDONED, b(5)};
        e.time = times[b(4) & 3];
        e.property = properties[b(5) & 3];
        e.new_value = b(6) & 1;

        const bool answers = clipboard_event_awaited(answer, e);
        const bool ours =
            e.kind == answer.kind && e.window == WINDOW && e.selection == CLIPBOARD && e.target == UTF8_STRING;
        if (!ours) check(!answers);
        if (ours && e.time == TIME && (e.property == PROPERTY || e.property == 0)) check(answers);
        if (answers && e.time != TIME) check(e.time == 0 && e.property == PROPERTY);
        if (e.property != PROPERTY && e.property != 0) check(!answers);

        const bool brings = clipboard_event_awaited(chunk, e);
        check(brings == (e.kind == chunk.kind && e.window == WINDOW && e.property == PROPERTY && e.new_value));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view rest((const char*)data + 1, size - 1);
    if (data[0] & 2)
        events(rest);
    else
        values(data[0] & 1, rest);
    return 0;
}
