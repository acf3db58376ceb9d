// The Data sources pane. See sources.h.
//
// Index:
//   State ............ the tree, the filter, the menu target, the rows of the last build
//   Row ids .......... escaping, the id strings, hashing with the clash salt, expanded rows
//   What rows show ... active rows, message rows, the filter
//   Row content ...... build_source_row_content by kind, the status dot
//   Build ............ build_sources and its rows
//   Update ........... update_sources, the dot and context-menu requests
//   Hooks ............ use_sources_pane
#include "panes/sources/sources.h"

#include <algorithm>
#include <new>
#include <unordered_map>
#include <vector>

#include "app/cache.h"
#include "app/colors.h"
#include "app/command_hooks.h"
#include "app/connection_store.h"
#include "app/problems.h"
#include "app/settings.h"
#include "app/sources.h"
#include "app/startup.h"
#include "app/tabs.h"
#include "app/workspace.h"
#include "base/arena.h"
#include "base/ascii.h"
#include "base/message.h"
#include "base/utf8.h"
#include "panes/shared/picker.h"
#include "panes/shell/looks.h"
#include "panes/shell/shell.h"
#include "panes/sources/source_commands.h"
#include "panes/sources/table_picker.h"
#include "vuzar/input/commands.h"
#include "vuzar/input/input.h"
#include "vuzar/text/font.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/bands.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/buttons.h"
#include "vuzar/widgets/labels.h"
#include "vuzar/widgets/menus.h"
#include "vuzar/widgets/right_click.h"
#include "vuzar/widgets/text_fields.h"
#include "vuzar/widgets/tooltips.h"
#include "zevod/catalog.h"
#include "zevod/dialect_explain.h"
#include "zevod/engine.h"

namespace vornel {

//============================================================================================
// State
//============================================================================================

source_menu_target_t source_menu_target;
vuzar::tree_state_t source_tree;
vuzar::edit_t source_filter;

namespace {

constexpr uint32_t ROW_ID_SALT = 0x5a17u;
constexpr int64_t FIRST_ROWS = 100;

vuzar::id_t pane_id() {
    return vuzar::p_id("sources/pane");
}
vuzar::id_t tree_id() {
    return vuzar::p_id("sources/tree");
}
vuzar::id_t add_button_id() {
    return vuzar::p_id("sources/add");
}
vuzar::id_t add_menu_id() {
    return vuzar::p_id("sources/add_menu");
}

// What each row of the last build stands for, by its index in the tree's rows: the update reads
// reports by row id and finds the row's names here (copies, so a connection removed meanwhile
// leaves names that find nothing). Entries are overwritten in place so their strings keep
// their capacity from frame to frame.
struct row_ref_t {
    bool message = false;
    source_row_kind_t kind = source_row_kind_t::CONNECTION;
    std::string connection;
    std::string database;
    std::string table;
};
std::vector<row_ref_t> row_refs;

void note_row_ref(int64_t index, bool message, source_row_kind_t kind, std::string_view connection,
                  std::string_view database, std::string_view table) {
    if (index < 0) return;
    if (row_refs.size() <= static_cast<size_t>(index)) row_refs.resize(static_cast<size_t>(index) + 1);
    row_ref_t& r = row_refs[static_cast<size_t>(index)];
    r.message = message;
    r.kind = kind;
    r.connection.assign(connection);
    r.database.assign(database);
    r.table.assign(table);
}

}  // namespace

vuzar::id_t source_menu_id() {
    return vuzar::p_id("sources/menu");
}
vuzar::id_t source_dot_menu_id() {
    return vuzar::p_id("sources/dot_menu");
}

//============================================================================================
// Row ids
//============================================================================================

std::string escape_row_part(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        if (c == '#' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

std::string source_tree_id(std::string_view connection_id) {
    return base::message("src#%", escape_row_part(connection_id));
}

std::string database_tree_id(std::string_view connection_id, std::string_view database) {
    return base::message("db#%#%", escape_row_part(connection_id), escape_row_part(database));
}

std::string table_tree_id(std::string_view connection_id, std::string_view database, std::string_view table) {
    return base::message("tbl#%#%#%", escape_row_part(connection_id), escape_row_part(database),
                         escape_row_part(table));
}

std::string column_tree_id(std::string_view connection_id, std::string_view database, std::string_view table,
                           std::string_view column) {
    return base::message("col#%#%#%#%", escape_row_part(connection_id), escape_row_part(database),
                         escape_row_part(table), escape_row_part(column));
}

vuzar::id_t source_row_id(const vuzar::tree_state_t& tree, std::string_view row) {
    vuzar::id_t id = vuzar::p_id(row);
    // Deterministic for a given tree order, so a clashing row keeps its state from frame to frame.
    for (uint32_t salt = ROW_ID_SALT; id == 0 || vuzar::p_tree_row(tree, id) != nullptr; ++salt)
        id = vuzar::p_id(row, salt);
    return id;
}

void expand_source_row(std::string_view row) {
    vuzar::tree_set_expanded(source_tree, vuzar::p_id(row), true);
}

bool source_row_open(std::string_view row) {
    return vuzar::tree_expanded(source_tree, vuzar::p_id(row), false);
}

bool source_row_loaded(std::string_view row) {
    if (!connections_loaded) return false;
    if (row.starts_with("src#")) return true;  // the connections are read: a missing one is gone
    for (const auto& c : connection_sessions) {
        const std::string under = database_tree_id(c->id, "");
        const std::string tables_under = base::message("tbl#%#", escape_row_part(c->id));
        if (!row.starts_with(under) && !row.starts_with(tables_under)) continue;
        for (const connection_database_t& d : c->catalog) {
            if (row == database_tree_id(c->id, d.name)) return true;
            if (row.starts_with(table_tree_id(c->id, d.name, ""))) return d.tables_read;
        }
        return false;  // its database list, or this database's tables, not read yet
    }
    return true;  // the connection is gone
}

std::vector<std::string> expanded_source_rows() {
    std::vector<std::string> rows;
    for (const auto& c : connection_sessions) {
        std::string id = source_tree_id(c->id);
        if (!source_row_open(id)) continue;
        rows.push_back(std::move(id));
        for (const connection_database_t& d : c->catalog) {
            std::string db = database_tree_id(c->id, d.name);
            if (!source_row_open(db)) continue;
            rows.push_back(std::move(db));
            for (const zevod::table_t& t : d.tables) {
                std::string table = table_tree_id(c->id, d.name, t.name);
                if (source_row_open(table)) rows.push_back(std::move(table));
            }
        }
    }
    return rows;
}

//============================================================================================
// What rows show
//============================================================================================

source_place_t active_source_place() {
    if (active_tab < 0 || active_tab >= static_cast<int64_t>(open_tabs.size())) return {};
    const tab_t& tab = open_tabs[static_cast<size_t>(active_tab)];
    if (tab.document.kind == tab_kind_t::DEFINITION) return {tab.document.origin_source, tab.document.origin_database};
    return {tab.source, tab.database};
}

bool p_source_row_active(const source_place_t& place, std::string_view connection_id, std::string_view database) {
    if (place.connection.empty() || place.connection != connection_id) return false;
    return place.database == database;
}

std::string_view connection_message(const connection_session_t& c) {
    switch (c.state) {
        case connection_state_t::LOST:
            return "Lost the connection · right-click to connect";
        case connection_state_t::CONNECTING:
            return "Connecting…";
        case connection_state_t::OFF:
            if (c.error.empty()) return "Not connected · right-click to connect";
            return base::arena_text(base::message("Not connected · %", c.error));
        case connection_state_t::CONNECTED:
            if (!c.catalog.empty()) return {};
            return c.server_databases.empty() ? "Loading…" : "No databases listed · right-click to choose";
    }
    return {};
}

std::string_view database_message(const connection_database_t& d, bool filtered, bool any_table_row) {
    if (d.tables_read) {
        if (any_table_row) return {};
        return filtered ? "No matching tables" : "No tables yet";
    }
    return d.read_failed ? "Could not load the tables · right-click to refresh" : "Loading…";
}

bool p_table_shown(std::string_view table, std::string_view filter) {
    return filter.empty() || base::p_find_ignore_case(table, filter) != std::string_view::npos;
}

//============================================================================================
// Row content
//============================================================================================

namespace {

vuzar::text_style_t colored(vuzar::color_t color) {
    vuzar::text_style_t style;
    style.color = color;
    return style;
}

vuzar::text_style_t dim() {
    vuzar::text_style_t style;
    style.tone = vuzar::text_tone_t::DIM;
    return style;
}

// A one-line label taking the row's free width, shortened when it does not fit.
void row_name(vuzar::ui_t& ui, vuzar::id_t id, std::string_view text, vuzar::color_t color, vuzar::font_t* font) {
    shrinking_header_text(ui, id, text, font, colored(color), 20);
}

void connection_content(vuzar::ui_t& ui, vuzar::id_t row, const source_row_t& r) {
    const vuzar::theme_colors_t& t = vuzar::frame_colors();
    const connection_session_t& c = *r.connection;
    row_name(ui, vuzar::p_part_id(row, 20), r.name, vornel_colors().connection_name, vuzar::font_ui(false));
    if (c.prod) vuzar::tag(ui, vuzar::p_part_id(row, 21), "PROD", t.danger, false);
    if (c.ro) vuzar::tag(ui, vuzar::p_part_id(row, 22), "READ-ONLY", t.text_dim, false);
    if (c.state == connection_state_t::CONNECTED && !c.server_databases.empty()) {
        const vuzar::id_t count = vuzar::p_part_id(row, 23);
        header_text(ui, count,
                    base::arena_text(base::message("% of %", static_cast<int64_t>(c.catalog.size()),
                                                   static_cast<int64_t>(c.server_databases.size()))),
                    vuzar::font_mono_smallest(false), dim());
        vuzar::tooltip(ui, count, "Databases listed, of those on the server; right-click to choose.", 320);
    }
    header_text(ui, vuzar::p_part_id(row, 24), zevod::ENGINES[c.engine].display_name, vuzar::font_mono_smallest(false),
                dim());
    source_dot(ui, source_dot_id(c), c);
}

void database_content(vuzar::ui_t& ui, vuzar::id_t row, const source_row_t& r) {
    row_name(ui, vuzar::p_part_id(row, 20), r.name, vornel_colors().database_name, vuzar::font_ui(false));
    const connection_database_t& d = *r.database;
    if (!d.tables_read || !vuzar::tree_expanded(source_tree, row, false)) return;
    const vuzar::id_t note = vuzar::p_part_id(row, 21);
    std::string_view text =
        d.reading ? std::string_view("checking…")
                  : base::arena_text(base::message("loaded %", format_cache_age(d.read_time, saved_time_now())));
    header_text(ui, note, text, vuzar::font_mono_smallest(false), dim());
    vuzar::tooltip(ui, note,
                   "When Vornel last read the database's structure (tables, columns, keys); Refresh reads it again.",
                   320);
}

void column_content(vuzar::ui_t& ui, vuzar::id_t row, const source_row_t& r) {
    const vornel_colors_t& a = vornel_colors();
    const zevod::column_t& c = *r.column;
    vuzar::text_decl_t mark = vuzar::one_line_text(vuzar::font_mono_smallest(true));
    mark.width = vuzar::boxel_fixed(22 * vuzar::ui_scale());
    mark.height = vuzar::boxel_fit();
    if (c.primary_key) {
        mark.style = colored(a.schema_flag);
        vuzar::text_build(ui, vuzar::p_part_id(row, 20), "PK", mark);
    } else if (c.foreign_key) {
        mark.style = colored(a.reference_name);
        vuzar::text_build(ui, vuzar::p_part_id(row, 20), "FK", mark);
    } else {
        vuzar::text_build(ui, vuzar::p_part_id(row, 20), "", mark);
    }
    row_name(ui, vuzar::p_part_id(row, 21), r.name, a.column_name, vuzar::font_ui(false));
    header_text(ui, vuzar::p_part_id(row, 22), c.type_name, vuzar::font_mono_smallest(false), colored(a.type_name));
}

void build_source_row_content(vuzar::ui_t& ui, vuzar::id_t row, void* user) {
    const source_row_t& r = *static_cast<const source_row_t*>(user);
    switch (r.kind) {
        case source_row_kind_t::CONNECTION:
            connection_content(ui, row, r);
            break;
        case source_row_kind_t::DATABASE:
            database_content(ui, row, r);
            break;
        case source_row_kind_t::TABLE:
            row_name(ui, vuzar::p_part_id(row, 20), r.name, vornel_colors().table_name, vuzar::font_ui(false));
            break;
        case source_row_kind_t::COLUMN:
            column_content(ui, row, r);
            break;
    }
}

// A message row's one label, in the hint tone; named for scripts after its parent row.
struct message_row_t {
    std::string_view text;
    std::string_view name;
};

void build_message_content(vuzar::ui_t& ui, vuzar::id_t row, void* user) {
    const message_row_t& m = *static_cast<const message_row_t*>(user);
    vuzar::text_style_t hint;
    hint.tone = vuzar::text_tone_t::HINT;
    vuzar::text_decl_t t;
    t.font = vuzar::font_ui(false);
    t.options.wrap = vuzar::text_wrap_t::NONE;
    t.style = hint;
    t.fit = vuzar::text_fit_t::SHORTEN;
    t.width = vuzar::boxel_grow(20 * vuzar::ui_scale());
    t.height = vuzar::boxel_fixed(t.font->line_height);
    t.script_name = m.name;
    vuzar::text_build(ui, vuzar::p_part_id(row, 20), m.text, t);
}

template <typename T>
T* frame_copy(const T& value) {
    void* memory = base::arena_alloc(base::frame_arena(), sizeof(T), alignof(T));
    return new (memory) T(value);
}

}  // namespace

vuzar::id_t source_dot_id(const connection_session_t& connection) {
    return vuzar::p_child_id(vuzar::p_id(source_tree_id(connection.id)), 1);
}

source_dot_look_t source_dot_look(const connection_session_t& c) {
    const vuzar::theme_colors_t& t = vuzar::frame_colors();
    // A reply that found the server gone outweighs the state it left standing.
    const bool lost =
        c.state == connection_state_t::LOST || (c.state == connection_state_t::CONNECTED && c.link_dropped);
    if (lost) return {t.danger, "Lost the connection"};
    switch (c.state) {
        case connection_state_t::CONNECTING:
            return {t.accent_warm, "Connecting…"};
        case connection_state_t::CONNECTED:
            return {vornel_colors().ok, base::message("Connected · %", c.server_version)};
        default:
            return {t.text_hint, "Not connected"};
    }
}

void source_dot(vuzar::ui_t& ui, vuzar::id_t dot, const connection_session_t& c, std::string_view name) {
    const source_dot_look_t look = source_dot_look(c);
    connection_dot(ui, dot, look.color, base::arena_text(look.tooltip),
                   name.empty() ? base::arena_text(base::message("dot#%", escape_row_part(c.id))) : name);
}

//============================================================================================
// Build
//============================================================================================

namespace {

vuzar::tree_row_options_t row_options(std::string_view name) {
    vuzar::tree_row_options_t o;
    o.enabled = o.selectable = o.focusable = true;
    o.name = name;
    o.content_gap = 6;
    o.content_align_y = static_cast<int64_t>(vuzar::boxel_align_t::CENTRE);
    return o;
}

// Declares one row; answers whether it is expanded (then the caller builds its children and
// ends its folder). A row whose id was worked out beforehand passes it as kept: it is salted
// again only when a row declared earlier took it.
bool build_source_row(vuzar::ui_t& ui, std::string_view row_string, const source_row_t& row, std::string_view icon,
                      bool expandable, vuzar::id_t kept = 0) {
    const vuzar::id_t id =
        kept != 0 && vuzar::p_tree_row(source_tree, kept) == nullptr ? kept : source_row_id(source_tree, row_string);
    source_row_t* copy = frame_copy(row);
    vuzar::tree_row_options_t o = row_options(base::arena_text(row_string));
    o.build = build_source_row_content;
    o.user = copy;
    const int64_t index = static_cast<int64_t>(source_tree.rows.size());
    const bool expanded = vuzar::tree_row(ui, source_tree, id, row.name, icon, expandable, row.active, o);
    const connection_session_t& c = *row.connection;
    note_row_ref(index, false, row.kind, c.id, row.database ? std::string_view(row.database->name) : "",
                 row.table ? std::string_view(row.table->name) : "");
    return expanded;
}

// A message row under the parent row, which it names in its script name.
void build_message_row(vuzar::ui_t& ui, std::string_view parent, std::string_view text) {
    const std::string_view name = base::arena_text(base::message("%/message", parent));
    const vuzar::id_t id = source_row_id(source_tree, name);
    message_row_t* m = frame_copy(message_row_t{text, name});
    vuzar::tree_row_options_t o;
    o.build = build_message_content;
    o.user = m;
    o.content_align_y = static_cast<int64_t>(vuzar::boxel_align_t::CENTRE);
    const int64_t index = static_cast<int64_t>(source_tree.rows.size());
    vuzar::tree_row(ui, source_tree, id, text, "", false, false, o);
    note_row_ref(index, true, source_row_kind_t::CONNECTION, {}, {}, {});
}

// The table rows of one read database, derived from the table list, the filter and the tree's
// open rows, and kept while none of them changes: a frame then walks only the open tables and
// the tables near the view, and gives the other runs of tables to the tree as counts.
struct table_rows_t {
    const connection_database_t* database = nullptr;
    std::string connection;
    std::string name;
    const zevod::table_t* tables = nullptr;
    size_t table_count = 0;
    int64_t tables_version = -1;
    std::string first, last;                          // the first and last table names, against a list rebuilt in place
    std::vector<vuzar::id_t> ids;                     // each table's row id, salted apart from the tables before it
    std::unordered_map<vuzar::id_t, uint32_t> by_id;  // row id -> table index
    std::string filter;
    uint64_t expansions = ~uint64_t{0};
    std::vector<uint32_t> shown;  // indices of the tables the filter keeps, in order
    std::vector<int64_t> open;    // the places in `shown` of the open tables
    bool used = false;            // asked for in this build
};
std::vector<table_rows_t> table_rows_kept;

const table_rows_t& table_rows(const connection_session_t& c, const connection_database_t& d) {
    table_rows_t* t = nullptr;
    for (table_rows_t& k : table_rows_kept) {
        if (k.database == &d && k.connection == c.id && k.name == d.name) t = &k;
    }
    if (t == nullptr) {
        t = &table_rows_kept.emplace_back();
        t->database = &d;
        t->connection = c.id;
        t->name = d.name;
    }
    t->used = true;
    const std::string_view filter = source_filter.bytes;
    const std::string_view first = d.tables.empty() ? std::string_view() : d.tables.front().name;
    const std::string_view last = d.tables.empty() ? std::string_view() : d.tables.back().name;
    const bool same_list = t->tables == d.tables.data() && t->table_count == d.tables.size() &&
                           t->tables_version == d.tables_version && t->first == first && t->last == last;
    if (!same_list) {
        t->tables = d.tables.data();
        t->table_count = d.tables.size();
        t->tables_version = d.tables_version;
        t->first.assign(first);
        t->last.assign(last);
        // The ids the rows get when declared: salted apart where two tables' hashes clash.
        t->ids.resize(d.tables.size());
        t->by_id.clear();
        for (size_t i = 0; i < d.tables.size(); ++i) {
            const std::string row = table_tree_id(c.id, d.name, d.tables[i].name);
            vuzar::id_t id = vuzar::p_id(row);
            for (uint32_t salt = ROW_ID_SALT; id == 0 || !t->by_id.emplace(id, static_cast<uint32_t>(i)).second; ++salt)
                id = vuzar::p_id(row, salt);
            t->ids[i] = id;
        }
    }
    if (!same_list || t->filter != filter || t->expansions != source_tree.expansions) {
        t->filter.assign(filter);
        t->expansions = source_tree.expansions;
        t->shown.clear();
        t->open.clear();
        for (size_t i = 0; i < d.tables.size(); ++i) {
            if (!p_table_shown(d.tables[i].name, filter)) continue;
            if (vuzar::tree_expanded(source_tree, t->ids[i], false))
                t->open.push_back(static_cast<int64_t>(t->shown.size()));
            t->shown.push_back(static_cast<uint32_t>(i));
        }
    }
    return *t;
}

// One table row, and its column rows when it is open; only the columns near the view are declared.
void build_table(vuzar::ui_t& ui, connection_session_t& c, const connection_database_t& d, const zevod::table_t& t,
                 vuzar::id_t id) {
    const std::string table_string = table_tree_id(c.id, d.name, t.name);
    source_row_t row{source_row_kind_t::TABLE, &c, t.name, &d, &t, nullptr, false};
    if (!build_source_row(ui, table_string, row, "table", true, id)) return;
    const int64_t count = static_cast<int64_t>(t.columns.size());
    for (int64_t k = 0; k < count;) {
        if (const int64_t far = vuzar::tree_skip_far(ui, source_tree, count - k)) {
            k += far;
            continue;
        }
        const zevod::column_t& col = t.columns[static_cast<size_t>(k++)];
        // A column keeps the bytes the server holds; one that isn't UTF-8 is shown escaped.
        std::string_view shown = col.name;
        if (std::string escaped = col.name; base::utf8_escape_invalid(escaped)) shown = base::arena_text(escaped);
        source_row_t column{source_row_kind_t::COLUMN, &c, shown, &d, &t, &col, false};
        build_source_row(ui, column_tree_id(c.id, d.name, t.name, col.name), column, "", false);
    }
    vuzar::tree_folder_end(ui, source_tree);
}

void build_tables(vuzar::ui_t& ui, connection_session_t& c, const connection_database_t& d,
                  std::string_view db_string) {
    std::string_view filter = source_filter.bytes;
    bool any = false;
    if (d.tables_read) {
        const table_rows_t& rows = table_rows(c, d);
        any = !rows.shown.empty();
        const int64_t n = static_cast<int64_t>(rows.shown.size());
        // The tables that input needs (the focused one, say) are declared wherever rows inserted
        // above them have moved them.
        static std::vector<vuzar::id_t> needed_ids;
        static std::vector<int64_t> needed;  // their places in `shown`, ascending
        vuzar::p_tree_needed_ids(ui, source_tree, needed_ids);
        needed.clear();
        for (vuzar::id_t id : needed_ids) {
            auto at = id != 0 ? rows.by_id.find(id) : rows.by_id.end();
            if (at == rows.by_id.end()) continue;
            auto place = std::lower_bound(rows.shown.begin(), rows.shown.end(), at->second);
            if (place != rows.shown.end() && *place == at->second) needed.push_back(place - rows.shown.begin());
        }
        std::sort(needed.begin(), needed.end());
        size_t next_needed = 0;
        size_t next_open = 0;
        for (int64_t k = 0; k < n;) {
            while (next_needed < needed.size() && needed[next_needed] < k) ++next_needed;
            const bool needed_here = next_needed < needed.size() && needed[next_needed] == k;
            // The closed tables before the next open one are a row each.
            const int64_t closed_end = next_open < rows.open.size() ? rows.open[next_open] : n;
            if (k < closed_end) {
                const int64_t stop =
                    next_needed < needed.size() ? std::min(closed_end, needed[next_needed]) : closed_end;
                if (const int64_t far = needed_here ? 0 : vuzar::tree_skip_far(ui, source_tree, stop - k)) {
                    k += far;
                } else {
                    const uint32_t i = rows.shown[static_cast<size_t>(k++)];
                    build_table(ui, c, d, d.tables[i], rows.ids[i]);
                }
                continue;
            }
            // An open table with its columns.
            const uint32_t i = rows.shown[static_cast<size_t>(k++)];
            const zevod::table_t& t = d.tables[i];
            ++next_open;
            const int64_t block = 1 + static_cast<int64_t>(t.columns.size());
            if (needed_here || vuzar::p_tree_near(source_tree, block)) {
                build_table(ui, c, d, t, rows.ids[i]);
            } else {
                vuzar::tree_skip(ui, source_tree, block);
            }
        }
    }
    std::string_view message = database_message(d, !filter.empty(), any);
    if (!message.empty()) build_message_row(ui, db_string, message);
}

void build_connection(vuzar::ui_t& ui, connection_session_t& c, const source_place_t& place) {
    const std::string src = source_tree_id(c.id);
    source_row_t row{source_row_kind_t::CONNECTION,       &c, c.name, nullptr, nullptr, nullptr,
                     p_source_row_active(place, c.id, {})};
    if (!build_source_row(ui, src, row, "database", true)) return;
    std::string_view message = connection_message(c);
    if (!message.empty()) {
        build_message_row(ui, src, message);
    } else {
        for (const connection_database_t& d : c.catalog) {
            const std::string db = database_tree_id(c.id, d.name);
            source_row_t drow{source_row_kind_t::DATABASE,
                              &c,
                              d.name,
                              &d,
                              nullptr,
                              nullptr,
                              p_source_row_active(place, c.id, d.name)};
            if (!build_source_row(ui, db, drow, "schema", true)) continue;
            build_tables(ui, c, d, db);
            vuzar::tree_folder_end(ui, source_tree);
        }
    }
    vuzar::tree_folder_end(ui, source_tree);
}

void build_header(vuzar::ui_t& ui) {
    const vuzar::theme_colors_t& t = vuzar::frame_colors();
    vuzar::band_decl_t band;
    band.height = 46;
    band.gap = 8;
    band.padding = {14, 10, 0, 0};
    band.align_y = vuzar::boxel_align_t::CENTRE;
    band.fill = {0, 0, 0, 0};
    vuzar::band_begin(ui, vuzar::p_id("sources/header"), band);
    header_text(ui, vuzar::p_id("sources/title"), "Data sources", vuzar::font_ui(true), dim());
    header_text(ui, vuzar::p_id("sources/count"),
                base::arena_text(base::message("%", static_cast<int64_t>(connection_sessions.size()))),
                vuzar::font_mono_smallest(false), dim(), {}, "sources_count");
    vuzar::spacer(ui, vuzar::p_id("sources/header_space"));
    vuzar::icon_button_base(ui, add_button_id(), "add", "+", t.text_dim, false, true, false, 28, nullptr, "sources_add",
                            vuzar::button_control(false));
    vuzar::tooltip(ui, add_button_id(), "New connection", 320);
    vuzar::band_end(ui);
}

void build_filter(vuzar::ui_t& ui) {
    vuzar::box_decl_t row;
    row.width = vuzar::boxel_grow();
    row.padding = {10, 10, 0, 6};
    vuzar::box_begin(ui, vuzar::p_id("sources/filter_row"), row);
    static const vuzar::indent_rules_t no_rules;
    vuzar::text_field(ui, vuzar::p_id("sources/filter"), source_filter, false, {}, vuzar::font_small(false), {}, true,
                      0, "Filter tables", vuzar::boxel_grow(), 30, {}, {}, false, -1, false, false, true,
                      vuzar::color_t{0, 0, 0, -1}, false, {}, false, false, no_rules, {}, "sources_filter");
    vuzar::box_end(ui);
}

}  // namespace

void build_sources(vuzar::ui_t& ui, float width) {
    vuzar::box_decl_t pane;
    pane.direction = vuzar::boxel_direction_t::TOP_TO_BOTTOM;
    pane.width = vuzar::boxel_fixed(width);
    pane.height = vuzar::boxel_grow();
    vuzar::box_begin(ui, pane_id(), pane, vuzar::frame_colors().panel_bg);

    build_header(ui);
    build_filter(ui);

    vuzar::tree_begin(ui, tree_id(), source_tree, vuzar::boxel_grow(), vuzar::boxel_grow(), 0);
    vuzar::tree_gap(ui, source_tree, 2);
    if (connection_sessions.empty()) {
        // A vault still locked holds connections that can't be listed yet: "No connections" would
        // be untrue.
        const std::string_view text =
            p_new_connection_first() ? base::arena_text(base::message("% · use + to add one", "No connections yet"))
                                     : std::string_view("Connections are locked");
        message_row_t* m = frame_copy(message_row_t{text, "sources_none"});
        vuzar::tree_row_options_t o;
        o.build = build_message_content;
        o.user = m;
        o.content_align_y = static_cast<int64_t>(vuzar::boxel_align_t::CENTRE);
        o.form = vuzar::tree_row_form_t::PLAIN;
        vuzar::tree_row(ui, source_tree, vuzar::p_id("sources/none"), text, "", false, false, o);
        note_row_ref(0, true, source_row_kind_t::CONNECTION, {}, {}, {});
    }
    const source_place_t place = active_source_place();
    for (const auto& c : connection_sessions) build_connection(ui, *c, place);
    vuzar::tree_end(ui, source_tree);
    // Only the databases shown in this build keep their table rows.
    std::erase_if(table_rows_kept, [](const table_rows_t& t) { return !t.used; });
    for (table_rows_t& t : table_rows_kept) t.used = false;

    // Right-clicks on the pane's empty space.
    vuzar::mouse_box_options_t mouse;
    mouse.buttons = vuzar::BUTTON_RIGHT;
    vuzar::build_control(ui, vuzar::mouse_box_control(pane_id(), ui.layer, mouse));
    vuzar::box_end(ui);

    if (vuzar::p_menu_open(ui, add_menu_id())) {
        static constexpr std::string_view ADD[] = {"source.add"};
        vuzar::right_click_options_t options;
        options.min_width = 200;
        options.font = vuzar::font_small(false);
        vuzar::right_click_menu(ui, add_menu_id(), ADD, options);
    }
    build_source_menu(ui);
}

//============================================================================================
// Update
//============================================================================================

void set_source_menu_target(std::string_view connection, std::string_view database, std::string_view table) {
    // Copies first: an argument may be a view of the target itself.
    std::string c(connection), d(database), t(table);
    source_menu_target.connection = std::move(c);
    source_menu_target.database = std::move(d);
    source_menu_target.table = std::move(t);
}

bool update_source_dot(vuzar::ui_t& ui, vuzar::id_t dot, const connection_session_t& connection) {
    if (!connection_dot_clicked(ui, dot, source_dot_menu_id())) return false;
    set_source_menu_target(connection.id, {}, {});
    return true;
}

bool source_menu_requested(vuzar::ui_t& ui, const connection_session_t& connection, std::string_view database,
                           std::string_view table, vuzar::id_t row) {
    const vuzar::report_t* r = vuzar::p_report(ui.input, row, vuzar::report_code::MENU_REQUESTED);
    if (r == nullptr && database.empty())
        r = vuzar::p_report(ui.input, source_dot_id(connection), vuzar::report_code::RIGHT_PRESSED);
    if (r == nullptr) return false;
    const float x = r->mouse_x, y = r->mouse_y;
    set_source_menu_target(connection.id, database, table);
    vuzar::right_click_menu_open_at(ui, source_menu_id(), x, y);
    return true;
}

void open_table_query(const connection_session_t& connection, std::string_view database, std::string_view table) {
    // Copies: making the tab may move the connection list's strings.
    const std::string id = connection.id, db(database);
    const std::string sql = zevod::select_first_rows_sql(connection.engine, table, FIRST_ROWS);
    // The name text keeps a name's bytes, which SQL writes as they are; a query tab holds UTF-8
    // text, in which a name that isn't UTF-8 has no exact form.
    if (!base::utf8_valid(sql)) {
        show_notice(base::message("The name of % isn't UTF-8, so a query tab can't name it exactly.", table));
        return;
    }
    new_query_tab(id, db, sql);
}

void update_sources(vuzar::ui_t& ui) {
    const vuzar::input_t& input = ui.input;
    if (vuzar::p_clicked(input, add_button_id())) vuzar::right_click_menu_open(ui, add_menu_id(), add_button_id());

    bool menu_opened = false;
    for (const auto& c : connection_sessions) {
        if (update_source_dot(ui, source_dot_id(*c), *c)) continue;
        const vuzar::id_t dot = source_dot_id(*c);
        if (vuzar::p_report(input, dot, vuzar::report_code::RIGHT_PRESSED))
            menu_opened = source_menu_requested(ui, *c, {}, {}, dot) || menu_opened;
    }

    // The rows' reports, by the rows of the last build. Copies: opening a tab or a menu may
    // change what the references point into.
    struct wanted_t {
        int64_t code;
        row_ref_t ref;
        vuzar::id_t row;
    };
    std::vector<wanted_t> wanted;
    for (const vuzar::report_t& r : vuzar::p_reports(input)) {
        if (r.code != vuzar::report_code::ROW_DOUBLE_CLICKED && r.code != vuzar::report_code::MENU_REQUESTED) continue;
        const int64_t index = vuzar::p_tree_row_index(source_tree, r.id);
        if (index < 0 || index >= static_cast<int64_t>(row_refs.size())) continue;
        const row_ref_t& ref = row_refs[static_cast<size_t>(index)];
        if (ref.message) continue;
        wanted.push_back({r.code, ref, r.id});
    }
    for (const wanted_t& w : wanted) {
        connection_session_t* c = find_connection(w.ref.connection);
        if (c == nullptr) continue;
        if (w.code == vuzar::report_code::MENU_REQUESTED) {
            if (source_menu_requested(ui, *c, w.ref.database, w.ref.table, w.row)) menu_opened = true;
            continue;
        }
        if (w.ref.kind == source_row_kind_t::DATABASE) open_schema_tab(c->id, w.ref.database);
        if (w.ref.kind == source_row_kind_t::TABLE) open_table_query(*c, w.ref.database, w.ref.table);
    }

    // Expanded databases load their tables lazily; request_table_list submits only when the list
    // is unread or stale and is neither being read nor failed.
    for (const auto& c : connection_sessions) {
        if (c->state != connection_state_t::CONNECTED || !source_row_open(source_tree_id(c->id))) continue;
        for (connection_database_t& d : c->catalog)
            if (source_row_open(database_tree_id(c->id, d.name))) request_table_list(*c, &d, {});
    }

    if (!menu_opened) {
        if (const vuzar::report_t* r = vuzar::p_report(input, pane_id(), vuzar::report_code::RIGHT_PRESSED)) {
            const float x = r->mouse_x, y = r->mouse_y;
            set_source_menu_target({}, {}, {});
            vuzar::right_click_menu_open_at(ui, source_menu_id(), x, y);
        }
    }
}

void build_source_dot_menu(vuzar::ui_t& ui) {
    if (!vuzar::p_menu_open(ui, source_dot_menu_id())) return;
    const connection_session_t* c = find_connection(source_menu_target.connection);
    if (c == nullptr) return;
    const bool live = c->state == connection_state_t::CONNECTING || c->state == connection_state_t::CONNECTED;
    const std::string_view rows[] = {live ? "sources.disconnect" : "sources.connect"};
    vuzar::right_click_options_t options;
    options.min_width = 200;
    options.font = vuzar::font_small(false);
    vuzar::right_click_menu(ui, source_dot_menu_id(), rows, options);
}

//============================================================================================
// Hooks
//============================================================================================

void use_sources_pane() {
    window_hooks.update_sources = [](vuzar::ui_t& ui) { update_sources(ui); };
    window_hooks.build_sources = [](vuzar::ui_t& ui, float width) { build_sources(ui, width); };
    window_hooks.build_source_dot_menu = [](vuzar::ui_t& ui) { build_source_dot_menu(ui); };
    workspace_hooks.expand_source_row = [](std::string_view row) { expand_source_row(row); };
    workspace_hooks.expanded_source_rows = [] { return expanded_source_rows(); };
    workspace_hooks.source_row_loaded = [](std::string_view row) { return source_row_loaded(row); };
    command_hooks.expand_source_row = [](std::string_view row) { expand_source_row(row); };
    command_hooks.register_source_commands = [](vuzar::ui_t& ui) { register_source_commands(ui); };
    command_hooks.open_table_picker = [] { open_table_picker(); };
    command_hooks.open_picker = [](const picker_t& picker) { open_picker(app_ui(), picker); };
    window_hooks.update_picker = [](vuzar::ui_t& ui) { update_picker(ui); };
    window_hooks.build_picker = [](vuzar::ui_t& ui) { build_picker(ui); };
}

}  // namespace vornel
