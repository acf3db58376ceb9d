// Running a query tab's SQL: which statements a run command runs, the guards in front of the
// sessions (read-only connections refuse writes, production connections ask first), and the
// prompts that ask: many statements, production, and the records of the transaction-ending,
// drop and leave-prepared questions.
// UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/startup.h"
#include "zevod/engine.h"
#include "zevod/statement_run.h"
#include "zevod/worker.h"

namespace vuzar {
struct ui_t;
}

namespace vornel {

struct tab_t;
struct connection_session_t;
struct query_session_t;

enum class run_mode_t : uint8_t { RUN = 0, RUN_ALL = 1, EXPLAIN = 2, BULK_RUN = 3 };

// More statements than this ask before running one at a time.
inline constexpr size_t MANY_STATEMENTS = 100;

void request_query_run(tab_t& tab, run_mode_t mode, bool asked);
// The run's ending runs after its steps even when one of them fails (queries.h, run_ending). Its
// OWN steps make and remove its own temporary objects and touch no stored data: the guards pass
// them by, and they alone may write on a production session. `answered`: a production question
// that covered this run was answered yes already; it runs with writes allowed and isn't asked
// again.
void request_statement_run(tab_t& tab, std::string_view database, const zevod::statement_run_t& run,
                           bool answered = false);

// ---- Prompt records ---------------------------------------------------------------------------

struct many_prompt_t {
    std::string tab_id;  // empty: no question waits
    run_mode_t mode = run_mode_t::RUN;
    int64_t count = 0;
    bool split = false;  // false: one batch repeated by its GO line
};

struct production_prompt_t {
    std::string tab_id;
    std::string database;
    std::vector<std::string> statements;  // a bulk run: the whole text
    zevod::statement_run_t run;           // what a yes starts
    bool refused = false;                 // the server refused it as a write
    bool reads_only = false;              // no statement writes; some may have effects
    // The schema tab's plan (`statements`): a yes goes back to the tab's apply, which sends its
    // checks, rehearsal and statements without asking again.
    bool schema_plan = false;
};

enum class ending_action_t : uint8_t {
    CLOSE_TAB = 0,
    CLOSE_TAB_UNSAVED = 1,
    SAVE_AND_CLOSE_TAB = 2,
    DISCONNECT_TAB = 3,
    DISCONNECT_CONNECTION = 4,
    EDIT_CONNECTION = 5,
    SAVE_CONNECTION = 6,
    ASK_REMOVE_CONNECTION = 7,
    REMOVE_CONNECTION = 8,
    QUIT = 9,
    NONE = 10,
};

struct drop_prompt_t {
    ending_action_t action = ending_action_t::NONE;
    std::vector<std::string> tabs;
    std::string tab;
    std::string connection;
    bool statement_may_commit = false;
    bool commit_out = false;
    bool go_on_later = false;
    bool asking = false;  // the box is open
};

struct ending_step_t {
    std::string tab_id;
    std::string sql;
    std::string xid;
    std::string database;
    zevod::engine_t engine = zevod::engine_t::MARIADB;
    bool commits = false;
    int64_t request_id = 0;  // 0 while queued
};

// The one transaction ending.
struct ending_t {
    std::vector<std::string> tabs;
    std::vector<ending_step_t> steps;
    ending_action_t action = ending_action_t::NONE;
    std::string resume_tab;
    std::string resume_connection;
    bool done = false;
    bool failed = false;
    std::string failure;
};

extern many_prompt_t many_prompt;
extern production_prompt_t production_prompt;
extern drop_prompt_t drop_prompt;
extern ending_t ending;

inline constexpr std::string_view MANY_BOX_ID = "query/many";
inline constexpr std::string_view PRODUCTION_BOX_ID = "query/prod";
inline constexpr std::string_view ENDING_BOX_ID = "query/tx";
inline constexpr std::string_view ABANDON_BOX_ID = "query/abandon";
inline constexpr std::string_view DROP_BOX_ID = "query/drop";

// The tab is among the tabs being ended (from the question on, until the ending is cleared).
bool tab_in_ending(std::string_view tab_id);
// Steps are queued or the ending is done and not yet acted on.
bool ending_under_way();
// The tab's first queued step has been sent.
bool ending_step_out(std::string_view tab_id);

// ---- Transaction endings ------------------------------------------------------------------------
//
// Before an action that ends tabs' server sessions, ask_before_ending: true lets the caller act
// now; false puts the action on hold behind the question (or refuses it with a notice, or waits
// behind a drop question), and go_on resumes it once every tab's transaction is ended.

bool ask_before_ending(ending_action_t action, const std::vector<std::string>& tab_ids,
                       std::string_view resume_connection);
// query.commit and query.rollback: ends one tab's transaction with nothing on hold.
void end_tab_transaction(tab_t& tab, bool commit);
// Queues and starts the steps for the ending's tabs.
void send_ending(bool commit);
void send_next_ending_step(std::string_view tab_id);
// Takes the reply of an ending step; false for any other reply.
bool take_ending_reply(query_session_t& session, zevod::reply_t& reply);
void fail_ending(query_session_t& session, std::string_view message);
// Cancels the tab's step that is out; false when none is.
bool cancel_ending_step(query_session_t& session);
// The tab's session is forgotten (or its link dropped): it leaves the ending.
void leave_ending(std::string_view tab_id);
void clear_ending();
void go_on_ending();
void go_on(ending_action_t action, std::string_view tab_id, connection_session_t* connection);

// The question of the ending box for these tabs.
std::string ending_question(const std::vector<std::string>& tab_ids);
struct ending_split_t {
    std::vector<std::string> failed;
    std::vector<std::string> others;
};
ending_split_t ending_tabs_by_transaction(const std::vector<std::string>& tab_ids);
// The tab commits: Commit was chosen and its transaction did not fail.
bool ending_commits(std::string_view tab_id, bool commit);
// The prepared ids of the ending tabs' sessions, tab by tab.
std::vector<std::string> ending_xids();
// Every transaction the ending tabs still hold is a prepared one.
bool ending_only_xa();
std::string first_prepared_tab(const std::vector<std::string>& tab_ids);
std::string link_connection_of(std::string_view tab_id);
// The names of the open tabs with these ids, joined with ", ".
std::string tab_names(const std::vector<std::string>& tab_ids);

// ---- Production refusal, drop and cancel --------------------------------------------------------

// The server refused these statements as a write in a production session: ask to run them again
// with writes allowed.
void ask_production_refused(query_session_t& session, std::string_view database,
                            const std::vector<std::string>& statements, bool bulk_run, bool explain_run);
// Cancels what the tab has out; a tab still busy 5 s after its first cancel is asked to drop.
void cancel_command(tab_t& tab);
void ask_to_drop(ending_action_t action, const std::vector<std::string>& tab_ids, std::string_view tab,
                 std::string_view connection);
// After a drop (or its tabs came back): resumes the drop's action, now or after the ending.
void go_on_after_drop();

// The connection of the open tab the production prompt names; null when gone.
connection_session_t* production_connection();

// The boxes' texts as they stand now.
app_box_t many_box();
app_box_t production_box();
app_box_t ending_box();
app_box_t drop_box();
app_box_t abandon_box();

// Reads the answers of the five boxes and carries them out; resumes what waits.
void update_query_prompts(vuzar::ui_t& ui);
// Builds the boxes that are open.
void build_query_prompts(vuzar::ui_t& ui);

// Fills the seams of the command table and the query road with these operations.
void use_query_actions();

}  // namespace vornel
