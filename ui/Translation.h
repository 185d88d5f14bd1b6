// The window in the user's language, through Qt's translation system: the
// English texts of the source are the source texts, a QTranslator loaded for
// the user's locale holds the German or French ones (translations/*.ts,
// compiled by lrelease into the program's resources). Under the C and POSIX
// locales, and in English, no translator is loaded and every text stays
// exactly as the source has it.
//
// The texts are put through the translator where they are shown rather than
// where they are written: `translateTexts` passes every caption, label,
// button, menu item and accessible name of a window through it, and every
// dialog as it is shown; a text the translator does not hold (a file name, a
// count) comes back unchanged. WindowTexts.cpp lists the texts for lupdate.
#pragma once

#include <QString>

#include <functional>

class QApplication;
class QTranslator;
class QWidget;

namespace marv {

// The context every window text is translated in.
inline constexpr const char* kTextContext = "Window";

// A variable of the environment, or "" when unset.
using EnvironmentLookup = std::function<QString(const char* name)>;

// The language of the translation to load, as gettext chooses a catalogue:
// the locale of messages is LC_ALL, else LC_MESSAGES, else LANG; under C or
// POSIX (or none) nothing is translated, whatever LANGUAGE says; otherwise
// LANGUAGE's list (or the locale alone) is tried in order, each as "de_DE"
// and then "de". "de" or "fr"; "" for English and every other language.
[[nodiscard]] QString translationLanguage(const EnvironmentLookup& environment);

// Loads and installs the translation for the process's environment, owned by
// `application`, with Qt's own catalogue of the language (its standard
// buttons) as its child; none (nullptr) when the texts stay English.
QTranslator* installTranslation(QApplication& application);

struct Phrase;
// A phrase of the layers below (core/Phrase.h) in the user's language: its
// template translated under the context kPhraseContext, then filled.
[[nodiscard]] QString say(const Phrase& phrase);

// Every text of `root` and its children through the translator.
void translateTexts(QWidget& root);

// Every dialog and message box through `translateTexts` as it is shown.
void translateDialogsAsShown(QApplication& application);

} // namespace marv
