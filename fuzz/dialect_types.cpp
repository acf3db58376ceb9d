// Fuzz target of the column-type rules: any bytes as a type text, under every engine and a
// version taken from the input. Besides not crashing or looping (written types recurse through
// the type tables), answers that must hold for every text are checked, and a violation aborts.
#include "zevod/dialect_types.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "type rule broken: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zevod;
    if (size < 2) return 0;
    server_version_t version = {data[0] % 12, data[1] % 12, 0};
    std::string_view type((const char*)data + 2, size - 2);

    type_parts_t parts = split_type_text(type);
    check(std::string(parts.base) + std::string(parts.arguments) + std::string(parts.rest) == type,
          "the parts of a type make the type");
    bool fits = p_type_sizes_fit(type, true);
    if (!fits) check(p_type_size(type, -77) == -77 && p_type_scale(type) == 0, "a size that doesn't fit is absent");
    check(p_longest_value(type, false) >= 0 && p_longest_value(type, true) >= p_longest_value(type, false),
          "a set's values are at least as long as its longest");
    (void)without_sign_words(type);
    (void)p_is_array_type(type);

    for (int e = 0; e < ENGINE_COUNT; e++) {
        engine_t engine = (engine_t)e;
        written_type_t w = written_type(engine, type, version);
        if (!w.substitute.empty())
            check(written_type(engine, w.substitute, version).written == w.written,
                  "the substitute is written as the written type");
        check(type_stand_in_unmade(engine, version, "t", "c", type).empty() == w.substitute.empty(),
              "a stand-in message exactly when a substitute was written");
        check(p_key_bytes(engine, type) >= 0, "key bytes are never negative");
        if (p_type_keyable(engine, type, true)) check(p_type_keyable(engine, type, false), "strict keys are keys");
        std::string_view stripped = p_without_default_fraction(engine, type);
        check(stripped.data() == type.data() && stripped.size() <= type.size(), "the default fraction is a suffix");
        (void)p_engine_has_type(engine, type, version);
    }
    return 0;
}
