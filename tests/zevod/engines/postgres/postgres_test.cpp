// The PostgreSQL engine against scripted peers on loopback, for what a real server never sends:
// replies that lose sync, a SCRAM exchange whose server cannot prove it knows the password or
// skips the proof, a refused TLS request, a cleartext request on an open wire. Plus SCRAM-SHA-256 against the RFC 7677
// example.
#include <gtest/gtest.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "base/base64.h"
#include "base/clock.h"
#include "support/loopback.h"
#include "support/memory_scan.h"
#include "support/postgres_wire.h"
#include "zevod/connection.h"
#include "zevod/crypto.h"
#include "zevod/engines/postgres/postgres_protocol.h"

namespace postgres_test {

using namespace zevod;

using test::be32;
std::string message(char type, const std::string& body) {
    return test::pg_message(type, body);
}
const std::string READY = message('Z', "I");
const std::string AUTHENTICATED = message('R', be32(0)) + message('K', be32(77) + be32(5)) + READY;
const std::string NO_SESSION_START = message('E', std::string("SERROR\0C42501\0Mdenied\0\0", 23)) + READY;

std::string receive(int fd) {
    return test::pg_receive(fd);
}
void send_all(int fd, const std::string& bytes) {
    test::pg_send(fd, bytes);
}

// The login a peer answers before its script's own exchange: authenticated, and the session's
// start statement refused (the connection carries on without it).
void log_in(int fd) {
    receive(fd);
    send_all(fd, AUTHENTICATED);
    receive(fd);
    send_all(fd, NO_SESSION_START);
}

// A peer that runs `script` on the first connection it accepts.
struct peer_t {
    test::loopback_listener_t listener;
    std::thread thread;
    explicit peer_t(std::function<void(int)> script) {
        thread = std::thread([this, script] {
            int fd = listener.accept_one();
            if (fd < 0) return;
            script(fd);
            receive(fd);  // until the client closes
            ::close(fd);
        });
    }
    ~peer_t() { thread.join(); }
    connection_target_t target(bool tls = false) const {
        connection_target_t t;
        t.host = "127.0.0.1";
        t.port = listener.port;
        t.user = "u";
        t.password = "pencil";
        t.tls = tls;
        return t;
    }
};

TEST(PostgresPeer, AReplyThatLosesSyncClosesTheConnection) {
    struct {
        const char* name;
        std::string reply;
        const char* why;
    } cases[] = {
        {"row without columns", message('D', std::string("\0\1\0\0\0\1x", 7)) + READY, "a row without columns"},
        {"unknown message", message('?', "") + READY, "an unexpected message"},
        {"bad status", message('Z', "X"), "an unknown transaction status"},
        {"column count",
         message('T', std::string("\0\1a\0", 4) + be32(0) + std::string("\0\0", 2) + be32(23) + std::string("\0\4", 2) +
                          be32(0xffffffff) + std::string("\0\0", 2)) +
             message('D', std::string("\0\2\0\0\0\1x\0\0\0\1y", 12)) + READY,
         "a malformed row"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        peer_t peer([&](int fd) {
            log_in(fd);
            receive(fd);
            send_all(fd, c.reply);
        });
        connection_t connection;
        connect_status_t status = connect(connection, engine_t::POSTGRES, peer.target(), "db", "", nullptr);
        ASSERT_TRUE(status.ok) << status.error;
        EXPECT_EQ(p_connection_common(connection).session_start_failure, "denied");
        EXPECT_EQ(p_connection_common(connection).session_id, 77u);
        EXPECT_EQ(p_cancellation_secret(connection), 5);
        result_t r = raw_query(connection, "SELECT 1", 0, nullptr, nullptr, 0);
        EXPECT_EQ(r.kind, result_kind_t::ERROR);
        EXPECT_NE(r.error.find(c.why), std::string::npos) << r.error;
        EXPECT_TRUE(r.error.ends_with("; the connection was closed")) << r.error;
        EXPECT_TRUE(r.columns.empty());
        EXPECT_FALSE(p_connection_is_open(connection));
    }
}

// A cleartext request on an open wire: no byte of the password leaves, and the user is told to
// turn on TLS. The peer stands on loopback, so the address verdict is steered to remote.
TEST(PostgresPeer, AnOpenWireGetsNoClearPassword) {
    p_judge_peers_as_remote(true);
    std::string after_request;
    {
        peer_t peer([&](int fd) {
            receive(fd);
            send_all(fd, message('R', be32(3)));
            after_request = receive(fd);
        });
        connection_t connection;
        connect_status_t status = connect(connection, engine_t::POSTGRES, peer.target(), "db", "", nullptr);
        EXPECT_FALSE(status.ok);
        EXPECT_EQ(status.error, "the server asks for the password in clear text; turn on TLS for this connection");
        close_connection(connection);
    }
    p_judge_peers_as_remote(false);
    EXPECT_EQ(after_request, "");
}

// A cleartext request to this machine gets the password itself. Once the connection is closed,
// no copy of its tail is left in this process's memory: the session's first query, shorter than
// the password, reuses the buffer the password was sent from. The peer wipes what it read.
TEST(PostgresPeer, NoCopyOfAClearPasswordOutlivesTheConnection) {
    std::string needle;
    bool answered = false;
    {
        std::string password = std::string(200, 'x') + "tail-Zq8#known-to-this-pg-test-only";
        const size_t size = password.size();
        needle = test::shifted(std::string_view(password).substr(size - 24));
        peer_t peer([&](int fd) {
            receive(fd);
            send_all(fd, message('R', be32(3)));
            unsigned char head[5];
            if (!test::recv_exact(fd, head, 5)) return;
            uint32_t length = (uint32_t)head[1] << 24 | (uint32_t)head[2] << 16 | (uint32_t)head[3] << 8 | head[4];
            std::string body(length - 4, '\0');
            if (!test::recv_exact(fd, body.data(), body.size())) return;
            answered = head[0] == 'p' && body.size() == size + 1 &&
                       test::shifted(std::string_view(body).substr(size - 24, 24)) == needle;
            wipe_secret(body);
            send_all(fd, AUTHENTICATED);
            receive(fd);
            send_all(fd, NO_SESSION_START);
        });
        connection_target_t target = peer.target();
        target.password = password;
        wipe_secret(password);
        connection_t connection;
        connect_status_t status = connect(connection, engine_t::POSTGRES, target, "db", "", nullptr);
        EXPECT_TRUE(status.ok) << status.error;
        close_connection(connection);
    }
    EXPECT_TRUE(answered);
    EXPECT_EQ(test::copies_in_memory(needle), 0);
}

// The client's nonce, read back from its SASLInitialResponse.
std::string client_nonce(const std::string& initial) {
    size_t at = initial.find("r=");
    return at == std::string::npos ? "" : initial.substr(at + 2);
}

TEST(PostgresPeer, ALoginThatCannotBeTrustedIsRefused) {
    const std::string sasl = message('R', be32(10) + std::string("SCRAM-SHA-256\0\0", 15));
    struct {
        const char* name;
        std::function<void(int)> script;
        bool tls;
        const char* error;
    } cases[] = {
        {"wrong server signature",
         [&](int fd) {
             receive(fd);
             send_all(fd, sasl);
             std::string nonce = client_nonce(receive(fd));
             send_all(fd, message('R', be32(11) + "r=" + nonce + "peer,s=c2FsdA==,i=16"));
             receive(fd);
             send_all(fd, message('R', be32(12) + "v=" + base::base64_encode(std::string(32, '\0'))));
         },
         false, "the server could not prove that it knows the password"},
        {"ok without the proof",
         [&](int fd) {
             receive(fd);
             send_all(fd, sasl);
             receive(fd);
             send_all(fd, AUTHENTICATED);
         },
         false, "without proving"},
        {"two billion iterations",
         [&](int fd) {
             receive(fd);
             send_all(fd, sasl);
             std::string nonce = client_nonce(receive(fd));
             send_all(fd, message('R', be32(11) + "r=" + nonce + "peer,s=c2FsdA==,i=2000000000"));
         },
         false, "the server asks for 2000000000 SCRAM iterations, more than the 10000000 this client computes"},
        {"nonce not extended",
         [&](int fd) {
             receive(fd);
             send_all(fd, sasl);
             receive(fd);
             send_all(fd, message('R', be32(11) + "r=other,s=c2FsdA==,i=16"));
         },
         false, "nonce"},
        {"TLS refused", [&](int fd) { receive(fd), send_all(fd, "N"); }, true,
         "the server does not accept TLS connections"},
        {"impossible length", [&](int fd) { receive(fd), send_all(fd, std::string("R\0\0\0\2", 5)); }, false,
         "lost sync"},
        {"refused password",
         [&](int fd) {
             receive(fd);
             send_all(fd, message('R', be32(3)));
             receive(fd);
             send_all(fd, message('E', std::string("SFATAL\0VFATAL\0C28P01\0Mpassword authentication failed\0\0", 54)));
         },
         false, "password authentication failed; turn on TLS for this connection"},
        // The code ran on into the text, so the error carries no message field: the failure says
        // what did come rather than nothing.
        {"error without a message",
         [&](int fd) {
             receive(fd);
             send_all(fd, message('R', be32(5) + "salt"));
             receive(fd);
             send_all(fd, message('E', std::string("SFATAL\0C28P01@Mpassword authentication failed\0\0", 47)));
         },
         false,
         "the server sent an error without a message (severity FATAL, code 28P01@Mpassword authentication failed)"},
        {"error with no field", [&](int fd) { receive(fd), send_all(fd, message('E', std::string(1, '\0'))); }, false,
         "the server sent an error without a message"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        peer_t peer(c.script);
        connection_t connection;
        connect_status_t status = connect(connection, engine_t::POSTGRES, peer.target(c.tls), "db", "", nullptr);
        EXPECT_FALSE(status.ok);
        EXPECT_NE(status.error.find(c.error), std::string::npos) << status.error;
        EXPECT_FALSE(p_connection_is_open(connection));
    }
}

// The most iterations the client computes take seconds; the stop switch pulled meanwhile ends
// the key derivation, and with it the login, within moments.
TEST(PostgresPeer, TheStopSwitchEndsASlowKeyDerivation) {
    peer_t peer([&](int fd) {
        receive(fd);
        send_all(fd, message('R', be32(10) + std::string("SCRAM-SHA-256\0\0", 15)));
        std::string nonce = client_nonce(receive(fd));
        send_all(fd,
                 message('R', be32(11) + "r=" + nonce + "peer,s=c2FsdA==,i=" + std::to_string(PBKDF2_MAX_ITERATIONS)));
    });
    socket_interrupt_t interrupt;
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        break_logins(interrupt);
    });
    int64_t start = base::monotonic_ns();
    connection_t connection;
    connect_status_t status = connect(connection, engine_t::POSTGRES, peer.target(), "db", "", &interrupt);
    double seconds = (double)(base::monotonic_ns() - start) / 1e9;
    stopper.join();
    EXPECT_FALSE(status.ok);
    EXPECT_EQ(status.error, "the connection was stopped");
    EXPECT_LT(seconds, 2.0);
    EXPECT_FALSE(p_connection_is_open(connection));
}

TEST(Scram, Rfc7677Example) {
    scram_t scram;
    scram.client_nonce = "rOprNGfwEbeRWgbNEkqO";
    scram.client_first_bare = "n=user,r=rOprNGfwEbeRWgbNEkqO";
    std::string failure;
    std::string final_message = scram_client_final(
        scram, "r=rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=4096", "pencil",
        failure);
    EXPECT_EQ(
        final_message,
        "c=biws,r=rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0,p=dHzbZapWIk4jUhN+Ute9ytag9zjfMHgsqmmiz7AndVQ=");
    EXPECT_TRUE(scram_server_final_ok(scram, "v=6rriTRBi23WpRR/wtup+mMhUZUn/dB5nLTJRsjl95G4=", failure)) << failure;
    EXPECT_FALSE(scram_server_final_ok(scram, "e=invalid-proof", failure));
    EXPECT_EQ(failure, "the server refused the SCRAM proof (invalid-proof)");
}

TEST(PostgresErrorLine, CountsCharactersNotBytes) {
    EXPECT_EQ(postgres_error_line("SELECT 1", 0), 0);
    EXPECT_EQ(postgres_error_line("SELECT 1", 3), 1);
    EXPECT_EQ(postgres_error_line("é\né\nx", 5), 3);  // the fifth character is on the third line
    EXPECT_EQ(postgres_error_line("a\nb", 2), 1);     // the line feed itself ends line 1
    EXPECT_EQ(postgres_error_line("a", 99), 1);
}

// A peer that floods the login with settings: each name is found in one lookup, only the first
// POSTGRES_SETTINGS_KEPT names are kept, and the login ends normally once the flood stops. One
// that never stops is ended by the whole login's deadline (shortened here), whatever still comes.
TEST(PostgresPeer, ASettingsFloodCannotSlowOrHoldTheLogin) {
    auto settings = [](int from, int count) {
        std::string flood;
        for (int i = from; i < from + count; i++)
            flood += message('S', "p" + std::to_string(i) + std::string("\0v\0", 3));
        return flood;
    };
    {
        peer_t peer([&](int fd) {
            receive(fd);
            send_all(fd, message('R', be32(0)) + settings(0, 40000) + message('K', be32(77) + be32(5)) + READY);
            receive(fd);
            send_all(fd, NO_SESSION_START);
        });
        connection_t connection;
        connect_status_t status = connect(connection, engine_t::POSTGRES, peer.target(), "db", "", nullptr);
        ASSERT_TRUE(status.ok) << status.error;
        EXPECT_EQ(connection.postgres.settings.size(), POSTGRES_SETTINGS_KEPT);
        EXPECT_EQ(connection.postgres.settings.back().name, "p" + std::to_string(POSTGRES_SETTINGS_KEPT - 1));
        close_connection(connection);
    }
    {
        p_set_login_seconds(2);
        peer_t peer([&](int fd) {
            receive(fd);
            send_all(fd, message('R', be32(0)));
            for (int i = 0;; i += 100) {
                std::string more = settings(i, 100);
                if (::send(fd, more.data(), more.size(), MSG_NOSIGNAL) <= 0) break;
            }
        });
        connection_t connection;
        connect_status_t status = connect(connection, engine_t::POSTGRES, peer.target(), "db", "", nullptr);
        EXPECT_FALSE(status.ok);
        // Ended by the deadline, as a server still talking: it sent after the login's last
        // request, however the flood's thread was scheduled during the last wait.
        EXPECT_EQ(status.error, "the login did not finish within 2 seconds");
        close_connection(connection);
        p_set_login_seconds(SOCKET_LOGIN_READ_SECONDS);
    }
}

// The same login and reply, sent whole and then one byte per send (the peer never waiting),
// decode to the same result: messages cut at every boundary, a cell larger than a receive block.
TEST(PostgresPeer, AReplyCutAtEveryByteDecodesTheSame) {
    auto column = [](const std::string& name, uint32_t type, uint16_t size) {
        return name + '\0' + be32(0) + test::be16(0) + be32(type) + test::be16(size) + be32(0xffffffff) + test::be16(0);
    };
    auto cell = [](const std::string& text) { return be32((uint32_t)text.size()) + text; };
    const std::string big(100000, 'b');
    const std::string reply = message('T', test::be16(2) + column("n", 23, 4) + column("t", 25, 0xffff)) +
                              message('D', test::be16(2) + cell("1") + cell("one")) +
                              message('D', test::be16(2) + cell("2") + be32(0xffffffff)) +
                              message('D', test::be16(2) + cell("3") + cell(big)) +
                              message('D', test::be16(2) + cell("4") + cell("")) +
                              message('C', "SELECT 4" + std::string(1, '\0')) + READY;
    auto drip = [](int fd, const std::string& bytes) {
        for (char c : bytes) send_all(fd, std::string(1, c));
    };
    std::vector<std::vector<std::string>> seen;
    for (bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "one byte per send" : "whole");
        auto send = [&](int fd, const std::string& bytes) { cut ? drip(fd, bytes) : send_all(fd, bytes); };
        peer_t peer([&](int fd) {
            int on = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            receive(fd);
            send(fd, AUTHENTICATED);
            receive(fd);
            send(fd, NO_SESSION_START);
            receive(fd);
            send(fd, reply);
        });
        connection_t connection;
        connect_status_t status = connect(connection, engine_t::POSTGRES, peer.target(), "db", "", nullptr);
        ASSERT_TRUE(status.ok) << status.error;
        result_t r = raw_query(connection, "SELECT n, t FROM x", 0, nullptr, nullptr, 0);
        ASSERT_EQ(r.kind, result_kind_t::ROWS) << r.error;
        ASSERT_EQ(r.columns.size(), 2u);
        ASSERT_EQ(r.row_count, 4);
        std::vector<std::string> cells;
        for (int64_t row = 0; row < r.row_count; row++)
            for (int64_t c = 0; c < 2; c++) {
                cell_value_t v = read_result_cell(r, row, c);
                cells.push_back(v.is_null ? "NULL" : std::string(v.text));
            }
        EXPECT_EQ(cells[3], "NULL");
        EXPECT_EQ(cells[5], big);
        EXPECT_EQ(cells[7], "");
        seen.push_back(cells);
        close_connection(connection);
    }
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[0] == seen[1]);
}

// A server that sends rows without end to a query without a row limit: the query ends with a
// sentence and the connection with it, never the program. The catalog's bounds of rows and of
// bytes (small here) end it; without them the result's memory budget (a share of the machine's
// memory, small here) ends it, or else a growth that fails (the result's bytes are capped here to
// stand in for the machine's memory); the stop switch pulled meanwhile ends it as a lost
// connection. Empty result sets without end, each kept among the earlier results, end at their
// own bound, and so do a catalog query's, which keeps none. What the reply holds beside cells
// counts against the same budgets: column descriptions without end, one description longer than
// the budget (never read), a catalog's sets each within its byte bound, the buffer that long rows
// are read into, the settings the peer reports (new names, or one name's new values), and a list
// query's sets, which it reads whole though it keeps none.
TEST(PostgresPeer, AnEndlessReplyEndsTheQueryNotTheProgram) {
    auto description = [](int64_t columns, const std::string& name) {
        std::string body = test::be16((uint16_t)columns);
        for (int64_t i = 0; i < columns; i++)
            body += name + '\0' + be32(0) + test::be16(0) + be32(25) + test::be16(0xffff) + be32(0xffffffff) +
                    test::be16(0);
        return message('T', body);
    };
    const std::string columns = description(1, "t");
    const std::string row = message('D', test::be16(1) + be32(1000) + std::string(1000, 'r'));
    const std::string SELECTED = message('C', std::string("SELECT 1\0", 9));
    // Many statements' worth of empty results in one send.
    std::string empty_sets;
    for (int i = 0; i < 1000; i++) empty_sets += message('C', std::string("UPDATE 0\0", 9));
    const std::string named_set = description(1, std::string(1000, 'n')) + SELECTED;
    const std::string long_description = description(3000, std::string(1000, 'n'));
    const std::string row_set = columns + row + SELECTED;
    const std::string long_row = message('D', test::be16(1) + be32(300000) + std::string(300000, 'r'));
    auto setting = [](const std::string& name, int64_t size) {
        return message('S', name + '\0' + std::string((size_t)size, 'v') + '\0');
    };
    std::string new_settings;
    for (int i = 0; i < 40; i++) new_settings += setting("p" + std::to_string(i), 50000);
    const std::string no_memory =
        "there was no memory to hold more of the result (0 rows had come); the connection was closed";
    const std::string sets_sentence =
        "the server sent more than 100000 results for one query, more than any real query makes; the connection was "
        "closed";
    struct {
        const char* name;
        int64_t row_bound;
        int64_t bytes_limit;
        bool pull;
        std::string error;
        std::string head, endless;  // sent once, then again and again
        int64_t budget = 0;
        int64_t catalog_bytes = 0;
        bool list = true;  // earlier results are kept (a catalog's list query keeps none)
    } cases[] = {
        {"past the catalog's bound", 1000, 0, false,
         "the server sent more than 1000 rows for the catalog, more than any real database holds; the connection "
         "was closed",
         columns, row},
        {"past the catalog's byte bound", CATALOG_ROW_BOUND, 0, false,
         "the server sent more than 1048576 bytes for the catalog, more than any real database holds; the connection "
         "was closed",
         columns, row, 0, 1 << 20},
        {"past the result's memory budget", 0, 0, false,
         "there was no memory to hold more of the result (1043 rows had come); the connection was closed", columns, row,
         1 << 20},
        {"out of memory", 0, 1 << 20, false,
         "there was no memory to hold more of the result (1049 rows had come); the connection was closed", columns,
         row},
        {"stop switch pulled", 0, 0, true,
         "the query was stopped and the connection closed before the server answered, so whether the statement ran "
         "is unknown",
         columns, row},
        {"empty result sets without end", 0, 0, false, sets_sentence, "", empty_sets},
        {"a catalog's empty result sets without end", CATALOG_ROW_BOUND, 0, false,
         "the server sent more than 100000 results for the catalog, more than any real database holds; the "
         "connection was closed",
         "", empty_sets, 0, 0, false},
        {"column descriptions without end", 0, 0, false,
         "there was no memory to hold more of the result (0 rows had come); the connection was closed", "", named_set,
         1 << 20},
        {"a description longer than the budget", 0, 0, false,
         "there was no memory to hold more of the result (0 rows had come); the connection was closed",
         long_description, row, 1 << 20},
        {"a catalog's sets past its byte bound together", CATALOG_ROW_BOUND, 0, false,
         "the server sent more than 1048576 bytes for the catalog, more than any real database holds; the connection "
         "was closed",
         "", row_set, 0, 1 << 20},
        // One row of 300,000 bytes beside the 512 KiB the buffer grew to read it.
        {"long rows beside the buffer they are read into", 0, 0, false,
         "there was no memory to hold more of the result (1 rows had come); the connection was closed", columns,
         long_row, 1 << 20},
        {"settings of new names past the budget", 0, 0, false, no_memory, new_settings, row, 1 << 20},
        {"one setting's new values without end", 0, 0, false, no_memory, "", setting("p", 100000), 1 << 20},
        {"a list query's sets without end", CATALOG_ROW_BOUND, 0, false, no_memory, "", named_set, 1 << 20, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        peer_t peer([&](int fd) {
            log_in(fd);
            receive(fd);
            send_all(fd, c.head);
            while (::send(fd, c.endless.data(), c.endless.size(), MSG_NOSIGNAL) == (ssize_t)c.endless.size()) {
            }
        });
        socket_interrupt_t interrupt;
        connection_t connection;
        connect_status_t status = connect(connection, engine_t::POSTGRES, peer.target(), "db", "", &interrupt);
        ASSERT_TRUE(status.ok) << status.error;
        p_set_result_bytes_limit(c.bytes_limit);
        p_set_result_memory_budget(c.budget);
        p_set_catalog_byte_bound(c.catalog_bytes);
        result_t r;
        std::vector<result_t> more;
        {
            std::thread puller;
            if (c.pull)
                puller = std::thread([&] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                    interrupt_sockets(interrupt);
                });
            r = raw_query(connection, "SELECT t FROM endless", 0, nullptr, c.list ? &more : nullptr, 0, c.row_bound);
            if (puller.joinable()) puller.join();
        }
        EXPECT_LE((int64_t)more.size(), RESULT_SETS_BOUND);
        // The kept sets' column names alone stay within the budget.
        int64_t names = 0;
        for (const result_t& set : more)
            for (const result_column_t& column : set.columns) names += (int64_t)column.name.size();
        if (c.budget > 0) {
            EXPECT_LE(names, c.budget);
            EXPECT_LE(postgres_settings_bytes(connection.postgres), c.budget);
        }
        p_set_result_bytes_limit(0);
        p_set_result_memory_budget(0);
        p_set_catalog_byte_bound(0);
        EXPECT_EQ(r.kind, result_kind_t::ERROR);
        EXPECT_EQ(r.error, c.error);
        EXPECT_TRUE(r.outcome_unknown);
        EXPECT_EQ(r.row_count, 0);
        EXPECT_FALSE(p_connection_is_open(connection));
    }
}

// The client reads and writes only UTF-8: a reply during which the peer reports another client
// encoding, asked for or not, becomes an error, and the encoding is set back before anything else
// goes out; a peer that refuses that loses the connection. A report of UTF-8 again later in the
// reply changes nothing: the sentence names the other encoding, and the row that came between is
// not shown. A login that ends in another encoding fails.
TEST(PostgresPeer, AClientEncodingOtherThanUtf8IsUndone) {
    const std::string latin1 = message('S', std::string("client_encoding\0LATIN1\0", 23));
    const std::string utf8 = message('S', std::string("client_encoding\0UTF8\0", 21));
    const std::string row = message('T', test::be16(1) + std::string("t\0", 2) + be32(0) + test::be16(0) + be32(25) +
                                             test::be16(0xffff) + be32(0xffffffff) + test::be16(0)) +
                            message('D', test::be16(1) + be32(1) + std::string("\xe9", 1));
    const std::string SELECTED = message('C', std::string("SELECT 1\0", 9));
    const std::string SET = message('C', std::string("SET\0", 4));
    struct {
        const char* name;
        std::string answer;  // to the SET that undoes it
        std::string error;
        bool open;
        std::string reply;
    } cases[] = {
        {"undone", utf8 + SET + READY,
         "the session's client encoding was set to LATIN1, and this client reads and writes only UTF-8, so the "
         "setting was undone",
         true, row + SELECTED + latin1 + READY},
        {"refused", message('E', std::string("SERROR\0C25P02\0Mno\0\0", 19)) + READY,
         "the session's client encoding was set to LATIN1, and this client reads and writes only UTF-8, so the "
         "connection was closed, as the setting could not be undone",
         false, row + SELECTED + latin1 + READY},
        {"UTF-8 again after the row", utf8 + SET + READY,
         "the session's client encoding was set to LATIN1, and this client reads and writes only UTF-8, so the "
         "setting was undone",
         true, SET + latin1 + row + SELECTED + utf8 + SET + READY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string undo_request;
        {
            peer_t peer([&](int fd) {
                log_in(fd);
                receive(fd);
                send_all(fd, c.reply);
                undo_request = receive(fd);
                send_all(fd, c.answer);
            });
            connection_t connection;
            connect_status_t status = connect(connection, engine_t::POSTGRES, peer.target(), "db", "", nullptr);
            ASSERT_TRUE(status.ok) << status.error;
            std::vector<result_t> more;
            result_t r = raw_query(connection, "SELECT t", 0, nullptr, &more, 0);
            EXPECT_EQ(r.kind, result_kind_t::ERROR);
            EXPECT_EQ(r.error, c.error);
            more.push_back(std::move(r));
            for (const result_t& set : more) {
                EXPECT_EQ(set.row_count, 0);
                EXPECT_TRUE(set.columns.empty());
            }
            EXPECT_EQ(p_connection_is_open(connection), c.open);
            close_connection(connection);
        }
        EXPECT_NE(undo_request.find("SET client_encoding TO 'UTF8'"), std::string::npos);
    }
    {
        peer_t peer([&](int fd) {
            receive(fd);
            send_all(fd, message('R', be32(0)) + latin1 + message('K', be32(77) + be32(5)) + READY);
        });
        connection_t connection;
        connect_status_t status = connect(connection, engine_t::POSTGRES, peer.target(), "db", "", nullptr);
        EXPECT_FALSE(status.ok);
        EXPECT_EQ(status.error,
                  "the server set the session's client encoding to other than the UTF-8 asked for, and this client "
                  "reads and writes only UTF-8");
    }
}

// A text cell that isn't UTF-8 is never held as text, whatever wording changed the encoding: with
// no report of another encoding the client asks the server once. When the session still speaks
// another encoding, the statement ends with the sentence naming it as the server does and it is
// set back; when it doesn't (it changed and came back, or the database checks no encoding), the
// cells are held as hex bytes with one notice per column. A report of UTF-8 under any of the names
// the server takes for it is no change; valid UTF-8 asks nothing.
TEST(PostgresPeer, TextThatIsNotUtf8IsHeldAsBytesOrTheEncodingIsUndone) {
    auto setting = [](const std::string& value) {
        return message('S', std::string("client_encoding\0", 16) + value + std::string(1, '\0'));
    };
    auto column = [](const char* name) {
        return std::string(name) + std::string(1, '\0') + be32(0) + test::be16(0) + be32(25) + test::be16(0xffff) +
               be32(0xffffffff) + test::be16(0);
    };
    auto cell = [](const std::string& bytes) { return be32((uint32_t)bytes.size()) + bytes; };
    const std::string rows = message('T', test::be16(2) + column("s") + column("e")) +
                             message('D', test::be16(2) + cell("caf\xe9") + cell("\xe9")) +
                             message('D', test::be16(2) + cell("ok") + cell("\xc3\xa9")) +
                             message('D', test::be16(2) + cell("\xff") + cell("\xe9\xe9")) +
                             message('C', std::string("SELECT 3\0", 9));
    auto shown = [&](const std::string& value) {
        return message('T', test::be16(1) + column("client_encoding")) + message('D', test::be16(1) + cell(value)) +
               message('C', std::string("SHOW\0", 5)) + READY;
    };
    const std::string undone = setting("UTF8") + message('C', std::string("SET\0", 4)) + READY;
    const std::string notices =
        "Column s: the server sent text that isn't UTF-8, which this client shows as its bytes in hex\n"
        "Column e: the server sent text that isn't UTF-8, which this client shows as its bytes in hex";
    struct {
        const char* name;
        std::string reply;
        std::vector<std::string> answers;  // to the requests that follow the statement, in order
        std::vector<std::string> asked;    // what those requests hold
        std::string error;                 // empty: the rows are kept
    } cases[] = {
        {"the session still speaks LATIN1",
         rows + READY,
         {shown("LATIN1"), undone},
         {"SHOW client_encoding", "SET client_encoding TO 'UTF8'"},
         "the session's client encoding was set to LATIN1, and this client reads and writes only UTF-8, so the "
         "setting was undone"},
        {"reported as the server names it",
         rows + setting("WIN1252") + READY,
         {undone},
         {"SET client_encoding TO 'UTF8'"},
         "the session's client encoding was set to WIN1252, and this client reads and writes only UTF-8, so the "
         "setting was undone"},
        {"changed and came back", rows + READY, {shown("UTF8")}, {"SHOW client_encoding"}, ""},
        {"UTF-8 by another name", rows + setting("Utf-8") + READY, {shown("unicode")}, {"SHOW client_encoding"}, ""},
        {"the SHOW fails",
         rows + message('Z', "E"),
         {message('E', std::string("SERROR\0C25P02\0Maborted\0\0", 24)) + message('Z', "E")},
         {"SHOW client_encoding"},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> asked;
        {
            peer_t peer([&](int fd) {
                log_in(fd);
                receive(fd);
                send_all(fd, c.reply);
                for (const std::string& answer : c.answers) {
                    asked.push_back(receive(fd));
                    send_all(fd, answer);
                }
            });
            connection_t connection;
            connect_status_t status = connect(connection, engine_t::POSTGRES, peer.target(), "db", "", nullptr);
            ASSERT_TRUE(status.ok) << status.error;
            result_t r = raw_query(connection, "SELECT s, e", 0, nullptr, nullptr, 0);
            if (c.error.empty()) {
                ASSERT_EQ(r.kind, result_kind_t::ROWS) << r.error;
                ASSERT_EQ(r.row_count, 3);
                const char* expected[3][2] = {{"0x636166e9", "0xe9"}, {"ok", "\xc3\xa9"}, {"0xff", "0xe9e9"}};
                for (int64_t row = 0; row < 3; row++)
                    for (int64_t col = 0; col < 2; col++)
                        EXPECT_EQ(read_result_cell(r, row, col).text, expected[row][col]) << row << "," << col;
                EXPECT_EQ(r.notices, notices);
            } else {
                EXPECT_EQ(r.kind, result_kind_t::ERROR);
                EXPECT_EQ(r.error, c.error);
                EXPECT_EQ(r.row_count, 0);
            }
            EXPECT_TRUE(p_connection_is_open(connection));
            close_connection(connection);
        }
        ASSERT_EQ(asked.size(), c.asked.size());
        for (size_t i = 0; i < asked.size(); i++) EXPECT_NE(asked[i].find(c.asked[i]), std::string::npos) << asked[i];
    }
    // Valid UTF-8 asks the server nothing and says nothing.
    std::string next;
    {
        peer_t peer([&](int fd) {
            log_in(fd);
            receive(fd);
            send_all(fd, message('T', test::be16(1) + column("e")) + message('D', test::be16(1) + cell("\xc3\xa9")) +
                             message('C', std::string("SELECT 1\0", 9)) + setting("UNICODE") + READY);
            next = receive(fd);  // the Terminate that closes it
        });
        connection_t connection;
        ASSERT_TRUE(connect(connection, engine_t::POSTGRES, peer.target(), "db", "", nullptr).ok);
        result_t r = raw_query(connection, "SELECT e", 0, nullptr, nullptr, 0);
        ASSERT_EQ(r.kind, result_kind_t::ROWS) << r.error;
        EXPECT_EQ(read_result_cell(r, 0, 0).text, "\xc3\xa9");
        EXPECT_TRUE(r.notices.empty()) << r.notices;
        close_connection(connection);
    }
    EXPECT_EQ(next.find("client_encoding"), std::string::npos) << next;
}

// A row is checked as a whole, and its cells alone only where that can't speak for them: a cell
// that starts inside a sequence begun by its length's last byte (195 = C3, 226 = E2) is no UTF-8
// though the row is, and rows the whole check refuses for their framing (a NULL's FF, a length
// of 200 = C8) keep their valid cells as text.
TEST(PostgresPeer, RowsAreCheckedWholeAndCellsStartingInsideASequenceAreNot) {
    auto column = [](const char* name) {
        return std::string(name) + std::string(1, '\0') + be32(0) + test::be16(0) + be32(25) + test::be16(0xffff) +
               be32(0xffffffff) + test::be16(0);
    };
    auto cell = [](const std::string& bytes) { return be32((uint32_t)bytes.size()) + bytes; };
    std::string accented;
    for (int i = 0; i < 100; i++) accented += "\xc3\xa9";
    const std::string after_c3 = "\xa9" + std::string(194, 'a');      // 195 bytes
    const std::string after_e2 = "\x82\xac" + std::string(224, 'a');  // 226 bytes
    const std::string null = be32(0xffffffff);
    const std::string reply = message('T', test::be16(2) + column("a") + column("b")) +
                              message('D', test::be16(2) + cell(after_c3) + cell("\xe2\x82\xac")) +
                              message('D', test::be16(2) + cell("x") + cell(after_e2)) +
                              message('D', test::be16(2) + null + cell("\xe4\xb8\xad")) +
                              message('D', test::be16(2) + cell(accented) + null) +
                              message('C', std::string("SELECT 4\0", 9)) + READY;
    peer_t peer([&](int fd) {
        log_in(fd);
        receive(fd);
        send_all(fd, reply);
        receive(fd);  // the client asks which encoding the session speaks
        send_all(fd, message('T', test::be16(1) + column("client_encoding")) +
                         message('D', test::be16(1) + cell("UTF8")) + message('C', std::string("SHOW\0", 5)) + READY);
    });
    connection_t connection;
    ASSERT_TRUE(connect(connection, engine_t::POSTGRES, peer.target(), "db", "", nullptr).ok);
    result_t r = raw_query(connection, "SELECT a, b", 0, nullptr, nullptr, 0);
    ASSERT_EQ(r.kind, result_kind_t::ROWS) << r.error;
    ASSERT_EQ(r.row_count, 4);
    auto hex = [](const std::string& bytes) {
        static constexpr char DIGITS[] = "0123456789abcdef";
        std::string out = "0x";
        for (char c : bytes) out += {DIGITS[(uint8_t)c >> 4], DIGITS[(uint8_t)c & 15]};
        return out;
    };
    const std::string expected[4][2] = {
        {hex(after_c3), "\xe2\x82\xac"}, {"x", hex(after_e2)}, {"", "\xe4\xb8\xad"}, {accented, ""}};
    for (int64_t row = 0; row < 4; row++)
        for (int64_t col = 0; col < 2; col++)
            EXPECT_EQ(read_result_cell(r, row, col).text, expected[row][col]) << row << "," << col;
    EXPECT_EQ(r.notices,
              "Column a: the server sent text that isn't UTF-8, which this client shows as its bytes in hex\n"
              "Column b: the server sent text that isn't UTF-8, which this client shows as its bytes in hex");
    close_connection(connection);
}

// A cancel request the server takes and never closes on ends by the cancel's deadline (it would
// hold a stop for the whole login's minute), and the switch a stop pulls ends it sooner.
// The client's own question after text that isn't UTF-8 belongs to the statement: it runs on the
// statement's socket, so the statement's deadline and stop switch end it, and a connection that
// ends there is said on the statement itself, not left for the next one to find.
TEST(PostgresPeer, TheEncodingQuestionEndsWithItsStatement) {
    const std::string rows = message('T', test::be16(1) + std::string("e\0", 2) + be32(0) + test::be16(0) + be32(25) +
                                              test::be16(0xffff) + be32(0xffffffff) + test::be16(0)) +
                             message('D', test::be16(1) + be32(1) + std::string("\xe9", 1)) +
                             message('C', std::string("SELECT 1\0", 9)) + READY;
    struct {
        const char* name;
        bool closes;  // else never answers
        bool pull;    // the stop switch, else the deadline
        std::string error;
        bool large = false;  // answers with a row past the result's memory budget
    } cases[] = {
        {"never answers, deadline", false, false,
         "the statement ran, but the server did not answer in time when this client asked which client encoding "
         "the session speaks, as the server had sent text that isn't UTF-8"},
        {"never answers, stop switch", false, true,
         "the statement ran, but the query was stopped when this client asked which client encoding the session "
         "speaks, as the server had sent text that isn't UTF-8"},
        {"closes", true, false,
         "the statement ran, but the connection was lost when this client asked which client encoding the session "
         "speaks, as the server had sent text that isn't UTF-8"},
        {"answers past the budget", false, false,
         "the statement ran, but this client closed the connection when this client asked which client encoding the "
         "session speaks, as the server had sent text that isn't UTF-8: there was no memory to hold more of the "
         "result (0 rows had come)",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> asked{false};
        std::string question;
        peer_t peer([&](int fd) {
            log_in(fd);
            receive(fd);
            send_all(fd, rows);
            question = receive(fd);
            asked = true;
            if (c.large)
                send_all(fd,
                         message('T', test::be16(1) + std::string("client_encoding\0", 16) + be32(0) + test::be16(0) +
                                          be32(25) + test::be16(0xffff) + be32(0xffffffff) + test::be16(0)) +
                             message('D', test::be16(1) + be32(60000) + std::string(60000, 'x')));
            if (c.closes) ::shutdown(fd, SHUT_RDWR);
        });
        socket_interrupt_t interrupt;
        connection_t connection;
        connect_status_t status = connect(connection, engine_t::POSTGRES, peer.target(), "db", "", &interrupt);
        ASSERT_TRUE(status.ok) << status.error;
        if (!c.pull) connection.postgres.socket.deadline_ns = base::monotonic_ns() + 1000000000;
        std::thread puller;
        if (c.pull)
            puller = std::thread([&] {
                while (!asked) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                interrupt_sockets(interrupt);
            });
        if (c.large) p_set_result_memory_budget(16384);
        result_t r = raw_query(connection, "SELECT e", 0, nullptr, nullptr, 0);
        p_set_result_memory_budget(0);
        if (puller.joinable()) puller.join();
        EXPECT_NE(question.find("SHOW client_encoding"), std::string::npos);
        EXPECT_EQ(r.kind, result_kind_t::ERROR);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.row_count, 0);
        EXPECT_FALSE(p_connection_is_open(connection));
        close_connection(connection);
    }
}

// Settings sent at the login that leave a reply no room in its memory budget end the connect
// with that reason, not as a lost connection.
TEST(PostgresPeer, LoginSettingsPastTheBudgetAreSaid) {
    std::string settings;
    for (int i = 0; i < 40; i++)
        settings += message('S', "p" + std::to_string(i) + '\0' + std::string(30000, 'v') + '\0');
    peer_t peer([&](int fd) {
        receive(fd);
        send_all(fd, message('R', be32(0)) + settings + message('K', be32(77) + be32(5)) + READY);
        if (!receive(fd).empty()) send_all(fd, NO_SESSION_START);
    });
    p_set_result_memory_budget(1 << 20);
    connection_t connection;
    connect_status_t status = connect(connection, engine_t::POSTGRES, peer.target(), "db", "", nullptr);
    p_set_result_memory_budget(0);
    EXPECT_FALSE(status.ok);
    EXPECT_EQ(status.error,
              "the settings the server sent at the login take more memory than one reply may hold, so the connection "
              "was closed");
    EXPECT_FALSE(p_connection_is_open(connection));
}

TEST(PostgresPeer, ACancelEndsByItsDeadlineOrWhenItsSwitchIsPulled) {
    for (bool pull : {false, true}) {
        SCOPED_TRACE(pull ? "switch pulled" : "deadline");
        test::loopback_listener_t listener;
        std::atomic<bool> request_arrived{false};
        std::string request;
        std::thread server([&] {
            int fd = listener.accept_one();
            if (fd < 0) return;
            request = receive(fd);
            request_arrived = true;
            test::pg_receive(fd, 60000);  // until the client hangs up
            ::close(fd);
        });
        connection_target_t target;
        target.host = "127.0.0.1";
        target.port = listener.port;
        p_set_cancel_seconds(pull ? 600 : 2);
        socket_interrupt_t interrupt;
        std::thread puller;
        if (pull)
            puller = std::thread([&] {
                while (!request_arrived) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                interrupt_sockets(interrupt);
            });
        connect_status_t status = kill_query(engine_t::POSTGRES, target, 77, 5, "", &interrupt);
        if (puller.joinable()) puller.join();
        p_set_cancel_seconds(CANCEL_SECONDS);
        server.join();
        EXPECT_EQ(request, be32(16) + be32(POSTGRES_CANCEL_REQUEST) + be32(77) + be32(5));
        if (pull) {
            EXPECT_TRUE(status.ok) << status.error;  // sent; the wait for the server's close was cut
        } else {
            EXPECT_FALSE(status.ok);
            EXPECT_EQ(status.error, "the server did not answer the cancel within 2 seconds");
        }
    }
}

// A message header may claim up to the message limit; the buffer grows only as the bytes come,
// so a peer that announces a gigabyte and sends a hundred bytes costs no more than a small read.
TEST(PostgresPeer, ADeclaredLengthCostsNothingUntilItArrives) {
    test::loopback_listener_t listener;
    std::thread peer([&] {
        int fd = listener.accept_one();
        send_all(fd, std::string("D") + be32(1000000000) + std::string(100, 'x'));
        ::close(fd);
    });
    socket_t socket;
    ASSERT_TRUE(open_socket(socket, "127.0.0.1", listener.port).ok);
    end_socket_login(socket);  // the limit after the login: 1 GiB
    byte_buffer_t buffer;
    postgres_message_t message;
    EXPECT_EQ(read_postgres_message(socket, buffer, message), postgres_read_t::FAILED);
    EXPECT_LE(buffer.capacity, 65536);
    close_socket(socket);
    peer.join();
}

}  // namespace postgres_test
