// The PostgreSQL statement follower through follow_session_statements: transactions holding state
// pending until they end, settings and roles, LISTEN channels, prepared statements, held cursors
// and DISCARD. Each case is one text on a connection that never opened.
#include <gtest/gtest.h>

#include "zevod/session.h"

namespace postgres_follow_test {

using namespace zevod;
namespace ss = session_state;

TEST(PostgresFollow, Cases) {
    struct {
        const char* sql;
        bool took_effect;
        bool open_before;  // a transaction was open before the text
        session_state_t state, pending;
        bool in_temp_tables;
    } cases[] = {
        {"BEGIN; SET work_mem = '8MB'; COMMIT", true, false, ss::SETTINGS, 0, false},
        {"BEGIN; SET work_mem = '8MB'", true, false, 0, ss::SETTINGS, false},
        {"START TRANSACTION; LISTEN c; ROLLBACK", true, false, 0, 0, false},
        {"LISTEN c; ROLLBACK", false, true, ss::LISTENING, 0, false},  // a failed rollback drops nothing
        {"SET x.y = 1; ROLLBACK TO SAVEPOINT s", true, true, 0, ss::SETTINGS, false},
        {"PREPARE p AS SELECT 1; ROLLBACK PREPARED 'g'", true, true, 0, ss::PREPARED, false},
        {"PREPARE p AS SELECT 1; END", true, true, ss::PREPARED, 0, false},
        {"PREPARE p AS SELECT 1; PREPARE TRANSACTION 'g'", true, true, ss::PREPARED, 0, false},
        {"SET ROLE r", true, false, ss::IDENTITY, 0, false},
        {"SET SESSION AUTHORIZATION u", true, false, ss::IDENTITY, 0, false},
        {"SET SESSION work_mem = '1MB'", true, false, ss::SETTINGS, 0, false},
        {"SET LOCAL work_mem = '1MB'; SET TRANSACTION READ ONLY; SET CONSTRAINTS ALL DEFERRED", true, true, 0, 0,
         false},
        {"RESET work_mem", true, false, ss::SETTINGS, 0, false},
        {"DECLARE c CURSOR WITH HOLD FOR SELECT 1", true, false, ss::CURSORS, 0, false},
        {"DECLARE c CURSOR FOR SELECT 1 WITH HOLD", true, true, 0, 0, false},
        {"LISTEN a; UNLISTEN *", true, false, 0, 0, false},
        {"LISTEN a; UNLISTEN a", true, false, ss::LISTENING, 0, false},
        {"PREPARE p AS SELECT 1; DEALLOCATE PREPARE ALL", true, false, 0, 0, false},
        {"PREPARE p AS SELECT 1; DEALLOCATE p", true, false, ss::PREPARED, 0, false},
        {"CREATE TEMP TABLE t (a int); LISTEN c; DISCARD ALL", true, false, 0, 0, false},
        {"CREATE TEMP TABLE t (a int); LISTEN c; DISCARD TEMP", true, false, ss::LISTENING, 0, false},
        {"CREATE TEMP TABLE t (a int); DISCARD ALL", false, false, 0, 0, true},
        {"SELECT pg_advisory_lock(1)", true, false, ss::NAMED_LOCKS, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        connection_t connection;
        connection.engine = engine_t::POSTGRES;
        follow_session_statements(connection, c.sql, ENGINES[engine_t::POSTGRES].rules, c.open_before, c.took_effect);
        EXPECT_EQ(connection.session.state, c.state);
        EXPECT_EQ(connection.session.pending, c.pending);
        EXPECT_EQ(!connection.session.temp_tables.empty(), c.in_temp_tables);
    }
}

}  // namespace
