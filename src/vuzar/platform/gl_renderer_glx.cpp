// Whether the X display's OpenGL renderer is hardware-accelerated, asked of the GLX library
// before any context exists; see gl_renderer.h. A file of its own: Xlib's macros (None, Bool,
// Status...) would break the kit's headers.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <epoxy/glx.h>

#include "vuzar/platform/gl_renderer.h"

// GLFW's X11 build exports the display it talks to; its native header would also want the
// XRandR headers, which nothing else here needs.
extern "C" Display* glfwGetX11Display(void);
extern "C" GLXWindow glfwGetGLXWindow(GLFWwindow* window);

namespace vuzar {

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
    if (!display || !handle || platform_gl_renderer_accelerated()) return false;
    return epoxy_has_glx_extension(display, DefaultScreen(display), "GLX_MESA_copy_sub_buffer") &&
           glfwGetGLXWindow(static_cast<GLFWwindow*>(handle)) != 0;
}

void platform_gl_present_part(void* handle, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return;
    glXCopySubBufferMESA(glfwGetX11Display(), glfwGetGLXWindow(static_cast<GLFWwindow*>(handle)), x, y, width, height);
}

}  // namespace vuzar
