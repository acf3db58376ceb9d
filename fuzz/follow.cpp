// Fuzz target for the engines' statement followers: the first byte chooses the engine (low three
// bits), whether the statements took effect (bit 3) and whether a transaction was open (bit 4);
// the rest, split on 0x1E, is the SQL of statements run one after another on one connection.
// Following a text that is recognised as changing nothing leaves the session as it was; a text
// that did not take effect takes nothing away (its state and temporary tables stay); every
// temporary table kept has a name, and a session that holds something has words for it.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "support/fuzzed_sets.h"
#include "zevod/engine.h"
#include "zevod/session.h"

using namespace zevod;

// Names the failed check's line before stopping, so a finding reads at once.
#define check(condition)   \
    ((condition) ? (void)0 \
                 : (std::fprintf(stderr, "check failed at line %d: %s\n", __LINE__, #condition), std::abort()))

static bool same_session(const session_track_t& a, const session_track_t& b) {
    return a.state == b.state && a.pending == b.pending && a.temp_tables == b.temp_tables && a.switched == b.switched &&
           a.unnamed_temp == b.unnamed_temp;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const engine_t engine = (engine_t)((data[0] & 7) % ENGINE_COUNT);
    const bool took_effect = data[0] & 8;
    const bool transaction_open = data[0] & 16;
    connection_t connection;
    connection.engine = engine;
    const sql_rules_t& rules = ENGINES[engine].rules;
    for (std::string_view sql : split_fuzzed(std::string_view((const char*)data + 1, size - 1), '\x1e')) {
        const session_track_t before = connection.session;
        bool changed = follow_session_statements(connection, sql, rules, transaction_open, took_effect);
        const session_track_t& after = connection.session;
        if (!changed) check(same_session(before, after));
        if (!took_effect) {
            check((after.state & before.state) == before.state);
            for (const std::string& name : before.temp_tables)
                check(std::find(after.temp_tables.begin(), after.temp_tables.end(), name) != after.temp_tables.end());
        }
        for (const std::string& name : after.temp_tables) check(!name.empty());
        if (p_session_has_state(connection)) check(!session_state_text(p_session_state(connection)).empty());
    }
    forget_session_state(connection);
    check(!p_session_has_state(connection));
    return 0;
}
