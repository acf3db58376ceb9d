// The window's picker without a display: which items match a filter, the 200-row limit, and
// the table picker's locations and items in connection, database and table order.
#include "panes/shared/picker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/sources.h"
#include "panes/catalog_fixture.h"
#include "panes/sources/table_picker.h"

using namespace vornel;

namespace picker_test {

TEST(Picker, RowsMatchTheTextOrTheDetailIgnoringAsciiCase) {
    const std::vector<picker_item_t> items = {
        {"orders", "Local · shop"},     // 0
        {"users", "Local · shop"},      // 1
        {"ORDER_LINES", "Prod · crm"},  // 2
        {"stock", "Prod · warehouse"},  // 3
        {"été", "Local · Éte"},         // 4
    };
    struct row_t {
        const char* filter;
        std::vector<int64_t> rows;
    } rows[] = {
        {"", {0, 1, 2, 3, 4}},
        {"ORDERS", {0}},    // case of ASCII letters only
        {"order", {0, 2}},  // in item order, no ranking
        {"shop", {0, 1}},   // through the detail
        {"prod", {2, 3}},   //
        {"ÉTÉ", {}},        // other bytes compare as they are
        {"été", {4}},       //
        {"ord ", {}},       // the filter is used as typed
        {"nothing", {}},    //
        {" · ", {0, 1, 2, 3, 4}},
    };
    for (const row_t& r : rows) {
        SCOPED_TRACE(r.filter);
        EXPECT_EQ(picker_rows(items, r.filter), r.rows);
    }
}

TEST(Picker, AtMost200Rows) {
    std::vector<picker_item_t> items(5000, picker_item_t{"t", "c · d"});
    items[4999].text = "last";
    std::vector<int64_t> rows = picker_rows(items, "");
    ASSERT_EQ(rows.size(), 200u);
    EXPECT_EQ(rows.front(), 0);
    EXPECT_EQ(rows.back(), 199);
    EXPECT_EQ(picker_rows(items, "LAST"), std::vector<int64_t>{4999});
}

TEST(Picker, TableLocationsInTreeOrderOfReadListsOnly) {
    connection_sessions.clear();
    using pane_test::database;
    connection_session_t& a =
        add_connection("Local", zevod::engine_t::MARIADB, "h", 1, "u", "", false, false, false, "c-1");
    a.catalog = {database("shop", {"orders", "users"}, true), database("later", {"t"}, false)};
    connection_session_t& b =
        add_connection("Prod", zevod::engine_t::SQLITE, "", 0, "", "", false, false, false, "c-2");
    b.catalog = {database("main", {"shop_stock"}, true)};
    std::vector<picker_item_t> items = table_picker_items();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].text, "orders");
    EXPECT_EQ(items[0].detail, "Local · shop");
    EXPECT_EQ(items[1].text, "users");
    EXPECT_EQ(items[2].text, "shop_stock");
    EXPECT_EQ(items[2].detail, "Prod · main");
    // "shop" matches the database of the first two and the name of the third.
    EXPECT_EQ(picker_rows(items, "shop"), (std::vector<int64_t>{0, 1, 2}));
    // The kept items follow a new list, a renamed connection and a removed one.
    EXPECT_EQ(kept_table_picker_items().size(), 3u);
    std::vector<zevod::table_t> fresh(1);
    fresh[0].name = "stock";
    replace_tables(b.catalog[0], fresh, {}, {}, {});
    EXPECT_EQ(kept_table_picker_items()[2].text, "stock");
    a.name = "Local 2";
    EXPECT_EQ(kept_table_picker_items()[0].detail, "Local 2 · shop");
    connection_sessions.erase(connection_sessions.begin());
    ASSERT_EQ(kept_table_picker_items().size(), 1u);
    EXPECT_EQ(kept_table_picker_items()[0].detail, "Prod · main");
    connection_sessions.clear();
    EXPECT_TRUE(kept_table_picker_items().empty());
}

}  // namespace
