#include "zevod/packet.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "base/big_block.h"

using namespace zevod;

namespace packet_test {

// One read on a fresh reader over `bytes`, with what it must give and where it leaves the reader.
struct read_case_t {
    const char* name;
    std::string_view bytes;
    std::function<uint64_t(packet_reader_t&)> read;
    uint64_t value;
    int64_t position;
    bool failed;
};

TEST(PacketReader, IntegerReads) {
    using namespace std::string_view_literals;
    read_case_t cases[] = {
        {"u8", "\xFE"sv, read_u8, 0xFE, 1, false},
        {"le16", "\x01\x02"sv, read_le16, 0x0201, 2, false},
        {"le24", "\x01\x02\x03"sv, read_le24, 197121, 3, false},
        {"le32", "\x01\x02\x03\x04\x05"sv, read_le32, 0x04030201, 4, false},
        {"le64", "\x01\x02\x03\x04\x05\x06\x07\x88"sv, read_le64, 0x8807060504030201ull, 8, false},
        {"be16", "\x01\x02"sv, read_be16, 258, 2, false},
        {"be32", "\x01\x02\x03\x04"sv, read_be32, 0x01020304, 4, false},
        {"le32 short", "\x01\x02\x03"sv, read_le32, 0, 0, true},
        {"be16 short", "\x01"sv, read_be16, 0, 0, true},
        {"be32 short", "\x01\x02\x03"sv, read_be32, 0, 0, true},
        {"u8 empty", ""sv, read_u8, 0, 0, true},
        {"n 0", ""sv, [](packet_reader_t& r) { return read_little_endian(r, 0); }, 0, 0, false},
        {"n 5", "\x01\x02\x03\x04\x05\x06"sv, [](packet_reader_t& r) { return read_little_endian(r, 5); },
         0x0504030201ull, 5, false},
        {"n 9", "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A"sv,
         [](packet_reader_t& r) { return read_little_endian(r, 9); }, 0, 0, true},
        {"n -1", "\x01"sv, [](packet_reader_t& r) { return read_little_endian(r, -1); }, 0, 0, true},
    };
    for (auto& c : cases) {
        packet_reader_t reader{c.bytes};
        EXPECT_EQ(c.read(reader), c.value) << c.name;
        EXPECT_EQ(reader.position, c.position) << c.name;
        EXPECT_EQ(reader.failed, c.failed) << c.name;
    }
}

TEST(PacketReader, FailureIsStickyAndPositionStays) {
    packet_reader_t reader{std::string_view("\x0A\x0B\x0C\x0D", 4)};
    EXPECT_EQ(read_u8(reader), 0x0A);
    EXPECT_EQ(packet_bytes_left(reader), 3);
    EXPECT_EQ(read_le32(reader), 0u);  // 3 left, 4 wanted
    EXPECT_TRUE(reader.failed);
    EXPECT_EQ(reader.position, 1);
    EXPECT_EQ(read_u8(reader), 0);  // a byte is there, but the reader has failed
    EXPECT_EQ(read_bytes(reader, 0), "");
    EXPECT_EQ(reader.position, 1);
    EXPECT_EQ(packet_bytes_left(reader), 0);
}

TEST(PacketReader, ByteAndTextReads) {
    struct {
        const char* name;
        std::string_view bytes;
        int64_t skip;  // bytes skipped first
        int64_t n;     // -2: zero-terminated read
        std::string_view text;
        int64_t position;
        bool failed;
    } cases[] = {
        {"bytes", "abcdef", 1, 3, "bcd", 4, false},
        {"zero bytes at the end", "ab", 2, 0, "", 2, false},
        {"past the end", "abc", 1, 3, "", 1, true},
        {"negative count", "abc", 0, -1, "", 0, true},
        {"terminated", std::string_view("ab\0cd", 5), 0, -2, "ab", 3, false},
        {"zero at position", std::string_view("ab\0cd", 5), 2, -2, "", 3, false},
        {"no zero", "abcd", 1, -2, "", 1, true},
        {"nothing left", "ab", 2, -2, "", 2, true},
    };
    for (auto& c : cases) {
        packet_reader_t reader{c.bytes};
        skip_packet_bytes(reader, c.skip);
        ASSERT_FALSE(reader.failed) << c.name;
        std::string_view got = c.n == -2 ? read_zero_terminated_text(reader) : read_text(reader, c.n);
        EXPECT_EQ(got, c.text) << c.name;
        EXPECT_EQ(reader.position, c.position) << c.name;
        EXPECT_EQ(reader.failed, c.failed) << c.name;
        // Views point into the message; nothing is copied.
        if (!got.empty()) {
            EXPECT_EQ(got.data(), c.bytes.data() + c.skip) << c.name;
        }
    }
    packet_reader_t reader{std::string_view("abc")};
    skip_packet_bytes(reader, 4);
    EXPECT_TRUE(reader.failed);
    EXPECT_EQ(reader.position, 0);
}

TEST(ByteBuffer, AppendsInBothByteOrders) {
    byte_buffer_t buffer;
    append_be32(buffer, 16909060);
    append_le32(buffer, 16909060);
    append_le16(buffer, 65536 + 2);
    append_be16(buffer, 0x1234);
    append_u8(buffer, 0xFF);
    append_zero_terminated_text(buffer, "hi");
    append_zero_terminated_text(buffer, "");
    append_bytes(buffer, "");
    EXPECT_EQ(buffer.view(), std::string_view("\x01\x02\x03\x04\x04\x03\x02\x01\x02\x00\x12\x34\xFFhi\0\0", 17));
}

TEST(ByteBuffer, GrowthAndRelease) {
    struct {
        int64_t capacity, n, grown;
    } cases[] = {{100, 150, 200}, {100, 250, 250}, {100, 80, 100}, {0, 1, 1}, {0, 0, 0}};
    for (auto& c : cases) {
        byte_buffer_t buffer;
        grow_buffer(buffer, c.capacity);
        buffer.count = 0;
        grow_buffer(buffer, c.n);
        EXPECT_EQ(buffer.capacity, c.grown) << c.capacity << " to " << c.n;
        EXPECT_EQ(buffer.count, c.n);
    }
    struct {
        int64_t capacity;
        bool freed;
    } releases[] = {{1048576, false}, {1048577, true}, {10, false}};
    for (auto& r : releases) {
        byte_buffer_t buffer;
        grow_buffer(buffer, r.capacity);
        buffer.count = 5;
        release_large_buffer(buffer);
        EXPECT_EQ(buffer.capacity, r.freed ? 0 : r.capacity);
        EXPECT_EQ(buffer.count, r.freed ? 0 : 5);
        EXPECT_EQ(buffer.data == nullptr, r.freed);
    }
}

TEST(ByteBuffer, CopiesAndMovesOwnTheirBytes) {
    byte_buffer_t a;
    append_bytes(a, "hello");
    byte_buffer_t b = a;
    append_bytes(a, "!");
    EXPECT_EQ(b.view(), "hello");
    byte_buffer_t c = std::move(a);
    EXPECT_EQ(c.view(), "hello!");
    EXPECT_EQ(a.data, nullptr);
    b = c;
    EXPECT_EQ(b.view(), "hello!");
    std::string field = "old";
    replace_owned_string(field, "new text");
    EXPECT_EQ(field, "new text");
    replace_owned_string(field, "");
    EXPECT_TRUE(field.empty());
}

// Grows a buffer by appending, step by step, bytes that say where they are, then checks every
// byte: across the heap's sizes, into a big block (from empty, from a small or a nearly big heap
// block) and on through the big block's own growth, with the count set back between steps.
TEST(ByteBuffer, GrowthAcrossSizesKeepsEveryByte) {
    const int64_t BIG = (int64_t)base::BIG_BLOCK;
    auto byte_at = [](int64_t i) { return (uint8_t)(i * 131 + (i >> 9) + (i >> 17)); };
    struct case_t {
        const char* name;
        std::vector<int64_t> steps;  // bytes appended per step; a negative step sets the count back
    } cases[] = {
        {"small steps from the heap into a big block and through its doublings", std::vector<int64_t>(6000, 1499)},
        {"one step from empty to a big block, then small ones", {2 * BIG + 3, 1, 17, 4096, BIG + 5}},
        {"from a small heap block straight to a large big block", {100, 4 * BIG + 1}},
        {"from a heap block just under the big size", {BIG - 1, 2, BIG, 3 * BIG + 11}},
        {"set back, then grown past where it was", {BIG + 7, -BIG, 2 * BIG + 1, -7, 20 * BIG}},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        byte_buffer_t buffer;
        for (int64_t step : c.steps) {
            if (step < 0) {
                buffer.count += step;
                continue;
            }
            const int64_t at = buffer.count;
            grow_buffer(buffer, at + step);
            for (int64_t i = at; i < at + step; i++) buffer.data[i] = byte_at(i);
            ASSERT_GE(buffer.capacity, buffer.count);
        }
        int64_t wrong = -1;
        for (int64_t i = 0; i < buffer.count && wrong < 0; i++)
            if (buffer.data[i] != byte_at(i)) wrong = i;
        EXPECT_EQ(wrong, -1) << "of " << buffer.count << " bytes";

        // Copies and moves of a big block own their bytes; a released one is gone.
        byte_buffer_t copy = buffer;
        byte_buffer_t moved = std::move(buffer);
        EXPECT_EQ(buffer.data, nullptr);
        EXPECT_TRUE(copy.view() == moved.view());
        copy = byte_buffer_t();
        release_large_buffer(moved);
        EXPECT_EQ(moved.data, nullptr);
    }
}

TEST(ByteBufferDeathTest, NegativeCountIsMisuse) {
    byte_buffer_t buffer;
    EXPECT_DEATH(grow_buffer(buffer, -1), "negative count");
}

}  // namespace
