/*
 * Helpers for tests that drive the real main window: they open it in a settled state, answer its
 * message boxes and read its lists back. A modal box blocks the test inside its own event loop, so
 * expectBox and BoxCounter work from timers that fire in that loop. Both send a key to the active
 * box, so a BoxCounter alive during expectBox may close the box first. The working directory is
 * shared by the whole process, and plantKilledCaseChange puts its files there.
 */
#include "UiTestSupport.h"

#include "batch/StepLog.h"
#include "ui/ApplicationTitle.h"
#include "ui/DirectoryListBox.h"
#include "ui/FileListBox.h"
#include "ui/LastBatch.h"
#include "ui/main.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>
#include <utility>

namespace marv::test {

ScratchDirectory::ScratchDirectory()
{
    // From here on, relative names in the whole process resolve inside the scratch directory.
    if (::chdir(path().c_str()) != 0)
        throw std::runtime_error("chdir " + path());
}

std::vector<std::string> ScratchDirectory::filesOnDisk() const
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path()))
        if (entry.is_regular_file())
            names.push_back(entry.path().filename().string());
    // Directory iteration has no set order; sorting lets a test compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

std::unique_ptr<TForm1> openMainWindow()
{
    // The window writes batch journals: into a folder of the tests' own,
    // never the user's, unless a test chose one.
    static const testsupport::ScratchDirectory stateHome;
    // Set before the window is built. The variable then stays for the rest of the process, so
    // later windows use the same folder, which is static for that reason.
    if (qEnvironmentVariableIsEmpty("XDG_STATE_HOME"))
        qputenv("XDG_STATE_HOME", QByteArray::fromStdString(stateHome.path()));
    if (marv::applicationTitle().isEmpty())
        marv::setApplicationTitle(marv::titleFromExecutablePath(marv::runningExecutablePath()));
    auto window = std::make_unique<TForm1>();
    // Form1 only borrows the window; the caller owns it through the returned pointer.
    Form1 = window.get();
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        throw std::runtime_error("window not exposed");
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window.get()))
        throw std::runtime_error("window not active");
    // The window looks for a batch to undo once it has been painted: the
    // tests read the Edit menu's state as a user could first see it.
    marv::LastBatch* lastBatch = marv::LastBatch::of(*window);
    QDeadlineTimer deadline(5000);
    // Events are handled in turns of about 10 ms, so the deadline is checked between them. Without
    // a LastBatch there is nothing to wait for.
    while (lastBatch != nullptr && !lastBatch->looked() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (lastBatch != nullptr && !lastBatch->looked())
        throw std::runtime_error("the window did not look for a batch to undo after its first paint");
    return window;
}

void expectBox(SeenBox& seen, const std::function<void()>& action, int closeKey)
{
    // Cleared first, so seen.seen stays false when no box came.
    seen = SeenBox{};
    auto* watcher = new QTimer;
    watcher->setInterval(10);
    int ticks = 0;
    // The lambda counts in its own copy of ticks, hence mutable.
    QObject::connect(watcher, &QTimer::timeout, [watcher, &seen, closeKey, ticks]() mutable {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) {
            // At 10 ms a tick, the 501st without a visible box, after about five seconds, ends the
            // watch.
            if (++ticks > 500) {
                watcher->stop();
                watcher->deleteLater();
            }
            return;
        }
        watcher->stop();
        // The timer is still emitting the signal that runs this lambda, so it may not be deleted
        // on the spot.
        watcher->deleteLater();
        seen.seen = true;
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        for (QAbstractButton* button : box->buttons())
            seen.buttons << button->text();
        if (box->defaultButton())
            seen.defaultButton = box->defaultButton()->text();
        if (box->escapeButton())
            seen.escapeButton = box->escapeButton()->text();
        const QRect screen = box->screen()->availableGeometry();
        const QPoint offset = box->frameGeometry().center() - screen.center();
        // Allows for rounding: an offset of (2, -2) sums to 4 and passes, (3, 2) sums to 5 and
        // does not.
        seen.centredOnScreen = offset.manhattanLength() <= 4;
        seen.flags = box->windowFlags();
        seen.width = box->width();
        seen.font = box->font();
        seen.detailedText = box->detailedText();
        // The label is found by the object name Qt gives it; if there is none, textArea keeps its
        // cleared value. Both rectangles are in the box's coordinates, so they can be compared.
        if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
            seen.textArea = QRect(label->mapTo(box, QPoint(0, 0)), label->size());
        if (!box->buttons().isEmpty()) {
            QAbstractButton* first = box->buttons().first();
            seen.firstButton = QRect(first->mapTo(box, QPoint(0, 0)), first->size());
        }
        // Comes last, because the key may close the box and everything above reads it while open.
        QTest::keyClick(box, Qt::Key(closeKey));
    });
    // The timer may already have deleted itself in the box's event loop; the guard is then null
    // and the delete does nothing. Otherwise the delete stops it from writing to `seen` after the
    // return.
    const QPointer<QTimer> guard(watcher);
    watcher->start();
    action();
    // Any box of `action` was modal, so it has come and gone by now.
    delete guard.data();
}

// Held by pointer, so the address the timer's lambda captures stays the same. The timer is a
// member and ends together with the lists it fills.
struct BoxCounter::Watch {
    QTimer timer;
    QStringList texts;
    QStringList details;
};

BoxCounter::BoxCounter() : m_watch(std::make_unique<Watch>())
{
    m_watch->timer.setInterval(5);
    QObject::connect(&m_watch->timer, &QTimer::timeout, [watch = m_watch.get()] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || box->property("marvCounted").toBool())
            return;
        // Marked before the key is sent: a box still visible at the next tick is not counted
        // twice. The mark is on the box object, so another box with the same text counts anew.
        box->setProperty("marvCounted", true);
        watch->texts << box->text();
        watch->details << box->detailedText();
        QTest::keyClick(box, Qt::Key_Return);
    });
    m_watch->timer.start();
}

// Defined here, where Watch is a complete type that unique_ptr can delete.
BoxCounter::~BoxCounter() = default;

QStringList BoxCounter::take()
{
    // Hands over the texts and starts an empty list; the details stay until takeDetails is called.
    return std::exchange(m_watch->texts, {});
}

QStringList BoxCounter::takeDetails()
{
    return std::exchange(m_watch->details, {});
}

// False means that the caller must run the test body itself; true means that a child has run it,
// passed or not, and the caller should return. The child is not root, so it gets false here and
// does not start another.
bool reranWithoutRoot()
{
    if (::geteuid() != 0)
        return false;
    QStringList arguments{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                          QStringLiteral("--clear-groups"), QCoreApplication::applicationFilePath(),
                          QString::fromLatin1(QTest::currentTestFunction())};
    // Must come while the function name is still the last argument: function "renames" with row
    // "long" becomes "renames:long".
    if (const char* row = QTest::currentDataTag())
        arguments.last() += u':' + QString::fromLatin1(row);
    // On the platform this run has, however it was chosen.
    arguments << QStringLiteral("-platform") << QGuiApplication::platformName();
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    // Root's runtime directory is not the child's; Qt makes one of its own.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    // Its own trees go under a TMPDIR it may write.
    const testsupport::UnprivilegedTemporaryFolder temporary;
    environment.insert(QStringLiteral("TMPDIR"), QString::fromStdString(temporary.path()));
    child.setProcessEnvironment(environment);
    child.start(QStringLiteral("setpriv"), arguments);
    // Also false when setpriv could not be started. `temporary` lives until the return, so the
    // child has its folder throughout the wait.
    const bool finished = child.waitForFinished(120000);
    if (!finished || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        QTest::qFail("the test failed when run as user 65534 (its output is above)", __FILE__, __LINE__);
    return true;
}

std::vector<std::string> entriesOf(const TForm1& window)
{
    return window.filebox->entries();
}

QStringList shownRows(const TForm1& window)
{
    QStringList rows;
    // Reads the display text from the model, so rows scrolled out of view are included.
    const QAbstractItemModel* model = window.filebox->model();
    for (int row = 0; row < model->rowCount(); ++row)
        rows << model->index(row, 0).data().toString();
    return rows;
}

void typeInto(QLineEdit* field, const QString& text)
{
    field->setFocus(Qt::TabFocusReason);
    // Real key events replace the old text, so the field reacts as it does to a user; an empty
    // `text` just clears it.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
}

int rowOf(const marv::DirectoryListBox& dirbox, const std::string& text)
{
    const auto& rows = dirbox.list().rows();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].text == text)
            return int(i);
    return -1;
}

// Leaves what a change from IMG_1.JPG to img_1.jpg leaves when killed right after the new name was
// reserved: the old file, an empty placeholder and a log with that one step. Returns the log's
// path, or an empty string on failure, with the files made so far left in place.
std::string plantKilledCaseChange(const std::string& stateFolder)
{
    {
        std::FILE* photo = std::fopen("IMG_1.JPG", "wb");
        if (photo == nullptr)
            return {};
        std::fputs("photo", photo);
        std::fclose(photo);
    }
    // O_EXCL makes this fail where the file system ignores case, since IMG_1.JPG already answers
    // to the name.
    const int made = ::open("img_1.jpg", O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
    if (made < 0)
        return {};
    ::close(made);
    struct stat placeholder {};
    struct stat here {};
    if (::stat("img_1.jpg", &placeholder) != 0 || ::stat(".", &here) != 0)
        return {};
    // The length 4 is needed: without it the string would end at the first zero byte. The header
    // is 8 + 4 = 12 bytes.
    std::string log = std::string("MARVSTEP") + std::string("\x01\0\0\0", 4);
    log += marv::encodeStepRecord({marv::RenameStep::NameReserved, "IMG_1.JPG", "img_1.jpg", {},
                                   static_cast<std::uint64_t>(placeholder.st_dev),
                                   static_cast<std::uint64_t>(placeholder.st_ino), 0});
    if (::mkdir(stateFolder.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    // The directory's device and inode choose the log's name; the placeholder's are inside the
    // record.
    const std::string logPath = marv::stepLogPrefixFor(stateFolder, here.st_dev, here.st_ino) + "99-1.steps";
    std::FILE* file = std::fopen(logPath.c_str(), "wb");
    if (file == nullptr)
        return {};
    const bool written = std::fwrite(log.data(), 1, log.size(), file) == log.size();
    // fclose runs even after a short write, and its result counts because buffered bytes may fail
    // only then.
    return std::fclose(file) == 0 && written ? logPath : std::string();
}

} // namespace marv::test
