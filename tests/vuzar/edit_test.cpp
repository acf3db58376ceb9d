// The edit core: changes and their undo steps, joining, the history's cap, setting the text and
// the caret, the Escape text, limits; word classes and navigation; paste; and random edits.
#include "vuzar/edit/edit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/utf8.h"
#include "boxel_trees.h"
#include "vuzar/edit/words.h"

using namespace vuzar;
using kind_t = edit_step_kind_t;

namespace edit_test {

// One change: put the caret (and the anchor) somewhere, then insert or delete.
struct op_t {
    char what;  // 't' type, 'b' delete backward, 'f' delete forward, 'o' other, 'c' caret only
    std::string text;
    int64_t caret = -1;  // -1: leave it
    int64_t anchor = -1;
};

void run(edit_t& e, const op_t& op) {
    if (op.caret >= 0) {
        e.caret = op.caret;
        e.select_from = op.anchor >= 0 ? op.anchor : op.caret;
    }
    switch (op.what) {
        case 't':
            edit_insert(e, op.text, kind_t::TYPING);
            break;
        case 'o':
            edit_insert(e, op.text, kind_t::OTHER);
            break;
        case 'b':
            if (e.caret == e.select_from) e.select_from = edit_p_previous_character(e.bytes, e.caret);
            edit_change(e, "", kind_t::DELETING_BACKWARD);
            break;
        case 'f':
            if (e.caret == e.select_from) e.select_from = boxel_p_next_character(e.bytes, e.caret);
            edit_change(e, "", kind_t::DELETING_FORWARD);
            break;
        case 'c':
            edit_set_caret(e, op.caret, op.anchor);
            break;
    }
}

struct history_row_t {
    const char* name;
    std::string start;
    std::vector<op_t> ops;
    std::string after;
    int64_t steps;
    std::vector<std::string> undone;  // the text after each undo, in turn
};

TEST(EditCore, UndoStepsJoinAsTypingGoes) {
    const history_row_t rows[] = {
        {"three letters typed are one step", "", {{'t', "a"}, {'t', "b"}, {'t', "c"}}, "abc", 1, {""}},
        {"a newline ends the joining after it",
         "",
         {{'t', "a"}, {'t', "b"}, {'t', "\n"}, {'t', "c"}},
         "ab\nc",
         2,
         {"ab\n", ""}},
        {"deleting backward, then forward, are two steps",
         "abcdefgh",
         {{'b', "", 5}, {'b', ""}, {'b', ""}, {'f', ""}, {'f', ""}},
         "abh",
         2,
         {"abfgh", "abcdefgh"}},
        {"deleting after typing is a step of its own", "", {{'t', "x"}, {'t', "y"}, {'b', ""}}, "x", 2, {"xy", ""}},
        {"a caret move ends the joining", "", {{'t', "a"}, {'t', "b"}, {'c', "", 1}, {'t', "c"}}, "acb", 2, {"ab", ""}},
        {"typing elsewhere does not join", "12345", {{'t', "a", 0}, {'t', "b", 3}}, "a12b345", 2, {"a12345", "12345"}},
        {"typing on after replacing a selection joins it",
         "hello",
         {{'t', "J", 0, 1}, {'t', "!"}},
         "J!ello",
         1,
         {"hello"}},
        {"other changes never join", "", {{'o', "a"}, {'o', "b"}}, "ab", 2, {"a", ""}},
    };
    for (const history_row_t& r : rows) {
        edit_t e;
        edit_set_text(e, r.start);
        for (const op_t& op : r.ops) run(e, op);
        EXPECT_EQ(e.bytes, r.after) << r.name;
        EXPECT_EQ(e.undo_count, r.steps) << r.name;
        for (const std::string& text : r.undone) {
            EXPECT_TRUE(edit_undo(e)) << r.name;
            EXPECT_EQ(e.bytes, text) << r.name;
        }
        EXPECT_FALSE(edit_undo(e)) << r.name;
        while (edit_redo(e)) {
        }
        EXPECT_EQ(e.bytes, r.after) << r.name << " (redone)";
    }
}

TEST(EditCore, UndoRestoresTheCaretAndSelectionAndTypingDropsRedo) {
    edit_t e;
    edit_set_text(e, "hello world");
    edit_set_caret(e, 0, 5);  // "hello" selected
    edit_change(e, "bye", kind_t::OTHER);
    EXPECT_EQ(e.bytes, "bye world");
    EXPECT_EQ(e.caret, 3);
    edit_set_caret(e, 9, -1);
    edit_change(e, "!", kind_t::OTHER);
    ASSERT_TRUE(edit_undo(e));
    ASSERT_TRUE(edit_undo(e));
    EXPECT_EQ(e.bytes, "hello world");
    EXPECT_EQ(e.caret, 0);
    EXPECT_EQ(e.select_from, 5);
    edit_change(e, "X", kind_t::TYPING);
    EXPECT_FALSE(edit_redo(e));
    EXPECT_EQ(e.undo.size(), 1u);
}

TEST(EditCore, TheHistoryKeepsTwoHundredSteps) {
    edit_t e;
    for (int i = 0; i < 201; ++i) edit_change(e, "x", kind_t::OTHER);
    EXPECT_EQ(e.undo.size(), 200u);
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(edit_undo(e));
    EXPECT_FALSE(edit_undo(e));
    EXPECT_EQ(e.bytes, "x");  // the state after the first step
}

TEST(EditCore, SettingTheTextAndTheEscapeText) {
    edit_t e;
    edit_set_text(e, "first");
    edit_set_caret(e, 2, -1);
    edit_change(e, "X", kind_t::TYPING);
    edit_set_text(e, "fiXrst");  // the same text: only the caret moves
    EXPECT_EQ(e.caret, 6);
    EXPECT_EQ(e.undo_count, 1);
    uint64_t changes = e.changes;
    edit_set_text(e, "second");
    EXPECT_EQ(e.undo_count, 0);
    EXPECT_EQ(e.changes, changes + 1);
    EXPECT_EQ(e.set_changes, e.changes);
    EXPECT_FALSE(edit_p_draft(e));

    edit_change(e, " thing", kind_t::TYPING);
    edit_change(e, "s", kind_t::TYPING);
    EXPECT_TRUE(edit_p_draft(e));
    EXPECT_EQ(e.escape_text, "second");
    edit_revert(e);
    EXPECT_EQ(e.bytes, "second");
    EXPECT_FALSE(edit_p_draft(e));
    ASSERT_TRUE(edit_undo(e));  // reverting is one undoable step
    EXPECT_EQ(e.bytes, "second things");
}

TEST(EditCore, InsertHoldsTheCharacterLimit) {
    struct row_t {
        std::string text;
        int64_t caret, anchor;
        std::string pasted;
        std::string after;
    };
    const row_t rows[] = {
        {"abcd", 4, 4, "XYZ", "abcdX"},
        {"abcd", 1, 3, "XYZ\xC3\xA9", "aXYZd"},
        {"ab\xC3\xA9", 4, 4, "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", "ab\xC3\xA9\xE2\x82\xAC\xE2\x82\xAC"},
        {"abcde", 5, 5, "X", "abcde"},  // full: nothing is inserted
    };
    for (const row_t& r : rows) {
        edit_t e;
        e.max_characters = 5;
        edit_set_text(e, r.text);
        e.caret = r.caret;
        e.select_from = r.anchor;
        edit_insert(e, r.pasted, kind_t::OTHER);
        EXPECT_EQ(e.bytes, r.after) << r.text << " + " << r.pasted;
    }
}

TEST(EditCore, TheCaretLandsOnCharacterStarts) {
    edit_t e;
    edit_set_text(e,
                  "a\xE2\x82\xAC"
                  "b");
    edit_set_caret(e, 2, -1);
    EXPECT_EQ(e.caret, 1);
    EXPECT_EQ(e.select_from, 1);
    edit_set_caret(e, 99, 3);
    EXPECT_EQ(e.caret, 5);
    EXPECT_EQ(e.select_from, 1);
    edit_set_caret(e, -4, 99);
    EXPECT_EQ(e.caret, 0);
    EXPECT_EQ(e.select_from, 5);
}

TEST(EditCore, SplicesWidenTheEditedRangeOfTheWraps) {
    edit_t e;
    edit_set_text(e, "0123456789");
    e.wrap.font_id = 1;
    edit_splice(e, 2, 4, "abc");  // 01abc456789
    EXPECT_TRUE(e.wrap.edited);
    EXPECT_EQ(e.wrap.edited_from, 2);
    EXPECT_EQ(e.wrap.edited_to, 5);
    edit_splice(e, 8, 8, "xy");  // after the range
    EXPECT_EQ(e.wrap.edited_from, 2);
    EXPECT_EQ(e.wrap.edited_to, 10);
    edit_splice(e, 0, 3, "");  // over its start
    EXPECT_EQ(e.wrap.edited_from, 0);
    EXPECT_EQ(e.wrap.edited_to, 7);
    EXPECT_FALSE(e.spare_wrap.edited);  // not wrapped yet
}

// ---- Word classes and navigation ---------------------------------------------------------------

TEST(EditWords, ClassesOfCodePoints) {
    struct row_t {
        uint32_t code;
        edit_char_class_t cls;
    };
    const row_t rows[] = {
        {'\n', EDIT_LINE_BREAK},    {'\r', EDIT_LINE_BREAK},
        {'\t', EDIT_SPACE},         {' ', EDIT_SPACE},
        {0xA0, EDIT_SPACE},         {0x2003, EDIT_SPACE},
        {0x3000, EDIT_SPACE},       {0x200D, EDIT_JOINER},
        {0xFE0F, EDIT_JOINER},      {'_', EDIT_WORD},
        {'7', EDIT_WORD},           {'q', EDIT_WORD},
        {'-', EDIT_PUNCTUATION},    {0x01, EDIT_PUNCTUATION},
        {0xA9, EDIT_PUNCTUATION},   {0xD7, EDIT_PUNCTUATION},
        {0xE9, EDIT_WORD},          {0x3B1, EDIT_WORD},
        {0x4E2D, EDIT_WORD},        {0x2014, EDIT_PUNCTUATION},
        {0x20AC, EDIT_PUNCTUATION}, {0x3001, EDIT_PUNCTUATION},
        {0xFF0C, EDIT_PUNCTUATION}, {0xFF21, EDIT_WORD},
        {0xFF3F, EDIT_WORD},        {0x1F600, EDIT_PUNCTUATION},
        {0x0627, EDIT_WORD},        {0x060C, EDIT_PUNCTUATION},
    };
    for (const row_t& r : rows) EXPECT_EQ(edit_char_class(r.code), r.cls) << std::hex << r.code;
}

TEST(EditWords, DoubleClickBounds) {
    struct row_t {
        std::string text;
        int64_t offset, start, end;
    };
    const row_t rows[] = {
        {"don't stop", 2, 0, 5},                    // the contraction is one word
        {"'tis", 0, 0, 1},                          // an apostrophe at the start is punctuation
        {"a   b", 2, 1, 4},                         // a run of spaces
        {"ab\ncd", 2, 2, 2},                        // never a line break
        {"x \xE2\x9D\xA4\xEF\xB8\x8F y", 2, 2, 8},  // a symbol with its selector
        {"ab\xEF\xB8\x8F"
         "cd e",
         1, 0, 7},  // a letter with a variation selector is one word
        {"\xEF\xB8\x8F"
         "ab",
         0, 0, 5},  // a selector at offset 0 counts as a word
        {"foo", 3, 3, 3},
        {"a\xE2\x80\x99s b", 0, 0, 5},  // U+2019 inside a word
    };
    for (const row_t& r : rows) {
        edit_bounds_t got = edit_p_word_bounds(r.text, r.offset);
        EXPECT_EQ(got.start, r.start) << r.text;
        EXPECT_EQ(got.end, r.end) << r.text;
    }
}

TEST(EditWords, WordWiseMoves) {
    std::string_view t = "foo, bar";
    EXPECT_EQ(edit_p_previous_word(t, 8), 5);
    EXPECT_EQ(edit_p_previous_word(t, 5), 0);
    EXPECT_EQ(edit_p_previous_word(t, 0), 0);
    std::string_view u = "foo  bar";
    EXPECT_EQ(edit_p_next_word(u, 1), 5);
    EXPECT_EQ(edit_p_next_word(u, 5), 8);
    EXPECT_EQ(edit_p_next_word(u, 8), 8);
    std::string_view lines = "ab\n\ncd";
    EXPECT_EQ(edit_p_next_word(lines, 2), 3);  // a line break moves one character
    EXPECT_EQ(edit_p_next_word(lines, 0), 2);
    EXPECT_EQ(edit_p_previous_word(lines, 4), 3);
    EXPECT_EQ(edit_p_line_start(lines, 5), 4);
    EXPECT_EQ(edit_p_line_start(lines, 2), 0);
    EXPECT_EQ(edit_p_line_end(lines, 0), 2);
    EXPECT_EQ(edit_p_line_end(lines, 4), 6);

    edit_t e;
    e.lines = {{0, 3, 0, 0}, {3, 1, 0, 0}, {4, 2, 0, 0}};
    EXPECT_EQ(edit_p_line_at(e, 0), 0);
    EXPECT_EQ(edit_p_line_at(e, 3), 1);
    EXPECT_EQ(edit_p_line_at(e, 99), 2);
    e.lines.clear();
    EXPECT_EQ(edit_p_line_at(e, 5), 0);
}

// ---- Paste -------------------------------------------------------------------------------------

TEST(EditPaste, LineEndsTabsAndControls) {
    struct row_t {
        bool multiline, tabs;
        std::string pasted;
        std::string after;
    };
    const row_t rows[] = {
        {false, false, "one\r\ntwo", "one two"},
        {true, false, "one\r\ntwo\rthree\nfour", "one\ntwo\nthree\nfour"},
        {false, false, "a\tb", "a b"},
        {false, true, "a\tb", "a\tb"},
        {false, false,
         "a\x01\x7f"
         "b\xC2\x85"
         "c",
         "abc"},                             // C0, DEL and a C1 control dropped
        {false, false, "ok\xFF", "ok\xFF"},  // malformed bytes are kept as they are
        {false, false, "\x01\x02", "[]"},    // nothing left: the selection stays
    };
    for (const row_t& r : rows) {
        edit_t e;
        edit_set_text(e, "[]");
        e.multiline = r.multiline;
        e.keeps_tab_characters = r.tabs;
        e.caret = e.select_from = 1;
        edit_paste(e, r.pasted);
        std::string expected = r.after == "[]" ? "[]" : "[" + r.after + "]";
        EXPECT_EQ(e.bytes, expected) << r.pasted;
    }
    edit_t full;
    full.max_characters = 2;
    edit_set_text(full, "ab");
    edit_paste(full, "x");
    EXPECT_EQ(full.bytes, "ab");
    EXPECT_EQ(full.undo.size(), 0u);
}

// ---- Random edits ------------------------------------------------------------------------------

TEST(EditCore, RandomEditsKeepTheTextValidAndTheCaretInside) {
    const char* const PIECES[] = {"a",    "Z",  " ",     "\n",          "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
                                  "\r\n", "\t", "don't", "\xEF\xB8\x8F"};
    for (uint64_t seed = 1; seed <= 40; ++seed) {
        boxel_test::rng_t rng(seed);
        edit_t e;
        e.multiline = rng.chance(50);
        e.max_characters = rng.chance(30) ? rng.below(60) : 0;
        std::vector<std::string> seen;
        for (int step = 0; step < 400; ++step) {
            std::string_view text = e.bytes;
            int64_t count = (int64_t)text.size();
            switch (rng.below(10)) {
                case 0:
                {  // named first, last argument first: a call's argument order is the compiler's
                    const int64_t anchor = rng.chance(50) ? rng.below(count + 3) - 1 : -1;
                    edit_set_caret(e, rng.below(count + 3) - 1, anchor);
                }
                    break;
                case 1:
                    edit_set_caret(e, edit_p_next_word(text, e.caret), -1);
                    break;
                case 2:
                    edit_set_caret(e, edit_p_previous_word(text, e.caret), e.select_from);
                    break;
                case 3: {
                    std::string piece = PIECES[rng.below(11)];
                    edit_insert(e, piece, kind_t::TYPING);
                    break;
                }
                case 4: {
                    std::string pasted;
                    for (int64_t i = rng.below(5); i > 0; --i) pasted += PIECES[rng.below(11)];
                    edit_paste(e, pasted);
                    break;
                }
                case 5:
                    if (e.caret == e.select_from) e.select_from = edit_p_previous_character(text, e.caret);
                    edit_change(e, "", kind_t::DELETING_BACKWARD);
                    break;
                case 6:
                    if (e.caret == e.select_from) e.select_from = boxel_p_next_character(text, e.caret);
                    edit_change(e, "", kind_t::DELETING_FORWARD);
                    break;
                case 7:
                    edit_undo(e);
                    break;
                case 8:
                    edit_redo(e);
                    break;
                default: {
                    edit_bounds_t w = edit_p_word_bounds(text, e.caret);
                    edit_set_caret(e, w.end, w.start);
                    edit_revert(e);
                    break;
                }
            }
            count = (int64_t)e.bytes.size();
            ASSERT_TRUE(base::utf8_valid(e.bytes)) << "seed " << seed << " step " << step;
            ASSERT_GE(e.caret, 0);
            ASSERT_LE(e.caret, count);
            ASSERT_GE(e.select_from, 0);
            ASSERT_LE(e.select_from, count);
            ASSERT_EQ(text_p_character_start(e.bytes, e.caret), e.caret);
            ASSERT_EQ(text_p_character_start(e.bytes, e.select_from), e.select_from);
            ASSERT_LE(e.undo_count, (int64_t)e.undo.size());
            ASSERT_LE((int64_t)e.undo.size(), EDIT_UNDO_STEPS);
            if (e.max_characters > 0) {
                ASSERT_LE(edit_p_character_count(e.bytes), e.max_characters);
            }
        }
        // Undoing every step and redoing as many gives the text back.
        std::string last = e.bytes;
        int64_t steps = e.undo_count;
        while (edit_undo(e)) {
        }
        for (int64_t i = 0; i < steps; ++i) ASSERT_TRUE(edit_redo(e));
        EXPECT_EQ(e.bytes, last) << "seed " << seed;
    }
}

}  // namespace
