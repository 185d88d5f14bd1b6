/*
 * Expands numbered templates in one left-to-right pass that never rescans inserted values, so a
 * "%1" inside a file name stays text.
 */
#include "core/Phrase.h"

namespace marv {

std::string fillTemplate(std::string_view pattern, const std::vector<std::string_view>& values)
{
    std::string text;
    text.reserve(pattern.size());
    for (std::size_t at = 0; at < pattern.size(); ++at) {
        const char c = pattern[at];
        if (c == '%' && at + 1 < pattern.size()) {
            const char next = pattern[at + 1];
            if (next == '%') {
                text += '%';
                ++at;
                continue;
            }
            // Only one digit is read: "%12" gives the first value, then "2". With one value, "%2"
            // has index 1, fails the bound and is copied as it stands.
            if (next >= '1' && next <= '9' && std::size_t(next - '1') < values.size()) {
                text += values[std::size_t(next - '1')];
                ++at;
                continue;
            }
        }
        text += c;
    }
    return text;
}

std::string fillTemplate(std::string_view pattern, const std::vector<std::string>& values)
{
    // The views borrow from `values`, which outlives the call.
    return fillTemplate(pattern, std::vector<std::string_view>(values.begin(), values.end()));
}

std::string english(const Phrase& phrase)
{
    // Checked first, since a null text must not become a string_view.
    return phrase.empty() ? std::string() : fillTemplate(phrase.text, phrase.values);
}

} // namespace marv
