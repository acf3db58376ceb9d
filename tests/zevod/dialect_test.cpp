// Names and literals as SQL, without a server: the quoting and escaping rules as tables of cases,
// and the round trips (name texts, table names, column references, literals read back through
// the lexer) over random byte strings. The servers judge the same literals in
// dialect_server_test.cpp.
#include "zevod/dialect.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "../../fuzz/support/sql_literal_value.h"
#include "base/utf8.h"
#include "zevod/sql_text.h"

using namespace zevod;
using namespace std::string_literals;
using enum engine_t;

namespace dialect_test {

const engine_t ALL[] = {MARIADB, MYSQL, POSTGRES, MSSQL, SQLITE};

// Random byte strings, weighted towards the bytes that quoting and escaping care about.
std::string random_bytes(std::mt19937_64& rng, size_t max_size) {
    static const std::string AWKWARD = "'\"`[]\\\n\r\t\0%_$.xX0nE N"s;
    std::string out(rng() % (max_size + 1), '\0');
    for (char& c : out) c = rng() % 3 ? AWKWARD[rng() % AWKWARD.size()] : (char)rng();
    return out;
}

// ---------------------------------------------------------------------------------------------
// Names as SQL
// ---------------------------------------------------------------------------------------------

TEST(Names, QuoteName) {
    struct {
        engine_t engine;
        std::string name, expected;
    } cases[] = {
        {MSSQL, "a[b]c", "[a[b]]c]"},  // only the closer doubles
        {MARIADB, "a`b", "`a``b`"},
        {MYSQL, "x\"y", "`x\"y`"},
        {POSTGRES, "say \"hi\"", "\"say \"\"hi\"\"\""},
        {SQLITE, "a`b]", "\"a`b]\""},
        {MARIADB, "", "``"},
        {MSSQL, "", "[]"},
        {POSTGRES, "", "\"\""},
        {SQLITE, "nul\0x"s, "\"nul\0x\""s},
    };
    for (auto& c : cases) EXPECT_EQ(quote_name(c.engine, c.name), c.expected) << c.name;
}

TEST(Names, SqlNameIsBareOnlyWhereItReadsBack) {
    for (engine_t e : ALL) {
        // order is reserved everywhere; reserved words match without case
        EXPECT_EQ(sql_name(e, "order"), quote_name(e, "order"));
        EXPECT_EQ(sql_name(e, "Select"), quote_name(e, "Select"));
        EXPECT_EQ(sql_name(e, "_tmp$1"), "_tmp$1");
        EXPECT_EQ(sql_name(e, "1st"), quote_name(e, "1st"));
        EXPECT_EQ(sql_name(e, "$x"), quote_name(e, "$x"));
        EXPECT_EQ(sql_name(e, "größe"), "größe");
        EXPECT_EQ(sql_name(e, "a b"), quote_name(e, "a b"));
        EXPECT_EQ(sql_name(e, ""), quote_name(e, ""));
    }
    EXPECT_EQ(sql_name(POSTGRES, "Users"), "\"Users\"");  // would fold to users
    EXPECT_EQ(sql_name(POSTGRES, "users"), "users");
    EXPECT_EQ(sql_name(POSTGRES, "Größe"), "\"Größe\"");
    EXPECT_EQ(sql_name(MARIADB, "Users"), "Users");
    EXPECT_EQ(sql_name(MSSQL, "Users"), "Users");
}

TEST(Names, TableNamesAsSql) {
    struct {
        engine_t engine;
        std::string text, quoted, catalog;
    } cases[] = {
        {POSTGRES, "users", "\"public\".\"users\"", "public.users"},
        {POSTGRES, "Sales.Users", "\"Sales\".\"Users\"", "\"Sales\".\"Users\""},
        {MSSQL, "orders", "[dbo].[orders]", "dbo.orders"},
        {MSSQL, "sales.\"order\"", "[sales].[order]", "sales.[order]"},
        {MARIADB, "users", "`users`", "users"},
        {SQLITE, "\"a\\tb\"", "\"a\tb\"", "\"a\tb\""},  // escapes are undone, the engine quotes again
        {POSTGRES, "x.y.z", "\"x.y.z\"", "\"x.y.z\""},  // not a table name text: one name
        {MARIADB, "a b", "`a b`", "`a b`"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(quote_table_name(c.engine, c.text), c.quoted) << c.text;
        EXPECT_EQ(catalog_table_name(c.engine, c.text), c.catalog) << c.text;
    }
}

// ---------------------------------------------------------------------------------------------
// Name texts
// ---------------------------------------------------------------------------------------------

TEST(NameTexts, WriteAndRead) {
    struct {
        std::string name, text;
    } cases[] = {
        {"users", "users"},
        {"select", "select"},  // reserved words and case play no part
        {"Größe", "Größe"},
        {"", "\"\""},
        {"a b", "\"a b\""},
        {"\t\"\\\x01", "\"\\t\"\"\\\\\\x01\""},
        {"\n\r\x7f\x1f", "\"\\n\\r\\x7F\\x1F\""},
        {"a.b", "\"a.b\""},
        {"1st", "\"1st\""},
        // Bytes that start no UTF-8 sequence are escaped, valid sequences beside them kept, and a
        // name spelled as such an escape stays another name.
        {"t\xE9", "\"t\\xE9\""},
        {"t\\xE9", "\"t\\\\xE9\""},
        {"\xC3\xA9\xFF\xC3", "\"\xC3\xA9\\xFF\\xC3\""},
        {"0x74e9", "\"0x74e9\""},
    };
    for (auto& c : cases) {
        EXPECT_TRUE(base::utf8_valid(c.text)) << c.text;
        EXPECT_EQ(name_text(c.name), c.text) << c.name;
        name_read_t back = read_name_text(c.text, 0);
        EXPECT_EQ(back.ok, !c.name.empty()) << c.text;
        EXPECT_EQ(back.name, c.name) << c.text;
        EXPECT_EQ(back.end, (int64_t)c.text.size()) << c.text;
    }
}

TEST(NameTexts, ReadingStopsAndFails) {
    struct {
        std::string text;
        int64_t start;
        std::string name;
        int64_t end;
        bool ok;
    } cases[] = {
        {"\"a\\x0a\"", 0, "a\n", 7, true},
        {"\"a\\x0A\"", 0, "a\n", 7, true},
        {"\"a\\q\" rest", 0, "", 5, false},  // unknown escape: end still after the quote
        {"\"a\\\" rest", 0, "", 4, false},   // a single backslash before the closing quote
        {"\"\\x4\"", 0, "", 5, false},       // \x needs two digits
        {"\"\\xZZ\"", 0, "", 6, false},
        {"\"open", 0, "", 5, false},    // never closes
        {"a-b.c", 0, "a-b", 3, false},  // a bare run that is no plain identifier
        {"t(x)", 0, "t", 1, true},
        {"s.t", 2, "t", 3, true},
        {"abc", 3, "", 3, false},              // at the end
        {"\"x\"\"y\".z", 0, "x\"y", 6, true},  // a doubled quote inside
    };
    for (auto& c : cases) {
        name_read_t r = read_name_text(c.text, c.start);
        EXPECT_EQ(r.name, c.name) << c.text;
        EXPECT_EQ(r.end, c.end) << c.text;
        EXPECT_EQ(r.ok, c.ok) << c.text;
    }
}

TEST(NameTexts, TableNamesAndReferences) {
    struct {
        std::string text, schema, table;
        bool ok;
    } splits[] = {
        {"a.b", "a", "b", true},      {"b", "", "b", true},
        {"\"x.y\"", "", "x.y", true}, {"\"s 1\".\"t\\n\"", "s 1", "t\n", true},
        {"a.b.c", "", "", false},     {"a.", "", "", false},
        {"a b", "", "", false},       {"", "", "", false},
        {"\"\".t", "", "", false},    {"\"a\\q\".t", "", "", false},
    };
    for (auto& c : splits) {
        table_name_t s = split_table_name(c.text);
        EXPECT_EQ(s.ok, c.ok) << c.text;
        EXPECT_EQ(s.schema, c.schema) << c.text;
        EXPECT_EQ(s.table, c.table) << c.text;
    }

    EXPECT_EQ(table_name_text("", "t 1"), "\"t 1\"");
    EXPECT_EQ(table_name_text("s", "t"), "s.t");
    EXPECT_EQ(schema_table_name(MSSQL, "dbo", "t"), "t");
    EXPECT_EQ(schema_table_name(MSSQL, "sales", "t"), "sales.t");
    EXPECT_EQ(schema_table_name(POSTGRES, "public", "t"), "t");
    EXPECT_EQ(schema_table_name(POSTGRES, "Public", "t"), "Public.t");
    EXPECT_EQ(schema_table_name(MARIADB, "shop", "t"), "t");
    EXPECT_EQ(schema_table_name(SQLITE, "main", "t"), "t");

    table_name_t d = split_definition_table(MSSQL, "t");
    EXPECT_EQ(d.schema, "dbo");
    EXPECT_EQ(d.table, "t");
    d = split_definition_table(POSTGRES, "a b");
    EXPECT_EQ(d.schema, "public");
    EXPECT_EQ(d.table, "a b");
    d = split_definition_table(MARIADB, "s.t");
    EXPECT_EQ(d.schema, "s");
    EXPECT_EQ(unqualified_name("s.\"t 1\""), "t 1");
    EXPECT_EQ(unqualified_name("x y"), "x y");

    struct {
        std::string text, table_text, column;
        bool ok;
    } references[] = {
        {"\"my tab\".col", "\"my tab\"", "col", true},
        {"s.\"t\".\"c\\tx\"", "s.\"t\"", "c\tx", true},
        {"t.c", "t", "c", true},
        {"c", "", "", false},
        {"a.b.c.d", "", "", false},
        {"t.c x", "", "", false},
    };
    for (auto& c : references) {
        reference_split_t r = split_reference_text(c.text);
        EXPECT_EQ(r.ok, c.ok) << c.text;
        EXPECT_EQ(r.table_text, c.table_text) << c.text;
        EXPECT_EQ(r.column, c.column) << c.text;
    }
    EXPECT_EQ(reference_text("\"my tab\"", "c d"), "\"my tab\".\"c d\"");
}

TEST(NameTexts, RoundTripsOfRandomBytes) {
    std::mt19937_64 rng(8140);
    for (int i = 0; i < 3000; i++) {
        std::string schema = random_bytes(rng, 12), table = random_bytes(rng, 12), column = random_bytes(rng, 12);
        if (!table.empty()) {
            std::string text = name_text(table);
            name_read_t back = read_name_text(text, 0);
            ASSERT_TRUE(back.ok) << text;
            ASSERT_EQ(back.name, table);
            ASSERT_EQ(back.end, (int64_t)text.size());

            std::string table_text = table_name_text(schema, table);
            table_name_t split = split_table_name(table_text);
            ASSERT_TRUE(split.ok) << table_text;
            ASSERT_EQ(split.schema, schema);
            ASSERT_EQ(split.table, table);
            ASSERT_EQ(unqualified_name(table_text), table);
            if (!column.empty()) {
                reference_split_t r = split_reference_text(reference_text(table_text, column));
                ASSERT_TRUE(r.ok);
                ASSERT_EQ(r.table_text, table_text);
                ASSERT_EQ(r.column, column);
            }
        }
        // Whatever is read, reading never runs past the text and never answers ok with no name.
        std::string junk = random_bytes(rng, 16);
        name_read_t r = read_name_text(junk, 0);
        ASSERT_LE(r.end, (int64_t)junk.size());
        if (r.ok) {
            ASSERT_FALSE(r.name.empty());
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Searching, clipping and limits
// ---------------------------------------------------------------------------------------------

TEST(NameTexts, FindUnquoted) {
    struct {
        std::string text, needle;
        bool ignore_case;
        int64_t expected;
    } cases[] = {
        {"\"a.b\".c", ".", false, 5},                                     // the dot inside the quotes is not found
        {"\"a.b\"", ".", false, -1},    {"\"a\"\"x\" x", "x", false, 7},  // a doubled quote does not close
        {"\"open x", "x", false, -1},                                     // the quoted part never closes
        {"t.\"c\"", "\"c\"", false, 2},  // a needle that begins with a quote is looked for as is
        {"Abc", "bC", true, 1},         {"Abc", "bC", false, -1},        {"ab", "abc", false, -1},
    };
    for (auto& c : cases) EXPECT_EQ(p_find_unquoted(c.text, c.needle, c.ignore_case), c.expected) << c.text;
}

TEST(NameTexts, ClipsAndLimits) {
    const std::string euro = "\xE2\x82\xAC";  // three bytes, one character
    struct {
        std::string text;
        int64_t bytes;
        std::string expected;
    } clips[] = {
        {"a" + euro + "b", 2, "a"},  // the cut would split the euro sign: step back to its start
        {"a" + euro + "b", 4, "a" + euro}, {"abc", 0, ""}, {"abc", -3, ""}, {"abc", 3, "abc"}, {"abc", 99, "abc"},
    };
    for (auto& c : clips) EXPECT_EQ(p_clip_utf8(c.text, c.bytes), c.expected) << c.bytes;

    name_limit_t chars{64, true}, bytes{63, false};
    EXPECT_EQ(name_length(euro + "ab", chars), 3);
    EXPECT_EQ(name_length(euro + "ab", bytes), 5);
    EXPECT_EQ(p_clip_name(euro + euro + "x", 2, chars), euro + euro);
    EXPECT_EQ(p_clip_name(euro + euro + "x", 0, chars), "");
    EXPECT_EQ(p_clip_name(euro + euro + "x", 5, bytes), euro);

    // MariaDB: 64 characters; a 70-character name with _2 keeps 62 characters.
    std::string seventy;
    for (int i = 0; i < 70; i++) seventy += euro;
    std::string limited = limited_name(seventy, "_2", engine_name_limit(MARIADB));
    EXPECT_EQ(name_length(limited, engine_name_limit(MARIADB)), 64);
    EXPECT_EQ(limited, seventy.substr(0, 62 * 3) + "_2");
    // PostgreSQL: 63 bytes, never a cut sequence.
    limited = limited_name(seventy, "_2", engine_name_limit(POSTGRES));
    EXPECT_EQ(limited, seventy.substr(0, 20 * 3) + "_2");
    EXPECT_EQ(limited_name("short", "_2", engine_name_limit(POSTGRES)), "short_2");
    EXPECT_EQ(limited_name("name", "_suffix", name_limit_t{5, true}), "_suffix");  // the suffix alone
}

// ---------------------------------------------------------------------------------------------
// Literals
// ---------------------------------------------------------------------------------------------

TEST(Literals, ByEngineAndKind) {
    using enum value_kind_t;
    struct {
        value_kind_t kind;
        std::string text;
        std::string mariadb, postgres, mssql, sqlite;
    } cases[] = {
        {TEXT, "O'Brien", "'O''Brien'", "'O''Brien'", "N'O''Brien'", "'O''Brien'"},
        {TEXT, "C:\\tmp", "_utf8mb4 X'433a5c746d70'", "E'C:\\\\tmp'", "N'C:\\tmp'", "CAST(X'433a5c746d70' AS TEXT)"},
        {TEXT, "", "''", "''", "N''", "''"},
        {TEXT, "a\0b"s, "_utf8mb4 X'610062'", "'a\0b'"s, "N'a\0b'"s, "CAST(X'610062' AS TEXT)"},
        {TEXT, "Grüße\n", "'Grüße\n'", "'Grüße\n'", "N'Grüße\n'", "'Grüße\n'"},
        {NUMBER, "42", "42", "42", "42", "42"},
        {NUMBER, "-1.5e3", "-1.5e3", "-1.5e3", "-1.5e3", "-1.5e3"},
        {NUMBER, "-0", "'-0'", "'-0'", "N'-0'", "'-0'"},  // bare, the sign of a float zero is lost
        {NUMBER, "-0.00e5", "'-0.00e5'", "'-0.00e5'", "N'-0.00e5'", "'-0.00e5'"},
        {NUMBER, "-0.01", "-0.01", "-0.01", "-0.01", "-0.01"},
        {NUMBER, "0", "0", "0", "0", "0"},
        {NUMBER, "12abc", "'12abc'", "'12abc'", "N'12abc'", "'12abc'"},
        {NUMBER, "", "''", "''", "N''", "''"},
        {NUMBER, "1; DROP TABLE t", "'1; DROP TABLE t'", "'1; DROP TABLE t'", "N'1; DROP TABLE t'",
         "'1; DROP TABLE t'"},
        {BINARY, "0x0a", "X'0a'", "'0x0a'", "0x0a", "X'0a'"},
        {BINARY, "0xABC", "'0xABC'", "'0xABC'", "N'0xABC'", "'0xABC'"},
        {BINARY, "0xZZ", "'0xZZ'", "'0xZZ'", "N'0xZZ'", "'0xZZ'"},
        {BINARY, "0x", "X''", "'0x'", "0x", "X''"},
        {DATETIME, "2024-05-01", "'2024-05-01'", "'2024-05-01'", "N'20240501'", "'2024-05-01'"},
        {DATETIME, "2024-05-01T08:30", "'2024-05-01T08:30'", "'2024-05-01T08:30'", "N'2024-05-01T08:30:00'",
         "'2024-05-01T08:30'"},
        {DATETIME, "2024-05-01 08:30:00+02:00", "'2024-05-01 08:30:00+02:00'", "'2024-05-01 08:30:00+02:00'",
         "N'2024-05-01 08:30:00+02:00'", "'2024-05-01 08:30:00+02:00'"},
    };
    for (auto& c : cases) {
        const std::string* expected[] = {&c.mariadb, &c.mariadb, &c.postgres, &c.mssql, &c.sqlite};
        for (engine_t e : ALL) {
            std::string out = "x = ";
            append_sql_literal(out, e, c.text, c.kind);
            EXPECT_EQ(out, "x = " + *expected[(int)e]) << ENGINES[e].display_name << " " << c.text;
        }
    }
    EXPECT_EQ(quote_string(POSTGRES, "it's \\"), "E'it''s \\\\'");
}

// SQL Server drops a backslash that directly precedes a line break inside a string constant,
// together with the line break: such a backslash ends a piece of the literal, and the pieces are
// joined. Long values join as nvarchar(max), which the server does not cut at 4000 characters.
TEST(Literals, SqlServerBackslashBeforeALineBreak) {
    struct {
        std::string text, expected;
    } cases[] = {
        {"a\\\nb", "N'a\\' + N'\nb'"},
        {"a\\\r\nb", "N'a\\' + N'\r\nb'"},
        {"a\\\rb", "N'a\\' + N'\rb'"},
        {"\\\n\\\n", "N'\\' + N'\n\\' + N'\n'"},
        {"it's\\\n", "N'it''s\\' + N'\n'"},
        {"a\\\\b\n", "N'a\\\\b\n'"},  // no backslash right before the line break: one piece
        {"a\\", "N'a\\'"},
    };
    for (auto& c : cases) EXPECT_EQ(quote_string(MSSQL, c.text), c.expected);

    std::string long_text = std::string(3000, 'a') + "\\\n" + std::string(3000, 'b');
    EXPECT_EQ(quote_string(MSSQL, long_text),
              "CAST(N'" + std::string(3000, 'a') + "\\' AS NVARCHAR(MAX)) + N'\n" + std::string(3000, 'b') + "'");
}

TEST(Literals, NumberHexAndDateTexts) {
    for (std::string text : {"12", "-3.5", ".5", "1e9", " 7", "+1", "5.", "1E-3"})
        EXPECT_TRUE(is_number_text(text)) << text;
    for (std::string text : {"", "0x1F", "1,5", "7 ", "inf", "nan", "1e", "-", ".", "1e+", "e5", "--1"})
        EXPECT_FALSE(is_number_text(text)) << text;

    for (std::string text : {"0x", "0X", "0x1f", "0xAbCd"}) EXPECT_TRUE(p_hex_literal(text)) << text;
    for (std::string text : {"", "0", "0x1", "0xg0", "1x00", "x00"}) EXPECT_FALSE(p_hex_literal(text)) << text;

    struct {
        std::string text, expected;
    } dates[] = {
        {"2024-05-01", "20240501"},
        {"2024-05-01 10:20", "2024-05-01T10:20:00"},
        {"2024-05-01 10:20:30.125", "2024-05-01T10:20:30.125"},
        {"2024-05-01T10:20:30", "2024-05-01T10:20:30"},
        {"2024-05-01 10:20:30Z", "2024-05-01 10:20:30Z"},
        {"2024-05-01 10:2", "2024-05-01 10:2"},
        {"2024-05-01x10:20", "2024-05-01x10:20"},
        {"2024-5-01", "2024-5-01"},
        {"01/05/2024", "01/05/2024"},
        {"", ""},
    };
    for (auto& c : dates) EXPECT_EQ(iso_datetime(c.text), c.expected) << c.text;
}

TEST(Literals, StringBytesUnderEachEnginesRules) {
    sql_rules_t mariadb = ENGINES[MARIADB].rules, no_backslash = mariadb;
    no_backslash.backslash_escapes = false;
    sql_rules_t postgres = ENGINES[POSTGRES].rules, postgres_escapes = postgres;
    postgres_escapes.backslash_escapes = true;
    struct {
        const sql_rules_t* rules;
        std::string token, bytes;
        bool ok;
    } cases[] = {
        {&mariadb, "'\\'\\\\\\n\\%'", "'\\\n\\%", true},
        {&mariadb, "'\\0\\Z\\b\\r\\t\\_\\q'", "\0\x1a\b\r\t\\_q"s, true},
        {&mariadb, "\"a\"\"b\"", "a\"b", true},
        {&no_backslash, "'a\\nb\\'", "a\\nb\\", true},
        {&mariadb, "'it''s'", "it's", true},
        {&postgres, "'a\\101'", "a\\101", true},
        {&postgres, "E'\\101\\x41\\x4g\\xg\\b\\f\\n\\r\\t\\q\\''", "AA\x04gxg\b\f\n\r\tq'", true},
        {&postgres, "e'\\777'", "\xff", true},
        {&postgres_escapes, "'\\101'", "A", true},
        {&postgres, "E'\\u0041'", "", false},
        {&postgres, "E'\\U00000041'", "", false},
        {&postgres, "$$ body $$", " body ", true},
        {&postgres, "$fn$a$$b$fn$", "a$$b", true},
        {&postgres, "$fn$", "", false},
        {&postgres, "$x", "", false},
        {&postgres, "'open", "", false},
        {&postgres, "abc", "", false},
        {&postgres, "'", "", false},
    };
    for (auto& c : cases) {
        string_bytes_t r = sql_string_bytes(c.token, *c.rules);
        EXPECT_EQ(r.ok, c.ok) << c.token;
        EXPECT_EQ(r.bytes, c.bytes) << c.token;
    }
}

// Every literal, lexed and read back under the rules of each engine and escape mode, stands for
// exactly the value it was written from.
TEST(Literals, ReadBackThroughTheLexer) {
    struct variant_t {
        engine_t engine;
        bool flip_backslashes;  // NO_BACKSLASH_ESCAPES, or standard_conforming_strings off
    } variants[] = {{MARIADB, false},  {MARIADB, true},  {MYSQL, false}, {MYSQL, true},
                    {POSTGRES, false}, {POSTGRES, true}, {MSSQL, false}, {SQLITE, false}};
    std::mt19937_64 rng(8141);
    for (int i = 0; i < 2000; i++) {
        std::string value = random_bytes(rng, i % 10 ? 24 : 5000);
        for (auto& v : variants) {
            sql_rules_t rules = ENGINES[v.engine].rules;
            if (v.flip_backslashes) rules.backslash_escapes = !rules.backslash_escapes;
            std::string literal = quote_string(v.engine, value);
            literal_check::value_t back = literal_check::literal_value(literal, rules);
            ASSERT_TRUE(back.ok) << ENGINES[v.engine].display_name << ": " << literal;
            ASSERT_EQ(back.bytes, value) << ENGINES[v.engine].display_name << ": " << literal;
        }
    }
}

}  // namespace dialect_test
