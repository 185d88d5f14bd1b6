// libFuzzer target: the rename rules (core/NameRule.h) on any bytes, under
// the address and undefined-behaviour sanitizers, against three oracles:
//  - an expression that quotes its search text is the one left-to-right
//    pass of the plain rule (sed's s///g of a literal);
//  - the literal rule ignoring case, over ASCII, is the plain rule over the
//    texts lowered, lowered;
//  - with no option chosen, the rule is substitute() itself;
// and every rule's name stays within the cut.
// Input: two length bytes (the first also gives the cut length), a flags byte
// (expression, ignored case, quoted, numbering, letter case), a growth bound
// byte, then search, replacement and listed name.
#include "core/NameRule.h"

#include "ReplReference.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string take(const std::uint8_t*& data, std::size_t& size, std::size_t wanted, bool smallAlphabet)
{
    const std::size_t n = wanted < size ? wanted : size;
    std::string text(reinterpret_cast<const char*>(data), n);
    data += n;
    size -= n;
    if (smallAlphabet) {
        static const char kLetters[] = {'a', 'A', 'b', '.', '(', '\\', '\xc3', '\xa9', '\xe9'};
        for (char& byte : text)
            byte = kLetters[static_cast<std::uint8_t>(byte) % sizeof kLetters];
    }
    return text;
}

// As RE2::QuoteMeta: every ASCII byte but a letter, a digit or "_" behind a backslash.
std::string quoted(const std::string& text)
{
    std::string out;
    for (const char byte : text) {
        const auto value = static_cast<unsigned char>(byte);
        if (value == 0) {
            out += "\\x00";
            continue;
        }
        const bool word = (value >= 'a' && value <= 'z') || (value >= 'A' && value <= 'Z') ||
                          (value >= '0' && value <= '9') || value == '_' || value >= 0x80;
        if (!word)
            out += '\\';
        out += byte;
    }
    return out;
}

bool isAsciiText(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char byte) { return static_cast<unsigned char>(byte) < 0x80; });
}

[[noreturn]] void fail(const char* what, const std::string& listed, const marv::RenameRequest& request,
                       const std::string& got, const std::string& expected)
{
    std::fprintf(stderr, "%s: \"%s\" with \"%s\" -> \"%s\" gave \"%s\", expected \"%s\"\n", what, listed.c_str(),
                 request.search.c_str(), request.replacement.c_str(), got.c_str(), expected.c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace marv;
    if (size < 4)
        return 0;
    const std::size_t searchLength = data[0] % 8;
    const std::size_t cutLength = data[0] >> 3;
    const std::size_t replacementLength = data[1] % 12;
    const std::uint8_t flags = data[2];
    const std::size_t growthBound = data[3];
    const bool smallAlphabet = (data[1] & 0x80) != 0;
    data += 4;
    size -= 4;
    RenameRequest request(take(data, size, searchLength, smallAlphabet), take(data, size, replacementLength,
                                                                              smallAlphabet));
    const std::string listed = take(data, size, size, smallAlphabet);
    const bool quote = (flags & 4) != 0;
    request.searchKind = (flags & 1) != 0 ? SearchKind::Expression : SearchKind::Text;
    request.searchCase = (flags & 2) != 0 ? SearchCase::Ignored : SearchCase::Exact;
    if ((flags & 8) != 0)
        request.numbering = {Counting::On, (flags & 16) != 0 ? -7 : 98, 3, 2};
    request.nameCase = static_cast<NameCase>((flags >> 5) & 3);
    const std::string literal = request.search;
    if (request.searchKind == SearchKind::Expression && quote)
        request.search = quoted(literal);

    const RuleOrProblem made = NameRule::make(request);
    const detail::RewriteBounds bounds{growthBound, cutLength};
    const RewrittenName name = made.rule.rewriteWithBounds(listed, flags, bounds);
    const std::size_t limit = std::max(cutLength, listed.size() + 1);
    if (name.text.size() > limit + 1 || (!name.tooLong() && name.text.size() > limit))
        fail("past the cut", listed, request, name.text, "");
    if (!made.ok()) {
        if (name.text != listed.substr(0, limit))
            fail("a refused rule renamed", listed, request, name.text, listed);
        return 0;
    }
    const bool plain = request.numbering.counting == Counting::Off && request.nameCase == NameCase::AsItIs;
    if (!plain)
        return 0;
    if (request.searchKind == SearchKind::Expression) {
        // A literal expression is the one pass; a search holding U+10FFxx
        // would also match undecoded bytes, and a backslash in the
        // replacement is a group or an escape.
        if (!quote || literal.empty() || request.searchCase == SearchCase::Ignored ||
            request.replacement.find('\\') != std::string::npos || literal.find('\xf4') != std::string::npos)
            return 0;
        const test::ReferenceName expected = test::referenceCut(
            test::referenceReplaceEachOnce(listed, literal, request.replacement), listed.size(), cutLength, false);
        if (name.text != expected.text || name.tooLong() != expected.tooLong)
            fail("the quoted expression", listed, request, name.text, expected.text);
        return 0;
    }
    if (request.searchCase == SearchCase::Exact) {
        const RewrittenName expected = detail::substituteWithBounds(listed, request.search, request.replacement, bounds);
        if (name.text != expected.text || name.cut != expected.cut)
            fail("the default rule", listed, request, name.text, expected.text);
        return 0;
    }
    if (!isAsciiText(listed) || !isAsciiText(request.search) || !isAsciiText(request.replacement))
        return 0;
    const auto expected = test::referenceRepl(lowerAscii(listed), lowerAscii(request.search),
                                              lowerAscii(request.replacement), growthBound, cutLength, 5000);
    if (!expected)
        return 0;
    if (lowerAscii(name.text) != expected->text || name.tooLong() != expected->tooLong)
        fail("ignoring case", listed, request, lowerAscii(name.text), expected->text);
    return 0;
}
