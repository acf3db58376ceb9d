// The scanner that the lexing cache (cache.h) drives: a procedure that reads a prefix of the text
// it is shown, resuming from a fixed-size state of plain bytes, and reports coloured tokens and
// opaque marks. The cache knows nothing of what is scanned; the SQL editor plugs the statement
// splitter in, tests plug in small toy scanners.
//
// Every call goes through lighter_scan, which checks the scanner's side of the contract: a
// scanner that breaks it is a programmer error and ends the process with a fatal sentence.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace viveverezo {

// The colour class of a token, for whoever draws it.
// clang-format off
enum class code_role_t : uint8_t {
    BACKGROUND = 0, TEXT = 1,      KEYWORD = 2,   TYPE = 3,      FUNCTION = 4,
    STRING = 5,     NUMBER = 6,    COMMENT = 7,   PUNCTUATION = 8, CONSTANT = 9,
    ESCAPE = 10,    PREPROCESSOR = 11, ANNOTATION = 12, DECORATOR = 13, DOCSTRING = 14,
    DOC_COMMENT = 15, TEMPLATE_PARAM = 16, VARIABLE = 17, TAG = 18, ATTRIBUTE = 19,
};
// clang-format on

// One coloured token. Text between reported tokens has none.
struct lexer_token_t {
    int64_t start = 0;  // absolute offset (relative to the scanned view while a scanner reports it)
    int32_t count = 0;  // bytes, at least 1
    code_role_t role = code_role_t::TEXT;
    uint16_t tag = 0;  // the scanner's own class of the token
    bool operator==(const lexer_token_t&) const = default;
};

// One scanner mark; the cache orders marks by offset and compares them, nothing more.
struct lighter_mark_t {
    int64_t offset = 0;
    uint32_t tag = 0;
    int64_t value = 0;
    bool operator==(const lighter_mark_t&) const = default;
};

// Scans a prefix of `text` (never empty; it runs to the end of the whole text) from `state`
// (state_size bytes, updated in place) and returns its length. Tokens and marks arrive empty;
// their offsets are relative to the view's start.
using lighter_scan_t = int64_t (*)(std::string_view text, void* data, uint8_t* state,
                                   std::vector<lexer_token_t>& tokens, std::vector<lighter_mark_t>& marks);

struct lighter_scanner_t {
    lighter_scan_t scan = nullptr;
    void* data = nullptr;    // passed to scan unchanged
    int64_t state_size = 0;  // bytes of state saved at every chunk start and checkpoint
    uint64_t version = 0;    // bumped by the owner when what data describes changes
    bool operator==(const lighter_scanner_t&) const = default;
};

// Runs the scanner on `text` with `state` (exactly state_size bytes) and checks what it reports.
// An empty text returns 0 without calling it.
int64_t lighter_scan(const lighter_scanner_t& scanner, std::string_view text, std::vector<uint8_t>& state,
                     std::vector<lexer_token_t>& tokens, std::vector<lighter_mark_t>& marks);

}  // namespace viveverezo
