// Find counting: after random edits mixed with calls a complete count equals a naive count, and
// verified checkpoints always hold exact counts; slices, recounts and restarts on big texts.
#include "editor/matches.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "editor_fixture.h"
#include "vuzar/ui.h"

namespace matches_test {

using editor_test::editor_fixture_t;
using vornel::editor_match_count;

char fold(char c) {
    return c >= 'A' && c <= 'Z' ? (char)(c + 32) : c;
}

// Non-overlapping matches starting before `before`, ASCII letters folded.
int64_t naive_count(std::string_view text, std::string_view needle, int64_t before) {
    int64_t count = 0;
    for (int64_t p = 0; p + (int64_t)needle.size() <= (int64_t)text.size() && p < before;) {
        bool hit = true;
        for (size_t i = 0; i < needle.size() && hit; i++) hit = fold(text[(size_t)p + i]) == fold(needle[i]);
        if (hit) {
            count++;
            p += (int64_t)needle.size();
        } else {
            p++;
        }
    }
    return count;
}

void expect_verified_exact(const vornel::editor_t& e) {
    const vornel::match_count_t& c = e.matches;
    for (int64_t i = 0; i < c.right; i++) {
        ASSERT_EQ(c.checkpoints[(size_t)i].before, naive_count(e.text, c.needle, c.checkpoints[(size_t)i].at))
            << "verified checkpoint " << i << " at " << c.checkpoints[(size_t)i].at;
        if (i > 0) {
            ASSERT_LT(c.checkpoints[(size_t)i - 1].at, c.checkpoints[(size_t)i].at);
        }
    }
}

TEST(EditorMatches, CountsAfterRandomEditsEqualANaiveCount) {
    static const char letters[] = "abAB a\xc3\xa9\xc3\x89\n";
    for (uint64_t seed = 1; seed <= 150; seed++) {
        std::mt19937_64 rng(seed);
        auto piece = [&](size_t most) {
            std::string s;
            for (size_t i = 0, n = rng() % most; i < n; i++) s += letters[rng() % (sizeof letters - 1)];
            return s;
        };
        editor_fixture_t f("matches/model");
        vornel::set_editor_text(f.id, piece(3000));
        vornel::editor_t& e = f.e();
        e.matches.budget = 1 + (int64_t)(rng() % 200);
        e.matches.checkpoint_bytes = 1 + (int64_t)(rng() % 40);
        std::string needle = piece(4);
        if (needle.empty()) needle = "ab";
        SCOPED_TRACE(testing::Message() << "seed " << seed << " needle '" << needle << "'");
        for (int step = 0; step < 60; step++) {
            for (int calls = (int)(rng() % 4); calls > 0; calls--) {
                const vornel::match_answer_t got = editor_match_count(f.id, needle);
                if (got.complete) {
                    ASSERT_EQ(got.count, naive_count(e.text, needle, INT64_MAX));
                }
                expect_verified_exact(e);
                if (HasFatalFailure()) return;
            }
            const int64_t n = (int64_t)e.text.size();
            const int64_t at = (int64_t)(rng() % (uint64_t)(n + 1));
            const int64_t removed = std::min<int64_t>(n - at, rng() % 3 == 0 ? (int64_t)(rng() % 50) : 0);
            switch (rng() % 8) {
                case 0:
                    vornel::set_editor_text(f.id, piece(3000));
                    break;
                case 1:
                    needle = rng() % 2 ? "Ab" : "a";
                    break;
                default:
                    vornel::replace_text_range(e, at, at + removed, piece(6), rng() % 2 == 0);
            }
        }
        vornel::match_answer_t got;
        for (int i = 0; i < 100000 && !(got = editor_match_count(f.id, needle)).complete; i++) {
        }
        ASSERT_TRUE(got.complete);
        ASSERT_EQ(got.count, naive_count(e.text, needle, INT64_MAX));
        expect_verified_exact(e);
    }
}

TEST(EditorMatches, EdgeCasesAsATable) {
    struct row_t {
        std::string text, needle;
        int64_t want;
    } rows[] = {
        {"aaaa", "aa", 2},
        {"aaa", "aa", 1},
        {"select SELECT SeLeCt", "sElEcT", 3},
        {"\xc3\xa9\xc3\x89", "\xc3\xa9", 1},  // non-ASCII letters match exactly
        {"ab", "abc", 0},
        {"", "a", 0},
        {"abc", "", 0},
    };
    for (const row_t& r : rows) {
        editor_fixture_t f("matches/edge");
        vornel::set_editor_text(f.id, r.text);
        const vornel::match_answer_t got = editor_match_count(f.id, r.needle);
        EXPECT_TRUE(got.complete);
        EXPECT_EQ(got.count, r.want) << r.text << " / " << r.needle;
    }
    const vornel::match_answer_t none = editor_match_count("matches/missing", "a");
    EXPECT_TRUE(none.complete && none.count == 0);
    EXPECT_FALSE(vornel::editor_exists("matches/missing"));
}

TEST(EditorMatches, LargeTextsCountInSlicesAndRecountOnlyNearAnEdit) {
    editor_fixture_t f("matches/large");
    std::string text(10000000, 'x');
    vornel::set_editor_text(f.id, text);
    int incomplete = 0;
    for (;;) {
        vuzar::frame_requests_reset();
        const vornel::match_answer_t got = editor_match_count(f.id, "needle");
        EXPECT_EQ(got.count, 0);
        if (got.complete) break;
        EXPECT_TRUE(vuzar::p_redraw_requested());
        ASSERT_LT(++incomplete, 100);
    }
    EXPECT_GE(incomplete, 38);
    EXPECT_LE(incomplete, 40);
    // Matches every 1000 bytes; a new one typed near the start is recounted in one call.
    for (size_t i = 500; i + 6 < text.size(); i += 1000) text.replace(i, 6, "NEEDLE");
    vornel::set_editor_text(f.id, text);
    vornel::match_answer_t got;
    while (!(got = editor_match_count(f.id, "needle")).complete) {
    }
    EXPECT_EQ(got.count, 10000);
    vornel::editor_t& e = f.e();
    vornel::replace_text_range(e, 100, 100, "needle", true);
    got = editor_match_count(f.id, "needle");
    EXPECT_TRUE(got.complete) << "the recount stops at the first moved checkpoint";
    EXPECT_EQ(got.count, 10001);
    // Joining a match across a moved checkpoint.
    const int64_t cp = e.matches.checkpoints[3].at;
    vornel::replace_text_range(e, cp - 3, cp + 3,
                               "nee"
                               "dle",
                               false);
    while (!(got = editor_match_count(f.id, "needle")).complete) {
    }
    EXPECT_EQ(got.count, naive_count(e.text, "needle", INT64_MAX));
    // A needle differing only in case restarts: the first answer is partial again.
    got = editor_match_count(f.id, "NEEDLE");
    EXPECT_FALSE(got.complete);
    while (!(got = editor_match_count(f.id, "NEEDLE")).complete) {
    }
    EXPECT_EQ(got.count, naive_count(e.text, "needle", INT64_MAX));
    // A fresh text is recounted from the start.
    vornel::set_editor_text(f.id, "needle needle");
    EXPECT_EQ(editor_match_count(f.id, "NEEDLE").count, 2);
    vornel::free_match_count(e.matches);
    EXPECT_TRUE(e.matches.checkpoints.empty() && e.matches.needle.empty());
}

}  // namespace
