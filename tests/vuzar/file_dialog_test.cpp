// File dialogs against a stub zenity on PATH that records its arguments and answers from a
// list: the arguments of each kind, the answer's trailing newline, the save dialog's default
// extension, the cancel, a zenity that refuses attaching to the window, failures that are
// logged, and no zenity at all.
#include "vuzar/platform/file_dialog.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "vuzar/platform/platform_log.h"
#include "zenity_stub.h"

using namespace vuzar;
namespace fs = std::filesystem;

namespace file_dialog_test {

constexpr std::string_view SQL_AND_DB[] = {"sql", "db"};
const file_filter_t SQL_FILTER{"SQL and database files", SQL_AND_DB};
const file_filter_t ANY_FILTER{"Everything", {}};

// Each run appends its argv to argv.N and prints line N of answers, exiting with line N of codes.
constexpr const char* STUB = R"(#!/bin/sh
PATH=/usr/bin:/bin
n=$(cat "$STUB_DIR/count" 2>/dev/null || echo 0); n=$((n+1)); echo $n > "$STUB_DIR/count"
for a in "$@"; do printf '%s\n' "$a"; done > "$STUB_DIR/argv.$n"
answer=$(sed -n "${n}p" "$STUB_DIR/answers")
code=$(sed -n "${n}p" "$STUB_DIR/codes")
[ -n "$answer" ] && printf '%s\n' "$answer"
exit ${code:-0}
)";

class FileDialog : public testing::Test {
  protected:
    zenity_stub::zenity_stub_t stub;
    fs::path& dir = stub.dir;

    void SetUp() override { stub.install(STUB); }
    void TearDown() override { stub.remove(); }
    // The stub's answers and exit codes, one per run.
    void answers(const std::vector<std::string>& lines, const std::vector<int>& codes) {
        std::ofstream a(dir / "answers"), c(dir / "codes");
        for (const std::string& line : lines) a << line << "\n";
        for (int code : codes) c << code << "\n";
    }
    std::vector<std::string> argv_of(int run) {
        std::ifstream in(dir / ("argv." + std::to_string(run)));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    int runs() {
        std::ifstream in(dir / "count");
        int n = 0;
        in >> n;
        return n;
    }
};

TEST_F(FileDialog, EachKindRunsZenityWithItsArguments) {
    struct case_t {
        const char* name;
        file_dialog_kind_t kind;
        const char* folder;
        const char* file;
        const file_filter_t* filter;
        std::vector<std::string> argv;
    };
    const case_t cases[] = {
        {"save with a filter",
         file_dialog_kind_t::SAVE_FILE,
         "/home/a/exports",
         "out",
         &SQL_FILTER,
         {"--file-selection", "--save", "--confirm-overwrite", "--title=Pick one", "--filename=/home/a/exports/out",
          "--file-filter=SQL and database files | *.sql *.db", "--file-filter=All files | *"}},
        {"open inside a folder",
         file_dialog_kind_t::OPEN_FILE,
         "/home/a/",
         "",
         &SQL_FILTER,
         {"--file-selection", "--title=Pick one", "--filename=/home/a/",
          "--file-filter=SQL and database files | *.sql *.db", "--file-filter=All files | *"}},
        {"a folder ignores the filter",
         file_dialog_kind_t::CHOOSE_FOLDER,
         "/srv",
         "",
         &SQL_FILTER,
         {"--file-selection", "--directory", "--title=Pick one", "--filename=/srv/"}},
        {"a filter without extensions offers no types",
         file_dialog_kind_t::OPEN_FILE,
         "",
         "",
         &ANY_FILTER,
         {"--file-selection", "--title=Pick one"}},
        {"a title with a quote and a dollar is one argument",
         file_dialog_kind_t::OPEN_FILE,
         "",
         "it's $HOME; rm",
         &ANY_FILTER,
         {"--file-selection", "--title=Pick one", "--filename=it's $HOME; rm"}},
    };
    int run = 0;
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        answers(std::vector<std::string>(static_cast<size_t>(run + 1), "/tmp/answer.txt"), {});
        file_dialog_result_t result = file_dialog_run(c.kind, "Pick one", c.folder, c.file, *c.filter, "Export");
        ++run;
        EXPECT_EQ(argv_of(run), c.argv);
        EXPECT_TRUE(result.ok);
        EXPECT_EQ(result.path, "/tmp/answer.txt");  // one trailing newline cut
    }
}

TEST_F(FileDialog, ASavedNameWithoutExtensionTakesTheFiltersFirst) {
    struct case_t {
        const char* name;
        std::string answer;
        file_dialog_kind_t kind;
        const file_filter_t* filter;
        std::string path;
    };
    const std::string d = dir.string();
    const case_t cases[] = {
        {"no extension", d + "/out", file_dialog_kind_t::SAVE_FILE, &SQL_FILTER, d + "/out.sql"},
        {"its own extension stays", d + "/out.db", file_dialog_kind_t::SAVE_FILE, &SQL_FILTER, d + "/out.db"},
        {"another extension stays", d + "/out.txt", file_dialog_kind_t::SAVE_FILE, &SQL_FILTER, d + "/out.txt"},
        {"a leading dot is no extension", d + "/.out", file_dialog_kind_t::SAVE_FILE, &SQL_FILTER, d + "/.out.sql"},
        {"a dot in the folder only", d + "/a.b/out", file_dialog_kind_t::SAVE_FILE, &SQL_FILTER, d + "/a.b/out.sql"},
        {"no filter extensions", d + "/out", file_dialog_kind_t::SAVE_FILE, &ANY_FILTER, d + "/out"},
        {"an open dialog adds none", d + "/out", file_dialog_kind_t::OPEN_FILE, &SQL_FILTER, d + "/out"},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(dir / "count");
        answers({c.answer}, {0});
        file_dialog_result_t result = file_dialog_run(c.kind, "Save", "", "", *c.filter, "");
        EXPECT_TRUE(result.ok);
        EXPECT_EQ(result.path, c.path);
        EXPECT_EQ(runs(), 1);
    }
}

// The dialog confirmed overwriting "out", not "out.sql": it is asked again with the full name.
TEST_F(FileDialog, ADefaultExtensionNamingAnExistingFileAsksAgain) {
    std::ofstream(dir / "out.sql") << "x";
    const std::string d = dir.string();
    answers({d + "/out", d + "/out.sql"}, {0, 0});
    file_dialog_result_t result = choose_save_file("Save", d, "", SQL_FILTER, "");
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.path, d + "/out.sql");
    ASSERT_EQ(runs(), 2);
    std::vector<std::string> second = argv_of(2);
    EXPECT_NE(std::find(second.begin(), second.end(), "--filename=" + d + "/out.sql"), second.end());
    EXPECT_NE(std::find(second.begin(), second.end(), "--confirm-overwrite"), second.end());
}

TEST_F(FileDialog, CancelAndFailureAnswerNoPath) {
    struct case_t {
        const char* name;
        std::string answer;
        int code;
    };
    const case_t cases[] = {
        {"cancel", "", 1},
        {"cancel after printing", "/tmp/x", 1},
        {"failure", "", 255},
        {"an empty answer", "", 0},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(dir / "count");
        answers({c.answer}, {c.code});
        file_dialog_result_t result = choose_open_file("Open", "", SQL_FILTER, "");
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.path, "");
        EXPECT_EQ(result.message, "");
    }
}

// With the main window's id the dialog is modal and attached to it; without one it stands alone.
TEST_F(FileDialog, AParentWindowMakesTheDialogModalToIt) {
    std::vector<std::string> attached =
        platform_p_zenity_args(file_dialog_kind_t::OPEN_FILE, "Open", "", "", ANY_FILTER, 0x3a00007);
    EXPECT_EQ(attached, (std::vector<std::string>{"--file-selection", "--modal", "--attach=60817415", "--title=Open"}));
    std::vector<std::string> alone = platform_p_zenity_args(file_dialog_kind_t::OPEN_FILE, "Open", "", "", ANY_FILTER);
    EXPECT_EQ(alone, (std::vector<std::string>{"--file-selection", "--title=Open"}));
}

// A zenity that refuses the options attaching it to the window (a usage error, exit 255) is run
// again without them and the dialog opens; a zenity that fails outright answers like a cancel,
// but never silently: the log says what happened. The user's own cancel logs nothing.
TEST_F(FileDialog, AZenityThatRefusesAttachingOpensWithoutItAndFailuresAreLogged) {
    constexpr const char* REFUSES_ATTACH = R"(#!/bin/sh
PATH=/usr/bin:/bin
n=$(cat "$STUB_DIR/count" 2>/dev/null || echo 0); n=$((n+1)); echo $n > "$STUB_DIR/count"
for a in "$@"; do printf '%s\n' "$a"; done > "$STUB_DIR/argv.$n"
for a in "$@"; do case "$a" in --attach*) echo "This option is not available." >&2; exit 255;; esac; done
[ -f "$STUB_DIR/fails" ] && exit 255
[ -f "$STUB_DIR/cancels" ] && exit 1
echo /home/a/picked.sql
)";
    static std::vector<std::string> logged;
    platform_set_log([](std::string_view line) { logged.emplace_back(line); });
    std::ofstream(dir / "bin" / "zenity") << REFUSES_ATTACH;
    struct case_t {
        const char* name;
        const char* flag;  // a file that makes the stub fail or cancel
        uint64_t parent;
        bool ok;
        int runs;
        size_t log_lines;
    } cases[] = {
        {"attached, refused, then without", nullptr, 0x3a00007, true, 2, 1},
        {"no parent: one run", nullptr, 0, true, 1, 0},
        {"failing outright", "fails", 0x3a00007, false, 2, 2},
        {"failing with no parent", "fails", 0, false, 1, 1},
        {"the user's cancel", "cancels", 0, false, 1, 0},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(dir / "count");
        fs::remove(dir / "fails");
        fs::remove(dir / "cancels");
        if (c.flag) std::ofstream(dir / c.flag) << "";
        logged.clear();
        file_dialog_result_t result =
            platform_p_zenity_dialog(file_dialog_kind_t::OPEN_FILE, "Open", "", "", ANY_FILTER, c.parent);
        EXPECT_EQ(result.ok, c.ok);
        EXPECT_EQ(result.path, c.ok ? "/home/a/picked.sql" : "");
        EXPECT_EQ(result.message, "");
        ASSERT_EQ(runs(), c.runs);
        EXPECT_EQ(argv_of(c.runs), (std::vector<std::string>{"--file-selection", "--title=Open"}))
            << "the last run has no attaching options";
        EXPECT_EQ(logged.size(), c.log_lines);
        for (const std::string& line : logged) EXPECT_NE(line.find("zenity"), std::string::npos) << line;
    }
    platform_set_log(nullptr);
}

TEST_F(FileDialog, WithoutZenityNoDialogIsAvailable) {
    fs::remove(dir / "bin" / "zenity");
    file_dialog_result_t result = choose_save_file("Save", "", "out", SQL_FILTER, "");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.path, "");
    EXPECT_EQ(result.message, "No file dialog is available: zenity is not installed.");
}

}  // namespace file_dialog_test
