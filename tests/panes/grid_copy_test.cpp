// The grid's copies without a display: each format's exact bytes over awkward cells, rows in
// the grid's visible order only, the confirmation texts, INSERT statements traced to their one
// table or to "my_table", nothing copied when the tab's connection is gone; and the export's file
// name, which loses only an exact ".sql".
#include "panes/shared/grid_copy.h"

#include <gtest/gtest.h>

#include <optional>

#include "app/problems.h"
#include "app/queries.h"
#include "app/sources.h"
#include "panes/shared/result_export.h"

using namespace vornel;

namespace grid_copy_test {

using cell_t = std::optional<std::string>;  // nullopt: NULL

struct GridCopy : testing::Test {
    query_session_t session;
    query_result_t result;
    void SetUp() override {
        connection_sessions.clear();
        add_connection("Shop", zevod::engine_t::MARIADB, "db", 3306, "u", "", false, false, false, "c-1");
        session.connection_id = "c-1";
        // name (TEXT), note (TEXT), n (NUMBER); rows shown sorted and filtered: 2, then 0.
        columns({{"name", zevod::value_kind_t::TEXT},
                 {"note", zevod::value_kind_t::TEXT},
                 {"n", zevod::value_kind_t::NUMBER}});
        row({"O'Brien", "C:\\tmp", "1"});
        row({"hidden", "filtered out", "2"});
        row({std::nullopt, "a,b \"q\"\tTAB", "-3.5"});
        result.visible_rows = {2, 0};
        result.sql = "SELECT full_name AS name, note, n FROM people p";
        result.set = 0;
        result.sets = 1;
        // The server names each column's table and column (shown under a label for the first).
        for (zevod::result_column_t& column : result.result.columns) {
            column.source_table = "people";
            column.source_table_alias = "p";
            column.source_column = column.name;
        }
        result.result.columns[0].source_column = "full_name";
    }
    void TearDown() override { connection_sessions.clear(); }
    void columns(const std::vector<std::pair<std::string, zevod::value_kind_t>>& list) {
        for (const auto& [name, kind] : list) {
            zevod::result_column_t column;
            column.name = name;
            column.value_kind = kind;
            result.result.columns.push_back(column);
        }
    }
    void row(const std::vector<cell_t>& cells) {
        zevod::append_result_row(result.result);
        for (const cell_t& cell : cells) {
            if (cell)
                zevod::append_result_cell(result.result, *cell);
            else
                zevod::append_null_cell(result.result);
        }
        result.result.row_count++;
    }
    std::string text(cell_range_t range, copy_format_t format) {
        grid_copy_text_t copy = grid_copy_text(session, result, range, format);
        EXPECT_TRUE(copy.ok);
        return copy.text;
    }
};

TEST_F(GridCopy, FormatsByteForByte) {
    const cell_range_t all{0, 1, 0, 2};
    struct row_t {
        cell_range_t range;
        copy_format_t format;
        std::string bytes;
    } rows[] = {
        // One cell: the value alone, no line end; NULL is empty.
        {{1, 1, 0, 0}, copy_format_t::VALUES, "O'Brien"},
        {{0, 0, 0, 0}, copy_format_t::VALUES, ""},
        {{1, 1, 0, 1}, copy_format_t::VALUES, "O'Brien\tC:\\tmp\n"},
        // Visible order; a TAB inside a value stays.
        {all, copy_format_t::VALUES, "\ta,b \"q\"\tTAB\t-3.5\nO'Brien\tC:\\tmp\t1\n"},
        {{1, 1, 0, 0}, copy_format_t::WITH_HEADERS, "name\nO'Brien\n"},
        {all, copy_format_t::WITH_HEADERS, "name\tnote\tn\n\ta,b \"q\"\tTAB\t-3.5\nO'Brien\tC:\\tmp\t1\n"},
        {all, copy_format_t::CSV, "name,note,n\n,\"a,b \"\"q\"\"\tTAB\",-3.5\nO'Brien,C:\\tmp,1\n"},
    };
    for (const row_t& r : rows) {
        SCOPED_TRACE(r.bytes);
        EXPECT_EQ(text(r.range, r.format), r.bytes);
    }
}

TEST_F(GridCopy, InsertStatementsTracedToTheirTable) {
    // The table's name, not its alias; each column's source name, not its label; literals the
    // server reads back to the same bytes (a backslash goes as hex, whatever the SQL mode).
    EXPECT_EQ(text({0, 1, 0, 2}, copy_format_t::INSERT),
              "INSERT INTO `people` (`full_name`, `note`, `n`) VALUES (NULL, 'a,b \"q\"\tTAB', -3.5);\n"
              "INSERT INTO `people` (`full_name`, `note`, `n`) VALUES ('O''Brien', _utf8mb4 X'433a5c746d70', 1);\n");
    // Columns from two tables, or from none: the placeholder, unquoted, and the result's names.
    result.result.columns[1].source_table = "notes";
    EXPECT_EQ(text({1, 1, 0, 2}, copy_format_t::INSERT),
              "INSERT INTO my_table (`name`, `note`, `n`) VALUES ('O''Brien', _utf8mb4 X'433a5c746d70', 1);\n");
    for (zevod::result_column_t& column : result.result.columns) column.source_table.clear();
    EXPECT_EQ(text({1, 1, 2, 2}, copy_format_t::INSERT), "INSERT INTO my_table (`n`) VALUES (1);\n");
    // A text the server sent in bytes the session can't carry back: refused, the values still copy.
    result.result.cells.set_form(1, zevod::cell_form_t::HEX_TEXT);  // shown row 2, note
    const grid_copy_text_t refused = grid_copy_text(session, result, {1, 1, 0, 2}, copy_format_t::INSERT);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.refusal, "Row 2: note holds text that isn't UTF-8, which this session can't send back as it is.");
    EXPECT_TRUE(grid_copy_text(session, result, {1, 1, 0, 2}, copy_format_t::VALUES).ok);
    result.result.cells.set_form(1, zevod::cell_form_t::TEXT);
    // The tab's connection is gone: nothing to copy.
    session.connection_id = "c-gone";
    EXPECT_FALSE(grid_copy_text(session, result, {0, 0, 0, 0}, copy_format_t::INSERT).ok);
}

TEST_F(GridCopy, ConfirmationsAndTheClipboard) {
    struct row_t {
        cell_range_t range;
        copy_format_t format;
        std::string text;
    } rows[] = {
        {{3, 3, 1, 1}, copy_format_t::VALUES, "Copied value"},
        {{3, 3, 0, 1}, copy_format_t::VALUES, "Copied 1 row"},
        {{3, 3, 1, 1}, copy_format_t::WITH_HEADERS, "Copied 1 row"},
        {{3, 3, 1, 1}, copy_format_t::CSV, "Copied 1 row"},
        {{3, 3, 1, 1}, copy_format_t::INSERT, "Copied 1 row"},
        {{0, 4, 0, 0}, copy_format_t::VALUES, "Copied 5 rows"},
    };
    for (const row_t& r : rows) EXPECT_EQ(copy_confirmation(r.range, r.format), r.text);

    take_notifications();
    session.connection_id = "c-gone";
    copy_grid(session, result, {0, 0, 0, 0}, copy_format_t::INSERT);
    EXPECT_TRUE(take_notifications().empty());
}

TEST(ResultExport, BaseNameLosesOnlyAnExactSqlSuffix) {
    struct row_t {
        const char* name;
        const char* base;
    } rows[] = {
        {"orders.sql", "orders"},     {"report.SQL", "report.SQL"},
        {"a.sql.sql", "a.sql"},       {".sql", ""},
        {"Untitled-3", "Untitled-3"}, {"sql", "sql"},
    };
    for (const row_t& r : rows) EXPECT_EQ(export_base_name(r.name), r.base) << r.name;
}

}  // namespace grid_copy_test
