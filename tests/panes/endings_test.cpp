// Transaction endings, the close-tab prompt and the drop question, end to end on real SQLite
// files (a tab's own session holds the transaction the worker reports) and over fake replies
// where a server's answer can't be had from SQLite: the states of the one ending, the questions'
// texts, leaving an ending, cancelling a step, the quit waiting for it, stuck tabs and the drop.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "app/data_folder.h"
#include "app/queries.h"
#include "app/query_frames.h"
#include "app/sources.h"
#include "app/startup.h"
#include "app/tabs.h"
#include "app/update.h"
#include "base/clock.h"
#include "guard_fixture.h"
#include "panes/query_actions.h"
#include "panes/shell/close_prompt.h"
#include "vuzar/ui.h"

using namespace vornel;
namespace fs = std::filesystem;
using zevod::transaction_state_t;

namespace endings_test {

// Counts to the end of time: a statement that keeps its worker busy until cancelled.
constexpr const char* ENDLESS =
    "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c;";

struct Endings : guard_test::guard_fixture_t {
    guard_test::sqlite_file_t file{"endings_test"};
    std::string path = file.path;
    connection_session_t* connection = nullptr;
    vornel_test::environment_t env;
    std::string data_dir;

    void SetUp() override {
        char folder[] = "/tmp/endings-data-XXXXXX";
        data_dir = mkdtemp(folder);
        env.set("VORNEL_DIR", data_dir.c_str());
        sql("create table t(id int); insert into t values (1), (2);");
        use_guard_hooks();
        take_notifications();
        connection_session_t& c =
            add_connection("Local file", zevod::engine_t::SQLITE, "", 0, "", "", false, false, false, "c-1");
        c.target.path = path;
        connection = &c;
        connect_to_server(c);
        ASSERT_TRUE(query_frames::frames_until([&c] { return c.state == connection_state_t::CONNECTED; }));
    }
    void TearDown() override {
        close_prompt_tab_id.clear();
        drop_prompt = {};
        end_guards();
        reset_quit_state();
        fs::remove_all(data_dir);
    }

    void sql(const char* text) { file.run(text); }
    // Rows of t, read by another connection (it sees only what was committed).
    int64_t rows() { return std::stoll(file.value("select count(*) from t")); }

    // A new query tab on the file, its text typed and run whole; gives its id.
    std::string tab_running(std::string_view text, run_mode_t mode = run_mode_t::RUN_ALL) {
        new_query_tab("c-1", "", "");
        tab_t& t = open_tabs.back();
        active_tab = static_cast<int64_t>(open_tabs.size()) - 1;
        std::string id = tab_editor_id(t);
        set_editor_text(id, text);
        request_query_run(t, mode, false);
        return t.id;
    }
    std::string tab_in_transaction(std::string_view text = "begin; insert into t values (9);") {
        std::string id = tab_running(text);
        query_frames::run_frames(query_session(id));
        EXPECT_EQ(tab_transaction(id), transaction_state_t::OPEN) << "the worker reports the open transaction";
        return id;
    }
};

// Closing a tab with an open transaction asks first; the close prompt for its unsaved text comes
// only after the transaction ended, and the answer decides what the file keeps.
TEST_F(Endings, CloseAsksThenEndsTheTransactionThenAsksToSave) {
    struct case_t {
        box_answer_t ending;
        int64_t rows;  // what the file holds after
        bool closed;
    };
    for (case_t c : {case_t{box_answer_t::DISCARD, 2, true}, case_t{box_answer_t::ACCEPT, 3, true},
                     case_t{box_answer_t::CANCEL, 2, false}}) {
        opened.clear();
        std::string id = tab_in_transaction();
        request_close_tab(open_tab_index(id));
        ASSERT_EQ(opened, std::vector<std::string>{"query/tx"});
        app_box_t box = ending_box();
        EXPECT_EQ(box.title, "Commit the transaction?");
        EXPECT_EQ(box.message, "Untitled-1 has an open transaction.");
        EXPECT_EQ(box.detail, "The tab's connection closes with it.");
        EXPECT_EQ(box.discard, "Roll back");
        EXPECT_TRUE(tab_in_ending(id));
        press(ENDING_BOX_ID, c.ending);
        if (!c.closed) {
            EXPECT_TRUE(ending.tabs.empty()) << "Cancel clears the ending";
            EXPECT_EQ(open_tabs.size(), 1u);
            EXPECT_EQ(tab_transaction(id), transaction_state_t::OPEN) << "the transaction stays open";
            // The tab's own query.rollback ends it, with nothing on hold.
            end_tab_transaction(open_tabs[0], false);
            end_frames();
            EXPECT_EQ(tab_transaction(id), transaction_state_t::NONE);
            EXPECT_EQ(open_tabs.size(), 1u) << "nothing resumed";
        } else {
            end_frames();
            EXPECT_EQ(rows(), c.rows);
            ASSERT_EQ(opened, (std::vector<std::string>{"query/tx", "shell/close"}));
            EXPECT_EQ(close_box().message, "Save changes to Untitled-1?");
            EXPECT_EQ(close_box().name, "close");
            press(CLOSE_BOX_ID, box_answer_t::DISCARD);
            EXPECT_TRUE(open_tabs.empty()) << "Don't save closes it";
        }
        EXPECT_EQ(rows(), c.rows);
        while (!open_tabs.empty()) close_tab(0);
        sql("delete from t where id = 9;");
    }
}

TEST_F(Endings, CloseWithoutTransactionOrChangesClosesAtOnceAndCancelKeepsTheTab) {
    new_query_tab("c-1", "", "");
    request_close_tab(0);
    EXPECT_TRUE(open_tabs.empty());
    EXPECT_TRUE(opened.empty());

    tab_running("select 1;");
    query_frames::run_frames(query_session(open_tabs[0].id));
    request_close_tab(0);
    ASSERT_EQ(opened, std::vector<std::string>{"shell/close"});
    press(CLOSE_BOX_ID, box_answer_t::CANCEL);
    EXPECT_EQ(open_tabs.size(), 1u);
    EXPECT_TRUE(close_prompt_tab_id.empty());
    // An answer for a tab closed meanwhile does nothing.
    request_close_tab(0);
    close_tab(0);
    press(CLOSE_BOX_ID, box_answer_t::DISCARD);
    EXPECT_TRUE(open_tabs.empty());
}

// Two tabs of one connection hold transactions: one question names both, both COMMITs go out
// together, and the disconnect comes after both answered.
TEST_F(Endings, DisconnectAsksOnceForEveryTabAndGoesOnAfterBoth) {
    std::string a = tab_in_transaction();
    std::string b = tab_in_transaction("begin; select 1;");
    std::vector<std::string> ids;
    for (const query_session_t* s : tabs_in_transaction("c-1")) ids.push_back(s->tab_id);
    ASSERT_EQ(ids, (std::vector<std::string>{a, b}));
    EXPECT_FALSE(ask_before_ending(ending_action_t::DISCONNECT_CONNECTION, ids, "c-1"));
    EXPECT_EQ(ending_box().message, "Untitled-1, Untitled-2 have open transactions.");
    EXPECT_EQ(ending_box().detail, "The server's connections close.");
    press(ENDING_BOX_ID, box_answer_t::ACCEPT);
    ASSERT_EQ(ending.steps.size(), 2u);
    EXPECT_NE(ending.steps[0].request_id, 0);
    EXPECT_NE(ending.steps[1].request_id, 0) << "both tabs' COMMITs are out at once";
    EXPECT_EQ(connection->state, connection_state_t::CONNECTED);
    end_frames();
    EXPECT_EQ(rows(), 3) << "committed";
    EXPECT_EQ(connection->state, connection_state_t::OFF) << "then disconnected";
    EXPECT_FALSE(ending_under_way());
}

// The replies an ending step can get, over fake replies: the step leaves the queue, and the
// ending fails, warns or goes on.
TEST_F(Endings, StepRepliesDecideTheEndingsOutcome) {
    new_query_tab("c-1", "", "");
    const std::string id = open_tabs[0].id;
    query_session(id);
    auto error_result = [](std::string_view text, int64_t code) {
        zevod::result_t r;
        r.kind = zevod::result_kind_t::ERROR;
        r.error.assign(text);
        r.error_code = code;
        return r;
    };
    struct case_t {
        const char* what;
        std::string xid;
        bool ok;
        zevod::result_t result;
        zevod::result_t more;
        transaction_state_t after;
        bool failed;
        std::string failure;
        std::string toast;
    };
    zevod::result_t fine;
    fine.kind = zevod::result_kind_t::OK;
    const case_t cases[] = {
        {"committed", "", true, fine, fine, transaction_state_t::NONE, false, "", ""},
        {"refused", "", true, error_result("lock wait", 1205), fine, transaction_state_t::OPEN, true,
         "The transaction could not be ended: lock wait", "The transaction could not be ended: lock wait"},
        {"an error among the further results", "", true, fine, error_result("late", 1), transaction_state_t::NONE, true,
         "The transaction could not be ended: late", "The transaction could not be ended: late"},
        {"nested", "", true, fine, fine, transaction_state_t::OPEN, true,
         "The transaction is still open after the COMMIT: it is nested. End it here before going on.",
         "The transaction is still open after the COMMIT: it is nested. End it here before going on."},
        {"prepared id already ended", "X'6A',X'',1", true, error_result("XAER_NOTA", 1397), fine,
         transaction_state_t::NONE, false, "",
         "XA branch 'j' was already ended, by another session or the server: whether it committed can't be told "
         "here."},
    };
    for (const case_t& c : cases) {
        clear_ending();
        ending.action = ending_action_t::NONE;
        ending.tabs = {id};
        ending_step_t step;
        step.tab_id = id;
        step.sql = c.xid.empty() ? "COMMIT" : "XA COMMIT " + c.xid;
        step.xid = c.xid;
        step.engine = zevod::engine_t::MARIADB;
        step.commits = true;
        step.request_id = 41;
        ending.steps.push_back(step);
        zevod::reply_t other;
        other.request_id = 40;
        EXPECT_FALSE(take_ending_reply(query_session(id), other)) << "another request's reply is not taken";

        zevod::reply_t reply;
        reply.request_id = 41;
        reply.ok = c.ok;
        reply.result = c.result;
        if (c.more.kind == zevod::result_kind_t::ERROR) reply.more_results.push_back(c.more);
        reply.transaction = c.after;
        take_notifications();
        EXPECT_TRUE(take_ending_reply(query_session(id), reply)) << c.what;
        EXPECT_TRUE(ending.steps.empty()) << c.what;
        EXPECT_TRUE(ending.done) << c.what;
        EXPECT_EQ(ending.failed, c.failed) << c.what;
        EXPECT_EQ(ending.failure, c.failure) << c.what;
        std::vector<std::string> toasts = query_frames::shown();
        EXPECT_EQ(toasts.empty() ? std::string() : toasts.back(), c.toast) << c.what;
        // DONE: with nothing on hold the ending is cleared, failed or not.
        update_query_prompts(app_ui());
        EXPECT_FALSE(ending_under_way()) << c.what;
        EXPECT_TRUE(ending.tabs.empty()) << c.what;
    }
}

TEST_F(Endings, QuestionsInTheirPluralAndFailedForms) {
    for (int i = 0; i < 3; i++) new_query_tab("c-1", "", "");
    const std::string a = open_tabs[0].id, b = open_tabs[1].id, c = open_tabs[2].id;
    auto hold = [](const std::string& id, transaction_state_t state) {
        query_session_t& s = query_session(id);
        s.link = tab_link_t::OPEN;
        s.link_connection_id = "c-1";
        s.transaction = state;
    };
    hold(a, transaction_state_t::FAILED);
    hold(b, transaction_state_t::OPEN);
    hold(c, transaction_state_t::OPEN);
    EXPECT_EQ(ending_question({b}), "Untitled-2 has an open transaction.");
    EXPECT_EQ(ending_question({b, c}), "Untitled-2, Untitled-3 have open transactions.");
    EXPECT_EQ(ending_question({a}), "The transaction in Untitled-1 failed: only a rollback ends it.");
    EXPECT_EQ(ending_question({a, b}),
              "The transaction in Untitled-1 failed: only a rollback ends it. Untitled-2 has an open transaction: "
              "Commit commits it, and rolls back the failed.");
    EXPECT_EQ(ending_question({a, b, c}),
              "The transaction in Untitled-1 failed: only a rollback ends it. Untitled-2, Untitled-3 have an open "
              "transaction: Commit commits them, and rolls back the failed.");
    EXPECT_FALSE(ending_commits(a, true));
    EXPECT_TRUE(ending_commits(b, true));
    EXPECT_FALSE(ending_commits(b, false));

    // Only failed tabs: the box offers the rollback alone.
    ending.tabs = {a};
    ending.action = ending_action_t::QUIT;
    app_box_t box = ending_box();
    EXPECT_EQ(box.title, "Roll back the transaction?");
    EXPECT_EQ(box.accept, "Roll back");
    EXPECT_EQ(box.discard, "");
    EXPECT_EQ(box.detail, "Every connection closes with Vornel.");

    // Prepared ids name their fate by the server's version.
    connection->engine = zevod::engine_t::MARIADB;
    query_session_t& s = query_session(b);
    s.xa_prepared = {"X'6A',X'',1"};
    s.xa_databases = {"shop"};
    ending.tabs = {a, b};
    ending.action = ending_action_t::CLOSE_TAB;
    connection->server_version = "10.11.6-MariaDB";
    EXPECT_EQ(ending_box().title, "Commit the transaction?");
    EXPECT_EQ(ending_box().detail,
              "The tab's connection closes with it. XA branch 'j' is prepared: the server keeps it, locks and all, "
              "until it is committed or rolled back.");
    s.xa_prepared.push_back("X'6B',X'',1");
    connection->server_version = "10.4.2-MariaDB";
    EXPECT_EQ(ending_box().detail,
              "The tab's connection closes with it. XA branches 'j' and 'k' are prepared: closing the session rolls "
              "them back (MariaDB before 10.5).");
    EXPECT_EQ(ending_xids(), (std::vector<std::string>{"X'6A',X'',1", "X'6B',X'',1"}));
    EXPECT_FALSE(ending_only_xa()) << "a live transaction is left";
    ending.failure = "lock wait";
    app_box_t abandon = abandon_box();
    EXPECT_EQ(abandon.title, "Leave the XA branch prepared?");
    EXPECT_EQ(abandon.message, "XA branches 'j' and 'k' could not be ended: lock wait");
    EXPECT_EQ(abandon.detail,
              "Go on without ending them and the server keeps them, locks and all. Another session can end them "
              "later: XA RECOVER lists them, and XA COMMIT or XA ROLLBACK ends each.");
    EXPECT_EQ(abandon.accept, "Close anyway");
    s.transaction = transaction_state_t::NONE;
    query_session(a).transaction = transaction_state_t::NONE;
    EXPECT_TRUE(ending_only_xa());
    ending = {};
}

// The question is asked (ASKED); tabs that are forgotten leave it, and the last one clears it.
// Under way (SENDING), a forgotten tab's steps go, and the ending is done when none is left.
TEST_F(Endings, ForgottenTabsLeaveTheEnding) {
    std::string a = tab_in_transaction();
    std::string b = tab_in_transaction("begin; select 1;");
    EXPECT_FALSE(ask_before_ending(ending_action_t::DISCONNECT_CONNECTION, {a, b}, "c-1"));
    close_tab(open_tab_index(a));
    EXPECT_EQ(ending.tabs, std::vector<std::string>{b});
    EXPECT_EQ(ending.action, ending_action_t::DISCONNECT_CONNECTION);
    close_tab(open_tab_index(b));
    EXPECT_TRUE(ending.tabs.empty()) << "the last tab gone clears the question";
    EXPECT_FALSE(ending_under_way());
    EXPECT_EQ(rows(), 2);

    ending.tabs = {"q-x", "q-y"};
    ending.steps = {ending_step_t{"q-x", "COMMIT", "", "", zevod::engine_t::SQLITE, true, 5},
                    ending_step_t{"q-y", "COMMIT", "", "", zevod::engine_t::SQLITE, true, 6}};
    leave_ending("q-x");
    EXPECT_FALSE(ending.done);
    leave_ending("q-y");
    EXPECT_TRUE(ending.done) << "the last step gone";
    ending = {};
}

// A run in the way: a step queued behind it can be cancelled before it runs; a tab that runs
// refuses the question with a notice; a tab stuck after Cancel asks to drop instead.
TEST_F(Endings, BusyTabsRefuseCancelledStepsFailAndStuckTabsAskToDrop) {
    std::string id = tab_in_transaction();
    tab_t* tab = open_tab_with_id(id);
    set_editor_text(tab_editor_id(*tab), ENDLESS);
    request_query_run(*tab, run_mode_t::RUN_ALL, false);
    query_session_t& s = query_session(id);
    ASSERT_TRUE(s.running) << (s.results.empty() ? "" : s.results.back().result.error) << notices.size();
    EXPECT_FALSE(ask_before_ending(ending_action_t::CLOSE_TAB, {id}, {}));
    EXPECT_EQ(notices.back(), "A query is running in Untitled-1: cancel it, or wait for it, first.");
    EXPECT_TRUE(ending.tabs.empty());

    // Stuck: the first cancel was asked 5 s ago and the worker is still busy.
    // (The UI clock counts from the program's start.)
    while (vuzar::time_now() < 5.1) usleep(20000);
    s.cancel_asked_at = 0.05;
    ASSERT_TRUE(tab_stuck(s));
    EXPECT_FALSE(ask_before_ending(ending_action_t::CLOSE_TAB, {id}, {}));
    ASSERT_EQ(opened.back(), "query/drop");
    EXPECT_EQ(drop_prompt.action, ending_action_t::CLOSE_TAB);
    EXPECT_EQ(drop_prompt.tabs, std::vector<std::string>{id});
    app_box_t box = drop_box();
    EXPECT_EQ(box.message,
              "Untitled-1 hasn't stopped 5 s after Cancel: the server may still be rolling back or committing, or it "
              "or the network is down.");
    EXPECT_EQ(box.accept, "Close anyway");
    EXPECT_EQ(box.cancel, "Wait");
    EXPECT_TRUE(box.accept_dangerous) << "it opens on Wait";
    EXPECT_FALSE(drop_prompt.statement_may_commit) << "a read is out";
    EXPECT_FALSE(drop_prompt.commit_out);
    EXPECT_EQ(box.detail,
              "Going on drops the connection. Whether the statement it waits on ran is unknown; the server rolls back "
              "an open transaction when it finds the connection gone, unless that statement committed it.");

    // The tab's own Cancel asks the same, for nothing on hold.
    cancel_command(*tab);
    EXPECT_EQ(drop_prompt.action, ending_action_t::NONE);
    EXPECT_EQ(drop_box().accept, "Disconnect");
    press(DROP_BOX_ID, box_answer_t::CANCEL);  // "Wait"
    EXPECT_TRUE(s.running) << "Wait leaves it running";

    EXPECT_FALSE(ask_before_ending(ending_action_t::CLOSE_TAB, {id}, {}));
    press(DROP_BOX_ID, box_answer_t::ACCEPT);
    EXPECT_FALSE(s.running);
    EXPECT_NE(s.results.back().result.error.find("The tab's connection was dropped"), std::string::npos)
        << s.results.back().result.error;
    // The close goes on: no transaction is left, the unsaved text asks.
    EXPECT_EQ(opened.back(), "shell/close");
    EXPECT_EQ(rows(), 2) << "the transaction was not committed";

    // A COMMIT step of an ending out on a stuck tab: the drop says so.
    new_query_tab("c-1", "", "");
    const std::string other = open_tabs.back().id;
    query_session(other);
    ending.tabs = {other};
    ending.steps = {ending_step_t{other, "COMMIT", "", "", zevod::engine_t::SQLITE, true, 99}};
    ask_to_drop(ending_action_t::QUIT, {other}, {}, {});
    EXPECT_TRUE(drop_prompt.commit_out);
    EXPECT_EQ(drop_prompt.tab, other) << "the first tab stands for the missing one";
    EXPECT_EQ(drop_box().detail,
              "Going on drops the connection with its COMMIT unanswered: whether the transaction committed is "
              "unknown.");
    EXPECT_EQ(drop_box().accept, "Quit anyway");
    ending = {};
}

// A step queued behind other work: Cancel takes it off the worker's queue, and the tab's part of
// the ending fails with the transaction still open.
TEST_F(Endings, AStepCancelledBeforeItRanFailsTheEnding) {
    std::string id = tab_in_transaction();
    tab_t* tab = open_tab_with_id(id);
    set_editor_text(tab_editor_id(*tab), ENDLESS);
    request_query_run(*tab, run_mode_t::RUN_ALL, false);
    query_session_t& s = query_session(id);
    ASSERT_TRUE(s.running);
    ending.tabs = {id};
    ending.steps = {ending_step_t{id, "COMMIT", "", "", zevod::engine_t::SQLITE, true, 0}};
    send_next_ending_step(id);
    ASSERT_NE(ending.steps[0].request_id, 0);
    EXPECT_TRUE(ending_step_out(id));
    EXPECT_TRUE(tab_busy(id)) << "a step out keeps the tab busy";
    EXPECT_TRUE(cancel_ending_step(s));
    EXPECT_TRUE(ending.steps.empty());
    EXPECT_TRUE(ending.failed);
    EXPECT_EQ(ending.failure, "Cancelled before it ran: the transaction is still open.");
    EXPECT_TRUE(ending.done);
    EXPECT_EQ(query_frames::shown().back(), "Cancelled before it ran: the transaction is still open.");
    EXPECT_FALSE(cancel_ending_step(s)) << "no step out: a cancel goes to the run";
    update_query_prompts(app_ui());
    EXPECT_TRUE(ending.tabs.empty()) << "nothing was on hold";
    EXPECT_EQ(rows(), 2);
}

TEST_F(Endings, ADropsActionWaitsForTheEndingUnderWay) {
    new_query_tab("c-1", "", "");
    new_query_tab("c-1", "", "");
    const std::string a = open_tabs[0].id, b = open_tabs[1].id;
    ending.action = ending_action_t::CLOSE_TAB;
    ending.resume_tab = a;
    ending.tabs = {a};
    ending.steps = {ending_step_t{a, "COMMIT", "", "", zevod::engine_t::SQLITE, true, 77}};

    // The ending's own action and tab: the ending resumes it itself.
    drop_prompt.action = ending_action_t::CLOSE_TAB;
    drop_prompt.tab = a;
    go_on_after_drop();
    EXPECT_FALSE(drop_prompt.go_on_later);
    // Another action waits until the ending is over.
    drop_prompt.tab = b;
    go_on_after_drop();
    EXPECT_TRUE(drop_prompt.go_on_later);
    update_query_prompts(app_ui());
    EXPECT_EQ(open_tabs.size(), 2u) << "not while the ending is under way";
    // The step's reply: the ending closes a, then the waiting close of b goes on.
    zevod::reply_t reply;
    reply.request_id = 77;
    reply.ok = true;
    reply.result.kind = zevod::result_kind_t::OK;
    EXPECT_TRUE(take_ending_reply(query_session(a), reply));
    update_query_prompts(app_ui());
    EXPECT_TRUE(open_tabs.empty()) << "a by the ending, then b by the drop";
    EXPECT_FALSE(drop_prompt.go_on_later);
}

// A save of the connection form that waited for an ending saves nothing once the form is gone.
TEST_F(Endings, ASaveThatWaitedSavesOnlyTheFormThatAsked) {
    const std::string name = connection->name;
    go_on(ending_action_t::SAVE_CONNECTION, {}, connection);
    ASSERT_EQ(connection_sessions.size(), 1u) << "no connection made from a closed form";
    EXPECT_EQ(connection_sessions[0]->name, name);
}

// The quit asks like any other action and, once every tab's transaction is committed, quits.
TEST_F(Endings, TheQuitWaitsForTheEndingThenQuits) {
    EXPECT_TRUE(app_hooks.ask_before_ending(app_ui(), tabs_in_transaction(""))) << "nothing to end: no question";
    std::string a = tab_in_transaction();
    request_quit(app_ui());
    EXPECT_FALSE(quitting);
    EXPECT_EQ(ending.action, ending_action_t::QUIT);
    EXPECT_EQ(ending_box().detail, "Every connection closes with Vornel.");
    press(ENDING_BOX_ID, box_answer_t::ACCEPT);
    EXPECT_FALSE(quitting) << "not before the COMMIT answered";
    end_frames();
    EXPECT_TRUE(quitting);
    EXPECT_EQ(rows(), 3);
    EXPECT_EQ(tab_transaction(a), transaction_state_t::NONE);
}

}  // namespace
