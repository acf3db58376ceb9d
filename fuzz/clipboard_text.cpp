// Fuzz target for the clipboard's answer as the X11 read puts it together: the first byte says
// whether the owner answered as STRING (Latin-1, bit 0) or UTF8_STRING; the rest, split on 0x1E,
// is the property values of the answer (one, or the chunks of an incremental transfer). The
// text is the chunks' bytes joined, as they came for UTF8_STRING and as valid UTF-8 that decodes
// back to them for Latin-1, however the answer was cut into chunks.
#include "vuzar/platform/clipboard_text.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.h"
#include "support/fuzzed_sets.h"

// Names the failed check's line before stopping, so a finding reads at once.
#define check(condition)   \
    ((condition) ? (void)0 \
                 : (std::fprintf(stderr, "check failed at line %d: %s\n", __LINE__, #condition), std::abort()))

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool latin1 = data[0] & 1;
    std::vector<std::string_view> chunks = split_fuzzed(std::string_view((const char*)data + 1, size - 1), '\x1e');
    vuzar::clipboard_incoming_t incoming, whole;
    incoming.latin1 = whole.latin1 = latin1;
    std::string joined;
    for (std::string_view chunk : chunks) {
        check(vuzar::clipboard_add(incoming, chunk));
        joined += chunk;
    }
    check(vuzar::clipboard_add(whole, joined));
    const std::string text = vuzar::clipboard_text(std::move(incoming));
    check(text == vuzar::clipboard_text(std::move(whole)));
    if (!latin1) {
        check(text == joined);
        return 0;
    }
    check(base::utf8_valid(text));
    std::string back;
    for (size_t at = 0; at < text.size();) {
        base::utf8_decoded_t d = base::utf8_decode(text, at);
        check(d.valid && d.code < 256);
        back += (char)d.code;
        at += d.size;
    }
    check(back == joined);
    return 0;
}
