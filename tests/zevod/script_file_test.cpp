// Files as the servers' dump tools write them, made ready to run: psql's \restrict pair passed
// over, its other commands and COPY FROM stdin refused with their lines, a dump's other character set
// (encoding) passed over where ASCII follows and refused otherwise, and bytes that aren't
// UTF-8 sent as hex inside a MariaDB string or refused with the dump option that avoids them.
#include "zevod/script_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zevod/name_bytes.h"
#include "zevod/sql_stream.h"

namespace script_file_test {

using namespace zevod;
using E = engine_t;

// The statements as the file is cut, each marked where it was cut under other rules than the
// session's: "\\" backslashes escape otherwise, "\"" double quotes read otherwise, "?" after a SET
// the text doesn't tell the value of.
std::string statements(std::string_view text, E e, const sql_rules_t& rules) {
    std::string s;
    for (const script_statement_t& piece : cut_script(e, text, rules)) {
        s += "[" + std::string(piece.text) + "]";
        if (piece.rules.backslash_escapes != rules.backslash_escapes) s += "\\";
        if (piece.rules.double_quote_strings != rules.double_quote_strings) s += "\"";
        if (piece.unknown_at >= 0) s += "?";
    }
    return s;
}

std::string statements(std::string_view text, E e) {
    return statements(text, e, ENGINES[e].rules);
}

TEST(ScriptFile, WhatRunsAndWhatIsRefused) {
    struct case_t {
        const char* name;
        E engine;
        std::string text;
        std::string refusal;     // "" when the file runs
        const char* statements;  // what runs
        size_t notes = 0;
    };
    const case_t cases[] = {
        {"pg_dump's \\restrict pair is passed over", E::POSTGRES,
         "--\n-- dump\n--\n\n\\restrict 4fKx9\n\n-- Dumped\nSET x = 1;\nSELECT 'a;\\b';\n\n\\unrestrict 4fKx9\n", "",
         "[--\n-- dump\n--\n\n               \n\n-- Dumped\nSET x = 1][SELECT 'a;\\b']", 2},
        {"another psql command is refused with its line", E::POSTGRES, "SELECT 1;\n\\connect other\nSELECT 2;",
         "Line 2: \\connect is a command of psql, PostgreSQL's command-line client, which this program doesn't run, "
         "so nothing was sent. Run the file with psql, or take the line out.",
         ""},
        {"COPY FROM stdin is refused with its line", E::POSTGRES,
         "SELECT 1;\n\nCOPY public.t (a, b) FROM stdin;\n1\tx\n\\.\n",
         "Line 3: this COPY reads its rows FROM stdin, which only psql, PostgreSQL's command-line client, sends, so "
         "nothing was sent. Make the dump again with --inserts (or --column-inserts), or run it with psql.",
         ""},
        {"COPY TO stdout and a file's COPY go to the server", E::POSTGRES, "COPY t TO stdout;\nCOPY t FROM '/tmp/x';",
         "", "[COPY t TO stdout][COPY t FROM '/tmp/x']"},
        {"raw bytes in MariaDB strings go as hex, lines kept", E::MARIADB,
         "INSERT INTO t VALUES ('a\xff\\'b\\0\\%', _binary 'x\xfe\ny', 'ok');\nSELECT 1;", "",
         "[INSERT INTO t VALUES (X'61FF2762005C25', _binary X'78FE0A79'\n, 'ok')][SELECT 1]"},
        {"a doubled quote in a raw MariaDB string", E::MARIADB, "INSERT INTO t VALUES ('it''s \xc3');", "",
         "[INSERT INTO t VALUES (X'6974277320C3')]"},
        {"raw bytes in a MariaDB name are refused", E::MARIADB, "SELECT 1;\n\nSELECT `\xff`;",
         "Line 3: " + std::string(zevod::SQL_NOT_UTF8_ERROR), ""},
        {"raw bytes in a PostgreSQL string are refused", E::POSTGRES, "SELECT '\xe9';",
         "Line 1: the file holds bytes that aren't UTF-8 in a string, which this session, speaking UTF-8, can't "
         "carry as they are, so nothing was sent. Make the dump again with --encoding=UTF8.",
         ""},
        {"a SET of another client encoding before ASCII only is passed over", E::POSTGRES,
         "SET client_encoding = 'LATIN1';\nSET x = 1;\nSELECT 'a';", "", "[SET x = 1][SELECT 'a']", 1},
        {"text past ASCII after it refuses the file at the SET's line", E::POSTGRES,
         "SELECT 1;\nSET SESSION client_encoding TO LATIN1;\nSELECT 'caf\xc3\xa9';",
         "Line 2: this SET makes the session read the text after it as LATIN1, and the file holds characters past "
         "ASCII, which this session, speaking UTF-8, would read otherwise, so nothing was sent. Make the dump again "
         "with --encoding=UTF8.",
         ""},
        {"a SET back to UTF-8 ends it", E::POSTGRES,
         "SET NAMES 'SQL_ASCII';\nSELECT 1;\nSET client_encoding = 'utf-8';\nSELECT '\xc3\xa9';", "",
         "[SELECT 1][SET client_encoding = 'utf-8'][SELECT '\xc3\xa9']", 1},
        {"a MariaDB dump's SET NAMES latin1 before ASCII only is passed over", E::MARIADB,
         "/*!40101 SET NAMES latin1 */;\nINSERT INTO t VALUES ('a');\n"
         "/*!40101 SET character_set_client = @OLD_CHARACTER_SET_CLIENT */;\n"
         "/*!40101 SET collation_connection = @OLD_COLLATION_CONNECTION */;",
         "", "[INSERT INTO t VALUES ('a')][/*!40101 SET collation_connection = @OLD_COLLATION_CONNECTION */]", 1},
        {"text past ASCII after it refuses the file at the SET's line", E::MARIADB,
         "SET NAMES latin1;\nSELECT 1;\nINSERT INTO t VALUES ('caf\xe9');",
         "Line 1: this SET makes the session read the text after it as latin1, and the file holds characters past "
         "ASCII, which this session, speaking UTF-8, would read otherwise, so nothing was sent. Make the dump again "
         "with --default-character-set=utf8mb4.",
         ""},
        {"utf8mb3 is UTF-8 too", E::MARIADB, "SET character_set_client = utf8;\nSELECT '\xc3\xa9';", "",
         "[SET character_set_client = utf8][SELECT '\xc3\xa9']"},
        {"a statement after the file's SET of the string rules is cut under them", E::MARIADB,
         "SET sql_mode = 'NO_BACKSLASH_ESCAPES';\nSELECT 1;\nSELECT 'C:\\';\nSELECT 2;", "",
         "[SET sql_mode = 'NO_BACKSLASH_ESCAPES'][SELECT 1]\\[SELECT 'C:\\']\\[SELECT 2]\\"},
        {"a mode set back from a variable the file didn't save it in: the session's own is taken", E::MARIADB,
         "SET sql_mode = 'ANSI';\nSET sql_mode = @saved;\nSELECT \"d\";", "",
         "[SET sql_mode = 'ANSI'][SET sql_mode = @saved]\"[SELECT \"d\"]?"},
        {"standard_conforming_strings off on PostgreSQL", E::POSTGRES,
         "SET standard_conforming_strings = off;\nSELECT 'a\\';\nSELECT 1;", "",
         "[SET standard_conforming_strings = off][SELECT 'a\\';\nSELECT 1;]\\"},
        {"SQLite takes the bytes as they are", E::SQLITE, "INSERT INTO t VALUES ('\xff');", "",
         "[INSERT INTO t VALUES ('\xff')]"},
        {"a backslash line means nothing special on MariaDB", E::MARIADB, "SELECT 1;", "", "[SELECT 1]"},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        script_file_t file = prepare_script_file(c.engine, c.text, ENGINES[c.engine].rules);
        EXPECT_EQ(file.refusal, c.refusal);
        EXPECT_EQ(file.ok, std::string(c.refusal).empty());
        if (!file.ok) continue;
        EXPECT_EQ(statements(file.text, c.engine), c.statements);
        EXPECT_EQ(file.notes.size(), c.notes);
        // Lines stay where the file has them, so messages name the file's lines.
        EXPECT_EQ(std::count(file.text.begin(), file.text.end(), '\n'), std::count(c.text.begin(), c.text.end(), '\n'));
    }
}

// A file is cut statement by statement under the rules in force at each point, as the server
// reads it: the file's own SETs of the string rules in every spelling, versioned comments as the
// server's version reads them, DELIMITER lines kept across a change.
TEST(ScriptFile, CutUnderTheRulesInForce) {
    struct case_t {
        const char* name;
        E engine;
        std::string text;
        const char* statements;
    };
    const case_t cases[] = {
        {"a routine a dump made under other modes, and the mode given back", E::MARIADB,
         "/*!50003 SET @saved_sql_mode       = @@sql_mode */ ;\n"
         "/*!50003 SET sql_mode              = 'NO_BACKSLASH_ESCAPES,ANSI_QUOTES' */ ;\n"
         "DELIMITER ;;\nCREATE PROCEDURE \"p;\"() BEGIN SELECT 'C:\\' AS \"a;\"; END ;;\nDELIMITER ;\n"
         "/*!50003 SET sql_mode              = @saved_sql_mode */ ;\nSELECT 'it\\'s;', \"x;\";",
         "[/*!50003 SET @saved_sql_mode       = @@sql_mode */]"
         "[/*!50003 SET sql_mode              = 'NO_BACKSLASH_ESCAPES,ANSI_QUOTES' */]"
         "[CREATE PROCEDURE \"p;\"() BEGIN SELECT 'C:\\' AS \"a;\"; END]\\\""
         "[/*!50003 SET sql_mode              = @saved_sql_mode */]\\\"[SELECT 'it\\'s;', \"x;\"]"},
        {"a dump's first SET saves the mode in the same statement", E::MARIADB,
         "/*!40101 SET @OLD_SQL_MODE=@@SQL_MODE, SQL_MODE='NO_BACKSLASH_ESCAPES' */;\nSELECT 'a\\';\n"
         "/*!40101 SET SQL_MODE=@OLD_SQL_MODE */;\nSELECT 'b\\';';",
         "[/*!40101 SET @OLD_SQL_MODE=@@SQL_MODE, SQL_MODE='NO_BACKSLASH_ESCAPES' */][SELECT 'a\\']\\"
         "[/*!40101 SET SQL_MODE=@OLD_SQL_MODE */]\\[SELECT 'b\\';']"},
        {"on one line, the rest read again under the new rules", E::MARIADB,
         "SET @@SESSION.sql_mode = 'no_backslash_escapes'; SELECT 'a\\'; SET LOCAL sql_mode = ''; SELECT 'b\\';';",
         "[SET @@SESSION.sql_mode = 'no_backslash_escapes'][SELECT 'a\\']\\[SET LOCAL sql_mode = '']\\"
         "[SELECT 'b\\';']"},
        {"a combined mode holds ANSI_QUOTES; a global SET changes nothing here", E::MARIADB,
         "SET sql_mode = ORACLE;\nSELECT \"a\";\nSET GLOBAL sql_mode = 'NO_BACKSLASH_ESCAPES';\nSELECT 'b\\';';",
         "[SET sql_mode = ORACLE][SELECT \"a\"]\"[SET GLOBAL sql_mode = 'NO_BACKSLASH_ESCAPES']\"[SELECT 'b\\';']\""},
        {"a value the text doesn't tell leaves the rules unknown until one it does", E::MARIADB,
         "SET sql_mode = CONCAT(@@sql_mode, ',ANSI');\nSELECT 1;\nSET sql_mode = DEFAULT;\nSELECT 2;\n"
         "SET sql_mode = 'ANSI';\nSELECT 3;",
         "[SET sql_mode = CONCAT(@@sql_mode, ',ANSI')][SELECT 1]?[SET sql_mode = DEFAULT]?[SELECT 2]?"
         "[SET sql_mode = 'ANSI']?[SELECT 3]\""},
        {"PostgreSQL's standard_conforming_strings, set and reset", E::POSTGRES,
         "SET SESSION standard_conforming_strings TO 'of'; SELECT 'a\\';b';\nRESET standard_conforming_strings;\n"
         "SELECT 'c\\';",
         "[SET SESSION standard_conforming_strings TO 'of'][SELECT 'a\\';b']\\[RESET standard_conforming_strings]\\"
         "[SELECT 'c\\']"},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(statements(c.text, c.engine), c.statements);
    }
    // A versioned comment the server's version reads as a comment sets nothing.
    sql_rules_t rules = ENGINES[E::MARIADB].rules;
    rules.versioned_server = 100611;
    EXPECT_EQ(statements("/*M!999999 SET sql_mode = 'NO_BACKSLASH_ESCAPES' */;\nSELECT 'a\\';b';\n"
                         "/*!50003 SET sql_mode = 'NO_BACKSLASH_ESCAPES' */;\nSELECT 'a\\';",
                         E::MARIADB, rules),
              "[SELECT 'a\\';b']"
              "[/*!50003 SET sql_mode = 'NO_BACKSLASH_ESCAPES' */][SELECT 'a\\']\\");
}

}  // namespace script_file_test
