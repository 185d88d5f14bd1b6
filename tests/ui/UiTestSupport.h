// What the window tests share: a temporary directory made current for the
// test, files in it, the main window opened over it, and a way to look at
// the modal box that a handler opens and close it.
#pragma once

#include "support/ScratchDirectory.h"

#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TForm1;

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
};

// Arms a watcher that, once a QMessageBox is the active modal widget,
// records it into `seen` and closes it with `closeKey`. Call `action` after
// arming; the watcher gives up after a few seconds.
void expectBox(SeenBox& seen, const std::function<void()>& action, int closeKey = Qt::Key_Return);

std::vector<std::string> entriesOf(const TForm1& window);
QStringList shownRows(const TForm1& window); // the file list view's rows as displayed

} // namespace marv::test
