// Windows logins for SQL Server: the security tokens of the current user's login, the exchange
// bound to the TLS channel, every failure worded for the user, and the check after the login
// that the server proved who it is (unless NTLM, in which a server proves nothing, is allowed).
//
// The tokens come from the system's GSSAPI (windows_auth_gssapi.cpp): the Kerberos mechanism,
// whose tokens SQL Server's Negotiate takes as they are, or SPNEGO where the system has an NTLM
// mechanism and NTLM is allowed. The SQL Server engine carries the tokens in its login messages.
// Everything runs on the thread that makes the connection; nothing is shared.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zevod {

struct windows_auth_t {
    std::string target;            // the service principal: "MSSQLSvc/%:%" with the canonical host and the port
    bool ntlm_allowed = false;     // the connection allows NTLM, or the socket is on loopback
    std::string channel_bindings;  // the TLS channel's bindings ("tls-unique:" and the bytes); empty without TLS
    void* credentials = nullptr;   // the platform's credentials handle
    void* context = nullptr;       // the platform's security context
    bool has_credentials = false;
    bool has_context = false;
    bool complete = false;       // the exchange finished
    bool server_proven = false;  // the finished context carries mutual authentication
    bool used_spnego = false;    // tokens are SPNEGO's (NTLM could be negotiated)
};

struct windows_auth_step_t {
    bool ok = false;
    std::string token;  // to send; may be empty
    std::string error;
};
// The next client token for the server's last token (empty for the first call).
windows_auth_step_t next_windows_auth_token(windows_auth_t& auth, std::string_view server_token);

struct windows_auth_check_t {
    bool ok = false;
    std::string error;
};
// After the server accepted the login: ok when NTLM is allowed, or the context is complete and
// the server proved who it is.
windows_auth_check_t windows_auth_proven(const windows_auth_t& auth);

// Deletes the context and frees the credentials; safe to call at any point, and more than once.
void end_windows_auth(windows_auth_t& auth);

// Why a login could not be made, as the platform's failure is sorted for the user.
enum class windows_auth_cause_t : uint8_t {
    TARGET_UNKNOWN = 0,   // the realm does not know the service principal
    NO_CREDENTIALS = 1,   // no ticket, or an expired one
    NO_AUTHORITY = 2,     // the KDC could not be reached
    LOGON_DENIED = 3,     // preauthentication failed
    WRONG_PRINCIPAL = 4,  // the server is not the one the realm has under that name
    TIME_SKEW = 5,        // the clocks differ too much
    OTHER = 6,
};
// The message for a failure: the cause's text, the code in lower-case hexadecimal; the long
// form for the first three causes when NTLM is not allowed; " NTLM is not available on this
// system." after it when NTLM is allowed but the system has no NTLM mechanism.
std::string windows_auth_failure(const windows_auth_t& auth, windows_auth_cause_t cause, uint32_t code,
                                 bool ntlm_missing);

// The platform's side (windows_auth_gssapi.cpp): whether the system's GSSAPI has an NTLM mechanism.
bool p_ntlm_mechanism_available();

}  // namespace zevod
