// Random edits of a saved schema for the schema server tests (fixed seeds): table and column
// renames with swaps, widened types, NULL changes, indexes and unique keys on and off, dropped and
// added columns, new and re-pointed foreign keys, a primary key given, a table removed and new
// tables with a forward reference, with the renames as a user records them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.h"
#include "schema_server_support.h"
#include "zevod/schema.h"
#include "zevod/schema_text.h"

namespace schema_server {

inline bool p_short(engine_t engine, std::string_view name) {
    name_limit_t limit = engine_name_limit(engine);
    return name_length(unqualified_name(name), limit) + 6 < std::min<int64_t>(limit.count, 60);
}

// Whether any column of the schema points at column k of table t (or at t as a whole).
inline bool p_referenced(const schema_t& s, int64_t t, int64_t k) {
    for (const schema_table_t& table : s.tables)
        for (const schema_column_t& c : table.columns)
            if (c.referenced_table_index == t && (k < 0 || c.referenced_column_index == k)) return true;
    return false;
}

inline bool p_in_key_line(const schema_table_t& t, std::string_view name) {
    auto in = [&](const std::vector<std::string>& names) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    if (in(t.primary_key_names)) return true;
    for (const schema_unique_key_t& k : t.unique_keys)
        if (in(k.names)) return true;
    for (const schema_unique_key_t& k : t.indexes)
        if (in(k.names) || (k.columns.size() == 1 && t.columns[(size_t)k.columns[0]].name == name)) return true;
    return false;
}

// A column no key, index, arrow or reference involves.
inline bool p_plain(const schema_t& s, int64_t t, int64_t k) {
    const schema_table_t& table = s.tables[(size_t)t];
    const schema_column_t& c = table.columns[(size_t)k];
    return !c.primary_key && !c.unique && c.referenced_table.empty() && !p_referenced(s, t, k) &&
           !p_in_key_line(table, c.name);
}

struct edited_t {
    std::string text;
    std::vector<schema_rename_t> renames;
};

// B: the saved schema after random edits. SQLite gets only what it changes in place unless
// `remakes` lets its tables be made again; engines that can't place columns get new columns at
// the end. Tables marked in `keys_apart` (by saved index) keep their foreign keys as the server
// has them: they get no new arrow. With `swap_numbered_ids`, a numbered id that nothing points at
// may swap names with a text column, the key going to the new id as an int.
inline edited_t random_edits(const schema_t& saved, engine_t engine, uint64_t seed, bool remakes = false,
                             const std::vector<bool>& keys_apart = {}, bool swap_numbered_ids = false) {
    random_t r{seed};
    schema_t s = saved;
    edited_t out;
    bool in_place_only = engine == engine_t::SQLITE && !remakes;
    std::string prefix;
    if (!s.tables.empty()) {
        table_name_t split = split_table_name(s.tables[0].name);
        if (split.ok && !split.schema.empty()) prefix = name_text(split.schema) + ".";
    }
    int64_t serial = 0;

    // Table renames, one swap among them.
    std::vector<std::string> new_names;
    for (const schema_table_t& t : s.tables) new_names.push_back(t.name);
    std::vector<int64_t> short_tables;
    for (size_t t = 0; t < s.tables.size(); t++)
        if (p_short(engine, s.tables[t].name)) short_tables.push_back((int64_t)t);
    if (short_tables.size() >= 2) std::swap(new_names[(size_t)short_tables[0]], new_names[(size_t)short_tables[1]]);
    for (size_t i = 2; i < short_tables.size(); i++)
        if (r.chance(15)) new_names[(size_t)short_tables[i]] = s.tables[(size_t)short_tables[i]].name + "_r";
    for (size_t t = 0; t < s.tables.size(); t++) {
        // A name text with "_r" after a quoted part is no name text: rebuild it from its parts.
        table_name_t split = split_table_name(s.tables[t].name);
        if (new_names[t].ends_with("_r")) new_names[t] = prefix + name_text(split.table + "_r");
    }
    // One name in other letters only (through a spare name where names ignore case).
    for (size_t i = 2; i < short_tables.size(); i++) {
        size_t t = (size_t)short_tables[i];
        if (new_names[t] != s.tables[t].name || !r.chance(30)) continue;
        std::string table = split_table_name(s.tables[t].name).table;
        for (char& ch : table)
            if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')) {
                ch = (char)(ch ^ 0x20);
                break;
            }
        std::string flipped = prefix + name_text(table);
        bool clash = false;
        for (size_t u = 0; u < s.tables.size(); u++)
            if (u != t && (base::p_equal_ignore_case(new_names[u], flipped) ||
                           base::p_equal_ignore_case(s.tables[u].name, flipped)))
                clash = true;
        if (!clash) new_names[t] = flipped;
        break;
    }
    // Recorded as the user makes them, one at a time: a swap goes through a third name.
    for (size_t t = 0; t < s.tables.size(); t++)
        if (new_names[t] != s.tables[t].name)
            add_schema_rename(out.renames, "", s.tables[t].name, prefix + "swap_" + std::to_string(t));
    for (size_t t = 0; t < s.tables.size(); t++)
        if (new_names[t] != s.tables[t].name)
            add_schema_rename(out.renames, "", prefix + "swap_" + std::to_string(t), new_names[t]);
    for (size_t t = 0; t < s.tables.size(); t++) s.tables[t].name = new_names[t];
    for (schema_table_t& t : s.tables)
        for (schema_column_t& c : t.columns)
            if (c.referenced_table_index >= 0) c.referenced_table = s.tables[(size_t)c.referenced_table_index].name;

    // Column edits per table.
    for (size_t t = 0; t < s.tables.size(); t++) {
        schema_table_t& table = s.tables[t];
        // Renames, a swap now and then.
        std::vector<int64_t> renamable;
        for (size_t k = 0; k < table.columns.size(); k++)
            if (p_short(engine, table.columns[k].name) && !p_is_id_column(table.columns[k].name) &&
                !table.columns[k].primary_key)
                renamable.push_back((int64_t)k);
        std::vector<std::string> wanted;
        for (const schema_column_t& c : table.columns) wanted.push_back(c.name);
        if (renamable.size() >= 2 && r.chance(20))
            std::swap(wanted[(size_t)renamable[0]], wanted[(size_t)renamable[1]]);
        for (int64_t k : renamable)
            if (r.chance(15)) wanted[(size_t)k] += "_c";
        for (size_t k = 0; k < table.columns.size(); k++)
            if (wanted[k] != table.columns[k].name)
                add_schema_rename(out.renames, table.name, table.columns[k].name, "swap_" + std::to_string(k));
        for (size_t k = 0; k < table.columns.size(); k++) {
            std::string old = table.columns[k].name;
            if (wanted[k] == old) continue;
            add_schema_rename(out.renames, table.name, "swap_" + std::to_string(k), wanted[k]);
            auto rename = [&](std::vector<std::string>& names) {
                for (std::string& n : names)
                    if (n == old) n = "\x01" + wanted[k];
            };
            rename(table.primary_key_names);
            for (schema_unique_key_t& u : table.unique_keys) rename(u.names);
            for (schema_unique_key_t& u : table.indexes) rename(u.names);
            for (schema_table_t& other : s.tables)
                for (schema_column_t& c : other.columns)
                    if (c.referenced_table_index == (int64_t)t && c.referenced_column == old)
                        c.referenced_column = "\x01" + wanted[k];
        }
        auto settle = [](std::string& n) {
            if (n.starts_with("\x01")) n.erase(0, 1);
        };
        for (std::string& n : table.primary_key_names) settle(n);
        for (schema_unique_key_t& u : table.unique_keys)
            for (std::string& n : u.names) settle(n);
        for (schema_unique_key_t& u : table.indexes)
            for (std::string& n : u.names) settle(n);
        for (size_t k = 0; k < table.columns.size(); k++) table.columns[k].name = wanted[k];
    }
    for (schema_table_t& t : s.tables) {
        for (schema_column_t& c : t.columns)
            if (c.referenced_column.starts_with("\x01")) c.referenced_column.erase(0, 1);
        // Indexes are written as key lines by name from here on, so columns may come and go.
        for (schema_unique_key_t& u : t.indexes) {
            if (!u.columns.empty()) {
                u.names.clear();
                for (int64_t k : u.columns) u.names.push_back(t.columns[(size_t)k].name);
            }
            u.columns.clear();
        }
    }

    for (size_t t = 0; t < s.tables.size(); t++) {
        schema_table_t& table = s.tables[t];
        for (size_t k = 0; k < table.columns.size(); k++) {
            schema_column_t& c = table.columns[k];
            if (!p_plain(s, (int64_t)t, (int64_t)k) || in_place_only) continue;
            std::string type = c.resolved_type;
            if (r.chance(15)) {
                if (type == "int") c.written_type = "bigint";
                if (type == "smallint") c.written_type = "int";
                if (type.starts_with("vc(")) c.written_type = "vc(" + std::to_string(p_type_size(type, 10) + 10) + ")";
            }
            if (!c.nullable && r.chance(15)) c.nullable = true;
            if (p_type_keyable(engine, type, true) && r.chance(8)) {
                schema_unique_key_t ix;
                ix.names = {c.name};
                table.indexes.push_back(ix);
                break;
            }
        }
        // Indexes and unique keys off (not those a foreign key may stand on).
        if (!p_referenced(s, (int64_t)t, -1)) {
            if (!table.indexes.empty() && r.chance(25)) table.indexes.erase(table.indexes.begin());
            if (!table.unique_keys.empty() && r.chance(25) && !in_place_only)
                table.unique_keys.erase(table.unique_keys.begin());
        }
        // A dropped plain column, and an added one.
        std::vector<int64_t> plain;
        for (size_t k = 0; k < table.columns.size(); k++)
            if (p_plain(s, (int64_t)t, (int64_t)k) && table.columns.size() > 1) plain.push_back((int64_t)k);
        if (!plain.empty() && r.chance(20)) {
            table.columns.erase(table.columns.begin() + plain[0]);
        }
        if (r.chance(25)) {
            schema_column_t c;
            c.name = "added_" + std::to_string(seed % 100) + "_" + std::to_string(++serial);
            c.written_type = r.chance(50) ? "int" : "vc(20)";
            c.nullable = true;
            size_t at =
                engine == engine_t::MARIADB ? (size_t)r.below((int64_t)table.columns.size() + 1) : table.columns.size();
            table.columns.insert(table.columns.begin() + (int64_t)at, c);
        }
    }

    // Foreign keys: a new one on a kept table, one re-pointed at another key of the same type, and a
    // primary key given to a table that had none (SQLite makes such tables again: not yet).
    std::vector<int64_t> single_keys;
    for (size_t t = 0; t < s.tables.size(); t++)
        if (s.tables[t].primary_key_columns.size() == 1) single_keys.push_back((int64_t)t);
    for (size_t t = 0; t < s.tables.size() && !single_keys.empty(); t++) {
        schema_table_t& table = s.tables[t];
        if (r.chance(15) && (t >= keys_apart.size() || !keys_apart[t])) {
            schema_column_t c;
            c.name = "fk_" + std::to_string(seed % 100) + "_" + std::to_string(++serial);
            c.nullable = true;
            c.referenced_table = s.tables[(size_t)r.pick(single_keys)].name;
            table.columns.push_back(c);
        }
        if (in_place_only) continue;
        for (schema_column_t& c : table.columns) {
            if (c.foreign_key < 0 || table.foreign_keys[(size_t)c.foreign_key].columns.size() != 1 || !r.chance(20))
                continue;
            for (int64_t g : single_keys) {
                const schema_table_t& target = s.tables[(size_t)g];
                const schema_column_t& key = target.columns[(size_t)target.primary_key_columns[0]];
                if (g == c.referenced_table_index || key.resolved_type != c.resolved_type) continue;
                c.referenced_table = target.name;
                c.referenced_column.clear();
                break;
            }
        }
        if (table.primary_key_columns.empty() && !p_referenced(s, (int64_t)t, -1) && r.chance(30))
            for (size_t k = 0; k < table.columns.size(); k++) {
                schema_column_t& c = table.columns[k];
                if (p_plain(s, (int64_t)t, (int64_t)k) && !c.nullable && c.written_type == c.resolved_type &&
                    p_type_keyable(engine, c.resolved_type, true)) {
                    c.explicit_primary_key = true;
                    break;
                }
            }
    }

    for (size_t t = 0; t < s.tables.size() && swap_numbered_ids; t++) {
        schema_table_t& table = s.tables[t];
        if (table.primary_key_columns.size() != 1 || p_referenced(s, (int64_t)t, -1)) continue;
        schema_column_t& id = table.columns[(size_t)table.primary_key_columns[0]];
        if (!p_is_id_column(id.name) || !id.auto_increment) continue;
        for (size_t k = 0; k < table.columns.size(); k++) {
            schema_column_t& text = table.columns[k];
            if (text.resolved_type.find("text") == std::string::npos || !p_plain(s, (int64_t)t, (int64_t)k)) continue;
            if (!r.chance(50)) break;
            std::string id_name = id.name, text_name = text.name;
            add_schema_rename(out.renames, table.name, id_name, "swap_id");
            add_schema_rename(out.renames, table.name, text_name, id_name);
            add_schema_rename(out.renames, table.name, "swap_id", text_name);
            id.name = text_name;
            id.written_type = id.resolved_type;
            id.explicit_primary_key = false;
            text.name = id_name;
            text.written_type = "int";
            text.explicit_primary_key = true;
            text.nullable = false;
            break;
        }
    }

    // Tables removed (those pointing at them lose the arrow), and new tables with a forward reference.
    if (s.tables.size() > 4 && (!in_place_only || !p_referenced(s, (int64_t)s.tables.size() - 1, -1))) {
        int64_t gone = (int64_t)s.tables.size() - 1;
        std::string gone_name = s.tables[(size_t)gone].name;
        for (schema_table_t& t : s.tables)
            for (schema_column_t& c : t.columns)
                if (c.referenced_table == gone_name) {
                    c.referenced_table.clear();
                    c.referenced_column.clear();
                    c.written_type = c.resolved_type;
                }
        s.tables.pop_back();
    }
    int64_t target = -1;
    for (size_t t = 0; t < s.tables.size() && target < 0; t++)
        if (s.tables[t].primary_key_columns.size() == 1) target = (int64_t)t;
    std::string second = prefix + name_text("new two " + std::to_string(seed % 1000));
    std::string first_new =
        prefix + "new_one_" + std::to_string(seed % 1000) + "\n  id\n  two null -> " + second + "\n";
    std::string second_new = second + "\n  id\n  note vc(30) null\n";
    if (target >= 0) second_new += "  back null -> " + s.tables[(size_t)target].name + "\n";

    out.text = schema_text(s) + "\n" + first_new + "\n" + second_new;
    return out;
}

}  // namespace schema_server
