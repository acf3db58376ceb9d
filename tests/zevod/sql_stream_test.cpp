// The splitter's reading machinery: the state record, words, the chunk protocol, places and
// carry-over, and chunk invariance (any chunking gives read_whole's tokens and marks).
#include "zevod/sql_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "../../fuzz/support/sql_stream_chunks.h"
#include "zevod/engine.h"

namespace sql_stream_test {

using namespace zevod;
using mk = sql_mark_kind_t;

const sql_rules_t& rules_of(engine_t e) {
    return ENGINES[e].rules;
}

std::string marks_text(const std::vector<sql_mark_t>& marks) {
    std::string s;
    for (const auto& m : marks) s += (s.empty() ? "" : " ") + stream_check::describe(m);
    return s;
}

std::string whole_marks(std::string_view text, const sql_rules_t& rules) {
    std::vector<sql_mark_t> marks;
    read_whole(text, rules, nullptr, &marks);
    return marks_text(marks);
}

// ---------------------------------------------------------------------------------------------
// State record and words
// ---------------------------------------------------------------------------------------------

static_assert(sizeof(sql_stream_state_t) <= 256);
static_assert(std::is_trivially_copyable_v<sql_stream_state_t>);
static_assert(std::has_unique_object_representations_v<sql_stream_state_t>);

TEST(SqlWords, LookupIgnoresAsciiCaseOnly) {
    EXPECT_EQ(sql_word_of("begin"), sql_word_t::BEGIN);
    EXPECT_EQ(sql_word_of("BeGiN"), sql_word_t::BEGIN);
    EXPECT_EQ(sql_word_of("begins"), sql_word_t::NONE);
    EXPECT_EQ(sql_word_of(std::string(28, 'A')), sql_word_t::NONE);
    EXPECT_EQ(sql_word_of(""), sql_word_t::NONE);
    EXPECT_EQ(sql_word_of("standard_conforming_strings"), sql_word_t::STANDARD_CONFORMING_STRINGS);
    EXPECT_EQ(sql_word_of("null"), sql_word_t::NULL_);
    // Every word finds itself, in either case.
    for (int v = 1; v < SQL_WORD_COUNT; v++) {
        std::string name(sql_word_name((sql_word_t)v));
        EXPECT_EQ(sql_word_of(name), (sql_word_t)v) << name;
        for (char& c : name)
            if (c >= 'A' && c <= 'Z') c = (char)(c + 32);
        EXPECT_EQ(sql_word_of(name), (sql_word_t)v) << name;
    }
}

// ---------------------------------------------------------------------------------------------
// The chunk protocol
// ---------------------------------------------------------------------------------------------

TEST(SqlChunks, EmptyChunkChangesNothing) {
    sql_stream_state_t state{};
    state.blanks = 7;
    sql_stream_state_t before = state;
    std::vector<sql_mark_t> marks;
    sql_chunk_read_t read = read_sql_chunk("", rules_of(engine_t::MYSQL), state, nullptr, &marks);
    EXPECT_EQ(read.consumed, 0);
    EXPECT_EQ(read.examined, 0);
    EXPECT_EQ(std::memcmp(&before, &state, sizeof state), 0);
    EXPECT_TRUE(marks.empty());
}

TEST(SqlChunks, OneCallReadsTheFirstLine) {
    sql_stream_state_t state{};
    std::vector<sql_mark_t> marks;
    sql_chunk_read_t read = read_sql_chunk("SELECT 1;\nSELECT 2", rules_of(engine_t::MYSQL), state, nullptr, &marks);
    EXPECT_EQ(read.consumed, 10);
    EXPECT_EQ(marks_text(marks), "START@0/0 END@8/0+");
}

TEST(SqlChunks, WholeTexts) {
    struct case_t {
        engine_t engine;
        const char* text;
        const char* marks;
    };
    const case_t cases[] = {
        {engine_t::MYSQL, ";;", "START@0/0 END@0/0 START@1/0 END@1/0 END@2/0"},
        {engine_t::MYSQL, "SELECT 1  \n\n", "START@0/0 END@12/4+"},
        {engine_t::MSSQL, "SELECT 1", "START@0/0 END@8/0+ BATCH_END@8/1+"},
        {engine_t::MYSQL, "SELECT 1; SELECT 2", "START@0/0 END@8/0+ START@10/0 END@18/0+"},
    };
    for (const auto& c : cases) EXPECT_EQ(whole_marks(c.text, rules_of(c.engine)), c.marks) << c.text;
}

// ---------------------------------------------------------------------------------------------
// Places: where a long line is cut
// ---------------------------------------------------------------------------------------------

// The chunk ends read_whole makes of `text`.
std::vector<int64_t> cuts_of(std::string_view text, const sql_rules_t& rules) {
    std::vector<int64_t> cuts;
    sql_stream_state_t state{};
    for (int64_t p = 0; p < (int64_t)text.size();) {
        p += read_sql_chunk(text.substr((size_t)p), rules, state, nullptr, nullptr).consumed;
        cuts.push_back(p);
    }
    return cuts;
}

bool utf8_boundary(std::string_view text, int64_t p) {
    return p >= (int64_t)text.size() || ((uint8_t)text[(size_t)p] & 0xC0) != 0x80;
}

std::string long_line(std::mt19937& rng, size_t size) {
    const char* words[] = {"SELECT",      "a", "b_c", ",", "(", ")", "1.5", "+", "'str'", "x", "\xc3\xa9t\xc3\xa9",
                           "\xe2\x82\xac"};
    std::string s = "SELECT ";
    while (s.size() < size) {
        s += words[rng() % (sizeof words / sizeof *words)];
        s += rng() % 4 ? " " : "  ";
    }
    return s;
}

TEST(SqlPlaces, LongLineIsCutOnlyAtPlaces) {
    std::mt19937 rng(3);
    std::string text = long_line(rng, 200 * 1024) + ";";
    const sql_rules_t& rules = rules_of(engine_t::POSTGRES);
    std::vector<int64_t> cuts = cuts_of(text, rules);
    ASSERT_GT(cuts.size(), 10u);
    int64_t from = 0;
    for (size_t i = 0; i + 1 < cuts.size(); i++) {
        int64_t p = cuts[i];
        EXPECT_GE(p - from, 4096) << "cut " << i;
        EXPECT_LE(p - from, 65536 + 256) << "cut " << i;
        EXPECT_TRUE(utf8_boundary(text, p)) << "cut " << i;
        char before = text[(size_t)p - 1];
        bool blank = before == ' ';
        bool punctuation = before == ',' || before == '(' || before == ')' || before == '+';
        EXPECT_TRUE(blank || punctuation) << "cut " << i << " after '" << before << "'";
        from = p;
    }
    EXPECT_EQ(cuts_of(text, rules), cuts) << "the same text gives the same places";

    // Places are content-defined: after an edit near the line's start they come back in step.
    std::string edited = "SELECT 12345, " + text.substr(7);
    std::vector<int64_t> after = cuts_of(edited, rules);
    int64_t shift = (int64_t)edited.size() - (int64_t)text.size();
    size_t same = 0;
    for (int64_t c : after)
        if (std::find(cuts.begin(), cuts.end(), c - shift) != cuts.end()) same++;
    EXPECT_GE(same + 3, after.size());

    // The tokens are those of one unbroken pass.
    std::vector<sql_stream_token_t> tokens;
    read_whole(text, rules, &tokens, nullptr);
    sql_lex_state_t lex{};
    size_t k = 0;
    for (int64_t p = 0; p < (int64_t)text.size();) {
        sql_token_t t = read_sql_token(text, p, rules, lex, -1);
        if (t.kind != sql_token_kind_t::SPACE) {
            ASSERT_LT(k, tokens.size());
            EXPECT_EQ(tokens[k].start, p);
            EXPECT_EQ(tokens[k].count, t.end - p);
            k++;
        }
        p = t.end;
    }
    EXPECT_EQ(k, tokens.size());
}

TEST(SqlPlaces, PeriodicRunIsCutByItsOwnCount) {
    std::string text = "SELECT '" + std::string(100 * 1024, ' ') + "';";
    std::vector<int64_t> cuts = cuts_of(text, rules_of(engine_t::MARIADB));
    ASSERT_GE(cuts.size(), 4u);
    // Inside the run, one cut every window of 32768 bytes, not where the hash would fall.
    for (size_t i = 1; i + 2 < cuts.size(); i++) EXPECT_EQ(cuts[i] - cuts[i - 1], 32768) << "cut " << i;
}

TEST(SqlPlaces, LongWordAndLongStringAreCutInside) {
    const sql_rules_t& rules = rules_of(engine_t::MYSQL);
    for (std::string body : {std::string(150000, 'w'), "'" + std::string(150000, 's') + "'",
                             "/*" + std::string(150000, 'c') + "*/", "`" + std::string(150000, 'n') + "`"}) {
        std::string text = "SELECT " + body + " FROM t;";
        std::vector<int64_t> cuts = cuts_of(text, rules);
        EXPECT_GE(cuts.size(), 3u) << body.substr(0, 3);
        std::vector<sql_stream_token_t> tokens;
        std::vector<sql_mark_t> marks;
        read_whole(text, rules, &tokens, &marks);
        ASSERT_EQ(tokens.size(), 5u) << body.substr(0, 3);  // SELECT, body, FROM, t, ;
        EXPECT_EQ(tokens[1].start, 7);
        EXPECT_EQ(tokens[1].count, (int64_t)body.size());
        EXPECT_EQ(marks_text(marks),
                  "START@0/0 END@" + std::to_string(text.size() - 1) + "/0+ END@" + std::to_string(text.size()) + "/0");
    }
}

// ---------------------------------------------------------------------------------------------
// Seams: a chunk's end meets a token, a pair of bytes or a line
// ---------------------------------------------------------------------------------------------

// Splits `text` in chunks that end at the given positions (the last at the text's end); gives
// what read_whole gives, with absolute offsets, and the carried byte count after each chunk.
struct split_t {
    stream_check::output_t out;
    std::vector<int> carried;   // bytes carried after each call
    std::vector<int64_t> ends;  // where each call's chunk ended
};

split_t split_at(std::string_view text, const sql_rules_t& rules, const std::vector<int64_t>& ends) {
    split_t s;
    sql_stream_state_t state{};
    const int64_t n = (int64_t)text.size();
    for (int64_t p = 0; p < n;) {
        int64_t end = n;
        for (int64_t e : ends)
            if (e > p) {
                end = e;
                break;
            }
        size_t t0 = s.out.tokens.size(), m0 = s.out.marks.size();
        int64_t consumed =
            read_sql_chunk(text.substr((size_t)p, (size_t)(end - p)), rules, state, &s.out.tokens, &s.out.marks)
                .consumed;
        for (size_t i = t0; i < s.out.tokens.size(); i++) s.out.tokens[i].start += p;
        for (size_t i = m0; i < s.out.marks.size(); i++) s.out.marks[i].offset += p;
        s.carried.push_back(state.carry_count);
        s.ends.push_back(end);
        p += consumed;
    }
    size_t t0 = s.out.tokens.size(), m0 = s.out.marks.size();
    read_sql_end(rules, state, &s.out.tokens, &s.out.marks);
    for (size_t i = t0; i < s.out.tokens.size(); i++) s.out.tokens[i].start += n;
    for (size_t i = m0; i < s.out.marks.size(); i++) s.out.marks[i].offset += n;
    return s;
}

std::string kinds_text(const std::vector<sql_stream_token_t>& tokens) {
    static const char* NAMES[] = {"space", "comment", "string", "name", "number", "word", ";", "punct", "delim"};
    std::string s;
    for (const auto& t : stream_check::joined(tokens)) s += (s.empty() ? "" : " ") + std::string(NAMES[(int)t.kind]);
    return s;
}

TEST(SqlSeams, ChunkEndsInsideTokensAndPairs) {
    struct case_t {
        engine_t engine;
        std::string text;
        int64_t cut;        // the first chunk ends here
        int carried;        // bytes carried into the next chunk
        const char* kinds;  // the joined tokens
    };
    std::string comment = "/*" + std::string(10000, 'c') + "*/";
    const case_t cases[] = {
        // A block comment cut right after the "*" of its "*/": ends at the next chunk's first byte.
        {engine_t::MYSQL, "SELECT " + comment + " 1", 7 + 10003, 1, "word comment number"},
        {engine_t::POSTGRES, "SELECT " + comment + " 1", 7 + 10003, 1, "word comment number"},
        // A string cut right after its closing quote: a doubled quote continues it...
        {engine_t::POSTGRES, "SELECT '" + std::string(100, 's') + "''x' 1", 7 + 102, 1, "word string number"},
        // ... any other byte ends it.
        {engine_t::POSTGRES, "SELECT '" + std::string(100, 's') + "' 1", 7 + 102, 1, "word string number"},
        // An escaping backslash at the cut escapes the next chunk's first byte.
        {engine_t::MYSQL, "SELECT '" + std::string(100, 's') + "\\'x' 1", 7 + 102, 1, "word string number"},
        // A word touching the chunk's end is carried whole.
        {engine_t::MYSQL, "SELECT abc", 9, 2, "word word"},
        // A trailing "-" is carried: with "- x" after it, the two begin a line comment.
        {engine_t::MYSQL, "SELECT 1 -- x", 10, 1, "word number comment"},
        {engine_t::MYSQL, "SELECT 1 --x", 10, 1, "word number punct punct word"},
        // "$" and tag letters are carried until the tag's end is known.
        {engine_t::POSTGRES, "SELECT $ab$ body $ab$", 10, 3, "word string"},
        {engine_t::POSTGRES, "SELECT $ab + 1", 10, 3, "word punct word punct number"},
        // A dollar string cut inside its closing tag.
        {engine_t::POSTGRES, "SELECT $ab$" + std::string(100, 'b') + "$ab$ 1", 11 + 100 + 2, 3, "word string number"},
        // A versioned comment's opener whose digits go on.
        {engine_t::MARIADB, "SELECT /*!50000 1 */", 11, 4, "word comment number comment"},
        // A GO line split after "G", after "GO", inside its count and inside its comment.
        {engine_t::MSSQL, "SELECT 1\nGO 12 /* c */\nSELECT 2", 10, 1, "word number word number comment word number"},
        {engine_t::MSSQL, "SELECT 1\nGO 12 /* c */\nSELECT 2", 11, 2, "word number word number comment word number"},
        {engine_t::MSSQL, "SELECT 1\nGO 12 /* c */\nSELECT 2", 13, 0, "word number word number comment word number"},
        {engine_t::MSSQL, "SELECT 1\nGO 12 /* c */\nSELECT 2", 16, 1, "word number word number comment word number"},
        // A DELIMITER line split inside its argument, and a custom delimiter split in two.
        {engine_t::MYSQL, "DELIMITER $$\nSELECT 1$$", 11, 1, "word delim word number delim"},
        {engine_t::MYSQL, "DELIMITER $$\nSELECT 1$$", 22, 1, "word delim word number delim"},
        // A custom delimiter of word bytes touching a word too long to carry: the bytes that may
        // begin the delimiter are carried, and a delimiter right after the cut ends a statement
        // that has content.
        {engine_t::MYSQL, "DELIMITER zz\nSELECT " + std::string(70, 'a') + "zz", 13 + 7 + 71, 1,
         "word delim word word delim"},
        {engine_t::MYSQL, "DELIMITER zz\n" + std::string(70, 'a') + "zz", 13 + 70, 0, "word delim word delim"},
        {engine_t::MYSQL, "DELIMITER z!!\n" + std::string(70, 'a') + "z!!", 14 + 72, 2, "word delim word delim"},
    };
    for (const auto& c : cases) {
        const sql_rules_t& rules = rules_of(c.engine);
        stream_check::output_t whole;
        read_whole(c.text, rules, &whole.tokens, &whole.marks);
        split_t s = split_at(c.text, rules, {c.cut});
        EXPECT_EQ(stream_check::compare(whole, s.out), "") << c.text.substr(0, 40) << " cut " << c.cut;
        EXPECT_EQ(kinds_text(whole.tokens), c.kinds) << c.text.substr(0, 40);
        auto at_cut = std::find(s.ends.rbegin(), s.ends.rend(), c.cut);  // the call that read up to the cut
        ASSERT_NE(at_cut, s.ends.rend()) << c.text.substr(0, 40);
        EXPECT_EQ(s.carried[(size_t)(s.ends.rend() - at_cut - 1)], c.carried)
            << c.text.substr(0, 40) << " cut " << c.cut;
    }
}

// A versioned comment the server skips holds one level of comments (MariaDB skips
// "/*!99999 /* x */ SET NAMES latin1; */" whole), wherever a chunk ends inside it.
TEST(SqlSeams, SkippedVersionedCommentHoldsOneLevelOfComments) {
    sql_rules_t rules = rules_of(engine_t::MARIADB);
    rules.versioned_server = 101106;
    const std::string text = "/*!99999 /* x */ SET NAMES latin1; */ DO 1; /*M!999999 /* /* */ ; */ SELECT 2";
    std::vector<std::string_view> statements = split_sql(text, rules, true);
    ASSERT_EQ(statements.size(), 2u);
    EXPECT_EQ(sql_code_tokens(statements[0], rules).texts, (std::vector<std::string_view>{"DO", "1"}));
    EXPECT_EQ(sql_code_tokens(statements[1], rules).texts, (std::vector<std::string_view>{"SELECT", "2"}));
    // A plain comment and a versioned one the server runs don't nest.
    EXPECT_EQ(sql_code_tokens("/* /* x */ DO 1", rules).texts, (std::vector<std::string_view>{"DO", "1"}));
    EXPECT_EQ(sql_code_tokens("/*!99999 /* /* */ DO 1 */ DO 2", rules).texts,
              (std::vector<std::string_view>{"DO", "2"}));
    stream_check::output_t whole;
    read_whole(text, rules, &whole.tokens, &whole.marks);
    for (int64_t cut = 1; cut < (int64_t)text.size(); cut++)
        EXPECT_EQ(stream_check::compare(whole, split_at(text, rules, {cut}).out), "") << "cut " << cut;
}

TEST(SqlSeams, LastWordIsDeliveredAtTheEnd) {
    const sql_rules_t& rules = rules_of(engine_t::MYSQL);
    for (std::string text : {"SELECT abc", "SELECT abc\n"}) {
        sql_stream_state_t state{};
        std::vector<sql_stream_token_t> in_chunk, at_end;
        int64_t p = 0;
        while (p < (int64_t)text.size())
            p += read_sql_chunk(std::string_view(text).substr((size_t)p), rules, state, &in_chunk, nullptr).consumed;
        read_sql_end(rules, state, &at_end, nullptr);
        bool lf = text.back() == '\n';
        EXPECT_EQ(in_chunk.size(), lf ? 2u : 1u) << text;
        EXPECT_EQ(at_end.size(), lf ? 0u : 1u) << text;
        if (!lf) {
            EXPECT_EQ(at_end[0].start, -3);  // relative to the text's end
            EXPECT_EQ(at_end[0].count, 3);
        }
    }
}

TEST(SqlSeams, GoCountEndsWhereAChunkBegins) {
    // The count's digits end one chunk; the next chunk (its own exact-size allocation, so the
    // sanitizer sees a read before it) begins with the line feed, or nothing follows at all.
    const sql_rules_t& rules = rules_of(engine_t::MSSQL);
    for (std::string text : {"SELECT 1\nGO 2\nSELECT 3", "SELECT 1\nGO 2"}) {
        stream_check::output_t whole, chunked;
        read_whole(text, rules, &whole.tokens, &whole.marks);
        sql_stream_state_t state{};
        const int64_t cut = 13, n = (int64_t)text.size();
        for (int64_t p = 0; p < n;) {
            int64_t end = p < cut ? cut : n;
            std::vector<char> chunk(text.begin() + p, text.begin() + end);
            size_t t0 = chunked.tokens.size(), m0 = chunked.marks.size();
            int64_t consumed = read_sql_chunk(std::string_view(chunk.data(), chunk.size()), rules, state,
                                              &chunked.tokens, &chunked.marks)
                                   .consumed;
            for (size_t i = t0; i < chunked.tokens.size(); i++) chunked.tokens[i].start += p;
            for (size_t i = m0; i < chunked.marks.size(); i++) chunked.marks[i].offset += p;
            p += consumed;
        }
        size_t t0 = chunked.tokens.size(), m0 = chunked.marks.size();
        read_sql_end(rules, state, &chunked.tokens, &chunked.marks);
        for (size_t i = t0; i < chunked.tokens.size(); i++) chunked.tokens[i].start += n;
        for (size_t i = m0; i < chunked.marks.size(); i++) chunked.marks[i].offset += n;
        EXPECT_EQ(stream_check::compare(whole, chunked), "") << text;
        EXPECT_EQ(kinds_text(whole.tokens), n > cut ? "word number word number word number" : "word number word number")
            << text;
    }
}

// ---------------------------------------------------------------------------------------------
// Chunk invariance
// ---------------------------------------------------------------------------------------------

// SQL-ish fragments that hit the splitter's seams: quotes, comments, dollar quotes, versioned
// comments, GO and DELIMITER lines, routine words, variables, multi-byte letters.
const char* const FRAGMENTS[] = {
    "SELECT",
    " ",
    "  ",
    "\n",
    "\r\n",
    "\r",
    "\t",
    ";",
    "1",
    "12.5e3",
    "x",
    "abc_def",
    "'s'",
    "'it''s'",
    "'a\\'b'",
    "\"q\"",
    "`n`",
    "[n]",
    "]",
    "'",
    "\"",
    "`",
    "[",
    "-- c\n",
    "--",
    "-",
    "#",
    "# h\n",
    "/*",
    "*/",
    "/* c */",
    "/*!50000 ",
    "/*M!100500 ",
    "*",
    "/",
    "$$",
    "$a$",
    "$",
    "$1",
    "E'x\\'y'",
    "@",
    "@v",
    "#t",
    "GO",
    "\nGO\n",
    "\nGO 3\n",
    "\nGO -- c\n",
    "\ngo /* x */\n",
    "\nGO 0\n",
    "\nGO 5x\n",
    "DELIMITER $$\n",
    "\nDELIMITER ;\n",
    "\nDELIMITER //\n",
    "//",
    "END$$",
    "CREATE",
    "PROCEDURE",
    "FUNCTION",
    "TRIGGER",
    "p()",
    "BEGIN",
    "END",
    "IF",
    "THEN",
    "ELSE",
    "CASE",
    "WHEN",
    "LOOP",
    "REPEAT",
    "UNTIL",
    "WHILE",
    "DO",
    "FOR",
    "EACH",
    "ROW",
    "NOT",
    "ATOMIC",
    "lbl:",
    "(",
    ")",
    ",",
    "=",
    "HANDLER",
    "DECLARE",
    "TRY",
    "CATCH",
    "TRAN",
    "OR",
    "ALTER",
    "VIEW",
    "AS",
    "SET standard_conforming_strings = off",
    "RESET ALL",
    "ON",
    "DEFINER",
    "RETURNS",
    "int",
    "LANGUAGE",
    "sql",
    "\xc3\xa9",
    "\xe2\x82\xac",
    "\xf0\x9f\x98\x80",
    "DELIMITER",
    ":",
    "'a\nb'",
    "/* a\nb */",
};

std::string random_text(std::mt19937& rng, size_t pieces) {
    std::string s;
    for (size_t i = 0; i < pieces; i++) {
        s += FRAGMENTS[rng() % (sizeof FRAGMENTS / sizeof *FRAGMENTS)];
        if (rng() % 3 == 0) s += ' ';
    }
    return s;
}

sql_rules_t rules_for(std::mt19937& rng) {
    uint32_t pick = rng() % 8;
    if (pick < ENGINE_COUNT) return rules_of((engine_t)pick);
    return stream_check::rules_from_bytes((uint32_t)rng());
}

std::string rules_text(const sql_rules_t& r) {
    std::string s;
    for (bool b : {r.backslash_escapes, r.hash_comments, r.dash_comment_needs_space, r.double_quote_strings,
                   r.backtick_names, r.dollar_quotes, r.escape_strings, r.bracket_names, r.nested_comments,
                   r.versioned_comments, r.cr_ends_line_comments, r.go_batches, r.delimiter_lines, r.routine_bodies,
                   r.string_escape_setting, r.paren_semicolons, r.variable_names, r.compound_statements})
        s += b ? '1' : '0';
    return s + "/" + std::to_string(r.versioned_server);
}

TEST(SqlChunks, AnyChunkingGivesTheWholeTextsOutput) {
    std::mt19937 rng(getenv("SQL_STREAM_SEED") ? atoi(getenv("SQL_STREAM_SEED")) : 20261214);
    int rounds = getenv("SQL_STREAM_ROUNDS") ? atoi(getenv("SQL_STREAM_ROUNDS")) : 3000;
    for (int round = 0; round < rounds; round++) {
        std::string text = random_text(rng, 1 + rng() % 60);
        sql_rules_t rules = rules_for(rng);
        uint32_t most = 1 + rng() % (round % 4 == 0 ? 200 : 16);
        std::string why = stream_check::compare_chunked(
            text, rules, [&] { return 1 + rng() % most; }, (int64_t)(rng() % 8));
        ASSERT_EQ(why, "") << "round " << round << " rules " << rules_text(rules) << " text [" << text << "]";
    }
}

// Long lines are cut at places inside them; any chunking must still agree.
TEST(SqlChunks, LongLinesAgreeUnderAnyChunking) {
    std::mt19937 rng(getenv("SQL_STREAM_SEED") ? atoi(getenv("SQL_STREAM_SEED")) : 7);
    int rounds = getenv("SQL_STREAM_ROUNDS") ? atoi(getenv("SQL_STREAM_ROUNDS")) / 50 : 60;
    for (int round = 0; round < rounds; round++) {
        std::string text;
        size_t size = 6000 + rng() % 150000;
        while (text.size() < size) {
            const char* f = FRAGMENTS[rng() % (sizeof FRAGMENTS / sizeof *FRAGMENTS)];
            if (std::strchr(f, '\n') && rng() % 8 != 0) continue;
            text += f;
            if (rng() % 4 == 0) {  // last argument first: a call's argument order is the compiler's
                const char c = rng() % 2 ? ' ' : 'a';
                text += std::string(rng() % 3 == 0 ? 300 : 3, c);
            }
        }
        sql_rules_t rules = rules_for(rng);
        uint32_t most = round % 3 == 0 ? 70000 : 5000;
        std::string why = stream_check::compare_chunked(
            text, rules, [&] { return 1 + rng() % most; }, (int64_t)(rng() % 8));
        ASSERT_EQ(why.substr(0, 300), "") << "round " << round << " rules " << rules_text(rules);
    }
}

}  // namespace sql_stream_test
