// The platform-free half of Windows logins (see windows_auth.h): the proof check and the wording
// of failures.
#include "zevod/windows_auth.h"

#include <cstdio>

#include "base/message.h"

namespace zevod {

namespace {

struct cause_text_t {
    std::string_view short_form;
    std::string_view long_form;  // empty: the short form's text, never the long form
};
// clang-format off
constexpr cause_text_t CAUSES[] = {
    /* TARGET_UNKNOWN  */ {"the domain does not know this server's name",               "the domain does not know this server's name"},
    /* NO_CREDENTIALS  */ {"this user has no Kerberos ticket to offer",                 "no domain has a service by this name"},
    /* NO_AUTHORITY    */ {"no domain controller could be reached",                     "no domain controller could be reached"},
    /* LOGON_DENIED    */ {"Windows refused the login",                                 ""},
    /* WRONG_PRINCIPAL */ {"the server is not the one the domain has under this name", ""},
    /* TIME_SKEW       */ {"this computer's clock is too far from the domain's",       ""},
    /* OTHER           */ {"Windows could not log in",                                  ""},
};
// clang-format on

}  // namespace

std::string windows_auth_failure(const windows_auth_t& auth, windows_auth_cause_t cause, uint32_t code,
                                 bool ntlm_missing) {
    const cause_text_t& text = CAUSES[(size_t)cause];
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", code);
    std::string message;
    if (!auth.ntlm_allowed && !text.long_form.empty()) {
        message = base::message(
            "Windows auth for % failed: Windows has no login to make here in which the server proves who it is: % "
            "(0x%).%",
            auth.target, text.long_form, hex,
            " The other way in is NTLM, in which the server proves nothing and which a server reached by mistake can "
            "pass on to log in elsewhere as you: allow NTLM for this connection only if you are sure of the server.");
    } else {
        message = base::message("Windows auth for % failed: % (0x%).", auth.target, text.short_form, hex);
    }
    if (auth.ntlm_allowed && ntlm_missing) message += " NTLM is not available on this system.";
    return message;
}

windows_auth_check_t windows_auth_proven(const windows_auth_t& auth) {
    if (auth.ntlm_allowed || (auth.complete && auth.server_proven)) return {true, {}};
    return {false, base::message("Windows auth for % failed: the server took the login without proving who it is, so "
                                 "it may not be the server it is taken for.",
                                 auth.target)};
}

}  // namespace zevod
