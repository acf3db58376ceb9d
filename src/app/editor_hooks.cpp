// The editor slots of tab_hooks served by the editor module: tabs read and set their texts,
// save and restore their undo histories, and forget their editors through these; and the
// editors learn from the tabs whether keys typed at them still belong to them.
#include "app/tabs.h"
#include "editor/input.h"
#include "editor/module.h"

namespace vornel {

void use_editor_hooks() {
    tab_hooks.editor_exists = [](std::string_view id) { return editor_exists(id); };
    tab_hooks.editor_version = [](std::string_view id) { return editor_version(id); };
    tab_hooks.editor_text = [](std::string_view id) { return std::string(editor_text(id)); };
    tab_hooks.editor_text_view = [](std::string_view id) { return editor_text(id); };
    tab_hooks.set_editor_text = [](std::string_view id, std::string_view text) { set_editor_text(id, text); };
    tab_hooks.replace_editor_text = [](std::string_view id, std::string_view text) { replace_editor_text(id, text); };
    tab_hooks.editor_history = [](std::string_view id) {
        editor_history_view_t view = editor_history(id);
        return editor_history_t{std::vector<undo_step_t>(view.steps.begin(), view.steps.end()), view.index};
    };
    tab_hooks.editor_history_view = [](std::string_view id) { return editor_history(id); };
    tab_hooks.set_editor_history = [](std::string_view id, const editor_history_t& history) {
        set_editor_history(id, history.steps, history.undo_index);
    };
    tab_hooks.editor_text_snapshot = [](std::string_view id) { return editor_text_snapshot(id); };
    tab_hooks.editor_history_snapshot = [](std::string_view id) { return editor_history_snapshot(id); };
    tab_hooks.editor_stale_bytes = [](std::string_view id) { return stale_shared_bytes(id); };
    tab_hooks.forget_editor = [](std::string_view id) { forget_editor(id); };
    editor_keeps_keys = editor_in_active_tab;
}

namespace {

bool tab_editor(const tab_t& tab, std::string_view id) {
    return id == tab_sql_editor_id(tab) || id == schema_create_editor_id(tab) || id == schema_review_editor_id(tab);
}

}  // namespace

bool editor_in_active_tab(std::string_view id) {
    for (size_t i = 0; i < open_tabs.size(); ++i)
        if (tab_editor(open_tabs[i], id)) return static_cast<int64_t>(i) == active_tab;
    // A closed tab keeps its editor for a reopening.
    for (const tab_t& tab : closed_tabs)
        if (tab_editor(tab, id)) return false;
    return true;  // an editor of no tab (a dialog's) keeps its keys
}

}  // namespace vornel
