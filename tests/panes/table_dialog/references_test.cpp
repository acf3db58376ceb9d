// Column references: the picker's choices and texts (other tables' keys and columns, this table's
// key and named rows), the shown text of a row's reference, and picks: the type fitted unless
// computed, the name proposed for a nameless row, "No reference", and a pick on a key over several
// columns that becomes a pair of a foreign-key row.
#include "panes/table_dialog/references.h"

#include "table_form_fixture.h"
#include "vuzar/widgets/search_picker.h"

using namespace vornel;
using table_dialog_test::table_form_test;

namespace references_test {

const std::string SHOP =
    "Customer\n  id bigint\n  code vc(8)\n"
    "pair\n  x\n  y smallint\n  pk (x, y)\n"
    "plain\n  a null\n"
    "t\n  id\n  note\n  own\n";

class table_references_test : public table_form_test {
  protected:
    std::vector<reference_choice_t> choices() {
        hues = key_hues(tab_schema(tab.id), false);
        return reference_choices(tab_schema(tab.id), hues);
    }
    std::vector<std::string> texts() {
        std::vector<std::string> out;
        for (const reference_choice_t& c : choices()) out.push_back(reference_choice_text(c));
        return out;
    }
    // Picks the choice whose text is given for the named row (item 0: "No reference").
    void pick(std::string_view row_name, std::string_view text) {
        const std::vector<reference_choice_t> all = choices();
        int64_t item = 0;
        for (size_t i = 0; i < all.size() && !text.empty(); i++)
            if (reference_choice_text(all[i]) == text) item = (int64_t)i + 1;
        ASSERT_TRUE(text.empty() || item > 0) << text;
        pick_column_reference(hues, position(row_name), item);
    }
    std::vector<table_hues_t> hues;
};

TEST_F(table_references_test, the_choices_and_their_texts) {
    open(SHOP, "t");
    EXPECT_EQ(texts(), (std::vector<std::string>{"Customer", "Customer.code", "pair", "pair.x", "pair.y", "plain",
                                                 "plain.a", "t", "t.note", "t.own"}));
    const std::vector<reference_choice_t> all = choices();
    EXPECT_EQ(all[0].key_names, "id");
    EXPECT_EQ(all[0].hue, p_primary_key_hue(tab_schema(tab.id).tables[0], hues[0]));
    EXPECT_NE(all[0].hue, -1.0f);
    EXPECT_EQ(all[2].key_names, "x, y");
    EXPECT_EQ(all[5].key_names, "");
    EXPECT_EQ(all[5].hue, -1.0f);
    EXPECT_TRUE(all[7].references_self);
    EXPECT_EQ(all[7].key_names, "id");

    const std::vector<vuzar::search_picker_item_t> items = reference_picker_items(all);
    ASSERT_EQ(items.size(), all.size() + 1);
    EXPECT_EQ(items[0].text, "No reference");
    struct case_t {
        size_t item;
        std::string_view detail;
        bool divider;
        bool coloured;
    } cases[] = {
        {1, "id", true, true},
        {2, "", false, false},
        {3, "x, y", true, true},
        {6, "no key", true, false},
        {8, "this table · id", true, true},
    };
    for (const case_t& c : cases) {
        EXPECT_EQ(items[c.item].detail, c.detail) << c.item;
        EXPECT_EQ(items[c.item].divider, c.divider) << c.item;
        EXPECT_EQ(items[c.item].detail_runs.size(), c.coloured ? 1u : 0u) << c.item;
    }
    EXPECT_EQ(items[8].detail_runs[0].start, (int64_t)std::string_view("this table · ").size());
    EXPECT_EQ(items[1].text_runs.size(), 1u);

    // A new table is "this table" until named; without an own key its detail says so.
    open(SHOP, "");
    table_form.columns[0].nullable = true;
    std::vector<std::string> t = texts();
    EXPECT_EQ(t[t.size() - 2], "this table");
    EXPECT_EQ(t.back(), "this table.Id") << "no own key: the id row is a column";
    EXPECT_EQ(reference_picker_items(choices())[t.size() - 1].detail, "this table");
}

TEST_F(table_references_test, the_shown_text_of_a_reference) {
    open(SHOP, "t");
    const std::vector<reference_choice_t> all = choices();
    struct case_t {
        bool self;
        std::string_view table;
        std::string_view column;
        std::string_view shown;
    } cases[] = {
        {false, "customer", "", "Customer"},
        {false, "CUSTOMER", "Code", "Customer.code"},
        {true, "", "note", "t.note"},
        {true, "", "", "t"},
        {false, "gone", "", ""},
        {false, "customer", "gone", ""},
    };
    for (const case_t& c : cases)
        EXPECT_EQ(reference_shown_text(all, table_dialog_test::LOOSE, c.self, c.table, c.column), c.shown)
            << c.table << "." << c.column;
    EXPECT_EQ(reference_shown_text(all, table_dialog_test::EXACT, false, "customer", ""), "");
}

TEST_F(table_references_test, a_pick_fits_the_type_and_names_a_nameless_row) {
    struct case_t {
        std::string_view pick;
        std::string_view name;
        std::string_view type;
    } cases[] = {
        {"Customer", "CustomerId", "bigint"},
        {"Customer.code", "Customercode", "vc(8)"},
        {"t", "ParentId", "int"},
        {"t.note", "Parentnote", "vc"},
    };
    for (const case_t& c : cases) {
        open(SHOP, "t");
        add_column_form(table_form, "");
        pick("", c.pick);
        const column_form_t& added = table_form.columns.back();
        EXPECT_EQ(added.name, c.name) << c.pick;
        EXPECT_EQ(added.name_edit.bytes, c.name) << c.pick;
        EXPECT_EQ(added.type, c.type) << c.pick;
    }
    open(SHOP, "t");
    add_column_form(table_form, " ");
    row("own").name = "customerID";
    pick(" ", "Customer");
    EXPECT_EQ(table_form.columns.back().name, " ") << "the name is taken already";
    EXPECT_EQ(table_form.columns.back().referenced_table, "Customer");

    // A hand-written type is replaced; a computed column keeps its type.
    row("note").type = "text";
    pick("note", "Customer");
    EXPECT_EQ(row("note").type, "bigint");
    EXPECT_EQ(row("note").name, "note");
    row("customerID").computed = true;
    row("customerID").type = "int";
    pick("customerID", "Customer");
    EXPECT_EQ(row("customerID").type, "int");
    EXPECT_EQ(row("customerID").referenced_table, "Customer");

    // "No reference" keeps the type and the name.
    pick("note", "");
    EXPECT_EQ(row("note").referenced_table, "");
    EXPECT_FALSE(row("note").references_self);
    EXPECT_EQ(row("note").type, "bigint");
    pick("note", "t.customerID");
    EXPECT_TRUE(row("note").references_self);
    EXPECT_EQ(row("note").referenced_column, "customerID");

    // Items outside the list change nothing.
    const size_t count = choices().size();
    for (int64_t item : {(int64_t)-1, (int64_t)count + 1}) pick_column_reference(hues, position("note"), item);
    EXPECT_EQ(row("note").referenced_column, "customerID");
}

TEST_F(table_references_test, a_pick_on_a_key_over_several_columns_makes_a_pair) {
    open(SHOP, "t");
    pick("note", "pair.y");
    ASSERT_EQ(table_form.foreign_keys.size(), 1u);
    EXPECT_EQ(table_form.tab, table_dialog_tab_t::COMBINED);
    EXPECT_EQ(table_form.foreign_keys[0].target_table, "pair");
    EXPECT_EQ(pairs(table_form.foreign_keys[0]), (std::vector<std::string>{"-", "note"}));
    EXPECT_EQ(row("note").referenced_table, "");
    EXPECT_EQ(row("note").type, "smallint");

    // The same key again goes into the same row, by the row's own name for the key itself.
    row("own").name = "x";
    row("x").referenced_table = "Customer";
    pick("x", "pair");
    ASSERT_EQ(table_form.foreign_keys.size(), 1u);
    EXPECT_EQ(pairs(table_form.foreign_keys[0]), (std::vector<std::string>{"x", "note"}));
    EXPECT_EQ(row("x").referenced_table, "") << "its own reference is dropped";
    EXPECT_EQ(row("x").type, "vc") << "the key column's type";
    // A key pick by a row of another name takes the first empty pair, else pair 0.
    pick("id", "pair");
    EXPECT_EQ(pairs(table_form.foreign_keys[0]), (std::vector<std::string>{"id", "note"}));

    // This table's key: only a PRIMARY row over two columns or more.
    open("t\n  a\n  b\n  c\n  unique (a, b)\n", "t");
    pick("c", "t");
    EXPECT_TRUE(table_form.foreign_keys.empty());
    EXPECT_TRUE(row("c").references_self);
    open("t\n  a\n  b\n  c\n  pk (a, b)\n", "t");
    pick("c", "t.a");
    ASSERT_EQ(table_form.foreign_keys.size(), 1u);
    EXPECT_TRUE(table_form.foreign_keys[0].targets_self);
    EXPECT_EQ(pairs(table_form.foreign_keys[0]), (std::vector<std::string>{"c", "b"})) << "b pairs by name";
}

}  // namespace references_test
