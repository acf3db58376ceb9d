// Code-page conversion to UTF-8 (see code_page.h): the ASCII and UTF-8 shortcuts, the fall-back
// that keeps ASCII and marks every other byte, and the notice. The conversion of the other code
// pages goes through the platform layer (code_page_platform.h).
#include "zevod/code_page.h"

#include <climits>

#include "base/message.h"
#include "base/utf8.h"
#include "zevod/code_page_platform.h"

namespace zevod {

namespace {

constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";  // U+FFFD

bool p_ascii(std::string_view bytes) {
    for (char c : bytes)
        if ((uint8_t)c >= 0x80) return false;
    return true;
}

// Strict UTF-8: each valid character is copied; where none starts, one U+FFFD for the byte.
void repair_utf8(std::string& out, std::string_view bytes) {
    for (size_t at = 0; at < bytes.size();) {
        base::utf8_decoded_t d = base::utf8_decode(bytes, at);
        if (d.valid)
            out.append(bytes.substr(at, d.size));
        else
            out.append(REPLACEMENT);
        at += d.size;
    }
}

}  // namespace

code_page_t open_code_page(uint32_t code_page) {
    code_page_t page;
    page.code_page = code_page;
    page.usable = code_page == CODE_PAGE_UTF8 || (code_page != 0 && open_converter(code_page));
    return page;
}

std::string_view decode_code_page(std::string_view bytes, const code_page_t& page, std::string& scratch, bool* lossy) {
    if (lossy) *lossy = false;
    if (p_ascii(bytes)) return bytes;
    scratch.clear();
    if (page.code_page == CODE_PAGE_UTF8) {
        if (base::utf8_valid(bytes)) return bytes;
        if (lossy) *lossy = true;
        repair_utf8(scratch, bytes);
        return scratch;
    }
    bool exact = false;
    if (page.usable && bytes.size() <= INT_MAX && convert_code_page(scratch, bytes, page, exact)) {
        if (lossy) *lossy = !exact;
        return scratch;
    }
    if (lossy) *lossy = true;
    scratch.clear();
    for (char c : bytes) {
        if ((uint8_t)c < 0x80)
            scratch += c;
        else
            scratch.append(REPLACEMENT);
    }
    return scratch;
}

std::string unconvertible_text_notice(std::string_view column, uint32_t code_page) {
    std::string what = code_page != 0 ? base::message("code page %, which this system can't convert", code_page)
                                      : std::string("a character set this system can't convert");
    return base::message("Column % is text in %: its characters past ASCII show as %", column, what, REPLACEMENT);
}

}  // namespace zevod
