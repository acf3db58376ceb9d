// File images: the cache, the change checks, the decoder thread and its two lists, decoding and
// shrinking, and taking results into textures; see image.h.
//
// Sections:
//   completeness     p_image_complete (PNG chunks, JPEG markers)
//   decoding         image_decode, image_shrink
//   decoder thread   image_read_queue, image_jobs_drop, the thread's loop
//   cache            image_get, image_read_if_changed, image_take_reads, draw_image
#include "vuzar/images/image.h"

#include <pthread.h>
#include <stb/stb_image.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <semaphore>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "base/thread_start.h"
#include "vuzar/draw/draw_list.h"
#include "vuzar/ui.h"

namespace vuzar {

void image_pixels_free_t::operator()(uint8_t* pixels) const {
    if (decoder_owned) {
        stbi_image_free(pixels);
    } else {
        delete[] pixels;
    }
}

// ---- Completeness ----------------------------------------------------------------------------

namespace {

uint32_t big_endian_32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

bool png_complete(const uint8_t* b, int64_t size) {
    if (size < 20) return false;
    for (int64_t offset = 8;;) {
        if (offset + 8 > size) return false;
        int64_t length = big_endian_32(b + offset);
        if (std::memcmp(b + offset + 4, "IEND", 4) == 0) return true;
        if (size < offset + length + 24) return false;
        offset += 12 + length;
    }
}

bool jpeg_complete(const uint8_t* b, int64_t size) {
    for (int64_t offset = 2;;) {
        if (offset + 1 >= size || b[offset] != 255) return false;
        uint8_t marker = b[offset + 1];
        if (marker == 255) {  // a fill byte
            offset += 1;
            continue;
        }
        if (marker == 217) return true;
        if ((marker >= 208 && marker <= 215) || marker == 1) {
            offset += 2;
            continue;
        }
        if (offset + 4 > size) return false;
        int64_t length = (int64_t{b[offset + 2]} << 8) | b[offset + 3];
        if (length < 2) return false;
        offset += 2 + length;
        if (marker != 218) continue;
        // The coded data of a scan runs to the next 255 that starts a real marker.
        for (;; ++offset) {
            if (offset + 1 >= size) return false;
            uint8_t next = b[offset + 1];
            if (b[offset] == 255 && next != 0 && !(next >= 208 && next <= 215)) break;
        }
    }
}

}  // namespace

bool p_image_complete(const uint8_t* bytes, int64_t size) {
    if (size > 7 && bytes[0] == 137 && bytes[1] == 'P' && bytes[2] == 'N' && bytes[3] == 'G')
        return png_complete(bytes, size);
    if (size >= 3 && bytes[0] == 255 && bytes[1] == 216 && bytes[2] == 255) return jpeg_complete(bytes, size);
    return true;
}

// ---- Decoding --------------------------------------------------------------------------------

std::vector<uint8_t> image_shrink(const uint8_t* rgba, int64_t width, int64_t height, int64_t f) {
    int64_t out_w = (width + f - 1) / f, out_h = (height + f - 1) / f;
    std::vector<uint8_t> out(static_cast<size_t>(out_w * out_h * 4));
    for (int64_t y = 0; y < out_h; ++y) {
        int64_t y0 = y * f, y1 = std::min(y0 + f, height);
        for (int64_t x = 0; x < out_w; ++x) {
            int64_t x0 = x * f, x1 = std::min(x0 + f, width);
            uint64_t sum[4] = {0, 0, 0, 0};
            for (int64_t sy = y0; sy < y1; ++sy) {
                const uint8_t* p = rgba + (sy * width + x0) * 4;
                for (int64_t sx = x0; sx < x1; ++sx, p += 4)
                    for (int c = 0; c < 4; ++c) sum[c] += p[c];
            }
            uint64_t count = static_cast<uint64_t>((y1 - y0) * (x1 - x0));
            uint8_t* o = out.data() + (y * out_w + x) * 4;
            for (int c = 0; c < 4; ++c) o[c] = static_cast<uint8_t>(sum[c] / count);
        }
    }
    return out;
}

namespace {

// The whole file, or false when it can't be read. A file whose size makes it damaged anyway
// (empty, 2 GiB or more) is not read: its size alone decides.
bool read_file(const std::string& path, std::vector<uint8_t>& bytes, int64_t& size) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    struct stat info {};
    bool ok = fstat(fileno(file), &info) == 0;
    size = ok ? static_cast<int64_t>(info.st_size) : 0;
    if (ok && size > 0 && size < (int64_t{1} << 31)) {
        bytes.resize(static_cast<size_t>(size));
        ok = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    }
    std::fclose(file);
    return ok;
}

}  // namespace

image_result_t image_decode(const image_job_t& job) {
    image_result_t result;
    result.path = job.path;
    result.read_number = job.read_number;
    std::vector<uint8_t> bytes;
    int64_t size = 0;
    if (!read_file(job.full_path, bytes, size)) return result;
    auto damaged = [&]() -> image_result_t {
        result.damaged = true;
        return std::move(result);
    };
    if (size == 0 || size >= (int64_t{1} << 31) || !p_image_complete(bytes.data(), size)) return damaged();
    int length = static_cast<int>(size);
    int w = 0, h = 0, channels = 0;
    // The header's size is checked first so that a small file cannot ask for gigabytes.
    if (!stbi_info_from_memory(bytes.data(), length, &w, &h, &channels)) return damaged();
    if (w <= 0 || h <= 0 || int64_t{w} * h > IMAGE_MAX_PIXELS) return damaged();
    uint8_t* decoded = stbi_load_from_memory(bytes.data(), length, &w, &h, &channels, 4);
    image_pixels_t pixels(decoded, image_pixels_free_t{true});
    if (!pixels || w <= 0 || h <= 0) return damaged();
    int64_t m = std::max(w, h);
    int64_t f = 1;
    while ((m + f - 1) / f > IMAGE_MAX_SIDE) ++f;
    result.width = w;
    result.height = h;
    if (f == 1) {
        result.pixels = std::move(pixels);
        result.pixels_width = w;
        result.pixels_height = h;
    } else {
        std::vector<uint8_t> small = image_shrink(pixels.get(), w, h, f);
        pixels.reset();
        result.pixels = image_pixels_t(new uint8_t[small.size()], image_pixels_free_t{false});
        std::memcpy(result.pixels.get(), small.data(), small.size());
        result.pixels_width = (w + f - 1) / f;
        result.pixels_height = (h + f - 1) / f;
    }
    return result;
}

// ---- Decoder thread --------------------------------------------------------------------------

namespace {

// Created on first use and never freed: the decoder thread holds it until the process ends.
struct reader_t {
    std::mutex lock;  // guards jobs and done
    std::counting_semaphore<> queued{0};
    std::vector<image_job_t> jobs;
    std::vector<image_result_t> done;
    bool thread_runs = false;
};
reader_t* reader = nullptr;

// UI thread only.
uint64_t read_counter = 0;
int64_t outstanding_reads = 0;
std::unordered_map<std::string, std::unique_ptr<image_t>> image_cache;

[[noreturn]] void image_decoder_main(reader_t* r) {
    base::thread_started();
    for (;;) {
        r->queued.acquire();
        image_job_t job;
        {
            std::lock_guard<std::mutex> hold(r->lock);
            // A job dropped after the semaphore was released leaves the list shorter than the count.
            if (r->jobs.empty()) continue;
            job = std::move(r->jobs.front());
            r->jobs.erase(r->jobs.begin());
        }
        image_result_t result = image_decode(job);
        std::lock_guard<std::mutex> hold(r->lock);
        r->done.push_back(std::move(result));
    }
}

void reader_start() {
    reader = new reader_t;
    try {
        std::thread thread(image_decoder_main, reader);
        pthread_setname_np(thread.native_handle(), "vuzar images");
        thread.detach();
        reader->thread_runs = true;
    } catch (const std::system_error&) {
        // Reads are then decoded in place, inside the queueing call.
        reader->thread_runs = false;
    }
}

}  // namespace

void image_jobs_drop(const image_t& image) {
    if (!reader) return;
    std::lock_guard<std::mutex> hold(reader->lock);
    auto found = std::find_if(reader->jobs.begin(), reader->jobs.end(),
                              [&](const image_job_t& job) { return job.path == image.path; });
    if (found == reader->jobs.end()) return;
    reader->jobs.erase(found);
    outstanding_reads -= 1;
}

void image_read_queue(image_t& image, const std::string& full_path) {
    if (!reader) reader_start();
    image_jobs_drop(image);
    image.read_number = ++read_counter;
    image.reading = true;
    image_job_t job{image.path, full_path, image.read_number};
    {
        std::lock_guard<std::mutex> hold(reader->lock);
        if (reader->thread_runs) {
            reader->jobs.push_back(std::move(job));
        } else {
            reader->done.push_back(image_decode(job));
        }
    }
    if (reader->thread_runs) reader->queued.release();
    outstanding_reads += 1;
    request_frame_at(time_now() + 0.03);
}

int64_t image_reads_outstanding() {
    return outstanding_reads;
}

// ---- Cache -----------------------------------------------------------------------------------

image_stamp_t image_file_stamp(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return {};
    image_stamp_t stamp;
    stamp.time = {static_cast<int64_t>(info.st_mtim.tv_sec), static_cast<int64_t>(info.st_mtim.tv_nsec)};
    stamp.size = static_cast<int64_t>(static_cast<uint32_t>(info.st_size));
    stamp.exists = true;
    return stamp;
}

std::string image_full_path(const image_t& image) {
    return image.path;
}

void image_read_if_changed(image_t& image) {
    image.checked_at = time_now();
    image.checked_focus_gains = focus_gains();
    std::string full_path = image_full_path(image);
    image_stamp_t stamp = image_file_stamp(full_path);
    if (stamp.time == image.file_time && stamp.size == image.file_size) return;
    image.file_time = stamp.time;
    image.file_size = stamp.size;
    if (stamp.exists) {
        image_read_queue(image, full_path);
        return;
    }
    image_jobs_drop(image);
    destroy_texture(image.texture);
    image.loaded = image.reading = image.damaged = false;
    image.read_number = 0;
    image.width = image.height = 0;
    image.texture = 0;
}

image_t* image_get(std::string_view path) {
    auto found = image_cache.find(std::string(path));
    if (found != image_cache.end()) {
        image_t* image = found->second.get();
        if (image->from_pixels) return image;
        if (time_now() < image->checked_at + 0.5 && image->checked_focus_gains == focus_gains()) return image;
        image_read_if_changed(*image);
        return image;
    }
    auto created = std::make_unique<image_t>();
    created->path = std::string(path);
    created->file_size = -1;
    image_t* image = created.get();
    image_cache.emplace(image->path, std::move(created));
    image_read_if_changed(*image);
    return image;
}

void image_take_reads() {
    if (outstanding_reads <= 0 || !reader) return;
    std::vector<image_result_t> taken;
    {
        std::lock_guard<std::mutex> hold(reader->lock);
        taken.swap(reader->done);
    }
    for (image_result_t& result : taken) {
        outstanding_reads -= 1;
        auto found = image_cache.find(result.path);
        if (found == image_cache.end()) continue;
        image_t& image = *found->second;
        if (image.read_number != result.read_number) continue;
        destroy_texture(image.texture);
        image.texture = 0;
        image.width = result.width;
        image.height = result.height;
        if (result.pixels) {
            image.texture = create_texture(result.pixels.get(), static_cast<int32_t>(result.pixels_width),
                                           static_cast<int32_t>(result.pixels_height));
        }
        image.loaded = image.texture != 0;
        image.damaged = result.damaged;
        image.reading = false;
        image.read_number = 0;
        draw_list().texture_generation += 1;
    }
    if (outstanding_reads > 0) request_frame_at(time_now() + 0.03);
}

void draw_image(rect_t rect, const image_t* image, float left, float top, float right, float bottom, color_t tint) {
    if (!image || !image->loaded) return;
    draw_texture_rect(rect, image->texture, left / 100, top / 100, 1 - right / 100, 1 - bottom / 100, tint);
}

}  // namespace vuzar
