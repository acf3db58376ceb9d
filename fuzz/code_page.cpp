// Fuzz target for code-page conversion. For any bytes, in a code page picked by the first byte
// (UTF-8, single-byte, multi-byte, a combining one, unknown and none):
//   - decode_code_page gives valid UTF-8 and never reads or writes out of bounds;
//   - all-ASCII input and valid UTF-8 in the UTF-8 code page come back as the input itself;
//   - without a usable code page, ASCII bytes stay and every other byte is one U+FFFD.
#include "zevod/code_page.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/utf8.h"

using namespace zevod;

static void check(bool condition) {
    if (!condition) std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const uint32_t CODE_PAGES[] = {CODE_PAGE_UTF8, 1252, 1251, 932, 936, 949, 950, 54936, 1258, 12345, 0};
    if (size == 0) return 0;
    code_page_t page = open_code_page(CODE_PAGES[data[0] % (sizeof CODE_PAGES / sizeof CODE_PAGES[0])]);
    std::string_view bytes((const char*)data + 1, size - 1);

    std::string scratch;
    std::string_view out = decode_code_page(bytes, page, scratch);
    check(base::utf8_valid(out));

    bool ascii = true;
    size_t high = 0;
    for (char c : bytes) high += (uint8_t)c >= 0x80;
    ascii = high == 0;
    if (ascii || (page.code_page == CODE_PAGE_UTF8 && base::utf8_valid(bytes))) check(out.data() == bytes.data());
    if (!page.usable) check(out.size() == bytes.size() + 2 * high);
    return 0;
}
