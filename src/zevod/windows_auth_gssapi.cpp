// Windows logins through the system's GSSAPI (MIT Kerberos): the platform half of
// windows_auth.h. The Kerberos mechanism makes the tokens (SQL Server's Negotiate takes them as
// they are); SPNEGO is used only where NTLM is allowed and the system has an NTLM mechanism.
// The service principal is named as a Kerberos principal, mutual authentication is asked for,
// and the TLS channel's bindings go into every call.
#include <gssapi/gssapi.h>
#include <gssapi/gssapi_krb5.h>
#include <krb5/krb5.h>

#include "zevod/windows_auth.h"

namespace zevod {

namespace {

#ifndef VORNEL_FUZZ_BUILD
gss_OID_desc KRB5_MECHANISM = {9, (void*)"\x2a\x86\x48\x86\xf7\x12\x01\x02\x02"};       // 1.2.840.113554.1.2.2
gss_OID_desc SPNEGO_MECHANISM = {6, (void*)"\x2b\x06\x01\x05\x05\x02"};                 // 1.3.6.1.5.5.2
#endif
gss_OID_desc NTLM_MECHANISM = {10, (void*)"\x2b\x06\x01\x04\x01\x82\x37\x02\x02\x0a"};  // 1.3.6.1.4.1.311.2.2.10

// How a Kerberos error reads for the user.
windows_auth_cause_t cause_of_kerberos(int64_t code) {
    switch (code) {
        case KRB5KDC_ERR_S_PRINCIPAL_UNKNOWN:
            return windows_auth_cause_t::TARGET_UNKNOWN;
        case KRB5_FCC_NOFILE:
        case KRB5_CC_NOTFOUND:
        case KRB5_CC_END:
        case KRB5KRB_AP_ERR_TKT_EXPIRED:
        case KRB5KDC_ERR_C_PRINCIPAL_UNKNOWN:
            return windows_auth_cause_t::NO_CREDENTIALS;
        case KRB5_KDC_UNREACH:
        case KRB5_REALM_CANT_RESOLVE:
        case KRB5_REALM_UNKNOWN:
            return windows_auth_cause_t::NO_AUTHORITY;
        case KRB5KDC_ERR_PREAUTH_FAILED:
        case KRB5KRB_AP_ERR_BAD_INTEGRITY:
            return windows_auth_cause_t::LOGON_DENIED;
        case KRB5KRB_AP_ERR_MODIFIED:
        case KRB5KRB_AP_ERR_NOT_US:
        case KRB5KRB_AP_WRONG_PRINC:
            return windows_auth_cause_t::WRONG_PRINCIPAL;
        case KRB5KRB_AP_ERR_SKEW:
            return windows_auth_cause_t::TIME_SKEW;
        default:
            return windows_auth_cause_t::OTHER;
    }
}

// The message for a failed call. Through the Kerberos mechanism its minor status is the
// Kerberos error (shown, and sorted); through SPNEGO only the GSSAPI status says anything.
std::string failure_of(const windows_auth_t& auth, OM_uint32 major, OM_uint32 minor) {
    bool kerberos = !auth.used_spnego && minor != 0;
    windows_auth_cause_t cause = kerberos ? cause_of_kerberos((int32_t)minor) : windows_auth_cause_t::OTHER;
    if (cause == windows_auth_cause_t::OTHER) {
        OM_uint32 routine = GSS_ROUTINE_ERROR(major);
        if (routine == GSS_S_NO_CRED || routine == GSS_S_CREDENTIALS_EXPIRED)
            cause = windows_auth_cause_t::NO_CREDENTIALS;
        else if (routine == GSS_S_BAD_NAME)
            cause = windows_auth_cause_t::TARGET_UNKNOWN;
    }
    bool ntlm_missing = auth.ntlm_allowed && !auth.used_spnego;
    return windows_auth_failure(auth, cause, kerberos ? minor : major, ntlm_missing);
}

}  // namespace

bool p_ntlm_mechanism_available() {
    OM_uint32 minor = 0;
    gss_OID_set mechanisms = GSS_C_NO_OID_SET;
    if (GSS_ERROR(gss_indicate_mechs(&minor, &mechanisms))) return false;
    int present = 0;
    gss_test_oid_set_member(&minor, &NTLM_MECHANISM, mechanisms, &present);
    gss_release_oid_set(&minor, &mechanisms);
    return present != 0;
}

#ifdef VORNEL_FUZZ_BUILD
// The fuzz build has no tickets, so a stand-in mechanism gives the tokens and the login's exchange
// runs on whatever the fuzzed server answers: a first token, then for each server token another
// one, except that a server token opening with 'E' fails the step and one opening with 'Z'
// finishes the context (proving the server when its second byte is odd).
windows_auth_step_t next_windows_auth_token(windows_auth_t& auth, std::string_view server_token) {
    windows_auth_step_t step;
    if (auth.has_context && !server_token.empty() && server_token[0] == 'E') {
        step.error = failure_of(auth, GSS_S_FAILURE, server_token.size() > 1 ? (uint8_t)server_token[1] : 0);
        return step;
    }
    if (auth.has_context && !server_token.empty() && server_token[0] == 'Z') {
        auth.complete = true;
        auth.server_proven = server_token.size() > 1 && (server_token[1] & 1);
    } else {
        step.token = auth.has_context ? "fuzz-next" : "fuzz-first";
    }
    auth.has_context = true;
    step.ok = true;
    return step;
}
#else
windows_auth_step_t next_windows_auth_token(windows_auth_t& auth, std::string_view server_token) {
    windows_auth_step_t step;
    OM_uint32 major = 0, minor = 0;
    if (!auth.has_credentials) {
        auth.used_spnego = auth.ntlm_allowed && p_ntlm_mechanism_available();
        gss_OID_desc* mechanism = auth.used_spnego ? &SPNEGO_MECHANISM : &KRB5_MECHANISM;
        gss_OID_set_desc wanted = {1, mechanism};
        gss_cred_id_t credentials = GSS_C_NO_CREDENTIAL;
        major = gss_acquire_cred(&minor, GSS_C_NO_NAME, GSS_C_INDEFINITE, &wanted, GSS_C_INITIATE, &credentials,
                                 nullptr, nullptr);
        if (GSS_ERROR(major)) {
            step.error = failure_of(auth, major, minor);
            return step;
        }
        auth.credentials = credentials;
        auth.has_credentials = true;
    }

    gss_buffer_desc name_text = {auth.target.size(), (void*)auth.target.data()};
    gss_name_t target = GSS_C_NO_NAME;
    major = gss_import_name(&minor, &name_text, GSS_KRB5_NT_PRINCIPAL_NAME, &target);
    if (GSS_ERROR(major)) {
        step.error = failure_of(auth, major, minor);
        return step;
    }
    gss_channel_bindings_struct bindings{};
    bindings.application_data = {auth.channel_bindings.size(), (void*)auth.channel_bindings.data()};
    gss_buffer_desc input = {server_token.size(), (void*)server_token.data()};
    gss_buffer_desc output = GSS_C_EMPTY_BUFFER;
    gss_ctx_id_t context = (gss_ctx_id_t)auth.context;
    OM_uint32 flags = 0;
    major = gss_init_sec_context(&minor, (gss_cred_id_t)auth.credentials, &context, target,
                                 auth.used_spnego ? &SPNEGO_MECHANISM : &KRB5_MECHANISM, GSS_C_MUTUAL_FLAG, 0,
                                 auth.channel_bindings.empty() ? GSS_C_NO_CHANNEL_BINDINGS : &bindings,
                                 auth.has_context ? &input : GSS_C_NO_BUFFER, nullptr, &output, &flags, nullptr);
    OM_uint32 ignored = 0;
    gss_release_name(&ignored, &target);
    auth.context = context;
    auth.has_context = context != GSS_C_NO_CONTEXT;
    if (GSS_ERROR(major)) {
        gss_release_buffer(&ignored, &output);
        step.error = failure_of(auth, major, minor);
        return step;
    }
    if (major == GSS_S_COMPLETE) {
        auth.complete = true;
        auth.server_proven = (flags & GSS_C_MUTUAL_FLAG) != 0;
    }
    step.token.assign((const char*)output.value, output.length);
    gss_release_buffer(&ignored, &output);
    step.ok = true;
    return step;
}
#endif

void end_windows_auth(windows_auth_t& auth) {
    OM_uint32 minor = 0;
    if (auth.has_context) {
        gss_ctx_id_t context = (gss_ctx_id_t)auth.context;
        gss_delete_sec_context(&minor, &context, GSS_C_NO_BUFFER);
    }
    if (auth.has_credentials) {
        gss_cred_id_t credentials = (gss_cred_id_t)auth.credentials;
        gss_release_cred(&minor, &credentials);
    }
    auth.context = auth.credentials = nullptr;
    auth.has_context = auth.has_credentials = false;
}

}  // namespace zevod
