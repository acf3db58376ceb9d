// Result sets built from fuzz bytes, for the targets of readers that take a server's rows:
// sets are separated by 0x1E, rows by '\n' and cells by '\t'; a set's first row gives its
// column names (and so its column count), shorter rows are padded with NULL and longer ones cut;
// a cell "\N" is NULL. The seeds stay readable as text.
#pragma once

#include <string_view>
#include <vector>

#include "zevod/result.h"

inline std::vector<std::string_view> split_fuzzed(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

inline zevod::result_t fuzzed_set(std::string_view text) {
    zevod::result_t result;
    std::vector<std::string_view> rows = split_fuzzed(text, '\n');
    for (std::string_view name : split_fuzzed(rows[0], '\t')) result.columns.emplace_back().name = std::string(name);
    for (size_t r = 1; r < rows.size(); r++) {
        if (!zevod::append_result_row(result)) break;
        std::vector<std::string_view> cells = split_fuzzed(rows[r], '\t');
        for (size_t c = 0; c < result.columns.size(); c++) {
            if (c >= cells.size() || cells[c] == "\\N")
                zevod::append_null_cell(result);
            else
                zevod::append_result_cell(result, cells[c]);
        }
        result.row_count++;
    }
    return result;
}

inline std::vector<zevod::result_t> fuzzed_sets(std::string_view text) {
    std::vector<zevod::result_t> sets;
    for (std::string_view set : split_fuzzed(text, '\x1e')) sets.push_back(fuzzed_set(set));
    return sets;
}
