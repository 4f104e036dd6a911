// SPDX-License-Identifier: MIT
#include "convert_tool/c_source_mode.h"

#include "c_source/c_source.h"
#include "c_source/integer_literal.h"
#include "convert_tool/byte_remapper.h"
#include "convert_tool/placed_error.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bitremap {

namespace {

// Input is read and output written a piece at a time, large enough to cost few calls.
constexpr std::size_t kPiece = 128 * 1024;
// A part's values take several times its bytes (a font has a value every few bytes), and both are
// to fit in the processor's first-level cache while the part is rewritten.
constexpr std::size_t kPart = 4 * 1024;

// The conversion of a value not converted before, with the error placed at its literal. Out of
// line, so that the loops over the values keep their registers for the common case.
[[gnu::noinline]] std::uint8_t FirstConverted(ByteRemapper& remapper, const CValue& value,
                                              const Input& input) {
    try {
        return remapper.Remap(value.value);
    } catch (const InvalidIntegerError& error) {
        throw PlacedError(input.name(), value.line, value.column, ConversionMessage(error));
    }
}

// The value's conversion, with the error placed at its literal.
std::uint8_t Converted(ByteRemapper& remapper, const CValue& value, const Input& input) {
    if (const std::optional<std::uint8_t> known = remapper.Known(value.value))
        return *known;
    return FirstConverted(remapper, value, input);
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

// A literal of "0x" or "0X" and two digits, nothing more: with its prefix and two digits in four
// bytes, it has no room for a separator, a suffix or a splice.
bool IsPlainTwoHexDigits(const CValue& value, std::size_t length) {
    const LiteralNotation& notation = value.notation;
    return length == 4 && notation.base == LiteralBase::hexadecimal && notation.digits == 2;
}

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

// Reads values with read, then hands them on with handOn. A text that does not read is reported
// after the values before its fault are handed on, so that when one of those fails to convert,
// the first error in the text is the one reported, whatever the pieces it is read in.
template <class Read, class HandOn>
void ReadThenEach(std::vector<CValue>& values, Read&& read, HandOn&& handOn) {
    values.clear();
    try {
        read();
    } catch (const CSourceError&) {
        handOn();
        throw;
    }
    handOn();
}

class SourceRewriter {
public:
    SourceRewriter(Input& input, Output& output, const MappingTable& table)
        : input_(input), output_(output), remapper_(table) {}

    void Run() {
        for (;;) {
            if (buffer_.size() < used_ + kPiece)
                buffer_.resize(used_ + kPiece);
            const std::size_t count = input_.Read(std::span(buffer_).subspan(used_, kPiece));
            if (count == 0) {
                ReadValues([&] { reader_.Finish(values_); });
                Emit(start_ + used_);
                return;
            }
            // Read and rewritten a part at a time, so that a part's bytes and values are still
            // in the cache when its values are written into them.
            for (std::size_t part = 0; part < count; part += kPart) {
                const std::string_view bytes(buffer_.data() + used_ + part,
                                             std::min(kPart, count - part));
                ReadValues([&] { reader_.Read(bytes, values_); });
            }
            used_ += count;
            Emit(reader_.Settled());
            Keep(reader_.Settled());
        }
    }

private:
    template <class Read>
    void ReadValues(Read&& read) {
        ReadThenEach(values_, read, [&] { RewriteAll(values_); });
    }

    std::string_view Bytes(std::uint64_t begin, std::uint64_t end) const {
        return {buffer_.data() + (begin - start_), end - begin};
    }

    // A converted literal as long as the one it replaces takes its place in the buffer, so that
    // the buffer is written whole; any other ends the stretch written so far. The case of the
    // letter digits is chosen without a branch, which the digits of a font would mispredict.
    void RewriteAll(const std::vector<CValue>& values) {
        LetterCase bareCase = bareCase_;
        for (const CValue& value : values) {
            const LetterCase letters = value.notation.letters;
            const bool hexadecimal = value.notation.base == LiteralBase::hexadecimal;
            bareCase = hexadecimal && letters != LetterCase::none ? letters : bareCase;
            const std::uint8_t converted = Converted(remapper_, value, input_);
            if (converted == value.value)
                continue;
            const LetterCase written = letters == LetterCase::none ? bareCase : letters;
            if (IsPlainTwoHexDigits(value, value.end - value.begin)) {
                // Most of a font: its prefix stays, and its two digits are AppendLiteral's.
                char* const place = buffer_.data() + (value.begin - start_);
                std::memcpy(place + 2, kHexPairs[written == LetterCase::lower][converted].data(),
                            2);
                continue;
            }
            RewriteOther(value, written, converted);
        }
        bareCase_ = bareCase;
    }

    // Any other literal, out of line for the same reason as FirstConverted.
    [[gnu::noinline]] void RewriteOther(const CValue& value, LetterCase written,
                                        std::uint8_t converted) {
        const std::string_view text = texts_.Text(value.notation, written, converted);
        const std::size_t length = value.end - value.begin;
        if (value.spliced || text.size() != length)
            Replace(value, text);
        else
            std::memcpy(buffer_.data() + (value.begin - start_), text.data(), length);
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
    std::vector<CValue> values_;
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

} // namespace

void ConvertCSource(Input& input, Output& output, const MappingTable& table) {
    SourceRewriter(input, output, table).Run();
}

void ShowCSource(Input& input, Picture& picture, const MappingTable& table) {
    ByteRemapper remapper(table);
    CSourceReader reader;
    std::vector<CValue> values;
    std::vector<char> buffer(kPiece);
    for (;;) {
        const std::size_t count = input.Read(buffer);
        const auto read = [&] {
            if (count == 0)
                reader.Finish(values);
            else
                reader.Read(std::string_view(buffer.data(), count), values);
        };
        ReadThenEach(values, read, [&] {
            for (const CValue& value : values)
                picture.Add(value.value, Converted(remapper, value, input));
        });
        if (count == 0)
            break;
    }
    picture.Finish();
}

} // namespace bitremap
