// Fuzz target of the lexing cache: the input picks a scanner (two toy scanners or the SQL
// splitter under one engine's rules), the cache's checkpoint spacing and room for ranges, a
// text and a run of operations (edits, windows at every budget, held tokens, advancing, the end
// state, marks). The invariants are checked after every call; at the end the whole text's
// tokens, marks and end state must equal a direct scan's. A difference aborts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "support/lighter_check.h"

namespace {

// Draws numbers from the input, three bytes at a time; zeros once it runs out.
struct input_t {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint64_t operator()() {
        uint64_t v = 0;
        for (int i = 0; i < 3; i++) v = v << 8 | (at < size ? data[at++] : 0);
        return v;
    }
    bool spent() const { return at >= size; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    using lighter_check::kind_t;
    const int pick = data[0] % 7;  // 0 lines, 1 content cut, 2-6 SQL under engine 0-4
    const kind_t kind = pick == 0 ? kind_t::LINES : pick == 1 ? kind_t::CONTENT_CUT : kind_t::SQL;
    lighter_check::sql_scan_data_t sql{zevod::ENGINES[(zevod::engine_t)(pick < 2 ? 0 : pick - 2)].rules, {}, {}};
    lighter_check::model_t m;
    m.scanner = kind == kind_t::LINES         ? lighter_check::lines_scanner()
                : kind == kind_t::CONTENT_CUT ? lighter_check::content_cut_scanner()
                                              : lighter_check::sql_scanner(sql);
    m.sql = kind == kind_t::SQL ? &sql : nullptr;
    static const int64_t SPACINGS[] = {16, 64, 512, 16384};
    m.cache.checkpoint_bytes = SPACINGS[data[1] & 3];
    m.cache.ranges_most = 1 + (data[1] >> 2) % 4;
    input_t next{data + 2, size - 2};
    m.text = lighter_check::make_text(kind, next, next() % 6000);
    for (int i = 0; i < 64 && !next.spent() && m.failure.empty(); i++) m.step(kind, next);
    std::string why = m.failure.empty() ? m.check_final() : m.failure;
    if (!why.empty()) {
        std::fprintf(stderr, "lexing cache differs: %s\n", why.c_str());
        std::abort();
    }
    return 0;
}
