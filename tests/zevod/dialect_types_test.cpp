// Column types per engine: the type tables of every ENGINES row (sizes, lookups that take the
// first match, names compared with lower-case base names, MariaDB against MySQL), the portable
// types and what every engine writes for them, and the text readers and key rules as tables of cases.
#include "zevod/dialect_types.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "base/ascii.h"
#include "zevod/schema_match.h"

using namespace zevod;
using enum engine_t;

namespace dialect_types_test {

constexpr engine_t ALL[] = {MARIADB, MYSQL, POSTGRES, MSSQL, SQLITE};
constexpr server_version_t NO_VERSION = {0, 0, 0};

bool lower(std::string_view text) {
    return base::ascii_lower_copy(text) == text;
}

// A sample of a type choice with the arguments the table form would ask for.
std::string sample(const type_choice_t& choice) {
    switch (choice.arguments) {
        case 1:
            return std::string(choice.name) + "(20)";
        case 2:
            return std::string(choice.name) + "(3)";
        case 3:
            return std::string(choice.name) + "(10,2)";
        case 4:
            return std::string(choice.name) + "('a','bb')";
    }
    return std::string(choice.name);
}

// ---------------------------------------------------------------------------------------------
// The tables
// ---------------------------------------------------------------------------------------------

TEST(TypeTables, SizesPerEngine) {
    struct {
        engine_t engine;
        size_t translations, engine_types, aliases, size_limits, unkeyable, key_bytes, classes, conversions,
            prefix_types, prefix_limits, display_names, fraction_types, choices;
        int64_t max_key_bytes;
    } cases[] = {
        {MARIADB, 3, 9, 18, 2, 0, 0, 8, 0, 12, 4, 3, 0, 34, 0},
        {MYSQL, 3, 7, 19, 2, 13, 24, 8, 0, 12, 4, 3, 0, 32, 3072},
        {POSTGRES, 21, 11, 3, 0, 4, 0, 13, 13, 0, 0, 1, 0, 27, 0},
        {MSSQL, 22, 4, 2, 5, 11, 0, 0, 0, 0, 0, 4, 3, 22, 0},
        {SQLITE, 7, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 0},
    };
    for (auto& c : cases) {
        const engine_info_t& e = ENGINES[c.engine];
        SCOPED_TRACE(e.key);
        EXPECT_EQ(e.type_translations.size(), c.translations);
        EXPECT_EQ(e.engine_types.size(), c.engine_types);
        EXPECT_EQ(e.type_aliases.size(), c.aliases);
        EXPECT_EQ(e.type_size_limits.size(), c.size_limits);
        EXPECT_EQ(e.unkeyable_types.size(), c.unkeyable);
        EXPECT_EQ(e.key_byte_sizes.size(), c.key_bytes);
        EXPECT_EQ(e.key_type_classes.size(), c.classes);
        EXPECT_EQ(e.key_type_conversions.size(), c.conversions);
        EXPECT_EQ(e.prefix_key_types.size(), c.prefix_types);
        EXPECT_EQ(e.prefix_key_limits.size(), c.prefix_limits);
        EXPECT_EQ(e.type_display_names.size(), c.display_names);
        EXPECT_EQ(e.default_fraction_types.size(), c.fraction_types);
        EXPECT_EQ(e.type_choices.size(), c.choices);
        EXPECT_EQ(e.max_key_bytes, c.max_key_bytes);
    }
}

// Lookups take the first row of a name, and base names compare byte for byte with the portable
// (lower-case) form: every name stands once and in lower case.
TEST(TypeTables, NamesAreLowerCaseAndStandOnce) {
    for (engine_t engine : ALL) {
        const engine_info_t& e = ENGINES[engine];
        SCOPED_TRACE(e.key);
        auto check = [&](const char* table, auto&& names) {
            std::set<std::string_view> seen;
            for (std::string_view name : names) {
                EXPECT_TRUE(lower(name)) << table << ": " << name;
                EXPECT_TRUE(seen.insert(name).second) << table << ": " << name << " twice";
            }
        };
        auto names_of = [](auto rows) {
            std::vector<std::string_view> out;
            for (auto& row : rows) out.push_back(row.name);
            return out;
        };
        check("type_translations", names_of(e.type_translations));
        check("engine_types", names_of(e.engine_types));
        check("type_aliases", names_of(e.type_aliases));
        check("type_size_limits", names_of(e.type_size_limits));
        check("unkeyable_types", e.unkeyable_types);
        check("key_byte_sizes", names_of(e.key_byte_sizes));
        check("prefix_key_types", e.prefix_key_types);
        check("prefix_key_limits", names_of(e.prefix_key_limits));
        check("default_fraction_types", e.default_fraction_types);
        check("type_choices", names_of(e.type_choices));
        for (auto& row : e.type_display_names) EXPECT_TRUE(lower(row.written) && lower(row.shown)) << row.written;
        for (auto& row : e.key_type_classes) EXPECT_EQ(base::ascii_upper_copy(row.type), row.type);
        // The engine's own types are portable types; groups of key bytes are never empty.
        for (auto& row : e.engine_types) EXPECT_NE(find_portable_type(row.name), nullptr) << row.name;
        for (auto& row : e.key_byte_sizes) EXPECT_GT(row.units, 0) << row.name;
    }
    std::set<std::string_view> seen;
    for (const portable_type_t& row : PORTABLE_TYPES) {
        EXPECT_TRUE(seen.insert(row.name).second) << row.name;
        EXPECT_FALSE(row.candidates.empty()) << row.name;
    }
    EXPECT_EQ(PORTABLE_TYPES.size(), 19u);
}

TEST(TypeTables, MariadbAndMysqlDifferInTheirOwnTypes) {
    const engine_info_t &a = ENGINES[MARIADB], &b = ENGINES[MYSQL];
    auto same = [](auto x, auto y) { return x.data() == y.data() && x.size() == y.size(); };
    EXPECT_TRUE(same(a.type_translations, b.type_translations));
    EXPECT_TRUE(same(a.type_size_limits, b.type_size_limits));
    EXPECT_TRUE(same(a.key_type_classes, b.key_type_classes));
    EXPECT_TRUE(same(a.prefix_key_types, b.prefix_key_types));
    EXPECT_TRUE(same(a.prefix_key_limits, b.prefix_key_limits));
    EXPECT_TRUE(same(a.type_display_names, b.type_display_names));
    EXPECT_FALSE(same(a.engine_types, b.engine_types));
    EXPECT_FALSE(same(a.type_aliases, b.type_aliases));
    EXPECT_FALSE(same(a.unkeyable_types, b.unkeyable_types));
    EXPECT_FALSE(same(a.key_byte_sizes, b.key_byte_sizes));
    EXPECT_FALSE(same(a.type_choices, b.type_choices));
    EXPECT_NE(a.max_key_bytes, b.max_key_bytes);
    // MySQL's aliases are MariaDB's up to geometrycollection, with its own versions after.
    for (size_t i = 0; i < 17; i++) EXPECT_EQ(a.type_aliases[i].name, b.type_aliases[i].name);
    EXPECT_EQ(a.type_aliases[17].since, (server_version_t{11, 7, 0}));
    EXPECT_EQ(b.type_aliases[18].name, "geomcollection");
}

// Every engine can write every portable type, and the last candidate never needs another.
TEST(TypeTables, EveryEngineWritesEveryPortableType) {
    for (engine_t engine : ALL) {
        for (const portable_type_t& row : PORTABLE_TYPES) {
            std::string_view last = row.candidates.back();
            if (last != "vc(values)") {
                EXPECT_TRUE(p_engine_has_type(engine, last, NO_VERSION)) << ENGINES[engine].key << " " << last;
                EXPECT_EQ(written_type(engine, last, NO_VERSION).substitute, "") << ENGINES[engine].key << " " << last;
            }
            written_type_t w = written_type(engine, row.name, NO_VERSION);
            EXPECT_FALSE(w.written.empty());
            EXPECT_EQ(base::ascii_upper_copy(w.written), w.written) << w.written;
            // A substitute is one of the row's candidates, read as a vc for a value list.
            if (!w.substitute.empty() && !w.substitute.starts_with("vc(")) {
                bool listed = false;
                for (std::string_view c : row.candidates) listed |= c == w.substitute;
                EXPECT_TRUE(listed) << ENGINES[engine].key << " " << row.name << " as " << w.substitute;
            }
        }
    }
}

// The table form offers only what the engine writes as itself from the choice's version on; a
// choice of a type the engine has only from some version is offered from that same version.
TEST(TypeTables, ChoicesAreWrittenAsThemselves) {
    for (engine_t engine : ALL) {
        for (const type_choice_t& choice : ENGINES[engine].type_choices) {
            server_version_t at = choice.since == VERSION_ALWAYS ? NO_VERSION : choice.since;
            EXPECT_EQ(written_type(engine, sample(choice), at).substitute, "")
                << ENGINES[engine].key << " " << choice.name;
            for (const type_since_t& own : ENGINES[engine].engine_types)
                if (own.name == choice.name && own.since != VERSION_ALWAYS) {
                    EXPECT_EQ(own.since, choice.since) << own.name;
                }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Writing types
// ---------------------------------------------------------------------------------------------

TEST(WrittenType, WorkedResults) {
    struct {
        engine_t engine;
        server_version_t version;
        std::string_view type, written, substitute;
    } cases[] = {
        {MARIADB, NO_VERSION, "int(11) unsigned", "INT(11) UNSIGNED", ""},
        {MARIADB, NO_VERSION, "char(300)", "VARCHAR(300)", "vc(300)"},
        {MARIADB, {10, 6, 4}, "uuid", "CHAR(36)", "char(36)"},
        {MARIADB, {10, 11, 2}, "uuid", "UUID", ""},
        {MARIADB, NO_VERSION, "inet4", "VARCHAR(15)", "vc(15)"},
        {MYSQL, NO_VERSION, "jsonb", "JSON", "json"},
        {MYSQL, NO_VERSION, "timestamptz(3)", "TIMESTAMP(3)", ""},
        {POSTGRES, NO_VERSION, "int unsigned", "BIGINT", "BIGINT"},
        {POSTGRES, NO_VERSION, "int(11)", "INT", ""},
        {POSTGRES, NO_VERSION, "decimal(10,2)", "NUMERIC(10,2)", ""},
        {POSTGRES, NO_VERSION, "decimal", "NUMERIC", ""},
        {POSTGRES, NO_VERSION, "enum('a','bb')", "VARCHAR(2)", "vc(2)"},
        {POSTGRES, NO_VERSION, "inet4", "INET", "inet"},
        {POSTGRES, NO_VERSION, "serial", "BIGINT", "bigint"},
        {MSSQL, NO_VERSION, "vc(40)", "NVARCHAR(40)", ""},
        {MSSQL, NO_VERSION, "vc(5000)", "NVARCHAR(MAX)", "text"},
        {MSSQL, NO_VERSION, "set('a','bb')", "NVARCHAR(4)", "vc(4)"},
        {MSSQL, NO_VERSION, "bit(8)", "BIGINT", "bigint"},
        {MSSQL, NO_VERSION, "jsonb", "NVARCHAR(MAX)", "json"},
        {MSSQL, NO_VERSION, "bigint unsigned", "DECIMAL(20,0)", "DECIMAL(20,0)"},
        {SQLITE, NO_VERSION, "int(11) unsigned", "INTEGER", ""},
        {SQLITE, NO_VERSION, "jsonb", "JSONB", ""},
        // Edge cases
        {POSTGRES, NO_VERSION, "enum", "VARCHAR(1)", "vc(1)"},            // no values: a vc of one
        {MARIADB, NO_VERSION, "vc", "VARCHAR(128)", ""},                  // no size
        {MARIADB, NO_VERSION, "vc(abc)", "VARCHAR(128)", ""},             // a size that is no number
        {MARIADB, NO_VERSION, "vc(123456789012)", "VARCHAR(128)", ""},    // nor fits 32 bits
        {MARIADB, NO_VERSION, "enum('a','B c')", "ENUM('a','B c')", ""},  // values keep their case
        {MARIADB, NO_VERSION, "vc(10) character set latin1", "VARCHAR(10) CHARACTER SET LATIN1", ""},
        {MARIADB, NO_VERSION, "char(255)", "CHAR(255)", ""},  // at the limit, not above
        {MARIADB, NO_VERSION, "binary(256)", "VARBINARY(256)", "varbinary(256)"},
        {MARIADB, {10, 4, 0}, "inet6", "VARCHAR(45)", "vc(45)"},
        {MARIADB, {10, 5, 0}, "inet6", "INET6", ""},
        {MARIADB, NO_VERSION, "rowversion", "BINARY(8)", "binary(8)"},
        {MARIADB, NO_VERSION, "money", "DECIMAL(19,4)", "decimal(19,4)"},
        {MARIADB, NO_VERSION, "timetz(6)", "TIME(6)", ""},
        {MARIADB, NO_VERSION, "real", "DOUBLE", ""},
        {MYSQL, NO_VERSION, "point", "POINT", ""},
        {POSTGRES, NO_VERSION, "linestring", "TEXT", "longtext"},  // geometry absent too
        {POSTGRES, NO_VERSION, "tinyint unsigned", "SMALLINT", ""},
        {POSTGRES, NO_VERSION, "bigint unsigned", "NUMERIC(20)", "NUMERIC(20)"},
        {POSTGRES, NO_VERSION, "decimal(10,2) unsigned", "NUMERIC(10,2)", ""},
        {POSTGRES, NO_VERSION, "int(11) unsigned zerofill", "BIGINT", "BIGINT"},
        {POSTGRES, NO_VERSION, "date unsigned", "DATE", ""},
        {POSTGRES, NO_VERSION, "date unsigned collate x", "DATE COLLATE X", ""},
        {POSTGRES, NO_VERSION, "timestamptz(3)", "TIMESTAMPTZ(3)", ""},
        {POSTGRES, NO_VERSION, "text[]", "TEXT[]", ""},
        {POSTGRES, NO_VERSION, "money", "MONEY", ""},
        {MSSQL, NO_VERSION, "vc(4000)", "NVARCHAR(4000)", ""},
        {MSSQL, NO_VERSION, "char(9000)", "NVARCHAR(MAX)", "text"},
        {MSSQL, NO_VERSION, "varbinary(9000)", "VARBINARY(MAX)", "blob"},
        {MSSQL, NO_VERSION, "bit(1)", "BIT(1)", ""},
        {MSSQL, NO_VERSION, "timestamptz(3)", "DATETIMEOFFSET(3)", ""},
        {MSSQL, NO_VERSION, "uuid", "UNIQUEIDENTIFIER", ""},
        {MSSQL, NO_VERSION, "inet6", "NVARCHAR(45)", "vc(45)"},
        {MSSQL, NO_VERSION, "point", "GEOMETRY", "geometry"},
        {MSSQL, NO_VERSION, "enum('it''s','x')", "NVARCHAR(4)", "vc(4)"},
        {SQLITE, NO_VERSION, "vc(40)", "VARCHAR(40)", ""},
        {SQLITE, NO_VERSION, "enum('a')", "VARCHAR(1)", "vc(1)"},
        {SQLITE, NO_VERSION, "whatever(3) 'Keep' this", "WHATEVER(3) 'Keep' THIS", ""},
    };
    for (auto& c : cases) {
        written_type_t w = written_type(c.engine, c.type, c.version);
        EXPECT_EQ(w.written, c.written) << ENGINES[c.engine].key << " " << c.type;
        EXPECT_EQ(w.substitute, c.substitute) << ENGINES[c.engine].key << " " << c.type;
        EXPECT_EQ(sql_type_name(c.engine, c.type, c.version), c.written);
    }
}

// A PostgreSQL type of the user's is written as the server reads the name: a bare word folded and
// quoted where the bare word is its syntax, a quoted one as it needs quotes, with its schema; two
// spellings of one name are written alike, so they compare equal.
TEST(WrittenType, PostgresUserTypeNames) {
    struct {
        std::string_view type, written;
    } cases[] = {
        {"order", "\"order\""},
        {"\"order\"", "\"order\""},
        {"mood", "mood"},
        {"\"mood\"", "mood"},
        {"\"Mood\"", "\"Mood\""},
        {"\"my mood\"", "\"my mood\""},
        {"\"my mood\"[]", "\"my mood\"[]"},
        {"order[]", "\"order\"[]"},
        {"s.order", "s.\"order\""},
        {"s.\"order\"", "s.\"order\""},
        {"\"S 1\".kind", "\"S 1\".kind"},
        {"s.int", "s.\"int\""},
        {"between", "\"between\""},
        {"a.b.c", "A.B.C"},
        {"\"a\"\"b\"", "\"a\"\"b\""},
    };
    for (auto& c : cases) EXPECT_EQ(written_type(POSTGRES, c.type, NO_VERSION).written, c.written) << c.type;
    EXPECT_TRUE(same_column_type(POSTGRES, "s.order", "s.\"order\""));
    EXPECT_FALSE(same_column_type(POSTGRES, "\"Mood\"", "mood"));
}

TEST(WrittenType, StandInMessage) {
    EXPECT_EQ(type_stand_in_unmade(POSTGRES, NO_VERSION, "t", "c", "enum('a','bb')"),
              "PostgreSQL has no enum('a','bb') type: t.c is VARCHAR(2)");
    EXPECT_EQ(type_stand_in_unmade(MARIADB, {10, 6, 4}, "app.users", "id", "uuid"),
              "MariaDB has no uuid type: app.users.id is CHAR(36)");
    EXPECT_EQ(type_stand_in_unmade(MARIADB, {10, 11, 2}, "t", "c", "uuid"), "");
    EXPECT_EQ(type_stand_in_unmade(MSSQL, NO_VERSION, "t", "c", "vc(40)"), "");
}

TEST(WrittenType, EngineHasType) {
    struct {
        engine_t engine;
        server_version_t version;
        std::string_view type;
        bool has;
    } cases[] = {
        {MARIADB, NO_VERSION, "int", true},    // not a portable type
        {MARIADB, NO_VERSION, "uuid", false},  // needs 10.7: no version counts as absent
        {MARIADB, {10, 7, 0}, "uuid", true},   // from its version on
        {MARIADB, {10, 6, 99}, "uuid", false},    {MARIADB, NO_VERSION, "enum('a')", true},  // from every version
        {MSSQL, NO_VERSION, "json", true},                                                   // a translation counts
        {MSSQL, NO_VERSION, "jsonb", false},      {POSTGRES, NO_VERSION, "geometry", false},
        {SQLITE, NO_VERSION, "rowversion", true},
    };
    for (auto& c : cases) EXPECT_EQ(p_engine_has_type(c.engine, c.type, c.version), c.has) << c.type;
}

TEST(WrittenType, DefaultFraction) {
    struct {
        engine_t engine;
        std::string_view type, out;
    } cases[] = {
        {MSSQL, "datetime2(7)", "datetime2"},
        {MSSQL, "TIME(7)", "TIME"},
        {MSSQL, "datetimeoffset(7)", "datetimeoffset"},
        {MSSQL, "datetime2(3)", "datetime2(3)"},
        {MSSQL, "decimal(7)", "decimal(7)"},
        {MSSQL, "(7)", "(7)"},
        {POSTGRES, "time(7)", "time(7)"},
        {MARIADB, "datetime2(7)", "datetime2(7)"},
    };
    for (auto& c : cases) EXPECT_EQ(p_without_default_fraction(c.engine, c.type), c.out) << c.type;
}

// ---------------------------------------------------------------------------------------------
// Reading type texts
// ---------------------------------------------------------------------------------------------

TEST(TypeText, Split) {
    struct {
        std::string_view type, base, arguments, rest;
    } cases[] = {
        {"int(11) unsigned", "int", "(11)", " unsigned"},
        {"int unsigned", "int", "", " unsigned"},
        {"decimal(10,2)", "decimal", "(10,2)", ""},
        {"uuid", "uuid", "", ""},
        {"vc(40", "vc", "(40", ""},                      // no closing parenthesis: to the end
        {"enum('a)b','c')", "enum", "('a)", "b','c')"},  // the first ")" closes, quoted or not
        {"", "", "", ""},
        {"double precision", "double", "", " precision"},
        {"\"my (mood)\"[] x", "\"my (mood)\"[]", "", " x"},  // a quoted name is one word
        {"s.\"a \"\"b\"(3)", "s.\"a \"\"b\"", "(3)", ""},
    };
    for (auto& c : cases) {
        type_parts_t p = split_type_text(c.type);
        EXPECT_EQ(p.base, c.base) << c.type;
        EXPECT_EQ(p.arguments, c.arguments) << c.type;
        EXPECT_EQ(p.rest, c.rest) << c.type;
    }
}

TEST(TypeText, SizesAndScales) {
    struct {
        std::string_view type;
        int64_t size, scale;
    } cases[] = {
        {"decimal(10,2)", 10, 2},
        {"decimal(10)", 10, 0},
        {"vc( 20 )", 20, 0},
        {"vc(99999999999)", -1, 0},
        {"vc(-5)", -5, 0},
        {"vc(+5)", 5, 0},
        {"vc", -1, 0},
        {"vc(abc)", -1, 0},
        {"vc)(", -1, 0},
        {"vc(\t7\r\n)", 7, 0},
        {"decimal(10, 3 )", 10, 3},
        {"decimal(2147483647,1)", 2147483647, 1},
        {"decimal(2147483648,1)", -1, 0},   // a size that doesn't fit: absent
        {"decimal(5,99999999999)", -1, 0},  // any number that doesn't fit spoils all
        {"x(1) y(99999999999)", -1, 0},
        {"enum('99999999999')", -1, 0},  // quoted digits don't count, but are no size
        {"decimal,(5)", 5, 0},           // the comma before "(": no scale
    };
    for (auto& c : cases) {
        EXPECT_EQ(p_type_size(c.type, -1), c.size) << c.type;
        EXPECT_EQ(p_type_scale(c.type), c.scale) << c.type;
    }
}

TEST(TypeText, SizesFit) {
    struct {
        std::string_view type;
        bool escapes, fit;
    } cases[] = {
        {"", true, true},
        {"vc(2147483647)", true, true},
        {"vc(2147483648)", true, false},
        {"vc(00000000001)", true, false},           // eleven digits
        {"vc99999999999", true, true},              // outside parentheses
        {"enum('99999999999')", true, true},        // inside a value
        {"enum('a\\'99999999999')", true, true},    // an escaped quote keeps the value open
        {"enum('a\\'99999999999')", false, false},  // without escapes the quote closes it
        {"enum('a''b', 1(99999999999))", true, false},
        {"x) (99999999999", true, true},  // depth 0 after the stray ")"
    };
    for (auto& c : cases) EXPECT_EQ(p_type_sizes_fit(c.type, c.escapes), c.fit) << c.type;
}

TEST(TypeText, SignWords) {
    struct {
        std::string_view in, out;
    } cases[] = {
        {" UNSIGNED zerofill", ""},
        {" unsigned", ""},
        {" COLLATE utf8mb4_bin", " COLLATE utf8mb4_bin"},  // nothing dropped: unchanged
        {"(10,2) Signed", "(10,2)"},
        {"a  unsigned  b", "a   b"},  // empty pieces stay, each with its blank
        {" unsignedx", " unsignedx"},
        {"", ""},
    };
    for (auto& c : cases) EXPECT_EQ(without_sign_words(c.in), c.out) << "[" << c.in << "]";
}

TEST(TypeText, LongestValue) {
    struct {
        std::string_view type;
        bool is_set;
        int64_t out;
    } cases[] = {
        {"enum('a','it''s')", false, 4},
        {"set('a','bb','ccc')", true, 8},
        {"enum", false, 0},
        {"set('only')", true, 4},
        {"set()", true, 0},
        {"enum('','')", false, 0},
        {"enum('é')", false, 2},
        {"enum('open", false, 4},
    };
    for (auto& c : cases) EXPECT_EQ(p_longest_value(c.type, c.is_set), c.out) << c.type;
    EXPECT_TRUE(p_is_array_type("int[]"));
    EXPECT_FALSE(p_is_array_type("int[3]"));
    EXPECT_FALSE(p_is_array_type("array"));
}

// ---------------------------------------------------------------------------------------------
// Key rules
// ---------------------------------------------------------------------------------------------

TEST(KeyRules, KeyBytes) {
    struct {
        engine_t engine;
        std::string_view type;
        int64_t bytes;
    } cases[] = {
        {MYSQL, "vc(768)", 3072},    {MYSQL, "vc(769)", 3076},      {MYSQL, "vc", 512},
        {MYSQL, "decimal(10,2)", 5}, {MYSQL, "decimal", 5},         {MYSQL, "decimal(65,30)", 30},
        {MYSQL, "datetime(3)", 7},   {MYSQL, "datetime", 5},        {MYSQL, "bit(10)", 2},
        {MYSQL, "bit", 1},           {MYSQL, "uuid", 144},          {MYSQL, "char(300)", 1200},
        {MYSQL, "enum('a','b')", 2}, {MYSQL, "bigint unsigned", 8}, {MYSQL, "vc(-5)", 0},
        {MYSQL, "inet6", 180},       {MYSQL, "geometry", 0},        {MARIADB, "vc(768)", 0},
        {POSTGRES, "int", 0},
    };
    for (auto& c : cases) EXPECT_EQ(p_key_bytes(c.engine, c.type), c.bytes) << ENGINES[c.engine].key << " " << c.type;
}

TEST(KeyRules, Keyable) {
    struct {
        engine_t engine;
        std::string_view type;
        bool strict, keyable;
    } cases[] = {
        {MYSQL, "vc(768)", true, true},
        {MYSQL, "vc(769)", false, false},
        {MYSQL, "text", false, false},
        {MYSQL, "json", false, false},
        {MYSQL, "int", true, true},
        {MARIADB, "text", false, true},
        {MARIADB, "text", true, false},
        {MARIADB, "vc(1000)", false, true},
        {MARIADB, "vc(1000)", true, false},
        {MARIADB, "vc(768)", true, true},
        {MARIADB, "vc", true, true},
        {MARIADB, "char(300)", true, true},
        {MARIADB, "binary(3073)", true, false},
        {MARIADB, "linestring", true, false},
        {MARIADB, "point", true, false},  // keyed by a prefix like the other spatial types: no foreign key takes it
        {MARIADB, "point", false, true},
        {MSSQL, "vc(5000)", false, false},
        {MSSQL, "vc(4000)", false, true},
        {MSSQL, "json", false, false},
        {MSSQL, "xml", false, false},
        {MSSQL, "uuid", true, true},
        {POSTGRES, "json", false, false},
        {POSTGRES, "jsonb", false, true},
        {POSTGRES, "enum('a','b')", true, true},
        {POSTGRES, "xml", false, false},
        {POSTGRES, "linestring", false, true},  // written as TEXT
        {SQLITE, "json", true, true},
    };
    for (auto& c : cases)
        EXPECT_EQ(p_type_keyable(c.engine, c.type, c.strict), c.keyable)
            << ENGINES[c.engine].key << " " << c.type << (c.strict ? " strict" : "");
    // What the rules judged for a few of them.
    EXPECT_EQ(p_keyed_type(MSSQL, "vc(5000)").base, "text");
    EXPECT_EQ(p_keyed_type(POSTGRES, "enum('a','b')").keyed, "vc(values)");
    EXPECT_EQ(p_keyed_type(MARIADB, "uuid").keyed, "char(36)");  // even where a new server has it
    EXPECT_EQ(p_keyed_type(MARIADB, "inet6").keyed, "vc(45)");   // needs 10.5: absent without a version
}

}  // namespace dialect_types_test
