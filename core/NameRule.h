// A batch's rename rule, made once from its request and asked for each
// listed name with the name's position in the list.
//
//   const RuleOrProblem made = NameRule::make(request);
//   if (!made.ok()) { report(made.problem); return; }  // RE2's own words
//   for (std::size_t i = 0; i < names.size(); ++i)
//       rename(names[i], made.rule.newNameFor(names[i], i));
//
// A rule is immutable, and one rule may name files from several threads.
//
// The rules, in the order they apply to a name:
//  1. Numbering (Counting::On): every run of "#" in the replacement becomes
//     the number start + position * step, with at least as many digits as
//     the run has "#" and as `width` says, zero-padded ("IMG_###" -> "IMG_007");
//     a negative number keeps its sign in front ("-07"). Numbering off, "#"
//     is a character like any other.
//  2. The search:
//     - a text searched for exactly is the repeated leftmost substitution of
//       substitute() (core/NameRewrite.h), byte for byte;
//     - a text with SearchCase::Ignored is the same rule, characters compared
//       as the masks compare them (core/LetterCase.h: C.UTF-8, undecoded
//       bytes only equal to themselves), with the same two endless cases:
//       a replacement that holds the search text up to letter case is one
//       left-to-right pass, and a growing text stops once it has more than
//       kGrowthBound characters more than the listed name;
//     - an expression (RE2's syntax, leftmost first as Perl) replaces every
//       non-overlapping match once, leftmost first, as sed's s///g: "\0" in
//       the replacement is the whole match, "\1" to "\9" its groups (a group
//       that took no part is empty), "\\" one backslash; any other backslash
//       is a bad replacement. An empty match is replaced too, except right
//       where the match before it ended (as sed, and RE2's GlobalReplace):
//       "x*" -> "-" turns "abc" into "-a-b-c-" and "baaac" into "-b-c-".
//       SearchCase::Ignored folds letters as RE2 does (Unicode's simple case
//       folding). A name is matched as UTF-8; in a name that is not valid
//       UTF-8 each byte that does not decode is one character of its own,
//       U+10FF00 + the byte (U+10FF80..U+10FFFF), which ".", "\C" and the
//       classes that leave it out match and no letter, digit or space class
//       holds; "\x{10FFE9}" names the byte 0xE9. The new name takes the
//       name's own bytes for the text around the matches and for the groups,
//       so such a byte comes out as it went in.
//  3. The letter case of the new name (changeCase, core/CaseChange.h).
//  4. The check box's A-Z lower-casing (lowerAscii).
// The result of every rule is bounded and cut as RewrittenName says; a name
// too long comes out TooLong, so that its rename fails with "I/O error 206.".
#pragma once

#include "core/NameRewrite.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace re2 {
class RE2;
}

namespace marv {

struct RuleOrProblem;

// What a request's problem is with.
enum class ProblemWith { Nothing, Expression, Replacement };

class NameRule {
public:
    // The rule of `request`, or the problem with its expression or its
    // replacement in RE2's words.
    [[nodiscard]] static RuleOrProblem make(const RenameRequest& request);

    // The rule of a request that make() took. A request with a bad
    // expression gives a rule that names every file as it is listed, so
    // that nothing is renamed: a batch checks with make() before it runs.
    explicit NameRule(const RenameRequest& request);

    // The new name of `listed`, at `position` in the list (0 for the first).
    [[nodiscard]] RewrittenName rewrite(std::string_view listed, std::size_t position) const;
    // The text of rewrite().
    [[nodiscard]] std::string newNameFor(std::string_view listed, std::size_t position) const;

    // Empty, or why the request's expression or replacement is refused.
    [[nodiscard]] const std::string& problem() const { return m_problem; }
    [[nodiscard]] ProblemWith problemWith() const { return m_problemWith; }

    // What a part of the replacement is.
    enum class PieceKind { Text, Group, Counter };
    struct Piece {
        PieceKind kind = PieceKind::Text;
        std::string text;    // Text
        int group = 0;       // Group
        std::size_t run = 0; // Counter: the number of "#" in the run
    };

    // rewrite() with smaller bounds, for tests.
    [[nodiscard]] RewrittenName rewriteWithBounds(std::string_view listed, std::size_t position,
                                                  detail::RewriteBounds bounds) const;

private:
    [[nodiscard]] std::string numberedText(std::size_t position) const;
    [[nodiscard]] RewrittenName searchAndReplace(std::string_view listed, std::string_view replacement,
                                                 std::size_t position, detail::RewriteBounds bounds) const;
    [[nodiscard]] RewrittenName replaceMatches(std::string_view listed, std::size_t position,
                                               detail::RewriteBounds bounds) const;

    RenameRequest m_request;
    std::vector<Piece> m_pieces; // the replacement, parsed
    std::shared_ptr<const re2::RE2> m_expression;
    std::string m_problem;
    ProblemWith m_problemWith = ProblemWith::Nothing;
};

// NameRule::make()'s answer: a rule, or a problem (then `rule` keeps every name).
struct RuleOrProblem {
    NameRule rule;
    std::string problem;
    ProblemWith problemWith = ProblemWith::Nothing;
    [[nodiscard]] bool ok() const { return problemWith == ProblemWith::Nothing; }
};

namespace detail {
// The text of a number as the counter writes it.
[[nodiscard]] std::string counterText(long long value, std::size_t digits);
// The ignored-case literal rule alone, with its bounds.
[[nodiscard]] RewrittenName substituteIgnoringCase(std::string_view listed, std::string_view search,
                                                   std::string_view replacement, RewriteBounds bounds);
} // namespace detail

} // namespace marv
