// What every host of a tab's SQL editor starts from each frame: the tab's SQL rules, the
// theme's inks, the code fonts and the scaled line height. Hosts then set their own fields
// (table names, problems, completion, script name).
//
// Completion (editing_completion.cpp): suggest_sql_names is the completion procedure of every
// SQL editor of a tab. It offers the tables of the tab's database, the columns of the tables the
// statement at the caret names (or of the table an alias stands for), and SQL keywords and
// functions, in an order chosen from the word before the one being typed.
//
// Table references (editing_aliases.cpp): which tables the statement at the caret of the active
// tab's editor names and under which aliases, read in windows for long statements and cached so
// that typing re-scans only the text that changed.
//
// UI thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "editor/options.h"
#include "zevod/catalog.h"
#include "zevod/engine.h"
#include "zevod/sql_tables.h"

namespace vornel {

struct tab_t;
struct connection_database_t;

editor_options_t tab_editor_options(const tab_t& tab, editor_language_t language, bool read_only);

// ---- Completion -------------------------------------------------------------------------------

// The completion data a host hands its editor with suggest_sql_names, made afresh every frame.
struct suggest_source_t {
    const connection_database_t* database = nullptr;  // the tab's database, when its engine is known
    zevod::engine_t engine = zevod::engine_t::MARIADB;
    zevod::name_case_t name_case;
    std::span<const std::string> tables;  // names the host knows itself (a schema tab's own tables)
};

// The completion procedure (the editor's form; data is a suggest_source_t). Appends the entries
// in the order to show them; answers false when the statement's references are not read yet and
// nothing built so far would show, so the editor asks again next frame.
bool suggest_sql_names(void* data, const suggest_context_t& context, std::string_view word, bool forced,
                       std::vector<suggestion_t>& suggestions);

// The database's tables (typed names, "% rows"), then the source's own names it lacks.
void add_tables(std::vector<suggestion_t>& list, const suggest_source_t& source);
// The columns of the tables the references name (of every table when none names a table), each
// name once, with its first table as the detail.
void add_columns(std::vector<suggestion_t>& list, const connection_database_t* database, zevod::engine_t engine,
                 zevod::name_case_t name_case, std::span<const zevod::sql_table_reference_t> references);
// The keywords, then the functions.
void add_keywords(std::vector<suggestion_t>& list);

inline constexpr int64_t SQL_KEYWORD_COUNT = 75;
inline constexpr int64_t SQL_FUNCTION_COUNT = 25;
extern const std::string_view SQL_COMPLETION_WORDS[SQL_KEYWORD_COUNT + SQL_FUNCTION_COUNT];

// Per table of the database, in list order, what inserting it types: bare where an unqualified
// name reaches it, else qualified. Cached for one database until its table list changes; the
// view lasts until the next call with another database or list.
std::span<const std::string> typed_table_names(zevod::engine_t engine, const connection_database_t& database);
// How many times typed_table_names built its cache (for tests and benchmarks).
extern int64_t typed_table_names_builds;

// The names of the database's tables in list order (views of the catalog); empty without one.
std::vector<std::string_view> table_names(const connection_database_t* database);

// The word at the end of a text: its run of "_", ASCII letters and digits and bytes of 128 and
// above; without one, its last byte; empty for an empty text.
std::string_view p_word_before_cursor(std::string_view text);

// Whether the editor would show any of the suggestions for the word.
bool shows_any(std::span<const suggestion_t> suggestions, std::string_view word);

// ---- Table references and aliases --------------------------------------------------------------

// One scanned window of a statement: its text and the references found in it.
struct alias_part_t {
    std::string text;
    std::vector<zevod::sql_table_reference_t> references;
};
void free_alias_part(alias_part_t& part);

// Statements up to this size are read whole; longer ones in windows.
inline constexpr int64_t ALIAS_WHOLE_BYTES = 98304;
inline constexpr int64_t ALIAS_HEAD_BYTES = 16384;
inline constexpr int64_t ALIAS_BEFORE_CARET_BYTES = 49152;
inline constexpr int64_t ALIAS_AFTER_CARET_BYTES = 16384;
inline constexpr int64_t ALIAS_TAIL_BYTES = 16384;
inline constexpr int64_t ALIAS_LOOK_BACK_BYTES = 32768;

struct alias_parts_t {
    std::vector<std::string_view> parts;  // views into the statement, in text order
    bool ready = true;                    // false: the editor's lexing budget ran out
};
// The windows of the statement (a view into the editor's text) worth scanning: the whole of a
// statement up to ALIAS_WHOLE_BYTES; else its head, the stretch around the caret and its tail,
// each window but the head moved back to a token start, then merged where they meet.
alias_parts_t statement_alias_parts(std::string_view editor_id, std::string_view statement);

struct table_aliases_t {
    std::span<const zevod::sql_table_reference_t> references;  // valid until the next call
    bool complete = true;
};
// The table references of the statement at the caret of the tab's shown editor. Served from the
// cache while nothing it depends on changed; otherwise only windows whose text changed are
// scanned again.
table_aliases_t query_table_aliases(const tab_t* tab);
// The bytes handed to the reference scanner by the last call (for tests and benchmarks).
extern int64_t alias_bytes_scanned;
// Empties the scan cache.
void forget_table_aliases();

}  // namespace vornel
