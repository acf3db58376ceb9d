// Test helpers for logins that must end by their deadline: a shortened whole-login deadline for
// one test's scope, a peer that keeps talking without ever finishing, a client connected to a
// peer that stalls its login, and a stop switch pulled from another thread meanwhile.
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "support/loopback.h"
#include "zevod/socket.h"

namespace test {

// The whole-login deadline shortened to `seconds` while the guard lives.
struct login_seconds_t {
    explicit login_seconds_t(double seconds) { zevod::p_set_login_seconds(seconds); }
    ~login_seconds_t() { zevod::p_set_login_seconds((double)zevod::SOCKET_LOGIN_READ_SECONDS); }
    login_seconds_t(const login_seconds_t&) = delete;
    login_seconds_t& operator=(const login_seconds_t&) = delete;
};

// Sends `head` on the connection, then one zero byte every `every_ms` until the guard goes or the
// client does: a server that keeps talking and never finishes what it began.
struct dripper_t {
    std::atomic<bool> stop{false};
    std::thread thread;
    dripper_t(int fd, std::string head, int every_ms)
        : thread([this, fd, head, every_ms] {
              send_exact(fd, head.data(), head.size());
              while (!stop) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(every_ms));
                  if (::send(fd, "", 1, MSG_NOSIGNAL) != 1) return;
              }
          }) {}
    ~dripper_t() {
        stop = true;
        thread.join();
    }
    dripper_t(const dripper_t&) = delete;
    dripper_t& operator=(const dripper_t&) = delete;
};

// A client socket, on a stop switch of its own, connected to a loopback peer that stalls the
// login: after sending `answer` the peer's end stays silent, or with `drip` goes on sending a
// zero byte every 50 ms, or with `hang_up` closes. Everything is closed when the peer goes.
struct stalling_peer_t {
    loopback_listener_t listener;
    zevod::socket_interrupt_t interrupt;  // outlives the socket, which leaves it on closing
    zevod::socket_t socket;
    int accepted = -1;
    std::optional<dripper_t> dripper;

    // False when the client could not connect or the peer saw no connection.
    bool start(std::string_view answer, bool drip, bool hang_up) {
        socket.interrupt = &interrupt;
        if (!zevod::open_socket(socket, "127.0.0.1", listener.port).ok) return false;
        accepted = listener.accept_one();
        if (accepted < 0) return false;
        if (drip)
            dripper.emplace(accepted, std::string(answer), 50);
        else if (!answer.empty())
            ::send(accepted, answer.data(), answer.size(), MSG_NOSIGNAL);
        if (hang_up) {
            ::close(accepted);
            accepted = -1;
        }
        return true;
    }
    ~stalling_peer_t() {
        zevod::close_socket(socket);
        dripper.reset();
        if (accepted >= 0) ::close(accepted);
    }
};

// Runs `pull` on another thread after `delay_ms`, joined when the guard goes.
struct later_t {
    std::thread thread;
    later_t(int delay_ms, std::function<void()> pull)
        : thread([=] {
              std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
              pull();
          }) {}
    ~later_t() { thread.join(); }
    later_t(const later_t&) = delete;
    later_t& operator=(const later_t&) = delete;
};

}  // namespace test
