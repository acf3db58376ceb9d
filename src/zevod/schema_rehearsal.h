// The rehearsal of a schema plan on MariaDB and MySQL, which can't roll DDL back: a statement the
// server refuses half way leaves the ones before it done. So before the first statement runs, the
// plan runs on copies of the tables it touches (and those one foreign key away, either way) in
// a scratch database the apply makes and drops; the first statement the server refuses there
// refuses the whole plan, in the server's own words.
//
// On MariaDB a plan whose tables fit REHEARSAL_ROWS_LIMIT is tried on copies holding the rows
// (unless its ALTER TABLEs are all made instantly on empty copies, rehearsal_instant, or the row
// checks follow it whole under a strict sql_mode and find its rows fit), each with its table's
// own engine, its checks between its statements as in a replay, and after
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
#include <utility>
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
// `name` is one of `names`, compared as the catalog compares table names.
bool p_table_listed(std::span<const std::string> names, std::string_view name, name_case_t name_case);

// A scratch database carries this comment where the server keeps one (MariaDB 10.5 and later), so
// that a leftover is known for one of ours, never a user's database named like one.
inline constexpr std::string_view REHEARSAL_COMMENT = "vornel rehearsal";
bool p_rehearsal_marks(engine_t engine, std::string_view server_version);

// Whose scratch database is still in use: the session of a rehearsal holds a named lock of the
// scratch database's name from before it makes the database until its run's ending, so a scratch
// database whose lock no session holds (IS_FREE_LOCK) was left by a program or a session that is
// gone, and the next rehearsal on that server drops it (`rehearsal_leftovers_query` lists them,
// among those the user may drop). The server releases a session's locks when the session ends.
std::string rehearsal_lock(engine_t engine, std::string_view scratch);
std::string rehearsal_leftovers_query();
// The ending's last statement: the rehearsal's own lock released, and no other.
std::string rehearsal_release(engine_t engine, std::string_view scratch);
// Of `names` (scratch databases an ended apply of this program left), those whose lock no live
// session holds, one column: a session still rehearsing in one keeps it.
std::string rehearsal_free_query(engine_t engine, std::span<const std::string> names);
// A user variable or prepared statement of the rehearsal's: `stem` and the scratch database's own
// hex, so that no two rehearsals share one.
std::string rehearsal_own_name(std::string_view stem, std::string_view scratch);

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

// Every reading of a plan statement here takes `rules`, the session's own (its sql_mode's string
// and quote rules): the server reads the statement so.
//
// What a plan statement does, read once from its tokens (schema_rehearsal_names.cpp): its kind,
// and every name with its role and database. TABLE: a table's (or sequence's) name, where a table
// stands; COLUMN: qualifier.name in an expression, or database.table.name; ROUTINE: database.f().
enum class rehearsal_name_role_t : uint8_t { TABLE = 0, COLUMN = 1, ROUTINE = 2 };
struct rehearsal_name_t {
    rehearsal_name_role_t role = rehearsal_name_role_t::TABLE;
    std::string database;   // as written; empty: the session's
    std::string qualifier;  // COLUMN: the table or alias before the name
    std::string name;
    int64_t database_at = -1;  // where the database's part is written (TABLE, COLUMN), and its size
    int64_t database_size = 0;
};
struct rehearsal_reading_t {
    rehearsal_role_t role = rehearsal_role_t::SKIP;
    std::vector<rehearsal_name_t> names;
    std::vector<std::string> aliases;  // names the statement gives with AS or after a table
    std::string unsettled;             // why its names can't all be told; empty when they can
};
rehearsal_reading_t read_rehearsal_statement(engine_t engine, const sql_rules_t& rules, std::string_view statement,
                                             bool rows);

// One plan statement for the rehearsal: `database` is the tab's database, `scratch` the scratch
// one. It runs (RUN) only when every name it writes is settled in `database` or the session's:
// a name qualified with `database` is moved to `scratch`; another database, a qualified routine,
// a column's qualifier that is neither a table of the plan (`tables`: live and made by the plan)
// nor an alias of the statement, a name that can't be told, and any qualifier naming one of
// `databases` (the server's) other than `database` make the statement UNPROVEN: a rehearsal must
// not touch another database. With `rows` (copies holding rows), an INSERT, UPDATE, DELETE or
// REPLACE runs too.
rehearsal_statement_t rehearsal_statement(engine_t engine, const sql_rules_t& rules, std::string_view statement,
                                          std::string_view database, std::string_view scratch,
                                          std::span<const std::string> tables, name_case_t name_case, bool rows = false,
                                          std::span<const std::string> databases = {});

// Every statement of the plan through rehearsal_statement, the tables being the live ones and
// those the plan's statements name where a table stands. With `rows`, a statement that moves a
// sequence through a column's default (an INSERT or REPLACE into such a table) is UNPROVEN: the
// copy's default names the real sequence, database and all. A sequence the statement names itself
// is a copy's (rehearsal_sequences).
std::vector<rehearsal_statement_t> rehearsal_plan(engine_t engine, const sql_rules_t& rules,
                                                  std::span<const std::string> statements, std::string_view database,
                                                  std::string_view scratch, std::span<const table_t> live,
                                                  name_case_t name_case, bool rows = false,
                                                  std::span<const std::string> databases = {});

// A statement of the checks, its names qualified by `database` qualified by `scratch`; every other
// name as it is.
std::string rehearsal_moved(engine_t engine, const sql_rules_t& rules, std::string_view statement,
                            std::string_view database, std::string_view scratch, name_case_t name_case);

// The live tables a plan touches: those its statements name (and those whose rows their keys
// cascade to from them), and every table one foreign key away from them, either way: what the
// server reads to judge the plan. A copy's keys to a table not copied stand unchecked (the copies
// are made with the checks off). Catalog order, as names (not name texts).
std::vector<std::string> rehearsal_tables(engine_t engine, const sql_rules_t& rules, std::span<const table_t> live,
                                          std::span<const std::string> statements, name_case_t name_case);

// The views and stored functions of `database` the plan reads are copied beside the tables, so
// that a plan reading one is tried as the server runs it. The reads ask which of the names the
// plan and the texts read so far give are views or functions (rehearsal_objects_query: rows of
// kind and name), and SHOW CREATE VIEW or FUNCTION of each the plan reaches, after the sequences;
// the apply reads again while a text names one more (a view over a view), and the tables they
// read are copied with the plan's. Procedures aren't: a copied function calls none.
enum class rehearsal_object_kind_t : uint8_t { VIEW = 0, FUNCTION = 1 };
struct rehearsal_object_t {
    rehearsal_object_kind_t kind = rehearsal_object_kind_t::VIEW;
    std::string name;
};
// SHOW CREATE DATABASE of the tab's database (its character set and collation, which a plan's
// new tables take), then SHOW CREATE TABLE of each table, in that database, the sequences', the
// views' and functions' texts, which of `names` are views or functions (when any is given), then
// the server's databases (one column; the last read), which rehearsal_plan's `databases` take.
std::vector<std::string> rehearsal_reads(engine_t engine, std::string_view database,
                                         std::span<const std::string> tables,
                                         std::span<const std::string> sequences = {},
                                         std::span<const rehearsal_object_t> objects = {},
                                         std::span<const std::string> names = {});

// The sequences of `database` the plan's statements read or move (NEXT VALUE FOR s, NEXTVAL(s)…),
// unqualified or qualified by `database`, but those the plan makes: the copies hold them too, made
// from SHOW CREATE SEQUENCE (read after the tables, before the databases), so that the plan moves
// a copy's sequence and never the real one.
std::vector<std::string> rehearsal_sequences(const sql_rules_t& rules, std::span<const std::string> statements,
                                             std::string_view database, name_case_t name_case);

// Rows of kind ('VIEW' or 'FUNCTION') and name: which of `names` are views or functions of `database`.
std::string rehearsal_objects_query(engine_t engine, std::string_view database, std::span<const std::string> names);
// The names a text gives, unquoted, each part of a dotted name apart: what it may read.
std::vector<std::string> rehearsal_text_names(const sql_rules_t& rules, std::string_view text);

// The copy of a view or function from its SHOW CREATE text (`mode`: a function's sql_mode cell),
// to run in the scratch database. The text is read with the session's `rules`; a function made
// under other string rules isn't copied. Its DEFINER goes (the copy runs as the apply's user),
// and names qualified with `database` move to `scratch`. `sql` is empty when it isn't copied:
// `refusal` says why when the reply says more than was asked (one CREATE of that view or
// function, unqualified; as rehearsal_copy); `unheld` says why when the copy could reach past
// the scratch database or do what the plan doesn't ask (another database named, a name that
// can't be told, a write, a call, dynamic SQL, a lock, a server or session setting): the plan
// reading it is then unproven. `tables` are the names a column's qualifier may give.
struct rehearsal_object_copy_t {
    std::string sql;
    std::string refusal;
    std::string unheld;
};
rehearsal_object_copy_t rehearsal_object_copy(engine_t engine, const sql_rules_t& rules,
                                              const rehearsal_object_t& object, std::string_view create_text,
                                              std::string_view mode, std::string_view database,
                                              std::string_view scratch, std::span<const std::string> tables,
                                              name_case_t name_case, std::span<const std::string> databases = {});

// The options of a SHOW CREATE DATABASE text, "DEFAULT CHARACTER SET latin1 COLLATE ...", for the
// scratch database; empty when the text says none.
std::string rehearsal_database_options(std::string_view create_text, const sql_rules_t& rules);

// The rehearsal as one run, in the scratch database (the run's database; its first statement is
// sent before the database exists): CREATE DATABASE, leftovers of earlier rehearsals dropped, the
// copies made (and filled by `rows`) with the foreign key checks off (their order then doesn't
// matter), the checks as they were, then the plan's statements, each of `checks` (moved by
// rehearsal_check) just before the one it guards. `ending` drops the scratch database; the run
// sends it after its last statement or the one that failed. A plan statement's step is PLAN with
// its index in `plan`, a check's CHECK and OWN with its index in `checks`, the rest FRAME.
statement_run_t rehearsal_run(engine_t engine, std::string_view scratch, std::string_view options,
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
std::vector<row_check_t> rehearsal_comparisons(engine_t engine, const sql_rules_t& rules, std::string_view database,
                                               std::string_view scratch, std::span<const table_t> live,
                                               std::span<const std::string> tables,
                                               std::span<const std::string> statements, name_case_t name_case);

// What copies of the tables don't hold, asked before the plan in the rehearsal: foreign keys of
// other databases' tables that point at the copied ones, triggers on them where the plan writes
// rows, and views, sequences and routines of the database the plan names. The first two make the
// plan unproven; the last, a plan statement refused on the copies.
enum class rehearsal_probe_t : uint8_t { NONE = 0, FOREIGN_KEYS = 1, TRIGGERS = 2, READS = 3 };
// The READS probe counts the names copies don't hold (not `held`: the copied sequences, views
// and functions) and lists them all, one a line, so the refusal names the one its statement names.
std::vector<row_check_t> rehearsal_probes(engine_t engine, const sql_rules_t& rules, std::string_view database,
                                          std::span<const std::string> tables, std::span<const std::string> statements,
                                          std::span<const std::string> held = {});
rehearsal_probe_t rehearsal_probe_kind(const row_check_t& check);
// Of `listed` (the READS probe's list), the first name `statement` gives; empty when it gives none,
// and its refusal on the copies is then the server's answer to the statement itself.
std::string rehearsal_read_named(const sql_rules_t& rules, std::string_view listed, std::string_view statement,
                                 name_case_t name_case);

// The catalog's estimate of the rows in `tables`.
int64_t rehearsal_row_estimate(std::span<const table_t> live, std::span<const std::string> tables,
                               name_case_t name_case);

// A row check to run among the copies: its statements' names qualified by `database` moved to `scratch`.
row_check_t rehearsal_check(engine_t engine, const sql_rules_t& rules, row_check_t check, std::string_view database,
                            std::string_view scratch, name_case_t name_case);

// The text of a SHOW CREATE TABLE (or SEQUENCE) result row's second cell as a copy's statement,
// spelled for the session (rehearsal_session_text) and read with its rules (`rules`): a view's
// definition gives none (the empty text). The text is run as read here, so it must be one statement
// by the splitter, CREATE TABLE (or CREATE SEQUENCE) of `table` unqualified, holding no query; else none, and
// `refusal` (when given) says why: a reply that says more than it was asked may come from
// anyone between the program and the server. A table whose rows may live outside it (an engine
// not known to keep them in the table's own storage, a MERGE table's UNION, another server's
// CONNECTION, a DATA or INDEX DIRECTORY) is copied as its columns and keys alone in a local
// engine: a copy as it stands would write the original's rows.
std::string rehearsal_copy(std::string_view server_text, std::string_view table, const sql_rules_t& rules,
                           std::string* refusal = nullptr);

// A SHOW CREATE answer spelled as a session under `rules` reads it: the server writes its strings
// with backslash escapes whatever the session's sql_mode, so under NO_BACKSLASH_ESCAPES each
// string holding one is written with its bytes as they are (and names in double quotes, under
// ANSI_QUOTES, in backticks). Elsewhere the text as it came.
std::string rehearsal_session_text(std::string_view text, const sql_rules_t& rules);

// The server's words about a copy, the scratch database's name put back as the tab's database
// where it qualifies a name; alone (CREATE DATABASE refused) it stays, being no database of the tab.
std::string rehearsal_words(std::string_view text, std::string_view scratch, std::string_view database);

// An apply's rehearsal, as the schema tab keeps it (UI thread); where it stands is the tab's
// apply stage (reading, rehearsing).
struct rehearsal_state_t {
    std::vector<std::string> reads;  // reading: the statements of the read
    std::string scratch;             // the scratch database, named (and its lock taken) by the reads
    std::string free_query;          // reading: which of those this program left no session holds
    statement_run_t run;             // rehearsing: what was sent
    std::vector<std::string> plan;   // the plan's statements as applied
    // The copies hold the rows: `tables` are those read, `checks` the plan's, each before the
    // statement it guards (kept as the tab's database names them; moved when sent).
    bool rows = false;
    std::vector<table_t> live;  // the tables as the rehearsal read them, whose rows the copies take
    std::vector<std::string> tables;
    std::vector<std::string> sequences;  // read after the tables and copied beside them
    // The views and functions the plan reaches, read after the sequences and copied after the
    // tables; the names asked which are views or functions; reads so far; those not copied, with why.
    std::vector<rehearsal_object_t> objects;
    std::vector<std::string> object_names;
    int64_t read_rounds = 0;
    std::vector<std::pair<std::string, std::string>> unheld_objects;
    std::vector<row_check_t> checks;
    // The plan runs on empty copies, its ALTER TABLEs given ALGORITHM=INSTANT (rehearsal_instant),
    // before any copy of the rows: a statement refused there sends the plan to copies holding
    // them. `instant_refused` is the plan so sent.
    bool instant = false;
    std::vector<std::string> instant_refused;
    // A typed plan not made instantly whose every statement the row checks follow, on a session
    // whose sql_mode refuses what a column can't hold: its rows are asked before it (once each
    // column the checks need) in place of copies holding them, and its copies stay empty.
    std::vector<std::string> rows_checked;
    // That plan, refused by its checks (or their run failed): tried on copies holding the rows
    // after all, so that the refusal is the server's own at the statement it stops at.
    std::vector<std::string> rows_checked_refused;
    // The server refused a scratch database on this connection, or the rehearsal of this plan (a
    // read, a copy): its words. The review then says the plan can't be proven, and the apply runs
    // it unrehearsed.
    std::string refused_connection;
    std::vector<std::string> refused_plan;
    std::string refused_reason;
};

// Past REHEARSAL_ROWS_LIMIT the copies stay empty: the server proves there what doesn't depend on
// rows, and the row checks (typed_plan_row_checks, schema_row_checks) ask the rows as they stand
// before the plan. What those checks follow is the change from the saved schema to the edited one,
// over the rows before the first statement (after the plan's leading UPDATEs, DELETEs and INSERTs
// where `rows_first_checked`: the checks read them inside their transaction). They cover a kept
// column's new type or NOT NULL, a new unique, primary or foreign key over kept columns or over a
// column the plan adds with a constant DEFAULT, a typed CHECK over kept columns and a change of
// character set. Any other statement whose success hangs on the rows is named here, with why in a
// few words: one that changes rows after the schema changed, and every statement after rows the
// checks didn't read changed; one over a column an earlier statement added (but a key over a plain
// added column) or changed, and a column changed twice (only where it ends is checked); a
// generated column added or made, or a column changed in a table holding generated columns (their
// values are computed anew); a table filled from a query; a table partitioned anew. A table with
// triggers, or one another database's foreign key points at, is found by rehearsal_probes.
struct unchecked_statement_t {
    int64_t number = 0;  // 1-based
    std::string why;     // "statement 3 makes NOT NULL column c of t, which statement 1 added: …"
};
std::vector<unchecked_statement_t> rows_unchecked_statements(engine_t engine, const sql_rules_t& rules,
                                                             std::span<const std::string> plan,
                                                             std::span<const table_t> live, name_case_t name_case,
                                                             bool rows_first_checked);

// A plan of ALTER TABLEs is first tried on empty copies, each statement given ALGORITHM=INSTANT:
// a change the server makes so on an empty copy it makes so on the table whatever its rows (it
// decides by the definition alone), reading and writing none, so no row can stop it or change a
// value, and the plan needs no copies of the rows. True, with `plan`'s RUN statements so given,
// where each statement is an ALTER TABLE that may take the clause (none of its own, no
// partitioning options, nothing after its end); else false and `plan` as it was.
bool rehearsal_instant(const sql_rules_t& rules, std::span<rehearsal_statement_t> plan);

// The plan's statements the rehearsal can't prove: UNPROVEN ones, as 1-based numbers.
std::vector<int64_t> unproven_statements(std::span<const rehearsal_statement_t> plan);

}  // namespace zevod
