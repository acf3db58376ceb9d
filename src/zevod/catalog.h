// The catalog model: the system's picture of database tables as a server describes them (columns
// with types and flags, the primary key, unique keys, the plain indexes the model holds, foreign
// keys held on their columns, SQLite's stored CREATE texts), and the small rules over it: name
// comparison, canonical type texts, foreign-key actions, computed columns, key prefixes, and the
// pass that folds the indexes MariaDB and MySQL make for foreign keys into those keys.
//
// Filled by catalog reading (worker threads) and by the DDL parser (ddl_parse.h); read by the
// schema model, the sources tree, completion and the diagram. Plain data owned by whoever holds
// the list; every operation here is a pure function or changes only the table it is given.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zevod/engine.h"
#include "zevod/sql_tables.h"

namespace zevod {

// What a foreign key does when its referenced row is deleted or its key updated.
enum class reference_action_t : uint8_t { NO_ACTION = 0, RESTRICT = 1, CASCADE = 2, SET_NULL = 3, SET_DEFAULT = 4 };

// A unique key over several columns, or an index.
struct unique_key_t {
    std::string name;                  // may be empty where the engine gives none
    std::vector<std::string> columns;  // in key order, spelled as the table's columns
    bool index = false;                // made as a unique index over the rows whose key columns are all NOT NULL
    bool plain_index = false;          // made as a plain CREATE UNIQUE INDEX rather than a UNIQUE constraint
};

struct column_t {
    std::string name;       // as the server spells it, unquoted
    std::string type_name;  // the type as the engine writes it
    std::string text_type;  // canonical type text (parse_column_type); empty: computed on demand
    bool primary_key = false;
    bool foreign_key = false;  // `references` is set
    bool nullable = false;
    bool unique = false;  // a unique key over this column alone
    bool auto_increment = false;
    std::string references;        // reference_text of the target table and column; empty without a foreign key
    std::string extra_definition;  // DEFAULT and further attributes, as they follow the type
    std::string collation;
    std::string foreign_key_name;   // shared by the columns of one foreign key
    std::string foreign_key_index;  // the index the server made for the foreign key, on its lead column
    reference_action_t on_delete = reference_action_t::NO_ACTION;
    reference_action_t on_update = reference_action_t::NO_ACTION;
    int64_t key_place = 0;  // 1-based place in the primary key; 0 when not in it
    std::string default_name;
    bool indexed = false;  // an index the model does not hold covers it (SQL Server)
    std::string unique_constraint_name;
    bool unique_index = false;
    bool unique_plain_index = false;
    std::string generated;  // "AS (...) STORED" and the like; empty for ordinary columns
    // The column's own CHECK expression as the server writes it (names quoted), without CHECK and
    // its parentheses; empty when none. Like the other SQL texts of a MariaDB column, spelled as
    // the catalog's session reads it (catalog_read.h, plain_server_sql). MariaDB names such a constraint after its
    // column and drops it with any definition that restates the column without it.
    std::string check;
    // The catalog's session reads strings without backslash escapes (MariaDB's NO_BACKSLASH_ESCAPES),
    // and the column's SQL texts spell theirs so.
    bool strings_without_escapes = false;
};

// A CHECK constraint of the table as a whole: its name and its expression as the server writes
// it (names quoted), without CHECK and its parentheses.
struct check_t {
    std::string name;
    std::string clause;
};

struct table_t {
    std::string name;  // name text: schema.table on engines with schemas when not the default schema
    std::vector<column_t> columns;
    int64_t row_count = -1;  // -1: the server gives no estimate
    std::string primary_key_name;
    std::vector<unique_key_t> unique_keys;  // two or more columns; one-column keys live on the column
    std::vector<unique_key_t> indexes;      // non-unique indexes the model holds
    std::string definition;                 // stored CREATE TABLE text (SQLite)
    std::vector<std::string> remade_with;   // stored CREATE INDEX / TRIGGER texts to run after a rebuild
    std::vector<check_t> checks;            // table-level CHECKs (MariaDB); a column's own is on the column
    // Indexes the model can't hold (over an expression, with a predicate, of another kind), each
    // with the columns it uses in table order (PostgreSQL): the server drops one with its column.
    std::vector<unique_key_t> unheld_indexes;
    // How the server partitions the table (MariaDB, MySQL): its method and expressions as the
    // catalog writes them, "HASH (`k`)", "RANGE COLUMNS (`d`) HASH (`id`)", "KEY ()" (by the
    // primary key); empty when not partitioned.
    std::string partitioning;
    // A column sits in two foreign keys, which the columns (one key each) can't hold, or the
    // schema text would pair the columns of its keys otherwise than the server does: the model
    // leaves this table's foreign keys out, and they stay as the server has them.
    bool foreign_keys_unheld = false;
    bool foreign_keys_unpaired = false;  // unheld for the pairing, not for a column in two keys
    // The table's engine undoes its writes on ROLLBACK (MariaDB, MySQL: MyISAM, Aria, MEMORY don't);
    // true wherever the server doesn't say otherwise.
    bool transactional = true;
    // The collation a column typed with no character set or collation takes (MariaDB, MySQL:
    // information_schema.TABLES.TABLE_COLLATION, its set the name's first part); empty elsewhere.
    std::string default_collation;
};

// ---------------------------------------------------------------------------------------------
// Names
// ---------------------------------------------------------------------------------------------

// Equal byte for byte when the name case says exact, else equal ignoring ASCII case.
bool p_same_table_name(name_case_t name_case, std::string_view a, std::string_view b);
bool p_same_column_name(name_case_t name_case, std::string_view a, std::string_view b);

// The engine's name case before a catalog has told the server's own.
name_case_t engine_name_case(engine_t engine);

// ---------------------------------------------------------------------------------------------
// Types and actions
// ---------------------------------------------------------------------------------------------

// The canonical type text: lower case outside quoted values, blanks normalised, synonyms folded
// for the engine (integer -> int, numeric(10,2) -> decimal(10,2), SQL Server's bit -> bool...).
std::string parse_column_type(std::string_view type, engine_t engine);
// The same under `rules`, the session's: a type's quoted values (an ENUM's) are read as it reads them.
std::string parse_column_type(std::string_view type, engine_t engine, const sql_rules_t& rules);

// Blanks normalised outside single-quoted values and double-quoted names: runs become one space,
// and blanks next to "(", ")" and "," vanish; a single trailing blank stays.
std::string normalize_spaces(std::string_view text, bool backslash_escapes = true);

// The column's text_type, or the canonical type of its type_name when that is empty.
std::string text_type_of(const column_t& column, engine_t engine);

// A delete or update rule written as a word ("SET NULL", "set_null") or a catalog letter.
reference_action_t reference_action_of(engine_t engine, std::string_view text);

// " ON DELETE ... ON UPDATE ..." for the engine's DDL; empty for no actions.
std::string reference_actions_sql(engine_t engine, reference_action_t on_delete, reference_action_t on_update);

// The server computes the column's value: a generated column or a computed-only type.
bool p_is_computed_column(engine_t engine, const column_t& column);

// ---------------------------------------------------------------------------------------------
// Keys
// ---------------------------------------------------------------------------------------------

// The primary key's column positions in key order; places outside 1..n follow in column order.
std::vector<int64_t> primary_key_order(const table_t& table);

// The key's columns begin with the given ones.
bool p_key_names_begin_with(name_case_t name_case, std::span<const std::string> key_columns,
                            std::span<const std::string> columns);

// The table has a key or index (one-column unique, primary, unique key, index) leading with the columns.
bool p_index_begins_with(const table_t& table, std::span<const std::string> columns, name_case_t name_case);

// A statement's table reference names that schema and table (not a function call).
bool p_reference_names_table(name_case_t name_case, const sql_table_reference_t& reference,
                             std::string_view default_schema, std::string_view schema, std::string_view table);

// Where the engine's server makes an index for every foreign key (MariaDB, MySQL): an index that
// is exactly such a key's own moves out of `indexes` onto the key's lead column
// (`foreign_key_index`). Elsewhere nothing changes.
void drop_foreign_key_indexes(engine_t engine, table_t& table, name_case_t name_case);

}  // namespace zevod
