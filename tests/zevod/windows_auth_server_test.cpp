// Windows logins to SQL Server with the user's Kerberos ticket, against the fixture's throwaway
// realm: the scripted TDS peer accepts the tokens with the service principal's keytab, with and
// without TLS (the channel's tls-unique bound into the tokens); a server that does not prove who it
// is, an unknown service principal, an empty ticket cache and an unreachable KDC each fail with
// their own sentence.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "fixtures/tds_peer.h"
#include "support/postgres_wire.h"
#include "support/servers.h"
#include "zevod/connection.h"
#include "zevod/engines/mariadb/mariadb_protocol.h"
#include "zevod/socket.h"
#include "zevod/windows_auth.h"

namespace windows_auth_server_test {

using namespace zevod;
namespace fs = std::filesystem;

// Every peer is on loopback, where NTLM would be allowed: the tests judge them as remote, so the
// connection's own NTLM setting decides.
struct WindowsAuth : ::testing::Test {
    std::string realm = test::server_env("VORNEL_TEST_KRB_REALM");
    std::string host = test::server_env("VORNEL_TEST_KRB_TDS_HOST");
    int spn_port = std::atoi(test::server_env("VORNEL_TEST_KRB_TDS_PORT").c_str());
    std::string keytab = test::server_env("VORNEL_TEST_KRB_KEYTAB");
    std::string config = test::server_env("VORNEL_TEST_KRB_CONFIG");
    fs::path cache;

    void SetUp() override {
        p_judge_peers_as_remote(true);
        // Each test starts from a cache holding the client's ticket alone.
        cache = fs::temp_directory_path() / ("vornel-krb-" + std::to_string(::getpid()) + ".ccache");
        fs::copy_file(test::server_env("VORNEL_TEST_KRB_TICKETS"), cache, fs::copy_options::overwrite_existing);
        setenv("KRB5_CONFIG", config.c_str(), 1);
        setenv("KRB5CCNAME", ("FILE:" + cache.string()).c_str(), 1);
    }
    void TearDown() override {
        p_judge_peers_as_remote(false);
        fs::remove(cache);
    }

    test::tds_peer_options_t peer_options(const test::certificate_t* leaf) {
        test::tds_peer_options_t options;
        options.kerberos_keytab = keytab;
        options.steps = {{test::login_ok_reply()}, {test::options_reply(0x28)}, {test::session_start_reply()}};
        if (leaf) {
            options.encryption = 1;
            options.leaf = leaf;
        }
        return options;
    }
    connection_target_t target(int port, const test::certificate_t* leaf, bool ntlm = false) {
        connection_target_t t;
        t.host = host;
        t.port = port;
        t.windows_auth = true;
        t.windows_ntlm = ntlm;
        if (leaf) {
            t.tls = true;
            t.tls_pin = leaf->fingerprint();
        }
        return t;
    }
    std::string spn(int port) { return "MSSQLSvc/" + canonical_host_name(host) + ":" + std::to_string(port); }
};

TEST_F(WindowsAuth, LogsInWithTheTicketWithAndWithoutTls) {
    test::certificate_t leaf = test::make_certificate("sqlpeer", "DNS:sqlpeer", nullptr, false);
    const test::certificate_t* none = nullptr;
    for (const test::certificate_t* tls : {none, (const test::certificate_t*)&leaf}) {
        SCOPED_TRACE(tls ? "through TLS" : "plain");
        test::tds_peer_t peer(peer_options(tls), spn_port);
        connection_t c;
        connect_status_t status = connect(c, engine_t::MSSQL, target(peer.port, tls), "", "Vornel", nullptr);
        EXPECT_TRUE(status.ok) << status.error << " / " << peer.kerberos_error;
        close_connection(c);
        peer.join();
        EXPECT_EQ(peer.kerberos_client, test::server_env("VORNEL_TEST_KRB_USER") + "@" + realm);
        EXPECT_EQ(peer.tls_done, tls != nullptr);
        // The login carried no user and no password: the ticket alone.
        ASSERT_GE(peer.received.size(), 2u);
        EXPECT_EQ((uint8_t)peer.received[1].payload[25] & 0x80, 0x80);  // integrated security
    }
}

TEST_F(WindowsAuth, BindingsOfAnotherChannelAreRefused) {
    test::certificate_t leaf = test::make_certificate("sqlpeer", "DNS:sqlpeer", nullptr, false);
    test::tds_peer_options_t options = peer_options(&leaf);
    options.kerberos_bindings = "tls-unique:" + std::string(12, '\x01');
    test::tds_peer_t peer(options, spn_port);
    connection_t c;
    connect_status_t status = connect(c, engine_t::MSSQL, target(peer.port, &leaf), "", "Vornel", nullptr);
    EXPECT_FALSE(status.ok);
    EXPECT_EQ(status.error, "Login failed. The login is from an untrusted domain.");
    close_connection(c);
    peer.join();
    EXPECT_NE(peer.kerberos_error.find(std::to_string(GSS_S_BAD_BINDINGS)), std::string::npos) << peer.kerberos_error;
}

TEST_F(WindowsAuth, AServerThatProvesNothingIsRefused) {
    test::tds_peer_options_t options = peer_options(nullptr);
    options.kerberos_final = test::tds_peer_options_t::final_token_t::DROP;
    test::tds_peer_t peer(options, spn_port);
    connection_t c;
    connect_status_t status = connect(c, engine_t::MSSQL, target(peer.port, nullptr), "", "Vornel", nullptr);
    EXPECT_FALSE(status.ok);
    EXPECT_EQ(status.error, "Windows auth for " + spn(spn_port) +
                                " failed: the server took the login without proving who it is, so it may not be the "
                                "server it is taken for.");
    close_connection(c);
}

TEST_F(WindowsAuth, FailuresSayWhy) {
    const std::string other_way =
        " The other way in is NTLM, in which the server proves nothing and which a server reached by mistake can pass "
        "on to log in elsewhere as you: allow NTLM for this connection only if you are sure of the server.";
    auto long_form = [&](int port, const char* cause, const char* code) {
        return "Windows auth for " + spn(port) +
               " failed: Windows has no login to make here in which the server proves who it is: " + cause + " (0x" +
               code + ")." + other_way;
    };
    auto short_form = [&](int port, const char* cause, const char* code) {
        return "Windows auth for " + spn(port) + " failed: " + cause + " (0x" + code +
               "). NTLM is not available on "
               "this system.";
    };
    // A dead port for the unreachable KDC.
    int dead_port = test::loopback_listener_t("127.0.0.1").port;
    fs::path dead_config = fs::temp_directory_path() / ("vornel-krb-dead-" + std::to_string(::getpid()) + ".conf");
    {
        std::ofstream out(dead_config);
        out << "[libdefaults]\n  default_realm = " << realm
            << "\n  dns_lookup_kdc = false\n  udp_preference_limit = 1\n[realms]\n  " << realm
            << " = {\n    kdc = 127.0.0.1:" << dead_port << "\n  }\n";
    }
    struct {
        const char* name;
        const char* cause_long;
        const char* cause_short;
        const char* code;
        bool unknown_port;  // a peer on a port the realm has no principal for
        const char* cache;  // a cache file in place of the ticket's
        bool dead_kdc;
    } cases[] = {
        {"unknown service principal", "the domain does not know this server's name",
         "the domain does not know this server's name", "96c73a07", true, nullptr, false},
        {"empty ticket cache", "no domain has a service by this name", "this user has no Kerberos ticket to offer",
         "96c73a8d", false, "/nonexistent/vornel.ccache", false},
        {"unreachable KDC", "no domain controller could be reached", "no domain controller could be reached",
         "96c73a9c", false, nullptr, true},
    };
    for (const auto& k : cases) {
        for (bool ntlm : {false, true}) {
            SCOPED_TRACE(std::string(k.name) + (ntlm ? ", NTLM allowed" : ""));
            setenv("KRB5_CONFIG", (k.dead_kdc ? dead_config.string() : config).c_str(), 1);
            setenv("KRB5CCNAME", ("FILE:" + (k.cache ? std::string(k.cache) : cache.string())).c_str(), 1);
            test::tds_peer_t peer(peer_options(nullptr), k.unknown_port ? 0 : spn_port);
            connection_t c;
            connect_status_t status =
                connect(c, engine_t::MSSQL, target(peer.port, nullptr, ntlm), "", "Vornel", nullptr);
            EXPECT_FALSE(status.ok);
            EXPECT_EQ(status.error,
                      ntlm ? short_form(peer.port, k.cause_short, k.code) : long_form(peer.port, k.cause_long, k.code));
            close_connection(c);
            peer.join();
            EXPECT_EQ(peer.received.size(), 1u);  // the pre-login: no login went out
        }
    }
    setenv("KRB5_CONFIG", config.c_str(), 1);
    fs::remove(dead_config);
}

TEST_F(WindowsAuth, AStatusOutsideTheTableIsShownInLowerCaseHex) {
    test::tds_peer_options_t options = peer_options(nullptr);
    options.kerberos_final = test::tds_peer_options_t::final_token_t::GARBAGE;
    test::tds_peer_t peer(options, spn_port);
    connection_t c;
    connect_status_t status = connect(c, engine_t::MSSQL, target(peer.port, nullptr), "", "Vornel", nullptr);
    EXPECT_FALSE(status.ok);
    // The status after "0x" in lower-case hexadecimal.
    std::string head = "Windows auth for " + spn(spn_port) + " failed: Windows could not log in (0x";
    ASSERT_EQ(status.error.substr(0, head.size()), head);
    std::string code = status.error.substr(head.size());
    ASSERT_GE(code.size(), 3u);
    EXPECT_EQ(code.substr(code.size() - 2), ").");
    code.resize(code.size() - 2);
    EXPECT_EQ(code.find_first_not_of("0123456789abcdef"), std::string::npos) << code;
    close_connection(c);

    windows_auth_t auth;
    auth.target = "MSSQLSvc/db.example:1433";
    EXPECT_EQ(windows_auth_failure(auth, windows_auth_cause_t::OTHER, 0xDEADBEEF, false),
              "Windows auth for MSSQLSvc/db.example:1433 failed: Windows could not log in (0xdeadbeef).");
}

// A plain TCP connection to a loopback port; -1 on failure.
int connect_loopback(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons((uint16_t)port);
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    if (::connect(fd, (sockaddr*)&address, sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The real servers take our tokens as a Kerberos login of the test user: PostgreSQL through its
// "gss" method, MariaDB through its gssapi plugin. Only these tests speak those exchanges: the
// engines use Kerberos for SQL Server alone.
TEST_F(WindowsAuth, RealServersAcceptTheTokens) {
    const std::string user = test::server_env("VORNEL_TEST_KRB_USER");
    {
        SCOPED_TRACE("PostgreSQL");
        test::server_login_t login = test::postgres_login();
        int fd = connect_loopback(login.port);
        ASSERT_GE(fd, 0);
        std::string startup =
            test::be32(196608) + "user" + '\0' + user + '\0' + "database" + '\0' + login.database + '\0' + '\0';
        test::pg_send(fd, test::be32((uint32_t)startup.size() + 4) + startup);
        windows_auth_t auth;
        auth.target = "postgres/localhost";
        bool accepted = false, ready = false;
        std::string error;
        while (!ready && error.empty()) {
            char head[5];
            if (!test::recv_exact(fd, head, 5)) break;
            uint32_t length =
                (uint8_t)head[1] << 24 | (uint8_t)head[2] << 16 | (uint8_t)head[3] << 8 | (uint8_t)head[4];
            std::string body(length - 4, '\0');
            if (!test::recv_exact(fd, body.data(), body.size())) break;
            uint32_t code = body.size() >= 4 ? (uint8_t)body[0] << 24 | (uint8_t)body[1] << 16 | (uint8_t)body[2] << 8 |
                                                   (uint8_t)body[3]
                                             : 0;
            if (head[0] == 'E') error = body;
            if (head[0] == 'Z') ready = true;
            if (head[0] != 'R') continue;
            if (code == 0) accepted = true;
            if (code != 7 && code != 8) continue;  // GSS: the first token, or the server's next one
            windows_auth_step_t step = next_windows_auth_token(auth, std::string_view(body).substr(4));
            ASSERT_TRUE(step.ok) << step.error;
            if (!step.token.empty()) test::pg_send(fd, test::pg_message('p', step.token));
        }
        EXPECT_TRUE(accepted) << error;
        EXPECT_TRUE(ready);
        EXPECT_TRUE(auth.complete && auth.server_proven);
        end_windows_auth(auth);
        ::close(fd);
    }
    {
        SCOPED_TRACE("MariaDB");
        test::server_login_t login = test::mariadb_login();
        socket_t socket;
        ASSERT_TRUE(open_socket(socket, "127.0.0.1", login.port).ok);
        byte_buffer_t buffer;
        uint8_t sequence = 0;
        ASSERT_TRUE(read_mariadb_packet(socket, buffer, sequence).ok);
        // A login that names another method: the server switches to its gssapi plugin.
        byte_buffer_t response;
        append_le32(response, 512 | 32768 | (1u << 19) | 4 | 8192);  // 4.1, secure, plugins, long flag, transactions
        append_le32(response, 1 << 24);
        append_u8(response, 45);
        for (int i = 0; i < 23; i++) append_u8(response, 0);
        std::string rest = user + '\0' + '\0' + "mysql_native_password" + '\0';
        append_bytes(response, rest);
        ASSERT_TRUE(write_mariadb_packet(socket, response.view(), sequence));
        ASSERT_TRUE(read_mariadb_packet(socket, buffer, sequence).ok);
        ASSERT_EQ((uint8_t)buffer.view()[0], 0xFE);
        EXPECT_EQ(std::string(buffer.view().substr(1, 18)), "auth_gssapi_client");
        windows_auth_t auth;
        auth.target = "mariadb/localhost";
        std::string server_token;
        bool accepted = false;
        std::string error;
        for (int exchanges = 0; exchanges < 8 && !accepted && error.empty(); exchanges++) {
            if (!auth.complete) {
                windows_auth_step_t step = next_windows_auth_token(auth, server_token);
                ASSERT_TRUE(step.ok) << step.error;
                if (!step.token.empty()) {
                    ASSERT_TRUE(write_mariadb_packet(socket, step.token, sequence));
                }
            }
            ASSERT_TRUE(read_mariadb_packet(socket, buffer, sequence).ok);
            std::string_view got = buffer.view();
            if (!got.empty() && (uint8_t)got[0] == 0x00) {
                accepted = true;
            } else if (!got.empty() && (uint8_t)got[0] == 0xFF) {
                error = std::string(got.substr(1));
            } else {
                server_token = std::string(!got.empty() && got[0] == 0x01 ? got.substr(1) : got);
            }
        }
        EXPECT_TRUE(accepted) << error;
        EXPECT_TRUE(auth.complete && auth.server_proven);
        end_windows_auth(auth);
        close_socket(socket);
    }
}

}  // namespace windows_auth_server_test
