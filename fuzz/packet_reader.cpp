// Fuzz target for the packet readers: the first byte of each step picks a read, the reads run
// over the rest of the input (an exact-size heap copy, so ASan sees any byte read past the end).
// Checks the reader's invariants after every step: position within the bytes, failure sticky,
// views inside the message.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "zevod/packet.h"

static void check(bool condition) {
    if (!condition) std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    size_t steps = data[0] % 16 + 1;
    if (size < 1 + steps) return 0;
    const uint8_t* ops = data + 1;
    std::vector<char> body(data + 1 + steps, data + size);
    char* copy = (char*)std::malloc(body.size() ? body.size() : 1);
    if (!body.empty()) std::memcpy(copy, body.data(), body.size());
    zevod::packet_reader_t reader{std::string_view(copy, body.size())};
    for (size_t i = 0; i < steps; i++) {
        bool was_failed = reader.failed;
        int64_t n = (int64_t)(ops[i] >> 4) - 2;  // -2 .. 13: also malformed counts
        std::string_view view;
        switch (ops[i] % 12) {
            case 0:
                (void)zevod::read_u8(reader);
                break;
            case 1:
                (void)zevod::read_le16(reader);
                break;
            case 2:
                (void)zevod::read_le24(reader);
                break;
            case 3:
                (void)zevod::read_le32(reader);
                break;
            case 4:
                (void)zevod::read_le64(reader);
                break;
            case 5:
                (void)zevod::read_little_endian(reader, n);
                break;
            case 6:
                (void)zevod::read_be16(reader);
                break;
            case 7:
                (void)zevod::read_be32(reader);
                break;
            case 8:
                view = zevod::read_bytes(reader, n);
                break;
            case 9:
                view = zevod::read_text(reader, n);
                break;
            case 10:
                view = zevod::read_zero_terminated_text(reader);
                break;
            case 11:
                zevod::skip_packet_bytes(reader, n);
                break;
        }
        check(reader.position >= 0 && reader.position <= (int64_t)body.size());
        check(!was_failed || reader.failed);
        check(zevod::packet_bytes_left(reader) >= 0);
        if (!view.empty()) {
            check(view.data() >= copy && view.data() + view.size() <= copy + body.size());
            volatile char last = view.back();  // ASan flags a view that reaches past the copy
            (void)last;
        }
    }
    std::free(copy);
    return 0;
}
