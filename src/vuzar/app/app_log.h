// The application's log: one file per run in the log folder, every line stamped with the local
// time and flushed at once, standard error sent into the same file, and a run mark that tells the
// next start whether this run ended normally. At start-up the marks of ended runs are claimed;
// when one names a log that holds a crash line, the app offers that log as a crash report.
//
// The application core calls app_log_start once, right after it takes the data folder, and logs
// through app_log from any thread; the normal way out calls app_run_mark_remove. The start-up
// state is written on the UI thread before other threads exist and only read afterwards.
#pragma once

#include <string>
#include <string_view>

#include "base/message.h"

namespace vuzar {

struct ui_t;

// The application's identity and log settings; app_log_start keeps its own copy.
struct app_info_t {
    std::string name;
    std::string version;
    std::string build;
    std::string maker;      // who receives problem reports
    std::string icon_path;  // kept resolved through app_file
    bool icon_on_plate = false;
    std::string log_folder;      // empty: no log file and no run marks
    std::string log_prefix;      // file-name prefix of the logs and run marks
    std::string log_note;        // shown under the log's location in the crash report
    bool stderr_to_log = false;  // off: standard error goes into the log only when it is no terminal
    bool keep_log = false;       // write a log for this run and look into the last run's log
};

// The eight texts that crash output carries; a line of a log that holds one of them, and that
// came through standard error (no stamp, no indent), shows a crash.
inline constexpr std::string_view CRASH_MARKERS[] = {
    "Assertion failed",   "Breakpoint hit.",     "Got signal",   "Panic.",
    "Program Exception:", "Segmentation fault.", "Stack trace:", "The program crashed",
};

// ---- Start-up and state -----------------------------------------------------------------------

// Removes a mark this process held, copies the info, makes the log folder, claims the marks of
// ended runs, opens this run's log (when keep_log), holds this run's mark and reports an abnormal
// end or a crash of the last run in the log.
void app_log_start(const app_info_t& info);

// The copy kept by app_log_start.
const app_info_t& app_log_info();
// This run's log path; empty when the run has no log.
const std::string& app_log_path();
// A run mark of an ended run was claimed at start-up.
bool app_last_run_abnormal();
// The last run's log when it shows a crash; empty otherwise. It stays set for the whole run, so
// that the crash report's "Copy log" still finds it.
const std::string& app_crash_log_path();

// ---- Writing lines ----------------------------------------------------------------------------

bool app_log_is_open();
// Writes one stamped line (continuation lines indented by four spaces) in one write, flushed to
// disk at once; nothing when no log is open. Safe from any thread. The signature fits the
// modules' log seams (font_set_log, keys_set_log).
void app_log_line(std::string_view message);

// A line for the person who started the program as well as for the log: logged, and written to
// the standard error the process started with unless the log's echo already put it there. For
// the reasons a run ends before its window opens.
void app_log_and_tell(std::string_view message);

// app_log("Shown: %", text): a "%" message as one log line.
template <typename... A>
void app_log(std::string_view pattern, const A&... args) {
    if (!app_log_is_open()) return;
    app_log_line(base::message(pattern, args...));
}

// The text of one log entry after the stamp: trailing white space cut, each further line on a
// line of its own indented by four spaces, every line ended by a line feed.
std::string app_log_format(std::string_view stamp, std::string_view message);
// "YYYY-MM-DD hh:mm:ss.mmm  " for a local time.
struct local_time_t {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};
local_time_t local_time_now();
std::string app_log_stamp(const local_time_t& t);

// ---- Files ------------------------------------------------------------------------------------

// Reads a whole file that this process may hold open for writing.
struct app_log_read_t {
    std::string bytes;
    bool ok = false;
};
app_log_read_t app_log_read(std::string_view path);

// Copying a log for a problem report. The clipboard is passed in by the caller (the window's
// clipboard_set); the result is the toast to show.
using log_clipboard_t = void (*)(std::string_view text);
struct log_copy_toast_t {
    std::string text;
    bool flagged = false;  // a problem, not a confirmation
};
// An empty path means this run's log. Puts the log's bytes on the clipboard and logs it, or says
// why it could not: "There is no log to copy", "Could not read the log at %".
log_copy_toast_t app_log_copy(std::string_view path, log_clipboard_t clipboard_set);
// The same on the window's clipboard (the script's in a UI script run), shown as a toast.
void app_log_copy(ui_t& ui, std::string_view path);

// Deletes all but the newest nine logs ("<prefix>*.log", by name) in the folder.
void app_log_delete_old(std::string_view folder, std::string_view prefix);
// Whether a log text holds a crash line.
bool app_log_shows_crash(std::string_view text);
// The name of a new log opened at the given time: the plain name, else the first of the names
// numbered 2..8 that does not exist, else the name numbered 9.
std::string app_log_new_name(std::string_view folder, std::string_view prefix, const local_time_t& t);

// ---- Run marks --------------------------------------------------------------------------------

struct run_mark_status_t {
    bool ok = false;
    std::string error;
};
// Creates "<folder>/<prefix><pid>.running" holding `contents` and keeps it locked for the run.
run_mark_status_t run_mark_hold(std::string_view folder, std::string_view prefix, std::string_view contents);

struct run_marks_claimed_t {
    bool abnormal = false;
    std::string last_log_path;  // the greatest existing log path the claimed marks name
};
// Claims (reads and deletes) the marks of ended runs; marks of living runs are passed over.
run_marks_claimed_t run_marks_claim(std::string_view folder, std::string_view prefix);

struct run_mark_claim_t {
    bool claimed = false;
    std::string contents;
};
run_mark_claim_t run_mark_claim(std::string_view path);

// Deletes this run's mark at a normal end.
void app_run_mark_remove();

}  // namespace vuzar
