// Key lookup and settling: actions with extra modifiers, multi-stroke sequences and their
// timeout, typing boxes, owned and layered commands, repeats, and the recorded key events.
#include <gtest/gtest.h>

#include "key_fixture.h"

using namespace vuzar;
using namespace key_test;

namespace key_lookup_test {

constexpr id_t LIST = 11;
constexpr id_t PANEL = 12;
constexpr id_t FIELD = 13;
constexpr id_t DIALOG = 50;

// One UI with an input stand-in; step() runs an event through lookup and settling the way the
// frame input does, recording it as a key event.
struct keys_fixture_t : ui_fixture_t {
    fake_input_t input;
    double now = 10;

    keys_fixture_t() {
        input.target.focus = LIST;
        input.focus_chain = {LIST, PANEL};
    }

    void focus_field(bool typing_box = false) {
        input.target = {FIELD, 0, true, typing_box};
        input.focus_chain = {FIELD, PANEL};
    }

    // Gives whether the key was used.
    bool step(const platform_event_t& event, bool control_took = false) {
        keys_lookup(*ui, input, event, now);
        ui->key_events.push_back({});
        ui->key_table.current_key_event = static_cast<int64_t>(ui->key_events.size()) - 1;
        ui->key_events.back().matches = ui->key_match;
        return keys_settle(*ui, input, control_took, now);
    }

    bool matched(key_action_t action, uint8_t allowed = KEY_EXTRAS_NONE) const { return p_key(*ui, action, allowed); }
    int64_t pending() const { return ui->key_table.pending.count; }
};

TEST(KeyLookup, LetterSequenceWithinASecond) {
    keys_fixture_t f;
    EXPECT_TRUE(f.step(typed('g')));  // opens "g g": used, pending
    EXPECT_EQ(f.ui->key_match.actions, 0u);
    EXPECT_EQ(f.pending(), 1);
    f.now += 0.5;
    f.step(typed('g'));
    EXPECT_TRUE(f.matched(key_action::MOVE_FIRST));
    EXPECT_EQ(f.pending(), 0);

    // Too late: the second g only opens a new sequence.
    f.step(typed('g'));
    f.now += 1.5;
    EXPECT_TRUE(f.step(typed('g')));
    EXPECT_FALSE(f.matched(key_action::MOVE_FIRST));
    EXPECT_EQ(f.pending(), 1);

    // The focus moved: the same.
    f.input.target.focus = PANEL;
    f.input.focus_chain = {PANEL};
    f.step(typed('g'));
    EXPECT_FALSE(f.matched(key_action::MOVE_FIRST));
    EXPECT_EQ(f.pending(), 1);

    // A layer opened and closed in between: the same again.
    f.input.changes += 2;
    f.step(typed('g'));
    EXPECT_FALSE(f.matched(key_action::MOVE_FIRST));
}

TEST(KeyLookup, BrokenSequenceRetriesTheStrokeAlone) {
    keys_fixture_t f;
    f.step(typed('g'));
    f.step(typed('j'));
    EXPECT_TRUE(f.matched(key_action::MOVE_DOWN));
    EXPECT_EQ(f.pending(), 0);
}

TEST(KeyLookup, ControlTakingAKeyDropsThePending) {
    keys_fixture_t f;
    f.step(typed('g'));
    f.step(press(KEY_DOWN), true);
    EXPECT_EQ(f.pending(), 0);
}

TEST(KeyLookup, TypingSkipsLetterKeysAndCharacterBindings) {
    keys_fixture_t f;
    f.step(typed('G'));
    EXPECT_TRUE(f.matched(key_action::MOVE_LAST));
    f.focus_field();
    EXPECT_FALSE(f.step(typed('G')));
    EXPECT_EQ(f.ui->key_match.actions, 0u);
    f.step(typed('g'));
    EXPECT_EQ(f.pending(), 0);
    // Space types a blank; Enter still activates.
    f.step(press(KEY_SPACE));
    EXPECT_FALSE(f.matched(key_action::ACTIVATE));
    f.step(press(KEY_ENTER));
    EXPECT_TRUE(f.matched(key_action::ACTIVATE));
}

TEST(KeyLookup, ExtraModifiers) {
    keys_fixture_t f;
    f.step(press(KEY_DOWN, MOD_SHIFT));
    EXPECT_FALSE(f.matched(key_action::MOVE_DOWN, 0));
    EXPECT_TRUE(f.matched(key_action::MOVE_DOWN, MOD_SHIFT));
    EXPECT_TRUE(f.matched(key_action::MOVE_DOWN, KEY_EXTRAS_ANY));
    EXPECT_FALSE(f.matched(key_action::MOVE_DOWN, MOD_CTRL));
    EXPECT_EQ(p_key_extra_modifiers(*f.ui, key_action::MOVE_DOWN), MOD_SHIFT);
    EXPECT_EQ(f.ui->key_table.used_modifiers, 0);  // shift stays free for the selection

    f.step(press('Z', MOD_CTRL | MOD_SHIFT));
    EXPECT_TRUE(f.matched(key_action::REDO));
    EXPECT_FALSE(f.matched(key_action::UNDO));
    EXPECT_EQ(p_key_extra_modifiers_in(f.ui->key_match, key_action::UNDO), MOD_SHIFT);
    EXPECT_EQ(p_key_extra_modifiers(f.ui->key_events.back(), key_action::REDO), 0);
    EXPECT_TRUE(p_key(f.ui->key_events.back(), key_action::UNDO, MOD_SHIFT));

    // FOCUS_NEXT is asked before COMPLETE: both bound to Tab.
    f.step(press(KEY_TAB));
    EXPECT_EQ(p_key_first_of(*f.ui, key_action::COMPLETE | key_action::FOCUS_NEXT, 0), key_action::FOCUS_NEXT);
    EXPECT_EQ(p_key_first_of(*f.ui, key_action::COMPLETE | key_action::CANCEL, 0), key_action::COMPLETE);
}

TEST(KeyLookup, CommandsWhileTyping) {
    keys_fixture_t f;
    f.add("grid.mark", "m", 1);
    f.add("query.run", "F5", 2);
    f.add("file.save", "cmd S", 3);
    f.focus_field();
    EXPECT_FALSE(f.step(typed('m')));
    EXPECT_TRUE(f.step(press(KEY_F1 + 4)));
    EXPECT_TRUE(f.step(press('S', MOD_CTRL)));
    commands_run_queue(*f.ui);
    EXPECT_EQ(runs(), (std::vector<std::string>{"2", "3"}));
    EXPECT_EQ(f.ui->key_events.back().command, "file.save");
    EXPECT_TRUE(f.ui->key_events.back().ran);
}

TEST(KeyLookup, TypingBoxRunsItsOwnCommands) {
    keys_fixture_t f;
    f.add("query.run", "F5", 2);
    f.focus_field(true);
    EXPECT_TRUE(f.step(press(KEY_F1 + 4)));
    EXPECT_TRUE(f.ui->commands.queue.empty());
    const key_event_t& entry = f.ui->key_events.back();
    EXPECT_EQ(entry.command, "query.run");
    EXPECT_FALSE(entry.ran);
    // The editor runs it while reading its key events, once.
    EXPECT_TRUE(key_event_run_command(*f.ui, entry));
    EXPECT_TRUE(f.ui->key_row_ran);
    EXPECT_EQ(runs(), (std::vector<std::string>{"2"}));
}

TEST(KeyLookup, OwnersAndLayers) {
    keys_fixture_t f;
    f.add("app.find", "cmd F", 1);
    f.add("grid.find", "cmd F", 2, PANEL);
    f.add("other.find", "cmd F", 3, 99);
    f.step(press('F', MOD_CTRL));
    EXPECT_EQ(f.ui->key_table.best_row, 1);  // the focused panel's beats the global one

    f.input.target.focus = 77;  // somewhere outside the panel
    f.input.focus_chain = {77};
    f.step(press('F', MOD_CTRL));
    EXPECT_EQ(f.ui->key_table.best_row, 0);
    commands_run_queue(*f.ui);
    EXPECT_EQ(runs(), (std::vector<std::string>{"2", "1"}));
    runs().clear();

    // A dialog on top, nothing focused: only everywhere commands and the dialog's own.
    command(*f.ui,
            {.name = "app.quit", .label = "Quit", .keys = "cmd Q", .everywhere = true, .data = 4, .run = note_run});
    f.add("dialog.ok", "cmd Enter", 5, DIALOG);
    f.input.target = {0, DIALOG, false, false};
    f.input.focus_chain.clear();
    EXPECT_FALSE(f.step(press('F', MOD_CTRL)));
    EXPECT_TRUE(f.step(press('Q', MOD_CTRL)));
    EXPECT_TRUE(f.step(press(KEY_ENTER, MOD_CTRL)));
    commands_run_queue(*f.ui);
    EXPECT_EQ(runs(), (std::vector<std::string>{"4", "5"}));
}

TEST(KeyLookup, CommandSequencesAndHiddenCommands) {
    keys_fixture_t f;
    f.add("view.split", "cmd K cmd S", 1);
    command(*f.ui, {.name = "view.hidden",
                    .label = "Hidden",
                    .keys = "cmd J cmd J",
                    .shown = [](const command_args_t&) { return false; },
                    .data = 2,
                    .run = note_run});
    EXPECT_TRUE(f.step(press('K', MOD_CTRL)));
    EXPECT_EQ(f.pending(), 1);
    EXPECT_TRUE(f.step(press('S', MOD_CTRL)));
    // A hidden command neither opens a sequence nor runs.
    EXPECT_FALSE(f.step(press('J', MOD_CTRL)));
    EXPECT_EQ(f.pending(), 0);
    commands_run_queue(*f.ui);
    EXPECT_EQ(runs(), (std::vector<std::string>{"1"}));
}

TEST(KeyLookup, RepeatsRunOnlyRepeatingCommands) {
    keys_fixture_t f;
    f.add("file.save", "cmd S", 1);
    command(*f.ui,
            {.name = "view.zoom-in", .label = "Zoom", .keys = "cmd =", .repeats = true, .data = 2, .run = note_run});
    f.input.is_repeat = true;
    EXPECT_TRUE(f.step(press('S', MOD_CTRL)));  // runnable, so used; nothing queued
    EXPECT_TRUE(f.step(press(43, MOD_CTRL)));
    commands_run_queue(*f.ui);
    EXPECT_EQ(runs(), (std::vector<std::string>{"2"}));
}

TEST(KeyLookup, DisabledCommandIsNotUsed) {
    keys_fixture_t f;
    command(*f.ui, {.name = "file.save",
                    .label = "Save",
                    .keys = "cmd Left",
                    .enabled = [](const command_args_t&) { return false; },
                    .run = note_run});
    f.step(press(KEY_LEFT, MOD_CTRL));
    EXPECT_FALSE(key_bound(*f.ui));
    EXPECT_TRUE(key_unless_bound(*f.ui, key_action::MOVE_LEFT, 0));  // ctrl Left still moves the caret
    EXPECT_FALSE(f.ui->key_events.back().ran);
    EXPECT_TRUE(f.ui->commands.queue.empty());
}

TEST(KeyLookup, BoundChordWinsOverTheCaret) {
    keys_fixture_t f;
    f.add("tab.previous", "cmd Left", 1);
    f.step(press(KEY_LEFT, MOD_CTRL));
    EXPECT_TRUE(key_bound(*f.ui));
    EXPECT_FALSE(key_unless_bound(*f.ui, key_action::MOVE_LEFT, 0));
    EXPECT_TRUE(key_unless_bound(*f.ui, key_action::MOVE_LEFT, MOD_CTRL));
}

TEST(KeyLookupDeath, OneActionNotASet) {
    keys_fixture_t f;
    f.step(press(KEY_TAB));
    EXPECT_DEATH(p_key(*f.ui, key_action::FOCUS_NEXT | key_action::COMPLETE, 0), literal("one action, not a set"));
    EXPECT_DEATH(p_key_action_index(0), literal("one action, not a set"));
    EXPECT_FALSE(p_key(*f.ui, key_action::MOVE_UP | key_action::MOVE_DOWN, 0));  // neither matched
}

}  // namespace
