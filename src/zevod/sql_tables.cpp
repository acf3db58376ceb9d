// Table references of one statement (see sql_tables.h). The readers walk the statement's code
// tokens once with a few flags; they never parse SQL, so what they cannot place they pass over.
//
// Index:
//   1. Word lists
//   2. sql_table_references
//   3. single_query_table
//   4. inserted_row_query
#include "zevod/sql_tables.h"

#include "zevod/dialect.h"
#include "zevod/sql_classify.h"
#include "zevod/sql_text.h"

namespace zevod {
namespace {

using enum sql_token_kind_t;

// =============================================================================================
// 1. Word lists (ASCII case ignored; compared with WORD tokens only)
// =============================================================================================

// Words after which a table list begins (beside the words ending in JOIN).
constexpr std::string_view TABLE_LIST_STARTERS[] = {"FROM", "UPDATE", "INTO", "APPLY"};

// Clause words that end a table list.
constexpr std::string_view CLAUSE_WORDS[] = {
    "WHERE", "GROUP",  "HAVING",    "ORDER",  "LIMIT",  "OFFSET", "FETCH",     "WINDOW", "QUALIFY",
    "UNION", "EXCEPT", "INTERSECT", "SELECT", "VALUES", "SET",    "RETURNING", "OUTPUT",
};
static_assert(std::size(CLAUSE_WORDS) == 17);

// Words that may follow a table name but are never its alias.
constexpr std::string_view NEVER_ALIAS[] = {
    "ON",    "USING",  "LEFT", "RIGHT", "FULL",        "INNER",     "CROSS", "OUTER", "NATURAL", "USE",
    "FORCE", "IGNORE", "WITH", "FOR",   "TABLESAMPLE", "PARTITION", "AS",    "PIVOT", "UNPIVOT",
};
static_assert(std::size(NEVER_ALIAS) == 19);

// Words that may stand between a table-list starter and the table name.
constexpr std::string_view SKIPPED_BEFORE_NAME[] = {"ONLY", "LATERAL"};

// The clauses an editable single-table SELECT may have after its table.
constexpr std::string_view EDITABLE_TAIL[] = {"WHERE", "ORDER", "LIMIT", "OFFSET", "FETCH"};
static_assert(std::size(EDITABLE_TAIL) == 5);

bool is_word(const sql_code_tokens_t& t, size_t i, std::string_view word) {
    return i < t.texts.size() && t.kinds[i] == WORD && p_equal_ignore_case(t.texts[i], word);
}

bool is_word_in(const sql_code_tokens_t& t, size_t i, std::span<const std::string_view> words) {
    return i < t.texts.size() && t.kinds[i] == WORD && p_one_of_ignore_case(t.texts[i], words);
}

bool is_punctuation(const sql_code_tokens_t& t, size_t i, char c) {
    return i < t.texts.size() && t.kinds[i] == PUNCTUATION && t.texts[i][0] == c;
}

bool is_name_token(const sql_code_tokens_t& t, size_t i) {
    return i < t.texts.size() && (t.kinds[i] == WORD || t.kinds[i] == NAME);
}

// JOIN, STRAIGHT_JOIN, ...: more than three letters, the last four JOIN.
bool is_join_word(std::string_view word) {
    return word.size() > 3 && p_equal_ignore_case(word.substr(word.size() - 4), "JOIN");
}

// A token that opens a table list: FROM, UPDATE, INTO, APPLY, or a JOIN word not right after FOR.
bool is_table_list_starter(const sql_code_tokens_t& t, size_t i) {
    if (i >= t.texts.size() || t.kinds[i] != WORD) return false;
    if (p_one_of_ignore_case(t.texts[i], TABLE_LIST_STARTERS)) return true;
    return is_join_word(t.texts[i]) && !(i > 0 && is_word(t, i - 1, "FOR"));
}

// Byte offset of the token's start and end within the statement the tokens view.
int64_t token_start(const sql_code_tokens_t& t, size_t i, std::string_view statement) {
    return t.texts[i].data() - statement.data();
}
int64_t token_end(const sql_code_tokens_t& t, size_t i, std::string_view statement) {
    return token_start(t, i, statement) + (int64_t)t.texts[i].size();
}

std::string normalised(const sql_code_tokens_t& t, size_t i, const sql_rules_t& rules) {
    return read_sql_name(t.texts[i], t.kinds[i], rules);
}

std::vector<sql_table_reference_t> references_of(const sql_code_tokens_t& t, std::string_view statement,
                                                 const sql_rules_t& rules) {
    using enum sql_table_reference_kind_t;
    struct level_t {
        bool row_source;
        bool in_table_list;
    };
    std::vector<level_t> levels = {{true, false}};
    std::vector<sql_table_reference_t> out;
    bool expect = false;      // a table reference may start at this token
    bool after_into = false;  // the last table-list starter was INTO
    const size_t n = t.texts.size();
    size_t i = 0;
    while (i < n) {
        level_t& top = levels.back();
        if (is_word(t, i, "PIVOT") || is_word(t, i, "UNPIVOT")) {
            out.push_back({PIVOT, "", "", "", top.row_source, token_end(t, i, statement)});
            i++;
            expect = false;
        } else if (expect && is_word(t, i, "VALUES")) {
            out.push_back({VALUES, "", "", "", top.row_source, token_end(t, i, statement)});
            top.in_table_list = false;
            i++;
            expect = false;
        } else if (is_punctuation(t, i, '(')) {
            // A parenthesised SELECT keeps feeding rows as a derived table in a table list or as
            // the body of a common table expression (after AS or AS MATERIALIZED).
            bool body = expect || is_word(t, i - 1, "AS") || is_word(t, i - 1, "MATERIALIZED");
            bool row_source = top.row_source && body;
            levels.push_back({row_source, expect});
            i++;
        } else if (is_punctuation(t, i, ')')) {
            if (levels.size() > 1) levels.pop_back();
            i++;
            expect = false;
        } else if (is_punctuation(t, i, ',')) {
            expect = top.in_table_list;
            i++;
        } else if (is_table_list_starter(t, i)) {
            top.in_table_list = true;
            after_into = p_equal_ignore_case(t.texts[i], "INTO");
            i++;
            expect = true;
        } else if (is_word_in(t, i, CLAUSE_WORDS)) {
            top.in_table_list = false;
            i++;
            expect = false;
        } else if (!expect || !is_name_token(t, i)) {
            i++;
            expect = false;
        } else if (is_word_in(t, i, SKIPPED_BEFORE_NAME)) {
            i++;
        } else {
            // A name starts here; of a three-part name only the last two parts are kept.
            std::string schema;
            std::string table = normalised(t, i, rules);
            int64_t end = token_end(t, i, statement);
            i++;
            while (is_punctuation(t, i, '.') && is_name_token(t, i + 1)) {
                schema = std::move(table);
                table = normalised(t, i + 1, rules);
                end = token_end(t, i + 1, statement);
                i += 2;
            }
            if (is_punctuation(t, i, '(') && !after_into) {
                out.push_back({FUNCTION, table, schema, table, top.row_source, end});
                after_into = false;
                expect = false;
                continue;  // the "(" opens a level of its own
            }
            // After INTO no alias is read: a "(" there opens the column list.
            std::string alias = table;
            if (!after_into) {
                if (is_word(t, i, "AS")) i++;
                bool alias_here = i < n && (t.kinds[i] == NAME ||
                                            (t.kinds[i] == WORD && !p_one_of_ignore_case(t.texts[i], NEVER_ALIAS) &&
                                             !p_one_of_ignore_case(t.texts[i], CLAUSE_WORDS) &&
                                             !is_join_word(t.texts[i]) && !p_equal_ignore_case(t.texts[i], "APPLY")));
                if (alias_here) {
                    alias = normalised(t, i, rules);
                    end = token_end(t, i, statement);
                    i++;
                }
            }
            out.push_back({TABLE, std::move(alias), std::move(schema), std::move(table), top.row_source, end});
            expect = false;
        }
    }
    return out;
}

}  // namespace

// =============================================================================================
// 2. sql_table_references
// =============================================================================================

std::vector<sql_table_reference_t> sql_table_references(std::string_view statement, const sql_rules_t& rules) {
    return references_of(sql_code_tokens(statement, rules), statement, rules);
}

// =============================================================================================
// 3. single_query_table
// =============================================================================================

single_query_table_t single_query_table(std::string_view statement, const sql_rules_t& rules) {
    single_query_table_t fail;
    sql_code_tokens_t t = sql_code_tokens(statement, rules);
    while (!t.kinds.empty() && t.kinds.back() == SEMICOLON) {
        t.kinds.pop_back();
        t.texts.pop_back();
    }
    const size_t n = t.texts.size();
    if (n == 0) return fail;
    for (sql_token_kind_t kind : t.kinds)
        if (kind == SEMICOLON) return fail;
    if (!is_word(t, 0, "SELECT")) return fail;

    single_query_table_t out;
    size_t i = 1;
    if (is_word(t, 1, "TOP") && 2 < n && t.kinds[2] == NUMBER) i = 3;
    // Plain columns only: no expressions, qualified names, aliases or DISTINCT.
    for (;;) {
        if (is_punctuation(t, i, '*')) {
            out.columns.push_back("*");
        } else if (i < n && (t.kinds[i] == NAME || (t.kinds[i] == WORD && !is_word(t, i, "FROM")))) {
            out.columns.push_back(normalised(t, i, rules));
        } else {
            return fail;
        }
        i++;
        if (is_punctuation(t, i, ',') && i + 1 < n) {
            i++;
        } else if (is_word(t, i, "FROM")) {
            break;
        } else {
            return fail;
        }
    }
    const size_t from = i;

    std::vector<sql_table_reference_t> references = references_of(t, statement, rules);
    if (references.size() != 1) return fail;
    const sql_table_reference_t& only = references[0];
    if (only.kind != sql_table_reference_kind_t::TABLE || !only.row_source) return fail;

    bool tail_started = false;
    int64_t depth = 0;
    for (i = from + 1; i < n; i++) {
        if (is_word(t, i, "SELECT")) return fail;
        if (!tail_started) {
            if (token_start(t, i, statement) < only.end) continue;  // the name and its alias
            if (!is_word_in(t, i, EDITABLE_TAIL)) return fail;
            tail_started = true;
        }
        if (is_punctuation(t, i, '(')) depth++;
        if (is_punctuation(t, i, ')')) depth--;
        if (depth != 0 || t.kinds[i] != WORD || is_word_in(t, i, EDITABLE_TAIL)) continue;
        std::string_view w = t.texts[i];
        if (p_one_of_ignore_case(w, CLAUSE_WORDS) || p_one_of_ignore_case(w, TABLE_LIST_STARTERS) ||
            p_equal_ignore_case(w, "PIVOT") || p_equal_ignore_case(w, "UNPIVOT") || p_equal_ignore_case(w, "FOR") ||
            is_join_word(w))
            return fail;
    }
    out.table = table_name_text(only.schema, only.table);
    out.ok = true;
    return out;
}

// =============================================================================================
// 4. inserted_row_query
// =============================================================================================

inserted_row_t inserted_row_query(std::string_view statement, const sql_rules_t& rules) {
    inserted_row_t fail;
    if (!p_equal_ignore_case(first_sql_word(statement, rules), "INSERT")) return fail;

    sql_lex_state_t state{};
    int64_t depth = 0;
    bool after_values = false;
    int64_t open = -1;          // offset of the row's "("
    int64_t close = -1;         // offset just past the row's ")"
    bool pending_word = false;  // a word inside the row that must be followed by a string (DATE '...')
    const int64_t n = (int64_t)statement.size();
    for (int64_t p = 0; p < n;) {
        const sql_token_t token = read_sql_token(statement, p, rules, state, -1);
        const std::string_view text = statement.substr(p, token.end - p);
        const int64_t start = p;
        p = token.end;
        if (token.kind == SPACE || token.kind == COMMENT) continue;
        if (close >= 0) {
            if (token.kind == SEMICOLON) continue;
            return fail;  // a second row, ON DUPLICATE KEY UPDATE, RETURNING ...
        }
        if (open < 0) {
            if (token.kind == PUNCTUATION && text[0] == '(') {
                if (depth == 0 && after_values) open = start;
                depth++;
            } else if (token.kind == PUNCTUATION && text[0] == ')') {
                depth--;
            } else if (depth == 0 && after_values) {
                return fail;
            } else {
                after_values = token.kind == WORD && p_equal_ignore_case(text, "VALUES");
            }
            continue;
        }
        // Inside the row: one flat list of literals, signs and typed literals.
        if (pending_word) {
            if (token.kind != STRING) return fail;
            pending_word = false;
            continue;
        }
        switch (token.kind) {
            case STRING:
            case NUMBER:
                break;
            case WORD:
                if (!p_equal_ignore_case(text, "NULL") && !p_equal_ignore_case(text, "TRUE") &&
                    !p_equal_ignore_case(text, "FALSE") && !p_equal_ignore_case(text, "DEFAULT"))
                    pending_word = true;
                break;
            case PUNCTUATION:
                if (text[0] == ')')
                    close = p;
                else if (text[0] != ',' && text[0] != '-' && text[0] != '+')
                    return fail;
                break;
            default:
                return fail;
        }
    }
    if (state.open != sql_lex_open_t::NONE || close < 0) return fail;
    return {true, statement.substr(0, open), statement.substr(open, close - open)};
}

}  // namespace zevod
