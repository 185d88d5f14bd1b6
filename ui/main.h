// The program's one window: the drive selector and directory list that
// choose the folder, the file list with its filter, the search and
// replacement fields, the lower-case option and the button that renames.
#pragma once

#include <QMainWindow>

#include <string>
#include <string_view>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QObject;
class QPushButton;

namespace marv {
class DirectoryListBox;
class DriveComboBox;
class FileListBox;
}

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);

    marv::DriveComboBox* drivebox;
    marv::FileListBox* filebox;
    marv::DirectoryListBox* dirbox;
    QPushButton* BitBtn1;
    QLineEdit* search;
    QLineEdit* replace;
    QLabel* Label1;
    QLabel* Label2;
    QLineEdit* filter;
    QLabel* Label3;
    QCheckBox* lcase;
    QMenuBar* MainMenu1;
    QMenu* File1;
    QAction* Preview1;
    QAction* Exit1;
    QMenu* Edit1;
    QAction* UndoRename1;
    QMenu* Help1;
    QAction* About1;

    void driveboxChange(QObject* Sender);
    void dirboxChange(QObject* Sender);
    void BitBtn1Click(QObject* Sender);
    std::string repl(std::string_view listed, std::string_view searchText, std::string_view replacement);
    void filterChange(QObject* Sender);
    void Exit1Click(QObject* Sender);
    void About1Click(QObject* Sender);
    void Preview1Click(QObject* Sender);
    void UndoRename1Click(QObject* Sender);
    void searchChange(QObject* Sender);
    void replaceChange(QObject* Sender);
};

// The one main window; set by start-up when it creates it.
extern TForm1* Form1;

namespace marv {

// The six lines of the About message, joined by "\r\n".
std::string aboutMessage();

// The window's outer rectangle (frame included) and its font.
inline constexpr int kWindowLeft = 208;
inline constexpr int kWindowTop = 179;
inline constexpr int kWindowWidth = 506;
inline constexpr int kWindowHeight = 291;
// The layout is drawn for a font this many pixels high.
inline constexpr int kDesignTextHeight = 13;

} // namespace marv
