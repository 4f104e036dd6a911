/*
 * Runs one line through a table that mirrors the bits: 0x01 becomes 0x80.
 */
#include "conversion/conversion.h"

#include <gtest/gtest.h>

TEST(Smoke, Example) {
    bitremap::MappingTable t;
    for (int k = 0; k < 8; ++k)
        t.rows[k].destination = std::to_string(7 - k);
    EXPECT_EQ(bitremap::ConvertText("0x01, 0x54 0x3", t), "0x80, 0x2A, 0xC0, ");
}
