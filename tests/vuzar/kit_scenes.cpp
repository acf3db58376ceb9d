// The kit host's scene registry and the report line; see kit_scenes.h.
#include "kit_scenes.h"

#include <map>

#include "base/arena.h"
#include "base/message.h"
#include "vuzar/text/font.h"
#include "vuzar/theme/theme.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/labels.h"
#include "vuzar/widgets/widget.h"

namespace vuzar {

namespace {

// Function-local so that registrars in other files' static initialisers find it built.
std::map<std::string, kit_scene_build_t, std::less<>>& scenes() {
    static std::map<std::string, kit_scene_build_t, std::less<>> all;
    return all;
}

}  // namespace

kit_scene_registrar_t::kit_scene_registrar_t(std::string_view name, kit_scene_build_t build) {
    scenes().emplace(std::string(name), build);
}

kit_scene_build_t p_kit_scene(std::string_view name) {
    auto found = scenes().find(name);
    return found == scenes().end() ? nullptr : found->second;
}

void kit_note_report(ui_t& ui, kit_context_t& context) {
    reports_view_t reports = p_reports(ui.input);
    if (reports.count == 0) return;
    const report_t& newest = reports.data[reports.count - 1];
    const control_t* control = p_control(ui.input, newest.id);
    std::string name = control && !control->script_name.empty() ? control->script_name : std::to_string(newest.id);
    context.report = base::message("% % %", newest.code, name, newest.value);
}

void kit_column_begin(ui_t& ui, std::string_view name, float gap) {
    box_decl_t d;
    d.direction = boxel_direction_t::TOP_TO_BOTTOM;
    d.width = boxel_grow();
    d.height = boxel_grow();
    d.gap = gap;
    d.padding = {16, 16, 16, 16};
    box_begin(ui, p_id(name, 0), d, frame_colors().window_bg);
}

void kit_report_line(ui_t& ui, const kit_context_t& context) {
    box_decl_t line;
    line.width = boxel_fixed(400 * ui_scale());
    line.height = boxel_fixed(20 * ui_scale());
    box_begin(ui, p_id("report", 0), line);
    text_decl_t text;
    text.script_name = "report";
    label(ui, p_id("report", 1), context.report, text);
    box_end(ui);
}

}  // namespace vuzar
