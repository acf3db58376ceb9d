// Killed at any moment: the real start-up and frame loop, saving every frame, is killed with
// SIGKILL at random moments. Every next start takes the lock and loads every file without a
// set-aside or a notice, each tab holds a whole text (an old one or a new one), and a start that
// finds the run mark of a killed run reports the abnormal end once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "data_folder.h"
#include "support/spawn_program.h"

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
    return vornel_test::contents(path.string());
}

void write_file(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    vornel_test::put(path.string(), text);
}

pid_t spawn_child(const fs::path& dir, bool quit) {
    std::vector<std::string> env;
    if (quit) env.push_back("STARTUP_CHILD_QUIT=1");
    pid_t pid = test::spawn_program(STARTUP_CHILD, dir.string(), env);
    EXPECT_GT(pid, 0);
    return pid;
}

// Whether a tab's text is one the child wrote, whole.
bool whole_text(const std::string& text) {
    if (text == "seed\n") return true;
    if (text.rfind("frame ", 0) != 0) return false;
    size_t nl = text.find('\n');
    if (nl == std::string::npos) return false;
    int64_t n = std::stoll(text.substr(6, nl - 6));
    return text == "frame " + std::to_string(n) + "\n" + std::string(2000 + n % 3000, static_cast<char>('a' + n % 26)) +
                       "\nend\n";
}

// The names of the data folder's files in logs/ that end with `suffix`.
std::set<std::string> log_files(const fs::path& dir, const std::string& suffix) {
    std::set<std::string> names;
    if (!fs::exists(dir / "logs")) return names;
    for (const auto& e : fs::directory_iterator(dir / "logs")) {
        std::string name = e.path().filename().string();
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            names.insert(name);
    }
    return names;
}

// The log a run started, told by the logs that were there before it; empty when it made none.
std::string log_of_run(const fs::path& dir, const std::set<std::string>& before) {
    for (const std::string& name : log_files(dir, ".log"))
        if (!before.count(name)) return read_file(dir / "logs" / name);
    return {};
}

// Waits until the tab's text is no longer `old`; false when it didn't change in time.
bool wait_changed(const fs::path& path, const std::string& old, double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (read_file(path) != old) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

TEST(StartupKilled, EveryRestartLoadsWholeFiles) {
    fs::path dir = fs::temp_directory_path() / ("vornel-killed-" + std::to_string(getpid()));
    fs::remove_all(dir);
    write_file(dir / "session.cfg",
               "active: 0\nnext-id: 2\n"
               "[tab]\nid: 3\nq-1\nkind: query\nname: 3\nOne\ntext-file: 7\nq-1.sql\n"
               "[tab]\nid: 3\nq-2\nkind: query\nname: 3\nTwo\ntext-file: 7\nq-2.sql\n");
    write_file(dir / "tabs" / "q-1.sql", "seed\n");
    write_file(dir / "tabs" / "q-2.sql", "seed\n");

    std::mt19937 random(12345);
    std::uniform_int_distribution<int> early_ms(50, 1500);  // often inside start-up
    std::uniform_int_distribution<int> late_ms(0, 300);     // inside the frames' saves
    constexpr int ROUNDS = 12;
    std::set<std::string> texts_seen;
    int abnormal_ends_checked = 0;
    // A killed run that held its mark leaves it behind, and the next start must report the
    // abnormal end once. A run killed between claiming the old marks and holding its own leaves
    // none, and the next start reports nothing. So each start is judged by the marks actually
    // left before it, not by whether the killed run got as far as its log. A start killed early
    // may not have written its report yet: it is only held to "not more than due".
    auto judge = [&](const std::string& log, bool marked_before, bool started_up, const std::string& what) {
        EXPECT_EQ(count(log, "Shown: "), 0u) << what << ":\n" << log;
        size_t reports = count(log, "did not end normally");
        if (started_up) {
            EXPECT_EQ(reports, marked_before ? 1u : 0u) << what << ":\n" << log;
            if (marked_before && reports == 1) abnormal_ends_checked++;
        } else {
            EXPECT_LE(reports, marked_before ? 1u : 0u) << what << ":\n" << log;
        }
    };
    for (int round = 0; round < ROUNDS; round++) {
        std::string before = read_file(dir / "tabs" / "q-1.sql");
        bool marked_before = !log_files(dir, ".running").empty();
        std::set<std::string> logs_before = log_files(dir, ".log");
        pid_t pid = spawn_child(dir, false);
        bool saving = round % 3 != 2;
        if (saving) {
            // Its frames run, so its start-up (log, run mark, loading) is over.
            // A generous bound: a sanitized start on a loaded machine can take a minute to its first frame.
            EXPECT_TRUE(wait_changed(dir / "tabs" / "q-1.sql", before, 240)) << "round " << round;
            std::this_thread::sleep_for(std::chrono::milliseconds(late_ms(random)));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(early_ms(random)));
        }
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        for (const char* tab : {"q-1.sql", "q-2.sql"}) {
            std::string text = read_file(dir / "tabs" / tab);
            EXPECT_TRUE(whole_text(text)) << "round " << round << " " << tab << ": " << text.substr(0, 40);
            texts_seen.insert(text.substr(0, text.find('\n')));
        }
        std::string what = "round " + std::to_string(round);
        if (saving) {
            EXPECT_TRUE(log_files(dir, ".running").count("vornel-" + std::to_string(pid) + ".running"))
                << what << ": a run that got to its frames holds its mark";
        }
        std::string log = log_of_run(dir, logs_before);
        if (saving) {
            EXPECT_FALSE(log.empty()) << what;
        }
        judge(log, marked_before, saving, what);
    }
    // A last start that closes at once: it loads what the last kill left and ends normally.
    bool marked_before = !log_files(dir, ".running").empty();
    std::set<std::string> logs_before = log_files(dir, ".log");
    pid_t pid = spawn_child(dir, true);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::string log = log_of_run(dir, logs_before);
    judge(log, marked_before, true, "the last start");
    ASSERT_GE(log.size(), 5u);
    EXPECT_EQ(log.substr(log.size() - 5), "Quit\n") << log;
    EXPECT_TRUE(log_files(dir, ".running").empty()) << "a normal end leaves no mark";
    EXPECT_GE(abnormal_ends_checked, 4) << "every start after a saving round reports its abnormal end";

    EXPECT_GT(texts_seen.size(), 4u) << "the runs saved new texts";
    for (const auto& e : fs::recursive_directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find(".old"), std::string::npos) << "set aside: " << e.path();
    fs::remove_all(dir);
}

}  // namespace
