// SQL colours and the statement at the caret. The statement splitter of zevod is the editor's
// scanner in the generic lexing cache: every chunk it reads gives coloured tokens (the token's
// colour class in `tag`) and the splitter's statement marks, which the cache keeps for the whole
// text and from which the statement around the caret is cut.
//
// The drawing asks once a frame for the tokens of the stretches it shows; the main cache lexes
// within the editor's frame budget (lex_bytes_left, 512 KiB, shared with the statement at the
// caret and completion), and a stretch it has not reached yet is lexed on its own from the
// splitter's start state, so its colours are provisional for a few frames.
//
// UI thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "editor/module.h"
#include "viveverezo/scanner.h"
#include "zevod/sql_stream.h"

namespace vornel {

// Colour classes of SQL tokens, kept in the tag of each lexer token.
enum class token_kind_t : uint8_t {
    PLAIN = 0,  // never stored
    COMMENT = 1,
    STRING = 2,
    NUMBER = 3,
    KEYWORD = 4,
    FUNCTION = 5,
    TYPE = 6,
    TABLE = 7,
    PUNCT = 8,
};
inline constexpr int TOKEN_KIND_COUNT = 9;

// The cache's generic colour role of a kind; a kind outside the table is fatal.
viveverezo::code_role_t p_token_role(token_kind_t kind);

// The scanner procedure: PLAIN text is chunked a line (at most 64 KiB) at a time without
// tokens; SQL goes through read_sql_chunk. data is the editor's highlight_context.
int64_t scan_editor_chunk(std::string_view text, void* data, uint8_t* state,
                          std::vector<viveverezo::lexer_token_t>& tokens,
                          std::vector<viveverezo::lighter_mark_t>& marks);

// The editor's scanner, made afresh on every use: its version is the highlighting revision.
viveverezo::lighter_scanner_t editor_scanner(editor_t& editor);

// The colour class of one splitter token with its text.
token_kind_t p_sql_ink(zevod::sql_token_kind_t kind, std::string_view text, std::span<const std::string_view> tables);

// Appends a token unless its kind is PLAIN.
void add_ink_token(std::vector<viveverezo::lexer_token_t>& tokens, int64_t start, int64_t count, token_kind_t kind);

// Takes the host's language, rules and table names; a real change raises highlight_revision,
// which discards all lexing on the next call.
void highlight_editor(editor_t& editor, editor_language_t language, const zevod::sql_rules_t& rules,
                      std::span<const std::string_view> tables);

// A stretch [from, to) of text the drawing shows.
struct text_stretch_t {
    int64_t from = 0;
    int64_t to = 0;
};

// The coloured tokens of the shown stretches, in order and not overlapping, plus the end tokens
// when the last stretch reaches the text end. Spends lex_bytes_left; stretches the main cache did
// not reach come from stand-alone stretch caches and ask for another frame.
std::vector<viveverezo::lexer_token_t> editor_frame_tokens(editor_t& editor, std::span<const text_stretch_t> stretches);

// The coloured tokens that the splitter settles only at the end of the text (absolute starts).
struct editor_tokens_t {
    std::vector<viveverezo::lexer_token_t> tokens;
    bool done = true;
};
editor_tokens_t highlight_end_tokens(editor_t& editor);

// ---- The statement at the caret ------------------------------------------------------------

struct editor_statement_t {
    std::string_view text;  // a view of the editor's text, valid until it changes
    int64_t times = 0;      // the GO repeat count
    bool ready = true;      // false: the frame's lexing budget ran out; the previous answer
};
// for_run: the statement is about to run: no budget, and the repeat count must be known.
editor_statement_t editor_statement_at(std::string_view id, bool for_run);

struct statement_found_t {
    std::string_view statement;
    int64_t times = 0;
    bool ok = false;
    bool times_known = false;
};
statement_found_t statement_from_marks(editor_t& editor, bool for_run);

// The start of the last KEYWORD or PUNCT token starting within [from, at]; -1 when none.
struct code_point_t {
    int64_t offset = -1;
    bool ready = true;
};
code_point_t editor_code_point_before(std::string_view id, int64_t at, int64_t from);

}  // namespace vornel
