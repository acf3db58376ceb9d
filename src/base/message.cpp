#include "base/message.h"
#include "base/sentence.h"

#include <cstdio>

namespace base {

message_arg_t::message_arg_t(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", v);
    text = buf;
}

// A placeholder that names a missing argument stays in the text as written, so a wrong
// message is visible rather than silently shortened.
std::string format_message_list(std::string_view pattern, std::initializer_list<message_arg_t> args) {
    std::string out;
    out.reserve(pattern.size() + 32);
    const message_arg_t* list = args.begin();
    size_t next = 0;
    for (size_t i = 0; i < pattern.size(); i++) {
        char c = pattern[i];
        if (c != '%') {
            out += c;
            continue;
        }
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            out += '%';
            i++;
        } else if (i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
            size_t n = (size_t)(pattern[i + 1] - '1');
            if (n < args.size())
                out += list[n].text;
            else
                out.append(pattern.substr(i, 2));
            i++;
        } else if (next < args.size()) {
            out += list[next++].text;
        } else {
            out += '%';
        }
    }
    return out;
}

std::string_view inner_sentence(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r' || text.back() == '\t'))
        text.remove_suffix(1);
    if (text.ends_with('.') && !text.ends_with("..")) text.remove_suffix(1);
    return text;
}

}  // namespace base
