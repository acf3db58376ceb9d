// MariaDB and MySQL statements read from their text: implicit commits as a table of cases (the
// server's own answers are checked in sql_classify_server_test).
#include "zevod/engines/mariadb/mariadb_text.h"

#include <gtest/gtest.h>

#include <string>

using namespace zevod;
using enum engine_t;

namespace mariadb_text_test {

// What an autocommit value that can't be read gives: the caller's flag.
enum expect_t { NO, YES, FLAG };

struct commit_case_t {
    std::string text;
    expect_t commits;
};

TEST(MariadbCommitsImplicitly, Cases) {
    const commit_case_t cases[] = {
        {"CREATE TABLE t (a int)", YES},
        {"create temporary table t (a int)", YES},
        {"(( LOCK TABLES t WRITE", YES},
        {"START TRANSACTION", YES},
        {"BEGIN", YES},
        {"begin work", YES},
        {"BEGIN NOT ATOMIC SELECT 1; END", NO},
        {"/*!40101 TRUNCATE t */", YES},
        {"SELECT 1", NO},
        {"(SELECT 1)", NO},
        {"INSERT INTO t VALUES (1)", NO},
        {"((", NO},
        {"", NO},
        {"'CREATE'", NO},
        // ANALYZE of tables commits; ANALYZE of a statement runs it.
        {"ANALYZE TABLE t", YES},
        {"ANALYZE NO_WRITE_TO_BINLOG TABLE t", YES},
        {"ANALYZE SELECT 1", NO},
        {"analyze format=json select 1", NO},
        {"ANALYZE (SELECT 1)", NO},
        // SET PASSWORD, and SET of the session's autocommit.
        {"SET PASSWORD FOR u = PASSWORD('x')", YES},
        {"SET autocommit = 1", YES},
        {"set AUTOCOMMIT=on", YES},
        {"SET autocommit := TRUE", YES},
        {"SET autocommit = 'ON'", YES},
        {"SET `autocommit` = 1", YES},
        {"SET @@autocommit = 1", YES},
        {"SET @@session.autocommit = 1", YES},
        {"SET SESSION autocommit = 1", YES},
        {"SET autocommit = 0", NO},
        {"SET autocommit = 'off'", NO},
        {"SET autocommit = DEFAULT", FLAG},
        {"SET autocommit = @saved", FLAG},
        {"SET autocommit = 1 + 0", FLAG},
        {"SET @x = 1, autocommit = 1", YES},
        {"SET sql_mode = CONCAT(@@sql_mode, ',x'), autocommit = 1", YES},
        {"SET autocommit = 0, autocommit = 1", YES},
        {"SET x = 1", NO},
        {"SET NAMES utf8mb4", NO},
        {"SET TRANSACTION READ ONLY", NO},
        // Global scopes: a scope keyword holds until the next one; "@@global." for its own item.
        {"SET GLOBAL autocommit = 1", NO},
        {"SET PERSIST_ONLY autocommit = 1", NO},
        {"SET @@global.autocommit = 1", NO},
        {"SET GLOBAL net_read_timeout = 30, autocommit = 1", NO},
        {"SET GLOBAL net_read_timeout = 30, SESSION autocommit = 1", YES},
        {"SET @@global.net_read_timeout = 30, autocommit = 1", YES},
        {"SET GLOBAL net_read_timeout = 30, @@session.autocommit = 1", YES},
        // A user variable of that name is not the setting.
        {"SET @autocommit = 1", NO},
        {"SET @`autocommit` = 1", NO},
        // SET STATEMENT ... FOR: the statement after FOR decides.
        {"SET STATEMENT max_statement_time = 10 FOR CREATE TABLE t2 (a int)", YES},
        {"SET STATEMENT max_statement_time = 10, sql_mode = (SELECT 'x') FOR SELECT 1", NO},
        {"SET STATEMENT a = 1 FOR SET STATEMENT b = 2 FOR ALTER TABLE t ADD c int", YES},
        {"SET STATEMENT max_statement_time = 10", NO},
        {"SET STATEMENT max_statement_time = 10 FOR", NO},
    };
    const sql_rules_t& rules = ENGINES[MARIADB].rules;
    for (const commit_case_t& c : cases) {
        for (bool flag : {false, true}) {
            bool expected = c.commits == YES || (c.commits == FLAG && flag);
            EXPECT_EQ(mariadb_commits_implicitly(MARIADB, c.text, rules, flag), expected)
                << c.text << " (unknown autocommit " << flag << ")";
        }
    }
    EXPECT_TRUE(mariadb_commits_implicitly(MYSQL, "RENAME TABLE a TO b", ENGINES[MYSQL].rules, false));
    EXPECT_FALSE(mariadb_commits_implicitly(MYSQL, "DO 1", ENGINES[MYSQL].rules, true));
}

struct xa_case_t {
    std::string text;
    xa_statement_kind_t kind;
    std::string xid;
};

TEST(MariadbXaStatement, KindsAndNormalisedIds) {
    using enum xa_statement_kind_t;
    const xa_case_t cases[] = {
        {"XA START 'a','b',3", START, "X'61',X'62',3"},
        {"XA START X'61',X'62',3", START, "X'61',X'62',3"},
        {"xa begin 0x61 , _binary'b' , 0x3", START, "X'61',X'62',3"},
        {"XA START 'a'", START, "X'61',X'',1"},
        {"XA START _latin1 'a', N'b'", START, "X'61',X'62',1"},
        {"XA END \"a\" SUSPEND", END, "X'61',X'',1"},
        {"XA PREPARE 'it''s', 'x\\'y', 007", PREPARE, "X'69742773',X'782779',7"},
        {"XA COMMIT 'ab' ONE PHASE", COMMIT, "X'6162',X'',1"},
        {"/* c */ XA ROLLBACK x'00fF', ''", ROLLBACK, "X'00FF',X'',1"},
        {"XA RECOVER", RECOVER, ""},
        {"XA RECOVER FORMAT='SQL'", RECOVER, ""},
        // Ids that can't be read.
        {"XA START", START, ""},
        {"XA START 'a', ", START, ""},
        {"XA START 'a', 'b', -1", START, ""},
        {"XA START x '61'", START, ""},
        {"XA START X'6'", START, ""},
        {"XA START 0x6G", START, ""},
        {"XA START abc", START, ""},
        {"XA JOIN 'a'", NONE, ""},
        {"SELECT 'XA START'", NONE, ""},
        {"XA", NONE, ""},
        {"", NONE, ""},
    };
    const sql_rules_t& rules = ENGINES[MARIADB].rules;
    for (const xa_case_t& c : cases) {
        xa_statement_t xa = mariadb_xa_statement(c.text, rules);
        EXPECT_EQ(xa.kind, c.kind) << c.text;
        EXPECT_EQ(xa.xid, c.xid) << c.text;
    }
    // Without backslash escapes a backslash is a byte of the id.
    sql_rules_t plain = rules;
    plain.backslash_escapes = false;
    EXPECT_EQ(mariadb_xa_statement("XA START 'a\\'", plain).xid, "X'615C',X'',1");
}

}  // namespace
