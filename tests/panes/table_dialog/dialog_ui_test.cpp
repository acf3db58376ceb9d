// The table dialog in real frames on the offscreen target, opened on a MariaDB schema tab's model:
// what the build shows and enables (a new table, key flags, covered toggles, the lock), and how
// the input answers the controls' reports (rows added and focused, flags cleared, kind changes
// against removals, delete armed, the lock's undo, cancel and close). The pixels go to PNGs for a
// person to look at when TABLE_DIALOG_PNG_DIR names a folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/schema_tab.h"
#include "app/sources.h"
#include "app/tabs.h"
#include "editor/module.h"
#include "panes/pane_frames.h"
#include "panes/schema_tab/editing.h"
#include "panes/schema_tab/screen.h"
#include "panes/shop_schema_tab.h"
#include "panes/table_dialog/table_dialog.h"
#include "vuzar/draw/frame_draw.h"
#include "vuzar/input/input.h"
#include "vuzar/widgets/dialogs.h"
#include "vuzar/widgets/message_boxes.h"
#include "vuzar/widgets/widget.h"
#include "zevod/schema_text.h"

namespace dialog_ui_test {

using namespace vornel;
namespace part = table_dialog_part;

constexpr std::string_view MODEL =
    "customers\n  id\n  name vc(40)\n"
    "orders\n  id\n  customer_id -> customers\n  total decimal(10,2) null\n  note text null\n";

class TableDialog : public pane_test::frames_fixture_t {
  protected:
    void SetUp() override {
        frames_fixture_t::SetUp();
        pane_test::open_shop_schema_tab();
        window_size(800, 600);
        state().schema = zevod::parse_schema(MODEL, {false, false});
        state().saved_schema = zevod::parse_schema(MODEL, {false, false});
        clear_table_form(table_form);
        k.update = [this] { update_table_dialog(ui, this->tab()); };
        k.body = [this] { column([this] { build_table_dialog(ui, this->tab(), tab_schema("t1")); }); };
    }
    void TearDown() override {
        if (vuzar::p_dialog_open(ui, table_dialog_id())) close_table_dialog(ui);
        clear_table_form(table_form);
        pane_test::close_shop_schema_tab();
    }

    tab_t& tab() { return open_tabs[0]; }
    schema_tab_t& state() { return schema_tab_state("t1"); }

    void open(std::string_view table) {
        open_table_dialog(ui, tab(), tab_schema("t1"), table, false, 0, 0);
        settle();
        ASSERT_TRUE(vuzar::p_dialog_open(ui, table_dialog_id()));
    }
    void settle(int n = 3) {
        for (int i = 0; i < n; i++) frame();
    }
    // Reports as the last build's controls would have left them, then the dialog's update alone.
    void update_with(std::initializer_list<vuzar::report_t> reports) {
        deliver(reports);
        update_table_dialog(ui, tab());
        ui.input.reports.clear();
        ui.input.reports_delivered = 0;
    }
    static vuzar::report_t click(vuzar::id_t id) { return report(id, vuzar::report_code::ACTIVATED); }
    static vuzar::report_t footer(int64_t button) {
        return report(table_dialog_fixed_id("footer"), vuzar::report_code::PICKED, button);
    }
    static vuzar::id_t column_control(std::string_view name, int64_t control) {
        for (const column_form_t& row : table_form.columns)
            if (row.name == name) return table_dialog_row_id(row.id, control);
        ADD_FAILURE() << "no column row " << name;
        return 0;
    }
    static column_form_t& row(std::string_view name) {
        for (column_form_t& r : table_form.columns)
            if (r.name == name) return r;
        ADD_FAILURE() << "no column row " << name;
        static column_form_t none;
        return none;
    }
    bool enabled(vuzar::id_t id) const {
        const vuzar::control_t* c = control(id);
        EXPECT_NE(c, nullptr);
        return c != nullptr && c->enabled;
    }
};

TEST_F(TableDialog, ANewTableOffersCreateAndArrowsAndNoDeleteOrKeyColour) {
    open("");
    EXPECT_TRUE(shows("New table"));
    EXPECT_TRUE(shows("Create"));
    EXPECT_FALSE(shows("Delete table"));
    ASSERT_EQ(table_form.columns.size(), 2u);
    const int64_t first = table_form.columns[0].id, last = table_form.columns[1].id;
    EXPECT_FALSE(enabled(table_dialog_row_id(first, part::UP)));
    EXPECT_TRUE(enabled(table_dialog_row_id(first, part::DOWN)));
    EXPECT_TRUE(enabled(table_dialog_row_id(last, part::UP)));
    EXPECT_FALSE(enabled(table_dialog_row_id(last, part::DOWN)));
    // "Id" is the implicit key: ticked, disabled, NULL and INDEX with it; no hue for a new table.
    EXPECT_TRUE(table_form.columns[0].primary_key_shown);
    EXPECT_FALSE(enabled(table_dialog_row_id(first, part::PK)));
    EXPECT_FALSE(enabled(table_dialog_row_id(first, part::NULLABLE)));
    EXPECT_FALSE(enabled(table_dialog_row_id(first, part::INDEX)));
    EXPECT_TRUE(enabled(table_dialog_row_id(last, part::INDEX)));
    EXPECT_EQ(ui.input.focus_id, table_name_field_id());
    window_png("TABLE_DIALOG_PNG_DIR", "table_dialog_new");
}

TEST_F(TableDialog, TogglesCoveredByCombinedRowsShowTickedAndDisabled) {
    open("orders");
    EXPECT_TRUE(shows("Edit table orders"));
    EXPECT_TRUE(shows("Save"));
    EXPECT_TRUE(shows("Delete table"));
    // Rows added on Combined over one column each: UNIQUE over total, INDEX over note.
    const int64_t u = add_combined_row(combined_kind_t::UNIQUE);
    const int64_t total[] = {2};
    add_combined_columns(table_form.combined[(size_t)u], total);
    const int64_t x = add_combined_row(combined_kind_t::INDEX);
    const int64_t note[] = {3};
    add_combined_columns(table_form.combined[(size_t)x], note);
    settle();
    const vuzar::control_t* unique = control(column_control("total", part::UNIQUE));
    ASSERT_NE(unique, nullptr);
    EXPECT_FALSE(unique->enabled);
    EXPECT_TRUE(unique->selected);
    EXPECT_FALSE(row("total").unique);
    // A unique column's INDEX is disabled as indexed already; the covered INDEX shows ticked.
    EXPECT_FALSE(enabled(column_control("total", part::INDEX)));
    const vuzar::control_t* index = control(column_control("note", part::INDEX));
    ASSERT_NE(index, nullptr);
    EXPECT_FALSE(index->enabled);
    EXPECT_TRUE(index->selected);
    EXPECT_TRUE(shows("Also on Combined: unique (total), index (note)."));
    window_png("TABLE_DIALOG_PNG_DIR", "table_dialog_covered");
}

TEST_F(TableDialog, TheKeyHintNamesThePrimaryRowsColumns) {
    state().schema = zevod::parse_schema("t\n  a\n  b\n  c null\n  pk (a, b)\n", {false, false});
    open("t");
    EXPECT_TRUE(shows("The primary key is over a, b: change it on Combined."));
    // In the PRIMARY row: PK ticked and enabled, NULL disabled, INDEX enabled.
    EXPECT_TRUE(row("a").primary_key_shown);
    EXPECT_TRUE(enabled(column_control("a", part::PK)));
    EXPECT_FALSE(enabled(column_control("a", part::NULLABLE)));
    EXPECT_TRUE(enabled(column_control("a", part::INDEX)));
    // Made part of the PRIMARY row, a nullable column is not nullable after the next update.
    table_form.combined[0].columns.push_back({table_form.next_id++, row("c").id, {}});
    EXPECT_TRUE(row("c").nullable);
    update_with({});
    EXPECT_FALSE(row("c").nullable);
    // The hints are the Columns tab's.
    update_with({report(table_dialog_fixed_id("tabs"), vuzar::report_code::PICKED, 1)});
    settle();
    EXPECT_EQ(table_form.tab, table_dialog_tab_t::COMBINED);
    EXPECT_FALSE(shows("The primary key is over a, b, c: change it on Combined."));
}

TEST_F(TableDialog, EnterOnTheLastNamedRowAddsAFocusedRow) {
    open("");
    vuzar::edit_set_text(table_form.columns[1].name_edit, "email");
    const vuzar::id_t last = table_dialog_row_id(table_form.columns[1].id, part::NAME);
    update_with({report(last, vuzar::report_code::SUBMITTED)});
    ASSERT_EQ(table_form.columns.size(), 3u);
    EXPECT_EQ(table_form.columns[1].name, "email");
    EXPECT_EQ(table_form.columns[2].name, "");
    EXPECT_EQ(ui.input.focus_id, table_dialog_row_id(table_form.columns[2].id, part::NAME));
    // "Add column" adds and focuses the same way.
    update_with({click(table_dialog_fixed_id("add_column"))});
    ASSERT_EQ(table_form.columns.size(), 4u);
    EXPECT_EQ(ui.input.focus_id, table_dialog_row_id(table_form.columns[3].id, part::NAME));
}

TEST_F(TableDialog, TickingUniqueClearsIndexInTheSameFrame) {
    open("orders");
    row("note").index = true;
    settle();
    press(column_control("note", part::UNIQUE));
    EXPECT_TRUE(row("note").unique);
    EXPECT_FALSE(row("note").index);
    // Ticking INDEX leaves UNIQUE alone (on a column that is not unique).
    press(column_control("total", part::INDEX));
    EXPECT_TRUE(row("total").index);
    EXPECT_FALSE(row("total").unique);
}

TEST_F(TableDialog, MovesSwapWholeRowsAndStopAtTheEnds) {
    open("");
    const int64_t id0 = table_form.columns[0].id, id1 = table_form.columns[1].id;
    update_with({click(table_dialog_row_id(id0, part::DOWN))});
    EXPECT_EQ(table_form.columns[0].id, id1);
    EXPECT_EQ(table_form.columns[1].id, id0);
    EXPECT_EQ(table_form.columns[1].name_edit.bytes, "Id");
    update_with({click(table_dialog_row_id(id0, part::DOWN))});
    EXPECT_EQ(table_form.columns[1].id, id0);
}

TEST_F(TableDialog, ChoosingFkOnACombinedRowYieldsToARemovalInTheSameFrame) {
    open("orders");
    const int64_t a = add_combined_row(combined_kind_t::INDEX);
    const int64_t b = add_combined_row(combined_kind_t::INDEX);
    const int64_t a_id = table_form.combined[(size_t)a].id, b_id = table_form.combined[(size_t)b].id;
    update_with({report(table_dialog_row_id(a_id, part::KIND), vuzar::report_code::PICKED, 3),
                 click(table_dialog_row_id(b_id, part::REMOVE))});
    ASSERT_EQ(table_form.combined.size(), 1u);
    EXPECT_EQ(table_form.combined[0].id, a_id);
    EXPECT_TRUE(table_form.foreign_keys.empty());
    // Alone, the choice turns the row into an empty foreign-key row; "FK" there does nothing.
    update_with({report(table_dialog_row_id(a_id, part::KIND), vuzar::report_code::PICKED, 3)});
    EXPECT_TRUE(table_form.combined.empty());
    ASSERT_EQ(table_form.foreign_keys.size(), 1u);
    const int64_t key = table_form.foreign_keys[0].id;
    update_with({report(table_dialog_row_id(key, part::KIND), vuzar::report_code::PICKED, 3)});
    ASSERT_EQ(table_form.foreign_keys.size(), 1u);
    update_with({report(table_dialog_row_id(key, part::KIND), vuzar::report_code::PICKED, 2)});
    EXPECT_TRUE(table_form.foreign_keys.empty());
    ASSERT_EQ(table_form.combined.size(), 1u);
    EXPECT_EQ(table_form.combined[0].kind, combined_kind_t::INDEX);
}

// A column keeps the bytes the server holds: a name that isn't UTF-8 shows escaped in its field
// and saves back as those bytes, beside a column really named as that escape; a name typed over
// it is taken as typed, and only that column is renamed.
TEST_F(TableDialog, ANameThatIsNotUtf8ShowsEscapedAndKeepsItsBytes) {
    const std::string model = "latin\n  id\n  \"caf\\xE9\" text null\n  \"caf\\\\xE9\" text null\n";
    state().schema = zevod::parse_schema(model, {false, false});
    state().saved_schema = zevod::parse_schema(model, {false, false});
    const std::string before = zevod::schema_text(tab_schema("t1"));
    ASSERT_NE(before.find("\"caf\\xE9\""), std::string::npos) << before;
    auto field_of = [](std::string_view original) -> column_form_t* {
        for (column_form_t& r : table_form.columns)
            if (r.original_name == original) return &r;
        ADD_FAILURE() << "no column row " << original;
        return nullptr;
    };

    open("latin");
    column_form_t* latin = field_of("caf\xE9");
    column_form_t* decoy = field_of("caf\\xE9");
    ASSERT_TRUE(latin && decoy);
    EXPECT_EQ(latin->name_edit.bytes, "caf\\xE9");
    EXPECT_EQ(decoy->name_edit.bytes, "caf\\xE9");
    update_with({});
    EXPECT_EQ(latin->name, "caf\xE9");
    EXPECT_EQ(decoy->name, "caf\\xE9");
    save_table_form(ui, tab());
    EXPECT_EQ(zevod::schema_text(tab_schema("t1")), before);

    open("latin");
    latin = field_of("caf\xE9");
    ASSERT_TRUE(latin);
    vuzar::edit_set_text(latin->name_edit, "caf\xC3\xA9");
    update_with({});
    save_table_form(ui, tab());
    EXPECT_EQ(zevod::schema_text(tab_schema("t1")),
              "latin\n  id\n  caf\xC3\xA9 text null\n  \"caf\\\\xE9\" text null\n");
}

TEST_F(TableDialog, TheFirstDeleteClickArmsAndNamesWhatPointsHere) {
    open("customers");
    update_with({footer(2)});
    EXPECT_TRUE(table_form.confirm_delete);
    settle();
    EXPECT_TRUE(shows("Click again to delete"));
    EXPECT_TRUE(shows("orders.customer_id points here; its foreign key goes too"));
    window_png("TABLE_DIALOG_PNG_DIR", "table_dialog_armed");
}

TEST_F(TableDialog, CancelAndCloseDropEveryEdit) {
    const std::string before = zevod::schema_text(tab_schema("t1"));
    const vuzar::report_t closing[] = {footer(1), report(table_dialog_id(), vuzar::report_code::CLOSED)};
    for (const vuzar::report_t& how : closing) {
        open("orders");
        vuzar::edit_set_text(table_form.name_edit, "purchases");
        update_with({click(table_dialog_fixed_id("add_column"))});
        row("note").unique = true;
        update_with({how});
        EXPECT_FALSE(vuzar::p_dialog_open(ui, table_dialog_id())) << how.code;
        EXPECT_TRUE(table_form.tab_id.empty());
        EXPECT_TRUE(table_form.columns.empty());
        EXPECT_EQ(zevod::schema_text(tab_schema("t1")), before);
        settle();
    }
}

// While typed SQL holds the tab, only the tab strip, Cancel and the lock's undo stay usable; the
// undo rebuilds the form from the restored model, or closes when that model lacks the table.
TEST_F(TableDialog, TheLockDisablesEditingAndItsUndoReopensOrCloses) {
    struct case_t {
        std::string_view before_typing;
        bool reopens;
    };
    const case_t cases[] = {
        {MODEL, true}, {"customers\n  id\n", false},  // the typing made orders: the undone model has none
    };
    for (const case_t& c : cases) {
        state().schema = zevod::parse_schema(MODEL, {false, false});
        open("orders");
        vuzar::edit_set_text(table_form.name_edit, "edited");
        state().history = {zevod::schema_text(zevod::parse_schema(c.before_typing, {false, false})),
                           zevod::schema_text(state().schema)};
        state().history_index = 1;
        state().typing_step = 1;
        state().pending_typed = true;
        settle();
        ASSERT_TRUE(schema_sql_typed(tab(), state()));
        EXPECT_FALSE(enabled(table_name_field_id()));
        EXPECT_FALSE(enabled(column_control("note", part::PK)));
        EXPECT_FALSE(enabled(column_control("note", part::REMOVE)));
        EXPECT_FALSE(enabled(table_dialog_fixed_id("add_column")));
        const vuzar::id_t buttons = table_dialog_fixed_id("footer");
        EXPECT_FALSE(enabled(vuzar::p_dialog_button_id(buttons, 0)));
        EXPECT_TRUE(enabled(vuzar::p_dialog_button_id(buttons, 1)));
        EXPECT_FALSE(enabled(vuzar::p_dialog_button_id(buttons, 2)));
        const vuzar::id_t undo = sql_edited_part_id(table_dialog_fixed_id("edited"), SQL_EDITED_UNDO);
        EXPECT_TRUE(enabled(undo));
        window_png("TABLE_DIALOG_PNG_DIR", "table_dialog_locked");

        update_with({click(undo)});
        EXPECT_EQ(vuzar::p_dialog_open(ui, table_dialog_id()), c.reopens);
        if (c.reopens) {
            EXPECT_EQ(table_form.name, "orders");
            EXPECT_EQ(table_form.name_edit.bytes, "orders");
            close_table_dialog(ui);
        } else {
            EXPECT_TRUE(table_form.tab_id.empty());
        }
        state().pending_typed = false;
        settle();
    }
}

TEST_F(TableDialog, TheSchemaTabsHooksOpenUpdateAndBuildTogether) {
    schema_table_dialog_hooks = {};
    use_table_dialog();
    ASSERT_TRUE(schema_table_dialog_hooks.open && schema_table_dialog_hooks.update && schema_table_dialog_hooks.build);
    schema_table_dialog_hooks.open(ui, tab(), tab_schema("t1"), "customers", false, 0, 0);
    k.update = [this] { schema_table_dialog_hooks.update(ui, tab()); };
    k.body = [this] { column([this] { schema_table_dialog_hooks.build(ui, tab(), tab_schema("t1")); }); };
    settle();
    EXPECT_TRUE(shows("Edit table customers"));
    update_with({footer(1)});
    EXPECT_FALSE(vuzar::p_dialog_open(ui, table_dialog_id()));
    schema_table_dialog_hooks = {};
}

TEST_F(TableDialog, EnterSavesEverywhereButOnTheLastNamedRow) {
    struct case_t {
        const char* where;
        bool saves;
    };
    // Each case opens orders, renames it, then presses Enter in one field.
    const case_t cases[] = {
        {"table name", true}, {"first row", true}, {"blank last row", true}, {"named last row", false}};
    for (const case_t& c : cases) {
        state().schema = zevod::parse_schema(MODEL, {false, false});
        open("orders");
        vuzar::edit_set_text(table_form.name_edit, "purchases");
        vuzar::id_t field = table_name_field_id();
        if (std::string_view(c.where) == "first row") field = table_dialog_row_id(table_form.columns[0].id, part::NAME);
        if (std::string_view(c.where) == "blank last row" || std::string_view(c.where) == "named last row") {
            const column_form_t& added = add_column_form(table_form, "");
            field = table_dialog_row_id(added.id, part::NAME);
            if (std::string_view(c.where) == "named last row")
                vuzar::edit_set_text(table_form.columns.back().name_edit, "status");
        }
        update_with({report(field, vuzar::report_code::SUBMITTED)});
        EXPECT_EQ(zevod::p_find_schema_table(tab_schema("t1"), "purchases") >= 0, c.saves) << c.where;
        EXPECT_EQ(vuzar::p_dialog_open(ui, table_dialog_id()), !c.saves) << c.where;
        if (vuzar::p_dialog_open(ui, table_dialog_id())) close_table_dialog(ui);
        settle();
    }
}

TEST_F(TableDialog, PkClearsNullAtTheNextUpdate) {
    open("orders");
    ASSERT_TRUE(row("total").nullable);
    update_with({click(column_control("total", part::PK))});
    // With id the implicit key, a second key column makes the PRIMARY row over both.
    EXPECT_TRUE(in_combined_key(row("total").id));
    EXPECT_TRUE(in_combined_key(row("id").id));
    EXPECT_TRUE(row("total").nullable);
    update_with({});
    EXPECT_FALSE(row("total").nullable);
}

TEST_F(TableDialog, TheSecondDeleteClickDeletesAndCloses) {
    open("customers");
    update_with({footer(2)});
    ASSERT_TRUE(vuzar::p_dialog_open(ui, table_dialog_id()));
    EXPECT_GE(zevod::p_find_schema_table(tab_schema("t1"), "customers"), 0);
    update_with({footer(2)});
    EXPECT_FALSE(vuzar::p_dialog_open(ui, table_dialog_id()));
    EXPECT_LT(zevod::p_find_schema_table(tab_schema("t1"), "customers"), 0);
}

// Rows move on a new table, on an engine that reorders columns in place, and on a table the server
// does not have yet under its name before the recorded renames.
TEST_F(TableDialog, ColumnRowsMoveWhereTheServerCanFollow) {
    add_connection("Stock", zevod::engine_t::POSTGRES, "db", 5432, "u", "", false, false, false, "c-2");
    struct case_t {
        const char* source;
        std::string_view original_name;
        std::vector<zevod::schema_rename_t> renames;
        bool orders;
    };
    const case_t cases[] = {
        {"c-2", "", {}, true},                                       // a new table
        {"c-1", "orders", {}, true},                                 // MariaDB reorders in place
        {"c-2", "orders", {}, false},                                // on the server already
        {"c-2", "purchases", {{"", "orders", "purchases"}}, false},  // renamed in the tab
        {"c-2", "purchases", {}, true},                              // made in the tab, not applied
        {"c-2", "purchases", {{"", "returns", "purchases"}}, true},
    };
    for (const case_t& c : cases) {
        tab().source = c.source;
        table_form.original_name = c.original_name;
        state().renames = c.renames;
        EXPECT_EQ(table_dialog_orders_columns(tab()), c.orders) << c.source << " " << c.original_name;
    }
}

}  // namespace
