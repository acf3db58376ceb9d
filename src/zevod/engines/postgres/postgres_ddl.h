// PostgreSQL DDL that differs from the other engines: changing a column in place, and the names
// the server gives primary, unique and foreign keys made without one.
//
// Called by the engine-neutral DDL builders (dialect_ddl), which switch on the protocol. Pure
// functions: any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "zevod/engine.h"

namespace zevod {

// Table and column already as SQL; `type` the new written type. Only the NOT NULL clause when the
// type is unchanged, else the type (cast with USING) and the NOT NULL clause in one statement.
std::string postgres_change_column_sql(std::string_view table_sql, std::string_view column_sql, std::string_view type,
                                       bool nullable, bool type_unchanged);

// The server's own object name "name1_name2_label" ("name1_label" when name2 is empty) within
// `limit` bytes: while the two names are too long together, the longer (name2 when equal) loses a
// byte; then each is cut back to a whole UTF-8 character.
std::string postgres_object_name(std::string_view name1, std::string_view name2, std::string_view label, int64_t limit);

// The name PostgreSQL gives a PRIMARY, UNIQUE or FOREIGN key made without one, on the bare table
// name: "orders_pkey", "orders_email_key", "orders_customer_id_fkey"; clash n > 0 writes n after
// the label ("orders_email_key1"). INDEX is a programmer error.
std::string postgres_constraint_name(constraint_kind_t kind, std::string_view table,
                                     std::span<const std::string> columns, int64_t n, int64_t limit);

}  // namespace zevod
