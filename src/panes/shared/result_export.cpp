// The results' export menu and commands; see result_export.h.
#include "panes/shared/result_export.h"

#include <string_view>

#include "app/export.h"
#include "app/problems.h"
#include "app/queries.h"
#include "app/tabs.h"
#include "base/message.h"
#include "panes/shared/grid_copy.h"
#include "panes/shared/query_pane.h"
#include "vuzar/platform/file_dialog.h"
#include "vuzar/text/font.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/menus.h"
#include "vuzar/widgets/right_click.h"

namespace vornel {

std::string export_base_name(std::string_view tab_name) {
    constexpr std::string_view SUFFIX = ".sql";
    if (tab_name.size() >= SUFFIX.size() && tab_name.substr(tab_name.size() - SUFFIX.size()) == SUFFIX)
        tab_name.remove_suffix(SUFFIX.size());
    return std::string(tab_name);
}

void build_export_menu(vuzar::ui_t& ui) {
    const vuzar::id_t menu = vuzar::p_id("qpane/export_menu");
    if (!vuzar::p_menu_open(ui, menu)) return;
    const std::string_view rows[] = {"results.export-csv", "results.export-json", "results.copy-tsv"};
    vuzar::right_click_options_t options;
    options.min_width = 220;
    options.font = vuzar::font_small(false);
    vuzar::right_click_menu(ui, menu, rows, options);
}

void export_query_result(vuzar::ui_t&, int64_t data) {
    if (active_tab < 0 || active_tab >= static_cast<int64_t>(open_tabs.size())) return;
    const tab_t& tab = open_tabs[static_cast<size_t>(active_tab)];
    query_session_t& session = query_session(tab.id);
    query_result_t* result = current_result(session);
    if (result == nullptr) return;
    const cell_range_t whole{0, static_cast<int64_t>(result->visible_rows.size()) - 1, 0,
                             static_cast<int64_t>(result->result.columns.size()) - 1};
    if (data == 2) {
        copy_grid(session, *result, whole, copy_format_t::WITH_HEADERS);
        return;
    }
    const bool json = data == 1;
    const std::string_view extension = json ? "json" : "csv";
    const std::string_view extensions[] = {extension};
    const vuzar::file_filter_t filter{json ? "JSON" : "CSV", extensions};
    const vuzar::file_dialog_result_t chosen =
        vuzar::file_dialog_run(vuzar::file_dialog_kind_t::SAVE_FILE, "Export result", {},
                               base::message("%.%", export_base_name(tab.name), extension), filter, "Export");
    if (!chosen.ok) {
        // A cancel says nothing; a dialog that could not be shown says why.
        if (!chosen.message.empty()) show_notice(chosen.message);
        return;
    }
    start_export(result->result, result->visible_rows, result->sql, chosen.path, json);
}

void use_result_export() {
    query_pane_parts.build_export_menu = [](vuzar::ui_t& ui, tab_t&) { build_export_menu(ui); };
    query_pane_parts.export_result = export_query_result;
}

}  // namespace vornel
