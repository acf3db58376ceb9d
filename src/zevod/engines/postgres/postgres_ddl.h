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

// Table and column already as SQL; `type` the new written type, `old_type` the column's type as
// it stands (empty when unknown). Only the NOT NULL clause when the type is unchanged, else the
// type and the NOT NULL clause in one statement. The server converts the values by assignment,
// which refuses a value too long for the new type; an explicit cast (USING col::type) would cut
// it instead, so USING is written only where the server has no assignment cast between the two
// (text to integer, say), and then a value that doesn't convert is refused all the same; such a
// change carries the column's DEFAULT across in a DO block, cast to the new type.
std::string postgres_change_column_sql(std::string_view table_sql, std::string_view column_sql, std::string_view type,
                                       std::string_view old_type, bool nullable, bool type_unchanged);

// The column's DEFAULT expression as the server writes it, as a scalar subquery (NULL where it has
// none); table and column as SQL.
std::string postgres_default_sql(std::string_view table_sql, std::string_view column_sql);

// Whether PostgreSQL converts a value of type `from` to type `to` by assignment (an implicit or
// assignment cast, or a change of size alone). Types as the server or the DDL writes them.
bool p_postgres_assigns(std::string_view from, std::string_view to);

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
