// Completion of a tab's SQL: the order of tables, columns and keywords by context, qualified
// words through aliases and the catalog's schemas, the typed names of tables and their cache.
// The text and caret go through a real editor, so the context is the one the editor makes.
#include "editor/completion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/cache.h"
#include "app/query_frames.h"
#include "app/sources.h"
#include "app/tabs_fixture.h"
#include "editor/module.h"
#include "editor/syntax.h"
#include "panes/shared/editing.h"
#include "panes/sql_tab.h"

using namespace vornel;
using zevod::engine_t;

namespace completion_test {

zevod::table_t make_table(std::string name, std::vector<std::pair<std::string, std::string>> columns,
                          int64_t rows = -1) {
    zevod::table_t t;
    t.name = std::move(name);
    t.row_count = rows;
    for (auto& [column, type] : columns) {
        zevod::column_t c;
        c.name = column;
        c.type_name = type;
        t.columns.push_back(c);
    }
    return t;
}

// The full list the procedure answered, before the editor keeps 8.
struct captured_t {
    suggest_source_t* source = nullptr;
    std::vector<suggestion_t> list;
    bool done = true;
    suggest_context_t context;
};

bool capture(void* data, const suggest_context_t& context, std::string_view word, bool forced,
             std::vector<suggestion_t>& entries) {
    captured_t& c = *(captured_t*)data;
    c.context = context;
    c.context.before = {};
    c.done = suggest_sql_names(c.source, context, word, forced, entries);
    c.list = entries;
    return c.done;
}

// One query tab "q-1" on connection "c-1", database "shop", the active tab.
class Completion : public vornel_test::tabs_data_test {
  protected:
    connection_session_t* connection = nullptr;
    suggest_source_t source;
    captured_t captured;

    void TearDown() override {
        forget_table_aliases();
        query_frames::forget_all();
        tabs_data_test::TearDown();
    }

    connection_database_t& use(engine_t engine, std::vector<zevod::table_t> tables,
                               std::vector<std::string> bare_schemas = {}) {
        connection = &add_connection("Shop", engine, "h", 1, "u", "", false, false, false, "c-1");
        connection_database_t d;
        d.name = "shop";
        d.tables = std::move(tables);
        d.tables_read = true;
        d.tables_version = ++tables_version_counter;
        d.name_case = zevod::engine_name_case(engine);
        d.bare_schemas = std::move(bare_schemas);
        connection->catalog.push_back(std::move(d));
        tab_t t;
        t.id = "q-1";
        t.document.kind = tab_kind_t::QUERY;
        t.source = "c-1";
        t.database = "shop";
        open_tabs.push_back(t);
        active_tab = 0;
        return connection->catalog.back();
    }

    // The text with the caret at "|" (at the end without one); the answer of the procedure as
    // the editor asks for it.
    const std::vector<suggestion_t>& ask(std::string_view marked, bool forced = false) {
        std::string text(marked);
        size_t at = text.find('|');
        if (at == std::string::npos)
            at = text.size();
        else
            text.erase(at, 1);
        const std::string id = tab_editor_id(open_tabs[0]);
        set_editor_text(id, text);
        editor_t& e = editor_state(id);
        editor_options_t options = sql_tab_options(open_tabs[0]);
        highlight_editor(e, editor_language_t::SQL, options.rules, {});
        e.cursor = e.anchor = (int64_t)at;
        e.lex_bytes_left = 1 << 24;
        e.completion_forced = forced;
        source = *(suggest_source_t*)options.suggest_data;
        captured = captured_t{};
        captured.source = &source;
        options.suggest = capture;
        options.suggest_data = &captured;
        editor_suggestions(e, options);
        return captured.list;
    }

    static std::vector<std::string> labels(const std::vector<suggestion_t>& list, size_t count = 1000) {
        std::vector<std::string> out;
        for (size_t i = 0; i < list.size() && i < count; i++) out.push_back(list[i].label);
        return out;
    }
    static std::string kinds(const std::vector<suggestion_t>& list) {
        std::string out;
        for (const suggestion_t& s : list) {
            const char k = "TCK"[(int)s.kind];
            if (out.empty() || out.back() != k) out += k;
        }
        return out;
    }
};

const std::vector<zevod::table_t> SHOP = {
    make_table("orders", {{"id", "int"}, {"customer_id", "int"}, {"name", "varchar(40)"}, {"total", "decimal(10,2)"}},
               12),
    make_table("customers", {{"id", "int"}, {"name", "text"}, {"email", "text"}}),
};

TEST_F(Completion, ContextsDecideTheOrder) {
    use(engine_t::MARIADB, SHOP);
    struct row_t {
        const char* text;
        bool forced;
        const char* kinds;  // runs of T(able), C(olumn), K(eyword) in the whole list
        const char* first;
    } rows[] = {
        {"SELECT * FROM ", false, "", ""},
        {"SELECT * FROM ", true, "TK", "orders"},
        {"SELECT * FROM o", false, "TK", "orders"},
        {"INSERT INTO ", true, "TK", "orders"},
        {"UPDATE ", true, "TK", "orders"},
        {"SELECT id, na", false, "CTK", "id"},
        {"SELECT id, na| FROM customers", false, "CTK", "id"},
        {"DELETE FROM orders WHERE id = 1 AND ", true, "CTK", "id"},
        {"SELECT * FROM orders GROUP BY ", true, "CTK", "id"},
        {"SELECT * FROM orders ORDER BY t", false, "CTK", "id"},
        {"SELECT DISTINCT ", true, "CTK", "id"},
        {"SELECT * FROM orders WHERE id = ", true, "K", "SELECT"},
        {"SELECT * FROM orders LIMIT ", true, "K", "SELECT"},
        // Only six keywords and functions start with S: columns and tables follow them.
        {"S", false, "KCT", "SELECT"},
        {"SE", false, "KCT", "SELECT"},
        {"SELECT * FROM orders o WHERE o.", false, "C", "id"},
        {"SELECT * FROM orders o WHERE o.na", false, "C", "id"},
    };
    for (const row_t& r : rows) {
        const std::vector<suggestion_t>& list = ask(r.text, r.forced);
        EXPECT_TRUE(captured.done) << r.text;
        EXPECT_EQ(kinds(list), r.kinds) << r.text;
        if (*r.first) {
            EXPECT_EQ(list.empty() ? "" : list[0].label, r.first) << r.text;
        }
    }
}

TEST_F(Completion, KeywordsAndFunctionsInTheirOrder) {
    use(engine_t::MARIADB, SHOP);
    const std::vector<suggestion_t>& list = ask("SELECT 1 = |", true);
    ASSERT_EQ(list.size(), 100u) << "after = all 100 match an empty word, so nothing else follows";
    EXPECT_EQ(list[0].label, "SELECT");
    EXPECT_EQ(list[0].detail, "keyword");
    EXPECT_EQ(list[74].label, "TOP");
    EXPECT_EQ(list[74].detail, "keyword");
    EXPECT_EQ(list[75].label, "COUNT");
    EXPECT_EQ(list[75].detail, "function");
    EXPECT_EQ(list[99].label, "GROUP_CONCAT");
    for (const suggestion_t& s : list) {
        EXPECT_EQ(s.kind, suggestion_kind_t::KEYWORD);
        EXPECT_EQ(s.insert, "");
    }
    // What the editor keeps for "S": the six keywords and functions, then a column.
    ask("S");
    std::vector<std::string> shown;
    for (const suggestion_t& s : captured.list)
        if (p_suggestion_shows(s.label, "S")) shown.push_back(s.label);
    EXPECT_EQ(shown, (std::vector<std::string>{"SELECT", "SET", "SHOW", "SUM", "SUBSTR", "SUBSTRING"}));
}

TEST_F(Completion, TablesColumnsAndTheirDetails) {
    use(engine_t::MARIADB, SHOP);
    const std::vector<suggestion_t>& tables = ask("SELECT * FROM ", true);
    ASSERT_GE(tables.size(), 2u);
    EXPECT_EQ(tables[0].detail, "12 rows");
    EXPECT_EQ(tables[0].insert, "orders");
    EXPECT_EQ(tables[0].kind, suggestion_kind_t::TABLE);
    EXPECT_EQ(tables[1].label, "customers");
    EXPECT_EQ(tables[1].detail, "") << "no row count read";

    // After a qualifier: the table's columns with their types, as SQL names.
    EXPECT_EQ(labels(ask("SELECT * FROM orders o WHERE o.")),
              (std::vector<std::string>{"id", "customer_id", "name", "total"}));
    EXPECT_EQ(captured.list[2].detail, "varchar(40)");
    EXPECT_EQ(captured.context.qualifier, "o");
    EXPECT_EQ(labels(ask("SELECT * FROM orders o JOIN customers c ON c.| = o.id")),
              (std::vector<std::string>{"id", "name", "email"}));
    EXPECT_EQ(labels(ask("SELECT customers.")), (std::vector<std::string>{"id", "name", "email"}))
        << "a qualifier that is no alias is a table name";
    EXPECT_TRUE(ask("SELECT nothing.").empty());

    // A column in both tables is listed once, with the first table of the catalog.
    ask("SELECT * FROM customers JOIN orders ON ", true);
    EXPECT_EQ(labels(captured.list, 5), (std::vector<std::string>{"id", "customer_id", "name", "total", "email"}));
    EXPECT_EQ(captured.list[0].detail, "orders");
    EXPECT_EQ(captured.list[2].detail, "orders");
    EXPECT_EQ(captured.list[4].detail, "customers");
    // One table named: only its columns.
    ask("SELECT * FROM customers WHERE ", true);
    EXPECT_EQ(labels(captured.list, 3), (std::vector<std::string>{"id", "name", "email"}));
    EXPECT_EQ(captured.list[3].kind, suggestion_kind_t::TABLE);
    // No table named: every table's columns.
    ask("SELECT ", true);
    EXPECT_EQ(labels(captured.list, 5), (std::vector<std::string>{"id", "customer_id", "name", "total", "email"}));
}

TEST_F(Completion, QualifiersFollowTheDatabaseAndTheDefaultSchema) {
    // MariaDB: shop.orders names shop's orders; another database's orders names none of them.
    use(engine_t::MARIADB, SHOP);
    EXPECT_EQ(labels(ask("SELECT * FROM shop.orders x WHERE x.")).size(), 4u);
    EXPECT_TRUE(ask("SELECT * FROM other.orders x WHERE x.").empty());
    EXPECT_EQ(kinds(ask("SELECT * FROM other.orders x WHERE ", true)), "TK")
        << "the statement names a table, but none of this database: no columns";
}

TEST_F(Completion, PostgresOrdersMeansTheDefaultSchema) {
    use(engine_t::POSTGRES,
        {make_table("orders", {{"id", "integer"}}), make_table("sales.orders", {{"region", "text"}})}, {"public"});
    EXPECT_EQ(labels(ask("SELECT * FROM orders o WHERE o.")), (std::vector<std::string>{"id"}));
    EXPECT_EQ(labels(ask("SELECT * FROM sales.orders o WHERE o.")), (std::vector<std::string>{"region"}));
    EXPECT_EQ(labels(ask("SELECT * FROM ORDERS O WHERE o.")), (std::vector<std::string>{"id"}))
        << "bare names fold: the alias O is o";
}

TEST_F(Completion, TypedNamesFollowTheSearchPath) {
    struct row_t {
        engine_t engine;
        std::vector<std::string> tables;
        std::vector<std::string> bare_schemas;
        std::vector<std::string> typed;
    } rows[] = {
        // orders is in myschema too, which comes first: only public.orders reaches public's.
        {engine_t::POSTGRES,
         {"orders", "myschema.orders", "items", "Mixed"},
         {"myschema", "public"},
         {"public.orders", "myschema.orders", "items", "\"Mixed\""}},
        {engine_t::POSTGRES, {"orders", "items"}, {}, {"orders", "items"}},
        {engine_t::POSTGRES, {"orders"}, {"myschema"}, {"public.orders"}},
        // A SQL Server user whose default schema is sales.
        {engine_t::MSSQL,
         {"Orders", "sales.Orders", "Lines"},
         {"sales", "dbo"},
         {"dbo.Orders", "sales.Orders", "Lines"}},
        {engine_t::MARIADB, {"orders", "select"}, {"shop"}, {"orders", "`select`"}},
    };
    for (const row_t& r : rows) {
        connection_database_t d;
        d.name = "d";
        d.tables_version = ++tables_version_counter;
        d.name_case = zevod::engine_name_case(r.engine);
        d.bare_schemas = r.bare_schemas;
        for (const std::string& t : r.tables) d.tables.push_back(make_table(t, {}));
        const std::span<const std::string> typed = typed_table_names(r.engine, d);
        EXPECT_EQ(std::vector<std::string>(typed.begin(), typed.end()), r.typed) << r.tables[0];
    }
}

TEST_F(Completion, TypedNamesAreCachedPerTableList) {
    connection_database_t d;
    d.name = "d";
    d.tables_version = ++tables_version_counter;
    d.bare_schemas = {"public"};
    d.tables = {make_table("a", {}), make_table("b", {})};
    typed_table_names(engine_t::POSTGRES, d);
    const int64_t builds = typed_table_names_builds;
    typed_table_names(engine_t::POSTGRES, d);
    EXPECT_EQ(typed_table_names_builds, builds) << "the same list is served from the cache";
    d.tables.push_back(make_table("c", {}));
    EXPECT_EQ(typed_table_names(engine_t::POSTGRES, d).size(), 3u) << "a table more: built again";
    EXPECT_EQ(typed_table_names_builds, builds + 1);
    d.tables_version = ++tables_version_counter;
    typed_table_names(engine_t::POSTGRES, d);
    EXPECT_EQ(typed_table_names_builds, builds + 2) << "a new list: built again";
    connection_database_t other = d;
    typed_table_names(engine_t::POSTGRES, other);
    EXPECT_EQ(typed_table_names_builds, builds + 3) << "another database";
}

TEST_F(Completion, HostTablesTheDatabaseLacks) {
    use(engine_t::POSTGRES, {make_table("orders", {})}, {"public"});
    const std::vector<std::string> own = {"orders", "sales.new_t", "New", "New"};
    suggest_source_t s;
    s.database = &connection->catalog[0];
    s.engine = engine_t::POSTGRES;
    s.tables = own;
    std::vector<suggestion_t> list;
    add_tables(list, s);
    ASSERT_EQ(labels(list), (std::vector<std::string>{"orders", "sales.new_t", "New"}));
    EXPECT_EQ(list[1].insert, "sales.new_t");
    EXPECT_EQ(list[1].detail, "");
    EXPECT_EQ(list[2].insert, "\"New\"");
}

TEST_F(Completion, WithoutADatabaseOnlyKeywords) {
    tab_t t;
    t.id = "q-1";
    t.document.kind = tab_kind_t::QUERY;
    open_tabs.push_back(t);
    active_tab = 0;
    const std::vector<suggestion_t>& list = ask("SELECT * FROM ", true);
    EXPECT_EQ(list.size(), 100u);
    EXPECT_EQ(source.database, nullptr);
}

TEST(CompletionWords, WordBeforeTheCursor) {
    struct row_t {
        const char* text;
        const char* want;
    } rows[] = {
        {"", ""}, {"SELECT", "SELECT"}, {"a, b", "b"}, {"f(", "("}, {"x =", "="}, {"t.col_1", "col_1"}, {"é", "é"},
    };
    for (const row_t& r : rows) EXPECT_EQ(p_word_before_cursor(r.text), r.want) << r.text;
    const std::vector<suggestion_t> list = {{"SELECT", "", suggestion_kind_t::KEYWORD, ""}};
    EXPECT_TRUE(shows_any(list, "se"));
    EXPECT_FALSE(shows_any(list, "select")) << "the whole word is not suggested again";
    EXPECT_TRUE(shows_any(list, ""));
    EXPECT_FALSE(shows_any({}, ""));
}

}  // namespace
