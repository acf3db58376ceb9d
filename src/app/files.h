// The data folder: where everything the user keeps lives, and the single-instance lock on it.
// Start-up calls take_settings_dir once; every module that keeps a file asks settings_dir.
#pragma once

#include <string>

#include "app/store.h"

namespace vornel {

// The data folder, asked again on every call: VORNEL_DIR when set and not empty; else
// "Vornel" under $XDG_DATA_HOME, or under ~/.local/share when that is not set; else empty
// (the run keeps nothing).
std::string settings_dir();

// Makes the data folder (0700) and takes "vornel.lock" in it for the life of the process.
// ok with no lock when there is no data folder; not ok with an empty error when another
// process holds the lock; not ok with the lock's error otherwise.
store_status_t take_settings_dir();

// "<data folder>/logs"; empty when there is no data folder.
std::string log_directory();

}  // namespace vornel
