// The run guards and their prompts, end to end on a real SQLite file: what a run command picks to
// run, the refusals, the read-only and production guards, the many-statements question, Explain,
// and the texts of the boxes.
#include "panes/query_actions.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "app/queries.h"
#include "app/query_frames.h"
#include "app/sources.h"
#include "app/startup.h"
#include "app/tabs.h"
#include "editor/module.h"
#include "editor/syntax.h"
#include "guard_fixture.h"
#include "panes/shared/query_pane.h"
#include "support/loopback.h"

using namespace vornel;
namespace fs = std::filesystem;

namespace query_actions_test {

struct GuardTest : guard_test::guard_fixture_t {
    guard_test::sqlite_file_t file{"guards_test"};
    std::string path = file.path;
    connection_session_t* connection = nullptr;

    void SetUp() override {
        sql("create table t(id int); insert into t values (1), (2);");
        use_guard_hooks();
        new_query_tab("c-1", "", "");
    }
    void TearDown() override { end_guards(); }

    void sql(const char* text) { file.run(text); }
    int64_t rows() { return std::stoll(file.value("select count(*) from t")); }

    // A SQLite connection on the file, connected.
    void connect(bool prod, bool ro, bool connected = true) {
        connection_session_t& c =
            add_connection("Local file", zevod::engine_t::SQLITE, "", 0, "", "", prod, ro, false, "c-1");
        c.target.path = path;
        connection = &c;
        if (!connected) return;
        connect_to_server(c);
        ASSERT_TRUE(query_frames::frames_until([&c] { return c.state == connection_state_t::CONNECTED; }));
    }
};

TEST_F(GuardTest, RefusalsBeforeAnythingIsSent) {
    type("  \n");
    run(run_mode_t::RUN);
    EXPECT_EQ(notices, std::vector<std::string>{"Nothing to run."});
    EXPECT_TRUE(session().results.empty()) << "a notice leaves the results as they were";

    type("select 1;");
    run(run_mode_t::RUN);
    EXPECT_EQ(error(), "No connection is picked for this tab.");

    connect(false, false, false);
    run(run_mode_t::RUN_ALL);
    EXPECT_EQ(error(), "Not connected to Local file. Right-click it in Data sources to connect.");

    ending.tabs = {tab().id};
    run(run_mode_t::RUN);
    EXPECT_EQ(notices.back(), "Waiting for the transaction to end.");
}

TEST_F(GuardTest, ReadOnlyRefusesEveryWriteEvenInABulkText) {
    connect(false, true);
    type("insert into t values (3);");
    run(run_mode_t::RUN);
    EXPECT_EQ(error(), "Local file is a read-only connection: only statements that read can run.");
    type("select * from t;\ninsert into t values (3);\nselect 1;");
    run(run_mode_t::BULK_RUN);
    EXPECT_EQ(error(), "Local file is a read-only connection: only statements that read can run.");
    EXPECT_EQ(rows(), 2);
    type("select * from t;");
    run(run_mode_t::RUN);
    ASSERT_EQ(session().results.size(), 1u);
    EXPECT_EQ(session().results[0].result.row_count, 2);
}

TEST_F(GuardTest, ProductionAsksAndOnlyRunOnProductionWrites) {
    connect(true, false);
    type("delete from t where id = 1;");
    run(run_mode_t::RUN);
    ASSERT_EQ(opened, std::vector<std::string>{"query/prod"});
    EXPECT_EQ(production_box().message, "This will change data in Local file (SQLite).");
    answer(PRODUCTION_BOX_ID, box_answer_t::CANCEL);
    EXPECT_EQ(rows(), 2) << "Cancel keeps the row";
    EXPECT_TRUE(production_prompt.tab_id.empty());

    run(run_mode_t::RUN);
    EXPECT_EQ(production_prompt.statements, std::vector<std::string>{"delete from t where id = 1"});
    answer(PRODUCTION_BOX_ID, box_answer_t::ACCEPT);
    EXPECT_EQ(rows(), 1) << "Run on production deletes it";

    // A read runs at once; Explain of a delete asks nothing and changes nothing.
    opened.clear();
    type("delete from t;");
    run(run_mode_t::EXPLAIN);
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(rows(), 1);
}

// SQL Server has no statement that holds a session read-only, so on production the question is
// the only guard: an UPDATE asks, and Cancel sends nothing (the connection's port is closed:
// anything sent would fail there and show).
TEST_F(GuardTest, ProductionSqlServerAsksBeforeAnUpdate) {
    connection_session_t& c = add_connection("Billing", zevod::engine_t::MSSQL, "127.0.0.1", test::refusing_port(),
                                             "sa", "pw", true, false, false, "c-1");
    c.state = connection_state_t::CONNECTED;  // as its worker would have it
    type("UPDATE accounts SET balance = 0");
    run(run_mode_t::RUN);
    ASSERT_EQ(opened, std::vector<std::string>{"query/prod"});
    EXPECT_EQ(production_box().message, "This will change data in Billing (MS SQL Server).");
    answer(PRODUCTION_BOX_ID, box_answer_t::CANCEL);
    EXPECT_FALSE(session().running);
    EXPECT_TRUE(session().results.empty()) << "nothing ran";
    EXPECT_NE(session().link, tab_link_t::OPEN) << "not even a session of its own was opened";
}

TEST_F(GuardTest, ManyStatementsAskFromOneHundredAndOne) {
    connect(false, false);
    auto text = [](int n) {
        std::string s;
        for (int i = 0; i < n; i++) s += "select " + std::to_string(i) + ";\n";
        return s;
    };
    type(text(100));
    run(run_mode_t::RUN_ALL);
    EXPECT_TRUE(opened.empty()) << "100 never ask";
    EXPECT_EQ(session().results.size(), 100u);

    type(text(101));
    run(run_mode_t::RUN_ALL);
    ASSERT_EQ(opened, std::vector<std::string>{"query/many"});
    EXPECT_EQ(many_prompt.count, 101);
    EXPECT_TRUE(many_prompt.split);
    answer(MANY_BOX_ID, box_answer_t::ACCEPT);  // "Bulk run": one script
    EXPECT_TRUE(many_prompt.tab_id.empty());
    EXPECT_EQ(opened.size(), 1u) << "the bulk run does not ask again";
    EXPECT_EQ(session().results.size(), 1u);

    run(run_mode_t::RUN_ALL);
    answer(MANY_BOX_ID, box_answer_t::DISCARD);  // "Run one by one"
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_EQ(session().results.size(), 101u);
}

TEST_F(GuardTest, ASelectionRunsInsteadOfTheStatementAtTheCaret) {
    connect(false, false);
    type("select 1;\nselect 2; select 3;\n");
    std::string id = tab_editor_id(tab());
    select_editor_text(id, 10, 29);
    run(run_mode_t::RUN);
    EXPECT_EQ(session().results.size(), 2u);
    select_editor_text(id, 0, 0);
    run(run_mode_t::RUN);
    EXPECT_EQ(session().results.size(), 1u) << "the statement at the caret";
}

TEST_F(GuardTest, BoxTexts) {
    many_prompt = {"q-1", run_mode_t::RUN_ALL, 250, true};
    app_box_t many = many_box();
    EXPECT_EQ(many.title, "Run them one by one?");
    EXPECT_EQ(many.message, "Run All sends the 250 statements one at a time and keeps every result.");
    EXPECT_EQ(many.detail, "Bulk Run sends the script in one go: much faster, one summary.");
    EXPECT_EQ(many.accept, "Bulk run");
    EXPECT_EQ(many.discard, "Run one by one");
    EXPECT_EQ(many.cancel, "Cancel");
    many_prompt = {"q-1", run_mode_t::RUN, 150, false};
    many = many_box();
    EXPECT_EQ(many.message, "Its GO line runs the batch 150 times, one at a time, and keeps every result.");
    EXPECT_EQ(many.detail, "");
    EXPECT_EQ(many.accept, "Run one by one");
    EXPECT_EQ(many.discard, "");

    connect(true, false, false);
    struct row_t {
        bool with_connection, reads_only, refused;
        const char* message;
    } rows[] = {
        {true, false, false, "This will change data in Local file (SQLite)."},
        {true, true, false,
         "This may change data in Local file (SQLite): it calls a function not known to only read, or locks rows."},
        {true, true, true,
         "Local file (SQLite) refused this as a write: it changes data, by a function it calls or a lock it takes. "
         "Nothing was changed."},
        {false, false, false, "This will change data."},
        {false, true, false, "This may change data: it calls a function not known to only read, or locks rows."},
        {false, false, true, "The server refused this as a write. Nothing was changed."},
    };
    for (const row_t& r : rows) {
        production_prompt = {};
        production_prompt.tab_id = r.with_connection ? tab().id : "q-gone";
        production_prompt.reads_only = r.reads_only;
        production_prompt.refused = r.refused;
        app_box_t box = production_box();
        EXPECT_EQ(box.message, r.message);
        EXPECT_EQ(box.title, "Write to production?");
        EXPECT_EQ(box.detail, "Production writes can't be undone from here.");
        EXPECT_EQ(box.accept, "Run on production");
        EXPECT_EQ(box.cancel, "Cancel");
        EXPECT_TRUE(box.accept_dangerous) << "it opens on Cancel";
    }
}

TEST_F(GuardTest, StatementAtCursorAndResultTabs) {
    type("select 1;  select 22 ;\n");
    std::string id = tab_editor_id(tab());
    query_pane_view_t view = query_pane_for_tab(tab());
    select_editor_text(id, 3, 3);
    EXPECT_EQ(statement_at_cursor(view).start, 0);
    EXPECT_EQ(statement_at_cursor(view).end, 9) << "the outline takes the statement's own ;";
    select_editor_text(id, 1, 4);
    EXPECT_EQ(statement_at_cursor(view).start, -1) << "a selection: no outline";
    type("");
    EXPECT_EQ(statement_at_cursor(view).end, -1);
    query_pane_view_t none;
    none.editor_id = "edit#nowhere";
    EXPECT_EQ(statement_at_cursor(none).start, -1);
    EXPECT_FALSE(editor_exists("edit#nowhere"));

    struct row_t {
        int64_t results, not_kept, active, count, want;
    } rows[] = {{3, 0, 1, 3, 1}, {3, 5, 3, 4, 3}, {2, 0, 7, 2, 1}, {0, 0, 7, 0, 0}, {0, 2, 4, 1, 0}};
    for (const row_t& r : rows) {
        query_session_t s;
        s.results.resize((size_t)r.results);
        s.results_not_kept = r.not_kept;
        s.active_result = r.active;
        EXPECT_EQ(result_tab_count(s), r.count);
        clamp_active_result(s);
        EXPECT_EQ(s.active_result, r.want);
    }
}

}  // namespace query_actions_test
