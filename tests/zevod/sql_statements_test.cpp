// Statements: ends per dialect, GO and DELIMITER lines, routine bodies and compound statements,
// and the pieces, run lists and caret statements made from the marks.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <random>
#include <string>
#include <vector>

#include "../../fuzz/support/sql_stream_chunks.h"
#include "zevod/engine.h"
#include "zevod/sql_stream.h"

namespace sql_statements_test {

using namespace zevod;
using E = engine_t;

const sql_rules_t& rules_of(E e) {
    return ENGINES[e].rules;
}

std::string marks_of_text(std::string_view text, E e) {
    std::vector<sql_mark_t> marks;
    read_whole(text, rules_of(e), nullptr, &marks);
    std::string s;
    for (const auto& m : marks) s += (s.empty() ? "" : " ") + stream_check::describe(m);
    return s;
}

std::string joined(const std::vector<std::string_view>& units) {
    std::string s;
    for (auto u : units) s += "[" + std::string(u) + "]";
    return s;
}

std::string statements(std::string_view text, E e) {
    return joined(split_sql(text, rules_of(e), true));
}
std::string units(std::string_view text, E e) {
    return joined(split_sql(text, rules_of(e), false));
}

// ---------------------------------------------------------------------------------------------
// Statement ends
// ---------------------------------------------------------------------------------------------

TEST(SqlStatementEnds, Marks) {
    struct case_t {
        E engine;
        const char* text;
        const char* marks;
    };
    const case_t cases[] = {
        {E::MYSQL, "SELECT 1; SELECT 2", "START@0/0 END@8/0+ START@10/0 END@18/0+"},
        {E::MYSQL, "SELECT 1;;", "START@0/0 END@8/0+ START@9/0 END@9/0 END@10/0"},
        {E::MYSQL, "SELECT 1 ; -- c", "START@0/0 END@9/1+ START@11/0 END@15/0"},
        {E::MYSQL, "/* only */;", "START@0/0 END@10/0 END@11/0"},
        {E::MYSQL, "SELECT 1; /* c */ SELECT 2", "START@0/0 END@8/0+ START@10/0 END@26/0+"},
        // IF ... ELSE: the semicolon before ELSE is not an end.
        {E::MSSQL, "IF @a = 1 SELECT 1; ELSE SELECT 2;",
         "START@0/0 MAYBE_END@18/0+ MAYBE_START@20/0 GOES_ON@20/0 MAYBE_END@33/0+ ENDS@34/0 END@34/0 BATCH_END@34/1+"},
        // No tentative ends inside TRY and CATCH blocks; END TRY; BEGIN CATCH goes on.
        {E::MSSQL, "BEGIN TRY SELECT 1; END TRY BEGIN CATCH SELECT 2; END CATCH",
         "START@0/0 END@59/0+ BATCH_END@59/1+"},
        {E::MSSQL, "BEGIN TRY SELECT 1; END TRY; BEGIN CATCH SELECT 2; END CATCH",
         "START@0/0 MAYBE_END@27/0+ MAYBE_START@29/0 GOES_ON@35/0 END@60/0+ BATCH_END@60/1+"},
        // BEGIN TRAN opens no block.
        {E::MSSQL, "BEGIN TRAN; SELECT 1",
         "START@0/0 MAYBE_END@10/0+ MAYBE_START@12/0 ENDS@12/0 END@20/0+ BATCH_END@20/1+"},
        // A routine batch: its semicolons place nothing until GO.
        {E::MSSQL, "CREATE OR ALTER PROCEDURE p AS SELECT 1; SELECT 2;\nGO\nSELECT 3",
         "START@0/0 MAYBE_END@51/1+ BATCH_END@53/1+ START@54/0 END@62/0+ BATCH_END@62/1+"},
    };
    for (const auto& c : cases) EXPECT_EQ(marks_of_text(c.text, c.engine), c.marks) << c.text;
}

TEST(SqlStatementEnds, Statements) {
    struct case_t {
        E engine;
        const char* text;
        const char* statements;
    };
    const case_t cases[] = {
        {E::POSTGRES, "SELECT (1;2); SELECT 3", "[SELECT (1;2)][SELECT 3]"},
        {E::POSTGRES, "SELECT 1); SELECT 2", "[SELECT 1)][SELECT 2]"},  // a ")" too many: depth below 0
        {E::MYSQL, "SELECT (1;2); SELECT 3", "[SELECT (1][2)][SELECT 3]"},
        {E::MSSQL, "DECLARE @begin int; SELECT @end; SELECT 2", "[DECLARE @begin int][SELECT @end][SELECT 2]"},
        {E::MSSQL, "SELECT CASE WHEN 1 = 1 THEN 1 END; SELECT 2", "[SELECT CASE WHEN 1 = 1 THEN 1 END][SELECT 2]"},
        {E::MSSQL, "BEGIN SELECT 1; SELECT 2; END; SELECT 3", "[BEGIN SELECT 1; SELECT 2; END][SELECT 3]"},
        {E::MSSQL, "BEGIN DIALOG CONVERSATION @h; END CONVERSATION @h; SELECT 1",
         "[BEGIN DIALOG CONVERSATION @h][END CONVERSATION @h][SELECT 1]"},
        // PostgreSQL follows standard_conforming_strings for the statements after the setting.
        {E::POSTGRES, "SET standard_conforming_strings = off; SELECT 'a\\'; b'; RESET ALL; SELECT 'c\\'; d'",
         "[SET standard_conforming_strings = off][SELECT 'a\\'; b'][RESET ALL][SELECT 'c\\'][d']"},
        {E::POSTGRES, "SET SESSION standard_conforming_strings TO 'off'; SELECT 'a\\'; b'",
         "[SET SESSION standard_conforming_strings TO 'off'][SELECT 'a\\'; b']"},
        {E::POSTGRES,
         "SET standard_conforming_strings = 0; SELECT 'a\\'; b'; SET standard_conforming_strings = on; "
         "SELECT 'c\\'; d'",
         "[SET standard_conforming_strings = 0][SELECT 'a\\'; b'][SET standard_conforming_strings = on][SELECT "
         "'c\\'][d']"},
        {E::POSTGRES, "SELECT 'a\\'; b'", "[SELECT 'a\\'][b']"},
    };
    for (const auto& c : cases) EXPECT_EQ(statements(c.text, c.engine), c.statements) << c.text;
}

// ---------------------------------------------------------------------------------------------
// GO and DELIMITER lines
// ---------------------------------------------------------------------------------------------

TEST(SqlLines, GoLines) {
    struct case_t {
        const char* text;
        const char* marks;
        const char* units;
    };
    const case_t cases[] = {
        {"SELECT 1\nGO\nSELECT 2", "START@0/0 MAYBE_END@9/1+ BATCH_END@11/1+ START@12/0 END@20/0+ BATCH_END@20/1+",
         "[SELECT 1][SELECT 2]"},
        {"SELECT 1\nGO 3\nSELECT 2", "START@0/0 MAYBE_END@9/1+ BATCH_END@13/3+ START@14/0 END@22/0+ BATCH_END@22/1+",
         "[SELECT 1][SELECT 1][SELECT 1][SELECT 2]"},
        {"SELECT 1\nGO 10001\nSELECT 2", "START@0/0 MAYBE_END@9/1+ GOES_ON@16/0 END@26/0+ BATCH_END@26/1+",
         "[SELECT 1\nGO 10001\nSELECT 2]"},
        {"SELECT 1\nGO 0\nSELECT 2", "START@0/0 MAYBE_END@9/1+ GOES_ON@13/0 END@22/0+ BATCH_END@22/1+",
         "[SELECT 1\nGO 0\nSELECT 2]"},
        {"SELECT 1\nGO 5x\nSELECT 2", "START@0/0 MAYBE_END@9/1+ GOES_ON@13/0 END@23/0+ BATCH_END@23/1+",
         "[SELECT 1\nGO 5x\nSELECT 2]"},
        {"SELECT 1\nGO -- note\nSELECT 2",
         "START@0/0 MAYBE_END@9/1+ BATCH_END@12/1+ START@20/0 END@28/0+ BATCH_END@28/1+", "[SELECT 1][SELECT 2]"},
        {"SELECT 1\ngo /* a */\nSELECT 2",
         "START@0/0 MAYBE_END@9/1+ BATCH_END@19/1+ START@20/0 END@28/0+ BATCH_END@28/1+", "[SELECT 1][SELECT 2]"},
        {"SELECT 1\nGO /* a\nb */ SELECT 2", "START@0/0 MAYBE_END@9/1+ GOES_ON@16/0 END@30/0+ BATCH_END@30/1+",
         "[SELECT 1\nGO /* a\nb */ SELECT 2]"},
        {"SELECT 1\nGO\r\nSELECT 2", "START@0/0 MAYBE_END@9/1+ BATCH_END@12/1+ START@13/0 END@21/0+ BATCH_END@21/1+",
         "[SELECT 1][SELECT 2]"},
        {"SELECT 1\nGO\r5\nSELECT 2", "START@0/0 MAYBE_END@9/1+ GOES_ON@12/0 END@22/0+ BATCH_END@22/1+",
         "[SELECT 1\nGO\r5\nSELECT 2]"},
        {"SELECT 1 GO", "START@0/0 END@11/0+ BATCH_END@11/1+", "[SELECT 1 GO]"},
        // A GO line's count at the text's end.
        {"SELECT 1\nGO 3", "START@0/0 MAYBE_END@9/1+ BATCH_END@13/3+ END@13/0 BATCH_END@13/1",
         "[SELECT 1][SELECT 1][SELECT 1]"},
        {"SELECT 1\nGO 0", "START@0/0 MAYBE_END@9/1+ GOES_ON@13/0 END@13/0+ BATCH_END@13/1+", "[SELECT 1\nGO 0]"},
        {"SELECT 1;\nGO",
         "START@0/0 MAYBE_END@8/0+ MAYBE_START@10/0 ENDS@10/0 MAYBE_END@10/1 BATCH_END@12/1+ END@12/0 BATCH_END@12/1",
         "[SELECT 1;]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(marks_of_text(c.text, E::MSSQL), c.marks) << c.text;
        EXPECT_EQ(units(c.text, E::MSSQL), c.units) << c.text;
    }
    // GO 10000 is the largest count.
    std::vector<sql_mark_t> marks;
    read_whole("SELECT 1\nGO 10000\n", rules_of(E::MSSQL), nullptr, &marks);
    ASSERT_GE(marks.size(), 3u);
    EXPECT_EQ(marks[2].kind, sql_mark_kind_t::BATCH_END);
    EXPECT_EQ(marks[2].value, 10000);
    // A refused GO's count and letters are one number.
    std::vector<sql_stream_token_t> tokens;
    read_whole("SELECT 1\nGO 5x\n", rules_of(E::MSSQL), &tokens, nullptr);
    ASSERT_EQ(tokens.size(), 4u);
    EXPECT_EQ(tokens[3].kind, sql_token_kind_t::NUMBER);
    EXPECT_EQ(tokens[3].count, 2);
}

TEST(SqlLines, DelimiterLines) {
    struct case_t {
        const char* text;
        const char* statements;
    };
    const case_t cases[] = {
        {"DELIMITER $$\nCREATE PROCEDURE p() BEGIN SELECT 1; END$$\nDELIMITER ;\nSELECT 2; SELECT 3",
         "[CREATE PROCEDURE p() BEGIN SELECT 1; END][SELECT 2][SELECT 3]"},
        {"DELIMITER\nSELECT 1", "[DELIMITER\nSELECT 1]"},      // alone on its line: refused
        {"DELIMITER  \nSELECT 1", "[DELIMITER  \nSELECT 1]"},  // no argument: refused
        {"SELECT 1\nDELIMITER x", "[SELECT 1\nDELIMITER x]"},  // inside a statement: a word
        {"DELIMITER abcdefghijklmnopqrst\nSELECT 1abcdefghijklmno SELECT 2", "[SELECT 1][SELECT 2]"},
        {"DELIMITER // ignored\nSELECT ';//' /* ; // */ ; SELECT 2//SELECT 3",
         "[SELECT ';//' /* ; // */ ; SELECT 2][SELECT 3]"},
        {"DELIMITER $$\nSELECT 1 $$ $$ SELECT 2 $$", "[SELECT 1][SELECT 2]"},
        {"delimiter //\nSELECT 1//\ndelimiter ;\nSELECT 2;", "[SELECT 1][SELECT 2]"},
    };
    for (const auto& c : cases) EXPECT_EQ(statements(c.text, E::MARIADB), c.statements) << c.text;

    // The DELIMITER lines are empty statements: START, MAYBE_END, ENDS at the argument.
    EXPECT_EQ(marks_of_text("DELIMITER $$\nSELECT 1$$", E::MYSQL),
              "START@0/0 MAYBE_END@0/0 ENDS@10/0 START@13/0 END@21/0+ END@23/0");
    // The 20-byte argument sets its first 15 bytes.
    std::vector<sql_stream_token_t> tokens;
    read_whole("DELIMITER abcdefghijklmnopqrst\n", rules_of(E::MYSQL), &tokens, nullptr);
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[1].kind, sql_token_kind_t::DELIMITER);
    EXPECT_EQ(tokens[1].count, 15);
}

// ---------------------------------------------------------------------------------------------
// Routine bodies and compound statements
// ---------------------------------------------------------------------------------------------

TEST(SqlRoutines, BodiesKeepTheirSemicolons) {
    struct case_t {
        E engine;
        const char* text;
        const char* statements;
    };
    const case_t cases[] = {
        {E::MYSQL, "CREATE PROCEDURE p() BEGIN SELECT 1; SELECT 2; END; SELECT 3",
         "[CREATE PROCEDURE p() BEGIN SELECT 1; SELECT 2; END][SELECT 3]"},
        {E::MYSQL, "CREATE DEFINER = 'a'@'h' PROCEDURE p() BEGIN SELECT 1; END; SELECT 2",
         "[CREATE DEFINER = 'a'@'h' PROCEDURE p() BEGIN SELECT 1; END][SELECT 2]"},
        {E::MYSQL, "CREATE DEFINER=`a`@`%` FUNCTION f(x INT) RETURNS INT DETERMINISTIC BEGIN RETURN x; END; SELECT 2",
         "[CREATE DEFINER=`a`@`%` FUNCTION f(x INT) RETURNS INT DETERMINISTIC BEGIN RETURN x; END][SELECT 2]"},
        {E::MYSQL,
         "CREATE TRIGGER t BEFORE INSERT ON x FOR EACH ROW BEGIN IF NEW.a > 0 THEN SET NEW.b = 1; END IF; END; SELECT "
         "2",
         "[CREATE TRIGGER t BEFORE INSERT ON x FOR EACH ROW BEGIN IF NEW.a > 0 THEN SET NEW.b = 1; END IF; END]"
         "[SELECT 2]"},
        {E::MYSQL, "CREATE EVENT e ON SCHEDULE EVERY 1 DAY DO DELETE FROM t; SELECT 2",
         "[CREATE EVENT e ON SCHEDULE EVERY 1 DAY DO DELETE FROM t][SELECT 2]"},
        {E::MYSQL, "CREATE EVENT e ON SCHEDULE EVERY 1 DAY DO BEGIN DELETE FROM t; END; SELECT 2",
         "[CREATE EVENT e ON SCHEDULE EVERY 1 DAY DO BEGIN DELETE FROM t; END][SELECT 2]"},
        {E::MYSQL, "CREATE PROCEDURE p() BEGIN SET x = IF(a, 1, 2); SELECT 1; END; SELECT 2",
         "[CREATE PROCEDURE p() BEGIN SET x = IF(a, 1, 2); SELECT 1; END][SELECT 2]"},
        {E::MYSQL, "CREATE PROCEDURE p() BEGIN IF (a) THEN SELECT 1; END IF; END; SELECT 2",
         "[CREATE PROCEDURE p() BEGIN IF (a) THEN SELECT 1; END IF; END][SELECT 2]"},
        {E::MYSQL,
         "CREATE PROCEDURE p() BEGIN DECLARE CONTINUE HANDLER FOR SQLEXCEPTION BEGIN SELECT 1; END; "
         "SELECT 2; END; SELECT 3",
         "[CREATE PROCEDURE p() BEGIN DECLARE CONTINUE HANDLER FOR SQLEXCEPTION BEGIN SELECT 1; END; SELECT 2; END]"
         "[SELECT 3]"},
        {E::MYSQL, "CREATE PROCEDURE p() BEGIN CASE x WHEN 1 THEN SELECT 1; ELSE SELECT 2; END CASE; END; SELECT 3",
         "[CREATE PROCEDURE p() BEGIN CASE x WHEN 1 THEN SELECT 1; ELSE SELECT 2; END CASE; END][SELECT 3]"},
        {E::MYSQL,
         "CREATE PROCEDURE p() BEGIN SELECT CASE WHEN a THEN 1 END; WHILE i < 3 DO SET i = i + 1; "
         "END WHILE; END; SELECT 3",
         "[CREATE PROCEDURE p() BEGIN SELECT CASE WHEN a THEN 1 END; WHILE i < 3 DO SET i = i + 1; END WHILE; END]"
         "[SELECT 3]"},
        {E::MYSQL, "REPEAT SET i = i + 1; UNTIL i > 3 END REPEAT; SELECT 2",
         "[REPEAT SET i = i + 1; UNTIL i > 3 END REPEAT][SELECT 2]"},
        {E::MYSQL, "BEGIN; SELECT 2", "[BEGIN][SELECT 2]"},
        {E::MYSQL, "BEGIN WORK; SELECT 2", "[BEGIN WORK][SELECT 2]"},
        {E::MARIADB, "BEGIN NOT ATOMIC SELECT 1; END; SELECT 2", "[BEGIN NOT ATOMIC SELECT 1; END][SELECT 2]"},
        {E::MARIADB, "lbl: BEGIN NOT ATOMIC SELECT 1; END lbl; SELECT 2",
         "[lbl: BEGIN NOT ATOMIC SELECT 1; END lbl][SELECT 2]"},
        {E::MARIADB, "IF 1 THEN SELECT 1; ELSE SELECT 2; END IF; SELECT 3",
         "[IF 1 THEN SELECT 1; ELSE SELECT 2; END IF][SELECT 3]"},
        {E::MYSQL, "ALTER PROCEDURE p COMMENT 'x'; SELECT 2", "[ALTER PROCEDURE p COMMENT 'x'][SELECT 2]"},
        {E::MYSQL, "ALTER EVENT e DO BEGIN SELECT 1; END; SELECT 2",
         "[ALTER EVENT e DO BEGIN SELECT 1; END][SELECT 2]"},
        {E::POSTGRES, "CREATE FUNCTION f() RETURNS int LANGUAGE sql BEGIN ATOMIC SELECT 1; END; SELECT 2",
         "[CREATE FUNCTION f() RETURNS int LANGUAGE sql BEGIN ATOMIC SELECT 1; END][SELECT 2]"},
        {E::POSTGRES, "CREATE FUNCTION f() RETURNS int AS $$ SELECT 1; $$ LANGUAGE sql; SELECT 2",
         "[CREATE FUNCTION f() RETURNS int AS $$ SELECT 1; $$ LANGUAGE sql][SELECT 2]"},
        {E::POSTGRES, "CREATE PROCEDURE p() LANGUAGE sql BEGIN ATOMIC INSERT INTO t VALUES (1); END; CALL p()",
         "[CREATE PROCEDURE p() LANGUAGE sql BEGIN ATOMIC INSERT INTO t VALUES (1); END][CALL p()]"},
        {E::SQLITE, "CREATE TRIGGER t AFTER INSERT ON x BEGIN UPDATE y SET a = 1; END; SELECT 1",
         "[CREATE TRIGGER t AFTER INSERT ON x BEGIN UPDATE y SET a = 1; END][SELECT 1]"},
        {E::SQLITE, "BEGIN; SELECT 1; END;", "[BEGIN][SELECT 1][END]"},
    };
    for (const auto& c : cases) EXPECT_EQ(statements(c.text, c.engine), c.statements) << c.text;
}

TEST(SqlRoutines, HeadLimitAndDeepNesting) {
    // 16 tokens may stand before the routine word; a 17th decides "no routine".
    std::string sixteen = "CREATE DEFINER = a @ b SQL SECURITY INVOKER x y z w v u s ";
    EXPECT_EQ(statement_makes(sixteen + "PROCEDURE p() BEGIN SELECT 1; END", rules_of(E::MYSQL)), 1);
    EXPECT_EQ(statement_makes(sixteen + "t PROCEDURE p() BEGIN SELECT 1; END", rules_of(E::MYSQL)), 0);

    // 40 nested blocks keep their balance through the overflow count.
    std::string body;
    for (int i = 0; i < 40; i++) body += "BEGIN ";
    body += "SELECT 1; ";
    for (int i = 0; i < 40; i++) body += "END; ";
    std::string text = "CREATE PROCEDURE p() " + body + "SELECT 2";
    std::string expected = "[CREATE PROCEDURE p() " + body.substr(0, body.size() - 2) + "][SELECT 2]";
    EXPECT_EQ(statements(text, E::MYSQL), expected);
}

TEST(SqlRoutines, StatementMakes) {
    struct case_t {
        E engine;
        const char* text;
        int makes;
    };
    const case_t cases[] = {
        {E::MYSQL, "CREATE PROCEDURE p() SELECT 1", 1},
        {E::MYSQL, "CREATE PROCEDURE p() BEGIN SELECT 1; END;", 1},
        {E::MYSQL, "SELECT 1", 0},
        {E::MYSQL, "CREATE TABLE t (a int)", 0},
        {E::MARIADB, "BEGIN NOT ATOMIC SELECT 1; END;", 2},
        {E::MARIADB, "lbl: LOOP SELECT 1; END LOOP lbl", 2},
        {E::MARIADB, "BEGIN", 0},
        {E::POSTGRES, "CREATE FUNCTION f() RETURNS int LANGUAGE sql BEGIN ATOMIC SELECT 1; END", 1},
        {E::SQLITE, "CREATE TRIGGER t AFTER INSERT ON x BEGIN SELECT 1; END", 1},
        {E::MSSQL, "CREATE OR ALTER VIEW v AS SELECT 1", 3},
        {E::MSSQL, "ALTER PROCEDURE p AS SELECT 1", 3},
        {E::MSSQL, "CREATE TABLE t (a int)", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(statement_makes(c.text, rules_of(c.engine)), c.makes) << c.text;
}

// ---------------------------------------------------------------------------------------------
// Statements from marks
// ---------------------------------------------------------------------------------------------

TEST(SqlPieces, SplitAndRunLists) {
    EXPECT_EQ(units("SELECT 1  ; SELECT 2", E::MARIADB), "[SELECT 1][SELECT 2]");
    // A statement three times, then one more: the same with statements or batches.
    const char* script = "SELECT 1\nGO 3\nSELECT 2\nGO";
    EXPECT_EQ(units(script, E::MSSQL), "[SELECT 1][SELECT 1][SELECT 1][SELECT 2]");
    EXPECT_EQ(statements(script, E::MSSQL), "[SELECT 1][SELECT 1][SELECT 1][SELECT 2]");
    // A batch is sent whole.
    EXPECT_EQ(units("SELECT 1; SELECT 2\nGO 2\n", E::MSSQL), "[SELECT 1; SELECT 2][SELECT 1; SELECT 2]");
    EXPECT_EQ(statements("SELECT 1; SELECT 2\nGO 2\n", E::MSSQL), "[SELECT 1][SELECT 2][SELECT 1][SELECT 2]");
    // A comment between a batch's semicolon and ELSE or BEGIN CATCH doesn't end the statement.
    EXPECT_EQ(statements("IF @a = 1 SELECT 1; /* c */ ELSE SELECT 2;", E::MSSQL),
              "[IF @a = 1 SELECT 1; /* c */ ELSE SELECT 2]");
    EXPECT_EQ(statements("BEGIN TRY SELECT 1; END TRY; -- c\n BEGIN CATCH SELECT 2; END CATCH", E::MSSQL),
              "[BEGIN TRY SELECT 1; END TRY; -- c\n BEGIN CATCH SELECT 2; END CATCH]");
    // Statements and batches of comments only make no piece but count in the numbering.
    std::string text = "-- c\nGO\nSELECT 1\nGO\n/* x */;";
    auto marks = marks_of(text, rules_of(E::MSSQL));
    auto pieces = pieces_from_marks(text, marks, rules_of(E::MSSQL), true);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].text, "SELECT 1");
    EXPECT_EQ(pieces[0].batch, 1);
    // run_all_list: a, b in a batch run 3 times, c once; a run of 0 times adds nothing.
    std::string abc = "a b c";
    std::vector<sql_piece_t> list = {{std::string_view(abc).substr(0, 1), 3, 0},
                                     {std::string_view(abc).substr(2, 1), 3, 0},
                                     {std::string_view(abc).substr(4, 1), 1, 1},
                                     {std::string_view(abc).substr(4, 1), 0, 2}};
    EXPECT_EQ(joined(run_all_list(list)), "[a][b][a][b][a][b][c]");
}

TEST(SqlPieces, MarksPastAShorterText) {
    auto marks = marks_of("SELECT 1; SELECT 22222", rules_of(E::MYSQL));
    auto pieces = pieces_from_marks("SELECT 1; SEL", marks, rules_of(E::MYSQL), true);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[1].text, "SEL");
    pieces = pieces_from_marks("SELECT", marks, rules_of(E::MYSQL), true);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].text, "SELECT");
    EXPECT_EQ(pieces[1].text, "");
}

TEST(SqlPieces, BatchSeparators) {
    struct case_t {
        const char* text;
        int64_t start;
        bool is;
        int64_t times;
    };
    const case_t cases[] = {
        {"GO", 0, true, 1},
        {"  go  -- c", 2, true, 1},
        {"GO 5", 0, true, 5},
        {"GO 10000", 0, true, 10000},
        {"GO 10001", 0, false, 0},
        {"GO 0", 0, false, 0},
        {"GO /* a */ 2", 0, false, 0},
        {"GO 2 /* a */\r", 0, true, 2},
        {"GO /* a", 0, false, 0},
        {"x GO", 2, false, 0},
        {"GO x", 0, false, 0},
        {"a\n\tGO\nb", 3, true, 1},
    };
    for (const auto& c : cases) {
        sql_batch_separator_t b = p_is_batch_separator(c.text, c.start, c.start + 2);
        EXPECT_EQ(b.is_separator, c.is) << c.text;
        EXPECT_EQ(b.times, c.times) << c.text;
    }
    EXPECT_TRUE(p_only_blanks_before("a\n \tb", 4));
    EXPECT_FALSE(p_only_blanks_before("a b", 2));
    EXPECT_TRUE(p_only_blanks_before("x", 0));
}

// The statement at each caret, from the marks of the whole text.
std::string at_caret(std::string_view text, E e, int64_t caret) {
    auto marks = marks_of(text, rules_of(e));
    sql_statement_at_t s = sql_statement_from_marks(text, caret, marks, rules_of(e), -1, 0, true);
    return std::string(s.statement) + "*" + std::to_string(s.times);
}

TEST(SqlPieces, StatementAtTheCaret) {
    const char* two = "SELECT 1;\n\nSELECT 2;\n\n";
    EXPECT_EQ(at_caret(two, E::MYSQL, 10), "SELECT 2*1");  // the blank line between: the second
    EXPECT_EQ(at_caret(two, E::MYSQL, 9), "SELECT 1*1");   // just after the first's semicolon
    EXPECT_EQ(at_caret(two, E::MYSQL, 21), "SELECT 2*1");  // after the last, any later line
    EXPECT_EQ(at_caret(two, E::MYSQL, 0), "SELECT 1*1");

    // On a GO line: the batch above it, that many times.
    const char* batches = "SELECT 1\nSELECT 2\nGO 5\nSELECT 3\n";
    EXPECT_EQ(at_caret(batches, E::MSSQL, 19), "SELECT 1\nSELECT 2*5");
    EXPECT_EQ(at_caret(batches, E::MSSQL, 2), "SELECT 1\nSELECT 2*5");
    EXPECT_EQ(at_caret(batches, E::MSSQL, 24), "SELECT 3*1");
    // GOTO and GO_ are no GO lines; "go -- c" is.
    EXPECT_EQ(at_caret("SELECT 1\nGOTO x\n", E::MSSQL, 11), "SELECT 1\nGOTO x*1");
    EXPECT_EQ(at_caret("SELECT 1\ngo -- c\n", E::MSSQL, 10), "SELECT 1*1");
    // A line holding only GO inside a comment: a batch spans it, so the statement rule holds.
    EXPECT_EQ(at_caret("SELECT 1 /*\nGO\n*/", E::MSSQL, 13), "SELECT 1 /*\nGO\n*/*1");

    // A window in mid-text with no statement end before the caret: ask for more before.
    std::string text = "SELECT 1; SELECT 2222222222; SELECT 3;";
    auto all = marks_of(text, rules_of(E::MYSQL));
    std::vector<sql_mark_t> window;
    for (const auto& m : all)
        if (m.offset >= 12 && m.offset < 30) window.push_back(m);
    sql_statement_at_t s = sql_statement_from_marks(text, 20, window, rules_of(E::MYSQL), -1, 12, false);
    EXPECT_TRUE(s.need_before);
    EXPECT_EQ(s.statement, "");
}

// The editor's way: marks of a window around the caret, widened by four each time the answer
// asks for more; once it answers, the answer is the whole text's.
TEST(SqlPieces, WindowsAgreeWithTheWholeText) {
    const char* parts[] = {"SELECT 1",
                           ";",
                           " ",
                           "\n",
                           "\nGO\n",
                           "\nGO 2\n",
                           "/* c */",
                           "-- c\n",
                           "'a;b'",
                           "BEGIN",
                           "END",
                           "TRY",
                           "CATCH",
                           "IF @a = 1",
                           "ELSE",
                           "CREATE PROCEDURE p AS",
                           "x",
                           "DELIMITER $$\n",
                           "\nDELIMITER ;\n",
                           "$$",
                           "(",
                           ")"};
    std::mt19937 rng(11);
    for (int round = 0; round < (getenv("SQL_WINDOW_ROUNDS") ? atoi(getenv("SQL_WINDOW_ROUNDS")) : 400); round++) {
        E engine = round % 3 == 0 ? E::MSSQL : round % 3 == 1 ? E::MARIADB : E::POSTGRES;
        const sql_rules_t& rules = rules_of(engine);
        std::string text;
        size_t count = 20 + rng() % 200;
        for (size_t i = 0; i < count; i++) text += parts[rng() % (sizeof parts / sizeof *parts)];
        std::vector<sql_mark_t> marks;
        read_whole(text, rules, nullptr, &marks);
        // Chunk boundaries of the whole split: where a window may begin and end.
        std::vector<int64_t> cuts = {0};
        sql_stream_state_t state{};
        for (int64_t p = 0; p < (int64_t)text.size();) {
            p += read_sql_chunk(std::string_view(text).substr((size_t)p), rules, state, nullptr, nullptr).consumed;
            cuts.push_back(p);
        }
        const int64_t n = (int64_t)text.size();
        for (int probe = 0; probe < 5; probe++) {
            int64_t caret = (int64_t)(rng() % (text.size() + 1));
            sql_statement_at_t whole = sql_statement_from_marks(text, caret, marks, rules, -1, 0, true);
            for (int64_t step = 16;; step *= 4) {
                int64_t from = std::max<int64_t>(0, caret - step), to = std::min<int64_t>(n, caret + step);
                int64_t a = *std::prev(std::upper_bound(cuts.begin(), cuts.end(), from));
                int64_t b = *std::lower_bound(cuts.begin(), cuts.end(), to);
                bool complete = b >= n;
                std::vector<sql_mark_t> window;
                for (const auto& m : marks)
                    if (m.offset >= a && (m.offset < b || complete)) window.push_back(m);
                sql_statement_at_t s = sql_statement_from_marks(text, caret, window, rules, -1, a, complete);
                if (s.need_before || s.need_after) {
                    ASSERT_FALSE(a == 0 && complete) << "asked for more with the whole text";
                    continue;
                }
                ASSERT_EQ(s.statement, whole.statement)
                    << "caret " << caret << " window " << a << ".." << b << " text [" << text << "]";
                if (s.times_known) {
                    EXPECT_EQ(s.times, whole.times) << "caret " << caret;
                }
                break;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// SQLite splits as SQLite does
// ---------------------------------------------------------------------------------------------

// SQLite's own cut: each statement ends at the first semicolon where sqlite3_complete says the
// text so far is whole. Empty statements are dropped, as split_sql drops them.
std::vector<std::string> sqlite_cut(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] != ';') continue;
        std::string piece = text.substr(start, i + 1 - start);
        if (!sqlite3_complete(piece.c_str())) continue;
        piece.pop_back();
        size_t a = piece.find_first_not_of(" \t\r\n"), b = piece.find_last_not_of(" \t\r\n");
        if (a != std::string::npos) out.push_back(piece.substr(a, b + 1 - a));
        start = i + 1;
    }
    return out;
}

// Every statement form with every quoting of every name: the splitter cuts where SQLite does.
TEST(SqlRoutines, SqliteCutsWhereSqliteCompleteDoes) {
    const char* const spellings[] = {"%", "\"%\"", "[%]", "`%`", "'%'"};
    const char* const bases[] = {"orders", "log", "end", "begin", "case", "o;r", "a\"\"b", "x''y", "tr"};
    std::mt19937 rng(141);
    auto pick = [&](auto& list) { return list[rng() % (sizeof list / sizeof list[0])]; };
    auto name = [&] {
        std::string spelling = pick(spellings), base = pick(bases);
        // Each quoting takes only what it can hold; the plain spelling only a plain word.
        bool plain = spelling == "%", bracket = spelling[0] == '[', dq = spelling[0] == '"', sq = spelling[0] == '\'';
        bool holds = base.find_first_of(";\"'") == std::string::npos || (base.find(';') != std::string::npos && !plain);
        if ((plain && base != "orders" && base != "log" && base != "tr") || !holds ||
            (base.find("\"\"") != std::string::npos && !dq) || (base.find("''") != std::string::npos && !sq) ||
            (bracket && base.find(']') != std::string::npos))
            base = "orders";
        std::string out;
        for (char c : spelling) out += c == '%' ? base : std::string(1, c);
        return out;
    };
    auto body_statement = [&] {
        switch (rng() % 5) {
            case 0:
                return "INSERT INTO " + name() + " VALUES ('x;', " + name() + ")";
            case 1:
                return "UPDATE " + name() + " SET " + name() + " = CASE WHEN NEW.a THEN 'a;' ELSE 1 END";
            case 2:
                return std::string("SELECT RAISE(ABORT, 'no; END;')");
            case 3:
                return "DELETE FROM " + name() + " WHERE " + name() + " = 'q' /* ; END; */";
            default:
                return "INSERT INTO " + name() + " SELECT * FROM " + name() + " -- END;\n";
        }
    };
    auto statement = [&] {
        switch (rng() % 6) {
            case 0:
                return "CREATE TABLE " + name() + " (" + name() + " TEXT DEFAULT 'x;y', b)";
            case 1:
                return "CREATE VIEW " + name() + " AS SELECT CASE WHEN 1 THEN 'e;' END AS " + name();
            case 2:
                return "INSERT INTO " + name() + " VALUES ('a;b', " + name() + ")";
            case 3:
                return std::string(rng() % 2 ? "BEGIN TRANSACTION" : "COMMIT");
            default: {
                const char* const times[] = {"BEFORE", "AFTER", "INSTEAD OF"};
                const char* const events[] = {"INSERT", "DELETE", "UPDATE", "UPDATE OF a,"};
                std::string event = pick(events);
                if (event.back() == ',') event += " " + name();
                std::string text = std::string("CREATE ") + (rng() % 3 == 0 ? "TEMP " : "") + "TRIGGER " +
                                   (rng() % 3 == 0 ? "IF NOT EXISTS " : "") + name() + " " + pick(times) + " " + event +
                                   " ON " + name() + (rng() % 2 ? " FOR EACH ROW" : "");
                if (rng() % 2) text += " WHEN NEW." + name() + " = " + (rng() % 2 ? "'v;'" : name());
                text += rng() % 2 ? "\nBEGIN\n" : " BEGIN ";
                for (int n = 1 + (int)(rng() % 3); n > 0; n--) text += "  " + body_statement() + ";\n";
                return text + "END";
            }
        }
    };
    for (int round = 0; round < 400; round++) {
        std::string script;
        for (int n = 1 + (int)(rng() % 4); n > 0; n--) script += statement() + (rng() % 2 ? ";\n" : "; ");
        std::vector<std::string> ours;
        for (std::string_view piece : split_sql(script, rules_of(E::SQLITE), true)) ours.emplace_back(piece);
        ASSERT_EQ(ours, sqlite_cut(script)) << script;
    }
}

}  // namespace sql_statements_test
