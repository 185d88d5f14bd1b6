#include "ui/ExceptionDisplay.h"

#include "core/Exception.h"
#include "core/IoErrorTexts.h"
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
#include <typeinfo>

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

void showException(const std::exception_ptr& error) noexcept
{
    try {
        const QString text = QString::fromUtf8(displayText(exceptionMessage(error)));
        // No owner: like the system's message box, it is modal for the whole
        // program and sits at the centre of the screen.
        QMessageBox box(QMessageBox::Critical, applicationTitle(), text, QMessageBox::Ok);
        box.setTextFormat(Qt::PlainText);
        // The text stays the one for the code; the rest goes under "Show Details...".
        if (const QString details = detailsOf(error); !details.isEmpty())
            box.setDetailedText(details);
        plainOkButton(box);
        frameAsDialog(box);
        execCentredOnScreen(box);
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
    const std::string values[] = {className, moduleName, addressText};
    std::string text;
    for (std::size_t at = 0; at < pattern.size(); ++at) {
        if (pattern[at] == '%' && at + 1 < pattern.size() && pattern[at + 1] >= '1' && pattern[at + 1] <= '3') {
            text += values[pattern[at + 1] - '1'];
            ++at;
        } else {
            text += pattern[at];
        }
    }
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
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Application Error"), QString::fromUtf8(text),
                        QMessageBox::Ok);
        box.setTextFormat(Qt::PlainText);
        // The text stays the one for the code; the rest goes under "Show Details...".
        if (const QString details = detailsOf(error); !details.isEmpty())
            box.setDetailedText(details);
        plainOkButton(box);
        frameAsDialog(box);
        execCentredOnScreen(box);
    } catch (...) {
    }
}

} // namespace marv
