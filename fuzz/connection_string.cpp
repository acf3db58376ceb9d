// Fuzz target for pasted connection strings. For any byte string x:
//   - read_connection_string(x) neither crashes nor reads out of bounds, and its error is one of
//     the fixed phrases (so no value of the text, a password least of all, can reach it);
//   - a text that was read gives a record that holds together: a port 0..65535, no zero byte in
//     any field, no user or password beside a Windows login, TLS on only when named;
//   - fields drawn from x and written as a semicolon list with braced values, as a URL with
//     percent escapes (raw "@" and ":" left in the password), as blank-separated pairs with
//     quoted values, and as a JDBC URL with properties, read back as exactly those fields.
#include "zevod/connection_string.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace zevod;

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

bool p_known_error(std::string_view error) {
    for (std::string_view e :
         {CONNECTION_STRING_NO_JDBC_SERVER, CONNECTION_STRING_UNREADABLE, CONNECTION_STRING_QUOTE_OPEN,
          CONNECTION_STRING_BAD_PORT, CONNECTION_STRING_BRACKET_OPEN, CONNECTION_STRING_ZERO_BYTE})
        if (error == e) return true;
    // The scheme of a URL: letters, digits, "-" and "." (before "://", cut at "+").
    std::string_view head = "no engine here connects to ", tail = " servers";
    if (error.size() < head.size() + tail.size() || error.substr(0, head.size()) != head ||
        error.substr(error.size() - tail.size()) != tail)
        return false;
    for (char c : error.substr(head.size(), error.size() - head.size() - tail.size()))
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.')) return false;
    return true;
}

bool p_no_zero(const std::string& s) {
    return s.find('\0') == std::string::npos;
}

// Pieces of the input, one length byte each.
struct pieces_t {
    std::string_view data;
    std::string take() {
        if (data.empty()) return {};
        size_t n = (uint8_t)data[0] % 24;
        data.remove_prefix(1);
        if (n > data.size()) n = data.size();
        std::string out(data.substr(0, n));
        data.remove_prefix(n);
        for (char& c : out)
            if (c == '\0') c = '\x01';
        return out;
    }
};

std::string host_from(const std::string& bytes) {
    static const char ALPHABET[] = "abcdefghijklmnopqrstuvwxyz0123456789.-";
    std::string host;
    for (char c : bytes) host += ALPHABET[(uint8_t)c % (sizeof ALPHABET - 1)];
    // "." stands for the local host, and "tcp:" before a port would be read as a protocol prefix.
    return host.empty() || host == "." || host == "tcp" ? "h" : host;
}

std::string braced(const std::string& value) {
    std::string out = "{";
    for (char c : value) out += c == '}' ? "}}" : std::string(1, c);
    return out + "}";
}

std::string single_quoted(const std::string& value) {
    std::string out = "'";
    for (char c : value) {
        if (c == '\\' || c == '\'') out += '\\';
        out += c;
    }
    return out + "'";
}

// Escapes what would end or split the part; `keep` stays raw.
std::string percent_escaped(const std::string& value, std::string_view keep) {
    std::string out;
    for (char c : value) {
        uint8_t b = (uint8_t)c;
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     std::string_view("-._~+!$'()*,=").find(c) != std::string_view::npos ||
                     keep.find(c) != std::string_view::npos;
        if (plain) {
            out += c;
        } else {
            out += '%';
            out += "0123456789ABCDEF"[b >> 4];
            out += "0123456789abcdef"[b & 15];
        }
    }
    return out;
}

struct fields_t {
    std::string host, user, password, database;
    int64_t port;
};

void check_read(const std::string& text, engine_t engine, const fields_t& f) {
    std::string error;
    connection_string_t r = read_connection_string(text, error);
    check(error.empty());
    check(r.engine_named && r.engine == engine);
    check(r.host == f.host && r.port == f.port && r.user == f.user && r.password == f.password);
    check(r.database == f.database);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view x((const char*)data, size);

    std::string error;
    connection_string_t r = read_connection_string(x, error);
    check(error.empty() || p_known_error(error));
    if (error.empty()) {
        check(r.port >= 0 && r.port <= 65535);
        check(!r.windows_auth || (r.user.empty() && r.password.empty()));
        check(r.tls_named || !r.tls);
        check(!r.engine_named || r.engine != engine_t::SQLITE);
        for (const std::string* s : {&r.host, &r.user, &r.password, &r.database, &r.instance}) check(p_no_zero(*s));
    }

    pieces_t p{x};
    fields_t f;
    f.host = host_from(p.take());
    std::string port_bytes = p.take() + "\x01\x02";
    f.port = 1 + ((uint8_t)port_bytes[0] * 256 + (uint8_t)port_bytes[1]) % 65535;
    f.user = p.take();
    f.password = p.take();
    f.database = p.take();
    std::string port = std::to_string(f.port);

    check_read("Server=" + f.host + ";Port=" + port + ";Database=" + braced(f.database) + ";Uid=" + braced(f.user) +
                   ";Pwd=" + braced(f.password),
               engine_t::MARIADB, f);
    // A ";" anywhere makes a text a semicolon list, so the blank-separated form can't carry one.
    bool semicolon = (f.user + f.password + f.database).find(';') != std::string::npos;
    if (!semicolon)
        check_read("host=" + f.host + " port=" + port + " dbname=" + single_quoted(f.database) +
                       " user=" + single_quoted(f.user) + " password=" + single_quoted(f.password),
                   engine_t::POSTGRES, f);
    check_read("mysql://" + percent_escaped(f.user, "@") + ":" + percent_escaped(f.password, "@:") + "@" + f.host +
                   ":" + port + "/" + percent_escaped(f.database, ""),
               engine_t::MYSQL, f);
    check_read("jdbc:sqlserver://" + f.host + ":" + port + ";databaseName=" + braced(f.database) +
                   ";user=" + braced(f.user) + ";password=" + braced(f.password),
               engine_t::MSSQL, f);
    return 0;
}
