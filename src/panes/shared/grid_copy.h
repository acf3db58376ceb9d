// The grid's copies: a rectangle of result cells put on the clipboard as values (format 0), as
// tab-separated lines under a header line (1), as CSV (2) or as INSERT statements (3), with the
// confirmation toast. The bytes are the stored cells, unchanged: no quoting in formats 0 and 1 (a
// TAB or line feed inside a value stays), no defusing of cells that start with "=", "+", "-" or
// "@" in any format. Every line ends with LF alone. INSERT statements into a table leave out the
// columns the server computes, as the table list read from the server tells them: they wait while
// that list is being read, and are refused where the table can't be found in it.
//
// Rows of a range are positions in the result's visible rows, so a copy follows the grid's sort
// and filter. Callers: the grid's four copy commands and the results' "Copy to Clipboard as TSV".
// UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "app/export.h"

namespace vuzar {
struct ui_t;
}

namespace vornel {

struct query_session_t;
struct query_result_t;

enum class copy_format_t : uint8_t { VALUES = 0, WITH_HEADERS = 1, CSV = 2, INSERT = 3 };

struct grid_copy_text_t {
    bool ok = false;  // false: INSERT statements with the tab's connection gone, or refused
    std::string text;
    std::string refusal;  // why the INSERT statements can't be written (a value or name not sent back exactly)
    // The tables of the result's database are being read, which the INSERT statements wait for
    // (`refusal` says so): which columns the server computes is known once they are in.
    bool waiting = false;
};
// The clipboard text of the range in the format; INSERT statements are written for the engine of
// the session's connection with the SQL rules in force there.
grid_copy_text_t grid_copy_text(const query_session_t& session, const query_result_t& result, const cell_range_t& range,
                                copy_format_t format);

// "Copied value" for one cell in format 0, else "Copied N row(s)".
std::string copy_confirmation(const cell_range_t& range, copy_format_t format);

// Puts the text on the clipboard and shows the confirmation (logged "Shown: %" first); INSERT
// statements without the tab's connection copy and show nothing. INSERT statements that wait for
// the tables show that they do, and are copied by finish_waiting_copy; a newer copy drops them.
void copy_grid(const query_session_t& session, const query_result_t& result, const cell_range_t& range,
               copy_format_t format);
// Once a frame: copies the waiting INSERT statements when the tables are in, while their tab still
// shows that result; else drops them.
void finish_waiting_copy();

// grid.copy ("Copy", cmd C), grid.copy-headers, grid.copy-csv and grid.copy-insert over the focused
// grid's selected rectangle; Copy as INSERT also needs the tab's connection.
void register_grid_copy_commands(vuzar::ui_t& ui);

}  // namespace vornel
