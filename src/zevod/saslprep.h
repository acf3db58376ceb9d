// SASLprep (RFC 4013) of a password, as SCRAM logins hash it. The server prepares the password
// the same way when it stores the verifier, and falls back to the password's own bytes when the
// preparation fails; the client must do exactly the same, or such passwords never match.
//
// Called by the PostgreSQL login (SCRAM-SHA-256). The preparation itself lives in the platform
// layer saslprep_icu.cpp. Any thread.
#pragma once

#include <string>
#include <string_view>

namespace zevod {

// The prepared UTF-8 text, or the password's own bytes when it is not valid UTF-8, holds a
// prohibited or unassigned code point, breaks the bidirectional rule or prepares to nothing.
// ASCII passwords come back as they are.
std::string saslprep_password(std::string_view password);

// The platform's preparation: false when the text can't be prepared (see above).
bool prepare_sasl_text(std::string_view text, std::string& prepared);

}  // namespace zevod
