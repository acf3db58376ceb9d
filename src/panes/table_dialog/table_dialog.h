// The table dialog's model: one global form (`table_form`) holding the table being edited, its
// column rows, its Combined rows (keys and indexes over several columns) and its foreign keys
// over several columns, and every operation the dialog's controls perform on it.
//
// form.cpp: the form, opening and closing the dialog, adding and freeing rows, folding one-column
//   Combined rows into column flags.
// combined.cpp: Combined rows: their texts, choices, the redundant-index note and their edits.
// types.cpp: the type pickers' choices, what a pick writes, the default and fitted types.
// foreign_keys.cpp: foreign keys over several columns: targets, pairs, fitted types, kind changes.
// references.cpp: a column's own reference and the reference picker's choices and picks.
//
// Rows refer to column rows by their serial `id`, never by position, so that moving or removing
// rows keeps every reference. Positions passed in by the dialog's input must be valid (a fatal
// bounds check); a pick index outside its list is ignored. Texts are stored as typed and trimmed
// of blanks by every reader.
//
// Called by the schema tab (opening from the New table tool), the diagram (double-click) and the
// dialog's own layout and input. UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/schema_tab.h"
#include "app/tabs.h"
#include "vuzar/boxel/ids.h"
#include "vuzar/edit/edit.h"
#include "vuzar/input/commands.h"
#include "vuzar/text/text_run.h"
#include "vuzar/widgets/dialogs.h"
#include "zevod/catalog.h"
#include "zevod/schema.h"

namespace vuzar {
struct ui_t;
struct font_t;
struct search_picker_item_t;
}  // namespace vuzar

namespace vornel {

// =============================================================================================
// The form
// =============================================================================================

enum class table_dialog_tab_t : uint8_t { COLUMNS = 0, COMBINED = 1 };
enum class combined_kind_t : uint8_t { PRIMARY = 0, UNIQUE = 1, INDEX = 2 };

// One column picked in a Combined row, or one target column of a foreign-key row.
struct picked_column_t {
    int64_t id = 0;       // a serial in a Combined row; 0 in a foreign key's target list
    int64_t column = -1;  // the id of a column row of the form, or -1
    std::string name;     // a column given by name: another table's, or one the form has no row for
};

struct column_form_t {
    int64_t id = 0;
    std::string name;
    std::string type;  // as written; empty: none written
    bool primary_key = false;
    bool nullable = false;
    bool unique = false;
    bool index = false;
    std::string referenced_table;   // empty for this very table or no reference
    std::string referenced_column;  // empty: the target's key
    bool references_self = false;
    zevod::reference_action_t on_delete = zevod::reference_action_t::NO_ACTION;
    zevod::reference_action_t on_update = zevod::reference_action_t::NO_ACTION;
    std::string original_name;  // the name in the model at opening; empty for an added column
    bool computed = false;      // the live column is computed by the server
    std::string implied_type;   // the model's resolved type, kept only when no type was written
    bool primary_key_shown = false;
    vuzar::edit_t name_edit;
};

struct combined_form_t {
    int64_t id = 0;
    combined_kind_t kind = combined_kind_t::PRIMARY;
    std::vector<picked_column_t> columns;
    int64_t line = 0;    // the key's line in the schema text; 0 for a row added in the dialog
    bool added = false;  // added in the dialog, not taken from the model
};

struct foreign_key_form_t {
    int64_t id = 0;
    std::string target_table;  // empty when the key points at this very table
    bool targets_self = false;
    std::vector<picked_column_t> target_columns;  // in pair order
    std::vector<int64_t> columns;                 // ids of this table's column rows (-1: none yet), in pair order
    zevod::reference_action_t on_delete = zevod::reference_action_t::NO_ACTION;
    zevod::reference_action_t on_update = zevod::reference_action_t::NO_ACTION;
};

struct table_form_t {
    std::string tab_id;
    std::string original_name;  // the table's name at opening; empty for a new table
    std::string name;
    std::vector<column_form_t> columns;
    std::vector<combined_form_t> combined;
    std::vector<foreign_key_form_t> foreign_keys;
    table_dialog_tab_t tab = table_dialog_tab_t::COLUMNS;
    int64_t next_id = 0;  // one serial for rows and picks; never reused while the dialog is open
    bool placed = false;
    float x = 0;
    float y = 0;
    std::string error;  // the last refused save
    bool confirm_delete = false;
    vuzar::edit_t name_edit;
};

extern table_form_t table_form;
extern vuzar::dialog_t table_dialog;

// The dialog's fixed id ("tabledialog"), and its table-name field's ("tabledialog/name").
vuzar::id_t table_dialog_id();
vuzar::id_t table_name_field_id();

// The widgets of a row (or of a pick) take their ids from its serial and a part, so that a widget
// keeps its identity and state when rows above it are removed.
namespace table_dialog_part {
inline constexpr int64_t TYPE = 1, REFERENCE = 2, BOX = 3, LINE = 4, KIND = 5, TAGS = 6, ADD = 7, REMOVE = 8,
                         NOTE_LINE = 9, NOTE_GAP = 10, NOTE = 11, TAG = 12, TARGET = 13, SPACER = 14, ARROW = 15,
                         PAIR = 16;  // a pair line's widgets: id_mix(table_dialog_row_id(serial, PAIR + j), 0..4)
// A column row's own controls. Only foreign-key rows have pair lines, so these never meet PAIR + j
// under one serial.
inline constexpr int64_t NAME = 1001, PK = 1002, NULLABLE = 1003, UNIQUE = 1004, INDEX = 1005, UP = 1006, DOWN = 1007;
}  // namespace table_dialog_part
// The child of a pair line that is its column picker.
inline constexpr int64_t FOREIGN_KEY_PAIR_PICKER = 1;
vuzar::id_t table_dialog_row_id(int64_t serial, int64_t part);

// ---- Opening and closing (form.cpp) -----------------------------------------------------------

// Fills the form from the named table of the schema (an unknown or empty name: a new table with
// the starter rows "Id" and a blank one) and opens the dialog. Refuses silently, leaving the form
// and any open dialog alone, while the tab is not seeded, its query runs, it waits for its
// tables, or (for a new table) its SQL holds the user's typing.
void open_table_dialog(vuzar::ui_t& ui, tab_t& tab, const zevod::schema_t& schema, std::string_view table_name,
                       bool placed, float x, float y);
// The part of opening that fills the form; the same refusals, answering whether it filled.
bool fill_table_form(tab_t& tab, const zevod::schema_t& schema, std::string_view table_name, bool placed, float x,
                     float y);
void close_table_dialog(vuzar::ui_t& ui);
void clear_table_form(table_form_t& form);

// ---- Rows --------------------------------------------------------------------------------------

// Appends a row named `name` (its field shows it); the reference is valid until the rows grow.
column_form_t& add_column_form(table_form_t& form, std::string_view name);
// A Combined row over the names looked up in the model table; names it lacks are held by name.
void add_combined_form(table_form_t& form, const zevod::schema_table_t& table, zevod::name_case_t name_case,
                       std::span<const std::string> names, combined_kind_t kind, int64_t line);
// An added Combined row without picks; its position.
int64_t add_combined_row(combined_kind_t kind);
// An empty foreign-key row; its position.
int64_t add_foreign_key();

// The shown name of a pick: its column row's trimmed name, or its own name; empty when the row is gone.
std::string_view combined_column_name(const picked_column_t& pick);
// The primary key is written: a flagged named column row, else a PRIMARY row with picks.
bool writes_key();
// The row is the implicit key by its trimmed name or by its original name.
bool keyed_by_name(const column_form_t& row, bool key_written);
void take_reference(column_form_t& row);
// The catalog column behind a model column of the tab, matched byte for byte by its server-side names.
const zevod::column_t* live_column(const tab_t& tab, const zevod::schema_table_t& table,
                                   const zevod::schema_column_t& column);
// One-pick Combined rows become column flags; models_only keeps added rows and rows of several picks.
void fold_single_rows(bool models_only);

// Lookups by id; null when no row has it.
column_form_t* find_column_form(int64_t id);
// Position of the column row with the id, or -1.
int64_t column_form_position(int64_t id);
std::string_view trimmed(std::string_view text);
// The edited model of the form's tab.
zevod::schema_t& form_schema();

// =============================================================================================
// Combined rows (combined.cpp)
// =============================================================================================

// The first PRIMARY row, or null.
combined_form_t* primary_row();
// "kind (a, b)" in lower case.
std::string combined_row_text(const combined_form_t& row);
// Positions of the named column rows not picked in the row yet.
std::vector<int64_t> combined_column_choices(const combined_form_t& row);
// Some pick of the PRIMARY row has the column id.
bool in_combined_key(int64_t column_id);
// Positions of the flagged (else implicit) key columns, leaving out the excepted id.
std::vector<int64_t> key_alone_columns(int64_t excepted_id);
// What already covers the index's columns ("the primary key", "unique (a, b)", "a unique
// column", "the index above"), or empty.
std::string index_already(const combined_form_t& row);
std::string combined_row_note(const combined_form_t& row);
// One run in the key colour of the hue from start to the end; none for the hue -1.
std::vector<vuzar::text_run_t> key_runs(std::string_view text, float hue, int64_t start);

void add_combined_columns(combined_form_t& row, std::span<const int64_t> positions);
void pick_combined_column(int64_t row_position, int64_t choice);
void take_combined_column(int64_t row_position, int64_t pick_position);
// 0..2 the kinds, 3 turns the row into an empty foreign key.
void pick_combined_kind(int64_t row_position, int64_t choice);

// The kind dropdown "PK", "UNIQUE", "INDEX", "FK"; "PK" is disabled while another row is PRIMARY.
std::vector<vuzar::menu_item_t> kind_list_items(bool primary_allowed);
void build_kind_list(vuzar::ui_t& ui, vuzar::id_t id, int64_t chosen, bool primary_allowed, vuzar::font_t* font,
                     bool enabled, std::string_view name);
// A row's vertical box and, inside it, its first line (both closed by the caller), and the
// row's remove button; shared by Combined and foreign-key rows.
void table_dialog_row_begin(vuzar::ui_t& ui, int64_t serial);
void table_dialog_remove_button(vuzar::ui_t& ui, int64_t serial, std::string_view name, vuzar::font_t* font,
                                bool editable);
// One Combined row: kind, the picked columns as tags in one field with the add dropdown, the
// remove button, and the redundant-index note under it.
void build_combined_row(vuzar::ui_t& ui, const combined_form_t& row, int64_t position, vuzar::font_t* font,
                        bool editable);

// =============================================================================================
// Column types (types.cpp)
// =============================================================================================

// A type the form offers: the schema-text word, how the engine writes it and its parameters
// (0 none, 1 a length, 2 a precision, 3 precision and scale, 4 a list of values).
struct form_type_choice_t {
    std::string name;
    std::string written;
    uint8_t kind = 0;
};

std::vector<form_type_choice_t> tab_column_type_choices(const tab_t& tab);
// The hint "(n)", "(p)", "(p,s)", "('a','b')" or none.
std::string_view type_kind_hint(uint8_t kind);
// What a pick of the kind writes after the name: "(32)", "", "(10,2)", "('a','b')".
std::string_view type_kind_parameters(uint8_t kind);
vuzar::search_picker_item_t type_picker_item(const form_type_choice_t& choice);
void build_type_picker(vuzar::ui_t& ui, const tab_t& tab, const column_form_t& row, int64_t position,
                       std::string_view shown_default, vuzar::font_t* font, bool enabled);
// Index >= 0: a listed choice (its parameters' defaults added); below 0: the typed text as it is.
void pick_column_type(column_form_t& row, std::span<const form_type_choice_t> choices, int64_t index,
                      std::string_view text);
void pick_column_type(column_form_t& row, const tab_t& tab, int64_t index, std::string_view text);

// References are followed at most this deep.
inline constexpr int64_t TYPE_DEPTH = 8;

std::string default_form_type(const column_form_t& row, std::span<const column_form_t> rows,
                              const zevod::schema_t& schema, int64_t depth);

struct reference_type_t {
    std::string type;
    std::string table_label;
    std::string column;
};
reference_type_t reference_type(const column_form_t& row, std::span<const column_form_t> rows,
                                const zevod::schema_t& schema, int64_t depth);
reference_type_t pair_type(const foreign_key_form_t& key, int64_t pair, const zevod::schema_t& schema, int64_t depth);
std::string own_key_column(std::span<const column_form_t> rows);
std::string fitted_type_note(const tab_t& tab, const column_form_t& row, const zevod::schema_t& schema);
// A new NOT NULL column of a table the database holds, on an engine that gives the rows there no
// value of its own: "Needs a default value, or the table must be empty"; else empty.
std::string required_column_note(const tab_t& tab, const column_form_t& row);
// What shows under a column row: the fitted type's note, else the required column's.
std::string column_row_note(const tab_t& tab, const column_form_t& row, const zevod::schema_t& schema);
std::string table_dialog_type_note(const tab_t& tab, int64_t position, const zevod::schema_t& schema);
std::string table_dialog_default_type(int64_t position, const zevod::schema_t& schema);

// =============================================================================================
// Foreign keys over several columns (foreign_keys.cpp)
// =============================================================================================

struct foreign_key_target_t {
    std::string table;  // empty for this table
    bool targets_self = false;
    std::vector<picked_column_t> columns;
    std::string label;
};

struct pair_choice_t {
    int64_t column_row = -1;  // position among the column rows
    std::string elsewhere;    // the label of another foreign key that pairs the column; empty: free
};

struct foreign_key_pair_t {
    bool targets_self = false;
    std::string target_table;
    std::string target_column;
    bool found = false;
};

std::vector<foreign_key_target_t> foreign_key_targets(const zevod::schema_t& schema);
std::vector<picked_column_t> named(const zevod::schema_table_t& table, std::span<const int64_t> columns);
std::string foreign_key_target_label(bool targets_self, std::string_view table,
                                     std::span<const picked_column_t> columns);
bool same_foreign_key_target(const foreign_key_form_t& key, const foreign_key_target_t& target);
void set_foreign_key_target(foreign_key_form_t& key, const foreign_key_target_t& target);
void fit_foreign_key_types(foreign_key_form_t& key);
std::vector<pair_choice_t> pair_column_choices(const foreign_key_form_t& key);
std::string pointing_elsewhere(const foreign_key_form_t& key, int64_t column_id);
void pick_pair(foreign_key_form_t& key, int64_t pair, int64_t column_row);
foreign_key_pair_t foreign_key_pair(int64_t column_id);
std::string foreign_key_pair_note(const tab_t& tab, int64_t row, int64_t pair, const zevod::schema_t& schema);
void pick_foreign_key_target(int64_t row, int64_t item);
void pick_foreign_key_column(int64_t row, int64_t pair, int64_t item);
void pick_foreign_key_kind(int64_t row, int64_t kind);
void remove_foreign_key(int64_t row);

// One foreign-key row: kind ("FK"), target dropdown and remove button, then one line per pair.
void build_foreign_key_form(vuzar::ui_t& ui, const tab_t& tab, const foreign_key_form_t& key, int64_t row,
                            std::span<const foreign_key_target_t> targets, const zevod::schema_t& schema,
                            vuzar::font_t* font, bool editable);
// A fixed 16 x 30 box holding "→" in the dim tone.
void build_arrow(vuzar::ui_t& ui, vuzar::id_t id, vuzar::font_t* font);

// =============================================================================================
// The dialog on screen (layout.cpp) and its input (input.cpp)
// =============================================================================================

// The id of one of the dialog's own controls: "tabledialog/" and the part ("footer", "tabs",
// "add_column", "add_combined", "edited", ...).
vuzar::id_t table_dialog_fixed_id(std::string_view part);
// Builds the dialog while it is open on this tab's form.
void build_table_dialog(vuzar::ui_t& ui, const tab_t& tab, const zevod::schema_t& schema);
// Column rows can be moved: a new table, an engine that reorders columns in place, or a table the
// server does not have yet (under its name before the recorded renames).
bool table_dialog_orders_columns(const tab_t& tab);
// The hints under the body: the PRIMARY row's columns, the other rows of Combined, and what points
// at the table while deleting is armed. Empty when there is nothing to say.
std::string table_dialog_key_hint();
std::string table_dialog_combined_hint();
std::string table_dialog_delete_note(const zevod::schema_t& schema);

// Answers last frame's reports of the dialog open on this tab's form: edits, then save, delete,
// cancel or close.
void update_table_dialog(vuzar::ui_t& ui, tab_t& tab);
// Columns folds one-column rows made on Combined into the columns' flags, every time it is chosen.
void switch_table_dialog_tab(table_dialog_tab_t tab);
// Fills the schema tab's table dialog seams: opening, input and build together.
void use_table_dialog();

// =============================================================================================
// Saving the form (save.cpp)
// =============================================================================================

// Checks the form in a fixed order and, when every check passes, writes the table into the tab's
// model as one history step (other tables' references and the rename list follow renames), places
// a new table on the diagram and closes the dialog. A refusal leaves the model alone and its
// message in `error`, or (a foreign-key pair without its own column) shows the Combined tab.
// Nothing at all while the tab's SQL holds the user's typing.
void save_table_form(vuzar::ui_t& ui, tab_t& tab);
// The table name to store for a typed (trimmed) name: schema and table as name texts where the
// engine has schemas or the text names none, else the whole text as one name.
std::string typed_table_name(bool schemas, std::string_view text);
// The current trimmed name of the column row that opened under this name, else the name itself.
std::string renamed_column(std::string_view name, zevod::name_case_t name_case);
// The column-row ids of the picks (-1 for a pick held by name).
std::vector<int64_t> key_columns(std::span<const picked_column_t> picks);
// The message refusing a save that would leave another table's foreign key without the key it
// points at in the edited table (at the index in the model before the save); empty when none.
std::string broken_foreign_key(const zevod::schema_t& schema, int64_t table_index);

// =============================================================================================
// Column key flags and removing columns (keys.cpp)
// =============================================================================================

// The primary-key toggle of a column row: out of the PRIMARY row when it is picked there, else
// its flag flipped; a PRIMARY row back at one column becomes that column's flag.
void toggle_column_key(int64_t position);
// Sets or clears the flag; a second key column (or any while a PRIMARY row exists) moves the
// whole key into the PRIMARY row, earlier key columns first.
void set_column_key(int64_t position, bool on);
// Removes a column row with what depends on it.
void remove_column_form(int64_t position);
// Takes a column id out of every Combined row (a UNIQUE row goes whole) and every foreign-key
// pair; a foreign key of this table to the column goes, with a toast saying so.
void drop_combined_column(int64_t column_id);

// =============================================================================================
// Deleting the table (delete.cpp)
// =============================================================================================

// Takes the form's table out of the tab's model as one history step with a toast naming the undo
// shortcut, then closes the dialog; a table no longer in the model only closes it. Nothing while
// the tab's SQL holds the user's typing.
void delete_table(vuzar::ui_t& ui, tab_t& tab);

}  // namespace vornel
