#include "core/NameDisplay.h"

#include "core/Utf8.h"

#include <unicode/uchar.h>

#include <cstdint>

namespace marv {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void appendByteEscape(std::string& out, unsigned char byte)
{
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0xf];
}

void appendCodePointEscape(std::string& out, std::uint32_t codePoint)
{
    const int digits = codePoint > 0xffff ? 8 : 4;
    out += digits == 8 ? "\\U" : "\\u";
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        out += kHex[(codePoint >> shift) & 0xf];
}

// Characters that act instead of showing, show as nothing, or show as a
// blank that is not the plain one.
bool actsInsteadOfShowing(std::uint32_t codePoint)
{
    const auto c = UChar32(codePoint);
    switch (u_charType(c)) {
    case U_CONTROL_CHAR:       // C1 controls (CSI, OSC, NEL, ...); C0 never gets here
    case U_FORMAT_CHAR:        // bidirectional controls, ZWJ, soft hyphen, U+FFF9, tags...
    case U_LINE_SEPARATOR:     // U+2028
    case U_PARAGRAPH_SEPARATOR: // U+2029
    case U_SPACE_SEPARATOR:    // no-break, en, ideographic space... (U+0020 never gets here)
        return true;
    default:
        // Combining grapheme joiner, variation selectors, Hangul fillers,
        // unassigned code points kept for invisible use.
        return u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) != 0;
    }
}

} // namespace

std::string escapeForDisplay(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte < 0x7f) {
            if (byte == '\\')
                out += '\\';
            out += char(byte);
            ++i;
            continue;
        }
        if (byte < 0x80) {
            switch (byte) {
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default: appendByteEscape(out, byte); break;
            }
            ++i;
            continue;
        }
        const Utf8Sequence decoded = decodeUtf8At(text, i);
        const std::uint32_t codePoint = decoded.codePoint;
        const std::size_t length = decoded.length;
        if (length == 0) {
            appendByteEscape(out, byte);
            ++i;
        } else if (actsInsteadOfShowing(codePoint)) {
            appendCodePointEscape(out, codePoint);
            i += length;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    return out;
}

} // namespace marv
