// ALTER TABLE for the DDL parser, with what its clauses and the DROP INDEX statement do to keys
// and columns: finding a named key, constraint or index and dropping it by the policy of each
// kind of drop, dropping columns by the engine's rules, renaming and redefining columns and keys.
// One reader serves every engine's dialect; the engine decides only names, limits, drop rules
// and known types.
//
// Index:
//   1. ALTER TABLE and its clauses   3. Columns and keys renamed or redefined
//   2. Finding and dropping keys     4. DROP and RENAME clauses
#include <algorithm>

#include "base/message.h"
#include "zevod/ddl_parse_internal.h"
#include "zevod/dialect.h"
#include "zevod/sql_text.h"

namespace zevod {

using enum definition_token_kind_t;
using enum constraint_kind_t;

// =============================================================================================
// 1. ALTER TABLE and its clauses
// =============================================================================================

namespace {

constexpr std::string_view ALTER_CLAUSE_WORDS[] = {"ADD",   "DROP",   "MODIFY", "CHANGE",
                                                   "ALTER", "RENAME", "CHECK",  "NOCHECK"};

// Clauses of MariaDB's partitioning, system versioning and periods: the model holds none of
// them, so each is shown as running as typed. `reserved`: only where the engine reserves the
// clause words (PostgreSQL's `DROP partition` drops a column named so). The clause is named by
// its first `named` words.
struct unheld_clause_t {
    std::string_view words[3];
    int64_t count;
    int64_t named;
    bool reserved;
};

// clang-format off
constexpr unheld_clause_t UNHELD_CLAUSES[] = {
    // words                                    count named reserved
    {{"ADD", "PARTITION"},                         2,   2,  true},
    {{"DROP", "PARTITION"},                        2,   2,  true},
    {{"CHECK", "PARTITION"},                       2,   2,  true},
    {{"PARTITION", "BY"},                          2,   2,  true},
    {{"COALESCE", "PARTITION"},                    2,   2,  true},
    {{"REORGANIZE", "PARTITION"},                  2,   2,  true},
    {{"EXCHANGE", "PARTITION"},                    2,   2,  true},
    {{"TRUNCATE", "PARTITION"},                    2,   2,  true},
    {{"ANALYZE", "PARTITION"},                     2,   2,  true},
    {{"OPTIMIZE", "PARTITION"},                    2,   2,  true},
    {{"REBUILD", "PARTITION"},                     2,   2,  true},
    {{"REPAIR", "PARTITION"},                      2,   2,  true},
    {{"DISCARD", "PARTITION"},                     2,   2,  true},
    {{"IMPORT", "PARTITION"},                      2,   2,  true},
    {{"REMOVE", "PARTITIONING"},                   2,   2,  true},
    {{"ADD", "SYSTEM", "VERSIONING"},              3,   3,  false},
    {{"DROP", "SYSTEM", "VERSIONING"},             3,   3,  false},
    {{"WITH", "SYSTEM", "VERSIONING"},             3,   3,  false},
    {{"WITHOUT", "SYSTEM", "VERSIONING"},          3,   3,  false},
    {{"ADD", "PERIOD", "FOR"},                     3,   2,  false},
    {{"ADD", "PERIOD", "IF"},                      3,   2,  false},
    {{"DROP", "PERIOD", "FOR"},                    3,   2,  false},
    {{"DROP", "PERIOD", "IF"},                     3,   2,  false},
};
// clang-format on

// The clause at the current token that the model holds nothing of, or null.
const unheld_clause_t* p_unheld_clause(const definition_parser_t& p) {
    for (const unheld_clause_t& c : UNHELD_CLAUSES)
        if ((!c.reserved || p_reserves_clause_words(p)) &&
            p_definition_words_are(p, std::span<const std::string_view>(c.words, (size_t)c.count)))
            return &c;
    return nullptr;
}

// The method and expressions of PARTITION BY at the current token (after BY) as the catalog
// writes them, "HASH (`id`)", "KEY ()", "SYSTEM_TIME"; the position is left where it was.
std::string partitioning_text(definition_parser_t& p) {
    int64_t start = p.position;
    std::string out;
    while (const definition_token_t* t = current_token(p)) {
        if (t->kind == END || (t->kind == SYMBOL && t->text == ",")) break;
        if (t->kind == SYMBOL && t->text == "(") {
            int64_t from = t->end;
            skip_definition_group(p);
            int64_t to = p.tokens[(size_t)p.position - 1].start;
            out += base::message(" (%)", p.text.substr((size_t)from, (size_t)std::max<int64_t>(to - from, 0)));
            break;
        }
        if (t->kind != WORD || p_definition_word_equals(*t, "PARTITIONS") || p_definition_word_equals(*t, "INTERVAL") ||
            p_definition_word_equals(*t, "LIMIT"))
            break;
        if (!out.empty()) out += ' ';
        out += uppercase(t->text);
        p.position++;
    }
    p.position = start;
    return out;
}

// A clause the model holds nothing of, at the current token: a warning that it runs as typed,
// and the rest of the clause skipped. The plan check follows what partitioning it leaves, which
// decides the keys and foreign keys the server takes on the table.
void pass_unheld_clause(definition_parser_t& p, int64_t table_index, const unheld_clause_t& clause, int64_t line) {
    std::string named;
    for (int64_t i = 0; i < clause.named; i++) {
        if (!named.empty()) named += ' ';
        named += clause.words[i];
    }
    unshown(p, line, base::message("The diagram can't show ALTER TABLE … %", named));
    if (p.looked_up && clause.words[0] == "REMOVE") p.tables[(size_t)table_index].partitioning.clear();
    if (p.looked_up && clause.words[0] == "PARTITION") {
        p.position += 2;
        p.tables[(size_t)table_index].partitioning = partitioning_text(p);
    }
    skip_definition(p);
}

// Some clause of the statement, from the current token on, begins with a word that changes
// columns or keys (ADD, DROP, MODIFY, CHANGE, ALTER).
bool p_changes_columns_or_keys(const definition_parser_t& p) {
    constexpr std::string_view CHANGING[] = {"ADD", "DROP", "MODIFY", "CHANGE", "ALTER"};
    int64_t depth = 0;
    bool clause_start = true;
    for (int64_t i = p.position; i < (int64_t)p.tokens.size(); i++) {
        const definition_token_t& t = p.tokens[(size_t)i];
        if (t.kind == END) break;
        if (clause_start && depth == 0 && t.kind == WORD && p_one_of_ignore_case(t.text, CHANGING)) return true;
        clause_start = false;
        if (t.kind != SYMBOL) continue;
        if (t.text == "(") depth++;
        if (t.text == ")") depth--;
        if (t.text == "," && depth == 0) clause_start = true;
    }
    return false;
}

constexpr std::string_view WITH_CHECK[] = {"WITH", "CHECK"};
constexpr std::string_view WITH_NOCHECK[] = {"WITH", "NOCHECK"};
constexpr std::string_view CONVERT_PARTITION[] = {"CONVERT", "PARTITION"};
constexpr std::string_view CONVERT_TABLE[] = {"CONVERT", "TABLE"};
constexpr std::string_view IF_EXISTS[] = {"IF", "EXISTS"};

// MariaDB's CONVERT PARTITION p TO TABLE n (the partition's rows become a table of the same
// columns and keys) and CONVERT TABLE n TO PARTITION … (the table becomes a partition and is
// gone as a table).
bool convert_partition(definition_parser_t& p, int64_t table_index, int64_t line) {
    p.position++;
    bool to_table = accept_definition_word(p, "PARTITION");
    if (!to_table) accept_definition_word(p, "TABLE");
    unshown(p, line, base::message("The diagram can't show ALTER TABLE … CONVERT %", to_table ? "PARTITION" : "TABLE"));
    if (to_table) {
        if (!parse_definition_name(p).ok) return expected_definition_token(p, "a partition name");
        if (!accept_definition_word(p, "TO") || !accept_definition_word(p, "TABLE"))
            return expected_definition_token(p, "TO TABLE");
    }
    int64_t name_line = current_line(p);
    parsed_name_t name = parse_table_name(p, true);
    if (!name.ok) return expected_definition_token(p, "a table name");
    int64_t other = find_parsed_table(p, name.name);
    if (to_table) {
        if (other >= 0) return fail_definition(p, base::message("% already exists", name.name), name_line);
        if (long_name_refused(p, name.name, name_line, true)) return false;
        int64_t made = add_table_copy(p, table_index, name.name, line);
        p.tables[(size_t)made].partitioning.clear();
    } else if (other >= 0 && other != table_index) {
        remove_parsed_table(p, other);
        index_parsed_tables(p);
    }
    skip_definition(p);
    return true;
}

// The ALTER COLUMN forms, after ALTER [COLUMN].
bool alter_column(definition_parser_t& p, int64_t table_index, int64_t line) {
    accept_definition_word(p, "COLUMN");
    parsed_name_t name = parse_definition_name(p);
    if (!name.ok) return expected_definition_token(p, "a column name");
    int64_t c = p_find_parsed_column(p.tables[(size_t)table_index], name.name, p.name_case);
    if (c < 0)
        return fail_definition(p,
                               base::message("ALTER COLUMN names %, which is not a column of %", name.name,
                                             p.tables[(size_t)table_index].name),
                               line);
    auto column = [&]() -> column_t& { return p.tables[(size_t)table_index].columns[(size_t)c]; };
    const definition_token_t* next = token_at(p, p.position + 1);
    bool set_data = p_definition_word_is(p, "SET") && next && p_definition_word_equals(*next, "DATA");
    if (set_data || accept_definition_word(p, "TYPE")) {
        if (set_data) {
            p.position += 2;
            accept_definition_word(p, "TYPE");
        }
        std::string type = parse_type_words(p);
        if (type.empty()) return expected_definition_token(p, base::message("a type for %", column().name));
        column_type_t canonical = read_column_type(p.engine, type, p.rules);
        if (!canonical.problem.empty()) return fail_definition(p, canonical.problem, line);
        column().type_name = type;
        column().text_type = canonical.canonical;
        if (accept_definition_word(p, "USING")) {
            std::string cast;
            while (const definition_token_t* t = current_token(p)) {
                if (t->kind == END || (t->kind == SYMBOL && t->text == ",")) break;
                cast += type_token_text(*t);
                p.position++;
            }
            if (!p_same_without_spaces(cast, base::message("%::%", column().name, type)))
                not_kept(p, line, base::message("The diagram can't show USING on %", column().name));
        }
    } else if (accept_definition_word(p, "SET")) {
        if (accept_definition_word(p, "NOT") && accept_definition_word(p, "NULL"))
            column().nullable = false;
        else
            not_kept(p, line, "The diagram can't show ALTER COLUMN … SET");
    } else if (accept_definition_word(p, "DROP")) {
        if (accept_definition_word(p, "NOT") && accept_definition_word(p, "NULL")) {
            column().nullable = true;
        } else if (!accept_definition_word(p, "IDENTITY")) {
            not_kept(p, line, "The diagram can't show ALTER COLUMN … DROP");
        }
    } else if (accept_definition_word(p, "ADD")) {
        if (!p_definition_word_is(p, "GENERATED")) not_kept(p, line, "The diagram can't show ALTER COLUMN … ADD");
    } else {
        return replace_column_definition(p, table_index, name.name, name.name, line);
    }
    skip_definition(p);
    return true;
}

// CONVERT TO CHARACTER SET name [COLLATE name], for the plan check: every column with a
// collation (the text columns) takes the character set, and the collation where one is named.
void convert_character_set(definition_parser_t& p, int64_t table_index) {
    accept_definition_word(p, "TO");
    if (!accept_definition_word(p, "CHARSET")) {
        accept_definition_word(p, "CHARACTER");
        accept_definition_word(p, "SET");
    }
    parsed_name_t set = parse_definition_name(p);
    std::string collation;
    if (accept_definition_word(p, "COLLATE")) collation = parse_definition_name(p).name;
    skip_definition(p);
    if (!set.ok) return;
    table_t& table = p.tables[(size_t)table_index];
    for (column_t& column : table.columns) {
        if (column.collation.empty()) continue;
        p.recoded.push_back({table.name, column.name, lowercase_text(set.name), lowercase_text(collation)});
        column.collation = collation.empty() ? lowercase_text(set.name) : lowercase_text(collation);
    }
}

}  // namespace

bool p_starts_alter_clause(const definition_parser_t& p) {
    const definition_token_t* t = current_token(p);
    if (!t) return false;
    if (t->kind == WORD && p_one_of_ignore_case(t->text, ALTER_CLAUSE_WORDS)) return true;
    const definition_token_t* next = token_at(p, p.position + 1);
    return next && next->text == "=";
}

bool mistyped_column_word(definition_parser_t& p) {
    const definition_token_t* t = current_token(p);
    if (!t || t->kind != WORD || p_equal_ignore_case(t->text, "COLUMN")) return false;
    if (spelling_distance(uppercase(t->text), "COLUMN") > 2) return false;
    int64_t start = p.position;
    p.position++;
    std::string type = parse_type_words(p);
    p.position = start;
    if (type.empty()) return false;
    return !p_type_name_known(p.engine, parse_column_type(type, p.engine, p.rules), "");
}

bool parse_add_clause(definition_parser_t& p, int64_t table_index) {
    accept_definition_word(p, "COLUMN");
    if (accept_definition_word(p, "IF")) {
        if (!accept_definition_word(p, "NOT") || !accept_definition_word(p, "EXISTS"))
            return expected_definition_token(p, "IF NOT EXISTS");
        const definition_token_t* t = current_token(p);
        if (t && t->kind != END &&
            p_find_parsed_column(p.tables[(size_t)table_index], name_as_kept(p, *t), p.name_case) >= 0) {
            skip_definition(p);
            return true;
        }
    }
    // MariaDB's ADD [COLUMN] (a int, b int): a list of elements in parentheses.
    if (accept_definition_token(p, "(")) {
        do {
            if (!parse_table_definition(p, table_index)) return false;
        } while (accept_definition_token(p, ","));
        if (!accept_definition_token(p, ")")) return expected_definition_token(p, ", or ) after a column");
        return true;
    }
    return parse_table_definition(p, table_index);
}

bool parse_alter_table(definition_parser_t& p) {
    bool if_exists = accept_definition_word(p, "IF") && accept_definition_word(p, "EXISTS");
    accept_definition_word(p, "ONLY");
    int64_t line = current_line(p);
    parsed_name_t name = parse_table_name(p, true);
    if (!name.ok) return expected_definition_token(p, "a table name");
    int64_t t = find_parsed_table(p, name.name);
    bool unread = std::find(p.unread_tables.begin(), p.unread_tables.end(), name.name) != p.unread_tables.end();
    // The plan check follows such a table by what the statements say, and asks nothing of them.
    if (t < 0 || (unread && !p.looked_up)) {
        if (t < 0 && if_exists) return true;
        if (unread) {
            unshown(p, line,
                    base::message("The diagram can't show ALTER TABLE % of a table made from a query", name.name));
            skip_definition_statement(p);
            return true;
        }
        // MariaDB alters sequences with ALTER TABLE too (their options, their name), and the model
        // holds none: such a statement is the server's to judge. One that changes columns or keys
        // names a table, which the model would hold.
        bool unheld = std::find(p.unheld_names.begin(), p.unheld_names.end(), name.name) != p.unheld_names.end();
        if (!unheld && p_changes_columns_or_keys(p))
            return fail_definition(p, base::message("ALTER TABLE names %, which is not a table here", name.name), line);
        unshown(p, line,
                base::message("The diagram can't show ALTER TABLE of %, which is no table it holds", name.name));
        skip_definition_statement(p);
        return true;
    }
    accept_lock_wait(p);
    if (p_definition_words_are(p, WITH_CHECK) || p_definition_words_are(p, WITH_NOCHECK)) p.position += 2;
    uint8_t state = 0;
    while (const definition_token_t* token = current_token(p)) {
        if (token->kind == END) return true;
        int64_t clause_line = token->line;
        int64_t clause_start = p.position;
        bool ok = true;
        if (const unheld_clause_t* unheld = p_unheld_clause(p)) {
            state = 0;
            pass_unheld_clause(p, t, *unheld, clause_line);
        } else if (p_reserves_clause_words(p) &&
                   (p_definition_words_are(p, CONVERT_PARTITION) || p_definition_words_are(p, CONVERT_TABLE))) {
            state = 0;
            ok = convert_partition(p, t, clause_line);
        } else if (accept_definition_word(p, "ADD")) {
            if (mistyped_column_word(p))
                return fail_definition(p, base::message("Did you mean %?", ENGINES[p.engine].add_column_words),
                                       current_line(p));
            ok = parse_add_clause(p, t);
            state = 1;
        } else if (state == 1 && !p_starts_alter_clause(p)) {
            ok = parse_add_clause(p, t);
        } else if (accept_definition_word(p, "DROP")) {
            drop_clause_t drop = parse_drop_clause(p, t, clause_line, 0);
            ok = drop.ok;
            state = drop.state;
        } else if ((state == 2 || state == 3) && !p_starts_alter_clause(p)) {
            drop_clause_t drop = parse_drop_clause(p, t, clause_line, state);
            ok = drop.ok;
            state = drop.state;
        } else if (p_definition_word_is(p, "MODIFY") || p_definition_word_is(p, "CHANGE")) {
            bool change = p_definition_word_is(p, "CHANGE");
            p.position++;
            state = 0;
            accept_definition_word(p, "COLUMN");
            bool if_exists = p_definition_words_are(p, IF_EXISTS);
            if (if_exists) p.position += 2;
            parsed_name_t column = parse_definition_name(p);
            if (!column.ok) return expected_definition_token(p, "a column name");
            if (if_exists && p_find_parsed_column(p.tables[(size_t)t], column.name, p.name_case) < 0) {
                skip_definition(p);
                if (!accept_definition_token(p, ",")) return true;
                continue;
            }
            std::string new_name = column.name;
            if (change) {
                parsed_name_t renamed = parse_definition_name(p);
                if (!renamed.ok) return expected_definition_token(p, "the column's new name");
                new_name = std::move(renamed.name);
            }
            ok = replace_column_definition(p, t, column.name, new_name, clause_line);
        } else if (accept_definition_word(p, "ALTER")) {
            state = 0;
            if (p_reserves_clause_words(p) && (p_definition_word_is(p, "INDEX") || p_definition_word_is(p, "KEY"))) {
                // MariaDB's ALTER INDEX … [NOT] IGNORED: the optimizer's use of the index.
                not_kept(p, clause_line, "The diagram can't show ALTER INDEX");
                skip_definition(p);
            } else {
                ok = alter_column(p, t, clause_line);
            }
        } else if (accept_definition_word(p, "RENAME")) {
            state = 0;
            ok = parse_rename_clause(p, t, clause_line);
            // A table rename changes the table's place in no list, only its name.
        } else if (p.looked_up && accept_definition_word(p, "CONVERT")) {
            state = 0;
            convert_character_set(p, t);
        } else if (p_definition_word_is(p, "CHECK") || p_definition_word_is(p, "NOCHECK")) {
            state = 0;
            not_kept(p, clause_line, base::message("The diagram can't show % CONSTRAINT", uppercase(token->text)));
            skip_definition(p);
        } else if (const definition_token_t* next = token_at(p, p.position + 1); next && next->text == "=") {
            state = 0;
            not_kept(p, clause_line, base::message("The diagram can't show the table option %", token->text));
            skip_definition(p);
        } else {
            state = 0;
            unshown(p, clause_line, base::message("The diagram can't show ALTER TABLE … %", uppercase(token->text)));
            skip_definition(p);
        }
        if (!ok) return false;
        if (!accept_definition_token(p, ",")) return true;
        // A clause that read nothing must not hold the loop; the next round reads the comma's follower.
        if (p.position <= clause_start) return true;
    }
    return true;
}

// =============================================================================================
// 2. Finding and dropping keys
// =============================================================================================

namespace {

bool same(std::string_view stored, std::string_view name, bool exact) {
    return exact ? stored == name : p_equal_ignore_case(stored, name);
}

found_constraint_t p_parsed_constraint_named(const table_t& table, std::string_view name, bool exact) {
    if (!table.primary_key_name.empty() && same(table.primary_key_name, name, exact)) return {{PRIMARY, -1, -1}, true};
    for (size_t c = 0; c < table.columns.size(); c++) {
        const column_t& column = table.columns[c];
        if (column.unique && same(column.unique_constraint_name, name, exact)) return {{UNIQUE, (int64_t)c, -1}, true};
        if (column.foreign_key && same(column.foreign_key_name, name, exact)) return {{FOREIGN, (int64_t)c, -1}, true};
    }
    for (size_t k = 0; k < table.unique_keys.size(); k++)
        if (!table.unique_keys[k].name.empty() && same(table.unique_keys[k].name, name, exact))
            return {{UNIQUE, -1, (int64_t)k}, true};
    for (size_t k = 0; k < table.indexes.size(); k++)
        if (!table.indexes[k].name.empty() && same(table.indexes[k].name, name, exact))
            return {{INDEX, -1, (int64_t)k}, true};
    return {};
}

}  // namespace

found_constraint_t p_find_parsed_constraint(const table_t& table, std::string_view name, name_case_t name_case) {
    found_constraint_t found = p_parsed_constraint_named(table, name, true);
    if (!found.found && !name_case.columns_exact) found = p_parsed_constraint_named(table, name, false);
    return found;
}

void drop_parsed_constraint(definition_parser_t& p, int64_t table_index, const parsed_constraint_t& found,
                            int64_t line) {
    table_t& table = p.tables[(size_t)table_index];
    if (found.kind == INDEX) {
        table.indexes.erase(table.indexes.begin() + found.key_index);
    } else if (found.key_index >= 0) {
        table.unique_keys.erase(table.unique_keys.begin() + found.key_index);
    } else if (found.kind == FOREIGN) {
        clear_parsed_foreign_key(table, found.column_index);
    } else if (found.kind == UNIQUE) {
        table.columns[(size_t)found.column_index].unique = false;
        table.columns[(size_t)found.column_index].unique_constraint_name.clear();
    } else {
        for (column_t& column : table.columns) {
            column.primary_key = false;
            column.key_place = 0;
        }
        table.primary_key_name.clear();
        p.key_lines[(size_t)table_index] = line;
    }
}

namespace {

// DROP CONSTRAINT or DROP CHECK of a CHECK the live table holds, for the plan check: a table's
// CHECK by its name, a column's own by its column's. False when none is named so.
bool drop_check_by_name(definition_parser_t& p, int64_t table_index, std::string_view name) {
    if (!p.looked_up) return false;
    table_t& table = p.tables[(size_t)table_index];
    for (size_t k = 0; k < table.checks.size(); k++)
        if (p_equal_ignore_case(table.checks[k].name, name)) {
            table.checks.erase(table.checks.begin() + (ptrdiff_t)k);
            return true;
        }
    for (column_t& c : table.columns)
        if (!c.check.empty() && p_equal_ignore_case(c.name, name)) {
            c.check.clear();
            return true;
        }
    return false;
}

}  // namespace

void drop_key_by_name(definition_parser_t& p, int64_t table_index, std::string_view name, drop_wanted_t wanted,
                      bool if_exists, int64_t line) {
    const table_t& table = p.tables[(size_t)table_index];
    found_constraint_t found = p_find_parsed_constraint(table, name, p.name_case);
    auto no_key = [&]() {
        if (!if_exists)
            add_definition_problem(
                p, line, base::message("% has no key named % here; nothing was dropped", table.name, name), true);
    };
    auto not_shown = [&]() {
        not_kept(p, line, base::message("The diagram has no key or index % in %", name, table.name));
    };
    if (!found.found) {
        if (wanted == drop_wanted_t::ANY_CONSTRAINT && drop_check_by_name(p, table_index, name)) return;
        if (wanted == drop_wanted_t::KEY_OR_INDEX)
            not_shown();
        else
            no_key();
        return;
    }
    constraint_kind_t kind = found.constraint.kind;
    if (wanted == drop_wanted_t::FOREIGN_KEY && kind != FOREIGN) return no_key();
    if (wanted == drop_wanted_t::ANY_CONSTRAINT && kind == INDEX) return no_key();
    if (wanted == drop_wanted_t::KEY_OR_INDEX && kind == FOREIGN) return not_shown();
    if (wanted == drop_wanted_t::KEY_OR_INDEX && kind == UNIQUE &&
        !p_unique_dropped_as_index(p.engine, table, found.constraint)) {
        add_definition_problem(p, line,
                               base::message("% is a unique constraint of %, which DROP INDEX doesn't drop: drop it "
                                             "with ALTER TABLE … DROP CONSTRAINT",
                                             name, table.name),
                               false);
        return;
    }
    drop_parsed_constraint(p, table_index, found.constraint, line);
}

bool drop_named_key(definition_parser_t& p, int64_t table_index, drop_wanted_t wanted, int64_t line) {
    bool if_exists = accept_definition_word(p, "IF") && accept_definition_word(p, "EXISTS");
    parsed_name_t name = parse_definition_name(p);
    if (!name.ok) return expected_definition_token(p, "a key's name");
    drop_key_by_name(p, table_index, name.name, wanted, if_exists, line);
    skip_definition(p);
    return true;
}

bool drop_parsed_index(definition_parser_t& p, int64_t line) {
    bool if_exists = accept_definition_word(p, "IF") && accept_definition_word(p, "EXISTS");
    int64_t start = p.position;
    parsed_name_t name = parse_definition_name(p);
    if (!name.ok) return expected_definition_token(p, "an index name");
    int64_t name_tokens = p.position - start;
    if (accept_definition_word(p, "ON")) {
        parsed_name_t table = parse_table_name(p, true);
        if (!table.ok) return expected_definition_token(p, "a table name");
        int64_t t = find_parsed_table(p, table.name);
        if (t >= 0) {
            drop_key_by_name(p, t, name.name, drop_wanted_t::KEY_OR_INDEX, if_exists, line);
        } else if (!if_exists && p.report_not_kept) {
            add_definition_problem(p, line, base::message("DROP INDEX names %, which is not a table here", table.name),
                                   true);
        }
        return true;
    }
    std::string schema = std::string(ENGINES[p.engine].default_schema);
    if (name_tokens > 2) schema = name_as_kept(p, p.tokens[(size_t)(p.position - 3)]);
    for (size_t t = 0; t < p.tables.size(); t++) {
        table_name_t split = split_table_name(p.tables[t].name);
        std::string table_schema = split.schema.empty() ? std::string(ENGINES[p.engine].default_schema) : split.schema;
        if (!p_same_table_name(p.name_case, table_schema, schema)) continue;
        found_constraint_t found = p_find_parsed_constraint(p.tables[t], name.name, p.name_case);
        if (!found.found || (found.constraint.kind != UNIQUE && found.constraint.kind != INDEX)) continue;
        drop_key_by_name(p, (int64_t)t, name.name, drop_wanted_t::KEY_OR_INDEX, if_exists, line);
        return true;
    }
    if (!if_exists) not_kept(p, line, base::message("The diagram has no key or index %", name.name));
    skip_definition_statement(p);
    return true;
}

// =============================================================================================
// 3. Columns and keys renamed or redefined
// =============================================================================================

std::string renamed_in_expression(const definition_parser_t& p, std::string_view expression, std::string_view old_name,
                                  std::string_view new_name) {
    sql_code_tokens_t tokens = sql_code_tokens(expression, p.rules);
    std::string out;
    size_t at = 0;
    for (size_t i = 0; i < tokens.texts.size(); i++) {
        sql_token_kind_t kind = tokens.kinds[i];
        if ((kind != sql_token_kind_t::NAME && kind != sql_token_kind_t::WORD) ||
            !p_equal_ignore_case(unquote_sql_name(tokens.texts[i], kind), old_name))
            continue;
        size_t start = (size_t)(tokens.texts[i].data() - expression.data());
        out += expression.substr(at, start - at);
        out += quote_name(p.engine, new_name);
        at = start + tokens.texts[i].size();
    }
    return out + std::string(expression.substr(at));
}

bool rename_parsed_column(definition_parser_t& p, int64_t table_index, int64_t column_index, std::string_view new_name,
                          int64_t line) {
    if (long_name_refused(p, new_name, line, false)) return false;
    const table_t& table = p.tables[(size_t)table_index];
    int64_t other = -1;
    for (size_t c = 0; c < table.columns.size(); c++)
        if ((int64_t)c != column_index && p_same_column_name(p.name_case, table.columns[c].name, new_name))
            other = (int64_t)c;
    if (other >= 0) return fail_definition(p, column_taken(p, table_index, new_name), line);
    std::string old_name = table.columns[(size_t)column_index].name;
    std::string table_name = table.name;
    std::string renamed(new_name);

    for (const column_at_t& at : referring_columns(p, table_index, old_name, true))
        p.tables[(size_t)at.table].columns[(size_t)at.column].references = reference_text(table_name, renamed);
    for (pending_reference_t& r : p.pending_references)
        if (p_same_table_name(p.name_case, r.table_name, table_name) &&
            p_same_column_name(p.name_case, r.column_name, old_name))
            r.column_name = renamed;
    table_t& t = p.tables[(size_t)table_index];
    for (std::vector<unique_key_t>* keys : {&t.unique_keys, &t.indexes})
        for (unique_key_t& key : *keys)
            for (std::string& c : key.columns)
                if (c == old_name) c = renamed;
    add_schema_rename(p.renames, table_name, old_name, renamed);
    t.columns[(size_t)column_index].name = renamed;
    // The server renames the column in the table's expressions and partitioning too; the plan
    // check follows it.
    if (p.looked_up) {
        for (column_t& c : t.columns) {
            if (!c.generated.empty()) c.generated = renamed_in_expression(p, c.generated, old_name, renamed);
            if (!c.check.empty()) c.check = renamed_in_expression(p, c.check, old_name, renamed);
        }
        for (check_t& k : t.checks) k.clause = renamed_in_expression(p, k.clause, old_name, renamed);
        if (!t.partitioning.empty()) t.partitioning = renamed_in_expression(p, t.partitioning, old_name, renamed);
    }
    return true;
}

void rename_parsed_constraint(table_t& table, const parsed_constraint_t& found, std::string_view new_name) {
    if (found.kind == FOREIGN && found.column_index >= 0) {
        std::string old_name = table.columns[(size_t)found.column_index].foreign_key_name;
        for (column_t& column : table.columns)
            if (column.foreign_key && column.foreign_key_name == old_name)
                column.foreign_key_name = std::string(new_name);
    } else if (found.kind == INDEX) {
        table.indexes[(size_t)found.key_index].name = std::string(new_name);
    } else if (found.key_index >= 0) {
        table.unique_keys[(size_t)found.key_index].name = std::string(new_name);
    } else if (found.kind == UNIQUE) {
        table.columns[(size_t)found.column_index].unique_constraint_name = std::string(new_name);
    } else {
        table.primary_key_name = std::string(new_name);
    }
}

bool replace_column_definition(definition_parser_t& p, int64_t table_index, std::string_view old_name,
                               std::string_view new_name, int64_t line) {
    bool same_names = new_name == old_name;
    int64_t c = p_find_parsed_column(p.tables[(size_t)table_index], old_name, p.name_case);
    if (c < 0)
        return fail_definition(p, base::message("% is not a column of %", old_name, p.tables[(size_t)table_index].name),
                               line);
    std::string kept_name = p.tables[(size_t)table_index].columns[(size_t)c].name;
    parsed_column_t parsed = parse_column_options(p, table_index, kept_name, new_name, line);
    if (!parsed.ok) return false;
    std::vector<column_t>& columns = p.tables[(size_t)table_index].columns;
    column_t& old = columns[(size_t)c];
    column_t& now = parsed.column;
    if (old.primary_key) {
        now.primary_key = true;
        now.key_place = old.key_place;
    }
    if (old.unique && !now.unique) {
        now.unique = true;
        now.unique_constraint_name = old.unique_constraint_name;
    }
    if (now.references.empty()) {
        now.references = old.references;
        now.foreign_key_name = old.foreign_key_name;
        now.foreign_key = old.foreign_key;
        now.on_delete = old.on_delete;
        now.on_update = old.on_update;
    }
    old = std::move(now);
    bool ok = true;
    if (parsed.place.kind != column_place_kind_t::END) {
        column_t moved = std::move(columns[(size_t)c]);
        columns.erase(columns.begin() + c);
        place_index_t at = column_place_index(p, table_index, parsed.place, line);
        std::vector<column_t>& list = p.tables[(size_t)table_index].columns;
        if (!at.ok) {
            list.push_back(std::move(moved));
            c = (int64_t)list.size() - 1;
            ok = false;
        } else {
            list.insert(list.begin() + at.index, std::move(moved));
            c = at.index;
        }
    }
    if (!ok) return false;
    if (!same_names) return rename_parsed_column(p, table_index, c, new_name, line);
    return true;
}

// =============================================================================================
// 4. DROP and RENAME clauses
// =============================================================================================

namespace {

std::string joined(std::span<const std::string> names) {
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

bool p_holds(const unique_key_t& key, std::string_view column) {
    return std::find(key.columns.begin(), key.columns.end(), column) != key.columns.end();
}

drop_clause_t drop_column(definition_parser_t& p, int64_t table_index, int64_t line, int64_t c) {
    const engine_info_t& e = ENGINES[p.engine];
    std::string table_name = p.tables[(size_t)table_index].name;
    std::string name = p.tables[(size_t)table_index].columns[(size_t)c].name;
    {
        const table_t& table = p.tables[(size_t)table_index];
        if (e.drop_column_key_rule == 0)
            for (const unique_key_t& key : table.unique_keys)
                if (p_holds(key, name)) {
                    fail_definition(p,
                                    base::message("% drops no column a unique key over several columns is on: drop % "
                                                  "(%) of % first",
                                                  e.display_name, key.name, joined(key.columns), table_name),
                                    line);
                    return {false, 0};
                }
        if (e.drop_column_index_rule == 0)
            for (const unique_key_t& key : table.indexes)
                if (p_holds(key, name)) {
                    fail_definition(p,
                                    base::message("% drops no column an index is on: drop % (%) of % first",
                                                  e.display_name, key.name, joined(key.columns), table_name),
                                    line);
                    return {false, 0};
                }
    }
    bool cascade = p_definition_word_is(p, "CASCADE");
    std::vector<column_at_t> referring = referring_columns(p, table_index, name, false);
    if (!referring.empty() && !cascade) {
        const table_t& from = p.tables[(size_t)referring[0].table];
        fail_definition(p,
                        base::message("%.% is referenced by %.%", table_name, name, from.name,
                                      from.columns[(size_t)referring[0].column].name),
                        line);
        return {false, 0};
    }
    for (const column_at_t& at : referring) clear_parsed_foreign_key(p.tables[(size_t)at.table], at.column);
    table_t& table = p.tables[(size_t)table_index];
    if (table.columns[(size_t)c].foreign_key) clear_parsed_foreign_key(table, c);
    if (table.columns[(size_t)c].primary_key) p.key_lines[(size_t)table_index] = line;
    forget_schema_renames(p.renames, table_name, name);

    for (size_t k = 0; k < table.unique_keys.size();) {
        unique_key_t& key = table.unique_keys[k];
        if (!p_holds(key, name)) {
            k++;
            continue;
        }
        if (e.drop_column_key_rule == 2 && key.columns.size() >= 3) {
            std::erase(key.columns, name);
            k++;
            continue;
        }
        if (e.drop_column_key_rule == 2 && key.columns.size() == 2) {
            std::string other_name = key.columns[0] == name ? key.columns[1] : key.columns[0];
            int64_t other = p_find_parsed_column(table, other_name, p.name_case);
            if (other >= 0 && !table.columns[(size_t)other].unique) {
                table.columns[(size_t)other].unique = true;
                table.columns[(size_t)other].unique_constraint_name = key.name;
            }
        }
        table.unique_keys.erase(table.unique_keys.begin() + (ptrdiff_t)k);
    }
    for (size_t k = 0; k < table.indexes.size();) {
        unique_key_t& key = table.indexes[k];
        if (!p_holds(key, name)) {
            k++;
            continue;
        }
        if (e.drop_column_index_rule == 2 && key.columns.size() > 1) {
            std::erase(key.columns, name);
            k++;
            continue;
        }
        table.indexes.erase(table.indexes.begin() + (ptrdiff_t)k);
    }
    int64_t at = p_find_parsed_column(table, name, {true, true});
    if (at >= 0) table.columns.erase(table.columns.begin() + at);
    skip_definition(p);
    return {true, 2};
}

// ALTER TABLE … DROP/RENAME INDEX or KEY exist on MariaDB, MySQL and SQL Server only. PostgreSQL
// and SQLite don't reserve the words, so there `DROP key` and `RENAME index TO i2` name columns.
bool p_index_clause_word(const definition_parser_t& p) {
    return p_reserves_clause_words(p) && (p_definition_word_is(p, "INDEX") || p_definition_word_is(p, "KEY"));
}

}  // namespace

drop_clause_t parse_drop_clause(definition_parser_t& p, int64_t table_index, int64_t line, uint8_t continuation) {
    if (continuation == 0) {
        if (accept_definition_word(p, "PRIMARY")) {
            accept_definition_word(p, "KEY");
            drop_parsed_constraint(p, table_index, {PRIMARY, -1, -1}, line);
            return {true, 0};
        }
        if (accept_definition_word(p, "CHECK")) {
            if (p.report_not_kept) unshown(p, line, "The diagram can't show CHECK constraints");
            int64_t at = p.position;
            parsed_name_t name = parse_definition_name(p);
            if (name.ok) drop_check_by_name(p, table_index, name.name);
            p.position = at;
            skip_definition(p);
            return {true, 0};
        }
        if (accept_definition_word(p, "FOREIGN")) {
            accept_definition_word(p, "KEY");
            return {drop_named_key(p, table_index, drop_wanted_t::FOREIGN_KEY, line), 0};
        }
        if (p_index_clause_word(p)) {
            p.position++;
            return {drop_named_key(p, table_index, drop_wanted_t::KEY_OR_INDEX, line), 0};
        }
    }
    if (accept_definition_word(p, "CONSTRAINT") || (continuation == 3 && !p_definition_word_is(p, "COLUMN")))
        return {drop_named_key(p, table_index, drop_wanted_t::ANY_CONSTRAINT, line), 3};
    accept_definition_word(p, "COLUMN");
    bool if_exists = accept_definition_word(p, "IF") && accept_definition_word(p, "EXISTS");
    parsed_name_t name = parse_definition_name(p);
    if (!name.ok) {
        expected_definition_token(p, "a column name");
        return {false, 0};
    }
    int64_t c = p_find_parsed_column(p.tables[(size_t)table_index], name.name, p.name_case);
    if (c < 0) {
        if (if_exists) {
            skip_definition(p);
            return {true, 2};
        }
        fail_definition(
            p, base::message("DROP names %, which is not a column of %", name.name, p.tables[(size_t)table_index].name),
            line);
        return {false, 0};
    }
    return drop_column(p, table_index, line, c);
}

bool parse_rename_clause(definition_parser_t& p, int64_t table_index, int64_t line) {
    std::string table_name = p.tables[(size_t)table_index].name;
    enum class target_t { CONSTRAINT, INDEX, COLUMN, TABLE } target = target_t::TABLE;
    const definition_token_t* next = token_at(p, p.position + 1);
    if (accept_definition_word(p, "CONSTRAINT")) {
        target = target_t::CONSTRAINT;
    } else if (p_index_clause_word(p)) {
        p.position++;
        target = target_t::INDEX;
    } else if (accept_definition_word(p, "COLUMN")) {
        target = target_t::COLUMN;
    } else if (current_token(p) && !p_definition_word_is(p, "TO") && !p_definition_word_is(p, "AS") && next &&
               p_definition_word_equals(*next, "TO")) {
        target = target_t::COLUMN;
    }
    if (target == target_t::TABLE) {
        if (!accept_definition_word(p, "TO")) accept_definition_word(p, "AS");
        parsed_name_t name = parse_table_name(p, false);
        if (!name.ok) return expected_definition_token(p, "the table's new name");
        return rename_parsed_table(p, table_name, name_in_schema_of(p.engine, table_name, name.name), line);
    }
    parsed_name_t old_name = parse_definition_name(p);
    if (!old_name.ok || !accept_definition_word(p, "TO")) return expected_definition_token(p, "old TO new");
    int64_t new_line = current_line(p);
    parsed_name_t new_name = parse_definition_name(p);
    if (!new_name.ok) return expected_definition_token(p, "the new name");
    if (target == target_t::COLUMN) {
        int64_t c = p_find_parsed_column(p.tables[(size_t)table_index], old_name.name, p.name_case);
        if (c < 0)
            return fail_definition(
                p, base::message("RENAME COLUMN names %, which is not a column of %", old_name.name, table_name), line);
        return rename_parsed_column(p, table_index, c, new_name.name, line);
    }
    if (long_name_refused(p, new_name.name, new_line, false)) return false;
    found_constraint_t found = p_find_parsed_constraint(p.tables[(size_t)table_index], old_name.name, p.name_case);
    if (found.found) {
        rename_parsed_constraint(p.tables[(size_t)table_index], found.constraint, new_name.name);
        not_kept(p, line, "The diagram can't show key names");
    } else if (target == target_t::CONSTRAINT) {
        add_definition_problem(
            p, line, base::message("% has no key named % here; nothing was renamed", table_name, old_name.name), true);
    }
    return true;
}

}  // namespace zevod
