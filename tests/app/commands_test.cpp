// The command table: a golden dump of every registration against the table the program is meant
// to have, the bar menus it makes, the shortcut overrides of the settings at start-up, and the
// runs that only move the active tab or flip a setting.
#include "app/commands.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "app/command_rules.h"
#include "app/queries.h"
#include "app/settings.h"
#include "app/sources.h"
#include "base/clock.h"
#include "editor/module.h"
#include "query_frames.h"
#include "support/patience.h"
#include "tabs_fixture.h"
#include "vuzar/input/key_table.h"
#include "vuzar/input/keys.h"
#include "vuzar/input/menus.h"
#include "vuzar/ui.h"

using namespace vornel;
using namespace vornel_test;

namespace commands_test {

// name | label with its "&" | menu | default keys | icon | rule | alias | flags
constexpr std::string_view GOLDEN = R"(
app.about | &About Vornel | &Help |  |  |  |  | app-menu
app.settings | Settings… |  | cmd , | settings |  |  | app-menu
app.quit | Quit Vornel |  | cmd Q | quit |  |  | app-menu over-layers
file.new-query | &New Query | &File | cmd T | new-document | can_new_query |  |
file.new-database | New &Schema… | &File |  | new-schema |  |  |
file.goto-table | &Go to Table… | &File | cmd P | search |  |  |
source.add | Ne&w Connection… | &File |  | add-connection |  |  |
source.master | &Master Password… | &File |  | lock | can_set_master_password |  |
file.open | &Open… | &File | cmd O | open |  |  | divider
file.save | &Save | &File | cmd S | save | can_save | w |
file.save-as | Save &As… | &File | shift cmd S | save-as | can_save |  |
document.save-copy | Save a &Copy… | &File |  | export | can_export_definition |  |
document.refresh | &Refresh | &View |  | refresh | can_refresh |  |
document.open-query | Open as &Query | &Query |  | tab-sql | can_query_definition |  |
file.close-tab | &Close Tab | &File | cmd W | close | any_tab | q | divider
file.reopen-tab | &Reopen Closed Tab | &File | shift cmd T | reopen | can_reopen |  |
file.recent/0 |  |  |  | tab-sql |  |  | shown
file.recent/1 |  |  |  | tab-sql |  |  | shown
file.recent/2 |  |  |  | tab-sql |  |  | shown
file.recent/3 |  |  |  | tab-sql |  |  | shown
file.recent/4 |  |  |  | tab-sql |  |  | shown
file.recent/5 |  |  |  | tab-sql |  |  | shown
file.recent/6 |  |  |  | tab-sql |  |  | shown
file.recent/7 |  |  |  | tab-sql |  |  | shown
file.recent/8 |  |  |  | tab-sql |  |  | shown
file.recent/9 |  |  |  | tab-sql |  |  | shown
edit.undo | &Undo | &Edit | cmd Z | undo | can_undo |  |
edit.redo | &Redo | &Edit | shift cmd Z | redo | can_redo |  |
edit.comment | Toggle &Comment | &Edit | cmd / | code-comment | can_edit_sql |  | divider
edit.duplicate-lines | &Duplicate Lines | &Edit | shift cmd D | duplicate | can_edit_sql |  |
edit.complete | Complete | &Edit | ctrl Space | autocomplete | can_edit_sql |  |
edit.find | &Find… | &Edit | cmd F | search | can_find |  | divider
edit.find-next | Find &Next | &Edit | cmd G | arrow-down | can_find |  |
edit.find-previous | Find &Previous | &Edit | shift cmd G | arrow-up | can_find |  |
query.run | &Run Statement | &Query | cmd Enter | play | can_run |  |
query.run-all | Run &All | &Query | shift cmd Enter | run-all | can_run |  |
query.bulk-run | &Bulk Run | &Query | alt cmd Enter | bulk-run | can_bulk_run |  |
query.cancel | &Cancel | &Query | cmd . | stop | can_cancel |  |
query.row-cancel | Cancel |  | cmd . |  | can_cancel |  | layer=grid/row-dialog over-layers
query.connect | Co&nnect Tab | &Query |  | connect | can_connect |  | shown
query.reconnect | Reco&nnect Tab | &Query |  | connect | can_connect |  | shown
query.disconnect | &Disconnect Tab | &Query |  | disconnect | can_disconnect |  |
query.commit | Co&mmit | &Query |  | check | can_commit |  |
query.rollback | R&oll Back | &Query |  | revert | can_roll_back |  |
query.explain | &Explain | &Query | cmd E | explain | can_run |  |
query.history | &History… | &Query | cmd Y | history |  |  |
query.format | &Format SQL | &Query | shift alt cmd F | align-left | can_format |  | divider
view.pane | &Data Sources | &View | cmd B | pane-toggle-right |  |  | checked
view.command-line | &Command Line… | &View | : or ; or shift cmd P | command-line |  |  |
view.next-tab | &Next Tab | &View | shift cmd ] or ctrl Tab | chevron | any_tab |  | divider
view.previous-tab | &Previous Tab | &View | shift cmd [ or shift ctrl Tab | chevron-back | any_tab |  |
view.tab/1 | Tab 1 |  | cmd 1 |  | any_tab |  |
view.tab/2 | Tab 2 |  | cmd 2 |  | any_tab |  |
view.tab/3 | Tab 3 |  | cmd 3 |  | any_tab |  |
view.tab/4 | Tab 4 |  | cmd 4 |  | any_tab |  |
view.tab/5 | Tab 5 |  | cmd 5 |  | any_tab |  |
view.tab/6 | Tab 6 |  | cmd 6 |  | any_tab |  |
view.tab/7 | Tab 7 |  | cmd 7 |  | any_tab |  |
view.tab/8 | Tab 8 |  | cmd 8 |  | any_tab |  |
view.tab/9 | Tab 9 |  | cmd 9 |  | any_tab |  |
view.zoom-in | Zoom &In | &View | cmd + | add | can_zoom_in |  | divider repeats
view.zoom-out | Zoom &Out | &View | cmd - | minus | can_zoom_out |  | repeats
view.zoom-reset | &Actual Size | &View | cmd 0 | zoom-reset | can_reset_zoom |  |
help.copy-log | &Copy Log for a Problem Report | &Help |  | copy |  |  | shown
)";

struct named_rule_t {
    std::string_view name;
    command_rule_pair_t pair;
};
const named_rule_t RULES[] = {
    {"any_tab", command_rule<any_tab>()},
    {"can_save", command_rule<can_save>()},
    {"can_find", command_rule<can_find>()},
    {"can_run", command_rule<can_run>()},
    {"can_bulk_run", command_rule<can_bulk_run>()},
    {"can_undo", command_rule<can_undo>()},
    {"can_redo", command_rule<can_redo>()},
    {"can_cancel", command_rule<can_cancel>()},
    {"can_disconnect", command_rule<can_disconnect>()},
    {"can_export_definition", command_rule<can_export_definition>()},
    {"can_query_definition", command_rule<can_query_definition>()},
    {"can_refresh", command_rule<can_refresh>()},
    {"can_format", command_rule<can_format>()},
    {"can_zoom_in", command_rule<can_zoom_in>()},
    {"can_zoom_out", command_rule<can_zoom_out>()},
    {"can_reset_zoom", command_rule<can_reset_zoom>()},
    {"can_edit_sql", command_rule<can_edit_sql>()},
    {"can_connect", command_rule<can_connect>()},
    {"can_commit", command_rule<can_commit>()},
    {"can_roll_back", command_rule<can_roll_back>()},
    {"can_new_query", command_rule<can_new_query>()},
    {"can_set_master_password", command_rule<can_set_master_password>()},
    {"can_reopen", command_rule<can_reopen>()},
};

std::string rule_name(const vuzar::command_t& c) {
    if (!c.enabled && !c.reason) return "";
    for (const named_rule_t& r : RULES)
        if (r.pair.enabled == c.enabled && r.pair.reason == c.reason) return std::string(r.name);
    return "?";
}

// The label with "&" put back before its mnemonic character.
std::string marked(std::string_view shown, int32_t mnemonic) {
    if (mnemonic < 0) return std::string(shown);
    size_t at = 0;
    for (int32_t n = 0; n < mnemonic && at < shown.size(); n++) {
        at++;
        while (at < shown.size() && ((unsigned char)shown[at] & 0xC0) == 0x80) at++;
    }
    return std::string(shown.substr(0, at)) + "&" + std::string(shown.substr(at));
}

std::string keys_of(vuzar::ui_t& ui, int32_t command) {
    const vuzar::key_sequences_t* row = vuzar::p_keys_row(ui.key_table, command, vuzar::KEY_SET_MAIN);
    if (!row || row->empty()) return "";
    vuzar::keys_string_t s = vuzar::keys_string(*row);
    if (s.ok) return s.text;
    // Keys without a key-string form of their own (a bare ":"): the display texts.
    std::string out;
    for (const vuzar::key_sequence_t& k : *row) out += (out.empty() ? "" : " or ") + vuzar::key_text(k);
    return out;
}

// The golden text with its keys written as the registry writes keys back ("ctrl" is the platform's
// "cmd" here), so that a column compares sequences rather than spellings.
std::string normalised(std::string_view golden) {
    std::string out;
    while (!golden.empty()) {
        size_t end = golden.find('\n');
        std::string line(golden.substr(0, end));
        golden.remove_prefix(end == std::string_view::npos ? golden.size() : end + 1);
        if (line.empty()) continue;
        size_t at = 0;
        for (int bar = 0; bar < 3; bar++) at = line.find(" | ", at) + 3;
        size_t stop = line.find(" | ", at);
        vuzar::keys_parse_t parsed = vuzar::keys_parse(line.substr(at, stop - at));
        vuzar::keys_string_t text = vuzar::keys_string(parsed.sequences);
        if (parsed.ok && text.ok) line.replace(at, stop - at, text.text);
        out += line + "\n";
    }
    return out;
}

std::string dump(vuzar::ui_t& ui) {
    vuzar::keys_build(ui.key_table);
    std::string out;
    const vuzar::command_registry_t& r = ui.commands;
    for (size_t i = 0; i < r.commands.size(); i++) {
        const vuzar::command_t& c = r.commands[i];
        std::string menu;
        if (c.place_count > 0) {
            const vuzar::menu_t& m = r.menus[(size_t)c.places[0]];
            menu = marked(m.title, m.mnemonic);
        }
        std::vector<std::string> flags;
        if (c.app_menu) flags.push_back("app-menu");
        if (c.checked) flags.push_back("checked");
        if (c.divider) flags.push_back("divider");
        // The one layer a command serves: the results grid's row dialog.
        if (c.owner) flags.push_back(c.owner == vuzar::p_id("grid/row-dialog") ? "layer=grid/row-dialog" : "layer");
        if (c.everywhere) flags.push_back("over-layers");
        if (c.repeats) flags.push_back("repeats");
        if (c.shown) flags.push_back("shown");
        std::string flag_text;
        for (const std::string& f : flags) flag_text += (flag_text.empty() ? "" : " ") + f;
        std::string line = c.name + " | " + marked(c.first_label, c.mnemonic) + " | " + menu + " | " +
                           keys_of(ui, (int32_t)i) + " | " + c.icon + " | " + rule_name(c) + " | " + c.alias + " | " +
                           flag_text;
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line + "\n";
    }
    return out;
}

class commands_test : public tabs_data_test {
  protected:
    std::unique_ptr<vuzar::ui_t> ui = std::make_unique<vuzar::ui_t>();
    void SetUp() override {
        tabs_data_test::SetUp();
        command_hooks = {};
        register_commands(*ui);
    }
    void TearDown() override {
        vuzar::ui_destroy(*ui);
        command_hooks = {};
        tabs_data_test::TearDown();
    }
    bool run(std::string_view name) { return vuzar::command_run(*ui, name); }
};

TEST_F(commands_test, the_registry_holds_the_table_in_order) {
    EXPECT_EQ(dump(*ui), normalised(GOLDEN));
    // The panes register theirs after the table, in this order.
    std::vector<std::string> calls;
    command_hooks.register_source_commands = [&](vuzar::ui_t&) { calls.push_back("sources"); };
    command_hooks.register_query_pane_commands = [&](vuzar::ui_t&) { calls.push_back("results"); };
    command_hooks.register_grid_commands = [&](vuzar::ui_t&) { calls.push_back("grid"); };
    vuzar::ui_t other;
    register_commands(other);
    EXPECT_EQ(calls, (std::vector<std::string>{"sources", "results", "grid"}));
    vuzar::ui_destroy(other);
}

TEST_F(commands_test, no_keys_clash) {
    std::vector<std::string> clashes;
    for (const vuzar::key_clash_t& c : vuzar::keys_clashes(*ui))
        clashes.push_back(c.first + " / " + c.second + ": " + c.keys);
    EXPECT_EQ(clashes, std::vector<std::string>{});
}

TEST_F(commands_test, the_bar_menus) {
    // Everything allowed and shown that can be: a lost link shows Reconnect in place of Connect.
    struct menu_case_t {
        std::string_view title;
        std::string_view rows;  // labels, "—" for a divider
    };
    const menu_case_t menus[] = {
        {"File",
         "New Query, New Schema…, Go to Table…, New Connection…, Master Password…, —, Open…, Save, Save As…, "
         "Save a Copy…, —, Close Tab, Reopen Closed Tab"},
        {"Edit", "Undo, Redo, —, Toggle Comment, Duplicate Lines, Complete, —, Find…, Find Next, Find Previous"},
        {"Query",
         "Open as Query, Run Statement, Run All, Bulk Run, Cancel, Connect Tab, Disconnect Tab, Commit, "
         "Roll Back, Explain, History…, —, Format SQL"},
        {"View", "Refresh, Data Sources, Command Line…, —, Next Tab, Previous Tab, —, Zoom In, Zoom Out, Actual Size"},
        {"Help", "About Vornel"},  // the log's row shows only while the log has a file
    };
    std::vector<vuzar::choice_value_t> values;
    size_t bar = 0;
    for (size_t m = 0; m < ui->commands.menus.size(); m++) {
        if (!ui->commands.menus[m].bar) continue;
        ASSERT_LT(bar, std::size(menus));
        EXPECT_EQ(ui->commands.menus[m].title, menus[bar].title);
        std::string rows;
        for (const vuzar::menu_item_t& item : vuzar::command_menu_items(*ui, (int32_t)m, values))
            rows += std::string(rows.empty() ? "" : ", ") + (item.divider ? "—, " : "") + item.label;
        EXPECT_EQ(rows, menus[bar].rows) << menus[bar].title;
        bar++;
    }
    EXPECT_EQ(bar, std::size(menus));
}

TEST_F(commands_test, shortcut_overrides_bind_what_they_can) {
    settings_t s;
    read_settings_text(s,
                       "shortcut: file.new-query\tshift ctrl N\n"
                       "shortcut: file.no-such\tctrl K\n"
                       "shortcut: file.save\tctrl ctrl nonsense\n");
    ASSERT_EQ(s.shortcuts.size(), 3u);
    apply_shortcut_overrides(*ui, s);
    auto overrides = vuzar::keys_overrides(*ui, vuzar::KEY_SET_MAIN);
    ASSERT_EQ(overrides.size(), 1u);
    EXPECT_EQ(overrides[0].first, "file.new-query");
    EXPECT_EQ(keys_of(*ui, (int32_t)vuzar::p_commands_find(ui->commands, "file.save")), "cmd S")
        << "bad keys leave the defaults";
}

TEST_F(commands_test, tab_moves) {
    EXPECT_FALSE(run("view.next-tab")) << "no tabs";
    for (int i = 0; i < 3; i++) new_query_tab("", "", "");
    struct move_t {
        int64_t from;
        std::string_view command;
        int64_t to;
    };
    const move_t moves[] = {
        {2, "view.next-tab", 0}, {0, "view.previous-tab", 2}, {1, "view.next-tab", 2}, {0, "view.tab/9", 2},
        {0, "view.tab/5", 2},    {0, "view.tab/2", 1},        {2, "view.tab/1", 0},
    };
    for (const move_t& m : moves) {
        active_tab = m.from;
        EXPECT_TRUE(run(m.command)) << m.command;
        EXPECT_EQ(active_tab, m.to) << m.command << " from " << m.from;
    }
}

TEST_F(commands_test, no_tab_refuses_the_tab_commands) {
    for (std::string_view name : {"file.close-tab", "view.next-tab", "view.previous-tab", "view.tab/1", "view.tab/9"}) {
        int64_t i = vuzar::p_commands_find(ui->commands, name);
        ASSERT_GE(i, 0) << name;
        const vuzar::command_t& c = ui->commands.commands[(size_t)i];
        vuzar::command_args_t args{ui.get(), nullptr, c.data};
        EXPECT_FALSE(c.enabled(args)) << name;
        EXPECT_EQ(c.reason(args), "No open tabs") << name;
    }
}

TEST_F(commands_test, recent_files_show_while_listed) {
    for (int i = 0; i < 4; i++) settings.recent.push_back(at("f" + std::to_string(i) + ".sql"));
    for (int n = 0; n < 10; n++) {
        int64_t i = vuzar::p_commands_find(ui->commands, "file.recent/" + std::to_string(n));
        EXPECT_EQ(vuzar::command_shown(*ui, (int32_t)i), n < 4) << n;
    }
    put(at("f2.sql"), "select 2");
    EXPECT_TRUE(run("file.recent/2"));
    ASSERT_EQ(open_tabs.size(), 1u);
    EXPECT_EQ(tab_text(open_tabs[0]), "select 2");
    EXPECT_EQ(settings.recent[0], at("f2.sql"));
}

TEST_F(commands_test, the_pane_switch_and_quit) {
    settings.pane = true;
    int32_t pane = (int32_t)vuzar::p_commands_find(ui->commands, "view.pane");
    EXPECT_TRUE(vuzar::command_checked(*ui, pane));
    EXPECT_TRUE(run("view.pane"));
    EXPECT_FALSE(settings.pane);
    EXPECT_FALSE(vuzar::command_checked(*ui, pane));
    EXPECT_TRUE(run("app.quit"));
    EXPECT_TRUE(ui->close_requested);
}

// ---- Handlers ------------------------------------------------------------------------------

class handlers_test : public tabs_data_test {
  protected:
    void SetUp() override {
        tabs_data_test::SetUp();
        command_hooks = {};
    }
    void TearDown() override {
        query_frames::forget_all();
        command_hooks = {};
        tabs_data_test::TearDown();
    }
    static connection_session_t& connection(std::string_view name, std::vector<std::string> databases) {
        connection_session_t& c = add_connection(name, zevod::engine_t::SQLITE, "", 0, "", "", false, false, false, "");
        c.databases = std::move(databases);
        return c;
    }
};

TEST_F(handlers_test, current_connection_cases) {
    using pair_t = std::pair<std::string, std::string>;
    struct case_t {
        const char* name;
        std::function<void()> setup;
        pair_t answer;
    };
    const case_t cases[] = {
        {"nothing at all", [] {}, {"", ""}},
        {"one connection without databases", [] { connection("a", {}); }, {"c-1", ""}},
        {"the first with a chosen database",
         [] {
             connection("a", {});
             connection("b", {"d1", "d2"});
         },
         {"c-2", "d1"}},
        {"a new-database tab takes its connection's first database",
         [] {
             connection("a", {"d1", "d2"});
             new_database_tab("c-1");
             open_tabs.back().source = "c-1";
             open_tabs.back().new_database = true;
             open_tabs.back().database = "made_up";
         },
         {"c-1", "d1"}},
        {"a new-database tab on a connection without databases keeps its own pair",
         [] {
             connection("a", {});
             new_database_tab("c-1");
             open_tabs.back().source = "c-1";
             open_tabs.back().new_database = true;
             open_tabs.back().database = "made_up";
         },
         {"c-1", "made_up"}},
        {"a definition tab's origin",
         [] {
             connection("a", {"d1"});
             tab_t t;
             t.id = "d-9";
             t.document.kind = tab_kind_t::DEFINITION;
             t.document.origin_source = "c-7";
             t.document.origin_database = "shop";
             open_tabs.push_back(t);
             active_tab = 0;
         },
         {"c-7", "shop"}},
        {"a query tab on a connection no longer saved",
         [] {
             connection("a", {"d1"});
             new_query_tab("c-404", "z", "");
         },
         {"c-404", "z"}},
        {"a query tab without a connection",
         [] {
             connection("a", {"d1"});
             new_query_tab("", "z", "");
         },
         {"c-1", "d1"}},
    };
    for (const case_t& c : cases) {
        c.setup();
        EXPECT_EQ(current_connection(), c.answer) << c.name;
        query_frames::forget_all();
        open_tabs.clear();
        active_tab = -1;
        id_counter = 0;
    }
}

TEST_F(handlers_test, connect_tab_connects_an_off_connection_then_links_the_tab) {
    connection_session_t& c = connection("file", {});
    c.target.path = at("tab.db");
    c.target.create_file = true;
    new_query_tab(c.id, "main", "select 1");
    ASSERT_EQ(c.state, connection_state_t::OFF);
    connect_tab_command();
    query_session_t& s = query_session(open_tabs[0].id);
    int64_t until = base::monotonic_ms() + test::PATIENCE_MS;
    while ((c.state != connection_state_t::CONNECTED || s.link != tab_link_t::OPEN) && base::monotonic_ms() < until) {
        zevod::wait_for_replies(c.worker, 0.02);
        zevod::wait_for_replies(s.worker, 0.02);
        process_database_replies();
    }
    EXPECT_EQ(c.state, connection_state_t::CONNECTED);
    EXPECT_EQ(s.link, tab_link_t::OPEN);
    EXPECT_EQ(can_connect(nullptr).reason, "Already connected");
}

TEST_F(handlers_test, format_sql_is_one_undo_step_or_nothing) {
    use_editor_hooks();
    new_query_tab("", "", "select a,b from t where x=1");
    tab_t& t = open_tabs[0];
    std::string id = tab_editor_id(t);
    take_notifications();
    format_tab();
    std::string formatted = tab_text(t);
    EXPECT_NE(formatted, "select a,b from t where x=1");
    EXPECT_EQ(query_frames::shown(), std::vector<std::string>{"Formatted"});
    int64_t steps = editor_history(id).index;
    format_tab();
    EXPECT_EQ(tab_text(t), formatted);
    EXPECT_TRUE(query_frames::shown().empty()) << "already formatted: no notice";
    EXPECT_EQ(editor_history(id).index, steps) << "and no undo step";
    edit_history_command(-1);
    EXPECT_EQ(tab_text(t), "select a,b from t where x=1") << "one undo brings the text back";
}

TEST_F(handlers_test, find_next_opens_the_bar_first) {
    new_query_tab("", "", "");
    bool bar = false;
    std::vector<int64_t> matches;
    int opened = 0;
    command_hooks.find_bar_open = [&] { return bar; };
    command_hooks.open_find = [&](tab_t*) { opened++, bar = true; };
    command_hooks.find_match = [&](tab_t&, int64_t d) { matches.push_back(d); };
    find_next_command(+1);
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(matches.empty()) << "the first press opens the bar and moves nothing";
    find_next_command(-1);
    EXPECT_EQ(matches, std::vector<int64_t>{-1});
}

TEST_F(handlers_test, disconnect_never_drops_a_transaction_unasked) {
    connection_session_t& c = connection("a", {});
    new_query_tab(c.id, "", "");
    query_session_t& s = query_session(open_tabs[0].id);
    s.link = tab_link_t::OPEN;
    s.transaction = zevod::transaction_state_t::OPEN;
    disconnect_tab_command();
    EXPECT_EQ(s.link, tab_link_t::OPEN) << "nothing can ask yet";
    std::vector<std::string> asked;
    command_hooks.ask_before_ending = [&](int64_t action, const std::vector<std::string>& ids, std::string_view) {
        EXPECT_EQ(action, ENDING_DISCONNECT_TAB);
        asked = ids;
        return true;
    };
    disconnect_tab_command();
    EXPECT_EQ(asked, std::vector<std::string>{open_tabs[0].id});
    EXPECT_EQ(s.link, tab_link_t::CLOSED);
}

TEST_F(handlers_test, a_definition_opens_as_a_query) {
    tab_t t;
    t.id = "d-3";
    t.document.kind = tab_kind_t::DEFINITION;
    t.document.origin_source = "c-2";
    t.document.origin_database = "shop";
    t.document.baseline = "CREATE TABLE t (a int)";
    open_tabs.push_back(t);
    active_tab = 0;
    open_definition_as_query();
    ASSERT_EQ(open_tabs.size(), 2u);
    EXPECT_EQ(open_tabs[1].source, "c-2");
    EXPECT_EQ(open_tabs[1].database, "shop");
    EXPECT_EQ(tab_text(open_tabs[1]), "CREATE TABLE t (a int)");
}

}  // namespace commands_test
