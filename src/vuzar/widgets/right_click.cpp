// Right-click menus; see right_click.h.
#include "vuzar/widgets/right_click.h"

#include <vector>

#include "base/fatal.h"
#include "vuzar/input/menus.h"
#include "vuzar/ui.h"

namespace vuzar {

void right_click_menu_open(ui_t& ui, id_t owner, id_t anchor_box) {
    if (anchor_box == 0) {
        base::fatal("A right-click menu needs an anchor box (0 is none: right_click_menu_open_at takes a point)");
    }
    menu_open(ui, owner, menu_mode_v::COMMANDS, {anchor_box, {}});
}

void right_click_menu_open_at(ui_t& ui, id_t owner, float x, float y) {
    menu_open(ui, owner, menu_mode_v::COMMANDS, {0, {x, y, 0, 0}});
}

void right_click_menu(ui_t& ui, id_t owner, std::span<const std::string_view> names,
                      const right_click_options_t& options) {
    if (!p_menu_open(ui, owner) || !p_menu_building_layer(ui)) return;
    std::vector<choice_value_t> choices;
    const std::vector<menu_item_t> items = command_items(ui, names, choices);
    menu_build(ui, items, options.font, static_cast<float>(options.min_width), choices);
}

}  // namespace vuzar
