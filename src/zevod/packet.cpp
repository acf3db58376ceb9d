// Packet buffers and readers (see packet.h). Every read goes through `take`, the one place that
// checks the sticky flag and the bytes left, so no read can pass the end of a message.
#include "zevod/packet.h"

#include <cstdlib>
#include <cstring>

#include "base/big_block.h"
#include "base/fatal.h"

namespace zevod {

//============================================================================================
// Reading
//============================================================================================

// The next n bytes, or null after marking the reader failed. Position stays on failure.
static const uint8_t* take(packet_reader_t& reader, int64_t n) {
    if (reader.failed || n < 0 || (int64_t)reader.bytes.size() - reader.position < n) {
        reader.failed = true;
        return nullptr;
    }
    const uint8_t* at = (const uint8_t*)reader.bytes.data() + reader.position;
    reader.position += n;
    return at;
}

uint64_t read_little_endian(packet_reader_t& reader, int64_t n) {
    if (n > 8) {
        reader.failed = true;
        return 0;
    }
    const uint8_t* at = take(reader, n);
    if (!at) return 0;
    uint64_t value = 0;
    for (int64_t k = 0; k < n; k++) value |= (uint64_t)at[k] << (8 * k);
    return value;
}

uint8_t read_u8(packet_reader_t& reader) {
    return (uint8_t)read_little_endian(reader, 1);
}
uint16_t read_le16(packet_reader_t& reader) {
    return (uint16_t)read_little_endian(reader, 2);
}
uint32_t read_le24(packet_reader_t& reader) {
    return (uint32_t)read_little_endian(reader, 3);
}
uint32_t read_le32(packet_reader_t& reader) {
    return (uint32_t)read_little_endian(reader, 4);
}
uint64_t read_le64(packet_reader_t& reader) {
    return read_little_endian(reader, 8);
}

uint16_t read_be16(packet_reader_t& reader) {
    const uint8_t* at = take(reader, 2);
    return at ? (uint16_t)(at[0] << 8 | at[1]) : 0;
}

uint32_t read_be32(packet_reader_t& reader) {
    const uint8_t* at = take(reader, 4);
    return at ? be32_at(at) : 0;
}

std::string_view read_bytes(packet_reader_t& reader, int64_t n) {
    const uint8_t* at = take(reader, n);
    return at ? std::string_view((const char*)at, (size_t)n) : std::string_view();
}

std::string_view read_text(packet_reader_t& reader, int64_t n) {
    return read_bytes(reader, n);
}

std::string_view read_zero_terminated_text(packet_reader_t& reader) {
    int64_t left = packet_bytes_left(reader);
    const char* start = reader.bytes.data() + reader.position;
    const void* zero = left > 0 ? std::memchr(start, 0, (size_t)left) : nullptr;
    if (!zero) {
        reader.failed = true;
        return {};
    }
    int64_t length = (const char*)zero - start;
    reader.position += length + 1;
    return {start, (size_t)length};
}

void skip_packet_bytes(packet_reader_t& reader, int64_t n) {
    take(reader, n);
}

int64_t packet_bytes_left(const packet_reader_t& reader) {
    return reader.failed ? 0 : (int64_t)reader.bytes.size() - reader.position;
}

//============================================================================================
// Writing
//============================================================================================

// Storage of BIG_BLOCK bytes or more is a big block; smaller storage comes from the heap. The
// capacity says which, since it only grows.
static bool is_big_block(int64_t capacity) {
    return (size_t)capacity >= base::BIG_BLOCK;
}

static void free_storage(uint8_t* data, int64_t capacity) {
    if (is_big_block(capacity))
        base::free_big_block(data, (size_t)capacity);
    else
        std::free(data);
}

byte_buffer_t::byte_buffer_t(const byte_buffer_t& other) {
    *this = other;
}

byte_buffer_t::byte_buffer_t(byte_buffer_t&& other) noexcept
    : data(other.data), count(other.count), capacity(other.capacity) {
    other.data = nullptr;
    other.count = other.capacity = 0;
}

byte_buffer_t& byte_buffer_t::operator=(const byte_buffer_t& other) {
    if (this != &other) {
        count = 0;
        append_bytes(*this, other.view());
    }
    return *this;
}

byte_buffer_t& byte_buffer_t::operator=(byte_buffer_t&& other) noexcept {
    if (this != &other) {
        free_storage(data, capacity);
        data = other.data;
        count = other.count;
        capacity = other.capacity;
        other.data = nullptr;
        other.count = other.capacity = 0;
    }
    return *this;
}

byte_buffer_t::~byte_buffer_t() {
    free_storage(data, capacity);
}

static int64_t asked_capacity(int64_t capacity, int64_t n) {
    return n > 2 * capacity ? n : 2 * capacity;
}

int64_t grown_buffer_capacity(int64_t capacity, int64_t n) {
    if (n <= capacity) return capacity;
    int64_t asked = asked_capacity(capacity, n);
    return is_big_block(asked) ? (int64_t)base::big_block_size((size_t)asked) : asked;
}

// A large buffer (a fetched result's cell bytes) grows as a big block: its pages move, its bytes
// don't, so it is never held twice and costs no copy, however large it gets. Crossing into a big
// block copies the heap storage once, which is smaller than BIG_BLOCK.
bool try_grow_buffer(byte_buffer_t& buffer, int64_t n) {
    base::fatal_if(n < 0, "A buffer was grown to a negative count.");
    if (n > buffer.capacity) {
        int64_t capacity = asked_capacity(buffer.capacity, n);
        void* data = nullptr;
        if (!is_big_block(capacity)) {
            data = std::realloc(buffer.data, (size_t)capacity);
        } else if (is_big_block(buffer.capacity)) {
            data = base::grow_big_block(buffer.data, (size_t)buffer.capacity, (size_t)capacity);
        } else {
            data = base::new_big_block((size_t)capacity);
            if (data) {
                if (buffer.capacity > 0) std::memcpy(data, buffer.data, (size_t)buffer.capacity);  // as realloc keeps
                std::free(buffer.data);
            }
        }
        if (!data) return false;
        buffer.data = (uint8_t*)data;
        buffer.capacity = grown_buffer_capacity(buffer.capacity, n);
    }
    buffer.count = n;
    return true;
}

void grow_buffer(byte_buffer_t& buffer, int64_t n) {
    base::fatal_if(!try_grow_buffer(buffer, n), "Out of memory while growing a packet buffer.");
}

void release_large_buffer(byte_buffer_t& buffer) {
    if (buffer.capacity > 1048576) buffer = byte_buffer_t();
}

void append_bytes(byte_buffer_t& buffer, std::string_view bytes) {
    if (bytes.empty()) return;
    int64_t at = buffer.count;
    grow_buffer(buffer, at + (int64_t)bytes.size());
    std::memcpy(buffer.data + at, bytes.data(), bytes.size());
}

// Appends `size` bytes of `value`, least significant first, or most significant first.
static void append_integer(byte_buffer_t& buffer, uint32_t value, int size, bool big_endian) {
    int64_t at = buffer.count;
    grow_buffer(buffer, at + size);
    for (int k = 0; k < size; k++) {
        int shift = 8 * (big_endian ? size - 1 - k : k);
        buffer.data[at + k] = (uint8_t)(value >> shift);
    }
}

void append_u8(byte_buffer_t& buffer, uint8_t value) {
    append_integer(buffer, value, 1, false);
}
void append_le16(byte_buffer_t& buffer, uint32_t value) {
    append_integer(buffer, value, 2, false);
}
void append_le32(byte_buffer_t& buffer, uint32_t value) {
    append_integer(buffer, value, 4, false);
}
void append_be16(byte_buffer_t& buffer, uint32_t value) {
    append_integer(buffer, value, 2, true);
}
void append_be32(byte_buffer_t& buffer, uint32_t value) {
    append_integer(buffer, value, 4, true);
}

void append_zero_terminated_text(byte_buffer_t& buffer, std::string_view text) {
    append_bytes(buffer, text);
    append_u8(buffer, 0);
}

void replace_owned_string(std::string& field, std::string_view text) {
    if (text.empty())
        std::string().swap(field);
    else
        field.assign(text);
}

}  // namespace zevod
