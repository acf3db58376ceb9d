// A script as a file holds it (a dump the servers' own tools wrote), made ready to be cut and
// run statement by statement: what the servers' command-line clients do themselves and this
// program doesn't is named before anything is sent, and bytes the session can't carry as they
// are get a form it can.
//
// Callers: the script run (worker_script.cpp) and Run All of a query tab (panes). Pure
// computation: any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "zevod/engine.h"

namespace zevod {

struct script_file_t {
    bool ok = true;
    std::string refusal;             // "Line %: ..." when !ok: nothing of the script may be sent
    std::string text;                // the script to cut and run, its lines where the file has them
    std::vector<std::string> notes;  // what was passed over, for the run's summary
};

// Reads `text` under the session's `rules`:
// - PostgreSQL: psql's \restrict KEY and \unrestrict KEY lines (every current pg_dump writes them
//   around a plain dump) only turn off psql's own backslash commands between them, and this
//   program runs none: they are passed over and noted. Any other backslash command of psql, and
//   a COPY ... FROM stdin (whose rows only psql sends), refuses the script, naming its line.
// - A SET of the character set (encoding) the session reads text in, other than UTF-8 (a dump
//   made in another one writes it near its top): the session speaks UTF-8 throughout, in which
//   ASCII reads the same, so the SET is passed over and noted while only ASCII follows it; text
//   past ASCII after it refuses the script, naming the SET's line and the dump option that avoids it.
// - Bytes that aren't UTF-8 on a session that speaks UTF-8: inside a MariaDB or MySQL string
//   literal the literal is sent as X'hex', the same bytes; anywhere else the script is refused,
//   naming the line and what makes the file again without them.
// The file is cut under the rules its own SETs give each statement (cut_script).
script_file_t prepare_script_file(engine_t engine, std::string_view text, const sql_rules_t& rules);

// The string rules a script's own SETs give the statements after them, as the server reads them:
// MariaDB's sql_mode (NO_BACKSLASH_ESCAPES; ANSI_QUOTES and the modes that hold it), in every
// spelling of a SET the SET reading takes, and PostgreSQL's standard_conforming_strings. A value
// read from a user variable is known where the script saved the mode in it before (a dump's
// SET @saved_sql_mode = @@sql_mode ... SET sql_mode = @saved_sql_mode); DEFAULT, an expression or
// another variable leaves the rules unknown until a SET the text tells: the session's own are
// taken, and the run's guard stops before a statement that reads otherwise under the mode it got.
struct script_rules_t {
    struct saved_t {
        std::string name;  // a MariaDB user variable, lower case
        sql_rules_t rules;
        bool unknown = false;
    };
    protocol_t protocol = protocol_t::SQLITE;
    sql_rules_t start;     // the session's, at the script's start
    sql_rules_t rules;     // what the next statement is read under
    bool unknown = false;  // the last SET of them gave a value the text doesn't tell: `rules` is a guess
    std::vector<saved_t> saved;
};
script_rules_t script_rules(engine_t engine, const sql_rules_t& session);
// Follows one statement run; true when it set the string rules (to a value known or not).
bool follow_script_rules(script_rules_t& rules, std::string_view statement);

// A statement of a script and the rules it was cut under.
struct script_statement_t {
    std::string_view text;
    sql_rules_t rules;
    int64_t unknown_at = -1;  // the offset of the SET that left `rules` a guess, or -1
};
// Cuts `text` statement by statement under the rules in force at each point: the session's
// `rules`, then those the script's own SETs give (DELIMITER lines and versioned comments read as
// the session reads them). Engines whose rules no SET changes are cut as split_sql cuts them, into
// batches where `statements` is false and the rules have them.
std::vector<script_statement_t> cut_script(engine_t engine, std::string_view text, const sql_rules_t& rules,
                                           bool statements = true);

// The statement lexes into the same tokens, of the same kinds, under both rules.
bool p_reads_alike(std::string_view text, const sql_rules_t& a, const sql_rules_t& b);

}  // namespace zevod
