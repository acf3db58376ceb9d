// The clipboard read against other programs on the test display: a second X connection of the
// test takes the CLIPBOARD selection and answers from a thread of its own as each case says
// (plainly, only as STRING, in INCR chunks, or not at all). An owner that doesn't answer costs
// an empty read and a line in the platform log, never a frozen window; the window's own
// clipboard works as before afterwards.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "support/patience.h"
#include "vuzar/platform/platform.h"
#include "vuzar/platform/platform_log.h"
#include "vuzar/ui.h"

// After the kit's headers, whose names Xlib's macros would otherwise reach.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

using namespace vuzar;

namespace clipboard_ui_test {

// How the other program answers a request for the selection:
//   ANSWERS       UTF8_STRING, at once
//   STRING_ONLY   refuses UTF8_STRING; gives STRING (Latin-1)
//   INCR          UTF8_STRING in an INCR transfer of CHUNK-byte chunks
//   INCR_STALLS   the same, but stops after the first chunk
//   INCR_FOREVER  an INCR transfer that never ends: the whole text again as every chunk
//   SILENT        takes the selection and never answers
//   LATE          leaves the first request unanswered; at the next one answers the first with
//                 "old" text, then refuses UTF8_STRING and gives its text as STRING
enum class owner_kind_t : uint8_t { ANSWERS, STRING_ONLY, INCR, INCR_STALLS, INCR_FOREVER, SILENT, LATE };

constexpr size_t CHUNK = 65536;

// The other program: its own connection, a window that owns CLIPBOARD, and a thread that serves
// the requests until the owner is destroyed.
class selection_owner_t {
  public:
    selection_owner_t(owner_kind_t kind, std::string text) : kind_(kind), text_(std::move(text)) {
        display_ = XOpenDisplay(nullptr);
        if (!display_) return;
        clipboard_ = XInternAtom(display_, "CLIPBOARD", False);
        utf8_ = XInternAtom(display_, "UTF8_STRING", False);
        incr_ = XInternAtom(display_, "INCR", False);
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(display_, clipboard_, window_, CurrentTime);
        owns_ = XGetSelectionOwner(display_, clipboard_) == window_;
        XSync(display_, False);
        if (pipe2(stop_, O_CLOEXEC) != 0) return;
        server_ = std::thread([this] { serve(); });
    }

    ~selection_owner_t() {
        if (server_.joinable()) {
            const char byte = 0;
            EXPECT_EQ(write(stop_[1], &byte, 1), 1);
            server_.join();
        }
        for (int fd : stop_) {
            if (fd >= 0) close(fd);
        }
        if (display_) XCloseDisplay(display_);
    }

    bool owns() const { return owns_; }

  private:
    // Serves until the stop pipe is written (or, if the test never stops it, for PATIENCE_MS).
    // XPending sends what the answers wrote and reads what came; nothing may touch the connection
    // between its last look and the poll, or an event read in between would wait in Xlib's queue
    // while the poll waits on the socket.
    void serve() {
        for (;;) {
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                if (event.type == SelectionRequest) answer(event.xselectionrequest);
                if (event.type == PropertyNotify) next_chunk(event.xproperty);
            }
            pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {stop_[0], POLLIN, 0}};
            if (poll(fds, 2, static_cast<int>(test::PATIENCE_MS)) <= 0 || (fds[1].revents & POLLIN)) return;
        }
    }

    void notify(const XSelectionRequestEvent& request, Atom property) {
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.property = property;
        reply.xselection.time = request.time;
        XSendEvent(display_, request.requestor, False, 0, &reply);
    }

    void put(Window window, Atom property, Atom type, std::string_view bytes) {
        XChangeProperty(display_, window, property, type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    }

    void answer(const XSelectionRequestEvent& request) {
        switch (kind_) {
            case owner_kind_t::SILENT:
                return;
            case owner_kind_t::ANSWERS:
            case owner_kind_t::STRING_ONLY: {
                const Atom offered = kind_ == owner_kind_t::ANSWERS ? utf8_ : XA_STRING;
                if (request.target != offered) return notify(request, None);
                put(request.requestor, request.property, offered, text_);
                return notify(request, request.property);
            }
            case owner_kind_t::LATE: {
                if (!late_.requestor) {
                    late_ = request;
                    return;
                }
                if (request.target == utf8_ && late_.property) {
                    put(late_.requestor, late_.property, utf8_, "old");
                    notify(late_, late_.property);
                    late_.property = 0;
                    return notify(request, None);
                }
                if (request.target != XA_STRING) return notify(request, None);
                put(request.requestor, request.property, XA_STRING, text_);
                return notify(request, request.property);
            }
            case owner_kind_t::INCR:
            case owner_kind_t::INCR_STALLS:
            case owner_kind_t::INCR_FOREVER: {
                if (request.target != utf8_) return notify(request, None);
                // The requestor takes each chunk by deleting the property: that asks for the next.
                XSelectInput(display_, request.requestor, PropertyChangeMask);
                requestor_ = request.requestor;
                property_ = request.property;
                sent_ = 0;
                chunks_ = 0;
                const long size = static_cast<long>(text_.size());
                XChangeProperty(display_, request.requestor, request.property, incr_, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(&size), 1);
                return notify(request, request.property);
            }
        }
    }

    void next_chunk(const XPropertyEvent& event) {
        if (event.window != requestor_ || event.atom != property_ || event.state != PropertyDelete) return;
        if (kind_ == owner_kind_t::INCR_STALLS && chunks_ == 1) return;
        const std::string_view chunk = kind_ == owner_kind_t::INCR_FOREVER
                                           ? std::string_view(text_)
                                           : std::string_view(text_).substr(sent_, CHUNK);
        put(requestor_, property_, utf8_, chunk);  // the empty one ends the transfer
        sent_ += chunk.size();
        ++chunks_;
        if (chunk.empty()) {
            XSelectInput(display_, requestor_, NoEventMask);
            requestor_ = 0;
        }
    }

    owner_kind_t kind_;
    std::string text_;
    Display* display_ = nullptr;
    Window window_ = 0;
    Atom clipboard_ = 0, utf8_ = 0, incr_ = 0;
    bool owns_ = false;
    int stop_[2] = {-1, -1};
    std::thread server_;
    // The INCR transfer under way (server thread).
    Window requestor_ = 0;
    Atom property_ = 0;
    size_t sent_ = 0;
    int chunks_ = 0;
    XSelectionRequestEvent late_{};  // LATE: the request left unanswered
};

// The platform log's lines, kept by the test.
std::vector<std::string>& logged() {
    static std::vector<std::string> lines;
    return lines;
}

class Clipboard : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        open_result_t result = window_open("Vornel", 320, 240, false, -1, -1, 1);
        ASSERT_TRUE(result.ok) << result.error;
    }
    void SetUp() override {
        logged().clear();
        platform_set_log([](std::string_view line) { logged().emplace_back(line); });
    }
    void TearDown() override { platform_set_log(nullptr); }
};

// 300 KB of lines with a two-byte character in each, so chunk edges fall inside characters.
std::string long_text() {
    std::string text;
    for (int i = 0; text.size() < 300 * 1024; ++i) text += "row " + std::to_string(i) + " caf\xC3\xA9\n";
    return text;
}

TEST_F(Clipboard, ReadsWhatAnotherProgramOffersAndGivesUpOnOneThatDoesNotAnswer) {
    const std::string big = long_text();
    struct case_t {
        const char* name;
        owner_kind_t kind;
        std::string offered;
        std::string read;                 // what clipboard_get gives
        const char* logged;               // a part of the platform log's one line; none when null
        const char* or_logged = nullptr;  // another part it may hold instead
    };
    const std::vector<case_t> cases = {
        {"answers UTF8_STRING", owner_kind_t::ANSWERS, "SELECT 'caf\xC3\xA9' \xF0\x9F\x98\x80",
         "SELECT 'caf\xC3\xA9' \xF0\x9F\x98\x80", nullptr},
        {"answers only STRING", owner_kind_t::STRING_ONLY, "caf\xE9 \xA3 5", "caf\xC3\xA9 \xC2\xA3 5", nullptr},
        {"answers in INCR chunks", owner_kind_t::INCR, big, big, nullptr},
        {"never answers", owner_kind_t::SILENT, "lost", "", "its owner did not answer within 2 s"},
        {"stops in an INCR transfer", owner_kind_t::INCR_STALLS, big, "",
         "its owner stopped sending after 65536 bytes"},
        // The read ends at its bound in bytes, or in time on a machine too busy to move 32 MB
        // within it; either way it ends, and the memory it took is given back.
        {"sends INCR chunks without end", owner_kind_t::INCR_FOREVER, std::string(1 << 20, 'x'), "",
         "its text is larger than 32 MB", "its owner took more than 10 s to send it"},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        logged().clear();
        {
            selection_owner_t owner(c.kind, c.offered);
            ASSERT_TRUE(owner.owns());
            const std::string read = clipboard_get();
            EXPECT_EQ(read.size(), c.read.size());
            EXPECT_TRUE(read == c.read) << read.substr(0, 80);
            if (c.logged) {
                ASSERT_EQ(logged().size(), 1u);
                EXPECT_TRUE(logged()[0].find(c.logged) != std::string::npos ||
                            (c.or_logged && logged()[0].find(c.or_logged) != std::string::npos))
                    << logged()[0];
            } else {
                EXPECT_TRUE(logged().empty()) << logged()[0];
            }
            // The window's own clipboard, while the other program still runs.
            const std::string mine = std::string("mine after: ") + c.name;
            clipboard_set(mine);
            EXPECT_EQ(clipboard_get(), mine);
        }
    }
}

// A read that gave up must not take the late answer to its request for the next read's: here the
// late answer comes first, with the old text, and the next read's own request is then refused.
TEST_F(Clipboard, ALateAnswerToAReadThatGaveUpIsNotTakenByTheNext) {
    selection_owner_t owner(owner_kind_t::LATE, "new");
    ASSERT_TRUE(owner.owns());
    EXPECT_EQ(clipboard_get(), "");
    ASSERT_EQ(logged().size(), 1u);
    EXPECT_NE(logged()[0].find("its owner did not answer within 2 s"), std::string::npos) << logged()[0];
    logged().clear();
    EXPECT_EQ(clipboard_get(), "new");
    EXPECT_TRUE(logged().empty()) << logged()[0];
}

}  // namespace clipboard_ui_test
