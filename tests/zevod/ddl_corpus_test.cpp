// Real DDL per engine, as the servers' dump tools and script generators write it
// (tests/fixtures/ddl): every file reads without an error, and the tables, columns, keys and
// foreign keys it leaves are the ones the script makes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ddl_parse_support.h"

using namespace zevod;
using namespace ddl_test;
using enum engine_t;

namespace ddl_corpus_test {

// The fixture file, found from the working folder upwards (tests run inside the build tree).
std::string fixture(const char* name) {
    std::filesystem::path folder = std::filesystem::current_path();
    for (int up = 0; up < 8; up++, folder = folder.parent_path()) {
        std::ifstream in(folder / "tests/fixtures/ddl" / name, std::ios::binary);
        if (!in) continue;
        std::stringstream out;
        out << in.rdbuf();
        return out.str();
    }
    ADD_FAILURE() << "missing fixture " << name;
    return {};
}

std::vector<std::string> errors(const parsed_tables_t& parsed) {
    std::vector<std::string> out;
    for (const schema_problem_t& p : parsed.problems)
        if (!p.is_warning) out.push_back(std::to_string(p.line) + " " + p.message);
    return out;
}

std::vector<std::string> key_names(const std::vector<unique_key_t>& keys) {
    std::vector<std::string> out;
    for (const unique_key_t& k : keys) out.push_back(k.name);
    return out;
}

using lines_t = std::vector<std::string>;

TEST(ddl_corpus, mariadb_dump) {
    parsed_tables_t parsed = parse_sql_tables(fixture("mariadb.sql"), MARIADB, {});
    EXPECT_EQ(errors(parsed), lines_t{});
    EXPECT_EQ(table_names(parsed.tables), (lines_t{"customers", "orders", "order_items"}));
    const table_t& customers = *find_table(parsed.tables, "customers");
    EXPECT_EQ(column_lines(customers),
              (lines_t{"id int(11) pk1 ai", "email varchar(255) unique", "phone varchar(20) null",
                       "name varchar(100) null", "created_at timestamp", "active tinyint(1)"}));
    EXPECT_EQ(customers.columns[5].text_type, "bool");
    EXPECT_EQ(key_names(customers.indexes), (lines_t{"name", "phone"}));
    const table_t& orders = *find_table(parsed.tables, "orders");
    EXPECT_EQ(orders.columns[1].references, "customers.id");
    EXPECT_EQ(orders.columns[1].on_delete, reference_action_t::CASCADE);
    // The server's own index for orders_ibfk_1 belongs to the foreign key.
    EXPECT_EQ(orders.columns[1].foreign_key_index, "customer_id");
    EXPECT_EQ(key_names(orders.indexes), (lines_t{"status_total"}));
    const table_t& items = *find_table(parsed.tables, "order_items");
    EXPECT_EQ(column_lines(items), (lines_t{"order_id bigint(20) unsigned pk1 -> orders.id", "line smallint(6) pk2",
                                            "sku char(12)", "quantity int(11)"}));
    EXPECT_EQ(key_names(items.unique_keys), (lines_t{"order_sku"}));
}

TEST(ddl_corpus, postgres_dump) {
    std::vector<std::string> search = {"public"};
    parsed_tables_t parsed = parse_sql_tables(fixture("postgres.sql"), POSTGRES, {true, true}, search);
    EXPECT_EQ(errors(parsed), lines_t{});
    EXPECT_EQ(table_names(parsed.tables), (lines_t{"customers", "sales.orders"}));
    const table_t& customers = *find_table(parsed.tables, "customers");
    EXPECT_EQ(column_lines(customers),
              (lines_t{"id integer pk1", "email character varying(255) unique", "name text null",
                       "updated_at timestamp with time zone", "score numeric(6,2) null"}));
    EXPECT_EQ(customers.primary_key_name, "customers_pkey");
    EXPECT_EQ(customers.columns[1].unique_constraint_name, "customers_email_key");
    EXPECT_EQ(customers.columns[3].text_type, "timestamptz");
    EXPECT_TRUE(customers.indexes.empty());  // an expression index is no index the model holds
    const table_t& orders = *find_table(parsed.tables, "sales.orders");
    EXPECT_EQ(column_lines(orders),
              (lines_t{"id bigint pk1 ai", "customer_id integer -> customers.id",
                       "placed timestamp(3) without time zone null", "tags text[] null", "amount numeric(10,2) null"}));
    EXPECT_EQ(orders.columns[1].on_delete, reference_action_t::RESTRICT);
    EXPECT_EQ(orders.columns[1].foreign_key_name, "orders_customer_id_fkey");
    EXPECT_EQ(orders.columns[2].text_type, "datetime(3)");  // timestamp(3): the precision is kept
    EXPECT_EQ(key_names(orders.indexes), (lines_t{"orders_customer_idx"}));
}

TEST(ddl_corpus, mssql_script) {
    parsed_tables_t parsed = parse_sql_tables(fixture("mssql.sql"), MSSQL, {});
    EXPECT_EQ(errors(parsed), lines_t{});
    EXPECT_EQ(table_names(parsed.tables), (lines_t{"Customers", "Orders"}));
    const table_t& customers = *find_table(parsed.tables, "Customers");
    EXPECT_EQ(column_lines(customers), (lines_t{"CustomerID int pk1 ai", "Email nvarchar(255) unique",
                                                "Name nvarchar(max) null", "Created datetime2(7)", "Active bit"}));
    EXPECT_EQ(customers.columns[2].text_type, "text");
    EXPECT_EQ(customers.columns[4].text_type, "bool");
    EXPECT_EQ(customers.columns[1].unique_constraint_name, "UQ_Customers_Email");
    const table_t& orders = *find_table(parsed.tables, "Orders");
    EXPECT_EQ(column_lines(orders),
              (lines_t{"OrderID int pk1 ai", "CustomerID int -> Customers.CustomerID", "Amount decimal(10,2)",
                       "Placed datetimeoffset(7) null", "RowVer timestamp"}));
    EXPECT_EQ(orders.columns[4].text_type, "rowversion");
    EXPECT_EQ(orders.primary_key_name, "PK_Orders");
    EXPECT_EQ(key_names(orders.indexes), (lines_t{"IX_Orders_Customer"}));
}

TEST(ddl_corpus, sqlite_schema) {
    parsed_tables_t parsed = parse_sql_tables(fixture("sqlite.sql"), SQLITE, {});
    EXPECT_EQ(errors(parsed), lines_t{});
    EXPECT_EQ(table_names(parsed.tables), (lines_t{"customers", "sqlite_sequence", "orders", "\"order items\""}));
    const table_t& customers = *find_table(parsed.tables, "customers");
    EXPECT_EQ(column_lines(customers),
              (lines_t{"id INTEGER pk1 ai", "email TEXT unique", "name TEXT null", "created  null"}));
    EXPECT_EQ(customers.columns[2].collation, "NOCASE");
    const table_t& orders = *find_table(parsed.tables, "orders");
    EXPECT_EQ(orders.columns[1].references, "customers.id");
    EXPECT_EQ(orders.columns[3].generated, "AS (total * 2) VIRTUAL");
    EXPECT_EQ(key_names(orders.indexes), (lines_t{"orders_customer"}));
    const table_t& items = *find_table(parsed.tables, "\"order items\"");
    EXPECT_EQ(items.columns[0].references, "orders.id");
    EXPECT_EQ(key_names(items.unique_keys), (lines_t{"items_sku"}));
}

}  // namespace ddl_corpus_test
