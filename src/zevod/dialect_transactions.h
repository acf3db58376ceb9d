// Transactions, XA and statement effects per engine: the rules with which the rest of the system
// follows transactions across statements and batches and decides whether a statement may change
// data.
//   - the statement that commits or rolls back one prepared branch (xa_end_sql);
//   - which prepared branches a session still holds after a batch ran (xa_prepared_after);
//   - two server refusals recognised in a result: an unknown XA id, a write refused in a
//     read-only transaction;
//   - two server-version rules about prepared branches;
//   - the query that asks which held prepared transactions still exist;
//   - the statements that end another server session and switch the session's database;
//   - whether a statement commits an open transaction by itself;
//   - whether a statement may have effects, stored-function calls included.
//
// Transaction ids (xids) are texts in SQL literal form, in the one normalised form that the
// statement classifier gives them: two ids name one branch exactly when their texts are equal.
// Lists of held ids carry no duplicates and no order.
//
// Callers: the worker (database switches, surviving prepared transactions, the held list after
// each request, script runs), the query sessions and query actions (transaction following,
// guards, prompts) and the connection core (ending another session). Pure functions of their
// arguments and ENGINES: any thread, no state.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zevod/engine.h"
#include "zevod/result.h"

namespace zevod {

// The statement that commits (or rolls back) the prepared branch `xid`; empty for an empty xid
// and on engines without prepared branches. The xid is put in as given: it is already a literal.
std::string xa_end_sql(engine_t engine, std::string_view xid, bool commit);

// The held ids after a batch, and whether the batch held any XA or prepared-transaction statement
// the engine looked at.
struct xa_held_t {
    std::vector<std::string> held;
    bool saw_xa = false;
};

// Adds `id` to a held list unless it is there already.
void add_held_id(std::vector<std::string>& held, std::string_view id);
// Removes every id equal to `id` from a held list; the last id moves into each freed place.
void remove_held_id(std::vector<std::string>& held, std::string_view id);

// The session's held ids after the request `batch` ran with these results (in order, the last one
// carrying the count of results that were not kept). `held` itself is never changed.
xa_held_t xa_prepared_after(engine_t engine, std::span<const std::string> held, std::string_view batch,
                            const sql_rules_t& rules, std::span<const result_t> results);

// The result is the server's refusal of an XA id it does not know.
bool p_xa_unknown_xid(engine_t engine, const result_t& result);

// The result is the server's refusal of a write inside a read-only transaction.
bool p_refused_as_write(engine_t engine, const result_t& result);

// A prepared branch outlives the session that prepared it on this server version; true when the
// version text cannot be read.
bool p_xa_outlives_session(engine_t engine, std::string_view server_version);

// A session that prepared a branch stays inside it (cannot start anything else until the branch
// ends) on this server version; true when the version text cannot be read.
bool p_session_stays_in_prepared_branch(engine_t engine, std::string_view server_version);

// The query that lists which of `ids` still exist as prepared transactions of this user and
// database; empty for no ids and on engines without such a query.
std::string prepared_held_sql(engine_t engine, std::span<const std::string> ids);

// The statement that ends another session of the server. Where the engine can, it ends the session
// only while it is still the one that began at `session_start` (the text the engine's session-start
// query reported), and answers one row: 1 ended, 0 no such session, -1 not allowed to see it.
std::string end_session_sql(engine_t engine, int32_t session_id, std::string_view session_start);

// The statement that makes `database` the session's current one (always quoted); empty where the
// database is bound at login or by the file.
std::string use_database_sql(engine_t engine, std::string_view database);

// One statement commits an open transaction by itself. unknown_value_commits: what a SET of
// autocommit to a value unreadable from the text (a variable, DEFAULT, an expression) counts as.
bool commits_implicitly(engine_t engine, std::string_view statement, const sql_rules_t& rules,
                        bool unknown_value_commits);

// The engine changes a schema inside a transaction: a plan of DDL statements can run whole or not
// at all (PostgreSQL, SQL Server, SQLite; not MariaDB or MySQL, whose DDL commits by itself).
bool p_transactional_ddl(engine_t engine);

// One statement of a run that can't go inside the run's transaction: the server refuses it there
// (PostgreSQL's CREATE INDEX CONCURRENTLY, VACUUM...), ignores it there (SQLite's foreign-key
// setting anywhere but first or last, which a script runs outside its transaction), or refuses a
// later statement of the same transaction because of it (PostgreSQL's ALTER TYPE ... ADD VALUE
// whose new value a later statement uses).
struct outside_transaction_t {
    int64_t statement = 0;  // index in the run
    std::string what;       // its leading words, as written upper-cased: "CREATE INDEX CONCURRENTLY"
};

// The statements of `statements`, run in order as one transaction, that can't be in it. A statement
// the list misses is refused by the server inside the transaction, so nothing is lost by a miss.
std::vector<outside_transaction_t> outside_transaction_statements(engine_t engine,
                                                                  std::span<const std::string> statements,
                                                                  const sql_rules_t& rules);

// The error is the server's refusal of `statement` because the run's transaction holds it: one
// that can't run in a transaction at all, or one that uses what an earlier statement of the same
// transaction made and that is usable only once committed. Run alone, the statement may pass:
// this is how a statement the list above misses is found. A statement that must come first in
// its transaction (PostgreSQL's SET TRANSACTION) is not one: alone it would do nothing.
bool p_refused_in_transaction(engine_t engine, const result_t& result, std::string_view statement,
                              const sql_rules_t& rules);

// The statement calls a schema-qualified function, or one of `functions` (the stored functions of
// the current database, compared ignoring ASCII case).
bool calls_stored_function(std::string_view statement, const sql_rules_t& rules,
                           std::span<const std::string> functions);

// The statement may change data: anything but a read query; a read query that calls a stored
// function (MariaDB, MySQL) or calls any function or takes row locks (PostgreSQL). EXPLAIN of a
// read query has no effects; EXPLAIN ANALYZE is no read query.
bool may_have_effects(engine_t engine, std::string_view statement, const sql_rules_t& rules,
                      std::span<const std::string> functions);

}  // namespace zevod
