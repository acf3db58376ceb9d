// What is typed shows in the frame of its key: whole frames (the real frame input with its 60 Hz
// clock, the editor's update, the build) with the letter or line typed where the view has to move
// to show it, at a key a frame and at a typist's pace.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "editor/drawing.h"
#include "editor/input.h"
#include "editor/layout.h"
#include "editor_fixture.h"
#include "vuzar/kit_frames.h"
#include "vuzar/widgets/scroll.h"

namespace caret_view_test {

using namespace vornel;
using editor_test::editor_fixture_t;

constexpr float LINE = 20;

// Whether the last build showed the text just before the caret (the letter or the line feed
// typed) and the caret: the view as the build scrolled it, against the caret's place in the
// content.
bool typed_in_view(editor_t& e, const editor_options_t& o) {
    const vuzar::scroll_t& s = e.scroll;
    const int64_t row = p_display_row_at(e, e.cursor);
    const double top = 14 + (double)row * LINE;
    const double view_h = vuzar::p_scroll_view_size(s, 1), view_w = vuzar::p_scroll_view_size(s, 0);
    if (top < -s.position[1] - 0.5 || top + LINE > -s.position[1] + view_h + 0.5) return false;
    const double from = 6 + row_x_at(e, o.font, row, std::max<int64_t>(e.rows[(size_t)row], e.cursor - 1)).x;
    const double to = 6 + row_x_at(e, o.font, row, e.cursor).x;
    return from >= -s.position[0] - 0.5 && to <= -s.position[0] + view_w + 0.5;
}

TEST(EditorCaretView, WhatIsTypedShowsInTheFrameOfItsKey) {
    struct row_t {
        const char* what;
        uint32_t typed;  // a letter, or '\n' for Enter
        int64_t frames_per_key;
    } rows[] = {
        {"a letter a frame at a long line's end", 'x', 1},
        {"a letter every sixth frame (ten a second)", 'x', 6},
        {"Enter a frame at the view's last line", '\n', 1},
        {"Enter every sixth frame", '\n', 6},
    };
    for (const row_t& r : rows) {
        editor_fixture_t f("caret-view");
        kit_test::kit_frames_t frames;
        editor_options_t o;
        o.font = editor_test::test_font();
        o.small_font = editor_test::test_font();
        o.line_height = LINE;
        std::string text;
        for (int i = 0; i < 40; i++) text += "select " + std::to_string(i) + " from t;\n";
        // The caret at the end of a line as wide as the view (typing goes past its right edge), or
        // on the view's last line (a new line goes below it).
        const int64_t line = r.typed == '\n' ? 21 : 3;
        set_editor_text(f.id, text);
        editor_t& e = f.e();
        std::string wide(100, 'w');
        replace_text_range(e, e.lines[(size_t)line], e.lines[(size_t)line], wide, true);
        const int64_t at = p_line_range(e, line).end;
        frames.update = [&] { update_editor(frames.ui, f.id, o); };
        frames.body = [&] { build_editor(frames.ui, f.id, o); };
        frames.frame();
        select_editor_text(f.id, at, at);
        vuzar::focus(frames.ui, p_editor_text_id(f.id), false);
        // Shown as the find bar shows a match: the caret's line glides into view, and the caret
        // at the end of a line wider than the view shows too.
        for (int i = 0; i < 60; i++) frames.frame();
        EXPECT_TRUE(typed_in_view(e, o)) << r.what << ": the selected place";
        int64_t unshown = 0;
        for (int key = 0; key < 60; key++) {
            if (r.typed == '\n') {
                frames.key(vuzar::KEY_ENTER);
            } else {
                vuzar::platform_event_t event;
                event.kind = vuzar::platform_event_kind_t::TEXT;
                event.character = r.typed;
                vuzar::platform_add_event(event);
            }
            frames.frame();
            if (!typed_in_view(e, o)) unshown++;
            for (int64_t k = 1; k < r.frames_per_key; k++) frames.frame();
        }
        EXPECT_EQ(e.text.size(), text.size() + wide.size() + 60) << r.what;
        EXPECT_EQ(unshown, 0) << r.what << ": keys whose frame didn't show what they typed";
    }
}

}  // namespace caret_view_test
