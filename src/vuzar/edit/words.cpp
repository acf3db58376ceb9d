// Word classes, word-wise navigation, paragraph bounds and paste for the text fields.
// UI thread only.
#include "vuzar/edit/words.h"

#include <string>

#include "base/utf8.h"
#include "vuzar/edit/wipe.h"

namespace vuzar {

// Punctuation ranges from U+00C0 up (below it everything that is not a letter, digit, low line,
// space or line break is punctuation). Spaces and joiners inside these ranges are tested first.
struct code_range_t {
    uint32_t first;
    uint32_t last;
};
static constexpr code_range_t PUNCTUATION_RANGES[] = {
    {0x00D7, 0x00D7}, {0x00F7, 0x00F7}, {0x060C, 0x060C}, {0x061B, 0x061B},   {0x061F, 0x061F},
    {0x066A, 0x066D}, {0x06D4, 0x06D4}, {0x0964, 0x0965}, {0x2000, 0x206F},   {0x20A0, 0x20CF},
    {0x2190, 0x2BFF}, {0x2E00, 0x2E7F}, {0x3000, 0x303F}, {0x1F000, 0x1FAFF},
};

static bool fullwidth_punctuation(uint32_t c) {
    if (c < 0xFF00 || c > 0xFF65) return false;
    bool digit = c >= 0xFF10 && c <= 0xFF19;
    bool letter = (c >= 0xFF21 && c <= 0xFF3A) || (c >= 0xFF41 && c <= 0xFF5A);
    return !(digit || letter || c == 0xFF3F);
}

edit_char_class_t edit_char_class(uint32_t c) {
    if (c == 0x0A || c == 0x0D) return EDIT_LINE_BREAK;
    if (c == 0x200C || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F)) return EDIT_JOINER;
    if (c == 0x09 || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200B) || c == 0x2028 ||
        c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000)
        return EDIT_SPACE;
    if (c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return EDIT_WORD;
    if (c < 0xC0) return EDIT_PUNCTUATION;
    for (const code_range_t& r : PUNCTUATION_RANGES)
        if (c >= r.first && c <= r.last) return EDIT_PUNCTUATION;
    if (fullwidth_punctuation(c)) return EDIT_PUNCTUATION;
    return EDIT_WORD;
}

uint32_t codepoint(std::string_view text, int64_t offset) {
    return decode_character(text, offset).code;
}

edit_char_class_t edit_p_class_at(std::string_view text, int64_t offset) {
    boxel_character_t c = decode_character(text, offset);
    if ((c.code == 0x27 || c.code == 0x2019) && offset > 0 && c.next < (int64_t)text.size()) {
        uint32_t before = codepoint(text, edit_p_previous_character(text, offset));
        uint32_t after = codepoint(text, c.next);
        if (edit_char_class(before) == EDIT_WORD && edit_char_class(after) == EDIT_WORD) return EDIT_WORD;
    }
    return edit_char_class(c.code);
}

edit_char_class_t edit_p_word_class(std::string_view text, int64_t offset) {
    edit_char_class_t c = edit_p_class_at(text, offset);
    while (c == EDIT_JOINER) {
        if (offset <= 0) return EDIT_WORD;
        offset = edit_p_previous_character(text, offset);
        c = edit_p_class_at(text, offset);
    }
    return c;
}

int64_t edit_p_skip_back(std::string_view text, int64_t offset, edit_char_class_t mask) {
    int64_t result = offset;
    while (result > 0) {
        int64_t q = edit_p_previous_character(text, result);
        while (q > 0 && edit_p_class_at(text, q) == EDIT_JOINER) q = edit_p_previous_character(text, q);
        edit_char_class_t c = edit_p_class_at(text, q);
        if (c == EDIT_JOINER) c = EDIT_WORD;  // a joiner at the very start
        if (!(c & mask)) break;
        result = q;
    }
    return result;
}

int64_t edit_p_skip_forward(std::string_view text, int64_t offset, edit_char_class_t mask) {
    int64_t count = (int64_t)text.size();
    if (offset >= count || !(edit_p_word_class(text, offset) & mask)) return offset;
    int64_t p = boxel_p_next_character(text, offset);
    while (p < count) {
        edit_char_class_t c = edit_p_class_at(text, p);
        if (!(c & mask) && c != EDIT_JOINER) break;
        p = boxel_p_next_character(text, p);
    }
    return p;
}

edit_bounds_t edit_p_word_bounds(std::string_view text, int64_t offset) {
    if (offset >= (int64_t)text.size()) return {offset, offset};
    edit_char_class_t c = edit_p_word_class(text, offset);
    if (c == EDIT_LINE_BREAK) return {offset, offset};
    return {edit_p_skip_back(text, offset, c), edit_p_skip_forward(text, offset, c)};
}

int64_t edit_p_previous_word(std::string_view text, int64_t offset) {
    int64_t p = edit_p_skip_back(text, offset, EDIT_SPACE | EDIT_PUNCTUATION);
    p = edit_p_skip_back(text, p, EDIT_WORD);
    return p == offset ? edit_p_previous_character(text, offset) : p;
}

int64_t edit_p_next_word(std::string_view text, int64_t offset) {
    int64_t p = edit_p_skip_forward(text, offset, EDIT_WORD);
    p = edit_p_skip_forward(text, p, EDIT_SPACE | EDIT_PUNCTUATION);
    return p == offset ? boxel_p_next_character(text, offset) : p;
}

int64_t edit_p_line_start(std::string_view text, int64_t offset) {
    if (offset <= 0) return 0;
    size_t nl = text.rfind('\n', (size_t)offset - 1);
    return nl == std::string_view::npos ? 0 : (int64_t)nl + 1;
}

int64_t edit_p_line_end(std::string_view text, int64_t offset) {
    size_t nl = text.find('\n', (size_t)std::max<int64_t>(offset, 0));
    return nl == std::string_view::npos ? (int64_t)text.size() : (int64_t)nl;
}

int64_t edit_p_line_at(const edit_t& edit, int64_t offset) {
    int64_t lo = 0, hi = (int64_t)edit.lines.size();
    while (hi - lo > 1) {
        int64_t mid = (lo + hi) / 2;
        if (edit.lines[(size_t)mid].start <= offset)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

void edit_paste(edit_t& edit, std::string_view text) {
    std::string clean;
    clean.reserve(text.size());
    int64_t count = (int64_t)text.size();
    for (int64_t i = 0; i < count;) {
        uint8_t b = (uint8_t)text[(size_t)i];
        if (b == '\r' && i + 1 < count && text[(size_t)i + 1] == '\n') {
            ++i;  // the pair counts as one line break
            continue;
        }
        if (b == '\r' || b == '\n') {
            clean += edit.multiline ? '\n' : ' ';
            ++i;
            continue;
        }
        if (b == '\t') {
            clean += edit.keeps_tab_characters ? '\t' : ' ';
            ++i;
            continue;
        }
        boxel_character_t c = decode_character(text, i);
        bool control = c.code < 0x20 || (c.code >= 0x7F && c.code <= 0x9F);
        if (!control) clean.append(text.substr((size_t)i, (size_t)(c.next - i)));  // malformed bytes as they are
        i = c.next;
    }
    if (!clean.empty()) edit_insert(edit, clean, edit_step_kind_t::OTHER);
    edit_wipe(clean);  // a pasted password or connection string
}

}  // namespace vuzar
