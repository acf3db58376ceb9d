// Generated schemas for the schema benchmarks: tables of 10 to 30 columns with implicit, flagged
// and composite primary keys, unique columns and keys, indexes and foreign keys to earlier and
// later tables, as schema text; and edits of ten kinds on distinct tables with the renames a user
// would have made. Fixed seeds give the same schemas on every platform.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zevod/schema.h"

namespace schema_gen {

using zevod::key_line_text;
using zevod::schema_rename_t;

// Numbers that are the same on every platform for one seed (splitmix64).
struct random_t {
    uint64_t state = 0;
    uint64_t next() {
        uint64_t z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    int64_t below(int64_t n) { return n <= 0 ? 0 : (int64_t)(next() % (uint64_t)n); }
    bool chance(int64_t percent) { return below(100) < percent; }
};

struct gen_column_t {
    std::string name;
    std::string type;  // empty: left to resolution (the id key, an arrow)
    bool pk = false, nullable = false, unique = false, index = false;
    std::string arrow;  // target table, for a foreign key to its id
};

struct gen_table_t {
    std::string name;
    std::vector<gen_column_t> columns;
    std::vector<std::string> key_line;
    std::vector<std::vector<std::string>> unique_keys, indexes;
    bool has_id = false;  // an implicit id key foreign keys can point at
};

// Plain types every engine takes; int and bigint first so that widening has something to do.
inline const char* const TYPES[] = {"int", "bigint", "vc(40)", "vc(200)", "text", "decimal(12,2)", "date", "smallint"};

inline std::vector<gen_table_t> random_tables(uint64_t seed, int64_t count) {
    random_t r{seed};
    std::vector<gen_table_t> tables((size_t)count);
    for (size_t i = 0; i < tables.size(); i++) {
        gen_table_t& t = tables[i];
        t.name = "table_" + std::to_string(i + 1);
        int64_t key_kind = r.below(10);  // 0-5 id, 6-7 pk flag, 8 composite, 9 none
        if (key_kind <= 5) {
            t.columns.push_back({"id", "", false, false, false, false, ""});
            t.has_id = true;
        }
        int64_t count = 10 + r.below(21) - (t.has_id ? 1 : 0);
        for (int64_t c = 0; c < count; c++) {
            gen_column_t col;
            col.name = "col_" + std::to_string(c + 1);
            col.type = TYPES[r.below(8)];
            col.nullable = r.chance(30);
            bool keyable = col.type != "text";
            if (keyable && r.chance(5)) col.unique = true;
            if (keyable && r.chance(8)) col.index = true;
            t.columns.push_back(std::move(col));
        }
        std::vector<size_t> keyable;
        for (size_t c = t.has_id ? 1 : 0; c < t.columns.size(); c++)
            if (t.columns[c].type != "text") keyable.push_back(c);
        if ((key_kind == 6 || key_kind == 7) && !keyable.empty()) {
            t.columns[keyable[0]].pk = true;
            t.columns[keyable[0]].nullable = false;
        } else if (key_kind == 8 && keyable.size() >= 2) {
            for (size_t k = 0; k < 2; k++) {
                t.columns[keyable[k]].nullable = false;
                t.key_line.push_back(t.columns[keyable[k]].name);
            }
        }
        if (keyable.size() >= 4 && r.chance(20))
            t.unique_keys.push_back({t.columns[keyable[2]].name, t.columns[keyable[3]].name});
        if (keyable.size() >= 4 && r.chance(25))
            t.indexes.push_back({t.columns[keyable[3]].name, t.columns[keyable[1]].name});
    }
    // Foreign keys to the id of earlier tables, later ones and the table itself.
    for (size_t i = 0; i < tables.size(); i++) {
        int64_t arrows = r.below(4);
        for (int64_t a = 0; a < arrows; a++) {
            size_t target = r.chance(5) ? i : (size_t)r.below(count);
            if (!tables[target].has_id) continue;
            gen_column_t col;
            col.name = "ref_" + std::to_string(a + 1);
            col.nullable = target == i || r.chance(40);
            col.arrow = tables[target].name;
            if (col.nullable && r.chance(30)) col.arrow += " on delete set null";
            tables[i].columns.push_back(std::move(col));
        }
    }
    return tables;
}

inline std::string schema_text_of(const std::vector<gen_table_t>& tables) {
    std::string text;
    for (const gen_table_t& t : tables) {
        text += t.name + "\n";
        for (const gen_column_t& c : t.columns) {
            text += "  " + c.name;
            if (!c.type.empty()) text += " " + c.type;
            if (c.pk) text += " pk";
            if (c.nullable) text += " null";
            if (c.unique) text += " unique";
            if (c.index) text += " index";
            if (!c.arrow.empty()) text += " -> " + c.arrow;
            text += "\n";
        }
        auto line = [&](std::string_view word, const std::vector<std::string>& names) {
            text += "  " + key_line_text(word, std::span<const std::string>(names)) + "\n";
        };
        if (!t.key_line.empty()) line("pk", t.key_line);
        for (const std::vector<std::string>& k : t.unique_keys) line("unique", k);
        for (const std::vector<std::string>& k : t.indexes) line("index", k);
        text += "\n";
    }
    return text;
}

// Columns an edit may touch freely: typed, outside every key and key line.
inline bool free_column(const gen_table_t& t, const gen_column_t& c) {
    if (c.type.empty() || c.pk || c.unique || !c.arrow.empty()) return false;
    auto named = [&](const std::vector<std::string>& names) {
        return std::find(names.begin(), names.end(), c.name) != names.end();
    };
    if (named(t.key_line)) return false;
    for (const std::vector<std::string>& k : t.unique_keys)
        if (named(k)) return false;
    for (const std::vector<std::string>& k : t.indexes)
        if (named(k)) return false;
    return true;
}

// `edits` edits on distinct tables, in turn of ten kinds (the first a new column, which every
// engine must act on); the renames the user would have made.
inline void edit_tables(std::vector<gen_table_t>& tables, int64_t edits, uint64_t seed,
                        std::vector<schema_rename_t>& renames) {
    random_t r{seed};
    std::vector<bool> touched(tables.size(), false);
    for (int64_t e = 0; e < edits; e++) {
        size_t i = (size_t)r.below((int64_t)tables.size());
        while (touched[i]) i = (i + 1) % tables.size();
        touched[i] = true;
        gen_table_t& t = tables[i];
        std::vector<size_t> free;
        for (size_t c = 0; c < t.columns.size(); c++)
            if (free_column(t, t.columns[c])) free.push_back(c);
        gen_column_t* some = free.empty() ? nullptr : &t.columns[free[(size_t)r.below((int64_t)free.size())]];
        switch (e % 10) {
            case 0:  // a new column in the middle
                t.columns.insert(t.columns.begin() + (ptrdiff_t)(t.columns.size() / 2),
                                 {"added_" + std::to_string(e), "vc(60)", false, true, false, false, ""});
                break;
            case 1:  // a widened type (int to bigint, or a longer varchar)
            case 2:
                if (some) some->type = some->type == "int" || some->type == "smallint" ? "bigint" : "vc(400)";
                break;
            case 3:  // a dropped column
                if (some) t.columns.erase(t.columns.begin() + (some - t.columns.data()));
                break;
            case 4:  // a renamed column
                if (some) {
                    std::string old = some->name;
                    some->name += "_renamed";
                    renames.push_back({t.name, old, some->name});
                }
                break;
            case 5:  // NULL allowed or refused
                if (some) some->nullable = !some->nullable;
                break;
            case 6:  // an index on or off
                if (some) some->index = !some->index;
                break;
            case 7:  // a unique key on or off
                if (!t.unique_keys.empty())
                    t.unique_keys.clear();
                else if (some)
                    some->unique = true;
                break;
            case 8:  // a foreign key added, or dropped
            case 9: {
                auto arrow = std::find_if(t.columns.begin(), t.columns.end(),
                                          [](const gen_column_t& c) { return !c.arrow.empty(); });
                if (e % 10 == 9 && arrow != t.columns.end()) {
                    t.columns.erase(arrow);
                    break;
                }
                size_t target = (size_t)r.below((int64_t)tables.size());
                while (!tables[target].has_id) target = (target + 1) % tables.size();
                if (e % 10 == 8 && arrow != t.columns.end()) {
                    arrow->arrow = tables[target].name;  // re-pointed
                    break;
                }
                t.columns.push_back({"link_" + std::to_string(e), "", false, true, false, false, tables[target].name});
                break;
            }
        }
    }
}

}  // namespace schema_gen
