// The command line in German and French: chosen by the locale of messages
// (LC_ALL, LANG, LANGUAGE as gettext reads them) and found in the build
// tree's catalogues; and under C, POSIX and English exactly the texts of
// the source. The locales are made with localedef in a folder of the test's
// own (LOCPATH), so the test does not depend on what the system has.
#include "CliProcess.h"
#include "ScratchTree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace marv::test {
namespace {

// The locales under LOCPATH, made once per test process.
const std::string& localeFolder()
{
    static const ScratchTree folder;
    static const bool made = [] {
        for (const char* locale : {"de_DE", "fr_FR", "en_US"}) {
            const std::string command = std::string("localedef -i ") + locale + " -f UTF-8 '" + folder.path() + "/"
                                        + locale + ".UTF-8' >/dev/null 2>&1";
            // Warnings give 1; a locale that was not made gives more.
            const int status = std::system(command.c_str());
            if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) > 1)
                return false;
        }
        return true;
    }();
    if (!made)
        throw std::runtime_error("localedef cannot make de_DE, fr_FR and en_US (package locales)");
    return folder.path();
}

// The environment of a case: the locale variables given, every other one of
// them empty, and the test's locales.
std::vector<std::string> localeEnvironment(const std::vector<std::string>& given)
{
    std::vector<std::string> environment{"LOCPATH=" + localeFolder()};
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"}) {
        const std::string prefix = std::string(name) + "=";
        bool set = false;
        for (const std::string& word : given)
            set = set || word.rfind(prefix, 0) == 0;
        if (!set)
            environment.push_back(prefix);
    }
    environment.insert(environment.end(), given.begin(), given.end());
    return environment;
}

// A folder with one file whose new name hides it, and the arguments that
// plan its rename: a plan line and a note on stderr.
struct HidingBatch {
    ScratchTree tree;
    HidingBatch() { tree.addAll({{"IMG.jpg"}}); }
    std::vector<std::string> arguments() const { return {"-n", "-C", tree.path(), "IMG", ""}; }
};

// A folder where the planned rename meets a name that is taken: the stop's
// message ends with its reason in words.
struct TakenNameBatch {
    ScratchTree tree;
    TakenNameBatch() { tree.addAll({{"a.txt"}, {"b.txt"}}); }
    std::vector<std::string> arguments() const { return {"-n", "-C", tree.path(), "a", "b"}; }
};

const std::string kMissingFolder = "/nonexistent-marvolettiskand-folder";

struct TranslatedCase {
    const char* what;
    std::vector<std::string> locale;
    std::vector<std::string> arguments; // "@hiding", "@taken": the hiding or the taken-name batch's
    int exitStatus;
    std::string out; // exactly, or "" to leave unchecked when `outContains` is given
    std::vector<std::string> outContains;
    std::string err;
};

TEST(CommandLineTranslation, GermanAndFrenchFollowTheLocaleOfMessages)
{
    const std::vector<std::string> german{"LC_ALL=de_DE.UTF-8"};
    const std::vector<std::string> french{"LC_ALL=fr_FR.UTF-8"};
    const TranslatedCase cases[] = {
        {"missing operand", german, {"x"}, 2, "", {},
         "marvolettiskand-cli: fehlender Operand REPLACE nach \xe2\x80\x9ex\xe2\x80\x9c\n"
         "\xe2\x80\x9emarvolettiskand-cli --help\xe2\x80\x9c gibt weitere Informationen.\n"},
        {"unknown option", german, {"--bogus", "a", "b"}, 2, "", {},
         "marvolettiskand-cli: unbekannte Option \xe2\x80\x9e--bogus\xe2\x80\x9c\n"
         "\xe2\x80\x9emarvolettiskand-cli --help\xe2\x80\x9c gibt weitere Informationen.\n"},
        // The message table's text as the window's error box says it in German;
        // the system's description is the C library's German, in UTF-8.
        {"folder that cannot be entered", german, {"-C", kMissingFolder, "a", "b"}, 2, "", {},
         "marvolettiskand-cli: " + kMissingFolder
             + " kann nicht betreten werden: Datei nicht gefunden. (Datei oder Verzeichnis nicht gefunden)\n"},
        {"folder that cannot be entered", french, {"-C", kMissingFolder, "a", "b"}, 2, "", {},
         "marvolettiskand-cli: impossible d'entrer dans " + kMissingFolder
             + " : Fichier introuvable. (Aucun fichier ou dossier de ce type)\n"},
        {"plan of a hiding rename", german, {"@hiding"}, 0, "IMG.jpg -> .jpg (wird versteckt)\n", {},
         "marvolettiskand-cli: Hinweis: .jpg: ein Name, der mit \xe2\x80\x9e.\xe2\x80\x9c beginnt, ist versteckt: "
         "die Datei verl\xc3\xa4sst die Liste\n"},
        {"plan that meets a taken name", german, {"@taken"}, 1, "", {},
         "marvolettiskand-cli: a.txt -> b.txt: I/O error 183. (Die Datei existiert bereits) Eine Datei namens "
         "\xe2\x80\x9e" "b.txt\xe2\x80\x9c ist bereits in diesem Ordner.\n"},
        {"help", german, {"--help"}, 0, "",
         {"Aufruf: marvolettiskand-cli [OPTION]... SEARCH REPLACE\n",
          "  -n, --dry-run         zeigen, was gesch\xc3\xa4he; nichts \xc3\xa4ndern\n",
          "  -0, --null            mit -n oder -v: je Name ALT NUL NEU NUL ausgeben statt\n"
          "                          Zeilen \xe2\x80\x9e" "ALT -> NEU\xe2\x80\x9c\n",
          "R\xc3\xbc" "ckgabewert:\n"},
         ""},
        {"version", german, {"--version"}, 0, "",
         {"marvolettiskand-cli (Marvolettiskand) ", "Es gibt KEINE GARANTIE, soweit gesetzlich zul\xc3\xa4ssig.\n"},
         ""},
        {"LANG when LC_ALL is empty", {"LANG=de_DE.UTF-8"}, {"x"}, 2, "", {},
         "marvolettiskand-cli: fehlender Operand REPLACE nach \xe2\x80\x9ex\xe2\x80\x9c\n"
         "\xe2\x80\x9emarvolettiskand-cli --help\xe2\x80\x9c gibt weitere Informationen.\n"},
        {"missing operands", french, {}, 2, "", {},
         "marvolettiskand-cli: op\xc3\xa9randes SEARCH et REPLACE manquants\n"
         "Essayez \xc2\xab marvolettiskand-cli --help \xc2\xbb pour plus d'informations.\n"},
        {"undo beside a batch option", french, {"--undo", "-l"}, 2, "", {},
         "marvolettiskand-cli: --undo ne peut pas \xc3\xaatre utilis\xc3\xa9 avec --lowercase\n"
         "Essayez \xc2\xab marvolettiskand-cli --help \xc2\xbb pour plus d'informations.\n"},
        {"plan of a hiding rename", french, {"@hiding"}, 0, "IMG.jpg -> .jpg (devient cach\xc3\xa9)\n", {},
         "marvolettiskand-cli: note : .jpg : un nom qui commence par \xc2\xab . \xc2\xbb est cach\xc3\xa9 : "
         "le fichier quitte la liste\n"},
        {"plan that meets a taken name", french, {"@taken"}, 1, "", {},
         "marvolettiskand-cli: a.txt -> b.txt : I/O error 183. (Le fichier existe) Un fichier nomm\xc3\xa9 "
         "\xc2\xab b.txt \xc2\xbb est d\xc3\xa9j\xc3\xa0 dans ce dossier.\n"},
        {"help", french, {"--help"}, 0, "",
         {"Utilisation : marvolettiskand-cli [OPTION]... SEARCH REPLACE\n",
          "  -C, --directory=DIR   travailler dans DIR (par d\xc3\xa9" "faut : le r\xc3\xa9pertoire courant)\n",
          "Code de sortie :\n"},
         ""},
        // LANGUAGE comes before the locale's own language, as gettext has it.
        // A locale the system does not have: the language all the same, as the window has it.
        {"locale that is not installed", {"LC_ALL=de_CH.UTF-8"}, {"-C", kMissingFolder, "a", "b"}, 2, "", {},
         "marvolettiskand-cli: " + kMissingFolder
             + " kann nicht betreten werden: Datei nicht gefunden. (Datei oder Verzeichnis nicht gefunden)\n"},
        {"LANGUAGE past a language with no catalogue", {"LC_ALL=fr_FR.UTF-8", "LANGUAGE=sv:de_AT:fr"}, {"x"}, 2,
         "", {},
         "marvolettiskand-cli: fehlender Operand REPLACE nach \xe2\x80\x9ex\xe2\x80\x9c\n"
         "\xe2\x80\x9emarvolettiskand-cli --help\xe2\x80\x9c gibt weitere Informationen.\n"},
        {"LANGUAGE over a German locale", {"LC_ALL=de_DE.UTF-8", "LANGUAGE=fr"}, {}, 2, "", {},
         "marvolettiskand-cli: op\xc3\xa9randes SEARCH et REPLACE manquants\n"
         "Essayez \xc2\xab marvolettiskand-cli --help \xc2\xbb pour plus d'informations.\n"},
    };
    for (const TranslatedCase& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " under " + c.locale.front());
        HidingBatch hiding;
        TakenNameBatch taken;
        std::vector<std::string> arguments = c.arguments;
        if (arguments == std::vector<std::string>{"@hiding"})
            arguments = hiding.arguments();
        if (arguments == std::vector<std::string>{"@taken"})
            arguments = taken.arguments();
        CliInvocation invocation{arguments, {}, {}};
        invocation.environment = localeEnvironment(c.locale);
        const CliOutcome outcome = runCli(invocation);
        EXPECT_EQ(outcome.exitStatus, c.exitStatus);
        if (c.outContains.empty()) {
            EXPECT_EQ(outcome.out, c.out);
        }
        for (const std::string& part : c.outContains)
            EXPECT_NE(outcome.out.find(part), std::string::npos) << part << "\nnot in\n" << outcome.out;
        EXPECT_EQ(outcome.err, c.err);
    }
}

TEST(CommandLineTranslation, CPosixAndEnglishKeepTheSourceTextsByteForByte)
{
    // What the program prints under LC_ALL=C (pinned by CommandLineTest),
    // and under each locale that must print the same.
    const std::vector<std::vector<std::string>> locales{
        {"LC_ALL=POSIX"},
        {"LC_ALL=en_US.UTF-8"},
        {"LANG=en_US.UTF-8"},
        {"LC_ALL=C.UTF-8"},
        // gettext does not read LANGUAGE under the C locale.
        {"LC_ALL=C", "LANGUAGE=de:fr"},
        {"LC_MESSAGES=C", "LANG=de_DE.UTF-8", "LANGUAGE=de"},
        // A language with no catalogue.
        {"LC_ALL=en_US.UTF-8", "LANGUAGE=sv"},
        // As the window reads LANGUAGE: not under C.UTF-8, and English,
        // the source, ends the list.
        {"LC_ALL=C.UTF-8", "LANGUAGE=de"},
        {"LC_ALL=de_DE.UTF-8", "LANGUAGE=en:de"},
        {"LC_ALL=fr_FR.UTF-8", "LANGUAGE=sv:en_GB:fr"},
    };
    const std::vector<std::vector<std::string>> argumentLists{
        {"--help"}, {"--version"}, {}, {"x"}, {"--bogus", "a", "b"}, {"-C", kMissingFolder, "a", "b"}, {"@hiding"},
        {"@taken"}, {"--undo", "-m", "*"},
    };
    for (const std::vector<std::string>& listed : argumentLists) {
        HidingBatch hiding;
        TakenNameBatch taken;
        const std::vector<std::string> arguments = listed == std::vector<std::string>{"@hiding"} ? hiding.arguments()
                                                   : listed == std::vector<std::string>{"@taken"} ? taken.arguments()
                                                                                                  : listed;
        CliInvocation invocation{arguments, {}, {}};
        invocation.environment = localeEnvironment({"LC_ALL=C"});
        const CliOutcome source = runCli(invocation);
        for (const std::vector<std::string>& locale : locales) {
            SCOPED_TRACE((arguments.empty() ? std::string("(no arguments)") : arguments.front()) + " under "
                         + locale.front() + (locale.size() > 1 ? " " + locale.back() : ""));
            invocation.environment = localeEnvironment(locale);
            const CliOutcome outcome = runCli(invocation);
            EXPECT_EQ(outcome.exitStatus, source.exitStatus);
            EXPECT_EQ(outcome.out, source.out);
            EXPECT_EQ(outcome.err, source.err);
        }
    }
}

} // namespace
} // namespace marv::test
