// The kit host's scenes of menus and dropdowns.
//
// Scene "menus": the window's menu bar with five bar menus (File, Edit, View, Tools, Help) of
// registered commands; a button "showcase" whose menu, made by hand, holds a heading, check
// marks, shortcuts, icons, icon text, a detail, a disabled row, tiles and a submenu; a pane
// "pane" whose right-click opens a menu of registry entries at the pointer, among them
// "Count" (the command "kit.count", Ctrl+Shift+K) that adds one to the label "count".
// Scene "menus-narrow": the same in a window narrower than the bar.
// Scene "dropdowns": a dropdown "fruit" over plain texts with a placeholder, a fitted dropdown
// "size" over numbered items, a disabled dropdown, and the report line.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "kit_scenes.h"
#include "vuzar/input/commands.h"
#include "vuzar/input/menus.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/buttons.h"
#include "vuzar/widgets/dropdown.h"
#include "vuzar/widgets/labels.h"
#include "vuzar/widgets/menus.h"
#include "vuzar/widgets/right_click.h"
#include "vuzar/widgets/rows.h"

namespace vuzar {

namespace {

id_t id_of(std::string_view name) {
    return p_id(name, 0);
}

// ---- Menus ---------------------------------------------------------------------------------------

int64_t count = 0;
bool wrap_on = true;

void run_nothing(const command_args_t&) {}
void run_count(const command_args_t&) {
    count++;
}
void run_wrap(const command_args_t&) {
    wrap_on = !wrap_on;
}
bool is_wrap(const command_args_t&) {
    return wrap_on;
}
bool never(const command_args_t&) {
    return false;
}
std::string no_save(const command_args_t&) {
    return "Nothing to save";
}

void register_commands(ui_t& ui) {
    for (std::string_view bar : {"&File", "&Edit", "&View", "&Tools", "&Help"}) {
        command_menu(ui, {.path = bar, .bar = true});
    }
    command(ui, {.name = "kit.new",
                 .label = "&New query",
                 .menus = "&File",
                 .keys = "cmd N",
                 .icon = "new-document",
                 .run = run_nothing});
    command(
        ui,
        {.name = "kit.open", .label = "&Open…", .menus = "&File", .keys = "cmd O", .icon = "open", .run = run_nothing});
    command(ui, {.name = "kit.save",
                 .label = "&Save",
                 .menus = "&File",
                 .keys = "cmd S",
                 .enabled = never,
                 .reason = no_save,
                 .icon = "save",
                 .run = run_nothing});
    command(ui, {.name = "kit.recent1", .label = "orders.sql", .menus = "&File/&Recent", .run = run_nothing});
    command(ui, {.name = "kit.recent2", .label = "customers.sql", .menus = "&File/&Recent", .run = run_nothing});
    command(ui, {.name = "kit.quit",
                 .label = "&Quit",
                 .menus = "&File",
                 .keys = "cmd Q",
                 .icon = "quit",
                 .divider = true,
                 .run = run_nothing});
    command(ui, {.name = "kit.undo", .label = "&Undo", .menus = "&Edit", .icon = "undo", .run = run_nothing});
    command(ui, {.name = "kit.redo", .label = "&Redo", .menus = "&Edit", .icon = "redo", .run = run_nothing});
    command(ui,
            {.name = "kit.cut", .label = "Cu&t", .menus = "&Edit", .icon = "cut", .divider = true, .run = run_nothing});
    command(ui, {.name = "kit.copy", .label = "&Copy", .menus = "&Edit", .icon = "copy", .run = run_nothing});
    command(ui, {.name = "kit.paste", .label = "&Paste", .menus = "&Edit", .icon = "paste", .run = run_nothing});
    command(ui, {.name = "kit.wrap", .label = "&Word wrap", .menus = "&View", .checked = is_wrap, .run = run_wrap});
    command(ui, {.name = "kit.zoom-in", .label = "Zoom &in", .menus = "&View/&Zoom", .run = run_nothing});
    command(ui, {.name = "kit.zoom-out", .label = "Zoom &out", .menus = "&View/&Zoom", .run = run_nothing});
    command(ui, {.name = "kit.count", .label = "&Count", .menus = "&Tools", .keys = "cmd shift K", .run = run_count});
    command(ui, {.name = "kit.about", .label = "&About", .menus = "&Help", .icon = "info", .run = run_nothing});
}

// The showcase's tree, made once: every kind of line a menu draws.
std::vector<menu_item_t> showcase_items() {
    auto row = [](uint32_t number, std::string_view label) {
        menu_item_t i;
        i.number = number;
        i.label = std::string(label);
        i.name = "show/" + std::to_string(number);
        return i;
    };
    std::vector<menu_item_t> items;
    menu_item_t h;
    h.heading = true;
    h.label = "Editing";
    items.push_back(h);
    menu_item_t undo = row(1, "Undo typing");
    undo.icon = "undo";
    undo.shortcut = "Ctrl+Z";
    undo.mnemonic = 0;
    items.push_back(undo);
    menu_item_t redo = row(2, "Redo");
    redo.icon = "redo";
    redo.shortcut = "Ctrl+Shift+Z";
    redo.enabled = false;
    redo.tooltip = "Nothing to redo";
    items.push_back(redo);
    menu_item_t wrap = row(3, "Word wrap");
    wrap.checked = true;
    wrap.divider = true;
    items.push_back(wrap);
    menu_item_t sql = row(4, "Dialect");
    sql.icon_text = "Sq";
    sql.detail = "PostgreSQL";
    sql.submenu = {row(5, "MariaDB"), row(6, "PostgreSQL"), row(7, "SQLite")};
    sql.submenu[1].chosen = true;
    items.push_back(sql);
    menu_item_t line;
    line.divider = true;
    line.tiles = {row(8, "Cut"), row(9, "Copy"), row(10, "Paste")};
    line.tiles[0].icon = "cut";
    line.tiles[1].icon = "copy";
    line.tiles[1].chosen = true;
    line.tiles[2].icon = "paste";
    line.tiles[2].shortcut = "Ctrl+V";
    line.tiles[2].divider = true;
    items.push_back(line);
    menu_item_t off = row(11, "Disabled and checked");
    off.checked = true;
    off.enabled = false;
    items.push_back(off);
    return items;
}

void scene_menus(ui_t& ui, kit_context_t& context) {
    static bool registered = false;
    if (!registered) {
        register_commands(ui);
        registered = true;
    }
    static const std::vector<menu_item_t> showcase = showcase_items();
    static const std::array<std::string_view, 7> pane_entries = {
        "kit.new", "kit.open", "-", "kit.wrap", "&View/&Zoom", "kit.cut kit.copy | kit.paste", "kit.count"};
    kit_note_report(ui, context);
    kit_column_begin(ui, "menus", 12);

    const id_t show = id_of("showcase");
    button(ui, show, "Showcase", true, p_menu_open(ui, show), false, nullptr, 0, 0, false, false, {}, true, "showcase");
    if (p_clicked(ui.input, show)) menu_open(ui, show, menu_mode_v::DROPDOWN, {show, {}});
    if (p_menu_open(ui, show) && p_menu_building_layer(ui)) menu_build(ui, showcase, nullptr, 0, {});

    const id_t pane = id_of("pane");
    row_decl_t d;
    d.height = boxel_fixed(160 * ui_scale());
    d.width = boxel_fixed(300 * ui_scale());
    d.part_name = "pane";
    d.align_x = boxel_align_t::CENTRE;
    d.align_y = boxel_align_t::CENTRE;
    d.hover = false;
    row_base(ui, pane, d);
    label(ui, id_of("pane text"), "Right-click here");
    row_end(ui);
    if (p_report(ui.input, pane, report_code::MENU_REQUESTED) != nullptr) {
        right_click_menu_open_at(ui, pane, ui.input.mouse_x, ui.input.mouse_y);
    }
    right_click_menu(ui, pane, pane_entries, {.min_width = 160});

    text_decl_t t;
    t.script_name = "count";
    label(ui, id_of("count"), std::to_string(count), t);
    kit_report_line(ui, context);
    box_end(ui);
}

const kit_scene_registrar_t menus_scene("menus", scene_menus);
const kit_scene_registrar_t narrow_scene("menus-narrow", scene_menus);

// ---- Dropdowns -----------------------------------------------------------------------------------

void scene_dropdowns(ui_t& ui, kit_context_t& context) {
    static int64_t fruit = -1;
    static int64_t size = 1;
    static const std::array<std::string_view, 5> fruits = {"Apple", "Banana", "Cherry", "Dragon fruit", "Elderberry"};
    static const std::vector<menu_item_t> sizes = [] {
        std::vector<menu_item_t> items(4);
        items[0].heading = true;
        items[0].label = "Sizes";
        const char* labels[] = {"Small", "Medium", "Large"};
        for (int i = 0; i < 3; i++) {
            items[static_cast<size_t>(i) + 1].number = static_cast<uint32_t>(10 * (i + 1));
            items[static_cast<size_t>(i) + 1].label = labels[i];
        }
        items[3].enabled = false;
        return items;
    }();
    const id_t fruit_id = id_of("fruit");
    const id_t size_id = id_of("size");
    if (const report_t* r = p_report(ui.input, fruit_id, report_code::PICKED)) fruit = r->value;
    if (const report_t* r = p_report(ui.input, size_id, report_code::PICKED)) size = r->value / 10;
    kit_note_report(ui, context);
    kit_column_begin(ui, "dropdowns", 12);
    dropdown_decl_t d;
    d.placeholder = "Pick a fruit";
    d.name = "fruit";
    d.width = boxel_fixed(180 * ui_scale());
    dropdown(ui, fruit_id, fruits, fruit, d);
    dropdown_decl_t s;
    s.name = "size";
    dropdown_items(ui, size_id, sizes, size, s);
    dropdown_decl_t off;
    off.enabled = false;
    off.name = "off";
    dropdown(ui, id_of("off"), fruits, 2, off);
    kit_report_line(ui, context);
    box_end(ui);
}

const kit_scene_registrar_t dropdowns_scene("dropdowns", scene_dropdowns);

}  // namespace

}  // namespace vuzar
