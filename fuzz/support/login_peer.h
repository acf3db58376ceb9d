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

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "zevod/connection.h"

namespace fuzz_login {

inline void check(bool condition) {
    if (!condition) std::abort();
}

// The peer: one thread for the life of the process, serving every connection with the current
// input. Starting a thread (and one per connection) for each input cost more than the login
// itself; one thread that polls its listener and connections costs nothing between inputs.
// Each accepted connection gets the input whole, then the peer ends its side and reads what the
// client sends until the client closes.
class peer_t {
  public:
    static peer_t& shared() {
        static peer_t* peer = new peer_t;  // never destroyed: its thread runs until the process ends
        return *peer;
    }
    int port() const { return port_; }
    // The bytes every connection accepted from now on gets.
    void set_input(std::string_view input) {
        std::lock_guard lock(mutex_);
        input_.assign(input);
    }

  private:
    peer_t() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        check(bind(listener_, (sockaddr*)&address, length) == 0 && listen(listener_, 16) == 0);
        getsockname(listener_, (sockaddr*)&address, &length);
        port_ = ntohs(address.sin_port);
        std::thread([this] { serve(); }).detach();
    }

    void serve() {
        std::vector<pollfd> polled;
        for (;;) {
            polled.assign(1, pollfd{listener_, POLLIN, 0});
            for (int client : clients_) polled.push_back({client, POLLIN, 0});
            if (poll(polled.data(), polled.size(), -1) <= 0) continue;
            for (size_t i = 1; i < polled.size(); i++) {
                if (!polled[i].revents) continue;
                char sink[4096];
                if (recv(polled[i].fd, sink, sizeof sink, MSG_DONTWAIT) > 0) continue;
                close(polled[i].fd);  // the client closed (or failed): this connection is done
                clients_.erase(std::find(clients_.begin(), clients_.end(), polled[i].fd));
            }
            if (polled[0].revents) accept_client();
        }
    }

    void accept_client() {
        int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) return;
        std::string input;
        {
            std::lock_guard lock(mutex_);
            input = input_;
        }
        // A fresh connection's send buffer takes any input of a fuzzer's sizes at once; a client
        // that stops reading only cuts what it gets.
        for (size_t put = 0; put < input.size();) {
            ssize_t n = send(client, input.data() + put, input.size() - put, MSG_NOSIGNAL);
            if (n <= 0) break;
            put += (size_t)n;
        }
        shutdown(client, SHUT_WR);
        clients_.push_back(client);
    }

    int listener_ = -1;
    int port_ = 0;
    std::mutex mutex_;          // guards input_
    std::string input_;         // what each new connection gets
    std::vector<int> clients_;  // connections the serving thread holds; its own
};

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

// `choose` may set the target's options (TLS, a Windows login) before the connect.
inline int run(zevod::engine_t engine, const uint8_t* data, size_t size,
               void (*choose)(zevod::connection_target_t&) = nullptr) {
    std::string_view input((const char*)data, size);
    if (many_rounds(input)) return 0;
    peer_t& peer = peer_t::shared();
    peer.set_input(input);  // every connection the login opens gets the same bytes
    zevod::connection_target_t target;
    target.host = "127.0.0.1";
    target.port = peer.port();
    target.user = "u";
    target.password = "pencil";
    if (choose) choose(target);
    zevod::connection_t connection;
    zevod::connect_status_t status = zevod::connect(connection, engine, target, "db", "", nullptr);
    check(status.ok || !status.error.empty());
    zevod::close_connection(connection);
    return 0;
}

}  // namespace fuzz_login
