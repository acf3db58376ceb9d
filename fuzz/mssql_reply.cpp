// Fuzz target for the SQL Server token-stream decoder: the input is a flags byte, then pieces as
// a 1-byte length and that many bytes, each appended to the reply as the packets of one message
// would be; the decoder takes whole tokens after each piece and the last piece completes the
// message. Checks that every result is consistent (cells within cell_bytes, one cell per column
// per kept row, kept rows within the row limit) and that lost sync always says why.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/result_checks.h"
#include "zevod/engines/mssql/mssql_protocol.h"

static void check(bool condition) {
    if (!condition) std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    uint8_t flags = data[0];
    std::vector<zevod::result_t> more;
    zevod::mssql_reply_t reply;
    reply.result.row_limit = flags & 3;
    reply.more = (flags & 4) ? nullptr : &more;
    reply.result_limit = (flags >> 3) & 3;
    std::string bytes;
    int64_t consumed = 0;
    size_t at = 1;
    while (at < size) {
        size_t length = data[at++];
        if (length > size - at) length = size - at;
        bytes.append((const char*)data + at, length);
        at += length;
        bool complete = at >= size;
        // An exact-size copy, so ASan sees a read past the end of what arrived.
        char* copy = (char*)std::malloc(bytes.size() ? bytes.size() : 1);
        if (!bytes.empty()) std::memcpy(copy, bytes.data(), bytes.size());
        std::string failure;
        zevod::mssql_step_t step =
            zevod::take_mssql_tokens(reply, std::string_view(copy, bytes.size()), consumed, complete, failure);
        std::free(copy);
        check_fuzzed_result(reply.result, 0, reply.row.open && reply.row.kept ? reply.row.column : 0);
        for (const zevod::result_t& kept : more) check_fuzzed_result(kept, 0);
        if (step == zevod::mssql_step_t::LOST_SYNC) {
            check(!failure.empty());
            return 0;
        }
        check(consumed >= 0 && consumed <= (int64_t)bytes.size());
    }
    zevod::finish_mssql_reply(reply);
    check_fuzzed_result(reply.result, 0);

    // The value formatter over the same bytes, for every type the decoder knows.
    std::string scratch;
    for (uint8_t type : {0x26, 0x6D, 0x6E, 0x6F, 0x6A, 0x28, 0x29, 0x2A, 0x2B, 0x24, 0x3C, 0xA7, 0xE7}) {
        zevod::mssql_column_t column;
        column.type = type;
        column.scale = flags % 8;
        (void)zevod::format_mssql_value(column, std::string_view((const char*)data + 1, std::min<size_t>(size - 1, 17)),
                                        scratch);
    }
    return 0;
}
