// Saving query tabs to files, without overwriting a file that changed under the tab: a save
// compares the file on disk with the document's stamp and baseline and, when somebody else
// changed it, asks through the file-conflict box (Save as, Reload, Overwrite) instead of
// writing. Also saving a copy of a definition tab's CREATE text.
//
// Callers: the save commands, the close-tab prompt and the run guard (save_tab_file); the
// window's input and build each frame (update_file_conflict_prompt, build_file_conflict_prompt).
// UI thread only.
#pragma once

#include <string>
#include <string_view>

namespace vornel {

struct tab_t;

// The id of the tab whose save met a changed file; empty while no conflict is pending.
extern std::string file_conflict_tab;
inline constexpr std::string_view FILE_CONFLICT_BOX_ID = "files/conflict";

// Saves a query tab to its file (through Save as when it has none). Gives false for another
// kind of tab, a failed write, a cancelled dialog, and a changed file (the box opens).
bool save_tab_file(tab_t& tab);
// Asks for a path and writes there; the path becomes the tab's file and names the tab.
bool save_tab_as(tab_t& tab);
// Writes the tab's text to the path and makes it the new baseline; says "Saved %".
bool write_tab_file(tab_t& tab, const std::string& path);
// The file can be read and holds exactly these bytes.
bool file_holds(const std::string& path, std::string_view text);

void build_file_conflict_prompt();
void update_file_conflict_prompt();

// A definition tab's CREATE text, saved as a copy; the tab stays without a file.
bool save_definition_copy(tab_t& tab);
bool write_definition_copy(tab_t& tab, const std::string& path);

}  // namespace vornel
