// Whether a result's rows may be edited: the refusal sentences over a hand-made catalog per
// engine, the name lookups they rest on, and the INSERT export of a range (on SQLite it runs into
// an empty copy of the table and reads back the same rows).
#include "app/row_edits.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <random>

#include "app/activity.h"
#include "app/export.h"
#include "base/utf8.h"
#include "fixtures/tds_peer.h"
#include "query_frames.h"
#include "zevod/engines/mssql/mssql_protocol.h"
#include "zevod/result.h"
#include "zevod/session.h"

using namespace vornel;
using zevod::engine_t;
namespace fs = std::filesystem;

namespace row_edits_test {

struct column_spec_t {
    std::string name;
    std::string type;
    std::string source_table;  // empty: the server names no source
    std::string alias;         // "=": the table's name, as MariaDB reports an unaliased table
    std::string source_column;
    column_spec_t(const char* name, const char* type = "INT", const char* source_table = "", const char* alias = "=",
                  const char* source_column = "")
        : name(name), type(type), source_table(source_table), alias(alias), source_column(source_column) {}
};

zevod::table_t make_table(std::string name, std::vector<std::pair<std::string, bool>> columns,
                          std::string key_type = "int") {
    zevod::table_t t;
    t.name = std::move(name);
    for (auto& [column, key] : columns) {
        zevod::column_t c;
        c.name = column;
        c.type_name = key ? key_type : "text";
        c.primary_key = key;
        t.columns.push_back(c);
    }
    return t;
}

query_result_t make_result(std::string sql, std::string database, const std::vector<column_spec_t>& columns) {
    query_result_t r;
    r.sql = std::move(sql);
    r.database = std::move(database);
    r.sets = 1;
    for (const column_spec_t& spec : columns) {
        zevod::result_column_t c;
        c.name = spec.name;
        c.type_name = spec.type;
        c.source_table = spec.source_table;
        c.source_table_alias = spec.alias == "=" ? spec.source_table : spec.alias;
        c.source_column = spec.source_column.empty() && !spec.source_table.empty() ? spec.name : spec.source_column;
        r.result.columns.push_back(c);
    }
    return r;
}

// A connection of the engine with one listed database "d" whose tables are read.
struct fixture_t : ::testing::Test {
    connection_session_t* connection = nullptr;
    query_session_t* session = nullptr;

    void use(engine_t engine, std::vector<zevod::table_t> tables, bool from_cache = false) {
        query_frames::forget_all();
        auto c = std::make_unique<connection_session_t>();
        c->id = "c-1";
        c->name = "M";
        c->engine = engine;
        connection_database_t d;
        d.name = "d";
        d.tables = std::move(tables);
        d.tables_read = true;
        d.from_cache = from_cache;
        d.name_case = zevod::engine_name_case(engine);
        if (engine == engine_t::MSSQL) d.bare_schemas = {"dbo"};
        c->catalog.push_back(std::move(d));
        connection = c.get();
        connection_sessions.push_back(std::move(c));
        session = &query_session("t-1");
        session->connection_id = "c-1";
    }
    void TearDown() override { query_frames::forget_all(); }

    std::string reason(const query_result_t& r) { return editable_result_table(*session, r).reason; }
};

const std::vector<zevod::table_t> MARIADB_TABLES = {
    make_table("t", {{"a", true}, {"b", false}}),
    make_table("k", {{"a", true}, {"b", true}, {"c", false}}),
    make_table("n", {{"a", false}}),
    make_table("f", {{"x", true}}, "float"),
};

TEST_F(fixture_t, MariadbResultOfOneTableIsEditableByItsKey) {
    use(engine_t::MARIADB, MARIADB_TABLES);
    query_result_t r = make_result("SELECT b, 1 + 1, a FROM t WHERE a > 0", "d",
                                   {{"b", "TEXT", "t"}, {"1 + 1", "INT"}, {"a", "INT", "t"}});
    editable_table_t e = editable_result_table(*session, r);
    EXPECT_EQ(e.reason, "");
    EXPECT_EQ(e.table, "t");
    EXPECT_EQ(e.key_columns, std::vector<int64_t>{2});
    EXPECT_EQ(e.origins, (std::vector<std::string>{"b", "", "a"}));
    // a composite key, in the table's column order whatever the select order
    query_result_t k =
        make_result("SELECT c, b, a FROM k", "d", {{"c", "TEXT", "k"}, {"b", "INT", "k"}, {"a", "INT", "k"}});
    EXPECT_EQ(editable_result_table(*session, k).key_columns, (std::vector<int64_t>{2, 1}));
}

// MariaDB names each column's database: a table of another database than the one the query
// ran in (or none) is found there, and the edit names it with its database.
TEST_F(fixture_t, MariadbTakesTheTablesDatabaseFromTheColumns) {
    use(engine_t::MARIADB, MARIADB_TABLES);
    struct case_t {
        std::string sql, ran_in, table, reason;
        std::string database;  // the columns', as the server reports it
    } cases[] = {
        {"SELECT a, b FROM d.t", "", "d.t", "", "d"},
        {"SELECT a, b FROM d.t", "other", "d.t", "", "d"},
        {"SELECT a, b FROM t", "d", "t", "", "d"},
        {"SELECT a, b FROM e.t", "d", "",
         "e isn't one of the databases listed for M: choose it there to edit its rows.", "e"},
    };
    for (const case_t& c : cases) {
        query_result_t r = make_result(c.sql, c.ran_in, {{"a", "INT", "t"}, {"b", "TEXT", "t"}});
        for (zevod::result_column_t& column : r.result.columns) column.source_database = c.database;
        editable_table_t e = editable_result_table(*session, r);
        EXPECT_EQ(e.reason, c.reason) << c.sql << " in " << c.ran_in;
        EXPECT_EQ(e.table, c.table) << c.sql << " in " << c.ran_in;
    }
}

TEST_F(fixture_t, MariadbRefusalsSayWhy) {
    struct case_t {
        std::string sql;
        std::string database;
        std::vector<column_spec_t> columns;
        std::string reason;
    };
    std::vector<case_t> cases = {
        {"SELECT a FROM n", "d", {{"a", "INT", "n"}}, "n has no primary key: rows can't be edited."},
        {"SELECT a, c FROM k",
         "d",
         {{"a", "INT", "k"}, {"c", "TEXT", "k"}},
         "Select the primary key (b) to edit rows."},
        {"SELECT t.a, k.c FROM t JOIN k ON k.a = t.a",
         "d",
         {{"a", "INT", "t"}, {"c", "TEXT", "k"}},
         "Rows can be edited when the columns come from one table, read once."},
        {"SELECT x.a, y.b FROM t x JOIN t y ON y.a = x.a",
         "d",
         {{"a", "INT", "t", "x"}, {"b", "TEXT", "t", "y"}},
         "Rows can be edited when the columns come from one table, read once."},
        {"SELECT x FROM f",
         "d",
         {{"x", "FLOAT", "f"}},
         "x is a single-precision float key, which can't be matched exactly: rows can't be edited."},
        {"SELECT a FROM t",
         "other",
         {{"a", "INT", "t"}},
         "other isn't one of the databases listed for M: choose it there to edit its rows."},
        {"SELECT a FROM t",
         "",
         {{"a", "INT", "t"}},
         "The query ran in no database: pick one for the tab, or name the table's, to edit its rows."},
        {"SELECT a FROM zz", "d", {{"a", "INT", "zz"}}, "zz isn't a table in d."},
        {"CALL p()",
         "d",
         {{"a", "INT", "t"}},
         "Rows can be edited in the results of SELECTs, not of a procedure or a batch that does more."},
        {"SELECT a FROM t", "d", {{"a", "INT", "t", "x"}}, "The query doesn't read t as x: rows can't be edited."},
        {"SELECT t.a FROM t, (VALUES (1)) v",
         "d",
         {{"a", "INT", "t"}},
         "The query reads rows from a VALUES list, which isn't a table: rows can't be edited."},
    };
    use(engine_t::MARIADB, MARIADB_TABLES);
    for (const case_t& c : cases) EXPECT_EQ(reason(make_result(c.sql, c.database, c.columns)), c.reason) << c.sql;
}

TEST_F(fixture_t, ConnectionAndSessionRefusals) {
    use(engine_t::MARIADB, MARIADB_TABLES);
    query_result_t r = make_result("SELECT a FROM t", "d", {{"a", "INT", "t"}});
    EXPECT_EQ(reason(r), "");
    connection->ro = true;
    EXPECT_EQ(reason(r), "Read-only connection: rows can't be edited.");
    connection->ro = false;
    connection->prod = true;
    EXPECT_EQ(reason(r), "Production connection: rows can't be edited here.");
    connection->prod = false;
    // read in a session that held a temporary table, and the link has since reopened
    r.session_state = zevod::session_state::TEMP_TABLES;
    r.session_id = 3;
    session->session_id = 3;
    EXPECT_EQ(reason(r), "");
    session->session_id = 4;
    EXPECT_EQ(reason(r), "The rows were read in a session that held " + zevod::session_state_text(r.session_state) +
                             ", which has ended: run the query again to edit them.");
    session->connection_id = "c-gone";
    EXPECT_EQ(reason(r), "The connection is gone.");
}

TEST_F(fixture_t, TableListBeingReadAnswersOnceItIsRead) {
    use(engine_t::MARIADB, {});
    connection_database_t& d = connection->catalog[0];
    d.tables_read = false;
    d.reading = true;
    query_result_t r = make_result("SELECT a, b FROM t", "d", {{"a", "INT", "t"}, {"b", "TEXT", "t"}});
    EXPECT_EQ(reason(r), "Reading the tables of d…");
    d.reading = false;
    d.tables_read = true;
    d.tables = MARIADB_TABLES;
    EXPECT_EQ(reason(r), "");
}

TEST_F(fixture_t, SqliteNamesTheColumnsFromTheStatement) {
    use(engine_t::SQLITE, MARIADB_TABLES);
    query_result_t star = make_result("SELECT * FROM t", "d", {{"a"}, {"b"}});
    editable_table_t e = editable_result_table(*session, star);
    EXPECT_EQ(e.reason, "");
    EXPECT_EQ(e.origins, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(reason(make_result("SELECT b FROM t", "d", {{"b"}})), "Select the primary key (a) to edit rows.");
    EXPECT_EQ(reason(make_result("SELECT t.a FROM t JOIN k ON true", "d", {{"a"}})),
              "Rows can be edited when the columns come from one table, read once.");
}

TEST_F(fixture_t, PostgresqlTableReadTwice) {
    use(engine_t::POSTGRES, {make_table("t", {{"a", true}}), make_table("sales.t", {{"a", true}})});
    // the same table twice, once qualified with the default schema
    EXPECT_EQ(reason(make_result("SELECT x.a FROM public.t x JOIN t ON true", "d", {{"a", "int4", "t", ""}})),
              "The query reads t more than once: rows can't be edited.");
    // a bare name the session's schema may resolve to the qualified table, even with a public.t
    EXPECT_EQ(reason(make_result("SELECT x.a FROM sales.t x JOIN t ON true", "d", {{"a", "int4", "sales.t", ""}})),
              "The query may read sales.t more than once, as a bare t may name it in the session's schema: name the "
              "schema of each to edit rows.");
    EXPECT_EQ(reason(make_result("SELECT x.a FROM sales.t x JOIN tt ON true", "d", {{"a", "int4", "sales.t", ""}})),
              "The query reads tt, which isn't a table in d: rows can't be edited.");
    use(engine_t::POSTGRES, {make_table("sales.t", {{"a", true}})});
    EXPECT_EQ(reason(make_result("SELECT x.a FROM sales.t x JOIN t ON true", "d", {{"a", "int4", "sales.t", ""}})),
              "The query may read sales.t more than once, as a bare t may name it in the session's schema: name the "
              "schema of each to edit rows.");
    editable_table_t e =
        editable_result_table(*session, make_result("SELECT a FROM sales.t", "d", {{"a", "int4", "sales.t", ""}}));
    EXPECT_EQ(e.reason, "");
    EXPECT_EQ(e.table, "sales.t");
}

TEST_F(fixture_t, SqlServerBareNameInTwoSchemasFromTheCache) {
    use(engine_t::MSSQL, {make_table("t", {{"a", true}}), make_table("s.t", {{"a", true}})}, true);
    EXPECT_EQ(reason(make_result("SELECT a FROM t", "d", {{"a"}})),
              "There is a t in more than one schema: name its schema in the query to edit rows.");
}

TEST(row_edits, FindNameMatchesExactlyFirstThenTheOneCaselessMatch) {
    struct case_t {
        std::vector<std::string> names;
        std::string name;
        bool ignore_case;
        int64_t index;
    };
    for (const case_t& c : std::vector<case_t>{
             {{}, "id", true, -1},
             {{"Id", "ID"}, "id", true, -1},
             {{"Id", "id"}, "id", true, 1},
             {{"Id", "x"}, "id", true, 0},
             {{"Id", "x"}, "id", false, -1},
             {{"ids"}, "id", true, -1},
         })
        EXPECT_EQ(p_find_name(c.names, c.name, c.ignore_case), c.index) << c.name;
}

TEST(row_edits, SinglePrecisionIsTheFloatBaseWord) {
    EXPECT_TRUE(is_single_precision(engine_t::MARIADB, "FLOAT"));
    EXPECT_TRUE(is_single_precision(engine_t::MARIADB, "float(7,2)"));
    EXPECT_FALSE(is_single_precision(engine_t::MARIADB, "DOUBLE"));
    EXPECT_FALSE(is_single_precision(engine_t::MARIADB, "INT"));
    // SQLite keeps every REAL in eight bytes
    EXPECT_FALSE(is_single_precision(engine_t::SQLITE, "REAL"));
    EXPECT_FALSE(is_single_precision(engine_t::SQLITE, "FLOAT"));
}

TEST(row_edits, ReferencesNameTablesOfTheirOwnDatabaseOrSchema) {
    zevod::sql_table_reference_t shop_orders;
    shop_orders.schema = "shop";
    shop_orders.table = "orders";
    zevod::sql_table_reference_t orders;
    orders.table = "orders";
    zevod::table_t table;
    table.name = "orders";
    zevod::name_case_t name_case;
    EXPECT_TRUE(reference_is_table(engine_t::MARIADB, name_case, shop_orders, "shop", "shop", table));
    EXPECT_FALSE(reference_is_table(engine_t::MARIADB, name_case, shop_orders, "other", "other", table));
    EXPECT_TRUE(reference_is_table(engine_t::MARIADB, name_case, orders, "other", "other", table));
    EXPECT_TRUE(reference_is_table(engine_t::POSTGRES, name_case, orders, "d", "d", table));
    table.name = "sales.orders";
    EXPECT_FALSE(reference_is_table(engine_t::POSTGRES, name_case, orders, "d", "d", table));
    zevod::sql_table_reference_t function = shop_orders;
    function.kind = zevod::sql_table_reference_kind_t::FUNCTION;
    EXPECT_FALSE(reference_is_table(engine_t::MARIADB, name_case, function, "shop", "shop", table));

    zevod::sql_table_reference_t sales_orders;
    sales_orders.schema = "sales";
    sales_orders.table = "orders";
    EXPECT_EQ(reference_table_name(engine_t::MSSQL, sales_orders), "sales.orders");
    EXPECT_EQ(reference_table_name(engine_t::MYSQL, sales_orders), "orders");
}

void add_row(query_result_t& r, std::vector<const char*> cells) {
    zevod::append_result_row(r.result);
    for (const char* c : cells) c ? zevod::append_result_cell(r.result, c) : zevod::append_null_cell(r.result);
    r.result.row_count++;
    r.visible_rows.push_back(r.result.row_count - 1);
}

TEST(row_edits, InsertExportOfAJoinNamesMyTableAndItsOrigins) {
    query_result_t r = make_result("SELECT t.a, k.c, 2 AS two FROM t JOIN k ON k.a = t.a", "d",
                                   {{"a", "INT", "t", "", "a"}, {"cc", "TEXT", "k", "", "c"}, {"two", "INT"}});
    r.result.columns[0].value_kind = zevod::value_kind_t::NUMBER;
    add_row(r, {"1", "it's", "2"});
    add_row(r, {"2", nullptr, "2"});
    cell_range_t all{0, 1, 0, 1};
    EXPECT_EQ(export_insert_sql(r, all, engine_t::MARIADB, zevod::ENGINES[engine_t::MARIADB].rules, nullptr),
              "INSERT INTO my_table (`a`, `cc`) VALUES (1, 'it''s');\n"
              "INSERT INTO my_table (`a`, `cc`) VALUES (2, NULL);\n");
    // one table: its columns by their origins, the rest by result name
    r = make_result("SELECT a AS x, 2 AS two FROM t", "d", {{"x", "INT", "t", "", "a"}, {"two", "INT"}});
    r.result.columns[0].value_kind = zevod::value_kind_t::NUMBER;
    add_row(r, {"7", "2"});
    EXPECT_EQ(export_insert_sql(r, {0, 0, 0, 1}, engine_t::MARIADB, zevod::ENGINES[engine_t::MARIADB].rules, nullptr),
              "INSERT INTO `t` (`a`, `two`) VALUES (7, '2');\n");
}

// A range exported as INSERTs runs into an empty copy of the table and reads back the same rows.
struct sqlite_fixture_t : ::testing::Test {
    std::string path;
    connection_session_t* connection = nullptr;

    void SetUp() override { connection = query_frames::add_sqlite_file_connection(path, "row_edits_test"); }
    void TearDown() override {
        query_frames::forget_all();
        fs::remove(path);
    }
    void run(query_session_t& session, std::vector<std::string> statements, std::string_view database = {}) {
        start_query(session, *connection, database, zevod::plain_statement_run(statements), true);
        query_frames::run_frames(session);
    }

    // Connects, runs the statements and then the SELECT in "main", and waits until the table list
    // is read and the result's rows may be edited.
    void select(query_session_t& session, std::vector<std::string> statements, std::string select) {
        connect_to_server(*connection);
        ASSERT_TRUE(query_frames::frames_until(
            [&] { return connection->state == connection_state_t::CONNECTED && !connection->catalog.empty(); }));
        if (!statements.empty()) run(session, statements, "main");
        mark_tables_changed(connection, "main");
        run(session, {select}, "main");
        ASSERT_EQ(session.results.size(), 1u);
        std::string reason;
        query_frames::frames_until([&] {
            reason = editable_result_table(session, session.results[0]).reason;
            return reason.empty();
        });
        ASSERT_EQ(reason, "");
    }

    // Saves the row and waits for the outcome; gives the toasts shown meanwhile.
    std::vector<std::string> save(query_session_t& session, int64_t row, std::vector<std::string> values) {
        query_frames::shown();
        send_row_edit(session, session.results[0], row, values);
        query_frames::frames_until([&] { return session.edit_request_id == 0 && session.edit_sql.empty(); });
        return query_frames::shown();
    }

    // Runs statements on the file through the library itself, bytes as they are.
    void exec(const std::string& sql) {
        sqlite3* handle = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &handle), SQLITE_OK);
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(handle);
    }
    // Every row of the table as the file holds it: each value's bytes, "NULL" for a NULL, sorted.
    std::vector<std::vector<std::string>> rows_of(const std::string& table) {
        std::vector<std::vector<std::string>> rows;
        sqlite3* handle = nullptr;
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_open(path.c_str(), &handle), SQLITE_OK);
        EXPECT_EQ(sqlite3_prepare_v2(handle, ("SELECT * FROM " + table).c_str(), -1, &statement, nullptr), SQLITE_OK);
        while (statement && sqlite3_step(statement) == SQLITE_ROW) {
            rows.emplace_back();
            for (int i = 0; i < sqlite3_column_count(statement); i++) {
                const char* bytes = (const char*)sqlite3_column_blob(statement, i);
                rows.back().push_back(
                    sqlite3_column_type(statement, i) == SQLITE_NULL
                        ? "NULL"
                        : std::string(bytes ? bytes : "", (size_t)sqlite3_column_bytes(statement, i)));
            }
        }
        sqlite3_finalize(statement);
        sqlite3_close(handle);
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    std::string cell(const query_session_t& session, int64_t row, int64_t column) {
        zevod::cell_value_t v = zevod::read_result_cell(session.results[0].result, row, column);
        return v.is_null ? "NULL" : std::string(v.text);
    }
};

using strings_t = std::vector<std::string>;

TEST_F(sqlite_fixture_t, RowEditSavesAwkwardValuesByKey) {
    query_session_t& s = query_session("t-1");
    select(s,
           {"CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, data BLOB, amount REAL)",
            "INSERT INTO t VALUES (1, 'a', x'01', 1.5), (2, 'b', NULL, NULL)"},
           "SELECT * FROM t ORDER BY id");
    const std::string awkward = "it's \"q\" \\ %_\\\r\n\t\xF0\x9F\x98\x80 " + std::string(1 << 22, 'x');
    std::vector<std::string> values = {"1", awkward, "0x00FF", "1.7976931348623157e308"};
    EXPECT_EQ(save(s, 0, values), strings_t{"Saved"});
    EXPECT_EQ(s.edit_error, "");
    EXPECT_EQ(s.edit_refusal, "");
    EXPECT_EQ(cell(s, 0, 1), awkward);
    EXPECT_EQ(cell(s, 0, 2), "0x00FF");

    // the same texts again: nothing to send
    save(s, 0, values);
    EXPECT_EQ(s.edit_refusal, "Nothing changed.");
    // a NULL cell left empty stays NULL
    EXPECT_EQ(save(s, 1, {"2", "c", "", ""}), strings_t{"Saved"});

    // another session changes the key first: the edit matches no row
    query_session_t& other = query_session("t-2");
    run(other, {"UPDATE t SET id = 9 WHERE id = 2"}, "main");
    save(s, 1, {"2", "d", "", ""});
    EXPECT_EQ(s.edit_error, "No row was changed: its key matches no row now, or more than one.");
    // another session changes a column that is not in the key: the edit saves over it
    run(other, {"UPDATE t SET name = 'theirs', amount = 5 WHERE id = 1"}, "main");
    EXPECT_EQ(save(s, 0, {"1", "mine", "0x00FF", "1.7976931348623157e308"}), strings_t{"Saved"});

    run(other, {"SELECT id, name, hex(data), amount, typeof(data) FROM t ORDER BY id"}, "main");
    const zevod::result_t& back = other.results[0].result;
    ASSERT_EQ(back.row_count, 2);
    auto at = [&](int64_t row, int64_t column) {
        zevod::cell_value_t v = zevod::read_result_cell(back, row, column);
        return v.is_null ? std::string("NULL") : std::string(v.text);
    };
    EXPECT_EQ(at(0, 1), "mine");
    EXPECT_EQ(at(0, 2), "00FF");
    EXPECT_EQ(at(0, 3), "5.0");
    EXPECT_EQ(at(0, 4), "blob");
    EXPECT_EQ(at(1, 0), "9");
    EXPECT_EQ(at(1, 1), "c");
    EXPECT_EQ(at(1, 4), "null") << "still NULL";
}

TEST_F(sqlite_fixture_t, RowEditAwkwardTextsReadBackAsTyped) {
    query_session_t& s = query_session("t-1");
    select(s, {"CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT)", "INSERT INTO t VALUES (1, 'a')"},
           "SELECT id, name FROM t");
    query_session_t& other = query_session("t-2");
    for (std::string text : {"'", "\"", "\\", "trailing\\", "%_", "\r\n\t", "\xF0\x9F\x98\x80"}) {
        EXPECT_EQ(save(s, 0, {"1", text}), strings_t{"Saved"}) << text;
        run(other, {"SELECT name FROM t WHERE id = 1"}, "main");
        EXPECT_EQ(zevod::read_result_cell(other.results[0].result, 0, 0).text, text);
    }
}

TEST_F(sqlite_fixture_t, RollbackShowsTheOldCellsAgain) {
    query_session_t& s = query_session("t-1");
    select(s,
           {"CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT)", "INSERT INTO t VALUES (1, 'a'), (2, 'b')", "BEGIN"},
           "SELECT id, name FROM t ORDER BY id");
    ASSERT_NE(s.transaction, zevod::transaction_state_t::NONE);
    EXPECT_EQ(save(s, 0, {"7", "a"}),
              strings_t{"Saved in the open transaction: Commit keeps it, Roll back undoes it."});
    EXPECT_EQ(save(s, 0, {"7", "z"}).size(), 1u);
    EXPECT_EQ(save(s, 0, {"7", "y"}).size(), 1u);
    EXPECT_EQ(cell(s, 0, 0), "7");
    EXPECT_EQ(cell(s, 0, 1), "y");
    ASSERT_EQ(s.edits_in_transaction.size(), 1u) << "one record follows the row through its new key";

    query_frames::shown();
    send_tab_statement(s, "ROLLBACK", "Roll back", "main");
    ASSERT_TRUE(query_frames::frames_until([&] { return s.transaction == zevod::transaction_state_t::NONE; }));
    EXPECT_EQ(query_frames::shown(), strings_t{"Rolled back: the edited cells show their old values again."});
    EXPECT_EQ(cell(s, 0, 0), "1");
    EXPECT_EQ(cell(s, 0, 1), "a");
    EXPECT_TRUE(s.edits_in_transaction.empty());

    // COMMIT drops the records and leaves the cells
    send_tab_statement(s, "BEGIN", "Begin", "main");
    ASSERT_TRUE(query_frames::frames_until([&] { return s.transaction != zevod::transaction_state_t::NONE; }));
    save(s, 1, {"2", "kept"});
    EXPECT_EQ(s.edits_in_transaction.size(), 1u);
    send_tab_statement(s, "COMMIT", "Commit", "main");
    ASSERT_TRUE(query_frames::frames_until([&] { return s.transaction == zevod::transaction_state_t::NONE; }));
    EXPECT_TRUE(s.edits_in_transaction.empty());
    EXPECT_EQ(cell(s, 1, 1), "kept");
}

TEST_F(sqlite_fixture_t, CancelWhileTheLinkConnects) {
    query_session_t& s = query_session("t-1");
    select(s, {"CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT)", "INSERT INTO t VALUES (1, 'a')"},
           "SELECT id, name FROM t");
    stop_tab_link(s);
    send_row_edit(s, s.results[0], 0, {"1", "b"});
    ASSERT_EQ(s.link, tab_link_t::CONNECTING);
    ASSERT_FALSE(s.edit_sql.empty());
    const activity_record_t* connect = activity_records.back().get();
    cancel_query("t-1");
    EXPECT_EQ(s.edit_error, "Cancelled: the row wasn't changed.");
    EXPECT_EQ(s.link, tab_link_t::CLOSED);
    EXPECT_TRUE(s.edit_sql.empty());
    EXPECT_EQ(connect->status, activity_status_t::CANCELLED);
    EXPECT_EQ(connect->error, "Cancelled while connecting.");

    // the connection stops while the edit waits for the link
    send_row_edit(s, s.results[0], 0, {"1", "b"});
    ASSERT_FALSE(s.edit_sql.empty());
    stop_connection_queries(*connection, "Disconnected.");
    EXPECT_EQ(s.edit_error, "Disconnected. The row's UPDATE had not gone out: the row wasn't changed.");
    EXPECT_TRUE(s.edit_sql.empty());
    EXPECT_FALSE(s.edit_unknown);
}

TEST_F(sqlite_fixture_t, RowEditRefusalsBeforeSending) {
    query_session_t& s = query_session("t-1");
    select(s, {"CREATE TABLE t (id TEXT PRIMARY KEY, name TEXT)", "INSERT INTO t VALUES (NULL, 'a'), ('k', 'b')"},
           "SELECT id, name FROM t ORDER BY id");
    send_row_edit(s, s.results[0], 0, {"", "x"});
    EXPECT_EQ(s.edit_refusal, "id is NULL in this row, so there is no row to change.");
    EXPECT_EQ(s.edit_request_id, 0);
}

// A run's rows behind a row-less result: the tab shows the first result, and the edit of the
// second writes into the second.
TEST_F(sqlite_fixture_t, AnEditWritesIntoTheResultItEdits) {
    query_session_t& s = query_session("t-1");
    select(s, {"CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT)", "INSERT INTO t VALUES (1, 'a')"},
           "SELECT id, name FROM t");
    run(s, {"UPDATE t SET name = name WHERE id = 0", "SELECT id, name FROM t"}, "main");
    ASSERT_EQ(s.results.size(), 2u);
    ASSERT_EQ(s.active_result, 0);
    ASSERT_EQ(s.results[0].result.kind, zevod::result_kind_t::OK);
    ASSERT_TRUE(query_frames::frames_until([&] { return editable_result_table(s, s.results[1]).reason.empty(); }));
    send_row_edit(s, s.results[1], 0, {"1", "b"});
    query_frames::frames_until([&] { return s.edit_request_id == 0 && s.edit_sql.empty(); });
    EXPECT_EQ(s.edit_error, "");
    EXPECT_EQ(s.edit_result, 1);
    EXPECT_EQ(zevod::read_result_cell(s.results[1].result, 0, 1).text, "b");
}

// A table made after the database's table list was read, by another tab (which marks the list
// stale) or by another client (which nobody tells), is found by a fresh read, not called missing.
TEST_F(sqlite_fixture_t, ATableMadeAfterTheListWasReadIsEditable) {
    query_session_t& s = query_session("t-1");
    select(s, {"CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT)"}, "SELECT id, name FROM t");
    query_session_t& other = query_session("t-2");
    for (const char* table : {"made_in_a_tab", "made_elsewhere"}) {
        SCOPED_TRACE(table);
        const std::vector<std::string> create = {
            std::string("CREATE TABLE ") + table + " (id INTEGER PRIMARY KEY, name TEXT)",
            std::string("INSERT INTO ") + table + " VALUES (1, 'a')"};
        if (std::string_view(table) == "made_in_a_tab") {
            run(other, create, "main");
            ASSERT_EQ(other.results.back().result.error, "");
        } else {
            sqlite3* handle = nullptr;
            ASSERT_EQ(sqlite3_open(path.c_str(), &handle), SQLITE_OK);
            for (const std::string& statement : create)
                EXPECT_EQ(sqlite3_exec(handle, statement.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(handle);
        }
        run(s, {std::string("SELECT id, name FROM ") + table}, "main");
        ASSERT_EQ(s.results.size(), 1u);
        std::string reason;
        query_frames::frames_until([&] {
            reason = editable_result_table(s, s.results[0]).reason;
            return reason.find("…") == std::string::npos;
        });
        EXPECT_EQ(reason, "");
        EXPECT_EQ(save(s, 0, {"1", "b"}), strings_t{"Saved"});
    }
}

TEST_F(sqlite_fixture_t, InsertExportReadsBackTheSameRows) {
    query_session_t& s = query_session("t-1");
    run(s, {"CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, amount REAL, data BLOB)",
            "INSERT INTO t VALUES (1, 'it''s \"q\" \\ %_', -0.5, x'00ff'), (2, NULL, 1e300, NULL), "
            "(3, 'line' || char(13, 10, 9) || 'ü😀', NULL, x''), (4, NULL, 0.1 + 0.2, NULL), "
            "(5, NULL, 1.7976931348623157e308, NULL), (6, NULL, 10000000000000002.0, NULL)"});
    run(s, {"SELECT * FROM t ORDER BY id"});
    ASSERT_EQ(s.results.size(), 1u);
    query_result_t before = s.results[0];
    ASSERT_EQ(before.result.row_count, 6);
    std::string sql = export_insert_sql(before, p_whole_range({before.result, before.visible_rows}), engine_t::SQLITE,
                                        zevod::ENGINES[engine_t::SQLITE].rules, nullptr);
    EXPECT_EQ(sql.substr(0, sql.find('(')), "INSERT INTO \"t\" ");
    run(s, {"ALTER TABLE t RENAME TO t_old",
            "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, amount REAL, data BLOB)"});
    run(s, {sql});
    EXPECT_EQ(s.run_error, -1) << sql;
    run(s, {"SELECT * FROM t ORDER BY id"});
    ASSERT_EQ(s.results.size(), 1u);
    const query_result_t& after = s.results[0];
    ASSERT_EQ(after.result.row_count, 6);
    for (int64_t row = 0; row < 6; row++)
        for (int64_t column = 0; column < 4; column++) {
            zevod::cell_value_t a = zevod::read_result_cell(before.result, row, column);
            zevod::cell_value_t b = zevod::read_result_cell(after.result, row, column);
            EXPECT_EQ(a.is_null, b.is_null) << row << "," << column;
            EXPECT_EQ(a.text, b.text) << row << "," << column;
        }
    // The file compares the REAL values itself: every bit, not only the digits shown.
    run(s, {"SELECT t.id FROM t JOIN t_old USING (id) WHERE t.amount IS NOT t_old.amount OR typeof(t.amount) <> "
            "typeof(t_old.amount)"});
    EXPECT_EQ(s.results[0].result.row_count, 0) << sql;

    // REAL keys: the edit of another cell finds its row by every bit of the key
    select(s,
           {"CREATE TABLE r (k REAL PRIMARY KEY, v TEXT)",
            "INSERT INTO r SELECT amount, 'old' FROM t_old WHERE amount IS NOT NULL"},
           "SELECT k, v FROM r");
    const query_result_t& keyed = s.results[0];
    ASSERT_EQ(keyed.result.row_count, 5);
    for (int64_t row = 0; row < 5; row++) {
        std::string key(zevod::read_result_cell(keyed.result, row, 0).text);
        EXPECT_EQ(save(s, row, {key, "new"}), strings_t{"Saved"}) << key << " " << s.edit_error;
    }
    run(s, {"SELECT count(*) FROM r WHERE v = 'new'"});
    EXPECT_EQ(cell(s, 0, 0), "5");
}

// SQLite keeps each value's class (integer, real, text, blob) whatever the column's declared type:
// the INSERT copy of a column keyed by such values gives back every value in its own class, and
// an edit of another cell finds each row by its key; where a value's text could stand for two of
// the classes its column holds (the first row of the last cases), both are refused.
TEST_F(sqlite_fixture_t, ValuesKeepTheirOwnClassWhateverTheColumnsType) {
    const struct {
        std::string type;
        std::vector<std::string> keys;
        std::string refusal;  // of the copy; the edit's is "The key " and the rest of it
    } cases[] = {
        {"", {"1", "-2", "1.5", "9e999", "-9e999", "0.1 + 0.2"}, ""},
        {"BLOB", {"'0x41'", "'abc'"}, ""},
        {"BLOB", {"5", "x'05'", "x''"}, ""},
        {"REAL", {"9e999", "0.5"}, ""},
        {"",
         {"x'31'", "'1'"},
         "k holds values of more than one kind (text, numbers, binary), and this one's text could be either: it "
         "can't be written back as what it is."},
        {"ANY",
         {"7", "'abc'"},
         "k holds values of more than one kind (text, numbers, binary), and this one's text could be either: it "
         "can't be written back as what it is."},
    };
    query_session_t& s = query_session("t-1");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type + " " + c.keys[0]);
        std::string make = "DROP TABLE IF EXISTS m; DROP TABLE IF EXISTS m2; CREATE TABLE m (k " + c.type +
                           " PRIMARY KEY, v TEXT); CREATE TABLE m2 (k " + c.type + " PRIMARY KEY, v TEXT);";
        for (const std::string& key : c.keys) make += "INSERT INTO m VALUES (" + key + ", 'old');";
        exec(make);
        // every value by its class and bytes, REALs by every bit
        auto held = [&](const std::string& table) {
            return rows_of(
                "(SELECT typeof(x.k), hex(x.k), CASE typeof(x.k) WHEN 'real' THEN (SELECT count(*) FROM "
                "m AS o WHERE o.k = x.k) END, x.v FROM " +
                table + " AS x)");
        };
        const auto before = held("m");
        select(s, {}, "SELECT k, v FROM m ORDER BY rowid");
        ASSERT_EQ(s.results.size(), 1u);
        const query_result_t& shown = s.results[0];
        std::string refusal;
        std::string sql = export_insert_sql(shown, p_whole_range({shown.result, shown.visible_rows}), engine_t::SQLITE,
                                            zevod::ENGINES[engine_t::SQLITE].rules, nullptr, &refusal);
        if (!c.refusal.empty()) {
            EXPECT_EQ(refusal, "Row 1: " + c.refusal);
            save(s, 0, {cell(s, 0, 0), "new"});
            EXPECT_EQ(s.edit_refusal, "The key " + c.refusal);
            continue;
        }
        EXPECT_EQ(refusal, "");
        for (size_t at; (at = sql.find("\"m\"")) != std::string::npos;) sql.replace(at, 3, "m2");
        exec(sql);
        EXPECT_EQ(held("m2"), before) << sql;
        for (int64_t row = 0; row < shown.result.row_count; row++) {
            std::string key = cell(s, row, 0);
            EXPECT_EQ(save(s, row, {key, "new"}), strings_t{"Saved"}) << key << " " << s.edit_error << s.edit_refusal;
        }
        EXPECT_EQ(rows_of("(SELECT v FROM m WHERE v <> 'new')"), (std::vector<std::vector<std::string>>{}));
    }
}

// A file written by another program: a key that isn't UTF-8 shows as hex and a column name that
// isn't as \xNN, and another row is keyed by that hex as text and another column named by that
// escaped text. The edit changes the row and the column meant, byte for byte, never the decoys;
// the INSERT copy writes each value and name as the file holds it.
TEST_F(sqlite_fixture_t, KeysAndNamesThatArentUtf8EditTheirOwnRowAndColumn) {
    exec(
        "CREATE TABLE t (k TEXT PRIMARY KEY, v TEXT, \"caf\xE9\" TEXT, \"caf\\xE9\" TEXT); INSERT INTO t VALUES "
        "(CAST(X'6BE9' AS TEXT), 'latin-key-row', 'l1', 'l2'), ('0x6be9', 'decoy-row', 'd1', 'd2')");
    query_session_t& s = query_session("t-1");
    select(s, {}, "SELECT * FROM t ORDER BY v DESC");
    const zevod::result_t& r = s.results[0].result;
    ASSERT_EQ(r.row_count, 2);
    EXPECT_EQ(cell(s, 0, 0), "0x6be9");
    EXPECT_EQ(cell(s, 1, 0), "0x6be9");  // two keys, one look
    EXPECT_EQ(r.columns[2].name, "caf\\xE9");
    EXPECT_EQ(r.columns[3].name, "caf\\xE9");  // two names, one look

    EXPECT_EQ(save(s, 0, {"0x6be9", "latin-edited", "l1-edited", "l2"}), strings_t{"Saved"});
    EXPECT_EQ(s.edit_error, "");
    EXPECT_EQ(rows_of("t"), (std::vector<std::vector<std::string>>{
                                {"0x6be9", "decoy-row", "d1", "d2"},
                                {"k\xE9", "latin-edited", "l1-edited", "l2"},
                            }));
    // the decoy row's own column named caf\xE9 by its text
    EXPECT_EQ(save(s, 1, {"0x6be9", "decoy-row", "d1", "d2-edited"}), strings_t{"Saved"});
    EXPECT_EQ(rows_of("t"), (std::vector<std::vector<std::string>>{
                                {"0x6be9", "decoy-row", "d1", "d2-edited"},
                                {"k\xE9", "latin-edited", "l1-edited", "l2"},
                            }));

    std::string refusal;
    const query_result_t& shown = s.results[0];
    std::string sql = export_insert_sql(shown, p_whole_range({shown.result, shown.visible_rows}), engine_t::SQLITE,
                                        zevod::ENGINES[engine_t::SQLITE].rules, nullptr, &refusal);
    EXPECT_EQ(refusal, "");
    EXPECT_EQ(sql,
              "INSERT INTO \"t\" (\"k\", \"v\", \"caf\xE9\", \"caf\\xE9\") VALUES (CAST(X'6be9' AS TEXT), "
              "'latin-edited', 'l1-edited', 'l2');\n"
              "INSERT INTO \"t\" (\"k\", \"v\", \"caf\xE9\", \"caf\\xE9\") VALUES ('0x6be9', 'decoy-row', 'd1', "
              "'d2-edited');\n");
}

// Seeded: rows keyed by random bytes, UTF-8 or not, each key that isn't UTF-8 beside a decoy row
// keyed by the hex it shows as, and two columns whose names show alike. Random edits of random
// cells, the key among them, land on exactly the row and column meant (the file compared byte
// for byte with a model after each); then the INSERT copy of the whole result, run into an empty
// twin, and the CSV export give back the same bytes.
TEST_F(sqlite_fixture_t, RandomEditsAmongDecoysLandOnTheRowAndColumnMeant) {
    std::mt19937_64 rng(122);
    auto random_text = [&](bool utf8) {
        static const std::vector<std::string> pieces = {
            "a", "Z", "0x", "6b", "'", "\\", "\"", " ", "\xC3\xA9", "\xF0\x9F\x98\x80", "%"};
        static const std::vector<std::string> stray = {"\xE9", "\xFF", "\x80", "\xC3", "\xED\xA0\x80"};
        std::string text;
        size_t n = 1 + rng() % 5;
        for (size_t i = 0; i < n; i++) text += pieces[rng() % pieces.size()];
        if (!utf8) text.insert(rng() % (text.size() + 1), stray[rng() % stray.size()]);
        return text;
    };
    const std::vector<std::string> names = {"k", "v", "caf\xE9", "caf\\xE9"};
    std::map<std::string, std::vector<std::string>> model;  // by key
    while (model.size() < 24) {
        std::string key = random_text(rng() % 2 == 0);
        if (model.count(key)) continue;
        model[key] = {key, random_text(rng() % 3 == 0), random_text(true), random_text(false)};
        if (base::utf8_valid(key)) continue;
        std::string decoy = zevod::hex_text(key);
        model[decoy] = {decoy, "decoy", "decoy", "decoy"};
    }
    auto literal = [](const std::string& bytes) { return "CAST(X'" + zevod::hex_text(bytes).substr(2) + "' AS TEXT)"; };
    std::string make = "CREATE TABLE t (\"k\" TEXT PRIMARY KEY, \"v\" TEXT, \"caf\xE9\" TEXT, \"caf\\xE9\" TEXT);";
    for (const auto& [key, row] : model)
        make += "INSERT INTO t VALUES (" + literal(row[0]) + ", " + literal(row[1]) + ", " + literal(row[2]) + ", " +
                literal(row[3]) + ");";
    exec(make);
    query_session_t& s = query_session("t-1");
    select(s, {}, "SELECT * FROM t");
    const zevod::result_t& r = s.results[0].result;
    ASSERT_EQ(r.row_count, (int64_t)model.size());
    auto expected = [&] {
        std::vector<std::vector<std::string>> rows;
        for (const auto& [key, row] : model) rows.push_back(row);
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    // the grid's row i holds which model key: read back through the bytes its cells stand for
    auto key_of = [&](int64_t row) { return zevod::result_cell_bytes(r, row, 0); };
    for (int round = 0; round < 40; round++) {
        int64_t row = (int64_t)(rng() % (uint64_t)r.row_count);
        size_t column = rng() % names.size();
        std::string key = key_of(row);
        ASSERT_EQ(model.count(key), 1u) << round;
        std::vector<std::string> values;
        for (size_t c = 0; c < names.size(); c++) values.emplace_back(zevod::read_result_cell(r, row, (int64_t)c).text);
        std::string value = random_text(true) + std::to_string(round);  // unique: a new key never clashes
        values[column] = value;
        SCOPED_TRACE(::testing::Message() << "round " << round << ", row " << row << ", column " << column);
        ASSERT_EQ(save(s, row, values), strings_t{"Saved"}) << s.edit_refusal << s.edit_error;
        std::vector<std::string> changed = model[key];
        changed[column] = value;
        model.erase(key);
        model[changed[0]] = changed;
        ASSERT_EQ(rows_of("t"), expected());
        EXPECT_EQ(key_of(row), changed[0]);
    }

    const query_result_t& shown = s.results[0];
    const export_rows_t all{shown.result, shown.visible_rows, true};
    std::string refusal;
    std::string sql = export_insert_sql(shown, p_whole_range(all), engine_t::SQLITE,
                                        zevod::ENGINES[engine_t::SQLITE].rules, nullptr, &refusal);
    ASSERT_EQ(refusal, "");
    exec(
        "ALTER TABLE t RENAME TO t_old; CREATE TABLE t (\"k\" TEXT PRIMARY KEY, \"v\" TEXT, \"caf\xE9\" TEXT, "
        "\"caf\\xE9\" TEXT);" +
        sql);
    EXPECT_EQ(rows_of("t"), expected());

    std::string csv;
    write_csv_field(csv, "k");
    for (size_t c = 1; c < names.size(); c++) write_csv_field(csv += ',', names[c]);
    csv += '\n';
    for (int64_t row = 0; row < r.row_count; row++) {
        const std::vector<std::string>& values = model[key_of(row)];
        for (size_t c = 0; c < values.size(); c++) write_csv_field(c ? csv += ',' : csv, values[c]);
        csv += '\n';
    }
    EXPECT_EQ(export_csv(all, p_whole_range(all)), csv);
    EXPECT_NE(export_refusal(all, p_whole_range(all), true), "");  // JSON can't hold these bytes
}

// A cell is written back as the value the server sent, per engine: text shown as hex as its own
// bytes where the engine has a literal for them, else refused; text the engine couldn't read always
// refused; a sql_variant's cell, the literal of its own type, as it is. The same rule refuses a
// key, an INSERT copy and a file export.
TEST(row_edits, CellsShownOtherThanTheirValueAreWrittenAsTheValueOrRefused) {
    const std::string not_utf8 = "k\xE9";
    const std::string refused_hex = "k holds text that isn't UTF-8, which this session can't send back as it is.";
    const std::string refused_lossy =
        "k holds text this client couldn't read exactly (shown with \xEF\xBF\xBD, or a character its code page "
        "writes in two ways), which can't be sent back as it is.";
    struct case_t {
        engine_t engine;
        zevod::cell_form_t form;
        std::string literal;  // empty: refused
        std::string refusal;
    };
    const std::vector<case_t> cases = {
        {engine_t::SQLITE, zevod::cell_form_t::TEXT, "'0x6be9'", ""},
        {engine_t::SQLITE, zevod::cell_form_t::HEX_TEXT, "CAST(X'6be9' AS TEXT)", ""},
        {engine_t::POSTGRES, zevod::cell_form_t::TEXT, "'0x6be9'", ""},
        {engine_t::POSTGRES, zevod::cell_form_t::HEX_TEXT, "", refused_hex},
        {engine_t::MARIADB, zevod::cell_form_t::TEXT, "'0x6be9'", ""},
        {engine_t::MARIADB, zevod::cell_form_t::HEX_TEXT, "", refused_hex},
        {engine_t::MSSQL, zevod::cell_form_t::HEX_TEXT, "", refused_hex},
        {engine_t::MSSQL, zevod::cell_form_t::TEXT, "N'0x6be9'", ""},
        {engine_t::MSSQL, zevod::cell_form_t::VARIANT, "0x6be9", ""},
        {engine_t::MARIADB, zevod::cell_form_t::LOSSY, "", refused_lossy},
        {engine_t::POSTGRES, zevod::cell_form_t::LOSSY, "", refused_lossy},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(::testing::Message() << "engine " << (int)c.engine << " form " << (int)c.form);
        query_result_t r = make_result("SELECT k FROM t", "d", {{"k", "TEXT", "t", "", "k"}});
        add_row(r, {"0x6be9"});
        if (c.form != zevod::cell_form_t::TEXT) r.result.cells.set_form(0, c.form);
        std::string out;
        EXPECT_EQ(append_cell_literal(out, c.engine, r.result, 0, 0), c.refusal);
        EXPECT_EQ(out, c.literal);
        std::string refusal;
        std::string key = row_key_match(c.engine, r, 0, {0}, {"k"}, {}, {}, &refusal);
        EXPECT_EQ(refusal, c.refusal.empty() ? "" : "The key " + c.refusal);
        EXPECT_EQ(key.empty(), !c.refusal.empty());
        std::string sql =
            export_insert_sql(r, {0, 0, 0, 0}, c.engine, zevod::ENGINES[c.engine].rules, nullptr, &refusal);
        EXPECT_EQ(refusal, c.refusal.empty() ? "" : "Row 1: " + c.refusal);
        if (c.literal.empty())
            EXPECT_EQ(sql, "");
        else
            EXPECT_NE(sql.find(c.literal), std::string::npos) << sql;
        const export_rows_t stored{r.result, r.visible_rows, true};
        EXPECT_EQ(export_refusal(stored, {0, 0, 0, 0}, false).empty(), c.form != zevod::cell_form_t::LOSSY);
        EXPECT_EQ(export_refusal(stored, {0, 0, 0, 0}, true).empty(),
                  c.form == zevod::cell_form_t::TEXT || c.form == zevod::cell_form_t::VARIANT);
        // a file's CSV holds the bytes the server sent; the clipboard's copy what the grid shows
        if (c.form == zevod::cell_form_t::HEX_TEXT)
            EXPECT_EQ(export_csv(stored, {0, 0, 0, 0}), "k\n" + not_utf8 + "\n");
        EXPECT_EQ(export_csv({r.result, r.visible_rows}, {0, 0, 0, 0}), "k\n0x6be9\n");
    }
    // a name the server sent in other bytes: written back as them on SQLite only
    query_result_t r = make_result("SELECT 1", "d", {{"caf\\xE9", "TEXT"}});
    r.result.columns[0].name_bytes = "caf\xE9";
    add_row(r, {"x"});
    std::string refusal;
    EXPECT_EQ(
        export_insert_sql(r, {0, 0, 0, 0}, engine_t::SQLITE, zevod::ENGINES[engine_t::SQLITE].rules, nullptr, &refusal),
        "INSERT INTO my_table (\"caf\xE9\") VALUES ('x');\n");
    EXPECT_EQ(export_insert_sql(r, {0, 0, 0, 0}, engine_t::POSTGRES, zevod::ENGINES[engine_t::POSTGRES].rules, nullptr,
                                &refusal),
              "");
    EXPECT_EQ(refusal, "A name here isn't UTF-8, which this session can't send back as it is.");
    const export_rows_t stored{r.result, r.visible_rows, true};
    EXPECT_EQ(export_csv(stored, {0, 0, 0, 0}), "caf\xE9\nx\n");
    EXPECT_EQ(export_refusal(stored, {0, 0, 0, 0}, true),
              "The column name caf\\xE9 isn't UTF-8, which JSON can't hold: export as CSV to keep its bytes.");
}

// SQL Server text that can't be had back as the bytes the server holds, decoded from a reply as the
// engine decodes it: a key, an INSERT copy and a file export of it are refused, never written as
// the text shown.
TEST(row_edits, SqlServerTextThatCantBeHadBackIsRefusedByEveryWriter) {
    using test::operator""_b;
    const std::string cp932("\x11\x04\xD0\x00\x00", 5), cp950("\x04\x04\xD0\x00\x00", 5);
    const std::string refused =
        "v holds text this client couldn't read exactly (shown with \xEF\xBF\xBD, or a character its code page "
        "writes in two ways), which can't be sent back as it is.";
    const struct {
        std::string type, bytes;
    } cases[] = {
        {"\xA7\x10\x00"_b + test::LATIN1_COLLATION, "a\x81z"},
        {"\xA7\x10\x00"_b + cp932, "a\x82 z"},
        {"\xA7\x10\x00"_b + cp950, "a\x82\xA0z"},
        {"\xE7\x20\x00"_b + test::LATIN1_COLLATION, test::utf16("a") + "\x3D\xD8"_b + test::utf16("z")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        const std::string reply = test::colmetadata({test::column(c.type, "v")}) +
                                  test::row({test::le(c.bytes.size(), 2) + c.bytes}) + test::done(0xFD, 0x10, 1);
        zevod::mssql_reply_t decoded;
        std::string failure;
        int64_t consumed = 0;
        ASSERT_EQ(zevod::take_mssql_tokens(decoded, reply, consumed, true, failure), zevod::mssql_step_t::MORE)
            << failure;
        zevod::finish_mssql_reply(decoded);
        query_result_t r = make_result("SELECT v FROM t", "d", {});
        r.result = std::move(decoded.result);
        ASSERT_EQ(r.result.row_count, 1);
        r.visible_rows = {0};
        std::string refusal;
        EXPECT_EQ(row_key_match(engine_t::MSSQL, r, 0, {0}, {"v"}, {}, {}, &refusal), "");
        EXPECT_EQ(refusal, "The key " + refused);
        EXPECT_EQ(export_insert_sql(r, {0, 0, 0, 0}, engine_t::MSSQL, zevod::ENGINES[engine_t::MSSQL].rules, nullptr,
                                    &refusal),
                  "");
        EXPECT_EQ(refusal, "Row 1: " + refused);
        EXPECT_EQ(export_refusal({r.result, r.visible_rows, true}, {0, 0, 0, 0}, false),
                  "Row 1: v holds text this client couldn't read exactly, which can't be exported as it is.");
    }
}

// sql_variant values decoded as the engine decodes them: a key and an INSERT copy write each with
// its base type; char text past ASCII, which the server would convert on its way in, is refused.
TEST(row_edits, SqlServerVariantsAreWrittenWithTheirBaseType) {
    using test::operator""_b;
    auto variant = [](std::string_view type, const std::string& props, const std::string& v) {
        return test::row({test::sql_variant(type, props, v)});
    };
    const std::string reply =
        test::colmetadata({test::column("\x62"_b + test::le(8016, 4), "v")}) + variant("\x38", "", test::le(5, 4)) +
        variant("\xE7", test::LATIN1_COLLATION + test::le(8, 2), test::utf16("5")) +
        variant("\xA5", test::le(8, 2), "ab") + variant("\xA7", test::LATIN1_COLLATION + test::le(8, 2), "caf\xE9") +
        test::done(0xFD, 0x10, 4);
    zevod::mssql_reply_t decoded;
    std::string failure;
    int64_t consumed = 0;
    ASSERT_EQ(zevod::take_mssql_tokens(decoded, reply, consumed, true, failure), zevod::mssql_step_t::MORE) << failure;
    zevod::finish_mssql_reply(decoded);
    query_result_t r = make_result("SELECT v FROM t", "d", {});
    r.result = std::move(decoded.result);
    ASSERT_EQ(r.result.row_count, 4);
    r.visible_rows = {0, 1, 2};
    std::string refusal;
    EXPECT_EQ(row_key_match(engine_t::MSSQL, r, 0, {0}, {"v"}, {}, {}, &refusal), "[v] = CAST(5 AS int)");
    EXPECT_EQ(row_key_match(engine_t::MSSQL, r, 1, {0}, {"v"}, {}, {}, &refusal), "[v] = N'5'");
    EXPECT_EQ(
        export_insert_sql(r, {0, 2, 0, 0}, engine_t::MSSQL, zevod::ENGINES[engine_t::MSSQL].rules, nullptr, &refusal),
        "INSERT INTO [t] ([v]) VALUES (CAST(5 AS int));\nINSERT INTO [t] ([v]) VALUES (N'5');\n"
        "INSERT INTO [t] ([v]) VALUES (0x6162);\n");
    EXPECT_EQ(export_csv({r.result, r.visible_rows, true}, {0, 2, 0, 0}), "v\nCAST(5 AS int)\nN'5'\n0x6162\n");
    EXPECT_EQ(row_key_match(engine_t::MSSQL, r, 3, {0}, {"v"}, {}, {}, &refusal), "");
    EXPECT_EQ(refusal,
              "The key v holds a sql_variant whose text this client couldn't read exactly, or char or varchar text "
              "past ASCII that the server would convert to another code page: it can't be sent back as it is.");
}

TEST(row_edits, KeyMatchNamesTheRowByItsOldOrNewKey) {
    query_result_t r = make_result("SELECT a, b, c FROM k", "d", {{"a", "int4"}, {"b", "text"}, {"c", "text"}});
    r.result.columns[0].value_kind = zevod::value_kind_t::NUMBER;
    add_row(r, {"1", "it's", "x"});
    std::vector<std::string> origins = {"a", "b", "c"};
    EXPECT_EQ(row_key_match(engine_t::POSTGRES, r, 0, {0, 1}, origins, {}, {}), "\"a\" = 1 AND \"b\" = 'it''s'");
    EXPECT_EQ(row_key_match(engine_t::POSTGRES, r, 0, {0, 1}, origins, {2, 1}, {"y", "new"}),
              "\"a\" = 1 AND \"b\" = 'new'");
}

}  // namespace row_edits_test
