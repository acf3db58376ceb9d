// The program's real start-up and frame loop with a test hook, for the kill test: every frame
// asks for the next frame at once, gives each open tab a new text and saves at once (as if 30
// seconds had passed), so a kill at any moment lands in the middle of some save. With
// STARTUP_CHILD_QUIT set it instead closes the window at its first frame and quits normally;
// with STARTUP_CHILD_VAULT_FRAMES it counts the frames drawn while the vault opens.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/startup.h"
#include "app/tabs.h"
#include "app/update.h"
#include "program/startup.h"
#include "vuzar/app/app_log.h"
#include "vuzar/ui.h"

namespace {

int64_t frame = 0;

// A tab's text for a frame: its number and a body whose length and letter follow from it, so
// a reader can tell a whole text from a torn one.
std::string text_of(int64_t n) {
    return "frame " + std::to_string(n) + "\n" + std::string(2000 + n % 3000, static_cast<char>('a' + n % 26)) +
           "\nend\n";
}

}  // namespace

int main() {
    bool quit = std::getenv("STARTUP_CHILD_QUIT") != nullptr;
    if (std::getenv("STARTUP_CHILD_VAULT_FRAMES")) {
        // Counts the frames drawn while the vault opens, logs them once it opened (or stayed
        // locked) and quits.
        vornel::app_hooks.update_window = [](vuzar::ui_t& ui) {
            if (vornel::vault_opening()) {
                frame++;
                return;
            }
            if (ui.close_requested || frame < 0) return;
            vuzar::app_log("Frames while the vault opened: %", frame);
            frame = -1;
            ui.close_requested = true;
        };
        int code = vornel::run_vornel();
        std::fflush(stdout);
        _exit(code);
    }
    int64_t start = static_cast<int64_t>(getpid()) * 100000;  // texts differ from run to run
    vornel::app_hooks.update_window = [quit, start](vuzar::ui_t& ui) {
        if (quit) {
            ui.close_requested = true;
            return;
        }
        frame++;
        for (vornel::tab_t& tab : vornel::open_tabs)
            vornel::tab_hooks.set_editor_text(vornel::tab_sql_editor_id(tab), text_of(start + frame));
        vornel::save_requested = true;
        vuzar::request_redraw();
    };
    int code = vornel::run_vornel();
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(code);
}
