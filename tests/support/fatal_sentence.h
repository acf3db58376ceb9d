// Death tests match a fatal sentence exactly: this turns it into a regular expression that
// matches only itself.
#pragma once

#include <string>
#include <string_view>

namespace test_support {

inline std::string literal(std::string_view sentence) {
    std::string out;
    for (char c : sentence) {
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

}  // namespace test_support
