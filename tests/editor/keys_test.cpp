// The text box's keys, one row per case: text with the caret "|" and the anchor "^" before and
// after, the completion list's state, read-only editors and a command that closes the tab.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/input.h"
#include "editor_fixture.h"
#include "vuzar/input/commands.h"
#include "vuzar/input/key_lookup.h"
#include "vuzar/ui.h"

namespace keys_test {

using editor_test::editor_fixture_t;
using editor_test::mark;
using editor_test::marked_t;
using editor_test::unmark;
using vornel::editor_t;
namespace ka = vuzar::key_action;

constexpr uint8_t NO = 0, SHIFT = 1, CTRL = 2, ALT = 4, CMD = 8;

std::string& clipboard() {
    static std::string text;
    return text;
}

vuzar::key_event_t key(std::string_view id, vuzar::key_action_t action, uint8_t extra) {
    vuzar::key_event_t ev;
    ev.focus = vornel::p_editor_text_id(id);
    ev.event.kind = vuzar::platform_event_kind_t::KEYBOARD;
    ev.event.key_pressed = true;
    ev.matches.actions = action;
    ev.matches.extras[(size_t)vuzar::p_key_action_index(action)] = (uint16_t)(1u << extra);
    return ev;
}

vuzar::key_event_t typed(std::string_view id, uint32_t cp, vuzar::key_action_t also = 0) {
    vuzar::key_event_t ev;
    ev.focus = vornel::p_editor_text_id(id);
    ev.event.kind = vuzar::platform_event_kind_t::TEXT;
    ev.event.character = cp;
    ev.matches.actions = also;
    return ev;
}

struct keys_fixture_t : editor_fixture_t {
    std::unique_ptr<vuzar::ui_t> ui = std::make_unique<vuzar::ui_t>();
    vornel::editor_options_t options;
    keys_fixture_t() : editor_fixture_t("keys/editor") {
        vornel::editor_clipboard_set = [](std::string_view text) { clipboard().assign(text); };
        vornel::editor_clipboard_get = [] { return clipboard(); };
        options.font = editor_test::test_font();
        options.line_height = 20;
    }
    void set(std::string_view marked) {
        const marked_t m = unmark(marked);
        vornel::set_editor_text(id, m.text);
        e().cursor = m.cursor;
        e().anchor = m.anchor;
        e().preferred_x = -1;
        vornel::layout_editor_rows(e(), options.font, 0);
    }
    editor_t* run(std::vector<vuzar::key_event_t> events) {
        ui->key_events = std::move(events);
        return vornel::handle_editor_keys(*ui, e(), id, options);
    }
};

TEST(EditorKeys, TheKeyTableOneRowPerCase) {
    struct row_t {
        const char* what;
        vuzar::key_action_t action;
        uint8_t extra;
        const char* before;
        const char* after;
        bool read_only = false;
        bool list_after = false;  // the completion list, open before every row
        const char* clip = nullptr;
    } rows[] = {
        {"left ctrl: line start", ka::MOVE_LEFT, CTRL, "ab\ncd|e", "ab\n|cde"},
        {"left cmd: line start", ka::MOVE_LEFT, CMD, "ab\ncd|e", "ab\n|cde"},
        {"left alt: word start", ka::MOVE_LEFT, ALT, "ab cd|e", "ab |cde"},
        {"left collapses to the start", ka::MOVE_LEFT, NO, "a^bc|d", "a|bcd"},
        {"shift left extends", ka::MOVE_LEFT, SHIFT, "a^bc|d", "a^b|cd"},
        {"left by a character", ka::MOVE_LEFT, NO, "\xc3\xa9|", "|\xc3\xa9"},
        {"right ctrl: line end", ka::MOVE_RIGHT, CTRL, "a|b\nc", "ab|\nc"},
        {"right alt: word end", ka::MOVE_RIGHT, ALT, "|ab cd", "ab| cd"},
        {"right collapses to the end", ka::MOVE_RIGHT, NO, "a|bc^d", "abc|d"},
        {"alt up moves the line", ka::MOVE_UP, ALT, "a\nb|", "b|\na"},
        {"alt down on the last line: nothing, list closed", ka::MOVE_DOWN, ALT, "a\nb|", "a\nb|"},
        {"alt up read-only: nothing, list closed", ka::MOVE_UP, ALT, "a\nb|", "a\nb|", true},
        {"ctrl down: text end", ka::MOVE_DOWN, CTRL, "a|b\ncd", "ab\ncd|"},
        {"shift ctrl up selects to the start", ka::MOVE_UP, SHIFT | CTRL, "ab\nc|d", "|ab\nc^d"},
        {"up keeps the column", ka::MOVE_UP, NO, "abc\nab|c", "ab|c\nabc"},
        {"down past the last row: text end", ka::MOVE_DOWN, NO, "ab\nc|d", "ab\ncd|"},
        {"page down in a small view: one row", ka::PAGE_DOWN, NO, "a|b\ncd\nef", "ab\nc|d\nef"},
        {"home: line start", ka::MOVE_FIRST, NO, "ab\ncd|", "ab\n|cd"},
        {"ctrl home: text start", ka::MOVE_FIRST, CTRL, "ab\ncd|", "|ab\ncd"},
        {"end: line end", ka::MOVE_LAST, NO, "|ab\ncd", "ab|\ncd"},
        {"ctrl end: text end", ka::MOVE_LAST, CTRL, "|ab\ncd", "ab\ncd|"},
        {"backspace in the word keeps the list", ka::DELETE_BACKWARD, NO, "sel|", "se|", false, true},
        {"backspace a selection", ka::DELETE_BACKWARD, NO, "a^bc|d", "a|d", false, true},
        {"ctrl backspace: to the line start", ka::DELETE_BACKWARD, CTRL, "ab\ncd|e", "ab\n|e", false, true},
        {"ctrl backspace at a line start: the line feed", ka::DELETE_BACKWARD, CTRL, "ab\n|cd", "ab|cd", false, true},
        {"alt backspace: the word", ka::DELETE_BACKWARD, ALT, "ab cd|", "ab |", false, true},
        {"backspace erasing the whole word closes the list", ka::DELETE_BACKWARD, NO, "s|", "|"},
        {"backspace at 0: nothing", ka::DELETE_BACKWARD, NO, "|ab", "|ab"},
        {"backspace read-only: nothing, list kept", ka::DELETE_BACKWARD, NO, "ab|", "ab|", true, true},
        {"delete forward", ka::DELETE_FORWARD, NO, "a|bc", "a|c"},
        {"alt delete: to the word end", ka::DELETE_FORWARD, ALT, "a|bc d", "a| d"},
        {"enter keeps the indent", ka::ACTIVATE, NO, "  ab|", "  ab\n  |"},
        {"ctrl enter: nothing", ka::ACTIVATE, CTRL, "ab|", "ab|", false, true},
        {"tab: two spaces", ka::FOCUS_NEXT, NO, "a|", "a  |"},
        {"shift tab matching focus-next types too", ka::FOCUS_NEXT, SHIFT, "a|", "a  |"},
        {"shift tab: unindent", ka::FOCUS_PREVIOUS, NO, "  a|", "a|"},
        {"tab read-only: nothing", ka::FOCUS_NEXT, NO, "a|", "a|", true, true},
        {"select all", ka::SELECT_ALL, NO, "a|b", "^ab|"},
        {"copy", ka::COPY, NO, "a^bc|d", "a^bc|d", false, false, "bc"},
        {"cut", ka::CUT, NO, "a^bc|d", "a|d", false, false, "bc"},
        {"cut without a selection: nothing", ka::CUT, NO, "ab|", "ab|", false, true, "old"},
        {"cut read-only: nothing", ka::CUT, NO, "a^b|", "a^b|", true, true, "old"},
        {"paste drops carriage returns", ka::PASTE, NO, "a|", "ax\ny|", false, false, "x\r\ny"},
        {"paste over a selection", ka::PASTE, NO, "^ab|c", "z|c", false, false, "z"},
        {"paste only carriage returns: nothing", ka::PASTE, NO, "a|", "a|", false, false, "\r\r"},
        {"paste read-only: nothing", ka::PASTE, NO, "a|", "a|", true, true, "x"},
        {"redo and rename are not the editor's", ka::REDO, NO, "a|", "a|", false, true},
    };
    keys_fixture_t f;
    for (const row_t& r : rows) {
        f.set(r.before);
        f.e().completion_open = true;
        f.e().completion_word_start = 0;
        f.e().read_only = r.read_only;
        clipboard() = r.action == ka::PASTE && r.clip ? r.clip : "old";
        ASSERT_EQ(f.run({key(f.id, r.action, r.extra)}), &f.e());
        EXPECT_EQ(mark(f.e()), r.after) << r.what;
        EXPECT_EQ(f.e().completion_open, r.list_after) << r.what;
        if (r.clip != nullptr && r.action != ka::PASTE) {
            EXPECT_EQ(clipboard(), r.clip) << r.what;
        }
    }
}

// shift+Tab as the key lookup reports it: its own action, and Tab's with shift as an extra
// modifier.
vuzar::key_event_t shift_tab(std::string_view id) {
    vuzar::key_event_t ev = key(id, ka::FOCUS_PREVIOUS, NO);
    ev.matches.actions |= ka::FOCUS_NEXT;
    ev.matches.extras[(size_t)vuzar::p_key_action_index(ka::FOCUS_NEXT)] = 1u << SHIFT;
    return ev;
}

// shift+Tab removes up to two leading spaces from the caret's line or every selected line, as
// one step that Undo takes back; Tab over a selection types two spaces in its place.
TEST(EditorKeys, ShiftTabRemovesIndentation) {
    struct row_t {
        const char* what;
        bool shift;
        const char* before;
        const char* after;
    } rows[] = {
        {"the caret's line", true, "    SELECT| 2;", "  SELECT| 2;"},
        {"every selected line", true, "  a\n^    b\n  c|\nd", "  a\n^  b\nc|\nd"},
        {"one space, none, two", true, "^ a\nb\n  c|", "^a\nb\nc|"},
        {"a caret inside the removed spaces", true, " | x", "|x"},
        {"a tab character stays", true, "\tSELECT|", "\tSELECT|"},
        {"tab over a selection: two spaces", false, "a^bc|d", "a  |d"},
    };
    keys_fixture_t f;
    for (const row_t& r : rows) {
        f.set(r.before);
        f.run({r.shift ? shift_tab(f.id) : key(f.id, ka::FOCUS_NEXT, NO)});
        EXPECT_EQ(mark(f.e()), r.after) << r.what;
        f.run({key(f.id, ka::UNDO, NO)});
        EXPECT_EQ(f.e().text, unmark(r.before).text) << r.what << ": undo brings the text back";
    }
}

TEST(EditorKeys, TypingUndoEscapeAndTheCompletionList) {
    keys_fixture_t f;
    f.set("|");
    // The letter that opens the list holds the frame's keys after it for the next frame, which
    // routes them to the list as it is then.
    f.run({typed(f.id, 's'), typed(f.id, 'e')});
    EXPECT_EQ(mark(f.e()), "s|");
    ASSERT_EQ(f.ui->held_events.size(), 1u);
    EXPECT_EQ(f.ui->held_events[0].event.character, static_cast<uint32_t>('e'));
    f.run({typed(f.id, 'e'), typed(f.id, 'l')});
    EXPECT_EQ(mark(f.e()), "sel|");
    EXPECT_TRUE(f.e().completion_open);
    EXPECT_FALSE(f.e().completion_forced);
    EXPECT_EQ(f.e().undo.size(), 1u) << "typing joins into one step";
    f.run({key(f.id, ka::CANCEL, NO)});
    EXPECT_FALSE(f.e().completion_open) << "Escape closes the list";
    f.run({typed(f.id, '(')});
    EXPECT_FALSE(f.e().completion_open) << "other characters do not open it";
    f.run({typed(f.id, 0xE9)});
    EXPECT_TRUE(f.e().completion_open) << "an accented letter opens it";
    for (const vuzar::key_event_t& event : {typed(f.id, ' '), typed(f.id, 0x110000), typed(f.id, 0x7F),
                                            typed(f.id, '\t'), typed(f.id, 'q', ka::MOVE_LEFT)})
        f.run({event});
    EXPECT_EQ(f.e().text, "sel(\xc3\xa9 \xef\xbf\xbd") << "controls and keys that matched an action type nothing";
    f.run({key(f.id, ka::UNDO, NO)});
    EXPECT_EQ(f.e().text, "");
    f.run({key(f.id, ka::UNDO, SHIFT)});
    EXPECT_EQ(f.e().text, "sel(\xc3\xa9 \xef\xbf\xbd");
    f.e().read_only = true;
    f.run({typed(f.id, 'x'), key(f.id, ka::UNDO, NO)});
    EXPECT_EQ(f.e().text, "sel(\xc3\xa9 \xef\xbf\xbd");
    // After ctrl+Down to the end, Up keeps the column remembered before.
    f.e().read_only = false;
    f.set("abcdef\nab|cdef\nabcdef");
    f.run({key(f.id, ka::MOVE_UP, NO), key(f.id, ka::MOVE_DOWN, CTRL), key(f.id, ka::MOVE_UP, NO)});
    EXPECT_EQ(mark(f.e()), "abcdef\nab|cdef\nabcdef");
    // Events of other controls and events already taken are left alone; offsets end clamped.
    vuzar::key_event_t other = typed(f.id, 'z');
    other.focus += 1;
    vuzar::key_event_t taken = typed(f.id, 'z');
    taken.ran = true;
    f.run({other, taken});
    EXPECT_EQ(f.e().text, "abcdef\nabcdef\nabcdef");
}

std::string& closing_id() {
    static std::string id;
    return id;
}

TEST(EditorKeys, ACommandThatClosesTheTabStopsTheHandling) {
    keys_fixture_t f;
    f.set("ab|");
    closing_id() = f.id;
    vuzar::command_config_t close;
    close.name = "test.close-tab";
    close.run = [](const vuzar::command_args_t&) { vornel::forget_editor(closing_id()); };
    vuzar::command(*f.ui, close);
    vuzar::command_config_t keep;
    keep.name = "test.keep";
    keep.run = [](const vuzar::command_args_t&) { vornel::insert_editor_text(closing_id(), "!"); };
    vuzar::command(*f.ui, keep);
    vuzar::key_event_t run_keep = typed(f.id, 'x');
    run_keep.command = "test.keep";
    EXPECT_EQ(f.run({run_keep, typed(f.id, 'y')}), &f.e());
    EXPECT_EQ(f.e().text, "ab!y") << "the command ran instead of typing, then the next key typed";
    vuzar::key_event_t run_close = typed(f.id, 'x');
    run_close.command = "test.close-tab";
    EXPECT_EQ(f.run({run_close, typed(f.id, 'y')}), nullptr);
    EXPECT_FALSE(vornel::editor_exists(f.id));
}

TEST(EditorKeys, DraggingExtendsByCharactersWordsAndLines) {
    struct row_t {
        const char* what;
        const char* before;  // the press put the anchor and caret
        int clicks;          // the press's click count: 1, 2 words, 3 lines
        int64_t to;          // the offset under the mouse
        const char* after;
    } rows[] = {
        {"a triple click on the last line selects to the text end", "ab\ncd\ne|f", 3, 7, "ab\ncd\n^ef|"},
        {"dragging up selects whole lines and keeps the clicked one", "ab\ncd\ne|f", 3, 1, "|ab\ncd\nef^"},
        {"a double click and a drag left", "alpha beta ga|mma", 2, 2, "|alpha beta gamma^"},
        {"a double click and a drag right", "al|pha beta gamma", 2, 7, "^alpha beta| gamma"},
        {"characters: the anchor stays", "ab^c|d", 1, 1, "a|b^cd"},
    };
    for (const row_t& r : rows) {
        editor_fixture_t f("keys/drag");
        const marked_t m = unmark(r.before);
        vornel::set_editor_text(f.id, m.text);
        editor_t& e = f.e();
        e.cursor = m.cursor;
        e.anchor = m.anchor;
        e.drag_lines = r.clicks >= 3;
        e.drag_words = r.clicks == 2;
        if (r.clicks >= 3) {
            const vornel::line_span_t line = vornel::p_line_span(e, vornel::p_line_at(e, e.cursor));
            e.drag_start = line.start;
            e.drag_end = line.end;
        } else if (r.clicks == 2) {
            const vornel::line_span_t word = vornel::p_word_bounds(e, e.cursor);
            e.drag_start = word.start;
            e.drag_end = word.end;
        }
        if (r.clicks > 1) vornel::drag_editor_selection(e, e.cursor);
        vornel::drag_editor_selection(e, r.to);
        EXPECT_EQ(mark(e), r.after) << r.what;
    }
}

TEST(EditorKeys, TheUpdateTakesTheOptionsAndLeavesAnUnfocusedEditorsKeysAlone) {
    keys_fixture_t f;
    f.set("SELECT 1;\nSELECT 2;|");
    f.options.read_only = true;
    f.options.language = vornel::editor_language_t::SQL;
    const std::string_view tables[] = {"t"};
    f.options.tables = tables;
    editor_t& e = f.e();
    e.completion_open = true;
    e.lex_bytes_left = 0;
    e.scroll.rect = e.scroll.fixed_clip = e.scroll.clip = {0, 0, 400, 300};
    e.scroll_to_line = 1;
    f.ui->key_events = {typed(f.id, 'x')};  // the text box has no focus: not typed
    EXPECT_FALSE(vornel::update_editor(*f.ui, f.id, f.options));
    EXPECT_TRUE(e.read_only);
    EXPECT_EQ(e.lex_bytes_left, 524288);
    EXPECT_EQ(e.highlight_context.language, vornel::editor_language_t::SQL);
    ASSERT_EQ(e.highlight_context.tables.size(), 1u);
    EXPECT_FALSE(e.completion_open);
    EXPECT_EQ(e.scroll_to_line, -1);
    EXPECT_EQ(e.text, "SELECT 1;\nSELECT 2;");
    const uint64_t revision = e.highlight_revision;
    vornel::update_editor(*f.ui, f.id, f.options);
    EXPECT_EQ(e.highlight_revision, revision) << "the same options again change nothing";
}

bool two_keywords(void*, const vornel::suggest_context_t&, std::string_view, bool,
                  std::vector<vornel::suggestion_t>& entries) {
    entries = {{"SELECT", "", vornel::suggestion_kind_t::KEYWORD, ""},
               {"SET", "", vornel::suggestion_kind_t::KEYWORD, ""}};
    return true;
}

// A key the completion list took comes back with what it settled: a pick of a row (clamped to
// the entries made again now) or the list's closing.
TEST(EditorKeys, KeysTheCompletionListSettled) {
    struct row_t {
        int64_t code;
        int64_t value;
        const char* after;
        bool open_after;
        // The text when the key comes: a letter typed in the same frame may have left the list
        // of the last frame without an entry.
        const char* before = "se|";
        bool tab = false;  // Tab (its list action, and Tab's own) instead of Enter
    };
    const row_t rows[] = {
        {vuzar::report_code::PICKED, 1, "SET |", false},
        {vuzar::report_code::PICKED, 9, "SET |", false},
        {vuzar::report_code::PICKED, -3, "SELECT |", false},
        {vuzar::report_code::CLOSED, 0, "se|", false},
        {0, 0, "se|", true},  // a move inside the list
        {vuzar::report_code::PICKED, 0, "sex\n|", false, "sex|"},
        {vuzar::report_code::PICKED, 0, "sex  |", false, "sex|", true},
    };
    for (const row_t& r : rows) {
        SCOPED_TRACE(r.after);
        SCOPED_TRACE(r.code);
        keys_fixture_t f;
        f.options.suggest = two_keywords;
        f.set(r.before);
        f.e().completion_open = true;
        vuzar::key_event_t ev = key(f.id, r.tab ? ka::FOCUS_NEXT : ka::ACTIVATE, NO);
        if (r.tab) {
            ev.matches.actions |= ka::COMPLETE;
            ev.matches.extras[(size_t)vuzar::p_key_action_index(ka::COMPLETE)] = 1;
        }
        ev.target = vornel::p_editor_part_id(f.id, 103);
        ev.outcome_code = r.code;
        ev.outcome_value = r.value;
        f.run({ev});
        EXPECT_EQ(mark(f.e()), r.after);
        EXPECT_EQ(f.e().completion_open, r.open_after);
    }
}

}  // namespace keys_test
