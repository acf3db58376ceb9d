// The grid's four copy commands; see grid_copy.h.
#include "app/command_rules.h"
#include "app/queries.h"
#include "panes/shared/grid.h"
#include "panes/shared/grid_copy.h"
#include "vuzar/input/commands.h"
#include "vuzar/ui.h"

namespace vornel {

namespace {

template <copy_format_t FORMAT>
void copy_selection(const vuzar::command_args_t& args) {
    const grid_target_t grid = grid_focused(*args.ui);
    if (grid.session == nullptr || grid.result == nullptr || grid.result->visible_rows.empty()) return;
    const selected_cells_t sel = selected_cells(*grid.session, *grid.result);
    if (!sel.ok) return;
    copy_grid(*grid.session, *grid.result, {sel.first_row, sel.last_row, sel.first_column, sel.last_column}, FORMAT);
}

}  // namespace

void register_grid_copy_commands(vuzar::ui_t& ui) {
    const auto selected = command_rule<grid_rules::selected>();
    const grid_command_t ROWS[] = {
        {"grid.copy", "Copy", "cmd C", "copy", selected, copy_selection<copy_format_t::VALUES>},
        {"grid.copy-headers", "Copy with Headers", {}, "copy", selected, copy_selection<copy_format_t::WITH_HEADERS>},
        {"grid.copy-csv", "Copy as CSV", {}, "copy", selected, copy_selection<copy_format_t::CSV>},
        {"grid.copy-insert",
         "Copy as INSERT",
         {},
         "copy",
         command_rule<grid_rules::rule>(),
         copy_selection<copy_format_t::INSERT>},
    };
    register_grid_command_rows(ui, ROWS);
}

}  // namespace vornel
