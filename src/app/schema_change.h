// How a table, column or key of the edited schema differs from the saved schema: the mark the
// schema comparison gives and the diagram shows. A plain enumeration, so that code without the
// interface (the diagram's layout and routing) can read the records that carry it.
#pragma once

#include <cstdint>

namespace vornel {

enum class schema_change_t : uint8_t { SAME = 0, ADDED = 1, REMOVED = 2, CHANGED = 3, RENAMED = 4 };

}  // namespace vornel
