// SQL Server's catalog texts on the scripted TDS peer: the catalog batch, the table-info sections
// and the definitions batch select the columns their readers take, in order (read with our own
// lexer); a peer reply of each layout reads into the expected results; names reach the server
// only as parameters of sp_executesql; a "-1" Target fails the request with its text.
#include <gtest/gtest.h>

#include <optional>

#include "base/ascii.h"
#include "fixtures/tds_peer.h"
#include "zevod/catalog_read.h"
#include "zevod/connection.h"
#include "zevod/dialect.h"
#include "zevod/dialect_catalog.h"
#include "zevod/engines/mssql/mssql_definitions.h"
#include "zevod/engines/mssql/mssql_protocol.h"
#include "zevod/sql_text.h"
#include "zevod/worker.h"

namespace mssql_catalog_test {

using namespace zevod;
using kind_t = sql_token_kind_t;
constexpr engine_t MSSQL = engine_t::MSSQL;
constexpr uint8_t DONE = 0xFD;

const sql_rules_t& rules() {
    return ENGINES[MSSQL].rules;
}

// The items of the first SELECT list at the top level of `sql`, each as its alias (the bare or
// bracketed name after AS, unquoted) or, without one, as its whole text.
std::vector<std::string> select_list(std::string_view sql) {
    sql_code_tokens_t code = sql_code_tokens(sql, rules());
    std::vector<std::string> items;
    int depth = 0;
    bool in_list = false;
    std::string alias, text;
    int tokens = 0;
    bool last_quoted = false;
    auto close_item = [&] {
        // A lone quoted name stands for itself, unquoted.
        if (alias.empty() && tokens == 1 && last_quoted) alias = text.substr(1, text.size() - 2);
        items.push_back(alias.empty() ? text : alias);
        alias.clear(), text.clear();
        tokens = 0;
    };
    for (size_t i = 0; i < code.texts.size(); i++) {
        std::string_view t = code.texts[i];
        bool word = code.kinds[i] == kind_t::WORD;
        if (t == "(") depth++;
        if (t == ")") depth--;
        if (depth == 0 && word && base::p_equal_ignore_case(t, "SELECT") && !in_list && items.empty()) {
            in_list = true;
            continue;
        }
        if (!in_list) continue;
        if (depth == 0 && word && base::p_equal_ignore_case(t, "FROM")) break;
        if (depth == 0 && t == ",") {
            close_item();
            continue;
        }
        if (depth == 0 && word && base::p_equal_ignore_case(t, "AS") && i + 1 < code.texts.size()) {
            std::string_view name = code.texts[++i];
            alias = code.kinds[i] == kind_t::NAME ? std::string(name.substr(1, name.size() - 2)) : std::string(name);
            continue;
        }
        text += t;
        tokens++;
        last_quoted = code.kinds[i] == kind_t::NAME;
    }
    if (in_list) close_item();
    return items;
}

// The statement sp_executesql runs, and the literal values of the batch's parameters by name.
struct executesql_t {
    std::string statement;
    std::string declared;
    std::vector<std::pair<std::string, std::string>> values;
};
// The value of a string literal token.
std::string literal(std::string_view token) {
    string_bytes_t bytes = sql_string_bytes(token, rules());
    EXPECT_TRUE(bytes.ok) << token;
    return bytes.bytes;
}
executesql_t read_executesql(std::string_view batch) {
    // The lexer gives an N prefix and "@" apart from what follows them.
    sql_code_tokens_t code = sql_code_tokens(batch, rules());
    executesql_t out;
    EXPECT_GE(code.texts.size(), 5u);
    EXPECT_EQ(code.texts[0], "EXEC");
    EXPECT_EQ(code.texts[1], "sp_executesql");
    std::vector<size_t> strings;
    for (size_t i = 0; i < code.texts.size(); i++)
        if (code.kinds[i] == kind_t::STRING) strings.push_back(i);
    EXPECT_GE(strings.size(), 2u);
    if (strings.size() < 2) return out;
    out.statement = literal(code.texts[strings[0]]);
    out.declared = literal(code.texts[strings[1]]);
    // Then ", @name = N'value'" for each parameter.
    for (size_t i = strings[1]; i + 1 < code.texts.size(); i++) {
        if (code.texts[i] != "=") continue;
        EXPECT_EQ(code.texts[i - 2], "@");
        size_t value = code.texts[i + 1] == "N" ? i + 2 : i + 1;
        EXPECT_TRUE(value < code.texts.size() && code.kinds[value] == kind_t::STRING);
        if (value < code.texts.size())
            out.values.push_back({"@" + std::string(code.texts[i - 1]), literal(code.texts[value])});
    }
    return out;
}

// A row set of nvarchar columns (int where the name starts with '#'); nullopt is NULL.
using cell_t = std::optional<std::string>;
std::string row_set(const std::vector<std::string>& names, const std::vector<std::vector<cell_t>>& rows) {
    std::vector<std::string> columns;
    for (const std::string& n : names)
        columns.push_back(n[0] == '#' ? test::column(test::int_type(), n.substr(1))
                                      : test::column(test::nvarchar_type(), n));
    std::string out = test::colmetadata(columns);
    for (const auto& r : rows) {
        std::vector<std::string> values;
        for (size_t i = 0; i < r.size(); i++) {
            bool number = names[i][0] == '#';
            if (!r[i])
                values.push_back(number ? std::string(1, '\0') : test::null_nvarchar());
            else
                values.push_back(number ? test::int_value(std::stoi(*r[i])) : test::nvarchar_value(*r[i]));
        }
        out += test::row(values);
    }
    return out + test::done(DONE, 0x11, rows.size());
}

connection_target_t target_for(const test::tds_peer_t& peer) {
    connection_target_t target;
    target.host = "127.0.0.1";
    target.port = peer.port;
    target.user = "sa";
    target.password = "pw";
    return target;
}

// A logged-in connection to a peer answering every later batch with `answer`.
struct session_t {
    std::unique_ptr<test::tds_peer_t> peer;
    connection_t c;
    explicit session_t(std::function<std::string(const test::tds_message_t&)> answer) {
        test::tds_peer_options_t options;
        options.steps = {{test::login_ok_reply()}, {test::options_reply(0x28)}, {test::session_start_reply()}};
        options.answer = std::move(answer);
        peer = std::make_unique<test::tds_peer_t>(options);
        connect_status_t status = connect(c, MSSQL, target_for(*peer), "", "Vornel", nullptr);
        EXPECT_TRUE(status.ok) << status.error;
    }
    ~session_t() {
        close_connection(c);
        peer->join();
    }
};

// The UTF-8 text of a batch the peer received (ALL_HEADERS skipped).
std::string batch_text(const test::tds_message_t& message) {
    std::string text;
    decode_utf16(std::string_view(message.payload).substr(22), text);
    return text;
}

TEST(MssqlCatalog, TextsSelectTheColumnsTheirReadersTake) {
    catalog_batch_t batch = catalog_queries(MSSQL, {}, {});
    struct {
        std::string sql;
        size_t columns;
    } sets[] = {{batch.tables_sql, 3},    {batch.columns_sql, 15},  {batch.keys_sql, 9},   {batch.foreign_keys_sql, 9},
                {batch.name_case_sql, 2}, {batch.functions_sql, 2}, {batch.indexes_sql, 6}};
    for (const auto& s : sets) EXPECT_EQ(select_list(s.sql).size(), s.columns) << s.sql;
    EXPECT_TRUE(batch.definitions_sql.empty());

    using list_t = std::vector<std::string>;
    const list_t sections[] = {
        {"Name", "Type", "Length (bytes)", "Precision", "Scale", "Nullable", "Default", "Identity", "Expression",
         "Collation"},
        {"Name", "Type", "Unique", "Primary key", "Column", "Position", "Included", "Order", "Filter", "Disabled"},
        {"Name", "Type", "Column", "Position", "Definition", "Referenced table", "Referenced column", "On update",
         "On delete", "Disabled"},
    };
    for (int64_t section = 0; section < 3; section++)
        EXPECT_EQ(select_list(table_info_sql(MSSQL, "shop", "sales.orders", section)), sections[section]) << section;

    std::string sql = mssql_table_definitions_sql(MSSQL, "shop", std::vector<std::string>{"orders"});
    executesql_t call = read_executesql(sql);
    // The outer SELECT of the statement is the one after its WITH list.
    std::string_view statement = call.statement;
    size_t outer = statement.rfind(") SELECT [Target]");
    ASSERT_NE(outer, std::string_view::npos);
    EXPECT_EQ(select_list(statement.substr(outer + 2)), (list_t{"Target", "Schema", "Table", "Definition", "Error"}));
}

TEST(MssqlCatalog, NamesReachTheServerOnlyAsParameters) {
    const std::vector<std::string> names = {"o'b]rien", "sales.caf\xC3\xA9", "\"we]ird\".x"};
    executesql_t call = read_executesql(mssql_table_definitions_sql(MSSQL, "sh'op", names));
    EXPECT_EQ(call.declared,
              "@database nvarchar(max), @s0 nvarchar(max), @t0 nvarchar(max), @s1 nvarchar(max), @t1 nvarchar(max), "
              "@s2 nvarchar(max), @t2 nvarchar(max)");
    using values_t = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(call.values, (values_t{{"@database", "sh'op"},
                                     {"@s0", "dbo"},
                                     {"@t0", "o'b]rien"},
                                     {"@s1", "sales"},
                                     {"@t1", "caf\xC3\xA9"},
                                     {"@s2", "we]ird"},
                                     {"@t2", "x"}}));
    for (std::string_view piece : {"rien", "caf", "ird", "sh'op", "sales"})
        EXPECT_EQ(call.statement.find(piece), std::string::npos) << piece;
    EXPECT_NE(call.statement.find("SELECT 2, @s2, @t2"), std::string::npos);
    // With no names asked, every user table; the statement still compares the database by parameter.
    executesql_t all = read_executesql(mssql_table_definitions_sql(MSSQL, "shop", {}));
    EXPECT_NE(all.statement.find("ROW_NUMBER() OVER"), std::string::npos);
    EXPECT_EQ(all.values.size(), 1u);
}

TEST(MssqlCatalog, PeerRepliesReadIntoResults) {
    const std::vector<std::string> definition_columns = {"#Target", "Schema", "Table", "Definition", "Error"};
    std::string create = "CREATE TABLE [dbo].[o'b]]rien] (\n    [id] int NOT NULL\n)";
    std::string index = "CREATE NONCLUSTERED INDEX [ix] ON [dbo].[o'b]]rien] ([id] ASC)";
    session_t s([&](const test::tds_message_t& message) -> std::string {
        std::string text = batch_text(message);
        if (text.find("@database = N'elsewhere'") != std::string::npos)
            return row_set(definition_columns, {{"-1", std::nullopt, std::nullopt, std::nullopt,
                                                 "The connection is on database shop, not on elsewhere."}});
        if (text.find("sp_executesql") != std::string::npos)
            return row_set(definition_columns,
                           {{"1", "sales", "caf\xC3\xA9", "CREATE TABLE [sales].[caf\xC3\xA9] (x int)", std::nullopt},
                            {"0", "dbo", "o'b]rien", create, std::nullopt},
                            {"0", "dbo", "o'b]rien", index, std::nullopt}});
        if (text.find("sys.key_constraints") != std::string::npos)  // a table-info section
            return row_set({"Name", "Type", "Column", "#Position", "Definition", "Referenced table",
                            "Referenced column", "On update", "On delete", "Disabled"},
                           {{"PK_o", "PRIMARY_KEY_CONSTRAINT", "id", "1", std::nullopt, std::nullopt, std::nullopt,
                             std::nullopt, std::nullopt, "NO"}});
        // The catalog batch: one set per statement, in order.
        std::string reply = row_set({"s", "t", "#n"}, {{"dbo", "orders", "12"}, {"sales", "lines", "3"}});
        reply += row_set({"s", "t", "c", "ty", "len", "p", "sc", "#nul", "#ai", "u", "x", "col", "dn", "#ix", "g"},
                         {{"dbo", "orders", "id", "int", "4", "10", "0", "0", "1", "", "", "", "", "0", ""},
                          {"dbo", "orders", "note", "nvarchar", "100", "0", "0", "1", "0", "", "DEFAULT (N'x')",
                           "Latin1_General_CI_AS", "DF_note", "1", ""},
                          {"sales", "lines", "order_id", "int", "4", "10", "0", "0", "0", "", "", "", "", "0", ""}});
        reply += row_set({"s", "t", "c", "#pk", "#n", "k", "#at", "#f", "#pl"},
                         {{"dbo", "orders", "id", "1", "1", "PK_orders", "1", "0", "0"}});
        reply += row_set({"s", "t", "c", "rs", "rt", "rc", "fk", "del", "upd"},
                         {{"sales", "lines", "order_id", "dbo", "orders", "id", "FK_lines", "CASCADE", "NO_ACTION"}});
        reply += row_set({"#te", "#ce"}, {{"0", "0"}});
        reply += row_set({"s", "f"}, {});
        reply += row_set({"s", "t", "c", "i", "#at", "#n"}, {{"sales", "lines", "order_id", "ix_lines", "1", "1"}});
        return reply;
    });

    reply_t reply;
    reply_t* replies[] = {&reply};
    std::vector<std::string> schemas = {"shop"};
    ASSERT_TRUE(read_catalog(s.c, schemas, replies)) << reply.error;
    ASSERT_EQ(reply.tables.size(), 2u);
    const table_t& orders = reply.tables[0];
    EXPECT_EQ(orders.name, "orders");
    EXPECT_EQ(orders.row_count, 12);
    EXPECT_EQ(orders.primary_key_name, "PK_orders");
    ASSERT_EQ(orders.columns.size(), 2u);
    EXPECT_TRUE(orders.columns[0].primary_key);
    EXPECT_TRUE(orders.columns[0].auto_increment);
    EXPECT_EQ(orders.columns[1].type_name, "nvarchar(50)");
    EXPECT_EQ(orders.columns[1].default_name, "DF_note");
    EXPECT_TRUE(orders.columns[1].indexed);
    const table_t& lines = reply.tables[1];
    EXPECT_EQ(lines.name, "sales.lines");
    ASSERT_EQ(lines.columns.size(), 1u);
    EXPECT_EQ(lines.columns[0].foreign_key_name, "FK_lines");
    EXPECT_EQ(lines.columns[0].on_delete, reference_action_t::CASCADE);
    EXPECT_EQ(reply.name_case.tables_exact, false);

    result_t info = raw_query(s.c, table_info_sql(MSSQL, "shop", "o'b]rien", 2), 0, nullptr, nullptr, 0);
    ASSERT_EQ(info.kind, result_kind_t::ROWS) << info.error;
    EXPECT_EQ(info.columns[2].name, "Column");
    EXPECT_EQ(read_result_cell(info, 0, 3).text, "1");

    const std::vector<std::string> names = {"o'b]rien", "sales.caf\xC3\xA9", "missing"};
    table_definitions_t read = mssql_read_table_definitions(s.c, "shop", names);
    EXPECT_EQ(read.error, "");
    ASSERT_EQ(read.definitions.size(), 3u);
    EXPECT_EQ(read.definitions[0].table, "o'b]rien");
    EXPECT_EQ(read.definitions[0].sql, create + ";\n\n" + index + ";\n\n");
    EXPECT_EQ(read.definitions[1].sql, "CREATE TABLE [sales].[caf\xC3\xA9] (x int);\n\n");
    EXPECT_EQ(read.definitions[2].error, "The table was not found or its definition is not visible to this account.");

    table_definitions_t elsewhere = mssql_read_table_definitions(s.c, "elsewhere", names);
    EXPECT_TRUE(elsewhere.definitions.empty());
    EXPECT_EQ(elsewhere.error, "The connection is on database shop, not on elsewhere.");
    // The definitions batch left the session's state alone: it is a read of the catalog.
    EXPECT_EQ(p_transaction_state(s.c), transaction_state_t::NONE);
}

}  // namespace
