// The PostgreSQL reply decoder without a server: malformed rows after good ones end the reply
// in lost sync and leave the result as the good rows made it (one cell per column per row);
// command tags give their counts, and a number too long to be one gives none.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "zevod/engines/postgres/postgres_protocol.h"

using namespace zevod;

namespace postgres_reply_test {

void be16(std::string& s, uint16_t v) {
    s += (char)(v >> 8);
    s += (char)v;
}

void be32(std::string& s, uint32_t v) {
    be16(s, (uint16_t)(v >> 16));
    be16(s, (uint16_t)v);
}

// Two text columns, a and b.
std::string two_columns() {
    std::string s;
    be16(s, 2);
    for (const char* name : {"a", "b"}) {
        s += name;
        s += '\0';
        be32(s, 0);
        be16(s, 0);
        be32(s, 25);  // text
        be16(s, 0xffff);
        be32(s, 0xffffffff);
        be16(s, 0);
    }
    return s;
}

std::string row(std::string_view a, std::string_view b) {
    std::string s;
    be16(s, 2);
    be32(s, (uint32_t)a.size());
    s += a;
    be32(s, (uint32_t)b.size());
    s += b;
    return s;
}

TEST(PostgresReply, MalformedRowLeavesTheGoodRowsWhole) {
    std::string good = row("1", "x");
    std::string truncated = row("2", "yy");
    truncated.pop_back();
    std::string negative;
    be16(negative, 2);
    be32(negative, 1);
    negative += "2";
    be32(negative, 0xfffffffe);  // a length below -1
    std::string trailing = row("2", "y") + "z";
    const std::string bad_rows[] = {truncated, negative, trailing};

    for (const std::string& bad : bad_rows) {
        postgres_t postgres;
        postgres_query_t query;
        query.sql = "SELECT a, b FROM t";
        std::string failure;
        std::string columns = two_columns();
        ASSERT_EQ(take_postgres_query_message(postgres, query, {'T', columns}, failure), postgres_step_t::MORE);
        ASSERT_EQ(take_postgres_query_message(postgres, query, {'D', good}, failure), postgres_step_t::MORE);
        EXPECT_EQ(take_postgres_query_message(postgres, query, {'D', bad}, failure), postgres_step_t::LOST_SYNC);
        EXPECT_FALSE(failure.empty());
        const result_t& result = query.result;
        EXPECT_EQ(result.row_count, 1);
        ASSERT_EQ(result.cells.size(), 2u);
        EXPECT_EQ(result.cell_bytes.count, 2);
        EXPECT_EQ(
            std::string((const char*)result.cell_bytes.data + result.cells[1].offset, (size_t)result.cells[1].length),
            "x");
    }
}

TEST(PostgresReply, CommandTagCounts) {
    struct tag_case_t {
        std::string tag;
        int64_t affected;
        bool unknown;
    };
    const tag_case_t cases[] = {
        {"INSERT 0 5", 5, false},
        {"SELECT 999999999999999999", 999999999999999999, false},
        {"SELECT 30000000000000000000000", 0, true},  // too long to be a count, never added up
        {"DELETE 18446744073709551615", 0, true},     // no s64 holds it
        {"UPDATE 12x", 0, true},
        {"CREATE TABLE", 0, true},
    };
    for (const tag_case_t& c : cases) {
        postgres_t postgres;
        postgres_query_t query;
        std::string failure;
        std::string body = c.tag + '\0';
        ASSERT_EQ(take_postgres_query_message(postgres, query, {'C', body}, failure), postgres_step_t::MORE) << c.tag;
        EXPECT_EQ(query.result.count_unknown, c.unknown) << c.tag;
        if (!c.unknown) {
            EXPECT_EQ(query.result.affected_rows, c.affected) << c.tag;
        }
    }
}

// An error's text is the server's to size: a 10 MB one keeps its start (whole characters) and
// says it was cut, while a short one stays as it came.
TEST(PostgresReply, LongErrorTextsAreCut) {
    auto error_body = [](const std::string& message) {
        std::string body;
        for (auto [field, text] :
             {std::pair<char, std::string>{'S', "ERROR"}, {'V', "ERROR"}, {'C', "XX000"}, {'M', message}}) {
            body += field;
            body += text;
            body += '\0';
        }
        return body + '\0';
    };
    for (const std::string& message : {std::string("relation \"nope\" does not exist"),
                                       "é" + std::string(10 * 1024 * 1024, 'x'), std::string(65535, 'x') + "é"}) {
        postgres_t postgres;
        postgres_query_t query;
        query.sql = "SELECT 1";
        std::string failure;
        take_postgres_query_message(postgres, query, {'E', error_body(message)}, failure);
        const std::string& error = query.result.error;
        if (message.size() <= (size_t)ERROR_TEXT_LIMIT) {
            EXPECT_EQ(error, message);
            continue;
        }
        std::string note =
            "…\n(the server's message was cut here: it held " + std::to_string(message.size()) + " bytes)";
        ASSERT_LE(error.size(), (size_t)ERROR_TEXT_LIMIT + note.size());
        EXPECT_TRUE(error.ends_with(note));
        std::string kept = error.substr(0, error.size() - note.size());
        EXPECT_EQ(kept, message.substr(0, kept.size())) << "the start is kept";
        EXPECT_GE(kept.size(), (size_t)ERROR_TEXT_LIMIT - 3) << "cut only back to a character boundary";
    }
}

}  // namespace postgres_reply_test
