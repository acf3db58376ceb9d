// The app dialogs in real frames: notices appended once and cleared by their answer, the notice
// box's buttons, the crash report only after a crash with its detail, and "Copy log" putting the
// crashed run's log on the clipboard with its toast. Runs that start a log do so in children.
#include "vuzar/app/app_dialogs.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "kit_frames.h"
#include "log_fixture.h"
#include "vuzar/app/app_file.h"
#include "vuzar/app/app_log.h"
#include "vuzar/input/script_run.h"
#include "vuzar/widgets/plain_dialogs.h"

using namespace vuzar;

namespace app_dialogs_test {

using namespace log_test;

struct AppFrames : kit_test::kit_frames_t {
    message_box_answer_t notice_answer = message_box_answer_t::NONE;
    AppFrames() {
        body = [this] {
            notice_answer = p_app_notice_answer(ui);
            app_dialogs_update(ui);  // the owner's update
            app_dialogs(ui);
        };
    }
    bool button_built(id_t dialog, int64_t index) {
        return boxel_p_box(ui.layout, p_dialog_button_id(dialog, index)) != nullptr;
    }
    // Enter on the focused accept button.
    void accept() {
        key(KEY_ENTER);
        frame();
    }
};

std::string log_text() {
    return app_log_read(app_log_path()).bytes;
}

size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(AppDialogs, NoticesAppendOnceAndAnAnswerClearsThem) {
    temp_folder_t dir;
    int status = in_child([&] {
        app_log_start(info_for(dir.logs()));
        int failed = 0;
        {
            AppFrames f;
            const id_t id = p_app_notice_id();
            app_notice(f.ui, "A");
            app_notice(f.ui, "B");
            app_notice(f.ui, "A");
            app_notice(f.ui, "");
            f.frame();
            if (p_app_notice_text() != "A\n\nB") failed |= 1;
            std::string log = log_text();
            if (count_of(log, "  Notice: A\n") != 1 || count_of(log, "  Notice: B\n") != 1) failed |= 2;
            // One paragraph inside others is shown already too.
            app_notice(f.ui, "C");
            app_notice(f.ui, "B");
            if (p_app_notice_text() != "A\n\nB\n\nC") failed |= 4;
            if (!f.button_built(id, 0) || f.button_built(id, 1)) failed |= 8;  // "OK" alone

            f.accept();
            if (f.notice_answer != message_box_answer_t::ACCEPT) failed |= 16;
            if (!p_app_notice_text().empty()) failed |= 32;

            app_notice(f.ui, "D", "Retry");
            f.frame();
            if (p_app_notice_text() != "D" || !f.button_built(id, 1)) failed |= 64;
            if (f.notice_answer != message_box_answer_t::NONE) failed |= 128;
        }
        app_run_mark_remove();
        return failed;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(AppDialogs, NoCrashMeansNoReport) {
    AppFrames f;
    ASSERT_TRUE(app_crash_log_path().empty());
    app_crash_report_open(f.ui);
    f.frame();
    EXPECT_TRUE(f.ui.input.layers.empty());
}

TEST(AppDialogs, CrashReportDetail) {
    EXPECT_EQ(p_crash_report_detail("/d/logs/vornel-1.log", ""), "/d/logs/\nvornel-1.log");
    EXPECT_EQ(p_crash_report_detail("/d/logs/vornel-1.log", "The log can include SQL."),
              "/d/logs/\nvornel-1.log\nThe log can include SQL.");
}

TEST(AppDialogs, AboutClosesOnItsCloseReport) {
    AppFrames f;
    app_about_open(f.ui);
    f.frame();
    ASSERT_TRUE(p_dialog_open(f.ui, p_app_about_id()));
    EXPECT_NE(boxel_p_box(f.ui.layout, p_part_id(p_app_about_id(), 32)), nullptr) << "the icon's box";
    f.key(KEY_ESCAPE);
    f.frame();
    f.frame();
    EXPECT_FALSE(p_dialog_open(f.ui, p_app_about_id()));
}

TEST(AppDialogs, FilesFolderIsTheProgramsFolder) {
    // Nothing in this program names another folder.
    std::string exe = fs::read_symlink("/proc/self/exe").string();
    EXPECT_EQ(app_files_folder(), exe.substr(0, exe.find_last_of('/')));
}

TEST(AppDialogs, CopyLogPutsTheCrashedRunsLogOnTheClipboard) {
    temp_folder_t dir;
    int status = in_child([&] {
        app_log_start(info_for(dir.logs()));
        app_log("about to fail");
        fault_now();
        return 0;
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    status = in_child([&] {
        app_log_start(info_for(dir.logs()));
        script_run().running = true;  // the script's clipboard stands in for the window's
        int failed = 0;
        {
            AppFrames f;
            app_crash_report_open(f.ui);
            f.frame();
            const id_t id = p_app_crash_id();
            if (!p_dialog_open(f.ui, id) || !f.button_built(id, 1)) failed |= 1;
            f.accept();
            if (script_run().clipboard.find("  about to fail\nStack trace:") == std::string::npos) failed |= 2;
            if (f.ui.toasts.size() != 1 || f.ui.toasts[0].text != "Log copied. Paste it into your problem report." ||
                f.ui.toasts[0].flagged)
                failed |= 4;
            if (app_crash_log_path().empty()) failed |= 8;  // kept for the rest of the run
        }
        script_run().running = false;
        app_run_mark_remove();
        return failed;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
