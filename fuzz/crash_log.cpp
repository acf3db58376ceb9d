// Fuzz target for the readers of a crashed run's log and of the symbol tools' answers: a log
// written by any build, perhaps cut off mid-line, whose traces are given their files and lines
// from nm's and addr2line's answers. The first byte chooses which modules are the build the log
// names (bits 0-1: none, all, those with a name of odd length, all but their build id unknown)
// and which tools answer (bit 2: no nm, bit 3: no addr2line). The rest, split on 0x1E, is the
// log, nm's answer and addr2line's answer (the same for every module and every question).
// Checks: every line of the log stays, in its order; a log without a trace, or whose modules are
// none of them the build it names, asks the tools nothing; a log that showed a crash still shows
// one; each frame line read writes back as a line that reads the same.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "support/fuzzed_sets.h"
#include "vuzar/app/app_log.h"
#include "vuzar/app/crash_trace.h"

using namespace vuzar;

// Names the failed check's line before stopping, so a finding reads at once.
#define check(condition)   \
    ((condition) ? (void)0 \
                 : (std::fprintf(stderr, "check failed at line %d: %s\n", __LINE__, #condition), std::abort()))

namespace {

std::string hex(uint64_t value) {
    char digits[16];
    return std::string(digits, std::to_chars(digits, digits + sizeof digits, value, 16).ptr);
}

// A frame in the C library's own shape.
std::string frame_text(const crash_frame_t& f) {
    std::string line;
    if (!f.module.empty()) {
        line = f.module + "(" + f.symbol;
        if (f.has_offset)
            line += f.offset < 0 ? "-0x" + hex(uint64_t(-f.offset)) : "+0x" + hex(uint64_t(f.offset));
        line += ")";
    }
    return line + "[0x" + hex(f.address) + "]";
}

// The log's lines as the reader cuts them: on line feeds, with no empty line after the last.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines = split_fuzzed(text, '\n');
    if (lines.back().empty()) lines.pop_back();
    return lines;
}

bool is_lower_hex(std::string_view text) {
    return text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t choice = data[0];
    std::vector<std::string_view> parts = split_fuzzed(std::string_view((const char*)data + 1, size - 1), '\x1e');
    const std::string_view log = parts[0];
    const std::string_view nm = parts.size() > 1 ? parts[1] : std::string_view();
    const std::string_view addr2line = parts.size() > 2 ? parts[2] : std::string_view();

    const std::string logged = crash_logged_build_id(log);
    check(is_lower_hex(logged));

    const auto symbols = crash_p_symbols(nm);
    check(symbols.size() <= lines_of(nm).size());
    const std::vector<crash_place_t> places = crash_p_places(addr2line);
    check(places.size() == lines_of(addr2line).size() / 2);
    for (const crash_place_t& p : places) check(p.line >= 0);

    const int which = choice & 3;
    int asked = 0;
    crash_tools_t tools;
    if (!(choice & 4)) {
        tools.symbols = [&](const std::string&) {
            ++asked;
            return symbols;
        };
    }
    if (!(choice & 8)) {
        tools.places = [&](const std::string&, const std::vector<uint64_t>& addresses) {
            ++asked;
            check(!addresses.empty());
            return places;
        };
    }
    if (which != 3) {
        tools.build_id = [&](const std::string& module) {
            const bool same = which == 1 || (which == 2 && module.size() % 2 == 1);
            return same ? logged : logged + "0";
        };
    }
    const std::string out = crash_trace_with_lines(log, tools);

    // Every line of the log is still there, in its order.
    const std::vector<std::string_view> before = lines_of(log), after = lines_of(out);
    size_t next = 0;
    for (size_t i = 0; i < after.size() && next < before.size(); ++i)
        if (after[i] == before[next]) ++next;
    check(next == before.size());
    check(log.empty() ? out.empty() : out.ends_with('\n') == log.ends_with('\n'));
    bool trace = false;
    for (std::string_view line : before) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
        trace = trace || line == "Stack trace:";
    }
    if (!trace) check(out == log);
    if (logged.empty() || which == 0 || which == 3) check(asked == 0);
    if (app_log_shows_crash(log)) check(app_log_shows_crash(out));

    for (std::string_view line : before) {
        const crash_frame_t f = crash_p_frame(line);
        if (!f.ok) continue;
        check(!f.module.empty() || (f.symbol.empty() && !f.has_offset));
        check(f.has_offset || (f.symbol.empty() && f.offset == 0));
        const crash_frame_t again = crash_p_frame(frame_text(f));
        check(again.ok && again.module == f.module && again.symbol == f.symbol && again.offset == f.offset &&
              again.has_offset == f.has_offset && again.address == f.address);
    }
    return 0;
}
