// The frame update, the autosave and the quit. The frame loop calls update_frame every frame
// until the quit's stop phase begins, request_quit when a close is asked for, and
// stopped_for_quit every frame once the quit was granted. The quit runs in a fixed order: ask
// about open transactions, save everything, stop every server session, give the cancels half a
// second to reach their servers, then wait for running exports. UI thread only.
#pragma once

#include <string>
#include <string_view>

#include "app/startup.h"

namespace vornel {

extern bool quitting;                // the quit was granted; never cleared
extern double stop_started_at;       // when the stop phase began; 0 until then
extern std::string quit_save_error;  // the failures of the last save at quit, one a line
extern double last_autosave;         // UI clock; 0 at start, so the first autosave comes after 30 s
extern bool save_requested;          // save at the next frame, whatever the time
extern bool autosave_failing;        // the autosave's failure toast is up
extern bool app_busy;                // UI scripts wait while it is set

inline constexpr double AUTOSAVE_SECONDS = 30;
// How long a due autosave waits for the writer to warm the memory its snapshots copy into.
inline constexpr double WARM_WAIT_SECONDS = 2;
inline constexpr std::string_view QUIT_BOX_ID = "app/quit";
inline constexpr std::string_view STOP_BOX_ID = "app/stopping";

// The two boxes of the quit, for build_quit_prompt.
app_box_t quit_box();
app_box_t stop_box();
bool quit_box_is_open();
bool stop_box_is_open();

void update_frame(vuzar::ui_t& ui);
void autosave_workspace();
// Saves the open tabs, the activity and the settings (storing the window's place first, except
// in a UI script run); every failure's text, one a line, in that order; empty when all saved.
std::string save_workspace();
void request_quit(vuzar::ui_t& ui);
bool stopped_for_quit(vuzar::ui_t& ui);

// Every global above back to its start value.
void reset_quit_state();

}  // namespace vornel
