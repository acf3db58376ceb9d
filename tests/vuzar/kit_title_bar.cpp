// Scene "title_bar": the program's own title bar across the top, with a title and a button, under
// a script's title bar (the caption insets kept clear). The report line counts the window
// requests the bar made and the button's clicks: "moves N toggles M runs R".
#include "base/message.h"
#include "kit_scenes.h"
#include "vuzar/platform/platform.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/buttons.h"
#include "vuzar/widgets/labels.h"
#include "vuzar/widgets/window_title.h"

namespace vuzar {

namespace {

void scene_title_bar(ui_t& ui, kit_context_t& context) {
    static int64_t moves = 0;
    static int64_t toggles = 0;
    static int64_t runs = 0;
    // The request is made in the input pass and performed after the frame is drawn.
    if (ui.window_request == WINDOW_REQUEST_MOVE) moves += 1;
    if (ui.window_request == WINDOW_REQUEST_MAXIMISE) toggles += 1;
    const id_t button_id = p_id("title_bar/run");
    if (p_clicked(ui.input, button_id)) runs += 1;
    context.report = base::message("moves % toggles % runs %", moves, toggles, runs);

    box_decl_t column;
    column.direction = boxel_direction_t::TOP_TO_BOTTOM;
    column.width = boxel_grow();
    column.height = boxel_grow();
    box_begin(ui, p_id("title_bar", 0), column, frame_colors().window_bg);
    window_title_begin(ui, p_id("title_bar/bar"), 36, 8, {8, 8, 0, 0}, boxel_align_t::START, boxel_align_t::CENTRE);
    set_look(ui, look_of(frame_colors().title_bar_bg));
    label(ui, p_id("title_bar/title"), "Vornel");
    spacer(ui, p_id("title_bar/spacer"));
    button(ui, button_id, "Run", true, false, false, nullptr, 0, 26, false, false, "", false, "run");
    window_title_end(ui);
    box_decl_t body;
    body.direction = boxel_direction_t::TOP_TO_BOTTOM;
    body.padding = {16, 16, 16, 16};
    box_begin(ui, p_id("title_bar/body"), body);
    kit_report_line(ui, context);
    box_end(ui);
    box_end(ui);
}

const kit_scene_registrar_t title_bar_scene("title_bar", scene_title_bar);

}  // namespace

}  // namespace vuzar
