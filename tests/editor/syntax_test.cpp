// SQL colours: the token supply under random budgets and edits colours every byte as a fresh
// editor does and keeps the splitter's marks; the colour classes; the revision.
#include "editor/syntax.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "../../fuzz/support/lighter_check.h"
#include "editor_fixture.h"
#include "support/fatal_sentence.h"
#include "vuzar/ui.h"
#include "zevod/engine.h"

namespace syntax_test {

using editor_test::editor_fixture_t;
using viveverezo::lexer_token_t;
using vornel::editor_t;
using vornel::text_stretch_t;
using vornel::token_kind_t;

constexpr int64_t UNLIMITED = int64_t(1) << 40;
constexpr int64_t BIG_CHUNK = 65536 + 4096;  // a chunk is at most this long

std::vector<uint8_t> inks_of(std::span<const lexer_token_t> tokens, int64_t n) {
    std::vector<uint8_t> inks((size_t)n, 0);
    for (const lexer_token_t& t : tokens)
        for (int64_t i = std::max<int64_t>(t.start, 0); i < std::min<int64_t>(t.start + t.count, n); i++)
            inks[(size_t)i] = (uint8_t)t.tag;
    return inks;
}

// The colours a fresh editor gives the whole text in one unlimited frame.
std::vector<uint8_t> fresh_inks(std::string_view text, const zevod::sql_rules_t& rules,
                                std::span<const std::string_view> tables) {
    editor_fixture_t f("syntax/fresh");
    vornel::set_editor_text(f.id, text);
    editor_t& e = f.e();
    vornel::highlight_editor(e, vornel::editor_language_t::SQL, rules, tables);
    e.lex_bytes_left = UNLIMITED;
    const text_stretch_t all{0, (int64_t)text.size()};
    return inks_of(vornel::editor_frame_tokens(e, {&all, 1}), (int64_t)text.size());
}

// One frame of the token supply over the stretches; checks order and the frame budget.
std::vector<lexer_token_t> frame(editor_t& e, std::span<const text_stretch_t> stretches, int64_t budget) {
    vuzar::frame_requests_reset();
    e.lex_bytes_left = budget;
    std::vector<lexer_token_t> tokens = vornel::editor_frame_tokens(e, stretches);
    for (size_t i = 1; i < tokens.size(); i++)
        EXPECT_GE(tokens[i].start, tokens[i - 1].start + tokens[i - 1].count) << "tokens overlap";
    // The calls that cross the budget each overshoot by at most two chunks (tokens, end state).
    EXPECT_GE(e.lex_bytes_left, -4 * BIG_CHUNK) << "the frame scanned past its budget";
    return tokens;
}

// Frames over the whole text with random budgets until nothing asks for another frame.
std::vector<uint8_t> settled_inks(editor_t& e, std::mt19937_64& rng) {
    static const int64_t budgets[] = {1, 100, 4096, 524288};
    const text_stretch_t all{0, (int64_t)e.text.size()};
    for (int i = 0; i < 100000; i++) {
        std::vector<lexer_token_t> tokens = frame(e, {&all, 1}, budgets[rng() % 4]);
        if (!vuzar::p_redraw_requested()) {
            EXPECT_TRUE(e.highlight_views.empty()) << "a stretch view outlived the main cache";
            return inks_of(tokens, (int64_t)e.text.size());
        }
    }
    ADD_FAILURE() << "the colours never settled";
    return {};
}

// The editor's marks (and the end marks) against the splitter over the whole text.
void expect_marks_whole(editor_t& e) {
    const std::string_view text = e.text;
    const viveverezo::lighter_scanner_t scanner = vornel::editor_scanner(e);
    ASSERT_TRUE(viveverezo::lighter_cache_advance(e.highlight, scanner, text, (int64_t)text.size(), 0));
    std::vector<viveverezo::lighter_mark_t> got;
    viveverezo::lighter_cache_marks(e.highlight, scanner, 0, (int64_t)text.size(), got);
    std::vector<zevod::sql_mark_t> want;
    zevod::read_whole(text, e.highlight_context.rules, nullptr, &want);
    std::vector<zevod::sql_mark_t> have;
    for (const viveverezo::lighter_mark_t& m : got)
        have.push_back({m.offset, m.value, (zevod::sql_mark_kind_t)(m.tag & 0xff), (m.tag & 256) != 0});
    const viveverezo::lighter_end_state_t end = viveverezo::lighter_cache_end_state(e.highlight, scanner, text, 0);
    ASSERT_TRUE(end.ok);
    zevod::sql_stream_state_t st;
    std::memcpy(&st, end.state.data(), sizeof st);
    const size_t had = have.size();
    zevod::read_sql_end(e.highlight_context.rules, st, nullptr, &have);
    for (size_t i = had; i < have.size(); i++) have[i].offset += (int64_t)text.size();
    ASSERT_EQ(have.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) {
        EXPECT_EQ(have[i].offset, want[i].offset) << i;
        EXPECT_EQ(have[i].value, want[i].value) << i;
        EXPECT_EQ(have[i].kind, want[i].kind) << i;
        EXPECT_EQ(have[i].code, want[i].code) << i;
    }
}

// Where an edit goes: 0, the end, just after a chunk end of the main cache, inside a chunk's
// look-ahead (bytes the splitter read past what it consumed), or anywhere.
int64_t edit_point(editor_t& e, std::mt19937_64& rng) {
    const int64_t n = (int64_t)e.text.size();
    std::vector<int64_t> ends, ahead;
    for (const auto& range : e.highlight.ranges)
        for (size_t i = 0; i < range.window.chunks.size() && i < 48; i++) {
            const int64_t start = range.window.chunks[i].start;
            if (start > n) continue;
            zevod::sql_stream_state_t s;
            std::memcpy(&s, range.window.states.data() + i * sizeof s, sizeof s);
            const zevod::sql_chunk_read_t read = zevod::read_sql_chunk(std::string_view(e.text).substr((size_t)start),
                                                                       e.highlight_context.rules, s, nullptr, nullptr);
            ends.push_back(std::min(n, start + read.consumed + 1));
            for (int64_t p = start + read.consumed; p < std::min(n, start + read.examined); p += 97) ahead.push_back(p);
        }
    switch (rng() % 5) {
        case 0:
            return 0;
        case 1:
            return n;
        case 2:
            if (!ends.empty()) return ends[rng() % ends.size()];
            [[fallthrough]];
        case 3:
            if (!ahead.empty()) return ahead[rng() % ahead.size()];
            [[fallthrough]];
        default:
            return (int64_t)(rng() % (uint64_t)(n + 1));
    }
}

// Random stretches the drawing might show: one to three windows in order.
std::vector<text_stretch_t> random_stretches(int64_t n, std::mt19937_64& rng) {
    std::vector<int64_t> cuts;
    const int count = 2 * (1 + (int)(rng() % 3));
    for (int i = 0; i < count; i++) cuts.push_back((int64_t)(rng() % (uint64_t)(n + 1)));
    std::sort(cuts.begin(), cuts.end());
    std::vector<text_stretch_t> out;
    for (int i = 0; i < count; i += 2)
        if (cuts[i] < cuts[i + 1]) out.push_back({cuts[i], cuts[i + 1]});
    if (out.empty()) out.push_back({0, n});
    return out;
}

const std::string_view TABLES[] = {"t", "Stock", "orders"};

void run_case(uint64_t seed, int engine, std::string text, int steps) {
    std::mt19937_64 rng(seed);
    auto next = [&] { return rng(); };
    const zevod::sql_rules_t& rules = zevod::ENGINES[(zevod::engine_t)engine].rules;
    editor_fixture_t f("syntax/case");
    vornel::set_editor_text(f.id, text);
    editor_t& e = f.e();
    vornel::highlight_editor(e, vornel::editor_language_t::SQL, rules, TABLES);
    for (int step = 0; step < steps; step++) {
        const int64_t n = (int64_t)e.text.size();
        for (int i = (int)(rng() % 3); i > 0; i--) {
            const std::vector<text_stretch_t> stretches = random_stretches(n, rng);
            static const int64_t budgets[] = {1, 100, 4096, 524288};
            frame(e, stretches, budgets[rng() % 4]);
        }
        const int64_t at = edit_point(e, rng);
        const int64_t removed = rng() % 3 == 0 ? std::min<int64_t>(n - at, (int64_t)(rng() % 300)) : 0;
        const std::string inserted = rng() % 4 == 0 ? "" : lighter_check::text_piece(lighter_check::kind_t::SQL, next);
        vornel::replace_text_range(e, at, at + removed, inserted, false);
    }
    const std::vector<uint8_t> got = settled_inks(e, rng);
    const std::vector<uint8_t> want = fresh_inks(e.text, rules, TABLES);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); i++)
        ASSERT_EQ(got[i], want[i]) << "byte " << i << " of " << want.size() << ", seed " << seed;
    expect_marks_whole(e);
}

TEST(EditorSyntax, ColoursAfterEditsEqualAFreshEditorsUnderEveryEngine) {
    for (int engine = 0; engine < 5; engine++)
        for (uint64_t seed = 1; seed <= 30; seed++) {
            std::mt19937_64 rng(seed * 977 + (uint64_t)engine);
            auto next = [&] { return rng(); };
            const size_t bytes = seed % 10 == 0 ? 20000 + rng() % 60000 : 200 + rng() % 3000;
            SCOPED_TRACE(testing::Message() << "engine " << engine << " seed " << seed);
            run_case(seed, engine, lighter_check::make_text(lighter_check::kind_t::SQL, next, bytes), 10);
            if (HasFatalFailure()) return;
        }
}

TEST(EditorSyntax, ColoursOfLongLinesAndALargeTextEqualAFreshEditors) {
    std::mt19937_64 rng(5);
    auto next = [&] { return rng(); };
    std::string big = lighter_check::make_text(lighter_check::kind_t::SQL, next, 600000);
    big.insert(300000, lighter_check::long_sql_line(1200000) + "\n");
    run_case(11, 0, big, 6);
    run_case(12, 3, lighter_check::long_sql_line(2000000), 4);
}

// ---- Colour classes ----------------------------------------------------------------------------

TEST(EditorSyntax, TokenClassesAsATable) {
    using zevod::sql_token_kind_t;
    struct row_t {
        sql_token_kind_t kind;
        std::string_view text;
        token_kind_t want;
    } rows[] = {
        {sql_token_kind_t::WORD, "orders", token_kind_t::TABLE},
        {sql_token_kind_t::WORD, "ORDERS", token_kind_t::TABLE},
        {sql_token_kind_t::WORD, "oRdErS", token_kind_t::TABLE},
        {sql_token_kind_t::WORD, "order", token_kind_t::KEYWORD},   // a listed table that is a keyword
        {sql_token_kind_t::WORD, "count", token_kind_t::FUNCTION},  // a listed table that is a function
        {sql_token_kind_t::WORD, "ordersx", token_kind_t::PLAIN},
        {sql_token_kind_t::WORD, "order_s", token_kind_t::PLAIN},
        {sql_token_kind_t::WORD, "select", token_kind_t::KEYWORD},
        {sql_token_kind_t::WORD, "varchar", token_kind_t::TYPE},
        {sql_token_kind_t::NAME, "\"anything\"", token_kind_t::TABLE},
        {sql_token_kind_t::NAME, "`x`", token_kind_t::TABLE},
        {sql_token_kind_t::COMMENT, "-- orders", token_kind_t::COMMENT},
        {sql_token_kind_t::STRING, "'orders'", token_kind_t::STRING},
        {sql_token_kind_t::NUMBER, "12", token_kind_t::NUMBER},
        {sql_token_kind_t::SEMICOLON, ";", token_kind_t::PUNCT},
        {sql_token_kind_t::PUNCTUATION, "(", token_kind_t::PUNCT},
        {sql_token_kind_t::DELIMITER, "$$", token_kind_t::PUNCT},
    };
    const std::string_view tables[] = {"orders", "ORDER", "Count", ""};
    for (const row_t& r : rows) EXPECT_EQ(vornel::p_sql_ink(r.kind, r.text, tables), r.want) << r.text;
    // The roles the cache stores per class.
    const viveverezo::code_role_t roles[] = {
        viveverezo::code_role_t::TEXT,   viveverezo::code_role_t::COMMENT, viveverezo::code_role_t::STRING,
        viveverezo::code_role_t::NUMBER, viveverezo::code_role_t::KEYWORD, viveverezo::code_role_t::FUNCTION,
        viveverezo::code_role_t::TYPE,   viveverezo::code_role_t::TYPE,    viveverezo::code_role_t::PUNCTUATION};
    for (int k = 0; k < 9; k++) EXPECT_EQ(vornel::p_token_role((token_kind_t)k), roles[k]) << k;
    std::vector<lexer_token_t> tokens;
    vornel::add_ink_token(tokens, 3, 4, token_kind_t::PLAIN);
    vornel::add_ink_token(tokens, 7, 2, token_kind_t::TABLE);
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0], (lexer_token_t{7, 2, viveverezo::code_role_t::TYPE, 7}));
}

TEST(EditorSyntax, TextColoursAgreeWithTheSplittersTokens) {
    // Without words longer than the splitter's word limit, the colours are those of read_whole's tokens.
    std::mt19937_64 rng(3);
    auto next = [&] { return rng(); };
    for (int engine = 0; engine < 5; engine++) {
        std::string text;
        for (int i = 0; i < 60; i++) text += lighter_check::SQL_PIECES[next() % 22];
        const zevod::sql_rules_t& rules = zevod::ENGINES[(zevod::engine_t)engine].rules;
        std::vector<zevod::sql_stream_token_t> found;
        zevod::read_whole(text, rules, &found, nullptr);
        std::vector<lexer_token_t> tokens;
        for (const zevod::sql_stream_token_t& t : found)
            vornel::add_ink_token(tokens, t.start, t.count,
                                  vornel::p_sql_ink(t.kind, std::string_view(text).substr(t.start, t.count), TABLES));
        EXPECT_EQ(fresh_inks(text, rules, TABLES), inks_of(tokens, (int64_t)text.size())) << "engine " << engine;
    }
}

TEST(EditorSyntax, TheRevisionRisesOnlyOnARealChange) {
    editor_fixture_t f("syntax/revision");
    editor_t& e = f.e();
    zevod::sql_rules_t rules = zevod::ENGINES[(zevod::engine_t)0].rules;
    std::vector<std::string> names = {"a", "B", ""};
    auto views = [&] { return std::vector<std::string_view>(names.begin(), names.end()); };
    vornel::highlight_editor(e, vornel::editor_language_t::SQL, rules, views());
    const uint64_t r0 = e.highlight_revision;
    struct step_t {
        const char* what;
        std::function<void()> change;
        int rise;
    } steps[] = {
        {"an equal list in new storage",
         [&] {
             names = {std::string("a"), std::string("B"), ""};
         },
         0},
        {"a name changes case", [&] { names[1] = "b"; }, 1},
        {"a name is added", [&] { names.push_back("c"); }, 1},
        {"a name is removed", [&] { names.pop_back(); }, 1},
        {"an equal copy of the rules", [&] { rules = zevod::sql_rules_t(rules); }, 0},
        {"a rule switch", [&] { rules.hash_comments = !rules.hash_comments; }, 1},
        {"equal word pairs elsewhere",
         [&] {
             static std::vector<zevod::sql_word_pair_t> copy;
             copy.assign(rules.write_pairs.begin(), rules.write_pairs.end());
             copy.push_back({});
             rules.write_pairs = std::span(copy.data(), copy.size() - 1);
         },
         1},
    };
    uint64_t want = r0;
    for (const step_t& s : steps) {
        s.change();
        vornel::highlight_editor(e, vornel::editor_language_t::SQL, rules, views());
        vornel::highlight_editor(e, vornel::editor_language_t::SQL, rules, views());
        want += (uint64_t)s.rise;
        EXPECT_EQ(e.highlight_revision, want) << s.what;
    }
    // The copies outlive the caller's names.
    names = {"zzz"};
    EXPECT_EQ(e.highlight_context.tables[0], "a");
}

TEST(EditorSyntax, RecolouringFollowsTheTableList) {
    editor_fixture_t f("syntax/recolour");
    vornel::set_editor_text(f.id, "SELECT x FROM orders;\n");
    editor_t& e = f.e();
    std::mt19937_64 rng(1);
    vornel::highlight_editor(e, vornel::editor_language_t::SQL, zevod::ENGINES[(zevod::engine_t)0].rules, {});
    EXPECT_EQ(settled_inks(e, rng)[15], 0);
    const std::string_view tables[] = {"ORDERS"};
    vornel::highlight_editor(e, vornel::editor_language_t::SQL, zevod::ENGINES[(zevod::engine_t)0].rules, tables);
    EXPECT_EQ(settled_inks(e, rng)[15], (uint8_t)token_kind_t::TABLE);
}

TEST(EditorSyntax, PlainTextHasNoTokensAndLineChunks) {
    editor_fixture_t f("syntax/plain");
    std::string text = "SELECT 1;\n'open\n" + std::string(70000, 'x') + "\nend";
    vornel::set_editor_text(f.id, text);
    editor_t& e = f.e();
    vornel::highlight_editor(e, vornel::editor_language_t::PLAIN, zevod::ENGINES[(zevod::engine_t)0].rules, TABLES);
    const text_stretch_t all{0, (int64_t)text.size()};
    EXPECT_TRUE(frame(e, {&all, 1}, UNLIMITED).empty());
    EXPECT_TRUE(vornel::highlight_end_tokens(e).done);
    ASSERT_EQ(e.highlight.ranges.size(), 1u);
    std::vector<int64_t> starts;
    for (const auto& c : e.highlight.ranges[0].window.chunks) starts.push_back(c.start);
    EXPECT_EQ(starts, (std::vector<int64_t>{0, 10, 16, 16 + 65536, 16 + 70001}));
}

// ---- Budgets -----------------------------------------------------------------------------------

TEST(EditorSyntax, AHugeTextOpenedAtItsEndShowsProvisionalColoursUntilTheCacheCatchesUp) {
    editor_fixture_t f("syntax/huge");
    // A string opened at the start colours the end once the main cache reaches it.
    std::string text = "SELECT 'a;\n";
    while (text.size() < 3000000) text += "select b from c where d = 1;\n";
    vornel::set_editor_text(f.id, text);
    editor_t& e = f.e();
    vornel::highlight_editor(e, vornel::editor_language_t::SQL, zevod::ENGINES[(zevod::engine_t)0].rules, {});
    const int64_t n = (int64_t)text.size();
    const text_stretch_t tail{n - 4000, n};
    std::vector<uint8_t> first = inks_of(frame(e, {&tail, 1}, 524288), n);
    EXPECT_TRUE(vuzar::p_redraw_requested());
    EXPECT_EQ(e.highlight_views.size(), 1u);
    EXPECT_NE(first[(size_t)n - 10], (uint8_t)token_kind_t::STRING) << "the stretch is lexed on its own";
    int frames = 1;
    std::vector<lexer_token_t> tokens;
    do {
        tokens = frame(e, {&tail, 1}, 524288);
        frames++;
    } while (vuzar::p_redraw_requested() && frames < 100);
    EXPECT_EQ(inks_of(tokens, n)[(size_t)n - 10], (uint8_t)token_kind_t::STRING);
    EXPECT_GE(frames, 3000000 / 600000);
    EXPECT_TRUE(e.highlight_views.empty());
}

TEST(EditorSyntax, AFrameScansAtMostTheBudgetAndVisibleStretchesAreKept) {
    editor_fixture_t f("syntax/budget");
    std::string text;
    for (int i = 0; i < 10000; i++) text += "SELECT a, b FROM t WHERE x = " + std::to_string(i) + ";\n";
    vornel::set_editor_text(f.id, text);
    editor_t& e = f.e();
    vornel::highlight_editor(e, vornel::editor_language_t::SQL, zevod::ENGINES[(zevod::engine_t)1].rules, {});
    const int64_t n = (int64_t)text.size();
    const text_stretch_t mid{e.lines[5000 - 40], e.lines[5000 + 40]};
    frame(e, {&mid, 1}, 524288);
    EXPECT_LE(e.highlight.scanned_bytes, 524288 + 2 * BIG_CHUNK);
    // Two stretches share one cache that keeps both.
    const text_stretch_t two[] = {{0, 2000}, {n - 2000, n}};
    for (int i = 0; i < 20 && (i == 0 || vuzar::p_redraw_requested()); i++) frame(e, two, 524288);
    EXPECT_FALSE(vuzar::p_redraw_requested());
    frame(e, two, 524288);
    EXPECT_EQ(e.highlight.scanned_bytes, 0);
}

TEST(EditorSyntax, TokensHeldToTheEndAppearOnceTheEndStateIsKnown) {
    struct row_t {
        int engine;
        std::string text;
    } rows[] = {
        {3, "SELECT 1\nGO"},
        {3, "SELECT 1\nGO 5"},
        {0, "DELIMITER $$"},
        {0, "CREATE PROCEDURE p()"},
    };
    for (const row_t& r : rows) {
        editor_fixture_t f("syntax/end");
        vornel::set_editor_text(f.id, r.text);
        editor_t& e = f.e();
        vornel::highlight_editor(e, vornel::editor_language_t::SQL, zevod::ENGINES[(zevod::engine_t)r.engine].rules,
                                 {});
        std::vector<zevod::sql_stream_token_t> found;
        zevod::read_whole(r.text, e.highlight_context.rules, &found, nullptr);
        std::vector<lexer_token_t> want;
        for (const zevod::sql_stream_token_t& t : found)
            vornel::add_ink_token(want, t.start, t.count,
                                  vornel::p_sql_ink(t.kind, std::string_view(r.text).substr(t.start, t.count), {}));
        const text_stretch_t all{0, (int64_t)r.text.size()};
        EXPECT_EQ(inks_of(frame(e, {&all, 1}, 524288), (int64_t)r.text.size()), inks_of(want, (int64_t)r.text.size()))
            << r.text;
    }
}

TEST(EditorSyntaxDeathTest, AKindOutsideTheTableIsFatal) {
    EXPECT_DEATH(vornel::p_token_role((token_kind_t)9),
                 "^fatal: " + test_support::literal("A token kind outside the colour table") + "\n$");
}

}  // namespace
