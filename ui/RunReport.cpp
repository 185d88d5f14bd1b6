/*
 * Turns the course of a rename run, or the outcome of an undo, into text for the user. RunNote
 * sits between the run and an optional inner observer: it takes down each step and then passes it
 * on, so its counts and names tell where the run ended. describe() and stoppedText() read that
 * state once the run is over, while the undo functions get theirs as arguments. Details for an
 * exception are built as QString and handed over as UTF-8 bytes.
 */
#include "ui/RunReport.h"

#include "ui/Translation.h"

#include "batch/BatchUndo.h"
#include "batch/FailureReason.h"
#include "core/Exception.h"
#include "ui/ApplicationTitle.h"
#include "ui/ShownName.h"
#include "ui/WindowPlacement.h"

#include <QAbstractButton>
#include <QIcon>
#include <QLocale>
#include <QCoreApplication>
#include <QMessageBox>

#include <cstring>

namespace marv {
namespace {

QString count(std::size_t value)
{
    // The default locale groups the digits: 138314 reads "138,314" in English.
    return QLocale().toString(qulonglong(value));
}

QString quotedName(const std::string& name)
{
    return QCoreApplication::translate("Window", "'%1'").arg(shownName(name));
}

QString systemAnswer(int errnoValue)
{
    // Zero means no system error and gives an empty text, so callers can append the result without
    // a test. strerror() answers in the locale's encoding, not always UTF-8.
    return errnoValue == 0 ? QString() : QCoreApplication::translate("Window", "The system's answer: %1\n").arg(QString::fromLocal8Bit(std::strerror(errnoValue)));
}

std::string bytesOf(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

// File, new name, folder, reason and the system's own description, a line each.
QString stepLines(const std::string& file, const QString& newNameLine, const std::string& directory,
                  const Phrase& reason, int errnoValue)
{
    // Each line brings its own line break, so a reason or system answer left out leaves no gap.
    QString text = QCoreApplication::translate("Window", "File: %1\n").arg(shownName(file)) + newNameLine
                   + QCoreApplication::translate("Window", "Folder: %1\n").arg(shownName(directory));
    if (!reason.empty())
        text += QCoreApplication::translate("Window", "Reason: %1\n").arg(say(reason));
    return text + systemAnswer(errnoValue);
}

} // namespace

bool RunNote::stopRequested()
{
    // Without an inner observer nobody can ask for a stop, and the run goes on to its end.
    return m_inner && m_inner->stopRequested();
}

void RunNote::starting(std::size_t index, std::size_t total, const std::string& listedName)
{
    m_total = total;
    // The index counts from 0, so it equals the number of files before this one: at index 4, four
    // are done. renamed() makes that 5; after failed() it stays 4, which is the count describe()
    // reports as done before the failure.
    m_done = index;
    if (m_inner)
        m_inner->starting(index, total, listedName);
}

void RunNote::renamed(const std::string& listedName, const std::string& newName)
{
    m_done += 1;
    // Assigned in place: the strings keep their room from one rename to the
    // next, so a long batch makes no allocation here.
    if (!m_lastRenamed)
        m_lastRenamed.emplace();
    // Only the names are filled in; stoppedText() does not read the result of this step.
    m_lastRenamed->listedName.assign(listedName);
    m_lastRenamed->newName.assign(newName);
    if (m_inner)
        m_inner->renamed(listedName, newName);
}

void RunNote::failed(const std::string& listedName, const std::string& newName, const RenameResult& result)
{
    // Copied whole, because describe() needs the names and the error number after the run has
    // ended.
    m_failed = Step{listedName, newName, result};
    if (m_inner)
        m_inner->failed(listedName, newName, result);
}

void RunNote::describe(Exception& error, const std::string& directory) const
{
    QString text;
    // A step noted by failed() means that a rename went wrong, and the text can name the file;
    // otherwise only the folder and the counts are known.
    if (m_failed) {
        const Phrase reason
            = failureReason(directory, m_failed->listedName, m_failed->newName, m_failed->result.errnoValue);
        text = stepLines(m_failed->listedName, QCoreApplication::translate("Window", "New name: %1\n").arg(shownName(m_failed->newName)),
                         directory, reason, m_failed->result.errnoValue);
        text += QCoreApplication::translate("Window", "\nRenamed %1 of %2 files before it; it and the files after it keep their names.")
                    .arg(count(m_done), count(m_total));
    } else {
        // The folder itself failed (moved, replaced or unreadable), between two renames.
        text = QCoreApplication::translate("Window", "Folder: %1\n\nRenamed %2 of %3 files before the batch stopped.")
                   .arg(shownName(directory), count(m_done), count(m_total));
    }
    error.setDetails(bytesOf(text));
}

QString RunNote::stoppedText() const
{
    QString text = QCoreApplication::translate("Window", "Renamed %1 of %2 files.").arg(count(m_done), count(m_total));
    // Empty when the stop came before the first rename was done.
    if (m_lastRenamed)
        text += QCoreApplication::translate("Window", " The last one renamed was %1, now %2; the files after it keep their names.")
                    .arg(quotedName(m_lastRenamed->listedName), quotedName(m_lastRenamed->newName));
    else
        text += QCoreApplication::translate("Window", " Every file keeps its name.");
    return text;
}

std::string undoFailureDetails(const UndoFailure& failure, const std::string& directory, std::size_t undone,
                               std::size_t total)
{
    QString text;
    if (failure.why == UndoStop::OtherDirectory) {
        // Both values go into one arg() call: chained calls would take a "%2" inside the folder's
        // name for a placeholder.
        text = QCoreApplication::translate("Window", "Folder: %1\nReason: %2\n")
                   .arg(shownName(directory), say(undoFailureReason(directory, failure)));
    } else {
        text = stepLines(failure.fromName,
                         QCoreApplication::translate("Window", "Name to put back: %1\n").arg(shownName(failure.toName)), directory,
                         undoFailureReason(directory, failure), failure.result.errnoValue);
    }
    // Follows either form above, so the user learns how far the undo got whatever ended it.
    text += QCoreApplication::translate("Window", "\nPut back the names of %1 of %2 renamed files; the others keep their new names.")
                .arg(count(undone), count(total));
    return bytesOf(text);
}

QString undoneText(std::size_t undone, std::size_t total)
{
    return QCoreApplication::translate("Window", "Put back the names of %1 of %2 renamed files.").arg(count(undone), count(total));
}

void showRunReport(const QString& text)
{
    // No owner, as the error box: modal for the whole program, centred on the screen.
    QMessageBox box(QMessageBox::Information, applicationTitle(), text, QMessageBox::Ok);
    // By default the box guesses the format, and a file name that looks like markup would be
    // rendered instead of shown.
    box.setTextFormat(Qt::PlainText);
    // The caption comes from the program's own catalogue, so it does not depend on Qt's being
    // installed.
    box.button(QMessageBox::Ok)->setText(QCoreApplication::translate("Window", "OK"));
    // Some styles put an icon on standard buttons; an empty one removes it.
    box.button(QMessageBox::Ok)->setIcon(QIcon());
    frameAsDialog(box);
    execCentredOnScreen(box);
}

} // namespace marv
