// The machine's physical memory, for budgets that must hold where the system promises more memory
// than it has: there an allocation fails only long after the machine began to swap, so a bound
// that waits for a failed allocation comes too late. Called by the result cells' budget.
#pragma once

#include <cstdint>

namespace base {

// Bytes of physical memory; 0 when the system doesn't say.
int64_t physical_memory_bytes();

}  // namespace base
