// The script run: a SCRIPT request runs a whole SQL text as one transaction on the worker's
// connection. Guards refuse a script before anything is sent (an open transaction, a
// transaction statement of its own, a foreign-key setting in the middle); single-row INSERTs with
// the same head are joined into one multi-row INSERT; SQLite's foreign-key and legacy ALTER TABLE
// settings are handled around the transaction; and every ending gets a message that says what was
// saved.
//
// Called by the worker's request runner (worker.cpp) on the worker thread. The run takes the
// core's mutex only to publish its progress and to read the cancel flag; it holds no lock while a
// statement runs.
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "base/ascii.h"
#include "base/message.h"
#include "zevod/dialect_transactions.h"
#include "zevod/same_rules.h"
#include "zevod/script_file.h"
#include "zevod/session.h"
#include "zevod/sql_classify.h"
#include "zevod/sql_pragma.h"
#include "zevod/sql_stream.h"
#include "zevod/sql_tables.h"
#include "zevod/sql_text.h"
#include "zevod/worker.h"

namespace zevod {

static constexpr int64_t BATCH_BYTES = 1048575;
static constexpr int64_t BATCH_STATEMENTS = 500;
static constexpr int64_t NOTICES_KEPT = 100;

static std::string plural(int64_t n) {
    return n == 1 ? std::string() : std::string("s");
}

// A setting read back is on exactly when the first cell of the first row is "1".
static bool p_setting_on(const result_t& result) {
    if (result.kind != result_kind_t::ROWS || result.row_count == 0 || result.columns.empty()) return false;
    cell_value_t cell = read_result_cell(result, 0, 0);
    return !cell.is_null && cell.text == "1";
}

static bool p_has_row(const result_t& result) {
    return result.kind == result_kind_t::ROWS && result.row_count > 0 && !result.columns.empty();
}

// The rows of a foreign-key check, each row's cells joined by a tab (NULL as empty).
static std::vector<std::string> broken_key_rows(const result_t& result) {
    std::vector<std::string> rows;
    for (int64_t row = 0; row < result.row_count; row++) {
        std::string text;
        for (size_t column = 0; column < result.columns.size(); column++) {
            if (column > 0) text += '\t';
            cell_value_t cell = read_result_cell(result, row, (int64_t)column);
            if (!cell.is_null) text += cell.text;
        }
        rows.push_back(std::move(text));
    }
    return rows;
}

// The engine's warnings say that tables outside transactions kept their changes after a ROLLBACK.
static bool rollback_left_writes(connection_t& connection) {
    int64_t code = ENGINES[connection.engine].not_rolled_back_error;
    result_t warnings = read_warnings(connection);
    if (code == 0 || warnings.kind != result_kind_t::ROWS || warnings.columns.size() < 2) return false;
    for (int64_t row = 0; row < warnings.row_count; row++) {
        cell_value_t cell = read_result_cell(warnings, row, 1);
        if (cell.is_null || cell.text.empty()) continue;
        std::string digits(cell.text);
        char* end = nullptr;
        long long value = std::strtoll(digits.c_str(), &end, 10);
        if (end && *end == 0 && value == code) return true;
    }
    return false;
}

// "Line %" when the round's statements all begin on its first line, else "Lines %–%".
static std::string script_line_range(std::string_view text, int64_t first_line, int64_t start_offset,
                                     std::string_view last_statement) {
    int64_t last_start = last_statement.data() - text.data();
    int64_t line = first_line;
    for (int64_t i = start_offset; i < last_start; i++)
        if (text[(size_t)i] == '\n') line++;
    if (line == first_line) return base::message("Line %", first_line);
    return base::message("Lines %\u2013%", first_line, line);
}

// The statement's words, upper-cased and joined by one space, its closing semicolon left out:
// "BEGIN TRANSACTION". Quoted names and strings make it nothing to compare ("").
static std::string plain_words(std::string_view statement, const sql_rules_t& rules) {
    sql_reading_t reading = read_sql_words(statement, rules, 8);
    std::string out;
    for (const sql_read_word_t& word : reading.words) {
        if (word.kind == sql_token_kind_t::SEMICOLON) continue;
        if (word.kind != sql_token_kind_t::WORD || word.variable) return {};
        if (!out.empty()) out += ' ';
        out += uppercase(word.text);
    }
    return out;
}

// A begin or a commit that asks for nothing but the transaction itself, in the engine's spellings.
// A begin with options (READ ONLY, ISOLATION LEVEL, IMMEDIATE) asks for more than the run's own.
static bool p_plain_transaction_word(protocol_t protocol, std::string_view statement, const sql_rules_t& rules,
                                     bool begin) {
    static constexpr std::string_view MARIADB_BEGINS[] = {"BEGIN", "BEGIN WORK", "START TRANSACTION"};
    static constexpr std::string_view MARIADB_COMMITS[] = {"COMMIT", "COMMIT WORK"};
    static constexpr std::string_view POSTGRES_BEGINS[] = {"BEGIN", "BEGIN WORK", "BEGIN TRANSACTION",
                                                           "START TRANSACTION"};
    static constexpr std::string_view POSTGRES_COMMITS[] = {"COMMIT", "COMMIT WORK", "COMMIT TRANSACTION",
                                                            "END",    "END WORK",    "END TRANSACTION"};
    static constexpr std::string_view SQLITE_BEGINS[] = {"BEGIN", "BEGIN TRANSACTION", "BEGIN DEFERRED",
                                                         "BEGIN DEFERRED TRANSACTION"};
    static constexpr std::string_view SQLITE_COMMITS[] = {"COMMIT", "COMMIT TRANSACTION", "END", "END TRANSACTION"};
    std::span<const std::string_view> forms;
    switch (protocol) {
        case protocol_t::MARIADB:
            forms = begin ? std::span<const std::string_view>(MARIADB_BEGINS) : MARIADB_COMMITS;
            break;
        case protocol_t::POSTGRES:
            forms = begin ? std::span<const std::string_view>(POSTGRES_BEGINS) : POSTGRES_COMMITS;
            break;
        case protocol_t::SQLITE:
            forms = begin ? std::span<const std::string_view>(SQLITE_BEGINS) : SQLITE_COMMITS;
            break;
        case protocol_t::MSSQL:  // a GO batch's BEGIN TRAN is read with the batch
            return false;
    }
    std::string words = plain_words(statement, rules);
    for (std::string_view form : forms)
        if (words == form) return true;
    return false;
}

namespace {

// The working state of one run.
struct script_run_t {
    worker_core_t& core;
    connection_t& connection;
    const request_t& request;
    reply_t& reply;
    engine_t engine;
    const engine_info_t& info;
    std::string prepared;  // the request's text as the run sends it (script_file.h)
    std::string_view sql;
    std::vector<std::string_view> statements;
    std::vector<sql_rules_t> cut_rules;  // each statement's: the rules the script was cut by there
    std::vector<int64_t> cut_at;         // each statement's index in the script as cut (request_t::guards)
    int64_t count = 0;
    sql_rules_t split_rules;
    sql_rules_t current_rules;
    int64_t first_index = 0;
    int64_t end_index = 0;
    int64_t blocked_index = -1;
    int64_t round_trips = 0;
    int64_t affected_total = 0;
    bool rows_uncounted = false;
    int64_t notices_added = 0;
    int64_t notices_noted = 0;
    int64_t saved_through = 0;
    std::string note;
    std::vector<std::string> passed_over;  // what the run took as its own or left out, said with its summary
    // Settings around the run.
    bool first_sets_keys = false;
    bool last_sets_keys = false;
    bool first_turns_keys_off = false;
    std::vector<std::string> broken_before;
    bool legacy_in_script = false;
    bool legacy_read = false;
    bool legacy_was_on = false;

    script_run_t(worker_core_t& c, connection_t& conn, const request_t& req, reply_t& rep)
        : core(c),
          connection(conn),
          request(req),
          reply(rep),
          engine(conn.engine),
          info(ENGINES[conn.engine]),
          sql(req.sql) {}

    int64_t offset_of(std::string_view statement) const { return statement.data() - sql.data(); }
    int64_t line_of(std::string_view statement) const { return p_line_at(sql, offset_of(statement)); }
    result_t send(std::string_view text) { return query(connection, text, 0, nullptr, nullptr, 0); }
    void fail(int64_t code, std::string_view text) { set_result_error(reply.result, code, text); }
    // Read in every spelling SQLite takes: one it runs but this run missed would stay inside the
    // transaction, where SQLite ignores it.
    sql_switch_t keys_switch(std::string_view statement) const {
        return pragma_switch(statement, info.foreign_keys_pragma_sql, info, split_rules);
    }
    bool sets_keys(std::string_view statement) const {
        sql_switch_t keys = keys_switch(statement);
        return keys == sql_switch_t::ON || keys == sql_switch_t::OFF;
    }
    bool turns_keys_off(std::string_view statement) const { return keys_switch(statement) == sql_switch_t::OFF; }
    // The first statement from `from` on that reads otherwise under the session's rules than under
    // those it was cut by, or -1.
    int64_t first_read_otherwise(int64_t from) const {
        for (int64_t j = from; j < count; j++)
            if (!p_same_rules(cut_rules[(size_t)j], current_rules) &&
                !p_reads_alike(statements[(size_t)j], cut_rules[(size_t)j], current_rules))
                return j;
        return -1;
    }
    bool is_guard(int64_t i) const {
        return std::find(request.guards.begin(), request.guards.end(), cut_at[(size_t)i]) != request.guards.end();
    }
    // The statement `i` stopped the run: named in the reply.
    void failed_at(int64_t i) {
        reply.failed_statement = std::string(statements[(size_t)i]);
        reply.failed_at = cut_at[(size_t)i];
    }
};

}  // namespace

// A script's own BEGIN ... COMMIT around all of it (a dump's) is the one transaction the run makes
// anyway: the pair is left out and the run's transaction stands for it. A foreign-key setting may
// stand before the BEGIN and after the COMMIT, where the run puts it outside its transaction too.
static void take_own_transaction(script_run_t& run) {
    std::vector<std::string_view>& list = run.statements;
    int64_t first = 0, last = (int64_t)list.size() - 1;
    if (last >= 0 && run.sets_keys(list[0])) first = 1;
    if (last > first && run.sets_keys(list[(size_t)last])) last--;
    if (last <= first) return;
    protocol_t protocol = run.info.protocol;
    if (!p_plain_transaction_word(protocol, list[(size_t)first], run.split_rules, true) ||
        !p_plain_transaction_word(protocol, list[(size_t)last], run.split_rules, false))
        return;
    run.passed_over.push_back(base::message(
        "Lines % and %: the script's own % \u2026 % ran as the run's one transaction", run.line_of(list[(size_t)first]),
        run.line_of(list[(size_t)last]), plain_words(list[(size_t)first], run.split_rules),
        plain_words(list[(size_t)last], run.split_rules)));
    list.erase(list.begin() + last);
    list.erase(list.begin() + first);
    run.cut_rules.erase(run.cut_rules.begin() + last);
    run.cut_rules.erase(run.cut_rules.begin() + first);
    run.cut_at.erase(run.cut_at.begin() + last);
    run.cut_at.erase(run.cut_at.begin() + first);
}

// The notices of one round: its warnings read from the server, else the notice lines it carried.
static void copy_round_notices(script_run_t& run, const result_t& result, const std::string& line_text) {
    if (result.warning_count > 0) {
        result_t warnings = read_warnings(run.connection);
        if (warnings.kind == result_kind_t::ROWS && warnings.columns.size() >= 3) {
            for (int64_t row = 0; row < warnings.row_count && run.notices_added < NOTICES_KEPT; row++) {
                append_result_notice(
                    run.reply.result,
                    base::message("% · % %: %", line_text, read_result_cell(warnings, row, 0).text,
                                  read_result_cell(warnings, row, 1).text, read_result_cell(warnings, row, 2).text));
                run.notices_added++;
            }
        }
        run.notices_noted += result.warning_count;
        return;
    }
    if (result.notices.empty()) return;
    std::string_view rest = result.notices;
    for (;;) {
        size_t feed = rest.find('\n');
        std::string_view piece = rest.substr(0, feed);
        if (run.notices_added < NOTICES_KEPT) {
            append_result_notice(run.reply.result, base::message("% · %", line_text, piece));
            run.notices_added++;
        }
        run.notices_noted++;
        if (feed == std::string_view::npos) break;
        rest.remove_prefix(feed + 1);
    }
}

// A guard's rows refuse the run unless their first cell is NULL, empty or "0".
static bool p_guard_refuses(const result_t& result) {
    if (!p_has_row(result)) return false;
    cell_value_t cell = read_result_cell(result, 0, 0);
    return !cell.is_null && !cell.text.empty() && cell.text != "0";
}

// A round that ended the loop early: a statement error or a cancel.
struct round_end_t {
    bool ended = false;
    bool failed_after = false;  // the run already ended with its message (a BEGIN that would not start)
    bool guarded = false;       // a guard refused the run: `result` holds its rows
    result_t result;
    int64_t first = 0;  // the round's first statement
    int64_t size = 1;   // statements in the round
    std::string line_text;
};

// The statements inside the transaction, one round trip at a time.
static round_end_t run_statements(script_run_t& run) {
    round_end_t end;
    int64_t line = 1, line_offset = 0;
    int64_t i = run.first_index;
    while (i < run.end_index) {
        std::string_view first = run.statements[(size_t)i];
        int64_t start = run.offset_of(first);
        for (int64_t p = line_offset; p < start; p++)
            if (run.sql[(size_t)p] == '\n') line++;
        line_offset = start;

        // Join single-row INSERTs with the same head into one, where the session refuses a row of
        // the joined statement just as the row's own INSERT (its sql_mode may change in the run).
        int64_t k = i + 1;
        std::string joined;
        std::string_view text = first;
        const joined_inserts_t joins = joined_inserts(run.connection);
        if (!run.info.script_keeps_inserts_apart && joins.allowed) {
            inserted_row_t a = inserted_row_query(first, run.current_rules);
            int64_t size = (int64_t)(joins.prefix.size() + a.head.size() + a.row.size());
            if (a.ok && size <= BATCH_BYTES && i + 1 < run.end_index && i + 1 != run.blocked_index) {
                joined.append(joins.prefix).append(a.head).append(a.row);
                int64_t n = 1;
                for (int64_t j = i + 1;; j++) {
                    inserted_row_t b = inserted_row_query(run.statements[(size_t)j], run.current_rules);
                    if (!b.ok || b.head != a.head) break;
                    if (run.info.script_joins_statements) {
                        if (j + 1 >= run.end_index) break;
                        inserted_row_t c = inserted_row_query(run.statements[(size_t)(j + 1)], run.current_rules);
                        if (!c.ok || c.head != a.head) break;
                    }
                    joined.append(", ").append(b.row);
                    size += 2 + (int64_t)b.row.size();
                    n++;
                    if (size > BATCH_BYTES || j + 1 >= run.end_index || j + 1 == run.blocked_index ||
                        n >= BATCH_STATEMENTS)
                        break;
                }
                if (n >= 2) {
                    text = joined;
                    k = i + n;
                }
            }
        }

        result_t result;
        if (i == run.blocked_index) {
            set_result_error(result, 0,
                             "a statement before this one changed how the session reads strings, so this one reads "
                             "another way now than when the script was cut into statements. Run the statements that "
                             "change it by themselves first, then the rest");
        } else {
            result = run.send(text);
            run.round_trips++;
        }
        if (!result.database.empty()) run.core.current_database = result.database;
        if (result.has_more_results) {
            result_t drained = drain_results(run.connection);
            if (drained.kind == result_kind_t::ERROR) result = std::move(drained);
        }
        bool cancelled;
        {
            std::lock_guard lock(run.core.mutex);
            cancelled = run.core.script_cancelled;
            run.core.statements_finished = k;
        }
        std::string line_text = script_line_range(run.sql, line, start, run.statements[(size_t)(k - 1)]);
        if (k == i + 1 && result.kind == result_kind_t::ERROR && result.error_line >= 1)
            line_text = base::message("Line %", line + result.error_line - 1);
        bool guarded = result.kind != result_kind_t::ERROR && k == i + 1 && run.is_guard(i) && p_guard_refuses(result);
        if (result.kind == result_kind_t::ERROR || cancelled || guarded) {
            end.ended = true;
            end.guarded = guarded;
            end.result = std::move(result);
            end.first = i;
            end.size = k - i;
            end.line_text = std::move(line_text);
            return end;
        }
        run.affected_total += result.affected_rows;
        if (result.rows_uncounted) run.rows_uncounted = true;
        copy_round_notices(run, result, line_text);
        free_result(result);

        // A statement that changed the session's lexical rules may change how later ones read.
        sql_rules_t rules = p_session_sql_rules(run.connection);
        if (!p_same_rules(rules, run.current_rules)) {
            run.current_rules = rules;
            run.blocked_index = run.first_read_otherwise(k);
        }
        // A statement that committed by itself: go on in a new transaction.
        if (p_transaction_state(run.connection) == transaction_state_t::NONE) {
            std::string_view last = run.statements[(size_t)(k - 1)];
            run.saved_through = p_line_at(run.sql, run.offset_of(last) + (int64_t)last.size() - 1);
            result_t begin = run.send(run.info.begin_sql);
            if (begin.kind == result_kind_t::ERROR) {
                run.fail(begin.error_code,
                         base::message("% committed by itself, and a new transaction would not start: %\nSaved "
                                       "through line %; nothing after it ran.",
                                       line_text, begin.error, run.saved_through));
                end.ended = true;
                end.failed_after = true;
                return end;
            }
        }
        i = k;
    }
    return end;
}

// The message of a run that stopped early, with what was sent to end its transaction.
static void report_early_end(script_run_t& run, round_end_t& end) {
    result_t& r = end.result;
    bool was_error = r.kind == result_kind_t::ERROR;
    std::string head = was_error     ? base::message("%: %", end.line_text, r.error)
                       : end.guarded ? base::message("%: the check found rows that don't fit", end.line_text)
                                     : base::message("Cancelled after %.", base::ascii_lower_copy(end.line_text));
    if (end.size >= 2) head = base::message("% (% INSERT rows sent as one)", head, end.size);
    int64_t code = r.error_code;
    std::string state = r.error_state;
    bool unknown = r.outcome_unknown;
    // A run with guards keeps the stopping statement's own answer (the server's words, or the
    // guard's rows) for its caller to word.
    result_t own;
    bool keep_own = !run.request.guards.empty() && (was_error || end.guarded);
    if (keep_own)
        own = std::move(r);
    else
        free_result(r);
    std::string_view first = run.statements[(size_t)end.first];
    std::string tail;
    bool report_unknown = false;
    if (!unknown && p_connection_is_open(run.connection)) {
        if (was_error && p_transaction_state(run.connection) == transaction_state_t::NONE) {
            // A1: the server ended the transaction itself.
            tail = run.saved_through
                       ? base::message(
                             "The server rolled back everything after line %, where a statement committed "
                             "by itself.",
                             run.saved_through)
                       : std::string(
                             "The server rolled back the run's transaction itself: nothing from this run was "
                             "saved.");
            if (commits_implicitly(run.engine, first, run.current_rules, false))
                tail = "That statement commits by itself before it runs, so everything before it was saved.";
            if (!run.note.empty()) tail = base::message("%\nStill, %.", tail, run.note);
        } else {
            // A2: roll back. PostgreSQL's postmaster signals a cancelled session twice (the
            // process, then its group): under load the second lands on this ROLLBACK, which is
            // then asked once more. The user cancelled the run, not its rollback.
            result_t rollback = run.send("ROLLBACK");
            bool cancelled;
            {
                std::lock_guard lock(run.core.mutex);
                cancelled = run.core.script_cancelled;
            }
            if (cancelled && rollback.kind == result_kind_t::ERROR && rollback.error_state == "57014" &&
                p_connection_is_open(run.connection)) {
                free_result(rollback);
                rollback = run.send("ROLLBACK");
            }
            bool left = rollback.kind != result_kind_t::ERROR && rollback.warning_count > 0 && !run.note.empty() &&
                        rollback_left_writes(run.connection);
            if (run.saved_through)
                tail = left ? base::message(
                                  "Saved through line %, where a statement committed by itself; after it, "
                                  "only % too.",
                                  run.saved_through, run.note)
                            : base::message(
                                  "Saved through line %, where a statement committed by itself; everything "
                                  "after it was rolled back.",
                                  run.saved_through);
            else
                tail = left ? base::message("Rolled back, but %.", run.note)
                            : std::string("Rolled back: nothing from this run was saved.");
            if (rollback.kind == result_kind_t::ERROR)
                tail = base::message("The rollback failed too: %", rollback.error);
        }
    } else {
        // B: the session is gone or the outcome is unknown; nothing can be sent.
        tail = run.saved_through
                   ? base::message(
                         "The server rolls back everything after line %, where a statement committed by "
                         "itself.",
                         run.saved_through)
                   : std::string(
                         "The server rolls back the run's transaction with its session: nothing from this "
                         "run was saved.");
        if (unknown && commits_implicitly(run.engine, first, run.current_rules, true)) {
            std::string through =
                run.saved_through ? base::message(" (it was saved through line %)", run.saved_through) : std::string();
            tail = base::message(
                "That statement commits by itself, so whether the run was saved through it is "
                "unknown%: check the data before running it again.",
                through);
            report_unknown = true;
        }
        if (!run.note.empty()) tail = base::message("%\nStill, %.", tail, run.note);
    }
    run.fail(code, base::message("%\n%", head, tail));
    run.reply.result.outcome_unknown = report_unknown;
    if (run.reply.result.error_state.empty()) run.reply.result.error_state = state;
    run.failed_at(end.first);
    if (keep_own) run.reply.more_results.push_back(std::move(own));
}

// Checks the foreign keys again before the COMMIT when the run turned them off. Gives false when
// the run was rolled back.
static bool check_keys_after(script_run_t& run) {
    if (!run.first_turns_keys_off || run.info.foreign_key_check_sql.empty()) return true;
    result_t check = run.send(run.info.foreign_key_check_sql);
    bool rows = check.kind == result_kind_t::ROWS;
    std::vector<std::string> fresh;
    int64_t old_count = 0;
    if (rows) {
        std::vector<bool> used(run.broken_before.size(), false);
        for (std::string& row : broken_key_rows(check)) {
            bool matched = false;
            for (size_t b = 0; b < run.broken_before.size() && !matched; b++)
                if (!used[b] && run.broken_before[b] == row) used[b] = matched = true;
            if (matched)
                old_count++;
            else
                fresh.push_back(std::move(row));
        }
        if (old_count > 0)
            append_result_notice(
                run.reply.result,
                base::message("% row% already had a foreign key pointing at no row, as the run left them", old_count,
                              plural(old_count)));
    }
    if (rows && fresh.empty()) return true;
    std::string first_part;
    if (!rows) {
        first_part = base::message("The foreign keys could not be checked before the COMMIT: %", check.error);
    } else {
        std::string_view table = fresh[0];
        table = table.substr(0, table.find('\t'));
        first_part = base::message(
            "The run leaves % row% whose foreign key points at no row that didn't before, the "
            "first in %",
            (int64_t)fresh.size(), plural((int64_t)fresh.size()), table);
    }
    result_t rollback = run.send("ROLLBACK");
    std::string second_part =
        rollback.kind == result_kind_t::ERROR ? base::message("The rollback failed too: %", rollback.error)
        : run.saved_through                   ? base::message(
                                                    "Saved through line %, where a statement committed by itself; everything "
                                                                      "after it was rolled back.",
                                                    run.saved_through)
                            : std::string("Rolled back: nothing from this run was saved.");
    run.fail(check.error_code, base::message("%.\n%", first_part, second_part));
    return false;
}

// Every statement ran: COMMIT and say what was saved.
static void commit_run(script_run_t& run) {
    result_t commit = run.send("COMMIT");
    // A session that ends while its COMMIT runs (PostgreSQL's terminated backend answers with an
    // error, then closes) may have committed before it went: what was saved is unknown.
    bool lost =
        commit.kind == result_kind_t::ERROR && (commit.outcome_unknown || !p_connection_is_open(run.connection));
    if (lost) {
        run.fail(0, run.saved_through
                        ? base::message("The connection was lost during the COMMIT: the run was saved through line %, "
                                        "and whether the rest was is unknown: check the data before running it again.",
                                        run.saved_through)
                        : std::string("The connection was lost during the COMMIT, so whether the run was saved is "
                                      "unknown: check the data before running it again."));
        run.reply.result.outcome_unknown = true;
        return;
    }
    if (commit.kind == result_kind_t::ERROR) {
        std::string what = run.saved_through ? base::message("only through line %", run.saved_through) : "nothing";
        if (p_transaction_state(run.connection) != transaction_state_t::NONE) {
            result_t rollback = run.send("ROLLBACK");
            if (rollback.kind == result_kind_t::ERROR)
                what = base::message("% (and the rollback failed too: %)", what, rollback.error);
        }
        run.fail(commit.error_code, base::message("The COMMIT failed, so % was saved: %", what, commit.error));
        return;
    }
    if (run.notices_noted > run.notices_added)
        append_result_notice(run.reply.result,
                             base::message("\u2026and % more", run.notices_noted - run.notices_added));
    for (const std::string& passed : run.passed_over) append_result_notice(run.reply.result, passed);
    result_t& r = run.reply.result;
    r.kind = result_kind_t::OK;
    r.affected_rows = run.affected_total;
    r.count_unknown = run.rows_uncounted;
    r.message = base::message("Committed % statement% in % round trip%", run.count, plural(run.count), run.round_trips,
                              plural(run.round_trips));
    run.reply.ok = true;
}

// Puts the settings a transaction cannot hold back as the run found or meant them.
static void finish_settings(script_run_t& run) {
    if (p_transaction_state(run.connection) != transaction_state_t::NONE) (void)run.send("ROLLBACK");
    auto before = [&] {
        return run.reply.result.kind == result_kind_t::ERROR ? run.reply.result.error
                                                             : std::string("The run was committed");
    };
    if (run.legacy_read) {
        std::string_view text = run.legacy_was_on ? run.info.legacy_alter_on_sql : run.info.legacy_alter_off_sql;
        result_t sent = run.send(text);
        result_t read = run.send(run.info.legacy_alter_query_sql);
        bool ok = sent.kind != result_kind_t::ERROR && p_has_row(read) && p_setting_on(read) == run.legacy_was_on;
        if (!ok) {
            std::string why = sent.kind == result_kind_t::ERROR   ? sent.error
                              : read.kind != result_kind_t::ERROR ? std::string("it is not as it was")
                                                                  : read.error;
            run.fail(sent.error_code, base::message("%\nThen % failed: %", before(), text, why));
            run.reply.ok = false;
        }
    }
    if (run.last_sets_keys) {
        std::string_view last = run.statements.back();
        bool off = run.turns_keys_off(last);
        result_t sent = run.send(last);
        result_t read = run.send(run.info.foreign_keys_query_sql);
        if (run.reply.ok) {
            std::lock_guard lock(run.core.mutex);
            run.core.statements_finished = run.count;
        }
        bool ok = sent.kind != result_kind_t::ERROR && p_has_row(read) && p_setting_on(read) != off;
        if (!ok) {
            std::string why = sent.kind == result_kind_t::ERROR   ? sent.error
                              : read.kind != result_kind_t::ERROR ? base::message("they are % now", off ? "on" : "off")
                                                                  : read.error;
            run.fail(sent.error_code,
                     base::message("%\nThen turning foreign keys % failed: %", before(), off ? "off" : "on", why));
            run.reply.ok = false;
        }
    }
}

// Phases 12 to 17: everything that may need the finishing step.
static void run_armed(script_run_t& run) {
    if (run.first_sets_keys) {
        std::string_view first = run.statements[0];
        result_t result = run.send(first);
        if (result.kind == result_kind_t::ERROR) {
            run.reply.result = std::move(result);
            run.failed_at(0);
            return;
        }
        run.first_turns_keys_off = run.turns_keys_off(first);
        if (run.first_turns_keys_off && !run.info.foreign_key_check_sql.empty()) {
            result_t check = run.send(run.info.foreign_key_check_sql);
            if (check.kind != result_kind_t::ROWS) {
                run.fail(check.error_code,
                         base::message("The foreign keys could not be checked before the run: %", check.error));
                return;
            }
            run.broken_before = broken_key_rows(check);
        }
    }
    result_t begin = run.send(run.info.begin_sql);
    if (begin.kind == result_kind_t::ERROR) {
        run.reply.result = std::move(begin);
        return;
    }
    if (!run.info.nontransactional_note.empty())
        run.note = base::message("tables that don't take transactions (%) keep what the run wrote to them",
                                 run.info.nontransactional_note);
    round_end_t end = run_statements(run);
    if (end.failed_after) return;
    if (end.ended) {
        report_early_end(run, end);
        return;
    }
    if (!check_keys_after(run)) return;
    commit_run(run);
}

void run_script(worker_core_t& core, const request_t& request, reply_t& reply) {
    if (p_transaction_state(*core.connection) != transaction_state_t::NONE) {
        set_result_error(reply.result, 0,
                         "A transaction is open on this connection: COMMIT or ROLLBACK it first, as a script runs in "
                         "a transaction of its own.");
        return;
    }
    // The database first: where a database is bound at login (PostgreSQL) the switch moves the
    // worker to another connection, and the run must work on that one.
    if (!request.database.empty() && request.database != core.current_database) {
        database_switch_t db = select_worker_database(core, request.database);
        if (!db.ok) {
            reply.result = std::move(db.result);
            return;
        }
    }
    connection_t& connection = *core.connection;
    const engine_info_t& info = ENGINES[connection.engine];
    script_run_t run(core, connection, request, reply);
    run.split_rules = run.current_rules = p_session_sql_rules(connection);
    // What the servers' own clients would do and this run doesn't is named before anything is sent.
    script_file_t file = prepare_script_file(connection.engine, run.sql, run.split_rules);
    if (!file.ok) {
        run.fail(0, file.refusal);
        return;
    }
    run.prepared = std::move(file.text);
    run.sql = run.prepared;
    run.passed_over = std::move(file.notes);
    // Cut as the server will read it, following the script's own SETs of the string rules.
    for (const script_statement_t& cut : cut_script(connection.engine, run.sql, run.split_rules)) {
        run.cut_at.push_back((int64_t)run.statements.size());
        run.statements.push_back(cut.text);
        run.cut_rules.push_back(cut.rules);
    }
    take_own_transaction(run);
    run.count = (int64_t)run.statements.size();
    run.blocked_index = run.first_read_otherwise(0);
    for (int64_t i = 0; i < run.count; i++) {
        std::string_view word = transaction_statement(run.statements[(size_t)i], run.split_rules);
        if (word.empty()) continue;
        run.fail(0, base::message("Line %: a script runs as one transaction, so it can't hold a % of its own. Take "
                                  "it out, or run the script with Run All, one statement at a time.",
                                  p_line_at(run.sql, word.data() - run.sql.data()), word));
        run.failed_at(i);
        return;
    }
    {
        std::lock_guard lock(core.mutex);
        core.statement_count = run.count;
    }
    if (core_login_cancelled(core)) {
        free_result(reply.result);
        run.fail(0, "Cancelled while the connection was being opened again: the statement was not sent.");
        return;
    }
    if (request.writes_allowed) {
        lift_status_t lift = lift_read_only(core);
        if (!lift.ok) {
            run.fail(0, lift.error);
            return;
        }
    }
    // A foreign-key setting whose value isn't read can't be put before or after the transaction.
    for (int64_t i = 0; i < run.count; i++) {
        std::string_view statement = run.statements[(size_t)i];
        if (run.keys_switch(statement) != sql_switch_t::UNREAD) continue;
        run.fail(0,
                 base::message("Line %: this foreign-key setting can't be read as ON or OFF (SQLite takes a value it "
                               "doesn't know for OFF), so the script was not run: write PRAGMA foreign_keys = ON "
                               "or OFF.",
                               run.line_of(statement)));
        run.failed_at(i);
        return;
    }
    // Foreign-key settings only first (before the transaction) or last (after it).
    for (int64_t i = 1; i + 1 < run.count; i++) {
        if (!run.sets_keys(run.statements[(size_t)i])) continue;
        run.fail(0, base::message("Line %: a script sets foreign keys only as its first statement, run before its "
                                  "transaction, or its last, run after it: a transaction ignores the setting. Move it "
                                  "to the script's start or end, or run the script with Run All.",
                                  run.line_of(run.statements[(size_t)i])));
        run.failed_at(i);
        return;
    }
    run.first_sets_keys = run.count >= 1 && run.sets_keys(run.statements[0]);
    run.last_sets_keys = run.count >= 2 && run.sets_keys(run.statements.back());
    run.first_index = run.first_sets_keys ? 1 : 0;
    run.end_index = run.last_sets_keys ? run.count - 1 : run.count;
    for (std::string_view statement : run.statements)
        if (pragma_switch(statement, info.legacy_alter_on_sql, info, run.split_rules) == sql_switch_t::ON)
            run.legacy_in_script = true;
    if (run.legacy_in_script) {
        result_t read = run.send(info.legacy_alter_query_sql);
        if (!p_has_row(read)) {
            run.fail(read.error_code,
                     base::message("% could not be read before the run: %", info.legacy_alter_query_sql, read.error));
            return;
        }
        run.legacy_was_on = p_setting_on(read);
        run.legacy_read = true;
    }

    run_armed(run);
    if (run.first_turns_keys_off || run.last_sets_keys || run.legacy_in_script) finish_settings(run);
}

}  // namespace zevod
