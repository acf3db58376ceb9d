// Source files and lines for the stack traces of crashed runs. The fatal-signal handler writes
// each frame as the C library prints it ("<module>(<symbol>+0x<offset>) [0x<address>]"), because
// looking up files and lines is no work for a signal handler: the start after the crash does it.
// It asks the system's nm where the frames' symbols lie in their modules and addr2line for each
// frame's function, file and line, and writes the crashed run's log again with one line a frame:
// the function, else the symbol (demangled), else the offset from its module's base in lower-case
// hexadecimal (the whole address when the line gives no offset or no module), then "  <file>:<line>"
// when the line is known. The frames as the handler wrote them stay below, under "Frames as the
// crashed run wrote them:".
//
// Lines are looked up only in a module that is still the build that crashed: its build id (the
// GNU build-id note) must be the one the crashed run's log names ("Build id <hex>", written at
// the log's start). A program updated or rebuilt since would name other code; then no tool is
// asked, each frame is written from its raw line alone (its symbol, else its offset or address),
// and one line after the raw frames says why. The tools run under a deadline, since this happens
// before the window opens.
//
// app_log_start calls crash_trace_add_lines on the last run's log when that shows a crash.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vuzar {

// One frame line of the handler's trace, as the C library writes it.
struct crash_frame_t {
    bool ok = false;          // the line has the frame shape
    std::string module;       // the file the address lies in; empty when unknown
    std::string symbol;       // the dynamic symbol the offset counts from; empty: the module's base
    int64_t offset = 0;       // from the symbol, or from the module's load address
    bool has_offset = false;  // the line gives `offset`: "<module>[0x..]" and "<module>()[0x..]" don't
    uint64_t address = 0;     // the address in the process
};
crash_frame_t crash_p_frame(std::string_view line);

// Where a frame's code comes from, as the symbol tools answer.
struct crash_place_t {
    std::string function;  // empty when unknown
    std::string file;      // empty when unknown
    int64_t line = 0;
};

// The tools, as seams: a module's dynamic symbols (name and address in the module), the places
// of addresses in a module, in the order asked (fewer or none when the tool failed), and the
// build id of the module's file as it is now (empty when unknown).
struct crash_tools_t {
    std::function<std::vector<std::pair<std::string, uint64_t>>(const std::string& module)> symbols;
    std::function<std::vector<crash_place_t>(const std::string& module, const std::vector<uint64_t>& addresses)> places;
    std::function<std::string(const std::string& module)> build_id;
};
// The readers of the tools' answers: "nm -D --defined-only" (a symbol a line; lines of another
// shape are passed over) and "addr2line -f -C" (two lines a place; a place whose line is no line
// number has no file).
std::vector<std::pair<std::string, uint64_t>> crash_p_symbols(std::string_view nm_output);
std::vector<crash_place_t> crash_p_places(std::string_view addr2line_output);
// How long the start-up may spend on the tools, all of them together.
inline constexpr double CRASH_TOOLS_SECONDS = 10;
// The system's nm and addr2line, each run within what is left of `seconds` from this call on,
// and the build ids of the module files.
crash_tools_t crash_system_tools(double seconds = CRASH_TOOLS_SECONDS);

// The GNU build id in the first bytes of an ELF file (the notes its program headers point at),
// lower-case hexadecimal; empty when none is there.
std::string crash_p_build_id(std::string_view elf_head);
// How many bytes of a file crash_p_build_id needs: the notes lie right after the headers.
inline constexpr size_t CRASH_BUILD_ID_HEAD = 64 * 1024;
// The build id a log names in its "Build id <hex>" line; empty when it names none.
std::string crash_logged_build_id(std::string_view log_text);
// The running program's own build id; empty when unknown.
std::string crash_program_build_id();

// The log text with the frame lines of every "Stack trace:" that came through standard error
// written as above, the raw frames kept below them; when no module of a trace is the build the
// log names, with no file or line and the reason after the raw frames. Lines before and after
// the traces stay as they are. Frames after a trace's first are return addresses: they are
// looked up (and their offsets or addresses written) one byte earlier, inside the call. Only
// frames of the modules that are the build that crashed are looked up; the others are written
// from what their raw line says.
std::string crash_trace_with_lines(std::string_view log_text, const crash_tools_t& tools);

// Rewrites the log file at `path` with its frames' places (the system's tools); false when it was
// left as it was.
bool crash_trace_add_lines(const std::string& path);

}  // namespace vuzar
