// Start-up and shut-down: the application object, the folder named on the
// command line, the one main window, the event loop; a failure while
// entering that folder or creating the window ends the program with 1, and
// so does a start with no usable platform (no display),
// SIGINT, SIGTERM or SIGHUP with 128 plus its number (after the rename in
// hand, when a batch runs).
#include "app/Application.h"
#include "app/PlatformFailure.h"
#include "ui/ExceptionDisplay.h"
#include "ui/StartFolder.h"
#include "ui/main.h"

#include <memory>
#include <optional>

namespace {

// `operands` are what is left of the command line once Qt took its options.
std::unique_ptr<TForm1> createMainWindow(const std::vector<std::string>& operands)
{
    marv::enterStartFolder(operands);
    return std::make_unique<TForm1>();
}

} // namespace

int main(int argc, char** argv)
{
    std::optional<marv::Application> application;
    {
        const marv::PlatformFailureExit noUsablePlatformEndsWithOne;
        application.emplace(argc, argv);
    }
    std::unique_ptr<TForm1> window;
    try {
        window = createMainWindow(marv::startOperands(argc, argv));
    } catch (...) {
        marv::showStartupFailure(std::current_exception(), reinterpret_cast<const void*>(&createMainWindow));
        return 1;
    }
    Form1 = window.get();
    Form1->show();
    const int exitCode = application->exec();
    Form1 = nullptr;
    return exitCode;
}
