// SPDX-License-Identifier: MIT
#include "convert_tool/c_source_mode.h"

#include "c_source/c_source.h"
#include "c_source/integer_literal.h"
#include "convert_tool/byte_remapper.h"
#include "convert_tool/files.h"
#include "convert_tool/placed_error.h"

#include <array>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bitremap {

namespace {

// The conversion of a value not converted before, with the error placed at its literal. Out of
// line, so that the code for each value keeps its registers for the common case.
[[gnu::noinline]] std::uint8_t FirstConverted(ByteRemapper& remapper, std::uint8_t value,
                                              const Input& input, std::uint64_t line,
                                              std::uint64_t column) {
    try {
        return remapper.Remap(value);
    } catch (const InvalidIntegerError& error) {
        throw PlacedError(input.name(), line, column, ConversionMessage(error));
    }
}

// The value's conversion, with the error placed at its literal, at line and column.
std::uint8_t Converted(ByteRemapper& remapper, std::uint8_t value, const Input& input,
                       std::uint64_t line, std::uint64_t column) {
    if (const std::int16_t known = remapper.Known(value); known != ByteRemapper::kUnknown)
        return static_cast<std::uint8_t>(known);
    return FirstConverted(remapper, value, input, line, column);
}

// Whether two notations are the same but for their letter case.
bool SameButLetters(const LiteralNotation& a, const LiteralNotation& b) {
    return a.base == b.base && a.prefix[0] == b.prefix[0] && a.prefix[1] == b.prefix[1] &&
           a.prefixLength == b.prefixLength && a.digits == b.digits &&
           a.separators == b.separators && a.suffix[0] == b.suffix[0] &&
           a.suffix[1] == b.suffix[1] && a.suffix[2] == b.suffix[2] &&
           a.suffixLength == b.suffixLength;
}

// The texts of values in one notation, written once each: a font's literals mostly share one.
class LiteralTexts {
public:
    std::string_view Text(const LiteralNotation& notation, LetterCase letters, std::uint8_t value) {
        if (!SameButLetters(notation, notation_) || letters != notation_.letters) {
            notation_ = notation;
            notation_.letters = letters;
            for (std::string& text : texts_)
                text.clear();
        }
        std::string& text = texts_[value];
        if (text.empty())
            AppendLiteral(text, notation_, value, letters);
        return text;
    }

private:
    LiteralNotation notation_;
    std::array<std::string, 256> texts_;
};

// The two digits of each value, in lower case and in upper case.
using HexPairs = std::array<std::array<std::array<char, 2>, 256>, 2>;
constexpr HexPairs MakeHexPairs() {
    HexPairs pairs{};
    for (unsigned value = 0; value < 256; ++value) {
        pairs[1][value] = {"0123456789abcdef"[value >> 4], "0123456789abcdef"[value & 15]};
        pairs[0][value] = {"0123456789ABCDEF"[value >> 4], "0123456789ABCDEF"[value & 15]};
    }
    return pairs;
}
constexpr HexPairs kHexPairs = MakeHexPairs();

// The line splices of a literal's bytes, each a backslash and its line end.
std::string Splices(std::string_view literal) {
    std::string splices;
    for (std::size_t k = literal.find('\\'); k != std::string_view::npos;
         k = literal.find('\\', k + 1)) {
        const std::size_t length = literal.substr(k + 1, 2) == "\r\n" ? 3 : 2;
        splices.append(literal.substr(k, length));
    }
    return splices;
}

// Rewrites each value as the reader finds it, in the piece it was read into.
class SourceRewriter final : public CValueSink {
public:
    SourceRewriter(Input& input, Output& output, const MappingTable& table)
        : input_(input), output_(output), remapper_(table) {}

    void Run() {
        for (;;) {
            if (buffer_.size() < used_ + kPiece)
                buffer_.resize(used_ + kPiece);
            const std::size_t count = input_.Read(std::span(buffer_).subspan(used_, kPiece));
            if (count == 0) {
                reader_.Finish(*this);
                Emit(start_ + used_);
                return;
            }
            reader_.Read(std::string_view(buffer_.data() + used_, count), *this);
            used_ += count;
            Emit(reader_.Settled());
            Keep(reader_.Settled());
        }
    }

    // A converted literal as long as the one it replaces takes its place in the buffer, so that
    // the buffer is written whole; any other ends the stretch written so far.
    void Add(const CValue& value) override {
        const LetterCase letters = value.notation.letters;
        const bool hexadecimal = value.notation.base == LiteralBase::hexadecimal;
        if (hexadecimal)
            bareCase_ = LatestCase(bareCase_, letters);
        const std::uint8_t converted =
            Converted(remapper_, value.value, input_, value.line, value.column);
        if (converted == value.value)
            return;
        const LetterCase written = letters == LetterCase::none ? bareCase_ : letters;
        const std::string_view text = texts_.Text(value.notation, written, converted);
        const std::size_t length = value.end - value.begin;
        if (value.spliced || text.size() != length)
            Replace(value, text);
        else
            std::memcpy(buffer_.data() + (value.begin - start_), text.data(), length);
    }

    // Most of a font: its prefix stays, and its two digits are AppendLiteral's. The members
    // that the loop needs are copied out, since the compiler would read them again after each
    // byte written.
    void AddTwoHexDigits(std::span<const TwoHexDigitsLiteral> literals, std::uint64_t line,
                         std::uint64_t columnBase) override {
        char* const buffer = buffer_.data();
        const std::uint64_t start = start_;
        LetterCase bareCase = bareCase_;
        for (const TwoHexDigitsLiteral& literal : literals) {
            bareCase = LatestCase(bareCase, literal.letters);
            const std::uint8_t converted =
                Converted(remapper_, literal.value, input_, line, literal.begin - columnBase);
            if (converted != literal.value)
                std::memcpy(buffer + (literal.begin - start) + 2,
                            kHexPairs[IsLower(bareCase)][converted].data(), 2);
        }
        bareCase_ = bareCase;
    }

private:
    // The case that digits without a letter are written in after a hexadecimal literal whose
    // first letter digit has the case letters, none where it has none: a choice that the compiler
    // makes without a branch, which the digits of a font would mispredict.
    static LetterCase LatestCase(LetterCase before, LetterCase letters) {
        return letters != LetterCase::none ? letters : before;
    }

    // Whether a case that is lower or upper is lower: its low bit, rather than a comparison.
    static unsigned IsLower(LetterCase letters) {
        static_assert(static_cast<unsigned>(LetterCase::lower) % 2 == 1 &&
                      static_cast<unsigned>(LetterCase::upper) % 2 == 0);
        return static_cast<unsigned>(letters) & 1;
    }

    std::string_view Bytes(std::uint64_t begin, std::uint64_t end) const {
        return {buffer_.data() + (begin - start_), end - begin};
    }

    void Replace(const CValue& value, std::string_view text) {
        Emit(value.begin);
        output_.Write(text);
        output_.Write(Splices(Bytes(value.begin, value.end)));
        written_ = value.end;
    }

    // Writes what is left before end.
    void Emit(std::uint64_t end) {
        output_.Write(Bytes(written_, end));
        written_ = end;
    }

    // Moves the bytes from settled on to the buffer's start, for the next piece.
    void Keep(std::uint64_t settled) {
        const std::size_t kept = static_cast<std::size_t>(start_ + used_ - settled);
        std::memmove(buffer_.data(), buffer_.data() + (settled - start_), kept);
        start_ = settled;
        used_ = kept;
    }

    Input& input_;
    Output& output_;
    CSourceReader reader_;
    ByteRemapper remapper_;
    LiteralTexts texts_;
    LetterCase bareCase_ = LetterCase::upper;
    std::vector<char> buffer_;
    // The offset of the buffer's first byte, the bytes in it, and the offset up to which the
    // output has been written.
    std::uint64_t start_ = 0;
    std::size_t used_ = 0;
    std::uint64_t written_ = 0;
};

// Adds each value and its conversion to a picture.
class PictureOfValues final : public CValueSink {
public:
    PictureOfValues(const Input& input, Picture& picture, const MappingTable& table)
        : input_(input), picture_(picture), remapper_(table) {}

    void Add(const CValue& value) override {
        picture_.Add(value.value,
                     Converted(remapper_, value.value, input_, value.line, value.column));
    }

private:
    const Input& input_;
    Picture& picture_;
    ByteRemapper remapper_;
};

} // namespace

void ConvertCSource(Input& input, Output& output, const MappingTable& table) {
    SourceRewriter(input, output, table).Run();
}

void ShowCSource(Input& input, Picture& picture, const MappingTable& table) {
    PictureOfValues values(input, picture, table);
    CSourceReader reader;
    std::vector<char> buffer(kPiece);
    for (std::size_t count = input.Read(buffer); count != 0; count = input.Read(buffer))
        reader.Read(std::string_view(buffer.data(), count), values);
    reader.Finish(values);
    picture.Finish();
}

} // namespace bitremap
