// The data folder and its lock. See files.h.
#include "app/files.h"

#include "app/cache.h"
#include "app/store.h"
#include "app/store_platform.h"
#include "app/workspace.h"
#include "base/message.h"

namespace vornel {

int64_t stale_temporaries_removed = 0;

bool p_is_saved_temporary(std::string_view name) {
    // "<name>.<16 hex digits>.tmp", as saved_file_temporary makes them.
    constexpr std::string_view SUFFIX = ".tmp";
    constexpr size_t DIGITS = 16;
    if (name.size() < 1 + 1 + DIGITS + SUFFIX.size() || !name.ends_with(SUFFIX)) return false;
    std::string_view digits = name.substr(name.size() - SUFFIX.size() - DIGITS, DIGITS);
    for (char c : digits)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return name[name.size() - SUFFIX.size() - DIGITS - 1] == '.';
}

int64_t remove_stale_temporaries(const std::string& dir) {
    int64_t removed = 0;
    for (const std::string& folder : {dir, p_join_path(dir, TABS_FOLDER), p_join_path(dir, TABLES_FOLDER)})
        for (const std::string& path : files_in(folder))
            if (p_is_saved_temporary(p_file_name(path))) {
                delete_file(path);
                removed++;
            }
    return removed;
}

std::string settings_dir() {
    std::string dir = environment_value("VORNEL_DIR");
    if (!dir.empty()) return dir;
    // The per-user application data folder of this platform.
    std::string data = environment_value("XDG_DATA_HOME");
    if (data.empty()) {
        std::string home = environment_value("HOME");
        if (home.empty()) return {};
        data = base::message("%/.local/share", home);
    }
    return base::message("%/%", data, "Vornel");
}

store_status_t take_settings_dir() {
    std::string dir = settings_dir();
    if (dir.empty()) return {true, {}};
    make_private_directory(dir);  // a failure shows in the lock's own error
    store_status_t locked = lock_file_for_life(p_join_path(dir, "vornel.lock"));
    // With the lock held no other run writes here, so every temporary of the crash-safe writer
    // is left over from a run that ended before it could remove its own.
    if (locked.ok) stale_temporaries_removed = remove_stale_temporaries(dir);
    return locked;
}

std::string log_directory() {
    std::string dir = settings_dir();
    return dir.empty() ? std::string() : base::message("%/logs", dir);
}

}  // namespace vornel
