// "%" messages: a bare % takes the next argument in order; % followed by a digit 1..9 takes
// that argument by number ("Connecting to %1 (%2 at %3%4)"); "%%" is a literal percent sign.
// Arguments are anything that converts to text: strings, views, characters and numbers.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

namespace base {

// One argument already turned into text.
struct message_arg_t {
    std::string text;
    message_arg_t(std::string_view v) : text(v) {}
    message_arg_t(const std::string& v) : text(v) {}
    message_arg_t(const char* v) : text(v ? v : "") {}
    message_arg_t(char c) : text(1, c) {}
    template <typename T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, char> && !std::is_same_v<T, bool>, int> = 0>
    message_arg_t(T v) : text(std::to_string(v)) {}
    message_arg_t(bool v) : text(v ? "true" : "false") {}
    message_arg_t(double v);
};

std::string format_message_list(std::string_view pattern, std::initializer_list<message_arg_t> args);

template <typename... A>
std::string message(std::string_view pattern, const A&... args) {
    return format_message_list(pattern, {message_arg_t(args)...});
}

}  // namespace base
