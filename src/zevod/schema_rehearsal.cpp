// The rehearsal's SQL: which statements run on the copies and how, which tables are copied, the
// run that makes, fills and the ending that drops the scratch database. See schema_rehearsal.h.
#include "zevod/schema_rehearsal.h"

#include <algorithm>
#include <array>
#include <unordered_map>

#include "base/ascii.h"
#include "base/message.h"
#include "zevod/catalog_read.h"
#include "zevod/crypto.h"
#include "zevod/dialect.h"
#include "zevod/sql_classify.h"
#include "zevod/sql_stream.h"
#include "zevod/sql_text.h"

namespace zevod {

std::string rehearsal_database_name() {
    std::array<uint8_t, 8> bytes{};
    random_bytes(bytes);
    constexpr std::string_view HEX = "0123456789abcdef";
    std::string name(REHEARSAL_PREFIX);
    for (uint8_t b : bytes) {
        name += HEX[b >> 4];
        name += HEX[b & 15];
    }
    return name;
}

bool p_table_listed(std::span<const std::string> names, std::string_view name, name_case_t name_case) {
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& n) { return p_same_table_name(name_case, n, name); });
}

bool p_rehearsal_database(std::string_view name) {
    return name.size() == REHEARSAL_PREFIX.size() + 16 && name.substr(0, REHEARSAL_PREFIX.size()) == REHEARSAL_PREFIX;
}

std::string rehearsal_lock(engine_t engine, std::string_view scratch) {
    return "SELECT GET_LOCK(" + quote_string(engine, scratch) + ", 0)";
}

std::string rehearsal_release(engine_t engine, std::string_view scratch) {
    return "DO RELEASE_LOCK(" + quote_string(engine, scratch) + ")";
}

std::string rehearsal_free_query(engine_t engine, std::span<const std::string> names) {
    std::string listed;
    for (const std::string& name : names)
        listed += (listed.empty() ? "SELECT " : " UNION ALL SELECT ") + quote_string(engine, name) +
                  (listed.empty() ? " AS n" : "");
    return "SELECT n FROM (" + listed + ") AS l WHERE IS_FREE_LOCK(n) = 1";
}

std::string rehearsal_own_name(std::string_view stem, std::string_view scratch) {
    std::string_view own = scratch.substr(std::min(scratch.size(), REHEARSAL_PREFIX.size()));
    std::string out(stem);
    out += '_';
    for (char c : own) out += base::ascii_is_alpha(c) || base::ascii_is_digit(c) ? c : '_';
    return out;
}

bool p_rehearsal_marks(engine_t engine, std::string_view server_version) {
    parsed_version_t parsed = p_parse_server_version(server_version);
    return engine == engine_t::MARIADB && parsed.ok && p_version_at_least(parsed.version, {10, 5, 0});
}

std::string rehearsal_leftovers_query() {
    // A database the user sees but may not drop would stop the rehearsal at its DROP: only those
    // the user's own grants (global, or on a database name or pattern) allow dropping. Roles'
    // grants aren't read; such a leftover waits for a user who holds DROP.
    // A database named like ours but without our comment is the user's own: never touched.
    return "SELECT s.SCHEMA_NAME FROM information_schema.SCHEMATA s WHERE s.SCHEMA_NAME LIKE "
           "'vornel\\_rehearsal\\_%' AND s.SCHEMA_COMMENT = '" +
           std::string(REHEARSAL_COMMENT) +
           "' AND IS_FREE_LOCK(s.SCHEMA_NAME) = 1 AND EXISTS (SELECT 1 FROM "
           "(SELECT GRANTEE, PRIVILEGE_TYPE, '%' AS TABLE_SCHEMA FROM information_schema.USER_PRIVILEGES UNION ALL "
           "SELECT GRANTEE, PRIVILEGE_TYPE, TABLE_SCHEMA FROM information_schema.SCHEMA_PRIVILEGES) p WHERE "
           "p.PRIVILEGE_TYPE = 'DROP' AND s.SCHEMA_NAME LIKE p.TABLE_SCHEMA AND p.GRANTEE = CONCAT('''', "
           "SUBSTRING_INDEX(CURRENT_USER(), '@', 1), '''@''', SUBSTRING_INDEX(CURRENT_USER(), '@', -1), ''''))";
}

namespace {

bool p_word(const sql_code_tokens_t& t, size_t i, std::string_view word) {
    return i < t.texts.size() && t.kinds[i] == sql_token_kind_t::WORD && p_equal_ignore_case(t.texts[i], word);
}

bool p_name_token(const sql_code_tokens_t& t, size_t i) {
    return i < t.texts.size() && (t.kinds[i] == sql_token_kind_t::NAME || t.kinds[i] == sql_token_kind_t::WORD);
}

}  // namespace

std::vector<std::string> rehearsal_tables(engine_t, const sql_rules_t& rules, std::span<const table_t> live,
                                          std::span<const std::string> statements, name_case_t name_case) {
    std::vector<bool> in(live.size(), false);
    for (const std::string& statement : statements) {
        sql_code_tokens_t t = sql_code_tokens(statement, rules);
        for (size_t i = 0; i < t.texts.size(); i++) {
            if (!p_name_token(t, i)) continue;
            std::string name = unquote_sql_name(t.texts[i], t.kinds[i]);
            for (size_t k = 0; k < live.size(); k++)
                if (!in[k] && p_same_table_name(name_case, unqualified_name(live[k].name), name)) in[k] = true;
        }
    }
    // Each foreign key as (child, parent), its parent found by name once: a schema may hold
    // thousands of tables.
    auto key = [&](std::string_view name) {
        return name_case.tables_exact ? std::string(name) : base::ascii_lower_copy(name);
    };
    std::unordered_map<std::string, size_t> by_name;
    for (size_t k = 0; k < live.size(); k++) by_name.emplace(key(live[k].name), k);
    struct edge_t {
        size_t child, parent;
        bool cascades;  // a change to the parent's rows writes the child's
    };
    std::vector<edge_t> edges;
    for (size_t k = 0; k < live.size(); k++) {
        for (const column_t& c : live[k].columns) {
            if (!c.foreign_key) continue;
            reference_split_t r = split_reference_text(c.references);
            auto found = r.ok ? by_name.find(key(r.table_text)) : by_name.end();
            if (found == by_name.end() || found->second == k) continue;
            auto writes = [](reference_action_t a) {
                return a == reference_action_t::CASCADE || a == reference_action_t::SET_NULL ||
                       a == reference_action_t::SET_DEFAULT;
            };
            edges.push_back({k, found->second, writes(c.on_delete) || writes(c.on_update)});
        }
    }
    // The server consults a table's own keys and those that point at it: the named tables and
    // those one key away, either way, are what it reads to judge a statement on them. A table the
    // plan's rows reach through a key that cascades counts as named, since the server then checks
    // its keys too (a row it deletes may be one a further table's key still holds).
    for (bool added = true; added;) {
        added = false;
        for (const edge_t& e : edges)
            if (e.cascades && in[e.parent] && !in[e.child]) in[e.child] = added = true;
    }
    std::vector<bool> copied = in;
    for (const edge_t& e : edges) {
        if (in[e.child]) copied[e.parent] = true;
        if (in[e.parent]) copied[e.child] = true;
    }
    // A table whose keys the catalog reads only in part may reach any other such table.
    bool unheld = false;
    for (size_t k = 0; k < live.size(); k++) unheld = unheld || (copied[k] && live[k].foreign_keys_unheld);
    std::vector<std::string> out;
    for (size_t k = 0; k < live.size(); k++)
        if (copied[k] || (unheld && live[k].foreign_keys_unheld)) out.push_back(unqualified_name(live[k].name));
    return out;
}

std::vector<std::string> rehearsal_reads(engine_t engine, std::string_view database,
                                         std::span<const std::string> tables, std::span<const std::string> sequences,
                                         std::span<const rehearsal_object_t> objects,
                                         std::span<const std::string> names) {
    std::vector<std::string> out{"SHOW CREATE DATABASE " + quote_name(engine, database)};
    for (const std::string& table : tables) out.push_back("SHOW CREATE TABLE " + quote_name(engine, table));
    for (const std::string& sequence : sequences) out.push_back("SHOW CREATE SEQUENCE " + quote_name(engine, sequence));
    for (const rehearsal_object_t& object : objects)
        out.push_back((object.kind == rehearsal_object_kind_t::VIEW ? "SHOW CREATE VIEW " : "SHOW CREATE FUNCTION ") +
                      quote_name(engine, object.name));
    if (!names.empty()) out.push_back(rehearsal_objects_query(engine, database, names));
    out.emplace_back("SHOW DATABASES");
    return out;
}

std::vector<std::string> rehearsal_sequences(const sql_rules_t& rules, std::span<const std::string> statements,
                                             std::string_view database, name_case_t name_case) {
    std::vector<std::string> used, made;
    for (const std::string& statement : statements) {
        sql_code_tokens_t t = sql_code_tokens(statement, rules);
        // The name chain at `at` (n or d.n), kept when it is settled in `database`.
        auto chain = [&](size_t at, std::vector<std::string>& out) {
            if (!p_name_token(t, at)) return;
            std::string name = unquote_sql_name(t.texts[at], t.kinds[at]);
            if (at + 2 < t.texts.size() && t.texts[at + 1] == "." && p_name_token(t, at + 2)) {
                if (!p_same_table_name(name_case, name, database)) return;  // another database's: not tried
                name = unquote_sql_name(t.texts[at + 2], t.kinds[at + 2]);
            }
            if (!p_table_listed(out, name, name_case)) out.push_back(std::move(name));
        };
        if (p_word(t, 0, "CREATE")) {
            size_t at = 1;
            if (p_word(t, at, "OR") && p_word(t, at + 1, "REPLACE")) at += 2;
            if (p_word(t, at, "TEMPORARY")) at++;
            if (p_word(t, at, "SEQUENCE")) {
                at++;
                if (p_word(t, at, "IF") && p_word(t, at + 1, "NOT") && p_word(t, at + 2, "EXISTS")) at += 3;
                chain(at, made);
            }
        }
        for (size_t i = 0; i + 1 < t.texts.size(); i++) {
            if ((p_word(t, i, "NEXTVAL") || p_word(t, i, "LASTVAL") || p_word(t, i, "SETVAL")) && t.texts[i + 1] == "(")
                chain(i + 2, used);
            if ((p_word(t, i, "NEXT") || p_word(t, i, "PREVIOUS")) && p_word(t, i + 1, "VALUE") &&
                p_word(t, i + 2, "FOR"))
                chain(i + 3, used);
        }
    }
    std::erase_if(used, [&](const std::string& name) { return p_table_listed(made, name, name_case); });
    return used;
}

std::string rehearsal_database_options(std::string_view create_text, const sql_rules_t& rules) {
    // The code of the versioned comment counts as code: "CREATE DATABASE `d` /*!40100 DEFAULT ...*/".
    sql_code_tokens_t t = sql_code_tokens(create_text, rules);
    size_t from = 2;
    if (p_word(t, from, "IF")) from += 3;
    std::string out;
    for (size_t i = from + 1; i < t.texts.size(); i++) {
        if (!p_word(t, 0, "CREATE") || t.kinds[i] == sql_token_kind_t::SEMICOLON) break;
        if (!out.empty()) out += ' ';
        out.append(t.texts[i]);
    }
    return out;
}

statement_run_t rehearsal_run(engine_t engine, std::string_view scratch, std::string_view options,
                              std::span<const std::string> copies, std::span<const rehearsal_statement_t> plan,
                              std::span<const std::string> leftovers, std::span<const std::string> rows,
                              std::span<const row_check_t> checks) {
    statement_run_t run;
    run.create_database_first = true;
    std::string quoted = quote_name(engine, scratch);
    run.add("CREATE DATABASE " + quoted + (options.empty() ? "" : " ") + std::string(options), step_role_t::FRAME);
    for (const std::string& old : leftovers)
        if (p_rehearsal_database(old))
            run.add("DROP DATABASE IF EXISTS " + quote_name(engine, old), step_role_t::FRAME);
    if (!copies.empty()) {
        // Copies point at each other in any order: made and filled with the checks off, as a dump
        // is loaded.
        // The session is the apply's alone and closed after it, whatever this leaves set.
        std::string kept = "@" + rehearsal_own_name("vornel_checks", scratch);
        run.add("SET " + kept + " = @@SESSION.foreign_key_checks, SESSION foreign_key_checks = 0", step_role_t::FRAME);
        for (const std::string& copy : copies) run.add(copy, step_role_t::FRAME);
        for (const std::string& copy : rows) run.add(copy, step_role_t::FRAME);
        run.add("SET SESSION foreign_key_checks = " + kept, step_role_t::FRAME);
    }
    // Each check just before the plan statement it guards, as in a replay of the plan.
    auto checks_at = [&](int64_t at) {
        for (size_t c = 0; c < checks.size(); c++) {
            const row_check_t& check = checks[c];
            if (check.statement != at && !(at == 0 && check.statement < 0)) continue;
            for (const std::vector<std::string>* part : {&check.copy, &check.setup})
                for (const std::string& sql : *part) run.add(sql, step_role_t::OWN, (int64_t)c);
            run.add(check.sql, step_role_t::CHECK, (int64_t)c);
            for (const std::string& sql : check.after) run.add(sql, step_role_t::OWN, (int64_t)c);
        }
    };
    for (size_t i = 0; i < plan.size(); i++) {
        checks_at((int64_t)i);
        if (plan[i].role != rehearsal_role_t::RUN) continue;
        run.add(plan[i].sql, step_role_t::PLAN, (int64_t)i);
    }
    // The comparisons of the values the plan kept, after its last statement.
    if (!plan.empty()) checks_at((int64_t)plan.size());
    run.add_ending("DROP DATABASE IF EXISTS " + quoted, step_role_t::FRAME);
    return run;
}

std::vector<std::string> rehearsal_row_copies(engine_t engine, std::string_view database, std::string_view scratch,
                                              std::span<const table_t> live, std::span<const std::string> tables,
                                              name_case_t name_case) {
    std::vector<std::string> out;
    for (const std::string& name : tables) {
        for (const table_t& t : live) {
            if (!p_same_table_name(name_case, unqualified_name(t.name), name)) continue;
            // Every stored column but the generated ones, which the copy computes itself.
            std::string columns;
            for (const column_t& c : t.columns) {
                if (!c.generated.empty()) continue;
                if (!columns.empty()) columns += ", ";
                columns += quote_name(engine, c.name);
            }
            if (columns.empty()) break;
            // The values as they are stored: a 0 in an AUTO_INCREMENT column stays 0, and what the
            // column once took goes in though the session's mode would refuse it now.
            out.push_back(base::message("SET STATEMENT sql_mode=%5 FOR INSERT INTO %1.%2 (%3) SELECT %3 FROM %4.%2",
                                        quote_name(engine, scratch), quote_name(engine, name), columns,
                                        quote_name(engine, database), kept_lexical_sql_mode("NO_AUTO_VALUE_ON_ZERO")));
            break;
        }
    }
    return out;
}

namespace {

// The names a statement gives, unquoted, a dotted name's parts each.
std::vector<std::string> statement_names(const sql_rules_t& rules, std::string_view statement) {
    sql_code_tokens_t t = sql_code_tokens(statement, rules);
    std::vector<std::string> out;
    for (size_t i = 0; i < t.texts.size(); i++)
        if (p_name_token(t, i)) out.push_back(unquote_sql_name(t.texts[i], t.kinds[i]));
    return out;
}

// Whether the statement makes, drops, renames or writes the rows of a table it names: its copy's
// rows are then no longer the original's, and comparing them would refuse what the plan meant.
bool p_replaces_rows(const sql_code_tokens_t& t) {
    if (p_word(t, 0, "CREATE") || p_word(t, 0, "DROP"))
        for (size_t i = 1; i < 5; i++)
            if (p_word(t, i, "TABLE")) return true;
    for (std::string_view word : {"RENAME", "UPDATE", "INSERT", "REPLACE", "LOAD"})
        if (p_word(t, 0, word)) return true;
    return false;
}

// The columns a statement renames or drops (CHANGE a b, RENAME COLUMN a TO b, DROP [COLUMN] a):
// a column of that name after the plan may hold another column's values.
void moved_columns(const sql_code_tokens_t& t, std::vector<std::string>& out) {
    if (!p_word(t, 0, "ALTER")) return;
    constexpr std::string_view NOT_COLUMNS[] = {"INDEX",     "KEY",   "FOREIGN", "PRIMARY", "CONSTRAINT",
                                                "PARTITION", "CHECK", "SYSTEM",  "PERIOD",  "DEFAULT"};
    for (size_t i = 0; i < t.texts.size(); i++) {
        size_t at = i + 1;
        size_t names = 0;
        if (p_word(t, i, "CHANGE") || (p_word(t, i, "RENAME") && p_word(t, i + 1, "COLUMN"))) {
            names = 2;
        } else if (p_word(t, i, "DROP")) {
            names = 1;
        } else {
            continue;
        }
        if (p_word(t, at, "COLUMN")) at++;
        if (p_word(t, at, "IF") && p_word(t, at + 1, "EXISTS")) at += 2;
        if (at < t.texts.size() && t.kinds[at] == sql_token_kind_t::WORD &&
            p_one_of_ignore_case(t.texts[at], NOT_COLUMNS))
            continue;
        for (; names > 0 && at < t.texts.size(); at++) {
            if (p_word(t, at, "TO")) continue;
            if (!p_name_token(t, at)) break;
            out.push_back(unquote_sql_name(t.texts[at], t.kinds[at]));
            names--;
        }
    }
}

std::string string_list(engine_t engine, std::span<const std::string> names) {
    std::string out;
    for (const std::string& name : names) out += (out.empty() ? "" : ", ") + quote_string(engine, name);
    return out;
}

// The faults of the probes, by which the schema tab tells them from the plan's row checks.
constexpr std::string_view PROBE_FOREIGN_KEYS = "a foreign key of another database's table, which copies don't hold";
constexpr std::string_view PROBE_TRIGGERS = "a trigger, which copies don't hold";
constexpr std::string_view PROBE_READS = "a view, sequence or routine, which copies don't hold";

}  // namespace

std::vector<row_check_t> rehearsal_comparisons(engine_t engine, const sql_rules_t& rules, std::string_view database,
                                               std::string_view scratch, std::span<const table_t> live,
                                               std::span<const std::string> tables,
                                               std::span<const std::string> statements, name_case_t name_case) {
    std::vector<std::string> replaced, moved;
    for (const std::string& statement : statements) {
        sql_code_tokens_t t = sql_code_tokens(statement, rules);
        if (p_replaces_rows(t)) {
            std::vector<std::string> names = statement_names(rules, statement);
            replaced.insert(replaced.end(), names.begin(), names.end());
        }
        moved_columns(t, moved);
    }
    auto lit = [&](std::string_view text) { return quote_string(engine, text); };
    std::vector<row_check_t> out;
    for (const std::string& name : tables) {
        if (p_table_listed(replaced, name, name_case)) continue;
        const table_t* table = nullptr;
        for (const table_t& t : live)
            if (p_same_table_name(name_case, unqualified_name(t.name), name)) table = &t;
        if (!table) continue;
        std::vector<const column_t*> key;
        for (const column_t& c : table->columns)
            if (c.key_place > 0) key.push_back(&c);
        if (key.empty()) continue;
        std::sort(key.begin(), key.end(),
                  [](const column_t* a, const column_t* b) { return a->key_place < b->key_place; });
        std::string join, key_values, key_names;
        std::vector<std::string> key_list;
        for (const column_t* c : key) {
            std::string q = quote_name(engine, c->name);
            join += (join.empty() ? "" : " AND ") + base::message("c.%1 <=> o.%1", q);
            key_values += (key_values.empty() ? "" : ", ") + std::string("o.") + q;
            key_names += (key_names.empty() ? "" : ", ") + c->name;
            key_list.push_back(c->name);
        }
        std::string copy = quote_name(engine, scratch) + "." + quote_name(engine, name);
        std::string original = quote_name(engine, database) + "." + quote_name(engine, name);
        // Built by the server from both tables' columns as the plan left them, since the plan's
        // types are known only after it ran: text compared in the original's character set, byte
        // for byte ('€' stored as '?' differs), everything else by value (5 and 5.00 are one).
        std::string quoted = "CONCAT('`', REPLACE(o.COLUMN_NAME, '`', '``'), '`')";
        // A float against another kind (0.1 as a decimal(8,2)) is compared by the text the server
        // shows of each, as numbers: the float's binary fraction is not what it holds for the user.
        std::string same = base::message(
            "IF(o.CHARACTER_SET_NAME IS NOT NULL AND c.CHARACTER_SET_NAME IS NOT NULL, CONCAT(%1, %2, %3, "
            "o.CHARACTER_SET_NAME, %4, %2, %5), IF((o.DATA_TYPE IN ('float', 'double')) <> (c.DATA_TYPE IN ('float', "
            "'double')), CONCAT(%8, %2, %9, %2, ' AS CHAR) AS DECIMAL(65,30))'), CONCAT(%6, %2, %7, %2)))",
            lit("CAST(CONVERT(c."), quoted, lit(" USING "), lit(") AS BINARY) <=> CAST(o."), lit(" AS BINARY)"),
            lit("c."), lit(" <=> o."), lit("CAST(CAST(c."), lit(" AS CHAR) AS DECIMAL(65,30)) <=> CAST(CAST(o."));
        std::string example =
            base::message("CONCAT(%1, %2, %3, QUOTE(o.COLUMN_NAME), %4, %7, %5, %7, %6)", lit("WHEN NOT ("), same,
                          lit(") THEN CONCAT("), lit(", ' holding ', COALESCE(QUOTE(CONVERT(o."),
                          lit(" USING utf8mb4)), 'NULL'), ' would hold ', COALESCE(QUOTE(CONVERT(c."),
                          lit(" USING utf8mb4)), 'NULL'))"), quoted);
        std::string moved_out =
            moved.empty() ? std::string() : " AND o.COLUMN_NAME NOT IN (" + string_list(engine, moved) + ")";
        // A key the plan dropped or renamed joins nothing: the table isn't compared.
        std::string key_kept = base::message(
            "(SELECT COUNT(*) FROM information_schema.COLUMNS k WHERE k.TABLE_SCHEMA = %1 AND k.TABLE_NAME = %2 AND "
            "k.COLUMN_NAME IN (%3)) = %4",
            lit(scratch), lit(name), string_list(engine, key_list), (int64_t)key_list.size());
        row_check_t check;
        check.table = name;
        check.fault = "values the changes would store otherwise";
        check.row_key = key_names;
        check.statement = (int64_t)statements.size();
        const std::string prepared = rehearsal_own_name("vornel_compare", scratch);
        check.setup.push_back(base::message(
            "SET @" + prepared +
                " = COALESCE((SELECT CONCAT(%1, GROUP_CONCAT(%2 SEPARATOR ' '), %3, "
                "GROUP_CONCAT(%4 SEPARATOR ' AND '), ')') FROM information_schema.COLUMNS o JOIN "
                "information_schema.COLUMNS c ON c.TABLE_SCHEMA = %5 AND c.TABLE_NAME = o.TABLE_NAME AND c.COLUMN_NAME "
                "= "
                "o.COLUMN_NAME WHERE o.TABLE_SCHEMA = %6 AND o.TABLE_NAME = %7 AND o.IS_GENERATED = 'NEVER' AND "
                "c.IS_GENERATED = 'NEVER'%8 AND %9), 'SELECT 0, NULL')",
            lit(base::message(
                "SELECT COUNT(*), MIN(CONCAT(CONVERT(CONCAT_WS(', ', %1) USING utf8mb4), ', where ', CASE ",
                key_values)),
            example, lit(base::message(" END)) FROM %1 c JOIN %2 o ON %3 WHERE NOT (", copy, original, join)), same,
            lit(scratch), lit(database), lit(name), moved_out, key_kept));
        check.setup.push_back(base::message("PREPARE %1 FROM @%1", prepared));
        check.sql = "EXECUTE " + prepared;
        check.after.push_back("DEALLOCATE PREPARE " + prepared);
        out.push_back(std::move(check));
    }
    return out;
}

std::vector<row_check_t> rehearsal_probes(engine_t engine, const sql_rules_t& rules, std::string_view database,
                                          std::span<const std::string> tables, std::span<const std::string> statements,
                                          std::span<const std::string> held) {
    std::vector<row_check_t> out;
    auto probe = [&](std::string_view fault, std::string sql) {
        row_check_t check;
        check.fault = fault;
        check.sql = std::move(sql);
        out.push_back(std::move(check));
    };
    std::string db = quote_string(engine, database);
    if (!tables.empty()) {
        std::string names = string_list(engine, tables);
        probe(PROBE_FOREIGN_KEYS,
              base::message("SELECT COUNT(*), MIN(CONCAT(CONSTRAINT_SCHEMA, '.', TABLE_NAME)) FROM "
                            "information_schema.REFERENTIAL_CONSTRAINTS WHERE UNIQUE_CONSTRAINT_SCHEMA = %1 AND "
                            "CONSTRAINT_SCHEMA <> %1 AND REFERENCED_TABLE_NAME IN (%2)",
                            db, names));
        // A trigger fires only on rows written: an ALTER doesn't run one.
        bool writes = false;
        for (const std::string& statement : statements) {
            sql_code_tokens_t t = sql_code_tokens(statement, rules);
            for (std::string_view word : {"INSERT", "UPDATE", "DELETE", "REPLACE", "LOAD"})
                writes = writes || p_word(t, 0, word);
        }
        if (writes)
            probe(PROBE_TRIGGERS,
                  base::message("SELECT COUNT(*), MIN(CONCAT(TRIGGER_NAME, ' on ', EVENT_OBJECT_TABLE)) "
                                "FROM information_schema.TRIGGERS WHERE EVENT_OBJECT_SCHEMA = %1 AND "
                                "EVENT_OBJECT_TABLE IN (%2)",
                                db, names));
    }
    std::vector<std::string> named;
    for (const std::string& statement : statements) {
        std::vector<std::string> names = statement_names(rules, statement);
        for (std::string& n : names)
            if (std::find(named.begin(), named.end(), n) == named.end() &&
                std::find(held.begin(), held.end(), n) == held.end())
                named.push_back(std::move(n));
    }
    if (!named.empty()) {
        std::string names = string_list(engine, named);
        probe(PROBE_READS,
              base::message(
                  "SELECT COUNT(*), GROUP_CONCAT(n SEPARATOR '\n') FROM (SELECT TABLE_NAME AS n FROM "
                  "information_schema.TABLES WHERE "
                  "TABLE_SCHEMA = %1 AND TABLE_TYPE IN ('VIEW', 'SEQUENCE') AND TABLE_NAME IN (%2) UNION ALL SELECT "
                  "ROUTINE_NAME FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = %1 AND ROUTINE_NAME "
                  "IN (%2)) AS r",
                  db, names));
    }
    return out;
}

rehearsal_probe_t rehearsal_probe_kind(const row_check_t& check) {
    if (!check.table.empty()) return rehearsal_probe_t::NONE;
    if (check.fault == PROBE_FOREIGN_KEYS) return rehearsal_probe_t::FOREIGN_KEYS;
    if (check.fault == PROBE_TRIGGERS) return rehearsal_probe_t::TRIGGERS;
    if (check.fault == PROBE_READS) return rehearsal_probe_t::READS;
    return rehearsal_probe_t::NONE;
}

std::string rehearsal_read_named(const sql_rules_t& rules, std::string_view listed, std::string_view statement,
                                 name_case_t name_case) {
    std::vector<std::string> names;
    for (size_t from = 0; from <= listed.size();) {
        size_t end = std::min(listed.find('\n', from), listed.size());
        names.emplace_back(listed.substr(from, end - from));
        from = end + 1;
    }
    for (const std::string& name : statement_names(rules, statement))
        if (p_table_listed(names, name, name_case)) return name;
    return {};
}

std::string rehearsal_objects_query(engine_t engine, std::string_view database, std::span<const std::string> names) {
    std::string db = quote_string(engine, database), listed = string_list(engine, names);
    return base::message(
        "SELECT 'VIEW', TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = %1 AND "
        "TABLE_TYPE = 'VIEW' AND TABLE_NAME IN (%2) UNION ALL SELECT 'FUNCTION', ROUTINE_NAME FROM "
        "information_schema.ROUTINES WHERE ROUTINE_SCHEMA = %1 AND ROUTINE_TYPE = 'FUNCTION' AND "
        "ROUTINE_NAME IN (%2)",
        db, listed);
}

std::vector<std::string> rehearsal_text_names(const sql_rules_t& rules, std::string_view text) {
    return statement_names(rules, text);
}

int64_t rehearsal_row_estimate(std::span<const table_t> live, std::span<const std::string> tables,
                               name_case_t name_case) {
    int64_t rows = 0;
    for (const std::string& name : tables)
        for (const table_t& t : live)
            if (p_same_table_name(name_case, unqualified_name(t.name), name)) rows += std::max<int64_t>(t.row_count, 0);
    return rows;
}

row_check_t rehearsal_check(engine_t engine, const sql_rules_t& rules, row_check_t check, std::string_view database,
                            std::string_view scratch, name_case_t name_case) {
    for (std::vector<std::string>* part : {&check.copy, &check.setup, &check.after})
        for (std::string& sql : *part) sql = rehearsal_moved(engine, rules, sql, database, scratch, name_case);
    check.sql = rehearsal_moved(engine, rules, check.sql, database, scratch, name_case);
    return check;
}

namespace {

// Engines that keep a table's rows in its own files or pages, in its own database: a copy made
// with one holds rows of its own. Any other (MERGE over other tables, FEDERATED, CONNECT, SPIDER,
// S3, OQGRAPH…) may read and write rows that live elsewhere.
bool p_own_storage_engine(std::string_view engine) {
    constexpr std::string_view OWN[] = {"InnoDB", "MyISAM", "Aria", "MEMORY", "HEAP", "CSV", "ARCHIVE", "BLACKHOLE"};
    return p_one_of_ignore_case(engine, OWN);
}

// The value of an option whose name ends before `at`: "= v" or "v".
std::string value_after(const sql_code_tokens_t& t, size_t at) {
    if (at < t.texts.size() && t.texts[at] == "=") at++;
    return at < t.texts.size() && p_name_token(t, at) ? unquote_sql_name(t.texts[at], t.kinds[at]) : std::string();
}

// The copy's statement of a table's text, `t` its code tokens: the text as it came when the table's
// storage is its own; else the columns and keys alone in a local engine, without the options that
// reach outside it (another engine's connection, a MERGE table's UNION, a DATA or INDEX DIRECTORY,
// here or in a partition), whose copy would write the original's rows. Empty when the text can't
// be cut so.
std::string own_storage_copy(std::string_view create_text, const sql_code_tokens_t& t) {
    size_t close = 3;
    for (int64_t depth = 0; close < t.texts.size(); close++) {
        if (t.kinds[close] != sql_token_kind_t::PUNCTUATION) continue;
        if (t.texts[close] == "(") depth++;
        if (t.texts[close] == ")" && --depth == 0) break;
    }
    if (close >= t.texts.size()) return std::string(create_text);
    bool outside = false;
    std::string kept_engine, charset, collation;
    auto value_at = [&](size_t at) { return value_after(t, at); };
    for (size_t i = close + 1; i < t.texts.size(); i++) {
        if (p_word(t, i, "UNION") || p_word(t, i, "CONNECTION") || p_word(t, i, "DIRECTORY")) outside = true;
        if (p_word(t, i, "ENGINE")) {
            std::string engine = value_at(i + 1);
            if (!p_own_storage_engine(engine)) outside = true;
            if (kept_engine.empty()) kept_engine = engine;
        }
        // The character set and collation the columns that name none take.
        if (charset.empty() && (p_word(t, i, "CHARSET") || (p_word(t, i, "CHARACTER") && p_word(t, i + 1, "SET"))))
            charset = value_at(i + (p_word(t, i, "CHARSET") ? 1 : 2));
        if (collation.empty() && p_word(t, i, "COLLATE")) collation = value_at(i + 1);
    }
    if (!outside) return std::string(create_text);
    const char* from = create_text.data();
    const char* end = t.texts[close].data() + 1;
    if (end < from || end > from + create_text.size()) return {};
    // A MERGE table's columns and keys are those of the MyISAM tables it joins.
    bool merge = p_equal_ignore_case(kept_engine, "MRG_MyISAM") || p_equal_ignore_case(kept_engine, "MERGE");
    return std::string(create_text.substr(0, (size_t)(end - from))) + " ENGINE=" + (merge ? "MyISAM" : "InnoDB") +
           (charset.empty() ? "" : " DEFAULT CHARSET=" + quote_name(engine_t::MARIADB, charset)) +
           (collation.empty() ? "" : " COLLATE=" + quote_name(engine_t::MARIADB, collation));
}

}  // namespace

std::string rehearsal_session_text(std::string_view text, const sql_rules_t& rules) {
    if (rules.backslash_escapes) return std::string(text);
    return plain_server_sql(engine_t::MARIADB, text,
                            {.double_quoted_names = !rules.double_quote_strings, .no_backslash_escapes = true});
}

std::string rehearsal_copy(std::string_view server_text, std::string_view table, const sql_rules_t& rules,
                           std::string* refusal) {
    const std::string spelled = rehearsal_session_text(server_text, rules);
    const std::string_view create_text = spelled;
    sql_code_tokens_t t = sql_code_tokens(create_text, rules);
    auto refused = [&](std::string_view why) {
        if (refusal)
            *refusal = base::message("the server's text of the table % %", quote_name(engine_t::MARIADB, table), why);
        return std::string();
    };
    if (!p_word(t, 0, "CREATE")) return refused("is no CREATE statement");
    // A sequence's text holds its options alone: copied as it came, in an engine of its own storage.
    bool sequence = p_word(t, 1, "SEQUENCE");
    if (!p_word(t, 1, "TABLE") && !sequence) {
        // A view's text: the view isn't copied. Anything else was not asked for.
        for (size_t i = 1; i < t.texts.size(); i++)
            if (p_word(t, i, "VIEW")) return {};
        return refused("is no CREATE TABLE");
    }
    if (split_sql(create_text, rules, true).size() != 1) return refused("holds more than one statement");
    // The lexer's versioned code keeps a ";" as punctuation, which the server may take for an end.
    for (size_t i = 0; i < t.texts.size(); i++)
        if (t.kinds[i] == sql_token_kind_t::SEMICOLON || t.kinds[i] == sql_token_kind_t::DELIMITER || t.texts[i] == ";")
            return refused("holds more than one statement");
    // The name as asked, unqualified (the copy is made in the session's database, the scratch one),
    // and its columns next: no LIKE of another table.
    if (!p_name_token(t, 2) || !p_equal_ignore_case(unquote_sql_name(t.texts[2], t.kinds[2]), table) ||
        t.kinds.size() < 4 || (t.texts[3] != "(" && !sequence) || (sequence && t.texts[3] == "."))
        return refused("names another table");
    // No query after the columns, whose functions could write anywhere: nothing in a table's
    // stored definition is spelled SELECT but quoted.
    for (size_t i = 3; i < t.texts.size(); i++)
        if (p_word(t, i, "SELECT")) return refused("holds a query");
    if (sequence) {
        for (size_t i = 3; i < t.texts.size(); i++)
            if (p_word(t, i, "ENGINE") && !p_own_storage_engine(value_after(t, i + 1)))
                return refused("keeps its rows outside it");
        return std::string(create_text);
    }
    std::string copy = own_storage_copy(create_text, t);
    if (copy.empty()) return refused("keeps its rows outside it");
    return copy;
}

std::string rehearsal_words(std::string_view text, std::string_view scratch, std::string_view database) {
    std::string out;
    size_t from = 0;
    for (size_t at = scratch.empty() ? std::string_view::npos : text.find(scratch); at != std::string_view::npos;
         at = text.find(scratch, at + scratch.size())) {
        // Only where it qualifies a copy (`s`.`t`, 's.t', InnoDB's s/t) does the name stand for
        // the tab's database; alone it is the scratch database itself, which the server may
        // refuse to make.
        size_t end = at + scratch.size();
        if (end < text.size() && (text[end] == '`' || text[end] == '\'' || text[end] == '"')) end++;
        if (end >= text.size() || (text[end] != '.' && text[end] != '/')) continue;
        out.append(text.substr(from, at - from));
        out.append(database);
        from = at + scratch.size();
    }
    out.append(text.substr(from));
    return out;
}

namespace {

bool p_writes_rows(const sql_code_tokens_t& t) {
    for (std::string_view word : {"INSERT", "UPDATE", "DELETE", "REPLACE", "LOAD"})
        if (p_word(t, 0, word)) return true;
    return false;
}

// A column an earlier statement of the plan added or changed: the checks never read its values.
struct touched_t {
    std::string table, column;
    std::string typed;   // the column's name in statement `by`, before it
    int64_t by = 0;      // the statement, 1-based
    bool added = false;  // added with no DEFAULT or a constant one, and not changed since
};

// The last part of a name, dotted or not, at `i`; `i` moves past it.
std::string dotted_name(const sql_code_tokens_t& t, size_t& i, size_t end) {
    std::string name;
    while (i < end && p_name_token(t, i)) {
        name = unquote_sql_name(t.texts[i], t.kinds[i]);
        if (++i < end && t.texts[i] == ".") {
            i++;
            continue;
        }
        break;
    }
    return name;
}

bool p_word_in(const sql_code_tokens_t& t, size_t from, size_t to, std::string_view word) {
    for (size_t k = from; k < to; k++)
        if (p_word(t, k, word)) return true;
    return false;
}

// A column definition in [from, to) computes its values: GENERATED ALWAYS AS (…) or AS (…).
bool p_generated_definition(const sql_code_tokens_t& t, size_t from, size_t to) {
    for (size_t k = from; k < to; k++)
        if (p_word(t, k, "GENERATED") || (p_word(t, k, "AS") && k + 1 < to && t.texts[k + 1] == "(")) return true;
    return false;
}

// A column definition's DEFAULT is an expression (a function, a parenthesised one), not a constant.
bool p_expression_default(const sql_code_tokens_t& t, size_t from, size_t to) {
    for (size_t k = from; k + 1 < to; k++) {
        if (!p_word(t, k, "DEFAULT")) continue;
        if (t.texts[k + 1] == "(") return true;
        return t.kinds[k + 1] == sql_token_kind_t::WORD && !p_word(t, k + 1, "NULL") && !p_word(t, k + 1, "TRUE") &&
               !p_word(t, k + 1, "FALSE");
    }
    return false;
}

// A DEFAULT the server computes for each row it fills: an expression but the current time, which
// fits its column if it fits at all (the copies try that). A constant in parentheses counts too:
// the server judges it only against the rows.
bool p_computed_default(const sql_code_tokens_t& t, size_t from, size_t to) {
    constexpr std::string_view NOW[] = {"CURRENT_TIMESTAMP", "NOW",          "LOCALTIME",    "LOCALTIMESTAMP",
                                        "CURRENT_DATE",      "CURDATE",      "CURRENT_TIME", "CURTIME",
                                        "SYSDATE",           "UTC_TIMESTAMP"};
    for (size_t k = from; k + 1 < to; k++)
        if (p_word(t, k, "DEFAULT"))
            return p_expression_default(t, k, to) &&
                   !(t.kinds[k + 1] == sql_token_kind_t::WORD && p_one_of_ignore_case(t.texts[k + 1], NOW));
    return false;
}

// An ALTER TABLE clause, tokens [a, b), that changes only what the table's definition says (names,
// comments, defaults, an index or key dropped) or how the statement runs: the rows stay as stored.
bool p_definition_only(const sql_code_tokens_t& t, size_t a, size_t b) {
    if (a >= b) return true;
    for (std::string_view word : {"RENAME", "COMMENT", "ALGORITHM", "LOCK", "ALTER", "AUTO_INCREMENT"})
        if (p_word(t, a, word)) return true;
    if (!p_word(t, a, "DROP")) return false;
    for (std::string_view word : {"INDEX", "KEY", "FOREIGN", "CONSTRAINT", "CHECK"})
        if (p_word(t, a + 1, word)) return true;
    return false;
}

}  // namespace

std::vector<unchecked_statement_t> rows_unchecked_statements(engine_t engine, const sql_rules_t& rules,
                                                             std::span<const std::string> plan,
                                                             std::span<const table_t> live, name_case_t name_case,
                                                             bool rows_first_checked) {
    (void)engine;
    std::vector<unchecked_statement_t> out;
    std::vector<touched_t> touched;
    auto name = [&](int64_t n, std::string why) {
        if (std::none_of(out.begin(), out.end(), [&](const unchecked_statement_t& u) { return u.number == n; }))
            out.push_back({n, std::move(why)});
    };
    auto find = [&](std::string_view table, std::string_view column) -> touched_t* {
        for (touched_t& c : touched)
            if (p_same_table_name(name_case, c.table, table) && p_same_column_name(name_case, c.column, column))
                return &c;
        return nullptr;
    };
    // The first column of `table` in [from, to) an earlier statement touched: not the one an AFTER
    // places a column behind, nor a parent's after REFERENCES.
    auto over = [&](const sql_code_tokens_t& t, std::string_view table, size_t from, size_t to) -> touched_t* {
        for (size_t k = from; k < to && !p_word(t, k, "REFERENCES"); k++) {
            if (p_word(t, k, "AFTER")) {
                k++;
                continue;
            }
            if (!p_name_token(t, k)) continue;
            if (touched_t* c = find(table, unquote_sql_name(t.texts[k], t.kinds[k]))) return c;
        }
        return nullptr;
    };
    // The tables holding generated columns, under the names the plan gives them so far.
    std::vector<std::string> generated;
    for (const table_t& l : live)
        if (std::any_of(l.columns.begin(), l.columns.end(), [](const column_t& c) { return !c.generated.empty(); }))
            generated.push_back(unqualified_name(l.name));
    auto holds_generated = [&](std::string_view table) {
        return std::any_of(generated.begin(), generated.end(),
                           [&](const std::string& g) { return p_same_table_name(name_case, g, table); });
    };
    auto earlier = [](const touched_t& c) { return c.added ? "added" : "changed"; };
    // A table renamed: the columns touched before are the same columns under its new name.
    auto renamed = [&](std::string_view from, const std::string& to) {
        for (touched_t& c : touched)
            if (p_same_table_name(name_case, c.table, from)) c.table = to;
        for (std::string& g : generated)
            if (p_same_table_name(name_case, g, from)) g = to;
    };
    // A statement that writes the rows of a table holding generated columns anew (rebuilt, or an
    // index made): the server computes their values again, which a row may not fit.
    auto recomputed = [&](int64_t n, const std::string& table) {
        if (holds_generated(table))
            name(n, base::message("statement % writes the rows of % anew, whose generated columns are computed "
                                  "again: their values aren't checked",
                                  n, table));
    };
    std::string renamed_to;  // the name an ALTER TABLE's RENAME clause gives, followed after its last clause
    // One clause of an ALTER TABLE of `table`, tokens [a, b), in statement `n`.
    auto clause_of = [&](int64_t n, const std::string& table, const sql_code_tokens_t& t, size_t a, size_t b) {
        for (size_t k = a; k < b; k++)
            if ((p_word(t, k, "PARTITION") && p_word(t, k + 1, "BY")) || p_word(t, k, "REORGANIZE") ||
                p_word(t, k, "EXCHANGE"))
                name(n, base::message("statement % partitions % anew: the rows aren't checked for it", n, table));
        // What ADD adds, from token k to b: a key or constraint, or a column.
        auto added = [&](size_t k, size_t b) {
            constexpr std::string_view KEYS[] = {"INDEX",      "KEY",   "UNIQUE",   "PRIMARY", "FOREIGN",
                                                 "CONSTRAINT", "CHECK", "FULLTEXT", "SPATIAL"};
            if (p_word(t, k, "PARTITION") || p_word(t, k, "PERIOD") || p_word(t, k, "SYSTEM")) return;
            if (k < b && t.kinds[k] == sql_token_kind_t::WORD && p_one_of_ignore_case(t.texts[k], KEYS)) {
                bool check = p_word_in(t, k, b, "CHECK");
                if (touched_t* c = over(t, table, k, b); c && (check || !c->added))
                    name(n, base::message("statement %1 %2 column %3 of %4, which statement %5 %6: the rows aren't "
                                          "checked for it",
                                          n, check ? "checks" : "keys", c->column, table, c->by, earlier(*c)));
                return;
            }
            if (!p_name_token(t, k)) return;
            std::string column = unquote_sql_name(t.texts[k], t.kinds[k]);
            bool plain = !p_expression_default(t, k + 1, b);
            if (p_generated_definition(t, k + 1, b))
                name(n, base::message("statement % adds generated column % to %: its values aren't checked", n, column,
                                      table));
            else if (p_computed_default(t, k + 1, b))
                name(n, base::message("statement % adds column % to % with a DEFAULT computed for each row: its values "
                                      "aren't checked",
                                      n, column, table));
            else if (!plain && (p_word_in(t, k + 1, b, "UNIQUE") || p_word_in(t, k + 1, b, "PRIMARY") ||
                                p_word_in(t, k + 1, b, "REFERENCES")))
                name(n, base::message("statement % keys column % of %, whose DEFAULT is an expression: the rows "
                                      "aren't checked for it",
                                      n, column, table));
            touched.push_back({table, column, column, n, plain});
        };
        if (p_word(t, a, "ADD")) {
            size_t k = a + 1;
            if (p_word(t, k, "COLUMN")) k++;
            if (p_word(t, k, "IF") && p_word(t, k + 1, "NOT") && p_word(t, k + 2, "EXISTS")) k += 3;
            if (k >= b || t.texts[k] != "(") {
                added(k, b);
                return;
            }
            // ADD [COLUMN] (a …, b …, INDEX …): each definition of the list as an ADD of its own.
            int64_t depth = 0;
            size_t from = k + 1;
            for (size_t i = k; i < b; i++) {
                if (t.texts[i] == "(") depth++;
                if (t.texts[i] == ")") depth--;
                if ((depth == 1 && t.texts[i] == ",") || (depth == 0 && t.texts[i] == ")")) {
                    added(from, i);
                    from = i + 1;
                }
                if (depth == 0) break;
            }
            return;
        }
        bool change = p_word(t, a, "CHANGE");
        if (change || p_word(t, a, "MODIFY")) {
            size_t k = a + 1;
            if (p_word(t, k, "COLUMN")) k++;
            if (p_word(t, k, "IF") && p_word(t, k + 1, "EXISTS")) k += 2;
            if (!p_name_token(t, k)) return;
            std::string column = unquote_sql_name(t.texts[k], t.kinds[k]), now = column;
            if (change && p_name_token(t, ++k)) now = unquote_sql_name(t.texts[k], t.kinds[k]);
            bool not_null = false;
            for (size_t j = k + 1; j + 1 < b; j++)
                not_null = not_null || (p_word(t, j, "NOT") && p_word(t, j + 1, "NULL"));
            if (touched_t* c = find(table, column)) {
                name(n, base::message("statement %1 %2 column %3 of %4, which statement %5 %6: the rows aren't checked "
                                      "for it",
                                      n, not_null ? "makes NOT NULL" : "changes", column, table, c->by, earlier(*c)));
                if (!c->added)
                    name(c->by, base::message("statement %1 changes column %2 of %3, which statement %4 changes again: "
                                              "the rows are checked only for where it ends",
                                              c->by, c->typed, table, n));
                c->column = now;
                c->typed = column;
                c->by = n;
                c->added = false;
            } else {
                touched.push_back({table, now, column, n, false});
            }
            if (p_generated_definition(t, k + 1, b))
                name(n, base::message("statement % makes column % of % generated: its values aren't checked", n, column,
                                      table));
            else if (holds_generated(table))
                name(n, base::message("statement % changes column % of %, whose generated columns are computed anew: "
                                      "their values aren't checked",
                                      n, column, table));
            return;
        }
        if (p_word(t, a, "RENAME") && p_word(t, a + 1, "COLUMN") && p_name_token(t, a + 2) && p_name_token(t, a + 4)) {
            // The checks know an added column only by the name its ADD gives it.
            if (touched_t* c = find(table, unquote_sql_name(t.texts[a + 2], t.kinds[a + 2]))) {
                c->column = unquote_sql_name(t.texts[a + 4], t.kinds[a + 4]);
                if (c->added) {
                    c->by = n;
                    c->typed = unquote_sql_name(t.texts[a + 2], t.kinds[a + 2]);
                }
                c->added = false;
            }
            return;
        }
        if (p_word(t, a, "RENAME") && !p_word(t, a + 1, "COLUMN") && !p_word(t, a + 1, "INDEX") &&
            !p_word(t, a + 1, "KEY")) {
            // Every clause of the statement acts on the table under the name it had before it.
            size_t k = a + 1 + (p_word(t, a + 1, "TO") || p_word(t, a + 1, "AS"));
            if (std::string to = dotted_name(t, k, b); !to.empty()) renamed_to = to;
            return;
        }
        if (p_word(t, a, "CONVERT"))
            for (const touched_t& c : touched)
                if (p_same_table_name(name_case, c.table, table))
                    name(n, base::message("statement %1 converts column %2 of %3, which statement %4 %5: the rows "
                                          "aren't checked for it",
                                          n, c.column, table, c.by, earlier(c)));
    };
    auto clause = [&](int64_t n, const std::string& table, const sql_code_tokens_t& t, size_t a, size_t b) {
        clause_of(n, table, t, a, b);
        if (!p_definition_only(t, a, b)) recomputed(n, table);
    };

    int64_t wrote = 0;  // a statement that changed rows the checks read before it; 0: none
    bool schema_changed = false;
    for (size_t s = 0; s < plan.size(); s++) {
        int64_t n = (int64_t)s + 1;
        sql_code_tokens_t t = sql_code_tokens(plan[s], rules);
        size_t end = t.texts.size();
        while (end > 0 && t.kinds[end - 1] == sql_token_kind_t::SEMICOLON) end--;
        if (wrote > 0) {
            name(n, base::message("statement %1 runs after statement %2 changed rows, which the checks read before "
                                  "it",
                                  n, wrote));
            continue;
        }
        if (p_writes_rows(t)) {
            // Those first, in a transaction the checks read inside, are what the checks see.
            if (schema_changed)
                name(n, base::message("statement % changes rows after the schema changed: the rows aren't checked "
                                      "for it",
                                      n));
            if (schema_changed || !rows_first_checked) wrote = n;
            continue;
        }
        schema_changed = true;
        if (p_word(t, 0, "CREATE")) {
            size_t on = 0;
            for (size_t k = 1; k < end && on == 0; k++)
                if (p_word(t, k, "ON")) on = k;
            if (p_word_in(t, 1, end, "TABLE") && p_word_in(t, 1, end, "SELECT"))
                name(n, base::message("statement % fills a table from a query: its rows aren't checked", n));
            else if (on > 0 && p_word_in(t, 1, on, "INDEX")) {
                size_t k = on + 1;
                std::string table = dotted_name(t, k, end);
                if (touched_t* c = over(t, table, k, end); c && (!c->added || p_word_in(t, k, end, "CHECK")))
                    name(n, base::message("statement %1 keys column %2 of %3, which statement %4 %5: the rows aren't "
                                          "checked for it",
                                          n, c->column, table, c->by, earlier(*c)));
                recomputed(n, table);
            }
            continue;
        }
        if (p_word(t, 0, "RENAME") && p_word(t, 1, "TABLE")) {
            for (size_t k = 2; k < end;) {
                std::string from = dotted_name(t, k, end);
                if (from.empty() || !p_word(t, k++, "TO")) break;
                std::string to = dotted_name(t, k, end);
                if (to.empty()) break;
                renamed(from, to);
                if (k >= end || t.texts[k] != ",") break;
                k++;
            }
            continue;
        }
        if (!p_word(t, 0, "ALTER")) continue;
        size_t i = 1;
        while (p_word(t, i, "ONLINE") || p_word(t, i, "IGNORE")) i++;
        if (!p_word(t, i++, "TABLE")) continue;
        if (p_word(t, i, "IF") && p_word(t, i + 1, "EXISTS")) i += 2;
        std::string table = dotted_name(t, i, end);
        int64_t depth = 0;
        for (size_t k = i, a = i; k <= end; k++) {
            if (k < end && t.kinds[k] == sql_token_kind_t::PUNCTUATION) {
                if (t.texts[k] == "(") depth++;
                if (t.texts[k] == ")") depth--;
            }
            if (k < end && !(depth == 0 && t.texts[k] == ",")) continue;
            clause(n, table, t, a, k);
            a = k + 1;
        }
        if (!renamed_to.empty()) renamed(table, renamed_to);
        renamed_to.clear();
    }
    std::sort(out.begin(), out.end(),
              [](const unchecked_statement_t& x, const unchecked_statement_t& y) { return x.number < y.number; });
    return out;
}

bool rehearsal_instant(const sql_rules_t& rules, std::span<rehearsal_statement_t> plan) {
    if (plan.empty()) return false;
    std::vector<std::string> given;
    for (const rehearsal_statement_t& s : plan) {
        if (s.role != rehearsal_role_t::RUN) return false;
        sql_code_tokens_t t = sql_code_tokens(s.sql, rules);
        size_t at = 1;
        while (p_word(t, at, "ONLINE") || p_word(t, at, "IGNORE")) at++;
        if (!p_word(t, 0, "ALTER") || !p_word(t, at, "TABLE")) return false;
        // A clause of its own keeps its algorithm; partitioning options end the statement, where
        // no further clause may follow. Keys, constraints and a rebuild read the rows whatever
        // the server says: not worth the try.
        constexpr std::string_view NOT_INSTANT[] = {"ALGORITHM",  "LOCK",    "PARTITION", "PARTITIONS", "PARTITIONING",
                                                    "ORDER",      "INDEX",   "KEY",       "UNIQUE",     "FOREIGN",
                                                    "CONSTRAINT", "CONVERT", "ENGINE",    "FORCE"};
        for (size_t i = at; i < t.texts.size(); i++)
            for (std::string_view word : NOT_INSTANT)
                if (p_word(t, i, word)) return false;
        // Nothing after the last token but an end: a comment or the close of versioned code there
        // would take the clause in.
        size_t n = t.texts.size();
        while (n > 0 && (t.kinds[n - 1] == sql_token_kind_t::SEMICOLON || t.texts[n - 1] == ";")) n--;
        if (n == 0) return false;
        std::string_view last = t.texts[n - 1];
        size_t end = (size_t)(last.data() - s.sql.data()) + last.size();
        if (end > s.sql.size()) return false;
        for (char c : std::string_view(s.sql).substr(end))
            if (c != ';' && !base::ascii_is_space(c)) return false;
        given.push_back(s.sql.substr(0, end) + ", ALGORITHM=INSTANT");
    }
    for (size_t i = 0; i < plan.size(); i++) plan[i].sql = std::move(given[i]);
    return true;
}

std::vector<int64_t> unproven_statements(std::span<const rehearsal_statement_t> plan) {
    std::vector<int64_t> out;
    for (size_t i = 0; i < plan.size(); i++)
        if (plan[i].role == rehearsal_role_t::UNPROVEN) out.push_back((int64_t)i + 1);
    return out;
}

}  // namespace zevod
