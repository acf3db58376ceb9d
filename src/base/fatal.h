// Fatal assertions: misuse of an internal interface is a programmer error, reported with an
// English sentence on standard error before the process aborts. Never a user message.
#pragma once

#include <string_view>

namespace base {

[[noreturn]] void fatal(std::string_view sentence);

// fatal_if(condition, sentence): the common guard form.
inline void fatal_if(bool condition, std::string_view sentence) {
    if (condition) fatal(sentence);
}

}  // namespace base
