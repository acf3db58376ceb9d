// Code pages: text columns that a server sends in a legacy character set (a MariaDB or MySQL
// collation, a SQL Server collation) turned into UTF-8. The engines map the collation to a
// Windows code page number, open it once per column and result set, show
// unconvertible_text_notice for the column when it is not usable, and pass every value through
// decode_code_page. What cannot be converted becomes U+FFFD; nothing is dropped or shown raw.
//
// Stateless for callers; any thread (the engines decode on their worker threads). The conversion
// itself lives in the platform layer (code_page_iconv.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zevod {

inline constexpr uint32_t CODE_PAGE_UTF8 = 65001;

// A code page opened for one column.
struct code_page_t {
    uint32_t code_page = 0;  // the Windows code page number; 0 when the engine knows none
    bool usable = false;     // this system can convert from it
};

// usable: false for 0, true for UTF-8, else whether the platform layer knows the number.
code_page_t open_code_page(uint32_t code_page);

// The UTF-8 text of `bytes`: `bytes` itself when nothing needs converting (all ASCII, or valid
// UTF-8 in the UTF-8 code page), else a view of `scratch`, which is overwritten. Never fails:
// what cannot be converted (a stray byte, a character the code page lacks, a code page the system
// can't convert) becomes U+FFFD, one for each byte it took. `lossy`, when given, is set when the
// text can't be had back as the bytes: a U+FFFD was made, or the text written back in the code
// page gives other bytes (a character the code page holds at two places, an accent joined to its
// letter), so that a cell of it is never sent back as if it were the stored value.
std::string_view decode_code_page(std::string_view bytes, const code_page_t& page, std::string& scratch,
                                  bool* lossy = nullptr);

// The notice an engine adds to a result, once per column, when the column's code page is not
// usable: "Column % is text in code page %, which this system can't convert: ...".
std::string unconvertible_text_notice(std::string_view column, uint32_t code_page);

}  // namespace zevod
