// The log and run marks: line format, old logs kept, log names, crash lines, and whole runs in
// child processes (a run killed, a run that faults through the signal handler, a living run's
// mark left alone). Runs start in children only: a start sends standard error into the log.
#include "vuzar/app/app_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/thread_start.h"
#include "key_fixture.h"
#include "log_fixture.h"
#include "vuzar/app/crash_trace.h"

// The sanitizer gives every thread an alternate signal stack of its own; without that, a worker's
// stack overflow shows whether the log's own thread-start hook gives it one.
extern "C" const char* __asan_default_options() {
    return "use_sigaltstack=0";
}

namespace {

namespace fs = std::filesystem;
using namespace vuzar;

using namespace log_test;

// What a start reports, written by the child as its exit code.
constexpr int ABNORMAL = 1, CRASHED = 2, CRASH_LOG_KEPT = 4;

int start_and_report(const std::string& folder) {
    app_log_start(info_for(folder));
    int code = 0;
    if (app_last_run_abnormal()) code |= ABNORMAL;
    if (!app_crash_log_path().empty()) {
        code |= CRASHED;
        // The report's "Copy log" reads the path later in the run.
        if (app_log_read(app_crash_log_path()).ok) code |= CRASH_LOG_KEPT;
    }
    app_run_mark_remove();
    return code;
}

// "YYYY-MM-DD hh:mm:ss.mmm  message": digits where the shape has a 9.
bool stamped(const std::string& line) {
    constexpr std::string_view SHAPE = "9999-99-99 99:99:99.999  ";
    if (line.size() < SHAPE.size()) return false;
    for (size_t i = 0; i < SHAPE.size(); ++i) {
        bool digit = line[i] >= '0' && line[i] <= '9';
        if (SHAPE[i] == '9' ? !digit : line[i] != SHAPE[i]) return false;
    }
    return true;
}

// ---- Line format ------------------------------------------------------------------------------

TEST(AppLog, LineFormat) {
    struct {
        const char* message;
        const char* text;
    } cases[] = {
        {"plain", "S  plain\n"},
        {"a\nb\n\n", "S  a\n    b\n"},
        {"", "S  \n"},
        {"trailing \t\r\n", "S  trailing\n"},
        {"x\n\ny", "S  x\n    \n    y\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(app_log_format("S  ", c.message), c.text) << c.message;

    local_time_t t{2026, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(app_log_stamp(t), "2026-03-04 05:06:07.008  ");
    std::string now = app_log_stamp(local_time_now()) + "x";
    EXPECT_TRUE(stamped(now)) << now;
}

TEST(AppLog, CrashLinesOnlyOutsideStampedLines) {
    struct {
        const char* text;
        bool crash;
    } cases[] = {
        {"2026-01-01 00:00:00.000  Panic.\n    Panic.\n", false},
        {"2026-01-01 00:00:00.000  ok\nPanic.\n", true},
        {"Stack trace:\n", true},
        {"foo The program crashed because\n", true},
        {"\n\n   Segmentation fault.\n9 Got signal\n", false},
        {"last line without end: Assertion failed", true},
        {"nothing to see\n", false},
    };
    for (const auto& c : cases) EXPECT_EQ(app_log_shows_crash(c.text), c.crash) << c.text;
}

// ---- Source lines of crash traces ---------------------------------------------------------------

TEST(CrashTrace, FrameLinesAsTheCLibraryWritesThem) {
    struct {
        const char* line;
        bool ok;
        const char* module;
        const char* symbol;
        int64_t offset;
        bool has_offset;
        uint64_t address;
    } cases[] = {
        {"/opt/v/vornel(_ZN5vuzar3runEv+0x1a)[0x55d0c0de1234]", true, "/opt/v/vornel", "_ZN5vuzar3runEv", 0x1a, true,
         0x55d0c0de1234},
        {"./vornel(+0x3bfd0)[0x7f00aa3bfd0]", true, "./vornel", "", 0x3bfd0, true, 0x7f00aa3bfd0},
        {"./vornel(+0x0)[0x7f00aa3bfd0]", true, "./vornel", "", 0, true, 0x7f00aa3bfd0},
        {"/lib/libc.so.6(abort-0x8)[0x10]", true, "/lib/libc.so.6", "abort", -8, true, 0x10},
        {"/a (b)/c(f+0x2) [0x30]", true, "/a (b)/c", "f", 2, true, 0x30},
        {"/lib/x.so()[0x20]", true, "/lib/x.so", "", 0, false, 0x20},
        {"/lib/x.so [0x20]", true, "/lib/x.so", "", 0, false, 0x20},
        {"[0x7ffd00001000]", true, "", "", 0, false, 0x7ffd00001000},
        {"Stack trace:", false, "", "", 0, false, 0},
        {"/lib/x.so(f+0xzz) [0x20]", false, "", "", 0, false, 0},
        {"/lib/x.so(f+0x2) [20]", false, "", "", 0, false, 0},
        {"/lib/x.so(f+0x2) [0x20", false, "", "", 0, false, 0},
        {"The program crashed: Segmentation fault. Got signal 11 at address 0x10.", false, "", "", 0, false, 0},
    };
    for (const auto& c : cases) {
        crash_frame_t f = crash_p_frame(c.line);
        EXPECT_EQ(f.ok, c.ok) << c.line;
        if (!c.ok || !f.ok) continue;
        EXPECT_EQ(f.module, c.module) << c.line;
        EXPECT_EQ(f.symbol, c.symbol) << c.line;
        EXPECT_EQ(f.offset, c.offset) << c.line;
        EXPECT_EQ(f.has_offset, c.has_offset) << c.line;
        EXPECT_EQ(f.address, c.address) << c.line;
    }
}

TEST(CrashTrace, FramesGetTheirPlacesAndEverythingElseStays) {
    // A module with one symbol at 0x1000 whose code below 0x2000 the tools know; nothing else.
    // Its file is still the build the log names; the C library's is not.
    std::vector<std::pair<std::string, std::vector<uint64_t>>> asked;
    crash_tools_t tools;
    tools.symbols = [](const std::string& module) {
        return module == "/p/vornel" ? std::vector<std::pair<std::string, uint64_t>>{{"_Z3runv", 0x1000}}
                                     : std::vector<std::pair<std::string, uint64_t>>{};
    };
    tools.places = [&](const std::string& module, const std::vector<uint64_t>& addresses) {
        asked.emplace_back(module, addresses);
        std::vector<crash_place_t> places;
        for (uint64_t a : addresses)
            places.push_back(module == "/p/vornel" && a < 0x2000
                                 ? crash_place_t{a == 0x1019 ? "run()" : "", "/src/run.cpp", int64_t(a & 0xff)}
                                 : crash_place_t{});
        return places;
    };
    tools.build_id = [](const std::string& module) { return module == "/p/vornel" ? "0a1b" : "ffff"; };
    const std::string frames =
        "/p/vornel(+0x1100)[0x5000]\n"       // the first frame: its own address
        "/p/vornel(_Z3runv+0x1a)[0x5001]\n"  // a return address: one byte earlier
        "/p/vornel(_Z4gonev+0x2)[0x5002]\n"  // a symbol the module does not list
        "/p/vornel(+0x3000) [0x5003]\n"      // no file known
        "/p/vornel()[0x5006]\n"              // no offset: where it lies in the module is unknown
        "[0x7fff0000]\n"                     // no module known
        "/lib/libc.so.6(+0x30) [0x5004]\n"   // a module that is not the build: not looked up
        "/lib/libc.so.6(abort+0x5) [0x5005]\n";
    const std::string before =
        "2026-01-01 00:00:00.000  Vornel 1.0 (abc123) on LINUX X64\n"
        "2026-01-01 00:00:00.000  Build id 0a1b\n"
        "2026-01-01 00:00:00.000  Stack trace:\n"
        "/p/vornel(+0x1100) [0x10]\n"  // after a stamped line: not a trace
        "Stack trace:\n";
    const std::string after =
        "The program crashed: Segmentation fault. Got signal 11 at address 0x10.\n"
        "/p/vornel(+0x1100) [0x10]\n";
    const std::string text = before + frames + after;
    const std::string want = before +
                             "1100  /src/run.cpp:0\n"
                             "run()  /src/run.cpp:25\n"
                             "gone()\n"
                             "2fff\n"
                             "5005\n"
                             "7ffeffff\n"
                             "2f\n"
                             "abort\n"
                             "Frames as the crashed run wrote them:\n" +
                             frames + after;
    EXPECT_EQ(crash_trace_with_lines(text, tools), want);
    ASSERT_EQ(asked.size(), 1u) << "one lookup a module, and only in the build that crashed";
    EXPECT_EQ(asked[0].first, "/p/vornel");
    EXPECT_EQ(asked[0].second, (std::vector<uint64_t>{0x1100, 0x1019, 0x2fff}));
}

// Files and lines come only from the build that crashed: a module rebuilt or updated since, a
// log that names no build, or no way to read the build id, ask nothing of the tools; every frame
// is still written from its raw line (its symbol demangled, else its offset in its module, else
// the whole address, one byte earlier for a return address), the raw lines follow, then the reason.
TEST(CrashTrace, AnotherBuildWritesTheFramesFromTheirRawLinesWithTheReason) {
    struct {
        const char* raw;
        const char* later;  // written as a return address, after the trace's first frame
        const char* first;  // written as the trace's first frame
    } rows[] = {
        {"/p/vornel(+0x1100)[0x5000]", "10ff", "1100"},
        {"/lib/libc.so.6(+0x30) [0x5004]", "2f", "30"},
        {"/p/vornel(_Z3runv+0x1a)[0x5001]", "run()", "run()"},
        {"/p/vornel(_ZN5vuzar5frameERKSt6vectorIiSaIiEE-0x2)[0x5001]",
         "vuzar::frame(std::vector<int, std::allocator<int> > const&)",
         "vuzar::frame(std::vector<int, std::allocator<int> > const&)"},
        {"/lib/libc.so.6(abort+0x5) [0x5005]", "abort", "abort"},
        {"/p/vornel(_Znot+0x2)[0x5006]", "_Znot", "_Znot"},
        // Without an offset the module's base is unknown: the whole address, as without a module.
        {"/lib/x.so[0x7f0000001234]", "7f0000001233", "7f0000001234"},
        {"/lib/x.so()[0x7f0000001234]", "7f0000001233", "7f0000001234"},
        {"[0x7fff0000]", "7ffeffff", "7fff0000"},
        {"[0x7fff0000] ", "7ffeffff", "7fff0000"},
    };
    std::string frames;
    std::string written;
    for (const auto& r : rows) {
        frames += std::string(r.raw) + "\n";
        written += std::string(written.empty() ? r.first : r.later) + "\n";
    }
    written += "Frames as the crashed run wrote them:\n";
    const std::string crashed = "The program crashed: Segmentation fault. Got signal 11.\n";
    const std::string named = "2026-01-01 00:00:00.000  Build id 0a1b\n";
    const std::string rebuilt =
        "No files and lines: the frames' modules are not the build that crashed (build id 0a1b) any more.\n";
    const std::string unnamed = "No files and lines: the crashed run's log names no build id.\n";
    struct {
        const char* name;
        std::string header;
        const char* now;  // the module's build id now; null: no way to read it
        std::string reason;
    } cases[] = {
        {"rebuilt since", named, "0a1c", rebuilt},
        {"no build id in the log", "", "0a1b", unnamed},
        {"a build id line that is no id", "2026-01-01 00:00:00.000  Build id 0A1B\n", "0A1B", unnamed},
        {"the module's build id unknown", named, nullptr, rebuilt},
    };
    for (const auto& c : cases) {
        int asked = 0;
        crash_tools_t tools;
        tools.symbols = [&](const std::string&) {
            ++asked;
            return std::vector<std::pair<std::string, uint64_t>>{{"_Z3runv", 0x1000}};
        };
        tools.places = [&](const std::string&, const std::vector<uint64_t>& addresses) {
            ++asked;
            return std::vector<crash_place_t>(addresses.size(), {"wrong()", "/src/wrong.cpp", 1});
        };
        if (c.now) tools.build_id = [&](const std::string&) { return std::string(c.now); };
        const std::string text = c.header + "Stack trace:\n" + frames + crashed;
        EXPECT_EQ(crash_trace_with_lines(text, tools),
                  c.header + "Stack trace:\n" + written + frames + c.reason + crashed)
            << c.name;
        for (const auto& r : rows) {
            const std::string alone = c.header + "Stack trace:\n" + r.raw + "\n" + crashed;
            EXPECT_EQ(crash_trace_with_lines(alone, tools),
                      c.header + "Stack trace:\n" + r.first + "\nFrames as the crashed run wrote them:\n" + r.raw +
                          "\n" + c.reason + crashed)
                << c.name << ": " << r.raw;
        }
        EXPECT_EQ(asked, 0) << c.name;
    }
}

// The tools' answers as they write them: addr2line's places, unknown ones, a discriminator, an
// answer cut off, and line numbers at and past the largest a line can be; nm's symbols, with
// lines of another shape passed over.
TEST(CrashTrace, TheToolsAnswersAsTheyWriteThem) {
    const std::vector<crash_place_t> places = crash_p_places(
        "run()\n/src/run.cpp:25\n"
        "??\n??:0\n"
        "f\n/src/f.cpp:7 (discriminator 3)\n"
        "g\n??:?\n"
        "h\n/src/h.cpp:9223372036854775807\n"
        "i\n/src/i.cpp:9223372036854775808\n"
        "j\n/src/j.cpp:99999999999999999999999\n"
        "k\n/src/k.cpp:\n"
        "cut off\n");
    const crash_place_t want[] = {
        {"run()", "/src/run.cpp", 25},  {"", "", 0},  {"f", "/src/f.cpp", 7}, {"g", "", 0},
        {"h", "/src/h.cpp", INT64_MAX}, {"i", "", 0}, {"j", "", 0},           {"k", "", 0},
    };
    ASSERT_EQ(places.size(), std::size(want));
    for (size_t i = 0; i < places.size(); ++i) {
        EXPECT_EQ(places[i].function, want[i].function) << i;
        EXPECT_EQ(places[i].file, want[i].file) << i;
        EXPECT_EQ(places[i].line, want[i].line) << i;
    }
    EXPECT_EQ(crash_p_symbols("0000000000001000 T _Z3runv\n"
                              "w __gmon_start__\n"
                              "00000000000010zz T bad\n"
                              "0000000000002000 B with space\n"
                              "00000000000030"),
              (std::vector<std::pair<std::string, uint64_t>>{{"_Z3runv", 0x1000}, {"with space", 0x2000}}));
}

// The build id of an ELF file, from its notes: a made file with another note before it, a file
// cut short, and the running program's own (the linker writes one by default).
TEST(CrashTrace, BuildIdsOfElfFiles) {
    auto put = [](std::string& bytes, size_t at, uint64_t value, size_t width) {
        if (bytes.size() < at + width) bytes.resize(at + width);
        for (size_t i = 0; i < width; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
    };
    std::string elf(64, '\0');
    elf.replace(0, 6,
                "\x7f"
                "ELF\x02\x01");
    put(elf, 32, 64, 8);  // program headers right after the file header
    put(elf, 54, 56, 2);
    put(elf, 56, 2, 2);
    put(elf, 64, 1, 4);   // PT_LOAD, passed over
    put(elf, 120, 4, 4);  // PT_NOTE at 176
    put(elf, 128, 176, 8);
    std::string notes;
    put(notes, 0, 4, 4), put(notes, 4, 4, 4), put(notes, 8, 1, 4);  // an ABI tag note
    notes += std::string("GNU\0", 4) + std::string(4, '\1');
    put(notes, 20, 4, 4), put(notes, 24, 3, 4), put(notes, 28, 3, 4);  // the build id: 3 bytes, padded
    notes += std::string("GNU\0", 4) + std::string("\x0a\xb1\xff\0", 4);
    put(elf, 152, notes.size(), 8);
    elf.resize(176);
    elf += notes;
    EXPECT_EQ(crash_p_build_id(elf), "0ab1ff");
    EXPECT_EQ(crash_p_build_id(elf.substr(0, elf.size() - 8)), "") << "notes past the bytes";
    EXPECT_EQ(crash_p_build_id(elf.substr(0, 100)), "");
    EXPECT_EQ(crash_p_build_id("not an ELF file"), "");
    const std::string own = crash_program_build_id();
    EXPECT_GE(own.size(), 16u) << own;
    EXPECT_EQ(crash_logged_build_id("2026-01-01 00:00:00.000  Vornel\n2026-01-01 00:00:00.000  Build id " + own + "\n"),
              own);
}

// The tools run at start-up, before the window opens: one that never ends is given up at the
// deadline, and the frames are written without their lines.
TEST(CrashTrace, AToolThatNeverEndsIsGivenUpAtTheDeadline) {
    temp_folder_t dir;
    for (const char* tool : {"nm", "addr2line"}) {
        const std::string path = dir.path + "/" + tool;
        std::ofstream(path) << "#!/bin/sh\nsleep 100000\n";
        fs::permissions(path, fs::perms::owner_all);
    }
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    const std::string module(self, static_cast<size_t>(n));
    int status = in_child([&] {
        setenv("PATH", (dir.path + ":" + std::getenv("PATH")).c_str(), 1);
        const std::string text = "2026-01-01 00:00:00.000  Build id " + crash_program_build_id() + "\nStack trace:\n" +
                                 module + "(+0x10)[0x5000]\n" + module + "(main+0x3)[0x5001]\n";
        const std::string out = crash_trace_with_lines(text, crash_system_tools(0.5));
        return out.find("Stack trace:\n10\nmain\nFrames as the crashed run wrote them:\n") != std::string::npos ? 0 : 1;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// ---- Log files --------------------------------------------------------------------------------

TEST(AppLog, KeepsTheNewestNineOldLogs) {
    temp_folder_t dir;
    for (int n : {9, 10, 12}) {
        fs::remove_all(dir.path + "/x");
        std::string folder = dir.path + "/x";
        fs::create_directories(folder);
        for (int i = 0; i < n; ++i)
            touch(folder + "/vornel-2026010" + std::to_string(i % 10) + "-00000" + std::to_string(i / 10) + ".log");
        touch(folder + "/other-20200101-000000.log");
        touch(folder + "/vornel-1.running");
        app_log_delete_old(folder, "vornel-");
        std::vector<std::string> logs = files_in(folder, ".log");
        EXPECT_EQ(logs.size(), 10u) << n;  // nine of ours and the other prefix's
        EXPECT_TRUE(fs::exists(folder + "/other-20200101-000000.log"));
        EXPECT_TRUE(fs::exists(folder + "/vornel-1.running"));
        if (n == 10) {
            EXPECT_FALSE(fs::exists(folder + "/vornel-20260100-000000.log"));
        }
    }
}

TEST(AppLog, NewLogNamesWithinOneSecond) {
    temp_folder_t dir;
    local_time_t t{2026, 1, 2, 3, 4, 5, 0};
    std::string plain = dir.path + "/vornel-20260102-030405.log";
    EXPECT_EQ(app_log_new_name(dir.path, "vornel-", t), plain);
    touch(plain);
    EXPECT_EQ(app_log_new_name(dir.path, "vornel-", t), dir.path + "/vornel-20260102-030405_2.log");
    for (int n = 2; n <= 8; ++n) touch(dir.path + "/vornel-20260102-030405_" + std::to_string(n) + ".log");
    EXPECT_EQ(app_log_new_name(dir.path, "vornel-", t), dir.path + "/vornel-20260102-030405_9.log");
}

TEST(AppLog, StartWritesHeaderAndKeepsNineOldLogs) {
    temp_folder_t dir;
    fs::create_directories(dir.logs());
    for (int i = 0; i < 10; ++i) touch(dir.logs() + "/vornel-2020010" + std::to_string(i) + "-000000.log");
    int status = in_child([&] {
        app_log_start(info_for(dir.logs()));
        app_log("hello %", 42);
        app_run_mark_remove();
        return app_log_path().empty() ? 1 : 0;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::vector<std::string> logs = files_in(dir.logs(), ".log");
    ASSERT_EQ(logs.size(), 10u);  // nine old and the new one
    EXPECT_FALSE(fs::exists(dir.logs() + "/vornel-20200100-000000.log"));
    std::string text = slurp(logs.back());
    EXPECT_NE(text.find("  Vornel 1.0 (abc123) on LINUX"), std::string::npos) << text;
    EXPECT_NE(text.find("  hello 42\n"), std::string::npos) << text;
    EXPECT_TRUE(files_in(dir.logs(), ".running").empty());
}

TEST(AppLog, NoFolderMeansNoLog) {
    int status = in_child([] {
        app_log_start(info_for(""));
        app_log("nowhere");
        return app_log_is_open() || !app_log_path().empty() ? 1 : 0;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

std::string clipboard;

TEST(AppLog, CopyingALog) {
    temp_folder_t dir;
    auto set = [](std::string_view text) { clipboard = text; };
    touch(dir.path + "/some.log", "2026-01-01 00:00:00.000  x\n");
    log_copy_toast_t toast = app_log_copy(dir.path + "/some.log", set);
    EXPECT_EQ(toast.text, "Log copied. Paste it into your problem report.");
    EXPECT_FALSE(toast.flagged);
    EXPECT_EQ(clipboard, "2026-01-01 00:00:00.000  x\n");

    clipboard = "untouched";
    toast = app_log_copy(dir.path + "/missing.log", set);
    EXPECT_EQ(toast.text, "Could not read the log at " + dir.path + "/missing.log");
    EXPECT_TRUE(toast.flagged);
    EXPECT_EQ(clipboard, "untouched");

    // This run has no log in the test program.
    toast = app_log_copy("", set);
    EXPECT_EQ(toast.text, "There is no log to copy");
    EXPECT_TRUE(toast.flagged);
}

TEST(AppLog, UiKitWarningsGoIntoTheLog) {
    temp_folder_t dir;
    int status = in_child([&] {
        app_log_start(info_for(dir.logs()));
        key_test::ui_fixture_t f;
        f.add("go.top", "g", 0);  // clashes with the built-in move_first
        keys_refresh(*f.ui);
        app_run_mark_remove();
        return 0;
    });
    ASSERT_TRUE(WIFEXITED(status));
    std::vector<std::string> logs = files_in(dir.logs(), ".log");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(slurp(logs[0]).find("  vuzar: go.top and move_first both start with g\n"), std::string::npos);
}

// ---- Runs that end badly ----------------------------------------------------------------------

TEST(AppLog, KilledRunLeavesEveryLineAndIsNoticedOnce) {
    temp_folder_t dir;
    int status = in_child([&] {
        app_log_start(info_for(dir.logs()));
        for (int i = 0; i < 50; ++i) app_log("line %\nmore %", i, i);
        kill(getpid(), SIGKILL);
        return 0;
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(WTERMSIG(status), SIGKILL);
    std::vector<std::string> logs = files_in(dir.logs(), ".log");
    ASSERT_EQ(logs.size(), 1u);
    std::string killed_log = logs[0];
    std::string text = slurp(killed_log);
    for (int i = 0; i < 50; ++i) {
        std::string want = "  line " + std::to_string(i) + "\n    more " + std::to_string(i) + "\n";
        EXPECT_NE(text.find(want), std::string::npos) << i;
    }
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("    ", 0) != 0) {
            EXPECT_TRUE(stamped(line)) << line;
        }
    }
    ASSERT_EQ(files_in(dir.logs(), ".running").size(), 1u);

    // The next start claims the mark, reports the abnormal end and finds no crash in that log.
    status = in_child([&] { return start_and_report(dir.logs()); });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), ABNORMAL);
    EXPECT_TRUE(files_in(dir.logs(), ".running").empty());
    logs = files_in(dir.logs(), ".log");
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_NE(slurp(logs.back()).find("The last run did not end normally: " + killed_log), std::string::npos);

    // A run after a normal end notices nothing.
    status = in_child([&] { return start_and_report(dir.logs()); });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(AppLog, SegfaultWritesTraceIntoLogAndIsOfferedOnce) {
    temp_folder_t dir;
    int status = in_child([&] {
        app_log_start(info_for(dir.logs()));
        app_log("about to fail");
        fault_now();
        return 0;
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    std::vector<std::string> logs = files_in(dir.logs(), ".log");
    ASSERT_EQ(logs.size(), 1u);
    std::string crashed_log = logs[0];
    std::string text = slurp(crashed_log);
    EXPECT_NE(text.find("  about to fail\nStack trace:\n"), std::string::npos) << text;
    EXPECT_NE(text.find("The program crashed: Segmentation fault."), std::string::npos) << text;
    size_t trace = text.find("Stack trace:\n");
    size_t cause = text.find("The program crashed");
    ASSERT_LT(trace, cause);
    EXPECT_GE(std::count(text.begin() + trace, text.begin() + cause, '\n'), 3) << "frames expected";
    EXPECT_TRUE(app_log_shows_crash(text));

    status = in_child([&] { return start_and_report(dir.logs()); });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), ABNORMAL | CRASHED | CRASH_LOG_KEPT);
    logs = files_in(dir.logs(), ".log");
    ASSERT_EQ(logs.size(), 2u);
    std::string next = slurp(logs.back());
    EXPECT_NE(next.find("The last run did not end normally: " + crashed_log), std::string::npos) << next;
    EXPECT_NE(next.find("  The last run crashed\n"), std::string::npos) << next;
    // The start after the crash gave the trace's frames their files and lines; the handler
    // itself only named them.
    std::string symbolised = slurp(crashed_log);
    EXPECT_NE(symbolised.find("\nlog_test::fault_now()  "), std::string::npos) << symbolised;
    EXPECT_NE(symbolised.find("/tests/vuzar/log_fixture.h:8"), std::string::npos) << symbolised;
    EXPECT_NE(symbolised.find("\nFrames as the crashed run wrote them:\n"), std::string::npos) << symbolised;
    EXPECT_TRUE(app_log_shows_crash(symbolised));

    status = in_child([&] { return start_and_report(dir.logs()); });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the crash is reported by the start right after it only";
}

// ---- Run marks --------------------------------------------------------------------------------

TEST(AppLog, LivingRunKeepsItsMark) {
    temp_folder_t dir;
    fs::create_directories(dir.logs());
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t pid = fork();
    if (pid == 0) {
        run_mark_status_t held = run_mark_hold(dir.logs(), "vornel-", "some log");
        char c = held.ok ? 'y' : 'n';
        (void)!write(ready[1], &c, 1);
        pause();
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    std::string mark = dir.logs() + "/vornel-" + std::to_string(pid) + ".running";
    EXPECT_EQ(slurp(mark), "some log");

    run_marks_claimed_t claimed = run_marks_claim(dir.logs(), "vornel-");
    EXPECT_FALSE(claimed.abnormal);
    EXPECT_TRUE(fs::exists(mark));

    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    claimed = run_marks_claim(dir.logs(), "vornel-");
    EXPECT_TRUE(claimed.abnormal);
    EXPECT_EQ(claimed.last_log_path, "");  // its log does not exist
    EXPECT_FALSE(fs::exists(mark));
    close(ready[0]);
    close(ready[1]);
}

TEST(AppLog, TwoLeftMarksNameTheNewerExistingLog) {
    temp_folder_t dir;
    std::string older = dir.path + "/vornel-20260101-000000.log";
    std::string newer = dir.path + "/vornel-20260102-000000.log";
    std::string gone = dir.path + "/vornel-20260103-000000.log";
    touch(older);
    touch(newer);
    touch(dir.path + "/vornel-11.running", older);
    touch(dir.path + "/vornel-12.running", newer);
    touch(dir.path + "/vornel-13.running", gone);
    touch(dir.path + "/other-14.running", newer);
    run_marks_claimed_t claimed = run_marks_claim(dir.path, "vornel-");
    EXPECT_TRUE(claimed.abnormal);
    EXPECT_EQ(claimed.last_log_path, newer);
    EXPECT_EQ(files_in(dir.path, ".running"), std::vector<std::string>{dir.path + "/other-14.running"});
}

TEST(AppLog, AMarkCountsOnlyWhenItNamesALogOfItsFolder) {
    temp_folder_t dir;
    std::string logs = dir.logs();
    fs::create_directories(logs + "/sub");
    struct {
        const char* what;
        std::string contents;
        bool names_log;
    } cases[] = {
        {"a log of the folder", logs + "/vornel-20260101-000000.log", true},
        {"a file outside the folder", dir.path + "/vornel-20260101-000000.log", false},
        {"another prefix", logs + "/other-20260101-000000.log", false},
        {"not a log", logs + "/vornel-20260101-000000.txt", false},
        {"a subfolder's file", logs + "/sub/vornel-20260101-000000.log", false},
        {"the folder's name as a prefix", logs + "x/vornel-20260101-000000.log", false},
        {"a relative path", "vornel-20260101-000000.log", false},
    };
    fs::create_directories(logs + "x");
    for (const auto& c : cases) {
        touch(c.contents, "2026-01-01 00:00:00.000  x\n");
        touch(logs + "/vornel-77.running", c.contents);
        run_marks_claimed_t claimed = run_marks_claim(logs, "vornel-");
        EXPECT_TRUE(claimed.abnormal) << c.what;
        EXPECT_EQ(claimed.last_log_path, c.names_log ? c.contents : "") << c.what;
        fs::remove(c.contents);
    }
}

TEST(AppLog, AHeldMarkLeavesNoTemporaryFile) {
    temp_folder_t dir;
    fs::create_directories(dir.path);
    int status = in_child([&] {
        run_mark_status_t held = run_mark_hold(dir.path, "vornel-", "the log");
        std::vector<std::string> all;
        for (const auto& e : fs::directory_iterator(dir.path)) all.push_back(e.path().filename().string());
        bool one_mark = all.size() == 1 && all[0] == "vornel-" + std::to_string(getpid()) + ".running";
        app_run_mark_remove();
        return held.ok && one_mark ? 0 : 1;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Recursion without end, kept from the sanitizers so that the guard page is what stops it.
volatile int overflow_limit = 1 << 30;  // never reached; keeps the compiler from seeing no end
__attribute__((no_sanitize("address", "undefined"), noinline)) int overflow(int depth) {
    volatile char pad[1024];
    pad[0] = static_cast<char>(depth);
    if (depth >= overflow_limit) return pad[0];
    return overflow(depth + 1) + pad[0];
}

TEST(AppLog, AWorkerThreadsStackOverflowIsACrash) {
    temp_folder_t dir;
    int status = in_child([&] {
        app_log_start(info_for(dir.logs()));
        std::thread worker([] {
            base::thread_started();
            overflow(0);
        });
        worker.join();
        return 0;
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    std::vector<std::string> logs = files_in(dir.logs(), ".log");
    ASSERT_EQ(logs.size(), 1u);
    std::string text = slurp(logs[0]);
    EXPECT_NE(text.find("The program crashed: Segmentation fault."), std::string::npos) << text;
    EXPECT_TRUE(app_log_shows_crash(text));
}

}  // namespace
