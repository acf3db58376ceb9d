// Row checks of a schema change: before the first statement of a plan runs, every change whose
// success depends on the rows is asked of the rows as they stand, one query each. A column made
// shorter, narrower or of another kind, NOT NULL over NULLs, a new unique or primary key over
// duplicates, a new foreign key over rows with no parent: when rows don't fit, the plan is
// refused before anything ran, naming the table, the column, how many rows and one value.
//
// MariaDB and MySQL run DDL without a transaction, so these checks are what keeps a plan whole
// there; on PostgreSQL and SQLite they give a refusal the user can act on instead of a rollback,
// and they catch what the server would change without refusing (numbers rounded to a smaller
// scale, fractions of seconds dropped). SQL Server gets no checks yet.
//
// A typed plan is checked by its own statements (typed_plan_row_checks): on PostgreSQL and SQLite
// inside the run that applies it (checked_plan), each check just before the statement it guards,
// so the plan's work is done once and commits only when every check found its rows fit.
//
// Called by the schema tab's apply (panes/schema_tab/apply.cpp) with the saved schema, the edited
// model and the renames between them. Pure functions: any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zevod/catalog.h"
#include "zevod/engine.h"
#include "zevod/schema.h"
#include "zevod/statement_run.h"

namespace zevod {

// The sql_mode value (an SQL expression) the program's own statements set for themselves:
// `modes` (mode names joined by commas, or empty) and the session's NO_BACKSLASH_ESCAPES and
// ANSI_QUOTES, since the session (and the client following it) reads the text after them with
// the mode they leave reported.
std::string kept_lexical_sql_mode(std::string_view modes);

struct row_check_t {
    std::string table;    // the table's name as it stands before the plan
    std::string column;   // the column, or a key's columns joined by ", ", as they stand before it; empty for a CHECK
    std::string fault;    // what rows that don't fit hold, read after "hold": "values longer than 5 characters"
    std::string row_key;  // where the example is a row's key rather than a value: the key's columns
    // One SELECT giving one row: how many rows don't fit, and one of their values as text (or
    // NULL when none does).
    std::string sql;
    // Statements run before `sql`, and after it, giving no rows: the temporary table or function
    // a change of type is converted through, and its removal.
    std::vector<std::string> setup;
    std::vector<std::string> after;
    // Statements run before `setup` that copy the rows into the check's own tables, which a
    // rollback leaves as they are: where the check's rows are those an UPDATE of the plan leaves,
    // these read them inside the transaction that runs it, and the rest follows the rollback.
    std::vector<std::string> copy;
    // A statement of `setup` commits: MariaDB converts the copy with an ALTER TABLE where a copy
    // declared in the new type wouldn't convert as the plan's ALTER does (a text read as a number,
    // a FLOAT, a BIT), and MySQL always. Such a check can't run inside the plan's transaction:
    // in its run it goes to a session of its own (run_step_t::beside).
    bool commits = false;
    // In the plan's own run (checked_plan), the plan statement this check stands just before; -1
    // before the plan's first.
    int64_t statement = -1;
    // The example is written as the engine's literal (a BIT's b'1010', bytes as X'FF'), quoted
    // where it is text; else it is the value's text, which the refusal quotes.
    bool example_literal = false;
    // The check asks of the column's DEFAULT, not of its rows: `fault` names the new type and the
    // example is the default as the server writes it.
    bool of_default = false;
};

// The checks the change from `saved` to `edited` needs, in table order; empty when nothing in it
// depends on the rows. `server_version` (the server's version text, may be empty) writes the
// types as the plan writes them for that server.
std::vector<row_check_t> schema_row_checks(engine_t engine, const schema_t& saved, const schema_t& edited,
                                           std::span<const schema_rename_t> renames,
                                           std::string_view server_version = {});

// The checks of a typed plan, whose model is `edited` with `renames`. With `replay` (an engine
// that changes its schema in a transaction, the plan one script, the checks run inside it): each
// statement's own change, read statement by statement from `saved` (`live` and `search_schemas`
// as apply_schema_sql takes them), checked just before that statement in the plan's own run
// (checked_plan), so that a column added or renamed earlier exists, an UPDATE before has run and
// a typed USING is the conversion judged.
// Without: the change from `saved` to `edited` checked before the plan, and the typed CHECKs over
// the columns as the rows hold them before it (none on MariaDB for a plan of one ALTER, which the
// server undoes whole when a row breaks its CHECK). There, on MariaDB, also what its statements
// type that the model doesn't hold: a key over a column it adds reads the column's DEFAULT as
// typed; a character set or collation a MODIFY, CHANGE or CONVERT TO names (or the table's default,
// which a MODIFY or CHANGE naming none takes), the text the set can't hold and the unique keys its
// collation makes repeat; a unique key over a prefix, the prefixes. On MariaDB a typed
// JSON or SERIAL is checked as what the server makes of it: a LONGTEXT holding only valid JSON; a BIGINT UNSIGNED that
// numbers a NULL or a 0 afresh and refuses a repeat.
std::vector<row_check_t> typed_plan_row_checks(engine_t engine, const sql_rules_t& rules, const schema_t& saved,
                                               const schema_t& edited, std::span<const schema_rename_t> renames,
                                               std::span<const std::string> statements, bool replay,
                                               std::span<const table_t> live,
                                               std::span<const std::string> search_schemas,
                                               std::string_view server_version = {});

// Whether the checks of a typed plan without a replay (MariaDB, MySQL) can't follow its statements:
// an UPDATE, DELETE or INSERT after a schema statement, a CHECK in a plan of several statements
// (the server tests it, and refusing it leaves those before done). Such a plan is tried on copies
// of its tables with their rows (schema_rehearsal.h), its checks those of a replay between its
// statements there. A plan of one ALTER adding a CHECK asks nothing: the server undoes it whole.
// Also a plan whose UPDATEs, DELETEs or INSERTs before its first schema statement leave something
// a rollback doesn't undo (rows_first_unrolled): the checks run those inside a transaction they
// roll back, and then the plan would do it again. Here and below, the statements are read under
// `session_rules`, the session's (null: the engine's).
bool typed_plan_checks_unfollowed(engine_t engine, const schema_t& saved, std::span<const std::string> statements,
                                  std::span<const table_t> live, const sql_rules_t* session_rules = nullptr);

// Why the plan's UPDATEs, DELETEs and INSERTs before its first other statement can't be run in a
// transaction and rolled back without a trace, as words that follow "before the changes' first
// UPDATE, DELETE or INSERT: "; empty when they can. They name a table of `live` whose engine
// can't roll back a write (table_t::transactional), or an INSERT or REPLACE names one with an
// AUTO_INCREMENT column (the numbers it takes stay taken), or they move a sequence
// (p_moves_sequence). Any name in those statements counts, a column's too: a table wrongly named
// only costs the checks a rehearsal on copies, one missed does the plan's work twice.
std::string rows_first_unrolled(engine_t engine, std::span<const std::string> plan, std::span<const table_t> live,
                                name_case_t name_case, const sql_rules_t* session_rules = nullptr);

// Whether the statement moves a sequence, which no rollback moves back: it uses one (NEXT VALUE FOR,
// PREVIOUS VALUE FOR, NEXTVAL(), LASTVAL(), SETVAL()), or an INSERT or REPLACE names a table of
// `live` whose column's default does (column_t::extra_definition).
bool p_moves_sequence(engine_t engine, std::string_view statement, std::span<const table_t> live, name_case_t name_case,
                      const sql_rules_t* session_rules = nullptr);
// Only the defaults' part: an INSERT or REPLACE into such a table.
bool p_default_moves_sequence(engine_t engine, std::string_view statement, std::span<const table_t> live,
                              name_case_t name_case, const sql_rules_t* session_rules = nullptr);

// The statements that ask `checks` of the rows before the plan runs, and the run's ending (sent
// also after a failed or cancelled statement): the checks before the plan; the plan's UPDATEs,
// DELETEs and INSERTs before its first other statement run first, in a transaction rolled back
// once every check has read (or copied) its rows. Where a rollback doesn't undo those
// (rows_first_unrolled), the caller passes no plan: the rows are checked as they stand.
// Each check's query is a CHECK step of its index, its own statements OWN ones, the plan's
// statements PLAN ones.
statement_run_t row_check_run(std::span<const row_check_t> checks, std::span<const std::string> plan,
                              const sql_rules_t& rules);

// The plan with its checks folded in where its first UPDATEs, DELETEs and INSERTs can be rolled
// back: those statements run in a transaction, the checks read the rows they leave, and a COMMIT
// once every check passed makes them the plan's own, so the plan does them once. The checks' steps
// guard: the run stops at the first whose count isn't 0, and the ending rolls back what it left
// open. A check that commits (row_check_t::commits) is its query alone, with what runs before it
// on a session of its own as the step's `beside`, opened for it and closed after
// (zevod::request_t::beside): that session reads the rows uncommitted, so it sees the
// transaction's changes and waits on none of its locks. p_changes_rows_first: whether the plan
// has such first statements.
bool p_changes_rows_first(std::span<const std::string> plan, const sql_rules_t& rules);
inline constexpr std::string_view READ_UNCOMMITTED_SQL = "SET SESSION TRANSACTION ISOLATION LEVEL READ UNCOMMITTED";
statement_run_t rows_first_checked_plan(std::span<const row_check_t> checks, std::span<const std::string> plan,
                                        const sql_rules_t& rules);

// The plan with its checks folded in, for an engine that changes a schema in a transaction and a
// plan that runs as one script: each check (from typed_plan_row_checks with `replay`) just before
// the statement it guards, SQLite's leading and trailing foreign-key settings kept first and last.
// The checks' steps guard: the script run stops and rolls back at the first whose count isn't 0,
// so the plan commits only when every check found its rows fit. The run's `script` holds the
// steps in order, each ended.
statement_run_t checked_plan(std::span<const row_check_t> checks, std::span<const std::string> plan,
                             const sql_rules_t& rules);

// MariaDB: whether a column declared in `new_type` and filled by a SELECT of a column of
// `old_type` converts each value as ALTER TABLE … MODIFY does, with as many warnings, and back the
// same: both strings, JSON, dates and times, ENUMs and SETs, or both integers, DECIMALs and YEARs,
// but no TEXT, BLOB or JSON into a shorter TEXT or BLOB.
// A check's copy is declared so where it does, and commits nothing (row_check_t::commits).
bool p_declared_copy_converts(std::string_view old_type, std::string_view new_type);

// Statements typed as `ALTER TABLE t ADD [CONSTRAINT c] CHECK (condition)`, which the model
// doesn't hold: the rows the condition refuses (NULL passes a CHECK), one check each. A CHECK
// the server adds without looking at the rows (NOT VALID, NOT ENFORCED, NOCHECK) and any other
// statement ask nothing. The statements are read under `rules`, the session's.
std::vector<row_check_t> added_check_row_checks(engine_t engine, const sql_rules_t& rules,
                                                std::span<const std::string> statements);

// "Rows of befund don't fit the change: 2 rows hold values longer than 5 characters in
// text_kurz, such as 'Überweisung an Kardiologie'. Nothing was run." `count` is the first cell
// of the check's row and `example` its second; an empty, NULL or "0" count means the rows fit
// and gives an empty text.
std::string row_check_refusal(const row_check_t& check, std::string_view count, std::string_view example,
                              bool example_null);

}  // namespace zevod
