// Base64 (RFC 4648, standard alphabet, padded) for SCRAM messages and PEM keys.
#pragma once

#include <string>
#include <string_view>

namespace base {

std::string base64_encode(std::string_view bytes);

// Decodes padded or unpadded Base64; blanks and line breaks are skipped (PEM bodies).
// Returns false on any other byte outside the alphabet or on a truncated quantum.
bool base64_decode(std::string_view text, std::string& out);

}  // namespace base
