// Shared by the schema tests: problems as "line W|E message" texts, compared as one list.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "zevod/schema.h"

namespace schema_test {

inline std::vector<std::string> problem_lines(std::span<const zevod::schema_problem_t> problems) {
    std::vector<std::string> out;
    for (const zevod::schema_problem_t& p : problems)
        out.push_back(std::to_string(p.line) + (p.is_warning ? " W " : " E ") + p.message);
    return out;
}

inline std::vector<std::string> problem_lines(const zevod::schema_t& schema) {
    return problem_lines(schema.problems);
}

}  // namespace schema_test
