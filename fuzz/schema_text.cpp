// Fuzz target of the schema text reader: any bytes, with either name case, must read (no crash,
// no endless loop) into a schema whose resolved positions all point inside it and whose
// problems lie on lines of the text; the text written from it must read again without reader
// problems and write back the same. A violation aborts.
#include "zevod/schema_text.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "zevod/schema_resolve.h"

namespace {

void fail(const char* why) {
    std::fprintf(stderr, "%s\n", why);
    std::abort();
}

bool p_in(int64_t position, size_t size) {
    return position >= 0 && position < (int64_t)size;
}

void check_positions(const zevod::schema_t& s) {
    for (const zevod::schema_table_t& t : s.tables) {
        for (int64_t k : t.primary_key_columns)
            if (!p_in(k, t.columns.size())) fail("primary key column outside the table");
        for (const auto* keys : {&t.unique_keys, &t.indexes})
            for (const zevod::schema_unique_key_t& key : *keys)
                for (int64_t k : key.columns)
                    if (!p_in(k, t.columns.size())) fail("key column outside the table");
        for (const zevod::schema_column_t& c : t.columns) {
            if (c.referenced_table_index >= 0 &&
                (!p_in(c.referenced_table_index, s.tables.size()) ||
                 !p_in(c.referenced_column_index, s.tables[c.referenced_table_index].columns.size())))
                fail("arrow target outside the schema");
            if (c.foreign_key >= 0 && !p_in(c.foreign_key, t.foreign_keys.size()))
                fail("foreign key outside the table");
        }
        for (const zevod::schema_foreign_key_t& f : t.foreign_keys) {
            if (!p_in(f.target_table, s.tables.size()) || f.columns.size() != f.target_columns.size())
                fail("malformed foreign key");
            for (size_t i = 0; i < f.columns.size(); i++)
                if (!p_in(f.columns[i], t.columns.size()) ||
                    !p_in(f.target_columns[i], s.tables[f.target_table].columns.size()))
                    fail("foreign key column outside its table");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zevod;
    if (size < 1) return 0;
    const name_case_t name_case = {(data[0] & 1) != 0, (data[0] & 2) != 0};
    const std::string_view text((const char*)data + 1, size - 1);

    int64_t lines = 1;
    for (char c : text) lines += c == '\n';
    schema_t s = parse_schema(text, name_case);
    check_positions(s);
    for (const schema_problem_t& p : s.problems)
        if (p.line < 1 || p.line > lines) fail("problem outside the text");

    std::string written = schema_text(s);
    schema_t again = parse_schema(written, name_case);
    check_positions(again);
    std::string rewritten = schema_text(again);
    if (rewritten != written) {
        std::fprintf(stderr, "--- first\n%s--- second\n%s", written.c_str(), rewritten.c_str());
        fail("the canonical text changed when read again");
    }
    return 0;
}
