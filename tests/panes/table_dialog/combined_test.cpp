// Combined rows: the note on an index that adds nothing, the kind list's PK rule, changing a row's
// kind (to PK taking in the key's own columns, to FK dropping the picks), the column choices and
// picks, and the key colour runs.
#include "panes/shared/theme.h"
#include "table_form_fixture.h"

using namespace vornel;
using table_dialog_test::table_form_test;

namespace combined_test {

// Adds a Combined row of the kind over the named column rows; its position.
int64_t add_row(combined_kind_t kind, std::initializer_list<std::string_view> names) {
    const int64_t r = add_combined_row(kind);
    for (std::string_view name : names)
        for (size_t i = 0; i < table_form.columns.size(); i++)
            if (table_form.columns[i].name == name) {
                const int64_t position = (int64_t)i;
                add_combined_columns(table_form.combined[r], std::span<const int64_t>(&position, 1));
            }
    return r;
}

TEST_F(table_form_test, an_index_covered_already_gets_a_note) {
    struct case_t {
        std::string_view text;
        std::vector<std::vector<std::string_view>> indexes;  // added INDEX rows, in order
        std::vector<std::string> notes;                      // one per Combined row after opening and adding
    } cases[] = {
        // The PRIMARY row in the same order, and in another order.
        {"t\n  a\n  b\n  pk (a, b)\n",
         {{"a", "b"}, {"b", "a"}},
         {"", "Indexed already, as the primary key: this index adds nothing", ""}},
        {"t\n  id\n  a\n  b\n  unique (a, b)\n",
         {{"a", "b"}},
         {"", "Indexed already, as unique (a, b): this index adds nothing"}},
        {"t\n  id\n  a unique\n  b\n",
         {{"a"}, {"b"}},
         {"Indexed already, as a unique column: this index adds nothing", ""}},
        // The implicit key by name (any case), while no key is written.
        {"t\n  ID\n  a\n", {{"ID"}}, {"Indexed already, as the primary key: this index adds nothing"}},
        {"t\n  ID\n  a pk\n", {{"ID"}}, {""}},
        {"t\n  id\n  a pk\n", {{"a"}}, {"Indexed already, as the primary key: this index adds nothing"}},
        // Only the lower of two equal indexes.
        {"t\n  id\n  a\n  b\n",
         {{"a", "b"}, {"a", "b"}},
         {"", "Indexed already, as the index above: this index adds nothing"}},
        // A key over more columns covers nothing.
        {"t\n  a\n  b\n  pk (a, b)\n", {{"a"}}, {"", ""}},
        {"t\n  id\n  a\n", {{}}, {""}},
    };
    for (const case_t& c : cases) {
        open(c.text, "t");
        for (const std::vector<std::string_view>& names : c.indexes) {
            const int64_t r = add_combined_row(combined_kind_t::INDEX);
            for (std::string_view name : names) {
                const int64_t p = position(name);
                add_combined_columns(table_form.combined[r], std::span<const int64_t>(&p, 1));
            }
        }
        std::vector<std::string> notes;
        for (const combined_form_t& r : table_form.combined) notes.push_back(combined_row_note(r));
        EXPECT_EQ(notes, c.notes) << c.text;
    }
    // Only INDEX rows get the note; a pick held by name never matches.
    open("t\n  id\n  a\n  b\n  unique (a, b)\n", "t");
    const int64_t unique = add_row(combined_kind_t::UNIQUE, {"a", "b"});
    EXPECT_EQ(combined_row_note(table_form.combined[unique]), "");
    EXPECT_EQ(index_already(table_form.combined[unique]), "unique (a, b)");
    table_form.combined[unique].columns[0] = {99, -1, "a"};
    EXPECT_EQ(index_already(table_form.combined[unique]), "");
}

TEST_F(table_form_test, pk_in_the_kind_list) {
    open("t\n  a\n  b\n", "t");
    std::vector<vuzar::menu_item_t> items = kind_list_items(false);
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].label + items[1].label + items[2].label + items[3].label, "PKUNIQUEINDEXFK");
    for (const vuzar::menu_item_t& item : items) EXPECT_TRUE(item.enabled) << "no PRIMARY row: " << item.label;

    add_row(combined_kind_t::PRIMARY, {"a", "b"});
    items = kind_list_items(false);
    EXPECT_FALSE(items[0].enabled);
    EXPECT_EQ(items[0].reason, "The table has a primary key: another row is PK");
    EXPECT_TRUE(items[1].enabled && items[2].enabled && items[3].enabled);
    EXPECT_TRUE(kind_list_items(true)[0].enabled) << "on the PRIMARY row itself";
}

TEST_F(table_form_test, changing_a_row_to_pk_takes_in_the_keys_own_columns) {
    struct case_t {
        std::string_view text;    // table t; "" for a new table with "x" typed in the blank row
        std::string_view unique;  // the UNIQUE row's column
        std::vector<std::string> combined;
        std::vector<std::string> flags;
    } cases[] = {
        {"t\n  a pk\n  b\n", "b", {"pk (a, b)"}, {"a:", "b:"}},
        {"", "x", {"pk (Id, x)"}, {"Id:", "x:"}},
        // Nothing to take in: a one-column PRIMARY row stays added.
        {"t\n  a null\n  b\n", "b", {"pk (b)"}, {"a:null", "b:"}},
    };
    for (const case_t& c : cases) {
        open(c.text, c.text.empty() ? "" : "t");
        if (c.text.empty()) table_form.columns[1].name = "x";
        const int64_t r = add_row(combined_kind_t::UNIQUE, {c.unique});
        pick_combined_kind(r, 0);
        EXPECT_EQ(combined_texts(), c.combined) << c.text;
        EXPECT_EQ(flags(), c.flags) << c.text;
        EXPECT_EQ(table_form.combined[0].added, c.combined[0] == "pk (b)") << c.text;
    }
    // A second PK, the same kind and choices out of range change nothing.
    open("t\n  a\n  b\n  c\n  pk (a, b)\n", "t");
    const int64_t r = add_row(combined_kind_t::UNIQUE, {"c"});
    for (int64_t choice : {0, 1, -1, 4}) pick_combined_kind(r, choice);
    EXPECT_EQ(combined_texts(), (std::vector<std::string>{"pk (a, b)", "unique (c)"}));
    pick_combined_kind(r, 2);
    EXPECT_EQ(combined_texts(), (std::vector<std::string>{"pk (a, b)", "index (c)"}));
}

TEST_F(table_form_test, fk_turns_the_row_into_an_empty_foreign_key) {
    open(table_dialog_test::fixture_schema_text(), "shipment_lines");
    const int64_t r = add_row(combined_kind_t::INDEX, {"order_id", "line_no"});
    const int64_t next = table_form.next_id;
    pick_combined_kind(r, 3);
    EXPECT_EQ(combined_texts(), (std::vector<std::string>{"pk (shipment_id, order_id, line_no)"}));
    ASSERT_EQ(table_form.foreign_keys.size(), 2u);
    const foreign_key_form_t& key = table_form.foreign_keys[1];
    EXPECT_EQ(key.id, next);
    EXPECT_TRUE(key.columns.empty() && key.target_columns.empty() && key.target_table.empty());
    EXPECT_FALSE(key.targets_self);
}

TEST_F(table_form_test, column_choices_and_picks) {
    open("t\n  a\n  b\n  c\n", "t");
    table_form.columns[2].name = " ";
    const int64_t r = add_combined_row(combined_kind_t::INDEX);
    EXPECT_EQ(combined_column_choices(table_form.combined[r]), (std::vector<int64_t>{0, 1}));
    pick_combined_column(r, 1);
    EXPECT_EQ(combined_column_choices(table_form.combined[r]), (std::vector<int64_t>{0}));
    for (int64_t choice : {-1, 1, 5}) pick_combined_column(r, choice);
    EXPECT_EQ(combined_texts(), (std::vector<std::string>{"index (b)"}));
    const int64_t both[] = {0, 1, 0};
    add_combined_columns(table_form.combined[r], both);
    EXPECT_EQ(combined_texts(), (std::vector<std::string>{"index (b, a)"})) << "picked columns are skipped";
    EXPECT_TRUE(in_combined_key(table_form.columns[0].id) == false) << "no PRIMARY row";
    table_form.columns[1].name = "";
    EXPECT_EQ(combined_texts(), (std::vector<std::string>{"index (, a)"})) << "an empty name stays an empty item";
    take_combined_column(r, 0);
    EXPECT_EQ(combined_texts(), (std::vector<std::string>{"index (a)"}));
    EXPECT_DEATH(take_combined_column(r, 1), "A picked column position is out of range");
    EXPECT_DEATH(pick_combined_kind(4, 0), "A Combined row position is out of range");

    open("t\n  a\n  b\n  pk (a, b)\n", "t");
    EXPECT_TRUE(in_combined_key(row("b").id));
    EXPECT_TRUE(key_alone_columns(-1).empty()) << "a PRIMARY row with picks";
    open("t\n  ID\n  a\n  b\n", "t");
    row("a").primary_key = row("b").primary_key = true;
    EXPECT_EQ(key_alone_columns(-1), (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(key_alone_columns(row("a").id), (std::vector<int64_t>{2}));
    open("t\n  ID\n  a\n", "t");
    EXPECT_EQ(key_alone_columns(-1), (std::vector<int64_t>{0})) << "the implicit key";
    EXPECT_TRUE(key_alone_columns(row("ID").id).empty());
}

TEST(table_dialog_key_runs, one_run_to_the_end_or_none) {
    EXPECT_TRUE(key_runs("orders (id)", -1.0f, 0).empty());
    std::vector<vuzar::text_run_t> runs = key_runs("orders (id)", 120.0f, 0);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].start, 0);
    EXPECT_EQ(runs[0].count, 11);
    runs = key_runs("this table · id", 40.0f, 13);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].start, 13);
    EXPECT_EQ(runs[0].count, (int64_t)std::string_view("this table · id").size() - 13);
    const vuzar::color_t want = key_color(40.0f);
    EXPECT_EQ(runs[0].style.color.r, want.r);
    EXPECT_EQ(runs[0].style.color.a, want.a);
    EXPECT_EQ(runs[0].style.tone, vuzar::text_tone_t::NORMAL);
}

}  // namespace combined_test
