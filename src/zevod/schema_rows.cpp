// Row checks of a schema change (see schema_rows.h).
//
// Index:
//   1. Reading a column type
//   2. SQL pieces per engine
//   3. Checks of a kept column
//   4. Checks of new keys
//   5. The checks of a change, and the refusal
//   6. CHECKs added by typed statements
//   7. Typed plans, and the run of the checks
#include "zevod/schema_rows.h"

#include <algorithm>
#include <iterator>

#include "base/ascii.h"
#include "base/message.h"
#include "zevod/ddl_parse.h"
#include "zevod/dialect.h"
#include "zevod/dialect_types.h"
#include "zevod/engines/postgres/postgres_ddl.h"
#include "zevod/schema_ddl.h"
#include "zevod/schema_match.h"
#include "zevod/sql_text.h"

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

// =============================================================================================
// 3. Checks of a column's new type
// =============================================================================================

// A change of type is asked of the server's own conversion, never of a list of type pairs: each
// stored value is converted the way the change will convert it, and a value the conversion
// refuses, or one that doesn't come back equal, counts against the change. Where the new value
// and the old one are of different kinds, "equal" is the old type's own comparison after
// converting the new value back, or, for a text that reads as a number, the number's.

// A check that is one query.
row_check_t plain_check(std::string_view table, std::string_view column, std::string_view fault,
                        std::string_view row_key, std::string sql) {
    row_check_t check;
    check.table = table;
    check.column = column;
    check.fault = fault;
    check.row_key = row_key;
    check.sql = std::move(sql);
    return check;
}

// A check of one column's change of type; its fault is named by type_checks.
row_check_t type_check_of(std::string_view table, std::string_view column) {
    row_check_t check;
    check.table = table;
    check.column = column;
    return check;
}

// A plain decimal number of at most 30 digits each side, or one of at most 15 digits each side
// written with an exponent of at most 14 ('1.0e3'): the texts compared as numbers below, so that a
// text '02' or '1e3' the change turns into 2 or 1000 counts as kept while nothing a DECIMAL(65,30)
// would clip can look equal (15 digits shifted by 14 places stay within its 35 and 30).
constexpr std::string_view PLAIN_NUMBER =
    "^[[:space:]]*[-+]?([0-9]{1,30}([.][0-9]{0,30})?|[.][0-9]{1,30}|([0-9]{1,15}([.][0-9]{0,15})?|[.][0-9]{1,15})"
    "[eE][-+]?(0?[0-9]|1[0-4]))[[:space:]]*$";

// The new value converted back equals the old value, byte for byte so that a case twin an enum
// folded or blanks a CHAR dropped count as changed; or both read as the same plain number.
// A float's number is its own value, not its text: a FLOAT's text has six digits (2147483648
// reads '2147480000', the very text it would become). %2, %3 and %5 read o, n and r as numbers; %4
// is true where the way back warned of nothing. Where the new value's text is no number (a BIT's
// bytes), an old text comes back as the same number ('02' stored as the BIT 2, back as '2').
constexpr std::string_view MARIADB_KEPT =
    "(o <=> r AND CAST(o AS BINARY) <=> CAST(r AS BINARY) AND %4) OR (CAST(o AS CHAR) REGEXP '%1' AND CAST(n AS "
    "CHAR) REGEXP '%1' AND %2 = %3) OR (%4 AND CAST(o AS CHAR) REGEXP '%1' AND CAST(r AS CHAR) REGEXP '%1' AND %2 = "
    "%5)";

// How many zero bytes end a column's value, read as its bytes.
std::string mariadb_trailing_zeros(std::string_view column) {
    return base::message(
        "(OCTET_LENGTH(CAST(%1 AS BINARY)) - OCTET_LENGTH(TRIM(TRAILING X'00' FROM CAST(%1 AS BINARY))))", column);
}

// How MariaDB stores a value of one type into a column of another, where the two ways of doing
// it agree: an ALTER TABLE's copy and a column declared in a CREATE … SELECT (or an INSERT …
// SELECT) convert a string, JSON, a date or time, an ENUM or a SET to another of these by its
// text, and an integer, a DECIMAL or a YEAR to another of those by its number, alike, value for
// value and warning for warning. Across the two, and for a FLOAT or a BIT anywhere, they part:
// the ALTER reads the text '1e3' as the number 1 and writes the YEAR 0 as '0000', the SELECT
// reads 1000 and writes '0'. NONE: only the ALTER converts as the plan will.
enum class stored_as_t : uint8_t { NONE, TEXT, NUMBER };

// A MariaDB type read without the character set or collation that follows a string's type.
column_type_t mariadb_bare_type(std::string_view type) {
    std::string lower = base::ascii_lower_copy(type);
    for (std::string_view tail : {" character set", " charset", " collate"})
        if (size_t at = lower.find(tail); at != std::string::npos) lower.resize(at);
    return read_column_type(lower);
}

stored_as_t mariadb_stored_as(std::string_view type) {
    column_type_t t = mariadb_bare_type(type);
    if (t.family == family_t::TEXT || t.family == family_t::DATETIME) return stored_as_t::TEXT;
    if (t.family == family_t::INTEGER || t.family == family_t::EXACT || t.base == "year") return stored_as_t::NUMBER;
    for (std::string_view base :
         {"binary", "varbinary", "tinyblob", "blob", "mediumblob", "longblob", "json", "enum", "set"})
        if (t.base == base) return stored_as_t::TEXT;
    return stored_as_t::NONE;
}

// How long a value a TEXT, BLOB or JSON holds, by its size word: 1 TINY, 2 plain, 3 MEDIUM, 4
// LONG and JSON; 0 for any other type.
int mariadb_blob_rank(std::string_view type) {
    std::string base = mariadb_bare_type(type).base;
    constexpr std::pair<std::string_view, int> RANKS[] = {
        {"tinytext", 1},   {"tinyblob", 1}, {"text", 2},     {"blob", 2}, {"mediumtext", 3},
        {"mediumblob", 3}, {"longtext", 4}, {"longblob", 4}, {"json", 4},
    };
    for (const auto& [name, rank] : RANKS)
        if (base == name) return rank;
    return 0;
}

}  // namespace

std::string kept_lexical_sql_mode(std::string_view modes) {
    std::string own = modes.empty() ? std::string("NULL") : base::message("'%'", modes);
    return base::message(
        "CONCAT_WS(',', %, IF(FIND_IN_SET('NO_BACKSLASH_ESCAPES', @@SESSION.sql_mode), "
        "'NO_BACKSLASH_ESCAPES', NULL), IF(FIND_IN_SET('ANSI_QUOTES', @@SESSION.sql_mode), "
        "'ANSI_QUOTES', NULL))",
        own);
}

bool p_declared_copy_converts(std::string_view old_type, std::string_view new_type) {
    stored_as_t as = mariadb_stored_as(old_type);
    if (as == stored_as_t::NONE || as != mariadb_stored_as(new_type)) return false;
    // A TEXT or BLOB stored into a shorter one in the same character set is copied as it is with
    // the length cut to the new one's bytes: 300 bytes into a TINYBLOB keep 44 of them, without a
    // warning, where the ALTER keeps 255 and warns.
    int from = mariadb_blob_rank(old_type), to = mariadb_blob_rank(new_type);
    return !(from > 0 && to > 0 && to < from);
}

namespace {

// A column's value as a DECIMAL: a float's own value, any other through its text (a CAST to
// DECIMAL refuses types such as INET6 outright).
std::string mariadb_number(std::string_view column, std::string_view type) {
    if (read_column_type(type).family == family_t::FLOAT) return base::message("CAST(% AS DECIMAL(65,30))", column);
    return base::message("CAST(CAST(% AS CHAR) AS DECIMAL(65,30))", column);
}

// A value of `type` as an example a refusal can show: its text, or where it is bits or bytes the
// engine's literal of them (a BIT's 255 is b'11111111', not the byte 0xFF a text would hold).
// Bytes that are UTF-8 text without control characters read as that text, quoted.
std::string mariadb_example(std::string_view column, std::string_view type) {
    column_type_t t = read_column_type(type);
    if (t.family == family_t::BIT) return base::message("CONCAT('b''', BIN(%), '''')", column);
    if (t.base.find("binary") != std::string::npos || t.base.find("blob") != std::string::npos)
        return base::message(
            "IF(CONVERT(CONVERT(%1 USING utf8mb4) USING binary) = %1 AND HEX(%1) NOT REGEXP '^(..)*[01]', "
            "CONCAT('''', REPLACE(CONVERT(%1 USING utf8mb4), '''', ''''''), ''''), CONCAT('X''', HEX(%1), ''''))",
            column);
    return base::message("CAST(% AS CHAR)", column);
}

// MySQL has no SET STATEMENT: `altered` (a check's setup, ALTERs among it) runs with the session's
// sql_mode and sql_notes switched as MariaDB's SET STATEMENT switches them, and the session's own
// values, saved first, are set back after it and again in the check's `after`, which the run's
// ending sends also after a statement of the check failed or was cancelled (row_check_run). A
// restore forgets what was saved, so a later one (or one whose check never got to its setup)
// leaves the session as it is. The client follows the mode's ANSI_QUOTES from the server's
// reports, so it reads the session right again once it is restored.
void mysql_lax(row_check_t& check, std::vector<std::string> altered) {
    static const std::string LAX =
        base::message("SET SESSION sql_mode = %, SESSION sql_notes = 0", kept_lexical_sql_mode(""));
    constexpr std::string_view RESTORE[] = {
        "SET SESSION sql_mode = COALESCE(@vornel_mode, @@SESSION.sql_mode), SESSION sql_notes = "
        "COALESCE(@vornel_notes, @@SESSION.sql_notes)",
        "SET @vornel_mode = NULL, @vornel_notes = NULL",
    };
    check.setup = {"SET @vornel_mode = @@SESSION.sql_mode, @vornel_notes = @@SESSION.sql_notes", LAX};
    check.setup.insert(check.setup.end(), std::make_move_iterator(altered.begin()),
                       std::make_move_iterator(altered.end()));
    check.setup.insert(check.setup.end(), std::begin(RESTORE), std::end(RESTORE));
    check.after.insert(check.after.end(), std::begin(RESTORE), std::end(RESTORE));
}

// MariaDB: the column copied into a temporary table and changed there by the same ALTER the plan
// runs, without strict mode so that a value it would refuse is stored clipped or zeroed (and so
// differs) instead of stopping the check; then the new values changed back to the old type the
// same way. Where a column declared in the new type converts as the ALTER does
// (p_declared_copy_converts), the copy is made so, filled by its SELECT, and the way back too:
// an ALTER commits, even on a temporary table, and a CREATE TEMPORARY TABLE doesn't, so such a
// check can run inside the transaction of the plan's first UPDATEs (rows_first_checked_plan).
// A few copies of one column: less than the change itself, which copies the table.
// The ALTER's conversion is the server's whatever the copies' engine, and InnoDB's undo and redo
// made them cost three times the change on a large table: they are MyISAM, or Aria without a log
// where a type has rows of varying length, which MyISAM reads ten times slower once ALTER copied
// them. The engine is only a matter of speed: any type converts the same in either. Neither keeps
// undo: the first copy is taken inside the transaction of the UPDATEs before the plan, and stays
// when that is rolled back before the ALTERs (which would commit it).
// A typed JSON or SERIAL is a stand-in (`stand_in`) for what the server makes of it: JSON is a
// LONGTEXT in utf8mb4 whose CHECK refuses a value that isn't valid JSON (converted with the CHECK
// off, and asked of each value here); SERIAL is BIGINT UNSIGNED NOT NULL AUTO_INCREMENT UNIQUE,
// which numbers a NULL or a 0 afresh and refuses a repeat (`new_type` its BIGINT UNSIGNED, and no
// way back where `old_type` is empty: the new value is compared with the old as it is).
// MySQL (`mysql`): its JSON is a type of its own, whose conversion stops at the first value that
// isn't valid JSON, so the check could not count them; it stores a valid text as the same
// document, written its own way (spacing, key order, a repeated key's last value): a value counts
// as kept when it converts to a utf8mb4 LONGTEXT unchanged and is valid JSON there, and every
// value of a binary string is refused (MySQL makes no JSON of those). Its session's modes are
// switched for the ALTERs (mysql_lax), and its copies are MyISAM: it has no Aria.
row_check_t mariadb_type_check(bool mysql, std::string_view table, std::string_view column, std::string_view table_sql,
                               std::string_view col, std::string_view old_type, std::string_view new_type, int64_t n,
                               std::string_view stand_in = {}) {
    bool json = stand_in == "json", serial = stand_in == "serial";
    std::string there = base::message("vornel_row_check_%", n), back = base::message("vornel_row_back_%", n);
    std::string types = base::ascii_lower_copy(base::message("% %", old_type, new_type));
    bool varying = false;
    for (std::string_view word : {"var", "text", "blob", "json"})
        if (types.find(word) != std::string::npos) varying = true;
    std::string_view engine = varying && !mysql ? "Aria TRANSACTIONAL=0" : "MyISAM";
    row_check_t check = type_check_of(table, column);
    std::string where = serial ? "" : base::message(" WHERE % IS NOT NULL", col);
    // Strict mode makes the ALTER's warnings errors, though the value a warning stood for may come
    // back equal (a BINARY '127\0' read as the number 127): each warning counts as a row refused.
    // Notes (a decimal rounded) are no errors, and a value they change doesn't come back equal.
    std::string warned = base::message("@vornel_warned_%", n);
    // The way back clips or zeroes what the old type can't hold, with a warning, and the clipped
    // value may be the old one (TINYINT 127 made a TIMESTAMP comes back as 127): where it warned,
    // a value is kept only as the same number.
    std::string back_warned = old_type.empty() ? "TRUE" : base::message("@vornel_back_warned_%", n);
    // MariaDB switches the modes for each conversion alone; MySQL for the whole setup (mysql_lax).
    auto lax = [&](std::string_view settings, std::string alter) {
        return mysql ? alter
                     : base::message("SET STATEMENT sql_mode=%, sql_notes=0% FOR %", kept_lexical_sql_mode(""),
                                     settings, alter);
    };
    std::string_view json_type = mysql ? "LONGTEXT CHARACTER SET utf8mb4" : "JSON";
    std::string_view converted = json ? json_type : new_type;
    std::string_view json_lax = json && !mysql ? ", check_constraint_checks=0" : "";
    if (!mysql && !old_type.empty() && p_declared_copy_converts(old_type, converted)) {
        // The copies declared in the new type, and back in the old, filled by their SELECT: no
        // statement commits, so the whole check runs inside the plan's transaction.
        check.copy = {
            base::message("DROP TEMPORARY TABLE IF EXISTS %, %", there, back),
            lax(json_lax,
                base::message("CREATE TEMPORARY TABLE %1 (n %2 NULL) ENGINE=%3 SELECT %4 AS o, %4 AS n FROM %5%6",
                              there, converted, engine, col, table_sql, where)),
            base::message("SET % = @@warning_count", warned),
        };
        check.setup = {
            lax("", base::message("CREATE TEMPORARY TABLE % (r % NULL) ENGINE=% SELECT o, n, n AS r FROM %", back,
                                  old_type, engine, there)),
            base::message("SET % = @@warning_count", back_warned),
        };
    } else {
        check.copy = {
            base::message("DROP TEMPORARY TABLE IF EXISTS %, %", there, back),
            base::message("CREATE TEMPORARY TABLE %1 ENGINE=%2 SELECT %3 AS o, %3 AS n FROM %4%5", there, engine, col,
                          table_sql, where),
        };
        check.commits = true;
        std::vector<std::string> setup = {
            lax(json_lax, base::message("ALTER TABLE % MODIFY n % NULL", there, converted)),
            base::message("SET % = @@warning_count", warned),
            base::message("CREATE TEMPORARY TABLE % ENGINE=% SELECT o, n, n AS r FROM %", back, engine, there),
        };
        if (!old_type.empty()) {
            setup.push_back(lax("", base::message("ALTER TABLE % MODIFY r % NULL", back, old_type)));
            setup.push_back(base::message("SET % = @@warning_count", back_warned));
        }
        if (mysql)
            mysql_lax(check, std::move(setup));
        else
            check.setup = std::move(setup);
    }
    if (!old_type.empty()) back_warned += " = 0";
    std::string old_base = read_column_type(old_type).base;
    bool binary =
        mysql && json && (old_base.find("binary") != std::string::npos || old_base.find("blob") != std::string::npos);
    // A fixed-length BINARY pads a value with zero bytes, which the way back drops again (a number
    // 0 stored as '0\0\0\0' reads back as 0): a value it ends with more zero bytes than before has
    // changed, whatever the old type.
    std::string padded;
    if (base::ascii_lower_copy(new_type).starts_with("binary"))
        padded = base::message(" OR % > %", mariadb_trailing_zeros("n"), mariadb_trailing_zeros("o"));
    std::string refused =
        binary   ? " OR TRUE"
        : json   ? " OR NOT JSON_VALID(n)"
        : serial ? base::message(" OR n = 0 OR n IN (SELECT n FROM % GROUP BY n HAVING COUNT(*) > 1)", there)
                 : "";
    std::string example = mariadb_example("o", old_type);
    check.example_literal = example != "CAST(o AS CHAR)";
    check.sql =
        base::message("SELECT GREATEST(COUNT(*), %), MIN(%) FROM % WHERE n IS NULL OR NOT (%)%", warned, example, back,
                      base::message(MARIADB_KEPT, PLAIN_NUMBER, mariadb_number("o", old_type),
                                    mariadb_number("n", new_type), back_warned, mariadb_number("r", old_type)),
                      padded + refused);
    // After mysql_lax's `after`, which gives the session its modes back.
    check.after.insert(check.after.begin(), base::message("DROP TEMPORARY TABLE IF EXISTS %, %", there, back));
    return check;
}

// PostgreSQL: the change's own conversion (the assignment cast, or the plan's USING cast) per
// value in a PL/pgSQL function, where an error is caught and counted instead of ending the check.
// Every value goes through it: a plain cast in a query is no stand-in, since an explicit cast cuts
// a text to its length where the assignment refuses it ('Infinity' to char(3) reads back as 'Inf').
// A USING the user typed is the user's choice of the new values (round(v) rounds on purpose): it is
// run on each row as the statement runs it, the row's columns under their names, and a row where
// it fails is refused; what is judged beyond that is the assignment of its value to the new type.
// Where no cast leads back to the old type (numeric to jsonb), the value is kept when it reads
// the same as text. A value the conversion makes NULL ('infinity' to time) is changed.

// The typed USING's value for the row `vornel_row` of a function over the table's rows: the
// statement reads the table's columns, qualified or not, under the table's own name.
std::string postgres_using_value(std::string_view table, std::string_view typed_using) {
    return base::message("(SELECT (%1) FROM (SELECT (vornel_row).*) AS %2)", typed_using,
                         sql_name(engine_t::POSTGRES, unqualified_name(table)));
}

// PostgreSQL: the check asked through a function `name` made in its setup and dropped after it:
// `body` (dollar-quoted by `tag`, with `options` before it) fills vornel_count and vornel_example.
void postgres_check_function(row_check_t& check, std::string_view name, std::string_view options, std::string_view tag,
                             std::string_view body) {
    check.setup.push_back(base::message("DROP FUNCTION IF EXISTS %()", name));
    check.setup.push_back(base::message(
        "CREATE FUNCTION %1(OUT vornel_count bigint, OUT vornel_example text) LANGUAGE plpgsql %2AS %3 %4 %3", name,
        options, tag, body));
    check.sql = base::message("SELECT * FROM %()", name);
    check.after.push_back(base::message("DROP FUNCTION IF EXISTS %()", name));
}

// PostgreSQL: a check whose functions catch a failed conversion per row is asked first with the
// functions strict, in `fast`: an exception block makes a subtransaction on every row it is
// entered, which cost several times the change itself on a large table. Where that query runs, no
// conversion failed and the catching functions give the same answer. Only where it fails is
// `check.sql` asked with them catching, to count and name the rows. The queries pass the
// functions `vornel_caught`, false and then true. Both in one function, `name`, whose one exception
// block keeps a plan's transaction usable where a failed statement would abort it, and which makes
// nothing: the checks' queries may run read-only.
void postgres_strict_first(row_check_t& check, std::string_view fast, std::string_view name) {
    postgres_check_function(
        check, name, "", "$vornel_try$",
        base::message("#variable_conflict use_column\nDECLARE vornel_caught boolean := false; BEGIN BEGIN SELECT "
                      "vornel_q.* INTO vornel_count, vornel_example FROM (%1) AS vornel_q; RETURN; EXCEPTION WHEN "
                      "others THEN NULL; END; vornel_caught := true; SELECT vornel_q.* INTO vornel_count, "
                      "vornel_example FROM (%2) AS vornel_q; END",
                      fast, check.sql));
}

// PostgreSQL: a check's query run in a function `name` as the server runs the scan of the change
// it guards, in one process: a parallel plan's workers, on a server busy with other work, made a
// NOT NULL check cost twice its ALTER. The function's SET clause gives the session its own
// setting back however the call ends.
void postgres_serial(row_check_t& check, std::string_view name) {
    postgres_check_function(check, name, "SET max_parallel_workers_per_gather = 0 ", "$vornel_serial$",
                            base::message("#variable_conflict use_column\nBEGIN SELECT vornel_q.* INTO vornel_count, "
                                          "vornel_example FROM (%) AS vornel_q; END",
                                          check.sql));
}

// The body of a function that tells whether `value` (a parameter) is kept by its conversion to
// `new_type` (`convert`, an expression over it): false where the conversion fails, true where the
// value comes back the same (`back`, run first, then `same`), or reads the same as text where no
// way leads back, or is the same number. Without `vornel_caught` (its other parameter) it has no
// exception blocks: it then fails where the catching one answers after a failure, and answers as
// it does everywhere else (postgres_strict_first).
std::string postgres_kept_body(std::string_view value, std::string_view declared, std::string_view new_type,
                               std::string_view convert, std::string_view back, std::string_view same) {
    return base::message(
        "DECLARE vornel_new %1;%2 BEGIN IF vornel_caught THEN BEGIN BEGIN vornel_new := %3; EXCEPTION WHEN others "
        "THEN RETURN false; END; BEGIN %4IF %5 THEN RETURN true; END IF; EXCEPTION WHEN others THEN IF "
        "vornel_new::text = %6::text THEN RETURN true; END IF; END; RETURN COALESCE(vornel_new::text::numeric = "
        "%6::text::numeric, false); EXCEPTION WHEN others THEN RETURN false; END; END IF; vornel_new := %3; %4IF %5 "
        "THEN RETURN true; END IF; RETURN COALESCE(vornel_new::text::numeric = %6::text::numeric, false); END",
        new_type, declared, convert, back, same, value);
}

row_check_t postgres_type_check(std::string_view table, std::string_view column, std::string_view table_sql,
                                std::string_view col, std::string_view old_type, std::string_view new_type,
                                bool assigned, std::string_view typed_using, int64_t n) {
    std::string kept = base::message("pg_temp.vornel_kept_%", n), tried = base::message("pg_temp.vornel_try_%", n);
    row_check_t check = type_check_of(table, column);
    if (!typed_using.empty()) {
        // The expression's own type is the server's to find: the function takes any.
        std::string row = base::message("pg_temp.vornel_using_%", n);
        check.setup = {
            base::message("DROP FUNCTION IF EXISTS %(anyelement, boolean)", kept),
            base::message(
                "CREATE FUNCTION %1(vornel_value anyelement, vornel_caught boolean) RETURNS boolean "
                "LANGUAGE plpgsql AS $vornel$ %2 $vornel$",
                kept,
                postgres_kept_body("vornel_value", " vornel_back vornel_value%TYPE;", new_type, "vornel_value",
                                   "vornel_back := vornel_new; ", "vornel_back IS NOT DISTINCT FROM vornel_value")),
            base::message("DROP FUNCTION IF EXISTS %(%)", row, table_sql),
            base::message("CREATE FUNCTION %1(vornel_row %2) RETURNS boolean LANGUAGE plpgsql AS $vornel$ BEGIN "
                          "RETURN %3(%4, true); EXCEPTION WHEN others THEN RETURN false; END $vornel$",
                          row, table_sql, kept, postgres_using_value(table, typed_using)),
        };
        check.sql = base::message("SELECT count(*), min(%1::text) FROM %2 AS vornel_r WHERE NOT %3(vornel_r)", col,
                                  table_sql, row);
        check.after = {base::message("DROP FUNCTION IF EXISTS %(%)", row, table_sql),
                       base::message("DROP FUNCTION IF EXISTS %(anyelement, boolean)", kept)};
        // Asked first of the rows in one query, the USING evaluated as the statement evaluates it.
        postgres_strict_first(
            check,
            base::message("SELECT count(*), min(%1::text) FROM %2 AS %3 WHERE NOT %4((%5), false)", col, table_sql,
                          sql_name(engine_t::POSTGRES, unqualified_name(table)), kept, typed_using),
            tried);
        return check;
    }
    // The function's parameter carries the column's name, so the conversion reads as the plan's.
    std::string convert = assigned ? std::string(col) : base::message("%::%", col, new_type);
    // A bytea's way back to text is its escaped form ('hi' reads back '\x6869'), no inverse of the
    // way there, which reads escapes ('\x41' is the one byte 'A'): a text is kept where the bytes
    // stored are its own, in the database's encoding.
    std::string same = base::message("vornel_new::% IS NOT DISTINCT FROM %", old_type, col);
    if (read_column_type(old_type).family == family_t::TEXT && read_column_type(new_type).base == "bytea")
        same = base::message(
            "vornel_new IS NOT DISTINCT FROM pg_catalog.convert_to(%::text, pg_catalog.getdatabaseencoding())", col);
    check.setup = {
        base::message("DROP FUNCTION IF EXISTS %(%, boolean)", kept, old_type),
        base::message("CREATE FUNCTION %1(%2 %3, vornel_caught boolean) RETURNS boolean LANGUAGE plpgsql AS "
                      "$vornel$ %4 $vornel$",
                      kept, col, old_type, postgres_kept_body(col, "", new_type, convert, "", same)),
    };
    check.sql =
        base::message("SELECT count(*), min(%1::text) FROM %2 WHERE %1 IS NOT NULL AND NOT %3(%1, vornel_caught)", col,
                      table_sql, kept);
    check.after = {base::message("DROP FUNCTION IF EXISTS %(%, boolean)", kept, old_type)};
    postgres_strict_first(check, check.sql, tried);
    return check;
}

// PostgreSQL: a retyped column's values as the change leaves them, for a key over them: the same
// conversion as its type check (the typed USING run on the row `row`, or the column assigned or
// cast), in a function `name` that with `vornel_caught` gives NULL where the conversion fails, so
// that the key's query runs and the type check names those rows, and without it fails
// (postgres_strict_first, which the key's check is run through). Its removal goes to `after`.
std::string postgres_converted(std::vector<std::string>& setup, std::vector<std::string>& after, std::string_view table,
                               std::string_view table_sql, std::string_view row, std::string_view col,
                               std::string_view old_type, std::string_view new_type, std::string_view typed_using,
                               std::string_view name) {
    std::string parameter = typed_using.empty() ? std::string(old_type) : std::string(table_sql);
    std::string value = typed_using.empty()
                            ? (p_postgres_assigns(old_type, new_type) ? std::string("vornel_value")
                                                                      : base::message("vornel_value::%", new_type))
                            : postgres_using_value(table, typed_using);
    setup.push_back(base::message("DROP FUNCTION IF EXISTS %(%, boolean)", name, parameter));
    setup.push_back(base::message(
        "CREATE FUNCTION %1(%2 %3, vornel_caught boolean) RETURNS %4 LANGUAGE plpgsql AS $vornel$ DECLARE vornel_new "
        "%4; BEGIN IF vornel_caught THEN BEGIN vornel_new := %5; RETURN vornel_new; EXCEPTION WHEN others THEN RETURN "
        "NULL; END; END IF; vornel_new := %5; RETURN vornel_new; END $vornel$",
        name, typed_using.empty() ? "vornel_value" : "vornel_row", parameter, new_type, value));
    after.push_back(base::message("DROP FUNCTION IF EXISTS %(%, boolean)", name, parameter));
    return base::message("%(%, vornel_caught)", name, typed_using.empty() ? col : row);
}

// SQLite: the remake copies the rows with INSERT … SELECT into a column of the new declared type,
// whose affinity may turn a text into a number or a number into a text. The same insert into a
// temporary table, compared with SQLite's own rules: the same value of the same kind; the same
// text (a REAL's text keeps only 15 digits, so a REAL must read back from it as the same REAL); or
// the same number, where the number's text reads back as it and a text held no more digits than a
// REAL keeps (its sign and the zeros before its first digit aside: none of them can be lost).
row_check_t sqlite_type_check(std::string_view table, std::string_view column, std::string_view table_sql,
                              std::string_view col, std::string_view new_type, int64_t n) {
    std::string there = base::message("temp.vornel_row_check_%", n);
    row_check_t check = type_check_of(table, column);
    check.setup = {
        base::message("DROP TABLE IF EXISTS %", there),
        base::message("CREATE TEMP TABLE % (o, n %)", there, new_type),
        base::message("INSERT INTO % SELECT %, % FROM % WHERE % IS NOT NULL", there, col, col, table_sql, col),
    };
    check.sql = base::message(
        "SELECT COUNT(*), MIN(CASE typeof(o) WHEN 'blob' THEN 'X''' || hex(o) || '''' ELSE '''' || "
        "replace(CAST(o AS TEXT), '''', '''''') || '''' END) FROM % WHERE NOT ((typeof(n) = typeof(o) AND n IS o) OR "
        "(typeof(o) NOT IN ('blob', 'real') AND typeof(n) <> 'blob' AND CAST(n AS TEXT) IS CAST(o AS TEXT)) OR "
        "(typeof(o) = 'real' AND typeof(n) = 'text' AND CAST(n AS REAL) = o) OR "
        "(typeof(n) IN ('integer', 'real') AND typeof(o) IN ('integer', 'real', 'text') AND n = o AND "
        "CAST(CAST(n AS TEXT) AS REAL) = n AND (typeof(o) <> 'text' OR length(ltrim(trim(o), '+-0')) <= 15)))",
        there);
    check.after = {base::message("DROP TABLE IF EXISTS %", there)};
    // A blob's bytes are shown as its literal, and so every value is (a text quoted).
    check.example_literal = true;
    return check;
}

// A change of type carries the column's DEFAULT across: converted by the server as the change
// converts it, refused by the server where it doesn't convert. These checks ask that of the
// default before the run, so the plan is refused naming it rather than failing on it.
// PostgreSQL (only where the plan casts the values, and so drops the default and sets it again
// cast: postgres_change_column_sql): the cast default is planned, not run, so that a nextval()
// takes no number while a constant that doesn't convert fails as the planner folds it.
row_check_t postgres_default_check(std::string_view table, std::string_view column, std::string_view table_sql,
                                   std::string_view col, std::string_view new_type, int64_t n) {
    std::string name = base::message("pg_temp.vornel_default_%", n);
    row_check_t check = type_check_of(table, column);
    check.of_default = true;
    postgres_check_function(
        check, name, "", "$vornel$",
        base::message("BEGIN vornel_count := 0; vornel_example := %1; IF vornel_example IS NULL THEN RETURN; END IF; "
                      "BEGIN EXECUTE 'EXPLAIN SELECT (' || vornel_example || %2; EXCEPTION WHEN others THEN "
                      "vornel_count := 1; END; END",
                      postgres_default_sql(table_sql, col),
                      quote_string(engine_t::POSTGRES, base::message(")::%", new_type))));
    return check;
}

// MariaDB restates the default in its ALTER, whose server refuses one the new type can't take (an
// int's 5 as a DATE, 300 as a TINYINT, 2 as an ENUM's default), strict mode or not. The default,
// as the catalog writes it, is given to a column of the new type in a table of the check's own,
// made by the server in the session the plan runs in; a block catches its refusal.
row_check_t mariadb_default_check(std::string_view table, std::string_view column, std::string_view new_type,
                                  int64_t n) {
    std::string there = base::message("vornel_default_%", n), value = base::message("@vornel_default_%", n),
                refused = base::message("@vornel_default_refused_%", n);
    table_name_t split = split_table_name(table);
    std::string schema =
        split.ok && !split.schema.empty() ? quote_string(engine_t::MARIADB, split.schema) : std::string("DATABASE()");
    row_check_t check = type_check_of(table, column);
    check.of_default = true;
    check.setup = {
        base::message("DROP TEMPORARY TABLE IF EXISTS %", there),
        base::message("SET %1 = (SELECT IF(COLUMN_DEFAULT = 'NULL', NULL, COLUMN_DEFAULT) FROM "
                      "information_schema.COLUMNS WHERE TABLE_SCHEMA = %2 AND TABLE_NAME = %3 AND COLUMN_NAME = %4)",
                      value, schema, quote_string(engine_t::MARIADB, split.ok ? split.table : std::string(table)),
                      quote_string(engine_t::MARIADB, column)),
        base::message("SET @vornel_default_sql = CONCAT(%, %, ')')",
                      quote_string(engine_t::MARIADB,
                                   base::message("CREATE TEMPORARY TABLE % (d % NULL DEFAULT ", there, new_type)),
                      value),
        base::message("BEGIN NOT ATOMIC DECLARE CONTINUE HANDLER FOR SQLEXCEPTION SET %1 = 1; SET %1 = 0; IF %2 IS "
                      "NOT NULL THEN PREPARE vornel_default FROM @vornel_default_sql; EXECUTE vornel_default; "
                      "DEALLOCATE PREPARE vornel_default; END IF; END",
                      refused, value),
    };
    check.sql = base::message("SELECT %1, IF(%1 > 0, %2, NULL)", refused, value);
    check.after = {base::message("DROP TEMPORARY TABLE IF EXISTS %", there),
                   base::message("SET % = NULL, % = NULL, @vornel_default_sql = NULL", value, refused)};
    return check;
}

// The check of a kept column's change of type from `old_type` to `new_type` (the types as the
// engine writes them; `shown` as the schema names the new one); none on an engine without checks.
// The change's own DEFAULT is checked beside its rows where the engine refuses one that doesn't
// convert, in the model's own plans (`with_default`): a typed statement says what it does with it.
std::vector<row_check_t> type_checks(engine_t engine, std::string_view table, std::string_view column,
                                     std::string_view table_sql, std::string_view col, std::string_view old_type,
                                     std::string_view new_type, std::string_view shown, std::string_view typed_using,
                                     int64_t n, bool with_default, std::string_view stand_in = {}) {
    std::vector<row_check_t> out;
    switch (ENGINES[engine].protocol) {
        case protocol_t::MARIADB:
            out.push_back(mariadb_type_check(engine == engine_t::MYSQL, table, column, table_sql, col, old_type,
                                             new_type, n, stand_in));
            if (with_default && engine == engine_t::MARIADB && stand_in.empty())
                out.push_back(mariadb_default_check(table, column, new_type, n));
            break;
        case protocol_t::POSTGRES:
            out.push_back(postgres_type_check(table, column, table_sql, col, old_type, new_type,
                                              p_postgres_assigns(old_type, new_type), typed_using, n));
            if (with_default && typed_using.empty() && !p_postgres_assigns(old_type, new_type))
                out.push_back(postgres_default_check(table, column, table_sql, col, new_type, n));
            break;
        case protocol_t::SQLITE:
            out.push_back(sqlite_type_check(table, column, table_sql, col, new_type, n));
            break;
        case protocol_t::MSSQL:
            break;
    }
    // PostgreSQL's own float is a double precision: a float type is named as the server names it.
    std::string named(shown);
    if (ENGINES[engine].protocol == protocol_t::POSTGRES && read_column_type(new_type).family == family_t::FLOAT)
        named = base::ascii_lower_copy(new_type);
    for (row_check_t& check : out)
        check.fault = check.of_default ? named : base::message("values that don't convert to % unchanged", named);
    return out;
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

// A new key over columns the change retypes compares the values the key will hold, not the old
// ones ('1' and '01' retyped to int repeat; an enum retyped to int holds its members' numbers).
// PostgreSQL: each retyped column through its change's own conversion (postgres_converted, which
// the caller adds), a value that doesn't convert NULL. MariaDB, whose CAST knows few types: a
// temporary copy of the columns changed by the plan's own ALTER, or declared in their new types
// where that converts alike and commits nothing (p_declared_copy_converts; strictness aside: a
// value it would refuse fails the change's type check), read in place of the table. SQLite: a
// temporary copy whose retyped columns have the new declared type, filled by INSERT … SELECT as
// the remake fills its table (the affinity makes '1.0' and 1 one value). `old_types` and
// `new_types` hold the written old and new type of each column, the new one empty where it
// stays. SQLite's foreign key names its parent key (`lookup_columns` of `lookup_table`): its
// lookup applies the parent column's affinity to each child value, so the copy stores each value
// once more in a column made from the parent's own (a CREATE TABLE … AS SELECT keeps a column's
// affinity, whatever the schema reads its declared type as), vornel_k0, …, read as `lookups`;
// with `before_too` also each value as it stands (vornel_b0, …, read as `lookups_before`), for a
// standing key the change may break.
struct key_rows_t {
    std::string from;                // the table, or the copy, as the check's FROM names it
    std::vector<std::string> exprs;  // each column as the check reads it
    std::vector<std::string> copy, setup, after;
    std::vector<std::string> lookups;  // SQLite: each value as the parent key's lookup reads it
    std::vector<std::string> lookups_before;
    bool caught = false;  // PostgreSQL: read through conversions that are asked strict first (postgres_converted)
    int64_t n = 0;
    bool commits = false;  // MariaDB: the copy is converted by an ALTER
};

// A duplicate check's setup and removal around its grouping of whole values: the sort compares
// as many bytes of a value's weights as the longest value may take (a weight takes up to 8 bytes
// a byte), its buffer made to hold a few such keys (a blob's key takes all of them). The removal
// runs again in the run's ending after a failure, and sets back only what a setup saved.
std::vector<std::string> sort_whole(std::string_view from, std::span<const std::string> cols) {
    std::string longest;
    for (const std::string& c : cols)
        longest += base::message("%COALESCE(OCTET_LENGTH(%), 0)", longest.empty() ? "" : ", ", c);
    if (cols.size() > 1) longest = base::message("GREATEST(%)", longest);
    return {base::message("SET @vornel_sort = @@SESSION.max_sort_length, @vornel_sort_buffer = "
                          "@@SESSION.sort_buffer_size, @vornel_longest = (SELECT COALESCE(MAX(%), 0) FROM %)",
                          longest, from),
            "SET SESSION max_sort_length = LEAST(8388608, GREATEST(@vornel_sort, 8 * @vornel_longest)), SESSION "
            "sort_buffer_size = GREATEST(@vornel_sort_buffer, LEAST(268435456, 16 * @@SESSION.max_sort_length))"};
}
constexpr std::string_view SORT_AS_BEFORE =
    "SET SESSION max_sort_length = COALESCE(@vornel_sort, @@SESSION.max_sort_length), SESSION sort_buffer_size = "
    "COALESCE(@vornel_sort_buffer, @@SESSION.sort_buffer_size), @vornel_sort = NULL, @vornel_sort_buffer = NULL, "
    "@vornel_longest = NULL";

// MariaDB groups by an index whose leading columns are the key's, in their order. The model's
// plain indexes are B-trees over whole columns (one over a prefix, an expression or a descending
// part is left out of it), as is the index InnoDB keeps for a foreign key.
bool p_grouped_by_index(const schema_table_t& t, std::span<const int64_t> columns) {
    for (const schema_unique_key_t& index : t.indexes)
        if (p_columns_begin_with(index.columns, columns)) return true;
    for (const schema_foreign_key_t& fk : t.foreign_keys)
        if (p_columns_begin_with(fk.columns, columns)) return true;
    return false;
}

// A value of the family sorts by a key of a few bytes, far under any max_sort_length.
bool p_short_sort_key(family_t family) {
    return family == family_t::INTEGER || family == family_t::EXACT || family == family_t::FLOAT ||
           family == family_t::BIT || family == family_t::DATETIME;
}

key_rows_t key_rows(engine_t engine, std::string_view table_sql, std::span<const std::string> cols,
                    std::span<const std::string> old_types, std::span<const std::string> new_types,
                    std::string_view alias, int64_t n, std::string_view lookup_table = {},
                    std::span<const std::string> lookup_columns = {}, bool before_too = false) {
    key_rows_t rows{std::string(table_sql), {}, {}, {}, {}, {}, {}, false, n, false};
    bool retyped = std::any_of(new_types.begin(), new_types.end(), [](const std::string& t) { return !t.empty(); });
    std::string prefix = alias.empty() ? std::string() : std::string(alias) + ".";
    for (const std::string& c : cols) rows.exprs.push_back(prefix + c);
    bool looked_up = !lookup_columns.empty() && ENGINES[engine].protocol == protocol_t::SQLITE;
    if (!retyped && !looked_up) return rows;
    if (ENGINES[engine].protocol == protocol_t::MARIADB) {
        std::string copy = base::message("vornel_row_key_%", n), list, modify, declared;
        bool mysql = engine == engine_t::MYSQL, converts = !mysql;
        for (size_t i = 0; i < cols.size(); i++) {
            list += (i > 0 ? ", " : "") + cols[i];
            if (new_types[i].empty()) continue;
            modify += base::message("%MODIFY % % NULL", modify.empty() ? "" : ", ", cols[i], new_types[i]);
            declared += base::message("%1%2 %3 NULL", declared.empty() ? "" : ", ", cols[i], new_types[i]);
            if (i >= old_types.size() || !p_declared_copy_converts(old_types[i], new_types[i])) converts = false;
        }
        rows.from = copy;
        std::string_view copy_engine = mysql ? "MyISAM" : "Aria TRANSACTIONAL=0";
        if (converts) {
            // Declared in the new types and filled by its SELECT, which commits nothing.
            rows.copy = {
                base::message("DROP TEMPORARY TABLE IF EXISTS %", copy),
                base::message("SET STATEMENT sql_mode=% FOR CREATE TEMPORARY TABLE % (%) ENGINE=% SELECT % FROM %",
                              kept_lexical_sql_mode(""), copy, declared, copy_engine, list, table_sql)};
            rows.after = {base::message("DROP TEMPORARY TABLE IF EXISTS %", copy)};
            return rows;
        }
        rows.commits = true;
        rows.copy = {
            base::message("DROP TEMPORARY TABLE IF EXISTS %", copy),
            base::message("CREATE TEMPORARY TABLE % ENGINE=% SELECT % FROM %", copy, copy_engine, list, table_sql)};
        if (mysql) {
            row_check_t lax;
            mysql_lax(lax, {base::message("ALTER TABLE % %", copy, modify)});
            rows.setup = std::move(lax.setup);
            rows.after = std::move(lax.after);
        } else {
            rows.setup = {
                base::message("SET STATEMENT sql_mode=% FOR ALTER TABLE % %", kept_lexical_sql_mode(""), copy, modify)};
        }
        rows.after.insert(rows.after.begin(), base::message("DROP TEMPORARY TABLE IF EXISTS %", copy));
    } else if (ENGINES[engine].protocol == protocol_t::POSTGRES && alias.empty()) {
        // The caller reads the retyped columns through their conversion (postgres_converted),
        // which may take the whole row.
        rows.from = std::string(table_sql) + " AS vornel_k";
        for (std::string& e : rows.exprs) e = "vornel_k." + e;
    } else if (ENGINES[engine].protocol == protocol_t::SQLITE) {
        std::string copy = base::message("temp.vornel_row_key_%", n), list, declared, looked, keys, into, before;
        for (size_t i = 0; i < cols.size(); i++) {
            list += (i > 0 ? ", " : "") + cols[i];
            declared +=
                base::message("%1%2%3", i > 0 ? ", " : "", cols[i], new_types[i].empty() ? "" : " " + new_types[i]);
        }
        // Stored again from the value the copy holds, so the parent's affinity applies after the
        // new type's, as it does to the remade table's values.
        for (size_t i = 0; looked_up && i < cols.size() && i < lookup_columns.size(); i++) {
            keys += base::message("%1p.%2 AS vornel_k%3", i > 0 ? ", " : "", lookup_columns[i], i);
            looked += base::message("%1vornel_k%2 = %3", i > 0 ? ", " : "", i, cols[i]);
            rows.lookups.push_back(base::message("%vornel_k%", prefix, i));
            if (!before_too) continue;
            keys += base::message(", p.% AS vornel_b%", lookup_columns[i], i);
            into += base::message(", vornel_b%", i);
            before += ", " + cols[i];
            rows.lookups_before.push_back(base::message("%vornel_b%", prefix, i));
        }
        rows.from = copy;
        rows.copy = {base::message("DROP TABLE IF EXISTS %", copy)};
        if (looked_up) {
            rows.copy.push_back(
                base::message("CREATE TEMP TABLE % AS SELECT % FROM % p WHERE 0", copy, keys, lookup_table));
            for (size_t i = 0; i < cols.size(); i++)
                rows.copy.push_back(base::message("ALTER TABLE %1 ADD COLUMN %2%3", copy, cols[i],
                                                  new_types[i].empty() ? "" : " " + new_types[i]));
        } else {
            rows.copy.push_back(base::message("CREATE TEMP TABLE % (%)", copy, declared));
        }
        rows.copy.push_back(
            base::message("INSERT INTO %1 (%2%3) SELECT %2%4 FROM %5", copy, list, into, before, table_sql));
        if (looked_up) rows.copy.push_back(base::message("UPDATE % SET %", copy, looked));
        rows.after = {base::message("DROP TABLE IF EXISTS %", copy)};
    }
    return rows;
}

row_check_t key_check(engine_t engine, std::string_view table, std::string_view column, std::string_view fault,
                      key_rows_t& rows, std::string sql) {
    row_check_t check = plain_check(table, column, fault, {}, std::move(sql));
    check.copy = std::move(rows.copy);
    check.setup = std::move(rows.setup);
    check.after = std::move(rows.after);
    check.commits = rows.commits;
    if (rows.caught)
        postgres_strict_first(check, check.sql, base::message("pg_temp.vornel_try_%", rows.n));
    else if (ENGINES[engine].protocol == protocol_t::POSTGRES)
        postgres_serial(check, base::message("pg_temp.vornel_serial_%", rows.n));
    return check;
}

}  // namespace

// =============================================================================================
// 5. The checks of a change, and the refusal
// =============================================================================================

namespace {

// Where the checks of one change stand: inside the plan's run, just before its statement
// `index` (whose typed USING is read), where the server itself refuses a new NOT NULL column
// that would hold NULL; else before the plan. `first` numbers the checks' own objects.
struct step_t {
    int64_t index = -1;
    std::string_view statement;
    int64_t first = 0;
    bool typed = false;                      // a typed plan, whose statements write JSON as the server's own
    std::span<const std::string> plan = {};  // a typed plan checked before it: its statements
    std::span<const table_t> live = {};      // and the tables as the catalog read them
    const sql_rules_t* rules = nullptr;      // the session's, that a typed plan is read under; null: the engine's
};

const sql_rules_t& step_rules(engine_t engine, const step_t& step) {
    return step.rules ? *step.rules : ENGINES[engine].rules;
}

// The server the checks run on: its types are written as the plan writes them for it (MariaDB's
// INET6 is VARCHAR(45) only where the server has no INET6).
struct checked_server_t {
    server_version_t version;
};

std::string typed_using(engine_t engine, const sql_rules_t& rules, std::string_view statement, std::string_view table,
                        std::string_view column, std::string_view new_type);

// What the typed plan's ADD [COLUMN] of `column` to `table` (as named before the plan; the ADD
// under any name the plan gives it) fills the rows that stand with:
// `per_row` where that may differ from row to row (AUTO_INCREMENT, a generated column, a DEFAULT
// that is an expression), else `value`, its DEFAULT as typed (a literal, NULL, the statement's
// time); empty where none is typed. `found`: the clause was read.
struct added_default_t {
    bool found = false;
    bool per_row = false;
    std::string value;
};
added_default_t added_default(engine_t engine, const sql_rules_t& rules, std::span<const std::string> plan,
                              std::string_view table, std::string_view column);

// MariaDB: the character set and collation a typed MODIFY or CHANGE of `column` of `table` names,
// as words after a type ("CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci"), and those `column`
// has in `live`; empty where the plan names none.
std::pair<std::string, std::string> typed_column_sets(engine_t engine, const sql_rules_t& rules,
                                                      std::span<const std::string> plan, std::span<const table_t> live,
                                                      std::string_view table, std::string_view column);

// The columns of a key (or a foreign key) that the plan adds, checked before the plan on MariaDB:
// every row that stands gets one value in each, its DEFAULT or the type's implicit one, which a
// one-row table of their definitions gives as the server fills them (without strict mode a NOT
// NULL column with no DEFAULT takes the implicit one, as ADD COLUMN does). The checks read it
// joined to each row.
struct added_values_t {
    std::string from;                // ", vornel_row_new_N", or empty without added columns
    std::vector<std::string> exprs;  // per key column: the one-row table's column; empty where kept
    std::vector<std::string> setup, after;

    // The key's columns in order: `kept` (the kept ones as read, in key order), each added one's
    // value in its place.
    std::vector<std::string> in_key_order(std::span<const std::string> kept) const {
        std::vector<std::string> out;
        size_t k = 0;
        for (const std::string& e : exprs) out.push_back(!e.empty() ? e : k < kept.size() ? kept[k++] : e);
        return out;
    }
    void into(key_rows_t& rows) {
        rows.setup.insert(rows.setup.end(), setup.begin(), setup.end());
        rows.after.insert(rows.after.end(), after.begin(), after.end());
    }
    // The key's columns named as they stand before the plan, an added one by its new name.
    std::string names(const schema_table_t& st, const schema_table_t& et, std::span<const int64_t> key,
                      std::span<const int64_t> mapped) const {
        std::string out;
        for (size_t i = 0; i < key.size(); i++)
            out += (i > 0 ? ", " : "") +
                   (mapped[i] >= 0 ? st.columns[(size_t)mapped[i]].name : et.columns[(size_t)key[i]].name);
        return out;
    }
};

// Fills `added` for the key `key` (columns of `et`, named `saved_name` before the plan; `mapped`
// their places before the plan, -1 for an added one). False where an added column asks nothing of
// the rows this way: it may differ row by row, or is NULL in every row (a key over it never
// repeats, a foreign key finds no parent missing), or a typed plan's ADD of it wasn't read; and on
// other engines and in a replay, where the server fills the rows itself.
bool added_columns(added_values_t& added, engine_t engine, const step_t& step, const schema_table_t& et,
                   std::string_view saved_name, std::span<const int64_t> key, std::span<const int64_t> mapped,
                   const checked_server_t& server, int64_t n) {
    added.exprs.assign(key.size(), std::string());
    if (std::find(mapped.begin(), mapped.end(), -1) == mapped.end()) return true;
    if (ENGINES[engine].protocol != protocol_t::MARIADB || step.index >= 0) return false;
    std::string table = base::message("vornel_row_new_%", n), columns;
    for (size_t i = 0; i < key.size(); i++) {
        if (mapped[i] >= 0) continue;
        const schema_column_t& c = et.columns[(size_t)key[i]];
        if (c.auto_increment) return false;
        added_default_t typed = added_default(engine, step_rules(engine, step), step.plan, saved_name, c.name);
        bool nullable = c.nullable && !c.primary_key;
        if (typed.per_row || (nullable && (typed.value.empty() || base::p_equal_ignore_case(typed.value, "NULL"))))
            return false;
        if (!step.plan.empty() && !typed.found) return false;
        added.exprs[i] = base::message("%.n%", table, i);
        columns +=
            base::message("%1n%2 %3 %4%5", columns.empty() ? "" : ", ", i,
                          written_type(engine, c.resolved_type, server.version).written, nullable ? "NULL" : "NOT NULL",
                          typed.value.empty() ? std::string() : base::message(" DEFAULT %", typed.value));
    }
    added.from = base::message(", %", table);
    std::string fill = base::message("INSERT INTO % () VALUES ()", table);
    added.setup = {base::message("DROP TEMPORARY TABLE IF EXISTS %", table),
                   base::message("CREATE TEMPORARY TABLE % (%) ENGINE=MyISAM", table, columns)};
    if (engine == engine_t::MYSQL) {
        row_check_t lax;
        mysql_lax(lax, {fill});
        added.setup.insert(added.setup.end(), lax.setup.begin(), lax.setup.end());
        added.after = std::move(lax.after);
    } else {
        added.setup.push_back(base::message("SET STATEMENT sql_mode=% FOR %", kept_lexical_sql_mode(""), fill));
    }
    added.after.insert(added.after.begin(), base::message("DROP TEMPORARY TABLE IF EXISTS %", table));
    return true;
}

std::vector<row_check_t> row_checks_of(engine_t engine, const schema_t& saved, const schema_t& edited,
                                       std::span<const schema_rename_t> renames, const step_t& step,
                                       const checked_server_t& server) {
    std::vector<row_check_t> out;
    if (ENGINES[engine].protocol == protocol_t::MSSQL) return out;
    bool replay = step.index >= 0;
    schema_match_t match = match_schemas(saved, edited, renames);
    for (size_t t = 0; t < edited.tables.size(); t++) {
        int64_t s = match.table_in_first[t];
        if (s < 0) continue;  // a new table holds no rows yet
        const schema_table_t& et = edited.tables[t];
        const schema_table_t& st = saved.tables[(size_t)s];
        const std::vector<int64_t>& to_saved = match.columns_in_first[t];
        std::string table_sql = catalog_table_name(engine, st.name);
        auto column_sql = [&](int64_t j) { return sql_name(engine, st.columns[(size_t)j].name); };
        // PostgreSQL reads a key's retyped column through its change's own conversion: column `j`
        // of `table` as it stands (read as `col` in the row `row`), in its new type `now`.
        auto converted = [&](key_rows_t& rows, const schema_table_t& table, int64_t j, std::string_view now,
                             std::string_view row, std::string_view col) {
            const schema_column_t& c = table.columns[(size_t)j];
            std::string new_type = written_type(engine, now, server.version).written;
            std::string using_text =
                replay ? typed_using(engine, step_rules(engine, step), step.statement, table.name, c.name, new_type)
                       : "";
            rows.caught = true;
            return postgres_converted(
                rows.setup, rows.after, table.name, catalog_table_name(engine, table.name), row, col,
                written_type(engine, c.resolved_type, server.version).written, new_type, using_text,
                base::message("pg_temp.vornel_new_%_%", step.first + (int64_t)out.size(), rows.after.size()));
        };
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
                // In a replay the server says so itself, and reads the column's DEFAULT.
                if (ENGINES[engine].protocol == protocol_t::POSTGRES && !replay && !ec.nullable && !ec.auto_increment)
                    out.push_back(plain_check(
                        st.name, ec.name, "NULL", column_list(st, st.primary_key_columns),
                        base::message("SELECT COUNT(*), % FROM %",
                                      row_key.empty() ? std::string("NULL") : "MIN(" + row_key + ")", table_sql)));
                continue;
            }
            const schema_column_t& sc = st.columns[(size_t)j];
            std::string col = column_sql(j);
            bool was_nullable = sc.nullable && !sc.primary_key;
            bool nullable = ec.nullable && !ec.primary_key;
            if (was_nullable && !nullable) {
                out.push_back(plain_check(
                    st.name, sc.name, "NULL", column_list(st, st.primary_key_columns),
                    base::message("SELECT COUNT(*), % FROM % WHERE % IS NULL",
                                  row_key.empty() ? std::string("NULL") : "MIN(" + row_key + ")", table_sql, col)));
                if (ENGINES[engine].protocol == protocol_t::POSTGRES)
                    postgres_serial(out.back(),
                                    base::message("pg_temp.vornel_serial_%", step.first + (int64_t)out.size() - 1));
            }
            // The schema writes JSON as LONGTEXT on MariaDB; a typed statement makes the server's JSON,
            // whose CHECK a LONGTEXT's values meet only where each is JSON: not the same type there.
            // MySQL's JSON is its own type, typed or not (mariadb_type_check).
            bool json = (engine == engine_t::MYSQL || (step.typed && engine == engine_t::MARIADB)) &&
                        read_column_type(ec.resolved_type).base == "json" &&
                        read_column_type(sc.resolved_type).base != "json";
            if (same_column_type(engine, sc.resolved_type, ec.resolved_type) && !json) continue;
            std::string old_type = written_type(engine, sc.resolved_type, server.version).written;
            std::string new_type = written_type(engine, ec.resolved_type, server.version).written;
            std::string using_text =
                replay ? typed_using(engine, step_rules(engine, step), step.statement, st.name, sc.name, new_type) : "";
            // A typed MODIFY naming a character set: the check's copies convert to it, and back to the
            // column's own, not to their table's default, which may lack the column's characters.
            if (auto [now, was] =
                    typed_column_sets(engine, step_rules(engine, step), step.plan, step.live, st.name, sc.name);
                !now.empty()) {
                new_type.append(" ").append(now);
                old_type += was;
            }
            for (row_check_t& check :
                 type_checks(engine, st.name, sc.name, table_sql, col, old_type, new_type, ec.resolved_type, using_text,
                             step.first + (int64_t)out.size(), !step.typed, json ? "json" : ""))
                out.push_back(std::move(check));
        }

        // New unique and primary keys over kept columns: duplicates. A key the plan leaves out
        // (a type the engine can't key) asks nothing of the rows, nor does a foreign key below.
        constraint_names_t registry = make_constraint_names(engine, edited.name_case);
        registry.server_version = server.version;
        // MariaDB: a standing key over a text retyped to a number may join values ('1' and '01' as
        // int), which the type check lets through as one number. Asked on the copies too, before the
        // statement: there the server's own refusal may name something else (a foreign key whose
        // parent the retype would lose rows of) in place of the repeats.
        bool before_plan = ENGINES[engine].protocol == protocol_t::MARIADB;
        std::vector<int64_t> to_edited(st.columns.size(), -1);
        for (size_t c = 0; c < to_saved.size(); c++)
            if (to_saved[c] >= 0) to_edited[(size_t)to_saved[c]] = (int64_t)c;
        auto joins_values = [&](int64_t j) {
            int64_t e = to_edited[(size_t)j];
            if (!before_plan || e < 0) return false;
            family_t was = read_column_type(st.columns[(size_t)j].resolved_type).family;
            family_t now = read_column_type(et.columns[(size_t)e].resolved_type).family;
            return (was == family_t::TEXT || was == family_t::OTHER) &&
                   (now == family_t::INTEGER || now == family_t::EXACT || now == family_t::FLOAT ||
                    now == family_t::BIT);
        };
        std::vector<std::vector<int64_t>> had;
        for (std::vector<int64_t>& h : unique_sets(st))
            if (std::none_of(h.begin(), h.end(), joins_values)) had.push_back(std::move(h));
        for (const std::vector<int64_t>& key : unique_sets(et)) {
            schema_unique_key_t as_key;
            as_key.columns = key;
            std::vector<std::string> unmade;
            if (!unique_key_is_keyable(unmade, registry, et, as_key, false)) continue;
            std::vector<int64_t> mapped;
            for (int64_t c : key) mapped.push_back(to_saved[(size_t)c]);
            added_values_t added;
            if (!added_columns(added, engine, step, et, st.name, key, mapped, server, step.first + (int64_t)out.size()))
                continue;
            if (std::any_of(had.begin(), had.end(),
                            [&](const std::vector<int64_t>& h) { return subset_of(h, mapped); }))
                continue;
            std::vector<std::string> names, old_types, new_types;
            for (size_t i = 0; i < mapped.size(); i++) {
                if (mapped[i] < 0) continue;
                names.push_back(column_sql(mapped[i]));
                const std::string& was = st.columns[(size_t)mapped[i]].resolved_type;
                const std::string& now = et.columns[(size_t)key[i]].resolved_type;
                old_types.push_back(written_type(engine, was, server.version).written);
                new_types.push_back(same_column_type(engine, was, now)
                                        ? std::string()
                                        : written_type(engine, now, server.version).written);
            }
            key_rows_t rows =
                key_rows(engine, table_sql, names, old_types, new_types, {}, step.first + (int64_t)out.size());
            if (ENGINES[engine].protocol == protocol_t::POSTGRES)
                for (size_t i = 0; i < mapped.size(); i++)
                    if (!new_types[i].empty())
                        rows.exprs[i] = converted(rows, st, mapped[i], et.columns[(size_t)key[i]].resolved_type,
                                                  "vornel_k", rows.exprs[i]);
            std::string from = rows.from + added.from;
            std::vector<std::string> cols = added.in_key_order(rows.exprs);
            added.into(rows);
            std::string not_null;
            for (const std::string& c : cols) {
                if (!not_null.empty()) not_null += " AND ";
                not_null += base::message("% IS NOT NULL", c);
            }
            std::string group;
            for (size_t i = 0; i < cols.size(); i++) group += (i > 0 ? ", " : "") + cols[i];
            had.push_back(mapped);  // one check per set of columns
            // MariaDB groups a column without an index in a temporary table that spills to disk
            // on a large table (tens of seconds where the ADD UNIQUE itself takes a few); told the
            // result is big, it sorts instead. Where an index leads with the key's columns it walks
            // that index, comparing whole values, at a fraction of the sort's cost.
            bool mariadb = ENGINES[engine].protocol == protocol_t::MARIADB;
            bool walked = mariadb && rows.from == table_sql && p_grouped_by_index(st, mapped);
            std::string_view big = mariadb && !walked ? "SQL_BIG_RESULT " : "";
            // The sort, and the grouping after it, compare only max_sort_length bytes of a value
            // (1,024 by default): two long texts that differ past them would count as repeats,
            // where the key (a hash over the whole value on a long one) compares them whole. Set
            // for the check's own query after its copy is retyped; values the same through their
            // first MiB still count as repeats, which refuses rather than lets a stop through.
            // Numbers, dates and bits sort by a few bytes: their longest value, a scan of its own,
            // needn't be asked.
            bool long_values = std::any_of(key.begin(), key.end(), [&](int64_t c) {
                return !p_short_sort_key(read_column_type(et.columns[(size_t)c].resolved_type).family);
            });
            if (mariadb && long_values) {
                for (std::string& s : sort_whole(from, cols)) rows.setup.push_back(std::move(s));
                rows.after.insert(rows.after.begin(), std::string(SORT_AS_BEFORE));
            }
            std::string repeats = base::message(
                "SELECT SUM(n), MIN(v) FROM (SELECT %COUNT(*) AS n, % AS v FROM % WHERE % GROUP BY % HAVING COUNT(*) > "
                "1) d",
                big, joined_text(engine, cols), from, not_null, group);
            // PostgreSQL's grouping of one column spills its hash table at the default work_mem
            // (half again the ADD UNIQUE); a DISTINCT count sorts, and the groups are only asked
            // for the count and the example once it found a repeat (an uncorrelated subquery in a
            // CASE branch runs when the branch is taken).
            if (ENGINES[engine].protocol == protocol_t::POSTGRES && cols.size() == 1) {
                std::string found =
                    base::message("(SELECT COUNT(*) AS n, % AS v FROM % WHERE % GROUP BY % HAVING COUNT(*) > 1) g",
                                  joined_text(engine, cols), from, not_null, group);
                repeats = base::message(
                    "SELECT CASE WHEN k > 0 THEN (SELECT SUM(n) FROM %1) END, CASE WHEN k > 0 THEN (SELECT MIN(v) FROM "
                    "%1) END FROM (SELECT COUNT(*) - COUNT(DISTINCT %2) AS k FROM %3 WHERE %4) d",
                    found, cols[0], from, not_null);
            }
            out.push_back(
                key_check(engine, st.name, added.names(st, et, key, mapped), "values that repeat", rows, repeats));
        }

        // New foreign keys over kept columns: rows with no parent.
        for (const schema_foreign_key_t& fk : et.foreign_keys) {
            std::vector<std::string> unmade;
            if (!reference_is_keyable(unmade, registry, edited.tables, et, fk)) continue;
            std::vector<int64_t> child;
            for (int64_t c : fk.columns) child.push_back(to_saved[(size_t)c]);
            if (child.empty()) continue;
            int64_t target = match.table_in_first[(size_t)fk.target_table];
            std::vector<int64_t> parent;
            if (target >= 0)
                for (int64_t c : fk.target_columns)
                    parent.push_back(match.columns_in_first[(size_t)fk.target_table][(size_t)c]);
            if (target >= 0 && std::find(parent.begin(), parent.end(), -1) != parent.end()) continue;
            if (std::find(child.begin(), child.end(), -1) != child.end()) {
                // A column the plan adds holds one value in every row: that value (with the kept
                // columns' own) needs a parent, as the server's ALTER finds when it fills the rows.
                added_values_t added;
                if (!added_columns(added, engine, step, et, st.name, fk.columns, child, server,
                                   step.first + (int64_t)out.size()))
                    continue;
                std::vector<std::string> kept;
                for (int64_t j : child)
                    if (j >= 0) kept.push_back(base::message("c.%", column_sql(j)));
                std::vector<std::string> cols = added.in_key_order(kept);
                std::string where, on;
                for (size_t i = 0; i < cols.size(); i++) {
                    where += base::message("%1%2 IS NOT NULL", i > 0 ? " AND " : "", cols[i]);
                    if (target < 0 || i >= parent.size()) continue;
                    const schema_table_t& pt = saved.tables[(size_t)target];
                    const schema_column_t& b = pt.columns[(size_t)parent[i]];
                    std::string left = base::message("p.%", sql_name(engine, b.name)), right = cols[i];
                    if (read_column_type(et.columns[(size_t)fk.columns[i]].resolved_type).family !=
                        read_column_type(b.resolved_type).family) {
                        left = as_text(engine, left);
                        right = as_text(engine, right);
                    }
                    on += base::message("%1%2 = %3", on.empty() ? "" : " AND ", left, right);
                }
                if (target >= 0)
                    where += base::message(" AND NOT EXISTS (SELECT 1 FROM % p WHERE %)",
                                           catalog_table_name(engine, saved.tables[(size_t)target].name), on);
                row_check_t check = plain_check(
                    st.name, added.names(st, et, fk.columns, child),
                    base::message("values with no row in %", target >= 0 ? saved.tables[(size_t)target].name
                                                                         : edited.tables[(size_t)fk.target_table].name),
                    {},
                    base::message("SELECT COUNT(*), MIN(%1) FROM %2 c%3 WHERE %4", joined_text(engine, cols), table_sql,
                                  added.from, where));
                check.setup = std::move(added.setup);
                check.after = std::move(added.after);
                out.push_back(std::move(check));
                continue;
            }
            bool standing =
                target >= 0 &&
                std::any_of(st.foreign_keys.begin(), st.foreign_keys.end(), [&](const schema_foreign_key_t& f) {
                    return f.columns == child && f.target_table == target && f.target_columns == parent;
                });
            // MariaDB and SQLite read the child's values from a copy in their new types; PostgreSQL
            // casts both sides below.
            bool copied =
                ENGINES[engine].protocol == protocol_t::MARIADB || ENGINES[engine].protocol == protocol_t::SQLITE;
            std::vector<std::string> names, old_types, new_types;
            for (size_t i = 0; i < child.size(); i++) {
                names.push_back(column_sql(child[i]));
                const std::string& was = st.columns[(size_t)child[i]].resolved_type;
                const std::string& now = et.columns[(size_t)fk.columns[i]].resolved_type;
                old_types.push_back(written_type(engine, was, server.version).written);
                new_types.push_back(!copied || same_column_type(engine, was, now)
                                        ? std::string()
                                        : written_type(engine, now, server.version).written);
            }
            // SQLite finds a child's parent by the parent key's own affinity and comparison, not
            // by the child's kind: a text '+5' has the parent 5, a blob X'31' has none. So a
            // standing key whose child is retyped may lose parents there (a text '1' retyped to 1
            // under a typeless parent '1'): its rows that had one and won't are counted; those
            // that had none already stay as they were.
            bool sqlite = ENGINES[engine].protocol == protocol_t::SQLITE;
            bool child_retyped =
                std::any_of(new_types.begin(), new_types.end(), [](const std::string& t) { return !t.empty(); });
            if (standing && !(sqlite && child_retyped)) continue;
            std::vector<std::string> lookup_columns;
            if (sqlite && target >= 0)
                for (int64_t c : parent)
                    lookup_columns.push_back(sql_name(engine, saved.tables[(size_t)target].columns[(size_t)c].name));
            key_rows_t rows =
                key_rows(engine, table_sql, names, old_types, new_types, "c", step.first + (int64_t)out.size(),
                         target >= 0 ? catalog_table_name(engine, saved.tables[(size_t)target].name) : "",
                         lookup_columns, standing);
            if (ENGINES[engine].protocol == protocol_t::POSTGRES)
                for (size_t i = 0; i < child.size(); i++) {
                    const std::string& now = et.columns[(size_t)fk.columns[i]].resolved_type;
                    if (!same_column_type(engine, st.columns[(size_t)child[i]].resolved_type, now))
                        rows.exprs[i] = converted(rows, st, child[i], now, "c", rows.exprs[i]);
                }
            const std::vector<std::string>& cols = rows.exprs;
            std::string where;
            for (const std::string& c : cols) {
                if (!where.empty()) where += " AND ";
                where += base::message("% IS NOT NULL", c);
            }
            if (target >= 0) {
                const schema_table_t& pt = saved.tables[(size_t)target];
                std::string on, on_before;
                const schema_table_t& ep = edited.tables[(size_t)fk.target_table];
                for (size_t i = 0; i < child.size() && i < parent.size(); i++) {
                    const schema_column_t& a = st.columns[(size_t)child[i]];
                    const schema_column_t& b = pt.columns[(size_t)parent[i]];
                    const std::string& a_new = et.columns[(size_t)fk.columns[i]].resolved_type;
                    const std::string& b_new = ep.columns[(size_t)fk.target_columns[i]].resolved_type;
                    std::string left = "p." + sql_name(engine, b.name), right = "c." + sql_name(engine, a.name);
                    bool retyped = !same_column_type(engine, a.resolved_type, a_new) ||
                                   !same_column_type(engine, b.resolved_type, b_new);
                    if (retyped && ENGINES[engine].protocol == protocol_t::POSTGRES) {
                        // The key compares the values the change leaves: each side in its new type
                        // ('02' retyped to int is 2). A value that doesn't convert is NULL here,
                        // and named by the change's type check.
                        if (!same_column_type(engine, b.resolved_type, b_new))
                            left = converted(rows, pt, parent[i], b_new, "p", left);
                        right = cols[i];
                    } else if (i < rows.lookups.size()) {
                        // Both sides of one affinity, compared by the parent column's collation.
                        right = rows.lookups[i];
                    } else if (read_column_type(retyped ? a_new : a.resolved_type).family !=
                               read_column_type(retyped && !copied ? b_new : b.resolved_type).family) {
                        // Columns of kinds that stay different are compared as text, which at
                        // least doesn't fail the query; where the change makes them one kind,
                        // the server's own comparison of the two (a text '02' equals 2). On
                        // MariaDB the child is read in its new type, the parent as it stands.
                        left = as_text(engine, left);
                        right = as_text(engine, right);
                    }
                    if (!on.empty()) on += " AND ";
                    on += base::message("% = %", left, right);
                    if (i < rows.lookups_before.size())
                        on_before +=
                            base::message("%1%2 = %3", on_before.empty() ? "" : " AND ", left, rows.lookups_before[i]);
                }
                where += base::message(" AND NOT EXISTS (SELECT 1 FROM % p WHERE %)",
                                       catalog_table_name(engine, pt.name), on);
                if (!on_before.empty())
                    where += base::message(" AND EXISTS (SELECT 1 FROM % p WHERE %)",
                                           catalog_table_name(engine, pt.name), on_before);
            }
            out.push_back(key_check(
                engine, st.name, column_list(st, child),
                base::message("values with no row in %", target >= 0 ? saved.tables[(size_t)target].name
                                                                     : edited.tables[(size_t)fk.target_table].name),
                rows,
                base::message("SELECT COUNT(*), MIN(%) FROM % c WHERE %", joined_text(engine, cols), rows.from,
                              where)));
        }
    }
    for (row_check_t& check : out) check.statement = step.index;
    return out;
}

}  // namespace

std::vector<row_check_t> schema_row_checks(engine_t engine, const schema_t& saved, const schema_t& edited,
                                           std::span<const schema_rename_t> renames, std::string_view server_version) {
    return row_checks_of(engine, saved, edited, renames, {}, {p_parse_server_version(server_version).version});
}

constexpr int64_t EXAMPLE_BYTES = 80;

std::string row_check_refusal(const row_check_t& check, std::string_view count, std::string_view example,
                              bool example_null) {
    std::string_view n = base::trim_blanks(count);
    if (n.empty() || n == "0" || n == "NULL") return {};
    if (check.of_default) {
        std::string_view start = p_clip_utf8(example, EXAMPLE_BYTES);
        return base::message(
            "The default %1%2 of %3.%4 doesn't convert to %5: drop or change the default first. Nothing was run.",
            example_null ? std::string_view("(unknown)") : start, start.size() < example.size() ? "…" : "", check.table,
            check.column, check.fault);
    }
    std::string such;
    if (!example_null && !check.row_key.empty())
        such = base::message(", such as the row with % %", check.row_key, example);
    else if (!example_null) {
        // A long value is named by its start: the refusal is read in a line, not a cell.
        std::string_view start = p_clip_utf8(example, EXAMPLE_BYTES);
        std::string_view quote = check.example_literal ? "" : "'";
        such = base::message(", such as %1%2%3%1", quote, start, start.size() < example.size() ? "…" : "");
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

// A statement read piece by piece through the lexer under the session's rules (its comments,
// strings and quoting): blanks and comments skipped, quoted names and strings taken whole, a
// parenthesised run taken whole with its parentheses.
struct words_t {
    std::string_view text;
    const sql_rules_t* rules;
    size_t at = 0;
    sql_lex_state_t state{};  // carries versioned code from token to token

    words_t(std::string_view t, const sql_rules_t& r) : text(t), rules(&r) {}

    void skip_blanks() {
        while (at < text.size()) {
            sql_lex_state_t before = state;
            sql_token_t token = read_sql_token(text, (int64_t)at, *rules, state, -1);
            if (token.kind != sql_token_kind_t::SPACE && token.kind != sql_token_kind_t::COMMENT) {
                state = before;
                return;
            }
            at = (size_t)token.end;
        }
    }
    // The next piece: a word, a quoted name or string, a parenthesised run or one character;
    // empty at the end or where a quote or parenthesis is never closed.
    std::string_view next() {
        skip_blanks();
        size_t start = at;
        int depth = 0;
        while (at < text.size()) {
            char c = text[at];
            sql_token_t token = read_sql_token(text, (int64_t)at, *rules, state, -1);
            at = (size_t)token.end;
            if (state.open == sql_lex_open_t::QUOTED || state.open == sql_lex_open_t::DOLLAR_QUOTED) return {};
            bool mark = token.kind == sql_token_kind_t::PUNCTUATION;
            if (mark && c == '(') depth++;
            if (mark && c == ')' && depth > 0) depth--;
            if (depth == 0) return text.substr(start, at - start);
        }
        return {};
    }
};

// The table an `ALTER TABLE` names, as typed (a name, or names joined by dots), `w` left at the
// piece after it; empty for another statement or a name after IF EXISTS or ONLY.
std::string typed_table(words_t& w) {
    if (!is_word(w.next(), "ALTER") || !is_word(w.next(), "TABLE")) return {};
    w.skip_blanks();
    size_t name_start = w.at;
    std::string_view piece = w.next();
    if (piece.empty() || is_word(piece, "IF") || is_word(piece, "ONLY")) return {};
    size_t name_end = w.at;
    while (w.next() == ".") {
        w.next();
        name_end = w.at;
    }
    w.at = name_end;
    return std::string(base::trim_blanks(w.text.substr(name_start, name_end - name_start)));
}

}  // namespace

std::vector<row_check_t> added_check_row_checks(engine_t engine, const sql_rules_t& rules,
                                                std::span<const std::string> statements) {
    std::vector<row_check_t> out;
    if (ENGINES[engine].protocol == protocol_t::MSSQL) return out;
    for (const std::string& statement : statements) {
        words_t w{statement, rules};
        // The table's name as typed, up to ADD.
        std::string table = typed_table(w);
        if (table.empty()) continue;
        std::string_view piece = w.next();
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
        std::string named = constraint.empty() ? std::string() : constraint + " ";
        out.push_back(plain_check(table, {}, base::message("values that CHECK %1%2 refuses", named, condition), {},
                                  base::message("SELECT COUNT(*), NULL FROM % WHERE NOT %", table, condition)));
    }
    return out;
}

// =============================================================================================
// 7. Typed plans, and the run of the checks
// =============================================================================================

namespace {

// A name as the engine reads the piece: a quoted one without its quotes, a bare one as it folds.
std::string piece_name(engine_t engine, std::string_view piece) {
    bool quoted = !piece.empty() && (piece.front() == '"' || piece.front() == '`' || piece.front() == '[');
    return read_sql_name(piece, quoted ? sql_token_kind_t::NAME : sql_token_kind_t::WORD, ENGINES[engine].rules);
}

// A table name's last part: the model may name the schema where the statement doesn't.
std::string_view last_part(std::string_view name) {
    size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? name : name.substr(dot + 1);
}

// The table an `ALTER TABLE` names, its last part as the engine reads it; empty for another statement.
std::string altered_table(engine_t engine, words_t& w) {
    if (!is_word(w.next(), "ALTER") || !is_word(w.next(), "TABLE")) return {};
    std::string_view piece = w.next();
    if (is_word(piece, "ONLY")) piece = w.next();
    if (is_word(piece, "IF")) {
        w.next();
        piece = w.next();
    }
    if (is_word(piece, "ONLY")) piece = w.next();
    std::string name = piece_name(engine, piece);
    size_t before = w.at;
    while (w.next() == ".") {
        name = piece_name(engine, w.next());
        before = w.at;
    }
    w.at = before;
    return name;
}

// The expression of a typed `ALTER COLUMN column [SET DATA] TYPE t USING expression` of `table`;
// empty where none was typed, or where it is only the column cast to the new type, as a plan
// writes its own conversion (judged as that cast).
std::string typed_using(engine_t engine, const sql_rules_t& rules, std::string_view statement, std::string_view table,
                        std::string_view column, std::string_view new_type) {
    words_t w{statement, rules};
    std::string name = altered_table(engine, w);
    if (name.empty() || name != last_part(table)) return {};
    // Clause by clause, split at the commas between them.
    for (;;) {
        std::vector<std::string_view> pieces;
        std::string_view piece;
        size_t using_at = std::string_view::npos, end = w.at;
        for (piece = w.next(); !piece.empty() && piece != "," && piece != ";"; piece = w.next()) {
            if (using_at == std::string_view::npos && is_word(piece, "USING")) using_at = w.at;
            pieces.push_back(piece);
            end = w.at;
        }
        if (pieces.size() > 2 && is_word(pieces[0], "ALTER")) {
            size_t k = is_word(pieces[1], "COLUMN") ? 2 : 1;
            if (using_at != std::string_view::npos && piece_name(engine, pieces[k]) == column) {
                std::string expression(base::trim_blanks(statement.substr(using_at, end - using_at)));
                // The plan's own conversion: the column cast to its new type.
                std::string compact, cast;
                for (char c : expression)
                    if (!base::ascii_is_blank(c)) compact += base::ascii_lower(c);
                for (std::string_view form : {sql_name(engine, column), std::string(column)}) {
                    cast = base::ascii_lower_copy(form) + "::";
                    for (char c : new_type)
                        if (!base::ascii_is_blank(c)) cast += base::ascii_lower(c);
                    if (compact == cast) return {};
                }
                return expression;
            }
        }
        if (piece != ",") return {};
    }
}

// The words after ADD that begin a key, a constraint or a period rather than a column.
constexpr std::string_view ADDED_KEY_WORDS[] = {"INDEX", "KEY",      "UNIQUE",  "PRIMARY", "FOREIGN", "CONSTRAINT",
                                                "CHECK", "FULLTEXT", "SPATIAL", "PERIOD",  "SYSTEM",  "PARTITION"};

// Each clause of the plan's ALTER TABLE statements, split at the commas between them, as its
// pieces, with the table's last part as the engine reads it: f(table, pieces).
template <typename F>
void each_altered_clause(engine_t engine, const sql_rules_t& rules, std::span<const std::string> plan, F&& f) {
    for (const std::string& statement : plan) {
        words_t w{statement, rules};
        std::string table = altered_table(engine, w);
        if (table.empty()) continue;
        for (std::string_view piece = ","; piece == ",";) {
            std::vector<std::string_view> pieces;
            for (piece = w.next(); !piece.empty() && piece != "," && piece != ";"; piece = w.next())
                pieces.push_back(piece);
            if (pieces.empty()) continue;
            // ADD [COLUMN] [IF NOT EXISTS] (a …, b …, INDEX …): one clause for each definition of
            // the list, as the server makes them one by one.
            size_t k = 1;
            if (k < pieces.size() && is_word(pieces[k], "COLUMN")) k++;
            if (k + 2 < pieces.size() && is_word(pieces[k], "IF")) k += 3;
            if (!is_word(pieces[0], "ADD") || k + 1 != pieces.size() || pieces[k].size() < 2 ||
                pieces[k].front() != '(') {
                f(std::string_view(table), std::span<const std::string_view>(pieces));
                continue;
            }
            words_t inner{pieces[k].substr(1, pieces[k].size() - 2), rules};
            for (std::string_view part = ","; part == ",";) {
                std::vector<std::string_view> added(pieces.begin(), pieces.begin() + (std::ptrdiff_t)k);
                for (part = inner.next(); !part.empty() && part != ","; part = inner.next()) added.push_back(part);
                if (added.size() == k) continue;
                if (k > 1 && p_one_of_ignore_case(added[k], ADDED_KEY_WORDS))
                    added.erase(added.begin() + 1, added.begin() + (std::ptrdiff_t)k);
                f(std::string_view(table), std::span<const std::string_view>(added));
            }
        }
    }
}

// A clause MODIFY [COLUMN] [IF EXISTS] c type … or CHANGE [COLUMN] [IF EXISTS] c d type …: the
// places of the column it changes (as named before it) and of the new type; false for another.
bool modified_column(std::span<const std::string_view> pieces, size_t& column, size_t& type) {
    if (pieces.size() < 3 || !(is_word(pieces[0], "MODIFY") || is_word(pieces[0], "CHANGE"))) return false;
    column = is_word(pieces[1], "COLUMN") ? 2 : 1;
    if (column + 1 < pieces.size() && is_word(pieces[column], "IF")) column += 2;
    type = column + (is_word(pieces[0], "CHANGE") ? 2 : 1);
    return type < pieces.size();
}

// The plan's tables followed through its renames (RENAME TABLE a TO b, c TO d; ALTER TABLE a …
// RENAME [TO] b): each name a table has at a statement, and the name it had before the plan, so
// that a statement under a name the plan gave is read as the same statement under the first one.
// Their kept columns likewise (RENAME COLUMN a TO b, CHANGE a b), keyed by the table's first name:
// a column a statement names is read as the column of the real table it is, or as none where the
// plan added it or gave it a name another column had. Last parts, compared as typed_saved_table
// compares them.
struct plan_names_t {
    engine_t engine;
    const sql_rules_t* rules;
    std::vector<std::pair<std::string, std::string>> renamed;  // (name now, name before the plan; empty: none)
    struct column_name_t {
        std::string table, now, before;  // the table's first name; the column's name now and before the plan
    };
    std::vector<column_name_t> columns;

    // The name before the plan of the table `now` names; `now` itself where the plan renamed none
    // to it, empty where the plan renamed its table away.
    std::string first(std::string_view now) const {
        for (const auto& [name, before] : renamed)
            if (base::p_equal_ignore_case(name, last_part(now))) return before;
        return std::string(last_part(now));
    }
    // The name before the plan of the column `now` names in the table `table` names now; empty
    // where the table or the column is the plan's own.
    std::string first_column(std::string_view table, std::string_view now) const {
        std::string t = first(table);
        if (t.empty()) return {};
        for (const column_name_t& c : columns)
            if (base::p_equal_ignore_case(c.table, t) && base::p_equal_ignore_case(c.now, now)) return c.before;
        return std::string(now);
    }
    void rename(std::string_view from, std::string_view to) {
        std::string before = first(from);
        std::erase_if(renamed, [&](const auto& r) {
            return base::p_equal_ignore_case(r.first, last_part(from)) || base::p_equal_ignore_case(r.first, to);
        });
        if (!base::p_equal_ignore_case(last_part(from), to)) renamed.emplace_back(std::string(last_part(from)), "");
        renamed.emplace_back(std::string(to), std::move(before));
    }
    // One statement's columns of the table first named `table`, named anew at once: (name before
    // the statement, name after; before empty: the plan adds it). A name a column leaves is free.
    void move_columns(const std::string& table, std::span<const std::pair<std::string, std::string>> moved) {
        auto named = [&](const column_name_t& c, std::string_view name) {
            return base::p_equal_ignore_case(c.table, table) && base::p_equal_ignore_case(c.now, name);
        };
        std::vector<column_name_t> given;
        for (const auto& [from, to] : moved) {
            std::string before = from;
            for (const column_name_t& c : columns)
                if (!from.empty() && named(c, from)) before = c.before;
            given.push_back({table, to, std::move(before)});
        }
        std::erase_if(columns, [&](const column_name_t& c) {
            return std::any_of(moved.begin(), moved.end(),
                               [&](const auto& m) { return named(c, m.first) || named(c, m.second); });
        });
        for (const auto& m : moved)
            if (!m.first.empty() && std::none_of(given.begin(), given.end(), [&](const column_name_t& g) {
                    return base::p_equal_ignore_case(g.now, m.first);
                }))
                columns.push_back({table, m.first, ""});
        for (column_name_t& g : given) columns.push_back(std::move(g));
    }
    // Follows a statement of the plan, after its clauses were read under the names before it.
    void follow(const std::string& statement) {
        // Every clause names the table and its columns as they were before the statement: the
        // names it gives are followed after its last clause.
        std::string table, table_to;
        std::vector<std::pair<std::string, std::string>> moved;  // (column before, after); before empty: added
        each_altered_clause(
            engine, *rules, std::span(&statement, 1),
            [&](std::string_view altered, std::span<const std::string_view> pieces) {
                table = altered;
                size_t k = 0, type = 0;
                if (modified_column(pieces, k, type) && is_word(pieces[0], "CHANGE"))
                    moved.emplace_back(piece_name(engine, pieces[k]), piece_name(engine, pieces[k + 1]));
                if (is_word(pieces[0], "ADD") && pieces.size() > 2) {
                    k = is_word(pieces[1], "COLUMN") ? 2 : 1;
                    if (is_word(pieces[k], "IF") && k + 3 < pieces.size()) k += 3;
                    if (pieces[k].front() != '(' && (k == 2 || !p_one_of_ignore_case(pieces[k], ADDED_KEY_WORDS)))
                        moved.emplace_back("", piece_name(engine, pieces[k]));
                }
                if (!is_word(pieces[0], "RENAME") || pieces.size() < 2) return;
                if (is_word(pieces[1], "COLUMN") && pieces.size() == 5)
                    moved.emplace_back(piece_name(engine, pieces[2]), piece_name(engine, pieces[4]));
                for (std::string_view word : {"COLUMN", "INDEX", "KEY", "CONSTRAINT"})
                    if (is_word(pieces[1], word)) return;
                table_to = piece_name(engine, pieces.back());
            });
        if (std::string t = first(table); !t.empty()) move_columns(t, moved);
        if (!table_to.empty()) rename(table, table_to);
        words_t w{statement, *rules};
        if (!is_word(w.next(), "RENAME")) return;
        std::string_view piece = w.next();
        if (!is_word(piece, "TABLE") && !is_word(piece, "TABLES")) return;
        // Pairs in order: a later pair may rename what an earlier one named.
        std::string from, to;
        bool after_to = false;
        for (piece = w.next(); !piece.empty(); piece = w.next()) {
            if (piece == "," || piece == ";") {
                if (!from.empty() && !to.empty()) rename(from, to);
                from.clear();
                to.clear();
                after_to = false;
            } else if (is_word(piece, "TO")) {
                after_to = true;
            } else if (is_word(piece, "WAIT")) {
                w.next();
            } else if (piece != "." && !is_word(piece, "NOWAIT") && !(from.empty() && is_word(piece, "IF")) &&
                       !(from.empty() && is_word(piece, "EXISTS"))) {
                (after_to ? to : from) = piece_name(engine, piece);
            }
        }
        if (!from.empty() && !to.empty()) rename(from, to);
    }
};

added_default_t added_default(engine_t engine, const sql_rules_t& rules, std::span<const std::string> plan,
                              std::string_view table, std::string_view column) {
    added_default_t out;
    plan_names_t names{engine, &rules, {}, {}};
    auto clause = [&](std::string_view altered, std::span<const std::string_view> pieces) {
        if (!base::p_equal_ignore_case(names.first(altered), last_part(table))) return;
        size_t k = 1;
        if (pieces.size() < 3 || !is_word(pieces[0], "ADD")) return;
        if (is_word(pieces[k], "COLUMN")) k++;
        if (k + 3 < pieces.size() && is_word(pieces[k], "IF")) k += 3;
        if (k + 1 >= pieces.size() || !base::p_equal_ignore_case(piece_name(engine, pieces[k]), column)) return;
        out = {true, false, {}};
        for (size_t i = k + 1; i < pieces.size(); i++) {
            std::string_view p = pieces[i];
            if (is_word(p, "AUTO_INCREMENT") || is_word(p, "AS") || is_word(p, "GENERATED")) out.per_row = true;
            if (!is_word(p, "DEFAULT") || i + 1 >= pieces.size()) continue;
            // The value's pieces: a literal, NULL, or the statement's time; anything else is
            // an expression that may read the row.
            size_t first = ++i;
            std::string_view v = pieces[i];
            bool time = false;
            for (std::string_view word : {"CURRENT_TIMESTAMP", "NOW", "LOCALTIME", "LOCALTIMESTAMP", "CURRENT_DATE",
                                          "CURDATE", "CURRENT_TIME", "CURTIME"})
                time = time || is_word(v, word);
            if ((v == "-" || v == "+") && i + 1 < pieces.size()) v = pieces[++i];
            bool number = base::ascii_is_digit(v.front()) || (v == "." && i + 1 < pieces.size());
            if (number && i + 2 < pieces.size() && pieces[i + 1] == ".") i += 2;
            if (v == "." && number) i++;
            bool marked = (is_word(v, "b") || is_word(v, "x")) && i + 1 < pieces.size() &&
                          pieces[i + 1].front() == '\'' && pieces[i + 1].data() == v.data() + 1;
            if (marked) i++;
            if (time && i + 1 < pieces.size() && pieces[i + 1].front() == '(') i++;
            if (!(number || marked || time || v.front() == '\'' || v.front() == '"' || is_word(v, "NULL") ||
                  is_word(v, "TRUE") || is_word(v, "FALSE"))) {
                out.per_row = true;
                continue;
            }
            const char* end = pieces[i].data() + pieces[i].size();
            out.value.assign(pieces[first].data(), (size_t)(end - pieces[first].data()));
        }
    };
    for (const std::string& statement : plan) {
        each_altered_clause(engine, rules, std::span(&statement, 1), clause);
        names.follow(statement);
    }
    return out;
}

// A check of values that repeat over `exprs` (MariaDB), each NOT NULL, read from `table_sql`.
row_check_t mariadb_repeats(std::string_view table, std::string_view column, std::string_view fault,
                            std::string_view table_sql, std::span<const std::string> exprs) {
    std::string not_null, group;
    for (const std::string& e : exprs) {
        not_null += base::message("%1%2 IS NOT NULL", not_null.empty() ? "" : " AND ", e);
        group += (group.empty() ? "" : ", ") + e;
    }
    row_check_t check = plain_check(
        table, column, fault, {},
        base::message("SELECT SUM(n), MIN(v) FROM (SELECT SQL_BIG_RESULT COUNT(*) AS n, %1 AS v FROM %2 WHERE %3 "
                      "GROUP BY %4 HAVING COUNT(*) > 1) d",
                      joined_text(engine_t::MARIADB, exprs), table_sql, not_null, group));
    check.setup = sort_whole(table_sql, exprs);
    check.after = {std::string(SORT_AS_BEFORE)};
    return check;
}

// The table of `saved` a typed statement names (its last part), or null.
const schema_table_t* typed_saved_table(const schema_t& saved, std::string_view name) {
    for (const schema_table_t& t : saved.tables)
        if (base::p_equal_ignore_case(last_part(t.name), name)) return &t;
    return nullptr;
}

int64_t typed_saved_column(const schema_table_t& t, std::string_view name) {
    for (size_t c = 0; c < t.columns.size(); c++)
        if (base::p_equal_ignore_case(t.columns[c].name, name)) return (int64_t)c;
    return -1;
}

bool p_text_column(const schema_column_t& c) {
    return read_column_type(c.resolved_type).family == family_t::TEXT;
}

// The new character set and collation a run of a column's definition (or of CONVERT TO) names:
// CHARACTER SET x, CHARSET x, COLLATE y; the set of a collation alone is its name's first part.
struct typed_set_t {
    std::string charset, collation;
};
typed_set_t typed_set(engine_t engine, std::span<const std::string_view> pieces) {
    typed_set_t out;
    for (size_t i = 0; i + 1 < pieces.size(); i++) {
        std::string_view p = pieces[i];
        if (is_word(p, "CHARACTER") && is_word(pieces[i + 1], "SET") && i + 2 < pieces.size())
            out.charset = piece_name(engine, pieces[i + 2]);
        else if (is_word(p, "CHARSET"))
            out.charset = piece_name(engine, pieces[i + 1]);
        else if (is_word(p, "COLLATE"))
            out.collation = piece_name(engine, pieces[i + 1]);
    }
    if (out.charset.empty() && !out.collation.empty()) out.charset = out.collation.substr(0, out.collation.find('_'));
    // The binary set keeps every byte; DEFAULT is the table's, which the model doesn't know.
    if (base::p_equal_ignore_case(out.charset, "binary") || base::p_equal_ignore_case(out.charset, "DEFAULT")) out = {};
    return out;
}

// The live column `column` of `table`, or null.
const column_t* live_column(std::span<const table_t> live, std::string_view table, std::string_view column) {
    for (const table_t& t : live) {
        if (!base::p_equal_ignore_case(last_part(t.name), last_part(table))) continue;
        for (const column_t& c : t.columns)
            if (base::p_equal_ignore_case(c.name, column)) return &c;
    }
    return nullptr;
}

// MariaDB: the default character set and collation of each table, followed through a plan. A
// string column a MODIFY or CHANGE types with neither set nor collation takes its table's default,
// which the catalog reads (table_t::default_collation) and the plan's ALTER TABLE … [DEFAULT]
// CHARACTER SET, COLLATE and CONVERT TO change. An ALTER's table options hold for every clause
// of it, so a statement's own options are followed before its columns are read. A table is
// followed through the plan's renames (`names`), keyed by its name before the plan. A table the
// plan makes or drops, or whose default it sets to DEFAULT, has a default not known here: its
// MODIFYs are left as a MODIFY naming DEFAULT is.
struct table_defaults_t {
    engine_t engine;
    const sql_rules_t* rules;
    std::span<const table_t> live;
    std::vector<std::pair<std::string, typed_set_t>> changed;  // an empty set: not known
    plan_names_t names{engine, rules, {}, {}};

    typed_set_t of(std::string_view table) const {
        std::string first = names.first(table);
        if (first.empty()) return {};
        for (size_t i = changed.size(); i-- > 0;)
            if (base::p_equal_ignore_case(changed[i].first, first)) return changed[i].second;
        for (const table_t& t : live)
            if (base::p_equal_ignore_case(last_part(t.name), first) && !t.default_collation.empty())
                return {t.default_collation.substr(0, t.default_collation.find('_')), t.default_collation};
        return {};
    }
    void unknown(std::string_view table) { changed.emplace_back(names.first(table), typed_set_t{}); }

    // Each altered clause of the plan, as each_altered_clause gives it, with the defaults as its
    // statement leaves them, under the names the tables have before the statement (the table's
    // name before the plan: names.first).
    template <typename F>
    void each_clause(std::span<const std::string> plan, F&& f) {
        for (const std::string& statement : plan) {
            follow(statement);
            each_altered_clause(engine, *rules, std::span(&statement, 1), f);
            names.follow(statement);
        }
    }

    // Follows one statement of the plan.
    void follow(const std::string& statement) {
        words_t w{statement, *rules};
        std::string_view head[2] = {w.next(), w.next()};
        if (is_word(head[0], "ALTER") && is_word(head[1], "TABLE")) {
            each_altered_clause(engine, *rules, std::span(&statement, 1),
                                [&](std::string_view table, std::span<const std::string_view> pieces) {
                                    follow_clause(table, pieces);
                                });
            return;
        }
        // CREATE or DROP of a table (CREATE INDEX leaves the default): every name such a statement
        // holds counts, as a table wrongly named only goes unchecked. A rename keeps it.
        if (!(is_word(head[0], "CREATE") || is_word(head[0], "DROP"))) return;
        bool table = false;
        for (std::string_view piece = head[1]; !table && !piece.empty() && piece.front() != '('; piece = w.next())
            table = is_word(piece, "TABLE") || is_word(piece, "TABLES");
        if (!table) return;
        w = words_t{statement, *rules};
        for (std::string_view piece = w.next(); !piece.empty(); piece = w.next())
            if (piece.front() != '(' && piece.front() != '\'') unknown(piece_name(engine, piece));
    }
    void follow_clause(std::string_view table, std::span<const std::string_view> pieces) {
        // A clause over a column or a key names a column's set, never the table's; a rename keeps it.
        for (std::string_view word : {"ADD", "MODIFY", "CHANGE", "ALTER", "DROP", "ORDER", "RENAME"})
            if (is_word(pieces[0], word)) return;
        std::vector<std::string_view> words;
        bool sets = false;
        for (std::string_view piece : pieces) {
            if (piece == "=") continue;
            sets = sets || is_word(piece, "CHARACTER") || is_word(piece, "CHARSET") || is_word(piece, "COLLATE");
            words.push_back(piece);
        }
        if (!sets) return;
        typed_set_t set = typed_set(engine, words);
        // typed_set gives none for binary or DEFAULT: the default is then not known.
        changed.emplace_back(names.first(table), set);
    }
};

// The character set and collation a clause MODIFY or CHANGE of a string column (its type at
// `type`) gives it when it names neither: its table's default where known and `column` of `live`
// holds another; empty where it names one, or the type takes a set of its own (NCHAR, a BINARY
// collation of the default set, ASCII, UNICODE), or the default isn't known.
typed_set_t unnamed_set(engine_t engine, const table_defaults_t& defaults, std::span<const table_t> live,
                        std::string_view table, std::string_view column, std::span<const std::string_view> pieces,
                        size_t type) {
    if (ENGINES[engine].protocol != protocol_t::MARIADB) return {};
    column_type_t typed = read_column_type(pieces[type]);
    if (typed.family != family_t::TEXT || typed.base.starts_with("n")) return {};
    for (std::string_view piece : pieces)
        for (std::string_view word :
             {"CHARACTER", "CHARSET", "COLLATE", "BINARY", "ASCII", "UNICODE", "BYTE", "NATIONAL"})
            if (is_word(piece, word)) return {};
    const column_t* c = live_column(live, defaults.names.first(table), column);
    typed_set_t set = defaults.of(table);
    if (!c || c->collation.empty() || set.charset.empty() || base::p_equal_ignore_case(set.collation, c->collation))
        return {};
    return set;
}

std::pair<std::string, std::string> typed_column_sets(engine_t engine, const sql_rules_t& rules,
                                                      std::span<const std::string> plan, std::span<const table_t> live,
                                                      std::string_view table, std::string_view column) {
    std::pair<std::string, std::string> out;
    if (ENGINES[engine].protocol != protocol_t::MARIADB) return out;
    table_defaults_t defaults{engine, &rules, live, {}};
    defaults.each_clause(plan, [&](std::string_view altered, std::span<const std::string_view> pieces) {
        size_t k = 0, type = 0;
        if (!base::p_equal_ignore_case(defaults.names.first(altered), last_part(table)) ||
            !modified_column(pieces, k, type) ||
            !base::p_equal_ignore_case(defaults.names.first_column(altered, piece_name(engine, pieces[k])), column))
            return;
        typed_set_t set = typed_set(engine, pieces.subspan(type));
        if (set.charset.empty()) set = unnamed_set(engine, defaults, live, altered, column, pieces, type);
        if (set.charset.empty()) return;
        out.first = base::message("CHARACTER SET %", sql_name(engine, set.charset));
        if (!set.collation.empty()) out.first += base::message(" COLLATE %", sql_name(engine, set.collation));
    });
    if (out.first.empty()) return out;
    if (const column_t* c = live_column(live, table, column); c && !c->collation.empty())
        out.second = base::message(" CHARACTER SET % COLLATE %",
                                   sql_name(engine, c->collation.substr(0, c->collation.find('_'))),
                                   sql_name(engine, c->collation));
    return out;
}

// The checks of `columns` of `t` given the character set and collation `set`: the text each can't
// hold there (converted there and back, compared byte for byte: the server refuses it, or without
// strict mode stores '?'), and the standing unique keys over them whose values the new collation
// makes equal.
void typed_set_checks(std::vector<row_check_t>& out, engine_t engine, const schema_table_t& t,
                      std::span<const int64_t> columns, const typed_set_t& set) {
    std::string table_sql = catalog_table_name(engine, t.name);
    auto converted = [&](int64_t c) {
        std::string e = base::message("CONVERT(% USING %)", sql_name(engine, t.columns[(size_t)c].name),
                                      sql_name(engine, set.charset));
        return set.collation.empty() ? e : base::message("% COLLATE %", e, sql_name(engine, set.collation));
    };
    for (int64_t c : columns) {
        std::string col = sql_name(engine, t.columns[(size_t)c].name);
        out.push_back(plain_check(
            t.name, t.columns[(size_t)c].name, base::message("text the character set % can't hold", set.charset), {},
            base::message("SELECT COUNT(*), MIN(%1) FROM %2 WHERE %1 IS NOT NULL AND CAST(CONVERT(CONVERT(%1 USING %3) "
                          "USING utf8mb4) AS BINARY) <> CAST(CONVERT(%1 USING utf8mb4) AS BINARY)",
                          col, table_sql, sql_name(engine, set.charset))));
    }
    for (const std::vector<int64_t>& key : unique_sets(t)) {
        std::vector<std::string> exprs;
        bool changed = false;
        for (int64_t c : key) {
            bool in = std::find(columns.begin(), columns.end(), c) != columns.end();
            changed = changed || in;
            exprs.push_back(in ? converted(c) : sql_name(engine, t.columns[(size_t)c].name));
        }
        if (!changed) continue;
        out.push_back(mariadb_repeats(
            t.name, column_list(t, key),
            base::message("values that repeat under %", set.collation.empty() ? set.charset : set.collation), table_sql,
            exprs));
    }
}

// A unique key's column list as typed, "(v(3), w)", over `table` as a statement names it (`names`
// before that statement): where a column is keyed by a prefix, the values that repeat over the
// prefixes (the model keys the whole column, whose check compares whole values); nothing where no
// column has one.
void typed_prefix_check(std::vector<row_check_t>& out, engine_t engine, const sql_rules_t& rules, const schema_t& saved,
                        const plan_names_t& names, std::string_view table, std::string_view list) {
    const schema_table_t* t = typed_saved_table(saved, names.first(table));
    if (!t || list.size() < 2 || list.front() != '(') return;
    words_t w{list.substr(1, list.size() - 2), rules};
    std::vector<std::string> exprs;
    std::vector<int64_t> columns;
    bool prefixed = false;
    for (std::string_view piece = w.next(); !piece.empty(); piece = w.next()) {
        int64_t c = typed_saved_column(*t, names.first_column(table, piece_name(engine, piece)));
        if (c < 0) return;
        columns.push_back(c);
        std::string col = sql_name(engine, t->columns[(size_t)c].name);
        piece = w.next();
        if (!piece.empty() && piece.front() == '(') {
            prefixed = true;
            exprs.push_back(base::message("LEFT(%, %)", col, base::trim_blanks(piece.substr(1, piece.size() - 2))));
            piece = w.next();
        } else {
            exprs.push_back(col);
        }
        while (!piece.empty() && piece != ",") piece = w.next();  // ASC, DESC
    }
    if (!prefixed) return;
    out.push_back(mariadb_repeats(t->name, column_list(*t, columns), "values whose keyed prefixes repeat",
                                  catalog_table_name(engine, t->name), exprs));
}

// MariaDB, checked before the plan: what its typed statements ask of the rows that the model
// doesn't hold. A column's character set or collation changed (MODIFY or CHANGE naming one, or
// naming none where its table's default differs from its own: unnamed_set; CONVERT TO CHARACTER
// SET over every text column): typed_set_checks. A unique key over a prefix (ADD UNIQUE, ADD
// PRIMARY KEY, CREATE UNIQUE INDEX): typed_prefix_check. A column is read under the name it has
// before the plan, followed back through the plan's renames of it and of its table.
std::vector<row_check_t> typed_text_checks(engine_t engine, const sql_rules_t& rules, const schema_t& saved,
                                           std::span<const std::string> statements, std::span<const table_t> live) {
    std::vector<row_check_t> out;
    plan_names_t names{engine, &rules, {}, {}};
    for (const std::string& statement : statements) {
        words_t w{statement, rules};
        std::vector<std::string_view> head = {w.next(), w.next(), w.next()};
        if (is_word(head[0], "CREATE") && is_word(head[1], "UNIQUE")) {
            std::string_view piece = w.next();
            while (!piece.empty() && !is_word(piece, "ON")) piece = w.next();
            std::string table = piece_name(engine, w.next());
            for (piece = w.next(); piece == "."; piece = w.next()) table = piece_name(engine, w.next());
            typed_prefix_check(out, engine, rules, saved, names, table, piece);
        }
        names.follow(statement);
    }
    table_defaults_t defaults{engine, &rules, live, {}};
    defaults.each_clause(statements, [&](std::string_view table, std::span<const std::string_view> pieces) {
        const schema_table_t* t = typed_saved_table(saved, defaults.names.first(table));
        size_t k = 0, type = 0;
        if (!t || pieces.size() < 2) return;
        if (is_word(pieces[0], "ADD")) {
            bool unique = false;
            for (std::string_view p : pieces) {
                unique = unique || is_word(p, "UNIQUE") || is_word(p, "PRIMARY");
                if (unique && p.front() == '(') {
                    typed_prefix_check(out, engine, rules, saved, defaults.names, table, p);
                    break;
                }
            }
        } else if (is_word(pieces[0], "CONVERT") && is_word(pieces[1], "TO")) {
            typed_set_t set = typed_set(engine, pieces);
            std::vector<int64_t> columns;
            for (size_t c = 0; c < t->columns.size(); c++)
                if (p_text_column(t->columns[c])) columns.push_back((int64_t)c);
            if (!set.charset.empty()) typed_set_checks(out, engine, *t, columns, set);
        } else if (modified_column(pieces, k, type)) {
            int64_t c = typed_saved_column(*t, defaults.names.first_column(table, piece_name(engine, pieces[k])));
            typed_set_t set = typed_set(engine, pieces.subspan(type));
            if (c >= 0 && set.charset.empty())
                set = unnamed_set(engine, defaults, live, table, t->columns[(size_t)c].name, pieces, type);
            if (c < 0 || set.charset.empty() || !p_text_column(t->columns[(size_t)c]) ||
                read_column_type(pieces[type]).family != family_t::TEXT)
                return;
            std::vector<int64_t> columns = {c};
            typed_set_checks(out, engine, *t, columns, set);
        }
    });
    return out;
}

// MariaDB: the checks of the columns `statement` retypes to SERIAL (MODIFY [COLUMN] c SERIAL,
// CHANGE [COLUMN] c d SERIAL); `n` numbers the first check's tables. `held` is the schema the rows
// hold when the check runs: before the plan, where the table and the column are found by their
// names before it (the names the statement types, followed back through the plan's renames by
// `names`, as they stand before the statement); in a replay (`names` null), before the statement,
// under the names it types.
std::vector<row_check_t> typed_serial_checks(engine_t engine, const sql_rules_t& rules, std::string_view statement,
                                             int64_t n, const schema_t& held, const plan_names_t* names,
                                             server_version_t version) {
    std::vector<row_check_t> out;
    words_t named{statement, rules};
    std::string name = altered_table(engine, named);
    words_t w{statement, rules};
    std::string table = typed_table(w);
    if (table.empty()) return out;
    // The column in `held`: its table's index and its own, or -1.
    auto held_column = [&](std::string_view column) -> std::pair<int64_t, int64_t> {
        std::string table_then = names ? names->first(name) : name;
        std::string column_then = names ? names->first_column(name, column) : std::string(column);
        for (size_t t = 0; t < held.tables.size(); t++) {
            if (!p_same_table_name(held.name_case, last_part(held.tables[t].name), table_then)) continue;
            for (size_t c = 0; c < held.tables[t].columns.size(); c++)
                if (p_same_column_name(held.name_case, held.tables[t].columns[c].name, column_then))
                    return {(int64_t)t, (int64_t)c};
        }
        return {-1, -1};
    };
    // Clause by clause, split at the commas between them.
    for (;;) {
        std::vector<std::string_view> pieces;
        std::string_view piece;
        for (piece = w.next(); !piece.empty() && piece != "," && piece != ";"; piece = w.next())
            pieces.push_back(piece);
        bool change = !pieces.empty() && is_word(pieces[0], "CHANGE");
        if (change || (!pieces.empty() && is_word(pieces[0], "MODIFY"))) {
            size_t k = pieces.size() > 1 && is_word(pieces[1], "COLUMN") ? 2 : 1;
            size_t type = k + (change ? 2 : 1);
            if (type < pieces.size() && is_word(pieces[type], "SERIAL")) {
                std::string shown = table, column = piece_name(engine, pieces[k]), table_sql = table, old_type;
                auto [t, c] = held_column(column);
                if (t >= 0) {
                    const schema_table_t& ht = held.tables[(size_t)t];
                    shown = ht.name;
                    table_sql = catalog_table_name(engine, ht.name);
                    column = ht.columns[(size_t)c].name;
                    old_type = written_type(engine, ht.columns[(size_t)c].resolved_type, version).written;
                } else {
                    column = piece_name(engine, pieces[k]);
                }
                out.push_back(mariadb_type_check(engine == engine_t::MYSQL, shown, column, table_sql,
                                                 sql_name(engine, column), old_type, "BIGINT UNSIGNED",
                                                 n + (int64_t)out.size(), "serial"));
                out.back().fault = "values that don't convert to serial unchanged";
            }
        }
        if (piece != ",") return out;
    }
}

// A statement's first word, past its comments as the session reads them (PostgreSQL's nest,
// "#" starts one only on MariaDB and MySQL).
std::string_view first_word(std::string_view statement, const sql_rules_t& rules) {
    words_t w{statement, rules};
    return w.next();
}

bool is_pragma(std::string_view statement, const sql_rules_t& rules) {
    return is_word(first_word(statement, rules), "PRAGMA");
}

bool is_row_statement(std::string_view statement, const sql_rules_t& rules) {
    std::string_view first = first_word(statement, rules);
    return is_word(first, "UPDATE") || is_word(first, "DELETE") || is_word(first, "INSERT") ||
           is_word(first, "REPLACE");
}

// A typed CHECK's query over the rows as they stand before the plan, where the statements
// before it renamed the table's columns or the table: the columns under the names the CHECK
// reads. A column added by the plan isn't there, so a CHECK over one fails its query.
// The table a typed CHECK's query reads, as the engine reads the name typed between its FROM and
// WHERE: its last part; empty where the query is not one of added_check_row_checks'.
std::string check_table(engine_t engine, const sql_rules_t& rules, const row_check_t& check) {
    size_t from = check.sql.find(" FROM "), where = check.sql.find(" WHERE NOT ");
    if (from == std::string::npos || where == std::string::npos || where < from) return {};
    std::string alter = "ALTER TABLE " + check.sql.substr(from + 6, where - from - 6);
    words_t typed{alter, rules};
    return altered_table(engine, typed);
}

void read_under_names_then(engine_t engine, const sql_rules_t& rules, row_check_t& check, const schema_t& saved,
                           const schema_t& now, std::span<const schema_rename_t> renames) {
    std::string name = check_table(engine, rules, check);
    if (name.empty()) return;
    schema_match_t match = match_schemas(saved, now, renames);
    for (size_t t = 0; t < now.tables.size(); t++) {
        if (!p_same_table_name(now.name_case, last_part(now.tables[t].name), name)) continue;
        int64_t s = match.table_in_first[t];
        if (s < 0) return;
        const schema_table_t& st = saved.tables[(size_t)s];
        const schema_table_t& nt = now.tables[t];
        bool same = st.name == nt.name;
        std::string list;
        for (size_t c = 0; c < nt.columns.size(); c++) {
            int64_t j = match.columns_in_first[t][c];
            if (j < 0) {
                same = false;
                continue;
            }
            const std::string& old_name = st.columns[(size_t)j].name;
            same = same && old_name == nt.columns[c].name;
            if (!list.empty()) list += ", ";
            list += base::message("% AS %", sql_name(engine, old_name), sql_name(engine, nt.columns[c].name));
        }
        if (same) return;
        // The refusal names the table as it stands.
        check.table = st.name;
        check.sql = base::message("SELECT COUNT(*), NULL FROM (SELECT %1 FROM %2) AS %3%4", list,
                                  catalog_table_name(engine, st.name), sql_name(engine, name),
                                  check.sql.substr(check.sql.find(" WHERE NOT ")));
        return;
    }
}

// MariaDB tests a new CHECK in strict mode, where a value the condition can't convert (a text
// compared with a number) is an error that stops the ALTER, but only a warning in a SELECT: the
// rows are counted into a variable, and a warning counts as a row refused.
void counting_warnings(row_check_t& check) {
    size_t from = check.sql.find(" FROM ");
    if (from == std::string::npos) return;
    check.setup.push_back("SELECT COUNT(*) INTO @vornel_refused" + check.sql.substr(from));
    check.sql = "SELECT IF(@@warning_count > 0, GREATEST(@vornel_refused, 1), @vornel_refused), NULL";
}

}  // namespace

std::vector<row_check_t> typed_plan_row_checks(engine_t engine, const sql_rules_t& rules, const schema_t& saved,
                                               const schema_t& edited, std::span<const schema_rename_t> renames,
                                               std::span<const std::string> statements, bool replay,
                                               std::span<const table_t> live,
                                               std::span<const std::string> search_schemas,
                                               std::string_view server_version) {
    std::vector<row_check_t> out;
    if (ENGINES[engine].protocol == protocol_t::MSSQL) return out;
    checked_server_t server{p_parse_server_version(server_version).version};
    if (!replay)
        out = row_checks_of(engine, saved, edited, renames, step_t{-1, {}, 0, true, statements, live, &rules}, server);
    // The typed CHECKs, statement by statement; without a replay the model is followed only as
    // far as the last of them.
    std::vector<std::vector<row_check_t>> added(statements.size());
    size_t until = replay ? statements.size() : 0;
    // MariaDB replays a plan only on copies holding the rows (schema_rehearsal.h), where the
    // server tests a typed CHECK itself, in strict mode as the real run: a query over the rows
    // can't say what that test makes of a condition that warns.
    bool server_tests_checks = replay && ENGINES[engine].protocol == protocol_t::MARIADB;
    // A plan of one ALTER is undone whole when its CHECK refuses a row, and the server's own test
    // of the condition is the answer: a query can only guess what it makes of a warning.
    if (ENGINES[engine].protocol == protocol_t::MARIADB && statements.size() == 1) server_tests_checks = true;
    for (size_t i = 0; i < statements.size(); i++) {
        if (server_tests_checks) continue;
        added[i] = added_check_row_checks(engine, rules, std::span(&statements[i], 1));
        if (!added[i].empty() && !replay) until = i + 1;
    }
    // The plan read statement by statement: the schema each one starts from.
    schema_t before = saved;
    std::vector<schema_rename_t> so_far;
    // In a replay, the schema before each statement that types a SERIAL (checked below).
    std::vector<std::pair<size_t, schema_t>> serial_before;
    for (size_t i = 0; i < until; i++) {
        if (replay && ENGINES[engine].protocol == protocol_t::MARIADB &&
            base::ascii_lower_copy(statements[i]).find("serial") != std::string::npos)
            serial_before.emplace_back(i, before);
        for (row_check_t& check : added[i]) {
            if (replay)
                check.statement = (int64_t)i;
            else
                read_under_names_then(engine, rules, check, saved, before, so_far);
        }
        if (replay || i + 1 < until) {
            applied_schema_sql_t applied = apply_schema_sql(
                before, statements[i], engine, live, replay ? std::span<const schema_rename_t>() : std::span(so_far),
                search_schemas, &rules);
            if (replay) {
                step_t step{(int64_t)i, statements[i], (int64_t)out.size(), true, {}, {}, &rules};
                for (row_check_t& check : row_checks_of(engine, before, applied.schema, applied.renames, step, server))
                    out.push_back(std::move(check));
            } else {
                so_far = std::move(applied.renames);
            }
            before = std::move(applied.schema);
        }
        for (row_check_t& check : added[i]) {
            if (ENGINES[engine].protocol == protocol_t::MARIADB) counting_warnings(check);
            out.push_back(std::move(check));
        }
    }
    if (!replay && ENGINES[engine].protocol == protocol_t::MARIADB)
        for (row_check_t& check : typed_text_checks(engine, rules, saved, statements, live))
            out.push_back(std::move(check));
    // A typed SERIAL, which the schema reads as an INT: its own check in place of the schema's
    // check of the column's type.
    if (!replay && ENGINES[engine].protocol == protocol_t::MARIADB)
        for (size_t i = 0; i < statements.size(); i++) serial_before.emplace_back(i, schema_t());
    int64_t numbered = (int64_t)out.size();
    plan_names_t names{engine, &rules, {}, {}};
    for (const auto& [i, held] : serial_before) {
        // Before the plan a statement's table and column are the ones their names had then.
        std::vector<row_check_t> serial = typed_serial_checks(
            engine, rules, statements[i], numbered, replay ? held : saved, replay ? nullptr : &names, server.version);
        if (!replay) names.follow(statements[i]);
        numbered += (int64_t)serial.size();
        for (row_check_t& check : serial) {
            check.statement = replay ? (int64_t)i : -1;
            std::erase_if(out, [&](const row_check_t& c) {
                return c.statement == check.statement && c.fault.starts_with("values that don't convert to ") &&
                       base::p_equal_ignore_case(c.column, check.column) &&
                       base::p_equal_ignore_case(last_part(c.table), last_part(check.table));
            });
            out.push_back(std::move(check));
        }
    }
    return out;
}

// A check's statements in the order they run: its copy, its setup, its query, its removal.
// Check `c` whole: its own statements around its query.
static void append_check(statement_run_t& run, const row_check_t& check, int64_t c, bool guard) {
    for (const std::string& sql : check.copy) run.add(sql, step_role_t::OWN, c);
    for (const std::string& sql : check.setup) run.add(sql, step_role_t::OWN, c);
    run.add(check.sql, step_role_t::CHECK, c).guard = guard;
    for (const std::string& sql : check.after) run.add(sql, step_role_t::OWN, c);
}

namespace {

// An ALTER TABLE that adds a CHECK, a constraint or a column's own: a CHECK word followed by its
// condition.
bool p_adds_check(engine_t engine, const sql_rules_t& rules, std::string_view statement) {
    words_t w{statement, rules};
    if (altered_table(engine, w).empty()) return false;
    for (std::string_view piece = w.next(); !piece.empty(); piece = w.next()) {
        if (!is_word(piece, "CHECK")) continue;
        size_t at = w.at;
        std::string_view condition = w.next();
        w.at = at;
        if (!condition.empty() && condition.front() == '(') return true;
    }
    return false;
}

bool p_uses_sequence(std::string_view text, const sql_rules_t& rules) {
    sql_code_tokens_t t = sql_code_tokens(text, rules);
    auto word = [&](size_t k, std::string_view w) {
        return k < t.texts.size() && t.kinds[k] == sql_token_kind_t::WORD && base::p_equal_ignore_case(t.texts[k], w);
    };
    for (size_t k = 0; k < t.texts.size(); k++) {
        if ((word(k, "NEXTVAL") || word(k, "LASTVAL") || word(k, "SETVAL")) && k + 1 < t.texts.size() &&
            t.texts[k + 1] == "(")
            return true;
        if ((word(k, "NEXT") || word(k, "PREVIOUS")) && word(k + 1, "VALUE") && word(k + 2, "FOR")) return true;
    }
    return false;
}

bool p_adds_rows(std::string_view statement, const sql_rules_t& rules) {
    std::string_view first = first_word(statement, rules);
    return is_word(first, "INSERT") || is_word(first, "REPLACE");
}

// The first table of `live` the statement names (any name counts, a column's too) that `p` holds for.
template <typename P>
const table_t* named_table(const sql_rules_t& rules, std::string_view statement, std::span<const table_t> live,
                           name_case_t name_case, P p) {
    sql_code_tokens_t t = sql_code_tokens(statement, rules);
    for (size_t k = 0; k < t.texts.size(); k++) {
        if (t.kinds[k] != sql_token_kind_t::NAME && t.kinds[k] != sql_token_kind_t::WORD) continue;
        std::string name = unquote_sql_name(t.texts[k], t.kinds[k]);
        for (const table_t& table : live)
            if (p_same_table_name(name_case, unqualified_name(table.name), name) && p(table)) return &table;
    }
    return nullptr;
}

}  // namespace

bool p_moves_sequence(engine_t engine, std::string_view statement, std::span<const table_t> live, name_case_t name_case,
                      const sql_rules_t* session_rules) {
    const sql_rules_t& rules = session_rules ? *session_rules : ENGINES[engine].rules;
    return p_uses_sequence(statement, rules) ||
           p_default_moves_sequence(engine, statement, live, name_case, session_rules);
}

bool p_default_moves_sequence(engine_t engine, std::string_view statement, std::span<const table_t> live,
                              name_case_t name_case, const sql_rules_t* session_rules) {
    const sql_rules_t& rules = session_rules ? *session_rules : ENGINES[engine].rules;
    // A column's default is the catalog's text, spelled as the session reads it.
    return p_adds_rows(statement, rules) && named_table(rules, statement, live, name_case, [&](const table_t& table) {
               return std::any_of(table.columns.begin(), table.columns.end(),
                                  [&](const column_t& c) { return p_uses_sequence(c.extra_definition, rules); });
           });
}

std::string rows_first_unrolled(engine_t engine, std::span<const std::string> plan, std::span<const table_t> live,
                                name_case_t name_case, const sql_rules_t* session_rules) {
    const sql_rules_t& rules = session_rules ? *session_rules : ENGINES[engine].rules;
    for (size_t i = 0; i < plan.size() && is_row_statement(plan[i], rules); i++) {
        // A row added takes the next AUTO_INCREMENT number for good, rolled back or not.
        bool adds_rows = p_adds_rows(plan[i], rules);
        const table_t* table = named_table(rules, plan[i], live, name_case, [&](const table_t& t) {
            return !t.transactional || (adds_rows && std::any_of(t.columns.begin(), t.columns.end(),
                                                                 [](const column_t& c) { return c.auto_increment; }));
        });
        if (table && !table->transactional) return base::message("the engine of % can't roll those back", table->name);
        if (table)
            return base::message("a rollback doesn't give back the AUTO_INCREMENT numbers they take in %", table->name);
        if (p_moves_sequence(engine, plan[i], live, name_case, &rules))
            return "a rollback doesn't move back a sequence they use";
    }
    return {};
}

bool typed_plan_checks_unfollowed(engine_t engine, const schema_t& saved, std::span<const std::string> statements,
                                  std::span<const table_t> live, const sql_rules_t* session_rules) {
    const sql_rules_t& rules = session_rules ? *session_rules : ENGINES[engine].rules;
    if (!rows_first_unrolled(engine, statements, live, saved.name_case, &rules).empty()) return true;
    bool changed_schema = false;
    for (const std::string& statement : statements) {
        if (is_row_statement(statement, rules)) {
            // Rows changed after the schema: the checks before the plan read them as they were.
            if (changed_schema) return true;
            continue;
        }
        // A CHECK the rows break stops its own statement after those before it ran, and the
        // server's test of its condition is the only sure answer (a query over the rows sees a
        // warning where the ALTER's strict mode sees an error): tried on the rows first.
        if (statements.size() > 1 && p_adds_check(engine, rules, statement)) return true;
        changed_schema = true;
    }
    return false;
}

statement_run_t row_check_run(std::span<const row_check_t> checks, std::span<const std::string> plan,
                              const sql_rules_t& rules) {
    statement_run_t run;
    size_t rows_first = 0;
    while (rows_first < plan.size() && is_row_statement(plan[rows_first], rules)) rows_first++;
    if (rows_first > 0) {
        run.add("BEGIN", step_role_t::FRAME);
        // A failed statement leaves the transaction open, and on PostgreSQL refusing all else.
        run.add_ending("ROLLBACK", step_role_t::FRAME);
    }
    if (rows_first > 0) {
        for (size_t i = 0; i < rows_first; i++) run.add(plan[i], step_role_t::PLAN, (int64_t)i);
        for (size_t c = 0; c < checks.size(); c++) {
            if (checks[c].copy.empty())
                append_check(run, checks[c], (int64_t)c, false);
            else
                for (const std::string& sql : checks[c].copy) run.add(sql, step_role_t::OWN, (int64_t)c);
        }
        run.add("ROLLBACK", step_role_t::FRAME);
        for (size_t c = 0; c < checks.size(); c++) {
            const row_check_t& check = checks[c];
            if (check.copy.empty()) continue;
            for (const std::string& sql : check.setup) run.add(sql, step_role_t::OWN, (int64_t)c);
            run.add(check.sql, step_role_t::CHECK, (int64_t)c);
            for (const std::string& sql : check.after) run.add(sql, step_role_t::OWN, (int64_t)c);
        }
    } else {
        for (size_t c = 0; c < checks.size(); c++) append_check(run, checks[c], (int64_t)c, false);
    }
    for (size_t c = 0; c < checks.size(); c++)
        for (const std::string& sql : checks[c].after) run.add_ending(sql, step_role_t::OWN, (int64_t)c);
    return run;
}

bool p_changes_rows_first(std::span<const std::string> plan, const sql_rules_t& rules) {
    return !plan.empty() && is_row_statement(plan.front(), rules);
}

statement_run_t rows_first_checked_plan(std::span<const row_check_t> checks, std::span<const std::string> plan,
                                        const sql_rules_t& rules) {
    statement_run_t run;
    size_t rows_first = 0;
    while (rows_first < plan.size() && is_row_statement(plan[rows_first], rules)) rows_first++;
    run.add("BEGIN", step_role_t::FRAME);
    for (size_t i = 0; i < rows_first; i++) run.add(plan[i], step_role_t::PLAN, (int64_t)i);
    for (size_t c = 0; c < checks.size(); c++) {
        const row_check_t& check = checks[c];
        if (!check.commits) {
            append_check(run, check, (int64_t)c, true);
            continue;
        }
        // Its ALTER would commit the rows' changes: it runs on a session of its own, which reads
        // them uncommitted (a read that takes no lock, so it never waits on this transaction), and
        // whose closing removes what it made.
        run_step_t& step = run.add(check.sql, step_role_t::CHECK, (int64_t)c);
        step.guard = true;
        step.beside = {std::string(READ_UNCOMMITTED_SQL)};
        step.beside.insert(step.beside.end(), check.copy.begin(), check.copy.end());
        step.beside.insert(step.beside.end(), check.setup.begin(), check.setup.end());
    }
    // Explicit rather than left to the next schema statement: a statement the server refuses
    // before it runs commits nothing, and the rows' changes must stand or go with the checks.
    run.add("COMMIT", step_role_t::FRAME);
    for (size_t i = rows_first; i < plan.size(); i++) run.add(plan[i], step_role_t::PLAN, (int64_t)i);
    run.add_ending("ROLLBACK", step_role_t::FRAME);
    for (size_t c = 0; c < checks.size(); c++)
        if (!checks[c].commits)
            for (const std::string& sql : checks[c].after) run.add_ending(sql, step_role_t::OWN, (int64_t)c);
    return run;
}

statement_run_t checked_plan(std::span<const row_check_t> checks, std::span<const std::string> plan,
                             const sql_rules_t& rules) {
    statement_run_t run;
    // SQLite's switch of foreign keys around a remake does nothing inside a transaction: the
    // script run sets it around its transaction, so it stays first and last.
    size_t first = 0, end = plan.size();
    while (first < end && is_pragma(plan[first], rules)) {
        run.add(plan[first], step_role_t::PLAN, (int64_t)first);
        first++;
    }
    while (end > first && is_pragma(plan[end - 1], rules)) end--;
    for (size_t i = first; i <= end; i++) {
        for (size_t c = 0; c < checks.size(); c++) {
            int64_t at = checks[c].statement;
            if (at == (int64_t)i || (i == first && at < (int64_t)first) || (i == end && at > (int64_t)end))
                append_check(run, checks[c], (int64_t)c, true);
        }
        if (i < end) run.add(plan[i], step_role_t::PLAN, (int64_t)i);
    }
    for (size_t i = end; i < plan.size(); i++) run.add(plan[i], step_role_t::PLAN, (int64_t)i);
    // The checks' statements carry no terminator: each statement ends with its own, on a line of
    // its own after a closing line comment.
    for (const run_step_t& step : run.steps) {
        std::string_view s = base::trim_blanks(step.sql);
        if (!run.script.empty()) run.script += "\n\n";
        run.script += s;
        if (!s.empty() && s.back() == ';') continue;
        size_t line = s.rfind('\n');
        std::string_view last = line == std::string_view::npos ? s : s.substr(line + 1);
        run.script += last.find("--") != std::string_view::npos ? "\n;" : ";";
    }
    return run;
}

}  // namespace zevod
