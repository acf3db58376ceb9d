// The kit host's scenes of the basic controls: "boxes", "labels", "tooltip" and "pictures".
// Each is built inside the host's build like its core scene; the scripts of the same names in
// tests/fixtures/ui/kit drive them.
#pragma once

#include <string>
#include <string_view>

namespace vuzar {

struct ui_t;

// Builds the scene; false when it is not one of these. source is the source tree's root.
bool kit_controls_scene(ui_t& ui, std::string_view scene, const std::string& source);
bool p_kit_controls_scene(std::string_view scene);

}  // namespace vuzar
