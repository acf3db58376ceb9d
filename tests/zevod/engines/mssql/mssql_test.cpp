// The SQL Server engine against the scripted TDS peer on loopback: logins (accepted, refused, a
// server that insists on TLS, TLS inside the pre-login with a pinned test certificate), batches
// with several result sets and the common types cut across small packets, errors and notices with
// their lines, ENVCHANGE (database, transactions, packet size), attention during a long reply
// (plain and through TLS), and a damaged token stream.
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <thread>

#include "base/message.h"
#include "fixtures/tds_peer.h"
#include "support/memory_scan.h"
#include "zevod/connection.h"
#include "zevod/crypto.h"
#include "zevod/dialect.h"
#include "zevod/engines/mssql/mssql_protocol.h"
#include "zevod/session.h"

namespace mssql_test {

using namespace zevod;
using test::colmetadata;
using test::column;
using test::done;
using test::envchange;
using test::le;
using test::row;
using test::operator""_b;

constexpr uint8_t DONE = 0xFD;

std::vector<test::tds_step_t> login_steps(uint32_t options = 0x28) {
    return {{test::login_ok_reply()}, {test::options_reply(options)}, {test::session_start_reply()}};
}

connection_target_t target_for(const test::tds_peer_t& peer) {
    connection_target_t target;
    target.host = "127.0.0.1";
    target.port = peer.port;
    target.user = "sa";
    target.password = "Pässword1";
    return target;
}

std::string cell(const result_t& r, int64_t row_index, int64_t column_index) {
    cell_value_t v = read_result_cell(r, row_index, column_index);
    return v.is_null ? "NULL" : std::string(v.text);
}

// The UTF-8 text of UTF-16LE bytes.
std::string ascii_of_utf16(std::string_view bytes) {
    std::string out;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) out += bytes[i];
    return out;
}

TEST(Mssql, LoginReadsVersionSessionAndOptions) {
    test::tds_peer_options_t options;
    options.steps = login_steps(0x2 | 0x28);  // IMPLICIT_TRANSACTIONS on
    test::tds_peer_t peer(options);
    connection_t c;
    connect_status_t status = connect(c, engine_t::MSSQL, target_for(peer), "shop", "Vornel test", nullptr);
    ASSERT_TRUE(status.ok) << status.error;
    EXPECT_TRUE(p_connection_is_open(c));
    EXPECT_EQ(p_connection_common(c).server_version, "16.0.1000");
    EXPECT_EQ(p_connection_common(c).session_id, 53u);
    EXPECT_EQ(p_connection_common(c).session_start, "2026-12-14 07:00:00.123");
    EXPECT_TRUE(p_autocommit_off(c));
    EXPECT_EQ(c.mssql.login_options, 0x2au);
    close_connection(c);
    peer.join();

    ASSERT_EQ(peer.received.size(), 4u);
    EXPECT_EQ(peer.received[0].type, 18);
    // The pre-login declines encryption: the ENCRYPTION option's byte is 2.
    EXPECT_EQ(peer.received[0].payload[(uint8_t)peer.received[0].payload[7]], 2);
    const std::string& login = peer.received[1].payload;
    EXPECT_EQ(peer.received[1].type, 16);
    EXPECT_EQ(login.substr(4, 4), std::string("\x04\x00\x00\x74", 4));  // TDS 7.4
    auto field = [&](int index) {
        int at = 36 + index * 4;
        size_t offset = (uint8_t)login[at] | (uint8_t)login[at + 1] << 8;
        size_t count = (uint8_t)login[at + 2] | (uint8_t)login[at + 3] << 8;
        return login.substr(offset, count * 2);
    };
    EXPECT_EQ(ascii_of_utf16(field(1)), "sa");
    EXPECT_EQ(ascii_of_utf16(field(3)), "Vornel test");
    EXPECT_EQ(ascii_of_utf16(field(8)), "shop");
    // The password is obfuscated: undoing it (XOR 0xA5, swap nibbles) gives UTF-16 back.
    std::string password = field(2);
    for (char& ch : password) {
        uint8_t b = (uint8_t)ch ^ 0xA5;
        ch = (char)((b << 4) | (b >> 4));
    }
    EXPECT_EQ(password, utf16_of("Pässword1"));
    EXPECT_EQ(login.find("P\0\xE4\0", 0, 4), std::string::npos);
    EXPECT_EQ(ascii_of_utf16(peer.received[2].payload.substr(22)), "SELECT @@OPTIONS");
}

// The obfuscated password is the password (a nibble swap and a xor undo it): building the login
// leaves no copy of it behind but the payload, which the caller wipes once it is sent.
TEST(Mssql, Login7PayloadLeavesNoObfuscatedPasswordBehind) {
    std::string needle;
    {
        std::string password = "tds-Zq8#known-to-this-test-only-and-long-enough-ok";
        std::string obfuscated = mssql_obfuscated_password(password);
        needle = test::shifted(std::string_view(obfuscated).substr(obfuscated.size() - 24));
        wipe_secret(obfuscated);
        std::string payload =
            mssql_login7_payload("client-host", "sa", password, "Vornel", "server.example", "shop", 4096, "");
        EXPECT_EQ(test::copies_in_memory(needle), 1);  // the payload's own
        wipe_secret(payload);
        wipe_secret(password);
    }
    EXPECT_EQ(test::copies_in_memory(needle), 0);
}

TEST(Mssql, LoginRefusals) {
    struct case_t {
        const char* name;
        uint8_t encryption;
        std::vector<test::tds_step_t> steps;
        const char* error;
    };
    const case_t cases[] = {
        {"wrong password",
         2,
         {test::message_token(true, 18456, 14, "Login failed for user 'sa'.", 1) + done(DONE, 2, 0)},
         "Login failed for user 'sa'."},
        {"server insists on TLS", 3, {}, "the server requires TLS: turn TLS on for this connection"},
        {"no acknowledgement", 2, {done(DONE, 0, 0)}, "the server did not accept the login and said nothing about why"},
        {"error without a message",
         2,
         {test::message_token(true, 18456, 14, "", 1) + done(DONE, 2, 0)},
         "the server sent an error without a message (error 18456, severity 14, state 1)"},
        {"options unreadable",
         2,
         {test::login_ok_reply(),
          test::message_token(true, 229, 14, "SELECT permission was denied.", 1) + done(DONE, 2, 0)},
         "could not read whether the session runs with IMPLICIT_TRANSACTIONS on: SELECT permission was denied."},
        {"closed during the login", 2, {test::tds_step_t()}, nullptr},
        // A login reply past the login's message limit is said to be that, not a bad header.
        {"reply over the limit",
         2,
         {test::message_token(false, 5701, 0, std::string(32700, 'x'), 1) +
          test::message_token(false, 5701, 0, std::string(1000, 'y'), 1) + done(DONE, 0, 0)},
         "the server sent a message larger than 65536 bytes"},
    };
    for (const case_t& k : cases) {
        SCOPED_TRACE(k.name);
        test::tds_peer_options_t options;
        options.encryption = k.encryption;
        options.steps = k.steps;
        if (!k.error) options.steps[0].close_instead = true;
        test::tds_peer_t peer(options);
        connection_t c;
        connect_status_t status = connect(c, engine_t::MSSQL, target_for(peer), "", "Vornel", nullptr);
        EXPECT_FALSE(status.ok);
        if (k.error)
            EXPECT_EQ(status.error, k.error);
        else
            EXPECT_NE(status.error.find("the connection was lost during the login"), std::string::npos) << status.error;
        EXPECT_FALSE(p_connection_is_open(c));
    }
}

TEST(Mssql, TlsInsidePreLoginWithPin) {
    test::certificate_t leaf = test::make_certificate("sqlpeer", "DNS:sqlpeer", nullptr, false);
    for (bool pinned : {true, false}) {
        SCOPED_TRACE(pinned ? "pinned" : "not trusted");
        test::tds_peer_options_t options;
        options.encryption = 1;
        options.leaf = &leaf;
        options.steps = login_steps();
        options.steps.push_back({colmetadata({column("\x38", "n")}) + row({le(7, 4)}) + done(DONE, 0x10, 1)});
        test::tds_peer_t peer(options);
        connection_t c;
        connection_target_t target = target_for(peer);
        target.tls = true;
        if (pinned) target.tls_pin = leaf.fingerprint();
        connect_status_t status = connect(c, engine_t::MSSQL, target, "", "Vornel", nullptr);
        if (!pinned) {
            EXPECT_FALSE(status.ok);
            EXPECT_NE(status.error.find(leaf.fingerprint()), std::string::npos) << status.error;
            continue;
        }
        ASSERT_TRUE(status.ok) << status.error;
        EXPECT_EQ(c.mssql.socket.tls.urgent_count, 8);
        result_t r = raw_query(c, "SELECT 7", 0, nullptr, nullptr, 0);
        ASSERT_EQ(r.kind, result_kind_t::ROWS) << r.error;
        EXPECT_EQ(cell(r, 0, 0), "7");
        close_connection(c);
        peer.join();
        EXPECT_TRUE(peer.tls_done);
        // The pre-login asked for encryption.
        EXPECT_EQ(peer.received[0].payload[(uint8_t)peer.received[0].payload[7]], 1);
    }
}

// TLS failures during the login read as every other failed login does: a server that closes in
// the middle of the handshake lost the connection during the login, one that never answers it
// did not answer by the login's deadline (shortened here). The deadline also covers the client's
// own work up to its first handshake record (the trust store's loading above all), which a
// sanitized build on a loaded machine stretched past 2 seconds: the login then rightly said it
// "did not finish", the server having answered all it was asked. Hence 10 seconds, still a wait
// that only ever runs out.
TEST(Mssql, TlsFailuresDuringTheLoginSayWhatBefellTheLogin) {
    struct {
        const char* name;
        bool close;
        std::string error;
    } cases[] = {
        {"closes mid-handshake", true, "the connection was lost during the login (could not finish the TLS handshake)"},
        {"never answers", false, "the server did not answer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::tds_peer_options_t options;
        options.encryption = 1;  // offered, but no handshake follows
        if (c.close) {
            test::tds_step_t step;
            step.close_instead = true;
            options.steps.push_back(step);
        }
        p_set_login_seconds(c.close ? SOCKET_LOGIN_READ_SECONDS : 10);
        test::tds_peer_t peer(options);
        connection_t con;
        connection_target_t target = target_for(peer);
        target.tls = true;
        connect_status_t status = connect(con, engine_t::MSSQL, target, "", "Vornel", nullptr);
        p_set_login_seconds(SOCKET_LOGIN_READ_SECONDS);
        EXPECT_FALSE(status.ok);
        EXPECT_EQ(status.error, c.error);
        close_connection(con);
        peer.join();
    }
}

// A connection logged in to a peer whose further steps are `steps`.
struct session_t {
    std::unique_ptr<test::tds_peer_t> peer;
    connection_t c;
    explicit session_t(std::vector<test::tds_step_t> steps, int packet_size = 4096,
                       const test::certificate_t* leaf = nullptr) {
        test::tds_peer_options_t options;
        options.steps = login_steps();
        options.steps.insert(options.steps.end(), std::make_move_iterator(steps.begin()),
                             std::make_move_iterator(steps.end()));
        options.packet_size = packet_size;
        if (leaf) {
            options.encryption = 1;
            options.leaf = leaf;
        }
        peer = std::make_unique<test::tds_peer_t>(std::move(options));
        connection_target_t target = target_for(*peer);
        if (leaf) {
            target.tls = true;
            target.tls_pin = leaf->fingerprint();
        }
        connect_status_t status = connect(c, engine_t::MSSQL, target, "", "Vornel", nullptr);
        EXPECT_TRUE(status.ok) << status.error;
    }
    // Closes the connection and waits for the peer, whose record of messages is then complete.
    void finish() {
        close_connection(c);
        peer->join();
    }
    ~session_t() { finish(); }
};

TEST(Mssql, BatchWithSeveralResultSetsAndTheCommonTypes) {
    std::string collation = test::LATIN1_COLLATION;
    std::string first = colmetadata({
        column("\x26\x01", "tiny"),
        column("\x26\x08", "big"),
        column("\x68\x01", "flag"),
        column("\x6D\x08", "ratio"),
        column("\x6D\x04", "single"),
        column("\x6E\x08", "price"),
        column("\x6E\x04", "small_price"),
        column("\x6A\x09\x0A\x02", "amount"),
        column("\x6F\x08", "at"),
        column("\x6F\x04", "small_at"),
        column("\x28", "day"),
        column("\x29\x03", "clock"),
        column("\x2A\x07", "stamp"),
        column("\x2B\x02", "zoned"),
        column("\x24\x10", "id"),
        column("\xA7\x10\x00"_b + collation, "name"),
        column("\xE7\x20\x00"_b + collation, "title"),
        column("\xA5\x10\x00"_b, "bytes"),
        column(std::string("\xE7\xFF\xFF", 3) + collation, "long_title"),
        column("\x23\xFF\xFF\xFF\x7F"_b + collation + "\x01"_b + test::us_varchar("t"), "legacy"),
    });
    std::string values = row({
        "\x01\xFF",                                                   // tinyint 255
        "\x08" + le((uint64_t)-42, 8),                                // bigint
        "\x01\x01",                                                   // bit
        "\x08" + std::string("\x00\x00\x00\x00\x00\x00\xF8\x3F", 8),  // 1.5
        "\x04" + std::string("\x00\x00\x20\x40", 4),                  // 2.5f
        "\x08" + le(0xFFFFFFFF, 4) + le((uint32_t)-123456, 4),        // money -12.3456
        "\x04" + le(10000, 4),                                        // smallmoney 1.0000
        "\x05\x00"_b + le(12345, 4),                                  // decimal(10,2) -123.45
        "\x08" + le(44999, 4) + le(300 * 3661 + 1, 4),                // datetime 2023-03-16 01:01:01.003
        "\x04" + le(44999, 2) + le(61, 2),                            // smalldatetime 01:01
        "\x03" + le(738594, 3),                                       // date 2023-03-16
        "\x04" + le(3661123, 4),                                      // time(3) 01:01:01.123
        "\x08" + le(36611234567ULL, 5) + le(738594, 3),               // datetime2(7)
        "\x08" + le(8286112, 3) + le(738594, 3) + le(120, 2),         // datetimeoffset(2): 23:01:01.12 UTC at +02:00
        "\x10" + std::string("\x33\x22\x11\x00\x55\x44\x77\x66\x88\x99\xAA\xBB\xCC\xDD\xEE\xFF", 16),
        le(4, 2) + "caf\xE9",  // é in code page 1252
        le(6, 2) + test::u16("abc"),
        le(3, 2) + std::string("\x00\x01\xFF", 3),
        le(4, 8) + le(2, 4) + test::u16("x") + le(2, 4) + test::u16("y") + le(0, 4),  // in two chunks
        "\x10"_b + std::string(16, 'p') + std::string(8, 't') + le(3, 4) + "d\xE9j",  // text: pointer, stamp, bytes
    });
    std::string nulls = "\xD2" + std::string("\xFF\xFF\x0F", 3);  // NBCROW: every column NULL
    std::string second = colmetadata({column("\x38", "n")}) + row({le(1, 4)}) + row({le(2, 4)});
    std::string reply =
        first + values + nulls + done(DONE, 0x11, 2) + done(DONE, 0x11, 3) + second + done(DONE, 0x10, 2);
    session_t s({{reply}}, 64);  // packets of 56 payload bytes: tokens span packets
    std::vector<result_t> more;
    result_t last = raw_query(s.c, "SELECT ...; UPDATE ...; SELECT ...", 0, nullptr, &more, 0);
    ASSERT_EQ(last.kind, result_kind_t::ROWS) << last.error;
    ASSERT_EQ(more.size(), 2u);
    const result_t& r = more[0];
    ASSERT_EQ(r.kind, result_kind_t::ROWS) << r.error;
    ASSERT_EQ(r.row_count, 2);
    const char* expected[] = {"255",
                              "-42",
                              "1",
                              "1.5",
                              "2.5",
                              "-12.3456",
                              "1.0000",
                              "-123.45",
                              "2023-03-16 01:01:01.003",
                              "2023-03-16 01:01:00",
                              "2023-03-16",
                              "01:01:01.123",
                              "2023-03-16 01:01:01.1234567",
                              "2023-03-17 01:01:01.12 +02:00",
                              "00112233-4455-6677-8899-AABBCCDDEEFF",
                              "café",
                              "abc",
                              "0x0001ff",
                              "xy",
                              "déj"};
    for (size_t i = 0; i < std::size(expected); i++) {
        EXPECT_EQ(cell(r, 0, (int64_t)i), expected[i]) << r.columns[i].name;
        EXPECT_EQ(cell(r, 1, (int64_t)i), "NULL");
    }
    EXPECT_EQ(r.columns[0].type_name, "tinyint");
    EXPECT_EQ(r.columns[5].type_name, "money");
    EXPECT_EQ(r.columns[7].value_kind, value_kind_t::NUMBER);
    EXPECT_EQ(r.columns[8].value_kind, value_kind_t::DATETIME);
    EXPECT_EQ(r.columns[17].value_kind, value_kind_t::BINARY);
    EXPECT_EQ(more[1].kind, result_kind_t::OK);
    EXPECT_EQ(more[1].affected_rows, 3);
    ASSERT_EQ(last.row_count, 2);
    EXPECT_EQ(cell(last, 1, 0), "2");
}

TEST(Mssql, ErrorsNoticesAndEnvironmentChanges) {
    std::string transaction = le(0x1122334455667788ULL, 8);
    std::string batch1 = envchange(1, test::b_varchar("shop"), test::b_varchar("master")) +
                         test::message_token(false, 5701, 0, "Changed database context to 'shop'.", 1) +
                         done(DONE, 1, 0) + envchange(8, "\x08" + transaction, "\x00"_b) + done(DONE, 1, 0) +
                         test::message_token(false, 0, 0, "hello", 3) + done(DONE, 1, 0) +
                         test::message_token(true, 8134, 16, "Divide by zero error encountered.", 4) + done(DONE, 2, 0);
    std::string batch2 = envchange(9, "\x00"_b, "\x08" + transaction) +
                         envchange(4, test::b_varchar("8192"), test::b_varchar("4096")) + done(DONE, 0, 0);
    session_t s({{batch1}, {batch2}});
    std::vector<result_t> more;
    result_t r = raw_query(s.c, "USE shop\nBEGIN TRAN\nPRINT 'hello'\nSELECT 1/0", 0, nullptr, &more, 0);
    ASSERT_EQ(r.kind, result_kind_t::ERROR);
    EXPECT_EQ(r.error, "Divide by zero error encountered.");
    EXPECT_EQ(r.error_code, 8134);
    EXPECT_EQ(r.error_line, 4);
    EXPECT_EQ(r.notices, "Changed database context to 'shop'.\nhello");
    EXPECT_EQ(r.database, "shop");
    EXPECT_EQ(p_transaction_state(s.c), transaction_state_t::OPEN);
    EXPECT_EQ(s.c.mssql.transaction_id, 0x1122334455667788ULL);

    result_t commit = raw_query(s.c, "COMMIT", 0, nullptr, nullptr, 0);
    EXPECT_EQ(commit.kind, result_kind_t::OK);
    EXPECT_EQ(p_transaction_state(s.c), transaction_state_t::NONE);
    EXPECT_EQ(s.c.mssql.packet_size, 8192u);
    s.finish();
    // The COMMIT went out with the transaction's descriptor in its headers.
    EXPECT_EQ(s.peer->received.back().payload.substr(10, 8), transaction);
}

TEST(Mssql, AttentionDuringALongReply) {
    test::certificate_t leaf = test::make_certificate("sqlpeer", "DNS:sqlpeer", nullptr, false);
    for (bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "through TLS" : "plain");
        std::string rows = colmetadata({column("\x38", "n")});
        for (int i = 0; i < 2000; i++) rows += row({le((uint32_t)i, 4)});
        test::tds_step_t step;
        step.before_attention = rows;
        step.reply = done(DONE, 0x20, 0);  // the acknowledgement
        session_t s({step}, 4096, tls ? &leaf : nullptr);
        query_progress_t progress;
        result_t r;
        std::thread worker([&] { r = raw_query(s.c, "SELECT n FROM big", 0, &progress, nullptr, 0); });
        for (int wait = 0; wait < 500 && progress.rows_read.load() < 2000; wait++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(send_attention(s.c));
        worker.join();
        EXPECT_EQ(r.kind, result_kind_t::ERROR);
        EXPECT_EQ(r.error, "The query was cancelled");
        EXPECT_EQ(p_attention_count(s.c), 1);
        EXPECT_TRUE(p_connection_is_open(s.c));
        reset_attention_count(s.c);
        EXPECT_EQ(p_attention_count(s.c), 0);
        s.finish();
        ASSERT_EQ(s.peer->received.back().type, 6);
    }
}

// An attention that arrives after the reply ended is acknowledged in a reply of its own, which
// the worker drains.
TEST(Mssql, LateAttentionIsDrained) {
    session_t s({colmetadata({column("\x38", "n")}) + row({le(1, 4)}) + done(DONE, 0x10, 1), done(DONE, 0x20, 0)});
    result_t r = raw_query(s.c, "SELECT 1", 0, nullptr, nullptr, 0);
    EXPECT_EQ(r.kind, result_kind_t::ROWS);
    EXPECT_TRUE(send_attention(s.c));
    EXPECT_EQ(p_attention_count(s.c), 0);
    drain_attention(s.c);
    EXPECT_EQ(p_attention_count(s.c), 1);
    EXPECT_TRUE(p_connection_is_open(s.c));
    EXPECT_FALSE(connection_ended_while_idle(s.c));
}

TEST(Mssql, DamagedRepliesLoseSyncAndClose) {
    struct case_t {
        const char* name;
        std::string reply;
        const char* error;
        int64_t row_bound = 0;    // of the query (the catalog's, small here)
        int64_t bytes_limit = 0;  // of the result, standing in for the machine's memory
        int64_t budget = 0;       // the result's memory budget (small here)
    };
    std::string rows = colmetadata({column("\x38", "n")});
    // Row sets of one long-named column each, far past a budget of 32 KiB in all.
    std::string named_sets;
    for (int i = 0; i < 200; i++)
        named_sets += colmetadata({column("\x38", std::string(200, 'n'))}) + done(DONE, 0x11, 0);
    named_sets += done(DONE, 0, 0);
    for (int i = 0; i < 5; i++) rows += row({le((uint32_t)i, 4)});
    rows += done(DONE, 0x10, 5);
    // Rows of one varchar(max) value of 300,000 bytes each.
    const std::string long_value = le(300000, 8) + le(300000, 4) + std::string(300000, 'r') + le(0, 4);
    std::string long_rows = colmetadata({column(std::string("\xA7") + le(0xFFFF, 2) + test::LATIN1_COLLATION, "v")});
    for (int i = 0; i < 10; i++) long_rows += row({long_value});
    long_rows += done(DONE, 0x10, 10);
    // Each statement's count says more follow, without end.
    std::string endless_sets;
    for (int64_t i = 0; i <= RESULT_SETS_BOUND + 1; i++) endless_sets += done(DONE, 0x11, 0);
    const case_t cases[] = {
        {"unknown token", std::string("\x01\x02", 2),
         "lost sync with the server: unknown token 0x01 in its reply; the connection was closed"},
        {"row before columns", row({le(1, 4)}) + done(DONE, 0, 0),
         "lost sync with the server: a row came before its columns were described; the connection was closed"},
        {"cut token", colmetadata({column("\x38", "n")}) + "\xD1\x01",
         "lost sync with the server: its reply ended inside a token; the connection was closed"},
        {"unknown type", colmetadata({column("\x99", "n")}),
         "lost sync with the server: a column of unknown type 0x99; the connection was closed"},
        {"rows past the catalog's bound", rows,
         "the server sent more than 3 rows for the catalog, more than any real database holds; the connection was "
         "closed",
         3},
        {"rows past the memory", rows,
         "there was no memory to hold more of the result (3 rows had come); the connection was closed", 0, 2},
        {"empty results without end", endless_sets,
         "the server sent more than 100000 results for one query, more than any real query makes; the connection "
         "was closed"},
        {"column descriptions past the budget", named_sets,
         "there was no memory to hold more of the result (0 rows had come); the connection was closed", 0, 0, 32768},
        // Two rows of 300,000 bytes fit the budget; the third doesn't.
        {"long rows past the budget", long_rows,
         "there was no memory to hold more of the result (3 rows had come); the connection was closed", 0, 0, 800000},
    };
    for (const case_t& k : cases) {
        SCOPED_TRACE(k.name);
        session_t s(std::vector<test::tds_step_t>{k.reply});
        p_set_result_bytes_limit(k.bytes_limit);
        p_set_result_memory_budget(k.budget);
        std::vector<result_t> more;
        result_t r = raw_query(s.c, "SELECT 1", 0, nullptr, &more, 0, k.row_bound);
        p_set_result_bytes_limit(0);
        p_set_result_memory_budget(0);
        EXPECT_LE((int64_t)more.size(), RESULT_SETS_BOUND);
        int64_t names = 0;  // the kept sets' column names alone stay within the budget
        for (const result_t& set : more)
            for (const result_column_t& c : set.columns) names += (int64_t)c.name.size();
        if (k.budget > 0) {
            EXPECT_LE(names, k.budget);
        }
        EXPECT_EQ(r.kind, result_kind_t::ERROR);
        EXPECT_EQ(r.error, k.error);
        EXPECT_TRUE(r.outcome_unknown);
        EXPECT_FALSE(p_connection_is_open(s.c));
    }
}

TEST(Mssql, RowLimitCountsEveryRowAndKeepsTheFirst) {
    std::string reply = colmetadata({column("\x38", "n")});
    for (int i = 0; i < 5; i++) reply += row({le((uint32_t)i, 4)});
    session_t s(std::vector<test::tds_step_t>{reply + done(DONE, 0x10, 5)});
    result_t r = raw_query(s.c, "SELECT n", 2, nullptr, nullptr, 0);
    EXPECT_EQ(r.row_count, 2);
    EXPECT_EQ(r.rows_received, 5);
    EXPECT_TRUE(r.has_more_rows);
}

TEST(Mssql, FollowerComparesSetOptionsWithTheLogin) {
    connection_t c;
    c.engine = engine_t::MSSQL;
    c.mssql.login_options = 0x28 | 0x200;  // ANSI_WARNINGS, ANSI_NULLS, NOCOUNT on at login
    sql_rules_t rules = ENGINES[engine_t::MSSQL].rules;
    struct case_t {
        const char* sql;
        std::vector<std::string> switched;
        session_state_t state;
    };
    const case_t steps[] = {
        {"SET NOCOUNT OFF", {"NOCOUNT"}, 0},
        {"SET ANSI_NULLS, XACT_ABORT ON", {"NOCOUNT", "XACT_ABORT"}, 0},
        {"SET NOCOUNT ON", {"XACT_ABORT"}, 0},
        {"SET STATISTICS IO ON", {"XACT_ABORT", "STATISTICS IO"}, 0},
        {"SET @x = 1", {"XACT_ABORT", "STATISTICS IO"}, 0},
        {"EXEC sp_help 'dbo.t'", {"XACT_ABORT", "STATISTICS IO"}, 0},
        {"SET LANGUAGE us_english", {"XACT_ABORT", "STATISTICS IO"}, session_state::SETTINGS},
        {"EXEC dbo.refresh", {"XACT_ABORT", "STATISTICS IO"}, session_state::SETTINGS | session_state::UNNAMED},
    };
    for (const case_t& k : steps) {
        SCOPED_TRACE(k.sql);
        follow_session_statements(c, k.sql, rules, false, true);
        EXPECT_EQ(c.session.switched, k.switched);
        EXPECT_EQ(c.session.state & ~session_state::TEMP_TABLES, k.state);
    }
    follow_session_statements(c, "CREATE TABLE #t (a int); SELECT a INTO ##g FROM #t", rules, false, true);
    EXPECT_EQ(c.session.temp_tables, (std::vector<std::string>{"#t", "##g"}));
    follow_session_statements(c, "SET IMPLICIT_TRANSACTIONS ON", rules, false, true);
    EXPECT_TRUE(c.mssql.implicit_transactions);
    // A procedure's body does not run when it is created.
    free_session_track(c.session);
    follow_session_statements(c, "CREATE PROCEDURE p AS SET NOCOUNT OFF; EXEC q", rules, false, true);
    EXPECT_TRUE(c.session.switched.empty());
    EXPECT_EQ(c.session.state, 0);
}

// Text in a collation without a known code page: every byte past ASCII shows as U+FFFD, and the
// result says so once for the column.
TEST(Mssql, UnconvertibleTextIsMarkedNotDropped) {
    std::string reply = colmetadata({column("\xA7\x10\x00\x00\x00\x00\x00\x00"_b, "name")}) +
                        row({le(4, 2) + "caf\xE9"}) + row({le(2, 2) + "\xE9\xE9"}) + done(DONE, 0x10, 2);
    session_t s(std::vector<test::tds_step_t>{reply});
    result_t r = raw_query(s.c, "SELECT name", 0, nullptr, nullptr, 0);
    ASSERT_EQ(r.row_count, 2) << r.error;
    EXPECT_EQ(cell(r, 0, 0), "caf\uFFFD");
    EXPECT_EQ(cell(r, 1, 0), "\uFFFD\uFFFD");
    EXPECT_EQ(r.notices, unconvertible_text_notice("name", 0));
}

// Text that can't be had back as the bytes the server holds (a byte the column's code page has no
// character for, a lone surrogate) is LOSSY, so that nothing writes it back as the stored value;
// text that can is TEXT.
TEST(Mssql, TextThatCantBeHadBackIsLossy) {
    const std::string cp932("\x11\x04\xD0\x00\x00", 5), cp950("\x04\x04\xD0\x00\x00", 5);
    const std::string nvarchar = "\xE7\x20\x00"_b + test::LATIN1_COLLATION;
    auto varchar = [](const std::string& collation) { return "\xA7\x10\x00"_b + collation; };
    auto value = [](const std::string& bytes) { return le(bytes.size(), 2) + bytes; };
    auto variant = [](const std::string& units) {
        const std::string inner = "\xE7\x07"_b + le(8000, 2) + test::LATIN1_COLLATION + units;
        return le(inner.size(), 4) + inner;
    };
    struct case_t {
        const char* name;
        std::string type, value;
        const char* shown;
        cell_form_t form;
    };
    const case_t cases[] = {
        {"1252 0x81", varchar(test::LATIN1_COLLATION), value("a\x81z"), "a\uFFFDz", cell_form_t::LOSSY},
        {"932 82 20", varchar(cp932), value("a\x82 z"), "a\uFFFD z", cell_form_t::LOSSY},
        {"950 82 A0", varchar(cp950), value("a\x82\xA0z"), "a\uFFFD\uFFFDz", cell_form_t::LOSSY},
        {"932 written back elsewhere", varchar(cp932), value("\xED\x40"), "纊", cell_form_t::LOSSY},
        {"1252 text", varchar(test::LATIN1_COLLATION), value("caf\xE9"), "café", cell_form_t::TEXT},
        {"932 text", varchar(cp932), value("\x93\xFA\x96\x7B"), "日本", cell_form_t::TEXT},
        {"lone high surrogate", nvarchar, value(test::utf16("a") + "\x3D\xD8"_b + test::utf16("z")), "a\uFFFDz",
         cell_form_t::LOSSY},
        {"lone low surrogate", nvarchar, value("\x00\xDC"_b), "\uFFFD", cell_form_t::LOSSY},
        {"odd byte", nvarchar, value(test::utf16("a") + "b"), "a", cell_form_t::LOSSY},
        {"surrogate pair", nvarchar, value(test::utf16("a😀")), "a😀", cell_form_t::TEXT},
        {"U+FFFD sent", nvarchar, value(test::utf16("\uFFFD")), "\uFFFD", cell_form_t::TEXT},
        {"sql_variant lone surrogate", "\x62"_b + le(8016, 4), variant("\x3D\xD8"_b), "N'\uFFFD'", cell_form_t::LOSSY},
        {"sql_variant text", "\x62"_b + le(8016, 4), variant(test::utf16("é")), "N'é'", cell_form_t::VARIANT},
    };
    for (const case_t& k : cases) {
        SCOPED_TRACE(k.name);
        session_t s({colmetadata({column(k.type, "v")}) + row({k.value}) + done(DONE, 0x10, 1)});
        result_t r = raw_query(s.c, "SELECT v", 0, nullptr, nullptr, 0);
        ASSERT_EQ(r.row_count, 1) << r.error;
        EXPECT_EQ(cell(r, 0, 0), k.shown);
        EXPECT_EQ(result_cell_form(r, 0, 0), k.form);
    }
}

// sql_variant values of every base type, random, each beside a column of its base type holding the
// same bytes: the variant's cell is the literal of that type the engine writes for the plain
// column's cell (bare as N'…' for nvarchar and 0x… for varbinary, else in a CAST to the type with
// its precision, scale or length), so no two values of other types or other values share a cell;
// char and varchar text past ASCII, which the server would convert on its way back, is marked
// lossy. Seeded; VORNEL_PROPERTY_ROUNDS and VORNEL_PROPERTY_SEED for a longer probe.
TEST(Mssql, SqlVariantCellsAreLiteralsOfTheirBaseType) {
    const char* rounds_text = std::getenv("VORNEL_PROPERTY_ROUNDS");
    const int rounds = rounds_text && std::atoi(rounds_text) > 0 ? std::atoi(rounds_text) : 12;
    const char* seed_text = std::getenv("VORNEL_PROPERTY_SEED");
    std::mt19937_64 random(seed_text && *seed_text ? std::strtoull(seed_text, nullptr, 10) : 20261218);
    auto below = [&](uint64_t n) { return n == 0 ? 0 : random() % n; };

    // One base type: how a plain column of it is described and its values framed, and its
    // properties inside a variant. `sql` is the type as a CAST names it, "" where none is written.
    struct base_t {
        std::string plain_info;              // the plain column's type info
        std::string props;                   // the variant's properties
        std::string sql;                     // for the CAST
        int length_prefix;                   // the plain value's length bytes: 0 (fixed), 1 or 2
        std::function<std::string()> value;  // the value's bytes
    };
    const std::string collation = test::LATIN1_COLLATION;
    auto digits_value = [&](int precision) {  // a decimal's sign and magnitude below 10^precision
        unsigned __int128 v = 0;
        for (int i = 0, n = 1 + (int)below((uint64_t)precision); i < n; i++) v = v * 10 + below(10);
        const int size = precision <= 9 ? 4 : precision <= 19 ? 8 : precision <= 28 ? 12 : 16;
        std::string out(1, (char)below(2));
        for (int i = 0; i < size; i++) out += (char)(uint8_t)(v >> (8 * i));
        return out;
    };
    auto text_value = [&](bool wide) {
        static const char32_t CHARS[] = {U'5', U'a', U'\'', U' ', U'0', U'x', U'é', U'€', U'日'};
        std::string utf8;
        for (uint64_t n = below(6); n > 0; n--) {
            const char32_t c = CHARS[below(wide ? std::size(CHARS) : std::size(CHARS) - 2)];
            if (c < 0x80)
                utf8 += (char)c;
            else if (c < 0x800)
                utf8 += {(char)(0xC0 | c >> 6), (char)(0x80 | (c & 0x3F))};
            else
                utf8 += {(char)(0xE0 | c >> 12), (char)(0x80 | (c >> 6 & 0x3F)), (char)(0x80 | (c & 0x3F))};
        }
        if (wide) return test::utf16(utf8);
        std::string latin;  // code page 1252: é is E9; nothing past it is chosen
        for (size_t i = 0; i < utf8.size(); i++) latin += (uint8_t)utf8[i] == 0xC3 ? (char)(0x40 + utf8[++i]) : utf8[i];
        return latin;
    };
    auto bytes_of = [&](size_t n) {
        std::string out;
        for (size_t i = 0; i < n; i++) out += (char)below(256);
        return out;
    };
    auto fixed = [&](uint8_t type, const char* sql, size_t size) {
        return base_t{std::string(1, (char)type), "", sql, 0, [&, size] { return bytes_of(size); }};
    };
    auto real_bits = [&](bool single) {
        const double d = (double)(int64_t)random() / (double)(1 + below(1000000)) * (below(2) ? 1 : 1e-9);
        if (single) {
            float f = (float)d;
            return std::string(reinterpret_cast<const char*>(&f), 4);
        }
        return std::string(reinterpret_cast<const char*>(&d), 8);
    };
    std::vector<base_t> bases = {
        fixed(0x30, "tinyint", 1),
        fixed(0x34, "smallint", 2),
        fixed(0x38, "int", 4),
        fixed(0x7F, "bigint", 8),
        fixed(0x3C, "money", 8),
        fixed(0x7A, "smallmoney", 4),
        {"\x32", "", "bit", 0, [&] { return std::string(1, (char)below(2)); }},
        {"\x3B", "", "real", 0, [&] { return real_bits(true); }},
        {"\x3E", "", "float", 0, [&] { return real_bits(false); }},
        {"\x3D", "", "datetime", 0, [&] { return le(below(2958463), 4) + le(below(300 * 86400), 4); }},
        {"\x3A", "", "smalldatetime", 0, [&] { return le(below(65535), 2) + le(below(1440), 2); }},
        {"\x28", "", "date", 1, [&] { return le(below(3652059), 3); }},
        {"\x24\x10"_b, "", "uniqueidentifier", 1, [&] { return bytes_of(16); }},
        {"\xA5\x40\x00"_b, le(64, 2), "", 2, [&] { return bytes_of(below(6)); }},
        {"\xAD\x04\x00"_b, le(4, 2), "binary(4)", 2, [&] { return bytes_of(4); }},
        {"\xE7\x40\x00"_b + collation, collation + le(64, 2), "", 2, [&] { return text_value(true); }},
        {"\xEF\x0C\x00"_b + collation, collation + le(12, 2), "nchar(6)", 2,
         [&] {
             std::string v = text_value(true);
             while (v.size() < 12) v += test::utf16(" ");
             return v.substr(0, 12);
         }},
        {"\xA7\x40\x00"_b + collation, collation + le(64, 2), "varchar(64)", 2, [&] { return text_value(false); }},
        {"\xAF\x03\x00"_b + collation, collation + le(3, 2), "char(3)", 2,
         [&] { return (text_value(false) + "   ").substr(0, 3); }},
    };
    for (int precision : {1, 9, 10, 19, 28, 38}) {
        const int scale = (int)below((uint64_t)precision + 1);
        const std::string p = std::string(1, (char)precision) + std::string(1, (char)scale);
        for (auto [type, name] : {std::pair{'\x6A', "decimal"}, std::pair{'\x6C', "numeric"}})
            bases.push_back({std::string(1, type) + "\x11" + p, p, base::message("%(%,%)", name, precision, scale), 1,
                             [&, precision] { return digits_value(precision); }});
    }
    for (int scale = 0; scale <= 7; scale++) {
        const int t = scale <= 2 ? 3 : scale <= 4 ? 4 : 5;
        uint64_t per_day = 86400;
        for (int i = 0; i < scale; i++) per_day *= 10;
        const std::string sc(1, (char)scale);
        bases.push_back(
            {"\x29" + sc, sc, base::message("time(%)", scale), 1, [&, t, per_day] { return le(below(per_day), t); }});
        bases.push_back({"\x2A" + sc, sc, base::message("datetime2(%)", scale), 1,
                         [&, t, per_day] { return le(below(per_day), t) + le(below(3652059), 3); }});
        bases.push_back({"\x2B" + sc, sc, base::message("datetimeoffset(%)", scale), 1, [&, t, per_day] {
                             return le(below(per_day), t) + le(1 + below(3652057), 3) +
                                    le((uint64_t)(int64_t)((int)below(1681) - 840), 2);
                         }});
    }

    std::map<std::string, std::string> seen;  // a cell, and the base type and plain text it came from
    int variants = 0, lossy = 0;
    for (const base_t& b : bases) {
        SCOPED_TRACE(b.sql.empty() ? ::testing::PrintToString(b.plain_info.substr(0, 1)) : b.sql);
        std::string rows;
        for (int round = 0; round < rounds; round++) {
            const std::string v = b.value();
            const std::string plain = b.length_prefix == 0 ? v : le(v.size(), b.length_prefix) + v;
            rows += row({plain, test::sql_variant(b.plain_info.substr(0, 1), b.props, v)});
        }
        session_t s({colmetadata({column(b.plain_info, "p"), column("\x62"_b + le(8016, 4), "v")}) + rows +
                     done(DONE, 0x10, (uint64_t)rounds)});
        result_t r = raw_query(s.c, "SELECT p, v", 0, nullptr, nullptr, 0);
        ASSERT_EQ(r.row_count, rounds) << r.error;
        for (int64_t i = 0; i < rounds; i++) {
            const std::string plain = cell(r, i, 0), variant = cell(r, i, 1);
            std::string expected;
            if (b.sql.empty()) {
                append_sql_literal(expected, engine_t::MSSQL, plain, r.columns[0].value_kind);
            } else {
                expected = "CAST(";
                append_sql_literal(expected, engine_t::MSSQL, plain, r.columns[0].value_kind);
                expected += " AS " + b.sql + ")";
            }
            EXPECT_EQ(variant, expected);
            const bool past_ascii = std::any_of(plain.begin(), plain.end(), [](char c) { return (uint8_t)c >= 0x80; });
            const bool code_page = b.plain_info[0] == '\xA7' || b.plain_info[0] == '\xAF';
            const bool marked_lossy = result_cell_form(r, i, 0) == cell_form_t::LOSSY || (code_page && past_ascii);
            EXPECT_EQ(result_cell_form(r, i, 1), marked_lossy ? cell_form_t::LOSSY : cell_form_t::VARIANT) << variant;
            (marked_lossy ? lossy : variants)++;
            if (marked_lossy) continue;
            const std::string from = b.sql + "|" + plain;
            auto [at, added] = seen.emplace(variant, from);
            EXPECT_TRUE(added || at->second == from) << variant << " stands for " << at->second << " and " << from;
        }
    }
    EXPECT_GT(lossy, 0);
    EXPECT_GT(variants, 20 * rounds);
    // An int 5 and an nvarchar '5' are two cells, and varbinary bytes are no text.
    auto variant = [](std::string_view type, const std::string& props, const std::string& v) {
        return row({test::sql_variant(type, props, v)});
    };
    session_t s({colmetadata({column("\x62"_b + le(8016, 4), "v")}) + variant("\x38", "", le(5, 4)) +
                 variant("\xE7", collation + le(8, 2), test::utf16("5")) + variant("\xA5", le(8, 2), "ab") +
                 done(DONE, 0x10, 3)});
    result_t r = raw_query(s.c, "SELECT v", 0, nullptr, nullptr, 0);
    ASSERT_EQ(r.row_count, 3) << r.error;
    EXPECT_EQ(cell(r, 0, 0), "CAST(5 AS int)");
    EXPECT_EQ(cell(r, 1, 0), "N'5'");
    EXPECT_EQ(cell(r, 2, 0), "0x6162");
}

// Random UTF-16LE bytes (surrogates and odd lengths often): the text is taken as the value (not
// lossy) exactly when iconv writes it back as the same bytes, and the text and the mark are the
// same when the bytes come in pieces cut anywhere. Seeded; VORNEL_PROPERTY_ROUNDS and
// VORNEL_PROPERTY_SEED for a longer probe.
TEST(Mssql, Utf16TextOnlyWhenItWritesBackAsTheBytes) {
    const char* rounds_text = std::getenv("VORNEL_PROPERTY_ROUNDS");
    const int rounds = rounds_text && std::atoi(rounds_text) > 0 ? std::atoi(rounds_text) : 3000;
    const char* seed_text = std::getenv("VORNEL_PROPERTY_SEED");
    std::mt19937 random(seed_text && *seed_text ? (uint32_t)std::strtoul(seed_text, nullptr, 10) : 20261217);
    iconv_t back = iconv_open("UTF-16LE", "UTF-8");
    ASSERT_NE(back, (iconv_t)-1);
    auto writes_back = [&](const std::string& text, const std::string& bytes) {
        iconv(back, nullptr, nullptr, nullptr, nullptr);
        std::string out(2 * text.size() + 16, '\0');
        char* in = const_cast<char*>(text.data());
        size_t in_left = text.size();
        char* to = out.data();
        size_t to_left = out.size();
        return iconv(back, &in, &in_left, &to, &to_left) != (size_t)-1 &&
               std::string_view(out.data(), (size_t)(to - out.data())) == bytes;
    };
    const uint32_t UNITS[] = {0x41, 0xE9, 0x20AC, 0xFFFD, 0xD83D, 0xDE00, 0xDBFF, 0xDC00, 0xD800, 0xDFFF};
    int lossy_seen = 0, text_seen = 0;
    for (int round = 0; round < rounds; round++) {
        std::string bytes;
        for (size_t n = random() % 6; n > 0; n--) {
            const uint32_t u = random() % 3 == 0 ? random() % 0x10000 : UNITS[random() % std::size(UNITS)];
            bytes += (char)(u & 0xFF);
            bytes += (char)(u >> 8);
        }
        if (random() % 8 == 0) bytes += (char)random();
        std::string text;
        const bool lossy = decode_utf16(bytes, text);
        ASSERT_EQ(lossy, !writes_back(text, bytes)) << ::testing::PrintToString(bytes);
        (lossy ? lossy_seen : text_seen)++;
        utf16_carry_t carry;
        std::string pieces;
        for (size_t at = 0; at < bytes.size();) {
            const size_t size = 1 + random() % 3;
            decode_utf16_piece(carry, std::string_view(bytes).substr(at, size), pieces);
            at += size;
        }
        ASSERT_EQ(finish_utf16(carry, pieces), lossy) << ::testing::PrintToString(bytes);
        ASSERT_EQ(pieces, text);
    }
    iconv_close(back);
    EXPECT_GT(lossy_seen, rounds / 10);
    EXPECT_GT(text_seen, rounds / 10);
}

TEST(Mssql, CollationsToCodePages) {
    struct case_t {
        std::string collation;
        uint32_t page;
    };
    const case_t cases[] = {
        {test::LATIN1_COLLATION, 1252},
        {std::string("\x19\x04\xD0\x00\x00", 5), 1251},   // Cyrillic_General
        {std::string("\x11\x04\xD0\x00\x00", 5), 932},    // Japanese
        {std::string("\x04\x08\xD0\x00\x00", 5), 936},    // Chinese_PRC
        {std::string("\x09\x04\xD0\x04\x00", 5), 65001},  // a UTF-8 collation
        {std::string("\x09\x04\xD0\x00\x1E", 5), 437},    // SQL_Latin1_General_CP437
    };
    for (const case_t& k : cases) EXPECT_EQ(mssql_collation_code_page(k.collation), k.page);
}

// How a batch left its transaction, read from the ENVCHANGE that came with a statement's DONE,
// and which statements gave no count. Each case opens a transaction first.
TEST(Mssql, TransactionEndingsAndCounts) {
    using enum transaction_end_t;
    const std::string id = "\x08" + le(0x0102030405060708ULL, 8);
    const std::string opened = envchange(8, id, "\x00"_b) + done(DONE, 0, 0);
    const std::string committed = envchange(9, "\x00"_b, id);
    const std::string rolled_back = envchange(10, "\x00"_b, id);
    const std::string deadlock =
        test::message_token(true, 1205, 13, "Transaction (Process ID 53) was deadlocked on lock resources.", 1);
    struct case_t {
        const char* name;
        std::string reply;
        transaction_end_t ending;  // of the text: the latest among its results
        transaction_state_t after;
        result_kind_t kind;  // of the last result
        bool count_unknown;  // of the last result
        size_t results;      // in all
    } cases[] = {
        {"commit", committed + done(DONE, 0, 0), COMMITTED, transaction_state_t::NONE, result_kind_t::OK, true, 1},
        {"rollback", rolled_back + done(DONE, 0, 0), ROLLED_BACK, transaction_state_t::NONE, result_kind_t::OK, true,
         1},
        {"an error carrying a rollback", deadlock + rolled_back + done(DONE, 2, 0), ROLLED_BACK,
         transaction_state_t::NONE, result_kind_t::ERROR, false, 1},
        {"an error that keeps it", deadlock + done(DONE, 2, 0), NONE, transaction_state_t::OPEN, result_kind_t::ERROR,
         false, 1},
        {"ended", envchange(17, "\x00"_b, id) + done(DONE, 0, 0), ENDED, transaction_state_t::NONE, result_kind_t::OK,
         true, 1},
        {"NOCOUNT ON", done(DONE, 1, 0) + done(DONE, 0, 0), NONE, transaction_state_t::OPEN, result_kind_t::OK, true,
         1},
        {"counted", done(DONE, 0x10, 3), NONE, transaction_state_t::OPEN, result_kind_t::OK, false, 1},
        {"a count no s64 holds", done(DONE, 0x10, UINT64_MAX), NONE, transaction_state_t::OPEN, result_kind_t::OK, true,
         1},
        {"an update, then commit", done(DONE, 0x11, 3) + committed + done(DONE, 0, 0), COMMITTED,
         transaction_state_t::NONE, result_kind_t::OK, true, 2},
        {"rows, then rollback",
         colmetadata({column("\x38", "n")}) + row({le(1, 4)}) + done(DONE, 0x11, 1) + rolled_back + done(DONE, 0, 0),
         ROLLED_BACK, transaction_state_t::NONE, result_kind_t::OK, true, 2},
        {"a procedure that commits", done(0xFF, 0x11, 2) + committed + done(0xFE, 0, 0) + done(DONE, 0, 0), COMMITTED,
         transaction_state_t::NONE, result_kind_t::OK, true, 1},
    };
    for (const case_t& k : cases) {
        SCOPED_TRACE(k.name);
        session_t s({{opened}, {k.reply}});
        result_t begin = raw_query(s.c, "BEGIN TRAN", 0, nullptr, nullptr, 0);
        ASSERT_EQ(p_transaction_state(s.c), transaction_state_t::OPEN);
        EXPECT_EQ(begin.transaction_ended, NONE);
        std::vector<result_t> more;
        result_t r = raw_query(s.c, k.name, 0, nullptr, &more, 0);
        transaction_end_t ending = NONE;
        for (const result_t& m : more)
            if (m.transaction_ended != NONE) ending = m.transaction_ended;
        if (r.transaction_ended != NONE) ending = r.transaction_ended;
        EXPECT_EQ(ending, k.ending);
        EXPECT_EQ(p_transaction_state(s.c), k.after);
        EXPECT_EQ(r.kind, k.kind) << r.error;
        EXPECT_EQ(r.count_unknown, k.count_unknown);
        EXPECT_EQ(more.size() + 1, k.results);
        if (k.results == 2) {
            EXPECT_EQ(more[0].transaction_ended, NONE);
        }
    }
}

//============================================================================================
// Long values: sent in parts (PLP), or as text, ntext and image
//============================================================================================

// A value in parts: its total length (`total` when given, else the bytes'), then chunks of the
// given sizes in turn, the last size repeating, then the zero chunk that ends it.
std::string plp(std::string_view bytes, std::vector<size_t> sizes, std::optional<uint64_t> total = {}) {
    std::string out = le(total ? *total : bytes.size(), 8);
    out.reserve(8 + bytes.size() + 4 * (bytes.size() / sizes.back() + sizes.size() + 1));
    size_t at = 0;
    for (size_t k = 0; at < bytes.size(); k++) {
        size_t n = std::min(sizes[std::min(k, sizes.size() - 1)], bytes.size() - at);
        out += le(n, 4);
        out.append(bytes, at, n);
        at += n;
    }
    out += le(0, 4);
    return out;
}
constexpr uint64_t PLP_UNKNOWN_LENGTH = 0xFFFFFFFFFFFFFFFEULL;

// Long values arrive whole and exact while their cells fit the result's budget: their chunks are
// written into their cells as they come, so neither the value nor the row is held whole beside
// the cell. A 35 MB varbinary(max) (70 MB of hex) and a 40 MB nvarchar(max) under 200 MB, their
// chunks of an odd size, so that characters and surrogate pairs are cut between chunks and packets.
TEST(Mssql, LongValuesArriveWholeWithinTheBudget) {
    // Bytes of a period that is no multiple of the chunks' size, so that a chunk out of place shows.
    std::string period(7919, '\0');
    for (size_t k = 0; k < period.size(); k++) period[k] = (char)(k * 131 + k / 61);
    const std::string pattern = "Grüße, 世界! 😀 ";  // 1, 2, 3 and 4 bytes of UTF-8
    struct case_t {
        const char* name;
        std::string type;
        std::string unit;   // the value's bytes repeat it
        std::string shown;  // the unit's text in the cell
        size_t bytes;
    };
    const std::string hex = hex_text(period).substr(2);
    const case_t cases[] = {
        {"varbinary(max)", "\xA5\xFF\xFF"_b, period, hex, (size_t)35 << 20},
        {"nvarchar(max)", "\xE7\xFF\xFF"_b + test::LATIN1_COLLATION, test::utf16(pattern), pattern, (size_t)40 << 20},
    };
    struct budget_t {
        budget_t() { p_set_result_memory_budget((int64_t)200 << 20); }
        ~budget_t() { p_set_result_memory_budget(0); }
    } budget;
    for (const case_t& k : cases) {
        SCOPED_TRACE(k.name);
        const size_t units = k.bytes / k.unit.size();
        // The reply is made in place: the value's bytes are written only once, into their chunks.
        const size_t size = units * k.unit.size(), chunk = 8001;
        std::string reply = colmetadata({column(k.type, "v")}) + "\xD1" + le(size, 8);
        reply.reserve(reply.size() + size + 4 * (size / chunk + 2) + 16);
        std::string block = k.unit;  // whole units, longer than a chunk
        while (block.size() < 2 * chunk) block += block;
        for (size_t at = 0; at < size; at += chunk) {
            const size_t n = std::min(chunk, size - at);
            reply += le(n, 4);
            reply.append(block, at % k.unit.size(), n);
        }
        reply += le(0, 4) + done(DONE, 0x10, 1);
        std::vector<test::tds_step_t> steps;
        steps.emplace_back(std::move(reply));
        steps.emplace_back(colmetadata({column("\x38", "n")}) + row({le(7, 4)}) + done(DONE, 0x10, 1));
        session_t s(std::move(steps), 16384);
        {
            result_t r = raw_query(s.c, "SELECT v", 0, nullptr, nullptr, 0);
            EXPECT_EQ(r.kind, result_kind_t::ROWS) << r.error;
            if (r.row_count != 1) continue;  // so that every case is tried
            std::string_view text = read_result_cell(r, 0, 0).text;
            const size_t prefix = k.type[0] == '\xA5' ? 2 : 0;  // "0x"
            ASSERT_EQ(text.size(), prefix + units * k.shown.size());
            size_t wrong = 0;  // counted, not asserted per unit
            for (size_t at = prefix; at < text.size(); at += k.shown.size())
                wrong += text.substr(at, k.shown.size()) != k.shown;
            EXPECT_EQ(wrong, 0u);
        }
        result_t after = raw_query(s.c, "SELECT 7", 0, nullptr, nullptr, 0);
        EXPECT_EQ(cell(after, 0, 0), "7") << after.error;
    }
}

// A value is refused only when its cell passes the budget: then with the budget's sentence, and
// the connection is closed since the rest of the reply is still coming.
TEST(Mssql, LongValueRefusedOnlyPastTheBudget) {
    constexpr int64_t BUDGET = 1 << 20;
    struct case_t {
        const char* name;
        std::string type;
        size_t bytes;  // of the value; its cell is twice as long in hex, or half as long as text
        bool arrives;
    };
    const case_t cases[] = {
        {"varbinary(max) within", "\xA5\xFF\xFF"_b, 500000, true},
        {"varbinary(max) past", "\xA5\xFF\xFF"_b, 530000, false},
        {"nvarchar(max) within", "\xE7\xFF\xFF"_b + test::LATIN1_COLLATION, 2000000, true},
        {"nvarchar(max) past", "\xE7\xFF\xFF"_b + test::LATIN1_COLLATION, 2120000, false},
        {"image within", "\x22\xFF\xFF\xFF\x7F\x00"_b, 500000, true},
        {"ntext past", "\x63\xFF\xFF\xFF\x7F"_b + test::LATIN1_COLLATION + "\x00"_b, 2120000, false},
    };
    for (const case_t& k : cases) {
        SCOPED_TRACE(k.name);
        const bool binary = k.type[0] == '\x22' || k.type[0] == '\xA5';
        const std::string bytes = binary ? std::string(k.bytes, 'r') : test::u16(std::string(k.bytes / 2, 'r'));
        const bool long_type = k.type[0] == '\x22' || k.type[0] == '\x63';
        const std::string value = long_type
                                      ? "\x10"_b + std::string(16, 'p') + std::string(8, 't') + le(k.bytes, 4) + bytes
                                      : plp(bytes, {8000});
        session_t s({colmetadata({column(k.type, "v")}) + row({value}) + done(DONE, 0x10, 1),
                     colmetadata({column("\x38", "n")}) + row({le(7, 4)}) + done(DONE, 0x10, 1)});
        p_set_result_memory_budget(BUDGET);
        result_t r = raw_query(s.c, "SELECT v", 0, nullptr, nullptr, 0);
        p_set_result_memory_budget(0);
        if (k.arrives) {
            ASSERT_EQ(r.row_count, 1) << r.error;
            const size_t size = binary ? 2 + 2 * k.bytes : k.bytes / 2;
            EXPECT_EQ(read_result_cell(r, 0, 0).text.size(), size);
            EXPECT_EQ(cell(raw_query(s.c, "SELECT 7", 0, nullptr, nullptr, 0), 0, 0), "7");
        } else {
            EXPECT_EQ(r.kind, result_kind_t::ERROR);
            EXPECT_EQ(r.error,
                      "there was no memory to hold more of the result (1 rows had come); the connection was "
                      "closed");
            EXPECT_FALSE(p_connection_is_open(s.c));
        }
    }
}

// Chunk and packet boundaries anywhere in a long value decode as the whole value would: the reply
// is taken in pieces of every small size, as packets would bring it.
TEST(Mssql, LongValuesCutAnywhere) {
    const std::string utf8_collation("\x09\x04\xD0\x04\x00", 5);
    const std::string japanese_collation("\x11\x04\xD0\x00\x00", 5);  // code page 932
    const std::string surrogates = test::utf16("a😀b😀");
    const std::string sjis = "\x93\xFA\x96\x7B x";  // 日本 x: 本's second byte is in ASCII's range
    struct case_t {
        const char* name;
        std::string type;
        std::string value;
        const char* shown;
        bool lossy = false;  // the cell is LOSSY
    };
    const case_t cases[] = {
        {"a surrogate pair cut between chunks, and a unit cut in two", "\xE7\xFF\xFF"_b + test::LATIN1_COLLATION,
         plp(surrogates, {3, 2, 3, 1}), "a😀b😀"},
        {"chunks of one byte", "\xE7\xFF\xFF"_b + test::LATIN1_COLLATION, plp(surrogates, {1}), "a😀b😀"},
        {"of unknown length", "\xE7\xFF\xFF"_b + test::LATIN1_COLLATION, plp(surrogates, {5}, PLP_UNKNOWN_LENGTH),
         "a😀b😀"},
        {"empty: the ending chunk alone", "\xE7\xFF\xFF"_b + test::LATIN1_COLLATION, plp("", {1}), ""},
        {"NULL", "\xE7\xFF\xFF"_b + test::LATIN1_COLLATION, le(~0ULL, 8), "NULL"},
        {"a lone high surrogate at the end", "\xE7\xFF\xFF"_b + test::LATIN1_COLLATION,
         plp(test::utf16("a") + "\x3D\xD8"_b, {3}), "a\uFFFD", true},
        {"a high surrogate before a letter", "\xE7\xFF\xFF"_b + test::LATIN1_COLLATION,
         plp("\x3D\xD8"_b + test::utf16("z"), {1}), "\uFFFDz", true},
        {"a lone low surrogate", "\xE7\xFF\xFF"_b + test::LATIN1_COLLATION, plp("\x00\xDC"_b + test::utf16("z"), {3}),
         "\uFFFDz", true},
        {"xml", "\xF1\x00"_b, plp(test::utf16("<a>😀</a>"), {3}), "<a>😀</a>"},
        {"UTF-8 text cut inside characters", "\xA7\xFF\xFF"_b + utf8_collation, plp("€😀é", {1, 2, 3}), "€😀é"},
        {"code page 932 cut inside characters", "\xA7\xFF\xFF"_b + japanese_collation, plp(sjis, {1, 2}), "日本 x"},
        {"code page 1252", "\xA7\xFF\xFF"_b + test::LATIN1_COLLATION, plp("caf\xE9", {3}), "café"},
        {"code page 1252 with no character at 0x81", "\xA7\xFF\xFF"_b + test::LATIN1_COLLATION, plp("a\x81z", {2}),
         "a\uFFFDz", true},
        {"code page 932 written back elsewhere", "\xA7\xFF\xFF"_b + japanese_collation, plp("x\xED\x40", {2}), "x纊",
         true},
        {"varbinary", "\xA5\xFF\xFF"_b, plp("\x00\xFF\x10"_b, {1, 2}), "0x00ff10"},
        {"ntext", "\x63\xFF\xFF\xFF\x7F"_b + test::LATIN1_COLLATION + "\x00"_b,
         "\x10"_b + std::string(24, 'p') + le(surrogates.size(), 4) + surrogates, "a😀b😀"},
        {"image", "\x22\xFF\xFF\xFF\x7F\x00"_b, "\x10"_b + std::string(24, 'p') + le(2, 4) + "\x01\xAB"_b, "0x01ab"},
    };
    for (const case_t& k : cases) {
        SCOPED_TRACE(k.name);
        // The value between two others, so that what follows it is read from the right place.
        const std::string reply = colmetadata({column("\x38", "a"), column(k.type, "v"), column("\x38", "z")}) +
                                  row({le(1, 4), k.value, le(2, 4)}) + done(DONE, 0x10, 1);
        for (size_t piece : {(size_t)1, (size_t)2, (size_t)3, (size_t)5, (size_t)7, reply.size()}) {
            SCOPED_TRACE(piece);
            mssql_reply_t decoded;
            std::string bytes, failure;
            int64_t consumed = 0;
            mssql_step_t step = mssql_step_t::MORE;
            for (size_t at = 0; at < reply.size() && step == mssql_step_t::MORE; at += piece) {
                bytes.erase(0, (size_t)consumed);  // what was taken is dropped, as the reader does
                consumed = 0;
                bytes += reply.substr(at, piece);
                step = take_mssql_tokens(decoded, bytes, consumed, at + piece >= reply.size(), failure);
            }
            ASSERT_EQ(step, mssql_step_t::MORE) << failure;
            finish_mssql_reply(decoded);
            ASSERT_EQ(decoded.result.row_count, 1);
            EXPECT_EQ(cell(decoded.result, 0, 0), "1");
            EXPECT_EQ(cell(decoded.result, 0, 1), k.shown);
            EXPECT_EQ(result_cell_form(decoded.result, 0, 1), k.lossy ? cell_form_t::LOSSY : cell_form_t::TEXT);
            EXPECT_EQ(cell(decoded.result, 0, 2), "2");
        }
    }
}

}  // namespace mssql_test
