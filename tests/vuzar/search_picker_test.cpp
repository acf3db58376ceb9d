// The search picker without a display: opening on the chosen text fully selected and highlighted,
// the typed-text row and its pick, headings kept only above matches and skipped by the keys,
// blanks around the query ignored, disabling closing the popup, the copies kept while the items
// stay the same, and Enter with nothing to pick.
#include "vuzar/widgets/search_picker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit_fixture.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/popups.h"

using namespace vuzar;

namespace search_picker_test {

search_picker_item_t item(std::string text, std::string detail = {}, bool header = false, bool divider = false) {
    search_picker_item_t i;
    i.text = std::move(text);
    i.detail = std::move(detail);
    i.header = header;
    i.divider = divider;
    return i;
}

// Items by index: 0 "Numbers" heading, 1 int, 2 bigint, 3 "Text" heading with a divider,
// 4 varchar, 5 text.
std::vector<search_picker_item_t> types() {
    return {item("Numbers", {}, true),    item("int", "4 bytes"),      item("bigint", "8 bytes"),
            item("Text", {}, true, true), item("varchar", "variable"), item("text", "any length")};
}

struct picker_host_t : kit_test::kit_fixture_t {
    const id_t id = p_id("type");
    std::vector<search_picker_item_t> items = types();
    std::string chosen = "int";
    bool enabled = true;
    std::vector<report_t> picks;

    void SetUp() override {
        kit_test::kit_fixture_t::SetUp();
        k.body = [this] {
            for (const report_t& r : p_reports(ui.input)) {
                if (r.id == id && r.code == report_code::PICKED) picks.push_back(r);
            }
            box_decl_t column;
            column.padding = {20, 20, 20, 20};
            box_begin(ui, p_id("column"), column);
            search_picker(ui, id, chosen, items, enabled, "No type", "Use “%”", true, "No such type", false, nullptr,
                          boxel_fixed(130), 30, "col/0/type");
            box_end(ui);
        };
        k.build();
        k.build();
    }
    search_picker_t& picker() { return *static_cast<search_picker_t*>(p_widget_memory(ui, SEARCH_PICKER_KIND, id)); }
    void open() {
        const rect_t field = rect_of(id);
        k.click(field.x + 10, field.y + 10);
        k.frame();
    }
    void type(std::string_view text) {
        for (char c : text) platform_add_event(key_test::typed(static_cast<uint32_t>(static_cast<uint8_t>(c))));
        k.frame();
    }
    void key(uint32_t code) {
        k.key(code);
        k.frame();
    }
    // The rows as item indexes (-1 the typed row), a "|" before each row with a divider.
    std::string rows() {
        std::string out;
        for (const search_picker_row_t& r : picker().rows) {
            if (!out.empty()) out += ' ';
            if (r.divider) out += '|';
            out += std::to_string(r.item);
        }
        return out;
    }
    int64_t highlight() { return picker().list.highlight; }
};

using SearchPicker = picker_host_t;

TEST_F(SearchPicker, OpensOnTheChosenTextFullySelectedAndHighlighted) {
    open();
    ASSERT_TRUE(p_search_picker_open(ui, id));
    const edit_t& filter = picker().list.filter;
    EXPECT_EQ(filter.bytes, "int");
    EXPECT_EQ(filter.select_from, 0);
    EXPECT_EQ(filter.caret, 3);
    EXPECT_EQ(ui.input.focus_id, p_part_id(id, FILTER_LIST_FIELD));
    EXPECT_EQ(rows(), "0 1 2 |3 4 5");  // unedited: every item
    EXPECT_EQ(highlight(), 1);
    type("b");  // replaces the selection
    EXPECT_EQ(filter.bytes, "b");
    EXPECT_EQ(rows(), "0 1 2 |3 4 |-1");  // "4 bytes", "bigint", "variable"; then the typed row
}

TEST_F(SearchPicker, FilteringTable) {
    open();
    struct case_t {
        const char* filter;
        const char* rows;
        int64_t highlight;
    } cases[] = {
        {"var", "3 4 |-1", 1},       // the Text heading above its match; the typed row after a divider
        {"varchar(40)", "-1", 0},    // nothing else: no divider above the only row
        {"big", "0 2 |-1", 1},       // the heading of a group with no match is left out
        {"  INT  ", "0 1 2", 1},     // blanks ignored; an exact text hides the typed row and is highlighted
        {"8 bytes", "0 2", 1},       // an exact detail hides the typed row too
        {"t", "0 1 2 |3 5 |-1", 1},  // headings show only above their first match
        {"zzz", "-1", 0},
    };
    for (const case_t& c : cases) {
        edit_set_text(picker().list.filter, c.filter);
        k.frame();
        EXPECT_EQ(rows(), c.rows) << c.filter;
        EXPECT_EQ(highlight(), c.highlight) << c.filter;
    }
}

TEST_F(SearchPicker, TheTypedRowPicksTheTrimmedText) {
    open();
    type(" varchar(40) ");
    EXPECT_EQ(search_picker_typed_label("Use “%”", p_search_picker_query(picker())), "Use “varchar(40)”");
    key(KEY_ENTER);
    EXPECT_FALSE(p_search_picker_open(ui, id));
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_EQ(picks[0].value, -1);
    EXPECT_EQ(picks[0].text, "varchar(40)");
}

TEST_F(SearchPicker, KeysSkipHeadings) {
    open();
    type("t");  // rows: Numbers, int, bigint, Text, text, the typed row
    ASSERT_EQ(rows(), "0 1 2 |3 5 |-1");
    struct step_t {
        uint32_t key;
        int64_t highlight;
    } steps[] = {
        {KEY_UP, 1},    // the first item of the top group: the heading above is skipped back down
        {KEY_DOWN, 2},  //
        {KEY_DOWN, 4},  // over the Text heading
        {KEY_UP, 2},    // and back over it
    };
    for (const step_t& s : steps) {
        key(s.key);
        EXPECT_EQ(highlight(), s.highlight) << s.key;
    }
    key(KEY_DOWN);
    key(KEY_ENTER);
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_EQ(picks[0].value, 5);
    EXPECT_EQ(picks[0].text, "text");
}

TEST_F(SearchPicker, AStillPointerLeavesTheKeyboardsHighlight) {
    open();
    const rect_t bigint = rect_of(p_list_row_id(id, 2));
    k.move(bigint.x + 10, bigint.y + 5);
    k.frame();
    EXPECT_EQ(highlight(), 2);  // a moving pointer takes the highlight
    key(KEY_DOWN);              // over the Text heading
    key(KEY_DOWN);
    k.frame();
    EXPECT_EQ(highlight(), 5);  // though the pointer still rests on bigint
}

TEST_F(SearchPicker, AClickedRowIsPicked) {
    open();
    const rect_t row = rect_of(p_list_row_id(id, 4));  // varchar
    k.click(row.x + 10, row.y + 5);
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_EQ(picks[0].value, 4);
    EXPECT_EQ(picks[0].text, "varchar");
    EXPECT_EQ(p_popup(ui.input), 0u);
}

TEST_F(SearchPicker, NoRowsLeaveEnterWithNothingToPick) {
    chosen.clear();
    items = {item("orders.id"), item("users.id")};
    k.body = [this] {
        search_picker(ui, id, chosen, items, enabled, "No reference", {}, false, "No such table or column", false,
                      nullptr, boxel_fixed(180), 30, "col/0/reference");
    };
    k.build();
    open();
    type("zzz");
    EXPECT_EQ(rows(), "");
    key(KEY_ENTER);
    EXPECT_TRUE(p_search_picker_open(ui, id));
    EXPECT_TRUE(p_reports(ui.input).count == 0 || p_report(ui.input, id, report_code::PICKED) == nullptr);
}

TEST_F(SearchPicker, DisablingCloses) {
    open();
    ASSERT_TRUE(p_search_picker_open(ui, id));
    enabled = false;
    k.frame();
    EXPECT_FALSE(p_search_picker_open(ui, id));
    EXPECT_EQ(p_popup(ui.input), 0u);
    EXPECT_FALSE(picker().open);
}

TEST_F(SearchPicker, UnchangedItemsAreNotCopiedAgain) {
    open();
    const char* kept = picker().items[4].text.data();
    k.frame();
    k.frame();
    EXPECT_EQ(picker().items[4].text.data(), kept);
    EXPECT_FALSE(search_picker_items(picker(), items));
    items[4].detail = "text of up to n letters";
    EXPECT_TRUE(search_picker_items(picker(), items));
    EXPECT_EQ(picker().items[4].detail, "text of up to n letters");
}

}  // namespace
