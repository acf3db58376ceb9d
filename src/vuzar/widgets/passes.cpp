// The widget passes: the input layer calls widgets_input_begin, widgets_watch, widgets_event
// and widgets_input_end over the records of the last completed build; build_end calls
// widgets_layout_end in its two stages and the layout settling calls widgets_place. Each pass
// does nothing when no kind of the build fills its slot.
#include <vector>

#include "base/reused_vector.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/widget.h"

namespace vuzar {

void widgets_input_begin(ui_t& ui) {
    if (!(ui.widgets.passes & PASS_INPUT_BEGIN)) return;
    for (size_t i = 0; i < ui.widgets.records.size(); ++i) {
        widget_record_t& r = ui.widgets.records[i];
        if (r.kind->input_begin) r.kind->input_begin(ui, r);
    }
}

void widgets_watch(ui_t& ui, const platform_event_t& event, double time) {
    if (!(ui.widgets.passes & PASS_WATCH)) return;
    for (size_t i = 0; i < ui.widgets.records.size(); ++i) {
        widget_record_t& r = ui.widgets.records[i];
        if (r.kind->watch) r.kind->watch(ui, r, event, time);
    }
}

namespace {

struct event_candidate_t {
    size_t record = 0;
    int64_t paint = 0;  // 1-based place of its box in the last walk; 0 when not laid out
    bool held = false;
};

}  // namespace

bool widgets_event(ui_t& ui, const platform_event_t& event, double time) {
    widgets_t& w = ui.widgets;
    if (!(w.passes & PASS_EVENT)) return false;
    // Kept between events, so a frame's events allocate nothing here.
    static thread_local base::reused_vector_t<event_candidate_t> kept;
    base::reused_use_t use(kept);
    std::vector<event_candidate_t>& list = use.items;
    for (size_t i = 0; i < w.records.size(); ++i) {
        widget_record_t& r = w.records[i];
        if (!r.kind->event) continue;
        event_candidate_t c{i, 0, false};
        boxel_id_entry_t* entry = boxel_id_find(ui.layout.ids, r.id);
        if (entry != nullptr && entry->value >= 0 && entry->value < static_cast<int64_t>(ui.layout.boxes.size())) {
            c.paint = ui.layout.boxes[entry->value].walk_index;
        }
        c.held = r.kind->holds_input != nullptr && r.kind->holds_input(ui, r);
        // Holding widgets first, then the one drawn later; equals keep record order.
        size_t at = list.size();
        while (at > 0 &&
               ((c.held && !list[at - 1].held) || (c.held == list[at - 1].held && list[at - 1].paint < c.paint))) {
            --at;
        }
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), c);
    }
    for (const event_candidate_t& c : list) {
        widget_record_t& r = w.records[c.record];
        if (r.kind->event(ui, r, event, time)) return true;
    }
    return false;
}

void widgets_input_end(ui_t& ui) {
    if (!(ui.widgets.passes & PASS_INPUT_END)) return;
    for (size_t i = 0; i < ui.widgets.records.size(); ++i) {
        widget_record_t& r = ui.widgets.records[i];
        if (r.kind->input_end) r.kind->input_end(ui, r);
    }
}

bool widgets_place(ui_t& ui, std::vector<boxel_box_t>& declared) {
    if (!(ui.widgets.passes & PASS_PLACE)) return false;
    bool changed = false;
    for (size_t i = 0; i < ui.widgets.records.size(); ++i) {
        widget_record_t& r = ui.widgets.records[i];
        if (r.kind->place && r.kind->place(ui, r, declared)) changed = true;
    }
    return changed;
}

void widgets_layout_end(ui_t& ui, bool late) {
    if (!(ui.widgets.passes & PASS_LAYOUT_END)) return;
    for (size_t i = 0; i < ui.widgets.records.size(); ++i) {
        widget_record_t& r = ui.widgets.records[i];
        if (r.kind->layout_end && r.kind->layout_end_late == late) r.kind->layout_end(ui, r);
    }
}

}  // namespace vuzar
