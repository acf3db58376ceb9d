// The DDL parser: reads CREATE TABLE, CREATE INDEX, ALTER TABLE, DROP TABLE, DROP INDEX, RENAME
// TABLE and sp_rename statements written for an engine and applies them to a list of catalog
// tables (catalog.h). DDL text is outside input: the parser never stops at a fault; whatever it
// cannot read, apply or show becomes a schema_problem_t with its line, and it goes on with the
// next statement. Statements that change nothing the model holds are skipped, with a warning
// where the user should know.
//
// Entry points for the schema tab, the SQLite catalog refinement and table rebuilds. Each call
// owns its state and runs on the calling thread.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zevod/catalog.h"
#include "zevod/schema.h"

namespace zevod {

struct parsed_tables_t {
    std::vector<table_t> tables;
    std::vector<schema_problem_t> problems;
};

// DDL text to a new list of tables, starting from none. `search_schemas` are tried in order for
// an unqualified table name on engines with schemas. `session_rules`: the lexical rules of the
// session the text runs on (its string and quote modes); null reads it under the engine's own.
parsed_tables_t parse_sql_tables(std::string_view text, engine_t engine, name_case_t name_case,
                                 std::span<const std::string> search_schemas = {},
                                 const sql_rules_t* session_rules = nullptr);

struct applied_schema_sql_t {
    schema_t schema;                         // read back from the text of the edited tables, with its own problems
    std::vector<schema_rename_t> renames;    // the given renames joined with those the DDL made
    std::vector<schema_problem_t> problems;  // the parser's alone
};

// The schema tab's typed SQL: the schema as work tables for the engine (reusing the live
// constraint names), the DDL applied to them, and the result read back as a new schema. Lines
// the diagram can't show are warnings that say they still run as typed.
applied_schema_sql_t apply_schema_sql(const schema_t& schema, std::string_view text, engine_t engine,
                                      std::span<const table_t> live_tables, std::span<const schema_rename_t> renames,
                                      std::span<const std::string> search_schemas = {},
                                      const sql_rules_t* session_rules = nullptr);

// What rebuilding `table` (one of `tables`, the live catalog) from the model would lose: the
// messages of reading its stored CREATE text, warnings and errors alike. Empty without a definition.
std::vector<std::string> remake_losses(engine_t engine, const table_t& table, std::span<const table_t> tables,
                                       name_case_t name_case);

// The first statement of a plan that the server would refuse, run one by one over `live` (the
// catalog as read): on MariaDB and MySQL, which run each DDL statement on its own, a refusal half
// way leaves the statements before it done, so a plan is checked before its first statement. The
// refusals known here: a column a foreign key uses (either side) retyped while the key stands; a
// text or blob column in a new key without a prefix length (MariaDB from 10.4 keeps a unique key
// on one by a hash); a statement naming a column, table or key that doesn't stand at that point.
// Tables the plan makes from a query are followed without their columns, which only the server
// knows. `statement` is -1 when none is refused; `reason` is the server's own wording. Other
// engines change their schema in a transaction: none. Linear in statements and tables: one
// working copy of the catalog, and a statement copies only the tables it names. The statements
// read under `session_rules` (null: the engine's).
struct plan_refusal_t {
    int64_t statement = -1;
    std::string reason;
};
plan_refusal_t plan_refusal(engine_t engine, std::span<const table_t> live, std::span<const std::string> statements,
                            name_case_t name_case, std::string_view server_version,
                            const sql_rules_t* session_rules = nullptr);

// Some statement of the text destroys stored data when it runs: it drops a table, a database or
// a schema, empties a table (TRUNCATE, or DELETE without a WHERE), or drops or empties part of
// one (a column, a partition, a system-versioned table's history). Read by the statement's
// words under the engine's rules, never by a search of its text; a routine's body, which runs
// when called, doesn't count.
bool p_drops_data(std::string_view text, engine_t engine, const sql_rules_t* session_rules = nullptr);

// Some statement of the text deletes or changes rows that stand: UPDATE, DELETE, TRUNCATE, MERGE,
// REPLACE, INSERT OR REPLACE, an INSERT with ON DUPLICATE KEY UPDATE or ON CONFLICT … DO UPDATE,
// each also inside or after a WITH. Read as p_drops_data reads; a routine's or trigger's body
// doesn't count.
bool p_changes_rows(std::string_view text, engine_t engine, const sql_rules_t* session_rules = nullptr);

// The text's statements for the engine (one per GO batch on SQL Server), each without leading
// blanks and comments, with its ";" when one followed it.
std::vector<std::string> schema_statements(std::string_view text, engine_t engine,
                                           const sql_rules_t* session_rules = nullptr);

}  // namespace zevod
