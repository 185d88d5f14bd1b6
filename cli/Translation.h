// The command line's texts in the user's language, through GNU gettext: the
// English texts of the source are the message ids, po/*.po holds the German
// and French ones, compiled by msgfmt into marvolettiskand-cli.mo catalogues.
// The language is chosen from LC_ALL, LC_MESSAGES, LANG and LANGUAGE as the
// window chooses its own (ui/Translation.h), and only the locale of messages
// follows it: the letter case, the decoding of names and the numbers stay
// those of the C locale they have always been. In English (under C, POSIX,
// an English locale, or a language with no catalogue) the process does not
// touch its locale at all and every text is the source's, byte for byte.
//
// Every text the program prints goes through `tr` (xgettext's keyword);
// a text with names or numbers is a template with %1, %2... filled by `fill`,
// so that a translation may put them in its own order.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace marv {

inline constexpr const char* kTextDomain = "marvolettiskand-cli";

// Chooses the language, sets the locale of messages for it and binds the text domain
// to the catalogues in the "locale" folder beside the executable (the build
// tree's) when there is one, else to the installed ones. Output
// is UTF-8 whatever the locale's character set, as the names are.
void startTranslation();

// `text` in the user's language, or `text` itself.
[[nodiscard]] const char* tr(const char* text);

// A text made at run time (a message of the table, an error's message) in the
// user's language, when a catalogue holds it; else as it is.
[[nodiscard]] std::string tr(const std::string& text);

// Marks a text kept in a table for xgettext; `tr` translates it where it is shown.
[[nodiscard]] constexpr const char* trLater(const char* text)
{
    return text;
}

// `pattern` with %1...%9 replaced by `values` in order; "%%" is "%".
[[nodiscard]] std::string fill(std::string_view pattern, std::initializer_list<std::string_view> values);

struct Phrase;
// A phrase of the layers below (core/Phrase.h) in the user's language.
[[nodiscard]] std::string say(const Phrase& phrase);

} // namespace marv
