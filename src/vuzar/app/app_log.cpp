// The log, run marks and crash detection at start-up; see app_log.h. The operating-system calls
// live in app_log_posix.cpp.
#include "vuzar/app/app_log.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "vuzar/app/app_file.h"
#include "vuzar/app/app_log_platform.h"
#include "vuzar/app/crash_trace.h"
#include "vuzar/input/key_table.h"
#include "vuzar/platform/platform.h"
#include "vuzar/platform/platform_log.h"
#include "vuzar/text/font_files.h"
#include "vuzar/widgets/toast.h"

namespace vuzar {

namespace {

namespace os = platform_log;

// Written by app_log_start on the UI thread before other threads log; read-only afterwards.
struct log_state_t {
    app_info_t info;
    int fd = -1;
    bool open = false;
    std::string path;
    bool echo = false;
    bool last_run_abnormal = false;
    std::string crash_log_path;
    std::string mark_path;  // this run's mark; empty when none is held
};

log_state_t& state() {
    static log_state_t s;
    return s;
}

constexpr std::string_view MARK_SUFFIX = ".running";
constexpr std::string_view LOG_SUFFIX = ".log";
constexpr size_t OLD_LOGS_KEPT = 9;

bool ends_with(std::string_view s, std::string_view end) {
    return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

std::string two(int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

void log_open(const app_info_t& info) {
    log_state_t& s = state();
    app_log_delete_old(info.log_folder, info.log_prefix);
    std::string path = app_log_new_name(info.log_folder, info.log_prefix, local_time_now());
    int fd = os::open_log(path);
    if (fd < 0) return;
    s.fd = fd;
    s.open = true;
    s.path = path;

    const char* script = std::getenv("VUZAR_SCRIPT");
    if (script && *script) {
        s.echo = true;  // a UI script run keeps its standard error for the harness
    } else if (info.stderr_to_log || !os::stderr_is_console()) {
        s.echo = false;
        os::send_stderr_to(fd);
    } else {
        s.echo = true;
    }
    os::install_stack_traces();
    // The UI kit's warnings come here, stamped, once there is a log.
    font_set_log(app_log_line);
    keys_set_log(app_log_line);
    platform_set_log(app_log_line);
    app_log("% % (%) on %", info.name, info.version, info.build, os::system_name());
    // What a crash's frames are looked up in at the next start must be this very build.
    std::string build_id = crash_program_build_id();
    if (!build_id.empty()) app_log("Build id %", build_id);
}

}  // namespace

// ---- Start-up ---------------------------------------------------------------------------------

void app_log_start(const app_info_t& info) {
    app_run_mark_remove();
    log_state_t& s = state();
    s.info = info;
    s.info.icon_path = app_file(info.icon_path);
    s.crash_log_path.clear();
    s.last_run_abnormal = false;
    const app_info_t& kept = s.info;
    if (kept.log_folder.empty()) return;
    if (!os::make_folders(kept.log_folder)) return;

    run_marks_claimed_t claimed = run_marks_claim(kept.log_folder, kept.log_prefix);
    s.last_run_abnormal = claimed.abnormal;
    if (kept.keep_log) log_open(kept);

    run_mark_status_t mark = run_mark_hold(kept.log_folder, kept.log_prefix, s.path);
    if (!mark.ok) app_log("No run mark: %", mark.error);

    if (!claimed.abnormal) return;
    app_log("The last run did not end normally: %",
            claimed.last_log_path.empty() ? std::string("no log of it is kept") : claimed.last_log_path);
    if (!kept.keep_log || claimed.last_log_path.empty()) return;
    app_log_read_t last = app_log_read(claimed.last_log_path);
    if (last.ok && app_log_shows_crash(last.bytes)) {
        s.crash_log_path = claimed.last_log_path;
        // The handler could only name the frames; their files and lines are looked up now.
        crash_trace_add_lines(s.crash_log_path);
        app_log("The last run crashed");
    }
}

const app_info_t& app_log_info() {
    return state().info;
}

const std::string& app_log_path() {
    return state().path;
}

bool app_last_run_abnormal() {
    return state().last_run_abnormal;
}

const std::string& app_crash_log_path() {
    return state().crash_log_path;
}

// ---- Writing lines ----------------------------------------------------------------------------

bool app_log_is_open() {
    return state().open;
}

local_time_t local_time_now() {
    return os::local_time_now();
}

std::string app_log_stamp(const local_time_t& t) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d  ", t.year, t.month, t.day, t.hour, t.minute,
                  t.second, t.millisecond);
    return buf;
}

std::string app_log_format(std::string_view stamp, std::string_view message) {
    while (!message.empty()) {
        char c = message.back();
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') break;
        message.remove_suffix(1);
    }
    std::string out(stamp);
    bool first = true;
    for (;;) {
        size_t nl = message.find('\n');
        if (!first) out += "    ";
        out += message.substr(0, nl);
        out += '\n';
        first = false;
        if (nl == std::string_view::npos) break;
        message.remove_prefix(nl + 1);
    }
    return out;
}

void app_log_line(std::string_view message) {
    const log_state_t& s = state();
    if (!s.open) return;
    std::string text = app_log_format(app_log_stamp(local_time_now()), message);
    os::write_line(s.fd, text);
    if (s.echo) os::write_stderr(text);
}

void app_log_and_tell(std::string_view message) {
    const log_state_t& s = state();
    app_log_line(message);
    if (s.open && s.echo) return;
    std::string line(message);
    line += '\n';
    os::write_first_stderr(line);
}

// ---- Files ------------------------------------------------------------------------------------

app_log_read_t app_log_read(std::string_view path) {
    return os::read_file(path);
}

log_copy_toast_t app_log_copy(std::string_view path, log_clipboard_t clipboard_set) {
    std::string which(path.empty() ? std::string_view(app_log_path()) : path);
    if (which.empty()) return {"There is no log to copy", true};
    app_log_read_t log = app_log_read(which);
    if (!log.ok) return {base::message("Could not read the log at %", which), true};
    clipboard_set(log.bytes);
    app_log("Log copied to the clipboard: %", which);
    return {"Log copied. Paste it into your problem report.", false};
}

void app_log_copy(ui_t& ui, std::string_view path) {
    log_copy_toast_t said = app_log_copy(path, clipboard_set);
    toast(ui, said.text, {.flagged = said.flagged});
}

void app_log_delete_old(std::string_view folder, std::string_view prefix) {
    std::vector<std::string> logs;
    for (const std::string& name : os::list_files(folder)) {
        if (name.starts_with(prefix) && ends_with(name, LOG_SUFFIX)) logs.push_back(std::string(folder) + "/" + name);
    }
    if (logs.size() <= OLD_LOGS_KEPT) return;
    std::sort(logs.begin(), logs.end());
    for (size_t i = 0; i + OLD_LOGS_KEPT < logs.size(); ++i) os::delete_file(logs[i]);
}

bool app_log_shows_crash(std::string_view text) {
    while (!text.empty()) {
        size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        // Stamped lines begin with a digit and their continuations with a space: only text
        // that came through standard error is searched.
        if (line.empty() || line[0] == ' ' || (line[0] >= '0' && line[0] <= '9')) continue;
        for (std::string_view marker : CRASH_MARKERS) {
            if (line.find(marker) != std::string_view::npos) return true;
        }
    }
    return false;
}

std::string app_log_new_name(std::string_view folder, std::string_view prefix, const local_time_t& t) {
    std::string base = base::message("%1/%2%3%4%5-%6%7%8", folder, prefix, t.year, two(t.month), two(t.day),
                                     two(t.hour), two(t.minute), two(t.second));
    std::string plain = base + std::string(LOG_SUFFIX);
    if (!os::file_exists(plain)) return plain;
    for (int n = 2; n <= 8; ++n) {
        std::string numbered = base::message("%1_%2%3", base, n, LOG_SUFFIX);
        if (!os::file_exists(numbered)) return numbered;
    }
    return base::message("%1_%2%3", base, 9, LOG_SUFFIX);
}

// ---- Run marks --------------------------------------------------------------------------------

run_mark_status_t run_mark_hold(std::string_view folder, std::string_view prefix, std::string_view contents) {
    std::string path = base::message("%1/%2%3%4", folder, prefix, static_cast<uint64_t>(os::process_id()), MARK_SUFFIX);
    if (!os::hold_mark(path, contents)) return {false, base::message("could not write %", path)};
    state().mark_path = path;
    return {true, {}};
}

run_mark_claim_t run_mark_claim(std::string_view path) {
    return os::claim_mark(path);
}

namespace {

// A mark's contents count as its run's log only when they name a log of this folder: a mark
// planted with any other path would otherwise put that file on the clipboard.
bool names_a_log(std::string_view folder, std::string_view prefix, std::string_view path) {
    if (path.size() <= folder.size() + 1 || !path.starts_with(folder) || path[folder.size()] != '/') return false;
    std::string_view name = path.substr(folder.size() + 1);
    return name.find('/') == std::string_view::npos && name.starts_with(prefix) && ends_with(name, LOG_SUFFIX) &&
           name.size() > prefix.size() + LOG_SUFFIX.size();
}

}  // namespace

run_marks_claimed_t run_marks_claim(std::string_view folder, std::string_view prefix) {
    run_marks_claimed_t out;
    std::vector<std::string> names = os::list_files(folder);
    std::sort(names.begin(), names.end());  // a fixed order: ties keep the first mark's log
    for (const std::string& name : names) {
        if (!name.starts_with(prefix) || !ends_with(name, MARK_SUFFIX)) continue;
        run_mark_claim_t mark = run_mark_claim(std::string(folder) + "/" + name);
        if (!mark.claimed) continue;
        out.abnormal = true;
        if (names_a_log(folder, prefix, mark.contents) && mark.contents > out.last_log_path &&
            os::file_exists(mark.contents)) {
            out.last_log_path = mark.contents;
        }
    }
    return out;
}

void app_run_mark_remove() {
    log_state_t& s = state();
    if (s.mark_path.empty()) return;
    std::string path = std::move(s.mark_path);
    s.mark_path.clear();
    if (!os::release_mark()) {
        app_log("Could not remove the run mark %: the next run will take this one for an abnormal end", path);
    }
}

}  // namespace vuzar
