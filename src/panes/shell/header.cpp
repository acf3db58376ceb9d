// The window's title bar: one document tab per open tab, the new-tab button, a spacer the window
// is dragged by, and the Data sources toggle. Clicks are read by update_window. See shell.h.
#include <vector>

#include "app/colors.h"
#include "app/document.h"
#include "app/settings.h"
#include "app/tabs.h"
#include "base/arena.h"
#include "base/message.h"
#include "panes/shell/shell.h"
#include "vuzar/input/commands.h"
#include "vuzar/text/font.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/buttons.h"
#include "vuzar/widgets/document_tabs.h"
#include "vuzar/widgets/tooltips.h"
#include "vuzar/widgets/window_title.h"

namespace vornel {

vuzar::id_t p_tab_widget_id(const tab_t& tab) {
    return vuzar::p_id(tab.id, vuzar::p_id("shell/tabs"));
}

vuzar::id_t p_tab_close_id(const tab_t& tab) {
    return vuzar::p_part_id(p_tab_widget_id(tab), vuzar::doc_tab_part::CLOSE);
}

namespace {

void build_tab(vuzar::ui_t& ui, tab_t& tab, int64_t index, vuzar::font_t* font) {
    const vuzar::theme_colors_t& colors = vuzar::frame_colors();
    const vornel_colors_t& app = vornel_colors();
    const bool schema = tab.document.kind == tab_kind_t::SCHEMA;
    const bool unread = !schema && tab.document.file_missing;

    std::string title = tab.name;
    vuzar::text_run_t suffix;
    if (schema || unread) {
        std::string_view words = schema ? " schema" : " · not read";
        suffix.start = static_cast<int64_t>(title.size());
        suffix.count = static_cast<int64_t>(words.size());
        if (schema)
            suffix.style.tone = vuzar::text_tone_t::HINT;
        else
            suffix.style.color = colors.danger;
        title += words;
    }

    vuzar::doc_tab_decl_t d;
    d.title = base::arena_text(title);
    if (schema || unread) d.runs = std::span<const vuzar::text_run_t>(&suffix, 1);
    d.font = font;
    d.open = index == active_tab;
    d.has_changes = tab_has_changes(tab);
    d.script_name = base::arena_text(base::message("tab/%", index));
    d.icon = schema ? "tab-schema" : "tab-sql";
    d.icon_color = schema ? app.database_name : colors.text_dim;
    d.icon_size = 14;
    d.height = 30;
    d.min_width = 160;
    d.max_width = 300;
    const vuzar::id_t id = p_tab_widget_id(tab);
    vuzar::doc_tab(ui, id, d);
    vuzar::tooltip(
        ui, id,
        unread ? base::message("% couldn't be read; % reads it again once it is back", tab.document.path, "Vornel")
               : tab.name,
        320);
}

}  // namespace

void build_window_header(vuzar::ui_t& ui) {
    const vuzar::theme_colors_t& colors = vuzar::frame_colors();
    const float scale = vuzar::ui_scale();

    vuzar::window_title_begin(ui, vuzar::p_id("shell/header"), 36, 10, {10, 10, 0, 0}, vuzar::boxel_align_t::START,
                              vuzar::boxel_align_t::CENTRE);
    vuzar::set_look(ui, vuzar::look_of(colors.window_bg, colors.divider, {}, {0, 0, 0, scale}));

    std::vector<vuzar::id_t> ids;
    ids.reserve(open_tabs.size());
    for (const tab_t& tab : open_tabs) ids.push_back(p_tab_widget_id(tab));
    const bool valid = active_tab >= 0 && active_tab < static_cast<int64_t>(open_tabs.size());
    vuzar::font_t* font = vuzar::font_variant(vuzar::font_small(false), vuzar::FONT_MEDIUM, false);
    for (int64_t i :
         vuzar::doc_tabs_begin(ui, vuzar::p_id("shell/tabs"), ids, valid ? active_tab : -1, vuzar::boxel_fit(), "tabs"))
        build_tab(ui, open_tabs[static_cast<size_t>(i)], i, font);
    vuzar::doc_tabs_end(ui);

    const vuzar::id_t plus = vuzar::p_id("shell/plus");
    vuzar::icon_button_base(ui, plus, "add", "+", colors.text_dim, false, true, false, 30, nullptr, "plus",
                            vuzar::button_control(false));
    vuzar::tooltip(ui, plus, "New tab", 320);

    vuzar::spacer(ui, vuzar::p_id("shell/drag"));

    const vuzar::id_t pane = vuzar::p_id("shell/pane");
    vuzar::icon_button_base(ui, pane, "pane-toggle-right", "|", settings.pane ? colors.selected_text : colors.text,
                            false, true, settings.pane, 32, nullptr, "pane", vuzar::button_control(false));
    vuzar::tooltip(ui, pane, base::message("Data sources · %", vuzar::command_info(ui, "view.pane").shortcut), 320);

    vuzar::window_title_end(ui);
}

}  // namespace vornel
