// Column types per engine (see dialect_types.h for who calls what). The per-engine facts are
// the type tables of ENGINES; this file holds the portable-type table and the rules that read
// them.
//
// Index:
//   1. PORTABLE_TYPES
//   2. Reading type texts
//   3. Writing types for an engine
//   4. Key rules
#include "zevod/dialect_types.h"

#include <algorithm>

#include "base/ascii.h"
#include "base/message.h"
#include "zevod/dialect.h"
#include "zevod/engines/postgres/postgres_columns.h"
#include "zevod/schema.h"
#include "zevod/sql_text.h"

namespace zevod {

// =============================================================================================
// 1. PORTABLE_TYPES
// =============================================================================================

namespace {

// clang-format off
constexpr std::string_view BIGINT[]          = {"bigint"};
constexpr std::string_view CHAR_36[]         = {"char(36)"};
constexpr std::string_view INET4_SPOTS[]     = {"inet", "vc(15)"};
constexpr std::string_view INET6_SPOTS[]     = {"inet", "vc(45)"};
constexpr std::string_view VC_49[]           = {"vc(49)"};
constexpr std::string_view VC_17[]           = {"vc(17)"};
constexpr std::string_view VC_64[]           = {"vc(64)"};
constexpr std::string_view LONGTEXT[]        = {"longtext"};
constexpr std::string_view JSON_LONGTEXT[]   = {"json", "longtext"};
constexpr std::string_view SHAPE_SPOTS[]     = {"geometry", "longtext"};
constexpr std::string_view DECIMAL_19_4[]    = {"decimal(19,4)"};
constexpr std::string_view BINARY_8[]        = {"binary(8)"};
constexpr std::string_view VC_VALUES[]       = {"vc(values)"};

constexpr portable_type_t PORTABLE_ROWS[] = {
    // name          candidates, most preferred first
    {"serial",       BIGINT},
    {"uuid",         CHAR_36},
    {"inet4",        INET4_SPOTS},
    {"inet6",        INET6_SPOTS},
    {"inet",         VC_49},
    {"cidr",         VC_49},
    {"macaddr",      VC_17},
    {"interval",     VC_64},
    {"json",         LONGTEXT},
    {"jsonb",        JSON_LONGTEXT},
    {"xml",          LONGTEXT},
    {"geometry",     LONGTEXT},
    {"point",        SHAPE_SPOTS},
    {"linestring",   SHAPE_SPOTS},
    {"polygon",      SHAPE_SPOTS},
    {"money",        DECIMAL_19_4},
    {"rowversion",   BINARY_8},
    {"enum",         VC_VALUES},
    {"set",          VC_VALUES},
};
// clang-format on

constexpr std::string_view VALUES_CANDIDATE = "vc(values)";

}  // namespace

constinit const std::span<const portable_type_t> PORTABLE_TYPES = PORTABLE_ROWS;

const portable_type_t* find_portable_type(std::string_view name) {
    for (const portable_type_t& row : PORTABLE_TYPES)
        if (row.name == name) return &row;
    return nullptr;
}

// =============================================================================================
// 2. Reading type texts
// =============================================================================================

namespace {

bool is_trim_byte(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_trim_byte(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_trim_byte(text.back())) text.remove_suffix(1);
    return text;
}

// An optional sign and at least one digit at the start of `text`; the rest is not read. More
// than ten digits cannot be a size (nor can they overflow here): not read.
struct leading_number_t {
    int64_t value = 0;
    bool ok = false;
};
leading_number_t leading_number(std::string_view text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    size_t first = i;
    int64_t value = 0;
    for (; i < text.size() && base::ascii_is_digit(text[i]); i++) {
        if (i - first >= 10) return {};
        value = value * 10 + (text[i] - '0');
    }
    if (i == first) return {};
    return {negative ? -value : value, true};
}

// The number in `inside` (trimmed) when the whole type's sizes fit.
leading_number_t size_between(std::string_view type, std::string_view inside) {
    leading_number_t number = leading_number(trimmed(inside));
    if (!number.ok || !p_type_sizes_fit(type, true)) return {};
    return number;
}

}  // namespace

type_parts_t split_type_text(std::string_view type) {
    size_t stop = find_first_unquoted(type, " (");
    if (stop == std::string_view::npos) return {type, {}, {}};
    if (type[stop] == ' ') return {type.substr(0, stop), {}, type.substr(stop)};
    size_t close = type.find(')', stop);
    size_t after = close == std::string_view::npos ? type.size() : close + 1;
    return {type.substr(0, stop), type.substr(stop, after - stop), type.substr(after)};
}

int64_t p_type_size(std::string_view type, int64_t fallback) {
    size_t open = type.find('(');
    if (open == std::string_view::npos) return fallback;
    size_t close = type.find(')');
    if (close == std::string_view::npos || close < open) return fallback;
    leading_number_t number = size_between(type, type.substr(open + 1, close - open - 1));
    return number.ok ? number.value : fallback;
}

int64_t p_type_scale(std::string_view type) {
    size_t open = type.find('('), comma = type.find(','), close = type.find(')');
    if (open == std::string_view::npos || comma == std::string_view::npos || close == std::string_view::npos) return 0;
    if (!(open < comma && comma < close)) return 0;
    leading_number_t number = size_between(type, type.substr(comma + 1, close - comma - 1));
    return number.ok ? number.value : 0;
}

bool p_type_sizes_fit(std::string_view type, bool backslash_escapes) {
    enum { OUTSIDE, IN_VALUE, AFTER_BACKSLASH } state = OUTSIDE;
    int64_t depth = 0, digits = 0, value = 0;
    for (char c : type) {
        if (state == AFTER_BACKSLASH) {
            state = IN_VALUE;
            continue;
        }
        if (state == IN_VALUE) {
            if (c == '\\' && backslash_escapes)
                state = AFTER_BACKSLASH;
            else if (c == '\'')
                state = OUTSIDE;
            continue;
        }
        if (base::ascii_is_digit(c) && depth > 0) {
            value = value * 10 + (c - '0');
            if (++digits > 10 || value > 2147483647) return false;
            continue;
        }
        digits = value = 0;
        if (c == '\'')
            state = IN_VALUE;
        else if (c == '(')
            depth++;
        else if (c == ')')
            depth--;
    }
    return true;
}

std::string without_sign_words(std::string_view text) {
    std::string kept;
    bool dropped = false, first = true;
    size_t start = 0;
    while (start <= text.size()) {
        size_t blank = text.find(' ', start);
        if (blank == std::string_view::npos) blank = text.size();
        std::string_view piece = text.substr(start, blank - start);
        if (base::p_equal_ignore_case(piece, "unsigned") || base::p_equal_ignore_case(piece, "signed") ||
            base::p_equal_ignore_case(piece, "zerofill")) {
            dropped = true;
        } else {
            if (!first) kept += ' ';
            kept += piece;
            first = false;
        }
        start = blank + 1;
    }
    if (!dropped) return std::string(text);
    return std::string(trimmed(kept));
}

int64_t p_longest_value(std::string_view type, bool is_set) {
    size_t open = type.find('(');
    if (open == std::string_view::npos) return 0;
    int64_t longest = 0, total = 0, values = 0;
    for (size_t i = open + 1; i < type.size(); i++) {
        if (type[i] != '\'') continue;
        int64_t count = 0;
        for (i++; i < type.size(); i++) {
            if (type[i] == '\'') {
                if (i + 1 < type.size() && type[i + 1] == '\'') {
                    count++;
                    i++;
                    continue;
                }
                break;
            }
            count++;
        }
        longest = std::max(longest, count);
        total += count;
        values++;
    }
    if (!is_set) return longest;
    return values == 0 ? 0 : total + values - 1;
}

bool p_is_array_type(std::string_view type) {
    return type.ends_with("[]");
}

// =============================================================================================
// 3. Writing types for an engine
// =============================================================================================

namespace {

// The engine has the portable type `name` itself at this version.
bool p_native_type(const engine_info_t& e, std::string_view name, server_version_t version) {
    for (const type_since_t& row : e.engine_types) {
        if (row.name != name) continue;
        return row.since == VERSION_ALWAYS || (version.major != 0 && row.since <= version);
    }
    return false;
}

const type_translation_t* find_translation(const engine_info_t& e, std::string_view name) {
    for (const type_translation_t& row : e.type_translations)
        if (row.name == name) return &row;
    return nullptr;
}

const type_size_limit_t* find_size_limit(const engine_info_t& e, std::string_view name) {
    for (const type_size_limit_t& row : e.type_size_limits)
        if (row.name == name) return &row;
    return nullptr;
}

// Some blank-separated piece of `text` is exactly `word`.
bool p_has_word(std::string_view text, std::string_view word) {
    size_t start = 0;
    while (start <= text.size()) {
        size_t blank = text.find(' ', start);
        if (blank == std::string_view::npos) blank = text.size();
        if (text.substr(start, blank - start) == word) return true;
        start = blank + 1;
    }
    return false;
}

// The rest as the engine writes it: sign words only where the engine keeps them. Dropping them
// trims the words that remain, so a blank goes back in front of those ("date unsigned collate x"
// must not become "DATECOLLATE X").
std::string kept_rest(const engine_info_t& e, std::string_view rest) {
    if (e.keeps_sign_words) return std::string(rest);
    std::string kept = without_sign_words(rest);
    if (kept != rest && !kept.empty()) kept.insert(0, 1, ' ');
    return kept;
}

std::string with_size(std::string_view replacement, int64_t size) {
    std::string digits = std::to_string(size), out;
    for (char c : replacement) {
        if (c == '%')
            out += digits;
        else
            out += c;
    }
    return out;
}

}  // namespace

bool p_engine_has_type(engine_t engine, std::string_view type, server_version_t version) {
    const engine_info_t& e = ENGINES[engine];
    std::string_view base = split_type_text(type).base;
    if (find_translation(e, base)) return true;
    if (!find_portable_type(base)) return true;
    return p_native_type(e, base, version);
}

// Every replacement and candidate of the tables is written by a later step or by one more size
// limit, so the recursion ends within three calls.
namespace {

// The names of a type text that is one name or a schema's name, a point and a name: each bare word
// folded to lower case, as the server reads it, and each double-quoted one unquoted. Empty when
// the text is anything else.
std::vector<std::string> type_name_parts(std::string_view text) {
    std::vector<std::string> parts;
    size_t i = 0;
    while (true) {
        std::string part;
        if (i < text.size() && text[i] == '"') {
            bool closed = false;
            for (i++; i < text.size(); i++) {
                if (text[i] != '"') {
                    part += text[i];
                } else if (i + 1 < text.size() && text[i + 1] == '"') {
                    part += '"';
                    i++;
                } else {
                    closed = true;
                    i++;
                    break;
                }
            }
            if (!closed || part.empty()) return {};
        } else {
            size_t end = std::min(text.find('.', i), text.size());
            std::string_view word = text.substr(i, end - i);
            if (!p_plain_name(word)) return {};
            part = base::ascii_lower_copy(word);
            i = end;
        }
        parts.push_back(std::move(part));
        if (i == text.size()) return parts;
        if (text[i] != '.' || parts.size() == 2) return {};
        i++;
    }
}

}  // namespace

written_type_t written_type(engine_t engine, std::string_view type, server_version_t version) {
    const engine_info_t& e = ENGINES[engine];
    type_parts_t parts = split_type_text(type);
    std::string_view base = parts.base;
    std::string_view head = type.substr(0, type.size() - parts.rest.size());

    // 1. A size above the engine's limit for the type: written as the replacement.
    if (const type_size_limit_t* limit = find_size_limit(e, base)) {
        int64_t size = p_type_size(type, -1);
        if (size > limit->limit) {
            std::string replacement = with_size(limit->replacement, size);
            return {written_type(engine, replacement, version).written, replacement};
        }
    }

    // 2. Sign words stay only where the engine keeps them.
    std::string rest = kept_rest(e, parts.rest);

    // 3. The portable text type.
    if (base == "vc") {
        return {base::message("%(%)%", e.default_text_type, p_type_size(type, 128),
                              uppercase_unquoted(rest, e.rules.backslash_escapes)),
                {}};
    }

    // 4. A name the engine spells otherwise.
    if (const type_translation_t* t = find_translation(e, base)) {
        if (!t->written_unsigned.empty() && p_has_word(parts.rest, "unsigned"))
            return {std::string(t->written_unsigned), std::string(t->written_unsigned)};
        if (t->arguments == 1 || (t->arguments == 2 && p_type_size(type, -1) >= 0))
            return {base::message("%1%2", t->written, uppercase(without_sign_words(type.substr(base.size())))), {}};
        return {std::string(t->written), {}};
    }

    // 5. A type only some engines have: itself, or the first candidate this engine has.
    if (const portable_type_t* portable = find_portable_type(base)) {
        if (p_native_type(e, base, version))
            return {uppercase_unquoted(base::message("%1%2", head, rest), e.rules.backslash_escapes), {}};
        std::string_view candidate = portable->candidates.back();
        for (size_t i = 0; i + 1 < portable->candidates.size(); i++) {
            if (p_engine_has_type(engine, portable->candidates[i], version)) {
                candidate = portable->candidates[i];
                break;
            }
        }
        std::string chosen(candidate);
        if (candidate == VALUES_CANDIDATE)
            chosen = base::message("vc(%)", std::max<int64_t>(1, p_longest_value(type, base == "set")));
        return {written_type(engine, chosen, version).written, chosen};
    }

    // 6. Anything else as given, for the server to judge; but a name (after its schema's name and
    // a point) that names no type of the engine's is a type of the user's where the engine has
    // those, written as the server reads it: a bare word folded to lower case, and quoted where the
    // bare word would be another name or its syntax. Two spellings of one name are written alike.
    if (e.user_types) {
        std::string_view name = type;
        size_t brackets = 0;
        while (name.ends_with("[]")) {
            name.remove_suffix(2);
            brackets++;
        }
        std::vector<std::string> parts = type_name_parts(name);
        if (!parts.empty() && !(parts.size() == 1 && name[0] != '"' && p_type_word(engine, parts[0]))) {
            std::string out = parts.size() == 2 ? sql_name(engine, parts[0]) + "." : std::string();
            out += type_name_as_sql(engine, parts.back());
            for (size_t i = 0; i < brackets; i++) out += "[]";
            return {out, {}};
        }
    }
    return {uppercase_unquoted(base::message("%1%2", head, rest), e.rules.backslash_escapes), {}};
}

std::string type_name_as_sql(engine_t engine, std::string_view name) {
    switch (ENGINES[engine].protocol) {
        case protocol_t::POSTGRES:
            return postgres_type_name_sql(name, true);
        case protocol_t::MARIADB:
        case protocol_t::MSSQL:
        case protocol_t::SQLITE:
            break;
    }
    return sql_name(engine, name);
}

std::string sql_type_name(engine_t engine, std::string_view type, server_version_t version) {
    return written_type(engine, type, version).written;
}

std::string type_stand_in_unmade(engine_t engine, server_version_t version, std::string_view table,
                                 std::string_view column, std::string_view type) {
    written_type_t w = written_type(engine, type, version);
    if (w.substitute.empty()) return {};
    return base::message("% has no % type: %.% is %", ENGINES[engine].display_name, type, table, column, w.written);
}

std::string_view p_without_default_fraction(engine_t engine, std::string_view type) {
    const engine_info_t& e = ENGINES[engine];
    if (e.default_fraction.empty() || !type.ends_with(e.default_fraction)) return type;
    std::string_view stripped = type.substr(0, type.size() - e.default_fraction.size());
    return p_one_of_ignore_case(stripped, e.default_fraction_types) ? stripped : type;
}

namespace {

// Sizes that only restate a type's default, per engine family: a server may spell them back either
// way (MariaDB reads datetime(0) back as datetime and bit(1) as bit). `sign` 1: only without
// UNSIGNED; 2: only with it; 0: either. Sizes are compared without blanks.
struct default_size_t {
    std::string_view type;  // the written type word, upper case
    std::string_view size;  // the parenthesised arguments that equal their absence
    uint8_t sign;
};
// clang-format off
constexpr default_size_t MYSQL_DEFAULT_SIZES[] = {
    // type        size     sign
    {"DATETIME",   "0",     0}, {"TIMESTAMP", "0",  0}, {"TIME",      "0",  0},
    {"BIT",        "1",     0}, {"CHAR",      "1",  0}, {"BINARY",    "1",  0},
    {"DECIMAL",    "10,0",  0}, {"DECIMAL",   "10", 0}, {"YEAR",      "4",  0},
    {"TINYINT",    "4",     1}, {"SMALLINT",  "6",  1}, {"MEDIUMINT", "9",  1}, {"INT", "11", 1},
    {"TINYINT",    "3",     2}, {"SMALLINT",  "5",  2}, {"MEDIUMINT", "8",  2}, {"INT", "10", 2},
    {"BIGINT",     "20",    0},
};
constexpr default_size_t POSTGRES_DEFAULT_SIZES[] = {
    {"TIMESTAMP",  "6",     0}, {"TIMESTAMPTZ", "6", 0}, {"TIME", "6", 0}, {"TIMETZ", "6", 0},
    {"INTERVAL",   "6",     0}, {"BIT",         "1", 0}, {"CHAR", "1", 0},
};
constexpr default_size_t MSSQL_DEFAULT_SIZES[] = {
    {"DATETIME2",  "7",     0}, {"DATETIMEOFFSET", "7", 0}, {"TIME", "7", 0},
    {"CHAR",       "1",     0}, {"NCHAR",    "1",  0}, {"BINARY",  "1",  0},
    {"DECIMAL",    "18,0",  0}, {"DECIMAL",  "18", 0}, {"NUMERIC", "18,0", 0}, {"NUMERIC", "18", 0},
    {"FLOAT",      "53",    0},
};
// clang-format on

std::span<const default_size_t> default_sizes(engine_t engine) {
    switch (ENGINES[engine].protocol) {
        case protocol_t::MARIADB:
            return MYSQL_DEFAULT_SIZES;
        case protocol_t::POSTGRES:
            return POSTGRES_DEFAULT_SIZES;
        case protocol_t::MSSQL:
            return MSSQL_DEFAULT_SIZES;
        case protocol_t::SQLITE:
            return {};  // SQLite keeps a declared type as written
    }
    return {};
}

}  // namespace

std::string p_without_default_size(engine_t engine, std::string_view written) {
    type_parts_t parts = split_type_text(written);
    if (parts.arguments.size() < 2 || parts.arguments.back() != ')') return std::string(written);
    std::string size;
    for (char c : parts.arguments.substr(1, parts.arguments.size() - 2))
        if (c != ' ') size += c;
    std::string upper_rest = uppercase(parts.rest);
    bool is_unsigned =
        upper_rest.find("UNSIGNED") != std::string::npos || upper_rest.find("ZEROFILL") != std::string::npos;
    for (const default_size_t& d : default_sizes(engine)) {
        if (!base::p_equal_ignore_case(parts.base, d.type) || size != d.size) continue;
        if ((d.sign == 1 && is_unsigned) || (d.sign == 2 && !is_unsigned)) continue;
        return base::message("%1%2", parts.base, parts.rest);
    }
    return std::string(written);
}

// =============================================================================================
// 4. Key rules
// =============================================================================================

keyed_type_t p_keyed_type(engine_t engine, std::string_view type) {
    const engine_info_t& e = ENGINES[engine];
    keyed_type_t out = {split_type_text(type).base, type};
    if (const type_size_limit_t* limit = find_size_limit(e, out.base))
        if (p_type_size(type, -1) > limit->limit) out.base = split_type_text(limit->replacement).base;
    // A zero version: a type that needs some server version counts as absent.
    if (const portable_type_t* portable = find_portable_type(out.base)) {
        if (!p_engine_has_type(engine, out.base, VERSION_ALWAYS)) {
            out.keyed = portable->candidates.back();
            out.base = split_type_text(out.keyed).base;
        }
    }
    return out;
}

int64_t p_key_bytes(engine_t engine, std::string_view type) {
    keyed_type_t k = p_keyed_type(engine, type);
    for (const key_byte_size_t& row : ENGINES[engine].key_byte_sizes) {
        if (row.name != k.base) continue;
        int64_t size = p_type_size(k.keyed, row.default_units);
        auto groups = [&](int64_t units_of_size) {
            int64_t bytes = std::max<int64_t>(units_of_size, 0) * row.per_unit;
            return (bytes + row.units - 1) / row.units;
        };
        if (!row.scaled) return row.fixed + groups(size);
        int64_t scale = p_type_scale(k.keyed);
        return row.fixed + groups(size - scale) + groups(scale);
    }
    return 0;
}

bool p_type_keyable(engine_t engine, std::string_view type, bool strict) {
    const engine_info_t& e = ENGINES[engine];
    keyed_type_t k = p_keyed_type(engine, type);
    if (std::find(e.unkeyable_types.begin(), e.unkeyable_types.end(), k.base) != e.unkeyable_types.end()) return false;
    if (e.max_key_bytes != 0 && p_key_bytes(engine, type) > e.max_key_bytes) return false;
    if (strict) {
        if (std::find(e.prefix_key_types.begin(), e.prefix_key_types.end(), k.base) != e.prefix_key_types.end())
            return false;
        for (const prefix_key_limit_t& row : e.prefix_key_limits)
            if (row.name == k.base && p_type_size(type, 128) > row.limit) return false;
    }
    return true;
}

}  // namespace zevod
