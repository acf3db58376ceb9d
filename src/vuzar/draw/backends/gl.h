// The OpenGL back end: the only code that talks to OpenGL. It makes the drawing state for a
// window or an offscreen framebuffer, builds one fixed pipeline (one shader program, one vertex
// layout, the letter-sheet texture, alpha blending), and per frame clears, uploads the changed
// rows of the letter sheet, uploads the whole draw list, issues one draw per command, optionally
// reads the picture back and presents it. Image textures are made and deleted here too.
//
// Callers: window_open (gl_init, gl_init_offscreen), frame drawing (submit), the draw list's
// texture calls. GL entry points come through libepoxy; contexts from the platform layer.
// UI thread only: the context is current there and nowhere else.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "vuzar/draw/draw_list.h"
#include "vuzar/theme/color.h"

namespace vuzar {

struct gl_state_t {
    void* window = nullptr;   // the native window; none for an offscreen state
    void* context = nullptr;  // what holds the GL context: the window, or a hidden one
    uint32_t program = 0;
    uint32_t vertex_array = 0;
    uint32_t vertex_buffer = 0;
    uint32_t sheet_texture = 0;
    int64_t sheet_rows = 0;         // the sheet texture's height: the top rows of the sheet it holds
    int32_t v_scale_location = -1;  // the shader's factor for a texture's v ...
    float v_scale = 1.0f;           // ... and the value it holds: 2048 / sheet_rows for the sheet
    uint32_t framebuffer = 0;       // the offscreen framebuffer; 0 for a window
    int32_t width = 0;              // the drawable size in pixels
    int32_t height = 0;
    // The target keeps its picture from frame to frame: an offscreen framebuffer, or a window
    // whose back buffer is presented by parts (a software renderer, where drawing the whole
    // window costs far more than the change).
    bool keeps_picture = false;
    // It holds the whole picture of the last submitted frame, at this size.
    bool holds_picture = false;
    int32_t picture_width = 0;
    int32_t picture_height = 0;
    // A window presented by parts: the size its back buffer is known to have, 0 while unknown.
    // The driver gives the back buffer the window's size only when it validates its buffers, at
    // the first draw after a swap, not when the window changes; a part copied from outside the
    // buffer is refused by the X server.
    int32_t buffer_width = 0;
    int32_t buffer_height = 0;
    // A swap was made since the last draw: the next draw gives the back buffer the window's size.
    bool buffer_follows = false;
    // Where a moved frame puts the pixels it moves on their way (submit_moved); made when first
    // needed, at least the target's size.
    uint32_t move_framebuffer = 0;
    uint32_t move_renderbuffer = 0;
    int32_t move_width = 0;
    int32_t move_height = 0;
};

// A part of the target in pixels, from its bottom-left corner as GL counts them.
struct frame_part_t {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// The drawing state of a window whose GL context the platform layer made: makes it current,
// builds the pipeline and reads the drawable size.
gl_state_t gl_init(void* window);
// A hidden context with a framebuffer of one RGBA8 colour buffer of that size, left bound.
gl_state_t gl_init_offscreen(int32_t width, int32_t height);
// Makes the state's context current (only needed where a process draws into more than one).
void gl_make_current(const gl_state_t& state);

void gl_create_pipeline(gl_state_t& state);
uint32_t gl_compile_program(std::string_view vertex_source, std::string_view fragment_source);

// Viewport over the state's size (read from the window by submit) and clear to the colour, only
// within the part when one is given (the drawing after is cut to it too, until gl_end_frame);
// there is no failing path. A window presented by parts whose back buffer may not have the
// state's size is swapped first (showing its last picture again), so that this frame's drawing
// gives the buffer the window's size.
bool gl_begin_frame(gl_state_t& state, color_t clear, const frame_part_t* part = nullptr);
// Uploads rows [first, end) of the sheet as one sub-image.
void gl_update_sheet(gl_state_t& state, const uint8_t* sheet_pixels, int64_t first, int64_t end);
void gl_draw_vertices(gl_state_t& state, std::span<const draw_vertex_t> vertices,
                      std::span<const draw_command_t> commands);
// Reads the whole picture back into pixels when given (RGBA, rows top-down), then presents it,
// or only the part when one is given and the target keeps its picture. A window presented by
// parts copies only from within its back buffer's known size: right after a swap the whole
// frame is copied once the window's size asked of the X server is the frame's, and swapped
// otherwise (the window changed again while it was drawn).
void gl_end_frame(gl_state_t& state, std::vector<uint8_t>* pixels, const frame_part_t* part = nullptr);

uint64_t gl_create_texture(const uint8_t* rgba, int32_t width, int32_t height);
void gl_destroy_texture(uint64_t texture);

// One frame: clear to the window background, upload the sheet's changed rows once, draw the
// lists, read back into pixels when given, present. With a part, on a target that holds the
// last frame's picture at its size, only the part is cleared, drawn and presented: the caller
// vouches that the picture differs from the last one nowhere else. Otherwise the whole. Once a
// present failed on the X server, a window is presented whole by swaps for good.
bool submit(gl_state_t& state, std::span<const draw_vertex_t> vertices, std::span<const draw_command_t> commands,
            color_t window_bg, std::vector<uint8_t>* pixels, const frame_part_t* part = nullptr);

// A frame that is the last one's picture with a part of it moved: the pixels of `from` go
// `dx`, `dy` pixels over, then only the parts in `redraw` are cleared and drawn, and `present`
// is presented. All in pixels from the target's bottom-left corner, as GL counts them.
struct frame_move_t {
    frame_part_t from;
    int32_t dx = 0;
    int32_t dy = 0;
    std::vector<frame_part_t> redraw;
    frame_part_t present;
};

// submit for a moved frame; on a target that does not hold the last frame's picture at its
// size, the whole frame is drawn as submit draws it.
bool submit_moved(gl_state_t& state, std::span<const draw_vertex_t> vertices, std::span<const draw_command_t> commands,
                  color_t window_bg, std::vector<uint8_t>* pixels, const frame_move_t& move);

// Bytes of the letter sheet sent to the GPU since the process started.
uint64_t gl_sheet_bytes_uploaded();

}  // namespace vuzar
