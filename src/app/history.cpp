// The history picker; see history.h.
#include "app/history.h"

#include <algorithm>

#include "app/activity.h"
#include "app/cache.h"
#include "app/tabs.h"
#include "base/message.h"

namespace vornel {

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The newest kept record at that count (0 = the newest), or null.
const activity_record_t* kept_record(int64_t index) {
    for (auto it = activity_records.rbegin(); it != activity_records.rend(); ++it) {
        if (!(*it)->sql_kept) continue;
        if (index-- == 0) return it->get();
    }
    return nullptr;
}

}  // namespace

void open_query_history() {
    if (!command_hooks.open_picker) return;
    picker_t picker;
    picker.title = "History";
    picker.placeholder = "Filter by SQL, connection or database";
    picker.name = "history";
    picker.items = query_history_items;
    picker.pick = pick_query_history;
    command_hooks.open_picker(picker);
}

std::vector<picker_item_t> query_history_items() {
    int64_t now = saved_time_now();
    std::vector<picker_item_t> items;
    for (auto it = activity_records.rbegin(); it != activity_records.rend(); ++it) {
        const activity_record_t& r = **it;
        if (!r.sql_kept) continue;
        std::string place =
            r.database.empty() ? r.connection_name : base::message("% · %", r.connection_name, r.database);
        items.push_back(
            {single_line_sql(r.sql), base::message("% · %", place, format_history_age(now - r.started_wall))});
    }
    return items;
}

void pick_query_history(int64_t index) {
    if (index < 0) return;
    const activity_record_t* r = kept_record(index);
    if (!r) return;
    // Copies: the record list may change while the tab opens.
    std::string source = r->connection_id, database = r->database, sql = r->sql;
    new_query_tab(source, database, sql);
}

std::string single_line_sql(std::string_view sql) {
    constexpr std::string_view CUT = "…";
    std::string out;
    bool gap = false;
    for (size_t i = 0; i < sql.size(); i++) {
        unsigned char c = (unsigned char)sql[i];
        if (is_blank((char)c)) {
            gap = true;
            continue;
        }
        if (gap) {
            out += ' ';
            gap = false;
            if (out.size() >= HISTORY_LINE_BYTES) return out.append(CUT);
        }
        // A character goes in whole: one that the last byte would cut is left out.
        size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        length = std::min(length, sql.size() - i);
        if (out.size() + length > HISTORY_LINE_BYTES) return out.append(CUT);
        out.append(sql.substr(i, length));
        i += length - 1;
        if (out.size() >= HISTORY_LINE_BYTES) return out.append(CUT);
    }
    return out;
}

std::string format_history_age(int64_t seconds) {
    if (seconds < 60) return "just now";
    if (seconds < 3600) return base::message("% min ago", seconds / 60);
    if (seconds < 86400) return base::message("% h ago", seconds / 3600);
    return base::message("% d ago", seconds / 86400);
}

}  // namespace vornel
