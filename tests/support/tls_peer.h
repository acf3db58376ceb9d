// TLS peers for transport tests, all on loopback: certificates made here with OpenSSL (a CA,
// chains of intermediates, leaves with chosen names, self-signed ones), an in-test TLS server
// that can wrap its handshake in TDS packets and report what it saw, and `openssl s_server`
// started as a child process.
#pragma once

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/loopback.h"

extern char** environ;

namespace test {

//============================================================================================
// Certificates
//============================================================================================

struct certificate_t {
    std::shared_ptr<EVP_PKEY> key;
    std::shared_ptr<X509> cert;

    std::string der() const {
        unsigned char* bytes = nullptr;
        int length = i2d_X509(cert.get(), &bytes);
        std::string out((const char*)bytes, (size_t)length);
        OPENSSL_free(bytes);
        return out;
    }
    std::string pem() const {
        return pem_text([&](BIO* bio) { PEM_write_bio_X509(bio, cert.get()); });
    }
    std::string key_pem() const {
        return pem_text(
            [&](BIO* bio) { PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr); });
    }
    // What `write` puts into a memory BIO, as text.
    template <typename F>
    static std::string pem_text(F write) {
        BIO* bio = BIO_new(BIO_s_mem());
        write(bio);
        char* data;
        long n = BIO_get_mem_data(bio, &data);
        std::string out(data, (size_t)n);
        BIO_free(bio);
        return out;
    }
    // The SHA-256 of the DER bytes in lower-case hex, computed by OpenSSL (the oracle).
    std::string fingerprint() const {
        unsigned char digest[32];
        unsigned int size = 0;
        X509_digest(cert.get(), EVP_sha256(), digest, &size);
        std::string hex;
        char two[3];
        for (unsigned i = 0; i < size; i++) {
            std::snprintf(two, sizeof two, "%02x", digest[i]);
            hex += two;
        }
        return hex;
    }
};

inline void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// A certificate for `name` signed by `issuer` (self-signed when null). `sans` is a
// subjectAltName value such as "DNS:localhost,IP:127.0.0.1" (none when empty).
inline certificate_t make_certificate(const char* name, const std::string& sans, const certificate_t* issuer, bool ca) {
    static std::atomic<long> serial{1};
    certificate_t out;
    out.key.reset(EVP_EC_gen("P-256"), EVP_PKEY_free);
    out.cert.reset(X509_new(), X509_free);
    X509* cert = out.cert.get();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial++);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
    X509_NAME* subject = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, (const unsigned char*)name, -1, -1, 0);
    X509* issuer_cert = issuer ? issuer->cert.get() : cert;
    X509_set_issuer_name(cert, X509_get_subject_name(issuer_cert));
    X509_set_pubkey(cert, out.key.get());
    add_extension(cert, issuer_cert, NID_basic_constraints, ca ? "critical,CA:TRUE" : "CA:FALSE");
    add_extension(cert, issuer_cert, NID_subject_key_identifier, "hash");
    if (issuer) add_extension(cert, issuer_cert, NID_authority_key_identifier, "keyid:always");
    if (ca) add_extension(cert, issuer_cert, NID_key_usage, "critical,keyCertSign,cRLSign");
    if (!ca) add_extension(cert, issuer_cert, NID_ext_key_usage, "serverAuth");
    if (!sans.empty()) add_extension(cert, issuer_cert, NID_subject_alt_name, sans.c_str());
    X509_sign(cert, issuer ? issuer->key.get() : out.key.get(), EVP_sha256());
    return out;
}

// A folder for the test's files, removed with its contents at the end.
struct temp_folder_t {
    std::string path;
    temp_folder_t() {
        char pattern[] = "/tmp/vornel-tls-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~temp_folder_t() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string write(const char* name, const std::string& text) const {
        std::string file = path + "/" + name;
        FILE* f = std::fopen(file.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        return file;
    }
};

//============================================================================================
// The in-test TLS server
//============================================================================================

struct tls_peer_options_t {
    const certificate_t* leaf = nullptr;
    std::vector<const certificate_t*> chain;  // intermediates sent after the leaf
    uint8_t packet_type = 0;                  // not 0: the handshake travels in TDS packets
    bool ask_client_certificate = false;
    std::string data_with_finish;  // sent in the same write as the last handshake flight, then closes
    bool close_notify = false;     // sends a closing notification right after the handshake
    int count_records = 0;         // reads this many application records one by one, then sends "done"
    int drip_ms = 0;               // not 0: sends a record of 200 bytes one raw byte per drip_ms, then closes
    // otherwise: echoes application data until the client goes
};

struct tls_peer_report_t {
    bool handshake_done = false;
    bool client_sent_certificate = false;
    std::vector<std::vector<uint8_t>> client_tokens;  // statuses of the client's TDS packets, per token
    std::vector<std::vector<uint8_t>> server_tokens;  // statuses of our TDS packets, per token
    std::vector<std::string> records;                 // plain bytes of each counted record
};

struct tls_peer_t {
    loopback_listener_t listener;
    tls_peer_options_t options;
    tls_peer_report_t report;  // read after join()
    std::thread thread;
    int port = listener.port;

    explicit tls_peer_t(tls_peer_options_t o) : options(std::move(o)) {
        thread = std::thread([this] { serve(); });
    }
    ~tls_peer_t() { join(); }
    void join() {
        if (thread.joinable()) thread.join();
    }

  private:
    int fd = -1;
    SSL* ssl = nullptr;
    BIO* in = nullptr;
    BIO* out = nullptr;

    bool recv_all(void* buffer, size_t count) { return recv_exact(fd, buffer, count); }
    void send_all(const void* bytes, size_t count) { send_exact(fd, bytes, count); }
    // Sends what the session queued: bare, or in TDS packets of 4088 bytes, the last final.
    void flush(bool wrap) {
        char* data;
        long count = BIO_get_mem_data(out, &data);
        if (count <= 0) return;
        if (!wrap) {
            send_all(data, (size_t)count);
        } else {
            report.server_tokens.emplace_back();
            for (long at = 0; at < count;) {
                long piece = std::min(count - at, 4088L);
                uint8_t status = at + piece == count ? 1 : 0;
                uint8_t header[8] = {
                    options.packet_type, status, (uint8_t)((piece + 8) >> 8), (uint8_t)(piece + 8), 0, 0, 1, 0};
                send_all(header, 8);
                send_all(data + at, (size_t)piece);
                report.server_tokens.back().push_back(status);
                at += piece;
            }
        }
        (void)BIO_reset(out);
    }
    // Feeds the next client token (TDS) or the next bytes (bare) to the session.
    bool feed(bool wrap) {
        if (!wrap) {
            char bytes[16384];
            ssize_t n = ::recv(fd, bytes, sizeof bytes, 0);
            if (n <= 0) return false;
            BIO_write(in, bytes, (int)n);
            return true;
        }
        report.client_tokens.emplace_back();
        for (;;) {
            uint8_t header[8];
            if (!recv_all(header, 8)) return false;
            size_t length = (size_t)(header[2] << 8 | header[3]);
            if (header[0] != options.packet_type || length <= 8) return false;
            std::string payload(length - 8, '\0');
            if (!recv_all(payload.data(), payload.size())) return false;
            BIO_write(in, payload.data(), (int)payload.size());
            report.client_tokens.back().push_back(header[1]);
            if (header[1] & 1) return true;
        }
    }
    // One whole record from the socket into the session, so each SSL_read sees one record.
    bool feed_record() {
        uint8_t header[5];
        if (!recv_all(header, 5)) return false;
        std::string body((size_t)(header[3] << 8 | header[4]), '\0');
        if (!recv_all(body.data(), body.size())) return false;
        BIO_write(in, header, 5);
        BIO_write(in, body.data(), (int)body.size());
        return true;
    }

    void serve() {
        fd = listener.accept_one(20000);
        if (fd < 0) return;
        SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(ctx, options.leaf->cert.get());
        SSL_CTX_use_PrivateKey(ctx, options.leaf->key.get());
        for (auto* c : options.chain) {
            X509_up_ref(c->cert.get());
            SSL_CTX_add_extra_chain_cert(ctx, c->cert.get());
        }
        if (options.ask_client_certificate)
            SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, [](int, X509_STORE_CTX*) { return 1; });
        ssl = SSL_new(ctx);
        in = BIO_new(BIO_s_mem());
        out = BIO_new(BIO_s_mem());
        BIO_set_mem_eof_return(in, -1);
        SSL_set_bio(ssl, in, out);
        SSL_set_accept_state(ssl);
        bool wrap = options.packet_type != 0;
        for (;;) {
            int r = SSL_do_handshake(ssl);
            if (r == 1 && !options.data_with_finish.empty())
                SSL_write(ssl, options.data_with_finish.data(), (int)options.data_with_finish.size());
            flush(wrap);
            if (r == 1) break;
            if (SSL_get_error(ssl, r) != SSL_ERROR_WANT_READ || !feed(wrap)) goto done;
        }
        report.handshake_done = true;
        report.client_sent_certificate = SSL_get0_peer_certificate(ssl) != nullptr;
        if (options.drip_ms > 0) {
            std::string record(200, 'd');
            SSL_write(ssl, record.data(), (int)record.size());
            char* data;
            long count = BIO_get_mem_data(out, &data);
            for (long at = 0; at < count; at++) {
                std::this_thread::sleep_for(std::chrono::milliseconds(options.drip_ms));
                if (::send(fd, data + at, 1, MSG_NOSIGNAL) != 1) break;
            }
            (void)BIO_reset(out);
        } else if (!options.data_with_finish.empty()) {
            ::shutdown(fd, SHUT_WR);
        } else if (options.close_notify) {
            SSL_shutdown(ssl);
            flush(false);
            char sink[256];
            while (::recv(fd, sink, sizeof sink, 0) > 0) {
            }
        } else if (options.count_records > 0) {
            while ((int)report.records.size() < options.count_records && feed_record()) {
                char plain[16384];
                int n = SSL_read(ssl, plain, sizeof plain);
                if (n > 0) report.records.emplace_back(plain, (size_t)n);
            }
            SSL_write(ssl, "done", 4);
            flush(false);
        } else {
            char plain[16384];
            for (;;) {
                int n = SSL_read(ssl, plain, sizeof plain);
                if (n > 0) {
                    SSL_write(ssl, plain, n);
                    flush(false);
                } else if (SSL_get_error(ssl, n) != SSL_ERROR_WANT_READ || !feed(false)) {
                    break;
                }
            }
        }
    done:
        SSL_free(ssl);
        SSL_CTX_free(ctx);
        ::close(fd);
    }
};

//============================================================================================
// openssl s_server
//============================================================================================

// `openssl s_server -www` on 127.0.0.1 with a free port, stopped when the guard goes.
struct s_server_t {
    pid_t pid = -1;
    int port = 0;
    int output = -1;  // kept open: the server must not meet a closed pipe when it prints

    explicit s_server_t(std::vector<std::string> args) {
        std::vector<std::string> all = {"openssl", "s_server", "-accept", "127.0.0.1:0", "-www"};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        int out[2];
        if (pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawnp(&pid, "openssl", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        // The server prints "ACCEPT 127.0.0.1:<port>" once it listens.
        std::string seen;
        char c;
        output = out[0];
        while (port == 0 && ::read(output, &c, 1) == 1) {
            seen += c;
            size_t at = seen.find("ACCEPT 127.0.0.1:");
            if (c == '\n' && at != std::string::npos) port = std::atoi(seen.c_str() + at + 17);
        }
    }
    ~s_server_t() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        if (output >= 0) ::close(output);
    }
};

}  // namespace test
