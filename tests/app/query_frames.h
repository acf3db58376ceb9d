// Frame-loop helpers shared by the query session tests: the test thread plays the UI thread.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>

#include "app/problems.h"
#include "app/queries.h"
#include "app/sources.h"
#include "base/clock.h"
#include "support/patience.h"

namespace query_frames {

// Runs frames until the tab's run is over (at most test::PATIENCE_MS).
inline void run_frames(vornel::query_session_t& session) {
    int64_t until = base::monotonic_ms() + test::PATIENCE_MS;
    while (session.running && base::monotonic_ms() < until) {
        zevod::wait_for_replies(session.worker, 0.05);
        vornel::process_tab_links();
    }
    ASSERT_FALSE(session.running) << "the run did not end";
}

// Whole frames of the database replies until `done` holds (at most test::PATIENCE_MS). Gives `done`.
inline bool frames_until(const std::function<bool()>& done) {
    int64_t until = base::monotonic_ms() + test::PATIENCE_MS;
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

// A new SQLite connection "c-1" on a fresh temporary file path (the file is made at connect);
// `path` receives the path, which the caller removes.
inline vornel::connection_session_t* add_sqlite_file_connection(std::string& path, const char* prefix) {
    std::string pattern = std::string("/tmp/") + prefix + "_XXXXXX";
    int fd = mkstemp(pattern.data());
    close(fd);
    path = pattern;
    unlink(path.c_str());
    auto c = std::make_unique<vornel::connection_session_t>();
    c->id = "c-1";
    c->name = "Local file";
    c->engine = zevod::engine_t::SQLITE;
    c->target.path = path;
    c->target.create_file = true;
    vornel::connection_session_t* connection = c.get();
    vornel::connection_sessions.push_back(std::move(c));
    return connection;
}

// Forgets every session and connection, and waits for stopping workers.
inline void forget_all() {
    while (!vornel::query_sessions.empty()) vornel::forget_query(vornel::query_sessions.front()->tab_id);
    vornel::connection_sessions.clear();
    zevod::wait_for_cancels(10);
}

}  // namespace query_frames
