// What the platform layer asks of the display's OpenGL driver before it makes a context, and the
// part presents of the GL back end; kept apart from platform.h because only the window's making
// and the back end need them. UI thread only.
#pragma once

#include <cstdint>

namespace vuzar {

// False when the display's OpenGL renders in software (Mesa's llvmpipe under Xvfb, or with
// LIBGL_ALWAYS_SOFTWARE); true when the driver can't tell. Needs GLFW started.
bool platform_gl_renderer_accelerated();

// Whether a window's back buffer can be presented by parts, keeping its picture: only where
// the renderer is software (Mesa's llvmpipe), whose whole frame costs milliseconds of CPU and
// which doesn't wait for the display's refresh anyway, and offers the part copy.
bool platform_gl_presents_parts(void* handle);
// Copies that part of the window's back buffer (pixels from its bottom-left corner) to the
// screen; the back buffer keeps its picture.
void platform_gl_present_part(void* handle, int32_t x, int32_t y, int32_t width, int32_t height);

}  // namespace vuzar
