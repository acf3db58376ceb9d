// The session's own lexical rules against the real servers: MariaDB's sql_mode (NO_BACKSLASH_ESCAPES,
// ANSI_QUOTES) followed through every spelling of its SET and kept by the program's own
// statements; a server's answer read under them; versioned comments and SET scope words read as
// the server reads them; and random respellings of strings, names and comments under each mode,
// the server's own reading (what it runs, how many columns it answers) as the oracle.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/message.h"
#include "support/server_target.h"
#include "support/servers.h"
#include "zevod/connection.h"
#include "zevod/ddl_parse.h"
#include "zevod/engines/mariadb/mariadb_set.h"
#include "zevod/same_rules.h"
#include "zevod/schema_rehearsal.h"
#include "zevod/schema_rows.h"
#include "zevod/session.h"
#include "zevod/sql_stream.h"
#include "zevod/sql_text.h"

using namespace zevod;

namespace session_rules_server_test {

struct session_t {
    connection_t c;
    test::server_login_t login;
    explicit session_t(engine_t engine)
        : login(engine == engine_t::MARIADB ? test::mariadb_login() : test::postgres_login()) {
        connect_status_t status = connect(c, engine, test::connection_target_of(login), login.database, "", nullptr);
        EXPECT_TRUE(status.ok) << status.error;
    }
    ~session_t() { free_connection(c); }
    result_t run(std::string_view sql, std::vector<result_t>* more = nullptr) {
        return raw_query(c, sql, 0, nullptr, more, 0);
    }
    void must(std::string_view sql) {
        result_t r = run(sql);
        EXPECT_NE(r.kind, result_kind_t::ERROR) << sql << ": " << r.error;
        free_result(r);
    }
    std::string cell(std::string_view sql, int64_t column = 0) {
        result_t r = run(sql);
        EXPECT_EQ(r.kind, result_kind_t::ROWS) << sql << ": " << r.error;
        std::string out = r.kind == result_kind_t::ROWS && r.row_count > 0
                              ? std::string(read_result_cell(r, 0, column).text)
                              : std::string();
        free_result(r);
        return out;
    }
    sql_rules_t rules() const { return p_session_sql_rules(c); }
};

// Every spelling of a sql_mode change is followed; the program's own statements that set a lax
// mode for themselves leave the session's string rules as they were, so the statements after
// them read as they were cut (the run's guard then has nothing to stop).
TEST(SessionRules, MariadbModesAreFollowedAndKeptByTheProgramsOwnStatements) {
    session_t s(engine_t::MARIADB);
    s.must("SET SESSION sql_mode = DEFAULT");
    EXPECT_TRUE(s.rules().backslash_escapes);
    EXPECT_TRUE(s.rules().double_quote_strings);
    struct {
        std::string_view sql;
        bool backslash, double_quote_strings;
    } spellings[] = {
        {"SET sql_mode = 'NO_BACKSLASH_ESCAPES'", false, true},
        {"SET @@sql_mode = 'ANSI_QUOTES'", true, false},
        {"SET SESSION sql_mode = 'ANSI,NO_BACKSLASH_ESCAPES'", false, false},
        {"SET @@session.sql_mode = ''", true, true},
        {"SET LOCAL sql_mode = 'NO_BACKSLASH_ESCAPES,ANSI_QUOTES'", false, false},
    };
    for (const auto& spelling : spellings) {
        SCOPED_TRACE(spelling.sql);
        s.must(spelling.sql);
        EXPECT_EQ(s.rules().backslash_escapes, spelling.backslash);
        EXPECT_EQ(s.rules().double_quote_strings, spelling.double_quote_strings);
    }
    // Under NO_BACKSLASH_ESCAPES and ANSI_QUOTES now: the checks' own statements keep both.
    sql_rules_t before = s.rules();
    std::string lax = kept_lexical_sql_mode("");
    for (const std::string& sql :
         {base::message("SET STATEMENT sql_mode=%, sql_notes=0 FOR SELECT 1", lax),
          base::message("SET STATEMENT sql_mode=% FOR SELECT 1", kept_lexical_sql_mode("NO_AUTO_VALUE_ON_ZERO")),
          base::message("SET SESSION sql_mode = %, SESSION sql_notes = 0", lax)}) {
        SCOPED_TRACE(sql);
        s.must(sql);
        s.must("DO 1");
        EXPECT_TRUE(p_same_rules(s.rules(), before));
        EXPECT_EQ(s.cell("SELECT 'a\\'"), "a\\");
    }
    s.must("SET SESSION sql_mode = DEFAULT");
}

// SHOW CREATE TABLE answers on a session under NO_BACKSLASH_ESCAPES or not. The server writes
// its strings with backslash escapes in every mode, so a copy is spelled for the session before it
// is read and run: a table's own text makes the same table again, and an answer rewritten on the
// way that hides a statement in a string stays one string, or is refused where it is two.
TEST(SessionRules, AnAnswerIsReadAsTheServerWroteItAndRunAsTheSessionReads) {
    session_t s(engine_t::MARIADB);
    s.must("DROP TABLE IF EXISTS lex_victim, lex_copied");
    s.must("CREATE TABLE lex_victim (n INT)");
    auto victim_stands = [&] {
        return s.cell(
                   "SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND "
                   "TABLE_NAME = 'lex_victim'") == "1";
    };
    auto run = [&](const std::string& sql) {
        std::vector<result_t> more;
        result_t r = s.run(sql, &more);
        std::string error = r.kind == result_kind_t::ERROR ? r.error : "";
        free_result(r);
        for (result_t& m : more) free_result(m);
        return error;
    };
    const std::string hidden =
        "CREATE TABLE `lex_copied` (\n  `n` int(11) DEFAULT NULL\n) ENGINE=InnoDB COMMENT='a\\'; DROP TABLE "
        "lex_victim; -- '";
    const std::string two =
        "CREATE TABLE `lex_copied` (\n  `n` int(11) DEFAULT NULL\n) ENGINE=InnoDB COMMENT='a\\\\'; DROP TABLE "
        "lex_victim; -- '";
    for (bool no_backslash : {false, true}) {
        SCOPED_TRACE(no_backslash ? "NO_BACKSLASH_ESCAPES" : "backslash escapes");
        s.must(no_backslash ? "SET SESSION sql_mode = 'NO_BACKSLASH_ESCAPES'" : "SET SESSION sql_mode = DEFAULT");
        sql_rules_t rules = s.rules();
        ASSERT_EQ(rules.backslash_escapes, !no_backslash);
        // The table's own text: its default, comment and check as they were.
        s.must(no_backslash ? "CREATE TABLE lex_copied (v varchar(20) DEFAULT 'it''s a\\b' COMMENT 'x\\''y', "
                              "CONSTRAINT c CHECK (v <> 'p\\q'))"
                            : "CREATE TABLE lex_copied (v varchar(20) DEFAULT 'it\\'s a\\\\b' COMMENT "
                              "'x\\\\''y', CONSTRAINT c CHECK (v <> 'p\\\\q'))");
        const std::string made = s.cell("SHOW CREATE TABLE lex_copied", 1);
        s.must("DROP TABLE lex_copied");
        std::string refusal;
        std::string copy = rehearsal_copy(made, "lex_copied", rules, &refusal);
        ASSERT_NE(copy, "") << refusal;
        EXPECT_EQ(run(copy), "") << copy;
        EXPECT_EQ(s.cell("SHOW CREATE TABLE lex_copied", 1), made);
        s.must("DROP TABLE lex_copied");
        // A statement hidden in a string stays in it.
        copy = rehearsal_copy(hidden, "lex_copied", rules, &refusal);
        ASSERT_NE(copy, "") << refusal;
        EXPECT_EQ(run(copy), "") << copy;
        EXPECT_EQ(s.cell("SELECT TABLE_COMMENT FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND "
                         "TABLE_NAME = 'lex_copied'"),
                  "a'; DROP TABLE lex_victim; -- ");
        s.must("DROP TABLE IF EXISTS lex_copied");
        // Two statements as the server writes strings: refused.
        EXPECT_EQ(rehearsal_copy(two, "lex_copied", rules, &refusal), "");
        EXPECT_NE(refusal.find("holds more than one statement"), std::string::npos) << refusal;
        EXPECT_TRUE(victim_stands());
    }
    s.must("SET SESSION sql_mode = DEFAULT");
    s.must("DROP TABLE IF EXISTS lex_victim, lex_copied");
}

// Typed DDL read into the model under the session's mode makes the columns the server makes of
// it: a backslash ends a string under NO_BACKSLASH_ESCAPES, double quotes enclose a name under
// ANSI_QUOTES, and under the default mode both run on as one string.
TEST(SessionRules, TypedDdlMakesTheColumnsTheServerMakesUnderEachMode) {
    session_t s(engine_t::MARIADB);
    struct case_t {
        const char* mode;
        const char* alter;
    } cases[] = {
        {"NO_BACKSLASH_ESCAPES", "ALTER TABLE lex_typed COMMENT 'x\\', ADD COLUMN z int -- '"},
        {"", "ALTER TABLE lex_typed COMMENT 'x\\', ADD COLUMN z int -- '"},
        {"NO_BACKSLASH_ESCAPES", "ALTER TABLE lex_typed COMMENT \"x\\\", ADD COLUMN z int -- \""},
        {"ANSI_QUOTES", "ALTER TABLE lex_typed ADD COLUMN \"z\\\" int, ADD COLUMN y int -- \""},
        {"ANSI_QUOTES,NO_BACKSLASH_ESCAPES", "ALTER TABLE lex_typed COMMENT 'x\\', ADD COLUMN \"z\" int -- '"},
        // An ENUM's values, the model's type read as the session reads it, keep their case and blanks.
        {"NO_BACKSLASH_ESCAPES", "ALTER TABLE lex_typed ADD COLUMN e ENUM('x\\','Y  Z') DEFAULT 'Y  Z'"},
        {"", "ALTER TABLE lex_typed ADD COLUMN e ENUM('x\\\\','Y  Z','W')"},
    };
    // A column's name, then the values of the strings in its type.
    auto described = [](std::string_view name, std::string_view type, const sql_rules_t& rules) {
        std::string out(name);
        sql_code_tokens_t tokens = sql_code_tokens(type, rules);
        for (size_t i = 0; i < tokens.texts.size(); i++)
            if (tokens.kinds[i] == sql_token_kind_t::STRING)
                out += " '" + sql_string_bytes(tokens.texts[i], rules).bytes;
        return out;
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + ": " + c.alter);
        s.must("SET SESSION sql_mode = DEFAULT");
        s.must("DROP TABLE IF EXISTS lex_typed");
        s.must("CREATE TABLE lex_typed (a int)");
        s.must(base::message("SET SESSION sql_mode = '%'", c.mode));
        const sql_rules_t rules = s.rules();
        result_t r = s.run(c.alter);
        free_result(r);
        s.must("SET SESSION sql_mode = DEFAULT");
        std::vector<std::string> server;
        result_t columns = s.run(
            "SELECT COLUMN_NAME, COLUMN_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND "
            "TABLE_NAME = 'lex_typed' ORDER BY ORDINAL_POSITION");
        ASSERT_EQ(columns.kind, result_kind_t::ROWS) << columns.error;
        // The server writes its types' strings with backslash escapes under every mode.
        for (int64_t i = 0; i < columns.row_count; i++)
            server.push_back(described(read_result_cell(columns, i, 0).text, read_result_cell(columns, i, 1).text,
                                       ENGINES[engine_t::MARIADB].rules));
        free_result(columns);
        parsed_tables_t model = parse_sql_tables(std::string("CREATE TABLE lex_typed (a int);\n") + c.alter,
                                                 engine_t::MARIADB, engine_name_case(engine_t::MARIADB), {}, &rules);
        ASSERT_EQ(model.tables.size(), 1u);
        std::vector<std::string> read;
        for (const column_t& column : model.tables[0].columns)
            read.push_back(described(column.name, text_type_of(column, engine_t::MARIADB), rules));
        EXPECT_EQ(read, server);
    }
    s.must("DROP TABLE IF EXISTS lex_typed");
}

// A versioned comment the server skips holds one level of comments: the server skips it whole.
TEST(SessionRules, SkippedVersionedCommentsHoldingCommentsReadAsTheServerReadsThem) {
    session_t s(engine_t::MARIADB);
    sql_rules_t rules = s.rules();
    ASSERT_NE(rules.versioned_server, 0);
    const std::string_view tails[] = {
        "/*!99999 /* x */ + 1 */",    "/*M!999999 /* x */ + 1 */",
        "/*!99999 /* x */ */ + 1",    "/*!99999 /* /* x */ + 1 */ + 1 */",
        "/*!99999 /*/ + 1 */ + 1 */", "/*!50000 + 1 /*!99999 /* x */ + 1 */ */",
        "/*!99999 + 1 */ + 1",        "/* /* x */ + 1",
    };
    for (std::string_view tail : tails) {
        std::string sql = "SELECT 1 " + std::string(tail);
        SCOPED_TRACE(sql);
        sql_code_tokens_t code = sql_code_tokens(sql, rules);
        std::string read;
        for (std::string_view t : code.texts) read += std::string(t) + " ";
        std::string expected = read == "SELECT 1 " ? "1" : read == "SELECT 1 + 1 " ? "2" : "error";
        result_t r = s.run(sql);
        std::string server = r.kind == result_kind_t::ERROR ? "error" : std::string(read_result_cell(r, 0, 0).text);
        free_result(r);
        EXPECT_EQ(server, expected) << "lexer read: " << read;
    }
}

// After GLOBAL the unscoped assignments are global too, until SESSION or LOCAL; the server says
// which value it changed.
TEST(SessionRules, ScopeWordsCarryAsTheServerCarriesThem) {
    session_t s(engine_t::MARIADB);
    const std::string_view spellings[] = {
        "SET NAMES utf8mb4, GLOBAL autocommit = 1, max_sp_recursion_depth = 7",
        "SET GLOBAL autocommit = 1, @@max_sp_recursion_depth = 7",
        "SET GLOBAL autocommit = 1, @x = 1, NAMES utf8mb4, max_sp_recursion_depth = 7",
        "SET GLOBAL autocommit = 1, LOCAL sql_notes = 1, max_sp_recursion_depth = 7",
        "SET GLOBAL autocommit = 1, @@session.sql_notes = 1, max_sp_recursion_depth = 7",
        "SET @@global.autocommit = 1, max_sp_recursion_depth = 7",
        "SET SESSION sql_notes = 1, max_sp_recursion_depth = 7",
        "SET STATEMENT sql_notes = 1 FOR SET GLOBAL autocommit = 1, max_sp_recursion_depth = 7",
    };
    for (std::string_view sql : spellings) {
        SCOPED_TRACE(sql);
        s.must("SET GLOBAL max_sp_recursion_depth = 0, SESSION max_sp_recursion_depth = 0");
        s.must(sql);
        bool global = s.cell("SELECT @@GLOBAL.max_sp_recursion_depth") == "7";
        bool session = s.cell("SELECT @@SESSION.max_sp_recursion_depth") == "7";
        ASSERT_NE(global, session);
        sql_code_tokens_t code = sql_code_tokens(sql, s.rules());
        mariadb_set_t set = read_mariadb_set(code.texts, code.kinds, 0);
        ASSERT_FALSE(set.assignments.empty());
        EXPECT_EQ(set.assignments.back().name, "max_sp_recursion_depth");
        EXPECT_EQ(set.assignments.back().scope, global ? mariadb_set_scope_t::GLOBAL : mariadb_set_scope_t::SESSION);
    }
    s.must("SET GLOBAL max_sp_recursion_depth = 0");
}

// ---------------------------------------------------------------------------------------------
// Respellings under each mode
// ---------------------------------------------------------------------------------------------

// What the lexer says the server will make of "SELECT item, item, ...": its columns, an error
// (a quoted name where a value stands: no such column; a string never closed), or nothing sure.
struct predicted_t {
    bool sure = false;
    bool error = false;
    size_t columns = 0;
};

predicted_t predict(std::string_view sql, const sql_rules_t& rules, bool adjacent_strings) {
    sql_lex_state_t state{};
    for (int64_t p = 0; p < (int64_t)sql.size();) p = read_sql_token(sql, p, rules, state, -1).end;
    if (state.open == sql_lex_open_t::QUOTED || state.open == sql_lex_open_t::DOLLAR_QUOTED) return {true, true, 0};
    if (state.open == sql_lex_open_t::BLOCK_COMMENT) return {};
    sql_code_tokens_t code = sql_code_tokens(sql, rules);
    const auto& k = code.kinds;
    size_t i = 1, columns = 0;
    if (k.empty() || !p_equal_ignore_case(code.texts[0], "SELECT")) return {};
    for (;;) {
        if (i < k.size() && k[i] == sql_token_kind_t::NAME) return {true, true, 0};
        if (i >= k.size() || k[i] != sql_token_kind_t::STRING) return {};
        i++;
        while (adjacent_strings && i < k.size() && k[i] == sql_token_kind_t::STRING) i++;
        // An alias: after AS, or alone (a name or a word).
        auto alias = [&](size_t at) {
            return at < k.size() && (k[at] == sql_token_kind_t::NAME || k[at] == sql_token_kind_t::WORD);
        };
        if (alias(i) && p_equal_ignore_case(code.texts[i], "AS")) {
            if (!alias(++i)) return {};
            i++;
        } else if (alias(i)) {
            i++;
        }
        columns++;
        if (i == k.size()) return {true, false, columns};
        if (code.texts[i] != ",") return {};
        i++;
    }
}

// Statements of string literals in varied quotes holding escapes, doubled quotes, other quotes,
// commas and comment openers; names as aliases; comments between them.
std::string respelled(std::mt19937_64& random, engine_t engine) {
    const bool postgres = engine == engine_t::POSTGRES;
    static const std::string_view MARIADB_OPENERS[] = {"'", "'", "\""};
    static const std::string_view POSTGRES_OPENERS[] = {"'", "'", "\"", "E'", "$$", "$q$"};
    static const std::string_view PIECES[] = {"a",  "\\",  "\\'", "''", "\\\\", "\"\"", "\"",  ", 'x",
                                              ", ", "-- ", "#",   "/*", "*/",   "$$",   "b c", "\\\""};
    auto pick = [&](auto& list) { return std::string(list[random() % std::size(list)]); };
    std::string sql = "SELECT ";
    size_t items = 1 + random() % 3;
    for (size_t n = 0; n < items; n++) {
        if (n > 0) sql += random() % 4 == 0 ? " /* , */, " : ", ";
        std::string open = postgres ? pick(POSTGRES_OPENERS) : pick(MARIADB_OPENERS);
        std::string close = open == "E'" ? "'" : open;
        sql += open;
        for (size_t p = 1 + random() % 3; p > 0; p--) sql += pick(PIECES);
        sql += close;
        switch (random() % 4) {
            case 0:
                sql += " AS al";
                break;
            case 1:
                sql += postgres ? " AS \"al\"" : " AS `al`";
                break;
            default:
                break;
        }
    }
    if (random() % 3 == 0) sql += postgres ? " -- ' tail" : " # ' tail";
    return sql;
}

void respellings_agree(engine_t engine, std::span<const std::string_view> modes, std::string_view set_mode) {
    session_t s(engine);
    std::mt19937_64 random(0x1e55ULL + (uint64_t)engine);
    for (std::string_view mode : modes) {
        s.must(base::message(set_mode, mode));
        sql_rules_t rules = s.rules();
        int compared = 0;
        for (int n = 0; n < 120; n++) {
            std::string sql = respelled(random, engine);
            predicted_t predicted = predict(sql, rules, engine != engine_t::POSTGRES);
            std::vector<result_t> more;
            result_t r = s.run(sql, &more);
            bool error = r.kind == result_kind_t::ERROR;
            SCOPED_TRACE(base::message("% under %: %", sql, mode, error ? r.error : std::string("ok")));
            EXPECT_TRUE(more.empty());
            if (!error) {
                EXPECT_TRUE(predicted.sure && !predicted.error);
                EXPECT_EQ(predicted.columns, r.columns.size());
            } else {
                EXPECT_FALSE(predicted.sure && !predicted.error);
            }
            compared += predicted.sure;
            free_result(r);
            for (result_t& m : more) free_result(m);
        }
        EXPECT_GT(compared, 30) << mode;
    }
}

TEST(SessionRules, MariadbRespellingsReadAsTheServerReadsThemUnderEachMode) {
    const std::string_view modes[] = {"", "NO_BACKSLASH_ESCAPES", "ANSI_QUOTES", "ANSI,NO_BACKSLASH_ESCAPES"};
    respellings_agree(engine_t::MARIADB, modes, "SET SESSION sql_mode = '%'");
}

TEST(SessionRules, PostgresRespellingsReadAsTheServerReadsThemUnderEachStringSetting) {
    const std::string_view settings[] = {"on", "off"};
    respellings_agree(engine_t::POSTGRES, settings, "SET standard_conforming_strings = %");
}

}  // namespace session_rules_server_test
