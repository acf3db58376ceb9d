// The table form: opening a new table and every kind of key of the shared fixture's tables, keys
// held by name, foreign keys over several columns, self references, implied types, the silent
// refusals, and folding one-column Combined rows into column flags.
#include <memory>

#include "app/queries.h"
#include "app/sources.h"
#include "table_form_fixture.h"

using namespace vornel;
using table_dialog_test::table_form_test;

namespace form_test {

struct opened_t {
    std::string_view table;
    std::vector<std::string> flags;
    std::vector<std::string> combined;
};

TEST_F(table_form_test, a_new_table_has_the_starter_rows) {
    for (std::string_view name : {"", "no_such_table"}) {
        open(table_dialog_test::fixture_schema_text(), name);
        EXPECT_EQ(flags(), (std::vector<std::string>{"Id:", ":"})) << name;
        EXPECT_TRUE(table_form.combined.empty());
        EXPECT_TRUE(table_form.foreign_keys.empty());
        EXPECT_EQ(table_form.tab, table_dialog_tab_t::COLUMNS);
        EXPECT_EQ(table_form.original_name, "");
        EXPECT_EQ(table_form.name, "") << "an unknown name is forgotten";
        EXPECT_EQ(table_form.name_edit.bytes, "");
        EXPECT_EQ(table_form.columns[0].name_edit.bytes, "Id");
        EXPECT_EQ(table_form.tab_id, tab.id);
        EXPECT_EQ(table_form.columns[1].id, 1) << "ids restart at every opening";
        EXPECT_EQ(table_form.next_id, 2);
    }
}

TEST_F(table_form_test, keys_open_as_combined_rows_or_column_flags) {
    const opened_t cases[] = {
        // The implicit id key writes no key; a one-column unique key is a flag.
        {"customers", {"id:", "email:unique", "name:", "joined:null"}, {}},
        // A one-column index is a flag, the unique sku too.
        {"products", {"id:", "category_id:", "sku:unique", "name:index", "price:"}, {}},
        {"stock", {"warehouse_id:", "product_id:", "quantity:"}, {"pk (warehouse_id, product_id)"}},
        {"orders", {"id:", "customer_id:", "placed:", "status:"}, {"index (customer_id, placed)"}},
        {"suppliers", {"id:", "name:", "country:"}, {"unique (name, country)"}},
        {"shipment_lines", {"shipment_id:", "order_id:", "line_no:"}, {"pk (shipment_id, order_id, line_no)"}},
    };
    for (const opened_t& c : cases) {
        open(table_dialog_test::fixture_schema_text(), c.table);
        EXPECT_EQ(table_form.original_name, c.table);
        EXPECT_EQ(table_form.name_edit.bytes, c.table);
        EXPECT_EQ(flags(), c.flags) << c.table;
        EXPECT_EQ(combined_texts(), c.combined) << c.table;
    }
    // A key written on one column, by flag or by key line, is the flag.
    for (std::string_view text : {"t\n  a int pk\n  b\n", "t\n  a int\n  b\n  pk (a)\n"}) {
        open(text, "t");
        EXPECT_EQ(flags(), (std::vector<std::string>{"a:pk", "b:"})) << text;
        EXPECT_TRUE(table_form.combined.empty()) << text;
    }
}

TEST_F(table_form_test, a_key_naming_a_missing_column_is_held_by_name) {
    zevod::schema_t& schema = model("t\n  a\n  b\n");
    // The reader drops such key lines; the model may still hold them (typed SQL, older snapshots).
    zevod::schema_unique_key_t lone;
    lone.names = {"gone"};
    zevod::schema_unique_key_t pair;
    pair.names = {"a", "gone"};
    schema.tables[0].unique_keys = {lone, pair};
    ASSERT_TRUE(fill_table_form(tab, schema, "t", false, 0, 0));
    EXPECT_EQ(combined_texts(), (std::vector<std::string>{"unique (gone)", "unique (a, gone)"}));
    EXPECT_EQ(table_form.combined[0].columns[0].column, -1);
    EXPECT_EQ(table_form.combined[1].columns[0].column, row("a").id);
    EXPECT_EQ(flags(), (std::vector<std::string>{"a:", "b:"})) << "a name without a row never folds";
}

TEST_F(table_form_test, foreign_keys_over_several_columns_become_rows) {
    open(table_dialog_test::fixture_schema_text(), "shipment_lines");
    ASSERT_EQ(table_form.foreign_keys.size(), 1u);
    const foreign_key_form_t& key = table_form.foreign_keys[0];
    EXPECT_EQ(key.target_table, "order_lines");
    EXPECT_FALSE(key.targets_self);
    EXPECT_EQ(pairs(key), (std::vector<std::string>{"order_id", "line_no"}));
    ASSERT_EQ(key.target_columns.size(), 2u);
    EXPECT_EQ(key.target_columns[0].name, "order_id");
    EXPECT_EQ(key.target_columns[1].name, "line_no");
    EXPECT_EQ(key.on_delete, zevod::reference_action_t::CASCADE);
    for (std::string_view paired : {"order_id", "line_no"}) {
        EXPECT_EQ(row(paired).referenced_table, "") << paired;
        EXPECT_EQ(row(paired).referenced_column, "") << paired;
    }
    EXPECT_EQ(row("shipment_id").referenced_table, "shipments") << "a one-column key stays on its row";
    EXPECT_EQ(row("shipment_id").on_delete, zevod::reference_action_t::CASCADE);

    // A key over several columns of the table itself pairs column rows by id.
    open("t\n  a int\n  b int\n  pa -> t.a\n  pb -> t.b\n  pk (a, b)\n", "t");
    ASSERT_EQ(table_form.foreign_keys.size(), 1u);
    const foreign_key_form_t& self = table_form.foreign_keys[0];
    EXPECT_TRUE(self.targets_self);
    EXPECT_EQ(self.target_table, "");
    ASSERT_EQ(self.target_columns.size(), 2u);
    EXPECT_EQ(self.target_columns[0].column, row("a").id);
    EXPECT_EQ(self.target_columns[1].column, row("b").id);
    EXPECT_EQ(pairs(self), (std::vector<std::string>{"pa", "pb"}));
}

TEST_F(table_form_test, references_and_types_as_opened) {
    open(table_dialog_test::fixture_schema_text(), "categories");
    const column_form_t& parent = row("parent_id");
    EXPECT_TRUE(parent.references_self);
    EXPECT_EQ(parent.referenced_table, "");
    EXPECT_EQ(parent.on_delete, zevod::reference_action_t::SET_NULL);
    EXPECT_TRUE(parent.nullable);
    EXPECT_EQ(parent.type, "");
    EXPECT_EQ(parent.implied_type, "int") << "the model's resolved type when none is written";
    EXPECT_EQ(parent.original_name, "parent_id");
    EXPECT_EQ(row("name").type, "vc(60)");
    EXPECT_EQ(row("name").implied_type, "") << "kept only when no type is written";
    EXPECT_FALSE(row("name").computed) << "no live tables without a connection";

    open(table_dialog_test::fixture_schema_text(), "orders");
    EXPECT_FALSE(row("customer_id").references_self);
    EXPECT_EQ(row("customer_id").referenced_table, "customers");
    EXPECT_EQ(row("customer_id").referenced_column, "");
}

TEST_F(table_form_test, refusals_leave_the_open_form_untouched) {
    const std::string text = table_dialog_test::fixture_schema_text();
    // The ALTER view holds the user's typing: a tab of a known engine with typed SQL pending.
    auto typed_sql = [](tab_t& t) {
        auto c = std::make_unique<connection_session_t>();
        c->id = "c-typed";
        connection_sessions.push_back(std::move(c));
        t.source = "c-typed";
        schema_tab_state(t.id).pending_typed = true;
    };
    struct case_t {
        std::string_view what;
        std::string_view table;
        std::function<void(tab_t&)> set;
        bool opens;
    } cases[] = {
        {"not seeded", "orders", [](tab_t& t) { t.seeded = false; }, false},
        {"waiting for tables", "orders", [](tab_t& t) { schema_tab_state(t.id).waiting_for_tables_version = 0; },
         false},
        {"query running", "orders", [](tab_t& t) { query_session(t.id).running = true; }, false},
        {"typed SQL, new table", "", typed_sql, false},
        {"typed SQL, existing table", "orders", typed_sql, true},
    };
    for (const case_t& c : cases) {
        open(text, "stock");
        const int64_t next = table_form.next_id;
        c.set(tab);
        EXPECT_EQ(fill_table_form(tab, tab_schema(tab.id), c.table, true, 5, 6), c.opens) << c.what;
        EXPECT_EQ(table_form.original_name, c.opens ? c.table : "stock") << c.what;
        if (!c.opens) {
            EXPECT_EQ(table_form.next_id, next) << c.what;
            EXPECT_FALSE(table_form.placed) << c.what;
        }
        tab.seeded = true;
        schema_tab_state(tab.id).waiting_for_tables_version = -1;
        if (query_session_t* s = find_query_session(tab.id)) s->running = false;
        schema_tab_state(tab.id).pending_typed = false;
        connection_sessions.clear();
        tab.source.clear();
    }
    forget_query(tab.id);
}

TEST_F(table_form_test, folding_one_column_rows) {
    open("t\n  a\n  b\n", "t");
    const int64_t added = add_combined_row(combined_kind_t::UNIQUE);
    pick_combined_column(added, 0);
    fold_single_rows(true);
    EXPECT_EQ(combined_texts(), (std::vector<std::string>{"unique (a)"})) << "an added row stays while editing";

    // A second pick clears `added`; taking it out again leaves a row that folds on the switch.
    pick_combined_column(added, 0);
    EXPECT_EQ(combined_texts(), (std::vector<std::string>{"unique (a, b)"}));
    take_combined_column(added, 1);
    fold_single_rows(true);
    EXPECT_TRUE(table_form.combined.empty());
    EXPECT_EQ(flags(), (std::vector<std::string>{"a:unique", "b:"}));

    // Saving folds an added row too; an INDEX and a PRIMARY row set their flags.
    for (combined_kind_t kind : {combined_kind_t::INDEX, combined_kind_t::PRIMARY}) {
        const int64_t r = add_combined_row(kind);
        pick_combined_column(r, 1);
    }
    fold_single_rows(false);
    EXPECT_TRUE(table_form.combined.empty());
    EXPECT_EQ(flags(), (std::vector<std::string>{"a:unique", "b:pk index"}));

    // A pick whose column row lost its name does not count; one named pick of two folds at save.
    const int64_t r = add_combined_row(combined_kind_t::INDEX);
    pick_combined_column(r, 0);
    pick_combined_column(r, 0);
    table_form.columns[0].name = "  ";
    fold_single_rows(true);
    EXPECT_EQ(table_form.combined.size(), 1u) << "two picks: not while editing";
    fold_single_rows(false);
    EXPECT_TRUE(table_form.combined.empty());
    EXPECT_TRUE(table_form.columns[1].index);
}

TEST_F(table_form_test, shared_row_queries) {
    open("t\n  ID\n  b null\n", "t");
    EXPECT_FALSE(writes_key());
    EXPECT_TRUE(keyed_by_name(row("ID"), false));
    EXPECT_FALSE(keyed_by_name(row("ID"), true)) << "a written key";
    row("ID").name = " key ";
    EXPECT_TRUE(keyed_by_name(row(" key "), false)) << "by its original name";
    row("b").name = " id ";
    EXPECT_FALSE(keyed_by_name(row(" id "), false)) << "nullable";

    row(" key ").primary_key = true;
    EXPECT_TRUE(writes_key());
    row(" key ").name = "  ";
    EXPECT_FALSE(writes_key()) << "a flag on a row without a name";
    const int64_t r = add_combined_row(combined_kind_t::PRIMARY);
    EXPECT_FALSE(writes_key()) << "a PRIMARY row without picks";
    pick_combined_column(r, 0);
    EXPECT_TRUE(writes_key());

    picked_column_t by_name{0, -1, " kept "};
    EXPECT_EQ(combined_column_name(by_name), " kept ");
    EXPECT_EQ(combined_column_name({0, row(" id ").id, {}}), "id");
    EXPECT_EQ(combined_column_name({0, 999, "x"}), "");
}

}  // namespace form_test
