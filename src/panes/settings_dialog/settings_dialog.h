// The Settings dialog: the look (theme and mode), the keyboard shortcuts and the time after which
// an idle tab's connection is closed. It edits the application's `settings` record in place and
// writes settings.cfg in the frame a change is seen: there is no Cancel, "Done" only closes.
// When settings.cfg could not be read at start-up the dialog says so, and nothing is written
// (the settings layer refuses), so changes last until the program closes.
//
// The app's "Settings…" command calls settings_dialog_open; the window shell calls the update and
// the build every frame, and both do nothing while the dialog is closed. UI thread only.
#pragma once

#include <cstdint>

#include "vuzar/widgets/dialogs.h"
#include "vuzar/widgets/form.h"

namespace vuzar {
struct ui_t;
}

namespace vornel {

enum class settings_section_t : uint8_t { APPEARANCE = 0, KEYBOARD_SHORTCUTS = 1, CONNECTIONS = 2 };

extern vuzar::dialog_t settings_dialog;
extern vuzar::form_t settings_form;
extern settings_section_t settings_section;  // kept from one opening to the next
extern int64_t saved_idle_minutes;           // tab_idle_minutes as last saved or found at opening

// Takes the current idle minutes as saved and opens the dialog on the section shown last.
void settings_dialog_open(vuzar::ui_t& ui);
// The sidebar's presses, the appearance rows' and the shortcut page's changes, the idle minutes
// the stepper wrote, each saved at once; "Done" and the close button close the dialog.
void update_settings_dialog(vuzar::ui_t& ui);
void build_settings_dialog(vuzar::ui_t& ui);

}  // namespace vornel
