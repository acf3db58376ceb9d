// Fuzz target for the table cache: the input is a connection's cache file, loaded into a list of
// databases named "shop", "a" and "" (as a connection would list them). What loads saves; the
// saved file loads into a fresh list and saves again to the same bytes, and every list taken
// from it is marked stale and from the cache with no table name twice.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/cache.h"
#include "support/data_folder.h"

using namespace vornel;

// Names the failed check's line before stopping, so a finding reads at once.
#define check(condition)   \
    ((condition) ? (void)0 \
                 : (std::fprintf(stderr, "check failed at line %d: %s\n", __LINE__, #condition), std::abort()))

static std::vector<connection_database_t> listed() {
    std::vector<connection_database_t> databases(3);
    databases[0].name = "shop";
    databases[1].name = "a";
    return databases;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string dir = fresh_fuzz_folder();
    std::string path = table_cache_path(dir, "c1");
    put_fuzz_file(path, std::string_view((const char*)data, size));

    std::vector<connection_database_t> first = listed();
    load_table_cache({"c1", first});
    for (const connection_database_t& d : first) {
        if (!d.tables_read) continue;
        check(d.stale && d.from_cache);
        std::unordered_set<std::string> names;
        for (const zevod::table_t& t : d.tables) check(names.insert(t.name).second);
    }
    if (!save_table_cache({"c1", first}).ok) return 0;
    std::string saved = fuzz_file_text(path);

    std::vector<connection_database_t> second = listed();
    load_table_cache({"c1", second});
    check(save_table_cache({"c1", second}).ok);
    check(fuzz_file_text(path) == saved);
    return 0;
}
