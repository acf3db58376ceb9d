// The login exchange of an engine against a fuzzed server: a loopback peer accepts the engine's
// connection, sends the input as everything the server says (greeting, authentication replies,
// whatever follows) and then ends its side, reading what the client sends until it closes. The
// engine's connect must come back with a clear outcome, never hang, crash or read past a buffer.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <thread>
#include <vector>

#include "zevod/connection.h"

namespace fuzz_login {

inline void check(bool condition) {
    if (!condition) std::abort();
}

// A listener on 127.0.0.1 kept for the life of the process.
inline int listener(int& port) {
    static int fd = -1, bound_port = 0;
    if (fd < 0) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        check(bind(fd, (sockaddr*)&address, length) == 0 && listen(fd, 16) == 0);
        getsockname(fd, (sockaddr*)&address, &length);
        bound_port = ntohs(address.sin_port);
    }
    port = bound_port;
    return fd;
}

// A SCRAM challenge's iteration count is computed as asked (up to the client's bound, seconds of
// work): inputs that could ask for more than a few thousand rounds are left out.
inline bool many_rounds(std::string_view bytes) {
    for (size_t at = bytes.find("i="); at != std::string_view::npos; at = bytes.find("i=", at + 1)) {
        size_t digits = 0;
        while (at + 2 + digits < bytes.size() && bytes[at + 2 + digits] >= '0' && bytes[at + 2 + digits] <= '9')
            digits++;
        if (digits > 4) return true;
    }
    return false;
}

inline int run(zevod::engine_t engine, const uint8_t* data, size_t size) {
    std::string_view input((const char*)data, size);
    if (many_rounds(input)) return 0;
    int port = 0;
    int fd = listener(port);
    // Every connection the login opens gets the same bytes, until connect comes back.
    std::atomic<bool> done{false};
    std::thread peer([&] {
        std::vector<std::thread> sessions;
        while (!done) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 1) != 1) continue;  // short: the loop ends soon after connect
            int client = accept(fd, nullptr, nullptr);
            if (client < 0) continue;
            sessions.emplace_back([client, data, size] {
                for (size_t put = 0; put < size;) {
                    ssize_t n = send(client, data + put, size - put, MSG_NOSIGNAL);
                    if (n <= 0) break;
                    put += (size_t)n;
                }
                shutdown(client, SHUT_WR);
                char sink[4096];
                while (recv(client, sink, sizeof sink, 0) > 0) {
                }
                close(client);
            });
        }
        for (std::thread& session : sessions) session.join();
    });
    zevod::connection_target_t target;
    target.host = "127.0.0.1";
    target.port = port;
    target.user = "u";
    target.password = "pencil";
    zevod::connection_t connection;
    zevod::connect_status_t status = zevod::connect(connection, engine, target, "db", "", nullptr);
    check(status.ok || !status.error.empty());
    zevod::close_connection(connection);
    done = true;
    peer.join();
    return 0;
}

}  // namespace fuzz_login
