// The statement at the caret: at every caret it is the splitter's answer over the whole text's
// marks, however far the window had to grow; budgets, plain text and the memo.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "../../fuzz/support/lighter_check.h"
#include "editor/syntax.h"
#include "editor_fixture.h"
#include "vuzar/ui.h"
#include "zevod/engine.h"

namespace statement_test {

using editor_test::editor_fixture_t;
using vornel::editor_t;

const zevod::sql_rules_t& rules_of(int engine) {
    return zevod::ENGINES[(zevod::engine_t)engine].rules;
}

struct oracle_t {
    std::string_view text;
    const zevod::sql_rules_t& rules;
    std::vector<zevod::sql_mark_t> marks;
    oracle_t(std::string_view t, const zevod::sql_rules_t& r) : text(t), rules(r) {
        zevod::read_whole(text, rules, nullptr, &marks);
    }
    zevod::sql_statement_at_t at(int64_t caret) const {
        int64_t line_start = caret;
        while (line_start > 0 && text[(size_t)line_start - 1] != '\n') line_start--;
        return zevod::sql_statement_from_marks(text, caret, marks, rules, line_start, 0, true);
    }
};

// The editor's answer for running at each caret equals the oracle's, times included.
void expect_oracle_at(const std::string& id, const oracle_t& oracle, const std::vector<int64_t>& carets) {
    editor_t& e = vornel::editor_state(id);
    for (int64_t caret : carets) {
        e.cursor = e.anchor = caret;
        const vornel::editor_statement_t got = vornel::editor_statement_at(id, true);
        const zevod::sql_statement_at_t want = oracle.at(caret);
        ASSERT_TRUE(got.ready);
        const int64_t want_start = want.statement.empty() ? 0 : want.statement.data() - oracle.text.data();
        const int64_t got_start = got.text.empty() ? 0 : got.text.data() - e.text.data();
        ASSERT_EQ(got_start, want_start) << "caret " << caret;
        ASSERT_EQ(got.text.size(), want.statement.size()) << "caret " << caret;
        ASSERT_EQ(got.times, want.times) << "caret " << caret;
    }
}

TEST(EditorStatement, EveryCaretGivesTheSplittersStatementUnderEveryEngine) {
    for (int engine = 0; engine < 5; engine++)
        for (uint64_t seed = 1; seed <= 4; seed++) {
            std::mt19937_64 rng(seed * 31 + (uint64_t)engine);
            auto next = [&] { return rng(); };
            const std::string text =
                lighter_check::make_text(lighter_check::kind_t::SQL, next, seed == 1 ? 8000 : 300 + rng() % 3000);
            editor_fixture_t f("statement/oracle");
            vornel::set_editor_text(f.id, text);
            vornel::highlight_editor(f.e(), vornel::editor_language_t::SQL, rules_of(engine), {});
            const oracle_t oracle(f.e().text, rules_of(engine));
            std::vector<int64_t> carets;
            for (int64_t c = 0; c <= (int64_t)text.size(); c++) carets.push_back(c);
            if (seed % 2 == 0) std::shuffle(carets.begin(), carets.end(), rng);
            SCOPED_TRACE(testing::Message() << "engine " << engine << " seed " << seed);
            expect_oracle_at(f.id, oracle, carets);
            if (HasFatalFailure()) return;
        }
}

TEST(EditorStatement, InsideALongStatementTheWindowGrowsToTheSameAnswer) {
    for (int engine = 0; engine < 5; engine++) {
        std::string text = "SELECT 1;\nINSERT INTO t VALUES (0)";
        while (text.size() < 50000) text += ",\n  (" + std::to_string(text.size()) + ", 'a;b')";
        text += ";\nSELECT 2;\n";
        if (engine == 3) text += "GO 5\n";
        editor_fixture_t f("statement/long");
        vornel::set_editor_text(f.id, text);
        vornel::highlight_editor(f.e(), vornel::editor_language_t::SQL, rules_of(engine), {});
        const oracle_t oracle(f.e().text, rules_of(engine));
        SCOPED_TRACE(testing::Message() << "engine " << engine);
        expect_oracle_at(f.id, oracle, {25000, 10, 49000, 3, (int64_t)text.size() - 4, (int64_t)text.size()});
        if (HasFatalFailure()) return;
    }
    // A last statement without a terminator after a long one, and a GO batch's count.
    editor_fixture_t f("statement/tail");
    const std::string text = "SELECT 1\nGO 5\n" + std::string(5000, ' ') + "SELECT 2\nGO 7";
    vornel::set_editor_text(f.id, text);
    vornel::highlight_editor(f.e(), vornel::editor_language_t::SQL, rules_of(3), {});
    const oracle_t oracle(f.e().text, rules_of(3));
    expect_oracle_at(f.id, oracle, {(int64_t)text.size() - 6, 3, (int64_t)text.size()});
    f.e().cursor = 3;
    EXPECT_EQ(vornel::editor_statement_at(f.id, true).times, 5);
}

TEST(EditorStatement, PlainMissingAndEmptyEditorsAnswerEmptyAndReady) {
    const vornel::editor_statement_t none = vornel::editor_statement_at("statement/missing", true);
    EXPECT_TRUE(none.text.empty() && none.ready && none.times == 0);
    EXPECT_FALSE(vornel::editor_exists("statement/missing"));
    editor_fixture_t f("statement/plain");
    vornel::set_editor_text(f.id, "SELECT 1");
    const vornel::editor_statement_t plain = vornel::editor_statement_at(f.id, false);
    EXPECT_TRUE(plain.text.empty() && plain.ready);
    vornel::set_editor_text(f.id, "");
    vornel::highlight_editor(f.e(), vornel::editor_language_t::SQL, rules_of(0), {});
    const vornel::editor_statement_t empty = vornel::editor_statement_at(f.id, false);
    EXPECT_TRUE(empty.text.empty() && empty.ready);
}

TEST(EditorStatement, NoBudgetKeepsThePreviousAnswerAndAStillCaretScansNothing) {
    editor_fixture_t f("statement/budget");
    vornel::set_editor_text(f.id, "SELECT 1;\nSELECT 22;\n");
    editor_t& e = f.e();
    vornel::highlight_editor(e, vornel::editor_language_t::SQL, rules_of(0), {});
    e.lex_bytes_left = 524288;
    e.cursor = 2;
    EXPECT_EQ(vornel::editor_statement_at(f.id, false).text, "SELECT 1");
    // A still caret: nothing is lexed or asked of the cache.
    const int64_t left = e.lex_bytes_left, asks = e.highlight.asks;
    EXPECT_EQ(vornel::editor_statement_at(f.id, false).text, "SELECT 1");
    EXPECT_EQ(e.lex_bytes_left, left);
    EXPECT_EQ(e.highlight.asks, asks);
    // The caret moved with the budget spent: the previous answer, not ready, another frame.
    vornel::highlight_editor(e, vornel::editor_language_t::SQL, rules_of(1), {});  // discards the lexing
    e.cursor = 14;
    e.lex_bytes_left = 0;
    vuzar::frame_requests_reset();
    const vornel::editor_statement_t spent = vornel::editor_statement_at(f.id, false);
    EXPECT_FALSE(spent.ready);
    EXPECT_EQ(spent.text, "SELECT 1");
    EXPECT_TRUE(vuzar::p_redraw_requested());
    // Running ignores the budget.
    const vornel::editor_statement_t run = vornel::editor_statement_at(f.id, true);
    EXPECT_TRUE(run.ready);
    EXPECT_EQ(run.text, "SELECT 22");
    EXPECT_EQ(run.times, 1);
}

TEST(EditorStatement, CodePointBeforeFindsTheLastKeywordOrPunctuation) {
    editor_fixture_t f("statement/point");
    const std::string text = "SELECT a.b, c FROM t x WHERE 'it' = 1";
    vornel::set_editor_text(f.id, text);
    editor_t& e = f.e();
    vornel::highlight_editor(e, vornel::editor_language_t::SQL, rules_of(0), {});
    struct row_t {
        int64_t at, from, want;
    } rows[] = {
        {(int64_t)text.size(), 0, 34},  // "="
        {27, 0, 23},                    // WHERE
        {22, 0, 14},                    // FROM
        {13, 0, 10},                    // ","
        {9, 0, 8},                      // "."
        {7, 0, 0},                      // SELECT
        {7, 1, -1},                     // nothing starts in [1, 7]
        {3, 5, -1},                     // at before from
    };
    for (const row_t& r : rows) {
        e.lex_bytes_left = 524288;
        const vornel::code_point_t got = vornel::editor_code_point_before(f.id, r.at, r.from);
        EXPECT_TRUE(got.ready);
        EXPECT_EQ(got.offset, r.want) << r.at << " " << r.from;
    }
    vornel::highlight_editor(e, vornel::editor_language_t::SQL, rules_of(1), {});
    e.lex_bytes_left = 0;
    EXPECT_FALSE(vornel::editor_code_point_before(f.id, 20, 0).ready);
}

}  // namespace
