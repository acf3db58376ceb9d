// The program's run: start-up in order, the frame loop and the quit, or the refusal when another
// process holds the data folder. This is the one module that wires the panes into the app's seams
// (app/startup.h); nothing includes it but main and the start-up tests' child program.
// UI thread only.
#pragma once

#include <string_view>

namespace vornel {

// The whole run: start-up, the frame loop and the quit, or the refusal. Gives the exit code.
int run_vornel();

// The short commit id the program was built from.
std::string_view build_id();

// Makes the log folder (when the lock was taken) and starts the log with the app's identity.
void start_log(bool lock_taken);

// The message box of the refusal in a loop of its own, until it is answered or the window is
// closed; logs "Quit: %" with the message.
void refuse_to_start(std::string_view title, std::string_view message, std::string_view detail);

// The build half of a frame: the window, the command line, inside build_begin and build_end.
void build_frame();

}  // namespace vornel
