// Message boxes in real frames: the answer of a frame's reports, closing only an answered box on
// top, the danger box's focus and looks, the footer's order, and the misuse sentences.
#include "vuzar/widgets/message_boxes.h"

#include <gtest/gtest.h>

#include "kit_frames.h"
#include "support/fatal_sentence.h"
#include "vuzar/widgets/buttons.h"
#include "vuzar/widgets/plain_dialogs.h"

using namespace vuzar;

namespace message_boxes_test {

struct BoxFrames : kit_test::kit_frames_t {
    dialog_t dialog;
    message_box_options_t options;
    dialog_options_t dialog_options;
    message_box_answer_t answer = message_box_answer_t::NONE;
    bool built = false;
    const id_t id = p_id("box");

    BoxFrames() {
        options.message = "Save the changes?";
        options.detail = "They are lost otherwise.";
        options.accept = "Save";
        options.cancel = "Cancel";
        dialog_options.width = 360;
        dialog_options.closable = true;
        dialog_options.escape_closes = true;
        dialog_options.name = "box";
        body = [this] {
            answer = p_message_box_answer(ui, id);  // the owner's update
            built = message_box(ui, id, dialog, "Unsaved", options, dialog_options);
        };
    }
    id_t button_id(int64_t index) { return p_dialog_button_id(id, index); }
    rect_t button_rect(int64_t index) {
        const boxel_box_t* b = boxel_p_box(ui.layout, button_id(index));
        return b ? p_box_rect(*b) : rect_t{-1, -1, -1, -1};
    }
    void open() {
        message_box_open(ui, id, dialog);
        frame();
    }
};

TEST(MessageBoxes, TheFramesReportsGiveTheAnswer) {
    using A = message_box_answer_t;
    struct made_t {
        int64_t code, value;
    };
    struct {
        const char* what;
        std::vector<made_t> reports;
        A want;
    } cases[] = {
        {"nothing yet", {}, A::NONE},
        {"accept", {{2, 0}}, A::ACCEPT},
        {"cancel", {{2, 1}}, A::CANCEL},
        {"discard", {{2, 2}}, A::DISCARD},
        {"closed", {{19, 0}}, A::CANCEL},
        {"a pick beats closing", {{2, 0}, {19, 0}}, A::ACCEPT},
        {"a pick beats an earlier closing", {{19, 0}, {2, 2}}, A::DISCARD},
        {"the newest pick", {{2, 1}, {2, 0}}, A::ACCEPT},
    };
    for (const auto& c : cases) {
        ui_t ui;
        ui.input.in_passes = true;
        for (const made_t& m : c.reports) {
            report_t r;
            r.id = p_id("box");
            r.code = m.code;
            r.value = m.value;
            report(ui.input, r, 0, true);
        }
        report_t other;
        other.id = p_id("other");
        other.code = 2;
        report(ui.input, other, 0, true);
        EXPECT_EQ(p_message_box_answer(ui, p_id("box")), c.want) << c.what;
    }
}

TEST(MessageBoxes, AnAnsweredBoxClosesInTheFrameOfItsAnswer) {
    BoxFrames f;
    f.open();
    EXPECT_EQ(f.ui.input.focus_id, f.button_id(0));
    f.key(KEY_ENTER);
    f.frame();
    EXPECT_EQ(f.answer, message_box_answer_t::ACCEPT);
    EXPECT_FALSE(f.built);
    EXPECT_TRUE(f.ui.input.layers.empty());
    f.frame();
    EXPECT_EQ(f.answer, message_box_answer_t::NONE);
}

TEST(MessageBoxes, AnAnsweredBoxUnderAnotherLayerWaitsUntilItIsOnTop) {
    BoxFrames f;
    f.open();
    plain_dialog_open(f.ui, p_id("upper"));
    f.ui.input.in_passes = true;
    report_t r;
    r.id = f.id;
    r.code = report_code::PICKED;
    report(f.ui.input, r, 0, true);
    message_box_close_answered(f.ui);
    EXPECT_TRUE(p_dialog_open(f.ui, f.id));
    plain_dialog_close(f.ui, p_id("upper"));
    message_box_close_answered(f.ui);
    EXPECT_FALSE(p_dialog_open(f.ui, f.id));
}

TEST(MessageBoxes, ADangerBoxFocusesCancelAndLooksDangerous) {
    for (bool danger : {false, true}) {
        BoxFrames f;
        f.options.danger = danger;
        f.open();
        EXPECT_EQ(f.ui.input.focus_id, f.button_id(danger ? 1 : 0)) << danger;
        const uint64_t flags = p_widget(f.ui, f.button_id(0))->config.flags;
        EXPECT_EQ((flags & button_flags::DANGER) != 0, danger);
        EXPECT_EQ((flags & button_flags::PRIMARY) != 0, !danger);
    }
}

TEST(MessageBoxes, TheFooterReadsDiscardThenCancelAndAccept) {
    BoxFrames f;
    f.options.discard = "Don't save";
    f.open();
    const rect_t discard = f.button_rect(2), cancel = f.button_rect(1), accept = f.button_rect(0);
    const rect_t box = p_box_rect(*boxel_p_box(f.ui.layout, f.id));
    EXPECT_EQ(discard.x, box.x + 20);
    EXPECT_LT(discard.x + discard.w, cancel.x);
    EXPECT_LT(cancel.x + cancel.w, accept.x);
    EXPECT_EQ(accept.x + accept.w, box.x + box.w - 20);
}

TEST(MessageBoxes, PressingDiscardAnswersDiscard) {
    BoxFrames f;
    f.options.discard = "Don't save";
    f.open();
    const rect_t discard = f.button_rect(2);
    f.button(true, discard.x + 5, discard.y + 5);
    f.frame();
    EXPECT_EQ(f.answer, message_box_answer_t::DISCARD);
    EXPECT_FALSE(p_dialog_open(f.ui, f.id));
}

TEST(MessageBoxes, MisuseStopsWithItsSentence) {
    struct {
        const char* sentence;
        void (*run)(BoxFrames& f);
    } misuses[] = {
        {"A message box's discard needs a cancel",
         [](BoxFrames& f) {
             f.options.cancel = {};
             f.options.discard = "Discard";
             f.open();
         }},
        {"A message box's danger accept needs a cancel",
         [](BoxFrames& f) {
             f.options.cancel = {};
             f.options.danger = true;
             f.open();
         }},
        {"A dialog footer needs a button",
         [](BoxFrames& f) {
             f.body = [&f] { dialog_buttons(f.ui, f.id, {}, {}, {}, {}, {}, false, false); };
             f.frame();
         }},
        {"A dialog button's index is 0 or more", [](BoxFrames&) { p_dialog_button_id(1, -1); }},
    };
    for (const auto& m : misuses) {
        SCOPED_TRACE(m.sentence);
        EXPECT_DEATH(
            {
                auto* f = new BoxFrames;
                m.run(*f);
            },
            "^fatal: " + test_support::literal(m.sentence) + "\n$");
    }
}

}  // namespace
