// The table cache: a connection's table lists survive a save and a load with every cached
// field, live lists are never replaced, damaged content loads as far as it goes, an unreadable
// cache is dropped, and the change count and age text.
#include "app/cache.h"

#include <stdlib.h>
#include <time.h>

#include <filesystem>

#include "data_folder.h"

using namespace vornel;
using namespace vornel_test;
using zevod::column_t;
using zevod::table_t;

namespace cache_test {

class cache_test : public data_folder_test {};

table_t sample_table() {
    table_t t;
    t.name = "orders";
    t.row_count = -1;
    t.primary_key_name = "orders_pk";
    column_t id;
    id.name = "id";
    id.type_name = "int";
    id.primary_key = true;
    id.auto_increment = true;
    id.key_place = 1;
    column_t customer;
    customer.name = std::string("cu\nst\0", 7);
    customer.type_name = "varchar(20)";
    customer.nullable = true;
    customer.unique = true;
    customer.references = "customers(id)";
    customer.foreign_key = true;
    customer.extra_definition = "DEFAULT 'x'";
    customer.collation = "utf8mb4_bin";
    customer.foreign_key_name = "fk_c";
    customer.unique_constraint_name = "u_c";
    t.columns = {id, customer};
    t.unique_keys.push_back({"u_pair", {"id", "cu"}, true, false});
    t.indexes.push_back({"ix", {"cu"}, false, false});
    return t;
}

TEST_F(cache_test, round_trip_keeps_live_lists_and_skips_unknown_databases) {
    std::vector<connection_database_t> saved(3);
    saved[0].name = "shop";
    saved[0].tables_read = true;
    saved[0].read_time = 1234;
    saved[0].name_case = {true, false};
    saved[0].bare_schemas = {"public", "app"};
    saved[0].tables = {sample_table()};
    saved[1].name = "empty";
    saved[1].tables_read = true;
    saved[2].name = "gone";
    saved[2].tables_read = true;
    ASSERT_TRUE(save_table_cache({"c-3", saved}).ok);
    EXPECT_TRUE(std::filesystem::exists(at("tables/c-3.cfg")));

    std::vector<connection_database_t> now(3);
    now[0].name = "shop";
    now[1].name = "empty";
    now[2].name = "live";
    now[2].tables_read = true;
    now[2].tables = {table_t{}};
    load_table_cache({"c-3", now});
    const connection_database_t& shop = now[0];
    EXPECT_TRUE(shop.tables_read && shop.stale && shop.from_cache);
    EXPECT_EQ(shop.read_time, 1234);
    EXPECT_TRUE(shop.name_case.tables_exact);
    EXPECT_FALSE(shop.name_case.columns_exact);
    EXPECT_EQ(shop.bare_schemas, (std::vector<std::string>{"public", "app"}));
    ASSERT_EQ(shop.tables.size(), 1u);
    const table_t& t = shop.tables[0];
    const table_t expected = sample_table();
    EXPECT_EQ(t.name, "orders");
    EXPECT_EQ(t.row_count, -1);
    EXPECT_EQ(t.primary_key_name, "orders_pk");
    ASSERT_EQ(t.columns.size(), 2u);
    for (size_t i = 0; i < 2; i++) {
        const column_t &a = t.columns[i], &b = expected.columns[i];
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(a.type_name, b.type_name);
        EXPECT_EQ(a.primary_key, b.primary_key);
        EXPECT_EQ(a.nullable, b.nullable);
        EXPECT_EQ(a.unique, b.unique);
        EXPECT_EQ(a.auto_increment, b.auto_increment);
        EXPECT_EQ(a.key_place, b.key_place);
        EXPECT_EQ(a.references, b.references);
        EXPECT_EQ(a.foreign_key, b.foreign_key) << "a foreign key exactly when a reference was read";
        EXPECT_EQ(a.extra_definition, b.extra_definition);
        EXPECT_EQ(a.collation, b.collation);
        EXPECT_EQ(a.foreign_key_name, b.foreign_key_name);
        EXPECT_EQ(a.unique_constraint_name, b.unique_constraint_name);
    }
    ASSERT_EQ(t.unique_keys.size(), 1u);
    EXPECT_EQ(t.unique_keys[0].name, "u_pair");
    EXPECT_EQ(t.unique_keys[0].columns, (std::vector<std::string>{"id", "cu"}));
    EXPECT_TRUE(t.unique_keys[0].index);
    ASSERT_EQ(t.indexes.size(), 1u);
    EXPECT_EQ(t.indexes[0].columns, (std::vector<std::string>{"cu"}));
    EXPECT_EQ(p_count_changed_tables(shop.tables, {expected}), 0);

    EXPECT_TRUE(now[1].tables_read && now[1].stale) << "a database with no table loads as a read, empty list";
    EXPECT_TRUE(now[1].tables.empty());
    EXPECT_EQ(now[2].tables.size(), 1u) << "a live list is never replaced";
    EXPECT_FALSE(now[2].from_cache);

    forget_table_cache("c-3");
    EXPECT_FALSE(std::filesystem::exists(at("tables/c-3.cfg")));
}

TEST_F(cache_test, damaged_content_loads_as_far_as_it_goes) {
    std::filesystem::create_directories(at("tables"));
    put(at("tables/c-1.cfg"),
        "[table]\nname: 1\nx\n"  // no database yet: skipped
        "[database]\nname: 4\nshop\nread: 12abc\n"
        "[table]\nname: 1\nt\nrows: nope\nwhat: 3\nabc\n"
        "[column]\nname: 1\na\nflags: auto bogus pk\n"
        "[column]\nname: 1\na\n"
        "[index]\nflags: index\ncolumn: 1\na\n"
        "[table]\nname: 1\nt\n"
        "[table]\nname: 1\nu\n[column]\nname: 900\na");
    std::vector<connection_database_t> now(1);
    now[0].name = "shop";
    load_table_cache({"c-1", now});
    const connection_database_t& shop = now[0];
    EXPECT_EQ(shop.read_time, 12);
    ASSERT_EQ(shop.tables.size(), 2u) << "the repeated table t is dropped";
    const table_t& t = shop.tables[0];
    ASSERT_EQ(t.columns.size(), 1u) << "the repeated column a is dropped";
    EXPECT_TRUE(t.columns[0].primary_key && t.columns[0].auto_increment);
    ASSERT_EQ(t.indexes.size(), 1u);
    EXPECT_FALSE(t.indexes[0].index) << "an index section takes no flags";
    EXPECT_EQ(shop.tables[1].name, "u");
}

TEST_F(cache_test, unreadable_cache_is_dropped_and_logged) {
    static std::vector<std::string> lines;
    lines.clear();
    std::filesystem::create_directories(at("tables"));
    put(at("tables/c-2.cfg"), "[database]\nname: 4\nshop\n");
    truncate(at("tables/c-2.cfg").c_str(), TABLE_CACHE_READ_LIMIT + 1);
    std::vector<connection_database_t> now(1);
    now[0].name = "shop";
    load_table_cache({"c-2", now}, [](std::string_view l) { lines.emplace_back(l); });
    EXPECT_FALSE(now[0].tables_read);
    EXPECT_FALSE(std::filesystem::exists(at("tables/c-2.cfg")));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("Dropped the table cache: ", 0), 0u) << lines[0];
    load_table_cache({"c-9", now});  // missing: nothing
    EXPECT_FALSE(now[0].tables_read);
}

TEST_F(cache_test, changed_tables_are_counted_once) {
    std::vector<table_t> cached = {sample_table()};
    table_t other;
    other.name = "items";
    cached.push_back(other);
    EXPECT_EQ(p_count_changed_tables(cached, cached), 0);
    std::vector<table_t> renamed = cached;
    renamed[1].name = "things";
    EXPECT_EQ(p_count_changed_tables(cached, renamed), 2);
    std::vector<table_t> retyped = cached;
    retyped[0].columns[1].type_name = "text";
    retyped[0].indexes[0].columns = {"id"};
    EXPECT_EQ(p_count_changed_tables(cached, retyped), 1);
}

TEST_F(cache_test, age_text) {
    env.set("TZ", "UTC");
    tzset();
    auto saved = [](int64_t unix_time) { return unix_time - SAVED_TIME_EPOCH_UNIX; };
    int64_t morning = saved(1767258300);  // 2026-01-01 09:05 UTC
    EXPECT_EQ(format_cache_age(morning, morning + 3600), "09:05");
    int64_t march = saved(1741341600);  // 2025-03-07 10:00 UTC
    EXPECT_EQ(format_cache_age(march, morning), "Mar 7");
    tzset();
}

// The load finds a database by the name the file gives, so an empty name has to be written too
// (it was left out once, and such a database's list was lost on the next start).
TEST_F(cache_test, database_with_an_empty_name_round_trips) {
    std::vector<connection_database_t> saved(1);
    saved[0].tables_read = true;
    saved[0].tables = {sample_table()};
    ASSERT_TRUE(save_table_cache({"c-4", saved}).ok);
    std::vector<connection_database_t> now(1);
    load_table_cache({"c-4", now});
    EXPECT_TRUE(now[0].tables_read && now[0].from_cache);
    ASSERT_EQ(now[0].tables.size(), 1u);
    EXPECT_EQ(now[0].tables[0].name, "orders");
}

}  // namespace
