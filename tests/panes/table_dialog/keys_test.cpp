// A column's primary-key toggle and its remove button: flags that become the PRIMARY row and fold
// back, the index flag a key clears, and what removing a column does to Combined rows and foreign
// keys, with the toast and log line of a foreign key that loses its target.
#include <functional>

#include "app/problems.h"
#include "table_form_fixture.h"

using namespace vornel;
using table_dialog_test::table_form_test;

namespace {

[[maybe_unused]] auto* const logs = ::testing::AddGlobalTestEnvironment(new table_dialog_test::log_environment_t);

std::vector<std::string> toasts() {
    std::vector<std::string> out;
    for (const notification_t& n : take_notifications()) {
        EXPECT_FALSE(n.flagged) << n.text;
        EXPECT_EQ(n.key, 0u) << n.text;
        if (!n.close) out.push_back(n.text);
    }
    return out;
}

}  // namespace

TEST_F(table_form_test, key_toggles_and_removals) {
    using texts = std::vector<std::string>;
    const std::string dropped =
        "Removed the foreign key to this table (id, code) with code: a foreign key needs every column of its key";
    struct case_t {
        std::string_view what;
        std::string_view text;  // the model; the table opened is its first, or a new one when empty
        std::string_view table;
        std::function<void()> edit;
        texts flags;
        texts combined;
        texts toasts = {};
    } cases[] = {
        {"a second key column makes the PRIMARY row, the implicit id first",
         "",
         "",
         [] {
             table_form.columns[1].name = "code";
             toggle_column_key(1);
         },
         {"Id:", "code:"},
         {"pk (Id, code)"}},
        {"a column leaving a PRIMARY row of two folds the other into its flag",
         "",
         "",
         [] {
             table_form.columns[1].name = "code";
             toggle_column_key(1);
             toggle_column_key(0);
         },
         {"Id:", "code:pk"},
         {}},
        {"the only flagged column toggled: no flag, no row",
         "t\n  a int pk\n  b\n",
         "t",
         [] { toggle_column_key(0); },
         {"a:", "b:"},
         {}},
        {"a key flag clears the index flag",
         "t\n  x\n  a index\n",
         "t",
         [] { toggle_column_key(1); },
         {"x:", "a:pk"},
         {}},
        {"a column joins the PRIMARY row at its end",
         "t\n  a\n  b\n  c\n  pk (a, b)\n",
         "t",
         [] { toggle_column_key(2); },
         {"a:", "b:", "c:"},
         {"pk (a, b, c)"}},
        {"a column picked twice leaves by its last pick",
         "t\n  a\n  b\n  pk (a, b)\n",
         "t",
         [] {
             table_form.combined[0].columns.push_back({table_form.next_id++, table_form.columns[0].id, {}});
             toggle_column_key(0);
         },
         {"a:", "b:"},
         {"pk (a, b)"}},
        {"removing a column of a UNIQUE row removes the row",
         "t\n  id\n  a\n  b\n  unique (a, b)\n",
         "t",
         [] { remove_column_form(1); },
         {"id:", "b:"},
         {}},
        {"removing a column of an INDEX row folds the rest into a flag",
         "t\n  id\n  a\n  b\n  index (a, b)\n",
         "t",
         [] { remove_column_form(1); },
         {"id:", "b:index"},
         {}},
        {"removing a column of an INDEX row of three keeps the row",
         "t\n  id\n  a\n  b\n  c\n  index (a, b, c)\n",
         "t",
         [] { remove_column_form(2); },
         {"id:", "a:", "c:"},
         {"index (a, c)"}},
        {"removing a column paired by a foreign key keeps the pair without it",
         "t\n  id\n  p -> o.x\n  q -> o.y\n\no\n  x\n  y\n  pk (x, y)\n",
         "t",
         [] { remove_column_form(1); },
         {"id:", "q:"},
         {}},
        {"removing a column a foreign key of this table points at removes the key",
         "t\n  id int\n  code int\n  pa -> t.id\n  pb -> t.code\n  pk (id, code)\n",
         "t",
         [] { remove_column_form(1); },
         {"id:pk", "pa:", "pb:"},
         {},
         {dropped}},
    };
    for (const case_t& c : cases) {
        open(c.text, c.table);
        toasts();
        const std::string log_before = table_dialog_test::log_environment_t::log();
        c.edit();
        EXPECT_EQ(flags(), c.flags) << c.what;
        EXPECT_EQ(combined_texts(), c.combined) << c.what;
        EXPECT_EQ(toasts(), c.toasts) << c.what;
        const std::string logged = table_dialog_test::log_environment_t::log().substr(log_before.size());
        for (const std::string& t : c.toasts) EXPECT_NE(logged.find("Shown: " + t + "\n"), std::string::npos) << logged;
        if (c.toasts.empty()) {
            EXPECT_EQ(logged.find("Shown: "), std::string::npos) << c.what << "\n" << logged;
        }
    }
}

TEST_F(table_form_test, a_removed_column_leaves_an_empty_pair_side) {
    open("t\n  id\n  p -> o.x\n  q -> o.y\n\no\n  x\n  y\n  pk (x, y)\n", "t");
    remove_column_form(1);
    ASSERT_EQ(table_form.foreign_keys.size(), 1u);
    EXPECT_EQ(pairs(table_form.foreign_keys[0]), (std::vector<std::string>{"-", "q"}));
    EXPECT_EQ(table_form.foreign_keys[0].target_columns.size(), 2u) << "the target keeps every column";
}

TEST_F(table_form_test, a_key_position_out_of_range_is_fatal) {
    open("t\n  a\n", "t");
    EXPECT_DEATH(toggle_column_key(1), "A column row position is out of range");
    EXPECT_DEATH(remove_column_form(-1), "A column row position is out of range");
}
