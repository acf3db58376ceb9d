// The schema tab on screen, once a frame for the active tab:
//
// header.cpp: the header row (the database and its connection, or the new database's name and
//   server; the view bar; the status that opens the problems list; Discard, Apply, Cancel) and
//   the status text in its three forms.
// tools.cpp: the Diagram view: the canvas with its floating cards (tools, zoom, the SQL-edited
//   card) and the empty-model hint.
// lock.cpp: the line that says the typed SQL holds the diagram, with "Undo my SQL edits".
// frame.cpp: the tab's update (input and derived state in a fixed order) and build, and the
//   window seams they fill.
//
// The controls only report; the next frame's update answers them. UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/schema_tab.h"
#include "app/tabs.h"
#include "vuzar/boxel/ids.h"
#include "vuzar/edit/edit.h"
#include "vuzar/text/text_types.h"

namespace vuzar {
struct ui_t;
struct font_t;
}  // namespace vuzar

namespace vornel {

struct connection_session_t;

// ---- Header and status (header.cpp) ------------------------------------------------------------

// The new-database name field, one for every new-database tab, and the id of the tab it shows.
extern vuzar::edit_t database_name_edit;
extern std::string database_name_tab;

struct schema_status_t {
    std::string text;
    vuzar::text_style_t style;
    std::vector<vuzar::text_run_t> runs;
};

// The status line: applying, the unread reason, the counts of changes and problems (the longest
// form that fits `limit` pixels in `font`; TEXT_NO_LIMIT takes the first and needs no font), or
// the idle sentence.
schema_status_t schema_status(const tab_t& tab, const schema_tab_t& state, float limit, vuzar::font_t* font);
// The counts' form: 0 "3 pending changes · …", 1 "3 changes · …", 2 only the problems (allowed
// only with problems; with none it stays 1).
schema_status_t p_schema_counts_status(int64_t changes, int64_t errors, int64_t warnings, int64_t form);

void build_schema_header(vuzar::ui_t& ui, tab_t& tab, const connection_session_t* connection, schema_tab_t& state);

// ---- The Diagram view (tools.cpp) ----------------------------------------------------------------

// A floating card (panel fill, border, 10-unit corners) that takes the presses on it; with wrap
// its children wrap onto further lines.
void schema_card_begin(vuzar::ui_t& ui, std::string_view id, bool wrap);
void schema_card_end(vuzar::ui_t& ui, bool wrap);
// A 30-unit button of a card in the header font; its script name is the id after its last "/".
void schema_button(vuzar::ui_t& ui, std::string_view id, std::string_view text, std::string_view tooltip,
                   std::string_view icon, bool enabled);
// "100%": the whole part of zoom × 100 + 0.5.
std::string zoom_label(float zoom);
void build_schema_diagram(vuzar::ui_t& ui, tab_t& tab, schema_tab_t& state);

// ---- The SQL-edited lock (lock.cpp) ----------------------------------------------------------------

inline constexpr std::string_view SQL_EDITED_ID = "schematab/edited";
// The parts' child numbers under their parent id.
inline constexpr int64_t SQL_EDITED_ICON = 1;
inline constexpr int64_t SQL_EDITED_TEXT = 2;
inline constexpr int64_t SQL_EDITED_UNDO = 3;
// The id of one part of the line built under parent; the undo button's is read for its press.
vuzar::id_t sql_edited_part_id(vuzar::id_t parent, int64_t part);
// The undo button's tooltip: what it puts back, or why it cannot now.
std::string sql_edited_undo_tip(const tab_t& tab, bool editable);
// The lock icon, the message and "Undo my SQL edits", into the box the caller opened.
void build_sql_edited_parts(vuzar::ui_t& ui, const tab_t& tab, const schema_tab_t& state, vuzar::id_t parent,
                            std::string_view text_name, std::string_view button_name);
// A card in the Diagram view, a band under the editor elsewhere.
void build_sql_edited_line(vuzar::ui_t& ui, const tab_t& tab, const schema_tab_t& state);

// ---- The frame (frame.cpp) ----------------------------------------------------------------------

// The table dialog's seams: opening it (a table by name, or a new one, placed at a diagram point
// or not), its input and its build. Empty members do nothing.
struct schema_table_dialog_hooks_t {
    std::function<void(vuzar::ui_t& ui, tab_t& tab, const zevod::schema_t& schema, std::string_view table_name,
                       bool placed, float x, float y)>
        open;
    std::function<void(vuzar::ui_t& ui, tab_t& tab)> update;
    std::function<void(vuzar::ui_t& ui, tab_t& tab, const zevod::schema_t& schema)> build;
};
extern schema_table_dialog_hooks_t schema_table_dialog_hooks;

// Zoom factors of the zoom card's buttons.
inline constexpr float ZOOM_OUT_FACTOR = 0.8333333f;
inline constexpr float ZOOM_IN_FACTOR = 1.2f;

void update_schema_tab(vuzar::ui_t& ui, tab_t& tab);
void build_schema_tab(vuzar::ui_t& ui, tab_t& tab);
// Fills the window's schema tab seams (start-up calls it).
void use_schema_tab_screen();

}  // namespace vornel
