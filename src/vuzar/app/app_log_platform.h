// The operating-system side of the log, the run marks and the crash handler; implemented by
// app_log_posix.cpp. Only app_log.cpp calls these.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "vuzar/app/app_log.h"

namespace vuzar::platform_log {

local_time_t local_time_now();
// "LINUX X64": the operating system and processor of the log header.
std::string system_name();

// The folder of the running program file, without a trailing slash; empty when unknown.
std::string program_folder();
bool make_folders(std::string_view folder);
bool file_exists(std::string_view path);
void delete_file(std::string_view path);
// Names of the plain files directly in the folder.
std::vector<std::string> list_files(std::string_view folder);
app_log_read_t read_file(std::string_view path);
// At most the first `most` bytes of the file; empty when it can't be read.
std::string read_file_head(std::string_view path, size_t most);
unsigned long process_id();

// Opens (creating or truncating) a log file for appending; -1 on failure. Replaces a log this
// process opened before.
int open_log(std::string_view path);
// One write of the whole text, then the file's data flushed to disk.
void write_line(int fd, std::string_view text);
void write_stderr(std::string_view text);

// Creates the mark file, locks it for the life of the run and writes the contents; on failure
// nothing is left on disk.
bool hold_mark(std::string_view path, std::string_view contents);
// Deletes and releases the held mark; false when the file could not be deleted.
bool release_mark();
// Reads and deletes a mark no living run holds.
run_mark_claim_t claim_mark(std::string_view path);

// Standard error: whether it is a terminal, and sending it into a file. The first send keeps a
// copy of the standard error the process started with, which write_first_stderr writes to.
bool stderr_is_console();
void send_stderr_to(int fd);
void write_first_stderr(std::string_view text);
// Installs the fatal-signal handlers that print a stack trace to standard error.
void install_stack_traces();

// Puts `bytes` in the file's place in one step (a written and flushed temporary, renamed).
bool replace_file(std::string_view path, std::string_view bytes);

}  // namespace vuzar::platform_log
