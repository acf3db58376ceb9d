// Column placement, rename order, spare names and reference order (see schema_order.h).
#include "zevod/schema_order.h"

#include <algorithm>

#include "base/ascii.h"
#include "base/fatal.h"
#include "base/message.h"

namespace zevod {

namespace {

bool same_name(bool exact, std::string_view a, std::string_view b) {
    return exact ? a == b : base::p_equal_ignore_case(a, b);
}

}  // namespace

column_place_t place_column(engine_t engine, std::vector<std::string>& running, const schema_table_t& table,
                            int64_t column, bool added) {
    const engine_info_t& e = ENGINES[engine];
    const std::string& name = table.columns[(size_t)column].name;
    int64_t held = -1;
    for (int64_t i = (int64_t)running.size() - 1; i >= 0 && held < 0; i--)
        if (running[(size_t)i] == name) held = i;
    if (!added) {
        if (held == column) return {};
        if (held < 0) base::fatal(base::message("% is not in the running column order", name));
        running.erase(running.begin() + held);
    } else if (column == (int64_t)running.size()) {
        running.push_back(name);
        return {};
    }
    int64_t at = std::min<int64_t>(column, (int64_t)running.size());
    running.insert(running.begin() + at, name);
    column_place_t out;
    out.moved = true;
    if (column > 0) {
        if (!e.after_column_clause.empty())
            out.clause = base::message(e.after_column_clause, sql_name(engine, table.columns[(size_t)column - 1].name));
    } else {
        out.clause = std::string(e.first_column_clause);
    }
    return out;
}

std::string spare_name(std::string_view name, std::span<const std::string> taken, bool exact, name_limit_t limit,
                       bool qualified, std::string_view suffix) {
    // A qualified name is a name text: the suffix goes on its (unescaped) table part.
    table_name_t split = qualified ? split_table_name(name) : table_name_t{};
    std::string table = split.ok ? split.table : std::string(name);
    std::string first;
    for (int64_t d = 1; d <= (int64_t)taken.size() + 1; d++) {
        std::string tail = d == 1 ? std::string(suffix) : base::message("%1%2", suffix, d);
        std::string candidate = limited_name(table, tail, limit);
        if (split.ok) candidate = table_name_text(split.schema, candidate);
        if (d == 1) first = candidate;
        bool free = std::none_of(taken.begin(), taken.end(),
                                 [&](const std::string& t) { return same_name(exact, t, candidate); });
        if (free) return candidate;
    }
    return first;
}

std::vector<rename_step_t> rename_steps(std::span<const std::string> current, std::span<const std::string> wanted,
                                        bool exact, name_limit_t limit, bool qualified, bool case_through_spare) {
    std::vector<std::string> working(current.begin(), current.end());
    std::vector<int64_t> pending;
    for (size_t i = 0; i < current.size(); i++)
        if (current[i] != wanted[i]) pending.push_back((int64_t)i);
    std::vector<rename_step_t> steps;
    auto holder = [&](int64_t self) {
        for (size_t j = 0; j < working.size(); j++)
            if ((int64_t)j != self && same_name(exact, working[j], wanted[(size_t)self])) return (int64_t)j;
        return (int64_t)-1;
    };
    while (!pending.empty()) {
        bool emitted = false;
        for (size_t p = 0; p < pending.size();) {
            int64_t i = pending[p];
            if (holder(i) >= 0) {
                p++;
                continue;
            }
            if (case_through_spare && !exact && same_name(false, working[(size_t)i], wanted[(size_t)i])) {
                std::vector<std::string> taken = working;
                taken.insert(taken.end(), wanted.begin(), wanted.end());
                std::string spare = spare_name(working[(size_t)i], taken, exact, limit, qualified, "_old");
                steps.push_back({i, working[(size_t)i], spare});
                working[(size_t)i] = spare;
            }
            steps.push_back({i, working[(size_t)i], wanted[(size_t)i]});
            working[(size_t)i] = wanted[(size_t)i];
            pending.erase(pending.begin() + (int64_t)p);
            emitted = true;
        }
        if (emitted) continue;
        // A cycle: move the first rename whose wanted name a pending rename holds out of the way.
        int64_t moved = -1;
        for (int64_t i : pending) {
            int64_t h = holder(i);
            if (h >= 0 && std::find(pending.begin(), pending.end(), h) != pending.end()) {
                moved = i;
                break;
            }
        }
        if (moved < 0) break;
        std::vector<std::string> taken = working;
        taken.insert(taken.end(), wanted.begin(), wanted.end());
        std::string spare = spare_name(working[(size_t)moved], taken, exact, limit, qualified, "_old");
        steps.push_back({moved, working[(size_t)moved], spare});
        working[(size_t)moved] = spare;
    }
    return steps;
}

std::vector<int64_t> order_tables_by_references(const schema_t& schema) {
    size_t n = schema.tables.size();
    std::vector<bool> placed(n, false);
    std::vector<int64_t> out;
    bool progress = true;
    while (progress && out.size() < n) {
        progress = false;
        for (size_t t = 0; t < n; t++) {
            if (placed[t]) continue;
            bool ready = true;
            for (const schema_column_t& c : schema.tables[t].columns) {
                int64_t r = c.referenced_table_index;
                if (r >= 0 && (size_t)r != t && !placed[(size_t)r]) ready = false;
            }
            if (!ready) continue;
            placed[t] = true;
            out.push_back((int64_t)t);
            progress = true;
        }
    }
    for (size_t t = 0; t < n; t++)
        if (!placed[t]) out.push_back((int64_t)t);
    return out;
}

bool refers_back(const schema_t& schema, int64_t start, int64_t target, std::span<const int64_t> table_map) {
    std::vector<bool> visited(schema.tables.size(), false);
    std::vector<int64_t> stack = {start};
    while (!stack.empty()) {
        int64_t t = stack.back();
        stack.pop_back();
        if (t == target) return true;
        if (visited[(size_t)t]) continue;
        visited[(size_t)t] = true;
        for (const schema_column_t& c : schema.tables[(size_t)t].columns) {
            int64_t r = c.referenced_table_index;
            if (r >= 0 && table_map[(size_t)r] < 0 && !visited[(size_t)r]) stack.push_back(r);
        }
    }
    return false;
}

}  // namespace zevod
