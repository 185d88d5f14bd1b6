// UTF-8 as the program reads names: one sequence at a time, strictly (RFC
// 3629: no overlong forms, nothing above U+10FFFF, and no surrogates unless
// the caller asks for them), so that each reader decides for itself what a
// byte that begins no sequence stands for; and where a name may be cut
// without splitting a sequence.
//
//   const Utf8Sequence at = decodeUtf8At(name, i);
//   if (at.length == 0) ...; // name[i] begins no sequence
//   cutAtCharacter("caf\xc3\xa9", 4)   // "caf": the cut never splits "é"
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace marv {

// One sequence: its code point and its length in bytes; length 0 where the
// bytes begin no well-formed sequence.
struct Utf8Sequence {
    char32_t codePoint = 0;
    std::size_t length = 0;
};

// Whether U+D800..U+DFFF, which UTF-8 does not allow, decode: some volumes
// take their three-byte forms as they take any other.
enum class Surrogates { Refused, Decoded };

[[nodiscard]] constexpr bool isSurrogate(char32_t codePoint)
{
    return codePoint >= 0xD800 && codePoint <= 0xDFFF;
}

// Whether `byte` can only continue a sequence (10xxxxxx).
[[nodiscard]] constexpr bool isUtf8Continuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// The sequence at text[at] (at < text.size()); ASCII is a sequence of one byte.
[[nodiscard]] constexpr Utf8Sequence decodeUtf8At(std::string_view text, std::size_t at,
                                                  Surrogates surrogates = Surrogates::Refused)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80)
        return {lead, 1};
    std::size_t length = 0;
    char32_t codePoint = 0;
    char32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, codePoint = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, codePoint = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, codePoint = lead & 0x07, least = 0x10000;
    } else {
        return {};
    }
    if (text.size() - at < length)
        return {};
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if (!isUtf8Continuation(next))
            return {};
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    if (codePoint < least || codePoint > 0x10FFFF)
        return {};
    if (surrogates == Surrogates::Refused && isSurrogate(codePoint))
        return {};
    return {codePoint, length};
}

// Appends the UTF-8 form of `codePoint` (at most U+10FFFF; surrogates are
// written as their three bytes).
inline void appendUtf8(char32_t codePoint, std::string& out)
{
    if (codePoint < 0x80) {
        out += char(codePoint);
    } else if (codePoint < 0x800) {
        out += char(0xC0 | (codePoint >> 6));
        out += char(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += char(0xE0 | (codePoint >> 12));
        out += char(0x80 | ((codePoint >> 6) & 0x3F));
        out += char(0x80 | (codePoint & 0x3F));
    } else {
        out += char(0xF0 | (codePoint >> 18));
        out += char(0x80 | ((codePoint >> 12) & 0x3F));
        out += char(0x80 | ((codePoint >> 6) & 0x3F));
        out += char(0x80 | (codePoint & 0x3F));
    }
}

// The longest start of `text` of at most `bytes` bytes that does not end
// inside a sequence: a cut never leaves the lead of a sequence without the
// bytes that continue it. Bytes that are not UTF-8 are cut between like
// any other.
[[nodiscard]] constexpr std::string_view cutAtCharacter(std::string_view text, std::size_t bytes)
{
    if (text.size() <= bytes)
        return text;
    std::size_t end = bytes;
    while (end > 0 && isUtf8Continuation(static_cast<unsigned char>(text[end])))
        --end;
    return text.substr(0, end);
}

} // namespace marv
