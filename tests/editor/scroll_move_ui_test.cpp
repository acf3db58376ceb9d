// The editor's view following the caret on the offscreen target: a frame whose view moved by
// whole pixels keeps the last picture's pixels of the rows that drew the same, moved with the
// scroll, and draws only the rest. Its picture must be the one the whole frame draws, pixel for
// pixel, with the caret, the typed letters, a problem line's underline and the statement's
// outline where the whole frame puts them.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "editor/drawing.h"
#include "editor/input.h"
#include "editor/layout.h"
#include "editor/syntax.h"
#include "editor_fixture.h"
#include "vuzar/draw/frame_draw.h"
#include "vuzar/kit_frames.h"
#include "vuzar/offscreen.h"
#include "vuzar/text/font.h"
#include "vuzar/text_fonts.h"
#include "vuzar/theme/theme.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/widgets/scroll.h"
#include "zevod/engine.h"

namespace scroll_move_ui_test {

using namespace vornel;

std::vector<uint8_t> picture() {
    std::vector<uint8_t> pixels(800 * 600 * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 800, 600, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

class EditorScrollMove : public offscreen::fixture_t {
  protected:
    void SetUp() override {
        offscreen::fixture_t::SetUp();
        text_fonts::set_up();
        vuzar::theme_reset();
        vuzar::set_ui_zoom(1);
        vuzar::theme_copy_for_frame();
    }
};

// Types past the view's right edge, then walks the caret down past its last line, checking
// every frame's picture against the whole frame's.
void follow_the_caret(bool outline) {
    editor_test::editor_fixture_t f("scroll-move");
    kit_test::kit_frames_t frames;
    frames.width = 800;
    frames.height = 600;
    vuzar::platform_window().width = 800;
    vuzar::platform_window().height = 600;
    const vuzar::theme_colors_t& c = vuzar::frame_colors();
    editor_options_t o;
    o.inks = {c.text, c.text_dim, c.accent, c.warning, c.accent_warm, c.accent, c.accent, c.text_strong, c.text_dim};
    o.number_ink = c.text_hint;
    o.selection_ink = c.text_selection;
    o.caret_ink = c.caret;
    o.outline_ink = c.accent;
    o.underline_inks = {c.warning, c.accent_warm};
    o.font = vuzar::font_get(vuzar::theme_mono_font_name(), 13, 0, vuzar::font_kind_t::MONO);
    o.small_font = vuzar::font_get(vuzar::theme_mono_font_name(), 12, 0, vuzar::font_kind_t::MONO);
    o.line_height = 20;
    o.rules = zevod::ENGINES[zevod::engine_t::MARIADB].rules;
    const std::vector<editor_problem_t> problems = {{4, "a problem", false}, {22, "another", true}};
    o.problems = problems;

    // Lines wider than the view around a long one, and more lines than the view holds; one
    // statement a line, so that typing changes only the typed line's outline.
    std::string text;
    for (int i = 0; i < 40; i++) {
        text += "select id, 'name " + std::to_string(i) + "' from t" + std::to_string(i) +
                " where a = " + std::to_string(i * 7) + "; -- " + std::string((size_t)(i % 9) * 12, 'c') + "\n";
        if (i == 3) text += "update t set b = 'x' where " + std::string(120, 'w') + ";\n";
    }
    set_editor_text(f.id, text);
    editor_t& e = f.e();
    frames.update = [&] { update_editor(frames.ui, f.id, o); };
    frames.body = [&] {
        editor_options_t outlined = o;
        const editor_statement_t at = editor_statement_at(f.id, false);
        if (outline && !at.text.empty()) {
            outlined.outline_from = at.text.data() - editor_text(f.id).data();
            outlined.outline_to = outlined.outline_from + (int64_t)at.text.size();
        }
        build_editor(frames.ui, f.id, outlined);
    };
    const int64_t at = p_line_range(e, 4).end - 1;  // before the statement's semicolon
    select_editor_text(f.id, at, at);
    vuzar::focus(frames.ui, p_editor_text_id(f.id), false);
    for (int i = 0; i < 30; i++) {
        frames.frame();
        vuzar::frame_draw(frames.ui);
    }

    struct step_t {
        const char* what;
        uint32_t key;  // a letter typed, or a key pressed
        bool letter;
        int64_t times;
    } steps[] = {
        {"digits typed past the view's right edge", '7', true, 8},
        {"the caret down to and past the view's last line", vuzar::KEY_DOWN, false, 28},
    };
    for (const step_t& step : steps) {
        uint64_t moved = 0;
        for (int64_t k = 0; k < step.times; k++) {
            SCOPED_TRACE(std::string(step.what) + ", key " + std::to_string(k));
            if (step.letter) {
                vuzar::platform_event_t event;
                event.kind = vuzar::platform_event_kind_t::TEXT;
                event.character = step.key;
                vuzar::platform_add_event(event);
            } else {
                frames.key(step.key);
            }
            frames.frame();
            const uint64_t moves = vuzar::frame_draw_counts().moves;
            vuzar::frame_draw(frames.ui);
            moved += vuzar::frame_draw_counts().moves - moves;
            const std::vector<uint8_t> part = picture();
            // The same state drawn whole, with no last picture to start from.
            vuzar::frame_reference_reset();
            frames.frame();
            const uint64_t parts = vuzar::frame_draw_counts().parts;
            vuzar::frame_draw(frames.ui);
            ASSERT_EQ(vuzar::frame_draw_counts().parts, parts);
            const std::vector<uint8_t> whole = picture();
            size_t differing = 0;
            for (size_t i = 0; i < part.size(); i += 4) differing += std::memcmp(&part[i], &whole[i], 4) != 0;
            EXPECT_EQ(differing, 0u) << "pixels that differ from the whole frame's";
        }
        EXPECT_GT(moved, 0u) << step.what << ": no frame was drawn by moving its view's pixels";
    }
    EXPECT_GT(-e.scroll.position[0], 0) << "the view never scrolled sideways";
    EXPECT_GT(-e.scroll.position[1], 0) << "the view never scrolled down";
}

TEST_F(EditorScrollMove, AFrameWhoseViewFollowedTheCaretShowsWhatTheWholeFrameShows) {
    // With the statement outlined as the query pane does, and without (the caret alone marks
    // the rows it leaves and enters).
    for (const bool outline : {true, false}) {
        SCOPED_TRACE(outline ? "outlined" : "not outlined");
        follow_the_caret(outline);
    }
}

}  // namespace scroll_move_ui_test
