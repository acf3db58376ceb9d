// Query files: saving without overwriting a file that changed under the tab (a table of what
// the file did since the tab read it), the conflict box and its answers, and the open, save-as
// and save-a-copy dialogs against a stub zenity on PATH that records its arguments.
#include "app/query_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "app/document.h"
#include "app/startup.h"
#include "editor/module.h"
#include "tabs_fixture.h"
#include "vuzar/kit_frames.h"
#include "vuzar/widgets/message_boxes.h"

using namespace vornel;
using namespace vornel_test;
namespace fs = std::filesystem;

namespace query_files_test {

// Each run appends its argv to argv.N and prints line N of answers, exiting with line N of codes.
constexpr const char* STUB = R"(#!/bin/sh
PATH=/usr/bin:/bin
n=$(cat "$STUB_DIR/count" 2>/dev/null || echo 0); n=$((n+1)); echo $n > "$STUB_DIR/count"
for a in "$@"; do printf '%s\n' "$a"; done > "$STUB_DIR/argv.$n"
answer=$(sed -n "${n}p" "$STUB_DIR/answers")
code=$(sed -n "${n}p" "$STUB_DIR/codes")
[ -n "$answer" ] && printf '%s\n' "$answer"
exit ${code:-0}
)";

void set_time(const std::string& path, time_t seconds) {
    struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class query_files_test : public tabs_data_test {
  protected:
    std::vector<app_box_t> boxes;
    box_answer_t answer = box_answer_t::NONE;

    void SetUp() override {
        tabs_data_test::SetUp();
        use_editor_hooks();
        file_conflict_tab.clear();
        app_hooks.message_box_open = [this](vuzar::ui_t&, std::string_view id, const app_box_t& box) {
            EXPECT_EQ(id, FILE_CONFLICT_BOX_ID);
            boxes.push_back(box);
        };
        app_hooks.message_box_answer = [this](vuzar::ui_t&, std::string_view) { return answer; };
        fs::create_directory(at("bin"));
        put(at("bin/zenity"), STUB);
        fs::permissions(at("bin/zenity"), fs::perms::owner_all);
        env.set("PATH", at("bin").c_str());
        env.set("STUB_DIR", dir.c_str());
    }
    void TearDown() override {
        reset_app_hooks();
        file_conflict_tab.clear();
        tabs_data_test::TearDown();
    }
    // The tab of a.sql read from "v1", with the user's text "mine".
    tab_t& opened(std::string_view text = "mine") {
        put(at("a.sql"), "v1");
        EXPECT_TRUE(open_file_path(at("a.sql")));
        tab_t& t = open_tabs.back();
        tab_hooks.replace_editor_text(tab_editor_id(t), text);
        return t;
    }
    void answers(const std::vector<std::string>& lines, const std::vector<int>& codes) {
        std::ofstream a(at("answers")), c(at("codes"));
        for (const std::string& line : lines) a << line << "\n";
        for (int code : codes) c << code << "\n";
    }
    std::vector<std::string> argv_of(int run) {
        std::ifstream in(at("argv." + std::to_string(run)));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    static tab_t* new_definition() {
        tab_t t;
        t.id = new_id("d");
        t.name = "orders · Definition";
        t.document.kind = tab_kind_t::DEFINITION;
        t.document.origin_table = "orders";
        t.document.baseline = "CREATE TABLE orders (id int)";
        open_tabs.push_back(std::move(t));
        return &open_tabs.back();
    }
    static bool has(const std::vector<std::string>& argv, std::string_view arg) {
        return std::find(argv.begin(), argv.end(), arg) != argv.end();
    }
};

TEST_F(query_files_test, saving_over_what_the_file_did) {
    struct case_t {
        const char* name;
        std::function<void(const std::string& path, tab_t&)> change;
        bool written;
        std::string_view text = "mine";  // the tab's text
    };
    const case_t cases[] = {
        {"unchanged", [](const std::string&, tab_t&) {}, true},
        {"a new time, the same bytes", [](const std::string& path, tab_t&) { set_time(path, 1000); }, true},
        {"other bytes",
         [](const std::string& path, tab_t&) {
             put(path, "v2");
             set_time(path, 1000);
         },
         false},
        {"deleted", [](const std::string& path, tab_t&) { unlink(path.c_str()); }, true},
        {"the zero stamp, the file as it was", [](const std::string&, tab_t& t) { t.document.stamp = file_stamp_t{}; },
         false},
        {"back after missing, the tab empty",
         [](const std::string&, tab_t& t) {
             t.document.stamp = file_stamp_t{};
             t.document.file_missing = true;
         },
         false, ""},
    };
    for (const case_t& c : cases) {
        boxes.clear();
        tab_t& t = opened(c.text);
        c.change(at("a.sql"), t);
        std::string before = contents(at("a.sql"));
        EXPECT_EQ(save_tab_file(t), c.written) << c.name;
        if (c.written) {
            EXPECT_EQ(contents(at("a.sql")), c.text) << c.name;
            EXPECT_TRUE(boxes.empty()) << c.name;
            EXPECT_TRUE(baseline_on_disk(t.document)) << c.name;
            EXPECT_EQ(t.document.baseline, c.text) << c.name;
        } else {
            EXPECT_EQ(contents(at("a.sql")), before) << c.name << ": nothing written";
            ASSERT_EQ(boxes.size(), 1u) << c.name;
            EXPECT_EQ(file_conflict_tab, t.id);
            const app_box_t& box = boxes[0];
            EXPECT_EQ(box.title, "The file changed");
            EXPECT_EQ(box.accept, "Save as…");
            EXPECT_EQ(box.cancel, "Reload");
            EXPECT_EQ(box.detail,
                      "Save as keeps both texts. Reload shows the file's text instead of yours (Undo brings yours "
                      "back). Overwrite replaces the file's text with yours.");
            if (t.document.file_missing) {
                EXPECT_EQ(box.message,
                          "a.sql is on disk again, and Vornel never read it: your text wasn't made from the file's.");
                EXPECT_EQ(box.discard, "") << "nothing of the user's to write";
            } else {
                EXPECT_EQ(box.message, "a.sql changed on disk since Vornel read or saved it.");
                EXPECT_EQ(box.discard, "Overwrite");
                EXPECT_TRUE(box.discard_dangerous);
            }
        }
        open_tabs.clear();
        active_tab = -1;
        file_conflict_tab.clear();
    }
}

TEST_F(query_files_test, the_box_answers) {
    tab_t& t = opened();
    std::string id = t.id;
    put(at("a.sql"), "theirs");
    take_notifications();
    EXPECT_FALSE(save_tab_file(t));

    // Reload: the file's text, the user's one Undo away.
    answer = box_answer_t::CANCEL;
    update_file_conflict_prompt();
    EXPECT_TRUE(file_conflict_tab.empty());
    tab_t* tab = open_tab_with_id(id);
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab_text(*tab), "theirs");
    EXPECT_TRUE(baseline_on_disk(tab->document));
    std::vector<notification_t> n = take_notifications();
    ASSERT_FALSE(n.empty());
    EXPECT_EQ(n.back().text, "Read a.sql again");
    undo_editor(tab_editor_id(*tab));
    EXPECT_EQ(tab_text(*tab), "mine");

    // Overwrite.
    put(at("a.sql"), "theirs again");
    EXPECT_FALSE(save_tab_file(*tab));
    answer = box_answer_t::DISCARD;
    update_file_conflict_prompt();
    EXPECT_EQ(contents(at("a.sql")), "mine");

    // A tab closed meanwhile: the answer does nothing.
    put(at("a.sql"), "third");
    EXPECT_FALSE(save_tab_file(*tab));
    open_tabs.clear();
    update_file_conflict_prompt();
    EXPECT_EQ(contents(at("a.sql")), "third");
    EXPECT_TRUE(file_conflict_tab.empty());
}

// The conflict box as the kit draws it through the app's default hooks: "Save as…" (accept),
// "Reload" (cancel) and "Overwrite" (discard), each click doing its part. Overwrite writes the
// tab's text; Reload shows the file's (the user's one Undo away); Save as, its dialog cancelled,
// leaves the tab's text and the file alone; the box closed by Escape reloads.
TEST_F(query_files_test, the_kit_box_offers_three_buttons_and_each_does_its_part) {
    reset_app_hooks();
    kit_test::kit_frames_t k;
    // The app builds its boxes on its one UI; here they go to the frames' UI instead.
    const app_hooks_t kit = app_hooks;
    app_hooks.message_box_open = [&](vuzar::ui_t&, std::string_view id, const app_box_t& box) {
        kit.message_box_open(k.ui, id, box);
    };
    app_hooks.message_box = [&](vuzar::ui_t&, std::string_view id, const app_box_t& box) {
        kit.message_box(k.ui, id, box);
    };
    app_hooks.message_box_answer = [&](vuzar::ui_t&, std::string_view id) { return kit.message_box_answer(k.ui, id); };
    k.update = [] { update_file_conflict_prompt(); };
    k.body = [] { build_file_conflict_prompt(); };
    const vuzar::id_t box = vuzar::p_id(FILE_CONFLICT_BOX_ID);
    auto button = [&](int64_t index) { return vuzar::p_control(k.ui.input, vuzar::p_dialog_button_id(box, index)); };
    auto click = [&](int64_t index) {
        const vuzar::control_t* b = button(index);
        ASSERT_NE(b, nullptr) << index;
        k.click(b->rect.x + b->rect.w / 2, b->rect.y + b->rect.h / 2);
    };
    std::string id = opened().id;
    auto tab = [&]() -> tab_t& { return *open_tab_with_id(id); };
    auto conflict = [&](const char* theirs, const char* mine) {
        put(at("a.sql"), theirs);
        tab_hooks.replace_editor_text(tab_editor_id(tab()), mine);
        EXPECT_FALSE(save_tab_file(tab()));
        k.frame();
        EXPECT_EQ(vuzar::p_top_layer(k.ui.input), box);
    };

    conflict("theirs", "mine");
    for (int64_t index : {0, 1, 2}) {
        ASSERT_NE(button(index), nullptr) << index;
        EXPECT_TRUE(button(index)->enabled) << index;
    }
    EXPECT_EQ(button(3), nullptr);
    EXPECT_LT(button(2)->rect.x, button(1)->rect.x) << "Overwrite at the left";
    EXPECT_LT(button(1)->rect.x, button(0)->rect.x) << "Save as… rightmost";
    EXPECT_EQ(k.ui.input.focus_id, vuzar::p_dialog_button_id(box, 0)) << "the focus starts on Save as…";

    click(2);  // Overwrite
    EXPECT_TRUE(k.ui.input.layers.empty()) << "the answered box closed itself";
    EXPECT_TRUE(file_conflict_tab.empty());
    EXPECT_EQ(contents(at("a.sql")), "mine");
    EXPECT_EQ(tab_text(tab()), "mine");

    conflict("theirs", "mine 2");
    click(1);  // Reload
    EXPECT_TRUE(k.ui.input.layers.empty());
    EXPECT_EQ(tab_text(tab()), "theirs");
    EXPECT_EQ(contents(at("a.sql")), "theirs");
    undo_editor(tab_editor_id(tab()));
    EXPECT_EQ(tab_text(tab()), "mine 2") << "the user's text one Undo away";

    conflict("theirs 3", "mine 3");
    answers({""}, {1});  // the save dialog is cancelled
    click(0);            // Save as…
    EXPECT_TRUE(k.ui.input.layers.empty());
    EXPECT_TRUE(has(argv_of(1), "--title=Save the query as"));
    EXPECT_EQ(tab_text(tab()), "mine 3");
    EXPECT_EQ(contents(at("a.sql")), "theirs 3");
    EXPECT_EQ(tab().document.path, at("a.sql"));
    EXPECT_EQ(tab().name, "a.sql");

    conflict("theirs 4", "mine 4");
    k.key(vuzar::KEY_ESCAPE);
    k.frame();
    EXPECT_TRUE(k.ui.input.layers.empty());
    EXPECT_EQ(tab_text(tab()), "theirs 4") << "closed without a button: Reload";

    // The file back after missing, the tab empty: no Overwrite to offer.
    tab().document.stamp = file_stamp_t{};
    tab().document.file_missing = true;
    conflict("back", "");
    EXPECT_NE(button(0), nullptr);
    EXPECT_NE(button(1), nullptr);
    EXPECT_EQ(button(2), nullptr);
    click(1);
    EXPECT_EQ(tab_text(tab()), "back");
}

TEST_F(query_files_test, a_written_file_keeps_its_mode_and_says_saved) {
    tab_t& t = opened();
    ASSERT_EQ(chmod(at("a.sql").c_str(), 0640), 0);
    take_notifications();
    EXPECT_TRUE(save_tab_file(t));
    struct stat st;
    ASSERT_EQ(stat(at("a.sql").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    std::vector<notification_t> n = take_notifications();
    ASSERT_FALSE(n.empty());
    EXPECT_EQ(n.back().text, "Saved a.sql");
    EXPECT_FALSE(n.back().flagged);
}

TEST_F(query_files_test, a_failed_write_changes_nothing) {
    tab_t& t = opened();
    file_stamp_t stamp = t.document.stamp;
    take_notifications();
    EXPECT_FALSE(write_tab_file(t, at("no-such-folder/a.sql")));
    EXPECT_EQ(t.document.baseline, "v1");
    EXPECT_TRUE(same_stamp(t.document.stamp, stamp));
    std::vector<notification_t> n = take_notifications();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_TRUE(n[0].flagged);
    EXPECT_EQ(n[0].key, problem_id(problem_t::WRITE, at("no-such-folder/a.sql")));
    EXPECT_FALSE(save_tab_file(*new_definition()));
}

TEST_F(query_files_test, dialogs) {
    // Open.
    put(at("q.sql"), "select 9");
    answers({at("q.sql"), "", at("b.sql"), "", at("t.sql")}, {0, 1, 0, 1, 0});
    open_file_dialog();
    std::vector<std::string> argv = argv_of(1);
    EXPECT_TRUE(has(argv, "--title=Open a query or a database file"));
    EXPECT_TRUE(has(argv, "--file-filter=SQL and database files | *.sql *.db *.sqlite *.sqlite3"));
    ASSERT_EQ(open_tabs.size(), 1u);
    EXPECT_EQ(tab_text(open_tabs[0]), "select 9");

    // Save as of a new tab: its name with ".sql", no folder; cancelled, nothing changes.
    new_query_tab("", "", "select 3");
    open_tabs.back().name = "Untitled-3";
    EXPECT_FALSE(save_tab_as(open_tabs.back()));
    argv = argv_of(2);
    EXPECT_TRUE(has(argv, "--save"));
    EXPECT_TRUE(has(argv, "--title=Save the query as"));
    EXPECT_TRUE(has(argv, "--filename=Untitled-3.sql"));
    EXPECT_TRUE(has(argv, "--file-filter=SQL | *.sql"));
    EXPECT_EQ(open_tabs.back().name, "Untitled-3");
    EXPECT_TRUE(open_tabs.back().document.path.empty());

    // Save as of a tab with a file: its folder and name; the chosen path becomes its file.
    EXPECT_TRUE(save_tab_as(open_tabs[0]));
    EXPECT_TRUE(has(argv_of(3), "--filename=" + at("q.sql")));
    EXPECT_EQ(open_tabs[0].document.path, at("b.sql"));
    EXPECT_EQ(open_tabs[0].name, "b.sql");
    EXPECT_EQ(contents(at("b.sql")), "select 9");

    // Save a copy of a definition: "<table>.sql"; cancelled, then saved.
    tab_t& d = *new_definition();
    EXPECT_FALSE(save_definition_copy(d));
    argv = argv_of(4);
    EXPECT_TRUE(has(argv, "--title=Save a copy of the definition"));
    EXPECT_TRUE(has(argv, "--filename=orders.sql"));
    EXPECT_TRUE(save_definition_copy(d));
    EXPECT_EQ(contents(at("t.sql")), "CREATE TABLE orders (id int)");
    EXPECT_TRUE(d.document.path.empty()) << "a definition tab stays without a file";
    EXPECT_EQ(settings.recent[0], at("t.sql"));
}

}  // namespace
