// The text of a clipboard answer, put together from what the selection's owner sends: one
// property value, or the chunks of an incremental transfer; and the reading of the selection
// protocol's replies and events that bring them. Bytes in, text out, no display: the X11 read
// (clipboard_x11.cpp) feeds it, and so can a fuzz target. The size bound is here, so that an
// owner that sends without end costs at most that much memory.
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

// ---- The selection protocol's replies ----------------------------------------------------------

// Atoms, windows and times as Xlib holds them. 0 is None for an atom or a window and CurrentTime
// for a time.
using clipboard_xid_t = unsigned long;

// A value of our window's property, as the X server gave it: ok false when there was none.
// Values past `most` bytes are not kept: too_large says so.
struct clipboard_property_t {
    bool ok = false;
    bool too_large = false;
    clipboard_xid_t type = 0;
    int format = 0;
    std::string bytes;          // format 8 only
    clipboard_xid_t first = 0;  // format 32: the first item (an INCR transfer's least size)
};
// Reads a property fetch's reply: the type, format, item count and bytes left after them, and
// the items as Xlib returns them (format 32 items as longs). The fetch asked for `most` bytes
// and one 32-bit unit more, so that a larger value shows as one.
clipboard_property_t clipboard_property(clipboard_xid_t type, int format, unsigned long items, unsigned long after,
                                        std::string_view data, size_t most);

// One request's answer under way: the value the owner first put on our property, then, when that
// was an INCR transfer's, the chunks that follow, until an empty one ends it.
struct clipboard_answer_t {
    clipboard_xid_t target = 0;  // what was asked for: UTF8_STRING, or STRING (then latin1)
    clipboard_xid_t incr = 0;    // the INCR atom
    bool chunks = false;         // an INCR transfer is under way
    clipboard_incoming_t incoming;
};
// What a value taken means for the answer:
//   MORE       an INCR transfer awaits its next chunk (after the next new value's notice)
//   TEXT       the text is whole: clipboard_text(std::move(answer.incoming))
//   REFUSED    the owner said no, or sent something that is not text of the target
//   TOO_LARGE  the text would pass CLIPBOARD_MOST_BYTES
enum class clipboard_step_t : uint8_t { MORE, TEXT, REFUSED, TOO_LARGE };
// How many bytes the next value may hold.
size_t clipboard_answer_room(const clipboard_answer_t& answer);
// Takes the next value of our property (read with at most clipboard_answer_room bytes).
clipboard_step_t clipboard_answer_take(clipboard_answer_t& answer, const clipboard_property_t& value);

// An event on a window, as far as a read looks at it.
enum class clipboard_event_kind_t : uint8_t { OTHER, SELECTION_NOTIFY, PROPERTY_NOTIFY };
struct clipboard_event_t {
    clipboard_event_kind_t kind = clipboard_event_kind_t::OTHER;
    clipboard_xid_t window = 0;
    clipboard_xid_t selection = 0;  // SELECTION_NOTIFY: the selection and target answered
    clipboard_xid_t target = 0;
    clipboard_xid_t time = 0;      // SELECTION_NOTIFY: the request's time stamp, as the owner sent it
    clipboard_xid_t property = 0;  // the property the answer is on (0: a refusal); the property changed
    bool new_value = false;        // PROPERTY_NOTIFY: the property has a new value (not deleted)
};
// Whether an event is the one a read waits for (`awaited`: the owner's answer to a request of this
// read, or a new value of a property of our window). An answer counts when it carries the
// request's time stamp, as owners copy it from the request, and names our property or none (a
// refusal). An owner that answers with CurrentTime instead is still heard when it names our
// present property: a late one names the property of the read that gave up, which is never read
// again.
bool clipboard_event_awaited(const clipboard_event_t& awaited, const clipboard_event_t& event);

}  // namespace vuzar
