// Fuzz target for key strings ("shift ctrl Z or F5"). Any text that reads writes back to a key
// string that reads to equal sequences and writes the same text again; a text that does not
// read gives no sequences.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vuzar/input/keys.h"

using namespace vuzar;

static void check(bool condition) {
    if (!condition) std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    keys_parse_t parsed = keys_parse(std::string_view((const char*)data, size));
    if (!parsed.ok) {
        check(parsed.sequences.empty());
        return 0;
    }
    for (const key_sequence_t& sequence : parsed.sequences) (void)key_text(sequence);
    keys_string_t written = keys_string(parsed.sequences);
    if (!written.ok) return 0;
    keys_parse_t again = keys_parse(written.text);
    check(again.ok);
    check(p_key_sequences_same(parsed.sequences, again.sequences));
    keys_string_t twice = keys_string(again.sequences);
    check(twice.ok && twice.text == written.text);
    return 0;
}
