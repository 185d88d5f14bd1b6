/*
 * Turns a listed name and its position in the batch into a new name, through an exact text search,
 * a case-ignoring one or an RE2 expression, with an optional counter in the replacement. The rule
 * is prepared once: its constructor checks and compiles the expression and splits the replacement
 * into pieces of text, counters and groups. For a name, rewriteWithBounds() fills in the number,
 * hands the name to one of the three searches and applies the requested case changes to the
 * result. Names may hold bytes that are not UTF-8, so the two searches written here match on a
 * decoded form but build their output from the original bytes. That output is collected under a
 * length cap whose limit has to agree with the one boundNewName() computes.
 */
#include "core/NameRule.h"

#include "core/CaseChange.h"
#include "core/LetterCase.h"
#include "core/Utf8.h"

#include <re2/re2.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>

namespace marv {

namespace {

// An undecoded byte b of a name is matched as this code point + b.
constexpr char32_t kUndecodedMatchBase = 0x10FF00;

// The same limit as boundNewName() uses. The "+ 1" keeps a cut name from ever equalling the listed
// one: with a cut of 4096, a listed name of 10 bytes gives 4096 and one of 5000 bytes gives 5001.
std::size_t cutLimitFor(std::string_view listed, detail::RewriteBounds bounds)
{
    return std::max(bounds.cut, listed.size() + 1);
}

// The bytes of a new name up to the length it is cut at, and of the bytes
// beyond only whether they hold a "/" or a NUL: enough for boundNewName()
// to give the same name as the whole text would, built no longer.
class CappedText {
public:
    explicit CappedText(std::size_t limit) : m_limit(limit) { }

    void append(std::string_view piece)
    {
        // std::min keeps the unsigned subtraction from wrapping; a full text has room 0, so a
        // further piece goes wholly to the checks below.
        const std::size_t room = m_limit - std::min(m_limit, m_text.size());
        if (piece.size() <= room) {
            m_text.append(piece);
            return;
        }
        m_text.append(piece.substr(0, room));
        const std::string_view beyond = piece.substr(room);
        m_beyond = true;
        m_slashBeyond = m_slashBeyond || beyond.find('/') != std::string_view::npos;
        m_nulBeyond = m_nulBeyond || beyond.find('\0') != std::string_view::npos;
    }

    // Whether nothing appended from now on can change the name.
    [[nodiscard]] bool settled() const { return m_slashBeyond; }

    // Leaves the final verdict to boundNewName(), so `listed` and `bounds` must be the ones the
    // limit was computed from.
    [[nodiscard]] RewrittenName finish(std::string_view listed, NameCut cut, detail::RewriteBounds bounds) &&
    {
        // One byte past the limit stands for everything dropped: it makes boundNewName() see a
        // text that is too long and mark it TooLong. A "/" goes before a NUL, as it does there,
        // and "#" is a filler that is neither.
        if (m_beyond)
            m_text.push_back(m_slashBeyond ? '/' : m_nulBeyond ? '\0' : '#');
        return detail::boundNewName(listed, m_text, cut, bounds);
    }

private:
    std::size_t m_limit;
    std::string m_text;
    bool m_beyond = false;
    bool m_slashBeyond = false;
    bool m_nulBeyond = false;
};

// One character of a text as the ignored-case search compares it: its
// folded form, and its own bytes.
struct Character {
    // Compared in place of the bytes, so "A" and "a" are equal here while `bytes` keeps the
    // spelling for the output.
    char32_t key;
    // A view into the text given to charactersOf(), which must outlive the character.
    std::string_view bytes;
};

// A byte that does not decode becomes a character of its own, offset by kUndecodedByte, so stray
// bytes can still be searched for. It advances by one byte there, which keeps the loop moving on
// broken input.
std::vector<Character> charactersOf(std::string_view text)
{
    std::vector<Character> characters;
    characters.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Sequence decoded = decodeUtf8At(text, at);
        if (decoded.length == 0) {
            characters.push_back({foldCase(kUndecodedByte + static_cast<unsigned char>(text[at])), text.substr(at, 1)});
            ++at;
        } else {
            characters.push_back({foldCase(decoded.codePoint), text.substr(at, decoded.length)});
            at += decoded.length;
        }
    }
    return characters;
}

bool sameKey(const Character& left, const Character& right)
{
    return left.key == right.key;
}

// Gives `to` when nothing is found. Empty `keys` would match at `from` every time, so the caller
// returns early for an empty search text.
std::vector<Character>::const_iterator findKeys(std::vector<Character>::const_iterator from,
                                                std::vector<Character>::const_iterator to,
                                                const std::vector<Character>& keys)
{
    return std::search(from, to, keys.begin(), keys.end(), sameKey);
}

// Writes the characters' own bytes, not their folded keys, so the parts of the name that were not
// replaced keep their letter case.
RewrittenName joined(std::string_view listed, const std::vector<Character>& characters, NameCut cut,
                     detail::RewriteBounds bounds)
{
    CappedText text(cutLimitFor(listed, bounds));
    for (const Character& character : characters) {
        text.append(character.bytes);
        if (text.settled())
            break;
    }
    return std::move(text).finish(listed, cut, bounds);
}

bool isValidUtf8(std::string_view text)
{
    if (isAscii(text))
        return true;
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Sequence decoded = decodeUtf8At(text, at);
        if (decoded.length == 0)
            return false;
        at += decoded.length;
    }
    return true;
}

// A name as an expression reads it: valid UTF-8, each undecoded byte turned
// into its own code point, with where each of its bytes came from in the name.
struct MatchedText {
    std::string text;
    std::vector<std::uint32_t> origin; // origin[i]: the name's offset for text[i]; one more for the end
};

// For the bytes "a", 0xFF, "b" the text is "a", the four bytes of U+10FFFF, "b", and origin is 0,
// 1, 2, 2, 2, 2, 3. A match on the middle character, text[1, 5), therefore maps back to the name's
// bytes [1, 2).
MatchedText matchedTextOf(std::string_view listed)
{
    MatchedText matched;
    matched.text.reserve(listed.size() + 8);
    matched.origin.reserve(listed.size() + 9);
    for (std::size_t at = 0; at < listed.size();) {
        const Utf8Sequence decoded = decodeUtf8At(listed, at);
        if (decoded.length != 0) {
            matched.text.append(listed.substr(at, decoded.length));
            for (std::size_t i = 0; i < decoded.length; ++i)
                matched.origin.push_back(std::uint32_t(at + i));
            at += decoded.length;
            continue;
        }
        const std::size_t before = matched.text.size();
        appendUtf8(kUndecodedMatchBase + static_cast<unsigned char>(listed[at]), matched.text);
        // A match can only begin or end inside the four bytes through "\C";
        // its inner bytes count as past the byte, so that spans stay in order.
        matched.origin.push_back(std::uint32_t(at));
        for (std::size_t i = before + 1; i < matched.text.size(); ++i)
            matched.origin.push_back(std::uint32_t(at + 1));
        ++at;
    }
    // The entry for the end lets a span that reaches the end of the text be mapped without a
    // special case.
    matched.origin.push_back(std::uint32_t(listed.size()));
    return matched;
}

// Position 0 gives `start` itself; start 10 and step -3 give -2 at position 4. The offset has the
// sign of the step, which is why that sign picks the end to stay at.
long long numberAt(const Numbering& numbering, std::size_t position)
{
    // Saturated: a counter past the range of long long stays at its end.
    const long long saturated = numbering.step < 0 ? std::numeric_limits<long long>::min()
                                                   : std::numeric_limits<long long>::max();
    long long offset = 0;
    long long value = 0;
    if (position > std::size_t(std::numeric_limits<long long>::max()) ||
        __builtin_mul_overflow(static_cast<long long>(position), numbering.step, &offset) ||
        __builtin_add_overflow(numbering.start, offset, &value))
        return saturated;
    return value;
}

// The replacement of an expression: "\0".."\9", "\\", and runs of "#" when counting.
void appendTextPieces(std::string_view text, Counting counting, std::vector<NameRule::Piece>& pieces)
{
    // Joins text to a preceding text piece and skips empty text, so two text pieces never stand
    // side by side.
    auto addText = [&](std::string_view piece) {
        if (piece.empty())
            return;
        if (!pieces.empty() && pieces.back().kind == NameRule::PieceKind::Text)
            pieces.back().text.append(piece);
        else
            pieces.push_back({NameRule::PieceKind::Text, std::string(piece), 0, 0});
    };
    if (counting == Counting::Off) {
        addText(text);
        return;
    }
    // "a##b#" becomes text "a", a counter with run 2, text "b" and a counter with run 1.
    std::size_t from = 0;
    for (std::size_t at = text.find('#'); at != std::string_view::npos; at = text.find('#', from)) {
        addText(text.substr(from, at - from));
        std::size_t end = at;
        while (end < text.size() && text[end] == '#')
            ++end;
        pieces.push_back({NameRule::PieceKind::Counter, {}, 0, end - at});
        from = end;
    }
    addText(text.substr(from));
}

// With counting on, x\1_\\## becomes text "x", group 1, text "_\" and a counter with run 2.
// Backslashes are resolved before the runs of "#" are looked for.
std::vector<NameRule::Piece> expressionPieces(std::string_view replacement, Counting counting)
{
    // Checked by RE2 before: every backslash is followed by a digit or a backslash.
    std::vector<NameRule::Piece> pieces;
    std::string text;
    for (std::size_t at = 0; at < replacement.size(); ++at) {
        // The test for the last byte keeps the read of the following one inside the text.
        if (replacement[at] != '\\' || at + 1 == replacement.size()) {
            text.push_back(replacement[at]);
            continue;
        }
        const char next = replacement[++at];
        if (next >= '0' && next <= '9') {
            // The text gathered so far goes out first, so that the pieces keep the order of the
            // replacement.
            appendTextPieces(text, counting, pieces);
            text.clear();
            pieces.push_back({NameRule::PieceKind::Group, {}, next - '0', 0});
        } else {
            text.push_back(next);
        }
    }
    appendTextPieces(text, counting, pieces);
    return pieces;
}

} // namespace

namespace detail {

// `digits` is a minimum: -7 with 3 gives "-07", and 1234 with 2 stays "1234".
std::string counterText(long long value, std::size_t digits)
{
    char buffer[24];
    // Negated as unsigned, because the smallest long long has no positive counterpart. The
    // magnitude has at most 20 digits, so the buffer holds it and to_chars cannot fail.
    const unsigned long long magnitude =
        value < 0 ? 0ull - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, magnitude);
    const std::size_t length = std::size_t(written.ptr - buffer);
    std::string text;
    if (value < 0)
        text.push_back('-');
    // As printf's %0*lld: the sign counts in the width.
    const std::size_t wanted = digits > text.size() ? digits - text.size() : 0;
    if (wanted > length)
        text.append(wanted - length, '0');
    text.append(buffer, length);
    return text;
}

// Works on vectors of characters that only view the three texts; bytes are copied when joined()
// builds the result. The replacement goes in with its own letter case.
RewrittenName substituteIgnoringCase(std::string_view listed, std::string_view search, std::string_view replacement,
                                     RewriteBounds bounds)
{
    const std::vector<Character> searched = charactersOf(search);
    const std::vector<Character> replacing = charactersOf(replacement);
    std::vector<Character> working = charactersOf(listed);
    // The limit is longer than `listed`, so this gives the name back whole.
    if (searched.empty())
        return boundNewName(listed, listed, NameCut::Whole, bounds);
    const std::size_t m = searched.size();

    // Positions are found by folded characters only, so the rule runs as
    // substitute() would over the folded texts, and ends where that ends:
    // a replacement holding the search text never ends (one pass instead),
    // and only a longer replacement of a search text of two or more
    // characters can grow without end (bounded).
    if (findKeys(replacing.begin(), replacing.end(), searched) != replacing.end()) {
        std::vector<Character> result;
        auto from = working.cbegin();
        for (auto at = findKeys(from, working.cend(), searched); at != working.cend();
             at = findKeys(from, working.cend(), searched)) {
            result.insert(result.end(), from, at);
            result.insert(result.end(), replacing.begin(), replacing.end());
            from = at + std::ptrdiff_t(m);
        }
        result.insert(result.end(), from, working.cend());
        return joined(listed, result, NameCut::Whole, bounds);
    }
    const bool mayGrowForever = m >= 2 && replacing.size() > m;
    const std::size_t listedCharacters = working.size();
    // No occurrence begins before `from`: the text before the last
    // substitution held none, so the next one overlaps it or follows.
    std::size_t from = 0;
    for (;;) {
        const auto at = findKeys(working.cbegin() + std::ptrdiff_t(from), working.cend(), searched);
        if (at == working.cend())
            break;
        // Kept as an index because erase() and insert() invalidate the iterator.
        const std::size_t index = std::size_t(at - working.cbegin());
        working.erase(at, at + std::ptrdiff_t(m));
        working.insert(working.begin() + std::ptrdiff_t(index), replacing.begin(), replacing.end());
        // More characters than that are more bytes than any volume takes.
        if (mayGrowForever && working.size() > listedCharacters + bounds.growth)
            return joined(listed, working, NameCut::TooLong, bounds);
        // Stepping back m - 1 characters catches an occurrence that the substitution has just
        // formed across its left edge. With "ab" -> "" on "aabb", the match at 1 leaves "ab"; the
        // search resumes at 0 and finds it. Resuming at `index` would miss it.
        from = index >= m - 1 ? index - (m - 1) : 0;
    }
    return joined(listed, working, NameCut::Whole, bounds);
}

} // namespace detail

// The problem is read out before the rule is moved from.
RuleOrProblem NameRule::make(const RenameRequest& request)
{
    NameRule rule(request);
    std::string problem = rule.problem();
    const ProblemWith with = rule.problemWith();
    return {std::move(rule), std::move(problem), with};
}

// A text search has nothing that can be refused. For an expression, m_pieces and m_expression are
// set only once both checks have passed; until then the problem is what keeps rewriteWithBounds()
// from using them.
NameRule::NameRule(const RenameRequest& request) : m_request(request)
{
    if (request.searchKind == SearchKind::Text) {
        appendTextPieces(request.replacement, request.numbering.counting, m_pieces);
        return;
    }
    RE2::Options options;
    // A bad expression is reported through m_problem, so RE2 need not log it as well.
    options.set_log_errors(false);
    options.set_case_sensitive(request.searchCase == SearchCase::Exact);
    auto expression = std::make_shared<const RE2>(request.search, options);
    if (!expression->ok()) {
        m_problem = expression->error();
        m_problemWith = ProblemWith::Expression;
        return;
    }
    std::string rewriteProblem;
    // Also refuses a group number the expression does not have, which replaceMatches() relies on
    // when it indexes its spans.
    if (!expression->CheckRewriteString(request.replacement, &rewriteProblem)) {
        m_problem = rewriteProblem;
        m_problemWith = ProblemWith::Replacement;
        return;
    }
    m_pieces = expressionPieces(request.replacement, request.numbering.counting);
    m_expression = std::move(expression);
}

// The replacement of a text search with its counters written out. A counter is as wide as the
// longer of its own run and the requested width: number 7 with "a##" and width 3 gives "a007". A
// negative width counts as 0.
std::string NameRule::numberedText(std::size_t position) const
{
    std::string text;
    for (const Piece& piece : m_pieces) {
        if (piece.kind == PieceKind::Counter)
            text += detail::counterText(numberAt(m_request.numbering, position),
                                        std::max<std::size_t>(piece.run, std::size_t(std::max(0, m_request.numbering.width))));
        else
            text += piece.text;
    }
    return text;
}

// Replaces the matches from left to right, reading the original name and never the replaced text.
// Offsets such as `next`, `start` and `end` count in `text`, which may be the transcoded form, so
// bytes of the name must be fetched through bytesOf().
RewrittenName NameRule::replaceMatches(std::string_view listed, std::size_t position,
                                       detail::RewriteBounds bounds) const
{
    const bool valid = isValidUtf8(listed);
    MatchedText transcoded;
    // Valid names are matched in place without a copy; otherwise `text` views `transcoded`, which
    // has to live as long as it does.
    if (!valid)
        transcoded = matchedTextOf(listed);
    const std::string_view text = valid ? listed : std::string_view(transcoded.text);
    // The name's own bytes for text[from, to).
    auto bytesOf = [&](std::size_t from, std::size_t to) {
        if (valid)
            return listed.substr(from, to - from);
        return listed.substr(transcoded.origin[from], transcoded.origin[to] - transcoded.origin[from]);
    };
    std::string counter;
    for (const Piece& piece : m_pieces) {
        if (piece.kind == PieceKind::Counter) {
            counter = detail::counterText(numberAt(m_request.numbering, position),
                                          std::max<std::size_t>(piece.run, std::size_t(std::max(0, m_request.numbering.width))));
            break;
        }
    }

    const int groups = m_expression->NumberOfCapturingGroups();
    // spans[0] is the whole match and spans[n] is group n.
    std::vector<re2::StringPiece> spans(std::size_t(groups) + 1);
    CappedText name(cutLimitFor(listed, bounds));
    std::size_t next = 0;
    // No offset equals npos, so an empty match at the very start is accepted.
    std::size_t lastEnd = std::string_view::npos;
    const re2::StringPiece subject(text.data(), text.size());
    // `next` may equal the size, so that an expression such as "$" can still match at the end.
    // Once the cap is settled, further matches could not change the result.
    while (next <= text.size() && !name.settled()) {
        // The whole subject is passed with a start offset, not a shortened one, so that "^" and
        // "\b" still see what stands before `next`.
        if (!m_expression->Match(subject, next, text.size(), RE2::UNANCHORED, spans.data(), groups + 1))
            break;
        const std::size_t start = std::size_t(spans[0].data() - text.data());
        const std::size_t end = start + spans[0].size();
        // With "x*" -> "-", "abc" becomes "-a-b-c-": after the empty match at 0, the same match is
        // found again, "a" is copied and the search goes on at 1. Without this step the loop would
        // stay at one offset forever.
        if (start == end && start == lastEnd) {
            // No empty match right where the last match ended: step over one character.
            if (next == text.size())
                break;
            const std::size_t length = std::max<std::size_t>(1, decodeUtf8At(text, next).length);
            name.append(bytesOf(next, next + length));
            next += length;
            continue;
        }
        name.append(bytesOf(next, start));
        for (const Piece& piece : m_pieces) {
            switch (piece.kind) {
            case PieceKind::Text:
                name.append(piece.text);
                break;
            case PieceKind::Counter:
                name.append(counter);
                break;
            case PieceKind::Group: {
                const re2::StringPiece& span = spans[std::size_t(piece.group)];
                // A group that took no part in the match has a null span and adds nothing.
                if (span.data() != nullptr) {
                    const std::size_t from = std::size_t(span.data() - text.data());
                    name.append(bytesOf(from, from + span.size()));
                }
                break;
            }
            }
        }
        next = end;
        lastEnd = end;
    }
    // The rest behind the last match, or the whole name when nothing matched.
    if (next < text.size())
        name.append(bytesOf(next, text.size()));
    return std::move(name).finish(listed, NameCut::Whole, bounds);
}

// An expression ignores `replacement`, since its pieces were split in the constructor, and its
// letter case was settled in the RE2 options. That is why the kind is tested before the case.
RewrittenName NameRule::searchAndReplace(std::string_view listed, std::string_view replacement, std::size_t position,
                                         detail::RewriteBounds bounds) const
{
    if (m_request.searchKind == SearchKind::Expression)
        return replaceMatches(listed, position, bounds);
    if (m_request.searchCase == SearchCase::Ignored)
        return detail::substituteIgnoringCase(listed, m_request.search, replacement, bounds);
    return detail::substituteWithBounds(listed, m_request.search, replacement, bounds);
}

RewrittenName NameRule::rewriteWithBounds(std::string_view listed, std::size_t position,
                                          detail::RewriteBounds bounds) const
{
    // Must come before any search: a refused expression was never stored, so the listed name is
    // given back unchanged.
    if (m_problemWith != ProblemWith::Nothing)
        return detail::boundNewName(listed, listed, NameCut::Whole, bounds);
    const bool counting = m_request.numbering.counting == Counting::On;
    // Must outlive the search below, which gets only a view of it. Numbering comes first, so
    // whether the replacement holds the search text is decided on the finished number: "1" -> "#"
    // at number 1 counts as such a case and takes one pass.
    const std::string numbered = counting && m_request.searchKind == SearchKind::Text ? numberedText(position)
                                                                                      : std::string();
    RewrittenName name = searchAndReplace(listed, counting ? std::string_view(numbered)
                                                           : std::string_view(m_request.replacement),
                                          position, bounds);
    // A case change can alter the byte length, so the name is bounded again; passing name.cut on
    // keeps a name that was already TooLong marked as such.
    if (m_request.nameCase != NameCase::AsItIs)
        name = detail::boundNewName(listed, changeCase(name.text, m_request.nameCase), name.cut, bounds);
    // Needs no new bounding, since the length stays the same.
    if (m_request.lowerCase == LowerCase::On)
        name.text = lowerAscii(name.text);
    return name;
}

RewrittenName NameRule::rewrite(std::string_view listed, std::size_t position) const
{
    return rewriteWithBounds(listed, position, {});
}

// Drops the TooLong mark; a caller that needs it uses rewrite().
std::string NameRule::newNameFor(std::string_view listed, std::size_t position) const
{
    return rewrite(listed, position).text;
}

std::string newNameFor(std::string_view listed, const RenameRequest& request)
{
    // A request with none of these options skips building a rule and goes straight to the same
    // exact substitution. An option added to RenameRequest that changes names has to be tested
    // here too, or this path would ignore it.
    if (request.searchKind == SearchKind::Text && request.searchCase == SearchCase::Exact &&
        request.nameCase == NameCase::AsItIs && request.numbering.counting == Counting::Off)
        return rewriteName(listed, request.search, request.replacement, request.lowerCase).text;
    return NameRule(request).newNameFor(listed, 0);
}

} // namespace marv
