// Menu popups: validating a tree, opening, the state between frames, measuring a column, its
// rows and lines, keeping the highlight, placing the columns and building them. See menus.h.
//
// Sections: 1 validation   2 the kind, opening and queries   3 measuring   4 rows and the
// highlight   5 placing   6 building.
//
// Sizes of a column (px × scale; lh is the line height of the menu's font):
//   plain row        lh + 10
//   tile line        tile height + 6, tile height = 32 + the smaller and smallest fonts' lines
//   tile width       8 + the wider of its label (smaller font) and shortcut (smallest), >= 62
//   icon cell        6 + 0.75 lh when any row has an icon, icon text or check mark
//   detail column    12 + the largest detail        shortcut column   16 + the largest shortcut
//   arrow column     12 + 0.85 lh when any row has a submenu
//   content width    8 + 8 + the parts + the largest label; at least every tile line
//   card             the content plus 4 of padding on every side
//
// Ids (under the owner): the popup is part 61; a numbered row or tile is child `number` of part
// 62; a heading or tile line is child `line` of part 63 of child `column`; in a dropdown every
// row is child `line` of part 64. Column 0's card is the popup itself (it carries the memory),
// deeper cards are children of it; a card's list is its part 1.
#include "vuzar/widgets/menus.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "base/fatal.h"
#include "vuzar/text/font.h"
#include "vuzar/text/text_run.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/lists.h"
#include "vuzar/widgets/plain_dialogs.h"
#include "vuzar/widgets/popups.h"

namespace vuzar {

namespace {

constexpr int64_t POPUP_PART = 61;
constexpr int64_t ROW_PART = 62;
constexpr int64_t LINE_PART = 63;
constexpr int64_t DROPDOWN_ROW_PART = 64;
constexpr int64_t LIST_PART = 1;

void memory_init(void* memory) {
    new (memory) menu_state_t();
}

widget_kind_t menu_kind() {
    widget_kind_t k = drawing_kind("menu", draw_box_fill);
    k.draw_after = draw_box_border;
    k.input_begin = menu_input_begin;
    k.input_end = menu_input_end;
    k.event = menu_event;
    k.holds_input = p_menu_holds_input;
    k.place = menu_place_columns;
    k.memory_size = sizeof(menu_state_t);
    k.memory_init = memory_init;
    k.memory_destroy = menu_free;
    k.gone = popup_gone;
    return k;
}

void check_column(int64_t column) {
    if (column < 0 || column >= MENU_COLUMNS_MAX) base::fatal("A menu has at most MENU_COLUMNS_MAX columns");
}

id_t card_id(id_t popup, int64_t column) {
    return column == 0 ? popup : p_child_id(popup, column);
}

id_t list_id(id_t card) {
    return p_part_id(card, LIST_PART);
}

// Appends the numbers of a tree, checking its shape; uniqueness is checked once at the end.
void collect(std::span<const menu_item_t> items, std::vector<uint32_t>& seen, int64_t depth) {
    if (depth > MENU_COLUMNS_MAX) base::fatal("Menu deeper than MENU_COLUMNS_MAX");
    for (const menu_item_t& item : items) {
        if (item.heading) {
            if (!item.submenu.empty() || !item.tiles.empty()) base::fatal("A menu heading has no submenu or tiles");
            continue;
        }
        if (!item.tiles.empty()) {
            if (!item.submenu.empty()) base::fatal("A tile line has no submenu");
            for (const menu_item_t& tile : item.tiles) {
                if (tile.heading || !tile.submenu.empty() || !tile.tiles.empty()) base::fatal("A tile is a leaf");
                if (tile.number == 0) base::fatal("Menu items need a nonzero number");
                seen.push_back(tile.number);
            }
            continue;
        }
        if (item.number == 0) base::fatal("Menu items need a nonzero number");
        seen.push_back(item.number);
        if (!item.submenu.empty()) collect(item.submenu, seen, depth + 1);
    }
}

}  // namespace

const widget_kind_t MENU_KIND = menu_kind();

// ---- 1. Validation ---------------------------------------------------------------------------

void take(std::vector<uint32_t>& seen, uint32_t number) {
    if (number == 0) base::fatal("Menu items need a nonzero number");
    if (std::find(seen.begin(), seen.end(), number) != seen.end()) {
        base::fatal("Menu item numbers must be unique across the tree");
    }
    seen.push_back(number);
}

void menu_validate(std::span<const menu_item_t> items, std::vector<uint32_t>& seen, int64_t depth) {
    // The same checks as taking each number in turn, without a search per number: a menu of
    // thousands of rows is validated every frame.
    collect(items, seen, depth);
    std::sort(seen.begin(), seen.end());
    if (std::adjacent_find(seen.begin(), seen.end()) != seen.end()) {
        base::fatal("Menu item numbers must be unique across the tree");
    }
}

// ---- 2. The kind, opening and queries ----------------------------------------------------------

id_t p_menu_popup_id(id_t owner) {
    return p_part_id(owner, POPUP_PART);
}

void menu_column_reset(menu_column_t& c) {
    c.item = 0;
    c.rows.clear();
    c.tops.clear();
    c.line_rows.clear();
    c.highlight = -1;
    c.tile = 0;
    c.highlight_first = false;
    const id_t scroll_id = c.scroll.id;
    c.scroll = scroll_t{};
    c.scroll.id = scroll_id;
    c.rect = {};
    c.size[0] = c.size[1] = 0;
}

void menu_reset(menu_state_t& state) {
    for (menu_column_t& c : state.columns) menu_column_reset(c);
    state.mode = menu_mode_v::COMMANDS;
    state.anchor = {};
    state.columns_open = 0;
    state.just_opened = false;
    state.hover_pending = false;
    state.hover_deadline = 0;
    state.keyboard_cues = false;
}

void menu_free(void* memory) {
    static_cast<menu_state_t*>(memory)->~menu_state_t();
}

void menu_open(ui_t& ui, id_t owner, int32_t mode, const card_anchor_t& anchor) {
    auto* state = static_cast<menu_state_t*>(popup_enter(ui, p_menu_popup_id(owner), owner, &MENU_KIND));
    menu_reset(*state);
    state->mode = mode;
    state->anchor = anchor;
    state->columns_open = 1;
    state->just_opened = true;
    request_redraw();
}

menu_state_t* p_open_menu(ui_t& ui) {
    return static_cast<menu_state_t*>(p_popup_root(ui, MENU_KIND));
}

bool p_menu_open(ui_t& ui, id_t owner) {
    return p_popup(ui.input) == p_menu_popup_id(owner) && p_open_menu(ui) != nullptr;
}

menu_state_t* p_menu_of(ui_t& ui, const widget_record_t& record) {
    if (record.id == 0 || record.id != p_top_layer(ui.input)) return nullptr;
    menu_state_t* state = p_open_menu(ui);
    return state == record.memory ? state : nullptr;
}

id_t p_menu_owner(const ui_t& ui) {
    return p_popup(ui.input) != 0 ? ui.input.layers.back().value : 0;
}

bool p_menu_building_layer(const ui_t& ui) {
    return p_popup(ui.input) != 0 && ui.layer == p_popup_layer(ui.input);
}

rect_t p_menu_rect(const menu_state_t& state) {
    rect_t out;
    bool any = false;
    for (int64_t i = 0; i < state.columns_open && i < MENU_COLUMNS_MAX; i++) {
        const rect_t r = state.columns[i].rect;
        if (!(r.w > 0)) continue;
        if (!any) {
            out = r;
            any = true;
            continue;
        }
        const float x0 = std::min(out.x, r.x), y0 = std::min(out.y, r.y);
        const float x1 = std::max(out.x + out.w, r.x + r.w), y1 = std::max(out.y + out.h, r.y + r.h);
        out = {x0, y0, x1 - x0, y1 - y0};
    }
    return out;
}

float menu_tiles_width(std::span<const menu_item_t> tiles, float tile_width) {
    if (tiles.empty()) return 0;
    const float s = ui_scale();
    float w = tile_width;
    for (size_t i = 1; i < tiles.size(); i++) {
        w += 3 * s + tile_width;
        if (tiles[i].divider) w += 3 * s + 12 * s + 1;
    }
    return w;
}

// ---- 3. Measuring ------------------------------------------------------------------------------

namespace {

void measure_column(menu_column_t& c, std::span<const menu_item_t> items, font_t* font) {
    const float s = ui_scale();
    const float lh = font->line_height;
    c.row_height = lh + 10 * s;
    font_t* smaller = font_smaller(false);
    font_t* smallest = font_smallest(false);
    c.tile_height = 32 * s + smaller->line_height + smallest->line_height;
    float label = 0, detail = 0, shortcut = 0, tile = 0;
    bool icon = false, arrow = false;
    float height = 0;
    for (const menu_item_t& item : items) {
        if (!item.tiles.empty()) {
            for (const menu_item_t& t : item.tiles) {
                tile = std::max(tile, 8 * s + std::max(font_measure(smaller, t.label, 0, 0),
                                                       font_measure(smallest, t.shortcut, 0, 0)));
            }
            height += c.tile_height + 6 * s;
            continue;
        }
        height += c.row_height;
        label = std::max(label, 14 * s * static_cast<float>(item.indent) +
                                    text_measure(font, item.label, item.label_runs, 0, 0, TEXT_NO_LIMIT));
        if (item.heading) continue;
        icon = icon || !item.icon.empty() || !item.icon_text.empty() || item.checked;
        if (!item.detail.empty()) {
            detail = std::max(detail, text_measure(font, item.detail, item.detail_runs, 0, 0, TEXT_NO_LIMIT));
        }
        if (!item.shortcut.empty()) shortcut = std::max(shortcut, font_measure(font, item.shortcut, 0, 0));
        arrow = arrow || !item.submenu.empty();
    }
    c.tile_width = std::max(tile, 62 * s);
    c.icon_cell = icon ? 6 * s + 0.75f * lh : 0;
    c.detail_width = detail;
    c.shortcut_width = shortcut;
    c.arrow = arrow ? 0.85f * lh : 0;
    float width = 16 * s + c.icon_cell + label + (detail > 0 ? 12 * s + detail : 0) +
                  (shortcut > 0 ? 16 * s + shortcut : 0) + (arrow ? 12 * s + c.arrow : 0);
    for (const menu_item_t& item : items) {
        if (!item.tiles.empty()) width = std::max(width, menu_tiles_width(item.tiles, c.tile_width));
    }
    c.size[0] = width + 8 * s;
    c.size[1] = height + 8 * s;
}

// ---- 4. Rows and the highlight -----------------------------------------------------------------

uint8_t mnemonic_key(const menu_item_t& item) {
    if (item.heading || item.mnemonic < 0 || item.mnemonic >= static_cast<int64_t>(item.label.size())) return 0;
    const auto ch = static_cast<unsigned char>(item.label[static_cast<size_t>(item.mnemonic)]);
    if (ch >= 0x80) return 0;
    const uint32_t key = p_key_from_character(ch);
    if (key >= 'A' && key <= 'Z') return static_cast<uint8_t>(key - 'A' + 'a');
    if (key >= '0' && key <= '9') return static_cast<uint8_t>(key);
    return 0;
}

id_t row_id(const menu_state_t& state, id_t owner, int64_t column, int64_t line, const menu_item_t& item) {
    if (state.mode == menu_mode_v::DROPDOWN) return p_child_id(p_part_id(owner, DROPDOWN_ROW_PART), line);
    if (item.heading || item.number == 0) return p_child_id(p_part_id(p_child_id(owner, column), LINE_PART), line);
    return p_child_id(p_part_id(owner, ROW_PART), item.number);
}

// The enabled row nearest r: r itself, else the nearer of the first after and the last before
// (the one after on a tie); -1 when none is enabled.
int64_t p_menu_nearest(const menu_column_t& c, int64_t r) {
    const int64_t n = static_cast<int64_t>(c.rows.size());
    if (r < 0 || r >= n) return -1;
    if (c.rows[r].enabled) return r;
    int64_t after = -1, before = -1;
    for (int64_t i = r + 1; i < n; i++) {
        if (c.rows[i].enabled) {
            after = i;
            break;
        }
    }
    for (int64_t i = r - 1; i >= 0; i--) {
        if (c.rows[i].enabled) {
            before = i;
            break;
        }
    }
    if (after < 0) return before;
    if (before < 0) return after;
    return after - r <= r - before ? after : before;
}

void build_rows(menu_state_t& state, id_t owner, int64_t column, std::span<const menu_item_t> items) {
    menu_column_t& c = state.columns[column];
    const int64_t old = c.highlight;
    uint32_t old_number = 0;
    id_t old_id = 0;
    const bool had = old >= 0 && old < static_cast<int64_t>(c.rows.size());
    if (had) {
        old_number = c.rows[old].number;
        old_id = c.rows[old].id;
    }
    c.rows.clear();
    c.tops.clear();
    c.line_rows.clear();
    float y = 0;
    const float s = ui_scale();
    for (size_t i = 0; i < items.size(); i++) {
        const menu_item_t& item = items[i];
        const auto line = static_cast<int64_t>(i);
        c.tops.push_back(y);
        c.line_rows.push_back(static_cast<int64_t>(c.rows.size()));
        if (!item.tiles.empty()) {
            for (size_t t = 0; t < item.tiles.size(); t++) {
                const menu_item_t& tile = item.tiles[t];
                c.rows.push_back({p_child_id(p_part_id(owner, ROW_PART), tile.number), tile.number, tile.enabled, false,
                                  line, static_cast<int64_t>(t), 0});
            }
            y += c.tile_height + 6 * s;
            continue;
        }
        menu_row_t row;
        row.id = row_id(state, owner, column, line, item);
        row.number = item.heading ? 0 : item.number;
        row.enabled = !item.heading && item.enabled;
        row.has_submenu = !item.heading && !item.submenu.empty();
        row.line = line;
        row.key = mnemonic_key(item);
        c.rows.push_back(row);
        y += c.row_height;
    }
    c.tops.push_back(y);
    c.line_rows.push_back(static_cast<int64_t>(c.rows.size()));

    // The highlight follows its item: by number, else by id; else it stays at its index.
    if (old < 0 || c.rows.empty()) {
        c.highlight = -1;
        return;
    }
    int64_t found = -1;
    if (had) {
        for (size_t r = 0; r < c.rows.size(); r++) {
            if (old_number != 0 ? c.rows[r].number == old_number : c.rows[r].id == old_id) {
                found = static_cast<int64_t>(r);
                break;
            }
        }
    }
    if (found < 0) found = std::min(old, static_cast<int64_t>(c.rows.size()) - 1);
    c.highlight = p_menu_nearest(c, found);
}

int64_t first_enabled(const menu_column_t& c) {
    for (size_t r = 0; r < c.rows.size(); r++) {
        if (c.rows[r].enabled) return static_cast<int64_t>(r);
    }
    return -1;
}

}  // namespace

// ---- 5. Placing ------------------------------------------------------------------------------

menu_place_t menu_place(ui_t& ui, const menu_state_t& state, int64_t column) {
    check_column(column);
    const float s = ui_scale();
    const menu_column_t& c = state.columns[column];
    const rect_t bounds = p_card_bounds(ui, {});
    if (column == 0) {
        const card_anchor_box_t box = p_card_anchor_box(ui, state.anchor, true);
        if (!box.found) return {};
        const float least = state.mode == menu_mode_v::DROPDOWN ? box.rect.w : c.min_width;
        const float width = std::max(c.size[0], least);
        return {place_card(box.rect, width, c.size[1], card_side_v::BELOW, 1 * s, 8 * s, card_align_v::START_FIT,
                           bounds, 0),
                true};
    }
    const menu_column_t& parent = state.columns[column - 1];
    id_t parent_row = 0;
    for (const menu_row_t& r : parent.rows) {
        if (r.number == c.item) {
            parent_row = r.id;
            break;
        }
    }
    if (parent_row == 0) return {};
    const card_anchor_box_t box = p_card_anchor_box(ui, {parent_row, {}}, true);
    if (!box.found) return {};
    const rect_t anchor{parent.rect.x + 4 * s, box.rect.y - 4 * s, parent.rect.w - 8 * s, 0};
    const float width = std::max(c.size[0], c.min_width);
    return {place_card(anchor, width, c.size[1], card_side_v::RIGHT, 0, 8 * s, card_align_v::START, bounds, 0), true};
}

bool menu_place_columns(ui_t& ui, widget_record_t& record, std::vector<boxel_box_t>& declared) {
    menu_state_t* state = static_cast<menu_state_t*>(record.memory);
    if (state == nullptr) return false;
    const float s = ui_scale();
    bool moved = false;
    for (int64_t i = 0; i < state->columns_open && i < MENU_COLUMNS_MAX; i++) {
        menu_column_t& c = state->columns[i];
        const menu_place_t placed = menu_place(ui, *state, i);
        if (!placed.placed) continue;
        const rect_t r = placed.rect;
        if (r.x == c.rect.x && r.y == c.rect.y && r.w == c.rect.w && r.h == c.rect.h) continue;
        c.rect = r;
        c.visible_height = std::max(0.0f, r.h - 8 * s);
        const id_t card = card_id(record.id, i);
        if (move_popup_root(ui, declared, card, list_id(card), r, c.visible_height)) moved = true;
    }
    return moved;
}

// ---- 6. Building -------------------------------------------------------------------------------

bool menu_column(ui_t& ui, int64_t column, std::span<const menu_item_t> items, font_t* font, std::string_view base_name,
                 int64_t current_row) {
    check_column(column);
    menu_state_t* state = p_open_menu(ui);
    if (state == nullptr) return false;
    if (font == nullptr) font = font_ui(false);
    const float s = ui_scale();
    const id_t popup = p_popup(ui.input);
    const id_t owner = p_menu_owner(ui);
    menu_column_t& c = state->columns[column];

    measure_column(c, items, font);
    build_rows(*state, owner, column, items);

    menu_place_t placed = menu_place(ui, *state, column);
    if (!placed.placed) {
        if (column > 0) {
            state->columns_open = column;
        } else if (p_popup(ui.input) != 0) {
            layer_close(ui);
        }
        request_redraw();
        return false;
    }
    const float content = c.size[1] - 8 * s;
    if (content > placed.rect.h - 8 * s + 0.5f) {
        c.size[0] += p_bar_width();
        placed = menu_place(ui, *state, column);
    }
    c.rect = placed.rect;
    c.visible_height = std::max(0.0f, c.rect.h - 8 * s);

    if (column == 0 && state->mode == menu_mode_v::DROPDOWN && state->just_opened) {
        const int64_t n = static_cast<int64_t>(c.rows.size());
        // The current line's row: a dropdown's lines are plain, one row each.
        const int64_t row = current_row >= 0 && current_row < static_cast<int64_t>(c.line_rows.size()) - 1
                                ? c.line_rows[static_cast<size_t>(current_row)]
                                : -1;
        c.highlight = row >= 0 && row < n && c.rows[row].enabled ? row : first_enabled(c);
        menu_scroll_to_show(ui, *state, 0, c.highlight, (c.visible_height - c.row_height) / 2);
    }
    if (c.highlight_first) {
        c.highlight = first_enabled(c);
        c.highlight_first = false;
        menu_scroll_to_show(ui, *state, column, c.highlight, 0);
    }
    state->just_opened = false;

    const id_t card = card_id(popup, column);
    popup_card_begin(ui, card, c.rect, static_cast<int16_t>(APP_POPUP_Z + column), 4 * s,
                     column == 0 ? &MENU_KIND : nullptr, {});
    const auto lines = static_cast<int64_t>(items.size());
    const list_range_t range =
        list_begin(ui, list_id(card), c.scroll, lines, 0, boxel_grow(), boxel_grow(), c.tops, false, false, {});
    menu_row_widths_t widths;
    widths.icon_cell = c.icon_cell;
    widths.detail = c.detail_width;
    widths.shortcut = c.shortcut_width;
    widths.arrow = c.arrow;
    for (int64_t line = range.first; line <= range.last; line++) {
        const menu_item_t& item = items[static_cast<size_t>(line)];
        const int64_t row = c.line_rows[static_cast<size_t>(line)];
        if (!item.tiles.empty()) {
            menu_tiles(ui, *state, column, p_child_id(p_part_id(p_child_id(owner, column), LINE_PART), line), row, item,
                       c.tile_width, c.tile_height);
            continue;
        }
        std::string_view name = item.name;
        if (name.empty() && state->mode == menu_mode_v::DROPDOWN) name = part_name(base_name, line);
        menu_row(ui, *state, column, item, font, c.rows[static_cast<size_t>(row)].id, name, widths, line == current_row,
                 row == c.highlight);
    }
    list_end(ui);
    plain_dialog_end(ui);
    return true;
}

void menu_build(ui_t& ui, std::span<const menu_item_t> items, font_t* font, float min_width,
                std::span<const menu_choice_t> choices) {
    if (items.empty()) return;
    menu_state_t* state = p_open_menu(ui);
    if (state == nullptr) return;
    // Kept from build to build so that a steady menu allocates nothing.
    static thread_local std::vector<uint32_t> seen;
    seen.clear();
    menu_validate(items, seen, 1);
    std::span<const menu_item_t> list = items;
    for (int64_t i = 0; i < state->columns_open && i < MENU_COLUMNS_MAX; i++) {
        menu_column_t& c = state->columns[i];
        c.min_width = min_width * ui_scale();
        int64_t current = -1;
        if (i > 0) {
            const menu_item_t* parent = nullptr;
            for (const menu_item_t& item : list) {
                if (!item.heading && item.tiles.empty() && item.number == c.item) {
                    parent = &item;
                    break;
                }
            }
            if (parent == nullptr || parent->submenu.empty()) {
                state->columns_open = i;
                break;
            }
            list = parent->submenu;
            for (const menu_choice_t& choice : choices) {
                if (static_cast<uint32_t>(choice.number) == c.item) {
                    current = choice.value;
                    break;
                }
            }
        }
        if (!menu_column(ui, i, list, font, {}, current)) break;
    }
}

}  // namespace vuzar
