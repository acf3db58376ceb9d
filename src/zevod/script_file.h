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
// - A SET that has the server read strings and quotes otherwise (MariaDB's sql_mode with
//   NO_BACKSLASH_ESCAPES or ANSI_QUOTES, PostgreSQL's standard_conforming_strings), followed by a
//   statement that reads another way under those rules than under `rules`, which the script is
//   cut by: refused, naming that statement's line and the SET's.
script_file_t prepare_script_file(engine_t engine, std::string_view text, const sql_rules_t& rules);

// The statement lexes into the same tokens, of the same kinds, under both rules.
bool p_reads_alike(std::string_view text, const sql_rules_t& a, const sql_rules_t& b);

}  // namespace zevod
