// The live progress record and the SQLite cancel between two threads, as the worker and the UI
// thread use them: a worker thread runs a query that appends rows, publishes progress and
// notices, while another thread polls the record and finally interrupts. Meant for
// ThreadSanitizer (`make tsan`); in the ordinary test build it runs as a plain test.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "zevod/connection.h"

using namespace zevod;
namespace fs = std::filesystem;

namespace query_progress_tsan_test {

struct poll_t {
    int64_t polls = 0;
    int64_t highest_rows = 0;
    bool rows_went_back = false;
    int64_t messages = 0;
};

// Reads the record the way the UI thread does, until `done`.
void poll_progress(query_progress_t& progress, const std::atomic<bool>& done, poll_t& seen) {
    while (!done.load(std::memory_order_acquire)) {
        int64_t rows = progress.rows_read.load(std::memory_order_relaxed);
        if (rows < seen.highest_rows) seen.rows_went_back = true;
        seen.highest_rows = std::max(seen.highest_rows, rows);
        {
            std::lock_guard<std::mutex> lock(progress.mutex);
            seen.messages = progress.message_count;
            volatile size_t sizes = progress.stage.size() + progress.message.size();
            (void)sizes;
            volatile double percent = progress.percent_complete;
            (void)percent;
        }
        seen.polls++;
        std::this_thread::yield();
    }
}

class QueryProgressThreads : public ::testing::Test {
  protected:
    fs::path folder;
    connection_t connection;

    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vornel-tsan-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        connection_target_t target;
        target.path = (folder / "progress.db").string();
        target.create_file = true;
        connect_status_t status = connect(connection, engine_t::SQLITE, target, "", "", nullptr);
        ASSERT_TRUE(status.ok) << status.error;
    }
    void TearDown() override {
        free_connection(connection);
        fs::remove_all(folder);
    }
};

TEST_F(QueryProgressThreads, RowsAndNoticesWhileAnotherThreadPolls) {
    query_progress_t progress;
    std::atomic<bool> done{false};
    poll_t seen;
    std::thread poller(poll_progress, std::ref(progress), std::cref(done), std::ref(seen));

    // The worker's side: notices and stages of its own, then a long row set.
    result_t notes;
    notes.progress = &progress;
    for (int i = 0; i < 200; i++) {
        append_result_notice(notes, "step " + std::to_string(i) + "\nmore");
        publish_query_progress(notes, i / 2.0, "stage " + std::to_string(i));
    }
    result_t rows = raw_query(connection,
                              "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 100000) "
                              "SELECT x, 'row ' || x FROM n",
                              0, &progress, nullptr, 0);
    done.store(true, std::memory_order_release);
    poller.join();

    EXPECT_EQ(rows.kind, result_kind_t::ROWS) << rows.error;
    EXPECT_EQ(rows.row_count, 100000);
    EXPECT_EQ(progress.rows_read.load(), 100000);
    EXPECT_FALSE(seen.rows_went_back);
    EXPECT_GT(seen.polls, 0);
    std::lock_guard<std::mutex> lock(progress.mutex);
    EXPECT_EQ(progress.message_count, 200);
    EXPECT_EQ(progress.message, "step 199…");
}

TEST_F(QueryProgressThreads, InterruptFromThePollingThread) {
    query_progress_t progress;
    std::atomic<bool> done{false};
    std::thread canceller([&] {
        while (progress.rows_read.load(std::memory_order_relaxed) < 5000) std::this_thread::yield();
        interrupt_query(connection);
        interrupt_query(connection);
        while (!done.load(std::memory_order_acquire)) interrupt_query(connection);  // late ones do nothing
    });
    result_t r =
        raw_query(connection, "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) SELECT x FROM n", 0,
                  &progress, nullptr, 0);
    done.store(true, std::memory_order_release);
    canceller.join();
    EXPECT_EQ(r.error, SQLITE_CANCELLED);
    EXPECT_EQ(connection.sqlite.query_state.load(), SQLITE_QUERY_IDLE);
    EXPECT_EQ(raw_query(connection, "SELECT 1", 0, nullptr, nullptr, 0).kind, result_kind_t::ROWS);
}

}  // namespace
