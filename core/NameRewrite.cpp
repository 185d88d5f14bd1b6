#include "core/NameRewrite.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace marv {

namespace {

// prefix[i]: length of the longest proper border of pattern[0..i].
std::vector<std::uint32_t> borders(std::string_view pattern)
{
    std::vector<std::uint32_t> prefix(pattern.size(), 0);
    std::uint32_t k = 0;
    for (std::size_t i = 1; i < pattern.size(); ++i) {
        while (k > 0 && pattern[i] != pattern[k])
            k = prefix[k - 1];
        if (pattern[i] == pattern[k])
            ++k;
        prefix[i] = k;
    }
    return prefix;
}

// The leftmost-restart rule as one scan with two stacks. `done` holds the
// bytes already scanned, which never hold a whole occurrence, together with
// the matcher state after each of them; `pending` holds, reversed, the bytes
// that substitutions brought in and that are still to be scanned, in front of
// the unread rest of `listed`. The first time the end of `done` completes an
// occurrence, that occurrence is the leftmost one of the working text
// done + pending + rest, since `done` held none before. Replacing it means
// dropping its bytes from `done` (and the matcher states with them, so the
// scan resumes exactly where the occurrence began) and putting the
// replacement in front of what is still to be scanned.
//
// The matcher state only grows by one per scanned byte and only falls while
// following borders or when an occurrence is dropped, so the border walks cost
// no more than the scanned bytes in total.
//
// Gives nullopt once the working text is longer than `lengthLimit`.
std::optional<std::string> substituteUntilNone(std::string_view listed, std::string_view search,
                                               std::string_view replacement, std::size_t lengthLimit)
{
    const std::vector<std::uint32_t> prefix = borders(search);
    const std::uint32_t m = static_cast<std::uint32_t>(search.size());

    std::string done;
    done.reserve(listed.size());
    std::vector<std::uint32_t> states; // states[i]: matcher state after done[0..i)
    states.reserve(listed.size() + 1);
    states.push_back(0);
    std::string pending;
    std::size_t nextListed = 0;
    std::size_t workingLength = listed.size();
    std::uint32_t state = 0;

    for (;;) {
        char byte;
        if (!pending.empty()) {
            byte = pending.back();
            pending.pop_back();
        } else if (nextListed < listed.size()) {
            byte = listed[nextListed++];
        } else {
            break;
        }
        while (state > 0 && search[state] != byte)
            state = prefix[state - 1];
        if (search[state] == byte)
            ++state;
        if (state < m) {
            done.push_back(byte);
            states.push_back(state);
            continue;
        }
        // `byte` completes an occurrence: its first m - 1 bytes are the end of `done`.
        done.resize(done.size() - (m - 1));
        states.resize(states.size() - (m - 1));
        state = states.back();
        pending.append(replacement.rbegin(), replacement.rend());
        workingLength = workingLength - m + replacement.size();
        if (workingLength > lengthLimit)
            return std::nullopt;
    }
    return done;
}

} // namespace

namespace detail {

std::string replaceEachOnce(std::string_view listed, std::string_view search, std::string_view replacement)
{
    if (search.empty())
        return std::string(listed);
    std::size_t occurrences = 0;
    for (std::size_t at = listed.find(search); at != std::string_view::npos;
         at = listed.find(search, at + search.size()))
        ++occurrences;
    std::string result;
    result.reserve(listed.size() - occurrences * search.size() + occurrences * replacement.size());
    std::size_t from = 0;
    for (std::size_t at = listed.find(search); at != std::string_view::npos; at = listed.find(search, from)) {
        result.append(listed, from, at - from);
        result.append(replacement);
        from = at + search.size();
    }
    result.append(listed, from);
    return result;
}

std::string replWithGrowthBound(std::string_view listed, std::string_view search,
                                std::string_view replacement, std::size_t growthBound)
{
    if (search.empty() || listed.find(search) == std::string_view::npos)
        return std::string(listed);
    // A replacement that holds the search text never ends (one pass by our
    // rule); a single-byte search text that it lacks is replaced once per
    // occurrence and can form no new one, which is the same one pass.
    if (search.size() == 1 || replacement.find(search) != std::string_view::npos)
        return replaceEachOnce(listed, search, replacement);
    // Only a longer replacement of a search text of two or more bytes can grow
    // without end; a single byte that the replacement lacks runs out.
    const bool mayGrowForever = search.size() >= 2 && replacement.size() > search.size();
    const std::size_t lengthLimit = mayGrowForever ? listed.size() + growthBound : SIZE_MAX;
    if (std::optional<std::string> result = substituteUntilNone(listed, search, replacement, lengthLimit))
        return std::move(*result);
    return replaceEachOnce(listed, search, replacement);
}

} // namespace detail

std::string repl(std::string_view listed, std::string_view search, std::string_view replacement)
{
    return detail::replWithGrowthBound(listed, search, replacement, kGrowthBound);
}

std::string lowerAscii(std::string_view text)
{
    std::string result(text);
    for (char& byte : result)
        byte = lowerAsciiByte(byte);
    return result;
}

std::string newNameFor(std::string_view listed, std::string_view search, std::string_view replacement,
                       LowerCase lowerCase)
{
    std::string name = repl(listed, search, replacement);
    if (lowerCase == LowerCase::On)
        return lowerAscii(name);
    return name;
}

} // namespace marv
