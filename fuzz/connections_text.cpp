// Fuzz target for the connections text (the plaintext of the vault). Any text is loaded from
// the start state; what is then written, loaded again from the start state, writes the same
// text: no connection or kept section is lost or changed by a second round.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/connection_store.h"
#include "app/problems.h"
#include "app/sources.h"

using namespace vornel;

static void check(bool condition) {
    if (!condition) std::abort();
}

static std::string load_and_write(std::string_view text) {
    reset_connection_store();
    connection_sessions.clear();
    id_counter = 0;
    load_connections(text);
    return serialize_connections();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string first = load_and_write(std::string_view((const char*)data, size));
    std::string second = load_and_write(first);
    if (second != first) std::fprintf(stderr, "written:\n%s\nwritten again:\n%s\n", first.c_str(), second.c_str());
    check(second == first);
    return 0;
}
