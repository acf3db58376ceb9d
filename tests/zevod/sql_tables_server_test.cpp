// MariaDB judges the INSERT head/row split: single-row INSERTs with byte-identical heads joined
// into multi-row INSERTs must leave a table exactly as running them one by one does.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/servers.h"
#include "zevod/sql_tables.h"

using namespace zevod;
using enum engine_t;

namespace sql_tables_server_test {

// Consecutive statements with equal heads become one INSERT of their rows; others stay as written.
std::vector<std::string> joined_inserts(const std::vector<std::string>& statements, const sql_rules_t& rules) {
    std::vector<std::string> out;
    std::string head;  // the head of out.back() when it can take more rows
    for (const std::string& s : statements) {
        const inserted_row_t split = inserted_row_query(s, rules);
        if (split.ok && !head.empty() && split.head == head) {
            out.back() += ", " + std::string(split.row);
            continue;
        }
        head = split.ok ? std::string(split.head) : "";
        out.push_back(split.ok ? std::string(split.head) + std::string(split.row) : s);
    }
    return out;
}

std::string script(const std::vector<std::string>& statements) {
    std::string out;
    for (const auto& s : statements) out += s + ";\n";
    return out;
}

TEST(InsertedRowQuery, JoinedInsertsLeaveMariadbTablesAsOneByOne) {
    const auto login = test::mariadb_login();
    const std::string tag = std::to_string(getpid());
    const std::string table = "rows_" + tag;
    const sql_rules_t& rules = ENGINES[MARIADB].rules;
    auto statements_for = [&](const std::string& t) {
        const std::string head = "INSERT INTO " + t + " (n, s, d, b) VALUES ";
        return std::vector<std::string>{
            head + "(1, 'plain', DATE '2024-01-02', X'00FF')",
            head + "(-2, 'it''s \\\\ \\' ; -- not a comment', NULL, NULL)",
            head + "(+3.5e0, _utf8mb4 'ünï', '2024-02-29', 0x41)",
            "INSERT INTO " + t + " (n) VALUES (4)",
            "INSERT INTO " + t + " (n) VALUES (5)",
            "UPDATE " + t + " SET s = 'changed' WHERE n = 4",
            head + "(6, DEFAULT, DEFAULT, DEFAULT)",
            head + "(7, /* a ) comment */ 'x', NULL, TRUE)",
            "INSERT INTO " + t + " (n, s, d, b)  VALUES (8, 'two blanks', NULL, NULL)",
            head + "(9, \"double\", NULL, FALSE)",
        };
    };
    const std::string create =
        " (id INT AUTO_INCREMENT PRIMARY KEY, n DOUBLE, s VARCHAR(40) DEFAULT 'dflt', d DATE "
        "DEFAULT '2000-01-01', b VARBINARY(4))";
    ASSERT_TRUE(test::mariadb(
                    login, "CREATE TABLE " + table + "_a" + create + ";\nCREATE TABLE " + table + "_b" + create + ";\n")
                    .ok);

    const auto one_by_one = statements_for(table + "_a");
    const auto joined = joined_inserts(statements_for(table + "_b"), rules);
    EXPECT_EQ(joined.size(), 6u);  // three rows, two rows, the UPDATE, two rows, the odd head, the last row
    auto a = test::mariadb(login, script(one_by_one));
    ASSERT_TRUE(a.ok) << a.error;
    auto b = test::mariadb(login, script(joined));
    ASSERT_TRUE(b.ok) << b.error;

    auto contents = [&](const std::string& t) {
        return test::mariadb(login, "SELECT id, n, HEX(s), d, HEX(b) FROM " + t + " ORDER BY id;\n");
    };
    const auto rows_a = contents(table + "_a"), rows_b = contents(table + "_b");
    ASSERT_TRUE(rows_a.ok && rows_b.ok) << rows_a.error << rows_b.error;
    EXPECT_EQ(rows_a.rows.size(), 9u);
    EXPECT_EQ(rows_a.rows, rows_b.rows);
    test::mariadb(login, "DROP TABLE " + table + "_a, " + table + "_b;\n");
}

}  // namespace sql_tables_server_test
