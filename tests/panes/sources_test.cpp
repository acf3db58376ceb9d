// The Data sources pane without a display: row ids (escaping, and two names that would share a
// string or a hash), the message rows by connection and list state, active rows, the expanded
// rows kept in session.cfg, the three command rules with their reasons, the context menu by
// target, the transaction guard of disconnect, and whole builds of the pane.
#include "panes/sources/sources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/commands.h"
#include "app/connection_store.h"
#include "app/data_folder.h"
#include "app/workspace.h"
#include "app/definitions.h"
#include "app/queries.h"
#include "app/sources.h"
#include "app/tabs.h"
#include "panes/catalog_fixture.h"
#include "panes/sources/source_commands.h"
#include "vuzar/input/commands.h"
#include "vuzar/text_fonts.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/right_click.h"

using namespace vornel;

namespace sources_test {

connection_session_t& add(const char* id, zevod::engine_t engine, connection_state_t state, bool ro = false) {
    connection_session_t& c = add_connection(id, engine, "h", 1, "u", "", false, ro, false, id);
    c.state = state;
    return c;
}

using pane_test::database;

struct Sources : testing::Test {
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        connection_sessions.clear();
        query_sessions.clear();
        open_tabs.clear();
        active_tab = -1;
        source_tree = {};
        vuzar::edit_set_text(source_filter, "");
        set_source_menu_target({}, {}, {});
        command_hooks.ask_before_ending = nullptr;
    }
};

TEST_F(Sources, RowIdsEscapeHashAndBackslash) {
    EXPECT_EQ(source_tree_id("c-1"), "src#c-1");
    EXPECT_EQ(database_tree_id("c-1", "shop"), "db#c-1#shop");
    EXPECT_EQ(table_tree_id("c-1", "shop", "orders"), "tbl#c-1#shop#orders");
    EXPECT_EQ(column_tree_id("c-1", "shop", "orders", "id"), "col#c-1#shop#orders#id");
    EXPECT_EQ(escape_row_part("a#b\\c"), "a\\#b\\\\c");
    // Joined raw, these two pairs would both give "tbl#c-1#a#b#c".
    EXPECT_NE(table_tree_id("c-1", "a#b", "c"), table_tree_id("c-1", "a", "b#c"));
    EXPECT_NE(table_tree_id("c-1", "a\\", "#c"), table_tree_id("c-1", "a", "\\#c"));
}

TEST_F(Sources, MessageRowsByConnectionState) {
    struct row_t {
        connection_state_t state;
        const char* error;
        bool listed;  // the server listed databases
        bool shown;   // one of them is shown
        const char* message;
    } rows[] = {
        {connection_state_t::LOST, "", true, true, "Lost the connection · right-click to connect"},
        {connection_state_t::CONNECTING, "", false, false, "Connecting…"},
        {connection_state_t::OFF, "", false, false, "Not connected · right-click to connect"},
        {connection_state_t::OFF, "Connection refused", false, false, "Not connected · Connection refused"},
        {connection_state_t::CONNECTED, "", false, false, "Loading…"},
        {connection_state_t::CONNECTED, "", true, false, "No databases listed · right-click to choose"},
        {connection_state_t::CONNECTED, "", true, true, ""},
    };
    for (const row_t& r : rows) {
        SCOPED_TRACE(r.message);
        connection_session_t c;
        c.state = r.state;
        c.error = r.error;
        if (r.listed) c.server_databases = {"shop"};
        if (r.shown) c.catalog.push_back(database("shop", {}));
        EXPECT_EQ(connection_message(c), r.message);
    }
}

// A structure read that found the server gone keeps the tree (the state stays CONNECTED), but
// the dot says the connection is lost until a reply finds the server again.
TEST_F(Sources, TheDotFollowsWhatTheConnectionKnows) {
    connection_session_t& c = add("c-1", zevod::engine_t::MARIADB, connection_state_t::CONNECTED);
    c.server_version = "11.4";
    c.catalog.push_back(database("shop", {}));
    EXPECT_EQ(source_dot_look(c).tooltip, "Connected · 11.4");
    zevod::reply_t reply;
    reply.kind = zevod::request_kind_t::LOAD_TABLES;
    reply.connected = false;
    take_connection_reply(c, reply, reply.connection_version);
    EXPECT_EQ(c.state, connection_state_t::CONNECTED);
    EXPECT_EQ(c.catalog.size(), 1u) << "the tree stays";
    EXPECT_EQ(source_dot_look(c).tooltip, "Lost the connection");
    zevod::reply_t back;
    back.kind = zevod::request_kind_t::LOAD_TABLES;
    back.connected = true;
    take_connection_reply(c, back, back.connection_version);
    EXPECT_EQ(source_dot_look(c).tooltip, "Connected · 11.4");
}

TEST_F(Sources, MessageRowsByTableListState) {
    struct row_t {
        bool read, failed, filtered, any;
        const char* message;
    } rows[] = {
        {false, false, false, false, "Loading…"},
        {false, true, false, false, "Could not load the tables · right-click to refresh"},
        {true, false, false, false, "No tables yet"},
        {true, false, true, false, "No matching tables"},
        {true, false, true, true, ""},
        {true, false, false, true, ""},
    };
    for (const row_t& r : rows) {
        SCOPED_TRACE(r.message);
        connection_database_t d = database("shop", {}, r.read);
        d.read_failed = r.failed;
        EXPECT_EQ(database_message(d, r.filtered, r.any), r.message);
    }
    // The filter ignores ASCII case only, and is used as typed.
    EXPECT_TRUE(p_table_shown("orders", "ORD"));
    EXPECT_FALSE(p_table_shown("users", "ORD"));
    EXPECT_TRUE(p_table_shown("users", ""));
    EXPECT_FALSE(p_table_shown("orders", "ord "));
    EXPECT_FALSE(p_table_shown("ÉTÉ", "été"));
}

TEST_F(Sources, ActiveRowsFollowTheActiveTab) {
    tab_t definition;
    definition.id = "d-1";
    definition.document.kind = tab_kind_t::DEFINITION;
    definition.document.origin_source = "c-1";
    definition.document.origin_database = "shop";
    tab_t query;
    query.id = "q-1";
    query.source = "c-1";
    open_tabs = {definition, query};
    struct row_t {
        int64_t active;
        const char* connection;
        const char* database;
        bool expected;
    } rows[] = {
        {0, "c-1", "shop", true},   // the definition's origin database
        {0, "c-1", "", false},      // ... not its connection row
        {0, "c-1", "Shop", false},  // byte for byte
        {1, "c-1", "", true},       // a query tab without a database: the connection row
        {1, "c-1", "shop", false}, {1, "c-2", "", false}, {-1, "", "", false},  // no active tab marks nothing
        {5, "", "", false},
    };
    for (const row_t& r : rows) {
        SCOPED_TRACE(testing::Message() << r.active << r.connection << "/" << r.database);
        active_tab = r.active;
        EXPECT_EQ(p_source_row_active(active_source_place(), r.connection, r.database), r.expected);
    }
}

TEST_F(Sources, ExpandedRowsInTreeOrderUnderExpandedParentsOnly) {
    connection_session_t& a = add("c-1", zevod::engine_t::MARIADB, connection_state_t::CONNECTED);
    a.catalog = {database("shop", {"orders", "users"}), database("a#b", {"c"})};
    connection_session_t& b = add("c-2", zevod::engine_t::SQLITE, connection_state_t::OFF);
    b.catalog = {database("main", {"t"})};
    // Expanded in another order than the tree's.
    for (const char* row :
         {"tbl#c-1#shop#users", "db#c-1#a\\#b", "src#c-2", "db#c-2#main", "src#c-1", "db#c-1#shop", "tbl#c-1#a\\#b#c"})
        expand_source_row(row);
    EXPECT_TRUE(source_row_open("db#c-1#a\\#b"));
    EXPECT_FALSE(source_row_open("db#c-1#nothing"));
    using rows_t = std::vector<std::string>;
    EXPECT_EQ(expanded_source_rows(), (rows_t{"src#c-1", "db#c-1#shop", "tbl#c-1#shop#users", "db#c-1#a\\#b",
                                              "tbl#c-1#a\\#b#c", "src#c-2", "db#c-2#main"}));
    // A collapsed connection hides its children; expanding it again brings them back.
    vuzar::tree_set_expanded(source_tree, vuzar::p_id("src#c-1"), false);
    EXPECT_EQ(expanded_source_rows(), (rows_t{"src#c-2", "db#c-2#main"}));
    expand_source_row("src#c-1");
    EXPECT_EQ(expanded_source_rows().size(), 7u);
}

// session.cfg keeps the rows of what a run never loaded as they were read: a start with the
// vault locked, and one that did not read a connection's databases, keep the expanded rows the
// tree had no say in; what the run did load is saved as its tree has it (collapsed, or gone).
struct SourcesSession : vornel_test::data_folder_test {
    void SetUp() override {
        data_folder_test::SetUp();
        Sources::reset();
        workspace_hooks.expand_source_row = [](std::string_view row) { expand_source_row(row); };
        workspace_hooks.expanded_source_rows = [] { return expanded_source_rows(); };
        workspace_hooks.source_row_loaded = [](std::string_view row) { return source_row_loaded(row); };
    }
    void TearDown() override {
        workspace_hooks = {};
        connections_loaded = false;
        Sources::reset();
        data_folder_test::TearDown();
    }
    std::vector<std::string> saved_rows() {
        std::vector<std::string> rows;
        std::istringstream lines(vornel_test::contents(at("session.cfg")));
        // "expanded: <length>", then the row's text on a line of its own.
        for (std::string line; std::getline(lines, line);)
            if (line.starts_with("expanded: ") && std::getline(lines, line)) rows.push_back(line);
        return rows;
    }
};

TEST_F(SourcesSession, RowsOfWhatTheRunDidNotLoadAreKeptAsRead) {
    const std::vector<std::string> first = {"src#c-1", "db#c-1#shop", "tbl#c-1#shop#users",
                                            "src#c-2", "db#c-2#main", "src#c-3"};
    struct case_t {
        const char* name;
        bool unlocked;
        std::function<void()> run;  // what the run loaded and did before it quit
        std::vector<size_t> kept;   // indexes into `first` of the rows saved again
    } cases[] = {
        {"the vault stays locked", false, [] {}, {0, 1, 2, 3, 4, 5}},
        {"unlocked: c-1 collapsed, c-2's databases not read yet, c-3 gone", true,
         [] {
             add("c-1", zevod::engine_t::SQLITE, connection_state_t::CONNECTED).catalog = {database("shop", {"users"})};
             add("c-2", zevod::engine_t::SQLITE, connection_state_t::OFF);
             vuzar::tree_set_expanded(source_tree, vuzar::p_id("src#c-1"), false);
         },
         {3, 4}},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        // The run before: every connection's lists read, these rows expanded.
        connections_loaded = true;
        add("c-1", zevod::engine_t::SQLITE, connection_state_t::CONNECTED).catalog = {database("shop", {"users"})};
        add("c-2", zevod::engine_t::SQLITE, connection_state_t::CONNECTED).catalog = {database("main", {"t"})};
        add("c-3", zevod::engine_t::SQLITE, connection_state_t::CONNECTED);
        for (const std::string& row : first) expand_source_row(row);
        ASSERT_TRUE(save_open_tabs().ok);
        ASSERT_EQ(saved_rows(), first);
        // This run: started with the vault locked, then what the case does.
        Sources::reset();
        connections_loaded = false;
        ASSERT_EQ(load_open_tabs().message, "");
        connections_loaded = c.unlocked;
        c.run();
        ASSERT_TRUE(save_open_tabs().ok);
        std::vector<std::string> expected;
        for (const size_t i : c.kept) expected.push_back(first[i]);
        EXPECT_EQ(saved_rows(), expected);
        Sources::reset();
    }
}

TEST_F(Sources, RulesWithTheirReasons) {
    add("c-on", zevod::engine_t::MARIADB, connection_state_t::CONNECTED);
    add("c-connecting", zevod::engine_t::POSTGRES, connection_state_t::CONNECTING);
    add("c-lost", zevod::engine_t::MARIADB, connection_state_t::LOST);
    add("c-off", zevod::engine_t::MSSQL, connection_state_t::OFF);
    add("c-ro", zevod::engine_t::MARIADB, connection_state_t::CONNECTED, true);
    add("c-file", zevod::engine_t::SQLITE, connection_state_t::CONNECTED);
    add("c-file-ro", zevod::engine_t::SQLITE, connection_state_t::CONNECTED, true);
    struct row_t {
        const char* connection;
        const char* definition;  // "" allowed; "-" refused without a reason
        const char* new_schema;
        const char* connected;
    } rows[] = {
        {"c-on", "", "", ""},
        {"c-connecting", "Connect before opening a table definition", "", "Connecting…"},
        {"c-lost", "Connect before opening a table definition", "", "Not connected"},
        {"c-off", "Connect before opening a table definition", "", "Not connected"},
        {"c-ro", "", "Read-only connection", ""},
        {"c-file", "", "Its engine makes no databases on a connection", ""},
        {"c-file-ro", "", "Read-only connection", ""},
        {"c-gone", "-", "-", "-"},
    };
    auto expect = [](rule_answer_t answer, std::string_view reason) {
        EXPECT_EQ(answer.allowed, reason.empty());
        EXPECT_EQ(answer.reason, reason == "-" ? std::string_view() : reason);
    };
    for (const row_t& r : rows) {
        SCOPED_TRACE(r.connection);
        set_source_menu_target(r.connection, "shop", "orders");
        expect(source_definition_rule(nullptr), r.definition);
        expect(source_new_schema_rule(nullptr), r.new_schema);
        expect(source_connected_rule(nullptr), r.connected);
    }
}

TEST_F(Sources, ContextMenuByTarget) {
    add("c-on", zevod::engine_t::MARIADB, connection_state_t::CONNECTED);
    add("c-connecting", zevod::engine_t::MARIADB, connection_state_t::CONNECTING);
    add("c-lost", zevod::engine_t::MARIADB, connection_state_t::LOST);
    add("c-off", zevod::engine_t::MARIADB, connection_state_t::OFF);
    using rows_t = std::vector<std::string_view>;
    auto connection_rows = [](std::string_view toggle) {
        return rows_t{"sources.new-query",
                      "sources.new-schema",
                      "sources.choose-databases",
                      "-",
                      toggle,
                      "sources.refresh",
                      "sources.edit",
                      "-",
                      "sources.remove"};
    };
    struct row_t {
        const char* connection;
        const char* database;
        const char* table;
        rows_t rows;
    } rows[] = {
        {"c-on",
         "shop",
         "orders",
         {"sources.first-rows", "sources.table-info", "sources.definition", "sources.open-schema", "-",
          "sources.copy-name"}},
        {"c-on", "shop", "", {"sources.new-query", "sources.open-schema", "-", "sources.refresh-database"}},
        {"c-on", "", "", connection_rows("sources.disconnect")},
        {"c-connecting", "", "", connection_rows("sources.disconnect")},
        {"c-lost", "", "", connection_rows("sources.connect")},
        {"c-off", "", "", connection_rows("sources.connect")},
        {"c-gone", "", "", {"source.add"}},
        {"", "", "", {"source.add"}},
    };
    for (const row_t& r : rows) {
        SCOPED_TRACE(testing::Message() << r.connection << "/" << r.database << "/" << r.table);
        set_source_menu_target(r.connection, r.database, r.table);
        EXPECT_EQ(source_menu_rows(), r.rows);
    }
    // Commands that are not registered leave the menu, with the dividers they would strand.
    auto only = [](void* data, std::string_view name) {
        const auto& known = *static_cast<std::vector<std::string_view>*>(data);
        return std::find(known.begin(), known.end(), name) != known.end();
    };
    std::vector<std::string_view> known = {"sources.new-query", "sources.connect", "sources.refresh"};
    set_source_menu_target("c-off", {}, {});
    EXPECT_EQ(registered_menu_rows(source_menu_rows(), only, &known),
              (rows_t{"sources.new-query", "-", "sources.connect", "sources.refresh"}));
    known = {"sources.first-rows", "sources.copy-name"};
    set_source_menu_target("c-on", "shop", "orders");
    EXPECT_EQ(registered_menu_rows(source_menu_rows(), only, &known),
              (rows_t{"sources.first-rows", "-", "sources.copy-name"}));
}

TEST_F(Sources, DisconnectWaitsForOpenTransactions) {
    connection_session_t& c = add("c-1", zevod::engine_t::MARIADB, connection_state_t::CONNECTED);
    query_session_t& s = query_session("q-1");
    s.link = tab_link_t::OPEN;
    s.link_connection_id = "c-1";
    s.transaction = zevod::transaction_state_t::OPEN;
    // Without a prompt to ask, the connection stays.
    EXPECT_FALSE(source_ending_go_on(ENDING_DISCONNECT, c, "sources.disconnect"));
    // A prompt gets the action, the tabs and the connection to resume with.
    int64_t asked = -1;
    std::vector<std::string> tabs;
    std::string resume;
    command_hooks.ask_before_ending = [&](int64_t action, const std::vector<std::string>& ids, std::string_view r) {
        asked = action;
        tabs = ids;
        resume = r;
        return false;
    };
    EXPECT_FALSE(source_ending_go_on(ENDING_DISCONNECT, c, "sources.disconnect"));
    EXPECT_EQ(asked, 4);
    EXPECT_EQ(tabs, std::vector<std::string>{"q-1"});
    EXPECT_EQ(resume, "c-1");
    // Once the transaction ended, it goes on.
    command_hooks.ask_before_ending = nullptr;
    s.transaction = zevod::transaction_state_t::NONE;
    EXPECT_TRUE(source_ending_go_on(ENDING_DISCONNECT, c, "sources.disconnect"));
}

// ---- Whole builds --------------------------------------------------------------------------------

struct Built : Sources {
    std::unique_ptr<vuzar::ui_t> owned = std::make_unique<vuzar::ui_t>();
    vuzar::ui_t& ui = *owned;
    void SetUp() override {
        Sources::SetUp();
        text_fonts::set_up();
        vuzar::theme_copy_for_frame();
    }
    void TearDown() override {
        vuzar::ui_destroy(ui);
        Sources::TearDown();
    }
    void frame() {
        vuzar::build_begin(ui, 1000, 700);
        build_sources(ui, 300);
        vuzar::build_end(ui);
    }
    // The labels of the tree's rows, in order.
    std::vector<std::string> rows() {
        std::vector<std::string> out;
        for (const vuzar::tree_row_record_t& r : source_tree.rows) out.emplace_back(r.label);
        return out;
    }
};

TEST_F(Built, NamesWithHashGiveDistinctRows) {
    connection_session_t& c = add("c-1", zevod::engine_t::MARIADB, connection_state_t::CONNECTED);
    c.server_databases = {"a#b", "a"};
    c.catalog = {database("a#b", {"c"}), database("a", {"b#c"})};
    for (const char* row : {"src#c-1", "db#c-1#a\\#b", "db#c-1#a", "tbl#c-1#a\\#b#c", "tbl#c-1#a#b\\#c"})
        expand_source_row(row);
    frame();
    frame();
    EXPECT_EQ(rows(), (std::vector<std::string>{"c-1", "a#b", "c", "a", "b#c"}));
}

TEST_F(Built, RowsOfTheFilterAndMessages) {
    connection_session_t& c = add("c-1", zevod::engine_t::MARIADB, connection_state_t::CONNECTED);
    c.server_databases = {"shop", "empty", "later"};
    c.catalog = {database("shop", {"orders", "users"}), database("empty", {}), database("later", {}, false)};
    add("c-2", zevod::engine_t::MARIADB, connection_state_t::OFF).error = "Connection refused";
    for (const char* row : {"src#c-1", "db#c-1#shop", "db#c-1#empty", "db#c-1#later", "src#c-2"})
        expand_source_row(row);
    frame();
    using rows_t = std::vector<std::string>;
    EXPECT_EQ(rows(), (rows_t{"c-1", "shop", "orders", "users", "empty", "No tables yet", "later", "Loading…", "c-2",
                              "Not connected · Connection refused"}));
    vuzar::edit_set_text(source_filter, "ORD");
    frame();
    EXPECT_EQ(rows(), (rows_t{"c-1", "shop", "orders", "empty", "No matching tables", "later", "Loading…", "c-2",
                              "Not connected · Connection refused"}));
    // Collapsed rows get no children; their states stay.
    vuzar::tree_set_expanded(source_tree, vuzar::p_id("src#c-1"), false);
    frame();
    EXPECT_EQ(rows(), (rows_t{"c-1", "c-2", "Not connected · Connection refused"}));
}

TEST_F(Built, NoConnections) {
    frame();
    EXPECT_EQ(rows(), std::vector<std::string>{"No connections yet · use + to add one"});
}

// A vault that is there but still locked holds connections that can't be listed yet.
TEST_F(Built, NoConnectionListedWhileTheVaultIsLocked) {
    struct row_t {
        bool vault;
        bool loaded;
        const char* row;
    } cases[] = {
        {false, false, "No connections yet · use + to add one"},
        {true, true, "No connections yet · use + to add one"},
        {true, false, "Connections are locked"},
    };
    for (const row_t& c : cases) {
        vault_exists = c.vault;
        connections_loaded = c.loaded;
        frame();
        EXPECT_EQ(rows(), std::vector<std::string>{c.row}) << c.vault << c.loaded;
    }
    reset_connection_store();
}

TEST_F(Built, ClashingHashesAreSaltedApart) {
    // Two table row strings of one database whose 32-bit ids are equal.
    std::unordered_map<vuzar::id_t, std::string> seen;
    std::string first, second;
    for (int n = 0; second.empty(); ++n) {
        std::string name = "t" + std::to_string(n);
        auto [it, fresh] = seen.emplace(vuzar::p_id(table_tree_id("c-1", "d", name)), name);
        if (!fresh) first = it->second, second = name;
    }
    connection_session_t& c = add("c-1", zevod::engine_t::MARIADB, connection_state_t::CONNECTED);
    c.server_databases = {"d"};
    c.catalog = {database("d", {first.c_str(), second.c_str()})};
    expand_source_row("src#c-1");
    expand_source_row("db#c-1#d");
    frame();
    frame();
    EXPECT_EQ(rows(), (std::vector<std::string>{"c-1", "d", first, second}));
    EXPECT_NE(source_tree.rows[2].id, source_tree.rows[3].id);
}

TEST_F(Built, ABigTableListDeclaresOnlyTheRowsNearTheView) {
    // 5 000 tables, t2500 open with 40 columns; the pane scrolled to the middle of the list.
    connection_session_t& c = add("c-1", zevod::engine_t::MARIADB, connection_state_t::CONNECTED);
    c.server_databases = {"d"};
    std::vector<std::string> names;
    for (int i = 0; i < 5000; ++i) names.push_back("t" + std::to_string(10000 + i).substr(1));
    std::vector<const char*> views;
    for (const std::string& n : names) views.push_back(n.c_str());
    c.catalog = {database("d", views)};
    for (int k = 0; k < 40; ++k) {
        zevod::column_t column;
        column.name = "c" + std::to_string(k);
        c.catalog[0].tables[2500].columns.push_back(column);
    }
    expand_source_row("src#c-1");
    expand_source_row("db#c-1#d");
    expand_source_row("tbl#c-1#d#t2500");
    frame();
    const float row = source_tree.row_height;
    const float gap = source_tree.rows[0].y;
    EXPECT_FLOAT_EQ(source_tree.content_height, gap + (2 + 5000 + 40) * row);
    EXPECT_EQ(source_tree.row_count, 2 + 5000 + 40);
    // The view at t2500: the rows around it, t2500's columns among them, are declared in order.
    source_tree.scroll.position[1] = -(gap + (2 + 2500) * row);
    frame();
    frame();
    EXPECT_LT(source_tree.rows.size(), 200u);
    std::vector<std::string> labels = rows();
    auto at = [&](const std::string& label) {
        const auto i = std::find(labels.begin(), labels.end(), label);
        return i == labels.end() ? int64_t{-1} : static_cast<int64_t>(i - labels.begin());
    };
    ASSERT_GE(at("t2490"), 0);
    EXPECT_EQ(at("t2500") + 1, at("c0"));
    EXPECT_EQ(at("c39") + 1, at("t2501"));
    for (const vuzar::tree_row_record_t& r : source_tree.rows) {
        if (r.label == "t2490") {
            EXPECT_FLOAT_EQ(r.y, gap + (2 + 2490) * row);
        }
        if (r.label == "t2501") {
            EXPECT_FLOAT_EQ(r.y, gap + (2 + 2501 + 40) * row);
        }
    }
    EXPECT_EQ(at("t0"), -1);
    EXPECT_EQ(at("t4999"), -1);
    // Closing t2500 from outside the pane gives its rows back at once; the filter too.
    vuzar::tree_set_expanded(source_tree, vuzar::p_id("tbl#c-1#d#t2500"), false);
    frame();
    EXPECT_FLOAT_EQ(source_tree.content_height, gap + (2 + 5000) * row);
    vuzar::edit_set_text(source_filter, "t49");
    frame();
    EXPECT_EQ(source_tree.row_count, 2 + 100);
}

TEST_F(Built, AFocusedTableRowStaysDeclaredWhenTablesArriveAboveIt) {
    // 3 000 tables, t1500 focused in the view; a list read again brings 1 000 tables before it,
    // which moves it far below the view: it is still declared, built and focused.
    connection_session_t& c = add("c-1", zevod::engine_t::MARIADB, connection_state_t::CONNECTED);
    c.server_databases = {"d"};
    auto names = [](const char* prefix, int count) {
        std::vector<std::string> out;
        for (int i = 0; i < count; ++i) out.push_back(prefix + std::to_string(10000 + i).substr(1));
        return out;
    };
    auto tables = [](const std::vector<std::string>& list) {
        std::vector<zevod::table_t> out(list.size());
        for (size_t i = 0; i < list.size(); ++i) out[i].name = list[i];
        return out;
    };
    c.catalog = {database("d", {})};
    c.catalog[0].tables = tables(names("t", 3000));
    expand_source_row("src#c-1");
    expand_source_row("db#c-1#d");
    frame();
    source_tree.scroll.position[1] = -(source_tree.rows[0].y + (2 + 1500) * source_tree.row_height);
    frame();
    frame();
    const vuzar::id_t row = vuzar::p_id("tbl#c-1#d#t1500");
    ASSERT_NE(vuzar::p_tree_row(source_tree, row), nullptr);
    vuzar::focus(ui, row, true);
    frame();
    std::vector<std::string> list = names("a", 1000);
    for (const std::string& n : names("t", 3000)) list.push_back(n);
    c.catalog[0].tables = tables(list);
    frame();
    frame();
    EXPECT_EQ(ui.input.focus_id, row);
    const vuzar::tree_row_record_t* r = vuzar::p_tree_row(source_tree, row);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->built);
    EXPECT_EQ(r->place, 2 + 1000 + 1500);
}

}  // namespace sources_test
