// SPDX-License-Identifier: MIT
#include "convert_tool/c_source_mode.h"

#include "c_source/c_source.h"
#include "c_source/integer_literal.h"
#include "convert_tool/byte_remapper.h"
#include "convert_tool/placed_error.h"

#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace bitremap {

namespace {

constexpr std::size_t kPiece = 1 << 20;

// The value's conversion, with the error placed at its literal.
std::uint8_t Converted(ByteRemapper& remapper, const CValue& value, const Input& input) {
    try {
        return remapper.Remap(value.value);
    } catch (const InvalidIntegerError& error) {
        throw PlacedError(input.name(), value.line, value.column, ConversionMessage(error));
    }
}

// The texts of values in one notation, written once each: a font's literals mostly share one.
class LiteralTexts {
public:
    std::string_view Text(LiteralNotation notation, std::uint8_t value) {
        if (!(notation == notation_)) {
            notation_ = notation;
            for (std::string& text : texts_)
                text.clear();
        }
        std::string& text = texts_[value];
        if (text.empty())
            AppendLiteral(text, notation, value, LetterCase::upper);
        return text;
    }

private:
    LiteralNotation notation_;
    std::array<std::string, 256> texts_;
};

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

class SourceRewriter {
public:
    SourceRewriter(Input& input, Output& output, const MappingTable& table)
        : input_(input), output_(output), remapper_(table) {}

    void Run() {
        CSourceReader reader;
        std::vector<CValue> values;
        for (;;) {
            if (buffer_.size() < used_ + kPiece)
                buffer_.resize(used_ + kPiece);
            const std::size_t count = input_.Read(std::span(buffer_).subspan(used_, kPiece));
            values.clear();
            if (count == 0)
                reader.Finish(values);
            else
                reader.Read(std::string_view(buffer_.data() + used_, count), values);
            used_ += count;
            for (const CValue& value : values)
                Rewrite(value);
            if (count == 0) {
                Emit(start_ + used_);
                return;
            }
            Emit(reader.Settled());
            Keep(reader.Settled());
        }
    }

private:
    std::string_view Bytes(std::uint64_t begin, std::uint64_t end) const {
        return {buffer_.data() + (begin - start_), end - begin};
    }

    void Rewrite(const CValue& value) {
        if (value.notation.base == LiteralBase::hexadecimal &&
            value.notation.letters != LetterCase::none)
            bareCase_ = value.notation.letters;
        const std::uint8_t converted = Converted(remapper_, value, input_);
        if (converted == value.value)
            return;
        LiteralNotation notation = value.notation;
        if (notation.letters == LetterCase::none)
            notation.letters = bareCase_;
        const std::string_view text = texts_.Text(notation, converted);
        if (!value.spliced && text.size() == value.end - value.begin) {
            std::memcpy(buffer_.data() + (value.begin - start_), text.data(), text.size());
            return;
        }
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
        values.clear();
        if (count == 0)
            reader.Finish(values);
        else
            reader.Read(std::string_view(buffer.data(), count), values);
        for (const CValue& value : values)
            picture.Add(value.value, Converted(remapper, value, input));
        if (count == 0)
            break;
    }
    picture.Finish();
}

} // namespace bitremap
