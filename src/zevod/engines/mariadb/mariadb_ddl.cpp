// MariaDB and MySQL DDL (see mariadb_ddl.h).
#include "zevod/engines/mariadb/mariadb_ddl.h"

#include "base/fatal.h"
#include "base/message.h"

namespace zevod {

std::string mariadb_change_column_sql(std::string_view table_sql, std::string_view column_sql,
                                      std::string_view definition) {
    return base::message("ALTER TABLE % MODIFY COLUMN % %;", table_sql, column_sql, definition);
}

std::string mariadb_constraint_name(constraint_kind_t kind, std::span<const std::string> columns, int64_t n,
                                    name_limit_t limit) {
    switch (kind) {
        case constraint_kind_t::PRIMARY:
            return "PRIMARY";
        case constraint_kind_t::UNIQUE:
            if (columns.empty()) base::fatal("A unique key name was asked for without columns.");
            if (n <= 0) return columns[0];
            return limited_name(columns[0], base::message("_%", n + 1), limit);
        case constraint_kind_t::FOREIGN:
        case constraint_kind_t::INDEX:
            break;
    }
    base::fatal("MariaDB and MySQL name only primary and unique keys made without a name.");
}

}  // namespace zevod
