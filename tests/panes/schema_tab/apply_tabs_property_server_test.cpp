// Schema tabs of one MariaDB connection, on one database with tables of their own each, applying
// random typed plans at once, cut short at random points (a Cancel, the server ending the apply's
// session), with statements the rows refuse, and a query tab's runs and tree reads between; the
// server is the oracle. After each round: each tab's tables equal a reference database on which
// the plans that ran were run one after another by the server's own client (a plan that says
// nothing was run: none of it; another cancelled or failed one: some first statements of it), the
// connection's own session and a fresh one hold the settings they held before, no apply's lock or
// scratch database is left, and the query tab's session holds what it set itself.
#include <gtest/gtest.h>
#include <unistd.h>

#include <random>

#include "app/activity.h"
#include "app/data_folder.h"
#include "app/definitions.h"
#include "app/files.h"
#include "app/query_frames.h"
#include "app/sources.h"
#include "app/startup.h"
#include "app/workspace.h"
#include "base/message.h"
#include "editor/module.h"
#include "panes/activity/activity.h"
#include "panes/query_actions.h"
#include "panes/schema_tab/editing.h"
#include "panes/schema_tab/refresh.h"
#include "support/patience.h"
#include "support/servers.h"
#include "vuzar/ui.h"

using namespace vornel;

namespace apply_tabs_property_test {

constexpr int64_t ROUNDS = 4;
constexpr int64_t TABS = 3;

// Each tab's tables, in the one database the tabs share (`{p}`, `{ch}` and `{t}`: tab i's p<i>,
// ch<i> and t<i>): a parent whose rows' children go with them, and a table whose values decide
// which retypes and checks fit.
constexpr std::string_view TABLES_SQL =
    "CREATE TABLE {p} (id int PRIMARY KEY, name varchar(20) NULL) ENGINE=InnoDB;"
    "CREATE TABLE {ch} (id int PRIMARY KEY, p int NULL, note varchar(20) NULL, CONSTRAINT {ch}_p FOREIGN KEY (p) "
    "REFERENCES {p} (id) ON DELETE CASCADE) ENGINE=InnoDB;"
    "CREATE TABLE {t} (id int PRIMARY KEY, v varchar(20) NULL, n int NULL) ENGINE=InnoDB;"
    "INSERT INTO {p} VALUES (1, 'a'), (2, 'b'), (3, 'c'), (4, 'd'), (5, 'e'), (6, 'f');"
    "INSERT INTO {ch} VALUES (1, 1, 'x'), (2, 1, 'y'), (3, 2, 'z'), (4, 3, 'w'), (5, 5, 'v'), (6, 6, 'u');"
    "INSERT INTO {t} VALUES (1, 'a', 1), (2, 'abc', 5), (3, 'abcdef', 9), (4, 'abcdefghij', 3), (5, NULL, 7);";

// `text` with tab i's table names in place of `{p}`, `{ch}` and `{t}`.
std::string named(std::string text, int64_t i) {
    for (std::string_view table : {"p", "ch", "t"}) {
        const std::string token = "{" + std::string(table) + "}", name = base::message("%1%2", table, i);
        for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + name.size()))
            text.replace(at, token.size(), name);
    }
    return text;
}

// What a session holds that an apply may set: asked on the connection's own session.
constexpr std::string_view SESSION_SQL =
    "SELECT CONVERT(CONCAT_WS(' | ', @@SESSION.foreign_key_checks, @@SESSION.unique_checks, "
    "@@SESSION.check_constraint_checks, @@SESSION.sql_mode, @@SESSION.autocommit, @@in_transaction, "
    "@@SESSION.tx_isolation, IFNULL(DATABASE(), '-'), (SELECT IFNULL(GROUP_CONCAT(VARIABLE_NAME ORDER BY "
    "VARIABLE_NAME), '-') FROM information_schema.USER_VARIABLES)) USING utf8mb4)";

// A random plan over one tab's tables: columns added and dropped (some no longer there), `v`
// retyped to widths its values may not fit, UPDATEs, CHECKs the rows may fail, DELETEs that
// cascade, INSERTs a key or a parent may refuse. `extra` and `checks`: t's added columns and
// checks as they stand.
std::vector<std::string> random_plan(std::mt19937_64& rng, int64_t round, int64_t tab, std::vector<std::string> extra,
                                     const std::vector<std::string>& checks) {
    auto pick = [&](int64_t n) { return (int64_t)(rng() % (uint64_t)n); };
    std::vector<std::string> plan;
    const int64_t count = 1 + pick(4);
    for (int64_t k = 0; k < count; k++) {
        const std::string own = base::message("%1_%2", round, k);
        switch (pick(11)) {
            case 0:
            case 1:
                // A column no longer there, now and then: the tab knows its columns and says so.
                if (!extra.empty() && pick(10) != 0) {
                    size_t at = (size_t)pick((int64_t)extra.size());
                    plan.push_back(base::message("ALTER TABLE {t} DROP COLUMN %;", extra[at]));
                    extra.erase(extra.begin() + (ptrdiff_t)at);
                } else if (extra.empty() && pick(10) == 0) {
                    plan.push_back(base::message("ALTER TABLE {t} DROP COLUMN gone%;", own));
                } else {
                    plan.push_back(base::message("ALTER TABLE {t} ADD COLUMN a% INT NULL;", own));
                    extra.push_back("a" + own);
                }
                break;
            case 2:
                plan.push_back(base::message("ALTER TABLE {t} MODIFY v VARCHAR(%) NULL;", 2 + pick(12)));
                break;
            case 3:
                plan.push_back(base::message("UPDATE {t} SET n = n + % WHERE id <= %;", pick(4) - 1, 1 + pick(5)));
                break;
            case 4:
                plan.push_back(base::message("UPDATE {t} SET v = '%' WHERE id = %;",
                                             std::string((size_t)(1 + pick(14)), 'q'), 1 + pick(5)));
                break;
            case 5:
                plan.push_back(base::message("ALTER TABLE {t} ADD CONSTRAINT ck% CHECK (n < %);", own, 4 + pick(14)));
                break;
            case 6:
                if (!checks.empty() && pick(2) == 0)
                    plan.push_back(base::message("ALTER TABLE {t} DROP CONSTRAINT %;",
                                                 checks[(size_t)pick((int64_t)checks.size())]));
                else
                    plan.push_back(base::message("ALTER TABLE {ch} ADD COLUMN b% VARCHAR(5) NULL;", own));
                break;
            case 7:
            case 8:
                plan.push_back(base::message("DELETE FROM {p} WHERE id = %;", 1 + pick(8)));
                break;
            case 9:
                plan.push_back(base::message("INSERT INTO {p} VALUES (%1, 'n%1');", 1 + pick(8)));
                break;
            default:
                plan.push_back(
                    base::message("INSERT INTO {ch} VALUES (%1%2%3, %4, 'c');", round + 1, tab, k, 1 + pick(8)));
                break;
        }
    }
    for (std::string& statement : plan) statement = named(std::move(statement), tab);
    return plan;
}

std::string joined(const std::vector<std::string>& plan, std::string_view between) {
    std::string out;
    for (const std::string& s : plan) out += (out.empty() ? "" : std::string(between)) + s;
    return out;
}

class SchemaTabsProperty : public vornel_test::data_folder_test {
  protected:
    std::string stem;
    std::vector<std::string> left;  // scratch databases of applies whose session was killed
    std::unique_ptr<vuzar::ui_t> ui = std::make_unique<vuzar::ui_t>();

    void SetUp() override {
        data_folder_test::SetUp();
        ASSERT_NO_FATAL_FAILURE(schema_tab_hooks::set_up());
        stem = "tabsprop_" + std::to_string(getpid());
        admin("DROP DATABASE IF EXISTS " + live());
        ASSERT_TRUE(admin("CREATE DATABASE " + live()).ok);
        for (int64_t i = 0; i < TABS; i++) {
            admin("DROP DATABASE IF EXISTS " + reference(i));
            ASSERT_TRUE(admin("CREATE DATABASE " + reference(i)).ok);
            for (const std::string& db : {live(), reference(i)}) {
                test::oracle_result_t made = in(db, named(std::string(TABLES_SQL), i));
                ASSERT_TRUE(made.ok) << made.error;
            }
        }
    }
    void TearDown() override {
        schema_tab_hooks::tear_down(*ui);
        admin("DROP DATABASE IF EXISTS " + live());
        for (int64_t i = 0; i < TABS; i++) admin("DROP DATABASE IF EXISTS " + reference(i));
        for (const std::string& scratch : left) admin("DROP DATABASE IF EXISTS " + scratch);
        data_folder_test::TearDown();
    }

    std::string live() const { return stem + "_live"; }
    std::string reference(int64_t i) const { return base::message("%_%_ref", stem, i); }
    static test::oracle_result_t admin(std::string_view sql) { return test::mariadb(test::mariadb_login(), sql); }
    static test::oracle_result_t in(const std::string& db, std::string_view sql) {
        test::server_login_t l = test::mariadb_login();
        l.database = db;
        return test::mariadb(l, sql);
    }
    // A database's tables as the server shows them: definitions and rows.
    static std::string tables_of(const std::string& db, int64_t i) {
        test::oracle_result_t r =
            in(db, named("SHOW CREATE TABLE {p}; SELECT * FROM {p} ORDER BY id; SHOW CREATE TABLE "
                         "{ch}; SELECT * FROM {ch} ORDER BY id; SHOW CREATE TABLE {t}; SELECT * "
                         "FROM {t} ORDER BY id;",
                         i));
        return r.ok ? r.out : "? " + r.error;
    }
    static std::vector<std::string> column(const std::string& sql) {
        test::oracle_result_t r = admin(sql);
        std::vector<std::string> out;
        for (const auto& row : r.rows) out.push_back(row.at(0));
        return out;
    }

    // One frame as the app runs it: replies, the shown schema tab's update, every other tab's
    // apply taken on.
    static void frame() {
        process_database_replies();
        if (tab_t* t = current_tab(); t && t->document.kind == tab_kind_t::SCHEMA) {
            schema_tab_t& s = schema_tab_state(t->id);
            refresh_schema_tab(s, *t);
            if (s.view == schema_view_t::ALTER) refresh_schema_sql(*t, s);
            read_typed_schema_sql(*t, s, true);
        }
        continue_schema_applies();
    }
    static bool frames_until(const std::function<bool()>& done) { return schema_tab_hooks::frames_until(frame, done); }
    static bool settled(connection_session_t& c, const tab_t& tab) {
        const schema_tab_t& s = schema_tab_state(tab.id);
        connection_database_t* d = find_catalog_database(c, tab.database);
        const query_session_t* q = find_query_session(tab.id);
        return d && d->tables_read && !d->reading && !d->from_cache && s.baseline_tables_version == d->tables_version &&
               s.waiting_for_tables_version < 0 && !s.changes_need_refresh && !(q && q->running);
    }

    // The connection, with the tabs' schema tabs on their database.
    connection_session_t& connect_with_tabs() {
        test::server_login_t l = test::mariadb_login();
        connection_session_t& c =
            add_connection("c", zevod::engine_t::MARIADB, l.host, l.port, l.user, l.password, false, false, false, {});
        c.login_database = l.database;
        connect_to_server(c);
        EXPECT_TRUE(query_frames::frames_until([&] { return c.state == connection_state_t::CONNECTED; })) << c.error;
        for (int64_t i = 0; i < TABS; i++) {
            tab_t tab;
            tab.id = base::message("s-%", i + 1);
            tab.document.kind = tab_kind_t::SCHEMA;
            tab.source = c.id;
            tab.database = live();
            tab.name = tab.database;
            open_tabs.push_back(std::move(tab));
            schema_tab_state(open_tabs.back().id).view = schema_view_t::ALTER;
        }
        return c;
    }
    // Tab `i` shown, its tables read, and `plan` typed and read: pending, or found wrong.
    static void type_plan(connection_session_t& c, int64_t i, const std::vector<std::string>& plan) {
        active_tab = i;
        tab_t& tab = open_tabs[(size_t)i];
        schema_tab_t& s = schema_tab_state(tab.id);
        ASSERT_TRUE(frames_until([&] { return settled(c, tab); }));
        set_editor_text(tab_sql_editor_id(tab), joined(plan, "\n\n"));
        read_typed_schema_sql(tab, s, false);
        // A plan the model writes the same way is pending as typed or not.
        ASSERT_TRUE(frames_until([&] { return !s.changes_need_refresh && !s.pending_statements.empty(); }))
            << joined(plan, " ") << "\nneeds refresh " << s.changes_need_refresh << ", typed " << s.pending_typed
            << ", statements " << s.pending_statements.size() << ", problems "
            << (s.sql_problems.empty() ? std::string("none") : s.sql_problems[0].message) << ", editor "
            << schema_sql_editor_text(tab) << ", blocked " << schema_apply_blocked(tab, &c, s);
    }

    // Tab `i`'s review opened and closed and its Apply pressed; else why the review didn't open.
    std::string start_apply(connection_session_t& c, int64_t i) {
        tab_t& tab = open_tabs[(size_t)i];
        active_tab = i;
        request_schema_apply(*ui, tab);
        if (!schema_review_open(*ui)) return "no review: " + schema_apply_blocked(tab, &c, schema_tab_state(tab.id));
        close_schema_review(*ui);
        apply_schema_changes(tab, schema_tab_state(tab.id));
        return {};
    }

    // The connection's own session, asked on it directly between frames: the program's work on
    // the connection (its database list, its name-case read) shares it.
    static std::string shared_session(connection_session_t& c) {
        zevod::request_t request;
        request.kind = zevod::request_kind_t::QUERY;
        request.sql = SESSION_SQL;
        request.request_id = next_app_request_id();
        zevod::submit_request(c.worker, request);
        std::string out = "no answer";
        int64_t until = base::monotonic_ms() + test::PATIENCE_MS;
        for (bool answered = false; !answered && base::monotonic_ms() < until;) {
            zevod::wait_for_replies(c.worker, 0.05);
            const int64_t version = zevod::connection_version(c.worker);
            for (zevod::reply_t& reply : zevod::take_replies(c.worker)) {
                if (reply.request_id == request.request_id) {
                    answered = true;
                    out = reply.result.row_count == 1 ? std::string(zevod::read_result_cell(reply.result, 0, 0).text)
                                                      : "error: " + reply.result.error;
                } else {
                    take_connection_reply(c, reply, version);
                }
                zevod::free_reply(reply);
            }
        }
        return out;
    }
    // A fresh session's defaults and the server's globals.
    static std::string fresh_session() {
        test::oracle_result_t r = admin(
            "SELECT @@GLOBAL.foreign_key_checks, @@GLOBAL.sql_mode, @@GLOBAL.autocommit, "
            "@@GLOBAL.check_constraint_checks, @@GLOBAL.tx_isolation, @@SESSION.foreign_key_checks, "
            "@@SESSION.sql_mode");
        return r.ok ? r.out : "? " + r.error;
    }
};

// Where a tab's apply is cut short: at the `at`th statement seen running on the copies (its reads
// and the run there) or in the plan's own run, by a Cancel as it runs or as it ends, or by the
// server ending the apply's session.
enum class cut_t : uint8_t { CANCEL = 0, CANCEL_AS_IT_ENDS = 1, SESSION_KILLED = 2 };
struct cancel_t {
    int64_t at = 0;  // 0: none
    bool on_copies = false;
    cut_t how = cut_t::CANCEL;
    std::string text() const {
        constexpr const char* HOW[] = {"Cancel", "Cancel as it ends", "session killed"};
        return at == 0 ? "not cut short"
                       : base::message("% at % %", HOW[(size_t)how], at, on_copies ? "on the copies" : "in the plan");
    }
};

// The tab's last "Apply schema changes" record from `from` on: what became of its apply.
const activity_record_t* apply_outcome(std::string_view tab_id, size_t from) {
    const activity_record_t* found = nullptr;
    for (size_t i = from; i < activity_records.size(); i++)
        if (activity_records[i]->tab_id == tab_id && activity_records[i]->action == "Apply schema changes")
            found = activity_records[i].get();
    return found;
}

// The tabs' sessions log in as the program's do, under the server's GLOBAL sql_mode, which the
// reference runs under too: no test that changes that mode runs beside this one.
TEST_F(SchemaTabsProperty, tabs_applying_at_once_leave_what_their_plans_run_one_after_another_leave) {
    // VORNEL_SEED replays a run's plans (its Cancels land where the timing puts them).
    const char* given = getenv("VORNEL_SEED");
    const uint64_t seed = given ? std::stoull(given) : std::random_device{}();
    std::mt19937_64 rng(seed);
    auto pick = [&](int64_t n) { return (int64_t)(rng() % (uint64_t)n); };
    std::string history;  // every round's plans and outcomes, for a failure's message
    SCOPED_TRACE(base::message("seed %", seed));

    test::server_login_t l = test::mariadb_login();
    connection_session_t& c = connect_with_tabs();
    // The query tab holds a lock of its own and sets its session as the rounds go.
    {
        tab_t q;
        q.id = "q-1";
        q.document.kind = tab_kind_t::QUERY;
        q.source = c.id;
        q.name = "query";
        open_tabs.push_back(std::move(q));
    }
    const std::string query_lock = stem + "_q";
    auto run_query = [&](const std::vector<std::string>& statements) {
        start_query(query_session("q-1"), c, live(), zevod::plain_statement_run(statements), true);
    };
    run_query({"SELECT GET_LOCK('" + query_lock + "', 0)", "SET SESSION sql_mode = ''"});
    ASSERT_TRUE(frames_until([&] { return !query_session("q-1").running; }));
    // What the query tab set last, asked back at each round's end.
    std::string query_fk = "1", query_mode, query_variable = "NULL";
    std::vector<std::string> scratches;  // every apply's scratch database

    const std::string shared_before = shared_session(c), fresh_before = fresh_session();
    ASSERT_EQ(shared_before.find("error"), std::string::npos) << shared_before;

    for (int64_t round = 0; round < ROUNDS; round++) {
        const int64_t tabs = 2 + pick(TABS - 1);
        std::vector<std::vector<std::string>> plans((size_t)tabs);
        std::vector<cancel_t> cancels((size_t)tabs);
        history += base::message("round %\n", round);
        for (int64_t i = 0; i < tabs; i++) {
            const std::string where = named("TABLE_SCHEMA = '" + live() + "' AND TABLE_NAME = '{t}'", i);
            plans[(size_t)i] = random_plan(
                rng, round, i,
                column("SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE " + where +
                       " AND COLUMN_NAME NOT IN ('id', 'v', 'n') ORDER BY ORDINAL_POSITION"),
                column("SELECT CONSTRAINT_NAME FROM information_schema.CHECK_CONSTRAINTS WHERE CONSTRAINT_SCHEMA = '" +
                       live() + named("' AND TABLE_NAME = '{t}' ORDER BY 1", i)));
            // Three tabs in five are cut short.
            if (pick(5) < 3) {
                cancel_t& k = cancels[(size_t)i];
                k.on_copies = pick(2) == 0;
                k.at = 1 + pick(k.on_copies ? 12 : (int64_t)plans[(size_t)i].size());
                k.how = (cut_t)pick(3);
            }
            // Each tab shown in turn, its plan typed and read.
            ASSERT_NO_FATAL_FAILURE(type_plan(c, i, plans[(size_t)i])) << history;
        }
        // Started together: each reviewed and applied in the same frame.
        // A plan the tab finds wrong before its review (a column it knows isn't there) is blocked.
        const size_t records_from = activity_records.size();
        std::vector<std::string> blocked((size_t)tabs);
        for (int64_t i = 0; i < tabs; i++) {
            blocked[(size_t)i] = start_apply(c, i);
            EXPECT_NE(blocked[(size_t)i], "no review: ") << "no review, nothing said";
        }
        std::vector<int64_t> seen((size_t)tabs, 0);
        std::vector<std::pair<int64_t, std::string>> last((size_t)tabs);
        ASSERT_TRUE(frames_until([&] {
            // Another tab shown now and then; tree reads and the query tab's runs between.
            if (pick(20) == 0) active_tab = pick(TABS + 1);
            if (pick(15) == 0) refresh_database(c, live());
            if (pick(40) == 0) refresh_database_list(c);
            if (!query_session("q-1").running && pick(10) == 0) {
                switch (pick(4)) {
                    case 0:
                        query_fk = query_fk == "1" ? "0" : "1";
                        run_query({"SET SESSION foreign_key_checks = " + query_fk});
                        break;
                    case 1:
                        query_mode = pick(2) ? "" : "ANSI_QUOTES";
                        run_query({"SET SESSION sql_mode = '" + query_mode + "'"});
                        break;
                    case 2:
                        query_variable = std::to_string(pick(1000));
                        run_query({"SET @vornel_q = " + query_variable});
                        break;
                    default:
                        run_query({named("SELECT COUNT(*) FROM {ch}", pick(TABS))});
                        break;
                }
            }
            bool all_done = true;
            for (int64_t i = 0; i < tabs; i++) {
                const tab_t& tab = open_tabs[(size_t)i];
                query_session_t& q = query_session(tab.id);
                const schema_tab_t& s = schema_tab_state(tab.id);
                // The Cancel once the tab's statement of its stage has been seen running that many times.
                const cancel_t& k = cancels[(size_t)i];
                const int64_t worker_running =
                    zevod::worker_busy(q.run_on_tab ? q.worker : c.worker).running_request_id;
                if (k.at > 0 && q.running && q.request_id != 0 && !q.pending_statements.empty() &&
                    worker_running == q.request_id &&
                    k.on_copies ==
                        (s.apply_stage == apply_stage_t::READING || s.apply_stage == apply_stage_t::REHEARSING)) {
                    std::pair<int64_t, std::string> now{q.request_id, q.pending_statements.front()};
                    if (now != last[(size_t)i]) {
                        last[(size_t)i] = now;
                        if (++seen[(size_t)i] == k.at && k.how == cut_t::SESSION_KILLED) {
                            if (uint32_t id = zevod::request_out(q.worker, q.request_id).session_id; id != 0)
                                admin(base::message("KILL CONNECTION %", id));
                        } else if (seen[(size_t)i] == k.at) {
                            if (k.how == cut_t::CANCEL_AS_IT_ENDS)
                                zevod::wait_for_replies(q.worker, test::PATIENCE_MS / 1000.0);
                            cancel_query(tab.id);
                        }
                    }
                }
                all_done = all_done && !q.running &&
                           (!blocked[(size_t)i].empty() || apply_outcome(tab.id, records_from)) &&
                           s.waiting_for_tables_version < 0 && s.apply_stage != apply_stage_t::READING &&
                           s.apply_stage != apply_stage_t::REHEARSING && s.apply_stage != apply_stage_t::CHECKING_ROWS;
            }
            return all_done && !query_session("q-1").running;
        })) << history;

        for (int64_t i = 0; i < tabs; i++) {
            const tab_t& tab = open_tabs[(size_t)i];
            const schema_tab_t& s = schema_tab_state(tab.id);
            const std::vector<std::string>& plan = plans[(size_t)i];
            // What the apply's own record says: the tab's words may go once another tab's apply
            // changes the tables it shows.
            const activity_record_t* record =
                blocked[(size_t)i].empty() ? apply_outcome(tab.id, records_from) : nullptr;
            const std::string outcome = record ? record->outcome : blocked[(size_t)i];
            const std::string said = record ? record->error : std::string();
            history += base::message("  tab %1 (%2, %3): %4\n    -> %5 %6\n", i, open_tabs[(size_t)i].id,
                                     cancels[(size_t)i].text(), joined(plan, " "), outcome, said);
            // A killed session's scratch database is left for a later apply, which drops it once
            // no session holds its lock.
            if (!s.rehearsal.scratch.empty() && cancels[(size_t)i].how == cut_t::SESSION_KILLED)
                left.push_back(s.rehearsal.scratch);
            else if (!s.rehearsal.scratch.empty())
                scratches.push_back(s.rehearsal.scratch);
            EXPECT_EQ(query_session(tab.id).link, tab_link_t::CLOSED) << "the apply's session outlived it\n" << history;
            // The reference takes what ran: all of an applied plan, none of one that says nothing
            // was run, and of another cancelled or failed one the first statements that leave the
            // tables as they are.
            const std::string now = tables_of(live(), i);
            const bool nothing_ran = said.find("othing was run") != std::string::npos;
            if (outcome == "Applied") {
                test::oracle_result_t ran = in(reference(i), joined(plan, "\n"));
                EXPECT_TRUE(ran.ok) << "applied, but the server refuses it run alone: " << ran.error << "\n" << history;
            } else if ((outcome == "Cancelled" || outcome == "Failed") && !nothing_ran &&
                       tables_of(reference(i), i) != now) {
                for (const std::string& statement : plan)
                    if (!in(reference(i), statement).ok || tables_of(reference(i), i) == now) break;
            }
            std::string sent;
            for (size_t r = records_from; r < activity_records.size(); r++)
                if (activity_records[r]->tab_id == tab.id)
                    sent +=
                        base::message("      % [%] %\n", activity_records[r]->sql,
                                      activity_status_label(activity_records[r]->status), activity_records[r]->error);
            EXPECT_EQ(tables_of(reference(i), i), now)
                << sent << "tab " << i << " left its tables otherwise than its plan run one statement after another\n"
                << history;
            if (nothing_ran) EXPECT_NE(outcome, "Applied") << history;
            // Realign so that one fault is told once.
            if (tables_of(reference(i), i) != now) {
                in(reference(i), "DROP DATABASE IF EXISTS " + reference(i));
                admin("CREATE DATABASE " + reference(i));
                test::oracle_result_t dump =
                    test::mariadb_dump(l, {live(), named("{p}", i), named("{ch}", i), named("{t}", i)});
                in(reference(i), dump.out);
            }
        }
        EXPECT_EQ(shared_session(c), shared_before) << history;
        EXPECT_EQ(fresh_session(), fresh_before) << history;
        for (const std::string& scratch : left)
            EXPECT_EQ(column("SELECT IFNULL(IS_USED_LOCK('" + scratch + "'), 'free')").at(0), "free") << scratch << "\n"
                                                                                                      << history;
        for (const std::string& scratch : scratches) {
            EXPECT_EQ(column("SELECT IFNULL(IS_USED_LOCK('" + scratch + "'), 'free')").at(0), "free") << scratch << "\n"
                                                                                                      << history;
            EXPECT_EQ(
                column("SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = '" + scratch + "'").at(0),
                "0")
                << scratch << " was left\n"
                << history;
        }
        // The query tab's own session holds what it set, and its lock.
        run_query(
            {"SELECT CONVERT(CONCAT_WS(' | ', @@SESSION.foreign_key_checks + 0, @@SESSION.sql_mode, IFNULL(@vornel_q, "
             "'NULL'), IS_USED_LOCK('" +
             query_lock + "') = CONNECTION_ID()) USING utf8mb4)"});
        ASSERT_TRUE(frames_until([&] { return !query_session("q-1").running; }));
        const query_session_t& q = query_session("q-1");
        const query_result_t& answer = q.results[(size_t)q.active_result];
        EXPECT_EQ(answer.result.row_count == 1 ? std::string(zevod::read_result_cell(answer.result, 0, 0).text)
                                               : answer.result.error,
                  base::message("% | % | % | 1", query_fk, query_mode, query_variable))
            << history;
        if (HasFailure()) break;
    }
    active_tab = 0;
    if (HasFailure()) ADD_FAILURE() << "seed " << seed << "\n" << history;
}

// A Cancel given as the statement under way ends, with more of the apply's run to go: the apply
// stops there, never saying it applied. Cut short while the copies fill (their foreign key checks
// off on the apply's session), or as the transaction that holds the plan's DELETE opens, nothing
// of the plan runs, the ALTER after it neither, and the tab says so.
TEST_F(SchemaTabsProperty, a_cancel_as_a_statement_ends_stops_the_apply_there) {
    connection_session_t& c = connect_with_tabs();
    const std::vector<std::string> plan = {"DELETE FROM p0 WHERE id = 1;", "ALTER TABLE t0 ADD COLUMN z INT NULL;"};
    struct case_t {
        std::string_view at;  // the statement the Cancel comes at the end of
        bool on_copies;       // in the run on the copies, else in the plan's own
        const char* parents;
        const char* children;
        std::string_view said;
    };
    const case_t cases[] = {
        {"CREATE TABLE", true, "6", "6", "Nothing was run."},
        {"BEGIN", false, "6", "6", "Nothing was run."},
    };
    const tab_t& tab = open_tabs[0];
    for (const case_t& k : cases) {
        SCOPED_TRACE(k.at);
        ASSERT_NO_FATAL_FAILURE(type_plan(c, 0, plan));
        const size_t records_from = activity_records.size();
        ASSERT_EQ(start_apply(c, 0), "");
        query_session_t& q = query_session(tab.id);
        std::string fronts;
        ASSERT_TRUE(frames_until([&] {
            const bool on_copies = schema_tab_state(tab.id).apply_stage == apply_stage_t::REHEARSING;
            if (q.running && !q.pending_statements.empty())
                fronts += base::message("%1 %2 %3\n", on_copies, q.pending_statements.size(),
                                        q.pending_statements.front().substr(0, 60));
            return q.running && q.request_id != 0 && q.pending_statements.size() > 1 && on_copies == k.on_copies &&
                   q.pending_statements.front().substr(0, k.at.size()) == k.at;
        })) << fronts;
        // Its answer is back, not yet taken, when the Cancel comes.
        ASSERT_TRUE(zevod::wait_for_replies(q.worker, test::PATIENCE_MS / 1000.0));
        cancel_query(tab.id);
        ASSERT_TRUE(frames_until([&] { return !q.running && apply_outcome(tab.id, records_from) && settled(c, tab); }));
        const schema_tab_t& s = schema_tab_state(tab.id);
        EXPECT_EQ(apply_outcome(tab.id, records_from)->outcome, "Cancelled") << s.run_error;
        EXPECT_NE(s.run_error.find(k.said), std::string::npos) << s.run_error;
        EXPECT_EQ(column("SELECT COUNT(*) FROM " + live() + ".p0").at(0), k.parents);
        EXPECT_EQ(column("SELECT COUNT(*) FROM " + live() + ".ch0").at(0), k.children)
            << "the DELETE ran with the foreign key checks off, or not as the tab says";
        EXPECT_EQ(column("SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = '" + live() +
                         "' AND COLUMN_NAME = 'z'")
                      .at(0),
                  "0")
            << "the ALTER ran after the Cancel";
    }
    active_tab = 0;
}

// The server ends an apply's session while the copies fill: nothing was run, and the same plan
// applied again is tried on copies again, not taken for one the server refused to try.
TEST_F(SchemaTabsProperty, a_session_lost_on_the_copies_leaves_the_plan_to_be_tried_again) {
    connection_session_t& c = connect_with_tabs();
    const std::vector<std::string> plan = {"DELETE FROM p0 WHERE id = 1;", "ALTER TABLE t0 ADD COLUMN z INT NULL;"};
    const tab_t& tab = open_tabs[0];
    const schema_tab_t& s = schema_tab_state(tab.id);
    query_session_t& q = query_session(tab.id);
    ASSERT_NO_FATAL_FAILURE(type_plan(c, 0, plan));
    size_t from = activity_records.size();
    ASSERT_EQ(start_apply(c, 0), "");
    ASSERT_TRUE(frames_until([&] {
        return q.running && q.request_id != 0 && s.apply_stage == apply_stage_t::REHEARSING &&
               q.pending_statements.front().substr(0, 12) == "CREATE TABLE" &&
               zevod::request_out(q.worker, q.request_id).session_id != 0;
    }));
    admin(base::message("KILL CONNECTION %", zevod::request_out(q.worker, q.request_id).session_id));
    ASSERT_TRUE(frames_until([&] { return !q.running && apply_outcome(tab.id, from) && settled(c, tab); }));
    EXPECT_EQ(apply_outcome(tab.id, from)->outcome, "Refused, nothing was run") << s.run_error;
    EXPECT_EQ(s.run_error,
              "The changes could not be tried on copies of their tables first: the session they were tried on was "
              "lost. Nothing was run.");
    if (!s.rehearsal.scratch.empty()) left.push_back(s.rehearsal.scratch);

    ASSERT_NO_FATAL_FAILURE(type_plan(c, 0, plan));
    from = activity_records.size();
    ASSERT_EQ(start_apply(c, 0), "");
    ASSERT_TRUE(frames_until([&] { return !q.running && apply_outcome(tab.id, from) && settled(c, tab); }));
    EXPECT_EQ(apply_outcome(tab.id, from)->outcome, "Applied") << s.run_error;
    bool tried = false;
    for (size_t r = from; r < activity_records.size(); r++)
        tried = tried || activity_records[r]->sql.find("CREATE DATABASE `vornel_rehearsal_") == 0;
    EXPECT_TRUE(tried) << "the plan ran untried on copies after the link was lost";
    EXPECT_EQ(column("SELECT COUNT(*) FROM " + live() + ".ch0").at(0), "4");
    active_tab = 0;
}

}  // namespace apply_tabs_property_test
