// What the window tests share: a temporary directory made current for the
// test, files in it, the main window opened over it, and a way to look at
// the modal box that a handler opens and close it.
#pragma once

#include "support/ScratchDirectory.h"

#include <QFont>
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TForm1;
class QLineEdit;

namespace marv {
class DirectoryListBox;
}

namespace marv::test {

// A fresh directory (mkdtemp), current while the object lives.
class ScratchDirectory : public testsupport::ScratchDirectory {
public:
    ScratchDirectory();

    void addFiles(const std::vector<std::string>& names) const { files(names); }
    void addDirectory(const std::string& name) const { directory(name); }
    // Names of the plain files, sorted bytewise.
    std::vector<std::string> filesOnDisk() const;
};

// Creates the main window in the current directory, shows it, waits until
// it is exposed and active, and sets Form1.
std::unique_ptr<TForm1> openMainWindow();

// What a modal box showed.
struct SeenBox {
    bool seen = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    QString defaultButton;
    QString escapeButton;
    bool centredOnScreen = false;
    Qt::WindowFlags flags;
    int width = 0;
    QFont font;
    QString detailedText; // what "Show Details..." shows
    // In the box's coordinates: its text's label and its first button.
    QRect textArea;
    QRect firstButton;
};

// Arms a watcher that, once a QMessageBox is the active modal widget,
// records it into `seen` and closes it with `closeKey`. Call `action` after
// arming; the watcher gives up after a few seconds.
void expectBox(SeenBox& seen, const std::function<void()>& action, int closeKey = Qt::Key_Return);

// Closes every message box as it opens and keeps its text, for counting the
// boxes a series of steps raises (each box is modal, so it has come and gone
// by the time the step that raised it returns).
class BoxCounter {
public:
    BoxCounter();
    ~BoxCounter();
    BoxCounter(const BoxCounter&) = delete;
    BoxCounter& operator=(const BoxCounter&) = delete;
    // The texts of the boxes seen since the last call.
    QStringList take();
    // Their detailed texts ("Show Details..."), empty where a box has none,
    // since the last call of takeDetails().
    QStringList takeDetails();

private:
    struct Watch;
    std::unique_ptr<Watch> m_watch;
};

// As root: runs the current test function again in a child process as user
// and group 65534 without supplementary groups (setpriv), records its
// failure here, and returns true; the caller then returns at once.
// Otherwise returns false and the caller does the work itself.
bool reranWithoutRoot();

std::vector<std::string> entriesOf(const TForm1& window);
QStringList shownRows(const TForm1& window); // the file list view's rows as displayed

// Types `text` into `field` as a user does: focus, select all, delete, keys.
void typeInto(QLineEdit* field, const QString& text);

// What a batch killed in a change of letter case leaves in the current
// directory: "IMG_1.JPG" holding "photo", the empty placeholder "img_1.jpg"
// of ours beside it, and the step log (format 1) that records the
// placeholder, in `stateFolder` (made 0700). Returns the log's path; empty
// when something could not be made.
std::string plantKilledCaseChange(const std::string& stateFolder);

// The row of the directory list that shows `text`; -1 where none does.
int rowOf(const marv::DirectoryListBox& dirbox, const std::string& text);

} // namespace marv::test
