// Script screenshots and films on synthetic pictures: the difference rule, references written,
// passed and failed, the film's pointer and press ring, and films through the encoder.
#include <gtest/gtest.h>
#include <signal.h>
#include <stb/stb_image.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "key_fixture.h"
#include "vuzar/input/script_run.h"

using namespace vuzar;
namespace fs = std::filesystem;

namespace script_images_test {

struct temp_dir_t {
    fs::path path = fs::temp_directory_path() / ("vornel-script-images-" + std::to_string(getpid()));
    temp_dir_t() { fs::create_directories(path); }
    ~temp_dir_t() { fs::remove_all(path); }
};

std::vector<uint8_t> plain(int64_t width, int64_t height, uint8_t value) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width * height * 4), value);
    for (size_t k = 3; k < pixels.size(); k += 4) pixels[k] = 7;  // the alpha a read-back may leave
    return pixels;
}

void fresh() {
    script_run() = script_state_t{};
    script_run().running = true;
    std::fill(platform_key_states(), platform_key_states() + KEY_STATE_COUNT, 0);
}

struct loaded_t {
    std::vector<uint8_t> pixels;
    int width = 0;
    int height = 0;
};
loaded_t load(const fs::path& path) {
    loaded_t out;
    int channels = 0;
    uint8_t* p = stbi_load(path.c_str(), &out.width, &out.height, &channels, 4);
    if (!p) return out;
    out.pixels.assign(p, p + out.width * out.height * 4);
    stbi_image_free(p);
    return out;
}

TEST(ScriptImages, ChannelsOffByMoreThanTwoDifferAndTheRestFades) {
    struct case_t {
        uint8_t picture[3];
        uint8_t reference[3];
        uint8_t diff[3];
    };
    const case_t cases[] = {
        {{0, 100, 255}, {2, 98, 253}, {160, 197, 255}},  // off by 2: equal, faded towards white
        {{0, 100, 255}, {3, 100, 255}, {255, 0, 0}},     // off by 3: red
        {{10, 10, 10}, {10, 10, 7}, {255, 0, 0}},
        {{128, 64, 32}, {128, 64, 32}, {207, 183, 171}},
    };
    for (const case_t& c : cases) {
        uint8_t picture[4] = {c.picture[0], c.picture[1], c.picture[2], 0};
        uint8_t reference[4] = {c.reference[0], c.reference[1], c.reference[2], 99};  // alpha is not compared
        std::vector<uint8_t> diff;
        int64_t differing = script_diff_image(picture, reference, 1, 1, diff);
        EXPECT_EQ(differing, c.diff[0] == 255 && c.diff[1] == 0 ? 1 : 0);
        EXPECT_EQ(diff, (std::vector<uint8_t>{c.diff[0], c.diff[1], c.diff[2], 255}));
    }
}

TEST(ScriptImages, PathsOfScreenshotsReferencesAndDiffs) {
    fresh();
    EXPECT_EQ(script_screenshot_path("home"), "home.png");
    EXPECT_EQ(script_diff_path("home.png"), "home.diff.png");
    script_run().screenshots = "/out";
    script_run().references = "ref";
    EXPECT_EQ(script_screenshot_path("a/b"), "/out/a/b.png");
    EXPECT_EQ(script_reference_path("a/b"), "ref/a/b.png");
    EXPECT_EQ(script_diff_path("/out/a/b.png"), "/out/a/b.diff.png");
}

TEST(ScriptImages, ReferencesAreWrittenThenPassedThenFailed) {
    temp_dir_t dir;
    fresh();
    script_state_t& s = script_run();
    s.screenshots = (dir.path / "shots").string();
    s.references = (dir.path / "ref" / "kit").string();  // made with its parents when needed
    fs::create_directories(s.screenshots);
    fs::path shot = dir.path / "shots" / "home.png";
    fs::path reference = dir.path / "ref" / "kit" / "home.png";
    fs::path diff = dir.path / "shots" / "home.diff.png";

    // 1: no reference yet: it is written, neither a failure nor a check.
    s.screenshot = "home";
    s.picture = plain(3, 2, 100);
    testing::internal::CaptureStdout();
    script_write_screenshot(3, 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "vuzar script: new reference \"" + reference.string() + "\".\n");
    EXPECT_EQ(s.screenshots_written, 1);
    EXPECT_EQ(s.failures, 0);
    EXPECT_EQ(s.checks_passed, 0);
    loaded_t written = load(shot);
    EXPECT_EQ(written.width, 3);
    EXPECT_EQ(written.pixels[3], 255);  // alpha set
    EXPECT_EQ(load(reference).pixels, written.pixels);

    // 2: the same picture passes one check.
    s.picture = plain(3, 2, 102);
    script_write_screenshot(3, 2);
    EXPECT_EQ(s.checks_passed, 1);
    EXPECT_EQ(s.failures, 0);
    EXPECT_FALSE(fs::exists(diff));

    // 3: one pixel off by 3 fails, with a difference image beside the screenshot.
    s.picture = plain(3, 2, 100);
    s.picture[(1 * 3 + 2) * 4 + 1] = 103;
    testing::internal::CaptureStderr();
    script_write_screenshot(3, 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "vuzar script: 1 pixel(s) of \"" + shot.string() +
                                                          "\" differ from \"" + reference.string() + "\"; see \"" +
                                                          diff.string() + "\".\n");
    EXPECT_EQ(s.failures, 1);
    loaded_t red = load(diff);
    ASSERT_EQ(red.pixels.size(), 24u);
    EXPECT_EQ(std::vector<uint8_t>(red.pixels.begin() + 20, red.pixels.end()), (std::vector<uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(red.pixels[0], 160 + 100 * 95 / 255);

    // 4: another size fails naming both and writes no difference image.
    fs::remove(diff);
    s.picture = plain(2, 2, 100);
    testing::internal::CaptureStderr();
    script_write_screenshot(2, 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "vuzar script: \"" + shot.string() + "\" is 2x2, its reference 3x2.\n");
    EXPECT_EQ(s.failures, 2);
    EXPECT_FALSE(fs::exists(diff));

    // 5: a picture of the wrong length, and an unwritable folder, fail without a check.
    s.picture.resize(5);
    testing::internal::CaptureStderr();
    script_write_screenshot(2, 2);
    s.screenshot = "missing/home";
    s.picture = plain(2, 2, 0);
    script_write_screenshot(2, 2);
    fs::path missing = dir.path / "shots" / "missing" / "home.png";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "vuzar script: no image for \"" + shot.string() +
                                                          "\".\nvuzar script: couldn't write \"" + missing.string() +
                                                          "\".\n");
    EXPECT_EQ(s.failures, 4);
    EXPECT_EQ(s.screenshots_written, 4);
}

// ---- The film's pointer --------------------------------------------------------------------------

struct pointer_case_t {
    float scale;
    float px, py;
    int x, y;     // a pixel
    uint8_t red;  // its red after painting over grey 101
};

TEST(ScriptImages, ThePointerIsABlackArrowWithAWhiteBorder) {
    const pointer_case_t cases[] = {
        {1, 10, 10, 13, 20, 0},    // well inside: black
        {1, 10, 10, 10, 20, 255},  // inside, half a unit from the left edge: the white border
        {1, 10, 10, 9, 20, static_cast<uint8_t>(255 * 0.7f + 101 * (1 - 0.7f))},  // the soft rim outside
        {1, 10, 10, 5, 20, 101},                                                  // beyond the rim
        {2, 10, 10, 11, 31, 255},                                                 // scale 2: a wider border
        {2, 10, 10, 16, 31, 0},
        {2, 10, 10, 8, 31, static_cast<uint8_t>(255 * 0.4f + 101 * (1 - 0.4f))},
        {2, 10, 10, 7, 31, 101},
    };
    for (const pointer_case_t& c : cases) {
        fresh();
        script_run().scale = c.scale;
        script_run().pointer_x = c.px;
        script_run().pointer_y = c.py;
        std::vector<uint8_t> pixels = plain(40, 60, 101);
        script_draw_pointer(pixels.data(), 40, 60);
        const uint8_t* p = &pixels[static_cast<size_t>((c.y * 40 + c.x) * 4)];
        EXPECT_EQ(p[0], c.red) << c.scale << " " << c.x << "," << c.y;
        EXPECT_EQ(p[3], 7);  // alpha untouched
    }
}

TEST(ScriptImages, ThePressRingShowsWhileDownAndFadesAfterThePress) {
    struct case_t {
        bool down;
        double since;  // seconds since the left press
        float alpha;
    };
    const case_t cases[] = {{true, 5, 0.35f}, {false, 0, 0.35f}, {false, 0.15, 0.35f * 0.5f}, {false, 0.3, 0}};
    for (const case_t& c : cases) {
        fresh();
        script_state_t& s = script_run();
        s.scale = 1;
        s.pointer_x = 30;
        s.pointer_y = 30;
        s.clock = 10;
        s.last_left_press = 10 - c.since;
        if (c.down) platform_key_states()[KEY_MOUSE_LEFT] = KEY_STATE_DOWN;
        std::vector<uint8_t> pixels = plain(60, 60, 101);
        script_draw_pointer(pixels.data(), 60, 60);
        const uint8_t* p = &pixels[static_cast<size_t>((30 * 60 + 22) * 4)];  // left of the tip, in the ring
        float a = c.alpha;
        EXPECT_EQ(p[0], static_cast<uint8_t>(60 * a + 101 * (1 - a))) << c.since;
        EXPECT_EQ(p[2], static_cast<uint8_t>(240 * a + 101 * (1 - a))) << c.since;
        const uint8_t* far = &pixels[static_cast<size_t>((30 * 60 + 5) * 4)];  // beyond the radius
        EXPECT_EQ(far[0], 101);
    }
}

TEST(ScriptImages, AtThePicturesEdgeThePointerIsClipped) {
    for (float scale : {1.0f, 2.0f}) {
        for (float at : {-8.0f, 0.0f, 18.0f, 19.5f}) {
            fresh();
            script_state_t& s = script_run();
            s.scale = scale;
            s.pointer_x = at;
            s.pointer_y = at;
            platform_key_states()[KEY_MOUSE_LEFT] = KEY_STATE_DOWN;
            // The picture sits inside a larger buffer whose guard bytes must stay as they are.
            std::vector<uint8_t> buffer(20 * 20 * 4 + 64, 42);
            script_draw_pointer(buffer.data(), 20, 20);
            EXPECT_EQ(std::vector<uint8_t>(buffer.end() - 64, buffer.end()), std::vector<uint8_t>(64, 42));
        }
    }
}

// ---- Films -----------------------------------------------------------------------------------

std::string run_command(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
    return out;
}

void film_frames(int64_t width, int64_t height, int count) {
    script_state_t& s = script_run();
    for (int k = 0; k < count; ++k) {
        s.picture = plain(width, height, static_cast<uint8_t>(k * 40));
        s.pointer_x = static_cast<float>(k * 3);
        script_write_film_frame(width, height);
    }
}

TEST(ScriptFilm, AnOddSizedFilmIsPaddedToEvenH264) {
    temp_dir_t dir;
    fresh();
    script_ignore_broken_pipes();
    fs::path film = dir.path / "core film.mp4";
    script_run().film_path = film.string();
    film_frames(33, 21, 5);
    EXPECT_EQ(script_run().film.frames, 5);
    script_end_film();
    EXPECT_EQ(script_run().failures, 0);
    EXPECT_EQ(script_run().film.pid, 0);
    EXPECT_EQ(run_command("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                          "stream=codec_name,pix_fmt,width,height,nb_read_frames -of csv=p=0 '" +
                          film.string() + "'"),
              "h264,34,22,yuv420p,5\n");
}

TEST(ScriptFilm, TheFilmEndsTheProcessWhenItCantGoOn) {
    temp_dir_t dir;
    fresh();
    script_ignore_broken_pipes();
    std::string film = (dir.path / "f.mp4").string();
    script_run().film_path = film;
    EXPECT_EXIT(
        {
            film_frames(33, 21, 1);
            film_frames(34, 21, 1);
        },
        testing::ExitedWithCode(1),
        "^" +
            key_test::literal("vuzar script: the window went from 33x21 to 34x21 pixels during the film; a film "
                              "keeps one size.\n") +
            "$");
    EXPECT_EXIT(
        {
            film_frames(33, 21, 1);
            pid_t pid = static_cast<pid_t>(script_run().film.pid);
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            film_frames(33, 21, 1);
        },
        testing::ExitedWithCode(1),
        "^" + key_test::literal("vuzar script: ffmpeg stopped taking the frames of \"" + film + "\".\n") + "$");
    EXPECT_EXIT(
        {
            setenv("PATH", dir.path.c_str(), 1);
            film_frames(33, 21, 1);
        },
        testing::ExitedWithCode(1),
        "^" + key_test::literal("vuzar script: couldn't start ffmpeg to film \"" + film + "\"; is it installed?\n") +
            "$");
}

}  // namespace
