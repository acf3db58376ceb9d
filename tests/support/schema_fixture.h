// The schema-tab fixture: one database of 16 tables of our own with rows, written for MariaDB,
// PostgreSQL and SQLite. It holds what schema work must get right: composite primary keys and a
// composite foreign key, two tables that point at each other, a table that points at itself,
// every ON DELETE action, unique keys over one and several columns, and indexes. The customers'
// names repeat, so a UNIQUE over them fails on the server.
//
// Used by the schema tab's server tests and the diagram's; run it in an empty database with the
// server's own client.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace test {

enum class schema_fixture_engine_t { MARIADB, POSTGRES, SQLITE };

// In byte order of their names.
inline constexpr std::array<std::string_view, 16> SCHEMA_FIXTURE_TABLES = {
    "addresses", "categories", "customers",         "departments", "employees", "order_lines",
    "orders",    "payments",   "product_suppliers", "products",    "reviews",   "shipment_lines",
    "shipments", "stock",      "suppliers",         "warehouses",
};

// The DDL and the rows, as one script for the engine's own client.
inline std::string schema_fixture_sql(schema_fixture_engine_t engine) {
    const bool sqlite = engine == schema_fixture_engine_t::SQLITE;
    const std::string id = engine == schema_fixture_engine_t::MARIADB    ? "id int AUTO_INCREMENT PRIMARY KEY"
                           : engine == schema_fixture_engine_t::POSTGRES ? "id serial PRIMARY KEY"
                                                                         : "id INTEGER PRIMARY KEY";
    std::string s;
    s += "CREATE TABLE customers (" + id +
         ", email varchar(120) NOT NULL UNIQUE, name varchar(80) NOT NULL, joined date);\n";
    s += "CREATE TABLE addresses (" + id +
         ", customer_id int NOT NULL REFERENCES customers (id) ON DELETE CASCADE, city varchar(60) NOT NULL, "
         "zip varchar(12));\n";
    s += "CREATE TABLE categories (" + id +
         ", parent_id int REFERENCES categories (id) ON DELETE SET NULL, name varchar(60) NOT NULL UNIQUE);\n";
    s += "CREATE TABLE products (" + id +
         ", category_id int NOT NULL REFERENCES categories (id) ON DELETE RESTRICT, sku varchar(32) NOT NULL "
         "UNIQUE, name varchar(120) NOT NULL, price decimal(10,2) NOT NULL);\n";
    s += "CREATE INDEX products_name ON products (name);\n";
    s += "CREATE TABLE warehouses (" + id + ", code char(4) NOT NULL UNIQUE, city varchar(60) NOT NULL);\n";
    s += "CREATE TABLE stock (warehouse_id int NOT NULL REFERENCES warehouses (id) ON DELETE CASCADE, "
         "product_id int NOT NULL REFERENCES products (id) ON DELETE CASCADE, quantity int NOT NULL, "
         "PRIMARY KEY (warehouse_id, product_id));\n";
    s += "CREATE TABLE orders (" + id +
         ", customer_id int NOT NULL REFERENCES customers (id) ON DELETE NO ACTION, placed date NOT NULL, "
         "status varchar(16) NOT NULL);\n";
    s += "CREATE INDEX orders_customer_placed ON orders (customer_id, placed);\n";
    s += "CREATE TABLE order_lines (order_id int NOT NULL REFERENCES orders (id) ON DELETE CASCADE, line_no int "
         "NOT NULL, product_id int NOT NULL REFERENCES products (id), quantity int NOT NULL, PRIMARY KEY (order_id, "
         "line_no));\n";
    s += "CREATE TABLE payments (" + id +
         ", order_id int NOT NULL REFERENCES orders (id) ON DELETE CASCADE, amount decimal(10,2) NOT NULL, "
         "paid date);\n";
    s += "CREATE TABLE shipments (" + id +
         ", order_id int NOT NULL REFERENCES orders (id) ON DELETE CASCADE, warehouse_id int REFERENCES "
         "warehouses (id) ON DELETE SET NULL, shipped date);\n";
    s += "CREATE TABLE shipment_lines (shipment_id int NOT NULL REFERENCES shipments (id) ON DELETE CASCADE, "
         "order_id int NOT NULL, line_no int NOT NULL, PRIMARY KEY (shipment_id, order_id, line_no), FOREIGN KEY "
         "(order_id, line_no) REFERENCES order_lines (order_id, line_no) ON DELETE CASCADE);\n";
    // Departments and employees point at each other; SQLite takes the forward reference as written.
    s += "CREATE TABLE departments (" + id + ", name varchar(60) NOT NULL UNIQUE, head_id int" +
         (sqlite ? " REFERENCES employees (id) ON DELETE SET NULL" : "") + ");\n";
    s += "CREATE TABLE employees (" + id +
         ", department_id int NOT NULL REFERENCES departments (id) ON DELETE RESTRICT, manager_id int REFERENCES "
         "employees (id) ON DELETE SET NULL, name varchar(80) NOT NULL);\n";
    if (!sqlite)
        s += "ALTER TABLE departments ADD CONSTRAINT departments_head FOREIGN KEY (head_id) REFERENCES employees "
             "(id) ON DELETE SET NULL;\n";
    s += "CREATE TABLE suppliers (" + id +
         ", name varchar(80) NOT NULL, country char(2) NOT NULL, UNIQUE (name, country));\n";
    s += "CREATE TABLE product_suppliers (product_id int NOT NULL REFERENCES products (id) ON DELETE CASCADE, "
         "supplier_id int NOT NULL REFERENCES suppliers (id) ON DELETE CASCADE, cost decimal(10,2), PRIMARY KEY "
         "(product_id, supplier_id));\n";
    s += "CREATE TABLE reviews (" + id +
         ", product_id int NOT NULL REFERENCES products (id) ON DELETE CASCADE, customer_id int REFERENCES "
         "customers (id) ON DELETE SET NULL, rating smallint NOT NULL, body text);\n";
    s += "CREATE INDEX reviews_product_rating ON reviews (product_id, rating);\n";

    // Rows, in an order every foreign key accepts.
    s += "INSERT INTO customers (id, email, name, joined) VALUES (1, 'ann@example.org', 'Ann', '2024-01-05'), "
         "(2, 'bob@example.org', 'Bob', '2024-02-11'), (3, 'ann.k@example.org', 'Ann', NULL);\n";
    s += "INSERT INTO addresses (id, customer_id, city, zip) VALUES (1, 1, 'Leeds', 'LS1'), (2, 2, 'York', NULL);\n";
    s += "INSERT INTO categories (id, parent_id, name) VALUES (1, NULL, 'Tools'), (2, 1, 'Saws');\n";
    s += "INSERT INTO products (id, category_id, sku, name, price) VALUES (1, 2, 'SAW-1', 'Hand saw', 12.50), "
         "(2, 1, 'HAM-1', 'Hammer', 9.99);\n";
    s += "INSERT INTO warehouses (id, code, city) VALUES (1, 'LDS1', 'Leeds');\n";
    s += "INSERT INTO stock (warehouse_id, product_id, quantity) VALUES (1, 1, 40), (1, 2, 15);\n";
    s += "INSERT INTO orders (id, customer_id, placed, status) VALUES (1, 1, '2024-03-01', 'shipped');\n";
    s += "INSERT INTO order_lines (order_id, line_no, product_id, quantity) VALUES (1, 1, 1, 2), (1, 2, 2, 1);\n";
    s += "INSERT INTO payments (id, order_id, amount, paid) VALUES (1, 1, 34.99, '2024-03-01');\n";
    s += "INSERT INTO shipments (id, order_id, warehouse_id, shipped) VALUES (1, 1, 1, '2024-03-02');\n";
    s += "INSERT INTO shipment_lines (shipment_id, order_id, line_no) VALUES (1, 1, 1), (1, 1, 2);\n";
    s += "INSERT INTO departments (id, name, head_id) VALUES (1, 'Sales', NULL);\n";
    s += "INSERT INTO employees (id, department_id, manager_id, name) VALUES (1, 1, NULL, 'Cleo'), (2, 1, 1, 'Dev');\n";
    s += "UPDATE departments SET head_id = 1 WHERE id = 1;\n";
    s += "INSERT INTO suppliers (id, name, country) VALUES (1, 'Acme', 'GB'), (2, 'Acme', 'DE');\n";
    s += "INSERT INTO product_suppliers (product_id, supplier_id, cost) VALUES (1, 1, 7.00), (2, 2, NULL);\n";
    s += "INSERT INTO reviews (id, product_id, customer_id, rating, body) VALUES (1, 1, 2, 5, 'Sharp.');\n";
    if (engine == schema_fixture_engine_t::POSTGRES) {
        // Explicit ids leave the sequences behind; later inserts take fresh ones.
        for (std::string_view table : {"customers", "addresses", "categories", "products", "warehouses", "orders",
                                       "payments", "shipments", "departments", "employees", "suppliers", "reviews"})
            s += "SELECT setval(pg_get_serial_sequence('" + std::string(table) + "', 'id'), 10);\n";
    }
    return s;
}

}  // namespace test
