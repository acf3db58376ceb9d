// Icons and file images through the whole drawing pipeline into the offscreen target: an icon
// variant packed into the letter sheet and drawn as a tinted quad, and a PNG file read on the
// decoder thread, turned into a texture, cropped, replaced and deleted. Pixels compared exactly.
#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "vuzar/draw/draw_list.h"
#include "vuzar/draw/sheet.h"
#include "vuzar/images/icons.h"
#include "vuzar/images/image.h"
#include "vuzar/offscreen.h"
#include "vuzar/ui.h"

using namespace vuzar;

namespace images_ui_test {

using offscreen::rgba_t;

constexpr color_t BACKGROUND{0, 0, 0.25f, 1}, RED{1, 0, 0, 1}, WHITE{1, 1, 1, 1};
constexpr rgba_t BACKGROUND_PIXEL{0, 0, 64, 255}, RED_PIXEL{255, 0, 0, 255};

class ImagesUi : public offscreen::fixture_t {
  protected:
    std::vector<uint8_t> frame() { return offscreen::frame(BACKGROUND); }
};

TEST_F(ImagesUi, IconFromTheSheetLandsOnWholePixels) {
    // The built-in minus at 24 pixels: a 2-pixel stroke in rows 11 and 12, columns 4 to 19.
    draw_icon({100, 100, 24, 24}, "minus", RED, false);
    std::vector<uint8_t> pixels = frame();
    int wrong = 0;
    for (int y = 95; y < 130; ++y)
        for (int x = 95; x < 130; ++x) {
            bool inside = (y == 111 || y == 112) && x >= 104 && x <= 119;
            wrong += at(pixels, x, y) != (inside ? RED_PIXEL : BACKGROUND_PIXEL);
        }
    EXPECT_EQ(wrong, 0);

    // Cleared mid-frame, the sheet is repacked and the icon still draws right.
    font_flush_sheet();
    draw_icon({200, 100, 14, 14}, "minus", RED, false);
    pixels = frame();
    wrong = 0;
    for (int y = 95; y < 120; ++y)
        for (int x = 195; x < 220; ++x) {
            bool inside = y == 107 && x >= 203 && x <= 211;
            wrong += at(pixels, x, y) != (inside ? RED_PIXEL : BACKGROUND_PIXEL);
        }
    EXPECT_EQ(wrong, 0);
}

// A w x h opaque PNG in one colour, left half red and right half green when split.
void write_png(const std::string& path, int w, int h, bool split) {
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = rgba.data() + (static_cast<size_t>(y) * w + x) * 4;
            bool green = split && x >= w / 2;
            p[0] = green ? 0 : 255;
            p[1] = green ? 255 : 0;
            p[2] = 0;
            p[3] = 255;
        }
    ASSERT_NE(stbi_write_png(path.c_str(), w, h, 4, rgba.data(), w * 4), 0);
}

// Takes finished reads until the image waits for none (at most about five seconds).
void wait_for(image_t* image) {
    for (int i = 0; i < 500 && image->reading; ++i) {
        image_take_reads();
        if (image->reading) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

TEST_F(ImagesUi, FileImagesLoadOnTheDecoderThreadAndFollowTheFile) {
    std::string path = testing::TempDir() + "/vornel_images_ui_test.png";
    std::remove(path.c_str());
    // A missing file: created at once, not loaded, nothing queued.
    image_t* image = image_get(path);
    EXPECT_FALSE(image->loaded);
    EXPECT_FALSE(image->reading);
    EXPECT_EQ(image_get(path), image);

    write_png(path, 8, 4, true);
    count_focus_gain();  // a focus gain makes the next request check at once
    EXPECT_EQ(image_get(path), image);
    EXPECT_TRUE(image->reading);
    double checked = image->checked_at;
    EXPECT_EQ(image_get(path), image);  // asked again in the same frame: not stamped again
    EXPECT_EQ(image->checked_at, checked);
    wait_for(image);
    ASSERT_TRUE(image->loaded);
    EXPECT_FALSE(image->damaged);
    EXPECT_EQ(image->width, 8);
    EXPECT_EQ(image->height, 4);
    EXPECT_EQ(image_reads_outstanding(), 0);

    // Drawn over 80 x 40 pixels: left half red, right half green; cropping 50% on the left
    // leaves only green.
    draw_image({100, 100, 80, 40}, image, 0, 0, 0, 0, WHITE);
    draw_image({300, 100, 80, 40}, image, 50, 0, 0, 0, WHITE);
    draw_image({500, 100, 80, 40}, nullptr, 0, 0, 0, 0, WHITE);
    std::vector<uint8_t> pixels = frame();
    EXPECT_EQ(at(pixels, 110, 120), RED_PIXEL);
    EXPECT_EQ(at(pixels, 170, 120), (rgba_t{0, 255, 0, 255}));
    EXPECT_EQ(at(pixels, 340, 120), (rgba_t{0, 255, 0, 255}));
    EXPECT_EQ(at(pixels, 540, 120), BACKGROUND_PIXEL);

    // Replaced twice before the first replacement's result is taken: only the last one applies.
    write_png(path, 6, 6, false);
    count_focus_gain();
    image_get(path);
    uint64_t first_read = image->read_number;
    write_png(path, 10, 3, false);
    count_focus_gain();
    image_get(path);
    EXPECT_GT(image->read_number, first_read);
    wait_for(image);
    EXPECT_EQ(image_reads_outstanding(), 0);
    EXPECT_TRUE(image->loaded);
    EXPECT_EQ(image->width, 10);
    EXPECT_EQ(image->height, 3);

    // A damaged file: no texture.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    std::fputs("not an image at all", file);
    std::fclose(file);
    count_focus_gain();
    image_get(path);
    wait_for(image);
    EXPECT_FALSE(image->loaded);
    EXPECT_TRUE(image->damaged);
    EXPECT_EQ(image->texture, 0u);

    // Deleted: the image reads as not loaded and not damaged.
    write_png(path, 2, 2, false);
    count_focus_gain();
    image_get(path);
    wait_for(image);
    ASSERT_TRUE(image->loaded);
    std::remove(path.c_str());
    count_focus_gain();
    image_get(path);
    EXPECT_FALSE(image->loaded);
    EXPECT_FALSE(image->damaged);
    EXPECT_FALSE(image->reading);
    EXPECT_EQ(image->texture, 0u);
    EXPECT_EQ(image->width, 0);
    frame();  // the dropped texture is deleted at the end of the frame
}

}  // namespace
