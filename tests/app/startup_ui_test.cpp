// The program itself under the test display: a fresh data folder is made private and locked,
// the log starts, the window opens at its default size and shows the theme's background; a
// second start on the same folder is refused; a close request (as a window manager sends it)
// saves everything and ends with "Quit"; the next start opens at the saved size with the tabs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "data_folder.h"
#include "support/spawn_program.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace {

namespace fs = std::filesystem;

// How long a step may take before the test gives up on it: a bound for a broken run only. A
// sanitized start or quit on a machine loaded with other tests' programs can take a minute, and
// shorter bounds failed such runs that were merely slow.
constexpr double PATIENCE = 240;

std::string read_file(const fs::path& path) {
    return vornel_test::contents(path.string());
}

void write_file(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    vornel_test::put(path.string(), text);
}

// The newest log of the data folder.
std::string log_text(const fs::path& dir) {
    std::string newest;
    for (const auto& entry : fs::directory_iterator(dir / "logs")) {
        std::string name = entry.path().filename().string();
        if (name.rfind("vornel-", 0) == 0 && entry.path().extension() == ".log" && name > newest) newest = name;
    }
    return newest.empty() ? std::string() : read_file(dir / "logs" / newest);
}

std::string last_log_line(const std::string& log) {
    std::string text = log;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    size_t nl = text.rfind('\n');
    std::string line = nl == std::string::npos ? text : text.substr(nl + 1);
    // After the stamp ("YYYY-MM-DD hh:mm:ss.mmm  ").
    return line.size() > 25 ? line.substr(25) : line;
}

// One run of the program with VORNEL_DIR set; its standard error goes to a file.
struct program_t {
    pid_t pid = 0;
    fs::path err;
    int status = -1;

    program_t(const fs::path& dir, const fs::path& err_path) : err(err_path) {
        pid = test::spawn_program(VORNEL_PROGRAM, dir.string(), {}, err.string());
        EXPECT_GT(pid, 0);
    }
    ~program_t() {
        if (pid > 0 && status == -1) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    bool running() {
        if (status != -1) return false;
        return waitpid(pid, &status, WNOHANG) == 0 ? (status = -1, true) : false;
    }
    // The exit code, or -1 when it did not end in time.
    int wait_exit(double seconds) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (status != -1 || waitpid(pid, &status, WNOHANG) == pid)
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }
};

// The display the fixture started, and the program's windows on it.
struct x_t {
    Display* display = open();
    // Windows of other tests' programs come and go while the tree is read: their errors are
    // ignored rather than ending this test.
    static Display* open() {
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        return XOpenDisplay(nullptr);
    }
    ~x_t() {
        if (display) XCloseDisplay(display);
    }

    // The viewable top-level window of that process, or 0 when it has none within the time.
    Window window_of(pid_t pid, double seconds) {
        Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            Window root_return, parent, *children = nullptr;
            unsigned count = 0;
            XQueryTree(display, DefaultRootWindow(display), &root_return, &parent, &children, &count);
            Window found = 0;
            for (unsigned i = 0; i < count && !found; i++) {
                Atom type;
                int format;
                unsigned long items, after;
                unsigned char* data = nullptr;
                if (XGetWindowProperty(display, children[i], pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                                       &after, &data) == Success &&
                    data && items == 1) {
                    XWindowAttributes a;
                    if (static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid &&
                        XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable)
                        found = children[i];
                }
                if (data) XFree(data);
            }
            if (children) XFree(children);
            if (found) return found;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return 0;
    }

    std::string title(Window w) {
        char* name = nullptr;
        XFetchName(display, w, &name);
        std::string out = name ? name : "";
        if (name) XFree(name);
        return out;
    }

    std::pair<int, int> size(Window w) {
        XWindowAttributes a;
        XGetWindowAttributes(display, w, &a);
        return {a.width, a.height};
    }

    // Other UI tests share the display, and a window covered by one of theirs reads back
    // whatever the server has there: raise ours before each read.
    unsigned long pixel(Window w, int x, int y) {
        XRaiseWindow(display, w);
        XSync(display, False);
        XImage* image = XGetImage(display, w, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) return 0;
        unsigned long p = XGetPixel(image, 0, 0) & 0xffffff;
        XDestroyImage(image);
        return p;
    }

    // Waits until the pixel shows the colour; gives the last one seen. The first frame of a
    // sanitized build on a loaded machine can take many seconds, so callers wait generously.
    unsigned long wait_pixel(Window w, int x, int y, unsigned long rgb, double seconds) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        unsigned long seen = 0;
        while (std::chrono::steady_clock::now() < end) {
            seen = pixel(w, x, y);
            if (seen == rgb) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return seen;
    }

    // What a window manager sends when the user closes the window.
    void send_close(Window w) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, w, False, NoEventMask, &e);
        XFlush(display);
    }

    // A key pressed and released in the window, as the keyboard would send it.
    void key(Window w, KeySym symbol) {
        for (int type : {KeyPress, KeyRelease}) {
            XEvent e{};
            e.xkey.type = type;
            e.xkey.display = display;
            e.xkey.window = w;
            e.xkey.root = DefaultRootWindow(display);
            e.xkey.time = CurrentTime;
            e.xkey.same_screen = True;
            e.xkey.keycode = XKeysymToKeycode(display, symbol);
            XSendEvent(display, w, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &e);
        }
        XFlush(display);
    }

    void resize(Window w, int width, int height) {
        XResizeWindow(display, w, width, height);
        XFlush(display);
    }
};

constexpr unsigned long DARK_WINDOW_BG = 0x1c1c21;  // the theme's dark window_bg
constexpr unsigned long DARK_PANEL_BG = 0x26262e;   // its panel_bg: the main column under the title bar

// A first start asks how to seal the connections: Escape closes the master password dialog,
// which asks whether to go without one, and Enter answers "No password", which writes the vault.
// Keys go again until the vault is there: the dialog opens a moment after the window maps.
void choose_no_master_password(x_t& x, Window w, const fs::path& dir) {
    auto questions = [&] {
        const std::string log = log_text(dir);
        size_t n = 0;
        for (size_t at = log.find("Message box: Save connections"); at != std::string::npos;
             at = log.find("Message box: Save connections", at + 1))
            n++;
        return n;
    };
    size_t asked = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(PATIENCE);
    while (!fs::exists(dir / "connections.vault") && std::chrono::steady_clock::now() < end) {
        size_t now = questions();
        x.key(w, now > asked ? XK_Return : XK_Escape);
        asked = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
}

// A query tab as the workspace file keeps it, with its text file.
void seed_tab(const fs::path& dir) {
    write_file(dir / "session.cfg",
               "active: 0\nnext-id: 4\n[tab]\nid: 3\nq-4\nkind: query\nname: 6\nSeeded\ntext-file: 7\nq-4.sql\n");
    write_file(dir / "tabs" / "q-4.sql", "SELECT 42;\n");
}

TEST(Startup, FirstStartRefusalQuitAndRestart) {
    x_t x;
    ASSERT_NE(x.display, nullptr) << "no test display";
    fs::path base = fs::temp_directory_path() / ("vornel-startup-" + std::to_string(getpid()));
    fs::remove_all(base);
    fs::create_directories(base);
    fs::path dir = base / "new" / "data";

    // The folder doesn't exist yet: made private and locked, the log started, the window open
    // at 1280 by 860 and drawn in the theme's colours (the main column in the panel colour).
    program_t first(dir, base / "first.err");
    Window w = x.window_of(first.pid, PATIENCE);
    ASSERT_NE(w, 0u) << read_file(base / "first.err");
    choose_no_master_password(x, w, dir);
    EXPECT_EQ(x.title(w), "Vornel");
    EXPECT_EQ(x.size(w), std::make_pair(1280, 860));
    EXPECT_EQ(x.wait_pixel(w, 640, 430, DARK_PANEL_BG, PATIENCE), DARK_PANEL_BG);
    // The main column's left edge, above the status bar that runs along the bottom edge once drawn.
    EXPECT_EQ(x.wait_pixel(w, 2, 700, DARK_PANEL_BG, PATIENCE), DARK_PANEL_BG);
    EXPECT_EQ(x.pixel(w, 640, 48), DARK_WINDOW_BG);  // the title bar, under the menu bar
    struct stat st {};
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(fs::exists(dir / "vornel.lock"));
    std::string log = log_text(dir);
    EXPECT_NE(log.find("Vornel alpha-6 ("), std::string::npos) << log;

    // A second start on the same folder is refused; closing its window ends it with the reason.
    {
        program_t second(dir, base / "second.err");
        Window w2 = x.window_of(second.pid, PATIENCE);
        ASSERT_NE(w2, 0u) << read_file(base / "second.err");
        x.send_close(w2);
        EXPECT_EQ(second.wait_exit(PATIENCE), 0);
        EXPECT_NE(read_file(base / "second.err").find("Quit: Another Vornel is using " + dir.string() + "."),
                  std::string::npos)
            << read_file(base / "second.err");
    }
    EXPECT_TRUE(first.running()) << "the first instance is untouched";
    EXPECT_EQ(log_text(dir), log) << "the second start wrote nothing into the first's log";

    // Quit with a resized window: everything saved, "Quit" last in the log.
    x.resize(w, 1000, 700);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    x.send_close(w);
    ASSERT_EQ(first.wait_exit(PATIENCE), 0) << read_file(base / "first.err");
    EXPECT_EQ(last_log_line(log_text(dir)), "Quit") << log_text(dir);
    for (const char* file : {"session.cfg", "activity.cfg", "settings.cfg"})
        EXPECT_TRUE(fs::exists(dir / file)) << file;
    EXPECT_NE(read_file(dir / "settings.cfg").find(" 1000 700\n"), std::string::npos)
        << read_file(dir / "settings.cfg");

    // The next start opens at the saved size and keeps the seeded tab through its own quit.
    seed_tab(dir);
    program_t again(dir, base / "again.err");
    Window w3 = x.window_of(again.pid, PATIENCE);
    ASSERT_NE(w3, 0u) << read_file(base / "again.err");
    EXPECT_EQ(x.size(w3), std::make_pair(1000, 700));
    EXPECT_EQ(x.wait_pixel(w3, 500, 350, DARK_PANEL_BG, PATIENCE), DARK_PANEL_BG);
    x.send_close(w3);
    ASSERT_EQ(again.wait_exit(PATIENCE), 0) << read_file(base / "again.err");
    std::string session = read_file(dir / "session.cfg");
    EXPECT_NE(session.find("q-4"), std::string::npos) << session;
    EXPECT_NE(session.find("Seeded"), std::string::npos) << session;
    EXPECT_EQ(read_file(dir / "tabs" / "q-4.sql"), "SELECT 42;\n");
    EXPECT_EQ(log_text(dir).find("did not end normally"), std::string::npos) << log_text(dir);
    fs::remove_all(base);
}

// Without a display the window can't open: the reason goes to the standard error the program
// was started with (not only into the log it sends a redirected standard error to), the run
// ends with 1, and it leaves no run mark, so the next start reports no abnormal end.
TEST(Startup, WithoutADisplayTheReasonIsOnStandardErrorAndNoRunIsMarked) {
    fs::path base = fs::temp_directory_path() / ("vornel-no-display-" + std::to_string(getpid()));
    fs::remove_all(base);
    fs::path dir = base / "data";
    for (const char* run : {"first", "second"}) {
        SCOPED_TRACE(run);
        const fs::path err = base / (std::string(run) + ".err");
        fs::create_directories(base);
        pid_t pid = test::spawn_program(VORNEL_PROGRAM, dir.string(), {"DISPLAY=", "WAYLAND_DISPLAY="}, err.string());
        ASSERT_GT(pid, 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << read_file(err);
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_NE(read_file(err).find("could not open an OpenGL 3.2 window"), std::string::npos) << read_file(err);
        for (const auto& entry : fs::directory_iterator(dir / "logs"))
            EXPECT_NE(entry.path().extension(), ".running") << entry.path();
        EXPECT_EQ(log_text(dir).find("did not end normally"), std::string::npos) << log_text(dir);
    }
    fs::remove_all(base);
}

// Three files that exist but can't be read (folders in their place): three notices, in the
// order settings, open tabs, activity; the run goes on and quits without touching them.
TEST(Startup, UnreadableFilesGiveThreeNoticesInOrder) {
    x_t x;
    ASSERT_NE(x.display, nullptr) << "no test display";
    fs::path dir = fs::temp_directory_path() / ("vornel-unreadable-" + std::to_string(getpid()));
    fs::remove_all(dir);
    for (const char* file : {"settings.cfg", "session.cfg", "activity.cfg"}) fs::create_directories(dir / file / "x");

    program_t run(dir, dir / "run.err");
    Window w = x.window_of(run.pid, PATIENCE);
    ASSERT_NE(w, 0u) << read_file(dir / "run.err");
    x.send_close(w);
    ASSERT_EQ(run.wait_exit(PATIENCE), 0) << read_file(dir / "run.err");

    std::vector<std::string> shown;
    std::istringstream lines(log_text(dir));
    for (std::string line; std::getline(lines, line);)
        if (line.size() > 25 && line.compare(25, 7, "Shown: ") == 0) shown.push_back(line.substr(32));
    ASSERT_EQ(shown.size(), 3u) << log_text(dir);
    EXPECT_NE(shown[0].find("this run uses the default settings"), std::string::npos) << shown[0];
    EXPECT_NE(shown[1].find("last time's tabs are not shown"), std::string::npos) << shown[1];
    EXPECT_NE(shown[2].find("History starts empty"), std::string::npos) << shown[2];
    for (const std::string& s : shown) EXPECT_EQ(s.rfind("Vornel ", 0), 0u) << s;
    for (const char* file : {"settings.cfg", "session.cfg", "activity.cfg"})
        EXPECT_TRUE(fs::is_directory(dir / file / "x")) << file << " is left as it is";
    EXPECT_EQ(last_log_line(log_text(dir)), "Quit");
    fs::remove_all(dir);
}

// Saves that fail at the quit (folders put in place of the three files while it runs): the quit
// box opens in the window and lists the three failures; Escape stays (the program runs on and
// the next close asks again); Tab to "Quit anyway" and Enter quit without touching the folders.
TEST(Startup, QuitBoxWhenTheSavesFail) {
    x_t x;
    ASSERT_NE(x.display, nullptr) << "no test display";
    fs::path dir = fs::temp_directory_path() / ("vornel-quitbox-" + std::to_string(getpid()));
    fs::remove_all(dir);
    program_t run(dir, dir.string() + ".err");
    Window w = x.window_of(run.pid, PATIENCE);
    ASSERT_NE(w, 0u) << read_file(dir.string() + ".err");
    choose_no_master_password(x, w, dir);
    ASSERT_EQ(x.wait_pixel(w, 640, 430, DARK_PANEL_BG, PATIENCE), DARK_PANEL_BG);
    // The program may already have saved a file there (an autosave on a slow machine), and may save
    // again while the folder is put in its place: take the file away until the folder stands.
    for (const char* file : {"settings.cfg", "session.cfg", "activity.cfg"}) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(PATIENCE);
        std::error_code ec;
        while (!fs::is_directory(dir / file / "x") && std::chrono::steady_clock::now() < end) {
            if (!fs::is_directory(dir / file, ec)) fs::remove(dir / file, ec);
            fs::create_directories(dir / file / "x", ec);
        }
        ASSERT_TRUE(fs::is_directory(dir / file / "x")) << file;
    }

    auto boxes = [&] {
        size_t n = 0;
        std::string log = log_text(dir);
        for (size_t at = log.find("Message box: Quit without saving?"); at != std::string::npos;
             at = log.find("Message box: Quit without saving?", at + 1))
            n++;
        return n;
    };
    auto wait_boxes = [&](size_t n) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(PATIENCE);
        while (boxes() < n && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return boxes();
    };
    x.send_close(w);
    ASSERT_EQ(wait_boxes(1), 1u) << log_text(dir);
    // The box is drawn: the main column beside it is dimmed by its backdrop.
    auto shown = [&] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(PATIENCE);
        while (std::chrono::steady_clock::now() < end) {
            if (x.pixel(w, 100, 430) != DARK_PANEL_BG) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    };
    EXPECT_TRUE(shown());
    // One line per failed file, in the order open tabs, activity, settings.
    std::string log = log_text(dir);
    size_t box = log.find("Vornel could not save:");
    ASSERT_NE(box, std::string::npos) << log;
    size_t tabs = log.find("/session.cfg", box), activity = log.find("/activity.cfg", box),
           settings = log.find("/settings.cfg", box);
    EXPECT_TRUE(tabs < activity && activity < settings && settings != std::string::npos) << log.substr(box);

    x.key(w, XK_Escape);  // Stay
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_TRUE(run.running()) << "Stay keeps it running";
    EXPECT_EQ(x.wait_pixel(w, 100, 430, DARK_PANEL_BG, PATIENCE), DARK_PANEL_BG) << "the box is gone";

    x.send_close(w);
    ASSERT_EQ(wait_boxes(2), 2u) << "a later close saves and asks again";
    EXPECT_TRUE(shown());
    x.key(w, XK_Tab);  // from Stay, where a dangerous accept puts the focus, to Quit anyway
    x.key(w, XK_Return);
    ASSERT_EQ(run.wait_exit(PATIENCE), 0) << log_text(dir);
    EXPECT_EQ(last_log_line(log_text(dir)), "Quit");
    for (const char* file : {"settings.cfg", "session.cfg", "activity.cfg"})
        EXPECT_TRUE(fs::is_directory(dir / file / "x")) << file << " is left as it is";
    fs::remove_all(dir);
    fs::remove(dir.string() + ".err");
}

}  // namespace
