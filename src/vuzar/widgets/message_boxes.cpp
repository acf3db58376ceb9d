// Message boxes and dialog footers' buttons; see message_boxes.h.
#include "vuzar/widgets/message_boxes.h"

#include <string>

#include "base/fatal.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/buttons.h"
#include "vuzar/widgets/labels.h"
#include "vuzar/widgets/plain_dialogs.h"
#include "vuzar/widgets/tooltips.h"

namespace vuzar {

namespace {

// Parts of a dialog's footer under the dialog's id.
constexpr int64_t PART_ROW = 20;
constexpr int64_t PART_SPACER = 21;
constexpr int64_t PART_BUTTONS = 22;

void footer_button(ui_t& ui, id_t dialog, int64_t index, std::string_view label, std::span<const bool> enabled,
                   std::span<const std::string_view> tooltips, bool primary, bool danger, std::string_view name) {
    const id_t id = p_dialog_button_id(dialog, index);
    const size_t i = static_cast<size_t>(index);
    button_decl_t d;
    d.enabled = i < enabled.size() ? enabled[i] : true;
    d.primary = primary;
    d.danger = danger;
    d.part_name = part_name(name, label);
    d.control = button_control(true);
    d.control.second_id = dialog;
    d.control.value = index;
    button_base(ui, id, label, d);
    if (i < tooltips.size() && !tooltips[i].empty()) tooltip(ui, id, tooltips[i]);
}

}  // namespace

id_t p_dialog_button_id(id_t dialog, int64_t index) {
    base::fatal_if(index < 0, "A dialog button's index is 0 or more");
    return p_part_id(p_part_id(dialog, PART_BUTTONS), index);
}

void dialog_buttons(ui_t& ui, id_t dialog, std::span<const std::string_view> labels, std::string_view discard,
                    std::span<const bool> enabled, std::string_view name, std::span<const std::string_view> tooltips,
                    bool discard_danger, bool danger) {
    base::fatal_if(labels.empty(), "A dialog footer needs a button");
    box_decl_t row;
    row.gap = 8;
    if (!discard.empty()) row.width = boxel_grow();
    box_begin(ui, p_part_id(dialog, PART_ROW), row);
    if (!discard.empty()) {
        footer_button(ui, dialog, static_cast<int64_t>(labels.size()), discard, enabled, tooltips, false,
                      discard_danger, name);
        spacer(ui, p_part_id(dialog, PART_SPACER));
    }
    for (size_t i = labels.size(); i-- > 0;) {
        const bool accept = i == 0;
        footer_button(ui, dialog, static_cast<int64_t>(i), labels[i], enabled, tooltips, accept && !danger,
                      accept && danger, name);
    }
    box_end(ui);
}

void message_box_open(ui_t& ui, id_t id, dialog_t& dialog) {
    dialog_open(ui, id, dialog, p_dialog_button_id(id, 0));
    ui.input.layers.back().is_message_box = true;
}

bool message_box(ui_t& ui, id_t id, dialog_t& dialog, std::string_view title, const message_box_options_t& options,
                 const dialog_options_t& dialog_options) {
    if (!options.discard.empty() && options.cancel.empty()) base::fatal("A message box's discard needs a cancel");
    if (options.danger && options.cancel.empty()) base::fatal("A message box's danger accept needs a cancel");
    dialog_options_t plain = dialog_options;
    plain.divider = false;
    dialog_begun_t begun = dialog_begin(ui, id, dialog, title, plain);
    if (!begun.open) return false;
    // A danger box never accepts on Enter by default.
    if (begun.first && options.danger && ui.input.focus_id == p_dialog_button_id(id, 0)) {
        focus(ui, p_dialog_button_id(id, 1), false);
    }

    dialog_body_begin(ui, 12, 20);
    text_decl_t text;
    text.fit = text_fit_t::LAYOUT;
    text.options.wrap = text_wrap_t::ANYWHERE;
    text.width = boxel_grow();
    text.script_name = part_name(dialog_options.name, "message");
    label(ui, p_part_id(id, 10), options.message, text);
    if (!options.detail.empty()) {
        text.style.tone = text_tone_t::DIM;
        text.script_name = part_name(dialog_options.name, "detail");
        label(ui, p_part_id(id, 11), options.detail, text);
    }
    dialog_body_end(ui);

    dialog_footer_begin(ui);
    const std::string_view both[] = {options.accept, options.cancel};
    const std::span<const std::string_view> labels(both, options.cancel.empty() ? 1 : 2);
    dialog_buttons(ui, id, labels, options.discard, {}, dialog_options.name, options.tooltips, options.discard_danger,
                   options.danger);
    dialog_footer_end(ui);
    dialog_end(ui);
    return true;
}

message_box_answer_t p_message_box_answer(const ui_t& ui, id_t id) {
    const reports_view_t reports = p_reports(ui.input);
    bool closed = false;
    for (int64_t i = reports.count; i-- > 0;) {
        const report_t& r = reports.data[i];
        if (r.id != id) continue;
        if (r.code == report_code::PICKED) {
            return r.value == 0   ? message_box_answer_t::ACCEPT
                   : r.value == 1 ? message_box_answer_t::CANCEL
                                  : message_box_answer_t::DISCARD;
        }
        if (r.code == report_code::CLOSED) closed = true;
    }
    return closed ? message_box_answer_t::CANCEL : message_box_answer_t::NONE;
}

void message_box_close_answered(ui_t& ui) {
    const std::vector<layer_t>& layers = ui.input.layers;
    if (layers.empty() || !layers.back().is_message_box) return;
    const id_t id = layers.back().id;
    if (p_message_box_answer(ui, id) != message_box_answer_t::NONE) plain_dialog_close(ui, id);
}

}  // namespace vuzar
