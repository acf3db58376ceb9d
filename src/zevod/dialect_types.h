// Column types per engine. The schema model keeps every column type in one portable form (a
// lower-case base name, optional arguments in parentheses, optional words after them: int(11)
// unsigned, vc(40), decimal(10,2), enum('a','b'), uuid); this file turns such a type into the
// text a given engine accepts, says when the engine lacks the type and another took its place,
// and answers the key questions of the schema checks: may a column of this type be in a key on
// this engine, and how many bytes does it take in one. The base name vc is the portable
// variable-length text; every engine writes it as its `default_text_type`.
//
// Driven by the type tables of the ENGINES rows and by PORTABLE_TYPES below. Called by catalog
// reading and DDL parsing, the schema model with its checks and DDL generation, and the table
// form's type picker. Every operation is a pure function of its arguments and constant tables:
// any thread. A std::string_view answer is a piece of the argument or of a constant table.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "zevod/engine.h"

namespace zevod {

// ---------------------------------------------------------------------------------------------
// Portable types
// ---------------------------------------------------------------------------------------------

// A type that some engines lack, with the types that may take its place in order of preference;
// the last candidate is usable on every engine. The candidate "vc(values)" stands for a vc sized
// to hold any value of the ENUM or SET (its longest value, or all values of a SET joined by commas).
struct portable_type_t {
    std::string_view name;
    std::span<const std::string_view> candidates;
};

extern const std::span<const portable_type_t> PORTABLE_TYPES;

// The PORTABLE_TYPES row of that name (compared byte for byte), or null.
const portable_type_t* find_portable_type(std::string_view name);

// ---------------------------------------------------------------------------------------------
// Reading type texts
// ---------------------------------------------------------------------------------------------

// A type's parts, views into the type. The head of a type is base and arguments (the type
// without its rest).
struct type_parts_t {
    std::string_view base;       // up to the first blank or "("
    std::string_view arguments;  // from that "(" through the first ")" after it (to the end when none)
    std::string_view rest;       // everything after, its leading blank included
};
type_parts_t split_type_text(std::string_view type);

// The first number in the type's parentheses (blanks around it ignored, an optional sign, "10,2"
// reads 10), or `fallback` when there is none or some number in parentheses does not fit 32
// signed bits (p_type_sizes_fit with backslash escapes).
int64_t p_type_size(std::string_view type, int64_t fallback);

// The number after the comma in the parentheses ("decimal(10,2)" gives 2), else 0.
int64_t p_type_scale(std::string_view type);

// Whether every run of digits inside parentheses, outside single-quoted values, has at most 10
// digits and a value of at most 2147483647. With `backslash_escapes` a backslash inside a value
// keeps the next byte in it.
bool p_type_sizes_fit(std::string_view type, bool backslash_escapes);

// The text without the blank-separated words unsigned, signed and zerofill (ASCII case ignored).
// Unchanged when none is there; otherwise the remaining words joined by single blanks and trimmed.
std::string without_sign_words(std::string_view text);

// For an ENUM type the byte length of its longest value; for a SET the length of all values
// joined by commas. A doubled quote inside a value counts as one byte; no parentheses give 0.
int64_t p_longest_value(std::string_view type, bool is_set);

// Whether the array form: the type ends in "[]".
bool p_is_array_type(std::string_view type);

// ---------------------------------------------------------------------------------------------
// Writing types for an engine
// ---------------------------------------------------------------------------------------------

// Server versions are (major, minor, patch); all zero when no version was read, and a zero
// major counts as no version: types that need a minimum version are then taken as absent.

// Whether the engine writes the type without putting another in its place.
bool p_engine_has_type(engine_t engine, std::string_view type, server_version_t version);

struct written_type_t {
    std::string written;     // the type as the engine writes it
    std::string substitute;  // the portable type written in its place; empty when none was needed
};

// The type as the engine writes it. A type the engine doesn't know is written as given,
// upper-cased outside quoted values, for the server to accept or refuse.
written_type_t written_type(engine_t engine, std::string_view type, server_version_t version);

// The written type alone.
std::string sql_type_name(engine_t engine, std::string_view type, server_version_t version);

// A type name (one name, unquoted) as the engine reads it where a type stands: quoted where the
// bare word would be another name or the engine's syntax (PostgreSQL's "order", "my mood").
std::string type_name_as_sql(engine_t engine, std::string_view name);

// "% has no % type: %.% is %" (engine, type, table, column, written type) when a substitute was
// written; empty otherwise. The DDL is made all the same; callers show this beside it.
std::string type_stand_in_unmade(engine_t engine, server_version_t version, std::string_view table,
                                 std::string_view column, std::string_view type);

// The engine's default fractional-seconds suffix dropped where it only restates the default
// (SQL Server: datetime2(7) reads datetime2); any other type unchanged.
std::string_view p_without_default_fraction(engine_t engine, std::string_view type);
// A written type without a size that restates the engine's default precision, length or display
// width (MariaDB: DATETIME(0), BIT(1), INT(11); PostgreSQL: TIMESTAMP(6); SQL Server: CHAR(1));
// any other type unchanged.
std::string p_without_default_size(engine_t engine, std::string_view written);

// ---------------------------------------------------------------------------------------------
// Key rules
// ---------------------------------------------------------------------------------------------

// What the key rules judge for a type: its base name after size limits, and the type text the
// engine stores (a portable type the engine lacks at any version becomes its last candidate).
struct keyed_type_t {
    std::string_view base;
    std::string_view keyed;
};
keyed_type_t p_keyed_type(engine_t engine, std::string_view type);

// Bytes one key column of the type takes (the engine's `key_byte_sizes`); 0 for a type not listed.
int64_t p_key_bytes(engine_t engine, std::string_view type);

// Whether a column of the type may be a key column. Strict (primary keys and both sides of a
// foreign key) also refuses the types a key can hold only by a prefix, and sizes above the
// engine's prefix limits; unique keys and indexes ask without strict.
bool p_type_keyable(engine_t engine, std::string_view type, bool strict);

}  // namespace zevod
