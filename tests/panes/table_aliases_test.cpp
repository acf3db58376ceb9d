// The table references of the statement at the caret: the windows a long statement is read in,
// their moves to token starts and merging, and the scan cache (what is scanned again, and that an
// incomplete scan is never served).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/query_frames.h"
#include "app/row_edits.h"
#include "app/sources.h"
#include "app/tabs_fixture.h"
#include "editor/module.h"
#include "editor/syntax.h"
#include "panes/shared/editing.h"

using namespace vornel;
using zevod::engine_t;

namespace table_aliases_test {

class TableAliases : public vornel_test::tabs_data_test {
  protected:
    std::string id;

    void SetUp() override {
        tabs_data_test::SetUp();
        add_connection("Shop", engine_t::MARIADB, "h", 1, "u", "", false, false, false, "c-1");
        tab_t t;
        t.id = "q-1";
        t.document.kind = tab_kind_t::QUERY;
        t.source = "c-1";
        open_tabs.push_back(t);
        active_tab = 0;
        id = tab_editor_id(open_tabs[0]);
    }
    void TearDown() override {
        forget_table_aliases();
        query_frames::forget_all();
        tabs_data_test::TearDown();
    }
    editor_t& e() { return editor_state(id); }
    // A new frame's lexing budget.
    void frame() { e().lex_bytes_left = 1 << 24; }
    void set(const std::string& text, int64_t caret) {
        set_editor_text(id, text);
        highlight_editor(e(), editor_language_t::SQL, tab_sql_rules(&open_tabs[0]), {});
        e().cursor = e().anchor = caret;
        frame();
    }
    table_aliases_t aliases() {
        frame();
        return query_table_aliases(&open_tabs[0]);
    }
    struct span_t {
        int64_t from, to;
        bool operator==(const span_t&) const = default;
    };
    std::vector<span_t> windows(std::string_view statement) {
        frame();
        alias_parts_t parts = statement_alias_parts(id, statement);
        EXPECT_TRUE(parts.ready);
        std::vector<span_t> out;
        for (std::string_view p : parts.parts)
            out.push_back({p.data() - statement.data(), p.data() - statement.data() + (int64_t)p.size()});
        return out;
    }
};

// "INSERT INTO shop.items (a, b) VALUES (1, 'xxxx'), (2, 'xxxx'), ..." of at least `bytes`.
std::string long_insert(int64_t bytes) {
    std::string s = "INSERT INTO shop.items i (a, b) VALUES ";
    for (int64_t i = 0; (int64_t)s.size() < bytes; i++) s += "(" + std::to_string(i % 10) + ", 'xxxxxxxxxx'), ";
    s += "(0, 'end')";
    return s;
}

TEST_F(TableAliases, ShortStatementsAreReadWholeAndNamedWithAliases) {
    set("SELECT * FROM orders o JOIN customers c ON c.id = o.customer_id;\nSELECT 1", 10);
    const table_aliases_t a = aliases();
    EXPECT_TRUE(a.complete);
    ASSERT_EQ(a.references.size(), 2u);
    EXPECT_EQ(a.references[0].alias, "o");
    EXPECT_EQ(a.references[0].table, "orders");
    EXPECT_EQ(a.references[1].alias, "c");
    EXPECT_EQ(a.references[0].kind, zevod::sql_table_reference_kind_t::TABLE);
    EXPECT_EQ(alias_bytes_scanned, 63) << "the statement without its semicolon";

    // The caret moves inside the statement: nothing is scanned again.
    e().cursor = e().anchor = 30;
    EXPECT_EQ(aliases().references.size(), 2u);
    EXPECT_EQ(alias_bytes_scanned, 0);
    // Into the next statement: it is scanned.
    e().cursor = e().anchor = 70;
    EXPECT_EQ(aliases().references.size(), 0u);
    EXPECT_EQ(alias_bytes_scanned, 8);
    // No tab: nothing, complete.
    EXPECT_TRUE(query_table_aliases(nullptr).complete);
    EXPECT_TRUE(query_table_aliases(nullptr).references.empty());
}

TEST_F(TableAliases, ALongInsertIsReadInThreeWindowsStartingAtTokens) {
    const std::string text = long_insert(200 * 1024);
    const int64_t length = (int64_t)text.size();
    const int64_t caret = length / 2;
    set(text, caret);
    const std::vector<span_t> w = windows(text);
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(w[0], (span_t{0, ALIAS_HEAD_BYTES}));
    // Each other window starts at the last keyword or punctuation token at or before its start.
    const int64_t starts[] = {caret - ALIAS_BEFORE_CARET_BYTES, length - ALIAS_TAIL_BYTES};
    for (int i = 0; i < 2; i++) {
        const span_t got = w[(size_t)i + 1];
        EXPECT_LE(got.from, starts[i]);
        EXPECT_LT(starts[i] - got.from, 20) << "the nearest token start";
        EXPECT_TRUE(std::string_view("(),").find(text[(size_t)got.from]) != std::string_view::npos)
            << text.substr((size_t)got.from, 20);
        for (int64_t b = got.from + 1; b <= starts[i]; b++)
            EXPECT_TRUE(std::string_view("(),").find(text[(size_t)b]) == std::string_view::npos ||
                        text[(size_t)b - 1] == '\\')
                << "a later token start at " << b;
    }
    EXPECT_EQ(w[1].to, caret + ALIAS_AFTER_CARET_BYTES);
    EXPECT_EQ(w[2].to, length);

    const table_aliases_t a = aliases();
    EXPECT_TRUE(a.complete);
    ASSERT_EQ(a.references.size(), 1u) << "the INSERT's table, from the head";
    EXPECT_EQ(a.references[0].schema, "shop");
    EXPECT_EQ(a.references[0].table, "items");
    int64_t read = 0;
    for (const span_t& s : w) read += s.to - s.from;
    EXPECT_EQ(alias_bytes_scanned, read) << "the head, the caret's stretch and the tail; nothing more";
    EXPECT_LT(read, 100 * 1024);

    // Typing in the middle: only the caret's window is scanned again.
    insert_editor_text(id, "7");
    const table_aliases_t b = aliases();
    EXPECT_TRUE(b.complete);
    EXPECT_EQ(b.references.size(), 1u);
    const int64_t scanned = alias_bytes_scanned;
    const std::vector<span_t> typed = windows(editor_text(id));
    ASSERT_EQ(typed.size(), 3u);
    EXPECT_EQ(scanned, typed[1].to - typed[1].from) << "the head and tail are taken over unchanged";
    // The caret moves in a long statement: the windows are made again, the unchanged ones not scanned.
    e().cursor = e().anchor = caret + 100;
    aliases();
    EXPECT_GT(alias_bytes_scanned, 0);
    EXPECT_LE(alias_bytes_scanned, ALIAS_BEFORE_CARET_BYTES + ALIAS_AFTER_CARET_BYTES + 100);
}

TEST_F(TableAliases, ACaretNearTheStartMergesWithTheHead) {
    const std::string text = long_insert(200 * 1024);
    const int64_t length = (int64_t)text.size();
    set(text, 30000);
    const std::vector<span_t> w = windows(text);
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0], (span_t{0, 30000 + ALIAS_AFTER_CARET_BYTES}));
    EXPECT_EQ(w[1].to, length);
    // A caret near the end: its window and the tail's merge.
    e().cursor = e().anchor = length - 1000;
    const std::vector<span_t> end = windows(text);
    ASSERT_EQ(end.size(), 2u);
    EXPECT_EQ(end[0], (span_t{0, ALIAS_HEAD_BYTES}));
    EXPECT_EQ(end[1].to, length);
    EXPECT_LE(end[1].from, length - 1000 - ALIAS_BEFORE_CARET_BYTES);
}

TEST_F(TableAliases, AWindowWithNoTokenNearItsStartIsLeftOut) {
    // A string literal of 300 KiB: no token starts within 32 KiB before the caret's window or the
    // tail's, so only the head is read.
    const std::string text = "INSERT INTO t VALUES ('" + std::string(300 * 1024, 'x') + "')";
    set(text, (int64_t)text.size() / 2);
    EXPECT_EQ(windows(text), (std::vector<span_t>{{0, ALIAS_HEAD_BYTES}}));
    // A window starting within 32 KiB of the statement's start starts at 0 instead.
    e().cursor = e().anchor = 60000;
    EXPECT_EQ(windows(text), (std::vector<span_t>{{0, 60000 + ALIAS_AFTER_CARET_BYTES}}));
}

TEST_F(TableAliases, AnIncompleteScanIsNeverServedFromTheCache) {
    set("SELECT * FROM orders o", 5);
    e().lex_bytes_left = 0;  // the frame's lexing budget is spent
    table_aliases_t a = query_table_aliases(&open_tabs[0]);
    EXPECT_FALSE(a.complete);
    e().lex_bytes_left = 0;
    a = query_table_aliases(&open_tabs[0]);
    EXPECT_FALSE(a.complete) << "the same editor version, start and length: still not served";
    a = aliases();
    EXPECT_TRUE(a.complete);
    ASSERT_EQ(a.references.size(), 1u);
    EXPECT_EQ(a.references[0].alias, "o");
}

TEST_F(TableAliases, ChangedRulesScanAgain) {
    set("SELECT * FROM `my table` t", 5);
    ASSERT_EQ(aliases().references.size(), 1u);
    EXPECT_EQ(aliases().references[0].table, "my table");
    EXPECT_EQ(alias_bytes_scanned, 0);
    find_connection("c-1")->engine = engine_t::POSTGRES;
    highlight_editor(e(), editor_language_t::SQL, tab_sql_rules(&open_tabs[0]), {});
    aliases();
    EXPECT_EQ(alias_bytes_scanned, 26) << "other rules: the same text is scanned again";
}

TEST(ReferenceIsTable, ByEngine) {
    zevod::table_t orders;
    orders.name = "orders";
    zevod::table_t sales_orders;
    sales_orders.name = "sales.orders";
    auto ref = [](std::string schema, std::string table) {
        zevod::sql_table_reference_t r;
        r.schema = std::move(schema);
        r.table = r.alias = std::move(table);
        return r;
    };
    const zevod::name_case_t exact{true, true};
    EXPECT_TRUE(reference_is_table(engine_t::MARIADB, exact, ref("shop", "orders"), "shop", "shop", orders));
    EXPECT_TRUE(reference_is_table(engine_t::MARIADB, exact, ref("", "orders"), "shop", "shop", orders));
    EXPECT_FALSE(reference_is_table(engine_t::MARIADB, exact, ref("other", "orders"), "shop", "shop", orders));
    EXPECT_TRUE(reference_is_table(engine_t::POSTGRES, exact, ref("", "orders"), "d", "d", orders));
    EXPECT_FALSE(reference_is_table(engine_t::POSTGRES, exact, ref("", "orders"), "d", "d", sales_orders));
    EXPECT_TRUE(reference_is_table(engine_t::POSTGRES, exact, ref("sales", "orders"), "d", "d", sales_orders));
    EXPECT_EQ(reference_table_name(engine_t::MSSQL, ref("sales", "orders")), "sales.orders");
    EXPECT_EQ(reference_table_name(engine_t::MYSQL, ref("sales", "orders")), "orders");
}

}  // namespace
