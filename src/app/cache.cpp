// The table cache file: writing, reading (lenient), repeated-name clean-up, change counting
// and the age text.
#include "app/cache.h"

#include <ctime>
#include <unordered_set>

#include "app/files.h"
#include "app/store_platform.h"
#include "base/message.h"

namespace vornel {

using zevod::column_t;
using zevod::table_t;
using zevod::unique_key_t;

std::string table_cache_path(std::string_view data_folder, std::string_view connection_id) {
    return base::message("%/%/%.cfg", data_folder, TABLES_FOLDER, connection_id);
}

int64_t saved_time_now() {
    return (int64_t)time(nullptr) - SAVED_TIME_EPOCH_UNIX;
}

namespace {

void blob_unless_empty(std::string& b, std::string_view key, std::string_view bytes) {
    if (!bytes.empty()) append_saved_text(b, key, bytes);
}

void append_words(std::string& b, std::string_view key,
                  std::initializer_list<std::pair<bool, std::string_view>> words) {
    std::string value;
    for (const auto& [set, word] : words) {
        if (!set) continue;
        if (!value.empty()) value += ' ';
        value += word;
    }
    if (!value.empty()) append_saved_field(b, key, value);
}

void append_keys(std::string& b, std::string_view section, const std::vector<unique_key_t>& keys, bool with_flags) {
    for (const unique_key_t& key : keys) {
        b += section;
        b += '\n';
        blob_unless_empty(b, "name", key.name);
        for (const std::string& column : key.columns) append_saved_text(b, "column", column);
        if (with_flags && key.index) append_saved_field(b, "flags", "index");
    }
}

bool has_word(std::string_view value, std::string_view word) {
    size_t i = 0;
    while (i <= value.size()) {
        size_t end = value.find(' ', i);
        if (end == std::string_view::npos) end = value.size();
        if (value.substr(i, end - i) == word) return true;
        i = end + 1;
    }
    return false;
}

int64_t number_of(std::string_view value) {
    return p_parse_saved_integer(value).value;
}

}  // namespace

store_status_t save_table_cache(const cached_connection_t& connection) {
    std::string dir = settings_dir();
    if (dir.empty()) return {true, {}};
    std::string folder = p_join_path(dir, TABLES_FOLDER);
    if (!make_private_directory(folder)) return {false, base::message("could not make the directory %", folder)};
    std::string b;
    for (const connection_database_t& database : connection.databases) {
        if (!database.tables_read) continue;
        b += "[database]\n";
        // Always written, even empty: the load finds the database by this name.
        append_saved_text(b, "name", database.name);
        append_saved_field(b, "read", base::message("%", database.read_time));
        append_words(
            b, "name-case",
            {{database.name_case.tables_exact, "tables-exact"}, {database.name_case.columns_exact, "columns-exact"}});
        for (const std::string& schema : database.bare_schemas) blob_unless_empty(b, "bare-schema", schema);
        for (const table_t& table : database.tables) {
            b += "[table]\n";
            blob_unless_empty(b, "name", table.name);
            append_saved_field(b, "rows", base::message("%", table.row_count));
            blob_unless_empty(b, "pk-name", table.primary_key_name);
            for (const column_t& column : table.columns) {
                b += "[column]\n";
                blob_unless_empty(b, "name", column.name);
                blob_unless_empty(b, "type", column.type_name);
                append_words(b, "flags",
                             {{column.primary_key, "pk"},
                              {column.nullable, "nullable"},
                              {column.unique, "unique"},
                              {column.auto_increment, "auto"}});
                if (column.key_place != 0) append_saved_field(b, "key-place", base::message("%", column.key_place));
                blob_unless_empty(b, "ref", column.references);
                blob_unless_empty(b, "tail", column.extra_definition);
                blob_unless_empty(b, "collation", column.collation);
                blob_unless_empty(b, "fk-name", column.foreign_key_name);
                blob_unless_empty(b, "unique-name", column.unique_constraint_name);
            }
            append_keys(b, "[unique]", table.unique_keys, true);
            append_keys(b, "[index]", table.indexes, false);
        }
    }
    return write_saved_file(table_cache_path(dir, connection.id), b, true, false);
}

void load_table_cache(const cached_connection_t& connection, void (*log)(std::string_view line)) {
    std::string dir = settings_dir();
    if (dir.empty()) return;
    std::string path = table_cache_path(dir, connection.id);
    saved_read_t read = read_saved_file(path, TABLE_CACHE_READ_LIMIT);
    if (!read.ok) {
        if (read.error.empty()) return;
        if (log) log(base::message("Dropped the table cache: %", read.error));
        delete_file(path);
        return;
    }
    std::string_view text = read.bytes;
    // Each pointer is taken again whenever a record is appended to the list it points into.
    connection_database_t* database = nullptr;
    table_t* table = nullptr;
    column_t* column = nullptr;
    unique_key_t* key = nullptr;
    bool key_is_unique = false;
    bool name_expected = false;
    std::vector<connection_database_t*> loaded;

    size_t position = 0;
    while (position < text.size()) {
        saved_line_t line = p_read_saved_line(text, position);
        position = line.next;
        std::string_view l = line.line;
        if (l == "[database]") {
            database = nullptr;
            table = nullptr;
            column = nullptr;
            key = nullptr;
            name_expected = true;
            continue;
        }
        if (l == "[table]") {
            column = nullptr;
            key = nullptr;
            name_expected = false;
            table = nullptr;
            if (database) table = &database->tables.emplace_back();
            continue;
        }
        if (l == "[column]") {
            key = nullptr;
            column = table ? &table->columns.emplace_back() : nullptr;
            continue;
        }
        if (l == "[unique]" || l == "[index]") {
            column = nullptr;
            key = nullptr;
            key_is_unique = l == "[unique]";
            if (table) key = &(key_is_unique ? table->unique_keys : table->indexes).emplace_back();
            continue;
        }
        if (l.empty()) continue;
        saved_fields_t fields = p_split_saved_fields(l);
        std::string_view k = fields.key, value = fields.value;
        if (k == "read") {
            if (database) database->read_time = number_of(value);
        } else if (k == "rows") {
            if (table) table->row_count = number_of(value);
        } else if (k == "key-place") {
            if (column) column->key_place = (decltype(column->key_place))number_of(value);
        } else if (k == "name-case") {
            if (database) {
                database->name_case.tables_exact = has_word(value, "tables-exact");
                database->name_case.columns_exact = has_word(value, "columns-exact");
            }
        } else if (k == "flags") {
            if (key) {
                if (key_is_unique) key->index = has_word(value, "index");
            } else if (column) {
                if (has_word(value, "pk")) column->primary_key = true;
                if (has_word(value, "nullable")) column->nullable = true;
                if (has_word(value, "unique")) column->unique = true;
                if (has_word(value, "auto")) column->auto_increment = true;
            }
        } else {
            std::string_view bytes = read_saved_blob(text, position, value).bytes;
            if (name_expected && k == "name") {
                database = nullptr;
                for (connection_database_t& d : connection.databases) {
                    if (d.name != bytes) continue;
                    if (!d.tables_read) {
                        database = &d;
                        d.tables.clear();
                        d.tables_read = true;
                        d.stale = true;
                        d.from_cache = true;
                        d.name_case = {};
                        d.bare_schemas.clear();
                        loaded.push_back(&d);
                    }
                    break;
                }
            } else if (name_expected && k == "bare-schema") {
                if (database) database->bare_schemas.emplace_back(bytes);
            } else if (key) {
                if (k == "name") key->name.assign(bytes);
                if (k == "column") key->columns.emplace_back(bytes);
            } else if (column) {
                if (k == "name") column->name.assign(bytes);
                if (k == "type") column->type_name.assign(bytes);
                if (k == "tail") column->extra_definition.assign(bytes);
                if (k == "ref") {
                    column->references.assign(bytes);
                    column->foreign_key = !bytes.empty();
                }
                if (k == "collation") column->collation.assign(bytes);
                if (k == "fk-name") column->foreign_key_name.assign(bytes);
                if (k == "unique-name") column->unique_constraint_name.assign(bytes);
            } else if (table) {
                if (k == "name") table->name.assign(bytes);
                if (k == "pk-name") table->primary_key_name.assign(bytes);
            }
        }
    }
    for (connection_database_t* d : loaded) drop_repeated_names(*d);
}

void forget_table_cache(std::string_view connection_id) {
    std::string dir = settings_dir();
    if (!dir.empty()) delete_file(table_cache_path(dir, connection_id));
}

void drop_repeated_names(connection_database_t& database) {
    std::unordered_set<std::string> seen;
    std::vector<table_t> kept;
    kept.reserve(database.tables.size());
    for (table_t& table : database.tables)
        if (seen.insert(table.name).second) kept.push_back(std::move(table));
    database.tables = std::move(kept);
    for (table_t& table : database.tables) {
        std::unordered_set<std::string> names;
        std::vector<column_t> columns;
        columns.reserve(table.columns.size());
        for (column_t& column : table.columns)
            if (names.insert(column.name).second) columns.push_back(std::move(column));
        table.columns = std::move(columns);
    }
}

int64_t p_count_changed_tables(const std::vector<table_t>& cached, const std::vector<table_t>& fresh) {
    auto find = [](const std::vector<table_t>& list, std::string_view name) -> const table_t* {
        for (const table_t& t : list)
            if (t.name == name) return &t;
        return nullptr;
    };
    auto keys_differ = [](const std::vector<unique_key_t>& a, const std::vector<unique_key_t>& b) {
        for (size_t i = 0; i < a.size(); i++)
            if (a[i].columns != b[i].columns) return true;
        return false;
    };
    int64_t count = 0;
    for (const table_t& t : fresh) {
        const table_t* c = find(cached, t.name);
        bool changed = !c || c->columns.size() != t.columns.size() || c->unique_keys.size() != t.unique_keys.size() ||
                       c->indexes.size() != t.indexes.size();
        if (!changed) changed = keys_differ(c->unique_keys, t.unique_keys) || keys_differ(c->indexes, t.indexes);
        for (size_t i = 0; !changed && i < t.columns.size(); i++) {
            const column_t &a = c->columns[i], &b = t.columns[i];
            changed = a.name != b.name || a.type_name != b.type_name || a.nullable != b.nullable ||
                      a.primary_key != b.primary_key || a.unique != b.unique || a.references != b.references;
        }
        if (changed) count++;
    }
    for (const table_t& c : cached)
        if (!find(fresh, c.name)) count++;
    return count;
}

std::string format_cache_age(int64_t read_time, int64_t now) {
    static constexpr const char* MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    time_t read_unix = (time_t)(read_time + SAVED_TIME_EPOCH_UNIX), now_unix = (time_t)(now + SAVED_TIME_EPOCH_UNIX);
    struct tm r {
    }, n{};
    localtime_r(&read_unix, &r);
    localtime_r(&now_unix, &n);
    if (r.tm_year == n.tm_year && r.tm_mon == n.tm_mon && r.tm_mday == n.tm_mday)
        return base::message("%1%2:%3%4", r.tm_hour < 10 ? "0" : "", r.tm_hour, r.tm_min < 10 ? "0" : "", r.tm_min);
    return base::message("% %", MONTHS[r.tm_mon], r.tm_mday);
}

}  // namespace vornel
