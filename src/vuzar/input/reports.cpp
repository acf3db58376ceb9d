// Reports: what happened to a control, kept by id and code for its owner's next update and
// build; see input.h. A report made during the passes is delivered to that frame; one made later
// is seen by the next frame's passes and delivered with that frame's. UI thread only.
#include "base/fatal.h"
#include "base/message.h"
#include "vuzar/ui.h"

namespace vuzar {

void report(input_t& input, const report_t& record, uint8_t modifiers, bool lasting) {
    report_t& made = input.reports.emplace_back(record);
    made.modifiers = modifiers;
    made.lasting = lasting;
    made.mouse_x = input.mouse_x;
    made.mouse_y = input.mouse_y;
}

void report(ui_t& ui, const report_t& record, bool lasting) {
    const input_t& input = ui.input;
    uint8_t modifiers = 0;
    if (input.event_button != 0 && (input.press_buttons & input.event_button) && input.keep_press_modifiers) {
        modifiers = input.press_modifiers;
    } else {
        modifiers = static_cast<uint8_t>(input.modifiers & ~ui.key_table.used_modifiers);
    }
    report(ui.input, record, modifiers, lasting);
}

void reports_keep_lasting(input_t& input) {
    if (!input.in_passes) return;
    std::vector<report_t>& reports = input.reports;
    int64_t delivered_kept = 0;
    size_t kept = 0;
    for (size_t i = 0; i < reports.size(); ++i) {
        if (!reports[i].lasting) continue;
        if (static_cast<int64_t>(i) < input.reports_delivered) ++delivered_kept;
        if (kept != i) reports[kept] = std::move(reports[i]);
        ++kept;
    }
    reports.resize(kept);
    input.reports_delivered = delivered_kept;
}

void reports_drop_delivered(input_t& input) {
    int64_t delivered = std::min<int64_t>(input.reports_delivered, static_cast<int64_t>(input.reports.size()));
    input.reports.erase(input.reports.begin(), input.reports.begin() + delivered);
    input.reports_delivered = 0;
}

reports_view_t p_reports(const input_t& input) {
    int64_t count = input.in_passes ? static_cast<int64_t>(input.reports.size()) : input.reports_delivered;
    if (count < 0) base::fatal(base::message("count = %", count));
    count = std::min<int64_t>(count, static_cast<int64_t>(input.reports.size()));
    return {input.reports.data(), count};
}

const report_t* p_report(const input_t& input, id_t id, int64_t code) {
    reports_view_t visible = p_reports(input);
    for (int64_t i = visible.count - 1; i >= 0; --i) {
        const report_t& candidate = visible.data[i];
        if (candidate.id == id && candidate.code == code) return &candidate;
    }
    return nullptr;
}

bool p_clicked(const input_t& input, id_t id) {
    return p_report(input, id, report_code::ACTIVATED) != nullptr;
}
bool p_submitted(const input_t& input, id_t id) {
    return p_report(input, id, report_code::SUBMITTED) != nullptr;
}
bool p_pressed_outside(const input_t& input, id_t id) {
    return p_report(input, id, report_code::PRESSED_OUTSIDE) != nullptr;
}

}  // namespace vuzar
