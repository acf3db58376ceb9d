// The find bar's searches and replacements over a real editor: stepping with wrap-around both
// ways, Replace only on a selection that is the find text, All without overlaps as one undo
// step, the count label, and what opening the bar takes from the selection.
#include "panes/shared/find.h"

#include <gtest/gtest.h>

#include "app/problems.h"
#include "app/query_frames.h"
#include "app/tabs_fixture.h"
#include "editor/module.h"
#include "vuzar/ui.h"

using namespace vornel;

namespace find_test {

using range_t = std::pair<int64_t, int64_t>;

class Find : public vornel_test::tabs_data_test {
  protected:
    tab_t tab;
    std::string id;

    void SetUp() override {
        tabs_data_test::SetUp();
        tab.id = "q-1";
        tab.document.kind = tab_kind_t::QUERY;
        id = tab_editor_id(tab);
        vuzar::edit_set_text(find_text, "");
        vuzar::edit_set_text(replace_text, "");
        find_bar_open = false;
    }
    void TearDown() override {
        forget_editor(id);
        find_bar_open = false;
        tabs_data_test::TearDown();
    }
    void set(std::string_view text, int64_t anchor, int64_t cursor) {
        set_editor_text(id, text);
        select_editor_text(id, anchor, cursor);
    }
    std::pair<int64_t, int64_t> selection() {
        const editor_t& e = editor_state(id);
        return {e.anchor, e.cursor};
    }
};

TEST_F(Find, NextAndPreviousWrapAround) {
    vuzar::edit_set_text(find_text, "abc");
    //        0         1         2
    //        0123456789012345678901234
    set("abc ABC x aBc", 5, 5);
    struct step_t {
        int64_t direction;
        int64_t from, to;
    } steps[] = {
        {+1, 10, 13},                            // the first that starts at or after the caret
        {+1, 0, 3},                              // wraps to the first
        {+1, 4, 7},   {-1, 0, 3}, {-1, 10, 13},  // wraps to the last
        {-1, 4, 7},
    };
    for (const step_t& s : steps) {
        find_match(tab, s.direction);
        EXPECT_EQ(selection(), range_t(s.from, s.to)) << s.direction;
    }
    // With nothing selected, Previous takes the last that starts before the caret.
    set("abc ABC x aBc", 8, 8);
    find_match(tab, -1);
    EXPECT_EQ(selection(), range_t(4, 7));

    // No match, or an empty find text: nothing moves.
    vuzar::edit_set_text(find_text, "zzz");
    find_match(tab, +1);
    EXPECT_EQ(selection(), range_t(4, 7));
    vuzar::edit_set_text(find_text, "");
    find_match(tab, -1);
    EXPECT_EQ(selection(), range_t(4, 7));
    // A tab without an editor: nothing happens.
    tab_t other;
    other.id = "q-9";
    vuzar::edit_set_text(find_text, "abc");
    find_match(other, 1);
    EXPECT_FALSE(editor_exists(tab_editor_id(other)));
}

TEST_F(Find, ReplaceActsOnlyOnASelectionThatIsTheFindText) {
    vuzar::edit_set_text(find_text, "abc");
    vuzar::edit_set_text(replace_text, "X");
    set("Abc Abcd abc", 0, 3);
    replace_match(tab, id);
    EXPECT_EQ(editor_text(id), "X Abcd abc") << "Abc is abc ignoring case";
    EXPECT_EQ(selection(), range_t(2, 5)) << "and the next match is selected";

    // The selection Abcd is no match: the first press only moves on.
    select_editor_text(id, 2, 6);
    replace_match(tab, id);
    EXPECT_EQ(editor_text(id), "X Abcd abc");
    EXPECT_EQ(selection(), range_t(7, 10));
    replace_match(tab, id);
    EXPECT_EQ(editor_text(id), "X Abcd X");
    // One undo step per replacement.
    EXPECT_TRUE(undo_editor(id));
    EXPECT_EQ(editor_text(id), "X Abcd abc");
}

TEST_F(Find, AllReplacesWithoutOverlapsAsOneUndoStep) {
    struct row_t {
        const char* text;
        const char* needle;
        const char* replacement;
        const char* want;
        int64_t count;
    } rows[] = {
        {"aaa", "a", "aa", "aaaaaa", 3}, {"aaaa", "aa", "b", "bb", 2},
        {"xAx", "x", "", "A", 2},        {"SELECT x, X FROM t", "x", "col", "SELECT col, col FROM t", 2},
        {"abc", "z", "y", "abc", 0},     {"", "a", "b", "", 0},
    };
    for (const row_t& r : rows) {
        std::string out;
        EXPECT_EQ(replace_every_match(r.text, r.needle, r.replacement, out), r.count) << r.text;
        EXPECT_EQ(out, r.want) << r.text;
    }

    take_notifications();
    set("x1 X2 x3\n", 0, 0);
    vuzar::edit_set_text(find_text, "x");
    vuzar::edit_set_text(replace_text, "yy");
    EXPECT_EQ(replace_all_matches(id), 3);
    EXPECT_EQ(editor_text(id), "yy1 yy2 yy3\n");
    EXPECT_EQ(query_frames::shown(), std::vector<std::string>{"Replaced 3"});
    EXPECT_TRUE(undo_editor(id));
    EXPECT_EQ(editor_text(id), "x1 X2 x3\n") << "one undo restores the whole text";
    const int64_t steps = editor_state(id).undo_index;

    vuzar::edit_set_text(find_text, "none");
    EXPECT_EQ(replace_all_matches(id), 0);
    EXPECT_EQ(query_frames::shown(), std::vector<std::string>{"Replaced 0"}) << "still shown";
    EXPECT_EQ(editor_state(id).undo_index, steps) << "and the history is untouched";
}

TEST_F(Find, CountLabel) {
    EXPECT_EQ(find_count_text(true, 0, true), "");
    EXPECT_EQ(find_count_text(false, 0, true), "No matches");
    EXPECT_EQ(find_count_text(false, 1, true), "1 match");
    EXPECT_EQ(find_count_text(false, 3, true), "3 matches");
    EXPECT_EQ(find_count_text(false, 1200, false), "1200+ matches");
}

TEST_F(Find, OpeningTakesAOneLineSelection) {
    vuzar::ui_t ui;
    vuzar::edit_set_text(find_text, "old");
    set("select 1\nfrom t", 0, 12);
    open_find(ui, tab);
    EXPECT_TRUE(find_bar_open);
    EXPECT_EQ(find_text.bytes, "old") << "a selection of two lines keeps the find text";
    EXPECT_TRUE(find_text.escape_keeps_focus);
    EXPECT_TRUE(replace_text.escape_keeps_focus);
    EXPECT_EQ(ui.input.focus_id, vuzar::p_id(FIND_FIELD_ID));
    EXPECT_EQ(find_text.select_from, 0);
    EXPECT_EQ(find_text.caret, 3) << "the whole text selected";

    select_editor_text(id, 7, 8);
    open_find(ui, tab);
    EXPECT_EQ(find_text.bytes, "1") << "part of one line replaces it";
    select_editor_text(id, 3, 3);
    open_find(ui, tab);
    EXPECT_EQ(find_text.bytes, "1") << "an empty selection keeps it";
}

}  // namespace
