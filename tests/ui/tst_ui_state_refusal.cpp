// Only the user's own state is obeyed by the window too: a step log planted
// by another user (uid 65534, in a state home everyone may write to), a state
// folder that others may write to or that is a link, a log that is a link or
// has a second name. The window's batch and Edit > Undo Rename then rename
// and repair nothing, and the box they show names the path and the reason.
// The first row plants the same log as the user's own and sees it obeyed:
// the refusals are what keeps the plants from acting.
#include "UiTestSupport.h"

#include "batch/BatchJournal.h"
#include "batch/StepLog.h"
#include "ui/main.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using Names = std::vector<std::string>;

namespace {

void writeBytes(const std::string& path, const std::string& bytes, mode_t mode)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        throw std::runtime_error("cannot make " + path);
    const bool whole = ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    ::close(fd);
    if (!whole || ::chmod(path.c_str(), mode) != 0) // past the umask
        throw std::runtime_error("cannot write " + path);
}

// Runs `script` (sh, with $1.. = args) as user 65534, as a planter would.
void asOtherUser(const std::string& script, const std::vector<std::string>& args)
{
    std::string command = "setpriv --reuid=65534 --regid=65534 --clear-groups -- sh -c '" + script + "' sh";
    for (const std::string& arg : args)
        command += " '" + arg + "'"; // scratch paths: no quotes in them
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("failed as user 65534: " + command);
}

// A state home everybody may write to (XDG_STATE_HOME for the test), the
// folder the window shows (its current directory), and where user 65534
// makes files before root moves them in, keeping their owner.
class PlantedState {
public:
    PlantedState() : m_before(qgetenv("XDG_STATE_HOME"))
    {
        ::chmod(m_shared.path().c_str(), 0777);
        ::chmod(m_staging.path().c_str(), 0755);
        m_staging.directory("staging", 0777);
        qputenv("XDG_STATE_HOME", QByteArray::fromStdString(m_shared.path()));
        m_tree.file("notes.txt", 0644, "notes");
        if (::link((m_tree / "notes.txt").c_str(), (m_tree / "notes-hardlink.txt").c_str()) != 0)
            throw std::runtime_error("cannot link notes.txt");
        m_tree.file("IMG_2.JPG", 0644, "picture");
        m_tree.file(".keep");
        m_tree.file("lockfile");
    }
    ~PlantedState() { qputenv("XDG_STATE_HOME", m_before); }

    std::string state() const { return m_shared / "marvolettiskand"; }
    std::string staging() const { return m_staging / "staging"; }
    const marv::test::ScratchDirectory& tree() const { return m_tree; }

    std::string stepLogPath() const
    {
        struct stat here {};
        ::stat(m_tree.path().c_str(), &here);
        return marv::stepLogPrefixFor(state(), here.st_dev, here.st_ino) + "4242-1.steps";
    }

    // A log that would remove the empty .keep and lockfile and the second
    // name of notes.txt, and name IMG_2.JPG as the planter chose.
    static std::string stepLogBytes()
    {
        std::string bytes("MARVSTEP\x01\0\0\0", marv::kStepLogFirstHeadSize);
        using marv::RenameStep;
        bytes += marv::encodeStepRecord({RenameStep::LinkThenUnlink, "notes.txt", "notes-hardlink.txt", "", 0, 0, 0});
        bytes += marv::encodeStepRecord({RenameStep::ReserveName, "notes.txt", ".keep", "", 0, 0, 0});
        bytes += marv::encodeStepRecord({RenameStep::ReserveName, "IMG_2.JPG", "lockfile", "", 0, 0, 0});
        bytes += marv::encodeStepRecord(
            {RenameStep::ViaTemporaryName, "chosen-by-planter.JPG", "IMG_2.JPG", "IMG_2.JPG", 0, 0, 0});
        return bytes;
    }

    // Root's own state folder, closed to others (a window batch may have made it).
    void ownFolder() const
    {
        if (::mkdir(state().c_str(), 0700) != 0 && errno != EEXIST)
            throw std::runtime_error("cannot make " + state());
    }
    void ownLog(mode_t mode) const { writeBytes(stepLogPath(), stepLogBytes(), mode); }
    // The log, made by user 65534 and moved into root's folder.
    void foreignLog() const
    {
        const std::string source = staging() + "/source";
        const std::string made = staging() + "/plant";
        writeBytes(source, stepLogBytes(), 0644);
        asOtherUser("umask 077 && cat \"$1\" > \"$2\"", {source, made});
        if (::rename(made.c_str(), stepLogPath().c_str()) != 0)
            throw std::runtime_error("cannot move the plant in");
    }

    // What the planted log would change: the names, and the links of notes.txt.
    std::pair<Names, nlink_t> treeState() const
    {
        struct stat notes {};
        ::stat((m_tree / "notes.txt").c_str(), &notes);
        return {m_tree.namesOnDisk(), notes.st_nlink};
    }

private:
    QByteArray m_before;
    marv::testsupport::ScratchDirectory m_shared;
    marv::testsupport::ScratchDirectory m_staging;
    marv::test::ScratchDirectory m_tree; // made last: the current directory
};

using Plant = std::function<void(const PlantedState&)>;
using PathOf = std::function<std::string(const PlantedState&)>;

struct PlantRow {
    const char* what;
    Plant plant;
    PathOf refusedPath; // null: the plant is the user's own, and obeyed
    const char* reason;
};

const PathOf kFolder = [](const PlantedState& s) { return s.state(); };
const PathOf kLog = [](const PlantedState& s) { return s.stepLogPath(); };

// The rows both the batch and the undo meet; each starts from a state folder
// that may already hold the journal of a window batch.
std::vector<PlantRow> plantRows()
{
    return {
        {"own log, obeyed", [](const PlantedState& s) { s.ownFolder(); s.ownLog(0600); }, nullptr, nullptr},
        {"log of another user", [](const PlantedState& s) { s.ownFolder(); s.foreignLog(); }, kLog,
         "is owned by user 65534, not by user 0"},
        {"group-writable log", [](const PlantedState& s) { s.ownFolder(); s.ownLog(0620); }, kLog,
         "is writable by its group"},
        {"world-writable log", [](const PlantedState& s) { s.ownFolder(); s.ownLog(0602); }, kLog,
         "is writable by every user"},
        {"log a link to another user's file",
         [](const PlantedState& s) {
             s.ownFolder();
             const std::string source = s.staging() + "/source";
             writeBytes(source, PlantedState::stepLogBytes(), 0644);
             asOtherUser("cat \"$1\" > \"$2\"", {source, s.staging() + "/target"});
             if (::symlink((s.staging() + "/target").c_str(), s.stepLogPath().c_str()) != 0)
                 throw std::runtime_error("cannot link the log");
         },
         kLog, "is a symbolic link"},
        {"log with a second hard link",
         [](const PlantedState& s) {
             s.ownFolder();
             s.ownLog(0600);
             if (::link(s.stepLogPath().c_str(), (s.staging() + "/second").c_str()) != 0)
                 throw std::runtime_error("cannot link the log");
         },
         kLog, "has 2 hard links"},
        {"group-writable folder",
         [](const PlantedState& s) {
             s.ownFolder();
             s.ownLog(0600);
             ::chmod(s.state().c_str(), 0770);
         },
         kFolder, "is writable by its group"},
        {"world-writable folder",
         [](const PlantedState& s) {
             s.ownFolder();
             s.ownLog(0600);
             ::chmod(s.state().c_str(), 0703);
         },
         kFolder, "is writable by every user"},
    };
}

// Rows only a batch meets: a state folder that is not root's at all, which
// no batch of root's has written a journal into.
std::vector<PlantRow> folderRows()
{
    return {
        {"log in a folder another user made",
         [](const PlantedState& s) {
             const std::string source = s.staging() + "/source";
             writeBytes(source, PlantedState::stepLogBytes(), 0644);
             asOtherUser("mkdir -m 0700 \"$1\" && umask 077 && cat \"$2\" > \"$3\"",
                         {s.state(), source, s.stepLogPath()});
         },
         kFolder, "marvolettiskand is owned by user 65534, not by user 0"},
        {"folder a link to another user's",
         [](const PlantedState& s) {
             asOtherUser("mkdir -m 0700 \"$1\"", {s.staging() + "/target"});
             if (::symlink((s.staging() + "/target").c_str(), s.state().c_str()) != 0)
                 throw std::runtime_error("cannot link the folder");
         },
         kFolder, "marvolettiskand is a symbolic link"},
    };
}

void setInputs(TForm1& window, const QString& searchText, const QString& replacement)
{
    window.filter->setText(QStringLiteral("*"));
    window.search->setText(searchText);
    window.replace->setText(replacement);
}

// Every box seen names the refused path and the reason, and at least one was seen.
QString checkRefusalBoxes(const QStringList& boxes, const std::string& path, const char* reason)
{
    if (boxes.isEmpty())
        return QStringLiteral("no box");
    for (const QString& box : boxes) {
        if (!box.contains(QString::fromStdString(path)) || !box.contains(QString::fromUtf8(reason))
            || !box.contains(QStringLiteral("Nothing was renamed or repaired")))
            return QStringLiteral("box without the path and reason: ") + box;
    }
    return {};
}

} // namespace

Q_DECLARE_METATYPE(PlantRow)

class StateRefusalTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        if (::geteuid() != 0)
            QSKIP("needs root, to meet files of another user");
    }
    void batchRenamesAndRepairsNothing_data();
    void batchRenamesAndRepairsNothing();
    void undoRenamesNothing_data();
    void undoRenamesNothing();
};

void StateRefusalTest::batchRenamesAndRepairsNothing_data()
{
    QTest::addColumn<PlantRow>("row");
    for (const std::vector<PlantRow>& rows : {plantRows(), folderRows()})
        for (const PlantRow& row : rows)
            QTest::newRow(row.what) << row;
}

// The window opens on the folder (its repair meets the plant first), then
// the button is pressed.
void StateRefusalTest::batchRenamesAndRepairsNothing()
{
    QFETCH(PlantRow, row);
    PlantedState s;
    row.plant(s);
    const auto before = s.treeState();
    marv::test::BoxCounter counter;
    auto window = marv::test::openMainWindow();
    setInputs(*window, QStringLiteral("IMG"), QStringLiteral("PIC"));
    QTest::mouseClick(window->BitBtn1, Qt::LeftButton);
    const QStringList boxes = counter.take();
    if (!row.refusedPath) {
        QVERIFY2(s.treeState() != before, "the user's own log was not obeyed");
        QVERIFY(!boxes.join(QLatin1Char('\n')).contains(QStringLiteral("Nothing was renamed")));
        return;
    }
    QVERIFY2(s.treeState() == before, "something in the folder was renamed or removed");
    const QString problem = checkRefusalBoxes(boxes, row.refusedPath(s), row.reason);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void StateRefusalTest::undoRenamesNothing_data()
{
    QTest::addColumn<PlantRow>("row");
    for (const PlantRow& row : plantRows())
        QTest::newRow(row.what) << row;
}

// A window batch leaves its journal (IMG_2.JPG is PIC_2.JPG); the plant
// comes; a window opened then is asked to undo through the menu.
void StateRefusalTest::undoRenamesNothing()
{
    QFETCH(PlantRow, row);
    PlantedState s;
    {
        auto window = marv::test::openMainWindow();
        setInputs(*window, QStringLiteral("IMG"), QStringLiteral("PIC"));
        QTest::mouseClick(window->BitBtn1, Qt::LeftButton);
        QVERIFY(window->UndoRename1->isEnabled());
    }
    row.plant(s);
    const auto before = s.treeState();
    QVERIFY(std::count(before.first.begin(), before.first.end(), "PIC_2.JPG") == 1);
    marv::test::BoxCounter counter;
    auto window = marv::test::openMainWindow();
    window->Edit1->aboutToShow(); // as the menu opening does
    const bool offered = window->UndoRename1->isEnabled();
    window->UndoRename1->trigger();
    const QStringList boxes = counter.take();
    if (!row.refusedPath) {
        // The own log is obeyed as the window opens, then the undo is offered and done.
        QVERIFY(offered);
        QVERIFY(s.treeState() != before);
        return;
    }
    QVERIFY2(s.treeState() == before, "something in the folder was renamed or removed");
    // A refused folder offers no batch to undo; a refused log in the user's
    // own folder lets the undo be asked for, and the box says why nothing happens.
    QCOMPARE(offered, row.refusedPath(s) == s.stepLogPath());
    const QString problem = checkRefusalBoxes(boxes, row.refusedPath(s), row.reason);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

QTEST_MAIN(StateRefusalTest)
#include "tst_ui_state_refusal.moc"
