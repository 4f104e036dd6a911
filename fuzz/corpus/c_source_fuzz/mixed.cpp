// SPDX-License-Identifier: MIT
// Windows line ends, raw strings, splices and the rest of what C++ allows.
static const char help[] = R"doc(values like 0x12 and "quotes" stay text)doc";
#define TABLE_ROW(a, b) \
    a, b
alignas(4) constexpr std::uint8_t kMixed[] {
    0b0000'0001, 0x0'F, 017, 255u, 0X3c, 0x1\
2, // a splice inside a literal
    'A', u8'b', L"wide 0x99",
};
uint16_t wide[] = {0x1234};
