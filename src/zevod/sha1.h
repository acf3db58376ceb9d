// SHA-1 (FIPS 180-4), kept only because MariaDB and MySQL password answers are built on it.
// Nothing of our own relies on SHA-1 for security. Pure; safe from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace zevod {

using sha1_digest_t = std::array<uint8_t, 20>;

sha1_digest_t sha1(std::string_view bytes);

}  // namespace zevod
