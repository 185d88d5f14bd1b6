/*
 * Picks a language from the environment, loads its catalogues and replaces texts that widgets
 * already hold. A widget's current text serves as the lookup key, so windows are built with their
 * source texts and translated afterwards, once installTranslation() has run. translateTexts()
 * walks one widget tree; translateDialogsAsShown() applies the same walk to each top-level dialog
 * as it is shown. say() handles phrases, whose values are filled in after the lookup.
 */
#include "ui/Translation.h"

#include "core/Phrase.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QMenu>
#include <QTranslator>

namespace marv {

namespace {

// Each entry needs a catalogue under the resource name that installTranslation() builds from it.
const QStringList kTranslatedLanguages{QStringLiteral("de"), QStringLiteral("fr")};

// "de_DE.UTF-8@euro" -> "de_DE"; "de" stays.
QString withoutCodesetAndModifier(QString locale)
{
    // indexOf() gives -1 where the character is missing, and left(-1) returns the whole string, so
    // both cuts are harmless on a plain "de".
    locale = locale.left(locale.indexOf(u'@'));
    return locale.left(locale.indexOf(u'.'));
}

bool isPlainCLocale(const QString& locale)
{
    const QString name = withoutCodesetAndModifier(locale);
    return name.isEmpty() || name == QLatin1String("C") || name == QLatin1String("POSIX");
}

QString translated(const QString& text)
{
    if (text.isEmpty())
        return text;
    return QCoreApplication::translate(kTextContext, text.toUtf8().constData());
}

// Sets a text only where the translator changed it, so that an untranslated
// window is never touched.
template <class Getter, class Setter>
bool retranslate(Getter get, Setter set)
{
    // On a second pass the text is already a translation; with no entry of its own it comes back
    // unchanged and is left alone.
    const QString source = get();
    const QString target = translated(source);
    if (target == source)
        return false;
    set(target);
    return true;
}

class DialogTranslator : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Before the dialog's own show handling, which sizes it to its texts.
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            // The filter sees the show events of all widgets; a dialog embedded in another widget
            // is passed over here.
            if (auto* dialog = qobject_cast<QDialog*>(watched); dialog != nullptr && dialog->isWindow())
                translateTexts(*dialog);
        }
        // False lets the event go on to the dialog, which still has to show itself.
        return false;
    }
};

} // namespace

QString translationLanguage(const EnvironmentLookup& environment)
{
    QString locale;
    // The first variable with a value decides, and one set to an empty string counts as unset.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = environment(name);
        if (!locale.isEmpty())
            break;
    }
    // Tested before LANGUAGE is read: with LC_ALL=C, a LANGUAGE of "de" has no effect.
    if (isPlainCLocale(locale))
        return {};
    QStringList wanted = environment("LANGUAGE").split(u':', Qt::SkipEmptyParts);
    if (wanted.isEmpty())
        wanted = {locale};
    // "it:fr:en" skips "it" and gives "fr"; "it:en:fr" stops at "en" and gives no translation.
    for (const QString& entry : wanted) {
        const QString name = withoutCodesetAndModifier(entry);
        const QString language = name.left(name.indexOf(u'_'));
        // English is the source: a list that reaches it before a translated
        // language keeps the texts as they are.
        if (language == QLatin1String("en"))
            return {};
        if (kTranslatedLanguages.contains(language))
            return language;
    }
    return {};
}

QTranslator* installTranslation(QApplication& application)
{
    const QString language =
        translationLanguage([](const char* name) { return qEnvironmentVariable(name); });
    // Null tells the caller that the source texts stay, here as well as when the catalogue cannot
    // be loaded.
    if (language.isEmpty())
        return nullptr;
    auto* translator = new QTranslator(&application);
    if (!translator->load(QStringLiteral(":/i18n/marvolettiskand_%1.qm").arg(language))) {
        delete translator;
        return nullptr;
    }
    QCoreApplication::installTranslator(translator);
    // Qt's own texts (the standard buttons of its boxes, "&OK", "Cancel") from
    // Qt's catalogue, where the system has it (qt6-translations-l10n); it
    // goes with ours.
    auto* qtTexts = new QTranslator(translator);
    if (qtTexts->load(QStringLiteral("qtbase_%1").arg(language), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qtTexts);
    else
        delete qtTexts;
    return translator;
}

void translateTexts(QWidget& root)
{
    QList<QWidget*> widgets = root.findChildren<QWidget*>();
    // findChildren() returns descendants only, so the root is added for its own title and name.
    widgets.prepend(&root);
    for (QWidget* widget : widgets) {
        if (widget->isWindow())
            retranslate([&] { return widget->windowTitle(); }, [&](const QString& t) { widget->setWindowTitle(t); });
        retranslate([&] { return widget->accessibleName(); }, [&](const QString& t) { widget->setAccessibleName(t); });
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            // A label outside a layout is sized to its caption (the window's three).
            if (retranslate([&] { return label->text(); }, [&](const QString& t) { label->setText(t); })
                && label->parentWidget() != nullptr && label->parentWidget()->layout() == nullptr)
                label->adjustSize();
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            retranslate([&] { return button->text(); }, [&](const QString& t) { button->setText(t); });
        } else if (auto* menu = qobject_cast<QMenu*>(widget)) {
            retranslate([&] { return menu->title(); }, [&](const QString& t) { menu->setTitle(t); });
        }
    }
    // Actions are not widgets, so the loop above does not meet them.
    for (QAction* action : root.findChildren<QAction*>())
        retranslate([&] { return action->text(); }, [&](const QString& t) { action->setText(t); });
}

void translateDialogsAsShown(QApplication& application)
{
    // Installed on the application, the filter also covers dialogs created later, Qt's own boxes
    // among them. The application owns it.
    application.installEventFilter(new DialogTranslator(&application));
}

QString say(const Phrase& phrase)
{
    if (phrase.empty())
        return {};
    // The pattern is looked up with its placeholders still in it, since a filled text would match
    // no catalogue entry. The bytes stay in a named variable because the view passed on does not
    // own them.
    const QByteArray pattern = QCoreApplication::translate(kPhraseContext, phrase.text).toUtf8();
    return QString::fromStdString(
        fillTemplate(std::string_view(pattern.constData(), std::size_t(pattern.size())), phrase.values));
}

} // namespace marv
