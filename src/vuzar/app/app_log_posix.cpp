// POSIX side of the log (see app_log_platform.h): files written with one write(2) and
// fdatasync(2), run marks held by flock(2) for the life of the process (the lock ends with the
// process however it ends, so a mark that can be locked belongs to an ended run), standard error
// sent into the log by dup2(2), and fatal-signal handlers that print a backtrace(3).
#include <dirent.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>

#include "base/thread_start.h"
#include "vuzar/app/app_log_platform.h"

namespace vuzar::platform_log {

namespace {

int log_fd = -1;
int mark_fd = -1;
std::string mark_path;

std::string zstr(std::string_view s) {
    return std::string(s);
}

bool write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace

local_time_t local_time_now() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    struct tm tm {};
    time_t secs = ts.tv_sec;
    localtime_r(&secs, &tm);
    local_time_t t;
    t.year = tm.tm_year + 1900;
    t.month = tm.tm_mon + 1;
    t.day = tm.tm_mday;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    t.second = tm.tm_sec;
    t.millisecond = static_cast<int>(ts.tv_nsec / 1000000);
    return t;
}

std::string system_name() {
#if defined(__x86_64__)
    return "LINUX X64";
#elif defined(__aarch64__)
    return "LINUX ARM64";
#else
#error "Name this processor for the log header."
#endif
}

std::string program_folder() {
    char buffer[4096];
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    std::string path(buffer, static_cast<size_t>(n));
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool make_folders(std::string_view folder) {
    std::string path = zstr(folder);
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/') continue;
        std::string part = path.substr(0, i);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool file_exists(std::string_view path) {
    struct stat st {};
    return ::stat(zstr(path).c_str(), &st) == 0;
}

void delete_file(std::string_view path) {
    ::unlink(zstr(path).c_str());
}

std::vector<std::string> list_files(std::string_view folder) {
    std::vector<std::string> names;
    std::string dir = zstr(folder);
    DIR* d = ::opendir(dir.c_str());
    if (!d) return names;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        if (::stat((dir + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(name);
    }
    ::closedir(d);
    return names;
}

namespace {

app_log_read_t read_fd(int fd) {
    app_log_read_t r;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return {};
        if (n == 0) break;
        r.bytes.append(buf, static_cast<size_t>(n));
    }
    r.ok = true;
    return r;
}

}  // namespace

app_log_read_t read_file(std::string_view path) {
    int fd = ::open(zstr(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    app_log_read_t r = read_fd(fd);
    ::close(fd);
    return r;
}

std::string read_file_head(std::string_view path, size_t most) {
    int fd = ::open(zstr(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string head(most, '\0');
    size_t got = 0;
    while (got < most) {
        ssize_t n = ::read(fd, head.data() + got, most - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    head.resize(got);
    return head;
}

unsigned long process_id() {
    return static_cast<unsigned long>(::getpid());
}

int open_log(std::string_view path) {
    int fd = ::open(zstr(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    if (log_fd >= 0) ::close(log_fd);
    log_fd = fd;
    return fd;
}

void write_line(int fd, std::string_view text) {
    if (write_all(fd, text)) ::fdatasync(fd);
}

void write_stderr(std::string_view text) {
    write_all(STDERR_FILENO, text);
}

bool hold_mark(std::string_view path, std::string_view contents) {
    // Written and locked under a name no start claims, then renamed: a mark never exists unlocked
    // under its own name, where a starting run could take it for an ended run's.
    std::string final_path = zstr(path);
    std::string temporary = final_path + ".new";
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !write_all(fd, contents) || ::fdatasync(fd) != 0 ||
        ::rename(temporary.c_str(), final_path.c_str()) != 0) {
        ::close(fd);
        delete_file(temporary);
        return false;
    }
    mark_fd = fd;
    mark_path = final_path;
    return true;
}

bool release_mark() {
    bool deleted = ::unlink(mark_path.c_str()) == 0;
    if (mark_fd >= 0) ::close(mark_fd);
    mark_fd = -1;
    mark_path.clear();
    return deleted;
}

run_mark_claim_t claim_mark(std::string_view path) {
    std::string p = zstr(path);
    int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    // A living run holds its mark locked; a mark we can lock belongs to an ended run.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return {};
    }
    // A living run may have put its own mark under this name since the open: leave that one.
    struct stat held {
    }, named{};
    if (::fstat(fd, &held) != 0 || ::stat(p.c_str(), &named) != 0 || held.st_ino != named.st_ino ||
        held.st_dev != named.st_dev) {
        ::close(fd);
        return {};
    }
    app_log_read_t r = read_fd(fd);
    ::unlink(p.c_str());
    ::close(fd);
    return {true, r.ok ? std::move(r.bytes) : std::string()};
}

bool replace_file(std::string_view path, std::string_view bytes) {
    std::string target = zstr(path);
    std::string temporary = target + ".new";
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = write_all(fd, bytes) && ::fdatasync(fd) == 0;
    ::close(fd);
    if (!ok || ::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool stderr_is_console() {
    return ::isatty(STDERR_FILENO) == 1;
}

namespace {
int first_stderr = -1;  // the standard error the process started with, once another took its place
}  // namespace

void send_stderr_to(int fd) {
    if (first_stderr < 0) first_stderr = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    ::dup2(fd, STDERR_FILENO);
}

void write_first_stderr(std::string_view text) {
    write_all(first_stderr >= 0 ? first_stderr : STDERR_FILENO, text);
}

// ---- Fatal-signal handler ---------------------------------------------------------------------
//
// Runs on whichever thread faults. Only async-signal-safe calls: write(2), backtrace(3) (loaded
// once at install, so it does not allocate in the handler) and backtrace_symbols_fd(3), which
// names each frame's module and symbol; the start after the crash adds files and lines
// (crash_trace.h), work that has no place in a signal handler. The first
// faulting thread prints the trace; a later one waits 30 s so that the first ends the process and
// the traces never interleave. Then the default action ends the process with the signal.

namespace {

std::atomic<pid_t> crash_owner{0};
std::atomic<bool> trace_printed{false};
constexpr int FATAL_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP};
constexpr size_t ALT_STACK_SIZE = 64 * 1024;
char alt_stack[ALT_STACK_SIZE];

void raw_write(const char* s) {
    size_t n = std::strlen(s);
    while (n > 0) {
        ssize_t w = ::write(STDERR_FILENO, s, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        s += w;
        n -= static_cast<size_t>(w);
    }
}

void write_decimal(int v) {
    char buf[16];
    int i = sizeof buf;
    buf[--i] = 0;
    unsigned u = v < 0 ? 0u - static_cast<unsigned>(v) : static_cast<unsigned>(v);
    do {
        buf[--i] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u);
    if (v < 0) buf[--i] = '-';
    raw_write(buf + i);
}

const char* signal_cause(int sig) {
    switch (sig) {
        case SIGSEGV:
            return "Segmentation fault.";
        case SIGBUS:
            return "Bus error.";
        case SIGFPE:
            return "Arithmetic fault.";
        case SIGILL:
            return "Illegal instruction.";
        case SIGABRT:
            return "Abort.";
        case SIGTRAP:
            return "Breakpoint hit.";
    }
    return "Fatal signal.";
}

void pass_on(int sig) {
    // The default action ends the process with this signal (and a core dump where allowed).
    signal(sig, SIG_DFL);
    raise(sig);
}

// The instruction that faulted, from the signal's saved registers.
void* faulting_instruction(const void* context) {
    const ucontext_t* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    return reinterpret_cast<void*>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return reinterpret_cast<void*>(uc->uc_mcontext.pc);
#else
#error "Name this processor's instruction pointer for the crash trace."
#endif
}

void fatal_signal_handler(int sig, siginfo_t* info, void* context) {
    int saved_errno = errno;
    pid_t self = static_cast<pid_t>(::gettid());
    pid_t expected = 0;
    if (!crash_owner.compare_exchange_strong(expected, self)) {
        if (expected != self) {
            struct timespec wait = {30, 0};
            while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
            }
        }
        trace_printed.store(true);
        pass_on(sig);
        return;
    }
    trace_printed.store(true);
    raw_write("Stack trace:\n");
    // The trace starts at the faulting instruction: the handler's own frames and the signal
    // trampoline above it say nothing, and every frame after it is a return address.
    void* frames[64];
    int n = backtrace(frames, 64);
    int first = 0;
    void* at = context ? faulting_instruction(context) : nullptr;
    for (int i = 0; i < n && at; ++i) {
        if (frames[i] == at) {
            first = i;
            break;
        }
    }
    backtrace_symbols_fd(frames + first, n - first, STDERR_FILENO);
    raw_write("The program crashed: ");
    raw_write(signal_cause(sig));
    raw_write(" Got signal ");
    write_decimal(sig);
    if (info && (sig == SIGSEGV || sig == SIGBUS)) {
        raw_write(" at address 0x");
        char hex[2 * sizeof(void*) + 1];
        uintptr_t a = reinterpret_cast<uintptr_t>(info->si_addr);
        for (int i = static_cast<int>(sizeof hex) - 2; i >= 0; --i, a >>= 4) hex[i] = "0123456789abcdef"[a & 15];
        hex[sizeof hex - 1] = 0;
        raw_write(hex);
    }
    raw_write(".\n");
    errno = saved_errno;
    pass_on(sig);
}

}  // namespace

namespace {

// The calling thread's alternate signal stack, so that a stack overflow on any thread still gets
// its trace written. Given back when the thread ends.
struct thread_alt_stack_t {
    std::unique_ptr<char[]> memory;
    ~thread_alt_stack_t() {
        if (!memory) return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
    }
};

void use_alt_stack_on_this_thread() {
    thread_local thread_alt_stack_t own;
    if (own.memory) return;
    own.memory = std::make_unique<char[]>(ALT_STACK_SIZE);
    stack_t ss{};
    ss.ss_sp = own.memory.get();
    ss.ss_size = ALT_STACK_SIZE;
    sigaltstack(&ss, nullptr);
}

}  // namespace

void install_stack_traces() {
    // backtrace(3) loads its unwinder on first use, which allocates: do that now, not in a handler.
    void* warm[2];
    backtrace(warm, 2);

    stack_t ss{};
    ss.ss_sp = alt_stack;
    ss.ss_size = sizeof alt_stack;
    sigaltstack(&ss, nullptr);  // a stack overflow still gets its trace written
    base::set_thread_start_hook(use_alt_stack_on_this_thread);

    struct sigaction sa {};
    sa.sa_sigaction = fatal_signal_handler;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (int sig : FATAL_SIGNALS) sigaction(sig, &sa, nullptr);
}

}  // namespace vuzar::platform_log
