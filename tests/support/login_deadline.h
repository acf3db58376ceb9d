// Test helpers for logins that must end by their deadline: a shortened whole-login deadline for
// one test's scope, and a peer that keeps talking without ever finishing.
#pragma once

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <string>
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

}  // namespace test
