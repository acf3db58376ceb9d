// The streaming statement splitter: reads SQL text of any size chunk by chunk through the lexer
// of sql_text.h and reports the tokens it found and the statement marks (where statements start
// and end, tentative ends and how they were settled, GO batch ends). Everything needed to go on
// with the next chunk lives in `sql_stream_state_t`, a fixed record of plain bytes that the
// caller owns and may copy at any chunk boundary to resume from later (the editor's highlighter
// keeps one copy per checkpoint).
//
// The marks are turned into the units that get run (statements, GO batches with their repeat
// counts) and into the statement around an editor caret by the operations at the end of this
// header. `statement_makes` tells whether one statement defines a routine or a compound block.
//
// Callers: the editor (read_sql_chunk, read_sql_end, sql_statement_from_marks), the engines,
// worker, sessions, DDL reader and schema tab (split_sql, read_whole), the classifiers
// (statement_makes). Pure computation over caller-owned data: any thread, no globals.
//
// Files: sql_stream.cpp (chunks, places, carry-over), sql_stream_statements.cpp (statement ends,
// GO and DELIMITER lines, routine bodies), sql_stream_pieces.cpp (statements from marks),
// sql_stream_reader.h (the reader shared by those three).
#pragma once

#include <cstdint>
#include <string_view>
#include <type_traits>
#include <vector>

#include "zevod/engine.h"
#include "zevod/sql_text.h"

namespace zevod {

// ---------------------------------------------------------------------------------------------
// Words the splitter recognises
// ---------------------------------------------------------------------------------------------

// The 146 words that statement logic reads, NONE = 0. The text of each is its name in capitals.
// clang-format off
enum class sql_word_t : uint8_t {
    NONE = 0,
    BEGIN, END, IF, CASE, LOOP, WHILE, REPEAT, FOR, THEN, ELSE, DO, ROW, NOT, ATOMIC, HANDLER, CREATE,
    ALTER, OR, REPLACE, AGGREGATE, CONSTRAINT, DEFINER, FUNCTION, PROCEDURE, TRIGGER, EVENT, PROC, VIEW,
    CHARACTER, SET, RETURNS, CHARSET, COLLATE, LANGUAGE, FOLLOWS, PRECEDES, DETERMINISTIC, CONTAINS, SQL,
    NO, READS, MODIFIES, DATA, SECURITY, INVOKER, COMMENT, UNSIGNED, SIGNED, ZEROFILL, BINARY, ASCII,
    UNICODE, BYTE, PRECISION, VARYING, CHAR, VARCHAR, NATIONAL, IMMUTABLE, STABLE, VOLATILE, STRICT,
    LEAKPROOF, CALLED, ON, NULL_, INPUT, EXTERNAL, PARALLEL, SAFE, UNSAFE, RESTRICTED, COST, ROWS, SETOF,
    SELECT, INSERT, UPDATE, DELETE, CALL, RETURN, VALUES, WITH, TABLE, DROP, TRUNCATE, RENAME, DECLARE,
    SIGNAL, RESIGNAL, SHOW, LOCK, UNLOCK, GRANT, REVOKE, START, COMMIT, ROLLBACK, SAVEPOINT, RELEASE,
    PREPARE, EXECUTE, DEALLOCATE, FLUSH, ANALYZE, OPTIMIZE, REPAIR, LOAD, KILL, PURGE, RESET, EXPLAIN, XA,
    OPEN, CLOSE, FETCH, LEAVE, ITERATE, GET, WHERE, AND, BY, FROM, INTO, WHEN, AS, GO, TRAN, TRANSACTION,
    DISTRIBUTED, DIALOG, CONVERSATION, CATCH, DELIMITER, SESSION, LOCAL, STANDARD_CONFORMING_STRINGS, ALL,
    TO, DEFAULT, OFF, FALSE_, TRUE_, YES, TEMP, TEMPORARY,
};
// clang-format on
inline constexpr int SQL_WORD_COUNT = 147;  // NONE included
inline constexpr int SQLTEXT_WORD_MAX = 32;

// The word's text in capitals ("" for NONE).
std::string_view sql_word_name(sql_word_t word);

// The word `text` spells, ignoring ASCII case; NONE when it is none of the 146.
sql_word_t sql_word_of(std::string_view text);

// ---------------------------------------------------------------------------------------------
// Tokens and marks
// ---------------------------------------------------------------------------------------------

// One token found by the splitter (spaces are not reported). A token cut by a chunk's end or a
// place may come in pieces; read_whole joins them.
struct sql_stream_token_t {
    int64_t start = 0;  // byte offset
    int64_t count = 0;  // never 0
    sql_token_kind_t kind = sql_token_kind_t::SPACE;
    sql_word_t word = sql_word_t::NONE;  // a WORD of at most 32 bytes read whole in one chunk
};

enum class sql_mark_kind_t : uint8_t {
    START = 0,        // a statement begins at its first non-blank token (comments count)
    END = 1,          // a statement ends at offset; its text ends at offset - value
    MAYBE_END = 2,    // a tentative end, settled by ENDS, GOES_ON or BATCH_END
    MAYBE_START = 3,  // where the next statement begins if the MAYBE_END holds
    ENDS = 4,         // the pending MAYBE_END was an end
    GOES_ON = 5,      // the pending MAYBE_END was not an end
    BATCH_END = 6,    // a GO batch ends; value = its repeat count
};

struct sql_mark_t {
    int64_t offset = 0;
    int64_t value = 0;
    sql_mark_kind_t kind = sql_mark_kind_t::START;
    bool code = false;  // END, MAYBE_END: the statement holds code; BATCH_END: the batch does
};

// Where a chunk may be cut (a "place"): never before `least_bytes` into a chunk, content-defined
// (about one in `place_period` positions) up to `most_bytes`, at every allowed position beyond.
struct sql_stream_limits_t {
    int64_t least_bytes = 4096;
    int64_t most_bytes = 65536;
    int64_t place_period = 2048;
};
inline constexpr sql_stream_limits_t SQL_STREAM_LIMITS = {4096, 65536, 2048};

// ---------------------------------------------------------------------------------------------
// The resumable state
// ---------------------------------------------------------------------------------------------

// Bits of sql_stream_state_t::flags.
namespace sql_stream_flag {
inline constexpr uint32_t OPEN = 1u << 0;                 // the statement's first word, number or punctuation came
inline constexpr uint32_t HAS_CONTENT = 1u << 1;          // something but comments and semicolons came
inline constexpr uint32_t STARTED = 1u << 2;              // the START mark is placed
inline constexpr uint32_t MAYBE_STARTED = 1u << 3;        // a MAYBE_START mark is placed
inline constexpr uint32_t BATCH_STARTED = 1u << 4;        // a statement opened in this GO batch
inline constexpr uint32_t BATCH_HAS_CONTENT = 1u << 5;    // the GO batch holds content
inline constexpr uint32_t ROUTINE_BATCH = 1u << 6;        // the batch creates or alters a routine or view
inline constexpr uint32_t LINE_INKED = 1u << 7;           // the line holds a non-blank byte before the position
inline constexpr uint32_t ESCAPES_FLIPPED = 1u << 8;      // backslash escapes are the rules' opposite
inline constexpr uint32_t LEX_VERSIONED = 1u << 9;        // lexer: inside versioned-comment code
inline constexpr uint32_t LEX_QUOTE_ESCAPES = 1u << 10;   // lexer: the open quote takes backslash escapes
inline constexpr uint32_t LEX_NESTED = 1u << 11;          // lexer: the open block comment nests
inline constexpr uint32_t PARTIAL_VARIABLE = 1u << 12;    // the partial word is a variable name
inline constexpr uint32_t TAIL_VARIABLE = 1u << 13;       // the byte before the carried bytes was "@" or "#"
inline constexpr uint32_t GO_HAS_COUNT = 1u << 14;        // a GO line's count has begun
inline constexpr uint32_t IN_BODY = 1u << 15;             // a routine definition or compound statement
inline constexpr uint32_t COMPOUND = 1u << 16;            // a compound statement
inline constexpr uint32_t HEAD = 1u << 17;                // a routine head is still being read
inline constexpr uint32_t HAS_PARAMETERS = 1u << 18;      // the routine is a FUNCTION or PROCEDURE
inline constexpr uint32_t PARAMETERS_CLOSED = 1u << 19;   // the head's parameter list has closed
inline constexpr uint32_t BODY_IS_STATEMENT = 1u << 20;   // the body began with a statement word
inline constexpr uint32_t AT_STATEMENT_START = 1u << 21;  // the next body token begins a statement
inline constexpr uint32_t LABEL_MAY_FOLLOW = 1u << 22;    // a colon now makes the previous word a label
inline constexpr uint32_t OPERAND_DUE = 1u << 23;         // the last body token needs an operand
inline constexpr uint32_t WORD_AT_START = 1u << 24;       // the pending END or block word began a statement
inline constexpr uint32_t HANDLER_BLOCK = 1u << 25;       // the pending block word follows HANDLER ... FOR
inline constexpr uint32_t HEAD_IS_ALTER = 1u << 26;       // the statement began with ALTER
inline constexpr uint32_t HEAD_DEFINER = 1u << 27;        // a DEFINER clause was seen in the head
inline constexpr uint32_t HEAD_IS_CREATE = 1u << 28;      // the statement began with CREATE or ALTER
inline constexpr uint32_t CR_PENDING = 1u << 29;          // blanks read last ended with a CR
}  // namespace sql_stream_flag

// The periodic-run record at a chunk's end (runs of text repeating every 24 bytes or less).
struct sql_run_t {
    int16_t countdown = 0;  // bytes before the run lapses; 64 after each full 24-byte match
    uint16_t count = 0;     // bytes since the run began
    uint8_t seen = 0;       // bytes of the line seen so far, at most 24
    uint8_t match = 0;      // length of the stretch equal to the bytes 24 before, at most 24
};

enum class sql_line_state_t : uint8_t {
    NONE = 0,
    GO_WORD = 1,          // after a GO word that begins a line
    GO_COUNT = 2,         // reading the count's digits
    GO_REST = 3,          // only blanks and comments may follow
    GO_COMMENT = 4,       // inside a block comment on the GO line
    DELIMITER_WORD = 5,   // after a DELIMITER word that begins a line
    DELIMITER_REST = 6,   // the rest of an accepted DELIMITER line, ignored
    GO_LINE_COMMENT = 7,  // the "--" comment that ends an accepted GO line
};

// clang-format off
enum class sql_head_state_t : uint8_t { NONE = 0, AFTER_BEGIN = 1, AFTER_BEGIN_NOT = 2, AFTER_FIRST = 3, AFTER_LABEL = 4, IN_HEAD = 5 };
enum class sql_wait_state_t : uint8_t { NONE = 0, CALL_OR_BLOCK = 1, CALL_ARGUMENTS = 2, ATOMIC = 3, AFTER_END = 4, CHARACTER_SET = 5, TRIGGER_NAME = 6 };
enum class sql_block_kind_t : uint8_t { NONE = 0, BEGIN_BLOCK = 1, CASE_EXPRESSION = 2, IF = 3, CASE = 4, LOOP = 5, WHILE = 6, REPEAT = 7, FOR = 8, OVERFLOW = 9 };
// clang-format on

// Everything the splitter needs to go on with the next chunk. No pointers, no padding, all zero
// at a text's start; copy it bytewise. Callers treat it as opaque.
struct sql_stream_state_t {
    int64_t blanks;             // blank bytes since the statement's last non-blank byte (once STARTED)
    uint32_t flags;             // sql_stream_flag bits
    int32_t paren_depth;        // parenthesis depth (paren_semicolons rules, routine bodies)
    int32_t tsql_depth;         // BEGIN ... END and CASE ... END depth (GO-batch rules)
    int32_t block_overflow;     // routine-body blocks beyond the 32 that `blocks` holds
    uint32_t comment_depth;     // the lexer's block-comment depth when a chunk ends in a comment
    uint32_t go_comment_depth;  // block-comment depth inside a GO line
    uint32_t dollar_tag_count;  // length of an open dollar-quote tag (its digest is kept past 32)
    uint16_t go_count;          // a GO line's count so far
    uint16_t delimiter_match;   // the custom delimiter's match bits when a word is cut
    uint16_t queue[16];         // routine-head queue: bits 0-3 kind, bit 4 variable, 8-15 word or byte
    sql_run_t run;
    uint8_t lex_kind;         // open construct: 0 none, 1 line comment, 2 block comment, 3 quote, 4 dollar
    uint8_t quote_kind;       // the open quoted construct's token kind (STRING or NAME)
    uint8_t quote_close;      // the open quoted construct's closing byte
    uint8_t partial;          // a word (1) or number (2) was cut and continues
    uint8_t line_state;       // sql_line_state_t
    uint8_t delimiter_count;  // custom delimiter length 1..15; 0 = the semicolon ends statements
    uint8_t escape_state;     // standard_conforming_strings recogniser; 6 = done for this statement
    uint8_t escape_change;    // at the statement's end: 0 none, 1 the rules' own, 2 on, 3 off
    uint8_t semicolon_wait;   // 1 a GO-batch semicolon waits; 2 and BEGIN came after it
    uint8_t tsql_word;        // 1 BEGIN or 2 END was just seen (GO-batch rules)
    uint8_t tsql_head;        // CREATE [OR ALTER] / ALTER recogniser at a batch's start
    uint8_t head_state;       // sql_head_state_t
    uint8_t wait_state;       // sql_wait_state_t
    uint8_t wait_word;        // the block word waiting in CALL_OR_BLOCK or CALL_ARGUMENTS
    uint8_t skip_words;       // routine-head words still to skip
    uint8_t handler_state;    // 0 none, 1 after HANDLER, 2 after HANDLER ... FOR
    uint8_t block_count;      // block stack entries, 0..32
    uint8_t queue_count;      // queued head tokens, 0..16
    uint8_t carry_count;      // bytes in carry, 0..64
    uint8_t delimiter[15];    // the custom delimiter
    uint8_t dollar_tag[32];   // the open dollar-quote tag, or its SHA-256 when longer
    uint8_t blocks[16];       // block stack, 4 bits per entry, entry i in byte i/2 (low nibble even)
    uint8_t line_tail[24];    // the last 24 bytes before the chunk's end on the current line
    uint8_t carry[64];        // bytes the next chunk reads again in front of itself
};
static_assert(sizeof(sql_stream_state_t) <= 256, "the splitter state fits in 256 bytes");
static_assert(std::is_trivially_copyable_v<sql_stream_state_t>, "the splitter state is copied bytewise");
static_assert(std::has_unique_object_representations_v<sql_stream_state_t>, "the splitter state has no padding");

// ---------------------------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------------------------

struct sql_chunk_read_t {
    int64_t consumed = 0;  // bytes done: the next chunk begins this far past this one's start
    int64_t examined = 0;  // the furthest position whose byte influenced the outcome (>= consumed)
};

// Reads the chunk from its start, continuing from `state` and updating it; appends tokens and
// marks (either array may be null) with offsets relative to the chunk's start. Offsets are
// negative for bytes carried over from the previous chunk. One call reads at most to the end of
// the chunk's first line, or to a place inside a long line. An empty chunk returns {0, 0}.
sql_chunk_read_t read_sql_chunk(std::string_view chunk, const sql_rules_t& rules, sql_stream_state_t& state,
                                std::vector<sql_stream_token_t>* tokens, std::vector<sql_mark_t>* marks,
                                const sql_stream_limits_t& limits = SQL_STREAM_LIMITS);

// Called once after a text's last chunk: settles what is still open and adds the final marks.
// Offsets are relative to the text's end (zero or negative). `state` is left unchanged.
void read_sql_end(const sql_rules_t& rules, const sql_stream_state_t& state, std::vector<sql_stream_token_t>* tokens,
                  std::vector<sql_mark_t>* marks);

// Splits a whole text: offsets absolute; tokens cut by places are joined.
void read_whole(std::string_view text, const sql_rules_t& rules, std::vector<sql_stream_token_t>* tokens,
                std::vector<sql_mark_t>* marks);

// What one statement makes: 0 an ordinary statement, 1 a routine definition, 2 a compound
// statement, 3 (GO-batch rules) a routine or view definition that must stand alone in its batch.
uint8_t statement_makes(std::string_view text, const sql_rules_t& rules);

// ---------------------------------------------------------------------------------------------
// Statements from marks
// ---------------------------------------------------------------------------------------------

// One cut piece of a text: a view into it.
struct sql_piece_t {
    std::string_view text;
    int64_t times = 1;  // how many times it runs: its GO batch's repeat count
    int64_t batch = 0;  // the GO batch it lies in, from 0
};

// The units to run in order, GO repeats expanded. statements = true: single statements always;
// false: GO batches under go_batches rules, statements otherwise.
std::vector<std::string_view> split_sql(std::string_view text, const sql_rules_t& rules, bool statements);
std::vector<std::string_view> split_sql_from_marks(std::string_view text, const std::vector<sql_mark_t>& marks,
                                                   const sql_rules_t& rules, bool statements);
std::vector<sql_mark_t> marks_of(std::string_view text, const sql_rules_t& rules);
std::vector<sql_piece_t> statements_of(std::string_view text, const std::vector<sql_mark_t>& marks,
                                       const sql_rules_t& rules);
std::vector<sql_piece_t> pieces_from_marks(std::string_view text, const std::vector<sql_mark_t>& marks,
                                           const sql_rules_t& rules, bool statements);
std::vector<std::string_view> run_all_list(const std::vector<sql_piece_t>& pieces);

// The statement (or, on a GO line, the batch above it) at `position`, from marks that may cover
// only a window of the text starting at `scan_start`; `complete`: they reach the text's end and
// read_sql_end has run. need_before / need_after: the window is too small; widen it and ask again.
struct sql_statement_at_t {
    std::string_view statement;
    int64_t times = 0;
    bool need_before = false;
    bool need_after = false;
    bool times_known = false;
};
sql_statement_at_t sql_statement_from_marks(std::string_view text, int64_t position,
                                            const std::vector<sql_mark_t>& marks, const sql_rules_t& rules,
                                            int64_t line_start, int64_t scan_start, bool complete);

// Index of the piece at `position` (-1 when there are no pieces).
int64_t piece_at(std::string_view text, const std::vector<sql_piece_t>& pieces, int64_t position);

// Whether [start, end) is the word GO of a line that ends a batch, and its repeat count.
struct sql_batch_separator_t {
    bool is_separator = false;
    int64_t times = 0;
};
sql_batch_separator_t p_is_batch_separator(std::string_view text, int64_t start, int64_t end);

// Only spaces and tabs lie between the line's start (or the text's) and `position`.
bool p_only_blanks_before(std::string_view text, int64_t position);

}  // namespace zevod
