// The POSIX file system layer of the crash-safe files, the single-instance lock and the
// environment: open with O_EXCL, fsync, rename(2) with a flush of the folder, st_nlink,
// (st_dev, st_ino), flock and modes 0600/0700. Called by store.cpp and its neighbours.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <climits>

#include "app/store_platform.h"

#if !defined(__linux__) && !defined(__unix__) && !defined(__APPLE__)
#error "store_posix.cpp is the POSIX layer; add the platform's own file beside it"
#endif

namespace vornel {

static std::atomic<uint8_t> pending_fault{0};

void set_store_fault(store_fault_t fault) {
    pending_fault.store((uint8_t)fault);
}

bool p_take_store_fault(store_fault_t fault) {
    uint8_t expected = (uint8_t)fault;
    return fault != store_fault_t::NONE && pending_fault.compare_exchange_strong(expected, 0);
}

path_info_t p_path_info(const std::string& path) {
    path_info_t info;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return info;
    info.exists = true;
    info.directory = S_ISDIR(st.st_mode);
    info.read_only = (st.st_mode & S_IWUSR) == 0;
    info.mode = st.st_mode & 07777;
    return info;
}

path_info_t p_name_info(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return {};
    if (S_ISLNK(st.st_mode)) return {true, false, false, 0};
    return p_path_info(path);
}

bool p_is_dangling_link(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && stat(path.c_str(), &st) != 0 && errno == ENOENT;
}

int open_saved_file(const std::string& path, bool is_private) {
    mode_t mode = is_private ? 0600 : 0666;
    int fd;
    do fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    // The umask may only narrow the mode, but a narrower one (0400) would refuse the next save.
    if (fd >= 0 && is_private && fchmod(fd, 0600) != 0) {
        close(fd);
        unlink(path.c_str());
        return -1;
    }
    return fd;
}

bool write_all_file_bytes(int handle, std::string_view bytes) {
    if (p_take_store_fault(store_fault_t::WRITE)) return false;
    size_t done = 0;
    while (done < bytes.size()) {
        size_t piece = bytes.size() - done;
        if (piece > (size_t)INT_MAX) piece = INT_MAX;
        ssize_t n = write(handle, bytes.data() + done, piece);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += (size_t)n;
    }
    return true;
}

bool flush_file(int handle) {
    if (p_take_store_fault(store_fault_t::FLUSH)) return false;
    return fsync(handle) == 0;
}

void close_file(int handle) {
    if (handle >= 0) close(handle);
}

bool set_path_mode(const std::string& path, uint32_t mode) {
    return chmod(path.c_str(), (mode_t)mode) == 0;
}

bool clear_file_read_only(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    return chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR) == 0;
}

// The folder part of a path ("." when it has none).
static std::string folder_of(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

static void flush_folder(const std::string& path) {
    int fd = open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

bool move_file_durably(const std::string& from, const std::string& to) {
    if (p_take_store_fault(store_fault_t::PLACE)) return false;
    if (rename(from.c_str(), to.c_str()) != 0) return false;
    flush_folder(to);
    return true;
}

bool move_file_to_free_name(const std::string& from, const std::string& to) {
    // A hard link fails when the name is taken, so nothing is ever replaced; then the old
    // name goes. A file system without hard links falls back to a checked rename.
    if (link(from.c_str(), to.c_str()) == 0) {
        if (unlink(from.c_str()) != 0) {
            unlink(to.c_str());
            return false;
        }
        flush_folder(to);
        return true;
    }
    if (errno == EEXIST) return false;
    struct stat st;
    if (lstat(to.c_str(), &st) == 0) return false;
    if (rename(from.c_str(), to.c_str()) != 0) return false;
    flush_folder(to);
    return true;
}

void delete_file(const std::string& path) {
    unlink(path.c_str());
}

in_place_copy_t copy_saved_file_in_place(int source, const std::string& target) {
    in_place_copy_t result;
    if (lseek(source, 0, SEEK_SET) != 0) return result;
    int out = open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (out < 0) return result;
    result.touched = true;
    char buffer[65536];
    bool ok = true;
    for (;;) {
        ssize_t n = read(source, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0) break;
        if (!write_all_file_bytes(out, std::string_view(buffer, (size_t)n))) {
            ok = false;
            break;
        }
    }
    if (ok) ok = flush_file(out);
    close(out);
    result.ok = ok;
    return result;
}

bool saved_file_is_shared(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    return !S_ISDIR(st.st_mode) && st.st_nlink > 1;
}

bool make_private_directory(const std::string& path) {
    if (path.empty()) return false;
    for (size_t i = 1; i <= path.size(); i++) {
        if (i < path.size() && path[i] != '/') continue;
        std::string part = path.substr(0, i);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) break;
    }
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    // A folder made by an older version, or by hand, may let others list or read it.
    if ((st.st_mode & 077) != 0 && st.st_uid == geteuid()) chmod(path.c_str(), 0700);
    return true;
}

lock_outcome_t lock_file_for_life_platform(const std::string& path) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return lock_outcome_t::FAILED;
    int r;
    do r = flock(fd, LOCK_EX | LOCK_NB);
    while (r != 0 && errno == EINTR);
    if (r != 0) {
        bool held = errno == EWOULDBLOCK;
        close(fd);
        return held ? lock_outcome_t::TAKEN_BY_OTHER : lock_outcome_t::FAILED;
    }
    // The descriptor is never closed: the kernel releases the lock when the process ends.
    return lock_outcome_t::HELD;
}

file_identity_t file_identity(const std::string& path) {
    file_identity_t id;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return id;
    id.volume = (uint64_t)st.st_dev;
    id.file = (uint64_t)st.st_ino;
    id.ok = true;
    return id;
}

bool same_file(const std::string& a, const std::string& b) {
    if (a == b) return true;
    file_identity_t x = file_identity(a), y = file_identity(b);
    return x.ok && y.ok && x.volume == y.volume && x.file == y.file;
}

file_read_t read_whole_file(const std::string& path, int64_t limit) {
    file_read_t result;
    int fd;
    do fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        result.status =
            (errno == ENOENT || errno == ENOTDIR) ? file_read_status_t::MISSING : file_read_status_t::FAILED;
        return result;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(fd);
        return result;
    }
    result.size = (int64_t)st.st_size;
    if (result.size > limit) {
        close(fd);
        result.status = file_read_status_t::TOO_LARGE;
        return result;
    }
    result.bytes.resize((size_t)result.size);
    size_t done = 0;
    while (done < result.bytes.size()) {
        ssize_t n = read(fd, result.bytes.data() + done, result.bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Failed, or the file shrank while it was read: either way not the whole file.
            close(fd);
            result.bytes.clear();
            result.status = file_read_status_t::FAILED;
            return result;
        }
        done += (size_t)n;
    }
    close(fd);
    result.status = file_read_status_t::OK;
    return result;
}

std::string environment_value(const char* name) {
    const char* value = getenv(name);
    return value ? std::string(value) : std::string();
}

std::string current_account_id() {
    return std::to_string((unsigned long)geteuid());
}

std::string read_short_text_file(const std::string& path, size_t limit) {
    file_read_t read = read_whole_file(path, (int64_t)limit + 1);
    if (read.status != file_read_status_t::OK) return {};
    std::string_view text = read.bytes;
    size_t end = text.find('\n');
    if (end != std::string_view::npos) text = text.substr(0, end);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    if (text.size() > limit) return {};
    return std::string(text);
}

}  // namespace vornel
