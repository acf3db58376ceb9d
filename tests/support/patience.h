// The bound of every wait on a condition in the tests: generous, because a sanitized run on a
// machine loaded with other tests can take many times its usual time, and a passing test never
// waits it out. A wait that checks that something does not happen keeps its own short time.
#pragma once

#include <cstdint>

namespace test {

constexpr int64_t PATIENCE_MS = 120000;

}  // namespace test
