// A run of statements as one value: each step tagged with what it is to the run (a plan's
// statement and its place in the plan, a row check's query, a check's own statement, the run's own
// transaction or setting), its ending, and how it is sent. Its answers are read by the step they
// answer (query_result_t::step), never by their text: a plan may repeat a statement, or hold one
// the same as a check's.
//
// Made by the schema apply's builders (schema_rows.h, schema_rehearsal.h) and by a query tab's run
// (plain_statement_run), and taken whole by the runner (app/queries.h). Plain values: any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zevod {

enum class step_role_t : uint8_t {
    STATEMENT = 0,  // a statement the user ran
    PLAN = 1,       // the plan's statement `plan`
    CHECK = 2,      // check `check`'s query: one row, how many rows don't fit and one of their values
    OWN = 3,        // a statement of check `check`'s own, making or removing what it reads through
    FRAME = 4,      // the run's own: a transaction, a setting, a scratch database and its copies
    READ = 5,       // a read of the run's own, answering `read`
};

struct run_step_t {
    std::string sql;
    step_role_t role = step_role_t::STATEMENT;
    int64_t plan = -1;   // PLAN: the statement's index in the plan
    int64_t check = -1;  // CHECK, OWN: the check's index in the checks the run was made of
    int64_t read = -1;   // READ: which of the run's reads
    // A check whose first cell, unless NULL, empty or "0", stops the run: its ending follows.
    bool guard = false;
    // Where not empty, the step runs on a session of its own, these statements first
    // (zevod::request_t::beside).
    std::vector<std::string> beside;
};

struct statement_run_t {
    std::vector<run_step_t> steps;
    // Sent after the steps, also after one of them failed or was cancelled; its steps answer as
    // steps.size() + their index.
    std::vector<run_step_t> ending;
    // Where not empty, the steps are sent as this one script, each of them one of its statements.
    std::string script;
    // The first step makes the run's database: it is sent before the database is there.
    bool create_database_first = false;
    bool explain = false;

    static run_step_t make(std::string sql, step_role_t role, int64_t index) {
        run_step_t step;
        step.sql = std::move(sql);
        step.role = role;
        if (role == step_role_t::PLAN) step.plan = index;
        if (role == step_role_t::CHECK || role == step_role_t::OWN) step.check = index;
        if (role == step_role_t::READ) step.read = index;
        return step;
    }
    run_step_t& add(std::string sql, step_role_t role, int64_t index = -1) {
        return steps.emplace_back(make(std::move(sql), role, index));
    }
    run_step_t& add_ending(std::string sql, step_role_t role, int64_t index = -1) {
        return ending.emplace_back(make(std::move(sql), role, index));
    }
    // The step a result answers (steps, then the ending), or null.
    const run_step_t* at(int64_t step) const {
        if (step < 0) return nullptr;
        if (step < (int64_t)steps.size()) return &steps[(size_t)step];
        step -= (int64_t)steps.size();
        return step < (int64_t)ending.size() ? &ending[(size_t)step] : nullptr;
    }
    std::vector<std::string> statements() const {
        std::vector<std::string> out;
        for (const run_step_t& step : steps) out.push_back(step.sql);
        return out;
    }
    std::vector<std::string> ending_statements() const {
        std::vector<std::string> out;
        for (const run_step_t& step : ending) out.push_back(step.sql);
        return out;
    }
};

// A query tab's run: the user's statements, one step each, and `ending` (an explain's rollback)
// after them.
inline statement_run_t plain_statement_run(const std::vector<std::string>& statements, std::string_view ending = {}) {
    statement_run_t run;
    for (const std::string& sql : statements) run.add(sql, step_role_t::STATEMENT);
    if (!ending.empty()) run.add_ending(std::string(ending), step_role_t::STATEMENT);
    return run;
}

}  // namespace zevod
