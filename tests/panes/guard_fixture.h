// The run guards' shared test fixture: the app's hooks record notices and the boxes opened, and
// answer boxes from a table; the first open tab is typed into and run as the frames would.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/queries.h"
#include "app/query_frames.h"
#include "app/startup.h"
#include "app/tabs.h"
#include "editor/module.h"
#include "editor/syntax.h"
#include "panes/query_actions.h"

namespace guard_test {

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
    // The one result's error, or how many results there are.
    std::string error() {
        const vornel::query_session_t& s = session();
        return s.results.size() == 1 ? s.results[0].result.error : "(" + std::to_string(s.results.size()) + " results)";
    }
};

}  // namespace guard_test
