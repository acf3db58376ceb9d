// The engine table's invariants: list sizes, the fields in which MariaDB and MySQL differ, the
// placeholders each template uses, and the order-sensitive searches over the word lists.
#include "zevod/engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "base/ascii.h"

using namespace zevod;
using enum engine_t;

namespace engine_test {

// Every field of a row outside the type tables, by kind. The type tables vary between MariaDB
// and MySQL in several ways and are checked with their rows.
// clang-format off
#define TEXT_FIELDS(X) \
    X(display_name) X(family_name) X(key) X(fixed_database) X(file_magic) X(nontransactional_note) \
    X(activity_privilege_note) X(read_only_sqlstate) X(unknown_xid_sqlstate) X(xid_exists_sqlstate) \
    X(unknown_thread_sqlstate) X(not_rolled_back_sqlstate) X(default_schema) X(current_schemas_sql) \
    X(list_databases_sql) X(create_database_sql) X(use_database_sql) X(first_rows_sql) X(explain_sql) \
    X(explain_on_sql) X(explain_off_sql) X(explain_option_prefix) X(row_count_sql) X(read_only_on_sql) \
    X(read_only_off_sql) X(begin_sql) X(end_session_sql) X(session_start_sql) X(rename_table_sql) \
    X(rename_column_sql) X(drop_primary_key_sql) X(drop_unique_key_sql) X(drop_foreign_key_sql) \
    X(drop_index_sql) X(add_column_words) X(first_column_clause) X(after_column_clause) X(modify_column_sql) \
    X(replace_primary_key_sql) X(drop_constraint_sql) X(add_default_constraint_sql) X(auto_increment_clause) \
    X(auto_increment_word) X(identity_restart_sql) X(primary_key_index_name) X(national_string_prefix) \
    X(escape_string_prefix) X(binary_text_literal) X(default_text_type) X(column_default_expression) \
    X(generation_expression) X(index_extra_columns) X(hidden_index_condition) X(constraint_join_condition) \
    X(warnings_sql) X(prepared_commit_sql) X(prepared_rollback_sql) X(prepared_noun) X(prepared_noun_plural) \
    X(prepared_list_name) X(prepared_end_words) X(leave_prepared_question) X(prepared_held_sql) \
    X(drop_identity_sql) X(add_identity_sql) X(foreign_keys_pragma_sql) X(foreign_keys_query_sql) \
    X(foreign_key_check_sql) X(legacy_alter_on_sql) X(legacy_alter_off_sql) X(legacy_alter_query_sql) \
    X(filtered_unique_index_sql) X(add_unique_key_sql) X(inline_index_clause) X(rebuild_copy_sql) \
    X(rebuild_sequence_sql)

#define LIST_FIELDS(X) \
    X(file_extensions) X(computed_only_types) X(url_schemes) X(jdbc_subprotocols) X(driver_words) \
    X(reserved_words) X(system_databases) X(transaction_end_words) X(implicit_commit_words) \
    X(implicit_commit_more_words) X(server_activity_sql) X(off_words) X(on_words) X(password_words)

#define OTHER_FIELDS(X) \
    X(protocol) X(default_port) X(second_connection) X(database_binding) X(database_optional) \
    X(catalog_database_switch) X(cancel_method) X(windows_login) X(has_schemas) X(results_name_tables) \
    X(orders_columns) X(pending_result_sets) X(name_case) X(reads_name_case) X(array_types) X(user_types) \
    X(named_constraint_kinds) X(kept_constraint_name_kinds) X(restrict_is_no_action) X(reference_types_alike) \
    X(key_types_ignore_sizes) X(checks_reference_types) X(nullability_is_column_change) X(reorders_columns) \
    X(restates_collation) X(capitals_in_referenced_names) X(end_session_checks_start) \
    X(script_keeps_inserts_apart) X(script_joins_statements) X(indexed_columns_locked) \
    X(identity_change_remakes_table) X(rebuilds_tables) X(unique_keys_are_indexes) X(renamed_column_keys_rule) \
    X(refuses_cascade_cycles) X(foreign_keys_make_indexes) X(unique_keys_apart) X(drop_column_key_rule) \
    X(drop_column_index_rule) X(fk_index_required_from) X(single_key_auto_increment) X(any_type_name) \
    X(columns_from_create_text) X(xa_outlives_session_from) X(prepared_branch_left_from) X(read_only_error) \
    X(unknown_xid_error) X(xid_exists_error) X(unknown_thread_error) X(not_rolled_back_error) \
    X(jdbc_semicolon_properties) X(blank_separated_pairs) X(pair_key_family) X(quote_open) X(quote_close) \
    X(name_limit) X(name_limit_in_characters) X(explain_analyze_runs) X(session_state_words) \
    X(constraint_name_scope) X(binary_literal_form) X(iso_datetime_literals) X(hidden_index_from) \
    X(unique_needs_keyable_type)

#define RULES_FIELDS(X) \
    X(rules.backslash_escapes) X(rules.hash_comments) X(rules.dash_comment_needs_space) \
    X(rules.double_quote_strings) X(rules.backtick_names) X(rules.dollar_quotes) X(rules.escape_strings) \
    X(rules.bracket_names) X(rules.nested_comments) X(rules.go_batches) X(rules.delimiter_lines) \
    X(rules.routine_bodies) X(rules.string_escape_setting) X(rules.paren_semicolons) X(rules.versioned_comments) \
    X(rules.folds_bare_names) X(rules.variable_names) X(rules.compound_statements) \
    X(rules.cr_ends_line_comments) X(rules.versioned_m_skipped) X(rules.versioned_server) \
    X(rules.versioned_others_from) X(rules.versioned_others_through) X(rules.write_pairs)

// clang-format on

template <typename T>
bool same(const T& a, const T& b) {
    return a == b;
}
bool same(name_case_t a, name_case_t b) {
    return a.tables_exact == b.tables_exact && a.columns_exact == b.columns_exact;
}
bool same(const session_state_word_t& a, const session_state_word_t& b) {
    return a.word == b.word && a.state == b.state && a.clears == b.clears;
}
bool same(const sql_word_pair_t& a, const sql_word_pair_t& b) {
    return a.first == b.first && a.second == b.second;
}
template <typename T>
bool same(std::span<const T> a, std::span<const T> b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const T& x, const T& y) { return same(x, y); });
}

struct field_t {
    const char* name;
    bool (*same)(const engine_info_t&, const engine_info_t&);
};

#define FIELD(f) {#f, [](const engine_info_t& a, const engine_info_t& b) { return same(a.f, b.f); }},
const field_t FIELDS[] = {TEXT_FIELDS(FIELD) LIST_FIELDS(FIELD) OTHER_FIELDS(FIELD) RULES_FIELDS(FIELD)};

// Every text of a row with its field name: the text fields and each element of the lists.
template <typename F>
void for_each_text(const engine_info_t& row, F&& f) {
#define TEXT(x) f(#x, row.x);
#define LIST(x) \
    for (std::string_view t : row.x) f(#x, t);
    TEXT_FIELDS(TEXT)
    LIST_FIELDS(LIST)
#undef TEXT
#undef LIST
}

// The placeholder numbers a template uses ("%1" ... "%9"); a "%" before anything else is kept
// as 0 so that it shows up as wrong.
std::set<int> placeholders(std::string_view text) {
    std::set<int> out;
    for (size_t i = 0; i < text.size(); i++)
        if (text[i] == '%')
            out.insert(i + 1 < text.size() && base::ascii_is_digit(text[i + 1]) ? text[i + 1] - '0' : 0);
    return out;
}

TEST(Engines, RowsAndProtocols) {
    struct {
        engine_t engine;
        protocol_t protocol;
        std::string_view key;
    } cases[] = {{MARIADB, protocol_t::MARIADB, "mariadb"},
                 {MYSQL, protocol_t::MARIADB, "mysql"},
                 {POSTGRES, protocol_t::POSTGRES, "postgres"},
                 {MSSQL, protocol_t::MSSQL, "mssql"},
                 {SQLITE, protocol_t::SQLITE, "sqlite"}};
    for (auto& c : cases) {
        EXPECT_EQ(ENGINES[c.engine].protocol, c.protocol) << c.key;
        EXPECT_EQ(ENGINES[c.engine].key, c.key);
        EXPECT_EQ(&ENGINES[c.engine], ENGINES.begin() + (int)c.engine);
    }
}

TEST(EnginesDeathTest, EngineOutsideTheTableIsFatal) {
    EXPECT_DEATH((void)ENGINES[(engine_t)5], "engine value outside");
}

TEST(Engines, ListSizes) {
    struct {
        engine_t engine;
        size_t reserved, implicit_commit, activity, state_words, write_pairs, system_databases;
    } cases[] = {
        {MARIADB, 282, 23, 2, 2, 0, 4}, {MYSQL, 283, 23, 2, 2, 0, 4}, {POSTGRES, 101, 0, 2, 5, 0, 0},
        {MSSQL, 186, 0, 2, 8, 8, 4},    {SQLITE, 147, 0, 0, 0, 0, 1},
    };
    for (auto& c : cases) {
        const engine_info_t& row = ENGINES[c.engine];
        EXPECT_EQ(row.reserved_words.size(), c.reserved) << row.key;
        EXPECT_EQ(row.implicit_commit_words.size(), c.implicit_commit) << row.key;
        EXPECT_EQ(row.server_activity_sql.size(), c.activity) << row.key;
        EXPECT_EQ(row.session_state_words.size(), c.state_words) << row.key;
        EXPECT_EQ(row.rules.write_pairs.size(), c.write_pairs) << row.key;
        EXPECT_EQ(row.system_databases.size(), c.system_databases) << row.key;
    }
    // The SQLite header is 16 bytes with its final NUL.
    EXPECT_EQ(ENGINES[SQLITE].file_magic.size(), 16u);
    EXPECT_EQ(ENGINES[SQLITE].file_magic.back(), '\0');
    // MySQL's reserved words are MariaDB's and one more.
    auto my = ENGINES[MYSQL].reserved_words;
    for (std::string_view w : ENGINES[MARIADB].reserved_words)
        EXPECT_NE(std::find(my.begin(), my.end(), w), my.end()) << w;
    EXPECT_NE(std::find(my.begin(), my.end(), "TABLESAMPLE"), my.end());
}

TEST(Engines, MariadbAndMysqlDifferOnlyInTheirOwnFields) {
    const std::set<std::string> expected = {
        "display_name",
        "family_name",
        "key",
        "url_schemes",
        "driver_words",
        "drop_column_key_rule",
        "fk_index_required_from",
        "xa_outlives_session_from",
        "prepared_branch_left_from",
        "rules.versioned_m_skipped",
        "rules.versioned_others_from",
        "rules.versioned_others_through",
        "reserved_words",
        "session_start_sql",
        "server_activity_sql",
        "column_default_expression",
        "generation_expression",
        "index_extra_columns",
        "hidden_index_condition",
        "hidden_index_from",
        "constraint_join_condition",
    };
    std::set<std::string> differ;
    for (const field_t& f : FIELDS)
        if (!f.same(ENGINES[MARIADB], ENGINES[MYSQL])) differ.insert(f.name);
    EXPECT_EQ(differ, expected);
}

TEST(Engines, TemplatesUseExactlyTheirPlaceholders) {
    // (field, engine) -> the placeholder numbers its text documents; every other text has none.
    using key_t = std::pair<std::string, engine_t>;
    std::map<key_t, std::set<int>> expected;
    auto want = [&](const char* field, std::initializer_list<engine_t> engines, std::set<int> numbers) {
        for (engine_t e : engines) expected[{field, e}] = numbers;
    };
    const auto ALL = {MARIADB, MYSQL, POSTGRES, MSSQL, SQLITE};
    const auto MY = {MARIADB, MYSQL};
    want("create_database_sql", {MARIADB, MYSQL, POSTGRES, MSSQL}, {1});
    want("use_database_sql", {MARIADB, MYSQL, MSSQL}, {1});
    want("first_rows_sql", ALL, {1, 2});
    want("explain_sql", ALL, {1});
    want("end_session_sql", MY, {1});
    want("end_session_sql", {POSTGRES, MSSQL}, {1, 2, 3});
    want("session_start_sql", MY, {1});
    want("server_activity_sql", {MARIADB, MYSQL, POSTGRES, MSSQL}, {1});
    want("rename_table_sql", MY, {1, 2});
    want("rename_table_sql", {POSTGRES, SQLITE}, {1, 3});
    want("rename_table_sql", {MSSQL}, {4, 5});
    want("rename_column_sql", MY, {1, 2, 3, 4});
    want("rename_column_sql", {POSTGRES, SQLITE}, {1, 2, 3});
    want("rename_column_sql", {MSSQL}, {5, 6});
    want("drop_primary_key_sql", MY, {1});
    want("drop_primary_key_sql", {POSTGRES, MSSQL}, {1, 2});
    want("drop_unique_key_sql", {MARIADB, MYSQL, POSTGRES, MSSQL}, {1, 2});
    want("drop_foreign_key_sql", {MARIADB, MYSQL, POSTGRES, MSSQL}, {1, 2});
    want("drop_index_sql", {MARIADB, MYSQL, MSSQL}, {1, 2});
    want("drop_index_sql", {POSTGRES, SQLITE}, {3});
    want("after_column_clause", MY, {1});
    want("modify_column_sql", MY, {1, 2, 3, 4});
    want("replace_primary_key_sql", MY, {1, 2});
    want("drop_constraint_sql", {MSSQL}, {1, 2});
    want("add_default_constraint_sql", {MSSQL}, {1, 2, 3, 4});
    want("identity_restart_sql", {POSTGRES}, {1, 2, 3, 4});
    want("binary_text_literal", {MARIADB, MYSQL, SQLITE}, {1});
    want("prepared_commit_sql", {MARIADB, MYSQL, POSTGRES}, {1});
    want("prepared_rollback_sql", {MARIADB, MYSQL, POSTGRES}, {1});
    want("prepared_held_sql", {POSTGRES}, {1});
    want("drop_identity_sql", {POSTGRES}, {1, 2});
    want("add_identity_sql", {POSTGRES}, {1, 2, 3});
    want("foreign_keys_pragma_sql", {SQLITE}, {1});
    want("filtered_unique_index_sql", {MSSQL}, {1, 2, 3, 4});
    want("add_unique_key_sql", {POSTGRES, SQLITE}, {1, 2, 3});
    want("inline_index_clause", MY, {1, 2});
    want("rebuild_copy_sql", {SQLITE}, {1, 2, 3});
    want("rebuild_sequence_sql", {SQLITE}, {1, 2});

    for (engine_t e : ALL) {
        for_each_text(ENGINES[e], [&](const char* field, std::string_view text) {
            auto it = expected.find({field, e});
            std::set<int> numbers = it == expected.end() ? std::set<int>{} : it->second;
            EXPECT_EQ(placeholders(text), numbers) << field << " of " << ENGINES[e].key << ": " << text;
        });
    }
}

TEST(Engines, TextsThatTheEditorOpensEndOnAFreshLine) {
    for (const engine_info_t& row : ENGINES) {
        EXPECT_TRUE(row.first_rows_sql.ends_with(";\n")) << row.key;
        EXPECT_FALSE(row.first_rows_sql.ends_with(";\n\n")) << row.key;
    }
    EXPECT_EQ(ENGINES[MSSQL].explain_sql, "%1");
    EXPECT_TRUE(ENGINES[SQLITE].create_database_sql.empty());
    EXPECT_TRUE(ENGINES[POSTGRES].use_database_sql.empty());
    EXPECT_TRUE(ENGINES[SQLITE].use_database_sql.empty());
    EXPECT_TRUE(ENGINES[MSSQL].read_only_on_sql.empty());
}

TEST(Engines, WordListsServeTheirSearches) {
    // Reserved words are compared ignoring case but kept upper case, once each.
    for (const engine_info_t& row : ENGINES) {
        std::set<std::string_view> seen;
        for (std::string_view w : row.reserved_words) {
            EXPECT_EQ(base::ascii_upper_copy(w), w) << row.key;
            EXPECT_TRUE(seen.insert(w).second) << w << " twice in " << row.key;
        }
    }
    // Key=value strings name the first engine in engine_t order with the key style: 0 must find
    // PostgreSQL before SQLite, 1 MariaDB before MySQL.
    auto first_with_family = [](uint8_t family) {
        for (int i = 0; i < ENGINE_COUNT; i++)
            if (ENGINES[(engine_t)i].pair_key_family == family) return (engine_t)i;
        return (engine_t)255;
    };
    EXPECT_EQ(first_with_family(0), POSTGRES);
    EXPECT_EQ(first_with_family(1), MARIADB);
    EXPECT_EQ(first_with_family(2), MSSQL);
    // ODBC driver names: the first engine (in order) one of whose words occurs in the name.
    struct {
        std::string_view driver;
        engine_t engine;
    } drivers[] = {{"MariaDB ODBC 3.1 Driver", MARIADB},
                   {"MySQL ODBC 8.0 Unicode Driver", MYSQL},
                   {"PostgreSQL Unicode", POSTGRES},
                   {"ODBC Driver 18 for SQL Server", MSSQL}};
    for (auto& d : drivers) {
        engine_t found = (engine_t)255;
        for (int i = 0; i < ENGINE_COUNT && found == (engine_t)255; i++)
            for (std::string_view w : ENGINES[(engine_t)i].driver_words)
                if (base::p_find_ignore_case(d.driver, w) != std::string_view::npos) found = (engine_t)i;
        EXPECT_EQ(found, d.engine) << d.driver;
    }
    // URL schemes are matched exactly after lower-casing, and extensions ignoring case: both
    // must be lower case and name one engine each.
    std::set<std::string_view> schemes, extensions;
    for (const engine_info_t& row : ENGINES) {
        for (std::string_view s : row.url_schemes) {
            EXPECT_EQ(base::ascii_lower_copy(s), s);
            EXPECT_TRUE(schemes.insert(s).second) << s;
        }
        for (std::string_view x : row.file_extensions) {
            EXPECT_EQ(base::ascii_lower_copy(x), x);
            EXPECT_TRUE(extensions.insert(x).second) << x;
        }
    }
    // The richer activity query comes first; the second is its fallback.
    for (const engine_info_t& row : ENGINES) {
        if (row.server_activity_sql.size() == 2) {
            EXPECT_GT(row.server_activity_sql[0].size(), row.server_activity_sql[1].size()) << row.key;
        }
    }
}

TEST(Engines, VersionThresholds) {
    EXPECT_TRUE(p_version_at_least({8, 4, 0}, ENGINES[MYSQL].fk_index_required_from));
    EXPECT_FALSE(p_version_at_least({8, 3, 99}, ENGINES[MYSQL].fk_index_required_from));
    EXPECT_FALSE(p_version_at_least({999999999, 999999999, 999999999}, ENGINES[MARIADB].fk_index_required_from));
    EXPECT_TRUE(p_version_at_least({0, 0, 0}, ENGINES[POSTGRES].fk_index_required_from));
    EXPECT_TRUE(p_version_at_least({10, 10, 0}, ENGINES[MARIADB].xa_outlives_session_from));
    EXPECT_FALSE(p_version_at_least({10, 4, 99}, ENGINES[MARIADB].xa_outlives_session_from));
    EXPECT_TRUE(p_version_at_least({8, 0, 29}, ENGINES[MYSQL].prepared_branch_left_from));
    EXPECT_FALSE(p_version_at_least({8, 0, 28}, ENGINES[MYSQL].prepared_branch_left_from));
}

}  // namespace engine_test
