// Fold rows and tiles without a display: the fold decision as a table, a small builder's row laid
// out at three widths, the keyboard focus as items hide and show again, picks of the more menu,
// and the tile's and fold button's looks.
#include "vuzar/widgets/fold_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit_frames.h"
#include "theme_colours.h"
#include "vuzar/theme/theme.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/buttons.h"
#include "vuzar/widgets/menus.h"

using namespace vuzar;

namespace fold_rows_test {

constexpr const char* NAMES[] = {"A", "B", "|", "C", "D"};

// Items A, B, a separator, C, D: 80 wide with labels, 30 without, 4 apart; a more button of 30.
fold_row_t sample_row() {
    fold_row_t row;
    const auto& names = NAMES;
    for (int i = 0; i < 5; ++i) {
        fold_item_t& item = row.items[static_cast<size_t>(i)];
        item.separator = names[i][0] == '|';
        item.id = p_id(names[i]);
        item.wide_width = item.separator ? 10 : 80;
        item.narrow_width = item.separator ? 10 : 30;
        item.label_width = item.separator ? 0 : 40;
    }
    row.count = 5;
    row.gap = 4;
    row.more_width = 30;
    return row;
}

TEST(FoldRows, Decisions) {
    const fold_row_t row = sample_row();
    const struct {
        float width;
        bool wide;
        int64_t shown;
        const char* why;
    } cases[] = {
        {400, true, 5, "everything wide"},
        {346, true, 5, "wide, exactly"},
        {345, false, 5, "narrow"},
        {146, false, 5, "narrow, exactly"},
        {145, false, 2, "partial: three items would end on the separator"},
        {98, false, 2, "two and the more button, exactly"},
        {97, false, 1, "one and the more button"},
        {63, false, 0, "only the more button"},
        {10, false, 0, "narrower than the more button"},
    };
    for (const auto& c : cases) {
        fold_decision_t got = p_fold_decide(row, c.width);
        EXPECT_EQ(got.wide, c.wide) << c.why;
        EXPECT_EQ(got.shown, c.shown) << c.why;
    }
    fold_row_t empty;
    EXPECT_EQ(p_fold_decide(empty, 0).shown, 0);
    EXPECT_TRUE(p_fold_decide(empty, 0).wide);
}

const widget_kind_t FOLD_ROW_KIND = [] {
    widget_kind_t k;
    k.name = "fold row";
    k.place = fold_row_place;
    k.layout_end = fold_row_layout_end;
    k.input_end = fold_row_input_end;
    return k;
}();

// The builder a toolbar would have: gap and item boxes declared wide, items as buttons, and the
// more menu listing the hidden items (named after their ids' names) while it is open.
struct fold_scene_t {
    kit_test::kit_frames_t k;
    ui_t& ui = k.ui;
    fold_row_t row = sample_row();
    const id_t id = p_id("row");
    float width = 400;

    fold_scene_t() {
        k.body = [this] {
            widget_config_t config;
            config.data = &row;
            config.flags = fold_flags::SETTLE_KEYS;
            boxel_box_config_t box;
            box.width = boxel_fixed(width);
            box.height = boxel_fixed(30);
            widget_begin(ui, FOLD_ROW_KIND, id, box, config);
            for (int64_t i = 0; i < row.count; ++i) {
                const fold_item_t& item = row.items[static_cast<size_t>(i)];
                fixed_box(p_part_id(id, 1000 + i), i == 0 ? 0 : row.gap);
                if (item.separator) {
                    fixed_box(item.id, item.wide_width);
                    continue;
                }
                button_decl_t d;
                d.width = item.wide_width;
                d.enabled = item.enabled;
                d.control = button_control(true);
                button_base(ui, item.id, "", d);
            }
            fixed_box(p_part_id(id, 1), 0);
            boxel_box_config_t more;
            more.width = boxel_fixed(0);
            boxel_box_begin(ui.layout, p_part_id(id, 2), more);
            button_decl_t d;
            d.width = row.more_width;
            d.control = button_control(true);
            button_base(ui, p_part_id(id, 0), "…", d);
            boxel_box_end(ui.layout);
            boxel_box_end(ui.layout);
            row.wide_drawn = row.wide;
            row.shown_drawn = row.shown;
            row.menu_count = 0;
            menu.clear();
            for (int64_t i = std::min(row.shown, row.count); i < row.count; ++i) {
                const fold_item_t& item = row.items[static_cast<size_t>(i)];
                if (item.separator) continue;
                row.menu_ids[static_cast<size_t>(row.menu_count++)] = item.id;
                menu_item_t entry;
                entry.number = static_cast<uint32_t>(row.menu_count);
                entry.label = NAMES[i];
                entry.enabled = item.enabled;
                menu.push_back(entry);
            }
            fold_row_menu(ui, id, row, menu, nullptr, "more");
            for (int64_t i = 0; i < row.count; ++i) {
                if (p_clicked(ui.input, row.items[static_cast<size_t>(i)].id)) pressed.push_back(NAMES[i]);
            }
        };
    }
    std::vector<menu_item_t> menu;
    std::vector<std::string> pressed;  // the items pressed, in the builds' order
    void fixed_box(id_t box_id, float w) {
        boxel_box_config_t box;
        box.width = boxel_fixed(w);
        boxel_box_begin(ui.layout, box_id, box);
        boxel_box_end(ui.layout);
    }
    float width_of(id_t box_id) { return boxel_p_box(ui.layout, box_id)->final_size[0]; }
};

TEST(FoldRows, PlacedAtThreeWidths) {
    fold_scene_t s;
    const struct {
        float width;
        bool wide;
        int64_t shown;
        float item_a;
        float item_c;
        float more;
    } cases[] = {{400, true, 5, 80, 80, 0}, {200, false, 5, 30, 30, 0}, {100, false, 2, 30, 0, 30}};
    for (const auto& c : cases) {
        s.width = c.width;
        s.k.build();
        EXPECT_EQ(s.row.wide, c.wide) << c.width;
        EXPECT_EQ(s.row.shown, c.shown) << c.width;
        if (!c.wide) {
            EXPECT_FLOAT_EQ(s.width_of(p_id("A")), c.item_a) << c.width;
            EXPECT_FLOAT_EQ(s.width_of(p_id("C")), c.item_c) << c.width;
            EXPECT_FLOAT_EQ(s.width_of(p_part_id(s.id, 2)), c.more) << c.width;
        }
    }
}

TEST(FoldRows, FocusFollowsWhatStaysShown) {
    fold_scene_t s;
    s.k.build();
    focus(s.ui, p_id("D"), true);
    s.width = 100;  // D hides
    s.k.frame();
    s.k.build();
    const id_t more = p_part_id(s.id, 0);
    EXPECT_EQ(s.ui.input.focus_id, more);
    EXPECT_FALSE(p_control(s.ui.input, p_id("D"))->focusable);
    EXPECT_TRUE(p_control(s.ui.input, more)->focusable);
    EXPECT_TRUE(p_control(s.ui.input, more)->enabled);
    s.width = 400;  // everything shows again: the last enabled item takes the focus
    s.row.items[4].enabled = false;
    s.k.frame();
    s.k.build();
    EXPECT_EQ(s.ui.input.focus_id, p_id("C"));
    EXPECT_FALSE(p_control(s.ui.input, more)->focusable);
    // Every hidden item disabled: the more button too.
    s.row.items[3].enabled = false;
    s.width = 100;
    s.k.frame();
    s.k.build();
    EXPECT_FALSE(p_control(s.ui.input, more)->enabled);
}

TEST(FoldRows, TheMoreButtonOpensAMenuOfTheHiddenItems) {
    struct {
        const char* what;
        bool by_key;
        uint32_t key_after;  // 0: a click on the second entry
        const char* pressed;
    } cases[] = {
        {"clicked open, the second entry clicked", false, 0, "D"},
        {"opened by Enter, then Enter on the first entry", true, KEY_ENTER, "C"},
        {"opened by Enter, Down and Enter", true, KEY_DOWN, "D"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fold_scene_t s;
        s.width = 100;  // A and B shown; C and D behind the more button
        s.k.frame();
        s.k.frame();
        const id_t more = p_fold_more_id(s.id);
        if (c.by_key) {
            focus(s.ui, more, true);
            s.k.key(KEY_ENTER);
        } else {
            const rect_t r = p_box_rect(*boxel_p_box(s.ui.layout, more));
            s.k.click(r.x + r.w / 2, r.y + r.h / 2);
        }
        s.k.frame();
        ASSERT_TRUE(p_menu_open(s.ui, p_fold_menu_id(s.id)));
        const menu_state_t& menu = *p_open_menu(s.ui);
        EXPECT_EQ(menu.mode, menu_mode_v::DROPDOWN);
        EXPECT_EQ(menu.anchor.id, more);
        EXPECT_EQ(menu.keyboard_cues, c.by_key);
        ASSERT_EQ(menu.columns[0].rows.size(), 2u);
        EXPECT_EQ(menu.columns[0].highlight, 0) << "a dropdown menu highlights its first row";
        const rect_t menu_rect = p_menu_rect(menu);
        const rect_t more_rect = p_box_rect(*boxel_p_box(s.ui.layout, more));
        EXPECT_GE(menu_rect.y, more_rect.y + more_rect.h) << "below its button";
        if (c.key_after == KEY_DOWN) {
            s.k.key(KEY_DOWN);
            s.k.frame();
        }
        if (c.key_after != 0) {
            s.k.key(KEY_ENTER);
        } else {
            const rect_t r = p_box_rect(*boxel_p_box(s.ui.layout, menu.columns[0].rows[1].id));
            s.k.click(r.x + r.w / 2, r.y + r.h / 2);
        }
        s.k.frame();
        EXPECT_EQ(s.pressed, std::vector<std::string>{c.pressed});
        EXPECT_FALSE(p_menu_open(s.ui, p_fold_menu_id(s.id)));
    }
}

TEST(FoldRows, NoMenuUnderAPopupOrFromAnotherLayer) {
    fold_scene_t s;
    s.width = 100;
    s.k.frame();
    s.k.frame();
    // The row's record sits in layer 0; a dialog layer on top keeps the click from opening it.
    widget_record_t* record = nullptr;
    for (widget_record_t& r : s.ui.widgets.records) {
        if (r.id == s.id) record = &r;
    }
    ASSERT_NE(record, nullptr);
    s.ui.input.in_passes = true;
    report_t click;
    click.id = p_fold_more_id(s.id);
    click.code = report_code::ACTIVATED;
    report(s.ui.input, click, 0, false);
    record->layer = 77;
    fold_row_input_end(s.ui, *record);
    EXPECT_EQ(p_open_menu(s.ui), nullptr);
    record->layer = p_top_layer(s.ui.input);
    fold_row_input_end(s.ui, *record);
    EXPECT_NE(p_open_menu(s.ui), nullptr);
    // Once a popup is on top, another click opens nothing new.
    const id_t popup = p_popup(s.ui.input);
    record->layer = p_top_layer(s.ui.input);
    fold_row_input_end(s.ui, *record);
    EXPECT_EQ(p_popup(s.ui.input), popup);
    s.ui.input.in_passes = false;
}

TEST(FoldRows, PicksOfTheMoreMenu) {
    kit_test::kit_frames_t k;
    fold_row_t row = sample_row();
    row.menu_id = p_id("menu");
    row.menu_ids = {p_id("C"), p_id("D")};
    row.menu_count = 2;
    widget_record_t record;
    record.config.data = &row;
    const struct {
        int64_t entry;
        id_t pressed;
    } cases[] = {{1, p_id("C")}, {2, p_id("D")}, {0, 0}, {3, 0}};
    for (const auto& c : cases) {
        input_t& in = k.ui.input;
        in.reports.clear();
        in.in_passes = true;
        report_t pick;
        pick.id = row.menu_id;
        pick.code = report_code::PICKED;
        pick.value = c.entry;
        report(in, pick, 0, false);
        fold_row_picks(k.ui, record);
        const report_t* pressed = c.pressed != 0 ? p_report(in, c.pressed, report_code::ACTIVATED) : nullptr;
        EXPECT_EQ(pressed != nullptr, c.pressed != 0) << c.entry;
        EXPECT_EQ(p_reports(in).count, c.pressed != 0 ? 2 : 1) << c.entry;
    }
}

TEST(FoldRows, LooksOfTilesAndFoldButtons) {
    kit_test::kit_frames_t k;
    theme_colours::use_distinct_theme();
    const widget_kind_t tile = [] {
        widget_kind_t t;
        t.name = "tile";
        t.draw = draw_tile;
        return t;
    }();
    const widget_kind_t fold_button = [] {
        widget_kind_t t;
        t.name = "fold button";
        t.draw = draw_fold_button;
        return t;
    }();
    const uint8_t at_rest = CONTROL_EXISTS | CONTROL_ENABLED;
    const theme_colours::look_case_t cases[] = {
        {"tile at rest", &tile, 0, at_rest, {}},
        {"selected tile", &tile, 0, at_rest | CONTROL_SELECTED, {"accent"}},
        {"fold button at rest", &fold_button, 0, at_rest, {}},
        {"hovered fold button", &fold_button, 0, at_rest | CONTROL_HOVERED, {"control_bg"}},
        {"pill", &fold_button, fold_flags::PILL, at_rest, {"control_bg", "control_border"}},
        {"not built", &fold_button, fold_flags::PILL, CONTROL_ENABLED, {}},
    };
    theme_colours::expect_looks(k.ui, cases);
    widget_record_t lit;
    lit.kind = &tile;
    lit.seen.control_state = at_rest;
    lit.seen.seen_flags = SEEN_TILE_LIT;
    draw_list_empty();
    draw_tile(k.ui, lit, {0, 0, 50, 50});
    EXPECT_EQ(theme_colours::drawn_colours(), std::vector<std::string>{"control_bg"});
    draw_list_empty();
    theme_reset();
    theme_copy_for_frame();
}

}  // namespace fold_rows_test
