// Every engine's reply reader against values it can't find memory for: a single allocation above
// a limit the test sets fails as if memory ran out, and the value built while the reply is read
// (a binary cell's hex text, a text decoded from its code page, a column's name) then ends the
// query with the no-memory sentence, never the program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/tds_peer.h"
#include "support/counting_new.h"
#include "support/postgres_wire.h"
#include "zevod/engines/mariadb/mariadb_protocol.h"
#include "zevod/engines/mssql/mssql_protocol.h"
#include "zevod/engines/postgres/postgres_protocol.h"

namespace reply_memory_test {

using namespace zevod;
using namespace std::string_literals;

constexpr size_t LIMIT = 12000;
constexpr size_t CELL = 8000;  // fits under the limit; its hex text or UTF-8 form does not
const std::string NO_MEMORY = "there was no memory to hold more of the result (1 rows had come)";

// Sets the limit for its scope.
struct limited_t {
    limited_t() { counting_new::fail_above = LIMIT; }
    ~limited_t() { counting_new::fail_above = 0; }
};

std::string le16(uint32_t v) {
    return {(char)(v & 0xFF), (char)((v >> 8) & 0xFF)};
}
std::string lenenc(std::string_view text) {
    if (text.size() < 251) return std::string(1, (char)text.size()) + std::string(text);
    return "\xFC"s + le16((uint32_t)text.size()) + std::string(text);
}
std::string mariadb_column(uint8_t type, uint16_t collation) {
    return lenenc("def") + lenenc("db") + lenenc("t") + lenenc("t") + lenenc("c") + lenenc("c") + "\x0c" +
           le16(collation) + le16(0xFFFF) + le16(0) + std::string(1, (char)type) + le16(0) + std::string(3, '\0');
}

// A binary cell's hex text is written straight into the counted cells, so it arrives whole under a
// limit its temporary copy would pass; a latin1 cell's UTF-8 form is still made aside and fails
// cleanly.
TEST(ReplyMemory, MariadbBinaryAndDecodedCells) {
    struct {
        const char* name;
        uint16_t collation;  // 63 binary: hex text; 8 latin1: decoded to UTF-8
        char byte;
        bool arrives;
    } cases[] = {{"binary", 63, 'x', true}, {"latin1", 8, '\xE9', false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        result_t result;
        mariadb_reply_t reply;
        reply.current = &result;
        reply.capabilities = mariadb_capability::PROTOCOL_41 | mariadb_capability::DEPRECATE_EOF;
        const std::vector<std::string> packets = {"\x01"s, mariadb_column(252, c.collation),
                                                  lenenc(std::string(CELL, c.byte))};
        mariadb_reply_state_t state = mariadb_reply_state_t::FIRST;
        {
            limited_t limited;
            for (const std::string& p : packets) state = take_mariadb_packet(reply, p);
        }
        if (c.arrives) {
            EXPECT_NE(state, mariadb_reply_state_t::FAILED) << reply.failure;
            ASSERT_EQ(result.row_count, 1);
            std::string hex = "0x";
            for (size_t i = 0; i < CELL; i++) hex += "78";
            EXPECT_EQ(read_result_cell(result, 0, 0).text, hex);
        } else {
            EXPECT_EQ(state, mariadb_reply_state_t::FAILED);
            EXPECT_EQ(reply.failure, NO_MEMORY);
        }
    }
}

TEST(ReplyMemory, MssqlFormattedValue) {
    using test::le;
    mssql_reply_t reply;
    const std::string bytes = test::colmetadata({test::column("\xA5"s + le(CELL, 2), "b")}) +
                              test::row({le(CELL, 2) + std::string(CELL, 'x')}) + test::done(0xFD, 0x10, 1);
    int64_t consumed = 0;
    std::string failure;
    mssql_step_t step;
    {
        limited_t limited;
        step = take_mssql_tokens(reply, bytes, consumed, true, failure);
    }
    EXPECT_EQ(step, mssql_step_t::LOST_SYNC);
    EXPECT_EQ(failure, NO_MEMORY);
}

TEST(ReplyMemory, PostgresColumnName) {
    postgres_t postgres;
    postgres_query_t query;
    std::string name(2 * LIMIT, 'n');
    std::string body = test::be16(1) + name + '\0' + test::be32(0) + test::be16(0) + test::be32(25) +
                       test::be16(0xFFFF) + test::be32(0xFFFFFFFF) + test::be16(0);
    std::string failure;
    postgres_step_t step;
    {
        limited_t limited;
        step = take_postgres_query_message(postgres, query, {'T', body}, failure);
    }
    EXPECT_EQ(step, postgres_step_t::LOST_SYNC);
    EXPECT_EQ(failure, "there was no memory to hold more of the result (0 rows had come)");
}

// A text cell that isn't UTF-8 is written in hex straight into the cells: no temporary of twice
// its size is made beside them.
TEST(ReplyMemory, PostgresCellThatIsNotUtf8) {
    postgres_t postgres;
    postgres_query_t query;
    std::string failure;
    std::string description = test::be16(1) + "t"s + '\0' + test::be32(0) + test::be16(0) + test::be32(25) +
                              test::be16(0xFFFF) + test::be32(0xFFFFFFFF) + test::be16(0);
    ASSERT_EQ(take_postgres_query_message(postgres, query, {'T', description}, failure), postgres_step_t::MORE);
    std::string row = test::be16(1) + test::be32((uint32_t)CELL) + std::string(CELL, '\xE9');
    postgres_step_t step;
    {
        limited_t limited;
        step = take_postgres_query_message(postgres, query, {'D', row}, failure);
    }
    EXPECT_EQ(step, postgres_step_t::MORE) << failure;
    ASSERT_EQ(query.result.row_count, 1);
    std::string hex = "0x";
    for (size_t i = 0; i < CELL; i++) hex += "e9";
    EXPECT_EQ(read_result_cell(query.result, 0, 0).text, hex);
    EXPECT_TRUE(postgres.text_not_utf8);
}

}  // namespace reply_memory_test
