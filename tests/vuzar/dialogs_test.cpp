// Dialogs in real frames: where a dialog is placed (centred, then keeping its top, centred again
// after a resize), dragging its title bar with the margin clamp, Esc and the close button, the
// backdrop, the first-frame flag, reopening, the divider and the misuse sentences.
#include "vuzar/widgets/dialogs.h"

#include <gtest/gtest.h>

#include <functional>

#include "kit_frames.h"
#include "support/fatal_sentence.h"
#include "text_fonts.h"
#include "vuzar/widgets/buttons.h"
#include "vuzar/widgets/message_boxes.h"
#include "vuzar/widgets/number_field.h"
#include "vuzar/widgets/plain_dialogs.h"
#include "vuzar/widgets/text_fields.h"

using namespace vuzar;

namespace dialogs_test {

struct DialogFrames : kit_test::kit_frames_t {
    dialog_t dialog;
    dialog_options_t options;
    float content_h = 100;
    std::function<void()> content;  // the body's content; unset: a box content_h high
    bool first = false;
    bool opened = false;
    const id_t id = p_id("demo");
    const id_t below = p_id("below");

    DialogFrames() {
        options.width = 300;
        options.closable = true;
        options.escape_closes = true;
        options.name = "demo";
        body = [this] {
            box_at_decl_t at;
            at.rect = {10, 10, 80, 24};
            box_at_begin(ui, p_id("below box"), at);
            vuzar::button(ui, below, "Below", true, false, false, nullptr, 0, 0, false, false, {}, true, "below");
            box_at_end(ui);
            dialog_begun_t begun = dialog_begin(ui, id, dialog, "Demo", options);
            opened = begun.open;
            first = begun.first;
            if (!begun.open) return;
            dialog_body_begin(ui, 8, 20);
            if (content) {
                content();
            } else {
                box_decl_t d;
                d.width = boxel_grow();
                d.height = boxel_fixed(content_h);
                box_begin(ui, p_id("content"), d);
                box_end(ui);
            }
            dialog_body_end(ui);
            dialog_end(ui);
        };
    }
    rect_t rect() {
        const boxel_box_t* b = boxel_p_box(ui.layout, id);
        return b ? p_box_rect(*b) : rect_t{-1, -1, -1, -1};
    }
    rect_t title() { return p_control(ui.input, p_part_id(id, dialog_part::TITLE_BAR))->rect; }
    void open() {
        dialog_open(ui, id, dialog, 0);
        frame();
    }
    void drag_title(float dx, float dy) {
        const rect_t t = title();
        const float x = t.x + 10, y = t.y + 10;
        button(true, x, y);
        frame();
        move(x + dx / 2, y + dy / 2);
        move(x + dx, y + dy);
        button(false, x + dx, y + dy);
        frame();
        frame();
    }
    int64_t reports(int64_t code) {
        int64_t n = 0;
        for (const report_t& r : p_reports(ui.input)) n += r.id == id && r.code == code;
        return n;
    }
};

TEST(Dialogs, CentredThenKeepsItsTopThenCentredAgainAfterAResize) {
    DialogFrames f;
    f.open();
    const rect_t r = f.rect();
    EXPECT_EQ(r.x, 170);
    EXPECT_EQ(r.w, 300);
    EXPECT_FLOAT_EQ(r.y, (480 - r.h) / 2);
    f.content_h += 100;
    f.frame();
    f.frame();
    EXPECT_EQ(f.rect().y, r.y);
    EXPECT_EQ(f.rect().h, r.h + 100);
    f.width = 800;
    f.height = 600;
    f.frame();
    f.frame();
    EXPECT_EQ(f.rect().x, 250);
    EXPECT_FLOAT_EQ(f.rect().y, (600 - f.rect().h) / 2);
}

TEST(Dialogs, TheTitleBarDragsItExactlyAndStopsItInsideTheMargin) {
    struct {
        const char* what;
        float dx, dy;
        float x, y;  // -1: as before plus the drag
    } drags[] = {
        {"a drag moves it exactly", 30, 20, -1, -1},
        {"past the top left", -1000, -1000, 8, 8},
        {"past the bottom right", 2000, 2000, 640 - 8 - 300, -2},  // -2: the bottom margin
        {"a press without a move", 0, 0, -1, -1},
    };
    DialogFrames f;
    f.open();
    for (const auto& d : drags) {
        const rect_t before = f.rect();
        f.drag_title(d.dx, d.dy);
        const rect_t after = f.rect();
        EXPECT_EQ(after.x, d.x < 0 ? before.x + d.dx : d.x) << d.what;
        const float y = d.y == -1 ? before.y + d.dy : d.y == -2 ? 480 - 8 - after.h : d.y;
        EXPECT_EQ(after.y, y) << d.what;
    }
    // Closed and opened again, it comes back where it was dragged to.
    const rect_t dragged = f.rect();
    dialog_close(f.ui, f.dialog);
    f.frame();
    f.open();
    f.frame();
    EXPECT_EQ(f.rect().x, dragged.x);
    EXPECT_EQ(f.rect().y, dragged.y);
}

TEST(Dialogs, OneTallerThanTheAreaSticksToTheTopMargin) {
    DialogFrames f;
    f.content_h = 2000;
    f.open();
    f.frame();
    EXPECT_EQ(f.rect().y, 8);
    EXPECT_EQ(f.rect().h, 480 - 16);
    f.drag_title(0, 50);
    EXPECT_EQ(f.rect().y, 8);
}

bool draft = false;
bool revert_fake_draft(ui_t&) {
    bool had = draft;
    draft = false;
    return had;
}

TEST(Dialogs, EscRevertsADraftFirstThenReportsClosed) {
    dialog_set_revert_draft(revert_fake_draft);
    struct {
        const char* what;
        bool closable, escape, covered, draft;
        int64_t closed;
    } cases[] = {
        {"Esc reports closed", true, true, false, false, 1},
        {"a draft is reverted first", true, true, false, true, 0},
        {"not closable: nothing", false, true, false, false, 0},
        {"Esc not asked for", true, false, false, false, 0},
        {"under another dialog", true, true, true, false, 0},
    };
    for (const auto& c : cases) {
        DialogFrames f;
        f.options.closable = c.closable;
        f.options.escape_closes = c.escape;
        f.open();
        if (c.covered) plain_dialog_open(f.ui, p_id("upper"));
        focus(f.ui, p_id("somewhere"), true);
        draft = c.draft;
        f.key(KEY_ESCAPE);
        f.frame();
        EXPECT_EQ(f.reports(report_code::CLOSED), c.closed) << c.what;
        EXPECT_TRUE(p_dialog_open(f.ui, f.id)) << c.what;  // the owner decides
        if (c.draft) {
            EXPECT_EQ(f.ui.input.focus_id, 0u) << c.what;
            f.key(KEY_ESCAPE);
            f.frame();
            EXPECT_EQ(f.reports(report_code::CLOSED), 1) << c.what << ": the second Esc";
            const report_t* r = p_report(f.ui.input, f.id, report_code::CLOSED);
            EXPECT_TRUE(r && r->lasting);
        }
    }
    dialog_set_revert_draft(nullptr);
}

// The real revert: a text field's typed text, and a number field's typed number (already
// applied to the caller's float) are put back by the first Esc, which clears the focus; the
// second reports closed. Typing that was committed, or a field not touched, leaves the first Esc
// to close.
TEST(Dialogs, EscRevertsTheFocusedFieldsEditBeforeReportingClosed) {
    text_fonts::set_up();
    const struct {
        const char* what;
        bool number;
        const char* typed;
        bool commit;  // Enter after typing
        int64_t closed_by_first_esc;
    } cases[] = {
        {"typed text", false, "xyz", false, 0},    {"typed number", true, "42", false, 0},
        {"text untouched", false, "", false, 1},   {"number untouched", true, "", false, 1},
        {"number committed", true, "42", true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DialogFrames f;
        edit_t edit;
        edit_set_text(edit, "draft");
        number_field_t field;
        float value = 5;
        const id_t input = p_id("input");
        f.content = [&] {
            if (c.number) {
                number_field_decl_t d;
                d.high = 100;
                d.decimals = 0;
                d.width = boxel_fixed(120);
                number_field(f.ui, input, field, &value, d);
            } else {
                static const indent_rules_t no_rules;
                text_field(f.ui, input, edit, false, {}, nullptr, {}, true, 0, "", boxel_fixed(120), 0, "", "", false,
                           -1, false, false, true, color_t{0, 0, 0, -1}, false, {}, false, false, no_rules, {},
                           "input");
            }
        };
        f.open();
        f.frame();
        const rect_t at = p_box_rect(*boxel_p_box(f.ui.layout, input));
        f.click(at.x + 5, at.y + 5);
        ASSERT_EQ(f.ui.input.focus_id, input);
        if (*c.typed != 0) {
            f.key('A', MOD_CTRL);
            f.frame();
            for (const char* t = c.typed; *t != 0; ++t) platform_add_event(key_test::typed(static_cast<uint32_t>(*t)));
            f.frame();
            if (c.commit) f.key(KEY_ENTER);
            f.frame();
        }
        const std::string typed_text = c.number ? field.edit.bytes : edit.bytes;
        f.key(KEY_ESCAPE);
        f.frame();
        EXPECT_EQ(f.reports(report_code::CLOSED), c.closed_by_first_esc);
        if (c.closed_by_first_esc == 0) {
            EXPECT_EQ(f.ui.input.focus_id, 0u);
            if (c.number) {
                EXPECT_FLOAT_EQ(value, 5);
                EXPECT_EQ(field.edit.bytes, "5");
            } else {
                EXPECT_EQ(edit.bytes, "draft");
            }
            f.key(KEY_ESCAPE);
            f.frame();
            EXPECT_EQ(f.reports(report_code::CLOSED), 1) << "the second Esc";
        } else {
            EXPECT_EQ(c.number ? field.edit.bytes : edit.bytes, typed_text) << "nothing reverted";
        }
        number_field_destroy(field);
        edit_destroy(edit);
    }
}

TEST(Dialogs, TheCloseButtonReportsClosedAndTheBackdropTakesPresses) {
    DialogFrames f;
    f.open();
    f.frame();
    const control_t* close = p_control(f.ui.input, p_part_id(f.id, dialog_part::CLOSE));
    ASSERT_NE(close, nullptr);
    f.click(close->rect.x + 5, close->rect.y + 5);
    // The report came in the frame of the press: the next frame no longer sees it.
    f.button(true, close->rect.x + 5, close->rect.y + 5);
    f.frame();
    EXPECT_EQ(f.reports(report_code::CLOSED), 1);
    f.button(false, close->rect.x + 5, close->rect.y + 5);
    f.frame();
    // A press on the backdrop over the button beneath reaches nothing.
    f.button(true, 20, 20);
    f.frame();
    EXPECT_TRUE(p_reports(f.ui.input).count == 0);
    EXPECT_FALSE(p_clicked(f.ui.input, f.below));
}

TEST(Dialogs, FirstFrameAfterEachOpeningAndNothingWhenClosed) {
    DialogFrames f;
    f.frame();
    EXPECT_FALSE(f.opened);
    EXPECT_EQ(boxel_p_box(f.ui.layout, f.id), nullptr);
    f.dialog.scroll.position[1] = -40;
    dialog_open(f.ui, f.id, f.dialog, 0);
    EXPECT_EQ(f.dialog.scroll.position[1], 0);
    f.frame();
    EXPECT_TRUE(f.first);
    f.frame();
    EXPECT_FALSE(f.first);
    dialog_close(f.ui, f.dialog);
    f.frame();
    f.open();
    EXPECT_TRUE(f.first);
}

TEST(Dialogs, TheDividerPadsTheBodysTopAndLinesTheFooter) {
    for (bool divider : {false, true}) {
        DialogFrames f;
        f.options.divider = divider;
        f.body = [&f] {
            if (!dialog_begin(f.ui, f.id, f.dialog, "Demo", f.options).open) return;
            dialog_body_begin(f.ui, 8, 20);
            dialog_body_end(f.ui);
            dialog_footer_begin(f.ui);
            const std::string_view ok[] = {"OK"};
            dialog_buttons(f.ui, f.id, ok, {}, {}, "demo", {}, false, false);
            dialog_footer_end(f.ui);
            dialog_end(f.ui);
        };
        f.open();
        EXPECT_EQ(boxel_p_box(f.ui.layout, p_part_id(f.id, dialog_part::BODY))->config.padding.top, divider ? 20 : 0);
        widget_record_t* footer = p_widget(f.ui, p_part_id(f.id, dialog_part::FOOTER));
        EXPECT_EQ(footer != nullptr && footer->config.look.widths[2] > 0, divider);
    }
}

TEST(Dialogs, MisuseStopsWithItsSentence) {
    struct {
        const char* sentence;
        void (*run)(DialogFrames& f);
    } misuses[] = {
        {"The dialog_t belongs to another id",
         [](DialogFrames& f) {
             dialog_open(f.ui, p_id("other"), f.dialog, 0);
             layer_close(f.ui);
             dialog_open(f.ui, f.id, f.dialog, 0);
             f.dialog.id = p_id("other");
             f.frame();
         }},
        {"dialog outside its begin",
         [](DialogFrames& f) {
             f.body = [&f] { dialog_end(f.ui); };
             f.frame();
         }},
        {"a layer is still open: a dialog_end, popup_end or layer_close is missing",
         [](DialogFrames& f) {
             f.body = [&f] { dialog_begin(f.ui, f.id, f.dialog, "Demo", f.options); };
             dialog_open(f.ui, f.id, f.dialog, 0);
             f.frame();
         }},
    };
    for (const auto& m : misuses) {
        SCOPED_TRACE(m.sentence);
        EXPECT_DEATH(
            {
                auto* f = new DialogFrames;
                m.run(*f);
            },
            "^fatal: " + test_support::literal(m.sentence) + "\n$");
    }
}

}  // namespace
