// Whole script runs of the kit host under the test display: the done and failure lines with their
// exit codes, a failed move, the busy hold, the application quitting early, a refused script, a
// screenshot that differs from its reference, and a film.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stb/stb_image.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/message.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct ran_t {
    int code = -1;
    std::string out;
    std::string err;
};

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class host_run_t : public testing::Test {
  protected:
    fs::path dir = fs::temp_directory_path() / ("vornel-kit-host-" + std::to_string(getpid()));
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }

    // Runs the host on a script text with the given extra environment (NAME=value).
    ran_t run(const std::string& script, std::vector<std::string> env = {}) {
        fs::path path = dir / "run.vuzar";
        std::ofstream(path) << script;
        std::vector<std::string> vars;
        for (char** e = environ; *e; ++e) {
            std::string v = *e;
            if (v.rfind("VUZAR_", 0) == 0 || v.rfind("KIT_", 0) == 0 || v.rfind("VORNEL_KILLED", 0) == 0) continue;
            vars.push_back(v);
        }
        vars.push_back("VUZAR_SCRIPT=" + path.string());
        for (std::string& v : env) vars.push_back(std::move(v));
        std::vector<char*> envp;
        for (std::string& v : vars) envp.push_back(v.data());
        envp.push_back(nullptr);
        fs::path out = dir / "out.txt", err = dir / "err.txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        char* argv[] = {const_cast<char*>(KIT_HOST), nullptr};
        pid_t pid = 0;
        ran_t ran;
        int spawned = posix_spawn(&pid, KIT_HOST, &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) return ran;
        int status = 0;
        waitpid(pid, &status, 0);
        ran.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        ran.out = read_all(out);
        ran.err = read_all(err);
        return ran;
    }
};

constexpr const char* SET_UP = "size 520 300 scale 1\ntheme light\n";

TEST_F(host_run_t, DoneAndFailureLinesWithTheirExitCodes) {
    ran_t done = run(std::string(SET_UP) +
                         "click id plain\n"
                         "expect text report \"1 plain 1\"\n"
                         "expect focus plain\n",
                     {"VORNEL_KILLED_AT_END=1"});
    EXPECT_EQ(done.code, 0) << done.err;
    EXPECT_EQ(done.out, "vuzar script: done, 0 screenshot(s), 2 check(s) passed.\n");
    EXPECT_EQ(done.err, "");

    ran_t failed = run(std::string(SET_UP) +
                           "click id nowhere\n"         // line 3: fails once, skips its press
                           "expect text report \"\"\n"  // nothing was clicked
                           "expect focus chosen\n",
                       {"VORNEL_KILLED_AT_END=1"});
    EXPECT_EQ(failed.code, 1);
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(failed.err,
              "vuzar script: line 3: nothing drawn with id \"nowhere\".\n"
              "vuzar script: line 5: expected focus \"chosen\", got \"\".\n"
              "vuzar script: 2 failure(s), 1 check(s) passed.\n");
}

// The two presses of double_click come 2/60 s apart, within the double-click time; a second
// click a second later is a click of its own.
TEST_F(host_run_t, DoubleClicksCountWithinTheDoubleClickTime) {
    ran_t clicks = run(std::string(SET_UP) +
                           "double_click id plain\n"
                           "expect text report \"1 plain 2\"\n"
                           "click id chosen\n"
                           "wait 1\n"
                           "click id chosen\n"
                           "expect text report \"1 chosen 1\"\n",
                       {"VORNEL_KILLED_AT_END=1"});
    EXPECT_EQ(clicks.code, 0) << clicks.err;
    EXPECT_EQ(clicks.out, "vuzar script: done, 0 screenshot(s), 2 check(s) passed.\n");
}

TEST_F(host_run_t, ABusyAppIsWaitedForOnceUpToBusyMax) {
    ran_t busy =
        run(std::string(SET_UP) + "busy_max 0.2\nwait 0\nwait 0\nwait 0\n", {"KIT_BUSY=1", "VORNEL_KILLED_AT_END=1"});
    EXPECT_EQ(busy.code, 1);
    EXPECT_EQ(busy.err,
              "vuzar script: line 4: the app was still busy after 0.2 s; the run holds no more.\n"
              "vuzar script: 1 failure(s), 0 check(s) passed.\n");
}

TEST_F(host_run_t, TheAppQuittingWithCommandsLeftFailsTheRun) {
    std::string script = std::string(SET_UP) + "click id quit\nwait 0\n\nwait 0\n";
    ran_t quit = run(script);
    EXPECT_EQ(quit.code, 1);
    EXPECT_EQ(quit.err,
              "vuzar script: line 4: the app quit before this line: 2 command(s) never ran.\n"
              "vuzar script: the app quit at line 3, 1 failure(s), 0 check(s) passed.\n");
    // With VORNEL_KILLED_AT_END any quit of the run ends the process at once with 0.
    ran_t killed = run(script, {"VORNEL_KILLED_AT_END=1"});
    EXPECT_EQ(killed.code, 0);
    EXPECT_EQ(killed.out + killed.err, "");
}

TEST_F(host_run_t, ARefusedScriptEndsBeforeAnyWindow) {
    ran_t refused = run("size 10\nclick\ntheme sepia\n");
    fs::path script = dir / "run.vuzar";
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.err, "vuzar script: " + script.string() + ":1: size needs a width and a height.\n" +
                               "vuzar script: " + script.string() +
                               ":2: click needs x and y, or id and a name, then maybe a modifier.\n" +
                               "vuzar script: " + script.string() + ":3: theme needs light or dark.\n");
}

// The core script with the box "moved" 1 px to the right: its screenshot differs from the
// committed reference exactly on that box's left and right edges.
TEST_F(host_run_t, AMovedBoxDiffersOnItsEdges) {
    std::string source = std::getenv("VORNEL_SOURCE_DIR") ? std::getenv("VORNEL_SOURCE_DIR") : ".";
    fs::path kit = fs::path(source) / "tests/fixtures/ui/kit";
    ran_t ids = run(std::string(SET_UP) + "ids\n", {"VORNEL_KILLED_AT_END=1"});
    size_t named = ids.out.find(" \"moved\"\n");
    ASSERT_NE(named, std::string::npos) << ids.out;
    int centre_x = 0, centre_y = 0;
    ASSERT_EQ(std::sscanf(ids.out.c_str() + ids.out.rfind('\n', named) + 1, "%d %d", &centre_x, &centre_y), 2);
    int left = centre_x - 30, top = centre_y - 20;  // the box is 60 by 40 at scale 1

    ran_t moved = run(read_all(kit / "core.vuzar"),
                      {"VORNEL_KILLED_AT_END=1", "KIT_VARIANT=moved", "VUZAR_REFERENCES=" + (kit / "ref").string(),
                       "VUZAR_SCREENSHOTS=" + dir.string()});
    EXPECT_EQ(moved.code, 1);
    int counted = 0;
    ASSERT_EQ(std::sscanf(moved.err.c_str(), "vuzar script: %d pixel(s) of ", &counted), 1) << moved.err;
    EXPECT_EQ(moved.err, base::message("vuzar script: % pixel(s) of \"%\" differ from \"%\"; see \"%\".\n"
                                       "vuzar script: 1 failure(s), 9 check(s) passed.\n",
                                       counted, (dir / "core.png").string(), (kit / "ref" / "core.png").string(),
                                       (dir / "core.diff.png").string()));
    int width = 0, height = 0, channels = 0;
    uint8_t* diff = stbi_load((dir / "core.diff.png").c_str(), &width, &height, &channels, 4);
    ASSERT_NE(diff, nullptr);
    int red = 0, astray = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = diff + (y * width + x) * 4;
            if (!(p[0] == 255 && p[1] == 0 && p[2] == 0)) continue;
            ++red;
            bool on_edge = (x >= left - 1 && x <= left + 3) || (x >= left + 60 - 3 && x <= left + 60 + 1);
            if (!on_edge || y < top || y >= top + 40) ++astray;
        }
    }
    stbi_image_free(diff);
    EXPECT_GT(red, 0);
    EXPECT_EQ(red, counted);
    EXPECT_EQ(astray, 0);
}

TEST_F(host_run_t, AFilmOfAnOddWidthIsPaddedH264WithEveryFrame) {
    fs::path film = dir / "core.mp4";
    // 1 first frame + 6 pauses and the wait + the key's two steps = 10 film frames.
    ran_t filmed = run("size 301 200 scale 1\ntheme light\nwait 0.1\nkey Tab\n",
                       {"VORNEL_KILLED_AT_END=1", "VUZAR_RECORD=" + film.string()});
    ASSERT_EQ(filmed.code, 0) << filmed.err;
    std::string probe;
    FILE* pipe = popen(("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                        "stream=codec_name,pix_fmt,width,height,nb_read_frames -of csv=p=0 '" +
                        film.string() + "'")
                           .c_str(),
                       "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) probe += buffer;
    pclose(pipe);
    EXPECT_EQ(probe, "h264,302,200,yuv420p,10\n");
}

}  // namespace
