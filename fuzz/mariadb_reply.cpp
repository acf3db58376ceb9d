// Fuzz target for the MariaDB/MySQL reply decoder: the input is a scripted reply (a flags byte,
// then packets as a 1-byte length and that many payload bytes, each an exact-size heap copy so
// ASan sees a read past its end) fed to the decoder as the engine would after sending a query.
// The same payloads also go through the greeting, OK, error and progress readers. Checks that
// every result is consistent: cells within cell_bytes, one cell per column per kept row, kept rows
// within the row limit, and a failed reply always says why.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/result_checks.h"
#include "zevod/engines/mariadb/mariadb_protocol.h"

static void check(bool condition) {
    if (!condition) std::abort();
}

static void check_result(const zevod::result_t& result) {
    check_fuzzed_result(result, 0);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    namespace caps = zevod::mariadb_capability;
    uint8_t flags = data[0];
    zevod::result_t result;
    result.row_limit = flags & 3;
    std::vector<zevod::result_t> more;
    zevod::mariadb_reply_t reply;
    reply.current = &result;
    reply.more = (flags & 4) ? nullptr : &more;
    reply.result_limit = (flags >> 3) & 3;
    reply.capabilities = caps::PROTOCOL_41 | caps::MULTI_RESULTS;
    if (flags & 32) reply.capabilities |= caps::DEPRECATE_EOF;
    if (flags & 64) reply.capabilities |= caps::SESSION_TRACK;

    size_t at = 1;
    while (at < size) {
        size_t length = data[at++];
        if (length > size - at) length = size - at;
        char* payload = (char*)std::malloc(length ? length : 1);
        if (length) std::memcpy(payload, data + at, length);
        at += length;
        std::string_view bytes(payload, length);
        zevod::mariadb_reply_state_t state = zevod::take_mariadb_packet(reply, bytes);
        check_result(result);
        for (const zevod::result_t& kept : more) check_result(kept);
        if (state == zevod::mariadb_reply_state_t::FAILED) check(!reply.failure.empty());

        zevod::mariadb_greeting_t greeting;
        std::string error;
        if (zevod::read_mariadb_greeting(bytes, greeting, error)) check(greeting.nonce.size() <= 20);
        zevod::mariadb_ok_t ok;
        (void)zevod::read_mariadb_ok(bytes, reply.capabilities | caps::SESSION_TRACK, ok);
        zevod::mariadb_error_t server_error;
        if (zevod::read_mariadb_error(bytes, server_error)) (void)zevod::p_mariadb_error_line(server_error.message);
        zevod::mariadb_progress_t progress;
        if (zevod::read_mariadb_progress(bytes, progress)) check(progress.percent >= 0 && progress.percent <= 100);
        std::free(payload);
        if (state == zevod::mariadb_reply_state_t::FAILED) break;
    }
    return 0;
}
