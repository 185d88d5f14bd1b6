// The substitution rule written the plain way, one restart from the first
// byte per substitution, to check the fast repl against. Header-only so the
// fuzz target can use it without the test library.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace marv::test {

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

// nullopt when the rule has not ended after `maxSteps` substitutions.
inline std::optional<std::string> referenceRepl(std::string_view listed, std::string_view search,
                                                std::string_view replacement, std::size_t growthBound,
                                                std::size_t maxSteps)
{
    if (search.empty())
        return std::string(listed);
    if (replacement.find(search) != std::string_view::npos)
        return referenceReplaceEachOnce(listed, search, replacement);
    const bool growing = search.size() >= 2 && replacement.size() > search.size();
    std::string working(listed);
    for (std::size_t step = 0; step < maxSteps; ++step) {
        const std::size_t at = working.find(search);
        if (at == std::string::npos)
            return working;
        working = working.substr(0, at) + std::string(replacement) + working.substr(at + search.size());
        if (growing && working.size() > listed.size() + growthBound)
            return referenceReplaceEachOnce(listed, search, replacement);
    }
    return std::nullopt;
}

} // namespace marv::test
