// The SQL lexer under each engine's rules (edge cases as tables, and the property that lexing
// in bounded slices resumes exactly), the text operations, server versions and database files.
#include "zevod/sql_text.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "../../fuzz/support/sql_lex_slices.h"

using namespace zevod;
using enum engine_t;
using K = sql_token_kind_t;

namespace sql_text_test {

struct tok_t {
    K kind;
    std::string text;
    bool operator==(const tok_t&) const = default;
};

std::ostream& operator<<(std::ostream& o, const tok_t& t) {
    return o << "(" << (int)t.kind << " '" << t.text << "')";
}

std::vector<tok_t> lex(std::string_view text, const sql_rules_t& rules, sql_lex_state_t* end_state = nullptr) {
    std::vector<tok_t> out;
    sql_lex_state_t state{};
    for (int64_t p = 0; p < (int64_t)text.size();) {
        sql_token_t t = read_sql_token(text, p, rules, state, -1);
        out.push_back({t.kind, std::string(text.substr(p, t.end - p))});
        p = t.end;
    }
    if (end_state) *end_state = state;
    return out;
}

sql_rules_t session_rules(engine_t engine, int32_t version) {
    sql_rules_t r = ENGINES[engine].rules;
    r.versioned_server = version;
    return r;
}

const sql_rules_t& rules_of(engine_t e) {
    return ENGINES[e].rules;
}

TEST(SqlLexer, TokensPerEngine) {
    const std::string tag40(40, 't');
    struct {
        engine_t engine;
        std::string text;
        std::vector<tok_t> tokens;
    } cases[] = {
        // Dash comments need a blank after them on MariaDB; "#" is a comment there only.
        {MARIADB, "--x", {{K::PUNCTUATION, "-"}, {K::PUNCTUATION, "-"}, {K::WORD, "x"}}},
        {MARIADB, "-- x\n1", {{K::COMMENT, "-- x"}, {K::SPACE, "\n"}, {K::NUMBER, "1"}}},
        {MARIADB, "1--", {{K::NUMBER, "1"}, {K::COMMENT, "--"}}},
        {MARIADB, "--\x7f", {{K::COMMENT, "--\x7f"}}},
        {MARIADB, "#c\nx", {{K::COMMENT, "#c"}, {K::SPACE, "\n"}, {K::WORD, "x"}}},
        {POSTGRES, "--x", {{K::COMMENT, "--x"}}},
        {POSTGRES, "#x", {{K::PUNCTUATION, "#"}, {K::WORD, "x"}}},
        // Quotes: doubled closers, backslashes where the rules say so.
        {SQLITE, "'it''s'", {{K::STRING, "'it''s'"}}},
        {MARIADB, "'a\\'b'", {{K::STRING, "'a\\'b'"}}},
        {POSTGRES, "'a\\'b", {{K::STRING, "'a\\'"}, {K::WORD, "b"}}},
        {POSTGRES, "E'a\\'b' e'x'", {{K::STRING, "E'a\\'b'"}, {K::SPACE, " "}, {K::STRING, "e'x'"}}},
        {MARIADB, "E'x'", {{K::WORD, "E"}, {K::STRING, "'x'"}}},
        {POSTGRES, "Ex'y'", {{K::WORD, "Ex"}, {K::STRING, "'y'"}}},
        {MSSQL, "[a]]b] x", {{K::NAME, "[a]]b]"}, {K::SPACE, " "}, {K::WORD, "x"}}},
        {POSTGRES, "[a]", {{K::PUNCTUATION, "["}, {K::WORD, "a"}, {K::PUNCTUATION, "]"}}},
        {MARIADB, "\"a\\\"b\"", {{K::STRING, "\"a\\\"b\""}}},
        {POSTGRES, "\"a\"\"b\"", {{K::NAME, "\"a\"\"b\""}}},
        {SQLITE, "`a``b`", {{K::NAME, "`a``b`"}}},
        {POSTGRES, "`a`", {{K::PUNCTUATION, "`"}, {K::WORD, "a"}, {K::PUNCTUATION, "`"}}},
        // Dollar quotes.
        {POSTGRES, "$$ body $$", {{K::STRING, "$$ body $$"}}},
        {POSTGRES, "$fn$ a $$ b $fn$;", {{K::STRING, "$fn$ a $$ b $fn$"}, {K::SEMICOLON, ";"}}},
        {POSTGRES, "$1", {{K::PUNCTUATION, "$"}, {K::NUMBER, "1"}}},
        {POSTGRES, "$a b", {{K::PUNCTUATION, "$"}, {K::WORD, "a"}, {K::SPACE, " "}, {K::WORD, "b"}}},
        {POSTGRES,
         "$" + tag40 + "$ x $" + tag40 + "y$ $" + tag40 + "$!",
         {{K::STRING, "$" + tag40 + "$ x $" + tag40 + "y$ $" + tag40 + "$"}, {K::PUNCTUATION, "!"}}},
        {MARIADB, "$$", {{K::PUNCTUATION, "$"}, {K::PUNCTUATION, "$"}}},
        // Numbers and words.
        {MARIADB, "1.5e10 0x1F", {{K::NUMBER, "1.5e10"}, {K::SPACE, " "}, {K::NUMBER, "0x1F"}}},
        {MARIADB, "1e-5", {{K::NUMBER, "1e"}, {K::PUNCTUATION, "-"}, {K::NUMBER, "5"}}},
        {POSTGRES,
         "a$b _x gr\xC3\xB6\xC3\x9F"
         "e",
         {{K::WORD, "a$b"},
          {K::SPACE, " "},
          {K::WORD, "_x"},
          {K::SPACE, " "},
          {K::WORD,
           "gr\xC3\xB6\xC3\x9F"
           "e"}}},
        // Only four bytes are space: form feed, vertical tab and NUL are punctuation.
        {SQLITE,
         std::string("\f\v\0 \t\r\n", 7),
         {{K::PUNCTUATION, "\f"},
          {K::PUNCTUATION, "\v"},
          {K::PUNCTUATION, std::string(1, '\0')},
          {K::SPACE, " \t\r\n"}}},
        // Block comments nest on PostgreSQL and SQL Server only.
        {POSTGRES, "/* a /* b */ c */x", {{K::COMMENT, "/* a /* b */ c */"}, {K::WORD, "x"}}},
        {MSSQL, "/* a /* b */ c */x", {{K::COMMENT, "/* a /* b */ c */"}, {K::WORD, "x"}}},
        {MARIADB, "/* a /* b */ c", {{K::COMMENT, "/* a /* b */"}, {K::SPACE, " "}, {K::WORD, "c"}}},
        // A carriage return ends a line comment on PostgreSQL and SQL Server only.
        {POSTGRES, "--a\rb", {{K::COMMENT, "--a"}, {K::SPACE, "\r"}, {K::WORD, "b"}}},
        {MSSQL, "--a\rb", {{K::COMMENT, "--a"}, {K::SPACE, "\r"}, {K::WORD, "b"}}},
        {MARIADB, "-- a\rb\nc", {{K::COMMENT, "-- a\rb"}, {K::SPACE, "\n"}, {K::WORD, "c"}}},
        // Versioned comments with the version unknown: every body is code.
        {MARIADB,
         "/*!40101 SET x=1; */",
         {{K::COMMENT, "/*!40101"},
          {K::SPACE, " "},
          {K::WORD, "SET"},
          {K::SPACE, " "},
          {K::WORD, "x"},
          {K::PUNCTUATION, "="},
          {K::NUMBER, "1"},
          {K::PUNCTUATION, ";"},
          {K::SPACE, " "},
          {K::COMMENT, "*/"}}},
        {MARIADB,
         "/*!4010 x*/",
         {{K::COMMENT, "/*!"}, {K::NUMBER, "4010"}, {K::SPACE, " "}, {K::WORD, "x"}, {K::COMMENT, "*/"}}},
        {MARIADB, "/*M!1234567*/", {{K::COMMENT, "/*M!123456"}, {K::NUMBER, "7"}, {K::COMMENT, "*/"}}},
        {POSTGRES, "/*!1 x */", {{K::COMMENT, "/*!1 x */"}}},
    };
    for (auto& c : cases)
        EXPECT_EQ(lex(c.text, rules_of(c.engine)), c.tokens) << ENGINES[c.engine].key << ": " << c.text;
}

TEST(SqlLexer, VersionedCommentsFollowTheSession) {
    // Whether the body " x " of each comment is code, per session.
    struct {
        engine_t engine;
        int32_t version;
        std::string opener;
        bool code;
    } cases[] = {
        {MARIADB, 100611, "/*!50717", false},  // MySQL 5.7 and later: not for MariaDB
        {MARIADB, 100611, "/*!50700", false},   {MARIADB, 100611, "/*!50699", true},
        {MARIADB, 100611, "/*!40101", true},    {MARIADB, 100611, "/*M!100500", true},
        {MARIADB, 100611, "/*M!100612", false}, {MARIADB, 100611, "/*!100611", true},
        {MARIADB, 100611, "/*!999999", false},  {MARIADB, 100611, "/*!", true},
        {MYSQL, 80036, "/*M!100500", false},  // MySQL never runs MariaDB's comments
        {MYSQL, 80036, "/*!50717", true},       {MYSQL, 80036, "/*!80037", false},
        {MARIADB, 0, "/*!999999", true},  // version unknown: always code
        {MYSQL, 0, "/*M!100500", true},
    };
    for (auto& c : cases) {
        std::string text = c.opener + " x */";
        auto code = sql_code_tokens(text, session_rules(c.engine, c.version));
        bool has_x = code.texts.size() == 1 && code.texts[0] == "x";
        EXPECT_EQ(has_x, c.code) << ENGINES[c.engine].key << " " << c.version << ": " << text;
        if (!c.code) {
            EXPECT_TRUE(code.texts.empty()) << text;
        }
    }
}

TEST(SqlLexer, OpenConstructsAtTheEnd) {
    struct {
        engine_t engine;
        std::string text;
        sql_lex_open_t open;
    } cases[] = {
        {SQLITE, "'abc", sql_lex_open_t::QUOTED},
        {SQLITE, "'", sql_lex_open_t::QUOTED},
        {SQLITE, "'a'", sql_lex_open_t::NONE},
        {SQLITE, "/* x", sql_lex_open_t::BLOCK_COMMENT},
        {SQLITE, "/*", sql_lex_open_t::BLOCK_COMMENT},
        {SQLITE, "-- x", sql_lex_open_t::NONE},
        {POSTGRES, "$t$ x $u$", sql_lex_open_t::DOLLAR_QUOTED},
        {POSTGRES, "/* /* */", sql_lex_open_t::BLOCK_COMMENT},
        {MARIADB, "'a\\", sql_lex_open_t::QUOTED},
    };
    for (auto& c : cases) {
        sql_lex_state_t state{};
        lex(c.text, rules_of(c.engine), &state);
        EXPECT_EQ(state.open, c.open) << c.text;
    }
    // The first two bytes are `open` and `quote_kind`, as the editor reads them.
    sql_lex_state_t state{};
    lex("\"abc", rules_of(POSTGRES), &state);
    uint8_t bytes[2];
    std::memcpy(bytes, &state, 2);
    EXPECT_EQ(bytes[0], (uint8_t)sql_lex_open_t::QUOTED);
    EXPECT_EQ(bytes[1], (uint8_t)K::NAME);
}

TEST(SqlLexer, BoundsStopLongConstructsOnly) {
    std::string text = "'abcdefgh' wordwordword /* comment */";
    sql_lex_state_t state{};
    sql_token_t t = read_sql_token(text, 0, rules_of(SQLITE), state, 4);
    EXPECT_EQ(t.kind, K::STRING);
    EXPECT_EQ(t.end, 4);
    EXPECT_EQ(state.open, sql_lex_open_t::QUOTED);
    t = read_sql_token(text, 4, rules_of(SQLITE), state, 4);  // a bound at the start still moves on
    EXPECT_EQ(t.end, 5);
    t = read_sql_token(text, 5, rules_of(SQLITE), state, -1);
    EXPECT_EQ(t.end, 10);
    EXPECT_EQ(state.open, sql_lex_open_t::NONE);
    t = read_sql_token(text, 11, rules_of(SQLITE), state, 12);  // words run to their end
    EXPECT_EQ(t.kind, K::WORD);
    EXPECT_EQ(t.end, 23);
    // A bound that falls on the line feed after a line comment closes it there: the resumed
    // scan never makes an empty token.
    std::string line = "-- abc\nx";
    state = {};
    t = read_sql_token(line, 0, rules_of(SQLITE), state, 6);
    EXPECT_EQ(t.end, 6);
    EXPECT_EQ(state.open, sql_lex_open_t::NONE);
}

TEST(SqlLexerDeathTest, StartPastTheEndIsFatal) {
    sql_lex_state_t state{};
    EXPECT_DEATH(read_sql_token("ab", 2, rules_of(SQLITE), state, -1), "past the end");
}

TEST(SqlLexer, SlicedLexingResumesExactly) {
    // Texts built from fragments that open, close and escape every construct, under each
    // engine's rules (with and without a session version) and random mixes of rule flags.
    const std::string long_tag = "$" + std::string(40, 'q') + "$";
    const std::vector<std::string> fragments = {
        "'",        "\"", "`",  "[",  "]",         "$",         "$$",          "$fn$",   long_tag, "--",
        "-- ",      "#",  "/*", "*/", "/*!40101 ", "/*!50717 ", "/*M!100500 ", "/*!",    "\\",     "\n",
        "\r",       " ",  ";",  "E'", "e",         "select",    "x1",          "12.5e3", "\f",     std::string(1, '\0'),
        "\xC3\xA9", "''", "]]", "*",  "/",         "-",         "!",           "M",
    };
    std::mt19937 rng(1214);
    for (int i = 0; i < 3000; i++) {
        std::string text;
        int count = rng() % 60;
        for (int k = 0; k < count; k++) text += fragments[rng() % fragments.size()];
        sql_rules_t rules;
        if (i % 3 == 2) {
            rules = lex_check::rules_from_bytes(rng());
        } else {
            rules = ENGINES[(engine_t)(i % ENGINE_COUNT)].rules;
            if (i % 3 == 1) rules.versioned_server = (i & 8) ? 100611 : 80036;
        }
        int max_slice = 1 + rng() % 24;
        std::string why = lex_check::compare_sliced(text, rules, [&] { return 1 + rng() % max_slice; });
        ASSERT_EQ(why, "") << "text #" << i << ": " << testing::PrintToString(text);
    }
}

TEST(SqlCodeTokens, KeepsOnlyCode) {
    auto code = sql_code_tokens("SELECT /* c */ a, 'b' -- d\n FROM [t];", rules_of(MSSQL));
    std::vector<std::string_view> texts = {"SELECT", "a", ",", "'b'", "FROM", "[t]", ";"};
    std::vector<K> kinds = {K::WORD, K::WORD, K::PUNCTUATION, K::STRING, K::WORD, K::NAME, K::SEMICOLON};
    EXPECT_EQ(code.texts, texts);
    EXPECT_EQ(code.kinds, kinds);
    EXPECT_TRUE(sql_code_tokens("", rules_of(MSSQL)).texts.empty());
}

// ---------------------------------------------------------------------------------------------
// Text operations
// ---------------------------------------------------------------------------------------------

TEST(TextOperations, ComparisonsFoldOnlyAsciiLetters) {
    EXPECT_TRUE(p_equal_ignore_case("SELECT", "select"));
    EXPECT_TRUE(p_equal_ignore_case("SeLeCt", "select"));
    EXPECT_TRUE(p_equal_ignore_case("\xC3\x89", "\xC3\x89"));   // É equals only É
    EXPECT_FALSE(p_equal_ignore_case("\xC3\x89", "\xC3\xA9"));  // not é
    EXPECT_FALSE(p_equal_ignore_case("[", "{"));                // 0x5B and 0x7B are not letters
    EXPECT_TRUE(p_starts_with_ignore_case("abc", ""));
    EXPECT_FALSE(p_starts_with_ignore_case("ab", "abc"));
    std::string_view list[] = {"ON", "1", "TRUE"};
    EXPECT_TRUE(p_one_of_ignore_case("true", list));
    EXPECT_FALSE(p_one_of_ignore_case("tru", list));
    EXPECT_FALSE(p_one_of_ignore_case("x", {}));
}

TEST(TextOperations, Searches) {
    struct {
        std::string_view text, needle;
        int64_t at, first, last;  // p_find_ignore_case from `at`, p_find_last_ignore_case before `at`
    } cases[] = {
        {"xAbab", "ab", 0, 1, -1}, {"xAbab", "ab", 2, 3, 1}, {"xAbab", "ab", 4, -1, 3}, {"xAbab", "ab", -5, 1, -1},
        {"abab", "ab", 4, -1, 2},  {"abab", "ab", 2, 2, 0},  {"abab", "ab", 0, 0, -1},  {"abab", "ab", 99, -1, 2},
        {"ab", "abc", 0, -1, -1},  {"abc", "", 3, 3, 2},     {"abc", "", 4, -1, 3},     {"ab", "AB", 1, -1, 0},
    };
    for (auto& c : cases) {
        EXPECT_EQ(p_find_ignore_case(c.text, c.needle, c.at), c.first) << c.text << " " << c.needle << " " << c.at;
        EXPECT_EQ(p_find_last_ignore_case(c.text, c.needle, c.at), c.last) << c.text << " " << c.needle << " " << c.at;
    }
}

TEST(TextOperations, Casing) {
    EXPECT_EQ(uppercase("select \xC3\xA9 x"), "SELECT \xC3\xA9 X");
    EXPECT_EQ(lowercase_text("SELECT \xC3\x89 X"), "select \xC3\x89 x");
    EXPECT_EQ(lowercase_unquoted("SELECT 'ABC' FROM T", false), "select 'ABC' from t");
    EXPECT_EQ(lowercase_unquoted("'A\\'B' X", true), "'A\\'B' x");
    EXPECT_EQ(lowercase_unquoted("'A\\'B' X", false), "'A\\'b' X");  // the quote after B opens
    // A double-quoted name is spelt as it stands (a type "Mood" is not mood), a ' inside it opens nothing.
    EXPECT_EQ(lowercase_unquoted("'IT''S' X \"Y\"", false), "'IT''S' x \"Y\"");
    EXPECT_EQ(uppercase_unquoted("\"Mo'od\"[] x \"A\"\"B\"", false), "\"Mo'od\"[] X \"A\"\"B\"");
    EXPECT_EQ(uppercase_unquoted("select 'abc' from `t`", true), "SELECT 'abc' FROM `T`");
    EXPECT_EQ(uppercase_unquoted("a 'open", false), "A 'open");
}

TEST(TextOperations, NamesFromTokens) {
    struct {
        std::string_view token;
        K kind;
        std::string name;
    } cases[] = {
        {"[a]]b]", K::NAME, "a]b"}, {"\"a\"\"b\"", K::NAME, "a\"b"}, {"`a``b`", K::NAME, "a`b"},
        {"\"ab\"", K::NAME, "ab"},  {"\"a\"b\"", K::NAME, "a\"b"},   {"\"", K::NAME, "\""},
        {"\"\"", K::NAME, ""},      {"Abc", K::WORD, "Abc"},         {"'a''b'", K::STRING, "'a''b'"},
    };
    for (auto& c : cases) EXPECT_EQ(unquote_sql_name(c.token, c.kind), c.name) << c.token;
    EXPECT_EQ(read_sql_name("Abc", K::WORD, rules_of(POSTGRES)), "abc");
    EXPECT_EQ(read_sql_name("Abc", K::WORD, rules_of(MARIADB)), "Abc");
    EXPECT_EQ(read_sql_name("\"Abc\"", K::NAME, rules_of(POSTGRES)), "Abc");
}

TEST(TextOperations, WordLists) {
    EXPECT_TRUE(is_reserved_word(MARIADB, "select"));
    EXPECT_FALSE(is_reserved_word(MARIADB, "tablesample"));
    EXPECT_TRUE(is_reserved_word(MYSQL, "tablesample"));
    EXPECT_FALSE(is_reserved_word(SQLITE, "selec"));
    EXPECT_TRUE(p_is_sql_keyword("auto_increment"));
    EXPECT_TRUE(p_is_sql_function("group_concat"));
    EXPECT_TRUE(p_is_sql_type("Timestamp"));
    EXPECT_FALSE(p_is_sql_keyword("count"));
    EXPECT_FALSE(p_is_sql_type("VARCHAR2"));
}

// ---------------------------------------------------------------------------------------------
// Server versions and database files
// ---------------------------------------------------------------------------------------------

TEST(ServerVersions, Parsing) {
    struct {
        std::string_view text;
        server_version_t version;
        bool ok;
    } cases[] = {
        {"8.0.36", {8, 0, 36}, true},
        {"PostgreSQL 16.2 on x86_64-pc-linux-gnu", {16, 2, 0}, true},
        {"version 10", {10, 0, 0}, true},
        {"abc", {0, 0, 0}, false},
        {"", {0, 0, 0}, false},
        {"5.5.5-10.11.6-MariaDB-log", {5, 5, 5}, true},
        {"10.11.19-MariaDB-0+deb12u1", {10, 11, 19}, true},
        {"x86 build 15.4", {15, 4, 0}, true},  // the first dotted number wins over the first number
        {"1.2.3.4", {1, 2, 3}, true},
        {"7.", {7, 0, 0}, true},
        {"1234567890123.5", {123456789, 5, 0}, true},  // a component keeps its first nine digits
        {"99999999999", {999999999, 0, 0}, true},
        {"16.", {16, 0, 0}, true},
    };
    for (auto& c : cases) {
        parsed_version_t v = p_parse_server_version(c.text);
        EXPECT_EQ(v.ok, c.ok) << c.text;
        EXPECT_EQ(v.version, c.version) << c.text;
    }
    EXPECT_EQ(p_version_from("v12.345.6789x", 1), (server_version_t{12, 345, 6789}));
    EXPECT_EQ(p_version_from("12.x", 0), (server_version_t{12, 0, 0}));
}

TEST(ServerVersions, EngineOfVersion) {
    EXPECT_EQ(p_engine_of_version(protocol_t::MARIADB, "11.4.2-MariaDB"), MARIADB);
    EXPECT_EQ(p_engine_of_version(protocol_t::MARIADB, "5.5.5-10.11.6-MariaDB-log"), MARIADB);
    EXPECT_EQ(p_engine_of_version(protocol_t::MARIADB, "8.4.0"), MYSQL);
    EXPECT_EQ(p_engine_of_version(protocol_t::MARIADB, "10.6.0-mariadb"), MYSQL);
    EXPECT_EQ(p_engine_of_version(protocol_t::POSTGRES, "MariaDB"), POSTGRES);
    EXPECT_EQ(p_engine_of_version(protocol_t::MSSQL, ""), MSSQL);
    EXPECT_EQ(p_engine_of_version(protocol_t::SQLITE, "3.40.1"), SQLITE);
}

TEST(DatabaseFiles, EngineForFile) {
    namespace fs = std::filesystem;
    char dir_template[] = "/tmp/vornel-engine-files-XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    fs::path dir = dir_template;
    auto write = [&](const char* name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return (dir / name).string();
    };

    // A database made by the SQLite library, under a name with no known extension.
    std::string made = (dir / "made.bin").string();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(made.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t (x)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    struct {
        std::string path;
        engine_t engine;
        bool ok;
    } cases[] = {
        {made, SQLITE, true},
        {write("x.SQLite3", ""), SQLITE, true},                          // empty: by its extension
        {write("notes.db", std::string(1 << 20, 'n')), MARIADB, false},  // 16 bytes that are not the header
        {write("short.db", "SQLite format"), SQLITE, true},              // shorter than 16 bytes
        {write("header.txt", std::string("SQLite format 3\0rest", 20)), SQLITE, true},
        {(dir / "missing.Sqlite").string(), SQLITE, true},
        {(dir / "missing.txt").string(), MARIADB, false},
        {(dir / "noextension").string(), MARIADB, false},
        {"C:/dir.db/file", MARIADB, false},
        {"C:\\dir.db\\file", MARIADB, false},
        {dir.string(), MARIADB, false},  // a folder has no 16 bytes and no extension
    };
    for (auto& c : cases) {
        file_engine_t f = engine_for_file(c.path);
        EXPECT_EQ(f.ok, c.ok) << c.path;
        if (c.ok) {
            EXPECT_EQ(f.engine, c.engine) << c.path;
        }
    }
    fs::remove_all(dir);
}

}  // namespace sql_text_test
