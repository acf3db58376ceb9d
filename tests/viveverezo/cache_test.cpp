// The lexing cache: random operation sequences (edits, windows at every budget, held tokens,
// marks, the end state) checked against direct scans under three kinds of scanner and the SQL
// splitter's five rule sets; budgets; the eviction, checkpoint and mark scenarios; misuse.
#include "viveverezo/cache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "../../fuzz/support/lighter_check.h"
#include "support/fatal_sentence.h"
#include "zevod/engine.h"

namespace cache_test {

using namespace viveverezo;
using lighter_check::kind_t;
using lighter_check::model_t;

using test_support::literal;

struct rng_t {
    std::mt19937_64 engine;
    explicit rng_t(uint64_t seed) : engine(seed) {}
    uint64_t operator()() { return engine(); }
};

// One random case: a text, a cache with random spacing of checkpoints and room for ranges, a
// run of random operations, then the final comparison. Returns why it failed, or "".
std::string run_case(kind_t kind, lighter_check::sql_scan_data_t* sql, uint64_t seed, size_t bytes, int steps) {
    rng_t next(seed);
    model_t m;
    m.scanner = kind == kind_t::LINES         ? lighter_check::lines_scanner()
                : kind == kind_t::CONTENT_CUT ? lighter_check::content_cut_scanner()
                                              : lighter_check::sql_scanner(*sql);
    m.sql = sql;
    static const int64_t SPACINGS[] = {16, 64, 512, 16384};
    static const int64_t RANGES[] = {1, 2, 3, 64};
    m.cache.checkpoint_bytes = SPACINGS[next() % 4];
    m.cache.ranges_most = RANGES[next() % 4];
    m.text = lighter_check::make_text(kind, next, bytes);
    for (int i = 0; i < steps && m.failure.empty(); i++) m.step(kind, next);
    std::string why = m.failure.empty() ? m.check_final() : m.failure;
    return why.empty() ? why : why + " [seed " + std::to_string(seed) + "]";
}

// Mostly small texts, where every answer is checked; one in 40 is tens of kilobytes.
void run_cases(kind_t kind, lighter_check::sql_scan_data_t* sql, uint64_t first_seed, int cases) {
    for (int i = 0; i < cases; i++) {
        uint64_t seed = first_seed + (uint64_t)i;
        rng_t sizes(seed * 7919);
        size_t bytes = sizes() % 40 == 0 ? 20000 + sizes() % 60000 : sizes() % 3000;
        std::string why = run_case(kind, sql, seed, bytes, 4 + (int)(sizes() % 16));
        ASSERT_EQ(why, "");
    }
}

// ---------------------------------------------------------------------------------------------
// Equivalence with a direct scan
// ---------------------------------------------------------------------------------------------

TEST(LighterCacheEquivalence, LinesScanner) {
    run_cases(kind_t::LINES, nullptr, 1000, 3000);
}

TEST(LighterCacheEquivalence, ContentCutScanner) {
    run_cases(kind_t::CONTENT_CUT, nullptr, 50000, 3000);
}

TEST(LighterCacheEquivalence, SqlScannerUnderEveryEngine) {
    for (int e = 0; e < zevod::ENGINE_COUNT; e++) {
        SCOPED_TRACE(e);
        lighter_check::sql_scan_data_t data{zevod::ENGINES[(zevod::engine_t)e].rules, {}, {}};
        run_cases(kind_t::SQL, &data, 90000 + 1000 * (uint64_t)e, 600);
    }
}

// Large texts: 2 MB of SQL or toy text, and SQL made of 1-3 MB single lines.
TEST(LighterCacheEquivalence, LargeTexts) {
    struct big_t {
        kind_t kind;
        int engine;
        size_t bytes;
        bool one_line;
    };
    const big_t cases[] = {
        {kind_t::LINES, 0, 2u << 20, false},     {kind_t::CONTENT_CUT, 0, 1u << 20, false},
        {kind_t::SQL, 0, 2u << 20, false},       {kind_t::SQL, 3, 1u << 20, false},
        {kind_t::SQL, 2, (1u << 20) + 77, true}, {kind_t::SQL, 1, 3u << 20, true},
    };
    uint64_t seed = 7;
    for (const big_t& c : cases) {
        lighter_check::sql_scan_data_t data{zevod::ENGINES[(zevod::engine_t)c.engine].rules, {}, {}};
        rng_t next(seed++);
        model_t m;
        m.scanner = c.kind == kind_t::LINES         ? lighter_check::lines_scanner()
                    : c.kind == kind_t::CONTENT_CUT ? lighter_check::content_cut_scanner()
                                                    : lighter_check::sql_scanner(data);
        m.sql = c.kind == kind_t::SQL ? &data : nullptr;
        m.text = c.one_line ? "SELECT 1;\n" + lighter_check::long_sql_line(c.bytes) + "\nSELECT 2;\n"
                            : lighter_check::make_text(c.kind, next, c.bytes);
        // Windows at the frame budget, edits, and a serve of the end.
        m.tokens((int64_t)m.text.size() / 2, (int64_t)m.text.size() / 2 + 4000, 512 * 1024);
        for (int i = 0; i < 8 && m.failure.empty(); i++) m.step(c.kind, next);
        if (c.one_line) {
            // Edits inside the bytes the splitter looked at past a chunk's end.
            int edits = 0;
            for (int i = 0; i < 6; i++) {
                int64_t at = (int64_t)(next() % m.text.size());
                m.tokens(at, at + 30000, 0);
                int64_t inside = m.examined_point(next);
                if (inside < 0 || inside >= (int64_t)m.text.size()) continue;
                m.edit(inside, 1, next() % 2 ? "x" : "'");
                m.tokens(at, at + 30000, 4096);
                edits++;
            }
            EXPECT_GT(edits, 0);
        }
        m.tokens((int64_t)m.text.size() - 3000, (int64_t)m.text.size(), 0);
        EXPECT_EQ(m.check_final(), "") << "case " << (int)c.kind << " engine " << c.engine;
    }
}

// ---------------------------------------------------------------------------------------------
// Budgets
// ---------------------------------------------------------------------------------------------

// After a one-byte edit in a fully lexed window of 10 MB, serving it again scans about the
// chunk that holds the edit and the one after it. The byte changed is a letter inside a string
// (SQL) or a word (lines), so the state after it comes back in step.
TEST(LighterCacheBudget, KeystrokeInALexedWindowScansAboutTwoChunks) {
    lighter_check::sql_scan_data_t data{zevod::ENGINES[zevod::engine_t::MARIADB].rules, {}, {}};
    for (kind_t kind : {kind_t::SQL, kind_t::LINES}) {
        const lighter_scanner_t scanner =
            kind == kind_t::SQL ? lighter_check::sql_scanner(data) : lighter_check::lines_scanner();
        rng_t next(42);
        std::string text = lighter_check::make_text(kind, next, 10u << 20);
        const int64_t n = (int64_t)text.size();
        auto letter_near = [&](int64_t at) {
            if (kind == kind_t::SQL) return (int64_t)text.find("'it''s'", (size_t)at) + 1;
            while (!(std::strchr("abcxy", text[(size_t)at]) && !std::strchr("/*", text[(size_t)at - 1]) &&
                     !std::strchr("/*", text[(size_t)at + 1])))
                at++;
            return at;
        };
        lighter_cache_t cache;
        lighter_check::watch().reset();
        ASSERT_TRUE(lighter_cache_tokens(cache, scanner, text, 0, n, 0).done);
        const int64_t largest = lighter_check::watch().top[0];
        for (int64_t target : {n / 2, n / 3, n - 5000}) {
            int64_t at = letter_near(target);
            ASSERT_LT(at, n);
            text[(size_t)at] = text[(size_t)at] == 'x' ? 'y' : 'x';
            lighter_cache_edit(cache, at, 1, 1);
            ASSERT_TRUE(lighter_cache_tokens(cache, scanner, text, 0, n, 0).done);
            EXPECT_LE(cache.scanned_bytes, 2 * largest + cache.checkpoint_bytes) << at;
            lighter_cache_check(cache);
        }
        lighter_check::model_t m;
        m.scanner = scanner;
        m.text = text;
        m.small_limit = n;
        m.expect_tokens("after keystrokes", lighter_cache_tokens(cache, scanner, text, 0, n, 0).tokens, 0, n);
        EXPECT_EQ(m.failure, "");
    }
}

// A budget smaller than a chunk: before the window each call ends at a new checkpoint further
// on; inside it each call keeps one more chunk; it always gets there.
TEST(LighterCacheBudget, TinyBudgetsProgressToDone) {
    const lighter_scanner_t scanner = lighter_check::lines_scanner();
    rng_t next(3);
    std::string text = lighter_check::make_text(kind_t::LINES, next, 60000);
    lighter_cache_t cache;
    cache.checkpoint_bytes = 1024;
    int64_t calls = 0, last_checkpoint = 0;
    lighter_tokens_t r;
    do {
        r = lighter_cache_tokens(cache, scanner, text, 50000, 51000, 1);
        lighter_cache_check(cache);
        EXPECT_LE(cache.scanned_chunks, 2);
        if (!r.done && cache.ranges.empty()) {
            EXPECT_GT(cache.checkpoints.back().offset, last_checkpoint) << "a call before the window ends further on";
            last_checkpoint = cache.checkpoints.back().offset;
        }
        calls++;
    } while (!r.done && calls < 20000);
    EXPECT_TRUE(r.done);
    EXPECT_GT(calls, 1000);
    lighter_check::model_t m;
    m.scanner = scanner;
    m.text = text;
    m.small_limit = (int64_t)text.size();
    m.expect_tokens("tiny budget", r.tokens, 50000, 51000);
    EXPECT_EQ(m.failure, "");
}

// ---------------------------------------------------------------------------------------------
// Scenarios
// ---------------------------------------------------------------------------------------------

struct scenario_t {
    const char* name;
    void (*run)();
};

std::string numbered_lines(int count) {
    std::string text;
    for (int i = 0; i < count; i++) text += "word" + std::to_string(i) + " x;\n";
    return text;
}

const scenario_t SCENARIOS[] = {
    {"ranges_most 2 with windows A, B, C, A: C evicts A, the second A evicts C",
     [] {
         const lighter_scanner_t s = lighter_check::lines_scanner();
         std::string text = numbered_lines(30000);  // about 400 KB
         lighter_cache_t cache;
         cache.ranges_most = 2;
         cache.checkpoint_bytes = 1u << 30;  // no checkpoints: windows are lexed from 0
         auto window = [&](int64_t at) { lighter_cache_tokens(cache, s, text, at, at + 500, 0); };
         auto firsts = [&] {
             std::vector<int64_t> out;
             for (const auto& r : cache.ranges) out.push_back(r.asked_from);
             return out;
         };
         const int64_t A = 100000, B = 200000, C = 300000;
         window(A);
         window(B);
         EXPECT_EQ(firsts(), (std::vector<int64_t>{A, B}));
         window(C);
         EXPECT_EQ(firsts(), (std::vector<int64_t>{B, C}));
         window(A);
         EXPECT_EQ(firsts(), (std::vector<int64_t>{B, A}));
         ASSERT_EQ(cache.dropped.size(), 1u);  // A's record gave way to C's
         EXPECT_LE(cache.dropped[0].first, C);
         EXPECT_GE(cache.dropped[0].end, C + 500);
     }},
    {"held tokens of an uncovered window return nothing and scan nothing",
     [] {
         const lighter_scanner_t s = lighter_check::lines_scanner();
         std::string text = numbered_lines(2000);
         lighter_cache_t cache;
         lighter_tokens_t none = lighter_cache_held_tokens(cache, s, text, 0, 100);
         EXPECT_FALSE(none.done);
         EXPECT_EQ(cache.text_count, -1);
         lighter_cache_tokens(cache, s, text, 0, 1000, 0);
         lighter_tokens_t far = lighter_cache_held_tokens(cache, s, text, 20000, 21000);
         EXPECT_FALSE(far.done);
         EXPECT_TRUE(far.tokens.empty());
         EXPECT_EQ(cache.ranges.size(), 1u);
         lighter_tokens_t near = lighter_cache_held_tokens(cache, s, text, 10, 500);
         EXPECT_TRUE(near.done);
         EXPECT_FALSE(near.tokens.empty());
         EXPECT_EQ(cache.scanned_bytes, 0);
     }},
    {"a scanner version bump resets",
     [] {
         lighter_scanner_t s = lighter_check::lines_scanner();
         std::string text = numbered_lines(500);
         lighter_cache_t cache;
         lighter_cache_tokens(cache, s, text, 0, 3000, 0);
         lighter_cache_advance(cache, s, text, (int64_t)text.size(), 0);
         EXPECT_GT(cache.marks_to, 0);
         s.version++;
         std::vector<lighter_mark_t> marks;
         EXPECT_EQ(lighter_cache_marks(cache, s, 0, 100, marks), 0);
         EXPECT_TRUE(marks.empty());
         std::string shorter = text.substr(10);  // no edit reported: the reset forgets the old length
         lighter_tokens_t r = lighter_cache_tokens(cache, s, shorter, 0, 100, 0);
         EXPECT_TRUE(r.done);
         EXPECT_LT(cache.marks_to, 200);  // what was known of the old text went
         EXPECT_EQ(cache.ranges.size(), 1u);
         EXPECT_EQ(cache.text_count, (int64_t)shorter.size());
     }},
    {"a checkpoint exactly at the edit stays unflagged; checkpoint 0 never moves",
     [] {
         const lighter_scanner_t s = lighter_check::lines_scanner();
         std::string text = numbered_lines(3000);
         lighter_cache_t cache;
         cache.checkpoint_bytes = 1000;
         lighter_cache_advance(cache, s, text, (int64_t)text.size(), 0);
         ASSERT_GE(cache.checkpoints.size(), 4u);
         const int64_t at = cache.checkpoints[2].offset, next = cache.checkpoints[3].offset;
         text.insert((size_t)at, "zz");
         lighter_cache_edit(cache, at, 0, 2);
         EXPECT_EQ(cache.checkpoints[2].offset, at);
         EXPECT_FALSE(cache.checkpoints[2].edited);
         EXPECT_EQ(cache.checkpoints[3].offset, next + 2);
         EXPECT_TRUE(cache.checkpoints[3].edited);
         EXPECT_EQ(cache.verified, 3);
         text.insert(0, "yy");
         lighter_cache_edit(cache, 0, 0, 2);
         EXPECT_EQ(cache.checkpoints[0].offset, 0);
         EXPECT_TRUE(cache.checkpoints[1].edited);
         EXPECT_EQ(cache.verified, 1);
         lighter_cache_check(cache);
     }},
    {"an insertion at a mark's offset moves it; a deletion starting at it drops it",
     [] {
         const lighter_scanner_t s = lighter_check::lines_scanner();
         std::string text = "a;b;c;\n";
         lighter_cache_t cache;
         lighter_cache_advance(cache, s, text, 7, 0);
         std::vector<lighter_mark_t> marks;
         lighter_cache_marks(cache, s, 0, 7, marks);
         ASSERT_EQ(marks.size(), 3u);
         text.insert(3, "xy");
         lighter_cache_edit(cache, 3, 0, 2);  // at the second mark
         text.erase(1, 1);
         lighter_cache_edit(cache, 1, 1, 0);  // from the first mark
         lighter_cache_advance(cache, s, text, 0, 0);
         cache.marks_to = cache.text_count;  // look at what is stored, known or not
         lighter_cache_marks(cache, s, 0, 100, marks);
         std::vector<int64_t> offsets;
         for (const auto& m : marks) offsets.push_back(m.offset);
         EXPECT_EQ(offsets, (std::vector<int64_t>{4, 6}));
     }},
    {"advance to 0 or below scans nothing",
     [] {
         const lighter_scanner_t s = lighter_check::lines_scanner();
         std::string text = numbered_lines(100);
         lighter_cache_t cache;
         EXPECT_TRUE(lighter_cache_advance(cache, s, text, -5, 1));
         EXPECT_TRUE(lighter_cache_advance(cache, s, text, 0, 0));
         EXPECT_EQ(cache.scanned_bytes, 0);
         EXPECT_TRUE(cache.checkpoints.empty());
     }},
    {"budget 0 never stops early",
     [] {
         const lighter_scanner_t s = lighter_check::content_cut_scanner();
         rng_t next(9);
         std::string text = lighter_check::make_text(kind_t::CONTENT_CUT, next, 300000);
         lighter_cache_t cache;
         const int64_t n = (int64_t)text.size();
         EXPECT_TRUE(lighter_cache_advance(cache, s, text, n / 2, 0));
         EXPECT_TRUE(lighter_cache_end_state(cache, s, text, 0).ok);
         EXPECT_TRUE(lighter_cache_tokens(cache, s, text, n - 100, n, 0).done);
         EXPECT_TRUE(lighter_cache_tokens(cache, s, text, 0, n, 0).done);
     }},
    {"an empty text gives no tokens, done, and keeps no range",
     [] {
         const lighter_scanner_t s = lighter_check::lines_scanner();
         lighter_cache_t cache;
         lighter_tokens_t r = lighter_cache_tokens(cache, s, "", -3, 10, 1);
         EXPECT_TRUE(r.done);
         EXPECT_TRUE(r.tokens.empty());
         EXPECT_TRUE(cache.ranges.empty());
         EXPECT_TRUE(lighter_cache_end_state(cache, s, "", 1).ok);
     }},
};

TEST(LighterCacheScenarios, Table) {
    for (const scenario_t& s : SCENARIOS) {
        SCOPED_TRACE(s.name);
        s.run();
    }
}

// ---------------------------------------------------------------------------------------------
// Misuse
// ---------------------------------------------------------------------------------------------

int64_t scan_nothing(std::string_view, void*, uint8_t*, std::vector<lexer_token_t>&, std::vector<lighter_mark_t>&) {
    return 0;
}
int64_t scan_overlapping(std::string_view text, void*, uint8_t*, std::vector<lexer_token_t>& tokens,
                         std::vector<lighter_mark_t>&) {
    tokens.push_back({0, 2, code_role_t::TEXT, 0});
    tokens.push_back({1, 1, code_role_t::TEXT, 0});
    return (int64_t)text.size();
}
int64_t scan_mark_past(std::string_view text, void*, uint8_t*, std::vector<lexer_token_t>&,
                       std::vector<lighter_mark_t>& marks) {
    marks.push_back({1, 0, 0});
    return 1 + 0 * (int64_t)text.size();
}

TEST(LighterCacheDeathTest, MisuseEndsWithItsSentence) {
    const lighter_scanner_t lines = lighter_check::lines_scanner();
    struct death_t {
        const char* sentence;
        void (*run)(const lighter_scanner_t&);
    };
    const death_t deaths[] = {
        {"the text changed without lighter_cache_edit",
         [](const lighter_scanner_t& s) {
             lighter_cache_t cache;
             lighter_cache_tokens(cache, s, "abc;\n", 0, 5, 0);
             lighter_cache_tokens(cache, s, "abcd;\n", 0, 5, 0);
         }},
        {"an edit past the end of the text",
         [](const lighter_scanner_t& s) {
             lighter_cache_t cache;
             lighter_cache_tokens(cache, s, "abc;\n", 0, 5, 0);
             lighter_cache_edit(cache, 4, 2, 0);
         }},
        {"Scanner must consume a nonempty prefix",
         [](const lighter_scanner_t&) {
             lighter_cache_t cache;
             lighter_cache_tokens(cache, {scan_nothing, nullptr, 0, 0}, "abc", 0, 3, 0);
         }},
        {"Invalid scanner token bounds",
         [](const lighter_scanner_t&) {
             lighter_cache_t cache;
             lighter_cache_tokens(cache, {scan_overlapping, nullptr, 0, 0}, "abc", 0, 3, 0);
         }},
        {"Invalid scanner mark offsets",
         [](const lighter_scanner_t&) {
             lighter_cache_t cache;
             lighter_cache_advance(cache, {scan_mark_past, nullptr, 0, 0}, "abc", 3, 0);
         }},
    };
    for (const death_t& d : deaths) EXPECT_DEATH(d.run(lines), "^fatal: " + literal(d.sentence) + "\n$") << d.sentence;
}

}  // namespace
