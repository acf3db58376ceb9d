// Reading pasted connection strings and URLs into a connection_string_t (see connection_string.h).
//
// Sections:
//   1. Small text helpers (trimming, lower-casing, percent decoding, plain keys)
//   2. Values: yes and no words, ports, server texts
//   3. Keys
//   4. Semicolon-separated and blank-separated pairs
//   5. URLs
//   6. Client command lines (mysql, mariadb, psql)
//   7. Choosing the form and the engine
//
// Every reader returns an error phrase, empty when it went well; the first error ends the reading.
// Values are only ever copied into the record, never into an error text. A value may be a
// password: every buffer that held one is wiped before it is freed (secret_value_t), and each is
// sized once, so no growth leaves a partial copy behind.
#include "zevod/connection_string.h"

#include <span>

#include "base/ascii.h"
#include "base/message.h"
#include "zevod/crypto.h"

namespace zevod {

namespace {

// What the keys of one key=value reading say about the engine.
struct connection_hints_t {
    int64_t keys_read = 0;    // recognised keys; ignored keys are not counted
    bool host_key = false;    // "host" or "hostname"
    bool server_key = false;  // "server", "datasource", "address"...
    bool port_key = false;
    std::string driver;                       // the last "driver" value, lower-cased
    std::vector<std::string_view> passwords;  // every password value as written, inside the text read
};

// =============================================================================================
// 1. Small text helpers
// =============================================================================================

// A value as read, which may be a password: wiped when it goes, and reserved whole up front
// (`room`), so growing it never frees a buffer with a part of it.
struct secret_value_t {
    std::string text;
    explicit secret_value_t(size_t room) { text.reserve(room); }
    ~secret_value_t() { wipe_secret(text); }
    secret_value_t(const secret_value_t&) = delete;
    secret_value_t& operator=(const secret_value_t&) = delete;
};

// Blanks of trimming: space, tab, CR and LF (not form feed or vertical tab).
constexpr bool p_blank(char c) {
    return base::ascii_is_blank(c);
}

std::string_view trimmed(std::string_view text) {
    return base::trim_blanks(text);
}

std::string lower_text(std::string_view text) {
    return base::ascii_lower_copy(text);
}

// `word` is lower case.
bool begins_with_word(std::string_view text, std::string_view word) {
    return base::p_starts_with_ignore_case(text, word);
}

// "%" and two hexadecimal digits become that byte; any other "%" stays, and "+" stays "+".
// A decoded zero byte is refused: it would cut the value short wherever it is later passed as a
// C string (host names) or written into a protocol's zero-terminated fields (user names).
std::string percent_decoded(std::string_view text, std::string& error) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); i++) {
        int high = text[i] == '%' && i + 2 < text.size() ? base::ascii_hex_value(text[i + 1]) : -1;
        int low = high >= 0 ? base::ascii_hex_value(text[i + 2]) : -1;
        if (low < 0) {
            out += text[i];
            continue;
        }
        char byte = (char)(high * 16 + low);
        if (byte == '\0') error = CONNECTION_STRING_ZERO_BYTE;
        out += byte;
        i += 2;
    }
    return out;
}

// The form in which keys are compared: trimmed, lower-cased, without spaces, "-" and "_", so
// that Initial Catalog, initial_catalog and INITIAL-CATALOG are one key.
std::string plain_key(std::string_view key) {
    std::string out;
    for (char c : trimmed(key))
        if (c != ' ' && c != '-' && c != '_') out += base::ascii_lower(c);
    return out;
}

void name_engine(connection_string_t& record, const engine_info_t& row) {
    record.engine = (engine_t)(&row - ENGINES.begin());
    record.engine_named = true;
}

void add_ignored(connection_string_t& record, std::string_view key) {
    record.ignored.emplace_back(key);
}

template <size_t N>
bool p_one_of(std::string_view word, const std::string_view (&words)[N]) {
    for (std::string_view w : words)
        if (word == w) return true;
    return false;
}

// =============================================================================================
// 2. Values
// =============================================================================================

// Words are compared whole after lower-casing.
constexpr std::string_view YES_WORDS[] = {
    "true",    "yes",      "1",         "on",          "sspi",      "mandatory",       "strict",
    "require", "required", "verify-ca", "verify-full", "verify_ca", "verify_identity",
};
constexpr std::string_view NO_WORDS[] = {"false", "no", "0", "off", "optional", "disable", "disabled", "none"};

// A yes word turns TLS on, a no word off; other values (prefer, allow, preferred) say nothing.
void read_tls(connection_string_t& record, std::string_view value) {
    if (says_yes(value)) {
        record.tls = true;
        record.tls_named = true;
    } else if (says_no(value)) {
        record.tls = false;
        record.tls_named = true;
    }
}

// The whole text must be a decimal number from 1 to 65535.
std::string read_port(connection_string_t& record, std::string_view text) {
    int64_t port = 0;
    for (char c : text) {
        if (!base::ascii_is_digit(c)) return std::string(CONNECTION_STRING_BAD_PORT);
        port = port * 10 + (c - '0');
        if (port > 65535) return std::string(CONNECTION_STRING_BAD_PORT);
    }
    if (port < 1) return std::string(CONNECTION_STRING_BAD_PORT);
    record.port = port;
    return {};
}

// A server text: [tcp:]host[:port], [tcp:][ipv6][:port], a bare IPv6 address, with an optional
// "\instance" and ",port" in SQL Server's manner.
std::string read_server(connection_string_t& record, std::string_view text) {
    text = trimmed(text);
    if (begins_with_word(text, "tcp:")) text.remove_prefix(4);

    if (size_t comma = text.find(','); comma != std::string_view::npos) {
        std::string_view port = trimmed(text.substr(comma + 1));
        if (!port.empty())
            if (std::string error = read_port(record, port); !error.empty()) return error;
        text = trimmed(text.substr(0, comma));
    }
    if (size_t backslash = text.find('\\'); backslash != std::string_view::npos) {
        record.instance = text.substr(backslash + 1);
        text = text.substr(0, backslash);
    }

    if (!text.empty() && text[0] == '[') {
        size_t close = text.find(']');
        if (close == std::string_view::npos) return std::string(CONNECTION_STRING_BRACKET_OPEN);
        // After "]" only ":port" (or a bare ":", as "h:" gives no port) may follow: anything else
        // would be dropped unread.
        std::string_view after = text.substr(close + 1);
        if (!after.empty() && after[0] != ':') return std::string(CONNECTION_STRING_UNREADABLE);
        if (after.size() >= 2)
            if (std::string error = read_port(record, after.substr(1)); !error.empty()) return error;
        record.host = text.substr(1, close - 1);
        return {};
    }

    size_t colon = text.find(':');
    if (colon != std::string_view::npos && text.find(':', colon + 1) == std::string_view::npos) {
        std::string_view port = text.substr(colon + 1);
        if (!port.empty())
            if (std::string error = read_port(record, port); !error.empty()) return error;
        text = text.substr(0, colon);
    }
    if (text == "(local)" || text == ".")
        record.host = "localhost";
    else if (!text.empty())
        record.host = text;
    return {};
}

}  // namespace

bool says_yes(std::string_view value) {
    return p_one_of(lower_text(value), YES_WORDS);
}
bool says_no(std::string_view value) {
    return p_one_of(lower_text(value), NO_WORDS);
}

namespace {

// =============================================================================================
// 3. Keys
// =============================================================================================

constexpr std::string_view HOST_KEYS[] = {"host", "hostname"};
constexpr std::string_view SERVER_KEYS[] = {"server", "servername", "datasource", "address", "addr", "networkaddress"};
constexpr std::string_view DATABASE_KEYS[] = {"database", "databasename", "initialcatalog", "dbname", "db"};
constexpr std::string_view USER_KEYS[] = {"user", "uid", "userid", "username"};
constexpr std::string_view PASSWORD_KEYS[] = {"password", "pwd", "passwd"};
constexpr std::string_view WINDOWS_KEYS[] = {"integratedsecurity", "trustedconnection"};
constexpr std::string_view TLS_KEYS[] = {"encrypt", "ssl", "usessl", "requiressl", "sslmode", "tlsmode"};

// One key and its value as read (values are never lower-cased), `written` being the value's bytes
// in the text. A later key of the same kind overwrites the earlier value.
std::string read_key(connection_string_t& record, std::string_view key, std::string_view value,
                     std::string_view written, connection_hints_t& hints) {
    std::string plain = plain_key(key);
    std::string error;
    if (p_one_of(plain, HOST_KEYS)) {
        hints.host_key = true;
        error = read_server(record, value);
    } else if (p_one_of(plain, SERVER_KEYS)) {
        hints.server_key = true;
        error = read_server(record, value);
    } else if (plain == "port") {
        hints.port_key = true;
        if (!value.empty()) error = read_port(record, value);
    } else if (p_one_of(plain, DATABASE_KEYS)) {
        record.database = value;
    } else if (plain == "instancename") {
        record.instance = value;
    } else if (p_one_of(plain, USER_KEYS)) {
        record.user = value;
    } else if (p_one_of(plain, PASSWORD_KEYS)) {
        wipe_secret(record.password);  // a later key's value may need a larger buffer
        record.password = value;
        hints.passwords.push_back(written);
    } else if (p_one_of(plain, WINDOWS_KEYS)) {
        record.windows_auth = says_yes(value);
    } else if (p_one_of(plain, TLS_KEYS)) {
        read_tls(record, value);
    } else if (plain == "trustservercertificate") {
        if (says_yes(value)) record.tls = record.tls_named = true;
    } else if (plain == "driver") {
        hints.driver = lower_text(value);
    } else {
        add_ignored(record, key);
        return {};
    }
    hints.keys_read++;
    return error;
}

// =============================================================================================
// 4. Key=value texts
// =============================================================================================

// Segments "key=value" separated by ";". Values may be quoted with "...", '...' or {...}; inside,
// a doubled closing character stands for one and ";" is literal. Empty segments are allowed.
std::string read_pair_list(connection_string_t& record, std::string_view text, connection_hints_t& hints) {
    size_t at = 0;
    while (at < text.size()) {
        size_t key_end = text.find_first_of("=;", at);
        if (key_end == std::string_view::npos) key_end = text.size();
        std::string_view key = trimmed(text.substr(at, key_end - at));
        if (key_end == text.size() || text[key_end] == ';') {
            if (!key.empty()) return std::string(CONNECTION_STRING_UNREADABLE);
            at = key_end + 1;
            continue;
        }

        at = key_end + 1;
        while (at < text.size() && text[at] == ' ') at++;
        secret_value_t read(text.size() - at);
        std::string& value = read.text;
        std::string_view written;
        char open = at < text.size() ? text[at] : '\0';
        if (open == '"' || open == '\'' || open == '{') {
            char close = open == '{' ? '}' : open;
            bool closed = false;
            const size_t start = at + 1;
            for (at++; at < text.size(); at++) {
                if (text[at] != close) {
                    value += text[at];
                } else if (at + 1 < text.size() && text[at + 1] == close) {
                    value += close;
                    at++;
                } else {
                    closed = true;
                    written = text.substr(start, at - start);
                    at++;
                    break;
                }
            }
            if (!closed) return std::string(CONNECTION_STRING_QUOTE_OPEN);
            // Only blanks may stand between the closing character and the next ";": text there
            // (a closing brace that should have been doubled, say) would otherwise be lost.
            size_t end = text.find(';', at);
            if (end == std::string_view::npos) end = text.size();
            if (!trimmed(text.substr(at, end - at)).empty()) return std::string(CONNECTION_STRING_UNREADABLE);
            at = end;
        } else {
            size_t end = text.find(';', at);
            if (end == std::string_view::npos) end = text.size();
            written = trimmed(text.substr(at, end - at));
            value = written;
            at = end;
        }
        if (std::string error = read_key(record, key, value, written, hints); !error.empty()) return error;
        if (at < text.size()) at++;  // the ";"
    }
    return {};
}

// "key=value key='quoted value'", blanks being space, tab, LF and CR. A backslash takes the next
// byte literally, in quoted and unquoted values alike; a backslash that ends the text is kept.
std::string read_spaced_pairs(connection_string_t& record, std::string_view text, connection_hints_t& hints) {
    size_t at = 0;
    auto skip_blanks = [&] {
        while (at < text.size() && p_blank(text[at])) at++;
    };
    for (;;) {
        skip_blanks();
        if (at >= text.size()) return {};
        size_t key_start = at;
        while (at < text.size() && text[at] != '=' && !p_blank(text[at])) at++;
        std::string_view key = text.substr(key_start, at - key_start);
        skip_blanks();
        if (at >= text.size() || text[at] != '=') return std::string(CONNECTION_STRING_UNREADABLE);
        at++;
        skip_blanks();

        secret_value_t read(text.size() - at);
        std::string& value = read.text;
        std::string_view written;
        if (at < text.size() && text[at] == '\'') {
            bool closed = false;
            const size_t start = at + 1;
            for (at++; at < text.size(); at++) {
                if (text[at] == '\\' && at + 1 < text.size()) {
                    value += text[++at];
                } else if (text[at] == '\'') {
                    closed = true;
                    written = text.substr(start, at - start);
                    at++;
                    break;
                } else {
                    value += text[at];
                }
            }
            if (!closed) return std::string(CONNECTION_STRING_QUOTE_OPEN);
        } else {
            const size_t start = at;
            for (; at < text.size() && !p_blank(text[at]); at++) {
                if (text[at] == '\\' && at + 1 < text.size()) at++;
                value += text[at];
            }
            written = text.substr(start, at - start);
        }
        if (std::string error = read_key(record, key, value, written, hints); !error.empty()) return error;
    }
}

// =============================================================================================
// 5. URLs
// =============================================================================================

// scheme://[user[:password]@]server[/path][?key=value&...]; SQL Server's JDBC form also carries
// ";key=value" properties after the address.
std::string read_url(connection_string_t& record, std::string_view scheme, std::string_view rest, bool jdbc,
                     connection_hints_t& hints) {
    std::string name = lower_text(scheme.substr(0, scheme.find('+')));
    const engine_info_t* row = nullptr;
    for (const engine_info_t& candidate : ENGINES) {
        for (std::string_view s : candidate.url_schemes)
            if (s == name) row = &candidate;
        if (row) break;
    }
    if (!row) return base::message(CONNECTION_STRING_NO_ENGINE, name);
    name_engine(record, *row);

    // Properties come first so that the address, path and query override them. The hints only
    // serve read_key here: a URL's engine is its scheme.
    if (size_t semicolon = rest.find(';'); row->jdbc_semicolon_properties && semicolon != std::string_view::npos) {
        if (std::string error = read_pair_list(record, rest.substr(semicolon + 1), hints); !error.empty()) return error;
        rest = rest.substr(0, semicolon);
    }

    std::string error;
    std::string_view query;
    if (size_t mark = rest.find('?'); mark != std::string_view::npos) {
        query = rest.substr(mark + 1);
        rest = rest.substr(0, mark);
    }
    std::string path;
    if (size_t slash = rest.find('/'); slash != std::string_view::npos) {
        path = percent_decoded(rest.substr(slash + 1), error);
        rest = rest.substr(0, slash);
    }
    // The server follows the last "@" and the user part splits at its first ":", so a password
    // with a raw "@" or ":" is read whole.
    std::string_view server = rest;
    if (size_t at = rest.rfind('@'); at != std::string_view::npos) {
        std::string_view user_part = rest.substr(0, at);
        server = rest.substr(at + 1);
        size_t colon = user_part.find(':');
        record.user = percent_decoded(user_part.substr(0, colon), error);
        if (colon != std::string_view::npos) {
            wipe_secret(record.password);  // one read from the properties before
            record.password = percent_decoded(user_part.substr(colon + 1), error);
            hints.passwords.push_back(user_part.substr(colon + 1));
        }
    }
    std::string server_text = percent_decoded(server, error);
    if (!error.empty()) return error;
    if (error = read_server(record, server_text); !error.empty()) return error;

    if (!path.empty()) {
        bool names_instance = false;
        for (std::string_view s : row->jdbc_subprotocols)
            if (s == name) names_instance = !jdbc;
        (names_instance ? record.instance : record.database) = path;
    }

    while (!query.empty()) {
        size_t amp = query.find('&');
        std::string_view item = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (size_t eq = item.find('='); eq != std::string_view::npos) {
            std::string key = percent_decoded(item.substr(0, eq), error);
            secret_value_t value(0);
            value.text = percent_decoded(item.substr(eq + 1), error);
            if (!error.empty()) return error;
            if (error = read_key(record, key, value.text, item.substr(eq + 1), hints); !error.empty()) return error;
        } else if (!item.empty()) {
            add_ignored(record, item);
        }
    }

    if (record.windows_auth) record.user.clear(), wipe_secret(record.password);
    return {};
}

// =============================================================================================
// 6. Client command lines
// =============================================================================================

// A command line of an engine's own client, as users copy it from a script or a note:
// `mysql -h db1 -u app -pS3cret shop`, `psql -h db1 -U app -d shop`, with the environment
// variable that carries a password in front (`PGPASSWORD=x psql ...`). Its password is read as a
// password, so the dialog moves it to its own field and masks it in the string.

// The options of one client that name a field, by letter and by long name; a letter option's
// value may follow it at once (-uapp) or as the next word. For MariaDB's client -p takes its
// value only joined (`-p secret` asks for the password and names the database secret).
struct client_option_t {
    char letter;
    std::string_view name;  // the long option, without "--"
    std::string_view key;   // the key it sets, as read_key reads it
    bool joined_only;
};

// clang-format off
constexpr client_option_t MARIADB_CLIENT_OPTIONS[] = {
    // letter  name        key         joined_only
    {'h',      "host",     "host",     false},
    {'P',      "port",     "port",     false},
    {'u',      "user",     "user",     false},
    {'p',      "password", "password", true},
    {'D',      "database", "database", false},
};
constexpr client_option_t POSTGRES_CLIENT_OPTIONS[] = {
    {'h',      "host",     "host",     false},
    {'p',      "port",     "port",     false},
    {'U',      "username", "user",     false},
    {'d',      "dbname",   "database", false},
};
// clang-format on

// Letter options of the clients that take a value the reader has no field for: the value is
// passed over, not taken for the database.
constexpr std::string_view MARIADB_VALUED_LETTERS = "SeOT";
constexpr std::string_view POSTGRES_VALUED_LETTERS = "cfLoPTv";

// Environment variables of the clients that carry a password.
constexpr std::string_view PASSWORD_VARIABLES[] = {"MYSQL_PWD", "PGPASSWORD"};

// The blank-separated words of a command line; a part in '...' or "..." keeps its blanks.
// Each word is a view of the text, with its quotes; unquoted() takes them off a value.
std::vector<std::string_view> command_words(std::string_view text, bool& open_quote) {
    std::vector<std::string_view> words;
    open_quote = false;
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && p_blank(text[at])) at++;
        if (at >= text.size()) break;
        const size_t start = at;
        while (at < text.size() && !p_blank(text[at])) {
            if (text[at] == '\'' || text[at] == '"') {
                const size_t close = text.find(text[at], at + 1);
                if (close == std::string_view::npos) {
                    open_quote = true;
                    return words;
                }
                at = close;
            }
            at++;
        }
        words.push_back(text.substr(start, at - start));
    }
    return words;
}

// A value without the quotes around it whole ('a b' is a b; a'b' stays as it is).
std::string_view unquoted(std::string_view value) {
    if (value.size() >= 2 && (value[0] == '\'' || value[0] == '"') && value.back() == value[0])
        return value.substr(1, value.size() - 2);
    return value;
}

// The clients' program names, with the URL scheme of the engine each speaks to.
constexpr std::pair<std::string_view, std::string_view> CLIENT_PROGRAMS[] = {
    {"mysql", "mysql"}, {"mariadb", "mariadb"}, {"psql", "postgresql"}};

// The client a program word names ("mysql", "/usr/bin/psql"), or null.
const engine_info_t* client_engine(std::string_view word) {
    if (size_t slash = word.rfind('/'); slash != std::string_view::npos) word = word.substr(slash + 1);
    for (auto [program, scheme] : CLIENT_PROGRAMS) {
        if (word != program) continue;
        for (const engine_info_t& row : ENGINES)
            for (std::string_view s : row.url_schemes)
                if (s == scheme) return &row;
    }
    return nullptr;
}

// The engine of a client's command line, with the index of its program word; null when the text
// isn't one. A command line has an option or a password variable beside the program's name, so
// that a user named mysql, or "psql admin", is no command line.
const engine_info_t* p_client_command(std::span<const std::string_view> words, size_t& program) {
    bool password_variable = false;
    for (program = 0; program < words.size(); program++) {
        const std::string_view word = words[program];
        const size_t eq = word.find('=');
        if (eq == std::string_view::npos || eq == 0) break;
        for (char c : word.substr(0, eq))
            if (!base::ascii_is_alpha(c) && !base::ascii_is_digit(c) && c != '_') return nullptr;
        password_variable = password_variable || p_one_of(word.substr(0, eq), PASSWORD_VARIABLES);
    }
    if (program >= words.size()) return nullptr;
    bool option = false;
    for (size_t i = program + 1; i < words.size(); i++) option = option || (words[i].size() > 1 && words[i][0] == '-');
    return option || password_variable ? client_engine(words[program]) : nullptr;
}

std::string read_client_command(connection_string_t& record, const engine_info_t& row,
                                std::span<const std::string_view> words, size_t program, connection_hints_t& hints) {
    name_engine(record, row);
    const bool postgres = row.protocol == protocol_t::POSTGRES;
    const std::span<const client_option_t> options =
        postgres ? std::span<const client_option_t>(POSTGRES_CLIENT_OPTIONS) : MARIADB_CLIENT_OPTIONS;
    const std::string_view valued = postgres ? POSTGRES_VALUED_LETTERS : MARIADB_VALUED_LETTERS;
    auto set = [&](std::string_view key, std::string_view written) {
        secret_value_t value(written.size());
        value.text = unquoted(written);
        return read_key(record, key, value.text, unquoted(written), hints);
    };
    for (size_t i = 0; i < program; i++) {
        const size_t eq = words[i].find('=');
        if (p_one_of(words[i].substr(0, eq), PASSWORD_VARIABLES)) {
            if (std::string error = set("password", words[i].substr(eq + 1)); !error.empty()) return error;
        } else {
            add_ignored(record, words[i].substr(0, eq));
        }
    }
    int64_t positional = 0;
    for (size_t i = program + 1; i < words.size(); i++) {
        const std::string_view word = words[i];
        const client_option_t* option = nullptr;
        std::string_view value;
        bool has_value = false;
        if (word.size() > 2 && word.substr(0, 2) == "--") {
            const size_t eq = word.find('=');
            const std::string_view name = word.substr(2, eq == std::string_view::npos ? eq : eq - 2);
            for (const client_option_t& o : options)
                if (o.name == name) option = &o;
            if (!option) {
                add_ignored(record, word.substr(0, eq));  // the option's name alone, never a value
                continue;
            }
            has_value = eq != std::string_view::npos;
            if (has_value) value = word.substr(eq + 1);
        } else if (word.size() >= 2 && word[0] == '-') {
            for (const client_option_t& o : options)
                if (o.letter == word[1]) option = &o;
            if (!option) {
                add_ignored(record, word.substr(0, 2));
                if (word.size() == 2 && valued.find(word[1]) != std::string_view::npos) i++;
                continue;
            }
            has_value = word.size() > 2;
            if (has_value) value = word.substr(2);
        } else {
            // MariaDB's client takes a database; psql a database, then a user.
            const std::string_view key = positional == 0 ? "database" : postgres && positional == 1 ? "user" : "";
            positional++;
            if (key.empty()) {
                add_ignored(record, "(extra word)");
                continue;
            }
            if (std::string error = set(key, word); !error.empty()) return error;
            continue;
        }
        if (!has_value && !option->joined_only && i + 1 < words.size()) {
            value = words[++i];
            has_value = true;
        }
        if (!has_value) continue;  // -p alone: the client would ask for the password
        if (std::string error = set(option->key, value); !error.empty()) return error;
    }
    return {};
}

// =============================================================================================
// 7. Choosing the form and the engine
// =============================================================================================

bool p_driver_names(const engine_info_t& row, std::string_view driver) {
    for (std::string_view word : row.driver_words)
        if (driver.find(word) != std::string_view::npos) return true;
    return false;
}

std::string read_pairs(connection_string_t& record, std::string_view text, connection_hints_t& hints) {
    size_t eq = text.find('=');
    bool spaced = eq != std::string_view::npos && text.find(';') == std::string_view::npos &&
                  trimmed(text.substr(0, eq)).find(' ') == std::string_view::npos;
    std::string error = spaced ? read_spaced_pairs(record, text, hints) : read_pair_list(record, text, hints);
    if (!error.empty()) return error;
    if (hints.keys_read == 0) return std::string(CONNECTION_STRING_UNREADABLE);

    // Engines are searched in engine order and the first match wins (MariaDB before MySQL).
    // Blank-separated pairs without a server-style key are the keyword/value style of one engine.
    if (spaced && !hints.server_key)
        for (const engine_info_t& row : ENGINES)
            if (row.blank_separated_pairs) {
                name_engine(record, row);
                break;
            }
    // Driver words decide before the key style.
    if (!hints.driver.empty()) {
        record.engine_named = false;
        record.engine = engine_t::MARIADB;
        for (const engine_info_t& row : ENGINES)
            if (p_driver_names(row, hints.driver)) {
                name_engine(record, row);
                break;
            }
    }
    if (!record.engine_named && (hints.host_key || hints.server_key)) {
        uint8_t family = hints.host_key ? 0 : hints.port_key ? 1 : 2;
        for (const engine_info_t& row : ENGINES)
            if (row.pair_key_family == family) {
                name_engine(record, row);
                break;
            }
    }

    if (record.windows_auth) record.user.clear(), wipe_secret(record.password);
    return {};
}

// Every reader reads views of the text itself, so each password stands at its own place.
void note_password_spans(connection_string_t& record, std::string_view whole, const connection_hints_t& hints) {
    for (std::string_view written : hints.passwords) {
        if (written.empty()) continue;
        const int64_t from = written.data() - whole.data();
        record.password_spans.push_back({from, from + (int64_t)written.size()});
    }
}

}  // namespace

connection_string_t read_connection_string(std::string_view text, std::string& error) {
    connection_string_t record;
    error.clear();
    const std::string_view whole = text;
    text = trimmed(text);
    if (text.empty()) return record;
    if (text.find('\0') != std::string_view::npos) {
        error = CONNECTION_STRING_ZERO_BYTE;
        return record;
    }

    bool open_quote = false;
    const std::vector<std::string_view> words = command_words(text, open_quote);
    size_t program = 0;
    if (const engine_info_t* client = p_client_command(words, program)) {
        connection_hints_t hints;
        error = open_quote ? std::string(CONNECTION_STRING_QUOTE_OPEN)
                           : read_client_command(record, *client, words, program, hints);
        note_password_spans(record, whole, hints);
        return record;
    }

    bool jdbc = begins_with_word(text, "jdbc:");
    if (jdbc) text.remove_prefix(5);

    size_t sep = text.find("://");
    bool url = sep != std::string_view::npos && sep > 0;
    for (size_t i = 0; url && i < sep; i++) {
        char c = text[i];
        url = base::ascii_is_alpha(c) || base::ascii_is_digit(c) || c == '+' || c == '-' || c == '.';
    }
    connection_hints_t hints;
    if (url)
        error = read_url(record, text.substr(0, sep), text.substr(sep + 3), jdbc, hints);
    else if (jdbc)
        error = CONNECTION_STRING_NO_JDBC_SERVER;
    else
        error = read_pairs(record, text, hints);
    note_password_spans(record, whole, hints);
    return record;
}

namespace {

// Whether the password stands in the text as a part of its own, bounded by the text's ends or by
// a separator of the forms that carry a login (user:password@host, user/password@host,
// key=password&key=value), so that a short password inside a longer word is no match.
bool p_holds_password(std::string_view text, std::string_view password) {
    constexpr std::string_view SEPARATORS = ":/@=&;,? \t";
    if (password.empty() || text.size() <= password.size()) return false;
    for (size_t at = text.find(password); at != std::string_view::npos; at = text.find(password, at + 1)) {
        const size_t end = at + password.size();
        const bool before = at == 0 || SEPARATORS.find(text[at - 1]) != std::string_view::npos;
        const bool after = end == text.size() || SEPARATORS.find(text[end]) != std::string_view::npos;
        if (before && after) return true;
    }
    return false;
}

// Whether the reader finds a password value in the text, read with `prefix` in front of it; a
// password read before an error counts too.
connection_string_t read_prefixed(std::string_view prefix, std::string_view text, std::string& error) {
    secret_value_t joined(prefix.size() + text.size());
    joined.text.append(prefix).append(text);
    return read_connection_string(joined.text, error);
}

// Whether the reader finds a password value in the text, read with `prefix` in front of it; a
// password read before an error counts too.
bool p_reads_password(std::string_view prefix, std::string_view text) {
    std::string error;
    return !read_prefixed(prefix, text, error).password_spans.empty();
}

// Whether the text read as a URL's login and address (user:password@server) holds a password.
// A name may hold the same shape (DOMAIN:user@REALM), so only a login in front of an address
// counts: one with a port, a database or a query, or the host the connection names.
bool p_login_holds_password(std::string_view scheme, std::string_view text, std::string_view host) {
    std::string error;
    const connection_string_t login = read_prefixed(base::message("%://", scheme), text, error);
    if (login.password_spans.empty()) return false;
    const std::string_view address = text.substr(text.rfind('@') + 1);
    return !error.empty() || address.find_first_of(":/?;") != std::string_view::npos ||
           (!host.empty() && base::p_equal_ignore_case(login.host, trimmed(host)));
}

}  // namespace

login_text_t p_login_text(std::string_view text, std::string_view password, std::string_view host) {
    text = trimmed(text);
    if (text.empty()) return login_text_t::PLAIN;
    std::string error;
    connection_string_t whole = read_connection_string(text, error);
    // A whole connection string with its password belongs in String; a text the reader reads
    // without a password of its own (user=app&password=x is one user key) may still carry one.
    if (error.empty() && !whole.password_spans.empty()) return login_text_t::CONNECTION_STRING;
    if (!whole.password_spans.empty() || p_holds_password(text, password)) return login_text_t::PASSWORD;
    // Any engine's URL serves: only its login, address and query are read. One whose properties
    // follow a ";" would read a ";" in the text otherwise.
    std::string_view scheme;
    for (const engine_info_t& row : ENGINES)
        if (scheme.empty() && !row.url_schemes.empty() && !row.jdbc_semicolon_properties) scheme = row.url_schemes[0];
    // The options of a client's command line (-u app -pS3cret) read as they would after its name.
    if (p_login_holds_password(scheme, text, host) || p_reads_password(base::message("%://localhost?", scheme), text) ||
        p_reads_password("mysql ", text))
        return login_text_t::PASSWORD;
    return error.empty() ? login_text_t::CONNECTION_STRING : login_text_t::PLAIN;
}

}  // namespace zevod
