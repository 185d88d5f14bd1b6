#include "core/NameRewrite.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace marv {

// A text stopped at the growth bound is longer than the length it is cut at,
// so that it is refused by the kernel whatever the volume.
static_assert(kGrowthBound >= kRefusedNameLength);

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

// Builds a new name no longer than it must be to show that it is too long:
// keeps the first `limit` bytes appended, and of the bytes beyond them only
// whether they hold a "/" or a NUL (see RewrittenName).
class BoundedName {
public:
    explicit BoundedName(std::size_t limit) : m_limit(limit) { }

    void append(std::string_view piece)
    {
        const std::size_t room = m_limit - m_text.size();
        if (piece.size() <= room) {
            m_text.append(piece);
            return;
        }
        m_text.append(piece.substr(0, room));
        noteBeyond(piece.substr(room));
    }

    // `reversed` holds its bytes last first, as the scan's stack of pending bytes does.
    void appendReversed(std::string_view reversed)
    {
        const std::size_t taken = std::min(m_limit - m_text.size(), reversed.size());
        m_text.append(reversed.rbegin(), reversed.rbegin() + std::ptrdiff_t(taken));
        if (taken < reversed.size())
            noteBeyond(reversed.substr(0, reversed.size() - taken));
    }

    // Bytes that come after the kept ones, in any order.
    void noteBeyond(std::string_view bytes)
    {
        m_cut = true;
        if (m_slashBeyond || bytes.empty())
            return;
        m_slashBeyond = bytes.find('/') != std::string_view::npos;
        m_nulBeyond = m_nulBeyond || bytes.find('\0') != std::string_view::npos;
    }

    bool cut() const { return m_cut; }

    // `cut` TooLong marks the name too long even where nothing had to be cut.
    RewrittenName finish(NameCut cut = NameCut::Whole) &&
    {
        if (m_cut) {
            cut = NameCut::TooLong;
            const bool keptHoldsOne = m_text.find('/') != std::string::npos || m_text.find('\0') != std::string::npos;
            if (!keptHoldsOne && (m_slashBeyond || m_nulBeyond))
                m_text.push_back(m_slashBeyond ? '/' : '\0');
        }
        return {std::move(m_text), cut};
    }

private:
    std::size_t m_limit;
    std::string m_text;
    bool m_cut = false;
    bool m_slashBeyond = false;
    bool m_nulBeyond = false;
};

// The length from which a new name is cut: beyond every volume's limit, and
// longer than the listed name, so that the cut name is never the listed one.
std::size_t cutLimitFor(std::string_view listed, std::size_t cutLength)
{
    return std::max(cutLength, listed.size() + 1);
}

RewrittenName cutToLimit(std::string_view text, std::size_t limit)
{
    BoundedName name(limit);
    name.append(text);
    return std::move(name).finish();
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
// Once the working text is longer than `lengthLimit` it stops and gives that
// working text, cut at `cutLimit` and TooLong.
RewrittenName substituteUntilNone(std::string_view listed, std::string_view search, std::string_view replacement,
                                  std::size_t lengthLimit, std::size_t cutLimit)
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
        workingLength = workingLength - m + replacement.size();
        if (workingLength > lengthLimit) {
            // The working text is done + replacement + pending (last first) + the rest of `listed`.
            BoundedName name(cutLimit);
            name.append(done);
            name.append(replacement);
            name.appendReversed(pending);
            name.append(listed.substr(nextListed));
            return std::move(name).finish(NameCut::TooLong);
        }
        pending.append(replacement.rbegin(), replacement.rend());
    }
    return cutToLimit(done, cutLimit);
}

// The one pass, built no further than `cutLimit` bytes.
RewrittenName replaceEachOnceBounded(std::string_view listed, std::string_view search, std::string_view replacement,
                                     std::size_t cutLimit)
{
    if (search.empty())
        return cutToLimit(listed, cutLimit);
    BoundedName name(cutLimit);
    // Past the cut, copies of the replacement beyond it tell nothing new
    // once one of them has been looked at.
    bool replacementNoted = false;
    std::size_t from = 0;
    for (std::size_t at = listed.find(search); at != std::string_view::npos; at = listed.find(search, from)) {
        name.append(listed.substr(from, at - from));
        if (!name.cut())
            name.append(replacement);
        else if (!replacementNoted) {
            name.noteBeyond(replacement);
            replacementNoted = true;
        }
        from = at + search.size();
    }
    name.append(listed.substr(from));
    return std::move(name).finish();
}

} // namespace

namespace detail {

RewrittenName boundNewName(std::string_view listed, std::string_view text, NameCut cut, RewriteBounds bounds)
{
    BoundedName name(cutLimitFor(listed, bounds.cut));
    name.append(text);
    return std::move(name).finish(cut);
}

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

RewrittenName substituteWithBounds(std::string_view listed, std::string_view search, std::string_view replacement,
                                   RewriteBounds bounds)
{
    const std::size_t cutLimit = cutLimitFor(listed, bounds.cut);
    const std::size_t first = search.empty() ? std::string_view::npos : listed.find(search);
    if (first == std::string_view::npos)
        return cutToLimit(listed, cutLimit);
    // A replacement that holds the search text never ends (one pass by our
    // rule); a single-byte search text that it lacks is replaced once per
    // occurrence and can form no new one, which is the same one pass.
    if (search.size() == 1 || replacement.find(search) != std::string_view::npos)
        return replaceEachOnceBounded(listed, search, replacement, cutLimit);
    // Only a longer replacement of a search text of two or more bytes can grow
    // without end; a single byte that the replacement lacks runs out.
    const bool mayGrowForever = search.size() >= 2 && replacement.size() > search.size();
    const std::size_t lengthLimit = mayGrowForever ? listed.size() + bounds.growth : SIZE_MAX;
    // Most names of a batch need one substitution ("IMG_" -> "img-"): when
    // the text after it holds no occurrence, that is the rule's result,
    // without the matcher's tables.
    const std::size_t onceLength = listed.size() - search.size() + replacement.size();
    if (onceLength <= lengthLimit) {
        std::string once;
        once.reserve(onceLength);
        once.append(listed.substr(0, first)).append(replacement).append(listed.substr(first + search.size()));
        if (once.find(search) == std::string::npos)
            return cutToLimit(once, cutLimit);
    }
    return substituteUntilNone(listed, search, replacement, lengthLimit, cutLimit);
}

} // namespace detail

RewrittenName substitute(std::string_view listed, std::string_view search, std::string_view replacement)
{
    return detail::substituteWithBounds(listed, search, replacement, {});
}

std::string repl(std::string_view listed, std::string_view search, std::string_view replacement)
{
    return substitute(listed, search, replacement).text;
}

std::string lowerAscii(std::string_view text)
{
    std::string result(text);
    for (char& byte : result)
        byte = lowerAsciiByte(byte);
    return result;
}

RewrittenName rewriteName(std::string_view listed, std::string_view search, std::string_view replacement,
                          LowerCase lowerCase)
{
    RewrittenName name = substitute(listed, search, replacement);
    if (lowerCase == LowerCase::On)
        name.text = lowerAscii(name.text);
    return name;
}



} // namespace marv
