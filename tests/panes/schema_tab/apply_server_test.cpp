// Applying a schema tab's changes on the fixture servers and a SQLite file, frames driven by the
// test in the schema tab frame's order (database replies, the tab's refresh, the ALTER view's SQL,
// typed SQL read when due): edits made one step each, undone and redone, reviewed and applied,
// then checked against the database with the servers' own clients; typed DDL applied; a run
// that fails part-way; a new database; the run guards; the CREATE view.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "app/activity.h"
#include "app/data_folder.h"
#include "app/definitions.h"
#include "app/files.h"
#include "app/problems.h"
#include "app/query_frames.h"
#include "app/sources.h"
#include "app/startup.h"
#include "app/update.h"
#include "app/work_hold.h"
#include "app/workspace.h"
#include "base/message.h"
#include "editor/module.h"
#include "panes/activity/activity.h"
#include "panes/query_actions.h"
#include "panes/schema_tab/editing.h"
#include "panes/schema_tab/refresh.h"
#include "panes/schema_tab/schema_tab_hooks.h"
#include "panes/schema_tab/screen.h"
#include "support/patience.h"
#include "support/schema_fixture.h"
#include "support/servers.h"
#include "vuzar/ui.h"
#include "zevod/dialect_ddl.h"
#include "zevod/schema_compare.h"
#include "zevod/schema_random_edits.h"
#include "zevod/schema_tables.h"
#include "zevod/schema_text.h"

using namespace vornel;
using zevod::engine_t;

namespace apply_server_test {

struct case_t {
    const char* name;
    engine_t engine;
};
const case_t CASES[] = {
    {"MariaDB", engine_t::MARIADB}, {"PostgreSQL", engine_t::POSTGRES}, {"SQLite", engine_t::SQLITE}};
const case_t SERVERS[] = {{"MariaDB", engine_t::MARIADB}, {"PostgreSQL", engine_t::POSTGRES}};

class SchemaApply : public vornel_test::data_folder_test, public ::testing::WithParamInterface<case_t> {
  protected:
    std::string database;  // "main" on SQLite
    std::string file;      // SQLite
    std::unique_ptr<vuzar::ui_t> ui = std::make_unique<vuzar::ui_t>();

    void SetUp() override {
        data_folder_test::SetUp();
        ASSERT_NO_FATAL_FAILURE(schema_tab_hooks::set_up());
        if (sqlite()) {
            database = "main";
            file = at("shop.db");
            test::oracle_result_t made = test::sqlite3(file, test::schema_fixture_sql(fixture_engine()));
            ASSERT_TRUE(made.ok) << made.error;
            return;
        }
        database = std::string("schemaapply_") + std::to_string(getpid()) + (postgres() ? "_pg" : "_my");
        admin("DROP DATABASE IF EXISTS " + database);
        ASSERT_TRUE(admin("CREATE DATABASE " + database).ok);
        test::oracle_result_t made = oracle(test::schema_fixture_sql(fixture_engine()));
        ASSERT_TRUE(made.ok) << made.error;
    }
    void TearDown() override {
        schema_tab_hooks::tear_down(*ui);
        if (!sqlite()) {
            admin("DROP DATABASE IF EXISTS " + database);
            admin("DROP DATABASE IF EXISTS " + database + "_new");
        }
        data_folder_test::TearDown();
    }
    bool postgres() const { return GetParam().engine == engine_t::POSTGRES; }
    bool sqlite() const { return GetParam().engine == engine_t::SQLITE; }
    test::schema_fixture_engine_t fixture_engine() const {
        return postgres() ? test::schema_fixture_engine_t::POSTGRES
               : sqlite() ? test::schema_fixture_engine_t::SQLITE
                          : test::schema_fixture_engine_t::MARIADB;
    }
    test::server_login_t login() const { return postgres() ? test::postgres_login() : test::mariadb_login(); }
    test::oracle_result_t admin(const std::string& sql) const {
        return postgres() ? test::psql(login(), sql) : test::mariadb(login(), sql);
    }
    // The other client, in the test's database.
    test::oracle_result_t oracle(const std::string& sql) const {
        if (sqlite()) return test::sqlite3(file, sql);
        test::server_login_t l = login();
        l.database = database;
        return postgres() ? test::psql(l, sql) : test::mariadb(l, sql);
    }
    std::string one(const std::string& sql) const {
        test::oracle_result_t r = oracle(sql);
        EXPECT_TRUE(r.ok) << sql << ": " << r.error;
        return r.ok && !r.rows.empty() && !r.rows[0].empty() ? r.rows[0][0] : "?";
    }

    connection_session_t& connect(bool prod = false, bool ro = false) {
        test::server_login_t l = login();
        connection_session_t& c =
            sqlite() ? add_connection("c", GetParam().engine, "", 0, "", "", prod, ro, false, {})
                     : add_connection("c", GetParam().engine, l.host, l.port, l.user, l.password, prod, ro, false, {});
        c.target.path = file;
        c.login_database = sqlite() ? "" : l.database;
        connect_to_server(c);
        EXPECT_TRUE(query_frames::frames_until([&] { return c.state == connection_state_t::CONNECTED; })) << c.error;
        return c;
    }
    static tab_t& open_tab(const connection_session_t& c, const std::string& db, const std::string& id = "s-1") {
        tab_t tab;
        tab.id = id;
        tab.document.kind = tab_kind_t::SCHEMA;
        tab.source = c.id;
        tab.database = db;
        tab.name = db;
        open_tabs.push_back(std::move(tab));
        active_tab = (int64_t)open_tabs.size() - 1;
        return open_tabs.back();
    }
    static schema_tab_t& state() { return schema_tab_state("s-1"); }
    static tab_t& tab() { return open_tabs[0]; }
    // `plan` typed, reviewed and applied with one Apply, after which `read` gives `stored`.
    void applies_whole(connection_session_t& c, const char* plan, const char* read, const char* stored) {
        SCOPED_TRACE(plan);
        type_plan(c, plan);
        review_and_apply(c);
        EXPECT_EQ(state().run_error, "");
        EXPECT_EQ(one(read), stored);
    }
    // Connected, the test's database open in a tab showing its ALTER view, its tables taken.
    connection_session_t& open_alter_tab() {
        connection_session_t& c = connect();
        open_tab(c, database);
        state().view = schema_view_t::ALTER;
        EXPECT_TRUE(frames_until([&] { return settled(c); }));
        return c;
    }

    // One frame of the active tab in the frame's order: replies, the tab's refresh, the shown
    // view's text, then the typed SQL when due.
    static void frame() {
        process_database_replies();
        tab_t* t = current_tab();
        if (!t) return;
        schema_tab_t& s = schema_tab_state(t->id);
        refresh_schema_tab(s, *t);
        if (s.view == schema_view_t::ALTER || (t->new_database && s.view == schema_view_t::CREATE))
            refresh_schema_sql(*t, s);
        else if (s.view == schema_view_t::CREATE)
            refresh_schema_create(*t, s);
        read_typed_schema_sql(*t, s, true);
    }
    static bool frames_until(const std::function<bool()>& done) { return schema_tab_hooks::frames_until(frame, done); }
    connection_database_t* catalog(connection_session_t& c) const { return find_catalog_database(c, database); }
    bool settled(connection_session_t& c) const {
        connection_database_t* d = open_tabs.empty() ? catalog(c) : find_catalog_database(c, tab().database);
        query_session_t* session = find_query_session("s-1");
        return d && d->tables_read && !d->reading && !d->from_cache &&
               state().baseline_tables_version == d->tables_version && state().waiting_for_tables_version < 0 &&
               !state().changes_need_refresh && !(session && session->running);
    }

    // One model step as the table dialog makes it: the schema text changed, renames added.
    static void edit(const std::function<void(std::string&)>& change,
                     std::vector<zevod::schema_rename_t> renames = {}) {
        schema_tab_t& s = state();
        std::string text = zevod::schema_text(s.schema);
        change(text);
        zevod::schema_t edited = zevod::parse_schema(text, s.schema.name_case);
        ASSERT_TRUE(edited.problems.empty() || edited.problems[0].is_warning)
            << edited.problems[0].message << " at " << edited.problems[0].line << "\n"
            << text;
        s.schema = std::move(edited);
        for (zevod::schema_rename_t& r : renames) s.renames.push_back(std::move(r));
        record_schema_change(tab(), false);
        frame();
    }
    static void replace_all(std::string& text, std::string_view from, std::string_view to) {
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    }
    // Replaces the lines of table `table` (from its name line to the blank line after it).
    static void replace_line(std::string& text, std::string_view from, std::string_view to) {
        size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from << " in\n" << text;
        text.replace(at, from.size(), to);
    }

    // The ALTER view's SQL typed as `text` and read: its plan is pending.
    void type_plan(connection_session_t& c, const std::string& text) {
        ASSERT_TRUE(frames_until([&] { return settled(c); }));
        set_editor_text(tab_sql_editor_id(tab()), text);
        read_typed_schema_sql(tab(), state(), false);
        frame();
        ASSERT_TRUE(frames_until([&] { return !state().changes_need_refresh && state().pending_typed; }));
    }
    // t (id, v bigint, n) with two rows, and on PostgreSQL the sequence s.
    void make_numbered_table() const {
        ASSERT_TRUE(oracle(std::string(postgres() ? "CREATE SEQUENCE s; " : "") +
                           "CREATE TABLE t (id int PRIMARY KEY, v bigint NULL, n int NULL); INSERT INTO t VALUES "
                           "(1, 5, 10), (2, 7, 20);")
                        .ok);
    }
    // How many requests of the activity record sent a text holding `part`.
    static int64_t sent_holding(std::string_view part) {
        int64_t n = 0;
        for (const auto& r : activity_records) n += r->sql.find(part) != std::string::npos;
        return n;
    }

    // The review opened and its Apply pressed; frames until the read-back is taken.
    // The review opened, its check of what copies can't hold waited for (Apply waits for it too).
    void open_review(connection_session_t& c) {
        request_schema_apply(*ui, tab());
        ASSERT_TRUE(schema_review_open(*ui)) << schema_apply_blocked(tab(), &c, state());
        ASSERT_TRUE(frames_until([&] { return !schema_review_checking(state()); }));
    }
    void review_and_apply(connection_session_t& c) {
        open_review(c);
        std::vector<std::string> statements = schema_apply_statements(tab(), c, state());
        EXPECT_EQ(editor_text(schema_review_editor_id(tab())), schema_statements_text(statements, c.engine));
        EXPECT_EQ(state().reviewed_sql, state().pending_sql);
        close_schema_review(*ui);
        start_apply(c);
        ASSERT_TRUE(frames_until([&] { return settled(c); }));
    }

    // The review opened and closed and Apply pressed; a Cancel given once a statement `at` takes
    // runs, on whichever session; frames until the tab settles. Whether the Cancel was given.
    bool apply_and_cancel_at(connection_session_t& c, const std::function<bool(const std::string&)>& at) {
        request_schema_apply(*ui, tab());
        EXPECT_TRUE(schema_review_open(*ui)) << schema_apply_blocked(tab(), &c, state());
        close_schema_review(*ui);
        apply_schema_changes(tab(), state());
        bool cancelled = false;
        EXPECT_TRUE(frames_until([&] {
            query_session_t& session = query_session(tab().id);
            if (!cancelled && session.running && session.request_id != 0 && !session.pending_statements.empty() &&
                at(session.pending_statements.front()) &&
                zevod::worker_busy(session.run_on_tab ? session.worker : c.worker).running_request_id ==
                    session.request_id) {
                cancel_query(tab().id);
                cancelled = true;
            }
            return settled(c);
        }));
        return cancelled;
    }

    // A MariaDB apply logs in on a session of its own. Where a test has the server's sessions start
    // under another sql_mode (`login_mode`), the server's global mode is that only until the
    // apply's login, so that other tests on the same server never log in under it.
    std::optional<std::string> login_mode;
    void start_apply(connection_session_t& c) {
        std::string before;
        if (login_mode) {
            before = one("SELECT @@GLOBAL.sql_mode");
            ASSERT_TRUE(admin("SET GLOBAL sql_mode = '" + *login_mode + "'").ok);
        }
        apply_schema_changes(tab(), state());
        if (!login_mode) return;
        // Until the apply's session has logged in: it opens once its first statement is sent.
        bool connecting = false;
        int64_t frames = 0;
        frames_until([&] {
            tab_link_t link = query_session(tab().id).link;
            connecting = connecting || link == tab_link_t::CONNECTING;
            return link == tab_link_t::OPEN || link == tab_link_t::LOST || (connecting && link == tab_link_t::CLOSED) ||
                   (!connecting && ++frames > 500 && settled(c));
        });
        ASSERT_TRUE(admin("SET GLOBAL sql_mode = '" + before + "'").ok);
    }

    // The tab opened, UNIQUE over the customers' names (which no longer repeat, so its row check
    // passes and the statements follow) and the review opened and closed: ready to apply.
    void review_unique_names(connection_session_t& c) {
        open_tab(c, database);
        ASSERT_TRUE(frames_until([&] { return settled(c); }));
        ASSERT_TRUE(oracle("UPDATE customers SET name = 'Ann K' WHERE id = 3").ok);
        edit([](std::string& t) { replace_line(t, "  name vc(80)\n  joined", "  name vc(80) unique\n  joined"); });
        ASSERT_TRUE(frames_until([&] { return !state().changes_need_refresh; }));
        request_schema_apply(*ui, tab());
        ASSERT_TRUE(schema_review_open(*ui)) << schema_apply_blocked(tab(), &c, state());
        close_schema_review(*ui);
    }
    // The app's frame update (update_frame) with the parts no test here has stood down; the test
    // sets update_window. TearDown resets the hooks.
    static void frame_update_hooks() {
        app_hooks.app_dialogs_update = [](vuzar::ui_t&) {};
        app_hooks.update_table_definitions = [](vuzar::ui_t&) {};
        app_hooks.update_activity = nullptr;
        app_hooks.connection_test_running = nullptr;
    }

    // The database's tables read on a fresh connection of their own, as schema text.
    std::string independent_read() {
        connection_session_t& fresh = connect();
        EXPECT_TRUE(query_frames::frames_until([&] { return find_catalog_database(fresh, database) != nullptr; }));
        refresh_database(fresh, database);
        bool read = query_frames::frames_until([&] {
            connection_database_t* d = find_catalog_database(fresh, database);
            return d && d->tables_read && !d->reading && !d->from_cache;
        });
        EXPECT_TRUE(read);
        connection_database_t* d = find_catalog_database(fresh, database);
        std::string text = d ? zevod::schema_from_tables(d->tables, fresh.engine, d->name_case) : std::string();
        disconnect_from_server(fresh);
        return text;
    }

    // Rows of every table, and a checksum of each column's values, by table and column name.
    std::map<std::string, std::string> counts() const {
        std::map<std::string, std::string> out;
        for (std::string_view t : test::SCHEMA_FIXTURE_TABLES) {
            test::oracle_result_t r = oracle("SELECT count(*) FROM " + std::string(t));
            if (r.ok) out[std::string(t)] = r.rows.at(0).at(0);
        }
        return out;
    }
    std::string column_values(std::string_view table, std::string_view column) const {
        std::string cast =
            postgres() ? "CAST(" + std::string(column) + " AS text)" : "CAST(" + std::string(column) + " AS char)";
        if (sqlite()) cast = std::string(column);
        test::oracle_result_t r = oracle("SELECT " + cast + " FROM " + std::string(table) + " ORDER BY 1");
        EXPECT_TRUE(r.ok) << r.error;
        std::string joined;
        for (const auto& row : r.rows) joined += row.at(0) + "|";
        return joined;
    }
};

class SchemaApplyServers : public SchemaApply {};

std::vector<std::string> shown_toasts() {
    return query_frames::shown();
}

// The schema text with its tables in name order: a server lists its tables in an order of its own.
std::string by_name(const std::string& text) {
    std::vector<std::string> blocks;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find("\n\n", at);
        blocks.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at));
        if (end == std::string::npos) break;
        at = end + 2;
    }
    for (std::string& b : blocks)
        if (b.empty() || b.back() != '\n') b += '\n';
    std::sort(blocks.begin(), blocks.end());
    std::string out;
    for (const std::string& b : blocks) out += b + "\n";
    return out;
}

bool has(const std::vector<std::string>& list, std::string_view text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

TEST_P(SchemaApply, edits_undone_redone_reviewed_applied_and_reversed) {
    connection_session_t& c = connect();
    open_tab(c, database);
    state().view = schema_view_t::ALTER;
    ASSERT_TRUE(frames_until([&] { return settled(c); }));
    ASSERT_EQ(state().schema.tables.size(), 16u) << state().serialized_schema;
    const std::string original = state().serialized_schema;
    std::map<std::string, std::string> rows = counts();
    std::string emails = column_values("customers", "email");
    std::string joined = column_values("customers", "joined");
    std::string names = column_values("customers", "name");

    // One step each.
    edit([](std::string& t) {
        t += "\ntags\n  order_id -> order_lines.order_id on delete cascade\n"
             "  line_no -> order_lines.line_no on delete cascade\n  tag vc(20)\n  pk (order_id, line_no, tag)\n";
    });
    edit(
        [](std::string& t) {
            replace_line(t, "\nsuppliers\n", "\nvendors\n");
            replace_all(t, "-> suppliers", "-> vendors");
        },
        {{"", "suppliers", "vendors"}});
    edit([](std::string& t) { replace_line(t, "  joined", "  joined_on"); }, {{"customers", "joined", "joined_on"}});
    edit([](std::string& t) { replace_line(t, "  zip vc(12) null\n", ""); });
    edit([](std::string& t) {
        replace_line(t, "  code char(4) unique\n  city vc(60)\n", "  code char(4) unique\n  city vc(60) unique\n");
    });
    edit([](std::string& t) { replace_line(t, "  status vc(16)", "  status vc(16) index"); });
    edit([](std::string& t) { replace_line(t, "  name vc(80)\n  joined", "  name vc(200)\n  joined"); });
    edit([](std::string& t) {
        size_t at = t.find("reviews\n");
        ASSERT_NE(at, std::string::npos);
        size_t end = t.find("\n\n", at);
        t.erase(at, end == std::string::npos ? std::string::npos : end + 2 - at);
    });
    ASSERT_TRUE(frames_until([&] { return !state().changes_need_refresh; }));
    const std::string edited = state().serialized_schema;
    const std::string edited_sql = state().pending_sql;
    const int64_t steps = (int64_t)state().history.size() - 1;
    ASSERT_EQ(steps, 8) << edited;
    ASSERT_TRUE(state().changed);
    ASSERT_FALSE(state().pending_statements.empty());
    ASSERT_TRUE(p_error_count(state().sql_problems) == 0);
    for (const schema_tab_problem_t& p : schema_problems(state()))
        EXPECT_TRUE(p.is_warning) << p.message << " (" << schema_problem_place(tab(), p) << ")";

    // Undo every step, redo every step.
    for (int64_t i = 0; i < steps; i++) {
        ASSERT_TRUE(can_change_schema_step(tab(), -1).allowed) << i;
        change_schema_step(tab(), -1);
        frame();
    }
    EXPECT_FALSE(state().changed);
    EXPECT_TRUE(state().pending_statements.empty()) << state().pending_sql;
    for (int64_t i = 0; i < steps; i++) {
        change_schema_step(tab(), 1);
        frame();
    }
    EXPECT_EQ(state().pending_sql, edited_sql);
    EXPECT_EQ(editor_text(tab_sql_editor_id(tab())), edited_sql) << "the ALTER view follows the model";

    // Review and apply.
    take_notifications();
    request_schema_apply(*ui, tab());
    ASSERT_TRUE(schema_review_open(*ui)) << schema_apply_blocked(tab(), &c, state());
    EXPECT_EQ(editor_text(schema_review_editor_id(tab())),
              schema_statements_text(state().pending_statements, c.engine));
    EXPECT_TRUE(state().reviewed_drops);
    close_schema_review(*ui);
    apply_schema_changes(tab(), state());
    ASSERT_TRUE(frames_until([&] { return settled(c); })) << state().run_error;
    EXPECT_EQ(state().run_error, "") << state().run_error_sql;
    EXPECT_TRUE(has(shown_toasts(), "Schema changes applied"));
    EXPECT_EQ(by_name(zevod::schema_text(state().saved_schema)), by_name(edited));
    EXPECT_EQ(zevod::compare_schemas(state().saved_schema, state().schema, c.engine, live_tables(tab()), {},
                                     state().server_version)
                  .statements.size(),
              0u);
    EXPECT_EQ(by_name(independent_read()), by_name(edited));
    EXPECT_FALSE(state().changed);
    EXPECT_TRUE(state().pending_statements.empty()) << state().pending_sql;
    EXPECT_EQ(state().history.size(), 1u);
    EXPECT_FALSE(can_change_schema_step(tab(), -1).allowed);

    // Kept tables keep their rows; kept columns their values, through the renames.
    std::map<std::string, std::string> after = counts();
    for (const auto& [table, count] : rows) {
        if (table == "reviews") continue;
        std::string now_name = table == "suppliers" ? "vendors" : table;
        if (table == "suppliers") {
            EXPECT_EQ(one("SELECT count(*) FROM vendors"), count);
            continue;
        }
        EXPECT_EQ(after[now_name], count) << table;
    }
    EXPECT_EQ(column_values("customers", "email"), emails);
    EXPECT_EQ(column_values("customers", "joined_on"), joined);
    EXPECT_EQ(column_values("customers", "name"), names);

    // The original text as a new step, with the inverse renames, applied: back as it was.
    edit([&](std::string& t) { t = original; }, {{"", "vendors", "suppliers"}, {"customers", "joined_on", "joined"}});
    ASSERT_TRUE(frames_until([&] { return !state().changes_need_refresh; }));
    review_and_apply(c);
    EXPECT_EQ(state().run_error, "") << state().run_error_sql;
    std::string expected = original;
    // SQLite takes a smallint the tab writes as its own integer type.
    if (sqlite()) replace_all(expected, "rating smallint", "rating int");
    EXPECT_EQ(by_name(zevod::schema_text(state().saved_schema)), by_name(expected));
    EXPECT_EQ(column_values("customers", "joined"), joined);
}

TEST_P(SchemaApply, seeded_random_edits_as_one_step_each) {
    connection_session_t& c = connect();
    open_tab(c, database);
    state().view = schema_view_t::ALTER;
    ASSERT_TRUE(frames_until([&] { return settled(c); }));
    // Seed 11 on MariaDB re-points foreign keys over columns the model indexes (the key's own
    // index stands for the model's); on the other engines its re-pointed keys meet rows that
    // don't fit them.
    std::vector<uint64_t> seeds = {5, 6, 7};
    if (c.engine == engine_t::MARIADB) seeds.push_back(11);
    for (uint64_t seed : seeds) {
        SCOPED_TRACE(seed);
        schema_server::edited_t b = schema_server::random_edits(state().saved_schema, c.engine, seed);
        state().schema = zevod::parse_schema(b.text, state().schema.name_case);
        state().renames = b.renames;
        record_schema_change(tab(), false);
        ASSERT_TRUE(frames_until([&] { return !state().changes_need_refresh; }));
        const std::string edited = state().serialized_schema;
        const std::string sql = state().pending_sql;
        ASSERT_FALSE(state().pending_statements.empty());
        change_schema_step(tab(), -1);
        frame();
        EXPECT_FALSE(state().changed);
        EXPECT_TRUE(state().pending_statements.empty()) << state().pending_sql;
        change_schema_step(tab(), 1);
        frame();
        EXPECT_EQ(state().pending_sql, sql);
        review_and_apply(c);
        ASSERT_EQ(state().run_error, "") << state().run_error_sql << "\n" << sql;
        for (const zevod::schema_problem_t& p : state().rebase_problems) ADD_FAILURE() << p.message << "\n" << sql;
        EXPECT_EQ(zevod::compare_schemas(state().saved_schema, state().schema, c.engine, live_tables(tab()), {},
                                         state().server_version)
                      .statements.size(),
                  0u)
            << sql;
        EXPECT_FALSE(state().changed) << state().pending_sql;
        // MariaDB makes an index for every foreign key that has none and reports it.
        std::string read = zevod::schema_text(state().saved_schema);
        std::string wanted = edited;
        if (c.engine == engine_t::MARIADB)
            for (std::string* text : {&read, &wanted}) replace_all(*text, " index ->", " ->");
        EXPECT_EQ(by_name(read), by_name(wanted));
    }
}

// PostgreSQL user types whose names need quotes for a keyword or a blank: the tab reads them back
// as the server spells them, adds columns of them beside an unrelated one, and the new columns
// take a value of the enum and refuse another.
TEST_P(SchemaApplyServers, postgres_user_types_whose_names_need_quotes) {
    if (!postgres()) GTEST_SKIP() << "PostgreSQL's own types";
    ASSERT_TRUE(oracle("CREATE TYPE \"order\" AS ENUM ('a', 'b'); CREATE TYPE \"my mood\" AS ENUM ('ok', 'sad'); "
                       "CREATE TABLE moods (id int PRIMARY KEY, o \"order\" NOT NULL, m \"my mood\"[] NULL);")
                    .ok);
    connection_session_t& c = connect();
    open_tab(c, database);
    ASSERT_TRUE(frames_until([&] { return settled(c); }));
    std::string text = zevod::schema_text(state().saved_schema);
    EXPECT_NE(text.find("moods\n  id\n  o \"order\"\n  m \"my mood\"[] null\n"), std::string::npos) << text;
    edit([](std::string& t) {
        replace_line(t, "  m \"my mood\"[] null\n",
                     "  m \"my mood\"[] null\n  o2 \"order\" null\n  m2 \"my mood\" null\n  note vc(20) null\n");
    });
    EXPECT_EQ(state().engine_problems.size(), 0u) << state().engine_problems[0].message;
    const std::string model = state().serialized_schema;
    review_and_apply(c);
    ASSERT_EQ(state().run_error, "") << state().run_error_sql;
    EXPECT_FALSE(state().changed) << state().pending_sql;
    EXPECT_EQ(by_name(independent_read()), by_name(model));
    EXPECT_TRUE(oracle("INSERT INTO moods VALUES (1, 'a', '{ok}', 'b', 'sad', 'x')").ok);
    EXPECT_FALSE(oracle("INSERT INTO moods VALUES (2, 'a', NULL, 'c', NULL, NULL)").ok);
    EXPECT_FALSE(oracle("INSERT INTO moods VALUES (3, 'a', NULL, NULL, 'glad', NULL)").ok);
}

TEST_P(SchemaApply, typed_ddl_is_read_and_applied) {
    connection_session_t& c = connect();
    open_tab(c, database);
    state().view = schema_view_t::ALTER;
    ASSERT_TRUE(frames_until([&] { return settled(c); }));
    std::string typed =
        "ALTER TABLE warehouses ADD COLUMN phone varchar(20);\n\nCREATE TABLE coupons (id int PRIMARY "
        "KEY, code varchar(20) NOT NULL);";
    set_editor_text(tab_sql_editor_id(tab()), typed);
    read_typed_schema_sql(tab(), state(), false);
    ASSERT_TRUE(state().sql_problems.empty()) << state().sql_problems[0].message;
    frame();
    ASSERT_TRUE(state().pending_typed);
    const std::string model = state().serialized_schema;
    review_and_apply(c);
    EXPECT_EQ(state().run_error, "");
    EXPECT_EQ(by_name(zevod::schema_text(state().saved_schema)), by_name(model));
    EXPECT_FALSE(state().changed);
}

// A new unique key over repeated values after two changes that would go through: the rows are
// asked first, so nothing runs and everything stays pending; with the rows fixed it applies.
TEST_P(SchemaApply, a_third_change_over_rows_that_dont_fit_then_the_rows_fixed) {
    connection_session_t& c = connect();
    open_tab(c, database);
    state().view = schema_view_t::ALTER;
    ASSERT_TRUE(frames_until([&] { return settled(c); }));
    const std::string before = state().serialized_schema;
    // A new column, a new table, then UNIQUE over the customers' names (two are Ann).
    edit([](std::string& t) {
        replace_line(t, "  code char(4) unique\n  city vc(60)\n",
                     "  code char(4) unique\n  city vc(60)\n  phone vc(20) null\n");
    });
    edit([](std::string& t) { t += "\ncoupons\n  code vc(20)\n"; });
    edit([](std::string& t) { replace_line(t, "  name vc(80)\n  joined", "  name vc(80) unique\n  joined"); });
    ASSERT_TRUE(frames_until([&] { return !state().changes_need_refresh; }));
    const std::string edited = state().serialized_schema;
    std::vector<std::string> pending = state().pending_statements;
    ASSERT_GE(pending.size(), 3u) << state().pending_sql;
    review_and_apply(c);
    EXPECT_EQ(state().run_error,
              "Rows of customers don't fit the change: 2 rows hold values that repeat in name, such as 'Ann'. Nothing "
              "was run.");
    std::vector<schema_tab_problem_t> problems = schema_problems(state());
    ASSERT_FALSE(problems.empty());
    EXPECT_EQ(problems[0].source, schema_problem_source_t::RUN);
    EXPECT_EQ(problems[0].message, state().run_error);
    EXPECT_EQ(by_name(zevod::schema_text(state().saved_schema)), by_name(before));
    EXPECT_EQ(by_name(state().serialized_schema), by_name(edited));
    std::vector<std::string> now = state().pending_statements;
    std::sort(now.begin(), now.end());
    std::sort(pending.begin(), pending.end());
    EXPECT_EQ(now, pending) << "everything still pending";
    EXPECT_EQ(schema_apply_blocked(tab(), &c, state()), "") << "the refusal does not block a second try";
    EXPECT_EQ(held_work(), 0) << "a refused apply holds the app no longer";

    // The rows fixed with the server's own client; the next apply gives the edited schema.
    ASSERT_TRUE(oracle("UPDATE customers SET name = 'Ann K' WHERE id = 3").ok);
    review_and_apply(c);
    EXPECT_EQ(state().run_error, "") << state().run_error_sql;
    EXPECT_EQ(by_name(zevod::schema_text(state().saved_schema)), by_name(edited));
    EXPECT_FALSE(state().changed);
}

// An apply is several runs in a row (the row checks, the statements, the table list read after),
// each step started by the tab's update in a frame after the reply of the one before. The app
// counts as busy in every frame from Apply until the read-back is taken, also where no step is
// out: here the tab is left unshown for a few frames after each run ends (another tab picked),
// so its next step waits. A UI script holds its next command while the app is busy.
TEST_P(SchemaApply, the_app_is_busy_from_apply_until_the_read_back_is_taken) {
    connection_session_t& c = connect();
    ASSERT_NO_FATAL_FAILURE(review_unique_names(c));

    // The frame update in its order: the shown tab's update (its refresh), then the replies.
    frame_update_hooks();
    int64_t unshown = 0;
    app_hooks.update_window = [&](vuzar::ui_t&) {
        if (unshown > 0)
            unshown--;
        else
            refresh_schema_tab(state(), tab());
    };
    apply_schema_changes(tab(), state());
    // MariaDB tries the plan on copies holding the rows, its checks among them; the others check
    // the rows first.
    ASSERT_TRUE(state().apply_stage == apply_stage_t::CHECKING_ROWS || state().apply_stage == apply_stage_t::READING ||
                state().apply_stage == apply_stage_t::REHEARSING);
    // Settled also between the runs: done once the read-back holds the change.
    auto done = [&] { return settled(c) && !state().changed; };
    bool was_running = true;
    int64_t gaps = 0;
    int64_t until = base::monotonic_ms() + test::PATIENCE_MS;
    while (!done() && base::monotonic_ms() < until) {
        update_frame(*ui);
        bool running = query_running(tab().id);
        if (was_running && !running) {
            unshown = 3;
            gaps++;
        }
        was_running = running;
        if (!done()) {
            ASSERT_TRUE(app_busy) << "an idle frame mid-apply, after " << gaps << " run(s) ended; at stage "
                                  << (int)state().apply_stage << ", awaiting tables "
                                  << state().waiting_for_tables_version;
        }
        usleep(2000);
    }
    ASSERT_TRUE(done()) << state().run_error << state().pending_sql;
    EXPECT_EQ(gaps, GetParam().engine == engine_t::MARIADB ? 3 : 2)
        << "the row checks (MariaDB: the tables' texts, then the copies), then the statements";
    // The apply's session closes after it, and the workspace saved after it is written on the
    // writer's thread: busy until both are through.
    int64_t closing = base::monotonic_ms() + test::PATIENCE_MS;
    do {
        update_frame(*ui);
        usleep(2000);
    } while (app_busy && base::monotonic_ms() < closing);
    EXPECT_FALSE(app_busy) << "the apply's hold ends with it";
    EXPECT_EQ(held_work(), 0);
}

// An apply goes on from its row checks to its statements and to the table list read after them
// while another tab is shown: the frame update takes each step after the replies, whichever tab
// it draws. The app ends idle with the change on the server, and the tab, shown again, holds it.
TEST_P(SchemaApply, an_apply_goes_on_while_another_tab_is_shown) {
    connection_session_t& c = connect();
    ASSERT_NO_FATAL_FAILURE(review_unique_names(c));

    frame_update_hooks();
    use_schema_tab_screen();
    // The shown tab is a query tab: nothing of the schema tab's own frame runs.
    app_hooks.update_window = [](vuzar::ui_t&) {};
    tab_t other;
    other.id = "q-other";
    other.document.kind = tab_kind_t::QUERY;
    other.name = "other";
    open_tabs.push_back(std::move(other));
    active_tab = 1;

    const int64_t runs = query_session(tab().id).completed_runs;
    apply_schema_changes(tab(), state());
    // MariaDB tries the plan on copies holding the rows, its checks among them; the others check
    // the rows first.
    ASSERT_TRUE(state().apply_stage == apply_stage_t::CHECKING_ROWS || state().apply_stage == apply_stage_t::READING ||
                state().apply_stage == apply_stage_t::REHEARSING);
    int64_t until = base::monotonic_ms() + test::PATIENCE_MS;
    do {
        update_frame(*ui);
        usleep(2000);
    } while (app_busy && base::monotonic_ms() < until);
    ASSERT_FALSE(app_busy) << "the apply stopped between its steps; at stage " << (int)state().apply_stage
                           << ", awaiting tables " << state().waiting_for_tables_version;
    EXPECT_EQ(held_work(), 0);
    EXPECT_EQ(query_session(tab().id).completed_runs - runs, GetParam().engine == engine_t::MARIADB ? 3 : 2)
        << "the row checks (MariaDB: the tables' texts, then the copies), then the statements";
    EXPECT_EQ(state().run_error, "");
    EXPECT_NE(zevod::schema_text(state().saved_schema).find("  name vc(80) unique\n"), std::string::npos)
        << "the read-back holds the change:\n"
        << zevod::schema_text(state().saved_schema);

    active_tab = 0;
    ASSERT_TRUE(frames_until([&] { return settled(c); }));
    EXPECT_FALSE(state().changed);
    EXPECT_TRUE(state().pending_statements.empty()) << state().pending_sql;
}

// After a run, what the model holds beyond the read-back is said; a server's own spelling of a
// type or the index it makes for a foreign key is no such thing.
TEST_P(SchemaApply, warns_only_of_changes_that_did_not_take_effect) {
    connection_session_t& c = connect();
    open_tab(c, database);
    ASSERT_TRUE(frames_until([&] { return settled(c); }));
    auto not_taken = [] {
        std::vector<std::string> out;
        for (const zevod::schema_problem_t& p : state().rebase_problems)
            if (p.message.starts_with("Some changes did not take effect")) out.push_back(p.message);
        return out;
    };
    edit([](std::string& t) {
        t += "\ncoupons\n  id\n  made datetime(0) null\n  used bit(1) null\n  customer_id null -> customers\n";
    });
    review_and_apply(c);
    ASSERT_EQ(state().run_error, "") << state().run_error_sql;
    EXPECT_EQ(not_taken(), std::vector<std::string>{});
    // A new foreign key on a kept table, and one taken away.
    edit([](std::string& t) {
        size_t at = t.find("coupons\n");
        ASSERT_NE(at, std::string::npos) << t;
        size_t line = t.find("  customer_id", at);
        ASSERT_NE(line, std::string::npos) << t;
        t.replace(line, t.find('\n', line) - line, "  customer_id int null\n  order_id null -> orders");
    });
    review_and_apply(c);
    ASSERT_EQ(state().run_error, "") << state().run_error_sql;
    EXPECT_EQ(not_taken(), std::vector<std::string>{});
    EXPECT_FALSE(state().changed) << state().pending_sql;

    if (sqlite()) {
        // A table whose remake is declined (it would lose a CHECK) keeps its columns: its rename
        // and retype are said as the rename that didn't run, not as a new column and the drop of
        // one with values.
        ASSERT_TRUE(oracle("CREATE TABLE scores (id INTEGER PRIMARY KEY, note TEXT NULL CHECK (length(note) <= 40), "
                           "score_6 int NULL); INSERT INTO scores VALUES (1, 'a', 5);")
                        .ok);
        refresh_database(c, database);
        ASSERT_TRUE(frames_until(
            [&] { return settled(c) && zevod::p_find_schema_table(state().saved_schema, "scores") >= 0; }));
        edit([](std::string& t) { replace_line(t, "  score_6 int null", "  rn_19 text null"); },
             {{"scores", "score_6", "rn_19"}});
        edit([](std::string& t) { t += "\nbadges\n  id\n"; });
        review_and_apply(c);
        ASSERT_EQ(state().run_error, "") << state().run_error_sql;
        EXPECT_EQ(not_taken(), std::vector<std::string>{"Some changes did not take effect on the server: ALTER TABLE "
                                                        "scores RENAME COLUMN score_6 TO rn_19;"});
        EXPECT_EQ(one("SELECT score_6 FROM scores"), "5");
        return;
    }
    if (postgres()) {
        // Two keys to one key of two columns whose columns interleave: the model leaves ship's
        // keys as the server has them. PostgreSQL drops fk_y with its column y_b unasked: the
        // review says so, and afterwards nothing is said not to have taken effect.
        ASSERT_TRUE(oracle("CREATE TABLE wh (a int NOT NULL, b varchar(20) NOT NULL, PRIMARY KEY (a, b)); CREATE "
                           "TABLE ship (id int PRIMARY KEY, x_a int NULL, y_a int NULL, y_b varchar(20) NULL, x_b "
                           "varchar(20) NULL, CONSTRAINT fk_x FOREIGN KEY (x_a, x_b) REFERENCES wh (a, b), "
                           "CONSTRAINT fk_y FOREIGN KEY (y_a, y_b) REFERENCES wh (a, b)); INSERT INTO wh VALUES (1, "
                           "'one'), (2, 'two');")
                        .ok);
        refresh_database(c, database);
        ASSERT_TRUE(
            frames_until([&] { return settled(c) && zevod::p_find_schema_table(state().saved_schema, "ship") >= 0; }));
        edit([](std::string& t) { replace_line(t, "  y_b vc(20) null\n", ""); });
        review_and_apply(c);
        ASSERT_EQ(state().run_error, "") << state().run_error_sql;
        EXPECT_EQ(state().reviewed_warnings,
                  std::vector<std::string>{
                      "Dropping y_b of ship drops its foreign key fk_y too: the server drops a key with its column"});
        EXPECT_EQ(not_taken(), std::vector<std::string>{});
        EXPECT_EQ(one("SELECT count(*) FROM pg_constraint WHERE conname IN ('fk_x', 'fk_y')"), "1");
        EXPECT_FALSE(oracle("INSERT INTO ship VALUES (1, 1, 2, 'two')").ok);  // fk_x holds
        EXPECT_TRUE(oracle("INSERT INTO ship VALUES (2, 1, 2, 'one')").ok);
        // The read-back is the edit, and the key left now shows as arrows.
        EXPECT_FALSE(state().changed) << state().pending_sql;
        std::string read = independent_read();
        EXPECT_NE(read.find("ship\n  id\n  x_a null -> wh.a\n  y_a int null\n  x_b null -> wh.b\n"), std::string::npos)
            << read;
        return;
    }
    if (GetParam().engine != engine_t::MARIADB) return;

    // A table engine without foreign keys takes the statement and drops the key: that is said.
    ASSERT_TRUE(oracle("CREATE TABLE loose (id int PRIMARY KEY, customer_id int NULL) ENGINE=MyISAM").ok);
    refresh_database(c, database);
    ASSERT_TRUE(
        frames_until([&] { return settled(c) && zevod::p_find_schema_table(state().saved_schema, "loose") >= 0; }));
    edit([](std::string& t) {
        size_t at = t.find("loose\n");
        ASSERT_NE(at, std::string::npos) << t;
        size_t line = t.find("  customer_id", at);
        ASSERT_NE(line, std::string::npos) << t;
        t.replace(line, t.find('\n', line) - line, "  customer_id null -> customers");
    });
    review_and_apply(c);
    ASSERT_EQ(state().run_error, "") << state().run_error_sql;
    std::vector<std::string> said = not_taken();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("loose"), std::string::npos) << said[0];
}

// What the tab says did not take effect after its last run.
std::vector<std::string> said_not_taken(const schema_tab_t& s) {
    std::vector<std::string> out;
    for (const zevod::schema_problem_t& p : s.rebase_problems)
        if (p.message.starts_with("Some changes did not take effect")) out.push_back(p.message);
    return out;
}

// What other clients make beside the tab, before its apply and while it runs, is taken in as the
// server has it: tables the tab never loaded; a column, indexes, foreign keys and a CHECK added to
// a table the plan changes. None of it is said not to have taken effect, and no statement to drop
// it is offered.
TEST_P(SchemaApply, what_others_make_beside_the_tab_is_taken_as_it_stands) {
    connection_session_t& c = connect();
    open_tab(c, database);
    state().view = schema_view_t::ALTER;
    ASSERT_TRUE(frames_until([&] { return settled(c); }));
    // SQLite's other client waits for the tab's write to end rather than failing at once. It adds
    // a foreign key or a CHECK by making the table again, or by writing them into its text.
    const std::string wait = sqlite() ? ".timeout 10000\n" : "";
    auto sqlite_remake = [](const std::string& columns, const std::string& names) {
        return "PRAGMA foreign_keys = OFF; BEGIN; CREATE TABLE warehouses_new (" + columns +
               "); INSERT INTO warehouses_new SELECT " + names +
               " FROM warehouses; DROP TABLE warehouses; ALTER TABLE warehouses_new RENAME TO warehouses; COMMIT; ";
    };
    const std::string lite_columns =
        "id INTEGER PRIMARY KEY, code char(4) NOT NULL UNIQUE REFERENCES codes (code), "
        "city varchar(60) NOT NULL CHECK (city <> '')";
    const std::string indexes =
        "CREATE INDEX warehouses_city ON warehouses (city); CREATE UNIQUE INDEX "
        "warehouses_city_note ON warehouses (city, note); ";
    const std::string before = postgres() ? "twin.product" : "product_twin";
    test::oracle_result_t made = oracle(
        wait + (postgres() ? "CREATE SCHEMA twin; " : "") + "CREATE TABLE " + before +
        " (id int PRIMARY KEY, label varchar(20) NULL); ALTER TABLE warehouses ADD COLUMN note varchar(40) NULL; "
        "CREATE TABLE codes (code char(4) PRIMARY KEY); INSERT INTO codes SELECT code FROM warehouses; " +
        (sqlite()
             ? sqlite_remake(lite_columns + ", note varchar(40) NULL", "id, code, city, note") + indexes
             : indexes + "ALTER TABLE warehouses ADD CONSTRAINT warehouses_code_fk FOREIGN KEY (code) REFERENCES "
                         "codes (code); ALTER TABLE warehouses ADD CONSTRAINT warehouses_city_ck CHECK (city <> '');"));
    ASSERT_TRUE(made.ok) << made.error;
    type_plan(c, "ALTER TABLE warehouses ADD COLUMN phone varchar(20) NULL;");

    request_schema_apply(*ui, tab());
    ASSERT_TRUE(schema_review_open(*ui)) << schema_apply_blocked(tab(), &c, state());
    close_schema_review(*ui);
    apply_schema_changes(tab(), state());
    // Made while the run is out: the tab reads the tables back only in a later frame.
    test::oracle_result_t during = oracle(
        wait +
        "CREATE TABLE warehouse_twin (id int PRIMARY KEY); CREATE TABLE cities (city varchar(60) PRIMARY KEY); "
        "INSERT INTO cities SELECT DISTINCT city FROM warehouses; " +
        // Whether the plan's column is there yet or not: the key is written into the table's text
        // (the index after it makes the other sessions read the schema again).
        (sqlite() ? "PRAGMA writable_schema = ON; UPDATE sqlite_schema SET sql = replace(sql, 'CHECK (city <> '''')', "
                    "'CHECK (city <> '''') REFERENCES cities (city)') WHERE name = 'warehouses'; PRAGMA "
                    "writable_schema = OFF; "
                  : "ALTER TABLE warehouses ADD CONSTRAINT warehouses_city_fk FOREIGN KEY (city) REFERENCES cities "
                    "(city); ") +
        "CREATE INDEX warehouses_code_city ON warehouses (code, city);");
    ASSERT_TRUE(during.ok) << during.error;
    ASSERT_TRUE(frames_until([&] { return settled(c); }));
    ASSERT_EQ(state().run_error, "") << state().run_error_sql;

    EXPECT_EQ(said_not_taken(state()), std::vector<std::string>{});
    const zevod::schema_t& saved = state().saved_schema;
    EXPECT_GE(zevod::p_find_schema_table(saved, before), 0) << zevod::schema_text(saved);
    EXPECT_GE(zevod::p_find_schema_table(saved, "warehouse_twin"), 0) << zevod::schema_text(saved);
    int64_t w = zevod::p_find_schema_table(saved, "warehouses");
    ASSERT_GE(w, 0);
    for (std::string_view column : {"note", "phone"})
        EXPECT_GE(zevod::p_find_schema_column(saved.tables[(size_t)w], column, saved.name_case), 0) << column;
    for (auto [column, target] : {std::pair{"code", "codes"}, std::pair{"city", "cities"}}) {
        int64_t k = zevod::p_find_schema_column(saved.tables[(size_t)w], column, saved.name_case);
        ASSERT_GE(k, 0) << column;
        EXPECT_EQ(saved.tables[(size_t)w].columns[(size_t)k].referenced_table, target) << zevod::schema_text(saved);
    }
    EXPECT_EQ(saved.tables[(size_t)w].indexes.size(), 2u) << zevod::schema_text(saved);
    EXPECT_EQ(saved.tables[(size_t)w].unique_keys.size(), 1u) << zevod::schema_text(saved);
    EXPECT_FALSE(state().changed) << state().pending_sql;
    EXPECT_TRUE(state().pending_statements.empty()) << state().pending_sql;
}

// A partition the plan detaches becomes a table the tab never loaded: it is taken in as the
// table it now is, not offered back to drop.
TEST_P(SchemaApplyServers, a_partition_the_plan_detaches_is_taken_in_as_a_table) {
    if (!postgres()) GTEST_SKIP() << "DETACH PARTITION is PostgreSQL's";
    ASSERT_TRUE(oracle("CREATE TABLE sales (id int NOT NULL, made date NOT NULL) PARTITION BY RANGE (made); CREATE "
                       "TABLE sales_2023 PARTITION OF sales FOR VALUES FROM ('2023-01-01') TO ('2024-01-01'); CREATE "
                       "TABLE sales_2024 PARTITION OF sales FOR VALUES FROM ('2024-01-01') TO ('2025-01-01'); INSERT "
                       "INTO sales VALUES (1, '2023-05-01'), (2, '2024-05-01');")
                    .ok);
    connection_session_t& c = connect();
    open_tab(c, database);
    state().view = schema_view_t::ALTER;
    ASSERT_TRUE(frames_until([&] { return settled(c); }));
    ASSERT_LT(zevod::p_find_schema_table(state().saved_schema, "sales_2023"), 0)
        << "a partition is no table of its own";
    type_plan(c, "ALTER TABLE sales DETACH PARTITION sales_2023 CONCURRENTLY;");
    review_and_apply(c);
    ASSERT_EQ(state().run_error, "") << state().run_error_sql;
    EXPECT_EQ(said_not_taken(state()), std::vector<std::string>{});
    EXPECT_GE(zevod::p_find_schema_table(state().saved_schema, "sales_2023"), 0)
        << zevod::schema_text(state().saved_schema);
    EXPECT_EQ(one("SELECT count(*) FROM sales_2023"), "1");
    EXPECT_FALSE(state().changed) << state().pending_sql;
}

// Tables swapped by name in a schema text: their name lines and the arrows pointing at them.
std::string swap_table_names(const std::string& text, const std::string& a, const std::string& b) {
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (line == a || line == b) line = line == a ? b : a;
        size_t arrow = line.find("-> ");
        if (arrow != std::string::npos) {
            size_t from = arrow + 3, to = line.find_first_of(" .", from);
            std::string target = line.substr(from, to == std::string::npos ? std::string::npos : to - from);
            if (target == a || target == b) line.replace(from, target.size(), target == a ? b : a);
        }
        out += line + (end < text.size() ? "\n" : "");
        at = end + 1;
    }
    return out;
}

// A table list read while the run is out shows the database halfway (here: two tables already
// swapped by name, the new column not yet added). Carrying the edits onto it would run the swap
// twice and add the column to the other table; the run's own read-back is what counts.
TEST_P(SchemaApply, a_table_list_read_during_the_run_is_not_its_aftermath) {
    connection_session_t& c = connect();
    open_tab(c, database);
    ASSERT_TRUE(frames_until([&] { return settled(c); }));
    const std::string before = zevod::schema_text(state().saved_schema);
    edit(
        [](std::string& t) {
            t = swap_table_names(t, "suppliers", "warehouses");
            size_t at = t.find("\nwarehouses\n");
            ASSERT_NE(at, std::string::npos) << t;
            size_t end = t.find("\n\n", at + 1);
            if (end == std::string::npos) end = t.size() - (t.ends_with("\n") ? 1 : 0);
            t.insert(end, "\n  phone vc(20) null");
        },
        {{"", "suppliers", "warehouses"}, {"", "warehouses", "suppliers"}});
    ASSERT_TRUE(frames_until([&] { return !state().changes_need_refresh; }));
    const std::string edited = state().serialized_schema;
    ASSERT_NE(edited.find("  phone vc(20) null"), std::string::npos) << edited;

    request_schema_apply(*ui, tab());
    ASSERT_TRUE(schema_review_open(*ui)) << schema_apply_blocked(tab(), &c, state());
    close_schema_review(*ui);
    apply_schema_changes(tab(), state());
    ASSERT_TRUE(find_query_session(tab().id) && find_query_session(tab().id)->running);
    connection_database_t* d = find_catalog_database(c, database);
    ASSERT_NE(d, nullptr);
    zevod::schema_t halfway =
        zevod::parse_schema(swap_table_names(before, "suppliers", "warehouses"), state().schema.name_case);
    std::vector<zevod::table_t> tables = zevod::tables_from_schema(halfway, c.engine, d->tables);
    replace_tables(*d, tables, d->name_case, d->bare_schemas, d->functions);
    refresh_schema_tab(state(), tab());
    EXPECT_EQ(state().serialized_schema, edited) << "the model waits for the run's read-back";

    ASSERT_TRUE(frames_until([&] { return settled(c); }));
    EXPECT_EQ(state().run_error, "") << state().run_error_sql;
    for (const zevod::schema_problem_t& p : state().rebase_problems) ADD_FAILURE() << p.message;
    EXPECT_EQ(by_name(zevod::schema_text(state().saved_schema)), by_name(edited));
    EXPECT_FALSE(state().changed) << state().pending_sql;
}

TEST_P(SchemaApply, guards_refuse_read_only_and_ask_on_production) {
    connection_session_t& c = connect(true, false);
    open_tab(c, database);
    ASSERT_TRUE(frames_until([&] { return settled(c); }));
    edit([](std::string& t) { t += "\ncoupons\n  code vc(20)\n"; });
    ASSERT_TRUE(frames_until([&] { return !state().changes_need_refresh; }));
    query_session_t& session = query_session("s-1");
    int64_t runs = session.completed_runs;
    apply_schema_changes(tab(), state());
    EXPECT_EQ(production_prompt.tab_id, "s-1") << "production asks first";
    production_prompt = {};  // declined
    for (int i = 0; i < 20; i++) frame();
    EXPECT_EQ(session.completed_runs, runs);
    EXPECT_FALSE(session.running);
    EXPECT_EQ(state().run_error, "");
    EXPECT_FALSE(state().run_failed);

    c.ro = true;
    EXPECT_EQ(schema_apply_blocked(tab(), &c, state()), "Read-only connection");
    request_schema_apply(*ui, tab());
    EXPECT_FALSE(schema_review_open(*ui));
}

// On a production connection a change of type asks its question once, before anything of the
// apply is sent: the row checks' temporary tables and functions come after the yes and ask
// nothing more. A no sends nothing; rows that don't fit are refused after the one question; once
// they fit, the plan runs on that same answer.
TEST_P(SchemaApply, production_asks_once_for_a_checked_change_of_type) {
    std::string made = sqlite()
                           ? "CREATE TABLE nums (id int PRIMARY KEY, v text NULL); INSERT INTO nums VALUES (1, '5');"
                           : "CREATE TABLE nums (id int PRIMARY KEY, v bigint NULL); INSERT INTO nums VALUES (1, 5), "
                             "(2, 3000000000);";
    ASSERT_TRUE(oracle(made).ok);
    std::vector<std::vector<std::string>> asked;  // the statements of each production question
    app_hooks.message_box_open = [&](vuzar::ui_t&, std::string_view id, const app_box_t&) {
        if (id == PRODUCTION_BOX_ID) asked.push_back(production_prompt.statements);
    };
    box_answer_t answer = box_answer_t::CANCEL;
    app_hooks.message_box_answer = [&](vuzar::ui_t&, std::string_view) { return answer; };
    connection_session_t& c = connect(true, false);
    open_tab(c, database);
    ASSERT_TRUE(frames_until([&] { return settled(c); }));
    edit([&](std::string& t) {
        replace_line(t, sqlite() ? "nums\n  id\n  v text null\n" : "nums\n  id\n  v bigint null\n",
                     "nums\n  id\n  v int null\n");
    });
    ASSERT_TRUE(frames_until([&] { return !state().changes_need_refresh; }));
    ASSERT_FALSE(state().pending_statements.empty());
    auto applied = [&] {
        asked.clear();
        apply_schema_changes(tab(), state());
        EXPECT_NE(state().apply_stage, apply_stage_t::CHECKING_ROWS) << "nothing is checked before the question";
        EXPECT_EQ(asked.size(), 1u) << "the question comes first";
        if (!asked.empty()) EXPECT_EQ(asked[0], state().pending_statements);
        return frames_until([&] {
            update_query_prompts(*ui);
            return production_prompt.tab_id.empty() && state().apply_stage != apply_stage_t::CHECKING_ROWS &&
                   settled(c);
        });
    };

    ASSERT_TRUE(applied());
    EXPECT_FALSE(state().run_failed) << "a no sends nothing: " << state().run_error;
    answer = box_answer_t::ACCEPT;
    if (!sqlite()) {
        ASSERT_TRUE(applied());
        EXPECT_EQ(asked.size(), 1u) << "the checks asked again";
        EXPECT_NE(state().run_error.find("Rows of nums don't fit the change: 1 row holds"), std::string::npos)
            << state().run_error;
        EXPECT_EQ(one("SELECT count(*) FROM nums WHERE v = 3000000000"), "1");
        ASSERT_TRUE(oracle("DELETE FROM nums WHERE id = 2").ok);
    }
    ASSERT_TRUE(applied());
    EXPECT_EQ(asked.size(), 1u) << state().run_error;
    EXPECT_EQ(state().run_error, "");
    EXPECT_EQ(one(sqlite() ? "SELECT type FROM pragma_table_info('nums') WHERE name = 'v'"
                           : "SELECT data_type FROM information_schema.columns WHERE table_name = 'nums' AND "
                             "column_name = 'v' AND table_schema = " +
                                 std::string(postgres() ? "current_schema()" : "DATABASE()")),
              sqlite() ? "INTEGER" : (postgres() ? "integer" : "int"));
}

// MariaDB runs each statement on its own: a change the server would refuse part way (a key
// column retyped while keys the model leaves as the server has them point at it, and an ordinary
// key whose drop would come first) is tried on empty copies of its tables first and refused before
// its first statement, in the server's words, and nothing runs. The list's guess is a hint only.
TEST_P(SchemaApplyServers, a_change_the_server_would_refuse_part_way_runs_nothing) {
    if (postgres()) {
        // PostgreSQL runs the plan in one transaction: refused at its second statement, the
        // first is rolled back with it.
        ASSERT_TRUE(oracle("CREATE TABLE bin (id int PRIMARY KEY, wa int NULL); INSERT INTO bin VALUES (1, 2);").ok);
        connection_session_t& c = connect();
        open_tab(c, database);
        state().view = schema_view_t::ALTER;
        ASSERT_TRUE(frames_until([&] { return settled(c); }));
        const std::string before = by_name(independent_read());
        set_editor_text(tab_sql_editor_id(tab()), "ALTER TABLE bin ADD COLUMN note int NULL;\nDROP INDEX ix_none;");
        read_typed_schema_sql(tab(), state(), false);
        ASSERT_TRUE(frames_until([&] { return !state().changes_need_refresh && state().pending_typed; }));
        ASSERT_EQ(schema_apply_blocked(tab(), &c, state()), "") << state().pending_sql;
        review_and_apply(c);
        EXPECT_EQ(state().run_error,
                  "Line 3: index \"ix_none\" does not exist\nRolled back: nothing from this run was saved.");
        EXPECT_EQ(by_name(independent_read()), before);
        EXPECT_EQ(state().pending_statements.size(), 2u) << state().pending_sql;

        // A statement the server can't run inside a transaction is named in the review, and the
        // plan runs one statement at a time: the server takes both.
        set_editor_text(tab_sql_editor_id(tab()),
                        "ALTER TABLE bin ADD COLUMN note int NULL;\n\nCREATE INDEX CONCURRENTLY ix_wa ON bin (wa);");
        read_typed_schema_sql(tab(), state(), false);
        ASSERT_TRUE(frames_until([&] { return !state().changes_need_refresh && state().pending_typed; }));
        EXPECT_FALSE(schema_apply_as_script(tab(), c, state()));
        request_schema_apply(*ui, tab());
        ASSERT_TRUE(schema_review_open(*ui)) << schema_apply_blocked(tab(), &c, state());
        EXPECT_EQ(state().reviewed_warnings,
                  std::vector<std::string>{"CREATE INDEX CONCURRENTLY (statement 2) can't run inside a transaction, so "
                                           "these changes run one statement at a time: a statement the server refuses "
                                           "leaves the ones before it done."});
        close_schema_review(*ui);
        apply_schema_changes(tab(), state());
        ASSERT_TRUE(frames_until([&] { return settled(c); }));
        EXPECT_EQ(state().run_error, "");
        EXPECT_EQ(one("SELECT count(*) FROM pg_indexes WHERE indexname = 'ix_wa'"), "1");
        return;
    }
    ASSERT_TRUE(oracle("CREATE TABLE wh (a INT NOT NULL, b VARCHAR(20) NOT NULL, PRIMARY KEY (a, b));"
                       "CREATE TABLE ship (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, x_a INT NULL, y_a INT NULL, "
                       "y_b VARCHAR(20) NULL, x_b VARCHAR(20) NULL, "
                       "CONSTRAINT fk_x FOREIGN KEY (x_a, x_b) REFERENCES wh (a, b), "
                       "CONSTRAINT fk_y FOREIGN KEY (y_a, y_b) REFERENCES wh (a, b));"
                       "CREATE TABLE bin (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, wa INT NULL, "
                       "wb VARCHAR(20) NULL, CONSTRAINT fk_stock FOREIGN KEY (wa, wb) REFERENCES wh (a, b));"
                       "INSERT INTO wh VALUES (1, 'one'), (2, 'two');")
                    .ok);
    connection_session_t& c = connect();
    open_tab(c, database);
    state().view = schema_view_t::ALTER;
    ASSERT_TRUE(frames_until([&] { return settled(c); }));
    const std::string before = by_name(zevod::schema_text(state().saved_schema));
    edit([](std::string& t) { replace_line(t, "wh\n  a int\n  b vc(20)\n", "wh\n  a int\n  b vc(40)\n"); });
    ASSERT_TRUE(frames_until([&] { return !state().changes_need_refresh; }));
    ASSERT_EQ(state().pending_statements.size(), 4u) << state().pending_sql;
    EXPECT_EQ(schema_apply_blocked(tab(), &c, state()), "") << state().pending_sql;
    review_and_apply(c);
    EXPECT_EQ(state().run_error.substr(0, state().run_error.find(": Cannot")), "The server refuses the changes")
        << state().run_error;
    EXPECT_NE(state().run_error.find("Cannot change column 'b': used in a foreign key constraint"), std::string::npos)
        << state().run_error;
    EXPECT_EQ(state().run_error.find("vornel_rehearsal_"), std::string::npos) << state().run_error;
    EXPECT_TRUE(state().applied.empty());
    EXPECT_EQ(by_name(independent_read()), before);
    // bin's key still stands.
    EXPECT_FALSE(oracle("INSERT INTO bin (wa, wb) VALUES (1, 'two')").ok);
    EXPECT_TRUE(oracle("INSERT INTO bin (wa, wb) VALUES (2, 'two')").ok);
    EXPECT_EQ(
        one("SELECT count(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = '" + state().rehearsal.scratch + "'"),
        "0");
}

// PostgreSQL: each statement the server can't run inside a transaction, in the spellings it
// takes, is named in the review and the plan runs one statement at a time, so it applies; CLUSTER
// of a named table runs inside the plan's one transaction.
TEST_P(SchemaApplyServers, statements_that_cant_run_in_a_transaction_run_one_at_a_time) {
    if (!postgres()) GTEST_SKIP() << "MariaDB's DDL commits by itself";
    const std::string moved = database + "_moved", space = database + "_space", gid = database + "_gid";
    // Dropped however the test ends: the database and tablespace are the server's, not the test
    // database's.
    auto drop = [&] {
        oracle("ROLLBACK PREPARED '" + gid + "'");
        admin("DROP DATABASE IF EXISTS " + moved);
        admin("DROP TABLESPACE IF EXISTS " + space);
    };
    struct at_end_t {
        std::function<void()> run;
        ~at_end_t() { run(); }
    } at_end{drop};
    ASSERT_TRUE(oracle("CREATE TABLE m (a int) PARTITION BY RANGE (a); CREATE TABLE m2 PARTITION OF m FOR VALUES "
                       "FROM (0) TO (10); CREATE TABLE t (a int); CREATE INDEX ix ON t (a); CREATE TYPE mood AS ENUM "
                       "('w'); CREATE TABLE e (v mood); CREATE TABLE held (a int);")
                    .ok);
    ASSERT_TRUE(admin("CREATE DATABASE " + moved).ok);
    test::oracle_result_t made =
        admin("SET allow_in_place_tablespaces = on;\nCREATE TABLESPACE " + space + " LOCATION ''");
    ASSERT_TRUE(made.ok) << made.error;
    // On a table of its own: its lock would hold up the concurrent reindexes of t.
    made = oracle("BEGIN; INSERT INTO held VALUES (7); PREPARE TRANSACTION '" + gid + "';");
    ASSERT_TRUE(made.ok) << made.error;
    connection_session_t& c = connect();
    open_tab(c, database);
    state().view = schema_view_t::ALTER;

    struct form_t {
        std::string plan;
        std::string named;  // as the review names it
        std::string query, answer;
    };
    const form_t forms[] = {
        {"ALTER TABLE m DETACH PARTITION \"m2\" CONCURRENTLY;", "ALTER TABLE DETACH PARTITION CONCURRENTLY",
         "SELECT count(*) FROM pg_inherits WHERE inhrelid = 'm2'::regclass", "0"},
        {"REINDEX (VERBOSE) TABLE CONCURRENTLY t;", "REINDEX CONCURRENTLY", "", ""},
        {"REINDEX (CONCURRENTLY) TABLE t;", "REINDEX CONCURRENTLY", "", ""},
        {"ALTER DATABASE \"" + moved + "\" SET TABLESPACE " + space + ";", "ALTER DATABASE SET TABLESPACE",
         "SELECT s.spcname FROM pg_database d JOIN pg_tablespace s ON s.oid = d.dattablespace WHERE d.datname = '" +
             moved + "'",
         space},
        {"ALTER TYPE mood ADD VALUE 'v';\n\nINSERT INTO e VALUES (E'v');", "ALTER TYPE ADD VALUE",
         "SELECT count(*) FROM e WHERE v = 'v'", "1"},
        {"DISCARD ALL;", "DISCARD ALL", "", ""},
        {"COMMIT PREPARED '" + gid + "';", "COMMIT PREPARED", "SELECT count(*) FROM held", "1"},
    };
    for (const form_t& form : forms) {
        SCOPED_TRACE(form.plan);
        type_plan(c, form.plan);
        EXPECT_FALSE(schema_apply_as_script(tab(), c, state()));
        request_schema_apply(*ui, tab());
        ASSERT_TRUE(schema_review_open(*ui)) << schema_apply_blocked(tab(), &c, state());
        EXPECT_EQ(state().reviewed_warnings,
                  std::vector<std::string>{form.named +
                                           " (statement 1) can't run inside a transaction, so these changes run one "
                                           "statement at a time: a statement the server refuses leaves the ones "
                                           "before it done."});
        close_schema_review(*ui);
        apply_schema_changes(tab(), state());
        ASSERT_TRUE(frames_until([&] { return settled(c); }));
        EXPECT_EQ(state().run_error, "");
        if (!form.query.empty()) EXPECT_EQ(one(form.query), form.answer);
    }

    type_plan(c, "ALTER TABLE t ADD COLUMN b int NULL;\n\nCLUSTER \"t\" USING ix;");
    EXPECT_TRUE(schema_apply_as_script(tab(), c, state()));
    request_schema_apply(*ui, tab());
    ASSERT_TRUE(schema_review_open(*ui)) << schema_apply_blocked(tab(), &c, state());
    EXPECT_EQ(state().reviewed_warnings, std::vector<std::string>{});
    close_schema_review(*ui);
    apply_schema_changes(tab(), state());
    ASSERT_TRUE(frames_until([&] { return settled(c); }));
    EXPECT_EQ(state().run_error, "");
    EXPECT_EQ(one("SELECT indisclustered FROM pg_index WHERE indexrelid = 'ix'::regclass"), "t");
}

// PostgreSQL decides what can't run inside a transaction: a statement no list names (REINDEX of a
// partitioned table) is refused inside the plan's transaction, the tab names it and offers to run
// the plan one statement at a time. Cancelled, nothing runs; accepted, the plan applies.
TEST_P(SchemaApplyServers, a_statement_refused_inside_the_transaction_is_offered_one_at_a_time) {
    if (!postgres()) GTEST_SKIP() << "MariaDB's DDL commits by itself";
    ASSERT_TRUE(oracle("CREATE TABLE m (a int) PARTITION BY RANGE (a); CREATE TABLE m2 PARTITION OF m FOR VALUES "
                       "FROM (0) TO (10); CREATE TABLE t (a int); CREATE TYPE mood AS ENUM ('w'); CREATE TABLE words "
                       "(c text); INSERT INTO words VALUES ('v'), ('w'); CREATE TABLE e (m mood);")
                    .ok);
    std::vector<app_box_t> asked;
    box_answer_t answer = box_answer_t::NONE;
    app_hooks.message_box_open = [&](vuzar::ui_t&, std::string_view id, const app_box_t& box) {
        if (id == SCHEMA_ONE_AT_A_TIME_BOX_ID) asked.push_back(box);
    };
    app_hooks.message_box_answer = [&](vuzar::ui_t&, std::string_view) { return answer; };
    connection_session_t& c = connect();
    open_tab(c, database);
    state().view = schema_view_t::ALTER;
    const std::string note =
        "SELECT count(*) FROM information_schema.columns WHERE table_name = 't' AND column_name "
        "= 'note'";
    type_plan(c, "ALTER TABLE t ADD COLUMN note int NULL;\n\nREINDEX TABLE m;");
    ASSERT_TRUE(schema_apply_as_script(tab(), c, state())) << "no list names it";
    for (box_answer_t given : {box_answer_t::CANCEL, box_answer_t::ACCEPT}) {
        review_and_apply(c);
        const std::string& error = state().run_error;
        EXPECT_EQ(error.rfind("Statement 2 of 2 can't run inside a transaction, and the changes ran as one "
                              "transaction: REINDEX TABLE m;\n",
                              0),
                  0u)
            << error;
        EXPECT_NE(error.find("REINDEX TABLE cannot run inside a transaction block"), std::string::npos) << error;
        EXPECT_NE(error.find("Rolled back: nothing from this run was saved."), std::string::npos) << error;
        EXPECT_EQ(one(note), "0");
        // Asked once the tab can apply again, once.
        size_t before = asked.size();
        answer = box_answer_t::NONE;
        update_schema_one_at_a_time_prompt(*ui, tab());
        update_schema_one_at_a_time_prompt(*ui, tab());
        ASSERT_EQ(asked.size(), before + 1);
        EXPECT_TRUE(schema_one_at_a_time_asking("s-1"));
        EXPECT_EQ(asked.back().message,
                  "PostgreSQL refused the changes, run as one transaction, and nothing was run. Statement 2 of 2 "
                  "can't run inside a transaction:\nREINDEX TABLE m;");
        EXPECT_EQ(asked.back().detail,
                  "One statement at a time, each statement is saved as it runs: if the server refuses one part way, "
                  "the ones before it stay done and the rest don't run.");
        answer = given;
        update_schema_one_at_a_time_prompt(*ui, tab());
        EXPECT_FALSE(schema_one_at_a_time_asking("s-1"));
        ASSERT_TRUE(frames_until([&] { return settled(c); }));
    }
    // Accepted: the plan ran one statement at a time, and nothing is left to ask.
    EXPECT_EQ(state().run_error, "");
    EXPECT_EQ(one(note), "1");
    EXPECT_TRUE(state().pending_statements.empty()) << state().pending_sql;
    update_schema_one_at_a_time_prompt(*ui, tab());
    EXPECT_EQ(asked.size(), 2u);

    // A new enum value used where no text shows it (rows of text converted to the type) is refused
    // at its use (55P04); run one statement at a time, the value is committed first.
    type_plan(c, "ALTER TYPE mood ADD VALUE 'v';\n\nINSERT INTO e SELECT c::mood FROM words;");
    ASSERT_TRUE(schema_apply_as_script(tab(), c, state())) << "no list names it";
    review_and_apply(c);
    EXPECT_EQ(state().run_error.rfind("Statement 2 of 2 uses an enum value that an earlier statement adds, which is "
                                      "allowed only once that statement is committed, and the changes ran as one "
                                      "transaction: INSERT INTO e SELECT c::mood FROM words;\n",
                                      0),
              0u)
        << state().run_error;
    update_schema_one_at_a_time_prompt(*ui, tab());
    ASSERT_EQ(asked.size(), 3u);
    answer = box_answer_t::ACCEPT;
    update_schema_one_at_a_time_prompt(*ui, tab());
    ASSERT_TRUE(frames_until([&] { return settled(c); }));
    EXPECT_EQ(state().run_error, "");
    EXPECT_EQ(one("SELECT string_agg(m::text, ',' ORDER BY m) FROM e"), "w,v");

    // A plan whose row checks run inside its transaction is offered the same; one statement at
    // a time its rows are checked first, on their own.
    type_plan(c, "ALTER TABLE t ALTER COLUMN a TYPE smallint;\n\nREINDEX TABLE m;");
    ASSERT_TRUE(schema_apply_as_script(tab(), c, state()));
    review_and_apply(c);
    EXPECT_EQ(state().run_error.rfind("Statement 2 of 2 can't run inside a transaction, and the changes ran as one "
                                      "transaction: REINDEX TABLE m;\nThe server refuses the changes: ",
                                      0),
              0u)
        << state().run_error;
    update_schema_one_at_a_time_prompt(*ui, tab());
    ASSERT_EQ(asked.size(), 4u);
    update_schema_one_at_a_time_prompt(*ui, tab());
    ASSERT_TRUE(frames_until([&] { return settled(c); }));
    EXPECT_EQ(state().run_error, "");
    EXPECT_EQ(one("SELECT data_type FROM information_schema.columns WHERE table_name = 't' AND column_name = 'a'"),
              "smallint");

    // A SET TRANSACTION after the plan's first statement is refused with the same code, but run
    // alone it would set nothing: the server's words stand, and nothing is offered.
    type_plan(c, "ALTER TABLE t ADD COLUMN later int NULL;\n\nSET TRANSACTION ISOLATION LEVEL SERIALIZABLE;");
    review_and_apply(c);
    EXPECT_NE(state().run_error.find("SET TRANSACTION ISOLATION LEVEL must be called before any query"),
              std::string::npos)
        << state().run_error;
    EXPECT_EQ(state().run_error.find("can't run inside a transaction"), std::string::npos) << state().run_error;
    update_schema_one_at_a_time_prompt(*ui, tab());
    EXPECT_EQ(asked.size(), 4u);
    EXPECT_FALSE(schema_one_at_a_time_asking("s-1"));
}

// Typed plans judged by the server, not a list: one it would stop at its second statement is
// refused before its first (the new column no longer stays), and ones a list blocked run whole.
TEST_P(SchemaApplyServers, typed_plans_are_tried_on_copies_first) {
    if (postgres()) GTEST_SKIP() << "PostgreSQL changes a schema in a transaction";
    connection_session_t& c = connect();
    open_tab(c, database);
    state().view = schema_view_t::ALTER;
    ASSERT_TRUE(frames_until([&] { return settled(c); }));
    auto typed = [&](const std::string& text) {
        set_editor_text(tab_sql_editor_id(tab()), text);
        read_typed_schema_sql(tab(), state(), false);
        frame();
        ASSERT_TRUE(frames_until([&] { return !state().changes_need_refresh && state().pending_typed; }));
    };
    typed("ALTER TABLE warehouses ADD COLUMN z INT;\n\nALTER TABLE warehouses DROP INDEX ix_none;");
    review_and_apply(c);
    EXPECT_EQ(state().run_error,
              "The server refuses the changes: Can't DROP INDEX `ix_none`; check that it exists. Nothing was run.");
    EXPECT_EQ(one("SELECT count(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = '" + database +
                  "' AND TABLE_NAME = 'warehouses' AND COLUMN_NAME = 'z'"),
              "0")
        << "the column stayed";
    std::vector<schema_tab_problem_t> problems = schema_problems(state());
    ASSERT_FALSE(problems.empty());
    EXPECT_EQ(problems[0].source, schema_problem_source_t::RUN);
    EXPECT_EQ(problems[0].line, 3) << "at the refused statement";

    // A table made from a query and changed after, and an index over a text column (the server
    // keys a prefix of it): both run whole.
    ASSERT_TRUE(oracle("ALTER TABLE suppliers ADD COLUMN note_text TEXT NULL").ok);
    int64_t read_from = table_reads_counter;
    refresh_database(c, database);
    ASSERT_TRUE(frames_until([&] { return settled(c) && table_reads_counter > read_from; }));
    typed(
        "CREATE TABLE t_sel AS SELECT * FROM warehouses;\n\nALTER TABLE t_sel DROP COLUMN city;\n\n"
        "CREATE INDEX ix_note ON suppliers (note_text);");
    EXPECT_EQ(schema_apply_blocked(tab(), &c, state()), "");
    review_and_apply(c);
    EXPECT_EQ(state().run_error, "");
    EXPECT_EQ(one("SELECT count(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = '" + database +
                  "' AND TABLE_NAME = 't_sel'"),
              "2");
    EXPECT_EQ(one("SELECT count(*) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = '" + database +
                  "' AND INDEX_NAME = 'ix_note'"),
              "1");
    EXPECT_EQ(
        one("SELECT count(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = '" + state().rehearsal.scratch + "'"),
        "0");
}

// While the changes are tried on copies the status says so, not the scratch database's name; the
// scratch database's lock is taken before it is made, and a scratch database a gone program left
// (its lock free) is dropped by the next apply on that server.
TEST_P(SchemaApplyServers, a_rehearsal_says_what_it_does_and_drops_what_gone_programs_left) {
    if (postgres()) GTEST_SKIP() << "PostgreSQL changes a schema in a transaction";
    const std::string left = "vornel_rehearsal_00000000000000aa", users = "vornel_rehearsal_00000000000000bb";
    ASSERT_TRUE(admin("CREATE DATABASE IF NOT EXISTS " + left + " COMMENT 'vornel rehearsal'").ok);
    ASSERT_TRUE(admin("CREATE DATABASE IF NOT EXISTS " + users).ok);
    connection_session_t& c = connect();
    open_tab(c, database);
    state().view = schema_view_t::ALTER;
    type_plan(c, "ALTER TABLE warehouses ADD COLUMN z INT;\n\nALTER TABLE warehouses ADD COLUMN y INT;");
    request_schema_apply(*ui, tab());
    ASSERT_TRUE(schema_review_open(*ui)) << schema_apply_blocked(tab(), &c, state());
    close_schema_review(*ui);
    apply_schema_changes(tab(), state());
    std::vector<std::string> statuses;
    ASSERT_TRUE(frames_until([&] {
        if (state().apply_stage == apply_stage_t::REHEARSING)
            statuses.push_back(schema_status(tab(), state(), vuzar::TEXT_NO_LIMIT, nullptr).text);
        return settled(c);
    }));
    EXPECT_EQ(state().run_error, "");
    ASSERT_FALSE(statuses.empty());
    for (const std::string& status : statuses) {
        EXPECT_EQ(status.rfind("Applying · Trying the changes on copies of their tables", 0), 0u) << status;
        EXPECT_EQ(status.find(zevod::REHEARSAL_PREFIX), std::string::npos) << status;
    }
    EXPECT_EQ(one("SELECT count(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = '" + database +
                  "' AND TABLE_NAME = 'warehouses' AND COLUMN_NAME IN ('y', 'z')"),
              "2");
    EXPECT_EQ(one("SELECT count(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME IN ('" + left + "', '" +
                  state().rehearsal.scratch + "')"),
              "0");
    // A database of the user's named like a scratch one, without its comment, stays.
    EXPECT_EQ(one("SELECT count(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = '" + users + "'"), "1");
    admin("DROP DATABASE IF EXISTS " + users);
    // Its lock was asked before its database was made.
    int64_t locked = -1, made = -1;
    for (size_t i = 0; i < activity_records.size(); i++) {
        const std::string& sql = activity_records[i]->sql;
        if (locked < 0 && sql.find("GET_LOCK('" + state().rehearsal.scratch + "'") != std::string::npos)
            locked = (int64_t)i;
        if (made < 0 && sql.find("CREATE DATABASE `" + state().rehearsal.scratch + "`") != std::string::npos)
            made = (int64_t)i;
    }
    EXPECT_GE(locked, 0);
    EXPECT_GT(made, locked);
    // Its own lock, and no other the session may hold.
    EXPECT_EQ(sent_holding("RELEASE_LOCK('" + state().rehearsal.scratch + "')"), 1);
    EXPECT_EQ(sent_holding("RELEASE_ALL_LOCKS"), 0);
}

// An apply's session is its own and ends with it: a fill of the copies that a table's own CHECK
// refuses, and a Cancel while the copies fill, leave nothing set for the next apply (the copies
// are filled with the foreign key checks off), whose DELETE cascades as the keys say.
TEST_P(SchemaApplyServers, an_apply_that_stops_leaves_the_next_one_a_session_of_its_own) {
    if (postgres()) GTEST_SKIP() << "PostgreSQL changes a schema in a transaction";
    ASSERT_TRUE(oracle("CREATE TABLE kparent (id int PRIMARY KEY);"
                       "CREATE TABLE kchild (id int PRIMARY KEY, p int NULL, FOREIGN KEY (p) REFERENCES kparent (id) "
                       "ON DELETE CASCADE);"
                       "INSERT INTO kparent VALUES (1), (2); INSERT INTO kchild VALUES (1, 1), (2, 2);"
                       "CREATE TABLE kbad (id int PRIMARY KEY, v int NULL, CONSTRAINT v_pos CHECK (v > 0));"
                       "SET SESSION check_constraint_checks = 0; INSERT INTO kbad VALUES (1, -1);"
                       "CREATE TABLE kbig (id int PRIMARY KEY, body varchar(200) NULL);"
                       "INSERT INTO kbig SELECT seq, REPEAT('x', 200) FROM seq_1_to_300000;")
                    .ok);
    connection_session_t& c = connect();
    open_tab(c, database);
    state().view = schema_view_t::ALTER;
    // A plan the model writes the same way is pending as typed or not.
    auto type_plan = [&](connection_session_t& on, const std::string& text) {
        ASSERT_TRUE(frames_until([&] { return settled(on); }));
        set_editor_text(tab_sql_editor_id(tab()), text);
        read_typed_schema_sql(tab(), state(), false);
        frame();
        ASSERT_TRUE(frames_until([&] { return !state().changes_need_refresh && !state().pending_statements.empty(); }));
    };
    auto cascades = [&](int id) {
        type_plan(
            c, base::message("DELETE FROM kparent WHERE id = %1;\n\nALTER TABLE kparent ADD COLUMN c%1 INT NULL;", id));
        review_and_apply(c);
        EXPECT_EQ(state().run_error, "");
        EXPECT_EQ(one(base::message("SELECT count(*) FROM kchild WHERE p = %", id)), "0")
            << "the child row stayed: the keys were off";
    };
    // The copies' fill stops at kbad's CHECK, with the foreign key checks still off there (a
    // column added and made NOT NULL after: neither made instantly nor followed by the row
    // checks, so the copies hold the rows).
    type_plan(c, "ALTER TABLE kbad ADD COLUMN z INT NULL;\n\nALTER TABLE kbad MODIFY z INT NOT NULL;");
    review_and_apply(c);
    EXPECT_NE(state().run_error.find("v_pos"), std::string::npos) << state().run_error;
    EXPECT_EQ(query_session(tab().id).link, tab_link_t::CLOSED) << "the apply's session outlived it";
    cascades(1);

    // A Cancel while the copies fill.
    type_plan(c, "ALTER TABLE kbig ADD COLUMN z INT NULL;\n\nALTER TABLE kbig MODIFY z INT NOT NULL;");
    bool cancelled = apply_and_cancel_at(c, [](const std::string& sql) {
        return sql.find("INSERT INTO") != std::string::npos && sql.find("kbig") != std::string::npos;
    });
    EXPECT_TRUE(cancelled) << "the fill was never seen running";
    EXPECT_NE(state().run_error, "");
    EXPECT_EQ(activity_status_look(&tab(), vuzar::time_now()).text,
              base::message("Apply schema changes · Cancelled · c · %", database));
    EXPECT_EQ(one("SELECT count(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = '" + database +
                  "' AND TABLE_NAME = 'kbig' AND COLUMN_NAME = 'z'"),
              "0");
    cascades(2);
}

// What a PostgreSQL plan sets in its session (a plain SET, committed with the plan) goes with that
// session: the next apply's DELETE cascades as the keys say, whether the plan ran as one
// transaction or one statement at a time or was cancelled, and the program's own session never
// saw it.
TEST_P(SchemaApplyServers, a_setting_a_plan_makes_ends_with_its_apply) {
    if (!postgres()) GTEST_SKIP() << "MariaDB's: an_apply_that_stops_leaves_the_next_one_a_session_of_its_own";
    ASSERT_TRUE(oracle("CREATE TABLE kparent (id int PRIMARY KEY);"
                       "CREATE TABLE kchild (id int PRIMARY KEY, p int NULL REFERENCES kparent (id) ON DELETE CASCADE);"
                       "INSERT INTO kparent VALUES (1), (2), (3); INSERT INTO kchild VALUES (1, 1), (2, 2), (3, 3);")
                    .ok);
    connection_session_t& c = connect();
    open_tab(c, database);
    state().view = schema_view_t::ALTER;
    // The foreign keys' triggers don't fire under the replica role.
    const std::string plans[] = {
        "SET session_replication_role = replica;\n\nALTER TABLE kparent ADD COLUMN a1 int NULL;",
        "SET session_replication_role = replica;\n\nCREATE INDEX CONCURRENTLY kx ON kparent (id);",
    };
    for (int id = 1; id <= 2; id++) {
        SCOPED_TRACE(plans[id - 1]);
        type_plan(c, plans[id - 1]);
        EXPECT_EQ(schema_apply_as_script(tab(), c, state()), id == 1);
        review_and_apply(c);
        EXPECT_EQ(state().run_error, "");
        EXPECT_EQ(query_session(tab().id).link, tab_link_t::CLOSED) << "the apply's session outlived it";
        type_plan(
            c, base::message("DELETE FROM kparent WHERE id = %1;\n\nALTER TABLE kparent ADD COLUMN c%1 int NULL;", id));
        review_and_apply(c);
        EXPECT_EQ(state().run_error, "");
        EXPECT_EQ(one(base::message("SELECT count(*) FROM kchild WHERE p = %", id)), "0")
            << "the child row stayed: the replica role outlived the apply that set it";
    }

    // Cancelled one statement at a time after its SET: the index build waits on a prepared
    // transaction's insert into the table, and the Cancel stops it there.
    const std::string gid = database + "_gid";
    struct at_end_t {
        std::function<void()> run;
        ~at_end_t() { run(); }
    } at_end{[&] { oracle("ROLLBACK PREPARED '" + gid + "'"); }};
    ASSERT_TRUE(oracle("BEGIN; INSERT INTO kparent VALUES (9); PREPARE TRANSACTION '" + gid + "';").ok);
    type_plan(c, "SET session_replication_role = replica;\n\nCREATE INDEX CONCURRENTLY ky ON kparent (id);");
    EXPECT_TRUE(apply_and_cancel_at(c, [](const std::string& sql) {
        return sql.find("CONCURRENTLY") != std::string::npos;
    })) << "the index build was never seen running";
    EXPECT_NE(state().run_error, "");
    EXPECT_EQ(query_session(tab().id).link, tab_link_t::CLOSED) << "the apply's session outlived it";
    ASSERT_TRUE(oracle("ROLLBACK PREPARED '" + gid + "'").ok);
    type_plan(c, "DELETE FROM kparent WHERE id = 3;\n\nALTER TABLE kparent ADD COLUMN c3 int NULL;");
    review_and_apply(c);
    EXPECT_EQ(state().run_error, "");
    EXPECT_EQ(one("SELECT count(*) FROM kchild WHERE p = 3"), "0")
        << "the child row stayed: the replica role outlived the cancelled apply";
    for (const auto& r : activity_records)
        if (r->action == "Apply schema") EXPECT_EQ(r->target, activity_target_t::TAB) << r->sql;
}

// Two schema tabs of one connection apply at once: each on a session of its own, which neither the
// other's statements nor the program's reach, so neither drops the other's scratch database, frees
// its lock or commits its transaction; both plans run whole.
TEST_P(SchemaApplyServers, two_tabs_of_one_connection_apply_at_once_each_on_its_own_session) {
    connection_session_t& c = connect();
    open_tab(c, database);
    open_tab(c, database, "s-2");
    const std::string plans[] = {
        "UPDATE warehouses SET city = CONCAT(city, '') WHERE id > 0;\n\nALTER TABLE warehouses ADD COLUMN z1 "
        "INT;\n\nALTER TABLE warehouses ADD COLUMN z2 INT;",
        "ALTER TABLE suppliers ADD COLUMN y1 INT;\n\nALTER TABLE suppliers ADD COLUMN y2 INT;"};
    // PostgreSQL's schema lives in the database's schema public.
    const std::string schema = postgres() ? "public" : database;
    // Each tab shown in turn, its plan typed and read, reviewed, and applied.
    for (int64_t i = 0; i < 2; i++) {
        active_tab = i;
        schema_tab_t& s = schema_tab_state(open_tabs[(size_t)i].id);
        s.view = schema_view_t::ALTER;
        ASSERT_TRUE(frames_until([&] { return s.baseline_tables_version >= 0 && !s.changes_need_refresh; }));
        set_editor_text(tab_sql_editor_id(open_tabs[(size_t)i]), plans[i]);
        read_typed_schema_sql(open_tabs[(size_t)i], s, false);
        ASSERT_TRUE(frames_until([&] { return !s.changes_need_refresh && s.pending_typed; }));
    }
    for (int64_t i = 0; i < 2; i++) {
        active_tab = i;
        schema_tab_t& s = schema_tab_state(open_tabs[(size_t)i].id);
        request_schema_apply(*ui, open_tabs[(size_t)i]);
        ASSERT_TRUE(schema_review_open(*ui)) << schema_apply_blocked(open_tabs[(size_t)i], &c, s);
        close_schema_review(*ui);
        apply_schema_changes(open_tabs[(size_t)i], s);
    }
    std::set<uint32_t> sessions[2];
    auto done = [&](int64_t i) {
        schema_tab_t& s = schema_tab_state(open_tabs[(size_t)i].id);
        query_session_t& q = query_session(open_tabs[(size_t)i].id);
        if (q.running && q.session_id != 0) sessions[i].insert(q.session_id);
        // A run of one request (PostgreSQL's plan in one transaction) is seen by its results.
        for (const query_result_t& r : q.results)
            if (r.session_id != 0) sessions[i].insert(r.session_id);
        return !q.running && s.waiting_for_tables_version < 0 && s.apply_stage != apply_stage_t::READING &&
               s.apply_stage != apply_stage_t::REHEARSING;
    };
    ASSERT_TRUE(frames_until([&] {
        continue_schema_applies();
        bool first = done(0), second_done = done(1);
        return first && second_done;
    }));
    for (int64_t i = 0; i < 2; i++) {
        const schema_tab_t& s = schema_tab_state(open_tabs[(size_t)i].id);
        EXPECT_EQ(s.run_error, "") << i;
        EXPECT_EQ(
            one("SELECT count(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = '" + s.rehearsal.scratch + "'"),
            "0");
        EXPECT_FALSE(sessions[i].empty()) << i;
    }
    for (uint32_t id : sessions[0]) EXPECT_EQ(sessions[1].count(id), 0u) << "both tabs ran on server session " << id;
    EXPECT_EQ(one("SELECT count(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = '" + schema +
                  "' AND COLUMN_NAME IN ('z1', 'z2', 'y1', 'y2')"),
              "4");
    // No statement of an apply went to the connection's own session, where the tree's reads go.
    for (const auto& r : activity_records)
        if (r->action == "Apply schema") EXPECT_EQ(r->target, activity_target_t::TAB) << r->sql;
    active_tab = 0;
}

// After an apply the status line says what became of it, naming the tab's database, never the
// scratch one the apply tried the changes in (whose drop, the last statement sent, completed).
TEST_P(SchemaApplyServers, the_status_line_says_what_became_of_an_apply) {
    if (postgres()) GTEST_SKIP() << "PostgreSQL changes a schema in a transaction";
    connection_session_t& c = connect();
    open_tab(c, database);
    state().view = schema_view_t::ALTER;
    struct case_t {
        const char* plan;
        const char* said;
    };
    const case_t cases[] = {
        {"ALTER TABLE warehouses ADD COLUMN z INT;\n\nALTER TABLE warehouses DROP INDEX ix_none;",
         "Refused, nothing was run"},
        {"ALTER TABLE warehouses ADD COLUMN z INT;\n\nALTER TABLE warehouses ADD COLUMN y INT;", "Applied"},
    };
    for (const case_t& k : cases) {
        type_plan(c, k.plan);
        review_and_apply(c);
        activity_status_look_t look = activity_status_look(&tab(), vuzar::time_now());
        EXPECT_EQ(look.text, base::message("Apply schema changes · % · c · %", k.said, database)) << k.plan << "\n"
                                                                                                  << state().run_error;
        EXPECT_EQ(look.text.find(zevod::REHEARSAL_PREFIX), std::string::npos) << look.text;
    }
}

// What only the rows show, on MariaDB, which can't undo a statement: every plan is tried on copies
// holding the rows, and what the server would refuse or store otherwise there refuses it before its
// first statement. What the copies don't hold (another database's foreign key, a trigger, a view)
// makes the plan unproven, never refused.
TEST_P(SchemaApplyServers, the_rows_decide_on_copies_holding_them) {
    if (postgres()) GTEST_SKIP() << "PostgreSQL changes a schema in a transaction";
    const std::string other = database + "_other";
    admin("DROP DATABASE IF EXISTS " + other);
    ASSERT_TRUE(oracle("CREATE TABLE r1 (id int PRIMARY KEY, name varchar(20) NULL);"
                       "INSERT INTO r1 VALUES (1, 'a'), (2, 'b');"
                       "CREATE TABLE r2 (id int PRIMARY KEY, v varchar(10) CHARACTER SET utf8mb4 NULL, "
                       "d decimal(6,2) NULL); INSERT INTO r2 VALUES (1, '中 5', 1.25), (2, 'plain', 2);"
                       "CREATE TABLE r3 (id int PRIMARY KEY, k varchar(10) NOT NULL UNIQUE);"
                       "INSERT INTO r3 VALUES (1, '1'), (2, '01');"
                       "CREATE TABLE r4 (id int PRIMARY KEY); CREATE TABLE r4_log (id int PRIMARY KEY);"
                       "INSERT INTO r4_log VALUES (3);"
                       "CREATE TRIGGER r4_ins AFTER INSERT ON r4 FOR EACH ROW INSERT INTO r4_log VALUES (NEW.id);"
                       "CREATE TABLE r5 (id int PRIMARY KEY); INSERT INTO r5 VALUES (1);"
                       "CREATE VIEW vt AS SELECT id, name FROM r1;")
                    .ok);
    // The server runs with sql_mode='' for this connection, as some servers are set up: a value
    // it can't hold is stored otherwise, with a warning only.
    // Each apply logs in afresh, under that mode too (start_apply).
    std::string mode = one("SELECT @@GLOBAL.sql_mode");
    ASSERT_TRUE(admin("SET GLOBAL sql_mode = ''").ok);
    struct restore_t {
        std::function<void()> undo;
        ~restore_t() { undo(); }
    } restore{[&] { admin("SET GLOBAL sql_mode = '" + mode + "'"); }};
    connection_session_t& c = connect();
    ASSERT_TRUE(admin("SET GLOBAL sql_mode = '" + mode + "'").ok);
    login_mode = "";
    open_tab(c, database);
    state().view = schema_view_t::ALTER;
    ASSERT_TRUE(frames_until([&] { return settled(c); }));
    auto column_count = [&](const std::string& table, const std::string& column) {
        return one("SELECT count(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = '" + database +
                   "' AND TABLE_NAME = '" + table + "' AND COLUMN_NAME = '" + column + "'");
    };
    // This tab's own: other tests on the same server may be rehearsing at the same time.
    auto no_scratch_left = [&] {
        EXPECT_EQ(one("SELECT count(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = '" +
                      state().rehearsal.scratch + "'"),
                  "0");
    };

    struct refused_t {
        const char* plan;
        const char* error;  // the start of the refusal
        const char* table;  // a column the plan's first statement adds, which must not stay
        const char* column;
    };
    const refused_t REFUSED[] = {
        // One statement the server takes under sql_mode='', storing '?' for what latin1 lacks.
        {"ALTER TABLE r2 MODIFY v VARCHAR(10) CHARACTER SET latin1;",
         "Rows of r2 don't fit the change: 1 row holds values the changes would store otherwise, such as the row "
         "with id 1, where v holding '中 5' would hold '? 5'. Nothing was run.",
         "r2", "v_none"},
        {"ALTER TABLE r2 ADD COLUMN w int;\n\nALTER TABLE r2 MODIFY d decimal(6,1);",
         "Rows of r2 don't fit the change: 1 row holds values that don't convert to decimal(6,1) unchanged in d, "
         "such as '1.25'. Nothing was run.\nRows of r2 don't fit the change: 1 row holds values the changes would "
         "store otherwise, such as the row with id 1, where d holding '1.25' would hold '1.3'. Nothing was run.",
         "r2", "w"},
        {"ALTER TABLE r2 ADD COLUMN w int;\n\nALTER TABLE r2 CONVERT TO CHARACTER SET ascii;",
         "Rows of r2 don't fit the change: 1 row holds values the changes would store otherwise", "r2", "w"},
        // A standing UNIQUE key over a column retyped: '1' and '01' are one number.
        {"ALTER TABLE r3 ADD COLUMN w int;\n\nALTER TABLE r3 MODIFY k int NOT NULL;",
         "Rows of r3 don't fit the change: 2 rows hold values that repeat in k", "r3", "w"},
        {"ALTER TABLE r1 ADD COLUMN w int NOT NULL DEFAULT 0 UNIQUE;",
         "The server refuses the changes: Duplicate entry '0' for key 'w'. Nothing was run.", "r1", "w"},
        // One statement acting on two tables, one of them missing: the first isn't dropped.
        {"DROP TABLE r5, r5_missing;", "The server refuses the changes: Unknown table", "r5", "id_none"},
        // A refusal the copies rightly give stays the server's, though a later statement reads a view.
        {"ALTER TABLE r1 ADD COLUMN w int NOT NULL DEFAULT 0 UNIQUE;\n\nCREATE TABLE r7 AS SELECT * FROM vt;",
         "The server refuses the changes: Duplicate entry '0' for key 'w'. Nothing was run.", "r1", "w"},
    };
    for (const refused_t& r : REFUSED) {
        SCOPED_TRACE(r.plan);
        type_plan(c, r.plan);
        review_and_apply(c);
        EXPECT_EQ(state().run_error.rfind(r.error, 0), 0u) << state().run_error;
        EXPECT_EQ(column_count(r.table, r.column), "0") << "the first statement stayed";
        no_scratch_left();
    }
    EXPECT_EQ(one("SELECT v FROM r2 WHERE id = 1"), "中 5");
    EXPECT_EQ(one("SELECT count(*) FROM r5"), "1");

    // Plans the server runs whole, keeping every value: none is refused.
    const char* WHOLE[] = {
        "ALTER TABLE r2 ADD COLUMN w2 int;\n\nALTER TABLE r2 MODIFY d decimal(10,4);",
        "ALTER TABLE r2 ADD COLUMN w int;\n\nALTER TABLE r2 MODIFY id bigint;\n\nUPDATE r2 SET v = 'x' WHERE id = 2;",
        "ALTER TABLE r1 MODIFY name varchar(30) CHARACTER SET latin1 NULL;",
        // A view of this database is copied with the tables it reads.
        "CREATE TABLE r6 AS SELECT * FROM vt;\n\nALTER TABLE r6 ADD COLUMN q int;",
    };
    for (const char* plan : WHOLE) {
        SCOPED_TRACE(plan);
        type_plan(c, plan);
        review_and_apply(c);
        EXPECT_EQ(state().run_error, "");
        no_scratch_left();
    }
    EXPECT_EQ(one("SELECT CONCAT(v, '|', d) FROM r2 WHERE id = 1"), "中 5|1.2500");
    EXPECT_EQ(one("SELECT CONCAT(count(*), '/', count(q)) FROM r6"), "2/0");

    // What the copies don't hold makes the plan unproven: the review says so, and why, before Apply
    // is confirmed, and the one Apply runs it as it is.
    ASSERT_TRUE(admin("CREATE DATABASE " + other + "; CREATE TABLE " + other +
                      ".child (id int PRIMARY KEY, r1_id int, FOREIGN KEY (r1_id) REFERENCES " + database +
                      ".r1 (id)); INSERT INTO " + other + ".child VALUES (1, 1); CREATE VIEW " + database +
                      ".vo AS SELECT id, r1_id FROM " + other + ".child;")
                    .ok);
    struct unproven_t {
        const char* plan;
        std::string why;
        const char* error;  // the server's refusal at the real run; empty: it runs whole
        std::string read;   // read back after the run
        const char* stored;
    };
    const unproven_t UNPROVEN[] = {
        {"ALTER TABLE r1 ADD COLUMN q int;\n\nUPDATE r1 SET q = id;",
         other + ".child has a foreign key into their tables, which copies don't hold", "",
         "SELECT GROUP_CONCAT(q ORDER BY id) FROM r1", "1,2"},
        // The trigger writes a row r4_log already holds: the server stops at the first statement.
        {"INSERT INTO r4 VALUES (3);\n\nALTER TABLE r4 ADD COLUMN q int;",
         "their tables have a trigger, which copies don't hold (r4_ins on r4)", "Duplicate entry '3'",
         "SELECT COUNT(*) FROM r4", "0"},
        // A view over another database's table isn't copied: nothing of the plan reaches there.
        {"CREATE TABLE r7 AS SELECT * FROM vo;\n\nUPDATE vo SET r1_id = NULL WHERE id = 1;\n\nALTER TABLE r7 ADD "
         "COLUMN q int;",
         "statement 1 names `vo`, which copies of the tables don't hold, since view `vo` names another database", "",
         "SELECT count(r1_id) FROM " + other + ".child", "0"},
    };
    for (const unproven_t& u : UNPROVEN) {
        SCOPED_TRACE(u.plan);
        type_plan(c, u.plan);
        open_review(c);
        ASSERT_FALSE(state().reviewed_warnings.empty());
        EXPECT_TRUE(state().reviewed_warnings.back().starts_with("These changes can't be proven before they run: "))
            << state().reviewed_warnings.back();
        EXPECT_NE(state().reviewed_warnings.back().find(u.why), std::string::npos) << state().reviewed_warnings.back();
        close_schema_review(*ui);
        start_apply(c);
        ASSERT_TRUE(frames_until([&] { return settled(c); }));
        if (*u.error)
            EXPECT_NE(state().run_error.find(u.error), std::string::npos) << state().run_error;
        else
            EXPECT_EQ(state().run_error, "");
        EXPECT_EQ(one(u.read), u.stored);
        no_scratch_left();
    }
    EXPECT_EQ(column_count("r7", "q"), "1");

    // The table dialog's plan: a new NOT NULL column under a UNIQUE key, over two rows that both
    // take its implicit default (asked of the rows before the plan, as the server finds it).
    edit([](std::string& t) { replace_line(t, "  name vc(30) null\n", "  name vc(30) null\n  z vc(10) unique\n"); });
    ASSERT_TRUE(frames_until([&] { return !state().changes_need_refresh; }));
    review_and_apply(c);
    EXPECT_EQ(state().run_error,
              "Rows of r1 don't fit the change: 2 rows hold values that repeat in z, such as ''. Nothing was run.");
    EXPECT_EQ(column_count("r1", "z"), "0") << "the column stayed";
    no_scratch_left();
    disconnect_from_server(c);
    admin("DROP DATABASE IF EXISTS " + other);
}

// A plan the server makes instantly on empty copies reads no rows, so none are copied for it and
// it waits no longer for its rows than an empty table would; the plan itself runs as written. A
// typed plan the row checks follow whole has its rows asked by them (the test server's sql_mode
// is strict), its copies empty, and a first UPDATE runs once; where they find rows that don't
// fit (a narrowing over longer values), copies holding the rows give the refusal before anything
// runs. Any other plan is tried on copies holding the rows.
TEST_P(SchemaApplyServers, a_plan_made_instantly_or_checked_copies_no_rows) {
    if (postgres()) GTEST_SKIP() << "PostgreSQL changes a schema in a transaction";
    ASSERT_TRUE(oracle("CREATE TABLE w1 (id int PRIMARY KEY, v varchar(40) CHARACTER SET latin1 NULL, n int NULL);"
                       "INSERT INTO w1 VALUES (1, 'abcdefgh', 7), (2, 'ab', 8);")
                    .ok);
    connection_session_t& c = connect();
    open_tab(c, database);
    state().view = schema_view_t::ALTER;
    struct case_t {
        const char* plan;
        bool instant;       // tried made instantly on empty copies
        bool rows;          // the copies held the rows
        const char* error;  // the start of the refusal; empty: it ran
        const char* added;  // the column its first statement adds
    };
    const case_t CASES[] = {
        {"ALTER TABLE w1 ADD COLUMN z INT NULL;", true, false, "", "z"},
        {"ALTER TABLE w1 ADD COLUMN y INT NULL;\n\nALTER TABLE w1 MODIFY v varchar(80) CHARACTER SET latin1 NULL;",
         true, false, "", "y"},
        {"ALTER TABLE w1 ADD COLUMN x INT NULL;\n\nALTER TABLE w1 MODIFY v varchar(4) CHARACTER SET latin1 NULL;", true,
         true, "Rows of w1 don't fit the change", "x"},
        {"ALTER TABLE w1 ADD COLUMN x INT NULL;\n\nALTER TABLE w1 MODIFY n bigint NULL;", true, false, "", "x"},
        {"UPDATE w1 SET n = n + 1 WHERE id = 2;\n\nALTER TABLE w1 ADD COLUMN u INT NULL;", false, false, "", "u"},
        // A column added and then made NOT NULL: the checks never read its values.
        {"ALTER TABLE w1 ADD COLUMN q INT NULL;\n\nALTER TABLE w1 MODIFY q INT NOT NULL;", true, true,
         "Rows of w1 don't fit the change: 2 rows hold NULL in q", "q"},
    };
    for (const case_t& k : CASES) {
        SCOPED_TRACE(k.plan);
        // A plan the model writes the same way is pending as typed or not.
        ASSERT_TRUE(frames_until([&] { return settled(c); }));
        set_editor_text(tab_sql_editor_id(tab()), k.plan);
        read_typed_schema_sql(tab(), state(), false);
        frame();
        ASSERT_TRUE(frames_until([&] { return !state().changes_need_refresh && !state().pending_statements.empty(); }));
        size_t from = activity_records.size();
        review_and_apply(c);
        EXPECT_EQ(state().run_error.rfind(k.error, 0), 0u) << state().run_error;
        int64_t filled = 0, instant = 0;
        for (size_t i = from; i < activity_records.size(); i++) {
            const std::string& sql = activity_records[i]->sql;
            filled += sql.find("FOR INSERT INTO") != std::string::npos;
            instant += sql.find("ALGORITHM=INSTANT") != std::string::npos;
        }
        EXPECT_EQ(filled > 0, k.rows) << "rows copied: " << filled;
        EXPECT_EQ(instant > 0, k.instant);
        EXPECT_EQ(one("SELECT count(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = '" + database +
                      "' AND TABLE_NAME = 'w1' AND COLUMN_NAME = '" + k.added + "'"),
                  *k.error ? "0" : "1");
        EXPECT_EQ(one("SELECT count(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = '" +
                      state().rehearsal.scratch + "'"),
                  "0");
    }
    EXPECT_EQ(one("SELECT GROUP_CONCAT(v, '|', n ORDER BY id) FROM w1"), "abcdefgh|7,ab|9");
}

// A plan reading a sequence is tried on copies holding it: it runs with one Apply, and only the
// plan itself moves the real sequence (NOCACHE: its next value is the one stored).
TEST_P(SchemaApplyServers, a_plan_reading_a_sequence_moves_only_the_real_one) {
    if (postgres()) GTEST_SKIP() << "PostgreSQL changes a schema in a transaction";
    ASSERT_TRUE(oracle("CREATE TABLE q1 (id int PRIMARY KEY); INSERT INTO q1 VALUES (1), (2);"
                       "CREATE TABLE q2 (id int PRIMARY KEY, n bigint NULL);"
                       "CREATE SEQUENCE s1 START WITH 100 NOCACHE; CREATE VIEW qv AS SELECT id FROM q2;")
                    .ok);
    connection_session_t& c = open_alter_tab();
    struct case_t {
        const char* plan;
        const char* read;  // what the plan stored, read back
        const char* stored;
        const char* next;  // the real sequence's next value after the plan
    };
    const case_t CASES[] = {
        {"ALTER TABLE q1 ADD COLUMN m BIGINT DEFAULT (NEXT VALUE FOR s1);\n\nALTER TABLE q1 ADD COLUMN z int;",
         "SELECT GROUP_CONCAT(m ORDER BY id) FROM q1", "100,101", "102"},
        {"INSERT INTO q2 VALUES (1, NEXT VALUE FOR s1);\n\nALTER TABLE q2 ADD COLUMN z int;",
         "SELECT GROUP_CONCAT(n ORDER BY id) FROM q2", "102", "103"},
    };
    for (const case_t& t : CASES) {
        applies_whole(c, t.plan, t.read, t.stored);
        EXPECT_EQ(one("SELECT next_not_cached_value FROM s1"), t.next);
    }
    // A sequence the server doesn't hold stops the plan there: the server's refusal, before anything ran.
    type_plan(c, "ALTER TABLE q2 ADD COLUMN z2 int;\n\nUPDATE q2 SET n = NEXT VALUE FOR s_missing;");
    review_and_apply(c);
    EXPECT_EQ(state().run_error,
              "The server refuses the changes: Table '" + database + ".s_missing' doesn't exist. Nothing was run.");
    EXPECT_EQ(one("SELECT count(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = '" + database +
                  "' AND COLUMN_NAME = 'z2'"),
              "0");
    // Rows added through q1's new default move the real sequence, so this plan is tried on empty
    // copies, which hold the view too: it runs with one Apply.
    type_plan(c, "INSERT INTO q1 (id) VALUES (3);\n\nCREATE TABLE q3 AS SELECT * FROM qv;");
    review_and_apply(c);
    EXPECT_EQ(state().run_error, "");
    EXPECT_EQ(one("SELECT CONCAT(MAX(m), '/', (SELECT count(*) FROM q3)) FROM q1"), "103/1");
    disconnect_from_server(c);
}

// A plan reading views and functions of its database is tried on copies of them, made over
// copies of the tables they read (a view over a view after the one it reads): it runs with one
// Apply and leaves the real tables as the server runs it. A function that writes isn't copied:
// the plan is named unproven at the statement calling it, and nothing of it runs then.
TEST_P(SchemaApplyServers, a_plan_reading_views_and_functions_runs_with_one_apply) {
    if (postgres()) GTEST_SKIP() << "PostgreSQL changes a schema in a transaction";
    test::oracle_result_t made = oracle(
        "CREATE TABLE w1 (id int PRIMARY KEY, a int NOT NULL); INSERT INTO w1 VALUES (1, 10), (2, 20);"
        "CREATE TABLE w2 (id int PRIMARY KEY, n int NULL); INSERT INTO w2 VALUES (1, NULL), (2, NULL);"
        "CREATE TABLE w3 (id int PRIMARY KEY);"
        "CREATE FUNCTION wf(p int) RETURNS int READS SQL DATA RETURN p * 2 + (SELECT COUNT(*) FROM w1);"
        "CREATE VIEW wv1 AS SELECT id, a FROM w1; CREATE VIEW wv2 AS SELECT id FROM wv1 WHERE a > 10;\n"
        "DELIMITER //\n"
        "CREATE FUNCTION wlog(p int) RETURNS int MODIFIES SQL DATA BEGIN INSERT INTO w3 VALUES (p); "
        "RETURN p; END //\n"
        "CREATE FUNCTION wg(p int) RETURNS int READS SQL DATA BEGIN DECLARE c int; SELECT COUNT(*) "
        "INTO c FROM wv1 WHERE a > p; RETURN c; END //\nDELIMITER ;\n");
    ASSERT_TRUE(made.ok) << made.error;
    // Another database's key into a table only the plan's function and views read: the plan
    // doesn't change that table, so the key doesn't leave it unproven.
    const std::string keyed = database + "_keyed";
    admin("DROP DATABASE IF EXISTS " + keyed);
    ASSERT_TRUE(admin("CREATE DATABASE " + keyed + "; CREATE TABLE " + keyed +
                      ".k (id int PRIMARY KEY, w1_id int, FOREIGN KEY (w1_id) REFERENCES " + database + ".w1 (id));")
                    .ok);
    connection_session_t& c = open_alter_tab();
    struct case_t {
        const char* plan;
        const char* read;  // the real table after the one Apply
        const char* stored;
    };
    const case_t CASES[] = {
        {"ALTER TABLE w2 ADD COLUMN m int;\n\nUPDATE w2 SET n = wf(id);", "SELECT GROUP_CONCAT(n ORDER BY id) FROM w2",
         "4,6"},
        {"ALTER TABLE w2 ADD COLUMN k int;\n\nUPDATE w2 SET k = 1 WHERE id IN (SELECT id FROM wv2);",
         "SELECT GROUP_CONCAT(COALESCE(k, 0) ORDER BY id) FROM w2", "0,1"},
        {"ALTER TABLE w2 ADD COLUMN g int;\n\nUPDATE w2 SET g = wg(id * 10 - 5);",
         "SELECT GROUP_CONCAT(g ORDER BY id) FROM w2", "2,1"},
    };
    for (const case_t& t : CASES) applies_whole(c, t.plan, t.read, t.stored);
    // A refusal the copies rightly give is the server's, though the plan reads a view.
    type_plan(c,
              "ALTER TABLE w2 ADD COLUMN z int;\n\nUPDATE w2 SET n = 1 WHERE id IN (SELECT id FROM wv2);\n\n"
              "ALTER TABLE w2 ADD UNIQUE (n);\n\nUPDATE w2 SET n = 1;");
    review_and_apply(c);
    EXPECT_EQ(state().run_error.rfind("The server refuses the changes: Duplicate entry '1'", 0), 0u)
        << state().run_error;
    // A view the plan makes is tried on the copies too: refused there with the server's words
    // before anything ran, and else run with one Apply, the review naming nothing unproven.
    type_plan(c, "ALTER TABLE w2 ADD COLUMN y int;\n\nCREATE VIEW wv3 AS SELECT nope FROM w2;");
    review_and_apply(c);
    EXPECT_EQ(state().run_error, "The server refuses the changes: Unknown column 'nope' in 'SELECT'. Nothing was run.");
    EXPECT_EQ(one("SELECT count(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = '" + database +
                  "' AND COLUMN_NAME = 'y'"),
              "0");
    applies_whole(c,
                  "ALTER TABLE w2 ADD COLUMN y int;\n\nCREATE OR REPLACE VIEW wv3 AS SELECT wv1.id, w2.y FROM wv1 JOIN "
                  "w2 ON w2.id = wv1.id;",
                  "SELECT GROUP_CONCAT(COALESCE(y, 0) ORDER BY id) FROM wv3", "0,0");
    for (const std::string& warning : state().reviewed_warnings)
        EXPECT_EQ(warning.find("proven"), std::string::npos) << warning;
    // A function that writes isn't copied: the review names the plan unproven at the statement
    // calling it before Apply is confirmed, and the one Apply runs it as it is.
    type_plan(c, "ALTER TABLE w2 ADD COLUMN j int;\n\nUPDATE w2 SET j = wlog(id);");
    open_review(c);
    ASSERT_FALSE(state().reviewed_warnings.empty());
    EXPECT_EQ(state().reviewed_warnings.back(),
              "These changes can't be proven before they run: statement 2 names `wlog`, which copies of the tables "
              "don't hold, since function `wlog` holds INSERT, which a copy must not run. MariaDB can't undo a "
              "statement, so if it refuses one, those before it stay done.");
    close_schema_review(*ui);
    start_apply(c);
    ASSERT_TRUE(frames_until([&] { return settled(c); }));
    EXPECT_EQ(state().run_error, "");
    EXPECT_EQ(one("SELECT CONCAT((SELECT count(*) FROM w3), '/', GROUP_CONCAT(j ORDER BY id)) FROM w2"), "2/1,2");
    disconnect_from_server(c);
    admin("DROP DATABASE IF EXISTS " + keyed);
}

// Typed plans are checked by their own statements: an UPDATE before the NOT NULL it makes true,
// and on PostgreSQL a new NOT NULL column with a DEFAULT over rows, run whole; a new NOT NULL
// column without one is the server's to refuse, and nothing of it stays.
TEST_P(SchemaApplyServers, typed_plans_are_checked_by_their_own_statements) {
    ASSERT_TRUE(oracle("CREATE TABLE n (id int PRIMARY KEY, v int NULL); INSERT INTO n VALUES (1, NULL), (2, 5);").ok);
    connection_session_t& c = connect();
    open_tab(c, database);
    state().view = schema_view_t::ALTER;
    ASSERT_TRUE(frames_until([&] { return settled(c); }));
    auto typed = [&](const std::string& text) { type_plan(c, text); };
    typed(postgres() ? "UPDATE n SET v = 0 WHERE v IS NULL;\n\nALTER TABLE n ALTER COLUMN v SET NOT NULL;"
                     : "UPDATE n SET v = 0 WHERE v IS NULL;\n\nALTER TABLE n MODIFY v INT NOT NULL;");
    review_and_apply(c);
    EXPECT_EQ(state().run_error, "");
    EXPECT_EQ(column_values("n", "v"), "0|5|");
    if (!postgres()) {
        // Statements the checks can't follow (an UPDATE after an ALTER, a CHECK in a plan of
        // several statements) are tried on copies holding the rows: what the server refuses there,
        // or a check between the statements finds, refuses the plan before anything ran; the rest
        // runs whole.
        const std::string before = by_name(independent_read());
        struct refused_t {
            const char* plan;
            std::string error;
        };
        const refused_t refused[] = {
            {"ALTER TABLE n ADD COLUMN k int;\n\nUPDATE n SET k = 300;\n\nALTER TABLE n MODIFY k tinyint;",
             "Rows of n don't fit the change: 2 rows hold values that don't convert to tinyint unchanged in k, such "
             "as '300'. Nothing was run."},
            {"ALTER TABLE n RENAME COLUMN v TO w;\n\nUPDATE n SET w = NULL WHERE id = 1;\n\nALTER TABLE n ADD "
             "COLUMN q int, MODIFY w int NULL;",
             "The server refuses the changes: Column 'w' cannot be null. Nothing was run."},
            {"ALTER TABLE n CHANGE v w int NULL;\n\nUPDATE n SET w = NULL WHERE id = 1;\n\n"
             "ALTER TABLE n MODIFY w int NOT NULL;",
             "Rows of n don't fit the change: 1 row holds NULL in w, such as the row with id 1. Nothing was run."},
            {"ALTER TABLE n ADD COLUMN q int;\n\nUPDATE n SET v = 16777217 WHERE id = 2;\n\nALTER TABLE n MODIFY v "
             "float;",
             "Rows of n don't fit the change: 1 row holds values that don't convert to float unchanged in v, such as "
             "'16777217'. Nothing was run."},
            {"ALTER TABLE n ADD COLUMN q int;\n\nALTER TABLE n MODIFY v bigint, ADD CONSTRAINT n_v CHECK (v < 3);",
             "The server refuses the changes: CONSTRAINT `n_v` failed for `" + database + "`.`n`. Nothing was run."},
            {"ALTER TABLE n ADD INDEX (v);\n\nALTER TABLE n ADD CONSTRAINT n_pos CHECK (v > 0);",
             "The server refuses the changes: CONSTRAINT `n_pos` failed for `" + database + "`.`n`. Nothing was run."},
        };
        for (const refused_t& r : refused) {
            SCOPED_TRACE(r.plan);
            typed(r.plan);
            review_and_apply(c);
            EXPECT_EQ(state().run_error, r.error);
            EXPECT_EQ(by_name(independent_read()), before);
            EXPECT_EQ(one("SELECT count(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = '" +
                          state().rehearsal.scratch + "'"),
                      "0");
        }
        EXPECT_EQ(column_values("n", "v"), "0|5|");
        typed("ALTER TABLE n ADD COLUMN k int;\n\nUPDATE n SET k = 100;\n\nALTER TABLE n MODIFY k tinyint;");
        review_and_apply(c);
        EXPECT_EQ(state().run_error, "");
        EXPECT_EQ(column_values("n", "k"), "100|100|");
        typed("ALTER TABLE n ADD COLUMN z int NOT NULL DEFAULT 5;\n\nALTER TABLE n ADD CONSTRAINT n_z CHECK (z > 0);");
        review_and_apply(c);
        EXPECT_EQ(state().run_error, "");
        EXPECT_EQ(column_values("n", "z"), "5|5|");
        EXPECT_EQ(column_values("n", "v"), "0|5|");

        // Past the copying limit (by the catalog's estimate) the copies stay empty, and the review
        // says the rows the plan reads after its first statement aren't tried, naming the
        // statements the checks can't prove.
        auto past_the_limit = [&] {
            for (zevod::table_t& t : tab_database(tab())->tables)
                if (t.name == "n") t.row_count = zevod::REHEARSAL_ROWS_LIMIT + 1;
        };
        typed("ALTER TABLE n ADD COLUMN k2 int;\n\nUPDATE n SET k2 = 1;");
        past_the_limit();
        request_schema_apply(*ui, tab());
        ASSERT_TRUE(schema_review_open(*ui)) << schema_apply_blocked(tab(), &c, state());
        ASSERT_FALSE(state().reviewed_warnings.empty());
        EXPECT_EQ(state().reviewed_warnings.back(),
                  "Their tables hold about 1000001 rows, more than the 1000000 that are copied to try changes on "
                  "with their rows: the rows were checked as they stand, and the changes are tried on empty copies "
                  "of the tables. These changes aren't proven: statement 2 changes rows after the schema changed: "
                  "the rows aren't checked for it. MariaDB can't undo a statement, so if it refuses one of those, "
                  "the statements before it stay done.");
        close_schema_review(*ui);

        // Another database's foreign key into a column the plan retypes: the review names the plan
        // unproven before Apply is confirmed, and the one Apply runs it as it is: the server stops
        // it at the retype, as the review said it might.
        const std::string other = database + "_keys";
        admin("DROP DATABASE IF EXISTS " + other);
        ASSERT_TRUE(admin(base::message("CREATE DATABASE `%1`; CREATE TABLE `%1`.c "
                                        "(id int PRIMARY KEY, n_id int, FOREIGN KEY (n_id) REFERENCES `%2`.n (id))",
                                        other, database))
                        .ok);
        typed("ALTER TABLE n ADD INDEX n_v (v);\n\nALTER TABLE n MODIFY id bigint;");
        past_the_limit();
        open_review(c);
        EXPECT_TRUE(
            std::any_of(state().reviewed_warnings.begin(), state().reviewed_warnings.end(), [&](const std::string& w) {
                return w.starts_with("These changes can't be proven before they run: " + other +
                                     ".c has a foreign key into their tables, which copies don't hold");
            }));
        close_schema_review(*ui);
        start_apply(c);
        ASSERT_TRUE(frames_until([&] { return settled(c); }));
        EXPECT_NE(state().run_error.find("used in a foreign key constraint"), std::string::npos) << state().run_error;
        EXPECT_EQ(one("SELECT count(*) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = '" + database +
                      "' AND TABLE_NAME = 'n' AND INDEX_NAME = 'n_v'"),
                  "1");
        admin("DROP DATABASE IF EXISTS " + other);
        return;
    }

    typed("ALTER TABLE n ADD COLUMN z int NOT NULL DEFAULT 0;");
    review_and_apply(c);
    EXPECT_EQ(state().run_error, "");
    EXPECT_EQ(column_values("n", "z"), "0|0|");

    const std::string before = by_name(independent_read());
    typed("ALTER TABLE n ADD COLUMN y int NOT NULL;");
    review_and_apply(c);
    // Nothing asks the rows of it before the run: the server refuses the plan, and rolls it back.
    EXPECT_EQ(state().run_error,
              "Line 1: column \"y\" of relation \"n\" contains null values\nRolled back: nothing from this run was "
              "saved.");
    EXPECT_EQ(by_name(independent_read()), before);
    EXPECT_TRUE(state().changed) << "the edit stays for the user to act on";

    // Checked inside the plan's run: a change of type before it, then the server's own refusal; and a
    // typed USING whose values the new type rounds. Neither leaves anything changed.
    typed("ALTER TABLE n ALTER COLUMN v TYPE bigint;\n\nALTER TABLE n ADD COLUMN y int NOT NULL;");
    review_and_apply(c);
    EXPECT_EQ(state().run_error,
              "The server refuses the changes: column \"y\" of relation \"n\" contains null values. Nothing was run.");
    EXPECT_EQ(by_name(independent_read()), before);
    // The server's own closing full stop (its DETAIL's) isn't doubled by ours.
    typed("CREATE UNIQUE INDEX n_vu ON n (v);\n\nUPDATE n SET v = 0;");
    review_and_apply(c);
    EXPECT_EQ(state().run_error,
              "The server refuses the changes: duplicate key value violates unique constraint \"n_vu\"\nDETAIL: Key "
              "(v)=(0) already exists. Nothing was run.");
    EXPECT_EQ(by_name(independent_read()), before);
    typed("ALTER TABLE n ALTER COLUMN v TYPE numeric(4,1) USING v / 3.0;");
    review_and_apply(c);
    EXPECT_EQ(state().run_error,
              "Rows of n don't fit the change: 1 row holds values that don't convert to decimal(4,1) unchanged in v, "
              "such as '5'. Nothing was run.");
    EXPECT_EQ(by_name(independent_read()), before);
    EXPECT_EQ(column_values("n", "v"), "0|5|");
}

// A table whose engine can't roll back (MyISAM, Aria): the plan's UPDATE before its ALTER is not
// run in the checks' transaction, whose ROLLBACK would leave it done for the plan to do again. The
// plan is tried on copies holding the rows instead: applied, each value moves once; refused, the
// rows stay as they were. Past the copying limit the rows are checked as they stand, the UPDATE
// not tried first (a plan whose UPDATE makes its rows fit is refused then), and the review and
// the refusal say so.
TEST_P(SchemaApplyServers, updates_before_an_alter_on_a_table_that_cant_roll_back_run_once) {
    if (postgres()) GTEST_SKIP() << "PostgreSQL rolls back every table's rows";
    const char* engines[] = {"MyISAM", "Aria"};
    for (const char* engine : engines)
        ASSERT_TRUE(oracle(base::message("CREATE TABLE n_%1 (id int PRIMARY KEY, v int NULL) ENGINE=%1; INSERT INTO "
                                         "n_%1 VALUES (1, NULL), (2, 5);",
                                         engine))
                        .ok);
    connection_session_t& c = connect();
    open_tab(c, database);
    state().view = schema_view_t::ALTER;
    for (const char* engine : engines) {
        SCOPED_TRACE(engine);
        const std::string n = base::message("n_%", engine);
        const std::string increment =
            base::message("UPDATE %1 SET v = v + 1;\n\nALTER TABLE %1 MODIFY v int NOT NULL;", n);
        const std::string null_row = base::message(
            "Rows of % don't fit the change: 1 row holds NULL in v, such as the row with id 1. Nothing was run.", n);
        const std::string as_they_stand = base::message(
            "The rows were checked as they stand, before the changes' first UPDATE, DELETE or INSERT: the engine of % "
            "can't roll those back, so they were not tried first.",
            n);
        auto past_the_limit = [&] {
            for (zevod::table_t& t : tab_database(tab())->tables)
                if (t.name == n) t.row_count = zevod::REHEARSAL_ROWS_LIMIT + 1;
        };

        type_plan(c, increment);
        review_and_apply(c);
        EXPECT_EQ(state().run_error, null_row);
        EXPECT_EQ(column_values(n, "v"), "NULL|5|") << "a refused plan changed rows";

        type_plan(c, base::message("UPDATE %1 SET v = 0 WHERE v IS NULL;\n\nALTER TABLE %1 MODIFY v int NOT NULL;", n));
        past_the_limit();
        review_and_apply(c);
        EXPECT_TRUE(has(state().reviewed_warnings, as_they_stand));
        EXPECT_EQ(state().run_error, null_row + "\n" + as_they_stand);
        EXPECT_EQ(column_values(n, "v"), "NULL|5|");

        ASSERT_TRUE(oracle("UPDATE " + n + " SET v = 1 WHERE id = 1").ok);
        type_plan(c, increment);
        review_and_apply(c);
        EXPECT_EQ(state().run_error, "");
        EXPECT_EQ(column_values(n, "v"), "2|6|");

        type_plan(c, base::message("UPDATE %1 SET v = v + 1;\n\nALTER TABLE %1 MODIFY v bigint NOT NULL;", n));
        past_the_limit();
        review_and_apply(c);
        EXPECT_TRUE(has(state().reviewed_warnings, as_they_stand));
        EXPECT_EQ(state().run_error, "");
        EXPECT_EQ(column_values(n, "v"), "3|7|");
    }
}

// Past the rows bound an InnoDB table's plan whose UPDATE comes first runs it once: its checks read
// the rows it leaves inside the plan's own run, after the rehearsal on empty copies, a change of
// type's too, even one converted by ALTER TABLE. Rows that don't fit are refused in the check's
// words with the UPDATE rolled back and the schema as it was; a statement refused after the
// checks passed is named with those that ran before it.
TEST_P(SchemaApplyServers, past_the_rows_bound_an_update_before_an_alter_runs_once) {
    if (postgres()) GTEST_SKIP() << "PostgreSQL runs a typed plan and its checks as one script";
    make_numbered_table();
    connection_session_t& c = connect();
    open_tab(c, database);
    state().view = schema_view_t::ALTER;
    struct step_t {
        const char* plan;
        const char* update;    // the plan's UPDATE, sent once
        const char* error;     // the apply's error
        const char* values;    // n's and v's after
        const char* nullable;  // whether n takes NULL after
        const char* unproven;  // what the review names unproven
    };
    const step_t steps[] = {
        {"UPDATE t SET n = NULL WHERE id = 2;\n\nALTER TABLE t MODIFY n int NOT NULL;",
         "UPDATE t SET n = NULL WHERE id = 2",
         "Rows of t don't fit the change: 1 row holds NULL in n, such as the row with id 2. Nothing was run.",
         "10|20| 5|7|", "YES", ""},
        {"UPDATE t SET n = n + 1;\n\nALTER TABLE t MODIFY n int NOT NULL;", "UPDATE t SET n = n + 1", "", "11|21| 5|7|",
         "NO", ""},
        {"UPDATE t SET v = v + 1;\n\nALTER TABLE t MODIFY v bigint NOT NULL;\n\nUPDATE t SET v = NULL WHERE id = 1;",
         "UPDATE t SET v = v + 1",
         "Column 'v' cannot be null\n2 of the 3 statements ran before it and stay done:\n1. UPDATE t SET v = v + "
         "1;\n2. ALTER TABLE t MODIFY v bigint NOT NULL;",
         "11|21| 6|8|", "NO",
         " These changes aren't proven: statement 3 changes rows after the schema changed: the rows aren't checked "
         "for it. MariaDB can't undo a statement, so if it refuses one of those, the statements before it stay "
         "done."},
        // A change of type: the check converts a copy of the column declared in the new type,
        // inside the plan's transaction.
        {"UPDATE t SET n = n + 2;\n\nALTER TABLE t MODIFY n smallint NOT NULL;", "UPDATE t SET n = n + 2", "",
         "13|23| 6|8|", "NO", ""},
        {"UPDATE t SET n = n * 100;\n\nALTER TABLE t MODIFY n tinyint NOT NULL;", "UPDATE t SET n = n * 100",
         "Rows of t don't fit the change: 2 rows hold values that don't convert to tinyint unchanged in n, such as "
         "'1300'. Nothing was run.",
         "13|23| 6|8|", "NO", ""},
        // A number made text: the check converts a copy by ALTER TABLE, which would commit the
        // UPDATE, on a session of its own that reads the UPDATE's rows uncommitted.
        {"UPDATE t SET n = n * 100;\n\nALTER TABLE t MODIFY n varchar(3) NOT NULL;", "UPDATE t SET n = n * 100",
         "Rows of t don't fit the change: 2 rows hold values that don't convert to vc(3) unchanged in n, such as "
         "'1300'. Nothing was run.",
         "13|23| 6|8|", "NO", ""},
        {"UPDATE t SET n = n + 1;\n\nALTER TABLE t MODIFY n varchar(3) NOT NULL;", "UPDATE t SET n = n + 1", "",
         "14|24| 6|8|", "NO", ""},
        // No checks: the UPDATEs still stand or go together, which empty copies can't try.
        {"UPDATE t SET n = n + 1;\n\nUPDATE t SET v = NULL WHERE id = 1;", "UPDATE t SET n = n + 1",
         "The server refuses the changes: Column 'v' cannot be null. Nothing was run.", "14|24| 6|8|", "NO", ""},
    };
    for (const step_t& k : steps) {
        SCOPED_TRACE(k.plan);
        type_plan(c, k.plan);
        for (zevod::table_t& t : tab_database(tab())->tables)
            if (t.name == "t") t.row_count = zevod::REHEARSAL_ROWS_LIMIT + 1;
        free_activity();
        review_and_apply(c);
        EXPECT_TRUE(has(state().reviewed_warnings,
                        base::message("Their tables hold about %1 rows, more than the %2 that are copied to try "
                                      "changes on with their rows: the rows were checked as the changes' first "
                                      "UPDATE, DELETE or INSERT leaves them, and the changes are tried on empty "
                                      "copies of the tables.%3",
                                      zevod::REHEARSAL_ROWS_LIMIT + 1, zevod::REHEARSAL_ROWS_LIMIT, k.unproven)))
            << (state().reviewed_warnings.empty() ? "" : state().reviewed_warnings.back());
        EXPECT_EQ(state().run_error, k.error);
        EXPECT_EQ(sent_holding(k.update), 1) << "the plan's UPDATE is sent once";
        EXPECT_EQ(column_values("t", "n") + " " + column_values("t", "v"), k.values);
        EXPECT_EQ(one("SELECT is_nullable FROM information_schema.columns WHERE table_schema = DATABASE() AND "
                      "table_name = 't' AND column_name = 'n'"),
                  k.nullable);
    }
    // A statement copies holding rows can't take (it reads another database) sends the plan to
    // empty copies too: the review names what the checks don't follow there as well.
    type_plan(c,
              "ALTER TABLE t ADD COLUMN z int NULL;\n\nUPDATE t SET z = (SELECT COUNT(*) * 100000 FROM "
              "information_schema.SCHEMATA);\n\nALTER TABLE t MODIFY z smallint NULL;");
    request_schema_apply(*ui, tab());
    ASSERT_TRUE(schema_review_open(*ui));
    EXPECT_TRUE(std::any_of(
        state().reviewed_warnings.begin(), state().reviewed_warnings.end(),
        [](const std::string& w) {
            return w.find("These changes aren't proven: statement 2 changes rows after the schema changed") !=
                   std::string::npos;
        }))
        << (state().reviewed_warnings.empty() ? "" : state().reviewed_warnings.back());
    close_schema_review(*ui);
}

// PostgreSQL: a typed plan holding a statement that can't run in a transaction runs one statement
// at a time, and its first UPDATE still runs once: inside the checks' transaction, committed once
// they pass. Rows the UPDATE leaves that don't fit are refused with the UPDATE rolled back and
// nothing after it run.
TEST_P(SchemaApplyServers, a_plan_run_one_statement_at_a_time_runs_its_first_update_once) {
    if (!postgres()) GTEST_SKIP() << "MariaDB's case is past_the_rows_bound_an_update_before_an_alter_runs_once";
    make_numbered_table();
    connection_session_t& c = connect();
    open_tab(c, database);
    state().view = schema_view_t::ALTER;
    struct step_t {
        const char* update;  // the plan's UPDATE, sent once
        const char* change;  // the checked statement, after one that can't run in a transaction
        const char* error;
        const char* values;  // n's and v's after
        const char* index;   // how many of the plan's indexes stand after
    };
    const step_t steps[] = {
        {"UPDATE t SET n = NULL WHERE id = 2", "ALTER TABLE t ALTER COLUMN n SET NOT NULL",
         "Rows of t don't fit the change: 1 row holds NULL in n, such as the row with id 2. Nothing was run.",
         "10|20| 5|7|", "0"},
        {"UPDATE t SET v = v * 10000", "ALTER TABLE t ALTER COLUMN v TYPE smallint",
         "Rows of t don't fit the change: 2 rows hold values that don't convert to smallint unchanged in v, such as "
         "'50000'. Nothing was run.",
         "10|20| 5|7|", "0"},
        {"UPDATE t SET n = n + 1", "ALTER TABLE t ALTER COLUMN n SET NOT NULL", "", "11|21| 5|7|", "1"},
    };
    for (const step_t& k : steps) {
        SCOPED_TRACE(k.update);
        type_plan(c, base::message("%;\n\nCREATE INDEX CONCURRENTLY ix_v ON t (v);\n\n%;", k.update, k.change));
        ASSERT_FALSE(schema_apply_as_script(tab(), c, state()));
        free_activity();
        review_and_apply(c);
        EXPECT_EQ(state().run_error, k.error);
        EXPECT_EQ(sent_holding(k.update), 1) << "the plan's UPDATE is sent once";
        EXPECT_EQ(column_values("t", "n") + " " + column_values("t", "v"), k.values);
        EXPECT_EQ(one("SELECT count(*) FROM pg_indexes WHERE indexname = 'ix_v'"), k.index);
    }
}

// Past the rows bound (the catalog's estimate, set here) a MariaDB plan's copies stay empty and
// its rows are checked as they stand before its first statement: a key over a column the plan adds
// (the table dialog's own plan), a standing key over a retyped text, a character set that can't
// hold a value, a key over a prefix. Each is refused before anything ran, the table as it was, and
// the review says how the rows were checked; a widening the server runs whole applies.
TEST_P(SchemaApplyServers, past_the_rows_bound_keys_and_character_sets_are_refused_before_anything_runs) {
    if (postgres()) GTEST_SKIP() << "PostgreSQL changes a schema in a transaction";
    ASSERT_TRUE(
        oracle("CREATE TABLE t (id int PRIMARY KEY, v varchar(10) CHARACTER SET utf8mb4 NULL, k varchar(5) NULL "
               "UNIQUE, p varchar(10) NULL); INSERT INTO t VALUES (1, 'ab', '1', 'abcd'), (2, '中', '01', "
               "'abce');")
            .ok);
    connection_session_t& c = connect();
    open_tab(c, database);
    state().view = schema_view_t::ALTER;
    ASSERT_TRUE(frames_until([&] { return settled(c); }));
    const std::string before = by_name(independent_read());
    auto apply_past_the_bound = [&] {
        for (zevod::table_t& t : tab_database(tab())->tables)
            if (t.name == "t") t.row_count = zevod::REHEARSAL_ROWS_LIMIT + 1;
        review_and_apply(c);
        EXPECT_TRUE(std::any_of(
            state().reviewed_warnings.begin(), state().reviewed_warnings.end(),
            [](const std::string& w) { return w.find("the rows were checked as they stand") != std::string::npos; }))
            << (state().reviewed_warnings.empty() ? "" : state().reviewed_warnings.back());
    };

    const std::pair<const char*, const char*> REFUSED[] = {
        {"ALTER TABLE t ADD COLUMN w int;\n\nALTER TABLE t ADD COLUMN z int NOT NULL DEFAULT 0 UNIQUE;",
         "Rows of t don't fit the change: 2 rows hold values that repeat in z, such as '0'. Nothing was run."},
        {"ALTER TABLE t ADD COLUMN w int;\n\nALTER TABLE t MODIFY k int;",
         "Rows of t don't fit the change: 2 rows hold values that repeat in k, such as '1'. Nothing was run."},
        {"ALTER TABLE t ADD COLUMN w int;\n\nALTER TABLE t MODIFY v varchar(10) CHARACTER SET latin1;",
         "Rows of t don't fit the change: 1 row holds text the character set latin1 can't hold in v, such as '中'. "
         "Nothing was run."},
        {"ALTER TABLE t ADD COLUMN w int;\n\nALTER TABLE t ADD UNIQUE KEY t_p (p(3));",
         "Rows of t don't fit the change: 2 rows hold values whose keyed prefixes repeat in p, such as 'abc'. Nothing "
         "was run."},
    };
    for (const auto& [plan, error] : REFUSED) {
        SCOPED_TRACE(plan);
        type_plan(c, plan);
        apply_past_the_bound();
        EXPECT_EQ(state().run_error, error);
        EXPECT_EQ(by_name(independent_read()), before);
    }

    type_plan(c, "ALTER TABLE t ADD COLUMN w int;\n\nALTER TABLE t MODIFY v varchar(20) CHARACTER SET utf8mb4;");
    apply_past_the_bound();
    EXPECT_EQ(state().run_error, "");
    EXPECT_EQ(column_values("t", "v"), "ab|中|");

    // The table dialog's plan: a new NOT NULL column with UNIQUE, '' in every row.
    ASSERT_TRUE(frames_until([&] { return settled(c); }));
    const std::string widened = by_name(independent_read());
    state().view = schema_view_t::ALTER;
    edit([](std::string& text) { replace_line(text, "  p vc(10) null\n", "  p vc(10) null\n  z vc(5) unique\n"); });
    ASSERT_TRUE(frames_until([&] { return !state().changes_need_refresh; }));
    apply_past_the_bound();
    EXPECT_EQ(state().run_error,
              "Rows of t don't fit the change: 2 rows hold values that repeat in z, such as ''. Nothing was run.");
    EXPECT_EQ(by_name(independent_read()), widened);
}

// What a rollback doesn't give back on any engine: the AUTO_INCREMENT numbers an INSERT before
// the ALTER takes, and a sequence's moves. The checks' transaction doesn't run those: the INSERT is
// tried on copies holding the rows (their own counters), and so is a plan naming a sequence (the
// copies hold their own); past the copying limit, like a plan moving a sequence by a default, the
// rows are checked as they stand. Either way the rows get the ids one run gives, and the sequence
// moves once.
TEST_P(SchemaApplyServers, inserts_and_sequences_before_an_alter_take_their_numbers_once) {
    if (postgres()) GTEST_SKIP() << "PostgreSQL checks the plan inside its own run";
    ASSERT_TRUE(
        oracle("CREATE TABLE a (id int AUTO_INCREMENT PRIMARY KEY, v int NULL) ENGINE=InnoDB; INSERT INTO a "
               "(v) VALUES (NULL), (5); CREATE SEQUENCE s; CREATE TABLE q (n bigint DEFAULT NEXT VALUE FOR s, v bigint "
               "NULL);")
            .ok);
    connection_session_t& c = connect();
    open_tab(c, database);
    state().view = schema_view_t::ALTER;
    auto as_they_stand = [](std::string_view why) {
        return base::message(
            "The rows were checked as they stand, before the changes' first UPDATE, DELETE or INSERT: %, so they were "
            "not tried first.",
            why);
    };
    const std::string insert = "INSERT INTO a (v) VALUES (7);\n\nALTER TABLE a MODIFY v int NOT NULL;";

    type_plan(c, insert);
    review_and_apply(c);
    EXPECT_EQ(state().run_error,
              "Rows of a don't fit the change: 1 row holds NULL in v, such as the row with id 1. Nothing was run.");
    ASSERT_TRUE(oracle("UPDATE a SET v = 1 WHERE id = 1").ok);
    type_plan(c, insert);
    review_and_apply(c);
    EXPECT_EQ(state().run_error, "");
    EXPECT_EQ(column_values("a", "id"), "1|2|3|") << "the refused or the checked run took an id";

    type_plan(c, "INSERT INTO a (v) VALUES (8);\n\nALTER TABLE a MODIFY v bigint NOT NULL;");
    for (zevod::table_t& t : tab_database(tab())->tables)
        if (t.name == "a") t.row_count = zevod::REHEARSAL_ROWS_LIMIT + 1;
    review_and_apply(c);
    EXPECT_TRUE(has(state().reviewed_warnings,
                    as_they_stand("a rollback doesn't give back the AUTO_INCREMENT numbers they take in a")));
    EXPECT_EQ(state().run_error, "");
    EXPECT_EQ(column_values("a", "id"), "1|2|3|4|");

    type_plan(c, "UPDATE a SET v = NEXT VALUE FOR s WHERE id = 2;\n\nALTER TABLE a MODIFY v int NOT NULL;");
    review_and_apply(c);
    EXPECT_FALSE(has(state().reviewed_warnings, as_they_stand("a rollback doesn't move back a sequence they use")));
    EXPECT_EQ(state().run_error, "");
    EXPECT_EQ(column_values("a", "v"), "1|1|7|8|");
    // A default drawing from the sequence moves it too.
    type_plan(c, "INSERT INTO q (v) VALUES (1);\n\nALTER TABLE q MODIFY v int NOT NULL;");
    review_and_apply(c);
    EXPECT_TRUE(has(state().reviewed_warnings, as_they_stand("a rollback doesn't move back a sequence they use")));
    EXPECT_EQ(state().run_error, "");
    EXPECT_EQ(column_values("q", "n"), "2|");
    EXPECT_EQ(one("SELECT NEXT VALUE FOR s"), "3") << "the sequence moved more than once";
}

// On an ordinary connection too, a checked typed plan's work is done once: a sequence, which no
// rollback takes back, moves by one run's worth, and the plan's UPDATE is sent once.
TEST_P(SchemaApply, a_checked_typed_plan_does_its_work_once) {
    if (!postgres() && !sqlite()) GTEST_SKIP() << "MariaDB checks the rows before the plan runs";
    make_numbered_table();
    connection_session_t& c = connect();
    open_tab(c, database);
    state().view = schema_view_t::ALTER;
    const std::string update = postgres() ? "UPDATE t SET n = nextval('s');" : "UPDATE t SET n = n + 10;";
    type_plan(c, update + (postgres() ? "\n\nALTER TABLE t ALTER COLUMN v TYPE int;"
                                      : "\n\nCREATE UNIQUE INDEX ux_v ON t (v);"));
    free_activity();
    review_and_apply(c);
    EXPECT_EQ(state().run_error, "");
    EXPECT_EQ(sent_holding(update), 1);
    if (postgres()) EXPECT_EQ(one("SELECT last_value FROM s"), "2");
    EXPECT_EQ(column_values("t", "n"), postgres() ? "1|2|" : "20|30|");
}

// Where the engine changes a schema in a transaction, a typed plan and its checks are one run in
// one transaction: each check just before the statement it guards, the COMMIT only when every
// check passed. On a production connection: one question for the whole run, the plan applied
// once; a check that fails after the plan's UPDATE, a refused statement or a cancel rolls the
// whole run back. MariaDB runs the plan's first UPDATEs with the checks before the plan, in a
// transaction they roll back: a production question for them still leads to the checks' answer.
TEST_P(SchemaApply, a_typed_plan_and_its_checks_run_once_in_one_transaction) {
    make_numbered_table();
    std::vector<std::string> asked;  // the production questions' texts
    app_hooks.message_box_open = [&](vuzar::ui_t&, std::string_view id, const app_box_t&) {
        if (id == PRODUCTION_BOX_ID) asked.push_back(production_prompt.statements.at(0));
    };
    app_hooks.message_box_answer = [&](vuzar::ui_t&, std::string_view) { return box_answer_t::ACCEPT; };
    connection_session_t& c = connect(true);
    open_tab(c, database);
    state().view = schema_view_t::ALTER;
    auto apply = [&](const std::string& text) {
        type_plan(c, text);
        ASSERT_EQ(schema_apply_as_script(tab(), c, state()), postgres() || sqlite());
        asked.clear();
        free_activity();
        apply_schema_changes(tab(), state());
        ASSERT_TRUE(frames_until([&] {
            update_query_prompts(*ui);
            return settled(c) && production_prompt.tab_id.empty();
        }));
    };
    if (!postgres() && !sqlite()) {
        apply("UPDATE t SET v = v * 10000;\n\nALTER TABLE t MODIFY v smallint NULL;");
        EXPECT_EQ(state().run_error.rfind("Rows of t don't fit the change: 2 rows hold", 0), 0u) << state().run_error;
        EXPECT_EQ(asked.size(), 1u);
        EXPECT_EQ(column_values("t", "v"), "5|7|");
        return;
    }

    // A change of type (PostgreSQL) or a unique key (SQLite) checked after the plan's UPDATE, in
    // the same request.
    const std::string update = postgres() ? "UPDATE t SET n = nextval('s');" : "UPDATE t SET n = n + 10;";
    apply(update +
          (postgres() ? "\n\nALTER TABLE t ALTER COLUMN v TYPE int;" : "\n\nCREATE UNIQUE INDEX ux_v ON t (v);"));
    EXPECT_EQ(state().run_error, "");
    EXPECT_EQ(asked.size(), 1u) << "one question for the whole run";
    EXPECT_EQ(sent_holding(update), 1) << "the plan's work is done once";
    bool checked_with_it = false;
    for (const auto& r : activity_records)
        checked_with_it = checked_with_it ||
                          (r->sql.find(update) != std::string::npos &&
                           (r->sql.find("count(") != std::string::npos || r->sql.find("COUNT(") != std::string::npos));
    EXPECT_TRUE(checked_with_it) << "the checks run inside the plan's run";
    if (postgres()) EXPECT_EQ(one("SELECT last_value FROM s"), "2");
    const std::string numbers = postgres() ? "1|2|" : "20|30|";
    EXPECT_EQ(column_values("t", "n"), numbers);
    EXPECT_EQ(one(postgres() ? "SELECT data_type FROM information_schema.columns WHERE table_name = 't' AND "
                               "column_name = 'v'"
                             : "SELECT count(*) FROM sqlite_master WHERE name = 'ux_v'"),
              postgres() ? "integer" : "1");

    // A check that fails after the plan's UPDATE made its rows not fit: refused in its own words,
    // and the UPDATE, the statements before the check and the schema are all as they were.
    const std::string before = by_name(independent_read());
    apply(postgres() ? "UPDATE t SET v = v * 10000;\n\nALTER TABLE t ADD COLUMN w int NULL;\n\nALTER TABLE t ALTER "
                       "COLUMN v TYPE smallint;\n\nALTER TABLE t ADD COLUMN x int NULL;"
                     : "UPDATE t SET n = 0;\n\nALTER TABLE t ADD COLUMN w int NULL;\n\nCREATE UNIQUE INDEX ux_n ON t "
                       "(n);\n\nALTER TABLE t ADD COLUMN x int NULL;");
    EXPECT_EQ(state().run_error.rfind("Rows of t don't fit the change: ", 0), 0u) << state().run_error;
    EXPECT_NE(state().run_error.find(postgres() ? "such as '50000'" : "repeat in n"), std::string::npos)
        << state().run_error;
    EXPECT_TRUE(state().run_error.ends_with("Nothing was run.")) << state().run_error;
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(column_values("t", "v"), "5|7|");
    EXPECT_EQ(column_values("t", "n"), numbers);
    EXPECT_EQ(by_name(independent_read()), before);

    // A statement the server refuses after a passed check: the server's words, nothing kept.
    apply(update + (postgres() ? "\n\nALTER TABLE t ALTER COLUMN v TYPE bigint;\n\nALTER TABLE t ADD COLUMN y int NOT "
                                 "NULL;"
                               : "\n\nCREATE UNIQUE INDEX ux_n ON t (n);\n\nALTER TABLE t ADD COLUMN y int NOT NULL;"));
    EXPECT_EQ(state().run_error,
              postgres() ? "The server refuses the changes: column \"y\" of relation \"t\" contains null values. "
                           "Nothing was run."
                         : "The server refuses the changes: Cannot add a NOT NULL column with default value NULL. "
                           "Nothing was run.");
    EXPECT_EQ(column_values("t", "n"), numbers);
    EXPECT_EQ(by_name(independent_read()), before);
    if (!postgres()) return;

    // Cancelled while the plan's UPDATE runs, after a check passed: rolled back whole.
    type_plan(c,
              "ALTER TABLE t ALTER COLUMN v TYPE bigint;\n\nUPDATE t SET n = n + 1 WHERE id > (SELECT count(*) "
              "FROM pg_sleep(30));");
    apply_schema_changes(tab(), state());
    ASSERT_TRUE(frames_until([&] {
        update_query_prompts(*ui);
        const query_session_t* session = find_query_session("s-1");
        return session && session->running && production_prompt.tab_id.empty() &&
               one("SELECT count(*) FROM pg_stat_activity WHERE query LIKE 'UPDATE t SET n%'") == "1";
    }));
    // The progress counts the plan's statements, not the checks run among them.
    std::string progress = query_status(*find_query_session("s-1"));
    EXPECT_TRUE(progress.starts_with("Ran 1 of 2 statements")) << progress;
    cancel_query("s-1");
    ASSERT_TRUE(frames_until([&] { return settled(c); }));
    EXPECT_NE(state().run_error.find("canceling statement due to user request"), std::string::npos)
        << state().run_error;
    EXPECT_NE(state().run_error.find("nothing from this run was saved"), std::string::npos) << state().run_error;
    EXPECT_EQ(column_values("t", "n"), numbers);
    EXPECT_EQ(by_name(independent_read()), before);
}

// On a production connection MariaDB asks its one question before anything of the apply is sent:
// plans whose first UPDATEs run with their checks (a change of type's on a session of its own), and
// a plan tried on copies of its tables first. A no sends nothing (no check, no table read, no
// scratch database); a yes runs the checks or the rehearsal and then the plan without asking again.
TEST_P(SchemaApplyServers, a_production_apply_asks_before_anything_is_sent) {
    if (postgres()) GTEST_SKIP() << "PostgreSQL runs a typed plan and its checks as one script";
    make_numbered_table();
    int64_t asked = 0;
    app_hooks.message_box_open = [&](vuzar::ui_t&, std::string_view id, const app_box_t&) {
        asked += id == PRODUCTION_BOX_ID;
    };
    box_answer_t answer = box_answer_t::CANCEL;
    app_hooks.message_box_answer = [&](vuzar::ui_t&, std::string_view) { return answer; };
    connection_session_t& c = connect(true);
    open_tab(c, database);
    state().view = schema_view_t::ALTER;
    auto column = [&](const char* name) {
        return one(
            "SELECT data_type FROM information_schema.columns WHERE table_schema = DATABASE() AND "
            "table_name = 't' AND column_name = '" +
            std::string(name) + "'");
    };
    struct case_t {
        const char* plan;
        const char* sent_once_answered;  // what the yes sends before the plan
        bool past_the_bound = false;     // the table too big for copies with its rows
    };
    const case_t cases[] = {
        {"UPDATE t SET v = v + 1;\n\nALTER TABLE t MODIFY v int NULL;", "UPDATE t SET v = v + 1"},
        {"ALTER TABLE t ADD COLUMN w int NULL;\n\nALTER TABLE t ADD COLUMN x int NULL;", "vornel_rehearsal"},
        // Its check converts by ALTER TABLE on a session of its own, held read-only as this one is
        // until the yes.
        {"UPDATE t SET n = n + 1;\n\nALTER TABLE t MODIFY n varchar(20) NULL;", "UPDATE t SET n = n + 1", true},
    };
    auto sent_anything = [&] {
        return sent_holding("UPDATE") + sent_holding("ALTER") + sent_holding("SHOW CREATE") +
               sent_holding("vornel_rehearsal");
    };
    for (const case_t& k : cases) {
        SCOPED_TRACE(k.plan);
        type_plan(c, k.plan);
        for (box_answer_t given : {box_answer_t::CANCEL, box_answer_t::ACCEPT}) {
            SCOPED_TRACE(given == box_answer_t::ACCEPT ? "yes" : "no");
            answer = given;
            asked = 0;
            free_activity();
            for (zevod::table_t& t : tab_database(tab())->tables)
                if (t.name == "t" && k.past_the_bound) t.row_count = zevod::REHEARSAL_ROWS_LIMIT + 1;
            apply_schema_changes(tab(), state());
            EXPECT_EQ(sent_anything(), 0) << "sent before the question";
            ASSERT_TRUE(frames_until([&] {
                update_query_prompts(*ui);
                return settled(c) && production_prompt.tab_id.empty();
            }));
            EXPECT_EQ(asked, 1);
            EXPECT_EQ(state().run_error, "");
            if (given == box_answer_t::ACCEPT) break;
            for (int i = 0; i < 5; i++) frame();
            EXPECT_EQ(sent_anything(), 0);
            EXPECT_NE(state().apply_stage, apply_stage_t::CHECKING_ROWS);
        }
        EXPECT_GT(sent_holding(k.sent_once_answered), 0);
        if (k.past_the_bound) EXPECT_EQ(sent_holding(k.sent_once_answered), 1) << "the plan's UPDATE is sent once";
    }
    EXPECT_EQ(column_values("t", "v"), "6|8|");
    EXPECT_EQ(column("v"), "int");
    EXPECT_EQ(column("w") + column("x"), "intint");
    EXPECT_EQ(column_values("t", "n"), "11|21|");
    EXPECT_EQ(column("n"), "varchar");
}

// A user who may not create a database: the rehearsal can't be made, so the apply is refused once
// with the server's words; the review then says the plan can't be proven and names the statements
// that run without a way back, and the apply runs them as they are.
TEST_P(SchemaApplyServers, a_plan_that_cant_be_rehearsed_says_so_in_the_review) {
    if (postgres()) GTEST_SKIP() << "PostgreSQL changes a schema in a transaction";
    std::string user = "norehearse_" + std::to_string(getpid());
    admin("DROP USER IF EXISTS '" + user + "'@'%'");
    ASSERT_TRUE(admin("CREATE USER '" + user + "'@'%' IDENTIFIED BY 'pw'; GRANT ALL ON " + database + ".* TO '" + user +
                      "'@'%';")
                    .ok);
    test::server_login_t l = login();
    connection_session_t& c =
        add_connection("c", engine_t::MARIADB, l.host, l.port, user, "pw", false, false, false, {});
    c.login_database = database;
    connect_to_server(c);
    ASSERT_TRUE(query_frames::frames_until([&] { return c.state == connection_state_t::CONNECTED; })) << c.error;
    open_tab(c, database);
    state().view = schema_view_t::ALTER;
    ASSERT_TRUE(frames_until([&] { return settled(c); }));
    set_editor_text(tab_sql_editor_id(tab()),
                    "ALTER TABLE warehouses ADD COLUMN z INT;\n\nALTER TABLE warehouses ADD COLUMN y INT;");
    read_typed_schema_sql(tab(), state(), false);
    ASSERT_TRUE(frames_until([&] { return !state().changes_need_refresh && state().pending_typed; }));
    review_and_apply(c);
    EXPECT_EQ(state().run_error.rfind("The changes could not be tried on copies of their tables first: the server "
                                      "would not make a scratch database to try them on (Access denied",
                                      0),
              0u)
        << state().run_error;
    EXPECT_NE(state().run_error.find("Access denied"), std::string::npos) << state().run_error;
    // The database refused is the scratch one, never the user's own.
    EXPECT_EQ(state().run_error.find("database '" + database + "'"), std::string::npos) << state().run_error;
    EXPECT_NE(state().run_error.find("database 'vornel_rehearsal_"), std::string::npos) << state().run_error;
    EXPECT_EQ(one("SELECT count(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = '" + database +
                  "' AND TABLE_NAME = 'warehouses' AND COLUMN_NAME IN ('y', 'z')"),
              "0");
    request_schema_apply(*ui, tab());
    ASSERT_TRUE(schema_review_open(*ui)) << schema_apply_blocked(tab(), &c, state());
    ASSERT_FALSE(state().reviewed_warnings.empty());
    const std::string& note = state().reviewed_warnings.back();
    EXPECT_EQ(note.rfind("These changes can't be proven before they run: the server refused a scratch database to "
                         "try them on copies of the tables (Access denied",
                         0),
              0u)
        << note;
    EXPECT_NE(note.find("MariaDB can't undo a statement, so if it refuses one, those before it stay done: statements 1 "
                        "to 2 run without a way back."),
              std::string::npos)
        << note;
    close_schema_review(*ui);
    apply_schema_changes(tab(), state());
    ASSERT_TRUE(frames_until([&] { return settled(c); }));
    EXPECT_EQ(state().run_error, "");
    EXPECT_EQ(one("SELECT count(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = '" + database +
                  "' AND TABLE_NAME = 'warehouses' AND COLUMN_NAME IN ('y', 'z')"),
              "2");
    disconnect_from_server(c);
    admin("DROP USER IF EXISTS '" + user + "'@'%'");
}

// A database beside the tab's named like one of its tables: a plan statement qualified by it is
// never rehearsed (the rehearsal would have dropped its table while it refused the plan at the
// statement after); the review names it as running without a way back. Named where the plan's
// words can't tell (a column's qualifier), the server's list of databases, read by the review,
// names it there too, and one Apply runs the plan.
TEST_P(SchemaApplyServers, a_rehearsal_touches_no_other_database) {
    if (postgres()) GTEST_SKIP() << "PostgreSQL changes a schema in a transaction";
    const std::string other = "archive_" + std::to_string(getpid());
    admin("DROP DATABASE IF EXISTS " + other);
    ASSERT_TRUE(admin("CREATE DATABASE " + other + "; CREATE TABLE " + other + ".t2 (id INT PRIMARY KEY);").ok);
    ASSERT_TRUE(oracle("CREATE TABLE " + other + " (id INT PRIMARY KEY);").ok);
    connection_session_t& c = connect();
    open_tab(c, database);
    state().view = schema_view_t::ALTER;
    ASSERT_TRUE(frames_until([&] { return settled(c); }));
    auto typed = [&](const std::string& sql) {
        set_editor_text(tab_sql_editor_id(tab()), sql);
        read_typed_schema_sql(tab(), state(), false);
        return frames_until([&] { return !state().changes_need_refresh && state().pending_typed; });
    };
    auto t2_stands = [&] {
        return one("SELECT count(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = '" + other +
                   "' AND TABLE_NAME = 't2'");
    };
    ASSERT_TRUE(typed("ALTER TABLE warehouses ADD COLUMN extra INT;\n\nDROP TABLE IF EXISTS " + other +
                      ".t2;\n\nALTER TABLE warehouses DROP INDEX nope;"));
    request_schema_apply(*ui, tab());
    ASSERT_TRUE(schema_review_open(*ui)) << schema_apply_blocked(tab(), &c, state());
    ASSERT_FALSE(state().reviewed_warnings.empty());
    EXPECT_EQ(
        state().reviewed_warnings.back().rfind(
            "These changes can't be proven before they run: statement 2 can't be tried on copies of the tables.", 0),
        0u)
        << state().reviewed_warnings.back();
    close_schema_review(*ui);
    EXPECT_EQ(t2_stands(), "1");

    // A qualifier the words read as an alias's but the server lists as a database: the review's
    // own read of the server's databases names the statement before the user confirms, and one
    // Apply runs the plan without a rehearsal.
    ASSERT_TRUE(typed("ALTER TABLE warehouses ADD COLUMN extra INT;\n\nCREATE TABLE copied AS SELECT " + other +
                      ".id FROM warehouses AS " + other + ";"));
    request_schema_apply(*ui, tab());
    ASSERT_TRUE(schema_review_open(*ui)) << schema_apply_blocked(tab(), &c, state());
    ASSERT_TRUE(frames_until([&] { return !schema_review_checking(state()); }));
    ASSERT_FALSE(state().reviewed_warnings.empty());
    EXPECT_EQ(
        state().reviewed_warnings.back().rfind(
            "These changes can't be proven before they run: statement 2 names another database of the server.", 0),
        0u)
        << state().reviewed_warnings.back();
    close_schema_review(*ui);
    apply_schema_changes(tab(), state());
    ASSERT_TRUE(frames_until([&] { return settled(c); }));
    EXPECT_EQ(state().run_error, "");
    EXPECT_EQ(one("SELECT count(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = '" + database +
                  "' AND TABLE_NAME = 'warehouses' AND COLUMN_NAME = 'extra'"),
              "1");
    EXPECT_EQ(one("SELECT count(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = '" + database +
                  "' AND TABLE_NAME = 'copied'"),
              "1");
    EXPECT_EQ(t2_stands(), "1");
    admin("DROP DATABASE IF EXISTS " + other);
}

// A value too long for a narrowed column: PostgreSQL's explicit cast in USING cut it and the
// run ended as applied; now the rows are asked first and the change is refused with nothing run.
TEST_P(SchemaApplyServers, a_narrowed_column_over_longer_values_is_refused_before_anything_runs) {
    ASSERT_TRUE(oracle("CREATE TABLE befund (id int PRIMARY KEY, text_kurz varchar(40) NOT NULL, note varchar(40) "
                       "NULL); INSERT INTO befund VALUES (1, 'Überweisung an Kardiologie', 'a'), (2, 'Kontrolle in 3 "
                       "Monaten', NULL), (3, 'ok', 'b');")
                    .ok);
    connection_session_t& c = connect();
    open_tab(c, database);
    ASSERT_TRUE(frames_until([&] { return settled(c); }));
    const std::string before = by_name(zevod::schema_text(state().saved_schema));
    const std::string values = column_values("befund", "text_kurz");
    edit([](std::string& t) { replace_line(t, "  text_kurz vc(40)\n", "  text_kurz vc(5)\n"); });
    edit([](std::string& t) { replace_line(t, "  note vc(40) null\n", "  note vc(40)\n"); });
    ASSERT_TRUE(frames_until([&] { return !state().changes_need_refresh; }));
    take_notifications();
    review_and_apply(c);
    EXPECT_EQ(
        state().run_error,
        "Rows of befund don't fit the change: 2 rows hold values that don't convert to vc(5) unchanged in text_kurz, "
        "such as 'Kontrolle in 3 Monaten'. Nothing was run.\nRows of befund don't fit the change: 1 row holds NULL in "
        "note, such as the row with id 2. Nothing was run.");
    EXPECT_FALSE(has(shown_toasts(), "Schema changes applied"));
    EXPECT_TRUE(state().applied.empty());
    EXPECT_EQ(column_values("befund", "text_kurz"), values);
    EXPECT_EQ(by_name(independent_read()), before);
    EXPECT_TRUE(state().changed) << "the edit stays for the user to act on";

    // The rows fixed: the same change applies, and the values the change keeps stay whole.
    ASSERT_TRUE(oracle("UPDATE befund SET text_kurz = 'Überw' WHERE id = 1; UPDATE befund SET text_kurz = 'ok', "
                       "note = 'c' WHERE id = 2;")
                    .ok);
    review_and_apply(c);
    EXPECT_EQ(state().run_error, "") << state().run_error_sql;
    EXPECT_FALSE(state().changed) << state().pending_sql;
    EXPECT_EQ(column_values("befund", "text_kurz"), "ok|ok|Überw|");
    // The server itself now refuses what's too long, as a narrowed column should.
    EXPECT_FALSE(oracle("INSERT INTO befund VALUES (4, 'Kontrolle', 'x')").ok);
}

// A key column narrowed while other tables (the issue's stock, here drug_stock beside the fixture's
// own stock) point at it: on MariaDB the plan drops the keys that point at it first, so the server's refusal of the
// narrowing left them dropped. The rows are asked first; nothing runs and both keys still hold.
TEST_P(SchemaApplyServers, a_change_over_rows_that_dont_fit_leaves_no_key_dropped) {
    ASSERT_TRUE(oracle("CREATE TABLE drug (code VARCHAR(20) NOT NULL PRIMARY KEY, name VARCHAR(40)); CREATE TABLE "
                       "drug_stock (id INT PRIMARY KEY, drug_code VARCHAR(20), FOREIGN KEY (drug_code) REFERENCES drug "
                       "(code)); CREATE TABLE prescription (id INT PRIMARY KEY, drug_code VARCHAR(20), FOREIGN KEY "
                       "(drug_code) REFERENCES drug (code)); INSERT INTO drug VALUES ('D0001','a'),('D0002','b'); "
                       "INSERT INTO drug_stock VALUES (1,'D0001'); INSERT INTO prescription VALUES (1,'D0002');")
                    .ok);
    connection_session_t& c = connect();
    open_tab(c, database);
    ASSERT_TRUE(frames_until([&] { return settled(c); }));
    const std::string before = by_name(zevod::schema_text(state().saved_schema));
    edit([](std::string& t) { replace_line(t, "drug\n  code vc(20) pk\n", "drug\n  code vc(4) pk\n"); });
    ASSERT_TRUE(frames_until([&] { return !state().changes_need_refresh; }));
    ASSERT_GE(state().pending_statements.size(), 2u) << state().pending_sql;
    review_and_apply(c);
    // The columns that point at drug.code follow its type, so their rows are asked too.
    EXPECT_EQ(state().run_error,
              "Rows of drug don't fit the change: 2 rows hold values that don't convert to vc(4) unchanged in code, "
              "such as 'D0001'. Nothing was run.\nRows of drug_stock don't fit the change: 1 row holds values that "
              "don't convert to vc(4) unchanged in drug_code, such as 'D0001'. Nothing was run.\nRows of prescription "
              "don't fit the change: 1 row holds values that don't convert to vc(4) unchanged in drug_code, such as "
              "'D0002'. Nothing was run.")
        << state().pending_sql;
    EXPECT_TRUE(state().applied.empty());
    EXPECT_EQ(by_name(independent_read()), before);
    // The checks' own functions are gone from the tab's session again.
    if (postgres())
        EXPECT_EQ(one("SELECT count(*) FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace WHERE n.nspname "
                      "LIKE 'pg_temp%' AND p.proname LIKE 'vornel%'"),
                  "0");
    EXPECT_FALSE(oracle("INSERT INTO drug_stock VALUES (2, 'D0009')").ok) << "drug_stock's key still holds";
    EXPECT_FALSE(oracle("INSERT INTO prescription VALUES (2, 'D0009')").ok) << "prescription's key still holds";
    EXPECT_TRUE(oracle("INSERT INTO prescription VALUES (3, 'D0001')").ok);

    // A new unique key over repeated values and NOT NULL over a NULL in another table: each
    // named, nothing run.
    discard_schema_changes(tab());
    ASSERT_TRUE(oracle("INSERT INTO drug VALUES ('D0003', 'a'); INSERT INTO drug_stock VALUES (5, NULL);").ok);
    int64_t read_from = table_reads_counter;
    refresh_database(c, database);
    ASSERT_TRUE(frames_until([&] { return settled(c) && table_reads_counter > read_from; }));
    const std::string rows_before = column_values("drug", "name") + column_values("drug_stock", "drug_code");
    const std::string kept = by_name(zevod::schema_text(state().saved_schema));
    edit([](std::string& t) {
        replace_line(t, "drug\n  code vc(20) pk\n  name vc(40) null\n",
                     "drug\n  code vc(20) pk\n  name vc(40) null unique\n");
        size_t at = t.find("\ndrug_stock\n");
        ASSERT_NE(at, std::string::npos) << t;
        size_t line = t.find("  drug_code", at);
        size_t null_word = t.find(" null", line);
        ASSERT_LT(null_word, t.find('\n', line)) << t;
        t.erase(null_word, 5);
    });
    ASSERT_TRUE(frames_until([&] { return !state().changes_need_refresh; }));
    review_and_apply(c);
    std::string error = state().run_error;
    EXPECT_NE(error.find("Rows of drug don't fit the change: 2 rows hold values that repeat in name, such as 'a'. "
                         "Nothing was run."),
              std::string::npos)
        << error;
    EXPECT_NE(
        error.find("Rows of drug_stock don't fit the change: 1 row holds NULL in drug_code, such as the row with id "
                   "5. Nothing was run."),
        std::string::npos)
        << error;
    EXPECT_TRUE(state().applied.empty());
    EXPECT_EQ(column_values("drug", "name") + column_values("drug_stock", "drug_code"), rows_before);
    EXPECT_EQ(by_name(independent_read()), kept);
}

// A statement the server refuses after others ran, for a reason no check could know of (another
// client made the table meanwhile). PostgreSQL and SQLite run the plan as one transaction: nothing
// stays done and the tab says so. MariaDB can't roll DDL back: the error names the statements that
// ran before it, in order, and Discard asks before it throws away what would finish them.
TEST_P(SchemaApply, a_statement_refused_after_others_ran_says_what_ran) {
    connection_session_t& c = connect();
    open_tab(c, database);
    state().view = schema_view_t::ALTER;
    ASSERT_TRUE(frames_until([&] { return settled(c); }));
    const std::string before = by_name(independent_read());
    std::string typed =
        "ALTER TABLE warehouses ADD COLUMN phone varchar(20);\n\nALTER TABLE warehouses ADD COLUMN "
        "fax varchar(20);\n\nCREATE TABLE coupons (id int PRIMARY KEY, code varchar(20) NOT NULL);";
    set_editor_text(tab_sql_editor_id(tab()), typed);
    read_typed_schema_sql(tab(), state(), false);
    ASSERT_TRUE(state().sql_problems.empty()) << state().sql_problems[0].message;
    frame();
    // The other client makes the table first.
    ASSERT_TRUE(oracle("CREATE TABLE coupons (x int)").ok);
    review_and_apply(c);
    std::string error = state().run_error;
    EXPECT_EQ(one("SELECT count(*) FROM coupons"), "0");
    // The error stands at the refused statement's line in the shown SQL.
    std::vector<schema_tab_problem_t> problems = schema_problems(state());
    ASSERT_FALSE(problems.empty());
    EXPECT_EQ(problems[0].source, schema_problem_source_t::RUN);
    EXPECT_GT(problems[0].line, 0);
    EXPECT_EQ(schema_problem_place(tab(), problems[0]), "Alter line " + std::to_string(problems[0].line));

    if (GetParam().engine != engine_t::MARIADB) {
        EXPECT_NE(error.find("\nRolled back: nothing from this run was saved."), std::string::npos) << error;
        EXPECT_EQ(error.find("stay done"), std::string::npos) << error;
        ASSERT_TRUE(oracle("DROP TABLE coupons").ok);
        EXPECT_EQ(by_name(independent_read()), before) << "the columns added before it were rolled back";
        // The whole plan stays pending, and Discard needs no question.
        EXPECT_EQ(state().pending_statements.size(), 3u) << state().pending_sql;
        request_schema_discard(*ui, tab());
        EXPECT_FALSE(schema_discard_asking("s-1"));
        return;
    }
    EXPECT_NE(error.find("\n2 of the 3 statements ran before it and stay done:\n1. ALTER TABLE warehouses ADD COLUMN "
                         "phone varchar(20);\n2. ALTER TABLE warehouses ADD COLUMN fax varchar(20);"),
              std::string::npos)
        << error;
    EXPECT_EQ(state().stopped_part_way, 2);
    auto pending = [&] { return std::string(editor_text(tab_sql_editor_id(tab()))); };
    const std::string rest = pending();
    ASSERT_NE(rest.find("CREATE TABLE coupons"), std::string::npos) << "the statement that didn't run stays";
    // Discard asks first; kept, nothing is thrown away.
    box_answer_t answer = box_answer_t::CANCEL;
    app_hooks.message_box_answer = [&](vuzar::ui_t&, std::string_view) { return answer; };
    request_schema_discard(*ui, tab());
    EXPECT_TRUE(schema_discard_asking("s-1"));
    frame();
    EXPECT_EQ(pending(), rest);
    update_schema_discard_prompt(*ui);
    EXPECT_FALSE(schema_discard_asking("s-1"));
    frame();
    EXPECT_EQ(pending(), rest) << "kept";
    // Asked again and answered Discard: thrown away.
    answer = box_answer_t::ACCEPT;
    request_schema_discard(*ui, tab());
    EXPECT_TRUE(schema_discard_asking("s-1"));
    update_schema_discard_prompt(*ui);
    frame();
    EXPECT_EQ(pending().find("CREATE TABLE coupons"), std::string::npos) << pending();
    EXPECT_EQ(state().stopped_part_way, 0);
}

// One edit that adds a column to one table and retypes a text column holding a value that is no
// date in another: the server refuses the retype, and the added column is not left behind.
TEST_P(SchemaApplyServers, a_refused_retype_leaves_the_column_added_before_it_undone) {
    if (!postgres()) GTEST_SKIP() << "MariaDB's DDL commits by itself";
    ASSERT_TRUE(oracle("CREATE TABLE lager (id int PRIMARY KEY, name varchar(20) NOT NULL); CREATE TABLE termin (id "
                       "int PRIMARY KEY, tag text NULL); INSERT INTO lager VALUES (1, 'a'); INSERT INTO termin VALUES "
                       "(1, '2024-01-02'), (2, 'garbage');")
                    .ok);
    connection_session_t& c = connect();
    open_tab(c, database);
    ASSERT_TRUE(frames_until([&] { return settled(c); }));
    const std::string before = by_name(independent_read());
    const std::string rows = column_values("termin", "tag") + column_values("lager", "name");
    edit([](std::string& t) {
        replace_line(t, "lager\n  id\n  name vc(20)\n", "lager\n  id\n  name vc(20)\n  phone vc(20) null\n");
        replace_line(t, "termin\n  id\n  tag text null\n", "termin\n  id\n  tag date null\n");
    });
    ASSERT_TRUE(frames_until([&] { return !state().changes_need_refresh; }));
    ASSERT_GE(state().pending_statements.size(), 2u) << state().pending_sql;
    review_and_apply(c);
    const std::string error = state().run_error;
    EXPECT_NE(error, "");
    // Either the rows were asked first or the server refused inside the transaction: both say so.
    EXPECT_TRUE(error.find("nothing from this run was saved") != std::string::npos ||
                error.find("Nothing was run") != std::string::npos)
        << error;
    EXPECT_EQ(by_name(independent_read()), before);
    EXPECT_EQ(column_values("termin", "tag") + column_values("lager", "name"), rows);
    EXPECT_TRUE(state().changed) << "the edit stays for the user to act on";
    EXPECT_EQ(state().stopped_part_way, 0);
}

// Seeded: plans from the tab's own generator (SQLite's with table remakes, which switch the foreign
// keys around the transaction) with typed statements among them and one statement the server
// refuses planted at a random place. The catalog and every row, as the server's own client shows
// them, stay as they were byte for byte, and the whole plan stays pending.
TEST_P(SchemaApply, a_plan_the_server_refuses_anywhere_leaves_schema_and_rows_as_they_were) {
    if (!postgres() && !sqlite()) GTEST_SKIP() << "MariaDB's DDL commits by itself";
    auto snapshot = [&] {
        std::vector<std::string> queries;
        if (postgres()) {
            queries = {
                "SELECT c.relname, c.relkind, a.attnum, a.attname, format_type(a.atttypid, a.atttypmod), a.attnotnull, "
                "pg_get_expr(d.adbin, d.adrelid) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace LEFT "
                "JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped LEFT JOIN "
                "pg_attrdef d ON d.adrelid = c.oid AND d.adnum = a.attnum WHERE n.nspname = 'public' ORDER BY 1, 3",
                "SELECT conrelid::regclass::text, conname, pg_get_constraintdef(oid) FROM pg_constraint WHERE "
                "connamespace = 'public'::regnamespace ORDER BY 1, 2",
                "SELECT indexdef FROM pg_indexes WHERE schemaname = 'public' ORDER BY 1"};
            for (const auto& row :
                 oracle("SELECT tablename FROM pg_tables WHERE schemaname = 'public' ORDER BY 1").rows) {
                queries.push_back("SELECT 'rows of " + row.at(0) + "'");
                queries.push_back("SELECT t::text FROM \"" + row.at(0) + "\" AS t ORDER BY 1");
            }
        } else {
            queries = {"SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name",
                       "PRAGMA foreign_key_check"};
            for (const auto& row : oracle("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY 1").rows) {
                queries.push_back("SELECT 'rows of " + row.at(0) + "'");
                queries.push_back("SELECT rowid, * FROM \"" + row.at(0) + "\" ORDER BY rowid");
            }
        }
        // One call of the client for all of them: their rows follow one another in order.
        std::string sql;
        for (const std::string& q : queries) sql += q + ";\n";
        test::oracle_result_t r = oracle(sql);
        EXPECT_TRUE(r.ok) << sql << ": " << r.error;
        std::string out;
        for (const auto& row : r.rows) {
            for (const std::string& cell : row) out += cell + "\t";
            out += "\n";
        }
        return out;
    };
    connection_session_t& c = connect();
    open_tab(c, database);
    state().view = schema_view_t::ALTER;
    ASSERT_TRUE(frames_until([&] { return settled(c); }));
    const std::string before = snapshot();
    const std::string refused = postgres() ? "SELECT 1 / 0;" : "SELECT abs(-9223372036854775808);";
    int64_t by_server = 0;
    const uint64_t ROUNDS = 5;
    for (uint64_t seed = 1; seed <= ROUNDS; seed++) {
        SCOPED_TRACE(seed);
        std::mt19937 rng((uint32_t)seed);
        // SQLite's odd rounds change tables in place only, its even ones remake them too.
        schema_server::edited_t b = schema_server::random_edits(state().saved_schema, c.engine, seed, seed % 2 == 0);
        state().schema = zevod::parse_schema(b.text, state().schema.name_case);
        state().renames = b.renames;
        record_schema_change(tab(), false);
        ASSERT_TRUE(frames_until([&] { return !state().changes_need_refresh; }));
        std::vector<std::string> plan = state().pending_statements;
        ASSERT_FALSE(plan.empty());
        // Typed statements and the refused one go between the foreign-key switches of a remake.
        auto switch_at = [&](size_t i) { return plan[i].rfind("PRAGMA foreign_keys", 0) == 0; };
        auto place = [&](std::string statement) {
            size_t lo = switch_at(0) ? 1 : 0,
                   hi = switch_at(plan.size() - 1) && plan.size() > 1 ? plan.size() - 1 : plan.size();
            plan.insert(plan.begin() + (ptrdiff_t)(lo + rng() % (hi - lo + 1)), std::move(statement));
        };
        const std::string n = std::to_string(seed);
        place("CREATE TABLE extra_" + n + " (id int PRIMARY KEY, note varchar(20) NULL);");
        place("CREATE TABLE more_" + n + " (id int PRIMARY KEY);");
        place(refused);
        const std::string text = schema_statements_text(plan, c.engine);
        set_editor_text(tab_sql_editor_id(tab()), text);
        read_typed_schema_sql(tab(), state(), false);
        ASSERT_TRUE(frames_until([&] { return !state().changes_need_refresh && state().pending_typed; }));
        ASSERT_EQ(schema_apply_blocked(tab(), &c, state()), "") << text;
        ASSERT_TRUE(schema_apply_as_script(tab(), c, state())) << text;
        review_and_apply(c);
        const std::string error = state().run_error;
        // The rows may be asked first (nothing then runs), else the server refuses inside the run,
        // or inside the checks' replay of it.
        bool ran = error.find("Rolled back: nothing from this run was saved.") != std::string::npos;
        by_server += ran || error.starts_with("The server refuses the changes: ");
        EXPECT_TRUE(ran || error.find("Nothing was run.") != std::string::npos) << error << "\n" << text;
        EXPECT_EQ(state().stopped_part_way, 0);
        EXPECT_EQ(snapshot(), before) << text;
        discard_schema_changes(tab());
        set_editor_text(tab_sql_editor_id(tab()), "");
        state().view = schema_view_t::DIAGRAM;
        frame();
        state().view = schema_view_t::ALTER;
        ASSERT_TRUE(frames_until([&] { return settled(c) && !state().changed; })) << state().pending_sql;
    }
    EXPECT_GE(by_server, (int64_t)ROUNDS / 2) << "most rounds reach the server";
    RecordProperty("rounds_refused_by_the_server", (int)by_server);
}

// Seeded random edits over a table whose rows break some edits and fit others: every round either
// reads back as edited with every row's values intact, or is refused before its first statement
// with the database unchanged; which of the two is known from the rows the round put in.
TEST_P(SchemaApplyServers, seeded_random_edits_over_rows_that_do_and_dont_fit) {
    connection_session_t& c = connect();
    open_tab(c, database);
    ASSERT_TRUE(frames_until([&] { return settled(c); }));
    // clang-format off
    const char* NAMES[]   = {"ann", "bob", "abcdefghijkl", nullptr};
    const char* AMOUNTS[] = {"1.5", "-2.25", "12345.5", "7", nullptr};
    const char* REFS[]    = {"1", "2", "99", nullptr};
    const char* TAGS[]    = {"12", "-7", "x", nullptr};
    // clang-format on
    auto literal = [](const char* v) { return v ? "'" + std::string(v) + "'" : std::string("NULL"); };
    // A number's text without the zeros a scale adds: 1.500 and 1.5 are one value.
    auto number = [](std::string v) {
        if (v.find('.') == std::string::npos) return v;
        while (v.back() == '0') v.pop_back();
        if (v.back() == '.') v.pop_back();
        return v;
    };
    auto rows_now = [&] {
        test::oracle_result_t r =
            oracle(postgres() ? "SELECT id, name, amount::text, ref, tag::text FROM kid ORDER BY id"
                              : "SELECT id, name, amount, ref, tag FROM kid ORDER BY id");
        EXPECT_TRUE(r.ok) << r.error;
        std::string out;
        for (auto& row : r.rows) {
            for (size_t i = 0; i < row.size(); i++) out += (i == 2 ? number(row[i]) : row[i]) + "|";
            out += "\n";
        }
        return out;
    };
    int64_t refused = 0, applied = 0;
    for (uint64_t seed = 1; seed <= 14; seed++) {
        SCOPED_TRACE(seed);
        std::mt19937 rng((uint32_t)seed);
        auto pick = [&](int64_t n) { return (int64_t)(rng() % (uint32_t)n); };
        // The round's rows.
        std::string sql =
            "DROP TABLE IF EXISTS kid; DROP TABLE IF EXISTS par; CREATE TABLE par (id int PRIMARY KEY, "
            "label varchar(20) NOT NULL); INSERT INTO par VALUES (1, 'one'), (2, 'two'); CREATE TABLE kid "
            "(id int PRIMARY KEY, name varchar(20) NULL, amount decimal(8,3) NULL, ref int NULL, tag "
            "varchar(10) NULL);";
        struct row_t {
            const char *name, *amount, *ref, *tag;
        };
        std::vector<row_t> rows;
        int64_t count = 2 + pick(4);
        for (int64_t i = 0; i < count; i++) {
            // Mostly values that fit, so that rounds apply as often as they are refused.
            auto from = [&](const char* const* pool, int64_t fits, int64_t all) {
                return pool[pick(4) ? pick(fits) : pick(all)];
            };
            row_t row{from(NAMES, 2, 4), from(AMOUNTS, 2, 5), from(REFS, 2, 4), from(TAGS, 2, 4)};
            if (i == 0) row.name = "ann";
            rows.push_back(row);
            sql += base::message(" INSERT INTO kid VALUES (%, %, %, %, %);", i + 1, literal(row.name),
                                 literal(row.amount), literal(row.ref), literal(row.tag));
        }
        discard_schema_changes(tab());
        ASSERT_TRUE(oracle(sql).ok) << sql;
        int64_t read_from = table_reads_counter;
        refresh_database(c, database);
        ASSERT_TRUE(frames_until([&] { return settled(c) && table_reads_counter > read_from; }));
        const std::string schema_before = by_name(zevod::schema_text(state().saved_schema));
        const std::string rows_before = rows_now();

        // The round's edit, and whether the rows break it.
        bool short_name = false, name_not_null = false, name_unique = false, fk = false, tag_int = false,
             tag_not_null = false;
        int64_t amount = 0;  // 0 as it is, 1 decimal(5,1), 2 decimal(10,3)
        while (!short_name && !name_not_null && !name_unique && !fk && !tag_int && !tag_not_null && amount == 0) {
            short_name = pick(4) == 0;
            name_not_null = pick(5) == 0;
            name_unique = pick(5) == 0;
            amount = pick(5) == 0 ? 1 + pick(2) : 0;
            fk = pick(4) == 0;
            tag_int = pick(4) == 0;
            tag_not_null = pick(6) == 0;
        }
        bool breaks = false;
        std::vector<std::string> seen;
        for (const row_t& r : rows) {
            std::string name = r.name ? r.name : "";
            if (short_name && r.name && name.size() > 8) breaks = true;
            if (name_not_null && !r.name) breaks = true;
            if (name_unique && r.name && has(seen, name)) breaks = true;
            if (r.name) seen.push_back(name);
            std::string a = r.amount ? r.amount : "";
            if (amount == 1 && (a == "-2.25" || a == "12345.5")) breaks = true;
            if (fk && r.ref && std::string(r.ref) == "99") breaks = true;
            if (tag_int && r.tag && std::string(r.tag) == "x") breaks = true;
            if (tag_not_null && !r.tag) breaks = true;
        }
        edit([&](std::string& t) {
            replace_line(t, "  name vc(20) null\n",
                         base::message("  name vc(%1)%2%3\n", short_name ? 8 : 20, name_not_null ? "" : " null",
                                       name_unique ? " unique" : ""));
            if (amount)
                replace_line(t, "  amount decimal(8,3) null\n",
                             amount == 1 ? "  amount decimal(5,1) null\n" : "  amount decimal(10,3) null\n");
            if (fk) replace_line(t, "  ref int null\n", "  ref null -> par\n");
            replace_line(t, "  tag vc(10) null\n",
                         base::message("  tag %1%2\n", tag_int ? "int" : "vc(10)", tag_not_null ? "" : " null"));
        });
        ASSERT_TRUE(frames_until([&] { return !state().changes_need_refresh; }));
        const std::string edited = state().serialized_schema;
        const std::string plan = state().pending_sql;
        review_and_apply(c);
        if (breaks) {
            refused++;
            EXPECT_EQ(state().run_error.rfind("Rows of kid don't fit the change: ", 0), 0u) << state().run_error << "\n"
                                                                                            << plan;
            EXPECT_TRUE(state().applied.empty());
            EXPECT_EQ(rows_now(), rows_before) << plan;
            EXPECT_EQ(by_name(independent_read()), schema_before) << plan;
            continue;
        }
        applied++;
        EXPECT_EQ(state().run_error, "") << plan;
        EXPECT_FALSE(state().changed) << state().pending_sql;
        std::string read = zevod::schema_text(state().saved_schema);
        std::string wanted = edited;
        if (c.engine == engine_t::MARIADB)
            for (std::string* text : {&read, &wanted}) replace_all(*text, " index ->", " ->");
        EXPECT_EQ(by_name(read), by_name(wanted)) << plan;
        EXPECT_EQ(rows_now(), rows_before) << "every value intact\n" << plan;
    }
    EXPECT_GT(refused, 2);
    EXPECT_GT(applied, 2);
}

TEST_P(SchemaApplyServers, a_new_database_is_created_first) {
    connection_session_t& c = connect();
    tab_t t;
    t.id = "s-1";
    t.document.kind = tab_kind_t::SCHEMA;
    t.source = c.id;
    t.new_database = true;
    t.new_database_name = " " + database + "_new ";
    t.seeded = true;
    open_tabs.push_back(std::move(t));
    active_tab = 0;
    restore_schema(tab(), "");
    state().view = schema_view_t::CREATE;
    frame();
    EXPECT_EQ(schema_apply_blocked(tab(), &c, state()), "Add tables to create the database");
    edit([](std::string& text) {
        text = "shelves\n  id\n  label vc(40)\n\nbooks\n  id\n  title vc(80)\n  shelf_id -> shelves\n";
    });
    ASSERT_TRUE(frames_until([&] { return !state().changes_need_refresh; }));
    request_schema_apply(*ui, tab());
    ASSERT_TRUE(schema_review_open(*ui)) << schema_apply_blocked(tab(), &c, state());
    std::string review(editor_text(schema_review_editor_id(tab())));
    std::string create = zevod::create_database_sql(c.engine, database + "_new");
    EXPECT_EQ(review.substr(0, create.size() + 2), create + "\n\n") << review;
    if (!postgres()) {
        EXPECT_NE(create.find("CHARACTER SET utf8mb4;"), std::string::npos) << create;
    }
    close_schema_review(*ui);
    take_notifications();
    apply_schema_changes(tab(), state());
    bool done = frames_until([&] { return !tab().new_database && settled(c); });
    connection_database_t* made = find_catalog_database(c, database + "_new");
    ASSERT_TRUE(done) << state().run_error << " new " << tab().new_database << " db " << tab().database << " waiting "
                      << state().waiting_for_tables_version << " catalog " << (made != nullptr) << " read "
                      << (made && made->tables_read) << " reading " << (made && made->reading) << " version "
                      << (made ? made->tables_version : -9) << " baseline " << state().baseline_tables_version;
    std::vector<std::string> toasts = shown_toasts();
    EXPECT_TRUE(has(toasts, "Schema changes applied"));
    EXPECT_TRUE(has(toasts, "Created " + database + "_new"));
    EXPECT_EQ(tab().database, database + "_new");
    EXPECT_FALSE(state().changed);
    EXPECT_EQ(state().schema.tables.size(), 2u);
    test::server_login_t l = login();
    l.database = database + "_new";
    test::oracle_result_t books =
        postgres() ? test::psql(l, "SELECT count(*) FROM books") : test::mariadb(l, "SELECT count(*) FROM books");
    EXPECT_TRUE(books.ok) << books.error;
}

TEST_P(SchemaApplyServers, the_create_view_reads_the_servers_texts_once_per_table_list) {
    connection_session_t& c = connect();
    open_tab(c, database);
    ASSERT_TRUE(frames_until([&] { return settled(c); }));
    state().view = schema_view_t::CREATE;
    std::string id = schema_create_editor_id(tab());
    ASSERT_TRUE(frames_until([&] { return editor_text(id).find("CREATE TABLE") != std::string_view::npos; }));
    activity_record_t* record = nullptr;
    for (auto& r : activity_records)
        if (r->action.rfind("Read definitions", 0) == 0) record = r.get();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->action, "Read definitions · 16 tables");
    EXPECT_EQ(record->status, activity_status_t::COMPLETED);
    int64_t asked = state().create_tables_version;
    for (int i = 0; i < 10; i++) frame();
    EXPECT_EQ(state().create_tables_version, asked) << "asked once per list";

    // An older list's answer is ignored.
    std::vector<zevod::table_definition_t> stale = {{"x", "CREATE TABLE x ();\n\n", ""}};
    take_schema_create_definitions(tab(), asked - 1, stale, "", false);
    EXPECT_EQ(editor_text(id).find("CREATE TABLE x"), std::string_view::npos);

    // A table the other client drops after the list was read.
    ASSERT_TRUE(oracle("DROP TABLE reviews").ok);
    connection_database_t* d = catalog(c);
    d->tables_version++;  // the same list once more, as a re-read that has not seen the drop
    ASSERT_TRUE(frames_until([&] {
        for (auto& r : activity_records)
            if (r->id == state().create_activity_id) return r->status > activity_status_t::RUNNING;
        return false;
    }));
    EXPECT_NE(editor_text(id).find("-- reviews: could not load the definition: "), std::string_view::npos)
        << editor_text(id);
    for (auto& r : activity_records)
        if (r->id == state().create_activity_id) {
            EXPECT_EQ(r->status, activity_status_t::FAILED);
            EXPECT_EQ(r->error, "1 of 16 definitions could not be read");
        }

    // Disconnected: the placeholder once; connected again: read again.
    disconnect_from_server(c);
    frame();
    EXPECT_EQ(editor_text(id), SCHEMA_CREATE_DISCONNECTED);
    int64_t v = editor_version(id);
    frame();
    EXPECT_EQ(editor_version(id), v);
    connect_to_server(c);
    ASSERT_TRUE(frames_until([&] { return editor_text(id).find("CREATE TABLE") != std::string_view::npos; }));

    // The tab freed while its texts are read.
    d = catalog(c);
    d->tables_version++;
    frame();
    int64_t reading = state().create_activity_id;
    forget_schema_tab("s-1");
    for (auto& r : activity_records)
        if (r->id == reading) {
            EXPECT_EQ(r->status, activity_status_t::INTERRUPTED);
            EXPECT_EQ(r->error, "The tab closed while its definitions were read.");
        }
}

INSTANTIATE_TEST_SUITE_P(Engines, SchemaApply, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Engines, SchemaApplyServers, ::testing::ValuesIn(SERVERS),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace apply_server_test
