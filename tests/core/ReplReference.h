// The substitution rule written the plain way, one restart from the first
// byte per substitution, to check the fast repl against. Header-only so the
// fuzz target can use it without the test library.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace marv::test {

struct ReferenceName {
    std::string text;
    bool tooLong = false;
    bool operator==(const ReferenceName&) const = default;
};

inline std::string referenceReplaceEachOnce(std::string_view listed, std::string_view search,
                                            std::string_view replacement)
{
    std::string result;
    std::size_t i = 0;
    while (i < listed.size()) {
        if (!search.empty() && listed.substr(i, search.size()) == search) {
            result += replacement;
            i += search.size();
        } else {
            result += listed[i++];
        }
    }
    return result;
}

// A name longer than the larger of `cutLength` and the listed name's length
// + 1 keeps that many bytes, and is too long; when those bytes hold neither
// a "/" nor a NUL and the rest does, a "/" follows (or, without one, a NUL).
inline ReferenceName referenceCut(const std::string& text, std::size_t listedLength, std::size_t cutLength,
                                  bool tooLong)
{
    const std::size_t limit = std::max(cutLength, listedLength + 1);
    if (text.size() <= limit)
        return {text, tooLong};
    std::string kept = text.substr(0, limit);
    const std::string rest = text.substr(limit);
    const auto holds = [](const std::string& bytes, char byte) { return bytes.find(byte) != std::string::npos; };
    if (!holds(kept, '/') && !holds(kept, '\0')) {
        if (holds(rest, '/'))
            kept += '/';
        else if (holds(rest, '\0'))
            kept += '\0';
    }
    return {kept, true};
}

// nullopt when the rule has not ended after `maxSteps` substitutions. A
// growing text that passes `growthBound` gives the working text of that
// moment, cut, and too long.
inline std::optional<ReferenceName> referenceRepl(std::string_view listed, std::string_view search,
                                                  std::string_view replacement, std::size_t growthBound,
                                                  std::size_t cutLength, std::size_t maxSteps)
{
    if (search.empty())
        return referenceCut(std::string(listed), listed.size(), cutLength, false);
    if (replacement.find(search) != std::string_view::npos)
        return referenceCut(referenceReplaceEachOnce(listed, search, replacement), listed.size(), cutLength, false);
    const bool growing = search.size() >= 2 && replacement.size() > search.size();
    std::string working(listed);
    for (std::size_t step = 0; step < maxSteps; ++step) {
        const std::size_t at = working.find(search);
        if (at == std::string::npos)
            return referenceCut(working, listed.size(), cutLength, false);
        working = working.substr(0, at) + std::string(replacement) + working.substr(at + search.size());
        if (growing && working.size() > listed.size() + growthBound)
            return referenceCut(working, listed.size(), cutLength, true);
    }
    return std::nullopt;
}

} // namespace marv::test
