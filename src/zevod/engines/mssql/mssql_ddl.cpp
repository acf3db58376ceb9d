// SQL Server DDL (see mssql_ddl.h).
#include "zevod/engines/mssql/mssql_ddl.h"

#include "base/ascii.h"
#include "base/message.h"
#include "zevod/dialect_types.h"
#include "zevod/sql_text.h"

namespace zevod {
namespace {

// Character types, each with its other form (single-byte against national).
struct character_form_t {
    std::string_view type;
    std::string_view other;
};
constexpr character_form_t CHARACTER_FORMS[] = {
    {"CHAR", "NCHAR"},
    {"NCHAR", "CHAR"},
    {"VARCHAR", "NVARCHAR"},
    {"NVARCHAR", "VARCHAR"},
};

constexpr std::string_view COLLATED_TYPES[] = {"char", "varchar", "nchar", "nvarchar", "text", "ntext", "sysname"};

// The new type with the old type's base where the two are the same character type in its two forms.
std::string with_old_character_form(std::string_view type, std::string_view old_type) {
    std::string_view base = split_type_text(type).base;
    std::string_view old_base = split_type_text(old_type).base;
    for (const character_form_t& form : CHARACTER_FORMS)
        if (base::p_equal_ignore_case(base, form.type) && base::p_equal_ignore_case(old_base, form.other))
            return base::message("%1%2", form.other, type.substr(base.size()));
    return std::string(type);
}

}  // namespace

std::string mssql_change_column_sql(std::string_view table_sql, std::string_view column_sql, std::string_view type,
                                    bool nullable, const old_column_t& old, bool type_unchanged) {
    std::string written = type_unchanged && !old.written_type.empty() ? std::string(old.written_type)
                                                                      : with_old_character_form(type, old.written_type);
    std::string collate;
    if (!old.collation.empty() && p_one_of_ignore_case(split_type_text(written).base, COLLATED_TYPES))
        collate = base::message(" COLLATE %", old.collation);
    return base::message("ALTER TABLE %1 ALTER COLUMN %2 %3%4 %5;", table_sql, column_sql, written, collate,
                         nullable ? "NULL" : "NOT NULL");
}

}  // namespace zevod
