// The row dialog over a real SQLite file: what it shows for a row (title over the visible rows,
// fields or text, the buttons and which are enabled, the note's priority), what its buttons do
// (Next and Previous, Save with or without changes, Cancel while an edit is out, Reload row after
// an edit of unknown outcome), an edit's error kept to its own result, and the drafts: kept while
// the user types, refilled when the row or the stored cells change.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "app/queries.h"
#include "app/query_frames.h"
#include "app/row_edits.h"
#include "app/sources.h"
#include "app/tabs.h"
#include "guard_fixture.h"
#include "panes/shared/grid.h"
#include "vuzar/edit/edit.h"
#include "zevod/result.h"

using namespace vornel;
namespace fs = std::filesystem;

namespace row_dialog_test {

using strings_t = std::vector<std::string>;

struct RowDialog : guard_test::guard_fixture_t {
    guard_test::sqlite_file_t file{"row_dialog_test"};
    std::string path = file.path;
    connection_session_t* connection = nullptr;

    void SetUp() override {
        file.run(
            "create table t(id text primary key, name text, note text);"
            "insert into t values ('1', 'a', null), ('2', 'b', 'x'), ('3', 'c', 'y');"
            "create table u(id int primary key, t_id text);"
            "insert into u values (1, '1');");
        use_guard_hooks();
        take_notifications();
    }
    void TearDown() override { end_guards(); }

    // A tab on the file showing the SELECT's result, once the table list is read.
    query_result_t& show(std::string_view select, bool ro = false, std::string_view database = "main") {
        connection_session_t& c =
            add_connection("Local file", zevod::engine_t::SQLITE, "", 0, "", "", false, ro, false, "c-1");
        c.target.path = path;
        connection = &c;
        connect_to_server(c);
        EXPECT_TRUE(query_frames::frames_until(
            [&c] { return c.state == connection_state_t::CONNECTED && !c.catalog.empty(); }));
        new_query_tab("c-1", database, "");
        type(select);
        run(run_mode_t::RUN);
        EXPECT_EQ(session().results.size(), 1u);
        query_result_t& result = session().results[0];
        query_frames::frames_until(
            [&] { return editable_result_table(session(), result).reason.find("…") == std::string::npos; });
        open_result_row(vornel::app_ui(), session(), 0);
        return result;
    }
    row_dialog_look_t look(query_result_t& result) { return row_dialog_look(session(), result); }
    void press(query_result_t& result, row_button_t button) {
        row_dialog_press(vornel::app_ui(), result, session(), button);
    }
    void save_and_wait(query_result_t& result) {
        press(result, row_button_t::PRIMARY);
        query_frames::frames_until([&] { return session().edit_request_id == 0 && session().edit_sql.empty(); });
    }
};

TEST_F(RowDialog, ShowsTheRowAndStepsThroughTheVisibleRows) {
    query_result_t& result = show("select * from t order by id;");
    ASSERT_TRUE(row_dialog_for(session()));
    row_dialog_look_t l = look(result);
    EXPECT_EQ(l.title, "Row 1 of 3");
    EXPECT_TRUE(l.editable) << l.note;
    EXPECT_EQ(l.buttons, (strings_t{"Save", "Close", "Next", "Previous"}));
    EXPECT_EQ(l.enabled, (std::vector<bool>{true, true, true, false})) << "no row before the first";
    EXPECT_EQ(l.note, "");

    refresh_row_drafts(session(), result);
    ASSERT_EQ(row_drafts().size(), 3u);
    EXPECT_EQ(row_drafts()[1].bytes, "a");
    EXPECT_EQ(row_drafts()[2].bytes, "") << "a NULL cell gives an empty draft";
    EXPECT_EQ(row_drafts()[1].caret, 0) << "a value opens at its start, not scrolled to its end";
    EXPECT_EQ(row_drafts()[1].select_from, 0);

    // A typed draft survives another refresh, and goes with the row.
    vuzar::edit_set_text(row_drafts()[1], "typed");
    refresh_row_drafts(session(), result);
    EXPECT_EQ(row_drafts()[1].bytes, "typed");
    // Each frame's build refreshes the drafts.
    auto step = [&](row_button_t b) {
        press(result, b);
        refresh_row_drafts(session(), result);
    };
    step(row_button_t::NEXT);
    EXPECT_EQ(row_drafts()[1].bytes, "b");
    step(row_button_t::NEXT);
    l = look(result);
    EXPECT_EQ(l.title, "Row 3 of 3");
    EXPECT_EQ(l.enabled, (std::vector<bool>{true, true, false, true})) << "no row after the last";
    step(row_button_t::PREVIOUS);
    step(row_button_t::PREVIOUS);
    EXPECT_EQ(row_drafts()[1].bytes, "a") << "back on the row, the stored value again";

    // The title counts visible rows: a filter leaves the first and the third.
    result.visible_rows = {0, 2};
    session().dialog_row = 1;
    l = look(result);
    EXPECT_EQ(l.title, "Row 2 of 2");
    refresh_row_drafts(session(), result);
    EXPECT_EQ(row_drafts()[1].bytes, "c");
    session().dialog_row = 7;
    EXPECT_EQ(look(result).title, "Row 2 of 2") << "clamped to the visible rows";
}

TEST_F(RowDialog, SavesWhatChangedAndSaysWhenNothingDid) {
    query_result_t& result = show("select * from t order by id;");
    refresh_row_drafts(session(), result);
    press(result, row_button_t::PRIMARY);
    EXPECT_EQ(session().edit_refusal, "Nothing changed.");
    EXPECT_EQ(look(result).note, "Nothing changed.");
    EXPECT_FALSE(look(result).note_is_error);

    const std::string awkward = "it's \\ \"q\" \xF0\x9F\x98\x80";
    vuzar::edit_set_text(row_drafts()[1], awkward);
    save_and_wait(result);
    EXPECT_EQ(session().edit_error, "");
    EXPECT_EQ(file.value("select hex(name) from t where id = '1'"), "69742773205C2022712220F09F9880")
        << "byte for byte";
    zevod::cell_value_t cell = zevod::read_result_cell(result.result, 0, 1);
    EXPECT_EQ(cell.text, awkward) << "the grid shows the saved value";
    EXPECT_EQ(zevod::read_result_cell(result.result, 0, 2).is_null, true) << "the empty NULL draft stays NULL";

    // While an edit is out the primary button cancels it; an edit of unknown outcome reloads.
    session().edit_sql = "UPDATE";
    EXPECT_EQ(look(result).buttons[0], "Cancel");
    session().edit_sql.clear();
    session().edit_unknown = true;
    session().edit_result = session().active_result;
    session().edit_row = 0;
    EXPECT_EQ(look(result).buttons[0], "Reload row");
    session().dialog_row = 1;
    EXPECT_EQ(look(result).buttons[0], "Save") << "another row than the edited one";
    session().edit_unknown = false;

    // The note: a refusal first, then the server's error (in the danger colour), then the reason.
    session().edit_error = "constraint failed";
    session().edit_refusal = "Nothing changed.";
    EXPECT_EQ(look(result).note, "Nothing changed.");
    session().edit_refusal.clear();
    EXPECT_EQ(look(result).note, "constraint failed");
    EXPECT_TRUE(look(result).note_is_error);
}

// A failed edit's error belongs to the result it was made in: another result of the same run, or
// a new run in the tab, shows its own note (its table's, or none), never that error.
TEST_F(RowDialog, AnEditErrorStaysWithItsOwnResult) {
    file.run(
        "create table v(id text primary key, status text check (status in ('open', 'shut')));"
        "insert into v values ('1', 'open');");
    const char* two = "select * from v;\nselect t.id, u.id from t join u on u.t_id = t.id;";
    struct case_t {
        const char* name;
        const char* next;  // run in the tab after the failed edit; null: the run's second result
    } cases[] = {
        {"the run's other result", nullptr},
        {"a new run of another table", "select * from t order by id;"},
        {"a new run of the same table", "select * from v;"},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        show("select 1;");
        type(two);
        run(run_mode_t::RUN_ALL);
        ASSERT_EQ(session().results.size(), 2u);
        query_result_t& edited = session().results[0];
        query_frames::frames_until(
            [&] { return editable_result_table(session(), edited).reason.find("…") == std::string::npos; });
        open_result_row(vornel::app_ui(), session(), 0);
        refresh_row_drafts(session(), edited);
        vuzar::edit_set_text(row_drafts()[1], "lost");
        save_and_wait(edited);
        ASSERT_NE(session().edit_error, "") << "the CHECK constraint refuses the value";
        ASSERT_TRUE(look(edited).note_is_error);
        if (c.next == nullptr) {
            session().active_result = 1;
        } else {
            type(c.next);
            run(run_mode_t::RUN);
            ASSERT_EQ(session().results.size(), 1u);
        }
        query_result_t& other = session().results[static_cast<size_t>(session().active_result)];
        query_frames::frames_until(
            [&] { return editable_result_table(session(), other).reason.find("…") == std::string::npos; });
        open_result_row(vornel::app_ui(), session(), 0);
        const row_dialog_look_t l = look(other);
        EXPECT_FALSE(l.note_is_error) << l.note;
        EXPECT_EQ(l.note, editable_result_table(session(), other).reason);
        close_all();
    }
}

TEST_F(RowDialog, ANullKeyHasNoRowToChange) {
    file.run("insert into t values (null, 'orphan', null);");
    query_result_t& result = show("select * from t where id is null;");
    refresh_row_drafts(session(), result);
    vuzar::edit_set_text(row_drafts()[1], "changed");
    press(result, row_button_t::PRIMARY);
    EXPECT_EQ(session().edit_refusal, "id is NULL in this row, so there is no row to change.");
    EXPECT_EQ(row_drafts()[1].bytes, "changed") << "the draft stays as typed";
}

// A file has one database: a tab that picked none edits a bare table's rows as well as main's.
TEST_F(RowDialog, ATabWithoutAPickedDatabaseEditsTheFilesTables) {
    for (const char* select : {"select * from t order by id;", "select * from main.t order by id;"}) {
        query_result_t& result = show(select, false, "");
        EXPECT_TRUE(look(result).editable) << select << ": " << look(result).note;
        close_all();
    }
}

TEST_F(RowDialog, ReadOnlyRowsShowTextAndTheReason) {
    struct case_t {
        const char* select;
        bool ro;
    };
    for (case_t c : {case_t{"select t.id, t.name, u.id from t join u on u.t_id = t.id;", false},
                     case_t{"select * from t order by id;", true}}) {
        query_result_t& result = show(c.select, c.ro);
        row_dialog_look_t l = look(result);
        EXPECT_FALSE(l.editable) << c.select;
        EXPECT_EQ(l.buttons, (strings_t{"Close", "Next", "Previous"}));
        EXPECT_FALSE(l.note.empty()) << "the reason";
        if (c.ro) {
            EXPECT_EQ(l.note, "Read-only connection: rows can't be edited.");
        }
        close_all();
    }
}

}  // namespace row_dialog_test
