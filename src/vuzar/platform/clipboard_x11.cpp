// The X11 clipboard read with a deadline (see clipboard_x11.h). The selection is converted on the
// display GLFW opened, onto a small window of our own: XConvertSelection asks the owner, whose
// SelectionNotify says the text is on our window's property; a large text comes in an INCR
// transfer, chunk by chunk, each one announced by a PropertyNotify and taken by deleting it,
// until an empty chunk ends it. Every wait polls the connection with a deadline, and the whole
// read has one too, as it has a bound in bytes. Each read asks with a time stamp of its own, so
// that a late answer to a read that gave up is not taken for this one's. GLFW's event
// pump sees the events of our window too and passes over them, as it does for any window it
// didn't make. A file of its own: Xlib's macros would break the kit's headers.
#include "vuzar/platform/clipboard_x11.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>

#include "base/message.h"
#include "vuzar/platform/clipboard_text.h"
#include "vuzar/platform/platform_log.h"

// After the kit's headers, whose names Xlib's macros would otherwise reach.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

// GLFW's X11 build exports the display it talks to; its native header would also want the
// XRandR headers, which nothing else here needs.
extern "C" Display* glfwGetX11Display(void);

namespace vuzar {

namespace {

// Module state, UI thread only (the thread that runs GLFW).
struct clipboard_x11_t {
    bool made = false;
    Window requestor = 0;  // our own window, on which owners put their answers
    Window helper = 0;     // the window GLFW owns the selection with, once seen
    std::string set_text;  // what this process last put on the clipboard
    Atom clipboard = 0;
    Atom utf8_string = 0;
    Atom incr = 0;
    Atom property = 0;       // the property of our window that answers go to
    Atom time_property = 0;  // the property whose changes tell the server's time
    int64_t abandoned = 0;   // reads that gave up, each leaving its property behind
};

clipboard_x11_t& state() {
    static clipboard_x11_t s;
    return s;
}

// The atoms and our window, made once on first need.
void make_once(Display* display, clipboard_x11_t& s) {
    if (s.made) return;
    s.made = true;
    s.clipboard = XInternAtom(display, "CLIPBOARD", False);
    s.utf8_string = XInternAtom(display, "UTF8_STRING", False);
    s.incr = XInternAtom(display, "INCR", False);
    s.property = XInternAtom(display, "VUZAR_CLIPBOARD", False);
    s.time_property = XInternAtom(display, "VUZAR_CLIPBOARD_TIME", False);
    // Never mapped; it only receives the answers and the property changes of INCR transfers.
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    s.requestor = XCreateWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, InputOnly, nullptr, CWEventMask,
                                &attributes);
}

// A read that gave up leaves its property to the owner it gave up on, which may still write
// into it (the rest of an INCR transfer, a late answer): later reads use a property of their own.
void abandon_property(Display* display, clipboard_x11_t& s) {
    s.property = XInternAtom(display, base::message("VUZAR_CLIPBOARD_%", ++s.abandoned).c_str(), False);
}

// ---- Windows of other clients ------------------------------------------------------------------

// The error code of the last X error while note_x_error was the handler.
int x_error_code = 0;

int note_x_error(Display*, XErrorEvent* error) {
    x_error_code = error->error_code;
    return 0;
}

// Whether this client selected events on the window: true for the windows GLFW made for us, false
// for any other client's. The window may be gone already: the error that brings is caught here,
// where Xlib's default handler would end the process.
bool window_is_ours(Display* display, Window window) {
    XSync(display, False);  // earlier requests' errors go to the handler they were made under
    x_error_code = 0;
    XErrorHandler previous = XSetErrorHandler(note_x_error);
    XWindowAttributes attributes{};
    const Status got = XGetWindowAttributes(display, window, &attributes);
    XSync(display, False);
    XSetErrorHandler(previous);
    return got != 0 && x_error_code == 0 && attributes.your_event_mask != 0;
}

// ---- Waiting for the owner ---------------------------------------------------------------------

using clock = std::chrono::steady_clock;

clock::time_point seconds_from_now(double seconds) {
    return clock::now() + std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(seconds));
}

// One read: its server time stamp, which the owner's answers carry back, and its deadline.
struct read_t {
    Time time = CurrentTime;
    clock::time_point until;
    bool over_time = false;  // a wait ended at `until` rather than at its own deadline
};

// The event a read waits for: the owner's SelectionNotify for one target of this read, or a new
// value of a property of our window (a chunk of an INCR transfer, or the time stamp's).
using awaited_t = clipboard_event_t;

awaited_t selection_notify(const clipboard_x11_t& s, Atom target, Time time) {
    return {clipboard_event_kind_t::SELECTION_NOTIFY, s.requestor, s.clipboard, target, time, s.property, false};
}

awaited_t property_notify(Window window, Atom property) {
    return {clipboard_event_kind_t::PROPERTY_NOTIFY, window, 0, 0, CurrentTime, property, true};
}

// The event as the protocol's reader sees it (clipboard_text.h).
clipboard_event_t event_of(const XEvent& event) {
    clipboard_event_t e;
    e.window = event.xany.window;
    if (event.type == SelectionNotify) {
        e.kind = clipboard_event_kind_t::SELECTION_NOTIFY;
        e.selection = event.xselection.selection;
        e.target = event.xselection.target;
        e.time = event.xselection.time;
        e.property = event.xselection.property;
    } else if (event.type == PropertyNotify) {
        e.kind = clipboard_event_kind_t::PROPERTY_NOTIFY;
        e.property = event.xproperty.atom;
        e.new_value = event.xproperty.state == PropertyNewValue;
    }
    return e;
}

Bool is_awaited(Display*, XEvent* event, XPointer argument) {
    const awaited_t& awaited = *reinterpret_cast<const awaited_t*>(argument);
    return clipboard_event_awaited(awaited, event_of(*event)) ? True : False;
}

// Takes the awaited event, waiting for it at most CLIPBOARD_ANSWER_SECONDS and never past the
// read's deadline; false when it didn't come (read.over_time says which deadline ended it).
// XCheckIfEvent flushes our requests and reads whatever has arrived before it looks.
bool wait_for(Display* display, const awaited_t& awaited, XEvent& event, read_t& read) {
    const clock::time_point answer_until = seconds_from_now(CLIPBOARD_ANSWER_SECONDS);
    const clock::time_point until = std::min(answer_until, read.until);
    for (;;) {
        if (XCheckIfEvent(display, &event, is_awaited, reinterpret_cast<XPointer>(const_cast<awaited_t*>(&awaited)))) {
            return true;
        }
        const double left = std::chrono::duration<double>(until - clock::now()).count();
        if (left <= 0) {
            read.over_time = read.until < answer_until;
            return false;
        }
        // Slices of at most 100 ms: another thread's call on the display (a frame request's empty
        // event) may read the answer into Xlib's queue while this one waits on the socket.
        const int ms = static_cast<int>(std::clamp(std::ceil(left * 1000), 1.0, 100.0));
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        ::poll(&connection, 1, ms);  // an interruption only means another look
    }
}

// The server's time now, for a read's requests: a zero-length append to a property of our window
// brings a PropertyNotify stamped with it. CurrentTime when none came in time.
Time server_time(Display* display, const clipboard_x11_t& s, read_t& read) {
    XChangeProperty(display, s.requestor, s.time_property, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent event;
    if (!wait_for(display, property_notify(s.requestor, s.time_property), event, read)) {
        return CurrentTime;
    }
    return event.xproperty.time;
}

// Our property's value, taken (deleted) as it is read; ok false when there was none. Values past
// `most` bytes are not fetched: too_large says so.
clipboard_property_t take_property(Display* display, const clipboard_x11_t& s, size_t most) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // The length is counted in 32-bit units; one more than `most` needs tells a larger value. The
    // property is deleted only when it was read whole.
    const long units = static_cast<long>(most / 4 + 1);
    if (XGetWindowProperty(display, s.requestor, s.property, 0, units, True, AnyPropertyType, &type, &format, &items,
                           &after, &data) != Success) {
        return {};
    }
    // Xlib hands format 16 and 32 items as shorts and longs.
    const size_t unit = format == 8 ? 1 : format == 16 ? sizeof(short) : format == 32 ? sizeof(long) : 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data), data ? items * unit : 0);
    clipboard_property_t taken = clipboard_property(type, format, items, after, bytes, most);
    if (data) XFree(data);
    return taken;
}

// ---- One conversion ----------------------------------------------------------------------------

// How one request for a target ended:
//   TEXT     the owner gave text of that target
//   REFUSED  it said no, or answered with something that is not text of that target
//   GAVE_UP  an answer (or the next chunk of one) didn't come in time, the whole read took too
//            long, or the text is too large; why says which
enum class outcome_t : uint8_t { TEXT = 0, REFUSED = 1, GAVE_UP = 2 };

struct conversion_t {
    outcome_t outcome = outcome_t::REFUSED;
    std::string text;
    std::string why;
};

conversion_t gave_up(std::string why) {
    return {outcome_t::GAVE_UP, {}, std::move(why)};
}

std::string too_large() {
    return base::message("its text is larger than % MB", static_cast<int64_t>(CLIPBOARD_MOST_BYTES >> 20));
}

// Why a wait for more of the answer ended without it, `so_far` bytes into it.
std::string no_more(const read_t& read, size_t so_far) {
    if (read.over_time) {
        return base::message("its owner took more than % s to send it (% bytes came)",
                             static_cast<int64_t>(std::llround(CLIPBOARD_READ_SECONDS)), static_cast<int64_t>(so_far));
    }
    return base::message("its owner stopped sending after % bytes (nothing more within % s)",
                         static_cast<int64_t>(so_far), static_cast<int64_t>(std::llround(CLIPBOARD_ANSWER_SECONDS)));
}

conversion_t convert(Display* display, const clipboard_x11_t& s, Atom target, read_t& read) {
    conversion_t c;
    XDeleteProperty(display, s.requestor, s.property);
    XConvertSelection(display, s.clipboard, target, s.property, s.requestor, read.time);
    XEvent event;
    if (!wait_for(display, selection_notify(s, target, read.time), event, read)) {
        if (read.over_time) return gave_up(no_more(read, 0));
        return gave_up(base::message("its owner did not answer within % s",
                                     static_cast<int64_t>(std::llround(CLIPBOARD_ANSWER_SECONDS))));
    }
    if (event.xselection.property == None) return c;
    clipboard_answer_t answer;
    answer.target = target;
    answer.incr = s.incr;
    answer.incoming.latin1 = target == XA_STRING;
    clipboard_property_t value = take_property(display, s, clipboard_answer_room(answer));
    for (;;) {
        switch (clipboard_answer_take(answer, value)) {
            case clipboard_step_t::TEXT:
                c.outcome = outcome_t::TEXT;
                c.text = clipboard_text(std::move(answer.incoming));
                return c;
            case clipboard_step_t::REFUSED:
                return c;
            case clipboard_step_t::TOO_LARGE:
                return gave_up(too_large());
            case clipboard_step_t::MORE:
                break;
        }
        if (!wait_for(display, property_notify(s.requestor, s.property), event, read)) {
            return gave_up(no_more(read, answer.incoming.bytes.size()));
        }
        value = take_property(display, s, clipboard_answer_room(answer));
    }
}

}  // namespace

void platform_x11_clipboard_taken(std::string_view text) {
    clipboard_x11_t& s = state();
    s.set_text = std::string(text.substr(0, text.find('\0')));
    if (s.helper) return;
    Display* display = glfwGetX11Display();
    if (!display) return;
    make_once(display, s);
    // GLFW made its own window the owner just now, unless another client took the selection
    // since: then the window is not ours, and the next time tells.
    const Window owner = XGetSelectionOwner(display, s.clipboard);
    if (owner != None && owner != s.requestor && window_is_ours(display, owner)) s.helper = owner;
}

std::string platform_x11_clipboard_read() {
    Display* display = glfwGetX11Display();
    if (!display) return {};
    clipboard_x11_t& s = state();
    make_once(display, s);
    const Window owner = XGetSelectionOwner(display, s.clipboard);
    if (owner == None) return {};
    // GLFW answers other clients from the text it keeps, which is the text we gave it.
    if (owner == s.helper) return s.set_text;
    // Whatever waits in the queue answers reads that gave up: not this one's.
    XEvent stale;
    while (XCheckTypedWindowEvent(display, s.requestor, SelectionNotify, &stale)) {
    }
    while (XCheckTypedWindowEvent(display, s.requestor, PropertyNotify, &stale)) {
    }
    read_t read;
    read.until = seconds_from_now(CLIPBOARD_READ_SECONDS);
    read.time = server_time(display, s, read);
    for (const Atom target : {s.utf8_string, static_cast<Atom>(XA_STRING)}) {
        conversion_t c = convert(display, s, target, read);
        if (c.outcome == outcome_t::TEXT) return std::move(c.text);
        if (c.outcome == outcome_t::GAVE_UP) {
            abandon_property(display, s);
            platform_log_line(base::message("The clipboard was not read: %.", c.why));
            return {};
        }
    }
    platform_log_line("The clipboard was not read: its owner offers it neither as UTF8_STRING nor as STRING.");
    return {};
}

}  // namespace vuzar
