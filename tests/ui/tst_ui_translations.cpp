// The window in German and French, and exactly as written in English and
// under the C and POSIX locales: which translation the user's environment
// chooses, every text of the window and of its boxes in each language, that
// the catalogues hold every text the window shows, and that translated
// captions still fit their controls.
#include "UiTestSupport.h"

#include "core/Exception.h"
#include "core/IoErrorTexts.h"
#include "ui/ApplicationTitle.h"
#include "ui/DirectoryListBox.h"
#include "ui/DriveComboBox.h"
#include "ui/ExceptionDisplay.h"
#include "ui/FileListBox.h"
#include "ui/PreviewDialog.h"
#include "ui/RunReport.h"
#include "ui/Translation.h"
#include "ui/main.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include <cerrno>
#include <map>
#include <memory>

using marv::test::ScratchDirectory;
using marv::test::SeenBox;

namespace {

// The translator of a language installed while the object lives; none for "".
class InstalledTranslation {
public:
    // An empty language leaves m_translator null and loaded true, so the rows for the untranslated
    // texts pass through the same QVERIFY(loaded) as the others. The tests create this object
    // before the window, so that the window is built with the translator already in place.
    explicit InstalledTranslation(const QString& language)
    {
        if (language.isEmpty())
            return;
        m_translator = std::make_unique<QTranslator>();
        // The language completes a resource name, so "de" gives :/i18n/marvolettiskand_de.qm. The
        // result is kept for the test to check, because a translator that failed to load would
        // merely leave the texts in English.
        loaded = m_translator->load(QStringLiteral(":/i18n/marvolettiskand_%1.qm").arg(language));
        QCoreApplication::installTranslator(m_translator.get());
    }
    // The destructor body runs before m_translator is destroyed, so the application lets go of the
    // translator while it still exists, and the next row starts without it. A test that declares
    // this object before its window has the window destroyed first.
    ~InstalledTranslation()
    {
        if (m_translator)
            QCoreApplication::removeTranslator(m_translator.get());
    }
    bool loaded = true;

private:
    std::unique_ptr<QTranslator> m_translator;
};

// Takes a copy, so the caller's text keeps its mnemonic: "&Cancel" gives "Cancel". Every ampersand
// goes, including both of an escaped "&&".
QString plain(QString text)
{
    return text.remove(u'&');
}

// Every text the window shows, named by where it is.
std::map<QString, QString> windowTexts(const TForm1& w)
{
    // The keys must match those of the expected tables below. Captions are read with their
    // ampersands, so the tables pin the mnemonics too. "filter text" is the content of the field
    // rather than a caption, and stays "*.*" in each language.
    return {
        {"Label1", w.Label1->text()},
        {"Label2", w.Label2->text()},
        {"Label3", w.Label3->text()},
        {"BitBtn1", w.BitBtn1->text()},
        {"lcase", w.lcase->text()},
        {"File1", w.File1->title()},
        {"Preview1", w.Preview1->text()},
        {"Exit1", w.Exit1->text()},
        {"Edit1", w.Edit1->title()},
        {"UndoRename1", w.UndoRename1->text()},
        {"Help1", w.Help1->title()},
        {"About1", w.About1->text()},
        {"caption", w.windowTitle()},
        {"drivebox name", w.drivebox->accessibleName()},
        {"dirbox name", w.dirbox->accessibleName()},
        {"filebox name", w.filebox->accessibleName()},
        {"search name", w.search->accessibleName()},
        {"replace name", w.replace->accessibleName()},
        {"filter name", w.filter->accessibleName()},
        {"lcase name", w.lcase->accessibleName()},
        {"filter text", w.filter->text()},
    };
}

// The three tables hold the same keys. windowInEachLanguage walks the table and not the window's
// map, so a text added to windowTexts is compared only once it has an entry here and in the German
// and French tables.
const std::map<QString, QString> kEnglish = {
    {"Label1", "Search for"},           {"Label2", "Replace with"},       {"Label3", "Filter"},
    {"BitBtn1", "Search and Replace"},  {"lcase", "Convert to lowercase"}, {"File1", "&File"},
    {"Preview1", "&Preview..."},         {"Exit1", "Exit"},                 {"Edit1", "&Edit"},
    {"UndoRename1", "&Undo Rename"},     {"Help1", "&Help"},                {"About1", "About"},
    {"caption", "Marvolettiskand"},     {"drivebox name", "Drive selector"}, {"dirbox name", "Folder list"},
    {"filebox name", "File list"},      {"search name", "Search for"},    {"replace name", "Replace with"},
    {"filter name", "Filter"},          {"lcase name", "Convert to lowercase"}, {"filter text", "*.*"},
};
// The accented letters are plain string literals that QString decodes as UTF-8, so this source has
// to stay UTF-8. Entries such as "Filter" and "Marvolettiskand" equal the English ones and cannot
// tell by themselves that a translation is in use.
const std::map<QString, QString> kGerman = {
    {"Label1", "Suchen nach"},              {"Label2", "Ersetzen durch"},   {"Label3", "Filter"},
    {"BitBtn1", "Umbenennen"},     {"lcase", "Kleinbuchstaben"},   {"File1", "&Datei"},
    {"Preview1", "&Vorschau..."},            {"Exit1", "Beenden"},           {"Edit1", "&Bearbeiten"},
    {"UndoRename1", "&Umbenennen rückgängig"}, {"Help1", "&Hilfe"},          {"About1", "Über"},
    {"caption", "Marvolettiskand"},         {"drivebox name", "Laufwerksauswahl"}, {"dirbox name", "Ordnerliste"},
    {"filebox name", "Dateiliste"},         {"search name", "Suchen nach"}, {"replace name", "Ersetzen durch"},
    {"filter name", "Filter"},              {"lcase name", "Kleinbuchstaben"}, {"filter text", "*.*"},
};
// Button and check box captions are bound by width as well as by meaning:
// translatedCaptionsFitTheirControls rejects a "BitBtn1" text too wide for the button and an
// "lcase" text wider than "Convert to lowercase". Try a longer wording against that test too.
const std::map<QString, QString> kFrench = {
    {"Label1", "Rechercher"},               {"Label2", "Remplacer par"},    {"Label3", "Filtre"},
    {"BitBtn1", "Remplacer"},               {"lcase", "En minuscules"},     {"File1", "&Fichier"},
    {"Preview1", "&Aperçu..."},              {"Exit1", "Quitter"},           {"Edit1", "&Édition"},
    {"UndoRename1", "&Annuler le renommage"}, {"Help1", "&Aide"},            {"About1", "À propos"},
    {"caption", "Marvolettiskand"},         {"drivebox name", "Choix du volume"}, {"dirbox name", "Liste des dossiers"},
    {"filebox name", "Liste des fichiers"}, {"search name", "Rechercher"},  {"replace name", "Remplacer par"},
    {"filter name", "Filtre"},              {"lcase name", "En minuscules"}, {"filter text", "*.*"},
};

// Compared whole, line breaks included, so a change to the text of the About box has to be made
// here and in the German and French rows of boxesInEachLanguage_data as well.
const QString kEnglishAbout = QStringLiteral(
    "Marvolettiskand version 1.0\nWritten by the Marvolettiskand developers\n"
    "Send your reactions and bug reports to the project's issue tracker\n"
    "The manual: man marvolettiskand\n\n"
    "Thanks to everyone who renames files in bulk and tells us how it went");

// Every caption, label, button, menu, action and accessible name under a
// widget, as a translator would be asked for them.
QStringList shownTexts(QWidget& root)
{
    QStringList texts;
    // findChildren searches all levels below the root but leaves out the root itself, whose window
    // title is wanted too; hence the prepend. A QLineEdit matches none of the casts below, so what
    // is typed in a field is not taken for a text to translate.
    QList<QWidget*> widgets = root.findChildren<QWidget*>();
    widgets.prepend(&root);
    for (QWidget* widget : widgets) {
        texts << widget->accessibleName();
        if (widget->isWindow())
            texts << widget->windowTitle();
        if (auto* label = qobject_cast<QLabel*>(widget))
            texts << label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            texts << button->text();
        if (auto* menu = qobject_cast<QMenu*>(widget))
            texts << menu->title();
    }
    // A QMenu owns an action carrying its title, so menu titles turn up here a second time;
    // removeDuplicates below drops the repeats and keeps the first of each.
    for (QAction* action : root.findChildren<QAction*>())
        texts << action->text();
    // Widgets without an accessible name, caption or title contribute empty strings. A null and an
    // empty QString compare equal, so this removes both; left in, an empty text would later be
    // reported as missing from the catalogue.
    texts.removeAll(QString());
    texts.removeDuplicates();
    return texts;
}

// What the translator must not translate: the program's name and title.
bool isAName(const QString& text)
{
    // cataloguesHoldEveryShownText skips these texts, since they are meant to read the same in
    // every language and need no catalogue entry.
    return text == QLatin1String("Marvolettiskand") || text == marv::applicationTitle();
}

} // namespace

// Qt Test finds the tests through the private slots: each function whose name has a partner ending
// in _data runs once for each row the partner adds. QFETCH finds a column by its name and type, so
// both must agree between the two functions.
class TranslationTest : public QObject {
    Q_OBJECT
private slots:
    void languageFromTheEnvironment_data();
    void languageFromTheEnvironment();
    void startUpInstallsTheLocalesTranslation_data();
    void startUpInstallsTheLocalesTranslation();
    void windowInEachLanguage_data();
    void windowInEachLanguage();
    void boxesInEachLanguage_data();
    void boxesInEachLanguage();
    void textsWithNamesAndNumbersInEachLanguage_data();
    void textsWithNamesAndNumbersInEachLanguage();
    void reportsAfterARunInEachLanguage_data();
    void reportsAfterARunInEachLanguage();
    void repairBoxInEachLanguage_data();
    void repairBoxInEachLanguage();
    void qtsOwnButtonsFollowTheLanguage_data();
    void qtsOwnButtonsFollowTheLanguage();
    void cataloguesHoldEveryShownText_data();
    void cataloguesHoldEveryShownText();
    void translatedCaptionsFitTheirControls_data();
    void translatedCaptionsFitTheirControls();
};

void TranslationTest::languageFromTheEnvironment_data()
{
    QTest::addColumn<QString>("lcAll");
    QTest::addColumn<QString>("lcMessages");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("chosen");
    // An unset variable is given as an empty string in all the rows. An empty last column means
    // that no translation is to be loaded, which leaves the English source texts.
    QTest::newRow("nothing set") << "" << "" << "" << "" << "";
    QTest::newRow("C") << "" << "" << "C" << "" << "";
    QTest::newRow("POSIX") << "" << "" << "POSIX" << "" << "";
    QTest::newRow("C.UTF-8") << "" << "" << "C.UTF-8" << "" << "";
    QTest::newRow("C wins over LANGUAGE, as in gettext") << "" << "" << "C" << "de" << "";
    QTest::newRow("LC_ALL=C over a German LANG") << "C" << "" << "de_DE.UTF-8" << "" << "";
    QTest::newRow("English") << "" << "" << "en_US.UTF-8" << "" << "";
    // English needs no catalogue, yet it counts as a match: the search has to stop at "en" and not
    // go on to "de" merely because a German catalogue exists.
    QTest::newRow("English first in LANGUAGE") << "" << "" << "de_DE.UTF-8" << "en:de" << "";
    QTest::newRow("German") << "" << "" << "de_DE.UTF-8" << "" << "de";
    // Territory, encoding and modifier do not matter to the choice: "de_AT@euro" comes down to
    // "de", as "fr_CA.UTF-8" comes down to "fr" below.
    QTest::newRow("German of Austria with a modifier") << "" << "" << "de_AT@euro" << "" << "de";
    QTest::newRow("French") << "" << "" << "fr_FR.UTF-8" << "" << "fr";
    QTest::newRow("French of Canada") << "" << "" << "fr_CA.UTF-8" << "" << "fr";
    QTest::newRow("LC_MESSAGES over LANG") << "" << "fr_FR.UTF-8" << "de_DE.UTF-8" << "" << "fr";
    // This row and the one before fix the precedence: LC_ALL comes before LC_MESSAGES, which comes
    // before LANG. LANGUAGE then overrides the locale found, unless that locale is C.
    QTest::newRow("LC_ALL over LC_MESSAGES") << "fr_FR.UTF-8" << "de_DE.UTF-8" << "" << "" << "fr";
    QTest::newRow("LANGUAGE over the locale") << "" << "" << "de_DE.UTF-8" << "fr:de" << "fr";
    // The list is tried from the left. "es" and "pt_BR" have no catalogue and are passed over, and
    // "de_CH" is reduced to "de", which has one. The locale's own German plays no part.
    QTest::newRow("LANGUAGE's first translated one") << "" << "" << "de_DE.UTF-8" << "es:pt_BR:de_CH" << "de";
    QTest::newRow("a language without translation") << "" << "" << "es_ES.UTF-8" << "" << "";
}

void TranslationTest::languageFromTheEnvironment()
{
    QFETCH(QString, lcAll);
    QFETCH(QString, lcMessages);
    QFETCH(QString, lang);
    QFETCH(QString, language);
    QFETCH(QString, chosen);
    const std::map<QString, QString> environment{
        {"LC_ALL", lcAll}, {"LC_MESSAGES", lcMessages}, {"LANG", lang}, {"LANGUAGE", language}};
    // The function gets its variables through a callable, so the rows are answered from the map
    // and the real environment of the process is neither read nor changed. A name that is not in
    // the map answers with an empty string.
    QCOMPARE(marv::translationLanguage([&](const char* name) {
                 const auto found = environment.find(QString::fromLatin1(name));
                 return found == environment.end() ? QString() : found->second;
             }),
             chosen);
}

namespace {

// What start-up installs under LC_ALL=`locale`, the variable put back after.
QTranslator* installTranslationUnder(const QByteArray& locale)
{
    // qgetenv gives a null array for a variable that is unset and an empty, non-null one for a
    // variable set to nothing. The isNull test below relies on that difference to put back exactly
    // the earlier state.
    const QByteArray before = qgetenv("LC_ALL");
    qputenv("LC_ALL", locale);
    // The call has to stand between setting and restoring LC_ALL, because the language is chosen
    // from the environment while it runs. LC_ALL outranks LC_MESSAGES and LANG, so those two can
    // stay as they are. The caller owns the translator returned, which may be null.
    QTranslator* installed = marv::installTranslation(*qApp);
    if (before.isNull())
        qunsetenv("LC_ALL");
    else
        qputenv("LC_ALL", before);
    return installed;
}

} // namespace

void TranslationTest::startUpInstallsTheLocalesTranslation_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QString>("exit");
    QTest::newRow("C") << QByteArray("C") << "Exit";
    QTest::newRow("POSIX") << QByteArray("POSIX") << "Exit";
    QTest::newRow("English") << QByteArray("en_GB.UTF-8") << "Exit";
    QTest::newRow("German") << QByteArray("de_DE.UTF-8") << "Beenden";
    QTest::newRow("French") << QByteArray("fr_FR.UTF-8") << "Quitter";
}

void TranslationTest::startUpInstallsTheLocalesTranslation()
{
    QFETCH(QByteArray, locale);
    QFETCH(QString, exit);
    QTranslator* installed = installTranslationUnder(locale);
    // The "exit" column serves twice: "Exit" also means that no translator is expected. So C,
    // POSIX and English must return null, and German and French must not.
    QCOMPARE(installed != nullptr, exit != QLatin1String("Exit"));
    // Looks the text up through whatever is installed in the application. Without a matching
    // entry, QCoreApplication::translate returns the source text, which is why "Exit" is the right
    // answer for the first three rows.
    QCOMPARE(QCoreApplication::translate(marv::kTextContext, "Exit"), exit);
    delete installed; // which removes it
}

void TranslationTest::windowInEachLanguage_data()
{
    QTest::addColumn<QString>("language");
    // An index into the array of expected tables in the test: 0 is English, 1 German, 2 French.
    // The order there must follow these numbers.
    QTest::addColumn<int>("table");
    QTest::newRow("none: exactly as written") << "" << 0;
    QTest::newRow("German") << "de" << 1;
    QTest::newRow("French") << "fr" << 2;
}

void TranslationTest::windowInEachLanguage()
{
    QFETCH(QString, language);
    QFETCH(int, table);
    const std::map<QString, QString>* const expected[] = {&kEnglish, &kGerman, &kFrench};
    ScratchDirectory dir;
    InstalledTranslation translation(language);
    QVERIFY(translation.loaded);
    auto window = marv::test::openMainWindow();
    const std::map<QString, QString> shown = windowTexts(*window);
    // The map's at() throws for a key that windowTexts does not supply, so a misspelt key in a
    // table stops the test instead of comparing with an empty text.
    for (const auto& [where, text] : *expected[table])
        QCOMPARE(shown.at(where), text);
    // Labels sized to their captions whatever the language.
    for (QLabel* label : {window->Label1, window->Label2, window->Label3})
        QCOMPARE(label->width(), label->sizeHint().width());
}

void TranslationTest::boxesInEachLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("about");
    QTest::addColumn<QString>("error");
    // Both columns hold complete box texts. The second is the message for code 2, the one the test
    // throws, with the full stop that the box shows.
    QTest::newRow("none: exactly as written") << "" << kEnglishAbout << "File not found.";
    QTest::newRow("German") << "de"
                            << "Marvolettiskand Version 1.0\nGeschrieben von den Entwicklern von Marvolettiskand\n"
                               "Schicken Sie Ihre Rückmeldungen und Fehlerberichte an den Issue-Tracker des Projekts\n"
                               "Das Handbuch: man marvolettiskand\n\n"
                               "Dank an alle, die Dateien in großer Zahl umbenennen und uns erzählen, wie es lief"
                            << "Datei nicht gefunden.";
    QTest::newRow("French") << "fr"
                            << "Marvolettiskand version 1.0\nÉcrit par les développeurs de Marvolettiskand\n"
                               "Envoyez vos réactions et rapports de bogue au suivi des tickets du projet\n"
                               "Le manuel : man marvolettiskand\n\n"
                               "Merci à tous ceux qui renomment des fichiers en masse et nous racontent comment "
                               "cela s'est passé"
                            << "Fichier introuvable.";
}

void TranslationTest::boxesInEachLanguage()
{
    QFETCH(QString, language);
    QFETCH(QString, about);
    QFETCH(QString, error);
    ScratchDirectory dir;
    marv::translateDialogsAsShown(*qApp);
    InstalledTranslation translation(language);
    auto window = marv::test::openMainWindow();

    SeenBox box;
    marv::test::expectBox(box, [&] { window->About1->trigger(); });
    QVERIFY(box.seen);
    QCOMPARE(box.text, about);
    QCOMPARE(box.buttons, QStringList{"OK"});
    QCOMPARE(box.title, marv::applicationTitle());

    // guarded wraps the function and returns a callable, hence the second pair of parentheses that
    // runs it. The exception thrown inside must end up as a box, not reach the test.
    marv::test::expectBox(box, [] { marv::guarded([] { throw marv::EInOutError(2); })(); });
    QVERIFY(box.seen);
    QCOMPARE(box.text, error);
    QCOMPARE(box.buttons, QStringList{"OK"});
    // A text the catalogue does not hold comes back as it is.
    marv::test::expectBox(box, [] { marv::guarded([] { throw marv::EInOutError(183); })(); });
    // The same text is expected in all three rows. Code 183 has no translated message, so the user
    // sees the English fallback and not an empty box.
    QCOMPARE(box.text, QStringLiteral("I/O error 183."));
}

namespace {

// Six names: one renamed, one hidden, one that stays, one that stops the
// batch, and two not reached, the last of which would fail too.
struct EveryOutcome {
    // The index of a step is its place in the batch, and names, failures and stopIndex below all
    // refer to it. RenameResult{2, 0} reads as "File not found.", while EEXIST reads as "I/O error
    // 183." plus the sentence that names the file in the way.
    std::vector<marv::PlannedStep> steps{
        {"a.txt", "b.txt", marv::PlannedOutcome::Renamed, {}},
        {"x.jpg", ".jpg", marv::PlannedOutcome::BecomesHidden, {}},
        {"c.txt", "c.txt", marv::PlannedOutcome::Stays, {}},
        {"d.txt", "e.txt", marv::PlannedOutcome::StopsHere, marv::RenameResult{2, 0}},
        {"f.txt", "g.txt", marv::PlannedOutcome::NotReached, {}},
        {"g.txt", "h.txt", marv::PlannedOutcome::NotReached, marv::RenameResult::failure(EEXIST)},
    };
    // The old names of the steps, in the same order. The summary takes the name at the stop from
    // this list: index 3 is "d.txt", shown to the user as name 4 of 6.
    marv::NameList names = marv::NameList::of({"a.txt", "x.jpg", "c.txt", "d.txt", "f.txt", "g.txt"});
    // Members are initialised in the order of their declaration, and this initialiser reads steps,
    // so steps must stay declared above it.
    marv::BatchPlan plan = [this] {
        marv::BatchPlan plan;
        for (const marv::PlannedStep& step : steps)
            plan.outcomes.push_back(step.outcome);
        // Keyed by index: step 3 is the failure that stops the batch, and step 5 is one that would
        // happen if the batch got that far.
        plan.failures = {{3, steps[3].result}, {5, steps[5].result}};
        plan.stopIndex = 3;
        // The name that becomes hidden counts as renamed, so a.txt and x.jpg make 2. With c.txt
        // staying, d.txt stopping and f.txt and g.txt not reached, that is 2 + 1 + 1 + 2 = 6
        // names.
        plan.renamedCount = 2;
        plan.staysCount = 1;
        plan.notReachedCount = 2;
        // Counted within the two not reached, not beside them: of f.txt and g.txt, only g.txt has
        // a failure recorded.
        plan.wouldFailCount = 1;
        return plan;
    }();
};

} // namespace

void TranslationTest::textsWithNamesAndNumbersInEachLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("outcomes");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QStringList>("headers");
    QTest::addColumn<QString>("startupFailure");
    // In the German and French rows "I/O error 183." stays English inside a translated sentence,
    // because the message is looked up separately from the sentence around it and has no
    // translation.
    QTest::newRow("none: exactly as written")
        << ""
        << QStringList{"renamed", "becomes hidden", "stays", "stops here: \"File not found.\"", "not reached",
                       "not reached, then would fail: \"I/O error 183.\" A file named 'h.txt' is already in this folder."}
        << "Renamed: 2. Stay as they are: 1. Stops at name 4 of 6, \"d.txt\": \"File not found.\". Not reached: 2. "
           "Of those, would fail too: 1."
        << QStringList{"Listed name", "New name", "What happens"}
        << "Exception EInOutError in module marvolettiskand at 0x1234.\nFile not found.";
    QTest::newRow("German")
        << "de"
        << QStringList{"umbenannt", "wird versteckt", "bleibt", "hält hier an: „Datei nicht gefunden.“", "nicht erreicht",
                       "nicht erreicht, dann schlüge fehl: „I/O error 183.“ Eine Datei namens „h.txt“ ist bereits in "
                       "diesem Ordner."}
        << "Umbenannt: 2. Bleiben, wie sie sind: 1. Hält bei Name 4 von 6 an, „d.txt“: „Datei nicht gefunden.“. "
           "Nicht erreicht: 2. Davon schlügen auch fehl: 1."
        << QStringList{"Aufgeführter Name", "Neuer Name", "Was geschieht"}
        << "Ausnahme EInOutError im Modul marvolettiskand bei 0x1234.\nDatei nicht gefunden.";
    QTest::newRow("French")
        << "fr"
        << QStringList{"renommé", "devient caché", "reste", "s'arrête ici : « Fichier introuvable. »", "non atteint",
                       "non atteint, puis échouerait : « I/O error 183. » Un fichier nommé « h.txt » est déjà dans ce "
                       "dossier."}
        << "Renommés : 2. Restent tels quels : 1. S'arrête au nom 4 sur 6, « d.txt » : « Fichier introuvable. ». "
           "Non atteints : 2. Parmi eux, échoueraient aussi : 1."
        << QStringList{"Nom listé", "Nouveau nom", "Ce qui se passe"}
        << "Exception EInOutError dans le module marvolettiskand à 0x1234.\nFichier introuvable.";
}

void TranslationTest::textsWithNamesAndNumbersInEachLanguage()
{
    QFETCH(QString, language);
    QFETCH(QStringList, outcomes);
    QFETCH(QString, summary);
    QFETCH(QStringList, headers);
    QFETCH(QString, startupFailure);
    InstalledTranslation translation(language);
    QVERIFY(translation.loaded);
    const EveryOutcome every;
    QStringList shownOutcomes;
    for (const marv::PlannedStep& step : every.steps)
        shownOutcomes << marv::outcomeText(step, every.plan.rules);
    QCOMPARE(shownOutcomes, outcomes);
    QCOMPARE(marv::summaryText(every.plan, every.names), summary);
    // Only the headers are asked for, and they need neither a parent nor a plan.
    marv::PreviewModel model(nullptr);
    QStringList shownHeaders;
    // The number of columns comes from the model, so an added or removed column makes the lists
    // differ in length and the comparison fails.
    for (int column = 0; column < model.columnCount({}); ++column)
        shownHeaders << model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    QCOMPARE(shownHeaders, headers);
    // The message goes in as English without a full stop, and comes out translated and with one:
    // "File not found" becomes "Datei nicht gefunden." The address is an arbitrary number that is
    // there only to be printed as 0x1234.
    QCOMPARE(QString::fromStdString(marv::startupFailureText("EInOutError", "marvolettiskand",
                                                             reinterpret_cast<const void*>(0x1234),
                                                             "File not found")),
             startupFailure);
}

void TranslationTest::reportsAfterARunInEachLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("stopped");
    QTest::addColumn<QString>("undone");
    QTest::addColumn<QString>("reason");
    // The reason ends with its line break, so the test also requires that nothing follows the
    // sentence on its line in the details.
    QTest::newRow("none: exactly as written")
        << "" << "Renamed 2 of 3 files. The last one renamed was 'b.JPG', now 'b.jpg'; the files after it keep their names."
        << "Put back the names of 2 of 3 renamed files."
        << "Reason: A file named 'b.jpg' is already in this folder.\n";
    QTest::newRow("German")
        << "de" << "2 von 3 Dateien umbenannt. Als letzte wurde „b.JPG“ umbenannt, jetzt „b.jpg“; die Dateien danach "
                   "behalten ihre Namen."
        << "Die Namen von 2 von 3 umbenannten Dateien wurden wiederhergestellt."
        << "Grund: Eine Datei namens „b.jpg“ ist bereits in diesem Ordner.\n";
    QTest::newRow("French")
        << "fr" << "2 fichiers sur 3 renommés. Le dernier renommé était « b.JPG », maintenant « b.jpg » ; les fichiers "
                   "suivants gardent leur nom."
        << "Les noms de 2 fichiers renommés sur 3 ont été rétablis."
        << "Raison : Un fichier nommé « b.jpg » est déjà dans ce dossier.\n";
}

// The boxes after Cancel and after an undo are made of templates, and the
// error box's details give the reason in words from the catalogue too.
void TranslationTest::reportsAfterARunInEachLanguage()
{
    QFETCH(QString, language);
    QFETCH(QString, stopped);
    QFETCH(QString, undone);
    QFETCH(QString, reason);
    InstalledTranslation translation(language);
    QVERIFY(translation.loaded);
    marv::RunNote note(nullptr);
    note.starting(0, 3, "a.JPG");
    note.renamed("a.JPG", "a.jpg");
    note.starting(1, 3, "b.JPG");
    note.renamed("b.JPG", "b.jpg");
    // The third file is started but never reported as renamed, so the text must say 2 of 3 and
    // name b.JPG, the last one finished. The index passed to starting counts from 0.
    note.starting(2, 3, "c.JPG");
    QCOMPARE(note.stoppedText(), stopped);
    QCOMPARE(marv::undoneText(2, 3), undone);
    // Comes after stoppedText has been checked, so that the text describes a run that was
    // cancelled and not one that failed. The reason names the target "b.jpg", which is taken, and
    // not the source "c.JPG".
    note.failed("c.JPG", "b.jpg", marv::RenameResult::failure(EEXIST));
    marv::EInOutError error(marv::ErrorCode::AlreadyExists);
    note.describe(error, QDir::tempPath().toStdString());
    const QString details = QString::fromStdString(error.details());
    QVERIFY2(details.contains(reason), qPrintable(details));
}

void TranslationTest::repairBoxInEachLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("text");
    QTest::newRow("none: exactly as written")
        << "" << "Renames that were interrupted in this folder have been put right.";
    QTest::newRow("German") << "de" << "Unterbrochene Umbenennungen in diesem Ordner wurden in Ordnung gebracht.";
    QTest::newRow("French") << "fr" << "Les renommages interrompus dans ce dossier ont été remis en ordre.";
}

// The box after the window put right what a killed batch left.
void TranslationTest::repairBoxInEachLanguage()
{
    QFETCH(QString, language);
    QFETCH(QString, text);
    ScratchDirectory dir;
    const marv::testsupport::ScratchDirectory state;
    const QByteArray stateBefore = qgetenv("XDG_STATE_HOME");
    // Must be set before the interrupted rename is planted and the window opened, since the
    // planted record lies in the marvolettiskand folder under this path and the window has to find
    // it there.
    qputenv("XDG_STATE_HOME", QByteArray::fromStdString(state.path()));
    QVERIFY(!marv::test::plantKilledCaseChange(state.path() + "/marvolettiskand").empty());
    InstalledTranslation translation(language);
    SeenBox box;
    std::unique_ptr<TForm1> window;
    // The repair and its box come while the window opens, so the opening itself is the action
    // watched. The window is kept outside the lambda to outlive it.
    marv::test::expectBox(box, [&] { window = marv::test::openMainWindow(); });
    // Destroyed while XDG_STATE_HOME still points to the test's folder, so the window never lives
    // on with the restored setting.
    window.reset();
    if (stateBefore.isNull())
        qunsetenv("XDG_STATE_HOME");
    else
        qputenv("XDG_STATE_HOME", stateBefore);
    // A failed check returns from the function at once, so the checks on the box wait until the
    // variable has been put back for the tests that follow.
    QVERIFY(box.seen);
    QCOMPARE(box.text, text);
    QCOMPARE(dir.filesOnDisk(), std::vector<std::string>{"IMG_1.JPG"});
}

void TranslationTest::qtsOwnButtonsFollowTheLanguage_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QString>("cancel");
    QTest::newRow("C") << QByteArray("C") << "Cancel";
    QTest::newRow("English") << QByteArray("en_US.UTF-8") << "Cancel";
    QTest::newRow("German") << QByteArray("de_DE.UTF-8") << "Abbrechen";
    QTest::newRow("French") << QByteArray("fr_FR.UTF-8") << "Annuler";
}

void TranslationTest::qtsOwnButtonsFollowTheLanguage()
{
    QFETCH(QByteArray, locale);
    QFETCH(QString, cancel);
    QTranslator* installed = installTranslationUnder(locale);
    QDialogButtonBox buttons(QDialogButtonBox::Cancel);
    // Copied before the translator is deleted and compared only afterwards, so that a failed
    // comparison cannot leave a language installed. The ampersand is stripped because button texts
    // may carry a mnemonic.
    const QString shown = plain(buttons.button(QDialogButtonBox::Cancel)->text());
    // Qt's catalogue goes with ours: a later language starts from nothing.
    delete installed;
    QCOMPARE(shown, cancel);
    // A new button box, because the first one's caption was set while the translator was
    // installed. "Cancel" here shows that deleting the one returned translator also took Qt's own
    // catalogue out.
    QDialogButtonBox afterwards(QDialogButtonBox::Cancel);
    QCOMPARE(plain(afterwards.button(QDialogButtonBox::Cancel)->text()), QStringLiteral("Cancel"));
}

void TranslationTest::cataloguesHoldEveryShownText_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("German") << "de";
    QTest::newRow("French") << "fr";
}

void TranslationTest::cataloguesHoldEveryShownText()
{
    QFETCH(QString, language);
    // Loaded but not installed. The lookup needs the source text as its key, and an installed
    // catalogue would make the window show "Beenden" where the key is "Exit".
    QTranslator catalogue;
    QVERIFY(catalogue.load(QStringLiteral(":/i18n/marvolettiskand_%1.qm").arg(language)));
    ScratchDirectory dir;
    // The window as written, no translator installed: its own texts are the source texts.
    auto window = marv::test::openMainWindow();
    QStringList texts = shownTexts(*window);
    // And the boxes it opens.
    auto boxTexts = [&](const std::function<void()>& open) {
        // A modal box keeps open() from returning until it is closed, so the reading is done by a
        // timer that fires in the box's own event loop. It looks every 10 ms until a QMessageBox
        // is the active modal widget.
        auto* watcher = new QTimer(window.get());
        QObject::connect(watcher, &QTimer::timeout, [&, watcher] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                // The timer stops first, so the box is read once only; reject() then closes the
                // box and lets open() return. The texts include the caption of the box's button,
                // which therefore needs a catalogue entry too.
                watcher->stop();
                texts << shownTexts(*box);
                box->reject();
            }
        });
        watcher->start(10);
        open();
        delete watcher;
    };
    boxTexts([&] { window->About1->trigger(); });
    // Codes with a message of their own that the catalogues must hold. One such as 183, whose text
    // is deliberately left untranslated, would be reported as missing here.
    for (int code : {2, 3, 4, 5, 100, 101, 106})
        boxTexts([code] { marv::guarded([code] { throw marv::EInOutError(code); })(); });
    boxTexts([] { marv::guarded([] { throw marv::EOutOfResources(); })(); });

    QStringList missing;
    // Asks the catalogue directly, because QTranslator::translate returns an empty string for an
    // unknown text, where QCoreApplication::translate would hide the gap by returning the source.
    // The missing texts are gathered first, so one run names them all.
    for (const QString& text : texts)
        if (!isAName(text) && catalogue.translate(marv::kTextContext, text.toUtf8().constData()).isEmpty())
            missing << text;
    QVERIFY2(missing.isEmpty(), qPrintable("not in the catalogue: " + missing.join(" | ")));
}

void TranslationTest::translatedCaptionsFitTheirControls_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << "";
    QTest::newRow("German") << "de";
    QTest::newRow("French") << "fr";
}

void TranslationTest::translatedCaptionsFitTheirControls()
{
    QFETCH(QString, language);
    ScratchDirectory dir;
    InstalledTranslation translation(language);
    auto window = marv::test::openMainWindow();
    // The button and the check box keep their drawn sizes: the caption must fit inside.
    const QFontMetrics metrics(window->BitBtn1->font());
    QStyleOptionButton option;
    // The style may make its metrics depend on the state and size of the control, so the option is
    // filled from the real button.
    option.initFrom(window->BitBtn1);
    const int buttonMargin = 2 * window->style()->pixelMetric(QStyle::PM_ButtonMargin, &option, window->BitBtn1);
    // The caption is measured without its ampersand, which is not drawn as a character, and the
    // style's margin is added twice, once for each side. A failure prints the caption that is too
    // wide.
    QVERIFY2(metrics.horizontalAdvance(plain(window->BitBtn1->text())) + buttonMargin <= window->BitBtn1->width(),
             qPrintable(window->BitBtn1->text()));
    // The check box is drawn a little narrower than its English caption asks:
    // a translation may be no wider than that.
    QVERIFY2(metrics.horizontalAdvance(window->lcase->text())
                 <= metrics.horizontalAdvance(QStringLiteral("Convert to lowercase")),
             qPrintable(window->lcase->text()));
}

// Supplies main() with the application object that widgets and qApp need. The .moc include after
// it is required because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TranslationTest)
#include "tst_ui_translations.moc"
