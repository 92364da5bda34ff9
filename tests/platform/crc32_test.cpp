// crc32_test.cpp -- the ZIP CRC-32: its table, known values, and the sliced loop against the
// plain byte-at-a-time definition for every length and alignment around the word steps.
#include "platform/crc32.h"

#include <gtest/gtest.h>

#include <string>

#include "support/zip_builder.h"

namespace {

TEST(Crc32, TableAndKnownValues) {
    BuildCrcTable();
    EXPECT_EQ(Crc32Step(0, 1), 0x77073096u);  // table entry 1
    EXPECT_EQ(Crc32Step(0, 255), 0x2D02EF8Du);
    const std::string check = "123456789";
    EXPECT_EQ(~Crc32Update(0xFFFFFFFF, check.data(), check.size()), 0xCBF43926u);
    EXPECT_EQ(Crc32Update(0x12345678, check.data(), 0), 0x12345678u);
}

TEST(Crc32, SlicedLoopEqualsTheBytewiseDefinition) {
    Bytes data(1200);
    uint32_t x = 1;
    for (auto& b : data) {
        x = x * 1664525 + 1013904223;
        b = static_cast<uint8_t>(x >> 24);
    }
    for (size_t offset = 0; offset < 16; ++offset) {
        for (size_t length : {0,  1,  7,   8,   15,  16,  17,  31,  33,  63,  64,   65,
                              79, 80, 127, 128, 129, 143, 191, 192, 255, 256, 1000, 1183}) {
            if (offset + length > data.size()) continue;
            SCOPED_TRACE("offset " + std::to_string(offset) + ", length " + std::to_string(length));
            uint32_t bytewise = 0xFFFFFFFF;
            for (size_t i = 0; i < length; ++i) bytewise = Crc32Step(bytewise, data[offset + i]);
            EXPECT_EQ(Crc32Update(0xFFFFFFFF, data.data() + offset, length), bytewise);
            EXPECT_EQ(~bytewise, ZipCrc32(data.data() + offset, length));
        }
    }
}

}  // namespace
