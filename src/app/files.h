// The data folder: where everything the user keeps lives, and the single-instance lock on it.
// Start-up calls take_settings_dir once; every module that keeps a file asks settings_dir.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/store.h"

namespace vornel {

// The data folder, asked again on every call: VORNEL_DIR when set and not empty; else
// "Vornel" under $XDG_DATA_HOME, or under ~/.local/share when that is not set; else empty
// (the run keeps nothing).
std::string settings_dir();

// Makes the data folder (0700) and takes "vornel.lock" in it for the life of the process.
// ok with no lock when there is no data folder; not ok with an empty error when another
// process holds the lock; not ok with the lock's error otherwise. Once locked, removes the
// crash-safe writer's temporaries left in the folder and its tabs and tables folders by runs
// that ended early, and counts them in stale_temporaries_removed.
store_status_t take_settings_dir();

extern int64_t stale_temporaries_removed;

// A name the crash-safe writer gives its temporaries: "<name>.<16 hex digits>.tmp".
bool p_is_saved_temporary(std::string_view name);
// Removes them from the folder, its "tabs" and its "tables"; gives how many.
int64_t remove_stale_temporaries(const std::string& dir);

// "<data folder>/logs"; empty when there is no data folder.
std::string log_directory();

}  // namespace vornel
