// What a script run notes after every drawn frame (controls, gesture boxes and labelled texts
// under their script names, with the part of each that shows), the values it keeps for checks,
// and the checks of `expect` and the `ids` listing. Frame drawing calls script_frame_end; the
// steps of the next frame read the notes. UI thread only.
#include <algorithm>
#include <cstdio>

#include "base/message.h"
#include "vuzar/draw/draw_list.h"
#include "vuzar/input/script_run.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"

namespace vuzar {

script_drawn_list_t& script_drawn_now() {
    script_state_t& state = script_run();
    return state.drawn[state.noting];
}

script_drawn_list_t& script_drawn_last() {
    script_state_t& state = script_run();
    return state.drawn[state.noting ^ 1];
}

namespace {

std::string_view name_of(const script_drawn_list_t& list, const script_drawn_t& d) {
    return std::string_view(list.names).substr(static_cast<size_t>(d.name_start), static_cast<size_t>(d.name_length));
}

std::string_view text_of(const script_drawn_list_t& list, const script_drawn_t& d) {
    return std::string_view(list.texts).substr(static_cast<size_t>(d.text_start), static_cast<size_t>(d.text_length));
}

// Both rects snapped to whole pixels and cut to each other, then to the clip in force.
bool visible_part(rect_t rect, rect_t clip, rect_t& snapped, rect_t& part) {
    snapped = snap_rect(rect);
    auto cut = [](rect_t a, rect_t b) {
        float left = std::max(a.x, b.x);
        float top = std::max(a.y, b.y);
        float right = std::min(a.x + a.w, b.x + b.w);
        float bottom = std::min(a.y + a.h, b.y + b.h);
        return rect_t{left, top, std::max(0.0f, right - left), std::max(0.0f, bottom - top)};
    };
    part = cut(snapped, snap_rect(clip));
    const std::vector<rect_t>& clips = draw_list().clips;
    if (!clips.empty()) part = cut(part, clips.back());
    return part.w > 0 && part.h > 0;
}

script_drawn_t* note(std::string_view name, rect_t rect, rect_t clip) {
    rect_t snapped, part;
    if (!script_run().running || !visible_part(rect, clip, snapped, part)) return nullptr;
    script_drawn_list_t& list = script_drawn_now();
    script_drawn_t d;
    d.name_start = static_cast<int64_t>(list.names.size());
    d.name_length = static_cast<int64_t>(name.size());
    list.names += name;
    d.x = part.x;
    d.y = part.y;
    d.w = part.w;
    d.h = part.h;
    d.whole = part.w >= snapped.w && part.h >= snapped.h;
    list.records.push_back(d);
    return &list.records.back();
}

// The last record of a name in the last drawn frame: later notes win.
const script_drawn_t* find(std::string_view name) {
    const script_drawn_list_t& list = script_drawn_last();
    for (size_t k = list.records.size(); k-- > 0;) {
        if (name_of(list, list.records[k]) == name) return &list.records[k];
    }
    return nullptr;
}

std::string control_name(const control_t& control) {
    return control.script_name.empty() ? std::to_string(control.id) : control.script_name;
}

// Once per run: a labelled text shares its name with something noted after it.
void warn_duplicate_names() {
    script_state_t& state = script_run();
    if (state.duplicate_warned) return;
    const script_drawn_list_t& list = script_drawn_now();
    for (size_t k = 0; k < list.records.size(); ++k) {
        if (!list.records[k].is_text) continue;
        std::string_view name = name_of(list, list.records[k]);
        for (size_t j = k + 1; j < list.records.size(); ++j) {
            if (name_of(list, list.records[j]) != name) continue;
            std::fprintf(stderr,
                         "vuzar: the script name \"%.*s\" is on a tag's or label's text and on something else this "
                         "frame; give each its own.\n",
                         static_cast<int>(name.size()), name.data());
            std::fflush(stderr);
            state.duplicate_warned = true;
            return;
        }
    }
}

}  // namespace

void script_label(int64_t box, std::string_view name, std::string_view text, font_t* font, text_overflow_t overflow) {
    script_state_t& state = script_run();
    if (!state.running) return;
    state.labels.push_back({box, std::string(name), std::string(text), font, overflow});
}

void script_note_control(std::string_view name, rect_t rect, rect_t clip, bool on, bool enabled) {
    script_drawn_t* d = note(name, rect, clip);
    if (!d) return;
    d->on = on;
    d->enabled = enabled;
}

void script_note_text(std::string_view name, rect_t rect, rect_t clip, std::string_view shown) {
    script_drawn_t* d = note(name, rect, clip);
    if (!d) return;
    script_drawn_list_t& list = script_drawn_now();
    d->enabled = true;
    d->is_text = true;
    d->text_start = static_cast<int64_t>(list.texts.size());
    d->text_length = static_cast<int64_t>(shown.size());
    list.texts += shown;
}

script_found_t script_find_control(std::string_view name) {
    const script_drawn_t* d = find(name);
    if (!d) return {};
    return {true, d->x + d->w / 2, d->y + d->h / 2};
}

void script_set_checked_state(std::string_view focus, std::string_view popup, std::string_view layer,
                              std::string_view toast) {
    script_state_t& state = script_run();
    state.focus = std::string(focus);
    state.popup = std::string(popup);
    state.layer = std::string(layer);
    state.toast = std::string(toast);
}

void script_frame_end(ui_t& ui, bool picture) {
    script_state_t& state = script_run();
    if (!state.running) return;
    // Labelled texts whose box shows across its clip, as shown at the box's width.
    const std::vector<boxel_box_t>& boxes = ui.layout.boxes;
    for (const script_label_t& label : state.labels) {
        if (label.box < 0 || label.box >= static_cast<int64_t>(boxes.size())) continue;
        const boxel_box_t& box = boxes[static_cast<size_t>(label.box)];
        rect_t rect{box.position[0], box.position[1], box.final_size[0], box.final_size[1]};
        float across = std::min(rect.x + rect.w, box.clip.x + box.clip.w) - std::max(rect.x, box.clip.x);
        if (!(across > 0)) continue;
        text_shown_t shown = text_shown(label.font, label.text, rect.w, label.overflow, 0, {});
        script_note_text(label.name, rect, box.clip, shown.text());
    }
    state.labels.clear();
    std::string focus;
    for (const control_t& control : ui.input.controls) {
        std::string name = control_name(control);
        script_note_control(name, control.rect, control.clip, control.selected, control.enabled);
        if (control.id == ui.input.focus_id && control.id != 0) focus = name;
    }
    for (const gesture_box_t& box : ui.gesture_boxes) {
        if (!box.script_name.empty()) script_note_control(box.script_name, box.rect, box.clip, false, true);
    }
    float design = platform_window().display_scale * ui_zoom();
    state.least_width = ui.least_width / design;
    state.least_height = ui.least_height / design;
    warn_duplicate_names();
    const std::vector<layer_t>& layers = ui.input.layers;
    bool popup = !layers.empty() && layers.back().popup && layers.back().id != 0;
    script_set_checked_state(focus, popup ? "popup" : "", layers.empty() ? "" : "layer",
                             ui.toasts.empty() ? std::string_view() : std::string_view(ui.toasts.back().text));
    if (!picture) return;
    const window_state_t& window = platform_window();
    if (!state.screenshot.empty()) script_write_screenshot(window.width, window.height);
    if (state.film_frame_due && !state.finished) script_write_film_frame(window.width, window.height);
}

// ---- Checks ------------------------------------------------------------------------------------

void script_expect(const script_step_t& step) {
    script_state_t& state = script_run();
    std::string_view word = SCRIPT_EXPECT_WORDS[static_cast<size_t>(step.expect)];
    auto fail = [&](const std::string& message) { script_fail(step.line, message); };
    auto same = [&](const std::string& actual) {
        if (actual == step.text) {
            ++state.checks_passed;
        } else {
            fail(base::message("expected % \"%\", got \"%\".", word, step.text, actual));
        }
    };
    using E = script_expect_t;
    switch (step.expect) {
        case E::FOCUS:
            return same(state.focus);
        case E::POPUP:
            return same(state.popup);
        case E::LAYER:
            return same(state.layer);
        case E::CLIPBOARD:
            return same(state.clipboard);
        case E::TOAST:
            return same(state.toast);
        case E::REVEALED:
            return same(state.revealed);
        case E::OPENED:
            return same(state.opened);
        case E::LEAST_AT_MOST:
            if (state.least_width <= step.x && state.least_height <= step.y) {
                ++state.checks_passed;
            } else {
                fail(base::message("expected the least size at most % by %, it is % by %.", double(step.x),
                                   double(step.y), double(state.least_width), double(state.least_height)));
            }
            return;
        default:
            break;
    }
    // The checks of one drawn thing, by name.
    const std::string& name = step.expect == E::TEXT ? step.name : step.text;
    const script_drawn_t* d = find(name);
    if (!d) return fail(base::message("nothing drawn with id \"%\".", name));
    switch (step.expect) {
        case E::ON:
        case E::OFF:
        case E::ENABLED:
        case E::DISABLED: {
            if (d->is_text) return fail(base::message("\"%\" is a tag's or label's text, not a control.", name));
            bool on_kind = step.expect == E::ON || step.expect == E::OFF;
            bool flag = on_kind ? d->on : d->enabled;
            bool wanted = step.expect == E::ON || step.expect == E::ENABLED;
            if (flag == wanted) {
                ++state.checks_passed;
                return;
            }
            std::string_view actual = on_kind ? (flag ? "on" : "off") : (flag ? "enabled" : "disabled");
            return fail(base::message("expected \"%\" %, it is %.", name, word, actual));
        }
        case E::WHOLE:
            if (d->whole) {
                ++state.checks_passed;
                return;
            }
            return fail(base::message("\"%\" is cut: % by % of it shows.", name, double(d->w), double(d->h)));
        case E::TEXT: {
            if (!d->is_text) {
                return fail(
                    base::message("\"%\" has no text: it is a control or a gesture box, not a tag or a label.", name));
            }
            std::string_view shown = text_of(script_drawn_last(), *d);
            if (shown == step.text) {
                ++state.checks_passed;
                return;
            }
            return fail(base::message("expected \"%\" to read \"%\", it reads \"%\".", name, step.text, shown));
        }
        default:
            return;
    }
}

void script_print_ids(int64_t line) {
    const script_drawn_list_t& list = script_drawn_last();
    std::string out = base::message("vuzar script: line %: ids drawn last frame:\n", line);
    for (const script_drawn_t& d : list.records) {
        out += base::message("    % % \"%\"\n", static_cast<int64_t>(d.x + d.w / 2),
                             static_cast<int64_t>(d.y + d.h / 2), name_of(list, d));
    }
    std::fputs(out.c_str(), stdout);
    std::fflush(stdout);
}

}  // namespace vuzar
