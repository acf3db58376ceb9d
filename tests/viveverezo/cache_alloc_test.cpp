// Serving a window the lexing cache already covers scans nothing and allocates nothing: this
// program counts every operator new, so it has to be a program of its own.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "../../fuzz/support/lighter_check.h"
#include "support/counting_new.h"
#include "viveverezo/cache.h"
#include "zevod/engine.h"

namespace cache_alloc_test {

using namespace viveverezo;

TEST(LighterCacheAllocations, ServingACoveredWindowAllocatesNothing) {
    lighter_check::sql_scan_data_t data{zevod::ENGINES[zevod::engine_t::POSTGRES].rules, {}, {}};
    std::mt19937_64 rng(5);
    auto next = [&] { return rng(); };
    std::string sql = lighter_check::make_text(lighter_check::kind_t::SQL, next, 400000);
    std::string lines = lighter_check::make_text(lighter_check::kind_t::LINES, next, 400000);
    struct case_t {
        lighter_scanner_t scanner;
        const std::string& text;
    };
    const case_t cases[] = {{lighter_check::sql_scanner(data), sql}, {lighter_check::lines_scanner(), lines}};
    for (const case_t& c : cases) {
        const int64_t n = (int64_t)c.text.size();
        lighter_cache_t cache;
        ASSERT_TRUE(lighter_cache_tokens(cache, c.scanner, c.text, 0, n, 0).done);
        ASSERT_TRUE(lighter_cache_advance(cache, c.scanner, c.text, n, 0));
        std::vector<lighter_mark_t> marks;
        marks.reserve(1u << 16);
        for (int64_t from : {int64_t(0), n / 3, n - 5000}) {
            counting_new::allocations = 0;
            counting_new::counting = true;
            lighter_tokens_t r = lighter_cache_tokens(cache, c.scanner, c.text, from, from + 5000, 512 * 1024);
            lighter_tokens_t held = lighter_cache_held_tokens(cache, c.scanner, c.text, from, from + 5000);
            bool advanced = lighter_cache_advance(cache, c.scanner, c.text, n, 0);
            int64_t known = lighter_cache_marks(cache, c.scanner, from, from + 5000, marks);
            counting_new::counting = false;
            EXPECT_EQ(counting_new::allocations.load(), 0) << from;
            EXPECT_TRUE(r.done && held.done && advanced);
            EXPECT_FALSE(r.tokens.empty());
            EXPECT_EQ(held.tokens.size(), r.tokens.size());
            EXPECT_EQ(known, n);
            EXPECT_EQ(cache.scanned_bytes, 0);
        }
    }
}

}  // namespace
