#include "zevod/socket.h"

#include <gtest/gtest.h>
#include <netinet/tcp.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "base/clock.h"
#include "support/login_deadline.h"
#include "support/loopback.h"
#include "zevod/socket_platform.h"

using namespace zevod;

namespace socket_test {

double seconds_since(int64_t start_ns) {
    return (double)(base::monotonic_ns() - start_ns) / 1e9;
}

// A peer that accepts connections on its own thread and echoes what it reads.
struct echo_peer_t {
    test::loopback_listener_t listener;
    std::atomic<bool> stop{false};
    std::thread thread;
    echo_peer_t() {
        thread = std::thread([this] {
            std::vector<std::thread> sessions;
            while (!stop) {
                int fd = listener.accept_one(50);
                if (fd < 0) continue;
                sessions.emplace_back([fd] {
                    char bytes[4096];
                    ssize_t n;
                    while ((n = ::recv(fd, bytes, sizeof bytes, 0)) > 0) ::send(fd, bytes, (size_t)n, MSG_NOSIGNAL);
                    ::close(fd);
                });
            }
            for (auto& s : sessions) s.join();
        });
    }
    ~echo_peer_t() {
        stop = true;
        thread.join();
    }
};

socket_address_t numeric_address(const char* text, int port) {
    std::vector<socket_address_t> addresses;
    EXPECT_TRUE(resolve_socket_addresses(text, port, addresses)) << text;
    EXPECT_EQ(addresses.size(), 1u) << text;
    return addresses.empty() ? socket_address_t{} : addresses[0];
}

TEST(Socket, LoopbackAddresses) {
    struct {
        const char* address;
        bool loopback;
    } cases[] = {
        {"127.0.0.1", true},
        {"127.10.0.1", true},
        {"127.255.255.254", true},
        {"::1", true},
        {"::ffff:127.0.0.1", true},
        {"::ffff:127.9.8.7", true},
        {"::ffff:10.0.0.1", false},
        {"10.0.0.1", false},
        {"128.0.0.1", false},
        {"0.0.0.0", false},
        {"::", false},
        {"::2", false},
        {"::127.0.0.1", false},  // IPv4-compatible, not mapped
    };
    for (auto& c : cases) EXPECT_EQ(p_loopback_address(numeric_address(c.address, 1)), c.loopback) << c.address;
}

TEST(Socket, RefusedPortFailsAtOnce) {
    int port = test::refusing_port();
    socket_t socket;
    int64_t start = base::monotonic_ns();
    socket_status_t status = open_socket(socket, "127.0.0.1", port);
    EXPECT_FALSE(status.ok);
    EXPECT_EQ(status.error, "could not connect to 127.0.0.1:" + std::to_string(port));
    EXPECT_LT(seconds_since(start), 5.0);
    EXPECT_EQ(socket.handle, NO_SOCKET);
}

TEST(Socket, UnresolvableHost) {
    socket_t socket;
    socket_status_t status = open_socket(socket, std::string_view("bad\0host", 8), 1);
    EXPECT_FALSE(status.ok);
    EXPECT_EQ(status.error, std::string("could not resolve bad") + '\0' + "host");
}

TEST(Socket, RefusingAddressThenAcceptingOneConnectsAtOnce) {
    test::loopback_listener_t listener("127.0.0.1");
    ASSERT_GE(listener.fd, 0);
    // ::1 on the same port has no listener and refuses.
    std::vector<socket_address_t> addresses = {numeric_address("::1", listener.port),
                                               numeric_address("127.0.0.1", listener.port)};
    socket_t socket;
    int64_t start = base::monotonic_ns();
    socket_status_t status = connect_socket_addresses(socket, "both", listener.port, addresses);
    ASSERT_TRUE(status.ok) << status.error;
    EXPECT_LT(seconds_since(start), 5.0);
    EXPECT_TRUE(socket.loopback);
    EXPECT_TRUE(socket.logging_in);
    EXPECT_EQ(socket_message_limit(socket), 65536);
    end_socket_login(socket);
    EXPECT_FALSE(socket.logging_in);
    EXPECT_EQ(socket_message_limit(socket), 1073741824);
}

TEST(Socket, SilentPeerHitsTheConnectLimit) {
    test::silent_listener_t silent;
    socket_t socket;
    int64_t start = base::monotonic_ns();
    socket_status_t status = open_socket(socket, "127.0.0.1", silent.port);
    EXPECT_FALSE(status.ok);
    EXPECT_EQ(status.error, "could not connect to 127.0.0.1:" + std::to_string(silent.port) + " within 10 seconds");
    EXPECT_GE(seconds_since(start), 9.5);

    // The connect is the login's first wait: the login's deadline (shortened here) bounds it too.
    test::login_seconds_t shortened(1);
    start = base::monotonic_ns();
    status = open_socket(socket, "127.0.0.1", silent.port);
    EXPECT_EQ(status.error, "could not connect to 127.0.0.1:" + std::to_string(silent.port) + " within 1 seconds");
    EXPECT_LT(seconds_since(start), 5.0);
}

TEST(Socket, StopSwitchEndsAConnectPromptly) {
    // Each pull during a connect to a silent peer; a second, accepting address is never tried.
    echo_peer_t accepting;
    test::silent_listener_t silent;
    std::vector<socket_address_t> addresses = {numeric_address("127.0.0.1", silent.port),
                                               numeric_address("127.0.0.1", accepting.listener.port)};
    for (auto pull : {interrupt_sockets, break_logins}) {
        socket_interrupt_t interrupt;
        socket_t socket;
        socket.interrupt = &interrupt;
        int64_t start = base::monotonic_ns();
        socket_status_t status;
        {
            test::later_t later(300, [&] { pull(interrupt); });
            status = connect_socket_addresses(socket, "127.0.0.1", silent.port, addresses);
        }
        EXPECT_EQ(status.error, "the connection was stopped");
        EXPECT_LT(seconds_since(start), 2.0);
        EXPECT_EQ(socket.handle, NO_SOCKET);
        EXPECT_FALSE(socket.timed_out);
    }
}

TEST(Socket, SwitchSetBeforeOpeningRefusesTheSocket) {
    echo_peer_t peer;
    socket_interrupt_t interrupt;
    socket_t socket;
    socket.interrupt = &interrupt;
    break_logins(interrupt);
    EXPECT_EQ(open_socket(socket, "127.0.0.1", peer.listener.port).error, "the connection was stopped");
    resume_logins(interrupt);
    ASSERT_TRUE(open_socket(socket, "127.0.0.1", peer.listener.port).ok);
    close_socket(socket);
    interrupt_sockets(interrupt);
    resume_logins(interrupt);  // never undoes an interrupt
    EXPECT_EQ(open_socket(socket, "127.0.0.1", peer.listener.port).error, "the connection was stopped");
    EXPECT_TRUE(interrupt.handles.empty());
}

TEST(Socket, StopSwitchEndsABlockedRead) {
    test::loopback_listener_t listener;  // accepts and stays silent
    socket_interrupt_t interrupt;
    socket_t socket;
    socket.interrupt = &interrupt;
    ASSERT_TRUE(open_socket(socket, "127.0.0.1", listener.port).ok);
    int accepted = listener.accept_one();
    ASSERT_GE(accepted, 0);
    int64_t start = base::monotonic_ns();
    char byte;
    bool ok;
    {
        test::later_t later(300, [&] { interrupt_sockets(interrupt); });
        ok = read_socket_bytes(socket, &byte, 1);
    }
    EXPECT_FALSE(ok);
    EXPECT_LT(seconds_since(start), 5.0);
    EXPECT_TRUE(socket.lost);
    EXPECT_FALSE(socket.timed_out);
    EXPECT_EQ(login_failure(socket, "reading the greeting"),
              "the connection was lost during the login (reading the greeting)");
    close_socket(socket);
    EXPECT_TRUE(interrupt.handles.empty());
    ::close(accepted);
}

// Each receive and send of a login waits at most until the login's deadline (shortened here; a
// receive alone would wait 60 s, a send as long as the peer doesn't read): a silent server did
// not answer, one that keeps sending a byte at a time without finishing gets its own sentence, a
// peer that never reads holds a large send only until the deadline, and the stop switch pulled
// meanwhile ends each at once as a lost connection.
TEST(Socket, LoginReadsAndSendsEndByTheDeadline) {
    struct {
        const char* name;
        bool drip;
        void (*pull)(socket_interrupt_t&);
        bool timed_out;
        const char* failure;
        bool send = false;  // a send larger than both ends' buffers to a peer that doesn't read
    } cases[] = {
        {"silent", false, nullptr, true, "the server did not answer"},
        {"dripping", true, nullptr, true, "the login did not finish within 1 seconds"},
        {"silent, logins broken", false, break_logins, false, "the connection was lost during the login (reading)"},
        {"dripping, sockets interrupted", true, interrupt_sockets, false,
         "the connection was lost during the login (reading)"},
        {"not reading", false, nullptr, true, "the server did not answer", true},
        {"not reading, logins broken", false, break_logins, false, "the connection was lost during the login (reading)",
         true},
    };
    const std::string large(64 << 20, 's');
    test::login_seconds_t shortened(1);
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::stalling_peer_t peer;
        ASSERT_TRUE(peer.start("", c.drip, false));
        socket_t& socket = peer.socket;
        int64_t start = base::monotonic_ns();
        char bytes[1000];
        bool ok;
        {
            std::optional<test::later_t> later;
            if (c.pull) later.emplace(200, [&] { c.pull(peer.interrupt); });
            ok = c.send ? write_socket_bytes(socket, large.data(), (int64_t)large.size())
                        : read_socket_bytes(socket, bytes, sizeof bytes);
        }
        EXPECT_FALSE(ok);
        EXPECT_LT(seconds_since(start), 5.0);
        EXPECT_EQ(socket.timed_out, c.timed_out);
        EXPECT_EQ(socket.lost, !c.timed_out);
        EXPECT_EQ(login_failure(socket, "reading"), c.failure);
    }
}

// Reads are served from a receive buffer; however the bytes were cut on the wire (here one byte
// per send, the peer never waiting), reads of any size, across the buffer's block and larger
// than it, give the bytes in order.
TEST(Socket, ReadsGiveTheSameBytesHoweverTheyArrive) {
    std::string sent(3 * SOCKET_RECEIVE_BLOCK + 123, '\0');
    for (size_t i = 0; i < sent.size(); i++) sent[i] = (char)(i * 7 + i / 251);
    for (bool drip : {false, true}) {
        SCOPED_TRACE(drip ? "one byte per send" : "one send");
        test::loopback_listener_t listener;
        std::thread peer = test::serve_bytes(listener, sent, drip);
        socket_t socket;
        ASSERT_TRUE(open_socket(socket, "127.0.0.1", listener.port).ok);
        end_socket_login(socket);
        std::string got(sent.size(), '\0');
        const int64_t sizes[] = {1, 5, 4, 1000, SOCKET_RECEIVE_BLOCK + 17, 3, SOCKET_RECEIVE_BLOCK - 2, 60000};
        for (int64_t at = 0, k = 0; at < (int64_t)got.size(); k++) {
            int64_t n = std::min<int64_t>(sizes[k % std::size(sizes)], (int64_t)got.size() - at);
            ASSERT_TRUE(read_socket_bytes(socket, got.data() + at, n)) << at;
            at += n;
        }
        EXPECT_TRUE(got == sent);
        EXPECT_EQ(socket_waiting(socket).state, socket_waiting_state_t::NOTHING);
        close_socket(socket);
        peer.join();
    }
}

// A reply that stops halfway: bytes already buffered are taken, and the read that waits for the
// rest ends when the switch is pulled, for a read through the buffer and one straight past it.
TEST(Socket, StopSwitchEndsAReadInAStalledReply) {
    for (int64_t count : {(int64_t)100, SOCKET_RECEIVE_BLOCK * 2}) {
        SCOPED_TRACE(count);
        test::loopback_listener_t listener;
        socket_interrupt_t interrupt;
        socket_t socket;
        socket.interrupt = &interrupt;
        ASSERT_TRUE(open_socket(socket, "127.0.0.1", listener.port).ok);
        end_socket_login(socket);
        int accepted = listener.accept_one();
        ASSERT_GE(accepted, 0);
        test::send_exact(accepted, "0123456789", 10);
        char head[4];
        ASSERT_TRUE(read_socket_bytes(socket, head, 4));
        EXPECT_EQ(std::string_view(head, 4), "0123");
        socket_waiting_t waiting = socket_waiting(socket);
        EXPECT_EQ(waiting.state, socket_waiting_state_t::DATA);
        EXPECT_EQ(waiting.byte, '4');
        std::string rest((size_t)count, '\0');
        int64_t start = base::monotonic_ns();
        bool ok;
        {
            test::later_t later(300, [&] { interrupt_sockets(interrupt); });
            ok = read_socket_bytes(socket, rest.data(), count);
        }
        EXPECT_FALSE(ok);
        EXPECT_LT(seconds_since(start), 5.0);
        EXPECT_TRUE(socket.lost);
        close_socket(socket);
        ::close(accepted);
    }
}

TEST(Socket, BreakingLoginsHitsOnlyLoginSockets) {
    echo_peer_t peer;
    socket_interrupt_t interrupt;
    socket_t logging_in, logged_in;
    logging_in.interrupt = logged_in.interrupt = &interrupt;
    ASSERT_TRUE(open_socket(logging_in, "127.0.0.1", peer.listener.port).ok);
    ASSERT_TRUE(open_socket(logged_in, "127.0.0.1", peer.listener.port).ok);
    end_socket_login(logged_in);
    EXPECT_EQ(interrupt.handles.size(), 2u);
    EXPECT_EQ(interrupt.logins, std::vector<socket_handle_t>{logging_in.handle});

    break_logins(interrupt);
    char bytes[5] = {};
    EXPECT_FALSE(read_socket_bytes(logging_in, bytes, 1));
    EXPECT_TRUE(logging_in.lost);
    ASSERT_TRUE(write_socket_bytes(logged_in, "hello"));
    ASSERT_TRUE(read_socket_bytes(logged_in, bytes, 5));
    EXPECT_EQ(std::string_view(bytes, 5), "hello");
    EXPECT_EQ(logged_in.sent, 5);
    resume_logins(interrupt);

    interrupt_sockets(interrupt);
    EXPECT_FALSE(read_socket_bytes(logged_in, bytes, 1));
    EXPECT_TRUE(logged_in.lost);
}

TEST(Socket, ClosedPeerGivesLostAndNeverKillsTheProcess) {
    test::loopback_listener_t listener;
    socket_t socket;
    ASSERT_TRUE(open_socket(socket, "127.0.0.1", listener.port).ok);
    int accepted = listener.accept_one();
    ASSERT_GE(accepted, 0);
    EXPECT_EQ(socket_waiting(socket).state, socket_waiting_state_t::NOTHING);
    ::send(accepted, "Z", 1, 0);
    for (int i = 0; i < 100 && socket_waiting(socket).state == socket_waiting_state_t::NOTHING; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    socket_waiting_t waiting = socket_waiting(socket);
    EXPECT_EQ(waiting.state, socket_waiting_state_t::DATA);
    EXPECT_EQ(waiting.byte, 'Z');
    char byte = 0;
    ASSERT_TRUE(read_socket_bytes(socket, &byte, 1));  // peeking took nothing
    EXPECT_EQ(byte, 'Z');

    ::close(accepted);
    for (int i = 0; i < 100 && socket_waiting(socket).state == socket_waiting_state_t::NOTHING; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(socket_waiting(socket).state, socket_waiting_state_t::CLOSED);
    EXPECT_FALSE(read_socket_bytes(socket, &byte, 1));
    EXPECT_TRUE(socket.lost);
    EXPECT_FALSE(socket.timed_out);

    // Writing into the closed connection fails with lost; SIGPIPE must not end the process.
    socket.lost = false;
    std::string block(65536, 'x');
    bool ok = true;
    for (int i = 0; i < 200 && ok; i++) ok = write_socket_bytes(socket, block);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(socket.lost);
}

TEST(Socket, ZeroByteTransfersAndClosedSockets) {
    socket_t socket;
    EXPECT_TRUE(read_socket_bytes(socket, nullptr, 0));
    EXPECT_TRUE(write_socket_bytes(socket, nullptr, 0));
    EXPECT_FALSE(socket.lost);
    EXPECT_EQ(socket_waiting(socket).state, socket_waiting_state_t::NOTHING);
    char byte;
    EXPECT_FALSE(read_socket_bytes(socket, &byte, 1));
    EXPECT_TRUE(socket.lost);
    EXPECT_EQ(login_failure(socket_t(), "bad password"), "bad password");
    socket_t timed;
    timed.timed_out = timed.lost = true;
    EXPECT_EQ(login_failure(timed, "x"), "the server did not answer");
}

TEST(Socket, WritesAndReadsLargeMessagesWhole) {
    echo_peer_t peer;
    socket_t socket;
    ASSERT_TRUE(open_socket(socket, "127.0.0.1", peer.listener.port).ok);
    end_socket_login(socket);
    std::string message(3 << 20, '\0');
    for (size_t i = 0; i < message.size(); i++) message[i] = (char)(i * 7 + i / 4096);
    std::string back(message.size(), '\0');
    std::thread writer([&] { EXPECT_TRUE(write_socket_bytes(socket, message)); });
    EXPECT_TRUE(read_socket_bytes(socket, back.data(), (int64_t)back.size()));
    writer.join();
    EXPECT_TRUE(back == message);
    EXPECT_EQ(socket.sent, (int64_t)message.size());
}

TEST(Socket, CanonicalNameOfANumericHostIsTheHost) {
    EXPECT_EQ(canonical_host_name("127.0.0.1"), "127.0.0.1");
}

}  // namespace
