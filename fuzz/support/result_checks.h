// The consistency every result of a reply decoder keeps, checked by the decoders' fuzz targets:
// cells within cell_bytes, NULL cells empty, one cell per column per kept row, and no more kept
// rows than the row limit allows (plus `extra_rows` for an engine that keeps one more row to
// learn that more exist). `open_cells`: the cells of a kept row whose other values are still to
// come, for a decoder that takes a row as its bytes arrive.
#pragma once

#include <cstdlib>

#include "zevod/result.h"

inline void check_fuzzed_result(const zevod::result_t& result, int64_t extra_rows, size_t open_cells = 0) {
    auto check = [](bool condition) {
        if (!condition) std::abort();
    };
    check(result.cells.size() == (size_t)result.row_count * result.columns.size() + open_cells);
    for (size_t i = 0; i < result.cells.size(); i++) {
        const zevod::result_cell_t cell = result.cells[i];
        check(cell.offset >= 0 && cell.offset + (int64_t)cell.length <= result.cell_bytes.count);
        if (cell.is_null) check(cell.offset == 0 && cell.length == 0);
    }
    if (result.row_limit > 0) check(result.row_count <= result.row_limit + extra_rows);
}
