// Menu popups: validating trees, measuring a column at two scales, keeping the highlight when
// items change, the keys through the real dispatch, hover with its grace toward an open submenu,
// and picks in both modes.
#include "vuzar/widgets/menus.h"

#include <gtest/gtest.h>

#include <functional>

#include "menu_frames.h"
#include "support/fatal_sentence.h"
#include "vuzar/text/font.h"
#include "vuzar/theme/theme_mode.h"

using namespace vuzar;
using menu_test::disabled;
using menu_test::heading;
using menu_test::item;
using menu_test::menu_frames_t;
using menu_test::tiles;

namespace menus_test {

// A chain of submenus `depth` levels deep, numbered from first.
std::vector<menu_item_t> chain(int depth, uint32_t first = 1) {
    std::vector<menu_item_t> level{item(first + static_cast<uint32_t>(depth) - 1, "leaf")};
    for (int d = depth - 1; d >= 1; d--) {
        menu_item_t parent = item(first + static_cast<uint32_t>(d) - 1, "sub");
        parent.submenu = std::move(level);
        level = {std::move(parent)};
    }
    return level;
}

// ---- Validation --------------------------------------------------------------------------------

TEST(MenuValidate, AcceptsWellFormedTreesAndStopsOnEachBreach) {
    struct {
        const char* what;
        std::function<std::vector<menu_item_t>()> tree;
        const char* sentence;  // null: passes
    } cases[] = {
        {"four levels", [] { return chain(4); }, nullptr},
        {"headings carry 0",
         [] {
             return std::vector{heading("A"), item(1, "x"), heading("B")};
         },
         nullptr},
        {"a tile line's own number is ignored",
         [] {
             menu_item_t line = tiles({item(2, "a"), item(3, "b")});
             line.number = 3;
             return std::vector{item(1, "x"), line, tiles({item(4, "c")})};
         },
         nullptr},
        {"five levels", [] { return chain(5); }, "Menu deeper than MENU_COLUMNS_MAX"},
        {"a number used twice",
         [] {
             std::vector<menu_item_t> tree = chain(2);
             tree.push_back(item(2, "again at the root"));
             return tree;
         },
         "Menu item numbers must be unique across the tree"},
        {"a tile reusing a row's number",
         [] {
             return std::vector{item(1, "x"), tiles({item(1, "t")})};
         },
         "Menu item numbers must be unique across the tree"},
        {"an unnumbered row", [] { return std::vector{item(0, "x")}; }, "Menu items need a nonzero number"},
        {"a heading with a submenu",
         [] {
             menu_item_t h = heading("H");
             h.submenu = {item(1, "x")};
             return std::vector{h};
         },
         "A menu heading has no submenu or tiles"},
        {"a tile line with a submenu",
         [] {
             menu_item_t line = tiles({item(1, "a")});
             line.submenu = {item(2, "x")};
             return std::vector{line};
         },
         "A tile line has no submenu"},
        {"a tile with a submenu",
         [] {
             menu_item_t tile = item(1, "a");
             tile.submenu = {item(2, "x")};
             return std::vector{tiles({tile})};
         },
         "A tile is a leaf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<menu_item_t> tree = c.tree();
        std::vector<uint32_t> seen;
        if (c.sentence == nullptr) {
            menu_validate(tree, seen, 1);
        } else {
            EXPECT_DEATH(menu_validate(tree, seen, 1), "^fatal: " + test_support::literal(c.sentence) + "\n$");
        }
    }
    std::vector<uint32_t> seen;
    take(seen, 7);
    EXPECT_EQ(seen, std::vector<uint32_t>{7});
    EXPECT_DEATH(take(seen, 7), "^fatal: Menu item numbers must be unique across the tree\n$");
    EXPECT_DEATH(take(seen, 0), "^fatal: Menu items need a nonzero number\n$");
}

// ---- Measuring -----------------------------------------------------------------------------------

TEST(MenuMeasure, ColumnPartsFollowTheFontAtEachScale) {
    for (float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        menu_frames_t f;
        platform_window().scale = scale;
        menu_item_t open = item(1, "Open a file", 0);
        open.icon_text = "O";
        open.shortcut = "Ctrl+O";
        menu_item_t recent = item(2, "Recent");
        recent.detail = "12 files";
        recent.submenu = {item(3, "one"), item(4, "two")};
        menu_item_t wide = item(6, "Wider label");
        wide.shortcut = "W";
        menu_item_t line = tiles({item(7, "Cut"), item(8, "Copy"), wide});
        line.tiles[2].divider = true;
        f.items = {open, recent, heading("Views"), line};
        f.open();
        const menu_column_t& c = f.column(0);
        font_t* font = font_ui(false);
        const float lh = font->line_height;
        const float s = scale;
        EXPECT_EQ(c.row_height, lh + 10 * s);
        EXPECT_EQ(c.icon_cell, 6 * s + 0.75f * lh);
        EXPECT_EQ(c.arrow, 0.85f * lh);
        EXPECT_EQ(c.detail_width, font_measure(font, "12 files", 0, 0));
        EXPECT_EQ(c.shortcut_width, font_measure(font, "Ctrl+O", 0, 0));
        const float tile = std::max(62 * s, 8 * s + std::max(font_measure(font_smaller(false), "Wider label", 0, 0),
                                                             font_measure(font_smallest(false), "W", 0, 0)));
        EXPECT_EQ(c.tile_width, tile);
        EXPECT_EQ(c.tile_height, 32 * s + font_smaller(false)->line_height + font_smallest(false)->line_height);
        // Content: paddings, the parts and the widest label; the tile line with its divider.
        const float label = font_measure(font, "Open a file", 0, 0);
        const float plain =
            16 * s + c.icon_cell + label + 12 * s + c.detail_width + 16 * s + c.shortcut_width + 12 * s + c.arrow;
        const float line_width = 3 * tile + 2 * 3 * s + 3 * s + 12 * s + 1;
        EXPECT_EQ(c.size[0], std::max(plain, line_width) + 8 * s);
        EXPECT_EQ(c.size[1], 3 * c.row_height + c.tile_height + 6 * s + 8 * s);
        EXPECT_EQ(menu_tiles_width(line.tiles, tile), line_width);
        // The laid-out rows take the measured heights; the card sits 1 px below the opener.
        EXPECT_EQ(f.rect_of(c.rows[0].id).h, c.row_height);
        EXPECT_EQ(c.rect.y, 100 + 24 * s + 1 * s);
        EXPECT_EQ(c.rect.h, c.size[1]);
        platform_window().scale = 1;
    }
}

// ---- Highlight keeping -----------------------------------------------------------------------------

TEST(MenuHighlight, FollowsItsItemElseItsPlaceElseTheNearestEnabledRow) {
    struct {
        const char* what;
        std::vector<menu_item_t> after;
        uint32_t want;
    } cases[] = {
        {"the item moved", {item(1, "a"), item(9, "new"), item(2, "b"), item(3, "c"), item(4, "d")}, 3},
        {"gone: the row at its index", {item(1, "a"), item(2, "b"), item(4, "d"), item(5, "e")}, 4},
        {"gone, past the end: the last row", {item(1, "a"), item(2, "b")}, 2},
        {"gone, its index disabled: the later on a tie",
         {item(1, "a"), item(2, "b"), disabled(5, "e"), item(6, "f")},
         6},
        {"gone, the nearer before", {item(1, "a"), item(2, "b"), disabled(5, "e"), disabled(6, "f"), item(7, "g")}, 2},
        {"nothing enabled", {heading("h"), disabled(1, "a"), disabled(2, "b")}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        menu_frames_t f;
        f.items = {item(1, "a"), item(2, "b"), item(3, "c"), item(4, "d")};
        f.open();
        f.column(0).highlight = 2;
        f.frame();
        ASSERT_EQ(f.highlighted(), 3u);
        f.items = c.after;
        f.frame();
        EXPECT_EQ(f.highlighted(), c.want);
        if (c.want == 0) {
            EXPECT_EQ(f.column(0).highlight, -1);
        }
    }
}

// ---- Keys --------------------------------------------------------------------------------------

// Commands c1..c12 (c11 on Ctrl+K) and a menu of their rows: two "s" mnemonics, one "o", two tile
// lines, a submenu and a last row.
struct KeyFrames : menu_frames_t {
    const id_t next = p_id("next");
    KeyFrames() {
        commands(10);
        command(ui, {.name = "c11", .label = "c11", .keys = "ctrl K", .data = 11, .run = key_test::note_run});
        command(ui, {.name = "c12", .label = "c12", .data = 12, .run = key_test::note_run});
        menu_item_t sub = item(12, "More", 0);
        sub.submenu = {item(11, "Kill")};
        items = {item(1, "Save", 0),
                 item(2, "Settings", 0),
                 item(3, "Open", 0),
                 tiles({item(4, "Cut"), item(5, "Copy"), item(6, "Paste")}),
                 tiles({item(7, "A"), item(8, "B"), item(9, "C")}),
                 sub,
                 item(10, "Quit", 0)};
        auto menu = body;
        body = [this, menu] {
            menu();
            box_at_decl_t at;
            at.rect = {400, 100, 80, 24};
            box_at_begin(ui, p_id("next box"), at);
            vuzar::button(ui, next, "Next", true, false, false, nullptr, 0, 24, false, false, {}, true, "next");
            box_at_end(ui);
        };
    }
};

TEST(MenuKeys, MoveOpenCloseAndPickThroughTheDispatch) {
    struct step_t {
        uint32_t key;
        uint8_t modifiers = 0;
        bool repeat = false;
    };
    struct {
        const char* what;
        int32_t mode;
        std::vector<step_t> keys;
        uint32_t highlighted;  // of the deepest column; 0: none or closed
        std::vector<std::string> ran;
        bool open;
        int64_t columns = 1;
    } cases[] = {
        {"down from nothing: the first row", menu_mode_v::COMMANDS, {{KEY_DOWN}}, 1, {}, true},
        {"up from nothing: the last row", menu_mode_v::COMMANDS, {{KEY_UP}}, 10, {}, true},
        {"down stops at the end", menu_mode_v::COMMANDS, {{KEY_UP}, {KEY_DOWN}, {KEY_DOWN, 0, true}}, 10, {}, true},
        {"up stops at the top", menu_mode_v::COMMANDS, {{KEY_DOWN}, {KEY_UP}, {KEY_UP}}, 1, {}, true},
        {"page down on a short column: the last line", menu_mode_v::COMMANDS, {{KEY_PAGE_DOWN}}, 10, {}, true},
        {"page up back to the first line", menu_mode_v::COMMANDS, {{KEY_PAGE_DOWN}, {KEY_PAGE_UP}}, 1, {}, true},
        {"end and home", menu_mode_v::COMMANDS, {{KEY_END}, {KEY_HOME}}, 1, {}, true},
        {"two s rows take turns", menu_mode_v::COMMANDS, {{'S'}, {'S'}, {'S', MOD_SHIFT}}, 1, {}, true},
        {"one o row picks", menu_mode_v::COMMANDS, {{'O'}}, 0, {"3"}, false},
        {"a repeated enter does not pick", menu_mode_v::COMMANDS, {{KEY_DOWN}, {KEY_ENTER, 0, true}}, 1, {}, true},
        {"enter picks", menu_mode_v::COMMANDS, {{KEY_DOWN}, {KEY_DOWN}, {KEY_ENTER}}, 0, {"2"}, false},
        {"a command's own key picks its row", menu_mode_v::COMMANDS, {{'M'}, {'K', MOD_CTRL}}, 0, {"11"}, false},
        {"... only while the row shows", menu_mode_v::COMMANDS, {{'K', MOD_CTRL}}, 0, {}, true},
        {"ctrl with a mnemonic letter is no mnemonic", menu_mode_v::COMMANDS, {{'O', MOD_CTRL}}, 0, {}, true},
        {"a mnemonic opens a submenu by keyboard", menu_mode_v::COMMANDS, {{'M'}}, 11, {}, true, 2},
        {"right opens it, left closes it",
         menu_mode_v::COMMANDS,
         {{KEY_END}, {KEY_UP}, {KEY_RIGHT}, {KEY_LEFT}},
         12,
         {},
         true,
         1},
        {"tiles keep their sideways place",
         menu_mode_v::COMMANDS,
         {{KEY_DOWN}, {KEY_DOWN}, {KEY_DOWN}, {KEY_DOWN}, {KEY_RIGHT}, {KEY_DOWN}},
         8,
         {},
         true},
        {"... and back up",
         menu_mode_v::COMMANDS,
         {{KEY_DOWN}, {KEY_DOWN}, {KEY_DOWN}, {KEY_DOWN}, {KEY_RIGHT}, {KEY_RIGHT}, {KEY_DOWN}, {KEY_UP}},
         6,
         {},
         true},
        {"right at the last tile stays",
         menu_mode_v::COMMANDS,
         {{KEY_DOWN}, {KEY_DOWN}, {KEY_DOWN}, {KEY_DOWN}, {KEY_RIGHT}, {KEY_RIGHT}, {KEY_RIGHT}},
         6,
         {},
         true},
        {"a dropdown opens on its first enabled row and ignores letters", menu_mode_v::DROPDOWN, {{'O'}}, 1, {}, true},
        {"a dropdown ignores right", menu_mode_v::DROPDOWN, {{KEY_END}, {KEY_UP}, {KEY_RIGHT}}, 12, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KeyFrames f;
        f.open(c.mode);
        for (const step_t& k : c.keys) f.press_key(k.key, k.modifiers, k.repeat);
        f.frame();
        EXPECT_EQ(f.highlighted(), c.highlighted);
        EXPECT_EQ(key_test::runs(), c.ran);
        EXPECT_EQ(p_menu_open(f.ui, f.opener), c.open);
        if (c.open) {
            EXPECT_EQ(f.state().columns_open, c.columns);
        }
    }
}

TEST(MenuKeys, TabClosesTheMenuAndStillMovesTheFocus) {
    KeyFrames f;
    f.frame();
    focus(f.ui, f.opener, true);
    f.open();
    f.press_key(KEY_TAB);
    EXPECT_FALSE(p_menu_open(f.ui, f.opener));
    EXPECT_EQ(f.ui.input.focus_id, f.next);
}

TEST(MenuKeys, ADropdownLeavesCommandKeysAlone) {
    for (int32_t mode : {menu_mode_v::COMMANDS, menu_mode_v::DROPDOWN}) {
        KeyFrames f;
        f.items = {item(1, "Save"), item(11, "Kill")};
        f.open(mode);
        f.press_key('K', MOD_CTRL);
        const bool dropdown = mode == menu_mode_v::DROPDOWN;
        EXPECT_EQ(key_test::runs(), dropdown ? std::vector<std::string>{} : std::vector<std::string>{"11"});
        EXPECT_EQ(p_menu_open(f.ui, f.opener), dropdown);
    }
}

// ---- Mouse -----------------------------------------------------------------------------------

TEST(MenuMouse, HoverWaitsWhileThePointerHeadsForTheOpenSubmenu) {
    menu_frames_t f;
    menu_item_t sub = item(2, "Sub");
    sub.submenu = {item(3, "x"), item(4, "y"), item(7, "z")};
    f.items = {item(1, "a"), sub, item(5, "b"), item(6, "c")};
    f.open();
    const mouse_point_t on_sub = f.centre(0, 1);
    f.move(on_sub.x, on_sub.y);
    f.frame();
    ASSERT_EQ(f.state().columns_open, 2);
    // Down and right across row b toward the submenu: the submenu stays for 0.2 s.
    const mouse_point_t on_b = f.centre(0, 2);
    f.move(on_b.x + 20, on_b.y);
    EXPECT_EQ(f.state().columns_open, 2);
    EXPECT_EQ(f.highlighted(0), 2u);
    EXPECT_TRUE(f.state().hover_pending);
    f.frame(0.1);
    EXPECT_EQ(f.state().columns_open, 2);
    f.frame(0.15);
    EXPECT_EQ(f.highlighted(0), 5u);
    EXPECT_EQ(f.state().columns_open, 1);
    // Straight down, away from any submenu: at once.
    f.move(on_b.x + 20, f.centre(0, 3).y);
    EXPECT_EQ(f.highlighted(0), 6u);
    // Back to the submenu row opens it; straight left onto row a switches at once.
    f.move(on_sub.x, on_sub.y);
    ASSERT_EQ(f.state().columns_open, 2);
    const mouse_point_t on_a = f.centre(0, 0);
    f.move(on_a.x - 30, on_a.y);
    EXPECT_EQ(f.highlighted(0), 1u);
    EXPECT_EQ(f.state().columns_open, 1);
}

TEST(MenuMouse, AClickPicksCommandsOrReportsTheNumberOrTheRowIndex) {
    struct {
        const char* what;
        int32_t mode;
        uint32_t number;
        std::vector<std::string> ran;
        int64_t reported;  // -1: none
    } cases[] = {
        {"commands: queued and run", menu_mode_v::COMMANDS, 2, {"2"}, -1},
        {"dropdown: the number", menu_mode_v::DROPDOWN, 2, {}, 2},
        {"dropdown of texts: the row index", menu_mode_v::DROPDOWN, 0, {}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        menu_frames_t f;
        f.commands(3);
        f.items = {item(c.number == 0 ? 0 : 1, "one"), item(c.number, "two"), item(c.number == 0 ? 0 : 3, "three")};
        if (c.number == 0) f.build_menu = false;
        if (c.number == 0) {
            f.body = [&f, base = f.body] {
                f.build_menu = false;
                base();
                if (p_menu_open(f.ui, f.opener) && p_menu_building_layer(f.ui)) {
                    menu_column(f.ui, 0, f.items, nullptr, "texts", -1);
                }
            };
        }
        f.open(c.mode);
        const mouse_point_t at = f.centre(0, 1);
        f.button(true, at.x, at.y);
        f.frame();
        const report_t* picked = p_report(f.ui.input, f.opener, report_code::PICKED);
        EXPECT_EQ(picked != nullptr ? picked->value : -1, c.reported);
        f.button(false, at.x, at.y);
        f.frame();
        EXPECT_EQ(key_test::runs(), c.ran);
        EXPECT_FALSE(p_menu_open(f.ui, f.opener));
    }
}

}  // namespace
