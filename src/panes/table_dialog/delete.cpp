// Deleting the dialog's table: the second click of "Delete table" takes the table out of the
// model as one history step and says how to get it back.
#include "app/problems.h"
#include "base/message.h"
#include "panes/schema_tab/editing.h"
#include "panes/table_dialog/table_dialog.h"

namespace vornel {

void delete_table(vuzar::ui_t& ui, tab_t& tab) {
    schema_tab_t& state = schema_tab_state(tab.id);
    if (schema_sql_typed(tab, state)) return;
    // A table gone meanwhile (typed SQL, a reload) only closes the dialog.
    const int64_t index = zevod::p_find_schema_table(state.schema, table_form.original_name);
    if (index >= 0) {
        remove_schema_table(state.schema, index);
        record_schema_change(tab, false);
        show_notification(base::message("Deleted % · % brings it back", table_form.original_name,
                                        vuzar::command_info(ui, "edit.undo").shortcut),
                          false, 0);
    }
    close_table_dialog(ui);
}

}  // namespace vornel
