// Fuzz target for the PostgreSQL reply decoder: the input is a scripted reply (a flags byte, then
// messages as a type byte, a 2-byte length and that many body bytes, each an exact-size heap
// copy so ASan sees a read past its end) run through the query state machine as the engine would
// after sending a query. Also drives the SCRAM steps and the login's setting decoder with the
// same bytes. Checks that every kept result is consistent: cells within cell_bytes, one cell per
// column per kept row, and a reply that ended in lost sync never reports success.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/result_checks.h"
#include "zevod/engines/postgres/postgres_protocol.h"

static void check(bool condition) {
    if (!condition) std::abort();
}

static void check_result(const zevod::result_t& result) {
    check_fuzzed_result(result, 1);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    uint8_t flags = data[0];
    zevod::postgres_t postgres;
    std::vector<zevod::result_t> more;
    zevod::postgres_query_t query;
    query.extended = flags & 1;
    query.row_limit = (flags >> 1) & 7;
    query.result.row_limit = query.row_limit;
    query.result_limit = (flags >> 4) & 3;
    query.more = (flags & 64) ? nullptr : &more;
    query.sql = "SELECT 1;\nSELECT 2";

    size_t at = 1;
    zevod::postgres_step_t step = zevod::postgres_step_t::MORE;
    std::string failure;
    while (at + 3 <= size && step != zevod::postgres_step_t::DONE && step != zevod::postgres_step_t::LOST_SYNC) {
        uint8_t type = data[at];
        size_t length = (size_t)data[at + 1] << 8 | data[at + 2];
        at += 3;
        if (length > size - at) length = size - at;
        char* body = (char*)std::malloc(length ? length : 1);
        if (length) std::memcpy(body, data + at, length);
        at += length;
        zevod::postgres_message_t message{type, std::string_view(body, length)};
        step = zevod::take_postgres_query_message(postgres, query, message, failure);
        check_result(query.result);
        if (step == zevod::postgres_step_t::LOST_SYNC) check(!failure.empty());
        // The login's decoders see the same bodies.
        (void)zevod::take_postgres_parameter(postgres, message.body, true);
        zevod::postgres_error_t error;
        if (zevod::read_postgres_error_fields(message.body, error))
            (void)zevod::postgres_error_line(query.sql, error.position);
        zevod::scram_t scram;
        (void)zevod::scram_client_first(scram, "abc");
        std::string why;
        // PBKDF2 runs as many rounds as the challenge asks: keep them few here (every "i=" is
        // looked at, since the salt's text may hold one before the attribute itself).
        bool few_rounds = true;
        for (size_t rounds = message.body.find("i="); rounds != std::string_view::npos;
             rounds = message.body.find("i=", rounds + 1))
            if (message.body.size() - rounds > 6 &&
                message.body.find_first_not_of("0123456789", rounds + 2) > rounds + 6)
                few_rounds = false;
        if (few_rounds) {
            std::string final_message = zevod::scram_client_final(scram, message.body, "pw", why);
            check(final_message.empty() != why.empty());
        }
        (void)zevod::scram_server_final_ok(scram, message.body, why);
        std::free(body);
    }
    for (const zevod::result_t& result : more) check_result(result);
    check(postgres.transaction_status == 'I' || postgres.transaction_status == 'T' ||
          postgres.transaction_status == 'E');
    return 0;
}
