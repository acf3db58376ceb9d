// The DDL parser's state, tokens and the operations its statement parsers share. Only the
// ddl_parse*.cpp files and their tests include this; callers use ddl_parse.h.
//
// Index of the parser's files:
//   ddl_parse_frame.cpp       tokens, token tests, problems, skipping, lookups, names, type words
//   ddl_parse.cpp             the statement loop, its end checks and the entry points
//   ddl_parse_create.cpp      CREATE TABLE elements and column definitions
//   ddl_parse_references.cpp  REFERENCES and FOREIGN KEY, CREATE INDEX, DROP TABLE, table renames
//   ddl_parse_alter.cpp       ALTER TABLE, its drops, renames and redefinitions, DROP INDEX
//   ddl_parse_losses.cpp      what a statement destroys of the stored data
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zevod/catalog.h"
#include "zevod/ddl_parse.h"
#include "zevod/schema.h"

namespace zevod {

enum class definition_token_kind_t : uint8_t { WORD = 0, NAME = 1, NUMBER = 2, STRING = 3, SYMBOL = 4, END = 5 };

struct definition_token_t {
    std::string text;  // NAME unquoted, STRING its inner text, END ";" or "GO"
    definition_token_kind_t kind = definition_token_kind_t::WORD;
    int64_t line = 1;
    uint8_t quote = 0;  // a NAME's opening quote character
    int64_t start = 0;  // byte offsets in the text (an END: the end of its statement)
    int64_t end = 0;
};

// A reference the text wrote, checked when the whole text has been applied.
struct pending_reference_t {
    std::string table_name;
    std::string column_name;
    int64_t key_place = 0;  // 0-based place in its foreign key
    bool implicit = false;  // no target column written: the target's primary key
    int64_t line = 0;
};

// A table dropped on an engine whose foreign keys belong to the referring table (SQLite), kept
// so that a rebuilt table renamed to its name becomes it again.
struct dropped_table_t {
    std::string name;
    int64_t created_line = 0;
    std::vector<schema_rename_t> renames;
};

struct parsed_constraint_t {
    constraint_kind_t kind = constraint_kind_t::PRIMARY;
    int64_t column_index = -1;
    int64_t key_index = -1;
};

struct found_constraint_t {
    parsed_constraint_t constraint;
    bool found = false;
};

enum class column_place_kind_t : uint8_t { END = 0, FIRST = 1, AFTER = 2 };

struct column_place_t {
    column_place_kind_t kind = column_place_kind_t::END;
    std::string after;
};

enum class drop_wanted_t : uint8_t { ANY_CONSTRAINT = 0, FOREIGN_KEY = 1, KEY_OR_INDEX = 2 };

// The plan check's copies of the tables one statement looks up, each taken at its first lookup,
// before the statement changes it: the state the server's checks compare the statement's result
// with. Only the looked-up tables can change, so nothing else is copied.
struct looked_up_tables_t {
    std::vector<int64_t> at;  // index in the parser's tables at the lookup
    std::vector<table_t> tables;
};

// What the statement being read said of a column, for the plan check: a key part given a
// prefix length (`body(100)`), or a character set or collation given (MODIFY … CHARACTER SET,
// CONVERT TO CHARACTER SET).
struct column_note_t {
    std::string table_name;
    std::string column_name;
    std::string character_set;
    std::string collation;
};

struct definition_parser_t {
    std::string_view text;
    std::vector<definition_token_t> tokens;
    int64_t position = 0;
    engine_t engine = engine_t::MARIADB;
    sql_rules_t rules;  // the session's (or the engine's) lexical rules, as the server reads the text
    name_case_t name_case;
    std::vector<table_t> tables;
    std::vector<int64_t> key_lines;  // per table: line of its CREATE, or of the drop of its primary key
    std::vector<bool> created_here;  // per table: made by this text
    std::vector<dropped_table_t> dropped_tables;
    std::vector<schema_problem_t> problems;
    std::vector<schema_rename_t> renames;
    std::vector<pending_reference_t> pending_references;
    bool report_not_kept = false;
    bool runs_as_typed = false;
    name_index_t name_index;
    std::span<const table_t> live_tables;
    std::span<const std::string> search_schemas;
    looked_up_tables_t* looked_up = nullptr;  // set by the plan check alone
    std::vector<column_note_t> key_prefixes;  // the statement's key parts with a prefix length
    std::vector<column_note_t> recoded;       // the statement's character sets and collations
    std::vector<std::string> unread_tables;   // made from a query: their columns unknown (plan check)
    std::vector<std::string> unheld_names;    // taken by objects the model doesn't hold (a renamed view)
};

// ---------------------------------------------------------------------------------------------
// Frame (ddl_parse_frame.cpp)
// ---------------------------------------------------------------------------------------------

// A double-quoted string comes as a NAME token (quote '"'): the clause readers take it as a
// string where the rules read it as one.
std::vector<definition_token_t> tokenize_definition(std::string_view text, const sql_rules_t& rules);
// The rules the parser reads `text` under (session_rules null: the engine's), and its tokens.
void start_definition_text(definition_parser_t& p, std::string_view text, const sql_rules_t* session_rules);
std::string p_unquote_definition_name(std::string_view text);

const definition_token_t* current_token(const definition_parser_t& p);
const definition_token_t* token_at(const definition_parser_t& p, int64_t index);
int64_t current_line(const definition_parser_t& p);  // the current token's line; 1 at the end
bool p_definition_word_is(const definition_parser_t& p, std::string_view word);
bool p_definition_word_equals(const definition_token_t& token, std::string_view word);
bool accept_definition_word(definition_parser_t& p, std::string_view word);
bool p_definition_token_is(const definition_parser_t& p, std::string_view text);
bool accept_definition_token(definition_parser_t& p, std::string_view text);
// The words stand in this order from the current token on (WORD tokens, any letter case).
bool p_definition_words_are(const definition_parser_t& p, std::span<const std::string_view> words);
// The engine reserves the words that begin MariaDB's and MySQL's own clauses (INDEX, KEY,
// PARTITION): PostgreSQL and SQLite don't, and there such a word may be a column's name.
bool p_reserves_clause_words(const definition_parser_t& p);
// MariaDB's WAIT n or NOWAIT after a table name (how long to wait for its lock), taken when there.
void accept_lock_wait(definition_parser_t& p);
bool p_at_statement_end(const definition_parser_t& p);
bool p_at_statement_start(const definition_parser_t& p);
std::string_view statement_text(const definition_parser_t& p);

void add_definition_problem(definition_parser_t& p, int64_t line, std::string_view message, bool is_warning);
bool fail_definition(definition_parser_t& p, std::string_view message, int64_t line);
bool expected_definition_token(definition_parser_t& p, std::string_view what);
void unshown(definition_parser_t& p, int64_t line, std::string_view message);
void not_kept(definition_parser_t& p, int64_t line, std::string_view message);
bool long_name_refused(definition_parser_t& p, std::string_view name, int64_t line, bool table_name);

void skip_definition_group(definition_parser_t& p);
void skip_definition(definition_parser_t& p);
void skip_definition_statement(definition_parser_t& p);
void skip_unkept(definition_parser_t& p, int64_t line, std::string_view after);

void index_parsed_tables(definition_parser_t& p);
int64_t find_parsed_table(const definition_parser_t& p, std::string_view name);                    // -1 when none
int64_t p_find_parsed_column(const table_t& table, std::string_view name, name_case_t name_case);  // -1 when none
bool p_unique_dropped_as_index(engine_t engine, const table_t& table, const parsed_constraint_t& found);

// Names
std::string name_as_kept(const definition_parser_t& p, const definition_token_t& token);
struct parsed_name_t {
    std::string name;
    bool ok = false;
};
parsed_name_t parse_definition_name(definition_parser_t& p);
parsed_name_t parse_table_name(definition_parser_t& p, bool search);
std::string table_name_of_parts(const definition_parser_t& p, std::span<const std::string> parts, bool search);
std::string name_in_schema_of(engine_t engine, std::string_view table_name, std::string_view name);
std::vector<std::string> split_object_name(std::string_view text);
struct name_list_t {
    std::vector<std::string> names;
    std::vector<std::string> prefixed;  // the names given a prefix length: `body(100)`
    bool ok = false;
    bool plain = false;
};
name_list_t parse_name_list(definition_parser_t& p, bool quiet);
void note_key_prefixes(definition_parser_t& p, std::string_view table_name, const name_list_t& list);
bool accept_index_kind(definition_parser_t& p);
bool p_is_constraint_word(std::string_view word);
std::string new_constraint_name(const definition_parser_t& p, constraint_kind_t kind, std::string_view table_name,
                                std::span<const std::string> columns, std::string_view written_name);
bool p_starts_constraint(const definition_parser_t& p);

// Types
std::string parse_type_words(definition_parser_t& p);
std::string type_token_text(const definition_token_t& token);
std::string double_quoted_string_sql(std::string_view text);
struct column_type_t {
    std::string canonical;
    std::string problem;
};
column_type_t read_column_type(engine_t engine, std::string_view type, const sql_rules_t& rules);
bool p_same_without_spaces(std::string_view a, std::string_view b);

// ---------------------------------------------------------------------------------------------
// Statement loop (ddl_parse.cpp)
// ---------------------------------------------------------------------------------------------

void read_schema_sql(definition_parser_t& p, std::string_view text);
// The object word of a CREATE (or ALTER) with a body (PROCEDURE, VIEW...) at the current token, else "".
std::string p_created_body(const definition_parser_t& p);
// Past a body to its statement's end: BEGIN ... END blocks nested, or to GO on SQL Server.
void skip_definition_body(definition_parser_t& p);

// ---------------------------------------------------------------------------------------------
// CREATE TABLE and columns (ddl_parse_create.cpp)
// ---------------------------------------------------------------------------------------------

bool parse_create_table(definition_parser_t& p, bool or_replace);
// A new table `name` holding `from`'s columns, keys and indexes (CREATE TABLE … LIKE); its
// foreign keys are not copied, and the indexes they stood on stay as plain indexes. Its index.
int64_t add_table_copy(definition_parser_t& p, int64_t from, std::string_view name, int64_t line);
bool parse_table_definition(definition_parser_t& p, int64_t table_index);
bool read_index_name(definition_parser_t& p, std::string& slot);
bool parse_column(definition_parser_t& p, int64_t table_index);
struct parsed_column_t {
    column_t column;
    bool ok = false;
    column_place_t place;
};
parsed_column_t parse_column_options(definition_parser_t& p, int64_t table_index, std::string_view n,
                                     std::string_view m, int64_t line);
bool p_live_has_clause(const column_t* live, std::string_view clause);
bool p_contains_without_spaces(std::string_view text, std::string_view part);
std::string column_taken(const definition_parser_t& p, int64_t table_index, std::string_view column_name);
struct place_index_t {
    int64_t index = 0;
    bool ok = false;
};
place_index_t column_place_index(definition_parser_t& p, int64_t table_index, const column_place_t& place,
                                 int64_t line);

// ---------------------------------------------------------------------------------------------
// References, CREATE INDEX, DROP TABLE, renames (ddl_parse_references.cpp)
// ---------------------------------------------------------------------------------------------

struct parsed_reference_t {
    std::string target;
    std::vector<std::string> columns;
    reference_action_t on_delete = reference_action_t::NO_ACTION;
    reference_action_t on_update = reference_action_t::NO_ACTION;
    bool ok = false;
};
parsed_reference_t parse_reference(definition_parser_t& p);
bool parse_foreign_key(definition_parser_t& p, int64_t table_index, int64_t line, std::string_view slot);
bool set_parsed_reference(definition_parser_t& p, std::string_view table_name, column_t& column,
                          std::string_view target, std::string_view target_column, int64_t place, int64_t line);
struct reference_target_t {
    int64_t table = -1;
    std::string column;
};
reference_target_t parsed_reference_target(const definition_parser_t& p, std::string_view references);
struct column_at_t {
    int64_t table = 0;
    int64_t column = 0;
};
std::vector<column_at_t> referring_columns(const definition_parser_t& p, int64_t table_index,
                                           std::string_view column_name, bool include_self);
void clear_parsed_foreign_key(table_t& table, int64_t column_index);
void clear_parsed_reference(column_t& column);

bool parse_index(definition_parser_t& p);
bool drop_parsed_tables(definition_parser_t& p, int64_t line);
// The tables dropped, after the refusals of foreign keys that point at them (unless CASCADE).
bool drop_tables_at(definition_parser_t& p, std::vector<int64_t> drops, bool cascade, int64_t line);
// The table taken out of the lists (its renames kept where a rebuild may bring it back); the
// caller indexes the tables again.
void remove_parsed_table(definition_parser_t& p, int64_t table_index);
std::vector<schema_rename_t> take_schema_renames(std::vector<schema_rename_t>& renames, std::string_view table_name,
                                                 std::string_view name);
void forget_schema_renames(std::vector<schema_rename_t>& renames, std::string_view table_name, std::string_view name);

bool rename_parsed_table(definition_parser_t& p, std::string_view old_name, std::string_view new_name, int64_t line);
bool rename_parsed_tables(definition_parser_t& p, int64_t line);
bool accept_sp_rename(definition_parser_t& p);
bool parse_sp_rename(definition_parser_t& p, int64_t line);

// ---------------------------------------------------------------------------------------------
// ALTER TABLE and DROP INDEX (ddl_parse_alter.cpp)
// ---------------------------------------------------------------------------------------------

bool parse_alter_table(definition_parser_t& p);
bool p_starts_alter_clause(const definition_parser_t& p);
bool mistyped_column_word(definition_parser_t& p);
bool parse_add_clause(definition_parser_t& p, int64_t table_index);

found_constraint_t p_find_parsed_constraint(const table_t& table, std::string_view name, name_case_t name_case);
void drop_parsed_constraint(definition_parser_t& p, int64_t table_index, const parsed_constraint_t& found,
                            int64_t line);
void drop_key_by_name(definition_parser_t& p, int64_t table_index, std::string_view name, drop_wanted_t wanted,
                      bool if_exists, int64_t line);
bool drop_named_key(definition_parser_t& p, int64_t table_index, drop_wanted_t wanted, int64_t line);
bool drop_parsed_index(definition_parser_t& p, int64_t line);

// The expression with every name or word that is `old_name` written as `new_name`, quoted.
std::string renamed_in_expression(const definition_parser_t& p, std::string_view expression, std::string_view old_name,
                                  std::string_view new_name);
bool rename_parsed_column(definition_parser_t& p, int64_t table_index, int64_t column_index, std::string_view new_name,
                          int64_t line);
void rename_parsed_constraint(table_t& table, const parsed_constraint_t& found, std::string_view new_name);
bool replace_column_definition(definition_parser_t& p, int64_t table_index, std::string_view old_name,
                               std::string_view new_name, int64_t line);

struct drop_clause_t {
    bool ok = false;
    uint8_t state = 0;
};
drop_clause_t parse_drop_clause(definition_parser_t& p, int64_t table_index, int64_t line, uint8_t continuation);
bool parse_rename_clause(definition_parser_t& p, int64_t table_index, int64_t line);

}  // namespace zevod
