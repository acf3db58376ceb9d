// The commands of the Data sources pane's two menus: the context menu of a right-clicked row
// (or of empty pane space) and the status dot's Connect/Disconnect menu. Each command acts on
// the menu target (source_menu_target, sources.h); three of them carry an availability rule
// that refuses with a one-line reason; disconnect (and the connection dialogs' edit and remove)
// ask about open transactions first.
//
// The connection dialogs register "sources.choose-databases", "sources.edit" and
// "sources.remove" with their dialogs, and the table information dialog "sources.table-info";
// they use source_target_connection, source_connected_rule, source_menu_shown and
// source_ending_go_on from here. The menus list only commands that are registered.
//
// Callers: register_commands (through command_hooks), build_sources (build_source_menu).
// UI thread only.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "app/command_hooks.h"
#include "vuzar/input/commands.h"

namespace vornel {

struct connection_session_t;

// The actions of ask_before_ending that end a connection's sessions.
inline constexpr int64_t ENDING_DISCONNECT = 4;
inline constexpr int64_t ENDING_EDIT = 5;
inline constexpr int64_t ENDING_REMOVE = 7;

// Registers the pane's commands, in menu order, without keys or menu-bar places.
void register_source_commands(vuzar::ui_t& ui);

// Whether the context menu is the open popup: the shown predicate of every command but
// connect and disconnect, which are shown while either menu is open (source_menus_shown).
bool source_menu_shown(const vuzar::command_args_t& args);
bool source_menus_shown(const vuzar::command_args_t& args);

// The target's connection (its id byte for byte), or null.
connection_session_t* source_target_connection();

// The three rules, on the menu target.
rule_answer_t source_definition_rule(vuzar::ui_t* ui);
rule_answer_t source_new_schema_rule(vuzar::ui_t* ui);
rule_answer_t source_connected_rule(vuzar::ui_t* ui);

// The transaction guard: the query tabs of the connection holding a transaction go to
// ask_before_ending with the action, the connection's id to resume with; true when the action may
// run now. Without a prompt to ask, it goes on only when no tab holds one (and logs why it held
// back, naming the command `resume`).
bool source_ending_go_on(int64_t action, const connection_session_t& connection, std::string_view resume);

// The context menu's command names for the target ("-" a divider), before leaving out the
// commands that are not registered.
std::vector<std::string_view> source_menu_rows();
// The rows without the names that `known` refuses, and without the dividers that would then
// lead, trail or double.
std::vector<std::string_view> registered_menu_rows(const std::vector<std::string_view>& rows,
                                                   bool (*known)(void* data, std::string_view name), void* data);
// Builds the context menu while it is open.
void build_source_menu(vuzar::ui_t& ui);

}  // namespace vornel
