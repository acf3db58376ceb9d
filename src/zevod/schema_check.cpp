// The schema checks against an engine (schema_engine_problems) and the key-type and cascade
// rules they use.
#include "zevod/schema_check.h"

#include <algorithm>

#include "base/ascii.h"
#include "base/message.h"
#include "zevod/dialect.h"
#include "zevod/dialect_types.h"
#include "zevod/schema_match.h"
#include "zevod/schema_text.h"
#include "zevod/sql_text.h"

namespace zevod {

namespace {

bool p_listed(std::span<const std::string_view> list, std::string_view word) {
    return std::find(list.begin(), list.end(), word) != list.end();
}

bool p_cascades(reference_action_t action) {
    return action == reference_action_t::CASCADE || action == reference_action_t::SET_NULL ||
           action == reference_action_t::SET_DEFAULT;
}

bool p_has(const std::vector<int64_t>& list, int64_t value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

bool p_flagged(std::span<const std::vector<bool>> flags, size_t table, size_t foreign_key) {
    return table < flags.size() && foreign_key < flags[table].size() && flags[table][foreign_key];
}

}  // namespace

bool p_points_at_indexes(engine_t engine, server_version_t version) {
    server_version_t threshold = ENGINES[engine].fk_index_required_from;
    if (threshold == VERSION_NEVER) return true;
    if (threshold == VERSION_ALWAYS) return false;
    if (version.major == 0) return false;
    return !p_version_at_least(version, threshold);
}

std::string key_type_sql(engine_t engine, std::string_view type) {
    std::string written = written_type(engine, type, VERSION_ALWAYS).written;
    std::string text(p_without_default_fraction(engine, written));
    if (!ENGINES[engine].key_types_ignore_sizes) return text;
    std::string out;
    int64_t depth = 0;
    for (char c : text) {
        if (c == '(')
            depth++;
        else if (c == ')' && depth > 0)
            depth--;
        else if (depth == 0)
            out += c;
    }
    return std::string(base::trim_blanks(out));
}

bool key_types_fit(engine_t engine, std::string_view referencing, std::string_view referenced) {
    if (same_column_type(engine, referencing, referenced)) return true;
    std::string from = key_type_sql(engine, referencing), to = key_type_sql(engine, referenced);
    if (from == to) return true;
    const engine_info_t& e = ENGINES[engine];
    auto family = [&](std::string_view key_type) -> std::string_view {
        for (const key_type_class_t& c : e.key_type_classes)
            if (c.type == key_type) return c.type_class;
        return {};
    };
    std::string_view from_family = family(from);
    if (!from_family.empty() && from_family == family(to)) return true;
    for (const key_type_conversion_t& c : e.key_type_conversions)
        if (c.from == from && c.to == to) return true;
    return false;
}

void follow_cascades(std::span<const std::vector<cascade_edge_t>> by_target, int64_t table, std::vector<bool>& visited,
                     std::vector<int64_t>& path, std::vector<cascade_edge_t>& found) {
    for (const cascade_edge_t& edge : by_target[(size_t)table]) {
        if (visited[(size_t)edge.table]) {
            if (std::find(found.begin(), found.end(), edge) == found.end()) found.push_back(edge);
            continue;
        }
        visited[(size_t)edge.table] = true;
        path.push_back(edge.table);
        follow_cascades(by_target, edge.table, visited, path, found);
    }
}

std::vector<cascade_edge_t> second_cascades(std::span<const schema_table_t> tables,
                                            std::span<const std::vector<bool>> standing) {
    std::vector<cascade_edge_t> found;
    for (bool update : {false, true}) {
        std::vector<std::vector<cascade_edge_t>> by_target(tables.size());
        for (size_t t = 0; t < tables.size(); t++)
            for (size_t f = 0; f < tables[t].foreign_keys.size(); f++) {
                const schema_foreign_key_t& key = tables[t].foreign_keys[f];
                if (!p_cascades(update ? key.on_update : key.on_delete)) continue;
                if (!standing.empty() && !p_flagged(standing, t, f)) continue;
                if (key.target_table < 0 || key.target_table >= (int64_t)tables.size()) continue;
                by_target[(size_t)key.target_table].push_back({(int64_t)t, (int64_t)f, update});
            }
        std::vector<bool> visited(tables.size(), false);
        std::vector<int64_t> path;
        for (size_t t = 0; t < tables.size(); t++) {
            if (by_target[t].empty()) continue;
            visited[t] = true;
            path.push_back((int64_t)t);
            follow_cascades(by_target, (int64_t)t, visited, path, found);
            for (int64_t p : path) visited[(size_t)p] = false;
            path.clear();
        }
    }
    return found;
}

std::vector<std::vector<bool>> refused_cascades(std::span<const schema_table_t> tables, engine_t engine,
                                                std::span<const std::vector<bool>> standing) {
    if (!ENGINES[engine].refuses_cascade_cycles) return {};
    std::vector<std::vector<bool>> refused(tables.size()), kept(tables.size());
    for (size_t t = 0; t < tables.size(); t++) {
        refused[t].assign(tables[t].foreign_keys.size(), false);
        kept[t].assign(tables[t].foreign_keys.size(), false);
        for (size_t f = 0; f < kept[t].size(); f++) kept[t][f] = p_flagged(standing, t, f);
    }
    for (const cascade_edge_t& edge : second_cascades(tables))
        if (!kept[(size_t)edge.table][(size_t)edge.foreign_key])
            refused[(size_t)edge.table][(size_t)edge.foreign_key] = true;
    // Of new keys that only together open a second path, the later one goes.
    for (size_t t = 0; t < tables.size(); t++)
        for (size_t f = 0; f < kept[t].size(); f++) {
            if (kept[t][f] || refused[t][f]) continue;
            kept[t][f] = true;
            const schema_foreign_key_t& key = tables[t].foreign_keys[f];
            if (!p_cascades(key.on_delete) && !p_cascades(key.on_update)) continue;
            // Kept is never empty here, so it always restricts the walk.
            if (!second_cascades(tables, kept).empty()) {
                kept[t][f] = false;
                refused[t][f] = true;
            }
        }
    return refused;
}

std::vector<column_type_choice_t> column_type_choices(engine_t engine, std::string_view server_version) {
    parsed_version_t version = p_parse_server_version(server_version);
    std::vector<column_type_choice_t> choices;
    for (const type_choice_t& choice : ENGINES[engine].type_choices) {
        if (choice.since != VERSION_ALWAYS && !(version.ok && p_version_at_least(version.version, choice.since)))
            continue;
        choices.push_back({std::string(choice.name), written_type(engine, choice.name, version.version).written,
                           choice.arguments != 0});
    }
    return choices;
}

std::vector<schema_problem_t> schema_engine_problems(const schema_t& schema, engine_t engine,
                                                     std::string_view server_version) {
    const engine_info_t& e = ENGINES[engine];
    std::vector<schema_problem_t> problems;
    auto add = [&](int64_t line, std::string message) {
        if (message.empty()) return;
        schema_problem_t p;
        p.line = line;
        p.message = std::move(message);
        problems.push_back(std::move(p));
    };
    const std::vector<schema_table_t>& tables = schema.tables;

    // Names.
    for (const schema_table_t& t : tables) {
        add(t.line, name_length_problem(engine, t.name, true));
        for (const schema_column_t& c : t.columns) add(c.line, name_length_problem(engine, c.name, false));
    }

    // Types the engine lacks.
    for (size_t t = 0; t < tables.size(); t++)
        for (size_t k = 0; k < tables[t].columns.size(); k++) {
            const schema_column_t& c = tables[t].columns[k];
            if (c.written_type.empty()) continue;
            std::string message = unknown_type_problem(engine, c.written_type, c.written_type, server_version);
            if (message.empty()) continue;
            schema_problem_t p;
            p.line = c.line;
            p.message = std::move(message);
            p.kind = schema_problem_kind_t::TYPE;
            p.table_index = (int64_t)t;
            p.column_index = (int64_t)k;
            problems.push_back(std::move(p));
        }

    // Keys over types the engine cannot key.
    for (const schema_table_t& t : tables)
        for (size_t k = 0; k < t.columns.size(); k++) {
            const schema_column_t& c = t.columns[k];
            const std::string& type = c.resolved_type;
            auto in_any = [&](const std::vector<schema_unique_key_t>& keys) {
                return std::any_of(keys.begin(), keys.end(),
                                   [&](const schema_unique_key_t& key) { return p_has(key.columns, (int64_t)k); });
            };
            std::string_view role;
            if (c.primary_key && !p_type_keyable(engine, type, true))
                role = "a primary key";
            else if ((c.unique || in_any(t.unique_keys)) && !p_type_keyable(engine, type, false))
                role = "a unique key";
            else if (in_any(t.indexes) && !p_type_keyable(engine, type, true))
                role = "an index";
            if (role.empty()) continue;
            std::string_view base = split_type_text(type).base;
            bool instead =
                p_listed(e.unkeyable_types, base) || (role != "a unique key" && p_listed(e.prefix_key_types, base));
            add(c.line, base::message("% can't make % over % (%). Use %varchar(n)%", e.display_name, role, c.name, type,
                                      instead ? "" : "a shorter ", instead ? " instead" : ""));
            problems.back().kind = schema_problem_kind_t::KEY;
        }

    server_version_t version = p_parse_server_version(server_version).version;

    // Foreign keys at columns that are no key.
    if (!p_points_at_indexes(engine, version))
        for (const schema_table_t& t : tables)
            for (const schema_foreign_key_t& f : t.foreign_keys) {
                if (p_points_at_key(schema, f) || f.columns.empty()) continue;
                const schema_table_t& target = tables[f.target_table];
                int64_t first = f.target_columns[0];
                auto begins = [&](const std::vector<int64_t>& columns) {
                    return !columns.empty() && columns[0] == first;
                };
                auto begins_any = [&](const std::vector<schema_unique_key_t>& keys) {
                    return std::any_of(keys.begin(), keys.end(),
                                       [&](const schema_unique_key_t& key) { return begins(key.columns); });
                };
                if (begins(target.primary_key_columns) || begins_any(target.unique_keys) || begins_any(target.indexes))
                    add(t.columns[f.columns[0]].line,
                        base::message("% points no foreign key at %.%, which is no key: make it the primary key or "
                                      "unique",
                                      e.display_name, target.name, target.columns[first].name));
            }

    // Foreign key column types.
    if (e.checks_reference_types)
        for (const schema_table_t& t : tables)
            for (const schema_foreign_key_t& f : t.foreign_keys) {
                const schema_table_t& target = tables[f.target_table];
                for (size_t p = 0; p < f.columns.size() && p < f.target_columns.size(); p++) {
                    const schema_column_t& n = t.columns[f.columns[p]];
                    const schema_column_t& o = target.columns[f.target_columns[p]];
                    std::string message;
                    if (!p_type_keyable(engine, n.resolved_type, true))
                        message = base::message("% is %, which % makes no foreign key over", n.name, n.resolved_type,
                                                e.display_name);
                    else if (!p_type_keyable(engine, o.resolved_type, true))
                        message = base::message("%.% is %, which % makes no foreign key over", target.name, o.name,
                                                o.resolved_type, e.display_name);
                    else if (!key_types_fit(engine, n.resolved_type, o.resolved_type))
                        message = base::message("% is % but %.% is %: % needs a foreign key's columns %", n.name,
                                                n.resolved_type, target.name, o.name, o.resolved_type, e.display_name,
                                                e.type_compatibility_note);
                    add(n.line, std::move(message));
                }
            }

    // Second cascade paths.
    if (e.refuses_cascade_cycles)
        for (const cascade_edge_t& edge : second_cascades(tables)) {
            const schema_table_t& t = tables[edge.table];
            const schema_foreign_key_t& f = t.foreign_keys[edge.foreign_key];
            int64_t first = *std::min_element(f.columns.begin(), f.columns.end());
            reference_action_t action = edge.update ? f.on_update : f.on_delete;
            add(t.columns[first].line,
                base::message("% refuses on % % here: it would reach % a second time. Leave it out on one of the paths",
                              e.display_name, edge.update ? "update" : "delete",
                              REFERENCE_ACTION_WORDS[(uint8_t)action % 5], t.name));
        }
    return problems;
}

// =============================================================================================
// Problems of a change
// =============================================================================================

namespace {

// PostgreSQL's type families as far as casts go, by the written type's first word.
enum class pg_family_t : uint8_t {
    UNKNOWN,
    BOOL,
    INT2,
    INT4,
    INT8,
    NUMERIC,
    FLOAT,
    MONEY,
    STRING,
    DATE,
    TIMESTAMP,
    TIME,
    INTERVAL,
    UUID,
    JSON,
    JSONB,
    BYTEA,
    NETWORK,
    MACADDR,
    XML,
    POINT,
    POLYGON,
    BIT
};

struct pg_type_family_t {
    std::string_view word;
    pg_family_t family;
};
// clang-format off
constexpr pg_type_family_t PG_TYPE_FAMILIES[] = {
    {"BOOLEAN",   pg_family_t::BOOL},      {"BOOL",        pg_family_t::BOOL},
    {"SMALLINT",  pg_family_t::INT2},      {"INT2",        pg_family_t::INT2},
    {"INT",       pg_family_t::INT4},      {"INTEGER",     pg_family_t::INT4},     {"INT4",    pg_family_t::INT4},
    {"BIGINT",    pg_family_t::INT8},      {"INT8",        pg_family_t::INT8},
    {"NUMERIC",   pg_family_t::NUMERIC},   {"DECIMAL",     pg_family_t::NUMERIC},
    {"REAL",      pg_family_t::FLOAT},     {"DOUBLE",      pg_family_t::FLOAT},    {"FLOAT4",  pg_family_t::FLOAT},
    {"FLOAT8",    pg_family_t::FLOAT},     {"FLOAT",       pg_family_t::FLOAT},
    {"MONEY",     pg_family_t::MONEY},
    {"TEXT",      pg_family_t::STRING},    {"VARCHAR",     pg_family_t::STRING},   {"CHAR",    pg_family_t::STRING},
    {"CHARACTER", pg_family_t::STRING},    {"BPCHAR",      pg_family_t::STRING},
    {"DATE",      pg_family_t::DATE},
    {"TIMESTAMP", pg_family_t::TIMESTAMP}, {"TIMESTAMPTZ", pg_family_t::TIMESTAMP},
    {"TIME",      pg_family_t::TIME},      {"TIMETZ",      pg_family_t::TIME},
    {"INTERVAL",  pg_family_t::INTERVAL},  {"UUID",        pg_family_t::UUID},
    {"JSON",      pg_family_t::JSON},      {"JSONB",       pg_family_t::JSONB},
    {"BYTEA",     pg_family_t::BYTEA},
    {"INET",      pg_family_t::NETWORK},   {"CIDR",        pg_family_t::NETWORK},
    {"MACADDR",   pg_family_t::MACADDR},   {"XML",         pg_family_t::XML},
    {"POINT",     pg_family_t::POINT},     {"POLYGON",     pg_family_t::POLYGON},
    {"BIT",       pg_family_t::BIT},       {"VARBIT",      pg_family_t::BIT},
};

// The casts between different families, each one way (pg_cast, PostgreSQL 11 and later).
struct pg_cast_t {
    pg_family_t from, to;
};
constexpr pg_cast_t PG_CASTS[] = {
    {pg_family_t::INT4,      pg_family_t::BOOL},     {pg_family_t::BOOL,      pg_family_t::INT4},
    {pg_family_t::INT2,      pg_family_t::INT4},     {pg_family_t::INT2,      pg_family_t::INT8},
    {pg_family_t::INT4,      pg_family_t::INT2},     {pg_family_t::INT4,      pg_family_t::INT8},
    {pg_family_t::INT8,      pg_family_t::INT2},     {pg_family_t::INT8,      pg_family_t::INT4},
    {pg_family_t::INT2,      pg_family_t::NUMERIC},  {pg_family_t::INT4,      pg_family_t::NUMERIC},
    {pg_family_t::INT8,      pg_family_t::NUMERIC},  {pg_family_t::NUMERIC,   pg_family_t::INT2},
    {pg_family_t::NUMERIC,   pg_family_t::INT4},     {pg_family_t::NUMERIC,   pg_family_t::INT8},
    {pg_family_t::INT2,      pg_family_t::FLOAT},    {pg_family_t::INT4,      pg_family_t::FLOAT},
    {pg_family_t::INT8,      pg_family_t::FLOAT},    {pg_family_t::FLOAT,     pg_family_t::INT2},
    {pg_family_t::FLOAT,     pg_family_t::INT4},     {pg_family_t::FLOAT,     pg_family_t::INT8},
    {pg_family_t::NUMERIC,   pg_family_t::FLOAT},    {pg_family_t::FLOAT,     pg_family_t::NUMERIC},
    {pg_family_t::INT4,      pg_family_t::MONEY},    {pg_family_t::INT8,      pg_family_t::MONEY},
    {pg_family_t::NUMERIC,   pg_family_t::MONEY},    {pg_family_t::MONEY,     pg_family_t::NUMERIC},
    {pg_family_t::INT4,      pg_family_t::BIT},      {pg_family_t::INT8,      pg_family_t::BIT},
    {pg_family_t::BIT,       pg_family_t::INT4},     {pg_family_t::BIT,       pg_family_t::INT8},
    {pg_family_t::DATE,      pg_family_t::TIMESTAMP}, {pg_family_t::TIMESTAMP, pg_family_t::DATE},
    {pg_family_t::TIMESTAMP, pg_family_t::TIME},     {pg_family_t::TIME,      pg_family_t::INTERVAL},
    {pg_family_t::INTERVAL,  pg_family_t::TIME},
    {pg_family_t::JSON,      pg_family_t::JSONB},    {pg_family_t::JSONB,     pg_family_t::JSON},
    {pg_family_t::JSONB,     pg_family_t::BOOL},     {pg_family_t::JSONB,     pg_family_t::INT2},
    {pg_family_t::JSONB,     pg_family_t::INT4},     {pg_family_t::JSONB,     pg_family_t::INT8},
    {pg_family_t::JSONB,     pg_family_t::NUMERIC},  {pg_family_t::JSONB,     pg_family_t::FLOAT},
    {pg_family_t::POLYGON,   pg_family_t::POINT},
};
// clang-format on

pg_family_t pg_family(std::string_view written) {
    if (written.find('[') != std::string_view::npos) return pg_family_t::UNKNOWN;  // arrays: not judged here
    std::string_view word = split_type_text(written).base;
    for (const pg_type_family_t& f : PG_TYPE_FAMILIES)
        if (base::p_equal_ignore_case(word, f.word)) return f.family;
    return pg_family_t::UNKNOWN;
}

}  // namespace

bool p_engine_user_type(const schema_t& schema, const schema_problem_t& problem, engine_t engine,
                        std::string_view server_version) {
    if (problem.kind != schema_problem_kind_t::TYPE || !ENGINES[engine].user_types || problem.table_index < 0 ||
        problem.table_index >= (int64_t)schema.tables.size())
        return false;
    const schema_table_t& t = schema.tables[(size_t)problem.table_index];
    if (problem.column_index < 0 || problem.column_index >= (int64_t)t.columns.size()) return false;
    const std::string& type = t.columns[(size_t)problem.column_index].written_type;
    // A schema word first: the warning is about a later word (a misspelt flag), which no engine takes.
    std::string head = lowercase_text(type_head(type));
    if (std::find(SCHEMA_TYPE_WORDS.begin(), SCHEMA_TYPE_WORDS.end(), head) != SCHEMA_TYPE_WORDS.end()) return false;
    return p_type_name_known(engine, type, server_version);
}

std::vector<schema_problem_t> unheld_foreign_key_notes(const schema_t& schema, std::span<const table_t> live) {
    std::vector<schema_problem_t> out;
    for (size_t t = 0; t < schema.tables.size(); t++) {
        const table_t* lt = p_find_live_table(live, schema.tables[t].name, schema.name_case);
        if (!lt || !lt->foreign_keys_unheld) continue;
        schema_problem_t note;
        note.line = schema.tables[t].line;
        std::string_view form = lt->foreign_keys_unpaired
                                    ? "% has foreign keys whose columns the diagram can't pair as the server does: its "
                                      "foreign keys stay as the server has them, and are changed as typed SQL"
                                    : "% has a column in two foreign keys, which the diagram can't show: its foreign "
                                      "keys stay as the server has them, and are changed as typed SQL";
        note.message = base::message(form, schema.tables[t].name);
        note.is_warning = true;
        note.table_index = (int64_t)t;
        out.push_back(std::move(note));
    }
    return out;
}

std::vector<schema_problem_t> keys_dropped_with_columns(const schema_t& saved, const schema_t& edited, engine_t engine,
                                                        std::span<const table_t> live,
                                                        std::span<const schema_rename_t> renames) {
    std::vector<schema_problem_t> out;
    if (ENGINES[engine].drop_column_key_rule != 1) return out;
    schema_match_t match = match_schemas(saved, edited, renames);
    for (size_t t = 0; t < edited.tables.size(); t++) {
        int64_t s = match.table_in_first[t];
        if (s < 0) continue;
        const schema_table_t& st = saved.tables[(size_t)s];
        const table_t* lt = p_find_live_table(live, st.name, edited.name_case);
        if (!lt) continue;
        auto add = [&](std::string message) {
            schema_problem_t note;
            note.line = edited.tables[t].line;
            note.message = std::move(message);
            note.is_warning = true;
            note.table_index = (int64_t)t;
            out.push_back(std::move(note));
        };
        for (size_t c = 0; c < st.columns.size(); c++) {
            if (match.columns_in_second[(size_t)s][c] >= 0) continue;
            const std::string& name = st.columns[c].name;
            const column_t* lc = p_find_live_column(*lt, name, edited.name_case);
            // A column in two keys holds the name of one of them only.
            if (lt->foreign_keys_unheld && lc && lc->foreign_key)
                add(lt->foreign_keys_unpaired && !lc->foreign_key_name.empty()
                        ? base::message(
                              "Dropping % of % drops its foreign key % too: the server drops a key with its column",
                              name, st.name, lc->foreign_key_name)
                        : base::message(
                              "Dropping % of % drops the foreign keys it is in too: the server drops a key with "
                              "its column",
                              name, st.name));
            for (const unique_key_t& index : lt->unheld_indexes)
                if (std::any_of(index.columns.begin(), index.columns.end(),
                                [&](const std::string& n) { return p_same_column_name(edited.name_case, n, name); }))
                    add(
                        base::message("Dropping % of % drops its index % too: the server drops an index with its "
                                      "column",
                                      name, st.name, index.name));
        }
    }
    return out;
}

bool p_postgres_castable(std::string_view from, std::string_view to) {
    pg_family_t a = pg_family(from), b = pg_family(to);
    if (a == pg_family_t::UNKNOWN || b == pg_family_t::UNKNOWN || a == b) return true;
    // Every type reads from and writes to text.
    if (a == pg_family_t::STRING || b == pg_family_t::STRING) return true;
    for (const pg_cast_t& c : PG_CASTS)
        if (c.from == a && c.to == b) return true;
    return false;
}

std::vector<schema_problem_t> schema_change_problems(const schema_t& saved, const schema_t& edited, engine_t engine,
                                                     std::span<const schema_rename_t> renames) {
    std::vector<schema_problem_t> problems;
    const engine_info_t& e = ENGINES[engine];
    schema_match_t match = match_schemas(saved, edited, renames);
    // MariaDB and MySQL give the rows already there the type's implicit value: one value for
    // every row, which a key or unique column refuses as soon as there are two.
    bool fills_rows = e.protocol == protocol_t::MARIADB;
    for (size_t t = 0; t < edited.tables.size(); t++) {
        int64_t s = match.table_in_first[t];
        if (s < 0) continue;
        const schema_table_t& et = edited.tables[t];
        const schema_table_t& st = saved.tables[(size_t)s];
        for (size_t c = 0; c < et.columns.size(); c++) {
            const schema_column_t& col = et.columns[c];
            int64_t j = match.columns_in_first[t][c];
            schema_problem_t p;
            p.line = col.line;
            p.table_index = (int64_t)t;
            p.column_index = (int64_t)c;
            if (j < 0) {
                if ((fills_rows && !col.primary_key && !col.unique) || col.nullable || col.auto_increment) continue;
                p.is_warning = true;
                p.message =
                    base::message("New column %.% is NOT NULL: it needs a default value, or the table must be empty",
                                  et.name, col.name);
                problems.push_back(std::move(p));
                continue;
            }
            const schema_column_t& sc = st.columns[(size_t)j];
            if (engine != engine_t::POSTGRES || same_column_type(engine, sc.resolved_type, col.resolved_type)) continue;
            std::string from = written_type(engine, sc.resolved_type, VERSION_ALWAYS).written;
            std::string to = written_type(engine, col.resolved_type, VERSION_ALWAYS).written;
            if (p_postgres_castable(from, to)) continue;
            p.message = base::message("% has no cast from % to %: %.% can't change its type in place", e.display_name,
                                      from, to, et.name, col.name);
            problems.push_back(std::move(p));
        }
    }
    return problems;
}

}  // namespace zevod
