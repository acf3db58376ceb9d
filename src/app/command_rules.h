// Availability rules: for each command that is not always available, one operation that says
// whether it may run now and, when not, a one-line reason ("No open tabs"). The registry holds
// two predicates per command; `command_rule` turns a rule into that pair, one pair per rule.
//
// Rules are evaluated many times a frame (menu rows, buttons, key lookups), so they only read
// state, never wait, and do not allocate once their reason buffer has grown. One rule changes
// state: can_connect creates the active tab's query session when it has none. UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/command_hooks.h"
#include "vuzar/input/commands.h"

namespace vornel {

// The UI is used only by the rules that read the editor focus and the window's size; the
// others ignore it, and a null UI counts as no editor focused and no size limit.
using rule_t = rule_answer_t (*)(vuzar::ui_t* ui);

template <rule_t R>
bool rule_enabled(const vuzar::command_args_t& args) {
    return R(args.ui).allowed;
}
template <rule_t R>
std::string rule_reason(const vuzar::command_args_t& args) {
    return std::string(R(args.ui).reason);
}

struct command_rule_pair_t {
    vuzar::command_rule_t enabled = nullptr;
    vuzar::command_text_t reason = nullptr;
};
// The pair of predicates of a rule; commands that share a rule share the pair.
template <rule_t R>
constexpr command_rule_pair_t command_rule() {
    return {&rule_enabled<R>, &rule_reason<R>};
}

// ---- The rules ---------------------------------------------------------------------------

rule_answer_t any_tab(vuzar::ui_t* ui);
rule_answer_t can_save(vuzar::ui_t* ui);
rule_answer_t can_find(vuzar::ui_t* ui);
rule_answer_t can_run(vuzar::ui_t* ui);
rule_answer_t can_bulk_run(vuzar::ui_t* ui);
rule_answer_t can_undo(vuzar::ui_t* ui);
rule_answer_t can_redo(vuzar::ui_t* ui);
rule_answer_t can_cancel(vuzar::ui_t* ui);
rule_answer_t can_disconnect(vuzar::ui_t* ui);
rule_answer_t can_export_definition(vuzar::ui_t* ui);
rule_answer_t can_query_definition(vuzar::ui_t* ui);
rule_answer_t can_refresh(vuzar::ui_t* ui);
rule_answer_t can_format(vuzar::ui_t* ui);
rule_answer_t can_zoom_in(vuzar::ui_t* ui);
rule_answer_t can_zoom_out(vuzar::ui_t* ui);
rule_answer_t can_reset_zoom(vuzar::ui_t* ui);
rule_answer_t can_edit_sql(vuzar::ui_t* ui);
rule_answer_t can_connect(vuzar::ui_t* ui);
rule_answer_t can_commit(vuzar::ui_t* ui);
rule_answer_t can_roll_back(vuzar::ui_t* ui);
rule_answer_t can_new_query(vuzar::ui_t* ui);
rule_answer_t can_set_master_password(vuzar::ui_t* ui);
rule_answer_t can_reopen(vuzar::ui_t* ui);

// Zoom In at zoom z: refused at 2 or more; else the least size, scaled by the next step over z
// and rounded up, must fit the largest client size (a side of 0 or less is no limit).
rule_answer_t zoom_in_answer(float z, float least_width, float least_height, int32_t largest_width,
                             int32_t largest_height);

// "A query is running in %: cancel it, or wait for it, first".
std::string query_running_text(std::string_view tab_name);
// "A row edit% hasn't come back", with " in <name>" when the name is not empty.
std::string row_edit_out_text(std::string_view tab_name);

}  // namespace vornel
