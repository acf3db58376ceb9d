// What the X server shows of a real window on the test display's software renderer, where frames
// are presented by part copies: after every kind of resize (made by another X client, as a
// window manager makes them) the window shows exactly the frame the program drew, and an X error
// from a present is logged and leaves the window presented whole by swaps from then on.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "support/patience.h"
#include "vuzar/draw/frame_draw.h"
#include "vuzar/input/frame_input.h"
#include "vuzar/platform/gl_renderer.h"
#include "vuzar/platform/platform.h"
#include "vuzar/platform/platform_log.h"
#include "vuzar/ui.h"

// After the kit's headers, whose names Xlib's macros would otherwise reach.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern "C" Display* glfwGetX11Display(void);

using namespace vuzar;

namespace window_present_ui_test {

// A picture whose every edge shows where it stands: a square of its own colour at each corner,
// bars along the edges, and a small ticker that changes each frame (so that frames after the
// first are presented by parts).
void scene_draw(ui_t&, widget_record_t& r, rect_t rect) {
    const float w = rect.w, h = rect.h;
    draw_rect({0, 0, w, h}, {0.15f, 0.15f, 0.2f, 1});
    draw_rect({0, 0, w, 6}, {0.9f, 0.9f, 0.1f, 1});
    draw_rect({0, h - 6, w, 6}, {0.1f, 0.9f, 0.9f, 1});
    draw_rect({0, 0, 40, 40}, {1, 0, 0, 1});
    draw_rect({w - 40, 0, 40, 40}, {0, 1, 0, 1});
    draw_rect({0, h - 40, 40, 40}, {0, 0, 1, 1});
    draw_rect({w - 40, h - 40, 40, 40}, {1, 1, 1, 1});
    const float shade = static_cast<float>(r.config.flags % 7) / 6;
    draw_rect({100, 100, 30, 20}, {shade, 0.5f, 1 - shade, 1});
}

// A scrolled area over the scene: rows of coloured cells cut to a clip, at an origin the scroll
// moves, each row a band of its own. Row `changed` draws its cells in another colour.
float scrolled = 0;
int changed = -1;
void rows_draw(ui_t&, widget_record_t&, rect_t rect) {
    draw_rect({0, 0, rect.w, rect.h}, {0.15f, 0.15f, 0.2f, 1});
    draw_rect({100, 340, 30, 40}, {1, 0, 0, 1});  // under the area's lower edge
    push_clip({50, 60, 400, 300}, true);
    const float x = 50 - scrolled, y = 60;
    moved_area_begin(7, x, y);
    for (int row = 0; row < 15; ++row) {
        moved_area_band(static_cast<float>(row) * 20, 20, static_cast<uint64_t>(row == changed ? 100 + row : row));
        for (int k = 0; k < 40; ++k) {
            const float shade = static_cast<float>((k * 5 + row * 3) % 11) / 10;
            const color_t ink = row == changed ? color_t{1, shade, 0, 1} : color_t{shade, 1 - shade, 0.5f, 1};
            draw_rect({x + static_cast<float>(k * 23 + row), y + static_cast<float>(row) * 20 + 4, 11, 12}, ink);
        }
    }
    moved_area_end();
    pop_clip();
}

widget_kind_t scene_kind(void (*draw)(ui_t&, widget_record_t&, rect_t)) {
    widget_kind_t k;
    k.name = "scene";
    k.draw = draw;
    k.stays_in = stays_in_box;
    k.frame_key = frame_key_plain;
    return k;
}
const widget_kind_t SCENE = scene_kind(scene_draw);
const widget_kind_t ROWS = scene_kind(rows_draw);

struct window_size_t {
    int width;
    int height;
};

std::vector<std::string>& logged() {
    static std::vector<std::string> lines;
    return lines;
}

class Presenting : public testing::Test {
  protected:
    static inline ui_t* ui = nullptr;
    static inline Display* other = nullptr;  // the test's own connection: another X client
    static inline uint64_t tick = 0;
    static inline const widget_kind_t* kind = &SCENE;  // what the frames build

    static void SetUpTestSuite() {
        open_result_t result = window_open("Vornel", 640, 480, false, -1, -1, 1);
        ASSERT_TRUE(result.ok) << result.error;
        ASSERT_TRUE(platform_gl_presents_parts(platform_window().handle));
        ui = new ui_t;
        other = XOpenDisplay(nullptr);
        ASSERT_NE(other, nullptr);
    }
    void SetUp() override {
        logged().clear();
        platform_set_log([](std::string_view line) { logged().emplace_back(line); });
    }
    void TearDown() override { platform_set_log(nullptr); }

    static Window window() { return static_cast<Window>(platform_window_system_id()); }

    // One turn of the program's frame loop.
    static void frame() {
        request_redraw();
        frame_input(*ui);
        const window_state_t& w = platform_window();
        build_begin(*ui, static_cast<float>(w.width), static_cast<float>(w.height));
        widget_config_t config;
        config.flags = ++tick;
        boxel_box_config_t box;
        box.width = boxel_grow();
        box.height = boxel_grow();
        widget_begin(*ui, *kind, p_id("scene"), box, config);
        boxel_box_end(ui->layout);
        build_end(*ui);
        frame_draw(*ui);
    }

    // Frames until the program has the window at this size.
    static bool frames_until(window_size_t size) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(test::PATIENCE_MS);
        while (std::chrono::steady_clock::now() < end) {
            frame();
            if (platform_window().width == size.width && platform_window().height == size.height) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    // Differences between what the X server shows of the window and the program's own picture
    // of the frame drawn last, with the first one's place. The window is raised first and read
    // while the server is grabbed and nothing else stands above it, so that another test's
    // window on the shared display can't cover it. What a raise (or another test's window going
    // away) uncovers is drawn again only once the program has taken the server's expose, which
    // may come a few frames later on a loaded machine: so a difference is read again a few times,
    // a frame apart. A picture that stays wrong, as the faults this test is for leave it, differs
    // every time.
    static std::string shown_differs() {
        int rereads = 5;
        for (int attempt = 0; attempt < 100; ++attempt) {
            XRaiseWindow(other, window());
            XSync(other, False);
            frame();  // draws again what a raise uncovered
            const int w = platform_window().width, h = platform_window().height;
            std::vector<uint8_t> drawn(static_cast<size_t>(w) * h * 4);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, drawn.data());
            XSync(glfwGetX11Display(), False);  // the presents are done
            XGrabServer(other);
            Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            bool covered = false;
            if (XQueryTree(other, DefaultRootWindow(other), &root, &parent, &children, &count)) {
                for (unsigned int i = count; i-- > 0 && children[i] != window();) {
                    XWindowAttributes a;
                    covered |=
                        XGetWindowAttributes(other, children[i], &a) && a.map_state == IsViewable && a.x < w && a.y < h;
                }
                XFree(children);
            }
            XImage* image = covered ? nullptr : XGetImage(other, window(), 0, 0, w, h, AllPlanes, ZPixmap);
            XUngrabServer(other);
            XSync(other, False);
            if (covered) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
            }
            if (!image) return "the window could not be read";
            int64_t differ = 0;
            std::string first;
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    const unsigned long pixel = XGetPixel(image, x, y);
                    const uint8_t* gl = &drawn[(static_cast<size_t>(h - 1 - y) * w + x) * 4];
                    const bool same =
                        ((pixel >> 16) & 255) == gl[0] && ((pixel >> 8) & 255) == gl[1] && (pixel & 255) == gl[2];
                    if (!same && differ++ == 0) first = " from " + std::to_string(x) + ", " + std::to_string(y);
                }
            }
            XDestroyImage(image);
            if (differ != 0 && rereads-- > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
            }
            return differ == 0 ? std::string() : std::to_string(differ) + " pixels differ" + first;
        }
        return "another window stayed above the window";
    }
};

// Each step resizes the window from outside, one size after another as quickly as the program
// takes them (a frame between them, not waiting for it to see the size), then reads the window.
TEST_F(Presenting, TheWindowShowsTheDrawnFrameAfterEveryResize) {
    struct step_t {
        const char* what;
        std::vector<window_size_t> sizes;
    };
    const step_t steps[] = {
        {"enlarge", {{1000, 720}}},
        {"shrink", {{700, 500}}},
        {"enlarge again", {{1200, 860}}},
        {"several in quick succession", {{900, 600}, {1100, 700}, {800, 560}, {1300, 900}, {1000, 640}}},
        {"the screen's full size", {{1920, 1080}}},
        {"640 by 420", {{640, 420}}},
    };
    frame();
    ASSERT_EQ(shown_differs(), "") << "before any resize";
    for (const step_t& step : steps) {
        SCOPED_TRACE(step.what);
        for (window_size_t size : step.sizes) {
            XResizeWindow(other, window(), static_cast<unsigned>(size.width), static_cast<unsigned>(size.height));
            XSync(other, False);
            frame();
        }
        ASSERT_TRUE(frames_until(step.sizes.back()));
        // Once the back buffer is known to have the size, the ticker's frames are copied by parts.
        const uint64_t parts = frame_draw_counts().parts;
        for (int i = 0; i < 3; ++i) frame();
        EXPECT_GT(frame_draw_counts().parts, parts);
        EXPECT_EQ(shown_differs(), "");
        EXPECT_EQ(logged(), std::vector<std::string>{});
    }
}

// A frame whose scrolled area moved by whole pixels moves the last picture's pixels within the
// window's back buffer and draws only the rest: the back buffer holds what the whole frame draws,
// and the window shows it.
TEST_F(Presenting, AMovedFrameShowsWhatTheWholeFrameDraws) {
    kind = &ROWS;
    auto read = [] {
        const int w = platform_window().width, h = platform_window().height;
        std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    };
    struct step_t {
        const char* what;
        float scroll;
        int changed;
    } steps[] = {
        {"scrolled right", 7, -1},
        {"again, a row changing", 7, 4},
        {"back left", -5, -1},
        {"further left, the last row changing", -9, 14},
    };
    frame();
    frame();
    for (const step_t& step : steps) {
        SCOPED_TRACE(step.what);
        scrolled += step.scroll;
        changed = step.changed;
        const uint64_t moves = frame_draw_counts().moves;
        frame();
        EXPECT_EQ(frame_draw_counts().moves, moves + 1);
        const std::vector<uint8_t> moved = read();
        EXPECT_EQ(shown_differs(), "");
        frame_reference_reset();
        frame();
        EXPECT_TRUE(read() == moved) << "the moved frame differs from the whole frame";
    }
    kind = &SCENE;
}

// A present the server refuses: the window shrinks behind the back end's back and a swap it
// didn't make gives the back buffer the new size, so the frame's copy of the old size falls
// outside the buffer. The error is logged with its codes; the frames after it are swapped whole
// and show what was drawn. (Last in the file: part presenting stays off for the run.)
TEST_F(Presenting, AnXErrorFromAPresentIsLoggedAndFramesArePresentedWholeAfter) {
    XResizeWindow(other, window(), 640, 420);
    XSync(other, False);
    ASSERT_TRUE(frames_until({640, 420}));
    ASSERT_TRUE(ui_gl_state().keeps_picture);
    XResizeWindow(other, window(), 500, 300);
    XSync(other, False);
    platform_gl_swap(platform_window().handle);
    const window_state_t& w = platform_window();
    build_begin(*ui, static_cast<float>(w.width), static_cast<float>(w.height));
    boxel_box_config_t box;
    box.width = boxel_grow();
    box.height = boxel_grow();
    widget_begin(*ui, SCENE, p_id("scene"), box, {});
    boxel_box_end(ui->layout);
    build_end(*ui);
    platform_pump_state().exposed = true;  // a whole frame, copied at the size the back end knows
    frame_draw(*ui);
    XSync(glfwGetX11Display(), False);  // the error comes back

    int opcode = 0, event = 0, error = 0;
    ASSERT_TRUE(XQueryExtension(other, "MIT-SHM", &opcode, &event, &error));
    ASSERT_EQ(logged().size(), 1u);
    EXPECT_EQ(logged()[0], "X error BadValue (integer parameter out of range for operation): request code " +
                               std::to_string(opcode) +
                               ", minor code 3, error code 2, from presenting; the window is presented whole from "
                               "now on.");

    ASSERT_TRUE(frames_until({500, 300}));
    const frame_draw_counts_t before = frame_draw_counts();
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_FALSE(ui_gl_state().keeps_picture);
    EXPECT_EQ(frame_draw_counts().parts, before.parts);
    EXPECT_EQ(shown_differs(), "");
    XResizeWindow(other, window(), 820, 540);
    XSync(other, False);
    ASSERT_TRUE(frames_until({820, 540}));
    EXPECT_EQ(shown_differs(), "");
    EXPECT_EQ(logged().size(), 1u);
}

}  // namespace window_present_ui_test
