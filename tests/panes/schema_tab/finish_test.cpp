// Finishing a schema tab's apply run from the results its query session kept: success, the
// failing statement among the applied ones (by the step of the run it answers), a repeated
// statement refused, statements alike at two places of a run told apart, a run stopped with a
// message, and a new database that turns the tab into an ordinary tab of it.
#include <gtest/gtest.h>

#include "app/problems.h"
#include "app/sources.h"
#include "base/message.h"
#include "panes/schema_tab/refresh.h"

using namespace vornel;

namespace finish_test {

class schema_finish_test : public ::testing::Test {
  protected:
    void SetUp() override {
        take_notifications();
        tab.id = "s-finish";
        tab.document.kind = tab_kind_t::SCHEMA;
        tab.source = "c-finish";
        tab.database = "shop";
        auto c = std::make_unique<connection_session_t>();
        c->id = "c-finish";
        c->name = "c";
        c->engine = zevod::engine_t::MARIADB;
        connection = c.get();
        connection_sessions.push_back(std::move(c));
    }
    void TearDown() override {
        forget_schema_tab(tab.id);
        forget_query(tab.id);
        connection_sessions.clear();
        take_notifications();
    }
    static std::vector<std::string> shown() {
        std::vector<std::string> texts;
        for (const notification_t& n : take_notifications())
            if (!n.close) texts.push_back(n.text);
        return texts;
    }
    // The session's results: one per statement, `failing` (from 0) an ERROR, -1 none. The run's
    // first `own` steps are its own (a new database's CREATE), the rest the plan's; with
    // `stepless` the results answer no step (the run's own stop).
    query_session_t& ran(const std::vector<std::string>& sent, int64_t failing, int64_t own = 0,
                         bool stepless = false) {
        query_session_t& session = query_session(tab.id);
        clear_query_results(session);
        session.run = {};
        for (size_t i = 0; i < sent.size(); i++)
            session.run.add(sent[i], (int64_t)i < own ? zevod::step_role_t::FRAME : zevod::step_role_t::PLAN,
                            (int64_t)i - own);
        for (size_t i = 0; i < sent.size(); i++) {
            query_result_t& r = session.results.emplace_back();
            r.sql = sent[i];
            r.step = stepless ? -1 : (int64_t)i;
            if ((int64_t)i == failing) zevod::set_result_error(r.result, 1062, "Duplicate entry 'Ann'");
            if ((int64_t)i == failing) break;
            r.result.kind = zevod::result_kind_t::OK;
        }
        return session;
    }
    tab_t tab;
    connection_session_t* connection = nullptr;
};

const std::vector<std::string> THREE = {"ALTER TABLE a ADD x int;", "ALTER TABLE b ADD UNIQUE (name);",
                                        "DROP TABLE c;"};

TEST_F(schema_finish_test, a_run_that_went_through) {
    schema_tab_t& state = schema_tab_state(tab.id);
    state.run_error = "old";
    state.unread_reason = "old";
    note_applied_statements(state, THREE);
    finish_schema_run(state, tab, ran(THREE, -1));
    EXPECT_FALSE(state.run_failed);
    EXPECT_EQ(state.run_error, "");
    EXPECT_EQ(state.unread_reason, "");
    EXPECT_TRUE(state.applied.empty());
    EXPECT_EQ(state.applied_ran, -1);
    EXPECT_EQ(shown(), std::vector<std::string>{"Schema changes applied"});
    EXPECT_EQ(state.waiting_for_tables_version, 0) << "waits for the tables, though the connection is off";
}

TEST_F(schema_finish_test, the_failing_statement_among_the_applied_ones) {
    struct case_t {
        std::string_view name;
        std::vector<std::string> sent;
        int64_t ran;
        std::string_view failed_sql;
        std::string_view error;
        int64_t own = 0;
        bool stepless = false;
    } cases[] = {
        // The statements that ran before the refused one stay done, and the error says which.
        {"the second fails",
         {" \nALTER TABLE a ADD x int;\t", "\t ALTER TABLE b ADD UNIQUE (name);\r\n"},
         1,
         "ALTER TABLE b ADD UNIQUE (name);",
         "Duplicate entry 'Ann'\n1 of the 3 statements ran before it and stay done:\n1. ALTER TABLE a ADD x int;"},
        {"the third fails",
         {"ALTER TABLE a ADD x int;", "ALTER TABLE b ADD UNIQUE (name);", "DROP TABLE c;"},
         2,
         "DROP TABLE c;",
         "Duplicate entry 'Ann'\n2 of the 3 statements ran before it and stay done:\n1. ALTER TABLE a ADD x "
         "int;\n2. ALTER TABLE b ADD UNIQUE (name);"},
        {"the first fails", {"ALTER TABLE a ADD x int;"}, 0, "ALTER TABLE a ADD x int;", "Duplicate entry 'Ann'"},
        {"an error that answers no step",
         {"ALTER TABLE a ADD x int;", "ALTER TABLE b ADD UNIQUE (name);"},
         -1,
         "ALTER TABLE b ADD UNIQUE (name);",
         "Duplicate entry 'Ann'",
         0,
         true},
        {"a statement of its own", {"CREATE DATABASE shop;"}, -1, "CREATE DATABASE shop;", "Duplicate entry 'Ann'", 1},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        schema_tab_t& state = schema_tab_state(tab.id);
        state.version = 5;
        note_applied_statements(state, THREE);
        finish_schema_run(state, tab, ran(c.sent, (int64_t)c.sent.size() - 1, c.own, c.stepless));
        EXPECT_TRUE(state.run_failed);
        EXPECT_EQ(state.run_error, c.error);
        EXPECT_EQ(state.run_error_sql, c.failed_sql);
        EXPECT_EQ(state.run_error_version, 5);
        EXPECT_TRUE(state.changes_need_refresh);
        EXPECT_EQ(state.applied_ran, c.ran);
        EXPECT_EQ(state.applied.size(), c.ran >= 0 ? 3u : 0u);
        EXPECT_EQ(shown(), std::vector<std::string>{});
        forget_schema_tab(tab.id);
    }
}

// The run of an apply's row checks: rows that don't fit refuse the change with nothing run, a
// check that failed or was cancelled refuses it too, and rows that fit send the statements.
TEST_F(schema_finish_test, row_checks_refuse_before_anything_runs) {
    auto check = [](std::string column, std::string fault, std::string key) {
        zevod::row_check_t made;
        made.table = "befund";
        made.column = std::move(column);
        made.fault = std::move(fault);
        made.row_key = std::move(key);
        made.sql = "SELECT 1";
        return made;
    };
    constexpr std::string_view NOT_RUN =
        "The rows fit the changes, but nothing was run: Not connected to c. Apply again.";
    // One result per check: its count and example cells; an empty count is an ERROR result.
    struct answer_t {
        std::string count, example;
        bool example_null = false;
    };
    struct case_t {
        std::string_view name;
        std::vector<zevod::row_check_t> checks;
        std::vector<answer_t> answers;
        bool cancelled;
        std::string_view error;
    } cases[] = {
        // The rows fit, but the tab's connection is gone by then: said, not left unsaid.
        {"rows fit", {check("a", "NULL", "id")}, {{"0", "", true}}, false, NOT_RUN},
        {"no duplicates at all (SUM over nothing)",
         {check("a", "values that repeat", "")},
         {{"", "", true}},
         false,
         NOT_RUN},
        {"a value too long",
         {check("text_kurz", "values longer than 5 characters", "")},
         {{"2", "Kontrolle in 3 Monaten"}},
         false,
         "Rows of befund don't fit the change: 2 rows hold values longer than 5 characters in text_kurz, such as "
         "'Kontrolle in 3 Monaten'. Nothing was run."},
        {"NULLs named by a row's key, and a second check",
         {check("a", "NULL", "id"), check("b", "values that repeat", "")},
         {{"1", "7"}, {"4", "x, y"}},
         false,
         "Rows of befund don't fit the change: 1 row holds NULL in a, such as the row with id 7. Nothing was run.\n"
         "Rows of befund don't fit the change: 4 rows hold values that repeat in b, such as 'x, y'. Nothing was run."},
        {"a check that failed",
         {check("a", "NULL", "id")},
         {{"ERROR", ""}},
         false,
         "The rows could not be checked before the change: canceling statement. Nothing was run."},
        {"a check that was cancelled",
         {check("a", "NULL", "id")},
         {{"ERROR", ""}},
         true,
         "The rows could not be checked before the change (cancelled): canceling statement. Nothing was run."},
        {"the plan's own statement refused in the checks' replay, after a check that fit",
         {check("a", "NULL", "id")},
         {{"0", "", true}, {"PLAN", ""}},
         false,
         "The server refuses the changes: canceling statement. Nothing was run."},
        {"a check with no answer",
         {check("a", "NULL", "id"), check("b", "NULL", "id")},
         {{"0", "", true}},
         false,
         "The rows could not be checked before the change: the check stopped early. Nothing was run."},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        schema_tab_t& state = schema_tab_state(tab.id);
        state.apply_stage = apply_stage_t::CHECKING_ROWS;
        state.row_checks = c.checks;
        query_session_t& session = query_session(tab.id);
        clear_query_results(session);
        session.run = {};
        int64_t checks = 0;
        for (const answer_t& a : c.answers) {
            query_result_t& r = session.results.emplace_back();
            r.sql = "SELECT 1";
            r.step = (int64_t)session.run.steps.size();
            if (a.count == "PLAN")
                session.run.add("ALTER TABLE befund ADD COLUMN y int NOT NULL;", zevod::step_role_t::PLAN, 0);
            else
                session.run.add(r.sql, zevod::step_role_t::CHECK, checks++);
            if (a.count == "PLAN") {
                r.sql = "ALTER TABLE befund ADD COLUMN y int NOT NULL;";
                state.pending_statements = {r.sql};
                zevod::set_result_error(r.result, 57014, "canceling statement");
                continue;
            }
            if (a.count == "ERROR") {
                zevod::set_result_error(r.result, 57014, "canceling statement");
                r.cancelled = c.cancelled;
                continue;
            }
            r.result.kind = zevod::result_kind_t::ROWS;
            r.result.columns.resize(2);
            if (a.count.empty())
                zevod::append_null_cell(r.result);
            else
                zevod::append_result_cell(r.result, a.count);
            if (a.example_null)
                zevod::append_null_cell(r.result);
            else
                zevod::append_result_cell(r.result, a.example);
            r.result.row_count = 1;
        }
        finish_schema_run(state, tab, session);
        EXPECT_EQ(state.apply_stage, apply_stage_t::IDLE);
        EXPECT_EQ(state.run_error, c.error);
        EXPECT_EQ(state.run_failed, !c.error.empty());
        EXPECT_TRUE(state.applied.empty()) << "no statement ran";
        EXPECT_EQ(state.waiting_for_tables_version, -1) << "nothing changed: no read-back";
        EXPECT_EQ(shown(), std::vector<std::string>{});
        forget_schema_tab(tab.id);
    }
}

// A plan may repeat a statement: the refused one is named by its place in the run, not by its
// first copy, in the run itself and in its rehearsal (answers without rows kept as one result).
TEST_F(schema_finish_test, a_repeated_statement_is_named_by_its_place) {
    const std::string add = "ALTER TABLE a ADD x int;", other = "ALTER TABLE b ADD y int;";
    // Each result answers the step of the first statement it stands for.
    auto answers = [&](std::vector<int64_t> counts, const std::string& refused,
                       const zevod::statement_run_t& run) -> query_session_t& {
        query_session_t& session = query_session(tab.id);
        clear_query_results(session);
        session.run = run;
        int64_t step = 0;
        for (int64_t n : counts) {
            query_result_t& r = session.results.emplace_back();
            r.sql = add;
            r.statement_count = n;
            r.step = step;
            step += n;
            r.result.kind = zevod::result_kind_t::OK;
        }
        query_result_t& r = session.results.emplace_back();
        r.sql = refused;
        r.step = step;
        zevod::set_result_error(r.result, 1060, "Duplicate column name 'x'");
        return session;
    };
    struct case_t {
        std::string_view name;
        std::vector<std::string> plan;
        std::vector<int64_t> before;  // the statements each result before the refused one stands for
        int64_t ran;
    } cases[] = {
        {"the second of two", {add, add}, {1}, 1},
        {"after others kept as one result", {other, add, add}, {2}, 2},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        schema_tab_t& state = schema_tab_state(tab.id);
        note_applied_statements(state, c.plan);
        zevod::statement_run_t plain;
        for (size_t i = 0; i < c.plan.size(); i++) plain.add(c.plan[i], zevod::step_role_t::PLAN, (int64_t)i);
        finish_schema_run(state, tab, answers(c.before, add, plain));
        EXPECT_EQ(state.applied_ran, c.ran);
        EXPECT_EQ(state.run_error_repeat, 1) << "its line is the second copy's";
        EXPECT_NE(state.run_error.find(base::message("\n% of the % statements ran before it", c.ran, c.plan.size())),
                  std::string::npos)
            << state.run_error;
        forget_schema_tab(tab.id);

        // The rehearsal: its CREATE DATABASE first, kept with the plan's first statements.
        schema_tab_t& rehearsed = schema_tab_state(tab.id);
        rehearsed.pending_statements = c.plan;
        rehearsed.apply_stage = apply_stage_t::REHEARSING;
        rehearsed.rehearsal.plan = c.plan;
        rehearsed.rehearsal.scratch = "vornel_rehearsal_0000000000000001";
        std::vector<zevod::rehearsal_statement_t> steps;
        for (const std::string& s : c.plan) steps.push_back({zevod::rehearsal_role_t::RUN, s});
        rehearsed.rehearsal.run =
            zevod::rehearsal_run(zevod::engine_t::MARIADB, rehearsed.rehearsal.scratch, "", {}, steps, {});
        std::vector<int64_t> before = c.before;
        before[0]++;
        query_session_t& session = answers(before, add, rehearsed.rehearsal.run);
        finish_schema_run(rehearsed, tab, session);
        EXPECT_EQ(
            rehearsed.run_error.rfind(base::message("MariaDB refused statement % of %", c.ran + 1, c.plan.size()), 0),
            0u)
            << rehearsed.run_error;
        EXPECT_EQ(rehearsed.run_error_repeat, 1);
        forget_schema_tab(tab.id);
    }
}

// A statement alike at two places of a run (two checks asking the same query, a plan statement
// the same as a check's own) is told apart by the step its answer comes from: each refusal names
// the check whose rows don't fit, and an error is the plan's or the checks' by where it stood.
TEST_F(schema_finish_test, statements_alike_at_two_places_answer_by_their_step) {
    const std::string ask = "SELECT COUNT(*), MIN(v) FROM vornel_row_check_1";
    const std::string update = "UPDATE befund SET a = NULL WHERE a = ''";
    auto check = [&](std::string column, std::vector<std::string> setup) {
        zevod::row_check_t made;
        made.table = "befund";
        made.column = std::move(column);
        made.fault = "NULL";
        made.sql = ask;
        made.setup = std::move(setup);
        return made;
    };
    using zevod::step_role_t;
    struct step_t {
        std::string sql;
        step_role_t role;
        int64_t index;
        bool guard = false;
    };
    // An answer: its step, and its count and example cells ("ERROR": refused).
    struct answer_t {
        int64_t step;
        std::string count, example;
    };
    struct case_t {
        std::string_view name;
        apply_stage_t run;
        std::vector<step_t> steps;
        std::vector<answer_t> answers;
        std::string_view error;
    } cases[] = {
        {"the second of two checks asking the same query, in the plan's transaction",
         apply_stage_t::RUNNING_ROWS_FIRST,
         {{"BEGIN", step_role_t::FRAME, -1},
          {update, step_role_t::PLAN, 0},
          {ask, step_role_t::CHECK, 0, true},
          {ask, step_role_t::CHECK, 1, true},
          {"COMMIT", step_role_t::FRAME, -1},
          {"ALTER TABLE befund MODIFY a int NOT NULL", step_role_t::PLAN, 1}},
         {{0, "", ""}, {1, "", ""}, {2, "0", ""}, {3, "3", "x"}},
         "Rows of befund don't fit the change: 3 rows hold NULL in b, such as 'x'. Nothing was run."},
        {"the second of two checks asking the same query, in the plan's script",
         apply_stage_t::RUNNING_CHECKED,
         {{ask, step_role_t::CHECK, 0, true},
          {ask, step_role_t::CHECK, 1, true},
          {"ALTER TABLE befund ALTER a SET NOT NULL", step_role_t::PLAN, 0}},
         {{1, "ERROR", ""}, {1, "2", "y"}},
         "Rows of befund don't fit the change: 2 rows hold NULL in b, such as 'y'. Nothing was run."},
        {"a check's own statement, the same as the plan's, refused in the checks' run",
         apply_stage_t::CHECKING_ROWS,
         {{"BEGIN", step_role_t::FRAME, -1},
          {update, step_role_t::PLAN, 0},
          {"ROLLBACK", step_role_t::FRAME, -1},
          {update, step_role_t::OWN, 0},
          {ask, step_role_t::CHECK, 0}},
         {{0, "", ""}, {1, "", ""}, {2, "", ""}, {3, "ERROR", ""}},
         "The rows could not be checked before the change: canceling statement. Nothing was run."},
        {"the plan's statement, the same as a check's own, refused in the plan's script",
         apply_stage_t::RUNNING_CHECKED,
         {{update, step_role_t::OWN, 0}, {ask, step_role_t::CHECK, 0, true}, {update, step_role_t::PLAN, 0}},
         {{2, "ERROR", ""}, {2, "ERROR", ""}},
         "The server refuses the changes: canceling statement. Nothing was run."},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        schema_tab_t& state = schema_tab_state(tab.id);
        state.row_checks = {check("a", {update}), check("b", {})};
        state.pending_statements = {update, "ALTER TABLE befund MODIFY a int NOT NULL"};
        note_applied_statements(state, state.pending_statements);
        state.apply_stage = c.run;
        query_session_t& session = query_session(tab.id);
        clear_query_results(session);
        session.run = {};
        for (const step_t& s : c.steps) session.run.add(s.sql, s.role, s.index).guard = s.guard;
        session.bulk_run = c.run == apply_stage_t::RUNNING_CHECKED;
        for (const answer_t& a : c.answers) {
            query_result_t& r = session.results.emplace_back();
            r.step = a.step;
            r.sql = session.run.steps[(size_t)a.step].sql;
            if (a.count == "ERROR") {
                zevod::set_result_error(r.result, 57014, "canceling statement");
                continue;
            }
            r.result.kind = a.count.empty() ? zevod::result_kind_t::OK : zevod::result_kind_t::ROWS;
            if (a.count.empty()) continue;
            r.result.columns.resize(2);
            zevod::append_result_cell(r.result, a.count);
            zevod::append_result_cell(r.result, a.example);
            r.result.row_count = 1;
        }
        finish_schema_run(state, tab, session);
        EXPECT_EQ(state.run_error, c.error);
        EXPECT_TRUE(state.run_refused) << "nothing of the plan stayed done";
        session.bulk_run = false;
        forget_schema_tab(tab.id);
    }
}

TEST_F(schema_finish_test, a_run_stopped_with_a_message_counts_as_failed) {
    schema_tab_t& state = schema_tab_state(tab.id);
    query_session_t& session = ran({"ALTER TABLE a ADD x int;"}, -1);
    stop_query(session, "Stopped: the connection was closed.");
    finish_schema_run(state, tab, session);
    EXPECT_TRUE(state.run_failed);
    EXPECT_FALSE(state.run_error.empty());
    EXPECT_EQ(shown(), std::vector<std::string>{});
}

TEST_F(schema_finish_test, a_created_database_turns_the_tab_into_a_tab_of_it) {
    tab.new_database = true;
    tab.new_database_name = "shop2";
    tab.name = "new_database";
    schema_tab_t& state = schema_tab_state(tab.id);
    state.creating_database = "shop2";
    state.creating_connection = "c-finish";
    state.sql_version = 3;

    // The CREATE DATABASE itself failed: the tab stays as it was.
    finish_schema_run(state, tab, ran({"CREATE DATABASE shop2;"}, 0, 1));
    EXPECT_TRUE(tab.new_database);
    EXPECT_EQ(tab.name, "new_database");
    EXPECT_EQ(state.waiting_for_tables_version, -1);

    connection->chose_databases = true;
    connection->databases = {"shop"};
    finish_schema_run(state, tab, ran({"CREATE DATABASE shop2;", "CREATE TABLE t (id int);"}, -1, 1));
    EXPECT_FALSE(tab.new_database);
    EXPECT_EQ(tab.name, "shop2");
    EXPECT_EQ(tab.database, "shop2");
    EXPECT_EQ(tab.new_database_name, "shop2");
    EXPECT_EQ(tab.source, "c-finish");
    EXPECT_EQ(connection->databases, (std::vector<std::string>{"shop", "shop2"}));
    EXPECT_EQ(shown(), (std::vector<std::string>{"Schema changes applied", "Created shop2"}));
    EXPECT_EQ(state.waiting_for_tables_version, 0);
    EXPECT_EQ(state.sql_version, -1);
}

}  // namespace finish_test
