// What the platform layer asks of the display's OpenGL driver before it makes a context; kept
// apart from platform.h because only the window's making needs it. UI thread only.
#pragma once

namespace vuzar {

// False when the display's OpenGL renders in software (Mesa's llvmpipe under Xvfb, or with
// LIBGL_ALWAYS_SOFTWARE); true when the driver can't tell. Needs GLFW started.
bool platform_gl_renderer_accelerated();

}  // namespace vuzar
