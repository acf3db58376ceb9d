// The window with the connection form open, in real frames on the offscreen target: a second
// frame with nothing changed is skipped by the frame key (no walk, no submit), and typing into the
// form is drawn.
#include <gtest/gtest.h>

#include "app/settings.h"
#include "app/startup.h"
#include "app/tabs.h"
#include "panes/connection_dialogs/dialogs.h"
#include "panes/connection_dialogs/form.h"
#include "panes/pane_frames.h"
#include "panes/shell/shell.h"
#include "vuzar/draw/frame_draw.h"
#include "vuzar/input/input.h"
#include "vuzar/kit_frames.h"
#include "vuzar/offscreen.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"

namespace connection_dialogs_ui_test {

using namespace vornel;

class ConnectionFormFrames : public pane_test::frames_fixture_t {
  protected:
    void SetUp() override {
        frames_fixture_t::SetUp();
        open_tabs.clear();
        active_tab = -1;
        reset_window_hooks();
        use_connection_dialogs();
        window_size(800, 600);
        k.update = [this] { update_window(ui); };
        k.body = [this] { build_window(ui); };
    }
    void TearDown() override {
        reset_connection_form(connection_form);
        reset_window_hooks();
        reset_app_hooks();
    }
    void frame() {
        k.frame();
        vuzar::frame_draw(ui);
    }
    struct counts_t {
        uint64_t skips, walks, submits;
    };
    counts_t counts() {
        const vuzar::frame_draw_counts_t& c = vuzar::frame_draw_counts();
        return {c.key_skips, c.walks, c.submits};
    }
};

TEST_F(ConnectionFormFrames, AnUnchangedFrameOfTheOpenFormIsSkipped) {
    open_add_connection(ui);
    // Nothing focused, so no caret blinks.
    vuzar::focus(ui, 0, false);
    for (int i = 0; i < 6; i++) frame();
    ASSERT_TRUE(p_connection_form_open(ui));

    const counts_t before = counts();
    frame();
    const counts_t after = counts();
    EXPECT_EQ(after.skips - before.skips, 1u) << "a second frame with nothing changed is skipped";
    EXPECT_EQ(after.walks - before.walks, 0u);
    EXPECT_EQ(after.submits - before.submits, 0u);

    vuzar::edit_set_text(connection_fields.name, "Orders");
    const counts_t b = counts();
    frame();
    EXPECT_EQ(counts().submits - b.submits, 1u) << "a changed field is drawn";
}

}  // namespace
