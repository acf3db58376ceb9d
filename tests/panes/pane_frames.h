// The panes' tests in real frames on the offscreen target: the program's assets loaded once per
// process, the kit's frames with their ui, each test started at zoom 1 with the theme's colours
// copied for the frame and default settings, the window's size for the kit and the platform
// alike, and the one query tab "Query 1" (id t1) inside the window's column the shell gives it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings.h"
#include "app/tabs.h"
#include "panes/pane_assets.h"
#include "vuzar/draw/frame_draw.h"
#include "vuzar/input/input.h"
#include "vuzar/input/script_run.h"
#include "vuzar/kit_frames.h"
#include "vuzar/offscreen.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/widget.h"

namespace pane_test {

class frames_fixture_t : public offscreen::fixture_t {
  protected:
    static void SetUpTestSuite() {
        offscreen::fixture_t::SetUpTestSuite();
        use_pane_assets();
    }
    void SetUp() override {
        offscreen::fixture_t::SetUp();
        vuzar::set_ui_zoom(1);
        vuzar::theme_copy_for_frame();
        vornel::settings = vornel::settings_t{};
    }

    kit_test::kit_frames_t k;
    vuzar::ui_t& ui = k.ui;

    void window_size(int32_t width, int32_t height) {
        k.width = static_cast<float>(width);
        k.height = static_cast<float>(height);
        vuzar::platform_window().width = width;
        vuzar::platform_window().height = height;
    }
    // The one query tab, active.
    static void open_query_tab() {
        vornel::open_tabs.clear();
        vornel::tab_t tab;
        tab.id = "t1";
        tab.name = "Query 1";
        vornel::open_tabs.push_back(tab);
        vornel::active_tab = 0;
    }
    // The window's pixels as a PNG named `name` for a person to look at, when the environment
    // variable `folder` names a folder.
    void window_png(const char* folder, const std::string& name) {
        const char* dir = std::getenv(folder);
        if (dir == nullptr) return;
        const int w = (int)k.width, h = (int)k.height;
        std::vector<uint8_t> pixels((size_t)w * h * 4), flipped(pixels.size());
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        for (int y = 0; y < h; y++)
            std::copy_n(&pixels[(size_t)(h - 1 - y) * w * 4], (size_t)w * 4, &flipped[(size_t)y * w * 4]);
        vuzar::script_write_png(std::string(dir) + "/" + name + ".png", flipped.data(), w, h);
    }
    // One frame drawn, noting the texts the build gave its widgets.
    void frame() {
        k.frame(1.0 / 60);
        shown.clear();
        for (const vuzar::widget_record_t& r : ui.widgets.records) shown.emplace_back(r.config.text);
        vuzar::frame_draw(ui);
    }
    std::vector<std::string> shown;
    bool shows(std::string_view text) const { return std::find(shown.begin(), shown.end(), text) != shown.end(); }
    const vuzar::control_t* control(vuzar::id_t id) const { return vuzar::p_control(ui.input, id); }
    // A real click in the middle of the control, through the kit's mouse input, then a frame.
    void press(vuzar::id_t id) {
        const vuzar::control_t* c = control(id);
        ASSERT_NE(c, nullptr);
        const vuzar::rect_t r = c->rect;
        k.click(r.x + r.w / 2, r.y + r.h / 2);
        frame();
    }
    // Puts the reports where the last build's controls would have left them; the caller then runs
    // its pane's update alone.
    void deliver(std::initializer_list<vuzar::report_t> reports) {
        ui.input.reports.clear();
        for (const vuzar::report_t& r : reports) vuzar::report(ui.input, r, 0, false);
        ui.input.reports_delivered = static_cast<int64_t>(ui.input.reports.size());
    }
    static vuzar::report_t report(vuzar::id_t id, int64_t code, int64_t value = 0) {
        vuzar::report_t r;
        r.id = id;
        r.code = code;
        r.value = value;
        return r;
    }
    // The window's column the shell gives a pane.
    void column(const std::function<void()>& inside) {
        vuzar::box_decl_t all;
        all.direction = vuzar::boxel_direction_t::TOP_TO_BOTTOM;
        all.width = vuzar::boxel_grow();
        all.height = vuzar::boxel_grow();
        vuzar::box_begin(ui, vuzar::p_id("window"), all);
        inside();
        vuzar::box_end(ui);
    }
};

}  // namespace pane_test
