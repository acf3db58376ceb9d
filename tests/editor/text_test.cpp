// The editor's text store against a plain string: random replacements (typing with joins,
// deletions, replacements, multi-byte characters, runs of line feeds) keep the line starts,
// rows at several wrap widths and line widths equal to fresh computations; undo and redo walk
// the whole history back and forth; saved histories fit or are refused; the history's limits;
// replace_editor_text's cuts; ids that don't exist.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "editor_fixture.h"

namespace text_test {

using namespace vornel;
using editor_test::editor_fixture_t;
using editor_test::test_font;

std::vector<int64_t> line_starts(std::string_view text) {
    std::vector<int64_t> out{0};
    for (size_t i = 0; i < text.size(); i++)
        if (text[i] == '\n') out.push_back((int64_t)i + 1);
    return out;
}

// A random piece of text: letters and spaces, multi-byte characters, tabs, runs of line feeds.
std::string random_piece(std::mt19937_64& rng) {
    static const char* const parts[] = {"a", "b", "word", " ",  "  ", "\t",        "\n", "\n\n\n",
                                        "é", "è", "ü",    "中", "😀",  "SELECT 1;", "x"};
    std::string out;
    for (uint64_t i = 0, n = 1 + rng() % 4; i < n; i++) out += parts[rng() % (sizeof parts / sizeof *parts)];
    return out;
}

int64_t character_start(std::string_view text, int64_t at) {
    return at < (int64_t)text.size() ? vuzar::text_p_character_start(text, at) : at;
}

// One run of the model at a wrap width; returns nothing, reports through gtest.
void run_model(uint64_t seed, float width) {
    editor_fixture_t f("model");
    std::mt19937_64 rng(seed);
    std::string model;
    for (int i = 0; i < 30; i++) model += random_piece(rng);
    set_editor_text(f.id, model);
    editor_t& e = f.e();
    layout_editor_rows(e, test_font(), width);
    measure_editor_lines(e, test_font());
    const std::string first_text = model;
    const int64_t first_cursor = e.cursor;
    for (int step = 0; step < 300; step++) {
        editor_test::clock_now() += 0.1 + (double)(rng() % 10) / 10.0 * 0.9;  // 0.1 .. 1.0 s
        const int64_t n = (int64_t)model.size();
        int64_t from = character_start(model, (int64_t)(rng() % (uint64_t)(n + 1)));
        int64_t to = from;
        std::string inserted;
        bool typing = true;
        switch (rng() % 4) {
            case 0:  // typing at the caret
                from = to = e.cursor;
                inserted = random_piece(rng).substr(0, 1 + rng() % 2);
                if (!inserted.empty() && (uint8_t)inserted.back() >= 0x80) inserted = "q";
                break;
            case 1:  // backspace
                to = e.cursor;
                from = p_previous_codepoint(e, to);
                break;
            case 2:  // a replacement
                to = character_start(model, std::min<int64_t>(n, from + (int64_t)(rng() % 40)));
                inserted = random_piece(rng);
                typing = false;
                break;
            default:  // a deletion across lines
                to = character_start(model, std::min<int64_t>(n, from + (int64_t)(rng() % 200)));
                break;
        }
        if (from == to && inserted.empty()) continue;
        const int64_t version = e.version;
        replace_text_range(e, from, to, inserted, typing);
        e.cursor = e.anchor = from + (int64_t)inserted.size();
        model.replace((size_t)from, (size_t)(to - from), inserted);
        ASSERT_EQ(e.text, model) << "step " << step;
        ASSERT_EQ(e.version, version + 1);
        ASSERT_EQ(e.lines.values(), line_starts(model)) << "step " << step;
        editor_t fresh = editor_test::fresh_layout(model, test_font(), width);
        ASSERT_EQ(e.rows.values(), fresh.rows.values()) << "step " << step << " width " << width;
        ASSERT_EQ(e.row_of_line.values(), fresh.row_of_line.values()) << "step " << step;
        ASSERT_EQ(e.rows_version, e.version);
        ASSERT_EQ(e.widths_unmeasured, std::count(e.line_widths.begin(), e.line_widths.end(), -1.0f));
        measure_editor_lines(e, test_font());
        ASSERT_EQ(e.widths_unmeasured, 0);
        ASSERT_EQ(e.measure_from, (int64_t)e.lines.size());
        float widest = 0;
        for (size_t l = 0; l < e.lines.size(); l++) {
            line_span_t span = p_line_range(e, (int64_t)l);
            float w = vuzar::font_measure(
                test_font(), std::string_view(model).substr((size_t)span.start, (size_t)(span.end - span.start)), 0, 0);
            ASSERT_EQ(e.line_widths[l], w) << "line " << l;
            widest = std::max(widest, w);
        }
        ASSERT_EQ(e.widest_line, widest) << "step " << step;
    }
    // Undoing everything gives the first text and caret; redoing everything the last text.
    const std::string last_text = model;
    while (undo_editor(f.id)) {
    }
    EXPECT_EQ(e.text, first_text);
    EXPECT_EQ(e.cursor, first_cursor);
    EXPECT_EQ(e.lines.values(), line_starts(first_text));
    while (redo_editor(f.id)) {
    }
    EXPECT_EQ(e.text, last_text);
    EXPECT_EQ(e.rows.values(), editor_test::fresh_layout(last_text, test_font(), width).rows.values());
}

// The offsets whose shift waits against a plain array shifted at once: shifts and replacements
// at random places (the waiting boundary moves both ways), bulk reads and bisections.
TEST(EditorText, ShiftedOffsetsAgainstAPlainArray) {
    for (uint64_t seed = 1; seed <= 20; seed++) {
        SCOPED_TRACE(seed);
        std::mt19937_64 rng(seed);
        std::vector<int64_t> model;
        for (int i = 0; i < 50; i++) model.push_back(i * 10);
        shifted_offsets_t offsets;
        offsets.assign(model);
        auto index = [&](int64_t most) { return (int64_t)(rng() % (uint64_t)(most + 1)); };
        for (int step = 0; step < 400; step++) {
            const int64_t n = (int64_t)model.size();
            switch (rng() % 5) {
                case 0:
                case 1: {
                    const int64_t at = index(n), d = (int64_t)(rng() % 21) - 10;
                    offsets.add_from(at, d);
                    for (int64_t i = at; i < n; i++) model[(size_t)i] += d;
                    break;
                }
                case 2: {
                    const int64_t from = index(n), to = from + index(std::min<int64_t>(3, n - from));
                    std::vector<int64_t> fresh((size_t)(rng() % 4));
                    for (int64_t& v : fresh) v = (int64_t)(rng() % 1000);
                    offsets.replace(from, to, fresh);
                    model.erase(model.begin() + from, model.begin() + to);
                    model.insert(model.begin() + from, fresh.begin(), fresh.end());
                    break;
                }
                case 3: {
                    const int64_t from = index(n), to = from + index(n - from);
                    const std::span<const int64_t> got = offsets.exact(from, to);
                    ASSERT_TRUE(std::equal(got.begin(), got.end(), model.begin() + from, model.begin() + to));
                    break;
                }
                default:
                    offsets.push_back((int64_t)(rng() % 1000));
                    model.push_back(offsets.back());
            }
            ASSERT_EQ(offsets.values(), model) << "step " << step;
            ASSERT_EQ(offsets.size(), model.size());
            for (size_t i = 0; i < model.size(); i++) ASSERT_EQ(offsets[i], model[i]);
        }
        // Its storage handed over empty and given back filled, with nothing waiting.
        std::vector<int64_t> storage = offsets.release();
        ASSERT_TRUE(storage.empty());
        ASSERT_TRUE(offsets.empty());
        // Bisection over an ascending array.
        std::sort(model.begin(), model.end());
        storage = model;
        offsets.assign(std::move(storage));
        offsets.add_from((int64_t)model.size() / 2, 7);
        for (size_t i = model.size() / 2; i < model.size(); i++) model[i] += 7;
        for (int64_t v = -5; v < 1100; v += 3)
            ASSERT_EQ(offsets.upper_bound(0, (int64_t)model.size(), v),
                      std::upper_bound(model.begin(), model.end(), v) - model.begin());
    }
}

TEST(EditorText, ModelAgainstAStringAtEveryWrapWidth) {
    for (float width : {0.0f, 37.0f, 120.0f, 800.0f}) {
        SCOPED_TRACE(width);
        for (uint64_t seed = 1; seed <= 6; seed++) run_model(seed * 31 + (uint64_t)width, width);
    }
}

// A text of megabytes has room to type into, and an edit that outgrows the room may insert bytes
// of the text itself: they are copied before the text moves.
TEST(EditorText, ALargeTextGrowsByACopyOfItself) {
    editor_fixture_t f("grows");
    std::string text;
    while (text.size() < (5u << 20)) text += "SELECT 1;\n";
    set_editor_text(f.id, text);
    editor_t& e = f.e();
    EXPECT_GE(e.text.capacity(), text.size() + text.size() / 8);
    const char* const before = e.text.data();
    replace_text_range(e, 3, 3, "x", true);
    EXPECT_EQ(e.text.data(), before) << "one letter fits the room";
    replace_text_range(e, 0, 0, std::string_view(e.text), false);
    text.insert(3, "x");
    EXPECT_EQ(e.text, text + text);
    EXPECT_EQ(e.lines.values(), line_starts(text + text));
}

// The widest line is found again after the widest one is deleted.
TEST(EditorText, WidestLineAfterDeletingIt) {
    editor_fixture_t f("widest");
    set_editor_text(f.id, "short\nthe widest line of all\nmedium line\n");
    editor_t& e = f.e();
    measure_editor_lines(e, test_font());
    const float medium = vuzar::font_measure(test_font(), "medium line", 0, 0);
    replace_text_range(e, 6, 29, "", false);
    measure_editor_lines(e, test_font());
    EXPECT_EQ(e.widest_line, medium);
    EXPECT_EQ(e.widest_count, 1);
}

// ---------------------------------------------------------------------------------------------
// Undo steps
// ---------------------------------------------------------------------------------------------

struct typed_t {
    const char* name;
    // Each action: 't' types the letter after it, 'b' backspaces, 'd' deletes forward, 'p'
    // pauses a second, 'u' undoes, 's' selects the previous character (replaced by the next t).
    const char* actions;
    int64_t steps;  // steps in the history afterwards
};

TEST(EditorText, TypingJoinsIntoSteps) {
    const typed_t cases[] = {
        {"three letters typed quickly are one step", "tatbtc", 1},
        {"backspaces never join a step that inserted", "tatbbb", 2},
        {"three backspaces are one step", "pbbb", 1},
        {"three forward deletes are one step", "pddd", 1},
        {"a pause closes the step", "tatbptc", 2},
        {"typing after an undo never joins the step before it", "tatbptcutd", 2},
        {"a typed replacement of a selection starts a step the next letters join", "tapstbtc", 2},
    };
    for (const typed_t& c : cases) {
        SCOPED_TRACE(c.name);
        editor_fixture_t f("typing");
        set_editor_text(f.id, "0123456789");
        editor_t& e = f.e();
        e.cursor = e.anchor = 5;
        for (const char* a = c.actions; *a; a++) {
            editor_test::clock_now() += 0.1;
            switch (*a) {
                case 't': {
                    int64_t from = std::min(e.cursor, e.anchor), to = std::max(e.cursor, e.anchor);
                    replace_text_range(e, from, to, std::string(1, *++a), true);
                    e.cursor = e.anchor = from + 1;
                    break;
                }
                case 'b':
                    replace_text_range(e, e.cursor - 1, e.cursor, "", true);
                    e.cursor = e.anchor = e.cursor - 1;
                    break;
                case 'd':
                    replace_text_range(e, e.cursor, e.cursor + 1, "", true);
                    break;
                case 'p':
                    editor_test::clock_now() += 1;
                    break;
                case 'u':
                    undo_editor(f.id);
                    break;
                case 's':
                    e.anchor = e.cursor - 1;
                    break;
            }
        }
        EXPECT_EQ((int64_t)e.undo.size(), c.steps);
    }
    // Backspacing keeps the removed bytes in text order; undo restores text and caret.
    editor_fixture_t f("backspace");
    set_editor_text(f.id, "abcdef");
    editor_t& e = f.e();
    e.cursor = e.anchor = 5;
    for (int i = 0; i < 3; i++) {
        editor_test::clock_now() += 0.1;
        replace_text_range(e, e.cursor - 1, e.cursor, "", true);
        e.cursor = e.anchor = e.cursor - 1;
    }
    ASSERT_EQ(e.undo.size(), 1u);
    EXPECT_EQ(e.undo[0].change.removed, "cde");
    EXPECT_EQ(e.undo[0].change.at, 2);
    ASSERT_TRUE(undo_editor(f.id));
    EXPECT_EQ(e.text, "abcdef");
    EXPECT_EQ(e.cursor, 5);
}

TEST(EditorText, HistoryLimits) {
    editor_fixture_t f("limits");
    set_editor_text(f.id, "");
    editor_t& e = f.e();
    for (int i = 0; i < 1001; i++) replace_text_range(e, 0, 0, "x", false);
    EXPECT_EQ(e.undo.size(), 1000u);
    EXPECT_EQ(e.undo_index, 1000);
    // A single 9 MiB paste stays, alone past the byte limit; the older steps give way.
    const std::string paste(9u << 20, 'p');
    replace_text_range(e, 0, 0, paste, false);
    EXPECT_EQ(e.undo.back().change.inserted.size(), paste.size());
    EXPECT_EQ(e.undo_index, (int64_t)e.undo.size());
    ASSERT_TRUE(undo_editor(f.id));
    EXPECT_EQ(e.text, std::string(1001, 'x'));
}

TEST(EditorText, SavedHistoryFitsItsTextOnly) {
    editor_fixture_t f("history");
    set_editor_text(f.id, "SELECT 1;\nSELECT 2;\n");
    editor_t& e = f.e();
    replace_text_range(e, 7, 8, "42", false);
    replace_text_range(e, 0, 0, "-- x\n", false);
    replace_text_range(e, 5, 11, "", false);
    undo_editor(f.id);  // one redo step remains
    const std::vector<undo_step_t> steps = e.undo;
    const int64_t index = e.undo_index;
    const std::string text = e.text;
    EXPECT_TRUE(undo_steps_fit(text, steps, index));
    // A round trip through another editor keeps the history.
    editor_fixture_t g("history copy");
    set_editor_text(g.id, text);
    set_editor_history(g.id, steps, index);
    EXPECT_EQ(g.e().undo.size(), steps.size());
    EXPECT_EQ(g.e().undo_index, index);
    while (undo_editor(g.id)) {
    }
    EXPECT_EQ(g.e().text, "SELECT 1;\nSELECT 2;\n");
    // One changed byte anywhere the steps touch refuses the whole history.
    for (size_t at = 0; at < text.size(); at++) {
        std::string changed = text;
        changed[at] = changed[at] == '#' ? '%' : '#';
        set_editor_text(g.id, changed);
        set_editor_history(g.id, steps, index);
        bool fits = undo_steps_fit(changed, steps, index);
        EXPECT_EQ(g.e().undo.empty(), !fits);
        if (at >= 5 && at < 7) {
            EXPECT_FALSE(fits) << at;  // inside the undone step's inserted bytes
        }
    }
    set_editor_history(g.id, steps, index + 7);  // clamped to the count, then it does not fit
    EXPECT_EQ(g.e().undo_index, 0);
}

TEST(EditorText, ReplaceEditorTextCutsAtCharacterStarts) {
    struct case_t {
        const char* old_text;
        const char* new_text;
        int64_t at;
        const char* removed;
        const char* inserted;
    };
    const case_t cases[] = {
        {"caf\xC3\xA9!", "caf\xC3\xA8!", 3, "\xC3\xA9", "\xC3\xA8"},  // é -> è share their first byte
        {"abcabc", "abc", 3, "abc", ""},
        {"SELECT 1", "SELECT 12", 8, "", "2"},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.old_text);
        editor_fixture_t f("replace");
        set_editor_text(f.id, c.old_text);
        f.e().cursor = f.e().anchor = 2;
        replace_editor_text(f.id, c.new_text);
        ASSERT_EQ(f.e().undo.size(), 1u);
        EXPECT_EQ(f.e().undo[0].change.at, c.at);
        EXPECT_EQ(f.e().undo[0].change.removed, c.removed);
        EXPECT_EQ(f.e().undo[0].change.inserted, c.inserted);
        EXPECT_EQ(f.e().text, c.new_text);
        EXPECT_EQ(f.e().cursor, 2);
    }
    // An equal text changes nothing.
    editor_fixture_t f("equal");
    set_editor_text(f.id, "same");
    f.e().cursor = 3;
    const int64_t version = f.e().version;
    replace_editor_text(f.id, "same");
    EXPECT_EQ(f.e().version, version);
    EXPECT_TRUE(f.e().undo.empty());
    EXPECT_EQ(f.e().cursor, 3);
}

TEST(EditorText, IdsThatDoNotExistAnswerNeutrallyAndCreateNothing) {
    const std::string id = "missing#1";
    forget_editor(id);
    EXPECT_FALSE(editor_exists(id));
    EXPECT_EQ(editor_text(id), "");
    EXPECT_EQ(editor_version(id), 0);
    EXPECT_EQ(editor_selection(id), "");
    EXPECT_FALSE(editor_has_selection(id));
    EXPECT_EQ(editor_cursor_offset(id), 0);
    editor_position_t p = editor_cursor_position(id);
    EXPECT_EQ(p.line, 1);
    EXPECT_EQ(p.column, 1);
    EXPECT_TRUE(p.exact);
    EXPECT_FALSE(editor_can_undo(id));
    EXPECT_FALSE(editor_can_redo(id));
    EXPECT_FALSE(undo_editor(id));
    EXPECT_FALSE(redo_editor(id));
    EXPECT_TRUE(editor_history(id).steps.empty());
    forget_editor(id);
    EXPECT_FALSE(editor_exists(id));
    editor_state(id);
    EXPECT_TRUE(editor_exists(id));
    EXPECT_EQ(editor_state(id).lines.values(), std::vector<int64_t>{0});
    forget_editor(id);
}

TEST(EditorText, SelectionCaretAndStepping) {
    editor_fixture_t f("select");
    const std::string_view text = "  \twordé.x\nnext line\nlast";
    set_editor_text(f.id, text);
    select_editor_text(f.id, 100, 4);
    EXPECT_EQ(editor_selection(f.id), text.substr(4));
    select_editor_text(f.id, 5, 5);
    EXPECT_EQ(editor_selection(f.id), "");
    editor_t& e = f.e();
    // Words take é in and stop at the full stop and at spaces.
    EXPECT_EQ(p_word_end(e, 3), 9);
    EXPECT_EQ(p_word_start(e, 9, 0), 3);
    EXPECT_EQ(p_word_start(e, 9, 5), 5);
    // The indent of a new line stops at the caret.
    e.cursor = 3;
    EXPECT_EQ(newline_with_indent(e), "\n  \t");
    e.cursor = 1;
    EXPECT_EQ(newline_with_indent(e), "\n ");
    // Line and column from 1, counted in characters.
    e.cursor = 10;  // after "é."
    editor_position_t p = editor_cursor_position(f.id);
    EXPECT_EQ(p.line, 1);
    EXPECT_EQ(p.column, 10);
    EXPECT_TRUE(p.exact);
    e.cursor = (int64_t)e.text.size();
    EXPECT_EQ(editor_cursor_position(f.id).line, 3);
}

}  // namespace
