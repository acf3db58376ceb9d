// Widget records, the open-widget and lender stacks, and the widget memory kept by id; see
// widget.h. Builders reach these through widget_begin; build_end and the passes read them.
#include "vuzar/widgets/widget.h"

#include <cstdlib>
#include <cstring>

#include "base/fatal.h"
#include "base/message.h"
#include "vuzar/ui.h"

namespace vuzar {

namespace {

bool p_draws(const widget_kind_t& kind) {
    return kind.draw != nullptr || kind.draw_after != nullptr || kind.draw_text != nullptr;
}

uint32_t p_pass_bits(const widget_kind_t& kind) {
    uint32_t bits = 0;
    if (kind.input_begin) bits |= PASS_INPUT_BEGIN;
    if (kind.event) bits |= PASS_EVENT;
    if (kind.input_end) bits |= PASS_INPUT_END;
    if (kind.layout_end) bits |= PASS_LAYOUT_END;
    if (kind.place) bits |= PASS_PLACE;
    if (kind.watch) bits |= PASS_WATCH;
    return bits;
}

void* memory_make(widgets_t& w, const widget_kind_t& kind, id_t id, bool opened) {
    void* memory = std::calloc(1, static_cast<size_t>(kind.memory_size));
    if (memory == nullptr) base::fatal("Out of memory for widget memory.");
    if (kind.memory_init) kind.memory_init(memory);
    int64_t slot = -1;
    for (size_t i = 0; i < w.memory.size(); ++i) {
        if (w.memory[i].memory == nullptr) {
            slot = static_cast<int64_t>(i);
            break;
        }
    }
    if (slot < 0) {
        slot = static_cast<int64_t>(w.memory.size());
        w.memory.emplace_back();
    }
    w.memory[slot] = widget_memory_entry_t{&kind, id, memory, opened};
    boxel_id_add(w.memory_ids, id, slot);
    return memory;
}

void memory_free(widget_memory_entry_t& entry) {
    if (entry.kind->memory_destroy) entry.kind->memory_destroy(entry.memory);
    std::free(entry.memory);
    entry = widget_memory_entry_t{};
}

}  // namespace

id_t p_index_id(id_t parent, int64_t index, int64_t part) {
    // All on 32 bits, wrapping.
    uint32_t h = (parent + 48u) * 1025u;
    h ^= h >> 6;
    h *= 9u;
    h ^= h >> 11;
    h *= 32769u;
    uint32_t g = (h + static_cast<uint32_t>(index) + 48u + static_cast<uint32_t>(part)) * 1025u;
    g ^= g >> 6;
    g *= 9u;
    g ^= g >> 11;
    return g * 32769u + 1u;
}

// ---- Records ---------------------------------------------------------------------------------

void* widget_record(ui_t& ui, const widget_kind_t& kind, id_t id, int64_t box_index, const widget_config_t& config) {
    widgets_t& w = ui.widgets;
    if (p_draws(kind) && (kind.stays_in == nullptr || kind.frame_key == nullptr)) {
        base::fatal(base::message("widget kind % draws but lacks stays_in or frame_key", kind.name));
    }
    void* memory = kind.memory_size > 0 ? widget_memory_take(ui, kind, id, false) : nullptr;
    widget_record_t& record = w.records.next();
    record.config = config;
    record.seen = widget_seen_t{};
    record.id = id;
    record.kind = &kind;
    record.memory = memory;
    record.layer = ui.layer;
    record.layers_version = ui.input.layer_changes;
    record.box = box_index;
    w.passes |= p_pass_bits(kind);
    return memory;
}

void* widget_begin(ui_t& ui, const widget_kind_t& kind, id_t id, const boxel_box_config_t& box,
                   const widget_config_t& config) {
    boxel_box_begin(ui.layout, id, box);
    int64_t box_index = ui.layout.open.back();
    if (kind.text_ink) ui.widgets.lenders.push_back({box_index, id, &kind});
    return widget_record(ui, kind, id, box_index, config);
}

void* widget_begin(ui_t& ui, const widget_kind_t& kind, id_t id, const boxel_box_config_t& box,
                   const widget_config_t& config, const control_t& control) {
    void* memory = widget_begin(ui, kind, id, box, config);
    control_t c = control;
    c.id = id;
    c.layer = ui.layer;
    if (c.kind == nullptr) c.kind = &kind;
    if (c.memory == nullptr) c.memory = memory;
    build_control(ui, c);
    return memory;
}

widget_record_t* p_widget(ui_t& ui, id_t id) {
    widgets_t& w = ui.widgets;
    if (!w.indexed) return nullptr;
    boxel_id_entry_t* entry = boxel_id_find(ui.layout.ids, id);
    if (entry == nullptr || entry->frame != ui.layout.ids.frame) return nullptr;
    int64_t box = entry->value;
    if (box < 0 || box >= static_cast<int64_t>(w.index.size()) || w.index[box] < 0) return nullptr;
    return &w.records[w.index[box]];
}

widget_record_t* p_widget_of_box(ui_t& ui, int64_t box_index) {
    auto& records = ui.widgets.records;
    for (size_t i = records.size(); i-- > 0;) {
        if (records[i].box > box_index) continue;
        return records[i].box == box_index ? &records[i] : nullptr;
    }
    return nullptr;
}

int64_t p_box_of(const ui_t& ui, id_t id) {
    // The lookup reads the table only.
    auto& ids = const_cast<boxel_id_table_t&>(ui.layout.ids);
    const boxel_id_entry_t* entry = boxel_id_find(ids, id);
    if (entry == nullptr || entry->frame != ids.frame) return -1;
    if (entry->value < 0 || entry->value >= static_cast<int64_t>(ui.layout.boxes.size())) return -1;
    return entry->value;
}

rect_t p_box_rect(const boxel_box_t& box) {
    return {box.position[0], box.position[1], box.final_size[0], box.final_size[1]};
}

bool p_widget_open(const ui_t& ui, const widget_kind_t& kind) {
    for (const widget_open_t& open : ui.widgets.open) {
        if (ui.widgets.records[open.record].kind == &kind) return true;
    }
    return false;
}

void widget_push(ui_t& ui) {
    widgets_t& w = ui.widgets;
    base::fatal_if(w.records.empty(), "widget_push needs a widget recorded before it.");
    w.open.push_back({static_cast<int64_t>(w.records.size()) - 1, static_cast<int64_t>(w.controls.size()),
                      static_cast<int64_t>(ui.gesture_boxes_built.size())});
}

widget_record_t& p_widget_top(ui_t& ui, const widget_kind_t& kind) {
    widgets_t& w = ui.widgets;
    if (w.open.empty()) base::fatal(base::message("% outside its begin", kind.name));
    widget_record_t& top = w.records[w.open.back().record];
    if (top.kind != &kind) base::fatal(base::message("% outside its begin (a % is open)", kind.name, top.kind->name));
    return top;
}

widget_open_t widget_pop(ui_t& ui, const widget_kind_t& kind) {
    p_widget_top(ui, kind);
    widget_open_t entry = ui.widgets.open.back();
    ui.widgets.open.pop_back();
    return entry;
}

void widgets_index(ui_t& ui) {
    widgets_t& w = ui.widgets;
    w.index.assign(ui.layout.boxes.size(), -1);
    for (size_t i = 0; i < w.records.size(); ++i) w.index[w.records[i].box] = static_cast<int64_t>(i);
    w.indexed = true;
}

// ---- Memory ----------------------------------------------------------------------------------

void* widget_memory_take(ui_t& ui, const widget_kind_t& kind, id_t id, bool opened) {
    widgets_t& w = ui.widgets;
    boxel_id_entry_t* found = boxel_id_find(w.memory_ids, id);
    if (found == nullptr) return memory_make(w, kind, id, opened);
    int64_t slot = found->value;
    widget_memory_entry_t& entry = w.memory[slot];
    if (entry.kind != &kind) {
        base::fatal(base::message("widget id reused for another kind: % was %", kind.name, entry.kind->name));
    }
    if (found->frame != w.memory_ids.frame) {
        boxel_id_add(w.memory_ids, id, slot);
        entry.opened = opened;
    } else if (!opened) {
        if (entry.opened) {
            entry.opened = false;  // the record claims what its container opened this frame
        } else {
            boxel_id_add(w.memory_ids, id, slot);  // stops: one id's memory taken twice
        }
    }
    return entry.memory;
}

void* widget_memory_open(ui_t& ui, const widget_kind_t& kind, id_t id) {
    if (kind.memory_size < 1) base::fatal(base::message("% keeps no memory", kind.name));
    if (ui.widgets.memory_ids.frame == 0) ui.widgets.memory_ids.frame = 1;
    return widget_memory_take(ui, kind, id, true);
}

void* p_widget_memory(ui_t& ui, const widget_kind_t& kind, id_t id) {
    boxel_id_entry_t* found = boxel_id_find(ui.widgets.memory_ids, id);
    if (found == nullptr) return nullptr;
    const widget_memory_entry_t& entry = ui.widgets.memory[found->value];
    return entry.kind == &kind ? entry.memory : nullptr;
}

void widget_rebind(ui_t& ui, const widget_kind_t& kind, void* memory, void* object) {
    void* bound = nullptr;
    std::memcpy(&bound, memory, sizeof bound);
    if (bound != nullptr && bound != object) {
        bool still_served = false;
        for (const widget_record_t& r : ui.widgets.records) {
            if (r.kind == &kind && r.config.data == bound) still_served = true;
        }
        if (!still_served) {
            if (kind.gone) kind.gone(ui, memory);
            if (kind.memory_destroy) kind.memory_destroy(memory);
            std::memset(memory, 0, static_cast<size_t>(kind.memory_size));
            if (kind.memory_init) kind.memory_init(memory);
        }
    }
    std::memcpy(memory, &object, sizeof object);
}

void widget_memory_sweep(ui_t& ui) {
    widgets_t& w = ui.widgets;
    for (widget_memory_entry_t& entry : w.memory) {
        if (entry.memory == nullptr) continue;
        boxel_id_entry_t* found = boxel_id_find(w.memory_ids, entry.id);
        if (found != nullptr && found->frame == w.memory_ids.frame) continue;
        if (entry.kind->gone) entry.kind->gone(ui, entry.memory);
        memory_free(entry);
    }
    boxel_id_end(w.memory_ids);
}

void widget_memory_destroy_all(ui_t& ui) {
    widgets_t& w = ui.widgets;
    for (widget_memory_entry_t& entry : w.memory) {
        if (entry.memory != nullptr) memory_free(entry);
    }
    w.memory = {};
    boxel_id_destroy(w.memory_ids);
}

}  // namespace vuzar
