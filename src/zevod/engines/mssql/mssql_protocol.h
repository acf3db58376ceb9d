// TDS 7.4, client side: packet framing, the pre-login exchange (with the TLS handshake carried in
// pre-login packets), LOGIN7 with SQL logins, SQL batches, the attention message, and the token
// stream of replies decoded by an explicit state machine over the token type into result_t. Every
// length is checked before anything is read; a reply that makes no sense is "lost sync" and the
// caller drops the connection.
//
// Called by the adapter layer (mssql.cpp); take_mssql_tokens and format_mssql_value also by the
// fuzz target and the tests, without a socket.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zevod/code_page.h"
#include "zevod/engines/mssql/mssql.h"

namespace zevod {

// Packet types.
namespace tds_packet {
inline constexpr uint8_t SQL_BATCH = 1;
inline constexpr uint8_t REPLY = 4;
inline constexpr uint8_t ATTENTION = 6;
inline constexpr uint8_t LOGIN7 = 16;
inline constexpr uint8_t PRELOGIN = 18;
inline constexpr uint8_t SSPI = 17;  // a client security token of a Windows login
}  // namespace tds_packet

inline constexpr uint32_t TDS_VERSION_74 = 0x74000004;
inline constexpr int64_t TDS_HEADER = 8;
inline constexpr int64_t TDS_MAX_LOGIN_EXCHANGES = 8;

// Pre-login encryption answers.
enum class tds_encryption_t : uint8_t { OFF = 0, ON = 1, NOT_SUPPORTED = 2, REQUIRED = 3 };

//============================================================================================
// Framing
//============================================================================================

// Cuts the payload into packets of at most `packet_size` bytes (header included) of the type;
// the last one carries the end-of-message status. `spid` is left 0.
void append_mssql_packets(byte_buffer_t& out, uint8_t type, std::string_view payload, uint32_t packet_size);

enum class mssql_read_t : uint8_t {
    OK = 0,
    FAILED = 1,     // the socket failed (its lost / timed_out flags say how)
    LOST_SYNC = 2,  // the packet header is impossible
    TOO_LONG = 3,   // the message would pass the socket's message limit
    NO_MEMORY = 4,  // the buffer could not grow to what arrived
};

// Reads one packet and appends its payload to `buffer`; sets `last` on the end of a message and
// gives the header's type and SPID.
struct mssql_packet_t {
    uint8_t type = 0;
    bool last = false;
    uint16_t spid = 0;
    int64_t message_bytes = 0;  // the message's bytes with this packet's payload
};
// A packet whose payload would grow the buffer past what the `budget` result has room for
// (hold_read_growth, which sets its no_memory) is NO_MEMORY before any of it is read.
mssql_read_t read_mssql_packet(socket_t& socket, byte_buffer_t& buffer, mssql_packet_t& packet,
                               result_t* budget = nullptr);
// The sentence for a read that failed other than by the socket; empty for OK and FAILED.
std::string mssql_read_failure(mssql_read_t read, const socket_t& socket, const mssql_packet_t& packet);

//============================================================================================
// Pre-login and login
//============================================================================================

// The client's pre-login payload: version, encryption wish, no instance, thread id 0, MARS off.
std::string mssql_prelogin_payload(tds_encryption_t encryption);
// The server's encryption answer from its pre-login payload; false when malformed.
bool read_mssql_prelogin(std::string_view payload, tds_encryption_t& encryption);
// The password's login form: UTF-16LE, each byte with its nibbles swapped, then XOR 0xA5.
std::string mssql_obfuscated_password(std::string_view password);
// The LOGIN7 payload of a SQL login, or of a Windows login with the first security token
// (`sspi` not empty: user and password are then empty).
std::string mssql_login7_payload(std::string_view host_name, std::string_view user, std::string_view password,
                                 std::string_view application_name, std::string_view server_name,
                                 std::string_view database, uint32_t packet_size, std::string_view sspi = {});
// Opens the socket, negotiates encryption (full TLS when the target asks for it; a server that
// requires TLS of a connection without it is refused plainly), logs in and takes the login
// reply. On failure the socket is closed and mssql.common.error holds the message.
bool connect_mssql(mssql_t& mssql, const connection_target_t& target, std::string_view database,
                   std::string_view application_name, socket_interrupt_t* interrupt);

// UTF-16LE bytes of UTF-8 text (invalid bytes become U+FFFD).
std::string utf16_of(std::string_view text);
// Appends the UTF-8 text of UTF-16LE bytes: surrogate pairs joined, a lone surrogate as U+FFFD,
// a trailing odd byte dropped. Returns whether anything was replaced or dropped (the text then
// can't be had back as the bytes).
bool decode_utf16(std::string_view bytes, std::string& out);
// The same for UTF-16LE text that comes in pieces cut anywhere: what a cut leaves unfinished (a
// unit's first byte, a high surrogate) waits in the carry for the next piece; finish_utf16 ends
// the text as decode_utf16 ends it and returns what it returns for the whole text.
struct utf16_carry_t {
    uint32_t high = 0;   // a high surrogate waiting for its pair; 0: none
    int odd = -1;        // a unit's first byte; -1: none
    bool lossy = false;  // a unit so far was replaced
};
void decode_utf16_piece(utf16_carry_t& carry, std::string_view bytes, std::string& out);
bool finish_utf16(utf16_carry_t& carry, std::string& out);

//============================================================================================
// Replies
//============================================================================================

// One column of the current row set, as COLMETADATA described it.
struct mssql_column_t {
    uint8_t type = 0;
    uint32_t max_length = 0;  // of the type info; 0xFFFF for (max) types sent in parts
    uint8_t precision = 0;
    uint8_t scale = 0;
    bool parts = false;  // the value travels in chunks (PLP)
    code_page_t page;    // of a one-byte character type
    bool notice_given = false;
};

// A row taken as its bytes arrive: its values one column at a time, and a long value (sent in
// parts, or text, ntext and image) written into its cell piece by piece, so that neither the row
// nor the value is ever gathered whole beside the cell it becomes.
struct mssql_row_t {
    bool open = false;      // a ROW or NBCROW began and its last value has not come
    bool kept = false;      // within the row limit: its cells are held
    size_t column = 0;      // the column whose value comes next
    std::string null_bits;  // of an NBCROW; empty for a ROW
    // The long value under way in `column`:
    bool in_value = false;   // its length came and its bytes are coming
    bool one_run = false;    // text, ntext, image: one run of `left` bytes, without chunk lengths
    uint32_t left = 0;       // bytes of the current chunk yet to come; 0: a chunk length is next
    int64_t received = 0;    // its bytes so far
    int64_t first_byte = 0;  // where its cell begins in the cell bytes
    utf16_carry_t utf16;
    std::string held;  // code page text: the start of a character the last piece cut
    bool lossy = false;
};

// The decoding state of one reply.
struct mssql_reply_t {
    mssql_t* mssql = nullptr;  // ENVCHANGE and attention counts go here; may be null (fuzzing)
    result_t result;           // the result set being read
    std::vector<result_t>* more = nullptr;
    int64_t result_limit = 0;
    int64_t row_bound = 0;  // more rows in one set end the reply (result_stop_reason); 0: none
    int64_t kept_sets = 0;
    results_not_kept_t not_kept;
    std::vector<mssql_column_t> columns;
    bool set_finished = false;  // `result` holds a finished set that another may follow
    bool in_rows = false;       // a COLMETADATA came and its DONE has not
    std::string errors;         // error texts since the last DONE
    int64_t error_number = 0;
    int64_t error_line = 0;
    // How the transaction ended (ENVCHANGE 9, 10, 17), for the result of the statement whose DONE
    // comes next: the change arrives before it.
    transaction_end_t ending = transaction_end_t::NONE;
    bool attention_acknowledged = false;
    bool login_acknowledged = false;
    bool sspi_seen = false;  // the server sent a security token of a Windows login
    std::string sspi_token;
    std::string server_version;  // from LOGINACK
    uint16_t spid = 0;           // of the reply's packets: the session's number
    std::string scratch;         // code page conversions
    mssql_row_t row;             // the row being taken
};

enum class mssql_step_t : uint8_t {
    MORE = 0,       // every whole token of the bytes was taken; more bytes are wanted
    LOST_SYNC = 1,  // a token makes no sense; `failure` says why
};
// Takes every whole token from `bytes` starting at `consumed` (moved past them), and of a row as
// much as has come: its values one by one and a long value's chunks as they arrive (reply.row
// keeps its place). With `complete` (the message has ended) a token cut short is lost sync.
mssql_step_t take_mssql_tokens(mssql_reply_t& reply, std::string_view bytes, int64_t& consumed, bool complete,
                               std::string& failure);
// Ends the reply: the last result set is finished as the tokens left it.
void finish_mssql_reply(mssql_reply_t& reply);

// The display text of one non-NULL value of the column type (UTF-8); binary as 0x hex. `lossy`,
// when given, is set when the text can't be had back as the value's bytes (decode_code_page,
// decode_utf16).
std::string format_mssql_value(const mssql_column_t& column, std::string_view bytes, std::string& scratch,
                               bool* lossy = nullptr);
// The Windows code page of a 5-byte collation; 0 when unknown.
uint32_t mssql_collation_code_page(std::string_view collation);

//============================================================================================
// Batches
//============================================================================================

// Sends the batch (under the write lock) and reads the whole reply.
result_t run_mssql_batch(mssql_t& mssql, std::string_view sql, int64_t row_limit, query_progress_t* progress,
                         std::vector<result_t>* more, int64_t result_limit, int64_t row_bound = 0);
// Reads one whole reply into `reply`; gives the failure text (empty on success). The socket is
// closed on failure.
std::string read_mssql_reply(mssql_t& mssql, mssql_reply_t& reply);

}  // namespace zevod
