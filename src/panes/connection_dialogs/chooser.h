// The database chooser ("Databases on %": which of the databases the server listed a connection
// shows in the Data sources tree) and the remove-connection confirmation ("Remove %?").
//
// Callers: the source commands "sources.choose-databases" and "sources.remove", the ending
// prompt's resume of a removal, the connection dialogs' frame pair. UI thread only.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "vuzar/edit/edit.h"
#include "vuzar/widgets/dialogs.h"

namespace vuzar {
struct ui_t;
}

namespace vornel {

struct connection_session_t;

inline constexpr std::string_view CHOOSER_DIALOG_ID = "conns/databases";
inline constexpr std::string_view REMOVE_BOX_ID = "conns/remove";

// ---- Database chooser ---------------------------------------------------------------------------

struct database_chooser_t {
    std::string connection_id;
    std::deque<bool> listed;  // one per server database, in the server's order (stable addresses)
    vuzar::edit_t filter;
    vuzar::dialog_t dialog;
};
extern database_chooser_t database_chooser;

// Ticks what the connection lists now and opens the dialog with the focus in the filter.
void open_database_chooser(vuzar::ui_t& ui, const connection_session_t& connection);
void build_database_chooser(vuzar::ui_t& ui);
// Closes the chooser when its connection went or its server list changed; All, None; Done
// applies and saves.
void update_database_chooser(vuzar::ui_t& ui);

// ---- Removal ------------------------------------------------------------------------------------

extern std::string pending_removal;  // the connection id the box asks about; empty when none
extern vuzar::dialog_t remove_dialog;

void open_remove_connection(vuzar::ui_t& ui, const connection_session_t& connection);
// The box's detail for the schema tabs with changes not applied; empty when there are none.
std::string removal_detail(const std::vector<std::string>& unapplied_tabs);
void build_remove_connection_dialog(vuzar::ui_t& ui);
// On an answer: Remove goes through the ending prompt, then removes the connection and saves.
void update_remove_connection(vuzar::ui_t& ui);
// Removes the connection and saves the list once no tab of it holds a transaction; the ending
// prompt's resume of a removal.
void remove_saved_connection(vuzar::ui_t& ui, std::string_view connection_id);

}  // namespace vornel
