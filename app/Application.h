// The application object: the title taken from the executable's name before
// any window exists, the program's icon, and the last net under the event loop.
#pragma once

#include <QApplication>

namespace marv {

class Application : public QApplication {
public:
    Application(int& argc, char** argv);

    // Handlers catch their own exceptions (see ui/ExceptionDisplay.h); one that
    // still reaches event dispatch is shown here rather than ending the program.
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace marv
