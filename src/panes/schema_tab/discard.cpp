// Discarding a schema tab's pending change. After a run the server stopped part way, with no
// transaction to undo what it had done, the pending change holds the statements that would finish
// or restore that work (a dropped foreign key added again, say): Discard then asks before it throws
// them away. Called by the schema tab's frame.
#include "app/queries.h"
#include "app/schema_tab.h"
#include "app/startup.h"
#include "app/tabs.h"
#include "app/update.h"
#include "base/message.h"
#include "panes/schema_tab/editing.h"
#include "vuzar/app/app_log.h"

namespace vornel {

namespace {

std::string discard_tab;  // the tab whose Discard is being asked about; empty: none (UI thread)

app_box_t discard_box() {
    int64_t done = 0;
    if (tab_t* tab = open_tab_with_id(discard_tab)) done = schema_tab_state(tab->id).stopped_part_way;
    app_box_t box;
    box.title = "Discard the changes?";
    box.message = base::message(
        "The last apply stopped part way: %1 statement%2 before the refused one ran and stay done on the server.", done,
        done == 1 ? "" : "s");
    box.detail =
        "The pending changes hold the statements that would finish or undo what they changed. Discarding throws "
        "them away.";
    box.accept = "Discard";
    box.accept_dangerous = true;
    box.cancel = "Keep";
    box.name = "discard";
    return box;
}

void discard_now(tab_t& tab) {
    discard_schema_changes(tab);
    schema_tab_state(tab.id).stopped_part_way = 0;
    save_requested = true;
}

}  // namespace

void request_schema_discard(vuzar::ui_t& ui, tab_t& tab) {
    const schema_tab_t& state = schema_tab_state(tab.id);
    const query_session_t* session = find_query_session(tab.id);
    if (session && session->running) return;
    if (state.stopped_part_way <= 0) {
        discard_now(tab);
        return;
    }
    discard_tab = tab.id;
    app_hooks.message_box_open(ui, SCHEMA_DISCARD_BOX_ID, discard_box());
}

bool schema_discard_asking(std::string_view tab_id) {
    return !discard_tab.empty() && discard_tab == tab_id;
}

void update_schema_discard_prompt(vuzar::ui_t& ui) {
    if (discard_tab.empty()) return;
    box_answer_t answer = app_hooks.message_box_answer(ui, SCHEMA_DISCARD_BOX_ID);
    if (answer == box_answer_t::NONE) return;
    tab_t* tab = open_tab_with_id(discard_tab);
    discard_tab.clear();
    if (tab && answer == box_answer_t::ACCEPT) {
        vuzar::app_log("Discarded the changes that would finish a run stopped part way in %", tab->name);
        discard_now(*tab);
    }
}

void build_schema_discard_prompt(vuzar::ui_t& ui) {
    if (!discard_tab.empty()) app_hooks.message_box(ui, SCHEMA_DISCARD_BOX_ID, discard_box());
}

}  // namespace vornel
