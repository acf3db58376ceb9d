// Whether the X display's OpenGL renderer is hardware-accelerated, asked of the GLX library
// before any context exists; the part and whole presents of a window presented by parts; and our
// handler of X protocol errors; see gl_renderer.h. A file of its own: Xlib's macros (None, Bool,
// Status...) would break the kit's headers.
#include <climits>
#include <cstddef>
#include <string_view>

#include "base/message.h"
#include "vuzar/platform/gl_renderer.h"
#include "vuzar/platform/platform_log.h"

// After the kit's headers, whose names Xlib's macros would otherwise reach.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <epoxy/glx.h>

// GLFW's X11 build exports the display it talks to; its native header would also want the
// XRandR headers, which nothing else here needs.
extern "C" Display* glfwGetX11Display(void);
extern "C" GLXWindow glfwGetGLXWindow(GLFWwindow* window);

namespace vuzar {

namespace {

// The requests of one present on GLFW's display: serials [first, end). An X error names the
// serial of the request that failed, and it may arrive only when the connection is next read,
// a frame or more later, so the last few presents are kept.
struct present_span_t {
    unsigned long first = 0;
    unsigned long end = 0;
};
constexpr size_t PRESENT_SPANS = 16;
present_span_t present_spans[PRESENT_SPANS];
size_t next_span = 0;

// Set by the error handler, which runs on the UI thread inside whichever Xlib call read the error.
bool parts_refused = false;

bool from_presenting(Display* display, unsigned long serial) {
    if (display != glfwGetX11Display()) return false;
    for (const present_span_t& span : present_spans) {
        if (span.first <= serial && serial < span.end) return true;
    }
    return false;
}

// Runs one present, keeping the serials of the requests it made. The driver sends its image
// through XCB on Xlib's connection, which Xlib counts only once it takes the connection back:
// a flush does, so each bound is read after one. While the present runs its span has no end: the
// driver waits for the server, and an error then reaches the handler inside the present.
template <typename F>
void noting_present(Display* display, F&& present) {
    present_span_t& span = present_spans[next_span];
    next_span = (next_span + 1) % PRESENT_SPANS;
    XFlush(display);
    span.first = XNextRequest(display);
    span.end = ULONG_MAX;
    present();
    XFlush(display);
    span.end = XNextRequest(display);
}

int on_x_error(Display* display, XErrorEvent* event) {
    char name[256] = {};
    XGetErrorText(display, event->error_code, name, sizeof name);
    const bool presenting = from_presenting(display, event->serial);
    platform_log_line(base::message("X error %1: request code %2, minor code %3, error code %4%5.",
                                    std::string_view(name), static_cast<int>(event->request_code),
                                    static_cast<int>(event->minor_code), static_cast<int>(event->error_code),
                                    presenting ? ", from presenting; the window is presented whole from now on" : ""));
    if (presenting) parts_refused = true;
    return 0;
}

}  // namespace

bool platform_gl_renderer_accelerated() {
    Display* display = glfwGetX11Display();
    if (!display) return true;
    const int screen = DefaultScreen(display);
    // Mesa answers through GLX_MESA_query_renderer; a driver that doesn't offer it is a vendor's
    // own, which renders on its hardware.
    if (!epoxy_has_glx_extension(display, screen, "GLX_MESA_query_renderer")) return true;
    unsigned int accelerated = 1;
    if (!glXQueryRendererIntegerMESA(display, screen, 0, GLX_RENDERER_ACCELERATED_MESA, &accelerated)) return true;
    return accelerated != 0;
}

bool platform_gl_presents_parts(void* handle) {
    Display* display = glfwGetX11Display();
    if (parts_refused || !display || !handle || platform_gl_renderer_accelerated()) return false;
    return epoxy_has_glx_extension(display, DefaultScreen(display), "GLX_MESA_copy_sub_buffer") &&
           glfwGetGLXWindow(static_cast<GLFWwindow*>(handle)) != 0;
}

void platform_gl_present_part(void* handle, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return;
    Display* display = glfwGetX11Display();
    noting_present(display, [&] {
        glXCopySubBufferMESA(display, glfwGetGLXWindow(static_cast<GLFWwindow*>(handle)), x, y, width, height);
    });
}

void platform_gl_present_whole(void* handle) {
    noting_present(glfwGetX11Display(), [&] { glfwSwapBuffers(static_cast<GLFWwindow*>(handle)); });
}

void platform_gl_window_size_now(void* handle, int32_t& width, int32_t& height) {
    int w = 0, h = 0;
    glfwGetFramebufferSize(static_cast<GLFWwindow*>(handle), &w, &h);
    width = w;
    height = h;
}

void platform_x_errors_install() {
    XSetErrorHandler(on_x_error);
}

bool platform_gl_parts_refused() {
    return parts_refused;
}

}  // namespace vuzar
