// What the UI kit's platform and drawing code read of a running UI script: the script's clock,
// screen, scale, title-bar values and clipboard. The UI script harness owns and fills this
// state; until it marks a run as active, everything reads the real platform instead.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vuzar {

struct ui_t;

// The script's title-bar values, in points (multiplied by the script's scale when used).
struct script_title_bar_t {
    int32_t kind = 0;
    float height = 0;
    float leading = 0;
    float trailing = 0;
    float buttons = 0;  // the part of the top row left to the platform's window buttons
};

struct script_run_t {
    bool running = false;      // a UI script drives this process
    double clock = 0;          // seconds, advanced by the script's own steps
    int64_t screen_width = 0;  // the script's screen size in points
    int64_t screen_height = 0;
    float scale = 1;  // the script's display scale
    script_title_bar_t title_bar;
    std::string clipboard;         // the script's clipboard text
    bool light_theme = false;      // its "theme" command chose light: the System mode resolves to light
    std::vector<uint8_t> picture;  // the drawn frame the script asked for: RGBA, rows top-down
};

// The one script state of the process (UI thread only).
script_run_t& script_run();

// Whether the running script wants this frame's picture (a screenshot or a film frame); frame
// drawing then reads it back into script_run().picture. Always false outside a script run.
bool script_wants_picture();

// The end of every drawn frame in a script run, after the picture was taken (picture says
// whether it was): the harness takes its screenshots and film frames and notes the ids and
// texts its steps wait for. Does nothing outside a script run.
void script_frame_end(ui_t& ui, bool picture);

}  // namespace vuzar
