// The MariaDB engine without a server: the reply decoder fed hand-made packets (progress reports,
// session reports, code pages, malformed and refused replies), and the login against a scripted
// loopback peer for what the fixture's server cannot show (caching_sha2_password's fast and full
// exchanges with RSA sealing, a method switch, a clear-text request on an open wire).
#include <gtest/gtest.h>
#include <netinet/tcp.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "support/loopback.h"
#include "support/memory_scan.h"
#include "zevod/connection.h"
#include "zevod/crypto.h"
#include "zevod/engines/mariadb/mariadb_protocol.h"
#include "zevod/sha1.h"

using namespace zevod;
using namespace std::string_literals;

namespace mariadb_test {

//============================================================================================
// Packet makers
//============================================================================================

std::string le16(uint32_t v) {
    return {(char)(v & 0xFF), (char)((v >> 8) & 0xFF)};
}
std::string le32(uint32_t v) {
    return le16(v & 0xFFFF) + le16(v >> 16);
}
std::string lenenc(std::string_view text) {
    return std::string(1, (char)text.size()) + std::string(text);
}
std::string ok_packet(uint16_t status = 2, std::string_view info = "", std::string_view state = "") {
    std::string p("\x00\x01\x00", 3);  // one row affected, no insert id
    p += le16(status) + le16(0) + lenenc(info);
    if (!state.empty()) p += lenenc(state);
    return p;
}
std::string end_of_rows(uint16_t status = 2) {
    return "\xFE\x00\x00"s + le16(status) + le16(0);
}
std::string column(std::string_view name, uint8_t type, uint16_t collation, uint16_t flags = 0) {
    return lenenc("def") + lenenc("db") + lenenc("ta") + lenenc("t") + lenenc(name) + lenenc(name) + "\x0c" +
           le16(collation) + le32(10) + std::string(1, (char)type) + le16(flags) + std::string(3, '\0');
}

constexpr uint64_t CAPS = mariadb_capability::PROTOCOL_41 | mariadb_capability::SECURE_CONNECTION |
                          mariadb_capability::PLUGIN_AUTH | mariadb_capability::PLUGIN_AUTH_LENENC |
                          mariadb_capability::MULTI_STATEMENTS | mariadb_capability::MULTI_RESULTS |
                          mariadb_capability::SESSION_TRACK | mariadb_capability::DEPRECATE_EOF |
                          mariadb_capability::TRANSACTIONS | mariadb_capability::MARIADB_PROGRESS;

// Feeds the packets to a new decoder; gives the last state.
struct decoded_t {
    result_t result;
    std::vector<result_t> more;
    mariadb_reply_t reply;
};
void decode(decoded_t& d, const std::vector<std::string>& packets, query_progress_t* progress = nullptr,
            int64_t result_limit = 0, bool list = true) {
    d.result.progress = progress;
    d.reply.current = &d.result;
    d.reply.more = list ? &d.more : nullptr;
    d.reply.capabilities = CAPS;
    d.reply.result_limit = result_limit;
    for (const std::string& p : packets)
        if (take_mariadb_packet(d.reply, p) == mariadb_reply_state_t::FAILED) break;
}

//============================================================================================
// The reply decoder
//============================================================================================

TEST(MariadbReply, RowsWithNullsBinaryAndCodePages) {
    decoded_t d;
    decode(d, {"\x04", column("n", 3, 63), column("s", 253, 8), column("b", 252, 63), column("o", 253, 3),
               "\x02-7\x02\xE9x\x02\x00\xFF\x01\x41"s, "\xFB\xFB\xFB\xFB"s, end_of_rows()});
    ASSERT_EQ(d.reply.state, mariadb_reply_state_t::DONE) << d.reply.failure;
    result_t& r = d.result;
    ASSERT_EQ(r.row_count, 2);
    EXPECT_EQ(r.columns[0].type_name, "int");
    EXPECT_EQ(r.columns[0].value_kind, value_kind_t::NUMBER);
    EXPECT_EQ(read_result_cell(r, 0, 0).text, "-7");
    EXPECT_EQ(read_result_cell(r, 0, 1).text, "\xC3\xA9x");  // latin1 turned into UTF-8
    EXPECT_EQ(r.columns[2].type_name, "blob");
    EXPECT_EQ(read_result_cell(r, 0, 2).text, "0x00ff");
    // dec8 has no code page here: its byte past ASCII becomes U+FFFD, and the column is named.
    EXPECT_EQ(read_result_cell(r, 0, 3).text, "A");
    EXPECT_NE(r.notices.find("Column o is text in a character set this system can't convert"), std::string::npos)
        << r.notices;
    for (int i = 0; i < 4; i++) EXPECT_TRUE(read_result_cell(r, 1, i).is_null);
    EXPECT_EQ(r.columns[1].source_table, "t");
    EXPECT_EQ(r.columns[1].source_table_alias, "ta");
    EXPECT_EQ(r.columns[1].source_database, "db");
}

TEST(MariadbReply, SeveralResultsProgressAndSessionReports) {
    query_progress_t progress;
    decoded_t d;
    // Stage 2 of 4, half done: 37.5 percent of the whole.
    std::string report = "\xFF\xFF\xFF\x01\x02\x04"s + "\x50\xC3\x00"s + lenenc("copy to tmp table");
    std::string tracked = "\x01\x03\x02"s + "db" + "\x02\x01"s + "1";
    decode(d,
           {report, ok_packet(2 | 8 | 0x4000, "", tracked), "\x01", column("a", 3, 63),
            std::string("\x01"
                        "1",
                        2),
            end_of_rows(2 | 8), ok_packet(2 | 0x4000, "", "\x02\x01"s + "1")},
           &progress);
    ASSERT_EQ(d.reply.state, mariadb_reply_state_t::DONE) << d.reply.failure;
    {
        std::lock_guard<std::mutex> lock(progress.mutex);
        EXPECT_DOUBLE_EQ(progress.percent_complete, 37.5);
        EXPECT_EQ(progress.stage, "copy to tmp table");
    }
    ASSERT_EQ(d.more.size(), 2u);
    EXPECT_EQ(d.more[0].kind, result_kind_t::OK);
    EXPECT_EQ(d.more[0].database, "db");
    EXPECT_EQ(d.more[1].row_count, 1);
    EXPECT_EQ(d.result.kind, result_kind_t::OK);
    // The first change came with a database switch and is explained by it; the last is not.
    EXPECT_TRUE(d.reply.session_changed);
    EXPECT_EQ(d.reply.status & mariadb_status::MORE_RESULTS, 0);
}

// An OK's count no s64 holds reads as unknown, as every engine reads one, never as a negative
// number of rows.
TEST(MariadbReply, ACountNoS64HoldsIsUnknown) {
    struct {
        uint64_t count;
        bool unknown;
    } cases[] = {{3, false}, {(uint64_t)INT64_MAX, false}, {(uint64_t)INT64_MAX + 1, true}, {UINT64_MAX, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        decoded_t d;
        std::string affected = "\xFE"s + le32((uint32_t)c.count) + le32((uint32_t)(c.count >> 32));
        decode(d, {"\x00"s + affected + "\x00"s + le16(2) + le16(0) + lenenc("")});
        ASSERT_EQ(d.reply.state, mariadb_reply_state_t::DONE) << d.reply.failure;
        EXPECT_EQ(d.result.kind, result_kind_t::OK);
        EXPECT_EQ(d.result.count_unknown, c.unknown);
        EXPECT_EQ(d.result.affected_rows, c.unknown ? 0 : (int64_t)c.count);
    }
}

// Without DEPRECATE_EOF only a packet shorter than 9 bytes that starts with 0xFE ends the rows;
// a longer one is a row whose first cell's length takes 8 bytes, read as that row.
TEST(MariadbReply, ALongRowStartingWithFEIsARow) {
    decoded_t d;
    d.reply.current = &d.result;
    d.reply.more = &d.more;
    d.reply.capabilities = CAPS & ~mariadb_capability::DEPRECATE_EOF;
    const std::string long_form_row = "\xFE"s + le32(3) + le32(0) + "abc";
    for (const std::string& p : {"\x01"s, column("a", 253, 33), end_of_rows(), long_form_row, end_of_rows()})
        if (take_mariadb_packet(d.reply, p) == mariadb_reply_state_t::FAILED) break;
    ASSERT_EQ(d.reply.state, mariadb_reply_state_t::DONE) << d.reply.failure;
    ASSERT_EQ(d.result.row_count, 1);
    EXPECT_EQ(read_result_cell(d.result, 0, 0).text, "abc");
}

TEST(MariadbReply, ErrorsKeepCodeStateAndLine) {
    decoded_t d;
    decode(d, {"\x01", column("a", 3, 63),
               std::string("\x01"
                           "1",
                           2),
               "\xFF\x28\x05#70100Query execution was interrupted"s});
    ASSERT_EQ(d.reply.state, mariadb_reply_state_t::DONE);
    EXPECT_EQ(d.result.kind, result_kind_t::ERROR);
    EXPECT_EQ(d.result.error_code, 1320);
    EXPECT_EQ(d.result.error_state, "70100");
    EXPECT_EQ(d.result.row_count, 0);  // the partial row set is dropped
    decoded_t bare;
    decode(bare, {"\xFF\x28\x05"s});
    EXPECT_EQ(bare.result.kind, result_kind_t::ERROR);
    EXPECT_EQ(bare.result.error, "the server sent an error without a message (error 1320)");
    EXPECT_EQ(p_mariadb_error_line("You have an error near 'x' at line 12"), 12);
    EXPECT_EQ(p_mariadb_error_line("at line 3 is not the end"), 0);
    EXPECT_EQ(p_mariadb_error_line("no line"), 0);
}

TEST(MariadbReply, MalformedAndRefusedRepliesFail) {
    struct case_t {
        std::vector<std::string> packets;
        const char* failure;
        int64_t row_bound = 0;    // of the query (the catalog's, small here)
        int64_t bytes_limit = 0;  // of the result, standing in for the machine's memory
        int64_t budget = 0;       // the result's memory budget (small here)
        bool list = true;         // earlier results are kept (a catalog's list query keeps none)
    };
    std::vector<std::string> rows = {"\x01", column("a", 253, 33)};
    for (int i = 0; i < 5; i++) rows.push_back("\x01r");
    // Each OK says more results follow, without end.
    std::vector<std::string> endless_sets(RESULT_SETS_BOUND + 2, ok_packet(2 | mariadb_status::MORE_RESULTS));
    // Row sets of one long-named column each, far past a budget of 64 KiB in all.
    std::vector<std::string> named_sets;
    for (int i = 0; i < 200; i++)
        for (const std::string& p :
             {"\x01"s, column(std::string(250, 'n'), 253, 33), end_of_rows(2 | mariadb_status::MORE_RESULTS)})
            named_sets.push_back(p);
    const case_t cases[] = {
        {{std::string("\xFB"
                      "/etc/passwd",
                      12)},
         "the server asked for a local file, which was not offered"},
        {{"\x01", column("a", 3, 63),
          std::string("\x05"
                      "1",
                      2)},
         "the server sent a malformed row"},
        {{"\x01", column("a", 3, 63),
          std::string("\x01"
                      "12",
                      3)},
         "the server sent a malformed row"},
        {{"\x01",
          "\x03"
          "def"},
         "the server sent a malformed column"},
        {{"\x00\x01"s}, "the server sent a malformed OK"},
        {{""}, "the server sent an empty packet"},
        {{ok_packet(), ok_packet()}, "the server sent more than was asked for"},
        {rows, "the server sent more than 3 rows for the catalog, more than any real database holds", 3},
        {rows, "there was no memory to hold more of the result (3 rows had come)", 0, 2},
        {endless_sets, "the server sent more than 100000 results for one query, more than any real query makes"},
        {endless_sets, "the server sent more than 100000 results for the catalog, more than any real database holds",
         CATALOG_ROW_BOUND, 0, 0, false},
        {named_sets, "there was no memory to hold more of the result (0 rows had come)", 0, 0, 65536},
        // A list query keeps none of them, yet read each whole.
        {named_sets, "there was no memory to hold more of the result (0 rows had come)", CATALOG_ROW_BOUND, 0, 65536,
         false},
    };
    for (const case_t& one : cases) {
        decoded_t d;
        d.reply.row_bound = one.row_bound;
        p_set_result_bytes_limit(one.bytes_limit);
        p_set_result_memory_budget(one.budget);
        decode(d, one.packets, nullptr, 0, one.list);
        p_set_result_bytes_limit(0);
        p_set_result_memory_budget(0);
        EXPECT_EQ(d.reply.state, mariadb_reply_state_t::FAILED);
        EXPECT_EQ(d.reply.failure, one.failure);
        EXPECT_LE((int64_t)d.more.size(), RESULT_SETS_BOUND);
        int64_t names = 0;  // the kept sets' column names alone stay within the budget
        for (const result_t& set : d.more)
            for (const result_column_t& c : set.columns) names += (int64_t)c.name.size();
        if (one.budget > 0) {
            EXPECT_LE(names, one.budget);
        }
    }
}

// A reply may bring RESULT_SETS_BOUND result sets, and not one more, whether its earlier sets are
// kept or not (a list query's).
TEST(MariadbReply, TheResultSetBoundIsExact) {
    struct {
        int64_t sets;
        bool list;
        const char* failure;  // empty: the reply ends as sent
    } cases[] = {
        {RESULT_SETS_BOUND, true, ""},
        {RESULT_SETS_BOUND + 1, true,
         "the server sent more than 100000 results for one query, more than any real "
         "query makes"},
        {RESULT_SETS_BOUND, false, ""},
        {RESULT_SETS_BOUND + 1, false,
         "the server sent more than 100000 results for the catalog, more than any "
         "real database holds"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sets << (c.list ? " sets kept" : " sets of a list query"));
        std::vector<std::string> packets((size_t)c.sets, ok_packet(2 | mariadb_status::MORE_RESULTS));
        packets.back() = ok_packet();
        decoded_t d;
        d.reply.row_bound = c.list ? 0 : CATALOG_ROW_BOUND;
        decode(d, packets, nullptr, 0, c.list);
        if (*c.failure) {
            EXPECT_EQ(d.reply.state, mariadb_reply_state_t::FAILED);
            EXPECT_EQ(d.reply.failure, c.failure);
        } else {
            EXPECT_EQ(d.reply.state, mariadb_reply_state_t::DONE) << d.reply.failure;
            EXPECT_EQ((int64_t)d.more.size(), c.list ? c.sets - 1 : 0);
        }
    }
}

TEST(MariadbReply, GreetingAndPasswords) {
    std::string nonce = "abcdefghijklmnopqrst";
    std::string g = std::string("\x0a") + "5.5.5-10.11.6-MariaDB" + '\0' + le32(9) + nonce.substr(0, 8) + '\0' +
                    le16(CAPS & 0xFFFF) + "\x2d" + le16(2) + le16((CAPS >> 16) & 0xFFFF) + "\x15" +
                    std::string(6, '\0') + le32(1) + nonce.substr(8) + '\0' + "caching_sha2_password" + '\0';
    mariadb_greeting_t greeting;
    std::string error;
    ASSERT_TRUE(read_mariadb_greeting(g, greeting, error)) << error;
    EXPECT_EQ(greeting.server_version, "10.11.6-MariaDB");
    EXPECT_EQ(greeting.connection_id, 9u);
    EXPECT_EQ(greeting.nonce, nonce);
    EXPECT_EQ(greeting.plugin, "caching_sha2_password");
    EXPECT_TRUE(greeting.capabilities & mariadb_capability::MARIADB_PROGRESS);
    EXPECT_EQ(p_mariadb_version_text("5.5.5-8.0.1"), "5.5.5-8.0.1");  // only MariaDB's prefix goes
    EXPECT_FALSE(read_mariadb_greeting(g.substr(0, 20), greeting, error));

    EXPECT_EQ(scramble_native_password("", nonce), "");
    EXPECT_EQ(scramble_native_password("pw", nonce).size(), 20u);
    EXPECT_EQ(scramble_caching_sha2_password("pw", nonce).size(), 32u);
    EXPECT_EQ(mariadb_sealing_input("ab", "\x01\x02"), "\x60\x60\x01"s);
}

//============================================================================================
// Scripted login peers
//============================================================================================

struct peer_t {
    int fd = -1;
    uint8_t sequence = 0;

    bool read(std::string& payload) {
        unsigned char header[4];
        if (!all(header, 4, false)) return false;
        size_t n = header[0] | (header[1] << 8) | (header[2] << 16);
        sequence = (uint8_t)(header[3] + 1);
        payload.assign(n, '\0');
        return all(payload.data(), n, false);
    }
    void write(std::string_view payload) {
        std::string p = le16(payload.size() & 0xFFFF) + std::string(1, (char)(payload.size() >> 16)) +
                        std::string(1, (char)sequence++) + std::string(payload);
        all(p.data(), p.size(), true);
    }
    bool all(void* data, size_t n, bool out) {
        char* at = (char*)data;
        while (n > 0) {
            ssize_t k = out ? ::send(fd, at, n, MSG_NOSIGNAL) : ::recv(fd, at, n, 0);
            if (k <= 0) return false;
            at += k;
            n -= (size_t)k;
        }
        return true;
    }
};

const std::string NONCE = "0123456789ABCDEFGHIJ";
const std::string PASSWORD = "s3cret-pw";
constexpr std::string_view CACHING_SHA2_NAME = "caching_sha2_password";

std::string greeting_for(std::string_view plugin) {
    return std::string("\x0a") + "5.5.5-10.11.6-MariaDB" + '\0' + le32(77) + NONCE.substr(0, 8) + '\0' +
           le16(CAPS & 0xFFFF) + "\x2d" + le16(2) + le16((CAPS >> 16) & 0xFFFF) + "\x15" + std::string(6, '\0') +
           le32(1) + NONCE.substr(8) + '\0' + std::string(plugin) + '\0';
}

// The auth answer inside a handshake response.
std::string answer_of(std::string_view response) {
    size_t user_end = response.find('\0', 32);
    size_t length = (unsigned char)response[user_end + 1];
    return std::string(response.substr(user_end + 2, length));
}

// Runs a login against `script`, which gets the peer after it sent the greeting and must end the
// login; every statement after it is answered with an error. Gives the connect's outcome.
connect_status_t login_against(std::string_view plugin, const std::function<void(peer_t&)>& script,
                               std::string_view password = PASSWORD) {
    test::loopback_listener_t listener;
    std::thread server([&] {
        peer_t peer;
        peer.fd = listener.accept_one();
        if (peer.fd < 0) return;
        peer.write(greeting_for(plugin));
        script(peer);
        std::string query;
        while (true) {
            peer.sequence = 0;
            if (!peer.read(query)) break;
            peer.write("\xFF\x28\x04#42000no"s);
        }
        ::close(peer.fd);
    });
    connection_t c;
    connection_target_t target;
    target.host = "127.0.0.1";
    target.port = listener.port;
    target.user = "u";
    target.password = std::string(password);
    connect_status_t status = connect(c, engine_t::MARIADB, target, "", "", nullptr);
    close_connection(c);
    server.join();
    return status;
}

std::string sha256_text(std::string_view bytes) {
    sha256_digest_t d = sha256(bytes);
    return std::string((const char*)d.data(), d.size());
}

TEST(MariadbLogin, CachingSha2FastPath) {
    std::string seen;
    connect_status_t status = login_against("caching_sha2_password", [&](peer_t& peer) {
        std::string response;
        peer.read(response);
        seen = answer_of(response);
        peer.write("\x01\x03"s);
        peer.write(ok_packet());
    });
    ASSERT_TRUE(status.ok) << status.error;
    // What a server that cached SHA256(SHA256(password)) checks: XOR with SHA256(stage2, nonce).
    std::string stage1 = sha256_text(PASSWORD), stage2 = sha256_text(stage1);
    std::string mix = sha256_text(stage2 + NONCE);
    ASSERT_EQ(seen.size(), 32u);
    for (size_t i = 0; i < 32; i++) EXPECT_EQ((char)(seen[i] ^ mix[i]), stage1[i]);
}

TEST(MariadbLogin, CachingSha2FullPathSealsWithTheServersKey) {
    EVP_PKEY* key = EVP_RSA_gen(2048);
    ASSERT_NE(key, nullptr);
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, key);
    char* pem_data = nullptr;
    long pem_length = BIO_get_mem_data(bio, &pem_data);
    std::string pem(pem_data, (size_t)pem_length);
    BIO_free(bio);

    std::string opened;
    connect_status_t status = login_against("caching_sha2_password", [&](peer_t& peer) {
        std::string packet;
        peer.read(packet);
        peer.write("\x01\x04"s);
        peer.read(packet);
        if (packet != "\x02") return;
        peer.write("\x01" + pem);
        peer.read(packet);
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
        EVP_PKEY_decrypt_init(ctx);
        EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_OAEP_PADDING);
        EVP_PKEY_CTX_set_rsa_oaep_md(ctx, EVP_sha1());
        size_t n = 512;
        std::string out(n, '\0');
        if (EVP_PKEY_decrypt(ctx, (unsigned char*)out.data(), &n, (const unsigned char*)packet.data(), packet.size()) ==
            1)
            opened = out.substr(0, n);
        EVP_PKEY_CTX_free(ctx);
        peer.write(ok_packet());
    });
    EVP_PKEY_free(key);
    ASSERT_TRUE(status.ok) << status.error;
    EXPECT_EQ(opened, mariadb_sealing_input(PASSWORD, NONCE));
}

TEST(MariadbLogin, MethodSwitchAnswersTheNewNonce) {
    const std::string fresh = "zyxwvutsrqponmlkjihg";
    std::string seen;
    connect_status_t status = login_against("caching_sha2_password", [&](peer_t& peer) {
        std::string packet;
        peer.read(packet);
        peer.write("\xFE" + std::string("mysql_native_password") + '\0' + fresh + '\0');
        peer.read(seen);
        peer.write(ok_packet());
    });
    ASSERT_TRUE(status.ok) << status.error;
    EXPECT_EQ(seen, scramble_native_password(PASSWORD, fresh));
}

// Everything the client sends after the script's last read, until it hangs up.
std::string rest_of(peer_t& peer) {
    std::string all, packet;
    while (peer.read(packet)) all += packet;
    return all;
}

// On an open wire (the loopback peer judged remote) neither the clear-text method nor a key sent
// in clear gets the password: the client hangs up with the sentence. To this machine the
// clear-text method gets it.
TEST(MariadbLogin, AnOpenWireGetsNoPassword) {
    const std::string pem = "-----BEGIN PUBLIC KEY-----\nnot a key anyone should trust\n-----END PUBLIC KEY-----\n";
    struct {
        const char* name;
        const char* plugin;
        std::string reply;  // after the handshake response
        bool remote;
        std::string error;   // empty: the login succeeds
        std::string answer;  // what the client sends next
    } cases[] = {
        {"clear text, remote", "mysql_native_password", "\xFE" + std::string("mysql_clear_password") + '\0', true,
         "the server asks for the password in clear text; turn on TLS for this connection", ""},
        {"key in clear, remote", "caching_sha2_password", "\x01\x04"s, true,
         "the server would send the key to seal the password with over an unprotected connection; turn on TLS for "
         "this connection",
         ""},
        {"clear text, loopback", "mysql_native_password", "\xFE" + std::string("mysql_clear_password") + '\0', false,
         "", PASSWORD + '\0'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        p_judge_peers_as_remote(c.remote);
        std::string sent;
        connect_status_t status = login_against(c.plugin, [&](peer_t& peer) {
            std::string packet;
            peer.read(packet);
            peer.write(c.reply);
            if (c.plugin == CACHING_SHA2_NAME) peer.write("\x01" + pem);  // offered unasked
            if (!c.error.empty()) {
                sent = rest_of(peer);
                return;
            }
            peer.read(sent);
            peer.write(ok_packet());
        });
        p_judge_peers_as_remote(false);
        EXPECT_EQ(status.error, c.error);
        EXPECT_EQ(status.ok, c.error.empty());
        EXPECT_EQ(sent, c.answer);
        EXPECT_EQ(sent.find(PASSWORD) != std::string::npos, !c.answer.empty());
    }
}

// A clear-text switch gets the password itself; once the login is over and its connection
// closed, no copy of it (nor of its tail: the sanitizer's allocator writes over the head of a
// freed block) is left in this process's memory. The peer wipes what it read, as the client must.
TEST(MariadbLogin, NoCopyOfAClearTextPasswordOutlivesTheLogin) {
    const std::string needle = test::shifted("clear-Zq8#known-to-this-test-only-51-bytes-long-ok!");
    ASSERT_EQ(needle.size(), 51u);
    bool answered = false;
    {
        std::string password = test::unshifted(needle);
        connect_status_t status = login_against(
            "mysql_native_password",
            [&](peer_t& peer) {
                std::string packet;
                peer.read(packet);
                // A switch to the clear-text method, and after its answer a switch back.
                peer.write("\xFE" + std::string("mysql_clear_password") + '\0');
                peer.read(packet);
                answered = !packet.empty() && packet.back() == '\0' &&
                           test::shifted(std::string_view(packet).substr(0, packet.size() - 1)) == needle;
                wipe_secret(packet);
                peer.write("\xFE" + std::string("mysql_native_password") + '\0' + NONCE + '\0');
                peer.read(packet);
                peer.write(ok_packet());
            },
            password);
        wipe_secret(password);
        ASSERT_TRUE(status.ok) << status.error;
    }
    EXPECT_TRUE(answered);
    EXPECT_EQ(test::copies_in_memory(needle.substr(needle.size() - 24)), 0);
}

TEST(MariadbLogin, RefusalsSayWhy) {
    connect_status_t unknown = login_against("mysql_native_password", [&](peer_t& peer) {
        std::string packet;
        peer.read(packet);
        peer.write("\xFE" + std::string("dialog") + '\0');
        peer.read(packet);
    });
    EXPECT_EQ(unknown.error, "the server asks for the login method dialog, which isn't supported");

    connect_status_t denied = login_against("mysql_native_password", [&](peer_t& peer) {
        std::string packet;
        peer.read(packet);
        peer.write("\xFF\x15\x04#28000Access denied"s);
    });
    EXPECT_EQ(denied.error, "the server refused the login (1045: Access denied)");

    connect_status_t bare = login_against("mysql_native_password", [&](peer_t& peer) {
        std::string packet;
        peer.read(packet);
        peer.write("\xFF\x15\x04#28000"s);
    });
    EXPECT_EQ(bare.error,
              "the server refused the login (the server sent an error without a message (error 1045, state 28000))");

    connect_status_t hung_up = login_against("mysql_native_password", [&](peer_t& peer) {
        std::string packet;
        peer.read(packet);
        ::shutdown(peer.fd, SHUT_RDWR);
    });
    EXPECT_NE(hung_up.error.find("the connection was lost during the login"), std::string::npos) << hung_up.error;
}

// A logged-in session against a scripted peer: after the login and up to the client's COM_QUIT,
// every payload the client sends is kept in `sent` and answered by `answer` (false: the peer stops
// there and closes).
struct scripted_session_t {
    test::loopback_listener_t listener;
    std::vector<std::string> sent;
    std::thread server;
    connection_t c;

    explicit scripted_session_t(std::function<bool(peer_t&, const std::string&)> answer) {
        server = std::thread([this, answer] {
            peer_t peer;
            peer.fd = listener.accept_one();
            if (peer.fd < 0) return;
            peer.write(greeting_for("mysql_native_password"));
            std::string packet;
            peer.read(packet);
            peer.write(ok_packet());
            for (peer.sequence = 0; peer.read(packet) && packet != "\x01"; peer.sequence = 0) {
                sent.push_back(packet);
                if (!answer(peer, packet)) break;
            }
            ::close(peer.fd);
        });
        connection_target_t target;
        target.host = "127.0.0.1";
        target.port = listener.port;
        target.user = "u";
        target.password = PASSWORD;
        EXPECT_TRUE(connect(c, engine_t::MARIADB, target, "", "", nullptr).ok);
    }
    // Closes the client's end and waits for the peer.
    void end() {
        close_connection(c);
        server.join();
    }
};

// The row the session gives when asked which character sets it speaks.
void answer_character_sets(peer_t& peer, const std::string& set) {
    peer.write("\x06");
    for (const char* name : {"a", "b", "c", "d", "e", "f"}) peer.write(column(name, 253, 45));
    peer.write(lenenc("utf8mb4") + lenenc(set) + lenenc("utf8mb4") + lenenc(set + "_general_ci") +
               lenenc("STRICT_TRANS_TABLES") + lenenc("*"));
    peer.write(end_of_rows());
}

// What the server reports of the connection's character set wins over what the text says: a SET
// NAMES utf8mb4 answered by an OK that reports latin1 is latin1, and so is a statement that names
// no character set at all. The session is set back before anything more is sent; a collation of
// UTF-8 is no change.
TEST(MariadbSession, TheServersReportOfTheCharacterSetWins) {
    const char* const latin1 =
        "the session's character set was set to latin1, and this client reads and writes only UTF-8, so the setting "
        "was undone";
    struct {
        const char* sql;
        const char* variable;
        const char* value;
        const char* error;  // "" for none
    } cases[] = {
        {"SET NAMES utf8mb4", "character_set_client", "latin1", latin1},
        {"SET NAMES utf8mb4", "character_set_results", "latin1", latin1},
        {"DO 1", "collation_connection", "latin1_swedish_ci", latin1},
        {"DO 1", "character_set_connection", "latin1", latin1},
        {"DO 1", "collation_connection", "utf8mb4_unicode_ci", ""},
        {"SET NAMES latin1", "character_set_client", "utf8mb4", ""},
    };
    const std::string set_back = "\x03SET NAMES utf8mb4 COLLATE utf8mb4_general_ci";
    for (const auto& one : cases) {
        SCOPED_TRACE(std::string(one.sql) + " reported " + one.variable + " = " + one.value);
        scripted_session_t session([&](peer_t& peer, const std::string& packet) {
            if (packet == "\x03"s + one.sql) {
                std::string entry = lenenc(one.variable) + lenenc(one.value);
                peer.write(ok_packet(2 | 0x4000, "", "\x00"s + lenenc(entry)));
            } else if (packet.starts_with("\x03SELECT @@character_set_client")) {
                answer_character_sets(peer, "utf8mb4");  // UTF-8 throughout: the report still stands
            } else {
                peer.write(ok_packet());
            }
            return true;
        });
        connection_t& c = session.c;
        result_t r = raw_query(c, one.sql, 0, nullptr, nullptr, 0);
        EXPECT_EQ(r.error, one.error);
        EXPECT_TRUE(p_connection_is_open(c));
        result_t after = raw_query(c, "INSERT INTO t VALUES ('\u4e2d')", 0, nullptr, nullptr, 0);
        EXPECT_EQ(after.kind, result_kind_t::OK) << after.error;
        session.end();
        const std::vector<std::string>& sent = session.sent;
        auto at = std::find(sent.begin(), sent.end(), "\x03"s + one.sql);
        ASSERT_NE(at, sent.end());
        // Between the statement and the next one: the set-back exactly when the sentence came.
        std::vector<std::string> between(at + 1, sent.end() - 1);
        EXPECT_EQ(std::find(between.begin(), between.end(), set_back) != between.end(), *one.error != 0);
        EXPECT_EQ(sent.back(), "\x03INSERT INTO t VALUES ('\u4e2d')");
        // The session asked for the reports first.
        EXPECT_NE(sent.front().find("collation_connection"), std::string::npos) << sent.front();
    }
}

// An error reply reports nothing, so the session is asked at once which character sets it speaks,
// and the statement's result tells what became of that question: a connection closed there, or a
// server that never answers it within the connection's deadline, is said on the statement that
// failed (not left for the next one to find "not connected"); a server that names latin1 gets the
// sentence with the server's own error kept beside it, and the session is set back.
TEST(MariadbSession, AnErrorReplyIsFollowedByOneQuestion) {
    const char* const failed = "\xFF\x28\x04#45000stop";
    struct {
        const char* name;
        const char* at_question;  // "close", "silent", or the character set the server names
        const char* error;
        bool open;
    } cases[] = {
        {"closed", "close",
         "stop; then the connection was lost as the client asked the server which character set the session speaks",
         false},
        {"silent", "silent",
         "stop; then the server did not answer as the client asked it which character set the session speaks", false},
        // With no deadline of the statement's own, the question's ends the wait.
        {"silent, the question's own deadline", "silent",
         "stop; then the server did not answer as the client asked it which character set the session speaks", false},
        {"latin1", "latin1",
         "the session's character set was set to latin1, and this client reads and writes only UTF-8, so the "
         "setting was undone",
         true},
        {"utf8mb4", "utf8mb4", "stop", true},
        // The server's name is shown as a name text: its ESC can't start a terminal's sequence.
        {"a name with a control byte", "lat\x1B[2Jin1",
         "the session's character set was set to \"lat\\x1B[2Jin1\", and this client reads and writes only UTF-8, "
         "so the setting was undone",
         true},
        // An answer past the result's memory budget is the client's own reason to close.
        {"an answer past the budget", "large",
         "stop; then the client closed the connection as it asked the server which character set the session "
         "speaks: there was no memory to hold more of the result (0 rows had come)",
         false},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.name);
        const bool large = one.at_question == std::string_view("large");
        scripted_session_t session([&](peer_t& peer, const std::string& packet) {
            if (packet == "\x03"s + "CALL p()") {
                peer.write(failed);
            } else if (packet.starts_with("\x03SELECT @@character_set_client")) {
                if (one.at_question == std::string_view("close")) return false;
                if (large) {
                    peer.write("\x05");
                    for (const char* name : {"a", "b", "c", "d", "e"}) peer.write(column(name, 253, 45));
                    std::string row;
                    for (int i = 0; i < 5; i++) row += "\xFC"s + le16(20000) + std::string(20000, 'x');
                    peer.write(row);
                    return false;
                }
                if (one.at_question == std::string_view("silent")) {
                    rest_of(peer);
                    return false;
                }
                answer_character_sets(peer, one.at_question);
            } else {
                peer.write(ok_packet());
            }
            return true;
        });
        connection_t& c = session.c;
        bool own_deadline = std::string_view(one.name).find("own deadline") != std::string_view::npos;
        p_set_session_question_seconds(own_deadline ? 1 : SESSION_QUESTION_SECONDS);
        if (!own_deadline) c.mariadb.socket.deadline_ns = base::monotonic_ns() + 1'000'000'000;
        // A statement that succeeds costs no question.
        EXPECT_EQ(raw_query(c, "DO 1", 0, nullptr, nullptr, 0).kind, result_kind_t::OK);
        if (large) p_set_result_memory_budget(16384);
        result_t r = raw_query(c, "CALL p()", 0, nullptr, nullptr, 0);
        p_set_result_memory_budget(0);
        EXPECT_EQ(r.kind, result_kind_t::ERROR);
        EXPECT_EQ(r.error, one.error);
        EXPECT_EQ(p_connection_is_open(c), one.open);
        if (one.open && one.at_question == std::string_view("latin1"))
            EXPECT_NE(r.notices.find("The server's error: stop"), std::string::npos) << r.notices;
        session.end();
        const std::vector<std::string>& sent = session.sent;
        auto at = std::find(sent.begin(), sent.end(), "\x03"s + "CALL p()");
        ASSERT_NE(at, sent.end());
        // One question, no ping; none after the statement that succeeded.
        ASSERT_GE(at - sent.begin(), 1);
        EXPECT_EQ(at[-1], "\x03"s + "DO 1");
        ASSERT_LT(at + 1, sent.end());
        EXPECT_TRUE(at[1].starts_with("\x03SELECT @@character_set_client")) << at[1];
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "\x0e"), 0);
    }
    p_set_session_question_seconds(SESSION_QUESTION_SECONDS);
}

// The session is asked which character sets it speaks only where they can have changed unseen: a
// statement that can run no stored code costs one round trip however it ends (a user variable set,
// which the server announces as a state change; an error there or at parsing), while code the
// client can't read is followed by the question even when its OK reports nothing at all (it may
// have turned both reports off).
TEST(MariadbSession, AQuestionOnlyWhereTheSessionCanHaveChanged) {
    const std::string failed = "\xFF\x7A\x04#42S02no such table";  // 1146
    const std::string parse_error = "\xFF\x28\x04#42000bad";       // 1064
    const std::string user_variable = ok_packet(2 | 0x4000, "", "\x02\x01"s + "1");
    struct {
        const char* sql;
        std::string reply;
        bool asks;
    } cases[] = {
        {"SET @x = 1", user_variable, false},
        {"SET @x = CONCAT(@x, 'a'), @y = 2", user_variable, false},
        {"SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'stop'", failed, false},
        {"SELEC 1", parse_error, false},
        {"SET @x = f()", user_variable, true},
        {"SELECT * FROM t", failed, true},
        {"EXECUTE IMMEDIATE 'DO 1'", ok_packet(), true},
        {"CALL p()", ok_packet(), true},
        {"BEGIN NOT ATOMIC DO 1; END", ok_packet(), true},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.sql);
        scripted_session_t session([&](peer_t& peer, const std::string& packet) {
            if (packet == "\x03"s + one.sql)
                peer.write(one.reply);
            else if (packet.starts_with("\x03SELECT @@character_set_client"))
                answer_character_sets(peer, "utf8mb4");
            else
                peer.write(ok_packet());
            return true;
        });
        connection_t& c = session.c;
        (void)raw_query(c, one.sql, 0, nullptr, nullptr, 0);
        EXPECT_EQ(raw_query(c, "DO 2", 0, nullptr, nullptr, 0).kind, result_kind_t::OK);
        session.end();
        const std::vector<std::string>& sent = session.sent;
        auto at = std::find(sent.begin(), sent.end(), "\x03"s + one.sql);
        ASSERT_LT(at + 1, sent.end());
        EXPECT_EQ(at[1].starts_with("\x03SELECT @@character_set_client"), one.asks) << at[1];
    }
}

// Text beside the cells that came in another character set (a column's name, an error, an OK's
// message) is shown with its stray bytes as \xNN, and the result says so; UTF-8 stays as it is.
// The name keeps its bytes beside; a source name that isn't UTF-8 is no source at all, never its
// escaped text (which a row edit would send back), and a cell whose bytes the column's character
// set doesn't read is marked so, never to be sent back.
TEST(MariadbReply, TextBesideTheCellsIsHeldOnlyAsUtf8) {
    decoded_t d;
    decode(d, {"\x01", column("caf\xE9", 253, 45),
               "\x03"
               "abc"s,
               end_of_rows(2 | 8), ok_packet(2 | 8, "na\xEFve"), "\xFF\x28\x04#45000caf\xE9 \xC3\xA9"s});
    ASSERT_EQ(d.reply.state, mariadb_reply_state_t::DONE) << d.reply.failure;
    ASSERT_EQ(d.more.size(), 2u);
    EXPECT_EQ(d.more[0].columns[0].name, "caf\\xE9");
    EXPECT_EQ(d.more[0].columns[0].name_bytes, "caf\xE9");
    EXPECT_EQ(d.more[0].columns[0].source_column, "");
    EXPECT_EQ(d.more[0].columns[0].source_table, "");
    EXPECT_EQ(result_cell_form(d.more[0], 0, 0), cell_form_t::TEXT);
    EXPECT_NE(d.more[0].notices.find("Column caf\\xE9: the server sent text that isn't UTF-8"), std::string::npos)
        << d.more[0].notices;
    EXPECT_EQ(d.more[1].message, "na\\xEFve");
    EXPECT_EQ(d.result.error, "caf\\xE9 \u00e9");
    EXPECT_NE(d.result.notices.find("The error: the server sent text that isn't UTF-8"), std::string::npos)
        << d.result.notices;
    decoded_t plain;
    decode(plain, {"\x01", column("caf\u00e9", 253, 45),
                   "\x03"
                   "abc"s,
                   end_of_rows()});
    EXPECT_EQ(plain.result.columns[0].name, "caf\u00e9");
    EXPECT_EQ(plain.result.columns[0].name_bytes, "");
    EXPECT_EQ(plain.result.columns[0].source_column, "caf\u00e9");
    EXPECT_EQ(plain.result.notices, "");
    decoded_t stray;
    decode(stray, {"\x01", column("k", 253, 45), "\x02k\xE9"s, end_of_rows()});
    ASSERT_EQ(stray.result.row_count, 1);
    EXPECT_EQ(read_result_cell(stray.result, 0, 0).text, "k\uFFFD");
    EXPECT_EQ(result_cell_form(stray.result, 0, 0), cell_form_t::LOSSY);
}

// A cancel's own connection ends by its deadline whatever the server does (it never greets, it
// never answers the KILL), and the switch a stop pulls ends it sooner.
TEST(MariadbCancel, EndsByItsDeadlineOrWhenItsSwitchIsPulled) {
    struct {
        const char* name;
        bool greet;
        double seconds;
        bool pull;
        std::string error;
    } cases[] = {
        {"no greeting", false, 2, false, "the server did not answer the cancel within 2 seconds"},
        {"KILL never answered", true, 2, false, "the server did not answer the cancel within 2 seconds"},
        {"switch pulled", true, 600, true,
         "the query was stopped and the connection closed before the server answered, so whether the statement ran "
         "is unknown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::loopback_listener_t listener;
        std::atomic<bool> kill_arrived{false};
        std::string kill;
        std::thread server([&] {
            peer_t peer;
            peer.fd = listener.accept_one();
            if (peer.fd < 0) return;
            if (c.greet) {
                peer.write(greeting_for("mysql_native_password"));
                std::string packet;
                peer.read(packet);
                peer.write(ok_packet());
                // The session's set-up is refused; the KILL is never answered.
                for (peer.sequence = 0; peer.read(packet); peer.sequence = 0) {
                    if (packet.find("KILL QUERY") != std::string::npos) {
                        kill = packet;
                        kill_arrived = true;
                        break;
                    }
                    peer.write("\xFF\x28\x04#42000no"s);
                }
            }
            rest_of(peer);  // until the client hangs up
            ::close(peer.fd);
        });
        connection_target_t target;
        target.host = "127.0.0.1";
        target.port = listener.port;
        target.user = "u";
        p_set_cancel_seconds(c.seconds);
        socket_interrupt_t interrupt;
        std::thread puller;
        if (c.pull)
            puller = std::thread([&] {
                while (!kill_arrived) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                interrupt_sockets(interrupt);
            });
        connect_status_t status = kill_query(engine_t::MARIADB, target, 77, 0, "", &interrupt);
        if (puller.joinable()) puller.join();
        p_set_cancel_seconds(CANCEL_SECONDS);
        server.join();
        EXPECT_FALSE(status.ok);
        EXPECT_EQ(status.error, c.error);
        if (c.greet) {
            EXPECT_EQ(kill, "\x03KILL QUERY 77");
        }
    }
}

// A packet header may claim up to 16 MB; the buffer grows only as the bytes come, so a peer that
// announces a full packet and sends a hundred bytes costs no more than a small read.
TEST(MariadbPacket, ADeclaredLengthCostsNothingUntilItArrives) {
    test::loopback_listener_t listener;
    std::thread peer([&] {
        int fd = listener.accept_one();
        std::string bytes = "\xff\xff\xff\x00"s + std::string(100, 'x');
        (void)!::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        ::close(fd);
    });
    socket_t socket;
    ASSERT_TRUE(open_socket(socket, "127.0.0.1", listener.port).ok);
    end_socket_login(socket);
    byte_buffer_t buffer;
    uint8_t sequence = 0;
    EXPECT_FALSE(read_mariadb_packet(socket, buffer, sequence).ok);
    EXPECT_LE(buffer.capacity, 65536);
    close_socket(socket);
    peer.join();
}

// The payloads as packets numbered from 0.
std::string packets_of(const std::vector<std::string>& payloads) {
    std::string wire;
    uint8_t id = 0;
    for (const std::string& p : payloads)
        wire += le16(p.size() & 0xFFFF) + std::string(1, (char)(p.size() >> 16)) + std::string(1, (char)id++) + p;
    return wire;
}

// A socket whose peer sends `wire` (one byte per send when `drip`) and closes.
struct served_t {
    test::loopback_listener_t listener;
    std::string wire;  // the peer sends from it
    std::thread peer;
    socket_t socket;
    served_t(std::string bytes, bool drip) : wire(std::move(bytes)), peer(test::serve_bytes(listener, wire, drip)) {
        EXPECT_TRUE(open_socket(socket, "127.0.0.1", listener.port).ok);
        end_socket_login(socket);
    }
    ~served_t() {
        close_socket(socket);
        peer.join();
    }
};

// The buffer long payloads are gathered in stays held beside the cells taken from them, so its
// growth counts against the reply's budget: the cells and the buffer together stay within it.
TEST(MariadbPacket, TheGatheringBufferCountsAgainstTheBudget) {
    constexpr int64_t BUDGET = 1 << 20;
    served_t served(packets_of(std::vector<std::string>(4, std::string(300000, 'x'))), false);
    byte_buffer_t buffer;
    uint8_t sequence = 0;
    result_t result;
    p_set_result_memory_budget(BUDGET);
    int64_t cells = 0;
    for (int i = 0; i < 4 && !result.no_memory; i++) {
        std::string_view got;
        if (!read_mariadb_payload(served.socket, buffer, sequence, got, &result).ok) break;
        append_result_cell(result, got);
        if (!result.no_memory) cells++;
        EXPECT_LE(result.cell_bytes.count + buffer.capacity, BUDGET);
    }
    p_set_result_memory_budget(0);
    EXPECT_TRUE(result.no_memory);
    EXPECT_EQ(cells, 1);  // 300,000 bytes beside a buffer of 512 KiB
}

// Packets taken in place from the receive buffer or assembled in the message buffer give the same
// payloads and sequence ids however the bytes arrive: whole, or one byte per send (so every
// packet is first seen cut). An out-of-order id is refused on both paths.
TEST(MariadbPacket, PayloadsReadTheSameHoweverTheyArrive) {
    std::vector<std::string> payloads = {"a", std::string(300, 'b'), "", std::string(70000, 'c'), "\xfe\x00"s, "d"};
    std::string wire = packets_of(payloads) + "\x01\x00\x00\x09x"s;  // the next id would be 6
    for (bool drip : {false, true}) {
        SCOPED_TRACE(drip ? "one byte per send" : "one send");
        served_t served(wire, drip);
        byte_buffer_t buffer;
        uint8_t sequence = 0;
        for (const std::string& p : payloads) {
            std::string_view got;
            ASSERT_TRUE(read_mariadb_payload(served.socket, buffer, sequence, got).ok);
            EXPECT_TRUE(got == p) << p.size();
        }
        EXPECT_EQ(sequence, 6);
        std::string_view got;
        EXPECT_EQ(read_mariadb_payload(served.socket, buffer, sequence, got).error,
                  "the server's packets came out of order");
    }
}

}  // namespace mariadb_test
