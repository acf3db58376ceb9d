// The file dialog holds the main window: a stub zenity on PATH stays open until the test lets it
// go, and meanwhile a second X connection of the test types into the main window. Those keys are
// dropped as the dialog closes, never played into the window by the next frame's pump; keys
// typed with no dialog open still arrive. The dialog is told to be modal to the main window.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/patience.h"
#include "vuzar/platform/file_dialog.h"
#include "vuzar/platform/platform.h"
#include "vuzar/ui.h"
#include "zenity_stub.h"

// After the kit's headers, whose names Xlib's macros would otherwise reach.
#include <X11/Xlib.h>
#include <X11/keysym.h>

using namespace vuzar;
namespace fs = std::filesystem;

namespace file_dialog_ui_test {

// Notes its arguments, then answers once the test has typed (the file "go"), within two minutes.
constexpr const char* STUB = R"(#!/bin/sh
PATH=/usr/bin:/bin
for a in "$@"; do printf '%s\n' "$a"; done > "$STUB_DIR/argv.tmp"
mv "$STUB_DIR/argv.tmp" "$STUB_DIR/argv"
i=0
while [ ! -e "$STUB_DIR/go" ] && [ $i -lt 2400 ]; do sleep 0.05; i=$((i+1)); done
printf '%s\n' "$STUB_DIR/out.sql"
)";

// Sends a press and a release of the key "x" to the window from a connection of its own, as
// another program's keys reach it.
void type_x(uint64_t window) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    for (int type : {KeyPress, KeyRelease}) {
        XEvent event{};
        event.xkey.type = type;
        event.xkey.display = display;
        event.xkey.window = static_cast<Window>(window);
        event.xkey.root = DefaultRootWindow(display);
        event.xkey.subwindow = None;
        event.xkey.time = CurrentTime;
        event.xkey.same_screen = True;
        event.xkey.keycode = XKeysymToKeycode(display, XK_x);
        XSendEvent(display, static_cast<Window>(window), True, type == KeyPress ? KeyPressMask : KeyReleaseMask,
                   &event);
    }
    XSync(display, False);
    XCloseDisplay(display);
}

// Whether this pump's events hold a key or a typed character.
bool pump_has_keys() {
    for (const platform_event_t& event : platform_pump_state().events)
        if (event.kind == platform_event_kind_t::TEXT ||
            (event.kind == platform_event_kind_t::KEYBOARD && event.key < KEY_MOUSE_LEFT))
            return true;
    return false;
}

bool wait_for(const auto& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(test::PATIENCE_MS);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class FileDialogWindow : public testing::Test {
  protected:
    zenity_stub::zenity_stub_t stub;
    fs::path& dir = stub.dir;

    static void SetUpTestSuite() {
        open_result_t result = window_open("Vornel", 320, 240, false, -1, -1, 1);
        ASSERT_TRUE(result.ok) << result.error;
    }
    void SetUp() override { stub.install(STUB); }
    void TearDown() override { stub.remove(); }
};

TEST_F(FileDialogWindow, KeysTypedAtTheWindowWhileTheDialogIsOpenAreDropped) {
    const uint64_t window = platform_window_system_id();
    ASSERT_NE(window, 0u);

    // Without a dialog the window takes the keys: the pump below is not blind to them.
    type_x(window);
    EXPECT_TRUE(wait_for([] {
        platform_pump();
        return pump_has_keys();
    }));

    std::thread typist([&] {
        if (!wait_for([&] { return fs::exists(dir / "argv"); })) return;
        type_x(window);
        std::ofstream(dir / "go") << "";
    });
    file_dialog_result_t result = choose_save_file("Export", "", "out", {"SQL", {}}, "Save");
    typist.join();
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.path, (dir / "out.sql").string());

    // The next frames' pumps find nothing of what was typed during the dialog.
    for (int frame = 0; frame < 5; ++frame) {
        platform_pump();
        EXPECT_FALSE(pump_has_keys()) << "frame " << frame;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    std::ifstream in(dir / "argv");
    std::vector<std::string> argv;
    for (std::string line; std::getline(in, line);) argv.push_back(line);
    EXPECT_EQ(argv,
              (std::vector<std::string>{"--file-selection", "--save", "--confirm-overwrite", "--modal",
                                        "--attach=" + std::to_string(window), "--title=Export", "--filename=out"}));
}

}  // namespace file_dialog_ui_test
