// Fuzz target for the catalog reader: the batch's result sets built from the input (see
// support/fuzzed_sets.h) after an engine byte and a schema-count byte, spread over one reply per
// schema as a server's answer would be. Checks that nothing crashes, that a batch of the wrong
// shape fails every reply with a reason, and that what is read keeps the model's promises: no key
// or index with an unfilled column, and a foreign key only where a reference was read.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "support/fuzzed_sets.h"
#include "zevod/catalog_read.h"
#include "zevod/worker.h"

static void check(bool condition) {
    if (!condition) std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    auto engine = (zevod::engine_t)(data[0] % 5);
    size_t schema_count = 1 + data[1] % 3;
    static const std::vector<std::string> names = {"shop", "main", "temp"};
    std::span<const std::string> schemas(names.data(), schema_count);

    std::vector<zevod::result_t> sets = fuzzed_sets(std::string_view((const char*)data + 2, size - 2));
    std::vector<zevod::reply_t> replies(schema_count);
    std::vector<zevod::reply_t*> pointers;
    for (zevod::reply_t& reply : replies) pointers.push_back(&reply);

    size_t expected = sets.size() == 8 ? 8 : 7;
    bool ok = zevod::read_catalog_sets(engine, schemas, sets, expected, pointers);
    for (const zevod::reply_t& reply : replies) {
        check(ok == reply.error.empty());
        for (const zevod::table_t& table : reply.tables) {
            for (const auto* keys : {&table.unique_keys, &table.indexes})
                for (const zevod::unique_key_t& key : *keys)
                    for (const std::string& column : key.columns) check(!column.empty());
            for (const zevod::column_t& column : table.columns)
                if (column.foreign_key) check(!column.references.empty());
        }
    }
    for (zevod::result_t& set : sets) zevod::free_result(set);
    return 0;
}
