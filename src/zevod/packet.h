// Packet buffers and readers: the toolkit the network engines build their messages with and
// take received messages apart with. A `packet_reader_t` never reads past the end of its bytes:
// a short or malformed read sets its sticky `failed` flag and gives 0 (or an empty view), so an
// engine reads a whole message and checks `failed` once. MariaDB/MySQL and TDS are
// little-endian; PostgreSQL messages and the TDS packet header are big-endian.
// Used by the MariaDB/MySQL, PostgreSQL and SQL Server engines and by the TLS layer.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace zevod {

//============================================================================================
// Reading
//============================================================================================

// A cursor over one received message. `bytes` is not owned; views it hands out stay valid as
// long as the message does. Invariant: 0 <= position <= bytes.size().
struct packet_reader_t {
    std::string_view bytes;
    int64_t position = 0;
    bool failed = false;  // a read ran past the end or was malformed; never cleared
};

uint8_t read_u8(packet_reader_t& reader);
uint16_t read_le16(packet_reader_t& reader);
uint32_t read_le24(packet_reader_t& reader);
uint32_t read_le32(packet_reader_t& reader);
uint64_t read_le64(packet_reader_t& reader);
// n bytes (0 to 8), least significant first; n outside 0..8 fails. n = 0 gives 0 and succeeds.
uint64_t read_little_endian(packet_reader_t& reader, int64_t n);
uint16_t read_be16(packet_reader_t& reader);
uint32_t read_be32(packet_reader_t& reader);
// The big-endian word at `at`, in one load; the caller has checked the four bytes are there.
inline uint32_t be32_at(const uint8_t* at) {
    uint32_t word;
    std::memcpy(&word, at, 4);
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap32(word);
    return word;
}
// The next n bytes as a view into `bytes` (no copy); a negative n fails.
std::string_view read_bytes(packet_reader_t& reader, int64_t n);
std::string_view read_text(packet_reader_t& reader, int64_t n);
// The bytes up to the next zero byte; the position moves past the zero. No zero: fails.
std::string_view read_zero_terminated_text(packet_reader_t& reader);
void skip_packet_bytes(packet_reader_t& reader, int64_t n);
// Bytes left to read; 0 once failed. Reads nothing and never sets `failed`.
int64_t packet_bytes_left(const packet_reader_t& reader);

//============================================================================================
// Writing
//============================================================================================

// A growable byte array owned by a connection state (send and receive buffers) or a local.
// It is reused from message to message by setting `count` back. Storage grows by doubling; from
// base::BIG_BLOCK bytes on it is a big block, grown without copying its bytes.
struct byte_buffer_t {
    uint8_t* data = nullptr;
    int64_t count = 0;
    int64_t capacity = 0;

    byte_buffer_t() = default;
    byte_buffer_t(const byte_buffer_t& other);
    byte_buffer_t(byte_buffer_t&& other) noexcept;
    byte_buffer_t& operator=(const byte_buffer_t& other);
    byte_buffer_t& operator=(byte_buffer_t&& other) noexcept;
    ~byte_buffer_t();

    std::string_view view() const { return {(const char*)data, (size_t)count}; }
};

// Makes the count n. When n exceeds the capacity the storage grows to the larger of n and twice
// the old capacity. Bytes between the old and the new count are not cleared: the caller writes
// them. A negative n is a programmer error; running out of memory is fatal.
void grow_buffer(byte_buffer_t& buffer, int64_t n);
// The same, but a failed growth leaves the buffer as it was and answers false.
bool try_grow_buffer(byte_buffer_t& buffer, int64_t n);
// The capacity a buffer of `capacity` has once grown to hold n bytes.
int64_t grown_buffer_capacity(int64_t capacity, int64_t n);
// Frees the storage when the capacity is above 1 MiB (one large reply must not hold its memory
// for the life of the connection); a smaller buffer is left as it is, count included.
void release_large_buffer(byte_buffer_t& buffer);

void append_u8(byte_buffer_t& buffer, uint8_t value);
void append_le16(byte_buffer_t& buffer, uint32_t value);  // the low 16 bits
void append_le32(byte_buffer_t& buffer, uint32_t value);
void append_be16(byte_buffer_t& buffer, uint32_t value);  // the low 16 bits
void append_be32(byte_buffer_t& buffer, uint32_t value);
void append_bytes(byte_buffer_t& buffer, std::string_view bytes);
void append_zero_terminated_text(byte_buffer_t& buffer, std::string_view text);

// Stores a copy of `text` in `field`; an empty text leaves the field empty without storage.
void replace_owned_string(std::string& field, std::string_view text);

}  // namespace zevod
