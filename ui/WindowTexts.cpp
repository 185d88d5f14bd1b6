// The texts the window and its dialogs show, as lupdate is to find them:
// `translateTexts` (Translation.h) looks every shown text up in the
// translator at run time, so the source's own strings stay as they are and
// this list names them once for the catalogues in translations/. A text
// added to the window and missing here stays English, which the
// translation test reports.
#include <QtGlobal>

namespace marv {

[[maybe_unused]] static const char* const kWindowTexts[] = {
    // The main window: the controls, the menus, the lists' accessible names.
    QT_TRANSLATE_NOOP("Window", "Search and Replace"),
    QT_TRANSLATE_NOOP("Window", "Search for"),
    QT_TRANSLATE_NOOP("Window", "Replace with"),
    QT_TRANSLATE_NOOP("Window", "Filter"),
    QT_TRANSLATE_NOOP("Window", "Convert to lowercase"),
    QT_TRANSLATE_NOOP("Window", "&File"),
    QT_TRANSLATE_NOOP("Window", "&Preview..."),
    QT_TRANSLATE_NOOP("Window", "Exit"),
    QT_TRANSLATE_NOOP("Window", "&Edit"),
    QT_TRANSLATE_NOOP("Window", "&Undo Rename"),
    QT_TRANSLATE_NOOP("Window", "&Help"),
    QT_TRANSLATE_NOOP("Window", "About"),
    QT_TRANSLATE_NOOP("Window", "Drive selector"),
    QT_TRANSLATE_NOOP("Window", "Folder list"),
    QT_TRANSLATE_NOOP("Window", "File list"),
    // The About box, its six lines as the box shows them.
    QT_TRANSLATE_NOOP("Window", "Marvolettiskand version 1.0\n"
                                "Written by the Marvolettiskand developers\n"
                                "Send your reactions and bug reports to the project's issue tracker\n"
                                "The manual: man marvolettiskand\n"
                                "\n"
                                "Thanks to everyone who renames files in bulk and tells us how it went"),
    QT_TRANSLATE_NOOP("Window", "OK"),
    // The error box: the message texts with their closing ".".
    QT_TRANSLATE_NOOP("Window", "File not found."),
    QT_TRANSLATE_NOOP("Window", "Invalid filename."),
    QT_TRANSLATE_NOOP("Window", "Too many open files."),
    QT_TRANSLATE_NOOP("Window", "File access denied."),
    QT_TRANSLATE_NOOP("Window", "Read beyond end of file."),
    QT_TRANSLATE_NOOP("Window", "Disk full."),
    QT_TRANSLATE_NOOP("Window", "Invalid numeric input."),
    QT_TRANSLATE_NOOP("Window", "Unable to insert a line."),
    QT_TRANSLATE_NOOP("Window", "Application Error"),
    // The preview and the progress of a run.
    QT_TRANSLATE_NOOP("Window", "Preview"),
    QT_TRANSLATE_NOOP("Window", "Hide names that stay"),
    QT_TRANSLATE_NOOP("Window", "Close"),
    QT_TRANSLATE_NOOP("Window", "Cancel"),
    QT_TRANSLATE_NOOP("Window", "Renaming files"),
    QT_TRANSLATE_NOOP("Window", "Files renamed"),
    // What a killed batch left, put right when its folder is listed.
    QT_TRANSLATE_NOOP("Window", "Renames that were interrupted in this folder could not all be finished. "
                                "Some files may be under a temporary name."),
    QT_TRANSLATE_NOOP("Window", "Renames that were interrupted in this folder have been put right."),
    // Qt's own button of a box with details, asked for in Qt's context.
    QT_TRANSLATE_NOOP("QMessageBox", "Show Details..."),
    QT_TRANSLATE_NOOP("QMessageBox", "Hide Details..."),
};

} // namespace marv
