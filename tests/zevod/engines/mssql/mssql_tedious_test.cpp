// The scripted TDS peer checked by an independent client: tedious (installed by tools/setup, run
// by node) logs in over TLS with TDS 7.4, runs a batch that the peer answers with three row sets
// and an error, and reads back exactly what the peer was scripted to send. What the engine's
// tests learn from the peer is only as good as this.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "fixtures/tds_peer.h"
#include "zevod/engines/mssql/mssql_protocol.h"

extern char** environ;

namespace mssql_tedious_test {

using test::colmetadata;
using test::column;
using test::done;
using test::le;
using test::row;

// Runs node on the script with the port; gives its standard output.
std::string run_node(const std::string& script, int port, const std::string& modules) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return "";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    std::vector<std::string> environment = {"NODE_PATH=" + modules, "PATH=/usr/local/bin:/usr/bin:/bin"};
    std::vector<char*> env;
    for (std::string& e : environment) env.push_back(e.data());
    env.push_back(nullptr);
    std::string port_text = std::to_string(port);
    char* argv[] = {(char*)"node", (char*)script.c_str(), port_text.data(), nullptr};
    pid_t pid = 0;
    int spawned = posix_spawnp(&pid, "node", &actions, nullptr, argv, env.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    std::string out;
    char buffer[4096];
    for (ssize_t n; spawned == 0 && (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, (size_t)n);
    ::close(pipe_fds[0]);
    if (spawned == 0) waitpid(pid, nullptr, 0);
    return out;
}

TEST(MssqlPeer, AnIndependentClientReadsWhatItWasScriptedToSend) {
    const char* source = std::getenv("VORNEL_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    std::string modules = std::string(source) + "/.cache/node/node_modules";
    ASSERT_TRUE(std::filesystem::exists(modules + "/tedious/package.json")) << "tedious is missing: run tools/setup";

    std::string int_column = "\x26\x04";
    std::string name_column = "\xE7" + le(100, 2) + test::LATIN1_COLLATION;
    std::string batch_reply = colmetadata({column(int_column, "a")}) + row({"\x04" + le(1, 4)}) +
                              row({"\x04" + le(2, 4)}) + done(0xFD, 0x11, 2) +
                              colmetadata({column(name_column, "name"), column(int_column, "n")}) +
                              row({test::nvarchar_value("caf\xC3\xA9"), "\x04" + le(7, 4)}) + done(0xFD, 0x11, 1) +
                              colmetadata({column(int_column, "b")}) + done(0xFD, 0x11, 0) +
                              test::message_token(true, 50000, 16, "scripted failure", 4) + done(0xFD, 0x02, 0);
    test::certificate_t leaf = test::make_certificate("sqlpeer", "DNS:sqlpeer", nullptr, false);
    test::tds_peer_options_t options;
    options.encryption = 1;
    options.leaf = &leaf;
    options.steps = {{test::login_ok_reply()}};
    options.answer = [&](const test::tds_message_t& message) {
        std::string text;
        zevod::decode_utf16(std::string_view(message.payload).substr(std::min<size_t>(22, message.payload.size())),
                            text);
        // The client's own set-up batch after the login is answered plainly.
        return text.find("RAISERROR") != std::string::npos ? batch_reply : done(0xFD, 0, 0);
    };
    test::tds_peer_t peer(options);
    std::string out = run_node(std::string(source) + "/tests/fixtures/tds/tedious_client.js", peer.port, modules);
    peer.join();
    EXPECT_EQ(
        out,
        "{\"sets\":[{\"columns\":[\"a\"],\"rows\":[[1],[2]]},{\"columns\":[\"name\",\"n\"],\"rows\":[[\"café\",7]]},"
        "{\"columns\":[\"b\"],\"rows\":[]}],\"error\":{\"number\":50000,\"message\":\"scripted failure\","
        "\"line\":4}}\n");
    EXPECT_TRUE(peer.tls_done);
    ASSERT_GE(peer.received.size(), 2u);
    EXPECT_EQ(peer.received[1].type, 16);  // LOGIN7
    EXPECT_EQ((uint32_t)(uint8_t)peer.received[1].payload[4] << 24 | (uint8_t)peer.received[1].payload[5] << 16 |
                  (uint8_t)peer.received[1].payload[6] << 8 | (uint8_t)peer.received[1].payload[7],
              0x04000074u);  // TDS 7.4, as written on the wire
}

}  // namespace
