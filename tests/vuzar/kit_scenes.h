// The kit host's scene registry. Each tests/vuzar/kit_<group>.cpp registers its scenes with a
// static kit_scene_registrar_t; the host builds the one KIT_SCENE names inside its frame's build,
// so a scene file needs no change to kit_host.cpp. The scripts in tests/fixtures/ui/kit drive
// the scenes by name (a "_dark" twin builds the same scene).
#pragma once

#include <string>
#include <string_view>

namespace vuzar {

struct ui_t;

// What a scene may keep across frames besides its own statics.
struct kit_context_t {
    std::string source;  // the source tree's root, for assets
    std::string report;  // the newest report as "code name value", shown by kit_report_line
};

using kit_scene_build_t = void (*)(ui_t& ui, kit_context_t& context);

struct kit_scene_registrar_t {
    kit_scene_registrar_t(std::string_view name, kit_scene_build_t build);
};

// The scene registered under name, or nullptr.
kit_scene_build_t p_kit_scene(std::string_view name);

// Sets context.report from this frame's newest report ("code name value", the control's script
// name when it has one, else its id); keeps the previous text when there is none.
void kit_note_report(ui_t& ui, kit_context_t& context);

// A scene's column: top to bottom, filling the window in its background colour, padded 16, with
// the gap between children; closed with box_end.
void kit_column_begin(ui_t& ui, std::string_view name, float gap);

// The report line: a 400 × 20 text named "report" that scripts read with expect text.
void kit_report_line(ui_t& ui, const kit_context_t& context);

}  // namespace vuzar
