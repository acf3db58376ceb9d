// The data folder and its lock. See files.h.
#include "app/files.h"

#include "app/store_platform.h"
#include "base/message.h"

namespace vornel {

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
    return lock_file_for_life(p_join_path(dir, "vornel.lock"));
}

std::string log_directory() {
    std::string dir = settings_dir();
    return dir.empty() ? std::string() : base::message("%/logs", dir);
}

}  // namespace vornel
