// Fuzz target of the SQL lexer: any bytes, under any engine's rules or a random mix of rule
// flags, lexed whole and in random bounded slices resumed from saved states, must give the
// same tokens, and the tokens must tile the text. A difference aborts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "support/sql_lex_slices.h"
#include "zevod/engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    // Byte 0 picks the rules (an engine's, or a mix from bytes 1-3) and byte 4 seeds the slices.
    uint8_t pick = data[0];
    zevod::sql_rules_t rules =
        pick < 160 ? zevod::ENGINES[(zevod::engine_t)(pick % zevod::ENGINE_COUNT)].rules
                   : lex_check::rules_from_bytes((uint32_t)data[1] | (uint32_t)data[2] << 8 | (uint32_t)data[3] << 16);
    if (pick < 160 && pick % 3 == 0) rules.versioned_server = 100611;
    uint32_t seed = data[4] * 2654435761u + 1;
    std::string_view text((const char*)data + 5, size - 5);
    std::string why = lex_check::compare_sliced(text, rules, [&] {
        seed = seed * 1103515245u + 12345u;
        return 1 + (seed >> 16) % 17;
    });
    if (!why.empty()) {
        std::fprintf(stderr, "sliced lexing differs: %s\n", why.c_str());
        std::abort();
    }
    return 0;
}
