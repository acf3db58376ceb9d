// The results' export menu and its three commands: the current result to a CSV or JSON file
// (the file is written on a thread of its own by the exports of app/export.h) or to the clipboard
// as tab-separated text with a header line (the grid's copy, format 1, over the visible rows).
//
// An export takes the mode the umask gives a new file, as the user chose the place; it is written
// next to the target and renamed over it, so a symlink at the target is replaced, not written
// through. Callers: the query pane (its export menu while open, the results.* commands). UI thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vuzar {
struct ui_t;
}

namespace vornel {

struct tab_t;

// The tab's name less a final ".sql" (exactly that, case and all).
std::string export_base_name(std::string_view tab_name);

// The menu qpane/export_menu while it is the open popup.
void build_export_menu(vuzar::ui_t& ui);
// data 0: CSV file, 1: JSON file, 2: TSV to the clipboard. Nothing without an active tab and a
// current result; a cancelled file dialog does nothing.
void export_query_result(vuzar::ui_t& ui, int64_t data);

// Fills the query pane's export seams with the two above.
void use_result_export();

}  // namespace vornel
