// A column's primary-key toggle and its remove button: a key over one column is the column's flag,
// a key over several is the PRIMARY Combined row, and the two forms turn into each other as
// columns join and leave the key. Removing a column takes it out of every row that uses it.
#include <algorithm>

#include "app/problems.h"
#include "base/fatal.h"
#include "base/message.h"
#include "panes/table_dialog/table_dialog.h"

namespace vornel {

namespace {

column_form_t& column_at(int64_t position) {
    base::fatal_if(position < 0 || position >= (int64_t)table_form.columns.size(),
                   "A column row position is out of range");
    return table_form.columns[position];
}

// The position of the last pick of the column id in the row, or -1.
int64_t last_pick(const combined_form_t& row, int64_t column_id) {
    for (int64_t i = (int64_t)row.columns.size() - 1; i >= 0; i--)
        if (row.columns[i].column == column_id) return i;
    return -1;
}

}  // namespace

void toggle_column_key(int64_t position) {
    const column_form_t& column = column_at(position);
    combined_form_t* primary = primary_row();
    const int64_t pick = primary ? last_pick(*primary, column.id) : -1;
    if (pick >= 0)
        take_combined_column(primary - table_form.combined.data(), pick);
    else
        set_column_key(position, !column.primary_key);
    fold_single_rows(true);
}

void set_column_key(int64_t position, bool on) {
    column_form_t& column = column_at(position);
    column.primary_key = on;
    if (!on) return;
    column.index = false;
    const combined_form_t* primary = primary_row();
    std::vector<int64_t> key = key_alone_columns(column.id);
    if (!primary && key.empty()) return;
    const int64_t row = primary ? primary - table_form.combined.data() : add_combined_row(combined_kind_t::PRIMARY);
    key.push_back(position);
    add_combined_columns(table_form.combined[row], key);
    for (int64_t i : key) table_form.columns[i].primary_key = false;
}

void remove_column_form(int64_t position) {
    const int64_t id = column_at(position).id;
    drop_combined_column(id);
    table_form.columns.erase(table_form.columns.begin() + (ptrdiff_t)position);
    fold_single_rows(true);
}

void drop_combined_column(int64_t column_id) {
    std::vector<combined_form_t>& rows = table_form.combined;
    for (size_t i = 0; i < rows.size();) {
        const int64_t pick = last_pick(rows[i], column_id);
        if (pick >= 0 && rows[i].kind == combined_kind_t::UNIQUE) {
            // A unique key that loses a column is no narrower key of the rest.
            rows.erase(rows.begin() + (ptrdiff_t)i);
            continue;
        }
        if (pick >= 0) rows[i].columns.erase(rows[i].columns.begin() + (ptrdiff_t)pick);
        i++;
    }

    std::vector<foreign_key_form_t>& keys = table_form.foreign_keys;
    for (size_t i = 0; i < keys.size();) {
        foreign_key_form_t& key = keys[i];
        for (int64_t& c : key.columns)
            if (c == column_id) c = -1;
        const bool target_goes =
            key.targets_self && std::any_of(key.target_columns.begin(), key.target_columns.end(),
                                            [&](const picked_column_t& p) { return p.column == column_id; });
        if (!target_goes) {
            i++;
            continue;
        }
        const column_form_t* removed = find_column_form(column_id);
        const std::string message = base::message(
            "Removed the foreign key to % with %: a foreign key needs every column of its key",
            foreign_key_target_label(true, "", key.target_columns), removed ? trimmed(removed->name) : "");
        show_notification(message, false, 0);
        remove_foreign_key((int64_t)i);
    }
}

}  // namespace vornel
