// SPDX-License-Identifier: MIT
// The C reader: one state machine that takes the text byte by byte, in pieces of any size. It has
// three layers: the bytes (line ends, line splices, UTF-8 for the columns), the tokens (comments,
// literals, identifiers, numbers, punctuation) and the declarations (which braces hold values).

#include "c_source/c_source.h"
#include "c_source/internal/byte_types.h"
#include "c_source/internal/hex_literal.h"
#include "c_source/internal/hex_stride.h"
#include "c_source/internal/pp_number.h"
#include "conversion/joined_text.h"
#include "conversion/utf8.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <span>
#include <string>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace bitremap {

namespace {

// Longer numbers in an initializer are refused rather than kept, so that memory stays bounded.
constexpr std::size_t kLongestNumber = 256;
// Longer identifiers are no byte type and no literal's prefix, so that only this much is kept.
constexpr std::size_t kLongestIdentifier = 64;
// As C++ limits a raw string literal's delimiter.
constexpr std::size_t kLongestRawDelimiter = 16;
// The most bytes a line end, a line splice or a UTF-8 character takes.
constexpr std::size_t kLongestLookahead = 4;

enum class Lex : std::uint8_t {
    between,
    slash,
    dot,
    lineComment,
    blockComment,
    blockCommentStar,
    quoted,
    quotedEscape,
    rawDelimiter,
    rawBody,
    identifier,
    number,
};

// What the braces being read hold: byte values, or the skipped values of another array.
enum class Initializer : std::uint8_t { none, values, skipped };

// What a statement is, decided by its first identifier or number: a declaration, or at file scope
// a bare list of values.
enum class Statement : std::uint8_t { undecided, list, declaration };

// The bytes that the byte layer looks at before the tokens see them.
constexpr std::array<bool, 256> MakeSpecialBytes() {
    std::array<bool, 256> special{};
    special['\\'] = special['\r'] = special['\n'] = true;
    for (unsigned byte = 0x80; byte < 256; ++byte)
        special[byte] = true;
    return special;
}
constexpr std::array<bool, 256> kSpecialBytes = MakeSpecialBytes();

// The bytes at which a comment's text stops being skipped whole: where it may end, and the
// bytes that the byte layer must see (a splice, a line end; in a block comment, which a token may
// follow on the same line, UTF-8 too, which the columns count).
struct Stops {
    std::array<bool, 256> table{};
    // The stops below 0x80, the first repeated where there are fewer than four, and whether
    // every byte from 0x80 on is one: what the vector scan compares a block of bytes with.
    std::array<char, 4> ascii{};
    bool high = false;
};

constexpr Stops MakeStops(std::string_view stops, bool utf8) {
    Stops made;
    for (std::size_t k = 0; k < made.ascii.size(); ++k)
        made.ascii[k] = stops[std::min(k, stops.size() - 1)];
    for (const char c : stops)
        made.table[static_cast<unsigned char>(c)] = true;
    for (unsigned byte = 0x80; byte < 256; ++byte)
        made.table[byte] = utf8;
    made.high = utf8;
    return made;
}
constexpr Stops kLineCommentStops = MakeStops("\\\r\n", false);
constexpr Stops kBlockCommentStops = MakeStops("*\\\r\n", true);

// The end of the pp-number that starts at i when it ends inside data at a byte that needs no
// look at what follows it; 0 when it may go on past data, through a splice, a separator or a
// sign, which the path character by character reads.
std::size_t WholeNumberEnd(std::string_view data, std::size_t i) {
    std::size_t end = i + 1;
    while (end < data.size() && kNumberBytes[static_cast<unsigned char>(data[end])])
        ++end;
    return end < data.size() && EndsNumber(data[end - 1], data[end]) ? end : 0;
}

// Skips bytes up to the first stop, or to data's end: sixteen at a time where the processor
// compares them at once, since a comment's text is most of some sources.
template <const Stops& kStops>
std::size_t SkipPlain(std::string_view data, std::size_t i) {
#if defined(__SSE2__)
    const __m128i stop0 = _mm_set1_epi8(kStops.ascii[0]);
    const __m128i stop1 = _mm_set1_epi8(kStops.ascii[1]);
    const __m128i stop2 = _mm_set1_epi8(kStops.ascii[2]);
    const __m128i stop3 = _mm_set1_epi8(kStops.ascii[3]);
    constexpr int kHighMask = kStops.high ? 0xFFFF : 0;
    for (; i + 16 <= data.size(); i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data.data() + i));
        const __m128i hits =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, stop0), _mm_cmpeq_epi8(block, stop1)),
                         _mm_or_si128(_mm_cmpeq_epi8(block, stop2), _mm_cmpeq_epi8(block, stop3)));
        const int mask = _mm_movemask_epi8(hits) | (_mm_movemask_epi8(block) & kHighMask);
        if (mask != 0)
            return i + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(mask)));
    }
#endif
    while (i < data.size() && !kStops.table[static_cast<unsigned char>(data[i])])
        ++i;
    return i;
}

// The first byte from i on that is no space, or data's end: eight bytes at a time, since the
// lines of an initializer are indented.
std::size_t SkipSpaces(std::string_view data, std::size_t i) {
    constexpr std::uint64_t kSpaces = 0x2020202020202020;
    for (; i + sizeof(kSpaces) <= data.size(); i += sizeof(kSpaces)) {
        std::uint64_t word = 0;
        std::memcpy(&word, data.data() + i, sizeof(word));
        if (const std::uint64_t others = word ^ kSpaces; others != 0) {
            const int bits = std::endian::native == std::endian::little ? std::countr_zero(others)
                                                                        : std::countl_zero(others);
            return i + static_cast<std::size_t>(bits) / 8;
        }
    }
    while (i < data.size() && data[i] == ' ')
        ++i;
    return i;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

bool IsNewline(char c) {
    return c == '\n' || c == '\r';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsIdentifierStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' ||
           static_cast<unsigned char>(c) >= 0x80;
}

bool IsIdentifierChar(char c) {
    return IsIdentifierStart(c) || IsDigit(c);
}

bool IsRawStringPrefix(std::string_view identifier) {
    return identifier == "R" || identifier == "LR" || identifier == "uR" || identifier == "UR" ||
           identifier == "u8R";
}

bool IsQuotePrefix(std::string_view identifier) {
    return identifier == "L" || identifier == "u" || identifier == "U" || identifier == "u8";
}

// A character that may stand in a raw string literal's delimiter.
bool IsRawDelimiterChar(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte < 0x7F && c != '(' && c != ')' && c != '\\';
}

struct Place {
    std::uint64_t line = 0;
    std::uint64_t column = 0;
};

std::string NotAByteReason(std::string_view text, std::string_view sign = {}) {
    return JoinedText({sign, text, " is not a byte value (0 to 255)."});
}

std::string LongNumberReason() {
    return "this number is longer than " + std::to_string(kLongestNumber) + " characters.";
}

std::string NotAnIntegerReason(std::string_view text) {
    std::string reason = "'";
    return reason.append(text).append("' is not a valid integer literal.");
}

} // namespace

CSourceError::CSourceError(std::uint64_t line, std::uint64_t column, std::string reason)
    : Error("Line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + reason),
      line_(line), column_(column), reason_(std::move(reason)) {}

struct CSourceReader::State {
    // Reads data, whose first byte is at offset base; a final piece needs no look past its end.
    void Feed(std::string_view data, std::uint64_t base, bool final);
    void End();
    std::uint64_t Settled() const;

    // The bytes at a piece's end that wait for the next piece, since what they are depends on
    // what follows them; TakeCarry gives them and their offset back.
    bool HasCarry() const { return !carry_.empty(); }
    std::string TakeCarry(std::uint64_t& offset) {
        offset = carryOffset_;
        return std::exchange(carry_, std::string());
    }
    // The offset after the last byte given.
    std::uint64_t Given() const { return given_; }

    // Where the values go.
    CValueSink* out = nullptr;

private:
    // --- Bytes ---------------------------------------------------------------------------------
    std::size_t Plain(std::string_view data, std::size_t i, std::uint64_t base);
    void Carry(std::string_view rest, std::uint64_t offset);
    void LineEnd(std::uint64_t lastOffset);
    Place PlaceOf(std::uint64_t offset) const;
    [[noreturn]] void Fail(Place place, std::string reason) const;

    // --- Tokens --------------------------------------------------------------------------------
    void Char(char c, std::uint64_t offset);
    void Between(char c, std::uint64_t offset);
    void AfterSlash(char c, std::uint64_t offset);
    void AfterDot(char c, std::uint64_t offset);
    void InQuoted(char c, std::uint64_t offset);
    void InRawDelimiter(char c, std::uint64_t offset);
    void InRawBody(char c);
    void InIdentifier(char c, std::uint64_t offset);
    void InNumber(char c, std::uint64_t offset);
    void StartNumber(std::uint64_t offset, std::string_view text);
    void AppendToNumber(char c, std::uint64_t offset);
    void EndNumber();
    void EndNumber(std::string_view text);
    void WholeNumber(std::string_view text, std::uint64_t offset);
    void PushValue(std::string_view text);
    std::size_t ValuesRun(std::string_view data, std::size_t i, std::uint64_t base);
    void EndIdentifier();
    void StartQuoted(char quote, std::uint64_t offset);

    // --- Declarations --------------------------------------------------------------------------
    void Punctuation(char c, std::uint64_t offset);
    // last is the token before the brace at the statement's level, '=', ']' or 0.
    void OpenBrace(std::uint64_t offset, char last);
    void CloseBrace(std::uint64_t offset);
    void Identifier(std::string_view identifier);
    bool NumberIsValue();
    void Operand();
    void StartStatement();

    // Bytes.
    std::uint64_t line_ = 1;
    std::uint64_t lineStart_ = 0;
    // Bytes of the current line, before the one being read, that start no character: the
    // continuation bytes of its UTF-8 characters.
    std::uint64_t extra_ = 0;
    std::string carry_;
    std::uint64_t carryOffset_ = 0;
    std::uint64_t given_ = 0;

    // Tokens.
    Lex lex_ = Lex::between;
    bool atLineStart_ = true;
    bool inDirective_ = false;
    std::uint64_t tokenOffset_ = 0;
    Place tokenPlace_;
    char quote_ = 0;
    std::string text_;
    bool textTooLong_ = false;
    // A number's: its last character's offset and the character, whether a splice stands
    // inside, and a ' that is a separator only if a digit or letter follows. Its text is kept
    // only where it is a value.
    std::uint64_t numberLast_ = 0;
    char numberPrevious_ = 0;
    bool numberSpliced_ = false;
    bool numberIsValue_ = false;
    bool quoteAfterNumber_ = false;
    std::uint64_t quoteOffset_ = 0;
    Place quotePlace_;
    std::size_t rawMatched_ = 0;

    // Declarations.
    int blockDepth_ = 0;
    Initializer initializer_ = Initializer::none;
    int initializerDepth_ = 0;
    Place outerBrace_;
    Statement statement_ = Statement::undecided;
    bool byteType_ = false;
    bool signed_ = false;
    bool array_ = false;
    bool pointer_ = false;
    int parenDepth_ = 0;
    int bracketDepth_ = 0;
    // The last token at the statement's own level, where it is '=' or ']' (which a brace after
    // it makes an initializer), else 0.
    char last_ = 0;
    // Whether the token before was an operand, which makes a '-' after it a binary minus.
    bool operandBefore_ = false;
    bool minusBefore_ = false;
    Place minusPlace_;

    // The literals of two hexadecimal digits that a run of values gathers on a line before it
    // hands them over together.
    std::array<TwoHexDigitsLiteral, 64> gathered_;
    const HexStrideRead readStride_ = ChosenHexStrideRead();
};

// --- Bytes ------------------------------------------------------------------------------------

void CSourceReader::State::Feed(std::string_view data, std::uint64_t base, bool final) {
    const std::size_t n = data.size();
    std::size_t i = 0;
    given_ = base + n;
    while (i < n) {
        const char b = data[i];
        if (!kSpecialBytes[static_cast<unsigned char>(b)]) {
            i = Plain(data, i, base);
            continue;
        }
        const std::size_t available = n - i;
        if (available < kLongestLookahead && !final) {
            Carry(data.substr(i), base + i);
            return;
        }
        const auto at = [&](std::size_t k) { return k < available ? data[i + k] : '\0'; };
        // A raw string literal's text is as written, line splices too.
        const bool raw = lex_ == Lex::rawDelimiter || lex_ == Lex::rawBody;
        if (b == '\\' && !raw && IsNewline(at(1))) {
            const std::size_t length = at(1) == '\r' && at(2) == '\n' ? 3 : 2;
            LineEnd(base + i + length - 1);
            i += length;
        } else if (IsNewline(b)) {
            const std::size_t length = b == '\r' && at(1) == '\n' ? 2 : 1;
            Char('\n', base + i);
            LineEnd(base + i + length - 1);
            i += length;
        } else {
            const std::size_t length = std::max<std::size_t>(
                1, Utf8SequenceLength(data.substr(i, std::min(available, kLongestLookahead))));
            for (std::size_t k = 0; k < length; ++k)
                Char(data[i + k], base + i + k);
            extra_ += length - 1;
            i += length;
        }
    }
}

// Reads the plain byte at i, and as many after it as one step of the token it starts or
// continues can take from the piece at once; returns where the next byte is.
std::size_t CSourceReader::State::Plain(std::string_view data, std::size_t i, std::uint64_t base) {
    const char b = data[i];
    switch (lex_) {
    case Lex::between:
        if (initializer_ == Initializer::values && bracketDepth_ == 0 && !minusBefore_ &&
            !inDirective_) {
            const std::size_t end = ValuesRun(data, i, base);
            if (end != i)
                return end;
        }
        if (IsBlank(b))
            return i + 1;
        if (IsDigit(b) && !inDirective_) {
            const std::size_t end = WholeNumberEnd(data, i);
            if (end != 0) {
                WholeNumber(data.substr(i, end - i), base + i);
                return end;
            }
        }
        break;
    case Lex::lineComment:
    case Lex::blockComment: {
        const std::size_t end = lex_ == Lex::lineComment ? SkipPlain<kLineCommentStops>(data, i)
                                                         : SkipPlain<kBlockCommentStops>(data, i);
        if (end != i)
            return end;
        break;
    }
    default:
        break;
    }
    Char(b, base + i);
    return i + 1;
}

// The run of blanks, commas, line feeds, comments and two-digit hexadecimal literals from i on,
// which is most of a font's initializer, read as Feed and Char would read it byte by byte, in
// fewer steps: the token state that only the run's last token leaves is set once, at its end,
// and three literals a comma and a blank apart, ", 0x3E" or a comment is one step; the literals of
// a line go to the sink together. Returns the run's end.
std::size_t CSourceReader::State::ValuesRun(std::string_view data, std::size_t i,
                                            std::uint64_t base) {
    const char* const bytes = data.data();
    const std::size_t n = data.size();
    bool operand = operandBefore_;
    bool lineStart = atLineStart_;
    // The line's place, kept here rather than in the members, which each value's sink might
    // change as far as the compiler knows and so would be read again for each; a value's
    // column is its offset less the offset of its line's column 0, as PlaceOf counts it.
    std::uint64_t line = line_;
    std::uint64_t columnZero = lineStart_ + extra_ - 1;
    std::size_t gathered = 0;
    const auto handOver = [&] {
        out->AddTwoHexDigits(std::span(gathered_.data(), gathered), line, columnZero);
        gathered = 0;
    };
    const auto lineEnd = [&](std::size_t at) {
        if (gathered != 0)
            handOver();
        LineEnd(base + at);
        ++line;
        columnZero = base + at;
        lineStart = true;
    };
    const auto isValue = [&](std::size_t at) {
        return n - at > 4 && StartsWithTwoHexDigits(bytes + at) &&
               EndsNumber(bytes[at + 3], bytes[at + 4]);
    };
    // Writes the literal at at, read as read, as the next one gathered, whether or not it is
    // taken: a stride writes all of its literals and takes only those that it read.
    const auto write = [&](std::size_t k, std::size_t at, TwoHexDigits read) {
        TwoHexDigitsLiteral& literal = gathered_[gathered + k];
        literal.begin = base + at;
        literal.value = read.value;
        literal.letters = read.letters;
        literal.x = bytes[at + 1];
    };
    const auto take = [&](std::size_t count) {
        gathered += count;
        if (gathered > gathered_.size() - kHexStrideLiterals)
            handOver();
        operand = true;
        lineStart = false;
    };
    const auto value = [&](std::size_t at) {
        write(0, at, ReadTwoHexDigits(bytes + at));
        take(1);
    };
    // Takes the literals of the stride at at, and returns where the byte after the last one is,
    // or at where it has none.
    const auto stride = [&](std::size_t at) {
        // A stride's first byte tells most of what is no stride without the vector read.
        if (n - at < kHexStrideLoad || bytes[at] != '0')
            return at;
        const HexStride read = readStride_(bytes + at);
        if (read.count == 0)
            return at;
        for (std::size_t k = 0; k < kHexStrideLiterals; ++k)
            write(k, at + k * kHexStride, read.Literal(k));
        take(read.count);
        return at + (read.count - 1) * kHexStride + 4;
    };
    while (i < n) {
        const char c = bytes[i];
        if (IsBlank(c)) {
            i = SkipSpaces(data, i + 1);
        } else if (c == ',') {
            operand = false;
            lineStart = false;
            if (i + 2 < n && bytes[i + 1] == ' ') {
                if (const std::size_t end = stride(i + 2); end != i + 2) {
                    i = end;
                } else if (isValue(i + 2)) {
                    value(i + 2);
                    i += 6;
                } else {
                    i += 2;
                }
            } else {
                ++i;
            }
        } else if (c == '\n') {
            lineEnd(i);
            ++i;
        } else if (c == '/' && i + 1 < n && bytes[i + 1] == '/') {
            const std::size_t end = SkipPlain<kLineCommentStops>(data, i + 2);
            if (end == n || bytes[end] != '\n') {
                // The byte layer sees what ends the comment here.
                lex_ = Lex::lineComment;
                i = end;
                break;
            }
            lineEnd(end);
            i = end + 1;
        } else if (c == '/' && i + 1 < n && bytes[i + 1] == '*') {
            const std::size_t end = SkipPlain<kBlockCommentStops>(data, i + 2);
            if (end + 1 < n && bytes[end] == '*' && bytes[end + 1] == '/') {
                i = end + 2;
                continue;
            }
            // A comment that goes on past this line or this piece, or past a byte that the byte
            // layer must see, is read on by the state machine, from where the scan stopped.
            lex_ = Lex::blockComment;
            tokenOffset_ = base + i;
            tokenPlace_ = PlaceOf(base + i);
            i = end;
            break;
        } else if (const std::size_t end = stride(i); end != i) {
            i = end;
        } else if (isValue(i)) {
            value(i);
            i += 4;
        } else {
            break;
        }
    }
    if (gathered != 0)
        handOver();
    // As Operand and Punctuation leave them: inside an initializer last_ is 0 throughout, and a
    // run starts after no minus.
    operandBefore_ = operand;
    atLineStart_ = lineStart;
    return i;
}

void CSourceReader::State::Carry(std::string_view rest, std::uint64_t offset) {
    carry_.assign(rest);
    carryOffset_ = offset;
}

void CSourceReader::State::LineEnd(std::uint64_t lastOffset) {
    ++line_;
    lineStart_ = lastOffset + 1;
    extra_ = 0;
}

Place CSourceReader::State::PlaceOf(std::uint64_t offset) const {
    return {line_, offset - lineStart_ - extra_ + 1};
}

void CSourceReader::State::Fail(Place place, std::string reason) const {
    throw CSourceError(place.line, place.column, std::move(reason));
}

std::uint64_t CSourceReader::State::Settled() const {
    if (lex_ == Lex::number && numberIsValue_)
        return tokenOffset_;
    return carry_.empty() ? given_ : carryOffset_;
}

// --- Tokens -----------------------------------------------------------------------------------

void CSourceReader::State::Char(char c, std::uint64_t offset) {
    switch (lex_) {
    case Lex::between:
        Between(c, offset);
        return;
    case Lex::slash:
        AfterSlash(c, offset);
        return;
    case Lex::dot:
        AfterDot(c, offset);
        return;
    case Lex::lineComment:
        if (c == '\n') {
            lex_ = Lex::between;
            Between(c, offset);
        }
        return;
    case Lex::blockComment:
        if (c == '*')
            lex_ = Lex::blockCommentStar;
        return;
    case Lex::blockCommentStar:
        if (c == '/')
            lex_ = Lex::between;
        else if (c != '*')
            lex_ = Lex::blockComment;
        return;
    case Lex::quoted:
        InQuoted(c, offset);
        return;
    case Lex::quotedEscape:
        lex_ = Lex::quoted;
        return;
    case Lex::rawDelimiter:
        InRawDelimiter(c, offset);
        return;
    case Lex::rawBody:
        InRawBody(c);
        return;
    case Lex::identifier:
        InIdentifier(c, offset);
        return;
    case Lex::number:
        InNumber(c, offset);
        return;
    }
}

void CSourceReader::State::Between(char c, std::uint64_t offset) {
    if (IsBlank(c))
        return;
    if (c == '\n') {
        atLineStart_ = true;
        inDirective_ = false;
        return;
    }
    if (c == '/') {
        lex_ = Lex::slash;
        tokenOffset_ = offset;
        tokenPlace_ = PlaceOf(offset);
        return;
    }
    const bool firstOnLine = std::exchange(atLineStart_, false);
    if (c == '#' && firstOnLine) {
        inDirective_ = true;
        return;
    }
    if (c == '"' || c == '\'') {
        StartQuoted(c, offset);
    } else if (IsIdentifierStart(c)) {
        lex_ = Lex::identifier;
        text_.assign(1, c);
        textTooLong_ = false;
    } else if (IsDigit(c)) {
        StartNumber(offset, std::string_view(&c, 1));
    } else if (c == '.') {
        lex_ = Lex::dot;
        tokenOffset_ = offset;
        tokenPlace_ = PlaceOf(offset);
    } else {
        Punctuation(c, offset);
    }
}

void CSourceReader::State::AfterSlash(char c, std::uint64_t offset) {
    if (c == '/') {
        lex_ = Lex::lineComment;
    } else if (c == '*') {
        lex_ = Lex::blockComment;
    } else {
        lex_ = Lex::between;
        atLineStart_ = false;
        Punctuation('/', tokenOffset_);
        Between(c, offset);
    }
}

void CSourceReader::State::AfterDot(char c, std::uint64_t offset) {
    lex_ = Lex::between;
    if (IsDigit(c)) {
        const char text[] = {'.', c};
        const Place place = tokenPlace_;
        StartNumber(tokenOffset_, std::string_view(text, 2));
        tokenPlace_ = place;
        numberSpliced_ = offset != tokenOffset_ + 1;
        numberLast_ = offset;
        return;
    }
    Punctuation('.', tokenOffset_);
    Between(c, offset);
}

void CSourceReader::State::StartQuoted(char quote, std::uint64_t offset) {
    lex_ = Lex::quoted;
    quote_ = quote;
    tokenOffset_ = offset;
    tokenPlace_ = PlaceOf(offset);
}

void CSourceReader::State::InQuoted(char c, std::uint64_t offset) {
    if (c == '\\') {
        lex_ = Lex::quotedEscape;
    } else if (c == quote_) {
        lex_ = Lex::between;
        Operand();
    } else if (c == '\n') {
        // A directive may quote what is no literal, as in #error don't.
        if (!inDirective_)
            Fail(tokenPlace_, quote_ == '"' ? "this string literal is not closed on its line."
                                            : "this character literal is not closed on its line.");
        lex_ = Lex::between;
        Between(c, offset);
    }
}

void CSourceReader::State::InRawDelimiter(char c, std::uint64_t offset) {
    (void)offset;
    if (c == '(') {
        lex_ = Lex::rawBody;
        rawMatched_ = 0;
        return;
    }
    if (!IsRawDelimiterChar(c) || text_.size() == kLongestRawDelimiter)
        Fail(tokenPlace_, "this raw string literal has no valid delimiter.");
    text_ += c;
}

// The literal ends at ')', the delimiter and '"'; the delimiter holds no ')', so that a ')' always
// starts the end afresh.
void CSourceReader::State::InRawBody(char c) {
    if (rawMatched_ == text_.size() + 1 && c == '"') {
        lex_ = Lex::between;
        Operand();
    } else if (c == ')') {
        rawMatched_ = 1;
    } else if (rawMatched_ >= 1 && rawMatched_ <= text_.size() && c == text_[rawMatched_ - 1]) {
        ++rawMatched_;
    } else {
        rawMatched_ = 0;
    }
}

void CSourceReader::State::InIdentifier(char c, std::uint64_t offset) {
    if (IsIdentifierChar(c)) {
        if (text_.size() < kLongestIdentifier)
            text_ += c;
        else
            textTooLong_ = true;
        return;
    }
    lex_ = Lex::between;
    if (!textTooLong_ && c == '"' && IsRawStringPrefix(text_)) {
        lex_ = Lex::rawDelimiter;
        tokenOffset_ = offset;
        tokenPlace_ = PlaceOf(offset);
        text_.clear();
        return;
    }
    // An encoding prefix belongs to the literal after it; it is no identifier of its own.
    if (textTooLong_ || (c != '"' && c != '\'') || !IsQuotePrefix(text_))
        EndIdentifier();
    Between(c, offset);
}

void CSourceReader::State::EndIdentifier() {
    if (inDirective_)
        return;
    Identifier(textTooLong_ ? std::string_view() : std::string_view(text_));
}

void CSourceReader::State::StartNumber(std::uint64_t offset, std::string_view text) {
    lex_ = Lex::number;
    tokenOffset_ = offset;
    tokenPlace_ = PlaceOf(offset);
    numberLast_ = offset;
    numberSpliced_ = false;
    quoteAfterNumber_ = false;
    numberIsValue_ = !inDirective_ && NumberIsValue();
    numberPrevious_ = text.empty() ? '\0' : text.back();
    text_.assign(text);
    textTooLong_ = false;
}

// A pp-number: digits, letters, '_', '.', a sign after e, E, p or P, and ' before a digit or
// letter, which is a digit separator.
void CSourceReader::State::InNumber(char c, std::uint64_t offset) {
    const bool numberByte = kNumberBytes[static_cast<unsigned char>(c)];
    if (quoteAfterNumber_) {
        quoteAfterNumber_ = false;
        if (numberByte && c != '.') {
            AppendToNumber('\'', quoteOffset_);
            AppendToNumber(c, offset);
            return;
        }
        EndNumber();
        lex_ = Lex::between;
        StartQuoted('\'', quoteOffset_);
        tokenPlace_ = quotePlace_;
        InQuoted(c, offset);
        return;
    }
    const char previous = numberPrevious_;
    const bool sign = (c == '+' || c == '-') &&
                      (previous == 'e' || previous == 'E' || previous == 'p' || previous == 'P');
    if (numberByte || sign) {
        AppendToNumber(c, offset);
        return;
    }
    if (c == '\'') {
        quoteAfterNumber_ = true;
        quoteOffset_ = offset;
        quotePlace_ = PlaceOf(offset);
        return;
    }
    EndNumber();
    lex_ = Lex::between;
    Between(c, offset);
}

void CSourceReader::State::AppendToNumber(char c, std::uint64_t offset) {
    if (offset != numberLast_ + 1)
        numberSpliced_ = true;
    numberLast_ = offset;
    numberPrevious_ = c;
    if (!numberIsValue_)
        return;
    if (text_.size() == kLongestNumber)
        Fail(tokenPlace_, LongNumberReason());
    text_ += c;
}

void CSourceReader::State::EndNumber() {
    EndNumber(text_);
}

void CSourceReader::State::EndNumber(std::string_view text) {
    if (inDirective_)
        return;
    const bool minus = std::exchange(minusBefore_, false);
    Operand();
    if (!numberIsValue_)
        return;
    if (text.size() > kLongestNumber)
        Fail(tokenPlace_, LongNumberReason());
    if (minus) {
        LiteralNotation notation;
        if (ReadIntegerLiteral(text, notation) != kNotALiteral)
            Fail(minusPlace_, NotAByteReason(text, "-"));
    }
    PushValue(text);
}

// The value of the number just read, a byte value in an initializer: its text and the token's
// place, offset, end and splice.
void CSourceReader::State::PushValue(std::string_view text) {
    CValue value;
    const int read = ReadIntegerLiteral(text, value.notation);
    if (read == kNotALiteral || read == kAboveByte)
        Fail(tokenPlace_, read == kNotALiteral ? NotAnIntegerReason(text) : NotAByteReason(text));
    value.begin = tokenOffset_;
    value.end = numberLast_ + 1;
    value.line = tokenPlace_.line;
    value.column = tokenPlace_.column;
    value.value = static_cast<std::uint8_t>(read);
    value.spliced = numberSpliced_;
    out->Add(value);
}

// A number that lies whole in the piece, without a splice, a separator or a sign: read from the
// piece itself, as the character-by-character path would read it.
void CSourceReader::State::WholeNumber(std::string_view text, std::uint64_t offset) {
    atLineStart_ = false;
    StartNumber(offset, {});
    numberLast_ = offset + text.size() - 1;
    lex_ = Lex::between;
    EndNumber(text);
}

// --- Declarations -----------------------------------------------------------------------------

void CSourceReader::State::Operand() {
    if (inDirective_)
        return;
    operandBefore_ = true;
    minusBefore_ = false;
    last_ = 0;
}

void CSourceReader::State::StartStatement() {
    statement_ = Statement::undecided;
    byteType_ = signed_ = array_ = pointer_ = false;
    parenDepth_ = bracketDepth_ = 0;
    last_ = 0;
    operandBefore_ = false;
}

// A number is a value inside the braces of a byte array, but not in a designator's brackets, and
// in a statement at file scope that starts as a list rather than as a declaration.
bool CSourceReader::State::NumberIsValue() {
    if (initializer_ != Initializer::none)
        return initializer_ == Initializer::values && bracketDepth_ == 0;
    if (blockDepth_ != 0 || statement_ == Statement::declaration)
        return false;
    statement_ = Statement::list;
    return bracketDepth_ == 0;
}

void CSourceReader::State::Identifier(std::string_view identifier) {
    operandBefore_ = true;
    minusBefore_ = false;
    last_ = 0;
    if (initializer_ != Initializer::none)
        return;
    if (statement_ == Statement::undecided)
        statement_ = Statement::declaration;
    // Only the declaration's own words count, not those in an attribute's or a size's brackets.
    if (parenDepth_ == 0 && bracketDepth_ == 0) {
        byteType_ = byteType_ || IsByteTypeName(identifier);
        signed_ = signed_ || identifier == "signed";
    }
}

void CSourceReader::State::Punctuation(char c, std::uint64_t offset) {
    if (inDirective_)
        return;
    const bool operandBefore = std::exchange(operandBefore_, false);
    const bool statementLevel =
        initializer_ == Initializer::none && parenDepth_ == 0 && bracketDepth_ == 0;
    const char last = std::exchange(last_, 0);
    minusBefore_ = false;
    switch (c) {
    case '{':
        OpenBrace(offset, last);
        return;
    case '}':
        CloseBrace(offset);
        return;
    case ';':
        if (initializer_ == Initializer::none)
            StartStatement();
        return;
    case '(':
        ++parenDepth_;
        return;
    case ')':
        parenDepth_ = std::max(0, parenDepth_ - 1);
        operandBefore_ = true;
        return;
    case '[':
        if (statementLevel)
            array_ = true;
        ++bracketDepth_;
        return;
    case ']':
        bracketDepth_ = std::max(0, bracketDepth_ - 1);
        operandBefore_ = true;
        if (initializer_ == Initializer::none && parenDepth_ == 0 && bracketDepth_ == 0)
            last_ = ']';
        return;
    case '=':
        if (statementLevel)
            last_ = '=';
        return;
    case '*':
        if (initializer_ == Initializer::none && bracketDepth_ == 0)
            pointer_ = true;
        return;
    case ',':
        // The next declarator of the same declaration: its own brackets and stars.
        if (statementLevel)
            array_ = pointer_ = false;
        return;
    case '-':
        if (!operandBefore) {
            minusBefore_ = true;
            minusPlace_ = PlaceOf(offset);
        }
        return;
    default:
        return;
    }
}

// A brace after '=' or after a declarator's ']' opens an initializer; at file scope a brace
// before any identifier opens a bare list; any other brace opens a block: the body of a function,
// struct, enum or namespace, whose statements are read afresh.
void CSourceReader::State::OpenBrace(std::uint64_t offset, char last) {
    if (blockDepth_ == 0 && initializerDepth_ == 0)
        outerBrace_ = PlaceOf(offset);
    parenDepth_ = bracketDepth_ = 0;
    if (initializer_ != Initializer::none) {
        ++initializerDepth_;
    } else if (blockDepth_ == 0 && statement_ != Statement::declaration) {
        statement_ = Statement::list;
        initializer_ = Initializer::values;
        initializerDepth_ = 1;
    } else if (statement_ == Statement::declaration && (last == '=' || last == ']')) {
        const bool bytes = byteType_ && !signed_ && array_ && !pointer_;
        initializer_ = bytes ? Initializer::values : Initializer::skipped;
        initializerDepth_ = 1;
    } else {
        ++blockDepth_;
        StartStatement();
    }
}

void CSourceReader::State::CloseBrace(std::uint64_t offset) {
    if (initializer_ != Initializer::none) {
        if (--initializerDepth_ == 0)
            initializer_ = Initializer::none;
        operandBefore_ = true;
        return;
    }
    if (blockDepth_ == 0)
        Fail(PlaceOf(offset), "this '}' closes no '{'.");
    --blockDepth_;
    // What follows a body belongs to its declaration, as in struct { … } glyphs[] = { … }: a
    // declaration whose type is no byte.
    StartStatement();
    statement_ = Statement::declaration;
}

// --- The reader -------------------------------------------------------------------------------

void CSourceReader::State::End() {
    switch (lex_) {
    case Lex::number:
        EndNumber();
        break;
    case Lex::identifier:
        EndIdentifier();
        break;
    case Lex::blockComment:
    case Lex::blockCommentStar:
        Fail(tokenPlace_, "this comment is not closed: '*/' is missing.");
    case Lex::quoted:
    case Lex::quotedEscape:
        if (!inDirective_)
            Fail(tokenPlace_, quote_ == '"' ? "this string literal is not closed on its line."
                                            : "this character literal is not closed on its line.");
        break;
    case Lex::rawDelimiter:
        Fail(tokenPlace_, "this raw string literal has no valid delimiter.");
    case Lex::rawBody:
        Fail(tokenPlace_, "this raw string literal is not closed: ')" + text_ + "\"' is missing.");
    case Lex::between:
    case Lex::slash:
    case Lex::dot:
    case Lex::lineComment:
        break;
    }
    lex_ = Lex::between;
    if (blockDepth_ != 0 || initializerDepth_ != 0)
        Fail(outerBrace_, "this '{' is not closed: '}' is missing.");
}

CSourceReader::CSourceReader() : state_(std::make_unique<State>()) {}
CSourceReader::~CSourceReader() = default;
CSourceReader::CSourceReader(CSourceReader&&) noexcept = default;
CSourceReader& CSourceReader::operator=(CSourceReader&&) noexcept = default;

void CValueSink::AddTwoHexDigits(std::span<const TwoHexDigitsLiteral> literals, std::uint64_t line,
                                 std::uint64_t columnBase) {
    for (const TwoHexDigitsLiteral& literal : literals) {
        CValue found;
        found.begin = literal.begin;
        found.end = literal.begin + 4;
        found.line = line;
        found.column = literal.begin - columnBase;
        found.value = literal.value;
        WriteTwoHexDigitsNotation(found.notation, literal.x, literal.letters);
        Add(found);
    }
}

namespace {

// The sink of one call, held by the state only during it.
class Handing {
public:
    Handing(CValueSink*& out, CValueSink& sink) : out_(out) { out_ = &sink; }
    ~Handing() { out_ = nullptr; }
    Handing(const Handing&) = delete;
    Handing& operator=(const Handing&) = delete;

private:
    CValueSink*& out_;
};

class CValueList final : public CValueSink {
public:
    explicit CValueList(std::vector<CValue>& values) : values_(values) {}
    void Add(const CValue& value) override { values_.push_back(value); }

private:
    std::vector<CValue>& values_;
};

} // namespace

void CSourceReader::Read(std::string_view piece, std::vector<CValue>& values) {
    CValueList list(values);
    Read(piece, list);
}

void CSourceReader::Finish(std::vector<CValue>& values) {
    CValueList list(values);
    Finish(list);
}

void CSourceReader::Read(std::string_view piece, CValueSink& sink) {
    const Handing handing(state_->out, sink);
    if (!state_->HasCarry()) {
        state_->Feed(piece, state_->Given(), false);
        return;
    }
    std::uint64_t offset = 0;
    std::string joined = state_->TakeCarry(offset);
    joined.append(piece);
    state_->Feed(joined, offset, false);
}

void CSourceReader::Finish(CValueSink& sink) {
    const Handing handing(state_->out, sink);
    if (state_->HasCarry()) {
        std::uint64_t offset = 0;
        const std::string rest = state_->TakeCarry(offset);
        state_->Feed(rest, offset, true);
    }
    state_->End();
}

std::uint64_t CSourceReader::Settled() const {
    return state_->Settled();
}

} // namespace bitremap
