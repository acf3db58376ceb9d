// The application's own dialogs: the crash report a start offers when the last run crashed, the
// About box, and the notice box through which any part of the application says something that
// needs no decision. The application opens them (app_crash_report_open at start-up,
// app_about_open from its command, app_notice from anywhere on the UI thread), calls
// app_dialogs_update once per frame in its update and app_dialogs once per frame in its build.
// Their texts come from the app_info_t that app_log_start keeps. UI thread only.
#pragma once

#include <string_view>

#include "vuzar/boxel/ids.h"
#include "vuzar/widgets/message_boxes.h"

namespace vuzar {

struct ui_t;

// The dialogs' fixed ids: p_id("app/crash"), p_id("app/about"), p_id("app/notice").
id_t p_app_crash_id();
id_t p_app_about_id();
id_t p_app_notice_id();

// Opens the crash report when the last run's log shows a crash; nothing otherwise.
void app_crash_report_open(ui_t& ui);
// Opens the About box.
void app_about_open(ui_t& ui);
// Logs and shows a notice, or adds it as a new paragraph to the open notice box unless that box
// already shows it. An empty label gives the single button "OK"; otherwise the label and
// "Cancel". An empty text does nothing.
void app_notice(ui_t& ui, std::string_view text, std::string_view label = {});
// NONE while the notice box is open; in the frame it closes, its answer.
message_box_answer_t p_app_notice_answer(const ui_t& ui);
// The notice box's text now (paragraphs joined by a blank line); empty when none is kept.
std::string_view p_app_notice_text();

// Acts on the dialogs' answers (the update of a frame).
void app_dialogs_update(ui_t& ui);
// Builds whichever of the three is open (the build of a frame).
void app_dialogs(ui_t& ui);

// The crash report's detail: the log's folder with its slash, a line feed, the log's file name,
// and the note on a third line when there is one.
std::string p_crash_report_detail(std::string_view log_path, std::string_view note);

}  // namespace vuzar
