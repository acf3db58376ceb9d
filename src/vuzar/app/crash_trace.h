// Source files and lines for the stack traces of crashed runs. The fatal-signal handler writes
// each frame as the C library prints it ("<module>(<symbol>+0x<offset>) [0x<address>]"), because
// looking up files and lines is no work for a signal handler: the start after the crash does it.
// It asks the system's nm where the frames' symbols lie in their modules and addr2line for each
// frame's function, file and line, and writes the crashed run's log again with frame lines of the
// form "<function>  <file>:<line>". A frame nothing is known of keeps its line; without the tools
// or debug information the log stays as it was.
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
    bool ok = false;       // the line has the frame shape
    std::string module;    // the file the address lies in; empty when unknown
    std::string symbol;    // the dynamic symbol the offset counts from; empty: the module's base
    int64_t offset = 0;    // from the symbol, or from the module's load address
    uint64_t address = 0;  // the address in the process
};
crash_frame_t crash_p_frame(std::string_view line);

// Where a frame's code comes from, as the symbol tools answer.
struct crash_place_t {
    std::string function;  // empty when unknown
    std::string file;      // empty when unknown
    int64_t line = 0;
};

// The tools, as seams: a module's dynamic symbols (name and address in the module), and the
// places of addresses in a module, in the order asked (fewer or none when the tool failed).
struct crash_tools_t {
    std::function<std::vector<std::pair<std::string, uint64_t>>(const std::string& module)> symbols;
    std::function<std::vector<crash_place_t>(const std::string& module, const std::vector<uint64_t>& addresses)> places;
};
// The system's nm and addr2line.
crash_tools_t crash_system_tools();

// The log text with the frame lines of every "Stack trace:" that came through standard error
// given their places. Lines before and after the traces, and frames with no known file, stay as
// they are. Frames after a trace's first are return addresses: they are looked up one byte
// earlier, inside the call.
std::string crash_trace_with_lines(std::string_view log_text, const crash_tools_t& tools);

// Rewrites the log file at `path` with its frames' places; false when it was left as it was.
bool crash_trace_add_lines(const std::string& path);

}  // namespace vuzar
