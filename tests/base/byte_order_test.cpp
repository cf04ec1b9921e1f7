#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "base/ByteOrder.h"
#include "base/ByteReader.h"
#include "base/ByteWriter.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Each value stands in memory lowest byte first, whatever the host's order; the raw helpers,
// the writer and the reader all agree on it.
TEST(ByteOrderTest, ValuesAreStoredLowestByteFirst) {
    const struct {
        std::uint64_t value;
        int width;  // bytes
        Bytes bytes;
    } cases[] = {
        {0x1234, 2, {0x34, 0x12}},
        {0xFFFE, 2, {0xFE, 0xFF}},
        {0xDEADBEEF, 4, {0xEF, 0xBE, 0xAD, 0xDE}},
        {0x00000080, 4, {0x80, 0x00, 0x00, 0x00}},
        {0x0102030405060708ull, 8, {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}},
        {0x8000000000000001ull, 8, {0x01, 0, 0, 0, 0, 0, 0, 0x80}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        Bytes raw(static_cast<std::size_t>(c.width), 0xAA);
        ByteWriter w;
        std::uint64_t read = 0;
        ByteReader r(c.bytes);
        switch (c.width) {
            case 2:
                PutU16(raw.data(), static_cast<std::uint16_t>(c.value));
                EXPECT_EQ(GetU16(c.bytes.data()), c.value);
                w.WriteU16(static_cast<std::uint16_t>(c.value));
                read = r.ReadU16();
                break;
            case 4:
                PutU32(raw.data(), static_cast<std::uint32_t>(c.value));
                EXPECT_EQ(GetU32(c.bytes.data()), c.value);
                w.WriteU32(static_cast<std::uint32_t>(c.value));
                read = r.ReadU32();
                break;
            default:
                PutU64(raw.data(), c.value);
                EXPECT_EQ(GetU64(c.bytes.data()), c.value);
                w.WriteU64(c.value);
                read = r.ReadU64();
                break;
        }
        EXPECT_EQ(raw, c.bytes);
        EXPECT_EQ(w.Bytes(), c.bytes);
        EXPECT_EQ(read, c.value);
        EXPECT_TRUE(r.Ok());
        EXPECT_EQ(r.Remaining(), 0u);
    }
}

}  // namespace
