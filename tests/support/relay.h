// A loopback relay to a server for tests of connections that fail or stall: every connection made
// to its port is relayed to the server. cut() breaks the client's side of every connection made so
// far and keeps the server's side open, as after a network failure on the client's side; pause()
// holds the server's answers back (they stay queued in the socket) until resume(); server_down()
// ends every connection on both sides and closes each new one at once, as a stopped server would,
// until server_up().
#pragma once

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/loopback.h"

namespace test {

class relay_t {
  public:
    relay_t(const std::string& host, int port) {
        addrinfo hints{}, *found = nullptr;
        hints.ai_socktype = SOCK_STREAM;
        if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) == 0) {
            std::memcpy(&server_, found->ai_addr, found->ai_addrlen);
            server_length_ = found->ai_addrlen;
            freeaddrinfo(found);
        }
        acceptor_ = std::thread([this] {
            while (!stop_) {
                int client = listener_.accept_one(50);
                if (client < 0) continue;
                if (down_) {
                    ::close(client);
                    continue;
                }
                int server = ::socket(server_.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
                if (::connect(server, (sockaddr*)&server_, server_length_) != 0) {
                    ::close(client), ::close(server);
                    continue;
                }
                std::lock_guard lock(mutex_);
                // server_down() came while this one was being connected.
                if (down_) {
                    ::close(client), ::close(server);
                    continue;
                }
                fds_.push_back(client), fds_.push_back(server);
                pumps_.emplace_back([this, client, server] { pump(client, server); });
            }
        });
    }
    ~relay_t() {
        stop_ = true;
        paused_ = false;
        acceptor_.join();
        for (int fd : fds_) ::shutdown(fd, SHUT_RDWR);
        for (std::thread& t : pumps_) t.join();
        for (int fd : fds_) ::close(fd);
    }
    int port() const { return listener_.port; }
    void cut() {
        std::lock_guard lock(mutex_);
        for (size_t i = 0; i < fds_.size(); i += 2) ::shutdown(fds_[i], SHUT_RDWR);
    }
    void server_down() {
        std::lock_guard lock(mutex_);
        down_ = true;
        for (int fd : fds_) ::shutdown(fd, SHUT_RDWR);
    }
    void server_up() { down_ = false; }
    void pause() { paused_ = true; }
    void resume() { paused_ = false; }

  private:
    // Copies both ways until either side ends; while paused, nothing comes back from the server.
    void pump(int client, int server) {
        char buffer[65536];
        for (;;) {
            const bool paused = paused_;
            pollfd p[2] = {{client, POLLIN, 0}, {server, static_cast<short>(paused ? 0 : POLLIN), 0}};
            if (poll(p, 2, paused ? 20 : 200) < 0) return;
            for (int i = 0; i < 2; i++) {
                if (!p[i].revents) continue;
                ssize_t n = ::recv(p[i].fd, buffer, sizeof buffer, 0);
                if (n <= 0) return;
                test::send_exact(p[1 - i].fd, buffer, (size_t)n);
            }
            if (stop_) return;
        }
    }
    test::loopback_listener_t listener_;
    sockaddr_storage server_{};
    socklen_t server_length_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> paused_{false};
    std::atomic<bool> down_{false};
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<int> fds_;  // client, server, client, server...
    std::vector<std::thread> pumps_;
};

}  // namespace test
