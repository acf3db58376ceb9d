// Deleting the dialog's table: the toast naming the undo shortcut and its log line, undo bringing
// the table back, a table gone meanwhile only closing the dialog, the name found under the name
// case, and nothing at all while the tab's SQL holds typing.
#include <memory>

#include "app/problems.h"
#include "app/sources.h"
#include "table_form_fixture.h"
#include "vuzar/input/commands.h"
#include "vuzar/ui.h"

using namespace vornel;
using table_dialog_test::EXACT;
using table_dialog_test::LOOSE;
using table_dialog_test::table_form_test;

namespace {

[[maybe_unused]] auto* const logs = ::testing::AddGlobalTestEnvironment(new table_dialog_test::log_environment_t);

const char* const SHOP = "customers\n  id\n\norders\n  id\n  customer_id -> customers\n";

class table_delete_test : public table_form_test {
  protected:
    vuzar::ui_t ui;

    void SetUp() override {
        table_form_test::SetUp();
        connect(zevod::engine_t::MARIADB, "", LOOSE);
        take_notifications();
    }
    void TearDown() override {
        take_notifications();
        table_form_test::TearDown();
    }
    schema_tab_t& load(std::string_view text, zevod::name_case_t name_case) {
        connection_sessions[0]->name_case = name_case;
        schema_tab_t& state = schema_tab_state(tab.id);
        restore_schema_snapshot(state, text, name_case);
        state.history.clear();
        record_schema_change(tab, false);
        return state;
    }
    static std::vector<std::string> shown() {
        std::vector<std::string> out;
        for (const notification_t& n : take_notifications()) {
            EXPECT_FALSE(n.flagged);
            EXPECT_EQ(n.key, 0u);
            if (!n.close) out.push_back(n.text);
        }
        return out;
    }
};

}  // namespace

TEST_F(table_delete_test, the_toast_names_the_undo_shortcut_and_undo_brings_the_table_back) {
    for (bool with_shortcut : {false, true}) {
        if (with_shortcut)
            vuzar::command(
                ui,
                {.name = "edit.undo", .label = "&Undo", .keys = "cmd Z", .run = [](const vuzar::command_args_t&) {}});
        const std::string shortcut(vuzar::command_info(ui, "edit.undo").shortcut);
        EXPECT_EQ(shortcut.empty(), !with_shortcut);
        schema_tab_t& state = load(SHOP, LOOSE);
        ASSERT_TRUE(fill_table_form(tab, state.schema, "orders", false, 0, 0));
        const std::string log_before = table_dialog_test::log_environment_t::log();

        delete_table(ui, tab);
        const std::string toast = "Deleted orders · " + shortcut + " brings it back";
        EXPECT_EQ(shown(), std::vector<std::string>{toast});
        EXPECT_NE(table_dialog_test::log_environment_t::log().find("Shown: " + toast + "\n", log_before.size()),
                  std::string::npos);
        EXPECT_EQ(zevod::schema_text(state.schema), "customers\n  id\n");
        EXPECT_EQ(table_form.original_name, "") << "the dialog closed";

        ASSERT_TRUE(can_change_schema_history(tab, -1));
        change_schema_history(tab, -1);
        EXPECT_EQ(zevod::schema_text(state.schema), SHOP);
    }
}

TEST_F(table_delete_test, a_table_gone_meanwhile_only_closes_the_dialog) {
    schema_tab_t& state = load(SHOP, LOOSE);
    ASSERT_TRUE(fill_table_form(tab, state.schema, "orders", false, 0, 0));
    load("customers\n  id\n", LOOSE);
    delete_table(ui, tab);
    EXPECT_EQ(shown(), std::vector<std::string>{});
    EXPECT_EQ(state.history.size(), 1u);
    EXPECT_EQ(table_form.original_name, "");
}

TEST_F(table_delete_test, the_table_is_found_under_the_name_case) {
    struct case_t {
        zevod::name_case_t name_case;
        bool deleted;
    } cases[] = {{LOOSE, true}, {EXACT, false}};
    for (const case_t& c : cases) {
        schema_tab_t& state = load(SHOP, c.name_case);
        ASSERT_TRUE(fill_table_form(tab, state.schema, "orders", false, 0, 0));
        table_form.original_name = "Orders";
        delete_table(ui, tab);
        EXPECT_EQ(zevod::p_find_schema_table(state.schema, "orders") < 0, c.deleted) << c.name_case.tables_exact;
        EXPECT_EQ(shown().size(), c.deleted ? 1u : 0u);
    }
}

TEST_F(table_delete_test, nothing_happens_while_the_sql_holds_typing) {
    schema_tab_t& state = load(SHOP, LOOSE);
    ASSERT_TRUE(fill_table_form(tab, state.schema, "orders", false, 0, 0));
    state.pending_typed = true;
    delete_table(ui, tab);
    state.pending_typed = false;
    EXPECT_EQ(zevod::schema_text(state.schema), SHOP);
    EXPECT_EQ(table_form.original_name, "orders") << "the dialog stays open";
    EXPECT_EQ(shown(), std::vector<std::string>{});
}
