// PostgreSQL prepared-transaction statements: kinds, and ids re-quoted into one form whatever
// literal spelled them (the server's own answer is checked in sql_classify_server_test).
#include "zevod/engines/postgres/postgres_text.h"

#include <gtest/gtest.h>

#include <string>

using namespace zevod;

namespace postgres_text_test {

struct xa_case_t {
    std::string text;
    xa_statement_kind_t kind;
    std::string gid;
};

TEST(PostgresXaStatement, KindsAndRequotedIds) {
    using enum xa_statement_kind_t;
    const xa_case_t cases[] = {
        {"PREPARE TRANSACTION 'a''b'", PREPARE, "'a''b'"},
        {"prepare transaction $$a'b$$", PREPARE, "'a''b'"},
        {"PREPARE TRANSACTION $t$a'b$t$;", PREPARE, "'a''b'"},
        {"PREPARE TRANSACTION E'a\\'b'", PREPARE, "'a''b'"},
        {"COMMIT PREPARED 'x'", COMMIT, "'x'"},
        {"/* c */ Rollback Prepared 'x'", ROLLBACK, "'x'"},
        {"COMMIT PREPARED E'back\\\\slash'", COMMIT, "E'back\\\\slash'"},
        {"COMMIT PREPARED 'back\\slash'", COMMIT, "E'back\\\\slash'"},
        // No string literal.
        {"PREPARE TRANSACTION", NONE, ""},
        {"PREPARE TRANSACTION x", NONE, ""},
        {"COMMIT PREPARED", COMMIT, ""},
        {"ROLLBACK PREPARED 42", ROLLBACK, ""},
        {"PREPARE p AS SELECT 1", NONE, ""},
        {"COMMIT", NONE, ""},
        {"ROLLBACK TO SAVEPOINT s", NONE, ""},
        {"", NONE, ""},
    };
    const sql_rules_t& rules = ENGINES[engine_t::POSTGRES].rules;
    for (const xa_case_t& c : cases) {
        xa_statement_t xa = postgres_xa_statement(c.text, rules);
        EXPECT_EQ(xa.kind, c.kind) << c.text;
        EXPECT_EQ(xa.xid, c.gid) << c.text;
    }
}

}  // namespace
