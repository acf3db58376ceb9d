// The schema comparison (see schema_compare.h). One pass builds its working state (the match,
// the live tables by name, the work tables of the saved schema under their edited names, the
// constraint-name registry) and emits statement groups in a fixed order, so that every statement
// may rely on those before it:
//
//   switch off (SQLite) · drops of foreign keys that no longer hold · early table drops (those
//   whose names come back, and those pointing at a column that changes) · drops of foreign keys
//   to re-make · table renames · each edited table in reference order (its key drops, column
//   renames, columns, primary key, keys, new foreign keys, removed columns; or its CREATE TABLE;
//   on SQLite every kept table's key drops and column renames come first) · deferred statements
//   (foreign keys whose target didn't stand as edited yet) · re-made foreign keys · final table
//   drops · switch on.
//
// Index:
//   1. Working state and small rules
//   2. Tables: remakes, kept removed tables, drops, renames
//   3. Keys and indexes: changed columns, plans, primary keys, uniques
//   4. Foreign keys
//   5. Columns of a kept table
//   6. The pass
#include "zevod/schema_compare.h"

#include <algorithm>

#include "base/ascii.h"
#include "base/fatal.h"
#include "base/message.h"
#include "zevod/dialect.h"
#include "zevod/dialect_ddl.h"
#include "zevod/dialect_types.h"
#include "zevod/schema_check.h"
#include "zevod/schema_ddl.h"
#include "zevod/schema_match.h"
#include "zevod/schema_order.h"
#include "zevod/schema_remake.h"
#include "zevod/schema_tables.h"
#include "zevod/schema_text.h"

namespace zevod {

// =============================================================================================
// 1. Working state and small rules
// =============================================================================================

namespace {

// PostgreSQL's identity statements; the only engine that adds or drops numbering in place.
constexpr std::string_view DROP_IDENTITY_SQL = "ALTER TABLE %1 ALTER COLUMN %2 DROP IDENTITY IF EXISTS;";
constexpr std::string_view ADD_IDENTITY_SQL = "ALTER TABLE %1 ALTER COLUMN %2 ADD%3;";
constexpr std::string_view FOREIGN_KEY_SWITCH_SQL = "PRAGMA foreign_keys = %1;";

struct key_plan_t {
    std::vector<bool> drop;                // per saved key
    std::vector<bool> add;                 // per edited key
    std::vector<std::string> reused_name;  // per edited key
};

struct readd_t {
    int64_t table = 0;  // edited
    int64_t key = 0;    // edited foreign key
    std::string name;
};

struct pass_t {
    const schema_t& saved;
    const schema_t& edited;
    engine_t engine;
    const engine_info_t& e;
    name_case_t nc;
    std::span<const table_t> live;
    name_index_t live_index;
    schema_match_t match;
    std::vector<table_t> work;
    constraint_names_t registry;

    std::vector<bool> remade;              // per edited table
    std::vector<std::string> refusal;      // per edited table: why it is left as it is (not made, if new)
    std::vector<int64_t> declined_for;     // per edited table: the table left as it is that it points at
    std::vector<std::string> taken_names;  // spare table names avoid these (SQLite)
    std::vector<bool> kept_removed;        // per saved table
    std::vector<bool> dropped_early;       // per saved table
    bool fk_switch = false;
    // Per edited table: it stands as edited (made, or changed already; a table left as it is from
    // the start). A foreign key to a table that doesn't waits until every table does.
    std::vector<bool> present;
    std::vector<std::string> deferred;

    std::vector<std::vector<bool>> changed;    // per saved table and column
    std::vector<bool> restated;                // per saved table
    std::vector<key_plan_t> unique_plans;      // per edited table
    std::vector<key_plan_t> index_plans;       // per edited table
    std::vector<std::vector<bool>> kept_fk;    // per edited table and foreign key
    std::vector<std::vector<bool>> kept_type;  // per edited table and column
    std::vector<readd_t> readds;

    schema_changes_t out;

    pass_t(const schema_t& a, const schema_t& b, engine_t en, std::span<const table_t> l)
        : saved(a), edited(b), engine(en), e(ENGINES[en]), nc(b.name_case), live(l) {}

    void emit(std::string sql) {
        if (!sql.empty()) out.statements.push_back(std::move(sql));
    }
    void note(std::string text) { out.notes.push_back(std::move(text)); }

    const table_t* live_of_saved(int64_t s) const {
        return live.empty() ? nullptr : find_live_table(live_index, live, saved.tables[(size_t)s].name);
    }
    int64_t saved_of(int64_t t) const { return match.table_in_first[(size_t)t]; }
    int64_t edited_of(int64_t s) const { return match.table_in_second[(size_t)s]; }
    std::span<const int64_t> to_saved(int64_t t) const { return match.columns_in_first[(size_t)t]; }
    std::span<const int64_t> to_edited(int64_t s) const { return match.columns_in_second[(size_t)s]; }
    std::string table_sql(std::string_view name) const { return catalog_table_name(engine, name); }
};

// Column changes and renames restate the whole definition, numbering included (MariaDB, MySQL).
bool p_restates_columns(const engine_info_t& e) {
    return !e.modify_column_sql.empty();
}

// The edited primary key differs from the saved one.
bool p_primary_key_changed(const pass_t& p, int64_t s) {
    int64_t t = p.edited_of(s);
    return t < 0 || !p_same_primary_key(p.saved.tables[(size_t)s], p.edited.tables[(size_t)t], p.to_edited(s));
}

std::vector<std::string> names_of(const schema_table_t& table, std::span<const int64_t> columns) {
    std::vector<std::string> out;
    for (int64_t c : columns) out.push_back(table.columns[(size_t)c].name);
    return out;
}

// The edited table's name differs from the saved one as the server keeps names. MariaDB and MySQL
// with lower_case_table_names 1 or 2 (table names not exact) store table names in lower case and
// compare them so: a change of letter case alone can't take and is none.
bool p_table_renamed(const pass_t& p, std::string_view saved_name, std::string_view edited_name) {
    if (p.e.reads_name_case && !p.nc.tables_exact) return !base::p_equal_ignore_case(saved_name, edited_name);
    return saved_name != edited_name;
}

std::vector<std::string> one_name(std::string_view name) {
    return {std::string(name)};
}

// =============================================================================================
// 2. Tables: remakes, kept removed tables, drops, renames
// =============================================================================================

void decide_remakes(pass_t& p) {
    if (!p.e.rebuilds_tables) return;
    auto add_taken = [&](std::string_view name) {
        table_name_t split = split_table_name(name);
        p.taken_names.push_back(split.ok ? split.table : std::string(name));
    };
    for (const schema_table_t& t : p.saved.tables) add_taken(t.name);
    for (const schema_table_t& t : p.edited.tables) add_taken(t.name);
    for (const table_t& t : p.live) {
        add_taken(t.name);
        // Indexes and triggers share the table names' namespace.
        for (const std::string& stored : t.remade_with) p.taken_names.push_back(created_object_name(p.engine, stored));
    }
    for (size_t t = 0; t < p.edited.tables.size(); t++) {
        int64_t s = p.saved_of((int64_t)t);
        if (s < 0) continue;
        const table_t* live = p.live_of_saved(s);
        p.remade[t] = is_table_remade(p.engine, p.saved, p.edited, p.match, (int64_t)t, live);
        if (!p.remade[t]) continue;
        p.refusal[t] = remake_refusal(p.engine, p.saved.tables[(size_t)s], p.edited.tables[t], p.to_saved((int64_t)t),
                                      live, p.live, p.nc);
    }
}

// A table left as it is has only its saved columns and keys; a foreign key to it that another
// table's statements write as edited may name a column or key it never gets. SQLite takes such a
// key and refuses every later INSERT into the table with "foreign key mismatch", so whatever
// would write one is left as it is (a new table is not made), and so on along the references.
bool p_fits_unchanged_target(const pass_t& p, const schema_table_t& owner, const schema_foreign_key_t& fk) {
    int64_t g = fk.target_table;
    int64_t s = p.saved_of(g);
    if (s < 0) return false;
    const schema_table_t& gs = p.saved.tables[(size_t)s];
    const schema_table_t& ge = p.edited.tables[(size_t)g];
    std::vector<int64_t> columns;
    for (int64_t k : fk.target_columns) {
        int64_t j = p.to_saved(g)[(size_t)k];
        if (j < 0 || !p_same_column_name(p.nc, gs.columns[(size_t)j].name, ge.columns[(size_t)k].name)) return false;
        columns.push_back(j);
    }
    auto same_set = [&](const std::vector<int64_t>& key) {
        return key.size() == columns.size() && std::is_permutation(key.begin(), key.end(), columns.begin());
    };
    if (same_set(gs.primary_key_columns)) return true;
    // An arrow to the table alone follows its key: where the edit moves the key, the table as it
    // stands keeps another, and the column that would be pointed at holds other values.
    if (owner.columns[(size_t)fk.columns[0]].referenced_column.empty()) return false;
    if (columns.size() == 1 && gs.columns[(size_t)columns[0]].unique) return true;
    return std::any_of(gs.unique_keys.begin(), gs.unique_keys.end(),
                       [&](const schema_unique_key_t& u) { return same_set(u.columns); });
}

void decline_dependents(pass_t& p) {
    size_t n = p.edited.tables.size();
    p.declined_for.assign(n, -1);
    for (bool marked = true; marked;) {
        marked = false;
        for (size_t t = 0; t < n; t++) {
            if (!p.refusal[t].empty()) continue;
            const schema_table_t& et = p.edited.tables[t];
            int64_t s = p.saved_of((int64_t)t);
            for (const schema_foreign_key_t& fk : et.foreign_keys) {
                int64_t g = fk.target_table;
                if (g == (int64_t)t || p.refusal[(size_t)g].empty()) continue;
                // A kept table that isn't made again writes only the foreign keys of its new columns.
                bool written = s < 0 || p.remade[t] ||
                               std::any_of(fk.columns.begin(), fk.columns.end(),
                                           [&](int64_t c) { return p.to_saved((int64_t)t)[(size_t)c] < 0; });
                if (!written || p_fits_unchanged_target(p, et, fk)) continue;
                p.refusal[t] = p.edited.tables[(size_t)g].name;
                p.declined_for[t] = g;
                marked = true;
                break;
            }
        }
    }
    for (size_t t = 0; t < n; t++)
        if (p.remade[t] && p.refusal[t].empty()) p.fk_switch = true;
}

// A foreign key of several columns to a table left as it is follows the key as that table keeps
// it: SQLite reads the key back in the order it was written, and in the edited key's order
// every later comparison would want it made again. The edited schema with such keys reordered
// into `out`; false when none is.
bool follow_kept_keys(const pass_t& p, schema_t& out) {
    bool any = false;
    for (size_t t = 0; t < p.edited.tables.size(); t++) {
        if (!p.refusal[t].empty()) continue;
        const schema_table_t& et = p.edited.tables[t];
        for (size_t k = 0; k < et.foreign_keys.size(); k++) {
            const schema_foreign_key_t& fk = et.foreign_keys[k];
            int64_t g = fk.target_table, s = p.saved_of(g);
            if (fk.columns.size() < 2 || p.refusal[(size_t)g].empty() || s < 0) continue;
            std::vector<int64_t> columns;
            for (int64_t c : fk.target_columns) columns.push_back(p.to_saved(g)[(size_t)c]);
            const schema_table_t& gs = p.saved.tables[(size_t)s];
            std::vector<const std::vector<int64_t>*> keys = {&gs.primary_key_columns};
            for (const schema_unique_key_t& u : gs.unique_keys) keys.push_back(&u.columns);
            const std::vector<int64_t>* kept = nullptr;
            for (const std::vector<int64_t>* key : keys)
                if (!kept && key->size() == columns.size() &&
                    std::is_permutation(key->begin(), key->end(), columns.begin()))
                    kept = key;
            if (!kept || *kept == columns) continue;
            if (!any) out = p.edited;
            any = true;
            schema_foreign_key_t& f = out.tables[t].foreign_keys[k];
            f.columns.clear();
            f.target_columns.clear();
            for (int64_t j : *kept) {
                size_t i = (size_t)(std::find(columns.begin(), columns.end(), j) - columns.begin());
                f.columns.push_back(fk.columns[i]);
                f.target_columns.push_back(fk.target_columns[i]);
            }
        }
    }
    return any;
}

// The note for a table left as it is (or not made).
std::string declined_note(const pass_t& p, int64_t t) {
    const std::string& name = p.edited.tables[(size_t)t].name;
    int64_t g = p.declined_for[(size_t)t];
    if (g < 0)
        return base::message(
            "% changes % only by making it again, which would lose what the text doesn't hold, "
            "so it is left as it is: %",
            p.e.display_name, name, p.refusal[(size_t)t]);
    return base::message("% %: its foreign key needs % as edited, which %", name,
                         p.saved_of(t) < 0 ? "is not made" : "is left as it is", p.edited.tables[(size_t)g].name,
                         p.saved_of(g) < 0 ? "is not made" : "is left as it is");
}

void keep_removed_tables(pass_t& p) {
    bool marked = true;
    while (marked) {
        marked = false;
        for (size_t s = 0; s < p.saved.tables.size(); s++) {
            int64_t t = p.edited_of((int64_t)s);
            bool unchanged = t < 0 ? (bool)p.kept_removed[s] : !p.refusal[(size_t)t].empty();
            if (!unchanged) continue;
            for (const schema_column_t& c : p.saved.tables[s].columns) {
                int64_t g = c.referenced_table_index;
                if (g < 0 || p.edited_of(g) >= 0 || p.kept_removed[(size_t)g]) continue;
                p.kept_removed[(size_t)g] = true;
                marked = true;
                p.note(base::message("% is not dropped: %, left as it is, still points at it",
                                     p.saved.tables[(size_t)g].name, p.saved.tables[s].name));
            }
        }
    }
}

bool p_dropped(const pass_t& p, int64_t s) {
    return p.edited_of(s) < 0 && !p.kept_removed[(size_t)s];
}

void open_foreign_key_switch(pass_t& p) {
    if (!p.e.rebuilds_tables) return;
    for (size_t s = 0; s < p.saved.tables.size() && !p.fk_switch; s++) {
        if (!p_dropped(p, (int64_t)s)) continue;
        for (const schema_column_t& c : p.saved.tables[s].columns)
            if (c.referenced_table_index >= 0 && p_dropped(p, c.referenced_table_index)) p.fk_switch = true;
    }
    if (p.fk_switch) p.emit(base::message(FOREIGN_KEY_SWITCH_SQL, "OFF"));
}

void note_lost_implicit_keys(pass_t& p) {
    for (size_t t = 0; t < p.edited.tables.size(); t++) {
        int64_t s = p.saved_of((int64_t)t);
        if (s < 0) continue;
        const schema_table_t& st = p.saved.tables[(size_t)s];
        const schema_table_t& et = p.edited.tables[t];
        if (!et.primary_key_columns.empty() || st.primary_key_columns.size() != 1 || !st.primary_key_names.empty())
            continue;
        int64_t j = st.primary_key_columns[0];
        if (st.columns[(size_t)j].explicit_primary_key) continue;
        int64_t k = p.to_edited(s)[(size_t)j];
        if (k < 0) continue;
        const schema_column_t& c = et.columns[(size_t)k];
        if (c.nullable && !c.explicit_primary_key && p_is_id_column(c.name))
            p.note(base::message("% is null, so % loses its key", c.name, et.name));
    }
}

// A column a removed table points at changes: renamed, retyped or gone. The server refuses to
// change a column a foreign key still uses (MariaDB), so the removed table goes first.
bool p_points_at_changing_column(const pass_t& p, int64_t s) {
    for (const schema_column_t& c : p.saved.tables[(size_t)s].columns) {
        int64_t g = c.referenced_table_index, k = c.referenced_column_index;
        if (g < 0 || k < 0 || g == s) continue;
        int64_t t = p.edited_of(g);
        if (t < 0) continue;
        int64_t e = p.to_edited(g)[(size_t)k];
        if (e < 0) return true;
        const schema_column_t& target = p.saved.tables[(size_t)g].columns[(size_t)k];
        const schema_column_t& now = p.edited.tables[(size_t)t].columns[(size_t)e];
        if (target.name != now.name || !same_column_type(p.engine, target.resolved_type, now.resolved_type))
            return true;
    }
    return false;
}

void drop_tables_early(pass_t& p) {
    size_t n = p.saved.tables.size();
    for (size_t s = 0; s < n; s++) {
        if (p.edited_of((int64_t)s) >= 0) continue;
        for (const schema_table_t& t : p.edited.tables)
            if (p_same_table_name(p.nc, p.saved.tables[s].name, t.name)) p.dropped_early[s] = true;
        if (!p.kept_removed[s] && p_points_at_changing_column(p, (int64_t)s)) p.dropped_early[s] = true;
    }
    bool marked = true;
    while (marked) {
        marked = false;
        for (size_t s = 0; s < n; s++) {
            if (p.edited_of((int64_t)s) >= 0 || p.dropped_early[s]) continue;
            for (const schema_column_t& c : p.saved.tables[s].columns)
                if (c.referenced_table_index >= 0 && p.dropped_early[(size_t)c.referenced_table_index]) {
                    p.dropped_early[s] = true;
                    marked = true;
                    break;
                }
        }
    }
    std::vector<int64_t> order = order_tables_by_references(p.saved);
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if (p.dropped_early[(size_t)*it] && !p.kept_removed[(size_t)*it])
            p.emit(base::message("DROP TABLE %;", p.table_sql(p.saved.tables[(size_t)*it].name)));
}

void drop_tables_finally(pass_t& p) {
    std::vector<int64_t> order = order_tables_by_references(p.saved);
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if (p_dropped(p, *it) && !p.dropped_early[(size_t)*it])
            p.emit(base::message("DROP TABLE %;", p.table_sql(p.saved.tables[(size_t)*it].name)));
}

void rename_tables(pass_t& p) {
    std::vector<std::string> from, to;
    for (size_t s = 0; s < p.saved.tables.size(); s++) {
        int64_t t = p.edited_of((int64_t)s);
        if (t < 0) continue;
        const std::string& name = p.saved.tables[s].name;
        from.push_back(name);
        // Unrenamed, the table still holds its name against the others' renames.
        to.push_back(p_table_renamed(p, name, p.edited.tables[(size_t)t].name) ? p.edited.tables[(size_t)t].name
                                                                               : name);
    }
    for (const rename_step_t& step : rename_steps(from, to, p.nc.tables_exact, engine_name_limit(p.engine), true, true))
        p.emit(rename_table_sql(p.engine, step.from, step.to));
}

// =============================================================================================
// 3. Keys and indexes: changed columns, plans, primary keys, uniques
// =============================================================================================

void find_changed_columns(pass_t& p) {
    for (size_t s = 0; s < p.saved.tables.size(); s++) {
        const schema_table_t& st = p.saved.tables[s];
        p.changed[s].assign(st.columns.size(), false);
        int64_t t = p.edited_of((int64_t)s);
        if (t < 0) continue;
        const schema_table_t& et = p.edited.tables[(size_t)t];
        for (size_t j = 0; j < st.columns.size(); j++) {
            int64_t k = p.to_edited((int64_t)s)[j];
            if (k < 0) continue;
            const schema_column_t& a = st.columns[j];
            const schema_column_t& b = et.columns[(size_t)k];
            bool type =
                !p.kept_type[(size_t)t][(size_t)k] && !same_column_type(p.engine, a.resolved_type, b.resolved_type);
            p.changed[s][j] = type || (p.e.nullability_is_column_change && a.nullable != b.nullable);
        }
        if (p.e.indexed_columns_locked && !p_primary_key_changed(p, (int64_t)s))
            for (int64_t j : st.primary_key_columns)
                if (p.changed[s][(size_t)j]) p.restated[s] = true;
    }
}

// Whether the saved key (or index) is in the database: its live twin, or without a live table
// whether it could be made.
bool p_key_exists(pass_t& p, int64_t s, int64_t key, bool indexes) {
    const schema_table_t& st = p.saved.tables[(size_t)s];
    if (const table_t* live = p.live_of_saved(s)) return live_unique_keys(st, live, p.nc, indexes)[(size_t)key] >= 0;
    std::vector<std::string> scratch;
    const schema_unique_key_t& k = indexes ? st.indexes[(size_t)key] : st.unique_keys[(size_t)key];
    return unique_key_is_keyable(scratch, p.registry, st, k, indexes);
}

bool p_saved_key_is_index(pass_t& p, int64_t s, int64_t key) {
    const schema_table_t& st = p.saved.tables[(size_t)s];
    if (const table_t* live = p.live_of_saved(s)) {
        int64_t l = live_unique_keys(st, live, p.nc, false)[(size_t)key];
        if (l >= 0) return live->unique_keys[(size_t)l].index;
    }
    return unique_key_is_index(p.engine, p.saved.tables, s, key);
}

bool p_saved_unique_is_index(pass_t& p, int64_t s, int64_t column) {
    const schema_column_t& sc = p.saved.tables[(size_t)s].columns[(size_t)column];
    if (const table_t* live = p.live_of_saved(s))
        if (const column_t* lc = p_find_live_column(*live, sc.name, p.nc)) return lc->unique_index;
    return unique_is_index(p.engine, p.saved.tables, s, column);
}

void plan_keys(pass_t& p, int64_t t, bool indexes) {
    int64_t s = p.saved_of(t);
    const schema_table_t& st = p.saved.tables[(size_t)s];
    const schema_table_t& et = p.edited.tables[(size_t)t];
    const std::vector<schema_unique_key_t>& saved_keys = indexes ? st.indexes : st.unique_keys;
    const std::vector<schema_unique_key_t>& edited_keys = indexes ? et.indexes : et.unique_keys;
    key_plan_t& plan = indexes ? p.index_plans[(size_t)t] : p.unique_plans[(size_t)t];
    plan.drop.assign(saved_keys.size(), false);
    plan.add.assign(edited_keys.size(), false);
    plan.reused_name.assign(edited_keys.size(), "");
    std::vector<int64_t> pairs = matched_unique_keys(st, et, p.to_saved(t), indexes);
    std::vector<bool> kept(saved_keys.size(), false);
    for (int64_t m : pairs)
        if (m >= 0) kept[(size_t)m] = true;
    for (size_t m = 0; m < saved_keys.size(); m++)
        if (!kept[m] && !saved_keys[m].columns.empty() && p_key_exists(p, s, (int64_t)m, indexes)) plan.drop[m] = true;

    for (size_t k = 0; k < edited_keys.size(); k++) {
        const schema_unique_key_t& key = edited_keys[k];
        if (key.columns.empty()) continue;
        int64_t m = pairs[k];
        bool exists = m >= 0 && p_key_exists(p, s, m, indexes);
        bool type_change = false, restate = false;
        bool is_index = !indexes && exists && p_saved_key_is_index(p, s, m);
        if (m >= 0)
            for (int64_t j : saved_keys[(size_t)m].columns) {
                int64_t c = p.to_edited(s)[(size_t)j];
                const schema_column_t& sc = st.columns[(size_t)j];
                if (c >= 0 && !same_column_type(p.engine, sc.resolved_type, et.columns[(size_t)c].resolved_type))
                    type_change = true;
                if (p.e.indexed_columns_locked && p.changed[(size_t)s][(size_t)j]) restate = true;
                if (!indexes && p.e.renamed_column_keys_rule && is_index && c >= 0 &&
                    sc.name != et.columns[(size_t)c].name)
                    restate = true;
            }
        bool becomes = false;
        if (!indexes && is_index && !unique_key_is_index(p.engine, p.edited.tables, t, (int64_t)k)) {
            becomes = true;
            bool nullable = std::any_of(key.columns.begin(), key.columns.end(),
                                        [&](int64_t c) { return et.columns[(size_t)c].nullable; });
            if (nullable)
                p.note(
                    base::message("%'s % becomes a constraint, which the foreign key to it needs: % then counts "
                                  "NULL as a value, so rows alike with a NULL, which its index let in, make the "
                                  "change fail",
                                  et.name, key_line_text("unique", unique_key_columns(et, key)), p.e.display_name));
        }
        bool makeable =
            (type_change || m < 0) ? unique_key_is_keyable(p.out.notes, p.registry, et, key, indexes) : exists;
        if (exists && (restate || becomes || !makeable)) {
            plan.drop[(size_t)m] = true;
            if (makeable) {
                const table_t& w = p.work[(size_t)s];
                plan.reused_name[k] = indexes ? w.indexes[(size_t)m].name : w.unique_keys[(size_t)m].name;
            }
        }
        plan.add[k] = makeable && (becomes || restate || !exists);
    }
}

void drop_column_unique(pass_t& p, int64_t s, int64_t column, std::string_view table) {
    const column_t& w = p.work[(size_t)s].columns[(size_t)column];
    bool as_index = p_saved_unique_is_index(p, s, column) || w.unique_plain_index;
    p.emit(drop_constraint_sql(p.engine, as_index ? constraint_kind_t::INDEX : constraint_kind_t::UNIQUE, table,
                               w.unique_constraint_name));
    release_constraint_name(p.registry, constraint_kind_t::UNIQUE, table, w.unique_constraint_name);
}

// A unique on the edited column alone, named by the registry or by the name it had.
void add_column_unique(pass_t& p, int64_t t, int64_t column, std::string_view name) {
    const schema_table_t& et = p.edited.tables[(size_t)t];
    const std::string& c = et.columns[(size_t)column].name;
    if (unique_is_index(p.engine, p.edited.tables, t, column)) {
        p.emit(null_unique_index_sql(p.registry, et, one_name(c), name));
    } else if (name.empty()) {
        p.emit(base::message("ALTER TABLE % ADD %UNIQUE (%);", p.table_sql(et.name),
                             constraint_name_sql(p.registry, constraint_kind_t::UNIQUE, et.name, one_name(c)),
                             sql_name(p.engine, c)));
    } else {
        note_constraint_name(p.registry, constraint_kind_t::UNIQUE, et.name, name);
        p.emit(base::message("ALTER TABLE % ADD CONSTRAINT % UNIQUE (%);", p.table_sql(et.name),
                             constraint_sql_name(p.engine, name), sql_name(p.engine, c)));
    }
}

void drop_planned_keys(pass_t& p, int64_t t) {
    int64_t s = p.saved_of(t);
    const schema_table_t& et = p.edited.tables[(size_t)t];
    const table_t& w = p.work[(size_t)s];
    const key_plan_t& u = p.unique_plans[(size_t)t];
    for (size_t m = 0; m < u.drop.size(); m++) {
        if (!u.drop[m]) continue;
        bool as_index = p_saved_key_is_index(p, s, (int64_t)m) || w.unique_keys[m].plain_index;
        p.emit(drop_constraint_sql(p.engine, as_index ? constraint_kind_t::INDEX : constraint_kind_t::UNIQUE, et.name,
                                   w.unique_keys[m].name));
        release_constraint_name(p.registry, constraint_kind_t::UNIQUE, et.name, w.unique_keys[m].name);
    }
    const key_plan_t& x = p.index_plans[(size_t)t];
    for (size_t m = 0; m < x.drop.size(); m++) {
        if (!x.drop[m]) continue;
        p.emit(drop_constraint_sql(p.engine, constraint_kind_t::INDEX, et.name, w.indexes[m].name));
        release_constraint_name(p.registry, constraint_kind_t::INDEX, et.name, w.indexes[m].name);
    }
}

void add_planned_keys(pass_t& p, int64_t t) {
    const schema_table_t& et = p.edited.tables[(size_t)t];
    const key_plan_t& u = p.unique_plans[(size_t)t];
    for (size_t k = 0; k < u.add.size(); k++) {
        if (!u.add[k]) continue;
        const schema_unique_key_t& key = et.unique_keys[k];
        if (unique_key_is_index(p.engine, p.edited.tables, t, (int64_t)k)) {
            std::vector<std::string> names = names_of(et, key.columns);
            p.emit(null_unique_index_sql(p.registry, et, names, u.reused_name[k]));
        } else {
            p.emit(base::message("ALTER TABLE % ADD %;", p.table_sql(et.name),
                                 unique_key_sql(et, key, p.registry, u.reused_name[k], false)));
        }
    }
    const key_plan_t& x = p.index_plans[(size_t)t];
    for (size_t k = 0; k < x.add.size(); k++)
        if (x.add[k]) p.emit(index_sql(et, et.indexes[k], p.registry, x.reused_name[k], false));
}

// =============================================================================================
// 4. Foreign keys
// =============================================================================================

// The saved foreign key's name, as its first column's work column carries it.
const column_t& foreign_key_column(const pass_t& p, int64_t s, int64_t key) {
    const schema_foreign_key_t& f = p.saved.tables[(size_t)s].foreign_keys[(size_t)key];
    return p.work[(size_t)s].columns[(size_t)f.columns[0]];
}

void mark_kept_foreign_keys(pass_t& p) {
    for (size_t s = 0; s < p.saved.tables.size(); s++) {
        int64_t t = p.edited_of((int64_t)s);
        if (t < 0) continue;
        for (size_t f = 0; f < p.saved.tables[s].foreign_keys.size(); f++) {
            int64_t k = p_kept_foreign_key(p.engine, p.saved, p.edited, p.match, (int64_t)s, (int64_t)f);
            if (k >= 0) p.kept_fk[(size_t)t][(size_t)k] = true;
        }
    }
    p.registry.refused_cascades = refused_cascades(p.edited.tables, p.engine, p.kept_fk);
}

void keep_fitting_types(pass_t& p) {
    if (!p.e.reference_types_alike) return;
    auto current = [&](int64_t t, int64_t c) -> const std::string& {
        if (p.kept_type[(size_t)t][(size_t)c]) {
            int64_t s = p.saved_of(t);
            return p.saved.tables[(size_t)s].columns[(size_t)p.to_saved(t)[(size_t)c]].resolved_type;
        }
        return p.edited.tables[(size_t)t].columns[(size_t)c].resolved_type;
    };
    bool marked = true;
    while (marked) {
        marked = false;
        for (size_t t = 0; t < p.edited.tables.size(); t++) {
            int64_t s = p.saved_of((int64_t)t);
            if (s < 0) continue;
            const schema_table_t& et = p.edited.tables[t];
            const schema_table_t& st = p.saved.tables[(size_t)s];
            for (size_t c = 0; c < et.columns.size(); c++) {
                const schema_column_t& ec = et.columns[c];
                int64_t j = p.to_saved((int64_t)t)[c];
                if (ec.foreign_key < 0 || j < 0) continue;
                const schema_column_t& sc = st.columns[(size_t)j];
                if (sc.foreign_key < 0 ||
                    p_kept_foreign_key(p.engine, p.saved, p.edited, p.match, s, sc.foreign_key) != ec.foreign_key)
                    continue;
                const schema_foreign_key_t& sf = st.foreign_keys[(size_t)sc.foreign_key];
                size_t at = (size_t)(std::find(sf.columns.begin(), sf.columns.end(), j) - sf.columns.begin());
                const schema_column_t& starget =
                    p.saved.tables[(size_t)sf.target_table].columns[(size_t)sf.target_columns[at]];
                if (!key_types_fit(p.engine, sc.resolved_type, starget.resolved_type)) continue;
                const schema_foreign_key_t& ef = et.foreign_keys[(size_t)ec.foreign_key];
                size_t eat = (size_t)(std::find(ef.columns.begin(), ef.columns.end(), (int64_t)c) - ef.columns.begin());
                int64_t g = ef.target_table, gc = ef.target_columns[eat];
                bool target_matched = p.saved_of(g) >= 0 && p.to_saved(g)[(size_t)gc] >= 0;
                const std::string& target_type =
                    target_matched ? current(g, gc) : p.edited.tables[(size_t)g].columns[(size_t)gc].resolved_type;
                if (key_types_fit(p.engine, current((int64_t)t, (int64_t)c), target_type)) continue;
                const schema_table_t& gt = p.edited.tables[(size_t)g];
                p.note(
                    base::message("% can't make %.% % and %.% %: its foreign key needs both alike, so neither is "
                                  "changed",
                                  p.e.display_name, et.name, ec.name, ec.resolved_type, gt.name,
                                  gt.columns[(size_t)gc].name, gt.columns[(size_t)gc].resolved_type));
                p.kept_type[t][c] = true;
                if (target_matched) p.kept_type[(size_t)g][(size_t)gc] = true;
                marked = true;
            }
        }
    }
}

// The key a foreign key points at (or, for its own side, its own columns) changes.
bool p_target_key_changes(const pass_t& p, int64_t g, std::span<const int64_t> columns) {
    const schema_table_t& gt = p.saved.tables[(size_t)g];
    int64_t e = p.edited_of(g);
    if (p_columns_begin_with(gt.primary_key_columns, columns) && (p_primary_key_changed(p, g) || p.restated[(size_t)g]))
        return true;
    if (columns.size() == 1 && gt.columns[(size_t)columns[0]].unique) {
        int64_t c = e < 0 ? -1 : p.to_edited(g)[(size_t)columns[0]];
        if (c < 0 || !p.edited.tables[(size_t)e].columns[(size_t)c].unique) return true;
    }
    if (e < 0) return false;
    const key_plan_t& u = p.unique_plans[(size_t)e];
    for (size_t m = 0; m < u.drop.size(); m++)
        if (u.drop[m] && p_columns_begin_with(gt.unique_keys[m].columns, columns)) return true;
    const key_plan_t& x = p.index_plans[(size_t)e];
    for (size_t m = 0; m < x.drop.size(); m++)
        if (x.drop[m] && p_columns_begin_with(gt.indexes[m].columns, columns)) return true;
    return false;
}

void drop_foreign_key(pass_t& p, int64_t s, int64_t key, bool with_index) {
    const column_t& w = foreign_key_column(p, s, key);
    const std::string& table = p.saved.tables[(size_t)s].name;
    p.emit(drop_constraint_sql(p.engine, constraint_kind_t::FOREIGN, table, w.foreign_key_name));
    release_constraint_name(p.registry, constraint_kind_t::FOREIGN, p.work[(size_t)s].name, w.foreign_key_name);
    if (with_index && !w.foreign_key_index.empty()) {
        p.emit(drop_constraint_sql(p.engine, constraint_kind_t::INDEX, table, w.foreign_key_index));
        // Gone: a later rename of the column has no index to take along.
        const schema_foreign_key_t& f = p.saved.tables[(size_t)s].foreign_keys[(size_t)key];
        p.work[(size_t)s].columns[(size_t)f.columns[0]].foreign_key_index.clear();
    }
}

void drop_broken_foreign_keys(pass_t& p) {
    for (size_t s = 0; s < p.saved.tables.size(); s++) {
        int64_t t = p.edited_of((int64_t)s);
        if (p.e.rebuilds_tables && (t < 0 || p.remade[(size_t)t])) continue;
        const schema_table_t& st = p.saved.tables[s];
        for (size_t f = 0; f < st.foreign_keys.size(); f++) {
            const schema_foreign_key_t& fk = st.foreign_keys[f];
            bool drop = false;
            if (t < 0) {
                if (!p_dropped(p, (int64_t)s)) continue;
                int64_t g = fk.target_table;
                if (p.edited_of(g) < 0) {
                    drop = refers_back(p.saved, g, (int64_t)s, p.match.table_in_second);
                } else {
                    for (int64_t c : fk.target_columns)
                        if (p.to_edited(g)[(size_t)c] < 0) drop = true;
                    drop = drop || p_target_key_changes(p, g, fk.target_columns);
                }
            } else {
                drop = p_kept_foreign_key(p.engine, p.saved, p.edited, p.match, (int64_t)s, (int64_t)f) < 0;
            }
            if (drop) drop_foreign_key(p, (int64_t)s, (int64_t)f, t >= 0);
        }
    }
}

void drop_foreign_keys_to_remake(pass_t& p) {
    for (size_t s = 0; s < p.saved.tables.size(); s++) {
        int64_t t = p.edited_of((int64_t)s);
        if (t < 0 || p.remade[(size_t)t] || p.e.rebuilds_tables) continue;
        const schema_table_t& st = p.saved.tables[s];
        for (size_t f = 0; f < st.foreign_keys.size(); f++) {
            const schema_foreign_key_t& fk = st.foreign_keys[f];
            int64_t g = fk.target_table;
            int64_t k = p_kept_foreign_key(p.engine, p.saved, p.edited, p.match, (int64_t)s, (int64_t)f);
            if (p.edited_of(g) < 0 || k < 0) continue;
            bool remake = false;
            const std::string& old_name = p.saved.tables[(size_t)g].name;
            const std::string& new_name = p.edited.tables[(size_t)p.edited_of(g)].name;
            auto capitals = [](std::string_view n) {
                return std::any_of(n.begin(), n.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
            };
            if (p.e.capitals_in_referenced_names && !p.nc.tables_exact && p_table_renamed(p, old_name, new_name) &&
                (capitals(old_name) || capitals(new_name)))
                remake = true;
            if (p.e.reference_types_alike) {
                if (p.restated[(size_t)g]) remake = true;
                for (size_t i = 0; i < fk.columns.size(); i++)
                    if (p.changed[s][(size_t)fk.columns[i]] || p.changed[(size_t)g][(size_t)fk.target_columns[i]])
                        remake = true;
            }
            if (p_target_key_changes(p, g, fk.target_columns)) remake = true;
            if (p.e.foreign_keys_make_indexes && p_target_key_changes(p, (int64_t)s, fk.columns)) remake = true;
            if (!remake) continue;
            std::string name = foreign_key_column(p, (int64_t)s, (int64_t)f).foreign_key_name;
            drop_foreign_key(p, (int64_t)s, (int64_t)f, false);
            p.readds.push_back({t, k, name});
        }
    }
}

void add_new_foreign_keys(pass_t& p, int64_t t) {
    if (p.e.rebuilds_tables) return;
    int64_t s = p.saved_of(t);
    const schema_table_t& et = p.edited.tables[(size_t)t];
    for (size_t k = 0; k < et.foreign_keys.size(); k++) {
        const schema_foreign_key_t& fk = et.foreign_keys[k];
        int64_t j = p.to_saved(t)[(size_t)fk.columns[0]];
        if (j >= 0) {
            const schema_column_t& sc = p.saved.tables[(size_t)s].columns[(size_t)j];
            if (sc.foreign_key >= 0 &&
                p_kept_foreign_key(p.engine, p.saved, p.edited, p.match, s, sc.foreign_key) == (int64_t)k)
                continue;
        }
        if (!reference_is_keyable(p.out.notes, p.registry, p.edited.tables, et, fk)) continue;
        std::string sql = base::message("ALTER TABLE % ADD %;", p.table_sql(et.name),
                                        schema_foreign_key_sql(p.edited.tables, et, fk, p.registry, "", false, false));
        // A target that doesn't stand as edited yet (later in a reference cycle) is waited for.
        if (fk.target_table != t && !p.present[(size_t)fk.target_table])
            p.deferred.push_back(std::move(sql));
        else
            p.emit(std::move(sql));
    }
}

// =============================================================================================
// 5. Columns of a kept table
// =============================================================================================

// One kept table's change, from its first step to its last: the view of the table (set once by
// table_step) and what the steps pass on to later ones.
struct table_step_t {
    int64_t s = 0, t = 0;
    const schema_table_t* st = nullptr;  // saved
    const schema_table_t* et = nullptr;  // edited
    const table_t* w = nullptr;          // the work table
    const table_t* live = nullptr;
    bool remade = false;
    std::span<const int64_t> to_saved, to_edited;
    bool key_changed = false;
    std::vector<bool> reused;  // per saved column: removed, and a new column takes its name
    std::vector<bool> late, done;
    std::vector<bool> had, wants;
    std::vector<std::string> remembered;  // per edited column: a unique dropped for a rename
    std::vector<std::string> late_statements;
    std::vector<std::string> order;     // running column order
    bool deferred_key = false;          // the key is replaced in one statement at step 9
    std::string restated_name;          // the key's name when it is restated around a column change
    std::string key_columns;            // new numbered columns added with the key: "COLUMN id …, ADD "
    std::vector<int64_t> late_uniques;  // edited columns added with the key whose unique comes after it
    std::vector<bool> unnumbered;       // per saved column: lost its numbering before the key went
    std::vector<bool> with_key;         // per edited column: added in the statement that makes the key
};

table_step_t table_step(const pass_t& p, int64_t t) {
    table_step_t ts;
    ts.t = t;
    ts.s = p.saved_of(t);
    ts.st = &p.saved.tables[(size_t)ts.s];
    ts.et = &p.edited.tables[(size_t)t];
    ts.w = &p.work[(size_t)ts.s];
    ts.live = p.live_of_saved(ts.s);
    ts.remade = p.remade[(size_t)t];
    ts.to_saved = p.to_saved(t);
    ts.to_edited = p.to_edited(ts.s);
    ts.key_changed = p_primary_key_changed(p, ts.s);
    return ts;
}

void drop_primary_key(pass_t& p, const table_step_t& ts) {
    p.emit(drop_constraint_sql(p.engine, constraint_kind_t::PRIMARY, ts.et->name, ts.w->primary_key_name));
}

const column_t* live_column(const pass_t& p, const table_step_t& ts, int64_t saved_column) {
    if (!ts.live || saved_column < 0) return nullptr;
    return p_find_live_column(*ts.live, p.saved.tables[(size_t)ts.s].columns[(size_t)saved_column].name, p.nc);
}

// The saved column as it stands, without its numbering (MariaDB, MySQL).
void drop_saved_numbering(pass_t& p, const table_step_t& ts, int64_t j) {
    const column_t* lc = live_column(p, ts, j);
    const schema_column_t& sc = ts.st->columns[(size_t)j];
    p.emit(change_column_sql(p.engine, p.table_sql(ts.et->name), sql_name(p.engine, sc.name),
                             written_type(p.engine, sc.resolved_type, p.registry.server_version).written, sc.nullable,
                             preserve_column_definition(sc, lc, p.registry, false, true, false),
                             {lc->type_name, lc->collation}, true));
}

// The column as its change writes it: the edited one, or with its saved type where a foreign key
// keeps the type.
schema_column_t definition_column(const pass_t& p, const table_step_t& ts, int64_t c) {
    schema_column_t d = p.edited.tables[(size_t)ts.t].columns[(size_t)c];
    int64_t j = p.to_saved(ts.t)[(size_t)c];
    if (j >= 0 && p.kept_type[(size_t)ts.t][(size_t)c])
        d.resolved_type = p.saved.tables[(size_t)ts.s].columns[(size_t)j].resolved_type;
    return d;
}

std::string column_text(pass_t& p, const table_step_t& ts, int64_t c) {
    int64_t j = p.to_saved(ts.t)[(size_t)c];
    const column_t* lc = live_column(p, ts, j);
    const schema_column_t& sc = p.saved.tables[(size_t)ts.s].columns[(size_t)j];
    if (ts.late[(size_t)c]) return preserve_column_definition(sc, lc, p.registry, ts.had[(size_t)c], true, false);
    schema_column_t d = definition_column(p, ts, c);
    bool same = same_column_type(p.engine, sc.resolved_type, d.resolved_type);
    return preserve_column_definition(d, lc, p.registry, ts.wants[(size_t)c], same, false);
}

void drop_removed_column(pass_t& p, table_step_t& ts, int64_t j) {
    const schema_table_t& st = p.saved.tables[(size_t)ts.s];
    const schema_table_t& et = p.edited.tables[(size_t)ts.t];
    const schema_column_t& sc = st.columns[(size_t)j];
    if (p.e.indexed_columns_locked && in_unheld_index(st, ts.live, sc.name, p.nc)) {
        p.note(base::message("% can't drop %.% while an index besides its keys is on it: drop the index first",
                             p.e.display_name, et.name, sc.name));
        return;
    }
    if (ts.live) {
        std::vector<int64_t> held = live_unique_keys(st, ts.live, p.nc, false);
        for (size_t l = 0; l < ts.live->unique_keys.size(); l++) {
            const unique_key_t& k = ts.live->unique_keys[l];
            bool holds = std::any_of(k.columns.begin(), k.columns.end(),
                                     [&](const std::string& n) { return p_same_column_name(p.nc, n, sc.name); });
            if (k.columns.empty() || !holds || std::find(held.begin(), held.end(), (int64_t)l) != held.end()) continue;
            p.emit(drop_constraint_sql(p.engine,
                                       k.index || k.plain_index ? constraint_kind_t::INDEX : constraint_kind_t::UNIQUE,
                                       et.name, k.name));
        }
    }
    if (p.e.indexed_columns_locked) {
        if (sc.unique) drop_column_unique(p, ts.s, j, et.name);
        const column_t* lc = live_column(p, ts, j);
        if (lc && !lc->default_name.empty())
            p.emit(base::message(p.e.drop_constraint_sql, p.table_sql(et.name),
                                 constraint_sql_name(p.engine, lc->default_name)));
    }
    p.emit(base::message("ALTER TABLE % DROP COLUMN %;", p.table_sql(et.name), sql_name(p.engine, sc.name)));
}

std::string full_change(pass_t& p, const table_step_t& ts, int64_t c, const schema_column_t& d, bool nullable,
                        bool numbered) {
    int64_t j = p.to_saved(ts.t)[(size_t)c];
    const schema_column_t& sc = p.saved.tables[(size_t)ts.s].columns[(size_t)j];
    const column_t* lc = live_column(p, ts, j);
    bool same = same_column_type(p.engine, sc.resolved_type, d.resolved_type);
    schema_column_t copy = d;
    copy.nullable = nullable;
    old_column_t old;
    if (lc) old = {lc->type_name, lc->collation};
    const std::string& table = p.edited.tables[(size_t)ts.t].name;
    return change_column_sql(p.engine, p.table_sql(table), sql_name(p.engine, d.name),
                             written_type(p.engine, d.resolved_type, p.registry.server_version).written, nullable,
                             preserve_column_definition(copy, lc, p.registry, numbered, same, false), old, same);
}

void add_column(pass_t& p, table_step_t& ts, int64_t c, const std::string& clause) {
    const schema_table_t& et = p.edited.tables[(size_t)ts.t];
    const schema_column_t& col = et.columns[(size_t)c];
    std::string reference;
    if (p.e.rebuilds_tables && col.foreign_key >= 0) {
        const schema_foreign_key_t& fk = et.foreign_keys[(size_t)col.foreign_key];
        if (reference_is_keyable(p.out.notes, p.registry, p.edited.tables, et, fk))
            reference = schema_foreign_key_sql(p.edited.tables, et, fk, p.registry, "", true, false);
    }
    column_unmade(p.out.notes, p.registry, et, col);
    bool keyable = p_type_keyable(p.engine, col.resolved_type, false);
    bool as_index = unique_is_index(p.engine, p.edited.tables, ts.t, c);
    bool inline_unique = !col.unique || (!as_index && !p_restates_columns(p.e)) || !keyable;
    std::vector<std::string> scratch;  // step 9 says why a key can't be made
    // A numbered column stands only as a key: it comes in the statement that makes the key, and so
    // do the new columns after it, which may be placed after it.
    bool numbered_key =
        p_restates_columns(p.e) && ts.key_changed && col.auto_increment && key_is_keyable(scratch, p.registry, et);
    if (numbered_key || !ts.key_columns.empty()) {
        std::string_view words = p.e.add_column_words;
        if (words.starts_with("ADD ")) words.remove_prefix(4);
        ts.key_columns += base::message("%1 %2 %3%4%5%6, ADD ", words, sql_name(p.engine, col.name),
                                        schema_column_sql(col, et, p.registry, inline_unique),
                                        reference.empty() ? "" : " ", reference, clause);
        if (!inline_unique) ts.late_uniques.push_back(c);
        return;
    }
    // The reference's space comes with the message: " " + text (or appending the text to " ") draws
    // g++ 12's false -Wrestrict warning in release builds.
    p.emit(base::message("ALTER TABLE %1 %2 %3 %4%5%6%7;", p.table_sql(et.name), p.e.add_column_words,
                         sql_name(p.engine, col.name), schema_column_sql(col, et, p.registry, inline_unique),
                         reference.empty() ? "" : " ", reference, clause));
    if (!inline_unique) add_column_unique(p, ts.t, c, "");
}

void change_kept_column(pass_t& p, table_step_t& ts, int64_t c, const std::string& clause) {
    const schema_table_t& et = p.edited.tables[(size_t)ts.t];
    const schema_column_t& col = et.columns[(size_t)c];
    int64_t j = p.to_saved(ts.t)[(size_t)c];
    const schema_column_t& sc = p.saved.tables[(size_t)ts.s].columns[(size_t)j];
    const column_t* lc = live_column(p, ts, j);
    schema_column_t d = definition_column(p, ts, c);
    bool same = same_column_type(p.engine, sc.resolved_type, d.resolved_type);
    bool had = ts.had[(size_t)c], wants = ts.wants[(size_t)c], late = ts.late[(size_t)c];
    std::string table = p.table_sql(et.name), column = sql_name(p.engine, col.name);

    if (!same || (col.unique && !sc.unique)) column_unmade(p.out.notes, p.registry, et, d);
    bool restates = p_restates_columns(p.e);
    bool drops_numbering = restates && had && !wants;
    bool unchanged = same && sc.nullable == col.nullable && !drops_numbering && !(restates && wants && !had);
    if (p.engine == engine_t::POSTGRES) {
        if (had && !wants) p.emit(base::message(DROP_IDENTITY_SQL, table, column));
        if (!had && wants) {
            ts.late_statements.push_back(base::message(ADD_IDENTITY_SQL, table, column, p.e.auto_increment_clause));
            ts.late_statements.push_back(identity_start_sql(p.engine, et.name, col.name));
        }
    }
    if (p.e.identity_change_remakes_table && had != wants)
        p.note(base::message("% can't % % on %.% without making the table again", p.e.display_name,
                             wants ? "add" : "remove", p.e.auto_increment_word, et.name, col.name));
    bool computed = !restates && lc && p_is_computed_column(p.engine, *lc);
    bool skip = unchanged || ts.done[(size_t)c] || computed;
    if (computed && !unchanged && !ts.done[(size_t)c])
        p.note(base::message("% makes %.%'s values itself: its type and NULL can't be changed", p.e.display_name,
                             et.name, col.name));
    bool complete = false;
    if (!clause.empty()) {
        p.emit(base::message(p.e.modify_column_sql, table, column, column_text(p, ts, c), clause));
        complete = skip || !late;
    }
    if (!complete && !skip) {
        if (p.e.indexed_columns_locked) {
            if (in_unheld_index(p.saved.tables[(size_t)ts.s], ts.live, sc.name, p.nc)) {
                p.note(
                    base::message("% can't change %.% while an index besides its keys is on it: drop the index first",
                                  p.e.display_name, et.name, col.name));
            } else {
                std::string kept_unique;
                if (sc.unique && col.unique && ts.remembered[(size_t)c].empty()) {
                    kept_unique = p.work[(size_t)ts.s].columns[(size_t)j].unique_constraint_name;
                    drop_column_unique(p, ts.s, j, et.name);
                }
                bool had_default = lc && !lc->default_name.empty();
                if (had_default)
                    p.emit(
                        base::message(p.e.drop_constraint_sql, table, constraint_sql_name(p.engine, lc->default_name)));
                p.emit(full_change(p, ts, c, d, col.nullable, wants));
                if (had_default)
                    p.emit(base::message(p.e.add_default_constraint_sql, table,
                                         constraint_sql_name(p.engine, lc->default_name), lc->extra_definition,
                                         column));
                if (!kept_unique.empty()) add_column_unique(p, ts.t, c, kept_unique);
            }
        } else if (late) {
            // The new key may name the column: its type comes first (a text column in a key
            // needs a length), its numbering and NULL after the key.
            if (drops_numbering)
                p.emit(full_change(p, ts, c, d, false, false));
            else if (!same)
                p.emit(full_change(p, ts, c, d, sc.nullable, had));
            ts.late_statements.push_back(full_change(p, ts, c, d, col.nullable, wants));
        } else {
            p.emit(full_change(p, ts, c, d, col.nullable, wants));
        }
    }
    if (col.unique && !sc.unique && p_type_keyable(p.engine, col.resolved_type, false))
        add_column_unique(p, ts.t, c, "");
    if (!ts.remembered[(size_t)c].empty()) add_column_unique(p, ts.t, c, ts.remembered[(size_t)c]);
}

// =============================================================================================
// 6. The pass
// =============================================================================================

// The index the server made for a foreign key without a name is named after the key's lead
// column, keeps that name when the column is renamed, and is told from an index of the user's
// only by it: it is renamed with its column where the server can, so that it stays the key's own.
void rename_foreign_key_index(pass_t& p, const table_step_t& ts, int64_t j, std::string_view from,
                              std::string_view to) {
    if (j < 0 || p.e.rename_index_sql.empty() || !p_version_at_least(p.registry.server_version, p.e.rename_index_from))
        return;
    column_t& w = p.work[(size_t)ts.s].columns[(size_t)j];
    const std::string& table = ts.et->name;
    if (w.foreign_key_index.empty() || !p_same_column_name(p.nc, w.foreign_key_index, from) ||
        constraint_name_is_taken(p.registry, constraint_kind_t::INDEX, table, to))
        return;
    p.emit(base::message(p.e.rename_index_sql, p.table_sql(table), sql_name(p.engine, w.foreign_key_index),
                         sql_name(p.engine, to)));
    release_constraint_name(p.registry, constraint_kind_t::INDEX, table, w.foreign_key_index);
    note_constraint_name(p.registry, constraint_kind_t::INDEX, table, to);
    w.foreign_key_index = std::string(to);
}

// Steps 1-6 of a kept table: keys that go, names freed, column renames.
void begin_table_change(pass_t& p, table_step_t& ts, int64_t t) {
    ts = table_step(p, t);
    const schema_table_t& st = *ts.st;
    const schema_table_t& et = *ts.et;
    const table_t& w = *ts.w;
    const bool remade = ts.remade;
    size_t n = et.columns.size();
    std::span<const int64_t> to_saved = ts.to_saved, to_edited = ts.to_edited;
    ts.reused.assign(st.columns.size(), false);
    ts.unnumbered.assign(st.columns.size(), false);
    for (size_t j = 0; j < st.columns.size(); j++)
        ts.reused[j] = to_edited[j] < 0 && p_find_schema_column(et, st.columns[j].name, p.nc) >= 0;
    bool& deferred_key = ts.deferred_key;
    deferred_key = !st.primary_key_columns.empty() && !p.e.replace_primary_key_sql.empty() && ts.key_changed;
    for (int64_t j : st.primary_key_columns)
        if (ts.reused[(size_t)j]) deferred_key = false;
    ts.late.assign(n, false);
    ts.done.assign(n, false);
    ts.had.assign(n, false);
    ts.wants.assign(n, false);
    ts.remembered.assign(n, "");
    for (size_t c = 0; c < n; c++) {
        int64_t j = to_saved[c];
        const schema_column_t& col = et.columns[c];
        const column_t* lc = live_column(p, ts, j);
        ts.had[c] = lc ? lc->auto_increment : j >= 0 && st.columns[(size_t)j].auto_increment;
        // A numbered column that stays in a changed key stays numbered; MariaDB and MySQL keep a
        // numbered column only where it begins a key, so there it must begin the new one.
        bool keeps_key = col.primary_key && (!p_restates_columns(p.e) || et.primary_key_columns[0] == (int64_t)c);
        ts.wants[c] = (!lc || ts.key_changed) ? col.auto_increment || (lc && lc->auto_increment && keeps_key)
                                              : lc->auto_increment;
        if (p_restates_columns(p.e) && ts.key_changed && j >= 0)
            ts.late[c] = (col.nullable && st.columns[(size_t)j].primary_key) || (ts.wants[c] && !ts.had[c]);
    }

    // 1-4: keys that go or must be re-made. A numbered column loses its numbering before its key
    // goes; a kept one that stays numbered gets it back after the new key.
    if (!remade && !st.primary_key_columns.empty() && ts.key_changed && !deferred_key) {
        for (int64_t j : st.primary_key_columns) {
            const column_t* lc = live_column(p, ts, j);
            if (!p_restates_columns(p.e) || !lc || !lc->auto_increment) continue;
            drop_saved_numbering(p, ts, j);
            ts.unnumbered[(size_t)j] = true;
            if (int64_t c = to_edited[(size_t)j]; c >= 0) {
                ts.had[(size_t)c] = false;
                ts.late[(size_t)c] = ts.late[(size_t)c] || ts.wants[(size_t)c];
            }
        }
        drop_primary_key(p, ts);
        release_constraint_name(p.registry, constraint_kind_t::PRIMARY, et.name, w.primary_key_name);
    }
    if (p.restated[(size_t)ts.s]) {
        drop_primary_key(p, ts);
        release_constraint_name(p.registry, constraint_kind_t::PRIMARY, et.name, w.primary_key_name);
        ts.restated_name = w.primary_key_name;
    }
    if (!remade) {
        for (size_t c = 0; c < n; c++) {
            int64_t j = to_saved[c];
            if (j < 0 || !st.columns[(size_t)j].unique) continue;
            const schema_column_t& col = et.columns[c];
            if (!col.unique) {
                drop_column_unique(p, ts.s, j, et.name);
            } else if (p.e.renamed_column_keys_rule && col.name != st.columns[(size_t)j].name &&
                       p_saved_unique_is_index(p, ts.s, j)) {
                ts.remembered[c] = w.columns[(size_t)j].unique_constraint_name;
                drop_column_unique(p, ts.s, j, et.name);
            }
        }
        drop_planned_keys(p, t);
    }

    // 5: removed columns whose names new columns take.
    std::vector<std::string> spare_taken;
    for (const schema_column_t& c : st.columns) spare_taken.push_back(c.name);
    for (const schema_column_t& c : et.columns) spare_taken.push_back(c.name);
    for (size_t j = 0; j < st.columns.size(); j++) {
        if (!ts.reused[j]) continue;
        if (remade) {
            std::string spare = spare_name(st.columns[j].name, spare_taken, p.nc.columns_exact,
                                           engine_name_limit(p.engine), false, "_old");
            spare_taken.push_back(spare);
            p.emit(rename_column_sql(p.engine, et.name, st.columns[j].name, spare, "").sql);
        } else {
            drop_removed_column(p, ts, (int64_t)j);
        }
    }

    // 6: column renames.
    std::vector<std::string> from, to;
    std::vector<int64_t> pair_column;
    for (size_t c = 0; c < n; c++) {
        if (to_saved[c] < 0) continue;
        from.push_back(st.columns[(size_t)to_saved[c]].name);
        to.push_back(et.columns[c].name);
        pair_column.push_back((int64_t)c);
    }
    for (const rename_step_t& step : rename_steps(from, to, p.nc.columns_exact, engine_name_limit(p.engine), false)) {
        int64_t c = pair_column[(size_t)step.index];
        rename_column_t r = rename_column_sql(p.engine, et.name, step.from, step.to, column_text(p, ts, c));
        p.emit(r.sql);
        if (r.restates && !ts.late[(size_t)c]) ts.done[(size_t)c] = true;
        rename_foreign_key_index(p, ts, to_saved[(size_t)c], step.from, step.to);
    }
}

// Steps 7-13 of a kept table, after begin_table_change.
void finish_table_change(pass_t& p, table_step_t& ts) {
    const int64_t t = ts.t;
    const schema_table_t& st = *ts.st;
    const schema_table_t& et = *ts.et;
    size_t n = et.columns.size();
    std::span<const int64_t> to_saved = ts.to_saved, to_edited = ts.to_edited;

    // 7: a remade table is made again as a whole.
    if (ts.remade) {
        remake_table(p.out.statements, p.out.notes, p.edited, t, st, to_saved, ts.live, *ts.w, p.registry, p.present,
                     p.deferred, p.taken_names);
        return;
    }

    // 8: a removed numbered column loses its numbering before the key moves off it (MariaDB
    // refuses a numbered column that is no key), then columns in edited order.
    if (p_restates_columns(p.e) && ts.key_changed)
        for (size_t j = 0; j < st.columns.size(); j++) {
            const column_t* lc = live_column(p, ts, (int64_t)j);
            if (to_edited[j] >= 0 || ts.reused[j] || ts.unnumbered[j] || !lc || !lc->auto_increment) continue;
            drop_saved_numbering(p, ts, (int64_t)j);
        }
    for (size_t j = 0; j < st.columns.size(); j++)
        if (to_edited[j] >= 0) ts.order.push_back(et.columns[(size_t)to_edited[j]].name);
    ts.with_key.assign(n, false);
    for (size_t c = 0; c < n; c++) {
        const schema_column_t& col = et.columns[c];
        int64_t j = to_saved[c];
        bool added = j < 0;
        column_place_t place = place_column(p.engine, ts.order, et, (int64_t)c, added);
        // A column that comes with the key is not there yet: a move goes after the nearest column
        // before it that stands, and the new columns are placed around it when they come.
        if (!added && c > 0 && ts.with_key[c - 1] && !place.clause.empty()) {
            int64_t k = (int64_t)c - 1;
            while (k >= 0 && ts.with_key[(size_t)k]) k--;
            place.clause = k < 0
                               ? std::string(p.e.first_column_clause)
                               : base::message(p.e.after_column_clause, sql_name(p.engine, et.columns[(size_t)k].name));
        }
        if (place.moved && !p.e.reorders_columns)
            p.note(base::message("% can't place %.%: it stays %", p.e.display_name, et.name, col.name,
                                 added ? "at the end" : "where it was"));
        if (!p.e.array_types && col.resolved_type.ends_with("[]")) {
            if (added || st.columns[(size_t)j].resolved_type != col.resolved_type)
                array_column_unmade(p.out.notes, p.registry, et, col);
            continue;
        }
        if (added) {
            add_column(p, ts, (int64_t)c, place.clause);
            ts.with_key[c] = !ts.key_columns.empty();
        } else {
            change_kept_column(p, ts, (int64_t)c, place.clause);
        }
    }

    // 9: the primary key.
    const bool deferred_key = ts.deferred_key;
    const std::string& restated_name = ts.restated_name;
    if (deferred_key || ts.key_changed || p.restated[(size_t)ts.s]) {
        if (!et.primary_key_columns.empty()) {
            bool ok = key_is_keyable(p.out.notes, p.registry, et);
            if (deferred_key && ok)
                p.emit(base::message(p.e.replace_primary_key_sql, p.table_sql(et.name),
                                     ts.key_columns + primary_key_sql(et, p.registry, "", false)));
            else if (deferred_key)
                drop_primary_key(p, ts);
            else if (ok)
                p.emit(base::message("ALTER TABLE %1 ADD %2%3;", p.table_sql(et.name), ts.key_columns,
                                     primary_key_sql(et, p.registry, restated_name, false)));
        } else if (deferred_key) {
            drop_primary_key(p, ts);
        }
    }

    // 10-13.
    for (int64_t c : ts.late_uniques) add_column_unique(p, t, c, "");
    for (std::string& sql : ts.late_statements) p.emit(std::move(sql));
    add_planned_keys(p, t);
    add_new_foreign_keys(p, t);
    for (size_t j = 0; j < st.columns.size(); j++)
        if (to_edited[j] < 0 && !ts.reused[j]) drop_removed_column(p, ts, (int64_t)j);
}

void create_table(pass_t& p, int64_t t) {
    if (p.edited.tables[(size_t)t].columns.empty()) return;
    p.present[(size_t)t] = true;
    std::vector<std::string> extra;
    std::string sql = schema_create_table_sql(p.edited.tables, t, p.present, p.deferred, extra, p.registry, p.out.notes,
                                              "", {}, {}, nullptr, {});
    p.emit(std::move(sql));
    for (std::string& s : extra) p.emit(std::move(s));
}

// The pass; `followed` once the edited schema follows the keys of the tables left as they are.
schema_changes_t compare_pass(const schema_t& saved, const schema_t& edited, engine_t engine,
                              std::span<const table_t> live, std::span<const schema_rename_t> renames,
                              std::string_view server_version, bool followed) {
    pass_t p(saved, edited, engine, live);
    size_t ns = saved.tables.size(), ne = edited.tables.size();

    // 1.
    p.match = match_schemas(saved, edited, renames);
    p.live_index = live_tables_by_name(live, p.nc);
    p.remade.assign(ne, false);
    p.refusal.assign(ne, "");
    p.kept_removed.assign(ns, false);
    p.dropped_early.assign(ns, false);
    p.present.assign(ne, false);
    p.changed.assign(ns, {});
    p.restated.assign(ns, false);
    p.unique_plans.assign(ne, {});
    p.index_plans.assign(ne, {});
    p.kept_fk.assign(ne, {});
    p.kept_type.assign(ne, {});
    for (size_t t = 0; t < ne; t++) {
        p.kept_fk[t].assign(edited.tables[t].foreign_keys.size(), false);
        p.kept_type[t].assign(edited.tables[t].columns.size(), false);
    }

    // 2-5.
    decide_remakes(p);
    decline_dependents(p);
    if (schema_t following; !followed && follow_kept_keys(p, following))
        return compare_pass(saved, following, engine, live, renames, server_version, true);
    keep_removed_tables(p);
    open_foreign_key_switch(p);
    note_lost_implicit_keys(p);

    // 6: the work tables under their edited names, and the registry.
    p.work = tables_from_schema(saved, engine, live);
    for (size_t s = 0; s < ns; s++)
        if (int64_t t = p.edited_of((int64_t)s); t >= 0) p.work[s].name = edited.tables[(size_t)t].name;
    p.registry = constraint_names_of_tables(engine, p.nc, p.work);
    p.registry.server_version = p_parse_server_version(server_version).version;
    for (size_t s = 0; s < ns; s++) {
        const table_t* l = p.live_of_saved((int64_t)s);
        std::vector<bool> held = held_live_indexes(saved.tables[s], l, p.nc);
        for (size_t i = 0; i < held.size(); i++)
            if (!held[i] && !l->indexes[i].name.empty())
                note_constraint_name(p.registry, constraint_kind_t::INDEX, p.work[s].name, l->indexes[i].name);
    }

    // 7-10.
    mark_kept_foreign_keys(p);
    keep_fitting_types(p);
    find_changed_columns(p);
    for (size_t t = 0; t < ne; t++)
        if (p.saved_of((int64_t)t) >= 0 && !p.remade[t]) {
            plan_keys(p, (int64_t)t, false);
            plan_keys(p, (int64_t)t, true);
        }

    // 11-14.
    drop_broken_foreign_keys(p);
    drop_tables_early(p);
    drop_foreign_keys_to_remake(p);
    rename_tables(p);

    // 15.
    for (size_t t = 0; t < ne; t++)
        if (p.saved_of((int64_t)t) >= 0 && !p.refusal[t].empty()) p.present[t] = true;
    std::vector<table_step_t> steps(ne);
    std::vector<bool> begun(ne, false);
    if (p.e.rebuilds_tables) {
        // SQLite: a remade table's foreign keys name their targets' columns as edited, and a later
        // RENAME COLUMN would carry them along to another column. Every kept table's renames come
        // first, so that each name stands as edited before any table is made again.
        for (int64_t t : order_tables_by_references(edited))
            if (p.saved_of(t) >= 0 && p.refusal[(size_t)t].empty()) {
                begin_table_change(p, steps[(size_t)t], t);
                begun[(size_t)t] = true;
            }
    }
    for (int64_t t : order_tables_by_references(edited)) {
        if (!p.refusal[(size_t)t].empty()) {
            p.note(declined_note(p, t));
            if (p.saved_of(t) >= 0) p.out.left_as_is.push_back(edited.tables[(size_t)t].name);
        } else if (p.saved_of(t) < 0) {
            create_table(p, t);
        } else {
            if (!begun[(size_t)t]) begin_table_change(p, steps[(size_t)t], t);
            finish_table_change(p, steps[(size_t)t]);
        }
        p.present[(size_t)t] = true;
    }

    // 16-19.
    for (std::string& sql : p.deferred) p.emit(std::move(sql));
    for (const readd_t& r : p.readds) {
        const schema_table_t& et = edited.tables[(size_t)r.table];
        p.emit(base::message("ALTER TABLE % ADD %;", p.table_sql(et.name),
                             schema_foreign_key_sql(edited.tables, et, et.foreign_keys[(size_t)r.key], p.registry,
                                                    r.name, false, false)));
    }
    drop_tables_finally(p);
    if (p.fk_switch) {
        if (p.out.statements.size() == 1)
            free_statements(p.out.statements);
        else
            p.emit(base::message(FOREIGN_KEY_SWITCH_SQL, "ON"));
    }
    return std::move(p.out);
}

}  // namespace

schema_changes_t compare_schemas(const schema_t& saved, const schema_t& edited, engine_t engine,
                                 std::span<const table_t> live, std::span<const schema_rename_t> renames,
                                 std::string_view server_version) {
    if ((size_t)engine > 4) base::fatal(base::message("no engine %", (int64_t)engine));
    return compare_pass(saved, edited, engine, live, renames, server_version, false);
}

namespace {

std::string one_table_text(const schema_table_t& table, name_case_t name_case) {
    schema_t one;
    one.name_case = name_case;
    one.tables.push_back(table);
    return schema_text(one);
}

// Every column position of the table at or past `at` moved one on: a column went in there.
void shift_column_positions(schema_table_t& table, int64_t at) {
    auto shift = [at](std::vector<int64_t>& columns) {
        for (int64_t& c : columns)
            if (c >= at) c++;
    };
    shift(table.primary_key_columns);
    for (schema_unique_key_t& key : table.unique_keys) shift(key.columns);
    for (schema_unique_key_t& index : table.indexes) shift(index.columns);
    for (schema_foreign_key_t& key : table.foreign_keys) shift(key.columns);
}

// The edited table as the model has it, with what the server's table holds and the tab never
// did (another client's) taken in: columns beside their neighbours, indexes, unique keys, and the
// foreign keys of columns whose keys the plan left alone. What the saved table held and the model
// doesn't is what the plan meant to drop or rename: not taken.
schema_table_t with_unheld_parts(const schema_table_t& wanted, const schema_table_t& now, const schema_table_t* saved,
                                 std::span<const int64_t> now_to_wanted, name_case_t name_case) {
    schema_table_t out = wanted;
    std::vector<int64_t> at(wanted.columns.size());
    for (size_t c = 0; c < at.size(); c++) at[c] = (int64_t)c;
    int64_t last = -1;  // where the server's previous column stands in `out`
    for (size_t j = 0; j < now.columns.size(); j++) {
        int64_t partner = now_to_wanted[j];
        if (partner >= 0) {
            last = at[(size_t)partner];
            continue;
        }
        const schema_column_t& column = now.columns[j];
        if (saved && p_find_schema_column(*saved, column.name, name_case) >= 0) continue;
        int64_t place = last + 1;
        shift_column_positions(out, place);
        for (int64_t& a : at)
            if (a >= place) a++;
        out.columns.insert(out.columns.begin() + place, column);
        last = place;
    }
    auto held = [&](std::span<const schema_unique_key_t> keys, std::span<const std::string> names) {
        return std::any_of(keys.begin(), keys.end(), [&](const schema_unique_key_t& key) {
            return p_same_key_names(name_case, std::span<const std::string>(key.names), names);
        });
    };
    auto take_keys = [&](std::span<const schema_unique_key_t> now_keys, std::vector<schema_unique_key_t>& out_keys,
                         const std::vector<schema_unique_key_t>* saved_keys) {
        for (const schema_unique_key_t& key : now_keys) {
            if (held(out_keys, key.names) || (saved_keys && held(*saved_keys, key.names))) continue;
            schema_unique_key_t taken = key;
            taken.columns.clear();
            for (const std::string& name : key.names)
                if (int64_t k = p_find_schema_column(out, name, name_case); k >= 0) taken.columns.push_back(k);
            if (taken.columns.size() == key.names.size()) out_keys.push_back(std::move(taken));
        }
    };
    take_keys(now.indexes, out.indexes, saved ? &saved->indexes : nullptr);
    take_keys(now.unique_keys, out.unique_keys, saved ? &saved->unique_keys : nullptr);
    // A column made unique by itself is flagged, not listed as a key.
    for (size_t j = 0; j < now.columns.size(); j++) {
        if (!now.columns[j].unique || now_to_wanted[j] < 0) continue;
        const schema_column_t& column = now.columns[j];
        int64_t in_saved = saved ? p_find_schema_column(*saved, column.name, name_case) : -1;
        if (in_saved < 0 || !saved->columns[(size_t)in_saved].unique)
            out.columns[(size_t)at[(size_t)now_to_wanted[j]]].unique = true;
    }
    // A column's foreign key the plan left as the tab loaded it (or, on a column new to the tab,
    // gave none) stands as the server has it: one another client added is no change to undo. So
    // do the type and nullability of a column the plan didn't change at all.
    auto same_reference = [](const schema_column_t& a, const schema_column_t& b) {
        return a.referenced_table == b.referenced_table && a.referenced_column == b.referenced_column &&
               a.on_delete == b.on_delete && a.on_update == b.on_update;
    };
    for (size_t j = 0; j < now.columns.size(); j++) {
        int64_t partner = now_to_wanted[j];
        if (partner < 0) continue;
        const schema_column_t& server = now.columns[j];
        const schema_column_t& planned = wanted.columns[(size_t)partner];
        schema_column_t& meant = out.columns[(size_t)at[(size_t)partner]];
        int64_t in_saved = saved ? p_find_schema_column(*saved, planned.name, name_case) : -1;
        const schema_column_t* loaded = in_saved < 0 ? nullptr : &saved->columns[(size_t)in_saved];
        if (loaded ? !same_reference(*loaded, planned) : !planned.referenced_table.empty()) continue;
        meant.referenced_table = server.referenced_table;
        meant.referenced_column = server.referenced_column;
        meant.on_delete = server.on_delete;
        meant.on_update = server.on_update;
        if (loaded && loaded->written_type == planned.written_type && loaded->nullable == planned.nullable &&
            loaded->explicit_primary_key == planned.explicit_primary_key && loaded->unique == planned.unique) {
            meant.written_type = server.written_type;
            meant.nullable = server.nullable;
        }
    }
    return out;
}

// The schema the run meant to leave, over what the server holds now: the tables the plan edited
// as the model has them, every other table as the server has it. What the tab never loaded (a
// table another client made, a partition the run itself detached, a column another tab added)
// stands as it is; only what the plan changed is compared.
schema_t meant_schema(const schema_t& read_back, const schema_t& saved, const schema_t& model,
                      std::span<const schema_rename_t> renames, std::span<const schema_rename_t> unrun) {
    name_case_t name_case = model.name_case;
    schema_match_t planned = match_schemas(saved, model, renames);
    std::vector<bool> edited(model.tables.size());
    for (size_t m = 0; m < model.tables.size(); m++) {
        int64_t s = planned.table_in_first[m];
        edited[m] =
            s < 0 || one_table_text(saved.tables[(size_t)s], name_case) != one_table_text(model.tables[m], name_case);
    }
    schema_match_t now = match_schemas(read_back, model, unrun);
    std::vector<bool> placed(model.tables.size());
    schema_t meant;
    meant.name_case = name_case;
    for (size_t r = 0; r < read_back.tables.size(); r++) {
        const schema_table_t& table = read_back.tables[r];
        int64_t m = now.table_in_second[r];
        if (m < 0) {
            // A table the tab loaded and the model lost was meant to go: its staying is said.
            if (p_find_schema_table(saved, table.name) < 0) meant.tables.push_back(table);
            continue;
        }
        placed[(size_t)m] = true;
        if (!edited[(size_t)m]) {
            meant.tables.push_back(table);
            continue;
        }
        int64_t s = planned.table_in_first[(size_t)m];
        meant.tables.push_back(with_unheld_parts(model.tables[(size_t)m], table,
                                                 s < 0 ? nullptr : &saved.tables[(size_t)s], now.columns_in_second[r],
                                                 name_case));
    }
    for (size_t m = 0; m < model.tables.size(); m++)
        if (edited[m] && !placed[m]) meant.tables.push_back(model.tables[m]);
    return parse_schema(schema_text(meant), name_case);
}

}  // namespace

std::vector<std::string> changes_not_taken(const schema_t& read_back, const schema_t& saved, const schema_t& edited,
                                           engine_t engine, std::span<const table_t> live,
                                           std::span<const schema_rename_t> renames,
                                           std::span<const std::string> left_as_is, std::string_view server_version) {
    // The other tables stand as the model has them: their renames ran, and a swap of names would
    // be undone by comparing with them again.
    std::vector<schema_rename_t> unrun;
    for (const schema_rename_t& r : renames)
        if (!r.table_name.empty() && std::find(left_as_is.begin(), left_as_is.end(), r.table_name) != left_as_is.end())
            unrun.push_back(r);
    schema_t model = meant_schema(read_back, saved, edited, renames, unrun);
    schema_changes_t changes = compare_schemas(read_back, model, engine, live, unrun, server_version);
    std::vector<std::string> out = std::move(changes.statements);
    schema_match_t match = match_schemas(read_back, model, unrun);
    for (const std::string& name : changes.left_as_is) {
        int64_t t = p_find_schema_table(model, name);
        int64_t s = t < 0 ? -1 : match.table_in_first[(size_t)t];
        if (s < 0) continue;
        const schema_table_t& now = read_back.tables[(size_t)s];
        std::vector<std::string> from, to;
        for (size_t c = 0; c < model.tables[(size_t)t].columns.size(); c++) {
            int64_t j = match.columns_in_first[(size_t)t][c];
            if (j < 0) continue;
            from.push_back(now.columns[(size_t)j].name);
            to.push_back(model.tables[(size_t)t].columns[c].name);
        }
        for (const rename_step_t& step :
             rename_steps(from, to, model.name_case.columns_exact, engine_name_limit(engine), false))
            out.push_back(rename_column_sql(engine, now.name, step.from, step.to, "").sql);
    }
    return out;
}

void free_statements(std::vector<std::string>& statements) {
    statements.clear();
    statements.shrink_to_fit();
}

}  // namespace zevod
