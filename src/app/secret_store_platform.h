// The user's secret store: where the vault's key-file secret lives when the desktop offers one
// (the Secret Service on Linux, through libsecret in secret_store_libsecret.cpp). One item per
// data folder, found by the folder's path; connection_store.cpp decides what to keep there and
// falls back to the sealed vault.key when no store answers.
//
// The store is only asked when a session bus is there to be reached without starting one, and
// never unlocks anything or shows a prompt: a locked store, a missing one, a call past its
// deadline and any failure all count as "no store answers". So a run without a desktop session
// (a terminal on a server, the tests under Xvfb) behaves as if there were no store at all.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vornel {

enum class store_answer_t : uint8_t {
    NO_STORE = 0,   // no store answered (none, locked, timed out, failed)
    FOUND = 1,      // the folder's item, unlocked, with its secret
    NOT_FOUND = 2,  // the store answered and holds no item for the folder
    KEPT = 3,       // the secret was stored (an earlier item of the folder replaced)
};

struct store_secret_t {
    store_answer_t answer = store_answer_t::NO_STORE;
    std::string secret;  // only with FOUND
    // With NO_STORE: a store runs on the session bus but gave no answer (its deadline ran out,
    // now or earlier in the run, or it is locked or failed), so the secret may well be in it.
    bool silent = false;
};

// The folder's secret.
store_secret_t p_store_find_secret(std::string_view folder);

// Keeps the secret as the folder's item in the store's default collection: KEPT or NO_STORE.
store_answer_t p_store_keep_secret(std::string_view folder, std::string_view secret);

// Whether the store may be asked at all: a session bus reachable without autolaunch.
bool p_session_bus_reachable();

// Whether a call now would reach the store, and so may wait up to its deadline: a session bus
// is reachable and no call of this run has run out its deadline.
bool p_store_askable();

#ifdef VORNEL_FUZZ_BUILD
// The fuzz build's stand-in store: while `active`, every call is answered by it and no bus is
// asked. A find gives `found` (with the last kept secret once something was kept); a keep gives
// `kept` and, when that is KEPT, holds the secret for later finds.
struct fuzz_secret_store_t {
    bool active = false;
    store_secret_t found;
    store_answer_t kept = store_answer_t::NO_STORE;
};
extern fuzz_secret_store_t fuzz_secret_store;
#endif

}  // namespace vornel
