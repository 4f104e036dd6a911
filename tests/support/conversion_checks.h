// SPDX-License-Identifier: MIT
#pragma once

// What the conversion's tests check a result with: the exact error text of a value that is not
// an integer, and the output of a line along every path of the conversion. Needs GoogleTest and
// the conversion's internals, which its users link.

#include "conversion/conversion.h"
#include "conversion/internal/kernel.h"
#include "conversion/joined_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <string_view>

namespace bitremap {

inline std::string InvalidText(std::string_view text) {
    return JoinedText({"'", text, "' is not a valid integer value"});
}

// Matches a call that throws InvalidIntegerError with exactly this text.
inline auto FailsWith(const std::string& text) {
    return ::testing::ThrowsMessage<InvalidIntegerError>(::testing::StrEq(text));
}

// A conversion's output, or its error text in place of it.
template <class Convert>
std::string OutputOrError(Convert&& convert) {
    try {
        return convert();
    } catch (const InvalidIntegerError& error) {
        return std::string("error: ") + error.what();
    }
}

// The output of a line along every path that the conversion has: the fast scan alone and the
// vector kernel where this processor runs it, which must agree; the error text in place of an
// output.
inline std::string ConvertOnEveryPath(std::string_view input, const MappingTable& table) {
    const auto convert = [&](Kernel kernel) {
        return OutputOrError([&] { return ConvertTextWith(input, table, kernel); });
    };
    std::string plain = convert(nullptr);
    if (const Kernel kernel = VectorKernel()) {
        EXPECT_EQ(convert(kernel), plain) << input;
    }
    return plain;
}

} // namespace bitremap
