// Dropdowns: what the field shows (the placeholder for no item, a bad index or a heading), the
// fitted width, opening on a click with the current row highlighted, picks reporting the row
// index or the number, and fields that do not open.
#include "vuzar/widgets/dropdown.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "menu_frames.h"
#include "support/fatal_sentence.h"
#include "vuzar/text/font.h"

using namespace vuzar;
using menu_test::heading;
using menu_test::item;

namespace dropdown_test {

struct DropdownFrames : kit_test::kit_frames_t {
    const id_t id = p_id("fruit");
    std::vector<menu_item_t> items;  // numbered items; empty: the texts below
    std::vector<std::string_view> texts{"Apple", "Banana", "Cherry"};
    int64_t current = -1;
    dropdown_decl_t decl;
    int64_t picked = -1;

    DropdownFrames() {
        decl.placeholder = "Pick a fruit";
        decl.name = "fruit";
        body = [this] {
            box_at_decl_t at;
            at.rect = {100, 100, 0, 0};
            box_at_begin(ui, p_id("at"), at);
            if (const report_t* r = p_report(ui.input, id, report_code::PICKED)) picked = r->value;
            if (items.empty()) {
                dropdown(ui, id, texts, current, decl);
            } else {
                dropdown_items(ui, id, items, current, decl);
            }
            box_at_end(ui);
        };
    }
    const widget_record_t* record() {
        for (const widget_record_t& r : ui.widgets.records) {
            if (r.id == id) return &r;
        }
        return nullptr;
    }
    rect_t rect() { return p_box_rect(*boxel_p_box(ui.layout, id)); }
    void open() {
        frame();
        rect_t r = rect();
        click(r.x + 10, r.y + 5);
    }
    menu_column_t& column() { return p_open_menu(ui)->columns[0]; }
};

TEST(Dropdown, ShowsThePlaceholderForNoItemAndOpensOnItsFirstEnabledRow) {
    struct {
        const char* what;
        int64_t current;
        bool with_heading;
        std::string_view shown;
        int64_t highlight;
    } cases[] = {
        {"none", -1, false, "Pick a fruit", 0},
        {"past the end", 7, false, "Pick a fruit", 0},
        {"a heading", 0, true, "Pick a fruit", 1},
        {"an item", 2, false, "Cherry", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DropdownFrames f;
        if (c.with_heading) f.items = {heading("Fruit"), item(3, "Apple"), item(4, "Banana")};
        f.current = c.current;
        f.open();
        ASSERT_TRUE(p_menu_open(f.ui, f.id));
        EXPECT_EQ(f.record()->config.text, c.shown);
        EXPECT_EQ((f.record()->config.flags & dropdown_flags::PLACEHOLDER) != 0, c.shown == "Pick a fruit");
        EXPECT_EQ(f.column().highlight, c.highlight);
        // The menu is at least as wide as the field, right below it.
        EXPECT_GE(f.column().rect.w, f.rect().w);
        EXPECT_EQ(f.column().rect.x, f.rect().x);
    }
}

TEST(Dropdown, AFittedWidthMakesRoomForTheWidestItemAndTheMeasureTexts) {
    DropdownFrames f;
    f.texts = {"Fig", "Elderberry jam", "Kiwi"};
    f.current = 0;
    f.frame();
    font_t* font = font_ui(false);
    const float chrome = 0.85f * font->line_height + 20 + 10;
    EXPECT_EQ(f.rect().w, std::ceil(font_measure(font, "Elderberry jam", 0, 0) + chrome));
    EXPECT_EQ(f.rect().h, font->line_height + 12);
    std::array<std::string_view, 1> wider{"A much longer measure text"};
    f.decl.measure_texts = wider;
    f.frame();
    EXPECT_EQ(f.rect().w, std::ceil(font_measure(font, wider[0], 0, 0) + chrome));
    f.decl.framed = false;
    f.decl.width = boxel_fit(0, 120);
    f.frame();
    EXPECT_EQ(f.rect().w, 120);
    f.decl.width = boxel_grow();
    f.frame();
    EXPECT_GE(f.rect().w, 60);
}

TEST(Dropdown, APickReportsTheRowIndexOfTextsOrTheItemsNumber) {
    for (bool numbered : {false, true}) {
        SCOPED_TRACE(numbered);
        DropdownFrames f;
        if (numbered) f.items = {item(10, "Apple"), item(20, "Banana"), item(30, "Cherry")};
        f.open();
        const rect_t row = p_box_rect(*boxel_p_box(f.ui.layout, f.column().rows[1].id));
        f.click(row.x + 5, row.y + 5);
        f.frame();
        EXPECT_EQ(f.picked, numbered ? 20 : 1);
        EXPECT_FALSE(p_menu_open(f.ui, f.id));
    }
}

TEST(Dropdown, DisabledOrEmptyDropdownsDoNotOpen) {
    for (bool empty : {false, true}) {
        DropdownFrames f;
        if (empty) {
            f.texts.clear();
        } else {
            f.decl.enabled = false;
        }
        f.open();
        EXPECT_FALSE(p_menu_open(f.ui, f.id));
    }
    // A dropdown disabled while open closes its menu.
    DropdownFrames f;
    f.open();
    ASSERT_TRUE(p_menu_open(f.ui, f.id));
    f.decl.enabled = false;
    f.frame();
    f.frame();
    EXPECT_FALSE(p_menu_open(f.ui, f.id));
}

TEST(Dropdown, ItemsWithSubmenusStop) {
    EXPECT_DEATH(
        {
            auto* f = new DropdownFrames;
            menu_item_t sub = item(1, "Sub");
            sub.submenu = {item(2, "x")};
            f->items = {sub};
            f->open();
        },
        "^fatal: " + test_support::literal("a dropdown's items have no submenu or tiles") + "\n$");
}

}  // namespace
