// Statement classification: small pure predicates over SQL text that the guards and the
// transaction following rest on. Is this a read, is it transaction control, may it commit, does it
// change the schema, what does an XA or prepared-transaction statement do to which id, are two
// statements the same, would a change of lexical rules change how a script lexes, does a statement
// set a setting to one of some values.
//
// Every predicate decides through the one reading of a statement (read_sql_words, under the
// caller's rules: the engine's quotes, comments, dollar quotes and versioned comments honoured),
// so any spelling the server accepts classifies the same: keywords are bare words compared
// ignoring ASCII case, a quoted name is never a keyword but is the name it names, variables are
// neither. None parses SQL beyond words. Words returned are views into the caller's text, spelled
// as the user wrote them.
//
// Called by the query pane and query sessions (read-only and production guards, transaction
// following, schema reloads), the worker (scripts), the session-keeping query (may a statement
// have committed), the DDL reader and the schema tab. Pure functions: any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "zevod/engine.h"
#include "zevod/sql_text.h"

namespace zevod {

// The text from its first code token on; empty when it has none. The opener of versioned code
// ("/*!50001") counts as code: the text starts there.
std::string_view skip_sql_comments(std::string_view text, const sql_rules_t& rules);

// The statement's first word, past blanks, comments and opening parentheses; empty when the
// statement begins with anything else.
std::string_view first_sql_word(std::string_view text, const sql_rules_t& rules);

// The word at `start` is a variable name: the rules have variable names and "@" or "#" stands
// right before it.
bool p_is_variable_word(std::string_view text, int64_t start, const sql_rules_t& rules);

// Every statement in the text only reads: the first word is a read-query word (SELECT, WITH,
// SHOW...) and no word anywhere is a write word (sequence functions among them), a dblink call or
// a write pair (the rules' own, NEXT VALUE, FOR SHARE, KEY SHARE), and no writing function is
// called by its quoted name. Variable names are not words here. Functions of the user's own that write are not seen:
// the server's read-only mode is the last guard against those.
bool is_read_query(std::string_view text, const sql_rules_t& rules);

// The transaction keyword of the text: BEGIN, START, COMMIT, ROLLBACK, SAVEPOINT, END or ABORT
// beginning one of its statements (BEGIN of a compound statement or a routine doesn't count);
// under GO-batch rules COMMIT or ROLLBACK anywhere in the batch, or BEGIN or SAVE before TRAN,
// TRANSACTION or DISTRIBUTED, unless the batch defines a routine or view. Empty when none.
std::string_view transaction_statement(std::string_view text, const sql_rules_t& rules);

// What a statement does to the schema.
enum class schema_change_t : uint8_t {
    NONE = 0,
    TABLES = 1,     // a statement begins with CREATE, ALTER, DROP or RENAME
    DATABASES = 2,  // ... followed by DATABASE or SCHEMA
};
// A CREATE or DROP of the session's own temporary objects (TEMPORARY, or every name in the
// engine's temporary schema) changes nothing the database's table list shows: NONE.
schema_change_t schema_change(engine_t engine, std::string_view text, const sql_rules_t& rules);

// What an XA statement (MariaDB, MySQL) or a prepared-transaction statement (PostgreSQL) does.
enum class xa_statement_kind_t : uint8_t {
    NONE = 0,      // not such a statement
    START = 1,     // XA START, XA BEGIN
    END = 2,       // XA END
    PREPARE = 3,   // XA PREPARE, PREPARE TRANSACTION
    COMMIT = 4,    // XA COMMIT, COMMIT PREPARED
    ROLLBACK = 5,  // XA ROLLBACK, ROLLBACK PREPARED
    RECOVER = 6,   // XA RECOVER
};

// The kind and the transaction id it names, as an SQL literal in the one normalised form the
// engine's parser gives it: two ids name the same transaction exactly when their texts are
// byte-equal. Empty when the statement names none or it can't be read.
struct xa_statement_t {
    xa_statement_kind_t kind = xa_statement_kind_t::NONE;
    std::string xid;
};

// Whether running the text may commit a transaction: some statement (or GO batch) ends one,
// commits implicitly, runs code that may commit, or prepares or commits an XA or prepared
// transaction. What the text defines as a routine body doesn't run now and doesn't count.
bool may_commit(engine_t engine, std::string_view text, const sql_rules_t& rules);

// may_commit of one statement (MariaDB, MySQL, PostgreSQL, SQLite); `code` is sql_code_tokens of
// `text` under `rules`.
bool may_commit_statement(engine_t engine, std::string_view text, const sql_code_tokens_t& code,
                          const sql_rules_t& rules);

// The XA statement (MariaDB, MySQL) or prepared-transaction statement (PostgreSQL) and its id;
// NONE on SQL Server and SQLite.
xa_statement_t xa_statement(engine_t engine, std::string_view text, const sql_rules_t& rules);

// Two statements are the same: the same words (p_same_word: names unquoted, the rest ignoring
// ASCII case), trailing semicolons dropped. False when b is empty.
bool same_statement(std::string_view a, std::string_view b, const sql_rules_t& rules);

// The text lexes into the same tokens under both rule sets and leaves the same construct open.
bool reads_the_same(std::string_view text, const sql_rules_t& rules_a, const sql_rules_t& rules_b);

// The text is the same statement as `pattern` ("PRAGMA foreign_keys = %1") filled with one of
// the values, where a SET of the session's setting may name it in any session form
// ("SET SESSION x", "SET @@session.`x`", "SET @@x"). Schema qualifiers (PRAGMA main.x) are the
// caller's. False for an empty pattern or no values.
bool sets_setting(std::string_view text, std::string_view pattern, std::span<const std::string_view> values,
                  const sql_rules_t& rules);

}  // namespace zevod
