// The crash report, the About box and the notice box; see app_dialogs.h.
#include "vuzar/app/app_dialogs.h"

#include <string>

#include "base/message.h"
#include "vuzar/app/app_log.h"
#include "vuzar/images/image.h"
#include "vuzar/text/font.h"
#include "vuzar/theme/theme.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/dialogs.h"
#include "vuzar/widgets/labels.h"
#include "vuzar/widgets/pictures.h"
#include "vuzar/widgets/plain_dialogs.h"

namespace vuzar {

namespace {

// The dialogs' records and the notice box's state; UI thread only.
struct app_dialogs_state_t {
    dialog_t crash;
    dialog_t about;
    dialog_t notice;
    std::string notice_text;   // paragraphs joined by a blank line
    std::string answer_label;  // empty: "OK" alone
};

app_dialogs_state_t& state() {
    static app_dialogs_state_t s;
    return s;
}

dialog_options_t options_of(float width, std::string_view name) {
    dialog_options_t o;
    o.width = width;
    o.closable = true;
    o.escape_closes = true;
    o.divider = true;
    o.name = name;
    return o;
}

// Whether the shown text already holds the notice as one of its paragraphs.
bool notice_shown(std::string_view shown, std::string_view text) {
    if (shown == text) return true;
    const std::string before = std::string(text) + "\n\n";
    const std::string after = "\n\n" + std::string(text);
    if (shown.starts_with(before) || shown.ends_with(after)) return true;
    return shown.find(after + "\n\n") != std::string_view::npos;
}

float scale() {
    return platform_window().scale * ui_zoom();
}

void build_about(ui_t& ui) {
    app_dialogs_state_t& s = state();
    const app_info_t& info = app_log_info();
    const id_t id = p_app_about_id();
    dialog_begun_t begun = dialog_begin(ui, id, s.about, base::message("About %", info.name), options_of(420, "about"));
    if (!begun.open) return;
    dialog_body_begin(ui, 12, 20);

    box_decl_t column;
    column.direction = boxel_direction_t::TOP_TO_BOTTOM;
    column.width = boxel_grow();
    column.gap = 8;
    column.align_x = boxel_align_t::CENTRE;
    column.align_y = boxel_align_t::CENTRE;
    box_begin(ui, p_part_id(id, 30), column);

    box_decl_t plate;
    plate.direction = boxel_direction_t::TOP_TO_BOTTOM;
    if (info.icon_on_plate) plate.padding = {12, 12, 12, 12};
    box_begin(ui, p_part_id(id, 31), plate);
    if (info.icon_on_plate) {
        const float r = 16 * scale();
        set_look(ui, look_of(frame_colors().text, {}, {r, r, r, r}));
    }
    image(ui, p_part_id(id, 32), image_get(info.icon_path), 112, 112, image_fit_t::CONTAIN);
    box_end(ui);

    text_decl_t line;
    line.fit = text_fit_t::LAYOUT;
    line.options.wrap = text_wrap_t::ANYWHERE;
    line.options.align = text_align_t::CENTRE;
    line.width = boxel_grow();
    line.flags = label_flags::CENTRE;
    text_decl_t name_line = line;
    name_line.style.font_style = FONT_SEMIBOLD;
    name_line.script_name = "about/name";
    label(ui, p_part_id(id, 33), base::message("% %", info.name, info.version), name_line);

    font_resolve_ramp();
    text_decl_t build_line = line;
    build_line.font = font_small(false);
    build_line.style.tone = text_tone_t::DIM;
    build_line.script_name = "about/build";
    label(ui, p_part_id(id, 34), base::message("Build %", info.build), build_line);

    text_decl_t credit = line;
    credit.font = font_small(false);
    credit.style.tone = text_tone_t::HINT;
    credit.options.wrap = text_wrap_t::WORDS;
    credit.script_name = "about/credit";
    label(ui, p_part_id(id, 35), "Portions of this software are copyright \xC2\xA9 The FreeType Project", credit);
    credit.script_name = "about/credit2";
    label(ui, p_part_id(id, 36), "(https://freetype.org). All rights reserved.", credit);

    box_end(ui);
    dialog_body_end(ui);
    dialog_end(ui);
}

}  // namespace

id_t p_app_crash_id() {
    return p_id("app/crash");
}
id_t p_app_about_id() {
    return p_id("app/about");
}
id_t p_app_notice_id() {
    return p_id("app/notice");
}

std::string p_crash_report_detail(std::string_view log_path, std::string_view note) {
    size_t slash = log_path.find_last_of('/');
    std::string_view folder = slash == std::string_view::npos ? std::string_view() : log_path.substr(0, slash + 1);
    std::string_view file = slash == std::string_view::npos ? log_path : log_path.substr(slash + 1);
    return base::message("%1\n%2%3%4", folder, file, note.empty() ? "" : "\n", note);
}

void app_crash_report_open(ui_t& ui) {
    if (app_crash_log_path().empty()) return;
    message_box_open(ui, p_app_crash_id(), state().crash);
}

void app_about_open(ui_t& ui) {
    dialog_open(ui, p_app_about_id(), state().about, 0);
}

void app_notice(ui_t& ui, std::string_view text, std::string_view label) {
    if (text.empty()) return;
    app_dialogs_state_t& s = state();
    const bool open = p_dialog_open(ui, p_app_notice_id());
    if (open && notice_shown(s.notice_text, text)) return;
    app_log("Notice: %", text);
    s.notice_text = open ? base::message("%1%2%3", s.notice_text, "\n\n", text) : std::string(text);
    if (!open || !label.empty()) s.answer_label = std::string(label);
    if (!open) message_box_open(ui, p_app_notice_id(), s.notice);
}

message_box_answer_t p_app_notice_answer(const ui_t& ui) {
    if (p_dialog_open(ui, p_app_notice_id())) return message_box_answer_t::NONE;
    return p_message_box_answer(ui, p_app_notice_id());
}

std::string_view p_app_notice_text() {
    return state().notice_text;
}

void app_dialogs_update(ui_t& ui) {
    if (p_message_box_answer(ui, p_app_crash_id()) == message_box_answer_t::ACCEPT) {
        app_log_copy(ui, app_crash_log_path());
    }
    const id_t about = p_app_about_id();
    reports_view_t reports = p_reports(ui.input);
    for (int64_t i = reports.count; i-- > 0;) {
        const report_t& r = reports.data[i];
        if (r.id == about && r.code == report_code::CLOSED) {
            plain_dialog_close(ui, about);
            break;
        }
    }
    if (p_app_notice_answer(ui) != message_box_answer_t::NONE) {
        state().notice_text.clear();
        state().answer_label.clear();
    }
}

void app_dialogs(ui_t& ui) {
    app_dialogs_state_t& s = state();
    const app_info_t& info = app_log_info();
    if (p_dialog_open(ui, p_app_crash_id())) {
        message_box_options_t o;
        std::string message =
            base::message("% crashed the last time you ran it. Please send the log to %.", info.name, info.maker);
        std::string detail = p_crash_report_detail(app_crash_log_path(), info.log_note);
        o.message = message;
        o.detail = detail;
        o.accept = "Copy log";
        o.cancel = "Close";
        message_box(ui, p_app_crash_id(), s.crash, base::message("% crashed", info.name), o, options_of(560, "crash"));
    }
    build_about(ui);
    if (p_dialog_open(ui, p_app_notice_id())) {
        message_box_options_t o;
        o.message = s.notice_text;
        if (!s.answer_label.empty()) {
            o.accept = s.answer_label;
            o.cancel = "Cancel";
        }
        message_box(ui, p_app_notice_id(), s.notice, info.name, o, options_of(420, "notice"));
    }
}

}  // namespace vuzar
