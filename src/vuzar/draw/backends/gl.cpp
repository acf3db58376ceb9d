// The OpenGL 3.2 core back end; see gl.h. Entry points come through libepoxy, which resolves
// them for whichever context is current, so nothing is loaded by hand.
#include "vuzar/draw/backends/gl.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "base/fatal.h"
#include "base/message.h"
#include "vuzar/draw/sheet.h"
#include "vuzar/platform/gl_renderer.h"
#include "vuzar/platform/platform.h"

namespace vuzar {

namespace {

// Positions arrive in clip space; colour passes through, and uv too but for the letter sheet's
// v, which the sheet texture's own height rescales (see grow_sheet_texture).
constexpr std::string_view VERTEX_SHADER = R"(#version 150
uniform float v_scale;
in vec4 in_color;
in vec2 in_position;
in vec2 in_uv;
out vec4 v_color;
out vec2 v_uv;
void main() {
    v_color = in_color;
    v_uv = vec2(in_uv.x, in_uv.y * v_scale);
    gl_Position = vec4(in_position, 0.0, 1.0);
}
)";

// Whatever texture is bound to unit 0 (the sheet or an image) is the one sampled.
constexpr std::string_view FRAGMENT_SHADER = R"(#version 150
uniform sampler2D sheet;
in vec4 v_color;
in vec2 v_uv;
out vec4 frag_color;
void main() {
    frag_color = v_color * texture(sheet, v_uv);
}
)";

uint64_t sheet_bytes_sent = 0;

// The GPU copy of the letter sheet holds only its top rows: a power of two of them, at least
// this many, and at least the rows in use. A driver that keeps textures in main memory (Mesa's
// software rasteriser) zeroes and keeps the whole 16 MiB of a full-size texture at once, for a
// sheet that mostly stays a few hundred rows deep. Texture coordinates stay in the sheet's own
// units (1/2048 of its height): the vertex shader multiplies v by 2048 / rows, a power of two,
// which is exact, so every texel is sampled exactly where the full-size texture had it.
constexpr int64_t FIRST_SHEET_ROWS = 256;

GLuint compile(std::string_view source, GLenum kind) {
    GLuint shader = glCreateShader(kind);
    const GLchar* text = source.data();
    GLint length = static_cast<GLint>(source.size());
    glShaderSource(shader, 1, &text, &length);
    glCompileShader(shader);
    GLint status = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status != GL_TRUE) {
        char log[1024] = {};
        GLsizei written = 0;
        glGetShaderInfoLog(shader, sizeof log, &written, log);
        base::fatal(base::message("vuzar GL shader compile failed: %", std::string_view(log, written)));
    }
    return shader;
}

// Linear filtering and clamped edges, for the sheet and every image.
void set_sampling() {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// An empty sheet texture `rows` high, bound.
GLuint make_sheet_texture(int64_t rows) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    set_sampling();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(SHEET_SIZE), static_cast<GLsizei>(rows), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
    return texture;
}

// Makes the sheet texture at least `rows` high: a new texture (doubled until it is), into
// which the GPU copies the rows the old one held, so nothing is sent from memory again.
void grow_sheet_texture(gl_state_t& state, int64_t rows) {
    if (rows <= state.sheet_rows) return;
    int64_t grown = state.sheet_rows;
    while (grown < rows) grown *= 2;
    GLuint old = state.sheet_texture;
    GLuint fresh = make_sheet_texture(grown);
    GLuint read = 0;
    glGenFramebuffers(1, &read);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, read);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, old, 0);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, static_cast<GLsizei>(SHEET_SIZE),
                        static_cast<GLsizei>(state.sheet_rows));
    // Reads (the picture read back at a frame's end) come from the frame's own framebuffer again.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, state.framebuffer);
    glDeleteFramebuffers(1, &read);
    glDeleteTextures(1, &old);
    state.sheet_texture = fresh;
    state.sheet_rows = grown;
}

// Presents a frame of a window presented by parts. A frame drawn after a swap gave the back
// buffer the window's size at its first draw: a size asked of the X server after that which is
// the frame's own is the buffer's too (else the window changed and changed back in between), and
// the whole frame is copied. Otherwise the window changed again meanwhile, and only a swap
// presents a buffer of unknown size safely; the change's own size event brings the next frame.
void present_kept(gl_state_t& state, const frame_part_t* part) {
    if (state.buffer_follows) {
        int32_t width = 0, height = 0;
        platform_gl_window_size_now(state.window, width, height);
        if (width != state.width || height != state.height) {
            platform_gl_present_whole(state.window);
            return;
        }
        state.buffer_width = width;
        state.buffer_height = height;
        state.buffer_follows = false;
        part = nullptr;
    }
    frame_part_t copy = part ? *part : frame_part_t{0, 0, state.width, state.height};
    // Never a part outside the back buffer.
    const int32_t x0 = std::clamp(copy.x, 0, state.buffer_width);
    const int32_t y0 = std::clamp(copy.y, 0, state.buffer_height);
    const int32_t x1 = std::clamp(copy.x + copy.width, x0, state.buffer_width);
    const int32_t y1 = std::clamp(copy.y + copy.height, y0, state.buffer_height);
    platform_gl_present_part(state.window, x0, y0, x1 - x0, y1 - y0);
}

void describe_attribute(GLuint program, const char* name, GLint floats, size_t offset) {
    GLint location = glGetAttribLocation(program, name);
    base::fatal_if(location < 0, "vuzar GL: a vertex attribute is missing from the program.");
    glVertexAttribPointer(static_cast<GLuint>(location), floats, GL_FLOAT, GL_FALSE, sizeof(draw_vertex_t),
                          reinterpret_cast<const void*>(offset));
    glEnableVertexAttribArray(static_cast<GLuint>(location));
}

}  // namespace

uint32_t gl_compile_program(std::string_view vertex_source, std::string_view fragment_source) {
    GLuint vertex = compile(vertex_source, GL_VERTEX_SHADER);
    GLuint fragment = compile(fragment_source, GL_FRAGMENT_SHADER);
    GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    GLint status = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    base::fatal_if(status != GL_TRUE, "vuzar GL program link failed.");
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    return program;
}

void gl_create_pipeline(gl_state_t& state) {
    state.program = gl_compile_program(VERTEX_SHADER, FRAGMENT_SHADER);

    glGenVertexArrays(1, &state.vertex_array);
    glBindVertexArray(state.vertex_array);
    glGenBuffers(1, &state.vertex_buffer);
    glBindBuffer(GL_ARRAY_BUFFER, state.vertex_buffer);
    describe_attribute(state.program, "in_color", 4, offsetof(draw_vertex_t, color));
    describe_attribute(state.program, "in_position", 2, offsetof(draw_vertex_t, position));
    describe_attribute(state.program, "in_uv", 2, offsetof(draw_vertex_t, uv));

    state.sheet_texture = make_sheet_texture(FIRST_SHEET_ROWS);
    state.sheet_rows = FIRST_SHEET_ROWS;

    glUseProgram(state.program);
    glUniform1i(glGetUniformLocation(state.program, "sheet"), 0);
    state.v_scale_location = glGetUniformLocation(state.program, "v_scale");
    state.v_scale = 1.0f;
    glUniform1f(state.v_scale_location, state.v_scale);

    // Colours are not premultiplied.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

gl_state_t gl_init(void* window) {
    gl_state_t state;
    state.window = window;
    state.context = window;
    platform_gl_make_current(window);
    gl_create_pipeline(state);
    client_size_t size = platform_window_size(window);
    state.width = size.width;
    state.height = size.height;
    state.keeps_picture = platform_gl_presents_parts(window);
    return state;
}

gl_state_t gl_init_offscreen(int32_t width, int32_t height) {
    gl_state_t state;
    state.context = platform_gl_hidden_context();
    base::fatal_if(state.context == nullptr, "vuzar GL: offscreen window creation failed.");
    gl_create_pipeline(state);

    GLuint color_buffer = 0;
    glGenRenderbuffers(1, &color_buffer);
    glBindRenderbuffer(GL_RENDERBUFFER, color_buffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glGenFramebuffers(1, &state.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, state.framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_buffer);
    base::fatal_if(glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE,
                   "vuzar GL: offscreen framebuffer incomplete.");
    state.width = width;
    state.height = height;
    state.keeps_picture = true;
    return state;
}

void gl_make_current(const gl_state_t& state) {
    platform_gl_make_current(state.context);
}

bool gl_begin_frame(gl_state_t& state, color_t clear, const frame_part_t* part) {
    if (state.window && state.keeps_picture && !state.buffer_follows &&
        (state.buffer_width != state.width || state.buffer_height != state.height)) {
        platform_gl_present_whole(state.window);
        state.buffer_width = state.buffer_height = 0;
        state.buffer_follows = true;
    }
    glViewport(0, 0, state.width, state.height);
    if (part) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(part->x, part->y, part->width, part->height);
    }
    glClearColor(clear.r, clear.g, clear.b, clear.a);
    glClear(GL_COLOR_BUFFER_BIT);
    return true;
}

void gl_update_sheet(gl_state_t& state, const uint8_t* sheet_pixels, int64_t first, int64_t end) {
    grow_sheet_texture(state, end);
    glBindTexture(GL_TEXTURE_2D, state.sheet_texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, static_cast<GLint>(first), static_cast<GLsizei>(SHEET_SIZE),
                    static_cast<GLsizei>(end - first), GL_RGBA, GL_UNSIGNED_BYTE,
                    sheet_pixels + first * SHEET_ROW_BYTES);
    sheet_bytes_sent += static_cast<uint64_t>((end - first) * SHEET_ROW_BYTES);
}

namespace {

// Issues the commands over the vertex buffer as gl_draw_vertices filled it.
void draw_commands(gl_state_t& state, std::span<const draw_command_t> commands) {
    for (const draw_command_t& command : commands) {
        const bool sheet = command.texture == 0;
        glBindTexture(GL_TEXTURE_2D, sheet ? state.sheet_texture : static_cast<GLuint>(command.texture));
        // Images and sheet snapshots are whole textures; only the sheet's own is shorter.
        const float v_scale = sheet ? static_cast<float>(SHEET_SIZE) / static_cast<float>(state.sheet_rows) : 1.0f;
        if (v_scale != state.v_scale) {
            state.v_scale = v_scale;
            glUniform1f(state.v_scale_location, v_scale);
        }
        glDrawArrays(GL_TRIANGLES, static_cast<GLint>(command.first), static_cast<GLsizei>(command.count));
    }
}

}  // namespace

void gl_draw_vertices(gl_state_t& state, std::span<const draw_vertex_t> vertices,
                      std::span<const draw_command_t> commands) {
    if (vertices.empty()) return;
    glUseProgram(state.program);
    glBindVertexArray(state.vertex_array);
    glActiveTexture(GL_TEXTURE0);
    glBindBuffer(GL_ARRAY_BUFFER, state.vertex_buffer);
    // Re-specified every frame: the driver need not wait for last frame's use of the buffer.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size_bytes()), vertices.data(), GL_STREAM_DRAW);
    draw_commands(state, commands);
}

void gl_end_frame(gl_state_t& state, std::vector<uint8_t>* pixels, const frame_part_t* part) {
    if (part) glDisable(GL_SCISSOR_TEST);
    if (pixels) {
        size_t row = static_cast<size_t>(state.width) * 4;
        size_t rows = static_cast<size_t>(state.height);
        pixels->resize(row * rows);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, state.width, state.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels->data());
        // GL's rows run bottom-up; the picture's first row is its top.
        std::vector<uint8_t> swap(row);
        for (size_t i = 0; i < rows / 2; ++i) {
            uint8_t* a = pixels->data() + i * row;
            uint8_t* b = pixels->data() + (rows - 1 - i) * row;
            std::memcpy(swap.data(), a, row);
            std::memcpy(a, b, row);
            std::memcpy(b, swap.data(), row);
        }
    }
    if (!state.window) {
        glFlush();
    } else if (!state.keeps_picture) {
        platform_gl_swap(state.window);
    } else {
        present_kept(state, part);
    }
    state.holds_picture = state.keeps_picture &&
                          (!state.window || (state.buffer_width == state.width && state.buffer_height == state.height));
    state.picture_width = state.width;
    state.picture_height = state.height;
}

uint64_t gl_create_texture(const uint8_t* rgba, int32_t width, int32_t height) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    if (texture == 0) return 0;
    glBindTexture(GL_TEXTURE_2D, texture);
    set_sampling();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return texture;
}

void gl_destroy_texture(uint64_t texture) {
    GLuint name = static_cast<GLuint>(texture);
    glDeleteTextures(1, &name);
}

bool submit(gl_state_t& state, std::span<const draw_vertex_t> vertices, std::span<const draw_command_t> commands,
            color_t window_bg, std::vector<uint8_t>* pixels, const frame_part_t* part) {
    if (state.window) {
        client_size_t size = platform_window_size(state.window);
        state.width = size.width;
        state.height = size.height;
        if (state.keeps_picture && platform_gl_parts_refused()) state.keeps_picture = false;
    }
    if (!state.holds_picture || state.picture_width != state.width || state.picture_height != state.height ||
        (state.window && (state.buffer_width != state.width || state.buffer_height != state.height)))
        part = nullptr;
    bool ok = gl_begin_frame(state, window_bg, part);
    // Solid fills sample the sheet's white block, which exists only once the sheet does: a
    // frame of plain fills before any letter was packed must still find it on the GPU.
    font_ensure_sheet();
    sheet_rows_t rows = font_sheet_take_dirty();
    if (rows.first < rows.end) gl_update_sheet(state, rows.pixels, rows.first, rows.end);
    gl_draw_vertices(state, vertices, commands);
    gl_end_frame(state, pixels, part);
    return ok;
}

bool submit_moved(gl_state_t& state, std::span<const draw_vertex_t> vertices, std::span<const draw_command_t> commands,
                  color_t window_bg, std::vector<uint8_t>* pixels, const frame_move_t& move) {
    if (state.window) {
        client_size_t size = platform_window_size(state.window);
        state.width = size.width;
        state.height = size.height;
        if (state.keeps_picture && platform_gl_parts_refused()) state.keeps_picture = false;
    }
    if (!state.keeps_picture || !state.holds_picture || state.picture_width != state.width ||
        state.picture_height != state.height ||
        (state.window && (state.buffer_width != state.width || state.buffer_height != state.height)))
        return submit(state, vertices, commands, window_bg, pixels, nullptr);
    glViewport(0, 0, state.width, state.height);
    glDisable(GL_SCISSOR_TEST);  // a blit is cut by the scissor too
    // The moved pixels go through a buffer of their own: a blit within one buffer whose source
    // and destination overlap is undefined.
    if (state.move_width < state.width || state.move_height < state.height) {
        if (state.move_framebuffer == 0) {
            glGenFramebuffers(1, &state.move_framebuffer);
            glGenRenderbuffers(1, &state.move_renderbuffer);
        }
        glBindRenderbuffer(GL_RENDERBUFFER, state.move_renderbuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, state.width, state.height);
        glBindFramebuffer(GL_FRAMEBUFFER, state.move_framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, state.move_renderbuffer);
        state.move_width = state.width;
        state.move_height = state.height;
    }
    while (glGetError() != GL_NO_ERROR) {
    }
    const frame_part_t& f = move.from;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, state.framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, state.move_framebuffer);
    glBlitFramebuffer(f.x, f.y, f.x + f.width, f.y + f.height, f.x, f.y, f.x + f.width, f.y + f.height,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, state.move_framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, state.framebuffer);
    glBlitFramebuffer(f.x, f.y, f.x + f.width, f.y + f.height, f.x + move.dx, f.y + move.dy, f.x + f.width + move.dx,
                      f.y + f.height + move.dy, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, state.framebuffer);
    // A target the driver can't blit from or to (a multisampled window, say) gets the whole frame.
    if (glGetError() != GL_NO_ERROR) return submit(state, vertices, commands, window_bg, pixels, nullptr);

    font_ensure_sheet();
    sheet_rows_t rows = font_sheet_take_dirty();
    if (rows.first < rows.end) gl_update_sheet(state, rows.pixels, rows.first, rows.end);
    glClearColor(window_bg.r, window_bg.g, window_bg.b, window_bg.a);
    glEnable(GL_SCISSOR_TEST);
    bool uploaded = false;
    for (const frame_part_t& part : move.redraw) {
        if (part.width <= 0 || part.height <= 0) continue;
        glScissor(part.x, part.y, part.width, part.height);
        glClear(GL_COLOR_BUFFER_BIT);
        if (!uploaded) {
            gl_draw_vertices(state, vertices, commands);
            uploaded = true;
        } else {
            draw_commands(state, commands);
        }
    }
    gl_end_frame(state, pixels, &move.present);
    return true;
}

uint64_t gl_sheet_bytes_uploaded() {
    return sheet_bytes_sent;
}

}  // namespace vuzar
