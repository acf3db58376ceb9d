// Line commands as one table: text with the caret "|" and the anchor "^" before and after.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "editor/input.h"
#include "editor_fixture.h"

namespace line_commands_test {

using editor_test::editor_fixture_t;
using editor_test::mark;
using editor_test::marked_t;
using editor_test::unmark;
using vornel::editor_t;

using op_t = std::function<void(editor_t&)>;
const op_t COMMENT = [](editor_t& e) { vornel::toggle_line_comments(e, "--"); };
const op_t DUPLICATE = [](editor_t& e) { vornel::duplicate_lines(e); };
const op_t UP = [](editor_t& e) { vornel::move_selected_lines(e, -1); };
const op_t DOWN = [](editor_t& e) { vornel::move_selected_lines(e, 1); };
const op_t UNINDENT = [](editor_t& e) { vornel::unindent_editor_lines(e); };

TEST(EditorLineCommands, EdgeCasesAsATable) {
    struct row_t {
        const char* what;
        const op_t& op;
        const char* before;
        const char* after;
    } rows[] = {
        {"indents 2 and 4 comment at column 2", COMMENT, "^  a\n    b|", "^  -- a\n  --   b|"},
        {"and come back", COMMENT, "^  -- a\n  --   b|", "^  a\n    b|"},
        {"one space after the prefix goes, a blank line stays", COMMENT, "^-- a\n\n--b|", "^a\n\nb|"},
        {"a mixed block is commented again", COMMENT, "^-- a\nb|", "^-- -- a\n-- b|"},
        {"blank lines: nothing", COMMENT, "x\n^  \n\t|\ny", "x\n^  \n\t|\ny"},
        {"caret moves right by 3", COMMENT, "SELE|CT 1", "-- SELE|CT 1"},
        {"and back", COMMENT, "-- SELE|CT 1", "SELE|CT 1"},
        {"never before the line start", COMMENT, "a\n-|- x", "a\n|x"},
        {"a selection ending at a line start leaves that line", COMMENT, "^a\n|b", "^-- a|\nb"},
        {"the caret line only", COMMENT, "a\nb|\nc", "a\n-- b|\nc"},
        {"duplicating the last line", DUPLICATE, "a\nb|c", "a\nbc\nb|c"},
        {"duplicating a selection", DUPLICATE, "^ab\nc|d\ne", "ab\ncd\n^ab\nc|d\ne"},
        {"the first line up: nothing", UP, "a|b\nc", "a|b\nc"},
        {"the last line down: nothing", DOWN, "a\nc|d", "a\nc|d"},
        {"up", UP, "ab\ncd\ne|f", "ab\ne|f\ncd"},
        {"two lines down below a third keep their selection", DOWN, "^ab\nc|d\nef\ng", "ef\n^ab\nc|d\ng"},
        {"a space and a tab lose the space only", UNINDENT, " \tx|", "\tx|"},
        {"a tab stays", UNINDENT, "\tx|", "\tx|"},
        {"a caret inside the removed spaces goes to the line start", UNINDENT, "a\n |  b", "a\n| b"},
        {"every line of the block", UNINDENT, "^   a\n b\nc|", "^ a\nb\nc|"},
        {"three lines lose two spaces each", UNINDENT, "  a\n ^   b\n    c|\n  d", "  a\n^  b\n  c|\n  d"},
    };
    for (const row_t& r : rows) {
        editor_fixture_t f("lines/table");
        const marked_t m = unmark(r.before);
        vornel::set_editor_text(f.id, m.text);
        editor_t& e = f.e();
        e.cursor = m.cursor;
        e.anchor = m.anchor;
        const int64_t steps = (int64_t)e.undo.size();
        r.op(e);
        EXPECT_EQ(mark(e), r.after) << r.what;
        // One undoable step that restores the text, or none when nothing changed.
        const bool changed = unmark(r.after).text != m.text;
        EXPECT_EQ((int64_t)e.undo.size(), steps + (changed ? 1 : 0)) << r.what;
        if (changed) {
            vornel::undo_editor(f.id);
            EXPECT_EQ(e.text, m.text) << r.what;
        }
    }
}

TEST(EditorLineCommands, TheWrappersLeaveAReadOnlyEditorAlone) {
    editor_fixture_t f("lines/wrappers");
    vornel::set_editor_text(f.id, "a");
    vornel::toggle_editor_comments(f.id);
    vornel::duplicate_editor_lines(f.id);
    EXPECT_EQ(f.e().text, "-- a\n-- a");
    f.e().read_only = true;
    vornel::toggle_editor_comments(f.id);
    vornel::duplicate_editor_lines(f.id);
    EXPECT_EQ(f.e().text, "-- a\n-- a");
}

}  // namespace
