// The run guards' shared test fixture: the app's hooks record notices and the boxes opened, and
// answer boxes from a table; the first open tab is typed into and run as the frames would.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/queries.h"
#include "app/query_frames.h"
#include "app/startup.h"
#include "app/tabs.h"
#include "base/clock.h"
#include "editor/module.h"
#include "editor/syntax.h"
#include "panes/query_actions.h"
#include "panes/shell/close_prompt.h"
#include "support/patience.h"

namespace guard_test {

// A temporary SQLite file, removed at the end; statements and reads through SQLite itself.
struct sqlite_file_t {
    std::string path;
    explicit sqlite_file_t(const std::string& prefix) {
        std::string pattern = "/tmp/" + prefix + "_XXXXXX";
        int fd = mkstemp(pattern.data());
        close(fd);
        path = pattern;
    }
    ~sqlite_file_t() { std::filesystem::remove(path); }
    void run(const char* text) const {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, text, nullptr, nullptr, nullptr), SQLITE_OK) << text;
        sqlite3_close(db);
    }
    // The first column of the first row as text; "(none)" without a row.
    std::string value(const char* query) const {
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, query, -1, &st, nullptr);
        std::string text = "(none)";
        if (sqlite3_step(st) == SQLITE_ROW) {
            const unsigned char* v = sqlite3_column_text(st, 0);
            text = v ? reinterpret_cast<const char*>(v) : "NULL";
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
        return text;
    }
};

struct guard_fixture_t : ::testing::Test {
    std::vector<std::string> notices;
    std::vector<std::string> opened;  // boxes opened, by id
    std::map<std::string, vornel::box_answer_t, std::less<>> answers;

    // The hooks above, the editor and the run guards, and no open tab.
    void use_guard_hooks() {
        vornel::reset_app_hooks();
        vornel::reset_tab_hooks();
        vornel::use_editor_hooks();
        vornel::use_query_actions();
        vornel::app_hooks.app_notice = [this](vuzar::ui_t&, std::string_view text) { notices.emplace_back(text); };
        vornel::app_hooks.message_box_open = [this](vuzar::ui_t&, std::string_view id, const vornel::app_box_t&) {
            opened.emplace_back(id);
        };
        vornel::app_hooks.message_box_answer = [this](vuzar::ui_t&, std::string_view id) {
            auto it = answers.find(id);
            return it == answers.end() ? vornel::box_answer_t::NONE : it->second;
        };
        vornel::open_tabs.clear();
        vornel::active_tab = -1;
    }
    // Every tab, query session and connection gone.
    static void close_all() {
        for (vornel::tab_t& t : vornel::open_tabs) vornel::free_tab(t);
        vornel::open_tabs.clear();
        vornel::active_tab = -1;
        query_frames::forget_all();
    }
    // The prompts emptied, everything closed, the hooks back to their defaults.
    static void end_guards() {
        vornel::many_prompt = {};
        vornel::production_prompt = {};
        vornel::ending = {};
        close_all();
        vornel::reset_app_hooks();
    }

    vornel::tab_t& tab() { return vornel::open_tabs[0]; }
    vornel::query_session_t& session() { return vornel::query_session(tab().id); }
    // The text as the editor's update leaves it: highlighted under the tab's rules.
    void type(std::string_view text) {
        std::string id = vornel::tab_editor_id(tab());
        vornel::set_editor_text(id, text);
        vornel::highlight_editor(vornel::editor_state(id), vornel::editor_language_t::SQL,
                                 vornel::tab_sql_rules(&tab()), {});
    }
    void run(vornel::run_mode_t mode, bool asked = false) {
        vornel::request_query_run(tab(), mode, asked);
        query_frames::run_frames(session());
    }
    void answer(std::string_view id, vornel::box_answer_t a) {
        answers[std::string(id)] = a;
        vornel::update_query_prompts(vornel::app_ui());
        answers.clear();
        query_frames::run_frames(session());
    }
    // Frames of every session until the transaction ending's steps are answered; then the
    // prompts' update acts on it.
    static void end_frames() {
        int64_t until = base::monotonic_ms() + test::PATIENCE_MS;
        while (!vornel::ending.steps.empty() && base::monotonic_ms() < until) {
            for (const auto& s : vornel::query_sessions) zevod::wait_for_replies(s->worker, 0.01);
            vornel::process_tab_links();
        }
        ASSERT_TRUE(vornel::ending.steps.empty()) << "the ending's steps were answered";
        vornel::update_query_prompts(vornel::app_ui());
    }
    // Answers a box and lets the prompts and the close prompt act on it; runs no frames.
    void press(std::string_view id, vornel::box_answer_t a) {
        answers[std::string(id)] = a;
        vornel::update_query_prompts(vornel::app_ui());
        vornel::update_close_tab_prompt(vornel::app_ui());
        answers.clear();
    }
    // The one result's error, or how many results there are.
    std::string error() {
        const vornel::query_session_t& s = session();
        return s.results.size() == 1 ? s.results[0].result.error : "(" + std::to_string(s.results.size()) + " results)";
    }
};

}  // namespace guard_test
