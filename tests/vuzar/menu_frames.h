// What the menu tests share: items made in one line, and whole frames with an opener button
// whose menu is built every frame from a tree the test keeps (registered commands give the
// numbers of command rows, so that picks run them).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kit_frames.h"
#include "vuzar/widgets/buttons.h"
#include "vuzar/widgets/menus.h"

namespace menu_test {

inline vuzar::menu_item_t item(uint32_t number, std::string_view label, int64_t mnemonic = -1) {
    vuzar::menu_item_t i;
    i.number = number;
    i.label = std::string(label);
    i.mnemonic = mnemonic;
    return i;
}

inline vuzar::menu_item_t heading(std::string_view label) {
    vuzar::menu_item_t i;
    i.label = std::string(label);
    i.heading = true;
    return i;
}

inline vuzar::menu_item_t disabled(uint32_t number, std::string_view label) {
    vuzar::menu_item_t i = item(number, label);
    i.enabled = false;
    return i;
}

inline vuzar::menu_item_t tiles(std::vector<vuzar::menu_item_t> list) {
    vuzar::menu_item_t i;
    i.tiles = std::move(list);
    return i;
}

// An opener button at (100, 100); its menu opens below it and is built every frame it is open.
struct menu_frames_t : kit_test::kit_frames_t {
    std::vector<vuzar::menu_item_t> items;
    std::vector<vuzar::menu_choice_t> choices;
    vuzar::rect_t opener_rect{100, 100, 80, 24};
    const vuzar::id_t opener = vuzar::p_id("opener");
    float min_width = 0;
    bool build_menu = true;

    menu_frames_t() {
        key_test::runs().clear();
        body = [this] {
            vuzar::box_at_decl_t at;
            at.rect = opener_rect;
            vuzar::box_at_begin(ui, vuzar::p_id("opener box"), at);
            vuzar::button(ui, opener, "Open", true, false, false, nullptr, 0, 24, false, false, {}, true, "opener");
            vuzar::box_at_end(ui);
            if (build_menu && vuzar::p_menu_open(ui, opener) && vuzar::p_menu_building_layer(ui)) {
                vuzar::menu_build(ui, items, nullptr, min_width, choices);
            }
        };
    }

    // Registers commands named c1..cn that note their data (the command's index + 1 = its row
    // number) when they run.
    void commands(int n) {
        for (int k = 1; k <= n; k++) {
            std::string name = "c" + std::to_string(k);
            vuzar::command(ui, {.name = name, .label = name, .data = k, .run = key_test::note_run});
        }
    }

    void open(int32_t mode = vuzar::menu_mode_v::COMMANDS) {
        frame();
        vuzar::menu_open(ui, opener, mode, {opener, {}});
        frame();
        frame();
    }

    vuzar::menu_state_t& state() { return *vuzar::p_open_menu(ui); }
    vuzar::menu_column_t& column(int64_t c) { return state().columns[c]; }
    // The number of the deepest column's highlighted row, 0 for none.
    uint32_t highlighted(int64_t c = -1) {
        vuzar::menu_state_t* s = vuzar::p_open_menu(ui);
        if (s == nullptr) return 0;
        const vuzar::menu_column_t& col = s->columns[c < 0 ? s->columns_open - 1 : c];
        if (col.highlight < 0) return 0;
        return col.rows[static_cast<size_t>(col.highlight)].number;
    }
    vuzar::rect_t rect_of(vuzar::id_t id) {
        const vuzar::boxel_box_t* b = vuzar::boxel_p_box(ui.layout, id);
        return b ? vuzar::p_box_rect(*b) : vuzar::rect_t{-1, -1, -1, -1};
    }
    // The centre of a row of an open column.
    vuzar::mouse_point_t centre(int64_t c, int64_t row) {
        vuzar::rect_t r = rect_of(column(c).rows[static_cast<size_t>(row)].id);
        return {r.x + r.w / 2, r.y + r.h / 2};
    }
    void press_key(uint32_t code, uint8_t modifiers = 0, bool repeat = false) {
        key(code, modifiers, repeat);
        frame();
    }
};

}  // namespace menu_test
