// The TLS session on OpenSSL 3, driven through memory BIOs: OpenSSL never touches the socket.
// Handshake tokens and records it produces are taken from the output BIO and sent by
// send_tls_token (bare, or inside TDS packets); bytes received by receive_tls_token are written
// into the input BIO. So one code path serves a bare handshake and one wrapped in TDS pre-login
// packets, and bytes that arrive after the last handshake record stay queued for the first read.
//
// The server check: the chain and the host name are verified against the system trust store
// (SSL_CERT_FILE / SSL_CERT_DIR apply) during the handshake without failing it; afterwards a
// trusted verdict accepts the server, and otherwise the pin decides (check_tls_pin).
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <climits>

#include "base/clock.h"
#include "base/fatal.h"
#include "base/message.h"
#include "zevod/tls.h"

namespace zevod {

// Plain bytes per record.
constexpr int64_t TLS_RECORD_PLAIN = SSL3_RT_MAX_PLAIN_LENGTH;

struct tls_session_t {
    SSL_CTX* context = nullptr;
    SSL* ssl = nullptr;
    BIO* input = nullptr;   // received bytes not yet consumed by the session; owned by `ssl`
    BIO* output = nullptr;  // bytes the session wants sent; owned by `ssl`
    byte_buffer_t scratch;  // receive buffer before bytes enter `input`
    // The verdict covers the host name. A host OpenSSL cannot check (empty, or with a zero
    // byte) would be verified for no name at all, so only the pin can accept such a server.
    bool name_checked = false;

    ~tls_session_t() {
        SSL_free(ssl);  // frees both BIOs
        SSL_CTX_free(context);
    }
};

void tls_session_free_t::operator()(tls_session_t* session) const {
    delete session;
}

// The oldest error of this thread's OpenSSL queue as text; the queue is cleared.
static std::string openssl_error_text() {
    unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return "no further details";
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

// Sends everything the session has queued for the server as one token.
static bool flush_output(tls_t& tls, tls_session_t& session) {
    char* bytes = nullptr;
    long count = BIO_get_mem_data(session.output, &bytes);
    if (count <= 0) return true;
    bool ok = send_tls_token(tls, bytes, count);
    (void)BIO_reset(session.output);
    return ok;
}

// Receives more bytes from the socket into the session's input.
static bool receive_input(tls_t& tls, tls_session_t& session) {
    int64_t queued = (int64_t)BIO_ctrl_pending(session.input);
    session.scratch.count = 0;
    if (!receive_tls_token(tls, session.scratch, TLS_RECEIVED_LIMIT - queued)) return false;
    return session.scratch.count == 0 ||
           BIO_write(session.input, session.scratch.data, (int)session.scratch.count) == (int)session.scratch.count;
}

static tls_start_t fail_start(tls_t& tls, std::string error, bool lost) {
    close_tls(tls);
    return {false, std::move(error), lost};
}

// The server's certificate: trusted by the system for the host, else the pin decides.
static tls_check_t check_tls_peer(tls_session_t& session, std::string_view host, std::string_view pin) {
    X509* certificate = SSL_get0_peer_certificate(session.ssl);
    if (!certificate) return {false, "the server sent no certificate"};
    if (session.name_checked && SSL_get_verify_result(session.ssl) == X509_V_OK) return {true, ""};
    unsigned char* der = nullptr;
    int length = i2d_X509(certificate, &der);
    if (length <= 0) return {false, "the server sent no certificate"};
    tls_check_t check = check_tls_pin(std::string_view((const char*)der, (size_t)length), host, pin);
    OPENSSL_free(der);
    return check;
}

// Makes the session: TLS 1.2 only, the system's trust store, the host for the name check and
// for SNI (an IP address is checked against the certificate's addresses and not sent as SNI).
static bool make_session(tls_session_t& session, std::string_view host) {
    session.context = SSL_CTX_new(TLS_client_method());
    if (!session.context) return false;
    SSL_CTX_set_min_proto_version(session.context, TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(session.context, TLS1_2_VERSION);
    SSL_CTX_set_options(session.context, SSL_OP_NO_RENEGOTIATION | SSL_OP_NO_COMPRESSION);
    SSL_CTX_set_default_verify_paths(session.context);              // none found: nothing is trusted, the pin decides
    SSL_CTX_set_verify(session.context, SSL_VERIFY_NONE, nullptr);  // the verdict is read after the handshake
    session.ssl = SSL_new(session.context);
    if (!session.ssl) return false;
    session.input = BIO_new(BIO_s_mem());
    session.output = BIO_new(BIO_s_mem());
    if (!session.input || !session.output) {
        BIO_free(session.input);
        BIO_free(session.output);
        session.input = session.output = nullptr;
        return false;
    }
    BIO_set_mem_eof_return(session.input, -1);  // an empty input means "wait for more", not end
    SSL_set_bio(session.ssl, session.input, session.output);
    SSL_set_connect_state(session.ssl);
    if (host.empty() || host.find('\0') != std::string_view::npos) return true;
    std::string name(host);
    if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(session.ssl), name.c_str()) != 1) {
        ERR_clear_error();
        if (SSL_set1_host(session.ssl, name.c_str()) != 1) return false;
        SSL_set_tlsext_host_name(session.ssl, name.c_str());
    }
    session.name_checked = true;
    return true;
}

tls_start_t start_tls(tls_t& tls, socket_handle_t socket, std::string_view host, std::string_view pin) {
    base::fatal_if((bool)tls.context_handle, "TLS was started twice on one socket.");
    ERR_clear_error();
    tls.socket = socket;
    tls.context_handle.reset(new tls_session_t);
    tls_session_t& session = *tls.context_handle;
    if (!make_session(session, host))
        return fail_start(tls, base::message("could not create TLS credentials (%)", openssl_error_text()), false);

    for (;;) {
        int result = SSL_do_handshake(session.ssl);
        int error = result == 1 ? SSL_ERROR_NONE : SSL_get_error(session.ssl, result);
        // Tokens, and an alert on a refused handshake, go out before anything else happens.
        if (!flush_output(tls, session)) return fail_start(tls, "could not finish the TLS handshake", true);
        if (result == 1) break;
        if (error == SSL_ERROR_WANT_READ) {
            if (receive_input(tls, session)) continue;
            if (tls.lost) return fail_start(tls, "could not finish the TLS handshake", true);
            return fail_start(tls, "could not read the TLS handshake", false);
        }
        if (tls.lost) return fail_start(tls, "could not finish the TLS handshake", true);
        return fail_start(tls, base::message("the TLS handshake failed (%)", openssl_error_text()), false);
    }

    const SSL_CIPHER* cipher = SSL_get_current_cipher(session.ssl);
    if (!cipher || SSL_CIPHER_get_cipher_nid(cipher) == NID_undef)
        return fail_start(tls, "the TLS session did not provide encryption", false);
    tls_check_t check = check_tls_peer(session, host, pin);
    if (!check.ok) return fail_start(tls, check.error, false);
    return {true, "", false};
}

int64_t read_tls_some(tls_t& tls, void* buffer, int64_t count) {
    if (count <= 0 || !tls.context_handle) return 0;
    tls_session_t& session = *tls.context_handle;
    for (;;) {
        int n = SSL_read(session.ssl, buffer, (int)std::min<int64_t>(count, INT_MAX));
        int error = n > 0 ? SSL_ERROR_NONE : SSL_get_error(session.ssl, n);
        if (!flush_output(tls, session)) return 0;  // alerts the session answers with
        if (n > 0) return n;
        // A peer dripping record bytes can't hold a read past the deadline: each wait ends by it.
        if (error != SSL_ERROR_WANT_READ || !receive_input(tls, session)) {
            ERR_clear_error();  // a closing notification, a damaged record, a lost connection
            return 0;
        }
    }
}

int64_t write_tls(tls_t& tls, const void* bytes, int64_t count) {
    if (!tls.context_handle) return 0;
    tls_session_t& session = *tls.context_handle;
    int64_t written = 0;
    while (written < count) {
        int piece = (int)std::min(count - written, TLS_RECORD_PLAIN);
        if (SSL_write(session.ssl, (const uint8_t*)bytes + written, piece) != piece) {
            ERR_clear_error();
            break;
        }
        if (!flush_output(tls, session)) break;
        written += piece;
    }
    return written;
}

void close_tls(tls_t& tls) {
    int64_t heard = tls.heard;  // a count of the connection's, like the socket's own
    tls.context_handle.reset();
    tls.socket = -1;
    tls.packet_type = 0;
    tls.lost = false;
    std::fill(tls.urgent, tls.urgent + sizeof tls.urgent, 0);
    tls.urgent_count = 0;
    tls.urgent_wanted = 0;
    tls.urgent_sent = 0;
    tls.deadline_ns = 0;
    tls.heard = heard;
}

std::string tls_channel_bindings(const tls_t& tls) {
    const tls_session_t* session = tls.context_handle.get();
    if (!session || !session->ssl || SSL_version(session->ssl) != TLS1_2_VERSION) return {};
    // No session is ever resumed, so the first Finished of the handshake is the client's own.
    unsigned char finished[EVP_MAX_MD_SIZE];
    size_t length = SSL_get_finished(session->ssl, finished, sizeof finished);
    if (length == 0 || length > sizeof finished) return {};
    return "tls-unique:" + std::string((const char*)finished, length);
}

}  // namespace zevod
