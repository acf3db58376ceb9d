// The X11 clipboard read with a deadline (see clipboard_x11.h). The selection is converted on the
// display GLFW opened, onto a small window of our own: XConvertSelection asks the owner, whose
// SelectionNotify says the text is on our window's property; a large text comes in an INCR
// transfer, chunk by chunk, each one announced by a PropertyNotify and taken by deleting it,
// until an empty chunk ends it. Every wait polls the connection with a deadline. GLFW's event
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
#include "base/utf8.h"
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
    Atom property = 0;  // the property of our window that answers go to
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
    // Never mapped; it only receives the answers and the property changes of INCR transfers.
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    s.requestor = XCreateWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, InputOnly, nullptr, CWEventMask,
                                &attributes);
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

// The event a read waits for: the owner's SelectionNotify for one target, or a new value of our
// property (a chunk of an INCR transfer).
struct awaited_t {
    Window window = 0;
    int type = 0;
    Atom selection = 0;  // SelectionNotify: the selection and target it answers
    Atom target = 0;
    Atom property = 0;  // PropertyNotify: the property
};

Bool is_awaited(Display*, XEvent* event, XPointer argument) {
    const awaited_t& awaited = *reinterpret_cast<const awaited_t*>(argument);
    if (event->type != awaited.type || event->xany.window != awaited.window) return False;
    if (awaited.type == SelectionNotify) {
        return event->xselection.selection == awaited.selection && event->xselection.target == awaited.target;
    }
    return event->xproperty.atom == awaited.property && event->xproperty.state == PropertyNewValue;
}

// Takes the awaited event, waiting for it at most CLIPBOARD_ANSWER_SECONDS; false when it didn't
// come. XCheckIfEvent flushes our requests and reads whatever has arrived before it looks.
bool wait_for(Display* display, const awaited_t& awaited, XEvent& event) {
    using clock = std::chrono::steady_clock;
    const clock::time_point until = clock::now() + std::chrono::duration_cast<clock::duration>(
                                                       std::chrono::duration<double>(CLIPBOARD_ANSWER_SECONDS));
    for (;;) {
        if (XCheckIfEvent(display, &event, is_awaited, reinterpret_cast<XPointer>(const_cast<awaited_t*>(&awaited)))) {
            return true;
        }
        const double left = std::chrono::duration<double>(until - clock::now()).count();
        if (left <= 0) return false;
        // Slices of at most 100 ms: another thread's call on the display (a frame request's empty
        // event) may read the answer into Xlib's queue while this one waits on the socket.
        const int ms = static_cast<int>(std::clamp(std::ceil(left * 1000), 1.0, 100.0));
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        ::poll(&connection, 1, ms);  // an interruption only means another look
    }
}

// Our property's value, taken (deleted) as it is read; ok false when there was none.
struct property_t {
    bool ok = false;
    Atom type = 0;
    int format = 0;
    std::string bytes;  // format 8 only
};

property_t take_property(Display* display, const clipboard_x11_t& s) {
    property_t taken;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // The length is counted in 32-bit units: this asks for all of it.
    if (XGetWindowProperty(display, s.requestor, s.property, 0, 0x1fffffffL, True, AnyPropertyType, &type, &format,
                           &items, &after, &data) != Success) {
        return taken;
    }
    taken.ok = type != None;
    taken.type = type;
    taken.format = format;
    if (data && format == 8) taken.bytes.assign(reinterpret_cast<const char*>(data), items);
    if (data) XFree(data);
    return taken;
}

// STRING is Latin-1; UTF8_STRING is taken as it comes.
std::string text_of(Atom type, std::string bytes) {
    if (type != XA_STRING) return bytes;
    std::string utf8;
    utf8.reserve(bytes.size());
    for (const char c : bytes) base::utf8_append(utf8, static_cast<unsigned char>(c));  // Latin-1 is U+0000..U+00FF
    return utf8;
}

// ---- One conversion ----------------------------------------------------------------------------

// How one request for a target ended:
//   TEXT     the owner gave text of that target
//   REFUSED  it said no, or answered with something that is not text of that target
//   SILENT   an answer (or the next chunk of one) didn't come in time; why says which
enum class outcome_t : uint8_t { TEXT = 0, REFUSED = 1, SILENT = 2 };

struct conversion_t {
    outcome_t outcome = outcome_t::REFUSED;
    std::string text;
    std::string why;
};

bool is_text(const property_t& p, Atom target) {
    return p.type == target && p.format == 8;
}

conversion_t convert(Display* display, const clipboard_x11_t& s, Atom target) {
    conversion_t c;
    XDeleteProperty(display, s.requestor, s.property);
    XConvertSelection(display, s.clipboard, target, s.property, s.requestor, CurrentTime);
    XEvent event;
    const int64_t seconds = std::llround(CLIPBOARD_ANSWER_SECONDS);
    if (!wait_for(display, {s.requestor, SelectionNotify, s.clipboard, target, 0}, event)) {
        c.outcome = outcome_t::SILENT;
        c.why = base::message("its owner did not answer within % s", seconds);
        return c;
    }
    if (event.xselection.property == None) return c;
    property_t answer = take_property(display, s);
    if (answer.ok && answer.type == s.incr) {
        // Taking the INCR property (above) told the owner to send the first chunk.
        std::string whole;
        for (;;) {
            if (!wait_for(display, {s.requestor, PropertyNotify, 0, 0, s.property}, event)) {
                c.outcome = outcome_t::SILENT;
                c.why = base::message("its owner stopped sending after % bytes (nothing more within % s)",
                                      static_cast<int64_t>(whole.size()), seconds);
                return c;
            }
            // A notice may find the property gone: the owner's writing of the INCR property
            // itself brought one, and a chunk taken early leaves its own notice behind.
            property_t chunk = take_property(display, s);
            if (!chunk.ok) continue;
            if (!is_text(chunk, target)) return c;
            if (chunk.bytes.empty()) break;
            whole += chunk.bytes;
        }
        c.outcome = outcome_t::TEXT;
        c.text = text_of(target, std::move(whole));
        return c;
    }
    if (!is_text(answer, target)) return c;
    c.outcome = outcome_t::TEXT;
    c.text = text_of(target, std::move(answer.bytes));
    return c;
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
    // Late answers to an earlier read that gave up are dropped.
    XEvent stale;
    while (XCheckTypedWindowEvent(display, s.requestor, SelectionNotify, &stale)) {
    }
    while (XCheckTypedWindowEvent(display, s.requestor, PropertyNotify, &stale)) {
    }
    for (const Atom target : {s.utf8_string, static_cast<Atom>(XA_STRING)}) {
        conversion_t c = convert(display, s, target);
        if (c.outcome == outcome_t::TEXT) return std::move(c.text);
        if (c.outcome == outcome_t::SILENT) {
            XDeleteProperty(display, s.requestor, s.property);
            XFlush(display);
            platform_log_line(base::message("The clipboard was not read: %.", c.why));
            return {};
        }
    }
    platform_log_line("The clipboard was not read: its owner offers it neither as UTF8_STRING nor as STRING.");
    return {};
}

}  // namespace vuzar
