// The pictures of a script run: screenshots written as PNG, compared with reference images (a
// missing reference is written for review, a differing one gets a difference image beside the
// screenshot), and the pointer and press ring painted into film frames. The pixels come from
// frame drawing's read-back into the picture buffer. UI thread only.
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "base/message.h"
#include "vuzar/input/script_run.h"

namespace vuzar {

// ---- Paths -------------------------------------------------------------------------------------

std::string script_screenshot_path(std::string_view name) {
    const std::string& folder = script_run().screenshots;
    if (folder.empty()) return base::message("%.png", name);
    return base::message("%/%.png", folder, name);
}

std::string script_reference_path(std::string_view name) {
    return base::message("%/%.png", script_run().references, name);
}

std::string script_diff_path(std::string_view screenshot_path) {
    return std::string(screenshot_path.substr(0, screenshot_path.size() - 4)) + ".diff.png";
}

// ---- Writing and comparing ---------------------------------------------------------------------

bool script_write_png(const std::string& path, const uint8_t* pixels, int64_t width, int64_t height) {
    // Fast over small: level 1 and no row filters. These stay for every later PNG of the process.
    stbi_write_png_compression_level = 1;
    stbi_write_force_png_filter = 0;
    return stbi_write_png(path.c_str(), static_cast<int>(width), static_cast<int>(height), 4, pixels,
                          static_cast<int>(width * 4)) != 0;
}

namespace {

void failure(const std::string& line) {
    script_log(line);
    ++script_run().failures;
}

}  // namespace

void script_write_screenshot(int64_t width, int64_t height) {
    script_state_t& state = script_run();
    std::string path = script_screenshot_path(state.screenshot);
    std::vector<uint8_t>& pixels = state.picture;
    if (width <= 0 || height <= 0 || pixels.size() != static_cast<size_t>(width * height * 4)) {
        return failure(base::message("vuzar script: no image for \"%\".", path));
    }
    for (size_t k = 3; k < pixels.size(); k += 4) pixels[k] = 255;
    // Masked parts in one flat colour, so what changes there from run to run never differs.
    for (const std::array<float, 4>& m : state.masks) {
        const int64_t x0 = std::clamp<int64_t>(static_cast<int64_t>(m[0] * state.scale), 0, width);
        const int64_t y0 = std::clamp<int64_t>(static_cast<int64_t>(m[1] * state.scale), 0, height);
        const int64_t x1 = std::clamp<int64_t>(static_cast<int64_t>((m[0] + m[2]) * state.scale), 0, width);
        const int64_t y1 = std::clamp<int64_t>(static_cast<int64_t>((m[1] + m[3]) * state.scale), 0, height);
        for (int64_t y = y0; y < y1; ++y) {
            for (int64_t x = x0; x < x1; ++x) {
                uint8_t* p = pixels.data() + (y * width + x) * 4;
                p[0] = 200, p[1] = 0, p[2] = 200;
            }
        }
    }
    if (!script_write_png(path, pixels.data(), width, height)) {
        return failure(base::message("vuzar script: couldn't write \"%\".", path));
    }
    ++state.screenshots_written;
    if (!state.references.empty()) script_compare_reference(state.screenshot, path, width, height);
}

int64_t script_diff_image(const uint8_t* picture, const uint8_t* reference, int64_t width, int64_t height,
                          std::vector<uint8_t>& diff) {
    size_t bytes = static_cast<size_t>(width * height * 4);
    diff.resize(bytes);
    int64_t differing = 0;
    for (size_t k = 0; k < bytes; k += 4) {
        bool differs = false;
        for (size_t c = 0; c < 3; ++c) differs |= std::abs(int(picture[k + c]) - int(reference[k + c])) > 2;
        if (differs) {
            ++differing;
            diff[k] = 255;
            diff[k + 1] = 0;
            diff[k + 2] = 0;
        } else {
            for (size_t c = 0; c < 3; ++c) diff[k + c] = static_cast<uint8_t>(160 + picture[k + c] * 95 / 255);
        }
        diff[k + 3] = 255;
    }
    return differing;
}

void script_compare_reference(std::string_view name, std::string_view path, int64_t width, int64_t height) {
    script_state_t& state = script_run();
    std::string reference = script_reference_path(name);
    std::error_code error;
    if (!std::filesystem::exists(reference, error)) {
        std::filesystem::path folder = std::filesystem::path(reference).parent_path();
        if (!folder.empty()) std::filesystem::create_directories(folder, error);
        if (!script_write_png(reference, state.picture.data(), width, height)) {
            return failure(base::message("vuzar script: couldn't write reference \"%\".", reference));
        }
        std::fputs(base::message("vuzar script: new reference \"%\".\n", reference).c_str(), stdout);
        std::fflush(stdout);
        return;
    }
    int rw = 0, rh = 0, channels = 0;
    uint8_t* loaded = stbi_load(reference.c_str(), &rw, &rh, &channels, 4);
    if (!loaded) return failure(base::message("vuzar script: can't read reference \"%\".", reference));
    if (rw != width || rh != height) {
        failure(base::message("vuzar script: \"%\" is %x%, its reference %x%.", path, width, height, rw, rh));
    } else {
        std::vector<uint8_t> diff;
        int64_t differing = script_diff_image(state.picture.data(), loaded, width, height, diff);
        if (differing > 0) {
            // The difference image only helps the reader: failing to write it adds no failure.
            std::string diff_path = script_diff_path(path);
            script_write_png(diff_path, diff.data(), width, height);
            failure(base::message("vuzar script: % pixel(s) of \"%\" differ from \"%\"; see \"%\".", differing, path,
                                  reference, diff_path));
        } else {
            ++state.checks_passed;
        }
    }
    stbi_image_free(loaded);
}

// ---- The film's pointer ------------------------------------------------------------------------

void script_blend(uint8_t* pixels, int64_t width, int64_t height, int64_t x, int64_t y, float red, float green,
                  float blue, float alpha) {
    if (x < 0 || x >= width || y < 0 || y >= height || !(alpha > 0)) return;
    float a = std::min(alpha, 1.0f);
    uint8_t* p = pixels + (y * width + x) * 4;
    const float colour[3] = {red, green, blue};
    for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(colour[c] * a + static_cast<float>(p[c]) * (1 - a));
}

namespace {

// The arrow in pointer units, its tip at (0, 0).
struct point_t {
    float x;
    float y;
};
constexpr point_t ARROW[] = {{0, 0}, {0, 17}, {4.2f, 13.2f}, {7, 19.6f}, {9.6f, 18.5f}, {6.9f, 12.3f}, {12.3f, 12.3f}};
constexpr size_t ARROW_EDGES = sizeof ARROW / sizeof ARROW[0];

float segment_distance(point_t p, point_t a, point_t b) {
    float dx = b.x - a.x, dy = b.y - a.y;
    float length2 = dx * dx + dy * dy;
    float t = length2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length2, 0.0f, 1.0f) : 0.0f;
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// Even-odd inside test and the least distance to the edges.
bool inside_arrow(point_t p, float& edge) {
    bool inside = false;
    edge = INFINITY;
    for (size_t i = 0, j = ARROW_EDGES - 1; i < ARROW_EDGES; j = i++) {
        point_t a = ARROW[i], b = ARROW[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
        edge = std::min(edge, segment_distance(p, a, b));
    }
    return inside;
}

float held01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

}  // namespace

void script_draw_pointer(uint8_t* pixels, int64_t width, int64_t height) {
    const script_state_t& state = script_run();
    float s = state.scale;
    float px = state.pointer_x, py = state.pointer_y;

    // The press ring: full while the left button is down, fading over 0.3 s after the press.
    bool down = (platform_key_states()[KEY_MOUSE_LEFT] & KEY_STATE_DOWN) != 0;
    double since = state.clock - state.last_left_press;
    if (down || (state.last_left_press != 0 && since < 0.3)) {
        float fade = down ? 1.0f : static_cast<float>(1 - since / 0.3);
        float r = 15 * s;
        int64_t x0 = static_cast<int64_t>(px - r - 1), x1 = static_cast<int64_t>(px + r + 1);
        int64_t y0 = static_cast<int64_t>(py - r - 1), y1 = static_cast<int64_t>(py + r + 1);
        for (int64_t y = y0; y <= y1; ++y) {
            for (int64_t x = x0; x <= x1; ++x) {
                float d = std::hypot(static_cast<float>(x) + 0.5f - px, static_cast<float>(y) + 0.5f - py);
                float coverage = held01(r - d + 0.5f);
                script_blend(pixels, width, height, x, y, 60, 130, 240, coverage * 0.35f * fade);
            }
        }
    }

    // The arrow: black inside a white border of width o, with a soft white rim outside.
    float o = 1.4f * s;
    int64_t x0 = static_cast<int64_t>(px - o - 1), x1 = static_cast<int64_t>(px + 13 * s + o + 1);
    int64_t y0 = static_cast<int64_t>(py - o - 1), y1 = static_cast<int64_t>(py + 20 * s + o + 1);
    for (int64_t y = y0; y <= y1; ++y) {
        for (int64_t x = x0; x <= x1; ++x) {
            point_t p{(static_cast<float>(x) + 0.5f - px) / s, (static_cast<float>(y) + 0.5f - py) / s};
            float e = 0;
            if (inside_arrow(p, e)) {
                script_blend(pixels, width, height, x, y, 255, 255, 255, 1);
                script_blend(pixels, width, height, x, y, 0, 0, 0, held01(e * s - o + 0.5f));
            } else {
                script_blend(pixels, width, height, x, y, 255, 255, 255, held01(o / 2 - e * s + 0.5f));
            }
        }
    }
}

}  // namespace vuzar
