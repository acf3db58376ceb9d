// PostgreSQL DDL (see postgres_ddl.h).
#include "zevod/engines/postgres/postgres_ddl.h"

#include "base/fatal.h"
#include "base/message.h"
#include "zevod/dialect.h"

namespace zevod {

std::string postgres_change_column_sql(std::string_view table_sql, std::string_view column_sql, std::string_view type,
                                       bool nullable, bool type_unchanged) {
    std::string clause = base::message("ALTER COLUMN % % NOT NULL", column_sql, nullable ? "DROP" : "SET");
    if (type_unchanged) return base::message("ALTER TABLE % %;", table_sql, clause);
    return base::message("ALTER TABLE %1 ALTER COLUMN %2 TYPE %3 USING %2::%3, %4;", table_sql, column_sql, type,
                         clause);
}

// The server shortens byte counts first and cuts each part back to a character boundary after,
// which can leave a part one character shorter than trimming whole characters would; the names
// must match the server's exactly, so this follows its order.
std::string postgres_object_name(std::string_view name1, std::string_view name2, std::string_view label,
                                 int64_t limit) {
    int64_t overhead = (name2.empty() ? 0 : 1) + (label.empty() ? 0 : (int64_t)label.size() + 1);
    int64_t available = limit - overhead;
    int64_t n1 = (int64_t)name1.size(), n2 = (int64_t)name2.size();
    while (n1 + n2 > available && n1 + n2 > 0) {
        if (n1 > n2)
            n1--;
        else
            n2--;
    }
    std::string out(p_clip_utf8(name1, n1));
    if (!name2.empty()) {
        out += '_';
        out += p_clip_utf8(name2, n2);
    }
    if (!label.empty()) {
        out += '_';
        out += label;
    }
    return out;
}

std::string postgres_constraint_name(constraint_kind_t kind, std::string_view table,
                                     std::span<const std::string> columns, int64_t n, int64_t limit) {
    std::string_view label;
    switch (kind) {
        case constraint_kind_t::PRIMARY:
            label = "pkey";
            break;
        case constraint_kind_t::UNIQUE:
            label = "key";
            break;
        case constraint_kind_t::FOREIGN:
            label = "fkey";
            break;
        case constraint_kind_t::INDEX:
            base::fatal("PostgreSQL names no index made without a name here.");
    }
    std::string joined;
    if (kind != constraint_kind_t::PRIMARY) {
        for (size_t i = 0; i < columns.size(); i++) {
            if (i > 0) joined += '_';
            joined += columns[i];
        }
    }
    std::string numbered = n > 0 ? base::message("%1%2", label, n) : std::string(label);
    return postgres_object_name(table, joined, numbered, limit);
}

}  // namespace zevod
