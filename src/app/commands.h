// The command table: every command of the application with its label, menu, keys, icon, rule and
// run, registered once at start-up before the shortcut overrides and the open tabs; then the
// panes register theirs. Also the run operations that decide something themselves, and the
// small queries the commands share with other modules (which connection a new tab starts on,
// which editor undo and formatting act on, whether a tab's content is being re-read).
//
// Runs take their subject from the global state (the active tab, the settings, the saved
// connections) and do nothing when it is missing. UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "app/command_hooks.h"
#include "app/settings.h"

namespace vuzar {
struct ui_t;
}

namespace vornel {

// Registers the five bar menus, the application's commands in their order, then the panes'.
void register_commands(vuzar::ui_t& ui);
// Binds the settings' shortcut overrides in order; one that names no command or holds keys that
// do not parse is skipped without a word, and the command keeps its default keys.
void apply_shortcut_overrides(vuzar::ui_t& ui, const settings_t& from);

// The connection id and database a new tab starts on.
std::pair<std::string, std::string> current_connection();

// Run of query.connect and query.reconnect.
void connect_tab_command();
// Run of query.disconnect: asks before ending the tab's transaction, then disconnects the tab.
void disconnect_tab_command();
// Run of document.refresh: the schema tab's table list, or the definition's CREATE text.
void refresh_document_command();
// Run of document.open-query: a definition tab's text in a new query tab.
void open_definition_as_query();
// Run of edit.complete: the focused editor's completion list, even without a typed word.
void complete_command(vuzar::ui_t& ui);
// step -1 undo, +1 redo.
void edit_history_command(int64_t step);
// direction +1 next, -1 previous; opens the find bar when it is closed.
void find_next_command(int64_t direction);
// Formats the active query tab's SQL as one undoable edit and says "Formatted"; nothing when the
// text is already formatted.
void format_tab();

// The editor that undo, redo and formatting act on: a schema tab's CREATE editor while its
// CREATE view shows (not for a new-database tab), else the tab's SQL editor.
std::string command_editor_id(tab_t& tab);
// The same in a per-thread buffer, valid until the next call.
std::string_view command_editor_id_view(tab_t& tab);

// Whether the tab's content is being read again.
bool document_refreshing(tab_t& tab);

}  // namespace vornel
