// The close-tab prompt. See close_prompt.h.
#include "panes/shell/close_prompt.h"

#include "app/command_hooks.h"
#include "app/query_files.h"
#include "app/tabs.h"
#include "base/message.h"
#include "panes/query_actions.h"
#include "panes/schema_tab/editing.h"
#include "panes/shell/shell.h"

namespace vornel {

std::string close_prompt_tab_id;

void request_close_tab(int64_t index) {
    if (index < 0 || index >= static_cast<int64_t>(open_tabs.size())) return;
    const std::string id = open_tabs[static_cast<size_t>(index)].id;
    if (!ask_before_ending(ending_action_t::CLOSE_TAB, {id}, {})) return;
    // The question may have run work of its own: find the tab again.
    index = open_tab_index(id);
    if (index < 0) return;
    if (tab_has_changes(open_tabs[static_cast<size_t>(index)])) {
        close_prompt_tab_id = id;
        app_hooks.message_box_open(app_ui(), CLOSE_BOX_ID, close_box());
        return;
    }
    close_tab(index);
}

void save_and_close_tab(std::string_view tab_id) {
    tab_t* tab = open_tab_with_id(tab_id);
    if (!tab || !save_tab_file(*tab)) return;
    if (int64_t index = open_tab_index(tab_id); index >= 0) close_tab(index);
}

app_box_t close_box() {
    const tab_t* tab = open_tab_with_id(close_prompt_tab_id);
    app_box_t box;
    box.name = "close";
    box.detail = "Your changes will be lost if you don't keep them.";
    box.cancel = "Cancel";
    if (tab && tab->document.kind == tab_kind_t::SCHEMA) {
        box.title = "Apply changes?";
        box.message = base::message("% has changes the database doesn't have yet.", tab->name);
        box.accept = "Apply first";
        box.discard = "Close without applying";
    } else {
        box.title = "Save changes?";
        box.message = base::message("Save changes to %?", tab ? std::string_view(tab->name) : std::string_view());
        box.accept = "Save";
        box.discard = "Don't save";
    }
    return box;
}

void update_close_tab_prompt(vuzar::ui_t& ui) {
    if (close_prompt_tab_id.empty()) return;
    box_answer_t answer = app_hooks.message_box_answer(ui, CLOSE_BOX_ID);
    if (answer == box_answer_t::NONE) return;
    const std::string id = std::move(close_prompt_tab_id);
    close_prompt_tab_id.clear();
    tab_t* tab = open_tab_with_id(id);
    if (!tab) return;
    switch (answer) {
        case box_answer_t::ACCEPT:
            if (tab->document.kind == tab_kind_t::SCHEMA) {
                active_tab = open_tab_index(id);
                request_schema_apply(ui, *tab);
            } else if (ask_before_ending(ending_action_t::SAVE_AND_CLOSE_TAB, {id}, {})) {
                save_and_close_tab(id);
            }
            break;
        case box_answer_t::DISCARD:
            if (ask_before_ending(ending_action_t::CLOSE_TAB_UNSAVED, {id}, {}))
                if (int64_t index = open_tab_index(id); index >= 0) close_tab(index);
            break;
        default:
            break;
    }
}

void build_close_tab_prompt(vuzar::ui_t& ui) {
    if (!close_prompt_tab_id.empty()) app_hooks.message_box(ui, CLOSE_BOX_ID, close_box());
}

void use_close_tab_prompt() {
    command_hooks.request_close_tab = request_close_tab;
    window_hooks.update_close_tab_prompt = update_close_tab_prompt;
    window_hooks.build_close_tab_prompt = build_close_tab_prompt;
}

}  // namespace vornel
