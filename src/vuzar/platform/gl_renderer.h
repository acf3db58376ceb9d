// What the platform layer asks of the display's OpenGL driver before it makes a context, the
// presents of the GL back end, and our handler of the X display's protocol errors; kept apart
// from platform.h because only the window's making and the back end need them. UI thread only.
#pragma once

#include <cstdint>

namespace vuzar {

// False when the display's OpenGL renders in software (Mesa's llvmpipe under Xvfb, or with
// LIBGL_ALWAYS_SOFTWARE); true when the driver can't tell. Needs GLFW started.
bool platform_gl_renderer_accelerated();

// Whether a window's back buffer can be presented by parts, keeping its picture: only where
// the renderer is software (Mesa's llvmpipe), whose whole frame costs milliseconds of CPU and
// which doesn't wait for the display's refresh anyway, and offers the part copy; and only while
// no present has failed on the X server (platform_gl_parts_refused).
bool platform_gl_presents_parts(void* handle);
// Copies that part of the window's back buffer (pixels from its bottom-left corner) to the
// screen; the back buffer keeps its picture. The part must lie within the back buffer: the
// driver sends it to the X server as it is, and the server refuses a part outside the buffer.
void platform_gl_present_part(void* handle, int32_t x, int32_t y, int32_t width, int32_t height);
// Swaps the buffers of a window presented by parts. The driver then validates its buffers again
// at the next draw: only there does the back buffer take the window's size.
void platform_gl_present_whole(void* handle);
// The window's pixel size asked of the X server now (a round trip), not as the size callbacks
// last told it.
void platform_gl_window_size_now(void* handle, int32_t& width, int32_t& height);

// Installs our handler of the X display's protocol errors: Xlib's own prints the error and ends
// the process. Ours logs the failed request's codes (platform_log_line) and goes on; an error
// caused by a present's requests refuses part presenting for the rest of the run. Called after
// each window GLFW makes: GLFW 3.3 puts Xlib's default handler back after its own checks.
void platform_x_errors_install();
// Whether a present failed on the X server: windows are presented whole from then on.
bool platform_gl_parts_refused();

}  // namespace vuzar
