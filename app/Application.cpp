#include "app/Application.h"

#include "ui/ApplicationTitle.h"
#include "ui/ExceptionDisplay.h"
#include "ui/StopSignalWatch.h"
#include "ui/Translation.h"

#include <QIcon>

namespace marv {

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
    const QString title = titleFromExecutablePath(runningExecutablePath());
    setApplicationTitle(title);
    // Also the name the window system groups the program's windows under.
    setApplicationName(title);
    // The desktop entry's id: on Wayland the window's app id, which a
    // compositor matches against the entry for its icon and name.
    setDesktopFileName(QStringLiteral(MARV_DESKTOP_FILE_NAME));
    setWindowIcon(QIcon(QStringLiteral(":/icons/marvolettiskand-32.png")));
    quitOnStopSignal(*this);
    // German or French by the user's locale; English (the texts as written) under C, POSIX and English.
    installTranslation(*this);
    translateDialogsAsShown(*this);
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        showException(std::current_exception());
        return false;
    }
}

} // namespace marv
