#include "panes/shell/looks.h"

#include <span>

#include "app/colors.h"
#include "app/queries.h"
#include "app/sources.h"
#include "base/message.h"
#include "vuzar/input/input.h"
#include "vuzar/text/font.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/buttons.h"
#include "vuzar/widgets/labels.h"
#include "vuzar/widgets/pictures.h"
#include "vuzar/widgets/right_click.h"
#include "vuzar/widgets/tooltips.h"
#include "zevod/session.h"

namespace vornel {

link_look_t tab_link_look(const query_session_t& s) {
    const vuzar::theme_colors_t& t = vuzar::frame_colors();
    const vornel_colors_t& a = vornel_colors();
    if (!s.connect_after_server.empty())
        if (const connection_session_t* waited = find_connection(s.connect_after_server))
            return {t.accent_warm, base::message("Connecting to %…", waited->name)};
    std::string name = tab_link_name(s);
    using zevod::transaction_state_t;
    switch (s.link) {
        case tab_link_t::LOST:
            if (s.transaction != transaction_state_t::NONE)
                return {t.danger,
                        base::message("Lost a connection to %, and %. The transaction open in % is still "
                                      "there: Commit or Roll back it, then Reconnect",
                                      name, lost_session_text(s),
                                      s.transaction_database.empty() ? std::string("the tab's other connection")
                                                                     : s.transaction_database)};
            if (s.transaction_lost != tab_transaction_end_t::NONE || s.session_state || s.other_sessions_state)
                return {t.danger, base::message("Lost the connection to %, and %: Reconnect to go on in a new session",
                                                name, lost_session_text(s))};
            return {t.danger, base::message("Lost the connection to %", name)};
        case tab_link_t::CONNECTING:
            return {t.accent_warm, base::message("Connecting to %…", name)};
        case tab_link_t::CLOSED:
            return {t.text_hint, "Not connected"};
        case tab_link_t::OPEN:
            break;
    }
    std::string held;
    if (s.session_state) held = base::message("\nThe session holds %.", zevod::session_state_text(s.session_state));
    if (s.other_sessions_state)
        held += base::message("\nThe tab's other sessions hold %.", zevod::session_state_text(s.other_sessions_state));
    if (s.transaction == transaction_state_t::FAILED)
        return {t.danger, base::message("The transaction on % failed: only a rollback ends it", name) + held};
    const connection_session_t* link = find_connection(s.link_connection_id);
    if ((s.transaction == transaction_state_t::NONE || session_in_xa_branch(s)) && link && !s.xa_prepared.empty()) {
        const zevod::engine_info_t& e = zevod::ENGINES[link->engine];
        bool one = s.xa_prepared.size() == 1;
        return {a.transaction,
                base::message("% % prepared on %: the server keeps % locks until %",
                              one ? e.prepared_noun : e.prepared_noun_plural, readable_xids(s.xa_prepared), name,
                              one ? "its" : "their", e.prepared_end_words) +
                    held};
    }
    if (s.transaction == transaction_state_t::OPEN)
        return {a.transaction, base::message("Transaction open on %", name) + held};
    return {a.ok, base::message("Connected to %", name) + held};
}

std::vector<std::string_view> connection_menu_rows(const query_session_t& s) {
    using zevod::transaction_state_t;
    static constexpr std::string_view ENDS[] = {"query.commit", "query.rollback", "-", "query.disconnect"};
    static constexpr std::string_view FAILED[] = {"query.rollback", "-", "query.disconnect"};
    auto list = [](std::span<const std::string_view> rows) {
        return std::vector<std::string_view>(rows.begin(), rows.end());
    };
    if (!s.connect_after_server.empty()) return {};
    switch (s.link) {
        case tab_link_t::CLOSED:
            return {"query.connect"};
        case tab_link_t::LOST:
            if (s.transaction == transaction_state_t::FAILED) return {"query.rollback"};
            if (s.transaction == transaction_state_t::OPEN) return {"query.commit", "query.rollback"};
            return {"query.reconnect"};
        case tab_link_t::OPEN:
            if (s.transaction == transaction_state_t::FAILED) return list(FAILED);
            if (s.transaction == transaction_state_t::OPEN || !s.xa_prepared.empty()) return list(ENDS);
            return {"query.disconnect"};
        case tab_link_t::CONNECTING:
            if (!s.xa_prepared.empty()) return list(ENDS);
            return {};
    }
    return {};
}

//============================================================================================
// The connection dot
//============================================================================================

vuzar::id_t p_connection_dot_box_id(vuzar::id_t id) {
    // Part 9 of the button's id: a number no part of a button uses.
    return vuzar::p_part_id(id, 9);
}

void connection_dot(vuzar::ui_t& ui, vuzar::id_t id, vuzar::color_t color, std::string_view tooltip,
                    std::string_view name) {
    vuzar::box_decl_t fitted;
    fitted.align_y = vuzar::boxel_align_t::CENTRE;
    vuzar::box_begin(ui, p_connection_dot_box_id(id), fitted);
    vuzar::box_decl_t press;
    press.padding = {4, 4, 4, 4};
    press.align_x = vuzar::boxel_align_t::CENTRE;
    press.align_y = vuzar::boxel_align_t::CENTRE;
    vuzar::control_t control = vuzar::button_control(false);
    control.script_name = std::string(name);
    vuzar::widget_begin(ui, vuzar::BUTTON_KIND, id, vuzar::box_layout(press), {}, control);
    vuzar::status_dot(ui, vuzar::p_part_id(id, 2), color, 7);
    vuzar::boxel_box_end(ui.layout);
    vuzar::box_end(ui);
    vuzar::tooltip(ui, id, tooltip, 320);
}

bool connection_dot_clicked(vuzar::ui_t& ui, vuzar::id_t dot, vuzar::id_t menu) {
    if (!vuzar::p_clicked(ui.input, dot)) return false;
    vuzar::right_click_menu_open(ui, menu, dot);
    return true;
}

//============================================================================================
// Labels
//============================================================================================

styled_text_t connection_label(std::string_view name, std::string_view database) {
    const vornel_colors_t& a = vornel_colors();
    styled_text_t out;
    out.text = std::string(name);
    vuzar::text_run_t run;
    run.count = static_cast<int64_t>(name.size());
    run.style.color = a.connection_name;
    out.runs.push_back(run);
    if (database.empty()) return out;
    constexpr std::string_view DOT = " · ";
    run.start = static_cast<int64_t>(out.text.size());
    run.count = static_cast<int64_t>(DOT.size());
    run.style = {};
    run.style.tone = vuzar::text_tone_t::HINT;
    out.runs.push_back(run);
    out.text += DOT;
    run.start = static_cast<int64_t>(out.text.size());
    run.count = static_cast<int64_t>(database.size());
    run.style = {};
    run.style.color = a.database_name;
    out.runs.push_back(run);
    out.text += database;
    return out;
}

void header_text(vuzar::ui_t& ui, vuzar::id_t id, std::string_view text, vuzar::font_t* font,
                 const vuzar::text_style_t& style, vuzar::text_runs_t runs, std::string_view script_name) {
    vuzar::text_decl_t t = vuzar::one_line_text(font != nullptr ? font : vuzar::font_ui(false));
    t.height = vuzar::boxel_fit();
    t.script_name = script_name;
    t.style = style;
    t.runs = runs;
    vuzar::text_build(ui, id, text, t);
}

void shrinking_header_text(vuzar::ui_t& ui, vuzar::id_t id, std::string_view text, vuzar::font_t* font,
                           const vuzar::text_style_t& style, float min_width, vuzar::text_runs_t runs,
                           const vuzar::text_options_t& options) {
    vuzar::font_t* shown = font != nullptr ? font : vuzar::font_ui(false);
    vuzar::text_decl_t t;
    t.font = shown;
    t.options = options;
    t.options.wrap = vuzar::text_wrap_t::NONE;
    t.style = style;
    t.runs = runs;
    t.fit = vuzar::text_fit_t::SHORTEN;
    t.width = vuzar::boxel_grow(min_width * vuzar::ui_scale());
    t.height = vuzar::boxel_fixed(shown->line_height);
    vuzar::text_build(ui, id, text, t);
}

}  // namespace vornel
