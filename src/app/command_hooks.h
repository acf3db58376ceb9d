// The services the command table's runs and rules take from modules that fill them as they are
// built: the main window and its panes, the schema tab, the connection dialogs and the app's own
// dialogs. Every member may be empty: an empty run does nothing, and an empty question answers
// as when its subject is missing (no find bar open, no tab held by a question). Nothing here
// reports success for work not done.
// UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vuzar {
struct ui_t;
}

namespace vornel {

struct tab_t;

// The view a schema tab shows.
enum class schema_view_t : uint8_t { DIAGRAM = 0, CREATE = 1, ALTER = 2 };

// A rule's answer: whether the command may run now, and why not. The reason is a constant or
// lives in a per-thread buffer until the next rule formats one; callers copy what they keep.
struct rule_answer_t {
    bool allowed = true;
    std::string_view reason;
};

// One row of the window's picker.
struct picker_item_t {
    std::string text;
    std::string detail;
};

struct picker_t {
    std::string_view title;
    std::string_view placeholder;
    std::string_view name;
    std::vector<picker_item_t> (*items)() = nullptr;
    // Instead of items: the feeder's own list, kept current by the feeder (no copy per frame).
    const std::vector<picker_item_t>& (*kept_items)() = nullptr;
    void (*pick)(int64_t index) = nullptr;  // the row's index before filtering
};

// The action of ask_before_ending that disconnects the tab once its transaction ended.
inline constexpr int64_t ENDING_DISCONNECT_TAB = 3;

struct command_hooks_t {
    // The app's own dialogs and services.
    std::function<void(vuzar::ui_t& ui)> app_about_open;
    std::function<void(vuzar::ui_t& ui)> settings_dialog_open;
    std::function<void(vuzar::ui_t& ui)> command_line_open;
    // The connection dialogs.
    std::function<void()> open_add_connection;
    // The main window.
    std::function<void()> open_table_picker;
    std::function<void(int64_t index)> request_close_tab;
    std::function<void(tab_t* tab)> open_find;
    std::function<bool()> find_bar_open;
    std::function<void(tab_t& tab, int64_t direction)> find_match;
    // mode: 0 run the statement, 1 run all, 2 explain, 3 bulk run.
    std::function<void(tab_t& tab, int64_t mode, bool flag)> request_query_run;
    std::function<void(tab_t& tab)> cancel_command;
    std::function<void(tab_t& tab, bool commit)> end_tab_transaction;
    // Whether the caller may go on now; otherwise the question it opened carries out the action
    // once the transaction ended. Empty: go on only when none of the tabs holds a transaction.
    std::function<bool(int64_t action, const std::vector<std::string>& tab_ids, std::string_view resume)>
        ask_before_ending;
    // The tab waits on a pending end-of-transaction question.
    std::function<bool(std::string_view tab_id)> held_by_ending_question;
    std::function<void(std::string_view row_id)> expand_source_row;
    std::function<void(const picker_t& picker)> open_picker;
    std::function<void(vuzar::ui_t& ui)> register_source_commands;
    std::function<void(vuzar::ui_t& ui)> register_query_pane_commands;
    std::function<void(vuzar::ui_t& ui)> register_grid_commands;
    // The schema tab.
    std::function<schema_view_t(tab_t& tab)> schema_view;
    std::function<bool(tab_t& tab)> schema_sql_editable;
    std::function<rule_answer_t(tab_t& tab, int64_t step)> can_change_schema_step;
    std::function<void(tab_t& tab, int64_t step)> change_schema_step;
};

extern command_hooks_t command_hooks;

// The widget id of the results grid's row dialog, whose layer query.row-cancel serves.
inline constexpr std::string_view RESULT_ROW_DIALOG_ID = "grid/row-dialog";

}  // namespace vornel
