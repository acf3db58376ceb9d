// Row checks of a schema change (see schema_rows.h).
//
// Index:
//   1. Reading a column type
//   2. SQL pieces per engine
//   3. Checks of a kept column
//   4. Checks of new keys
//   5. The checks of a change, and the refusal
//   6. CHECKs added by typed statements
#include "zevod/schema_rows.h"

#include <algorithm>

#include "base/ascii.h"
#include "base/message.h"
#include "zevod/dialect.h"
#include "zevod/dialect_types.h"
#include "zevod/schema_match.h"

namespace zevod {

namespace {

// =============================================================================================
// 1. Reading a column type
// =============================================================================================

enum class family_t : uint8_t { OTHER = 0, TEXT = 1, INTEGER = 2, EXACT = 3, FLOAT = 4, BIT = 5, DATETIME = 6 };

// clang-format off
struct family_name_t { std::string_view name; family_t family; };
constexpr family_name_t FAMILY_NAMES[] = {
    // base name           family
    {"vc",                  family_t::TEXT},     {"varchar",           family_t::TEXT},
    {"character varying",   family_t::TEXT},     {"nvarchar",          family_t::TEXT},
    {"char",                family_t::TEXT},     {"character",         family_t::TEXT},
    {"nchar",               family_t::TEXT},     {"bpchar",            family_t::TEXT},
    {"text",                family_t::TEXT},     {"tinytext",          family_t::TEXT},
    {"mediumtext",          family_t::TEXT},     {"longtext",          family_t::TEXT},
    {"citext",              family_t::TEXT},
    {"tinyint",             family_t::INTEGER},  {"smallint",          family_t::INTEGER},
    {"int2",                family_t::INTEGER},  {"mediumint",         family_t::INTEGER},
    {"int",                 family_t::INTEGER},  {"integer",           family_t::INTEGER},
    {"int4",                family_t::INTEGER},  {"bigint",            family_t::INTEGER},
    {"int8",                family_t::INTEGER},
    {"decimal",             family_t::EXACT},    {"numeric",           family_t::EXACT},
    {"real",                family_t::FLOAT},    {"float",             family_t::FLOAT},
    {"float4",              family_t::FLOAT},    {"float8",            family_t::FLOAT},
    {"double",              family_t::FLOAT},    {"double precision",  family_t::FLOAT},
    {"bit",                 family_t::BIT},      {"varbit",            family_t::BIT},
    {"bit varying",         family_t::BIT},
    {"date",                family_t::DATETIME}, {"datetime",          family_t::DATETIME},
    {"timestamp",           family_t::DATETIME}, {"timestamptz",       family_t::DATETIME},
    {"time",                family_t::DATETIME}, {"timetz",            family_t::DATETIME},
};
// Integer ranges by bits: signed [-2^(b-1), 2^(b-1)-1], unsigned [0, 2^b-1].
struct integer_bits_t { std::string_view name; int bits; };
constexpr integer_bits_t INTEGER_BITS[] = {
    {"tinyint", 8},  {"smallint", 16}, {"int2", 16}, {"mediumint", 24},
    {"int", 32},     {"integer", 32},  {"int4", 32}, {"bigint", 64},  {"int8", 64},
};
// clang-format on

struct column_type_t {
    family_t family = family_t::OTHER;
    std::string base;   // lower case, arguments and sign words dropped
    int64_t size = -1;  // length, precision or bits; -1 when the type has none
    int64_t scale = 0;  // decimal places
    bool is_unsigned = false;
    int bits = 0;  // INTEGER
};

column_type_t read_column_type(std::string_view type) {
    column_type_t t;
    std::string lower = base::ascii_lower_copy(type);
    t.is_unsigned = lower.find("unsigned") != std::string::npos;
    std::string head = lower;
    size_t open = head.find('(');
    if (open != std::string::npos) {
        size_t close = head.find(')', open);
        head.erase(open, close == std::string::npos ? std::string::npos : close + 1 - open);
    }
    head = without_sign_words(head);
    // "timestamp with time zone" and the like name the same family as their first word.
    for (std::string_view tail : {" with time zone", " without time zone", " zerofill"})
        if (head.size() > tail.size() && head.ends_with(tail)) head.resize(head.size() - tail.size());
    t.base = std::string(base::trim_blanks(head));
    for (const family_name_t& f : FAMILY_NAMES)
        if (f.name == t.base) t.family = f.family;
    t.size = p_type_size(lower, -1);
    t.scale = p_type_scale(lower);
    for (const integer_bits_t& b : INTEGER_BITS)
        if (b.name == t.base) t.bits = b.bits;
    if (t.family == family_t::INTEGER) t.size = -1;  // a display width, not a range
    // CHAR alone is CHAR(1) on every engine that has it.
    if (t.family == family_t::TEXT && t.size < 0 && (t.base == "char" || t.base == "character" || t.base == "nchar"))
        t.size = 1;
    if (t.family == family_t::TEXT && (t.base.ends_with("text") || (t.base == "bpchar" && t.size < 0))) t.size = -1;
    return t;
}

// The lowest and highest value of an integer type, as SQL numbers.
std::string integer_low(const column_type_t& t) {
    if (t.is_unsigned) return "0";
    switch (t.bits) {
        case 8:
            return "-128";
        case 16:
            return "-32768";
        case 24:
            return "-8388608";
        case 32:
            return "-2147483648";
        default:
            return "-9223372036854775808";
    }
}

std::string integer_high(const column_type_t& t) {
    switch (t.bits) {
        case 8:
            return t.is_unsigned ? "255" : "127";
        case 16:
            return t.is_unsigned ? "65535" : "32767";
        case 24:
            return t.is_unsigned ? "16777215" : "8388607";
        case 32:
            return t.is_unsigned ? "4294967295" : "2147483647";
        default:
            return t.is_unsigned ? "18446744073709551615" : "9223372036854775807";
    }
}

// Whether every value of integer type `a` fits integer type `b`.
bool integer_fits(const column_type_t& a, const column_type_t& b) {
    if (a.is_unsigned == b.is_unsigned) return a.bits <= b.bits;
    if (a.is_unsigned) return a.bits < b.bits;
    return false;
}

// Digits before the point an exact type holds; -1 for no limit.
int64_t whole_digits(const column_type_t& t) {
    if (t.family == family_t::EXACT) return t.size < 0 ? -1 : t.size - t.scale;
    if (t.family == family_t::INTEGER)
        return t.bits == 8 ? 3 : t.bits == 16 ? 5 : t.bits == 24 ? 8 : t.bits == 32 ? 10 : 20;
    return -1;
}

// =============================================================================================
// 2. SQL pieces per engine
// =============================================================================================

// An expression's value as text.
std::string as_text(engine_t engine, std::string_view expr) {
    switch (ENGINES[engine].protocol) {
        case protocol_t::MARIADB:
            return base::message("CAST(% AS CHAR)", expr);
        case protocol_t::POSTGRES:
            return base::message("CAST(% AS text)", expr);
        case protocol_t::MSSQL:
            return base::message("CAST(% AS nvarchar(4000))", expr);
        case protocol_t::SQLITE:
            break;
    }
    return base::message("CAST(% AS TEXT)", expr);
}

// Several expressions' text joined by ", " (every part is NOT NULL where this is used).
std::string joined_text(engine_t engine, std::span<const std::string> exprs) {
    if (exprs.size() == 1) return as_text(engine, exprs[0]);
    std::string out;
    bool mariadb = ENGINES[engine].protocol == protocol_t::MARIADB;
    if (mariadb) out = "CONCAT_WS(', '";
    for (size_t i = 0; i < exprs.size(); i++) {
        if (mariadb)
            out += ", ";
        else if (i > 0)
            out += " || ', ' || ";
        out += as_text(engine, exprs[i]);
    }
    if (mariadb) out += ")";
    return out;
}

// A regular expression match of a text expression (MariaDB REGEXP, PostgreSQL ~). Patterns use
// bracket classes only, so no backslash depends on how the server reads string literals.
std::string matches(engine_t engine, std::string_view text, std::string_view pattern) {
    if (ENGINES[engine].protocol == protocol_t::POSTGRES) return base::message("% ~ '%'", text, pattern);
    return base::message("% REGEXP '%'", text, pattern);
}

constexpr std::string_view INTEGER_PATTERN = "^[[:space:]]*[-+]?[0-9]+[[:space:]]*$";
constexpr std::string_view NUMBER_PATTERN =
    "^[[:space:]]*[-+]?([0-9]+([.][0-9]*)?|[.][0-9]+)([eE][-+]?[0-9]+)?[[:space:]]*$";

// A text expression as a number of unbounded size, NULL where it doesn't read as one.
std::string number_of_text(engine_t engine, std::string_view text) {
    std::string number = ENGINES[engine].protocol == protocol_t::POSTGRES
                             ? base::message("CAST(% AS numeric)", text)
                             : base::message("CAST(% AS DECIMAL(65,30))", text);
    return base::message("CASE WHEN % THEN % END", matches(engine, text, NUMBER_PATTERN), number);
}

// 10^n as a SQL number.
std::string power_of_ten(int64_t n) {
    return "1" + std::string((size_t)std::max<int64_t>(n, 0), '0');
}

// =============================================================================================
// 3. Checks of a kept column
// =============================================================================================

struct condition_t {
    std::string where;  // rows that don't fit, among those where the column is not NULL
    std::string fault;
};

// The rows of an old column of type `from` that don't fit type `to` (the written new type),
// or an empty condition when all fit or nothing here can tell.
condition_t type_condition(engine_t engine, std::string_view col, const column_type_t& from, column_type_t to,
                           std::string_view to_written) {
    protocol_t protocol = ENGINES[engine].protocol;
    if (protocol != protocol_t::MARIADB && protocol != protocol_t::POSTGRES) return {};
    bool postgres = protocol == protocol_t::POSTGRES;
    std::string text = postgres ? as_text(engine, col) : std::string(col);
    // DECIMAL alone is DECIMAL(10,0) on MariaDB and MySQL; PostgreSQL's numeric alone has no limit.
    if (!postgres && to.family == family_t::EXACT && to.size < 0) to.size = 10;
    switch (to.family) {
        case family_t::TEXT: {
            if (to.size < 0) return {};
            if (from.family == family_t::TEXT && from.size >= 0 && from.size <= to.size) return {};
            return {base::message("CHAR_LENGTH(%) > %", text, to.size),
                    base::message("values longer than % character%", to.size, to.size == 1 ? "" : "s")};
        }
        case family_t::INTEGER: {
            std::string range = base::message("values outside the range of %", to_written);
            if (from.family == family_t::INTEGER) {
                if (integer_fits(from, to)) return {};
                return {base::message("% < % OR % > %", col, integer_low(to), col, integer_high(to)), range};
            }
            if (from.family == family_t::EXACT || from.family == family_t::FLOAT) {
                std::string number = postgres ? base::message("CAST(% AS numeric)", col) : std::string(col);
                return {base::message("% <> ROUND(%) OR % < % OR % > %", number, number, number, integer_low(to),
                                      number, integer_high(to)),
                        base::message("values with a fraction or outside the range of %", to_written)};
            }
            if (from.family == family_t::TEXT) {
                std::string number = number_of_text(engine, text);
                return {base::message("NOT (%) OR % < % OR % > %", matches(engine, text, INTEGER_PATTERN), number,
                                      integer_low(to), number, integer_high(to)),
                        base::message("values that don't convert to %", to_written)};
            }
            return {};
        }
        case family_t::EXACT: {
            int64_t digits = whole_digits(to);
            std::string number;
            std::string fault = base::message("values that % can't hold without rounding", to_written);
            std::string format;
            if (from.family == family_t::TEXT) {
                number = number_of_text(engine, text);
                format = base::message("NOT (%) OR ", matches(engine, text, NUMBER_PATTERN));
                fault = base::message("values that don't convert to % without rounding", to_written);
            } else if (from.family == family_t::INTEGER || from.family == family_t::EXACT ||
                       from.family == family_t::FLOAT) {
                bool fits = from.family != family_t::FLOAT && digits >= 0 && whole_digits(from) >= 0 &&
                            whole_digits(from) <= digits && from.scale <= to.scale;
                if (fits || digits < 0) return {};
                number = postgres ? base::message("CAST(% AS numeric)", col) : std::string(col);
            } else {
                return {};
            }
            if (digits < 0) return {base::message("NOT (%)", matches(engine, text, NUMBER_PATTERN)), fault};
            std::string where = format + base::message("% <> ROUND(%, %)", number, number, to.scale);
            if (digits >= 0)
                where += base::message(" OR ABS(ROUND(%, %)) >= %", number, to.scale, power_of_ten(digits));
            return {where, fault};
        }
        case family_t::FLOAT:
            if (from.family != family_t::TEXT) return {};
            return {base::message("NOT (%)", matches(engine, text, NUMBER_PATTERN)),
                    base::message("values that don't convert to %", to_written)};
        case family_t::DATETIME: {
            if (from.family == family_t::TEXT && !postgres) {
                std::string_view cast = to.base == "time" ? "TIME(6)" : "DATETIME(6)";
                return {base::message("CAST(% AS %) IS NULL", col, cast),
                        base::message("values that don't convert to %", to_written)};
            }
            if (from.family != family_t::DATETIME || to.base == "date" || from.base == "date") return {};
            // Fractions of seconds past the new precision: the server drops or rounds them.
            int64_t default_precision = postgres ? 6 : 0;
            int64_t now = from.size < 0 ? default_precision : from.size;
            int64_t then = to.size < 0 ? default_precision : to.size;
            if (then >= now) return {};
            std::string fault = base::message("fractions of a second finer than % allows", to_written);
            if (postgres)
                return {base::message("% <> CAST(% AS %)", col, col, sql_type_name(engine, to_written, {})), fault};
            return {base::message("MICROSECOND(%) MOD % <> 0", col, power_of_ten(6 - then)), fault};
        }
        case family_t::BIT: {
            if (from.family != family_t::BIT || to.size < 0) return {};
            if (postgres) {
                bool fixed = to.base == "bit";
                if (from.base == to.base && from.size >= 0 && (fixed ? from.size == to.size : from.size <= to.size))
                    return {};
                return {base::message(fixed ? "BIT_LENGTH(%) <> %" : "BIT_LENGTH(%) > %", col, to.size),
                        base::message(fixed ? "bit strings not of length %" : "bit strings longer than %", to.size)};
            }
            int64_t from_size = from.size < 0 ? 1 : from.size;
            if (from_size <= to.size || to.size >= 64) return {};
            return {base::message("% + 0 >= %", col, (uint64_t)1 << to.size),
                    base::message("values wider than % bits", to.size)};
        }
        case family_t::OTHER:
            break;
    }
    return {};
}

// =============================================================================================
// 4. Checks of new keys
// =============================================================================================

// Every key that makes rows unique, as column positions: the primary key, one-column unique
// flags and unique keys.
std::vector<std::vector<int64_t>> unique_sets(const schema_table_t& t) {
    std::vector<std::vector<int64_t>> out;
    if (!t.primary_key_columns.empty()) out.push_back(t.primary_key_columns);
    for (size_t k = 0; k < t.columns.size(); k++)
        if (t.columns[k].unique) out.push_back({(int64_t)k});
    for (const schema_unique_key_t& key : t.unique_keys)
        if (!key.columns.empty()) out.push_back(key.columns);
    return out;
}

bool subset_of(std::span<const int64_t> small, std::span<const int64_t> large) {
    return std::all_of(small.begin(), small.end(),
                       [&](int64_t c) { return std::find(large.begin(), large.end(), c) != large.end(); });
}

std::string column_list(const schema_table_t& t, std::span<const int64_t> columns) {
    std::string out;
    for (size_t i = 0; i < columns.size(); i++) {
        if (i > 0) out += ", ";
        out += t.columns[(size_t)columns[i]].name;
    }
    return out;
}

}  // namespace

// =============================================================================================
// 5. The checks of a change, and the refusal
// =============================================================================================

std::vector<row_check_t> schema_row_checks(engine_t engine, const schema_t& saved, const schema_t& edited,
                                           std::span<const schema_rename_t> renames) {
    std::vector<row_check_t> out;
    if (ENGINES[engine].protocol == protocol_t::MSSQL) return out;
    schema_match_t match = match_schemas(saved, edited, renames);
    for (size_t t = 0; t < edited.tables.size(); t++) {
        int64_t s = match.table_in_first[t];
        if (s < 0) continue;  // a new table holds no rows yet
        const schema_table_t& et = edited.tables[t];
        const schema_table_t& st = saved.tables[(size_t)s];
        const std::vector<int64_t>& to_saved = match.columns_in_first[t];
        std::string table_sql = catalog_table_name(engine, st.name);
        auto column_sql = [&](int64_t j) { return sql_name(engine, st.columns[(size_t)j].name); };
        // One example row's key where the check's value says nothing (a NULL).
        std::string row_key;
        if (!st.primary_key_columns.empty()) {
            std::vector<std::string> key;
            for (int64_t j : st.primary_key_columns) key.push_back(column_sql(j));
            row_key = joined_text(engine, key);
        }

        // Kept columns: NOT NULL, then the type.
        for (size_t c = 0; c < et.columns.size(); c++) {
            int64_t j = to_saved[c];
            const schema_column_t& ec = et.columns[c];
            if (j < 0) {
                // PostgreSQL refuses a new NOT NULL column without a default once the table has
                // rows: each would hold NULL in it. (MariaDB and MySQL fill in an implicit default.)
                if (ENGINES[engine].protocol == protocol_t::POSTGRES && !ec.nullable && !ec.auto_increment)
                    out.push_back(
                        {st.name, ec.name, "NULL", column_list(st, st.primary_key_columns),
                         base::message("SELECT COUNT(*), % FROM %",
                                       row_key.empty() ? std::string("NULL") : "MIN(" + row_key + ")", table_sql)});
                continue;
            }
            const schema_column_t& sc = st.columns[(size_t)j];
            std::string col = column_sql(j);
            bool was_nullable = sc.nullable && !sc.primary_key;
            bool nullable = ec.nullable && !ec.primary_key;
            if (was_nullable && !nullable)
                out.push_back(
                    {st.name, sc.name, "NULL", column_list(st, st.primary_key_columns),
                     base::message("SELECT COUNT(*), % FROM % WHERE % IS NULL",
                                   row_key.empty() ? std::string("NULL") : "MIN(" + row_key + ")", table_sql, col)});
            if (sc.resolved_type == ec.resolved_type) continue;
            condition_t cond = type_condition(engine, col, read_column_type(sc.resolved_type),
                                              read_column_type(ec.resolved_type), ec.resolved_type);
            if (cond.where.empty()) continue;
            out.push_back({st.name,
                           sc.name,
                           cond.fault,
                           {},
                           base::message("SELECT COUNT(*), MIN(%) FROM % WHERE % IS NOT NULL AND (%)",
                                         as_text(engine, col), table_sql, col, cond.where)});
        }

        // New unique and primary keys over kept columns: duplicates.
        std::vector<std::vector<int64_t>> had = unique_sets(st);
        for (const std::vector<int64_t>& key : unique_sets(et)) {
            std::vector<int64_t> mapped;
            for (int64_t c : key) mapped.push_back(to_saved[(size_t)c]);
            if (std::find(mapped.begin(), mapped.end(), -1) != mapped.end()) continue;
            if (std::any_of(had.begin(), had.end(),
                            [&](const std::vector<int64_t>& h) { return subset_of(h, mapped); }))
                continue;
            std::vector<std::string> cols;
            std::string not_null;
            for (int64_t j : mapped) {
                cols.push_back(column_sql(j));
                if (!not_null.empty()) not_null += " AND ";
                not_null += base::message("% IS NOT NULL", column_sql(j));
            }
            std::string group;
            for (size_t i = 0; i < cols.size(); i++) group += (i > 0 ? ", " : "") + cols[i];
            had.push_back(mapped);  // one check per set of columns
            out.push_back({st.name,
                           column_list(st, mapped),
                           "values that repeat",
                           {},
                           base::message("SELECT SUM(n), MIN(v) FROM (SELECT COUNT(*) AS n, % AS v FROM % WHERE % "
                                         "GROUP BY % HAVING COUNT(*) > 1) d",
                                         joined_text(engine, cols), table_sql, not_null, group)});
        }

        // New foreign keys over kept columns: rows with no parent.
        for (const schema_foreign_key_t& fk : et.foreign_keys) {
            std::vector<int64_t> child;
            for (int64_t c : fk.columns) child.push_back(to_saved[(size_t)c]);
            if (child.empty() || std::find(child.begin(), child.end(), -1) != child.end()) continue;
            int64_t target = match.table_in_first[(size_t)fk.target_table];
            std::vector<int64_t> parent;
            if (target >= 0)
                for (int64_t c : fk.target_columns)
                    parent.push_back(match.columns_in_first[(size_t)fk.target_table][(size_t)c]);
            if (target >= 0 && std::find(parent.begin(), parent.end(), -1) != parent.end()) continue;
            bool standing =
                target >= 0 &&
                std::any_of(st.foreign_keys.begin(), st.foreign_keys.end(), [&](const schema_foreign_key_t& f) {
                    return f.columns == child && f.target_table == target && f.target_columns == parent;
                });
            if (standing) continue;
            std::vector<std::string> cols;
            std::string where;
            for (int64_t j : child) {
                cols.push_back("c." + column_sql(j));
                if (!where.empty()) where += " AND ";
                where += base::message("c.% IS NOT NULL", column_sql(j));
            }
            if (target >= 0) {
                const schema_table_t& pt = saved.tables[(size_t)target];
                std::string on;
                for (size_t i = 0; i < child.size() && i < parent.size(); i++) {
                    const schema_column_t& a = st.columns[(size_t)child[i]];
                    const schema_column_t& b = pt.columns[(size_t)parent[i]];
                    std::string left = "p." + sql_name(engine, b.name), right = "c." + sql_name(engine, a.name);
                    // Columns of different types are compared as the server would after the
                    // change only roughly; as text they at least don't fail the query.
                    if (read_column_type(a.resolved_type).family != read_column_type(b.resolved_type).family) {
                        left = as_text(engine, left);
                        right = as_text(engine, right);
                    }
                    if (!on.empty()) on += " AND ";
                    on += base::message("% = %", left, right);
                }
                where += base::message(" AND NOT EXISTS (SELECT 1 FROM % p WHERE %)",
                                       catalog_table_name(engine, pt.name), on);
            }
            out.push_back(
                {st.name,
                 column_list(st, child),
                 base::message("values with no row in %", target >= 0 ? saved.tables[(size_t)target].name
                                                                      : edited.tables[(size_t)fk.target_table].name),
                 {},
                 base::message("SELECT COUNT(*), MIN(%) FROM % c WHERE %", joined_text(engine, cols), table_sql,
                               where)});
        }
    }
    return out;
}

constexpr int64_t EXAMPLE_BYTES = 80;

std::string row_check_refusal(const row_check_t& check, std::string_view count, std::string_view example,
                              bool example_null) {
    std::string_view n = base::trim_blanks(count);
    if (n.empty() || n == "0" || n == "NULL") return {};
    std::string such;
    if (!example_null && !check.row_key.empty())
        such = base::message(", such as the row with % %", check.row_key, example);
    else if (!example_null) {
        // A long value is named by its start: the refusal is read in a line, not a cell.
        std::string_view start = p_clip_utf8(example, EXAMPLE_BYTES);
        such = base::message(", such as '%1%2'", start, start.size() < example.size() ? "…" : "");
    }
    std::string in = check.column.empty() ? std::string() : " in " + check.column;
    return base::message("Rows of %1 don't fit the change: %2 row%3 hold%4 %5%6%7. Nothing was run.", check.table, n,
                         n == "1" ? "" : "s", n == "1" ? "s" : "", check.fault, in, such);
}

// =============================================================================================
// 6. CHECKs added by typed statements
// =============================================================================================

namespace {

bool is_word(std::string_view piece, std::string_view word) {
    return base::p_equal_ignore_case(piece, word);
}

bool p_word_byte(char c) {
    return base::ascii_is_alpha(c) || base::ascii_is_digit(c) || c == '_' || c == '$' || (unsigned char)c >= 0x80;
}

// A statement read word by word: blanks and comments skipped, quoted names and strings taken
// whole, a parenthesised run taken whole with its parentheses.
struct words_t {
    std::string_view text;
    size_t at = 0;

    void skip_blanks() {
        for (;;) {
            while (at < text.size() && base::ascii_is_blank(text[at])) at++;
            if (text.substr(at, 2) == "--") {
                size_t end = text.find('\n', at);
                at = end == std::string_view::npos ? text.size() : end;
            } else if (text.substr(at, 2) == "/*") {
                size_t end = text.find("*/", at + 2);
                at = end == std::string_view::npos ? text.size() : end + 2;
            } else {
                return;
            }
        }
    }
    // The next piece: a word, a quoted name or string, a parenthesised run or one character;
    // empty at the end or where a quote or parenthesis is never closed.
    std::string_view next() {
        skip_blanks();
        size_t start = at;
        if (at >= text.size()) return {};
        char ch = text[at];
        if (ch == '(') {
            int depth = 0;
            while (at < text.size()) {
                char c = text[at];
                if (c == '\'' || c == '"' || c == '`' || c == '[') {
                    if (!skip_quoted()) return {};
                    continue;
                }
                at++;
                if (c == '(') depth++;
                if (c == ')' && --depth == 0) return text.substr(start, at - start);
            }
            return {};
        }
        if (ch == '\'' || ch == '"' || ch == '`' || ch == '[') {
            if (!skip_quoted()) return {};
            return text.substr(start, at - start);
        }
        if (p_word_byte(ch)) {
            while (at < text.size() && p_word_byte(text[at])) at++;
            return text.substr(start, at - start);
        }
        at++;
        return text.substr(start, 1);
    }
    // Past a quoted run at `at` (a doubled closing quote stays inside; a backslash too, for strings).
    bool skip_quoted() {
        char close = text[at] == '[' ? ']' : text[at];
        at++;
        while (at < text.size()) {
            if (close == '\'' && text[at] == '\\') {
                at += 2;
                continue;
            }
            if (text[at] == close) {
                if (close != ']' && at + 1 < text.size() && text[at + 1] == close) {
                    at += 2;
                    continue;
                }
                at++;
                return true;
            }
            at++;
        }
        return false;
    }
};

}  // namespace

std::vector<row_check_t> added_check_row_checks(engine_t engine, std::span<const std::string> statements) {
    std::vector<row_check_t> out;
    if (ENGINES[engine].protocol == protocol_t::MSSQL) return out;
    for (const std::string& statement : statements) {
        words_t w{statement};
        if (!is_word(w.next(), "ALTER") || !is_word(w.next(), "TABLE")) continue;
        // The table's name as typed, up to ADD: a name, or names joined by dots.
        w.skip_blanks();
        size_t name_start = w.at;
        std::string_view piece = w.next();
        if (piece.empty() || is_word(piece, "IF") || is_word(piece, "ONLY")) continue;
        size_t name_end = w.at;
        for (piece = w.next(); piece == "."; piece = w.next()) {
            w.next();
            name_end = w.at;
        }
        if (!is_word(piece, "ADD")) continue;
        std::string constraint;
        piece = w.next();
        if (is_word(piece, "CONSTRAINT")) {
            constraint = std::string(w.next());
            piece = w.next();
        }
        if (!is_word(piece, "CHECK")) continue;
        std::string_view condition = w.next();
        if (condition.size() < 2 || condition.front() != '(') continue;
        // Only a CHECK the server tests the rows against: nothing may follow but the end.
        piece = w.next();
        if (piece == ";") piece = w.next();
        if (!piece.empty()) continue;
        std::string table(base::trim_blanks(statement.substr(name_start, name_end - name_start)));
        std::string named = constraint.empty() ? std::string() : constraint + " ";
        out.push_back({table,
                       {},
                       base::message("values that CHECK %1%2 refuses", named, condition),
                       {},
                       base::message("SELECT COUNT(*), NULL FROM % WHERE NOT %", table, condition)});
    }
    return out;
}

}  // namespace zevod
