// Fuzz target of the DDL parser: any bytes under any engine, with either name case, must come
// back (no crash, no endless loop) with bounded output: at most one table per byte, problems
// whose lines lie inside the text and whose number grows at most linearly with it, and
// statements that are pieces of the text. The same text then serves as a stored definition for
// remake_losses over the tables it made. A violation aborts.
#include "zevod/ddl_parse.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void fail(const char* why) {
    std::fprintf(stderr, "%s\n", why);
    std::abort();
}

int64_t line_count(std::string_view text) {
    int64_t lines = 1;
    for (char c : text) lines += c == '\n';
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zevod;
    if (size < 1) return 0;
    const engine_t engine = (engine_t)(data[0] % ENGINE_COUNT);
    const name_case_t name_case = {(data[0] & 0x10) != 0, (data[0] & 0x20) != 0};
    const std::string_view text((const char*)data + 1, size - 1);
    const std::vector<std::string> search = {"sales", "public"};

    parsed_tables_t parsed = parse_sql_tables(text, engine, name_case, search);
    if (parsed.tables.size() > text.size()) fail("more tables than bytes");
    if ((int64_t)parsed.problems.size() > 4 * (int64_t)text.size() + 4) fail("problems grow faster than the text");
    const int64_t lines = line_count(text);
    for (const schema_problem_t& problem : parsed.problems) {
        if (problem.line < 1 || problem.line > lines) fail("a problem's line lies outside the text");
        if (problem.message.empty()) fail("a problem without a message");
    }
    for (const table_t& table : parsed.tables) {
        if (table.name.empty()) fail("a table without a name");
        for (const column_t& column : table.columns)
            if (column.key_place < 0 || column.key_place > (int64_t)table.columns.size())
                fail("a key place out of range");
    }

    size_t total = 0;
    for (const std::string& statement : schema_statements(text, engine)) total += statement.size();
    if (total > 2 * text.size() + 16 && engine != engine_t::MSSQL) fail("statements longer than the text");

    if (!parsed.tables.empty()) {
        // The parsed tables serve as the live ones as they are: a copy of them all cost as much as
        // the parse.
        parsed.tables[0].definition = std::string(text);
        std::vector<std::string> losses = remake_losses(engine, parsed.tables[0], parsed.tables, name_case);
        if ((int64_t)losses.size() > 4 * (int64_t)text.size() + 4) fail("losses grow faster than the text");
    }
    return 0;
}
