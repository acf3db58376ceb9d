// Shared by the schema server tests: random schemas of awkward tables (fixed seeds), a fresh
// database per test on each engine reached through the worker, scripts run as one SCRIPT request,
// the catalog read back, and the facts a schema and a catalog read must agree on.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/ascii.h"
#include "support/servers.h"
#include "worker_requests.h"
#include "zevod/ddl_parse.h"
#include "zevod/dialect.h"
#include "zevod/dialect_types.h"
#include "zevod/engine.h"
#include "zevod/schema_ddl.h"
#include "zevod/schema_match.h"
#include "zevod/schema_rehearsal.h"
#include "zevod/schema_resolve.h"
#include "zevod/schema_rows.h"
#include "zevod/schema_text.h"
#include "zevod/worker.h"

namespace schema_server {

using namespace zevod;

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
    template <typename T>
    const T& pick(const std::vector<T>& list) {
        return list[(size_t)below((int64_t)list.size())];
    }
};

// ---------------------------------------------------------------------------------------------
// Random schemas
// ---------------------------------------------------------------------------------------------

struct gen_column_t {
    std::string name;
    std::string type;  // schema text; empty: left to resolution (an id key, an arrow)
    bool pk = false, nullable = false, unique = false, index = false;
    bool keyable = false;  // the type can be keyed strictly (a primary key, an index, a target)
    std::string arrow;     // "-> target[.column][ actions]" without the arrow
};

struct gen_table_t {
    std::string name;  // the table name text, schema part included
    std::vector<gen_column_t> columns;
    std::vector<std::string> key_line;  // pk (a, b)
    std::vector<std::vector<std::string>> unique_keys, indexes;
    // Column lists a foreign key may point at: keys of keyable columns.
    std::vector<std::vector<std::string>> targets;
    bool single_key = false;  // a one-column primary key: an arrow may name the table alone
};

// The rounds and seed of a property: the test's own, or VORNEL_PROPERTY_ROUNDS and
// VORNEL_PROPERTY_SEED for a longer probe by hand.
inline int property_rounds(int fallback) {
    const char* text = std::getenv("VORNEL_PROPERTY_ROUNDS");
    return text && std::atoi(text) > 0 ? std::atoi(text) : fallback;
}
inline uint64_t property_seed(uint64_t fallback) {
    const char* text = std::getenv("VORNEL_PROPERTY_SEED");
    return text && *text ? std::strtoull(text, nullptr, 10) : fallback;
}

inline int64_t utf8_length(std::string_view s) {
    int64_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

// A name that is exactly the engine's identifier limit long (in its unit), or 150 bytes where
// there is practically none; it holds one two-byte character.
inline std::string name_at_limit(engine_t engine, std::string stem) {
    name_limit_t limit = engine_name_limit(engine);
    int64_t want = limit.count > 1000 ? 150 : limit.count;
    std::string s = stem + "_\xc3\xaf_";
    while ((limit.in_characters ? utf8_length(s) : (int64_t)s.size()) < want) s += 'x';
    return s;
}

inline std::string type_with_arguments(random_t& r, const type_choice_t& choice) {
    std::string type(choice.name);
    switch (choice.arguments) {
        // bit(1) and datetime(0) too: a server that reads them back as bit and datetime still
        // holds the same type.
        case 1:
            return type + "(" + std::to_string(choice.name == "bit" ? 1 + r.below(64) : 1 + r.below(40)) + ")";
        case 2:
            return type + "(" + std::to_string(r.below(7)) + ")";
        case 3: {
            int64_t p = 1 + r.below(30);
            return type + "(" + std::to_string(p) + "," + std::to_string(r.below(std::min<int64_t>(p, 10) + 1)) + ")";
        }
        case 4:
            return type + "('a','b c','d''e')";
        default:
            return type;
    }
}

// Random tables for the engine: awkward names (blanks, every quote character, UTF-8, reserved
// words, mixed case, names at the limit), every type choice of the engine at that version,
// implicit id keys, one-column and composite keys, unique columns and keys (twins of the primary
// key too), indexes, and foreign keys (several columns, self references, forward references,
// every action). Table names start with `prefix` (a schema and a point, or nothing).
inline std::string random_schema_text(engine_t engine, std::string_view prefix, int64_t count, uint64_t seed,
                                      server_version_t version) {
    random_t r{seed};
    std::vector<type_choice_t> all, keyable, loose;
    for (const type_choice_t& c : ENGINES[engine].type_choices)
        if (c.since == VERSION_ALWAYS || (version.major > 0 && p_version_at_least(version, c.since))) all.push_back(c);
    for (const type_choice_t& c : all) {
        std::string t = type_with_arguments(r, c);
        if (p_type_keyable(engine, t, true)) keyable.push_back(c);
        if (p_type_keyable(engine, t, false)) loose.push_back(c);
    }
    int64_t next_type = 0, next_key_type = 0, next_loose_type = 0;
    auto plain_type = [&] { return type_with_arguments(r, all[(size_t)(next_type++ % (int64_t)all.size())]); };
    auto key_type = [&] {
        return type_with_arguments(r, keyable[(size_t)(next_key_type++ % (int64_t)keyable.size())]);
    };
    auto loose_type = [&] {
        return type_with_arguments(r, loose[(size_t)(next_loose_type++ % (int64_t)loose.size())]);
    };

    const std::vector<std::string> stems = {"plain",        "Mixed Case", "select",    "order by",
                                            "q\"uote",      "back`t",     "br[ack]et", "apo'stroph",
                                            "na\xc3\xafve", "KEY",        "Group",     "\xe6\x97\xa5\xe6\x9c\xac"};
    int64_t serial = 0;
    auto fresh = [&](bool at_limit) {
        std::string stem = r.pick(stems) + "_" + std::to_string(++serial);
        return at_limit ? name_at_limit(engine, stem) : stem;
    };

    std::vector<gen_table_t> tables((size_t)count);
    for (gen_table_t& t : tables) {
        t.name = std::string(prefix) + name_text(fresh(r.chance(8)));
        int64_t key_kind = r.below(5);  // 0 id, 1 typed id, 2 pk flag, 3 composite, 4 none
        if (key_kind == 0 || (key_kind == 1 && engine == engine_t::SQLITE)) {
            gen_column_t id;
            id.name = r.pick(std::vector<std::string>{"id", "ID", "Id"});
            id.keyable = true;
            t.columns.push_back(std::move(id));
            t.single_key = true;
        } else if (key_kind == 1) {
            gen_column_t id;
            id.name = "id";
            id.type = r.pick(std::vector<std::string>{"bigint", "smallint", "int"});
            id.keyable = true;
            t.columns.push_back(std::move(id));
            t.single_key = true;
        }
        int64_t plain = 1 + r.below(6);
        for (int64_t k = 0; k < plain; k++) {
            gen_column_t c;
            c.name = fresh(r.chance(5));
            bool keyed = r.chance(45);
            c.type = keyed ? key_type() : plain_type();
            c.keyable = keyed || p_type_keyable(engine, c.type, true);
            c.nullable = r.chance(30);
            if (c.keyable && r.chance(15)) c.index = true;
            t.columns.push_back(std::move(c));
        }
        std::vector<int64_t> keyed;
        for (size_t k = t.single_key ? 1 : 0; k < t.columns.size(); k++)
            if (t.columns[k].keyable) keyed.push_back((int64_t)k);
        if (key_kind == 2 && !keyed.empty()) {
            gen_column_t& c = t.columns[(size_t)keyed[0]];
            c.pk = true;
            c.nullable = false;
            t.single_key = true;
        } else if (key_kind == 3 && keyed.size() >= 2) {
            for (size_t i = 0; i < std::min<size_t>(keyed.size(), 2 + (size_t)r.below(2)); i++) {
                t.columns[(size_t)keyed[i]].nullable = false;
                t.key_line.push_back(t.columns[(size_t)keyed[i]].name);
            }
            t.targets.push_back(t.key_line);
            if (r.chance(40)) t.unique_keys.push_back(t.key_line);  // a twin of the primary key
            if (r.chance(30)) {
                std::vector<std::string> reversed(t.key_line.rbegin(), t.key_line.rend());
                t.unique_keys.push_back(reversed);
                t.targets.push_back(reversed);
            }
        }
        if (t.single_key) {
            for (const gen_column_t& c : t.columns)
                if (c.pk || c.type.empty() || c.name == "id") {
                    t.targets.push_back({c.name});
                    break;
                }
            if (r.chance(15)) t.unique_keys.push_back({t.targets[0]});  // a one-column twin
        }
        // Unique columns (over types only a unique key can hold, too) and keys.
        if (r.chance(40)) {
            gen_column_t c;
            c.name = fresh(false);
            bool strict = r.chance(70);
            c.type = strict ? key_type() : loose_type();
            c.keyable = p_type_keyable(engine, c.type, true);
            c.unique = true;
            c.nullable = r.chance(40);
            if (c.keyable) t.targets.push_back({c.name});
            t.columns.push_back(std::move(c));
        }
        std::vector<std::string> free_keyed;
        for (const gen_column_t& c : t.columns)
            if (c.keyable && !c.pk && !c.type.empty()) free_keyed.push_back(c.name);
        if (free_keyed.size() >= 2 && r.chance(35)) {
            std::vector<std::string> key = {free_keyed[0], free_keyed[1]};
            t.unique_keys.push_back(key);
            bool all_set = true;
            for (const gen_column_t& c : t.columns)
                if ((c.name == key[0] || c.name == key[1]) && c.nullable) all_set = false;
            if (all_set) t.targets.push_back(key);
        }
        if (free_keyed.size() >= 2 && r.chance(35)) t.indexes.push_back({free_keyed[1], free_keyed[0]});
    }

    // Foreign keys: to earlier tables, later ones and the table itself.
    const reference_action_t actions[] = {reference_action_t::NO_ACTION, reference_action_t::RESTRICT,
                                          reference_action_t::CASCADE, reference_action_t::SET_NULL,
                                          reference_action_t::SET_DEFAULT};
    for (size_t i = 0; i < tables.size(); i++) {
        gen_table_t& t = tables[i];
        int64_t arrows = r.below(4);
        std::vector<size_t> used;
        for (int64_t a = 0; a < arrows; a++) {
            size_t target = r.chance(10) ? i : (size_t)r.below((int64_t)tables.size());
            if (std::find(used.begin(), used.end(), target) != used.end() || tables[target].targets.empty()) continue;
            used.push_back(target);
            const gen_table_t& g = tables[target];
            const std::vector<std::string>& key = r.pick(g.targets);
            bool nullable = target == i || r.chance(40);
            reference_action_t on_delete = actions[r.below(5)], on_update = actions[r.below(5)];
            if (!nullable && on_delete == reference_action_t::SET_NULL) on_delete = reference_action_t::CASCADE;
            if (!nullable && on_update == reference_action_t::SET_NULL) on_update = reference_action_t::CASCADE;
            // MariaDB refuses to cascade an update from a nullable key into a NOT NULL column, a
            // rule the schema checks don't know.
            bool nullable_target = false;
            for (const gen_column_t& c : g.columns)
                if (c.nullable && std::find(key.begin(), key.end(), c.name) != key.end()) nullable_target = true;
            bool innodb = engine == engine_t::MARIADB || engine == engine_t::MYSQL;
            if (innodb && nullable_target && !nullable && on_update == reference_action_t::CASCADE)
                on_update = reference_action_t::NO_ACTION;
            // It also takes SET DEFAULT and silently makes RESTRICT of it.
            if (innodb && on_delete == reference_action_t::SET_DEFAULT) on_delete = reference_action_t::CASCADE;
            if (innodb && on_update == reference_action_t::SET_DEFAULT) on_update = reference_action_t::RESTRICT;
            std::string tail;
            append_reference_actions(tail, on_delete, on_update);
            for (const std::string& column : key) {
                gen_column_t c;
                c.name = fresh(r.chance(5));
                c.nullable = nullable;
                c.arrow = g.name;
                bool table_alone = key.size() == 1 && g.single_key && key[0] == g.targets[0][0] && r.chance(50);
                if (!table_alone) c.arrow += "." + name_text(column);
                c.arrow += tail;
                t.columns.push_back(std::move(c));
            }
        }
    }

    std::string text;
    for (const gen_table_t& t : tables) {
        text += t.name + "\n";
        for (const gen_column_t& c : t.columns) {
            text += "  " + name_text(c.name);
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

// Every table of the schema created in schema order (forward references deferred), then the
// deferred and the index statements.
inline std::vector<std::string> create_statements(const schema_t& schema, constraint_names_t& registry,
                                                  std::vector<std::string>& unmade) {
    std::vector<std::string> statements, deferred, indexes;
    std::vector<bool> present(schema.tables.size(), false);
    for (size_t t = 0; t < schema.tables.size(); t++) {
        present[t] = true;
        statements.push_back(schema_create_table_sql(schema.tables, (int64_t)t, present, deferred, indexes, registry,
                                                     unmade, "", {}, {}, nullptr, {}));
    }
    statements.insert(statements.end(), deferred.begin(), deferred.end());
    statements.insert(statements.end(), indexes.begin(), indexes.end());
    return statements;
}

// ---------------------------------------------------------------------------------------------
// A fresh database on a server, reached through the worker
// ---------------------------------------------------------------------------------------------

// A database (MariaDB), a schema (PostgreSQL) or a file (SQLite) of its own, dropped at the end,
// and a connected worker on it. Tables are named with `prefix` (the schema part on PostgreSQL).
struct fresh_database_t {
    engine_t engine;
    std::string name;    // database or schema; the file on SQLite
    std::string prefix;  // "schema." on PostgreSQL, else ""
    test::server_login_t login;
    worker_t worker;
    std::string server_version;
    int64_t next_id = 1;

    // `existing` (PostgreSQL): work in that database's default schema, made and dropped by the
    // caller, rather than in a fresh schema.
    fresh_database_t(engine_t e, std::string_view stem, std::string_view existing = {}) : engine(e) {
        name = std::string(stem) + "_" + std::to_string(getpid());
        worker.engine = engine;
        worker.app_name = "schema server test";
        if (engine == engine_t::SQLITE) {
            name = ::testing::TempDir() + name + ".db";
            std::filesystem::remove(name);
            worker.target.path = name;
            worker.target.create_file = true;
        } else {
            login = engine == engine_t::POSTGRES ? test::postgres_login() : test::mariadb_login();
            worker.target.host = login.host;
            worker.target.port = login.port;
            worker.target.user = login.user;
            worker.target.password = login.password;
            if (engine == engine_t::POSTGRES && !existing.empty()) {
                name.clear();
                worker.database = existing;
            } else if (engine == engine_t::POSTGRES) {
                prefix = name + ".";
                worker.database = login.database;
                EXPECT_TRUE(
                    test::psql(login, "DROP SCHEMA IF EXISTS " + name + " CASCADE; CREATE SCHEMA " + name + ";").ok);
            } else {
                worker.database = name;
                EXPECT_TRUE(
                    test::mariadb(login, "DROP DATABASE IF EXISTS " + name + "; CREATE DATABASE " + name + ";").ok);
            }
        }
        reply_t connected = worker_test::run_one(worker, worker_test::make(request_kind_t::CONNECT, next_id++));
        EXPECT_TRUE(connected.ok) << connected.error;
        server_version = connected.server_version;
    }

    ~fresh_database_t() {
        worker_test::run_one(worker, worker_test::make(request_kind_t::DISCONNECT, next_id++));
        if (engine == engine_t::SQLITE) {
            std::filesystem::remove(name);
        } else if (engine == engine_t::POSTGRES) {
            if (!name.empty()) test::psql(login, "DROP SCHEMA IF EXISTS " + name + " CASCADE;");
        } else {
            test::mariadb(login, "DROP DATABASE IF EXISTS " + name + ";");
        }
    }

    // The statements as one SCRIPT request; false (and a test failure naming the statement) when
    // one fails.
    bool run(const std::vector<std::string>& statements) {
        std::string script;
        for (const std::string& s : statements) script += s + "\n";
        if (script.empty()) return true;
        reply_t r = worker_test::run_one(worker, worker_test::make(request_kind_t::SCRIPT, next_id++, script));
        EXPECT_TRUE(r.ok) << r.result.error << r.error << "\nfailed: " << r.failed_statement;
        return r.ok;
    }

    // The rows of one query, each cell as text (NULL as "NULL"); a failure unless it gives rows.
    std::vector<std::vector<std::string>> rows(std::string_view sql) {
        reply_t r = worker_test::run_one(worker, worker_test::make(request_kind_t::QUERY, next_id++, std::string(sql)));
        EXPECT_EQ(r.result.kind, result_kind_t::ROWS) << sql << ": " << r.result.error;
        std::vector<std::vector<std::string>> out;
        for (int64_t row = 0; row < r.result.row_count; row++) {
            std::vector<std::string> cells;
            for (size_t c = 0; c < r.result.columns.size(); c++) {
                cell_value_t v = read_result_cell(r.result, row, (int64_t)c);
                cells.push_back(v.is_null ? "NULL" : std::string(v.text));
            }
            out.push_back(std::move(cells));
        }
        return out;
    }

    // This database's tables as the catalog reader gives them.
    std::vector<table_t> tables(name_case_t* name_case = nullptr) {
        request_t load = worker_test::make(request_kind_t::LOAD_TABLES, next_id++);
        load.database = engine == engine_t::SQLITE ? "" : worker.database;
        reply_t r = worker_test::run_one(worker, load);
        EXPECT_TRUE(r.ok) << r.error;
        if (name_case) *name_case = r.name_case;
        std::vector<table_t> out;
        for (table_t& t : r.tables)
            if (prefix.empty() || t.name.rfind(prefix, 0) == 0) out.push_back(std::move(t));
        return out;
    }
};

// ---------------------------------------------------------------------------------------------
// Typed plans' row checks, asked as the schema tab's apply asks them
// ---------------------------------------------------------------------------------------------

struct typed_checks_answer_t {
    bool refused = false;
    std::string reason;  // the refusals, or the error that stopped the checks
    // The copies don't hold what the plan meets (another database's foreign key, a trigger, a
    // view it names and is refused over): the apply runs it only after a review that says so.
    bool unproven = false;
};

// The answer of the plan's own run with its checks inside, as the apply sends it on engines that
// change a schema in a transaction (one script, each check a guard), stopped before its COMMIT by
// a last guard of its own, so that the run rolls back and the caller can ask the server itself.
inline typed_checks_answer_t ask_checked_plan(fresh_database_t& db, const std::vector<row_check_t>& checks,
                                              const std::vector<std::string>& plan) {
    constexpr std::string_view STOP = "SELECT 'the checks passed' AS stop";
    // The stop goes after the plan's last statement and its checks, before SQLite's last
    // foreign-key setting, which the script runs after its transaction.
    size_t tail = plan.size();
    while (tail > 0 && plan[tail - 1].rfind("PRAGMA", 0) == 0) tail--;
    std::vector<std::string> stopped = plan;
    stopped.insert(stopped.begin() + (std::ptrdiff_t)tail, std::string(STOP));
    std::vector<row_check_t> placed = checks;
    for (row_check_t& check : placed) check.statement = std::min<int64_t>(check.statement, (int64_t)tail);
    statement_run_t run = checked_plan(placed, stopped, ENGINES[db.engine].rules);
    request_t request = worker_test::make(request_kind_t::SCRIPT, db.next_id++, run.script);
    // The checks guard by their place in the script, and so does the stop.
    int64_t stop_at = -1;
    for (size_t i = 0; i < run.steps.size(); i++) {
        if (run.steps[i].guard) request.guards.push_back((int64_t)i);
        if (run.steps[i].role == step_role_t::PLAN && run.steps[i].plan == (int64_t)tail) stop_at = (int64_t)i;
    }
    request.guards.push_back(stop_at);
    reply_t r = worker_test::run_one(db.worker, request);
    typed_checks_answer_t answer;
    if (r.ok) {
        answer.refused = true;
        answer.reason = "the run committed past its last guard";
        return answer;
    }
    const result_t* stop = r.more_results.empty() ? nullptr : &r.more_results.back();
    if (stop && stop->kind == result_kind_t::ROWS && r.failed_at == stop_at) return answer;
    answer.refused = true;
    answer.reason = r.failed_statement + ": " + r.result.error;
    if (!stop || stop->kind != result_kind_t::ROWS || r.failed_at < 0 || r.failed_at >= (int64_t)run.steps.size())
        return answer;
    const run_step_t& stopped_at = run.steps[(size_t)r.failed_at];
    if (stopped_at.role != step_role_t::CHECK) return answer;
    cell_value_t count = read_result_cell(*stop, 0, 0);
    cell_value_t example = read_result_cell(*stop, 0, 1);
    answer.reason = row_check_refusal(checks[(size_t)stopped_at.check], count.is_null ? std::string_view() : count.text,
                                      example.text, example.is_null);
    return answer;
}

// The answer of the first check not yet answered whose query is `sql`: its refusal, if any.
inline void answer_check(std::span<const row_check_t> checks, std::vector<bool>& answered, const std::string& sql,
                         const reply_t& r, typed_checks_answer_t& answer) {
    for (size_t c = 0; c < checks.size(); c++) {
        if (answered[c] || checks[c].sql != sql) continue;
        answered[c] = true;
        cell_value_t count = read_result_cell(r.result, 0, 0);
        cell_value_t example = read_result_cell(r.result, 0, 1);
        std::string refusal = row_check_refusal(checks[c], count.is_null ? std::string_view() : count.text,
                                                example.text, example.is_null);
        if (refusal.empty()) return;
        answer.refused = true;
        answer.reason += refusal + "\n";
        return;
    }
}

// The rehearsal's first run, as the apply sends it: the texts of the tables the plan touches and of
// the sequences it reads, made into the copies' statements, and the server's databases.
struct rehearsal_read_t {
    std::vector<std::string> tables, sequences;
    std::string options;              // the scratch database's
    std::vector<std::string> copies;  // CREATE TABLE and CREATE SEQUENCE statements
    std::vector<std::string> copied;  // the tables among them
    std::vector<std::string> databases;
};
inline rehearsal_read_t read_for_rehearsal(fresh_database_t& db, const std::vector<std::string>& plan,
                                           std::span<const table_t> live, name_case_t name_case) {
    rehearsal_read_t out;
    const sql_rules_t& rules = ENGINES[db.engine].rules;
    out.tables = rehearsal_tables(db.engine, rules, live, plan, name_case);
    out.sequences = rehearsal_sequences(rules, plan, db.name, name_case);
    std::vector<std::string> reads = rehearsal_reads(db.engine, db.name, out.tables, out.sequences);
    for (size_t i = 0; i < reads.size(); i++) {
        request_t q = worker_test::make(request_kind_t::QUERY, db.next_id++, reads[i]);
        q.database = db.name;
        reply_t r = worker_test::run_one(db.worker, q);
        EXPECT_EQ(r.result.kind, result_kind_t::ROWS) << reads[i] << ": " << r.result.error << r.error;
        if (r.result.kind != result_kind_t::ROWS || r.result.row_count < 1) continue;
        if (i + 1 == reads.size()) {
            for (int64_t row = 0; row < r.result.row_count; row++)
                out.databases.emplace_back(read_result_cell(r.result, row, 0).text);
            continue;
        }
        std::string text(read_result_cell(r.result, 0, 1).text);
        if (i == 0) {
            out.options = rehearsal_database_options(text, rules);
            continue;
        }
        // The tables, then the sequences the plan reads, whose rows aren't copied.
        bool sequence = i > out.tables.size();
        std::string copy =
            rehearsal_copy(text, sequence ? out.sequences[i - 1 - out.tables.size()] : out.tables[i - 1], rules);
        if (copy.empty()) continue;
        out.copies.push_back(std::move(copy));
        if (!sequence) out.copied.push_back(out.tables[i - 1]);
    }
    return out;
}

// The rehearsal of a MariaDB plan, as the apply sends it: the touched tables copied with their
// rows into a scratch database, what the copies don't hold asked first, the plan run there with
// the checks of a replay between its statements, the values it kept compared with the originals,
// the scratch database dropped.
inline typed_checks_answer_t rehearse_typed_rows(fresh_database_t& db, const std::vector<std::string>& plan,
                                                 std::span<const table_t> live, name_case_t name_case,
                                                 std::span<const row_check_t> checks) {
    typed_checks_answer_t answer;
    auto run = [&](const std::string& sql, const std::string& database) {
        request_t q = worker_test::make(request_kind_t::QUERY, db.next_id++, sql);
        q.database = database;
        return worker_test::run_one(db.worker, q);
    };
    auto [tables, sequences, options, copies, copied, databases] = read_for_rehearsal(db, plan, live, name_case);
    std::string scratch = rehearsal_database_name();
    std::vector<rehearsal_statement_t> steps =
        rehearsal_plan(db.engine, ENGINES[db.engine].rules, plan, db.name, scratch, live, name_case, true, databases);
    EXPECT_EQ(unproven_statements(steps), std::vector<int64_t>{});
    std::vector<row_check_t> moved =
        rehearsal_probes(db.engine, ENGINES[db.engine].rules, db.name, copied, plan, sequences);
    for (const row_check_t& check : checks)
        moved.push_back(rehearsal_check(db.engine, ENGINES[db.engine].rules, check, db.name, scratch, name_case));
    for (row_check_t& check :
         rehearsal_comparisons(db.engine, ENGINES[db.engine].rules, db.name, scratch, live, copied, plan, name_case))
        moved.push_back(std::move(check));
    statement_run_t rehearsal =
        rehearsal_run(db.engine, scratch, options, copies, steps, {},
                      rehearsal_row_copies(db.engine, db.name, scratch, live, copied, name_case), moved);
    std::vector<bool> answered(moved.size(), false);
    bool names_unheld = false;  // the plan names a view, sequence or routine
    bool unheld = false;        // another database's foreign key or a trigger: a refusal still holds
    for (size_t i = 0; i < rehearsal.steps.size(); i++) {
        const run_step_t& step = rehearsal.steps[i];
        reply_t r = run(step.sql, i == 0 ? std::string() : scratch);
        if (!r.ok || r.result.kind == result_kind_t::ERROR) {
            std::string error = rehearsal_words(r.error + r.result.error, scratch, db.name);
            int64_t k = step.plan;
            EXPECT_NE(step.role, step_role_t::FRAME) << "the copies could not be made: " << step.sql << ": " << error;
            if (k >= 0 && names_unheld) {
                answer.unproven = true;
            } else if (!answer.refused || k < 0) {
                answer.refused = true;
                answer.reason +=
                    (k >= 0 ? "The server refuses the changes: " : "The rows could not be checked: ") + error + "\n";
            }
            break;
        }
        if (r.result.columns.size() < 2 || r.result.row_count < 1) continue;
        size_t c = step.role == step_role_t::CHECK ? (size_t)step.check : moved.size();
        if (c < moved.size() && rehearsal_probe_kind(moved[c]) != rehearsal_probe_t::NONE) {
            answered[c] = true;
            cell_value_t count = read_result_cell(r.result, 0, 0);
            if (count.is_null || count.text == "0") continue;
            if (rehearsal_probe_kind(moved[c]) == rehearsal_probe_t::READS)
                names_unheld = true;
            else
                unheld = true;
            continue;
        }
        answer_check(moved, answered, step.sql, r, answer);
    }
    EXPECT_EQ(run(rehearsal.ending.front().sql, scratch).result.kind, result_kind_t::OK);
    EXPECT_EQ(run("SELECT 1", db.name).result.kind, result_kind_t::ROWS);
    answer.unproven = answer.unproven || (unheld && !answer.refused);
    return answer;
}

// The answer of `checks` run before `plan` as the apply sends them where the plan is not one
// script (row_check_run): each check's refusal, or the error that stopped the checks.
inline typed_checks_answer_t ask_checks_before(fresh_database_t& db, std::span<const row_check_t> checks,
                                               std::span<const std::string> plan) {
    statement_run_t run = row_check_run(checks, plan, ENGINES[db.engine].rules);
    typed_checks_answer_t answer;
    std::vector<bool> answered(checks.size(), false);
    for (const std::string& sql : run.statements()) {
        reply_t r = worker_test::run_one(db.worker, worker_test::make(request_kind_t::QUERY, db.next_id++, sql));
        if (!r.ok || r.result.kind == result_kind_t::ERROR) {
            answer.refused = true;
            if (answer.reason.empty()) answer.reason = sql + ": " + r.error + r.result.error;
            break;
        }
        if (r.result.columns.size() < 2 || r.result.row_count < 1) continue;
        answer_check(checks, answered, sql, r, answer);
    }
    for (const run_step_t& step : run.ending)
        worker_test::run_one(db.worker, worker_test::make(request_kind_t::QUERY, db.next_id++, step.sql));
    return answer;
}

// The row checks of `plan` typed over the database as it stands (its model read the way the
// schema tab reads typed SQL), asked as the apply asks them: inside the plan's own run where the
// engine changes a schema in a transaction (rolled back here, see ask_checked_plan); a MariaDB
// plan whose statements can all run on copies holding its rows there (rehearse_typed_rows);
// elsewhere statement by statement before the plan, the run's ending included.
inline typed_checks_answer_t ask_typed_checks(fresh_database_t& db, const std::vector<std::string>& plan) {
    name_case_t name_case;
    std::vector<table_t> live = db.tables(&name_case);
    schema_t saved = parse_schema(schema_from_tables(live, db.engine, name_case), name_case);
    std::string text;
    for (const std::string& s : plan) text += s + "\n";
    applied_schema_sql_t applied = apply_schema_sql(saved, text, db.engine, live, {});
    bool replay = !(db.engine == engine_t::MARIADB || db.engine == engine_t::MYSQL);
    if (db.engine == engine_t::MARIADB && !plan.empty() &&
        unproven_statements(rehearsal_plan(db.engine, ENGINES[db.engine].rules, plan, db.name,
                                           std::string(REHEARSAL_PREFIX) + "0", live, name_case, true))
            .empty())
        return rehearse_typed_rows(db, plan, live, name_case,
                                   typed_plan_row_checks(db.engine, ENGINES[db.engine].rules, saved, applied.schema,
                                                         applied.renames, plan, true, live, {}, db.server_version));
    std::vector<row_check_t> checks = typed_plan_row_checks(db.engine, ENGINES[db.engine].rules, saved, applied.schema,
                                                            applied.renames, plan, replay, live, {}, db.server_version);
    if (replay) return ask_checked_plan(db, checks, plan);
    return ask_checks_before(db, checks, plan);
}

// ---------------------------------------------------------------------------------------------
// Facts
// ---------------------------------------------------------------------------------------------

inline std::string joined_names(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

inline std::string action_word(engine_t engine, reference_action_t a) {
    if (ENGINES[engine].restrict_is_no_action && a == reference_action_t::RESTRICT) a = reference_action_t::NO_ACTION;
    return std::string(REFERENCE_ACTION_WORDS[(size_t)a]);
}

// A column's type as schema text: the work tables carry it, read tables are normalised.
inline std::string schema_type_of(const column_t& c, engine_t engine) {
    return normalize_type_name(text_type_of(c, engine));
}

// What a schema's tables and the catalog read of them agree on, one text per table (by lower-case
// name): columns in order with type, NULL rule, key place, numbering and foreign key (target and
// actions, RESTRICT as NO ACTION where the engine says), unique column lists (one-column keys and
// unique columns alike) and index lists, sorted. The indexes a server makes for foreign keys
// count unless `foreign_key_indexes` is off (our parser doesn't make them). A type that
// `same_column_type` finds equal to the type of the same column in `types_from` is written as
// that one, so only real differences show.
// Tables are told apart by their names in any letter case unless `exact_names`; the foreign keys
// of a table that leaves them as the server has them (which the schema text doesn't carry) are not
// among its facts.
inline std::map<std::string, std::string> table_facts(std::span<const table_t> tables, engine_t engine,
                                                      std::span<const table_t> types_from = {},
                                                      bool foreign_key_indexes = true, bool exact_names = false) {
    std::map<std::string, std::string> out;
    auto lower = [&](std::string s) {
        if (exact_names) return s;
        for (char& ch : s)
            if (ch >= 'A' && ch <= 'Z') ch = (char)(ch - 'A' + 'a');
        return s;
    };
    for (const table_t& t : tables) {
        const table_t* other = nullptr;
        for (const table_t& o : types_from)
            if (lower(o.name) == lower(t.name)) other = &o;
        std::string text;
        std::vector<std::string> uniques, indexes;
        for (const column_t& c : t.columns) {
            std::string type = schema_type_of(c, engine);
            if (other)
                for (const column_t& oc : other->columns)
                    if (lower(oc.name) == lower(c.name) && same_column_type(engine, schema_type_of(oc, engine), type))
                        type = schema_type_of(oc, engine);
            text += "  " + c.name + " " + type + (c.nullable ? " null" : "") +
                    (c.primary_key ? " pk" + std::to_string(c.key_place) : "") + (c.auto_increment ? " numbered" : "");
            if (c.foreign_key && !t.foreign_keys_unheld)
                text += " -> " + lower(c.references) + " " + action_word(engine, c.on_delete) + "/" +
                        action_word(engine, c.on_update) +
                        (c.foreign_key_index.empty() || !foreign_key_indexes ? "" : " indexed");
            text += "\n";
            if (c.unique) uniques.push_back(c.name);
        }
        for (const unique_key_t& k : t.unique_keys) uniques.push_back(joined_names(k.columns));
        for (const unique_key_t& k : t.indexes) indexes.push_back(joined_names(k.columns));
        std::sort(uniques.begin(), uniques.end());
        std::sort(indexes.begin(), indexes.end());
        for (const std::string& u : uniques) text += "  unique (" + u + ")\n";
        for (const std::string& u : indexes) text += "  index (" + u + ")\n";
        out[lower(t.name)] = text;
    }
    return out;
}

// Every constraint and index name the tables carry.
inline std::vector<std::string> constraint_names_in(std::span<const table_t> tables) {
    std::vector<std::string> out;
    auto add = [&](const std::string& n) {
        if (!n.empty()) out.push_back(n);
    };
    for (const table_t& t : tables) {
        add(t.primary_key_name);
        for (const column_t& c : t.columns) {
            add(c.unique_constraint_name);
            add(c.foreign_key_name);
            add(c.foreign_key_index);
        }
        for (const unique_key_t& k : t.unique_keys) add(k.name);
        for (const unique_key_t& k : t.indexes) add(k.name);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

}  // namespace schema_server
