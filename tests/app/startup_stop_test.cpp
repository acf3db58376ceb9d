// The quit's stop phase when a cancel never finishes: a PostgreSQL tab runs a statement on a
// scripted loopback peer that takes the statement and never answers, nor answers the cancel
// request that the stop sends over a second connection. After the half second the stop box opens
// (it has no cancel: only "Quit anyway"), the check repeats every 50 ms, and "Quit anyway" ends
// the stop phase with its log line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "app/queries.h"
#include "app/startup.h"
#include "app/update.h"
#include "base/clock.h"
#include "data_folder.h"
#include "query_frames.h"
#include "support/app_log_env.h"
#include "support/loopback.h"
#include "support/patience.h"
#include "support/postgres_wire.h"
#include "vuzar/app/app_log.h"
#include "vuzar/ui.h"

using namespace vornel;

namespace startup_stop_test {

using test::be16;
using test::be32;
using test::pg_message;
using test::pg_receive;
using test::pg_send;

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

// The reply to the session-start query the engine sends after logging in: one row of three text
// columns (when the backend began, the message level, and the backend's process id, the same as
// the cancel key's, so the session is not taken for a pooled one).
std::string session_start_reply() {
    std::string columns = be16(3);
    for (const char* name : {"extract", "current_setting", "pid"})
        columns += std::string(name) + '\0' + be32(0) + be16(0) + be32(25) + be16(0xFFFF) + be32(0xFFFFFFFF) + be16(0);
    std::string row = be16(3);
    for (std::string value : {"1765700000.5", "notice", "77"}) row += be32((uint32_t)value.size()) + value;
    return pg_message('T', columns) + pg_message('D', row) + pg_message('C', std::string("SELECT 1\0", 9)) +
           pg_message('Z', "I");
}

// A PostgreSQL peer: logs in (cancel key: process 77), answers the session-start query with its
// row and any other statement with an empty completion, until the one holding `hang`, which it
// takes and never answers. The next connection (the cancel request) it reads and then holds open,
// silent, until the test ends: the cancel never finishes.
struct hanging_peer_t {
    test::loopback_listener_t listener;
    std::atomic<bool> done{false};
    std::atomic<bool> statement_arrived{false};
    std::atomic<bool> cancel_arrived{false};
    std::thread thread;

    explicit hanging_peer_t(std::string hang) {
        thread = std::thread([this, hang] {
            int fd = listener.accept_one();
            if (fd < 0) return;
            pg_receive(fd, 2000);  // the startup message
            pg_send(fd, pg_message('R', be32(0)) + pg_message('K', be32(77) + be32(5)) + pg_message('Z', "I"));
            while (!done) {
                std::string got = pg_receive(fd, 100);
                if (got.empty()) continue;
                if (got.find(hang) != std::string::npos) {
                    statement_arrived = true;
                    break;
                }
                if (got.find("backend_start") != std::string::npos) {
                    pg_send(fd, session_start_reply());
                } else {
                    pg_send(fd, pg_message('I', "") + pg_message('Z', "I"));
                }
            }
            int cancel = listener.accept_one(5000);
            if (cancel >= 0) {
                cancel_arrived = !pg_receive(cancel, 2000).empty();
                while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(20));
                ::close(cancel);
            }
            ::close(fd);
        });
    }
    ~hanging_peer_t() {
        done = true;
        thread.join();
    }
};

TEST(StopPhase, ACancelThatNeverFinishesOpensTheStopBoxAndQuitAnywayEndsIt) {
    // A log of its own, to read the quit's line back.
    const std::string folder = test::start_test_log("/tmp/vornel-stop-log-XXXXXX");
    ASSERT_FALSE(folder.empty());
    reset_quit_state();
    reset_app_hooks();
    std::vector<std::string> boxes;
    box_answer_t answer = box_answer_t::NONE;
    std::vector<app_box_t> shown;
    app_hooks.message_box_open = [&](vuzar::ui_t&, std::string_view id, const app_box_t& box) {
        boxes.push_back(std::string(id));
        shown.push_back(box);
    };
    app_hooks.message_box_answer = [&](vuzar::ui_t&, std::string_view id) {
        return id == STOP_BOX_ID ? answer : box_answer_t::NONE;
    };
    hanging_peer_t peer("pg_sleep");
    auto c = std::make_unique<connection_session_t>();
    c->id = "c-1";
    c->name = "c-1";
    c->engine = zevod::engine_t::POSTGRES;
    c->target.host = "127.0.0.1";
    c->target.port = peer.listener.port;
    c->target.user = "u";
    c->login_database = "db";
    connection_sessions.push_back(std::move(c));
    query_session_t& s = query_session("q-1");
    start_query(s, *connection_sessions.back(), "db", zevod::plain_statement_run({"SELECT pg_sleep(30)"}), true);
    // The tab's link opens first (login, session start), then the statement goes out.
    int64_t until = base::monotonic_ms() + test::PATIENCE_MS;
    while (!(peer.statement_arrived && s.request_id != 0 &&
             zevod::worker_busy(s.worker).running_request_id == s.request_id) &&
           base::monotonic_ms() < until) {
        process_tab_links();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(peer.statement_arrived) << "the statement reaches the peer";
    ASSERT_NE(s.request_id, 0);
    ASSERT_EQ(zevod::worker_busy(s.worker).running_request_id, s.request_id);

    quitting = true;
    int64_t began = base::monotonic_ms();
    EXPECT_FALSE(stopped_for_quit(app_ui()));
    EXPECT_GE(base::monotonic_ms() - began, 450) << "it waits the half second first";
    EXPECT_EQ(boxes, std::vector<std::string>{std::string(STOP_BOX_ID)});
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Stopping queries…");
    EXPECT_EQ(shown[0].message, "Vornel waits for the servers to stop the queries that were running.");
    EXPECT_EQ(shown[0].accept, "Quit anyway");
    EXPECT_TRUE(shown[0].cancel.empty()) << "nothing to stay for: only Quit anyway";
    EXPECT_TRUE(stop_box_is_open());
    EXPECT_TRUE(peer.cancel_arrived) << "the cancel request went out";

    // Unanswered, every later frame checks once more, without waiting, and asks for the next
    // check 50 ms on even when no input comes.
    for (int frame = 0; frame < 3; frame++) {
        vuzar::frame_requests_reset();
        int64_t at = base::monotonic_ms();
        EXPECT_FALSE(stopped_for_quit(app_ui()));
        EXPECT_LT(base::monotonic_ms() - at, 100) << "no second half-second wait";
        double wait = vuzar::p_wake_deadline() - vuzar::time_now();
        EXPECT_GT(wait, 0.03);
        EXPECT_LE(wait, 0.05);
    }
    EXPECT_EQ(boxes.size(), 1u) << "the box opens once";
    EXPECT_EQ(vornel_test::contents(vuzar::app_log_path()).find("Quit before"), std::string::npos);

    answer = box_answer_t::ACCEPT;
    EXPECT_TRUE(stopped_for_quit(app_ui()));
    EXPECT_FALSE(stop_box_is_open());
    answer = box_answer_t::NONE;
    EXPECT_TRUE(stopped_for_quit(app_ui())) << "once done, always done";
    const std::string log = vornel_test::contents(vuzar::app_log_path());
    EXPECT_EQ(count(log, "Quit before every stopped query's cancel reached its server"), 1u) << log;

    peer.done = true;
    query_frames::forget_all();
    reset_quit_state();
    reset_app_hooks();
    vuzar::app_run_mark_remove();
    std::filesystem::remove_all(folder);
}

}  // namespace startup_stop_test
