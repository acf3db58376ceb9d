// Closing a tab at the user's request: the tab's open transactions are dealt with first (the
// ending question), then a tab with unsaved text or unapplied schema changes asks whether to keep
// them ("Save changes?" / "Apply changes?", box shell/close). The box remembers the tab by id, so
// its answer finds the tab wherever it moved, and does nothing once the tab is gone.
//
// Callers: a document tab's close button and "file.close-tab" (through command_hooks), go_on once
// an ending asked for a close has finished, and the window's update and build each frame.
// UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "app/startup.h"

namespace vuzar {
struct ui_t;
}

namespace vornel {

struct tab_t;

inline constexpr std::string_view CLOSE_BOX_ID = "shell/close";

// The tab the close box asks about; empty while it is not in use.
extern std::string close_prompt_tab_id;

void request_close_tab(int64_t index);
// Saves the tab to its file and closes it once saved; a failed or cancelled save keeps it open.
void save_and_close_tab(std::string_view tab_id);
// The close box for the remembered tab (a query tab with an empty name when it is gone).
app_box_t close_box();
void update_close_tab_prompt(vuzar::ui_t& ui);
void build_close_tab_prompt(vuzar::ui_t& ui);

// Fills the close seams of the command table and the window.
void use_close_tab_prompt();

}  // namespace vornel
