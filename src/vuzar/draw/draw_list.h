// The draw list: everything the UI shows becomes, on the CPU, one list of coloured, textured
// triangles per frame, clipped against the top of a clip stack so the GPU needs no scissor and
// no state change between widgets. Solid fills sample the letter sheet's white point, so fills
// and letters share one shader and one texture, and a frame without images is one draw call.
// This module also keeps the life cycle of image textures (made, drawn, deleted at the end of
// the frame) and the snapshot of the letter sheet taken when it is cleared mid-frame.
//
// Callers: every drawing procedure of the UI (text, shapes, lines, icons, images, widgets);
// the build start and frame drawing empty the lists; submit hands them to the GL back end.
// UI thread only.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "vuzar/draw/rect.h"
#include "vuzar/theme/color.h"

namespace vuzar {

// One vertex, uploaded to the GPU as it stands (32 bytes). position is in clip space,
// converted from window pixels with the window size at the time it was made.
struct draw_vertex_t {
    color_t color;
    float position[2] = {0, 0};
    float uv[2] = {0, 0};
};
static_assert(sizeof(draw_vertex_t) == 32, "draw_vertex_t is uploaded as 32-byte vertices");

// One draw call over vertices [first, first + count) with one texture; 0 means the letter sheet.
struct draw_command_t {
    uint64_t texture = 0;
    int64_t first = 0;
    int64_t count = 0;  // a multiple of 3
};

// A scrolled area's content as its drawing procedure declares it: the vertices [first, end) are
// content drawn at an origin (window pixels) that moves with the scroll, inside the clip in
// force at its start, and made of bands of rows (their top and height from the origin) each
// named by a hash of everything it draws there. Frame drawing may move the last picture's pixels
// of a band whose place and hash held instead of drawing it again (frame_draw.cpp). Every pixel
// the content draws lies in the band that draws it; between bands nothing is drawn.
struct draw_moved_band_t {
    float top = 0;
    float height = 0;
    uint64_t hash = 0;
};
struct draw_moved_t {
    uint64_t id = 0;    // 0: no area this frame
    int64_t areas = 0;  // declared this frame; only one can be moved
    rect_t clip;
    float origin[2] = {0, 0};
    int64_t first = 0;
    int64_t end = -1;  // -1: still open
    std::vector<draw_moved_band_t> bands;
};

// The drawing module's state, reused from frame to frame.
struct draw_list_t {
    std::vector<draw_vertex_t> vertices;
    std::vector<draw_command_t> commands;  // cover the vertices in order without gaps
    std::vector<rect_t> clips;             // the top is the clip in force; empty: no clipping
    std::vector<uint64_t> known_textures;  // made by create_texture and not yet freed
    std::vector<uint64_t> pending_free;    // deleted at the end of the frame
    uint64_t texture_generation = 0;       // raised by every texture creation and destruction request, and sheet flush
    bool untracked = false;                // the picture depends on a texture not in known_textures
    draw_moved_t moved;                    // the frame's scrolled area, if one was declared
};

draw_list_t& draw_list();

// Solid fills sample the sheet here: between the texels of its 2x2 white block.
inline constexpr float WHITE_POINT = 1.0f / 2048.0f;

struct point_t {
    float x = 0;
    float y = 0;
};

// ---- Primitives ------------------------------------------------------------------------------

// A rect with a uv rectangle (u0, v0)-(u1, v1) and four corner colours, clipped to the clip in
// force (a cut axis gets its uv and colours interpolated at the cut), as six vertices.
void emit_quad(rect_t r, float u0, float v0, float u1, float v1, color_t top_left, color_t top_right,
               color_t bottom_left, color_t bottom_right, uint64_t texture);
void draw_sheet_rect(rect_t r, float u0, float v0, float u1, float v1, color_t color);
// A solid rect, snapped to whole pixels.
void draw_rect(rect_t r, color_t color);
// A rect with a colour per corner, not snapped.
void draw_gradient_rect(rect_t r, color_t top_left, color_t top_right, color_t bottom_left, color_t bottom_right);
// A rect drawn from an image texture; one not made by create_texture marks the frame untracked.
void draw_texture_rect(rect_t r, uint64_t texture, float u0, float v0, float u1, float v1, color_t color);
void draw_triangle(point_t a, point_t b, point_t c, color_t color);
// A triangle with a colour per corner, clipped as a polygon and drawn as a fan.
void draw_triangle(point_t a, point_t b, point_t c, color_t ca, color_t cb, color_t cc);
// An anti-aliased quad ring: the inner quad solid, a fringe out to the outer quad fading to
// transparent. Not clipped: the caller uses it only for lines wholly inside the clip.
void emit_line(const point_t inner[4], const point_t outer[4], color_t color);
// Appends vertices, growing the last command when it has the same texture and ends here.
void add_vertices(std::span<const draw_vertex_t> vertices, uint64_t texture);

// Pushes a snapped clip; with intersect it is cut to the clip in force, otherwise it replaces it
// until the matching pop (to escape a parent's clip).
void push_clip(rect_t r, bool intersect);
void pop_clip();

// The scrolled area (draw_moved_t): begin with the content's origin, where the id names the
// area from frame to frame (its box), a band per row, end after the content's last vertex.
void moved_area_begin(uint64_t id, float origin_x, float origin_y);
void moved_area_band(float top, float height, uint64_t hash);
void moved_area_end();

// Empties the vertex and command lists and the scrolled area (the build start and frame drawing
// do this).
void draw_list_empty();
// Empties the clip stack (frame drawing does this before the draw walk).
void clip_stack_empty();

// ---- Textures --------------------------------------------------------------------------------

// An image texture from RGBA bytes (rows top-down); 0 when it can't be made.
uint64_t create_texture(const uint8_t* rgba, int32_t width, int32_t height);
// Queues a texture for deletion at the end of the frame; a picture already emitted with it
// still draws. 0 is ignored.
void destroy_texture(uint64_t texture);
// Called by the letter sheet just before it clears itself mid-frame: what this frame already
// drew from the sheet is moved to a snapshot of it.
void sheet_retiring(const uint8_t* sheet_pixels);
// Deletes the queued textures; once at the end of every drawn frame.
void textures_free();

}  // namespace vuzar
