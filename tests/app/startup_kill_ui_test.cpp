// Killed at any moment: the real start-up and frame loop, saving every frame, is killed with
// SIGKILL at random moments. Every next start takes the lock and loads every file without a
// set-aside or a notice, each tab holds a whole text (an old one or a new one), and each log
// after a kill reports the abnormal end once.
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

// The log written last in the data folder (older logs are deleted as runs go on); empty when none.
std::string newest_log(const fs::path& dir) {
    fs::path newest;
    if (!fs::exists(dir / "logs")) return {};
    for (const auto& e : fs::directory_iterator(dir / "logs"))
        if (e.path().extension() == ".log" &&
            (newest.empty() || fs::last_write_time(e.path()) > fs::last_write_time(newest)))
            newest = e.path();
    return newest.empty() ? std::string() : read_file(newest);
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
    std::string last_log;
    bool last_run_logged = false;  // the previous run surely got as far as its log
    for (int round = 0; round < ROUNDS; round++) {
        std::string before = read_file(dir / "tabs" / "q-1.sql");
        pid_t pid = spawn_child(dir, false);
        bool saving = round % 3 != 2;
        if (saving) {
            EXPECT_TRUE(wait_changed(dir / "tabs" / "q-1.sql", before, 20)) << "round " << round;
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
        std::string log = newest_log(dir);
        bool new_log = !log.empty() && log.substr(0, 23) != last_log.substr(0, 23);
        if (new_log) {
            EXPECT_EQ(count(log, "Shown: "), 0u) << "round " << round << ":\n" << log;
            EXPECT_LE(count(log, "did not end normally"), 1u) << log;
            if (last_run_logged) {
                EXPECT_EQ(count(log, "did not end normally"), 1u) << "round " << round << ":\n" << log;
            }
            last_log = log;
        }
        last_run_logged = saving || new_log;
    }
    // A last start that closes at once: it loads what the last kill left and ends normally.
    pid_t pid = spawn_child(dir, true);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::string log = newest_log(dir);
    EXPECT_EQ(count(log, "Shown: "), 0u) << log;
    EXPECT_EQ(count(log, "did not end normally"), 1u) << log;
    EXPECT_EQ(log.substr(log.size() - 5), "Quit\n") << log;

    EXPECT_GT(texts_seen.size(), 4u) << "the runs saved new texts";
    for (const auto& e : fs::recursive_directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find(".old"), std::string::npos) << "set aside: " << e.path();
    fs::remove_all(dir);
}

}  // namespace
