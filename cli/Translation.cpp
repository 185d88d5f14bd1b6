#include "cli/Translation.h"

#include "core/Phrase.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <clocale>
#include <libintl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#ifndef MARV_LOCALE_DIR
#define MARV_LOCALE_DIR "/usr/share/locale"
#endif

namespace marv {
namespace {

bool isFolder(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Where the catalogues are, found from the executable's own place:
//  - "<its folder>/locale": the catalogues the build puts beside the
//    program it has just built (an installed program finds none there:
//    /usr/bin/locale is a program);
//  - "<its folder>/../share/locale": the installed ones, under the prefix
//    the program was installed in, which a package chooses apart from the
//    prefix the build was configured with;
//  - else the folder of the configured prefix.
std::string catalogueFolder()
{
    std::vector<char> path(4096);
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    if (length > 0 && std::size_t(length) < path.size()) {
        std::string folder(path.data(), std::size_t(length));
        folder = folder.substr(0, folder.rfind('/') + 1);
        if (isFolder(folder + "locale"))
            return folder + "locale";
        if (const std::string installed = folder + "../share/locale"; isFolder(installed))
            return installed;
    }
    return MARV_LOCALE_DIR;
}

// The texts of the message table with their closing ".", as the window's
// error box shows them and its catalogues translate them; displayText's
// output goes through `tr` where it is printed. "I/O error N." stays as it
// is, as it does in the box.
[[maybe_unused]] const char* const kMessageTexts[] = {
    trLater("File not found."),
    trLater("Invalid filename."),
    trLater("Too many open files."),
    trLater("File access denied."),
    trLater("Read beyond end of file."),
    trLater("Disk full."),
    trLater("Invalid numeric input."),
    trLater("Unable to insert a line."),
};

// "de_DE.UTF-8@euro" -> "de".
std::string languageOf(const std::string& locale)
{
    return locale.substr(0, locale.find_first_of("_.@"));
}

// The language of the texts, as the window chooses it: the locale of
// messages is LC_ALL, else LC_MESSAGES, else LANG; under C or POSIX (or
// none) nothing is translated, whatever LANGUAGE says; otherwise the first
// of LANGUAGE's list (or the locale alone) that is English or has a
// catalogue decides. "de" or "fr"; "" for English and every other language.
std::string chosenLanguage()
{
    std::string locale;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            locale = value;
            break;
        }
    }
    const std::string localeLanguage = languageOf(locale);
    if (localeLanguage.empty() || localeLanguage == "C" || localeLanguage == "POSIX")
        return {};
    const char* languageList = std::getenv("LANGUAGE");
    const std::string list = languageList != nullptr && *languageList != '\0' ? languageList : locale;
    for (std::size_t start = 0; start <= list.size();) {
        const std::size_t end = std::min(list.find(':', start), list.size());
        const std::string language = languageOf(list.substr(start, end - start));
        if (language == "en")
            return {};
        if (language == "de" || language == "fr")
            return language;
        start = end + 1;
    }
    return {};
}

} // namespace

void startTranslation()
{
    const int savedErrno = errno;
    const std::string language = chosenLanguage();
    // In English the process stays in the C locale it has always run in.
    if (language.empty())
        return;
    // gettext reads no catalogue under the C locale; where the user's
    // locale is not installed, C.UTF-8 (which every glibc has) lets LANGUAGE
    // name the catalogue all the same, as the window finds its own.
    if (std::setlocale(LC_MESSAGES, "") == nullptr || languageOf(std::setlocale(LC_MESSAGES, nullptr)) == "C")
        std::setlocale(LC_MESSAGES, "C.UTF-8");
    // The language chosen, alone: gettext would otherwise go on down
    // LANGUAGE's list, and take the C library's texts in a language this
    // program does not speak.
    ::setenv("LANGUAGE", language.c_str(), 1);
    ::bindtextdomain(kTextDomain, catalogueFolder().c_str());
    ::bind_textdomain_codeset(kTextDomain, "UTF-8");
    // The C library's own texts (strerror) in the same language and form.
    ::bind_textdomain_codeset("libc", "UTF-8");
    ::textdomain(kTextDomain);
    errno = savedErrno;
}

const char* tr(const char* text)
{
    return ::dgettext(kTextDomain, text);
}

std::string tr(const std::string& text)
{
    return text.empty() ? text : std::string(::dgettext(kTextDomain, text.c_str()));
}

std::string fill(std::string_view pattern, std::initializer_list<std::string_view> values)
{
    return fillTemplate(pattern, std::vector<std::string_view>(values));
}

std::string say(const Phrase& phrase)
{
    return phrase.empty() ? std::string() : fillTemplate(tr(phrase.text), phrase.values);
}

} // namespace marv
