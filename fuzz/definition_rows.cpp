// Fuzz target for the definition readers: the shared definitions row format read with and without
// requested names, and MariaDB's SHOW CREATE TABLE reply, over result sets built from the input
// (see support/fuzzed_sets.h) after an engine byte and a flags byte. Checks that nothing crashes,
// that requested tables each get exactly one entry, and that every entry has a text or a reason
// (never both) unless the request failed as a whole.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "support/fuzzed_sets.h"
#include "zevod/engines/mariadb/mariadb_definitions.h"
#include "zevod/table_definition.h"

static void check(bool condition) {
    if (!condition) std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    auto engine = (zevod::engine_t)(data[0] % 5);
    static const std::vector<std::string> names = {"orders", "public.users", "[dbo].[items]"};
    std::span<const std::string> requested(names.data(), data[1] % 4);

    zevod::result_t result = fuzzed_set(std::string_view((const char*)data + 2, size - 2));
    zevod::table_definitions_t read = zevod::table_definitions_from_rows(engine, result, requested);
    if (read.error.empty()) {
        if (!requested.empty()) check(read.definitions.size() == requested.size());
        for (const zevod::table_definition_t& d : read.definitions) check(d.sql.empty() != d.error.empty());
    } else {
        check(read.definitions.empty());
    }
    zevod::definition_text_t shown = zevod::show_create_table_text(result);
    check(shown.sql.empty() || shown.error.empty());
    zevod::free_result(result);
    return 0;
}
