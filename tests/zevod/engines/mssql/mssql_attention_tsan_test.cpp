// SQL Server's attention between two threads, as the worker and the UI thread use it: a worker
// thread reads a long reply while another thread sends the attention into the same connection
// (under the engine's write lock), and the worker ends the reply on its acknowledgement. Meant
// for ThreadSanitizer (`make tsan`); in the ordinary test build it runs as a plain test.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "fixtures/tds_peer.h"
#include "zevod/connection.h"

namespace mssql_attention_tsan_test {

using namespace zevod;

TEST(MssqlAttention, SentFromAnotherThreadWhileTheWorkerReads) {
    std::string rows = test::colmetadata({test::column("\x38", "n")});
    for (int i = 0; i < 500; i++) rows += test::row({test::le((uint32_t)i, 4)});
    test::tds_step_t long_reply;
    long_reply.before_attention = rows;
    long_reply.reply = test::done(0xFD, 0x20, 0);
    test::tds_peer_options_t options;
    options.steps = {test::login_ok_reply(), test::options_reply(0x28), test::session_start_reply(), long_reply};
    test::tds_peer_t peer(options);
    connection_target_t target;
    target.host = "127.0.0.1";
    target.port = peer.port;
    target.user = "sa";
    connection_t c;
    ASSERT_TRUE(connect(c, engine_t::MSSQL, target, "", "Vornel", nullptr).ok);

    query_progress_t progress;
    result_t r;
    std::thread worker([&] { r = raw_query(c, "SELECT n FROM big", 0, &progress, nullptr, 0); });
    // The UI thread's side: it waits for rows, then cancels.
    for (int wait = 0; wait < 5000 && progress.rows_read.load() < 500; wait++)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_TRUE(send_attention(c));
    worker.join();
    EXPECT_EQ(r.error, "The query was cancelled");
    EXPECT_EQ(p_attention_count(c), 1);
    close_connection(c);
}

}  // namespace
