// Names and values as SQL: every identifier and every value the system writes into generated
// SQL passes through here, so this is where a name or a cell can neither break a statement nor
// reach the server changed.
//
// Names have two written forms:
//   - the SQL form of one engine: the engine's quotes (`x`, "x", [x]) or bare where the bare word
//     reads back as the same name (quote_name, sql_name, quote_table_name, catalog_table_name);
//   - the name text: one engine-neutral printable form kept in schema texts, table caches and
//     column references. A part is a plain identifier written bare or a double-quoted part with
//     escapes; parts join with dots. name_text and read_name_text are exact inverses.
// Values: append_sql_literal writes any value as a literal the engine reads back to the same
// bytes whatever its string-escape setting; sql_string_bytes reads a string literal token back.
//
// Called by the DDL builders, catalog and first-rows queries, row edits and exports, the engines,
// the worker, the schema model and the panes, on the UI thread and worker threads alike: every
// operation is a pure function of its arguments and the constant ENGINES table. Texts made for a
// caller are returned by value; a std::string_view answer is a piece of the argument.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zevod/engine.h"
#include "zevod/result.h"  // value_kind_t

namespace zevod {

// ---------------------------------------------------------------------------------------------
// Names
// ---------------------------------------------------------------------------------------------

// An identifier limit: a count in characters (UTF-8 sequences) or in bytes.
struct name_limit_t {
    int64_t count = 0;
    bool in_characters = false;
};

// The engine's own identifier limit (`name_limit`, `name_limit_in_characters`).
inline name_limit_t engine_name_limit(engine_t engine) {
    return {ENGINES[engine].name_limit, ENGINES[engine].name_limit_in_characters};
}

// At least one byte; the first an ASCII letter, "_" or 0x80..0xFF; the others ASCII letters,
// digits, "_", "$" or 0x80..0xFF. Non-ASCII bytes are not decoded: every UTF-8 character counts.
bool p_plain_name(std::string_view text);

// The name inside the engine's quotes, the closing quote character doubled. Never fails.
std::string quote_name(engine_t engine, std::string_view name);

// The name bare when the engine reads the bare word back as this name (plain, not reserved, and
// no capital letter where bare names fold), else quote_name. Reads the ENGINES row's rules, never
// a session's.
std::string sql_name(engine_t engine, std::string_view name);

// A table name text as SQL, the engine's default schema added when the text has none: every part
// through quote_name (quote_table_name) or sql_name (catalog_table_name). A text that is not a
// table name text is written whole as one quote_name.
std::string quote_table_name(engine_t engine, std::string_view table_text);
std::string catalog_table_name(engine_t engine, std::string_view table_text);

// One name text part: a plain identifier as itself, anything else double-quoted with escapes
// ("" for a double quote, \\ \t \n \r, \xHH for other bytes below 0x20 and 0x7F and for each byte
// that starts no UTF-8 sequence). Always UTF-8, and read back as exactly the name's bytes.
std::string name_text(std::string_view name);

// schema.table as name texts; the table alone when the schema is empty.
std::string table_name_text(std::string_view schema, std::string_view table);

// table_name_text, leaving the schema out where the engine has none or it is the default one.
std::string schema_table_name(engine_t engine, std::string_view schema, std::string_view table);

struct name_read_t {
    std::string name;  // unescaped; a bare run as read even when it is no plain identifier
    int64_t end = 0;   // where reading stopped (after the closing quote of a quoted part)
    bool ok = false;
};

// Reads one name text part at `start` (>= 0). A bare part runs to the next dot, double quote,
// "(", blank or line break and is ok when it is a plain identifier. A quoted part is ok when it
// closes, its escapes are valid and its name is not empty.
name_read_t read_name_text(std::string_view text, int64_t start);

struct name_parts_t {
    std::vector<std::string> parts;  // unescaped, in order; on failure the parts read before it
    int64_t end = 0;                 // where reading stopped
    int64_t last_start = 0;          // where the last part (or the failing one) starts
    bool ok = false;
};

// Reads dot-joined parts from `start` until a part is not followed by a dot.
name_parts_t read_name_parts(std::string_view text, int64_t start);

struct table_name_t {
    std::string schema;  // empty when the text names none
    std::string table;
    bool ok = false;
};

// A whole text of one or two parts: schema.table or table. Anything else fails with empty parts.
table_name_t split_table_name(std::string_view table_text);

// A table name as written in a definition: split_table_name, else the whole text as the table;
// an absent schema becomes the engine's default schema. Always ok.
table_name_t split_definition_table(engine_t engine, std::string_view table_text);

// The table part of a table name text, or the text itself when it is not one.
std::string unqualified_name(std::string_view table_text);

// table_text (exactly as given), a dot, and the column's name text.
std::string reference_text(std::string_view table_text, std::string_view column);

struct reference_split_t {
    std::string table_text;  // as written, quotes and escapes kept
    std::string column;      // unescaped
    bool ok = false;
};

// Splits table.column or schema.table.column; anything else fails with empty parts.
reference_split_t split_reference_text(std::string_view text);

// Position of `needle` outside double-quoted parts (ASCII case ignored when asked), -1 when it is
// absent or a quoted part does not close before it is found.
int64_t p_find_unquoted(std::string_view text, std::string_view needle, bool ignore_case);

// Position of the first of `stops` outside double-quoted parts (a type's words split there, and a
// quoted user type name holds blanks, brackets and quotes); npos when there is none, also when a
// quoted part does not close.
size_t find_first_unquoted(std::string_view text, std::string_view stops);

// Position just after the double quote that closes the one at `position` (doubled quotes are
// content), -1 when the text ends first. `position` must hold a double quote.
int64_t quoted_name_end(std::string_view text, int64_t position);

// The longest prefix of at most `bytes` bytes that does not cut a UTF-8 sequence.
std::string_view p_clip_utf8(std::string_view text, int64_t bytes);

// The text's length in the limit's unit (characters count the bytes that start a sequence).
int64_t name_length(std::string_view text, name_limit_t limit);

// The first `count` characters or the longest prefix of at most `count` bytes, by the limit's unit.
std::string_view p_clip_name(std::string_view text, int64_t count, name_limit_t limit);

// The name clipped so that it and the suffix together fit the limit, then the suffix (alone when
// the suffix fills the limit).
std::string limited_name(std::string_view name, std::string_view suffix, name_limit_t limit);

// ---------------------------------------------------------------------------------------------
// Literals
// ---------------------------------------------------------------------------------------------

// Appends the value as a literal the engine reads back to the same value, whatever its
// string-escape mode: numbers bare (a negative zero as text, so a float keeps its sign), 0x forms
// as the engine's binary literal, everything else as a string literal (hexadecimal text where a
// quoted one would not survive every mode). A value whose text does not fit its kind is written
// as text; the server converts or refuses it.
void append_sql_literal(std::string& out, engine_t engine, std::string_view text, value_kind_t kind);

// Appends a text value held in bytes that aren't UTF-8 (a HEX_TEXT cell's value) as a literal
// that gives back exactly those bytes, as text, or gives false where no such literal exists:
//   SQLite      CAST(X'…' AS TEXT): a file keeps whatever bytes it is given as text
//   PostgreSQL  none. It sends a UTF-8 session only UTF-8 (it checks even what a SQL_ASCII
//               database holds), so such bytes came while the session spoke another encoding, and
//               they mean nothing fixed in the database's own
//   MariaDB, SQL Server: none. The session speaks UTF-8 (or UTF-16) and the server converts what
//               it is sent, so those bytes can't reach it as they are.
bool append_text_bytes_literal(std::string& out, engine_t engine, std::string_view bytes);

// The text as a string literal (append_sql_literal with TEXT).
std::string quote_string(engine_t engine, std::string_view text);

// A decimal number that may be written bare: optional leading blanks and sign, digits with an
// optional point and fraction (at least one digit), an optional exponent, and nothing after.
bool is_number_text(std::string_view text);

// "0x" or "0X" followed by an even number of hexadecimal digits (none included).
bool p_hex_literal(std::string_view text);

// An ISO date (YYYY-MM-DD) as YYYYMMDD, or an ISO date and time as YYYY-MM-DDTHH:MM[:SS[.f]]
// with seconds added when absent: the forms SQL Server reads the same under every language and
// date format. Any other text, a zone offset included, comes back unchanged.
std::string iso_datetime(std::string_view text);

struct string_bytes_t {
    std::string bytes;
    bool ok = false;
};

// The bytes a string literal token ('...', "...", E'...', $tag$...$tag$) stands for under the
// rules in force (backslash_escapes, escape_strings, dollar_quotes). Not ok, with no bytes, for a
// text that is not such a token and for a Unicode escape (\u, \U) in an E string.
string_bytes_t sql_string_bytes(std::string_view token, const sql_rules_t& rules);

}  // namespace zevod
