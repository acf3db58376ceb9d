// Foreign keys over several columns: the targets offered, pairs kept by name under the name case
// when the target changes, auto-pairing that never takes a column from elsewhere, moving a column
// between pairs, fitted types, kind changes and removal.
#include "table_form_fixture.h"

using namespace vornel;
using table_dialog_test::table_form_test;

namespace foreign_keys_test {

std::vector<std::string> labels(const std::vector<foreign_key_target_t>& targets) {
    std::vector<std::string> out;
    for (const foreign_key_target_t& t : targets) out.push_back(t.label);
    return out;
}

TEST_F(table_form_test, the_keys_a_foreign_key_may_point_at) {
    const std::vector<std::string> others = {"stock (warehouse_id, product_id)", "order_lines (order_id, line_no)",
                                             "shipment_lines (shipment_id, order_id, line_no)",
                                             "suppliers (name, country)",
                                             "product_suppliers (product_id, supplier_id)"};
    open(table_dialog_test::fixture_schema_text(), "reviews");
    EXPECT_EQ(labels(foreign_key_targets(tab_schema(tab.id))), others);

    // The edited table is offered through its Combined rows only; a new table skips nothing.
    open(table_dialog_test::fixture_schema_text(), "stock");
    std::vector<std::string> want = others;
    want.erase(want.begin());
    want.push_back("this table (warehouse_id, product_id)");
    EXPECT_EQ(labels(foreign_key_targets(tab_schema(tab.id))), want);
    open(table_dialog_test::fixture_schema_text(), "");
    EXPECT_EQ(labels(foreign_key_targets(tab_schema(tab.id))), others);

    // Indexes and keys over one column are never targets; a UNIQUE row over two columns is.
    open("a\n  id\n  x unique\n  y\n  z\n  index (y, z)\nt\n  id\n  p\n  q\n  index (p, q)\n", "t");
    EXPECT_TRUE(foreign_key_targets(tab_schema(tab.id)).empty());
    table_form.combined[0].kind = combined_kind_t::UNIQUE;
    EXPECT_EQ(labels(foreign_key_targets(tab_schema(tab.id))), (std::vector<std::string>{"this table (p, q)"}));

    // A primary key and a unique key over the same columns: two targets of one label.
    open("a\n  x\n  y\n  pk (x, y)\n  unique (x, y)\nt\n  id\n", "t");
    const std::vector<foreign_key_target_t> twins = foreign_key_targets(tab_schema(tab.id));
    EXPECT_EQ(labels(twins), (std::vector<std::string>{"a (x, y)", "a (x, y)"}));
    const int64_t k = add_foreign_key();
    set_foreign_key_target(table_form.foreign_keys[k], twins[0]);
    EXPECT_TRUE(same_foreign_key_target(table_form.foreign_keys[k], twins[1]));
}

TEST_F(table_form_test, a_new_target_keeps_pairs_by_name_under_the_name_case) {
    const std::string text =
        "p\n  Region\n  number int\n  pk (Region, number)\n"
        "q\n  region\n  code\n  pk (region, code)\n"
        "t\n  id\n  r -> p.Region\n  n -> p.number\n";
    struct case_t {
        zevod::name_case_t name_case;
        std::vector<std::string> pairs;
    } cases[] = {
        {table_dialog_test::LOOSE, {"r", "-"}},
        {table_dialog_test::EXACT, {"-", "-"}},
    };
    for (const case_t& c : cases) {
        open(text, "t", c.name_case);
        ASSERT_EQ(table_form.foreign_keys.size(), 1u);
        EXPECT_EQ(pairs(table_form.foreign_keys[0]), (std::vector<std::string>{"r", "n"}));
        pick_foreign_key_target(0, 1);
        EXPECT_EQ(table_form.foreign_keys[0].target_table, "q");
        EXPECT_EQ(pairs(table_form.foreign_keys[0]), c.pairs) << c.name_case.columns_exact;
        EXPECT_EQ(foreign_key_pair_note(tab, 0, 1, tab_schema(tab.id)), "Pick a column for code");
    }
}

TEST_F(table_form_test, auto_pairing_takes_only_free_columns) {
    const std::string text =
        "o\n  a\n  b\n  c\n  d\n  pk (a, b, c, d)\n"
        "x\n  id\n"
        "t\n  id\n  a -> x\n  b\n  c\n  d\n";
    open(text, "t");
    // Another key pairs c; d is free.
    const int64_t other = add_foreign_key();
    table_form.foreign_keys[other].columns = {row("c").id};
    table_form.foreign_keys[other].target_columns = {{0, -1, "c"}};
    table_form.foreign_keys[other].target_table = "z";
    const int64_t k = add_foreign_key();
    pick_foreign_key_target(k, 0);
    // a has its own reference; b is taken by the first by-name match, and nothing takes it twice.
    EXPECT_EQ(pairs(table_form.foreign_keys[k]), (std::vector<std::string>{"-", "b", "-", "d"}));
    EXPECT_EQ(foreign_key_pair_note(tab, k, 0, tab_schema(tab.id)), "Pick a column for a");
    EXPECT_EQ(foreign_key_pair_note(tab, k, 2, tab_schema(tab.id)), "Pick a column for c");
    EXPECT_EQ(row("a").referenced_table, "x") << "its own reference stays";
    EXPECT_EQ(pointing_elsewhere(table_form.foreign_keys[k], row("c").id), "z (c)");

    // Pair choices: named rows, with the other key's label on the one it pairs; that pick is refused.
    const std::vector<pair_choice_t> choices = pair_column_choices(table_form.foreign_keys[k]);
    ASSERT_EQ(choices.size(), 5u);
    EXPECT_EQ(choices[3].elsewhere, "z (c)");
    pick_foreign_key_column(k, 2, 3);
    EXPECT_EQ(pairs(table_form.foreign_keys[k]), (std::vector<std::string>{"-", "b", "-", "d"}));
    for (int64_t bad : {-1, 5}) pick_foreign_key_column(k, 0, bad);
    pick_foreign_key_column(k, 4, 1);
    EXPECT_EQ(pairs(table_form.foreign_keys[k]), (std::vector<std::string>{"-", "b", "-", "d"}));

    // Picking a for pair 0 drops its own reference; picking b for pair 0 empties pair 1.
    pick_foreign_key_column(k, 0, 1);
    EXPECT_EQ(row("a").referenced_table, "");
    pick_foreign_key_column(k, 0, 2);
    EXPECT_EQ(pairs(table_form.foreign_keys[k]), (std::vector<std::string>{"b", "-", "-", "d"}));
    EXPECT_EQ(foreign_key_pair_note(tab, k, 1, tab_schema(tab.id)), "Pick a column for b");
    EXPECT_EQ(foreign_key_pair(row("d").id).target_column, "d");
    EXPECT_EQ(foreign_key_pair(row("d").id).target_table, "o");
    EXPECT_FALSE(foreign_key_pair(row("a").id).found);
    for (int64_t bad : {-1, 2}) pick_foreign_key_target(k, bad);
    EXPECT_EQ(table_form.foreign_keys[k].target_table, "o") << "a target outside the list";
}

TEST_F(table_form_test, pairing_fits_types) {
    const std::string text = "o\n  a bigint\n  b vc(20)\n  pk (a, b)\nt\n  id\n  a int\n  b\n  c\n";
    open(text, "t");
    row("c").computed = true;
    row("c").type = "int";
    const int64_t k = add_foreign_key();
    pick_foreign_key_target(k, 0);
    EXPECT_EQ(pairs(table_form.foreign_keys[k]), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(row("a").type, "bigint");
    EXPECT_EQ(row("b").type, "") << "its default is the key column's type already";
    EXPECT_EQ(table_dialog_default_type(position("b"), tab_schema(tab.id)), "vc(20)");
    pick_foreign_key_column(k, 0, 3);
    EXPECT_EQ(row("c").type, "int") << "a computed column keeps its type";

    // A key column whose type can't be told leaves the column alone.
    foreign_key_form_t& key = table_form.foreign_keys[k];
    set_foreign_key_target(key, {"gone", false, {{0, -1, "q"}}, "gone (q)"});
    pick_pair(key, 0, position("a"));
    row("a").type = "int";
    fit_foreign_key_types(key);
    EXPECT_EQ(row("a").type, "int");
}

TEST_F(table_form_test, kind_changes_and_removal) {
    const std::string text = "o\n  a\n  b\n  pk (a, b)\nt\n  id\n  x\n  y\n";
    open(text, "t");
    const int64_t k = add_foreign_key();
    pick_foreign_key_target(k, 0);
    pick_foreign_key_column(k, 0, 2);
    pick_foreign_key_column(k, 1, 1);
    EXPECT_EQ(pairs(table_form.foreign_keys[k]), (std::vector<std::string>{"y", "x"}));
    for (int64_t kind : {-1, 3}) pick_foreign_key_kind(k, kind);
    EXPECT_EQ(table_form.foreign_keys.size(), 1u);
    pick_foreign_key_kind(k, 1);
    EXPECT_TRUE(table_form.foreign_keys.empty());
    EXPECT_EQ(combined_texts(), (std::vector<std::string>{"unique (y, x)"}));

    // PK while another row is PRIMARY does nothing; unpaired pairs are dropped.
    add_combined_row(combined_kind_t::PRIMARY);
    const int64_t again = add_foreign_key();
    pick_foreign_key_target(again, 0);
    pick_foreign_key_column(again, 1, 2);
    pick_foreign_key_kind(again, 0);
    EXPECT_EQ(table_form.foreign_keys.size(), 1u);
    pick_foreign_key_kind(again, 2);
    EXPECT_EQ(combined_texts(), (std::vector<std::string>{"unique (y, x)", "pk ()", "index (y)"}));

    // Removing the middle of three keeps the others in order.
    for (int i = 0; i < 3; i++) add_foreign_key();
    const int64_t first = table_form.foreign_keys[0].id, last = table_form.foreign_keys[2].id;
    remove_foreign_key(1);
    ASSERT_EQ(table_form.foreign_keys.size(), 2u);
    EXPECT_EQ(table_form.foreign_keys[0].id, first);
    EXPECT_EQ(table_form.foreign_keys[1].id, last);
    EXPECT_DEATH(remove_foreign_key(2), "A foreign-key row position is out of range");
}

}  // namespace foreign_keys_test
