// Connection strings and URLs that a user pastes into the connection dialog in place of filling
// in its fields: URLs (with an optional "jdbc:" prefix), semicolon-separated key=value lists
// (ODBC and ADO.NET style, with a "driver" key) and blank-separated key=value lists.
//
// read_connection_string is a pure function of its text, called by the connection dialog on the
// UI thread. A malformed text gives one short lower-case error phrase from a fixed set (or the
// scheme a URL named); no error text ever carries a value from the string, so a password in it
// cannot reach a message or the log.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zevod/crypto.h"
#include "zevod/engine.h"

namespace zevod {

// What one reading found. A field the text does not set keeps its zero value.
struct connection_string_t {
    engine_t engine = engine_t::MARIADB;  // meaningful only when engine_named
    bool engine_named = false;            // by URL scheme, driver words or key style
    std::string host;                     // without port, instance or brackets
    int64_t port = 0;                     // 1..65535; 0 = not given
    std::string user;
    std::string password;
    std::string database;
    std::string instance;  // SQL Server instance name
    bool tls = false;      // meaningful only when tls_named
    bool tls_named = false;
    bool windows_auth = false;         // integrated security; user and password are then empty
    std::vector<std::string> ignored;  // keys and URL query items not recognised, as written, in order
    // Where password values stand in the text read, as byte ranges [first, second) of it: every
    // one, also those a later key replaced or a Windows login dropped, and those read before an
    // error, so that whoever shows the text can mask them.
    std::vector<std::pair<int64_t, int64_t>> password_spans;

    // Whoever reads a string, and returns early on its error, leaves no password behind: the
    // record wipes its own when it goes (and, without moves, so does every copy).
    ~connection_string_t() { wipe_secret(password); }
};

// The error phrases of a reading. The scheme phrase takes the URL's lower-cased scheme.
inline constexpr std::string_view CONNECTION_STRING_NO_JDBC_SERVER = "this JDBC string has no server in it";
inline constexpr std::string_view CONNECTION_STRING_NO_ENGINE = "no engine here connects to % servers";
inline constexpr std::string_view CONNECTION_STRING_UNREADABLE = "this connection string can't be read";
inline constexpr std::string_view CONNECTION_STRING_QUOTE_OPEN = "a quoted value in this connection string has no end";
inline constexpr std::string_view CONNECTION_STRING_BAD_PORT =
    "the port in this connection string is not a number from 1 to 65535";
inline constexpr std::string_view CONNECTION_STRING_BRACKET_OPEN =
    "the server's address in this connection string has no closing ]";
inline constexpr std::string_view CONNECTION_STRING_ZERO_BYTE = "this connection string holds a zero byte";

// Reads a pasted connection string or URL. `error` is empty when the text was read; otherwise it
// holds one of the phrases above and the record is not to be used. A text of blanks only reads
// as the all-zero record.
connection_string_t read_connection_string(std::string_view text, std::string& error);

// What a text typed as a user name or a host carries. Both are sent in the clear, logged, shown
// in a connection's name and saved outside the password's field, so a text that carries a
// password is refused before any of that. A user name may hold '@', '/', '=' or ':' (user@server,
// a/b@REALM, DOMAIN:user@REALM): only what the reader itself reads as a password, or the password
// typed beside it, counts; a user:password@server login only in front of an address (a port, a
// database, a query) or of `host`, the host the connection names.
enum class login_text_t : uint8_t {
    PLAIN = 0,
    CONNECTION_STRING = 1,  // read whole as a connection string, without an error
    // A password in it: read as a URL's login and address (user:password@host/db), its query
    // (user=a&password=b) or a client's options (-u app -pS3cret), or the one typed for it
    // standing in it as a part of its own. A text
    // that is the password whole is no part of its own (user postgres, password postgres).
    PASSWORD = 2,
};
login_text_t p_login_text(std::string_view text, std::string_view password, std::string_view host = {});

// The yes and no words of boolean and TLS settings ("true", "require", "verify-full"...;
// "false", "disable"...), compared whole, ignoring ASCII case.
bool says_yes(std::string_view value);
bool says_no(std::string_view value);

}  // namespace zevod
