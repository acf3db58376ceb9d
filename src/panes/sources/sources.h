// The "Data sources" pane: every saved connection as a tree of its databases, their tables and
// the tables' columns, with a filter field over the tables, a status dot per connection that
// opens a Connect or Disconnect menu, and the right-click target that the source commands
// (source_commands.h) act on. Everything shown comes from connection_sessions; the pane owns
// only the tree state, the filter text and the menu target.
//
// Row ids are readable strings ("src#c-1", "db#c-1#shop", "tbl#c-1#shop#orders",
// "col#c-1#shop#orders#id"), hashed into the tree's row ids, so a row keeps its state across
// frames and, through session.cfg, across runs. A "#" or "\" inside a name is escaped ("\#",
// "\\"), so no two rows of different names share a string.
//
// Callers: the window shell (update_sources, build_sources, build_source_dot_menu through
// window_hooks), the workspace (expand_source_row, expanded_source_rows), the schema tab's
// header (source_dot, update_source_dot), the table picker (open_table_query).
// UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vuzar/boxel/ids.h"
#include "vuzar/edit/edit.h"
#include "vuzar/widgets/trees.h"

namespace vuzar {
struct ui_t;
}
namespace zevod {
struct table_t;
struct column_t;
}  // namespace zevod

namespace vornel {

struct connection_session_t;
struct connection_database_t;

enum class source_row_kind_t : uint8_t { CONNECTION = 0, DATABASE = 1, TABLE = 2, COLUMN = 3 };

// What a row's content procedure is handed; made per row per frame in the frame's storage.
struct source_row_t {
    source_row_kind_t kind = source_row_kind_t::CONNECTION;
    connection_session_t* connection = nullptr;
    std::string_view name;
    const connection_database_t* database = nullptr;
    const zevod::table_t* table = nullptr;
    const zevod::column_t* column = nullptr;
    bool active = false;
};

// The row the menus act on: empty database and table mean the connection itself, all three
// empty mean no row (empty pane space). Written only by set_source_menu_target.
struct source_menu_target_t {
    std::string connection;
    std::string database;
    std::string table;
};
extern source_menu_target_t source_menu_target;

// The pane's own state.
extern vuzar::tree_state_t source_tree;
extern vuzar::edit_t source_filter;

// ---- Row ids -------------------------------------------------------------------------------

// A name as one part of a row id: "#" as "\#", "\" as "\\".
std::string escape_row_part(std::string_view name);
std::string source_tree_id(std::string_view connection_id);
std::string database_tree_id(std::string_view connection_id, std::string_view database);
std::string table_tree_id(std::string_view connection_id, std::string_view database, std::string_view table);
std::string column_tree_id(std::string_view connection_id, std::string_view database, std::string_view table,
                           std::string_view column);
// The tree id of a row-id string: its hash, hashed again with a fixed salt while a row declared
// in the tree's current build already holds it (two strings can share a 32-bit hash).
vuzar::id_t source_row_id(const vuzar::tree_state_t& tree, std::string_view row);

// Expands the row of that id string (making its state when missing).
void expand_source_row(std::string_view row);
// Whether the row of that id string is expanded; false when the tree has no state for it.
bool source_row_open(std::string_view row);
// The expanded rows in tree order: each expanded connection, then under it its expanded
// databases, each followed by its expanded tables. Children of collapsed rows never appear.
std::vector<std::string> expanded_source_rows();
// Whether this run loaded what the row of that id string stands under (the connections, the
// connection's databases, the database's tables), so that the tree's state of it holds.
bool source_row_loaded(std::string_view row);

// ---- What rows show ------------------------------------------------------------------------

// The connection and database the active tab names (a definition tab's origin); empty when no
// tab is active.
struct source_place_t {
    std::string connection;
    std::string database;
};
source_place_t active_source_place();
// Whether a connection row (database empty) or a database row marks that place.
bool p_source_row_active(const source_place_t& place, std::string_view connection_id, std::string_view database);

// The one message row under an expanded connection, or empty when it lists its databases.
std::string_view connection_message(const connection_session_t& connection);
// The message row under an expanded database: for a read list only when it gave no table row.
std::string_view database_message(const connection_database_t& database, bool filtered, bool any_table_row);
// A table row is made when its name holds the filter text, ignoring ASCII case.
bool p_table_shown(std::string_view table, std::string_view filter);

// ---- The pane ------------------------------------------------------------------------------

void update_sources(vuzar::ui_t& ui);
// The pane at its width in pixels.
void build_sources(vuzar::ui_t& ui, float width);

// The connection's status dot, a child id of its row id.
vuzar::id_t source_dot_id(const connection_session_t& connection);
// The dot's colour and tooltip by what the connection knows: its state, and whether its last
// reply found the server gone.
struct source_dot_look_t {
    vuzar::color_t color;
    std::string tooltip;
};
source_dot_look_t source_dot_look(const connection_session_t& connection);
// The dot with its colour and tooltip by the connection's state; scripts address it by `name`,
// or "dot#<connection id>" when empty.
void source_dot(vuzar::ui_t& ui, vuzar::id_t dot, const connection_session_t& connection, std::string_view name = {});
// A click on the dot: targets the connection, opens the dot menu, true.
bool update_source_dot(vuzar::ui_t& ui, vuzar::id_t dot, const connection_session_t& connection);
void build_source_dot_menu(vuzar::ui_t& ui);

void set_source_menu_target(std::string_view connection, std::string_view database, std::string_view table);
// A right-click on the row (or, for a connection row, on its dot) this frame: targets it and
// opens the context menu at the report's mouse position.
bool source_menu_requested(vuzar::ui_t& ui, const connection_session_t& connection, std::string_view database,
                           std::string_view table, vuzar::id_t row);

// A new query tab on the connection and database selecting the table's first 100 rows; it runs
// nothing until Run.
void open_table_query(const connection_session_t& connection, std::string_view database, std::string_view table);

// The ids of the pane's menus.
vuzar::id_t source_menu_id();
vuzar::id_t source_dot_menu_id();

// Fills the window's, the workspace's and the commands' hooks with this pane.
void use_sources_pane();

}  // namespace vornel
