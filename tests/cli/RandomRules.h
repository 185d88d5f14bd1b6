// Rename rules drawn at random for the differential tests: letter case
// ignored, the new names' letter case, numbering, expressions. What is drawn
// is in the options and texts it gives, so that a failure's command line
// (and its seed) replays it.
#pragma once

#include <cctype>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace marv::test {

// Whether `text` is whole UTF-8 sequences (the pieces the tests draw from
// hold no overlong form): only such a text can be an expression.
inline bool wholeUtf8(const std::string& text)
{
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
        if (length == 0 || at + length > text.size() || lead > 0xF4)
            return false;
        for (std::size_t i = 1; i < length; ++i)
            if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80)
                return false;
        at += length;
    }
    return true;
}

struct DrawnRules {
    std::vector<std::string> options;
    std::string search;
    std::string replacement;
};

// Options for `search` and `replacement`, which an expression may change.
inline DrawnRules drawRules(std::mt19937_64& random, std::string search, std::string replacement)
{
    auto chance = [&](unsigned percent) { return random() % 100 < percent; };
    auto below = [&](std::size_t n) { return std::size_t(random() % n); };
    DrawnRules drawn;
    if (chance(25))
        drawn.options.push_back("-i");
    if (chance(20)) {
        static const char* const kCases[] = {"--case=lower", "--case=upper", "--case=title"};
        drawn.options.push_back(kCases[below(3)]);
    }
    if (chance(20)) {
        drawn.options.push_back("--number=" + std::to_string(int(below(24)) - 3) + "," +
                                std::to_string(int(below(6)) - 2) + "," + std::to_string(1 + below(4)));
        replacement.insert(below(replacement.size() + 1), std::string(1 + below(3), '#'));
    }
    if (chance(30)) {
        drawn.options.push_back("-E");
        // Templates, and the search text itself with every ASCII byte but a
        // letter or a digit quoted (where it is UTF-8: a bad expression ends
        // the command before it lists, which CommandLineTest covers).
        static const char* const kExpressions[] = {"(.)(.)", "^(.)", "(.)$", "[0-9]+", "\\.[a-zA-Z]+$", "x*",
                                                   "[^a-z]", "(?i)img_", "(\\w+)\\.(\\w+)", "\\C"};
        const std::size_t which = below(std::size(kExpressions) + 3);
        if (which < std::size(kExpressions) || !wholeUtf8(search)) {
            search = kExpressions[which % std::size(kExpressions)];
        } else {
            std::string quoted;
            for (const char byte : search) {
                const auto value = static_cast<unsigned char>(byte);
                if (value < 0x80 && !std::isalnum(value) && byte != '_')
                    quoted += '\\';
                quoted += byte;
            }
            search = quoted;
        }
        // Backslashes doubled, and a group put between two of the text's own bytes.
        const bool hasGroup = search.find('(') != std::string::npos && search.find("(?") == std::string::npos;
        const std::size_t groupAt = chance(60) ? below(replacement.size() + 1) : std::string::npos;
        const char* group = hasGroup && chance(50) ? "\\1" : "\\0";
        std::string rewrite;
        for (std::size_t i = 0; i <= replacement.size(); ++i) {
            if (i == groupAt)
                rewrite += group;
            if (i < replacement.size())
                rewrite += replacement[i] == '\\' ? std::string("\\\\") : std::string(1, replacement[i]);
        }
        replacement = rewrite;
    }
    drawn.search = std::move(search);
    drawn.replacement = std::move(replacement);
    return drawn;
}

} // namespace marv::test
