// libFuzzer target: repl against the plain rule, for every input on which
// the plain rule ends within a few thousand substitutions.
// Input: two length bytes, a flags byte, then search, replacement and listed name.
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
    const std::size_t replacementLength = data[1] % 12;
    const bool smallAlphabet = (data[2] & 1) != 0;
    const std::size_t growthBound = data[2] >> 1;
    data += 3;
    size -= 3;
    const std::string search = take(data, size, searchLength, smallAlphabet);
    const std::string replacement = take(data, size, replacementLength, smallAlphabet);
    const std::string listed = take(data, size, size, smallAlphabet);

    const auto expected = marv::test::referenceRepl(listed, search, replacement, growthBound, 5000);
    if (!expected)
        return 0;
    const std::string actual = marv::detail::replWithGrowthBound(listed, search, replacement, growthBound);
    if (actual != *expected) {
        std::fprintf(stderr, "repl(\"%s\", \"%s\", \"%s\", bound %zu) gave \"%s\", expected \"%s\"\n", listed.c_str(),
                     search.c_str(), replacement.c_str(), growthBound, actual.c_str(), expected->c_str());
        std::abort();
    }
    // Where the texts can only end by themselves the bound plays no part.
    const bool mayGrowForever = search.size() >= 2 && replacement.size() > search.size();
    if (!mayGrowForever && marv::repl(listed, search, replacement) != actual)
        std::abort();
    return 0;
}
