// The shortcut editor page; see shortcuts.h.
#include "vuzar/widgets/shortcuts.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/ascii.h"
#include "base/fatal.h"
#include "base/message.h"
#include "vuzar/app/app_log.h"
#include "vuzar/edit/edit.h"
#include "vuzar/text/text_run.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/buttons.h"
#include "vuzar/widgets/form.h"
#include "vuzar/widgets/key_field.h"
#include "vuzar/widgets/labels.h"
#include "vuzar/widgets/scroll.h"
#include "vuzar/widgets/text_fields.h"

namespace vuzar {

namespace {

// Parts of the page under its id.
constexpr int64_t PART_HEADER = 1;
constexpr int64_t PART_FILTER = 2;
constexpr int64_t PART_RESET_ALL = 3;
constexpr int64_t PART_SCROLL = 4;
constexpr int64_t PART_FORM = 5;
constexpr int64_t PART_SECTION = 6;
constexpr int64_t PART_ROW = 7;
constexpr int64_t PART_EMPTY = 8;
// Parts of a row: the override mark is the form's part 1; notes follow the key field.
constexpr int64_t ROW_KEY_FIELD = 7;
constexpr int64_t ROW_NOTES = 8;

struct page_memory_t {
    edit_t filter;
    scroll_t scroll;
    form_t form;
    float label_width = 0;  // pixels: the widest shown label
    const command_t* seen_commands = nullptr;
    int64_t seen_command_count = -1;
};

page_memory_t& memory_of(void* memory) {
    return *static_cast<page_memory_t*>(memory);
}

float scale() {
    return platform_window().scale * ui_zoom();
}

// The command's user override of key set 0, when one is in force.
bool user_override(const key_table_t& keys, int64_t command) {
    return std::any_of(keys.overrides.begin(), keys.overrides.end(), [&](const key_override_t& o) {
        return o.user && o.action == 0 && o.command == command && o.set == 0;
    });
}

bool matches(const command_t& command, std::string_view query) {
    return query.empty() || base::p_find_ignore_case(command.label, query) != std::string_view::npos ||
           base::p_find_ignore_case(command.name, query) != std::string_view::npos;
}

// The command's keys in set 0 as a key string; empty when it has none.
std::string current_keys(const ui_t& ui, int64_t command) {
    if ((ui.key_table.sets & 1) == 0) return {};
    const key_sequences_t* keys = p_keys_row(ui.key_table, static_cast<int32_t>(command), 0);
    if (keys == nullptr || keys->empty()) return {};
    keys_string_t text = keys_string(*keys);
    if (!text.ok) {
        base::fatal(base::message("command %: keys the key-string format cannot write",
                                  ui.commands.commands[static_cast<size_t>(command)].name));
    }
    return text.text;
}

std::string_view shown_label_of(const ui_t& ui, std::string_view name) {
    int64_t found = p_commands_find(ui.commands, name);
    return found >= 0 ? std::string_view(ui.commands.commands[static_cast<size_t>(found)].label) : name;
}

std::string heading_of(std::string_view path) {
    std::string out;
    for (char c : path) {
        if (c == '/')
            out += " \xE2\x80\xBA ";
        else
            out += c;
    }
    return out;
}

void build_row(ui_t& ui, page_memory_t& page, id_t id, std::string_view name, int64_t index,
               const std::vector<key_clash_t>& clashes) {
    const command_t& command = ui.commands.commands[static_cast<size_t>(index)];
    const id_t row_id = p_shortcuts_row_id(id, index);
    form_row_t row;
    row.overridden = user_override(ui.key_table, index);
    row.part_base = part_name(name, command.name);
    form_row_begin(ui, page.form, row_id, command.label, row);
    key_field(ui, p_child_id(row_id, ROW_KEY_FIELD), current_keys(ui, index), true, "None", nullptr,
              boxel_fixed(160 * scale()), 0, part_name(name, command.name));
    form_row_end(ui, page.form);
    text_style_t danger;
    danger.color = frame_colors().danger;
    int64_t note = 0;
    for (const key_clash_t& clash : clashes) {
        std::string_view other;
        if (clash.first == command.name)
            other = clash.second;
        else if (clash.second == command.name)
            other = clash.first;
        else
            continue;
        std::string text = clash.prefix ? base::message("% starts the keys of %", clash.keys, shown_label_of(ui, other))
                                        : base::message("% is also %", clash.keys, shown_label_of(ui, other));
        form_note(ui, page.form, p_child_id(row_id, ROW_NOTES + note), text, danger,
                  part_name(name, "%/note%", command.name, note));
        ++note;
    }
}

}  // namespace

id_t p_shortcuts_row_id(id_t page, int64_t command) {
    return p_child_id(p_part_id(page, PART_ROW), command);
}
id_t p_shortcuts_key_field_id(id_t page, int64_t command) {
    return p_child_id(p_shortcuts_row_id(page, command), ROW_KEY_FIELD);
}
id_t p_shortcuts_reset_all_id(id_t page) {
    return p_part_id(page, PART_RESET_ALL);
}
id_t p_shortcuts_filter_id(id_t page) {
    return p_part_id(page, PART_FILTER);
}

void shortcuts_page(ui_t& ui, id_t id, std::string_view name) {
    boxel_box_config_t box;
    box.direction = boxel_direction_t::TOP_TO_BOTTOM;
    box.width = boxel_grow();
    box.height = boxel_grow();
    box.gap = 8 * scale();
    page_memory_t& page = memory_of(widget_begin(ui, SHORTCUTS_PAGE_KIND, id, box, {}));
    const std::vector<command_t>& commands = ui.commands.commands;
    const int64_t count = static_cast<int64_t>(commands.size());

    bool any_override = false;
    for (int64_t i = 0; i < count; ++i) any_override = any_override || user_override(ui.key_table, i);

    box_decl_t header;
    header.width = boxel_grow();
    header.gap = 8;
    header.align_y = boxel_align_t::CENTRE;
    box_begin(ui, p_part_id(id, PART_HEADER), header);
    search_field(ui, p_shortcuts_filter_id(id), page.filter, "Filter", nullptr, true, 0, -1, boxel_grow(), 0, false,
                 part_name(name, "filter"));
    button(ui, p_shortcuts_reset_all_id(id), "Reset all", any_override, false, false, nullptr, 0, 0, false, false, "",
           true, part_name(name, "reset_all"));
    box_end(ui);

    scroll_decl_t area;
    area.width = boxel_grow();
    area.height = boxel_grow();
    scroll_begin(ui, p_part_id(id, PART_SCROLL), page.scroll, area);

    if (page.seen_commands != commands.data() || page.seen_command_count != count) {
        page.label_width = 0;
        for (const command_t& command : commands) {
            page.label_width = std::max(page.label_width, text_measure(font_ui(false), command.label, {}, 0, 0, -1));
        }
        page.seen_commands = commands.data();
        page.seen_command_count = count;
    }
    form_begin(ui, page.form, p_part_id(id, PART_FORM), nullptr, true, boxel_grow(), boxel_fit(),
               page.label_width / scale() + 12);
    const std::vector<key_clash_t> clashes = keys_clashes(ui);
    const std::string_view query = page.filter.bytes;

    bool listed = false;
    const int64_t menus = static_cast<int64_t>(ui.commands.menus.size());
    for (int64_t section = 0; section <= menus; ++section) {
        bool headed = false;
        for (int64_t i = 0; i < count; ++i) {
            const command_t& command = commands[static_cast<size_t>(i)];
            const int64_t first_menu = command.place_count > 0 ? command.places[0] : menus;
            if (first_menu != section || !matches(command, query)) continue;
            if (!headed) {
                std::string heading =
                    section < menus ? heading_of(ui.commands.menus[static_cast<size_t>(section)].path) : "General";
                form_heading(ui, page.form, p_child_id(p_part_id(id, PART_SECTION), section), heading);
                headed = true;
            }
            build_row(ui, page, id, name, i, clashes);
            listed = true;
        }
    }
    if (!listed) {
        text_decl_t dim;
        dim.style.tone = text_tone_t::DIM;
        dim.script_name = part_name(name, "empty");
        label(ui, p_part_id(id, PART_EMPTY), "No command matches.", dim);
    }
    form_end(ui, page.form);
    scroll_end(ui);
    boxel_box_end(ui.layout);
}

void shortcuts_page_input_end(ui_t& ui, widget_record_t& record) {
    const id_t id = record.id;
    bool changed = false;
    const int64_t count = static_cast<int64_t>(ui.commands.commands.size());
    for (int64_t i = 0; i < count; ++i) {
        const std::string name = ui.commands.commands[static_cast<size_t>(i)].name;
        if (const report_t* recorded =
                p_report(ui.input, p_shortcuts_key_field_id(id, i), report_code::VALUE_CHANGED)) {
            key_bind_result_t bound = key_bind_command(ui, name, recorded->text, 0);
            if (bound.ok)
                changed = true;
            else
                app_log("Shortcut of % not changed: % (%)", name, bound.error, recorded->text);
        }
        if (p_clicked(ui.input, p_child_id(p_shortcuts_row_id(id, i), OVERRIDE_MARK))) {
            int64_t found = p_commands_find(ui.commands, name);
            if (found >= 0) keys_forget_override(ui.key_table, 0, static_cast<int32_t>(found), 0);
            changed = true;
        }
    }
    const bool reset_all = p_clicked(ui.input, p_shortcuts_reset_all_id(id));
    if (reset_all) {
        for (int64_t i = 0; i < count; ++i) keys_forget_override(ui.key_table, 0, static_cast<int32_t>(i), 0);
    }
    if (!changed && !reset_all) return;
    report_t r;
    r.id = id;
    r.code = report_code::VALUE_CHANGED;
    report(ui, r, true);
}

void shortcuts_page_destroy(void* memory) {
    page_memory_t& page = memory_of(memory);
    edit_destroy(page.filter);
    page.~page_memory_t();
}

const widget_kind_t SHORTCUTS_PAGE_KIND = [] {
    widget_kind_t k;
    k.name = "shortcuts page";
    k.input_end = shortcuts_page_input_end;
    k.memory_size = sizeof(page_memory_t);
    k.memory_init = [](void* memory) { new (memory) page_memory_t(); };
    k.memory_destroy = shortcuts_page_destroy;
    return k;
}();

}  // namespace vuzar
