// The status bar: which record it reports, what it says, and the band itself. See activity.h.
// Its clicks are read by update_activity under the ids shared below.
#include <string>

#include "app/activity.h"
#include "app/colors.h"
#include "app/settings.h"
#include "app/sources.h"
#include "app/tabs.h"
#include "base/message.h"
#include "editor/module.h"
#include "panes/activity/activity.h"
#include "vuzar/input/input.h"
#include "vuzar/text/font.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/bands.h"
#include "vuzar/widgets/buttons.h"
#include "vuzar/widgets/labels.h"
#include "vuzar/widgets/pictures.h"
#include "vuzar/widgets/tooltips.h"
#include "zevod/schema_rehearsal.h"

namespace vornel {

namespace activity_ids {
vuzar::id_t status_box();
vuzar::id_t dismiss();
}  // namespace activity_ids

namespace {

// "Definition loaded" shows this long after the read completed.
constexpr double LOADED_NOTICE_SECONDS = 2.6;

const std::string& tab_connection_id(const tab_t& tab) {
    return tab.document.kind == tab_kind_t::DEFINITION ? tab.document.origin_source : tab.source;
}

const activity_record_t* find_record(int64_t id) {
    for (const std::unique_ptr<activity_record_t>& record : activity_records)
        if (record->id == id) return record.get();
    return nullptr;
}

// The status text when there is nothing to report.
constexpr std::string_view IDLE_TEXT = "Activity";

std::string_view state_word(connection_state_t state) {
    switch (state) {
        case connection_state_t::CONNECTING:
            return "Connecting to";
        case connection_state_t::CONNECTED:
            return "Connected";
        default:
            return "Not connected";
    }
}

vuzar::color_t tone_color(status_tone_t tone) {
    switch (tone) {
        case status_tone_t::OK:
            return vornel_colors().ok;
        case status_tone_t::DANGER:
            return vuzar::frame_colors().danger;
        default:
            return vuzar::frame_colors().text_dim;
    }
}

}  // namespace

const activity_record_t* activity_status_record(const tab_t* tab, double now) {
    const bool own_definition = activity_pane.scope == activity_scope_t::THIS_TAB && tab != nullptr &&
                                tab->document.kind == tab_kind_t::DEFINITION;
    const activity_record_t* finished = nullptr;
    for (auto it = activity_records.rbegin(); it != activity_records.rend(); ++it) {
        const activity_record_t& record = **it;
        if (!p_activity_listed(record, tab)) continue;
        if (own_definition) {
            if (record.id != tab->activity_id || record.id == tab->seen_activity_id) continue;
            if (record.status == activity_status_t::COMPLETED && now >= record.finished_at + LOADED_NOTICE_SECONDS)
                continue;
        } else if (record.loaded) {
            continue;
        }
        if (!p_activity_finished(record.status)) return &record;
        if (finished == nullptr) finished = &record;
    }
    return finished;
}

activity_status_look_t activity_status_look(const tab_t* tab, double now) {
    const activity_scope_t scope = activity_pane.scope;
    const connection_session_t* connection = nullptr;
    if (scope == activity_scope_t::THIS_TAB && tab != nullptr)
        connection = find_connection(tab_connection_id(*tab));
    else if (scope == activity_scope_t::THIS_CONNECTION)
        connection = find_connection(activity_pane.scope_connection);

    activity_status_look_t look;
    look.text = std::string(IDLE_TEXT);
    if (const activity_record_t* record = activity_status_record(tab, now)) {
        look.text = base::message("% · % · %", record->action,
                                  record->outcome.empty() ? activity_state_label(*record) : record->outcome,
                                  record->connection_name);
        // A schema apply's scratch database means nothing to the user.
        if (!record->database.empty() && !zevod::p_rehearsal_database(record->database))
            look.text = base::message("% · %", look.text, record->database);
        if (record->status == activity_status_t::COMPLETED)
            look.tone = status_tone_t::OK;
        else if (record->status == activity_status_t::FAILED || record->status == activity_status_t::INTERRUPTED)
            look.tone = status_tone_t::DANGER;
    } else if (connection != nullptr) {
        look.text = base::message("% · %", state_word(connection->state), connection->name);
        if (scope == activity_scope_t::THIS_TAB && tab != nullptr && !tab_database_name(*tab).empty())
            look.text = base::message("% · %", look.text, tab_database_name(*tab));
    } else if (scope == activity_scope_t::THIS_TAB && tab != nullptr) {
        look.text = "No connection";
    }

    if (tab == nullptr || tab->document.kind != tab_kind_t::DEFINITION) return look;
    const activity_record_t* own = find_record(tab->activity_id);
    if (own == nullptr || !p_activity_listed(*own, tab)) return look;
    const bool unseen = own->id != tab->seen_activity_id;
    if (unseen && p_activity_finished(own->status)) {
        bool replaced = false;
        if (own->status == activity_status_t::COMPLETED && now < own->finished_at + LOADED_NOTICE_SECONDS) {
            look.text = "Definition loaded";
            look.tone = status_tone_t::OK;
            look.frame_at = own->finished_at + LOADED_NOTICE_SECONDS;
            replaced = true;
        } else if (!own->error.empty()) {
            look.text = own->error;
            look.tone = status_tone_t::DANGER;
            replaced = true;
        }
        if (replaced && scope != activity_scope_t::THIS_TAB)
            look.text = base::message("% · % · %", look.text, own->connection_name, own->database);
    }
    look.dismiss = !own->error.empty() && unseen;
    return look;
}

std::string caret_position_text(int64_t line, int64_t column, bool exact) {
    return exact ? base::message("Ln %, Col %", line, column) : base::message("Ln %, Col ~%", line, column);
}

void build_activity_status(vuzar::ui_t& ui) {
    const tab_t* tab = active_tab >= 0 && active_tab < static_cast<int64_t>(open_tabs.size())
                           ? &open_tabs[static_cast<size_t>(active_tab)]
                           : nullptr;
    const double now = vuzar::time_now();
    const activity_status_look_t look = activity_status_look(tab, now);
    if (look.frame_at > 0) vuzar::request_frame_at(look.frame_at);
    const vuzar::color_t color = tone_color(look.tone);

    vuzar::band_decl_t band;
    band.height = 28;
    band.gap = 12;
    band.padding = {12, 12, 0, 0};
    band.align_y = vuzar::boxel_align_t::CENTRE;
    band.fill = vuzar::frame_colors().panel_bg;
    band.top_line = true;
    vuzar::band_begin(ui, vuzar::p_id("status/band"), band);

    // The activity box: one click target over the dot, the text and the arrow.
    const vuzar::id_t box = activity_ids::status_box();
    vuzar::box_decl_t decl;
    decl.width = vuzar::boxel_grow();
    decl.height = vuzar::boxel_grow();
    decl.gap = 8;
    decl.align_y = vuzar::boxel_align_t::CENTRE;
    vuzar::box_begin(ui, box, decl);
    vuzar::build_control(ui,
                         vuzar::click_box_control(box, ui.layer, &vuzar::BUTTON_KIND, true, false, "activity_status"));
    vuzar::status_dot(ui, vuzar::p_id("status/dot"), color, 7);
    vuzar::text_decl_t text;
    text.font = vuzar::font_small(false);
    text.options.wrap = vuzar::text_wrap_t::NONE;
    text.style.color = color;
    text.fit = vuzar::text_fit_t::SHORTEN;
    text.width = vuzar::boxel_grow();
    text.height = vuzar::boxel_fixed(text.font->line_height);
    text.script_name = "activity_status_text";
    // With nothing to report the text would repeat the arrow's "Activity" beside it: the dot
    // stands alone (the tooltip still names it).
    vuzar::label(ui, vuzar::p_id("status/text"), look.text == IDLE_TEXT ? std::string_view() : look.text, text);
    vuzar::text_decl_t arrow = vuzar::one_line_text(vuzar::font_small(false));
    arrow.height = vuzar::boxel_fit();
    arrow.style.tone = vuzar::text_tone_t::DIM;
    vuzar::label(ui, vuzar::p_id("status/arrow"), settings.activity ? "▾ Activity" : "▴ Activity", arrow);
    vuzar::box_end(ui);
    vuzar::tooltip(ui, box, base::message("%\nClick to % Activity", look.text, settings.activity ? "hide" : "show"),
                   320);

    if (look.dismiss) {
        vuzar::icon_button(ui, activity_ids::dismiss(), "close", "×", true, false, 20, nullptr, false,
                           "definition_dismiss");
        vuzar::tooltip(ui, activity_ids::dismiss(), "Dismiss error", 320);
    }

    if (tab != nullptr && tab->document.kind != tab_kind_t::SCHEMA) {
        const editor_position_t caret = editor_cursor_position(tab_editor_id(*tab));
        vuzar::text_decl_t place = vuzar::one_line_text(vuzar::font_mono_smallest(false));
        place.height = vuzar::boxel_fit();
        place.style.tone = vuzar::text_tone_t::DIM;
        place.script_name = "caret_position";
        vuzar::label(ui, vuzar::p_id("status/caret"), caret_position_text(caret.line, caret.column, caret.exact),
                     place);
    }
    vuzar::band_end(ui);
}

}  // namespace vornel
