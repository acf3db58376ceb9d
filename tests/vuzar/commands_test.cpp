// The command registry, its menus and rows, and the run queue: registration and its fatal
// rules, availability, labels, info, menu paths and letters, menu and right-click rows, choice
// menus, and the order in which queued commands run.
#include <gtest/gtest.h>

#include "key_fixture.h"

using namespace vuzar;
using namespace key_test;

namespace commands_test {

bool never(const command_args_t&) {
    return false;
}
bool always(const command_args_t&) {
    return true;
}

// ---- Registration ------------------------------------------------------------------------

TEST(Commands, RegistrationRecord) {
    ui_fixture_t f;
    command(*f.ui, {.name = "file.save-as",
                    .label = "Save &As\xE2\x80\xA6",
                    .menus = "&File;&Edit/Sub;",
                    .keys = "shift cmd S or F12",
                    .alias = "sa",
                    .icon = "save",
                    .tile_label = "&Save",
                    .data = 7,
                    .run = note_run});
    const command_t& c = f.ui->commands.commands[0];
    EXPECT_EQ(c.first_label, "Save As\xE2\x80\xA6");
    EXPECT_EQ(c.label, c.first_label);
    EXPECT_EQ(c.mnemonic, 5);
    EXPECT_EQ(c.tile_label, "Save");
    EXPECT_EQ(c.shortcut, "Ctrl+Shift+S");
    ASSERT_EQ(c.place_count, 2);
    const std::vector<menu_t>& menus = f.ui->commands.menus;
    ASSERT_EQ(menus.size(), 3u);
    EXPECT_EQ(menus[0].path, "File");
    EXPECT_EQ(menus[0].letter, 'f');
    EXPECT_TRUE(menus[0].bar);
    EXPECT_EQ(menus[2].path, "Edit/Sub");
    EXPECT_EQ(menus[2].parent, 1);
    EXPECT_EQ(menus[1].rows, (std::vector<int32_t>{~2}));
    EXPECT_EQ(menus[2].rows, (std::vector<int32_t>{0}));
    EXPECT_TRUE(f.ui->key_table.dirty);
}

TEST(Commands, FindPrefersNamesOverAliases) {
    ui_fixture_t f;
    command(*f.ui, {.name = "file.close-tab", .label = "Close", .alias = "q", .run = note_run});
    // Registration refuses a name equal to an alias; the lookup still ranks names first.
    command_t named;
    named.name = "q";
    f.ui->commands.commands.push_back(named);
    EXPECT_EQ(p_commands_find(f.ui->commands, "q"), 1);
    EXPECT_EQ(p_commands_find(f.ui->commands, "file.close-tab"), 0);
    EXPECT_EQ(p_commands_find(f.ui->commands, "nothing"), -1);
    EXPECT_EQ(p_commands_find(f.ui->commands, ""), -1);  // empty aliases never match
}

TEST(Commands, AvailabilityRunAndInfo) {
    ui_fixture_t f;
    ui_t& ui = *f.ui;
    f.add("file.save", "cmd S", 1);
    command(ui, {.name = "grid.next",
                 .label = "&Next",
                 .keys = "F3",
                 .set1_keys = "n",
                 .alias = "nx",
                 .checked = always,
                 .enabled = never,
                 .reason = [](const command_args_t&) { return std::string("Why"); },
                 .data = 2,
                 .run = note_run,
                 .scope = 4});
    EXPECT_TRUE(command_enabled(ui, 0));
    EXPECT_TRUE(command_shown(ui, 0));
    EXPECT_FALSE(command_checked(ui, 0));
    EXPECT_FALSE(command_enabled(ui, 1));
    EXPECT_TRUE(command_checked(ui, 1));

    ui.command_mask = 2;  // out of scope of grid.next only... and in scope of file.save (all bits)
    EXPECT_TRUE(command_enabled(ui, 0));
    ui.command_mask = 0;

    EXPECT_FALSE(command_run(ui, "grid.next"));
    EXPECT_FALSE(command_run(ui, "no.such"));
    frame_requests_reset();
    EXPECT_TRUE(command_run(ui, "file.save"));
    EXPECT_TRUE(p_redraw_requested());
    EXPECT_EQ(runs(), (std::vector<std::string>{"1"}));

    command_info_t info = command_info(ui, "nx");
    EXPECT_TRUE(info.found);
    EXPECT_FALSE(info.enabled);
    EXPECT_TRUE(info.checked);
    EXPECT_TRUE(info.shown);
    EXPECT_EQ(info.label, "Next");
    EXPECT_EQ(info.shortcut, "F3");
    EXPECT_EQ(info.keys, "n");
    command_info_t save = command_info(ui, "file.save");
    EXPECT_EQ(save.shortcut, "Ctrl+S");
    EXPECT_EQ(save.keys, "");
    command_info_t none = command_info(ui, "nope");
    EXPECT_FALSE(none.found);
    EXPECT_EQ(none.label, "");
}

TEST(Commands, RunMarksARecordedKeyEvent) {
    ui_fixture_t f;
    f.add("query.run", "F5", 1);
    key_event_t event;
    event.command = f.ui->commands.commands[0].name;
    f.ui->key_events.push_back(event);
    EXPECT_TRUE(command_run(*f.ui, "query.run"));
    EXPECT_TRUE(f.ui->key_row_ran);
}

TEST(Commands, SetLabel) {
    ui_fixture_t f;
    command(*f.ui, {.name = "file.recent/0", .label = "&Recent", .alias = "r0", .run = note_run});
    const char* before = f.ui->commands.commands[0].label.data();
    command_set_label(*f.ui, "r0", "&Recent");
    EXPECT_EQ(f.ui->commands.commands[0].label.data(), before);  // untouched
    command_set_label(*f.ui, "file.recent/0", "a.sql  \xC2\xB7  /tmp &x");
    EXPECT_EQ(f.ui->commands.commands[0].label, "a.sql  \xC2\xB7  /tmp x");
    EXPECT_EQ(f.ui->commands.commands[0].mnemonic, 15);  // counted in characters, not bytes
    EXPECT_EQ(f.ui->commands.commands[0].first_label, "Recent");
}

struct misuse_t {
    const char* sentence;
    void (*run)(ui_t& ui);
};

// Each case runs on a fresh UI and must stop with exactly its sentence.
template <size_t N>
void expect_fatal(const misuse_t (&cases)[N]) {
    for (const misuse_t& c : cases) {
        EXPECT_DEATH(
            {
                ui_t ui;
                c.run(ui);
            },
            literal(c.sentence))
            << c.sentence;
    }
}

TEST(CommandsDeath, RegistrationMisuseIsFatal) {
    const misuse_t cases[] = {
        {"command a.b: `run` is required", [](ui_t& ui) { command(ui, {.name = "a.b", .label = "A"}); }},
        {"command \"\": a name has no spaces or `;` and is not -, | or",
         [](ui_t& ui) { command(ui, {.name = "", .run = note_run}); }},
        {"command \"a b\": a name has no spaces or `;` and is not -, | or",
         [](ui_t& ui) { command(ui, {.name = "a b", .run = note_run}); }},
        {"command \"a;b\": a name has no spaces or `;` and is not -, | or",
         [](ui_t& ui) { command(ui, {.name = "a;b", .run = note_run}); }},
        {"command \"or\": a name has no spaces or `;` and is not -, | or",
         [](ui_t& ui) { command(ui, {.name = "or", .run = note_run}); }},
        {"command \"|\": a name has no spaces or `;` and is not -, | or",
         [](ui_t& ui) { command(ui, {.name = "|", .run = note_run}); }},
        {"command file.save: its name or alias \"\" is taken",
         [](ui_t& ui) {
             command(ui, {.name = "file.save", .run = note_run});
             command(ui, {.name = "file.save", .run = note_run});
         }},
        {"command w: its name or alias \"x\" is taken",
         [](ui_t& ui) {
             command(ui, {.name = "file.save", .alias = "w", .run = note_run});
             command(ui, {.name = "w", .alias = "x", .run = note_run});
         }},
        {"command File: a menu has that path",
         [](ui_t& ui) {
             command_menu(ui, {.path = "&File", .bar = true});
             command(ui, {.name = "File", .run = note_run});
         }},
        {"command a.b: bad key \"shift x\"",
         [](ui_t& ui) { command(ui, {.name = "a.b", .keys = "shift x", .run = note_run}); }},
        {"command a.b: bad key \"j  k\"",
         [](ui_t& ui) { command(ui, {.name = "a.b", .set1_keys = "j  k", .run = note_run}); }},
        {"command a.b: in more than 4 menus",
         [](ui_t& ui) { command(ui, {.name = "a.b", .menus = "A;B;C;D;E", .run = note_run}); }},
        {"command a.b: in File twice",
         [](ui_t& ui) { command(ui, {.name = "a.b", .menus = "&File;File", .run = note_run}); }},
        {"an empty menu path", [](ui_t& ui) { command(ui, {.name = "a.b", .menus = "A;;B", .run = note_run}); }},
        {"menu path \"A//B\" has an empty part",
         [](ui_t& ui) { command(ui, {.name = "a.b", .menus = "A//B", .run = note_run}); }},
        {"menu path \"A/\" has an empty part",
         [](ui_t& ui) { command(ui, {.name = "a.b", .menus = "A/", .run = note_run}); }},
        {"command a.b: Pick is a choice menu, which holds no rows",
         [](ui_t& ui) {
             command_menu(
                 ui,
                 {.path = "Pick", .choices = [](const command_args_t&) { return menu_choices_t{}; }, .pick = note_run});
             command(ui, {.name = "a.b", .menus = "Pick", .run = note_run});
         }},
        {"no command x.y", [](ui_t& ui) { command_set_label(ui, "x.y", "X"); }},
    };
    expect_fatal(cases);
}

TEST(CommandsDeath, MenuMisuseIsFatal) {
    const misuse_t cases[] = {
        {"menu a.b: a command has that name",
         [](ui_t& ui) {
             command(ui, {.name = "a.b", .run = note_run});
             command_menu(ui, {.path = "a.b"});
         }},
        {"menu File: declared twice; one command_menu call gives all it has",
         [](ui_t& ui) {
             command_menu(ui, {.path = "&File", .bar = true});
             command_menu(ui, {.path = "File"});
         }},
        {"menu P: a choice menu has both choices and pick",
         [](ui_t& ui) { command_menu(ui, {.path = "P", .pick = note_run}); }},
        {"menu P: a choice menu holds no rows",
         [](ui_t& ui) {
             command(ui, {.name = "a.b", .menus = "P", .run = note_run});
             command_menu(
                 ui,
                 {.path = "P", .choices = [](const command_args_t&) { return menu_choices_t{}; }, .pick = note_run});
         }},
        {"menu P: a choice menu is never a title of the bar: bar=false",
         [](ui_t& ui) {
             command_menu(ui, {.path = "P",
                               .bar = true,
                               .choices = [](const command_args_t&) { return menu_choices_t{}; },
                               .pick = note_run});
         }},
        {"right-click menu: \"nothing\" is no command and no menu",
         [](ui_t& ui) {
             std::vector<choice_value_t> values;
             const std::string_view entries[] = {"nothing"};
             command_items(ui, entries, values);
         }},
        {"right-click menu: no command \"b\" in \"a | b\"",
         [](ui_t& ui) {
             command(ui, {.name = "a", .run = note_run});
             std::vector<choice_value_t> values;
             const std::string_view entries[] = {"a | b"};
             command_items(ui, entries, values);
         }},
    };
    expect_fatal(cases);
}

// ---- Menus -------------------------------------------------------------------------------

TEST(Menus, PathsLettersAndBarFlags) {
    ui_fixture_t f;
    ui_t& ui = *f.ui;
    command_menu(ui, {.path = "File", .bar = true});
    command(ui, {.name = "file.new", .label = "&New", .menus = "&File", .run = note_run});
    command(ui, {.name = "file.open", .label = "&Open", .menus = "Fi&le", .run = note_run});
    ASSERT_EQ(ui.commands.menus.size(), 1u);
    EXPECT_EQ(ui.commands.menus[0].letter, 'f');  // the first mark wins
    EXPECT_EQ(ui.commands.menus[0].rows, (std::vector<int32_t>{0, 1}));

    command(ui, {.name = "file.export", .label = "CSV", .menus = "File/E&xport", .run = note_run});
    int32_t sub = commands_menu_at(ui.commands, "File/Export", false);
    EXPECT_TRUE(ui.commands.menus[static_cast<size_t>(sub)].bar);  // its top-level menu's flag
    command_menu(ui, {.path = "File/Export", .bar = false});
    EXPECT_TRUE(ui.commands.menus[static_cast<size_t>(sub)].bar);

    // A top-level menu commands made first can leave the bar by its declaration.
    command(ui, {.name = "tools.a", .label = "A", .menus = "Tools", .run = note_run});
    command_menu(ui, {.path = "Tools", .bar = false});
    EXPECT_FALSE(ui.commands.menus[static_cast<size_t>(commands_menu_at(ui.commands, "Tools", true))].bar);
}

TEST(Menus, RowsFromCommands) {
    ui_fixture_t f;
    ui_t& ui = *f.ui;
    command_menu(ui, {.path = "&Edit", .bar = true});
    command(
        ui,
        {.name = "edit.undo", .label = "&Undo", .menus = "&Edit", .keys = "cmd Z", .divider = true, .run = note_run});
    command(ui, {.name = "edit.hidden", .label = "Hidden", .menus = "&Edit", .shown = never, .run = note_run});
    command(ui, {.name = "edit.copy",
                 .label = "&Copy",
                 .menus = "&Edit",
                 .keys = "cmd C",
                 .checked = always,
                 .enabled = never,
                 .icon = "copy",
                 .divider = true,
                 .run = note_run});
    command_menu(ui, {.path = "Edit/More", .divider = true});
    command(ui, {.name = "edit.more", .label = "More", .menus = "Edit/More", .run = note_run});
    command_menu(ui, {.path = "Edit/Empty", .shown = never});
    command(ui, {.name = "edit.gone", .label = "Gone", .menus = "Edit/Empty", .run = note_run});

    std::vector<choice_value_t> values;
    std::vector<menu_item_t> rows = command_menu_items(ui, 0, values);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].label, "Undo");
    EXPECT_EQ(rows[0].shortcut, "Ctrl+Z");
    EXPECT_EQ(rows[0].number, 1u);
    EXPECT_EQ(rows[0].mnemonic, 0);
    EXPECT_FALSE(rows[0].divider);  // none at the top
    EXPECT_EQ(rows[1].name, "edit.copy");
    EXPECT_EQ(rows[1].number, 3u);
    EXPECT_TRUE(rows[1].divider);
    EXPECT_FALSE(rows[1].enabled);
    EXPECT_TRUE(rows[1].checked);
    EXPECT_EQ(rows[1].icon, "copy");
    EXPECT_EQ(rows[2].label, "More");
    EXPECT_EQ(rows[2].name, "Edit/More");
    EXPECT_EQ(rows[2].number, MENU_NUMBER_SUBMENU | 2u);
    EXPECT_TRUE(rows[2].divider);
    ASSERT_EQ(rows[2].submenu.size(), 1u);
    EXPECT_EQ(rows[2].submenu[0].name, "edit.more");

    // A shortcut override shows on the row after the key refresh.
    EXPECT_TRUE(key_bind_command(ui, "edit.undo", "alt Backspace", KEY_SET_MAIN).ok);
    keys_refresh(ui);
    EXPECT_EQ(command_menu_items(ui, 0, values)[0].shortcut, "Alt+Backspace");
}

TEST(Menus, RightClickListsAndTiles) {
    ui_fixture_t f;
    ui_t& ui = *f.ui;
    f.add("grid.copy", "", 1);
    f.add("grid.select-all", "", 2);
    command(ui, {.name = "grid.hidden", .label = "H", .shown = never, .run = note_run});
    command(ui, {.name = "grid.bold", .label = "Bold", .checked = always, .tile_label = "B", .run = note_run});
    std::vector<choice_value_t> values;

    const std::string_view list[] = {"-", "grid.copy", "-", "grid.hidden", "-", "grid.select-all", "-"};
    std::vector<menu_item_t> rows = command_items(ui, list, values);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_FALSE(rows[0].divider);
    EXPECT_TRUE(rows[1].divider);
    EXPECT_EQ(rows[1].name, "grid.select-all");

    const std::string_view tiles[] = {"grid.copy", "grid.hidden grid.hidden", "grid.bold | grid.copy"};
    rows = command_items(ui, tiles, values);
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_EQ(rows[1].tiles.size(), 2u);
    EXPECT_EQ(rows[1].tiles[0].label, "B");
    EXPECT_TRUE(rows[1].tiles[0].chosen);
    EXPECT_FALSE(rows[1].tiles[0].checked);
    EXPECT_EQ(rows[1].tiles[0].mnemonic, -1);
    EXPECT_FALSE(rows[1].tiles[0].divider);
    EXPECT_TRUE(rows[1].tiles[1].divider);
}

menu_choices_t three_choices(const command_args_t&) {
    menu_choices_t out;
    out.rows.resize(3);
    out.rows[0].label = "Header";
    out.rows[0].heading = true;
    out.rows[1].label = "One";
    out.rows[2].label = "Two";
    out.rows[2].name = "two";
    out.current = 2;
    return out;
}

TEST(Menus, ChoiceMenus) {
    ui_fixture_t f;
    ui_t& ui = *f.ui;
    command_menu(ui, {.path = "&View", .bar = true});
    command_menu(ui, {.path = "View/Theme", .choices = three_choices, .pick = note_run});
    std::vector<choice_value_t> values;
    std::vector<menu_item_t> rows = command_menu_items(ui, 0, values);
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0].submenu.size(), 3u);
    EXPECT_EQ(rows[0].submenu[0].number, 0u);  // a heading keeps its number
    EXPECT_EQ(rows[0].submenu[1].number, MENU_NUMBER_CHOICE | (1u << 16) | 1u);
    EXPECT_EQ(rows[0].submenu[1].name, "View/Theme/1");
    EXPECT_EQ(rows[0].submenu[2].name, "two");
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].number, static_cast<int32_t>(MENU_NUMBER_SUBMENU | 2u));
    EXPECT_EQ(values[0].value, 2);

    // Picking a choice queues the menu's pick with the row index.
    commands_queue_number(ui, rows[0].submenu[2].number);
    commands_run_queue(ui);
    EXPECT_EQ(runs(), (std::vector<std::string>{"2"}));
}

menu_choices_t too_many_choices(const command_args_t&) {
    menu_choices_t out;
    out.rows.resize(65537);
    return out;
}

TEST(MenusDeath, ChoiceNumbersRunOut) {
    EXPECT_DEATH(
        {
            ui_t ui;
            command_menu(ui, {.path = "Big", .choices = too_many_choices, .pick = note_run});
            std::vector<choice_value_t> values;
            command_menu_item(ui, 0, values);
        },
        literal("choice menu Big: too many menus or rows for its numbers"));
}

// ---- The run queue -----------------------------------------------------------------------

bool second_enabled = true;

void queue_second(const command_args_t& args) {
    note_run(args);
    commands_queue_row(args.ui->commands, 1);
}

TEST(CommandQueue, RunsInOrderAtTheEnd) {
    ui_fixture_t f;
    ui_t& ui = *f.ui;
    command(ui, {.name = "a.first", .label = "F", .data = 10, .run = queue_second});
    command(ui, {.name = "a.second",
                 .label = "S",
                 .enabled = [](const command_args_t&) { return second_enabled; },
                 .data = 20,
                 .run = note_run});
    f.add("a.third", "", 30);
    for (int i = 0; i < 6; i++) command_menu(ui, {.path = std::string_view("CDEFGH").substr(i, 1)});
    command_menu(ui, {.path = "Q", .choices = three_choices, .pick = note_run});  // menu 6

    second_enabled = true;
    commands_queue_number(ui, 3);                                    // a.third, as a menu pick
    commands_queue_row(ui.commands, 0);                              // a.first, as a settled key
    commands_queue_number(ui, MENU_NUMBER_SUBMENU | 1);              // a submenu: nothing
    commands_queue_number(ui, 0);                                    // nothing
    commands_queue_number(ui, 99);                                   // no such command
    commands_queue_number(ui, MENU_NUMBER_CHOICE | (6u << 16) | 5);  // row 5 of choice menu 6
    EXPECT_EQ(ui.commands.queue.size(), 3u);
    commands_run_queue(ui);
    EXPECT_EQ(runs(), (std::vector<std::string>{"30", "10", "5", "20"}));
    EXPECT_TRUE(ui.commands.queue.empty());

    // Disabled between the pick and the run: skipped, yet a redraw is requested.
    runs().clear();
    commands_queue_row(ui.commands, 1);
    second_enabled = false;
    frame_requests_reset();
    commands_run_queue(ui);
    EXPECT_TRUE(runs().empty());
    EXPECT_TRUE(p_redraw_requested());
    second_enabled = true;
}

// A run that runs frames of its own (a modal loop) runs the queue again from inside: the entry
// running is off the queue by then, and what follows it runs once.
void run_queue_inside(const command_args_t& args) {
    note_run(args);
    commands_run_queue(*args.ui);
}

TEST(CommandQueue, ARunThatRunsTheQueueAgainRunsEachEntryOnce) {
    ui_fixture_t f;
    ui_t& ui = *f.ui;
    command(ui, {.name = "a.modal", .label = "M", .data = 1, .run = run_queue_inside});
    command(ui, {.name = "a.next", .label = "N", .data = 2, .run = note_run});
    runs().clear();
    commands_queue_row(ui.commands, 0);
    commands_queue_row(ui.commands, 1);
    commands_run_queue(ui);
    EXPECT_EQ(runs(), (std::vector<std::string>{"1", "2"}));
    EXPECT_TRUE(ui.commands.queue.empty());
}

}  // namespace
