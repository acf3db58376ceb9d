// The release program measured from outside: the time from exec to the first frame drawn in its
// window (the title bar in the theme's panel colour, or under the backdrop of the dialog an empty
// data folder opens with), and its idle resident memory, CPU time and frames over 10 s, with an
// empty data folder and with one a user has lived in (50 restored query tabs and a vault sealed
// with the machine key). Needs an X display (DISPLAY); the window is found by its process id and
// read back with XGetImage every millisecond; its frames are counted by the X server's damage
// reports on the window (each drawn frame puts its image into the window), and the UI thread's
// wake-ups by its voluntary context switches. VORNEL_BENCH_PROGRAM names another build of the
// program to measure instead, for before-and-after pairs.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/connection_store.h"
#include "app/sources.h"
#include "support/spawn_program.h"

// Last: Xlib's macros would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#include <X11/Xutil.h>
#include <X11/extensions/damageproto.h>

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

constexpr unsigned long DARK_PANEL_BG = 0x26262e;   // the dark theme's panel_bg, under the title bar's menus
constexpr unsigned long DARK_WINDOW_BG = 0x1c1c21;  // its window_bg: a dialog's backdrop is half of it

// The program measured: the one built beside the bench, or VORNEL_BENCH_PROGRAM's (an older
// build, for runs paired with this one).
pid_t start(const fs::path& dir) {
    const char* other = std::getenv("VORNEL_BENCH_PROGRAM");
    return test::spawn_program(other && *other ? other : VORNEL_PROGRAM, dir.string());
}

Window window_of(Display* d, pid_t pid) {
    Atom pid_atom = XInternAtom(d, "_NET_WM_PID", False);
    Window root_return, parent, *children = nullptr;
    unsigned count = 0;
    XQueryTree(d, DefaultRootWindow(d), &root_return, &parent, &children, &count);
    Window found = 0;
    for (unsigned i = 0; i < count && !found; i++) {
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, children[i], pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                               &data) == Success &&
            data && items == 1 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid)
            found = children[i];
        if (data) XFree(data);
    }
    if (children) XFree(children);
    return found;
}

// Whether two colours differ by at most `by` in every channel.
bool near(unsigned long a, unsigned long b, int by) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int d = (int)((a >> shift) & 0xff) - (int)((b >> shift) & 0xff);
        if (d < -by || d > by) return false;
    }
    return true;
}

// The title bar as a frame draws it: bare, or under the backdrop of a dialog that opens with the
// window (the master password on an empty data folder).
bool shows_background(Display* d, Window w) {
    XImage* image = XGetImage(d, w, 640, 5, 1, 1, AllPlanes, ZPixmap);
    if (!image) return false;
    const unsigned long pixel = XGetPixel(image, 0, 0) & 0xffffff;
    XDestroyImage(image);
    unsigned long dimmed = 0;
    for (int shift = 0; shift < 24; shift += 8)
        dimmed |= ((((DARK_PANEL_BG >> shift) & 0xff) + ((DARK_WINDOW_BG >> shift) & 0xff) + 1) / 2) << shift;
    return pixel == DARK_PANEL_BG || near(pixel, dimmed, 2);
}

// Starts the program and waits for its first drawn frame; gives the window (0 after 30 s).
Window wait_first_frame(Display* d, pid_t pid) {
    auto end = clock_type::now() + std::chrono::seconds(30);
    Window w = 0;
    while (clock_type::now() < end) {
        if (!w) w = window_of(d, pid);
        if (w && shows_background(d, w)) return w;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return 0;
}

void close_and_wait(Display* d, Window w, pid_t pid) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    XSendEvent(d, w, False, NoEventMask, &e);
    XFlush(d);
    waitpid(pid, nullptr, 0);
}

void put(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A field of the saved-text format: its byte count, then the value on its own line.
std::string saved_field(const std::string& key, const std::string& value) {
    return key + ": " + std::to_string(value.size()) + "\n" + value + "\n";
}

// 50 query tabs of 40 lines each, the last one active, and five SQLite connections sealed in
// connections.vault with the machine key, written through the app's own store.
void seed_lived_in(const fs::path& dir) {
    fs::create_directories(dir / "tabs");
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
    std::string session = "active: 49\nnext-id: 51\n";
    for (int i = 1; i <= 50; i++) {
        std::string id = "q-" + std::to_string(i), file = id + ".sql", text;
        session += "[tab]\n" + saved_field("id", id) + "kind: query\n" +
                   saved_field("name", "Query " + std::to_string(i)) + saved_field("text-file", file);
        for (int line = 0; line < 40; line++)
            text += "SELECT " + std::to_string(line) + " AS n, 'tab " + std::to_string(i) + "' AS label;\n";
        put(dir / "tabs" / file, text);
    }
    put(dir / "session.cfg", session);

    setenv("VORNEL_DIR", dir.c_str(), 1);
    vornel::reset_connection_store();
    vornel::connection_sessions.clear();
    for (int i = 1; i <= 5; i++) {
        fs::path db = dir / ("db" + std::to_string(i) + ".sqlite");
        put(db, "");  // an empty file is an empty database
        vornel::add_connection("Local " + std::to_string(i), zevod::engine_t::SQLITE, "", 0, "", "", false, false,
                               false, "c" + std::to_string(i))
            .target.path = db.string();
    }
    vornel::connections_loaded = true;
    if (!vornel::save_connections(false).ok) std::fprintf(stderr, "the vault was not seeded\n");
    unsetenv("VORNEL_DIR");
}

// A fresh data folder: empty, or lived in.
fs::path fresh_folder(bool lived_in) {
    fs::path dir = fs::temp_directory_path() / ("vornel-bench-" + std::to_string(getpid()));
    fs::remove_all(dir);
    if (lived_in) seed_lived_in(dir);
    return dir;
}

Display* display() {
    static Display* d = [] {
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        return XOpenDisplay(nullptr);
    }();
    return d;
}

// One run in a fresh data folder, waited for to its first drawn frame; window 0 (and the run
// killed, the benchmark skipped) when no frame came.
struct run_t {
    fs::path dir;
    pid_t pid = 0;
    Window window = 0;
};
run_t start_run(benchmark::State& state, Display* d) {
    run_t run{fresh_folder(state.range(0) != 0)};
    run.pid = start(run.dir);
    run.window = wait_first_frame(d, run.pid);
    if (!run.window) {
        kill(run.pid, SIGKILL);
        waitpid(run.pid, nullptr, 0);
        state.SkipWithError("no frame within 30 s");
    }
    return run;
}

void end_run(Display* d, const run_t& run) {
    close_and_wait(d, run.window, run.pid);
    fs::remove_all(run.dir);
}

void BM_ExecToFirstFrame(benchmark::State& state) {
    Display* d = display();
    if (!d) {
        state.SkipWithError("no X display: run under Xvfb");
        return;
    }
    for (auto _ : state) {
        auto began = clock_type::now();
        run_t run = start_run(state, d);
        state.SetIterationTime(std::chrono::duration<double>(clock_type::now() - began).count());
        if (!run.window) break;
        end_run(d, run);
    }
}
BENCHMARK(BM_ExecToFirstFrame)
    ->ArgName("lived_in")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// Resident memory (KiB) and CPU seconds of a process, and the wake-ups of its main thread (the
// UI thread: each time it went to sleep of its own accord and woke again), from /proc.
struct usage_t {
    double rss_kib = 0;
    double cpu_s = 0;
    double wakes = 0;
};
usage_t usage_of(pid_t pid) {
    usage_t u;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) u.rss_kib = std::atof(line.c_str() + 6);
    std::ifstream main_status("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(main_status, line);)
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) u.wakes = std::atof(line.c_str() + 24);
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    size_t close = text.rfind(')');
    std::vector<std::string> fields;
    std::string field;
    for (size_t i = close + 2; i < text.size(); i++) {
        if (text[i] == ' ') {
            fields.push_back(field);
            field.clear();
        } else {
            field += text[i];
        }
    }
    // utime and stime are fields 14 and 15 of the line, 12 and 13 after the name.
    if (fields.size() > 13)
        u.cpu_s = (std::atof(fields[11].c_str()) + std::atof(fields[12].c_str())) / sysconf(_SC_CLK_TCK);
    return u;
}

// Frames drawn into a window, counted from the damage the X server reports on it: one report
// per drawn area, the last of a batch without the "more" flag. Spoken on the wire through
// Xlib's request macros, since only the protocol headers of the extension are installed.
int64_t damage_batches = 0;
int damage_event = -1;

Bool on_damage(Display*, XEvent*, xEvent* wire) {
    const uint8_t level = reinterpret_cast<const uint8_t*>(wire)[1];
    if ((level & 0x80) == 0) damage_batches++;  // DamageNotifyMore is the level's top bit
    return False;                               // nothing for the event queue
}

bool watch_damage(Display* d, Window w) {
    Display* const dpy = d;  // the name Xlib's request macros use
    int opcode = 0, error = 0;
    if (damage_event < 0) {
        if (!XQueryExtension(d, DAMAGE_NAME, &opcode, &damage_event, &error)) return false;
        XESetWireToEvent(d, damage_event + XDamageNotify, on_damage);
        LockDisplay(d);
        xDamageQueryVersionReq* q;
        GetReq(DamageQueryVersion, q);
        q->reqType = (CARD8)opcode;
        q->damageReqType = X_DamageQueryVersion;
        q->majorVersion = DAMAGE_MAJOR;
        q->minorVersion = DAMAGE_MINOR;
        xDamageQueryVersionReply reply;
        const bool answered = _XReply(d, reinterpret_cast<xReply*>(&reply), 0, xTrue) != 0;
        UnlockDisplay(d);
        SyncHandle();
        if (!answered) return false;
    }
    XQueryExtension(d, DAMAGE_NAME, &opcode, &damage_event, &error);
    LockDisplay(d);
    xDamageCreateReq* c;
    GetReq(DamageCreate, c);
    c->reqType = (CARD8)opcode;
    c->damageReqType = X_DamageCreate;
    c->damage = (CARD32)XAllocID(d);
    c->drawable = (CARD32)w;
    c->level = XDamageReportRawRectangles;
    UnlockDisplay(d);
    SyncHandle();
    XSync(d, False);
    return true;
}

// The frames reported so far (reading what the server sent).
int64_t frames_seen(Display* d) {
    XSync(d, False);
    while (XPending(d)) {
        XEvent e;
        XNextEvent(d, &e);
    }
    return damage_batches;
}

void BM_IdleTenSeconds(benchmark::State& state) {
    Display* d = display();
    if (!d) {
        state.SkipWithError("no X display: run under Xvfb");
        return;
    }
    for (auto _ : state) {
        run_t run = start_run(state, d);
        if (!run.window) break;
        const bool counting = watch_damage(d, run.window);
        std::this_thread::sleep_for(std::chrono::seconds(1));  // start-up settles
        usage_t before = usage_of(run.pid);
        const int64_t frames_before = frames_seen(d);
        std::this_thread::sleep_for(std::chrono::seconds(10));
        usage_t after = usage_of(run.pid);
        const int64_t frames = frames_seen(d) - frames_before;
        state.counters["rss_MiB"] = after.rss_kib / 1024;
        state.counters["cpu_s_in_10s"] = after.cpu_s - before.cpu_s;
        // Idle: nothing changes but a caret's blink, which needs two frames a second at most.
        state.counters["cpu_per_s"] = (after.cpu_s - before.cpu_s) / 10;
        state.counters["cpu_per_s_target"] = 0.01;  // at most
        state.counters["frames_per_s"] = counting ? (double)frames / 10 : -1;
        state.counters["wakes_per_s"] = (after.wakes - before.wakes) / 10;
        std::printf(
            "idle, %s data folder: %.1f frames/s (target <= 2.0: the caret blink's), %.1f UI thread wake-ups/s, "
            "%.3f of a core/s (target <= 0.010)\n",
            state.range(0) ? "lived-in" : "empty", counting ? (double)frames / 10 : -1.0,
            (after.wakes - before.wakes) / 10, (after.cpu_s - before.cpu_s) / 10);
        end_run(d, run);
    }
}
BENCHMARK(BM_IdleTenSeconds)->ArgName("lived_in")->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
