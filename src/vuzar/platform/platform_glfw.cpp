// The platform layer on GLFW 3.3: the window with its OpenGL 3.2 core context, its placement
// on the screen's work area and its size limits, the clipboard, and hidden contexts for
// offscreen drawing, and the event pump: GLFW's callbacks turn the window's input into the
// pump's events, and the idle wait sleeps in the system until there is something to draw. The
// rules themselves are the pure functions of platform.cpp; this file only reads the system and
// applies their results. UI thread only, but for platform_wake_from_thread.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

// GLFW's X11 build exports its window's X id; its native header would also want the X headers,
// whose macros clash with the kit's names. An X Window is an unsigned long.
extern "C" unsigned long glfwGetX11Window(GLFWwindow* window);

#include "vuzar/input/script_run.h"
#include "vuzar/platform/clipboard_x11.h"
#include "vuzar/platform/gl_renderer.h"
#include "vuzar/platform/platform.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"

namespace vuzar {

namespace {

std::string last_glfw_error;

// Set once a window exists: from then on another thread may end the UI thread's wait in GLFW
// (GLFW is never terminated, so it stays set). Any thread reads it.
std::atomic<bool> system_wakeable{false};

// The wait of a UI thread without a window: another thread's frame request ends it.
std::mutex windowless_lock;
std::condition_variable windowless_wake;

// How many times the idle wait came back from the system (UI thread).
uint64_t wait_wakes = 0;

void keep_glfw_error(int, const char* description) {
    last_glfw_error = description ? description : "unknown error";
}

// GLFW starts once per process, on first need; false when there is no display to talk to.
bool glfw_ready() {
    static bool tried = false;
    static bool ready = false;
    if (!tried) {
        tried = true;
        glfwSetErrorCallback(keep_glfw_error);
        ready = glfwInit() == GLFW_TRUE;
    }
    return ready;
}

GLFWwindow* as_glfw(void* handle) {
    return static_cast<GLFWwindow*>(handle);
}

bool read_work_area(work_area_t& work) {
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    if (!monitor) return false;
    int x = 0, y = 0, w = 0, h = 0;
    glfwGetMonitorWorkarea(monitor, &x, &y, &w, &h);
    if (w <= 0 || h <= 0) return false;
    work = {x, y, static_cast<int64_t>(x) + w, static_cast<int64_t>(y) + h};
    return true;
}

// What the window manager's frame adds around the client area; zero without one.
struct frame_extents_t {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

frame_extents_t read_frame(GLFWwindow* window) {
    frame_extents_t frame;
    glfwGetWindowFrameSize(window, &frame.left, &frame.top, &frame.right, &frame.bottom);
    return frame;
}

// An OpenGL 3.2 core context without the debug flag.
void context_hints() {
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_API);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 2);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_DEBUG_CONTEXT, GLFW_FALSE);
}

int32_t whole_pixels_up(float v) {
    if (!(v > 0)) return 0;
    float up = std::ceil(v);
    return up >= static_cast<float>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(up);
}

int clamp_to_int(int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, 1, INT_MAX));
}

// The limits last handed to the window, so an unchanged least size costs no system call.
least_client_t applied_limits;

// The window's sizes in screen units and in pixels as GLFW's size callbacks last gave them
// (read once when the window gets its callbacks): each query of them is an X round trip, and a
// frame needs them several times.
struct window_sizes_t {
    GLFWwindow* window = nullptr;
    int width = 0;
    int height = 0;
    int pixel_width = 0;
    int pixel_height = 0;
};
window_sizes_t sizes;

// Whether the largest client size must be worked out again from the work area and the frame
// extents: at first, and after the monitors, the window's place, its size or its focus changed.
bool largest_stale = true;

// Screen units to client pixels, which differ on scaled displays.
mouse_point_t window_to_pixels(double x, double y) {
    const double sx = sizes.width > 0 ? static_cast<double>(sizes.pixel_width) / sizes.width : 1.0;
    const double sy = sizes.height > 0 ? static_cast<double>(sizes.pixel_height) / sizes.height : 1.0;
    return {static_cast<float>(x * sx), static_cast<float>(y * sy)};
}

// ---- Callbacks of the window: they only append to the pump's event list ----------------------

// A KEYBOARD event (a key or a mouse button) with GLFW's modifier bits.
platform_event_t keyboard_event(uint32_t key, bool pressed, int mods) {
    platform_event_t event;
    event.kind = platform_event_kind_t::KEYBOARD;
    event.key = key;
    event.key_pressed = pressed;
    event.shift = (mods & GLFW_MOD_SHIFT) != 0;
    event.ctrl = (mods & GLFW_MOD_CONTROL) != 0;
    event.alt = (mods & GLFW_MOD_ALT) != 0;
    event.meta = (mods & GLFW_MOD_SUPER) != 0;
    return event;
}

// The cursor in client pixels. The pointer is asked for each time: it is reported outside the
// window too, where no motion events come.
mouse_point_t cursor_in_pixels(GLFWwindow* window) {
    double x = 0, y = 0;
    glfwGetCursorPos(window, &x, &y);
    return window_to_pixels(x, y);
}

void on_key(GLFWwindow*, int glfw_key, int, int action, int mods) {
    uint32_t key = platform_key_from_glfw(glfw_key);
    if (key == 0) return;
    platform_event_t event = keyboard_event(key, action != GLFW_RELEASE, mods);
    event.repeat = action == GLFW_REPEAT;
    platform_add_event(event);
}

void on_char(GLFWwindow*, unsigned int code_point) {
    platform_event_t event;
    event.kind = platform_event_kind_t::TEXT;
    event.character = code_point;
    platform_add_event(event);
}

void on_button(GLFWwindow* window, int button, int action, int mods) {
    uint32_t key = platform_key_from_glfw_button(button);
    if (key == 0) return;
    platform_event_t event = keyboard_event(key, action == GLFW_PRESS, mods);
    platform_add_event(event);
    // GLFW delivers the press while it is dispatched, so the cursor now is where it happened.
    mouse_point_t at = cursor_in_pixels(window);
    platform_note_button(static_cast<int64_t>(platform_pump_state().events.size()) - 1, key, event.key_pressed, at.x,
                         at.y, time_now());
}

void on_scroll(GLFWwindow* window, double, double y_offset) {
    // GLFW counts one notch as 1.0; the pump speaks in deltas of WHEEL_NOTCH per notch.
    double delta = std::round(y_offset * WHEEL_NOTCH);
    if (!(std::fabs(delta) >= 1)) return;
    platform_event_t event;
    event.kind = platform_event_kind_t::WHEEL;
    event.wheel_delta = static_cast<int32_t>(std::clamp(delta, -1e9, 1e9));
    event.wheel_notch = WHEEL_NOTCH;
    platform_add_event(event);
    // Like a button, the turn is routed where the pointer was as it came.
    mouse_point_t at = cursor_in_pixels(window);
    platform_note_wheel(static_cast<int64_t>(platform_pump_state().events.size()) - 1, at.x, at.y, time_now());
}

// A window manager sets the frame extents once it manages the window, which it then focuses.
void on_focus(GLFWwindow*, int focused) {
    platform_pump_state().focused = focused == GLFW_TRUE;
    largest_stale = true;
}

void on_close(GLFWwindow* window) {
    // The frame loop decides whether the window really closes.
    glfwSetWindowShouldClose(window, GLFW_FALSE);
    platform_pump_state().close = true;
    platform_event_t event;
    event.kind = platform_event_kind_t::QUIT;
    platform_add_event(event);
}

void on_drop(GLFWwindow*, int count, const char** paths) {
    if (count <= 0) return;
    std::vector<std::string> copies;
    copies.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) copies.emplace_back(paths[i] ? paths[i] : "");
    platform_add_drop(std::move(copies));
}

// Pointer moves and crossings are only noted: the idle wait decides whether they moved far
// enough to draw, and the frame reads the pointer itself.
void on_cursor(GLFWwindow*, double x, double y) {
    pump_state_t& pump = platform_pump_state();
    pump.pointer_seen = true;
    pump.pointer_x = x;
    pump.pointer_y = y;
}

void on_cursor_enter(GLFWwindow*, int) {
    platform_pump_state().pointer_crossed = true;
}

// A resize brings no event of its own; it asks for a frame so the wait ends and the new size is
// laid out.
void on_resize(GLFWwindow* window, int width, int height) {
    if (window == sizes.window) {
        sizes.pixel_width = width;
        sizes.pixel_height = height;
        largest_stale = true;
    }
    request_redraw();
}

void on_window_size(GLFWwindow* window, int width, int height) {
    if (window != sizes.window) return;
    sizes.width = width;
    sizes.height = height;
    largest_stale = true;
}

void on_window_move(GLFWwindow*, int, int) {
    largest_stale = true;
}

void on_monitor(GLFWmonitor*, int) {
    largest_stale = true;
}

// The system lost some of the window's picture (it was covered, or shown again): a window
// presented by parts must present all of it once more.
void on_refresh(GLFWwindow*) {
    platform_pump_state().exposed = true;
    request_redraw();
}

void install_callbacks(GLFWwindow* window) {
    glfwSetWindowRefreshCallback(window, on_refresh);
    glfwSetKeyCallback(window, on_key);
    glfwSetCharCallback(window, on_char);
    glfwSetMouseButtonCallback(window, on_button);
    glfwSetScrollCallback(window, on_scroll);
    glfwSetWindowFocusCallback(window, on_focus);
    glfwSetWindowCloseCallback(window, on_close);
    glfwSetDropCallback(window, on_drop);
    sizes.window = window;
    glfwGetWindowSize(window, &sizes.width, &sizes.height);
    glfwGetFramebufferSize(window, &sizes.pixel_width, &sizes.pixel_height);
    largest_stale = true;
    glfwSetFramebufferSizeCallback(window, on_resize);
    glfwSetWindowSizeCallback(window, on_window_size);
    glfwSetWindowPosCallback(window, on_window_move);
    glfwSetMonitorCallback(on_monitor);
    glfwSetCursorPosCallback(window, on_cursor);
    glfwSetCursorEnterCallback(window, on_cursor_enter);
    platform_pump_state().focused = glfwGetWindowAttrib(window, GLFW_FOCUSED) == GLFW_TRUE;
}

}  // namespace

window_place_t platform_fit_on_screen(window_place_t requested, int64_t frame_w, int64_t frame_h) {
    work_area_t work;
    if (!read_work_area(work)) return requested;
    return platform_p_fit(requested, work, frame_w, frame_h);
}

open_result_t platform_create_window(std::string_view title, int64_t width, int64_t height, int64_t x, int64_t y) {
    // A UI script is read before anything is made: a refused script ends the process here.
    script_init(width, height);
    window_state_t& window = platform_window();
    const script_run_t& script = script_run();
    if (script.running) {
        // A UI script run draws offscreen at the script's screen size and scale.
        int32_t w = static_cast<int32_t>(static_cast<float>(script.screen_width) * script.scale);
        int32_t h = static_cast<int32_t>(static_cast<float>(script.screen_height) * script.scale);
        ui_gl_state() = gl_init_offscreen(w, h);
        if (ui_gl_state().framebuffer == 0) {
            return {false, "No offscreen surface with OpenGL 3.2 can be made for the UI script."};
        }
        request_redraw();
        platform_refresh_display_metrics();
        theme_resolve_mode_choice();  // "system" now means the script's theme
        window.width = w;
        window.height = h;
        return {true, {}};
    }
    if (!glfw_ready()) return {false, "No window can be opened: " + last_glfw_error + "."};
    window.least_width = 0;
    window.least_height = 0;

    // The window is made hidden first: its frame size is known only once it exists, and the
    // fitted size and place are applied before it shows.
    std::string title_text(title);
    GLFWwindow* handle = nullptr;
    // A hardware-accelerated renderer is asked for the whole format. A software one (Mesa's
    // llvmpipe) holds every buffer in main memory and fills it on the CPU: it gets only what
    // the drawing uses, neither multisample buffers (four times the window's memory and fill,
    // for edges the drawing smooths itself) nor a depth buffer (nothing tests depth).
    const bool accelerated = platform_gl_renderer_accelerated();
    for (int samples : {4, 2, 1, 0}) {
        if (!accelerated && samples > 0) continue;
        context_hints();
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        glfwWindowHint(GLFW_DOUBLEBUFFER, GLFW_TRUE);
        glfwWindowHint(GLFW_RED_BITS, 8);
        glfwWindowHint(GLFW_GREEN_BITS, 8);
        glfwWindowHint(GLFW_BLUE_BITS, 8);
        glfwWindowHint(GLFW_ALPHA_BITS, 0);
        glfwWindowHint(GLFW_DEPTH_BITS, accelerated ? 24 : 0);
        glfwWindowHint(GLFW_STENCIL_BITS, 0);
        glfwWindowHint(GLFW_SRGB_CAPABLE, GLFW_TRUE);
        glfwWindowHint(GLFW_SAMPLES, samples);
        handle = glfwCreateWindow(clamp_to_int(width), clamp_to_int(height), title_text.c_str(), nullptr, nullptr);
        if (handle) break;
    }
    if (!handle) return {false, "No window with OpenGL 3.2 can be opened: " + last_glfw_error + "."};
    platform_x_errors_install();

    frame_extents_t frame = read_frame(handle);
    window_place_t fitted =
        platform_fit_on_screen({x, y, width, height}, frame.left + frame.right, frame.top + frame.bottom);
    glfwSetWindowSize(handle, clamp_to_int(fitted.width), clamp_to_int(fitted.height));
    // The fitted place is the outer window's top-left; x = -1 means the work area's corner.
    work_area_t work;
    bool placed = true;
    int64_t outer_x = fitted.x, outer_y = fitted.y;
    if (fitted.x == -1 || fitted.y == -1) {
        placed = read_work_area(work);
        outer_x = work.left;
        outer_y = work.top;
    }
    if (placed) glfwSetWindowPos(handle, static_cast<int>(outer_x + frame.left), static_cast<int>(outer_y + frame.top));
    glfwShowWindow(handle);

    window.handle = handle;
    window.cursor = cursor_kind_t::ARROW;  // a new window shows the arrow
    install_callbacks(handle);
    system_wakeable.store(true, std::memory_order_release);
    ui_gl_state() = gl_init(handle);
    request_redraw();
    platform_refresh_display_metrics();
    client_size_t size = platform_window_size(handle);
    window.width = size.width;
    window.height = size.height;
    return {true, {}};
}

void platform_set_window_least_size(float least_width, float least_height) {
    window_state_t& window = platform_window();
    window.least_width = whole_pixels_up(least_width);
    window.least_height = whole_pixels_up(least_height);
    if (!window.handle) return;
    work_area_t work;
    if (largest_stale && read_work_area(work)) {
        largest_stale = false;
        frame_extents_t frame = read_frame(as_glfw(window.handle));
        client_size_t largest = platform_p_largest_client(work, frame.left + frame.right, frame.top + frame.bottom);
        window.largest_width = largest.width;
        window.largest_height = largest.height;
    }
    least_client_t limits = platform_p_least_client({window.least_width, window.least_height},
                                                    {window.largest_width, window.largest_height});
    if (limits.has == applied_limits.has && limits.size.width == applied_limits.size.width &&
        limits.size.height == applied_limits.size.height) {
        return;
    }
    applied_limits = limits;
    if (limits.has) {
        glfwSetWindowSizeLimits(as_glfw(window.handle), std::max(limits.size.width, 0), std::max(limits.size.height, 0),
                                GLFW_DONT_CARE, GLFW_DONT_CARE);
    } else {
        glfwSetWindowSizeLimits(as_glfw(window.handle), GLFW_DONT_CARE, GLFW_DONT_CARE, GLFW_DONT_CARE, GLFW_DONT_CARE);
    }
}

client_size_t platform_window_size(void* handle) {
    if (!handle) return {};
    int w = sizes.pixel_width, h = sizes.pixel_height;
    if (as_glfw(handle) != sizes.window) glfwGetFramebufferSize(as_glfw(handle), &w, &h);
    if (w < 0 || h < 0) return {};
    return {w, h};
}

window_place_t window_place_on_screen() {
    const window_state_t& window = platform_window();
    if (!window.handle) return {0, 0, window.width, window.height};
    int client_x = 0, client_y = 0;
    glfwGetWindowPos(as_glfw(window.handle), &client_x, &client_y);
    frame_extents_t frame = read_frame(as_glfw(window.handle));
    client_size_t size = platform_window_size(window.handle);
    return {client_x - frame.left, client_y - frame.top, size.width, size.height};
}

void clipboard_set(std::string_view text) {
    if (script_run().running) {
        script_set_clipboard(text);
        return;
    }
    if (!glfw_ready()) return;
    glfwSetClipboardString(as_glfw(platform_window().handle), std::string(text).c_str());
    platform_x11_clipboard_taken(text);
}

// Not GLFW's read: it waits for another program's answer without a limit (clipboard_x11.h).
std::string clipboard_get() {
    const script_run_t& script = script_run();
    if (script.running) return script.clipboard;
    if (!glfw_ready()) return {};
    return platform_x11_clipboard_read();
}

void* platform_gl_hidden_context() {
    if (!glfw_ready()) return nullptr;
    context_hints();
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_SAMPLES, 0);
    GLFWwindow* hidden = glfwCreateWindow(16, 16, "vuzar offscreen GL", nullptr, nullptr);
    platform_x_errors_install();
    if (hidden) glfwMakeContextCurrent(hidden);
    return hidden;
}

void platform_gl_make_current(void* handle) {
    glfwMakeContextCurrent(as_glfw(handle));
}

void platform_gl_swap(void* handle) {
    glfwSwapBuffers(as_glfw(handle));
}

// ---- Cursors ---------------------------------------------------------------------------------

namespace {

uint64_t cursor_changes = 0;

// The system's standard cursors, made once on first need; null (the default arrow) for one
// that can't be made.
GLFWcursor* standard_cursor(cursor_kind_t kind) {
    static GLFWcursor* cursors[6] = {};
    static bool made = false;
    if (!made) {
        made = true;
        constexpr int shapes[6] = {GLFW_ARROW_CURSOR,   GLFW_IBEAM_CURSOR,   GLFW_CROSSHAIR_CURSOR,
                                   GLFW_HRESIZE_CURSOR, GLFW_VRESIZE_CURSOR, GLFW_HAND_CURSOR};
        for (int i = 0; i < 6; ++i) cursors[i] = glfwCreateStandardCursor(shapes[i]);
    }
    size_t index = static_cast<size_t>(kind);
    return index < 6 ? cursors[index] : nullptr;
}

}  // namespace

void platform_window_request(int32_t& request) {
    window_state_t& window = platform_window();
    const int32_t asked = request;
    request = 0;
    if (window.handle == nullptr) {
        window.moving = false;
        return;
    }
    GLFWwindow* handle = as_glfw(window.handle);
    // The pointer on the screen: the window's place plus the pointer inside it.
    auto pointer = [&](double& x, double& y) {
        int wx = 0, wy = 0;
        glfwGetWindowPos(handle, &wx, &wy);
        glfwGetCursorPos(handle, &x, &y);
        x += wx;
        y += wy;
    };
    if (asked == WINDOW_REQUEST_MAXIMISE) {
        window.moving = false;
        if (glfwGetWindowAttrib(handle, GLFW_MAXIMIZED) != 0) {
            glfwRestoreWindow(handle);
        } else {
            glfwMaximizeWindow(handle);
        }
        return;
    }
    if (asked == WINDOW_REQUEST_MOVE) {
        pointer(window.move_pointer[0], window.move_pointer[1]);
        glfwGetWindowPos(handle, &window.move_window[0], &window.move_window[1]);
        window.moving = true;
    }
    if (!window.moving) return;
    if (glfwGetMouseButton(handle, GLFW_MOUSE_BUTTON_LEFT) != GLFW_PRESS) {
        window.moving = false;
        return;
    }
    double x = 0, y = 0;
    pointer(x, y);
    const int nx = window.move_window[0] + static_cast<int>(std::lround(x - window.move_pointer[0]));
    const int ny = window.move_window[1] + static_cast<int>(std::lround(y - window.move_pointer[1]));
    int wx = 0, wy = 0;
    glfwGetWindowPos(handle, &wx, &wy);
    if (nx != wx || ny != wy) glfwSetWindowPos(handle, nx, ny);
}

void platform_set_cursor(cursor_kind_t kind) {
    window_state_t& window = platform_window();
    if (!window.handle || kind == window.cursor) return;
    window.cursor = kind;
    glfwSetCursor(as_glfw(window.handle), standard_cursor(kind));
    ++cursor_changes;
}

uint64_t platform_cursor_changes() {
    return cursor_changes;
}

// ---- Key codes ------------------------------------------------------------------------------

uint32_t platform_key_from_glfw(int key) {
    // GLFW's printable keys already carry the ASCII code of their unshifted character.
    if (key == GLFW_KEY_EQUAL || key == GLFW_KEY_KP_ADD || key == GLFW_KEY_KP_EQUAL) return 43;
    if (key >= GLFW_KEY_SPACE && key <= GLFW_KEY_GRAVE_ACCENT) return static_cast<uint32_t>(key);
    if (key >= GLFW_KEY_F1 && key <= GLFW_KEY_F24) return KEY_F1 + static_cast<uint32_t>(key - GLFW_KEY_F1);
    if (key >= GLFW_KEY_KP_0 && key <= GLFW_KEY_KP_9) return '0' + static_cast<uint32_t>(key - GLFW_KEY_KP_0);
    switch (key) {
        case GLFW_KEY_ESCAPE:
            return KEY_ESCAPE;
        case GLFW_KEY_ENTER:
            return KEY_ENTER;
        case GLFW_KEY_KP_ENTER:
            return KEY_ENTER;
        case GLFW_KEY_TAB:
            return KEY_TAB;
        case GLFW_KEY_BACKSPACE:
            return KEY_BACKSPACE;
        case GLFW_KEY_INSERT:
            return KEY_INSERT;
        case GLFW_KEY_DELETE:
            return KEY_DELETE;
        case GLFW_KEY_RIGHT:
            return KEY_RIGHT;
        case GLFW_KEY_LEFT:
            return KEY_LEFT;
        case GLFW_KEY_DOWN:
            return KEY_DOWN;
        case GLFW_KEY_UP:
            return KEY_UP;
        case GLFW_KEY_PAGE_UP:
            return KEY_PAGE_UP;
        case GLFW_KEY_PAGE_DOWN:
            return KEY_PAGE_DOWN;
        case GLFW_KEY_HOME:
            return KEY_HOME;
        case GLFW_KEY_END:
            return KEY_END;
        case GLFW_KEY_SCROLL_LOCK:
            return KEY_SCROLL_LOCK;
        case GLFW_KEY_PRINT_SCREEN:
            return KEY_PRINT_SCREEN;
        case GLFW_KEY_PAUSE:
            return KEY_PAUSE;
        case GLFW_KEY_KP_DECIMAL:
            return '.';
        case GLFW_KEY_KP_DIVIDE:
            return '/';
        case GLFW_KEY_KP_MULTIPLY:
            return '*';
        case GLFW_KEY_KP_SUBTRACT:
            return '-';
        case GLFW_KEY_LEFT_SHIFT:
        case GLFW_KEY_RIGHT_SHIFT:
            return KEY_SHIFT;
        case GLFW_KEY_LEFT_CONTROL:
        case GLFW_KEY_RIGHT_CONTROL:
            return KEY_CTRL;
        case GLFW_KEY_LEFT_ALT:
        case GLFW_KEY_RIGHT_ALT:
            return KEY_ALT;
        case GLFW_KEY_LEFT_SUPER:
        case GLFW_KEY_RIGHT_SUPER:
            return KEY_META;
        default:
            return 0;  // the world keys, the lock keys, the menu key, F25
    }
}

uint32_t platform_key_from_glfw_button(int button) {
    switch (button) {
        case GLFW_MOUSE_BUTTON_LEFT:
            return KEY_MOUSE_LEFT;
        case GLFW_MOUSE_BUTTON_RIGHT:
            return KEY_MOUSE_RIGHT;
        case GLFW_MOUSE_BUTTON_MIDDLE:
            return KEY_MOUSE_MIDDLE;
        default:
            return 0;
    }
}

// ---- Event pump and frame pacing -------------------------------------------------------------

void platform_pump() {
    platform_pump_begin();
    if (platform_window().handle) glfwPollEvents();
}

namespace {

// Whether the pointer moved by more than a pixel since the last frame read it, as the system
// reported it during this pump. Window coordinates turn into pixels as cursor_in_pixels does.
bool pointer_moved(const pump_state_t& pump) {
    if (pump.pointer_crossed) return true;
    if (!pump.pointer_seen) return false;
    return platform_p_mouse_moved({pump.last_mouse_x, pump.last_mouse_y},
                                  window_to_pixels(pump.pointer_x, pump.pointer_y));
}

}  // namespace

void platform_wait_and_pump(bool just_pump, double deadline) {
    pump_state_t& pump = platform_pump_state();
    const bool focused = pump.focused;
    platform_pump();
    if (just_pump) return;
    // The system's callbacks append to this pump's lists while it waits; nothing empties them
    // until the next pump.
    for (;;) {
        if (!pump.events.empty() || pump.focused != focused) return;
        if (p_frame_requested() || p_redraw_requested()) return;
        const double now = time_now();
        if (!(deadline > now)) return;
        // A far deadline is waited for in hours: the system's timers take no larger spans.
        const double span = std::min(deadline - now, 3600.0);
        const bool forever = deadline == NO_DEADLINE;
        void* handle = platform_window().handle;
        if (!handle) {
            // Nothing can arrive without a window but a request from another thread or the deadline.
            std::unique_lock<std::mutex> hold(windowless_lock);
            auto frame_wanted = [] { return p_frame_requested(); };
            if (forever) {
                windowless_wake.wait(hold, frame_wanted);
            } else {
                windowless_wake.wait_for(hold, std::chrono::duration<double>(span), frame_wanted);
            }
            ++wait_wakes;
            continue;
        }
        if (pointer_moved(pump)) return;
        pump.pointer_seen = false;
        // Sleeps until the system has input, another thread posts an empty event
        // (platform_wake_from_thread) or the deadline comes.
        if (forever) {
            glfwWaitEvents();
        } else {
            glfwWaitEventsTimeout(span);
        }
        ++wait_wakes;
    }
}

void platform_wake_from_thread() {
    if (system_wakeable.load(std::memory_order_acquire)) glfwPostEmptyEvent();
    // Taking the lock orders the flag's store before a windowless waiter's check of it.
    { std::lock_guard<std::mutex> hold(windowless_lock); }
    windowless_wake.notify_all();
}

uint64_t platform_wait_wakes() {
    return wait_wakes;
}

mouse_point_t platform_mouse() {
    pump_state_t& pump = platform_pump_state();
    void* handle = platform_window().handle;
    mouse_point_t at{0, 0};
    const script_state_t& script = script_run();
    if (script.running) {
        at = {script.pointer_x, script.pointer_y};
    } else if (handle) {
        at = cursor_in_pixels(as_glfw(handle));
    }
    pump.last_mouse_x = at.x;
    pump.last_mouse_y = at.y;
    return at;
}

uint8_t platform_buttons_down() {
    void* handle = platform_window().handle;
    if (!handle) return 0;
    // The X server applies a swapped-button mapping itself: GLFW's left button is the primary one.
    uint8_t bits = 0;
    if (glfwGetMouseButton(as_glfw(handle), GLFW_MOUSE_BUTTON_LEFT) == GLFW_PRESS) bits |= 1;
    if (glfwGetMouseButton(as_glfw(handle), GLFW_MOUSE_BUTTON_RIGHT) == GLFW_PRESS) bits |= 2;
    if (glfwGetMouseButton(as_glfw(handle), GLFW_MOUSE_BUTTON_MIDDLE) == GLFW_PRESS) bits |= 4;
    return bits;
}

double platform_click_interval() {
    // GLFW does not expose the desktop's setting; 0.5 s is the usual desktop default.
    if (script_run().running) return 0.35;
    return 0.5;
}

void platform_drop_queued_input() {
    pump_state_t& pump = platform_pump_state();
    const size_t events = pump.events.size(), drops = pump.dropped.size();
    if (platform_window().handle) glfwPollEvents();
    platform_p_drop_input(pump, events, drops);
}

uint64_t platform_window_system_id() {
    void* handle = platform_window().handle;
    return handle ? static_cast<uint64_t>(glfwGetX11Window(as_glfw(handle))) : 0;
}

bool platform_has_focus() {
    if (script_run().running || !platform_window().handle) return true;
    return platform_pump_state().focused;
}

}  // namespace vuzar
