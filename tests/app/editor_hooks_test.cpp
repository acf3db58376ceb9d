// The tabs' editor seams served by the real editor: a workspace round trip keeps a query tab's
// text and undo history, and a history saved for another text is dropped, not replayed.
#include <fstream>

#include "editor/module.h"
#include "editor/text.h"
#include "tabs_fixture.h"

using namespace vornel;
using namespace vornel_test;

namespace editor_hooks_test {

class editor_hooks_test : public tabs_data_test {
  protected:
    void SetUp() override {
        tabs_data_test::SetUp();
        use_editor_hooks();
    }
    static workspace_load_t restart(std::string_view forget) {
        forget_editor(forget);
        reset();
        use_editor_hooks();
        return load_open_tabs();
    }
};

TEST_F(editor_hooks_test, workspace_round_trip_keeps_text_and_history) {
    new_query_tab("", "", "SELECT 1;");
    const std::string id = tab_editor_id(open_tabs[0]);
    editor_t& e = editor_state(id);
    replace_text_range(e, 7, 8, "42", false);
    replace_text_range(e, 0, 0, "-- note\n", false);
    undo_editor(id);
    ASSERT_TRUE(save_open_tabs().ok);
    ASSERT_EQ(restart(id).message, "");
    ASSERT_EQ(open_tabs.size(), 1u);
    EXPECT_EQ(editor_text(id), "SELECT 42;");
    EXPECT_EQ(editor_history(id).steps.size(), 2u);
    EXPECT_EQ(editor_history(id).index, 1);
    ASSERT_TRUE(redo_editor(id));
    EXPECT_EQ(editor_text(id), "-- note\nSELECT 42;");
    ASSERT_TRUE(undo_editor(id));
    ASSERT_TRUE(undo_editor(id));
    EXPECT_EQ(editor_text(id), "SELECT 1;");
}

TEST_F(editor_hooks_test, a_history_saved_for_another_text_is_dropped) {
    new_query_tab("", "", "SELECT 1;");
    const std::string id = tab_editor_id(open_tabs[0]);
    replace_text_range(editor_state(id), 7, 8, "42", false);
    ASSERT_TRUE(save_open_tabs().ok);
    // The tab's text file changed behind the program's back.
    for (const auto& entry : std::filesystem::directory_iterator(at("tabs")))
        std::ofstream(entry.path(), std::ios::binary | std::ios::trunc) << "SELECT 7;";
    ASSERT_EQ(restart(id).message, "");
    EXPECT_EQ(editor_text(id), "SELECT 7;");
    EXPECT_TRUE(editor_history(id).steps.empty());
    EXPECT_FALSE(undo_editor(id));
}

}  // namespace
