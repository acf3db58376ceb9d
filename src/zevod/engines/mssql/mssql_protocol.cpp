// TDS 7.4, client side (see mssql_protocol.h). Sections:
//   Framing            append_mssql_packets, read_mssql_packet
//   Texts              utf16_of, decode_utf16
//   Pre-login, login   mssql_prelogin_payload, mssql_login7_payload, connect_mssql
//   Values             format_mssql_value and the type table
//   Tokens             take_mssql_tokens: one commented case per token type
//   Batches            run_mssql_batch, read_mssql_reply
#include "zevod/engines/mssql/mssql_protocol.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <new>

#include "base/message.h"
#include "base/utf8.h"
#include "zevod/crypto.h"
#include "zevod/dialect.h"
#include "zevod/windows_auth.h"

namespace zevod {

//============================================================================================
// Framing
//============================================================================================

void append_mssql_packets(byte_buffer_t& out, uint8_t type, std::string_view payload, uint32_t packet_size) {
    int64_t piece = (int64_t)packet_size - TDS_HEADER;
    if (piece < 1) piece = 4096 - TDS_HEADER;
    int64_t at = 0;
    uint8_t number = 1;
    do {
        int64_t n = std::min(piece, (int64_t)payload.size() - at);
        bool last = at + n == (int64_t)payload.size();
        append_u8(out, type);
        append_u8(out, last ? 1 : 0);
        append_be16(out, (uint32_t)(n + TDS_HEADER));
        append_be16(out, 0);
        append_u8(out, number++);
        append_u8(out, 0);
        append_bytes(out, payload.substr((size_t)at, (size_t)n));
        at += n;
    } while (at < (int64_t)payload.size());
}

mssql_read_t read_mssql_packet(socket_t& socket, byte_buffer_t& buffer, mssql_packet_t& packet, result_t* budget) {
    uint8_t header[TDS_HEADER];
    if (!read_socket_bytes(socket, header, TDS_HEADER)) return mssql_read_t::FAILED;
    int64_t length = (int64_t)header[2] << 8 | header[3];
    if (length < TDS_HEADER) return mssql_read_t::LOST_SYNC;
    int64_t body = length - TDS_HEADER;
    packet.message_bytes = buffer.count + body;
    if (packet.message_bytes > socket_message_limit(socket)) return mssql_read_t::TOO_LONG;
    if (budget && !hold_read_growth(*budget, buffer, buffer.count, body)) return mssql_read_t::NO_MEMORY;
    socket_read_t read = read_socket_growing(socket, buffer, buffer.count, body);
    if (read == socket_read_t::NO_MEMORY) return mssql_read_t::NO_MEMORY;
    if (read == socket_read_t::FAILED) return mssql_read_t::FAILED;
    packet.type = header[0];
    packet.last = (header[1] & 1) != 0;
    packet.spid = (uint16_t)(header[4] << 8 | header[5]);
    return mssql_read_t::OK;
}

std::string mssql_read_failure(mssql_read_t read, const socket_t& socket, const mssql_packet_t& packet) {
    switch (read) {
        case mssql_read_t::OK:
        case mssql_read_t::FAILED:
            return {};
        case mssql_read_t::LOST_SYNC:
            return "lost sync with the server: a packet header makes no sense";
        case mssql_read_t::TOO_LONG:
            return base::message("the server sent a message larger than % bytes", socket_message_limit(socket));
        case mssql_read_t::NO_MEMORY:
            return socket_no_memory_failure(packet.message_bytes);
    }
    return {};
}

//============================================================================================
// Texts
//============================================================================================

std::string utf16_of(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    auto unit = [&](uint32_t u) {
        out += (char)(u & 0xFF);
        out += (char)(u >> 8);
    };
    for (size_t at = 0; at < text.size();) {
        base::utf8_decoded_t d = base::utf8_decode(text, at);
        at += d.size;
        if (d.code >= 0x10000) {
            uint32_t v = d.code - 0x10000;
            unit(0xD800 | (v >> 10));
            unit(0xDC00 | (v & 0x3FF));
        } else {
            unit(d.code);
        }
    }
    return out;
}

// Room is made first for the most UTF-8 the piece can make (3 bytes a unit, and a U+FFFD for a
// high surrogate the last piece left): a long value's text runs through here.
void decode_utf16_piece(utf16_carry_t& carry, std::string_view bytes, std::string& out) {
    out.reserve(out.size() + 3 * (bytes.size() / 2 + 2));
    auto unit = [&](uint32_t u) {
        if (carry.high != 0) {
            const uint32_t high = carry.high;
            carry.high = 0;
            if (u >= 0xDC00 && u < 0xE000) {
                base::utf8_append(out, 0x10000 + ((high - 0xD800) << 10) + (u - 0xDC00));
                return;
            }
            base::utf8_append(out, base::UTF8_REPLACEMENT);
            carry.lossy = true;
        }
        if (u >= 0xD800 && u < 0xDC00) {
            carry.high = u;
        } else {
            base::utf8_append(out, u);  // a lone low surrogate as U+FFFD
            if (u >= 0xDC00 && u < 0xE000) carry.lossy = true;
        }
    };
    size_t i = 0;
    if (carry.odd >= 0 && !bytes.empty()) {
        unit((uint32_t)carry.odd | (uint32_t)(uint8_t)bytes[0] << 8);
        carry.odd = -1;
        i = 1;
    }
    for (; i + 1 < bytes.size(); i += 2) unit((uint8_t)bytes[i] | (uint32_t)(uint8_t)bytes[i + 1] << 8);
    if (i < bytes.size()) carry.odd = (uint8_t)bytes[i];
}

bool finish_utf16(utf16_carry_t& carry, std::string& out) {
    if (carry.high != 0) base::utf8_append(out, base::UTF8_REPLACEMENT);
    const bool lossy = carry.lossy || carry.high != 0 || carry.odd >= 0;
    carry = utf16_carry_t();
    return lossy;
}

bool decode_utf16(std::string_view bytes, std::string& out) {
    utf16_carry_t carry;
    decode_utf16_piece(carry, bytes, out);
    return finish_utf16(carry, out);
}

// The UTF-8 text of short UTF-16LE bytes (names, messages, values that come whole); a long
// value's is written into its cell piece by piece (take_long_value).
static std::string text_of_utf16(std::string_view bytes, bool* lossy = nullptr) {
    std::string out;
    const bool replaced = decode_utf16(bytes, out);
    if (lossy) *lossy = replaced;
    return out;
}

// B_VARCHAR and US_VARCHAR: a count of UTF-16 units, then the units.
static std::string read_b_varchar(packet_reader_t& reader) {
    return text_of_utf16(read_bytes(reader, (int64_t)read_u8(reader) * 2));
}
static std::string read_us_varchar(packet_reader_t& reader) {
    return text_of_utf16(read_bytes(reader, (int64_t)read_le16(reader) * 2));
}

//============================================================================================
// Pre-login and login
//============================================================================================

std::string mssql_prelogin_payload(tds_encryption_t encryption) {
    // Option table (token, offset, length; big-endian), then the option data.
    struct option_t {
        uint8_t token;
        std::string data;
    };
    const option_t options[] = {
        {0, std::string("\x01\x00\x00\x00\x00\x00", 6)},  // VERSION: 1.0.0, sub-build 0
        {1, std::string(1, (char)encryption)},            // ENCRYPTION
        {2, std::string(1, '\0')},                        // INSTOPT: the default instance
        {3, std::string(4, '\0')},                        // THREADID
        {4, std::string(1, '\0')},                        // MARS off
    };
    byte_buffer_t out;
    int64_t offset = (int64_t)std::size(options) * 5 + 1;
    for (const option_t& o : options) {
        append_u8(out, o.token);
        append_be16(out, (uint32_t)offset);
        append_be16(out, (uint32_t)o.data.size());
        offset += (int64_t)o.data.size();
    }
    append_u8(out, 0xFF);
    for (const option_t& o : options) append_bytes(out, o.data);
    return std::string(out.view());
}

bool read_mssql_prelogin(std::string_view payload, tds_encryption_t& encryption) {
    packet_reader_t reader{payload};
    bool found = false;
    for (int guard = 0; guard < 64; guard++) {
        uint8_t token = read_u8(reader);
        if (reader.failed) return false;
        if (token == 0xFF) return found;
        uint16_t offset = read_be16(reader);
        uint16_t length = read_be16(reader);
        if (reader.failed || (int64_t)offset + length > (int64_t)payload.size()) return false;
        if (token == 1) {
            if (length < 1 || (uint8_t)payload[offset] > 3) return false;
            encryption = (tds_encryption_t)(uint8_t)payload[offset];
            found = true;
        }
    }
    return false;
}

std::string mssql_obfuscated_password(std::string_view password) {
    std::string out = utf16_of(password);
    for (char& c : out) {
        uint8_t b = (uint8_t)c;
        c = (char)((uint8_t)((b << 4) | (b >> 4)) ^ 0xA5);
    }
    return out;
}

std::string mssql_login7_payload(std::string_view host_name, std::string_view user, std::string_view password,
                                 std::string_view application_name, std::string_view server_name,
                                 std::string_view database, uint32_t packet_size, std::string_view sspi) {
    constexpr int64_t FIXED = 94;
    std::string host16 = utf16_of(host_name), user16 = utf16_of(user), pass16 = mssql_obfuscated_password(password);
    std::string app16 = utf16_of(application_name), server16 = utf16_of(server_name);
    std::string library16 = utf16_of("Vornel"), database16 = utf16_of(database);
    byte_buffer_t out;
    append_le32(out, 0);  // the length, written at the end
    append_le32(out, TDS_VERSION_74);
    append_le32(out, packet_size);
    append_le32(out, 0x01000000);  // client program version
    append_le32(out, (uint32_t)getpid());
    append_le32(out, 0);   // connection id
    append_u8(out, 0xE0);  // OptionFlags1: USE DB, INIT DB FATAL, SET LANG
    // OptionFlags2: INIT LANG FATAL, ODBC, and integrated security for a Windows login.
    append_u8(out, sspi.empty() ? 0x03 : 0x83);
    append_u8(out, 0);         // TypeFlags
    append_u8(out, 0);         // OptionFlags3
    append_le32(out, 0);       // client time zone
    append_le32(out, 0x0409);  // client LCID
    // Sized beforehand: a block the fields outgrew would be freed with the password in it.
    std::string data;
    data.reserve(host16.size() + user16.size() + pass16.size() + app16.size() + server16.size() + library16.size() +
                 database16.size() + sspi.size());
    auto field = [&](const std::string& text16) {
        append_le16(out, (uint32_t)(FIXED + (int64_t)data.size()));
        append_le16(out, (uint32_t)(text16.size() / 2));
        data += text16;
    };
    field(host16);
    field(user16);
    field(pass16);
    field(app16);
    field(server16);
    field(std::string());  // extension: none
    field(library16);
    field(std::string());  // language: the login's default
    field(database16);
    for (int i = 0; i < 6; i++) append_u8(out, 0);  // client id
    // SSPI: its length counts bytes, and one past 65534 bytes goes in the long length.
    bool long_sspi = sspi.size() >= 0xFFFF;
    append_le16(out, (uint32_t)(FIXED + (int64_t)data.size()));
    append_le16(out, long_sspi ? 0xFFFF : (uint32_t)sspi.size());
    data += sspi;
    field(std::string());                                     // attach file
    field(std::string());                                     // change password
    append_le32(out, long_sspi ? (uint32_t)sspi.size() : 0);  // long SSPI length
    if (out.count != FIXED) base::fatal("The LOGIN7 header was not 94 bytes.");
    append_bytes(out, data);
    uint32_t length = (uint32_t)out.count;
    std::memcpy(out.data, &length, 4);  // little-endian machines only (TDS is little-endian)
    std::string payload(out.view());
    // The obfuscated password is as good as the password: no copy of it stays behind.
    wipe_secret(out.data, (size_t)out.count);
    wipe_secret(pass16);
    wipe_secret(data);
    return payload;
}
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "The LOGIN7 length is stored in the machine's order.");

// Sends one message, holding the write lock.
static bool send_mssql_message(mssql_t& mssql, uint8_t type, std::string_view payload) {
    std::lock_guard<std::mutex> lock(mssql.write_lock);
    mssql.outgoing.count = 0;
    append_mssql_packets(mssql.outgoing, type, payload, mssql.packet_size);
    bool ok = write_socket_bytes(mssql.socket, mssql.outgoing.data, mssql.outgoing.count);
    release_large_buffer(mssql.outgoing);
    return ok;
}

// Reads one whole message (every packet to the end-of-message status) into mssql.message.
static mssql_read_t read_mssql_message(mssql_t& mssql, mssql_packet_t& packet) {
    mssql.message.count = 0;
    for (;;) {
        mssql_read_t read = read_mssql_packet(mssql.socket, mssql.message, packet);
        if (read != mssql_read_t::OK || packet.last) return read;
    }
}

static void close_mssql_socket(mssql_t& mssql) {
    std::lock_guard<std::mutex> lock(mssql.write_lock);
    close_socket(mssql.socket);
}

bool connect_mssql(mssql_t& mssql, const connection_target_t& target, std::string_view database,
                   std::string_view application_name, socket_interrupt_t* interrupt) {
    close_mssql_socket(mssql);
    mssql.common.server_version.clear();
    mssql.common.session_id = 0;
    mssql.transaction_id = 0;
    mssql.packet_size = MSSQL_PACKET_SIZE;
    mssql.cancel_acknowledgements = 0;
    mssql.database.clear();
    socket_t& socket = mssql.socket;
    socket.interrupt = interrupt;
    auto fail = [&](std::string_view error) {
        replace_owned_string(mssql.common.error, error);
        close_mssql_socket(mssql);
        release_large_buffer(mssql.message);
        return false;
    };
    socket_status_t opened = open_socket(socket, target.host, target.port);
    if (!opened.ok) return fail(opened.error);

    // Pre-login: with TLS asked for, the whole connection is encrypted; without, encryption is
    // declined, and a server that insists is refused rather than half-encrypted.
    tds_encryption_t wish = target.tls ? tds_encryption_t::ON : tds_encryption_t::NOT_SUPPORTED;
    if (!send_mssql_message(mssql, tds_packet::PRELOGIN, mssql_prelogin_payload(wish)))
        return fail(login_failure(socket, "could not send the pre-login message"));
    mssql_packet_t packet;
    mssql_read_t read = read_mssql_message(mssql, packet);
    if (read == mssql_read_t::FAILED) return fail(login_failure(socket, "the server closed the connection"));
    if (read == mssql_read_t::TOO_LONG || read == mssql_read_t::NO_MEMORY)
        return fail(mssql_read_failure(read, socket, packet));
    tds_encryption_t answer = tds_encryption_t::OFF;
    if (read == mssql_read_t::LOST_SYNC || packet.type != tds_packet::REPLY ||
        !read_mssql_prelogin(mssql.message.view(), answer))
        return fail("the server's pre-login answer makes no sense: it may not be SQL Server");
    if (target.tls) {
        if (answer != tds_encryption_t::ON && answer != tds_encryption_t::REQUIRED)
            return fail("the server does not offer TLS: turn TLS off for this connection to log in without it");
        socket.tls.packet_type = tds_packet::PRELOGIN;
        socket_status_t tls = start_socket_tls(socket, target.host, target.tls_pin);
        if (!tls.ok) return fail(login_failure(socket, tls.error));
        socket.tls.packet_type = 0;
        static constexpr uint8_t ATTENTION_PACKET[8] = {tds_packet::ATTENTION, 1, 0, 8, 0, 0, 1, 0};
        std::memcpy(socket.tls.urgent, ATTENTION_PACKET, 8);
        socket.tls.urgent_count = 8;
    } else if (answer == tds_encryption_t::REQUIRED || answer == tds_encryption_t::ON) {
        return fail("the server requires TLS: turn TLS on for this connection");
    }

    // A Windows login: the first security token goes into LOGIN7, bound to the TLS channel.
    windows_auth_t auth;
    struct auth_end_t {
        windows_auth_t& auth;
        ~auth_end_t() { end_windows_auth(auth); }
    } auth_end{auth};
    std::string first_token;
    if (target.windows_auth) {
        auth.target = base::message("MSSQLSvc/%:%", canonical_host_name(target.host), target.port);
        auth.ntlm_allowed = target.windows_ntlm || p_peer_on_loopback(socket);
        auth.channel_bindings = tls_channel_bindings(socket.tls);
        windows_auth_step_t first = next_windows_auth_token(auth, {});
        if (!first.ok) return fail(first.error);
        first_token = std::move(first.token);
    }

    // LOGIN7 and its reply.
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0) host[0] = 0;
    std::string_view user = target.windows_auth ? std::string_view() : std::string_view(target.user);
    std::string_view password = target.windows_auth ? std::string_view() : std::string_view(target.password);
    std::string login = mssql_login7_payload(host, user, password, application_name, target.host, database,
                                             mssql.packet_size, first_token);
    bool sent = send_mssql_message(mssql, tds_packet::LOGIN7, login);
    wipe_secret(login);  // the obfuscated password does not linger
    wipe_secret(mssql.outgoing.data, (size_t)mssql.outgoing.capacity);
    if (!sent) return fail(login_failure(socket, "could not send the login"));
    mssql_reply_t reply;
    reply.mssql = &mssql;
    // Each security token of the server gets the next client token, until the server accepts or
    // refuses; a server that goes on asking past a few exchanges is refused.
    for (int64_t exchanges = 0;; exchanges++) {
        reply.sspi_seen = false;
        std::string failure = read_mssql_reply(mssql, reply);
        if (!failure.empty()) return fail(login_failure(socket, failure));
        if (!target.windows_auth || reply.login_acknowledged || !reply.sspi_seen ||
            reply.result.kind == result_kind_t::ERROR)
            break;
        if (exchanges + 1 >= TDS_MAX_LOGIN_EXCHANGES)
            return fail("the server asked for more security exchanges than a Windows login takes");
        windows_auth_step_t next = next_windows_auth_token(auth, reply.sspi_token);
        if (!next.ok) return fail(next.error);
        if (!next.token.empty() && !send_mssql_message(mssql, tds_packet::SSPI, next.token))
            return fail(login_failure(socket, "could not send the login"));
    }
    finish_mssql_reply(reply);
    if (reply.result.kind == result_kind_t::ERROR) return fail(reply.result.error);
    if (!reply.login_acknowledged) return fail("the server did not accept the login and said nothing about why");
    if (target.windows_auth) {
        // The server's last token came with its acceptance: with it the server proves who it is.
        if (reply.sspi_seen && !auth.complete) {
            windows_auth_step_t last = next_windows_auth_token(auth, reply.sspi_token);
            if (!last.ok) return fail(last.error);
        }
        windows_auth_check_t proven = windows_auth_proven(auth);
        if (!proven.ok) return fail(proven.error);
    }
    mssql.common.server_version = reply.server_version;
    mssql.common.session_id = reply.spid;
    end_socket_login(socket);
    return true;
}

//============================================================================================
// Values
//============================================================================================

namespace {

// How a type's length travels.
enum class tds_length_t : uint8_t {
    FIXED,    // the type says it (`size`)
    BYTE,     // type info: a 1-byte maximum; value: a 1-byte length, 0 for NULL
    DECIMAL,  // as BYTE, with precision and scale in the type info
    DATE,     // no type info; value: a 1-byte length
    SCALED,   // type info: the scale; value: a 1-byte length
    USHORT,   // type info: a 2-byte maximum (0xFFFF: sent in parts); value: a 2-byte length, 0xFFFF NULL
    LONG,     // text, ntext, image: a text pointer, a time stamp, a 4-byte length
    XML,      // sent in parts
    UDT,      // sent in parts
    VARIANT,  // a 4-byte length, then the base type and its properties
};

struct tds_type_t {
    uint8_t type;
    std::string_view name;
    tds_length_t length;
    uint8_t size;  // FIXED: the value's bytes
    value_kind_t kind;
    bool collated;  // a collation follows the length in the type info
};

// clang-format off
constexpr tds_type_t TDS_TYPES[] = {
    // type  name               length                  size  kind                   collated
    {0x1F, "null",             tds_length_t::FIXED,    0, value_kind_t::TEXT,     false},
    {0x30, "tinyint",          tds_length_t::FIXED,    1, value_kind_t::NUMBER,   false},
    {0x32, "bit",              tds_length_t::FIXED,    1, value_kind_t::NUMBER,   false},
    {0x34, "smallint",         tds_length_t::FIXED,    2, value_kind_t::NUMBER,   false},
    {0x38, "int",              tds_length_t::FIXED,    4, value_kind_t::NUMBER,   false},
    {0x3A, "smalldatetime",    tds_length_t::FIXED,    4, value_kind_t::DATETIME, false},
    {0x3B, "real",             tds_length_t::FIXED,    4, value_kind_t::NUMBER,   false},
    {0x3C, "money",            tds_length_t::FIXED,    8, value_kind_t::NUMBER,   false},
    {0x3D, "datetime",         tds_length_t::FIXED,    8, value_kind_t::DATETIME, false},
    {0x3E, "float",            tds_length_t::FIXED,    8, value_kind_t::NUMBER,   false},
    {0x7A, "smallmoney",       tds_length_t::FIXED,    4, value_kind_t::NUMBER,   false},
    {0x7F, "bigint",           tds_length_t::FIXED,    8, value_kind_t::NUMBER,   false},
    {0x24, "uniqueidentifier", tds_length_t::BYTE,     0, value_kind_t::TEXT,     false},
    {0x26, "int",              tds_length_t::BYTE,     0, value_kind_t::NUMBER,   false},
    {0x68, "bit",              tds_length_t::BYTE,     0, value_kind_t::NUMBER,   false},
    {0x6D, "float",            tds_length_t::BYTE,     0, value_kind_t::NUMBER,   false},
    {0x6E, "money",            tds_length_t::BYTE,     0, value_kind_t::NUMBER,   false},
    {0x6F, "datetime",         tds_length_t::BYTE,     0, value_kind_t::DATETIME, false},
    {0x37, "decimal",          tds_length_t::DECIMAL,  0, value_kind_t::NUMBER,   false},
    {0x3F, "numeric",          tds_length_t::DECIMAL,  0, value_kind_t::NUMBER,   false},
    {0x6A, "decimal",          tds_length_t::DECIMAL,  0, value_kind_t::NUMBER,   false},
    {0x6C, "numeric",          tds_length_t::DECIMAL,  0, value_kind_t::NUMBER,   false},
    {0x28, "date",             tds_length_t::DATE,     0, value_kind_t::DATETIME, false},
    {0x29, "time",             tds_length_t::SCALED,   0, value_kind_t::DATETIME, false},
    {0x2A, "datetime2",        tds_length_t::SCALED,   0, value_kind_t::DATETIME, false},
    {0x2B, "datetimeoffset",   tds_length_t::SCALED,   0, value_kind_t::DATETIME, false},
    {0xA5, "varbinary",        tds_length_t::USHORT,   0, value_kind_t::BINARY,   false},
    {0xAD, "binary",           tds_length_t::USHORT,   0, value_kind_t::BINARY,   false},
    {0xA7, "varchar",          tds_length_t::USHORT,   0, value_kind_t::TEXT,     true},
    {0xAF, "char",             tds_length_t::USHORT,   0, value_kind_t::TEXT,     true},
    {0xE7, "nvarchar",         tds_length_t::USHORT,   0, value_kind_t::TEXT,     true},
    {0xEF, "nchar",            tds_length_t::USHORT,   0, value_kind_t::TEXT,     true},
    {0x22, "image",            tds_length_t::LONG,     0, value_kind_t::BINARY,   false},
    {0x23, "text",             tds_length_t::LONG,     0, value_kind_t::TEXT,     true},
    {0x63, "ntext",            tds_length_t::LONG,     0, value_kind_t::TEXT,     true},
    {0xF1, "xml",              tds_length_t::XML,      0, value_kind_t::TEXT,     false},
    {0xF0, "udt",              tds_length_t::UDT,      0, value_kind_t::BINARY,   false},
    {0x62, "sql_variant",      tds_length_t::VARIANT,  0, value_kind_t::TEXT,     false},
};
// clang-format on

const tds_type_t* tds_type_of(uint8_t type) {
    for (const tds_type_t& t : TDS_TYPES)
        if (t.type == type) return &t;
    return nullptr;
}

bool p_utf16_type(uint8_t type) {
    return type == 0xE7 || type == 0xEF || type == 0x63 || type == 0xF1;
}

int64_t signed_le(std::string_view bytes) {
    uint64_t v = 0;
    for (size_t i = 0; i < bytes.size() && i < 8; i++) v |= (uint64_t)(uint8_t)bytes[i] << (8 * i);
    size_t n = std::min<size_t>(bytes.size(), 8);
    if (n > 0 && n < 8 && (v >> (8 * n - 1)) & 1) v |= ~0ULL << (8 * n);
    return (int64_t)v;
}
uint64_t unsigned_le(std::string_view bytes) {
    uint64_t v = 0;
    for (size_t i = 0; i < bytes.size() && i < 8; i++) v |= (uint64_t)(uint8_t)bytes[i] << (8 * i);
    return v;
}

// The digits of an unsigned 128-bit value, with `scale` of them after a decimal point.
std::string decimal_text(unsigned __int128 value, bool negative, int scale) {
    std::string digits;
    do {
        digits += (char)('0' + (int)(value % 10));
        value /= 10;
    } while (value != 0);
    while ((int)digits.size() <= scale) digits += '0';
    std::string out = negative ? "-" : "";
    for (size_t i = digits.size(); i-- > 0;) {
        out += digits[i];
        if (scale > 0 && i == (size_t)scale) out += '.';
    }
    return out;
}

std::string two(int64_t v) {
    char s[3] = {(char)('0' + v / 10 % 10), (char)('0' + v % 10), 0};
    return s;
}

// Days since 0001-01-01 as "YYYY-MM-DD" (the proleptic Gregorian calendar).
std::string date_text(int64_t days) {
    int64_t z = days - 719162 + 719468;  // from 0001-01-01 to the 0000-03-01 epoch
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t y = yoe + era * 400;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    int64_t d = doy - (153 * mp + 2) / 5 + 1;
    int64_t m = mp < 10 ? mp + 3 : mp - 9;
    if (m <= 2) y++;
    std::string year = std::to_string(y);
    if (y >= 0 && year.size() < 4) year.insert(0, 4 - year.size(), '0');
    return base::message("%-%-%", year, two(m), two(d));
}

constexpr int64_t DAYS_TO_1900 = 693595;  // 0001-01-01 to 1900-01-01

// Seconds of the day and a fraction of `digits` digits.
std::string time_text(int64_t seconds, int64_t fraction, int digits) {
    std::string out = base::message("%:%:%", two(seconds / 3600), two(seconds / 60 % 60), two(seconds % 60));
    if (digits > 0) {
        std::string f = std::to_string(fraction);
        out += '.';
        out.append((size_t)std::max<int64_t>(0, digits - (int64_t)f.size()), '0');
        out += f;
    }
    return out;
}

// time(n) bytes: a count of 10^-n seconds since midnight.
std::string scaled_time_text(std::string_view bytes, int scale, int64_t& day_carry) {
    uint64_t units = unsigned_le(bytes);
    uint64_t per_second = 1;
    for (int i = 0; i < scale; i++) per_second *= 10;
    int64_t seconds = (int64_t)(units / per_second);
    day_carry = seconds / 86400;
    return time_text(seconds % 86400, (int64_t)(units % per_second), scale);
}

// The time part's bytes for a scale.
int64_t time_bytes(int scale) {
    return scale <= 2 ? 3 : scale <= 4 ? 4 : 5;
}

std::string float_text(double v) {
    char s[64];
    std::to_chars_result r = std::to_chars(s, s + sizeof s, v);
    return std::string(s, r.ptr);
}

}  // namespace

std::string format_mssql_value(const mssql_column_t& column, std::string_view bytes, std::string& scratch,
                               bool* lossy) {
    if (lossy) *lossy = false;
    const tds_type_t* type = tds_type_of(column.type);
    if (!type) return hex_text(bytes);
    size_t n = bytes.size();
    switch (column.type) {
        case 0x30:  // tinyint (unsigned)
            return std::to_string(unsigned_le(bytes));
        case 0x32:
        case 0x68:  // bit
            return n >= 1 && bytes[0] != 0 ? "1" : "0";
        case 0x34:
        case 0x38:
        case 0x7F:
            return std::to_string(signed_le(bytes));
        case 0x26:  // int of 1, 2, 4 or 8 bytes; one byte is tinyint, unsigned
            return n == 1 ? std::to_string(unsigned_le(bytes)) : std::to_string(signed_le(bytes));
        case 0x3B:
        case 0x3E:
        case 0x6D: {
            if (n == 4) {
                float f;
                std::memcpy(&f, bytes.data(), 4);
                char s[64];
                std::to_chars_result r = std::to_chars(s, s + sizeof s, f);
                return std::string(s, r.ptr);
            }
            if (n != 8) return hex_text(bytes);
            double d;
            std::memcpy(&d, bytes.data(), 8);
            return float_text(d);
        }
        case 0x3C:
        case 0x7A:
        case 0x6E: {  // money: the high 4 bytes first; smallmoney: 4 bytes; both in 1/10000
            int64_t v;
            if (n == 8)
                v = (int64_t)((uint64_t)(uint32_t)signed_le(bytes.substr(0, 4)) << 32 |
                              unsigned_le(bytes.substr(4, 4)));
            else if (n == 4)
                v = signed_le(bytes);
            else
                return hex_text(bytes);
            bool negative = v < 0;
            unsigned __int128 magnitude = negative ? (unsigned __int128)(-(__int128)v) : (unsigned __int128)v;
            return decimal_text(magnitude, negative, 4);
        }
        case 0x37:
        case 0x3F:
        case 0x6A:
        case 0x6C: {  // a sign byte (1 positive), then the magnitude of 4, 8, 12 or 16 bytes
            if (n < 2 || n > 17) return hex_text(bytes);
            unsigned __int128 v = 0;
            for (size_t i = n - 1; i >= 1; i--) v = v << 8 | (uint8_t)bytes[i];
            return decimal_text(v, bytes[0] == 0 && v != 0, std::min<int>(column.scale, 38));
        }
        case 0x3A:
        case 0x3D:
        case 0x6F: {  // smalldatetime: days and minutes since 1900; datetime: days and 1/300 seconds
            if (n == 4) {
                int64_t days = (int64_t)unsigned_le(bytes.substr(0, 2)),
                        minutes = (int64_t)unsigned_le(bytes.substr(2, 2));
                return date_text(DAYS_TO_1900 + days) + " " + time_text(minutes * 60, 0, 0);
            }
            if (n != 8) return hex_text(bytes);
            int64_t days = signed_le(bytes.substr(0, 4));
            int64_t ticks = (int64_t)unsigned_le(bytes.substr(4, 4));
            int64_t ms = (ticks * 10 + 1) / 3;
            return date_text(DAYS_TO_1900 + days) + " " + time_text(ms / 1000, ms % 1000, 3);
        }
        case 0x28:  // date: days since 0001-01-01
            return n == 3 ? date_text((int64_t)unsigned_le(bytes)) : hex_text(bytes);
        case 0x29: {
            int64_t carry;
            if ((int64_t)n != time_bytes(column.scale)) return hex_text(bytes);
            return scaled_time_text(bytes, column.scale, carry);
        }
        case 0x2A:
        case 0x2B: {  // the time, the date, and for datetimeoffset the offset in minutes
            int64_t t = time_bytes(column.scale);
            int64_t want = t + 3 + (column.type == 0x2B ? 2 : 0);
            if ((int64_t)n != want) return hex_text(bytes);
            uint64_t units = unsigned_le(bytes.substr(0, (size_t)t));
            int64_t days = (int64_t)unsigned_le(bytes.substr((size_t)t, 3));
            int64_t offset = column.type == 0x2B ? signed_le(bytes.substr((size_t)t + 3, 2)) : 0;
            uint64_t per_second = 1;
            for (int i = 0; i < column.scale; i++) per_second *= 10;
            // The server sends UTC; the value is shown in its own offset.
            int64_t seconds = (int64_t)(units / per_second) + offset * 60;
            days += seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
            seconds -= (seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400)) * 86400;
            std::string out = date_text(days) + " " + time_text(seconds, (int64_t)(units % per_second), column.scale);
            if (column.type == 0x2B) {
                int64_t a = offset < 0 ? -offset : offset;
                out += offset < 0 ? " -" : " +";
                out += two(a / 60) + ":" + two(a % 60);
            }
            return out;
        }
        case 0x24: {  // uniqueidentifier: three little-endian groups, then eight bytes in order
            if (n != 16) return hex_text(bytes);
            static constexpr int ORDER[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
            std::string out;
            for (int i = 0; i < 16; i++) {
                if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
                uint8_t b = (uint8_t)bytes[(size_t)ORDER[i]];
                out += "0123456789ABCDEF"[b >> 4];
                out += "0123456789ABCDEF"[b & 15];
            }
            return out;
        }
        default:
            break;
    }
    if (type->kind == value_kind_t::BINARY) return hex_text(bytes);
    if (p_utf16_type(column.type)) return text_of_utf16(bytes, lossy);
    return std::string(decode_code_page(bytes, column.page, scratch, lossy));
}

uint32_t mssql_collation_code_page(std::string_view collation) {
    if (collation.size() != 5) return 0;
    uint32_t info = (uint32_t)unsigned_le(collation.substr(0, 4));
    uint8_t sort_id = (uint8_t)collation[4];
    if (info & (1u << 26)) return CODE_PAGE_UTF8;  // a UTF-8 collation
    if (sort_id != 0) {
        // SQL collations, by sort order ranges.
        struct range_t {
            uint8_t first, last;
            uint32_t page;
        };
        static constexpr range_t SORTS[] = {
            {30, 34, 437},    {40, 61, 850},    {71, 75, 1252},   {80, 98, 1250},   {104, 108, 1251}, {112, 124, 1253},
            {128, 130, 1254}, {136, 138, 1255}, {144, 146, 1256}, {152, 160, 1257}, {183, 186, 1252}, {192, 195, 932},
            {196, 199, 949},  {200, 203, 936},  {204, 211, 950},  {210, 217, 1252},
        };
        if (sort_id >= 50 && sort_id <= 54) return 1252;  // SQL_Latin1_General_CP1_*
        for (const range_t& r : SORTS)
            if (sort_id >= r.first && sort_id <= r.last) return r.page;
    }
    uint32_t lcid = info & 0xFFFFF;
    switch (lcid & 0xFFFF) {
        case 0x0404:
        case 0x0C04:
        case 0x1404:
            return 950;
        case 0x0804:
        case 0x1004:
            return 936;
        case 0x0C1A:
        case 0x201A:
            return 1251;
        default:
            break;
    }
    switch (lcid & 0x3FF) {
        case 0x01:
        case 0x20:
        case 0x29:
        case 0x80:
        case 0x8C:
            return 1256;
        case 0x05:
        case 0x0E:
        case 0x15:
        case 0x18:
        case 0x1A:
        case 0x1B:
        case 0x1C:
        case 0x24:
            return 1250;
        case 0x08:
            return 1253;
        case 0x0D:
            return 1255;
        case 0x11:
            return 932;
        case 0x12:
            return 949;
        case 0x19:
        case 0x22:
        case 0x23:
        case 0x2F:
        case 0x3F:
        case 0x44:
        case 0x50:
            return 1251;
        case 0x1E:
            return 874;
        case 0x1F:
        case 0x2C:
        case 0x43:
            return 1254;
        case 0x25:
        case 0x26:
        case 0x27:
            return 1257;
        case 0x2A:
            return 1258;
        case 0x00:
            return 0;
        default:
            return 1252;
    }
}

//============================================================================================
// Tokens
//============================================================================================

namespace {

namespace token {
constexpr uint8_t OFFSET = 0x78;
constexpr uint8_t RETURN_STATUS = 0x79;
constexpr uint8_t COLMETADATA = 0x81;
constexpr uint8_t TABNAME = 0xA4;
constexpr uint8_t COLINFO = 0xA5;
constexpr uint8_t ORDER = 0xA9;
constexpr uint8_t ERROR = 0xAA;
constexpr uint8_t INFO = 0xAB;
constexpr uint8_t RETURN_VALUE = 0xAC;
constexpr uint8_t LOGINACK = 0xAD;
constexpr uint8_t FEATURE_EXT_ACK = 0xAE;
constexpr uint8_t ROW = 0xD1;
constexpr uint8_t NBCROW = 0xD2;
constexpr uint8_t ENVCHANGE = 0xE3;
constexpr uint8_t SESSION_STATE = 0xE4;
constexpr uint8_t SSPI = 0xED;
constexpr uint8_t DONE = 0xFD;
constexpr uint8_t DONEPROC = 0xFE;
constexpr uint8_t DONEINPROC = 0xFF;
}  // namespace token

namespace done_status {
constexpr uint16_t COUNT = 0x10;
constexpr uint16_t ATTENTION = 0x20;
constexpr uint16_t SERVER_ERROR = 0x100;
}  // namespace done_status

enum class taken_t : uint8_t { OK, SHORT, BAD };

// A reader over the bytes left, for tokens whose length field is known: SHORT when they are not
// all there yet.
bool have(const packet_reader_t& reader, int64_t n) {
    return packet_bytes_left(reader) >= n;
}

// The type info of a column (or a return value); `failure` set for a type this decoder doesn't know.
taken_t read_type_info(packet_reader_t& reader, mssql_column_t& column, std::string& type_name, std::string& failure) {
    column.type = read_u8(reader);
    if (reader.failed) return taken_t::SHORT;
    const tds_type_t* type = tds_type_of(column.type);
    if (!type) {
        failure = base::message("lost sync with the server: a column of unknown type 0x%",
                                hex_text(std::string(1, (char)column.type)).substr(2));
        return taken_t::BAD;
    }
    type_name = type->name;
    switch (type->length) {
        case tds_length_t::FIXED:
            column.max_length = type->size;
            break;
        case tds_length_t::BYTE:
            column.max_length = read_u8(reader);
            if (column.type == 0x26)
                type_name = column.max_length == 1   ? "tinyint"
                            : column.max_length == 2 ? "smallint"
                            : column.max_length == 8 ? "bigint"
                                                     : "int";
            if (column.type == 0x6D) type_name = column.max_length == 4 ? "real" : "float";
            if (column.type == 0x6E) type_name = column.max_length == 4 ? "smallmoney" : "money";
            if (column.type == 0x6F) type_name = column.max_length == 4 ? "smalldatetime" : "datetime";
            break;
        case tds_length_t::DECIMAL:
            column.max_length = read_u8(reader);
            column.precision = read_u8(reader);
            column.scale = read_u8(reader);
            if (!reader.failed && (column.scale > 38 || column.precision > 38)) {
                failure = "lost sync with the server: a decimal column's scale or precision is past 38";
                return taken_t::BAD;
            }
            break;
        case tds_length_t::DATE:
            column.max_length = 3;
            break;
        case tds_length_t::SCALED:
            column.scale = read_u8(reader);
            if (!reader.failed && column.scale > 7) {
                failure = "lost sync with the server: a time column's scale is past 7";
                return taken_t::BAD;
            }
            break;
        case tds_length_t::USHORT:
            column.max_length = read_le16(reader);
            column.parts = column.max_length == 0xFFFF;
            break;
        case tds_length_t::LONG: {
            column.max_length = read_le32(reader);
            if (type->collated) {
                std::string_view collation = read_bytes(reader, 5);
                if (!reader.failed && !p_utf16_type(column.type))
                    column.page = open_code_page(mssql_collation_code_page(collation));
            }
            uint8_t parts = read_u8(reader);  // the table's name, in parts
            for (int i = 0; i < parts && !reader.failed; i++) (void)read_bytes(reader, (int64_t)read_le16(reader) * 2);
            return reader.failed ? taken_t::SHORT : taken_t::OK;  // the collation was read above
        }
        case tds_length_t::XML:
            if (read_u8(reader) != 0) {
                (void)read_bytes(reader, (int64_t)read_u8(reader) * 2);
                (void)read_bytes(reader, (int64_t)read_u8(reader) * 2);
                (void)read_bytes(reader, (int64_t)read_le16(reader) * 2);
            }
            column.parts = true;
            break;
        case tds_length_t::UDT: {
            column.max_length = read_le16(reader);
            (void)read_bytes(reader, (int64_t)read_u8(reader) * 2);
            (void)read_bytes(reader, (int64_t)read_u8(reader) * 2);
            std::string name = read_b_varchar(reader);
            (void)read_bytes(reader, (int64_t)read_le16(reader) * 2);
            if (!name.empty()) type_name = name;
            column.parts = true;
            break;
        }
        case tds_length_t::VARIANT:
            column.max_length = read_le32(reader);
            break;
    }
    if (type->collated && type->length != tds_length_t::LONG) {
        std::string_view collation = read_bytes(reader, 5);
        if (!reader.failed && !p_utf16_type(column.type))
            column.page = open_code_page(mssql_collation_code_page(collation));
    }
    return reader.failed ? taken_t::SHORT : taken_t::OK;
}

// Whether the column's values are long: sent in parts, or as text, ntext and image are, with a
// 4-byte length. A row's long values are written into their cells as they come (take_long_value).
bool p_long_value(const mssql_column_t& column) {
    return column.parts || tds_type_of(column.type)->length == tds_length_t::LONG;
}

// One value, whole: `value` views its bytes in the reader's; `is_null` for NULL. A long value (a
// return value's, which is not kept) is passed over and its bytes not given.
taken_t read_value(packet_reader_t& reader, const mssql_column_t& column, std::string_view& value, bool& is_null) {
    const tds_type_t* type = tds_type_of(column.type);
    is_null = false;
    value = {};
    if (column.parts) {  // PLP: a total length (all ones for NULL), then chunks to a zero one
        is_null = read_le64(reader) == ~0ULL;
        while (!reader.failed && !is_null) {
            uint32_t chunk = read_le32(reader);
            if (chunk == 0) break;
            skip_packet_bytes(reader, chunk);
        }
        return reader.failed ? taken_t::SHORT : taken_t::OK;
    }
    int64_t length = 0;
    switch (type->length) {
        case tds_length_t::FIXED:
            length = type->size;
            is_null = column.type == 0x1F;
            break;
        case tds_length_t::BYTE:
        case tds_length_t::DECIMAL:
        case tds_length_t::DATE:
        case tds_length_t::SCALED:
            length = read_u8(reader);
            is_null = length == 0;
            break;
        case tds_length_t::USHORT:
            length = read_le16(reader);
            if (length == 0xFFFF) {
                is_null = true;
                length = 0;
            }
            break;
        case tds_length_t::LONG: {
            uint8_t pointer = read_u8(reader);
            if (pointer == 0) {
                is_null = !reader.failed;
                break;
            }
            (void)read_bytes(reader, pointer + 8);  // the text pointer and its time stamp
            length = read_le32(reader);
            break;
        }
        case tds_length_t::VARIANT:
            length = read_le32(reader);
            is_null = length == 0;
            break;
        case tds_length_t::XML:
        case tds_length_t::UDT:
            break;  // always in parts, above
    }
    value = read_bytes(reader, length);
    return reader.failed ? taken_t::SHORT : taken_t::OK;
}

// The name of a base type whose name goes by its length (the nullable forms), for a CAST.
std::string_view sized_type_name(uint8_t type, size_t length, std::string_view name) {
    switch (type) {
        case 0x26:
            return length == 1 ? "tinyint" : length == 2 ? "smallint" : length == 8 ? "bigint" : "int";
        case 0x6D:
            return length == 4 ? "real" : "float";
        case 0x6E:
            return length == 4 ? "smallmoney" : "money";
        case 0x6F:
            return length == 4 ? "smalldatetime" : "datetime";
        default:
            return name;
    }
}

// A sql_variant value: its base type, its properties, then the bytes. The cell is the value's
// literal of its base type, as this engine's literals are written (N'5', 0x6162, CAST(5 AS int)),
// so that an int 5 and an nvarchar '5' are two cells, and the copies and row keys that write the
// cell back send the value with its type. `lossy` where that literal isn't the value: its text
// couldn't be read exactly, or it is char or varchar text past ASCII, which the server would
// convert to another code page on the way in.
std::string format_variant(std::string_view bytes, std::string& scratch, bool* lossy) {
    *lossy = true;  // until the value is read
    packet_reader_t reader{bytes};
    mssql_column_t inner;
    inner.type = read_u8(reader);
    uint8_t properties = read_u8(reader);
    const tds_type_t* type = tds_type_of(inner.type);
    if (reader.failed || !type || type->length == tds_length_t::VARIANT || type->length == tds_length_t::LONG ||
        type->length == tds_length_t::XML || type->length == tds_length_t::UDT ||
        properties > packet_bytes_left(reader))
        return hex_text(bytes);
    packet_reader_t props{read_bytes(reader, properties)};
    uint16_t max_length = 0;
    if (type->length == tds_length_t::DECIMAL) {
        inner.precision = std::clamp<uint8_t>(read_u8(props), 1, 38);
        inner.scale = std::min<uint8_t>(read_u8(props), inner.precision);
    } else if (type->length == tds_length_t::SCALED) {
        inner.scale = std::min<uint8_t>(read_u8(props), 7);
    } else if (type->collated) {
        inner.page = open_code_page(mssql_collation_code_page(read_bytes(props, 5)));
        max_length = read_le16(props);
    } else if (type->length == tds_length_t::USHORT) {
        max_length = read_le16(props);
    }
    const std::string_view value = bytes.substr((size_t)reader.position);
    bool text_lossy = false;
    const std::string text = format_mssql_value(inner, value, scratch, &text_lossy);
    std::string out;
    const std::string_view name = sized_type_name(inner.type, value.size(), type->name);
    switch (inner.type) {
        case 0xE7:  // nvarchar: the engine's own string literal
            append_sql_literal(out, engine_t::MSSQL, text, value_kind_t::TEXT);
            break;
        case 0xA5:  // varbinary: the 0x form
            append_sql_literal(out, engine_t::MSSQL, text, value_kind_t::BINARY);
            break;
        case 0xAD:
        case 0xEF:
        case 0xA7:
        case 0xAF: {  // binary(n), nchar(n), varchar(n), char(n): n in characters for nchar, else bytes
            const int64_t n = std::max<int64_t>(inner.type == 0xEF ? max_length / 2 : max_length, 1);
            out = "CAST(";
            append_sql_literal(out, engine_t::MSSQL, text, type->kind);
            out += base::message(" AS %(%))", name, n);
            if (inner.type != 0xEF)
                for (char c : text) text_lossy = text_lossy || (uint8_t)c >= 0x80;
            break;
        }
        default: {
            out = "CAST(";
            append_sql_literal(out, engine_t::MSSQL, text, type->kind);
            if (type->length == tds_length_t::DECIMAL)
                out += base::message(" AS %(%,%))", name, inner.precision, inner.scale);
            else if (type->length == tds_length_t::SCALED)
                out += base::message(" AS %(%))", name, inner.scale);
            else
                out += base::message(" AS %)", name);
        }
    }
    *lossy = text_lossy;
    return out;
}

// Moves a finished result set on, before another one starts.
void begin_next(mssql_reply_t& reply) {
    if (!reply.set_finished) return;
    next_result_set(reply.more, reply.result, reply.result_limit, reply.kept_sets, reply.not_kept);
    reply.set_finished = false;
}

// Makes the current result an error, dropping what rows it held.
void make_error(mssql_reply_t& reply, int64_t code, std::string_view text, int64_t line) {
    int64_t row_limit = reply.result.row_limit;
    query_progress_t* progress = reply.result.progress;
    std::string notices = std::move(reply.result.notices), database = std::move(reply.result.database);
    int64_t earlier_bytes = reply.result.earlier_bytes, sets_before = reply.result.sets_before;
    free_result(reply.result);
    reply.result.earlier_bytes = earlier_bytes;
    reply.result.sets_before = sets_before;
    reply.result.row_limit = row_limit;
    reply.result.progress = progress;
    reply.result.notices = std::move(notices);
    reply.result.database = std::move(database);
    set_result_error(reply.result, code, text);
    reply.result.error_line = line;
}

taken_t take_colmetadata(mssql_reply_t& reply, packet_reader_t& reader, std::string& failure) {
    uint16_t count = read_le16(reader);
    if (reader.failed) return taken_t::SHORT;
    std::vector<mssql_column_t> columns;
    std::vector<result_column_t> described;
    if (count != 0xFFFF) {
        for (int i = 0; i < count; i++) {
            (void)read_le32(reader);  // user type
            (void)read_le16(reader);  // flags
            mssql_column_t column;
            std::string type_name;
            taken_t taken = read_type_info(reader, column, type_name, failure);
            if (taken != taken_t::OK) return taken;
            result_column_t out;
            out.name = read_b_varchar(reader);
            if (reader.failed) return taken_t::SHORT;
            out.type_name = type_name;
            out.protocol_type = column.type;
            out.max_length = column.max_length;
            out.decimals = column.scale;
            out.value_kind = tds_type_of(column.type)->kind;
            columns.push_back(column);
            described.push_back(std::move(out));
        }
    }
    begin_next(reply);
    if (reply.in_rows) {  // a second description without a DONE between: the first set ends here
        reply.set_finished = true;
        begin_next(reply);
    }
    reply.columns = std::move(columns);
    reply.result.columns = std::move(described);
    reply.in_rows = true;
    if (!hold_result_columns(reply.result, 0)) {
        failure = result_stop_reason(reply.result, 0);
        return taken_t::BAD;
    }
    return taken_t::OK;
}

// Text in a code page this system can't convert is said once per column, with its first value.
void note_unconvertible(mssql_reply_t& reply, size_t i) {
    mssql_column_t& column = reply.columns[i];
    if (!tds_type_of(column.type)->collated || p_utf16_type(column.type) || column.page.usable || column.notice_given)
        return;
    column.notice_given = true;
    append_result_notice(reply.result, unconvertible_text_notice(reply.result.columns[i].name, column.page.code_page));
}

// The cell of a value that came whole. Text that can't be had back as its bytes (a code page's
// stray byte, a lone surrogate) is marked, so that such a cell is never sent back as if it were
// the stored value.
void append_value_cell(mssql_reply_t& reply, size_t i, std::string_view value, bool is_null) {
    result_t& result = reply.result;
    if (is_null) {
        append_null_cell(result);
        return;
    }
    note_unconvertible(reply, i);
    const mssql_column_t& column = reply.columns[i];
    bool lossy = false;
    const size_t at = result.cells.size();
    if (column.type == 0x62) {
        append_result_cell(result, format_variant(value, reply.scratch, &lossy));
        if (!lossy && result.cells.size() > at) result.cells.set_form(at, cell_form_t::VARIANT);
    } else if (tds_type_of(column.type)->collated && !p_utf16_type(column.type))
        append_result_cell(result, decode_code_page(value, column.page, reply.scratch, &lossy));
    else
        append_result_cell(result, format_mssql_value(column, value, reply.scratch, &lossy));
    if (lossy && result.cells.size() > at) result.cells.set_form(at, cell_form_t::LOSSY);
}

// Where text in the code page may be cut without splitting a character: the bytes before the cut
// are whole characters, read from the start of `bytes`, which starts one.
size_t whole_characters(std::string_view bytes, const code_page_t& page) {
    if (!page.usable) return bytes.size();  // each byte past ASCII stands for itself
    const uint32_t code_page = page.code_page;
    if (code_page == CODE_PAGE_UTF8) {  // cut before a last sequence that isn't whole
        for (size_t k = bytes.size(); k-- > 0 && bytes.size() - k <= 4;) {
            const uint8_t b = (uint8_t)bytes[k];
            if ((b & 0xC0) == 0x80) continue;
            const size_t need = b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
            return k + need > bytes.size() ? k : bytes.size();
        }
        return bytes.size();
    }
    if (code_page != 932 && code_page != 936 && code_page != 949 && code_page != 950) return bytes.size();
    // Double-byte code pages: a lead byte takes the byte after it, whatever that byte is.
    auto lead = [&](uint8_t b) {
        return code_page == 932 ? (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC) : b >= 0x81 && b <= 0xFE;
    };
    size_t at = 0;
    while (at < bytes.size()) {
        const size_t size = lead((uint8_t)bytes[at]) ? 2 : 1;
        if (at + size > bytes.size()) break;
        at += size;
    }
    return at;
}

// A long value is converted a slice at a time, so the scratch text stays small.
constexpr size_t VALUE_SLICE = 65536;

// Code page text: converted up to its last whole character; the rest waits in row.held for the
// next piece (`last`: there is none, and it is converted as it is).
void add_code_page_piece(mssql_reply_t& reply, const mssql_column_t& column, std::string_view slice, bool last) {
    mssql_row_t& row = reply.row;
    std::string joined;
    std::string_view text = slice;
    if (!row.held.empty()) {
        joined = row.held + std::string(slice);
        text = joined;
    }
    const size_t cut = last ? text.size() : whole_characters(text, column.page);
    bool lossy = false;
    append_cell_piece(reply.result, decode_code_page(text.substr(0, cut), column.page, reply.scratch, &lossy));
    row.lossy = row.lossy || lossy;
    row.held.assign(text.substr(cut));
}

// A piece of the long value under way, written into its cell as the column's type shows it.
void add_value_piece(mssql_reply_t& reply, const mssql_column_t& column, std::string_view piece) {
    const bool binary = tds_type_of(column.type)->kind == value_kind_t::BINARY;
    for (size_t at = 0; at < piece.size() && !reply.result.no_memory; at += VALUE_SLICE) {
        const std::string_view slice = piece.substr(at, VALUE_SLICE);
        if (binary) {
            append_hex_piece(reply.result, slice);
        } else if (p_utf16_type(column.type)) {
            reply.scratch.clear();
            decode_utf16_piece(reply.row.utf16, slice, reply.scratch);
            append_cell_piece(reply.result, reply.scratch);
        } else {
            add_code_page_piece(reply, column, slice, false);
        }
    }
}

// The long value's last piece came: what its pieces left unfinished ends it, and its cell is placed.
void finish_long_value(mssql_reply_t& reply, const mssql_column_t& column) {
    mssql_row_t& row = reply.row;
    result_t& result = reply.result;
    if (row.kept && !result.no_memory) {
        if (p_utf16_type(column.type)) {
            reply.scratch.clear();
            row.lossy = finish_utf16(row.utf16, reply.scratch) || row.lossy;
            append_cell_piece(result, reply.scratch);
        } else if (!row.held.empty()) {
            add_code_page_piece(reply, column, {}, true);
        }
        const size_t at = result.cells.size();
        if (!result.no_memory && end_piecewise_cell(result, row.first_byte) && row.lossy)
            result.cells.set_form(at, cell_form_t::LOSSY);
    }
    row.in_value = false;
    row.utf16 = utf16_carry_t();
    row.held.clear();
    row.lossy = false;
    if (reply.scratch.capacity() > 1048576) std::string().swap(reply.scratch);
}

// The long value of the row's current column, taken as far as its bytes have come: `consumed`
// moves past each piece as it is written into the cell, so the reply's buffer holds only what
// came since, and nothing holds the value whole beside its cell.
taken_t take_long_value(mssql_reply_t& reply, std::string_view bytes, int64_t& consumed, std::string& failure) {
    mssql_row_t& row = reply.row;
    const mssql_column_t& column = reply.columns[row.column];
    result_t& result = reply.result;
    packet_reader_t reader{bytes};
    reader.position = consumed;
    const std::string_view too_long = "lost sync with the server: a value longer than 1 GiB";
    if (!row.in_value) {
        if (column.parts) {  // PLP: a total length (all ones for NULL, or "unknown"), then chunks to a zero one
            const uint64_t total = read_le64(reader);
            if (reader.failed) return taken_t::SHORT;
            if (total == ~0ULL) {
                if (row.kept) append_null_cell(result);
                consumed = reader.position;
                return taken_t::OK;
            }
            row.one_run = false;
            row.left = 0;
        } else {  // text, ntext, image: a text pointer (none for NULL), its time stamp, a 4-byte length
            const uint8_t pointer = read_u8(reader);
            if (!reader.failed && pointer == 0) {
                if (row.kept) append_null_cell(result);
                consumed = reader.position;
                return taken_t::OK;
            }
            skip_packet_bytes(reader, pointer + 8);
            const uint32_t length = read_le32(reader);
            if (reader.failed) return taken_t::SHORT;
            if (length > (uint64_t)SOCKET_MESSAGE_LIMIT) {
                failure = too_long;
                return taken_t::BAD;
            }
            row.one_run = true;
            row.left = length;
        }
        row.in_value = true;
        row.received = 0;
        if (row.kept) {
            note_unconvertible(reply, row.column);
            row.first_byte = begin_piecewise_cell(result);
            if (tds_type_of(column.type)->kind == value_kind_t::BINARY) append_cell_piece(result, "0x");
        }
        consumed = reader.position;
    }
    for (;;) {
        if (row.left == 0) {
            if (row.one_run) break;
            const uint32_t chunk = read_le32(reader);
            if (reader.failed) return taken_t::SHORT;
            consumed = reader.position;
            if (chunk == 0) break;
            if (row.received + chunk > SOCKET_MESSAGE_LIMIT) {
                failure = too_long;
                return taken_t::BAD;
            }
            row.left = chunk;
        }
        const int64_t n = std::min<int64_t>(row.left, packet_bytes_left(reader));
        if (n == 0) return taken_t::SHORT;
        const std::string_view piece = read_bytes(reader, n);
        if (row.kept) add_value_piece(reply, column, piece);
        row.left -= (uint32_t)n;
        row.received += n;
        consumed = reader.position;
        if (result.no_memory) {
            result.cell_bytes.count = row.first_byte;
            failure = result_stop_reason(result, 0);
            return taken_t::BAD;
        }
    }
    finish_long_value(reply, column);
    return taken_t::OK;
}

// A row begins: its bitmap of NULLs (NBCROW), taken only whole, and whether it is kept.
taken_t begin_row(mssql_reply_t& reply, packet_reader_t& reader, bool bitmap, std::string& failure) {
    if (!reply.in_rows) {
        failure = "lost sync with the server: a row came before its columns were described";
        return taken_t::BAD;
    }
    std::string_view null_bits;
    if (bitmap) {
        null_bits = read_bytes(reader, (int64_t)(reply.columns.size() + 7) / 8);
        if (reader.failed) return taken_t::SHORT;
    }
    mssql_row_t& row = reply.row;
    row.open = true;
    row.column = 0;
    row.in_value = false;
    row.null_bits.assign(null_bits);
    row.kept = append_result_row(reply.result);
    if (!row.kept) reply.result.has_more_rows = true;
    return taken_t::OK;
}

// The open row's values, as far as its bytes have come: `consumed` moves past each value taken
// (and each piece of a long one), so a row is never gathered whole.
taken_t take_row_values(mssql_reply_t& reply, std::string_view bytes, int64_t& consumed, std::string& failure) {
    mssql_row_t& row = reply.row;
    result_t& result = reply.result;
    while (row.column < reply.columns.size()) {
        const size_t i = row.column;
        const mssql_column_t& column = reply.columns[i];
        if (!row.null_bits.empty() && ((uint8_t)row.null_bits[i / 8] >> (i % 8)) & 1) {
            if (row.kept) append_null_cell(result);
        } else if (p_long_value(column)) {
            taken_t taken = take_long_value(reply, bytes, consumed, failure);
            if (taken != taken_t::OK) return taken;
        } else {
            packet_reader_t reader{bytes};
            reader.position = consumed;
            std::string_view value;
            bool is_null = false;
            taken_t taken = read_value(reader, column, value, is_null);
            if (taken != taken_t::OK) return taken;
            if (row.kept) append_value_cell(reply, i, value, is_null);
            consumed = reader.position;
        }
        row.column++;
        if (result.no_memory) {
            failure = result_stop_reason(result, 0);
            return taken_t::BAD;
        }
    }
    row.open = false;
    if (row.kept) result.row_count++;
    failure = result_stop_reason(result, reply.row_bound);
    return failure.empty() ? taken_t::OK : taken_t::BAD;
}

// ERROR and INFO: number, state, class, the message, the server, the procedure and the line.
taken_t take_message(mssql_reply_t& reply, packet_reader_t& reader, bool error) {
    uint16_t length = read_le16(reader);
    if (reader.failed || !have(reader, length)) return taken_t::SHORT;
    packet_reader_t body{read_bytes(reader, length)};
    int32_t number = (int32_t)read_le32(body);
    uint8_t state = read_u8(body);
    uint8_t severity = read_u8(body);
    std::string text = read_us_varchar(body);
    (void)read_b_varchar(body);  // server
    std::string procedure = read_b_varchar(body);
    int32_t line = (int32_t)read_le32(body);
    if (body.failed) return taken_t::BAD;
    if (!error || severity <= 10) {
        append_result_notice(reply.result, text);
        return taken_t::OK;
    }
    // An error without its text would otherwise read as no error at all.
    if (text.empty())
        text = error_without_message(base::message("error %, severity %, state %", number, (int)severity, (int)state));
    if (reply.errors.empty()) {
        reply.error_number = number;
        reply.error_line = line;
    } else {
        reply.errors += '\n';
    }
    reply.errors += text;
    return taken_t::OK;
}

taken_t take_envchange(mssql_reply_t& reply, packet_reader_t& reader) {
    uint16_t length = read_le16(reader);
    if (reader.failed || !have(reader, length)) return taken_t::SHORT;
    packet_reader_t body{read_bytes(reader, length)};
    uint8_t type = read_u8(body);
    mssql_t* mssql = reply.mssql;
    switch (type) {
        case 1: {  // database: new and old names
            std::string name = read_b_varchar(body);
            if (body.failed) return taken_t::BAD;
            replace_owned_string(reply.result.database, name);
            if (mssql) mssql->database = name;
            break;
        }
        case 4: {  // packet size, as decimal text
            std::string size = read_b_varchar(body);
            int64_t v = 0;
            for (char c : size) v = (c >= '0' && c <= '9' && v < 100000) ? v * 10 + (c - '0') : v;
            if (mssql && v >= 512 && v <= 32767) mssql->packet_size = (uint32_t)v;
            break;
        }
        case 7: {  // the database's collation
            uint8_t n = read_u8(body);
            std::string_view collation = read_bytes(body, n);
            if (body.failed) return taken_t::BAD;
            if (mssql) mssql->collation_code_page = mssql_collation_code_page(collation);
            break;
        }
        case 8: {  // a transaction began: its descriptor
            uint8_t n = read_u8(body);
            std::string_view id = read_bytes(body, n);
            if (body.failed || n != 8) return taken_t::BAD;
            if (mssql) mssql->transaction_id = unsigned_le(id);
            break;
        }
        case 9:   // committed
        case 10:  // rolled back
        case 17:  // ended
            if (mssql) mssql->transaction_id = 0;
            reply.ending = type == 9    ? transaction_end_t::COMMITTED
                           : type == 10 ? transaction_end_t::ROLLED_BACK
                                        : transaction_end_t::ENDED;
            break;
        default:
            break;
    }
    return taken_t::OK;
}

taken_t take_done(mssql_reply_t& reply, packet_reader_t& reader, uint8_t kind) {
    uint16_t status = read_le16(reader);
    (void)read_le16(reader);  // the current command
    uint64_t count = read_le64(reader);
    if (reader.failed) return taken_t::SHORT;
    bool counted = (status & done_status::COUNT) != 0;
    if (reply.in_rows) {
        reply.in_rows = false;
        if (!reply.errors.empty()) make_error(reply, reply.error_number, reply.errors, reply.error_line);
        reply.set_finished = true;
    } else if (!reply.errors.empty()) {
        begin_next(reply);
        make_error(reply, reply.error_number, reply.errors, reply.error_line);
        reply.set_finished = true;
    } else if ((status & done_status::SERVER_ERROR) && !(status & done_status::ATTENTION)) {
        begin_next(reply);
        make_error(reply, 0, "the server reported a severe error and gave no message", 0);
        reply.set_finished = true;
    } else if (counted && kind == token::DONE) {
        begin_next(reply);
        reply.result.kind = result_kind_t::OK;
        // A count no s64 holds is no count anyone can trust: unknown, as the other engines read it.
        reply.result.affected_rows = count > (uint64_t)INT64_MAX ? 0 : (int64_t)count;
        reply.result.count_unknown = count > (uint64_t)INT64_MAX;
        reply.set_finished = true;
    } else if (counted && kind != token::DONE) {
        reply.result.rows_uncounted = true;  // counts of code the batch ran
    } else if (kind == token::DONE && !(status & done_status::ATTENTION)) {
        // A statement without a count (NOCOUNT ON, or one that counts nothing). One that ended a
        // transaction gets a result of its own to carry that; any other marks the open result.
        bool open = !reply.set_finished;
        if (!open && reply.ending != transaction_end_t::NONE) {
            begin_next(reply);
            reply.result.kind = result_kind_t::OK;
            reply.set_finished = open = true;
        }
        if (open) reply.result.count_unknown = true;
    }
    if (reply.ending != transaction_end_t::NONE && kind == token::DONE && !(status & done_status::ATTENTION)) {
        reply.result.transaction_ended = reply.ending;
        reply.ending = transaction_end_t::NONE;
    }
    reply.errors.clear();
    if (status & done_status::ATTENTION) {
        reply.attention_acknowledged = true;
        if (reply.mssql) reply.mssql->cancel_acknowledgements++;
        begin_next(reply);
        make_error(reply, 0, "The query was cancelled", 0);
        reply.set_finished = true;
    }
    return taken_t::OK;
}

// Tokens with a 2-byte length that the engine passes over.
taken_t skip_u16_token(packet_reader_t& reader) {
    uint16_t length = read_le16(reader);
    if (reader.failed || !have(reader, length)) return taken_t::SHORT;
    skip_packet_bytes(reader, length);
    return taken_t::OK;
}

taken_t take_loginack(mssql_reply_t& reply, packet_reader_t& reader) {
    uint16_t length = read_le16(reader);
    if (reader.failed || !have(reader, length)) return taken_t::SHORT;
    packet_reader_t body{read_bytes(reader, length)};
    (void)read_u8(body);    // interface
    (void)read_le32(body);  // TDS version
    (void)read_b_varchar(body);
    uint8_t major = read_u8(body), minor = read_u8(body), high = read_u8(body), low = read_u8(body);
    if (body.failed) return taken_t::BAD;
    reply.server_version = base::message("%.%.%", major, minor, high * 256 + low);
    reply.login_acknowledged = true;
    return taken_t::OK;
}

taken_t take_return_value(packet_reader_t& reader, std::string& failure) {
    (void)read_le16(reader);  // ordinal
    (void)read_bytes(reader, (int64_t)read_u8(reader) * 2);
    (void)read_u8(reader);    // status
    (void)read_le32(reader);  // user type
    (void)read_le16(reader);  // flags
    mssql_column_t column;
    std::string type_name;
    taken_t taken = read_type_info(reader, column, type_name, failure);
    if (taken != taken_t::OK) return taken;
    std::string_view value;
    bool is_null;
    return read_value(reader, column, value, is_null);
}

}  // namespace

static mssql_step_t take_tokens(mssql_reply_t& reply, std::string_view bytes, int64_t& consumed, bool complete,
                                std::string& failure) {
    while (consumed < (int64_t)bytes.size()) {
        packet_reader_t reader{bytes};
        reader.position = consumed;
        taken_t taken = taken_t::OK;
        if (reply.row.open) {  // a row some of whose values came before these bytes
            taken = take_row_values(reply, bytes, consumed, failure);
            reader.position = consumed;
        } else {
            const uint8_t kind = read_u8(reader);
            switch (kind) {
                case token::COLMETADATA:  // a row set begins: its columns
                    taken = take_colmetadata(reply, reader, failure);
                    break;
                case token::ROW:     // one row, every value in order
                case token::NBCROW:  // one row with a bitmap of its NULLs first
                    taken = begin_row(reply, reader, kind == token::NBCROW, failure);
                    if (taken != taken_t::OK) break;
                    // Its values are taken as far as they came; the rest with the next bytes.
                    consumed = reader.position;
                    taken = take_row_values(reply, bytes, consumed, failure);
                    reader.position = consumed;
                    break;
                case token::DONE:        // a statement of the batch ended
                case token::DONEPROC:    // a procedure the batch called ended
                case token::DONEINPROC:  // a statement inside a procedure ended
                    taken = take_done(reply, reader, kind);
                    break;
                case token::ERROR:
                case token::INFO:
                    taken = take_message(reply, reader, kind == token::ERROR);
                    break;
                case token::ENVCHANGE:  // database, collation, packet size, transactions
                    taken = take_envchange(reply, reader);
                    break;
                case token::LOGINACK:  // the login was accepted: the server's version
                    taken = take_loginack(reply, reader);
                    break;
                case token::RETURN_VALUE:  // an output parameter: not shown
                    taken = take_return_value(reader, failure);
                    break;
                case token::RETURN_STATUS:  // a procedure's return code: not shown
                case token::OFFSET:         // positions of keywords: not used
                    skip_packet_bytes(reader, 4);
                    taken = reader.failed ? taken_t::SHORT : taken_t::OK;
                    break;
                case token::ORDER:
                case token::TABNAME:
                case token::COLINFO:
                    taken = skip_u16_token(reader);
                    break;
                case token::SSPI: {  // the server's security token of a Windows login
                    uint16_t length = read_le16(reader);
                    if (reader.failed || !have(reader, length)) {
                        taken = taken_t::SHORT;
                        break;
                    }
                    reply.sspi_token = std::string(read_bytes(reader, length));
                    reply.sspi_seen = true;
                    break;
                }
                case token::SESSION_STATE: {  // 4-byte length
                    uint32_t length = read_le32(reader);
                    if (reader.failed || !have(reader, length)) {
                        taken = taken_t::SHORT;
                        break;
                    }
                    skip_packet_bytes(reader, length);
                    break;
                }
                case token::FEATURE_EXT_ACK:  // features: id, 4-byte length, data; 0xFF ends
                    for (;;) {
                        uint8_t id = read_u8(reader);
                        if (reader.failed || id == 0xFF) break;
                        uint32_t length = read_le32(reader);
                        if (reader.failed || !have(reader, length)) {
                            reader.failed = true;
                            break;
                        }
                        skip_packet_bytes(reader, length);
                    }
                    taken = reader.failed ? taken_t::SHORT : taken_t::OK;
                    break;
                default:
                    failure = base::message("lost sync with the server: unknown token 0x% in its reply",
                                            hex_text(std::string(1, (char)kind)).substr(2));
                    return mssql_step_t::LOST_SYNC;
            }
        }
        if (taken == taken_t::BAD) {
            if (failure.empty()) failure = "lost sync with the server: a token of its reply is malformed";
            return mssql_step_t::LOST_SYNC;
        }
        if (taken == taken_t::SHORT) {
            if (!complete) return mssql_step_t::MORE;
            failure = "lost sync with the server: its reply ended inside a token";
            return mssql_step_t::LOST_SYNC;
        }
        consumed = reader.position;
        // A server that sends result sets without end: the rest is still coming, so the
        // connection ends with the query.
        failure = result_sets_stop_reason(reply.more, reply.result, reply.row_bound);
        if (!failure.empty()) return mssql_step_t::LOST_SYNC;
    }
    if (complete && reply.row.open) {
        failure = "lost sync with the server: its reply ended inside a token";
        return mssql_step_t::LOST_SYNC;
    }
    return mssql_step_t::MORE;
}

// Any value built while a reply is read (a value's text, a decoded text, a column's names) may
// find no memory: that ends the query with the result's no-memory sentence, never the program.
mssql_step_t take_mssql_tokens(mssql_reply_t& reply, std::string_view bytes, int64_t& consumed, bool complete,
                               std::string& failure) {
    try {
        return take_tokens(reply, bytes, consumed, complete, failure);
    } catch (const std::bad_alloc&) {
        reply.result.no_memory = true;
        failure = result_stop_reason(reply.result, 0);
        return mssql_step_t::LOST_SYNC;
    }
}

void finish_mssql_reply(mssql_reply_t& reply) {
    if (reply.in_rows) {
        reply.in_rows = false;
        if (!reply.errors.empty()) make_error(reply, reply.error_number, reply.errors, reply.error_line);
    } else if (!reply.errors.empty() && !reply.set_finished) {
        make_error(reply, reply.error_number, reply.errors, reply.error_line);
    }
    if (reply.result.kind == result_kind_t::ROWS && reply.result.columns.empty()) reply.result.kind = result_kind_t::OK;
    if (reply.ending != transaction_end_t::NONE) reply.result.transaction_ended = reply.ending;
    reply.ending = transaction_end_t::NONE;
    reply.result.results_not_kept = reply.not_kept;
}

//============================================================================================
// Batches
//============================================================================================

std::string read_mssql_reply(mssql_t& mssql, mssql_reply_t& reply) {
    byte_buffer_t& buffer = mssql.message;
    buffer.count = 0;
    int64_t consumed = 0;
    int64_t wanted = 0;  // read packets until this many bytes wait, so a long token isn't re-read per packet
    std::string failure;
    for (;;) {
        mssql_packet_t packet;
        // A token the reply's budget has no room for is not gathered: the server chose its length.
        mssql_read_t read = read_mssql_packet(mssql.socket, buffer, packet, &reply.result);
        failure = mssql_read_failure(read, mssql.socket, packet);
        if (read == mssql_read_t::OK && packet.type != tds_packet::REPLY)
            failure = "lost sync with the server: a packet that is not a reply";
        if (read == mssql_read_t::FAILED) failure = "could not read the server's reply";
        if (reply.result.no_memory) failure = result_stop_reason(reply.result, 0);
        if (!failure.empty()) break;
        reply.spid = packet.spid;
        if (!packet.last && buffer.count - consumed < wanted) continue;
        if (take_mssql_tokens(reply, buffer.view(), consumed, packet.last, failure) == mssql_step_t::LOST_SYNC) break;
        if (packet.last) {
            release_large_buffer(buffer);
            return {};
        }
        // Drop what was taken; what is left is the start of a token the next packets complete.
        int64_t left = buffer.count - consumed;
        std::memmove(buffer.data, buffer.data + consumed, (size_t)left);
        buffer.count = left;
        consumed = 0;
        wanted = left * 2;
    }
    close_mssql_socket(mssql);
    release_large_buffer(buffer);
    return failure;
}

result_t run_mssql_batch(mssql_t& mssql, std::string_view sql, int64_t row_limit, query_progress_t* progress,
                         std::vector<result_t>* more, int64_t result_limit, int64_t row_bound) {
    mssql_reply_t reply;
    reply.mssql = &mssql;
    reply.result.row_limit = row_limit;
    reply.result.progress = progress;
    reply.more = more;
    reply.result_limit = result_limit;
    reply.row_bound = row_bound;
    socket_t& socket = mssql.socket;
    if (socket.handle == NO_SOCKET) {
        set_not_connected(reply.result);
        return std::move(reply.result);
    }
    // ALL_HEADERS with the transaction descriptor (one request outstanding), then the text.
    byte_buffer_t payload;
    append_le32(payload, 22);
    append_le32(payload, 18);
    append_le16(payload, 2);
    append_le32(payload, (uint32_t)mssql.transaction_id);
    append_le32(payload, (uint32_t)(mssql.transaction_id >> 32));
    append_le32(payload, 1);
    append_bytes(payload, utf16_of(sql));
    int64_t sent_before;
    bool sent;
    {
        std::lock_guard<std::mutex> lock(mssql.write_lock);
        sent_before = socket.sent;
        mssql.outgoing.count = 0;
        append_mssql_packets(mssql.outgoing, tds_packet::SQL_BATCH, payload.view(), mssql.packet_size);
        sent = write_socket_bytes(socket, mssql.outgoing.data, mssql.outgoing.count);
        release_large_buffer(mssql.outgoing);
    }
    if (!sent) {
        set_send_failure(reply.result, socket, sent_before, mssql.transaction_id != 0 || mssql.implicit_transactions);
        close_mssql_socket(mssql);
        return std::move(reply.result);
    }
    std::string failure = read_mssql_reply(mssql, reply);
    if (!failure.empty()) {
        set_reply_failure(reply.result, socket, failure);
        reply.result.results_not_kept = reply.not_kept;
        return std::move(reply.result);
    }
    finish_mssql_reply(reply);
    return std::move(reply.result);
}

}  // namespace zevod
