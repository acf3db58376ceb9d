// The engine table: one constant row per database engine holding every per-engine fact of the
// database side: names, ports, capability flags, version thresholds, server error numbers, the
// lexical rules, quote characters, identifier limits, word lists and SQL templates. Per-engine
// behaviour is data first; code that must differ per engine switches on `ENGINES[e].protocol`.
//
// Read by nearly everything on the database side (lexer, splitter, classifiers, quoting, DDL,
// connections, engines, worker) from any thread; the table is constant and needs no lock.
//
// Also here: server version texts read as version triples, MariaDB told from MySQL by the
// version text, and database files recognised on disk (logins, session rules, schema checks,
// opening a file by its path).
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/fatal.h"

namespace zevod {

// ---------------------------------------------------------------------------------------------
// Engines and protocols
// ---------------------------------------------------------------------------------------------

enum class engine_t : uint8_t { MARIADB = 0, MYSQL = 1, POSTGRES = 2, MSSQL = 3, SQLITE = 4 };
inline constexpr int ENGINE_COUNT = 5;

// MariaDB and MySQL share one wire protocol.
enum class protocol_t : uint8_t { MARIADB = 0, POSTGRES = 1, MSSQL = 2, SQLITE = 3 };

// Kinds of table constraint; `constraint_name_scope` is indexed by it.
enum class constraint_kind_t : uint8_t { PRIMARY = 0, UNIQUE = 1, FOREIGN = 2, INDEX = 3 };

// How a database compares names: true = byte for byte, false = ignoring ASCII case.
struct name_case_t {
    bool tables_exact = false;
    bool columns_exact = false;
};

// ---------------------------------------------------------------------------------------------
// Server versions
// ---------------------------------------------------------------------------------------------

// (major, minor, patch), compared in that order. As a threshold, 0.0.0 is met by every parsed
// version and VERSION_NEVER by none.
struct server_version_t {
    int64_t major = 0;
    int64_t minor = 0;
    int64_t patch = 0;
    friend constexpr auto operator<=>(const server_version_t&, const server_version_t&) = default;
};

inline constexpr server_version_t VERSION_ALWAYS = {0, 0, 0};
inline constexpr server_version_t VERSION_NEVER = {INT64_MAX, 0, 0};

constexpr bool p_version_at_least(server_version_t version, server_version_t threshold) {
    return version >= threshold;
}

// The dotted number at `start` of a version text: up to three runs of digits joined by "." and
// a digit. A component keeps the value of its first nine digits; further digits are consumed.
server_version_t p_version_from(std::string_view text, int64_t start);

// The first dotted number of a server's version text ("5.5.5-10.11.6-MariaDB" reads 5.5.5), else
// its first number ("15" reads 15.0.0); ok is false, with 0.0.0, when the text holds no digit.
struct parsed_version_t {
    server_version_t version;
    bool ok = false;
};
parsed_version_t p_parse_server_version(std::string_view text);

// ---------------------------------------------------------------------------------------------
// Session state words
// ---------------------------------------------------------------------------------------------

// 16-bit flags of what a server session holds that a new session would not have.
using session_state_t = uint16_t;
namespace session_state {
inline constexpr session_state_t SETTINGS = 1;      // settings differ from their values at login
inline constexpr session_state_t VARIABLES = 2;     // user variables or session context values
inline constexpr session_state_t TEMP_TABLES = 4;   // temporary tables exist
inline constexpr session_state_t PREPARED = 8;      // prepared statements exist
inline constexpr session_state_t CURSORS = 16;      // cursors stay open
inline constexpr session_state_t TABLE_LOCKS = 32;  // table locks are held
inline constexpr session_state_t NAMED_LOCKS = 64;  // named, advisory or application locks
inline constexpr session_state_t LISTENING = 128;   // LISTEN channels
inline constexpr session_state_t IDENTITY = 256;    // role or identity changed
inline constexpr session_state_t UNNAMED = 512;     // something else (a routine was called...)
}  // namespace session_state

// A procedure or function whose call gives a session `state`, or with `clears` takes it away.
struct session_state_word_t {
    std::string_view word;
    session_state_t state = 0;
    bool clears = false;
};

// ---------------------------------------------------------------------------------------------
// Lexical rules
// ---------------------------------------------------------------------------------------------

// Two consecutive words that together make a statement a write ("ENABLE TRIGGER").
struct sql_word_pair_t {
    std::string_view first;
    std::string_view second;
};

// An engine's lexical rules. Each ENGINES row holds the engine's values; a connected session
// holds an adjusted copy (server version, escape and quote modes). The lexer only reads it.
struct sql_rules_t {
    bool backslash_escapes = false;         // a backslash in a quoted string escapes the next byte
    bool hash_comments = false;             // "#" starts a line comment
    bool dash_comment_needs_space = false;  // "--" is a comment only before a byte 0..32, 127 or the end
    bool double_quote_strings = false;      // double quotes enclose strings (otherwise names)
    bool backtick_names = false;            // backticks enclose names
    bool dollar_quotes = false;             // "$tag$ ... $tag$" strings
    bool escape_strings = false;            // E'...' strings with backslash escapes
    bool bracket_names = false;             // [names]
    bool nested_comments = false;           // block comments nest
    bool go_batches = false;                // a line holding GO ends a batch
    bool delimiter_lines = false;           // DELIMITER lines change the statement end
    bool routine_bodies = false;            // routine and trigger bodies keep their inner semicolons
    bool string_escape_setting = false;     // standard_conforming_strings can switch backslash escapes
    bool paren_semicolons = false;          // semicolons inside parentheses do not end a statement
    bool versioned_comments = false;        // "/*!" and "/*M!" comments may hold code
    bool folds_bare_names = false;          // unquoted names fold to lower case
    bool variable_names = false;            // a word right after "@" is a variable name
    bool compound_statements = false;       // BEGIN ... END blocks stand as statements of their own
    bool cr_ends_line_comments = false;     // a carriage return ends a line comment
    bool versioned_m_skipped = false;       // "/*M!" comments never hold code
    int32_t versioned_server = 0;           // major * 10000 + minor * 100 + patch; 0 = unknown
    int32_t versioned_others_from = 0;      // range of another server's versioned comments; 0 = none
    int32_t versioned_others_through = 0;
    std::span<const sql_word_pair_t> write_pairs;  // word pairs that make a statement a write
};

// ---------------------------------------------------------------------------------------------
// Type table records (their rows belong to the column types of each engine)
// ---------------------------------------------------------------------------------------------

// A portable base name this engine spells otherwise. `arguments`: 0 `written` alone, 1 followed
// by everything after the base name, 2 the same only when the type has a size.
struct type_translation_t {
    std::string_view name;
    std::string_view written;
    std::string_view written_unsigned;  // written instead for an UNSIGNED integer; empty = same
    uint8_t arguments = 0;
};

// A type name with the server version from which the engine has it (0.0.0: always).
struct type_since_t {
    std::string_view name;
    server_version_t since;
};

// A type whose size exceeds `limit` is written as `replacement` ("%" takes the size).
struct type_size_limit_t {
    std::string_view name;
    int64_t limit = 0;
    std::string_view replacement;
};

// Bytes one key column of a type takes: `fixed` plus `per_unit` for each started group of
// `units` units of its size (`default_units` when unsized); `scaled` counts a precision's scale apart.
struct key_byte_size_t {
    std::string_view name;
    int64_t fixed = 0;
    int64_t per_unit = 0;
    int64_t units = 0;
    int64_t default_units = 0;
    bool scaled = false;
};

struct key_type_class_t {
    std::string_view type;
    std::string_view type_class;  // `class` is a C++ keyword
};

struct key_type_conversion_t {
    std::string_view from;
    std::string_view to;
};

struct prefix_key_limit_t {
    std::string_view name;
    int64_t limit = 0;
};

// A server type text read back under another name; with `flag` the text's arguments follow it.
struct type_display_name_t {
    std::string_view written;
    std::string_view shown;
    bool flag = false;
};

// A type the table form offers. `arguments`: 0 none, 1 a length, 2 fractional-second digits,
// 3 precision and scale, 4 a list of values.
struct type_choice_t {
    std::string_view name;
    uint8_t arguments = 0;
    server_version_t since;
};

// ---------------------------------------------------------------------------------------------
// The row
// ---------------------------------------------------------------------------------------------

using word_list_t = std::span<const std::string_view>;

// One engine's row. Strings are views of constant text; an empty string or list means the
// engine has no such statement or word. Templates take "%1", "%2"... by number; names and
// literals put into them are already written as SQL.
struct engine_info_t {
    // Identity and connection
    std::string_view display_name;
    protocol_t protocol = protocol_t::MARIADB;
    std::string_view family_name;  // word in a server version text that marks this engine
    std::string_view key;          // lower-case key stored in settings and files
    int64_t default_port = 0;
    bool second_connection = false;  // a server reached by host and port (false: a local file)
    uint8_t database_binding = 0;    // 0 switched by use_database_sql, 1 fixed by login, 2 one fixed database
    std::string_view fixed_database;
    word_list_t file_extensions;
    std::string_view file_magic;  // first 16 bytes of a database file
    bool database_optional = false;
    uint8_t catalog_database_switch = 0;  // 0 catalog queries name the database; else switch first
    uint8_t cancel_method = 0;            // 0 second connection, 1 attention message, 2 library interrupt
    bool windows_login = false;
    bool has_schemas = false;
    bool results_name_tables = false;
    bool orders_columns = false;
    bool pending_result_sets = false;
    name_case_t name_case;
    bool reads_name_case = false;

    // Types and constraints
    bool array_types = false;
    bool user_types = false;
    word_list_t computed_only_types;
    std::span<const constraint_kind_t> named_constraint_kinds;
    std::span<const constraint_kind_t> kept_constraint_name_kinds;
    bool restrict_is_no_action = false;
    bool reference_types_alike = false;
    bool key_types_ignore_sizes = false;
    bool checks_reference_types = false;
    bool nullability_is_column_change = false;
    bool reorders_columns = false;
    bool restates_collation = false;
    bool capitals_in_referenced_names = false;
    bool end_session_checks_start = false;
    std::string_view nontransactional_note;
    bool script_keeps_inserts_apart = false;
    bool script_joins_statements = false;
    bool indexed_columns_locked = false;
    bool identity_change_remakes_table = false;
    bool rebuilds_tables = false;
    bool unique_keys_are_indexes = false;
    bool renamed_column_keys_rule = false;
    bool refuses_cascade_cycles = false;
    bool foreign_keys_make_indexes = false;
    bool unique_keys_apart = false;
    uint8_t drop_column_key_rule = 0;    // 0 refused, 1 the key goes too, 2 the column leaves the key
    uint8_t drop_column_index_rule = 0;  // the same for indexes
    server_version_t fk_index_required_from;
    bool single_key_auto_increment = false;
    bool any_type_name = false;
    bool columns_from_create_text = false;

    // Transactions, sessions and server errors. An error matches by SQLSTATE where that is not
    // empty, else by number; 0 with an empty SQLSTATE: the engine has no such error.
    server_version_t xa_outlives_session_from;
    server_version_t prepared_branch_left_from;
    std::string_view activity_privilege_note;
    int64_t read_only_error = 0;
    std::string_view read_only_sqlstate;
    int64_t unknown_xid_error = 0;
    std::string_view unknown_xid_sqlstate;
    int64_t xid_exists_error = 0;
    std::string_view xid_exists_sqlstate;
    int64_t unknown_thread_error = 0;
    std::string_view unknown_thread_sqlstate;
    int64_t not_rolled_back_error = 0;
    std::string_view not_rolled_back_sqlstate;

    // Connection strings
    word_list_t url_schemes;
    word_list_t jdbc_subprotocols;
    bool jdbc_semicolon_properties = false;
    word_list_t driver_words;
    bool blank_separated_pairs = false;
    uint8_t pair_key_family = 0;  // 0 host-style keys, 1 server key with port key, 2 server key alone

    // Lexical rules and names
    sql_rules_t rules;
    char quote_open = 0;
    char quote_close = 0;
    int64_t name_limit = 0;
    bool name_limit_in_characters = false;
    word_list_t reserved_words;  // upper case; searched linearly, ASCII case ignored
    word_list_t system_databases;
    std::string_view default_schema;

    // SQL texts
    std::string_view current_schemas_sql;
    std::string_view list_databases_sql;
    std::string_view create_database_sql;  // %1 the database name as SQL
    std::string_view use_database_sql;     // %1 the database name as SQL
    std::string_view first_rows_sql;       // %1 the table as SQL, %2 the row count
    std::string_view explain_sql;          // %1 the statement
    std::string_view explain_on_sql;
    std::string_view explain_off_sql;
    std::string_view explain_option_prefix;
    bool explain_analyze_runs = false;
    std::string_view row_count_sql;
    std::string_view read_only_on_sql;
    std::string_view read_only_off_sql;
    std::string_view begin_sql;
    word_list_t transaction_end_words;
    word_list_t implicit_commit_words;
    word_list_t implicit_commit_more_words;
    std::span<const session_state_word_t> session_state_words;
    std::string_view end_session_sql;    // %1 session id, %2 its start as a literal, %3 answer when unseen
    // %1 session id; answers its start, the asking session's own id, and 1 when the server
    // already tears the session down (ended, still listed while it rolls back)
    std::string_view session_start_sql;
    std::string_view rename_table_sql;
    std::string_view rename_column_sql;
    std::string_view drop_primary_key_sql;
    std::string_view drop_unique_key_sql;
    std::string_view drop_foreign_key_sql;
    std::string_view drop_index_sql;
    std::string_view rename_index_sql;  // %1 the table as SQL, %2 and %3 the old and new names
    server_version_t rename_index_from;
    std::string_view add_column_words;
    std::string_view first_column_clause;
    std::string_view after_column_clause;  // %1 the column it follows, as SQL
    std::string_view modify_column_sql;
    std::string_view replace_primary_key_sql;
    std::string_view drop_constraint_sql;
    std::string_view add_default_constraint_sql;
    std::string_view auto_increment_clause;
    std::string_view auto_increment_word;
    std::string_view identity_restart_sql;
    std::string_view primary_key_index_name;

    // Names and literals
    std::array<uint8_t, 4> constraint_name_scope = {};  // by constraint_kind_t: 0 schema, 1 table, 2 database
    std::string_view national_string_prefix;
    std::string_view escape_string_prefix;
    std::string_view binary_text_literal;  // %1 the hex digits
    uint8_t binary_literal_form = 0;       // 2 X'..', 1 as given, 0 a quoted text
    bool iso_datetime_literals = false;
    std::string_view default_text_type;

    // Type tables
    std::span<const type_translation_t> type_translations;
    std::span<const type_since_t> engine_types;
    std::span<const type_since_t> type_aliases;
    std::span<const type_size_limit_t> type_size_limits;
    word_list_t unkeyable_types;
    int64_t max_key_bytes = 0;  // 0 = not checked
    std::span<const key_byte_size_t> key_byte_sizes;
    std::span<const key_type_class_t> key_type_classes;
    std::span<const key_type_conversion_t> key_type_conversions;
    std::string_view type_compatibility_note;
    word_list_t prefix_key_types;
    std::span<const prefix_key_limit_t> prefix_key_limits;
    bool keeps_sign_words = false;
    std::span<const type_display_name_t> type_display_names;
    std::string_view default_fraction;
    word_list_t default_fraction_types;
    std::span<const type_choice_t> type_choices;

    // Server activity (tried in order; %1 the watched session id) and catalog fragments
    word_list_t server_activity_sql;
    std::string_view column_default_expression;
    std::string_view generation_expression;
    std::string_view index_extra_columns;
    std::string_view hidden_index_condition;
    server_version_t hidden_index_from;
    std::string_view constraint_join_condition;
    // From this version information_schema tells a column's own CHECK from a table's (LEVEL).
    server_version_t check_levels_from;
    // Joins CHECK_CONSTRAINTS cc to TABLE_CONSTRAINTS tc beyond schema and name: where CHECK
    // names are unique per table only (MariaDB's unnamed ones are CONSTRAINT_1 in every table).
    std::string_view check_join_condition;

    // Prepared transactions, identity, SQLite pragmas and index clauses. The transaction id of
    // the prepared commit and rollback texts is the normalised literal form of the id (the one
    // the transaction bookkeeping compares byte for byte), so it is always a well-formed literal.
    std::string_view warnings_sql;
    std::string_view prepared_commit_sql;
    std::string_view prepared_rollback_sql;
    std::string_view prepared_noun;
    std::string_view prepared_noun_plural;
    std::string_view prepared_list_name;
    std::string_view prepared_end_words;
    std::string_view leave_prepared_question;
    std::string_view prepared_held_sql;  // %1 the ids joined with ", "
    std::string_view drop_identity_sql;
    std::string_view add_identity_sql;
    std::string_view foreign_keys_pragma_sql;
    word_list_t off_words;  // values that mean off, ASCII case ignored
    word_list_t on_words;
    std::string_view foreign_keys_query_sql;
    std::string_view foreign_key_check_sql;
    std::string_view legacy_alter_on_sql;
    std::string_view legacy_alter_off_sql;
    std::string_view legacy_alter_query_sql;
    std::string_view filtered_unique_index_sql;
    std::string_view add_unique_key_sql;
    std::string_view inline_index_clause;
    bool unique_needs_keyable_type = false;
    std::string_view rebuild_copy_sql;
    std::string_view rebuild_sequence_sql;
    word_list_t password_words;  // "*" stands for any run of characters
};

// ENGINES[e]: the row of engine e, read in place. An engine value of 5 or more is a programmer
// error (fatal). Iterating gives the rows in engine_t order.
struct engine_table_t {
    std::array<engine_info_t, ENGINE_COUNT> rows;

    const engine_info_t& operator[](engine_t engine) const {
        if ((uint8_t)engine >= ENGINE_COUNT) base::fatal("An engine value outside the engine table was used.");
        return rows[(uint8_t)engine];
    }
    const engine_info_t* begin() const { return rows.data(); }
    const engine_info_t* end() const { return rows.data() + rows.size(); }
    static constexpr int size() { return ENGINE_COUNT; }
};

extern const engine_table_t ENGINES;

// The engine of a connection speaking `protocol` whose server sent `version_text`: over the
// MariaDB protocol MariaDB when the text holds its family name (case-sensitive), else MySQL.
engine_t p_engine_of_version(protocol_t protocol, std::string_view version_text);

// The engine whose database file `path` is: by the file's first 16 bytes when it has them, else
// (missing, unreadable or shorter) by its extension. ok false: no engine's file; the engine then
// carries no meaning. Never fails otherwise.
struct file_engine_t {
    engine_t engine = engine_t::MARIADB;
    bool ok = false;
};
file_engine_t engine_for_file(std::string_view path);

}  // namespace zevod
