// PostgreSQL DDL (see postgres_ddl.h).
#include "zevod/engines/postgres/postgres_ddl.h"

#include "base/fatal.h"
#include "base/message.h"
#include "zevod/dialect.h"

namespace zevod {

namespace {

// clang-format off
// The server's own name of a type's spellings, sizes dropped.
struct type_spelling_t { std::string_view written, canonical; };
constexpr type_spelling_t TYPE_SPELLINGS[] = {
    {"character varying",           "varchar"},     {"varchar",                     "varchar"},
    {"character",                   "bpchar"},      {"char",                        "bpchar"},
    {"bpchar",                      "bpchar"},      {"text",                        "text"},
    {"smallint",                    "int2"},        {"int2",                        "int2"},
    {"integer",                     "int4"},        {"int",                         "int4"},
    {"int4",                        "int4"},        {"bigint",                      "int8"},
    {"int8",                        "int8"},        {"decimal",                     "numeric"},
    {"numeric",                     "numeric"},     {"real",                        "float4"},
    {"float4",                      "float4"},      {"double precision",            "float8"},
    {"float8",                      "float8"},      {"float",                       "float8"},
    {"bit varying",                 "varbit"},      {"varbit",                      "varbit"},
    {"bit",                         "bit"},
    {"timestamp without time zone", "timestamp"},   {"timestamp",                   "timestamp"},
    {"timestamp with time zone",    "timestamptz"}, {"timestamptz",                 "timestamptz"},
    {"time without time zone",      "time"},        {"time",                        "time"},
    {"time with time zone",         "timetz"},      {"timetz",                      "timetz"},
    {"boolean",                     "bool"},        {"bool",                        "bool"},
};
// Pairs of different types with an implicit or assignment cast (pg_cast, castcontext i or a),
// beyond the number types among themselves and anything to a text type.
struct type_pair_t { std::string_view from, to; };
constexpr type_pair_t ASSIGNED[] = {
    {"bit",         "varbit"},      {"varbit",      "bit"},
    {"date",        "timestamp"},   {"date",        "timestamptz"},
    {"timestamp",   "date"},        {"timestamptz", "date"},
    {"timestamp",   "timestamptz"}, {"timestamptz", "timestamp"},
    {"timestamp",   "time"},        {"timestamptz", "time"},
    {"timestamptz", "timetz"},      {"time",        "timetz"},
    {"timetz",      "time"},        {"time",        "interval"},
    {"interval",    "time"},
};
constexpr std::string_view NUMBER_TYPES[] = {"int2", "int4", "int8", "numeric", "float4", "float8"};
constexpr std::string_view TEXT_TYPES[] = {"varchar", "bpchar", "text"};
// clang-format on

// The type lower-cased, its sizes dropped and its spelling made the server's own.
std::string canonical_type(std::string_view type) {
    std::string out;
    int depth = 0;
    for (char ch : type) {
        if (ch == '(') depth++;
        if (depth == 0) out += (char)(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
        if (ch == ')' && depth > 0) depth--;
    }
    // "timestamp(3) with time zone" leaves two blanks where the size was.
    std::string squeezed;
    for (char ch : out)
        if (ch != ' ' || (!squeezed.empty() && squeezed.back() != ' ')) squeezed += ch;
    while (!squeezed.empty() && squeezed.back() == ' ') squeezed.pop_back();
    for (const type_spelling_t& s : TYPE_SPELLINGS)
        if (s.written == squeezed) return std::string(s.canonical);
    return squeezed;
}

template <size_t N>
bool p_in(const std::string_view (&list)[N], std::string_view name) {
    for (std::string_view item : list)
        if (item == name) return true;
    return false;
}

}  // namespace

bool p_postgres_assigns(std::string_view from, std::string_view to) {
    std::string a = canonical_type(from), b = canonical_type(to);
    if (a == b) return true;
    if (a.ends_with("[]") || b.ends_with("[]")) return false;
    if (p_in(TEXT_TYPES, b)) return true;
    if (p_in(NUMBER_TYPES, a) && p_in(NUMBER_TYPES, b)) return true;
    for (const type_pair_t& pair : ASSIGNED)
        if (pair.from == a && pair.to == b) return true;
    return false;
}

std::string postgres_default_sql(std::string_view table_sql, std::string_view column_sql) {
    // A bare name is the server's lower-case one; a quoted one is read back to its characters.
    std::string name;
    if (column_sql.size() >= 2 && column_sql.front() == '"') {
        for (size_t i = 1; i + 1 < column_sql.size(); i++) {
            name += column_sql[i];
            if (column_sql[i] == '"') i++;
        }
    } else {
        name = column_sql;
    }
    return base::message(
        "(SELECT pg_catalog.pg_get_expr(d.adbin, d.adrelid) FROM pg_catalog.pg_attrdef d JOIN pg_catalog.pg_attribute "
        "a ON a.attrelid = d.adrelid AND a.attnum = d.adnum WHERE d.adrelid = %::regclass AND a.attname = %)",
        quote_string(engine_t::POSTGRES, table_sql), quote_string(engine_t::POSTGRES, name));
}

std::string postgres_change_column_sql(std::string_view table_sql, std::string_view column_sql, std::string_view type,
                                       std::string_view old_type, bool nullable, bool type_unchanged) {
    std::string clause = base::message("ALTER COLUMN % % NOT NULL", column_sql, nullable ? "DROP" : "SET");
    if (type_unchanged) return base::message("ALTER TABLE % %;", table_sql, clause);
    // Unknown old type: no cast, so the server refuses rather than cuts.
    if (old_type.empty() || p_postgres_assigns(old_type, type))
        return base::message("ALTER TABLE %1 ALTER COLUMN %2 TYPE %3, %4;", table_sql, column_sql, type, clause);
    // The server converts a column's DEFAULT with the values only by an assignment cast, and
    // refuses the change where there is none (an int's 0 to boolean). So the default goes for the
    // change and comes back cast to the new type, converted by the server as the values are. The
    // catalog read holds no default on this engine: the plan's own transaction reads it. A default
    // no cast leads from is refused before the run by the change's checks (schema_rows.cpp).
    std::string body = base::message(
        "DECLARE vornel_default text := %1; BEGIN ALTER TABLE %2 ALTER COLUMN %3 DROP DEFAULT, ALTER COLUMN %3 TYPE "
        "%4 USING %3::%4, %5; IF vornel_default IS NOT NULL THEN EXECUTE %6 || vornel_default || %7; END IF; END",
        postgres_default_sql(table_sql, column_sql), table_sql, column_sql, type, clause,
        quote_string(engine_t::POSTGRES,
                     base::message("ALTER TABLE % ALTER COLUMN % SET DEFAULT (", table_sql, column_sql)),
        quote_string(engine_t::POSTGRES, base::message(")::%", type)));
    // A dollar quote no name inside can close.
    std::string tag = "$vornel$";
    for (int n = 1; body.find(tag.substr(0, tag.size() - 1)) != std::string::npos; n++)
        tag = base::message("$vornel%$", n);
    return base::message("DO %1 %2 %1;", tag, body);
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
