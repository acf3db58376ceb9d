// The file browser of script runs; see file_picker.h.
//
// Index:
//   Paths and filters ... file_picker_takes, _extensions, _folder, _parent, file_picker_list
//   A run ............... file_picker_run and its frame loop
//   Start and list ...... file_picker_start, file_picker_relist
//   The frame ........... file_picker_build, file_picker_update, file_picker_check
#include "vuzar/widgets/file_picker.h"

#include <algorithm>

#include "base/ascii.h"
#include "base/message.h"
#include "vuzar/draw/frame_draw.h"
#include "vuzar/input/frame_input.h"
#include "vuzar/text/font.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/labels.h"
#include "vuzar/widgets/lists.h"
#include "vuzar/widgets/message_boxes.h"
#include "vuzar/widgets/pictures.h"
#include "vuzar/widgets/plain_dialogs.h"
#include "vuzar/widgets/rows.h"
#include "vuzar/widgets/text_fields.h"

namespace vuzar {

namespace {

// Parts under the picker's id.
constexpr int64_t PART_PATH = 40;
constexpr int64_t PART_LIST_BOX = 41;
constexpr int64_t PART_LIST = 42;
constexpr int64_t PART_FOOTER_ROW = 43;
constexpr int64_t PART_MESSAGE = 44;

constexpr std::string_view NAME = "file_picker";

ui_t* picker_ui = nullptr;

float scale() {
    return platform_window().scale * ui_zoom();
}

bool ends_with_slash(std::string_view s) {
    return !s.empty() && s.back() == '/';
}

// The list's rows: ".." first when the listed folder has another parent, then the entries.
bool has_parent_row(const file_picker_t& picker) {
    return picker.listed_folder.size() >= 2 && file_picker_parent(picker.listed_folder) != picker.listed_folder;
}

void set_path(file_picker_t& picker, std::string_view text) {
    edit_set_text(picker.path, text);
}

void set_message(file_picker_t& picker, std::string message) {
    picker.message = std::move(message);
    picker.message_changes = picker.path.changes;
}

std::string_view file_name_of(std::string_view path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

file_picker_params_t params_of(file_dialog_kind_t kind, std::string_view title, const file_filter_t& filter,
                               std::string_view ok_label) {
    static constexpr std::string_view TITLES[] = {"Open", "Save", "Choose a folder"};
    static constexpr std::string_view OKS[] = {"Open", "Save", "Choose"};
    const size_t k = static_cast<size_t>(kind);
    return {kind, title.empty() ? TITLES[k] : title, ok_label.empty() ? OKS[k] : ok_label, filter};
}

}  // namespace

// ---- Paths and filters ------------------------------------------------------------------------

bool file_picker_takes(const file_filter_t& filter, std::string_view name) {
    if (filter.extensions.empty()) return true;
    size_t dot = name.find_last_of('.');
    if (dot == std::string_view::npos) return false;
    std::string_view extension = name.substr(dot + 1);
    return std::any_of(filter.extensions.begin(), filter.extensions.end(),
                       [&](std::string_view e) { return base::p_equal_ignore_case(e, extension); });
}

std::string file_picker_extensions(const file_filter_t& filter) {
    std::string out;
    for (std::string_view e : filter.extensions) {
        if (!out.empty()) out += ", ";
        out += ".";
        out += e;
    }
    return out;
}

std::string_view file_picker_folder(std::string_view path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

std::string_view file_picker_parent(std::string_view folder) {
    if (folder.size() < 2) return folder;
    return file_picker_folder(folder.substr(0, folder.size() - 1));
}

std::vector<file_picker_entry_t> file_picker_list(std::string_view folder, file_dialog_kind_t kind,
                                                  const file_filter_t& filter) {
    std::vector<picker_fs::dir_entry_t> found;
    std::vector<file_picker_entry_t> out;
    if (!picker_fs::list(folder, found)) return out;
    for (picker_fs::dir_entry_t& e : found) {
        // visit: hidden names out, folders in, files by kind and filter.
        if (e.name.starts_with('.')) continue;
        if (!e.is_folder && (kind == file_dialog_kind_t::CHOOSE_FOLDER || !file_picker_takes(filter, e.name))) continue;
        out.push_back({std::move(e.name), e.is_folder});
    }
    std::sort(out.begin(), out.end(), [](const file_picker_entry_t& a, const file_picker_entry_t& b) {
        if (a.is_folder != b.is_folder) return a.is_folder;
        int folded = base::compare_ignore_case(a.name, b.name);
        return folded != 0 ? folded < 0 : a.name < b.name;
    });
    return out;
}

// ---- A run ------------------------------------------------------------------------------------

id_t p_file_picker_id() {
    return p_id("file_picker");
}

file_picker_t& p_file_picker(ui_t&) {
    // One UI per process: its picker lives as long as it.
    static file_picker_t picker;
    return picker;
}

void file_picker_use(ui_t* ui) {
    picker_ui = ui;
}

file_dialog_result_t file_picker_run(file_dialog_kind_t kind, std::string_view title, std::string_view folder,
                                     std::string_view name, const file_filter_t& filter, std::string_view ok_label) {
    if (picker_ui == nullptr) return {{}, false, "The built-in file picker has no window to show in."};
    ui_t& ui = *picker_ui;
    const file_picker_params_t params = params_of(kind, title, filter, ok_label);
    file_picker_start(ui, params, folder, name);
    const bool close_was_requested = ui.close_requested;
    ui.close_requested = false;
    bool closed = false;
    file_picker_done_t done;
    const window_state_t& window = platform_window();
    for (;;) {
        build_begin(ui, static_cast<float>(window.width), static_cast<float>(window.height));
        file_picker_build(ui, params);
        build_end(ui);
        frame_draw(ui);
        frame_input(ui);
        closed = closed || ui.close_requested;
        done = file_picker_update(ui, params);
        if (done.done) break;
    }
    // A close of the window during the picker is the application's to handle next.
    ui.close_requested = close_was_requested || closed;
    plain_dialog_close(ui, p_file_picker_id());
    request_redraw();
    if (done.path.empty()) return {};
    return {std::move(done.path), true, {}};
}

// ---- Start and list ---------------------------------------------------------------------------

void file_picker_start(ui_t& ui, const file_picker_params_t& params, std::string_view folder, std::string_view name) {
    file_picker_t& picker = p_file_picker(ui);
    std::string start = !folder.empty() && picker_fs::is_folder(folder) ? std::string(folder) : std::string();
    if (start.empty()) start = picker_fs::working_folder();
    if (!start.starts_with('/')) start = picker_fs::working_folder() + "/" + start;
    if (!ends_with_slash(start)) start += '/';
    if (params.kind == file_dialog_kind_t::SAVE_FILE && !name.empty()) {
        set_path(picker, start + std::string(name));
        // The name's stem selected, the caret at its end.
        size_t dot = name.find_last_of('.');
        const size_t stem = dot == std::string_view::npos || dot == 0 ? name.size() : dot;
        picker.path.select_from = static_cast<int64_t>(start.size());
        picker.path.caret = static_cast<int64_t>(start.size() + stem);
    } else {
        set_path(picker, start);
    }
    picker.path.escape_keeps_focus = true;
    picker.message.clear();
    picker.confirmed_path.clear();
    file_picker_relist(ui, params);
    dialog_open(ui, p_file_picker_id(), picker.dialog, p_part_id(p_file_picker_id(), PART_PATH));
}

void file_picker_relist(ui_t& ui, const file_picker_params_t& params) {
    file_picker_t& picker = p_file_picker(ui);
    picker.listed_folder = std::string(file_picker_folder(picker.path.bytes));
    picker.entries.clear();
    picker.list_scroll = {};
    const std::string folder = picker.listed_folder.empty() ? std::string(".") : picker.listed_folder;
    if (!picker_fs::is_folder(folder)) return;
    picker.entries = file_picker_list(folder, params.kind, params.filter);
}

// ---- The frame --------------------------------------------------------------------------------

void file_picker_build(ui_t& ui, const file_picker_params_t& params) {
    file_picker_t& picker = p_file_picker(ui);
    const id_t id = p_file_picker_id();
    dialog_options_t options;
    options.width = 560;
    options.closable = true;
    options.escape_closes = true;
    options.divider = true;
    options.name = NAME;
    if (!dialog_begin(ui, id, picker.dialog, params.title, options).open) return;
    dialog_body_begin(ui, 12, 20);

    static const indent_rules_t no_rules;
    const color_t theme_ink{0, 0, 0, -1};
    text_field(ui, p_part_id(id, PART_PATH), picker.path, false, {}, nullptr, {}, true, 0, "", boxel_grow(), 0, "", "",
               false, -1, false, false, true, theme_ink, false, {}, false, false, no_rules, {},
               part_name(NAME, "path"));

    const float s = scale();
    box_decl_t frame;
    frame.direction = boxel_direction_t::TOP_TO_BOTTOM;
    frame.width = boxel_grow();
    frame.height = boxel_fixed(280 * s);
    frame.padding = {2, 2, 2, 2};
    box_begin(ui, p_part_id(id, PART_LIST_BOX), frame);
    set_look(ui, look_of(frame_colors().field_bg, frame_colors().control_border, {7 * s, 7 * s, 7 * s, 7 * s},
                         {s, s, s, s}));
    const bool parent_row = has_parent_row(picker);
    const int64_t rows = static_cast<int64_t>(picker.entries.size()) + (parent_row ? 1 : 0);
    const float row_height = 12 + font_ui(false)->line_height / s;
    const id_t list = p_part_id(id, PART_LIST);
    list_range_t range = list_begin(ui, list, picker.list_scroll, rows, row_height, boxel_grow(), boxel_grow(), {},
                                    false, false, part_name(NAME, "list"));
    for (int64_t r = range.first; r <= range.last; ++r) {
        const bool is_parent = parent_row && r == 0;
        const file_picker_entry_t* entry =
            is_parent ? nullptr : &picker.entries[static_cast<size_t>(r - (parent_row ? 1 : 0))];
        const std::string_view name = is_parent ? std::string_view("..") : std::string_view(entry->name);
        row_decl_t decl;
        decl.selected = !is_parent && picker.path.bytes.size() == picker.listed_folder.size() + name.size() &&
                        picker.path.bytes.starts_with(picker.listed_folder) && picker.path.bytes.ends_with(name);
        decl.height = boxel_fixed(row_height * s);
        decl.width = boxel_grow();
        decl.gap = 6;
        decl.padding = {12, 12, 0, 0};
        decl.align_y = boxel_align_t::CENTRE;
        decl.value = r;
        decl.part_name = part_name(NAME, "entry/%", name);
        const id_t row_id = p_list_row_id(list, r);
        row_begin(ui, row_id, boxel_fixed(row_height * s), decl);
        text_style_t dim;
        dim.tone = text_tone_t::DIM;
        icon_box(ui, p_child_id(row_id, 1), is_parent || entry->is_folder ? "folder" : "document", 16, dim);
        label(ui, p_child_id(row_id, 2), name);
        row_end(ui);
    }
    list_end(ui);
    box_end(ui);
    dialog_body_end(ui);

    dialog_footer_begin(ui);
    box_decl_t row;
    row.width = boxel_grow();
    row.gap = 12;
    row.align_y = boxel_align_t::CENTRE;
    box_begin(ui, p_part_id(id, PART_FOOTER_ROW), row);
    text_decl_t message;
    message.style.color = frame_colors().danger;
    message.width = boxel_grow();
    message.height = boxel_fixed(font_ui(false)->line_height);
    message.script_name = part_name(NAME, "error");
    label(ui, p_part_id(id, PART_MESSAGE), picker.message, message);
    const std::string_view labels[] = {params.ok_label, "Cancel"};
    dialog_buttons(ui, id, labels, {}, {}, NAME, {}, false, false);
    box_end(ui);
    dialog_footer_end(ui);
    dialog_end(ui);
}

file_picker_done_t file_picker_update(ui_t& ui, const file_picker_params_t& params) {
    file_picker_t& picker = p_file_picker(ui);
    const id_t id = p_file_picker_id();
    if (ui.close_requested) return {true, {}};
    const report_t* button = p_report(ui.input, id, report_code::PICKED);
    if ((button != nullptr && button->value == 1) || p_report(ui.input, id, report_code::CLOSED) != nullptr)
        return {true, {}};
    if (picker.path.changes != picker.message_changes) picker.message.clear();
    bool choose = (button != nullptr && button->value == 0) || p_submitted(ui.input, p_part_id(id, PART_PATH));

    const id_t list = p_part_id(id, PART_LIST);
    const bool parent_row = has_parent_row(picker);
    const int64_t rows = static_cast<int64_t>(picker.entries.size()) + (parent_row ? 1 : 0);
    for (const report_t& r : p_reports(ui.input)) {
        if (r.code != report_code::ROW_PRESSED && r.code != report_code::ROW_DOUBLE_CLICKED) continue;
        int64_t row = -1;
        for (int64_t i = 0; i < rows && row < 0; ++i) {
            if (p_list_row_id(list, i) == r.id) row = i;
        }
        if (row < 0) continue;
        if (parent_row && row == 0) {
            if (r.code == report_code::ROW_PRESSED) {
                const std::string folder = picker.listed_folder;
                set_path(picker, folder.size() < 2 ? std::string_view(folder) : file_picker_parent(folder));
            }
            continue;
        }
        const file_picker_entry_t entry = picker.entries[static_cast<size_t>(row - (parent_row ? 1 : 0))];
        if (r.code == report_code::ROW_PRESSED) {
            set_path(picker, picker.listed_folder + entry.name);
        } else if (!entry.is_folder) {
            choose = true;
            break;
        } else {
            set_path(picker, picker.listed_folder + entry.name + "/");
        }
    }
    if (choose) {
        file_picker_check_t checked = file_picker_check(ui, params);
        if (checked.ok) return {true, std::move(checked.path)};
    }
    if (file_picker_folder(picker.path.bytes) != picker.listed_folder) file_picker_relist(ui, params);
    return {};
}

file_picker_check_t file_picker_check(ui_t& ui, const file_picker_params_t& params) {
    file_picker_t& picker = p_file_picker(ui);
    const std::string p = picker.path.bytes;
    using kind_t = file_dialog_kind_t;
    if (picker_fs::is_folder(p)) {
        if (params.kind == kind_t::CHOOSE_FOLDER) {
            return {p.size() >= 2 && ends_with_slash(p) ? p.substr(0, p.size() - 1) : p, true};
        }
        if (ends_with_slash(p)) {
            set_message(picker, params.kind == kind_t::SAVE_FILE ? "Type a name for the file."
                                                                 : "Choose a file in this folder.");
        } else {
            set_path(picker, p + "/");
        }
        return {};
    }
    switch (params.kind) {
        case kind_t::OPEN_FILE:
            if (!picker_fs::exists(p)) {
                set_message(picker, "No such file.");
            } else if (file_picker_takes(params.filter, p)) {
                return {p, true};
            } else {
                set_message(picker, base::message("Choose a file ending in %.", file_picker_extensions(params.filter)));
            }
            return {};
        case kind_t::CHOOSE_FOLDER:
            set_message(picker, picker_fs::exists(p) ? "That is a file, not a folder." : "No such folder.");
            return {};
        case kind_t::SAVE_FILE: {
            const std::string_view folder = file_picker_folder(p);
            if (!folder.empty() && !picker_fs::is_folder(folder)) {
                set_message(picker, "No such folder.");
                return {};
            }
            std::string n = p;
            if (!params.filter.extensions.empty() && !file_picker_takes(params.filter, p))
                n = base::message("%.%", p, params.filter.extensions[0]);
            if (!picker_fs::exists(n) || n == picker.confirmed_path) return {n, true};
            picker.confirmed_path = n;
            set_message(picker, base::message("% exists. % again to replace it.", file_name_of(n), params.ok_label));
            return {};
        }
    }
    return {};
}

}  // namespace vuzar
