// The platform layer under the code pages: whether the system knows a code page number, and
// the conversion of bytes in it. Called by code_page.cpp only; code_page_iconv.cpp serves it.
//
// The layer knows only code pages whose bytes below 0x80 are ASCII, since the caller returns
// all-ASCII text unchanged and keeps ASCII bytes when a conversion can't be made.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "zevod/code_page.h"

namespace zevod {

// Whether `code_page` (not 0, not UTF-8) can be converted here.
bool open_converter(uint32_t code_page);
// The platform's own name of the code page (iconv's), or null when it knows none.
const char* code_page_converter_name(uint32_t code_page);

// Appends the UTF-8 text of `bytes` in the page's code page to `out`; a byte sequence that
// stands for no character in it gives one U+FFFD per byte. `exact` says whether the text written
// back in the code page is `bytes` again (false after any U+FFFD). false (with `out` as it was)
// when the system refuses the conversion.
bool convert_code_page(std::string& out, std::string_view bytes, const code_page_t& page, bool& exact);

}  // namespace zevod
