// Fuzz target of the splitter: any bytes, under any engine's rules or a random mix of rule flags,
// split whole and in random chunks (each from where the previous call's `consumed` ended), must
// give the same marks at the same offsets and the same tokens once pieces are joined; resuming
// from a copy of the state must give the same output. A difference aborts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "support/sql_stream_chunks.h"
#include "zevod/engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) return 0;
    // Byte 0 picks the rules (an engine's, or a mix from bytes 1-3); bytes 4 and 5 steer the chunks.
    uint8_t pick = data[0];
    zevod::sql_rules_t rules =
        pick < 160 ? zevod::ENGINES[(zevod::engine_t)(pick % zevod::ENGINE_COUNT)].rules
                   : stream_check::rules_from_bytes((uint32_t)data[1] | (uint32_t)data[2] << 8 |
                                                    (uint32_t)data[3] << 16 | (uint32_t)(pick & 1) << 18);
    uint32_t seed = data[4] * 2654435761u + 1;
    uint32_t most = 1 + (data[5] % 4 == 0 ? 5000 : data[5] % 40);
    std::string_view text((const char*)data + 6, size - 6);
    std::string why = stream_check::compare_chunked(
        text, rules,
        [&] {
            seed = seed * 1103515245u + 12345u;
            return 1 + (seed >> 8) % most;
        },
        data[5] % 7);
    if (!why.empty()) {
        std::fprintf(stderr, "chunked splitting differs: %s\n", why.c_str());
        std::abort();
    }
    return 0;
}
