// What each widget shows, filled before drawing (widgets_fill_seen and the helpers its kinds'
// fill_seen slots call), and each widget's part of the frame key (widget_frame_key). The frame
// drawing calls both, in this order, every frame after the build.
#include <cstring>

#include "base/fatal.h"
#include "base/message.h"
#include "vuzar/text/font.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/looks.h"
#include "vuzar/widgets/widget.h"

namespace vuzar {

namespace {

bool p_draws(const widget_kind_t& kind) {
    return kind.draw != nullptr || kind.draw_after != nullptr || kind.draw_text != nullptr;
}

}  // namespace

void widgets_fill_seen(ui_t& ui) {
    widgets_t& w = ui.widgets;
    for (size_t i = 0; i < w.records.size(); ++i) {
        widget_record_t& r = w.records[i];
        if (!p_draws(*r.kind)) continue;
        widget_seen_t& seen = r.seen;
        seen = widget_seen_t{};
        if (r.config.owner != 0) {
            const widget_record_t* owner = p_widget(ui, r.config.owner);
            if (owner == nullptr || owner >= &r) {
                if (r.config.owner_kind != nullptr) {
                    base::fatal(base::message("a label owned by % has no record before it", r.config.owner_kind->name));
                }
                base::fatal(base::message("a label owned by % has no record before it", r.config.owner));
            }
            seen.control_state = owner->seen.control_state;
            seen.seen_flags = owner->seen.seen_flags;
            std::memcpy(seen.parts, owner->seen.parts, sizeof seen.parts);
            seen.parts_seen = owner->seen.parts_seen;
            seen.owner_flags = owner->config.flags;
            seen.owner_color = owner->config.color;
            seen.owner_data = owner->config.data;
            seen.owner_part = owner->config.part;
        } else {
            seen.control_state = p_control_state(ui, r.id);
        }
        seen.focus_ring = p_focus_ring(ui, r.id);
        if (r.kind->fill_seen) {
            rect_t rect;
            if (r.box >= 0 && r.box < static_cast<int64_t>(ui.layout.boxes.size())) {
                rect = p_box_rect(ui.layout.boxes[r.box]);
            }
            r.kind->fill_seen(ui, r, rect);
        }
    }
}

bool seen_part(ui_t& ui, widget_record_t& record, int32_t part, id_t part_id) {
    base::fatal_if(part < 0 || part > 3, "seen_part keeps parts 0 to 3 only.");
    int64_t box = p_box_of(ui, part_id);
    if (box < 0 || ui.layout.boxes[box].walk_index <= 0) return false;
    record.seen.parts[part] = p_box_rect(ui.layout.boxes[box]);
    record.seen.parts_seen |= static_cast<uint8_t>(1u << part);
    return true;
}

void seen_live(ui_t& ui, widget_record_t& record, bool take_mouse) {
    if (record.layer == p_top_layer(ui.input)) record.seen.seen_flags |= SEEN_LIVE;
    if (take_mouse) {
        record.seen.mouse_x = ui.input.mouse_x;
        record.seen.mouse_y = ui.input.mouse_y;
    }
}

widget_stays_t stays_in_box(const widget_record_t&) {
    return {true, true, 0};
}

bool frame_key_plain(const widget_record_t&, key_bytes_t&) {
    return true;
}

widget_kind_t drawing_kind(std::string_view name, void (*draw)(ui_t&, widget_record_t&, rect_t)) {
    widget_kind_t k;
    k.name = name;
    k.draw = draw;
    k.stays_in = stays_in_box;
    k.frame_key = frame_key_plain;
    return k;
}

bool widget_frame_key(ui_t&, key_bytes_t& key, widget_record_t& record) {
    const widget_config_t& c = record.config;
    key_put(key, record.id);
    key_put(key, c.flags);
    key_put(key, c.clip);
    key_put(key, c.draw_order);
    key_put(key, c.number);
    key_put(key, c.part);
    key_put(key, c.color);
    key_put(key, std::string_view(c.text));
    key_put(key, c.alt_letter);
    key_put(key, c.font);
    key_put(key, c.letter_spacing);
    key_put(key, c.look);
    key_put(key, std::span<const text_run_t>(c.runs));
    key_put(key, c.style);
    // A kind is its record's address, fixed for the life of the process.
    key_put(key, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(record.kind)));
    key_put(key, c.owner);
    key_put(key, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(c.owner_kind)));
    if (!p_draws(*record.kind)) return true;

    const widget_seen_t& s = record.seen;
    key_put(key, s.control_state);
    key_put(key, s.focus_ring.shown);
    key_put(key, s.focus_ring.clip);
    key_put(key, s.focus_ring.box);
    key_put(key, s.lines.rect);
    key_put(key, s.lines.top);
    key_put(key, s.lines.line_height);
    key_put(key, static_cast<int64_t>(s.lines.align));
    key_put(key, s.lines.letter_spacing);
    key_put(key, static_cast<int64_t>(s.lines.lines.size()));
    for (const boxel_line_t& line : s.lines.lines) {
        key_put(key, line.start);
        key_put(key, line.length);
        key_put(key, line.width);
        key_put(key, line.height);
    }
    for (const rect_t& part : s.parts) key_put(key, part);
    key_put(key, s.parts_seen);
    key_put(key, s.seen_flags);
    key_put(key, s.owner_flags);
    key_put(key, s.owner_color);
    key_put(key, s.mouse_x);
    key_put(key, s.mouse_y);
    return record.kind->frame_key(record, key);
}

}  // namespace vuzar
