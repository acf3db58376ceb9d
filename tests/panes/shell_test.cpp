// The window shell without a display: which action the window offers first (and that the
// "file.new-query" rule agrees), the new-tab menu's rows, the recent files' row labels, a
// connection's styled label, the two header labels' sizes, the Data sources pane's width as the
// window's width changes, and dropped files opening in order.
#include "panes/shell/shell.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "app/colors.h"
#include "app/command_rules.h"
#include "app/commands.h"
#include "app/connection_store.h"
#include "app/document.h"
#include "app/query_frames.h"
#include "app/settings.h"
#include "app/sources.h"
#include "app/tabs.h"
#include "panes/shell/looks.h"
#include "vuzar/input/commands.h"
#include "vuzar/input/input.h"
#include "vuzar/text/font.h"
#include "vuzar/text_fonts.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/document_tabs.h"
#include "vuzar/widgets/widget_texts.h"

using namespace vornel;

namespace shell_test {

bool same(vuzar::color_t a, vuzar::color_t b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(Shell, NewConnectionFirstAndTheNewQueryRuleAgree) {
    struct row_t {
        bool saved;
        bool unlocked;
        bool vault;
        bool connection_first;
    } rows[] = {
        {false, false, false, true},  // first start: no vault, nothing saved
        {false, true, true, true},    // an unlocked vault with no connection left
        {false, false, true, false},  // a locked vault counts as holding connections
        {true, true, true, false},    // saved connections
        {true, false, false, false},  // connections without a vault file (not saved yet)
    };
    for (const row_t& r : rows) {
        SCOPED_TRACE(testing::Message() << r.saved << r.unlocked << r.vault);
        connection_sessions.clear();
        if (r.saved) add_connection("Orders", zevod::engine_t::MARIADB, "h", 1, "u", "", false, false, false, "c-1");
        connections_loaded = r.unlocked;
        vault_exists = r.vault;
        EXPECT_EQ(p_new_connection_first(), r.connection_first);
        EXPECT_EQ(can_new_query(nullptr).allowed, !r.connection_first);
        EXPECT_EQ(new_tab_menu_rows(p_new_connection_first(), 0).front(),
                  r.connection_first ? "source.add" : "file.new-query");
    }
    connection_sessions.clear();
    reset_connection_store();
}

TEST(Shell, NewTabMenuRows) {
    using rows_t = std::vector<std::string>;
    EXPECT_EQ(new_tab_menu_rows(true, 0), (rows_t{"source.add", "file.new-database", "file.open"}));
    EXPECT_EQ(new_tab_menu_rows(false, 1),
              (rows_t{"file.new-query", "file.new-database", "file.open", "-", "file.recent/0"}));
    rows_t twelve = new_tab_menu_rows(false, 12);
    ASSERT_EQ(twelve.size(), 14u);
    EXPECT_EQ(twelve[3], "-");
    for (size_t d = 0; d < 10; ++d) EXPECT_EQ(twelve[4 + d], "file.recent/" + std::to_string(d));
}

TEST(Shell, RecentFileLabels) {
    struct row_t {
        const char* path;
        const char* label;
    } rows[] = {
        {"ann/work/orders.sql", "orders.sql  ·  work"},
        {"/top.sql", "top.sql  ·  "},
        {"loose.sql", "loose.sql  ·  "},
        {"/data/R&D/a&b.db", "a&&b.db  ·  R&&D"},  // shown with its "&", not an underlined letter
        {"/srv/dumps/", "dumps  ·  srv"},
    };
    for (const row_t& r : rows) EXPECT_EQ(recent_file_label(r.path), r.label) << r.path;
}

TEST(Shell, ConnectionLabelRuns) {
    vornel_colors().connection_name = {0.1f, 0.2f, 0.3f, 1};
    vornel_colors().database_name = {0.4f, 0.5f, 0.6f, 1};
    styled_text_t bare = connection_label("Orders", "");
    EXPECT_EQ(bare.text, "Orders");
    ASSERT_EQ(bare.runs.size(), 1u);
    EXPECT_EQ(bare.runs[0].count, 6);
    EXPECT_TRUE(same(bare.runs[0].style.color, vornel_colors().connection_name));

    styled_text_t both = connection_label("Orders", "shop");
    EXPECT_EQ(both.text, "Orders · shop");
    ASSERT_EQ(both.runs.size(), 3u);
    EXPECT_EQ(both.text.substr(both.runs[1].start, both.runs[1].count), " · ");
    EXPECT_EQ(both.runs[1].style.tone, vuzar::text_tone_t::HINT);
    EXPECT_EQ(both.runs[1].style.color.a, 0);  // the tone decides its ink
    EXPECT_EQ(both.text.substr(both.runs[2].start, both.runs[2].count), "shop");
    EXPECT_TRUE(same(both.runs[2].style.color, vornel_colors().database_name));
}

// ---- Built labels ------------------------------------------------------------------------------

struct Built : testing::Test {
    std::unique_ptr<vuzar::ui_t> owned = std::make_unique<vuzar::ui_t>();
    vuzar::ui_t& ui = *owned;
    void SetUp() override {
        text_fonts::set_up();
        vuzar::theme_copy_for_frame();
    }
    void TearDown() override { vuzar::ui_destroy(ui); }
    vuzar::rect_t rect(std::string_view id) {
        const vuzar::boxel_id_entry_t* e = vuzar::boxel_id_find(ui.layout.ids, vuzar::p_id(id));
        EXPECT_NE(e, nullptr) << id;
        return e ? e->rect : vuzar::rect_t{};
    }
    // A row `width` pixels wide holding the body, built twice so the laid rects are read.
    void row(float width, const std::function<void()>& body) {
        for (int pass = 0; pass < 2; ++pass) {
            vuzar::build_begin(ui, 800, 200);
            vuzar::box_decl_t r;
            r.width = vuzar::boxel_fixed(width);
            vuzar::box_begin(ui, vuzar::p_id("row"), r);
            body();
            vuzar::box_end(ui);
            vuzar::build_end(ui);
        }
    }
};

TEST_F(Built, HeaderLabels) {
    vuzar::font_t* font = vuzar::font_ui(false);
    const float text_w = vuzar::font_measure(font, "Connections", 0, 0);
    struct row_t {
        float row_width;
        float min_width;
        float least;  // expected least width of the shrinking label
    } rows[] = {
        {600, 100, 600 - text_w},  // free width beyond the header: it takes all of it
        {120, 150, 150},           // a narrow row: never below its minimum
    };
    for (const row_t& r : rows) {
        SCOPED_TRACE(r.row_width);
        row(r.row_width, [&] {
            header_text(ui, vuzar::p_id("head"), "Connections", nullptr, {});
            shrinking_header_text(ui, vuzar::p_id("shrink"), "A long database name that will not fit", font, {},
                                  r.min_width);
        });
        vuzar::rect_t head = rect("head");
        vuzar::rect_t shrink = rect("shrink");
        EXPECT_NEAR(head.w, text_w, 1);
        EXPECT_GE(shrink.w + 0.5f, r.least * (r.min_width == 150 ? vuzar::ui_scale() : 1));
        EXPECT_FLOAT_EQ(shrink.h, font->line_height);
    }
}

TEST_F(Built, TitleBarTabsAndTooltips) {
    register_commands(ui);
    auto tab = [](const char* id, tab_kind_t kind, const char* name, bool unread) {
        tab_t t;
        t.id = id;
        t.document.kind = kind;
        t.name = name;
        t.document.file_missing = unread;
        t.document.path = std::string("reports/") + name;
        return t;
    };
    open_tabs = {tab("q-1", tab_kind_t::QUERY, "orders.sql", true), tab("s-1", tab_kind_t::SCHEMA, "shop", true),
                 tab("q-2", tab_kind_t::QUERY, "fresh", false)};
    active_tab = 2;
    for (int pass = 0; pass < 2; ++pass) {
        vuzar::build_begin(ui, 1200, 200);
        build_window_header(ui);
        vuzar::build_end(ui);
    }
    auto* row = static_cast<vuzar::doc_tabs_memory_t*>(
        vuzar::p_widget_memory(ui, vuzar::DOC_TABS_KIND, vuzar::p_id("shell/tabs")));
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->built.size(), 3u);
    // A schema tab never says " · not read"; its id follows the tab's own id string.
    const char* titles[] = {"orders.sql · not read", "shop schema", "fresh"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(row->built[i].title, titles[i]);
        EXPECT_EQ(row->built[i].id, vuzar::p_id(open_tabs[i].id, vuzar::p_id("shell/tabs")));
    }
    EXPECT_EQ(row->open_index, 2);
    auto tooltip = [&](vuzar::id_t id) {
        for (const vuzar::tooltip_t& t : ui.widgets.texts.tooltips)
            if (t.id == id) return std::string(t.text);
        return std::string("(none)");
    };
    EXPECT_EQ(tooltip(p_tab_widget_id(open_tabs[0])),
              "reports/orders.sql couldn't be read; Vornel reads it again once it is back");
    EXPECT_EQ(tooltip(p_tab_widget_id(open_tabs[1])), "shop");
    EXPECT_EQ(tooltip(vuzar::p_id("shell/plus")), "New tab");
    EXPECT_EQ(tooltip(vuzar::p_id("shell/pane")),
              "Data sources · " + std::string(vuzar::command_info(ui, "view.pane").shortcut));
    EXPECT_FALSE(vuzar::command_info(ui, "view.pane").shortcut.empty());
    open_tabs.clear();
    active_tab = -1;
}

// ---- The Data sources pane's width ------------------------------------------------------------

TEST(Shell, ShownPaneWidthGivesWayToTheMainColumn) {
    struct row_t {
        float chosen, window, main_least, shown;
    } rows[] = {
        {300, 1000, 0, 300},      // room enough: the choice
        {300, 900, 300, 300},     //
        {600, 1000, 0, 600},      // the widest choice beside a 400-unit main column
        {300, 640, 0, 240},       // the least window: the main column keeps 400
        {600, 800, 0, 400},       //
        {300, 640, 408, 231},     // a main column whose content needs more (a schema tab's header)
        {300, 640, 407.75, 231},  // in whole units
        {300, 1000.5, 0, 300},    //
        {600, 1000.5, 0, 600},    //
        {600, 999.5, 0, 599},     //
        {200, 640, 0, 200},       // a choice below the limit stays
        {300, 500, 0, 200},       // never below the splitter's least
        {450, 640, 500, 200},     //
    };
    for (const row_t& r : rows) {
        SCOPED_TRACE(testing::Message() << r.chosen << " in " << r.window << " beside " << r.main_least);
        EXPECT_EQ(p_shown_pane_width(r.chosen, r.window, r.main_least), r.shown);
    }
}

// The pane gives way when the window's width changes, not when the user moves the splitter: a
// move is shown as made until the window's width changes again, and the setting keeps the choice.
// In between, a main column whose content grew takes what it needs, and gives it back once its
// content shrinks again (a schema tab, then a query tab), in the same window.
TEST_F(Built, PaneGivesWayToTheWindowNotToTheUser) {
    register_commands(ui);
    settings = settings_t{};
    open_tabs.clear();
    active_tab = -1;
    const float scale = vuzar::ui_scale();
    float content = 0;  // a box of this width in the main column, units
    window_hooks.build_activity_status = [&](vuzar::ui_t& u) {
        vuzar::box_decl_t box;
        box.width = vuzar::boxel_fixed(content * scale);
        vuzar::box_begin(u, vuzar::p_id("wide"), box);
        vuzar::box_end(u);
    };
    auto pane_at = [&](float units) {
        for (int pass = 0; pass < 2; ++pass) {
            vuzar::build_begin(ui, units * scale, 420 * scale);
            build_window(ui);
            vuzar::build_end(ui);
            update_window(ui);  // notes the main column's least width, as the next frame's update does
        }
        return rect("sources/pane").w / scale;
    };
    EXPECT_FLOAT_EQ(pane_at(640), 240);  // the first frame, in the least window
    EXPECT_FLOAT_EQ(settings.pane_width, 300);
    EXPECT_FLOAT_EQ(pane_at(1000), 300);
    EXPECT_FLOAT_EQ(pane_at(700), 300);
    EXPECT_FLOAT_EQ(pane_at(660), 260);
    settings.pane_width = 380;  // as the splitter writes a drag or a key's step
    EXPECT_FLOAT_EQ(pane_at(660), 380);
    EXPECT_FLOAT_EQ(pane_at(660), 380);
    EXPECT_FLOAT_EQ(pane_at(640), 240);  // the window narrows: it gives way again
    EXPECT_FLOAT_EQ(pane_at(1200), 380);
    content = 900;  // the main column's content grows in the same window
    EXPECT_FLOAT_EQ(pane_at(1200), 299);
    content = 0;  // and shrinks: the pane widens back, the window as it was
    EXPECT_FLOAT_EQ(pane_at(1200), 380);
    content = 500;  // a need that leaves room for the whole pane takes nothing
    EXPECT_FLOAT_EQ(pane_at(1200), 380);
    content = 408;  // at the least window, narrowed as far as needed and no further, then given back
    EXPECT_FLOAT_EQ(pane_at(640), 231);
    content = 0;
    EXPECT_FLOAT_EQ(pane_at(640), 240);
    EXPECT_FLOAT_EQ(pane_at(1201), 380);
    EXPECT_FLOAT_EQ(settings.pane_width, 380);
    settings = settings_t{};
    reset_window_hooks();
}

// ---- Dropped files -----------------------------------------------------------------------------

TEST(ShellDrops, DroppedFilesOpenInOrderAndADatabaseAsAConnection) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("shell_drops_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    auto put = [&](const char* name, std::string_view text) {
        FILE* f = std::fopen((dir / name).c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    };
    put("a.sql", "SELECT 1;");
    put("c.sql", "SELECT 3;");
    put("b.db", "");  // an empty file is an empty SQLite database
    std::unique_ptr<vuzar::ui_t> owned = std::make_unique<vuzar::ui_t>();
    vuzar::ui_t& ui = *owned;
    vuzar::file_drop_t first, second;
    first.paths = {(dir / "a.sql").string(), (dir / "b.db").string()};
    second.paths = {(dir / "c.sql").string()};
    ui.input.dropped_files = {first, second};
    update_window(ui);
    ASSERT_EQ(open_tabs.size(), 2u);
    EXPECT_EQ(open_tabs[0].document.path, (dir / "a.sql").string());
    EXPECT_EQ(open_tabs[1].document.path, (dir / "c.sql").string());
    ASSERT_EQ(connection_sessions.size(), 1u);
    EXPECT_EQ(connection_sessions[0]->engine, zevod::engine_t::SQLITE);
    ui.input.dropped_files.clear();
    query_frames::forget_all();
    while (!open_tabs.empty()) close_tab(0);
    connection_sessions.clear();
    fs::remove_all(dir);
}

}  // namespace shell_test
