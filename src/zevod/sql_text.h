// SQL text: the one resumable lexer every part of the system uses to look inside SQL (the
// statement splitter, classifiers, formatter, DDL reader, the editor's highlighter and
// completion, session following), and the small ASCII case-insensitive text operations, name
// unquoting and word lists that go with it.
//
// Everything here is a pure function of its arguments and constant tables: callable from any
// thread, no globals. The lexer allocates nothing (sql_code_tokens excepted); texts that are
// made for a caller are returned by value.
#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/ascii.h"
#include "zevod/engine.h"

namespace zevod {

// ---------------------------------------------------------------------------------------------
// The lexer
// ---------------------------------------------------------------------------------------------

enum class sql_token_kind_t : uint8_t {
    SPACE = 0,
    COMMENT = 1,
    STRING = 2,
    NAME = 3,  // a quoted name
    NUMBER = 4,
    WORD = 5,  // keywords and bare names
    SEMICOLON = 6,
    PUNCTUATION = 7,
    DELIMITER = 8,  // a custom statement end; made only by the splitter
};

// The construct still open after the last token.
enum class sql_lex_open_t : uint8_t { NONE = 0, LINE_COMMENT = 1, BLOCK_COMMENT = 2, QUOTED = 3, DOLLAR_QUOTED = 4 };

// The lexer's resumable state: plain bytes, no pointers, all zero at the start of a text, so a
// copy is a complete checkpoint. `open` and `quote_kind` are its first two bytes, and the
// padding is spelled out so that two states compare byte for byte (the editor does).
struct sql_lex_state_t {
    sql_lex_open_t open;          // construct still open after the last token
    sql_token_kind_t quote_kind;  // STRING or NAME: kind of the open quoted token
    uint8_t close_byte;           // byte that closes the open quoted token
    bool backslash_escapes;       // a backslash escapes the next byte inside the open quoted token
    bool nested_comments;         // the open block comment counts nested openers
    bool cr_ends_line;            // a carriage return ends the open line comment
    uint8_t unused_a[2];
    int64_t depth;           // nesting depth of the open block comment
    uint8_t tag[32];         // the open dollar quote's tag, or its SHA-256 when longer than 32 bytes
    int64_t tag_length;      // the tag's length in bytes
    bool in_versioned_code;  // inside the code of a versioned comment ("/*!50001 ... */")
    uint8_t unused_b[7];
};
static_assert(sizeof(sql_lex_state_t) == 64, "the lexer state has no hidden padding");
static_assert(std::is_trivially_copyable_v<sql_lex_state_t>);

struct sql_token_t {
    sql_token_kind_t kind;
    int64_t end;  // the token is text[start, end); end > start
};

// Reads one token of `text` at `start` (< text.size(), else fatal) under `rules`, continuing a
// construct left open in `state` and updating it. With bound >= 0 a comment, quoted text or
// dollar-quoted text stops at min(length, max(bound, start + 1)) and stays open in `state`;
// spaces, words and numbers always run to their natural end. A negative bound: no bound.
sql_token_t read_sql_token(std::string_view text, int64_t start, const sql_rules_t& rules, sql_lex_state_t& state,
                           int64_t bound);

// Continues the construct open in `state` from `start`; gives the end of its bytes.
int64_t finish_sql_token(std::string_view text, int64_t start, sql_lex_state_t& state, int64_t bound);

// Keeps a dollar quote's tag in `state` (as its SHA-256 when longer than 32 bytes).
void remember_dollar_tag(sql_lex_state_t& state, std::string_view tag);

// Whether `candidate` (of the open tag's length) is the open dollar quote's tag.
bool is_dollar_tag(const sql_lex_state_t& state, std::string_view candidate);

// Whether the body of a versioned comment ("/*!NNNNN" or, with mariadb_form, "/*M!NNNNNN") is a
// comment for this session rather than code. `version` is 0 when the opener has no number.
bool p_versioned_skipped(const sql_rules_t& rules, bool mariadb_form, int32_t version);

// The code tokens of a whole text (no spaces, no comments): views into `text` and their kinds.
// The opener and closer of versioned code are comments and so are dropped; the code is kept.
struct sql_code_tokens_t {
    std::vector<std::string_view> texts;
    std::vector<sql_token_kind_t> kinds;
};
sql_code_tokens_t sql_code_tokens(std::string_view text, const sql_rules_t& rules);

// ---------------------------------------------------------------------------------------------
// The reading of a statement: its code tokens as the server takes them
// ---------------------------------------------------------------------------------------------

// One code token as the server reads it. A quoted name stands for the name it names: `text` is unquoted
// (a PostgreSQL U&"…" name with its UESCAPE clause is one word, its escapes read), so it is the same name
// as the bare word where the grammar takes a name, and never a keyword (`SELECT "DELETE"` deletes nothing).
// Versioned comments are honoured by the lexer: the code inside one is read, its opener and closer are not tokens.
struct sql_read_word_t {
    std::string_view text;    // a quoted name without its quotes and doubled closers; else as written
    std::string_view source;  // as written: a view into the read text
    sql_token_kind_t kind = sql_token_kind_t::WORD;
    bool variable = false;  // a variable's name: "@" or "#" right before it, where the rules have variables
};

// Move-only: `text` may view a name kept in `unquoted`, whose elements never move.
struct sql_reading_t {
    std::vector<sql_read_word_t> words;
    std::deque<std::string> unquoted;  // names whose doubled closing quotes or Unicode escapes were undone

    sql_reading_t() = default;
    sql_reading_t(sql_reading_t&&) = default;
    sql_reading_t& operator=(sql_reading_t&&) = default;
    sql_reading_t(const sql_reading_t&) = delete;
    sql_reading_t& operator=(const sql_reading_t&) = delete;
};

// The words of `text` under `rules`; at most `limit` of them when limit >= 0.
sql_reading_t read_sql_words(std::string_view text, const sql_rules_t& rules, int64_t limit = -1);

// The word is the keyword: a bare word, not a variable, equal to it ignoring ASCII case.
bool p_keyword(const sql_read_word_t& word, std::string_view keyword);
bool p_keyword_one_of(const sql_read_word_t& word, std::span<const std::string_view> keywords);

// The word names `name` (given as a bare name is folded): a bare word equal ignoring ASCII case,
// or a quoted name equal to it, exactly where the rules fold bare names and ignoring case
// elsewhere. Variables name nothing here.
bool p_names(const sql_read_word_t& word, std::string_view name, const sql_rules_t& rules);

// The two words read the same: a bare word and a quoted name as names (above), every other token
// by its text ignoring ASCII case, variables only as variables.
bool p_same_word(const sql_read_word_t& a, const sql_read_word_t& b, const sql_rules_t& rules);

// ---------------------------------------------------------------------------------------------
// Text operations (ASCII case folding only: every other byte compares exactly)
// ---------------------------------------------------------------------------------------------

using base::p_equal_ignore_case;        // same length, equal ignoring ASCII case
using base::p_starts_with_ignore_case;  // an empty prefix always matches

// Some entry of `words` equals `word` ignoring ASCII case; false for an empty list.
bool p_one_of_ignore_case(std::string_view word, std::span<const std::string_view> words);

// The first position p >= max(from, 0) where `needle` occurs ignoring ASCII case, or -1.
int64_t p_find_ignore_case(std::string_view text, std::string_view needle, int64_t from);

// The last position p <= before - 1 where `needle` occurs ignoring ASCII case (the match may
// run past `before`), or -1.
int64_t p_find_last_ignore_case(std::string_view text, std::string_view needle, int64_t before);

std::string uppercase(std::string_view text);
std::string lowercase_text(std::string_view text);

// Copies re-cased outside single-quoted strings and double-quoted names; only single quotes open
// strings, and with backslash_escapes a backslash inside one keeps the next byte in it.
std::string uppercase_unquoted(std::string_view text, bool backslash_escapes);
std::string lowercase_unquoted(std::string_view text, bool backslash_escapes);

// The name a token stands for: a NAME token loses its quotes and its doubled closing quotes;
// any other token is answered as it is.
std::string unquote_sql_name(std::string_view token, sql_token_kind_t kind);

// The name as the engine sees it: a bare WORD folds to lower case under folds_bare_names.
std::string read_sql_name(std::string_view token, sql_token_kind_t kind, const sql_rules_t& rules);

// The highlighter's word lists (the same for every engine).
bool p_is_sql_function(std::string_view word);
bool p_is_sql_keyword(std::string_view word);
bool p_is_sql_type(std::string_view word);

// The word is one of the engine's reserved words (a name that must be quoted).
bool is_reserved_word(engine_t engine, std::string_view word);

}  // namespace zevod
