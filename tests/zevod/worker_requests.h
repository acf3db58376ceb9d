// Test helpers shared by the worker tests: a request record, and taking replies the way the UI
// thread does (waiting on the worker's waiter semaphore) until enough have come.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/clock.h"
#include "support/patience.h"
#include "zevod/worker.h"

namespace worker_test {

inline zevod::request_t make(zevod::request_kind_t kind, int64_t id, std::string sql = {}, bool writes = true) {
    zevod::request_t r;
    r.kind = kind;
    r.request_id = id;
    r.sql = std::move(sql);
    r.writes_allowed = writes;
    return r;
}

// Takes replies until `count` have come, or the tests' patience ran out.
inline std::vector<zevod::reply_t> collect(zevod::worker_t& worker, size_t count) {
    std::vector<zevod::reply_t> all;
    int64_t start = base::monotonic_ms();
    while (all.size() < count && base::monotonic_ms() - start < test::PATIENCE_MS) {
        zevod::wait_for_replies(worker, 1.0);
        for (zevod::reply_t& r : zevod::take_replies(worker)) all.push_back(std::move(r));
    }
    return all;
}

// Submits one request and gives its reply.
inline zevod::reply_t run_one(zevod::worker_t& worker, const zevod::request_t& request) {
    zevod::submit_request(worker, request);
    std::vector<zevod::reply_t> replies = collect(worker, 1);
    if (replies.size() != 1) ADD_FAILURE() << "no reply to request " << request.request_id;
    return replies.empty() ? zevod::reply_t{} : std::move(replies[0]);
}

}  // namespace worker_test
