// The SQL formatter: layout examples as a table, join words, and two properties over a corpus
// and random texts under every engine's rules: formatting keeps the code tokens (words compared
// ignoring case) and formatting a formatted text changes nothing.
#include "zevod/sql_format.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "zevod/sql_text.h"

using namespace zevod;
using enum engine_t;

namespace sql_format_test {

struct format_case_t {
    engine_t engine;
    std::string text;
    std::string formatted;
};

TEST(FormatSql, Examples) {
    const format_case_t cases[] = {
        {MARIADB, "", ""},
        {MARIADB, "     ", ""},
        {MARIADB, "\n\n\n", "\n\n\n"},
        {MARIADB, "select a, b from t where x = 1 and y = 2 order by a",
         "SELECT a, b\nFROM t\nWHERE x = 1\n  AND y = 2\nORDER BY a"},
        // Strings, quoted names and comments are not touched; a sub-query's clauses still break.
        {MARIADB, "select 'from x where' as `where` from t", "SELECT 'from x where' AS `where`\nFROM t"},
        {POSTGRES, "select \"from\" from t -- where and\n", "SELECT \"from\"\nFROM t -- where and\n"},
        {MARIADB, "select * from (select a from u) s", "SELECT *\nFROM (SELECT a\nFROM u) s"},
        // A clause word that starts a line gets no second break; blank lines stay.
        {MARIADB, "select a\nfrom t\n\nwhere b", "SELECT a\nFROM t\n\nWHERE b"},
        // Indentation and trailing blanks go, a tab inside a line is one blank, CRLF becomes LF.
        {MARIADB, "   select a   \n    from\tt   ", "SELECT a\nFROM t"},
        {MARIADB, "select a\r\nfrom t\r\n", "SELECT a\nFROM t\n"},
        // Keywords and function names are upper-cased; names keep their case.
        {MARIADB, "select count(*) from MyTable, mytable", "SELECT COUNT(*)\nFROM MyTable, mytable"},
        // A function name is a call only before "(": elsewhere it is a column's name.
        {MARIADB, "select avg(length), length , max (x) from t", "SELECT AVG(length), length , MAX (x)\nFROM t"},
        {POSTGRES, "select year, lower\n(name) from t", "SELECT year, LOWER\n(name)\nFROM t"},
        // Join words.
        {MARIADB, "select * from a LEFT JOIN b on a.x = b.x", "SELECT *\nFROM a\nLEFT JOIN b ON a.x = b.x"},
        {MARIADB, "select * from a left outer join b", "SELECT *\nFROM a\nLEFT OUTER JOIN b"},
        {MARIADB, "select * from a inner join b", "SELECT *\nFROM a\nINNER JOIN b"},
        {MARIADB, "select * from a cross join b", "SELECT *\nFROM a CROSS JOIN b"},
        {MARIADB, "select * from a full join b", "SELECT *\nFROM a full\nJOIN b"},
        // A word glued to "--" gets no break: after a break the dashes would start a comment.
        {MARIADB, "select a--and b from t", "SELECT a--AND b\nFROM t"},
        // AND and OR are always indented by two blanks: inside parentheses, in BETWEEN, and
        // when they already start a line (so that formatting again changes nothing).
        {MARIADB, "where (a or b) and c between 1 and 2", "WHERE (a\n  OR b)\n  AND c BETWEEN 1\n  AND 2"},
        {MARIADB, "where a\n    and b", "WHERE a\n  AND b"},
        {MARIADB, "select 1 union select 2", "SELECT 1\nUNION SELECT 2"},
        {MARIADB, "select 1 group by a having b limit 3", "SELECT 1\nGROUP BY a\nHAVING b\nLIMIT 3"},
        // A carriage return that ends a line comment stays a line end, or the code after it
        // would become part of the comment.
        {MSSQL, "select 1 -- note\rfrom t", "SELECT 1 -- note\nFROM t"},
        {MSSQL, "select 1 -- note\rx", "SELECT 1 -- note\nx"},
        // A string left open at the end keeps its own blanks.
        {MARIADB, "select 'abc   ", "SELECT 'abc   "},
        {MARIADB, "select 1   ", "SELECT 1"},
    };
    for (const format_case_t& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(format_sql(c.text, ENGINES[c.engine].rules), c.formatted);
    }
}

TEST(FollowsJoinWord, Cases) {
    struct join_case_t {
        std::string text;
        int64_t offset;
        bool follows;
    };
    const join_case_t cases[] = {
        {"a LEFT JOIN b", 7, true},       {"a left \t join b", 9, true}, {"a CROSS JOIN b", 8, true},
        {"a LEFT OUTER JOIN b", 7, true}, {"a FULL JOIN b", 7, false},   {"a NATURAL JOIN b", 10, false},
        {"a LEFT\nJOIN b", 7, false},     {"JOIN b", 0, false},          {"a LEFT WHERE", 7, false},
        {"a xLEFT JOIN b", 8, false},     {"a LEFT JOINS", 7, false},    {"a LEFT /*c*/ JOIN", 13, false},
    };
    for (const join_case_t& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(follows_join_word(c.text, c.offset), c.follows);
    }
}

// Code tokens of the text, words upper-cased (the formatter re-cases keywords).
std::vector<std::string> code_of(std::string_view text, const sql_rules_t& rules) {
    sql_code_tokens_t code = sql_code_tokens(text, rules);
    std::vector<std::string> out;
    for (size_t i = 0; i < code.texts.size(); i++)
        out.push_back(code.kinds[i] == sql_token_kind_t::WORD ? uppercase(code.texts[i]) : std::string(code.texts[i]));
    return out;
}

void expect_stable(std::string_view text) {
    for (int e = 0; e < ENGINE_COUNT; e++) {
        const sql_rules_t& rules = ENGINES[(engine_t)e].rules;
        std::string once = format_sql(text, rules);
        ASSERT_EQ(code_of(once, rules), code_of(text, rules)) << "engine " << e << " text: " << text;
        ASSERT_EQ(format_sql(once, rules), once) << "engine " << e << " text: " << text;
    }
}

TEST(FormatSql, KeepsCodeAndIsStable) {
    const char* corpus[] = {
        "select a, b from t where x = 1 and y = 2 order by a",
        "SELECT $$ from $$, $tag$ where\n and $tag$ FROM t",
        "select /*!50001 distinct */ a from t where b or c",
        "select E'a\\' from' from t",
        "select N'x' from [a b] where \"q\" and `r`",
        "DELIMITER //\ncreate procedure p() begin select 1 from t; end //\nDELIMITER ;\n",
        "select 1\nGO\nselect 2 from t\r\n  GO 3\n",
        "select a -- c\r from t # h\r\n where x\n\tand y",
        "-- only a comment   ",
        "select 'unterminated from  ",
        "/* open comment where   ",
        "select @from, @@session.limit, $1 from t",
        "select x.order, y.from from t",
        "select 1 --\tfrom\nfrom t",
        "select 1--2 from t",
        "CREATE TABLE t (a int) ; INSERT INTO t VALUES (1) ; select * from t left join u using (a)",
    };
    for (const char* text : corpus) expect_stable(text);
}

TEST(FormatSql, KeepsCodeAndIsStableOnRandomTexts) {
    // Texts from a small alphabet of SQL pieces and troublesome bytes.
    const char* pieces[] = {
        " ",    "  ",    "\t",        "\n", "\r",  "\r\n", "select",   "from",  "where", "and", "OR", "left",
        "join", "outer", "cross",     "x",  "'",   "\"",   "`",        "[",     "]",     "--",  "#",  "/*",
        "*/",   "$$",    "$a$",       "e'", "\\",  "(",    ")",        ",",     ";",     ".",   "@",  "1",
        "1e5",  "GO",    "DELIMITER", "//", "/*!", "/*M!", "\xc3\xa9", "count", "-",     "=",   "N'", "\f",
    };
    std::mt19937 random(1234);
    for (int round = 0; round < 3000; round++) {
        std::string text;
        int count = (int)(random() % 24);
        for (int i = 0; i < count; i++) text += pieces[random() % std::size(pieces)];
        expect_stable(text);
        if (HasFatalFailure()) return;
    }
}

}  // namespace
