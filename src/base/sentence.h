// Server sentences set inside the program's own.
#pragma once

#include <string_view>

namespace base {

// A server's sentence set inside one of ours ("…: %. Nothing was run."): its own closing full
// stop and trailing blanks dropped, so the two don't read "duplicated.. Nothing". An ellipsis stays.
std::string_view inner_sentence(std::string_view text);

}  // namespace base
