// The one reading of a MariaDB or MySQL SET statement: its assignments, each with its scope, the
// variable's name unquoted and its value, from the code tokens of the project's lexer (so case,
// blanks, comments, versioned comments and quoting are already settled). Every form that sets the
// connection's character set or collation is read: SET NAMES, SET CHARACTER SET, SET CHARSET, the
// variables by bare name, with SESSION, LOCAL or GLOBAL, as @@name, @@SESSION.name or
// @@LOCAL.name, quoted or not, several in one SET, and SET STATEMENT ... FOR.
//
// What the session's encoding becomes is decided from this reading alone: the engine asks the
// session after a text whose SET names it, and refuses a text that would send characters after a
// SET that makes the server read them otherwise (mariadb.cpp); the statement follower reads its
// SETs through it too (mariadb_follow.cpp). Pure functions of the tokens: any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zevod/sql_text.h"

namespace zevod {

enum class mariadb_set_scope_t : uint8_t {
    SESSION = 0,    // no scope word, SESSION, LOCAL, @@name, @@SESSION. or @@LOCAL.
    GLOBAL = 1,     // GLOBAL, PERSIST, PERSIST_ONLY, @@GLOBAL.
    USER = 2,       // @name: a user variable
    STATEMENT = 3,  // SET STATEMENT ... FOR: for that one statement
};

struct mariadb_assignment_t {
    mariadb_set_scope_t scope = mariadb_set_scope_t::SESSION;
    // The variable, unquoted and in lower case; "names" for SET NAMES and "character set" for SET
    // CHARACTER SET and SET CHARSET.
    std::string name;
    // A value of one word, quoted name, string or number, unquoted and in lower case; empty when
    // the value is anything else (an expression, a variable, several tokens).
    std::string value;
    std::string collation;  // SET NAMES ... COLLATE c: c, as value is
    size_t first = 0;       // the assignment's code tokens are [first, end)
    size_t end = 0;
    size_t value_first = 0;  // its value's code tokens are [value_first, end)
};

struct mariadb_set_t {
    bool is_set = false;  // the statement is a SET (after any SET STATEMENT ... FOR, a SET of its own)
    std::vector<mariadb_assignment_t> assignments;
};

// Reads the SET whose SET word is code token `at` of `texts` and `kinds` (the code tokens of one
// statement). Not a SET: is_set false and no assignments. SET STATEMENT gives its assignments with
// scope STATEMENT, then those of a SET after FOR.
mariadb_set_t read_mariadb_set(std::span<const std::string_view> texts, std::span<const sql_token_kind_t> kinds,
                               size_t at);

// What a SET does to the character sets the session reads and writes text in.
struct mariadb_encoding_change_t {
    bool named = false;     // it assigns a character-set or collation variable of the session (or for one statement)
    bool tracking = false;  // it assigns one of the session's report settings (session_track_...)
    // The sets the session reads the text of the statements after it in: the client's (NAMES,
    // CHARACTER SET, CHARSET, character_set_client) and the connection's, which string literals are
    // turned into (NAMES, CHARACTER SET, character_set_connection, collation_connection); each in
    // lower case ("utf8mb4", "utf8mb3", "latin1"), empty where the text doesn't say (DEFAULT, a
    // number, a variable, an expression, or the database's set that CHARACTER SET gives the
    // connection). A SET STATEMENT's own assignments change neither.
    bool client_changed = false;
    bool connection_changed = false;
    std::string client;
    std::string connection;
};
mariadb_encoding_change_t mariadb_encoding_change(const mariadb_set_t& set);

// The character set a character-set or collation name belongs to ("utf8mb4_bin" gives utf8mb4;
// "utf8" and "utf8_general_ci" give utf8mb3), lower case; empty for an empty name.
std::string mariadb_character_set_of_name(std::string_view name);

}  // namespace zevod
