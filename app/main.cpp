// Start-up and shut-down: the application object, the one main window, the
// event loop; a failure while creating the window ends the program with 1,
// SIGINT, SIGTERM or SIGHUP with 128 plus its number (after the rename in
// hand, when a batch runs).
#include "app/Application.h"
#include "ui/ExceptionDisplay.h"
#include "ui/main.h"

#include <memory>

namespace {

std::unique_ptr<TForm1> createMainWindow()
{
    return std::make_unique<TForm1>();
}

} // namespace

int main(int argc, char** argv)
{
    marv::Application application(argc, argv);
    std::unique_ptr<TForm1> window;
    try {
        window = createMainWindow();
    } catch (...) {
        marv::showStartupFailure(std::current_exception(), reinterpret_cast<const void*>(&createMainWindow));
        return 1;
    }
    Form1 = window.get();
    Form1->show();
    const int exitCode = application.exec();
    Form1 = nullptr;
    return exitCode;
}
