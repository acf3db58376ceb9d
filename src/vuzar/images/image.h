// File images: one cached image_t per path, re-checked cheaply (one attribute query, at most every
// half second or after the window gains the focus), read and decoded on one background thread
// ("vuzar images") with stb_image into RGBA, shrunk by a whole factor with a box average when the
// longer side exceeds 2048 pixels, and turned into a texture on the UI thread at the start of a
// later frame. A file that is not a usable image is marked damaged and has no texture.
//
// Callers: controls that show pictures (image_get while building, draw_image while drawing); the
// frame input (image_take_reads once per frame). Threads: image_t records, the cache, the read
// counter and every GL call belong to the UI thread; the decoder thread touches only jobs and
// results, which pass through two lists under one mutex.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vuzar/draw/rect.h"
#include "vuzar/theme/color.h"

namespace vuzar {

// A file's last-write time, compared only for equality; zero when the file is missing.
struct image_file_time_t {
    int64_t seconds = 0;
    int64_t nanoseconds = 0;
    bool operator==(const image_file_time_t&) const = default;
};

struct image_t {
    std::string path;  // as the caller asked; the cache key
    bool loaded = false;
    bool reading = false;
    bool damaged = false;  // the last finished read found no usable image
    int64_t width = 0;     // as stored in the file, before any shrinking; 0 when not loaded
    int64_t height = 0;
    uint64_t texture = 0;
    bool from_pixels = false;  // made from pixels in memory: never re-checked
    image_file_time_t file_time;
    int64_t file_size = -1;  // low 32 bits of the size; -1 when missing or never stamped
    double checked_at = 0;   // time_now of the last stamp
    uint64_t checked_focus_gains = 0;
    uint64_t read_number = 0;  // the read whose result this image waits for; 0 when none
};

struct image_job_t {
    std::string path;
    std::string full_path;
    uint64_t read_number = 0;
};

// Frees pixels by whoever allocated them: stb_image or the heap.
struct image_pixels_free_t {
    bool decoder_owned = false;
    void operator()(uint8_t* pixels) const;
};
using image_pixels_t = std::unique_ptr<uint8_t[], image_pixels_free_t>;

struct image_result_t {
    std::string path;
    uint64_t read_number = 0;
    int64_t width = 0;  // as stored in the file; 0 when not decoded
    int64_t height = 0;
    bool damaged = false;
    image_pixels_t pixels;  // RGBA rows top-down; null when not decoded
    int64_t pixels_width = 0;
    int64_t pixels_height = 0;
};

struct image_stamp_t {
    image_file_time_t time;
    int64_t size = -1;
    bool exists = false;
};

inline constexpr int64_t IMAGE_MAX_SIDE = 2048;  // textures stay within this on the longer side
// Files that claim more pixels than this are refused before decoding (2^27: 512 MiB of RGBA).
inline constexpr int64_t IMAGE_MAX_PIXELS = int64_t{1} << 27;

// The cached image of a path, re-checked when due; created (not loaded) on first use.
image_t* image_get(std::string_view path);
// Stamps the file now; a changed stamp queues a read, a vanished file drops the texture.
void image_read_if_changed(image_t& image);
image_stamp_t image_file_stamp(const std::string& path);
std::string image_full_path(const image_t& image);
void image_read_queue(image_t& image, const std::string& full_path);
void image_jobs_drop(const image_t& image);
// Reads and decodes one job; any thread.
image_result_t image_decode(const image_job_t& job);
// Box average by a whole factor f >= 2: ceil(width / f) x ceil(height / f) pixels.
std::vector<uint8_t> image_shrink(const uint8_t* rgba, int64_t width, int64_t height, int64_t f);
// Turns finished reads into textures; once per frame at the start of its input.
void image_take_reads();
// Draws a loaded image into rect with crop margins in percent; anything else draws nothing.
void draw_image(rect_t rect, const image_t* image, float left, float top, float right, float bottom, color_t tint);
// Whether a PNG or JPEG file is whole (other content counts as whole: the decoder judges it).
bool p_image_complete(const uint8_t* bytes, int64_t size);
// Reads queued or in progress that image_take_reads has not taken yet.
int64_t image_reads_outstanding();

}  // namespace vuzar
