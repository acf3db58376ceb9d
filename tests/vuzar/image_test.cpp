// File images without a window: whether PNG and JPEG files are whole, the box-average shrink,
// and decoding files made here with stb_image_write (shrink factors, damaged and missing files,
// a header that asks for too many pixels).
#include "vuzar/images/image.h"

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace vuzar;

namespace image_test {

using bytes_t = std::vector<uint8_t>;

std::string temp_path(const std::string& name) {
    return testing::TempDir() + "/vornel_image_test_" + name;
}

bytes_t read_bytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return bytes_t((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

void write_bytes(const std::string& path, const bytes_t& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A w x h PNG whose pixel (x, y) is (x, y, 7, 255) (low bytes), written to a file.
std::string make_png(const std::string& name, int w, int h) {
    bytes_t pixels(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = pixels.data() + (static_cast<size_t>(y) * w + x) * 4;
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
            p[2] = 7;
            p[3] = 255;
        }
    std::string path = temp_path(name);
    EXPECT_NE(stbi_write_png(path.c_str(), w, h, 4, pixels.data(), w * 4), 0);
    return path;
}

image_result_t decode(const std::string& path) {
    return image_decode({"key", path, 9});
}

TEST(ImageComplete, PngChunksAndJpegMarkers) {
    bytes_t png = read_bytes(make_png("complete.png", 3, 2));
    EXPECT_TRUE(p_image_complete(png.data(), static_cast<int64_t>(png.size())));
    // Cut after the data chunk (the end chunk is the last 12 bytes): not whole.
    EXPECT_FALSE(p_image_complete(png.data(), static_cast<int64_t>(png.size()) - 12));
    EXPECT_FALSE(p_image_complete(png.data(), 19));

    struct row_t {
        bytes_t bytes;
        bool whole;
    };
    const row_t rows[] = {
        // start, an APP0 segment, a scan whose data holds a stuffed 255 and a restart marker, end
        {{255, 216, 255, 224, 0, 4, 1, 2, 255, 218, 0, 2, 18, 255, 0, 52, 255, 208, 86, 255, 217}, true},
        {{255, 216, 255, 224, 0, 4, 1, 2, 255, 218, 0, 2, 18, 255, 0, 52}, false},  // no end marker
        {{255, 216, 255, 255, 255, 217}, true},                                     // fill bytes
        {{255, 216, 255, 224, 0, 1, 255, 217}, false},                              // a length below 2
        {{255, 216, 255, 224, 0}, false},                                           // a cut length
        {{255, 216, 0, 217}, true},  // not a JPEG start: the decoder judges it
        {{1, 2}, true},
        {{}, true},
    };
    for (const row_t& row : rows)
        EXPECT_EQ(p_image_complete(row.bytes.data(), static_cast<int64_t>(row.bytes.size())), row.whole);
}

TEST(ImageShrink, BoxAverageWithSmallerEdgeBoxes) {
    // One channel varies; a 3 x 3 picture by 2 gives 2 x 2.
    bytes_t rgba(3 * 3 * 4, 0);
    const uint8_t values[9] = {10, 20, 31, 40, 51, 60, 70, 80, 99};
    for (int i = 0; i < 9; ++i) {
        rgba[i * 4] = values[i];
        rgba[i * 4 + 3] = 255;
    }
    bytes_t small = image_shrink(rgba.data(), 3, 3, 2);
    ASSERT_EQ(small.size(), 2u * 2 * 4);
    EXPECT_EQ(small[0], (10 + 20 + 40 + 51) / 4);  // four source pixels, rounded down
    EXPECT_EQ(small[4], (31 + 60) / 2);            // one column of two rows
    EXPECT_EQ(small[8], (70 + 80) / 2);
    EXPECT_EQ(small[12], 99);  // the corner source pixel itself
    EXPECT_EQ(small[15], 255);
}

TEST(ImageDecode, SizesAndShrinkFactors) {
    struct row_t {
        int w, h;
        int64_t pixels_w, pixels_h;
    };
    const row_t rows[] = {
        {4096, 10, 2048, 5},
        {4097, 3, 1366, 1},
        {2048, 3, 2048, 3},
        {5, 4, 5, 4},
    };
    for (const row_t& row : rows) {
        image_result_t result = decode(make_png("size.png", row.w, row.h));
        EXPECT_FALSE(result.damaged);
        ASSERT_TRUE(result.pixels) << row.w;
        EXPECT_EQ(result.width, row.w);
        EXPECT_EQ(result.height, row.h);
        EXPECT_EQ(result.pixels_width, row.pixels_w);
        EXPECT_EQ(result.pixels_height, row.pixels_h);
        EXPECT_EQ(result.pixels.get_deleter().decoder_owned, row.w == row.pixels_w);
        EXPECT_EQ(result.path, "key");
        EXPECT_EQ(result.read_number, 9u);
    }
    image_result_t small = decode(make_png("small.png", 5, 4));
    const uint8_t* p = small.pixels.get() + (2 * 5 + 3) * 4;  // pixel (3, 2)
    EXPECT_EQ(p[0], 3);
    EXPECT_EQ(p[1], 2);
    EXPECT_EQ(p[2], 7);
    EXPECT_EQ(p[3], 255);
}

TEST(ImageDecode, DamagedAndMissingFiles) {
    // Missing: neither damaged nor decoded.
    image_result_t missing = decode(temp_path("does-not-exist.png"));
    EXPECT_FALSE(missing.damaged);
    EXPECT_FALSE(missing.pixels);

    bytes_t png = read_bytes(make_png("whole.png", 8, 8));
    std::string cut = temp_path("cut.png");
    write_bytes(cut, bytes_t(png.begin(), png.end() - 12));
    image_result_t truncated = decode(cut);
    EXPECT_TRUE(truncated.damaged);
    EXPECT_FALSE(truncated.pixels);
    EXPECT_EQ(truncated.width, 0);
    write_bytes(cut, png);  // the writer finished
    EXPECT_FALSE(decode(cut).damaged);

    std::string empty = temp_path("empty.png");
    write_bytes(empty, {});
    EXPECT_TRUE(decode(empty).damaged);
    std::string text = temp_path("text.png");
    write_bytes(text, {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
    EXPECT_TRUE(decode(text).damaged);

    // A whole file whose header claims 100000 x 100000 pixels is refused before decoding.
    bytes_t huge = {137, 'P', 'N', 'G',  13,   10, 26, 10,   0,    0,   0,   13, 'I', 'H', 'D',
                    'R', 0,   1,   0x86, 0xA0, 0,  1,  0x86, 0xA0, 8,   6,   0,  0,   0,   0,
                    0,   0,   0,   0,    0,    0,  0,  'I',  'E',  'N', 'D', 0,  0,   0,   0};
    std::string claim = temp_path("huge.png");
    write_bytes(claim, huge);
    image_result_t refused = decode(claim);
    EXPECT_TRUE(refused.damaged);
    EXPECT_FALSE(refused.pixels);

    // A real JPEG decodes.
    bytes_t rgb(16 * 16 * 3, 128);
    std::string jpeg = temp_path("photo.jpg");
    ASSERT_NE(stbi_write_jpg(jpeg.c_str(), 16, 16, 3, rgb.data(), 90), 0);
    bytes_t jpeg_bytes = read_bytes(jpeg);
    EXPECT_TRUE(p_image_complete(jpeg_bytes.data(), static_cast<int64_t>(jpeg_bytes.size())));
    image_result_t photo = decode(jpeg);
    EXPECT_FALSE(photo.damaged);
    EXPECT_EQ(photo.width, 16);
    EXPECT_FALSE(p_image_complete(jpeg_bytes.data(), static_cast<int64_t>(jpeg_bytes.size()) - 2));
}

}  // namespace
