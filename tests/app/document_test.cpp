// Documents: opening query files into tabs, reading a tab's file again, picking up files that
// came back, and telling whether the file on disk is still the baseline's.
#include "app/document.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "app/command_hooks.h"
#include "app/connection_store.h"
#include "app/problems.h"
#include "app/settings.h"
#include "app/sources.h"
#include "app/tabs.h"
#include "base/clock.h"
#include "query_frames.h"
#include "support/patience.h"
#include "tabs_fixture.h"

using namespace vornel;
using namespace vornel_test;

namespace document_test {

class document_test : public tabs_data_test {
  protected:
    void TearDown() override {
        query_frames::forget_all();
        command_hooks = {};
        connections_loaded = false;
        tabs_data_test::TearDown();
    }
};

TEST_F(document_test, opening_a_query_file) {
    put(at("report.sqlite"), "select 1 from orders;");  // 16 bytes without the SQLite magic
    ASSERT_TRUE(open_file_path(at("report.sqlite")));
    ASSERT_EQ(open_tabs.size(), 1u);
    tab_t& t = open_tabs[0];
    EXPECT_EQ(t.name, "report.sqlite");
    EXPECT_EQ(t.document.path, at("report.sqlite"));
    EXPECT_EQ(tab_text(t), "select 1 from orders;");
    EXPECT_TRUE(baseline_on_disk(t.document));
    EXPECT_FALSE(tab_has_changes(t));
    ASSERT_FALSE(settings.recent.empty());
    EXPECT_EQ(settings.recent[0], at("report.sqlite"));

    new_query_tab("", "", "");
    put(at("report.sqlite"), "changed on disk meanwhile");
    ASSERT_TRUE(open_file_path(at("report.sqlite")));
    EXPECT_EQ(open_tabs.size(), 2u);
    EXPECT_EQ(active_tab, 0) << "the tab that shows it is activated";
    EXPECT_EQ(tab_text(open_tabs[0]), "select 1 from orders;") << "nothing is read";
}

TEST_F(document_test, a_file_that_cannot_be_read_gives_a_keyed_toast) {
    take_notifications();
    EXPECT_FALSE(open_file_path(at("none.sql")));
    EXPECT_TRUE(open_tabs.empty());
    std::vector<notification_t> n = take_notifications();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].text, "Could not read " + at("none.sql"));
    EXPECT_TRUE(n[0].flagged);
    EXPECT_EQ(n[0].key, problem_id(problem_t::READ, at("none.sql")));
}

TEST_F(document_test, baseline_on_disk_only_for_the_same_file) {
    put(at("a.sql"), "abc");
    document_t d;
    EXPECT_FALSE(baseline_on_disk(d)) << "no path";
    d.path = at("a.sql");
    EXPECT_FALSE(baseline_on_disk(d)) << "the zero stamp";
    d.stamp = file_stamp(d.path);
    EXPECT_TRUE(baseline_on_disk(d));
    put(at("a.sql"), "abcd");
    EXPECT_FALSE(baseline_on_disk(d)) << "another size";
    d.stamp = file_stamp(d.path);
    unlink(d.path.c_str());
    EXPECT_FALSE(baseline_on_disk(d)) << "deleted";
}

TEST_F(document_test, reading_a_tab_file_again) {
    put(at("a.sql"), "v1");
    ASSERT_TRUE(open_file_path(at("a.sql")));
    tab_t& t = open_tabs[0];
    type(t, "mine");
    put(at("a.sql"), "v2");
    EXPECT_EQ(read_tab_file(t, true), "");
    EXPECT_EQ(tab_text(t), "mine") << "kept";
    EXPECT_EQ(t.document.baseline, "v2");
    EXPECT_FALSE(t.document.stamp.exists) << "kept text: the file is not its origin";
    EXPECT_EQ(read_tab_file(t, false), "");
    EXPECT_EQ(tab_text(t), "v2");
    EXPECT_TRUE(t.document.stamp.exists);
}

TEST_F(document_test, missing_files_that_come_back) {
    put(at("a.sql"), "a");
    put(at("b.sql"), "b");
    ASSERT_TRUE(open_file_path(at("a.sql")));
    ASSERT_TRUE(open_file_path(at("b.sql")));
    unlink(at("a.sql").c_str());
    unlink(at("b.sql").c_str());
    for (tab_t& t : open_tabs) EXPECT_EQ(read_tab_file(t, false), t.document.path + " is gone");
    EXPECT_TRUE(open_tabs[0].document.file_missing);
    type(open_tabs[1], "unsaved");
    take_notifications();
    read_missing_files();
    EXPECT_TRUE(take_notifications().empty()) << "still gone";

    put(at("a.sql"), "a2");
    put(at("b.sql"), "b2");
    read_missing_files();
    EXPECT_EQ(tab_text(open_tabs[0]), "a2");
    EXPECT_EQ(tab_text(open_tabs[1]), "unsaved") << "changes are kept; the file becomes the baseline";
    EXPECT_EQ(open_tabs[1].document.baseline, "b2");
    EXPECT_FALSE(open_tabs[1].document.file_missing);
    std::vector<std::string> shown;
    for (const notification_t& n : take_notifications())
        if (!n.close) shown.push_back(n.text);
    EXPECT_EQ(shown, (std::vector<std::string>{"Read a.sql again", "Read b.sql again"}));
}

TEST_F(document_test, database_files_open_as_connections) {
    std::string db = at("shop.db");
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(handle, "create table t (a int)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(handle);
    connections_loaded = true;
    settings.pane = false;
    std::vector<std::string> expanded;
    command_hooks.expand_source_row = [&](std::string_view row) { expanded.emplace_back(row); };

    ASSERT_TRUE(open_file_path(db));
    EXPECT_TRUE(open_tabs.empty()) << "no query tab";
    ASSERT_EQ(connection_sessions.size(), 1u);
    connection_session_t& c = *connection_sessions[0];
    EXPECT_EQ(c.name, "shop.db");
    EXPECT_EQ(c.engine, zevod::engine_t::SQLITE);
    EXPECT_EQ(c.target.path, db);
    EXPECT_TRUE(settings.pane);
    EXPECT_EQ(expanded, std::vector<std::string>{"src#" + c.id});
    ASSERT_FALSE(settings.recent.empty());
    EXPECT_EQ(settings.recent[0], db);
    file_stamp_t saved = file_stamp(at("connections.vault"));
    ASSERT_TRUE(saved.exists) << "the new connection is saved";
    int64_t until = base::monotonic_ms() + test::PATIENCE_MS;
    while (c.state != connection_state_t::CONNECTED && base::monotonic_ms() < until) {
        zevod::wait_for_replies(c.worker, 0.05);
        process_database_replies();
    }
    EXPECT_EQ(c.state, connection_state_t::CONNECTED);

    // Again: the same connection, nothing saved.
    struct timespec old[2] = {{1000, 0}, {1000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, at("connections.vault").c_str(), old, 0), 0);
    saved = file_stamp(at("connections.vault"));
    ASSERT_TRUE(open_file_path(db));
    EXPECT_EQ(connection_sessions.size(), 1u);
    EXPECT_TRUE(same_stamp(saved, file_stamp(at("connections.vault"))));
    EXPECT_EQ(expanded.size(), 2u);
}

}  // namespace
