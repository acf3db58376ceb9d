// SQLite's PRAGMA statement, read the way SQLite reads it: an optional schema qualifier, the
// pragma's name in any quoting SQLite takes ("", [], ``, even a single-quoted string), and its
// value given as "= v" ("== v") or "(v)", where v is a word, a quoted name, a string or a signed
// number. On/off pragmas read their value by SQLite's own rule for booleans.
//
// One reading for every place that decides by a PRAGMA: the script run (foreign keys switched
// around its transaction, legacy ALTER TABLE put back), the statements a transaction can't hold
// (journal_mode) and the DDL reader (the settings around a table's rebuild). Deciding by a plain
// spelling let "PRAGMA main.foreign_keys = OFF" run inside a transaction, where SQLite ignores it.
// Pure functions: any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "zevod/engine.h"

namespace zevod {

struct sql_pragma_t {
    bool is_pragma = false;  // the statement's first word is PRAGMA
    bool read = false;       // its shape is one SQLite takes, and the reading below is complete
    std::string schema;      // unquoted; empty without a qualifier
    std::string name;        // unquoted; empty when no name could be read
    bool has_value = false;
    // The value as SQLite hands it to the pragma: unquoted, a minus sign joined to its number, a
    // plus sign dropped.
    std::string value;
};

// Reads one statement (trailing semicolons allowed). `name` may be read where the shape after it
// is not (`read` false): "PRAGMA foreign_keys = 1e+5" names foreign_keys.
sql_pragma_t read_sql_pragma(std::string_view statement, const sql_rules_t& rules);

// What a statement does to an on/off pragma.
enum class sql_switch_t : uint8_t {
    NONE = 0,  // another statement, or one that only reads the pragma
    ON = 1,
    OFF = 2,
    UNREAD = 3,  // sets it in a shape this reading doesn't follow, or to a value SQLite reads by no
                 // rule (SQLite then takes it for off: "= banana", "= -1", "= 'full'")
};

// SQLite's reading of a boolean pragma's value: a value that begins with a digit is a number
// (only its low byte counts: 256 is off), otherwise one of the words (ASCII case ignored, whole
// value); anything else is UNREAD. An empty value is UNREAD.
sql_switch_t read_sqlite_switch(std::string_view value, std::span<const std::string_view> on_words,
                                std::span<const std::string_view> off_words);

// What `statement` does to the on/off pragma that `setting_sql` sets ("PRAGMA foreign_keys = %1"
// names foreign_keys), with the engine's on and off words. NONE for an empty `setting_sql`.
sql_switch_t pragma_switch(std::string_view statement, std::string_view setting_sql, const engine_info_t& e,
                           const sql_rules_t& rules);

// The statement is a PRAGMA whose name is `name` (ASCII case ignored), in any shape after it.
bool p_names_pragma(std::string_view statement, std::string_view name, const sql_rules_t& rules);

}  // namespace zevod
