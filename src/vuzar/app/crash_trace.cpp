// Source files and lines for crashed runs' stack traces; see crash_trace.h.
#include "vuzar/app/crash_trace.h"

#include <cxxabi.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>

#include "base/message.h"
#include "vuzar/app/app_log.h"
#include "vuzar/app/app_log_platform.h"
#include "vuzar/platform/run_program.h"

namespace vuzar {

namespace {

namespace os = platform_log;

bool hex_value(std::string_view text, uint64_t& value) {
    if (!text.starts_with("0x") || text.size() < 3 || text.size() > 18) return false;
    value = 0;
    for (char c : text.substr(2)) {
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0) return false;
        value = value * 16 + static_cast<uint64_t>(digit);
    }
    return true;
}

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        size_t nl = text.find('\n');
        lines.push_back(text.substr(0, nl));
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    }
    return lines;
}

// Lower-case hexadecimal without a prefix.
std::string hex(uint64_t value) {
    std::string digits;
    do {
        digits.insert(digits.begin(), "0123456789abcdef"[value & 15]);
        value >>= 4;
    } while (value != 0);
    return digits;
}

// A C++ symbol as the source names it ("_ZN5vuzar3runEv" is "vuzar::run()"), as addr2line -C
// writes the functions it finds; a name that is no mangled C++ name stays as it is.
std::string demangled(const std::string& symbol) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status),
                                                     &std::free);
    return status == 0 && name ? std::string(name.get()) : symbol;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.remove_suffix(1);
    return s;
}

}  // namespace

// Shapes, from the C library's backtrace_symbols_fd (a space before the bracket or none):
//   <module>(<symbol>+0x<offset>)[0x<address>]     <module>(<symbol>-0x<offset>)[0x<address>]
//   <module>(+0x<offset>)[0x<address>]              <module>()[0x<address>]    [0x<address>]
crash_frame_t crash_p_frame(std::string_view line) {
    crash_frame_t f;
    if (line.empty() || line.back() != ']') return f;
    size_t open = line.rfind('[');
    if (open == std::string_view::npos || !hex_value(line.substr(open + 1, line.size() - open - 2), f.address))
        return f;
    std::string_view head = line.substr(0, open);
    while (!head.empty() && head.back() == ' ') head.remove_suffix(1);
    if (head.empty()) {
        f.ok = true;
        return f;
    }
    size_t paren = head.rfind('(');
    if (paren == std::string_view::npos || head.back() != ')') {
        if (head.find('(') != std::string_view::npos || head.find(')') != std::string_view::npos) return f;
        f.module = std::string(head);
        f.ok = !head.empty();
        return f;
    }
    f.module = std::string(head.substr(0, paren));
    std::string_view inside = head.substr(paren + 1, head.size() - paren - 2);
    if (f.module.empty()) return f;
    if (inside.empty()) {
        f.ok = true;
        return f;
    }
    size_t sign = inside.find_last_of("+-");
    if (sign == std::string_view::npos) return f;
    uint64_t offset = 0;
    if (!hex_value(inside.substr(sign + 1), offset) || offset > uint64_t(INT64_MAX)) return f;
    f.symbol = std::string(inside.substr(0, sign));
    f.offset = inside[sign] == '-' ? -static_cast<int64_t>(offset) : static_cast<int64_t>(offset);
    f.has_offset = true;
    f.ok = true;
    return f;
}

namespace {

// Little-endian fields of an ELF file; false when they lie past the bytes.
bool le(std::string_view bytes, uint64_t at, size_t width, uint64_t& value) {
    if (at > bytes.size() || width > bytes.size() - at) return false;
    value = 0;
    for (size_t i = width; i-- > 0;) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return true;
}

constexpr std::string_view CRASH_BUILD_ID_PREFIX = "Build id ";
constexpr std::string_view RAW_FRAMES_LINE = "Frames as the crashed run wrote them:";

// One frame of a trace, with what is known of it.
struct trace_frame_t {
    size_t line = 0;  // in the log
    crash_frame_t frame;
    bool verified = false;  // its module is the build that crashed
    bool located = false;   // `at` is the place in its module; else the address in the process
    uint64_t at = 0;        // one byte earlier for return addresses
    crash_place_t place;
};

// The frame's line in the written form.
std::string frame_line(const trace_frame_t& t) {
    std::string name = t.place.function;
    if (name.empty()) name = demangled(t.frame.symbol);
    if (name.empty()) name = hex(t.at);
    if (t.place.file.empty()) return name;
    return base::message("%  %:%", name, t.place.file, t.place.line);
}

}  // namespace

std::string crash_p_build_id(std::string_view elf_head) {
    // ELF64, little-endian: the processors this program is built for.
    if (!elf_head.starts_with("\x7f"
                              "ELF") ||
        elf_head.size() < 64 || elf_head[4] != 2 || elf_head[5] != 1)
        return {};
    uint64_t phoff = 0, phentsize = 0, phnum = 0;
    if (!le(elf_head, 32, 8, phoff) || !le(elf_head, 54, 2, phentsize) || !le(elf_head, 56, 2, phnum)) return {};
    if (phentsize < 56) return {};
    for (uint64_t i = 0; i < phnum; ++i) {
        const uint64_t header = phoff + i * phentsize;
        uint64_t type = 0, offset = 0, size = 0;
        if (!le(elf_head, header, 4, type) || !le(elf_head, header + 8, 8, offset) ||
            !le(elf_head, header + 32, 8, size)) {
            return {};
        }
        if (type != 4) continue;  // PT_NOTE
        if (offset > elf_head.size() || size > elf_head.size() - offset) continue;
        std::string_view notes = elf_head.substr(offset, size);
        // Each note: name size, description size, type, then the name and the description, each
        // padded to four bytes.
        uint64_t at = 0;
        while (at + 12 <= notes.size()) {
            uint64_t name_size = 0, desc_size = 0, note_type = 0;
            le(notes, at, 4, name_size);
            le(notes, at + 4, 4, desc_size);
            le(notes, at + 8, 4, note_type);
            const uint64_t name_at = at + 12;
            const uint64_t desc_at = name_at + (name_size + 3) / 4 * 4;
            const uint64_t next = desc_at + (desc_size + 3) / 4 * 4;
            if (desc_at > notes.size() || next > notes.size() || desc_size > notes.size() - desc_at) break;
            if (note_type == 3 && notes.substr(name_at, name_size) == std::string_view("GNU\0", 4) && desc_size > 0) {
                std::string id;
                for (char c : notes.substr(desc_at, desc_size)) {
                    id += "0123456789abcdef"[static_cast<unsigned char>(c) >> 4];
                    id += "0123456789abcdef"[static_cast<unsigned char>(c) & 15];
                }
                return id;
            }
            at = next;
        }
    }
    return {};
}

std::string crash_logged_build_id(std::string_view log_text) {
    // A stamped line: "YYYY-MM-DD hh:mm:ss.mmm  Build id <hex>".
    constexpr size_t STAMP = 25;
    for (std::string_view line : split_lines(log_text)) {
        line = trimmed(line);
        if (line.size() <= STAMP || line[0] < '0' || line[0] > '9') continue;
        std::string_view message = line.substr(STAMP);
        if (!message.starts_with(CRASH_BUILD_ID_PREFIX)) continue;
        std::string_view id = message.substr(CRASH_BUILD_ID_PREFIX.size());
        if (id.empty() || id.find_first_not_of("0123456789abcdef") != std::string_view::npos) return {};
        return std::string(id);
    }
    return {};
}

std::string crash_program_build_id() {
    return crash_p_build_id(os::read_file_head("/proc/self/exe", CRASH_BUILD_ID_HEAD));
}

std::string crash_trace_with_lines(std::string_view log_text, const crash_tools_t& tools) {
    std::vector<std::string_view> lines = split_lines(log_text);
    const std::string logged = crash_logged_build_id(log_text);
    std::map<std::string, bool> verified;  // module: its file is the build that crashed
    std::map<std::string, std::map<std::string, uint64_t>> symbols;
    // What goes in place of a trace's frame lines [first, end).
    struct rewrite_t {
        size_t first = 0, end = 0;
        std::vector<std::string> lines;
    };
    std::vector<rewrite_t> rewrites;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (trimmed(lines[i]) != "Stack trace:") continue;
        std::vector<trace_frame_t> frames;
        for (size_t j = i + 1; j < lines.size(); ++j) {
            trace_frame_t t;
            t.line = j;
            t.frame = crash_p_frame(trimmed(lines[j]));
            if (!t.frame.ok) break;
            frames.push_back(std::move(t));
        }
        if (frames.empty()) continue;
        rewrite_t rewrite;
        rewrite.first = i + 1;
        rewrite.end = i + 1 + frames.size();
        bool any_verified = false;
        for (trace_frame_t& t : frames) {
            if (t.frame.module.empty()) continue;
            auto known = verified.find(t.frame.module);
            if (known == verified.end()) {
                bool same = !logged.empty() && tools.build_id && tools.build_id(t.frame.module) == logged;
                known = verified.emplace(t.frame.module, same).first;
            }
            t.verified = known->second;
            any_verified = any_verified || t.verified;
        }
        // No module is the build that crashed: nothing is looked up, but each frame is still
        // written from what its raw line says (its symbol, or its offset in its module), and
        // the reason follows the raw lines.
        std::string reason;
        if (!any_verified) {
            reason = logged.empty() ? std::string("No files and lines: the crashed run's log names no build id.")
                                    : base::message(
                                          "No files and lines: the frames' modules are not the build that crashed "
                                          "(build id %) any more.",
                                          logged);
        }
        // Where each frame lies in its module, when its line gives an offset from the module's base
        // or from a symbol the module lists; else only its address in the process is known (a line
        // without an offset says nothing of where its module was loaded).
        std::map<std::string, std::vector<size_t>> by_module;  // the verified frames to look up
        for (size_t n = 0; n < frames.size(); ++n) {
            trace_frame_t& t = frames[n];
            uint64_t base = 0;
            t.located = !t.frame.module.empty() && t.frame.has_offset;
            if (t.located && !t.frame.symbol.empty()) {
                t.located = t.verified;
                if (t.located) {
                    auto known = symbols.find(t.frame.module);
                    if (known == symbols.end()) {
                        std::map<std::string, uint64_t>& table = symbols[t.frame.module];
                        if (tools.symbols)
                            for (auto& [name, value] : tools.symbols(t.frame.module))
                                table.emplace(std::move(name), value);
                        known = symbols.find(t.frame.module);
                    }
                    auto symbol = known->second.find(t.frame.symbol);
                    t.located = symbol != known->second.end();
                    if (t.located) base = symbol->second;
                }
            }
            t.at = t.located ? base + static_cast<uint64_t>(t.frame.offset) : t.frame.address;
            if (n > 0 && t.at > 0) t.at -= 1;
            if (t.located && t.verified) by_module[t.frame.module].push_back(n);
        }
        for (const auto& [module, wanted] : by_module) {
            if (!tools.places) break;
            std::vector<uint64_t> addresses;
            for (size_t n : wanted) addresses.push_back(frames[n].at);
            std::vector<crash_place_t> places = tools.places(module, addresses);
            for (size_t k = 0; k < wanted.size() && k < places.size(); ++k)
                frames[wanted[k]].place = std::move(places[k]);
        }
        for (const trace_frame_t& t : frames) rewrite.lines.push_back(frame_line(t));
        rewrite.lines.emplace_back(RAW_FRAMES_LINE);
        for (size_t j = rewrite.first; j < rewrite.end; ++j) rewrite.lines.emplace_back(lines[j]);
        if (!reason.empty()) rewrite.lines.push_back(std::move(reason));
        i = rewrite.end - 1;
        rewrites.push_back(std::move(rewrite));
    }
    std::string out;
    out.reserve(log_text.size() + 256 * rewrites.size());
    size_t next = 0;  // the next rewrite
    for (size_t i = 0; i < lines.size(); ++i) {
        if (next < rewrites.size() && i == rewrites[next].first) {
            for (const std::string& line : rewrites[next].lines) {
                out += line;
                out += '\n';
            }
            i = rewrites[next].end - 1;
            ++next;
            if (i + 1 >= lines.size() && !log_text.ends_with('\n')) out.pop_back();
            continue;
        }
        out += lines[i];
        if (i + 1 < lines.size() || log_text.ends_with('\n')) out += '\n';
    }
    return out;
}

// "addr2line -f -C" answers two lines an address: the function ("??" when unknown) and
// "<file>:<line>" ("??:0" or "??:?" when unknown), perhaps followed by " (discriminator N)".
std::vector<crash_place_t> crash_p_places(std::string_view output) {
    std::vector<crash_place_t> places;
    std::vector<std::string_view> lines = split_lines(output);
    for (size_t i = 0; i + 1 < lines.size(); i += 2) {
        crash_place_t p;
        if (lines[i] != "??") p.function = std::string(lines[i]);
        std::string_view where = lines[i + 1];
        if (size_t d = where.find(" (discriminator"); d != std::string_view::npos) where = where.substr(0, d);
        size_t colon = where.rfind(':');
        if (colon != std::string_view::npos && where.substr(0, colon) != "??") {
            int64_t line = 0;
            bool digits = colon + 1 < where.size();
            for (char c : where.substr(colon + 1)) {
                const int digit = c - '0';
                // A number past what a line can be is no line (nor an overflow).
                if (c < '0' || c > '9' || line > (INT64_MAX - digit) / 10) {
                    digits = false;
                    break;
                }
                line = line * 10 + digit;
            }
            if (digits) {
                p.file = std::string(where.substr(0, colon));
                p.line = line;
            }
        }
        places.push_back(std::move(p));
    }
    return places;
}

// "nm -D --defined-only": "<hex value> <type> <name>" a line; names as dladdr finds them.
std::vector<std::pair<std::string, uint64_t>> crash_p_symbols(std::string_view output) {
    std::vector<std::pair<std::string, uint64_t>> symbols;
    for (std::string_view line : split_lines(output)) {
        size_t space = line.find(' ');
        if (space == std::string_view::npos || line.size() < space + 3 || line[space + 2] != ' ') continue;
        uint64_t value = 0;
        if (!hex_value(base::message("0x%", line.substr(0, space)), value)) continue;
        symbols.emplace_back(std::string(line.substr(space + 3)), value);
    }
    return symbols;
}

namespace {

// A tool's answer counts when it ran, exited with 0 and its output was read to the end.
bool answered(const program_run_t& run) {
    return run.started && run.exit_code == 0 && run.output_whole;
}

}  // namespace

crash_tools_t crash_system_tools(double seconds) {
    using clock = std::chrono::steady_clock;
    const clock::time_point until =
        clock::now() + std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(seconds));
    // What is left of the deadline for the next tool; nothing runs once it has passed.
    auto left = [until] { return std::chrono::duration<double>(until - clock::now()).count(); };
    crash_tools_t tools;
    tools.symbols = [left](const std::string& module) {
        const double time = left();
        if (time <= 0) return std::vector<std::pair<std::string, uint64_t>>{};
        program_run_t run = run_program({"nm", "-D", "--defined-only", module}, time);
        return answered(run) ? crash_p_symbols(run.output) : std::vector<std::pair<std::string, uint64_t>>{};
    };
    tools.places = [left](const std::string& module, const std::vector<uint64_t>& addresses) {
        const double time = left();
        if (time <= 0) return std::vector<crash_place_t>{};
        std::vector<std::string> argv = {"addr2line", "-f", "-C", "-e", module};
        for (uint64_t a : addresses) {
            std::string arg = "0x";
            arg += hex(a);
            argv.push_back(std::move(arg));
        }
        program_run_t run = run_program(argv, time);
        return answered(run) ? crash_p_places(run.output) : std::vector<crash_place_t>{};
    };
    tools.build_id = [](const std::string& module) {
        return crash_p_build_id(os::read_file_head(module, CRASH_BUILD_ID_HEAD));
    };
    return tools;
}

bool crash_trace_add_lines(const std::string& path) {
    app_log_read_t text = app_log_read(path);
    if (!text.ok) return false;
    std::string with_lines = crash_trace_with_lines(text.bytes, crash_system_tools());
    if (with_lines == text.bytes) return false;
    return os::replace_file(path, with_lines);
}

}  // namespace vuzar
