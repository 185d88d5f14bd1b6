// The floor of the start-up benchmark: an empty Qt main window of the same
// size and place, with a menu bar, built like the program.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Marvolettiskand"));
    window.menuBar()->addMenu(QStringLiteral("&File"))->addAction(QStringLiteral("Exit"));
    window.menuBar()->addMenu(QStringLiteral("&Help"))->addAction(QStringLiteral("About"));
    window.setGeometry(208, 179, 506, 291);
    window.show();
    return application.exec();
}
