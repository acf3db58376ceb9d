// The rehearsal of a schema plan on MariaDB and MySQL, which can't roll DDL back: a statement the
// server refuses half way leaves the ones before it done. So before the first statement runs, the
// plan runs on copies of the tables it touches (and those their foreign keys reach, either way) in
// a scratch database the apply makes and drops; the first statement the server refuses there
// refuses the whole plan, in the server's own words.
//
// On MariaDB every plan whose tables fit REHEARSAL_ROWS_LIMIT is tried on copies holding the rows,
// each with its table's own engine, its checks between its statements as in a replay, and after
// its last the values it kept compared with the originals (rehearsal_comparisons): the server
// decides what depends on the rows, and the comparison what it would store otherwise unrefused
// (under a lax sql_mode). What copies don't hold is asked first (rehearsal_probes). Past the limit,
// on MySQL (whose copies can't be filled by SET STATEMENT), and on a production connection for a
// plan the row checks follow, the copies are empty and the checks (schema_rows.h) ask the rows
// before the plan; past the limit the review says so.
//
// Two runs on the tab's connection: the stored CREATE TABLE texts of the tables (`rehearsal_reads`),
// then the rehearsal itself (`rehearsal_run`), whose ending drops the scratch database whether a
// statement failed or not. This file only makes and reads SQL; the schema tab's apply sends it.
// Pure functions, any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zevod/catalog.h"
#include "zevod/engine.h"
#include "zevod/schema_rows.h"

namespace zevod {

// Scratch databases are named with this and random hex, so that a leftover of a rehearsal the
// connection lost is known for one of ours.
inline constexpr std::string_view REHEARSAL_PREFIX = "vornel_rehearsal_";

// A fresh scratch database name: the prefix and 16 random hex digits.
std::string rehearsal_database_name();
bool p_rehearsal_database(std::string_view name);

// How a plan statement takes part in the rehearsal.
enum class rehearsal_role_t : uint8_t {
    RUN = 0,      // runs on the copies (its own database's qualifiers moved to the scratch one)
    SKIP = 1,     // reads rows, or changes rows which empty copies don't hold: the row checks judge it
    UNPROVEN = 2  // can't run on copies (another database, a session or server change): no rehearsal
};

struct rehearsal_statement_t {
    rehearsal_role_t role = rehearsal_role_t::RUN;
    std::string sql;  // RUN: the statement to send in the scratch database
};

// One plan statement for the rehearsal: `database` is the tab's database, `scratch` the scratch
// one. A name qualified with `database` is moved to `scratch`; one qualified with anything that is
// not a table of the plan (`tables`: live and made by the plan) may be another database, which a
// rehearsal must not touch, and makes the statement UNPROVEN. With `rows` (copies holding rows),
// an INSERT, UPDATE, DELETE or REPLACE runs too.
rehearsal_statement_t rehearsal_statement(engine_t engine, std::string_view statement, std::string_view database,
                                          std::string_view scratch, std::span<const std::string> tables,
                                          name_case_t name_case, bool rows = false);

// Every statement of the plan through rehearsal_statement, the tables being the live ones and the
// names that stand where a statement names a table (after TABLE, TO, INTO, FROM, JOIN, ON...; with
// `rows` also after AS, an alias). With `rows`, a statement that moves a sequence (p_moves_sequence)
// is UNPROVEN: no copy holds one.
std::vector<rehearsal_statement_t> rehearsal_plan(engine_t engine, std::span<const std::string> statements,
                                                  std::string_view database, std::string_view scratch,
                                                  std::span<const table_t> live, name_case_t name_case,
                                                  bool rows = false);

// A statement of the checks, its names qualified by `database` qualified by `scratch`; every other
// name as it is.
std::string rehearsal_moved(engine_t engine, std::string_view statement, std::string_view database,
                            std::string_view scratch, name_case_t name_case);

// The live tables a plan touches: those its statements name, and every table a foreign key
// reaches from them, either way, until none is added. Catalog order, as names (not name texts).
std::vector<std::string> rehearsal_tables(engine_t engine, std::span<const table_t> live,
                                          std::span<const std::string> statements, name_case_t name_case);

// SHOW CREATE DATABASE of the tab's database (its character set and collation, which a plan's
// new tables take), then SHOW CREATE TABLE of each table, in that database.
std::vector<std::string> rehearsal_reads(engine_t engine, std::string_view database,
                                         std::span<const std::string> tables);

// The options of a SHOW CREATE DATABASE text, "DEFAULT CHARACTER SET latin1 COLLATE ...", for the
// scratch database; empty when the text says none.
std::string rehearsal_database_options(std::string_view create_text);

// The rehearsal as one run, in the scratch database (the run's database; its first statement is
// sent before the database exists): CREATE DATABASE, leftovers of earlier rehearsals dropped, the
// copies made (and filled by `rows`) with the foreign key checks off (their order then doesn't
// matter), the checks as they were, then the plan's statements, each of `checks` (moved by
// rehearsal_check) just before the one it guards. `ending` drops the scratch database; the run
// sends it after its last statement or the one that failed. `plan_at[i]` is the index in the plan
// of `statements[plan_from + i]`, or -1 where that is a check's statement.
struct rehearsal_run_t {
    std::vector<std::string> statements;
    std::string ending;
    size_t plan_from = 0;
    std::vector<int64_t> plan_at;
};
rehearsal_run_t rehearsal_run(engine_t engine, std::string_view scratch, std::string_view options,
                              std::span<const std::string> copies, std::span<const rehearsal_statement_t> plan,
                              std::span<const std::string> leftovers, std::span<const std::string> rows = {},
                              std::span<const row_check_t> checks = {});

// Past this many rows (the catalog's estimate, over the copied tables) the copies stay empty: the
// copy and the comparison after the plan cost about two more passes over the rows than the plan
// itself, and past a million rows that is more than a review should wait for.
inline constexpr int64_t REHEARSAL_ROWS_LIMIT = 1'000'000;

// The rows of `tables` (the copied ones, by name) put into their copies in `scratch` as stored,
// one INSERT … SELECT each over every column but the generated ones.
std::vector<std::string> rehearsal_row_copies(engine_t engine, std::string_view database, std::string_view scratch,
                                              std::span<const table_t> live, std::span<const std::string> tables,
                                              name_case_t name_case);

// The values the plan keeps, compared after its statements on copies holding the rows: one check
// per copied table, each joining copy and original on the original's primary key and counting the
// rows whose columns of the same name differ as the server stores them (text converted back to
// the original's character set and compared byte for byte; other values by `<=>`). Tables the
// plan makes, drops, renames or writes rows of, columns it renames or drops, generated columns and
// tables without a primary key aren't compared. The checks stand after the plan's last statement
// (`statement` = the plan's size) and name the scratch database themselves.
std::vector<row_check_t> rehearsal_comparisons(engine_t engine, std::string_view database, std::string_view scratch,
                                               std::span<const table_t> live, std::span<const std::string> tables,
                                               std::span<const std::string> statements, name_case_t name_case);

// What copies of the tables don't hold, asked before the plan in the rehearsal: foreign keys of
// other databases' tables that point at the copied ones, triggers on them where the plan writes
// rows, and views, sequences and routines of the database the plan names. The first two make the
// plan unproven; the last, a plan statement refused on the copies.
enum class rehearsal_probe_t : uint8_t { NONE = 0, FOREIGN_KEYS = 1, TRIGGERS = 2, READS = 3 };
std::vector<row_check_t> rehearsal_probes(engine_t engine, std::string_view database,
                                          std::span<const std::string> tables, std::span<const std::string> statements);
rehearsal_probe_t rehearsal_probe_kind(const row_check_t& check);

// The catalog's estimate of the rows in `tables`.
int64_t rehearsal_row_estimate(std::span<const table_t> live, std::span<const std::string> tables,
                               name_case_t name_case);

// A row check to run among the copies: its statements' names qualified by `database` moved to `scratch`.
row_check_t rehearsal_check(engine_t engine, row_check_t check, std::string_view database, std::string_view scratch,
                            name_case_t name_case);

// The text of a SHOW CREATE TABLE result row's second cell as a copy's statement: a view's
// definition gives none (the empty text).
std::string rehearsal_copy(std::string_view create_text);

// The server's words about a copy, the scratch database's name put back as the tab's database.
std::string rehearsal_words(std::string_view text, std::string_view scratch, std::string_view database);

// An apply's rehearsal under way, as the schema tab keeps it (UI thread).
enum class rehearsal_step_t : uint8_t { NONE = 0, READING = 1, REHEARSING = 2 };
struct rehearsal_state_t {
    rehearsal_step_t step = rehearsal_step_t::NONE;
    std::vector<std::string> reads;  // READING: the statements of the read
    std::string scratch;             // REHEARSING: the scratch database
    rehearsal_run_t run;             // REHEARSING: what was sent
    std::vector<std::string> plan;   // the plan's statements as applied
    // The copies hold the rows: `tables` are those read, `checks` the plan's, each before the
    // statement it guards (kept as the tab's database names them; moved when sent).
    bool rows = false;
    std::vector<table_t> live;  // the tables as the rehearsal read them, whose rows the copies take
    std::vector<std::string> tables;
    std::vector<row_check_t> checks;
    // The server refused a scratch database on this connection, or the rehearsal of this plan (a
    // read, a copy): its words. The review then says the plan can't be proven, and the apply runs
    // it unrehearsed.
    std::string refused_connection;
    std::vector<std::string> refused_plan;
    std::string refused_reason;
};

// The plan's statements the rehearsal can't prove: UNPROVEN ones, as 1-based numbers.
std::vector<int64_t> unproven_statements(std::span<const rehearsal_statement_t> plan);

}  // namespace zevod
