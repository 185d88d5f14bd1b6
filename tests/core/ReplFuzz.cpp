// libFuzzer target: repl against the plain rule, for every input on which
// the plain rule ends within a few thousand substitutions.
// Input: two length bytes (the first also gives the cut length), a flags byte
// (the growth bound), then search, replacement and listed name.
#include "core/NameRewrite.h"

#include "ReplReference.h"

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
        for (char& byte : text)
            byte = static_cast<char>('a' + static_cast<std::uint8_t>(byte) % 3);
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    const std::size_t searchLength = data[0] % 8;
    const std::size_t cutLength = data[0] >> 3;
    const std::size_t replacementLength = data[1] % 12;
    const bool smallAlphabet = (data[2] & 1) != 0;
    const std::size_t growthBound = data[2] >> 1;
    data += 3;
    size -= 3;
    const std::string search = take(data, size, searchLength, smallAlphabet);
    const std::string replacement = take(data, size, replacementLength, smallAlphabet);
    const std::string listed = take(data, size, size, smallAlphabet);

    const auto expected = marv::test::referenceRepl(listed, search, replacement, growthBound, cutLength, 5000);
    if (!expected)
        return 0;
    const marv::RewrittenName actual =
        marv::detail::substituteWithBounds(listed, search, replacement, {growthBound, cutLength});
    if (actual.text != expected->text || actual.tooLong() != expected->tooLong) {
        std::fprintf(stderr, "repl(\"%s\", \"%s\", \"%s\", bound %zu, cut %zu) gave \"%s\"%s, expected \"%s\"%s\n",
                     listed.c_str(), search.c_str(), replacement.c_str(), growthBound, cutLength, actual.text.c_str(),
                     actual.tooLong() ? " (too long)" : "", expected->text.c_str(), expected->tooLong ? " (too long)" : "");
        std::abort();
    }
    // Where the texts can only end by themselves the growth bound plays no part.
    const bool mayGrowForever = search.size() >= 2 && replacement.size() > search.size();
    if (!mayGrowForever) {
        const marv::RewrittenName unbounded =
            marv::detail::substituteWithBounds(listed, search, replacement, {marv::kGrowthBound, cutLength});
        if (unbounded.text != actual.text || unbounded.cut != actual.cut)
            std::abort();
    }
    return 0;
}
