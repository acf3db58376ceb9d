// The diagram's corpus, shared by its tests, UI scripts and benchmarks:
// - the rental schema, a DDL file (tests/fixtures/diagram/rental.sql) read through the DDL parser
//   for SQLite: 16 tables and 22 foreign keys;
// - generated schemas: table i > 0 has 1-3 foreign keys to distinct, uniformly chosen earlier
//   tables, an id column, one column per foreign key and 0-4 other columns. std::mt19937_64 with
//   seed 12345 by default, every range drawn as value % range (the standard distributions differ
//   between libraries): per table the key count, then its targets (a target drawn again is drawn
//   anew), then the count of other columns; table 0 draws only that count.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "zevod/ddl_parse.h"
#include "zevod/schema_text.h"

namespace test {

inline constexpr zevod::name_case_t DIAGRAM_CORPUS_CASE = {false, false};

// A file of the source tree: VORNEL_SOURCE_DIR, else found from the working folder upwards.
inline std::string diagram_corpus_file(const std::string& relative) {
    std::vector<std::filesystem::path> roots;
    if (const char* dir = std::getenv("VORNEL_SOURCE_DIR")) roots.emplace_back(dir);
    std::filesystem::path folder = std::filesystem::current_path();
    for (int up = 0; up < 8; up++, folder = folder.parent_path()) roots.push_back(folder);
    for (const std::filesystem::path& root : roots) {
        std::ifstream in(root / relative, std::ios::binary);
        if (!in) continue;
        std::stringstream out;
        out << in.rdbuf();
        return out.str();
    }
    return {};
}

inline std::string rental_ddl() {
    return diagram_corpus_file("tests/fixtures/diagram/rental.sql");
}

// SQLite DDL as the schema tab's model.
inline zevod::schema_t schema_of_ddl(std::string_view ddl) {
    zevod::parsed_tables_t parsed = zevod::parse_sql_tables(ddl, zevod::engine_t::SQLITE, DIAGRAM_CORPUS_CASE);
    std::string text = zevod::schema_from_tables(parsed.tables, zevod::engine_t::SQLITE, DIAGRAM_CORPUS_CASE);
    return zevod::parse_schema(text, DIAGRAM_CORPUS_CASE);
}

// The rental DDL as the schema tab's model.
inline zevod::schema_t rental_schema() {
    return schema_of_ddl(rental_ddl());
}

// The schema text of a generated schema: tables t0, t1, ...; columns id, ref0.. (to the targets'
// ids), col0...
inline std::string generated_schema_text(int64_t tables, uint64_t seed = 12345) {
    std::mt19937_64 random(seed);
    auto draw = [&](int64_t range) { return int64_t(random() % uint64_t(range)); };
    std::string text;
    for (int64_t i = 0; i < tables; ++i) {
        std::vector<int64_t> targets;
        if (i > 0) {
            int64_t keys = std::min<int64_t>(1 + draw(3), i);
            while (int64_t(targets.size()) < keys) {
                int64_t t = draw(i);
                bool seen = false;
                for (int64_t u : targets) seen = seen || u == t;
                if (!seen) targets.push_back(t);
            }
        }
        int64_t others = draw(5);
        text += "t" + std::to_string(i) + "\n  id int pk\n";
        for (size_t k = 0; k < targets.size(); ++k)
            text += "  ref" + std::to_string(k) + " -> t" + std::to_string(targets[k]) + ".id\n";
        for (int64_t c = 0; c < others; ++c) text += "  col" + std::to_string(c) + " text\n";
    }
    return text;
}

inline zevod::schema_t generated_schema(int64_t tables, uint64_t seed = 12345) {
    return zevod::parse_schema(generated_schema_text(tables, seed), DIAGRAM_CORPUS_CASE);
}

}  // namespace test
