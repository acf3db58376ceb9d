// The file system calls under the crash-safe files, the lock and the environment. One
// implementation per platform (store_posix.cpp here); store.cpp holds the portable steps and
// every message. Handles are file descriptors; -1 is the invalid handle.
//
// Durability: a placed file is flushed before the rename and the folder is flushed after it,
// so the rename itself survives a power cut.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vornel {

struct path_info_t {
    bool exists = false;
    bool directory = false;
    bool read_only = false;  // the owner may not write it
    uint32_t mode = 0;       // the permission bits
};

path_info_t p_path_info(const std::string& path);

// The same for the name itself: a symbolic link is reported as what it is (not a folder, not
// read-only), never as the file it points to.
path_info_t p_name_info(const std::string& path);

// The name is a symbolic link whose target does not exist.
bool p_is_dangling_link(const std::string& path);

// Creates a new file for reading and writing, exclusively (fails when it exists, a link
// included). A private file gets mode 0600 whatever the umask; others get 0666 less the umask.
int open_saved_file(const std::string& path, bool is_private);

// Writes every byte in a loop; a failed call or one that writes nothing fails the whole write.
bool write_all_file_bytes(int handle, std::string_view bytes);
bool flush_file(int handle);
void close_file(int handle);
bool set_path_mode(const std::string& path, uint32_t mode);

// Gives the owner write permission back.
bool clear_file_read_only(const std::string& path);

// rename(2) over an existing file, then a flush of the target's folder.
bool move_file_durably(const std::string& from, const std::string& to);

// rename(2) that refuses to replace anything.
bool move_file_to_free_name(const std::string& from, const std::string& to);

void delete_file(const std::string& path);

struct in_place_copy_t {
    bool ok = false;
    bool touched = false;  // the target was truncated: its old contents are gone
};

// Copies the source handle's bytes from its beginning into the existing target, in place.
in_place_copy_t copy_saved_file_in_place(int source, const std::string& target);

// The file has more than one hard link (never true for a folder or a missing file).
bool saved_file_is_shared(const std::string& path);

// Makes the folder and its missing parents, each new one with mode 0700; ok when it exists.
// An existing folder of ours that others may enter or read is tightened to 0700.
bool make_private_directory(const std::string& path);

enum class lock_outcome_t : uint8_t { HELD, TAKEN_BY_OTHER, FAILED };

// Opens (creating when missing) and locks the file exclusively; the descriptor stays open and
// locked until the process ends.
lock_outcome_t lock_file_for_life_platform(const std::string& path);

struct file_identity_t {
    uint64_t volume = 0;
    uint64_t file = 0;
    bool ok = false;
};
file_identity_t file_identity(const std::string& path);
bool same_file(const std::string& a, const std::string& b);

enum class file_read_status_t : uint8_t { OK, MISSING, FAILED, TOO_LARGE };
struct file_read_t {
    file_read_status_t status = file_read_status_t::FAILED;
    int64_t size = 0;
    std::string bytes;
};

// Reads a whole file of at most `limit` bytes (a file of exactly `limit` bytes is read).
file_read_t read_whole_file(const std::string& path, int64_t limit);

// The variable's value; empty when unset or empty.
std::string environment_value(const char* name);

// The current user's numeric id as text.
std::string current_account_id();

// The first line of the file, at most `limit` bytes; empty when it cannot be read or is longer.
std::string read_short_text_file(const std::string& path, size_t limit);

// ---- Fault injection for tests --------------------------------------------------------------
// A test sets the step that fails next (once); nothing else ever sets it.
enum class store_fault_t : uint8_t { NONE, WRITE, FLUSH, PLACE };
void set_store_fault(store_fault_t fault);
bool p_take_store_fault(store_fault_t fault);

}  // namespace vornel
