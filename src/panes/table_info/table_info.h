// The Table info dialog: what the server itself says about one live table, in three sections
// (its columns, its indexes, its constraints), each read by one catalog query on the connection's
// catalog worker. A section's rows make a list; the picked row's values show as a form beside the
// list in a wide window and below it in a narrow one. Refresh reads again; Copy details puts the
// picked row on the clipboard as "Name: value" lines.
//
// Replies are matched by connection id, connection version and request id, so a late reply of an
// earlier refresh or connection changes nothing. A connection that drops, goes away or connects
// again while a section waits settles that section with "Connection changed…".
//
// Callers: the sources tree's "sources.table-info" (open_table_info), the window shell's hooks
// (update_table_info and build_table_info once a frame), the reply dispatch
// (take_table_info_reply through take_table_info_reply_hook). UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vuzar/widgets/dialogs.h"
#include "vuzar/widgets/form.h"
#include "vuzar/widgets/scroll.h"
#include "zevod/result.h"

namespace zevod {
struct reply_t;
}
namespace vuzar {
struct ui_t;
}

namespace vornel {

struct connection_session_t;

enum class table_info_section_t : int64_t { COLUMNS = 0, INDEXES = 1, CONSTRAINTS = 2 };
inline constexpr int64_t TABLE_INFO_SECTIONS = 3;
// "Columns", "Indexes", "Constraints": the choice bar's texts and the activity labels' ends.
std::string_view table_info_section_name(int64_t section);

inline constexpr std::string_view TABLE_INFO_NOT_CONNECTED = "Not connected. Reconnect and refresh Table info.";
inline constexpr std::string_view TABLE_INFO_CONNECTION_CHANGED =
    "Connection changed. Reconnect and refresh Table info.";

// The dialog's whole state; one global instance.
struct table_info_t {
    std::string connection_id;
    std::string database;
    std::string table;
    int64_t version = 0;  // the connection worker's version when the queries went out
    int64_t section = 0;  // a table_info_section_t
    int64_t selected_rows[TABLE_INFO_SECTIONS] = {};
    int64_t request_ids[TABLE_INFO_SECTIONS] = {};  // 0: nothing pending
    zevod::result_t results[TABLE_INFO_SECTIONS];
    vuzar::scroll_t list_scroll;
    vuzar::scroll_t details_scroll;
    vuzar::form_t details_form;
    vuzar::dialog_t dialog;
};
extern table_info_t table_info_state;

// Opens the dialog on the table (a name text) of the connection's database, in place of whatever
// it showed, on the Columns section, and sends the queries.
void open_table_info(std::string_view connection_id, std::string_view database, std::string_view table);
// The same in a given UI (the app's own above).
void open_table_info(vuzar::ui_t& ui, std::string_view connection_id, std::string_view database,
                     std::string_view table);
// Sends the three queries again (plus a background read of the database list), or settles every
// section with TABLE_INFO_NOT_CONNECTED when the connection is missing or not connected.
void refresh_table_info();
// Takes every app-side reply (request id below 0), whether the dialog's or not; the caller frees
// it. A reply of the dialog's connection, version and a pending section's id settles that section
// with the reply's main result (an error result when the reply failed).
bool take_table_info_reply(const connection_session_t& connection, zevod::reply_t& reply);
// The first step of every frame's input: when the connection went away, is not connected or
// connected again since the queries went out, every pending section settles with
// TABLE_INFO_CONNECTION_CHANGED, since its reply can't arrive.
void notice_table_info_connection();
// Input, once a frame; nothing unless the dialog is open.
void update_table_info(vuzar::ui_t& ui);
// Layout, once a frame; nothing unless the dialog is open.
void build_table_info(vuzar::ui_t& ui);
// Frees the strings and results and forgets the pending ids; the section, selection, scroll
// states, form and dialog record stay.
void table_info_destroy(table_info_t& state);

// The copy of a section's row: "column: value\n" per result column, NULL written as "NULL".
std::string table_info_copy_text(const zevod::result_t& result, int64_t row);
// A list row's label: the first column's text, with " · " and the "Column" column's text when
// that is not empty and differs from it.
std::string table_info_row_label(const zevod::result_t& result, int64_t row);

// Registers "sources.table-info" and fills the window's and the reply dispatch's hooks.
void use_table_info();

}  // namespace vornel
