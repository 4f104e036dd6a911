// SPDX-License-Identifier: MIT
#pragma once

// Internal to the conversion, not installed.
//
// The output item of a value: "0x", the result in upper-case hexadecimal digits without leading
// zeros, and ", ", as RemapByte, the fast scan and the vector kernel all write it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace bitremap {

constexpr bool HasTwoDigits(std::uint8_t result) {
    return result > 0x0F;
}

constexpr std::size_t ItemLength(std::uint8_t result) {
    return HasTwoDigits(result) ? 6 : 5;
}

// The ", " that ends every item and that RemapByte leaves off.
constexpr std::size_t kSeparatorLength = 2;

// The item of a result byte, "0x2A, " or "0x5, ", padded to eight bytes so that it is copied
// with one fixed-size move; the bytes past its length are overwritten by the next item.
struct Item {
    std::array<char, 7> text{};
    std::uint8_t length = 0;
};

constexpr Item ItemOf(std::uint8_t result) {
    constexpr char kHex[] = "0123456789ABCDEF";
    Item item;
    std::size_t k = 0;
    item.text[k++] = '0';
    item.text[k++] = 'x';
    if (HasTwoDigits(result))
        item.text[k++] = kHex[result >> 4];
    item.text[k++] = kHex[result & 15];
    item.text[k++] = ',';
    item.text[k++] = ' ';
    item.length = static_cast<std::uint8_t>(ItemLength(result));
    return item;
}

constexpr std::array<Item, 256> MakeItems() {
    std::array<Item, 256> items;
    for (unsigned value = 0; value < items.size(); ++value)
        items[value] = ItemOf(static_cast<std::uint8_t>(value));
    return items;
}

inline constexpr std::array<Item, 256> kItems = MakeItems();

// Writes the item of a result at out, which has room for sizeof(Item) bytes, and returns its
// end. The length is worked out rather than read from the item, so that where the next item goes
// waits for one load less.
inline char* WriteItem(char* out, std::uint8_t result) {
    std::memcpy(out, &kItems[result], sizeof(Item));
    return out + ItemLength(result);
}

// The most room that the items of so many values can take, each written with one move.
constexpr std::size_t RoomForItems(std::size_t items) {
    return items * sizeof(Item);
}

} // namespace bitremap
