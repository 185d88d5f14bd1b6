// The rename rules beyond the literal search: expressions, ignored letter
// case, the new name's letter case and numbering. Peers' documented examples,
// a comparison of expressions with a plain backtracking matcher written here,
// and the bounds every rule shares.
#include "core/NameRule.h"

#include "core/NameRewrite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace marv {
namespace {

using namespace std::string_literals;

RenameRequest expression(std::string search, std::string replacement)
{
    RenameRequest request(std::move(search), std::move(replacement));
    request.searchKind = SearchKind::Expression;
    return request;
}

RenameRequest ignoringCase(RenameRequest request)
{
    request.searchCase = SearchCase::Ignored;
    return request;
}

RenameRequest inCase(RenameRequest request, NameCase nameCase)
{
    request.nameCase = nameCase;
    return request;
}

RenameRequest numbered(RenameRequest request, long long start, long long step, int width)
{
    request.numbering = {Counting::On, start, step, width};
    return request;
}

struct PeerCase {
    const char* peer; // whose documentation the example comes from
    RenameRequest request;
    std::string listed;
    std::size_t position;
    std::string expected;
};

void PrintTo(const PeerCase& c, std::ostream* os)
{
    *os << c.peer << ": \"" << c.listed << "\" with \"" << c.request.search << "\" -> \""
        << c.request.replacement << "\" at " << c.position;
}

class PeerExample : public ::testing::TestWithParam<PeerCase> { };

TEST_P(PeerExample, GivesThePeersName)
{
    const PeerCase& c = GetParam();
    const RuleOrProblem made = NameRule::make(c.request);
    ASSERT_TRUE(made.ok()) << made.problem;
    EXPECT_EQ(made.rule.newNameFor(c.listed, c.position), c.expected);
}

// The peers write groups as $1 (f2, rnr, RenameRegex) or \1 (sed); here they are \1.
INSTANTIATE_TEST_SUITE_P(Expressions, PeerExample, ::testing::Values(
    PeerCase{"f2", expression("[ ]{1,}", "_"), "my  holiday photo.jpg", 0, "my_holiday_photo.jpg"},
    PeerCase{"f2", expression("(.*).png", "img_\\1.png"), "fun.png", 0, "img_fun.png"},
    PeerCase{"f2", expression("(.*).png", "\\1_img.png"), "fun.png", 0, "fun_img.png"},
    PeerCase{"f2", expression("(\\d\\d\\d\\d)-(\\d\\d)-(\\d\\d)", "\\3-\\2-\\1"), "2020-08-07", 0, "07-08-2020"},
    PeerCase{"f2", expression("[^a-zA-Z0-9]", ""), "a-b_c d.e", 0, "abcde"},
    PeerCase{"rnr", expression(" ", "_"), "my document.txt", 0, "my_document.txt"},
    PeerCase{"RenameRegex", expression("([0-9]+)_([a-z]+)", "\\2_\\1"), "124_xyz.txt", 0, "xyz_124.txt"},
    PeerCase{"RenameRegex", expression("[0-9]+", ""), "a1b22c333.txt", 0, "abc.txt"},
    PeerCase{"sed -E", expression("^([0-9]+)\\.", "\\1"), "01. Fly Me to the Moon.mp3", 0,
             "01 Fly Me to the Moon.mp3"},
    PeerCase{"sed", expression("\\.js$", ".jsx"), "app.js", 0, "app.jsx"},
    // Empty matches as GNU sed's s/x*/-/g: none right after the match before.
    PeerCase{"sed", expression("x*", "-"), "abc", 0, "-a-b-c-"},
    PeerCase{"sed", expression("a*", "-"), "baaac", 0, "-b-c-"},
    PeerCase{"sed", expression("", "<\\0>"), "é", 0, "<>é<>"},
    PeerCase{"perl rename", expression("\\.bak$", ""), "notes.txt.bak", 0, "notes.txt"},
    PeerCase{"perl rename", expression("\\.jpe?g$", ".jpg"), "IMG_1.jpeg", 0, "IMG_1.jpg"},
    PeerCase{"brename", expression("\\s", ""), "a b\tc.txt", 0, "abc.txt"},
    PeerCase{"brename -i", ignoringCase(expression("\\.JPE?G$", ".jpg")), "a.Jpeg", 0, "a.jpg"},
    // A backslash before anything but a digit or a backslash is refused
    // (below); "\\" is one backslash.
    PeerCase{"sed", expression("-", "\\\\"), "a-b", 0, "a\\b"}));

INSTANTIATE_TEST_SUITE_P(IgnoredCase, PeerExample, ::testing::Values(
    PeerCase{"rnr -i", ignoringCase(RenameRequest("IMG_", "photo_")), "img_0001.JPG", 0, "photo_0001.JPG"},
    PeerCase{"KRename", ignoringCase(RenameRequest("jpeg", "jpg")), "A.JPEG.Jpeg", 0, "A.jpg.jpg"},
    // Accented letters fold as the masks fold them.
    PeerCase{"Thunar", ignoringCase(RenameRequest("été", "summer")), "ÉTÉ 2024.png", 0, "summer 2024.png"},
    // The repeated substitution, case ignored: "aA" -> "a" shrinks "AAAA" to one letter.
    PeerCase{"repl", ignoringCase(RenameRequest("aa", "a")), "AAaA", 0, "a"},
    // A replacement that holds the search text in another case is one pass.
    PeerCase{"repl", ignoringCase(RenameRequest("a", "A")), "aaBa", 0, "AABA"}));

INSTANTIATE_TEST_SUITE_P(LetterCase, PeerExample, ::testing::Values(
    PeerCase{"Thunar lowercase", inCase(RenameRequest("x", "x"), NameCase::Lower), "ÉTÉ Photo.JPG", 0,
             "été photo.jpg"},
    PeerCase{"Thunar UPPERCASE", inCase(RenameRequest("x", "x"), NameCase::Upper), "été photo.jpg", 0,
             "ÉTÉ PHOTO.JPG"},
    PeerCase{"KRename capitalize", inCase(RenameRequest("x", "x"), NameCase::Title), "the QUICK brown_fox.txt", 0,
             "The Quick Brown_Fox.Txt"},
    PeerCase{"f2 title", inCase(RenameRequest("x", "x"), NameCase::Title), "2ND o'NEIL mc-donald", 0,
             "2nd O'neil Mc-Donald"},
    // Bytes that do not decode stay, and end a word.
    PeerCase{"undecoded", inCase(RenameRequest("x", "x"), NameCase::Upper), "caf\xe9-ab", 0, "CAF\xe9-AB"},
    PeerCase{"undecoded", inCase(RenameRequest("x", "x"), NameCase::Title), "ab\xe9" "cd", 0, "Ab\xe9" "Cd"},
    // A character may change its length: dotless i is upper case I.
    PeerCase{"C library", inCase(RenameRequest("x", "x"), NameCase::Upper), "ı", 0, "I"},
    // The check box's A-Z comes after: upper case, then A-Z lowered.
    PeerCase{"check box", inCase(RenameRequest("x", "x", LowerCase::On), NameCase::Upper), "é.a", 0, "É.a"}));

INSTANTIATE_TEST_SUITE_P(Numbering, PeerExample, ::testing::Values(
    PeerCase{"KRename ###", numbered(RenameRequest("IMG", "photo_###"), 1, 1, 1), "IMG.jpg", 6, "photo_007.jpg"},
    PeerCase{"Thunar 01, 02", numbered(RenameRequest("IMG", "#"), 1, 1, 2), "IMG.jpg", 0, "01.jpg"},
    PeerCase{"brc START/INCREMENT/PAD", numbered(RenameRequest("a", "#"), 10, 5, 4), "a", 3, "0025"},
    PeerCase{"KRename ## grows", numbered(RenameRequest("a", "##"), 98, 1, 1), "a", 3, "101"},
    PeerCase{"printf %03lld", numbered(RenameRequest("a", "#"), 1, -3, 3), "a", 2, "-05"},
    PeerCase{"each run", numbered(RenameRequest("a", "#-##"), 0, 1, 1), "a", 5, "5-05"},
    PeerCase{"expression", numbered(expression("^(.*)\\.jpg$", "##_\\1.jpg"), 1, 1, 1), "beach.jpg", 1,
             "02_beach.jpg"},
    // Numbering off, "#" is a character like any other.
    PeerCase{"off", RenameRequest("a", "#"), "a", 4, "#"},
    PeerCase{"off", expression("a", "#"), "a", 4, "#"}));

// What an expression or its replacement gets wrong is RE2's to say, and the
// rule then keeps every name.
TEST(NameRule, RefusesABadExpressionInRe2sWords)
{
    struct Bad {
        RenameRequest request;
        const char* words;
    };
    const Bad bads[] = {
        {expression("(a", "x"), "missing )"},
        {expression("a**", "x"), "bad repetition operator"},
        {expression("(a)", "\\2"), "requests 2 matches"},
        {expression("a", "\\q"), "must be followed by a digit"},
        {expression("\xe9", "x"), "invalid UTF-8"},
    };
    for (const Bad& bad : bads) {
        const RuleOrProblem made = NameRule::make(bad.request);
        EXPECT_FALSE(made.ok()) << bad.request.search;
        EXPECT_NE(made.problem.find(bad.words), std::string::npos) << made.problem;
        EXPECT_EQ(made.rule.newNameFor("a(b", 0), "a(b");
    }
}

// A name that is not UTF-8: each byte that does not decode is one character,
// and comes out as it went in.
TEST(NameRule, UndecodedBytesAreCharactersOfTheirOwn)
{
    struct Row {
        RenameRequest request;
        std::string listed;
        std::string expected;
    };
    const Row rows[] = {
        {expression("^(.*)\\.JPG$", "\\1.jpg"), "caf\xe9.JPG", "caf\xe9.jpg"},
        {expression(".", "<\\0>"), "a\xe9\xc3\xa9", "<a><\xe9><\xc3\xa9>"},
        {expression("[^a]", "_"), "a\xff" "b", "a__"},
        {expression("\\x{10FFE9}", "e"), "caf\xe9 \xc3\xa9", "cafe \xc3\xa9"},
        {expression("\\w+", "w"), "ab\xe9" "cd", "w\xe9w"},
        {expression("\\s", "_"), "\xa0 \xa0", "\xa0_\xa0"},
        // "\C" takes one byte of the four the expression sees; the byte still comes out whole, once.
        {expression("\\C", "<\\0>"), "\xe9", "<\xe9><><><>"},
        // A whole sequence that is not UTF-8 stays apart from the characters around it.
        {expression("é", "e"), "\xc3\xa9\xc3", "e\xc3"},
        // The literal rule ignoring case: an undecoded byte equals only itself.
        {ignoringCase(RenameRequest("\xe9", "e")), "\xe9\xc9\xc3\xa9", "e\xc9\xc3\xa9"},
        {ignoringCase(RenameRequest("É", "e")), "\xe9\xc3\xa9", "\xe9" "e"},
    };
    for (const Row& row : rows) {
        const RuleOrProblem made = NameRule::make(row.request);
        ASSERT_TRUE(made.ok()) << made.problem;
        EXPECT_EQ(made.rule.newNameFor(row.listed, 0), row.expected) << row.request.search;
    }
}

// Every rule's new name is bounded and cut as the literal one is.
TEST(NameRule, EveryRuleCutsANameTooLong)
{
    const detail::RewriteBounds bounds{8, 8};
    struct Row {
        RenameRequest request;
        std::string listed;
        std::string expected;
        NameCut cut;
    };
    const Row rows[] = {
        {expression("b", "xxxxxx"), "ab", "axxxxxx", NameCut::Whole},
        {expression("b", "xxxxxxxx"), "ab", "axxxxxxx", NameCut::TooLong},
        // A "/" past the cut still stops the rename with "Invalid filename.".
        {expression("b", "xxxxxxxx/"), "ab", "axxxxxxx/", NameCut::TooLong},
        {expression("b", "xxxxxxxx\\0\\0\\0"), "ab", "axxxxxxx", NameCut::TooLong},
        // Numbering wide enough, and a case change that lengthens a name.
        {numbered(RenameRequest("a", "#"), 7, 1, 12), "a", "00000000", NameCut::TooLong},
        {inCase(RenameRequest("x", "x"), NameCase::Upper), "ɐɐɐɐ", "ⱯⱯⱯ", NameCut::TooLong},
        // The ignored-case repeated substitution that grows without end stops
        // at the bound, as the exact one does ("ab" -> "bbaa" over "aab").
        {ignoringCase(RenameRequest("ab", "bbaa")), "aAB", "bbbbabba", NameCut::TooLong},
        {ignoringCase(RenameRequest("éü", "üüéé")), "éÉÜ", "üüüü", NameCut::TooLong},
    };
    for (const Row& row : rows) {
        const NameRule rule(row.request);
        const RewrittenName name = rule.rewriteWithBounds(row.listed, 0, bounds);
        EXPECT_EQ(name.text, row.expected) << row.request.search << " -> " << row.request.replacement;
        EXPECT_EQ(name.cut, row.cut) << row.request.search << " -> " << row.request.replacement;
    }
}

// With no option chosen a rule names files exactly as substitute() does.
TEST(NameRule, TheDefaultRuleIsTheLiteralOne)
{
    const char* texts[] = {"", "a", "ab", "ba", "aab", "#", "A", "\\1", "bba"};
    const char* names[] = {"", "a", "aab", "abab", "bA#", "aaab\\1"};
    for (const char* search : texts)
        for (const char* replacement : texts)
            for (const char* listed : names)
                for (LowerCase lower : {LowerCase::Off, LowerCase::On}) {
                    const RenameRequest request(search, replacement, lower);
                    const RewrittenName expected = rewriteName(listed, search, replacement, lower);
                    const RewrittenName got = NameRule(request).rewrite(listed, 3);
                    EXPECT_EQ(got.text, expected.text) << listed << " " << search << " -> " << replacement;
                    EXPECT_EQ(got.cut, expected.cut);
                }
}

// The ignored-case rule finds its places by letters folded, so that over
// ASCII it is the exact rule over the texts lowered, lowered: exhaustively
// over short texts of a, A, b, B, with small bounds so that growth shows.
TEST(NameRule, IgnoredCaseIsTheExactRuleOverFoldedTexts)
{
    const detail::RewriteBounds bounds{6, 6};
    const std::string letters = "aAbB";
    std::vector<std::string> texts{""};
    for (std::size_t from = 0; texts.back().size() < 4;) {
        const std::size_t to = texts.size();
        for (std::size_t i = from; i < to; ++i)
            for (char letter : letters)
                texts.push_back(texts[i] + letter);
        from = to;
    }
    for (const std::string& search : texts) {
        if (search.size() > 2)
            break;
        for (const std::string& replacement : texts) {
            if (replacement.size() > 3)
                break;
            const NameRule rule(ignoringCase(RenameRequest(search, replacement)));
            for (const std::string& listed : texts) {
                const RewrittenName got = rule.rewriteWithBounds(listed, 0, bounds);
                const RewrittenName folded = detail::substituteWithBounds(lowerAscii(listed), lowerAscii(search),
                                                                          lowerAscii(replacement), bounds);
                ASSERT_EQ(lowerAscii(got.text), folded.text)
                    << '"' << listed << "\" \"" << search << "\" -> \"" << replacement << '"';
                ASSERT_EQ(got.cut, folded.cut) << listed << " " << search << " -> " << replacement;
            }
        }
    }
}

// A plain backtracking matcher, leftmost first as Perl, for a small part of
// the syntax: a b c, ".", "[ab]", "[^a]", groups, "|", "*", "+", "?", "^", "$".
class ReferenceExpression {
public:
    explicit ReferenceExpression(const std::string& pattern) : m_pattern(pattern)
    {
        m_root = alternation();
    }

    int groups() const { return m_groups; }

    // The match starting exactly at `at`: the spans of the whole match and its groups.
    std::optional<std::vector<std::pair<int, int>>> matchAt(const std::string& text, int at) const
    {
        std::vector<std::pair<int, int>> spans(std::size_t(m_groups) + 1, {-1, -1});
        std::optional<std::vector<std::pair<int, int>>> found;
        match(*m_root, text, at, spans, [&](int end, const std::vector<std::pair<int, int>>& taken) {
            found = taken;
            (*found)[0] = {at, end};
            return true;
        });
        return found;
    }

private:
    enum class Kind { Byte, Any, Set, Group, Alternation, Sequence, Repeat, Start, End };
    struct Node {
        Kind kind;
        std::string bytes; // Byte: one; Set: its members
        bool negated = false;
        int group = 0;
        int least = 0, most = 0; // Repeat; most -1: no limit
        std::vector<std::unique_ptr<Node>> parts;
    };
    using Spans = std::vector<std::pair<int, int>>;
    using Next = std::function<bool(int, const Spans&)>;

    std::unique_ptr<Node> alternation()
    {
        auto node = std::make_unique<Node>(Node{Kind::Alternation, {}, false, 0, 0, 0, {}});
        node->parts.push_back(sequence());
        while (m_at < m_pattern.size() && m_pattern[m_at] == '|') {
            ++m_at;
            node->parts.push_back(sequence());
        }
        return node;
    }

    std::unique_ptr<Node> sequence()
    {
        auto node = std::make_unique<Node>(Node{Kind::Sequence, {}, false, 0, 0, 0, {}});
        while (m_at < m_pattern.size() && m_pattern[m_at] != '|' && m_pattern[m_at] != ')') {
            std::unique_ptr<Node> atom = this->atom();
            if (m_at < m_pattern.size() && std::string("*+?").find(m_pattern[m_at]) != std::string::npos) {
                const char q = m_pattern[m_at++];
                auto repeat = std::make_unique<Node>(Node{Kind::Repeat, {}, false, 0, q == '+' ? 1 : 0,
                                                          q == '?' ? 1 : -1, {}});
                repeat->parts.push_back(std::move(atom));
                atom = std::move(repeat);
            }
            node->parts.push_back(std::move(atom));
        }
        return node;
    }

    std::unique_ptr<Node> atom()
    {
        const char c = m_pattern[m_at++];
        if (c == '(') {
            auto node = std::make_unique<Node>(Node{Kind::Group, {}, false, ++m_groups, 0, 0, {}});
            node->parts.push_back(alternation());
            ++m_at; // ')'
            return node;
        }
        if (c == '[') {
            auto node = std::make_unique<Node>(Node{Kind::Set, {}, false, 0, 0, 0, {}});
            if (m_pattern[m_at] == '^') {
                node->negated = true;
                ++m_at;
            }
            while (m_pattern[m_at] != ']')
                node->bytes.push_back(m_pattern[m_at++]);
            ++m_at;
            return node;
        }
        if (c == '.')
            return std::make_unique<Node>(Node{Kind::Any, {}, false, 0, 0, 0, {}});
        if (c == '^')
            return std::make_unique<Node>(Node{Kind::Start, {}, false, 0, 0, 0, {}});
        if (c == '$')
            return std::make_unique<Node>(Node{Kind::End, {}, false, 0, 0, 0, {}});
        return std::make_unique<Node>(Node{Kind::Byte, std::string(1, c), false, 0, 0, 0, {}});
    }

    bool match(const Node& node, const std::string& text, int at, const Spans& spans, const Next& next) const
    {
        const int size = int(text.size());
        switch (node.kind) {
        case Kind::Byte:
            return at < size && text[std::size_t(at)] == node.bytes[0] && next(at + 1, spans);
        case Kind::Any:
            return at < size && text[std::size_t(at)] != '\n' && next(at + 1, spans);
        case Kind::Set:
            return at < size && (node.bytes.find(text[std::size_t(at)]) != std::string::npos) != node.negated &&
                   next(at + 1, spans);
        case Kind::Start:
            return at == 0 && next(at, spans);
        case Kind::End:
            return at == size && next(at, spans);
        case Kind::Group:
            return match(*node.parts[0], text, at, spans, [&](int end, const Spans& inner) {
                Spans taken = inner;
                taken[std::size_t(node.group)] = {at, end};
                return next(end, taken);
            });
        case Kind::Alternation:
            for (const auto& part : node.parts)
                if (match(*part, text, at, spans, next))
                    return true;
            return false;
        case Kind::Sequence:
            return sequenceFrom(node, 0, text, at, spans, next);
        case Kind::Repeat:
            return repeat(node, 0, text, at, spans, next);
        }
        return false;
    }

    bool sequenceFrom(const Node& node, std::size_t part, const std::string& text, int at, const Spans& spans,
                      const Next& next) const
    {
        if (part == node.parts.size())
            return next(at, spans);
        return match(*node.parts[part], text, at, spans, [&](int end, const Spans& taken) {
            return sequenceFrom(node, part + 1, text, end, taken, next);
        });
    }

    // Greedy: one more turn first (only one that moves on), then what follows.
    bool repeat(const Node& node, int count, const std::string& text, int at, const Spans& spans,
                const Next& next) const
    {
        if (node.most < 0 || count < node.most) {
            const bool more = match(*node.parts[0], text, at, spans, [&](int end, const Spans& taken) {
                return end != at && repeat(node, count + 1, text, end, taken, next);
            });
            if (more)
                return true;
        }
        return count >= node.least && next(at, spans);
    }

    std::string m_pattern;
    std::size_t m_at = 0;
    int m_groups = 0;
    std::unique_ptr<Node> m_root;
};

// s///g by the reference: each match leftmost first, none overlapping, an
// empty one not right where the last one ended.
std::string referenceReplace(const ReferenceExpression& expression, const std::string& text,
                             const std::string& replacement)
{
    std::string result;
    int next = 0;
    int lastEnd = -1;
    const int size = int(text.size());
    while (next <= size) {
        std::optional<std::vector<std::pair<int, int>>> spans;
        for (int at = next; at <= size && !spans; ++at)
            spans = expression.matchAt(text, at);
        if (!spans)
            break;
        const auto [start, end] = (*spans)[0];
        if (start == end && start == lastEnd) {
            if (next == size)
                break;
            result.push_back(text[std::size_t(next++)]);
            continue;
        }
        result.append(text, std::size_t(next), std::size_t(start - next));
        for (std::size_t i = 0; i < replacement.size(); ++i) {
            if (replacement[i] == '\\') {
                const auto [from, to] = (*spans)[std::size_t(replacement[++i] - '0')];
                if (from >= 0)
                    result.append(text, std::size_t(from), std::size_t(to - from));
            } else {
                result.push_back(replacement[i]);
            }
        }
        next = end;
        lastEnd = end;
    }
    if (next < size)
        result.append(text, std::size_t(next));
    return result;
}

// Small expressions, drawn so that no repetition applies to what can match
// nothing (where Perl and RE2 are known to keep different groups).
class ExpressionDraw {
public:
    explicit ExpressionDraw(std::mt19937& random) : m_random(random) { }

    std::string pattern()
    {
        std::string text;
        if (pick(5) == 0)
            text += '^';
        text += alternation(2);
        if (pick(5) == 0)
            text += '$';
        return text;
    }

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }

    // An expression, and whether it can match nothing.
    std::string alternation(int depth, bool* nullable = nullptr)
    {
        bool firstNullable = false;
        std::string text = sequence(depth, &firstNullable);
        if (pick(4) == 0) {
            bool secondNullable = false;
            text += '|' + sequence(depth, &secondNullable);
            firstNullable = firstNullable || secondNullable;
        }
        if (nullable)
            *nullable = firstNullable;
        return text;
    }

    std::string sequence(int depth, bool* nullable)
    {
        std::string text;
        *nullable = true;
        for (int parts = 1 + pick(3); parts > 0; --parts) {
            bool atomNullable = false;
            std::string atom = this->atom(depth, &atomNullable);
            if (!atomNullable && pick(3) == 0) {
                const char q = "*+?"[pick(3)];
                atom += q;
                atomNullable = q != '+';
            }
            *nullable = *nullable && atomNullable;
            text += atom;
        }
        return text;
    }

    std::string atom(int depth, bool* nullable)
    {
        *nullable = false;
        switch (depth > 0 ? pick(7) : pick(5)) {
        case 0: return "a";
        case 1: return "b";
        case 2: return ".";
        case 3: return "[ab]";
        case 4: return "[^a]";
        default: return "(" + alternation(depth - 1, nullable) + ")";
        }
    }

    std::mt19937& m_random;
};

TEST(NameRule, ExpressionsAgreeWithAPlainMatcher)
{
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    ExpressionDraw draw(random);
    const char* replacements[] = {"-", "", "<\\0>", "\\1", "[\\1|\\2]", "\\2\\1x"};
    for (int round = 0; round < 3000; ++round) {
        const std::string pattern = draw.pattern();
        const ReferenceExpression reference(pattern);
        for (const char* replacement : replacements) {
            const std::string text = replacement;
            int highest = 0;
            for (std::size_t i = 0; i + 1 < text.size(); ++i)
                if (text[i] == '\\')
                    highest = std::max(highest, text[i + 1] - '0');
            if (highest > reference.groups())
                continue;
            const RuleOrProblem made = NameRule::make(expression(pattern, replacement));
            ASSERT_TRUE(made.ok()) << pattern << ": " << made.problem << " (seed " << seed << ")";
            for (int n = 0; n < 6; ++n) {
                std::string listed;
                for (int length = std::uniform_int_distribution<int>(0, 6)(random); length > 0; --length)
                    listed += "abc"[std::uniform_int_distribution<int>(0, 2)(random)];
                ASSERT_EQ(made.rule.newNameFor(listed, 0), referenceReplace(reference, listed, replacement))
                    << "\"" << listed << "\" with " << pattern << " -> " << replacement << " (seed " << seed << ")";
            }
        }
    }
}

// One rule names from several threads at once.
TEST(NameRule, OneRuleServesSeveralThreads)
{
    const NameRule rule(numbered(expression("^(\\w+)\\.(\\w+)$", "\\2-###-\\1"), 0, 1, 1));
    std::vector<std::string> seen(4 * 500);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (std::size_t i = std::size_t(t); i < seen.size(); i += 4)
                seen[i] = rule.newNameFor("photo.jpg", i);
        });
    for (std::thread& thread : threads)
        thread.join();
    for (std::size_t i = 0; i < seen.size(); ++i)
        ASSERT_EQ(seen[i], "jpg-" + detail::counterText((long long)i, 3) + "-photo");
}

} // namespace
} // namespace marv
