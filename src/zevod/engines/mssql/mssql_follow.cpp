// The SQL Server statement follower (see mssql_follow.h). Statements are read by their first
// words; a batch that defines a routine, trigger or view is not followed into its body.
#include "zevod/engines/mssql/mssql_follow.h"

#include <algorithm>

#include "base/ascii.h"
#include "zevod/session.h"
#include "zevod/sql_stream.h"
#include "zevod/sql_text.h"

namespace zevod {
namespace {

// ON/OFF options and their bit in @@OPTIONS; 0: off at every login.
struct on_off_option_t {
    std::string_view name;
    uint32_t login_bit;
};
// clang-format off
constexpr on_off_option_t ON_OFF_OPTIONS[] = {
    {"IMPLICIT_TRANSACTIONS",   2},     {"CURSOR_CLOSE_ON_COMMIT",  4},
    {"ANSI_WARNINGS",           8},     {"ANSI_PADDING",            16},
    {"ANSI_NULLS",              32},    {"ARITHABORT",              64},
    {"ARITHIGNORE",             128},   {"QUOTED_IDENTIFIER",       256},
    {"NOCOUNT",                 512},   {"CONCAT_NULL_YIELDS_NULL", 4096},
    {"NUMERIC_ROUNDABORT",      8192},  {"XACT_ABORT",              16384},
    {"SHOWPLAN_TEXT",           0},     {"SHOWPLAN_ALL",            0},
    {"SHOWPLAN_XML",            0},     {"NOEXEC",                  0},
    {"FMTONLY",                 0},     {"PARSEONLY",               0},
    {"FORCEPLAN",               0},
};
// clang-format on
constexpr std::string_view STATISTICS_OPTIONS[] = {"IO", "TIME", "XML", "PROFILE"};

// System procedures that only read: calling them leaves nothing in the session.
constexpr std::string_view READING_PROCEDURES[] = {
    "sp_help",
    "sp_helptext",
    "sp_helpindex",
    "sp_helpdb",
    "sp_helpconstraint",
    "sp_columns",
    "sp_tables",
    "sp_databases",
    "sp_who",
    "sp_who2",
    "sp_lock",
    "sp_spaceused",
    "sp_depends",
    "sp_fkeys",
    "sp_pkeys",
    "sp_statistics",
    "sp_server_info",
    "sp_stored_procedures",
    "sp_describe_first_result_set",
};

bool word(const statement_follow_t& follow, int64_t i, std::string_view text) {
    return follow_word(follow, i, text);
}
std::string_view token(const statement_follow_t& follow, int64_t i) {
    return i >= 0 && i < (int64_t)follow.token_texts.size() ? follow.token_texts[(size_t)i] : std::string_view();
}

void switch_option(statement_follow_t& follow, std::string_view name, bool at_login, bool on) {
    std::vector<std::string>& switched = follow.session->switched;
    auto it = std::find_if(switched.begin(), switched.end(),
                           [&](const std::string& s) { return base::p_equal_ignore_case(s, name); });
    follow.changed = true;
    if (on != at_login) {
        if (it == switched.end()) switched.emplace_back(name);
    } else if (it != switched.end() && follow.took_effect) {
        switched.erase(it);
    }
}

// SET a, b, c ON|OFF: every name must be an ON/OFF option for the statement to count as one.
bool follow_on_off(statement_follow_t& follow, int64_t first) {
    int64_t n = (int64_t)follow.token_texts.size();
    std::string_view value = token(follow, n - 1);
    bool on = base::p_equal_ignore_case(value, "ON");
    if (!on && !base::p_equal_ignore_case(value, "OFF")) return false;
    struct named_t {
        std::string name;
        bool at_login;
    };
    std::vector<named_t> names;
    uint32_t login = follow.connection ? follow.connection->mssql.login_options : 0;
    for (int64_t i = first; i < n - 1; i++) {
        if (follow_punctuation(follow, i, ",")) continue;
        if (word(follow, i, "STATISTICS") && i + 1 < n - 1) {
            std::string_view kind = token(follow, i + 1);
            if (!p_one_of_ignore_case(kind, STATISTICS_OPTIONS)) return false;
            names.push_back({"STATISTICS " + base::ascii_upper_copy(kind), false});
            i++;
            continue;
        }
        auto it = std::find_if(std::begin(ON_OFF_OPTIONS), std::end(ON_OFF_OPTIONS), [&](const on_off_option_t& o) {
            return base::p_equal_ignore_case(token(follow, i), o.name);
        });
        if (it == std::end(ON_OFF_OPTIONS)) return false;
        names.push_back({std::string(it->name), it->login_bit != 0 && (login & it->login_bit) != 0});
    }
    if (names.empty()) return false;
    for (const named_t& named : names) {
        switch_option(follow, named.name, named.at_login, on);
        if (named.name == "IMPLICIT_TRANSACTIONS" && follow.took_effect && follow.connection)
            follow.connection->mssql.implicit_transactions = on;
    }
    return true;
}

}  // namespace

void mssql_follow_statement(statement_follow_t& follow) {
    if (statement_makes(follow.statement, follow.rules) == 3) return;  // a body that does not run now
    int64_t i = follow_first_word(follow);
    if (word(follow, i, "SET")) {
        if (token(follow, i + 1).substr(0, 1) == "@") return;  // a local variable of the batch
        if (follow_on_off(follow, i + 1)) return;
        follow_gives(follow, session_state::SETTINGS);
        return;
    }
    if (word(follow, i, "CREATE") && word(follow, i + 1, "TABLE")) {
        follow_name_t name = follow_temp_name(follow, i + 2);
        if (!name.name.empty() && name.name[0] == '#') follow_made(follow, name.name);
        if (!name.name.empty()) return;
    }
    if (word(follow, i, "SELECT")) {  // SELECT ... INTO #t makes a temporary table
        for (int64_t p = i + 1; p + 1 < (int64_t)follow.token_texts.size(); p++) {
            if (!word(follow, p, "INTO")) continue;
            follow_name_t name = follow_temp_name(follow, p + 1);
            if (!name.name.empty() && name.name[0] == '#') follow_made(follow, name.name);
            break;
        }
        return;
    }
    if (word(follow, i, "EXEC") || word(follow, i, "EXECUTE")) {
        int64_t p = i + 1;
        if (token(follow, p).substr(0, 1) == "@" && follow_punctuation(follow, p + 1, "=")) p += 2;  // @status =
        std::string_view name = token(follow, p);
        size_t dot = name.rfind('.');
        std::string_view bare = dot == std::string_view::npos ? name : name.substr(dot + 1);
        if (!bare.empty() && p_one_of_ignore_case(bare, READING_PROCEDURES)) {
            follow.changed = true;
            return;
        }
        follow_gives(follow, session_state::UNNAMED);
        return;
    }
    follow_statement_words(follow, i);
}

}  // namespace zevod
