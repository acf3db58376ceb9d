// Fuzz target of the statement readers that look at table references, editable results, INSERT
// rows and statement effects: any bytes under any engine's rules must give references that end
// inside the text, an INSERT split whose head and row are the text's own bytes in order, and an
// editable table only where the text has exactly one table reference; the effect and Explain
// readers must come back. A violation aborts.
#include "zevod/sql_tables.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "zevod/dialect_explain.h"
#include "zevod/dialect_transactions.h"

namespace {

void fail(const char* why) {
    std::fprintf(stderr, "%s\n", why);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zevod;
    if (size < 1) return 0;
    const engine_t engine = (engine_t)(data[0] % ENGINE_COUNT);
    const sql_rules_t& rules = ENGINES[engine].rules;
    const std::string_view text((const char*)data + 1, size - 1);

    const std::vector<sql_table_reference_t> references = sql_table_references(text, rules);
    int64_t previous_end = 0;
    for (const sql_table_reference_t& r : references) {
        if (r.end <= 0 || r.end > (int64_t)text.size()) fail("a reference ends outside the text");
        if (r.end < previous_end) fail("references are not in text order");
        previous_end = r.end;
    }

    const single_query_table_t single = single_query_table(text, rules);
    if (single.ok && (references.size() != 1 || single.table.empty() || single.columns.empty()))
        fail("an editable table without exactly one reference");

    const inserted_row_t row = inserted_row_query(text, rules);
    if (row.ok) {
        if (row.head.data() != text.data() || row.row.data() != text.data() + row.head.size())
            fail("the INSERT head and row are not the text's first bytes");
        if (row.row.size() < 2 || row.row.front() != '(' || row.row.back() != ')') fail("the row is not parenthesised");
    } else if (!row.head.empty() || !row.row.empty()) {
        fail("a failed INSERT split gave texts");
    }

    // The effect and Explain readers only have to come back.
    const std::vector<std::string> functions = {"f"};
    const std::vector<std::string_view> statements = {text};
    (void)may_have_effects(engine, text, rules, functions);
    (void)explain_runs_effects(engine, statements, rules, functions);
    (void)explain_refusal(engine, statements, rules);
    return 0;
}
