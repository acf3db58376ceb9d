// The key table: its build order, user overrides of command keys (bind, return to the
// defaults, empty, reset, errors), the settings' override list, and clash reports and logging.
#include <gtest/gtest.h>

#include "key_fixture.h"

using namespace vuzar;
using namespace key_test;

namespace key_table_test {

std::vector<std::string>& logged() {
    static std::vector<std::string> lines;
    return lines;
}

void capture(std::string_view line) {
    logged().emplace_back(line);
}

std::string row_keys(const key_binding_t& row) {
    return key_text(row.keys);
}

TEST(KeyTable, BuildOrderAndDefaults) {
    ui_fixture_t f;
    f.add("file.save", "cmd S", 1);
    command(*f.ui, {.name = "grid.next", .label = "Next", .set1_keys = "n", .run = note_run});
    keys_build(f.ui->key_table);
    const std::vector<key_binding_t>& table = f.ui->key_table.table;
    ASSERT_EQ(table.size(), 24u + 1 + 6 + 1);
    // 24 action rows of set 0: ACTIVATE has Enter and Space, each "cmd X or ctrl X" one row.
    EXPECT_EQ(table[10].action, key_action::ACTIVATE);
    EXPECT_EQ(row_keys(table[10]), "Enter");
    EXPECT_EQ(table[11].action, key_action::ACTIVATE);
    EXPECT_TRUE(table[11].character);
    EXPECT_EQ(table[11].keys.strokes[0], (key_stroke_t{KEY_SPACE, 0, 0}));  // stored as the Space key
    EXPECT_EQ(table[18].action, key_action::SELECT_ALL);
    EXPECT_EQ(table[19].action, key_action::COPY);
    EXPECT_EQ(table[24].command, 0);
    const char* letters[] = {"k", "j", "h", "l", "g g", "G"};
    for (size_t i = 0; i < 6; i++) {
        EXPECT_EQ(table[25 + i].set, KEY_SET_LETTERS);
        EXPECT_EQ(row_keys(table[25 + i]), letters[i]);
    }
    EXPECT_EQ(table[31].command, 1);
    EXPECT_TRUE(keys_clashes(*f.ui).empty());
    EXPECT_EQ(f.ui->key_table.generation, 1);
}

TEST(KeyTable, OverridesBindReturnEmptyAndReset) {
    ui_fixture_t f;
    f.add("file.save", "cmd S", 1);
    command(*f.ui, {.name = "file.close-tab", .label = "Close", .keys = "cmd W", .alias = "q", .run = note_run});
    ui_t& ui = *f.ui;
    keys_refresh(ui);
    EXPECT_EQ(ui.commands.commands[0].shortcut, "Ctrl+S");

    key_bind_result_t bound = key_bind_command(ui, "file.save", "shift ctrl S or F12", KEY_SET_MAIN);
    EXPECT_TRUE(bound.ok);
    EXPECT_EQ(bound.error, "");
    keys_refresh(ui);
    EXPECT_EQ(ui.commands.commands[0].shortcut, "Ctrl+Shift+S");
    EXPECT_TRUE(p_redraw_requested());

    // Bad input changes nothing and says what was wrong.
    size_t entries = ui.key_table.overrides.size();
    EXPECT_EQ(key_bind_command(ui, "file.nothing", "F3", KEY_SET_MAIN).error, "unknown command");
    EXPECT_EQ(key_bind_command(ui, "file.save", "shift s", KEY_SET_MAIN).error, "bad keys");
    EXPECT_EQ(key_bind_command(ui, "file.save", "ctrl  S", KEY_SET_MAIN).error, "bad keys");
    EXPECT_EQ(key_reset_command(ui, "nope", KEY_SET_MAIN).error, "unknown command");
    EXPECT_EQ(ui.key_table.overrides.size(), entries);

    // By alias, to no keys at all.
    EXPECT_TRUE(key_bind_command(ui, "q", "", KEY_SET_MAIN).ok);
    keys_refresh(ui);
    EXPECT_EQ(ui.commands.commands[1].shortcut, "");
    auto list = keys_overrides(ui, KEY_SET_MAIN);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], (std::pair<std::string, std::string>{"file.save", "shift cmd S or F12"}));
    EXPECT_EQ(list[1], (std::pair<std::string, std::string>{"file.close-tab", ""}));
    EXPECT_TRUE(keys_overrides(ui, KEY_SET_LETTERS).empty());

    // An action override is never listed.
    keys_override(ui.key_table, key_action::MOVE_UP, -1, KEY_SET_MAIN, keys_parse("ctrl K").sequences);
    EXPECT_EQ(keys_overrides(ui, KEY_SET_MAIN).size(), 2u);

    // Binding the default keys again (written another way) drops the override.
    EXPECT_TRUE(key_bind_command(ui, "file.save", "^S", KEY_SET_MAIN).ok);
    EXPECT_EQ(keys_overrides(ui, KEY_SET_MAIN).size(), 1u);
    EXPECT_TRUE(key_reset_command(ui, "file.close-tab", KEY_SET_MAIN).ok);
    EXPECT_TRUE(keys_overrides(ui, KEY_SET_MAIN).empty());
    keys_refresh(ui);
    EXPECT_EQ(ui.commands.commands[0].shortcut, "Ctrl+S");
    EXPECT_EQ(ui.commands.commands[1].shortcut, "Ctrl+W");
}

TEST(KeyTable, ActionOverrideReplacesTheDefault) {
    ui_fixture_t f;
    keys_override(f.ui->key_table, key_action::MOVE_UP, -1, KEY_SET_MAIN, keys_parse("ctrl K").sequences);
    keys_build(f.ui->key_table);
    int found = 0;
    for (const key_binding_t& row : f.ui->key_table.table) {
        if (row.action != key_action::MOVE_UP || row.set != KEY_SET_MAIN) continue;
        found++;
        EXPECT_TRUE(row.overridden);
        EXPECT_EQ(row_keys(row), "Ctrl+K");
    }
    EXPECT_EQ(found, 1);
    keys_forget_override(f.ui->key_table, key_action::MOVE_UP, -1, KEY_SET_MAIN);
    keys_build(f.ui->key_table);
    EXPECT_EQ(row_keys(f.ui->key_table.table[2]), "Up");
}

struct clash_case_t {
    const char* what;
    void (*setup)(ui_fixture_t& f);
    std::vector<std::string> expected;  // "first|second|keys|prefix"
};

std::string as_text(const key_clash_t& c) {
    return c.first + "|" + c.second + "|" + c.keys + "|" + (c.prefix ? "prefix" : "same");
}

TEST(KeyTable, Clashes) {
    const clash_case_t cases[] = {
        {"a command on F2 is not reported against an action",
         [](ui_fixture_t& f) { f.add("tab.rename", "F2", 0); },
         {}},
        {"a command on g starts MOVE_FIRST's g g",
         [](ui_fixture_t& f) { f.add("go.top", "g", 0); },
         {"go.top|move_first|g|prefix"}},
        {"Down starts a longer binding with shift as an extra",
         [](ui_fixture_t& f) { f.add("grid.extend", "shift Down x", 0); },
         {"move_down|grid.extend|Down|prefix"}},
        {"two commands, same keys, same owner",
         [](ui_fixture_t& f) {
             f.add("file.save", "cmd S", 0);
             f.add("file.save-all", "cmd S", 1);
         },
         {"file.save|file.save-all|Ctrl+S|same"}},
        {"two commands, same keys, other owners",
         [](ui_fixture_t& f) {
             f.add("file.save", "cmd S", 0, 7);
             f.add("file.save-all", "cmd S", 1, 8);
         },
         {}},
        {"an overridden action meets another action with extra modifiers",
         [](ui_fixture_t& f) {
             keys_override(f.ui->key_table, key_action::MOVE_UP, -1, KEY_SET_MAIN, keys_parse("shift Down").sequences);
         },
         {"move_up|move_down|Shift+Down|same"}},
        {"alt with a bar menu's mnemonic",
         [](ui_fixture_t& f) {
             command_menu(*f.ui, {.path = "&File", .bar = true});
             command_menu(*f.ui, {.path = "&Tools", .bar = false});
             f.add("view.find", "alt F", 0);
             f.add("view.tools", "alt T", 1);
         },
         {"view.find|File|Alt+F|same"}},
    };
    for (const clash_case_t& c : cases) {
        ui_fixture_t f;
        c.setup(f);
        std::vector<std::string> got;
        for (const key_clash_t& clash : keys_clashes(*f.ui)) got.push_back(as_text(clash));
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

TEST(KeyTable, EachClashIsLoggedOnce) {
    ui_fixture_t f;
    logged().clear();
    keys_set_log(capture);
    f.add("go.top", "g", 0);
    keys_refresh(*f.ui);
    keys_refresh(*f.ui);
    f.ui->key_table.dirty = true;  // rebuilt: the same clash again
    keys_refresh(*f.ui);
    EXPECT_TRUE(key_bind_command(*f.ui, "go.top", "g g x", KEY_SET_MAIN).ok);
    keys_refresh(*f.ui);
    keys_set_log(nullptr);
    EXPECT_EQ(logged(), (std::vector<std::string>{"vuzar: go.top and move_first both start with g",
                                                  "vuzar: move_first and go.top both start with g g"}));
}

TEST(KeyTableDeath, AnOverrideTheFormatCannotWrite) {
    ui_fixture_t f;
    f.add("file.save", "cmd S", 0);
    key_sequences_t meta(1);
    meta[0].count = 1;
    meta[0].strokes[0] = {'S', 0, MOD_META};
    keys_override(f.ui->key_table, 0, 0, KEY_SET_MAIN, meta);
    EXPECT_DEATH(keys_overrides(*f.ui, KEY_SET_MAIN),
                 literal("an override of file.save that the key-string format cannot write"));
}

}  // namespace
