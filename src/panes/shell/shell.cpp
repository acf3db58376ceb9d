// The window shell: update_window and build_window in their fixed order. See shell.h.
//
// Index:
//   Seams ............ window_hooks and their defaults
//   Update ........... update_window
//   Build ............ build_window, the active tab's pane, the Data sources pane
//   Empty window ..... build_empty_window, p_new_connection_first
//   New-tab menu ..... build_new_tab_menu and its rows
#include "panes/shell/shell.h"

#include <algorithm>
#include <cmath>

#include "app/command_hooks.h"
#include "app/connection_store.h"
#include "app/document.h"
#include "app/export.h"
#include "app/query_files.h"
#include "app/settings.h"
#include "app/sources.h"
#include "app/startup.h"
#include "app/tabs.h"
#include "base/message.h"
#include "editor/module.h"
#include "panes/activity/activity.h"
#include "panes/query_actions.h"
#include "panes/settings_dialog/settings_dialog.h"
#include "panes/shared/grid_copy.h"
#include "panes/shell/looks.h"
#include "panes/sql_tab.h"
#include "vuzar/boxel/floating.h"
#include "vuzar/input/commands.h"
#include "vuzar/input/frame_input.h"
#include "vuzar/input/input.h"
#include "vuzar/text/font.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/buttons.h"
#include "vuzar/widgets/menus.h"
#include "vuzar/widgets/right_click.h"
#include "vuzar/widgets/splitters.h"

namespace vornel {

//============================================================================================
// Seams
//============================================================================================

window_hooks_t window_hooks;

namespace {

// Until the Data sources tree exists its place is an empty pane of the width the splitter keeps.
void empty_sources_pane(vuzar::ui_t& ui, float width) {
    vuzar::box_decl_t pane;
    pane.direction = vuzar::boxel_direction_t::TOP_TO_BOTTOM;
    pane.width = vuzar::boxel_fixed(width);
    pane.height = vuzar::boxel_grow();
    vuzar::box_begin(ui, vuzar::p_id("sources/pane"), pane, vuzar::frame_colors().panel_bg);
    vuzar::box_end(ui);
}

template <typename F, typename... A>
void call(const F& hook, A&&... args) {
    if (hook) hook(std::forward<A>(args)...);
}

// The Data sources pane's shown width (UI units) and what it was worked out from. UI thread only.
struct pane_shown_t {
    float width = 0;
    float wanted = 0;      // the width before the main column's content takes its share
    float chosen = 0;      // settings.pane_width when last built
    float window = -1;     // the window's width in units it was limited for; -1 before the first frame
    float main_least = 0;  // the main column's least width in units, noted from the last layout
};
pane_shown_t pane_shown;

// The width the pane is laid out at this frame: a new window width (or the first frame) limits
// the chosen width; a move of the splitter since the last frame, by drag or key, is taken as
// made, also beyond that limit, until the window's width changes again. Every frame, a main
// column whose content needs more (a schema tab's header) takes from that what it needs, so
// nothing of it runs past the window's edge, and gives it back once the need is gone.
float shown_pane_width(const vuzar::ui_t& ui) {
    const vuzar::input_t& input = ui.input;
    bool dragged = input.press_id == vuzar::p_id("shell/split") && input.press_buttons != 0 && input.moved;
    if (settings.pane_width != pane_shown.chosen || dragged) pane_shown.wanted = settings.pane_width;
    float window = ui.layout.window.w / vuzar::ui_scale();
    if (window != pane_shown.window) pane_shown.wanted = p_shown_pane_width(settings.pane_width, window, 0);
    float room = std::floor(window - pane_shown.main_least - PANE_DIVIDER);
    pane_shown.width = std::max(PANE_WIDTH_LOW, std::min(pane_shown.wanted, room));
    pane_shown.chosen = settings.pane_width;
    pane_shown.window = window;
    return pane_shown.width;
}

// The active tab, or null when active_tab is not a valid index.
tab_t* active_open_tab() {
    if (active_tab < 0 || active_tab >= static_cast<int64_t>(open_tabs.size())) return nullptr;
    return &open_tabs[static_cast<size_t>(active_tab)];
}

// The tab whose control last got the keyboard focus as it became active; empty when none.
std::string focused_tab;

// The control that takes the keys of a tab made active: its editor, or what a schema tab shows.
vuzar::id_t tab_first_control(tab_t& tab) {
    if (tab.document.kind != tab_kind_t::SCHEMA) return p_editor_text_id(tab_editor_id(tab));
    return window_hooks.schema_tab_first_control ? window_hooks.schema_tab_first_control(tab) : 0;
}

// Whatever makes another tab active (a command, a menu, a picker, a drop, a click, closing the
// active tab, the start-up's restore), the keys typed next go into that tab: the control that had
// them is no longer built, and keys without a focus would walk the tab row instead. While a layer
// is open it holds the keys, and its closing puts back the focus it saved, so the move waits until
// no layer is open.
void focus_active_tab(vuzar::ui_t& ui) {
    tab_t* tab = active_open_tab();
    if (!tab) {
        focused_tab.clear();
        return;
    }
    if (tab->id == focused_tab || !ui.input.layers.empty()) return;
    focused_tab = tab->id;
    if (vuzar::id_t control = tab_first_control(*tab)) vuzar::focus(ui, control, false);
}

}  // namespace

void reset_window_hooks() {
    window_hooks = {};
    window_hooks.build_sources = empty_sources_pane;
    window_hooks.build_activity = build_activity;
    window_hooks.build_activity_status = build_activity_status;
    window_hooks.update_settings_dialog = update_settings_dialog;
    window_hooks.build_settings_dialog = build_settings_dialog;
}

namespace {
const bool window_hooks_ready = (reset_window_hooks(), true);
}  // namespace

//============================================================================================
// Update
//============================================================================================

void update_window(vuzar::ui_t& ui) {
    const vuzar::input_t& input = ui.input;

    // 1. Tab clicks: a close button wins over its tab and never activates it.
    int64_t to_close = -1;
    for (size_t i = 0; i < open_tabs.size(); ++i) {
        if (vuzar::p_clicked(input, p_tab_close_id(open_tabs[i])))
            to_close = static_cast<int64_t>(i);
        else if (vuzar::p_clicked(input, p_tab_widget_id(open_tabs[i])))
            active_tab = static_cast<int64_t>(i);
    }
    if (to_close >= 0 && command_hooks.request_close_tab) command_hooks.request_close_tab(to_close);

    // 2-6. The title bar's and the empty window's buttons.
    if (vuzar::p_clicked(input, vuzar::p_id("shell/plus")))
        vuzar::right_click_menu_open(ui, vuzar::p_id("shell/new_menu"), vuzar::p_id("shell/plus"));
    if (vuzar::p_clicked(input, vuzar::p_id("shell/pane"))) vuzar::command_run(ui, "view.pane");
    if (vuzar::p_clicked(input, vuzar::p_id("shell/empty_query"))) vuzar::command_run(ui, "file.new-query");
    if (vuzar::p_clicked(input, vuzar::p_id("shell/empty_connection"))) vuzar::command_run(ui, "source.add");
    if (vuzar::p_clicked(input, vuzar::p_id("shell/empty_schema"))) vuzar::command_run(ui, "file.new-database");

    // 7. Dropped files, drop by drop and path by path. Copies: opening one may add tabs and
    // connections, but never touches the input's drop records. A dialog owns the mouse: files
    // dropped on it open nothing, for a tab opened under it would hide a dialog of the tab it
    // replaced (the table dialog) and leave its layer taking input unseen.
    bool dialog_open = false;
    for (const vuzar::layer_t& layer : input.layers) dialog_open = dialog_open || !layer.popup;
    std::vector<std::string> dropped;
    for (const vuzar::file_drop_t& drop : input.dropped_files)
        if (!dialog_open) dropped.insert(dropped.end(), drop.paths.begin(), drop.paths.end());
    for (const std::string& path : dropped)
        if (!path.empty()) open_file_path(path);

    // The main column's least width in the last layout, which the Data sources pane's width heeds.
    if (const vuzar::boxel_box_t* main = vuzar::boxel_p_box(ui.layout, vuzar::p_id("shell/main")))
        pane_shown.main_least = main->least[0] / vuzar::ui_scale();

    // 8. The active tab's pane, after the clicks above so a newly clicked tab updates now.
    if (tab_t* tab = active_open_tab()) {
        if (tab->document.kind == tab_kind_t::SCHEMA)
            call(window_hooks.update_schema_tab, ui, *tab);
        else
            update_sql_tab(ui, *tab);
    }

    // 9-17. The Data sources pane, then the prompts and dialogs.
    if (settings.pane) call(window_hooks.update_sources, ui);
    call(window_hooks.update_close_tab_prompt, ui);
    update_file_conflict_prompt();
    call(window_hooks.update_connection_dialogs, ui);
    call(window_hooks.update_settings_dialog, ui);
    update_query_prompts(ui);
    call(window_hooks.update_picker, ui);
    call(window_hooks.update_table_info, ui);
    check_exports();
    finish_waiting_copy();

    // 18. After everything that may have opened or activated a tab this frame.
    focus_active_tab(ui);
}

//============================================================================================
// Build
//============================================================================================

void build_window(vuzar::ui_t& ui) {
    const vuzar::theme_colors_t& colors = vuzar::frame_colors();

    vuzar::box_decl_t root;
    root.direction = vuzar::boxel_direction_t::TOP_TO_BOTTOM;
    root.width = vuzar::boxel_grow();
    root.height = vuzar::boxel_grow();
    vuzar::box_begin(ui, vuzar::p_id("shell/root"), root, colors.window_bg);

    build_window_header(ui);

    vuzar::box_decl_t body;
    body.width = vuzar::boxel_grow();
    body.height = vuzar::boxel_grow();
    vuzar::box_begin(ui, vuzar::p_id("shell/body"), body);

    vuzar::box_decl_t main;
    main.direction = vuzar::boxel_direction_t::TOP_TO_BOTTOM;
    main.width = vuzar::boxel_grow();
    main.height = vuzar::boxel_grow();
    vuzar::box_begin(ui, vuzar::p_id("shell/main"), main, colors.panel_bg);
    if (tab_t* tab = active_open_tab()) {
        if (tab->document.kind == tab_kind_t::SCHEMA)
            call(window_hooks.build_schema_tab, ui, *tab);
        else
            build_sql_tab(ui, *tab);
    } else {
        build_empty_window(ui);
    }
    call(window_hooks.build_activity, ui);
    call(window_hooks.build_activity_status, ui);
    vuzar::box_end(ui);

    // The pane lies right of the divider: dragging the divider left widens it, so the value runs
    // against the drag (reversed), in unscaled units. The splitter writes the user's choice into
    // the setting and starts its moves from the width shown, which may have given way.
    float pane_width = shown_pane_width(ui);
    if (settings.pane) {
        vuzar::splitter(ui, vuzar::p_id("shell/split"), &settings.pane_width, PANE_WIDTH_LOW, PANE_WIDTH_HIGH, false,
                        true, 0, "pane_split", pane_width);
        call(window_hooks.build_sources, ui, pane_width * vuzar::ui_scale());
    }
    vuzar::box_end(ui);
    vuzar::box_end(ui);

    // The layers over the window; each builds nothing unless it is open. The quit prompt and the
    // kit's own dialogs come after the window in the frame's build.
    build_new_tab_menu(ui);
    call(window_hooks.build_source_dot_menu, ui);
    call(window_hooks.build_connection_dialogs, ui);
    call(window_hooks.build_settings_dialog, ui);
    build_query_prompts(ui);
    call(window_hooks.build_picker, ui);
    call(window_hooks.build_table_info, ui);
    call(window_hooks.build_close_tab_prompt, ui);
    build_file_conflict_prompt();
    // A tab made active in this build gets the focus in the next update: input held for the next
    // frame waits for it.
    const tab_t* tab = active_open_tab();
    if (tab != nullptr && tab->id != focused_tab && ui.input.layers.empty()) vuzar::input_wait_a_frame(ui);
}

float p_shown_pane_width(float chosen, float window_units, float main_least) {
    // Whole units: a pane that gave way starts a drag from a whole width.
    float main = std::max(MAIN_COLUMN_LEAST, main_least + PANE_DIVIDER);
    return std::max(PANE_WIDTH_LOW, std::min(chosen, std::floor(window_units - main)));
}

//============================================================================================
// Empty window
//============================================================================================

bool p_new_connection_first() {
    return connection_sessions.empty() && (connections_loaded || !vault_exists);
}

void build_empty_window(vuzar::ui_t& ui) {
    vuzar::box_decl_t column;
    column.direction = vuzar::boxel_direction_t::TOP_TO_BOTTOM;
    column.width = vuzar::boxel_grow();
    column.height = vuzar::boxel_grow();
    column.gap = 12;
    column.align_x = vuzar::boxel_align_t::CENTRE;
    column.align_y = vuzar::boxel_align_t::CENTRE;
    vuzar::box_begin(ui, vuzar::p_id("shell/empty"), column);

    vuzar::text_style_t plain;
    header_text(ui, vuzar::p_id("shell/empty_title"), "No open tabs",
                vuzar::font_variant(vuzar::font_ui(false), vuzar::FONT_SEMIBOLD, false), plain, {}, "empty_title");

    vuzar::box_decl_t row;
    row.gap = 8;
    vuzar::box_begin(ui, vuzar::p_id("shell/empty_row"), row);
    vuzar::button_decl_t button;
    button.font = vuzar::font_variant(vuzar::font_ui(false), vuzar::FONT_MEDIUM, false);
    button.height = 32;
    button.control = vuzar::button_control(true);
    button.primary = true;
    if (!p_new_connection_first()) {
        button.part_name = "empty_query";
        vuzar::button_base(ui, vuzar::p_id("shell/empty_query"), "New query", button);
    } else {
        button.part_name = "empty_connection";
        vuzar::button_base(ui, vuzar::p_id("shell/empty_connection"), "New connection", button);
    }
    button.primary = false;
    button.part_name = "empty_schema";
    vuzar::button_base(ui, vuzar::p_id("shell/empty_schema"), "New schema", button);
    vuzar::box_end(ui);
    vuzar::box_end(ui);
}

//============================================================================================
// New-tab menu
//============================================================================================

std::vector<std::string> new_tab_menu_rows(bool new_connection_first, size_t recent_count) {
    std::vector<std::string> rows = {new_connection_first ? "source.add" : "file.new-query", "file.new-database",
                                     "file.open"};
    if (recent_count == 0) return rows;
    rows.emplace_back("-");
    for (size_t d = 0; d < recent_count && d < 10; ++d) rows.push_back(base::message("%/%", "file.recent", d));
    return rows;
}

std::string recent_file_label(std::string_view path) {
    // The name is what follows the last separator; the folder's name the part before that.
    std::string_view trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.remove_suffix(1);
    size_t slash = trimmed.rfind('/');
    std::string_view name = slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1);
    std::string_view folder_path = slash == std::string_view::npos ? std::string_view() : trimmed.substr(0, slash);
    size_t folder_slash = folder_path.rfind('/');
    std::string_view folder =
        folder_slash == std::string_view::npos ? folder_path : folder_path.substr(folder_slash + 1);
    std::string label = base::message("%  ·  %", name, folder);
    std::string escaped;
    for (char c : label) {
        escaped += c;
        if (c == '&') escaped += '&';
    }
    return escaped;
}

void build_new_tab_menu(vuzar::ui_t& ui) {
    const vuzar::id_t menu = vuzar::p_id("shell/new_menu");
    if (!vuzar::p_menu_open(ui, menu)) return;
    std::vector<std::string> rows = new_tab_menu_rows(p_new_connection_first(), settings.recent.size());
    for (size_t d = 0; d < settings.recent.size() && d < 10; ++d)
        vuzar::command_set_label(ui, base::message("%/%", "file.recent", d), recent_file_label(settings.recent[d]));
    std::vector<std::string_view> names(rows.begin(), rows.end());
    vuzar::right_click_options_t options;
    options.min_width = 260;
    options.font = vuzar::font_small(false);
    vuzar::right_click_menu(ui, menu, names, options);
}

}  // namespace vornel
