// The shortcut editor on a real command registry in whole frames: sections by first menu, the
// filter, recording keys through a row's key field (the default keys leave no mark, Backspace
// leaves "None" with a mark), the override mark and "Reset all", the clash notes of "g" and
// "g g", "No command matches.", and the page's change report only when something changed.
#include "vuzar/widgets/shortcuts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit_frames.h"
#include "text_fonts.h"
#include "vuzar/input/script_run.h"
#include "vuzar/widgets/form.h"
#include "vuzar/widgets/key_field.h"
#include "vuzar/widgets/labels.h"
#include "vuzar/widgets/menu_bar.h"

using namespace vuzar;

namespace shortcuts_test {

void run_nothing(const command_args_t&) {}

struct PageFrames : kit_test::kit_frames_t {
    const id_t page = p_id("shortcuts");
    int64_t page_reports = 0;  // code 16 under the page's id
    PageFrames() {
        text_fonts::set_up();
        command(ui, {.name = "file.open", .label = "&Open…", .menus = "&File", .keys = "cmd O", .run = run_nothing});
        command(ui, {.name = "edit.copy", .label = "&Copy", .menus = "&Edit", .keys = "cmd C", .run = run_nothing});
        command(ui,
                {.name = "edit.copy-path", .label = "Copy &Path", .menus = "&Edit/&Special;&File", .run = run_nothing});
        command(ui, {.name = "go.top", .label = "Go to Top", .keys = "g", .run = run_nothing});
        command(ui, {.name = "go.line", .label = "Go to Line", .keys = "g g", .run = run_nothing});
        body = [this] {
            for (const report_t& r : p_reports(ui.input)) {
                if (r.id == page && r.code == report_code::VALUE_CHANGED) ++page_reports;
            }
            box_decl_t fill;
            fill.width = boxel_grow();
            fill.height = boxel_grow();
            box_begin(ui, p_id("fill"), fill);
            shortcuts_page(ui, page, "shortcuts");
            box_end(ui);
        };
        build();
        build();
    }
    int64_t index_of(std::string_view name) { return p_commands_find(ui.commands, name); }
    bool built(id_t id) { return boxel_p_box(ui.layout, id) != nullptr; }
    bool row_shown(std::string_view name) { return built(p_shortcuts_row_id(page, index_of(name))); }
    bool marked(std::string_view name) {
        return built(p_child_id(p_child_id(p_shortcuts_row_id(page, index_of(name)), OVERRIDE_MARK), 0)) ||
               p_control(ui.input, p_child_id(p_shortcuts_row_id(page, index_of(name)), OVERRIDE_MARK)) != nullptr;
    }
    std::string keys_shown(std::string_view name) {
        widget_record_t* field = p_widget(ui, p_shortcuts_key_field_id(page, index_of(name)));
        if (field == nullptr) return "(no field)";
        return field->config.flags == KEY_FIELD_PLACEHOLDER ? "None" : std::string(field->config.text);
    }
    void click_at(id_t id) {
        rect_t r = p_box_rect(*boxel_p_box(ui.layout, id));
        click(r.x + r.w / 2, r.y + r.h / 2);
    }
    // Captures with the row's key field and presses the chord.
    void record(std::string_view name, uint32_t code, uint8_t modifiers) {
        click_at(p_shortcuts_key_field_id(page, index_of(name)));
        key(code, modifiers);
        frame();
        frame();
    }
    // The page's texts: the window's menu bar above it shows the menus' titles too.
    std::vector<std::string> texts() {
        std::vector<std::string> out;
        for (const widget_record_t& r : ui.widgets.records) {
            if (r.kind == &LABEL_KIND && r.config.owner_kind != &MENU_TITLE_KIND) out.emplace_back(r.config.text);
        }
        return out;
    }
    bool shows(std::string_view text) {
        for (const std::string& t : texts()) {
            if (t == text) return true;
        }
        return false;
    }
};

TEST(Shortcuts, SectionsByFirstMenuThenGeneral) {
    PageFrames f;
    for (const char* heading : {"File", "Edit", "Edit \xE2\x80\xBA Special", "General"}) {
        EXPECT_TRUE(f.shows(heading)) << heading;
    }
    // Every menu holds a command first here, so every section has its heading.
    for (int64_t section = 0; section <= static_cast<int64_t>(f.ui.commands.menus.size()); ++section) {
        EXPECT_TRUE(f.built(p_child_id(p_part_id(f.page, 6), section))) << section;
    }
    EXPECT_EQ(f.keys_shown("file.open"), "Ctrl+O");
    EXPECT_EQ(f.keys_shown("edit.copy-path"), "None");
    EXPECT_TRUE(f.row_shown("edit.copy-path"));  // once, under its first menu
    EXPECT_FALSE(f.marked("file.open"));
    EXPECT_FALSE(p_widget(f.ui, p_shortcuts_reset_all_id(f.page)) == nullptr);
    EXPECT_EQ(f.page_reports, 0);
}

TEST(Shortcuts, ClashesNoteBothCommands) {
    PageFrames f;
    std::vector<std::string> all = f.texts();
    int64_t notes = std::count(all.begin(), all.end(), std::string("g starts the keys of Go to Top")) +
                    std::count(all.begin(), all.end(), std::string("g starts the keys of Go to Line"));
    EXPECT_EQ(notes, 2);
}

TEST(Shortcuts, FilterMatchesLabelsAndNames) {
    PageFrames f;
    focus(f.ui, p_shortcuts_filter_id(f.page), true);
    for (char c : std::string("COPY")) {
        f.ui.input.in_passes = false;
        vuzar::platform_add_event(key_test::typed(static_cast<uint32_t>(c)));
    }
    f.frame();
    f.frame();
    EXPECT_TRUE(f.row_shown("edit.copy"));
    EXPECT_TRUE(f.row_shown("edit.copy-path"));
    EXPECT_FALSE(f.row_shown("file.open"));
    EXPECT_FALSE(f.shows("No command matches."));
    vuzar::platform_add_event(key_test::typed('x'));
    f.frame();
    f.frame();
    EXPECT_TRUE(f.shows("No command matches."));
    // No section headings either (the window's menu bar may show its own "Edit").
    for (int64_t section = 0; section <= static_cast<int64_t>(f.ui.commands.menus.size()); ++section) {
        EXPECT_FALSE(f.built(p_child_id(p_part_id(f.page, 6), section))) << section;
    }
}

TEST(Shortcuts, RecordingAndForgettingKeys) {
    PageFrames f;
    // The default keys again: no override, no mark, but nothing changed either way.
    f.record("file.open", 'O', MOD_CTRL);
    EXPECT_FALSE(f.marked("file.open"));
    EXPECT_EQ(f.keys_shown("file.open"), "Ctrl+O");
    // Backspace clears: "None" with a mark, and the page reports the change.
    int64_t before = f.page_reports;
    f.record("file.open", KEY_BACKSPACE, 0);
    EXPECT_EQ(f.keys_shown("file.open"), "None");
    EXPECT_TRUE(f.marked("file.open"));
    EXPECT_EQ(f.page_reports, before + 1);
    EXPECT_TRUE(p_control(f.ui.input, p_shortcuts_reset_all_id(f.page))->enabled);
    // The mark forgets the override.
    f.click_at(p_child_id(p_shortcuts_row_id(f.page, f.index_of("file.open")), OVERRIDE_MARK));
    f.frame();
    EXPECT_EQ(f.keys_shown("file.open"), "Ctrl+O");
    EXPECT_FALSE(f.marked("file.open"));
    EXPECT_EQ(f.page_reports, before + 2);
    // Reset all.
    f.record("edit.copy", 'K', MOD_CTRL | MOD_SHIFT);
    EXPECT_EQ(f.keys_shown("edit.copy"), "Ctrl+Shift+K");
    f.click_at(p_shortcuts_reset_all_id(f.page));
    f.frame();
    EXPECT_EQ(f.keys_shown("edit.copy"), "Ctrl+C");
    EXPECT_FALSE(p_control(f.ui.input, p_shortcuts_reset_all_id(f.page))->enabled);
    // Frames without edits report nothing.
    before = f.page_reports;
    f.frame();
    f.frame();
    EXPECT_EQ(f.page_reports, before);
}

}  // namespace
