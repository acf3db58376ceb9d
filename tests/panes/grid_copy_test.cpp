// The grid's copies without a display: each format's exact bytes over awkward cells, rows in
// the grid's visible order only, the confirmation texts, INSERT statements traced to their one
// table or to "my_table", nothing copied when the tab's connection is gone, the columns the server
// computes left out by what the catalog says of the table (or refused where it can't say), each
// engine's leave for identities; and the export's file name, which loses only an exact ".sql".
#include "panes/shared/grid_copy.h"

#include <gtest/gtest.h>

#include <functional>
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
        connection_session_t& c =
            add_connection("Shop", zevod::engine_t::MARIADB, "db", 3306, "u", "", false, false, false, "c-1");
        session.connection_id = "c-1";
        // The catalog as read from the server: people, whose `twice` the server computes.
        connection_database_t& shop = c.catalog.emplace_back();
        shop.name = "shop";
        shop.tables_read = true;
        zevod::table_t& people = shop.tables.emplace_back();
        people.name = "people";
        for (const char* name : {"full_name", "note", "n", "twice"}) people.columns.emplace_back().name = name;
        people.columns.back().generated = "AS (`n` * 2) STORED";
        // name (TEXT), note (TEXT), n (NUMBER); rows shown sorted and filtered: 2, then 0.
        columns({{"name", zevod::value_kind_t::TEXT},
                 {"note", zevod::value_kind_t::TEXT},
                 {"n", zevod::value_kind_t::NUMBER}});
        row({"O'Brien", "C:\\tmp", "1"});
        row({"hidden", "filtered out", "2"});
        row({std::nullopt, "a,b \"q\"\tTAB", "-3.5"});
        result.visible_rows = {2, 0};
        result.sql = "SELECT full_name AS name, note, n FROM people p";
        result.database = "shop";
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

TEST_F(GridCopy, InsertLeavesOutWhatTheServerComputes) {
    // The catalog says `twice` is computed: a range over it writes the other columns only.
    query_result_t shown;
    shown.sql = "SELECT full_name AS name, note, n, twice FROM people p";
    shown.database = "shop";
    shown.set = 0;
    shown.sets = 1;
    shown.result.columns = result.result.columns;
    shown.result.columns.push_back(result.result.columns[2]);
    shown.result.columns[3].name = shown.result.columns[3].source_column = "twice";
    zevod::append_result_row(shown.result);
    for (const char* cell : {"Ann", "x", "4", "8"}) zevod::append_result_cell(shown.result, cell);
    shown.result.row_count = 1;
    shown.visible_rows = {0};
    grid_copy_text_t copy = grid_copy_text(session, shown, {0, 0, 0, 3}, copy_format_t::INSERT);
    EXPECT_TRUE(copy.ok) << copy.refusal;
    EXPECT_EQ(copy.text, "INSERT INTO `people` (`full_name`, `note`, `n`) VALUES ('Ann', 'x', 4);\n");
    copy = grid_copy_text(session, shown, {0, 0, 3, 3}, copy_format_t::INSERT);
    EXPECT_FALSE(copy.ok);
    EXPECT_EQ(copy.refusal, "The server computes every column here (twice): there is nothing to insert.");

    // Where the catalog can't tell which columns are computed, nothing is copied.
    connection_database_t& shop = find_connection("c-1")->catalog[0];
    struct case_t {
        std::function<void(connection_database_t&)> change;
        std::string refusal;
    } cases[] = {
        {[](connection_database_t& d) { d.name = "other"; },
         "people isn't in a database listed for Shop, so the columns the server computes aren't known."},
        {[](connection_database_t& d) { d.reading = true; },
         "Reading the tables of shop… The INSERT statements are copied once they are in."},
        {[](connection_database_t& d) { d.from_cache = true; },
         "The tables of shop aren't read from the server, so the columns it computes aren't known."},
        {[](connection_database_t& d) { d.tables_read = false; },
         "The tables of shop aren't read from the server, so the columns it computes aren't known."},
        {[](connection_database_t& d) { d.tables[0].name = "staff"; },
         "people isn't a table in shop, so the columns the server computes aren't known."},
    };
    const connection_database_t kept = shop;
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.refusal);
        c.change(shop);
        copy = grid_copy_text(session, shown, {0, 0, 0, 1}, copy_format_t::INSERT);
        EXPECT_FALSE(copy.ok);
        EXPECT_EQ(copy.refusal, c.refusal);
        shop = kept;
    }
    // A result of no one table names no table's columns: its INSERT goes to the placeholder.
    for (zevod::result_column_t& column : shown.result.columns) column.source_table.clear();
    shop.name = "other";
    copy = grid_copy_text(session, shown, {0, 0, 0, 3}, copy_format_t::INSERT);
    EXPECT_EQ(copy.text, "INSERT INTO my_table (`name`, `note`, `n`, `twice`) VALUES ('Ann', 'x', 4, 8);\n");
}

// INSERT statements that wait for the tables being read are copied once they are in, while the
// tab still shows that result as it was arranged; a result arranged again meanwhile drops them.
TEST_F(GridCopy, InsertWaitsForTheTablesBeingRead) {
    query_session_t& tab = query_session("t-wait");
    tab.connection_id = "c-1";
    tab.results.push_back(result);
    connection_database_t& shop = find_connection("c-1")->catalog[0];
    auto texts = [] {
        std::vector<std::string> out;
        for (const notification_t& n : take_notifications()) out.push_back(n.text);
        return out;
    };
    const std::string reading = "Reading the tables of shop… The INSERT statements are copied once they are in.";
    for (bool arranged : {false, true}) {
        SCOPED_TRACE(arranged);
        texts();
        shop.reading = true;
        copy_grid(tab, tab.results[0], {0, 0, 0, 2}, copy_format_t::INSERT);
        finish_waiting_copy();
        EXPECT_EQ(texts(), std::vector<std::string>{reading});
        if (arranged) tab.results[0].view_version++;
        shop.reading = false;
        finish_waiting_copy();
        finish_waiting_copy();
        EXPECT_EQ(texts(), arranged ? std::vector<std::string>{} : std::vector<std::string>{"Copied 1 row"});
    }
    forget_query("t-wait");
}

// Each engine's leave for an identity the server would number itself, and the columns it
// computes left out, from the catalog's description of the table.
TEST(GridCopyComputed, InsertByEngine) {
    using zevod::engine_t;
    auto table_of = [](engine_t engine) {
        zevod::table_t t;
        t.name = "t";
        auto add = [&](const char* name, const char* type) -> zevod::column_t& {
            zevod::column_t& c = t.columns.emplace_back();
            c.name = name;
            c.type_name = type;
            c.text_type = zevod::parse_column_type(type, engine);
            return c;
        };
        add("id", "int").auto_increment = true;
        add("a", "int");
        switch (engine) {
            case engine_t::POSTGRES:
                add("twice", "int").generated = "GENERATED ALWAYS AS ((a * 2)) STORED";
                break;
            case engine_t::MSSQL:
                add("twice", "int").generated = "AS ([a]*(2))";
                add("rv", "timestamp");
                break;
            default:
                add("twice", "int").generated = "AS (a * 2) VIRTUAL";
                break;
        }
        return t;
    };
    struct case_t {
        engine_t engine;
        std::string text;
    } cases[] = {
        {engine_t::MARIADB, "INSERT INTO `t` (`id`, `a`) VALUES (1, 2);\n"},
        {engine_t::SQLITE, "INSERT INTO \"t\" (\"id\", \"a\") VALUES (1, 2);\n"},
        {engine_t::POSTGRES, "INSERT INTO \"public\".\"t\" (\"id\", \"a\") OVERRIDING SYSTEM VALUE VALUES (1, 2);\n"},
        {engine_t::MSSQL,
         "SET IDENTITY_INSERT [t] ON;\nINSERT INTO [t] ([id], [a]) VALUES (1, 2);\n"
         "SET IDENTITY_INSERT [t] OFF;\n"},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.text);
        const zevod::table_t table = table_of(c.engine);
        query_result_t r;
        r.sql = "SELECT * FROM t";
        r.set = 0;
        r.sets = 1;
        for (const zevod::column_t& column : table.columns) {
            zevod::result_column_t& out = r.result.columns.emplace_back();
            out.name = column.name;
            out.value_kind = zevod::value_kind_t::NUMBER;
            if (zevod::ENGINES[c.engine].results_name_tables) {
                out.source_table = c.engine == engine_t::POSTGRES ? "public.t" : "t";
                out.source_column = column.name;
            }
        }
        zevod::append_result_row(r.result);
        const char* const CELLS[] = {"1", "2", "4", "0x00000000000007d1"};
        for (size_t i = 0; i < r.result.columns.size(); i++) zevod::append_result_cell(r.result, CELLS[i]);
        r.result.row_count = 1;
        r.visible_rows = {0};
        std::string refusal;
        const std::string sql = export_insert_sql(r, {0, 0, 0, (int64_t)r.result.columns.size() - 1}, c.engine,
                                                  zevod::ENGINES[c.engine].rules, nullptr, &refusal, &table);
        EXPECT_EQ(refusal, "");
        EXPECT_EQ(sql, c.text);
    }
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
