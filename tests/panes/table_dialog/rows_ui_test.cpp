// The table dialog's rows in real frames: a Combined row per kind with its tags, add dropdown and
// the redundant-index note, and a foreign-key row with its target and pair lines, built in the
// window's column as the dialog lays them out. The pixels go to a PNG for a person to look at when
// TABLE_DIALOG_PNG_DIR names a folder.
#include <gtest/gtest.h>

#include "app/schema_tab.h"
#include "panes/pane_frames.h"
#include "panes/table_dialog/table_dialog.h"
#include "vuzar/draw/frame_draw.h"
#include "vuzar/input/input.h"
#include "vuzar/theme/theme_mode.h"
#include "zevod/schema_text.h"

namespace rows_ui_test {

using namespace vornel;

class TableDialogRows : public pane_test::frames_fixture_t {
  protected:
    tab_t tab;
    void SetUp() override {
        frames_fixture_t::SetUp();
        window_size(800, 600);
        tab.id = "s-rows";
        tab.document.kind = tab_kind_t::SCHEMA;
        tab.seeded = true;
        schema_tab_state(tab.id).schema = zevod::parse_schema(
            "o\n  region\n  number int\n  pk (region, number)\n"
            "t\n  id\n  region vc(8)\n  number\n  placed date\n  index (region, number)\n",
            {false, false});
        ASSERT_TRUE(fill_table_form(tab, tab_schema(tab.id), "t", false, 0, 0));
        // An index over the same columns again, a row with a pick held by name, and a foreign key.
        const int64_t again = add_combined_row(combined_kind_t::INDEX);
        const int64_t both[] = {1, 2};
        add_combined_columns(table_form.combined[again], both);
        const int64_t held = add_combined_row(combined_kind_t::UNIQUE);
        table_form.combined[held].columns.push_back({table_form.next_id++, -1, "gone"});
        add_combined_row(combined_kind_t::INDEX);
        const int64_t key = add_foreign_key();
        pick_foreign_key_target(key, 0);
        k.body = [this] {
            column([this] {
                const std::vector<foreign_key_target_t> targets = foreign_key_targets(tab_schema(tab.id));
                for (size_t i = 0; i < table_form.combined.size(); i++)
                    build_combined_row(ui, table_form.combined[i], (int64_t)i, nullptr, true);
                for (size_t i = 0; i < table_form.foreign_keys.size(); i++)
                    build_foreign_key_form(ui, tab, table_form.foreign_keys[i], (int64_t)i, targets, tab_schema(tab.id),
                                           nullptr, true);
            });
        };
    }
    void TearDown() override {
        clear_table_form(table_form);
        forget_schema_tab(tab.id);
    }
};

TEST_F(TableDialogRows, CombinedAndForeignKeyRowsAreBuiltUnderTheirRowIds) {
    for (int i = 0; i < 3; i++) {
        k.frame();
        vuzar::frame_draw(ui);
    }
    for (const combined_form_t& row : table_form.combined) {
        EXPECT_NE(vuzar::p_control(ui.input, table_dialog_row_id(row.id, table_dialog_part::KIND)), nullptr);
        EXPECT_NE(vuzar::p_control(ui.input, table_dialog_row_id(row.id, table_dialog_part::REMOVE)), nullptr);
    }
    const foreign_key_form_t& key = table_form.foreign_keys[0];
    EXPECT_NE(vuzar::p_control(ui.input, table_dialog_row_id(key.id, table_dialog_part::TARGET)), nullptr);
    EXPECT_NE(vuzar::p_control(ui.input, vuzar::id_mix(table_dialog_row_id(key.id, table_dialog_part::PAIR + 1), 1)),
              nullptr);
    window_png("TABLE_DIALOG_PNG_DIR", "table_dialog_rows");
}

}  // namespace
