// Frame-loop helpers shared by the query session tests: the test thread plays the UI thread.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "app/problems.h"
#include "app/queries.h"
#include "app/sources.h"
#include "base/clock.h"

namespace query_frames {

// Runs frames until the tab's run is over (or 20 s pass).
inline void run_frames(vornel::query_session_t& session) {
    int64_t until = base::monotonic_ms() + 20000;
    while (session.running && base::monotonic_ms() < until) {
        zevod::wait_for_replies(session.worker, 0.05);
        vornel::process_tab_links();
    }
    ASSERT_FALSE(session.running) << "the run did not end";
}

// Whole frames of the database replies until `done` holds (at most 20 s). Gives `done`.
inline bool frames_until(const std::function<bool()>& done) {
    int64_t until = base::monotonic_ms() + 20000;
    while (!done() && base::monotonic_ms() < until) {
        usleep(2000);
        vornel::process_database_replies();
    }
    return done();
}

// The texts of the toasts shown since the last call, oldest first.
inline std::vector<std::string> shown() {
    std::vector<std::string> texts;
    for (const vornel::notification_t& n : vornel::take_notifications())
        if (!n.close) texts.push_back(n.text);
    return texts;
}

// Forgets every session and connection, and waits for stopping workers.
inline void forget_all() {
    while (!vornel::query_sessions.empty()) vornel::forget_query(vornel::query_sessions.front()->tab_id);
    vornel::connection_sessions.clear();
    zevod::wait_for_cancels(10);
}

}  // namespace query_frames
