// Looks many panes share: what a tab's connection dot says (a colour and a sentence), the
// commands of a tab's connection menu, the clickable connection dot itself, a connection's
// styled label, and the one-line header labels.
// UI thread only; the builders inside a build.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "vuzar/boxel/ids.h"
#include "vuzar/text/text_run.h"
#include "vuzar/text/text_types.h"
#include "vuzar/theme/color.h"

namespace vuzar {
struct ui_t;
struct font_t;
}  // namespace vuzar

namespace vornel {

struct query_session_t;

struct link_look_t {
    vuzar::color_t color;
    std::string text;
};

// The first rule that applies: waiting for its connection, lost, connecting, closed, then an open
// link's failed transaction, prepared ids, open transaction, or plain connected.
link_look_t tab_link_look(const query_session_t& session);

// The command names of the tab's connection menu ("-" a divider), by the session's link,
// transaction and prepared ids.
std::vector<std::string_view> connection_menu_rows(const query_session_t& session);

// ---- The connection dot ---------------------------------------------------------------------

// A small clickable status dot: a fitted box under an id derived from `id`, holding a button
// under `id` itself (script name `name`) with a 7-unit dot in `color`, and `tooltip` on the button.
// The button keeps the caller's id, so its click is read by that id.
void connection_dot(vuzar::ui_t& ui, vuzar::id_t id, vuzar::color_t color, std::string_view tooltip,
                    std::string_view name);
// The id of the box around a connection dot.
vuzar::id_t p_connection_dot_box_id(vuzar::id_t id);
// When the dot was clicked this frame: opens the right-click menu `menu` under the dot, true.
bool connection_dot_clicked(vuzar::ui_t& ui, vuzar::id_t dot, vuzar::id_t menu);

// ---- Labels ---------------------------------------------------------------------------------

// A connection's name in the app colour connection_name; with a database, " · " in the hint
// tone and the database in database_name.
struct styled_text_t {
    std::string text;
    std::vector<vuzar::text_run_t> runs;
};
styled_text_t connection_label(std::string_view name, std::string_view database);

// A one-line label as wide as its text; the UI font when `font` is null. A script name lets UI
// scripts read it.
void header_text(vuzar::ui_t& ui, vuzar::id_t id, std::string_view text, vuzar::font_t* font,
                 const vuzar::text_style_t& style, vuzar::text_runs_t runs = {}, std::string_view script_name = {});
// A one-line label taking the row's free width, at least min_width units (times scale and zoom),
// one line of its font high; a text that does not fit is shortened and kept whole for its tooltip.
void shrinking_header_text(vuzar::ui_t& ui, vuzar::id_t id, std::string_view text, vuzar::font_t* font,
                           const vuzar::text_style_t& style, float min_width, vuzar::text_runs_t runs = {},
                           const vuzar::text_options_t& options = {});

}  // namespace vornel
