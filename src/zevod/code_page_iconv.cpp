// The code-page layer on iconv: Windows code page numbers mapped to the converter names of the
// C library, the conversion to UTF-8 with U+FFFD for bytes that stand for no character, and the
// check that the text written back in the code page gives the same bytes. Called by
// code_page.cpp (open_code_page, decode_code_page) on any thread.
//
// Each thread keeps a few open converters, keyed by code page number, so that a result's many
// values don't each pay for opening one; they are closed when the thread ends.
#include <errno.h>
#include <iconv.h>

#include <array>

#include "zevod/code_page_platform.h"

namespace zevod {

namespace {

// Code pages whose bytes below 0x80 are ASCII (checked by the tests for every row). Left out on
// purpose: EBCDIC pages, UTF-16 and UTF-32, 7-bit forms (UTF-7, ISO-2022, HZ), 864 (whose "%"
// is an Arabic percent sign here) and 1361 (whose backslash is a won sign here).
struct code_page_name_t {
    uint32_t code_page;
    const char* name;
};
constexpr code_page_name_t CODE_PAGE_NAMES[] = {
    // Windows code page number, the C library's converter name; four to a line
    {437, "IBM437"},        {737, "CP737"},        {775, "CP775"},          {850, "CP850"},
    {852, "CP852"},         {855, "CP855"},        {857, "CP857"},          {858, "CP858"},
    {860, "CP860"},         {861, "IBM861"},       {862, "CP862"},          {863, "CP863"},
    {865, "CP865"},         {866, "CP866"},        {869, "CP869"},          {874, "WINDOWS-874"},
    {932, "CP932"},         {936, "CP936"},        {949, "CP949"},          {950, "CP950"},
    {1250, "CP1250"},       {1251, "CP1251"},      {1252, "CP1252"},        {1253, "CP1253"},
    {1254, "CP1254"},       {1255, "CP1255"},      {1256, "CP1256"},        {1257, "CP1257"},
    {1258, "CP1258"},       {10000, "MACINTOSH"},  {10007, "MAC-CYRILLIC"}, {10029, "MAC-CENTRALEUROPE"},
    {10079, "MAC-IS"},      {20127, "US-ASCII"},   {20866, "KOI8-R"},       {20932, "EUC-JP"},
    {20936, "GB2312"},      {21866, "KOI8-U"},     {28591, "ISO-8859-1"},   {28592, "ISO-8859-2"},
    {28593, "ISO-8859-3"},  {28594, "ISO-8859-4"}, {28595, "ISO-8859-5"},   {28596, "ISO-8859-6"},
    {28597, "ISO-8859-7"},  {28598, "ISO-8859-8"}, {28599, "ISO-8859-9"},   {28603, "ISO-8859-13"},
    {28605, "ISO-8859-15"}, {38598, "ISO-8859-8"}, {51932, "EUC-JP"},       {51936, "EUC-CN"},
    {51949, "EUC-KR"},      {54936, "GB18030"},
};

const char* converter_name(uint32_t code_page) {
    for (const code_page_name_t& row : CODE_PAGE_NAMES)
        if (row.code_page == code_page) return row.name;
    return nullptr;
}

const iconv_t NO_CONVERTER = (iconv_t)-1;

// The calling thread's open converters; a code page the library refused is remembered too
// (handle NO_CONVERTER) so it is not asked again.
struct converter_cache_t {
    struct entry_t {
        uint32_t code_page = 0;  // 0: slot unused
        iconv_t handle = NO_CONVERTER;
        iconv_t back = NO_CONVERTER;  // UTF-8 to the code page, opened when first asked for
        bool back_tried = false;
    };
    std::array<entry_t, 4> entries;
    size_t next = 0;  // the slot to reuse next, round robin

    ~converter_cache_t() {
        for (entry_t& e : entries) close(e);
    }

    static void close(entry_t& e) {
        if (e.handle != NO_CONVERTER) iconv_close(e.handle);
        if (e.back != NO_CONVERTER) iconv_close(e.back);
        e = entry_t();
    }

    entry_t* find(uint32_t code_page) {
        for (entry_t& e : entries)
            if (e.code_page == code_page) return &e;
        const char* name = converter_name(code_page);
        if (!name) return nullptr;
        entry_t& slot = entries[next];
        next = (next + 1) % entries.size();
        close(slot);
        slot.code_page = code_page;
        slot.handle = iconv_open("UTF-8", name);
        return &slot;
    }

    // The converter from `code_page` to UTF-8, or NO_CONVERTER.
    iconv_t get(uint32_t code_page) {
        entry_t* e = find(code_page);
        return e ? e->handle : NO_CONVERTER;
    }

    // The converter from UTF-8 to `code_page`, or NO_CONVERTER.
    iconv_t get_back(uint32_t code_page) {
        entry_t* e = find(code_page);
        if (!e || e->handle == NO_CONVERTER) return NO_CONVERTER;
        if (!e->back_tried) {
            e->back_tried = true;
            e->back = iconv_open(converter_name(code_page), "UTF-8");
        }
        return e->back;
    }
};

thread_local converter_cache_t converters;

}  // namespace

const char* code_page_converter_name(uint32_t code_page) {
    return converter_name(code_page);
}

bool open_converter(uint32_t code_page) {
    return converters.get(code_page) != NO_CONVERTER;
}

namespace {

enum class run_t : uint8_t { CONVERTED, INVALID_INPUT, FAILED };

// The whole text in one call, then the converter's flush (some converters hold a base letter
// back to join it with a following accent). INVALID_INPUT at the first byte sequence that stands
// for no character, or that the end of the text cuts.
run_t convert_whole(iconv_t cd, std::string& out, std::string_view bytes) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // a fresh shift state for every value
    char* in = const_cast<char*>(bytes.data());     // iconv's interface; it does not write the input
    size_t in_left = bytes.size();
    size_t done = out.size();
    out.resize(done + bytes.size() * 2 + 16);  // grown on demand
    for (bool flushing = false;;) {
        char* to = out.data() + done;
        size_t to_left = out.size() - done;
        size_t rc = flushing ? iconv(cd, nullptr, nullptr, &to, &to_left) : iconv(cd, &in, &in_left, &to, &to_left);
        int error = rc == (size_t)-1 ? errno : 0;
        done = (size_t)(to - out.data());
        if (error == E2BIG) {
            out.resize(out.size() * 2);
        } else if (error == EILSEQ || error == EINVAL) {
            return run_t::INVALID_INPUT;
        } else if (error != 0) {
            return run_t::FAILED;
        } else if (!flushing) {
            flushing = true;
        } else {
            out.resize(done);
            return run_t::CONVERTED;
        }
    }
}

// One character at a time, for a text that holds invalid input: each character is fed with one
// more byte until it converts. A sequence that stands for no character becomes one U+FFFD for
// each byte it took, and a byte where no sequence starts one U+FFFD. Slower, but it does not
// depend on where the converter leaves its input pointer on an error (some converters step past
// the whole invalid sequence, others stop before it).
bool convert_each(iconv_t cd, std::string& out, std::string_view bytes) {
    constexpr size_t LONGEST = 4;  // the longest character of the known code pages, in bytes
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char buffer[256];
    auto run = [&](char** in, size_t* in_left) -> int {
        char* to = buffer;
        size_t to_left = sizeof buffer;
        size_t rc = iconv(cd, in, in_left, &to, &to_left);
        int error = rc == (size_t)-1 ? errno : 0;
        out.append(buffer, (size_t)(to - buffer));
        return error;
    };

    for (size_t at = 0; at < bytes.size();) {
        size_t took = 0;  // bytes of a character that converted
        size_t bad = 1;   // bytes to mark when none did
        for (size_t length = 1; length <= LONGEST && at + length <= bytes.size(); length++) {
            char* in = const_cast<char*>(bytes.data() + at);
            size_t in_left = length;
            int error = run(&in, &in_left);
            size_t consumed = (size_t)(in - (bytes.data() + at));
            if (error == 0) {
                took = length;
                break;
            }
            if (error == EINVAL && consumed == 0) continue;  // a character not yet complete
            if (error != EILSEQ && error != EINVAL) return false;
            bad = consumed > 0 ? consumed : 1;
            break;
        }
        if (took) {
            at += took;
            continue;
        }
        if (run(nullptr, nullptr) != 0) return false;  // what the converter held comes first
        for (size_t i = 0; i < bad; i++) out.append("\xEF\xBF\xBD");
        at += bad;
    }
    return run(nullptr, nullptr) == 0;
}

// Whether `text` written in the code page is `bytes` again. A text can read well and still not
// be its bytes: a character the code page holds at two places (the NEC and IBM rows of 932) is
// written back at one of them, and a letter the converter joined with a following accent (1258)
// is written back as the single character where the code page has one.
bool writes_back_as(iconv_t back, std::string_view text, std::string_view bytes) {
    iconv(back, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(text.data());  // iconv's interface; it does not write the input
    size_t in_left = text.size();
    size_t matched = 0;
    char buffer[256];
    for (bool flushing = false;;) {
        char* to = buffer;
        size_t to_left = sizeof buffer;
        size_t rc = flushing ? iconv(back, nullptr, nullptr, &to, &to_left) : iconv(back, &in, &in_left, &to, &to_left);
        int error = rc == (size_t)-1 ? errno : 0;
        const std::string_view made(buffer, (size_t)(to - buffer));
        if (bytes.substr(matched, made.size()) != made) return false;
        matched += made.size();
        if (error == E2BIG) continue;
        if (error != 0) return false;  // a character the code page has no bytes for
        if (flushing) return matched == bytes.size();
        flushing = true;
    }
}

}  // namespace

bool convert_code_page(std::string& out, std::string_view bytes, const code_page_t& page, bool& exact) {
    iconv_t cd = converters.get(page.code_page);
    if (cd == NO_CONVERTER) return false;
    size_t start = out.size();
    run_t whole = convert_whole(cd, out, bytes);
    if (whole == run_t::CONVERTED) {
        iconv_t back = converters.get_back(page.code_page);
        exact = back != NO_CONVERTER && writes_back_as(back, std::string_view(out).substr(start), bytes);
        return true;
    }
    out.resize(start);
    exact = false;  // a byte sequence became U+FFFD
    if (whole == run_t::INVALID_INPUT && convert_each(cd, out, bytes)) return true;
    out.resize(start);
    return false;
}

}  // namespace zevod
