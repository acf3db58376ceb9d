// Fuzz target for the key-file secret: vault.key and the secret store's answer. The first byte
// chooses:
//   bit 0: vault.key holds the first part as it is (0), or sealed for this account (1: the
//          opening then runs on any bytes a valid seal can carry);
//   bits 1-2: the store finds nothing (0), the second part (1), no item (2), or stays silent (3);
//   bit 3: the store keeps what it is given;
//   bit 4: there is no vault.key;
//   bit 5: machine_key may make a missing secret.
// Parts are split on 0x1E. The secret read is 64 hexadecimal digits; reading it again gives the
// same outcome (the plain file's sealing rewrite and the move into the store lose nothing), and
// machine_key builds on that secret, or makes one that then reads back. The store is the fuzz
// build's stand-in (secret_store_platform.h); elsewhere (the test build's replay) no store is
// reachable, so the user's own keyring is never asked, and the store bits change nothing.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/connection_store.h"
#include "app/secret_store_platform.h"
#include "app/store.h"
#include "support/data_folder.h"
#include "support/fuzzed_sets.h"

using namespace vornel;

// Names the failed check's line before stopping, so a finding reads at once.
#define check(condition)   \
    ((condition) ? (void)0 \
                 : (std::fprintf(stderr, "check failed at line %d: %s\n", __LINE__, #condition), std::abort()))

static bool is_secret(std::string_view text) {
    return text.size() == 64 && bytes_of_hex(text).size() == 32;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t choice = data[0];
    std::vector<std::string_view> parts = split_fuzzed(std::string_view((const char*)data + 1, size - 1), '\x1e');
    std::string_view file = parts[0];

    fresh_fuzz_folder();
    // Seals and opens alike on every machine.
    override_machine_hardware_id("fuzz machine", true);
#ifdef VORNEL_FUZZ_BUILD
    std::string_view stored = parts.size() > 1 ? parts[1] : std::string_view();
    fuzz_secret_store = {};
    fuzz_secret_store.active = true;
    switch ((choice >> 1) & 3) {
        case 0:
            fuzz_secret_store.found = {};
            break;
        case 1:
            fuzz_secret_store.found = {store_answer_t::FOUND, std::string(stored)};
            break;
        case 2:
            fuzz_secret_store.found = {store_answer_t::NOT_FOUND, {}};
            break;
        case 3:
            fuzz_secret_store.found = {store_answer_t::NO_STORE, {}, true};
            break;
    }
    fuzz_secret_store.kept = choice & 8 ? store_answer_t::KEPT : store_answer_t::NO_STORE;
#else
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    unsetenv("XDG_RUNTIME_DIR");
#endif
    const bool file_there = !(choice & 16);
    if (file_there) {
        if (choice & 1) {
            sealed_t sealed = seal_for_account(file);
            check(sealed.ok);
            put_fuzz_file(key_file_path(), "sealed:" + hex_text(sealed.bytes));
        } else {
            put_fuzz_file(key_file_path(), file);
        }
    }

    secret_t first = key_file_secret();
    if (first.ok) check(is_secret(first.secret) && first.error.empty());
    if (!first.ok && first.error.empty()) check(!file_there);

    secret_t again = key_file_secret();
    check(again.ok == first.ok && again.secret == first.secret && again.error == first.error);

    secret_t key = machine_key(choice & 32);
    if (first.ok) {
        check(key.ok && key.secret == first.secret + ":fuzz machine");
    } else if (!first.error.empty()) {
        check(!key.ok && key.error == first.error);
    } else if (!(choice & 32)) {
        check(!key.ok && !key.error.empty());
    } else if (key.ok) {
        secret_t made = key_file_secret();
        check(made.ok && key.secret == made.secret + ":fuzz machine");
    }
#ifdef VORNEL_FUZZ_BUILD
    fuzz_secret_store = {};
#endif
    override_machine_hardware_id("", false);
    return 0;
}
