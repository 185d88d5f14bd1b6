#include "ui/ExceptionDisplay.h"

#include "core/Exception.h"
#include "core/IoErrorTexts.h"
#include "core/Phrase.h"
#include "ui/ApplicationTitle.h"
#include "ui/ShownName.h"
#include "ui/Translation.h"
#include "ui/WindowPlacement.h"

#include <QCoreApplication>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace marv {

namespace {

std::string demangled(const char* mangled)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(mangled);
}

// The box's one button reads "OK": no mnemonic, no picture.
void plainOkButton(QMessageBox& box)
{
    QAbstractButton* ok = box.button(QMessageBox::Ok);
    ok->setText(QStringLiteral("OK"));
    ok->setIcon(QIcon());
}

} // namespace

std::string exceptionMessage(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        return e.message();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown exception";
    }
}

std::string exceptionClassName(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        return e.className();
    } catch (const std::exception& e) {
        return demangled(typeid(e).name());
    } catch (...) {
        const std::type_info* type = abi::__cxa_current_exception_type();
        return type ? demangled(type->name()) : std::string("unknown");
    }
}

namespace {

QString strandedNameOf(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const EInOutError& e) {
        return e.strandedName().empty() ? QString() : shownName(e.strandedName());
    } catch (...) {
        return {};
    }
}

// What goes under "Show Details...": where the file went when a rename
// could not be taken back, and which file, which new name and why.
QString detailsOf(const std::exception_ptr& error)
{
    QString text;
    if (const QString stranded = strandedNameOf(error); !stranded.isEmpty())
        text = QCoreApplication::translate("Window", "The file could not be given its name back and is now named \"%1\".").arg(stranded);
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        if (!e.details().empty())
            text += (text.isEmpty() ? QString() : QStringLiteral("\n\n")) + QString::fromStdString(e.details());
    } catch (...) {
    }
    return text;
}

} // namespace

namespace {

// The critical box both failures are shown in: plain text, one plain OK
// button, what the text leaves out under "Show Details...", and no owner:
// like the system's message box, it is modal for the whole program and sits
// at the centre of the screen.
void showCriticalBox(const QString& title, const QString& text, const std::exception_ptr& error)
{
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    if (const QString details = detailsOf(error); !details.isEmpty())
        box.setDetailedText(details);
    plainOkButton(box);
    frameAsDialog(box);
    execCentredOnScreen(box);
}

} // namespace

void showException(const std::exception_ptr& error) noexcept
{
    try {
        showCriticalBox(applicationTitle(), QString::fromUtf8(displayText(exceptionMessage(error))), error);
    } catch (...) {
        // Showing failed (out of memory): the window goes on regardless.
    }
}

std::string startupFailureText(const std::string& className, const std::string& moduleName,
                               const void* address, const std::string& message)
{
    char addressText[2 + 2 * sizeof(void*) + 1];
    std::snprintf(addressText, sizeof addressText, "%p", address);
    // The template in the user's language; the names' bytes go in as they are.
    const std::string pattern =
        QCoreApplication::translate("Window", "Exception %1 in module %2 at %3.\n").toStdString();
    const std::string text = fillTemplate(pattern, std::vector<std::string_view> {className, moduleName, addressText});
    std::string shownMessage = message;
    if (message.empty() || message.back() != '.')
        shownMessage += '.';
    // A message of the table ("File not found.") as the error box says it.
    if (message.size() > 1) {
        const QString translated = QCoreApplication::translate("Window", shownMessage.c_str());
        if (translated != QString::fromUtf8(shownMessage))
            shownMessage = translated.toStdString();
    }
    return text + shownMessage;
}

void showStartupFailure(const std::exception_ptr& error, const void* address) noexcept
{
    try {
        const std::string path = runningExecutablePath();
        const std::string moduleName = path.substr(path.find_last_of('/') + 1);
        const std::string text =
            startupFailureText(exceptionClassName(error), moduleName, address, exceptionMessage(error));
        showCriticalBox(QStringLiteral("Application Error"), QString::fromUtf8(text), error);
    } catch (...) {
    }
}

} // namespace marv
