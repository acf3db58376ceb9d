// The fixture of the controls' build tests: whole frames without a display (kit_frames.h) with
// the application's fonts and the default theme, put back after each test, and the laid-out
// boxes by id.
#pragma once

#include <gtest/gtest.h>

#include "kit_frames.h"
#include "text_fonts.h"
#include "vuzar/theme/theme.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/widgets/widget.h"

namespace kit_test {

class kit_fixture_t : public testing::Test {
  protected:
    kit_frames_t k;
    vuzar::ui_t& ui = k.ui;

    void SetUp() override {
        text_fonts::set_up();
        vuzar::theme_reset();
        vuzar::theme_copy_for_frame();
    }
    void TearDown() override {
        vuzar::theme_reset();
        vuzar::theme_copy_for_frame();
    }
    // The box of the id in the last layout, or null.
    const vuzar::boxel_box_t* box(vuzar::id_t id) { return vuzar::boxel_p_box(ui.layout, id); }
    vuzar::rect_t rect_of(vuzar::id_t id) { return vuzar::p_box_rect(*box(id)); }
};

}  // namespace kit_test
