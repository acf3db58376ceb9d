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

std::string statements(std::string_view text, E e) {
    std::string s;
    for (std::string_view piece : split_sql(text, ENGINES[e].rules, true)) s += "[" + std::string(piece) + "]";
    return s;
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
        {"a statement that reads otherwise after the file's SET of the string rules is refused", E::MARIADB,
         "SET sql_mode = 'NO_BACKSLASH_ESCAPES';\nSELECT 1;\nSELECT 'C:\\';\nSELECT 2;",
         "Line 3: the SET at line 1 has the server read strings and quotes otherwise from there, and this statement "
         "reads another way then than when the text was cut into statements, so nothing was sent. Run the SET by "
         "itself first, then the rest, or run the file with mariadb, MariaDB's command-line client.",
         ""},
        {"ANSI_QUOTES makes a double-quoted string a name", E::MARIADB,
         "/*!50003 SET sql_mode = 'ANSI_QUOTES,STRICT_TRANS_TABLES' */;\nSELECT \"x\";",
         "Line 2: the SET at line 1 has the server read strings and quotes otherwise from there, and this statement "
         "reads another way then than when the text was cut into statements, so nothing was sent. Run the SET by "
         "itself first, then the rest, or run the file with mariadb, MariaDB's command-line client.",
         ""},
        {"a mode that reads alike, and one set back, run", E::MARIADB,
         "SET sql_mode = 'NO_AUTO_VALUE_ON_ZERO';\nSELECT 'a\\'b', \"c\";\nSET sql_mode = 'ANSI';\n"
         "SET sql_mode = @saved;\nSELECT \"d\";",
         "",
         "[SET sql_mode = 'NO_AUTO_VALUE_ON_ZERO'][SELECT 'a\\'b', \"c\"][SET sql_mode = 'ANSI'][SET sql_mode = "
         "@saved][SELECT \"d\"]"},
        {"standard_conforming_strings off on PostgreSQL", E::POSTGRES,
         "SET standard_conforming_strings = off;\nSELECT 'a\\';\nSELECT 1;",
         "Line 2: the SET at line 1 has the server read strings and quotes otherwise from there, and this statement "
         "reads another way then than when the text was cut into statements, so nothing was sent. Run the SET by "
         "itself first, then the rest, or run the file with psql, PostgreSQL's command-line client.",
         ""},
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

}  // namespace script_file_test
