// Workers between threads, as the UI thread meets them: two workers run queries while the test
// thread submits, polls status and progress, cancels queued and running requests, waits and
// takes replies, and the reply-posted hook counts postings; then the hook is cleared and the
// workers are stopped while busy. Meant for ThreadSanitizer (`make tsan`); in the ordinary test
// build it runs as a plain test.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "base/clock.h"
#include "support/patience.h"
#include "zevod/worker.h"

using namespace zevod;

namespace worker_tsan_test {

std::atomic<int64_t> posted{0};
void on_posted(void* data) {
    posted.fetch_add(1, std::memory_order_relaxed);
    static_cast<std::atomic<int64_t>*>(data)->fetch_add(1, std::memory_order_relaxed);
}

std::string temp_path() {
    char pattern[] = "/tmp/worker_tsan_XXXXXX";
    int fd = mkstemp(pattern);
    close(fd);
    std::filesystem::remove(pattern);
    return pattern;
}

TEST(WorkerThreads, QueuesHookAndCancelsMeetWithoutRaces) {
    std::atomic<int64_t> hook_data{0};
    set_reply_posted_hook(on_posted, &hook_data);
    std::string paths[2] = {temp_path(), temp_path()};
    worker_t workers[2];
    for (int w = 0; w < 2; w++) {
        workers[w].engine = engine_t::SQLITE;
        workers[w].target.path = paths[w];
        workers[w].target.create_file = true;
    }
    int64_t id = 0;
    int64_t submitted = 0, removed = 0;
    for (int round = 0; round < 40; round++) {
        for (worker_t& worker : workers) {
            request_t r;
            r.kind = round % 5 == 4 ? request_kind_t::SCRIPT : request_kind_t::QUERY;
            r.request_id = ++id;
            r.writes_allowed = true;
            r.sql = r.kind == request_kind_t::SCRIPT ? "CREATE TABLE IF NOT EXISTS t (a);\nINSERT INTO t VALUES (1);"
                                                     : "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                                                       "WHERE x < 20000) SELECT count(*) FROM c";
            submit_request(worker, r);
            submitted++;
            (void)request_status(worker, id);
            (void)script_progress(worker);
            (void)worker_busy(worker);
            (void)request_out(worker, id - 1);
            if (round % 7 == 3) {
                cancel_status_t status = cancel_request(worker, id);
                if (status.status == 1) removed++;
            }
        }
    }
    std::vector<reply_t> replies;
    int64_t start = base::monotonic_ms();
    while ((int64_t)replies.size() < submitted - removed && base::monotonic_ms() - start < test::PATIENCE_MS) {
        for (worker_t& worker : workers) {
            (void)wait_for_replies(worker, 0.05);
            for (reply_t& r : take_replies(worker)) replies.push_back(std::move(r));
        }
    }
    EXPECT_EQ((int64_t)replies.size(), submitted - removed);
    // The worker calls the hook after it has queued the reply, so the last replies can be
    // taken a moment before their hook calls land.
    start = base::monotonic_ms();
    while (hook_data.load() < submitted - removed && base::monotonic_ms() - start < test::PATIENCE_MS) usleep(1000);
    EXPECT_EQ(hook_data.load(), submitted - removed);

    set_reply_posted_hook(nullptr, nullptr);
    int64_t before = posted.load();
    request_t last;
    last.kind = request_kind_t::QUERY;
    last.request_id = ++id;
    last.sql = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 2000000000) SELECT count(*) FROM c";
    submit_request(workers[0], last);
    EXPECT_FALSE(wait_for_replies(workers[0], 0.02));
    stop_worker(workers[0]);
    stop_worker(workers[1]);
    EXPECT_TRUE(wait_for_cancels(30.0));
    EXPECT_EQ(posted.load(), before);  // the stopped query still posts its reply, but no hook is called
    for (const std::string& path : paths) std::filesystem::remove(path);
}

}  // namespace worker_tsan_test
