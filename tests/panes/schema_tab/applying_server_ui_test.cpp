// The schema tab's header while its changes apply on the fixture MariaDB server, in real frames on
// the offscreen target: the test's own link holds a transaction that read the table, so the tab's
// ALTER TABLE waits for the table's metadata lock. The header says what the run waits for, Discard
// is disabled and Cancel stands where Apply was; pressing Cancel ends the run, and the server's
// error becomes the tab's run problem.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/activity.h"
#include "app/data_folder.h"
#include "app/files.h"
#include "app/queries.h"
#include "app/query_frames.h"
#include "app/schema_tab.h"
#include "app/sources.h"
#include "app/tabs.h"
#include "base/clock.h"
#include "editor/module.h"
#include "panes/pane_frames.h"
#include "panes/schema_tab/editing.h"
#include "panes/schema_tab/refresh.h"
#include "panes/schema_tab/screen.h"
#include "support/patience.h"
#include "support/servers.h"
#include "vuzar/input/input.h"
#include "vuzar/widgets/message_boxes.h"

namespace applying_server_ui_test {

using namespace vornel;

class SchemaApplying : public pane_test::frames_fixture_t {
  protected:
    vornel_test::environment_t env;
    std::string data_dir;
    std::string database;

    void SetUp() override {
        frames_fixture_t::SetUp();
        char pattern[] = "/tmp/vornel-data-XXXXXX";
        data_dir = mkdtemp(pattern);
        env.set("VORNEL_DIR", data_dir.c_str());
        ASSERT_TRUE(take_settings_dir().ok);
        use_editor_hooks();
        use_schema_tab_hooks();
        use_schema_tab_editing();

        database = "schemaapplying_" + std::to_string(getpid());
        admin("DROP DATABASE IF EXISTS " + database);
        ASSERT_TRUE(admin("CREATE DATABASE " + database).ok);
        test::server_login_t l = login();
        l.database = database;
        ASSERT_TRUE(test::mariadb(l, "CREATE TABLE items (id INT PRIMARY KEY, label VARCHAR(40))").ok);

        connection_sessions.clear();
        connection_session_t& c = add_connection("Shop", zevod::engine_t::MARIADB, login().host, login().port,
                                                 login().user, login().password, false, false, false, "c-1");
        c.login_database = login().database;
        connect_to_server(c);
        open_tabs.clear();
        tab_t tab;
        tab.id = "t1";
        tab.name = database;
        tab.document.kind = tab_kind_t::SCHEMA;
        tab.source = "c-1";
        tab.database = database;
        open_tabs.push_back(tab);
        active_tab = 0;
        window_size(800, 600);
        // The window's order: the tab's update, then the replies of the connections and links.
        k.update = [this] {
            if (tab_t* t = current_tab()) update_schema_tab(ui, *t);
            process_database_replies();
        };
        k.body = [this] {
            column([this] {
                if (tab_t* t = current_tab()) build_schema_tab(ui, *t);
            });
        };
    }
    void TearDown() override {
        // Never leave the shared server locked: the holder's transaction ends before anything else.
        release_lock();
        for (tab_t& t : open_tabs) {
            forget_schema_tab(t.id);
            forget_schema_editor_lists(t.id);
            forget_editor(tab_sql_editor_id(t));
            forget_editor(schema_review_editor_id(t));
        }
        open_tabs.clear();
        active_tab = -1;
        query_frames::forget_all();
        free_activity();
        reset_tab_hooks();
        admin("DROP DATABASE IF EXISTS " + database);
        std::filesystem::remove_all(data_dir);
    }

    static test::server_login_t login() { return test::mariadb_login(); }
    static test::oracle_result_t admin(const std::string& sql) { return test::mariadb(login(), sql); }

    tab_t& tab() { return open_tabs[0]; }
    static schema_tab_t& state() { return schema_tab_state("t1"); }

    // Frames until `done` holds, at most test::PATIENCE_MS.
    bool frames_until(const std::function<bool()>& done) {
        const int64_t until = base::monotonic_ms() + test::PATIENCE_MS;
        while (!done()) {
            if (base::monotonic_ms() > until) return false;
            frame();
            usleep(2000);
        }
        return true;
    }
    // The tables read, the last run finished by the tab and its tables taken.
    bool settled() {
        connection_database_t* d = find_catalog_database(*find_connection("c-1"), database);
        query_session_t* session = find_query_session("t1");
        return d && d->tables_read && !d->reading && !d->from_cache &&
               state().baseline_tables_version == d->tables_version && state().waiting_for_tables_version < 0 &&
               !state().changes_need_refresh &&
               !(session && (session->running || session->completed_runs != state().completed_runs_seen));
    }

    // The test's own link (a session without a tab runs on a link of its own): a transaction that
    // has read the table holds its metadata lock until it ends.
    void hold_lock() {
        query_session_t& holder = query_session("holder");
        start_query(holder, *find_connection("c-1"), database,
                    zevod::plain_statement_run({"BEGIN", "SELECT * FROM items"}), true);
        query_frames::run_frames(holder);
        ASSERT_TRUE(link_holds_transaction(holder));
    }
    void release_lock() {
        query_session_t* holder = find_query_session("holder");
        connection_session_t* c = find_connection("c-1");
        if (holder == nullptr || c == nullptr || !link_holds_transaction(*holder)) return;
        start_query(*holder, *c, database, zevod::plain_statement_run({"ROLLBACK"}), true);
        query_frames::run_frames(*holder);
        EXPECT_FALSE(link_holds_transaction(*holder));
    }
    // How many columns of the test's database go by `name`, from the server's own client.
    std::string columns_named(std::string_view name) {
        test::oracle_result_t r = admin("SELECT count(*) FROM information_schema.columns WHERE table_schema = '" +
                                        database + "' AND column_name = '" + std::string(name) + "'");
        return r.ok && !r.rows.empty() ? r.rows[0][0] : r.error;
    }
    // What the server says the tab's statement is doing, from the server's own client.
    std::string server_state_of(std::string_view statement_start) {
        test::oracle_result_t r = admin("SELECT state FROM information_schema.processlist WHERE db = '" + database +
                                        "' AND info LIKE '" + std::string(statement_start) + "%'");
        return r.ok && !r.rows.empty() ? r.rows[0][0] : std::string();
    }
};

TEST_F(SchemaApplying, CancelEndsAWaitingRunAndItsErrorIsTheRunProblem) {
    ASSERT_TRUE(frames_until([&] { return find_connection("c-1")->state == connection_state_t::CONNECTED; }))
        << find_connection("c-1")->error;
    state().view = schema_view_t::ALTER;
    ASSERT_TRUE(frames_until([&] { return settled(); }));
    set_editor_text(tab_sql_editor_id(tab()), "ALTER TABLE items ADD COLUMN note varchar(20);");
    read_typed_schema_sql(tab(), state(), false);
    ASSERT_TRUE(frames_until([&] { return state().pending_statements.size() == 1 && !state().changes_need_refresh; }));
    hold_lock();

    press(vuzar::p_id("schematab/apply"));
    ASSERT_TRUE(schema_review_open(ui));
    ASSERT_TRUE(frames_until([&] { return !schema_review_checking(state()); }));
    frame();
    press(vuzar::p_dialog_button_id(vuzar::p_id(SCHEMA_REVIEW_BUTTONS_ID), 0));
    ASSERT_TRUE(frames_until([&] { return server_state_of("ALTER TABLE") == "Waiting for table metadata lock"; }));
    frame();

    // Applying: the status says what the run waits for, Discard is disabled, Cancel stands where
    // Apply was.
    EXPECT_TRUE(shows("Applying · Waiting for Shop to answer…"));
    const vuzar::control_t* discard = control(vuzar::p_id("schematab/discard"));
    ASSERT_NE(discard, nullptr);
    EXPECT_FALSE(discard->enabled);
    EXPECT_EQ(control(vuzar::p_id("schematab/apply")), nullptr);
    const vuzar::control_t* cancel = control(vuzar::p_id("schematab/cancel"));
    ASSERT_NE(cancel, nullptr);
    EXPECT_TRUE(cancel->enabled);
    window_png("SCHEMA_PNG_DIR", "schema_applying");

    // Cancel ends the run while the lock is still held; the server's error is the run problem.
    press(vuzar::p_id("schematab/cancel"));
    ASSERT_TRUE(frames_until([&] { return settled(); })) << state().run_error;
    EXPECT_EQ(server_state_of("ALTER TABLE"), "");
    ASSERT_NE(state().run_error, "");
    const std::vector<schema_tab_problem_t> problems = schema_problems(state());
    ASSERT_FALSE(problems.empty());
    EXPECT_EQ(problems[0].source, schema_problem_source_t::RUN);
    EXPECT_EQ(problems[0].message, state().run_error);
    EXPECT_FALSE(problems[0].is_warning);
    EXPECT_EQ(state().run_error_sql, "ALTER TABLE items ADD COLUMN note varchar(20);");
    EXPECT_EQ(problems[0].line, 1) << "at the cancelled statement in the typed SQL";
    // The statement did not run: the typed SQL stays pending, and Apply is back.
    EXPECT_EQ(editor_text(tab_sql_editor_id(tab())), "ALTER TABLE items ADD COLUMN note varchar(20);");
    EXPECT_EQ(state().pending_statements.size(), 1u) << state().pending_sql;
    frame();
    EXPECT_TRUE(shows("1 pending change · 1 error"));
    const vuzar::control_t* apply = control(vuzar::p_id("schematab/apply"));
    ASSERT_NE(apply, nullptr);
    EXPECT_TRUE(apply->enabled) << schema_apply_blocked(tab(), find_connection("c-1"), state());
    EXPECT_EQ(control(vuzar::p_id("schematab/cancel")), nullptr);
    window_png("SCHEMA_PNG_DIR", "schema_applying_cancelled");

    release_lock();
    EXPECT_EQ(columns_named("note"), "0");
}

// A plan reading a view over another database's table: the review says it is checking what copies
// of the tables can't hold, with Apply disabled, then names the plan unproven and why; the one
// Apply runs it.
TEST_F(SchemaApplying, TheReviewNamesAnUnprovenPlanBeforeApply) {
    const std::string other = database + "_other";
    admin("DROP DATABASE IF EXISTS " + other);
    ASSERT_TRUE(admin("CREATE DATABASE " + other + "; CREATE TABLE " + other + ".x (id int PRIMARY KEY); INSERT INTO " +
                      other + ".x VALUES (1); CREATE VIEW " + database + ".vx AS SELECT id FROM " + other + ".x;")
                    .ok);
    ASSERT_TRUE(frames_until([&] { return find_connection("c-1")->state == connection_state_t::CONNECTED; }))
        << find_connection("c-1")->error;
    state().view = schema_view_t::ALTER;
    ASSERT_TRUE(frames_until([&] { return settled(); }));
    set_editor_text(tab_sql_editor_id(tab()),
                    "ALTER TABLE items ADD COLUMN n int;\n\nUPDATE items SET n = (SELECT COUNT(*) FROM vx);");
    read_typed_schema_sql(tab(), state(), false);
    ASSERT_TRUE(frames_until([&] { return state().pending_statements.size() == 2 && !state().changes_need_refresh; }));

    press(vuzar::p_id("schematab/apply"));
    ASSERT_TRUE(schema_review_open(ui));
    const vuzar::id_t apply = vuzar::p_dialog_button_id(vuzar::p_id(SCHEMA_REVIEW_BUTTONS_ID), 0);
    // While the check reads, the review says so and Apply waits.
    ASSERT_TRUE(frames_until([&] {
        if (schema_review_checking(state())) {
            const vuzar::control_t* button = control(apply);
            EXPECT_TRUE(button && !button->enabled);
        }
        return !schema_review_checking(state());
    }));
    frame();
    const std::string note =
        "These changes can't be proven before they run: statement 2 names `vx`, which copies of the tables don't "
        "hold, since view `vx` names another database. MariaDB can't undo a statement, so if it refuses one, those "
        "before it stay done.";
    EXPECT_TRUE(shows(note));
    ASSERT_NE(control(apply), nullptr);
    EXPECT_TRUE(control(apply)->enabled);
    window_png("SCHEMA_PNG_DIR", "schema_review_unproven");

    press(apply);
    ASSERT_TRUE(frames_until([&] { return settled() && !schema_review_open(ui); })) << state().run_error;
    EXPECT_EQ(state().run_error, "");
    EXPECT_EQ(columns_named("n"), "1");
    admin("DROP DATABASE IF EXISTS " + other);
}

}  // namespace applying_server_ui_test
