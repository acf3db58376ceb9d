// The command palette without a display: the ranking of its four passes as one table, hidden
// commands neither listed nor counted, the highlight of an empty filter (-1, Down to 0, Enter
// closing, clearing the filter back to -1), a disabled row that ignores Enter and shows its
// reason in place of its keys, Tab completing, a pick queued and run, and the card kept inside a
// small window.
#include "vuzar/widgets/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit_fixture.h"
#include "vuzar/input/commands.h"
#include "vuzar/widgets/popups.h"

using namespace vuzar;

namespace command_line_test {

bool never(const command_args_t&) {
    return false;
}
std::string why(const command_args_t&) {
    return "Connect first";
}

// Commands by index:
//   0 edit.copy        "Copy"          1 file.copy-path  "Copy path"    2 copy        "Duplicate"
//   3 view.zoom :cop   "Zoom"          4 copy.all        "Everything"   5 tab.hidden  "Copy hidden" (hidden)
//   6 run.remote       "Run remotely", disabled with a reason, keys "ctrl R"
struct palette_t : kit_test::kit_fixture_t {
    void SetUp() override {
        kit_test::kit_fixture_t::SetUp();
        key_test::runs().clear();
        add({.name = "edit.copy", .label = "&Copy", .data = 0});
        add({.name = "file.copy-path", .label = "Copy path", .data = 1});
        add({.name = "copy", .label = "Duplicate", .data = 2});
        add({.name = "view.zoom", .label = "Zoom", .alias = "cop", .data = 3});
        add({.name = "copy.all", .label = "Everything", .data = 4});
        add({.name = "tab.hidden", .label = "Copy hidden", .shown = never, .data = 5});
        add({.name = "run.remote",
             .label = "Run remotely",
             .keys = "ctrl R",
             .enabled = never,
             .reason = why,
             .data = 6});
        k.body = [this] { command_line(ui, nullptr, 520); };
    }
    void add(command_config_t c) {
        c.run = key_test::note_run;
        command(ui, c);
    }
    std::vector<int32_t> filtered(std::string_view query) {
        edit_set_text(ui.command_line.filter_list.filter, query);
        command_line_filter(ui);
        return ui.command_line.rows;
    }
    void open() {
        k.build();
        command_line_open(ui);
        k.frame();
        k.frame();
    }
    void type(std::string_view text) {
        for (char c : text) platform_add_event(key_test::typed(static_cast<uint32_t>(c)));
        k.frame();
    }
    void key(uint32_t code, uint8_t modifiers = 0) {
        k.key(code, modifiers);
        k.frame();
    }
    int64_t highlight() { return ui.command_line.filter_list.highlight; }
};

using CommandLine = palette_t;

TEST_F(CommandLine, FourRankedPassesInRegistryOrder) {
    struct case_t {
        const char* query;
        std::vector<int32_t> rows;
    } cases[] = {
        {"cop", {3, 2, 4, 0, 1}},  // alias =, then name prefix, then contains (name or label)
        {"copy", {2, 4, 0, 1}},    // name =, name prefix, contains
        {"COPY", {2, 4, 0, 1}},    // letters without case
        {"", {0, 1, 2, 3, 4, 6}},  // every shown command, none hidden
        {"co", {2, 4, 0, 1}},      // prefix before contains; registry order within a pass
        {"path", {1}},
        {"everything", {4}},  // the label
        {" copy", {}},        // not trimmed
        {"xyz", {}},
    };
    for (const case_t& c : cases) {
        EXPECT_EQ(filtered(c.query), c.rows) << '"' << c.query << '"';
        EXPECT_EQ(ui.command_line.shown_count, 6) << c.query;
    }
}

TEST_F(CommandLine, AnUnchangedFilterKeepsTheHighlightedCommand) {
    filtered("cop");
    ui.command_line.filter_list.highlight = 2;  // copy.all
    command_line_filter(ui);
    EXPECT_EQ(ui.command_line.rows[static_cast<size_t>(highlight())], 4);
}

TEST_F(CommandLine, AnEmptyFilterHighlightsNothingUntilDown) {
    open();
    ASSERT_TRUE(p_command_line_open(ui));
    EXPECT_EQ(highlight(), -1);
    key(KEY_DOWN);
    EXPECT_EQ(highlight(), 0);
    type("co");
    EXPECT_EQ(highlight(), 0);
    key(KEY_BACKSPACE);
    key(KEY_BACKSPACE);
    EXPECT_EQ(ui.command_line.filter_list.filter.bytes, "");
    EXPECT_EQ(highlight(), -1);  // clearing the filter drops the highlight
    key(KEY_ENTER);
    EXPECT_FALSE(p_command_line_open(ui));
    EXPECT_TRUE(key_test::runs().empty());
}

TEST_F(CommandLine, EnterRunsTheHighlightedCommandOnce) {
    open();
    type("copy");
    key(KEY_DOWN);  // the second row: copy.all
    key(KEY_ENTER);
    EXPECT_FALSE(p_command_line_open(ui));
    EXPECT_EQ(key_test::runs(), std::vector<std::string>{"4"});
}

TEST_F(CommandLine, ADisabledRowIgnoresEnterAndShowsItsReason) {
    open();
    type("r");
    ASSERT_EQ(ui.command_line.rows, (std::vector<int32_t>{6, 4}));
    const id_t row = p_list_row_id(p_command_line_id(), 6);
    EXPECT_NE(box(p_part_id(row, 7)), nullptr);  // highlighted: the reason in place of the keys
    EXPECT_EQ(box(p_part_id(row, 6)), nullptr);
    key(KEY_ENTER);
    EXPECT_TRUE(p_command_line_open(ui));
    EXPECT_TRUE(key_test::runs().empty());
    // Not highlighted and not hovered: the keys again.
    key(KEY_DOWN);
    EXPECT_EQ(box(p_part_id(row, 7)), nullptr);
    EXPECT_NE(box(p_part_id(row, 6)), nullptr);
    // Pointing at it shows the reason: a disabled row with a reason still takes hover.
    const rect_t r = rect_of(row);
    k.move(r.x + r.w / 2, r.y + r.h / 2);
    k.frame();
    EXPECT_EQ(ui.hovered, row);
    EXPECT_NE(box(p_part_id(row, 7)), nullptr);
}

TEST_F(CommandLine, TabCompletesTheHighlightedName) {
    open();
    key(KEY_TAB);  // nothing highlighted: nothing changes
    EXPECT_EQ(ui.command_line.filter_list.filter.bytes, "");
    type("pat");
    key(KEY_TAB);
    EXPECT_EQ(ui.command_line.filter_list.filter.bytes, "file.copy-path");
    EXPECT_TRUE(p_command_line_open(ui));
}

TEST_F(CommandLine, AClickedRowRuns) {
    open();
    type("zoom");
    const rect_t r = rect_of(p_list_row_id(p_command_line_id(), 3));
    k.click(r.x + 5, r.y + 5);
    EXPECT_FALSE(p_command_line_open(ui));
    EXPECT_EQ(key_test::runs(), std::vector<std::string>{"3"});
}

TEST_F(CommandLine, TheCardStaysInsideASmallWindow) {
    struct case_t {
        float w, h;
    } cases[] = {{300, 200}, {200, 90}, {640, 480}};
    for (const case_t& c : cases) {
        platform_window().width = static_cast<int32_t>(c.w);
        platform_window().height = static_cast<int32_t>(c.h);
        k.width = c.w;
        k.height = c.h;
        if (!p_command_line_open(ui)) open();
        k.build();
        const rect_t card = rect_of(p_part_id(p_command_line_id(), FILTER_LIST_LAYER));
        EXPECT_LE(card.w, std::min(520.0f, c.w - 16)) << c.w;
        EXPECT_FLOAT_EQ(card.x, (c.w - card.w) / 2) << c.w;
        EXPECT_LE(card.y + card.h, c.h - 8 + 0.01f) << c.h;
    }
}

}  // namespace
