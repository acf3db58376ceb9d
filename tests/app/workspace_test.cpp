// The workspace file: the open tabs of every kind survive a save and a load with their texts
// (any bytes), order, ids and active tab; damaged, unreadable and oversized inputs are set aside
// or left as they are with a clear message; old text files are cleaned up only when listed.
#include "app/workspace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <semaphore>
#include <thread>

#include "app/problems.h"
#include "app/sources.h"
#include "app/workspace_writer.h"
#include "tabs_fixture.h"

using namespace vornel;
using namespace vornel_test;

namespace workspace_test {

class workspace_test : public tabs_data_test {
  protected:
    // As a new run: nothing in memory, the files as they are.
    static workspace_load_t restart() {
        reset();
        return load_open_tabs();
    }
};

constexpr char ANY_BYTES_RAW[] = "a\0b\r\n[tab]\nid: 3\n\xff\xfe end";
const std::string ANY_BYTES(ANY_BYTES_RAW, sizeof ANY_BYTES_RAW - 1);

TEST_F(workspace_test, round_trip_of_every_kind) {
    new_query_tab("c-1", "shop", "select 1");
    type(open_tabs[0], ANY_BYTES);
    new_query_tab("", "", "");
    tab_t definition;
    definition.id = new_id("d");
    definition.name = "orders · Definition";
    definition.document.kind = tab_kind_t::DEFINITION;
    definition.document.origin_source = "c-1";
    definition.document.origin_database = "shop";
    definition.document.origin_table = "orders";
    definition.document.origin_engine = zevod::engine_t::POSTGRES;
    open_tabs.push_back(std::move(definition));
    type(open_tabs[2], "CREATE TABLE orders (id int)");
    new_database_tab("");
    tab_hooks.restore_schema(open_tabs[3], "table t\n");
    active_tab = 1;
    int64_t counter = id_counter;

    store_status_t saved = save_open_tabs();
    ASSERT_TRUE(saved.ok) << saved.error;
    EXPECT_EQ(contents(at("tabs/q-1.sql")), ANY_BYTES);

    workspace_load_t loaded = restart();
    EXPECT_EQ(loaded.message, "");
    EXPECT_FALSE(loaded.left_as_is);
    ASSERT_EQ(open_tabs.size(), 4u);
    EXPECT_EQ(active_tab, 1);
    EXPECT_GE(id_counter, counter);
    const tab_t& q = open_tabs[0];
    EXPECT_EQ(q.id, "q-1");
    EXPECT_EQ(q.name, "Untitled-1");
    EXPECT_EQ(q.source, "c-1");
    EXPECT_EQ(q.database, "shop");
    EXPECT_EQ(tab_text(q), ANY_BYTES);
    EXPECT_EQ(q.document.baseline, "select 1");
    EXPECT_TRUE(tab_has_changes(open_tabs[0]));
    EXPECT_EQ(tab_text(open_tabs[1]), "");
    EXPECT_FALSE(tab_has_changes(open_tabs[1]));
    const tab_t& d = open_tabs[2];
    EXPECT_EQ(d.document.kind, tab_kind_t::DEFINITION);
    EXPECT_EQ(d.document.origin_engine, zevod::engine_t::POSTGRES);
    EXPECT_EQ(d.document.origin_table, "orders");
    EXPECT_EQ(tab_text(d), "CREATE TABLE orders (id int)");
    const tab_t& s = open_tabs[3];
    EXPECT_EQ(s.document.kind, tab_kind_t::SCHEMA);
    EXPECT_TRUE(s.new_database && s.seeded);
    EXPECT_EQ(s.new_database_name, "new_database");
    EXPECT_EQ(tab_hooks.schema_snapshot(open_tabs[3]), "table t\n");

    // A second save of unchanged texts rewrites no text file.
    struct stat before, after;
    ASSERT_EQ(stat(at("tabs/q-1.sql").c_str(), &before), 0);
    ASSERT_TRUE(save_open_tabs().ok);
    ASSERT_EQ(stat(at("tabs/q-1.sql").c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
}

// Before the vault is unlocked no connection is loaded: a restored tab names its connection by
// the name saved with it, not by its internal id.
TEST_F(workspace_test, a_restored_tab_names_its_connection_while_the_vault_is_locked) {
    add_connection("App server", zevod::engine_t::MARIADB, "h", 1, "u", "", false, false, false, "c-5");
    new_query_tab("c-5", "appdb", "");
    new_query_tab("c-gone", "", "");
    EXPECT_EQ(tab_source_name(open_tabs[0]), "App server");
    ASSERT_TRUE(save_open_tabs().ok);
    connection_sessions.clear();
    ASSERT_EQ(restart().message, "");
    ASSERT_EQ(open_tabs.size(), 2u);
    EXPECT_EQ(open_tabs[0].source, "c-5");
    EXPECT_EQ(tab_source_name(open_tabs[0]), "App server");
    EXPECT_EQ(tab_source_name(open_tabs[1]), "c-gone") << "no name was known: the id";
    // Once the connections are loaded, the connection's own (perhaps renamed) name wins.
    add_connection("Renamed", zevod::engine_t::MARIADB, "h", 1, "u", "", false, false, false, "c-5");
    EXPECT_EQ(tab_source_name(open_tabs[0]), "Renamed");
    connection_sessions.clear();
}

TEST_F(workspace_test, query_file_tab_keeps_its_text_and_trusts_the_file_only_when_unchanged) {
    put(at("a.sql"), "from file");
    new_query_tab("", "", "from file");
    tab_t& t = open_tabs[0];
    t.document.path = at("a.sql");
    t.document.stamp = file_stamp(at("a.sql"));
    ASSERT_TRUE(save_open_tabs().ok);
    EXPECT_EQ(contents(at("session.cfg")).find("text-file"), std::string::npos) << "unchanged: the file is the text";
    restart();
    ASSERT_EQ(open_tabs.size(), 1u);
    EXPECT_EQ(tab_text(open_tabs[0]), "from file");
    EXPECT_TRUE(baseline_on_disk(open_tabs[0].document));

    type(open_tabs[0], "typed");
    ASSERT_TRUE(save_open_tabs().ok);
    put(at("a.sql"), "changed elsewhere, longer");
    restart();
    EXPECT_EQ(tab_text(open_tabs[0]), "typed");
    EXPECT_EQ(open_tabs[0].document.baseline, "changed elsewhere, longer");
    EXPECT_FALSE(open_tabs[0].document.stamp.exists) << "a changed file is not trusted as the text's origin";

    unlink(at("a.sql").c_str());
    ASSERT_TRUE(save_open_tabs().ok);
    workspace_load_t loaded = restart();
    EXPECT_EQ(tab_text(open_tabs[0]), "typed");
}

TEST_F(workspace_test, missing_document_file_of_an_unchanged_tab) {
    put(at("gone.sql"), "x");
    new_query_tab("", "", "x");
    open_tabs[0].document.path = at("gone.sql");
    open_tabs[0].document.stamp = file_stamp(at("gone.sql"));
    ASSERT_TRUE(save_open_tabs().ok);
    unlink(at("gone.sql").c_str());
    workspace_load_t loaded = restart();
    EXPECT_EQ(loaded.message, at("gone.sql") + " is gone");
    ASSERT_EQ(open_tabs.size(), 1u);
    EXPECT_TRUE(open_tabs[0].document.file_missing);
}

TEST_F(workspace_test, old_text_files_are_removed_only_when_a_save_listed_them) {
    new_query_tab("", "", "one");
    new_query_tab("", "", "two");
    ASSERT_TRUE(save_open_tabs().ok);
    put(at("tabs/notes.txt"), "mine");
    close_tab(0);
    ASSERT_TRUE(save_open_tabs().ok);
    EXPECT_FALSE(std::filesystem::exists(at("tabs/q-1.sql")));
    EXPECT_TRUE(std::filesystem::exists(at("tabs/q-2.sql")));
    EXPECT_TRUE(std::filesystem::exists(at("tabs/notes.txt")));
}

TEST_F(workspace_test, ids_of_files_in_the_tabs_folder_are_claimed) {
    std::filesystem::create_directories(at("tabs"));
    put(at("tabs/q-40.sql"), "");
    EXPECT_EQ(restart().message, "");
    EXPECT_EQ(new_id("q"), "q-41");
}

struct damaged_case_t {
    const char* name;
    std::string file;
    std::vector<std::string> ids;  // the tabs that open
    std::string message;           // "<dir>" stands for the data folder
    bool set_aside = false;
};

TEST_F(workspace_test, damaged_and_odd_inputs) {
    const damaged_case_t cases[] = {
        {"blob past the end",
         "[tab]\nid: 3\nq-1\nname: 99\nabc\n",
         {},
         "<dir>/session.cfg is damaged: no tab was read from it; it was moved to session.cfg.old",
         true},
        {"blob count not a number",
         "[tab]\nname: x\nabc\n",
         {},
         "<dir>/session.cfg is damaged: no tab was read from it; it was moved to session.cfg.old",
         true},
        {"duplicate id keeps a placeholder", "[tab]\nid: 3\nq-7\n[tab]\nid: 3\nq-7\n", {"q-7", "t-8"}, ""},
        {"id with a slash", "[tab]\nid: 5\n../q1\n", {"t-1"}, ""},
        {"definition without engine",
         "[tab]\nkind: definition\nname: 1\nD\n[tab]\nname: 1\nQ\n",
         {"t-2"},
         "The tab D was not opened: it names no engine"},
        {"definition with an unknown engine",
         "[tab]\nkind: definition\nname: 1\nD\norigin-engine: oracle\n",
         {},
         "The tab D was not opened: its table is on an engine Vornel doesn't know (oracle)"},
        {"schema SQL with an unknown engine",
         "[tab]\nkind: schema\nname: 1\nS\nschema-sql: 1\nx\nschema-sql-engine: db2\n[tab]\nkind: "
         "schema\nschema-sql-engine: db2\n",
         {"t-2"},
         "The tab S was not opened: its SQL is for an engine Vornel doesn't know (db2)"},
        {"listed text file is gone",
         "[tab]\nid: 3\nq-1\ntext-file: 7\nq-1.sql\n",
         {"q-1"},
         "<dir>/tabs/q-1.sql is gone"},
        {"section line with a blank", "[tab] \nid: 3\nq-1\n", {}, ""},
        {"keys before the first tab are skipped", "id: 3\nq-5\nnext-id: 12\nactive: 40\n[tab]\n", {"t-13"}, ""},
    };
    for (const damaged_case_t& c : cases) {
        reset();
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        put(at("session.cfg"), c.file);
        workspace_load_t loaded = load_open_tabs();
        std::vector<std::string> ids;
        for (const tab_t& t : open_tabs) ids.push_back(t.id);
        EXPECT_EQ(ids, c.ids) << c.name;
        std::string message = c.message;
        if (message.rfind("<dir>", 0) == 0) message = dir + message.substr(5);
        EXPECT_EQ(loaded.message, message) << c.name;
        EXPECT_FALSE(loaded.left_as_is) << c.name;
        EXPECT_EQ(std::filesystem::exists(at("session.cfg.old")), c.set_aside) << c.name;
        if (c.set_aside) {
            EXPECT_EQ(contents(at("session.cfg.old")), c.file) << c.name;
        }
        if (!open_tabs.empty()) {
            EXPECT_EQ(active_tab, (int64_t)open_tabs.size() - 1) << c.name;
        }
    }
}

// A folder in a file's place exists but cannot be read, for any account.
TEST_F(workspace_test, unreadable_session_is_left_as_it_is_and_never_replaced) {
    std::filesystem::create_directories(at("session.cfg"));
    put(at("session.cfg/inside"), "keep");
    workspace_load_t loaded = load_open_tabs();
    EXPECT_TRUE(loaded.left_as_is);
    EXPECT_TRUE(session_unreadable);
    EXPECT_EQ(loaded.message, "could not read " + at("session.cfg"));
    EXPECT_TRUE(open_tabs.empty());
    EXPECT_TRUE(save_open_tabs().ok) << "nothing open: nothing lost";
    new_query_tab("", "", "x");
    store_status_t saved = save_open_tabs();
    EXPECT_FALSE(saved.ok);
    EXPECT_EQ(saved.error, dir +
                               "/session.cfg could not be read when Vornel started and is left as it is, so the "
                               "open tabs are not kept. Save their texts to files.");
    EXPECT_EQ(contents(at("session.cfg/inside")), "keep");
}

TEST_F(workspace_test, unreadable_text_file_abandons_the_load) {
    new_query_tab("", "", "a");
    new_query_tab("", "", "b");
    ASSERT_TRUE(save_open_tabs().ok);
    std::string session = contents(at("session.cfg"));
    std::filesystem::remove(at("tabs/q-2.sql"));
    std::filesystem::create_directories(at("tabs/q-2.sql"));
    workspace_load_t loaded = restart();
    EXPECT_TRUE(loaded.left_as_is);
    EXPECT_EQ(loaded.message, "could not read " + at("tabs/q-2.sql"));
    EXPECT_TRUE(open_tabs.empty());
    EXPECT_TRUE(text_files_written.empty());
    EXPECT_TRUE(save_open_tabs().ok) << "no tab open, and the files stay";
    EXPECT_EQ(contents(at("session.cfg")), session);
    EXPECT_EQ(contents(at("tabs/q-1.sql")), "a");
}

TEST_F(workspace_test, undo_history_and_hooks_round_trip) {
    editor_history_t kept;
    tab_hooks.editor_history = [&](std::string_view) { return kept; };
    tab_hooks.set_editor_history = [&](std::string_view, const editor_history_t& h) { kept = h; };
    std::vector<std::string> rows = {"c-1", std::string("c-2\nx", 5)};
    workspace_hooks.expanded_source_rows = [&] { return rows; };
    for (int i = 0; i < 205; i++) kept.steps.push_back({{i, "r\n", std::to_string(i)}, 1, 2, 3, 4});
    kept.undo_index = 204;
    new_query_tab("", "", "t");
    ASSERT_TRUE(save_open_tabs().ok);

    reset();
    editor_history_t restored;
    std::vector<std::string> expanded;
    tab_hooks.set_editor_history = [&](std::string_view, const editor_history_t& h) { restored = h; };
    workspace_hooks.expand_source_row = [&](std::string_view row) { expanded.emplace_back(row); };
    load_open_tabs();
    EXPECT_EQ(expanded, rows);
    ASSERT_EQ(restored.steps.size(), 200u);
    EXPECT_EQ(restored.undo_index, 199);
    EXPECT_EQ(restored.steps[0].change.inserted, "5");
    EXPECT_EQ(restored.steps[0].change.removed, "r\n");
    EXPECT_EQ(restored.steps[0].anchor_after, 4);
}

TEST_F(workspace_test, no_data_folder_keeps_nothing) {
    env.no_data_folder();
    new_query_tab("", "", "x");
    EXPECT_TRUE(save_open_tabs().ok);
    EXPECT_FALSE(std::filesystem::exists(at("session.cfg")));
    EXPECT_EQ(load_open_tabs().message, "");
}

// ---- Saves on the writer thread ---------------------------------------------------------------

ino_t inode(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Bytes of every value, `n` of them, different for each seed.
std::string script(size_t n, char seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; i++) s[i] = (char)(i * 131 + (size_t)seed + i / 977);
    return s;
}

class workspace_writer_test : public workspace_test {
  protected:
    // Undo histories by editor id, kept through the tab seams.
    std::map<std::string, editor_history_t, std::less<>> histories;
    void keep_histories() {
        tab_hooks.editor_history = [this](std::string_view id) {
            auto it = histories.find(id);
            return it == histories.end() ? editor_history_t{} : it->second;
        };
        tab_hooks.set_editor_history = [this](std::string_view id, const editor_history_t& h) {
            histories[std::string(id)] = h;
        };
    }
    workspace_load_t restart_keeping_histories() {
        reset();
        histories.clear();
        keep_histories();
        return load_open_tabs();
    }
    // The writer waits before its first job until `gate` opens; `entered` says it waits.
    static void hold_first_job(std::binary_semaphore& entered, std::binary_semaphore& gate, std::atomic<int>& jobs) {
        workspace_before_job = [&] {
            if (jobs++ == 0) {
                entered.release();
                gate.acquire();
            }
        };
    }
    void TearDown() override {
        wait_workspace_writer();
        workspace_before_job = nullptr;
        workspace_cut_before_rename = nullptr;
        workspace_test::TearDown();
    }
};

// A large script with a large baseline and undo history: each goes to a tab file of its own,
// loads back equal, and is written again only when it changes, also after a restart.
TEST_F(workspace_writer_test, a_large_script_loads_back_equal_and_is_not_rewritten_unchanged) {
    const std::string text = script(3 << 20, 1), baseline = script(2 << 20, 2);
    keep_histories();
    editor_history_t& kept = histories["edit#q-1"];
    kept.steps.push_back({{0, "", script(TAB_FILE_BYTES, 3)}, 0, 0, 5, 5});
    kept.steps.push_back({{5, "r", "s"}, 5, 5, 6, 6});
    kept.undo_index = 2;
    new_query_tab("", "", baseline);
    type(open_tabs[0], text);
    new_query_tab("", "", "small");

    ASSERT_TRUE(save_open_tabs().ok);
    EXPECT_LT(std::filesystem::file_size(at("session.cfg")), 4096u) << "no large blob in session.cfg";
    EXPECT_EQ(contents(at("tabs/q-1.sql")), text);
    EXPECT_EQ(contents(at("tabs/q-1.base")), baseline);
    const std::vector<std::string> big = {"tabs/q-1.sql", "tabs/q-1.base", "tabs/q-1.undo"};
    std::vector<ino_t> inodes;
    for (const std::string& f : big) inodes.push_back(inode(at(f)));

    uint64_t written = workspace_files_written();
    ASSERT_TRUE(save_open_tabs().ok);
    EXPECT_EQ(workspace_files_written(), written + 1) << "session.cfg only";

    ASSERT_EQ(restart_keeping_histories().message, "");
    ASSERT_EQ(open_tabs.size(), 2u);
    EXPECT_TRUE(tab_text(open_tabs[0]) == text);
    EXPECT_TRUE(open_tabs[0].document.baseline == baseline);
    EXPECT_TRUE(tab_has_changes(open_tabs[0]));
    ASSERT_EQ(histories["edit#q-1"].steps.size(), 2u);
    EXPECT_EQ(histories["edit#q-1"].undo_index, 2);
    EXPECT_TRUE(histories["edit#q-1"].steps[0].change.inserted == script(TAB_FILE_BYTES, 3));
    EXPECT_EQ(histories["edit#q-1"].steps[1].change.removed, "r");
    EXPECT_EQ(histories["edit#q-1"].steps[1].anchor_after, 6);
    EXPECT_EQ(tab_text(open_tabs[1]), "small");
    EXPECT_TRUE(histories["edit#q-2"].steps.empty());

    written = workspace_files_written();
    ASSERT_TRUE(save_open_tabs().ok);
    EXPECT_EQ(workspace_files_written(), written + 1) << "what was read is not written again";
    for (size_t i = 0; i < big.size(); i++) EXPECT_EQ(inode(at(big[i])), inodes[i]) << big[i];

    // A typed letter rewrites the text alone; a history that shrinks goes back into session.cfg
    // and its file is removed.
    type(open_tabs[0], text + "x");
    histories["edit#q-1"].steps.erase(histories["edit#q-1"].steps.begin());
    histories["edit#q-1"].undo_index = 1;
    ASSERT_TRUE(save_open_tabs().ok);
    EXPECT_NE(inode(at("tabs/q-1.sql")), inodes[0]);
    EXPECT_EQ(inode(at("tabs/q-1.base")), inodes[1]);
    EXPECT_FALSE(std::filesystem::exists(at("tabs/q-1.undo")));
    ASSERT_EQ(restart_keeping_histories().message, "");
    EXPECT_TRUE(tab_text(open_tabs[0]) == text + "x");
    ASSERT_EQ(histories["edit#q-1"].steps.size(), 1u);
    EXPECT_EQ(histories["edit#q-1"].steps[0].change.inserted, "s");
}

// session.cfg as earlier runs wrote it, with a large baseline and undo history inline.
TEST_F(workspace_writer_test, an_older_session_with_inline_blobs_still_loads) {
    const std::string baseline = script(TAB_FILE_BYTES + 10, 4), inserted = script(TAB_FILE_BYTES, 5);
    std::filesystem::create_directories(at("tabs"));
    put(at("tabs/q-3.sql"), "typed");
    std::string file = "active: 0\nnext-id: 3\n[tab]\n";
    append_saved_text(file, "id", "q-3");
    append_saved_field(file, "kind", "query");
    append_saved_text(file, "name", "Untitled-3");
    append_saved_text(file, "baseline", baseline);
    append_saved_text(file, "text-file", "q-3.sql");
    append_saved_field(file, "undo-index", "1");
    append_saved_field(file, "undo", "0 0 0 5 5");
    append_saved_text(file, "undo-removed", "");
    append_saved_text(file, "undo-inserted", inserted);
    put(at("session.cfg"), file);

    for (int run = 0; run < 2; run++) {  // as read, then as this run saves it
        ASSERT_EQ(restart_keeping_histories().message, "") << run;
        const editor_history_t& kept = histories["edit#q-3"];
        ASSERT_EQ(open_tabs.size(), 1u) << run;
        EXPECT_EQ(open_tabs[0].id, "q-3");
        EXPECT_EQ(tab_text(open_tabs[0]), "typed");
        EXPECT_TRUE(open_tabs[0].document.baseline == baseline) << run;
        ASSERT_EQ(kept.steps.size(), 1u) << run;
        EXPECT_EQ(kept.undo_index, 1);
        EXPECT_TRUE(kept.steps[0].change.inserted == inserted) << run;
        ASSERT_TRUE(save_open_tabs().ok);
    }
    EXPECT_TRUE(std::filesystem::exists(at("tabs/q-3.base")));
    EXPECT_TRUE(std::filesystem::exists(at("tabs/q-3.undo")));
}

// The request returns while the writer is held; saves handed meanwhile wait, and the newest
// takes the place of the one before it, with the writes that one had and it does not redo.
TEST_F(workspace_writer_test, a_save_leaves_the_ui_thread_and_the_newest_waiting_save_wins) {
    std::binary_semaphore entered{0}, gate{0};
    std::atomic<int> jobs{0};
    hold_first_job(entered, gate, jobs);
    new_query_tab("", "", "");
    type(open_tabs[0], "one");
    store_status_t outcome;
    ASSERT_TRUE(request_open_tabs_save(outcome));
    entered.acquire();  // the writer holds the first save
    EXPECT_FALSE(std::filesystem::exists(at("session.cfg")));
    EXPECT_TRUE(workspace_writer_busy());

    new_query_tab("", "", "");
    type(open_tabs[1], "b");
    type(open_tabs[0], "two");
    ASSERT_TRUE(request_open_tabs_save(outcome));
    type(open_tabs[0], "three");
    ASSERT_TRUE(request_open_tabs_save(outcome));
    EXPECT_FALSE(open_tabs_save_finished(outcome));

    gate.release();
    wait_workspace_writer();
    EXPECT_EQ(jobs.load(), 2) << "the second save gave way to the third";
    ASSERT_TRUE(open_tabs_save_finished(outcome));
    EXPECT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(contents(at("tabs/q-1.sql")), "three");
    EXPECT_EQ(contents(at("tabs/q-2.sql")), "b") << "taken over from the save that gave way";
    ASSERT_EQ(restart().message, "");
    ASSERT_EQ(open_tabs.size(), 2u);
    EXPECT_EQ(tab_text(open_tabs[0]), "three");
}

// With the editor's own store the save hands the writer snapshots of the text and history: edits
// made while the writer holds the save, and while it writes one, never reach its files, and
// each file holds what the editor held when its save was asked for.
TEST_F(workspace_writer_test, a_save_writes_its_moment_while_the_editor_goes_on) {
    use_editor_hooks();
    std::binary_semaphore entered{0}, gate{0};
    std::atomic<int> jobs{0};
    hold_first_job(entered, gate, jobs);
    new_query_tab("", "", "");
    const std::string id = tab_editor_id(open_tabs[0]);
    forget_editor(id);
    replace_editor_text(id, script(5 << 19, 6));  // one undo step of 2.5 MB: an undo file
    // What the files must hold: the text, and the history as session.cfg would hold it inline.
    auto moment = [&] {
        std::string history;
        editor_history_view_t view = editor_history(id);
        append_undo_index(history, view.index);
        for (const undo_step_t& step : view.steps) append_undo_step(history, step);
        return std::pair<std::string, std::string>(editor_text(id), history);
    };
    const auto first = moment();
    store_status_t outcome;
    ASSERT_TRUE(request_open_tabs_save(outcome));
    entered.acquire();  // the writer holds the save
    select_editor_text(id, 7, 7);
    insert_editor_text(id, "typed at the start");
    select_editor_text(id, 1 << 20, (1 << 20) + 300000);  // across the end of a chunk
    insert_editor_text(id, "");
    undo_editor(id);
    undo_editor(id);
    gate.release();
    wait_workspace_writer();
    ASSERT_TRUE(open_tabs_save_finished(outcome));
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_TRUE(contents(at("tabs/q-1.sql")) == first.first);
    EXPECT_TRUE(contents(at("tabs/q-1.undo")) == first.second);

    // The writer writes one save while the editor is edited, then another with those edits.
    for (int round = 0; round < 2; round++) {
        insert_editor_text(id, "x");
        const auto now = moment();
        ASSERT_TRUE(request_open_tabs_save(outcome));
        for (int64_t i = 0; i < 60; i++) {  // fewer steps than a save keeps
            select_editor_text(id, i * 39973, i * 39973 + i % 3);
            insert_editor_text(id, i % 2 ? "ab" : "");
        }
        wait_workspace_writer();
        ASSERT_TRUE(open_tabs_save_finished(outcome));
        EXPECT_TRUE(contents(at("tabs/q-1.sql")) == now.first) << round;
        EXPECT_TRUE(contents(at("tabs/q-1.undo")) == now.second) << round;
    }
    forget_editor(id);
}

// A save whose snapshots would copy many MB first has the writer touch the memory they copy
// into; once the editor shares its text, a typed letter copies a letter.
TEST_F(workspace_writer_test, a_large_first_save_waits_for_warm_memory) {
    use_editor_hooks();
    new_query_tab("", "", "");
    const std::string id = tab_editor_id(open_tabs[0]);
    forget_editor(id);
    const int64_t warm_before = warm_chunk_bytes();  // those earlier saves left
    set_editor_text(id, script((size_t)(warm_before + WARM_NEEDED_BYTES), 7));
    EXPECT_FALSE(open_tabs_save_warm());
    for (int i = 0; i < 2000 && !open_tabs_save_warm(); i++) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(warm_chunk_bytes(), warm_before + WARM_NEEDED_BYTES);
    ASSERT_TRUE(save_open_tabs().ok);
    EXPECT_TRUE(contents(at("tabs/q-1.sql")) == editor_text(id));
    insert_editor_text(id, "x");
    EXPECT_EQ(stale_shared_bytes(id), 2);
    EXPECT_TRUE(open_tabs_save_warm());
    forget_editor(id);
}

// A write stopped after its temporary file and before its rename, as a crash would stop it.
TEST_F(workspace_writer_test, a_write_stopped_before_its_rename_leaves_the_previous_files) {
    new_query_tab("", "", "");
    type(open_tabs[0], "old");
    ASSERT_TRUE(save_open_tabs().ok);
    const std::string session = contents(at("session.cfg"));

    for (const char* target : {"q-1.sql", "session.cfg"}) {
        type(open_tabs[0], std::string("new ") + target);
        if (std::string_view(target) == "session.cfg") new_query_tab("", "", "second");
        workspace_cut_before_rename = [&](std::string_view path) { return path.ends_with(target); };
        EXPECT_FALSE(save_open_tabs().ok) << target;
        workspace_cut_before_rename = nullptr;
        EXPECT_EQ(contents(at("session.cfg")), session) << target;
        if (std::string_view(target) == "q-1.sql") {
            EXPECT_EQ(contents(at("tabs/q-1.sql")), "old");
        }
    }
    std::vector<std::string> temporaries;
    for (const auto& f : std::filesystem::recursive_directory_iterator(dir))
        if (f.path().extension() == ".tmp") temporaries.push_back(f.path());
    EXPECT_TRUE(temporaries.empty());

    // The cut writes are not taken as done: the next save writes them.
    ASSERT_TRUE(save_open_tabs().ok);
    ASSERT_EQ(restart().message, "");
    ASSERT_EQ(open_tabs.size(), 2u);
    EXPECT_EQ(tab_text(open_tabs[0]), "new session.cfg");
}

// The end of the run waits for the save still on its way.
TEST_F(workspace_writer_test, stopping_the_writer_finishes_the_saves_on_their_way) {
    std::binary_semaphore entered{0}, gate{0};
    bool first = true;
    workspace_before_job = [&] {
        if (!first) return;
        first = false;
        entered.release();
        gate.acquire();
    };
    new_query_tab("", "", "");
    type(open_tabs[0], "first");
    store_status_t outcome;
    ASSERT_TRUE(request_open_tabs_save(outcome));
    entered.acquire();
    type(open_tabs[0], "last");
    ASSERT_TRUE(request_open_tabs_save(outcome));
    std::thread quit([] { stop_workspace_writer(); });
    gate.release();
    quit.join();
    EXPECT_FALSE(workspace_writer_busy());
    EXPECT_EQ(contents(at("tabs/q-1.sql")), "last");
}

}  // namespace workspace_test
