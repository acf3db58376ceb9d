// Source files and lines for crashed runs' stack traces; see crash_trace.h.
#include "vuzar/app/crash_trace.h"

#include <cstdint>
#include <map>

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
    f.ok = true;
    return f;
}

std::string crash_trace_with_lines(std::string_view log_text, const crash_tools_t& tools) {
    std::vector<std::string_view> lines = split_lines(log_text);
    struct wanted_t {
        size_t line;
        uint64_t at;  // the address in its module
    };
    std::map<std::string, std::vector<wanted_t>> by_module;
    std::map<std::string, std::map<std::string, uint64_t>> symbols;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (trimmed(lines[i]) != "Stack trace:") continue;
        for (size_t j = i + 1, n = 0; j < lines.size(); ++j, ++n) {
            crash_frame_t f = crash_p_frame(trimmed(lines[j]));
            if (!f.ok) break;
            if (f.module.empty()) continue;
            uint64_t base = 0;
            if (!f.symbol.empty()) {
                auto known = symbols.find(f.module);
                if (known == symbols.end()) {
                    std::map<std::string, uint64_t>& table = symbols[f.module];
                    if (tools.symbols)
                        for (auto& [name, value] : tools.symbols(f.module)) table.emplace(std::move(name), value);
                    known = symbols.find(f.module);
                }
                auto symbol = known->second.find(f.symbol);
                if (symbol == known->second.end()) continue;
                base = symbol->second;
            }
            uint64_t at = base + static_cast<uint64_t>(f.offset);
            if (n > 0 && at > 0) at -= 1;
            by_module[f.module].push_back({j, at});
        }
    }
    std::vector<std::string> replaced(lines.size());
    std::vector<bool> changed(lines.size(), false);
    for (const auto& [module, wanted] : by_module) {
        if (!tools.places) break;
        std::vector<uint64_t> addresses;
        for (const wanted_t& w : wanted) addresses.push_back(w.at);
        std::vector<crash_place_t> places = tools.places(module, addresses);
        for (size_t k = 0; k < wanted.size() && k < places.size(); ++k) {
            const crash_place_t& p = places[k];
            if (p.file.empty()) continue;
            // Without a function name: the symbol the line named, else the offset in the module.
            std::string name = p.function;
            if (name.empty()) name = crash_p_frame(trimmed(lines[wanted[k].line])).symbol;
            if (name.empty()) name = hex(wanted[k].at);
            replaced[wanted[k].line] = base::message("%  %:%", name, p.file, p.line);
            changed[wanted[k].line] = true;
        }
    }
    std::string out;
    out.reserve(log_text.size() + 64 * by_module.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        if (changed[i]) {
            out += replaced[i];
        } else {
            out += lines[i];
        }
        if (i + 1 < lines.size() || log_text.ends_with('\n')) out += '\n';
    }
    return out;
}

namespace {

// "addr2line -f -C" answers two lines an address: the function ("??" when unknown) and
// "<file>:<line>" ("??:0" or "??:?" when unknown), perhaps followed by " (discriminator N)".
std::vector<crash_place_t> read_places(std::string_view output) {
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
                if (c < '0' || c > '9')
                    digits = false;
                else
                    line = line * 10 + (c - '0');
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
std::vector<std::pair<std::string, uint64_t>> read_symbols(std::string_view output) {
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

// A tool's answer counts when it ran, exited with 0 and its output was read to the end.
bool answered(const program_run_t& run) {
    return run.started && run.exit_code == 0 && run.output_whole;
}

}  // namespace

crash_tools_t crash_system_tools() {
    crash_tools_t tools;
    tools.symbols = [](const std::string& module) {
        program_run_t run = run_program({"nm", "-D", "--defined-only", module});
        return answered(run) ? read_symbols(run.output) : std::vector<std::pair<std::string, uint64_t>>{};
    };
    tools.places = [](const std::string& module, const std::vector<uint64_t>& addresses) {
        std::vector<std::string> argv = {"addr2line", "-f", "-C", "-e", module};
        for (uint64_t a : addresses) {
            std::string arg = "0x";
            arg += hex(a);
            argv.push_back(std::move(arg));
        }
        program_run_t run = run_program(argv);
        return answered(run) ? read_places(run.output) : std::vector<crash_place_t>{};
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
