// Menu popups: a tree of menu_item_t rows shown as up to four columns of rows side by side, the
// root column under its anchor and each deeper column beside the row whose submenu it shows. A
// menu is an app popup of kind "menu" owned by an id (a title, a dropdown, a pane): the owner
// opens it with menu_open and, while p_menu_open says it is open, builds it every frame with a
// fresh tree (menu_build, or menu_column for a dropdown's single column). The state that lasts
// between frames (highlights, open columns, scroll positions) lives in the popup's memory.
//
// Numbers: every item that can be picked carries a number unique in its tree (the registry's
// numbers say which command or choice row it is); the highlight follows the number from frame to
// frame. A pick in COMMANDS mode queues the number as a command; in DROPDOWN mode it reports
// {owner, code 2, number, or the row index for number 0}.
//
// Files: menus.cpp (validation, opening, measuring, building, placing), menus_rows.cpp (the
// "menu row" widgets: plain rows, headings, tiles and their drawing), menus_input.cpp (hover with
// a grace toward an open submenu, keys, picks).
//
// Callers: right-click menus, the menu bar, dropdowns and panes with menus of their own. UI
// thread only; builders inside a build.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "vuzar/input/commands.h"
#include "vuzar/widgets/cards.h"
#include "vuzar/widgets/scroll.h"
#include "vuzar/widgets/widget.h"

namespace vuzar {

struct font_t;

// Which row of a choice submenu is current: number is the submenu item's number, value its row.
using menu_choice_t = choice_value_t;

// A tree is at most this many levels deep; each level opens as one column.
inline constexpr int64_t MENU_COLUMNS_MAX = 4;

// How a pick ends.
namespace menu_mode_v {
inline constexpr int32_t COMMANDS = 0;  // queues the item's number as a command
inline constexpr int32_t DROPDOWN = 1;  // reports to the owner
}  // namespace menu_mode_v

// The parts of a menu row; a part's box id is p_part_id(row id, value).
namespace menu_row_part_v {
inline constexpr int64_t ICON_CELL = 1;
inline constexpr int64_t LABEL = 2;
inline constexpr int64_t DETAIL_CELL = 3;
inline constexpr int64_t SHORTCUT_CELL = 4;
inline constexpr int64_t ICON = 5;
inline constexpr int64_t DETAIL = 6;
inline constexpr int64_t SHORTCUT = 7;
inline constexpr int64_t SUBMENU_ARROW = 8;
inline constexpr int64_t DIVIDER_BOX = 9;
inline constexpr int64_t DIVIDER_LINE = 10;
}  // namespace menu_row_part_v

// Flags of a "menu row" widget (widget_config_t::flags).
namespace menu_row_flags {
inline constexpr uint64_t ENABLED = 1;
inline constexpr uint64_t CURRENT = 2;
inline constexpr uint64_t DIVIDER = 4;
inline constexpr uint64_t CHECKED = 8;
inline constexpr uint64_t SUBMENU = 16;
inline constexpr uint64_t TILE = 32;
inline constexpr uint64_t CHOSEN = 64;
inline constexpr uint64_t HIGHLIGHTED = 128;  // only together with ENABLED
inline constexpr uint64_t HEADING = 256;
inline constexpr uint64_t CELL = 512;  // a cell of a row that owns a text part; draws nothing itself
}  // namespace menu_row_flags

// ---- Items and validation ----------------------------------------------------------------------

// Checks a tree (depth 1 for the root list): at most MENU_COLUMNS_MAX levels; headings have no
// submenu or tiles; tile lines no submenu; tiles are leaves; every other item and every tile has
// a nonzero number unique across the tree (headings and tile lines themselves are not numbered).
// A breach is fatal: "Menu deeper than MENU_COLUMNS_MAX", "A menu heading has no submenu or
// tiles", "A tile line has no submenu", "A tile is a leaf", and take's two sentences.
void menu_validate(std::span<const menu_item_t> items, std::vector<uint32_t>& seen, int64_t depth);
// Appends a number to seen. Stops with "Menu items need a nonzero number" and "Menu item numbers
// must be unique across the tree".
void take(std::vector<uint32_t>& seen, uint32_t number);

// ---- State -----------------------------------------------------------------------------------

// One row of a column: a plain line is one row, a tile line one row per tile.
struct menu_row_t {
    id_t id = 0;
    uint32_t number = 0;  // 0 for a heading
    bool enabled = false;
    bool has_submenu = false;
    int64_t line = 0;
    int64_t tile = -1;  // -1 for a plain row
    uint8_t key = 0;    // the mnemonic: a lower-case letter or a digit; 0 for none
};

struct menu_column_t {
    uint32_t item = 0;  // the number of the item whose submenu the column shows (not column 0)
    std::vector<menu_row_t> rows;
    std::vector<float> tops;         // top of each line in pixels, and the bottom last
    std::vector<int64_t> line_rows;  // first row of each line, and the row count last
    int64_t highlight = -1;
    int64_t tile = 0;  // the tile index last moved to
    bool highlight_first = false;
    scroll_t scroll;
    rect_t rect;  // the placed card; empty until placed
    float size[2] = {0, 0};
    float min_width = 0;
    float row_height = 0;
    float visible_height = 0;
    // Measured widths of the column's parts (pixels; 0 when the column has none).
    float icon_cell = 0;
    float detail_width = 0;    // the largest detail
    float shortcut_width = 0;  // the largest shortcut
    float arrow = 0;
    float tile_width = 0;
    float tile_height = 0;
};

// The memory of kind "menu".
struct menu_state_t {
    int32_t mode = menu_mode_v::COMMANDS;
    card_anchor_t anchor;
    menu_column_t columns[MENU_COLUMNS_MAX];
    int64_t columns_open = 0;
    bool just_opened = false;
    bool hover_pending = false;
    double hover_deadline = 0;
    bool keyboard_cues = false;
    float mouse[2] = {0, 0};  // the mouse point hover last acted on
};

extern const widget_kind_t MENU_KIND;
extern const widget_kind_t MENU_ROW_KIND;

// ---- Opening and queries -----------------------------------------------------------------------

// The id of the menu popup of an owner.
id_t p_menu_popup_id(id_t owner);
// Opens the owner's menu popup (another popup on top closes first) at the anchor, with fresh state.
void menu_open(ui_t& ui, id_t owner, int32_t mode, const card_anchor_t& anchor);
// The top layer is the owner's menu popup.
bool p_menu_open(ui_t& ui, id_t owner);
// The open menu's state, or null.
menu_state_t* p_open_menu(ui_t& ui);
// The state when the record is the open menu popup, else null.
menu_state_t* p_menu_of(ui_t& ui, const widget_record_t& record);
// The owner of the open menu (the value of its layer); 0 when none is open.
id_t p_menu_owner(const ui_t& ui);
// Whether the layer being built is the one just below the open menu popup.
bool p_menu_building_layer(const ui_t& ui);
// Every column back to empty (arrays keep their storage); mode and the flags cleared.
void menu_reset(menu_state_t& state);
void menu_column_reset(menu_column_t& column);
// Frees the arrays (the kind's memory_destroy).
void menu_free(void* memory);
// The union of the open columns' rects that have a width; empty when none.
rect_t p_menu_rect(const menu_state_t& state);
// The width of a tile line: tiles of the width with 3 px gaps and, before a tile with a divider,
// another gap and the divider box.
float menu_tiles_width(std::span<const menu_item_t> tiles, float tile_width);

// ---- Building --------------------------------------------------------------------------------

// Builds the open menu's columns from the tree (nothing for an empty tree): validates it, finds
// each open column's items and the current row of a choice submenu, builds column by column and
// stops at the first that cannot be placed. min_width in UI units; font null: the UI font.
void menu_build(ui_t& ui, std::span<const menu_item_t> items, font_t* font, float min_width,
                std::span<const menu_choice_t> choices);
// Measures, places and builds one column; false when it could not be placed (then it and the
// deeper columns are closed, or the whole menu for column 0).
bool menu_column(ui_t& ui, int64_t column, std::span<const menu_item_t> items, font_t* font, std::string_view base_name,
                 int64_t current_row);

struct menu_place_t {
    rect_t rect;
    bool placed = false;
};
// Where a column's card goes: column 0 below its anchor, deeper columns beside their parent row.
menu_place_t menu_place(ui_t& ui, const menu_state_t& state, int64_t column);
// The "menu" kind's place slot: moves the columns' cards after layout; true when any moved.
bool menu_place_columns(ui_t& ui, widget_record_t& record, std::vector<boxel_box_t>& declared);

// ---- Rows (menus_rows.cpp) ----------------------------------------------------------------------

struct menu_row_widths_t {
    float icon_cell = 0;
    float detail = 0;
    float shortcut = 0;
    float arrow = 0;
};
// One plain line or heading of a column; name is the row's script name.
void menu_row(ui_t& ui, const menu_state_t& state, int64_t column, const menu_item_t& item, font_t* font, id_t id,
              std::string_view name, const menu_row_widths_t& widths, bool current, bool highlighted);
// One line of tiles; row is the index of its first tile among the column's rows.
void menu_tiles(ui_t& ui, const menu_state_t& state, int64_t column, id_t line_id, int64_t row, const menu_item_t& item,
                float tile_width, float tile_height);
// An item's icon at size UI units in the colour: the registered icon, else its icon text, else
// nothing.
void menu_icon(ui_t& ui, id_t id, const menu_item_t& item, float size, color_t color);
// The kind's slots.
void draw_menu_row(ui_t& ui, widget_record_t& record, rect_t rect);
void menu_row_text(ui_t& ui, widget_record_t& label, rect_t rect);
void menu_row_fill_seen(ui_t& ui, widget_record_t& record, rect_t rect);
void menu_row_ink(ui_t& ui, const widget_record_t& label, color_t& color, uint8_t& state);
// The ink and label state of a row with those flags.
struct menu_ink_t {
    color_t color;
    uint8_t state = 0;
};
menu_ink_t p_menu_row_ink(uint64_t flags);

// ---- Keys and mouse (menus_input.cpp) ---------------------------------------------------------

void menu_input_begin(ui_t& ui, widget_record_t& record);
void menu_input_end(ui_t& ui, widget_record_t& record);
bool menu_event(ui_t& ui, widget_record_t& record, const platform_event_t& event, double time);
bool p_menu_holds_input(ui_t& ui, widget_record_t& record);
// Hover: highlights the row under a moving mouse, opening its submenu, except while the mouse
// travels toward an open submenu (then the change waits 0.2 s).
void menu_mouse(ui_t& ui, menu_state_t& state);
void menu_hover(ui_t& ui, menu_state_t& state, int64_t column, int64_t row);
void menu_open_submenu(ui_t& ui, menu_state_t& state, int64_t column, int64_t row, bool by_keyboard);
void menu_pick(ui_t& ui, menu_state_t& state, int64_t column, int64_t row);
// Scrolls the column so the row's line shows, offset pixels below the top when it scrolls.
void menu_scroll_to_show(ui_t& ui, menu_state_t& state, int64_t column, int64_t row, float offset);
// The row keys move to on a line: its first enabled row, or on a tile line the enabled tile
// nearest the column's tile (the earlier on a tie); -1 for none.
int64_t p_menu_line_row(const menu_column_t& column, int64_t line);
// From line + step on in that direction, the row of the first line that has one; -1 past the end.
int64_t p_menu_line_step(const menu_column_t& column, int64_t line, int64_t step);

struct menu_key_row_t {
    int64_t column = -1;
    int64_t row = -1;
};
// The row a command's single-stroke main-set key picks, searched from the deepest column.
menu_key_row_t p_menu_key_row(const ui_t& ui, const menu_state_t& state, const key_stroke_t& stroke);

}  // namespace vuzar
