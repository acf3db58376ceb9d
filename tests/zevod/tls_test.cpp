#include "zevod/tls.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <thread>

#include "base/ascii.h"
#include "base/clock.h"
#include "support/login_deadline.h"
#include "support/tls_peer.h"
#include "zevod/socket.h"
#include "zevod/socket_platform.h"

using namespace zevod;

namespace tls_test {

// Certificates shared by the tests; the test CA is the whole trust store.
struct certificates_t {
    test::temp_folder_t folder;
    test::certificate_t ca = test::make_certificate("Test CA", "", nullptr, true);
    test::certificate_t leaf = test::make_certificate("localhost", "DNS:localhost,IP:127.0.0.1", &ca, false);
    test::certificate_t other_host = test::make_certificate("other.test", "DNS:other.test", &ca, false);
    test::certificate_t self_signed = test::make_certificate("localhost", "DNS:localhost", nullptr, false);
    test::certificate_t changed = test::make_certificate("localhost", "DNS:localhost", nullptr, false);
    std::vector<test::certificate_t> intermediates;
    test::certificate_t deep_leaf;

    certificates_t() {
        // A long chain: CA, ten intermediates, then the leaf; its flight exceeds one TDS packet.
        const test::certificate_t* issuer = &ca;
        intermediates.reserve(10);
        for (int i = 0; i < 10; i++) {
            std::string name = "Intermediate " + std::to_string(i);
            intermediates.push_back(test::make_certificate(name.c_str(), "", issuer, true));
            issuer = &intermediates.back();
        }
        deep_leaf = test::make_certificate("localhost", "DNS:localhost", issuer, false);
        setenv("SSL_CERT_FILE", folder.write("ca.pem", ca.pem()).c_str(), 1);
        setenv("SSL_CERT_DIR", folder.path.c_str(), 1);
    }
    // `openssl s_server` files for one certificate: certificate, key, and the chain to send.
    std::vector<std::string> server_args(const test::certificate_t& c, const char* name) const {
        return {"-cert", folder.write((std::string(name) + ".pem").c_str(), c.pem()), "-key",
                folder.write((std::string(name) + ".key").c_str(), c.key_pem())};
    }
};

certificates_t& certificates() {
    static certificates_t shared;  // made once; its folder goes at exit
    return shared;
}

// Peer options for `leaf`, changed by `set`.
test::tls_peer_options_t peer_options(const test::certificate_t& leaf,
                                      const std::function<void(test::tls_peer_options_t&)>& set = {}) {
    test::tls_peer_options_t options;
    options.leaf = &leaf;
    if (set) set(options);
    return options;
}

double seconds_since(int64_t start_ns) {
    return (double)(base::monotonic_ns() - start_ns) / 1e9;
}

// Opens a plain connection to 127.0.0.1 and starts TLS for `host`.
socket_status_t connect_tls(socket_t& socket, int port, std::string_view host, std::string_view pin,
                            uint8_t packet_type = 0) {
    socket_status_t opened = open_socket(socket, "127.0.0.1", port);
    if (!opened.ok) return opened;
    socket.tls.packet_type = packet_type;
    return start_socket_tls(socket, host, pin);
}

//============================================================================================
// Pins and fingerprints
//============================================================================================

TEST(TlsPin, ChecksTheFingerprintIgnoringCase) {
    const std::string fp = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";  // SHA-256 of "abc"
    const std::string other = "00" + fp.substr(2);
    struct {
        std::string pin;
        bool ok;
        std::string error;
    } cases[] = {
        {"", false, "the server's certificate isn't trusted for db.test (certificate SHA-256 " + fp + ")"},
        {fp, true, ""},
        {base::ascii_upper_copy(fp), true, ""},
        {other, false, "the server's certificate changed since it was trusted (certificate SHA-256 " + fp + ")"},
        {fp.substr(0, 63), false,
         "the server's certificate changed since it was trusted (certificate SHA-256 " + fp + ")"},
        {fp + "0", false, "the server's certificate changed since it was trusted (certificate SHA-256 " + fp + ")"},
    };
    EXPECT_EQ(certificate_fingerprint("abc"), fp);
    for (auto& c : cases) {
        tls_check_t check = check_tls_pin("abc", "db.test", c.pin);
        EXPECT_EQ(check.ok, c.ok) << c.pin;
        EXPECT_EQ(check.error, c.error) << c.pin;
    }
}

TEST(TlsPin, FingerprintInError) {
    std::string fp(64, 'a');
    fp[63] = 'F';
    struct {
        std::string text;
        std::string found;
    } cases[] = {
        {"the server's certificate isn't trusted for h (certificate SHA-256 " + fp + ")", fp},
        {"certificate SHA-256 " + fp, fp},
        {"x certificate SHA-256 " + fp.substr(0, 63), ""},
        {"certificate SHA-256 " + fp + " certificate SHA-256 " + std::string(64, 'b'), fp},  // the first one
        {"Certificate sha-256 " + fp, ""},
        {"", ""},
    };
    for (auto& c : cases) EXPECT_EQ(p_fingerprint_in_error(c.text), c.found) << c.text;
}

//============================================================================================
// The server check against openssl s_server
//============================================================================================

TEST(TlsServerCheck, TrustFirstThenThePin) {
    auto& certs = certificates();
    test::s_server_t trusted(certs.server_args(certs.leaf, "leaf"));
    test::s_server_t wrong_host(certs.server_args(certs.other_host, "other"));
    test::s_server_t self_signed(certs.server_args(certs.self_signed, "self"));
    test::s_server_t changed(certs.server_args(certs.changed, "changed"));
    test::s_server_t asks_for_client([&] {
        auto args = certs.server_args(certs.leaf, "leaf");
        args.push_back("-verify");
        args.push_back("1");
        return args;
    }());
    for (auto* server : {&trusted, &wrong_host, &self_signed, &changed, &asks_for_client}) ASSERT_GT(server->port, 0);

    const std::string self_fp = certs.self_signed.fingerprint(), other_fp = certs.other_host.fingerprint();
    struct {
        const char* name;
        int port;
        const char* host;
        std::string pin;
        std::string error;  // empty: accepted
    } cases[] = {
        {"trusted", trusted.port, "localhost", "", ""},
        {"trusted with a wrong pin", trusted.port, "localhost", std::string(64, '0'), ""},
        {"trusted by address", trusted.port, "127.0.0.1", "", ""},
        {"trusted CA, wrong host", wrong_host.port, "localhost", "",
         "the server's certificate isn't trusted for localhost (certificate SHA-256 " + other_fp + ")"},
        {"trusted CA, wrong host, pinned", wrong_host.port, "localhost", other_fp, ""},
        {"self-signed", self_signed.port, "localhost", "",
         "the server's certificate isn't trusted for localhost (certificate SHA-256 " + self_fp + ")"},
        {"self-signed, pinned", self_signed.port, "localhost", self_fp, ""},
        {"self-signed, pinned in upper case", self_signed.port, "localhost", base::ascii_upper_copy(self_fp), ""},
        {"changed since pinned", changed.port, "localhost", self_fp,
         "the server's certificate changed since it was trusted (certificate SHA-256 " + certs.changed.fingerprint() +
             ")"},
        {"asks for a client certificate", asks_for_client.port, "localhost", "", ""},
    };
    for (auto& c : cases) {
        socket_t socket;
        socket_status_t status = connect_tls(socket, c.port, c.host, c.pin);
        EXPECT_EQ(status.error, c.error) << c.name;
        EXPECT_EQ(status.ok, c.error.empty()) << c.name;
        EXPECT_FALSE(socket.lost) << c.name;
        if (!status.ok) {
            EXPECT_FALSE(socket.tls.context_handle) << c.name;
            EXPECT_EQ(p_fingerprint_in_error(status.error).size(), 64u) << c.name;
            continue;
        }
        // Records flow both ways: the server answers a request.
        ASSERT_TRUE(write_socket_bytes(socket, "GET / HTTP/1.0\r\n\r\n")) << c.name;
        char answer[8];
        ASSERT_TRUE(read_socket_bytes(socket, answer, 8)) << c.name;
        EXPECT_EQ(std::string_view(answer, 8), "HTTP/1.0") << c.name;
        EXPECT_EQ(socket.sent, 18) << c.name;
    }
}

//============================================================================================
// Handshake and records against the in-test peer
//============================================================================================

TEST(TlsPeer, ClientCertificateRequestIsAnsweredWithNone) {
    auto& certs = certificates();
    test::tls_peer_t peer(peer_options(certs.leaf, [](auto& o) { o.ask_client_certificate = true; }));
    socket_t socket;
    socket_status_t status = connect_tls(socket, peer.port, "localhost", "");
    ASSERT_TRUE(status.ok) << status.error;
    ASSERT_TRUE(write_socket_bytes(socket, "ping"));
    char back[4];
    ASSERT_TRUE(read_socket_bytes(socket, back, 4));
    close_socket(socket);
    peer.join();
    EXPECT_TRUE(peer.report.handshake_done);
    EXPECT_FALSE(peer.report.client_sent_certificate);
}

TEST(TlsPeer, DataArrivingWithTheLastHandshakeRecordIsRead) {
    auto& certs = certificates();
    // The peer sends its last flight and "hello" in one write and then ends the connection, so
    // the bytes can only come from what arrived with the handshake.
    test::tls_peer_t peer(peer_options(certs.leaf, [](auto& o) { o.data_with_finish = "hello"; }));
    socket_t socket;
    socket_status_t status = connect_tls(socket, peer.port, "localhost", "");
    ASSERT_TRUE(status.ok) << status.error;
    char got[5];
    ASSERT_TRUE(read_socket_bytes(socket, got, 5));
    EXPECT_EQ(std::string_view(got, 5), "hello");
    EXPECT_FALSE(read_socket_bytes(socket, got, 1));
}

// A peer that drips a record one byte at a time can't hold a login read past the login's
// deadline: it is checked before each receive inside TLS as on a plain socket.
TEST(TlsPeer, ADrippedRecordEndsAtTheLoginDeadline) {
    auto& certs = certificates();
    test::tls_peer_t peer(peer_options(certs.leaf, [](auto& o) { o.drip_ms = 20; }));
    p_set_login_seconds(1);
    socket_t socket;
    socket_status_t status = connect_tls(socket, peer.port, "localhost", "");
    int64_t start = base::monotonic_ns();
    char got[200];
    bool read = status.ok && read_socket_bytes(socket, got, sizeof got);
    double seconds = (double)(base::monotonic_ns() - start) / 1e9;
    std::string failure = login_failure(socket, "reading");
    p_set_login_seconds(SOCKET_LOGIN_READ_SECONDS);
    ASSERT_TRUE(status.ok) << status.error;
    EXPECT_FALSE(read);
    EXPECT_LT(seconds, 2.5);  // the whole record takes over 4 s
    EXPECT_TRUE(socket.timed_out);
    EXPECT_EQ(failure, "the login did not finish within 1 seconds");
    close_socket(socket);
}

TEST(TlsPeer, CloseNotifyFailsTheNextRead) {
    auto& certs = certificates();
    test::tls_peer_t peer(peer_options(certs.leaf, [](auto& o) { o.close_notify = true; }));
    socket_t socket;
    socket_status_t status = connect_tls(socket, peer.port, "localhost", "");
    ASSERT_TRUE(status.ok) << status.error;
    char byte;
    EXPECT_FALSE(read_socket_bytes(socket, &byte, 1));
    EXPECT_TRUE(socket.lost);
    close_socket(socket);
    EXPECT_FALSE(socket.tls.context_handle);
}

TEST(TlsPeer, LargeTransfersBothWays) {
    auto& certs = certificates();
    test::tls_peer_t peer(peer_options(certs.leaf));
    socket_t socket;
    socket_status_t status = connect_tls(socket, peer.port, "localhost", "");
    ASSERT_TRUE(status.ok) << status.error;
    end_socket_login(socket);
    std::string message(1 << 20, '\0');
    for (size_t i = 0; i < message.size(); i++) message[i] = (char)(i * 31 + i / 977);
    std::string back(message.size(), '\0');
    // A TLS session belongs to one thread: write a block, read its echo, and on. Blocks are
    // several records long and read back across record boundaries.
    const int64_t block = 100000;
    for (int64_t at = 0; at < (int64_t)message.size(); at += block) {
        int64_t n = std::min<int64_t>(block, (int64_t)message.size() - at);
        ASSERT_TRUE(write_socket_bytes(socket, message.data() + at, n));
        ASSERT_TRUE(read_socket_bytes(socket, back.data() + at, n));
    }
    EXPECT_TRUE(back == message);
    EXPECT_EQ(socket.sent, (int64_t)message.size());
}

TEST(TlsPeer, HandshakeInsideTdsPacketsWithALongChain) {
    auto& certs = certificates();
    test::tls_peer_t peer(peer_options(certs.deep_leaf, [&](auto& o) {
        for (auto it = certs.intermediates.rbegin(); it != certs.intermediates.rend(); ++it) o.chain.push_back(&*it);
        o.packet_type = 18;
    }));
    socket_t socket;
    socket_status_t status = connect_tls(socket, peer.port, "localhost", "", 18);
    ASSERT_TRUE(status.ok) << status.error;
    socket.tls.packet_type = 0;  // the engine's records travel bare after the handshake
    ASSERT_TRUE(write_socket_bytes(socket, "ping"));
    char back[4];
    ASSERT_TRUE(read_socket_bytes(socket, back, 4));
    EXPECT_EQ(std::string_view(back, 4), "ping");
    close_socket(socket);
    peer.join();

    // Every token, both ways, is one or more packets with only the last one final; the server's
    // certificate flight took several.
    size_t longest = 0;
    for (auto* tokens : {&peer.report.client_tokens, &peer.report.server_tokens}) {
        for (auto& statuses : *tokens) {
            ASSERT_FALSE(statuses.empty());
            for (size_t i = 0; i + 1 < statuses.size(); i++) EXPECT_EQ(statuses[i], 0);
            EXPECT_EQ(statuses.back(), 1);
            longest = std::max(longest, statuses.size());
        }
    }
    EXPECT_GE(longest, 2u);
    EXPECT_GE(peer.report.client_tokens.size(), 2u);
}

TEST(TlsPeer, TwoUrgentRequestsSendTwoRecords) {
    auto& certs = certificates();
    test::tls_peer_t peer(peer_options(certs.leaf, [](auto& o) { o.count_records = 2; }));
    socket_t socket;
    socket_status_t status = connect_tls(socket, peer.port, "localhost", "");
    ASSERT_TRUE(status.ok) << status.error;
    end_socket_login(socket);
    const uint8_t attention[8] = {0x06, 0x01, 0x00, 0x08, 0x00, 0x00, 0x01, 0x00};
    std::copy(attention, attention + 8, socket.tls.urgent);
    socket.tls.urgent_count = 8;
    // The owner waits for the peer's answer; another thread asks for two urgent records.
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        socket.tls.urgent_wanted++;
        socket.tls.urgent_wanted++;
    });
    char done[4];
    bool ok = read_socket_bytes(socket, done, 4);
    canceller.join();
    ASSERT_TRUE(ok);
    EXPECT_EQ(std::string_view(done, 4), "done");
    EXPECT_EQ(socket.tls.urgent_sent, 2);
    peer.join();
    std::string expected((const char*)attention, 8);
    EXPECT_EQ(peer.report.records, (std::vector<std::string>{expected, expected}));
}

// Peers that break the handshake: each fails with its text and the right flags. The login's
// deadline (shortened here from 60 s) bounds every wait of the handshake, whether the peer is
// silent or drips a record that never completes (the header of a 16 KiB record, then a byte every
// 50 ms); the stop switch pulled meanwhile ends either at once.
TEST(TlsHandshake, BrokenPeersFailWithinTheLoginDeadline) {
    const std::string record_head("\x16\x03\x03\x40\x00", 5);
    struct {
        const char* name;
        std::string answer;  // what the peer sends after accepting
        bool close;          // then ends the connection
        bool drip;           // then sends a zero byte every 50 ms
        void (*pull)(socket_interrupt_t&);
        std::string error;
        bool lost;
        bool timed_out;
        std::string failure;  // login_failure of the error
    } cases[] = {
        {"silent", "", false, false, nullptr, "could not read the TLS handshake", false, true,
         "the server did not answer"},
        {"closes at once", "", true, false, nullptr, "could not finish the TLS handshake", true, false,
         "the connection was lost during the login (could not finish the TLS handshake)"},
        {"answers in plain text", "HTTP/1.1 400 Bad Request\r\n\r\n", false, false, nullptr,
         "the TLS handshake failed (", false, false, "the TLS handshake failed ("},
        {"drips a record", record_head, false, true, nullptr, "could not read the TLS handshake", false, true,
         "the login did not finish within 1 seconds"},
        {"silent, logins broken", "", false, false, break_logins, "could not finish the TLS handshake", true, false,
         "the connection was lost during the login (could not finish the TLS handshake)"},
        {"drips a record, sockets interrupted", record_head, false, true, interrupt_sockets,
         "could not finish the TLS handshake", true, false,
         "the connection was lost during the login (could not finish the TLS handshake)"},
    };
    test::login_seconds_t shortened(1);
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::stalling_peer_t peer;
        ASSERT_TRUE(peer.start(c.answer, c.drip, c.close));
        socket_t& socket = peer.socket;
        int64_t start = base::monotonic_ns();
        socket_status_t status;
        {
            std::optional<test::later_t> later;
            if (c.pull) later.emplace(200, [&] { c.pull(peer.interrupt); });
            status = start_socket_tls(socket, "localhost", "");
        }
        EXPECT_FALSE(status.ok);
        EXPECT_EQ(status.error.substr(0, c.error.size()), c.error) << status.error;
        EXPECT_EQ(socket.lost, c.lost);
        EXPECT_EQ(socket.timed_out, c.timed_out);
        std::string failure = login_failure(socket, status.error);
        EXPECT_EQ(failure.substr(0, c.failure.size()), c.failure) << failure;
        EXPECT_LT(seconds_since(start), 5.0);
        EXPECT_FALSE(socket.tls.context_handle);
    }
}

//============================================================================================
// TDS wrapping on the wire
//============================================================================================

TEST(TlsTds, TokensAreCutIntoPacketsWithTheLastFinal) {
    for (int64_t size : {1, 4088, 4089, 10000}) {
        test::loopback_listener_t listener;
        socket_t socket;
        ASSERT_TRUE(open_socket(socket, "127.0.0.1", listener.port).ok);
        int accepted = listener.accept_one();
        ASSERT_GE(accepted, 0);
        tls_t tls;
        tls.socket = socket.handle;
        tls.packet_type = 18;
        std::string token((size_t)size, '\0');
        for (size_t i = 0; i < token.size(); i++) token[i] = (char)(i % 251);
        ASSERT_TRUE(send_tls_token(tls, token.data(), size));
        std::string payload;
        std::vector<int> statuses;
        while (statuses.empty() || statuses.back() == 0) {
            uint8_t header[8];
            ASSERT_EQ(::recv(accepted, header, 8, MSG_WAITALL), 8);
            int length = header[2] << 8 | header[3];
            EXPECT_EQ(header[0], 18);
            EXPECT_LE(length, 4096);
            EXPECT_EQ(header[6], 1);
            std::string piece((size_t)length - 8, '\0');
            ASSERT_EQ(::recv(accepted, piece.data(), piece.size(), MSG_WAITALL), (ssize_t)piece.size());
            payload += piece;
            statuses.push_back(header[1]);
        }
        EXPECT_EQ(statuses.size(), (size_t)((size + 4087) / 4088)) << size;
        EXPECT_TRUE(payload == token) << size;
        ::close(accepted);
    }
}

TEST(TlsTds, BadPacketsFailTheReceive) {
    struct {
        const char* name;
        std::string bytes;  // what the peer sends
        int64_t limit;
        bool ok;
        bool lost;
        int64_t received;
    } cases[] = {
        {"two packets",
         std::string("\x12\x00\x00\x0A\x00\x00\x01\x00"
                     "ab"
                     "\x12\x01\x00\x09\x00\x00\x01\x00"
                     "c",
                     19),
         65536, true, false, 3},
        {"length of 8", std::string("\x12\x01\x00\x08\x00\x00\x01\x00", 8), 65536, false, false, 0},
        {"beyond the limit",
         std::string("\x12\x01\x00\x0C\x00\x00\x01\x00"
                     "abcd",
                     12),
         3, false, false, 0},
        {"connection ends",
         std::string("\x12\x00\x00\x0A\x00\x00\x01\x00"
                     "ab",
                     10),
         65536, false, true, 2},
    };
    for (auto& c : cases) {
        test::loopback_listener_t listener;
        socket_t socket;
        ASSERT_TRUE(open_socket(socket, "127.0.0.1", listener.port).ok);
        int accepted = listener.accept_one();
        ::send(accepted, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL);
        ::close(accepted);
        tls_t tls;
        tls.socket = socket.handle;
        tls.packet_type = 18;
        byte_buffer_t received;
        EXPECT_EQ(receive_tls_token(tls, received, c.limit), c.ok) << c.name;
        EXPECT_EQ(tls.lost, c.lost) << c.name;
        EXPECT_EQ(received.count, c.received) << c.name;
    }
}

}  // namespace
