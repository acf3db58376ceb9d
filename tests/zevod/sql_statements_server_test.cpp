// Real servers judge the splitter: scripts with routines, triggers, compound statements,
// DELIMITER lines and dollar quoting are cut by split_sql, every piece is sent on its own, and
// the server must accept each one and hold the routines afterwards (MariaDB, PostgreSQL). The
// SQLite library's own statement boundaries (the tail of sqlite3_prepare_v2) must fall where
// split_sql's statements end.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <set>
#include <string>
#include <vector>

#include "support/servers.h"
#include "zevod/engine.h"
#include "zevod/sql_stream.h"

namespace sql_statements_server_test {

using namespace zevod;

std::vector<std::string> pieces_of(std::string_view script, engine_t engine) {
    std::vector<std::string> out;
    for (std::string_view piece : split_sql(script, ENGINES[engine].rules, false)) out.emplace_back(piece);
    return out;
}

std::set<std::string> column(const test::rows_t& rows) {
    std::set<std::string> s;
    for (const auto& row : rows)
        if (!row.empty()) s.insert(row[0]);
    return s;
}

// ---------------------------------------------------------------------------------------------
// MariaDB
// ---------------------------------------------------------------------------------------------

const char* const MARIADB_SCRIPT = R"sql(
DROP TABLE IF EXISTS splitter_t;
DROP PROCEDURE IF EXISTS splitter_p1; DROP PROCEDURE IF EXISTS splitter_p2; DROP PROCEDURE IF EXISTS splitter_p3;
DROP FUNCTION IF EXISTS splitter_f1; DROP FUNCTION IF EXISTS splitter_f2;
CREATE TABLE splitter_t (a INT PRIMARY KEY, b VARCHAR(40));
INSERT INTO splitter_t VALUES (1, 'x;y'), (2, "it's; fine"); -- a comment; with a semicolon
/* a block comment; */ INSERT INTO splitter_t VALUES (3, 'a\';b');
# hash comment ;
CREATE PROCEDURE splitter_p1(IN x INT)
BEGIN
  DECLARE y INT DEFAULT 0;
  IF x > 0 THEN SET y = x; ELSE SET y = -x; END IF;
  SELECT y;
END;
CREATE DEFINER = CURRENT_USER FUNCTION splitter_f1(x INT) RETURNS INT DETERMINISTIC
BEGIN
  DECLARE r INT;
  SET r = IF(x > 0, x * 2, 0);
  RETURN r;
END;
CREATE TRIGGER splitter_tr1 BEFORE INSERT ON splitter_t FOR EACH ROW
BEGIN
  IF NEW.b IS NULL THEN SET NEW.b = 'none'; END IF;
END;
CREATE PROCEDURE splitter_p2()
BEGIN
  DECLARE done INT DEFAULT 0;
  DECLARE CONTINUE HANDLER FOR SQLSTATE '02000' BEGIN SET done = 9; END;
  REPEAT SET done = done + 1; UNTIL done > 3 END REPEAT;
  CASE done WHEN 4 THEN SELECT 'four'; ELSE SELECT 'other'; END CASE;
  lbl: LOOP LEAVE lbl; END LOOP lbl;
  SELECT CASE WHEN done > 0 THEN 1 ELSE 0 END;
END;
BEGIN NOT ATOMIC
  DECLARE i INT DEFAULT 0;
  WHILE i < 3 DO SET i = i + 1; END WHILE;
  SELECT i;
END;
IF 1 = 1 THEN SELECT 'yes'; ELSE SELECT 'no'; END IF;
DELIMITER $$
CREATE PROCEDURE splitter_p3()
BEGIN
  SELECT 1; SELECT 2;
END$$
CREATE FUNCTION splitter_f2() RETURNS INT DETERMINISTIC
BEGIN
  RETURN 42;
END $$
DELIMITER ;
CALL splitter_p1(-5);
CALL splitter_p3();
SELECT splitter_f1(2), splitter_f2();
DELIMITER //
CREATE TRIGGER splitter_tr2 AFTER UPDATE ON splitter_t FOR EACH ROW BEGIN DECLARE z INT; SET z = 1; END//
DELIMITER ;
INSERT INTO splitter_t (a) VALUES (4);
/*!40101 SET @splitter_v = 1 */;
SELECT b FROM splitter_t WHERE a = 4
)sql";

TEST(SplitterOnMariadb, EveryPieceRunsAndTheRoutinesExist) {
    std::vector<std::string> pieces = pieces_of(MARIADB_SCRIPT, engine_t::MARIADB);
    EXPECT_EQ(pieces.size(), 24u);
    // Each piece goes to the server as one statement: the client's delimiter is set to a text
    // that no piece holds.
    std::string input = "DELIMITER ~~~~\n";
    for (const auto& piece : pieces) {
        ASSERT_EQ(piece.find("~~~~"), std::string::npos);
        input += piece + "\n~~~~\n";
    }
    test::oracle_result_t run = test::mariadb(test::mariadb_login(), input);
    ASSERT_TRUE(run.ok) << run.error;
    ASSERT_FALSE(run.rows.empty());
    EXPECT_EQ(run.rows.back(), std::vector<std::string>{"none"});  // the trigger ran

    test::oracle_result_t routines = test::mariadb(
        test::mariadb_login(),
        "SELECT ROUTINE_NAME FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = DATABASE() AND ROUTINE_NAME "
        "LIKE 'splitter%'; SELECT TRIGGER_NAME FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = DATABASE() "
        "AND TRIGGER_NAME LIKE 'splitter%';");
    ASSERT_TRUE(routines.ok) << routines.error;
    EXPECT_EQ(column(routines.rows), (std::set<std::string>{"splitter_f1", "splitter_f2", "splitter_p1", "splitter_p2",
                                                            "splitter_p3", "splitter_tr1", "splitter_tr2"}));
}

// ---------------------------------------------------------------------------------------------
// PostgreSQL
// ---------------------------------------------------------------------------------------------

const char* const POSTGRES_SCRIPT = R"sql(
DROP TABLE IF EXISTS splitter_t CASCADE;
DROP FUNCTION IF EXISTS splitter_f1, splitter_f2, splitter_f3, splitter_tf CASCADE;
DROP PROCEDURE IF EXISTS splitter_p1;
CREATE TABLE splitter_t (a int PRIMARY KEY, b text);
INSERT INTO splitter_t VALUES (1, 'x;y'), (2, $$it's; fine$$), (3, E'a\';b'); -- comment; here
/* block /* nested; */ comment; */ INSERT INTO splitter_t VALUES (5, $q$ $$ ; $q$);
CREATE FUNCTION splitter_f1(x int) RETURNS int AS $$
BEGIN
  RETURN x * 2;
END;
$$ LANGUAGE plpgsql;
CREATE FUNCTION splitter_f2(x int) RETURNS int AS $body$ SELECT x + 1; $body$ LANGUAGE sql;
CREATE FUNCTION splitter_f3() RETURNS int LANGUAGE sql
BEGIN ATOMIC
  SELECT 1;
  SELECT 2;
END;
CREATE PROCEDURE splitter_p1() LANGUAGE sql
BEGIN ATOMIC
  INSERT INTO splitter_t VALUES (4, 'p');
  UPDATE splitter_t SET b = b || ';' WHERE a = 4;
END;
CREATE FUNCTION splitter_tf() RETURNS trigger AS $fn$
BEGIN
  NEW.b := coalesce(NEW.b, 'none;');
  RETURN NEW;
END
$fn$ LANGUAGE plpgsql;
CREATE TRIGGER splitter_tr BEFORE INSERT ON splitter_t FOR EACH ROW EXECUTE FUNCTION splitter_tf();
DO $$ BEGIN PERFORM 1; END $$;
SELECT (SELECT count(*) FROM splitter_t WHERE b <> ';');
SET standard_conforming_strings = off;
INSERT INTO splitter_t VALUES (6, 'a\';b');
RESET standard_conforming_strings;
INSERT INTO splitter_t VALUES (7, 'c\');
CALL splitter_p1();
INSERT INTO splitter_t (a) VALUES (8);
SELECT b FROM splitter_t WHERE a = 8
)sql";

TEST(SplitterOnPostgres, EveryPieceRunsAndTheRoutinesExist) {
    std::vector<std::string> pieces = pieces_of(POSTGRES_SCRIPT, engine_t::POSTGRES);
    EXPECT_EQ(pieces.size(), 21u);
    // One session; each piece is sent by "\g" on its own.
    std::string input;
    for (const auto& piece : pieces) input += piece + "\n\\g\n";
    test::oracle_result_t run = test::psql(test::postgres_login(), input);
    ASSERT_TRUE(run.ok) << run.error;
    ASSERT_FALSE(run.rows.empty());
    EXPECT_EQ(run.rows.back(), std::vector<std::string>{"none;"});

    test::oracle_result_t names = test::psql(test::postgres_login(),
                                             "SELECT proname FROM pg_proc WHERE proname LIKE 'splitter%';"
                                             "SELECT tgname FROM pg_trigger WHERE tgname LIKE 'splitter%';"
                                             "SELECT b FROM splitter_t WHERE a IN (6, 7) ORDER BY a;");
    ASSERT_TRUE(names.ok) << names.error;
    EXPECT_EQ(column(names.rows), (std::set<std::string>{"splitter_f1", "splitter_f2", "splitter_f3", "splitter_p1",
                                                         "splitter_tf", "splitter_tr", "a';b", "c\\"}));
}

// ---------------------------------------------------------------------------------------------
// SQLite
// ---------------------------------------------------------------------------------------------

const char* const SQLITE_SCRIPT = R"sql(
CREATE TABLE t (a INTEGER PRIMARY KEY, b TEXT); -- comment ; here
INSERT INTO t VALUES (1, 'x;y'), (2, "it's; fine");
/* block ; comment */ INSERT INTO t VALUES (3, 'a'';b');
CREATE TABLE [odd;name] (`c;d` TEXT);
CREATE TRIGGER tr AFTER INSERT ON t BEGIN
  UPDATE t SET b = b || ';' WHERE a = NEW.a;
  INSERT INTO [odd;name] VALUES ('trigger;');
END;
CREATE TRIGGER tr2 BEFORE DELETE ON t FOR EACH ROW WHEN OLD.a > 100 BEGIN SELECT RAISE(ABORT, 'no;'); END;
INSERT INTO t VALUES (4, 'w');;
;
CREATE VIEW v AS SELECT a, CASE WHEN a > 1 THEN 'big;' ELSE 'small' END AS s FROM t;
WITH r(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM r WHERE x < 3) SELECT * FROM r;
BEGIN; INSERT INTO t VALUES (5, 'in'); END;
BEGIN TRANSACTION; SELECT 1; COMMIT;
SELECT * FROM v -- last, no semicolon
)sql";

TEST(SplitterOnSqlite, StatementsEndWhereTheLibrarySays) {
    const std::string script = SQLITE_SCRIPT;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    // The library's boundaries: each statement runs, and its tail is where the next begins.
    std::vector<int64_t> library_ends;
    const char* p = script.data();
    const char* end = script.data() + script.size();
    while (p < end) {
        sqlite3_stmt* statement = nullptr;
        const char* tail = nullptr;
        int code = sqlite3_prepare_v2(db, p, (int)(end - p), &statement, &tail);
        ASSERT_EQ(code, SQLITE_OK) << sqlite3_errmsg(db) << " at " << (p - script.data());
        if (statement) {
            while (sqlite3_step(statement) == SQLITE_ROW) {
            }
            library_ends.push_back(tail - script.data());
            sqlite3_finalize(statement);
        }
        p = tail;
    }
    sqlite3_close(db);

    // Ours: the end of each statement with code (its semicolon, or the text's end).
    std::vector<sql_mark_t> marks;
    read_whole(script, ENGINES[engine_t::SQLITE].rules, nullptr, &marks);
    std::vector<int64_t> ours;
    for (const auto& m : marks)
        if (m.kind == sql_mark_kind_t::END && m.code)
            ours.push_back(m.offset < (int64_t)script.size() ? m.offset + 1 : m.offset);
    EXPECT_EQ(ours, library_ends);
    EXPECT_EQ(split_sql(script, ENGINES[engine_t::SQLITE].rules, false).size(), 16u);
}

}  // namespace
