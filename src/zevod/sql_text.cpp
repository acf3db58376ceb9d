// The SQL lexer and the text operations around it (see sql_text.h for who calls what).
//
// Index:
//   1. Byte classes
//   2. Dollar tags and versioned comments
//   3. finish_sql_token: continuing an open comment, quoted token or dollar quote
//   4. read_sql_token: one token under an engine's rules
//   5. Text operations, names and word lists
#include "zevod/sql_text.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/ascii.h"
#include "base/fatal.h"
#include "base/utf8.h"
#include "zevod/crypto.h"
#include "zevod/sql_unicode.h"

namespace zevod {
namespace {

using enum sql_token_kind_t;
using enum sql_lex_open_t;

// =============================================================================================
// 1. Byte classes
// =============================================================================================

// Bit flags per byte. Every byte of 128 or more counts as a letter, so UTF-8 names lex as words.
enum : uint8_t {
    C_SPACE = 1,       // space, tab, line feed, carriage return (only these four)
    C_WORD_START = 2,  // letters, "_", bytes >= 128
    C_WORD = 4,        // a word runs over letters, digits, "_", "$", bytes >= 128
    C_NUMBER = 8,      // a number runs over letters, digits, "_", ".", bytes >= 128
    C_TAG = 16,        // a dollar tag runs over letters, digits, "_", bytes >= 128
    C_DIGIT = 32,
};

constexpr std::array<uint8_t, 256> make_classes() {
    std::array<uint8_t, 256> t{};
    for (int b = 0; b < 256; b++) {
        bool letter = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b >= 128;
        bool digit = b >= '0' && b <= '9';
        uint8_t c = 0;
        if (b == ' ' || b == '\t' || b == '\n' || b == '\r') c |= C_SPACE;
        if (letter || b == '_') c |= C_WORD_START;
        if (letter || digit || b == '_' || b == '$') c |= C_WORD;
        if (letter || digit || b == '_' || b == '.') c |= C_NUMBER;
        if (letter || digit || b == '_') c |= C_TAG;
        if (digit) c |= C_DIGIT;
        t[b] = c;
    }
    return t;
}
constexpr std::array<uint8_t, 256> CLASSES = make_classes();

inline bool is(uint8_t byte, uint8_t cls) {
    return (CLASSES[byte] & cls) != 0;
}

// The end of the run of bytes of class `cls` from `p`.
inline int64_t run_of(const uint8_t* s, int64_t p, int64_t n, uint8_t cls) {
    while (p < n && is(s[p], cls)) p++;
    return p;
}

}  // namespace

// =============================================================================================
// 2. Dollar tags and versioned comments
// =============================================================================================

void remember_dollar_tag(sql_lex_state_t& state, std::string_view tag) {
    state.tag_length = (int64_t)tag.size();
    std::memset(state.tag, 0, sizeof state.tag);
    if (tag.size() <= sizeof state.tag) {
        std::memcpy(state.tag, tag.data(), tag.size());
    } else {
        // A long tag is kept as its digest so that the state stays a fixed, copyable record.
        auto digest = sha256(tag);
        static_assert(sizeof digest == sizeof state.tag);
        std::memcpy(state.tag, digest.data(), digest.size());
    }
}

bool is_dollar_tag(const sql_lex_state_t& state, std::string_view candidate) {
    if ((int64_t)candidate.size() != state.tag_length) return false;
    if (candidate.size() <= sizeof state.tag) return std::memcmp(candidate.data(), state.tag, candidate.size()) == 0;
    auto digest = sha256(candidate);
    return std::memcmp(digest.data(), state.tag, digest.size()) == 0;
}

bool p_versioned_skipped(const sql_rules_t& rules, bool mariadb_form, int32_t version) {
    if (rules.versioned_server == 0) return false;  // version unknown: every body is code
    if (mariadb_form) return rules.versioned_m_skipped || rules.versioned_server < version;
    if (rules.versioned_others_from != 0 && rules.versioned_others_from <= version &&
        version <= rules.versioned_others_through)
        return true;  // another server's comment ("/*!50700" and up are MySQL's on MariaDB)
    return rules.versioned_server < version;
}

// The open block comment holds one level of comments: a versioned comment the server skips
// ("/*!99999 /* x */ SET ... */" is skipped whole). Kept in the state's first spare byte.
static bool p_nests_once(const sql_lex_state_t& state) {
    return state.unused_a[0] != 0;
}

// =============================================================================================
// 3. finish_sql_token
// =============================================================================================

// Pairs of bytes ("*/", "/*", doubled quotes, a backslash and its byte) are tested against the
// text's length, never the bound, so that a scan never stops between the two bytes of a pair
// and a bounded scan decides exactly as an unbounded one.
int64_t finish_sql_token(std::string_view text, int64_t start, sql_lex_state_t& state, int64_t bound) {
    const uint8_t* s = (const uint8_t*)text.data();
    const int64_t n = (int64_t)text.size();
    int64_t limit = n;
    if (bound >= 0 && std::max(bound, start + 1) < n) limit = std::max(bound, start + 1);
    int64_t p = start;

    switch (state.open) {
        case NONE:
            return start;

        case LINE_COMMENT: {
            // Ends before the line feed (or carriage return), which is lexed next as space.
            if (!state.cr_ends_line) {
                const void* lf = p < limit ? std::memchr(s + p, '\n', (size_t)(limit - p)) : nullptr;
                p = lf ? (const uint8_t*)lf - s : limit;
            } else {
                while (p < limit && s[p] != '\n' && s[p] != '\r') p++;
            }
            // Closed when the stop is at the line's end (even one that a bound reached first, so
            // that a resumed scan never makes an empty token) or at the end of the text.
            if (p >= n || s[p] == '\n' || (state.cr_ends_line && s[p] == '\r')) state.open = NONE;
            return p;
        }

        case BLOCK_COMMENT:
            while (p < limit) {
                uint8_t c = s[p];
                if (c == '*' && p + 1 < n && s[p + 1] == '/') {
                    p += 2;
                    if (--state.depth == 0) {
                        state.open = NONE;
                        return p;
                    }
                } else if (c == '/' && (state.nested_comments || (p_nests_once(state) && state.depth == 1)) &&
                           p + 1 < n && s[p + 1] == '*') {
                    p += 2;
                    state.depth++;
                } else {
                    p++;
                }
            }
            return p;

        case QUOTED: {
            const uint8_t close = state.close_byte;
            const bool escapes = state.backslash_escapes;
            while (p < limit) {
                uint8_t c = s[p];
                if (c == '\\' && escapes) {
                    p = std::min(p + 2, n);
                } else if (c == close) {
                    if (p + 1 < n && s[p + 1] == close) {
                        p += 2;  // a doubled closing byte stands for itself
                    } else {
                        state.open = NONE;
                        return p + 1;
                    }
                } else {
                    p++;
                }
            }
            return p;
        }

        case DOLLAR_QUOTED: {
            const int64_t t = state.tag_length;
            while (p < limit) {
                const void* dollar = std::memchr(s + p, '$', (size_t)(limit - p));
                if (!dollar) return limit;
                p = (const uint8_t*)dollar - s;
                if (p + t + 1 < n && s[p + t + 1] == '$' && is_dollar_tag(state, text.substr(p + 1, t))) {
                    state.open = NONE;
                    return p + t + 2;
                }
                p++;
            }
            return p;
        }
    }
    return p;
}

// =============================================================================================
// 4. read_sql_token
// =============================================================================================

namespace {

// Opens a quoted token whose scan starts at `from` (after its opener).
sql_token_t open_quoted(std::string_view text, int64_t from, sql_lex_state_t& state, int64_t bound,
                        sql_token_kind_t kind, uint8_t close, bool escapes) {
    state.open = QUOTED;
    state.quote_kind = kind;
    state.close_byte = close;
    state.backslash_escapes = escapes;
    return {kind, finish_sql_token(text, from, state, bound)};
}

// `from` is where the comment's body starts. A skipped versioned comment holds one level of
// comments: MariaDB and MySQL skip "/*!99999 /* x */ SET ... */" whole.
sql_token_t open_block_comment(std::string_view text, int64_t from, const sql_rules_t& rules, sql_lex_state_t& state,
                               int64_t bound, bool nests_once) {
    state.open = BLOCK_COMMENT;
    state.nested_comments = rules.nested_comments;
    state.unused_a[0] = nests_once ? 1 : 0;
    state.depth = 1;
    return {COMMENT, finish_sql_token(text, from, state, bound)};
}

}  // namespace

sql_token_t read_sql_token(std::string_view text, int64_t start, const sql_rules_t& rules, sql_lex_state_t& state,
                           int64_t bound) {
    const int64_t n = (int64_t)text.size();
    if (start < 0 || start >= n) base::fatal("The SQL lexer was asked for a token at or past the end of its text.");

    switch (state.open) {
        case LINE_COMMENT:
        case BLOCK_COMMENT:
            return {COMMENT, finish_sql_token(text, start, state, bound)};
        case DOLLAR_QUOTED:
            return {STRING, finish_sql_token(text, start, state, bound)};
        case QUOTED:
            return {state.quote_kind, finish_sql_token(text, start, state, bound)};
        case NONE:
            break;
    }

    const uint8_t* s = (const uint8_t*)text.data();
    const uint8_t c = s[start];
    const uint8_t next = start + 1 < n ? s[start + 1] : 0;
    const uint8_t cls = CLASSES[c];

    // Words and spaces come first here only for speed: no rule below starts with their bytes,
    // but for "E'" strings, which are tested before a word is taken.
    if (cls & C_SPACE) return {SPACE, run_of(s, start + 1, n, C_SPACE)};
    if ((cls & C_WORD_START) && !(rules.escape_strings && (c == 'E' || c == 'e') && next == '\''))
        return {WORD, run_of(s, start + 1, n, C_WORD)};
    if (cls & C_DIGIT) return {NUMBER, run_of(s, start + 1, n, C_NUMBER)};

    // Line comment: "--" (on some engines only before a control byte, a blank or the end) or "#".
    if (c == '-' && next == '-') {
        uint8_t after = start + 2 < n ? s[start + 2] : 0;
        if (!rules.dash_comment_needs_space || start + 2 >= n || after <= 32 || after == 127) {
            state.open = LINE_COMMENT;
            state.cr_ends_line = rules.cr_ends_line_comments;
            return {COMMENT, finish_sql_token(text, start, state, bound)};
        }
    }
    if (c == '#' && rules.hash_comments) {
        state.open = LINE_COMMENT;
        state.cr_ends_line = rules.cr_ends_line_comments;
        return {COMMENT, finish_sql_token(text, start, state, bound)};
    }

    if (c == '/' && next == '*') {
        // Versioned comment: "/*!" or "/*M!", then up to six digits; five or six make its version.
        if (rules.versioned_comments && start + 2 < n) {
            bool plain = s[start + 2] == '!';
            bool mariadb_form = !plain && start + 3 < n && s[start + 2] == 'M' && s[start + 3] == '!';
            if (plain || mariadb_form) {
                int64_t p = start + (plain ? 3 : 4);
                int64_t d = p;
                while (d < n && d - p < 6 && is(s[d], C_DIGIT)) d++;
                int32_t version = 0;
                if (d - p >= 5) {
                    for (int64_t i = p; i < d; i++) version = version * 10 + (s[i] - '0');
                    p = d;
                }
                if (!p_versioned_skipped(rules, mariadb_form, version)) {
                    state.in_versioned_code = true;
                    return {COMMENT, p};  // the opener; the body is lexed as code
                }
                return open_block_comment(text, p, rules, state, bound, true);
            }
        }
        return open_block_comment(text, start + 2, rules, state, bound, false);
    }

    if (state.in_versioned_code) {
        if (c == '*' && next == '/') {
            state.in_versioned_code = false;
            return {COMMENT, start + 2};
        }
        if (c == ';') return {PUNCTUATION, start + 1};  // never a statement end inside versioned code
    }

    switch (c) {
        case '\'':
            return open_quoted(text, start + 1, state, bound, STRING, '\'', rules.backslash_escapes);
        case 'E':
        case 'e':
            return open_quoted(text, start + 2, state, bound, STRING, '\'', true);  // E'...' (checked above)
        case '"':
            if (rules.double_quote_strings)
                return open_quoted(text, start + 1, state, bound, STRING, '"', rules.backslash_escapes);
            return open_quoted(text, start + 1, state, bound, NAME, '"', false);
        case '`':
            if (rules.backtick_names) return open_quoted(text, start + 1, state, bound, NAME, '`', false);
            break;
        case '[':
            if (rules.bracket_names) return open_quoted(text, start + 1, state, bound, NAME, ']', false);
            break;
        case '$':
            if (rules.dollar_quotes && start + 1 < n) {
                // "$$" or "$tag$"; a digit after "$" ("$1") or no closing "$" is no dollar quote.
                int64_t tag_end = -1;
                if (next == '$') {
                    tag_end = start + 1;
                } else if (is(next, C_WORD_START)) {
                    int64_t q = run_of(s, start + 2, n, C_TAG);
                    if (q < n && s[q] == '$') tag_end = q;
                }
                if (tag_end >= 0) {
                    state.open = DOLLAR_QUOTED;
                    remember_dollar_tag(state, text.substr(start + 1, tag_end - start - 1));
                    return {STRING, finish_sql_token(text, tag_end + 1, state, bound)};
                }
            }
            break;
        case ';':
            return {SEMICOLON, start + 1};
        default:
            break;
    }
    return {PUNCTUATION, start + 1};
}

sql_code_tokens_t sql_code_tokens(std::string_view text, const sql_rules_t& rules) {
    sql_code_tokens_t out;
    sql_lex_state_t state{};
    const int64_t n = (int64_t)text.size();
    for (int64_t p = 0; p < n;) {
        sql_token_t token = read_sql_token(text, p, rules, state, -1);
        if (token.kind != SPACE && token.kind != COMMENT) {
            out.texts.push_back(text.substr(p, token.end - p));
            out.kinds.push_back(token.kind);
        }
        p = token.end;
    }
    return out;
}

namespace {

// U&"…" names are PostgreSQL's, whose rules alone have E'…' strings.
bool p_unicode_names(const sql_rules_t& rules) {
    return rules.escape_strings;
}

// The escape character a UESCAPE clause's string names: 'c' or E'c' (E'\c' too); 0 for another
// string, which the server refuses.
char uescape_character(std::string_view string) {
    if (!string.empty() && (string[0] == 'E' || string[0] == 'e')) {
        string.remove_prefix(1);
        if (string.size() == 4 && string[1] == '\\') return string[2];
    }
    return string.size() == 3 && string[0] == '\'' && string[2] == '\'' && string[1] != '\'' ? string[1] : 0;
}

// A U&"…" name at `p` (the word "U" read there, ending at `end`) under rules with Unicode names:
// the name as the server reads it, its escapes undone, and `end` moved past its quotes and any
// UESCAPE clause. False, `end` unmoved, where no such name starts.
bool read_unicode_name(std::string_view text, int64_t p, int64_t& end, const sql_rules_t& rules, std::string& name) {
    const int64_t n = (int64_t)text.size();
    if (!p_unicode_names(rules) || end != p + 1 || (text[p] != 'U' && text[p] != 'u') || end + 1 >= n ||
        text[end] != '&' || text[end + 1] != '"')
        return false;
    sql_lex_state_t state{};
    const sql_token_t quoted = read_sql_token(text, end + 1, rules, state, -1);
    const std::string_view token = text.substr(end + 1, quoted.end - end - 1);
    if (quoted.kind != NAME || token.size() < 2 || token.back() != '"') return false;
    int64_t after = quoted.end;
    char escape = '\\';
    // "UESCAPE 'c'" may follow past spaces and comments.
    std::string_view code[2];
    int64_t at = after;
    for (int k = 0; k < 2 && at < n;) {
        const sql_token_t t = read_sql_token(text, at, rules, state, -1);
        if (t.kind != SPACE && t.kind != COMMENT) {
            if (t.kind != (k == 0 ? WORD : STRING)) break;
            code[k++] = text.substr(at, t.end - at);
        }
        at = t.end;
    }
    if (p_equal_ignore_case(code[0], "UESCAPE") && !code[1].empty()) {
        escape = uescape_character(code[1]);
        after = at;
    }
    std::optional<std::string> read =
        escape ? sql_unicode_escapes(unquote_sql_name(token, NAME), escape) : std::nullopt;
    // A spelling the server refuses names nothing: its body stands as written.
    name = read ? std::move(*read) : unquote_sql_name(token, NAME);
    end = after;
    return true;
}

}  // namespace

sql_reading_t read_sql_words(std::string_view text, const sql_rules_t& rules, int64_t limit) {
    sql_reading_t out;
    sql_lex_state_t state{};
    const int64_t n = (int64_t)text.size();
    for (int64_t p = 0; p < n && (limit < 0 || (int64_t)out.words.size() < limit);) {
        sql_token_t token = read_sql_token(text, p, rules, state, -1);
        if (token.kind != SPACE && token.kind != COMMENT) {
            sql_read_word_t word;
            word.source = word.text = text.substr(p, token.end - p);
            word.kind = token.kind;
            // A quoted name left open at the text's end keeps its opener: it names nothing.
            const char opener = word.source[0], closer = opener == '[' ? ']' : opener;
            std::string unicode;
            if (token.kind == WORD && read_unicode_name(text, p, token.end, rules, unicode)) {
                word.kind = NAME;
                word.source = text.substr(p, token.end - p);
                word.text = out.unquoted.emplace_back(std::move(unicode));
            } else if (token.kind == NAME && word.source.size() >= 2 && word.source.back() == closer) {
                const char close = word.source.back();
                word.text = word.source.substr(1, word.source.size() - 2);
                if (word.text.find(close) != std::string_view::npos)
                    word.text = out.unquoted.emplace_back(unquote_sql_name(word.source, NAME));
            }
            word.variable = (token.kind == WORD || token.kind == NAME) && rules.variable_names && p > 0 &&
                            (text[p - 1] == '@' || text[p - 1] == '#');
            out.words.push_back(word);
        }
        p = token.end;
    }
    return out;
}

bool p_keyword(const sql_read_word_t& word, std::string_view keyword) {
    return word.kind == WORD && !word.variable && p_equal_ignore_case(word.text, keyword);
}

bool p_keyword_one_of(const sql_read_word_t& word, std::span<const std::string_view> keywords) {
    return word.kind == WORD && !word.variable && p_one_of_ignore_case(word.text, keywords);
}

namespace {

// A quoted name is the bare word's name: its folded spelling where bare names fold.
bool quoted_names_bare(std::string_view quoted, std::string_view bare, const sql_rules_t& rules) {
    if (!rules.folds_bare_names) return p_equal_ignore_case(quoted, bare);
    if (quoted.size() != bare.size()) return false;
    for (size_t i = 0; i < quoted.size(); i++)
        if (quoted[i] != base::ascii_lower(bare[i])) return false;
    return true;
}

}  // namespace

bool p_names(const sql_read_word_t& word, std::string_view name, const sql_rules_t& rules) {
    if (word.variable) return false;
    if (word.kind == WORD) return p_equal_ignore_case(word.text, name);
    return word.kind == NAME && quoted_names_bare(word.text, name, rules);
}

bool p_same_word(const sql_read_word_t& a, const sql_read_word_t& b, const sql_rules_t& rules) {
    if (a.variable != b.variable) return false;
    const bool a_name = a.kind == WORD || a.kind == NAME, b_name = b.kind == WORD || b.kind == NAME;
    if (!a_name || !b_name) return a.kind == b.kind && p_equal_ignore_case(a.text, b.text);
    if (a.kind == WORD && b.kind == WORD) return p_equal_ignore_case(a.text, b.text);
    if (a.kind == NAME && b.kind == NAME)
        return rules.folds_bare_names ? a.text == b.text : p_equal_ignore_case(a.text, b.text);
    return a.kind == NAME ? quoted_names_bare(a.text, b.text, rules) : quoted_names_bare(b.text, a.text, rules);
}

// =============================================================================================
// 5. Text operations, names and word lists
// =============================================================================================

bool p_one_of_ignore_case(std::string_view word, std::span<const std::string_view> words) {
    for (std::string_view w : words)
        if (p_equal_ignore_case(w, word)) return true;
    return false;
}

int64_t p_find_ignore_case(std::string_view text, std::string_view needle, int64_t from) {
    int64_t p = std::max<int64_t>(from, 0);
    int64_t last = (int64_t)text.size() - (int64_t)needle.size();
    for (; p <= last; p++)
        if (p_equal_ignore_case(text.substr(p, needle.size()), needle)) return p;
    return -1;
}

int64_t p_find_last_ignore_case(std::string_view text, std::string_view needle, int64_t before) {
    int64_t p = std::min(before - 1, (int64_t)text.size() - (int64_t)needle.size());
    for (; p >= 0; p--)
        if (p_equal_ignore_case(text.substr(p, needle.size()), needle)) return p;
    return -1;
}

std::string uppercase(std::string_view text) {
    return base::ascii_upper_copy(text);
}
std::string lowercase_text(std::string_view text) {
    return base::ascii_lower_copy(text);
}

namespace {

// Re-cases bytes outside single-quoted strings and double-quoted names (a user type "Mood" is
// another type than mood); a doubled quote leaves and re-enters at once.
std::string recase_unquoted(std::string_view text, bool backslash_escapes, char (*recase)(char)) {
    std::string out(text);
    enum { OUTSIDE, INSIDE, ESCAPED, IN_NAME } at = OUTSIDE;
    for (char& c : out) {
        switch (at) {
            case OUTSIDE:
                if (c == '\'')
                    at = INSIDE;
                else if (c == '"')
                    at = IN_NAME;
                else
                    c = recase(c);
                break;
            case INSIDE:
                if (c == '\'')
                    at = OUTSIDE;
                else if (c == '\\' && backslash_escapes)
                    at = ESCAPED;
                break;
            case ESCAPED:
                at = INSIDE;
                break;
            case IN_NAME:
                if (c == '"') at = OUTSIDE;
                break;
        }
    }
    return out;
}

char upper_byte(char c) {
    return base::ascii_upper(c);
}
char lower_byte(char c) {
    return base::ascii_lower(c);
}

}  // namespace

std::string uppercase_unquoted(std::string_view text, bool backslash_escapes) {
    return recase_unquoted(text, backslash_escapes, upper_byte);
}

std::string lowercase_unquoted(std::string_view text, bool backslash_escapes) {
    return recase_unquoted(text, backslash_escapes, lower_byte);
}

std::string unquote_sql_name(std::string_view token, sql_token_kind_t kind) {
    if (kind != NAME || token.size() < 2) return std::string(token);
    const char close = token.back();
    std::string_view inner = token.substr(1, token.size() - 2);
    if (inner.find(close) == std::string_view::npos) return std::string(inner);
    std::string out;
    out.reserve(inner.size());
    for (size_t i = 0; i < inner.size(); i++) {
        out += inner[i];
        if (inner[i] == close && i + 1 < inner.size() && inner[i + 1] == close) i++;
    }
    return out;
}

namespace {

// The code point written at body[at] as `escape` then four hexadecimal digits, or `escape`, '+'
// and six; -1 when there is none. `at` moves past it.
int64_t unicode_escape(std::string_view body, char escape, size_t& at) {
    if (at >= body.size() || body[at] != escape) return -1;
    size_t p = at + 1;
    size_t digits = 4;
    if (p < body.size() && body[p] == '+') {
        digits = 6;
        p++;
    }
    if (p + digits > body.size()) return -1;
    int64_t code = 0;
    for (size_t k = 0; k < digits; k++) {
        int d = base::ascii_hex_value(body[p + k]);
        if (d < 0) return -1;
        code = code * 16 + d;
    }
    at = p + digits;
    return code;
}

}  // namespace

std::optional<std::string> sql_unicode_escapes(std::string_view body, char escape) {
    std::string out;
    for (size_t i = 0; i < body.size();) {
        if (body[i] != escape) {
            out += body[i++];
            continue;
        }
        if (i + 1 < body.size() && body[i + 1] == escape) {
            out += escape;
            i += 2;
            continue;
        }
        int64_t code = unicode_escape(body, escape, i);
        if (code >= 0xD800 && code <= 0xDBFF) {
            int64_t low = unicode_escape(body, escape, i);
            if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        if (code <= 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
        base::utf8_append(out, (uint32_t)code);
    }
    return out;
}

std::string read_sql_name(std::string_view token, sql_token_kind_t kind, const sql_rules_t& rules) {
    if (kind == WORD && rules.folds_bare_names) return lowercase_text(token);
    return unquote_sql_name(token, kind);
}

namespace {

// The highlighter's words, the same on every engine; the formatter upper-cases keywords and
// function names.
// clang-format off
constexpr std::string_view SQL_FUNCTION_NAMES[] = {
    "COUNT", "SUM", "AVG", "MIN", "MAX", "COALESCE", "LOWER", "UPPER", "LENGTH", "ROUND", "NOW", "SUBSTR",
    "SUBSTRING", "CAST", "CONCAT", "IFNULL", "NULLIF", "ABS", "DATE", "YEAR", "MONTH", "DAY", "TRIM", "REPLACE",
    "GROUP_CONCAT",
};
constexpr std::string_view SQL_KEYWORDS[] = {
    "SELECT", "FROM", "WHERE", "JOIN", "LEFT", "RIGHT", "INNER", "OUTER", "CROSS", "ON", "GROUP", "BY", "ORDER",
    "HAVING", "LIMIT", "OFFSET", "AS", "AND", "OR", "NOT", "NULL", "IS", "IN", "LIKE", "BETWEEN", "DISTINCT",
    "INSERT", "INTO", "VALUES", "UPDATE", "SET", "DELETE", "CREATE", "TABLE", "ALTER", "DROP", "ADD", "COLUMN",
    "PRIMARY", "KEY", "FOREIGN", "REFERENCES", "UNIQUE", "DEFAULT", "CASE", "WHEN", "THEN", "ELSE", "END",
    "ASC", "DESC", "UNION", "ALL", "EXISTS", "WITH", "MODIFY", "AUTO_INCREMENT", "TYPE", "INDEX", "VIEW",
    "TRUNCATE", "SHOW", "DESCRIBE", "EXPLAIN", "USE", "DATABASE", "IF", "CONSTRAINT", "CHECK", "TRANSACTION",
    "BEGIN", "COMMIT", "ROLLBACK", "RETURNING", "TOP",
};
constexpr std::string_view SQL_TYPE_NAMES[] = {
    "INT", "INTEGER", "VARCHAR", "TEXT", "DATETIME", "DECIMAL", "BOOLEAN", "BOOL", "BIGINT", "SMALLINT",
    "TINYINT", "FLOAT", "DOUBLE", "TIMESTAMP", "CHAR", "BLOB", "JSON", "SERIAL", "NUMERIC", "REAL", "TIME",
};
// clang-format on
static_assert(std::size(SQL_FUNCTION_NAMES) == 25);
static_assert(std::size(SQL_KEYWORDS) == 75);
static_assert(std::size(SQL_TYPE_NAMES) == 21);

}  // namespace

bool p_is_sql_function(std::string_view word) {
    return p_one_of_ignore_case(word, SQL_FUNCTION_NAMES);
}
bool p_is_sql_keyword(std::string_view word) {
    return p_one_of_ignore_case(word, SQL_KEYWORDS);
}
bool p_is_sql_type(std::string_view word) {
    return p_one_of_ignore_case(word, SQL_TYPE_NAMES);
}

bool is_reserved_word(engine_t engine, std::string_view word) {
    return p_one_of_ignore_case(word, ENGINES[engine].reserved_words);
}

}  // namespace zevod
