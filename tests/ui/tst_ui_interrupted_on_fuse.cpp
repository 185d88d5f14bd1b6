// The window's repair on real FAT and exFAT volumes through FUSE (fusefat's
// inode numbers change between two looks at one file, exfat-fuse's with
// every mount): a batch of the command line
// killed between two steps of one rename, then the window's first listing
// of the folder. A placeholder it left is removed and the box says so; one
// the user has written into since is left alone, the box says that, and the
// log stays; after the volume was unmounted and mounted again, what a kill
// in a change of letter case left (the file under its temporary name, the
// placeholder of its new name) is put right all the same. Runs as root in a
// mount namespace of its own; skipped elsewhere.
#include "UiTestSupport.h"

#include "ui/FileListBox.h"
#include "ui/main.h"

#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

using Names = std::vector<std::string>;

namespace {

// Each row mounts a volume, lets the script kill a batch in it, optionally changes something, and
// then opens the window in that folder. What counts is the folder's content, the box and the
// number of step logs left. The command line tool and the window find the same log because both
// run with the XDG_STATE_HOME that the test sets. The process's current directory matters as well:
// it must be in the photo folder when the window opens, and outside the volume before an unmount.
// Both paths here come from the build.
const std::string kScript = MARV_FUSE_VOLUME_KILL_SCRIPT;
const std::string kCli = MARV_CLI_PATH;

// A single quote cannot be escaped inside single quotes, so each one closes the quoting, adds an
// escaped quote and opens it again: it's becomes 'it'\''s'.
std::string quoted(const std::string& text)
{
    std::string out = "'";
    for (const char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Returns the script's exit code, or -1 when the shell did not end by exiting, for instance after
// a signal. Callers therefore need only compare with 0.
int runScript(const std::vector<std::string>& arguments)
{
    std::string command = "bash " + quoted(kScript);
    for (const std::string& argument : arguments)
        command += " " + quoted(argument);
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Directory order is unspecified, so the names are sorted to be comparable with a fixed list.
Names namesIn(const std::string& folder)
{
    Names names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A file that cannot be opened reads as empty, just like an empty placeholder.
std::string contentOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int stepLogsIn(const std::string& state)
{
    int logs = 0;
    std::error_code error;
    // With the error code, a state directory that does not exist yet gives an empty range instead
    // of an exception, and so a count of 0.
    for (const auto& entry : std::filesystem::directory_iterator(state + "/marvolettiskand", error))
        logs += entry.path().extension() == ".steps" ? 1 : 0;
    return logs;
}

// A volume of `kind` (vfat, exfat) mounted for the object's life, in the
// process's own mount namespace.
class FuseVolume {
public:
    explicit FuseVolume(std::string kind) : m_kind(std::move(kind))
    {
        // Being static, this runs once per process and its outcome holds for all later volumes.
        // Making the mounts private after unshare keeps those made here from spreading to the rest
        // of the system; the script's processes inherit the namespace.
        static const bool ownNamespace = ::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0
                                         && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        if (ownNamespace && runScript({"mount", m_kind, m_work / "image", m_work / "mnt"}) == 0)
            m_mounted = true;
    }
    // Runs even where mounting failed, so the script's result is ignored. The members are
    // destroyed only after this body, so the volume is unmounted before m_work goes.
    ~FuseVolume()
    {
        leaveTheVolume();
        static_cast<void>(runScript({"unmount", m_kind, m_work / "image", m_work / "mnt"}));
    }
    // A copy would unmount the same volume a second time.
    FuseVolume(const FuseVolume&) = delete;
    FuseVolume& operator=(const FuseVolume&) = delete;

    [[nodiscard]] bool mounted() const { return m_mounted; }
    [[nodiscard]] std::string directory() const { return m_work / "mnt"; }
    // Moves the process to "/", so a caller that needs a current directory in the volume must
    // change to it again afterwards.
    [[nodiscard]] bool remount()
    {
        leaveTheVolume();
        return runScript({"remount", m_kind, m_work / "image", m_work / "mnt"}) == 0;
    }

private:
    // A process inside the volume would keep it busy.
    static void leaveTheVolume()
    {
        if (::chdir("/") != 0)
            std::abort();
    }

    std::string m_kind;
    marv::testsupport::ScratchDirectory m_work;
    bool m_mounted = false;
};

} // namespace

class InterruptedOnFuseTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void killedBatchIsPutRightByTheFirstListing_data();
    void killedBatchIsPutRightByTheFirstListing();

private:
    // A null array means the variable was not set, which cleanupTestCase tells apart from one set
    // to an empty value.
    QByteArray m_stateBefore;
};

void InterruptedOnFuseTest::initTestCase()
{
    // A skip in initTestCase skips the test functions as well, so no row tries to mount without
    // root.
    if (::geteuid() != 0)
        QSKIP("needs root to mount FUSE volumes");
    if (std::system("command -v strace >/dev/null") != 0)
        QSKIP("needs strace");
    m_stateBefore = qgetenv("XDG_STATE_HOME");
}

void InterruptedOnFuseTest::cleanupTestCase()
{
    if (m_stateBefore.isNull())
        qunsetenv("XDG_STATE_HOME");
    else
        qputenv("XDG_STATE_HOME", m_stateBefore);
}

// What happens between the killed batch and the opening of the window.
enum class Before { Nothing, WriteIntoThePlaceholder, Remount };
Q_DECLARE_METATYPE(Before)

void InterruptedOnFuseTest::killedBatchIsPutRightByTheFirstListing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<Before>("before");
    QTest::addColumn<bool>("lowerCase");
    QTest::addColumn<int>("point");
    // Each entry is "name=content", so a single comparison covers the names and what the files
    // hold.
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("details");
    QTest::addColumn<int>("logsKept");

    const QString putRight = QStringLiteral("Renames that were interrupted in this folder have been put right.");
    for (const char* kind : {"vfat", "exfat"}) {
        // The kill falls in the second of three renames: the first file already has its new name
        // and the third is untouched. The repair takes the placeholder away but does not finish
        // the batch, so DSC_0002.JPG keeps its old name.
        QTest::addRow("%s, placeholder left", kind)
            << QString::fromLatin1(kind) << Before::Nothing << false << 1
            << QStringList{"DSC_0002.JPG=photo 2", "DSC_0003.JPG=photo 3", "trip_0001.JPG=photo 1"}
            << int(QMessageBox::Information) << putRight
            << QStringList{"Repaired: removed the empty file trip_0002.JPG left by an interrupted rename of "
                           "DSC_0002.JPG"}
            << 0;
        QTest::addRow("%s, placeholder written into", kind)
            << QString::fromLatin1(kind) << Before::WriteIntoThePlaceholder << false << 1
            << QStringList{"DSC_0002.JPG=photo 2", "DSC_0003.JPG=photo 3", "trip_0001.JPG=photo 1",
                           "trip_0002.JPG=the user's notes"}
            << int(QMessageBox::Warning)
            << QStringLiteral("Renames that were interrupted in this folder have been put right where that was "
                              "safe; what was left as it is is listed in the details.")
            << QStringList{"Left alone: trip_0002.JPG was the empty file an interrupted rename of DSC_0002.JPG "
                           "made, but has been written to since; it is kept"}
            << 1;
        // The expected lines stop at "IMG_0002~" because the details are compared by their
        // beginnings; the rest of the temporary name is left open. The repair goes back, not
        // forward: photo 2 ends up as IMG_0002.JPG again.
        QTest::addRow("%s, temporary name and placeholder, after a remount", kind)
            << QString::fromLatin1(kind) << Before::Remount << true << 3
            << QStringList{"IMG_0002.JPG=photo 2", "IMG_0003.JPG=photo 3", "img_0001.jpg=photo 1"}
            << int(QMessageBox::Information) << putRight
            << QStringList{"Repaired: removed the empty file img_0002.jpg left by an interrupted rename of IMG_0002~",
                           "Repaired: gave IMG_0002~"}
            << 0;
    }
}

void InterruptedOnFuseTest::killedBatchIsPutRightByTheFirstListing()
{
    QFETCH(QString, kind);
    QFETCH(Before, before);
    QFETCH(bool, lowerCase);
    QFETCH(int, point);
    QFETCH(QStringList, after);
    QFETCH(int, icon);
    QFETCH(QString, text);
    QFETCH(QStringList, details);
    QFETCH(int, logsKept);

    // Declared first and so destroyed last: the window is gone before the volume is unmounted.
    FuseVolume volume(kind.toStdString());
    if (!volume.mounted())
        QSKIP(qPrintable(kind + QStringLiteral(" cannot be mounted through FUSE here")));
    // A fresh state directory for each row makes the log counts start from zero.
    const marv::testsupport::ScratchDirectory state;
    qputenv("XDG_STATE_HOME", QByteArray::fromStdString(state.path()));
    const std::string photos = volume.directory() + "/photos";
    QVERIFY(std::filesystem::create_directory(photos));
    const Names listed = lowerCase ? Names{"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG"}
                                   : Names{"DSC_0001.JPG", "DSC_0002.JPG", "DSC_0003.JPG"};
    // Each temporary stream is closed at the end of its statement, so the contents are written
    // before the script starts. The files hold "photo 1" to "photo 3", which shows later which
    // file ended up under which name.
    for (std::size_t i = 0; i < listed.size(); ++i)
        std::ofstream(photos + "/" + listed[i], std::ios::binary) << "photo " << i + 1;
    // The second file and its new name tell the script which rename to interrupt; what follows
    // "--" are the batch's own arguments.
    std::vector<std::string> kill{"kill", kCli, state.path(), photos, std::to_string(point), listed[1],
                                  lowerCase ? "img_0002.jpg" : "trip_0002.JPG", "--"};
    for (const char* argument : lowerCase ? std::vector<const char*>{"-l", "x", "y"}
                                          : std::vector<const char*>{"DSC", "trip"})
        kill.push_back(argument);
    QCOMPARE(runScript(kill), 0);
    // Exactly one log must be left by the kill, or the window would have nothing to repair from.
    QCOMPARE(stepLogsIn(state.path()), 1);
    if (before == Before::WriteIntoThePlaceholder)
        std::ofstream(photos + "/trip_0002.JPG", std::ios::binary) << "the user's notes";
    if (before == Before::Remount)
        QVERIFY(volume.remount());

    // Comes after the remount, which moves the process to "/"; the window lists the current
    // directory.
    QVERIFY(::chdir(photos.c_str()) == 0);
    marv::test::SeenBox box;
    std::unique_ptr<TForm1> window;
    // The box appears while the window is still opening, so the opening itself has to be the
    // watched action.
    marv::test::expectBox(box, [&] { window = marv::test::openMainWindow(); });
    QVERIFY(box.seen);
    QStringList shown;
    for (const std::string& name : namesIn(photos))
        shown << QString::fromStdString(name + "=" + contentOf(photos + "/" + name));
    QCOMPARE(shown, after);
    QCOMPARE(int(box.icon), icon);
    QCOMPARE(box.text, text);
    const QStringList lines = box.detailedText.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The sizes are compared first because the loop indexes details by the position in lines; a
    // mismatch ends the test here.
    QCOMPARE(lines.size(), details.size());
    for (qsizetype i = 0; i < lines.size(); ++i)
        QVERIFY2(lines[i].startsWith(details[i]), qPrintable(lines[i]));
    // The window's own log (its repair renames too) goes with the window.
    window.reset();
    // A log remains only in the row where a file was left alone.
    QCOMPARE(stepLogsIn(state.path()), logsKept);
}

QTEST_MAIN(InterruptedOnFuseTest)
#include "tst_ui_interrupted_on_fuse.moc"
